/*
 * Turns the parameters of a shape (offset, size, angle, corner radius, arrow head) into the paths
 * of the vector items in its group. The setters only change the parameters, after folding any
 * matrix of the group into them; Update then rebuilds the paths under the document's lock and has
 * the content written. The getters compute the folded values without storing them. For storage,
 * marker writes the parameters into the operator that opens the group's marked-content section,
 * and recognizeShape reads them back from there.
 */
#include "shape.h"

#include "graphics.h"

#include "../doc/doccore.h"
#include "../core/error.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace pdfcore {

namespace {

using Pt = SX::sx_point;

const double kPi = 3.14159265358979323846;
// Control-point distance of a quarter circle drawn with one cubic Bezier curve.
const double kKappa = 0.5522847498;

// Decides how size and angle are read. For an open type the size is the signed vector from the
// start point to the end point and the angle is not used in drawing; for the others the size is
// the extent around the centre.
bool isOpenType(int type)
{
    return type >= SX::shape_type_simple_line && type <= 10;
}

// These types need a second item in the group, because the head is a path of its own next to the
// line.
bool hasHead(int type)
{
    return type == SX::shape_type_arrow || type == SX::shape_type_double_arrow ||
           type == SX::shape_type_helbow_arrow;
}

// Appends path operators, points given in the shape's local space (centred on the offset, size
// applied, not yet rotated) and placed by rotation about the offset. Open shapes give page points
// as they are, so the origin stays at zero for them.
struct Builder {
    Pt origin{0, 0};
    double c = 1, s = 0;
    PathData data;

    // Rotates about the local origin, then shifts. With c = 0, s = 1 and origin (10, 20), the
    // point (1, 0) lands on (10, 21): a positive angle turns clockwise on the page, where y points
    // down.
    Pt place(Pt p) const { return {origin.x + p.x * c - p.y * s, origin.y + p.x * s + p.y * c}; }
    // Takes at most three points, as a segment has room for six numbers.
    void push(PathSeg::Op op, std::initializer_list<Pt> pts)
    {
        PathSeg seg{op, {0, 0, 0, 0, 0, 0}};
        int i = 0;
        for (Pt p : pts) {
            const Pt q = place(p);
            seg.p[i++] = float(q.x);
            seg.p[i++] = float(q.y);
        }
        data.push_back(seg);
    }
    void move(Pt p) { push(PathSeg::Move, {p}); }
    void line(Pt p) { push(PathSeg::Line, {p}); }
    void curve(Pt a, Pt b, Pt e) { push(PathSeg::Curve, {a, b, e}); }
    void close() { data.push_back(PathSeg{PathSeg::Close, {0, 0, 0, 0, 0, 0}}); }
    // Needs at least one point, as the first becomes the start of the path.
    void polygon(const std::vector<Pt>& pts)
    {
        move(pts[0]);
        for (size_t i = 1; i < pts.size(); ++i)
            line(pts[i]);
        close();
    }
};

// A negative f steps backwards along b.
Pt add(Pt a, Pt b, double f = 1) { return {a.x + b.x * f, a.y + b.y * f}; }

// A closed triangle with its tip at tip, pointing along the unit direction d.
void head(Builder& b, Pt tip, Pt d, double length, double width)
{
    // Tip (100, 50), d (1, 0), length 10 and width 6 give the base (90, 50), the normal (0, 1) and
    // the corners (90, 53) and (90, 47).
    const Pt base = add(tip, d, -length);
    const Pt n{-d.y, d.x};
    b.polygon({tip, add(base, n, width / 2), add(base, n, -width / 2)});
}

// Two equal points have no direction; (1, 0) avoids a division by zero and still gives a head a
// way to point.
Pt direction(Pt from, Pt to)
{
    const double dx = to.x - from.x, dy = to.y - from.y, len = std::hypot(dx, dy);
    return len > 0 ? Pt{dx / len, dy / len} : Pt{1, 0};
}

enum Corner { Square, Snip, Round };

// A rectangle of half extents ax, ay with the corners top-left, top-right, bottom-right,
// bottom-left (page space is y down) cut or rounded by r.
void cornerRect(Builder& b, double ax, double ay, double r, const Corner (&k)[4])
{
    const Pt corners[4] = {{-ax, -ay}, {ax, -ay}, {ax, ay}, {-ax, ay}};
    const Pt dirs[4] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}}; // edge leaving each corner
    // Starts in the middle of the top edge, so that all four corners, the top-left one coming
    // last, are handled alike by the loop. The caller keeps r within the smaller of ax and ay.
    b.move({0, -ay});
    for (int step = 1; step <= 4; ++step) {
        const int i = step % 4;
        const Pt in = dirs[(i + 3) % 4], out = dirs[i];
        const Pt c = corners[i];
        if (k[i] == Square || r <= 0) {
            b.line(c);
            continue;
        }
        // The cut begins r before the corner and ends r after it. For the top-right corner with ax
        // 50, ay 30 and r 10, p1 is (40, -30) and p2 is (50, -20); a rounded corner gets the
        // control points (45.52, -30) and (50, -25.52).
        const Pt p1 = add(c, in, -r), p2 = add(c, out, r);
        b.line(p1);
        if (k[i] == Snip)
            b.line(p2);
        else
            b.curve(add(p1, in, kKappa * r), add(p2, out, -kKappa * r), p2);
    }
    b.close();
}

