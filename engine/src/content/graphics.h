#pragma once
// Paths, paints, pens, clips and marked-content records of content objects. Paints and pens an
// object hands out are live views of its graphics state: reading them reads the state, and
// setting a view's opacity edits the object. Paints and pens made by the factory stand alone
// and are copied into an object when it is given them.

#include "richcontent.h"

#include <string>
#include <vector>

namespace pdfcore {

// The colour of a paint as the engine reports it (tag 33 grey, 34 RGB, 36 CMYK); tag 0 when the
// paint is no plain colour.
SX::sx_color colorOfPaint(const Paint& paint);
// False for tag 0 and unknown tags.
bool paintOfColor(const SX::sx_color& color, Paint* paint, double* alpha);

// A copy of the object's state (the default state when it has none) changed by edit, stored as
// the object's new snapshot.
template <class F>
void editState(ObjectNode* node, F&& edit)
{
    auto next = std::make_shared<GState>(node->state ? *node->state : GState());
    edit(*next);
    node->state = std::move(next);
}

class SegmentImpl final : public RefObject<SX::Content::StubISegment<>> {
public:
    SegmentImpl(int type, std::vector<SX::sx_point> points) : m_type(type), m_points(std::move(points)) {}
    int get_SegmentType() override { return m_type; }
    void GetPoint(unsigned index, SX::sx_point* point) override;
    void GetArc(SX::sx_point* end, SX::sx_size* radii, double* rotation, bool* largeArc, bool* sweep) override;
    const std::vector<SX::sx_point>& points() const { return m_points; }

private:
    int m_type;
    std::vector<SX::sx_point> m_points;
};

class FigureImpl final : public RefObject<SX::Content::StubIFigure<>> {
public:
    FigureImpl(SX::sx_point start, bool filled) : m_start(start), m_filled(filled) {}
    bool get_Closed() override { return m_closed; }
    bool get_Filled() override { return m_filled; }
    void GetStartPoint(SX::sx_point* point) override;
    unsigned get_SegmentCount() override { return static_cast<unsigned>(m_segments.size()); }
    SX::Content::ISegment* GetSegment(unsigned index) override;
    int get_FigureType() override;

    void add(int type, std::vector<SX::sx_point> points);
    void close() { m_closed = true; }
    bool empty() const { return m_segments.empty(); }
    SX::sx_point start() const { return m_start; }
    SX::sx_point current() const;
    // Axis-aligned rectangle: four lines around, closed (the last may return to the start).
    bool rectangle(SX::sx_rect* r) const;
    void includeIn(double* x0, double* y0, double* x1, double* y1) const;

private:
    ~FigureImpl() override;
    SX::sx_point m_start;
    bool m_filled;
    bool m_closed = false;
    std::vector<SegmentImpl*> m_segments;
};

// Where BuildUnderlinePath puts its rectangles: implemented by the content's path objects.
class PathSink {
public:
    virtual void appendRect(const SX::sx_rect& rect) = 0;

protected:
    ~PathSink() = default;
};


// A path: figures split at moves and closes, rectangles as closed figures.
class PathImpl final : public RefObject<SX::Content::StubIPath<>>, public PathSink {
public:
    PathImpl() = default;
    unsigned get_FigureCount() override;
    void GetBBox(SX::sx_rect* box) override;
    SX::Content::IFigure* GetFigure(unsigned index) override;
    int get_FillRule() override { return m_evenOdd ? 0 : 1; }

    // Replaces the path: data, its points mapped by map.
    void assign(const PathData& data, bool evenOdd, bool filled, const SX::sx_matrix& map = {1, 0, 0, 1, 0, 0});
    // Adds data in the path's own coordinates.
    void append(const PathData& more);
    // Adds data whose points are mapped by map.
    void appendMapped(const PathData& more, const SX::sx_matrix& map);
    // The path as operators in its own coordinates (mapped parts flattened into it).
    PathData flattened() const;
    bool sameSource(const PathData& data) const;
    void appendRect(const SX::sx_rect& r) override;

    // The transform given when the path was made by the factory (the space it is meant for).
    SX::sx_matrix matrix{1, 0, 0, 1, 0, 0};

private:
    ~PathImpl() override;
    struct Part {
        PathData data;
        SX::sx_matrix map;
    };
    void build();
    void retire();
    std::vector<Part> m_parts;
    bool m_evenOdd = false;
    bool m_filled = false;
    bool m_built = false;
    std::vector<FigureImpl*> m_figures;
    std::vector<FigureImpl*> m_retired; // handed out before a change: kept until the path goes
};

// A paint: standalone (made by the factory) or the fill or stroke of an object.
class BrushImpl final : public RefObject<SX::Content::StubIBrush<>> {
public:
    BrushImpl(const Paint& paint, double alpha) : m_paint(paint), m_alpha(alpha) {}
    BrushImpl(ObjectNode* node, bool stroke) : m_node(node), m_bound(true), m_stroke(stroke) {}
    int get_BrushType() override;
    double get_Opacity() override;
    void set_Opacity(double opacity) override;
    const SX::sx_color* get_Color() override;

