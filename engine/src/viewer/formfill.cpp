/*
 * Lets the user fill a document's form fields by mouse and keyboard. A press or a tab step is
 * turned into a Hit read from the page's /Annots; text fields and editable combo boxes then get a
 * Qt editor laid over the page, while the other kinds that take input get a dotted focus frame
 * that receives their keys. Both routes end in a Change handed to apply, which sets the value
 * under the document mutex, compares the field's state before and after, and renews or defers
 * appearances if something changed. The editor, the frame, the menu and a pending press are shared
 * state, so a new press commits or drops them before it looks for a field. Highlight boxes are
 * cached per page against the document's view generation.
 */
#include "formfill.h"

#include "toolstate.h"

#include "../annot/textstyle.h"
#include "../core/context.h"
#include "../core/log.h"
#include "../doc/doccore.h"
#include "../render/pagerender.h"

#include <wynwin/qtbridge.h>

#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTextDocument>
#include <QTextOption>

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>

namespace pdfcore {

namespace {

// Qt object names of the widgets laid over the page. A combo box and the line edit inside it both
// carry the editor's name, so a search by that name can find two widgets for one field.
const char* const kEditorName = "pdfcore.formfield.editor";
const char* const kChoicesName = "pdfcore.formfield.choices";
const char* const kFocusName = "pdfcore.formfield.focus";
// The name of the field an editor or the focus frame is on.
const char* const kFieldProperty = "pdfcore.field";

// Our own reading of the field kind: MuPDF's widget type without loading the page.
int widgetTypeOf(fz_context* c, pdf_obj* field, int flags)
{
    // The type may sit on a parent field, so it is looked up with inheritance; the caller passes
    // flags resolved in the same way.
    pdf_obj* ft = inheritedFieldValue(c, field, PDF_NAME(FT));
    if (pdf_name_eq(c, ft, PDF_NAME(Btn))) {
        // The push button bit is tested first, so a field with both button bits set counts as a
        // push button. With neither bit set it is a check box.
        if (flags & PDF_BTN_FIELD_IS_PUSHBUTTON)
            return PDF_WIDGET_TYPE_BUTTON;
        return (flags & PDF_BTN_FIELD_IS_RADIO) ? PDF_WIDGET_TYPE_RADIOBUTTON : PDF_WIDGET_TYPE_CHECKBOX;
    }
    if (pdf_name_eq(c, ft, PDF_NAME(Tx)))
        return PDF_WIDGET_TYPE_TEXT;
    if (pdf_name_eq(c, ft, PDF_NAME(Ch)))
        return (flags & PDF_CH_FIELD_IS_COMBO) ? PDF_WIDGET_TYPE_COMBOBOX : PDF_WIDGET_TYPE_LISTBOX;
    if (pdf_name_eq(c, ft, PDF_NAME(Sig)))
        return PDF_WIDGET_TYPE_SIGNATURE;
    // A missing or unknown /FT ends here; takesKeys refuses such a field and the mouse handling
    // gives it no input.
    return PDF_WIDGET_TYPE_UNKNOWN;
}

// Finds a widget by object number, the identity a Hit keeps between calls. The annotation returned
// belongs to the page, so it must not be used once the page is dropped.
pdf_annot* findWidget(fz_context* c, pdf_page* page, int num)
{
    for (pdf_annot* a = pdf_first_widget(c, page); a; a = pdf_next_widget(c, a))
        if (pdf_to_num(c, pdf_annot_obj(c, a)) == num)
            return a;
    return nullptr;
}

// Runs body on the widget with object number num of a page; nothing when it is not there.
template <class F>
void withWidget(fz_context* c, pdf_document* doc, int pageIndex, int num, F&& body)
{
    // A page index out of range is a quiet no-op and not an error: apply then sees no change and
    // readChoices returns empty lists.
    if (pageIndex < 0 || pageIndex >= pdf_count_pages(c, doc))
        return;
    pdf_page* page = pdf_load_page(c, doc, pageIndex);
    fz_try(c)
    {
        // The body runs inside MuPDF's try, where an error jumps out without running destructors.
        // Strings and vectors that it fills therefore belong to the caller. A return in the body
        // leaves just the lambda, so the try block still ends in the regular way.
        if (pdf_annot* a = findWidget(c, page, num))
            body(page, a);
    }
    fz_always(c)
    {
        // The page is dropped on success and on error alike; the rethrow below then hands the
        // error to the enclosing handler.
        fz_drop_page(c, reinterpret_cast<fz_page*>(page));
    }
    fz_catch(c)
    {
        fz_rethrow(c);
    }
}

// Regenerates the widgets of one field, wherever they are, and collects their pages.
void regenerateField(fz_context* c, pdf_document* doc, pdf_obj* field, int hint, bool relayout, std::set<int>* pages)
{
    std::vector<pdf_obj*> widgets;
    fieldWidgets(c, field, &widgets);
    for (pdf_obj* w : widgets) {
        // A negative index means that no page was found for this widget; it is passed over and
        // adds nothing to pages.
        const int index = pageOfWidget(c, doc, w, hint);
        if (index < 0)
            continue;
        pdf_obj* pageObj = pdf_lookup_page_obj(c, doc, index);
        // The set holds object numbers of pages, not indices, since apply passes them to
        // pageChanged. Two widgets of the field on one page give a single entry.
        pages->insert(pdf_to_num(c, pageObj));
        // A toggle leaves relayout false: its widgets switch to another /AS state, so their pages
        // are reported but no new appearance is laid out for them.
        if (relayout)
            regenerateWidget(c, doc, w, index, pages);
    }
}

// Every widget shown on a page (a form reset may change any field).
void allWidgets(fz_context* c, pdf_document* doc, std::vector<pdf_obj*>* out)
{
    const int n = pdf_count_pages(c, doc);
    // A page without /Annots has an array length of 0 and adds nothing. The objects collected stay
    // owned by the document.
    for (int i = 0; i < n; ++i) {
        pdf_obj* annots = pdf_dict_get(c, pdf_lookup_page_obj(c, doc, i), PDF_NAME(Annots));
        for (int k = 0; k < pdf_array_len(c, annots); ++k) {
            pdf_obj* a = pdf_array_get(c, annots, k);
            if (pdf_name_eq(c, pdf_dict_get(c, a, PDF_NAME(Subtype)), PDF_NAME(Widget)))
                out->push_back(a);
        }
    }
}

// A ResetForm action: the listed fields (names or references), or all but them with the exclude
// flag, or all fields. Done here since MuPDF 1.21 resets nothing for field names or no list.
void resetForm(fz_context* c, pdf_document* doc, pdf_obj* action)
{
    pdf_obj* all = pdf_dict_getp(c, pdf_trailer(c, doc), "Root/AcroForm/Fields");
    pdf_obj* listed = pdf_dict_get(c, action, PDF_NAME(Fields));
    const bool exclude = (pdf_dict_get_int(c, action, PDF_NAME(Flags)) & 1) != 0;
    // Object numbers of the listed fields. The set drops duplicates while the list is read and
    // later answers whether a field is excluded.
    std::set<int> chosen;
    std::vector<pdf_obj*> chosenFields;
    for (int i = 0; i < pdf_array_len(c, listed); ++i) {
        pdf_obj* f = pdf_array_get(c, listed, i);
        // A string is a field name to look up from the form's root. A name that finds no field
        // gives null, which fails the dictionary test below and is left out.
        if (pdf_is_string(c, f))
            f = pdf_lookup_field(c, all, pdf_to_str_buf(c, f));
        if (pdf_is_dict(c, f) && chosen.insert(pdf_to_num(c, f)).second)
            chosenFields.push_back(f);
    }
    // Without the exclude flag, the fields listed are reset and nothing else is touched. MuPDF's
    // reset goes down through a field's kids by itself, while the choice indices are brought in
    // line one terminal field at a time.
    if (!exclude && !chosenFields.empty()) {
        for (pdf_obj* f : chosenFields) {
            pdf_field_reset(c, doc, f);
            forTerminalFields(c, f, [c](pdf_obj* field) { syncChoiceIndices(c, field); });
        }
        return;
    }
    // By this point chosen is empty unless the exclude flag is set, so one loop serves both
    // remaining cases: all fields but the listed ones, or the whole form when the predicate
    // matches nothing.
    const auto reset = [&](pdf_obj* f) {
        pdf_field_reset(c, doc, f);
        syncChoiceIndices(c, f);
    };
    const auto excluded = [&](pdf_obj* f) { return chosen.count(pdf_to_num(c, f)) > 0; };
    for (int i = 0; i < pdf_array_len(c, all); ++i)
        forTerminalFields(c, pdf_array_get(c, all, i), reset, excluded);
}

// What a field's value and its widgets' states are, to tell a change: /V (each value of an array)
// and the /AS of every widget. Inside fzCall; out and widgets belong to the caller.
void valueState(fz_context* c, pdf_obj* field, std::string* out, std::vector<pdf_obj*>* widgets)
{
    // The result is a string to compare, not to show. A check box whose value and one widget are
    // Yes gives "Yes", the byte 1 and "Yes"; a list with a and b chosen starts with "a\nb\n".
    out->clear();
    pdf_obj* v = inheritedFieldValue(c, field, PDF_NAME(V));
    if (pdf_is_array(c, v)) {
        for (int i = 0; i < pdf_array_len(c, v); ++i)
            out->append(pdf_to_text_string(c, pdf_array_get(c, v, i))).push_back('\n');
    } else {
        // A button's value is a name and a text or choice value is a string, and the two need
        // different accessors.
        out->append(pdf_is_name(c, v) ? pdf_to_name(c, v) : pdf_to_text_string(c, v));
    }
    // The widgets' states count as well as /V, because a click can move the on state from one
    // button to another while the field's value keeps the same name.
    widgets->clear();
    fieldWidgets(c, field, widgets);
    for (pdf_obj* w : *widgets)
        out->append("\x01").append(pdf_to_name(c, pdf_dict_get(c, w, PDF_NAME(AS))));
}

// Font size and alignment of a text field's default appearance.
double daFontSize(const QString& da)
{
    // "/Helv 12 Tf 0 g" gives 12. "/Helv 0 Tf", which asks for automatic size, and a text without
    // Tf both give 0, and the callers then put in a size of their own.
    static const QRegularExpression tf(QStringLiteral("([0-9.]+)\\s+Tf"));
    const QRegularExpressionMatch m = tf.match(da);
    return m.hasMatch() ? m.captured(1).toDouble() : 0.0;
}

// Turns a callable into a Qt event filter; a true result stops the event there. The callable is
// not told which object the event was for, so one filter installed on several objects treats them
// alike. Each user makes the watched widget the parent, so the filter is deleted along with it.
class Filter final : public QObject {
public:
    explicit Filter(std::function<bool(QEvent*)> f) : m_f(std::move(f)) {}
    bool eventFilter(QObject*, QEvent* e) override { return m_f(e); }

private:
    std::function<bool(QEvent*)> m_f;
};

std::wstring wide(const QString& s)
{
    return s.toStdWString();
}

// What a field's inline editor shows.
struct EditedField {
    // The value as /V stores it; for a combo box this is the option's value and not its label.
    std::wstring value;
    QString da;
    // q is the alignment: 1 is centred, 2 is right and anything else is drawn left. A maxLen of 0
    // means no limit.
    int q = 0, maxLen = 0;
    std::vector<std::pair<std::wstring, std::wstring>> options; // label, value of a combo box
    QColor background = Qt::white;                              // the field's own, else the page's white
    double border = 0;                                          // points
};

// The MK background converted as the appearance's colour is; false when there is none.
bool readBackground(fz_context* c, pdf_obj* mk, QColor* out)
{
    // Without a usable colour *out is left as it was, so the caller's white default stays in
    // force.
    SX::sx_color color;
    if (!colorFromArray(c, pdf_dict_get(c, mk, PDF_NAME(BG)), false, &color))
        return false;
    unsigned char rgba[4];
    colorToRgba(&color, rgba);
    *out = QColor(rgba[0], rgba[1], rgba[2]);
    return true;
}

// Inside fzCall, under the document mutex.
void readEditedField(fz_context* c, pdf_document* doc, pdf_obj* w, bool combo, EditedField* out, std::string* daText)
{
    pdf_obj* field = fieldOfWidgetObj(c, w);
    pdf_obj* acroform = pdf_dict_getp(c, pdf_trailer(c, doc), "Root/AcroForm");
    // The default appearance is looked for from the widget upwards and then in the form's own
    // defaults, so the nearest entry wins.
    pdf_obj* daObj = inheritedFieldValue(c, w, PDF_NAME(DA));
    if (!daObj)
        daObj = pdf_dict_get(c, acroform, PDF_NAME(DA));
    *daText = pdf_to_str_buf(c, daObj);
    // The test is for presence and not for value: an explicit 0 on the field must override a form
    // default of 2.
    pdf_obj* qObj = inheritedFieldValue(c, w, PDF_NAME(Q));
    out->q = pdf_to_int(c, qObj ? qObj : pdf_dict_get(c, acroform, PDF_NAME(Q)));
    out->maxLen = pdf_to_int(c, inheritedFieldValue(c, field, PDF_NAME(MaxLen)));
    out->value = textOf(c, inheritedFieldValue(c, field, PDF_NAME(V)));
    pdf_obj* mk = pdf_dict_get(c, w, PDF_NAME(MK));
    readBackground(c, mk, &out->background);
    // The width counts only if /MK gives a border colour. With a colour, /BS /W 3 gives 3 points,
    // a negative width gives 0, and a missing one gives 1.
    if (pdf_array_len(c, pdf_dict_get(c, mk, PDF_NAME(BC))) > 0) {
        pdf_obj* bw = pdf_dict_getp(c, w, "BS/W");
        out->border = bw ? std::max(0.0f, pdf_to_real(c, bw)) : 1.0;
    }
    pdf_obj* opt = inheritedFieldValue(c, field, PDF_NAME(Opt));
    // The combo flag is part of the loop condition, so a text field reads no options. The cap
    // bounds the time spent under the document mutex when a file has a huge option array.
    for (int i = 0; combo && i < pdf_array_len(c, opt) && i < 100000; ++i) {
        pdf_obj* o = pdf_array_get(c, opt, i);
        // An entry is its value, or [value label].
        if (pdf_is_array(c, o))
            out->options.emplace_back(textOf(c, pdf_array_get(c, o, 1)), textOf(c, pdf_array_get(c, o, 0)));
        else
            out->options.emplace_back(textOf(c, o), textOf(c, o));
    }
}

EditedField readEditedField(DocCore& core, int page, int widget, bool combo)
{
    EditedField out;
    DocLock lock(core);
    pdf_document* doc = core.doc();
    // Filled inside fzCall and turned into a QString after it, so that no Qt string is being built
    // when a MuPDF error jumps out.
    std::string daText;
    fzCall([&](fz_context* c) {
        // A page that is out of range leaves the defaults, and the editor then starts empty.
        if (page >= pdf_count_pages(c, doc))
            return;
        // pdf_load_object returns a reference of our own, so it is dropped in the always block
        // below whether or not reading succeeds.
        pdf_obj* w = pdf_load_object(c, doc, widget);
        fz_try(c)
            readEditedField(c, doc, w, combo, &out, &daText);
        fz_always(c)
            pdf_drop_obj(c, w);
        fz_catch(c)
            fz_rethrow(c);
    });
    out.da = QString::fromLatin1(daText.c_str());
    return out;
}

// The editor of a field of type and flags: a combo box that takes a text of its own, a plain text
// edit for a multi-line field, else a line edit; line is the line edit of either of those.
QWidget* newEditor(int type, int flags, const EditedField& field, QWidget* parent, QLineEdit** line, QComboBox** combo)
{
    const QString text = QString::fromStdWString(field.value);
    const Qt::Alignment align = field.q == 1 ? Qt::AlignHCenter : field.q == 2 ? Qt::AlignRight : Qt::AlignLeft;
    if (type == PDF_WIDGET_TYPE_COMBOBOX) {
        auto* box = new QComboBox(parent);
        // NoInsert keeps text the user types from being added to the list as a new option when
        // Return is pressed.
        box->setEditable(true);
        box->setInsertPolicy(QComboBox::NoInsert);
        for (const auto& o : field.options)
            box->addItem(QString::fromStdWString(o.first), QString::fromStdWString(o.second));
        // The field stores a value and the box shows a label. With the option value DE labelled
        // Germany, a stored DE shows Germany; a stored XX that is no option gives index -1 and is
        // shown as it stands. The edit text is set after the index, because changing the index
        // replaces the text.
        const int shown = box->findData(text);
        box->setCurrentIndex(shown);
        box->setEditText(shown >= 0 ? box->itemText(shown) : text);
        *line = box->lineEdit();
        (*line)->setObjectName(QLatin1String(kEditorName));
        *combo = box;
        return box;
    }
    // Just text fields get this far: isEditedInPlace lets through text fields and editable combo
    // boxes, and the combo box has returned above.
    if (flags & PDF_TX_FIELD_IS_MULTILINE) {
        auto* e = new QPlainTextEdit(parent);
        e->setPlainText(QString(text).replace(QLatin1Char('\r'), QLatin1Char('\n')));
        e->setFrameShape(QFrame::NoFrame);
        // A plain text edit has no alignment setter of its own, so the alignment goes in through
        // the document's default text option.
        QTextOption option = e->document()->defaultTextOption();
        option.setAlignment(align);
        e->document()->setDefaultTextOption(option);
        e->moveCursor(QTextCursor::End);
        return e;
    }
    auto* e = new QLineEdit(text, parent);
    e->setFrame(false);
    e->setAlignment(align | Qt::AlignVCenter);
    // Qt takes a maximum of 0 literally and would accept no characters, so the limit is set only
    // when the field has one.
    if (field.maxLen > 0)
        e->setMaxLength(field.maxLen);
    if (flags & PDF_TX_FIELD_IS_PASSWORD)
        e->setEchoMode(QLineEdit::Password);
    *line = e;
    return e;
}


// MuPDF turns on every button of the state; outside a group in unison only the one clicked stays on.
void toggleButton(fz_context* c, pdf_annot* a, pdf_obj* field, std::vector<pdf_obj*>* group)
{
    pdf_obj* w = pdf_annot_obj(c, a);
    pdf_toggle_widget(c, a);
    const int ff = pdf_to_int(c, inheritedFieldValue(c, field, PDF_NAME(Ff)));
    pdf_obj* state = pdf_dict_get(c, w, PDF_NAME(AS));
    // If two buttons of a group share the state A, a click on the first turns both on, and the
    // loop then sets the second to Off. Nothing is done when the click turned the button off,
    // since no state is on that a sibling would have to give up.
    if ((ff & PDF_BTN_FIELD_IS_RADIO) && !(ff & PDF_BTN_FIELD_IS_RADIOS_IN_UNISON) && pdf_is_name(c, state) &&
        !pdf_name_eq(c, state, PDF_NAME(Off))) {
        group->clear();
        fieldWidgets(c, field, group);
        for (pdf_obj* other : *group)
            if (pdf_to_num(c, other) != pdf_to_num(c, w) && pdf_name_eq(c, pdf_dict_get(c, other, PDF_NAME(AS)), state))
                pdf_dict_put(c, other, PDF_NAME(AS), PDF_NAME(Off));
    }
}

// Automatic updates are off: the new values wait for their appearances (of the field's widgets, or
// of all); buttons still show the state chosen. pages: the page objects of those widgets.
void deferAppearances(fz_context* c, DocCore& core, pdf_obj* field, bool all, int page, std::vector<pdf_obj*>* widgets,
                      std::set<int>* pages)
{
    pdf_document* doc = core.doc();
    if (all)
        allWidgets(c, doc, widgets);
    else
        fieldWidgets(c, field, widgets);
    // The widgets are handed to the form state before their pages are looked up, so a widget that
    // is found on no page is still deferred.
    core.form->defer(c, *widgets);
    for (pdf_obj* w : *widgets) {
        const int index = pageOfWidget(c, doc, w, page);
        if (index >= 0)
            pages->insert(pdf_to_num(c, pdf_lookup_page_obj(c, doc, index)));
    }
}
} // namespace

// One edit on its way to setValue. Text and Choice use value, Choices uses values, and Toggle and
// Reset carry no data. The code builds it by braces in the order kind, value, values, which leaves
// top at -1, so the order of the members matters.
struct FormFiller::Change {
    enum Kind { Text, Toggle, Choice, Choices, Reset } kind = Text;
    std::string value;                 // UTF-8
    std::vector<std::string> values;   // Choices: the rows selected in a multi-select list
    int top = -1;                      // Choice of a list: its new top row (/TI); -1 kept
};

// The host is kept as a plain pointer and is not deleted here; it has to be usable whenever a
// method that calls it runs.
FormFiller::FormFiller(ToolHost* host) : m_host(host) {}

FormFiller::~FormFiller()
{
    // The viewer is going: nothing is written and nothing is raised any more.
    delete m_turned.data();
    // The filter comes off before the editor is deleted. Losing focus during the deletion would
    // otherwise reach closeEditor(true) and write the text.
    if (m_editor) {
        m_editor->removeEventFilter(m_editorFilter);
        delete m_editor.data();
    }
    // m_holder is cleared before the delete so that a FocusOut sent meanwhile fails the filter's
    // m_holder == holder test and does not enter closeHolder.
    QWidget* holder = m_holder;
    m_holder = nullptr;
    delete holder;
    delete m_menu.data();
}

// Switches to another document, or to none when core is null. The open editor is discarded, not
// written, while m_core is still the old document. The boxes are cleared because the generation
// numbers of two documents may coincide, and a pending press is forgotten so that its release
// cannot act on the new document.
void FormFiller::attach(std::shared_ptr<DocCore> core)
{
    discardEditor();
    closeHolder();
    delete m_menu.data();
    m_pressOn = false;
    m_boxes.clear();
    m_core = std::move(core);
}

// Null while there is no window. The methods that open widgets then do nothing, and the placing
// code uses a pixel ratio of 1.
QWidget* FormFiller::windowWidget() const
{
    return m_window ? wynwin::WidgetFromHwnd(m_window) : nullptr;
}

// Finds the field under a point in page space. *out can be partly filled even when the result is
// false, so callers should use it only after true.
bool FormFiller::hitTest(int page, QPointF point, Hit* out)
{
    if (!m_core || page < 0)
        return false;
    DocLock lock(*m_core);
    pdf_document* doc = m_core->doc();
    bool found = false;
    fzCall([&](fz_context* c) {
        if (page >= pdf_count_pages(c, doc))
            return;
        pdf_obj* pageObj = pdf_lookup_page_obj(c, doc, page);
        pdf_obj* annots = pdf_dict_get(c, pageObj, PDF_NAME(Annots));
        fz_rect crop;
        fz_matrix ctm;
        pageGeometry(c, pageObj, &crop, &ctm);
        const fz_point p = fz_make_point(static_cast<float>(point.x()), static_cast<float>(point.y()));
        // The topmost widget: the last one in /Annots.
        for (int i = pdf_array_len(c, annots) - 1; i >= 0 && !found; --i) {
            pdf_obj* a = pdf_array_get(c, annots, i);
            if (!pdf_is_dict(c, a) || !pdf_name_eq(c, pdf_dict_get(c, a, PDF_NAME(Subtype)), PDF_NAME(Widget)))
                continue;
            // Widgets that are not shown on screen take no clicks, and a visible widget beneath
            // one can still be hit.
            if (pdf_dict_get_int(c, a, PDF_NAME(F)) & (PDF_ANNOT_IS_HIDDEN | PDF_ANNOT_IS_NO_VIEW))
                continue;
            const fz_rect r = fz_transform_rect(pdf_to_rect(c, pdf_dict_get(c, a, PDF_NAME(Rect))), ctm);
            if (!fz_is_point_inside_rect(p, r))
                continue;
            // When readHit refuses a widget, found stays false and the search goes on to the one
            // beneath it.
            found = readHit(c, a, page, ctm, out);
        }
    });
    return found;
}

// Copies out what the viewer needs to know about a widget, so that a Hit holds no MuPDF pointers
// and may be kept after the mutex is released. The widget is found again later by page index and
// object number.
bool FormFiller::readHit(fz_context* c, pdf_obj* widget, int page, const fz_matrix& ctm, Hit* out)
{
    const fz_rect r = fz_transform_rect(pdf_to_rect(c, pdf_dict_get(c, widget, PDF_NAME(Rect))), ctm);
    pdf_obj* field = fieldOfWidgetObj(c, widget);
    out->page = page;
    out->widget = pdf_to_num(c, widget);
    out->flags = pdf_to_int(c, inheritedFieldValue(c, field, PDF_NAME(Ff)));
    out->type = widgetTypeOf(c, field, out->flags);
    out->box = QRectF(r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0);
    // This is the field's own partial name in UTF-8, without the names of its parents.
    out->name = pdf_to_text_string(c, pdf_dict_get(c, field, PDF_NAME(T)));
    // The page's turn is ctm's (PDF user space to page space); /MK /R turns the content the other way.
    const int page90 = static_cast<int>(std::lround(std::atan2(ctm.b, ctm.a) * 2 / M_PI)) * 90;
    // An unturned page with an own turn of 90 gives -90, which the next line brings to 270. A page
    // turned by 90 with an own turn of 90 gives 0, so the text is upright on screen.
    const int own = pdf_dict_get_int(c, pdf_dict_get(c, widget, PDF_NAME(MK)), PDF_NAME(R));
    out->rotation = (((page90 - own) % 360) + 360) % 360;
    // A turn that is no multiple of 90 is treated as none, because placeEditor can only swap width
    // and height.
    if (out->rotation % 90)
        out->rotation = 0;
    // A widget written directly into /Annots has no object number. It could not be found again by
    // number later, so it is refused here.
    return out->widget > 0;
}

// Decides between an editor and the focus frame. A combo box without the edit flag is not edited
// in place: its value is picked from a menu or with keys.
bool FormFiller::isEditedInPlace(const Hit& hit)
{
    return !(hit.flags & PDF_FIELD_IS_READ_ONLY) &&
           (hit.type == PDF_WIDGET_TYPE_TEXT ||
            (hit.type == PDF_WIDGET_TYPE_COMBOBOX && (hit.flags & PDF_CH_FIELD_IS_EDIT)));
}

// Push buttons count, since Space and Enter press them. Read-only fields, signatures and unknown
// kinds are left out of the tab order.
bool FormFiller::takesKeys(const Hit& hit)
{
    return !(hit.flags & PDF_FIELD_IS_READ_ONLY) && hit.type != PDF_WIDGET_TYPE_SIGNATURE &&
           hit.type != PDF_WIDGET_TYPE_UNKNOWN;
}

// The fields of one page that take keys, in the order in which Tab visits them. They are read
// under the mutex and sorted after it is released, which is possible because a Hit is a plain
// copy.
std::vector<FormFiller::Hit> FormFiller::tabOrder(int page)
{
    std::vector<Hit> fields;
    if (!m_core || page < 0)
        return fields;
    std::string tabs;
    {
        DocLock lock(*m_core);
        pdf_document* doc = m_core->doc();
        pdf_obj* annots = nullptr;
        const char* tabsName = "";
        int count = 0;
        fz_matrix ctm = fz_identity;
        fzCall([&](fz_context* c) {
            if (page >= pdf_count_pages(c, doc))
                return;
            pdf_obj* pageObj = pdf_lookup_page_obj(c, doc, page);
            annots = pdf_dict_get(c, pageObj, PDF_NAME(Annots));
            tabsName = pdf_to_name(c, pdf_dict_gets(c, pageObj, "Tabs"));
            count = pdf_array_len(c, annots);
            fz_rect crop;
            pageGeometry(c, pageObj, &crop, &ctm);
        });
        // The name is copied while the mutex is still held, since the pointer leads into the
        // document's own data.
        tabs = tabsName;
        // One widget a call: the hit, with its strings, is made outside MuPDF's try.
        for (int i = 0; i < count && i < 100000; ++i) {
            Hit hit;
            bool takes = false;
            fzCall([&](fz_context* c) {
                pdf_obj* a = pdf_array_get(c, annots, i);
                if (!pdf_is_dict(c, a) || !pdf_name_eq(c, pdf_dict_get(c, a, PDF_NAME(Subtype)), PDF_NAME(Widget)))
                    return;
                if (pdf_dict_get_int(c, a, PDF_NAME(F)) & (PDF_ANNOT_IS_HIDDEN | PDF_ANNOT_IS_NO_VIEW))
                    return;
                takes = readHit(c, a, page, ctm, &hit);
            });
            if (takes && takesKeys(hit))
                fields.push_back(hit);
        }
    }
    // Rows (/R) from the top, each from the left; columns (/C) from the left, each from the top. A
    // field joins the row (column) it overlaps by half its height (width).
    const bool rows = tabs == "R", columns = tabs == "C";
    // With no /Tabs, or another value than R or C, the order of /Annots is used.
    if (!rows && !columns)
        return fields;
    // lead is the position across the lines, cross the position within a line, and extent the size
    // that decides who joins it. For rows these are top, left and height.
    const auto lead = [&](const Hit& h) { return rows ? h.box.top() : h.box.left(); };
    const auto cross = [&](const Hit& h) { return rows ? h.box.left() : h.box.top(); };
    const auto extent = [&](const Hit& h) { return rows ? h.box.height() : h.box.width(); };
    // The sort is stable, so fields at the same position keep their /Annots order.
    std::stable_sort(fields.begin(), fields.end(), [&](const Hit& a, const Hit& b) { return lead(a) < lead(b); });
    std::vector<Hit> out;
    for (size_t i = 0; i < fields.size();) {
        // Starting at i + 1 puts at least one field in the line, so the loop moves on even if a
        // box has no height. The test is against the line's first field: with its top at 100 and a
        // height of 20, a field at 109 joins the row and one at 110 starts the next. A staircase
        // of fields therefore does not run together into one row.
        size_t j = i + 1;
        while (j < fields.size() && lead(fields[j]) < lead(fields[i]) + extent(fields[i]) / 2)
            ++j;
        std::vector<Hit> line(fields.begin() + static_cast<long>(i), fields.begin() + static_cast<long>(j));
        std::stable_sort(line.begin(), line.end(), [&](const Hit& a, const Hit& b) { return cross(a) < cross(b); });
        out.insert(out.end(), line.begin(), line.end());
        i = j;
    }
    return out;
}

bool FormFiller::neighbour(const Hit& from, bool back, Hit* out)
{
    const std::vector<Hit> fields = tabOrder(from.page);
    // Compared by object number, because tabOrder has just built new Hits.
    const auto at = std::find_if(fields.begin(), fields.end(), [&](const Hit& h) { return h.widget == from.widget; });
    // A lone field has no neighbour, so Tab on it closes its editor or frame and moves nowhere.
    if (at == fields.end() || fields.size() < 2)
        return false;
    // The index wraps round within the page. With three fields, going back from 0 gives (-1 % 3 +
    // 3) % 3 = 2; the added n is needed because % keeps the sign in C++.
    const long n = static_cast<long>(fields.size());
    const long i = std::distance(fields.begin(), at);
    *out = fields[static_cast<size_t>(((back ? i - 1 : i + 1) % n + n) % n)];
    return true;
}

void FormFiller::moveToNeighbour(const Hit& from, bool back)
{
    Hit next;
    // The neighbour is looked up first and the current text is written next. The new field is
    // opened last, because openEditor overwrites m_editor without closing an older editor.
    const bool found = neighbour(from, back, &next);
    closeEditor(true);
    closeHolder();
    if (found)
        focusField(next);
}

// Gives the keyboard to the first field at or after a page, or with back to the last field at or
// before it, going round the document's end. Returns false when no page has a field that takes
// keys.
bool FormFiller::enterFields(int page, bool back)
{
    const int n = static_cast<int>(m_host->pageCount());
    if (!m_core || n <= 0)
        return false;
    page = std::max(0, std::min(page, n - 1));
    // Each page is tried once. With five pages, starting at 1 and going back, the order is 1, 0,
    // 4, 3, 2.
    for (int k = 0; k < n; ++k) {
        const int p = ((back ? page - k : page + k) % n + n) % n;
        const std::vector<Hit> fields = tabOrder(p);
        if (fields.empty())
            continue;
        focusField(back ? fields.back() : fields.front());
        return true;
    }
    return false;
}

void FormFiller::focusField(const Hit& hit)
{
    // The field is brought into view first, because the editor or frame is placed from the page's
    // current position in the window.
    if (m_show)
        m_show(hit.page, hit.box);
    if (isEditedInPlace(hit))
        openEditor(hit);
    else
        openHolder(hit);
}

// Puts the dotted frame round a field and gives it the keyboard. The frame holds no value: its
// keys go to holderKey, which changes the field at once, so it can be closed at any time without
// loss.
void FormFiller::openHolder(const Hit& hit)
{
    QWidget* parent = windowWidget();
    if (!parent || !m_core)
        return;
    closeHolder();
    auto* holder = new QWidget(parent);
    holder->setObjectName(QLatin1String(kFocusName));
    holder->setProperty(kFieldProperty, QString::fromUtf8(hit.name.c_str()));
    holder->setFocusPolicy(Qt::StrongFocus);
    // Clicks go on to the field under it; the page shows through.
    holder->setAttribute(Qt::WA_TransparentForMouseEvents);
    holder->setAttribute(Qt::WA_NoSystemBackground);
    holder->setAutoFillBackground(false);
    // Both members are set before relocate, which places the frame from them, and before the frame
    // can receive events, whose handlers read them.
    m_held = hit;
    m_holder = holder;
    auto* filter = new Filter([this, holder](QEvent* e) {
        switch (e->type()) {
        case QEvent::Paint: {
            QPainter p(holder);
            p.setPen(QPen(QColor(0, 90, 200), 1, Qt::DotLine));
            // The rectangle is one pixel smaller because a one-pixel pen draws the right and
            // bottom edges just outside the given size.
            p.drawRect(holder->rect().adjusted(0, 0, -1, -1));
            return true;
        }
        case QEvent::ShortcutOverride: {
            // The field's keys are the field's, not the window's shortcuts.
            auto* k = static_cast<QKeyEvent*>(e);
            // Accepting the override makes Qt deliver the key as a normal KeyPress, which then
            // goes to holderKey. Combinations with Ctrl or Meta are not claimed and can still be
            // shortcuts of the window.
            const bool plain = !(k->modifiers() & (Qt::ControlModifier | Qt::MetaModifier));
            if (plain && (k->key() == Qt::Key_Escape || k->key() == Qt::Key_Space || k->key() == Qt::Key_Up ||
                          k->key() == Qt::Key_Down || k->key() == Qt::Key_Home || k->key() == Qt::Key_End ||
                          k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter || k->key() == Qt::Key_Tab ||
                          k->key() == Qt::Key_Backtab || k->key() == Qt::Key_F4 ||
                          (!(k->modifiers() & Qt::AltModifier) && !k->text().isEmpty() && k->text().at(0).isLetterOrNumber()))) {
                e->accept();
                return true;
            }
            return false;
        }
        case QEvent::KeyPress:
            // A frame that has been closed lives on until its deferred delete, and the comparison
            // keeps it from acting in place of a newer one.
            return m_holder == holder && holderKey(static_cast<QKeyEvent*>(e));
        // Opening the choice menu takes the focus with the popup reason. The frame stays then, so
        // the keyboard is back on the field once the menu closes.
        case QEvent::FocusOut:
            if (m_holder == holder && static_cast<QFocusEvent*>(e)->reason() != Qt::PopupFocusReason)
                closeHolder();
            return false;
        default: return false;
        }
    });
    filter->setParent(holder);
    holder->installEventFilter(filter);
    // Placed before it is shown, so it does not flash at a default position; the focus is set
    // last, once it is visible.
    relocate();
    holder->show();
    holder->raise();
    holder->setFocus(Qt::TabFocusReason);
}

void FormFiller::closeHolder()
{
    if (!m_holder)
        return;
    QWidget* holder = m_holder;
    // Cleared before anything else, since hiding the frame moves the focus and could lead back
    // into this method.
    m_holder = nullptr;
    // Read before hide, which takes the focus away. The window gets the focus back only if the
    // frame had it, so a control the user has just clicked keeps it.
    const bool hadFocus = holder->hasFocus();
    // Its filter calls back into this filler, which may be gone before the deferred delete.
    for (QObject* child : holder->children())
        holder->removeEventFilter(child);
    holder->hide();
    // Deleted later and not at once, because this can run from within the frame's own event
    // filter.
    holder->deleteLater();
    if (hadFocus)
        if (QWidget* w = windowWidget())
            w->setFocus(Qt::OtherFocusReason);
}

// Handles a key on the framed field and returns whether it was used; an unused key goes on to Qt's
// normal handling.
bool FormFiller::holderKey(QKeyEvent* k)
{
    // A copy, because moving to a neighbour replaces m_held while the old field is still needed.
    const Hit hit = m_held;
    const int key = k->key();
    const Qt::KeyboardModifiers mods =
        k->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    // Qt reports Shift+Tab as Backtab, so both forms are accepted as going back. Tab with Ctrl or
    // Alt is left alone.
    if ((key == Qt::Key_Tab && !(mods & (Qt::ControlModifier | Qt::AltModifier))) || key == Qt::Key_Backtab) {
        moveToNeighbour(hit, key == Qt::Key_Backtab || (mods & Qt::ShiftModifier));
        return true;
    }
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    // Tested before the general Enter case below: on a push button Enter presses it, on the other
    // kinds it leaves the field.
    if (hit.type == PDF_WIDGET_TYPE_BUTTON && (key == Qt::Key_Space || enter) && !mods) {
        applyFromQt(hit, Change{Change::Reset, {}, {}});
        return true;
    }
    if (key == Qt::Key_Escape || enter) {
        // The value is in the field already: leaving is all that is left.
        closeHolder();
        return true;
    }
    switch (hit.type) {
    case PDF_WIDGET_TYPE_CHECKBOX:
    case PDF_WIDGET_TYPE_RADIOBUTTON:
        if (key == Qt::Key_Space && !mods) {
            applyFromQt(hit, Change{Change::Toggle, {}, {}});
            return true;
        }
        return false;
    case PDF_WIDGET_TYPE_COMBOBOX:
        // Alt+Down, F4 or Space opens the list; a plain arrow key changes the choice without
        // opening it, as in a list field.
        if ((key == Qt::Key_Down && mods == Qt::AltModifier) || (key == Qt::Key_F4 && !mods) ||
            (key == Qt::Key_Space && !mods)) {
            openChoices(hit);
            return true;
        }
        [[fallthrough]];   // and the keys of a list
    case PDF_WIDGET_TYPE_LISTBOX: {
        if (mods & ~Qt::ShiftModifier)
            return false;
        const bool moves = key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_Home || key == Qt::Key_End;
        const QString text = k->text();
        if (!moves && (text.isEmpty() || !text.at(0).isLetterOrNumber()))
            return false;
        // Key 0 tells moveChoice to search by letter; for a movement key the letter is empty.
        moveChoice(hit, moves ? key : 0, moves ? QString() : text.left(1));
        return true;
    }
    default: return false;
    }
}

// Reads the options, the chosen values and the layout data of a list or combo box in one pass
// under the mutex. A field that is gone, or has no options or too many, gives empty lists, which
// the callers take as nothing to do.
FormFiller::Choices FormFiller::readChoices(const Hit& hit)
{
    Choices out;
    std::string da;
    DocLock lock(*m_core);
    pdf_document* doc = m_core->doc();
    fzCall([&](fz_context* c) {
        withWidget(c, doc, hit.page, hit.widget, [&](pdf_page*, pdf_annot* a) {
            // With a null array MuPDF just returns the number of options, so the buffer can be
            // sized first.
            const int n = pdf_choice_widget_options(c, a, 0, nullptr);
            if (n <= 0 || n > 100000)
                return;
            pdf_obj* w = pdf_annot_obj(c, a);
            pdf_obj* acroform = pdf_dict_getp(c, pdf_trailer(c, doc), "Root/AcroForm");
            pdf_obj* daObj = inheritedFieldValue(c, w, PDF_NAME(DA));
            da = pdf_to_str_buf(c, daObj ? daObj : pdf_dict_get(c, acroform, PDF_NAME(DA)));
            // The first row in view; a negative /TI is treated as 0.
            out.top = std::max(0, pdf_to_int(c, inheritedFieldValue(c, fieldOfWidgetObj(c, w), PDF_NAME(TI))));
            const int count = pdf_choice_widget_value(c, a, nullptr);
            if (count < 0 || count > 100000)
                return;
            // One buffer serves the labels, the values and the chosen values, so it is sized for
            // the longest. With 3 options and a value array of 5 entries it has room for 6
            // pointers.
            const size_t room = static_cast<size_t>(std::max(n, count)) + 1;
            const char** opts = static_cast<const char**>(fz_malloc(c, sizeof(char*) * room));
            fz_try(c)
            {
                // The argument 0 asks for the labels and 1, further down, for the values; both
                // lists have the same order, so an index fits either. The pointers lead into
                // MuPDF's data and are copied to strings here, under the mutex.
                pdf_choice_widget_options(c, a, 0, opts);
                for (int i = 0; i < n; ++i)
                    out.labels.emplace_back(opts[i] ? opts[i] : "");
                pdf_choice_widget_options(c, a, 1, opts);
                for (int i = 0; i < n; ++i)
                    out.values.emplace_back(opts[i] ? opts[i] : "");
                pdf_choice_widget_value(c, a, opts);
                for (int i = 0; i < count; ++i)
                    out.chosen.emplace_back(opts[i] ? opts[i] : "");
            }
            fz_always(c)
            {
                fz_free(c, opts);
            }
            fz_catch(c)
            {
                fz_rethrow(c);
            }
        });
    });
    // Automatic size has no number to lay out rows with, so 12 points are assumed.
    const double size = daFontSize(QString::fromLatin1(da.c_str()));
    out.size = size > 0 ? size : 12;
    return out;
}

void FormFiller::moveChoice(const Hit& hit, int key, const QString& letter)
{
    if (!m_core)
        return;
    const Choices choices = readChoices(hit);
    const std::vector<std::string>& labels = choices.labels;
    const std::vector<std::string>& values = choices.values;
    const std::vector<std::string>& chosen = choices.chosen;
    const int top = choices.top;
    const int n = static_cast<int>(values.size());
    if (n == 0)
        return;
    // Stays -1 when nothing is chosen or when a combo box holds a text that is none of its
    // options. An arrow key then starts at the first option.
    int current = -1;
    for (int i = 0; i < n && current < 0; ++i)
        if (!chosen.empty() && values[static_cast<size_t>(i)] == chosen.front())
            current = i;
    int next = current;
    switch (key) {
    case Qt::Key_Up: next = current < 0 ? 0 : std::max(0, current - 1); break;
    case Qt::Key_Down: next = current < 0 ? 0 : std::min(n - 1, current + 1); break;
    case Qt::Key_Home: next = 0; break;
    case Qt::Key_End: next = n - 1; break;
    default:
        // The next option whose label starts with the letter, from the one after the choice round.
        for (int k = 1; k <= n; ++k) {
            // With four options and 2 chosen, the order tried is 3, 0, 1, 2; with nothing chosen
            // it is 0, 1, 2, 3. Pressing the same letter again thus walks through the matching
            // options, and the current one comes last.
            const int i = ((current < 0 ? -1 : current) + k) % n;
            if (QString::fromUtf8(labels[static_cast<size_t>(i)].c_str()).startsWith(letter, Qt::CaseInsensitive)) {
                next = i;
                break;
            }
        }
        break;
    }
    // Nothing is written when no label matched or the choice would stay the same. If several rows
    // were chosen, moving to one of them still counts, because it leaves that row alone selected.
    if (next < 0 || (next == current && chosen.size() == 1))
        return;
    Change change{Change::Choice, values[static_cast<size_t>(next)], {}};
    if (hit.type == PDF_WIDGET_TYPE_LISTBOX) {
        // The chosen row stays in view: rows as MuPDF lays them out (lines of 1.09 times the font
        // size under a 2-point inset).
        const int rows = std::max(1, static_cast<int>(std::floor((hit.box.height() - 4) / (choices.size * 1.09))));
        // A box 60 points high with size 12 shows floor(56 / 13.08) = 4 rows. With the top at 2
        // and row 6 chosen, 6 >= 2 + 4, so the new top is 3 and rows 3 to 6 are in view.
        int newTop = std::max(0, std::min(top, n - 1));
        if (next < newTop)
            newTop = next;
        else if (next >= newTop + rows)
            newTop = next - rows + 1;
        // When the top does not move, change.top stays -1 and setValue leaves /TI as it is.
        if (newTop != top)
            change.top = newTop;
    }
    applyFromQt(hit, change);
}

// Takes the window's left button messages and returns whether the form used them. Editors open on
// the press; the other kinds act on the release, if that makes a click. The view point is in
// device pixels.
bool FormFiller::mouse(wynwin::UINT msg, QPointF view, unsigned keys)
{
    if (!m_core)
        return false;
    if (msg == wynwin::WM_LBUTTONDOWN || msg == wynwin::WM_LBUTTONDBLCLK) {
        // A press outside the open editor ends it first, as a focus change would.
        commitEditor();
        closeHolder();
        delete m_menu.data();
        // A press replaces an earlier one whose release was not seen.
        m_pressOn = false;
        const int page = m_host->pageAtView(view);
        Hit hit;
        // No field here: false lets the caller use the press for something else, although the open
        // editor has been committed by now.
        if (!hitTest(page, m_host->viewToPage(page, view), &hit))
            return false;
        // A read-only field uses up the press without doing anything.
        if (hit.flags & PDF_FIELD_IS_READ_ONLY)
            return true;
        if (isEditedInPlace(hit)) {
            openEditor(hit);
            return true;
        }
        // Field, place and keys are kept for the release. Ctrl is judged as it was at the press.
        m_pressed = hit;
        m_pressView = view;
        m_pressKeys = keys;
        m_pressOn = true;
        return true;
    }
    // A release counts only after a press that this method kept, so one that follows the opening
    // of an editor goes to the caller.
    if (msg != wynwin::WM_LBUTTONUP || !m_pressOn)
        return false;
    m_pressOn = false;
    const QPointF d = view - m_pressView;
    Hit hit;
    const int page = m_host->pageAtView(view);
    const QPointF point = m_host->viewToPage(page, view);
    // A click: released near the press, on the same field.
    if (std::abs(d.x()) > kDragThreshold || std::abs(d.y()) > kDragThreshold || !hitTest(page, point, &hit) ||
        hit.widget != m_pressed.widget)
        return true;
    // The keyboard stays with the field clicked.
    if (hit.type != PDF_WIDGET_TYPE_SIGNATURE && hit.type != PDF_WIDGET_TYPE_UNKNOWN)
        openHolder(hit);
    // The frame is opened before the action, so after a change or a menu the keyboard is already
    // on the field.
    switch (hit.type) {
    case PDF_WIDGET_TYPE_CHECKBOX:
    case PDF_WIDGET_TYPE_RADIOBUTTON: apply(hit, Change{Change::Toggle, {}, {}}); break;
    case PDF_WIDGET_TYPE_COMBOBOX: openChoices(hit); break;
    case PDF_WIDGET_TYPE_LISTBOX: selectListRow(hit, point, (m_pressKeys & wynwin::MK_CONTROL) != 0); break;
    case PDF_WIDGET_TYPE_BUTTON: apply(hit, Change{Change::Reset, {}, {}}); break;
    default: break;   // signatures and unknown kinds take no input
    }
    return true;
}

// Carries out a change inside MuPDF's try. The rows are pointers into change.values, and group is
// scratch space from the caller, so nothing made here needs a destructor. relayout reports that
// the field's text must be laid out again, all that any field of the form may have changed.
void FormFiller::setValue(fz_context* c, pdf_document* doc, pdf_annot* a, pdf_obj* field, const Change& change,
                          const std::vector<const char*>& rows, std::vector<pdf_obj*>* group, bool* relayout, bool* all)
{
    switch (change.kind) {
    case Change::Text:
        pdf_set_text_field_value(c, a, change.value.c_str());
        *relayout = true;
        break;
    case Change::Choice:
        pdf_set_choice_field_value(c, a, change.value.c_str());
        syncChoiceIndices(c, field);
        // A new top of 0 removes /TI, since 0 is its default; -1 passes both tests and keeps the
        // entry.
        if (change.top > 0)
            pdf_dict_put_int(c, field, PDF_NAME(TI), change.top);
        else if (change.top == 0)
            pdf_dict_del(c, field, PDF_NAME(TI));
        *relayout = true;
        break;
    case Change::Choices:
        pdf_choice_widget_set_value(c, a, static_cast<int>(rows.size()), const_cast<const char**>(rows.data()));
        syncChoiceIndices(c, field);
        *relayout = true;
        break;
    case Change::Toggle:
        // relayout stays false, because the states a button can show have their own appearances.
        toggleButton(c, a, field, group);
        break;
    case Change::Reset: {
        // Only a ResetForm action runs; JavaScript and every other action are ignored.
        pdf_obj* action = pdf_dict_get(c, pdf_annot_obj(c, a), PDF_NAME(A));
        if (pdf_name_eq(c, pdf_dict_get(c, action, PDF_NAME(S)), PDF_NAME(ResetForm))) {
            resetForm(c, doc, action);
            *all = true;
        }
        break;
    }
    }
}

// The one place where a user's change reaches the document. It sets the value, finds out whether
// anything changed, and then updates the appearances and reports the pages. Returns false if
// nothing changed. Errors come out as exceptions, so code called from Qt has to go through
// applyFromQt.
bool FormFiller::apply(const Hit& hit, const Change& change)
{
    if (!m_core)
        return false;
    bool changed = false;
    {
        DocLock lock(*m_core);
        pdf_document* doc = m_core->doc();
        std::set<int> pages;
        const bool deferred = !autoUpdatesAppearances(*m_core);
        // Made here, not inside MuPDF's error handling, which skips destructors.
        std::string before, after;
        std::vector<pdf_obj*> group, widgets;
        // These pointers lead into change.values, which stays untouched until the call is over.
        std::vector<const char*> rows;
        for (const std::string& v : change.values)
            rows.push_back(v.c_str());
        fzCall([&](fz_context* c) {
            // Stays null when the widget is not found; changed is then false and the return below
            // comes before any use. Otherwise it belongs to the document and outlasts the page
            // that withWidget drops.
            pdf_obj* field = nullptr;
            bool relayout = false;
            bool all = false;
            withWidget(c, doc, hit.page, hit.widget, [&](pdf_page*, pdf_annot* a) {
                pdf_obj* w = pdf_annot_obj(c, a);
                field = fieldOfWidgetObj(c, w);
                valueState(c, field, &before, &group);
                fz_try(c)
                {
                    setValue(c, doc, a, field, change, rows, &group, &relayout, &all);
                    // A reset counts as a change as soon as its action has run, without comparing
                    // values, because it may touch fields other than the button's own.
                    changed = all;
                    if (change.kind != Change::Reset) {
                        valueState(c, field, &after, &group);
                        changed = after != before;
                    }
                }
                fz_catch(c)
                {
                    fz_rethrow(c);
                }
            });
            // Setting the value a field already has ends here: no appearance is rebuilt and no
            // change is reported.
            if (!changed)
                return;
            if (deferred) {
                deferAppearances(c, *m_core, field, all, hit.page, &widgets, &pages);
                return;
            }
            pdf_obj* acroform = pdf_dict_getp(c, pdf_trailer(c, doc), "Root/AcroForm");
            // Appearances the file asked the reader to make are made now, once, and kept.
            if (pdf_to_bool(c, pdf_dict_gets(c, acroform, "NeedAppearances"))) {
                // The request covers the whole form, so all appearances are built and not just
                // this field's. The entry is removed, so the next change takes the short way
                // again.
                all = true;
                pdf_dict_dels(c, acroform, "NeedAppearances");
            }
            if (all)
                buildFormAppearances(c, *m_core, true, &pages);
            else
                regenerateField(c, doc, field, hit.page, relayout, &pages);
        });
        if (changed) {
            for (int num : pages)
                m_core->pageChanged(num);
            m_core->changed(SX::doc_event_form_field, hit.page);
        }
    }
    // The host is called after the mutex is released, because painting tries to take that mutex
    // for the highlight boxes. The boxes are dropped here so that they are read anew.
    if (changed && m_host->hostAlive()) {
        m_boxes.clear();
        m_host->raiseDocActivity();
        m_host->repaint();
    }
    return changed;
}

void FormFiller::applyFromQt(const Hit& hit, const Change& change)
{
    // Called from Qt's event handling, which no exception may cross.
    try {
        apply(hit, change);
    } catch (const EngineError& e) {
        Log::write(Log::Warning, QStringLiteral("form field not set: %1").arg(QString::fromStdWString(e.message())));
    } catch (SX::IException* e) {
        Log::write(Log::Warning, QStringLiteral("form field not set: %1").arg(QString::fromWCharArray(e->get_Message())));
    } catch (...) {
        Log::write(Log::Warning, QStringLiteral("form field not set"));
    }
}

// Where the field lies in the window, in Qt's logical units. pageToView gives device pixels, so at
// a pixel ratio of 2 the position 200 becomes 100.
QRect FormFiller::editorRect(const Hit& hit) const
{
    QWidget* w = windowWidget();
    const double r = w ? w->devicePixelRatioF() : 1.0;
    const QPointF a = m_host->pageToView(hit.page, hit.box.topLeft()) / r;
    const QPointF b = m_host->pageToView(hit.page, hit.box.bottomRight()) / r;
    // Inside the field's border, which stays in view.
    const double inset = m_editorBorder * m_host->pixelsPerPoint() / r;
    // Normalized in case the two corners come out swapped. The border is left free only if more
    // than half of each side remains: with an inset of 2, a box 8 high keeps its full size and one
    // 9 high shrinks by 4.
    const QRectF box = QRectF(a, b).normalized();
    if (inset > 0 && box.width() > 4 * inset && box.height() > 4 * inset)
        return box.adjusted(inset, inset, -inset, -inset).toAlignedRect();
    return box.toAlignedRect();
}

// Lays an editor over a field, showing its value in the field's own size, colour and alignment.
// The caller must have closed an earlier editor and checked isEditedInPlace.
void FormFiller::openEditor(const Hit& hit)
{
    QWidget* parent = windowWidget();
    if (!parent || !m_core)
        return;
    const EditedField field = readEditedField(*m_core, hit.page, hit.widget, hit.type == PDF_WIDGET_TYPE_COMBOBOX);
    double size = daFontSize(field.da);
    // A box 20 points high would give 14 and is held to 12; one 10 high gives 7, and one 5 high is
    // raised from 3.5 to 4.
    if (size <= 0)   // auto size: what fits the field's height
        size = std::max(4.0, std::min(12.0, hit.box.height() * 0.7));
    QLineEdit* line = nullptr;
    QComboBox* combo = nullptr;
    QWidget* editor = newEditor(hit.type, hit.flags, field, parent, &line, &combo);
    editor->setObjectName(QLatin1String(kEditorName));
    editor->setProperty(kFieldProperty, QString::fromUtf8(hit.name.c_str()));
    QFont font = editor->font();
    // The size in points becomes device pixels and then logical ones. Qt refuses a pixel size of
    // 0, which a far zoomed-out page could otherwise round to.
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(size * m_host->pixelsPerPoint() /
                                                                parent->devicePixelRatioF()))));
    // Set before editorRect, which uses it to leave the field's border in view.
    m_editorBorder = field.border;
    const QRect place = editorRect(hit);
    if (!combo && line && (hit.flags & PDF_TX_FIELD_IS_COMB) && field.maxLen > 0) {
        // A comb: one character in each of maxLen equal cells, as the appearance draws them.
        const double cell = place.width() / static_cast<double>(field.maxLen);
        // For a width of 200 and maxLen 10 a cell is 20 wide. With an average glyph of 8, the
        // extra spacing is 12 and the left margin 6, which centres a character of average width in
        // its cell.
        const double glyph = QFontMetricsF(font).averageCharWidth();
        font.setLetterSpacing(QFont::AbsoluteSpacing, std::max(0.0, cell - glyph));
        line->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        line->setTextMargins(static_cast<int>(std::max(0.0, (cell - glyph) / 2)), 0, 0, 0);
    }
    editor->setFont(font);
    // The editor covers the field's saved appearance inside its border: the style draws line edits
    // without a panel, and the old text would show under the live one.
    editor->setAutoFillBackground(true);
    QPalette palette = editor->palette();
    palette.setColor(QPalette::Base, field.background);
    palette.setColor(QPalette::Window, field.background);
    editor->setPalette(palette);
    if (line)
        line->setAutoFillBackground(true);
    // The filters installed below read these three members, so they are set first. m_original is
    // the stored value; closeEditor turns a label back into its value before comparing with it.
    m_edited = hit;
    m_original = field.value;
    m_editor = editor;
    watchEditor(editor, line, combo, (hit.flags & PDF_TX_FIELD_IS_MULTILINE) != 0);
    if (hit.rotation) {
        // Shown turned: a frame over the field draws the editor, which lies unturned beneath it,
        // seen nowhere (its mask is the part under the frame).
        auto* turned = new QWidget(parent);
        turned->setAttribute(Qt::WA_TransparentForMouseEvents);
        const QColor background = field.background;
        auto* painter = new Filter([this, turned, background](QEvent* e) {
            // Without an editor the frame paints as a plain widget, which covers the time between
            // closing and the deferred delete.
            if (e->type() != QEvent::Paint || !m_editor)
                return false;
            QWidget* ed = m_editor;
            // The picture is taken at the screen's pixel ratio so that the text stays sharp.
            QPixmap shot(ed->size() * turned->devicePixelRatioF());
            shot.setDevicePixelRatio(turned->devicePixelRatioF());
            shot.fill(background);
            // Rendering sends paint events to the editor as well. Without this flag the filter
            // below would answer them with another update of the frame, and the painting would not
            // come to rest.
            m_renderingTurned = true;
            ed->render(&shot, QPoint(), QRegion(),
                       QWidget::DrawWindowBackground | QWidget::DrawChildren | QWidget::IgnoreMask);
            m_renderingTurned = false;
            QPainter p(turned);
            p.fillRect(turned->rect(), background);
            // The picture is centred on the origin, turned, and moved to the frame's middle. For a
            // field 30 wide and 100 high turned by 90, an editor of 100 by 30 exactly fills the
            // frame.
            p.translate(turned->width() / 2.0, turned->height() / 2.0);
            p.rotate(m_edited.rotation);
            p.drawPixmap(QPointF(-ed->width() / 2.0, -ed->height() / 2.0), shot);
            return true;
        });
        painter->setParent(turned);
        turned->installEventFilter(painter);
        m_turned = turned;
        // What changes the editor's look shows in the frame.
        auto* follow = new Filter([this](QEvent* e) {
            if (e->type() == QEvent::Paint && !m_renderingTurned && m_turned)
                m_turned->update();
            return false;
        });
        follow->setParent(editor);
        editor->installEventFilter(follow);
        if (line) {
            // The frame is the context object of these connections, so they end when it is
            // deleted.
            QObject::connect(line, &QLineEdit::textChanged, turned, [turned] { turned->update(); });
            QObject::connect(line, &QLineEdit::cursorPositionChanged, turned, [turned] { turned->update(); });
            QObject::connect(line, &QLineEdit::selectionChanged, turned, [turned] { turned->update(); });
        } else if (auto* pe = qobject_cast<QPlainTextEdit*>(editor)) {
            // A plain text edit paints its text in the viewport, so the filter has to sit there
            // too.
            pe->viewport()->installEventFilter(follow);
            QObject::connect(pe, &QPlainTextEdit::textChanged, turned, [turned] { turned->update(); });
            QObject::connect(pe, &QPlainTextEdit::cursorPositionChanged, turned, [turned] { turned->update(); });
        }
    }
    placeEditor();
    editor->show();
    editor->raise();
    // Raised after the editor, which has to stay beneath the frame.
    if (m_turned) {
        m_turned->show();
        m_turned->raise();
    }
    editor->setFocus(Qt::MouseFocusReason);
}