// Unit outlines of the polygon shapes, fitted to the unit square around the origin.
std::vector<Pt> unitPolygon(int type)
{
    std::vector<Pt> pts;
    switch (type) {
    case SX::shape_type_triangle: pts = {{0, -0.5}, {0.5, 0.5}, {-0.5, 0.5}}; break;
    case SX::shape_type_rhombus: pts = {{0, -0.5}, {0.5, 0}, {0, 0.5}, {-0.5, 0}}; break;
    case SX::shape_type_trapezoid: pts = {{-0.25, -0.5}, {0.25, -0.5}, {0.5, 0.5}, {-0.5, 0.5}}; break;
    case SX::shape_type_left_parallelogram: pts = {{-0.5, -0.5}, {0.25, -0.5}, {0.5, 0.5}, {-0.25, 0.5}}; break;
    case SX::shape_type_right_parallelogram: pts = {{-0.25, -0.5}, {0.5, -0.5}, {0.25, 0.5}, {-0.5, 0.5}}; break;
    case SX::shape_type_hexagon: pts = {{-0.25, -0.5}, {0.25, -0.5}, {0.5, 0}, {0.25, 0.5}, {-0.25, 0.5}, {-0.5, 0}}; break;
    case SX::shape_type_pentagon: {
        // The bounds start inverted; this works because each coordinate on the unit circle lies
        // between -1 and 1.
        double y0 = 1, y1 = -1, x0 = 1, x1 = -1;
        for (int i = 0; i < 5; ++i) {
            // The first vertex is at -90 degrees, which is the top with y down.
            const double a = (-90 + 72 * i) * kPi / 180;
            pts.push_back({std::cos(a), std::sin(a)});
            x0 = std::min(x0, pts.back().x), x1 = std::max(x1, pts.back().x);
            y0 = std::min(y0, pts.back().y), y1 = std::max(y1, pts.back().y);
        }
        // The vertices do not fill the circle's box (y runs from -1 to about 0.81), so they are
        // stretched to the unit square; otherwise the pentagon would come out smaller than the
        // shape's size.
        for (Pt& p : pts)
            p = {(p.x - x0) / (x1 - x0) - 0.5, (p.y - y0) / (y1 - y0) - 0.5};
        break;
    }
    default: break;
    }
    return pts;
}

