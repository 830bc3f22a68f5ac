/*
 * Gives callers the drawing side of page objects: paths as figures and segments, fill and stroke
 * brushes, pens, clip paths and marked-content sections. Path operators are kept as parts with a
 * matrix and turned into figures on first request. Brushes and pens made for a node read its
 * graphics state at each call, while unbound ones carry their own values. The getter objects are
 * made once per node and kept in its NodeGraphics, which unbinds and releases them. Setters go the
 * other way: they copy a paint or pen into the state by editState, then bring the box up to date,
 * and those of vectors hold the edit lock meanwhile.
 */
#include "graphics.h"

#include "../core/error.h"
#include "../doc/doccore.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace pdfcore {

namespace {

// Clamps to 0..1. A NaN would come out as 1, because std::min keeps its first argument when the
// comparison fails, so callers that may meet one test for finite values first.
float unit(float v)
{
    return std::max(0.0f, std::min(1.0f, v));
}

float byteUnit(uint8_t v)
{
    return v / 255.0f;
}

// The index counts floats, not bytes: i = 3 reads bytes 12 to 15 of the data. The copy by memcpy
// needs no alignment, and a value that is not finite reads as 0.
float floatAt(const SX::sx_color& c, int i)
{
    float f;
    std::memcpy(&f, c.data + 4 * i, sizeof f);
    return std::isfinite(f) ? unit(f) : 0.0f;
}

void putFloat(SX::sx_color* c, int i, float f)
{
    std::memcpy(c->data + 4 * i, &f, sizeof f);
}

SX::sx_point mapPoint(const SX::sx_matrix& m, float x, float y)
{
    return transform(m, SX::sx_point{x, y});
}

// Compares bits, so 0.0 and -0.0 count as different. For the path code that merely means a
// separate part or a mapping that changes nothing.
bool sameMatrix(const SX::sx_matrix& a, const SX::sx_matrix& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Raised by getters whose node pointer has gone, so a brush or pen that outlives its object
// reports an error instead of reading freed memory.
[[noreturn]] void deleted()
{
    fail(SX::SxErrorInvalidUse, "the object was deleted");
}

} // namespace

// The result keeps tag 0 when the paint has no plain colour, and get_Color turns that into null.
// This happens for patterns and for named spaces whose component count is not 1, 3 or 4.
SX::sx_color colorOfPaint(const Paint& p)
{
    SX::sx_color c{};
    int n = p.n;
    if (p.space == Paint::Pattern)
        return c;
    // A named space is judged by its number of components alone: 1 is taken as gray, 3 as RGB and
    // 4 as CMYK, with the components used as they are.
    if (p.space == Paint::Gray || (p.space == Paint::Named && n == 1)) {
        c.tag = SX::color_tf_g;
        putFloat(&c, 0, unit(p.c[0]));
    } else if (p.space == Paint::Rgb || (p.space == Paint::Named && n == 3)) {
        c.tag = SX::color_tf_rgb;
        for (int i = 0; i < 3; ++i)
            putFloat(&c, i, unit(p.c[i]));
    } else if (p.space == Paint::Cmyk || (p.space == Paint::Named && n == 4)) {
        c.tag = SX::color_f_cmyk;
        for (int i = 0; i < 4; ++i)
            putFloat(&c, i, unit(p.c[i]));
    }
    return c;
}

// Accepts byte and float colours and brings both to 0..1, so byte 51 becomes 0.2. Alpha is 1 for
// tags without an alpha channel. For an unknown tag it returns false and leaves both outputs
// untouched; either output may be null.
bool paintOfColor(const SX::sx_color& color, Paint* paint, double* alpha)
{
    Paint p;
    double a = 1;
    switch (color.tag) {
    case SX::color_i_g: p.space = Paint::Gray, p.n = 1, p.c[0] = byteUnit(color.data[0]); break;
    case SX::color_ti_rgb:
    case SX::color_ti_rgba:
        p.space = Paint::Rgb, p.n = 3;
        for (int i = 0; i < 3; ++i)
            p.c[i] = byteUnit(color.data[i]);
        if (color.tag == SX::color_ti_rgba)
            a = byteUnit(color.data[3]);
        break;
    case SX::color_ti_cmyk:
        p.space = Paint::Cmyk, p.n = 4;
        for (int i = 0; i < 4; ++i)
            p.c[i] = byteUnit(color.data[i]);
        break;
    case SX::color_tf_g: p.space = Paint::Gray, p.n = 1, p.c[0] = floatAt(color, 0); break;
    case SX::color_tf_rgb:
    case SX::color_tf_rgba:
        p.space = Paint::Rgb, p.n = 3;
        for (int i = 0; i < 3; ++i)
            p.c[i] = floatAt(color, i);
        if (color.tag == SX::color_tf_rgba)
            a = floatAt(color, 3);
        break;
    case SX::color_f_cmyk:
        p.space = Paint::Cmyk, p.n = 4;
        for (int i = 0; i < 4; ++i)
            p.c[i] = floatAt(color, i);
        break;
    default: return false;
    }
    // Outputs are written after the switch, so a refused colour never leaves a half-filled paint
    // behind.
    if (paint)
        *paint = p;
    if (alpha)
        *alpha = a;
    return true;
}

// Segments and figures

void SegmentImpl::GetPoint(unsigned index, SX::sx_point* point)
{
    guarded("ISegment::GetPoint", [&] {
        if (!point)
            fail(SX::SxErrorInvalidParam, "null point");
        if (index >= m_points.size())
            fail(SX::SxErrorOutOfRange, "point index out of range");
        *point = m_points[index];
    });
}

void SegmentImpl::GetArc(SX::sx_point* end, SX::sx_size* radii, double* rotation, bool* largeArc, bool* sweep)
{
    // PDF paths have no arcs: the end point, no radii.
    if (end)
        *end = m_points.empty() ? SX::sx_point{0, 0} : m_points.back();
    if (radii)
        *radii = {0, 0};
    if (rotation)
        *rotation = 0;
    if (largeArc)
        *largeArc = false;
    if (sweep)
        *sweep = false;
}

// The figure owns one reference to each segment, the one it was created with in add.
FigureImpl::~FigureImpl()
{
    for (SegmentImpl* s : m_segments)
        s->Release();
}

void FigureImpl::GetStartPoint(SX::sx_point* point)
{
    if (point)
        *point = m_start;
}

// No reference is added for the caller: the segment belongs to the figure and lives as long as it
// does, unless the caller takes a reference.
SX::Content::ISegment* FigureImpl::GetSegment(unsigned index)
{
    return guarded("IFigure::GetSegment", [&]() -> SX::Content::ISegment* {
        if (index >= m_segments.size())
            fail(SX::SxErrorOutOfRange, "segment index out of range");
        return m_segments[index];
    });
}

void FigureImpl::add(int type, std::vector<SX::sx_point> points)
{
    m_segments.push_back(new SegmentImpl(type, std::move(points)));
}

// The point where the next segment starts, in the mapped space. It relies on segments having at
// least one point, since back() of an empty list is undefined.
SX::sx_point FigureImpl::current() const
{
    return m_segments.empty() ? m_start : m_segments.back()->points().back();
}

// True for a closed figure of straight lines whose corners form an axis-parallel rectangle with an
// area. Corners are compared exactly, so a slightly turned rectangle fails. Note that r is also
// filled when the corners fit but the width or height is 0 and the result is false.
bool FigureImpl::rectangle(SX::sx_rect* r) const
{
    std::vector<SX::sx_point> pts{m_start};
    for (SegmentImpl* s : m_segments) {
        if (s->get_SegmentType() != SX::segment_type_line)
            return false;
        pts.push_back(s->points()[0]);
    }
    // A path may draw its last side explicitly before closing. That fifth point repeats the first
    // and is dropped, so (0,0) (4,0) (4,3) (0,3) (0,0) counts as four corners.
    if (pts.size() == 5 && pts[4].x == pts[0].x && pts[4].y == pts[0].y)
        pts.pop_back();
    if (pts.size() != 4 || !m_closed)
        return false;
    for (int i = 0; i < 4; ++i) {
        const SX::sx_point a = pts[i], b = pts[(i + 1) % 4];
        if (a.x != b.x && a.y != b.y)
            return false;
    }
    // Sides must turn between horizontal and vertical. Without this, points on one line such as
    // (0,0) (2,0) (1,0) (3,0) would pass the side test above.
    const bool alternate = (pts[0].x == pts[1].x) != (pts[1].x == pts[2].x);
    if (!alternate)
        return false;
    double x0 = pts[0].x, y0 = pts[0].y, x1 = x0, y1 = y0;
    for (const auto& p : pts)
        x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
    if (r)
        *r = {x0, y0, x1 - x0, y1 - y0};
    return x1 > x0 && y1 > y0;
}

// The tests run from special to general: a rectangle is also a closed polygon, so it has to be
// asked for first. A single open line is told apart from a longer polyline.
int FigureImpl::get_FigureType()
{
    if (m_segments.empty())
        return SX::fig_empty;
    for (SegmentImpl* s : m_segments)
        if (s->get_SegmentType() != SX::segment_type_line)
            return SX::fig_complex;
    if (rectangle(nullptr))
        return SX::fig_rect;
    if (m_segments.size() == 1 && !m_closed)
        return SX::fig_line;
    return m_closed ? SX::fig_simple_polygone : SX::fig_simple_polyline;
}

// Widens the given bounds, which the caller must have initialised. Control points of curves are
// counted like end points, so the result encloses the curve but can be larger than it.
void FigureImpl::includeIn(double* x0, double* y0, double* x1, double* y1) const
{
    auto inc = [&](const SX::sx_point& p) {
        *x0 = std::min(*x0, p.x), *y0 = std::min(*y0, p.y), *x1 = std::max(*x1, p.x), *y1 = std::max(*y1, p.y);
    };
    inc(m_start);
    for (SegmentImpl* s : m_segments)
        for (const auto& p : s->points())
            inc(p);
}

// Paths

PathImpl::~PathImpl()
{
    retire();
    for (FigureImpl* f : m_retired)
        f->Release();
}

// Figures are set aside rather than released, because GetFigure hands them out without adding a
// reference. They stay alive until the path itself goes; the next getter builds new ones.
void PathImpl::retire()
{
    m_retired.insert(m_retired.end(), m_figures.begin(), m_figures.end());
    m_figures.clear();
    m_built = false;
}

// Replaces the whole content by a copy of data. The map is stored and not applied here: build and
// flattened apply it when the points are needed.
void PathImpl::assign(const PathData& data, bool evenOdd, bool filled, const SX::sx_matrix& map)
{
    retire();
    m_parts.clear();
    m_parts.push_back({data, map});
    m_evenOdd = evenOdd;
    m_filled = filled;
}

void PathImpl::append(const PathData& more)
{
    appendMapped(more, {1, 0, 0, 1, 0, 0});
}

// Operators with the same map as the last part join that part, so a line can continue the figure
// begun by an earlier append. With another map a new part starts, and figures do not run across
// parts.
void PathImpl::appendMapped(const PathData& more, const SX::sx_matrix& map)
{
    retire();
    if (!m_parts.empty() && sameMatrix(m_parts.back().map, map))
        m_parts.back().data.insert(m_parts.back().data.end(), more.begin(), more.end());
    else
        m_parts.push_back({more, map});
}

// Compares the operators and the bits of all six numbers, including those the operator does not
// use. The map and the fill rule are not looked at; get_Path checks the rule itself.
bool PathImpl::sameSource(const PathData& data) const
{
    if (m_parts.size() != 1 || m_parts[0].data.size() != data.size())
        return m_parts.empty() && data.empty();
    for (size_t i = 0; i < data.size(); ++i)
        if (data[i].op != m_parts[0].data[i].op || std::memcmp(data[i].p, m_parts[0].data[i].p, sizeof data[i].p) != 0)
            return false;
    return true;
}

// Applies the maps and returns one list of operators. Under the identity map segments are copied
// unchanged, rectangles included; under any other map a rectangle becomes four corners and a
// close.
PathData PathImpl::flattened() const
{
    PathData out;
    for (const Part& part : m_parts) {
        const SX::sx_matrix& m = part.map;
        const bool plain = sameMatrix(m, {1, 0, 0, 1, 0, 0});
        for (const PathSeg& s : part.data) {
            if (plain) {
                out.push_back(s);
                continue;
            }
            PathSeg t = s;
            auto put = [&](int i, float x, float y) {
                const SX::sx_point q = mapPoint(m, x, y);
                t.p[i] = float(q.x);
                t.p[i + 1] = float(q.y);
            };
            switch (s.op) {
            case PathSeg::Move:
            case PathSeg::Line: put(0, s.p[0], s.p[1]); break;
            case PathSeg::Curve: put(0, s.p[0], s.p[1]), put(2, s.p[2], s.p[3]), put(4, s.p[4], s.p[5]); break;
            // Both short curve forms store two points, and the operator is kept, so the implied
            // control point still follows from the mapped neighbours.
            case PathSeg::CurveV:
            case PathSeg::CurveY: put(0, s.p[0], s.p[1]), put(2, s.p[2], s.p[3]); break;
            case PathSeg::Close: break;
            case PathSeg::Rect: {
                // A mapped rectangle may be turned: as a closed polygon.
                const float x = s.p[0], y = s.p[1], w = s.p[2], h = s.p[3];
                const float xs[4] = {x, x + w, x + w, x}, ys[4] = {y, y, y + h, y + h};
                for (int i = 0; i < 4; ++i) {
                    PathSeg c{i == 0 ? PathSeg::Move : PathSeg::Line, {0, 0, 0, 0, 0, 0}};
                    const SX::sx_point q = mapPoint(m, xs[i], ys[i]);
                    c.p[0] = float(q.x), c.p[1] = float(q.y);
                    out.push_back(c);
                }
                out.push_back(PathSeg{PathSeg::Close, {0, 0, 0, 0, 0, 0}});
                // Continues the loop over the segments, skipping the push below: the rectangle has
                // already been written as five segments.
                continue;
            }
            }
            out.push_back(t);
        }
    }
    return out;
}

// Turns the operators into figures once; retire clears the flag whenever the content changes.
// Points are mapped here, so figures are in the space the maps lead to. Later getters reuse the
// same figures, which keeps the pointers they return stable.
void PathImpl::build()
{
    if (m_built)
        return;
    m_built = true;
    for (const Part& part : m_parts) {
        const SX::sx_matrix& m = part.map;
        FigureImpl* fig = nullptr;
        SX::sx_point cur{0, 0};
        auto finish = [&] {
            // A figure without segments is dropped unless it was closed, so a move followed
            // directly by another move leaves nothing behind.
            if (fig && (!fig->empty() || fig->get_Closed()))
                m_figures.push_back(fig);
            else if (fig)
                fig->Release();
            fig = nullptr;
        };
        auto open = [&](SX::sx_point at) {
            finish();
            fig = new FigureImpl(at, m_filled);
        };
        for (const PathSeg& s : part.data) {
            switch (s.op) {
            case PathSeg::Move:
                cur = mapPoint(m, s.p[0], s.p[1]);
                open(cur);
                break;
            case PathSeg::Line: {
                // A line or curve without an open figure starts one at the current point. After a
                // close that is the start of the closed figure: move (1,1), line (5,1), close,
                // line (3,4) gives a second figure from (1,1) to (3,4).
                if (!fig)
                    open(cur);
                cur = mapPoint(m, s.p[0], s.p[1]);
                fig->add(SX::segment_type_line, {cur});
                break;
            }
            case PathSeg::Curve:
            case PathSeg::CurveV:
            case PathSeg::CurveY: {
                if (!fig)
                    open(cur);
                SX::sx_point c1, c2, end;
                if (s.op == PathSeg::Curve) {
                    c1 = mapPoint(m, s.p[0], s.p[1]), c2 = mapPoint(m, s.p[2], s.p[3]), end = mapPoint(m, s.p[4], s.p[5]);
                } else if (s.op == PathSeg::CurveV) { // first control point at the current point
                    // The figure's current point is already mapped, so it must not go through the
                    // matrix again.
                    c1 = fig->current(), c2 = mapPoint(m, s.p[0], s.p[1]), end = mapPoint(m, s.p[2], s.p[3]);
                } else { // second control point at the end point
                    c1 = mapPoint(m, s.p[0], s.p[1]), end = mapPoint(m, s.p[2], s.p[3]), c2 = end;
                }
                fig->add(SX::segment_type_bezier, {c1, c2, end});
                cur = end;
                break;
            }
            case PathSeg::Close:
                if (fig) {
                    fig->close();
                    // The start point has to be read before finish, which gives up the figure
                    // pointer.
                    cur = fig->start();
                    finish();
                }
                break;
            case PathSeg::Rect: {
                const float x = s.p[0], y = s.p[1], w = s.p[2], h = s.p[3];
                // The rectangle becomes a start point and three lines; closing supplies the fourth
                // side. Corners are mapped one by one, so a turned or skewed rectangle comes out
                // right.
                open(mapPoint(m, x, y));
                fig->add(SX::segment_type_line, {mapPoint(m, x + w, y)});
                fig->add(SX::segment_type_line, {mapPoint(m, x + w, y + h)});
                fig->add(SX::segment_type_line, {mapPoint(m, x, y + h)});
                fig->close();
                cur = fig->start();
                finish();
                break;
            }
            }
        }
        // The last figure of a part has no operator after it to finish it, so it is stored here
        // and stays open.
        finish();
    }
}

unsigned PathImpl::get_FigureCount()
{
    build();
    return static_cast<unsigned>(m_figures.size());
}

void PathImpl::GetBBox(SX::sx_rect* box)
{
    guarded("IPath::GetBBox", [&] {
        if (!box)
            fail(SX::SxErrorInvalidParam, "null rectangle");
        build();
        if (m_figures.empty()) {
            *box = {0, 0, 0, 0};
            return;
        }
        // Inverted infinite bounds let the first point set all four edges. The empty case has
        // returned above, so they are never given to the caller.
        double x0 = HUGE_VAL, y0 = HUGE_VAL, x1 = -HUGE_VAL, y1 = -HUGE_VAL;
        for (FigureImpl* f : m_figures)
            f->includeIn(&x0, &y0, &x1, &y1);
        *box = {x0, y0, x1 - x0, y1 - y0};
    });
}

SX::Content::IFigure* PathImpl::GetFigure(unsigned index)
{
    return guarded("IPath::GetFigure", [&]() -> SX::Content::IFigure* {
        build();
        if (index >= m_figures.size())
            fail(SX::SxErrorOutOfRange, "figure index out of range");
        return m_figures[index];
    });
}

// Brushes

ObjectNode* BrushImpl::live()
{
    if (!m_node)
        deleted();
    return m_node;
}

// A bound brush reads the node each time and so shows later edits. An unbound brush returns its
// own paint, and a node without a state gives the default paint.
Paint BrushImpl::paint()
{
    if (!m_bound)
        return m_paint;
    const ObjectNode* n = live();
    if (!n->state)
        return Paint();
    return m_stroke ? n->state->stroke : n->state->fill;
}

double BrushImpl::alpha()
{
    if (!m_bound)
        return m_alpha;
    const ObjectNode* n = live();
    if (!n->state)
        return 1;
    return m_stroke ? n->state->strokeAlpha : n->state->fillAlpha;
}

int BrushImpl::get_BrushType()
{
    return guarded("IBrush::get_BrushType", [&]() -> int {
        // A shading shows its gradient through the fill brush only. Radial shadings are reported
        // as such, and every other shading type as a linear gradient.
        if (m_bound && !m_stroke && live()->type == SX::rich_type_vector) {
            auto* v = static_cast<VectorObject*>(m_node);
            if (v->shading)
                return v->shadeType == FZ_RADIAL ? SX::brush_type_rgradient : SX::brush_type_lgradient;
        }
        return paint().space == Paint::Pattern ? SX::brush_type_pattern : SX::brush_type_solid;
    });
}

double BrushImpl::get_Opacity()
{
    return guarded("IBrush::get_Opacity", [&] { return alpha(); });
}

// An unbound brush just keeps the value. A bound one changes the node's state and then the copies
// of the opacity held elsewhere: the characters of a text, and the opacity field of texts and
// vectors.
void BrushImpl::set_Opacity(double opacity)
{
    guarded("IBrush::set_Opacity", [&] {
        // Has to come before the clamp, which would turn a NaN into full opacity.
        if (!std::isfinite(opacity))
            fail(SX::SxErrorInvalidParam, "opacity not finite");
        const float a = unit(float(opacity));
        if (!m_bound) {
            m_alpha = a;
            return;
        }
        ObjectNode* n = live();
        editState(n, [&](GState& g) { (m_stroke ? g.strokeAlpha : g.fillAlpha) = a; });
        if (n->type == SX::rich_type_text && !m_stroke) {
            // Each character keeps its own state: the opacity applies to all of them.
            auto* t = static_cast<TextObject*>(n);
            for (GStateSnap& s : t->charStates) {
                // The snapshots are shared pointers, possibly to one state used by several
                // characters, so each is replaced by a changed copy. A character without a state
                // gets a default one.
                auto copy = std::make_shared<GState>(s ? *s : GState());
                copy->fillAlpha = a;
                s = std::move(copy);
            }
            n->opacity = a;
        } else if (n->type == SX::rich_type_vector) {
            auto* v = static_cast<VectorObject*>(n);
            // A vector has one opacity field: the fill's when it is filled, otherwise the
            // stroke's. Setting the stroke opacity of a filled vector therefore leaves the field
            // at the fill's value.
            n->opacity = v->filled ? n->state->fillAlpha : n->state->strokeAlpha;
        }
        n->touch();
    });
}

// Null for gradients, patterns and paints without a plain colour. The pointer leads to a member of
// the brush that the next call overwrites, so callers should copy the value to keep it.
const SX::sx_color* BrushImpl::get_Color()
{
    return guarded("IBrush::get_Color", [&]() -> const SX::sx_color* {
        if (get_BrushType() != SX::brush_type_solid)
            return nullptr;
        m_color = colorOfPaint(paint());
        return m_color.tag ? &m_color : nullptr;
    });
}

// Pens

double DashImpl::GetDash(unsigned index)
{
    return guarded("IDashStyle::GetDash", [&]() -> double {
        if (index >= dash.size())
            fail(SX::SxErrorOutOfRange, "dash index out of range");
        return dash[index];
    });
}

PenImpl::~PenImpl()
{
    if (m_dash)
        m_dash->Release();
    for (DashImpl* d : m_retired)
        d->Release();
}

// Returns a reference, so the defaults for a node without a state have to live in a static object
// rather than a local one.
const PenState& PenImpl::pen()
{
    static const PenState neutral;
    if (!m_bound)
        return m_own;
    if (!m_node)
        deleted();
    return m_node->state ? m_node->state->pen : neutral;
}

// Null means a solid line. The dash object is made once and reused while the pen's dash and phase
// match it.
SX::Content::IDashStyle* PenImpl::get_DashStyle()
{
    return guarded("IPen::get_DashStyle", [&]() -> SX::Content::IDashStyle* {
        const PenState& p = pen();
        if (p.dash.empty())
            return nullptr;
        // The pen was changed since the object was handed out. The old one is kept until the pen
        // goes, because callers may still hold it without a reference of their own.
        if (m_dash && (m_dash->dash != p.dash || m_dash->phase != p.phase)) {
            m_retired.push_back(m_dash);
            m_dash = nullptr;
        }
        if (!m_dash)
            m_dash = new DashImpl(p.dash, p.phase);
        return m_dash;
    });
}

SX::Content::IBrush* GraphicStateImpl::get_FillBrush()
{
    return guarded("IGraphicState::get_FillBrush", [&]() -> SX::Content::IBrush* {
        if (!m_node)
            deleted();
        if (m_node->type == SX::rich_type_vector && !static_cast<VectorObject*>(m_node)->filled)
            return nullptr;
        // Text rendering modes 1, 3, 5 and 7 do not fill the glyphs.
        if (m_node->type == SX::rich_type_text && m_node->state && (m_node->state->render & 1))
            return nullptr;
        return fillBrushOf(m_node);
    });
}

// The getter objects of a node

NodeGraphics::~NodeGraphics()
{
    // Callers may hold references that outlive the node, so objects pointing at it are unbound
    // before the node's reference is dropped. The path, clip and mask are released without that
    // step.
    if (fill)
        fill->unbind(), fill->Release();
    if (stroke)
        stroke->unbind(), stroke->Release();
    if (pen)
        pen->unbind(), pen->Release();
    if (graphicState)
        graphicState->unbind(), graphicState->Release();
    if (path)
        path->Release();
    if (clip)
        clip->Release();
    if (mask)
        mask->Release();
}

// Created on first use, so objects nobody inspects carry no getter objects.
NodeGraphics& graphicsOf(ObjectNode* node)
{
    if (!node->graphics)
        node->graphics = std::make_shared<NodeGraphics>();
    return *node->graphics;
}

// The same brush is returned each time, and the node keeps the reference to it. A caller that
// wants it longer than the node must add its own.
BrushImpl* fillBrushOf(ObjectNode* node)
{
    NodeGraphics& g = graphicsOf(node);
    if (!g.fill)
        g.fill = new BrushImpl(node, false);
    return g.fill;
}

BrushImpl* strokeBrushOf(ObjectNode* node)
{
    NodeGraphics& g = graphicsOf(node);
    if (!g.stroke)
        g.stroke = new BrushImpl(node, true);
    return g.stroke;
}

PenImpl* penOf(ObjectNode* node)
{
    NodeGraphics& g = graphicsOf(node);
    if (!g.pen)
        g.pen = new PenImpl(node);
    return g.pen;
}

SX::Content::IGraphicState* graphicStateOf(ObjectNode* node)
{
    NodeGraphics& g = graphicsOf(node);
    if (!g.graphicState)
        g.graphicState = new GraphicStateImpl(node);
    return g.graphicState;
}

namespace {

// The clip steps of the chain in page space: one figure list per step, each rectangle exact.
SX::sx_matrix userToPage(ObjectNode* node)
{
    const ObjectCollection* c = node->parent;
    // An object outside any collection has no owner to map to, so its user space is taken as page
    // space.
    if (!c)
        return {1, 0, 0, 1, 0, 0};
    const fz_matrix& u = c->userToOwner;
    return multiply(SX::sx_matrix{u.a, u.b, u.c, u.d, u.e, u.f}, c->ownerTransform());
}

} // namespace

// Builds one path in page space from the nested clip steps. It is null without a clip, and is kept
// until the node's state refers to another chain.
SX::Content::IPath* clipPathOf(ObjectNode* node)
{
    return guarded("IRichObject::get_ClipPath", [&]() -> SX::Content::IPath* {
        const std::shared_ptr<const ClipStep> chain = node->state ? node->state->clip : nullptr;
        if (!chain)
            return nullptr;
        NodeGraphics& g = graphicsOf(node);
        // Comparing pointers is enough to recognise the chain: clipFrom holds a reference, so its
        // address cannot be reused by a new chain.
        if (g.clip && g.clipFrom == chain)
            return g.clip;
        const SX::sx_matrix toPage = userToPage(node);
        // Steps from the outermost in; when every step is a rectangle the clip is their intersection.
        std::vector<const ClipStep*> steps;
        // The chain is linked from the innermost step outwards, hence the reversal below.
        for (const ClipStep* s = chain.get(); s; s = s->outer.get())
            steps.push_back(s);
        std::reverse(steps.begin(), steps.end());
        auto* path = new PathImpl;
        bool rects = true;
        // Starts as the unbounded plane, so the first rectangle sets the edges and later ones can
        // only shrink them.
        double x0 = -HUGE_VAL, y0 = -HUGE_VAL, x1 = HUGE_VAL, y1 = HUGE_VAL;
        for (const ClipStep* s : steps) {
            const SX::sx_matrix m = multiply(SX::sx_matrix{s->ctm.a, s->ctm.b, s->ctm.c, s->ctm.d, s->ctm.e, s->ctm.f}, toPage);
            // A temporary path holding this step alone, used to find out whether it is one exact
            // rectangle after mapping.
            auto* probe = new PathImpl;
            probe->assign(s->path, s->evenOdd, true, m);
            SX::sx_rect r;
            if (probe->get_FigureCount() == 1 && static_cast<FigureImpl*>(probe->GetFigure(0))->rectangle(&r)) {
                // Intersects by taking the larger lower edges and the smaller upper ones: 0..100
                // and 50..150 leave 50..100.
                x0 = std::max(x0, r.x), y0 = std::max(y0, r.y);
                x1 = std::min(x1, r.x + r.width), y1 = std::min(y1, r.y + r.height);
            } else {
                rects = false;
            }
            probe->Release();
            // Collected even while all steps are rectangles, since a later one may not be and the
            // outlines are then needed.
            path->appendMapped(s->path, m);
        }
        // If the steps do not meet, the upper edge is raised to the lower one: 0..10 and 20..30
        // give x0 = 20 and x1 = 10, which becomes 20, a width of 0.
        if (rects) {
            // An empty intersection clips everything: an empty rectangle at its place.
            x1 = std::max(x1, x0), y1 = std::max(y1, y0);
            path->assign({PathSeg{PathSeg::Move, {float(x0), float(y0), 0, 0, 0, 0}},
                          PathSeg{PathSeg::Line, {float(x1), float(y0), 0, 0, 0, 0}},
                          PathSeg{PathSeg::Line, {float(x1), float(y1), 0, 0, 0, 0}},
                          PathSeg{PathSeg::Line, {float(x0), float(y1), 0, 0, 0, 0}},
                          PathSeg{PathSeg::Close, {0, 0, 0, 0, 0, 0}}},
                         false, true);
        } else {
            // With a step that is not a rectangle, the outlines of all steps are given together in
            // page space, under the fill rule of the innermost step.
            PathData all = path->flattened();
            path->assign(all, chain->evenOdd, true);
        }
        if (g.clip)
            g.clip->Release(); // a clip handed out before stays valid for holders of a reference
        g.clip = path;
        g.clipFrom = chain;
        return path;
    });
}

namespace {
// Carries no data: its presence alone tells a caller that the object has a soft mask.
class OpacityMask final : public RefObject<SX::IRefObject> {};
} // namespace

SX::IRefObject* opacityMaskOf(ObjectNode* node)
{
    if (!node->state || !node->state->softMask)
        return nullptr;
    NodeGraphics& g = graphicsOf(node);
    if (!g.mask)
        g.mask = new OpacityMask;
    return g.mask;
}

// A marked group answers with its own section; any other object with that of the group directly
// around it. Groups further out are not searched. No reference is added for the caller.
SX::Content::IMarkedContent* markedContentOf(ObjectNode* node)
{
    if (node->type == SX::rich_type_group && static_cast<GroupObject*>(node)->marked)
        return static_cast<GroupObject*>(node)->marked;
    ObjectNode* owner = node->parent ? node->parent->ownerNode() : nullptr;
    if (owner && owner->type == SX::rich_type_group)
        return static_cast<GroupObject*>(owner)->marked;
    return nullptr;
}

// Paints and pens given to objects

void setPaint(ObjectNode* node, SX::Content::IBrush* brush, bool stroke)
{
    Paint paint;
    double a = 1;
    if (brush) {
        // An own brush is read directly, which keeps patterns and named colour spaces that
        // get_Color could not express. The values are copied before the state is edited, as the
        // brush may be bound to this very node.
        if (auto* impl = dynamic_cast<BrushImpl*>(brush)) {
            paint = impl->paint();
            a = impl->alpha();
        } else {
            const SX::sx_color* c = brush->get_Color();
            // The alpha inside the colour is ignored here; the brush's opacity, read below, is
            // what counts.
            if (!c || !paintOfColor(*c, &paint, nullptr))
                fail(SX::SxErrorInvalidParam, "the brush has no colour");
            a = brush->get_Opacity();
        }
    }
    // A null brush leaves paint and alpha in the state as they are. For a vector the fill or
    // stroke is then switched off by its flag below.
    editState(node, [&](GState& g) {
        if (!brush)
            return;
        (stroke ? g.stroke : g.fill) = paint;
        (stroke ? g.strokeAlpha : g.fillAlpha) = unit(float(a));
    });
    if (node->type == SX::rich_type_vector) {
        auto* v = static_cast<VectorObject*>(node);
        (stroke ? v->stroked : v->filled) = brush != nullptr;
        // With neither fill nor stroke left, the opacity field keeps its last value.
        if (v->filled || v->stroked)
            v->opacity = v->filled ? v->state->fillAlpha : v->state->strokeAlpha;
        // Turning a stroke on or off changes the box by half the line width on each side.
        updateVectorBox(v);
    }
}

namespace {

// The groups around node take its new box.
void updateGroupBoxes(ObjectNode* node)
{
    // Goes from the innermost group outwards, so an outer group sees the new boxes of the groups
    // inside it. It ends at the first collection that is not owned by a group.
    for (ObjectCollection* c = node->parent; c && c->ownerNode() && c->ownerNode()->type == SX::rich_type_group;
         c = c->ownerNode()->parent)
        static_cast<GroupObject*>(c->ownerNode())->updateBox();
}

} // namespace

// Copies the pen's values into the state, so later changes to the pen given do not reach the
// object. A null pen stores the default values and makes get_Pen return null.
void setPen(ObjectNode* node, SX::Content::IPen* pen)
{
    PenState p;
    if (pen) {
        if (auto* impl = dynamic_cast<PenImpl*>(pen)) {
            p = impl->pen();
        } else {
            p.width = float(pen->get_Width());
            p.cap = pen->get_LineCap();
            p.join = pen->get_LineJoin();
            p.miter = float(pen->get_MiterLimit());
            if (SX::Content::IDashStyle* d = pen->get_DashStyle()) {
                for (unsigned i = 0; i < d->get_Count(); ++i)
                    p.dash.push_back(float(d->GetDash(i)));
                p.phase = float(d->get_Phase());
            }
        }
    }
    editState(node, [&](GState& g) { g.pen = p; });
    if (node->type == SX::rich_type_vector) {
        auto* v = static_cast<VectorObject*>(node);
        // 1 is a pen that was set and 0 one that was removed. While the mode is negative, get_Pen
        // goes by whether the vector is stroked.
        v->penMode = pen ? 1 : 0;
        v->lineWidth = p.width;
        updateVectorBox(v);
        // A stroke's width counts in the box, of the vector and of the groups around it.
        updateGroupBoxes(v);
    }
}

// Replaces the path in object space. The path object handed out by get_Path follows at its next
// call, when sameSource finds the difference.
void setVectorPath(VectorObject* v, const PathData& path)
{
    guarded("IRichVector path edit", [&] {
        // Checked before the lock and before any change, so a refused path leaves the object as it
        // was.
        for (const PathSeg& seg : path)
            for (float f : seg.p)
                if (!std::isfinite(f))
                    fail(SX::SxErrorInvalidParam, "path point is not finite");
        auto lock = editLock(v->content());
        v->path = path;
        // The order matters: the groups' boxes are made after the vector's own box is current.
        updateVectorBox(v);
        updateGroupBoxes(v);
        v->touch();
    });
}

// Recomputes the box from the path points. A shading keeps the box it has, since it is not
// described by the path.
void updateVectorBox(VectorObject* v)
{
    if (v->shading)
        return;
    double x0 = HUGE_VAL, y0 = HUGE_VAL, x1 = -HUGE_VAL, y1 = -HUGE_VAL;
    auto inc = [&](float x, float y) {
        x0 = std::min(x0, double(x)), y0 = std::min(y0, double(y)), x1 = std::max(x1, double(x)), y1 = std::max(y1, double(y));
    };
    for (const PathSeg& s : v->path) {
        switch (s.op) {
        case PathSeg::Move:
        case PathSeg::Line: inc(s.p[0], s.p[1]); break;
        case PathSeg::Curve: inc(s.p[0], s.p[1]), inc(s.p[2], s.p[3]), inc(s.p[4], s.p[5]); break;
        // The control point these forms leave out equals the current point or the end point, so
        // the points counted here and before already cover it.
        case PathSeg::CurveV:
        case PathSeg::CurveY: inc(s.p[0], s.p[1]), inc(s.p[2], s.p[3]); break;
        // Two opposite corners are enough, and taking minimum and maximum also handles negative
        // widths and heights.
        case PathSeg::Rect: inc(s.p[0], s.p[1]), inc(s.p[0] + s.p[2], s.p[1] + s.p[3]); break;
        case PathSeg::Close: break;
        }
    }
    // No point was counted, so the bounds are still inverted; an empty box is stored instead of
    // infinite values.
    if (x0 > x1) {
        v->box = {0, 0, 0, 0};
        return;
    }
    if (v->stroked) {
        // The stroke reaches half its width to each side: a line from x = 10 to 20 with width 4
        // takes 8 to 22. The state's pen has priority over lineWidth, and joins and caps are not
        // considered.
        const double half = (v->state ? v->state->pen.width : v->lineWidth) / 2;
        x0 -= half, y0 -= half, x1 += half, y1 += half;
    }
    v->box = {x0, y0, x1 - x0, y1 - y0};
}

// Vector objects

SX::Content::IBrush* VectorObject::get_FillBrush()
{
    return filled ? fillBrushOf(this) : nullptr;
}

SX::Content::IBrush* VectorObject::get_StrokeBrush()
{
    return stroked ? strokeBrushOf(this) : nullptr;
}

SX::Content::IPen* VectorObject::get_Pen()
{
    // An explicit choice made through put_Pen comes before the stroked flag.
    if (penMode == 0 || (penMode < 0 && !stroked))
        return nullptr;
    return penOf(this);
}

void VectorObject::put_FillBrush(SX::Content::IBrush* brush)
{
    guarded("IRichVector::put_FillBrush", [&] {
        auto lock = editLock(content());
        // A shading paints itself, so a brush is refused before anything is changed.
        if (shading)
            fail(SX::SxErrorNotImplemented, "a shading keeps its own paint");
        setPaint(this, brush, false);
        touch();
    });
}

void VectorObject::put_StrokeBrush(SX::Content::IBrush* brush)
{
    guarded("IRichVector::put_StrokeBrush", [&] {
        auto lock = editLock(content());
        if (shading)
            fail(SX::SxErrorNotImplemented, "a shading has no stroke");
        setPaint(this, brush, true);
        touch();
    });
}

void VectorObject::put_Pen(SX::Content::IPen* pen)
{
    guarded("IRichVector::put_Pen", [&] {
        auto lock = editLock(content());
        if (shading)
            fail(SX::SxErrorNotImplemented, "a shading has no stroke");
        setPen(this, pen);
        touch();
    });
}

SX::Content::IPath* VectorObject::get_Path()
{
    if (shading)
        return nullptr;
    NodeGraphics& g = graphicsOf(this);
    if (!g.path) {
        // The path object is made once and refilled only when the operators or the fill rule
        // differ, so repeated calls keep the figures already built. Fill rule 0 stands for
        // even-odd here.
        g.path = new PathImpl;
        g.path->assign(path, evenOdd, filled);
    } else if (!g.path->sameSource(path) || g.path->get_FillRule() != (evenOdd ? 0 : 1)) {
        g.path->assign(path, evenOdd, filled);
    }
    return g.path;
}

// Marked content

PropsImpl::Entry const* PropsImpl::find(const wchar_t* key) const
{
    // A null key is looked up as the empty key. Without a match the result is null, which the
    // getters below turn into 0, false or an empty string; the type 0 tells a missing key from an
    // empty value.
    const std::wstring k = key ? key : L"";
    for (const Entry& e : entries)
        if (e.key == k)
            return &e;
    return nullptr;
}

SX::IString* PropsImpl::GetKey(unsigned index)
{
    return guarded("IRawProps::GetKey", [&]() -> SX::IString* {
        if (index >= entries.size())
            fail(SX::SxErrorOutOfRange, "key index out of range");
        return newString(entries[index].key);
    });
}

int PropsImpl::GetType(const wchar_t* key)
{
    const Entry* e = find(key);
    return e ? e->type : 0;
}

SX::IString* PropsImpl::GetString(const wchar_t* key)
{
    const Entry* e = find(key);
    return newString(e ? e->text : std::wstring());
}

double PropsImpl::GetNumber(const wchar_t* key)
{
    const Entry* e = find(key);
    return e ? e->number : 0;
}

bool PropsImpl::GetBool(const wchar_t* key)
{
    const Entry* e = find(key);
    return e && e->flag;
}

MarkedContentImpl::~MarkedContentImpl()
{
    if (props)
        props->Release();
    if (layer)
        layer->Release();
}

int MarkedContentImpl::get_MCID()
{
    return guarded("IMarkedContent::get_MCID", [&]() -> int {
        // A negative number means that none was given; 0 is a valid MCID.
        if (mcid < 0)
            fail(SX::SxErrorInvalidUse, "the section has no MCID");
        return mcid;
    });
}

SX::PDF::IRawProps* MarkedContentImpl::get_RawProps()
{
    if (!props)
        return nullptr;
    // The caller receives a reference of its own and has to release it, unlike with the brushes
    // and pens of a node.
    props->AddRef();
    return props;
}

SX::Content::ILayer* MarkedContentImpl::get_Layer()
{
    if (!layer)
        return nullptr;
    layer->AddRef();
    return layer;
}

namespace {

bool arrayHolds(fz_context* ctx, pdf_obj* array, pdf_obj* obj)
{
    const int n = pdf_array_len(ctx, array);
    // The comparison returns 0 for equal objects and resolves indirect references, so an entry
    // matches whether it is stored as a reference or directly.
    for (int i = 0; i < n; ++i)
        if (!pdf_objcmp_resolve(ctx, pdf_array_get(ctx, array, i), obj))
            return true;
    return false;
}

// Returns null unless the properties are an optional content group or a membership dictionary. The
// caller owns the new layer.
LayerImpl* readLayer(fz_context* ctx, pdf_document* doc, pdf_obj* props)
{
    pdf_obj* type = pdf_dict_get(ctx, props, PDF_NAME(Type));
    const bool ocg = pdf_name_eq(ctx, type, PDF_NAME(OCG));
    if (!ocg && !pdf_name_eq(ctx, type, PDF_NAME(OCMD)))
        return nullptr;
    auto* layer = new LayerImpl;
    layer->visible = pdf_is_ocg_hidden(ctx, doc, nullptr, "View", props) == 0;
    // A membership dictionary only combines groups: it has a visibility, but no name, intent or
    // lock to read.
    if (!ocg)
        return layer;
    layer->named = true;
    layer->name = textOf(ctx, pdf_dict_get(ctx, props, PDF_NAME(Name)));
    pdf_obj* intent = pdf_dict_get(ctx, props, PDF_NAME(Intent));
    // The intent may be a single name or an array of names; of an array the first is used. Without
    // a name it is View.
    if (pdf_is_array(ctx, intent))
        intent = pdf_array_get(ctx, intent, 0);
    layer->intent = pdf_is_name(ctx, intent) ? widen(pdf_to_name(ctx, intent)) : std::wstring(L"View");
    // The default configuration of the document lists the locked groups and the usage
    // applications.
    pdf_obj* config = pdf_dict_getp(ctx, pdf_trailer(ctx, doc), "Root/OCProperties/D");
    layer->locked = arrayHolds(ctx, pdf_dict_get(ctx, config, PDF_NAME(Locked)), props);
    // Visibility that follows the viewer's situation: a usage application entry names the group.
    pdf_obj* apps = pdf_dict_get(ctx, config, PDF_NAME(AS));
    for (int i = 0, n = pdf_array_len(ctx, apps); i < n && !layer->dynamic; ++i)
        layer->dynamic = arrayHolds(ctx, pdf_dict_get(ctx, pdf_array_get(ctx, apps, i), PDF_NAME(OCGs)), props);
    return layer;
}

} // namespace

// Makes a new section object that the caller owns. Without a property dictionary it has a name
// only; otherwise the entries are copied into plain values, so reading them later needs no
// document access.
MarkedContentImpl* readMarkedContent(fz_context* ctx, pdf_document* doc, const char* tag, pdf_obj* props)
{
    auto* mc = new MarkedContentImpl;
    mc->name = widen(tag ? tag : "");
    if (!pdf_is_dict(ctx, props))
        return mc;
    pdf_obj* mcid = pdf_dict_get(ctx, props, PDF_NAME(MCID));
    // A negative or non-integer value leaves the field unset, and get_MCID then reports that there
    // is none.
    if (pdf_is_int(ctx, mcid) && pdf_to_int(ctx, mcid) >= 0)
        mc->mcid = pdf_to_int(ctx, mcid);
    mc->props = new PropsImpl;
    const int n = pdf_dict_len(ctx, props);
    for (int i = 0; i < n; ++i) {
        PropsImpl::Entry e;
        e.key = widen(pdf_to_name(ctx, pdf_dict_get_key(ctx, props, i)));
        pdf_obj* v = pdf_dict_get_val(ctx, props, i);
        // A stream also counts as a dictionary, so it has to be tested first to get type 7 instead
        // of 5. Streams, dictionaries and arrays are recorded by type alone, without their
        // contents.
        if (pdf_is_name(ctx, v)) e.type = 1, e.text = widen(pdf_to_name(ctx, v));
        else if (pdf_is_string(ctx, v)) e.type = 2, e.text = textOf(ctx, v);
        else if (pdf_is_number(ctx, v)) e.type = 3, e.number = pdf_to_real(ctx, v);
        else if (pdf_is_bool(ctx, v)) e.type = 4, e.flag = pdf_to_bool(ctx, v);
        else if (pdf_is_stream(ctx, v)) e.type = 7;
        else if (pdf_is_dict(ctx, v)) e.type = 5;
        else if (pdf_is_array(ctx, v)) e.type = 6;
        mc->props->entries.push_back(std::move(e));
    }
    mc->layer = readLayer(ctx, doc, props);
    return mc;
}

void PathImpl::appendRect(const SX::sx_rect& r)
{
    // Kept as one rectangle operator rather than four lines; the double values are narrowed to
    // float, the precision of path segments.
    PathSeg seg{PathSeg::Rect, {float(r.x), float(r.y), float(r.width), float(r.height), 0, 0}};
    append(PathData{seg});
}

} // namespace pdfcore
