/*
 * Plays the engine's interfaces with plain values that a test passes to a constructor or sets in
 * public fields. Counted supplies the reference counting and deletes nothing, so the fakes that
 * use its Release unchanged can live on the stack and be inspected after their last Release.
 * HandedString and the strings of StringSource delete themselves at zero and so must come from
 * new. Objects link downwards by raw pointer, from Path to Figure to Segment and from Pen to
 * DashStyle; the getters pass these pointers on without a new reference, and the test keeps the
 * targets alive.
 */
#pragma once
// Small stand-ins for engine objects, counting references so that tests see every AddRef and Release.

#include <sx/sxbase.h>
#include <sx/sxcontent.h>
#include <sx/sxgraphics.h>
#include <sx/sxpdf.h>
#include <sx/sxviewer.h>

#include <QList>
#include <QSet>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace Fakes {

// A colour of an integer tag with its component bytes; the bytes not given are filled with 0xEE,
// so that a reader of unused bytes shows.
inline SX::sx_color byteColor(uint8_t tag, std::initializer_list<uint8_t> bytes)
{
    SX::sx_color c;
    // Has to run before the loop, which overwrites just the leading bytes. For {0x10, 0x20} data
    // begins 10 20 EE EE.
    std::memset(c.data, 0xEE, sizeof(c.data));
    c.tag = tag;
    int i = 0;
    // One byte is written per entry with no bounds check, so the list must fit in c.data.
    for (uint8_t b : bytes)
        c.data[i++] = b;
    return c;
}

// A colour of a float tag, the floats written unaligned after the tag.
inline SX::sx_color floatColor(uint8_t tag, std::initializer_list<float> values)
{
    SX::sx_color c; // data starts zeroed
    c.tag = tag;
    // Value i takes bytes 4 * i to 4 * i + 3, so {0.5f, 1.0f} fills bytes 0 to 7 and the rest
    // stays zero. memcpy keeps this valid at an address where a float could not be stored
    // directly. The values must fit in c.data.
    int i = 0;
    for (float v : values)
        std::memcpy(c.data + 4 * i++, &v, sizeof(v));
    return c;
}

// The count starts at 1 for the test's own hold, so a user that balances its calls leaves refs at
// 1 and releases equal to its AddRef calls. Reaching zero does not delete, which lets a test read
// both counters afterwards. One Release too many wraps the unsigned refs to its largest value.
template <class Interface>
class Counted : public Interface {
public:
    unsigned long AddRef() override { return ++refs; }
    unsigned long Release() override
    {
        ++releases;
        return --refs;
    }
    int get_ObjectKind() override { return 0; }

    unsigned long refs = 1;
    // Only goes up, so it tells an object that was taken and given back from one that was never
    // touched; refs is 1 in both cases.
    int releases = 0;
};

// Lives as a member of the fake that fails and is thrown by address. Nothing frees it, and a
// catcher must be done with it before that fake is destroyed.
class Exception final : public SX::IException {
public:
    explicit Exception(int c) : code(c) {}
    int get_Code() const override { return code; }
    const wchar_t* get_Message() const override { return L"fake"; }
    int code;
};

// Stays alive when its count reaches zero, unlike HandedString, so a test can check that a reader
// released it.
class String final : public Counted<SX::IString> {
public:
    explicit String(const wchar_t* text) : text(text) {}
    // The pointer leads into text and is good until text changes or the object dies. throwOnRead
    // affects this getter alone; get_Length still answers.
    const wchar_t* get_Buffer() override
    {
        if (throwOnRead)
            throw static_cast<SX::IException*>(&error);
        return text.c_str();
    }
    unsigned get_Length() override { return unsigned(text.size()); }

    std::wstring text;
    bool throwOnRead = false;
    Exception error{SX::SxErrorInvalidUse};
};

// A string handed to the caller, which owns its one reference: freed by the last Release, as the
// engine's are.
class HandedString final : public Counted<SX::IString> {
public:
    // Copies the characters, so the buffer passed in may go away afterwards. It must not be null.
    explicit HandedString(const wchar_t* text) : text(text) {}
    unsigned long Release() override
    {
        // The base version is named because a plain Release() would call this override again. The
        // count is kept in a local since refs no longer exists after delete this.
        const unsigned long left = Counted::Release();
        if (left == 0)
            delete this;
        return left;
    }
    const wchar_t* get_Buffer() override { return text.c_str(); }
    unsigned get_Length() override { return unsigned(text.size()); }

private:
    std::wstring text;
};