// False means that the type has no special corners; k is then left unset and must not be read.
bool cornersOf(int type, Corner (&k)[4])
{
    const Corner S = Square, N = Snip, R = Round;
    // top-left, top-right, bottom-right, bottom-left
    switch (type) {
    case SX::shape_type_rounded_rect: k[0] = R, k[1] = R, k[2] = R, k[3] = R; return true;
    case SX::shape_type_strunc_rect: k[0] = S, k[1] = N, k[2] = S, k[3] = S; return true;
    case SX::shape_type_rtrunc_rect: k[0] = S, k[1] = R, k[2] = S, k[3] = S; return true;
    case SX::shape_type_strunc_dblrect: k[0] = N, k[1] = N, k[2] = S, k[3] = S; return true;
    case SX::shape_type_rtrunc_dblrect: k[0] = R, k[1] = R, k[2] = S, k[3] = S; return true;
    case SX::shape_type_strunc_diagrect: k[0] = N, k[1] = S, k[2] = N, k[3] = S; return true;
    case SX::shape_type_rtrunc_diagrect: k[0] = R, k[1] = S, k[2] = R, k[3] = S; return true;
    case SX::shape_type_mtrunc_rect: k[0] = R, k[1] = N, k[2] = S, k[3] = S; return true;
    case SX::shape_type_mtrunc_dblrect: k[0] = R, k[1] = N, k[2] = N, k[3] = R; return true;
    case SX::shape_type_mtrunc_diagrect: k[0] = R, k[1] = S, k[2] = N, k[3] = S; return true;
    default: return false;
    }
}

// The fallback also covers an array that is missing altogether, since MuPDF returns null for an
// element of something that is not an array.
double number(fz_context* ctx, pdf_obj* array, int i, double fallback)
{
    pdf_obj* v = pdf_array_get(ctx, array, i);
    return pdf_is_number(ctx, v) ? pdf_to_real(ctx, v) : fallback;
}

// The comparison is exact on purpose of use: fold stores a literal identity, and a matrix that
// differs at all still has to be folded.
bool isIdentity(const SX::sx_matrix& m)
{
    return m.m11 == 1 && m.m12 == 0 && m.m21 == 0 && m.m22 == 1 && m.dx == 0 && m.dy == 0;
}

} // namespace

// Values between the open and the closed range are refused, as they have no name in the tables of
// shapeTypeName.
bool shapeTypeKnown(int type)
{
    return type == 0 || (type >= SX::shape_type_simple_line && type <= SX::shape_type_helbow_arrow) ||
           (type >= SX::shape_type_circle && type <= SX::shape_type_hexagon);
}

// Both tables are indexed by the type's value, the second one counted from the circle, so their
// order must follow that of the constants.
const char* shapeTypeName(int type)
{
    static const char* const open[] = {"shape_type_unknown",     "shape_type_simple_line", "shape_type_simple_curve",
                                       "shape_type_arrow",       "shape_type_double_arrow", "shape_type_helbow",
                                       "shape_type_helbow_arrow"};
    static const char* const closed[] = {
        "shape_type_circle",          "shape_type_simple_rect",     "shape_type_rounded_rect",
        "shape_type_strunc_rect",     "shape_type_rtrunc_rect",     "shape_type_strunc_dblrect",
        "shape_type_rtrunc_dblrect",  "shape_type_strunc_diagrect", "shape_type_rtrunc_diagrect",
        "shape_type_mtrunc_rect",     "shape_type_mtrunc_dblrect",  "shape_type_mtrunc_diagrect",
        "shape_type_triangle",        "shape_type_rhombus",         "shape_type_trapezoid",
        "shape_type_left_parallelogram", "shape_type_right_parallelogram", "shape_type_pentagon",
        "shape_type_hexagon"};
    if (type >= 0 && type <= SX::shape_type_helbow_arrow)
        return open[type];
    if (type >= SX::shape_type_circle && type <= SX::shape_type_hexagon)
        return closed[type - SX::shape_type_circle];
    return "shape_type_unknown";
}

ShapeImpl::ShapeImpl(GroupObject* group, int t) : type(t), m_group(group) {}

