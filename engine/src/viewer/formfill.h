#pragma once
// Form filling in the viewer (tool_mode_none with form filling on): text fields get an inline Qt
// editor over the field, buttons toggle, choice fields offer their options, push buttons run only
// a ResetForm action. Values change through MuPDF; appearances are regenerated at once, and every
// change raises doc_event_form_field (52), doc_event_mod_doc (3) and the viewer's doc activity.
// JavaScript never runs. Also draws the field highlights of the draw options.
// The keyboard: Tab and Shift+Tab walk every field of the page in its tab order; a field without
// an editor of its own holds the keyboard in a frame drawn round it (Space toggles or presses,
// arrows, Home, End and letters move a list's or combo box's choice, Alt+Down opens a combo box,
// Enter and Escape leave the field).

#include "tools.h"

#include "../annot/form.h"

#include <wynwin/wynwin.h>

#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QComboBox;
class QKeyEvent;
class QLineEdit;
class QMenu;

namespace pdfcore {

class DocCore;

class FormFiller {
public:
    explicit FormFiller(ToolHost* host);
    ~FormFiller();
    FormFiller(const FormFiller&) = delete;
    FormFiller& operator=(const FormFiller&) = delete;

    void setWindow(wynwin::HWND window) { m_window = window; }
    // The document shown; null detaches. An open editor or menu is dropped without a change.
    void attach(std::shared_ptr<DocCore> core);

    // A left-button message at a view point in tool_mode_none with form filling on, keys the MK_
    // state. True when a field took it (a link under it is then not followed).
    bool mouse(wynwin::UINT msg, QPointF view, unsigned keys = 0);

    // Writes an open editor's text (mode change, form filling switched off).
    void commitEditor();
    void discardEditor();
    bool editing() const { return m_editor != nullptr; }
    // Tab (Shift+Tab with back) on the page: the keyboard goes into the first (last) field of page,
    // else of the next page that has one; false when the document has none to take it.
    bool enterFields(int page, bool back);
    // Brings a page-space rectangle of a page into view.
    void setShowField(std::function<void(int, const QRectF&)> show) { m_show = std::move(show); }
    // The layout or the scroll position changed: the editor follows its field.
    void relocate();

    // The highlights of one visible page drawn at pageView (view space). Widget boxes are read
    // again only when the document changed and its mutex is free: painting never waits for it.
    void paintHighlights(QPainter& p, int page, const QRect& pageView, unsigned drawOptions, int mode);

private:
    struct Hit {
        int page = -1;
        int widget = 0;   // object number
        int type = 0;     // pdf_widget_type
        int flags = 0;    // /Ff
        QRectF box;       // page space
        std::string name; // the field's own name (/T), UTF-8
        int rotation = 0; // how its content turns on the screen (/MK /R and the page's), clockwise degrees
    };
    struct Change;

    bool hitTest(int page, QPointF point, Hit* out);
    // A widget annotation's hit, under the document mutex inside fzCall.
    static bool readHit(fz_context* c, pdf_obj* widget, int page, const fz_matrix& ctm, Hit* out);
    // Text fields, and combo boxes that take a text of their own, are edited in place.
    static bool isEditedInPlace(const Hit& hit);
    // Fields that take the keyboard: all but read-only ones, signatures and unknown kinds.
    static bool takesKeys(const Hit& hit);
    // The fields of a page that take the keyboard, in its tab order (/Tabs /R rows, /C columns,
    // else the order of /Annots).
    std::vector<Hit> tabOrder(int page);
    // The field after (before, with back) from in the page's tab order, wrapping round; false
    // when from is the only one.
    bool neighbour(const Hit& from, bool back, Hit* out);
    // Tab and Shift+Tab: the open editor is written and the keyboard goes into the neighbour.
    void moveToNeighbour(const Hit& from, bool back);
    // The keyboard into a field: its editor, else the focus frame.
    void focusField(const Hit& hit);
    void openHolder(const Hit& hit);
    void closeHolder();
    bool holderKey(QKeyEvent* k);
    // A list's or combo box's choice moved by a key: Up, Down, Home, End or a letter (the next
    // option whose label starts with it).
    void moveChoice(const Hit& hit, int key, const QString& letter);
    // A choice widget's option labels and export values, the values chosen, its font size and top row.
    struct Choices {
        std::vector<std::string> labels, values, chosen;
        double size = 12;
        int top = 0;
    };
    Choices readChoices(const Hit& hit);
    void openEditor(const Hit& hit);
    // Keys and focus of the open editor: Escape, Return, Tab and focus loss end or move it.
    void watchEditor(QWidget* editor, QLineEdit* line, QComboBox* combo, bool multiline);
    void closeEditor(bool write);
    void openChoices(const Hit& hit);
    // Ctrl (add) adds a row to or takes it from the selection of a multi-select list.
    void selectListRow(const Hit& hit, QPointF point, bool add);
    // Applies a change to the widget of hit under the document mutex, regenerates the appearances
    // and raises the events. False when nothing changed.
    bool apply(const Hit& hit, const Change& change);
    // The change itself, inside fzCall; all: every field of the form changed (a reset).
    static void setValue(fz_context* c, pdf_document* doc, pdf_annot* a, pdf_obj* field, const Change& change,
                         const std::vector<const char*>& rows, std::vector<pdf_obj*>* group, bool* relayout, bool* all);
    void applyFromQt(const Hit& hit, const Change& change);
    QWidget* windowWidget() const;
    QRect editorRect(const Hit& hit) const;
    // The open editor (and the frame showing it turned) over its field.
    void placeEditor();

    ToolHost* m_host;
    wynwin::HWND m_window = nullptr;
    std::shared_ptr<DocCore> m_core;

    Hit m_pressed;                  // a press on a field waiting for its release
    QPointF m_pressView;
    unsigned m_pressKeys = 0;
    bool m_pressOn = false;

    Hit m_edited;
    QPointer<QWidget> m_editor;     // QLineEdit, QPlainTextEdit or editable QComboBox, child of the viewer's window
    QObject* m_editorFilter = nullptr;
    std::wstring m_original;
    double m_editorBorder = 0;      // the edited field's border width in points
    // A turned field's editor lies unturned under the frame that shows it turned.
    QPointer<QWidget> m_turned;
    bool m_renderingTurned = false;
    bool m_closing = false;
    QPointer<QMenu> m_menu;
    Hit m_held;                     // the field the focus frame is on
    QPointer<QWidget> m_holder;     // the focus frame, child of the viewer's window
    std::function<void(int, const QRectF&)> m_show;

    struct PageBoxes {
        uint64_t gen = 0;
        std::vector<FieldBox> boxes;
    };
    std::map<int, PageBoxes> m_boxes;   // by page index
};

} // namespace pdfcore
