#pragma once
// The interactive form: terminal fields of /AcroForm /Fields and their kinds.

#include "../core/stubs.h"
#include "../doc/doccore.h"

#include <QRectF>

#include <functional>
#include <set>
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

    // With automatic updates off, text and choice widgets whose value changed keep the look they
    // had until updates are switched on again, an update of the widget is asked for or the
    // document is saved. Inside fzCall under the mutex: notes those of widgets that MuPDF marked
    // for regeneration and takes the mark off, so that no page load redraws them.
    void defer(fz_context* c, const std::vector<pdf_obj*>& widgets);
    // Under the mutex: regenerates every noted widget; true when there was one.
    bool regeneratePending();
    void forget(int widgetNum) { m_pending.erase(widgetNum); }
    bool autoUpdate() const { return m_autoUpdate; }

private:
    bool m_autoUpdate = true;
    std::set<int> m_pending;   // widget object numbers
};

// False only while the document's form has automatic appearance updates off.
bool autoUpdatesAppearances(DocCore& core);
// Under the mutex: what automatic updates left undone is done now (before a save).
void regeneratePendingAppearances(DocCore& core);
// Under the mutex: the explicit update of one widget's appearance, whatever the form's setting.
void regenerateWidgetNow(DocCore& core, pdf_obj* widget);

// Inside fzCall: the widgets of a field (its kids without names of their own, or the field).
void fieldWidgets(fz_context* c, pdf_obj* field, std::vector<pdf_obj*>* out);
// Inside fzCall: the page index showing a widget: its /P, else the page of the hint, else any
// page listing it (/P is optional); -1 when none does.
int pageOfWidget(fz_context* c, pdf_document* doc, pdf_obj* w, int hint);
// Inside fzCall: regenerates one widget's appearance on the page showing it and notes that
// page's object number.
void regenerateWidget(fz_context* c, pdf_document* doc, pdf_obj* w, int hint, std::set<int>* pages);

// Inside fzCall: regenerates the text and choice widgets of every page (with all false, those
// without any appearance only) and notes the pages' object numbers.
void buildFormAppearances(fz_context* c, DocCore& core, bool all, std::set<int>* pages);
// Under the mutex, when a document opens: a form that asks the reader for its appearances
// (/NeedAppearances) gets them all built from the stored values, one without gets the missing
// ones; the document does not count as changed. Never throws.
void buildAppearancesAtOpen(DocCore& core);
// Inside fzCall: a choice field's /I made to name what its /V names (the sorted indices of the
// options /V holds, the first only for a single choice), removed when /V names none; readers
// draw a list's chosen rows from /I before /V.
void syncChoiceIndices(fz_context* c, pdf_obj* field);
// Inside fzCall: fn on every terminal field at or below field (one whose kids, if any, are its
// widgets), leaving out what skip (may be empty) names, with what is below it.
void forTerminalFields(fz_context* c, pdf_obj* field, const std::function<void(pdf_obj*)>& fn,
                       const std::function<bool(pdf_obj*)>& skip = {});
// Inside fzCall: a list box's appearance as MuPDF writes it gets its chosen rows marked.
void markListSelection(fz_context* c, pdf_annot* annot);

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