// Fails when the shape has no group any more, which can happen because callers may hold the shape
// longer than the group lives.
GroupObject* ShapeImpl::group()
{
    if (!m_group)
        fail(SX::SxErrorInvalidUse, "the shape's object was deleted");
    return m_group;
}

// The geometry with the group's matrix applied, leaving both unchanged. Without a group or with an
// identity matrix it is the stored one.
ShapeImpl::Geometry ShapeImpl::folded() const
{
    Geometry g{offset, sx, sy, angle};
    if (!m_group || isIdentity(m_group->matrix))
        return g;
    const SX::sx_matrix& m = m_group->matrix;
    g.offset = transform(m, offset);
    if (isOpenType(type)) {
        // The size is a vector here, so dx and dy play no part. A quarter turn {0, 1, -1, 0} takes
        // (4, 1) to (-1, 4).
        g.sx = m.m11 * sx + m.m21 * sy;
        g.sy = m.m12 * sx + m.m22 * sy;
    } else {
        // The lengths of the matrix's two axes scale the size, and the direction of its x axis
        // adds to the angle: {0, 2, -2, 0} turns size (10, 5) into (20, 10) and adds 90 degrees.
        g.sx = sx * std::hypot(m.m11, m.m12);
        g.sy = sy * std::hypot(m.m21, m.m22);
        g.angle = angle + std::atan2(m.m12, m.m11) * 180 / kPi;
    }
    return g;
}

// Moves the group's matrix into the parameters and resets it, so that a value set afterwards is
// not transformed a second time. With an identity matrix it returns early and rebuilds nothing.
void ShapeImpl::fold()
{
    GroupObject* g = group();
    if (isIdentity(g->matrix))
        return;
    const Geometry f = folded();
    offset = f.offset;
    sx = f.sx;
    sy = f.sy;
    angle = f.angle;
    // The items' space becomes the owner's: what was read maps into it through the old matrix.
    const SX::sx_matrix& m = g->matrix;
    fz_matrix& u = g->children()->userToOwner;
    u = fz_concat(u, fz_make_matrix(float(m.m11), float(m.m12), float(m.m21), float(m.m22), float(m.dx), float(m.dy)));
    // Has to come after the concatenation above, because m refers to this very matrix.
    g->matrix = {1, 0, 0, 1, 0, 0};
    rebuild();
}

void ShapeImpl::GetOffset(SX::sx_point* out)
{
    guarded("IShape::GetOffset", [&] {
        if (!out)
            fail(SX::SxErrorInvalidParam, "null point");
        // Called for its check alone: folded would quietly answer for a shape without a group.
        group();
        *out = folded().offset;
    });
}

void ShapeImpl::SetOffset(const SX::sx_point& p)
{
    guarded("IShape::SetOffset", [&] {
        if (!std::isfinite(p.x) || !std::isfinite(p.y))
            fail(SX::SxErrorInvalidParam, "offset not finite");
        // Fold before assigning. With a matrix that shifts by 5, an offset of 30 stored without
        // folding would read back as 35.
        fold();
        offset = p;
    });
}

void ShapeImpl::GetScale(double* x, double* y)
{
    guarded("IShape::GetScale", [&] {
        group();
        const Geometry f = folded();
        if (x)
            *x = f.sx;
        if (y)
            *y = f.sy;
    });
}

// The values are the new size itself, not factors on the old one. The paths follow at the next
// Update.
void ShapeImpl::SetScale(double x, double y)
{
    guarded("IShape::SetScale", [&] {
        if (!std::isfinite(x) || !std::isfinite(y))
            fail(SX::SxErrorInvalidParam, "size not finite");
        fold();
        sx = x;
        sy = y;
    });
}

double ShapeImpl::get_Angle()
{
    return guarded("IShape::get_Angle", [&] {
        group();
        return folded().angle;
    });
}

