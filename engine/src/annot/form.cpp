/*
 * Reads a document's form fields and keeps the appearances of their widgets in step with their
 * values. Fields are found by walking the /Fields tree, and FormFieldImpl and FormImpl hand them
 * out under the document lock. An appearance is made in a fixed order: MuPDF writes it,
 * markListSelection colours the chosen list rows, then redrawFieldText replaces the text. While
 * automatic updates are off, widgets can wait by object number in m_pending until
 * regeneratePending rebuilds them. The helpers that take an fz_context let MuPDF's errors
 * propagate, so they belong inside fzCall.
 */
#include "form.h"

#include "annots.h"
#include "appearance.h"
#include "fieldtext.h"
#include "../core/log.h"

#include <QImage>
#include <QPainter>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace pdfcore {

namespace {

// Looks for the key in the field, then in each /Parent above it, and the nearest one wins: a field
// may leave /FT, /Ff or /V to an ancestor. The limit of 64 levels ends a loop of parents. The
// result is borrowed from the dictionary and must not be dropped; null means no level has the key.
pdf_obj* inherited(fz_context* c, pdf_obj* field, pdf_obj* key)
{
    for (int depth = 0; field && depth < 64; ++depth) {
        pdf_obj* v = pdf_dict_get(c, field, key);
        if (v)
            return v;
        field = pdf_dict_get(c, field, PDF_NAME(Parent));
    }
    return nullptr;
}

// Bit 1 << 16 of /Ff marks a push button, so radio buttons count as check fields: flags of 65536
// give a button, 32768 (radio) or 0 a check. A missing or unknown /FT is reported as text.
int fieldKind(fz_context* c, pdf_obj* field)
{
    pdf_obj* ft = inherited(c, field, PDF_NAME(FT));
    const int ff = pdf_to_int(c, inherited(c, field, PDF_NAME(Ff)));
    if (pdf_name_eq(c, ft, PDF_NAME(Btn)))
        return (ff & (1 << 16)) ? SX::object_kind_field_button : SX::object_kind_field_check;
    if (pdf_name_eq(c, ft, PDF_NAME(Tx)))
        return SX::object_kind_field_text;
    if (pdf_name_eq(c, ft, PDF_NAME(Ch)))
        return SX::object_kind_field_choice;
    if (pdf_name_eq(c, ft, PDF_NAME(Sig)))
        return SX::object_kind_field_signature;
    return SX::object_kind_field_text;
}

// A widget without its own /T belongs to its parent field.
pdf_obj* fieldOfWidget(fz_context* c, pdf_obj* widget)
{
    // Climbs one level at most; a /Parent that is no dictionary is ignored and the widget stands
    // for its own field.
    if (!pdf_dict_get(c, widget, PDF_NAME(T)) && pdf_is_dict(c, pdf_dict_get(c, widget, PDF_NAME(Parent))))
        return pdf_dict_get(c, widget, PDF_NAME(Parent));
    return widget;
}

// Depth first, in the order of the document's arrays. That order is the numbering GetField uses,
// so the count and the index must both come from here. The objects are borrowed from the document.
std::vector<pdf_obj*> terminalFields(fz_context* c, pdf_document* doc)
{
    std::vector<pdf_obj*> out;
    std::set<int> seen;
    std::function<void(pdf_obj*, int)> walk = [&](pdf_obj* f, int depth) {
        // The depth and size limits keep a malformed tree from exhausting the stack or the memory.
        if (!pdf_is_dict(c, f) || depth > 64 || out.size() > 100000)
            return;
        // An indirect field reached twice is listed once, which also ends cycles. Direct objects
        // have number 0 and cannot be told apart this way, so they are not checked.
        if (pdf_to_num(c, f) && !seen.insert(pdf_to_num(c, f)).second)
            return;
        pdf_obj* kids = pdf_dict_get(c, f, PDF_NAME(Kids));
        // A kid with a /T is a field of its own; when no kid has one, the kids are only widgets
        // and this node is the terminal field.
        bool fieldKids = false;
        for (int i = 0; i < pdf_array_len(c, kids); ++i)
            fieldKids = fieldKids || pdf_dict_get(c, pdf_array_get(c, kids, i), PDF_NAME(T));
        if (!fieldKids) {
            out.push_back(f);
            return;
        }
        // One named kid is enough to walk them all, so an unnamed sibling is then treated as a
        // field too.
        for (int i = 0; i < pdf_array_len(c, kids); ++i)
            walk(pdf_array_get(c, kids, i), depth + 1);
    };
    pdf_obj* fields = pdf_dict_getp(c, pdf_trailer(c, doc), "Root/AcroForm/Fields");
    for (int i = 0; i < pdf_array_len(c, fields); ++i)
        walk(pdf_array_get(c, fields, i), 0);
    return out;
}

// Keeps its own references to the field and widget dictionaries, released in the destructor. The
// kind is fixed at construction, but name, value and flags are read from the dictionaries at each
// call, so they follow later edits.
class FormFieldImpl final : public CoreObject<SX::PDF::StubIFormField<>> {
public:
    FormFieldImpl(DocCore& core, pdf_obj* field, pdf_obj* widget, int kind)
        : CoreObject(core.shared_from_this()), m_field(pdf_keep_obj(ctx(), field)),
          m_widget(pdf_keep_obj(ctx(), widget)), m_kind(kind)
    {
    }
    ~FormFieldImpl() override
    {
        // An exception leaving a destructor would end the program, so it stops here.
        try {
            pdf_drop_obj(ctx(), m_field);
            pdf_drop_obj(ctx(), m_widget);
        } catch (...) {
        }
    }
    int get_ObjectKind() override { return m_kind; }
    // Builds the full name from the leaf upwards, putting each ancestor's /T in front: "city"
    // under "address" gives "address.city". Levels without a /T add nothing.
    SX::IString* get_Name() override
    {
        return guarded("IFormField::get_Name", [&]() -> SX::IString* {
            DocLock lock(*m_core);
            std::wstring name;
            fzCall([&](fz_context* c) {
                pdf_obj* f = m_field;
                for (int depth = 0; f && depth < 64; ++depth) {
                    pdf_obj* t = pdf_dict_get(c, f, PDF_NAME(T));
                    if (t)
                        name = name.empty() ? textOf(c, t) : textOf(c, t) + L"." + name;
                    f = pdf_dict_get(c, f, PDF_NAME(Parent));
                }
            });
            return newString(name);
        });
    }
    SX::IString* get_Value() override
    {
        return guarded("IFormField::get_Value", [&]() -> SX::IString* {
            DocLock lock(*m_core);
            std::wstring v;
            fzCall([&](fz_context* c) {
                // The rows chosen in a multi-select list, one a line.
                pdf_obj* value = inherited(c, m_field, PDF_NAME(V));
                // An array of A and B reads as "A", a line break, "B". An empty array gives an
                // empty string, since the single-value branch below is for values that are no
                // array.
                for (int i = 0; pdf_is_array(c, value) && i < pdf_array_len(c, value); ++i)
                    v += (i ? L"\n" : L"") + textOf(c, pdf_array_get(c, value, i));
                if (!pdf_is_array(c, value))
                    v = textOf(c, value);
            });
            return newString(v);
        });
    }
    unsigned get_FieldFlags() override
    {
        return guarded("IFormField::get_FieldFlags", [&]() -> unsigned {
            DocLock lock(*m_core);
            unsigned f = 0;
            fzCall([&](fz_context* c) { f = static_cast<unsigned>(pdf_to_int(c, inherited(c, m_field, PDF_NAME(Ff)))); });
            return f;
        });
    }
    // The value 2 is the Required bit of /Ff, the one fieldBoxes tests as PDF_FIELD_IS_REQUIRED.
    bool get_IsRequired() override { return (get_FieldFlags() & 2) != 0; }
    // wrapAnnot needs the page's /Annots array and a position in it, so the widget is searched
    // there by object number. The page comes from the widget's /P; without one, or when the array
    // does not list the widget, the result is null.
    SX::PDF::IAnnot* get_Annot() override
    {
        return guarded("IFormField::get_Annot", [&]() -> SX::PDF::IAnnot* {
            DocLock lock(*m_core);
            pdf_obj* annots = nullptr;
            int index = -1, pageNum = 0;
            fzCall([&](fz_context* c) {
                pdf_obj* page = pdf_dict_get(c, m_widget, PDF_NAME(P));
                pageNum = pdf_to_num(c, page);
                annots = pdf_dict_get(c, page, PDF_NAME(Annots));
                const int target = pdf_to_num(c, m_widget);
                for (int i = 0; i < pdf_array_len(c, annots) && index < 0; ++i)
                    if (pdf_to_num(c, pdf_array_get(c, annots, i)) == target)
                        index = i;
            });
            return index < 0 ? nullptr : wrapAnnot(*m_core, annots, index, pageNum);
        });
    }

private:
    pdf_obj* m_field;
    pdf_obj* m_widget;
    int m_kind;
};

} // namespace

