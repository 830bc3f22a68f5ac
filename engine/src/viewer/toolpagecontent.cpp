/*
 * Selects, transforms, draws and edits the content objects of a page. press picks a gesture from
 * the mode and the zone under the mouse, move records positions, paint previews the result, and
 * release turns the travel into a matrix, a shape geometry or a path. Each preview and write
 * starts from the state at the press plus the whole travel, so steps do not add up errors. Reports
 * run handlers of the program that may change mode, page or selection, so the state is tested
 * again after them. Selected trunks are held by reference, together with their page.
 */
#include "texteditor.h"
#include "toolstate.h"

#include "../content/graphics.h"
#include "../content/richcontent.h"
#include "../core/matrix.h"
#include "../core/refobject.h"

#include <QPainter>
#include <QPainterPath>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <vector>

namespace pdfcore {

namespace {

using namespace SX::Viewer;

const double kPi = 3.14159265358979323846;
const double kSnap = kPi / 12;   // Shift turns in steps of 15 degrees

QPointF qp(SX::sx_point p) { return QPointF(p.x, p.y); }
SX::sx_point sp(QPointF p) { return SX::sx_point{p.x(), p.y()}; }
QPointF apply(const SX::sx_matrix& m, QPointF p) { return qp(transform(m, sp(p))); }
QTransform qtransform(const SX::sx_matrix& m) { return QTransform(m.m11, m.m12, m.m21, m.m22, m.dx, m.dy); }

// Open types have a start point and a signed extent instead of a centre, size and angle, so the
// geometry functions below branch on this test.
bool isOpenShape(int type)
{
    return type >= SX::shape_type_simple_line && type <= 10;
}

// A shape's geometry in the space of its owner: the centre, size and angle (degrees) of a closed
// shape; the start point and the signed extent of a line or arrow.
struct ShapeGeom {
    int type = 0;
    QPointF offset;
    double sx = 0, sy = 0, angle = 0;
};

ShapeGeom readShape(SX::Content::IShape* s)
{
    ShapeGeom g;
    g.type = s->get_ShapeType();
    SX::sx_point o;
    s->GetOffset(&o);
    g.offset = qp(o);
    s->GetScale(&g.sx, &g.sy);
    g.angle = isOpenShape(g.type) ? 0.0 : s->get_Angle();
    return g;
}

// The counterpart of readShape. Update comes last so that it sees offset, scale and angle
// together; an open shape's angle is left alone because readShape did not read it.
void writeShape(SX::Content::IShape* s, const ShapeGeom& g)
{
    s->SetOffset(sp(g.offset));
    s->SetScale(g.sx, g.sy);
    if (!isOpenShape(g.type))
        s->set_Angle(g.angle);
    s->Update();
}

// A closed shape's own frame (centred on the offset, turned by the angle) into owner space.
QTransform localToOwner(const ShapeGeom& g)
{
    // Maps local (x, y) to (x cos a - y sin a, x sin a + y cos a) plus the offset. With an angle
    // of 90 degrees and the offset (100, 50), the local point (10, 0) lands on (100, 60).
    const double a = g.angle * kPi / 180, c = std::cos(a), s = std::sin(a);
    return QTransform(c, s, -s, c, g.offset.x(), g.offset.y());
}

// The shape that an owner-space transformation t makes of g: what a tracker drag does to a shape.
ShapeGeom transformedShape(const ShapeGeom& g, const SX::sx_matrix& t)
{
    ShapeGeom n = g;
    n.offset = apply(t, g.offset);
    if (isOpenShape(g.type)) {
        // Both ends are mapped and the extent is their difference, so the direction of the line
        // survives. Start (10, 10) with extent (20, -5) under a doubling about the origin becomes
        // start (20, 20) with extent (40, -10).
        const QPointF end = apply(t, g.offset + QPointF(g.sx, g.sy));
        n.sx = end.x() - n.offset.x();
        n.sy = end.y() - n.offset.y();
        return n;
    }
    // A pure move returns before the trigonometry, so size and angle keep their exact values.
    if (t.m11 == 1 && t.m12 == 0 && t.m21 == 0 && t.m22 == 1)
        return n;
    // The frame's edge vectors through t; shear, which a shape cannot show, is dropped.
    const double a = g.angle * kPi / 180, w = std::abs(g.sx), h = std::abs(g.sy);
    auto linear = [&](QPointF p) { return QPointF(p.x() * t.m11 + p.y() * t.m21, p.x() * t.m12 + p.y() * t.m22); };
    const QPointF u = linear(QPointF(w * std::cos(a), w * std::sin(a)));
    const QPointF v = linear(QPointF(-h * std::sin(a), h * std::cos(a)));
    const double w2 = std::hypot(u.x(), u.y());
    // Without a width the first edge has no direction to read an angle from, so the old angle
    // stays and only the height follows the second edge.
    if (w2 <= 0) {
        n.sy = std::copysign(std::hypot(v.x(), v.y()), g.sy);
        return n;
    }
    const double turned = std::atan2(u.y(), u.x()) * 180 / kPi;
    // atan2 knows only -180 to 180 degrees, so the equivalent angle nearest to the old one is
    // taken. From 350 degrees, a result of -5 differs by -355, which the remainder makes 5, and
    // the new angle is 355 instead of jumping to -5.
    n.angle = g.angle + std::remainder(turned - g.angle, 360.0);
    n.sx = std::copysign(w2, g.sx);
    // The height is the area spanned by both edges divided by the new width, which is the part of
    // v at right angles to u. For u = (10, 0) and v = (3, 4) that is 40 / 10 = 4. The signs of sx
    // and sy are taken over from the old shape, not from t.
    n.sy = std::copysign(std::abs(u.x() * v.y() - u.y() * v.x()) / w2, g.sy);
    return n;
}

// The frame a resize drag of zone makes of from when the mouse moved by d; keep holds its
// proportions, the side or corner opposite the handle staying where it is.
QRectF resizedFrame(const QRectF& from, int zone, QPointF d, bool keep)
{
    const QRectF to = resized(from, zone, d);
    // An empty width or height would divide by zero below, so such a frame is resized without
    // keeping proportions.
    if (!keep || from.width() <= 0 || from.height() <= 0)
        return to;
    const bool left = zone == SX::tracker_zone_lt || zone == SX::tracker_zone_lb || zone == SX::tracker_zone_l;
    const bool right = zone == SX::tracker_zone_rt || zone == SX::tracker_zone_rb || zone == SX::tracker_zone_r;
    const bool top = zone == SX::tracker_zone_lt || zone == SX::tracker_zone_rt || zone == SX::tracker_zone_t;
    const bool bottom = zone == SX::tracker_zone_lb || zone == SX::tracker_zone_rb || zone == SX::tracker_zone_b;
    const double kx = to.width() / from.width(), ky = to.height() / from.height();
    // A corner takes the larger of the two factors, a side the factor of its own axis. If a corner
    // drag makes a 100 x 50 frame 150 x 60, the factors are 1.5 and 1.2, and the result is 150 x
    // 75.
    const double k = (left || right) && (top || bottom) ? std::max(kx, ky) : (left || right) ? kx : ky;
    const double w = from.width() * k, h = from.height() * k;
    // Where the handle lies on neither side of an axis, the frame grows about its centre on that
    // axis. A 100 x 50 frame at the origin whose right side is dragged to 120 becomes 120 x 60 and
    // runs from y -5 to 55.
    const double x = left ? from.right() - w : right ? from.left() : from.center().x() - w / 2;
    const double y = top ? from.bottom() - h : bottom ? from.top() : from.center().y() - h / 2;
    return QRectF(x, y, w, h);
}

// A point of a vector's path: the segment and the index of its x in the operands; 10 + corner
// for the corners of a rectangle. An anchor carries along the control points next to it (and,
// where a closed figure ends on its start, that end point); a control point names its anchor.
struct PathSlot {
    size_t seg;
    int slot;
};
struct PathPoint {
    PathPoint(size_t s, int at) : seg(s), slot(at) {}
    size_t seg;
    int slot;
    bool control = false;
    int anchor = -1;         // of a control point: the index of its anchor, -1 for none
    bool hidden = false;     // an end point lying on its figure's start: it moves with that
    std::vector<PathSlot> with;
};

QPointF slotPoint(const PathData& d, size_t seg, int slot)
{
    return QPointF(d[seg].p[slot], d[seg].p[slot + 1]);
}

// The order of the result matters: handles carry an index into it, and editedPath calls this again
// for the path at the press to find the point by that index. Hidden points therefore stay in the
// list instead of being removed.
std::vector<PathPoint> pathPoints(const PathData& d)
{
    std::vector<PathPoint> out;
    int cur = -1, start = -1;   // the anchors of the current point and of the figure's start
    auto anchor = [&](size_t i, int slot) {
        out.push_back({i, slot});
        return cur = static_cast<int>(out.size()) - 1;
    };
    auto control = [&](size_t i, int slot, int of) {
        PathPoint c{i, slot};
        c.control = true;
        c.anchor = of;
        // The anchor is named by its index, because adding points may move the vector's storage
        // and would leave a reference dangling.
        if (of >= 0)
            out[static_cast<size_t>(of)].with.push_back({i, slot});
        out.push_back(c);
    };
    for (size_t i = 0; i < d.size(); ++i) {
        switch (d[i].op) {
        case PathSeg::Move: start = anchor(i, 0); break;
        case PathSeg::Line: anchor(i, 0); break;
        case PathSeg::Curve: {
            // The first control point belongs to the anchor before the curve and the second to its
            // end, so the end is added before the second control point can name it. Move and Curve
            // give index 0 for the start, 1 for the first control point, 2 for the end and 3 for
            // the second control point.
            control(i, 0, cur);
            const int a = anchor(i, 4);
            control(i, 2, a);
            break;
        }
        case PathSeg::CurveV: {
            // This form stores one control point and the end; the other control point is the
            // current point itself, as painterPath draws it, so the stored one hangs on the end.
            const int a = anchor(i, 2);
            control(i, 0, a);
            break;
        }
        case PathSeg::CurveY: {
            // Here the second control point coincides with the end and has no slot of its own, so
            // moving the end moves both.
            control(i, 0, cur);
            anchor(i, 2);
            break;
        }
        case PathSeg::Rect:
            for (int c = 0; c < 4; ++c)
                out.push_back({i, 10 + c});
            // A rectangle leaves no current anchor behind: a curve directly after it gets a first
            // control point without an anchor, and a Close after it merges nothing.
            cur = start = -1;
            break;
        case PathSeg::Close:
            // When the last point lies on the figure's start, the two are joined so that a drag
            // cannot tear the figure open. Move A, Line B, Line C, Line A, Close gives four
            // anchors, of which the one with index 3 is hidden and moves with index 0. A figure
            // whose current point is still its start has nothing to join.
            if (cur >= 0 && start >= 0 && cur != start &&
                slotPoint(d, out[size_t(cur)].seg, out[size_t(cur)].slot) ==
                    slotPoint(d, out[size_t(start)].seg, out[size_t(start)].slot)) {
                // These references stay valid because only the lists inside the points grow here,
                // not the vector itself.
                PathPoint& end = out[size_t(cur)];
                PathPoint& first = out[size_t(start)];
                end.hidden = true;
                first.with.push_back({end.seg, end.slot});
                first.with.insert(first.with.end(), end.with.begin(), end.with.end());
                // Control points of the hidden end now name the start, so their lines are drawn to
                // the anchor that carries them.
                for (PathPoint& q : out)
                    if (q.control && q.anchor == cur)
                        q.anchor = start;
            }
            // After closing, the current point is the figure's start, so a curve that follows
            // without a Move hangs its first control point there.
            cur = start;
            break;
        }
    }
    return out;
}

QPointF rectCorner(const PathSeg& s, int corner)
{
    const double x = s.p[0], y = s.p[1], w = s.p[2], h = s.p[3];
    switch (corner) {
    case 0: return QPointF(x, y);
    case 1: return QPointF(x + w, y);
    case 2: return QPointF(x + w, y + h);
    default: return QPointF(x, y + h);
    }
}

QPointF pointOf(const PathData& d, PathPoint at)
{
    const PathSeg& s = d[at.seg];
    // Slots from 10 up are rectangle corners; a rectangle stores an origin and a size, so its
    // corners have to be computed instead of read.
    if (at.slot >= 10)
        return rectCorner(s, at.slot - 10);
    return QPointF(s.p[at.slot], s.p[at.slot + 1]);
}

// The path with a point and the points it carries moved by a distance in the path's space; a
// rectangle becomes the closed polygon of its corners.
PathData withPointMoved(PathData d, const PathPoint& at, QPointF by)
{
    // An ordinary point is an x and y pair inside a segment. d is a copy, so the caller's path
    // stays as it was.
    if (at.slot < 10) {
        auto shift = [&](size_t seg, int slot) {
            d[seg].p[slot] = float(d[seg].p[slot] + by.x());
            d[seg].p[slot + 1] = float(d[seg].p[slot + 1] + by.y());
        };
        shift(at.seg, at.slot);
        for (const PathSlot& w : at.with)
            shift(w.seg, w.slot);
        return d;
    }
    // s refers into d, so all corners are computed before the erase below makes it invalid. Only
    // the dragged corner moves: with origin (0, 0), size 10 x 5 and corner 2 moved by (3, 1), the
    // polygon is (0, 0), (10, 0), (13, 6), (0, 5).
    const PathSeg& s = d[at.seg];
    QPointF c[4];
    for (int i = 0; i < 4; ++i)
        c[i] = rectCorner(s, i) + (i == at.slot - 10 ? by : QPointF());
    auto seg = [](PathSeg::Op op, QPointF q) { return PathSeg{op, {float(q.x()), float(q.y()), 0, 0, 0, 0}}; };
    const PathData polygon{seg(PathSeg::Move, c[0]), seg(PathSeg::Line, c[1]), seg(PathSeg::Line, c[2]),
                           seg(PathSeg::Line, c[3]), PathSeg{PathSeg::Close, {0, 0, 0, 0, 0, 0}}};
    // One segment becomes five, so indices found for the old path do not fit the result. A drag
    // must therefore apply its whole travel to the original path and not go on from an earlier
    // result.
    d.erase(d.begin() + long(at.seg));
    d.insert(d.begin() + long(at.seg), polygon.begin(), polygon.end());
    return d;
}

QPainterPath painterPath(const PathData& d)
{
    QPainterPath out;
    for (const PathSeg& s : d) {
        switch (s.op) {
        case PathSeg::Move: out.moveTo(s.p[0], s.p[1]); break;
        case PathSeg::Line: out.lineTo(s.p[0], s.p[1]); break;
        case PathSeg::Curve: out.cubicTo(s.p[0], s.p[1], s.p[2], s.p[3], s.p[4], s.p[5]); break;
        // The missing first control point is the current position; in the next case the end point
        // is passed twice for the missing second one.
        case PathSeg::CurveV: out.cubicTo(out.currentPosition(), QPointF(s.p[0], s.p[1]), QPointF(s.p[2], s.p[3])); break;
        case PathSeg::CurveY: out.cubicTo(s.p[0], s.p[1], s.p[2], s.p[3], s.p[2], s.p[3]); break;
        case PathSeg::Close: out.closeSubpath(); break;
        case PathSeg::Rect: out.addRect(QRectF(s.p[0], s.p[1], s.p[2], s.p[3])); break;
        }
    }
    return out;
}

double distanceToSegment(QPointF p, QPointF a, QPointF b)
{
    const QPointF ab = b - a;
    const double len2 = QPointF::dotProduct(ab, ab);
    // Clamping keeps the nearest point on the segment instead of the endless line. For a = (0, 0),
    // b = (10, 0) and p = (13, 4), k is cut from 1.3 to 1 and the distance is 5. A segment of zero
    // length is treated as its start point.
    const double k = len2 > 0 ? std::clamp(QPointF::dotProduct(p - a, ab) / len2, 0.0, 1.0) : 0.0;
    const QPointF q = a + ab * k;
    return std::hypot(p.x() - q.x(), p.y() - q.y());
}

SX::Content::IShape* shapeOf(SX::Content::IRichObject* o)
{
    // A shape shows itself as a group that has a shape; for other objects, and for null, the
    // result is null, which callers take as not being a shape.
    if (!o || o->get_RichType() != SX::rich_type_group)
        return nullptr;
    return static_cast<SX::Content::IRichGroup*>(o)->get_Shape();
}

// Owner space of the object to page space.
bool ownerToPage(SX::Content::IRichObject* o, SX::sx_matrix* out)
{
    SX::sx_matrix m, t, back;
    o->get_Matrix(&m);
    o->get_Transform(&t);
    // The full transform is the object's own matrix followed by that of its surroundings, so
    // putting the inverse of its own matrix in front leaves the surroundings. If the object scales
    // by 2 and its owner shifts by 100, only the shift remains. An object matrix without an
    // inverse gives false.
    if (!invert(m, &back))
        return false;
    *out = multiply(back, t);
    return true;
}

// ---- page content: selection, tracker drags of the selection, drawing drags of the add modes,
// handle drags of the edit modes

class PageContentTool final : public ToolState<StubIToolStatePageContent<>>, public EditorOwner {
public:
    using ToolState::ToolState;
    ~PageContentTool() override
    {
        forgetEdit();
        drop();
    }

