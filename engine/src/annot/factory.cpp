/*
 * Builds images from raw pixels, bitmaps or encoded streams, and turns a form drawn on such an
 * image into the appearance of a stamp. It also reads a stamp's appearance back as content
 * objects. An image becomes the canvas of a form; setStampAppearance writes that form as /AP /N of
 * the annotation, and getStampImage wraps the annotation in an object that parses /AP /N when its
 * content is asked for. The stamp functions work on the annotation's PDF objects under the
 * document lock. Images and forms are reference counted, so a form keeps its canvas alive.
 */
#include "factory.h"

#include "annots.h"
#include "appearance.h"

#include "../content/richcontent.h"
#include "../core/matrix.h"
#include "../core/streams.h"

#include <cstring>
#include <vector>

namespace pdfcore {

// Takes over the caller's reference to image without keeping another; the destructor gives it
// back.
ImageResource::ImageResource(fz_image* image) : m_image(image) {}

ImageResource::~ImageResource()
{
    // A destructor must not let an exception out, since that would end the program, so an error
    // from ctx() is swallowed.
    try {
        fz_drop_image(ctx(), m_image);
    } catch (...) {
    }
}

unsigned ImageResource::get_Width()
{
    return static_cast<unsigned>(m_image->w);
}

unsigned ImageResource::get_Height()
{
    return static_cast<unsigned>(m_image->h);
}

// Holds a counted reference to the canvas and shares the document core, so both outlive any other
// user that lets go of them first.
AppearanceForm::AppearanceForm(ImageResource* canvas, bool drawImage, std::shared_ptr<DocCore> core)
    : m_canvas(canvas), m_draw(drawImage), m_core(std::move(core))
{
    m_canvas->AddRef();
}

AppearanceForm::~AppearanceForm()
{
    // This needs the core for the document lock, so it runs in the destructor's body, while m_core
    // is still alive. A form whose content was never made passes null, which does nothing.
    releaseFormContent(m_core.get(), m_content);
    m_canvas->Release();
}

void AppearanceForm::GetSize(SX::sx_size* size)
{
    // One pixel of the canvas counts as one unit of form space, the same scale setStampAppearance
    // uses for the form's box.
    guarded("IAppearanceForm::GetSize", [&] {
        if (!size)
            fail(SX::SxErrorInvalidParam, "null size");
        *size = {static_cast<double>(m_canvas->get_Width()), static_cast<double>(m_canvas->get_Height())};
    });
}

namespace {

// Pixels of a supported format as grey, RGB or RGBA rows for a pixmap.
fz_image* imageFromPixels(unsigned w, unsigned h, int format, const unsigned char* bits, unsigned stride)
{
    // n is the number of bytes per pixel in the converted rows, alpha included. The caller owns
    // the image returned at the end.
    int n = 0;
    bool alpha = false;
    switch (format) {
    case SX::PixelFormat_BlackWhite:
    case SX::PixelFormat_Grayscale: n = 1; break;
    case SX::PixelFormat_RGB:
    case SX::PixelFormat_BGR: n = 3; break;
    case SX::PixelFormat_RGBA:
    case SX::PixelFormat_BGRA: n = 4; alpha = true; break;
    default: fail(SX::SxErrorNotImplemented, "this pixel format is not supported for images");
    }
    // The limit also keeps the later casts to int valid, and the products below are computed in
    // size_t because 30000 x 30000 pixels of 4 bytes make 3.6 billion bytes.
    if (!w || !h || w > 30000 || h > 30000)
        fail(SX::SxErrorInvalidParam, "invalid image size");
    // The zero fill is the result when bits is null: black for grey and RGB, fully transparent for
    // RGBA. The vector lives outside the fzCall below, so a fitz error raised there cannot jump
    // past its destructor.
    std::vector<unsigned char> px(static_cast<size_t>(w) * h * n, 0);
    if (bits) {
        for (unsigned y = 0; y < h; ++y) {
            // Source rows are stride bytes apart and may carry padding; the rows in px are packed
            // without any.
            const unsigned char* row = bits + static_cast<size_t>(y) * stride;
            unsigned char* out = &px[static_cast<size_t>(y) * w * n];
            for (unsigned x = 0; x < w; ++x) {
                if (format == SX::PixelFormat_BlackWhite) {
                    // The leftmost pixel is the highest bit, and a set bit is white. Pixel 10 is
                    // in byte 1 under the mask 0x80 >> 2 = 0x20.
                    out[x] = (row[x / 8] & (0x80 >> (x % 8))) ? 255 : 0;
                } else if (format == SX::PixelFormat_BGR || format == SX::PixelFormat_BGRA) {
                    // Blue comes first in the source and red first in the pixmap, so bytes 0 and 2
                    // change places while green and alpha stay.
                    out[x * n] = row[x * n + 2];
                    out[x * n + 1] = row[x * n + 1];
                    out[x * n + 2] = row[x * n];
                    if (n == 4)
                        out[x * n + 3] = row[x * n + 3];
                } else {
                    memcpy(out + x * n, row + x * n, static_cast<size_t>(n));
                }
            }
        }
    }
    fz_image* image = nullptr;
    fzCall([&](fz_context* c) {
        fz_pixmap* pix = fz_new_pixmap(c, n == 1 ? fz_device_gray(c) : fz_device_rgb(c), static_cast<int>(w),
                                       static_cast<int>(h), nullptr, alpha ? 1 : 0);
        fz_try(c)
        {
            unsigned char* dst = fz_pixmap_samples(c, pix);
            // The pixmap has its own row stride, so each row is addressed through it instead of
            // copying px in one block.
            const int dstStride = fz_pixmap_stride(c, pix);
            for (unsigned y = 0; y < h; ++y) {
                unsigned char* d = dst + static_cast<size_t>(y) * dstStride;
                const unsigned char* s = &px[static_cast<size_t>(y) * w * n];
                for (unsigned x = 0; x < w; ++x) {
                    // Pixmaps with alpha are premultiplied.
                    const unsigned a = alpha ? s[x * n + 3] : 255;
                    // Colour is scaled by alpha with the fraction cut off: 200 at alpha 128
                    // becomes 200 * 128 / 255 = 100. Without alpha the n components are copied as
                    // they are.
                    for (int k = 0; k < (alpha ? 3 : n); ++k)
                        d[x * n + k] = alpha ? static_cast<unsigned char>(s[x * n + k] * a / 255) : s[x * n + k];
                    if (alpha)
                        d[x * n + 3] = static_cast<unsigned char>(a);
                }
            }
            // The image keeps its own reference to the pixmap, so the drop below gives back only
            // the one held here.
            image = fz_new_image_from_pixmap(c, pix, nullptr);
        }
        fz_always(c)
        {
            fz_drop_pixmap(c, pix);
        }
        fz_catch(c)
        {
            fz_rethrow(c);
        }
    });
    return image;
}

// Row size of tightly packed pixels, for callers that pass no stride. One-bit rows are rounded up
// to whole bytes: 10 pixels take (10 + 7) / 8 = 2. An unknown format also gets 4 bytes per pixel
// here, but imageFromPixels then refuses it.
unsigned bytesPerRow(unsigned w, int format)
{
    switch (format) {
    case SX::PixelFormat_BlackWhite: return (w + 7) / 8;
    case SX::PixelFormat_Grayscale: return w;
    case SX::PixelFormat_RGB:
    case SX::PixelFormat_BGR: return w * 3;
    default: return w * 4;
    }
}

// Accepts the compression values 0, 1 and 4. The quality is checked for value 1 alone, so with the
// other two any number passes.
void checkCompression(int compression, int quality)
{
    if (compression != 0 && compression != 1 && compression != 4)
        fail(SX::SxErrorInvalidParam, "unknown image compression");
    if (compression == 1 && (quality < 1 || quality > 100))
        fail(SX::SxErrorInvalidParam, "JPEG quality out of range");
}

} // namespace

SX::PDF::IImageResource* ObjectFactoryImpl::CreateImageResource(unsigned width, unsigned height, int pixelFormat,
                                                                const void* bits, int compression, int quality)
{
    return guarded("IObjectFactory::CreateImageResource", [&]() -> SX::PDF::IImageResource* {
        checkCompression(compression, quality);
        return new ImageResource(imageFromPixels(width, height, pixelFormat, static_cast<const unsigned char*>(bits),
                                                 bytesPerRow(width, pixelFormat)));
    });
}

SX::PDF::IImageResource* ObjectFactoryImpl::CreateImageResourceFromStream(SX::IStream* stream)
{
    return guarded("IObjectFactory::CreateImageResourceFromStream", [&]() -> SX::PDF::IImageResource* {
        if (!stream)
            fail(SX::SxErrorInvalidParam, "null stream");
        // The stream is read before fz_try starts, because a C++ exception leaving that block
        // would skip fitz's own unwinding of its error stack.
        const std::vector<unsigned char> bytes = readAll(stream);
        fz_image* image = nullptr;
        fz_context* c = ctx();
        // Set to 2 when memory ran out, so that this is reported as such and not as bad image
        // data. The failure is only recorded in the fitz block and thrown after it.
        int bad = 0;
        fz_buffer* buf = nullptr;
        // buf changes inside fz_try, which is left by a long jump on error; fz_var makes sure that
        // fz_always sees its current value.
        fz_var(buf);
        fz_try(c)
        {
            buf = fz_new_buffer_from_copied_data(c, bytes.data(), bytes.size());
            image = fz_new_image_from_buffer(c, buf);
            // Decoding once here turns undecodable data into an error now, not at save time.
            fz_pixmap* probe = fz_get_pixmap_from_image(c, image, nullptr, nullptr, nullptr, nullptr);
            fz_drop_pixmap(c, probe);
        }
        fz_always(c)
        {
            fz_drop_buffer(c, buf);
        }
        fz_catch(c)
        {
            fz_drop_image(c, image);
            image = nullptr;
            bad = fz_caught(c) == FZ_ERROR_MEMORY ? 2 : 1;
        }
        if (bad == 2)
            fail(SX::SxErrorOutOfMemory, "out of memory");
        if (!image)
            fail(SX::SxErrorInvalidFormat, "the image data cannot be decoded");
        return new ImageResource(image);
    });
}

SX::PDF::IImageResource* ObjectFactoryImpl::CreateImageResourceFromBitmap(SX::Graphics::IBitmapData* bitmap,
                                                                          int compression, int quality)
{
    return guarded("IObjectFactory::CreateImageResourceFromBitmap", [&]() -> SX::PDF::IImageResource* {
        if (!bitmap)
            fail(SX::SxErrorInvalidParam, "null bitmap");
        checkCompression(compression, quality);
        // Here the bitmap gives its own stride, so padded rows are read correctly.
        return new ImageResource(imageFromPixels(bitmap->get_Width(), bitmap->get_Height(), bitmap->get_PixelFormat(),
                                                 bitmap->get_Bits(), bitmap->get_Stride()));
    });
}

SX::PDF::IAppearanceForm* ObjectFactoryImpl::CreateForm(SX::PDF::IImageResource* canvas, bool drawImage)
{
    return guarded("IObjectFactory::CreateForm", [&]() -> SX::PDF::IAppearanceForm* {
        // The cast gives null both for a null pointer and for an image resource of another
        // implementation, so both are refused with the same error.
        ImageResource* r = dynamic_cast<ImageResource*>(canvas);
        if (!r)
            fail(SX::SxErrorInvalidParam, "null image resource");
        return new AppearanceForm(r, drawImage, m_core.shared_from_this());
    });
}

// ---- stamps

namespace {

// A stamp's appearance as the stamp has it now. Its content is read on first use and never
// written back: edits of its objects change only the model.
class CompositeImage final : public CoreObject<SX::PDF::StubICompositeImage<>> {
public:
    // Keeps annot; under the document lock.
    CompositeImage(std::shared_ptr<DocCore> core, pdf_obj* annot, bool raster)
        : CoreObject(std::move(core)), m_raster(raster)
    {
        // The annotation itself is kept, not its appearance stream, so the first GetContent reads
        // whatever /AP /N holds at that time.
        fzCall([&](fz_context* c) { m_annot = pdf_keep_obj(c, annot); });
    }
    bool get_IsRaster() override { return m_raster; }
    SX::Content::IRichContent* GetContent(unsigned index) override
    {
        return guarded("ICompositeImage::GetContent", [&]() -> SX::Content::IRichContent* {
            if (index != 0)
                fail(SX::SxErrorOutOfRange, "an image has one content, number 0");
            DocLock lock(*m_core);
            // The parsed content is cached, so later calls return the same object and do not see
            // an appearance set after the first read. If reading fails, nothing is cached and the
            // next call tries again.
            if (!m_content)
                m_content = readAppearance();
            // The reference held in m_content stays with this object; the caller gets one of its
            // own and must release it.
            m_content->AddRef();
            return m_content;
        });
    }

private:
    ~CompositeImage() override = default;
    void detach() override
    {
        // Both pointers are set to null once released, so running this again does no harm.
        if (m_content)
            m_content->Release();
        m_content = nullptr;
        try {
            pdf_drop_obj(ctx(), m_annot);
        } catch (...) {
        }
        m_annot = nullptr;
    }
    // The objects of /AP /N in page space of the stamp's page (annotation space when it is on no page).
    RichContentImpl* readAppearance()
    {
        // Called with the document lock held: form is a borrowed pointer until source.holder keeps
        // it, and the annotation must not change in between.
        pdf_document* doc = m_core->doc();
        pdf_obj* form = nullptr;
        fz_matrix formToPage = fz_identity;
        fzCall([&](fz_context* c) {
            form = pdf_dict_getp(c, m_annot, "AP/N");
            if (!pdf_is_stream(c, form)) {
                form = nullptr;
                return;
            }
            // The form's box, placed by its matrix, is mapped onto the rectangle (the rule readers
            // draw appearances with), then the page's transform.
            const fz_matrix m = pdf_xobject_matrix(c, form);
            const fz_rect placed = fz_transform_rect(pdf_xobject_bbox(c, form), m);
            const fz_rect rect = pdf_dict_get_rect(c, m_annot, PDF_NAME(Rect));
            formToPage = m;
            if (!fz_is_empty_rect(placed) && !fz_is_empty_rect(rect)) {
                // Scale first, then shift the lower-left corners together. With placed from (10,
                // 0) to (210, 100) and rect from (50, 60) to (150, 110), sx and sy are 0.5 and the
                // shift is (45, 60), so x = 10 lands on 50 and x = 210 on 150. An empty box or
                // rectangle leaves the form's matrix alone, which also avoids dividing by zero.
                const float sx = (rect.x1 - rect.x0) / (placed.x1 - placed.x0);
                const float sy = (rect.y1 - rect.y0) / (placed.y1 - placed.y0);
                formToPage = fz_concat(m, fz_make_matrix(sx, 0, 0, sy, rect.x0 - placed.x0 * sx, rect.y0 - placed.y0 * sy));
            }
            pdf_obj* page = pdf_dict_get(c, m_annot, PDF_NAME(P));
            if (pdf_is_dict(c, page)) {
                fz_rect box;
                fz_matrix ctm;
                pdf_page_obj_transform(c, page, &box, &ctm);
                formToPage = fz_concat(formToPage, ctm);
            }
        });
        // getStampImage saw a stream, but the appearance may have been removed between that call
        // and the first read.
        if (!form)
            fail(SX::SxErrorInvalidUse, "the stamp has no appearance stream any more");
        // The content object needs the way back from page to form space, so a matrix that flattens
        // the form is an error. This is tested before the content is created, when there is
        // nothing to release yet.
        SX::sx_matrix pageToForm;
        if (!invert(fromFz(formToPage), &pageToForm))
            fail(SX::SxErrorInvalidFormat, "the appearance cannot be placed");
        auto* content = new RichContentImpl(pageToForm, 0);
        content->source.core = m_core;
        content->source.standalone = true;
        try {
            fzCall([&](fz_context* c) {
                content->source.holder = pdf_keep_obj(c, form);
                pdf_obj* resources = pdf_dict_get(c, form, PDF_NAME(Resources));
                // Either branch yields a counted reference: one added to the form's own
                // dictionary, or a new empty dictionary when the form has none.
                content->source.resources = pdf_is_dict(c, resources) ? pdf_keep_obj(c, resources) : pdf_new_dict(c, doc, 1);
                parseOwnedContent(c, doc, pdf_load_stream(c, form), content->source.resources, formToPage, content);
            });
        } catch (...) {
            // The half-read content has not been handed to anyone yet, so its single reference is
            // dropped here before the error goes on.
            content->Release();
            throw;
        }
        return content;
    }

