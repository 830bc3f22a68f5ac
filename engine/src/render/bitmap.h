#pragma once
// Bitmaps (rendered pages, decoded images) and decoded images.

#include "../core/context.h"
#include "../core/refobject.h"
#include "../core/stubs.h"

#include <vector>

namespace pdfcore {

class Bitmap final : public RefObject<SX::Graphics::StubIBitmapData<>> {
public:
    // Takes over a straight-alpha RGBA pixmap (n = 4) or grey / RGB pixmap.
    Bitmap(fz_pixmap* pixmap, int format, double resolution);
    Bitmap(unsigned width, unsigned height, unsigned stride, int format, double resolution,
           std::vector<unsigned char> bytes);
    ~Bitmap() override;

    unsigned get_Width() override { return m_width; }
    unsigned get_Height() override { return m_height; }
    unsigned get_Stride() override { return m_stride; }
    double get_Resolution() override { return m_resolution; }
    int get_PixelFormat() override { return m_format; }
    const unsigned char* get_Bits() override { return m_bits; }
    SX::Graphics::IBitmapData* CopyAs(int pixelFormat) override;

private:
    fz_pixmap* m_pixmap = nullptr;
    std::vector<unsigned char> m_bytes;
    const unsigned char* m_bits = nullptr;
    unsigned m_width = 0;
    unsigned m_height = 0;
    unsigned m_stride = 0;
    int m_format = 0;
    double m_resolution = 72;
};

class Image final : public RefObject<SX::Graphics::StubIImage<>> {
public:
    Image(unsigned width, unsigned height, int format) : m_width(width), m_height(height), m_format(format) {}
    unsigned get_Width() override { return m_width; }
    unsigned get_Height() override { return m_height; }
    int get_PixelFormat() override { return m_format; }

private:
    unsigned m_width;
    unsigned m_height;
    int m_format;
};

// Decodes encoded image bytes: null when they are no image this engine decodes.
SX::Graphics::IImage* loadImage(const std::vector<unsigned char>& bytes);
// Decodes them to an RGBA bitmap; throws SxErrorInvalidFormat for undecodable data.
SX::Graphics::IBitmapData* decodeBitmap(const std::vector<unsigned char>& bytes);
// An image at its own size as an RGBA bitmap; throws SxErrorInvalidFormat when it cannot be decoded.
SX::Graphics::IBitmapData* imageBitmap(fz_image* image);
// Straight alpha from premultiplied RGBA, in place.
void unpremultiply(unsigned char* rgba, size_t pixels);

} // namespace pdfcore