    void set_Page(unsigned newPage) override
    {
        op("IToolState::set_Page", [&] {
            if (newPage >= host->pageCount())
                fail(SX::SxErrorOutOfRange, "page index out of range");
            // The content is tested before movePage, so a page that cannot be used leaves the tool
            // where it was.
            if (!readable(static_cast<int>(newPage)))
                fail(SX::SxErrorInvalidFormat, "the page's content cannot be read");
            movePage(static_cast<int>(newPage));
        });
    }
    int get_Mode() override { return op("IToolStatePageContent::get_Mode", [&] { return m_mode; }); }
    void set_Mode(int mode) override
    {
        op("IToolStatePageContent::set_Mode", [&] {
            if (mode < SX::Viewer::tool_pc_mode_select || mode > SX::Viewer::tool_pc_mode_edit_shape)
                fail(SX::SxErrorInvalidParam, "unknown page-content mode");
            // Text editing is dealt with before the test for an unchanged mode, so that asking for
            // it again starts an editor that is no longer active.
            if (mode == SX::Viewer::tool_pc_mode_edit_text) {
                SX::Content::IRichObject* o = m_sel.size() == 1 ? m_sel[0]->GetTargetObject() : nullptr;
                if (!o || o->get_RichType() != SX::rich_type_text)
                    fail(SX::SxErrorInvalidUse, "editing needs exactly one selected text object");
                if (m_mode != mode || !m_editor.active())
                    startEditText();
                return;
            }
            if (mode == m_mode)
                return;
            // The gesture is cancelled while the old mode still holds, since the drag was begun
            // under it.
            cancelGesture();
            if (m_mode == SX::Viewer::tool_pc_mode_edit_text) {
                leaveEditText(mode);
                return;
            }
            m_mode = mode;
            host->repaint();
        });
    }
    unsigned get_HitTest() override { return op("IToolStatePageContent::get_HitTest", [&] { return m_hitTest; }); }
    void set_HitTest(unsigned ht) override { op("IToolStatePageContent::set_HitTest", [&] { m_hitTest = ht; }); }
    bool get_MultiSelect() override { return op("IToolStatePageContent::get_MultiSelect", [&] { return m_multi; }); }
    void set_MultiSelect(bool on) override { op("IToolStatePageContent::set_MultiSelect", [&] { m_multi = on; }); }
    unsigned get_SelectionCount() override
    {
        return op("IToolStatePageContent::get_SelectionCount", [&] { return static_cast<unsigned>(m_sel.size()); });
    }
    SX::Content::IObjectTrunk* GetSelection(unsigned i) override
    {
        return op("IToolStatePageContent::GetSelection", [&] { return itemOf(m_sel, i); });
    }
    int get_PrimaryIndex() override
    {
        return op("IToolStatePageContent::get_PrimaryIndex", [&] { return m_primary; });
    }
    void SetObjectSel(SX::Content::IObjectTrunk* object, bool selected, bool primary) override
    {
        op("IToolStatePageContent::SetObjectSel", [&] {
            if (!object || !object->Exists())
                fail(SX::SxErrorInvalidParam, "no content object");
            if (page < 0)
                fail(SX::SxErrorInvalidUse, "the tool serves no page");
            // The change is made on a copy; setSelection compares it with m_sel and does the
            // reference counting and the report.
            std::vector<SX::Content::IObjectTrunk*> next = m_sel;
            int at = indexOf(object);
            int prim = m_primary;
            if (selected && at < 0) {
                next.push_back(object);
                at = static_cast<int>(next.size()) - 1;
            } else if (!selected && at >= 0) {
                next.erase(next.begin() + at);
                // The primary index follows its object. With three objects and primary 2, removing
                // index 0 makes it 1, and removing index 2 itself leaves -1.
                prim = prim == at ? -1 : prim > at ? prim - 1 : prim;
                at = -1;
            }
            // A selected object becomes primary when asked for or when there is none yet. For an
            // object that was selected already, this is the only thing that can change.
            if (selected && (primary || prim < 0))
                prim = at;
            setSelection(next, prim);
        });
    }
    void ClearSelection(bool keepPrimary) override
    {
        op("IToolStatePageContent::ClearSelection", [&] {
            if (drag)
                endDrag(true);
            // Leaving the editor reports to the program, whose handler may change the selection,
            // so m_primary is looked at only afterwards.
            leaveEditText(SX::Viewer::tool_pc_mode_select);
            if (keepPrimary && m_primary >= 0)
                setSelection({m_sel[m_primary]}, 0);
            else
                setSelection({}, -1);
        });
    }
    IRichTextEditor* get_TextEditor() override
    {
        return op("IToolStatePageContent::get_TextEditor",
                  [&]() -> IRichTextEditor* { return m_editor.active() ? &m_editor : nullptr; });
    }
    void GetDragPoints(SX::sx_point* start, SX::sx_point* end) override
    {
        // The points are in page space and stay after the release, so the program can read the
        // drawn extent while it handles sx_tool_apply. Either pointer may be null.
        op("IToolStatePageContent::GetDragPoints", [&] {
            if (start)
                *start = {m_a.x(), m_a.y()};
            if (end)
                *end = {m_b.x(), m_b.y()};
        });
    }