// Opens the file-local helper to other files; the field text redraw uses it to get from a widget
// to the field holding its value.
pdf_obj* fieldOfWidgetObj(fz_context* c, pdf_obj* widget)
{
    return fieldOfWidget(c, widget);
}

pdf_obj* inheritedFieldValue(fz_context* c, pdf_obj* field, pdf_obj* key)
{
    return inherited(c, field, key);
}

// Collects the visible widgets of a page in /Annots order, their /Rect carried through the matrix
// from pageGeometry. Hidden and no-view widgets and empty rectangles give no box, so the result
// may be shorter than /Annots.
std::vector<FieldBox> fieldBoxes(fz_context* c, pdf_obj* pageObj)
{
    std::vector<FieldBox> out;
    pdf_obj* annots = pdf_dict_get(c, pageObj, PDF_NAME(Annots));
    const int n = pdf_array_len(c, annots);
    if (n == 0)
        return out;
    fz_rect crop;
    fz_matrix ctm;
    pageGeometry(c, pageObj, &crop, &ctm);
    for (int i = 0; i < n; ++i) {
        pdf_obj* a = pdf_array_get(c, annots, i);
        if (!pdf_is_dict(c, a) || !pdf_name_eq(c, pdf_dict_get(c, a, PDF_NAME(Subtype)), PDF_NAME(Widget)))
            continue;
        if (pdf_dict_get_int(c, a, PDF_NAME(F)) & (SX::annot_flags_hidden | SX::annot_flags_noview))
            continue;
        const fz_rect r = fz_transform_rect(pdf_to_rect(c, pdf_dict_get(c, a, PDF_NAME(Rect))), ctm);
        if (fz_is_empty_rect(r))
            continue;
        FieldBox b;
        b.box = QRectF(r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0);
        // The flags are looked up from the field, not the widget: a widget that is only a kid
        // usually carries no /Ff itself.
        b.required = (pdf_to_int(c, inherited(c, fieldOfWidget(c, a), PDF_NAME(Ff))) & PDF_FIELD_IS_REQUIRED) != 0;
        out.push_back(b);
    }
    return out;
}