    Paint paint();
    double alpha();
    void unbind() { m_node = nullptr; }

private:
    ObjectNode* live();
    ObjectNode* m_node = nullptr;
    bool m_bound = false;
    bool m_stroke = false;
    Paint m_paint;
    double m_alpha = 1;
    SX::sx_color m_color{};
};

class DashImpl final : public RefObject<SX::Content::StubIDashStyle<>> {
public:
    DashImpl(std::vector<float> dash, float phase) : dash(std::move(dash)), phase(phase) {}
    unsigned get_Count() override { return static_cast<unsigned>(dash.size()); }
    double GetDash(unsigned index) override;
    double get_Phase() override { return phase; }

    const std::vector<float> dash;
    const float phase;
};

// A pen: standalone or the stroke style of an object.
class PenImpl final : public RefObject<SX::Content::StubIPen<>> {
public:
    explicit PenImpl(const PenState& pen) : m_own(pen) {}
    explicit PenImpl(ObjectNode* node) : m_node(node), m_bound(true) {}
    double get_Width() override { return pen().width; }
    int get_LineCap() override { return pen().cap; }
    int get_LineJoin() override { return pen().join; }
    double get_MiterLimit() override { return pen().miter; }
    SX::Content::IDashStyle* get_DashStyle() override;

    const PenState& pen();
    void unbind() { m_node = nullptr; }

private:
    ~PenImpl() override;
    ObjectNode* m_node = nullptr;
    bool m_bound = false;
    PenState m_own;
    DashImpl* m_dash = nullptr;
    std::vector<DashImpl*> m_retired; // handed out before the dashes changed
};

class GraphicStateImpl final : public RefObject<SX::Content::StubIGraphicState<>> {
public:
    explicit GraphicStateImpl(ObjectNode* node) : m_node(node) {}
    SX::Content::IBrush* get_FillBrush() override;
    void unbind() { m_node = nullptr; }

private:
    ObjectNode* m_node;
};

// Optional content a marked-content section refers to, as read.
class LayerImpl final : public RefObject<SX::Content::StubILayer<>> {
public:
    bool get_IsNamed() override { return named; }
    bool get_Visible() override { return visible; }
    bool get_DynamicVisibility() override { return dynamic; }
    bool get_Locked() override { return locked; }
    SX::IString* get_Name() override { return newString(name); }
    SX::IString* get_Intent() override { return newString(intent); }

    bool named = false;
    bool visible = true;
    bool dynamic = false;
    bool locked = false;
    std::wstring name;
    std::wstring intent;
};

// The properties of a marked-content section, copied when the page is read.
class PropsImpl final : public RefObject<SX::PDF::StubIRawProps<>> {
public:
    struct Entry {
        std::wstring key;
        int type = 0; // 1 Name, 2 Str, 3 Num, 4 Bool, 5 Dict, 6 Arr, 7 Stream
        std::wstring text;
        double number = 0;
        bool flag = false;
    };
    unsigned get_Count() override { return static_cast<unsigned>(entries.size()); }
    SX::IString* GetKey(unsigned index) override;
    int GetType(const wchar_t* key) override;
    SX::IString* GetString(const wchar_t* key) override;
    double GetNumber(const wchar_t* key) override;
    bool GetBool(const wchar_t* key) override;

    std::vector<Entry> entries;

private:
    const Entry* find(const wchar_t* key) const;
};

class MarkedContentImpl final : public RefObject<SX::Content::StubIMarkedContent<>> {
public:
    SX::IString* get_Name() override { return newString(name); }
    int get_MCID() override;
    SX::PDF::IRawProps* get_RawProps() override;
    SX::Content::ILayer* get_Layer() override;

    std::wstring name;
    int mcid = -1; // -1: none
    PropsImpl* props = nullptr;
    LayerImpl* layer = nullptr;

private:
    ~MarkedContentImpl() override;
};

// Records a marked-content section opened by BMC (props null) or BDC. Inside fzCall.
MarkedContentImpl* readMarkedContent(fz_context* ctx, pdf_document* doc, const char* tag, pdf_obj* props);

// The getter objects an object hands out (borrowed by the callers), made on first use.
struct NodeGraphics {
    ~NodeGraphics();
    BrushImpl* fill = nullptr;
    BrushImpl* stroke = nullptr;
    PenImpl* pen = nullptr;
    GraphicStateImpl* graphicState = nullptr;
    PathImpl* path = nullptr;
    PathImpl* clip = nullptr;
    std::shared_ptr<const ClipStep> clipFrom;
    SX::IRefObject* mask = nullptr;
};

NodeGraphics& graphicsOf(ObjectNode* node);
BrushImpl* fillBrushOf(ObjectNode* node);
BrushImpl* strokeBrushOf(ObjectNode* node);
PenImpl* penOf(ObjectNode* node);
// The text and vector objects' graphic state (text objects hand it out).
SX::Content::IGraphicState* graphicStateOf(ObjectNode* node);

// Stores a standalone or another object's paint as the fill or stroke of node (null: none).
void setPaint(ObjectNode* node, SX::Content::IBrush* brush, bool stroke);
void setPen(ObjectNode* node, SX::Content::IPen* pen);

// The vector's box: its path's control points, widened by half the line width when stroked.
void updateVectorBox(VectorObject* v);
// Gives the vector a new path in its object space and writes the content before returning.
void setVectorPath(VectorObject* v, const PathData& path);

} // namespace pdfcore