    bool press(const MouseInput& in) override
    {
        if (m_mode == SX::Viewer::tool_pc_mode_edit_text) {
            // Inside the edited text the press places the caret; outside it ends editing and
            // is a press of the select mode.
            if (m_editor.active() && host->pageAtView(in.view) == page && m_editor.hit(in.view)) {
                m_editor.press(in.view, in.shift(), in.clicks);
                host->captureMouse(true);
                return false;
            }
            // Ending the edit reports to the program; if a handler leaves the mode, the press is
            // handed on.
            leaveEditText(SX::Viewer::tool_pc_mode_select);
            if (modeLeft())
                return true;
        }
        const int p = host->pageAtView(in.view);
        // Bad pages never become the tool's page.
        if (p >= 0 && p != page && !readable(p))
            return false;
        if (addMode()) {
            bool handOver;
            // Remembered to notice a reset made by a handler during startOnPage, even if the tool
            // is in an add mode again afterwards.
            const unsigned resets = m_resets;
            if (startOnPage(in, &handOver) < 0)
                return handOver;
            // A handler of 2 that reset the tool or left the add modes took the press's purpose away.
            if (!addMode() || resets != m_resets)
                return false;
            m_a = m_b = host->viewToPage(p, in.view);
            beginGesture(m_drawing);
            return false;
        }
        int index = -1;
        int zone = zoneOf(in.view, &index);
        // A press on another page moves the tool there before anything else.
        if (zone == SX::tracker_zone_none && p >= 0 && p != page) {
            movePage(p);
            if (modeLeft())
                return false;
        }
        if (zone == SX::tracker_zone_none && p >= 0 && p == page && (m_hitTest & SX::ht_sel_objects)) {
            SX::Content::IObjectTrunk* hit = objectAt(p, host->viewToPage(p, in.view));
            // A toggle changes the selection and starts no drag. The last object left or added
            // becomes primary: with A and B selected, toggling A leaves B with primary index 0.
            if (hit && in.ctrl() && m_multi) {
                std::vector<SX::Content::IObjectTrunk*> next = m_sel;
                const int at = indexOf(hit);
                if (at >= 0)
                    next.erase(next.begin() + at);
                else
                    next.push_back(hit);
                setSelection(next, next.empty() ? -1 : static_cast<int>(next.size()) - 1);
                hit->Release();
                return false;
            }
            if (hit) {
                // A press on an object that is already selected keeps the whole selection, so
                // several objects can be dragged by any of them.
                if (indexOf(hit) < 0)
                    setSelection({hit}, 0);
                hit->Release();
            } else {
                setSelection({}, -1);
            }
            if (modeLeft())
                return false;
            // The selection has just changed and with it the frame or handles, so the same press
            // is tested again and can start a drag at once.
            zone = zoneOf(in.view, &index);
        }
        if (zone == SX::tracker_zone_none)
            return false;
        if (report(SX::sx_tool_start))
            return false;
        if (modeLeft())
            return true;
        // Tested once more because a handler of the start report may have changed the selection,
        // the mode or the page.
        zone = zoneOf(in.view, &index);
        if (zone == SX::tracker_zone_none || m_sel.empty())
            return false;
        Target t;
        // With an edit target the drag works on its geometry; otherwise the frame at the press is
        // stored, and dragMatrix measures against it for the whole drag.
        if (editTarget(&t))
            beginEdit(t, index);
        else
            frameRect(&m_frame);
        m_zone = zone;
        // The drag counts as one only after the threshold is passed, so a plain click changes
        // nothing.
        m_active = false;
        m_shift = in.shift();
        m_start = m_now = in.view;
        beginGesture(drag);
        return false;
    }
    // A double click on a selected object is the program's first (63); a text object then
    // starts being edited.
    void doubleClick(const MouseInput& in) override
    {
        const int p = host->pageAtView(in.view);
        // Where there is nothing selected to act on, or the mode has its own use of the mouse, the
        // second click is treated as an ordinary press.
        if (m_mode == SX::Viewer::tool_pc_mode_edit_text || addMode() || p < 0 || p != page || m_sel.empty()) {
            press(in);
            return;
        }
        SX::Content::IObjectTrunk* hit = objectAt(p, host->viewToPage(p, in.view));
        const int at = hit ? indexOf(hit) : -1;
        if (hit)
            hit->Release();
        if (at < 0) {
            press(in);
            return;
        }
        // The trunk of the selection is used instead of the one just found, and it gets its own
        // reference, because the handler of the report may drop the selection.
        SX::Content::IObjectTrunk* target = m_sel[static_cast<size_t>(at)];
        target->AddRef();
        const bool cancelled = report(SX::sx_tool_pc_dbl_click);
        // The handler may have changed the selection: only the clicked text, still selected, is edited.
        SX::Content::IRichObject* o =
            !cancelled && !modeLeft() && target->Exists() && indexOf(target) >= 0 ? target->GetTargetObject() : nullptr;
        if (o && o->get_RichType() == SX::rich_type_text && m_mode == SX::Viewer::tool_pc_mode_select) {
            try {
                set_Mode(SX::Viewer::tool_pc_mode_edit_text);
            } catch (SX::IException*) {
                // The editor could not start (several objects selected, or no editor): the
                // selection stays as it is.
            }
        }
        target->Release();
    }
    void move(const MouseInput& in) override
    {
        // Selecting text, drawing and dragging exclude each other here; the editor is asked first
        // because its selection sets neither m_drawing nor drag.
        if (m_editor.selecting()) {
            m_editor.drag(in.view);
            return;
        }
        if (m_drawing) {
            m_b = host->viewToPage(page, in.view);
            host->repaint();
            return;
        }
        if (!drag)
            return;
        m_now = in.view;
        m_shift = in.shift();
        const QPointF d = m_now - m_start;
        // This only ever switches on during a drag, so going far out and back to the start still
        // counts as a drag.
        if (beyondDragThreshold(d))
            m_active = true;
        host->repaint();
    }
    void release(const MouseInput& in) override
    {
        if (m_editor.selecting()) {
            m_editor.release();
            host->captureMouse(false);
            return;
        }
        if (m_drawing) {
            m_b = host->viewToPage(page, in.view);
            // The gesture is over before the report, so the program's handler finds the tool idle
            // and reads the final points through GetDragPoints.
            m_drawing = false;
            host->captureMouse(false);
            host->repaint();
            report(SX::sx_tool_apply);
            return;
        }
        if (!drag)
            return;
        m_now = in.view;
        m_shift = in.shift();
        const QPointF d = m_now - m_start;
        const bool active = m_active || beyondDragThreshold(d);
        // endDrag calls forgetEdit, which would release the trunk and clear the edit flag, so both
        // are taken over first. The reference now belongs to this method and is released below.
        // m_geom, m_path and the matrices survive endDrag, and finishEdit still needs them.
        SX::Content::IObjectTrunk* edited = m_editTrunk;
        m_editTrunk = nullptr;
        const bool wasEdit = m_edit;
        endDrag(false);
        if (wasEdit) {
            if (active && edited)
                finishEdit(edited);
            if (edited)
                edited->Release();
            return;
        }
        if (!active)
            return;
        // Possible after endDrag because the zone, the frame and the two mouse positions are left
        // in place.
        const SX::sx_matrix t = dragMatrix();
        try {
            // The loop runs over a copy of the list, so its iterators stay valid even if m_sel is
            // changed on the way. Trunks whose object is gone are skipped.
            for (SX::Content::IObjectTrunk* trunk : std::vector<SX::Content::IObjectTrunk*>(m_sel)) {
                SX::Content::IRichObject* o = trunk->Exists() ? trunk->GetTargetObject() : nullptr;
                if (!o)
                    continue;
                // Shapes keep being shapes: their geometry changes, not their matrix.
                SX::sx_matrix toPage, fromPage;
                SX::Content::IShape* shape = shapeOf(o);
                // t is in page space but the shape's geometry is in its owner's, so t is wrapped
                // between the way to the page and the way back. In an owner scaled by 2, a page
                // move of 10 becomes a move of 5. Without an inverse the object's matrix is
                // changed instead.
                if (shape && ownerToPage(o, &toPage) && invert(toPage, &fromPage))
                    writeShape(shape, transformedShape(readShape(shape), multiply(multiply(toPage, t), fromPage)));
                else
                    o->ApplyTransformation(t);
            }
        } catch (SX::IException*) {
            return;
        }
        changed(SX::sx_tool_pc_transform);
    }
    bool dragging() const override { return drag || m_drawing; }
    void cancelGesture() override
    {
        // Does nothing without a running gesture, so callers may use it freely before a mode
        // change.
        if (drag || m_drawing) {
            m_drawing = false;
            endDrag(true);
        }
    }
    void entered() override
    {
        drag = m_drawing = false;
        forgetEdit();
        drop();
    }
    void resetTool() override
    {
        // Counted before anything is reported, so that press can see a reset that happened inside
        // one of its own calls.
        ++m_resets;
        leaveEditText(SX::Viewer::tool_pc_mode_select);
        if (drag || m_drawing)
            host->captureMouse(false);
        drag = m_drawing = false;
        forgetEdit();
        setSelection({}, -1);
    }
    void dropPageMarks() override
    {
        leaveEditText(SX::Viewer::tool_pc_mode_select);
        drag = m_drawing = false;
        forgetEdit();
        setSelection({}, -1);
    }
    int zoneAt(QPointF p) override
    {
        int index;
        return zoneOf(p, &index);
    }
    void paint(QPainter& painter) override
    {
        if (m_drawing) {
            QColor c = QColor::fromRgba(look.previewColor);
            c.setAlpha(look.previewAlpha);
            painter.save();
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(QPen(c, look.previewWidth * host->dipScale()));
            const QPointF a = host->pageToView(page, m_a), b = host->pageToView(page, m_b);
            if (m_mode == SX::Viewer::tool_pc_mode_add_line)
                painter.drawLine(a, b);
            else if (m_mode == SX::Viewer::tool_pc_mode_add_ellipse)
                painter.drawEllipse(QRectF(a, b).normalized());
            else
                painter.drawRect(QRectF(a, b).normalized());
            painter.restore();
            return;
        }
        // Once the threshold is passed, an edit drag shows the geometry the release would write;
        // before that it falls through to the handles at rest.
        if (drag && m_edit && m_active) {
            paintEditPreview(painter);
            return;
        }
        Target target;
        // While the frame is dragged, edit handles are not looked for, so the outline of the
        // moving selection is drawn below.
        if ((!drag || m_edit) && editTarget(&target)) {
            paintHandles(painter, target);
            return;
        }
        // Without a tracker (the add modes' look) the selection is not drawn at all.
        QRectF frame;
        if (m_mode == SX::Viewer::tool_pc_mode_edit_text)
            m_editor.paint(painter);
        if (look.kind == SX::tracker_kind_none || !frameRect(&frame))
            return;
        if (drag && m_active) {
            // The outline of the selection as the release would leave it.
            const SX::sx_matrix t = dragMatrix();
            const QRectF pf(host->viewToPage(page, frame.topLeft()), host->viewToPage(page, frame.bottomRight()));
            // Corners are mapped one by one and drawn as a polygon, because a turned rectangle is
            // no longer parallel to the axes.
            auto moved = [&](const QRectF& r) {
                QPolygonF poly;
                for (QPointF c : {r.topLeft(), r.topRight(), r.bottomRight(), r.bottomLeft()})
                    poly << host->pageToView(page, apply(t, c));
                return poly;
            };
            painter.save();
            if (m_sel.size() > 1 && look.itemWidth > 0) {
                painter.setPen(QPen(QColor::fromRgba(look.itemColor), look.itemWidth * host->dipScale()));
                for (SX::Content::IObjectTrunk* trunk : m_sel) {
                    QRectF box;
                    if (objectBox(trunk, &box))
                        painter.drawPolygon(moved(box));
                }
            }
            painter.setPen(QPen(QColor::fromRgba(look.frameStroke), std::max(1.0, look.frameWidth * host->dipScale())));
            painter.drawPolygon(moved(pf));
            painter.restore();
            return;
        }
        if (m_sel.size() > 1 && look.itemWidth > 0) {
            painter.save();
            painter.setPen(QPen(QColor::fromRgba(look.itemColor), look.itemWidth * host->dipScale()));
            for (SX::Content::IObjectTrunk* trunk : m_sel) {
                QRectF box;
                if (objectBox(trunk, &box))
                    painter.drawRect(QRectF(host->pageToView(page, box.topLeft()), host->pageToView(page, box.bottomRight())));
            }
            painter.restore();
        }
        paintTracker(painter, look, frame, host->dipScale());
    }