class Brush final : public Counted<SX::Content::IBrush> {
public:
    Brush(int type, double opacity, const SX::sx_color* color = nullptr) : type(type), opacity(opacity)
    {
        // The colour is copied, so the caller's need not outlive the constructor. The parameter
        // hides the member of the same name, hence this->.
        if (color) {
            this->color = *color;
            hasColor = true;
        }
    }
    int get_BrushType() override { return type; }
    double get_Opacity() override { return opacity; }
    void set_Opacity(double value) override { opacity = value; }
    // Points at the brush's own copy, valid while the brush lives. Null tells a brush built
    // without a colour from one whose colour is zeroed.
    const SX::sx_color* get_Color() override { return hasColor ? &color : nullptr; }

    int type;
    double opacity;
    SX::sx_color color{};
    bool hasColor = false;
};

class DashStyle final : public Counted<SX::Content::IDashStyle> {
public:
    DashStyle(std::vector<double> dashes, double phase) : dashes(std::move(dashes)), phase(phase) {}
    unsigned get_Count() override { return unsigned(dashes.size()); }
    // An index past the end throws std::out_of_range, which a handler for SX::IException* does not
    // catch. The other fakes here that read a vector with at() behave the same way.
    double GetDash(unsigned index) override { return dashes.at(index); }
    double get_Phase() override { return phase; }

    std::vector<double> dashes;
    double phase;
};

class Pen final : public Counted<SX::Content::IPen> {
public:
    Pen(double width, int cap, int join, double miterLimit, SX::Content::IDashStyle* dashStyle = nullptr)
        : width(width), cap(cap), join(join), miterLimit(miterLimit), dashStyle(dashStyle)
    {
    }
    double get_Width() override { return width; }
    int get_LineCap() override { return cap; }
    int get_LineJoin() override { return join; }
    double get_MiterLimit() override { return miterLimit; }
    // Null for a pen built without a dash style. The pointer is lent without AddRef, so a caller
    // that releases it without taking its own reference lowers the test's count.
    SX::Content::IDashStyle* get_DashStyle() override { return dashStyle; }

    double width;
    int cap;
    int join;
    double miterLimit;
    SX::Content::IDashStyle* dashStyle;
};

// One class serves for both kinds of segment: GetPoint reads points, while GetArc combines the
// first point with the arc fields. Neither looks at type, so the test has to fill what the type it
// chose calls for.
class Segment final : public Counted<SX::Content::ISegment> {
public:
    Segment(int type, std::vector<SX::sx_point> points) : type(type), points(std::move(points)) {}
    int get_SegmentType() override { return type; }
    void GetPoint(unsigned index, SX::sx_point* point) override { *point = points.at(index); }
    // The arc's end is points[0], so an arc segment needs at least one point; the radii, rotation
    // and flags come from the fields below, which start at zero and false.
    void GetArc(SX::sx_point* end, SX::sx_size* radii, double* rotation, bool* largeArc, bool* sweep) override
    {
        *end = points.at(0);
        *radii = arcRadii;
        *rotation = arcRotation;
        *largeArc = arcLarge;
        *sweep = arcSweep;
    }

    int type;
    std::vector<SX::sx_point> points;
    SX::sx_size arcRadii{0, 0};
    double arcRotation = 0;
    bool arcLarge = false;
    bool arcSweep = false;
};

// The start point is held apart from the segments: a figure from (0, 0) with a single one-point
// segment to (10, 0) reports a segment count of 1, and the start comes from GetStartPoint alone.
class Figure final : public Counted<SX::Content::IFigure> {
public:
    Figure(int type, bool closed, bool filled, SX::sx_point start, std::vector<SX::Content::ISegment*> segments)
        : type(type), closed(closed), filled(filled), start(start), segments(std::move(segments))
    {
    }
    bool get_Closed() override { return closed; }
    bool get_Filled() override { return filled; }
    void GetStartPoint(SX::sx_point* point) override { *point = start; }
    unsigned get_SegmentCount() override { return unsigned(segments.size()); }
    SX::Content::ISegment* GetSegment(unsigned index) override { return segments.at(index); }
    int get_FigureType() override { return type; }

