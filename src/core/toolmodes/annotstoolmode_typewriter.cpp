// Typewriters: typing into free texts with the engine's free-text tool. Every change the engine's
// editor announces becomes an undo step (joined into words by the commands), the box follows the
// text, the placeholder of a new typewriter is selected so that the first key replaces it, and a
// typewriter left untouched or emptied goes away without a trace.

#include "core/toolmodes/annotstoolmode.h"
#include "core/toolmodes/annotstoolmode_p.h"

#include "core/docwrapper.h"
#include "core/structures/charformatstruct.h"
#include "core/undostack.h"
#include "shared/logging.h"
#include "sx/sxconvert.h"
#include "sx/sxdebug.h"
#include "sx/sxglobal.h"
#include "sx/sxutils.h"

#include <sx/sxroot.h>

#include <QPointer>
#include <QTimer>

using namespace AnnotsToolModeDetail;

namespace {

// An empty result means an empty text, no editor or a failed read alike.
QString editorText(SX::Viewer::IRichTextEditor* editor)
{
    return editor ? SX::guarded(QStringLiteral("sxRichTextEditor->get_Text()"), [editor] { return SX::toQString(editor->get_Text()); }, QString())
                  : QString();
}

SX::Viewer::IRichTextEditor* freeTextEditor(SX::Viewer::IToolStateFreeText* freeText)
{
    return freeText ? SX::guarded(QStringLiteral("sxToolStateFreeText->get_TextEditor()"), [freeText] { return freeText->get_TextEditor(); },
                                  static_cast<SX::Viewer::IRichTextEditor*>(nullptr))
                    : nullptr;
}

SX::ObjPtr<SX::PDF::IFreeText> editedFreeText(SX::Viewer::IToolStateFreeText* freeText)
{
    return freeText ? SX::ObjPtr<SX::PDF::IFreeText>(SX::guarded(QStringLiteral("sxToolStateFreeText->get_FreeText()"),
                                                                 [freeText] { return freeText->get_FreeText(); },
                                                                 static_cast<SX::PDF::IFreeText*>(nullptr)))
                    : SX::ObjPtr<SX::PDF::IFreeText>();
}

bool isNewTypewriter(SX::IRefObject* annot)
{
    return objectTest(annot, [](SX::IRefObject* o) { return SX::ObjectTypes::isTypewriter(o); });
}

} // namespace

// Opens the engine's editor on the given free text and returns whether it is being edited
// afterwards. The order matters: an unfinished typewriter is dealt with first, then the engine's
// tool mode, then the page, and only then is the annotation handed over.
bool AnnotsToolMode::tryEditTypewriter(unsigned page, SX::PDF::IAnnot* annot)
{
    // A null annotation has type -1 and is turned away here too. The type test is also what makes
    // the static_cast further down valid.
    if (!sxToolState() || !isPageEditable(int(page)) || annotType(annot) != SX::PDF::annot_type_freetext) {
        qCDebug(lcToolsAnnots) << "No Typewriter to edit";
        return false;
    }
    if (SX::Viewer::IToolStateFreeText* freeText = sxToolStateFreeText()) {
        // Setting the same annotation again is avoided, so a running edit goes on undisturbed.
        if (editedFreeText(freeText).get() == annot && freeTextEditor(freeText)) {
            qCDebug(lcToolsAnnots) << "Already in edit state. Continue current Typewriter editing." << toolType()
                                   << SX::Debug::toolModeToString(SX::Viewer::tool_mode_free_text);
            return true;
        }
    }
    // This has to run before another annotation is set, because an unfinished typewriter is found
    // only through the tool state that still edits it.
    discardUnfinishedTypewriter();
    // A failed read gives -1, which leads to the switch below rather than past it.
    const int viewerMode = sxViewer ? SX::guarded(QStringLiteral("sxViewer->get_ToolMode()"), [this] { return sxViewer->get_ToolMode(); }, -1) : -1;
    qCDebug(lcToolsAnnots) << "Start Typewriter editing when sxViewer is in" << SX::Debug::toolModeToString(viewerMode);
    if (!sxToolStateFreeText() || viewerMode != SX::Viewer::tool_mode_free_text) {
        qCDebug(lcToolsAnnots) << "Switch sxViewer to tool_mode_free_text";
        ensureSxViewerToolMode(SX::Viewer::tool_mode_free_text);
    }
    // Fetched again, since the mode switch may have replaced the tool state.
    SX::Viewer::IToolStateFreeText* freeText = sxToolStateFreeText();
    if (!freeText) {
        qCWarning(lcToolsAnnots) << "Typewriter editing failed!";
        return false;
    }
    ensureSxToolPage(page);
    qCDebug(lcToolsAnnots) << "Set sxToolFreeText shape to" << annot;
    auto* text = static_cast<SX::PDF::IFreeText*>(annot);
    const bool ok = SX::guarded(QStringLiteral("sxToolStateFreeText->set_FreeText()"), [text, freeText] {
        // Only a formatted description without content gets its own rich text written back before
        // the editor opens. This shares one guard with set_FreeText, so a failure here also makes
        // the whole attempt fail.
        if (SX::PDF::IRichText* rich = text->get_FormattedDescription()) {
            if (SX::Utils::isEmpty(rich->get_Content())) {
                SX::ObjPtr<SX::XHTML::IRichText> value(rich->GetRT());
                rich->SetRT(value.get());
            }
        }
        freeText->set_FreeText(text);
    });
    if (!ok) {
        qCWarning(lcToolsAnnots) << "Typewriter editing failed!";
        return false;
    }
    updateSelection();
    updateTrackerStyle();
    return true;
}

