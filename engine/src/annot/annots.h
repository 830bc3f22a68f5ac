#pragma once
// Annotations: the per-page collection and one wrapper per annotation dictionary.
//
// Geometry is read and written as raw PDF keys in annotation space (MuPDF's own setters work in
// page space and would round every value through the page matrix). A wrapper keeps its dictionary
// alive, so an annotation taken out of /Annots stays complete and can go back in.

#include "textstyle.h"

#include "../core/refobject.h"
#include "../core/stubs.h"
#include "../doc/doccore.h"

#include <memory>
#include <string>

namespace pdfcore {

class FormattedText;

// A PDF number as the caller wrote it: MuPDF keeps reals as floats, so the shortest decimal that
// has the same float is taken (0.3 reads back as 0.3, not 0.30000001).
double realOf(fz_context* c, pdf_obj* number);

// annot_type bit of a /Subtype name (0 for unknown subtypes), and back.
int annotTypeOf(fz_context* c, pdf_obj* dict);
const char* subtypeName(int type);
bool isMarkupType(int type);
// Whether an /Annots array lists a markup annotation, as IAnnots::Item would give it (an entry
// without a dictionary or a subtype is none). Throws MuPDF errors.
bool listsMarkup(fz_context* c, pdf_obj* annots);

// The state of one annotation wrapper; the interface part is a template per kind.
class AnnotData {
public:
    AnnotData(DocCore* core, pdf_obj* obj, int num, int type, int pageNum);
    virtual ~AnnotData();
    virtual SX::PDF::IAnnot* iface() = 0;

    DocCore* dc;
    pdf_obj* obj;          // the indirect reference, kept
    int num;
    int type;
    int pageNum;           // object number of the page it belongs (or last belonged) to
    bool removed = false;  // taken out of /Annots, still usable
    // Where the annotation and its popup stood in /Annots before the removal; -1 when unknown.
    int removedIndex = -1;
    int removedPopupIndex = -1;
    bool staleAppearance = false;
    bool pageDeleted = false; // its page was deleted while it was on it
    // Only moved since its appearance was last drawn: the appearance went with /Rect and still
    // shows the annotation, curves and all, as the program that drew it made it.
    bool movedAppearance = false;
    SX::sx_color colorOut = {};
    SX::sx_color interiorOut = {};
    SX::sx_color textColorOut = {};
    std::unique_ptr<FormattedText> rich;

    // The annotation changed: appearance, page display lists, events. Under the lock.
    void changed();
    void regenerate();
    // Moves the annotation by the translation (dx, dy) with its appearance as it is; false
    // (nothing done) when it has no appearance of that kind to keep.
    bool translateWithAppearance(const SX::sx_rect& old, double dx, double dy);
    pdf_obj* pageObj(fz_context* c);

    // IAnnot
    int getType();
    bool getIsMarkup();
    SX::IString* getIdent();
    SX::IString* getDescription();
    void setDescription(const wchar_t* text);
    unsigned getFlags();
    void setFlags(unsigned flags);
    double getOpacity();
    void setOpacity(double opacity);
    unsigned getLSID();
    SX::PDF::IPDFActions* getActions(unsigned trigger);
    void getRect(SX::sx_rect* rect);
    void setRect(const SX::sx_rect& rect);
    void transform(const SX::sx_matrix& m);
    int getEnding(int which);
    void setEnding(int which, int ending);
    const SX::sx_color* getColor();
    void setColor(const SX::sx_color* color);
    double getBorderWidth();
    void setBorderWidth(double width);
    int getBorderStyle();
    void setBorderStyle(int style);
    bool getDate(const char* key, SX::sx_date* date);
    void setModifiedDate(const SX::sx_date& date);
    void resetAppearance();
    // IMarkupAnnot
    SX::IString* getText(const char* key, const char* op);
    void setText(const char* key, const wchar_t* text, const char* op);
    const SX::sx_color* getInteriorColor();
    void setInteriorColor(const SX::sx_color* color);
    SX::PDF::IRichText* getFormattedDescription();
    // Kinds
    int getIcon();
    void setIcon(int icon);
    bool getOpen();
    void setOpen(bool open);
    void getLine(SX::sx_point* start, SX::sx_point* end);
    void setLine(const SX::sx_point& start, const SX::sx_point& end);
    unsigned vertexCount();
    void getVertex(unsigned index, SX::sx_point* point);
    void setVertex(unsigned index, const SX::sx_point& point);
    void setVertices(const SX::sx_point* points, unsigned count);
    SX::Graphics::IRegion* getRegion();
    void setRegion(SX::Graphics::IRegion* region);
    unsigned segmentCount();
    SX::Graphics::IPointsArray* getSegment(unsigned index);
    void addSegment(const SX::sx_point* points, unsigned count);
    void removeSegment(unsigned index);
    void setSegmentPoint(unsigned index, unsigned point, const SX::sx_point& position);
    bool getTextBox(SX::sx_rect* box);
    bool getCalloutPoint(int which, SX::sx_point* point);
    int getRotation();
    void setRotation(int degrees);
    TextStyle textStyle();
    // The font that shows the text (new), or null.
    SX::PDF::IFont* getTextFont();
    unsigned getTextSize();
    const SX::sx_color* getTextColor();
    int getTextAlignment();
    int getBorderEffect();
    double getBorderEffectIntensity();
    SX::IString* getName(const char* key, const char* op);
    int getStampIcon();
    void setStampAppearance(SX::PDF::IAppearanceForm* form);
    SX::PDF::ICompositeImage* getStampImage();
    SX::PDF::IDest* getLinkDest();
    SX::IString* getLinkURI();
    int getHighlightMode();
};

// The wrapper of an /Annots entry (new reference); under the lock. Throws SxErrorInvalidFormat for
// an entry that is no annotation dictionary; a direct dictionary is made indirect first.
SX::PDF::IAnnot* wrapAnnot(DocCore& core, pdf_obj* annots, int index, int pageNum);
// The annotations on a page that is being deleted: every later operation on them throws.
void pageDeletedForAnnots(DocCore& core, int pageNum);
// The state behind an annotation pointer of this engine, or null.
AnnotData* annotData(SX::PDF::IAnnot* annot);

class AnnotsImpl final : public OwnedObject<SX::PDF::StubIAnnots<>> {
public:
    AnnotsImpl(DocCore& core, pdf_obj* page, int num);
    ~AnnotsImpl() override;

    unsigned get_Count() override;
    SX::PDF::IAnnot* Item(unsigned index) override;
    SX::PDF::IAnnot* Insert(int annotType, unsigned flags) override;
    void InsertCopy(SX::PDF::IAnnot* source, unsigned flags) override;
    void InsertExisting(SX::PDF::IAnnot* annot, unsigned flags) override;
    int IndexOf(SX::PDF::IAnnot* annot) override;
    void Remove(SX::PDF::IAnnot* annot) override;
    SX::IRefObject* FindAtPoint(const SX::sx_point& point, unsigned annotTypes) override;
    bool get_HasMarkup() override;

private:
    // The page's /Annots array (created when create is set); throws when the page was deleted.
    pdf_obj* annotsArray(fz_context* c, bool create);
    void checkPage();
    AnnotData* ownAnnot(SX::PDF::IAnnot* annot);

    pdf_obj* m_page;
    int m_num;
};

// The collection of a page (borrowed, lives as long as the document); under the lock.
SX::PDF::IAnnots* annotsOfPage(DocCore& core, pdf_obj* page, int num);

} // namespace pdfcore
