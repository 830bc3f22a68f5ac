/*
 * A region is a growable list of quads with its own lock, created empty or from a ready list that
 * it takes over by move.
 */
#pragma once
// Quadrilateral regions.

#include "../core/refobject.h"
#include "../core/stubs.h"

#include <mutex>
#include <vector>

namespace pdfcore {

class Region final : public RefObject<SX::Graphics::StubIRegion<>> {
public:
    Region() = default;
    explicit Region(std::vector<SX::sx_quad> quads) : m_quads(std::move(quads)) {}

    void GetBoundingBox(SX::sx_rect* box) override;
    unsigned get_QuadCount() override;
    void GetQuad(unsigned index, SX::sx_quad* quad) override;
    void AddQuad(const SX::sx_quad& quad) override;
    void Transform(const SX::sx_matrix& m) override;
    SX::Graphics::IRegion* Copy(const SX::sx_matrix* transform, unsigned flags) override;
    void Clear() override;

private:
    // Not recursive: a method holding it must not call another locking method on the same region.
    std::mutex m_mutex;
    std::vector<SX::sx_quad> m_quads;
};

} // namespace pdfcore