// Removes the typewriter being edited if it is still new or its editor is empty, and returns true
// only when it did so. While an undo command runs nothing is discarded, as the command itself may
// be working on the annotation.
bool AnnotsToolMode::discardUnfinishedTypewriter()
{
    UndoStack* stack = doc ? doc->undoStack() : nullptr;
    SX::Viewer::IToolStateFreeText* freeText = sxToolStateFreeText();
    if ((stack && stack->isCommandRunning()) || !freeText)
        return false;
    SX::Viewer::IRichTextEditor* editor = freeTextEditor(freeText);
    if (!editor)
        return false;
    // The reference keeps the annotation alive after the engine has let go of it below, until it
    // has been removed.
    const SX::ObjPtr<SX::PDF::IFreeText> annot = editedFreeText(freeText);
    if (!annot)
        return false;
    // Read while the typewriter is still being edited, for the removal further down.
    const int page = toolStatePage(freeText);
    // A new typewriter goes even though its placeholder is there; an older one goes only when its
    // text is empty.
    if (!isNewTypewriter(annot.get()) && !editorText(editor).isEmpty())
        return false;
    // The engine stops editing it first, so that nothing of the editor writes into it afterwards.
    SX::guarded(QStringLiteral("sxToolStateFreeText->set_FreeText()"), [freeText] { freeText->set_FreeText(nullptr); });
    // The count of caret events belongs to this typewriter; the next one must start from zero.
    m_typewriterJustCreated = false;
    m_caretEventCount = 0;
    // Asked before the removal, because the answer is needed after it. An older typewriter that
    // was emptied gives false, and its changes are not claimed.
    const bool untouched = isNewTypewriter(annot.get());
    removeAnnot(unsigned(page), annot.get(), false);
    // An untouched new typewriter leaves the document as it was.
    if (untouched && doc)
        doc->claimEngineChanges();
    updateSelection();
    if (doc)
        doc->invalidateViewer(false, true);
    return true;
}

// Opens the editor on the selected typewriter if it is not open yet, then sets the caret or the
// selection. Positions past the end are clamped, and true is also returned when everything already
// stands as asked.
bool AnnotsToolMode::moveTextCursor(unsigned from, unsigned to)
{
    const SX::ObjPtr<SX::PDF::IAnnot> annot = singleSelectedAnnot();
    const int page = toolStatePage(sxToolState());
    if (page < 0 || !tryEditTypewriter(unsigned(page), annot.get()))
        return false;
    SX::Viewer::IRichTextEditor* editor = freeTextEditor(sxToolStateFreeText());
    if (!editor)
        return false;
    const unsigned length = SX::guarded(QStringLiteral("sxRichTextEditor->get_Length()"), [editor] { return editor->get_Length(); }, 0u);
    if (from == to) {
        // With a text of length 5, from = to = 9 puts the caret at 5. A failed length read counts
        // as 0 and so gives position 0.
        const unsigned position = qMin(from, length);
        QString code;
        const bool ok = SX::guardedWithCode(QStringLiteral("sxRichTextEditor->set_Caret()"), [editor, position] {
            // A caret in the right place is not enough: a selection may still be there, and
            // setting the caret is meant to end it.
            if (editor->get_Caret() != position || editor->get_SelStart() != editor->get_SelEnd())
                editor->set_Caret(position);
        }, code);
        if (!ok) {
            qCWarning(lcToolsAnnots) << "sxRichTextEditor->set_Caret(" << position << ") failed!" << code;
            return false;
        }
        return true;
    }
    const unsigned start = qMin(from, length), end = qMin(to, length);
    QString code;
    const bool ok = SX::guardedWithCode(QStringLiteral("sxRichTextEditor->SetSelection()"), [editor, start, end] {
        // The comparison sorts the two ends but the call passes them as given. For from 7 and to 3
        // it compares with 3 and 7 and would call SetSelection(7, 3); a range already selected the
        // other way round counts as done.
        if (editor->get_SelStart() != qMin(start, end) || editor->get_SelEnd() != qMax(start, end))
            editor->SetSelection(start, end);
    }, code);
    if (!ok) {
        qCWarning(lcToolsAnnots) << "sxRichTextEditor->SetSelection(" << start << "," << end << ") failed!" << code;
        return false;
    }
    return true;
}