// Mode 0 fills the boxes with a translucent colour, any other mode outlines them. The red frame of
// required fields is drawn after that, so it stays on top when both options are set.
void paintFieldHighlights(QPainter& p, const std::vector<FieldBox>& boxes, unsigned drawOptions, int mode, double pixel)
{
    const bool all = (drawOptions & SX::draw_opt_highlight_fields) != 0;
    const bool required = (drawOptions & SX::draw_opt_highlight_req_fields) != 0;
    if ((!all && !required) || boxes.empty())
        return;
    const QColor fill(153, 193, 255, 80);
    p.save();
    for (const FieldBox& b : boxes) {
        if (all && mode == 0) {
            p.fillRect(b.box, fill);
        } else if (all) {
            // A cosmetic pen is not scaled by the painter's transform, so the zoom does not
            // thicken the line. Its width follows pixel alone: with pixel 2 this frame is 2 wide
            // and the required one below is 3.
            QPen pen(QColor(153, 193, 255), pixel);
            pen.setCosmetic(true);
            p.setPen(pen);
            p.setBrush(Qt::NoBrush);
            p.drawRect(b.box);
        }
        if (required && b.required) {
            QPen pen(QColor(255, 0, 0), 1.5 * pixel);
            pen.setCosmetic(true);
            pen.setJoinStyle(Qt::MiterJoin);
            p.setPen(pen);
            p.setBrush(Qt::NoBrush);
            p.drawRect(b.box);
        }
    }
    p.restore();
}

// Paints straight into a rendered pixmap. The image format reads four bytes a pixel, hence the
// test for n == 4; pixmaps of other layouts are left untouched.
void paintFieldHighlights(fz_pixmap* pix, const std::vector<FieldBox>& boxes, const fz_matrix& m, unsigned drawOptions,
                          int mode, double pixel)
{
    if (!pix || pix->n != 4 || boxes.empty() ||
        !(drawOptions & (SX::draw_opt_highlight_fields | SX::draw_opt_highlight_req_fields)))
        return;
    // The pixmap's samples, painted in place.
    QImage image(pix->samples, pix->w, pix->h, static_cast<int>(pix->stride), QImage::Format_RGBA8888_Premultiplied);
    QPainter p(&image);
    // Qt applies the transform set last to a point first: m takes a box to device space, then the
    // translation moves it to the pixmap's origin. With pix->x at 100, device column 130 lands in
    // column 30. Swapping the two calls would scale the offset as well.
    p.translate(-pix->x, -pix->y);
    p.setTransform(QTransform(m.a, m.b, m.c, m.d, m.e, m.f), true);
    paintFieldHighlights(p, boxes, drawOptions, mode, pixel);
}

// The kind is read from the field, so a widget without its own /T reports its parent's type. The
// new object takes its own references to both dictionaries.
SX::IRefObject* fieldForWidget(DocCore& core, AnnotData* widget)
{
    pdf_obj* field = nullptr;
    int kind = 0;
    fzCall([&](fz_context* c) {
        field = fieldOfWidget(c, widget->obj);
        kind = fieldKind(c, field);
    });
    return new FormFieldImpl(core, field, widget->obj, kind);
}