    int type;
    bool closed;
    bool filled;
    SX::sx_point start;
    std::vector<SX::Content::ISegment*> segments;
};

class Path final : public Counted<SX::Content::IPath> {
public:
    Path(int fillRule, SX::sx_rect box, std::vector<SX::Content::IFigure*> figures)
        : fillRule(fillRule), box(box), figures(std::move(figures))
    {
    }
    unsigned get_FigureCount() override { return unsigned(figures.size()); }
    // Gives the box from the constructor. It is not worked out from the figures, so a test can
    // tell whether a caller asked for the box or computed its own.
    void GetBBox(SX::sx_rect* result) override { *result = box; }
    SX::Content::IFigure* GetFigure(unsigned index) override { return figures.at(index); }
    int get_FillRule() override { return fillRule; }

    int fillRule;
    SX::sx_rect box;
    std::vector<SX::Content::IFigure*> figures;
};

// Hands out a fresh string on every call, as the engine's getters do, and counts the ones that are
// still held.
class StringSource {
public:
    // The string starts with one reference, which belongs to the caller. It keeps a pointer back
    // to this source, so the source must outlive the strings it made.
    SX::IString* make(const wchar_t* text)
    {
        auto* str = new Owned(this, text);
        ++alive;
        return str;
    }
    // Goes up once per string made and down once per string freed, whatever the AddRef calls
    // between. Zero at the end of a test means that each string got its last Release.
    int alive = 0;

private:
    class Owned final : public SX::IString {
    public:
        Owned(StringSource* source, const wchar_t* text) : source(source), text(text) {}
        unsigned long AddRef() override { return ++refs; }
        unsigned long Release() override
        {
            // While other references remain, the new count is returned and the source is left
            // alone; only the last Release goes on to the lines below.
            if (--refs)
                return refs;
            // Must precede the delete, since source is a member of the object being destroyed.
            --source->alive;
            delete this;
            return 0;
        }
        int get_ObjectKind() override { return 0; }
        const wchar_t* get_Buffer() override { return text.c_str(); }
        unsigned get_Length() override { return unsigned(text.size()); }

    private:
        StringSource* source;
        std::wstring text;
        unsigned long refs = 1;
    };
};

// Two name getters draw from the shared StringSource, so strings must not be null and each read
// adds one to its alive count until the caller releases the result.
class FontDescription final : public Counted<SX::Content::IFontDescription> {
public:
    explicit FontDescription(StringSource* strings) : strings(strings) {}
    SX::IString* get_FamilyName() override { return strings->make(family.c_str()); }
    SX::IString* get_PSName() override { return strings->make(psName.c_str()); }
    unsigned get_Weight() override { return weight; }
    unsigned get_Stretch() override { return stretch; }
    bool get_Italic() override { return italic; }

    StringSource* strings;
    std::wstring family = L"Noto Sans";
    std::wstring psName = L"NotoSans-Bold";
    unsigned weight = 700;
    unsigned stretch = 5;
    bool italic = false;
};

// Only the font size can be changed through the interface; SetFont and set_Color have no effect,
// so tests set the fields. The description, colour, brushes and pen are borrowed and null by
// default, which makes a bare TextStyle a check that a reader copes with missing parts.
class TextStyle final : public Counted<SX::Content::ITextStyle> {
public:
    SX::Content::IFontDescription* get_FontDescription() override { return description; }
    SX::IString* get_FontName() override { return nullptr; }
    double get_FontSize() override { return size; }
    void set_FontSize(double value) override { size = value; }
    void SetFont(const wchar_t*, const double*, int, bool, int) override {}
    // These measures are constants that differ from one another (1, -2, 0.5, 0, 14.4), so a reader
    // that takes one for another gives a wrong number.
    double get_LetterStretch() override { return 1; }
    double get_Rise() override { return -2; }
    double get_LetterSpacing() override { return 0.5; }
    double get_WordSpacing() override { return 0; }
    double get_Leading() override { return 14.4; }
    bool get_RightToLeft() override { return rightToLeft; }
    bool get_Vertical() override { return false; }
    const SX::sx_color* get_Color() override { return color; }
    void set_Color(const SX::sx_color*) override {}
    SX::Content::IBrush* get_FillBrush() override { return fill; }
    SX::Content::IBrush* get_StrokeBrush() override { return stroke; }
    SX::Content::IPen* get_Pen() override { return pen; }
    // Styles of the same id are equal.
    bool IsEqual(SX::Content::ITextStyle* other) override { return other && static_cast<TextStyle*>(other)->id == id; }
    SX::Content::ITextStyle* Clone() override { return nullptr; }

