#pragma once
// A page's editable content: the object tree built from the content stream (groups for
// marked-content sections, vectors, rasters, text lines, composites for form XObjects), object
// trunks for identity and the finder.

#include "contentops.h"
#include "contentstate.h"
#include "../core/matrix.h"
#include "../core/refobject.h"
#include "../core/stubs.h"

extern "C" {
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
}

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace pdfcore {

class DocCore;
class DocLock;
class ObjectCollection;
class ObjectNode;
class RichContentImpl;
class MarkedContentImpl;
class ShapeImpl;
struct ImageBytes;
struct NodeGraphics;

// The clip, soft mask and marked-content section of an object (graphics.cpp).
SX::Content::IPath* clipPathOf(ObjectNode* node);
SX::IRefObject* opacityMaskOf(ObjectNode* node);
SX::Content::IMarkedContent* markedContentOf(ObjectNode* node);

class ObjectTrunk final : public RefObject<SX::Content::StubIObjectTrunk<>> {
public:
    int get_ObjectKind() override { return SX::object_kind_content; }
    bool Exists() override { return m_target != nullptr; }
    SX::Content::IRichObject* GetTargetObject() override;
    bool Equals(SX::IRefObject* other) override;

    ObjectNode* m_target = nullptr;
};

// Where an object made or edited by the program writes its own operators: the content's
// resources (new resources go in there under fresh names) and the buffer of the stream.
struct EmitContext {
    fz_context* ctx;
    pdf_document* doc;
    pdf_obj* resources;
    fz_buffer* out;
};

// Puts obj into resources/<type> under the first free name prefix1, prefix2, ... and returns
// the name. Inside fzCall.
std::string addResource(fz_context* ctx, pdf_document* doc, pdf_obj* resources, pdf_obj* type,
                        const char* prefix, pdf_obj* obj);
// The name obj (the same object, or the same indirect object) already has in resources/<type>,
// else a fresh one as addResource gives. Inside fzCall.
std::string resourceName(fz_context* ctx, pdf_document* doc, pdf_obj* resources, pdf_obj* type,
                         const char* prefix, pdf_obj* obj);

// What every content object shares; the kind classes below add their own data.
class ObjectNode {
public:
    virtual ~ObjectNode() = default;
    virtual SX::Content::IRichObject* iface() = 0;
    virtual ObjectCollection* children() { return nullptr; }
    // The operators of an object the program made or whose content it changed, self-contained
    // in object space (the writer places them with the object's transform and clips). False:
    // the object has none of its own and is written from the operators it was read from.
    virtual bool emitOwn(EmitContext&) { return false; }
    // The opening marked-content operator of a group the program made ("" for the recorded one,
    // or "/Span BMC" for a new plain group).
    virtual std::string openingMark() { return std::string(); }
    // Records that the object changed and writes the content it belongs to into its stream
    // before returning (raising the page's change events). Call it after changing the model,
    // outside fzCall; it takes the document's lock itself, so it may be called with or without it.
    void touch();
    // After an edit: the object is again as it was read (an undo brought it back), so it is
    // written with the operators it was read from. Text takes back its read glyph positions.
    virtual bool backAsRead() { return false; }
    // The content this object belongs to; null once removed.
    RichContentImpl* content() const;

    // Object operations shared by every kind (under the document's lock, then written).
    void setMatrix(const SX::sx_matrix& m);
    void applyTransformation(const SX::sx_matrix& t);
    void setOpacity(double value);
    // A change of the removal flag is written into the stream as a marker (removedMark).
    void setFlags(unsigned value);

    void attachTrunk();
    void orphan();
    // Object space to page space.
    SX::sx_matrix transform() const;
    SX::sx_rect pageBox() const;

    int type = SX::rich_type_blank;
    unsigned flags = 0;
    double opacity = 1.0;
    SX::sx_matrix matrix{1, 0, 0, 1, 0, 0}; // object space to owner space
    SX::sx_rect box{0, 0, 0, 0};            // geometry in object space
    ObjectCollection* parent = nullptr;
    ObjectTrunk* trunk = nullptr;
    GStateSnap state; // at the painting operator (for text: of the first character)
    std::shared_ptr<NodeGraphics> graphics; // the paints, pens and paths the getters hand out
    // The operators the object was read from: a record of table (of its content's stream when it
    // was read from the file, of a private stream for copies); null for objects the program made.
    OpTablePtr table;
    int origin = -1;
    bool changed = false; // state or content changed since it was read
    const OpRecord* record() const { return table && origin >= 0 ? &table->records[size_t(origin)] : nullptr; }
};

class ObjectCollection final : public PermanentObject<SX::Content::StubIRichObjectCollection<>> {
public:
    explicit ObjectCollection(ObjectNode* owner = nullptr) : m_owner(owner) {}
    ~ObjectCollection() override;
    SX::Content::IRichObject* get_Owner() override;
    unsigned get_Count() override;
    SX::Content::IRichObject* Item(unsigned index) override;
    int IndexOf(SX::Content::IRichObject* object) override;
    SX::Content::IObjectTrunk* Insert(unsigned index, int richType) override;
    SX::Content::IObjectTrunk* InsertCopy(SX::Content::IObjectTrunk* source) override;
    void Remove(unsigned index) override;
    void Move(unsigned from, unsigned to) override;

    // Takes over the reference of a new object.
    void append(ObjectNode* node);
    const std::vector<ObjectNode*>& nodes() const { return m_objects; }
    ObjectNode* ownerNode() const { return m_owner; }
    // PDF user space of the content the objects were read from to owner space.
    fz_matrix userToOwner = fz_identity;
    // Owner space to page space.
    SX::sx_matrix ownerTransform() const;
    // The content whose top level this collection is (null for group children).
    RichContentImpl* home = nullptr;
    // The content the collection's objects are written into.
    RichContentImpl* content() const;

private:
    ObjectNode* m_owner;
    std::vector<ObjectNode*> m_objects;
};

template <class I>
class RichObj : public RefObject<I>, public ObjectNode {
public:
    RichObj() = default;
    int get_ObjectKind() override { return SX::object_kind_content; }
    SX::Content::IRichObject* iface() override { return this; }
    int get_RichType() override { return type; }
    unsigned get_Flags() override { return flags; }
    // The optional-content flag is read-only.
    void set_Flags(unsigned f) override { setFlags(f); }
    double get_Opacity() override { return opacity; }
    void set_Opacity(double value) override { setOpacity(value); }
    void get_Matrix(SX::sx_matrix* m) override
    {
        if (m)
            *m = matrix;
    }
    void set_Matrix(const SX::sx_matrix& m) override { setMatrix(m); }
    void ApplyTransformation(const SX::sx_matrix& t) override { applyTransformation(t); }
    void get_Transform(SX::sx_matrix* m) override
    {
        if (m)
            *m = transform();
    }
    void GetBBox(const SX::sx_matrix& m, SX::sx_rect* out) override;
    SX::Content::IRichObjectCollection* get_Parent() override { return parent; }
    SX::Content::IObjectTrunk* GetTrunk() override
    {
        trunk->AddRef();
        return trunk;
    }
    SX::Content::IRichContent* get_ContainingContent() override;
    SX::Content::IPath* get_ClipPath() override { return clipPathOf(this); }
    SX::IRefObject* get_OpacityMask() override { return opacityMaskOf(this); }
    SX::Content::IMarkedContent* get_MarkedContent() override { return markedContentOf(this); }

protected:
    ~RichObj() override { orphan(); }
};

class BlankObject final : public RichObj<SX::Content::StubIRichObject<>> {
public:
    BlankObject() { type = SX::rich_type_blank; }
    void set_Flags(unsigned) override {}
};

class GroupObject final : public RichObj<SX::Content::StubIRichGroup<>> {
public:
    GroupObject() : m_children(this) { type = SX::rich_type_group; }
    ObjectCollection* children() override { return &m_children; }
    SX::Content::IShape* get_Shape() override;
    SX::Content::IRichObjectCollection* get_Children() override { return &m_children; }
    // Shapes are selected as a whole.
    bool get_IsAtomic() override { return shape != nullptr; }
    // The marked-content operator that opens the group when it is written (shape groups).
    std::string openingMark() override;
    // The box of the children.
    void updateBox();

    ShapeImpl* shape = nullptr;          // the shape descriptor of a shape group
    MarkedContentImpl* marked = nullptr; // the section the group was read from

private:
    ~GroupObject() override;
    ObjectCollection m_children;
};

class VectorObject final : public RichObj<SX::Content::StubIRichVector<>> {
public:
    VectorObject() { type = SX::rich_type_vector; }
    SX::Content::IBrush* get_FillBrush() override;
    void put_FillBrush(SX::Content::IBrush* brush) override;
    SX::Content::IBrush* get_StrokeBrush() override;
    void put_StrokeBrush(SX::Content::IBrush* brush) override;
    SX::Content::IPen* get_Pen() override;
    void put_Pen(SX::Content::IPen* pen) override;
    SX::Content::IPath* get_Path() override;
    bool filled = false;
    bool stroked = false;
    bool evenOdd = false;
    bool shading = false;
    int shadeType = 0;  // fz_shade type of a shading
    int penMode = -1;   // -1 the pen of the stroke, 0 removed, 1 set
    double lineWidth = 1.0;
    PathData path; // empty for a shading
};

class RasterObject final : public RichObj<SX::Content::StubIRichRaster<>> {
public:
    RasterObject() { type = SX::rich_type_raster; }
    SX::Graphics::IBitmapData* get_Bitmap() override;
    void SetImageData(SX::Content::IImageData* data) override;
    // New image data: the image as an image XObject, painted on (0, 0)-(w, h) of object space.
    bool emitOwn(EmitContext& e) override;
    int pixelWidth = 0;
    int pixelHeight = 0;
    fz_image* image = nullptr;                // as read from the content
    std::shared_ptr<const ImageBytes> data;   // given by SetImageData
    int xobject = 0;                          // object number of the XObject made for data

private:
    ~RasterObject() override;
};

class ContentTextStyle;
class TextGraphicState;
struct StyleData;

struct FontRef;

// A glyph of shaped text: its font, its code there, its origin on the baseline (object space)
// and how far it is raised from there (text space), as a mark over its base.
struct PlacedGlyph {
    std::shared_ptr<const FontRef> font;
    std::string code;
    double x = 0, y = 0;
    double rise = 0;
    bool invisible = false; // a ligature's further character over its part of it (render mode 3)
};

// One character of a text object: where it sits and what shows it.
struct TextChar {
    wchar_t ch = 0;
    double x = 0;       // origin on the baseline, object space
    double y = 0;
    double advance = 0; // along the baseline, object space
    std::string code;   // the bytes that show it in its style's font; empty: a line break or a
                        // synthesised word space, which draw nothing
    bool synthetic = false; // a word space made for a gap between glyphs
    bool invisible = false; // read in render mode 3 over the glyph before it: a ligature's further character
    // Of a shaped line (joined, reordered or right to left): the glyphs drawn for the character
    // instead of code, each at its own place (none for the later characters of a ligature); x and
    // advance are then the character's share of its cluster. A cluster's first character counts
    // its characters when they extract as one text.
    bool shaped = false;
    bool rtl = false; // a caret before the character stands at its right edge
    unsigned cluster = 0;
    std::vector<PlacedGlyph> drawn;
};

// A line of text read from the content, or a text object the program made (which may hold
// several lines, "\r" between them). Object space of a read line is the text space at the
// start of its baseline (y up); that of a made object has the origin at the start of the first
// baseline and y down, like page space.
class TextObject final : public RichObj<SX::Content::StubIRichText<>> {
public:
    TextObject();
    unsigned get_Length() override { return static_cast<unsigned>(text.size()); }
    SX::IString* get_Text() override { return newString(text); }
    bool get_HasText() override { return !text.empty(); }
    unsigned get_PositionCount() override { return get_Length(); }
    SX::Content::ITextStyle* get_DefaultStyle() override;
    SX::Content::ITextStyle* GetStyle(unsigned index) override;
    void SetStyle(unsigned start, unsigned count, SX::Content::ITextStyle* style) override;
    void InsertText(unsigned pos, const wchar_t* text, unsigned flags) override;
    void RemoveText(unsigned pos, unsigned count) override;
    void InsertStyledText(const wchar_t* text, SX::Content::ITextStyle* style, unsigned pos) override;
    void Layout(double width, unsigned flags, int alignment) override;
    void BuildUnderlinePath(unsigned start, unsigned end, SX::Content::IPath* target) override;
    SX::Content::IGraphicState* get_GraphicState() override;
    bool emitOwn(EmitContext& ctx) override;

    // Appends one character read from the content (the parser); style may be shared with the
    // previous character.
    void appendRead(const TextChar& c, const GStateSnap& state, ContentTextStyle* style, const SX::sx_rect& glyph);
    // The characters read from from on are glyphs that stand for actual (the parser): they become
    // its characters, each glyph the code of one of them in order (the last takes any more).
    void replaceRead(size_t from, const std::wstring& actual);
    // A line read with its right-to-left runs in visual order (left to right, as other writers
    // draw them) is put in logical order by the bidirectional algorithm (the parser, per line).
    void orderRead();
    // A style of this object changed: positions and boxes are computed again.
    void styleChanged(ContentTextStyle* style);
    void setDefaultStyle(ContentTextStyle* style);
    bool isDefaultStyle(const ContentTextStyle* style) const { return style == m_default; }
    // The opacity the whole text is drawn with (its graphics state and every character's).
    void setTextOpacity(float value);
    // Positions from character from on (all of them for a laid-out object), then boxes.
    void relayout(size_t from);
    // Keeps the line as it stands now as the one read from the stream (the parser at ET, and the
    // writer when it reads back what it wrote).
    void keepAsRead();
    bool backAsRead() override;
    // Marks the lines read into objects (and their groups) that are set right-aligned, as the
    // page shows them (parseContent).
    static void markRightAligned(ObjectCollection& objects);

    // Kept in step, one entry per character.
    std::wstring text;
    std::vector<SX::sx_rect> glyphs;     // object space
    std::vector<GStateSnap> charStates;
    std::vector<TextChar> chars;
    std::vector<ContentTextStyle*> styles; // held

    double fontSize = 0;
    bool yDown = false;     // made by the program
    bool laidOut = false;   // positions come from Layout (made objects, or after Layout)
    double layoutWidth = 0; // 0: no wrapping
    int alignment = 1;      // 1 left, 2 centre, 3 right
    bool visualOrder = false; // read with its right-to-left runs drawn left to right, as other writers set such lines
    bool rightAligned = false; // read ending at a right edge other lines share while its left end is its own
    pdf_document* doc = nullptr;

private:
    ~TextObject() override;
    void insertChars(size_t pos, const std::wstring& s, ContentTextStyle* base);
    void setCharStyle(size_t i, ContentTextStyle* style);
    void encodeRange(size_t from, size_t to);
    void updateBoxes();
    double advanceOf(size_t i) const;
    void layoutAll();
    bool placeShaped(size_t begin, size_t end, double x, double y);
    std::vector<size_t> drawingOrder() const;
    double leadingAt(size_t i) const;
    void keepJustifiedPlaces();
    void keepRightEnd();
    ContentTextStyle* m_default = nullptr;
    TextGraphicState* m_gstate = nullptr;
    // What keepAsRead kept: enough to tell that edits were undone, and the positions the line's
    // own operators draw its glyphs at (kerning and spacing that a new layout would not give).
    struct ReadLine {
        std::wstring text;
        std::vector<TextChar> chars;
        std::vector<SX::sx_rect> glyphs;
        std::vector<std::shared_ptr<const StyleData>> styles;
        std::vector<GStateSnap> charStates;
        SX::sx_rect box{0, 0, 0, 0};
        double opacity = 1;
        bool laidOut = false;
    };
    std::unique_ptr<ReadLine> m_read;
};

class CompositeObject final : public RichObj<SX::Content::StubIRichComposite<>> {
public:
    CompositeObject();
    void get_ContentTransform(SX::sx_matrix* m) override
    {
        if (m)
            *m = formMatrix;
    }
    SX::Content::IRichContent* get_Content() override;
    ObjectCollection* children() override;
    SX::sx_matrix formMatrix{1, 0, 0, 1, 0, 0};

private:
    ~CompositeObject() override;
    RichContentImpl* m_content;
};

// A finder searches the objects of its content. The content keeps its latest finder; while anyone
// else holds a finder, the finder keeps its content alive, so a held finder never searches a content
// that is gone (a page's model goes with the last reference once it holds no edit).
class ObjectFinder final : public SX::Content::StubIObjectFinder<> {
public:
    // Starts with the one reference that the content holds.
    ObjectFinder(ObjectCollection* top, SX::IRefObject* content) : m_top(top), m_content(content) {}
    unsigned long AddRef() override;
    unsigned long Release() override;
    int get_ObjectKind() override { return SX::object_kind_none; }
    // The content gives its reference back (it makes a newer finder, or it goes).
    void releaseByContent();
    void FindAtPoint(const SX::sx_point& point, unsigned options) override;
    void FindWithinArea(const SX::sx_rect& area, unsigned options) override;
    SX::IRefObject* FindNext() override;

private:
    ~ObjectFinder() override;
    // Holds the content while references other than the content's own exist. May delete this.
    void followHolders();
    void start(unsigned options, bool (*hit)(ObjectNode*, const void*), const void* where);
    void clear();
    unsigned long m_refs = 1;
    bool m_heldByContent = true;
    bool m_holdsContent = false;
    ObjectCollection* m_top;
    SX::IRefObject* m_content;
    std::vector<ObjectTrunk*> m_results; // held, in the order they are returned
    size_t m_next = 0;
};

// What a content was read from and is written into.
struct ContentSource {
    std::weak_ptr<DocCore> core;   // page contents only; a composite's content asks its owner
    pdf_obj* holder = nullptr;     // the page object, or the form XObject (kept)
    pdf_obj* resources = nullptr;  // kept
    pdf_obj* written = nullptr;    // the page's own content stream, made at the first write (kept)
    OpTablePtr table;              // the stream as read
    SX::sx_matrix toUser{1, 0, 0, 1, 0, 0}; // owner space (page space, composite space) to the stream's user space
    bool privateForm = false;      // a form XObject drawn only by this composite
    bool standalone = false;       // no stream of its own: whoever places it writes it (appearance forms)
    // The font names of the resources before the first write: fonts named since that no operator
    // uses any more (a substitute for a typed word that was undone) are taken out again.
    std::vector<std::string> fontsBefore;
    bool fontsKnown = false;
};

class RichContentImpl final : public RefObject<SX::Content::StubIRichContent<>> {
public:
    RichContentImpl(const SX::sx_matrix& pageToPdf, unsigned upi, ObjectNode* owner = nullptr)
        : m_objects(owner), m_matrix(pageToPdf), m_upi(upi)
    {
        m_objects.home = this;
        source.toUser = pageToPdf;
    }
    SX::Content::IObjectFinder* CreateObjectFinder() override;
    SX::Content::IRichObjectCollection* get_Objects() override { return &m_objects; }
    // For a composite's content: its own space to page space.
    void get_Matrix(SX::sx_matrix* m) override;
    void GetBBox(const SX::sx_matrix& m, SX::sx_rect* box) override;
    bool get_Modified() override { return m_modified; }
    bool get_SyncChanges() override { return true; }
    unsigned get_UPI() override { return m_upi; }
    bool get_HasHiddenObjects() override;
    unsigned get_Resolution() override { return 72; }
    SX::Content::IContentFactory* get_ObjectFactory() override;
    SX::Content::IImageData* CreateImageData() override;

    ObjectCollection& objects() { return m_objects; }
    // The composite this content belongs to, or null for a page's content.
    ObjectNode* ownerNode() const { return m_objects.ownerNode(); }

    // Writes the content into its stream (contentwriter.cpp) and raises the page's change events.
    void write();
    // After a save that resets the modified marks.
    void saved();
    // A page's content: the page's rotation, boxes or unit changed, so page space is now the one
    // pageToPdf maps to PDF user space. The objects keep their place in user space and their
    // state; what the model keeps in page space is carried into the new page space.
    void setPageSpace(const SX::sx_matrix& pageToPdf);
    // This content or one below it was written: marks it and, at the top, the page changed.
    void changedBelow();
    // The model knows more than its stream: it was written, or an object is hidden.
    bool holdsState() { return m_written || get_HasHiddenObjects(); }
    // The document this content belongs to (through the composites up to the page).
    std::shared_ptr<DocCore> core() const;

    ContentSource source;
    bool regenerate = false; // the painting order changed: written from the model alone

private:
    ~RichContentImpl() override;
    struct Held {
        SX::IRefObject* p = nullptr;
        ~Held()
        {
            if (p)
                p->Release();
        }
    };
    Held m_factory; // the object factory, made on first use
    bool m_modified = false;
    bool m_written = false;
    ObjectCollection m_objects;
    ObjectFinder* m_finder = nullptr;
    SX::sx_matrix m_matrix;
    unsigned m_upi;
};

// Builds the object tree of the content stream bytes stream (kept by the table it makes) with
// resources into content's top level; pdfToPage maps the stream's user space to the owner space.
// Inside fzCall.
// The document lock for an edit of the content's objects; throws when the content no longer
// belongs to a document.
std::unique_ptr<DocLock> editLock(RichContentImpl* content);

void parseContent(fz_context* ctx, pdf_document* doc, fz_buffer* stream, pdf_obj* resources,
                  const fz_matrix& pdfToPage, RichContentImpl* content);
// parseContent of a stream the caller hands over: dropped whatever happens.
void parseOwnedContent(fz_context* ctx, pdf_document* doc, fz_buffer* stream, pdf_obj* resources,
                       const fz_matrix& pdfToPage, RichContentImpl* content);
// The same into a collection, with a table of its own (copies).
OpTablePtr parseInto(fz_context* ctx, pdf_document* doc, fz_buffer* stream, pdf_obj* resources,
                     const fz_matrix& pdfToPage, ObjectCollection* target);
// Fails where parseContent fails on the same stream, building nothing (the page check). Inside fzCall.
void probeContent(fz_context* ctx, pdf_document* doc, fz_buffer* stream, pdf_obj* resources);
// The same told of the operators by another interpretation of the page's content with resources
// (a watching processor's): a page without optional content gets the operators the parser gets.
struct OperatorWatch;
std::unique_ptr<OperatorWatch> newContentProbe(pdf_document* doc, pdf_obj* resources);
// The decoded bytes of a page's /Contents (stream or array, joined by newlines). Inside fzCall.
fz_buffer* loadContents(fz_context* ctx, pdf_obj* contents);

template <class I>
void RichObj<I>::GetBBox(const SX::sx_matrix& m, SX::sx_rect* out)
{
    if (!out)
        return;
    if (box.width <= 0 && box.height <= 0 && box.x == 0 && box.y == 0) {
        *out = {0, 0, 0, 0};
        return;
    }
    *out = ::pdfcore::transform(m, box);
}

template <class I>
SX::Content::IRichContent* RichObj<I>::get_ContainingContent()
{
    return content();
}

} // namespace pdfcore
