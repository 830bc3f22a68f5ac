// Where the mouse is on the engine's tracker, the cursor that follows from it, and the tracker's
// look for the current tool state. Selected shapes (content lines, arrows, circles and rectangles;
// line, polygon and polyline annotations) are hit-tested on an outline of their handle points.

#include "core/abstracttoolmode.h"
#include "core/abstracttoolmode_p.h"

#include "core/corehost.h"
#include "core/docwrapper.h"
#include "core/properties/propertyobjects.h"
#include "core/viewerhostwidget.h"
#include "shared/logging.h"
#include "shared/style.h"
#include "sx/sxconvert.h"
#include "sx/sxdebug.h"
#include "sx/sxexceptions.h"
#include "sx/sxglobal.h"

#include <sx/sxcontent.h>
#include <sx/sxenums.h>
#include <sx/sxpdf.h>
#include <sx/sxroot.h>
#include <sx/sxviewer.h>

#include <QPolygonF>

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

constexpr double kPi = 3.14159265358979323846;
// Side of the square around an outline point that counts as its handle, view pixels.
constexpr double kShapeHandleSide = 8.0;
// Distance from an open outline that counts as on it, view pixels at zoom 1.
constexpr double kLineHitDistance = 3.0;

// The points are in view space. A closed outline repeats its first point at the end, so a
// rectangle has five points.
struct Outline {
    QVector<QPointF> points;
    bool closed = false;
};

// Projects p onto the segment and clamps the result to its ends. For a = (0, 0) and b = (10, 0),
// the point (3, 4) gives t = 0.3 and distance 4, while (13, 4) is clamped to t = 1 and measured
// from b, giving 5.
double distanceToSegment(const QPointF& p, const QPointF& a, const QPointF& b)
{
    const QPointF ab = b - a;
    const double length2 = QPointF::dotProduct(ab, ab);
    // Both ends coincide, so the division below would be by zero; the distance to the single point
    // is used.
    if (length2 <= 0.0)
        return std::hypot(p.x() - a.x(), p.y() - a.y());
    const double t = std::clamp(QPointF::dotProduct(p - a, ab) / length2, 0.0, 1.0);
    const QPointF nearest = a + ab * t;
    return std::hypot(p.x() - nearest.x(), p.y() - nearest.y());
}

// The handle points of a content line, arrow, circle or rectangle in view space; false for other shapes.
bool contentShapeOutline(SX::Content::IShape* shape, const std::function<QPointF(const SX::sx_point&)>& toView,
                         Outline* outline)
{
    const int type = shape->get_ShapeType();
    QVector<QPointF> unit;
    if (type == SX::shape_type_simple_line || type == SX::shape_type_arrow) {
        // A line runs from the offset to the offset plus the scale, so its direction lies in the
        // signs and sizes of the scale. Offset (10, 10) with scale (30, -5) ends at (40, 5).
        unit = {{0, 0}, {1, 1}};
    } else if (type == SX::shape_type_circle) {
        // The four extreme points of the circle are its handles. The closed outline is the diamond
        // through them, and that diamond is what counts as the body.
        unit = {{0, -0.5}, {-0.5, 0}, {0, 0.5}, {0.5, 0}, {0, -0.5}};
        outline->closed = true;
    } else if (type == SX::shape_type_simple_rect) {
        // Closed shapes are built around their centre, so the unit points reach half a unit to
        // each side and the offset is the middle of the shape.
        unit = {{-0.5, -0.5}, {0.5, -0.5}, {0.5, 0.5}, {-0.5, 0.5}, {-0.5, -0.5}};
        outline->closed = true;
    } else {
        return false;
    }
    SX::sx_point offset{0, 0};
    shape->GetOffset(&offset);
    double sx = 1, sy = 1;
    shape->GetScale(&sx, &sy);
    // Only closed shapes are turned by their angle, given in degrees; for a line the scale already
    // holds the direction.
    const double angle = outline->closed ? shape->get_Angle() * kPi / 180.0 : 0.0;
    const double c = std::cos(angle), s = std::sin(angle);
    for (const QPointF& u : unit) {
        // Scales first, then rotates, then moves; another order would skew a rotated rectangle.
        // With offset (100, 50), scale 40 by 20 and 90 degrees, the corner (0.5, -0.5) becomes
        // (20, -10), turns to (10, 20) and lands on (110, 70).
        const double px = u.x() * sx, py = u.y() * sy;
        outline->points << toView({offset.x + px * c - py * s, offset.y + px * s + py * c});
    }
    return true;
}