    // The sole input to IsEqual: styles with different sizes but the same id still compare equal,
    // and two default styles are equal because both ids are 0. The style compared against must
    // itself be a TextStyle, since IsEqual casts it without a check.
    int id = 0;
    SX::Content::IFontDescription* description = nullptr;
    double size = 12;
    bool rightToLeft = true;
    const SX::sx_color* color = nullptr;
    SX::Content::IBrush* fill = nullptr;
    SX::Content::IBrush* stroke = nullptr;
    SX::Content::IPen* pen = nullptr;
};

// The PostScript, local and encoding names are three different texts, so a mix-up shows. Each call
// makes a new string in the StringSource, which must not be null.
class Font final : public Counted<SX::PDF::IFont> {
public:
    explicit Font(StringSource* strings) : strings(strings) {}
    SX::IString* get_PSName() override { return strings->make(L"Helvetica"); }
    SX::IString* GetLocalName() override { return strings->make(L"Nimbus Sans"); }
    SX::IString* get_EncodingName() override { return strings->make(L"WinAnsiEncoding"); }
    bool get_EncodingExt() override { return false; }
    bool get_Embedded() override { return false; }
    bool get_Subset() override { return true; }
    bool get_Symbolic() override { return false; }
    int get_SynthStyle() override { return SX::FontSynthStyleBold; }
    int get_FontType() override { return SX::FontType1; }
    int get_FontFormat() override { return SX::FontFormatUndefined; }
    int get_CjkCollection() override { return 0; }
    void Embed(int, int) override {}
    SX::IString* GetNameEntry(const char*) override { return nullptr; }

    StringSource* strings;
};

class Bitmap final : public Counted<SX::Graphics::IBitmapData> {
public:
    unsigned get_Width() override { return 200; }
    unsigned get_Height() override { return 100; }
    // Equals 200 pixels times 4 bytes, so the rows have no padding.
    unsigned get_Stride() override { return 800; }
    double get_Resolution() override { return 72.5; }
    int get_PixelFormat() override { return SX::PixelFormat_RGBA; }
    // There are no pixels behind the sizes; the fake suits callers that read the description and
    // not the data.
    const unsigned char* get_Bits() override { return nullptr; }
    SX::Graphics::IBitmapData* CopyAs(int) override { return nullptr; }
};

// The quads and the bounding box are independent: AddQuad and Clear change quads and leave bbox as
// set, and Transform changes neither.
class Region final : public Counted<SX::Graphics::IRegion> {
public:
    explicit Region(std::vector<SX::sx_quad> quads) : quads(std::move(quads)) {}
    void GetBoundingBox(SX::sx_rect* box) override { *box = bbox; }
    unsigned get_QuadCount() override { return unsigned(quads.size()); }
    void GetQuad(unsigned index, SX::sx_quad* quad) override { *quad = quads.at(index); }
    void AddQuad(const SX::sx_quad& quad) override { quads.push_back(quad); }
    void Transform(const SX::sx_matrix&) override {}
    SX::Graphics::IRegion* Copy(const SX::sx_matrix*, unsigned) override { return nullptr; }
    void Clear() override { quads.clear(); }

    std::vector<SX::sx_quad> quads;
    // A region with no quads still reports this box, so a test that wants an empty one must set
    // it.
    SX::sx_rect bbox{0, 0, 10, 20};
};

// Holds its own copy of the points, and valid indexes run from 0 to get_Count() - 1.
class PointsArray final : public Counted<SX::Graphics::IPointsArray> {
public:
    explicit PointsArray(std::vector<SX::sx_point> points) : points(std::move(points)) {}
    unsigned get_Count() override { return unsigned(points.size()); }
    void GetPoint(unsigned index, SX::sx_point* point) override { *point = points.at(index); }

    std::vector<SX::sx_point> points;
};