void ShapeImpl::set_Angle(double degrees)
{
    guarded("IShape::set_Angle", [&] {
        if (!std::isfinite(degrees))
            fail(SX::SxErrorInvalidParam, "angle not finite");
        fold();
        angle = degrees;
    });
}

void ShapeImpl::set_CornerRadius(double radius)
{
    guarded("IShape::set_CornerRadius", [&] {
        if (!std::isfinite(radius))
            fail(SX::SxErrorInvalidParam, "corner radius not finite");
        // Any negative radius is stored as -1, which stands for the automatic radius that rebuild
        // derives from the size.
        cornerRadius = radius < 0 ? -1 : radius;
    });
}

SX::IString* ShapeImpl::get_Description()
{
    return guarded("IShape::get_Description", [&]() -> SX::IString* {
        group();
        const Geometry f = folded();
        char buf[256];
        std::snprintf(buf, sizeof buf, "%s (%g, %g, %g, %g)", shapeTypeName(type), f.offset.x, f.offset.y, f.sx, f.sy);
        std::string text = buf;
        // The angle is named only where it affects the drawing and is not zero.
        if (!isOpenType(type) && f.angle != 0) {
            std::snprintf(buf, sizeof buf, " angle %g", f.angle);
            text += buf;
        }
        return newString(widen(text.c_str()));
    });
}

void ShapeImpl::SetArrowHead(double length, double width, int enabled)
{
    guarded("IShape::SetArrowHead", [&] {
        // A length of zero is accepted; rebuild then draws no head, even when it is enabled.
        if (!std::isfinite(length) || !std::isfinite(width) || length < 0 || width < 0)
            fail(SX::SxErrorInvalidParam, "arrow head size negative or not finite");
        group();
        headLength = length;
        headWidth = width;
        headEnabled = enabled ? 1 : 0;
    });
}

void ShapeImpl::Update()
{
    guarded("IShape::Update", [&] {
        GroupObject* g = group();
        // Taken before the first change to the model, and held until the content has been written.
        auto lock = editLock(g ? g->content() : nullptr);
        fold();
        // Still needed after fold, which does not rebuild when the matrix is the identity and so
        // would miss parameters set since the last update.
        rebuild();
        // Comes last, as touch writes the model as it stands at that moment.
        group()->touch();
    });
}

SX::Content::IRichObjectCollection* ShapeImpl::get_Items()
{
    return guarded("IShape::get_Items", [&]() -> SX::Content::IRichObjectCollection* { return group()->children(); });
}

