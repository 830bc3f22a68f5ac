#pragma once
// A page's editable content: the object tree built from the content stream (groups for
// marked-content sections, vectors, rasters, text lines, composites for form XObjects), object
// trunks for identity and the finder.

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

class ObjectCollection;
class ObjectNode;
class RichContentImpl;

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
    // Records that the object changed and writes the content it belongs to.
    void touch();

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
    void Remove(unsigned index) override;

    // Takes over the reference of a new object.
    void append(ObjectNode* node);
    const std::vector<ObjectNode*>& nodes() const { return m_objects; }
    ObjectNode* ownerNode() const { return m_owner; }
    // Owner space to page space.
    SX::sx_matrix ownerTransform() const;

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
    // The removal flag is model state only; the optional-content flag is read-only.
    void set_Flags(unsigned f) override { flags = (flags & SX::dyn_props_hidden) | (f & ~unsigned(SX::dyn_props_hidden)); }
    double get_Opacity() override { return opacity; }
    void get_Matrix(SX::sx_matrix* m) override
    {
        if (m)
            *m = matrix;
    }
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
    SX::Content::IPath* get_ClipPath() override { return nullptr; }
    SX::IRefObject* get_OpacityMask() override { return nullptr; }
    SX::Content::IMarkedContent* get_MarkedContent() override { return nullptr; }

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
    SX::Content::IShape* get_Shape() override { return nullptr; }
    SX::Content::IRichObjectCollection* get_Children() override { return &m_children; }
    bool get_IsAtomic() override { return false; }
    // The box of the children.
    void updateBox();

private:
    ObjectCollection m_children;
};

class VectorObject final : public RichObj<SX::Content::StubIRichVector<>> {
public:
    VectorObject() { type = SX::rich_type_vector; }
    SX::Content::IPath* get_Path() override { return nullptr; }
    bool filled = false;
    bool stroked = false;
    bool evenOdd = false;
    bool shading = false;
    double lineWidth = 1.0;
    PathData path; // empty for a shading
};

class RasterObject final : public RichObj<SX::Content::StubIRichRaster<>> {
public:
    RasterObject() { type = SX::rich_type_raster; }
    int pixelWidth = 0;
    int pixelHeight = 0;
};

class ContentTextStyle;
class TextGraphicState;

// One character of a text object: where it sits and what shows it.
struct TextChar {
    wchar_t ch = 0;
    double x = 0;       // origin on the baseline, object space
    double y = 0;
    double advance = 0; // along the baseline, object space
    std::string code;   // the bytes that show it in its style's font; empty: a line break or a
                        // synthesised word space, which draw nothing
    bool synthetic = false; // a word space made for a gap between glyphs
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
    // A style of this object changed: positions and boxes are computed again.
    void styleChanged(ContentTextStyle* style);
    void setDefaultStyle(ContentTextStyle* style);
    // Positions from character from on (all of them for a laid-out object), then boxes.
    void relayout(size_t from);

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
    pdf_document* doc = nullptr;

private:
    ~TextObject() override;
    void insertChars(size_t pos, const std::wstring& s, ContentTextStyle* base);
    void setCharStyle(size_t i, ContentTextStyle* style);
    void encodeRange(size_t from, size_t to);
    void updateBoxes();
    double advanceOf(size_t i) const;
    void layoutAll();
    double leadingAt(size_t i) const;
    ContentTextStyle* m_default = nullptr;
    TextGraphicState* m_gstate = nullptr;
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

class ObjectFinder final : public RefObject<SX::Content::StubIObjectFinder<>> {
public:
    explicit ObjectFinder(ObjectCollection* top) : m_top(top) {}
    void FindAtPoint(const SX::sx_point& point, unsigned options) override;
    void FindWithinArea(const SX::sx_rect& area, unsigned options) override;
    SX::IRefObject* FindNext() override;

private:
    ~ObjectFinder() override;
    void start(unsigned options, bool (*hit)(ObjectNode*, const void*), const void* where);
    void clear();
    ObjectCollection* m_top;
    std::vector<ObjectTrunk*> m_results; // held, in the order they are returned
    size_t m_next = 0;
};

class RichContentImpl final : public RefObject<SX::Content::StubIRichContent<>> {
public:
    RichContentImpl(const SX::sx_matrix& pageToPdf, unsigned upi, ObjectNode* owner = nullptr)
        : m_objects(owner), m_matrix(pageToPdf), m_upi(upi)
    {
    }
    SX::Content::IObjectFinder* CreateObjectFinder() override;
    SX::Content::IRichObjectCollection* get_Objects() override { return &m_objects; }
    // For a composite's content: its own space to page space.
    void get_Matrix(SX::sx_matrix* m) override;
    void GetBBox(const SX::sx_matrix& m, SX::sx_rect* box) override;
    bool get_Modified() override { return false; }
    bool get_SyncChanges() override { return true; }
    unsigned get_UPI() override { return m_upi; }
    bool get_HasHiddenObjects() override;
    unsigned get_Resolution() override { return 72; }

    ObjectCollection& objects() { return m_objects; }
    // The document the content belongs to, for objects that add resources (new text fonts).
    pdf_document* pdfDoc = nullptr;

private:
    ~RichContentImpl() override;
    ObjectCollection m_objects;
    ObjectFinder* m_finder = nullptr;
    SX::sx_matrix m_matrix;
    unsigned m_upi;
};

// Builds the object tree of the content stream contents with resources into target; pdfToPage
// maps PDF user space to page space. Inside fzCall.
void parseContent(fz_context* ctx, pdf_document* doc, pdf_obj* contents, pdf_obj* resources,
                  const fz_matrix& pdfToPage, ObjectCollection* target);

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

} // namespace pdfcore
