/*
 * Lets the user edit a text in place on a page, with a caret, a selection, keyboard and mouse
 * handling, and events that a program can cancel. The text lives in an EditTarget, not here: it is
 * read again for each operation, positions are clamped to its current length, and changes go
 * through apply(). Events go out through the host, and their handlers may write the text, move the
 * caret or end the editing, so a session counter tells code after an event whether its edit still
 * exists. begin() must come before editing and end() reports its close. Caret places come from the
 * target as one stop per text position and serve movement, hit testing and painting alike. The end
 * of the code supplies a target for page-content text and hooks for tests.
 */
#include "texteditor.h"

#include "../annot/textstyle.h"
#include "../content/contenttext.h"
#include "../content/richcontent.h"
#include "../core/error.h"
#include "../core/log.h"
#include "../core/matrix.h"
#include "../doc/doccore.h"
#include "../render/pagerender.h"

#include <QChar>
#include <QPainter>
#include <QPolygonF>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace pdfcore {

namespace {

// The time between two toggles, so a full cycle of caret on and caret off takes 1060 ms.
constexpr int kBlinkMs = 530;

bool isWordChar(wchar_t ch)
{
    return QChar::isLetterOrNumber(static_cast<uint>(ch)) || ch == L'_';
}

// The projection t is clamped to 0..1, so a point beyond an end is measured to that end. With a =
// (0,0), b = (0,4) and p = (3,8), t is 2, clamped to 1, and the distance is 5. A segment without
// length uses t = 0, which avoids a division by zero and measures to a.
double segmentDistance(QPointF p, QPointF a, QPointF b)
{
    const QPointF d = b - a;
    const double len2 = d.x() * d.x() + d.y() * d.y();
    double t = len2 > 0 ? ((p.x() - a.x()) * d.x() + (p.y() - a.y()) * d.y()) / len2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    const QPointF q = a + d * t - p;
    return std::hypot(q.x(), q.y());
}

// Position along the baseline of a caret stop, measured in the direction of its line.
double along(const CaretStop& s, const CaretStop& ref)
{
    // The line direction is the caret's own upward vector turned by a quarter, so turned text
    // works too. With top (50,90) and bottom (50,100), up is (0,-10), dir is (10,0) and the result
    // is x = 50. A ref without height gives no direction and falls back to x; s itself may be a
    // bare point.
    const QPointF up = ref.top - ref.bottom;
    const QPointF dir(-up.y(), up.x());
    const double n = std::hypot(dir.x(), dir.y());
    if (n <= 0)
        return s.bottom.x();
    return (s.bottom.x() * dir.x() + s.bottom.y() * dir.y()) / n;
}

} // namespace

TextEditor::TextEditor(ToolHost* host, EditorOwner* owner) : m_host(host), m_owner(owner) {}

// Goes straight to dropState() and not through end(), so destroying the editor in the middle of an
// edit raises no lost-focus event.
TextEditor::~TextEditor()
{
    dropState();
}

// The common entry of the interface methods: the host's use check comes first, then a call without
// a target fails before body can touch m_target. Internal paths such as typed() and key() don't
// pass through here and test m_target themselves.
template <class F>
auto TextEditor::op(const char* name, F&& body) -> decltype(body())
{
    return guarded(name, [&]() -> decltype(body()) {
        m_host->checkUse();
        if (!m_target)
            fail(SX::SxErrorInvalidUse, "the text is not being edited");
        return body();
    });
}

// ---- interface

SX::IString* TextEditor::get_Text()
{
    return op("IRichTextEditor::get_Text", [&] { return newString(text()); });
}

SX::IString* TextEditor::get_Chars()
{
    return op("IRichTextEditor::get_Chars", [&] { return newString(text()); });
}

unsigned TextEditor::get_Length()
{
    return op("IRichTextEditor::get_Length", [&] { return static_cast<unsigned>(text().size()); });
}

unsigned TextEditor::get_Caret()
{
    return op("IRichTextEditor::get_Caret", [&] {
        // The program may have shortened the text since the last call, so the caret is limited to
        // the current length before it is reported.
        clampTo(text().size());
        return static_cast<unsigned>(m_caret);
    });
}

void TextEditor::set_Caret(unsigned caret)
{
    op("IRichTextEditor::set_Caret", [&] { moveTo(caret, false); });
}

unsigned TextEditor::get_SelStart()
{
    return op("IRichTextEditor::get_SelStart", [&] {
        clampTo(text().size());
        return static_cast<unsigned>(selStart());
    });
}

unsigned TextEditor::get_SelEnd()
{
    return op("IRichTextEditor::get_SelEnd", [&] {
        clampTo(text().size());
        return static_cast<unsigned>(selEnd());
    });
}

void TextEditor::SetSelection(unsigned start, unsigned end)
{
    // The end doubles as the caret, so the anchor lands on start: (2, 5) gives anchor 2 and caret
    // 5, and (5, 2) gives anchor 5 and caret 2.
    op("IRichTextEditor::SetSelection", [&] { setCaretAndSelection(end, start, end); });
}

SX::PDF::IAnnot* TextEditor::get_ContainerAnnot()
{
    return op("IRichTextEditor::get_ContainerAnnot", [&] { return m_target->annot(); });
}

SX::XHTML::IRichText* TextEditor::get_RichText()
{
    return op("IRichTextEditor::get_RichText", [&]() -> SX::XHTML::IRichText* {
        // The caller gets a reference of its own and may keep the object after editing ends, which
        // is why dropState() has to unhook the style callback. The result is null when the target
        // supplied no rich text.
        if (m_rich)
            m_rich->AddRef();
        return m_rich;
    });
}

