// Text and drawing editing of the content tool mode: the engine's text-editor events become text-edit
// commands, a finished drawing becomes a shape, and a text object left empty goes away.

#include "core/toolmodes/contenttoolmode.h"
#include "core/toolmodes/contenttoolmode_p.h"

#include "core/docwrapper.h"
#include "core/properties/propertyobjects.h"
#include "core/undostack.h"
#include "shared/logging.h"
#include "sx/sxconvert.h"
#include "sx/sxdebug.h"
#include "sx/sxexceptions.h"
#include "sx/sxobjecttypes.h"
#include "sx/sxutils.h"

#include <sx/sxcontent.h>
#include <sx/sxenums.h>
#include <sx/sxviewer.h>


#include <algorithm>

using namespace ContentToolModeDetail;

namespace {

// A failed read gives an empty string, which callers can't tell from an editor without text.
QString editorText(SX::Viewer::IRichTextEditor* editor)
{
    return SX::guarded(QStringLiteral("sxRichTextEditor->get_Text()"), [editor] { return SX::toQString(editor->get_Text()); }, QString());
}

// The type is read before the downcast because static_cast checks nothing at run time. Null and a
// failed read both count as type -1 and are taken as not being text.
SX::Content::IRichText* asRichText(SX::Content::IRichObject* rich)
{
    const int type = rich ? SX::guarded(QStringLiteral("sxRichObject->get_RichType()"), [rich] { return rich->get_RichType(); }, -1) : -1;
    return type == SX::rich_type_text ? static_cast<SX::Content::IRichText*>(rich) : nullptr;
}

// Null gives 0 just as an empty text does, so a caller that removes empty texts has to rule out
// null first, as maybeRemoveEmptyTextObject() does.
unsigned textLength(SX::Content::IRichText* text)
{
    return text ? SX::guarded(QStringLiteral("sxRichText->get_Length()"), [text] { return text->get_Length(); }, 0u) : 0u;
}

} // namespace

// Recording comes before the base class handles the event, because the undo commands need the
// selection, caret and text as they are before the edit.
void ContentToolMode::onSxTextEditorEvent(SX::Viewer::IViewerEvent_TextEditor* event)
{
    recordTextEdit(event);
    AbstractToolMode::onSxTextEditorEvent(event);
}