// Computes the paths anew but reuses the vector items already in the group, so that their paints
// and state survive. Item 0 is the line or outline, item 1 the arrow head; the order of the vector
// children therefore matters.
void ShapeImpl::rebuild()
{
    GroupObject* g = group();
    const size_t wanted = hasHead(type) ? 2 : 1;
    std::vector<VectorObject*> items;
    for (ObjectNode* n : g->children()->nodes())
        if (n->type == SX::rich_type_vector)
            items.push_back(static_cast<VectorObject*>(n));
    while (items.size() < wanted) {
        auto* v = new VectorObject;
        // A new item was not read from a painting operator, so it gets a default graphics state.
        v->state = std::make_shared<const GState>();
        g->children()->append(v);
        items.push_back(v);
    }

    // The paths start empty. With the head switched off, item 1 stays in the group with an empty
    // path.
    std::vector<PathData> paths(wanted);
    if (isOpenType(type)) {
        Builder b;
        const Pt p0 = offset, p1{offset.x + sx, offset.y + sy};
        const bool withHead = hasHead(type) && headEnabled && headLength > 0;
        const double len = std::hypot(sx, sy);
        switch (type) {
        case SX::shape_type_simple_curve:
            b.move(p0);
            // Both control points lie at half the width, so the curve leaves and arrives
            // horizontally: from (0, 0) with size (100, 40) they are (50, 0) and (50, 40).
            b.curve({p0.x + sx / 2, p0.y}, {p0.x + sx / 2, p1.y}, p1);
            break;
        case SX::shape_type_helbow:
        case SX::shape_type_helbow_arrow: {
            const double mx = p0.x + sx / 2;
            const Pt last{mx, p1.y};
            // The last leg runs horizontally into the end point. With no width it has no length,
            // and the direction from start to end is used.
            const Pt d = sx != 0 ? direction(last, p1) : direction(p0, p1);
            // The line stops at the base of the head instead of running on to the tip, but only if
            // the last leg, half the width, is longer than the head.
            const bool shorten = withHead && std::fabs(sx / 2) > headLength;
            b.move(p0);
            b.line({mx, p0.y});
            b.line(last);
            b.line(shorten ? add(p1, d, -headLength) : p1);
            if (withHead) {
                Builder h;
                head(h, p1, d, headLength, headWidth);
                paths[1] = h.data;
            }
            break;
        }
        default: { // lines and arrows
            const Pt d = direction(p0, p1);
            // Two heads need twice the room: with heads of 10, a line of length 15 is shortened to
            // 5 for a single arrow and left whole for a double one.
            const bool shorten = withHead && len > headLength * (type == SX::shape_type_double_arrow ? 2 : 1);
            const bool twoHeads = type == SX::shape_type_double_arrow;
            b.move(shorten && twoHeads ? add(p0, d, headLength) : p0);
            b.line(shorten ? add(p1, d, -headLength) : p1);
            if (withHead) {
                Builder h;
                head(h, p1, d, headLength, headWidth);
                // Both heads go into the same path, so a double arrow also needs just two items.
                if (twoHeads)
                    head(h, p0, {-d.x, -d.y}, headLength, headWidth);
                paths[1] = h.data;
            }
            break;
        }
        }
        paths[0] = b.data;
    } else {
        Builder b;
        b.origin = offset;
        b.c = std::cos(angle * kPi / 180);
        b.s = std::sin(angle * kPi / 180);
        // hx and hy keep the sign of the size, while ax and ay are plain extents for the
        // rectangles.
        const double hx = sx / 2, hy = sy / 2, ax = std::fabs(hx), ay = std::fabs(hy);
        Corner corners[4];
        if (type == SX::shape_type_circle) {
            const double k = kKappa;
            // Four quarter curves, starting and ending at (hx, 0); unequal extents give an
            // ellipse.
            b.move({hx, 0});
            b.curve({hx, k * hy}, {k * hx, hy}, {0, hy});
            b.curve({-k * hx, hy}, {-hx, k * hy}, {-hx, 0});
            b.curve({-hx, -k * hy}, {-k * hx, -hy}, {0, -hy});
            b.curve({k * hx, -hy}, {hx, -k * hy}, {hx, 0});
            b.close();
        } else if (cornersOf(type, corners)) {
            // The automatic radius is two fifths of the smaller half extent. A shape of 100 by 60
            // gets 12, and a given radius of 45 is limited to 30, where the cuts of neighbouring
            // corners meet.
            const double r0 = cornerRadius >= 0 ? cornerRadius : std::min(ax, ay) * 2 / 5;
            cornerRect(b, ax, ay, std::min(r0, std::min(ax, ay)), corners);
        } else if (type >= SX::shape_type_triangle) {
            std::vector<Pt> pts = unitPolygon(type);
            // The signed size is used, so a negative height turns a triangle upside down.
            for (Pt& p : pts)
                p = {p.x * sx, p.y * sy};
            b.polygon(pts);
        } else if (angle == 0) { // rectangles
            // The rectangle operator cannot express a rotation, hence the polygon below for other
            // angles. It bypasses the builder's placing, so the offset is added here: offset (100,
            // 50) and size (40, 20) give 80, 40, 40, 20.
            b.data.push_back(PathSeg{PathSeg::Rect,
                                     {float(offset.x - ax), float(offset.y - ay), float(2 * ax), float(2 * ay), 0, 0}});
        } else {
            b.polygon({{-ax, -ay}, {ax, -ay}, {ax, ay}, {-ax, ay}});
        }
        paths[0] = b.data;
    }

    for (size_t i = 0; i < wanted; ++i) {
        VectorObject* v = items[i];
        v->path = paths[i];
        v->evenOdd = false;
        // The paths are already in the group's space; a matrix left on an item would move it
        // again.
        v->matrix = {1, 0, 0, 1, 0, 0};
        updateVectorBox(v);
    }
    // Follows the loop because the group's box is made from the boxes of its items.
    g->updateBox();
}