void TextEditor::Insert(const wchar_t* s)
{
    // Takes the same path as typing, so it raises the insert event and replaces a selection. Null
    // is refused, while an empty string changes nothing and raises nothing. Line breaks are passed
    // on as given, unlike in paste().
    op("IRichTextEditor::Insert", [&] {
        if (!s)
            fail(SX::SxErrorInvalidParam, "null text");
        insertText(s);
    });
}

void TextEditor::Remove()
{
    op("IRichTextEditor::Remove", [&] { removeForward(); });
}

void TextEditor::Refresh()
{
    op("IRichTextEditor::Refresh", [&] {
        // The text is always read from the object; what is left is its style and to keep the
        // positions inside the text.
        m_target->refresh();
        const std::wstring t = text();
        clampTo(t.size());
        m_overlayGen = 0;
        m_stopsValid = false;
        m_host->repaint();
    });
}

void TextEditor::SetCaretAndSelection(unsigned caret, unsigned start, unsigned end)
{
    op("IRichTextEditor::SetCaretAndSelection", [&] { setCaretAndSelection(caret, start, end); });
}

// ---- editing

std::wstring TextEditor::text()
{
    // Reading has a side effect: the rich text handed out by get_RichText() is brought up to date
    // with the target on each call. Without a target the text is empty, so callers that clamp
    // afterwards end up at position 0.
    if (!m_target)
        return std::wstring();
    std::wstring t = m_target->text();
    // The editor's rich text follows the object, also after the program changed its text.
    if (auto* x = dynamic_cast<XhtmlText*>(m_rich))
        x->setText(t);
    return t;
}

void TextEditor::clampTo(size_t length)
{
    m_caret = std::min(m_caret, length);
    m_anchor = std::min(m_anchor, length);
}

bool TextEditor::raise(int kind, const std::wstring& inserted)
{
    // The session is noted before the handler runs, because the handler may end this edit or begin
    // another. True therefore means more than cancelled: the caller must stop, as the target, the
    // session or the host it was working with may be gone.
    const unsigned session = m_session;
    const bool cancelled = m_host->raiseEditor(kind, this, inserted.c_str());
    return cancelled || session != m_session || !m_target || !m_host->hostAlive();
}

void TextEditor::begin(std::unique_ptr<EditTarget> target, int page, bool announceNow)
{
    // end() reports the loss of focus for the previous edit. It returns early when begin() is
    // called from within that very event, so dropState() follows to clear the old target in that
    // case as well.
    end();
    dropState();
    m_target = std::move(target);
    m_page = page;
    // A new number makes code still waiting on an event of the previous edit, and its cached caret
    // stops, recognise that they belong to another edit.
    ++m_session;
    m_caret = m_anchor = m_target->text().size();
    m_selecting = false;
    m_unit = 1;
    m_columnValid = false;
    m_focused = true;
    m_overlayGen = 0;
    // The editor holds this reference until dropState() releases it.
    m_rich = m_target->richText();
    if (auto* x = dynamic_cast<XhtmlText*>(m_rich)) {
        // The style object can outlive this edit in the program's hands, so the callback compares
        // the session and ignores a style change that belongs to another edit.
        const unsigned session = m_session;
        x->styleObject()->setOnChange([this, session] {
            if (session == m_session)
                applyStyle();
        });
    }
    // The timer is made once and reused by later edits; showCaret() starts it, and end() and
    // focus(false) stop it.
    if (!m_blink) {
        m_blink.reset(new QTimer);
        m_blink->setInterval(kBlinkMs);
        QObject::connect(m_blink.get(), &QTimer::timeout, [this] {
            m_caretOn = !m_caretOn;
            m_host->repaint();
        });
    }
    showCaret();
    if (announceNow)
        announce();
}

// Lets go of the edit without raising an event. The style callback is removed before the release,
// since it captures this editor while the program may still hold the rich text.
void TextEditor::dropState()
{
    if (m_rich) {
        if (auto* x = dynamic_cast<XhtmlText*>(m_rich))
            x->styleObject()->setOnChange(nullptr);
        m_rich->Release();
        m_rich = nullptr;
    }
    m_target.reset();
    m_selecting = false;
    m_stopsValid = false;
    m_overlay = QImage();
}

void TextEditor::announce()
{
    // With announceNow false, begin() skips this and the caller has to announce the edit itself. A
    // handler that cancels, or that ends the edit, stops the remaining reports.
    if (!m_target || raise(SX::viewer_text_editor_get_focus))
        return;
    // The start reports the caret twice: placed at the end, then the empty selection set at it.
    // Handlers that select a new text once editing has settled wait for the second report.
    if (!raise(SX::viewer_text_editor_caret))
        raise(SX::viewer_text_editor_caret);
}

void TextEditor::end()
{
    if (!m_target || m_ending)
        return;
    if (m_blink)
        m_blink->stop();
    // Raised while the editor still reads as it was; a handler may start editing again.
    m_ending = true;
    // The number tells whether the handler started a new edit. If it is 5 here and the handler
    // calls begin(), it becomes 6, the comparison below fails, and the new edit is left alone
    // instead of being dropped. m_ending turns an end() called by the handler into a no-op.
    const unsigned session = ++m_session;
    m_host->raiseEditor(SX::viewer_text_editor_lost_focus, this, L"");
    m_ending = false;
    if (session != m_session)
        return;
    ++m_session;
    dropState();
    m_host->repaint();
}

