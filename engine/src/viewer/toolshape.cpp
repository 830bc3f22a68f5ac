#include "toolstate.h"

#include "../core/matrix.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <algorithm>
#include <cmath>

namespace pdfcore {

namespace {

using namespace SX::Viewer;

// ---- shapes: handles of the current shape, drawing new ones

bool isPointShape(int type)
{
    return type == SX::PDF::annot_type_line || type == SX::PDF::annot_type_polygon ||
           type == SX::PDF::annot_type_polyline;
}

bool isShapeType(int type)
{
    return isPointShape(type) || type == SX::PDF::annot_type_square || type == SX::PDF::annot_type_circle;
}

// b moved onto the nearest horizontal, vertical or diagonal through a.
QPointF snapped(QPointF a, QPointF b)
{
    const double r = std::sqrt(0.5);
    static const QPointF dirs[8] = {{1, 0}, {r, r}, {0, 1}, {-r, r}, {-1, 0}, {-r, -r}, {0, -1}, {r, -r}};
    const QPointF d = b - a;
    const double step = std::atan(1.0);   // 45 degrees
    const int k = static_cast<int>(std::lround(std::atan2(d.y(), d.x()) / step)) & 7;
    const QPointF u = dirs[k];
    return a + u * (d.x() * u.x() + d.y() * u.y());
}

double segmentDistance(QPointF p, QPointF a, QPointF b)
{
    const QPointF d = b - a;
    const double len = QPointF::dotProduct(d, d);
    const double t = len > 0 ? std::clamp(QPointF::dotProduct(p - a, d) / len, 0.0, 1.0) : 0.0;
    const QPointF e = a + d * t - p;
    return std::hypot(e.x(), e.y());
}

// b, or the point the least size from a towards b when it is nearer.
QPointF atLeastFrom(QPointF a, QPointF b)
{
    const QPointF d = b - a;
    const double len = std::hypot(d.x(), d.y());
    if (len >= kMinShapeSize)
        return b;
    return len > 0 ? a + d * (kMinShapeSize / len) : a + QPointF(kMinShapeSize, 0);
}

// Annotation space (PDF user space) against page space of one page.
struct PageSpace {
    SX::sx_matrix m{1, 0, 0, 1, 0, 0}, inv{1, 0, 0, 1, 0, 0};
    bool load(SX::PDF::IPage* pg)
    {
        pg->GetPageMatrix(1.0, 0, SX::sx_point{0, 0}, 72, &m);
        return invert(m, &inv);
    }
    QPointF toPage(SX::sx_point a) const
    {
        const SX::sx_point p = transform(m, a);
        return QPointF(p.x, p.y);
    }
    SX::sx_point toAnnot(QPointF p) const { return transform(inv, SX::sx_point{p.x(), p.y()}); }
    SX::sx_rect toAnnot(const QRectF& r) const
    {
        return transform(inv, SX::sx_rect{r.x(), r.y(), r.width(), r.height()});
    }
};

// A shape's geometry in page space: the points of lines, polygons and polylines, the box of the others.
struct Outline {
    int type = 0;
    std::vector<QPointF> points;
    QRectF box;
};

Outline readOutline(SX::PDF::IPage* pg, const PageSpace& ps, SX::PDF::IAnnot* a)
{
    Outline o;
    o.type = a->get_Type();
    if (o.type == SX::PDF::annot_type_line) {
        SX::sx_point s, e;
        static_cast<SX::PDF::ILineAnnot*>(a)->GetPoints(&s, &e);
        o.points = {ps.toPage(s), ps.toPage(e)};
    } else if (isPointShape(o.type)) {
        auto* poly = static_cast<SX::PDF::IPolygonAnnot*>(a);
        const unsigned n = poly->get_VertexCount();
        for (unsigned i = 0; i < n; ++i) {
            SX::sx_point v;
            poly->GetVertex(i, &v);
            o.points.push_back(ps.toPage(v));
        }
    } else {
        o.box = annotBox(pg, a);
    }
    return o;
}

class ShapeTool final : public ToolState<StubIToolStateShape<>> {
public:
    using ToolState::ToolState;
    ~ShapeTool() override { setShape(nullptr); }