// Installs the filter that ends editing: Escape drops the text, while Enter, Tab and a loss of
// focus write it. The filter is a child of the editor and goes with it.
void FormFiller::watchEditor(QWidget* editor, QLineEdit* line, QComboBox* combo, bool multiline)
{
    m_editorFilter = new Filter([this, multiline](QEvent* e) {
        if (e->type() == QEvent::KeyPress) {
            auto* k = static_cast<QKeyEvent*>(e);
            if (k->key() == Qt::Key_Escape) {
                closeEditor(false);
                return true;
            }
            // In a multi-line field Enter is left to the editor, where it starts a new line.
            if (!multiline && (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter)) {
                closeEditor(true);
                return true;
            }
            // Tab walks the page's fields, not Qt's focus chain (which leaves the page).
            const bool tab = k->key() == Qt::Key_Tab && !(k->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
            if (tab || k->key() == Qt::Key_Backtab) {
                moveToNeighbour(m_edited, k->key() == Qt::Key_Backtab || (k->modifiers() & Qt::ShiftModifier));
                return true;
            }
        } else if (e->type() == QEvent::FocusOut) {
            // A context menu of the editor is no end of editing.
            if (static_cast<QFocusEvent*>(e)->reason() != Qt::PopupFocusReason)
                closeEditor(true);
        }
        return false;
    });
    m_editorFilter->setParent(editor);
    editor->installEventFilter(m_editorFilter);
    // The viewport handles events of its own, so the filter is set on it as well as on the editor.
    if (auto* pe = qobject_cast<QPlainTextEdit*>(editor))
        pe->viewport()->installEventFilter(m_editorFilter);
    if (combo) {
        // In an editable combo box the typing goes on in the inner line edit, so its keys and
        // focus changes have to be seen too.
        line->installEventFilter(m_editorFilter);
        // An option picked from the list is the value at once.
        QObject::connect(combo, QOverload<int>::of(&QComboBox::activated), combo, [this, combo](int index) {
            // Acts only while this box is the open editor, not when it has been closed and awaits
            // its deletion.
            if (m_editor == combo && index >= 0) {
                combo->setEditText(combo->itemText(index));
                closeEditor(true);
            }
        });
    }
}

// Takes the editor down and, if write is set, stores its text when it differs from the value read
// at the start. Harmless when no editor is open.
void FormFiller::closeEditor(bool write)
{
    if (!m_editor || m_closing)
        return;
    // Hiding the editor sends a FocusOut, which would come back here; this flag and the cleared
    // m_editor stop a second pass.
    m_closing = true;
    QWidget* editor = m_editor;
    m_editor = nullptr;
    QString text;
    if (auto* e = qobject_cast<QLineEdit*>(editor)) {
        text = e->text();
    } else if (auto* e = qobject_cast<QPlainTextEdit*>(editor)) {
        text = e->toPlainText();
    } else if (auto* e = qobject_cast<QComboBox*>(editor)) {
        // An option's label stands for its value.
        text = e->currentText();
        // With the label Germany for DE, the text Germany is stored as DE, whether picked or
        // typed. A text that matches no label is stored as it is.
        const int index = e->findText(text);
        if (index >= 0)
            text = e->itemData(index).toString();
        e->lineEdit()->removeEventFilter(m_editorFilter);
    }
    editor->removeEventFilter(m_editorFilter);
    if (m_turned) {
        QWidget* turned = m_turned;
        m_turned = nullptr;
        turned->hide();
        turned->deleteLater();
    }
    // Asked before hide, which would take the focus away.
    const bool hadFocus = editor->hasFocus();
    editor->hide();
    // Deleted later, because the call often comes from the editor's own filter or signal, which
    // must still exist when it returns.
    editor->deleteLater();
    m_editorFilter = nullptr;
    if (hadFocus)
        if (QWidget* w = windowWidget())
            w->setFocus(Qt::OtherFocusReason);
    // The widgets are put away before the value is written, so the repaint that a change brings
    // shows the page without the editor.
    m_closing = false;
    if (write && wide(text) != m_original)
        applyFromQt(m_edited, Change{m_edited.type == PDF_WIDGET_TYPE_COMBOBOX ? Change::Choice : Change::Text,
                                     text.toUtf8().toStdString(), {}});
    m_host->repaint();
}

// The frame has no text of its own to store, so closing it is enough.
void FormFiller::commitEditor()
{
    closeEditor(true);
    closeHolder();
}

void FormFiller::discardEditor()
{
    closeEditor(false);
}

// Puts the editor at the field's current place in the window. A turned field needs two rectangles:
// the frame's, which is the field itself, and the editor's, which has the field's sides swapped at
// 90 and 270 degrees.
void FormFiller::placeEditor()
{
    if (!m_editor)
        return;
    const QRect place = editorRect(m_edited);
    if (!m_turned) {
        m_editor->setGeometry(place);
        return;
    }
    const QSize inner = m_edited.rotation % 180 ? place.size().transposed() : place.size();
    m_editor->setGeometry(QRect(place.topLeft(), inner));
    // For a field 30 wide and 100 high the editor is 100 by 30 at the same corner, so 70 of its
    // width would stick out to the right. The mask keeps the 30 by 30 that the frame covers.
    m_editor->setMask(QRegion(QRect(QPoint(0, 0), inner).intersected(QRect(QPoint(0, 0), place.size()))));
    m_turned->setGeometry(place);
}

// Places the editor and the focus frame anew from page coordinates. It keeps no earlier position,
// so it can be called whenever the page has moved or been scaled in the window.
void FormFiller::relocate()
{
    placeEditor();
    if (m_holder) {
        // Just round the field, so that the frame leaves its look alone.
        QWidget* w = windowWidget();
        const double r = w ? w->devicePixelRatioF() : 1.0;
        const QPointF a = m_host->pageToView(m_held.page, m_held.box.topLeft()) / r;
        const QPointF b = m_host->pageToView(m_held.page, m_held.box.bottomRight()) / r;
        m_holder->setGeometry(QRectF(a, b).normalized().toAlignedRect().adjusted(-2, -2, 2, 2));
    }
}

// Shows a combo box's options as a menu below the field. The options are copied under the mutex,
// which is released before the menu opens, so the document is not held while the user chooses.
void FormFiller::openChoices(const Hit& hit)
{
    QWidget* parent = windowWidget();
    if (!parent || !m_core)
        return;
    QStringList labels, values;
    QString current;
    {
        DocLock lock(*m_core);
        pdf_document* doc = m_core->doc();
        std::vector<std::string> l, v;
        std::string cur;
        fzCall([&](fz_context* c) {
            withWidget(c, doc, hit.page, hit.widget, [&](pdf_page*, pdf_annot* a) {
                const int n = pdf_choice_widget_options(c, a, 0, nullptr);
                if (n <= 0 || n > 100000)
                    return;
                const char** opts = static_cast<const char**>(fz_malloc(c, sizeof(char*) * static_cast<size_t>(n)));
                fz_try(c)
                {
                    pdf_choice_widget_options(c, a, 0, opts);
                    for (int i = 0; i < n; ++i)
                        l.emplace_back(opts[i] ? opts[i] : "");
                    pdf_choice_widget_options(c, a, 1, opts);
                    for (int i = 0; i < n; ++i)
                        v.emplace_back(opts[i] ? opts[i] : "");
                    // The current value is used to put a check mark on its option in the menu.
                    const char* value = pdf_field_value(c, fieldOfWidgetObj(c, pdf_annot_obj(c, a)));
                    cur = value ? value : "";
                }
                fz_always(c)
                {
                    fz_free(c, opts);
                }
                fz_catch(c)
                {
                    fz_rethrow(c);
                }
            });
        });
        for (size_t i = 0; i < l.size() && i < v.size(); ++i) {
            labels << QString::fromUtf8(l[i].c_str());
            values << QString::fromUtf8(v[i].c_str());
        }
        current = QString::fromUtf8(cur.c_str());
    }
    if (labels.isEmpty())
        return;
    auto* menu = new QMenu(parent);
    menu->setObjectName(QLatin1String(kChoicesName));
    // The menu deletes itself when it closes. Until then m_menu lets a new press or a new document
    // remove it.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (int i = 0; i < labels.size(); ++i) {
        QAction* a = menu->addAction(labels[i]);
        a->setCheckable(true);
        a->setChecked(values[i] == current);
        a->setData(values[i]);
    }
    m_menu = menu;
    // The hit is captured by copy, since popup returns at once and the choice is made after this
    // method has ended.
    QObject::connect(menu, &QMenu::triggered, menu, [this, hit, menu](QAction* a) {
        const QString value = a->data().toString();
        menu->close();
        applyFromQt(hit, Change{Change::Choice, value.toUtf8().toStdString(), {}});
    });
    const QRect r = editorRect(hit);
    menu->popup(parent->mapToGlobal(r.bottomLeft()));
}