    // ---- edit text
    void left() override { leaveEditText(SX::Viewer::tool_pc_mode_select); }
    TextEditor* activeEditor() override { return m_editor.active() ? &m_editor : nullptr; }
    void textChanged() override { host->raiseDocActivity(); }

private:
    // What the edit modes work on: the one selected shape (also in edit-vector mode) or, in
    // edit-vector mode, the one selected plain vector.
    struct Target {
        // The pointers are borrowed and not released, so a Target is looked up again for each use
        // instead of being stored in the tool.
        SX::Content::IRichObject* object = nullptr;
        SX::Content::IShape* shape = nullptr;
        VectorObject* vector = nullptr;
        SX::sx_matrix toPage{1, 0, 0, 1, 0, 0};   // shapes: owner space, vectors: object space
    };
    struct Handle {
        // The index depends on the object: a place in the list of pathPoints for a vector, 0 for
        // the start and 1 for the end of an open shape, and the zone itself for the resize handles
        // of a closed one.
        Handle(QPointF v, int z, int i) : view(v), zone(z), index(i) {}
        QPointF view;
        int zone;
        int index;
        bool control = false;   // a curve's control point, drawn with a line to its anchor
        QPointF anchor;
    };

    bool addMode() const
    {
        return m_mode >= SX::Viewer::tool_pc_mode_add && m_mode <= SX::Viewer::tool_pc_mode_add_shape;
    }
    bool editMode() const
    {
        return m_mode == SX::Viewer::tool_pc_mode_edit_vector || m_mode == SX::Viewer::tool_pc_mode_edit_shape;
    }
    bool editTarget(Target* t) const
    {
        // Only a true result makes t usable; on false some of its fields may already be set.
        if (!editMode() || m_sel.size() != 1 || page < 0 || !m_sel[0]->Exists())
            return false;
        SX::Content::IRichObject* o = m_sel[0]->GetTargetObject();
        if (!o)
            return false;
        t->object = o;
        t->shape = shapeOf(o);
        if (t->shape)
            return ownerToPage(o, &t->toPage);
        if (m_mode != SX::Viewer::tool_pc_mode_edit_vector || o->get_RichType() != SX::rich_type_vector)
            return false;
        t->vector = dynamic_cast<VectorObject*>(o);
        // An empty path is refused, so a vector target has at least one segment. The drag code
        // depends on that when it takes an empty m_path as the sign of a shape.
        if (!t->vector || t->vector->shading || t->vector->path.empty())
            return false;
        o->get_Transform(&t->toPage);
        return true;
    }
    // A page that gets a page-content tool page: its content can be read.
    bool readable(int p)
    {
        SX::PDF::IPage* pg = host->pageObject(static_cast<unsigned>(p));
        if (!pg)
            return false;
        bool ok = true;
        try {
            pg->GetRichContent(0);
        } catch (SX::IException* e) {
            // Only the invalid format error marks the page as unreadable; after any other engine
            // error the page still counts as usable.
            ok = e->get_Code() != SX::SxErrorInvalidFormat;
        }
        pg->Release();
        return ok;
    }