// Replaces the selection, or inserts at the caret when there is none. With 2..5 selected and "ab"
// inserted, the insert event is raised, then the remove event, and then apply() takes out 3
// characters at 2, puts in "ab" and sets the caret to 4. False means that nothing was attempted:
// no target, empty text, a cancelled insert, or an edit that ended in a handler.
bool TextEditor::insertText(const std::wstring& s)
{
    if (!m_target || s.empty())
        return false;
    const std::wstring before = text();
    clampTo(before.size());
    const size_t announcedStart = selStart(), announcedEnd = selEnd();
    if (raise(SX::viewer_text_editor_insert, s))
        return false;
    size_t a = announcedStart, b = announcedEnd;
    announcedRange(before, &a, &b);
    size_t count = 0;
    if (a != b) {
        // The two outcomes of this event differ, so raise() can't be used: a vanished edit stops
        // everything, while a cancelled removal leaves count at 0, and the new text goes in front
        // of the selected text, which stays.
        const unsigned session = m_session;
        const bool cancelled = m_host->raiseEditor(SX::viewer_text_editor_remove, this, L"");
        if (session != m_session || !m_target || !m_host->hostAlive())
            return false;
        if (!cancelled)
            count = b - a;
    }
    apply(a, count, s, a + s.size(), &before);
    return true;
}

void TextEditor::removeForward()
{
    // The text as it reads before the event is kept, because apply() compares it with the text
    // afterwards to notice a handler that has written its own result.
    const std::wstring t = text();
    clampTo(t.size());
    // At the end of the text with nothing selected there is nothing to delete, so no event is
    // raised.
    if (selStart() == selEnd() && m_caret >= t.size())
        return;
    size_t a = selStart(), b = selEnd();
    if (raise(SX::viewer_text_editor_remove))
        return;
    announcedRange(t, &a, &b);
    // The range is judged again after the event, since the handler may have changed the selection.
    // Without one, the character after the caret goes: at caret 2 of "abcd" that is "c", and the
    // caret stays at 2.
    if (a != b)
        apply(a, b - a, std::wstring(), a, &t);
    else if (a < t.size())
        apply(a, 1, std::wstring(), a, &t);
}

void TextEditor::removeBackward()
{
    clampTo(text().size());
    // A selection goes as a whole, reported as the removal of that selection (as Delete).
    if (selStart() != selEnd()) {
        removeForward();
        return;
    }
    // At the start of the text there is nothing to remove, so no event is raised.
    if (m_caret == 0)
        return;
    const std::wstring before = text();
    size_t a = m_caret, b = m_caret;
    if (raise(SX::viewer_text_editor_remove_back))
        return;
    announcedRange(before, &a, &b);
    // Removes one character before the range's start: at caret 3 of "abc" position 2 goes and the
    // caret becomes 2. The test is needed because the handler may have moved the caret to 0, where
    // a - 1 would wrap round.
    if (a > 0)
        apply(a - 1, 1, std::wstring(), a - 1, &before);
}

void TextEditor::announcedRange(const std::wstring& announced, size_t* start, size_t* end)
{
    // A handler that wrote the text meanwhile recorded the change on the range announced, and
    // reading the editor then limits caret and selection to its shorter text: the announced range
    // stays. Otherwise the handler may have moved the caret or the selection on purpose.
    if (text() != announced) {
        *start = std::min(*start, announced.size());
        *end = std::min(*end, announced.size());
        return;
    }
    clampTo(announced.size());
    *start = selStart();
    *end = selEnd();
}

// Carries out one announced change, then places the caret, tells the owner and reports the caret.
// The parameter announced is the text as it read when the event was raised; positions refer to
// that text. If the write throws, the error is logged and caret and selection stay as they were.
void TextEditor::apply(size_t pos, size_t count, const std::wstring& s, size_t caret, const std::wstring* announced)
{
    const unsigned session = m_session;
    m_stopsValid = false;
    try {
        // A handler of the announcement may have written the text meanwhile (the program records
        // the edit and stores its own idea of the result). The editor's change is the one the
        // event announced, made to the text it announced it on, so it is applied once.
        const std::wstring now = announced ? text() : std::wstring();
        // Suppose "abc" was announced with "d" typed at 3 and the handler has already stored
        // "abcd". Inserting again would give "abcdd"; instead the result is built from "abc" and
        // replaces all 4 current characters, which gives "abcd". The bound on count is written as
        // a subtraction after the check of pos, so it can't overflow.
        if (announced && now != *announced && pos <= announced->size() && count <= announced->size() - pos) {
            std::wstring result = *announced;
            result.replace(pos, count, s);
            m_target->replace(0, now.size(), result);
        } else {
            m_target->replace(pos, count, s);
        }
    } catch (SX::IException* e) {
        Log::write(Log::Error, QStringLiteral("text editor: %1").arg(QString::fromWCharArray(e->get_Message())));
        return;
    } catch (const std::exception&) {
        Log::write(Log::Error, QStringLiteral("text editor: the change failed"));
        return;
    }
    if (auto* x = dynamic_cast<XhtmlText*>(m_rich))
        x->setText(text());
    // The caller worked the caret out from the announced text, so it is clamped to what the target
    // really holds after the write.
    m_caret = m_anchor = caret;
    clampTo(text().size());
    m_overlayGen = 0;
    m_columnValid = false;
    showCaret();
    m_owner->textChanged();
    // The owner's reaction may have ended the edit or begun another, in which case the caret
    // report would belong to the wrong edit.
    if (session != m_session || !m_target || !m_host->hostAlive())
        return;
    raise(SX::viewer_text_editor_caret);
}