    SX::PDF::IAnnot* get_Shape() override
    {
        return op("IToolStateShape::get_Shape", [&] {
            if (m_shape)
                m_shape->AddRef();
            return m_shape;
        });
    }
    void set_Shape(SX::PDF::IAnnot* a) override
    {
        op("IToolStateShape::set_Shape", [&] {
            if (a) {
                if (!isShapeType(a->get_Type()))
                    fail(SX::SxErrorInvalidParam, "not a shape annotation");
                const int p = pageOfAnnot(host, a);
                if (p != page)
                    movePage(p);
            }
            // Another shape ends a handle drag of the old one; a drawing goes into the new one.
            if (a != m_shape && m_phase == Phase::Edit)
                cancelGesture();
            setShape(a);
            host->repaint();
        });
    }
    void GetCurrentPoint(SX::sx_point* point) override
    {
        op("IToolStateShape::GetCurrentPoint", [&] {
            if (!point)
                fail(SX::SxErrorInvalidParam, "null point");
            *point = {m_point.x(), m_point.y()};
        });
    }

    bool press(const MouseInput& in) override
    {
        const int p = host->pageAtView(in.view);
        if (p < 0)
            return false;
        if (drag)
            cancelGesture();   // a gesture whose release never arrived
        m_point = host->viewToPage(p, in.view);   // the handler of 2 reads it
        const unsigned resets = m_resets;
        bool handOver;
        if (startOnPage(in, &handOver) < 0)
            return handOver;
        if (m_resets != resets)
            return false;
        // The handler may have set or changed the shape: what is under the press counts now.
        m_hit = hitAt(in.view);
        m_phase = m_hit.kind == Hit::None ? Phase::Pending : Phase::Edit;
        m_start = m_now = in.view;
        m_shift = in.shift();
        m_active = false;
        beginGesture(drag);
        return false;
    }
    void move(const MouseInput& in) override
    {
        if (drag)
            track(in);
    }
    void release(const MouseInput& in) override
    {
        if (!drag)
            return;
        track(in);   // a release far from the press without moves still starts the drawing
        if (!drag)
            return;
        const Phase phase = m_phase;
        const bool far = beyondDragThreshold(m_now - m_start);
        m_phase = Phase::Idle;
        finishGesture(drag);
        if (phase == Phase::Drawing) {
            if (!far) {
                report(SX::sx_tool_shape_discard);
                return;
            }
            if (!m_shape || !write(true))
                return;
            host->raiseDocActivity();
            if (!modeLeft())
                report(SX::sx_tool_apply);
        } else if (phase == Phase::Edit && m_active) {
            if (!m_shape || !write(false))
                return;
            host->raiseDocActivity();
            if (modeLeft())
                return;
            report(SX::sx_tool_shape_change);
            if (!modeLeft())
                report(SX::sx_tool_apply);
        }
    }
    void cancelGesture() override
    {
        const Phase phase = m_phase;
        m_phase = Phase::Idle;
        if (finishGesture(drag))
            report(phase == Phase::Drawing ? SX::sx_tool_shape_discard : SX::sx_tool_cancel);
    }
    void entered() override { resetTool(); }
    void resetTool() override
    {
        ++m_resets;
        m_phase = Phase::Idle;
        finishGesture(drag);
        setShape(nullptr);
    }
    void dropPageMarks() override
    {
        m_phase = Phase::Idle;
        drag = false;
        setShape(nullptr);
    }
    int zoneAt(QPointF p) override
    {
        const Hit h = hitAt(p);
        return h.kind == Hit::None ? SX::tracker_zone_none : h.zone;
    }
    void paint(QPainter& painter) override
    {
        Outline o;
        if (m_phase == Phase::Drawing) {
            if (drag && m_active && m_shape && drawn(&o))
                paintShape(painter, o);
            return;
        }
        if (!current(&o))
            return;
        if (m_phase == Phase::Edit && m_active) {
            o = edited(o);
            paintShape(painter, o);
        }
        paintHandles(painter, o);
    }

private:
    enum class Phase { Idle, Pending, Drawing, Edit };
    struct Hit {
        enum Kind { None, Vertex, Resize, Body } kind = None;
        int index = -1;                   // the vertex, or the resize zone
        int zone = SX::tracker_zone_none; // what GetTrackerZone answers
    };