// The tree is walked anew at each call and nothing is cached, so the count follows edits, and a
// loop over GetField repeats the walk for every index.
unsigned FormImpl::get_FieldCount()
{
    return guarded("IForm::get_FieldCount", [&]() -> unsigned {
        DocLock lock(m_core);
        pdf_document* doc = m_core.doc();
        unsigned n = 0;
        fzCall([&](fz_context* c) { n = static_cast<unsigned>(terminalFields(c, doc).size()); });
        return n;
    });
}

// The core is told of a change only when switching on finds widgets waiting; otherwise the flag is
// just stored.
void FormImpl::set_AutoUpdateAppearances(bool on)
{
    guarded("IForm::set_AutoUpdateAppearances", [&] {
        DocLock lock(m_core);
        m_autoUpdate = on;
        // Switched on again: what waited is shown now.
        if (on && regeneratePending())
            m_core.changed();
    });
}

bool FormImpl::get_AutoUpdateAppearances()
{
    return m_autoUpdate;
}

// Puts off the layout of changed widgets. They are remembered by object number rather than by
// pointer, so no reference is held while they wait, and a widget changed several times waits once.
void FormImpl::defer(fz_context* c, const std::vector<pdf_obj*>& widgets)
{
    for (pdf_obj* w : widgets) {
        const int num = pdf_to_num(c, w);
        // Without an object number the widget could not be found again later, and one that is not
        // dirty has nothing to rebuild.
        if (num <= 0 || !pdf_obj_is_dirty(c, w))
            continue;
        pdf_obj* ft = inherited(c, fieldOfWidget(c, w), PDF_NAME(FT));
        // Buttons only switch between the states they have; that is their value, not a layout.
        if (!pdf_name_eq(c, ft, PDF_NAME(Tx)) && !pdf_name_eq(c, ft, PDF_NAME(Ch)))
            continue;
        m_pending.insert(num);
        // Left dirty, the widget would be laid out by MuPDF's next update, and the delay would be
        // lost.
        pdf_clean_obj(c, w);
    }
}

// Rebuilds what defer collected; false when nothing waited. Each number is turned back into an
// object here, since the document may have changed in the meantime.
bool FormImpl::regeneratePending()
{
    if (m_pending.empty())
        return false;
    const std::set<int> widgets = std::move(m_pending);
    // A moved-from set is valid but its content is unspecified; clearing makes it surely empty
    // before any rebuilding starts.
    m_pending.clear();
    pdf_document* doc = m_core.doc();
    std::set<int> pages;
    fzCall([&](fz_context* c) {
        for (int num : widgets) {
            // Object numbers end at the table's length less one, so a number beyond that names
            // nothing in the document now.
            if (num >= pdf_xref_len(c, doc))
                continue;
            pdf_obj* w = pdf_new_indirect(c, doc, num, 0);
            fz_try(c)
            {
                // The number may no longer stand for a dictionary, for instance once the object
                // was deleted.
                if (pdf_is_dict(c, w))
                    regenerateWidget(c, doc, w, -1, &pages);
            }
            fz_always(c)
            {
                pdf_drop_obj(c, w);
            }
            fz_catch(c)
            {
                fz_rethrow(c);
            }
        }
    });
    // The set holds object numbers of pages, not page indexes, and names a page once however many
    // of its widgets were rebuilt.
    for (int page : pages)
        m_core.pageChanged(page);
    return true;
}

// The switch lives in the form object; while there is none nobody can have turned updates off, so
// the answer is true.
bool autoUpdatesAppearances(DocCore& core)
{
    return !core.form || core.form->autoUpdate();
}

void regeneratePendingAppearances(DocCore& core)
{
    if (core.form)
        core.form->regeneratePending();
}

// Rebuilds one widget whatever the switch says. Its number is forgotten only after that, so an
// error leaves a waiting widget in the queue, and success saves a second rebuild later.
void regenerateWidgetNow(DocCore& core, pdf_obj* widget)
{
    pdf_document* doc = core.doc();
    std::set<int> pages;
    int num = 0;
    fzCall([&](fz_context* c) {
        num = pdf_to_num(c, widget);
        regenerateWidget(c, doc, widget, -1, &pages);
    });
    if (core.form)
        core.form->forget(num);
    for (int page : pages)
        core.pageChanged(page);
}

// Appends to out without clearing it. A field without kids is its own widget; kids with a /T are
// subfields and are entered, the others are taken as widgets. The limit of 10000 counts what out
// already held.
void fieldWidgets(fz_context* c, pdf_obj* field, std::vector<pdf_obj*>* out)
{
    pdf_obj* kids = pdf_dict_get(c, field, PDF_NAME(Kids));
    if (!pdf_array_len(c, kids)) {
        out->push_back(field);
        return;
    }
    for (int i = 0; i < pdf_array_len(c, kids) && out->size() < 10000; ++i) {
        pdf_obj* k = pdf_array_get(c, kids, i);
        if (pdf_dict_get(c, k, PDF_NAME(T)))
            fieldWidgets(c, k, out);
        else
            out->push_back(k);
    }
}