void TextEditor::applyStyle()
{
    if (!m_target)
        return;
    // Written back with the text: the target takes the rich text's style on every write.
    try {
        m_target->replace(0, 0, std::wstring());
    } catch (SX::IException* e) {
        Log::write(Log::Error, QStringLiteral("text editor style: %1").arg(QString::fromWCharArray(e->get_Message())));
        return;
    } catch (const std::exception&) {
        return;
    }
    m_overlayGen = 0;
    m_stopsValid = false;
    m_host->raiseDocActivity();
    m_host->repaint();
}

// With extend the anchor stays and the selection grows or shrinks; without it the selection
// collapses onto the caret. A pos past the end is allowed and limited, which key() relies on when
// it asks for m_caret + 1. The event comes last, when the state is complete, because its handler
// may move the caret again.
void TextEditor::moveTo(size_t pos, bool extend, bool keepColumn)
{
    const size_t len = text().size();
    m_caret = std::min(pos, len);
    if (!extend)
        m_anchor = m_caret;
    clampTo(len);
    // Only Up and Down keep the column they started from; a handler's move below forgets it.
    m_columnValid = m_columnValid && keepColumn;
    showCaret();
    raise(SX::viewer_text_editor_caret);
}

void TextEditor::setCaretAndSelection(size_t caret, size_t start, size_t end)
{
    const size_t len = text().size();
    start = std::min(start, len);
    end = std::min(end, len);
    caret = std::min(caret, len);
    // The caret is one end of the selection; the other end is the anchor.
    if (start == end) {
        m_anchor = m_caret = caret;
    } else {
        // A caret that matches neither end goes to end: caret 3 with 2..5 gives caret 5 and anchor
        // 2, while caret 2 gives caret 2 and anchor 5. For an empty range the caret argument wins,
        // so caret 7 with 2..2 ends at 7 with nothing selected.
        m_caret = caret == start ? start : end;
        m_anchor = m_caret == start ? end : start;
    }
    m_columnValid = false;
    showCaret();
    raise(SX::viewer_text_editor_caret);
}

void TextEditor::showCaret()
{
    // Starting a running timer restarts its interval, so the caret stays visible for a full
    // interval after each move or keystroke instead of vanishing in the middle of typing.
    m_caretOn = true;
    if (m_blink && m_target && m_focused)
        m_blink->start();
    m_host->repaint();
}

// Skips separators first and then the word, landing on a word's start: in "foo, bar" position 5
// goes to 0. wordRight() works the other way round, word first and then separators, so it also
// lands on a start: 0 goes to 5.
size_t TextEditor::wordLeft(const std::wstring& t, size_t pos) const
{
    while (pos > 0 && !isWordChar(t[pos - 1]))
        --pos;
    while (pos > 0 && isWordChar(t[pos - 1]))
        --pos;
    return pos;
}

size_t TextEditor::wordRight(const std::wstring& t, size_t pos) const
{
    while (pos < t.size() && isWordChar(t[pos]))
        ++pos;
    while (pos < t.size() && !isWordChar(t[pos]))
        ++pos;
    return pos;
}

// Finds the place on the neighbouring line closest to the remembered column. The column outlives
// short lines: starting at 120, a line that ends at 80 puts the caret at 80, yet the next step
// looks for 120 again. With no such line, Up goes to the start of the text and Down to its end.
size_t TextEditor::lineMove(int delta)
{
    const std::vector<CaretStop> s = stops();
    if (m_caret >= s.size())
        return m_caret;
    const CaretStop& here = s[m_caret];
    const int want = here.line + delta;
    if (!m_columnValid)
        m_column = along(here, here);
    m_columnValid = true;
    const double x = m_column;
    size_t best = m_caret;
    double bestD = 0;
    bool found = false;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i].line != want)
            continue;
        const double d = std::abs(along(s[i], here) - x);
        if (!found || d < bestD) {
            best = i;
            bestD = d;
            found = true;
        }
    }
    if (!found)
        return delta < 0 ? 0 : s.size() - 1;
    return best;
}

// Walks over neighbouring stops with the same line number, so it follows laid-out lines and not
// just breaks. Where a wrapped line gives its closing position to the next line, the furthest
// place on it is before its last character.
size_t TextEditor::lineEdge(bool endOfLine)
{
    const std::vector<CaretStop> s = stops();
    if (m_caret >= s.size())
        return m_caret;
    const int line = s[m_caret].line;
    size_t pos = m_caret;
    if (endOfLine) {
        while (pos + 1 < s.size() && s[pos + 1].line == line)
            ++pos;
    } else {
        while (pos > 0 && s[pos - 1].line == line)
            --pos;
    }
    return pos;
}