    bool m_raster;
    pdf_obj* m_annot = nullptr;
    RichContentImpl* m_content = nullptr;
};

} // namespace

void AnnotData::setStampAppearance(SX::PDF::IAppearanceForm* form)
{
    guarded("IStamp::SetAppearance", [&] {
        DocLock lock(*dc);
        AppearanceForm* f = dynamic_cast<AppearanceForm*>(form);
        if (!f)
            fail(SX::SxErrorInvalidParam, "null appearance form");
        pdf_document* doc = dc->doc();
        // The canvas size in pixels becomes the form's size in PDF units, so 300 x 120 pixels give
        // a box of 300 by 120.
        const float w = static_cast<float>(f->canvas()->get_Width()), h = static_cast<float>(f->canvas()->get_Height());
        fzCall([&](fz_context* c) {
            pdf_obj* res = pdf_new_dict(c, doc, 1);
            fz_buffer* buf = nullptr;
            pdf_obj* xobj = nullptr;
            fz_var(buf);
            fz_var(xobj);
            fz_try(c)
            {
                buf = fz_new_buffer(c, 256);
                if (f->drawsImage()) {
                    // Without this branch the canvas only sets the size and the form shows just
                    // its own content.
                    pdf_obj* img = pdf_add_image(c, doc, f->canvas()->image());
                    pdf_dict_puts_drop(c, pdf_dict_put_dict(c, res, PDF_NAME(XObject), 1), "Im0", img);
                    // An image fills the unit square, so the matrix stretches it to w by h. It is
                    // written before the form's content and therefore lies beneath it; q and Q
                    // keep the scaling from affecting what follows.
                    fz_append_printf(c, buf, "q %g 0 0 %g 0 0 cm /Im0 Do Q\n", w, h);
                }
                // What the program made in the form's content (text stamps: frame and text).
                if (f->content())
                    writeFormContent(c, doc, res, f->content(), buf);
                xobj = pdf_new_xobject(c, doc, fz_make_rect(0, 0, w, h), fz_identity, res, buf);
                // This puts a new, empty /AP in place of any old one, so former rollover and down
                // appearances go as well.
                pdf_obj* ap = pdf_dict_put_dict(c, obj, PDF_NAME(AP), 1);
                pdf_dict_put(c, ap, PDF_NAME(N), xobj);
                // Without /Name no update draws the default stamp text over the image.
                pdf_dict_del(c, obj, PDF_NAME(Name));
                // A rectangle that is already set is kept, and readers scale the form into it.
                // Only a missing or empty one takes the canvas size, with its corner at the
                // origin.
                fz_rect r = pdf_to_rect(c, pdf_dict_get(c, obj, PDF_NAME(Rect)));
                if (fz_is_empty_rect(r))
                    pdf_dict_put_rect(c, obj, PDF_NAME(Rect), fz_make_rect(0, 0, w, h));
            }
            fz_always(c)
            {
                // These are this function's own references; the annotation holds the form through
                // /AP. Dropping null is allowed, so an early error needs no special case.
                pdf_drop_obj(c, xobj);
                fz_drop_buffer(c, buf);
                pdf_drop_obj(c, res);
            }
            fz_catch(c)
            {
                fz_rethrow(c);
            }
        });
        dc->pageChanged(pageNum);
        dc->changed();
    });
}

SX::PDF::ICompositeImage* AnnotData::getStampImage()
{
    // Returns null when the stamp has no appearance stream. Otherwise the caller receives a new
    // object that reads the stream later.
    return guarded("IStamp::get_Image", [&]() -> SX::PDF::ICompositeImage* {
        DocLock lock(*dc);
        bool has = false, raster = false;
        fzCall([&](fz_context* c) {
            // Looking up a key in a missing dictionary gives null and its length is 0, so the
            // chained lookups need no checks in between.
            pdf_obj* n = pdf_dict_get(c, pdf_dict_get(c, obj, PDF_NAME(AP)), PDF_NAME(N));
            has = pdf_is_stream(c, n);
            pdf_obj* xo = pdf_dict_get(c, pdf_dict_get(c, n, PDF_NAME(Resources)), PDF_NAME(XObject));
            int images = 0;
            for (int i = 0; i < pdf_dict_len(c, xo); ++i)
                images += pdf_name_eq(c, pdf_dict_get(c, pdf_dict_get_val(c, xo, i), PDF_NAME(Subtype)), PDF_NAME(Image));
            // Raster means that the resources name exactly one XObject, that it is an image, and
            // that there is no /Font entry. An image next to a nested form makes two entries and
            // so does not count. The test looks at the resources alone and does not parse the
            // drawing operators.
            raster = images == 1 && pdf_dict_len(c, xo) == 1 &&
                     !pdf_dict_get(c, pdf_dict_get(c, n, PDF_NAME(Resources)), PDF_NAME(Font));
        });
        return has ? new CompositeImage(dc->shared_from_this(), obj, raster) : nullptr;
    });
}

} // namespace pdfcore