namespace {

bool annotsHold(fz_context* c, pdf_obj* pageObj, pdf_obj* w)
{
    pdf_obj* annots = pdf_dict_get(c, pageObj, PDF_NAME(Annots));
    const int num = pdf_to_num(c, w);
    for (int i = 0; i < pdf_array_len(c, annots); ++i)
        if (pdf_to_num(c, pdf_array_get(c, annots, i)) == num)
            return true;
    return false;
}

} // namespace

// Tries the cheap ways first: the widget's /P, then the caller's hint, then the /Annots of every
// page in turn. A /P that leads to no page falls through to the search. Returns a page index, or
// -1 when no page lists the widget; a hint of -1 means none is known.
int pageOfWidget(fz_context* c, pdf_document* doc, pdf_obj* w, int hint)
{
    pdf_obj* p = pdf_dict_get(c, w, PDF_NAME(P));
    const int index = p ? pdf_lookup_page_number(c, doc, p) : -1;
    if (index >= 0)
        return index;
    const int n = pdf_count_pages(c, doc);
    if (hint >= 0 && hint < n && annotsHold(c, pdf_lookup_page_obj(c, doc, hint), w))
        return hint;
    for (int i = 0; i < n; ++i)
        if (annotsHold(c, pdf_lookup_page_obj(c, doc, i), w))
            return i;
    return -1;
}

namespace {

bool isSelected(fz_context* c, pdf_obj* value, pdf_obj* indices, pdf_obj* option, int index)
{
    // An /I array decides alone, even an empty one, which means nothing is chosen. /V is consulted
    // only when there is no such array.
    if (pdf_is_array(c, indices)) {
        for (int i = 0; i < pdf_array_len(c, indices); ++i)
            if (pdf_array_get_int(c, indices, i) == index)
                return true;
        return false;
    }
    // /V holds export values, so in a pair the first element is compared: the option "us", "United
    // States" is matched by "us", not by its label.
    const char* exported = pdf_to_text_string(c, pdf_is_array(c, option) ? pdf_array_get(c, option, 0) : option);
    if (pdf_is_array(c, value)) {
        for (int i = 0; i < pdf_array_len(c, value); ++i)
            if (!strcmp(pdf_to_text_string(c, pdf_array_get(c, value, i)), exported))
                return true;
        return false;
    }
    return pdf_is_string(c, value) && !strcmp(pdf_to_text_string(c, value), exported);
}

// The baselines of the rows MuPDF's list appearance shows (the y after each text positioning
// that a text show follows, inside its first text object); false when it reads otherwise.
bool rowBaselines(const std::string& content, std::vector<double>* rows)
{
    const size_t bt = content.find("BT\n");
    if (bt == std::string::npos)
        return false;
    // Numbers gather here until an operator uses them. For "2 98 Td 0 -13 Td (One) Tj 0 -13 Td
    // (Two) Tj", y goes 98, 85, 72 and the rows are 85 and 72; the first Td shows no text and
    // gives no row.
    std::vector<double> operands;
    double y = 0;
    size_t i = bt + 3;
    while (i < content.size()) {
        while (i < content.size() && isspace(static_cast<unsigned char>(content[i])))
            ++i;
        if (i >= content.size())
            break;
        if (content[i] == '(' || content[i] == '<') {
            // A string: skipped (escapes and nesting of literal strings kept track of).
            const char close = content[i] == '(' ? ')' : '>';
            // The opening parenthesis itself raises the depth to 1, so a literal string ends where
            // the count is back at 0. A hex string has no nesting and ends at its first ">".
            int depth = 0;
            for (; i < content.size(); ++i) {
                if (close == ')' && content[i] == '\\') {
                    // Steps over the escaped character, so an escaped parenthesis does not change
                    // the depth.
                    ++i;
                    continue;
                }
                if (close == ')' && content[i] == '(')
                    ++depth;
                else if (content[i] == close && (close == '>' || --depth == 0))
                    break;
            }
            ++i;
            continue;
        }
        size_t j = i;
        while (j < content.size() && !isspace(static_cast<unsigned char>(content[j])) && content[j] != '(' &&
               content[j] != '<')
            ++j;
        const std::string token = content.substr(i, j - i);
        i = j;
        char* end = nullptr;
        const double v = strtod(token.c_str(), &end);
        // A token is a number only when strtod read all of it; anything else is handled as an
        // operator or a name.
        if (end && *end == '\0' && !token.empty()) {
            operands.push_back(v);
            continue;
        }
        if (token == "ET")
            break;
        // Td moves relative to the line before, so its second operand is added up; the horizontal
        // move does not matter here.
        if (token == "Td" && operands.size() >= 2)
            y += operands[operands.size() - 1];
        else if (token == "Tj" || token == "TJ")
            rows->push_back(y);
        operands.clear();
    }
    return !rows->empty();
}

} // namespace