// The typewriter being edited and its editor's state when the engine announced a change.
struct AnnotsToolMode::TypedEdit {
    // The stack is borrowed from the document and set before any recording; the annotation, in
    // contrast, is held by reference.
    UndoStack* stack = nullptr;
    SX::ObjPtr<SX::PDF::IFreeText> annot;
    unsigned page = 0;
    // Offsets into text. s == e means that nothing is selected; with a selection, caret == s means
    // that the caret stands at its start.
    unsigned caret = 0, s = 0, e = 0;
    // The text as it was before the announced change, so removed characters can still be cut out
    // of it.
    QString text;
    bool isNew = false;
    // Kept apart from text, because an empty text can also come from an editor that is there.
    bool hasEditor = false;
};

// Works in two halves. The first turns the user's change into an undo step and is skipped while a
// command runs, since undo and redo change the text too and would otherwise record themselves. The
// second half runs in either case and arranges for the box to be fitted later.
void AnnotsToolMode::onSxTextEditorEvent(SX::Viewer::IViewerEvent_TextEditor* event)
{
    const int kind = SX::guarded(QStringLiteral("sxEvent->get_EditorEvent()"), [event] { return event->get_EditorEvent(); }, 0);
    UndoStack* stack = doc ? doc->undoStack() : nullptr;
    SX::Viewer::IToolStateFreeText* freeText = sxToolStateFreeText();
    if (stack && !stack->isCommandRunning() && freeText) {
        TypedEdit edit;
        edit.stack = stack;
        edit.annot = editedFreeText(freeText);
        // The page is -1 when it can't be read; without the clamp the cast would turn that into a
        // huge index.
        edit.page = unsigned(std::max(0, toolStatePage(freeText)));
        SX::Viewer::IRichTextEditor* editor =
            SX::guarded(QStringLiteral("sxEvent->get_Editor()"), [event] { return event->get_Editor(); }, static_cast<SX::Viewer::IRichTextEditor*>(nullptr));
        if (editor)
            SX::guarded(QStringLiteral("sxRichTextEditor state"), [&] {
                edit.caret = editor->get_Caret();
                edit.s = editor->get_SelStart();
                edit.e = editor->get_SelEnd();
            });
        edit.text = editorText(editor);
        edit.isNew = isNewTypewriter(edit.annot.get());
        edit.hasEditor = editor != nullptr;
        switch (kind) {
        case SX::viewer_text_editor_insert:
            if (edit.annot && edit.hasEditor)
                recordTypedInsert(event, edit);
            break;
        case SX::viewer_text_editor_remove:
        case SX::viewer_text_editor_remove_back:
            // recordTypedInsert sets this flag when typing replaces a selection. The removal
            // announced next belongs to that same step, so it is swallowed once and the flag is
            // cleared.
            if (m_skipNextTextRemoval)
                m_skipNextTextRemoval = false;
            else if (edit.annot && edit.hasEditor)
                recordTypedRemoval(edit, kind == SX::viewer_text_editor_remove_back);
            break;
        case SX::viewer_text_editor_caret:
            // Only caret events of a just created typewriter are counted. The first raises the
            // count to 1 and does nothing; the second reaches 2, resets both members and has the
            // placeholder selected.
            if (m_typewriterJustCreated && ++m_caretEventCount >= 2) {
                m_caretEventCount = 0;
                m_typewriterJustCreated = false;
                if (!edit.text.isEmpty())
                    selectTypedTextLater(edit.text.size());
            }
            break;
        default:
            break;
        }
    }
    // The engine applies a change after announcing it, so the box follows once it is done.
    // The typewriter is named now: keys that end the editing may come before the timer.
    if (kind >= SX::viewer_text_editor_insert && kind <= SX::viewer_text_editor_caret) {
        // The range test above takes each value from insert up to caret, so an event kind placed
        // between them would trigger the fitting too.
        SX::ObjPtr<SX::PDF::IFreeText> edited = editedFreeText(sxToolStateFreeText());
        // The timer remembers a single typewriter. If the editing has moved to another one, the
        // earlier one is fitted now, or its pending fit would be lost when the name is
        // overwritten.
        if (m_typewriterSizeFor && edited.get() != m_typewriterSizeFor.get())
            updateTypewriterSize(m_typewriterSizeFor.get());
        m_typewriterSizeFor = std::move(edited);
        // Set by changes of the text and by whatever a running command causes. A caret the user
        // moves leaves the flag as it is.
        if (kind != SX::viewer_text_editor_caret || (stack && stack->isCommandRunning()))
            m_typewriterFitFollowsStack = true;
        // Starting a running QTimer begins its interval again, so a quick run of keys is answered
        // by one fit after the last of them.
        m_typewriterSizeTimer->start();
    }
    AbstractToolMode::onSxTextEditorEvent(event);
}