// The points of a line, polygon or polyline annotation (a polygon's closed); false for other types.
bool annotOutlinePoints(SX::PDF::IAnnot* annot, int type, QVector<SX::sx_point>* points, bool* closed)
{
    // The type must be the annotation's own, because the casts here and below depend on it. The
    // points stay in the annotation's space and the caller maps them to the view.
    if (type == SX::PDF::annot_type_line) {
        auto* line = static_cast<SX::PDF::ILineAnnot*>(annot);
        SX::sx_point a{0, 0}, b{0, 0};
        line->GetPoints(&a, &b);
        *points = {a, b};
        return true;
    }
    if (type != SX::PDF::annot_type_polygon && type != SX::PDF::annot_type_polyline)
        return false;
    auto* polygon = static_cast<SX::PDF::IPolygonAnnot*>(annot);
    const unsigned count = polygon->get_VertexCount();
    for (unsigned i = 0; i < count; ++i) {
        SX::sx_point p{0, 0};
        polygon->GetVertex(i, &p);
        *points << p;
    }
    // The first point is added again to close the polygon, so a triangle A, B, C yields A, B, C,
    // A. The empty check is needed because first() requires an element.
    if (type == SX::PDF::annot_type_polygon && !points->isEmpty()) {
        *points << points->first();
        *closed = true;
    }
    // Also true if there are no vertices. The outline is then empty and zoneOnOutline() answers
    // None.
    return true;
}

// A handle, the body of a closed outline, or near an open one (within the hit distance at zoom).
Enums::TrackerZone zoneOnOutline(const Outline& outline, const QPointF& p, double zoom)
{
    // Handles are tested before the body so that a corner can be grabbed although it also touches
    // the inside. The square reaches 4 pixels each way, edges included: a handle at (100, 100)
    // takes (104, 96) but not (105, 100).
    for (const QPointF& handle : outline.points) {
        if (std::abs(p.x() - handle.x()) <= kShapeHandleSide / 2 && std::abs(p.y() - handle.y()) <= kShapeHandleSide / 2)
            return Enums::TrackerZone::ShapeHandle;
    }
    if (outline.closed) {
        // Inside a closed shape the mouse can take it by its body.
        return QPolygonF(outline.points).containsPoint(p, Qt::OddEvenFill) ? Enums::TrackerZone::Move : Enums::TrackerZone::None;
    }
    // Starts at 1 because each step joins a point with the one before; fewer than two points make
    // no segment. The limit grows with the zoom, so at zoom 2 a point must be nearer than 6 pixels
    // and at zoom 0.5 nearer than 1.5.
    for (int i = 1; i < outline.points.size(); ++i) {
        if (distanceToSegment(p, outline.points.at(i - 1), outline.points.at(i)) < zoom * kLineHitDistance)
            return Enums::TrackerZone::Move;
    }
    return Enums::TrackerZone::None;
}

