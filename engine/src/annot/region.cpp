/*
 * Keeps a list of quadrilaterals and answers size, lookup and geometry requests on it. Every
 * method takes the region's mutex before touching the list, so calls from several threads see
 * whole quads. Transform changes the stored corners in place, while Copy applies its optional
 * matrix to a separate list and leaves this region as it was.
 */
#include "region.h"

#include "../core/matrix.h"

#include <algorithm>

namespace pdfcore {

namespace {

void transformQuad(const SX::sx_matrix& m, SX::sx_quad& q)
{
    q.p1 = transform(m, q.p1);
    q.p2 = transform(m, q.p2);
    q.p3 = transform(m, q.p3);
    q.p4 = transform(m, q.p4);
}

} // namespace

void Region::GetBoundingBox(SX::sx_rect* box)
{
    guarded("IRegion::GetBoundingBox", [&] {
        if (!box)
            fail(SX::SxErrorInvalidParam, "null rectangle");
        std::lock_guard<std::mutex> lock(m_mutex);
        // An empty region yields an all-zero rectangle instead of an error; get_QuadCount tells it
        // from a real box of no size at the origin.
        if (m_quads.empty()) {
            *box = {0, 0, 0, 0};
            return;
        }
        // Seeded from a real corner, not from zero, so a region away from the origin is not
        // stretched to it. The result is position plus extent: corners spanning (10, 20) to (40,
        // 25) give {10, 20, 30, 5}.
        double x0 = m_quads[0].p1.x, y0 = m_quads[0].p1.y, x1 = x0, y1 = y0;
        for (const SX::sx_quad& q : m_quads) {
            for (const SX::sx_point& p : {q.p1, q.p2, q.p3, q.p4}) {
                x0 = std::min(x0, p.x);
                y0 = std::min(y0, p.y);
                x1 = std::max(x1, p.x);
                y1 = std::max(y1, p.y);
            }
        }
        *box = {x0, y0, x1 - x0, y1 - y0};
    });
}

unsigned Region::get_QuadCount()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<unsigned>(m_quads.size());
}

void Region::GetQuad(unsigned index, SX::sx_quad* quad)
{
    guarded("IRegion::GetQuad", [&] {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (index >= m_quads.size())
            fail(SX::SxErrorOutOfRange, "quad index out of range");
        if (!quad)
            fail(SX::SxErrorInvalidParam, "null quad");
        *quad = m_quads[index];
    });
}

void Region::AddQuad(const SX::sx_quad& quad)
{
    guarded("IRegion::AddQuad", [&] {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_quads.push_back(quad);
    });
}

void Region::Transform(const SX::sx_matrix& m)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (SX::sx_quad& q : m_quads)
        transformQuad(m, q);
}

SX::Graphics::IRegion* Region::Copy(const SX::sx_matrix* transform, unsigned)
{
    return guarded("IRegion::Copy", [&]() -> SX::Graphics::IRegion* {
        std::vector<SX::sx_quad> quads;
        {
            // The lock covers only the snapshot; the corners are then transformed on the private
            // list without holding up other callers.
            std::lock_guard<std::mutex> lock(m_mutex);
            quads = m_quads;
        }
        if (transform)
            for (SX::sx_quad& q : quads)
                transformQuad(*transform, q);
        return new Region(std::move(quads));
    });
}

void Region::Clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_quads.clear();
}

} // namespace pdfcore
