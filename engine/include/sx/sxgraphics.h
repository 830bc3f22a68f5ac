#pragma once
// Bitmaps, decoded images, quadrilateral regions and point lists.

#include <sx/sxbase.h>
#include <sx/sxenums.h>

namespace SX {
namespace Graphics {

// A raster: rows of get_Stride bytes without padding.
struct SX_API IBitmapData : IRefObject {
    virtual unsigned get_Width() = 0;
    virtual unsigned get_Height() = 0;
    virtual unsigned get_Stride() = 0;
    // 72 x the matrix's scale for rendered pages, the image's own resolution (96 when unknown) otherwise.
    virtual double get_Resolution() = 0;
    virtual int get_PixelFormat() = 0;
    // Valid while the bitmap lives.
    virtual const unsigned char* get_Bits() = 0;
    // Converted copy (new). Targets: RGBA, BGRA, RGB, BGR, grey, black and white; others throw.
    virtual IBitmapData* CopyAs(int pixelFormat) = 0;

protected:
    ~IBitmapData() override = default;
};

// A list of quads, in page space or annotation space depending on where it came from.
struct SX_API IRegion : IRefObject {
    // (0, 0, 0, 0) when empty.
    virtual void GetBoundingBox(sx_rect* box) = 0;
    virtual unsigned get_QuadCount() = 0;
    virtual void GetQuad(unsigned index, sx_quad* quad) = 0;
    virtual void AddQuad(const sx_quad& quad) = 0;
    // Every point in place.
    virtual void Transform(const sx_matrix& m) = 0;
    // A copy (new), transformed when a matrix is given; flags 0.
    virtual IRegion* Copy(const sx_matrix* transform, unsigned flags) = 0;
    virtual void Clear() = 0;

protected:
    ~IRegion() override = default;
};

struct SX_API IPointsArray : IRefObject {
    virtual unsigned get_Count() = 0;
    virtual void GetPoint(unsigned index, sx_point* point) = 0;

protected:
    ~IPointsArray() override = default;
};

// A decoded image (IFactory::LoadImage).
struct SX_API IImage : IRefObject {
    virtual unsigned get_Width() = 0;
    virtual unsigned get_Height() = 0;
    virtual int get_PixelFormat() = 0;

protected:
    ~IImage() override = default;
};

} // namespace Graphics
} // namespace SX