    QPointF ownerToView(const Target& t, QPointF p) const { return host->pageToView(page, apply(t.toPage, p)); }
    // Page space to view space of the tool's page (an affine map).
    QTransform pageToView() const
    {
        // The images of the origin and the two unit vectors fix the whole map. If they land on
        // (10, 20), (12, 20) and (10, 22), the result scales by 2 and shifts by (10, 20).
        const QPointF o = host->pageToView(page, QPointF(0, 0));
        const QPointF x = host->pageToView(page, QPointF(1, 0)) - o, y = host->pageToView(page, QPointF(0, 1)) - o;
        return QTransform(x.x(), x.y(), y.x(), y.y(), o.x(), o.y());
    }
    std::vector<Handle> handlesOf(const Target& t, const ShapeGeom& g, const PathData* path) const
    {
        std::vector<Handle> out;
        if (!(look.kind & 2) || look.shapeSize <= 0)
            return out;
        if (t.vector) {
            // Anchors first: a press on an anchor with a control point on it takes the anchor.
            const std::vector<PathPoint> pts = pathPoints(*path);
            for (const bool controls : {false, true}) {
                for (size_t i = 0; i < pts.size(); ++i) {
                    const PathPoint& q = pts[i];
                    if (q.hidden || q.control != controls)
                        continue;
                    // The index counts all path points, hidden ones included, and not the handles
                    // made so far.
                    Handle h{ownerToView(t, pointOf(*path, q)), SX::tracker_zone_lt, static_cast<int>(i)};
                    h.control = q.control;
                    h.anchor = q.anchor >= 0 ? ownerToView(t, pointOf(*path, pts[size_t(q.anchor)])) : h.view;
                    out.push_back(h);
                }
            }
            return out;
        }
        if (isOpenShape(g.type)) {
            out.push_back({ownerToView(t, g.offset), SX::tracker_zone_lt, 0});
            out.push_back({ownerToView(t, g.offset + QPointF(g.sx, g.sy)), SX::tracker_zone_rb, 1});
            return out;
        }
        const QTransform local = localToOwner(g);
        const double hx = std::abs(g.sx) / 2, hy = std::abs(g.sy) / 2;
        auto at = [&](double x, double y) { return ownerToView(t, local.map(QPointF(x, y))); };
        if (look.kind == SX::tracker_kind_rotate) {
            // Above the middle of the top side, away from the centre.
            const QPointF top = at(0, -hy), centre = at(0, 0);
            QPointF up = top - centre;
            // A shape of no height has its top on its centre and gives no direction, so one unit
            // upwards in its own frame is used instead.
            if (std::hypot(up.x(), up.y()) < 1e-9)
                up = at(0, -1) - centre;
            const double len = std::hypot(up.x(), up.y());
            // Dividing by the length gives a fixed distance in view pixels, whatever the zoom.
            // With a top 50 pixels from the centre and a distance of 20, the factor is 0.4 and the
            // handle sits 20 pixels beyond the top.
            if (len > 0)
                out.push_back({top + up * (look.rotateDistance * host->dipScale() / len), SX::tracker_zone_rotate, 0});
        }
        // Corners stand before sides because zoneOf takes the first handle within reach, so on a
        // very small shape the corners win. Top is negative y in the shape's own frame.
        const struct {
            double x, y;
            int zone;
        } resize[] = {{-hx, -hy, SX::tracker_zone_lt}, {hx, -hy, SX::tracker_zone_rt}, {-hx, hy, SX::tracker_zone_lb},
                      {hx, hy, SX::tracker_zone_rb},   {-hx, 0, SX::tracker_zone_l},   {0, -hy, SX::tracker_zone_t},
                      {hx, 0, SX::tracker_zone_r},     {0, hy, SX::tracker_zone_b}};
        for (const auto& h : resize)
            out.push_back({at(h.x, h.y), h.zone, h.zone});
        return out;
    }
    // The zone of the edit handles, or of the tracker, under a view point; index names the handle.
    int zoneOf(QPointF p, int* index)
    {
        *index = -1;
        // In the add modes a press draws something new, so no handle or frame may catch it.
        if (addMode())
            return SX::tracker_zone_none;
        Target t;
        if (!editTarget(&t)) {
            QRectF frame;
            if (!frameRect(&frame))
                return SX::tracker_zone_none;
            return trackerZoneAt(look, frame, p, host->dipScale());
        }
        if (look.kind == SX::tracker_kind_none)
            return SX::tracker_zone_none;
        const ShapeGeom g = t.shape ? readShape(t.shape) : ShapeGeom();
        // Half the handle size plus 2 pixels of tolerance, measured as a radius: a size of 8 at
        // scale 1 can be caught within 6 pixels of its centre.
        const double reach = look.shapeSize * host->dipScale() / 2 + 2;
        for (const Handle& h : handlesOf(t, g, t.vector ? &t.vector->path : nullptr)) {
            if (std::hypot(p.x() - h.view.x(), p.y() - h.view.y()) <= reach) {
                *index = h.index;
                return h.zone;
            }
        }
        // A vector's body is its bounding box with 2 pixels around it, so thin or flat paths can
        // still be caught and the empty parts of the box count as well.
        if (t.vector) {
            QRectF box;
            if (objectBox(m_sel[0], &box)) {
                const QRectF v = QRectF(host->pageToView(page, box.topLeft()), host->pageToView(page, box.bottomRight()))
                                     .normalized()
                                     .adjusted(-2, -2, 2, 2);
                if (v.contains(p))
                    return SX::tracker_zone_body;
            }
            return SX::tracker_zone_none;
        }
        if (isOpenShape(g.type)) {
            // A line has no area, so anything within at least 4 pixels of it counts as its body.
            const double near = std::max(4.0, reach);
            return distanceToSegment(p, ownerToView(t, g.offset), ownerToView(t, g.offset + QPointF(g.sx, g.sy))) <= near
                       ? SX::tracker_zone_body
                       : SX::tracker_zone_none;
        }
        SX::sx_matrix fromPage;
        if (!invert(t.toPage, &fromPage))
            return SX::tracker_zone_none;
        bool invertible = false;
        const QTransform back = localToOwner(g).inverted(&invertible);
        // The point is taken back into the shape's own frame, where a turned shape is an upright
        // rectangle around the origin and half its size is enough for the test.
        const QPointF q = back.map(apply(fromPage, host->viewToPage(page, p)));
        return invertible && std::abs(q.x()) <= std::abs(g.sx) / 2 && std::abs(q.y()) <= std::abs(g.sy) / 2
                   ? SX::tracker_zone_body
                   : SX::tracker_zone_none;
    }