    // Follows the mouse; the first time the press travelled 3 pixels a drawing starts.
    void track(const MouseInput& in)
    {
        m_now = in.view;
        m_shift = in.shift();
        if (!m_active && beyondDragThreshold(m_now - m_start)) {
            m_active = true;
            if (m_phase == Phase::Pending)
                beginDrawing();
        }
        host->repaint();
    }
    void beginDrawing()
    {
        // The shape shown so far is no longer edited: the drawing goes into the one 51's handler sets.
        setShape(nullptr);
        m_phase = Phase::Drawing;
        const unsigned resets = m_resets;
        const bool cancelled = report(SX::sx_tool_shape_create);
        if (!drag || m_resets != resets || m_phase != Phase::Drawing || modeLeft())
            return;
        if (cancelled || !m_shape) {
            // Nothing to draw into: dropped without a word.
            m_phase = Phase::Idle;
            finishGesture(drag);
        }
    }
    // Runs body(page, space) on the tool's page; false when the tool has none.
    template <class F>
    bool onPage(F&& body)
    {
        if (page < 0 || static_cast<unsigned>(page) >= host->pageCount())
            return false;
        SX::PDF::IPage* pg = host->pageObject(static_cast<unsigned>(page));
        if (!pg)
            return false;
        struct Drop {
            SX::PDF::IPage* p;
            ~Drop() { p->Release(); }
        } drop{pg};
        PageSpace ps;
        return ps.load(pg) && body(pg, ps);
    }
    // The current shape's geometry, when it is still on the tool's page.
    bool current(Outline* o)
    {
        if (!m_shape)
            return false;
        try {
            return onPage([&](SX::PDF::IPage* pg, const PageSpace& ps) {
                if (pg->get_Annots()->IndexOf(m_shape) < 0)
                    return false;
                *o = readOutline(pg, ps, m_shape);
                return true;
            });
        } catch (SX::IException*) {
            return false;
        }
    }
    QPointF pageDelta() const { return host->viewToPage(page, m_now) - host->viewToPage(page, m_start); }
    // The current shape as the handle drag in progress changes it.
    Outline edited(Outline o) const
    {
        const QPointF d = pageDelta();
        switch (m_hit.kind) {
        case Hit::Vertex: {
            if (static_cast<size_t>(m_hit.index) >= o.points.size())
                break;   // the program changed the vertices meanwhile
            QPointF& v = o.points[static_cast<size_t>(m_hit.index)];
            v += d;
            if (o.type == SX::PDF::annot_type_line) {
                const QPointF other = o.points[1 - static_cast<size_t>(m_hit.index)];
                if (m_shift)
                    v = snapped(other, v);
                v = atLeastFrom(other, v);
            }
            break;
        }
        case Hit::Resize: o.box = resizedAtLeast(o.box, m_hit.index, d, kMinShapeSize); break;
        default:
            for (QPointF& v : o.points)
                v += d;
            o.box.translate(d);
            break;
        }
        return o;
    }
    // The shape the drawing in progress makes: square and circle from the drag rectangle, the others
    // from the press to the mouse.
    bool drawn(Outline* o)
    {
        try {
            o->type = m_shape->get_Type();
        } catch (SX::IException*) {
            return false;
        }
        const QPointF a = host->viewToPage(page, m_start);
        QPointF b = host->viewToPage(page, m_now);
        if (isPointShape(o->type)) {
            if (m_shift)
                b = snapped(a, b);
            o->points = {a, atLeastFrom(a, b)};
        } else {
            // Each side at least the least size, from the press towards the mouse.
            const auto side = [](double from, double to) {
                return std::abs(to - from) >= kMinShapeSize ? to : from + (to >= from ? kMinShapeSize : -kMinShapeSize);
            };
            o->box = QRectF(a, QPointF(side(a.x(), b.x()), side(a.y(), b.y()))).normalized();
        }
        return true;
    }
    // Writes the drawing or the handle drag into the shape; false when it could not be written.
    bool write(bool drawing)
    {
        return onPage([&](SX::PDF::IPage* pg, const PageSpace& ps) {
            return drawing ? writeDrawing(ps) : writeEdit(pg, ps);
        });
    }
    bool writeDrawing(const PageSpace& ps)
    {
        Outline o;
        if (!drawn(&o))
            return false;
        if (o.type == SX::PDF::annot_type_line) {
            // /L first: the appearance written with it gives the line its /Rect.
            auto* line = static_cast<SX::PDF::ILineAnnot*>(m_shape);
            line->SetPoints(ps.toAnnot(o.points[0]), ps.toAnnot(o.points[1]));
        } else if (isPointShape(o.type)) {
            const SX::sx_point v[2] = {ps.toAnnot(o.points[0]), ps.toAnnot(o.points[1])};
            static_cast<SX::PDF::IPolygonAnnot*>(m_shape)->SetVertices(v, 2);
        } else {
            m_shape->set_Rect(ps.toAnnot(o.box));
        }
        return true;   // each setter regenerated the appearance
    }
    bool writeEdit(SX::PDF::IPage* pg, const PageSpace& ps)
    {
        if (pg->get_Annots()->IndexOf(m_shape) < 0)
            return false;
        const Outline before = readOutline(pg, ps, m_shape);
        const Outline after = edited(before);
        if (m_hit.kind == Hit::Vertex && before.type == SX::PDF::annot_type_line) {
            static_cast<SX::PDF::ILineAnnot*>(m_shape)->SetPoints(ps.toAnnot(after.points[0]),
                                                                   ps.toAnnot(after.points[1]));
        } else if (m_hit.kind == Hit::Vertex) {
            const unsigned i = static_cast<unsigned>(m_hit.index);
            if (i >= after.points.size())
                return false;
            static_cast<SX::PDF::IPolygonAnnot*>(m_shape)->SetVertex(i, ps.toAnnot(after.points[i]));
        } else if (m_hit.kind == Hit::Resize) {
            m_shape->set_Rect(ps.toAnnot(after.box));
        } else {
            const QPointF d = pageDelta();
            m_shape->Transform(toAnnotSpace(pg, SX::sx_matrix{1, 0, 0, 1, d.x(), d.y()}));
        }
        return true;
    }