// Derives /I anew from /V and is meant to run after the value changed. With the options A, B, C
// and a multi-select value of C and A, /I becomes 0 2: ascending, whatever the order in /V. A
// single-select field takes the first match only.
void syncChoiceIndices(fz_context* c, pdf_obj* field)
{
    if (!pdf_name_eq(c, inheritedFieldValue(c, field, PDF_NAME(FT)), PDF_NAME(Ch)))
        return;
    pdf_obj* opt = inheritedFieldValue(c, field, PDF_NAME(Opt));
    pdf_obj* value = inheritedFieldValue(c, field, PDF_NAME(V));
    const bool multi = (pdf_to_int(c, inheritedFieldValue(c, field, PDF_NAME(Ff))) & PDF_CH_FIELD_IS_MULTI_SELECT) != 0;
    std::vector<int> chosen;
    // Null is passed for the indices so that the old /I has no say in the new one.
    for (int i = 0; i < pdf_array_len(c, opt) && (multi || chosen.empty()); ++i)
        if (isSelected(c, value, nullptr, pdf_array_get(c, opt, i), i))
            chosen.push_back(i);
    // Widgets of the field keep none of their own: the field's is the one readers take.
    std::vector<pdf_obj*> widgets;
    fieldWidgets(c, field, &widgets);
    // A field merged with its only widget is in this list too; its own /I is dealt with below.
    for (pdf_obj* w : widgets)
        if (pdf_to_num(c, w) != pdf_to_num(c, field))
            pdf_dict_del(c, w, PDF_NAME(I));
    // An empty array would not do: isSelected takes it as "nothing chosen" and never looks at /V.
    if (chosen.empty()) {
        pdf_dict_del(c, field, PDF_NAME(I));
        return;
    }
    pdf_obj* indices = pdf_dict_put_array(c, field, PDF_NAME(I), static_cast<int>(chosen.size()));
    for (int i : chosen)
        pdf_array_push_int(c, indices, i);
}

// Calls fn for the terminal fields at or below the given one, with the same test for named kids as
// terminalFields. skip is asked before a node is entered, so true leaves out everything beneath it
// as well; an empty function skips nothing.
void forTerminalFields(fz_context* c, pdf_obj* field, const std::function<void(pdf_obj*)>& fn,
                       const std::function<bool(pdf_obj*)>& skip)
{
    std::function<void(pdf_obj*, int)> walk = [&](pdf_obj* f, int depth) {
        if (!pdf_is_dict(c, f) || depth > 64 || (skip && skip(f)))
            return;
        pdf_obj* kids = pdf_dict_get(c, f, PDF_NAME(Kids));
        bool named = false;
        for (int i = 0; i < pdf_array_len(c, kids) && !named; ++i)
            named = pdf_dict_get(c, pdf_array_get(c, kids, i), PDF_NAME(T)) != nullptr;
        if (!named) {
            fn(f);
            return;
        }
        for (int i = 0; i < pdf_array_len(c, kids); ++i)
            walk(pdf_array_get(c, kids, i), depth + 1);
    };
    walk(field, 0);
}