// True means the key was used up; false leaves it to the caller, as with Ctrl+Return or Delete
// with Ctrl or Shift. An arrow without Shift first collapses a selection to its left or right
// edge: with 2..5 selected, Left goes to 2 and Right to 5.
bool TextEditor::key(int vk, bool shift, bool ctrl)
{
    if (!m_target)
        return false;
    const std::wstring t = text();
    clampTo(t.size());
    const bool sel = selStart() != selEnd();
    switch (vk) {
    case wynwin::VK_LEFT:
        if (ctrl)
            moveTo(wordLeft(t, m_caret), shift);
        else if (sel && !shift)
            moveTo(selStart(), false);
        else
            moveTo(m_caret > 0 ? m_caret - 1 : 0, shift);
        return true;
    case wynwin::VK_RIGHT:
        if (ctrl)
            moveTo(wordRight(t, m_caret), shift);
        else if (sel && !shift)
            moveTo(selEnd(), false);
        else
            moveTo(m_caret + 1, shift);
        return true;
    case wynwin::VK_UP:
        // lineMove() runs before moveTo() and has marked the column valid by then; the last
        // argument keeps it that way for the next Up or Down.
        moveTo(lineMove(-1), shift, true);
        return true;
    case wynwin::VK_DOWN:
        moveTo(lineMove(1), shift, true);
        return true;
    case wynwin::VK_HOME:
        moveTo(ctrl ? 0 : lineEdge(false), shift);
        return true;
    case wynwin::VK_END:
        moveTo(ctrl ? t.size() : lineEdge(true), shift);
        return true;
    case wynwin::VK_DELETE:
        if (ctrl || shift)
            return false;
        removeForward();
        return true;
    case wynwin::VK_BACK:
        removeBackward();
        return true;
    case wynwin::VK_RETURN:
        if (ctrl)
            return false;
        // A line break within the text is a single carriage return, the character that
        // selectUnit() and the content target's stops() test for.
        insertText(L"\r");
        return true;
    case 'A':
        if (!ctrl)
            return false;
        m_anchor = 0;
        m_caret = t.size();
        m_columnValid = false;
        showCaret();
        raise(SX::viewer_text_editor_caret);
        return true;
    default: return false;
    }
}

void TextEditor::typed(const std::wstring& s)
{
    insertText(s);
}

void TextEditor::focus(bool in)
{
    if (!m_target || in == m_focused)
        return;
    // Set before showCaret(), which starts the blinking only while focused. Unlike end(), losing
    // the focus here keeps the target, the session and the selection, so the edit goes on when
    // focus returns.
    m_focused = in;
    if (in) {
        showCaret();
        raise(SX::viewer_text_editor_get_focus);
    } else {
        if (m_blink)
            m_blink->stop();
        m_host->repaint();
        raise(SX::viewer_text_editor_lost_focus);
    }
}

// ---- mouse

std::vector<CaretStop> TextEditor::stops()
{
    if (!m_target)
        return {};
    // Laid out again only after the document changed (every change moves the generation on).
    const uint64_t gen = m_host->viewGeneration();
    // The session is compared as well, because a new edit may begin while the document's
    // generation is unchanged, and the stops of the previous text would then be taken for its own.
    if (m_stopsValid && m_stopsGen == gen && m_stopsSession == m_session)
        return m_stops;
    try {
        m_stops = m_target->stops();
    } catch (...) {
        // A failed layout is cached as an empty list until the generation or the session changes,
        // so repaints don't repeat it. Callers have to cope with no stops at all.
        m_stops.clear();
    }
    m_stopsValid = true;
    m_stopsGen = gen;
    m_stopsSession = m_session;
    return m_stops;
}

// The box is widened by 2 page units on each side, which makes a thin or empty text easier to hit.
// A target whose box can't be read, such as a deleted object, counts as not hit.
bool TextEditor::hit(QPointF view)
{
    if (!m_target || m_page < 0)
        return false;
    QRectF box;
    try {
        box = m_target->box();
    } catch (...) {
        return false;
    }
    const QPointF p = m_host->viewToPage(m_page, view);
    return box.adjusted(-2, -2, 2, 2).contains(p);
}

// Measures to the whole caret line from top to bottom, not to a point on the baseline, so a click
// high or low in a line still finds that line. Without stops the caret's present position is
// returned.
size_t TextEditor::nearest(QPointF view)
{
    const std::vector<CaretStop> s = stops();
    const QPointF p = m_host->viewToPage(m_page, view);
    size_t best = m_caret;
    double bestD = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        const double d = segmentDistance(p, s[i].top, s[i].bottom);
        if (i == 0 || d < bestD) {
            best = i;
            bestD = d;
        }
    }
    return best;
}

void TextEditor::press(QPointF view, bool shift, int clicks)
{
    if (!m_target)
        return;
    m_selecting = true;
    // One click places the caret, two choose a word and three or more a line. The unit is kept
    // because drag() moves the selection only after a single click.
    m_unit = clicks >= 2 ? std::min(clicks, 3) : 1;
    if (m_unit > 1)
        selectUnit(view, m_unit);
    else
        moveTo(nearest(view), shift);
}

void TextEditor::selectUnit(QPointF view, int clicks)
{
    const std::wstring t = text();
    const std::vector<CaretStop> s = stops();
    // Positions below index both the text and the stops. A text of n characters must have n + 1
    // stops, otherwise a position could run past one of them, so the click is ignored.
    if (s.size() != t.size() + 1)
        return;
    const size_t p = nearest(view);
    size_t a = p, b = p;
    if (clicks == 3) {
        // The laid-out line; a wrapped line takes the character it wraps after.
        const int line = s[p].line;
        while (a > 0 && s[a - 1].line == line)
            --a;
        while (b + 1 < s.size() && s[b + 1].line == line)
            ++b;
        // On a wrapped line holding characters 0 to 4 the last stop is 4, so b moves to 5 to take
        // in the last character. On a line closed by a break, b stands on the break, which stays
        // out of the selection.
        if (b < t.size() && t[b] != L'\r')
            ++b;
    } else {
        // The character under the point: after the nearest place, or before it when the point
        // lies before that place along the line.
        const QPointF at = m_host->viewToPage(m_page, view);
        // along() needs height only in its reference stop, so a probe with equal top and bottom is
        // enough to compare the click with the nearest place.
        CaretStop probe;
        probe.top = probe.bottom = at;
        size_t c = p;
        const bool before = c > 0 && along(probe, s[c]) < along(s[c], s[c]);
        // In "ab cd" a click on the right half of "b" is nearest to place 2, but lies before it,
        // so c steps back to 1 and the word 0..2 is chosen instead of the space. It also steps
        // back at the end of the text and on a break, where no character follows to be chosen.
        if (c >= t.size() || t[c] == L'\r' || (before && t[c - 1] != L'\r'))
            c = c > 0 ? c - 1 : c;
        if (c < t.size() && t[c] != L'\r') {
            // Word characters are 0, blanks 1 and the rest 2. Runs of words or blanks are taken
            // whole, up to a break, while another sign such as a comma is selected alone.
            auto kind = [](wchar_t ch) { return isWordChar(ch) ? 0 : (ch == L' ' || ch == L'\t') ? 1 : 2; };
            const int k = kind(t[c]);
            a = c;
            b = c + 1;
            if (k != 2) {
                while (a > 0 && t[a - 1] != L'\r' && kind(t[a - 1]) == k)
                    --a;
                while (b < t.size() && t[b] != L'\r' && kind(t[b]) == k)
                    ++b;
            }
        }
    }
    m_anchor = a;
    m_caret = b;
    m_columnValid = false;
    showCaret();
    raise(SX::viewer_text_editor_caret);
}