    void beginEdit(const Target& t, int index)
    {
        // Releases a trunk left from an earlier edit before m_editTrunk is set again.
        forgetEdit();
        m_edit = true;
        m_editIndex = index;
        m_editToPage = t.toPage;
        // Without an inverse the way back is the identity, so travel is then taken in page units.
        if (!invert(m_editToPage, &m_editFromPage))
            m_editFromPage = {1, 0, 0, 1, 0, 0};
        if (t.shape)
            m_geom = readShape(t.shape);
        // The path is copied at the press, as is the geometry, and stays fixed during the drag.
        // For a shape it is left empty, which later code uses to tell the two kinds apart.
        m_path = t.vector ? t.vector->path : PathData();
        m_editTrunk = m_sel[0];
        m_editTrunk->AddRef();
    }
    void forgetEdit()
    {
        m_edit = false;
        if (m_editTrunk)
            m_editTrunk->Release();
        m_editTrunk = nullptr;
    }
    // The mouse travel of the drag so far in owner (shapes) or object (vectors) space.
    QPointF editDelta() const
    {
        // Mapping both positions and subtracting cancels any shift of the matrix. If the object is
        // scaled by 2, a travel of 10 on the page becomes 5 here.
        const QPointF s = apply(m_editFromPage, host->viewToPage(page, m_start));
        return apply(m_editFromPage, host->viewToPage(page, m_now)) - s;
    }
    ShapeGeom editedShape() const
    {
        ShapeGeom g = m_geom;
        const QPointF d = editDelta();
        if (m_zone == SX::tracker_zone_body || m_zone == SX::tracker_zone_move) {
            g.offset += d;
        } else if (isOpenShape(g.type)) {
            QPointF start = g.offset, end = g.offset + QPointF(g.sx, g.sy);
            // Only the chosen end moves. The reference lets the code below work on either end, and
            // the extent is rebuilt from both afterwards.
            QPointF& moving = m_editIndex == 0 ? start : end;
            moving += d;
            if (m_shift) {
                // Horizontal, vertical or at 45 degrees as the page shows it: the dragged end
                // goes to the nearest such line through the other end.
                const QPointF other = apply(m_editToPage, m_editIndex == 0 ? end : start);
                const QPointF v = apply(m_editToPage, moving) - other;
                // The angle is rounded to a multiple of 45 degrees and the end is projected onto
                // that direction. For v = (10, 3), about 17 degrees rounds to 0, and the end lands
                // at (10, 0) from the other one. It is done in page space and mapped back, so an
                // owner that turns or skews does not distort it.
                const double a = std::round(std::atan2(v.y(), v.x()) / (kPi / 4)) * (kPi / 4);
                const QPointF u(std::cos(a), std::sin(a));
                moving = apply(m_editFromPage, other + u * QPointF::dotProduct(v, u));
            }
            g.offset = start;
            g.sx = end.x() - start.x();
            g.sy = end.y() - start.y();
        } else if (m_zone == SX::tracker_zone_rotate) {
            const QPointF s = apply(m_editFromPage, host->viewToPage(page, m_start)) - g.offset;
            const QPointF n = apply(m_editFromPage, host->viewToPage(page, m_now)) - g.offset;
            // The turn is the difference of the two directions seen from the shape's centre, so it
            // does not matter where the handle was caught. With Shift, 20 degrees is rounded to
            // 15.
            double a = std::atan2(n.y(), n.x()) - std::atan2(s.y(), s.x());
            if (m_shift)
                a = std::round(a / kSnap) * kSnap;
            g.angle += a * 180 / kPi;
        } else if (isResize(m_zone)) {
            // Resized in the shape's own frame, so a turned shape keeps its angle.
            const double r = g.angle * kPi / 180, c = std::cos(r), s = std::sin(r);
            // Turns the travel back by the shape's angle. With a shape turned by 90 degrees, a
            // travel of (0, 10) becomes (10, 0) along its own width.
            const QPointF local(d.x() * c + d.y() * s, -d.x() * s + d.y() * c);
            const double hx = std::abs(g.sx) / 2, hy = std::abs(g.sy) / 2;
            const QRectF to = resizedFrame(QRectF(-hx, -hy, 2 * hx, 2 * hy), m_zone, local, m_shift);
            // The new centre has to move too, or the opposite side would not stay in place.
            // Widening a 100 wide, unturned shape by 20 on the right gives a frame from -50 to 70,
            // so the centre moves by 10.
            g.offset = localToOwner(g).map(to.center());
            // A size of at least 1 keeps the shape from collapsing, and the old sign is put back
            // because the calculation used absolute sizes.
            g.sx = std::copysign(std::max(to.width(), 1.0), g.sx);
            g.sy = std::copysign(std::max(to.height(), 1.0), g.sy);
        }
        return g;
    }
    PathData editedPath() const
    {
        const std::vector<PathPoint> pts = pathPoints(m_path);
        // An index that fits no point leaves the path as it was at the press.
        if (m_editIndex < 0 || static_cast<size_t>(m_editIndex) >= pts.size())
            return m_path;
        const PathPoint& at = pts[static_cast<size_t>(m_editIndex)];
        // The point follows the mouse in page space.
        const QPointF from = pointOf(m_path, at);
        // The point goes to page space, is moved by the mouse travel and comes back; the
        // difference to where it was is what withPointMoved expects.
        const QPointF moved = apply(m_editToPage, from) + host->viewToPage(page, m_now) - host->viewToPage(page, m_start);
        return withPointMoved(m_path, at, apply(m_editFromPage, moved) - from);
    }
    bool vectorMove() const { return m_zone == SX::tracker_zone_body || m_zone == SX::tracker_zone_move; }
    void finishEdit(SX::Content::IObjectTrunk* edited)
    {
        // The handler of the press may have changed the selection: then nothing is written.
        Target t;
        // The selection must still be exactly the trunk that was pressed, and the object must
        // still be of the same kind: a null vector has to go with an empty m_path. Otherwise
        // geometry of one kind would be written to an object of the other.
        if (m_sel.size() != 1 || m_sel[0] != edited || !editTarget(&t) || (t.vector == nullptr) != m_path.empty())
            return;
        try {
            if (t.shape) {
                writeShape(t.shape, editedShape());
            } else if (vectorMove()) {
                const QPointF d = host->viewToPage(page, m_now) - host->viewToPage(page, m_start);
                // Dragging the body changes only the object's transformation, in page space; its
                // path is rewritten only when a point was dragged.
                t.object->ApplyTransformation(SX::sx_matrix{1, 0, 0, 1, d.x(), d.y()});
            } else {
                setVectorPath(t.vector, editedPath());
            }
        } catch (SX::IException*) {
            return;
        }
        changed(SX::sx_tool_apply);
    }
    // The tool changed the document: the viewer's activity, then the tool's own.
    void changed(unsigned char act)
    {
        host->raiseDocActivity();
        if (!modeLeft())
            report(act);
    }
    void paintEditPreview(QPainter& painter)
    {
        QPainterPath outline;
        QTransform toView = qtransform(m_editToPage) * pageToView();
        if (!m_path.empty()) {
            if (vectorMove()) {
                const QPointF d = host->viewToPage(page, m_now) - host->viewToPage(page, m_start);
                // The travel is in page space, so it is put between the object's matrix and the
                // view's.
                toView = qtransform(m_editToPage) * QTransform::fromTranslate(d.x(), d.y()) * pageToView();
                outline = painterPath(m_path);
            } else {
                outline = painterPath(editedPath());
            }
        } else {
            const ShapeGeom g = editedShape();
            if (isOpenShape(g.type)) {
                outline.moveTo(g.offset);
                outline.lineTo(g.offset + QPointF(g.sx, g.sy));
            } else {
                QPainterPath local;
                const QRectF r(-std::abs(g.sx) / 2, -std::abs(g.sy) / 2, std::abs(g.sx), std::abs(g.sy));
                // Only circles get their real outline; other closed shapes are previewed by their
                // frame.
                if (g.type == SX::shape_type_circle)
                    local.addEllipse(r);
                else
                    local.addRect(r);
                outline = localToOwner(g).map(local);
            }
        }
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor::fromRgba(look.frameStroke), std::max(1.0, look.frameWidth * host->dipScale())));
        painter.setBrush(Qt::NoBrush);
        // The path is mapped instead of setting a transformation on the painter, so the pen keeps
        // its width in pixels at any zoom.
        painter.drawPath(toView.map(outline));
        painter.restore();
        // A point drag shows the points where they go, control lines included.
        Target t;
        if (!m_path.empty() && !vectorMove() && editTarget(&t) && t.vector) {
            const PathData edited = editedPath();
            paintHandles(painter, t, &edited);
        }
    }
    // The handles of the edit target; of path instead of the vector's own when given.
    void paintHandles(QPainter& painter, const Target& t, const PathData* path = nullptr)
    {
        if (look.kind == SX::tracker_kind_none)
            return;
        const ShapeGeom g = t.shape ? readShape(t.shape) : ShapeGeom();
        const double dip = host->dipScale();
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        if (t.shape && !isOpenShape(g.type) && look.frameWidth > 0) {
            QPainterPath frame;
            frame.addRect(QRectF(-std::abs(g.sx) / 2, -std::abs(g.sy) / 2, std::abs(g.sx), std::abs(g.sy)));
            painter.setPen(QPen(QColor::fromRgba(look.frameStroke), look.frameWidth * dip));
            painter.setBrush(Qt::NoBrush);
            painter.drawPath((qtransform(t.toPage) * pageToView()).map(localToOwner(g).map(frame)));
        }
        const double s = look.shapeSize * dip;
        const QColor fill = QColor::fromRgba(look.shapeFill);
        // During a point drag the caller passes the edited path, since the vector itself still
        // holds the old one until the release.
        const std::vector<Handle> handles = handlesOf(t, g, path ? path : t.vector ? &t.vector->path : nullptr);
        for (const Handle& h : handles) {
            if (h.zone != SX::tracker_zone_rotate)
                continue;
            // The rotate handle is joined to the handle of the top side, which handlesOf adds for
            // the same closed shape.
            const auto top = std::find_if(handles.begin(), handles.end(),
                                          [](const Handle& o) { return o.zone == SX::tracker_zone_t; });
            painter.setPen(QPen(fill, 1.0));
            if (top != handles.end())
                painter.drawLine(top->view, h.view);
            painter.setPen(Qt::NoPen);
            painter.setBrush(fill);
            painter.drawEllipse(h.view, s / 2, s / 2);
        }
        // Control points: small open circles on a thin line from their anchor.
        for (const Handle& h : handles) {
            if (!h.control)
                continue;
            painter.setPen(QPen(fill, dip));
            painter.setBrush(Qt::NoBrush);
            painter.drawLine(h.anchor, h.view);
            painter.setBrush(Qt::white);
            painter.drawEllipse(h.view, s * 0.4, s * 0.4);
        }
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        // The squares come last so that they lie on top of the control lines that end at them.
        for (const Handle& h : handles)
            if (h.zone != SX::tracker_zone_rotate && !h.control)
                painter.drawRect(QRectF(h.view.x() - s / 2, h.view.y() - s / 2, s, s));
        painter.restore();
    }
    void startEditText()
    {
        cancelGesture();
        m_editor.end();
        m_mode = SX::Viewer::tool_pc_mode_edit_text;
        m_editor.begin(contentTextTarget(host, page, m_sel[0]), page, false);
        host->repaint();
        report(SX::sx_tool_pc_act_text);
        // A handler of the report may have ended the edit again, so the editor announces itself
        // only if it is still active.
        if (m_editor.active())
            m_editor.announce();
    }
    // Ends editing (editor event 2, then 67) and goes on in next.
    void leaveEditText(int next)
    {
        if (m_mode != SX::Viewer::tool_pc_mode_edit_text)
            return;
        // The mode changes before the editor ends, so a call that comes back here from a handler
        // returns at the first test and the end is reported once.
        m_mode = next;
        m_editor.end();
        host->repaint();
        report(SX::sx_tool_pc_deact_text);
    }