// Reads the row positions from the appearance MuPDF wrote, so it must run after that and before
// redrawFieldText. The redraw may show one row with several Tj operators or place it by a text
// matrix, and rowBaselines would then misread the rows.
void markListSelection(fz_context* c, pdf_annot* annot)
{
    if (pdf_widget_type(c, annot) != PDF_WIDGET_TYPE_LISTBOX)
        return;
    pdf_obj* w = pdf_annot_obj(c, annot);
    pdf_obj* ap = pdf_dict_getp(c, w, "AP/N");
    pdf_obj* field = fieldOfWidgetObj(c, w);
    pdf_obj* opt = inheritedFieldValue(c, field, PDF_NAME(Opt));
    pdf_obj* value = inheritedFieldValue(c, field, PDF_NAME(V));
    pdf_obj* indices = pdf_dict_get(c, field, PDF_NAME(I));
    const int top = std::max(0, pdf_to_int(c, inheritedFieldValue(c, field, PDF_NAME(TI))));
    if (!pdf_is_stream(c, ap) || !pdf_array_len(c, opt))
        return;
    // Starts at /TI, the first row shown, so that chosen[k] belongs to rows[k]: with /TI 3,
    // chosen[0] is option 3.
    std::vector<bool> chosen;
    for (int i = top; i < pdf_array_len(c, opt); ++i)
        chosen.push_back(isSelected(c, value, indices, pdf_array_get(c, opt, i), i));
    bool any = false;
    for (bool b : chosen)
        any = any || b;
    if (!any)
        return;
    const fz_rect box = pdf_dict_get_rect(c, ap, PDF_NAME(BBox));
    double size = 12;
    {
        pdf_obj* da = inheritedFieldValue(c, field, PDF_NAME(DA));
        const char* text = pdf_to_str_buf(c, da);
        const char* tf = strstr(text, " Tf");
        if (tf) {
            // Steps back from " Tf" over spaces and then digits, so "/Helv 10 Tf" yields 10. A
            // size of 0 (automatic) or a missing Tf keeps 12. The value matters only for a list
            // showing one row, where no distance between rows can be measured.
            const char* p = tf;
            while (p > text && p[-1] == ' ')
                --p;
            while (p > text && (isdigit(static_cast<unsigned char>(p[-1])) || p[-1] == '.'))
                --p;
            const double v = atof(p);
            if (v > 0)
                size = v;
        }
    }
    fz_buffer* old = pdf_load_stream(c, ap);
    unsigned char* data = nullptr;
    const size_t len = fz_buffer_storage(c, old, &data);
    // Copied before the buffer is dropped, because data points into the buffer.
    const std::string content(reinterpret_cast<const char*>(data), len);
    fz_drop_buffer(c, old);
    std::vector<double> rows;
    const size_t bt = content.find("BT\n");
    if (!rowBaselines(content, &rows))
        return;
    // The chosen rows on the selection colour, under their text; a row is one line high from a
    // little under its baseline.
    const double line = rows.size() > 1 ? std::abs(rows[0] - rows[1]) : size * 1.116;
    std::string marks = "0.6 0.75 0.85 rg\n";
    for (size_t k = 0; k < rows.size() && k < chosen.size(); ++k) {
        if (!chosen[k])
            continue;
        char rect[96];
        // With baselines 85 and 72 a row is 13 high: the first rectangle runs from 81.75 to 94.75
        // and the second from 68.75 to 81.75, so neighbouring marks meet without a gap.
        snprintf(rect, sizeof rect, "%g %g %g %g re f\n", box.x0, rows[k] - 0.25 * line, box.x1 - box.x0, line);
        marks += rect;
    }
    // bt is valid here, since rowBaselines fails when there is no text object. The marks go in
    // before BT, which is also the part redrawFieldText keeps.
    const std::string updated = content.substr(0, bt) + marks + content.substr(bt);
    fz_buffer* buf = fz_new_buffer_from_copied_data(c, reinterpret_cast<const unsigned char*>(updated.data()),
                                                    updated.size());
    fz_try(c)
        pdf_update_stream(c, pdf_get_bound_document(c, ap), ap, buf, 0);
    fz_always(c)
        fz_drop_buffer(c, buf);
    fz_catch(c)
        fz_rethrow(c);
}

// Lays out the text, combo and list widgets of the whole document: every one when all is set, else
// those without an /AP. The object numbers of the pages handled are added to pages.
void buildFormAppearances(fz_context* c, DocCore& core, bool all, std::set<int>* pages)
{
    pdf_document* doc = core.pdf;
    const int n = pdf_count_pages(c, doc);
    // By the map of a regular tree: looked up by index, the pages of a flat tree of thousands were
    // found by walking every kid before each.
    const PageMap* map = regularPageMap(core);
    // A map that disagrees with MuPDF's page count is not used, as its positions could point at
    // the wrong pages; the lookup by index takes over.
    if (map && map->pages.size() != static_cast<size_t>(std::max(0, n)))
        map = nullptr;
    std::set<int> made; // the widgets MuPDF lays out anew
    for (int i = 0; i < n; ++i) {
        pdf_obj* pageObj = map ? pdf_resolve_indirect(c, map->pages[static_cast<size_t>(i)]) : pdf_lookup_page_obj(c, doc, i);
        pdf_obj* annots = pdf_dict_get(c, pageObj, PDF_NAME(Annots));
        bool wanted = false;
        // Looks at the dictionaries first, so pages with nothing to build are never loaded.
        for (int k = 0; k < pdf_array_len(c, annots) && !wanted; ++k) {
            pdf_obj* a = pdf_array_get(c, annots, k);
            wanted = pdf_name_eq(c, pdf_dict_get(c, a, PDF_NAME(Subtype)), PDF_NAME(Widget)) &&
                     (all || !pdf_dict_get(c, a, PDF_NAME(AP)));
        }
        if (!wanted)
            continue;
        pdf_page* page = loadPage(c, core, i);
        fz_try(c)
        {
            bool any = false;
            for (pdf_annot* a = pdf_first_widget(c, page); a; a = pdf_next_widget(c, a)) {
                const int t = pdf_widget_type(c, a);
                // Buttons show one of their stored states; only text is laid out anew.
                if ((t == PDF_WIDGET_TYPE_TEXT || t == PDF_WIDGET_TYPE_COMBOBOX || t == PDF_WIDGET_TYPE_LISTBOX) &&
                    (all || !pdf_dict_get(c, pdf_annot_obj(c, a), PDF_NAME(AP)))) {
                    // Written into the document, not only drawn (a dirty mark alone makes nothing).
                    // MuPDF writes an appearance into the document only for a widget whose
                    // dictionary changed: its /Rect is put back as it is.
                    pdf_obj* w = pdf_annot_obj(c, a);
                    // pdf_dict_put_drop takes over a reference, so one is added for it; without
                    // that the rectangle would be released once too often.
                    pdf_dict_put_drop(c, w, PDF_NAME(Rect), pdf_keep_obj(c, pdf_dict_get(c, w, PDF_NAME(Rect))));
                    pdf_dirty_annot(c, a);
                    made.insert(pdf_to_num(c, w));
                    any = true;
                }
            }
            if (any) {
                pdf_update_page(c, page);
                // A second pass, because the appearances both calls work on exist only once
                // pdf_update_page has run for the page.
                for (pdf_annot* a = pdf_first_widget(c, page); a; a = pdf_next_widget(c, a)) {
                    markListSelection(c, a);
                    if (made.count(pdf_to_num(c, pdf_annot_obj(c, a))))
                        redrawFieldText(c, doc, a);
                }
            }
        }
        fz_always(c)
        {
            fz_drop_page(c, reinterpret_cast<fz_page*>(page));
        }
        fz_catch(c)
        {
            fz_rethrow(c);
        }
        pages->insert(pdf_to_num(c, pageObj));
    }
}