void TextEditor::drag(QPointF view)
{
    // Words and lines chosen by a double or triple click stay as they are.
    if (!m_target || !m_selecting || m_unit > 1)
        return;
    const size_t pos = nearest(view);
    // Mouse moves within the same caret place are dropped, so they neither repaint nor raise caret
    // events.
    if (pos != m_caret)
        moveTo(pos, true);
}

// ---- clipboard

std::wstring TextEditor::selectedText()
{
    const std::wstring t = text();
    clampTo(t.size());
    return t.substr(selStart(), selEnd() - selStart());
}

// Removes the selection and nothing else; a caller that wants the text has to fetch it with
// selectedText() beforehand. Without a selection nothing happens, whereas removeForward() alone
// would delete the next character.
void TextEditor::cut()
{
    clampTo(text().size());
    if (selStart() != selEnd())
        removeForward();
}

void TextEditor::paste(const std::wstring& s)
{
    insertText(normaliseBreaks(s));
}

// ---- drawing

void TextEditor::paint(QPainter& painter)
{
    if (!m_target || m_page < 0)
        return;
    QRectF box;
    try {
        box = m_target->box();
    } catch (...) {
        return;
    }
    // The edited object rendered now, so that typing never waits for the tiles.
    const QRect area = QRectF(m_host->pageToView(m_page, box.topLeft()), m_host->pageToView(m_page, box.bottomRight()))
                           .normalized()
                           .toAlignedRect()
                           .adjusted(-2, -2, 2, 2);
    const uint64_t gen = m_host->viewGeneration();
    if (m_overlayGen != gen || m_overlayAsked != area) {
        // renderNow() gets the rectangle by pointer and may alter it, so the area asked for is
        // kept apart. Comparing with the altered one could render the object again on each blink
        // of the caret.
        m_overlayAsked = area;
        m_overlayRect = area;
        m_overlay = m_host->renderNow(m_page, &m_overlayRect);
        m_overlayGen = gen;
    }
    if (!m_overlay.isNull())
        painter.drawImage(m_overlayRect.topLeft(), m_overlay);
    const std::vector<CaretStop> s = stops();
    if (s.empty())
        return;
    // Caret and anchor index the stops from here on, so they are limited to the last stop. This
    // also keeps s[j + 1] in the band loop within range, since j stays below b.
    clampTo(s.size() - 1);
    auto view = [&](QPointF p) { return m_host->pageToView(m_page, p); };
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const size_t a = selStart(), b = selEnd();
    if (a != b) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 120, 215, 90));
        // One band per laid-out line, from the first selected character to the trailing edge of
        // the last one (where a wrapped line ends, that edge is not the next caret place).
        size_t i = a;
        while (i < b) {
            const int line = s[i].line;
            size_t j = i;
            while (j + 1 < b && s[j + 1].line == line)
                ++j;
            const CaretStop& from = s[i];
            QPointF toTop = s[j].top, toBottom = s[j].bottom;
            if (s[j + 1].line == line) {
                toTop = s[j + 1].top;
                toBottom = s[j + 1].bottom;
            } else if (s[j].hasEnd) {
                toTop = s[j].endTop;
                toBottom = s[j].endBottom;
            }
            // The four corners are mapped one by one and drawn as a polygon, so the band follows
            // text that is turned or slanted on the page.
            painter.drawPolygon(QPolygonF({view(from.top), view(toTop), view(toBottom), view(from.bottom)}));
            i = j + 1;
        }
    }
    if (m_caretOn && m_focused) {
        painter.setPen(QPen(Qt::black, std::max(1.0, m_host->dipScale())));
        painter.drawLine(view(s[m_caret].top), view(s[m_caret].bottom));
    }
    painter.restore();
}

// ---- page-content text

namespace {

// Edits a text object of the page content through its trunk. It holds a reference on the trunk and
// looks the object up afresh for each call, because the object may be deleted while it is being
// edited.
class ContentTextTarget final : public EditTarget {
public:
    ContentTextTarget(ToolHost* host, int page, SX::Content::IObjectTrunk* trunk) : m_host(host), m_page(page), m_trunk(trunk)
    {
        m_trunk->AddRef();
    }
    ~ContentTextTarget() override { m_trunk->Release(); }

