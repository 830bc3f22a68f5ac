#pragma once
// The content's object factory (rasters, shapes, text, paths, vectors, paints, pens) and the
// image data of new raster objects: JPEG data stays JPEG, other images are kept as decoded pixels
// and written losslessly.

#include "richcontent.h"

#include <memory>
#include <vector>

namespace pdfcore {

// The image of a new raster object.
struct ImageBytes {
    bool jpeg = false;
    int width = 0;
    int height = 0;
    int components = 3;              // 1 grey, 3 RGB, 4 CMYK (JPEG); 3 for pixels
    std::vector<unsigned char> data; // the JPEG file's bytes, or RGB samples row by row
    std::vector<unsigned char> alpha; // one byte per pixel; empty when opaque
};

class ImageDataImpl final : public RefObject<SX::Content::StubIImageData<>> {
public:
    void SetStream(SX::IStream* stream) override;
    void SetBitmap(SX::Graphics::IBitmapData* bitmap) override;
    std::shared_ptr<const ImageBytes> bytes;
};

class ContentFactory final : public RefObject<SX::Content::StubIContentFactory<>> {
public:
    explicit ContentFactory(RichContentImpl* content) : m_content(content) {}
    SX::Content::IRichRaster* CreateRaster() override;
    SX::Content::IRichGroup* CreateShape(int shapeType) override;
    SX::Content::IRichText* CreateText() override;
    SX::Content::IPath* CreatePath(const SX::sx_matrix& transform) override;
    SX::Content::IRichVector* CreateVector(SX::Content::IPath* path, double penWidth, SX::Content::IBrush* stroke,
                                           SX::Content::IBrush* fill, const SX::sx_matrix& transform) override;
    SX::Content::IBrush* CreateSolidBrush(const SX::sx_color& color) override;
    SX::Content::IPen* CreatePen(double width) override;

private:
    // Appends a new object at the front of the content and writes it; the caller's reference added.
    void place(ObjectNode* node);
    RichContentImpl* m_content;
};

// The text side makes new text objects (contenttext.cpp); until it is built in, text creation
// reports that it is not available.
TextObject* createTextObject(RichContentImpl* content) __attribute__((weak, visibility("hidden")));

} // namespace pdfcore
