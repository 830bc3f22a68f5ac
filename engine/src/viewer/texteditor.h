#pragma once
// The rich-text editor of free texts and page-content texts: text, caret and selection over an
// edit target, the editor keys, the text-editor events, and the caret, selection and edited
// object drawn over the tiles.

#include "tools.h"

#include "../core/stubs.h"

#include <QImage>
#include <QPointF>
#include <QRect>
#include <QRectF>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QTimer;

namespace pdfcore {

class DocCore;

// A caret place, page space: before the character of its index, after the last one for the
// length. Characters of one laid-out line share the line number.
struct CaretStop {
    QPointF top, bottom;
    int line = 0;
    // The trailing edge of the character at this place, on its own line (the next stop may lie
    // on the next line when the text wraps there).
    QPointF endTop, endBottom;
    bool hasEnd = false;
};

// What an editor edits. Called with no lock held; targets take the document's lock themselves.
class EditTarget {
public:
    virtual ~EditTarget() = default;
    virtual std::wstring text() = 0;
    // Removes count characters at pos, inserts s there and writes the object.
    virtual void replace(size_t pos, size_t count, const std::wstring& s) = 0;
    // One stop per position of text(), from the layout the object is drawn with.
    virtual std::vector<CaretStop> stops() = 0;
    // The object's page-space box.
    virtual QRectF box() = 0;
    // Takes what the program changed in the object meanwhile (styles) into the editor's state.
    virtual void refresh() {}
    // The document the object belongs to.
    virtual DocCore* core() = 0;
    // New references or null.
    virtual SX::PDF::IAnnot* annot() { return nullptr; }
    virtual SX::XHTML::IRichText* richText() { return nullptr; }
};

// The tool an editor belongs to.
class EditorOwner {
public:
    // After each applied change of the text (its editor event came before).
    virtual void textChanged() = 0;

protected:
    ~EditorOwner() = default;
};

// One editor per tool, counted with its viewer; it edits while it has a target.
class TextEditor final : public SX::Viewer::StubIRichTextEditor<> {
public:
    TextEditor(ToolHost* host, EditorOwner* owner);
    ~TextEditor();
    unsigned long AddRef() override { return m_host->hostAddRef(); }
    unsigned long Release() override { return m_host->hostRelease(); }
    int get_ObjectKind() override { return SX::object_kind_none; }

    SX::IString* get_Text() override;
    SX::IString* get_Chars() override;
    unsigned get_Length() override;
    unsigned get_Caret() override;
    void set_Caret(unsigned caret) override;
    unsigned get_SelStart() override;
    unsigned get_SelEnd() override;
    void SetSelection(unsigned start, unsigned end) override;
    SX::PDF::IAnnot* get_ContainerAnnot() override;
    SX::XHTML::IRichText* get_RichText() override;
    void Insert(const wchar_t* text) override;
    void Remove() override;
    void Refresh() override;
    void SetCaretAndSelection(unsigned caret, unsigned start, unsigned end) override;

    bool active() const { return m_target != nullptr; }
    ToolHost* host() const { return m_host; }
    int page() const { return m_page; }
    EditTarget* target() { return m_target.get(); }
    // Starts editing with the caret at the end; announce raises 1 (else the caller does, later).
    void begin(std::unique_ptr<EditTarget> target, int page, bool announce = true);
    void announce();
    // Ends editing; raises 2 when it was editing.
    void end();
    // Keys of the editor; true when the key was the editor's.
    bool key(int vk, bool shift, bool ctrl);
    // Printable characters typed.
    void typed(const std::wstring& text);
    void focus(bool in);
    // Mouse: inside the edited object (view point); caret placement and selection drags.
    bool hit(QPointF view);
    // clicks 2 selects the word under the point, 3 its line.
    void press(QPointF view, bool shift, int clicks = 1);
    void drag(QPointF view);
    void release()
    {
        m_selecting = false;
        m_unit = 1;
    }
    bool selecting() const { return m_selecting; }
    void paint(QPainter& painter);
    // Clipboard: the selected text ("\r" for breaks); cut removes it as Delete does.
    std::wstring selectedText();
    void cut();
    void paste(const std::wstring& text);
    // The caret stops of the current text (test hooks).
    std::vector<CaretStop> stops();
    // The caret blink (test hooks): its timer and whether the caret shows now.
    QTimer* blinkTimer() const { return m_blink.get(); }
    bool caretShown() const { return m_caretOn && m_focused; }

private:
    std::wstring text();
    size_t selStart() const { return std::min(m_caret, m_anchor); }
    size_t selEnd() const { return std::max(m_caret, m_anchor); }
    void clampTo(size_t length);
    // Raises an editor event; true when cancelled or when editing ended or moved on meanwhile.
    bool raise(int kind, const std::wstring& inserted = std::wstring());
    bool insertText(const std::wstring& s);
    // The range a change announced on the text announced applies to, after its handlers ran.
    void announcedRange(const std::wstring& announced, size_t* start, size_t* end);
    void removeForward();
    void removeBackward();
    // announced: the text the change was announced on, when an event announced it.
    void apply(size_t pos, size_t count, const std::wstring& s, size_t caret, const std::wstring* announced = nullptr);
    void moveTo(size_t pos, bool extend, bool keepColumn = false);
    void setCaretAndSelection(size_t caret, size_t start, size_t end);
    size_t nearest(QPointF view);
    size_t wordLeft(const std::wstring& t, size_t pos) const;
    size_t wordRight(const std::wstring& t, size_t pos) const;
    size_t lineMove(int delta);
    size_t lineEdge(bool end);
    void selectUnit(QPointF view, int clicks);
    void showCaret();
    void applyStyle();
    void dropState();
    template <class F>
    auto op(const char* name, F&& body) -> decltype(body());

    ToolHost* m_host;
    EditorOwner* m_owner;
    std::unique_ptr<EditTarget> m_target;
    SX::XHTML::IRichText* m_rich = nullptr;
    int m_page = -1;
    unsigned m_session = 0;   // moves on with every begin and end
    size_t m_caret = 0, m_anchor = 0;
    bool m_selecting = false;
    int m_unit = 1;           // of the press that started the selection: 2 words, 3 lines
    double m_column = 0;      // where consecutive Up and Down moves started, along the line
    bool m_columnValid = false;
    bool m_ending = false;
    bool m_focused = true;
    bool m_caretOn = true;
    std::unique_ptr<QTimer> m_blink;
    std::vector<CaretStop> m_stops;   // of the document generation and session below
    uint64_t m_stopsGen = 0;
    unsigned m_stopsSession = 0;
    bool m_stopsValid = false;
    QImage m_overlay;
    QRect m_overlayRect, m_overlayAsked;
    uint64_t m_overlayGen = 0;
};

// The page-content text object of trunk on page, as an edit target.
std::unique_ptr<EditTarget> contentTextTarget(ToolHost* host, int page, SX::Content::IObjectTrunk* trunk);

} // namespace pdfcore