// Zones the switch does not know become None. ShapeHandle does not come from here; only
// zoneOnOutline() gives it.
Enums::TrackerZone fromEngineZone(int zone)
{
    using Z = Enums::TrackerZone;
    switch (zone) {
    case SX::tracker_zone_body: return Z::Body;
    case SX::tracker_zone_lt: return Z::SizeTopLeft;
    case SX::tracker_zone_rt: return Z::SizeTopRight;
    case SX::tracker_zone_lb: return Z::SizeBottomLeft;
    case SX::tracker_zone_rb: return Z::SizeBottomRight;
    case SX::tracker_zone_l: return Z::SizeLeft;
    case SX::tracker_zone_t: return Z::SizeTop;
    case SX::tracker_zone_r: return Z::SizeRight;
    case SX::tracker_zone_b: return Z::SizeBottom;
    case SX::tracker_zone_move: return Z::Move;
    case SX::tracker_zone_rotate: return Z::Rotate;
    default: return Z::None;
    }
}

// The accent of the application style (role 1021) and grey, as engine colours; made once.
const SX::sx_color& accentColor()
{
    // The fixed colour steps in if there is no style object or its colour is invalid. As the value
    // is static, a later change of style does not reach it, and references to it stay valid.
    static const SX::sx_color accent = [] {
        const Style* style = Style::instance();
        const QColor c = style ? style->color(1021) : QColor();
        return SX::fromQColor(c.isValid() ? c : QColor(0xE2, 0x29, 0x4B));
    }();
    return accent;
}

const SX::sx_color& greyColor()
{
    static const SX::sx_color grey = SX::fromQColor(QColor(Qt::gray));
    return grey;
}

const SX::sx_color& whiteColor()
{
    static const SX::sx_color white = SX::fromQColor(QColor(Qt::white));
    return white;
}

// The annotation's own colour as 8-bit RGB; the accent when it has none.
SX::sx_color annotColor(SX::PDF::IAnnot* annot)
{
    const SX::sx_color* c =
        SX::guarded(QStringLiteral("sxAnnot->get_Color()"), [annot] { return annot->get_Color(); }, static_cast<const SX::sx_color*>(nullptr));
    const QColor q = SX::toQColor(c);
    return q.isValid() ? SX::fromQColor(q) : accentColor();
}

// Null and a failed call both give 0, which also matches no bit when the type is tested against a
// mask.
int annotTypeOf(SX::PDF::IAnnot* annot)
{
    return annot ? SX::guarded(QStringLiteral("sxAnnot->get_Type()"), [annot] { return annot->get_Type(); }, 0) : 0;
}


// Runs one group of tracker style calls, guarded.
template <class F>
void style(const char* context, F&& calls)
{
    // The calls of a group share one guard, so a failure skips the rest of that group but not the
    // code after it.
    SX::guarded(QString::fromLatin1(context), calls);
}

// The tracker of page content in a mode of the page-content tool state.
void styleContentTracker(SX::Viewer::IToolStatePageContent* pc, SX::Viewer::ITrackerStyle* tracker,
                         SX::Viewer::IHandleStyle* handles)
{
    const SX::sx_color& accent = accentColor();
    const SX::sx_color& grey = greyColor();
    const SX::sx_color& white = whiteColor();
    // The branches below cover selecting, editing and adding. In any other mode the tracker keeps
    // the look it had.
    const int mode = SX::guarded(QStringLiteral("sxToolStatePageContent->get_Mode()"), [pc] { return pc->get_Mode(); }, 0);
    if (mode == SX::Viewer::tool_pc_mode_select) {
        qCDebug(lcToolsTracker) << "Change tracker style to: Select PC";
        style("AbstractToolMode::updateTrackerStyle select", [&] {
            tracker->set_Kind(SX::tracker_kind_rotate);
            tracker->SetFrame(&accent, nullptr, 1.0);
            tracker->SetItemFrames(&grey, 1.0);
            handles->SetHandles(&accent, &white, 5.0);
            handles->SetRotateHandle(&accent, &white, 5.0, 15.0);
        });
    } else if (mode == SX::Viewer::tool_pc_mode_edit_text) {
        qCDebug(lcToolsTracker) << "Change tracker style to: Edit PC Text";
        style("AbstractToolMode::updateTrackerStyle edit text", [&] {
            // Text editing shows a plain frame: the padding is set to zero and the handles get no
            // second colour and size 0.
            tracker->set_Kind(SX::tracker_kind_frame);
            tracker->SetFrame(&accent, nullptr, 1.0);
            tracker->set_Padding(0.0);
            handles->SetHandles(&accent, nullptr, 0.0);
        });
    } else if (mode == SX::Viewer::tool_pc_mode_edit_vector || mode == SX::Viewer::tool_pc_mode_edit_shape) {
        qCDebug(lcToolsTracker) << "Change tracker style to: Edit PC shape";
        style("AbstractToolMode::updateTrackerStyle edit shape", [&] {
            tracker->set_Kind(SX::tracker_kind_rotate);
            // The frame is given width 0.0 and the shape's own points are marked instead. In the
            // edit-shape mode these are the points that trackerZoneAtViewPos() tests.
            tracker->SetFrame(&accent, nullptr, 0.0);
            handles->SetShapeHandles(&accent, 5.0);
        });
    } else if (mode >= SX::Viewer::tool_pc_mode_add && mode <= SX::Viewer::tool_pc_mode_add_shape) {
        qCDebug(lcToolsTracker) << "Change tracker style to: Draw PC Shape";
        style("AbstractToolMode::updateTrackerStyle draw", [&] {
            tracker->set_Kind(SX::tracker_kind_none);
            tracker->SetPreview(&grey, 1.0, 127);
        });
    }
}

