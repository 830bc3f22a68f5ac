/*
 * Declares what a caller needs to put an image or drawn content into a stamp. The factory turns
 * raw bits, a stream or a bitmap into an ImageResource around an fz_image. CreateForm then takes
 * such a resource as canvas, and an AppearanceForm holds it together with the flag that says
 * whether the image is drawn. Images and forms are RefObjects, while the factory is an
 * OwnedObject.
 */
#pragma once
// The document's object factory: image resources and appearance forms for stamps.

#include "../core/refobject.h"
#include "../core/stubs.h"
#include "../doc/doccore.h"

namespace pdfcore {

class ImageResource final : public RefObject<SX::PDF::StubIImageResource<>> {
public:
    explicit ImageResource(fz_image* image);
    ~ImageResource() override;
    fz_image* image() const { return m_image; }
    unsigned get_Width() override;
    unsigned get_Height() override;

private:
    fz_image* m_image;
};

class RichContentImpl;

class AppearanceForm final : public RefObject<SX::PDF::StubIAppearanceForm<>> {
public:
    AppearanceForm(ImageResource* canvas, bool drawImage, std::shared_ptr<DocCore> core);
    ~AppearanceForm() override;
    ImageResource* canvas() const { return m_canvas; }
    bool drawsImage() const { return m_draw; }
    void GetSize(SX::sx_size* size) override;
    SX::Content::IRichContent* get_Content() override;
    // The objects made in the form's content, or null when none was asked for.
    RichContentImpl* content() const { return m_content; }

private:
    ImageResource* m_canvas;
    bool m_draw;
    // Shared ownership: the document core stays alive for as long as the form holds this pointer,
    // whoever else has let go of it.
    std::shared_ptr<DocCore> m_core;
    RichContentImpl* m_content = nullptr;
};

class ObjectFactoryImpl final : public OwnedObject<SX::PDF::StubIObjectFactory<>> {
public:
    using OwnedObject::OwnedObject;
    SX::PDF::IImageResource* CreateImageResource(unsigned width, unsigned height, int pixelFormat, const void* bits,
                                                 int compression, int quality) override;
    SX::PDF::IImageResource* CreateImageResourceFromStream(SX::IStream* stream) override;
    SX::PDF::IImageResource* CreateImageResourceFromBitmap(SX::Graphics::IBitmapData* bitmap, int compression,
                                                           int quality) override;
    SX::PDF::IAppearanceForm* CreateForm(SX::PDF::IImageResource* canvas, bool drawImage) override;
};

} // namespace pdfcore