// Turns one editor event into at most one undo command. The removed characters are cut out of the
// editor's current text, so this relies on the event arriving before the engine changes that text.
// Each missing precondition ends the method without a command; most of them are logged.
void ContentToolMode::recordTextEdit(SX::Viewer::IViewerEvent_TextEditor* event)
{
    SX::Viewer::IToolStatePageContent* pc = sxToolStatePageContent();
    if (!pc) {
        qCCritical(lcToolsContent) << "viewer_text_editor_insert with null pc tool!";
        return;
    }
    // Text events that arrive while an undo or redo command is running must not be recorded as new
    // user edits, or the stack would grow from its own work.
    UndoStack* stack = doc ? doc->undoStack() : nullptr;
    if (!stack || stack->isCommandRunning())
        return;
    const int type = SX::guarded(QStringLiteral("sxEvent->get_EditorEvent()"), [event] { return event->get_EditorEvent(); }, 0);
    if (type != SX::viewer_text_editor_insert && type != SX::viewer_text_editor_remove && type != SX::viewer_text_editor_remove_back)
        return;
    // Whatever the user types into is an ordinary text object from now on.
    m_newlyCreatedTextObject = nullptr;
    // Object and page are reset as a pair, since maybeRemoveEmptyTextObject() reports an object
    // registered with a page below 0 as an error. It happens before the selection checks, so even
    // an event that is not recorded in the end clears the registration.
    m_newlyCreatedTextPage = -1;
    const QString name = SX::Debug::textEditorEventToString(type);
    const unsigned count = selectionCount();
    // The commands below each take a single trunk, so the edit can be recorded only when exactly
    // one object is selected.
    if (count != 1) {
        qCCritical(lcToolsContent).noquote() << name << "with invalid selection!" << count;
        return;
    }
    SX::ObjPtr<SX::Content::IObjectTrunk> trunk = selectedTrunk(0);
    if (!trunk) {
        qCCritical(lcToolsContent).noquote() << name << "with invalid selection!";
        return;
    }
    SX::Viewer::IRichTextEditor* editor =
        SX::guarded(QStringLiteral("sxEvent->get_Editor()"), [event] { return event->get_Editor(); }, nullptr);
    if (!editor) {
        qCCritical(lcToolsContent).noquote() << name << "with null editor!";
        return;
    }
    const int page = SX::guarded(QStringLiteral("sxToolState->get_Page()"), [pc] { return pc->get_Page(); }, -1);
    if (page < 0) {
        qCCritical(lcToolsContent).noquote() << name << "with invalid page!";
        return;
    }
    // An object that is not text ends the method here, as the commands below are all text
    // commands.
    SX::Content::IRichText* rich = asRichText(
        SX::guarded(QStringLiteral("sxObjTrunk->GetTargetObject()"), [&trunk] { return PropertyObjects::asRichObject(trunk.get()); }, nullptr));
    if (!rich)
        return;

    // The range found here can differ from the one the editor reports itself; the insert case
    // compares the two and writes this one back.
    unsigned selStart = 0, selEnd = 0;
    SX::Utils::getTextSelection(editor, rich, selStart, selEnd);
    const unsigned length = SX::guarded(QStringLiteral("sxRichTextEditor->get_Length()"), [editor] { return editor->get_Length(); }, 0u);
    unsigned caret = std::min(SX::guarded(QStringLiteral("sxRichTextEditor->get_Caret()"), [editor] { return editor->get_Caret(); }, length),
                              length);
    if (caret == unsigned(-1))
        caret = std::max(selStart, selEnd);
    const QString text = editorText(editor);
    // A selection goes as one removal: forward from its start when the caret is there, else
    // backward from its end.
    const auto removeSelection = [&] {
        // In "abcdef" with a selection from 2 to 5 this takes three characters, "cde". With the
        // caret at 2 they are pushed as a forward removal at 2, with the caret at 5 as a backward
        // removal at 5.
        const QString removed = text.mid(int(selStart), int(selEnd - selStart));
        if (caret == selStart)
            stack->pushContentTextRemoveForward(unsigned(page), trunk.get(), selStart, removed);
        else
            stack->pushContentTextRemoveBackward(unsigned(page), trunk.get(), selEnd, removed);
    };
    switch (type) {
    case SX::viewer_text_editor_insert: {
        // The editor is brought in line with the positions the command is about to record. The
        // caret is compared after the selection is set, so a caret that SetSelection() moved is
        // put back.
        SX::guarded(QStringLiteral("sxRichTextEditor selection"), [&] {
            if (editor->get_SelStart() != selStart || editor->get_SelEnd() != selEnd)
                editor->SetSelection(selStart, selEnd);
            if (editor->get_Caret() != caret)
                editor->set_Caret(caret);
        });
        // A null pointer, from the engine or from a failed read, becomes an empty string instead
        // of reaching fromWCharArray().
        const wchar_t* typed = SX::guarded(QStringLiteral("sxEvent->get_InsertedText()"), [event] { return event->get_InsertedText(); },
                                           static_cast<const wchar_t*>(nullptr));
        const QString inserted = typed ? QString::fromWCharArray(typed) : QString();
        if (selStart != selEnd) {
            // The engine's removal of the replaced selection follows; it is recorded here, with
            // the insertion as one step, so that undo gives the selected text back at once.
            m_skipNextRemove = true;
            // The caret's side of the selection decides direction and position. In "hello" with 1
            // to 4 selected, "ell" is replaced: a caret at 1 gives position 1 and forward, a caret
            // at 4 gives position 4 and backward.
            const bool forward = caret == selStart;
            stack->pushContentTextReplace(unsigned(page), trunk.get(), forward ? selStart : selEnd,
                                          text.mid(int(selStart), int(selEnd - selStart)), forward, inserted);
        } else {
            stack->pushContentTextInsert(unsigned(page), trunk.get(), selStart, inserted);
        }
        break;
    }
    case SX::viewer_text_editor_remove:
        // The mark set by a replacing insertion uses up one remove event, whose text is already in
        // the replace command. Otherwise a selection goes first, then the single character after
        // the caret; at the end of the text there is none and nothing is recorded.
        if (m_skipNextRemove)
            m_skipNextRemove = false;
        else if (selStart != selEnd)
            removeSelection();
        else if (caret < length)
            stack->pushContentTextRemoveForward(unsigned(page), trunk.get(), selStart, text.mid(int(caret), 1));
        break;
    case SX::viewer_text_editor_remove_back:
        // Without a selection the character before the caret goes: with the caret at 3 in "abcd"
        // that is index 2, "c", recorded at position 3. A caret at 0 has nothing before it, and
        // the test also keeps the index from becoming -1.
        if (selStart != selEnd)
            removeSelection();
        else if (caret > 0 && caret <= length)
            stack->pushContentTextRemoveBackward(unsigned(page), trunk.get(), caret, text.mid(int(caret) - 1, 1));
        break;
    default: break;
    }
}