// Writes the folded values, so the group's matrix is already accounted for in what is read back.
// The keys must match those in recognizeShape; the radius is left out when it is automatic.
std::string ShapeImpl::marker()
{
    const Geometry f = folded();
    return "/SxShape <</ShapeType " + std::to_string(type) + " /Offset [" + num(f.offset.x) + " " + num(f.offset.y) +
           "] /Size [" + num(f.sx) + " " + num(f.sy) + "] /Angle " + num(f.angle) + " /Head [" + num(headLength) +
           " " + num(headWidth) + " " + std::to_string(headEnabled) + "]" +
           (cornerRadius >= 0 ? " /Radius " + num(cornerRadius) : std::string()) + ">> BDC\n";
}

// Attaches a shape to a group read from a section with the right tag, a dictionary and a known
// type; otherwise the group stays a plain one. The items keep the paths read from the stream, as
// nothing is rebuilt here.
void recognizeShape(fz_context* ctx, GroupObject* group, const char* tag, pdf_obj* props)
{
    if (!tag || std::strcmp(tag, "SxShape") != 0 || !pdf_is_dict(ctx, props))
        return;
    pdf_obj* t = pdf_dict_gets(ctx, props, "ShapeType");
    if (!pdf_is_int(ctx, t) || !shapeTypeKnown(pdf_to_int(ctx, t)))
        return;
    auto* shape = new ShapeImpl(group, pdf_to_int(ctx, t));
    pdf_obj* offset = pdf_dict_gets(ctx, props, "Offset");
    pdf_obj* size = pdf_dict_gets(ctx, props, "Size");
    pdf_obj* head = pdf_dict_gets(ctx, props, "Head");
    shape->offset = {number(ctx, offset, 0, 0), number(ctx, offset, 1, 0)};
    shape->sx = number(ctx, size, 0, 1);
    shape->sy = number(ctx, size, 1, 1);
    pdf_obj* angle = pdf_dict_gets(ctx, props, "Angle");
    shape->angle = pdf_is_number(ctx, angle) ? pdf_to_real(ctx, angle) : 0;
    // Without this array the head keeps the values the shape was constructed with.
    if (pdf_is_array(ctx, head)) {
        shape->headLength = number(ctx, head, 0, 10);
        shape->headWidth = number(ctx, head, 1, 10);
        shape->headEnabled = number(ctx, head, 2, 1) != 0 ? 1 : 0;
    }
    pdf_obj* radius = pdf_dict_gets(ctx, props, "Radius");
    if (pdf_is_number(ctx, radius) && pdf_to_real(ctx, radius) >= 0)
        shape->cornerRadius = pdf_to_real(ctx, radius);
    // The group takes over the first reference and releases it in its destructor. A shape set
    // earlier is not released here, so the group must not have one yet.
    group->shape = shape;
}

// The group class's shape and marked-content parts.

GroupObject::~GroupObject()
{
    if (shape) {
        // Detach before letting go, since a caller may still hold the shape when the group is
        // gone.
        shape->detach();
        shape->Release();
    }
    if (marked)
        marked->Release();
}

SX::Content::IShape* GroupObject::get_Shape()
{
    // Null for a group that is not a shape; no reference is added for the caller.
    return shape;
}

std::string GroupObject::openingMark()
{
    return shape ? shape->marker() : std::string();
}

} // namespace pdfcore