// The tracker of a shape annotation: its handles in its own colour.
void styleShapeTracker(SX::Viewer::IToolState* state, SX::Viewer::IToolStateShape* shapeState,
                       SX::Viewer::ITrackerStyle* tracker, SX::Viewer::IHandleStyle* handles)
{
    const SX::sx_color& accent = accentColor();
    const SX::sx_color& white = whiteColor();
    SX::ObjPtr<SX::PDF::IAnnot> annot(
        SX::guarded(QStringLiteral("sxToolStateShape->get_Shape()"), [shapeState] { return shapeState->get_Shape(); }, nullptr));
    // Without a current annotation nothing is set, so the previous look remains.
    if (annot) {
        // The accent frame is set first for every type, and the branches below add to it or
        // override it. A type without a branch keeps just this frame.
        style("AbstractToolMode::updateTrackerStyle shape", [&] { tracker->SetFrame(&accent, nullptr, 1.0); });
        const int type = annotTypeOf(annot.get());
        const SX::sx_color own = annotColor(annot.get());
        // These are the same three types for which annotOutlinePoints() supplies an outline, so
        // the handles shown are the ones that can be hit.
        if (type == SX::PDF::annot_type_line || type == SX::PDF::annot_type_polygon || type == SX::PDF::annot_type_polyline) {
            qCDebug(lcToolsTracker) << "Change tracker style to: Line/Polygon/Polyline Annot";
            style("AbstractToolMode::updateTrackerStyle line", [&] { handles->SetShapeHandles(&own, 5.0); });
        } else if (type == SX::PDF::annot_type_square) {
            const int activity = SX::guarded(QStringLiteral("sxToolState->get_Activity()"),
                                             [state] { return int(state->get_Activity()); }, 0);
            qCDebug(lcToolsTracker).noquote() << "Change tracker style to: Square Annot, activity:"
                                              << SX::Debug::toolActToString(activity);
            // While a square is being drawn its frame has the annotation's own colour; afterwards
            // it changes to the accent.
            const bool creating = activity == SX::sx_tool_shape_create;
            style("AbstractToolMode::updateTrackerStyle square", [&] {
                tracker->set_Kind(SX::tracker_kind_handles);
                tracker->SetFrame(creating ? &own : &accent, nullptr, 1.0);
            });
        } else if (type == SX::PDF::annot_type_circle) {
            qCDebug(lcToolsTracker) << "Change tracker style to: Circle Annot";
            style("AbstractToolMode::updateTrackerStyle circle", [&] {
                tracker->set_Kind(SX::tracker_kind_handles);
                handles->SetHandles(&own, &white, 5.0);
            });
        }
    }
}
} // namespace