    std::wstring text() override
    {
        SX::Content::IRichText* t = rich();
        if (!t)
            return std::wstring();
        SX::IString* s = t->get_Text();
        std::wstring out(s->get_Buffer(), s->get_Length());
        s->Release();
        return out;
    }
    void replace(size_t pos, size_t count, const std::wstring& s) override
    {
        SX::Content::IRichText* t = rich();
        if (!t)
            fail(SX::SxErrorInvalidUse, "the text object was deleted");
        // Each call re-lays the line out from its origin and rewrites the content.
        if (count)
            t->RemoveText(static_cast<unsigned>(pos), static_cast<unsigned>(count));
        if (!s.empty())
            t->InsertText(static_cast<unsigned>(pos), s.c_str(), 0);
    }
    std::vector<CaretStop> stops() override
    {
        std::vector<CaretStop> out;
        auto* t = dynamic_cast<TextObject*>(rich());
        if (!t)
            return out;
        auto lock = editLock(t->content());
        const SX::sx_matrix m = t->transform();
        const double up = t->yDown ? -1.0 : 1.0;
        auto sizeAt = [&](size_t i) {
            const double s = i < t->styles.size() ? std::abs(t->styles[i]->data()->size) : 0;
            return s > 0 ? s : (t->fontSize > 0 ? t->fontSize : 12.0);
        };
        // The caret reaches from 0.8 of the size above the baseline to 0.2 below it. With y
        // pointing down, size 10 and a baseline at 100, that is 92 to 102, before the object's
        // transform is applied.
        auto edge = [&](double x, double y, double size, QPointF* top, QPointF* bottom) {
            const SX::sx_point a = transform(m, SX::sx_point{x, y + up * size * 0.8});
            const SX::sx_point b = transform(m, SX::sx_point{x, y - up * size * 0.2});
            *top = QPointF(a.x, a.y);
            *bottom = QPointF(b.x, b.y);
        };
        auto stop = [&](double x, double y, double size, int line) {
            CaretStop s;
            edge(x, y, size, &s.top, &s.bottom);
            s.line = line;
            out.push_back(s);
        };
        const size_t n = t->chars.size();
        // An empty text still needs one stop, otherwise there would be no caret to draw. It sits
        // at the object's origin and takes the default style's size, or 12 when that is missing or
        // zero.
        if (n == 0) {
            double size = 12;
            if (SX::Content::ITextStyle* d = t->get_DefaultStyle())
                size = std::abs(d->get_FontSize());
            stop(0, 0, size > 0 ? size : 12, 0);
            return out;
        }
        int line = 0;
        for (size_t i = 0; i <= n; ++i) {
            const bool breakHere = i < n && t->text[i] == L'\r';
            if (i > 0 && t->text[i - 1] == L'\r')
                ++line;
            else if (i > 0 && i < n && !breakHere && std::abs(t->chars[i].y - t->chars[i - 1].y) > 1e-6)
                ++line;   // a wrapped line
            // A character's leading edge is its right one when it runs right to left.
            const auto lead = [](const TextChar& c) { return c.rtl ? c.x + c.advance : c.x; };
            const auto trail = [](const TextChar& c) { return c.rtl ? c.x : c.x + c.advance; };
            if (i < n && !breakHere) {
                const TextChar& c = t->chars[i];
                stop(lead(c), c.y, sizeAt(i), line);
                edge(trail(c), c.y, sizeAt(i), &out.back().endTop, &out.back().endBottom);
                out.back().hasEnd = true;
                continue;
            }
            // The end of a line: after the character before it.
            if (i > 0 && t->text[i - 1] != L'\r') {
                const TextChar& c = t->chars[i - 1];
                stop(trail(c), c.y, sizeAt(i - 1), line);
            } else {
                const TextChar& c = t->chars[std::min(i, n - 1)];
                // Handles empty lines, where no character gives a trailing edge. In front of a
                // break the break's own position serves; after a final break the stop goes to x =
                // 0, 1.2 sizes further on: with size 10, y down and the break at 100, that is 112.
                const double y = i < n ? c.y : c.y + (t->yDown ? 1 : -1) * sizeAt(n - 1) * 1.2;
                stop(i < n ? c.x : 0, y, sizeAt(std::min(i, n - 1)), line);
            }
        }
        return out;
    }
    DocCore* core() override
    {
        auto* t = dynamic_cast<TextObject*>(rich());
        RichContentImpl* content = t ? t->content() : nullptr;
        return content && content->core() ? content->core().get() : nullptr;
    }
    QRectF box() override
    {
        SX::Content::IRichText* t = rich();
        if (!t)
            fail(SX::SxErrorInvalidUse, "the text object was deleted");
        QRectF r;
        // The stops are included because an empty text or an empty last line may add nothing to
        // the object's bounding box, and its caret must still lie inside. isNull() is the right
        // test here: an upright caret has no width but does have height, so it counts as empty but
        // not as null.
        for (const CaretStop& s : stops()) {
            const QRectF c = QRectF(s.top, s.bottom).normalized();
            r = r.isNull() ? c : r.united(c);
        }
        SX::sx_matrix m;
        t->get_Transform(&m);
        SX::sx_rect b;
        t->GetBBox(m, &b);
        if (b.width > 0 || b.height > 0)
            r = r.isNull() ? QRectF(b.x, b.y, b.width, b.height) : r.united(QRectF(b.x, b.y, b.width, b.height));
        return r;
    }

private:
    // Null when the object is gone or is no longer a text. The type is checked before the static
    // cast, and callers have to handle null.
    SX::Content::IRichText* rich()
    {
        SX::Content::IRichObject* o = m_trunk->Exists() ? m_trunk->GetTargetObject() : nullptr;
        return o && o->get_RichType() == SX::rich_type_text ? static_cast<SX::Content::IRichText*>(o) : nullptr;
    }

