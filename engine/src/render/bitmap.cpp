/*
 * Holds raster pixels for the engine, converts them between pixel formats, and decodes image bytes
 * with MuPDF. A bitmap's pixels live either in a MuPDF pixmap or in a byte vector, and m_bits
 * points at whichever is in use. decodeBitmap and imageBitmap follow one path: rgbPixmap brings
 * the image to device RGB, then bitmapFromPixmap copies it into a tightly packed vector and
 * divides out the alpha. loadImage runs a trial decode but keeps only the size and format. MuPDF
 * errors are caught at each entry point before any C++ object is built from the result.
 */
#include "bitmap.h"

#include <algorithm>
#include <cstring>

namespace pdfcore {

// Takes over the caller's pixmap reference: nothing is kept here, yet the destructor drops it. The
// samples are not copied, so m_bits is valid only as long as that reference is held.
Bitmap::Bitmap(fz_pixmap* pixmap, int format, double resolution)
    : m_pixmap(pixmap), m_format(format), m_resolution(resolution)
{
    fz_context* c = ctx();
    m_width = static_cast<unsigned>(fz_pixmap_width(c, pixmap));
    m_height = static_cast<unsigned>(fz_pixmap_height(c, pixmap));
    m_stride = static_cast<unsigned>(fz_pixmap_stride(c, pixmap));
    m_bits = fz_pixmap_samples(c, pixmap);
}

Bitmap::Bitmap(unsigned width, unsigned height, unsigned stride, int format, double resolution,
               std::vector<unsigned char> bytes)
    : m_bytes(std::move(bytes)), m_width(width), m_height(height), m_stride(stride), m_format(format),
      m_resolution(resolution)
{
    // Must read from m_bytes, since the bytes parameter has been moved from by now. Resizing
    // m_bytes later would leave m_bits dangling.
    m_bits = m_bytes.data();
}

Bitmap::~Bitmap()
{
    if (m_pixmap) {
        // A destructor is noexcept by default, so an exception leaving it would end the program.
        try {
            fz_drop_pixmap(ctx(), m_pixmap);
        } catch (...) {
        }
    }
}

// The result is a new bitmap with its own pixels and the same resolution. Conversions walk the
// source as one run of w * 4 byte rows and do not consult m_stride, so RGBA sources must have no
// row padding.
SX::Graphics::IBitmapData* Bitmap::CopyAs(int pixelFormat)
{
    return guarded("IBitmapData::CopyAs", [&]() -> SX::Graphics::IBitmapData* {
        // Every bitmap this engine makes is RGBA with straight alpha; only its converted copies are
        // not, and those are copied as they are or not at all.
        if (m_format != SX::PixelFormat_RGBA) {
            if (pixelFormat != m_format)
                fail(SX::SxErrorNotImplemented, "only RGBA bitmaps convert");
            std::vector<unsigned char> same(m_bits, m_bits + static_cast<size_t>(m_stride) * m_height);
            return new Bitmap(m_width, m_height, m_stride, m_format, m_resolution, std::move(same));
        }
        const unsigned w = m_width, h = m_height;
        const unsigned char* src = m_bits;
        const size_t pixels = static_cast<size_t>(w) * h;
        std::vector<unsigned char> out;
        unsigned stride = 0;
        switch (pixelFormat) {
        case SX::PixelFormat_RGBA:
            out.assign(src, src + pixels * 4);
            stride = w * 4;
            break;
        case SX::PixelFormat_BGRA:
            out.resize(pixels * 4);
            for (size_t i = 0; i < pixels; ++i) {
                out[i * 4] = src[i * 4 + 2];
                out[i * 4 + 1] = src[i * 4 + 1];
                out[i * 4 + 2] = src[i * 4];
                out[i * 4 + 3] = src[i * 4 + 3];
            }
            stride = w * 4;
            break;
        // Alpha is dropped, not blended against a background, so a transparent pixel shows
        // whatever colour is stored under it.
        case SX::PixelFormat_RGB:
        case SX::PixelFormat_BGR: {
            const bool bgr = pixelFormat == SX::PixelFormat_BGR;
            out.resize(pixels * 3);
            for (size_t i = 0; i < pixels; ++i) {
                out[i * 3] = src[i * 4 + (bgr ? 2 : 0)];
                out[i * 3 + 1] = src[i * 4 + 1];
                out[i * 3 + 2] = src[i * 4 + (bgr ? 0 : 2)];
            }
            stride = w * 3;
            break;
        }
        case SX::PixelFormat_Grayscale:
        case SX::PixelFormat_BlackWhite: {
            // The weights 77, 150 and 29 add up to 256, so the shift by 8 maps white back to
            // exactly 255, while pure red gives 255 * 77 >> 8 = 76. Alpha plays no part: a fully
            // transparent pixel stored as zeros becomes black.
            std::vector<unsigned char> grey(pixels);
            for (size_t i = 0; i < pixels; ++i)
                grey[i] = static_cast<unsigned char>((src[i * 4] * 77 + src[i * 4 + 1] * 150 + src[i * 4 + 2] * 29) >> 8);
            if (pixelFormat == SX::PixelFormat_Grayscale) {
                out = std::move(grey);
                stride = w;
            } else {
                // Rows are padded to whole bytes with the leftmost pixel in the highest bit, and a
                // set bit means light. A width of 10 gives a stride of 2, and pixel 9 is bit 0x40
                // of the second byte.
                stride = (w + 7) / 8;
                out.assign(static_cast<size_t>(stride) * h, 0);
                for (unsigned y = 0; y < h; ++y)
                    for (unsigned x = 0; x < w; ++x)
                        if (grey[static_cast<size_t>(y) * w + x] >= 128)
                            out[static_cast<size_t>(y) * stride + x / 8] |= static_cast<unsigned char>(0x80 >> (x % 8));
            }
            break;
        }
        default:
            fail(SX::SxErrorNotImplemented, "unsupported pixel format");
        }
        return new Bitmap(w, h, stride, pixelFormat, m_resolution, std::move(out));
    });
}

namespace {

// An image without a colour space is treated as a one-bit stencil. A mask or colour key changes
// the answer only in the final case, so a grey image with a mask still reports as grey.
int formatOf(fz_context* c, fz_image* image)
{
    fz_colorspace* cs = image->colorspace;
    if (!cs)
        return SX::PixelFormat_BlackWhite;
    if (fz_colorspace_is_gray(c, cs))
        return image->bpc == 1 ? SX::PixelFormat_BlackWhite : SX::PixelFormat_Grayscale;
    if (fz_colorspace_is_cmyk(c, cs))
        return SX::PixelFormat_CMYK;
    if (fz_colorspace_is_indexed(c, cs))
        return SX::PixelFormat_Indexed;
    return image->mask || image->use_colorkey ? SX::PixelFormat_RGBA : SX::PixelFormat_RGB;
}

} // namespace

// Returns null for empty or undecodable data, but throws when memory runs out, so a shortage is
// not mistaken for a bad image.
SX::Graphics::IImage* loadImage(const std::vector<unsigned char>& bytes)
{
    if (bytes.empty())
        return nullptr;
    fz_context* c = ctx();
    fz_buffer* buf = nullptr;
    fz_image* image = nullptr;
    int w = 0, h = 0, format = 0;
    bool memory = false;
    fz_try(c)
    {
        buf = fz_new_buffer_from_copied_data(c, bytes.data(), bytes.size());
        image = fz_new_image_from_buffer(c, buf);
        w = image->w;
        h = image->h;
        format = formatOf(c, image);
        // Make sure the data really decodes, not only its header.
        fz_pixmap* pix = fz_get_pixmap_from_image(c, image, nullptr, nullptr, nullptr, nullptr);
        fz_drop_pixmap(c, pix);
    }
    fz_always(c)
    {
        fz_drop_image(c, image);
        fz_drop_buffer(c, buf);
    }
    fz_catch(c)
    {
        memory = fz_caught(c) == FZ_ERROR_MEMORY;
        // Zero width carries the failure out of the MuPDF block, where the size check below turns
        // it into null.
        w = 0;
    }
    if (memory)
        fail(SX::SxErrorOutOfMemory, "out of memory");
    if (w <= 0 || h <= 0)
        return nullptr;
    return new Image(static_cast<unsigned>(w), static_cast<unsigned>(h), format);
}

// Rounds to nearest by adding half the alpha: a value of 64 at alpha 128 gives (64 * 255 + 64) /
// 128 = 128. The clamp covers a colour larger than its alpha, which would otherwise wrap in a
// byte. Zero alpha is handled apart to avoid dividing by zero.
void unpremultiply(unsigned char* p, size_t pixels)
{
    for (size_t i = 0; i < pixels; ++i, p += 4) {
        const unsigned a = p[3];
        if (a == 255)
            continue;
        if (a == 0) {
            p[0] = p[1] = p[2] = 0;
            continue;
        }
        for (int k = 0; k < 3; ++k)
            p[k] = static_cast<unsigned char>(std::min(255u, (p[k] * 255u + a / 2) / a));
    }
}

namespace {

// RGBA with straight alpha from a decoded pixmap (taken over).
SX::Graphics::IBitmapData* bitmapFromPixmap(fz_pixmap* pix, double dpi)
{
    fz_context* c = ctx();
    const unsigned w = static_cast<unsigned>(pix->w), h = static_cast<unsigned>(pix->h);
    const int n = pix->n;
    std::vector<unsigned char> out;
    try {
        out.resize(static_cast<size_t>(w) * h * 4);
    } catch (...) {
        // The pixmap is owned here, so it has to be released before the allocation failure travels
        // on.
        fz_drop_pixmap(c, pix);
        throw;
    }
    for (unsigned y = 0; y < h; ++y) {
        // Source rows step by the pixmap's stride and pixels by its component count, so padding
        // and a missing alpha channel are both handled. The output is always packed.
        const unsigned char* s = pix->samples + static_cast<size_t>(y) * pix->stride;
        unsigned char* d = out.data() + static_cast<size_t>(y) * w * 4;
        for (unsigned x = 0; x < w; ++x, s += n, d += 4) {
            d[0] = s[0];
            d[1] = s[1];
            d[2] = s[2];
            d[3] = n >= 4 ? s[3] : 255;
        }
    }
    fz_drop_pixmap(c, pix);
    unpremultiply(out.data(), static_cast<size_t>(w) * h);
    return new Bitmap(w, h, w * 4, SX::PixelFormat_RGBA, dpi > 0 ? dpi : 96, std::move(out));
}

// The image at its own size, converted to RGB. Inside fz_try.
fz_pixmap* rgbPixmap(fz_context* c, fz_image* image)
{
    fz_pixmap* pix = fz_get_pixmap_from_image(c, image, nullptr, nullptr, nullptr, nullptr);
    fz_colorspace* rgb = fz_device_rgb(c);
    // This compares pointers, so an RGB image with a different colour space object, such as an
    // embedded profile, is converted too.
    if (pix->colorspace != rgb) {
        fz_pixmap* conv = nullptr;
        fz_try(c) conv = fz_convert_pixmap(c, pix, rgb, nullptr, nullptr, fz_default_color_params, 1);
        // The source is released whether or not conversion succeeds, which leaves the caller with
        // exactly one pixmap to own.
        fz_always(c) fz_drop_pixmap(c, pix);
        fz_catch(c) fz_rethrow(c);
        pix = conv;
    }
    return pix;
}

} // namespace

SX::Graphics::IBitmapData* decodeBitmap(const std::vector<unsigned char>& bytes)
{
    if (bytes.empty())
        fail(SX::SxErrorInvalidFormat, "empty image data");
    double dpi = 96;
    fz_buffer* buf = nullptr;
    fz_image* image = nullptr;
    fz_pixmap* pix = nullptr;
    fzCall([&](fz_context* c) {
        fz_try(c)
        {
            buf = fz_new_buffer_from_copied_data(c, bytes.data(), bytes.size());
            image = fz_new_image_from_buffer(c, buf);
            if (image->xres > 0)
                dpi = image->xres;
            pix = rgbPixmap(c, image);
        }
        fz_always(c)
        {
            fz_drop_image(c, image);
            fz_drop_buffer(c, buf);
        }
        fz_catch(c)
        {
            // Memory errors pass through unchanged; other failures are reported as bad image data
            // with MuPDF's message attached.
            if (fz_caught(c) == FZ_ERROR_MEMORY)
                fz_rethrow(c);
            fz_throw(c, FZ_ERROR_SYNTAX, "cannot decode the image: %s", fz_caught_message(c));
        }
    });
    return bitmapFromPixmap(pix, dpi);
}

// Borrows the image: the caller's reference is neither dropped nor kept, and the image must
// outlive the call because its resolution is read after decoding.
SX::Graphics::IBitmapData* imageBitmap(fz_image* image)
{
    fz_pixmap* pix = nullptr;
    fzCall([&](fz_context* c) {
        fz_try(c) pix = rgbPixmap(c, image);
        fz_catch(c)
        {
            if (fz_caught(c) == FZ_ERROR_MEMORY)
                fz_rethrow(c);
            fz_throw(c, FZ_ERROR_SYNTAX, "cannot decode the image: %s", fz_caught_message(c));
        }
    });
    return bitmapFromPixmap(pix, image->xres > 0 ? image->xres : 96);
}

} // namespace pdfcore