// Asks the engine for the zone first. If a single selected content shape, or the current line,
// polygon or polyline annotation, provides an outline, that answer is replaced by a test against
// the outline. In all other cases the engine's zone stands.
Enums::TrackerZone AbstractToolMode::trackerZoneAtViewPos(const SX::sx_point& viewPos) const
{
    SX::Viewer::IToolState* state = sxToolState();
    if (!state)
        return Enums::TrackerZone::None;
    // The engine takes whole pixels, and lround() rounds to the nearest, so 10.6 becomes 11 where
    // a plain cast would give 10. The outline test at the end uses the unrounded position.
    const int x = int(std::lround(viewPos.x));
    const int y = int(std::lround(viewPos.y));
    int engineZone = SX::tracker_zone_none;
    QString failure;
    if (!SX::guardedWithCode(QStringLiteral("sxToolState->GetTrackerZone()"), [&] { engineZone = state->GetTrackerZone(x, y); },
                             failure)) {
        qWarning().noquote() << "Can't GetTrackerZone(" + SX::Debug::pointToString(viewPos) + "):" << failure;
        // A failed call counts as no zone, whatever it may have written before it failed. The
        // outline test can still find one.
        engineZone = SX::tracker_zone_none;
    }

    bool hasOutline = false;
    Outline outline;
    const int page = SX::guarded(QStringLiteral("sxToolState->get_Page()"), [state] { return state->get_Page(); }, -1);
    // Uses the page of the tool state, not the page under the mouse, since the selected shape
    // belongs to the former.
    const auto toView = [this, page](const SX::sx_point& onPage) {
        const SX::sx_point v = mapPageToView(onPage, page);
        return QPointF(v.x, v.y);
    };
    if (SX::Viewer::IToolStatePageContent* pc = sxToolStatePageContent()) {
        const int mode = SX::guarded(QStringLiteral("sxToolStatePageContent->get_Mode()"), [pc] { return pc->get_Mode(); }, 0);
        const unsigned count =
            SX::guarded(QStringLiteral("sxToolStatePageContent->get_SelectionCount()"), [pc] { return pc->get_SelectionCount(); }, 0u);
        // An outline is used only for exactly one selected object. The rotate zone is left to the
        // engine because the outline test knows no such zone and would lose it.
        if (count == 1 && engineZone != SX::tracker_zone_rotate &&
            (mode == SX::Viewer::tool_pc_mode_select || mode == SX::Viewer::tool_pc_mode_edit_shape)) {
            SX::guarded(QStringLiteral("AbstractToolMode::trackerZoneAtViewPos shape outline"), [&] {
                SX::ObjPtr<SX::Content::IObjectTrunk> trunk(pc->GetSelection(0));
                // The object may be gone from the page while it is still selected. Returning
                // leaves hasOutline false, so the engine's zone is used.
                if (!trunk || !trunk->Exists())
                    return;
                SX::Content::IRichObject* target = trunk->GetTargetObject();
                // Only a group can carry a shape, and the cast is valid only after the type check.
                // Other content ends up with a null shape and so without an outline.
                auto* group = target && target->get_RichType() == SX::rich_type_group ? static_cast<SX::Content::IRichGroup*>(target) : nullptr;
                SX::Content::IShape* shape = group ? group->get_Shape() : nullptr;
                hasOutline = shape && contentShapeOutline(shape, toView, &outline);
            });
        }
    } else if (SX::Viewer::IToolStateShape* shapeState = sxToolStateShape()) {
        SX::ObjPtr<SX::PDF::IAnnot> annot(
            SX::guarded(QStringLiteral("sxToolStateShape->get_Shape()"), [shapeState] { return shapeState->get_Shape(); }, nullptr));
        const int activity = SX::guarded(QStringLiteral("sxToolState->get_Activity()"), [state] { return int(state->get_Activity()); }, 0);
        // During creation the annotation's points are left out and the engine's zone applies.
        if (annot && activity != SX::sx_tool_shape_create) {
            const int type = annotTypeOf(annot.get());
            QVector<SX::sx_point> points;
            SX::guarded(QStringLiteral("AbstractToolMode::trackerZoneAtViewPos annotation outline"),
                        [&] { hasOutline = annotOutlinePoints(annot.get(), type, &points, &outline.closed); });
            // Annotation points need the page matrix before the mapping to the view, as in
            // annotViewRect(). Content shapes above go straight through toView.
            const SX::sx_matrix m = pageMatrix(page);
            SX::IMatrixUtility* utility = SX::sdkMatrix();
            // Each point is a copy because TransformPoint() changes it in place. If the matrix
            // helper is missing, the point is mapped without that step.
            for (SX::sx_point p : points) {
                if (utility)
                    SX::guarded(QStringLiteral("IMatrixUtility::TransformPoint()"), [&] { utility->TransformPoint(m, &p); });
                outline.points << toView(p);
            }
        }
    }

    if (!hasOutline)
        return fromEngineZone(engineZone);
    SX::Viewer::ICanvas* canvas = sxCanvas;
    // Without a canvas, or if the call fails, zoom 1 is assumed, which keeps the hit distance at 3
    // pixels.
    const double zoom = canvas ? SX::guarded(QStringLiteral("sxCanvas->get_Zoom()"), [canvas] { return canvas->get_Zoom(); }, 1.0) : 1.0;
    return zoneOnOutline(outline, QPointF(viewPos.x, viewPos.y), zoom);
}