// Records typed text as a plain insertion, or as a replacement when a selection is typed over. A
// new typewriter is the exception: typing over its selected placeholder is recorded as a plain
// insertion at the start of the selection.
void AnnotsToolMode::recordTypedInsert(SX::Viewer::IViewerEvent_TextEditor* event, const TypedEdit& edit)
{
    const QString inserted = SX::guarded(QStringLiteral("sxEvent->get_InsertedText()"), [event] {
        const wchar_t* t = event->get_InsertedText();
        return t ? QString::fromWCharArray(t) : QString();
    }, QString());
    const unsigned s = edit.s, e = edit.e;
    if (s != e)
        // The engine announces the removal of the replaced selection next.
        m_skipNextTextRemoval = true;
    // With "Hello world", s = 6, e = 11 and the caret at 11, typing "x" pushes position 11, the
    // removed "world", false and "x". With the caret at 6 it pushes position 6 and true.
    if (s != e && !edit.isNew)
        // One step: undo gives the selected text back at once.
        edit.stack->pushAnnotTextReplace(edit.page, edit.annot.get(), s == edit.caret ? s : e, edit.text.mid(int(s), int(e - s)),
                                         s == edit.caret, inserted);
    else
        edit.stack->pushAnnotTextInsert(edit.page, edit.annot.get(), s, inserted);
    if (edit.isNew) {
        SX::PDF::IFreeText* a = edit.annot.get();
        SX::guarded(QStringLiteral("sxFreeText->set_Subject()"), [a] { a->set_Subject(L""); });
    }
}

// Works on the text before the removal. A forward removal is pushed with the start of the removed
// range, a backward one with its end, so position and direction have to match.
void AnnotsToolMode::recordTypedRemoval(const TypedEdit& edit, bool back)
{
    const unsigned caret = edit.caret, s = edit.s, e = edit.e;
    const int length = edit.text.size();
    if (s != e) {
        // A selected range goes as a whole (not the one character beside the caret): forward when
        // the caret stands at its start.
        const QString removed = edit.text.mid(int(s), int(e - s));
        if (s == caret)
            edit.stack->pushAnnotTextRemoveForward(edit.page, edit.annot.get(), s, removed);
        else
            edit.stack->pushAnnotTextRemoveBackward(edit.page, edit.annot.get(), e, removed);
    } else if (!back && caret < unsigned(length)) {
        // In "abc" with the caret at 1, a forward removal takes "b" and is pushed at 1. At the end
        // of the text there is nothing to take and no step is pushed.
        edit.stack->pushAnnotTextRemoveForward(edit.page, edit.annot.get(), s, edit.text.mid(int(caret), 1));
    } else if (back && caret > 0 && caret <= unsigned(length)) {
        // In "abc" with the caret at 1, a backward removal takes "a" and is pushed at 1, the end
        // of what went. At caret 0 nothing is pushed.
        edit.stack->pushAnnotTextRemoveBackward(edit.page, edit.annot.get(), caret, edit.text.mid(int(caret) - 1, 1));
    }
}