// Selects the row under a point in page space. add joins or removes the row in a multi-select list
// and has no effect in a list with a single choice.
void FormFiller::selectListRow(const Hit& hit, QPointF point, bool add)
{
    if (!m_core)
        return;
    const Choices choices = readChoices(hit);
    const std::vector<std::string>& values = choices.values;
    const std::vector<std::string>& selected = choices.chosen;
    const int top = choices.top;
    const double size = choices.size;
    // Rows of the option list from the top inner edge, starting at the top index, as MuPDF lays
    // the list out (lines of 1.09 times the font size).
    const double line = size * 1.09;
    const double inset = 2;
    // With size 12 a line is 13.08 high. A click 30 points below the box's top gives floor(28 /
    // 13.08) = 2, and with the top index at 1 that is row 3.
    const int row = top + static_cast<int>(std::floor((point.y() - hit.box.top() - inset) / line));
    // A click in the empty space below the last option changes nothing.
    if (row < 0 || row >= static_cast<int>(values.size()))
        return;
    const std::string& value = values[static_cast<size_t>(row)];
    if (!(hit.flags & PDF_CH_FIELD_IS_MULTI_SELECT)) {
        apply(hit, Change{Change::Choice, value, {}});
        return;
    }
    // A plain click selects the row alone; with Ctrl it joins the selection or leaves it. The
    // values keep the order of the options.
    Change change{Change::Choices, {}, {}};
    // With A and C chosen, Ctrl and a click on B give A, B, C; Ctrl and a click on A leave C; a
    // plain click on B leaves B alone.
    for (const std::string& v : values) {
        const bool was = std::find(selected.begin(), selected.end(), v) != selected.end();
        if (v == value ? !(add && was) : (add && was))
            change.values.push_back(v);
    }
    apply(hit, change);
}

