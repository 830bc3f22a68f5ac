/*
 * Composes, inverts and applies 2D affine matrices. The free functions do the arithmetic and
 * report nothing by exception; the MatrixUtility methods wrap them in guarded(), where a null
 * pointer becomes SxErrorInvalidParam. Translate, Scale and Rotate build an elementary matrix and
 * put it in front of the caller's, so the newest step acts on a point first.
 */
#include "matrix.h"

#include <cmath>

namespace pdfcore {

namespace {

// Applies a first, then b. A translation by (10, 0) followed by a scale of 2 gives dx = 10 * 2 + 0
// * 0 + 0 = 20, so the offset is scaled too; swapping the arguments leaves it at 10.
SX::sx_matrix product(const SX::sx_matrix& a, const SX::sx_matrix& b)
{
    SX::sx_matrix r;
    r.m11 = a.m11 * b.m11 + a.m12 * b.m21;
    r.m12 = a.m11 * b.m12 + a.m12 * b.m22;
    r.m21 = a.m21 * b.m11 + a.m22 * b.m21;
    r.m22 = a.m21 * b.m12 + a.m22 * b.m22;
    r.dx = a.dx * b.m11 + a.dy * b.m21 + b.dx;
    r.dy = a.dx * b.m12 + a.dy * b.m22 + b.dy;
    return r;
}

constexpr SX::sx_matrix kIdentity = {1, 0, 0, 1, 0, 0};

} // namespace

SX::sx_matrix multiply(const SX::sx_matrix& first, const SX::sx_matrix& then)
{
    return product(first, then);
}

bool invert(const SX::sx_matrix& m, SX::sx_matrix* out)
{
    const double det = m.m11 * m.m22 - m.m12 * m.m21;
    // A determinant that is NaN, infinite or nearly zero would make the divisions below useless,
    // so the caller gets the identity and false. *out is therefore written on both paths.
    if (!std::isfinite(det) || std::fabs(det) < 1e-12) {
        *out = kIdentity;
        return false;
    }
    // Built in a local so that out may point at m itself: m is still read for the offsets.
    SX::sx_matrix r;
    r.m11 = m.m22 / det;
    r.m12 = -m.m12 / det;
    r.m21 = -m.m21 / det;
    r.m22 = m.m11 / det;
    // Uses the inverted entries just computed, so it must follow them. For a scale of 2 with dx =
    // 10, r.m11 is 0.5 and r.dx is -(10 * 0.5) = -5, which takes x = 10 back to 0.
    r.dx = -(m.dx * r.m11 + m.dy * r.m21);
    r.dy = -(m.dx * r.m12 + m.dy * r.m22);
    *out = r;
    return true;
}

SX::sx_point transform(const SX::sx_matrix& m, SX::sx_point p)
{
    return {m.m11 * p.x + m.m21 * p.y + m.dx, m.m12 * p.x + m.m22 * p.y + m.dy};
}

// Gives the upright bounding box of the four moved corners, since a rotated rectangle cannot be
// held in a sx_rect. A quarter turn takes {0, 0, 2, 1} to {-1, 0, 1, 2}. A negative width or
// height comes out positive.
SX::sx_rect transform(const SX::sx_matrix& m, const SX::sx_rect& r)
{
    const SX::sx_point corners[4] = {transform(m, SX::sx_point{r.x, r.y}), transform(m, SX::sx_point{r.x + r.width, r.y}),
                                     transform(m, SX::sx_point{r.x, r.y + r.height}),
                                     transform(m, SX::sx_point{r.x + r.width, r.y + r.height})};
    double x0 = corners[0].x, x1 = corners[0].x, y0 = corners[0].y, y1 = corners[0].y;
    for (const SX::sx_point& c : corners) {
        x0 = std::fmin(x0, c.x);
        x1 = std::fmax(x1, c.x);
        y0 = std::fmin(y0, c.y);
        y1 = std::fmax(y1, c.y);
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

void MatrixUtility::Identity(SX::sx_matrix* m)
{
    guarded("IMatrixUtility::Identity", [&] {
        if (!m)
            fail(SX::SxErrorInvalidParam, "null matrix");
        *m = kIdentity;
    });
}

// A singular matrix is not an error here: the result is false and the identity, while only a null
// out throws.
bool MatrixUtility::Invert(const SX::sx_matrix& m, SX::sx_matrix* out)
{
    return guarded("IMatrixUtility::Invert", [&] {
        if (!out)
            fail(SX::SxErrorInvalidParam, "null matrix");
        return invert(m, out);
    });
}

void MatrixUtility::Translate(SX::sx_matrix* m, double dx, double dy)
{
    guarded("IMatrixUtility::Translate", [&] {
        if (!m)
            fail(SX::SxErrorInvalidParam, "null matrix");
        *m = product({1, 0, 0, 1, dx, dy}, *m);
    });
}

void MatrixUtility::Scale(SX::sx_matrix* m, double sx, double sy)
{
    guarded("IMatrixUtility::Scale", [&] {
        if (!m)
            fail(SX::SxErrorInvalidParam, "null matrix");
        *m = product({sx, 0, 0, sy, 0, 0}, *m);
    });
}

void MatrixUtility::Rotate(SX::sx_matrix* m, double degrees)
{
    guarded("IMatrixUtility::Rotate", [&] {
        if (!m)
            fail(SX::SxErrorInvalidParam, "null matrix");
        // fmod keeps the sign of its first argument, so each quarter turn is tested in both signs:
        // 450 becomes 90, and -450 becomes -90. Through cos and sin, 90 degrees would leave a tiny
        // nonzero cosine.
        double c = 1, s = 0;
        // Exact values for the right angles, so that page rotations stay exact.
        const double a = std::fmod(degrees, 360.0);
        if (a == 0)
            c = 1, s = 0;
        else if (a == 90 || a == -270)
            c = 0, s = 1;
        else if (a == 180 || a == -180)
            c = -1, s = 0;
        else if (a == 270 || a == -90)
            c = 0, s = -1;
        else {
            const double rad = degrees * M_PI / 180.0;
            c = std::cos(rad);
            s = std::sin(rad);
        }
        *m = product({c, s, -s, c, 0, 0}, *m);
    });
}

// product() returns by value, so out may be the same object as first or then.
void MatrixUtility::Multiply(const SX::sx_matrix& first, const SX::sx_matrix& then, SX::sx_matrix* out)
{
    guarded("IMatrixUtility::Multiply", [&] {
        if (!out)
            fail(SX::SxErrorInvalidParam, "null matrix");
        *out = product(first, then);
    });
}

void MatrixUtility::TransformPoint(const SX::sx_matrix& m, SX::sx_point* p)
{
    guarded("IMatrixUtility::TransformPoint", [&] {
        if (!p)
            fail(SX::SxErrorInvalidParam, "null point");
        *p = transform(m, *p);
    });
}

void MatrixUtility::TransformRect(const SX::sx_matrix& m, SX::sx_rect* r)
{
    guarded("IMatrixUtility::TransformRect", [&] {
        if (!r)
            fail(SX::SxErrorInvalidParam, "null rectangle");
        *r = transform(m, *r);
    });
}

} // namespace pdfcore