    int indexOf(SX::Content::IObjectTrunk* t) const
    {
        // A trunk found by a search need not be the same pointer as the selected one for the same
        // object, so Equals is asked as well.
        for (size_t i = 0; i < m_sel.size(); ++i)
            if (m_sel[i] == t || m_sel[i]->Equals(t))
                return static_cast<int>(i);
        return -1;
    }
    void setSelection(std::vector<SX::Content::IObjectTrunk*> next, int primary)
    {
        if (next == m_sel && primary == m_primary)
            return;
        const bool changed = next != m_sel;
        // The new references are taken before drop gives up the old ones. The two lists often
        // share trunks, and a shared one could otherwise lose its last reference in between.
        for (SX::Content::IObjectTrunk* t : next)
            t->AddRef();
        drop();
        m_sel = std::move(next);
        // The page's content lives while a selected object of it may be used.
        if (!m_sel.empty() && !m_pageObject)
            m_pageObject = host->pageObject(static_cast<unsigned>(page));
        // An index outside the list is brought into it; -1 remains possible and means that no
        // object is primary.
        m_primary = m_sel.empty() ? -1 : std::clamp(primary, -1, static_cast<int>(m_sel.size()) - 1);
        host->repaint();
        // A new primary object alone is repainted but not reported as a change of the selection.
        if (changed)
            report(SX::sx_tool_pc_change_selection);
    }
    void drop()
    {
        std::vector<SX::Content::IObjectTrunk*> old;
        // The list is emptied before the releases, so m_sel does not show a released trunk. The
        // page goes last because it keeps the content of the trunks alive.
        old.swap(m_sel);
        m_primary = -1;
        for (SX::Content::IObjectTrunk* t : old)
            t->Release();
        if (m_pageObject)
            m_pageObject->Release();
        m_pageObject = nullptr;
    }
    void endDrag(bool cancelled)
    {
        // Noted before the flags are cleared, so that a cancel is reported only if a gesture was
        // really running.
        const bool was = drag || m_drawing;
        drag = m_drawing = false;
        forgetEdit();
        host->captureMouse(false);
        host->repaint();
        if (cancelled && was)
            report(SX::sx_tool_cancel);
    }
    SX::Content::IObjectTrunk* objectAt(int p, QPointF point)
    {
        SX::PDF::IPage* pg = host->pageObject(static_cast<unsigned>(p));
        if (!pg)
            return nullptr;
        SX::Content::IObjectTrunk* found = nullptr;
        try {
            SX::Content::IRichContent* content = pg->GetRichContent(0);
            SX::Content::IObjectFinder* finder = content ? content->CreateObjectFinder() : nullptr;
            if (finder) {
                finder->FindAtPoint(SX::sx_point{point.x(), point.y()}, SX::find_opt_reverse_find);
                SX::IRefObject* o = finder->FindNext();
                // The result comes with a reference that the caller releases. Something found that
                // is not a trunk is released here and counts as no hit.
                found = dynamic_cast<SX::Content::IObjectTrunk*>(o);
                if (o && !found)
                    o->Release();
            }
        } catch (SX::IException*) {
            found = nullptr;
        }
        pg->Release();
        return found;
    }
    bool objectBox(SX::Content::IObjectTrunk* trunk, QRectF* out)
    {
        SX::Content::IRichObject* o = trunk->Exists() ? trunk->GetTargetObject() : nullptr;
        if (!o)
            return false;
        SX::sx_matrix m;
        o->get_Transform(&m);
        SX::sx_rect r;
        // Passing the object's full transform gives the box in page space, which callers then map
        // to the view.
        o->GetBBox(m, &r);
        *out = QRectF(r.x, r.y, r.width, r.height);
        return true;
    }
    bool frameRect(QRectF* out)
    {
        if (m_sel.empty() || page < 0)
            return false;
        QRectF u;
        bool any = false;
        for (SX::Content::IObjectTrunk* t : m_sel) {
            QRectF b;
            if (objectBox(t, &b)) {
                // Objects without a box are skipped, and the first box found starts the union, so
                // the empty start value does not take part.
                u = any ? u.united(b) : b;
                any = true;
            }
        }
        if (!any)
            return false;
        // The padding is added after the mapping to the view, so the frame keeps the same distance
        // in pixels at any zoom.
        const double pad = look.padding * host->dipScale();
        *out = QRectF(host->pageToView(page, u.topLeft()), host->pageToView(page, u.bottomRight()))
                   .normalized()
                   .adjusted(-pad, -pad, pad, pad);
        return true;
    }
    // The page-space transformation of the drag so far.
    SX::sx_matrix dragMatrix() const
    {
        const double k = 1.0 / host->pixelsPerPoint();
        const QPointF d = (m_now - m_start) * k;
        // The frame at the press, padding included, taken back to page space. The selection itself
        // is unchanged until the release, so this stays the fixed base of the drag.
        const QRectF from(host->viewToPage(page, m_frame.topLeft()), host->viewToPage(page, m_frame.bottomRight()));
        if (m_zone == SX::tracker_zone_rotate) {
            const QPointF c = from.center();
            const QPointF s = host->viewToPage(page, m_start) - c, n = host->viewToPage(page, m_now) - c;
            double a = std::atan2(n.y(), n.x()) - std::atan2(s.y(), s.x());
            if (m_shift)
                a = std::round(a / kSnap) * kSnap;
            const double co = std::cos(a), si = std::sin(a);
            // Shift the centre to the origin, turn, and shift back. With the centre (100, 100) and
            // a turn of 90 degrees, (110, 100) goes to (10, 0), then (0, 10), and ends at (100,
            // 110).
            SX::sx_matrix m = {1, 0, 0, 1, -c.x(), -c.y()};
            m = multiply(m, SX::sx_matrix{co, si, -si, co, 0, 0});
            return multiply(m, SX::sx_matrix{1, 0, 0, 1, c.x(), c.y()});
        }
        if (isResize(m_zone)) {
            QRectF to = resized(from, m_zone, d);
            // The new width is held at 1 or more, so the factor cannot become zero or mirror the
            // objects; a frame without width is not scaled on that axis.
            double sx = from.width() > 0 ? std::max(to.width(), 1.0) / from.width() : 1.0;
            double sy = from.height() > 0 ? std::max(to.height(), 1.0) / from.height() : 1.0;
            if (m_shift)
                sx = sy = std::max(sx, sy);
            // The side or corner opposite the handle stays where it is.
            const bool left = m_zone == SX::tracker_zone_lt || m_zone == SX::tracker_zone_lb || m_zone == SX::tracker_zone_l;
            const bool top = m_zone == SX::tracker_zone_lt || m_zone == SX::tracker_zone_rt || m_zone == SX::tracker_zone_t;
            const double fx = left ? from.right() : from.left(), fy = top ? from.bottom() : from.top();
            // The shift keeps the fixed side in place: for fx = 50 and a factor of 2 it is -50, so
            // 50 stays at 50 while 100 goes to 150.
            return SX::sx_matrix{sx, 0, 0, sy, fx - fx * sx, fy - fy * sy};
        }
        return SX::sx_matrix{1, 0, 0, 1, d.x(), d.y()};
    }