// A new typewriter's text is selected whole once the engine has placed the caret.
void AnnotsToolMode::selectTypedTextLater(int length)
{
    qCDebug(lcToolsAnnots) << "Text editor begin edit. Chars count:" << length << "Shedule select all";
    // The timer fires only once control is back in the event loop. By then the mode may be gone or
    // the editing over, so the mode is held weakly and the editor is looked up anew. The length
    // passed in is only logged; the current one is selected.
    QPointer<AnnotsToolMode> self(this);
    QTimer::singleShot(0, this, [self] {
        SX::Viewer::IRichTextEditor* now = self ? freeTextEditor(self->sxToolStateFreeText()) : nullptr;
        if (!now)
            return;
        QString code;
        if (!SX::guardedWithCode(QStringLiteral("sxRichTextEditor->SetSelection()"),
                                 [now] { now->SetSelection(0, now->get_Length()); }, code))
            qCWarning(lcToolsAnnots) << "sxRichTextEditor->SetSelection() failed!" << code;
    });
}

// Another font or size changes the room the text needs, so the box is fitted again. Objects other
// than free texts, null included, are ignored.
void AnnotsToolMode::onCharFormatApplied(SX::IRefObject* object)
{
    SX::PDF::IAnnot* annot = asAnnot(object);
    if (annotType(annot) == SX::PDF::annot_type_freetext)
        updateTypewriterSize(static_cast<SX::PDF::IFreeText*>(annot));
}

// Fits the box to the text while its top edge stays where it is. A null annotation means the one
// being edited.
void AnnotsToolMode::updateTypewriterSize(SX::PDF::IFreeText* annot)
{
    // Keeps the edited annotation alive while the plain pointer to it is used below.
    SX::ObjPtr<SX::PDF::IFreeText> edited;
    SX::Viewer::IToolStateFreeText* freeText = sxToolStateFreeText();
    if (!annot) {
        edited = editedFreeText(freeText);
        annot = edited.get();
    }
    if (!annot)
        return;
    QString text;
    // While the annotation is being edited, its editor's text counts; the stored description may
    // lag behind it. An empty editor falls back to the description.
    if (freeText && editedFreeText(freeText).get() == annot)
        text = editorText(freeTextEditor(freeText));
    if (text.isEmpty())
        text = SX::guarded(QStringLiteral("sxFreeText->get_Description()"), [annot] { return SX::toQString(annot->get_Description()); }, QString());
    SX::sx_rect old{0, 0, 0, 0};
    // With no text to measure, or no old rectangle to start from, the box stays as it is.
    if (text.isEmpty() || !SX::guarded(QStringLiteral("sxFreeText->get_Rect()"), [annot, &old] { annot->get_Rect(&old); }))
        return;
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QSizeF size = preferredTypewriterSize(CharFormatStruct_v2(annot), text);
    const int rotation = SX::guarded(QStringLiteral("sxFreeText->get_Rotation()"), [annot] { return annot->get_Rotation(); }, 0);
    // Text turned by a quarter runs along the other axis of the page, so 120 by 20 becomes 20 by
    // 120.
    if (rotation == 90 || rotation == 270)
        size.transpose();
    qCDebug(lcToolsAnnots) << "Text:" << text << ", preferredTextSizePt:" << size;
    // y is the lower edge, as page coordinates grow upwards. A box at y 100 with height 20 has its
    // top at 120; if 35 is needed, y becomes 85 and the top stays at 120.
    const SX::sx_rect now{old.x, old.y + old.height - size.height(), size.width(), size.height()};
    // qFuzzyCompare is unreliable around zero, and y may well be 0, hence the added 1. x is
    // carried over and needs no comparison. Leaving here spares the annotation a needless rewrite,
    // for example after a mere caret move.
    if (qFuzzyCompare(now.y + 1, old.y + 1) && qFuzzyCompare(now.width, old.width) && qFuzzyCompare(now.height, old.height))
        return;
    SX::guarded(QStringLiteral("sxFreeText->set_Rect()"), [annot, &now] {
        annot->set_Rect(now);
        annot->Update();
    });
    if (sxViewer)
        SX::guarded(QStringLiteral("sxViewer->Invalidate()"), [this] { sxViewer->Invalidate(false, false); });
}