bool AbstractToolMode::isOverTracker(const SX::sx_point& viewPos) const
{
    return trackerZoneAtViewPos(viewPos) != Enums::TrackerZone::None;
}

// Defined by exclusion: resize, rotate and shape handles all count, and so would any zone added
// later unless it is listed here.
bool AbstractToolMode::isHandleZone(Enums::TrackerZone zone)
{
    return zone != Enums::TrackerZone::None && zone != Enums::TrackerZone::Move && zone != Enums::TrackerZone::Body;
}

// Opposite corners and opposite sides share a cursor since they resize along the same axis. Body
// falls to the default and shows the arrow like None; only Move shows the move cursor.
CursorsProvider::CursorType AbstractToolMode::cursorForTrackerZone(const SX::sx_point& viewPos) const
{
    if (!sxToolState())
        return CursorsProvider::Arrow;
    using Z = Enums::TrackerZone;
    switch (trackerZoneAtViewPos(viewPos)) {
    case Z::Move: return CursorsProvider::Move;
    case Z::SizeTopLeft:
    case Z::SizeBottomRight: return CursorsProvider::ResizeDiagTLBR;
    case Z::SizeTopRight:
    case Z::SizeBottomLeft: return CursorsProvider::ResizeDiagTRBL;
    case Z::SizeTop:
    case Z::SizeBottom: return CursorsProvider::ResizeVer;
    case Z::SizeLeft:
    case Z::SizeRight: return CursorsProvider::ResizeHor;
    case Z::Rotate: return CursorsProvider::Rotate;
    case Z::ShapeHandle: return CursorsProvider::SelectArrow;
    default: return CursorsProvider::Arrow;
    }
}

