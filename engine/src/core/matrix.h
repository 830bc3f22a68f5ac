/*
 * Declares the arithmetic twice: as free functions for engine code, which take references and do
 * not go through the guard, and as the public IMatrixUtility object, which checks pointers and
 * throws at the boundary.
 */
#pragma once
// Matrix arithmetic in the row-vector convention of sx_matrix.

#include "error.h"
#include "refobject.h"

#include <sx/sxroot.h>

namespace pdfcore {

SX::sx_matrix multiply(const SX::sx_matrix& first, const SX::sx_matrix& then);
// Returns false and stores the identity when m cannot be inverted; out must not be null.
bool invert(const SX::sx_matrix& m, SX::sx_matrix* out);
SX::sx_point transform(const SX::sx_matrix& m, SX::sx_point p);
SX::sx_rect transform(const SX::sx_matrix& m, const SX::sx_rect& r);

class MatrixUtility final : public PermanentObject<SX::IMatrixUtility> {
public:
    void Identity(SX::sx_matrix* m) override;
    bool Invert(const SX::sx_matrix& m, SX::sx_matrix* out) override;
    void Translate(SX::sx_matrix* m, double dx, double dy) override;
    void Scale(SX::sx_matrix* m, double sx, double sy) override;
    void Rotate(SX::sx_matrix* m, double degrees) override;
    void Multiply(const SX::sx_matrix& first, const SX::sx_matrix& then, SX::sx_matrix* out) override;
    void TransformPoint(const SX::sx_matrix& m, SX::sx_point* p) override;
    void TransformRect(const SX::sx_matrix& m, SX::sx_rect* r) override;
};

} // namespace pdfcore