    TextEditor m_editor{host, this};
    std::vector<SX::Content::IObjectTrunk*> m_sel;
    SX::PDF::IPage* m_pageObject = nullptr;
    int m_primary = -1;
    int m_mode = SX::Viewer::tool_pc_mode_select;
    unsigned m_hitTest = SX::ht_none;
    bool m_multi = false;
    // m_active says that the drag has passed the threshold, m_drawing that an add mode is drawing,
    // and m_shift is the key's state at the last mouse event of the drag.
    bool m_active = false, m_drawing = false, m_shift = false;
    unsigned m_resets = 0;   // ResetTool calls, to see one made by a handler
    int m_zone = 0;
    // In view pixels, and set only for drags of the frame; handle drags use m_geom or m_path
    // instead.
    QRectF m_frame;
    // m_start and m_now are in view pixels, m_a and m_b in page space.
    QPointF m_start, m_now, m_a, m_b;
    // A handle drag of the edit modes: the object, the handle and the geometry at the press.
    bool m_edit = false;
    // Owned by reference from beginEdit until forgetEdit or release takes it, so the pressed
    // object can be compared even after the selection has changed.
    SX::Content::IObjectTrunk* m_editTrunk = nullptr;
    int m_editIndex = -1;
    SX::sx_matrix m_editToPage{1, 0, 0, 1, 0, 0}, m_editFromPage{1, 0, 0, 1, 0, 0};
    ShapeGeom m_geom;
    PathData m_path;
};

} // namespace

Tool* createPageContentTool(ToolHost* host, int mode)
{
    return new PageContentTool(host, mode);
}

} // namespace pdfcore