// The base class sees the activity first, and it alone gets the cancel flag; nothing here sets it.
// What follows needs the page content state, so without one the activity goes no further.
void ContentToolMode::onSxToolActivity(unsigned char activity, bool& cancel)
{
    AbstractToolMode::onSxToolActivity(activity, cancel);
    SX::Viewer::IToolStatePageContent* pc = sxToolStatePageContent();
    if (!pc) {
        qCWarning(lcToolsContent) << "Something wrong (sxToolPageContent is null). Ignore";
        return;
    }
    switch (activity) {
    case SX::sx_tool_apply: {
        const int mode = pcMode();
        // The test takes the adding modes as one unbroken run of enum values. An adding mode
        // placed outside add_rect to add_shape would not create its shape here.
        if (mode >= SX::Viewer::tool_pc_mode_add_rect && mode <= SX::Viewer::tool_pc_mode_add_shape) {
            // When createShape() returns null, the selection stays as it was and no editing is
            // queued.
            if (SX::ObjPtr<SX::Content::IObjectTrunk> trunk = createShape()) {
                setObjectSel(trunk.get(), true, true);
                updateSelection();
                queueMaybeEditDrawing();
            }
        } else if (mode == SX::Viewer::tool_pc_mode_edit_shape) {
            const QList<GeometryChange> changes = geometryChanges();
            UndoStack* stack = doc ? doc->undoStack() : nullptr;
            const int page = SX::guarded(QStringLiteral("sxToolState->get_Page()"), [pc] { return pc->get_Page(); }, -1);
            // The command gets the geometry from before the change, so that undo can return to it.
            // It is pushed for exactly one changed object; none or several push nothing here.
            if (changes.size() == 1 && stack && page >= 0)
                stack->pushTransformCommand(unsigned(page), changes.first().object.get(), changes.first().before);
        }
        break;
    }
    case SX::sx_tool_pc_transform:
        // The tracker moved or resized the selection.
        if (!selection.items.isEmpty())
            registerGeometryChangesInUndoStack();
        break;
    case SX::sx_tool_pc_deact_text: maybeRemoveEmptyTextObject(); break;
    default: break;
    }
}

// A text without characters can't be seen on the page, so it is taken away on the
// sx_tool_pc_deact_text activity. m_newlyCreatedTextObject decides between the two ways: a
// registered object is handled alone and the method returns, otherwise the selected object is
// looked at.
void ContentToolMode::maybeRemoveEmptyTextObject()
{
    // A running command must not have objects removed under it. Returning here keeps the
    // registration, so a later call can still handle the new object; a missing stack does not stop
    // the removal.
    UndoStack* stack = doc ? doc->undoStack() : nullptr;
    if (stack && stack->isCommandRunning())
        return;
    SX::Viewer::IToolStatePageContent* pc = sxToolStatePageContent();
    if (!pc || selectionCount() != 1)
        return;
    if (m_newlyCreatedTextObject) {
        // Added by the text tool and never typed into: it goes without an undo entry.
        SX::Content::IRichObject* rich = richObjectOf(m_newlyCreatedTextObject.get());
        // The object is removed only if page, type and length all fit what was registered. The
        // first one that doesn't is logged and the object stays.
        SX::Content::IRichText* text = asRichText(rich);
        if (m_newlyCreatedTextPage < 0)
            qCCritical(lcToolsContent) << "There is a registered newlyCreatedTextObject but registered page is invalid!";
        else if (!text)
            qCCritical(lcToolsContent) << "There is a registered newlyCreatedTextObject but type is not rich_type_text! Reported type:"
                                       << objectTypeOf(m_newlyCreatedTextObject.get());
        else if (textLength(text) != 0)
            qCCritical(lcToolsContent) << "There is a registered newlyCreatedTextObject but length is not 0! Reported length:"
                                       << textLength(text);
        else
            removeObject(unsigned(m_newlyCreatedTextPage), rich, false);
        // The registration ends whichever branch ran, so a mismatch is reported once. It is
        // cleared after the removal because rich was obtained through this object.
        m_newlyCreatedTextObject = nullptr;
        m_newlyCreatedTextPage = -1;
        return;
    }
    SX::ObjPtr<SX::Content::IObjectTrunk> selected = selectedTrunk(0);
    SX::Content::IRichObject* rich = richObjectOf(selected.get());
    SX::Content::IRichText* text = asRichText(rich);
    // The null test must stand before the length test, because textLength() gives 0 for null too
    // and any selected image or shape would pass as an empty text.
    if (!text || textLength(text) != 0)
        return;
    // An existing text the user emptied goes as a recorded step.
    const int page = SX::guarded(QStringLiteral("sxToolState->get_Page()"), [pc] { return pc->get_Page(); }, -1);
    // With no valid page the empty text stays, as -1 cast to unsigned would name a page that
    // doesn't exist.
    if (page >= 0)
        removeObject(unsigned(page), rich, true);
}