    // What the current shape shows under a view point: a vertex handle, a resize handle, the body.
    Hit hitAt(QPointF p)
    {
        Hit h;
        Outline o;
        if (m_phase == Phase::Drawing || !current(&o))
            return h;
        const double dip = host->dipScale();
        if (!isPointShape(o.type)) {
            const int zone = trackerZoneAt(look, frameOf(o), p, dip);
            h.zone = zone;
            if (isResize(zone)) {
                h.kind = Hit::Resize;
                h.index = zone;
            } else if (zone != SX::tracker_zone_none) {
                h.kind = Hit::Body;
            }
            return h;
        }
        QPolygonF v;
        for (const QPointF& q : o.points)
            v << host->pageToView(page, q);
        if (v.isEmpty())
            return h;
        const QPointF c = v.boundingRect().center();
        const double reach = look.shapeSize * dip / 2 + 2;
        if (look.shapeSize > 0) {
            for (int i = 0; i < v.size(); ++i) {
                if (std::abs(p.x() - v[i].x()) <= reach && std::abs(p.y() - v[i].y()) <= reach) {
                    h.kind = Hit::Vertex;
                    h.index = i;
                    // No zone names a vertex: the corner on its side of the shape stands for it.
                    const bool left = v[i].x() <= c.x(), top = v[i].y() <= c.y();
                    h.zone = top ? (left ? SX::tracker_zone_lt : SX::tracker_zone_rt)
                                 : (left ? SX::tracker_zone_lb : SX::tracker_zone_rb);
                    return h;
                }
            }
        }
        // Near the stroke: a move; inside a polygon: its body.
        const double near = 3.0 + strokeWidth() / 2;
        const bool closed = o.type == SX::PDF::annot_type_polygon;
        for (int i = 0; i + 1 < v.size() + (closed ? 1 : 0); ++i) {
            if (segmentDistance(p, v[i], v[(i + 1) % v.size()]) <= near) {
                h.kind = Hit::Body;
                h.zone = SX::tracker_zone_move;
                return h;
            }
        }
        if (closed && v.containsPoint(p, Qt::OddEvenFill)) {
            h.kind = Hit::Body;
            h.zone = SX::tracker_zone_body;
        }
        return h;
    }
    QRectF frameOf(const Outline& o) const
    {
        const double pad = look.padding * host->dipScale();
        return QRectF(host->pageToView(page, o.box.topLeft()), host->pageToView(page, o.box.bottomRight()))
            .normalized()
            .adjusted(-pad, -pad, pad, pad);
    }
    // The shape's border width in view pixels.
    double strokeWidth()
    {
        try {
            return m_shape ? std::max(1.0, m_shape->get_BorderWidth() * host->pixelsPerPoint()) : 1.0;
        } catch (SX::IException*) {
            return 1.0;
        }
    }
    // The outline in the shape's own colour, width and fill.
    void paintShape(QPainter& painter, const Outline& o)
    {
        QColor stroke, fill;
        double opacity = 1.0;
        try {
            stroke = QColor::fromRgba(toRgb(m_shape->get_Color(), 0xFF000000));
            if (m_shape->get_IsMarkup())
                if (const SX::sx_color* ic = static_cast<SX::PDF::IMarkupAnnot*>(m_shape)->get_InteriorColor())
                    fill = QColor::fromRgba(toRgb(ic, 0));
            opacity = std::clamp(m_shape->get_Opacity(), 0.0, 1.0);
        } catch (SX::IException*) {
            return;
        }
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setOpacity(opacity);
        painter.setPen(QPen(stroke, strokeWidth(), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(fill.isValid() && o.type != SX::PDF::annot_type_line && o.type != SX::PDF::annot_type_polyline
                             ? QBrush(fill)
                             : QBrush(Qt::NoBrush));
        QPolygonF v;
        for (const QPointF& q : o.points)
            v << host->pageToView(page, q);
        const QRectF r = QRectF(host->pageToView(page, o.box.topLeft()), host->pageToView(page, o.box.bottomRight()))
                             .normalized();
        switch (o.type) {
        case SX::PDF::annot_type_square: painter.drawRect(r); break;
        case SX::PDF::annot_type_circle: painter.drawEllipse(r); break;
        case SX::PDF::annot_type_polygon: painter.drawPolygon(v); break;
        default: painter.drawPolyline(v); break;
        }
        painter.restore();
    }
    void paintHandles(QPainter& painter, const Outline& o)
    {
        if (!isPointShape(o.type)) {
            paintTracker(painter, look, frameOf(o), host->dipScale());
            return;
        }
        if (look.shapeSize <= 0)
            return;
        const double s = look.shapeSize * host->dipScale();
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgba(look.shapeFill));
        for (const QPointF& q : o.points)
            painter.drawEllipse(host->pageToView(page, q), s / 2, s / 2);
        painter.restore();
    }
    void setShape(SX::PDF::IAnnot* a)
    {
        if (a == m_shape)
            return;
        if (a)
            a->AddRef();
        SX::PDF::IAnnot* old = m_shape;
        m_shape = a;
        if (old)
            old->Release();
    }

    SX::PDF::IAnnot* m_shape = nullptr;
    QPointF m_point;   // page space of the last press
    Phase m_phase = Phase::Idle;
    Hit m_hit;
    QPointF m_start, m_now;
    bool m_shift = false;
    bool m_active = false;   // the press travelled 3 pixels
    unsigned m_resets = 0;   // counts ResetTool, so a handler's reset ends the press it runs in
};

} // namespace

Tool* createShapeTool(ToolHost* host, int mode)
{
    return new ShapeTool(host, mode);
}

} // namespace pdfcore