// Draws the field highlights of one page. It runs during painting, so it does not wait for the
// document: when the mutex is busy, the boxes from before are drawn.
void FormFiller::paintHighlights(QPainter& p, int page, const QRect& pageView, unsigned drawOptions, int mode)
{
    if (!m_core || !(drawOptions & (SX::draw_opt_highlight_fields | SX::draw_opt_highlight_req_fields)))
        return;
    // Read before the boxes are fetched. If the document moves on meanwhile, the entry carries the
    // older number and is read again at a later paint.
    const uint64_t gen = m_core->viewGen.load();
    PageBoxes& entry = m_boxes[page];
    // If the lock is not free, entry.gen stays as it was, so the next paint tries again.
    if (entry.gen != gen && m_core->mutex.try_lock()) {
        try {
            if (!m_core->closed && m_core->pdf) {
                pdf_document* doc = m_core->pdf;
                std::vector<FieldBox> boxes;
                fzCall([&](fz_context* c) {
                    if (page < pdf_count_pages(c, doc))
                        boxes = fieldBoxes(c, pdf_lookup_page_obj(c, doc, page));
                });
                entry.boxes = std::move(boxes);
            }
            // Recorded for a closed document too, and in the handler below after an error, so a
            // page that cannot be read is not tried again at each paint but only once the
            // generation changes.
            entry.gen = gen;
        } catch (...) {
            entry.gen = gen;
        }
        m_core->mutex.unlock();
    }
    if (entry.boxes.empty())
        return;
    const double s = m_host->pixelsPerPoint();
    p.save();
    // The clip is narrowed and not replaced, so an area the caller has already restricted stays
    // restricted.
    p.setClipRect(pageView, Qt::IntersectClip);
    // Moved first and scaled second, so the boxes can be drawn in page points from the page's top
    // left corner.
    p.translate(pageView.topLeft());
    p.scale(s, s);
    paintFieldHighlights(p, entry.boxes, drawOptions, mode, m_host->dipScale());
    p.restore();
}

} // namespace pdfcore