    ToolHost* m_host;
    int m_page;
    SX::Content::IObjectTrunk* m_trunk;
};

} // namespace

// The target takes its own reference on the trunk, so the caller keeps and releases the one it
// has.
std::unique_ptr<EditTarget> contentTextTarget(ToolHost* host, int page, SX::Content::IObjectTrunk* trunk)
{
    return std::make_unique<ContentTextTarget>(host, page, trunk);
}

} // namespace pdfcore

#ifdef PDFCORE_TEST_HOOKS
// Test hook: the caret stops of an editor as (top x, top y, bottom x, bottom y, line) per position,
// page space; returns their count.
extern "C" SX_API int pdfcoreTestEditorStops(SX::Viewer::IRichTextEditor* editor, double* out, int max)
{
    // out needs room for 5 * max numbers. The count returned is that of all stops and can exceed
    // max, which tells the caller that the list was cut short.
    auto* e = dynamic_cast<pdfcore::TextEditor*>(editor);
    if (!e)
        return -1;
    const std::vector<pdfcore::CaretStop> s = e->stops();
    for (int i = 0; i < static_cast<int>(s.size()) && i < max; ++i) {
        out[5 * i] = s[i].top.x();
        out[5 * i + 1] = s[i].top.y();
        out[5 * i + 2] = s[i].bottom.x();
        out[5 * i + 3] = s[i].bottom.y();
        out[5 * i + 4] = s[i].line;
    }
    return static_cast<int>(s.size());
}
#endif

#ifdef PDFCORE_TEST_HOOKS
// Test hook: the characters of the editor's page as its display lists draw them (content and
// annotations), as (ul x, ul y, ll x, ll y) quads in page space and their text; returns the count.
extern "C" SX_API int pdfcoreTestEditorPageChars(SX::Viewer::IRichTextEditor* editor, double* quads, wchar_t* text, int max)
{
    auto* e = dynamic_cast<pdfcore::TextEditor*>(editor);
    pdfcore::DocCore* core = e && e->target() ? e->target()->core() : nullptr;
    if (!core || e->page() < 0)
        return -1;
    int count = 0;
    try {
        pdfcore::PageLists lists;
        {
            // The document mutex covers the page lookup and the fetching of the lists; it is
            // released before the lists are run through the text device.
            std::lock_guard<std::recursive_mutex> lock(core->mutex);
            pdf_obj* pageObj = nullptr;
            pdfcore::fzCall([&](fz_context* c) { pageObj = pdf_lookup_page_obj(c, core->pdf, e->page()); });
            pdfcore::acquirePageLists(*core, pageObj, pdf_to_num(pdfcore::ctx(), pageObj), &lists);
        }
        pdfcore::fzCall([&](fz_context* c) {
            fz_stext_page* page = fz_new_stext_page(c, fz_transform_rect(lists.box, lists.ctm));
            fz_device* dev = nullptr;
            // dev is assigned inside fz_try, which is built on setjmp; without fz_var its value
            // could be lost when an error jumps to fz_always, where it is dropped.
            fz_var(dev);
            fz_try(c)
            {
                const fz_stext_options options = {};
                dev = fz_new_stext_device(c, page, &options);
                for (fz_display_list* l : {lists.content, lists.annots})
                    if (l)
                        fz_run_display_list(c, l, dev, lists.ctm, fz_infinite_rect, nullptr);
                fz_close_device(c, dev);
                for (fz_stext_block* b = page->first_block; b; b = b->next) {
                    if (b->type != FZ_STEXT_BLOCK_TEXT)
                        continue;
                    for (fz_stext_line* l = b->u.t.first_line; l; l = l->next)
                        for (fz_stext_char* ch = l->first_char; ch; ch = ch->next, ++count) {
                            // Characters beyond max are still counted but not stored, so a result
                            // above max shows that the arrays were too small. quads needs 4 * max
                            // numbers and text needs max characters.
                            if (count >= max)
                                continue;
                            quads[4 * count] = ch->quad.ul.x;
                            quads[4 * count + 1] = ch->quad.ul.y;
                            quads[4 * count + 2] = ch->quad.ll.x;
                            quads[4 * count + 3] = ch->quad.ll.y;
                            text[count] = static_cast<wchar_t>(ch->c);
                        }
                }
            }
            fz_always(c)
            {
                fz_drop_device(c, dev);
                fz_drop_stext_page(c, page);
            }
            fz_catch(c)
            {
                fz_rethrow(c);
            }
        });
    } catch (...) {
        return -1;
    }
    return count;
}
#endif

#ifdef PDFCORE_TEST_HOOKS
// Test hook: the caret blink of an editor. Answers the blink interval in ms while the caret
// blinks (0 when it does not) and whether the caret shows now; an interval above 0 replaces the
// blink interval.
extern "C" SX_API int pdfcoreTestEditorBlink(SX::Viewer::IRichTextEditor* editor, int intervalMs, int* shown)
{
    auto* e = dynamic_cast<pdfcore::TextEditor*>(editor);
    if (!e)
        return -1;
    QTimer* t = e->blinkTimer();
    if (shown)
        *shown = e->caretShown() ? 1 : 0;
    if (!t)
        return 0;
    // Read before the interval is replaced, so the caller learns the old value and can restore it.
    // Later edits with the same editor keep a new interval, because begin() sets the default only
    // when it creates the timer.
    const int now = t->isActive() ? t->interval() : 0;
    if (intervalMs > 0)
        t->setInterval(intervalMs);
    return now;
}
#endif