// A true /NeedAppearances asks for every text appearance to be made again; otherwise only the
// missing ones are. A document without form fields is left as it is.
void buildAppearancesAtOpen(DocCore& core)
{
    std::set<int> pages;
    pdf_document* doc = core.doc();
    try {
        fzCall([&](fz_context* c) {
            pdf_obj* acroform = pdf_dict_getp(c, pdf_trailer(c, doc), "Root/AcroForm");
            if (!pdf_array_len(c, pdf_dict_get(c, acroform, PDF_NAME(Fields))))
                return;
            buildFormAppearances(c, core, pdf_to_bool(c, pdf_dict_gets(c, acroform, "NeedAppearances")), &pages);
        });
    } catch (...) {
        // A form whose appearances cannot be made still opens; its fields show what they stored.
        Log::write(Log::Warning, QStringLiteral("form appearances not built at open"));
    }
}

// Rebuilds one widget's appearance and adds its page's object number to pages. A widget that no
// page lists is left alone. Its dictionary is not enough for MuPDF, which updates annotations of a
// loaded page, so the page is loaded and the widget found there by number.
void regenerateWidget(fz_context* c, pdf_document* doc, pdf_obj* w, int hint, std::set<int>* pages)
{
    const int index = pageOfWidget(c, doc, w, hint);
    if (index < 0)
        return;
    pages->insert(pdf_to_num(c, pdf_lookup_page_obj(c, doc, index)));
    const int num = pdf_to_num(c, w);
    pdf_page* page = pdf_load_page(c, doc, index);
    fz_try(c)
    {
        for (pdf_annot* a = pdf_first_widget(c, page); a; a = pdf_next_widget(c, a))
            if (pdf_to_num(c, pdf_annot_obj(c, a)) == num) {
                // The order counts: the dirty mark makes pdf_update_annot write a new appearance,
                // the selection marks are placed from its row positions, and the text is replaced
                // last.
                pdf_dirty_annot(c, a);
                pdf_update_annot(c, a);
                markListSelection(c, a);
                redrawFieldText(c, doc, a);
                break;
            }
    }
    // Runs on success and on error alike, so the page is released before the error travels on.
    fz_always(c)
    {
        fz_drop_page(c, reinterpret_cast<fz_page*>(page));
    }
    fz_catch(c)
    {
        fz_rethrow(c);
    }
}

// The index follows the order of terminalFields, so adding or removing fields can shift it.
SX::PDF::IFormField* FormImpl::GetField(unsigned index)
{
    return guarded("IForm::GetField", [&]() -> SX::PDF::IFormField* {
        DocLock lock(m_core);
        pdf_document* doc = m_core.doc();
        pdf_obj* field = nullptr;
        pdf_obj* widget = nullptr;
        int kind = 0;
        std::vector<pdf_obj*> fields;
        fzCall([&](fz_context* c) {
            fields = terminalFields(c, doc);
            if (index >= fields.size())
                return;
            field = fields[index];
            pdf_obj* kids = pdf_dict_get(c, field, PDF_NAME(Kids));
            // A field with several widgets is represented by its first; one without kids is its
            // own widget.
            widget = pdf_array_len(c, kids) ? pdf_array_get(c, kids, 0) : field;
            kind = fieldKind(c, field);
        });
        // An index past the end leaves field null, and the error is raised here, after fzCall has
        // finished.
        if (!field)
            fail(SX::SxErrorOutOfRange, "field index out of range");
        return new FormFieldImpl(m_core, field, widget, kind);
    });
}

} // namespace pdfcore
