/*
 * Creates new page objects and turns image data into PDF image XObjects. Image input ends up in a
 * shared, constant ImageBytes, either as untouched JPEG bytes or as RGB samples with an optional
 * alpha plane. A raster takes a share of those bytes, and writing it adds the XObject once and
 * reuses its number afterwards. Rasters, shapes and vectors are entered into the content through
 * place(), while paths, brushes and pens stay loose until a caller uses them. A raster needs image
 * data that has been filled before it can accept it.
 */
#include "contentfactory.h"

#include "graphics.h"
#include "shape.h"

#include "../core/context.h"
#include "../core/error.h"
#include "../core/streams.h"
#include "../render/bitmap.h"

#include <cmath>
#include <cstring>

namespace pdfcore {

namespace {

// Tests the start marker FF D8 and the FF that opens the next marker; fewer than three bytes is no
// JPEG.
bool isJpeg(const std::vector<unsigned char>& b)
{
    return b.size() >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF;
}

// Adobe's CMYK JPEG files store inverted values (APP14 "Adobe" segment): readers of the PDF
// stream need a Decode array that inverts them back.
bool adobeInverted(const std::vector<unsigned char>& b)
{
    // Walks the header segments from just after the two-byte start marker. The condition keeps the
    // marker and length bytes within the data, so truncated input ends the walk.
    for (size_t i = 2; i + 4 <= b.size() && b[i] == 0xFF;) {
        const unsigned char marker = b[i + 1];
        // The scan data (DA) or the end of the image (D9) closes the header; what follows is no
        // longer a chain of segments with lengths.
        if (marker == 0xDA || marker == 0xD9)
            break;
        const size_t len = (size_t(b[i + 2]) << 8) | b[i + 3];
        // The length counts its own two bytes, so 7 is the least that leaves room for the five
        // letters at i + 4.
        if (marker == 0xEE && len >= 7 && i + 9 <= b.size() && std::memcmp(&b[i + 4], "Adobe", 5) == 0)
            return true;
        // The length leaves out the two marker bytes: a segment at 2 with length 16 is followed by
        // one at 20. Even a length of 0 moves on by 2, so the loop ends.
        i += 2 + len;
    }
    return false;
}

// Size and components of JPEG data, checked by decoding it.
void probeJpeg(const std::vector<unsigned char>& bytes, ImageBytes* out)
{
    // Only the size and the component count are taken from the decoded image; the caller sets the
    // jpeg flag and the bytes.
    SX::Graphics::IImage* image = loadImage(bytes);
    if (!image)
        fail(SX::SxErrorInvalidFormat, "cannot read the JPEG data");
    out->width = int(image->get_Width());
    out->height = int(image->get_Height());
    const int format = image->get_PixelFormat();
    // Any format other than grey or CMYK counts as three components, which addImageXObject writes
    // as DeviceRGB.
    out->components = format == SX::PixelFormat_Grayscale ? 1 : format == SX::PixelFormat_CMYK ? 4 : 3;
    image->Release();
}

// Pixels of a bitmap as RGB samples and an alpha plane (empty when every pixel is opaque).
std::shared_ptr<ImageBytes> pixelsOf(SX::Graphics::IBitmapData* bitmap)
{
    int format = bitmap->get_PixelFormat();
    SX::Graphics::IBitmapData* converted = nullptr;
    // These five formats are read directly; others go through an RGBA copy. The copy belongs to
    // this function, the bitmap passed in stays the caller's.
    if (format != SX::PixelFormat_RGBA && format != SX::PixelFormat_BGRA && format != SX::PixelFormat_RGB &&
        format != SX::PixelFormat_BGR && format != SX::PixelFormat_Grayscale) {
        converted = bitmap->CopyAs(SX::PixelFormat_RGBA);
        bitmap = converted;
        format = SX::PixelFormat_RGBA;
    }
    auto img = std::make_shared<ImageBytes>();
    const unsigned w = bitmap->get_Width(), h = bitmap->get_Height(), stride = bitmap->get_Stride();
    const unsigned char* bits = bitmap->get_Bits();
    if (w == 0 || h == 0 || !bits) {
        // fail() leaves by an exception, so the copy has to be released first.
        if (converted)
            converted->Release();
        fail(SX::SxErrorInvalidParam, "empty bitmap");
    }
    img->width = int(w);
    img->height = int(h);
    img->components = 3;
    img->data.resize(size_t(w) * h * 3);
    const int bpp = format == SX::PixelFormat_Grayscale ? 1 : (format == SX::PixelFormat_RGB || format == SX::PixelFormat_BGR) ? 3 : 4;
    const bool bgr = format == SX::PixelFormat_BGR || format == SX::PixelFormat_BGRA;
    bool opaque = true;
    // Starts fully opaque, so formats without an alpha channel never need to touch it.
    std::vector<unsigned char> alpha(size_t(w) * h, 255);
    for (unsigned y = 0; y < h; ++y) {
        // Source rows are stride bytes apart and may be padded; the target rows are packed at w *
        // 3 bytes.
        const unsigned char* s = bits + size_t(y) * stride;
        unsigned char* d = img->data.data() + size_t(y) * w * 3;
        for (unsigned x = 0; x < w; ++x, s += bpp, d += 3) {
            if (bpp == 1) {
                d[0] = d[1] = d[2] = s[0];
                continue;
            }
            // Swaps the outer channels for BGR sources, so the samples are stored as RGB either
            // way.
            d[0] = s[bgr ? 2 : 0];
            d[1] = s[1];
            d[2] = s[bgr ? 0 : 2];
            if (bpp == 4) {
                alpha[size_t(y) * w + x] = s[3];
                // A single pixel below 255 is enough to keep the whole plane.
                opaque = opaque && s[3] == 255;
            }
        }
    }
    if (!opaque)
        img->alpha = std::move(alpha);
    if (converted)
        converted->Release();
    return img;
}

// A Flate-compressed stream of data with the dictionary dict. Inside fzCall.
pdf_obj* addFlateStream(fz_context* c, pdf_document* doc, pdf_obj* dict, const std::vector<unsigned char>& data)
{
    size_t len = 0;
    unsigned char* packed = fz_new_deflated_data(c, &len, data.data(), data.size(), FZ_DEFLATE_DEFAULT);
    // The buffer takes over the packed memory, so dropping the buffer also frees it.
    fz_buffer* buf = fz_new_buffer_from_data(c, packed, len);
    pdf_obj* ref = nullptr;
    fz_try(c)
    {
        pdf_dict_put(c, dict, PDF_NAME(Filter), PDF_NAME(FlateDecode));
        // The final 1 says that the data is compressed already, so it is stored as given and must
        // match the Filter entry set above.
        ref = pdf_add_stream(c, doc, buf, dict, 1);
    }
    fz_always(c) fz_drop_buffer(c, buf);
    fz_catch(c) fz_rethrow(c);
    return ref;
}

// The entries shared by an image and its soft mask, at 8 bits a component. Callers add the filter
// and any mask, and must drop the returned dictionary.
pdf_obj* imageDict(fz_context* c, pdf_document* doc, int w, int h, pdf_obj* space)
{
    pdf_obj* dict = pdf_new_dict(c, doc, 8);
    pdf_dict_put(c, dict, PDF_NAME(Type), PDF_NAME(XObject));
    pdf_dict_put(c, dict, PDF_NAME(Subtype), PDF_NAME(Image));
    pdf_dict_put_int(c, dict, PDF_NAME(Width), w);
    pdf_dict_put_int(c, dict, PDF_NAME(Height), h);
    pdf_dict_put_int(c, dict, PDF_NAME(BitsPerComponent), 8);
    pdf_dict_put(c, dict, PDF_NAME(ColorSpace), space);
    return dict;
}

// The image XObject of new image data. Inside fzCall.
pdf_obj* addImageXObject(fz_context* c, pdf_document* doc, const ImageBytes& img)
{
    pdf_obj* space = img.components == 1 ? PDF_NAME(DeviceGray)
                     : img.components == 4 ? PDF_NAME(DeviceCMYK)
                                           : PDF_NAME(DeviceRGB);
    pdf_obj* dict = imageDict(c, doc, img.width, img.height, space);
    // Declared before the try so that the cleanup can drop whatever was made; dropping null does
    // nothing.
    pdf_obj* ref = nullptr;
    pdf_obj* mask = nullptr;
    fz_buffer* buf = nullptr;
    fz_try(c)
    {
        if (img.jpeg) {
            // The JPEG file's bytes unchanged, decoded by the reader.
            pdf_dict_put(c, dict, PDF_NAME(Filter), PDF_NAME(DCTDecode));
            if (img.components == 4 && adobeInverted(img.data)) {
                pdf_obj* decode = pdf_dict_put_array(c, dict, PDF_NAME(Decode), 8);
                // Builds [1 0 1 0 1 0 1 0]: a stored sample of 255 then reads as 0 and a stored 0
                // as full ink.
                for (int i = 0; i < 4; ++i) {
                    pdf_array_push_int(c, decode, 1);
                    pdf_array_push_int(c, decode, 0);
                }
            }
            // Copied because the bytes belong to an ImageBytes that other holders may share.
            buf = fz_new_buffer_from_copied_data(c, img.data.data(), img.data.size());
            ref = pdf_add_stream(c, doc, buf, dict, 1);
        } else {
            // The mask is a grey image of the same size and is added first, since the main
            // dictionary has to refer to it when its stream is written.
            if (!img.alpha.empty()) {
                pdf_obj* md = imageDict(c, doc, img.width, img.height, PDF_NAME(DeviceGray));
                fz_try(c) mask = addFlateStream(c, doc, md, img.alpha);
                fz_always(c) pdf_drop_obj(c, md);
                fz_catch(c) fz_rethrow(c);
                // The dictionary holds a reference of its own, so the mask can be dropped in the
                // cleanup below.
                pdf_dict_put(c, dict, PDF_NAME(SMask), mask);
            }
            ref = addFlateStream(c, doc, dict, img.data);
        }
    }
    fz_always(c)
    {
        fz_drop_buffer(c, buf);
        pdf_drop_obj(c, mask);
        pdf_drop_obj(c, dict);
    }
    fz_catch(c) fz_rethrow(c);
    return ref;
}

} // namespace

// Image data

void ImageDataImpl::SetStream(SX::IStream* stream)
{
    guarded("IImageData::SetStream", [&] {
        if (!stream)
            fail(SX::SxErrorInvalidParam, "null stream");
        std::vector<unsigned char> data = readWhole(stream);
        if (isJpeg(data)) {
            auto img = std::make_shared<ImageBytes>();
            // Probed before the move below, which empties data. If the probe fails, the member
            // still holds the previous image.
            probeJpeg(data, img.get());
            img->jpeg = true;
            img->data = std::move(data);
            bytes = std::move(img);
            return;
        }
        SX::Graphics::IBitmapData* bitmap = decodeBitmap(data);
        try {
            // Assigned only once the conversion has succeeded. A raster that took the earlier
            // bytes keeps them, because the pointer is replaced and the old ImageBytes is not
            // altered.
            bytes = pixelsOf(bitmap);
        } catch (...) {
            bitmap->Release();
            throw;
        }
        bitmap->Release();
    });
}

// Takes the pixels over at once and leaves the caller's reference to the bitmap alone.
void ImageDataImpl::SetBitmap(SX::Graphics::IBitmapData* bitmap)
{
    guarded("IImageData::SetBitmap", [&] {
        if (!bitmap)
            fail(SX::SxErrorInvalidParam, "null bitmap");
        bytes = pixelsOf(bitmap);
    });
}

// Raster objects

RasterObject::~RasterObject()
{
    if (image) {
        // An exception must not leave a destructor, so a failure to get the context or drop the
        // image is swallowed.
        try {
            fz_drop_image(ctx(), image);
        } catch (...) {
        }
    }
}

// New image data takes precedence over the image read from the file; with neither, the result is
// null. Pixel data is expanded to RGBA, and JPEG data is decoded anew on each call.
SX::Graphics::IBitmapData* RasterObject::get_Bitmap()
{
    return guarded("IRichRaster::get_Bitmap", [&]() -> SX::Graphics::IBitmapData* {
        if (data) {
            if (data->jpeg)
                return decodeBitmap(data->data);
            const size_t pixels = size_t(data->width) * data->height;
            std::vector<unsigned char> rgba(pixels * 4);
            for (size_t i = 0; i < pixels; ++i) {
                // Three bytes become four: pixel 2 goes from offsets 6 to 8 to offsets 8 to 10,
                // and its alpha to 11.
                std::memcpy(&rgba[i * 4], &data->data[i * 3], 3);
                rgba[i * 4 + 3] = data->alpha.empty() ? 255 : data->alpha[i];
            }
            return new Bitmap(unsigned(data->width), unsigned(data->height), unsigned(data->width) * 4,
                              SX::PixelFormat_RGBA, 96, std::move(rgba));
        }
        return image ? imageBitmap(image) : nullptr;
    });
}

void RasterObject::SetImageData(SX::Content::IImageData* imageData)
{
    guarded("IRichRaster::SetImageData", [&] {
        // The cast gives null both for a null pointer and for another implementation of the
        // interface.
        auto* impl = dynamic_cast<ImageDataImpl*>(imageData);
        if (!impl)
            fail(SX::SxErrorInvalidParam, "no image data of this engine");
        if (!impl->bytes)
            fail(SX::SxErrorInvalidUse, "the image data holds no image");
        // Shares the bytes. Filling the same image data again later does not change this raster.
        data = impl->bytes;
        pixelWidth = data->width;
        pixelHeight = data->height;
        box = {0, 0, double(pixelWidth), double(pixelHeight)};
        // Forgets the XObject written for the previous image, so that the next emitOwn adds one
        // for the new data.
        xobject = 0;
        touch();
    });
}

// Writes the raster only if it has new image data; false tells the caller that nothing was
// written.
bool RasterObject::emitOwn(EmitContext& e)
{
    if (!data)
        return false;
    fz_context* c = e.ctx;
    pdf_obj* ref = nullptr;
    // The XObject was added by an earlier write, so a reference to its number is enough and the
    // image is not stored twice.
    if (xobject > 0) {
        ref = pdf_new_indirect(c, e.doc, xobject, 0);
    } else {
        ref = addImageXObject(c, e.doc, *data);
        xobject = pdf_to_num(c, ref);
    }
    // The same image placed again in this content keeps its name.
    const std::string name = resourceName(c, e.doc, e.resources, PDF_NAME(XObject), "SxIm", ref);
    pdf_drop_obj(c, ref);
    // The image covers the unit square, its first row at the top; object space is pixels, y down.
    fz_append_printf(c, e.out, "%d 0 0 %d 0 %d cm /%s Do\n", data->width, -data->height, data->height, name.c_str());
    return true;
}

// The factory

void ContentFactory::place(ObjectNode* node)
{
    // An object that is not read from a stream has no graphics state yet, so it gets the default
    // one; a state set earlier, as CreateVector does, is kept.
    if (!node->state)
        node->state = std::make_shared<const GState>();
    m_content->objects().append(node);
    // The collection takes the reference the object was created with; this one is for the caller.
    node->iface()->AddRef();
    node->touch();
}

SX::Content::IRichRaster* ContentFactory::CreateRaster()
{
    return guarded("IContentFactory::CreateRaster", [&]() -> SX::Content::IRichRaster* {
        // The raster starts without an image, and emitOwn writes nothing for it until SetImageData
        // is called.
        auto* r = new RasterObject;
        place(r);
        return r;
    });
}

SX::Content::IRichGroup* ContentFactory::CreateShape(int shapeType)
{
    return guarded("IContentFactory::CreateShape", [&]() -> SX::Content::IRichGroup* {
        if (!shapeTypeKnown(shapeType))
            fail(SX::SxErrorInvalidParam, "unknown shape type");
        auto* g = new GroupObject;
        g->shape = new ShapeImpl(g, shapeType);
        // Stamp canvases (a content of its own that belongs to no page) use a fixed corner radius.
        if (m_content->get_UPI() == 0 && !m_content->objects().ownerNode())
            g->shape->cornerRadius = 25;
        // Done before place, so the group enters the content with its shape already built.
        g->shape->rebuild();
        place(g);
        return g;
    });
}

SX::Content::IRichText* ContentFactory::CreateText()
{
    return guarded("IContentFactory::CreateText", [&]() -> SX::Content::IRichText* {
        // The function is a weak symbol: its address is null when no definition is linked in.
        if (!createTextObject)
            fail(SX::SxErrorNotImplemented, "text objects cannot be created yet");
        // Placed in the content already, with the caller's reference.
        return createTextObject(m_content);
    });
}

SX::Content::IPath* ContentFactory::CreatePath(const SX::sx_matrix& transform)
{
    return guarded("IContentFactory::CreatePath", [&]() -> SX::Content::IPath* {
        // The path is not placed in the content; the caller holds its only reference and can pass
        // it to CreateVector.
        auto* p = new PathImpl;
        p->matrix = transform;
        return p;
    });
}

SX::Content::IRichVector* ContentFactory::CreateVector(SX::Content::IPath* path, double penWidth,
                                                       SX::Content::IBrush* stroke, SX::Content::IBrush* fill,
                                                       const SX::sx_matrix& transform)
{
    return guarded("IContentFactory::CreateVector", [&]() -> SX::Content::IRichVector* {
        auto* impl = dynamic_cast<PathImpl*>(path);
        if (!impl)
            fail(SX::SxErrorInvalidParam, "no path of this engine");
        // The finite test is needed as well, because NaN < 0 is false. Zero is accepted.
        if (!std::isfinite(penWidth) || penWidth < 0)
            fail(SX::SxErrorInvalidParam, "pen width negative or not finite");
        auto* v = new VectorObject;
        try {
            v->path = impl->flattened();
            // Fill rule 0 stands for even-odd.
            v->evenOdd = impl->get_FillRule() == 0;
            v->matrix = transform;
            // The width is kept twice, as a float in the graphics state and as a double on the
            // object; the two have to agree.
            editState(v, [&](GState& g) { g.pen.width = float(penWidth); });
            v->lineWidth = penWidth;
            if (fill)
                setPaint(v, fill, false);
            // Without a stroke brush penMode stays at its default, even when a pen width was
            // given.
            if (stroke) {
                setPaint(v, stroke, true);
                v->penMode = 1;
            }
            // Comes after the path, the width and the paints have been set, so the box is worked
            // out from the finished vector.
            updateVectorBox(v);
        } catch (...) {
            // The vector is not in the content yet, so this gives up its only reference.
            v->Release();
            throw;
        }
        place(v);
        return v;
    });
}

SX::Content::IBrush* ContentFactory::CreateSolidBrush(const SX::sx_color& color)
{
    return guarded("IContentFactory::CreateSolidBrush", [&]() -> SX::Content::IBrush* {
        Paint paint;
        double alpha = 1;
        // A colour that yields no paint is refused, so there is no brush without one.
        if (!paintOfColor(color, &paint, &alpha))
            fail(SX::SxErrorInvalidParam, "no colour");
        return new BrushImpl(paint, alpha);
    });
}

SX::Content::IPen* ContentFactory::CreatePen(double width)
{
    return guarded("IContentFactory::CreatePen", [&]() -> SX::Content::IPen* {
        if (!std::isfinite(width) || width < 0)
            fail(SX::SxErrorInvalidParam, "pen width negative or not finite");
        PenState pen;
        pen.width = float(width);
        return new PenImpl(pen);
    });
}

// The content's entry points

SX::Content::IContentFactory* RichContentImpl::get_ObjectFactory()
{
    // Made on first use and then kept. The pointer is returned without an added reference, unlike
    // the objects the factory creates.
    if (!m_factory.p)
        m_factory.p = new ContentFactory(this);
    return static_cast<SX::Content::IContentFactory*>(m_factory.p);
}

// The new object is empty: SetStream or SetBitmap has to fill it before a raster accepts it.
SX::Content::IImageData* RichContentImpl::CreateImageData()
{
    return guarded("IRichContent::CreateImageData", [&]() -> SX::Content::IImageData* { return new ImageDataImpl; });
}

} // namespace pdfcore

#ifdef PDFCORE_TEST_HOOKS
// Copies the opening marked-content operator of a group into buffer (size bytes); its length.
extern "C" SX_API int pdfcoreTestOpeningMark(SX::Content::IRichObject* object, char* buffer, int size)
{
    auto* g = dynamic_cast<pdfcore::GroupObject*>(object);
    // Null or an object that is not a group gives an empty mark, and so a length of 0.
    const std::string mark = g ? g->openingMark() : std::string();
    if (buffer && size > 0) {
        // strncpy adds no terminator when it cuts the text, hence the explicit one: a size of 8
        // holds up to 7 characters and the zero.
        std::strncpy(buffer, mark.c_str(), size_t(size) - 1);
        buffer[size - 1] = 0;
    }
    // The full length, even if the copy was cut; a result of size or more tells the caller that
    // the buffer was too small.
    return int(mark.size());
}

#endif