// Mostly answers null or does nothing; what a test can steer is the pages, the text and the page
// check. Open accepts whatever it is given and loads nothing.
class Document final : public Counted<SX::PDF::IDocument> {
public:
    void Open(const wchar_t*, unsigned) override {}
    SX::PDF::IPages* get_Pages() override { return pages; }
    const wchar_t* get_DocumentText() override { return text.c_str(); }
    SX::Viewer::IViewableDocument* get_ViewableDocument() override { return nullptr; }
    SX::PDF::IDocProperties* get_Properties() override { return nullptr; }
    void set_EventSink(SX::IDocEvents*) override {}
    void SaveAsFile(const wchar_t*) override {}
    SX::ISearchProvider* CreateSearchProvider() override { return nullptr; }
    SX::IPrintProvider* CreatePrintProvider(const wchar_t*, const wchar_t*, void*, SX::IStream*) override
    {
        return nullptr;
    }
    SX::PDF::IOutlineItem* get_OutlineRoot() override { return nullptr; }
    SX::PDF::IDest* FindNamedDest(const wchar_t*) override { return nullptr; }
    SX::PDF::IForm* get_Form() override { return nullptr; }
    SX::PDF::IObjectFactory* get_ObjectFactory() override { return nullptr; }
    SX::PDF::IFontList* GetFonts(unsigned, bool) override { return nullptr; }
    int get_FilePageCount() override { return -1; }
    bool get_FileIncomplete() override { return false; }
    // With engineChecks the engine's whole-document check is played: turns in page order, the pages
    // in engineBad failing among those handed out.
    bool CheckPageContents(SX::PDF::IPageCheckSink* sink) override
    {
        // False tells the caller that no check took place, and the sink has not been called at
        // that point.
        if (!engineChecks)
            return false;
        // Without pages the count is 0: the sink hears nothing, yet the result is true.
        const unsigned count = pages ? pages->get_Count() : 0;
        QList<unsigned> tested;
        // Asks the sink about the pages first and reports afterwards. A stop ends the asking but
        // keeps the pages already chosen, and an answer that is neither stop nor test skips that
        // page.
        for (unsigned i = 0; i < count; ++i) {
            const int turn = sink->OnNextPage(i, count);
            if (turn == SX::PDF::page_check_stop)
                break;
            if (turn == SX::PDF::page_check_test)
                tested << i;
        }
        // Reports bad pages only among those chosen. With four pages, engineBad {0, 3}, test for
        // pages 0 and 1 and a stop at page 2, the sink gets OnBadPage(0) and nothing for page 3.
        for (unsigned i : tested)
            if (engineBad.contains(i))
                sink->OnBadPage(i);
        return true;
    }
    bool engineChecks = false;
    // Zero-based page indexes, as passed to OnNextPage. An index beyond the page count is never
    // reported.
    QSet<unsigned> engineBad;

    // Holds a space and a %1, which QString::arg treats as a place marker: a message that inserts
    // this text and then calls arg again would have the %1 replaced.
    std::wstring text = L"/tmp/a %1 b.pdf";
    // Borrowed, and null until a test sets it; get_Pages then returns null too.
    SX::PDF::IPages* pages = nullptr;
};

// A viewer that does nothing and shows nothing; tests override what they watch.
class Viewer : public Counted<SX::Viewer::IViewer> {
public:
    int get_ToolMode() override { return 0; }
    void set_ToolMode(int) override {}
    SX::Viewer::IToolState* get_ToolState() override { return nullptr; }
    SX::Viewer::ICanvas* get_Canvas() override { return nullptr; }
    // Both outputs are written, so a caller sees an empty window rather than whatever its
    // variables held before.
    void GetWindowSize(unsigned* width, unsigned* height) override { *width = *height = 0; }
    void Invalidate(bool, bool) override {}
    void Relayout(unsigned, unsigned) override {}
    unsigned get_PageCount() override { return 0; }
    SX::Viewer::IViewerSettings* get_Settings() override { return nullptr; }
    SX::Viewer::IViewerConfig* get_Config() override { return nullptr; }
    void AttachDocument(SX::Viewer::IViewableDocument*) override {}
    void DetachDocument() override {}
    SX::Graphics::IBitmapData* GetPageThumb(unsigned, unsigned, unsigned) override { return nullptr; }
};

} // namespace Fakes