// Redraws the hover outline and then picks the cursor. Forced hand mode comes before the tracker
// zone, and without a known mouse position the arrow is used.
void AbstractToolMode::refreshCursor()
{
    updateObjectUnderCursorOutline();
    CursorsProvider::CursorType type = CursorsProvider::Arrow;
    if (d->forcedHandMode)
        type = isHandDragActive() ? CursorsProvider::ClosedHand : CursorsProvider::OpenHand;
    else if (!d->lastMousePos.isNull())
        type = cursorForTrackerZone(SX::fromQPoint(d->lastMousePos));
    // Stored before the host is looked up, so cursorType() gives the right answer even if there is
    // no widget to set the cursor on.
    d->cursorType = type;
    CoreHost* coreHost = CoreHost::instance();
    CursorsProvider* cursors = coreHost ? coreHost->cursorsProvider() : nullptr;
    ViewerHostWidget* host = doc ? doc->viewerHostWidget() : nullptr;
    if (cursors && host)
        host->setCursorType(cursors->cursor(type));
}

CursorsProvider::CursorType AbstractToolMode::cursorType() const
{
    return d->cursorType;
}

// Styles the tracker for whichever tool state is active. updateSelection() calls it after storing
// the new items, since the annotation branch reads them.
void AbstractToolMode::updateTrackerStyle()
{
    SX::Viewer::IToolState* state = sxToolState();
    if (!state)
        return;
    const SX::sx_color& accent = accentColor();
    const SX::sx_color& grey = greyColor();
    const SX::sx_color& white = whiteColor();
    SX::Viewer::ITrackerStyle* tracker =
        SX::guarded(QStringLiteral("sxToolState->get_TrackerStyle()"), [state] { return state->get_TrackerStyle(); }, nullptr);
    SX::Viewer::IHandleStyle* handles =
        SX::guarded(QStringLiteral("sxToolState->get_HandleStyle()"), [state] { return state->get_HandleStyle(); }, nullptr);

    // Both style objects are needed. If one is missing the styling is skipped, yet the viewer is
    // still invalidated at the end.
    if (!tracker || !handles) {
        // Nothing to style.
    } else if (SX::Viewer::IToolStatePageContent* pc = sxToolStatePageContent()) {
        styleContentTracker(pc, tracker, handles);
    } else if (SX::Viewer::IToolStateAnnot* annots = sxToolStateAnnot()) {
        int kind = SX::tracker_kind_handles;
        // Only a single annotation can switch to the plain frame; several at once, or none, keep
        // the handles.
        if (selection.items.size() == 1) {
            SX::IRefObject* only = selection.items.first().object();
            // An item that is not an annotation gives null here and so type 0, which leaves the
            // handles in place.
            const int type = annotTypeOf(
                SX::guarded(QStringLiteral("get_ObjectKind()"), [only] { return PropertyObjects::asAnnot(only); }, nullptr));
            // The types are bit flags, so a single AND checks all six. A highlight matches the
            // mask and gets a frame without resize handles, while a square does not match.
            const int framed = SX::PDF::annot_type_freetext | SX::PDF::annot_type_text | SX::PDF::annot_type_highlight |
                               SX::PDF::annot_type_underline | SX::PDF::annot_type_strikeout | SX::PDF::annot_type_squiggly;
            if (type & framed)
                kind = SX::tracker_kind_frame;
        }
        Q_UNUSED(annots)
        qCDebug(lcToolsTracker) << "Change tracker style to: Annot" << kind;
        style("AbstractToolMode::updateTrackerStyle annot", [&] {
            tracker->set_Kind(kind);
            tracker->SetFrame(&accent, nullptr, 1.0);
            tracker->SetItemFrames(&grey, 1.0);
            handles->SetHandles(&accent, &white, 5.0);
        });
    } else if (sxToolStateFreeText()) {
        qCDebug(lcToolsTracker) << "Change tracker style to: Typewriter Annot";
        // Only the kind and the frame are set for free text; the handle style is left untouched.
        style("AbstractToolMode::updateTrackerStyle free text", [&] {
            tracker->set_Kind(SX::tracker_kind_frame);
            tracker->SetFrame(&accent, nullptr, 1.0);
        });
    } else if (SX::Viewer::IToolStateShape* shapeState = sxToolStateShape()) {
        styleShapeTracker(state, shapeState, tracker, handles);
    }
    if (doc)
        doc->invalidateViewer(false, false);
}
