#pragma once
// The interactive form: terminal fields of /AcroForm /Fields and their kinds.

#include "../core/stubs.h"
#include "../doc/doccore.h"

#include <QRectF>

#include <vector>

class QPainter;

namespace pdfcore {

class FormImpl final : public OwnedObject<SX::PDF::StubIForm<>> {
public:
    using OwnedObject::OwnedObject;
    unsigned get_FieldCount() override;
    void set_AutoUpdateAppearances(bool on) override;
    bool get_AutoUpdateAppearances() override;
    SX::PDF::IFormField* GetField(unsigned index) override;

private:
    bool m_autoUpdate = true;
};

// A widget's place on its page, what the field highlights draw.
struct FieldBox {
    QRectF box;   // page space
    bool required = false;
};

// Inside fzCall with the document mutex held: the shown widgets of a page object, page space.
std::vector<FieldBox> fieldBoxes(fz_context* c, pdf_obj* pageObj);

// The field highlights of draw_opt_highlight_fields (0x10, filled in mode 0, outlined in mode 1)
// and draw_opt_highlight_req_fields (0x20, a red outline), drawn with the painter's transform
// from page space; pixel is the device pixels of one 96-dpi pixel. Nothing without those bits.
void paintFieldHighlights(QPainter& p, const std::vector<FieldBox>& boxes, unsigned drawOptions, int mode, double pixel);

// The same onto an RGBA pixmap (premultiplied) drawn with m (page space to the pixmap's pixels).
void paintFieldHighlights(fz_pixmap* pix, const std::vector<FieldBox>& boxes, const fz_matrix& m, unsigned drawOptions,
                          int mode, double pixel);

// The field a widget belongs to (the widget itself when it has its own /T).
pdf_obj* fieldOfWidgetObj(fz_context* c, pdf_obj* widget);
// A value of a field dictionary, looked up through its /Parent chain.
pdf_obj* inheritedFieldValue(fz_context* c, pdf_obj* field, pdf_obj* key);

} // namespace pdfcore
