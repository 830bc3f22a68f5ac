// The engine's viewer events as a tool mode takes them: scrolling, marking, mouse and tool
// activity. A handler may cancel the engine's own handling of an event before the engine goes on.

#include "core/abstracttoolmode.h"
#include "core/abstracttoolmode_p.h"

#include "core/docwrapper.h"
#include "core/mapper.h"
#include "core/toolmodesprovider.h"
#include "core/viewerhostwidget.h"
#include "shared/logging.h"
#include "sx/sxconvert.h"
#include "sx/sxdebug.h"
#include "sx/sxexceptions.h"
#include "sx/sxobjecttypes.h"

#include <sx/sxenums.h>
#include <sx/sxviewer.h>
#include <wynwin/wynwin.h>

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QWidget>

#include <cmath>

namespace {

// Windows virtual-key codes of the keys the tool modes take.
enum Key : unsigned char {
    KeyBackspace = 8,
    KeyEnter = 13,
    KeyEscape = 27,
    KeyLeft = 37,
    KeyUp = 38,
    KeyRight = 39,
    KeyDown = 40,
    KeyDelete = 46,
};

// The engine's own handling of the key is skipped.
void cancelKeyDefault(SX::Viewer::IViewerEvent* event)
{
    // The line goes to two log categories, so it shows up whether keyboard or tool logging is
    // switched on.
    qCDebug(lcViewerKeyboard) << "Cancel sdk default workflow";
    qCDebug(lcTools) << "Cancel sdk default workflow";
    SX::guarded(QStringLiteral("sxEvent->Cancel()"), [event] {
        event->set_Handled(true);
        event->Cancel();
    });
}

// One line about the tool state behind an activity, for the activity log.
QString toolStateText(SX::Viewer::IToolState* state, int activity)
{
    // Without a state there is no mode or page to report, so the text is just the name of the
    // activity.
    if (!state)
        return SX::Debug::toolActToString(activity);
    // The text is declared outside the guarded block and grows in steps. If a getter fails
    // partway, for example while reading the selected text, the mode, activity and page already
    // collected are still returned.
    QString text;
    SX::guarded(QStringLiteral("AbstractToolMode activity log"), [&] {
        const int mode = state->get_ToolMode();
        text = SX::Debug::toolModeToString(mode) + QLatin1Char(' ') + SX::Debug::toolActToString(activity) +
               QStringLiteral(", page: %1").arg(state->get_Page());
        // The tool mode decides which state interface the pointer is cast to. static_cast checks
        // nothing at run time, so a new case has to pair its mode with the matching interface.
        switch (mode) {
        case SX::Viewer::tool_mode_select_text:
            text += QStringLiteral(", selText: ") +
                    SX::toQString(static_cast<SX::Viewer::IToolStateSelectText*>(state)->get_SelectedText());
            break;
        case SX::Viewer::tool_mode_page_content: {
            auto* pc = static_cast<SX::Viewer::IToolStatePageContent*>(state);
            text += QLatin1Char(' ') + SX::Debug::toolPcModeToString(pc->get_Mode()) +
                    QStringLiteral(", selCount: %1").arg(pc->get_SelectionCount());
            break;
        }
        case SX::Viewer::tool_mode_annot:
            text += QStringLiteral(", selCount: %1").arg(static_cast<SX::Viewer::IToolStateAnnot*>(state)->get_MarkedCount());
            break;
        case SX::Viewer::tool_mode_free_text: {
            SX::ObjPtr<SX::PDF::IFreeText> annot(static_cast<SX::Viewer::IToolStateFreeText*>(state)->get_FreeText());
            text += QStringLiteral(", selFreeText: ") + SX::Debug::hexString(static_cast<const void*>(annot.get()));
            break;
        }
        case SX::Viewer::tool_mode_shape: {
            SX::ObjPtr<SX::PDF::IAnnot> annot(static_cast<SX::Viewer::IToolStateShape*>(state)->get_Shape());
            text += QStringLiteral(", selShape: ") + SX::Debug::hexString(static_cast<const void*>(annot.get()));
            break;
        }
        default: break;
        }
    });
    return text;
}

} // namespace

// Sorts the engine's events by type and passes each to its handler. Every path returns false: an
// event is withheld from the engine by calling Cancel() on it, here or in cancelKeyDefault(), and
// not through the return value.
bool AbstractToolMode::onSxViewerEvent(SX::Viewer::IViewerEvent* event)
{
    if (!event)
        return false;
    const int type = SX::guarded(QStringLiteral("sxEvent->get_Type()"), [event] { return event->get_Type(); }, 0);
    switch (type) {
    case SX::viewer_event_change_scroll:
        // Scrolling moves the page under a mouse that may be standing still, so no mouse event
        // would correct the object under the cursor or the cursor shape. Both updates are
        // scheduled rather than run for each scroll event.
        scheduleObjectUnderCursorUpdate();
        scheduleCursorRefresh();
        break;
    case SX::viewer_event_change_marking: {
        SX::Viewer::ICanvas* canvas = sxCanvas;
        // A missing canvas or a failed read counts as no marking, so the popup is withdrawn in
        // those cases too. A marking that exists is not announced here.
        const bool marking =
            canvas && SX::guarded(QStringLiteral("sxCanvas->get_HasTextMarking()"), [canvas] { return canvas->get_HasTextMarking(); }, false);
        if (!marking && provider()) {
            qCDebug(lcUiFastAnnotPopup).noquote() << SX::Debug::viewerEventToString(type) << "marking: false"
                                                  << "emit fastAnnotAvailableChanged(false)";
            emit provider()->fastAnnotAvailableChanged(false);
        }
        break;
    }
    case SX::viewer_event_mouse_activity: {
        auto* mouse = static_cast<SX::Viewer::IViewerEvent_MouseActivity*>(event);
        // The mask strips the other bits, so the comparisons with the mouse_act_ values below see
        // the plain code.
        const unsigned code =
            SX::guarded(QStringLiteral("sxEvent->get_MouseCode()"), [mouse] { return mouse->get_MouseCode(); }, 0u) & SX::mouse_act_mask;
        int x = 0, y = 0;
        SX::guarded(QStringLiteral("sxEvent->GetPosition()"), [&] { mouse->GetPosition(&x, &y); });
        const QPoint pos(x, y);
        // The engine's leave still tells where the mouse was; the mouse is over the viewer no more.
        if (code != SX::mouse_act_leave && pos != d->lastMousePos) {
            // The zone decides whether anything is picked under the mouse: it must be the one here,
            // not the one of the previous position.
            d->lastMousePos = pos;
            // During a hand drag the zone stays as it was at the start, while lastMousePos keeps
            // following the mouse.
            if (d->handDragStart.isNull())
                trackerZoneUnderCursor = trackerZoneAtViewPos(SX::fromQPoint(pos));
        }
        // This has to come after the zone update above and before onMouseEvent(). It runs at once
        // instead of through the timer, so the handler finds the object at the current position
        // and not at the previous one.
        if (code == SX::mouse_act_move || code == SX::mouse_act_refresh)
            d->onObjectUnderCursorUpdateTimerTimeout();
        // The handler gets the stored position, not pos. On a leave event the two can differ,
        // because the block above does not store the position of a leave.
        onMouseEvent(d->lastMousePos, code, mouse);
        if (code == SX::mouse_act_left_up || code == SX::mouse_act_move || code == SX::mouse_act_refresh)
            scheduleCursorRefresh();
        break;
    }
    case SX::viewer_event_keyboard_activity:
        onKeyboardEvent(static_cast<SX::Viewer::IViewerEvent_KeyboardActivity*>(event));
        break;
    case SX::viewer_event_text_editor:
        onSxTextEditorEvent(static_cast<SX::Viewer::IViewerEvent_TextEditor*>(event));
        break;
    case SX::viewer_event_tool_activity: {
        auto* toolEvent = static_cast<SX::Viewer::IViewerEvent_ToolActivity*>(event);
        SX::Viewer::IToolState* state =
            SX::guarded(QStringLiteral("sxEvent->get_ToolState()"), [toolEvent] { return toolEvent->get_ToolState(); }, nullptr);
        if (!state)
            break;
        const unsigned char activity =
            SX::guarded(QStringLiteral("sxToolState->get_Activity()"), [state] { return state->get_Activity(); }, static_cast<unsigned char>(0));
        // This stands before the test for tool_mode_none, so a change to no tool still reaches
        // onSxToolStateChanged(), while onSxToolActivity() is skipped for it.
        if (activity == SX::sx_tool_change)
            onSxToolStateChanged(provider() ? provider()->cachedSxToolState() : state);
        const int mode = SX::guarded(QStringLiteral("sxToolState->get_ToolMode()"), [state] { return state->get_ToolMode(); },
                                     int(SX::Viewer::tool_mode_none));
        if (mode == SX::Viewer::tool_mode_none)
            break;
        bool cancel = false;
        const bool suppress = activity == SX::sx_tool_pc_deact_text;
        // The flag covers just the call below, in which this activity updates the selection
        // directly and not through a timer. It must be lowered right afterwards, or it would stay
        // in force for later events that have nothing to do with the deactivated text.
        if (suppress)
            d->clearSuppressed = true;
        onSxToolActivity(activity, cancel);
        if (suppress)
            d->clearSuppressed = false;
        // The handler reports its wish through the reference argument, and the event is cancelled
        // after it has returned, so an override needs no access to the event itself.
        if (cancel) {
            SX::guarded(QStringLiteral("sxEvent->Cancel()"), [event] {
                event->Cancel();
                event->set_Handled(true);
            });
        }
        break;
    }
    default:
        break;
    }
    return false;
}

// Brings the selection and its tracker in line with the engine after an activity. Tool changes,
// page changes and starts are followed at once; cancelling and changes of the engine's selection
// go through scheduleUpdateSelection(). The bool argument is unnamed, so this implementation does
// not ask for the event to be cancelled.
void AbstractToolMode::onSxToolActivity(unsigned char activity, bool&)
{
    switch (activity) {
    case SX::sx_tool_change:
    case SX::sx_tool_change_page:
        updateSelection();
        break;
    case SX::sx_tool_start:
        // Starting a shape or the eraser leaves selection and tracker as they are. It is a break
        // and not a return, so the activity still reaches the log line at the end.
        if (sxToolStateShape() || sxToolStateEraser())
            break;
        updateSelection();
        updateTrackerStyle();
        break;
    case SX::sx_tool_pc_deact_text:
        updateSelection();
        updateTrackerStyle();
        break;
    case SX::sx_tool_cancel:
    case SX::sx_tool_change_annot_set:
    case SX::sx_tool_pc_change_selection:
        scheduleUpdateSelection();
        updateTrackerStyle();
        break;
    default:
        break;
    }
    qCDebug(lcToolsActivity).noquote() << toolStateText(sxToolState(), activity);
}

bool AbstractToolMode::onMouseEvent(const QPoint&, unsigned, SX::Viewer::IViewerEvent_MouseActivity*)
{
    return false;
}

// Acts on key presses and lets releases through to the engine. Each case sets cancel to tell
// whether the key was used up, and the one block at the end then skips the engine's handling. Keys
// not listed leave cancel false and go on to the engine.
void AbstractToolMode::onKeyboardEvent(SX::Viewer::IViewerEvent_KeyboardActivity* event)
{
    // This test comes before the key state is read, so with a popup open releases are cancelled as
    // well as presses.
    if (QApplication::activePopupWidget()) {
        // While a popup is open the engine acts on no key.
        scheduleObjectUnderCursorUpdate();
        cancelKeyDefault(event);
        return;
    }
    struct {
        unsigned char key = 0;
        bool pressed = false, shift = false, ctrl = false, alt = false;
    } k;
    // All five values are read under one guard. If one of them fails, the event is left to the
    // engine rather than judged by a half-filled state, in which a missing Ctrl or Shift would
    // look like a plain key.
    if (!SX::guarded(QStringLiteral("sxEvent keyboard state"), [&] {
            k.key = event->get_KeyCode();
            k.pressed = event->get_Pressed();
            k.shift = event->get_Shift();
            k.ctrl = event->get_Ctrl();
            k.alt = event->get_Alt();
        }))
        return;
    if (!k.pressed)
        return;
    const bool plain = !k.shift && !k.ctrl && !k.alt;
    bool cancel = false;
    switch (k.key) {
    case KeyEscape:
        // The provider handles Escape itself.
        cancel = plain;
        break;
    case KeyBackspace:
        // The order of the conditions matters, because onDeletePressed() acts and does not just
        // test. With a text editor active it is not reached, and Backspace goes to the editor to
        // erase a character.
        cancel = plain && !getActiveTextEditor() && onDeletePressed();
        break;
    case KeyDelete:
        cancel = plain && onDeletePressed();
        break;
    case KeyUp:
        cancel = moveSelection(1, k.ctrl, k.shift);
        break;
    case KeyDown:
        cancel = moveSelection(2, k.ctrl, k.shift);
        break;
    case KeyLeft:
        // With Alt held, the left and right arrows are not taken and stay with the engine. Up and
        // Down have no such test.
        cancel = !k.alt && moveSelection(3, k.ctrl, k.shift);
        break;
    case KeyRight:
        cancel = !k.alt && moveSelection(4, k.ctrl, k.shift);
        break;
    case KeyEnter:
        // Enter without Ctrl, or without an active editor, leaves cancel false, so in a text
        // editor it still arrives as ordinary input.
        if (k.ctrl && getActiveTextEditor()) {
            // Ctrl+Enter ends text editing and returns to the select tool of the mode.
            if (SX::Viewer::IToolStatePageContent* pc = sxToolStatePageContent()) {
                // The engine's state is switched out of text editing first, and then the tool is
                // begun. The free text branch has no such mode to set and goes straight to
                // begin().
                SX::guarded(QStringLiteral("sxToolStatePageContent->set_Mode()"), [pc] { pc->set_Mode(SX::Viewer::tool_pc_mode_select); });
                begin(Enums::ToolType::ContentSelectTool);
                cancel = true;
            } else if (sxToolStateFreeText()) {
                begin(Enums::ToolType::AnnotsSelectTool);
                cancel = true;
            }
        }
        break;
    default:
        break;
    }
    if (cancel) {
        // The key may have moved or removed what lies under a resting mouse, so the object under
        // the cursor is looked up again.
        scheduleObjectUnderCursorUpdate();
        cancelKeyDefault(event);
    }
}

// When the caret moves, the character format at the caret may differ from the cached one. The
// handler finds the edited object, drops its cached format and asks the properties UI to update.
// In forms mode nothing is done, not even logging.
void AbstractToolMode::onSxTextEditorEvent(SX::Viewer::IViewerEvent_TextEditor* event)
{
    if (provider() && provider()->currentToolMode() == Enums::ToolMode::FormsMode)
        return;
    const int code = SX::guarded(QStringLiteral("sxEvent->get_EditorEvent()"), [event] { return event->get_EditorEvent(); }, 0);
    if (code == SX::viewer_text_editor_caret) {
        if (provider())
            emit provider()->caretEvent();
        SX::ObjPtr<SX::IRefObject> edited;
        if (selection.items.size() == 1) {
            // The selection keeps its own reference and object() lends the pointer, while ObjPtr
            // releases what it holds on destruction. AddRef() balances that release; without it
            // the selection would be left with a reference too few.
            edited = SX::ObjPtr<SX::IRefObject>(selection.items.first().object());
            if (edited)
                edited->AddRef();
        } else if (SX::Viewer::IToolStateFreeText* freeText = sxToolStateFreeText()) {
            edited = SX::guarded(QStringLiteral("sxToolStateFreeText->get_FreeText()"), [freeText] { return freeText->get_FreeText(); },
                                 nullptr);
        } else if (SX::Viewer::IToolStatePageContent* pc = sxToolStatePageContent()) {
            // The engine's own selection is used as a last resort, and just when it holds exactly
            // one object: with several, the caret could not be tied to one of them.
            edited = SX::guarded(QStringLiteral("sxToolStatePageContent->GetSelection()"), [pc] {
                return pc->get_SelectionCount() == 1 ? pc->GetSelection(0) : nullptr;
            }, nullptr);
        }
        // The object found through the tool state need not be part of this selection, and there
        // may be none at all. A negative index then leaves the cached properties untouched.
        const int index = indexOfSelected(edited.get());
        if (index >= 0) {
            // The next read of the character format comes from the engine.
            selection.items[index].invalidateProperty(Enums::CharFormat);
            if (provider())
                emit provider()->updatePropertiesUiRequest();
        }
    }
    // From here on the values serve the log line alone. Without a tool state it shows mode 0 and
    // page -1.
    SX::Viewer::IToolState* state = sxToolState();
    const int mode = state ? SX::guarded(QStringLiteral("sxToolState->get_ToolMode()"), [state] { return state->get_ToolMode(); }, 0) : 0;
    const int page = state ? SX::guarded(QStringLiteral("sxToolState->get_Page()"), [state] { return state->get_Page(); }, -1) : -1;
    qCDebug(lcToolsActivity).noquote() << SX::Debug::toolModeToString(mode) << SX::Debug::textEditorEventToString(code)
                                       << QStringLiteral(", page: %1").arg(page);
}

// Returns the engine's editor if it is editing exactly this object, and null otherwise, which
// includes a null object and any kind other than content or annotation. Use it when an editor open
// on some other object must not count; the overload without an argument accepts whichever is open.
SX::Viewer::IRichTextEditor* AbstractToolMode::getActiveTextEditor(SX::IRefObject* object) const
{
    if (!object)
        return nullptr;
    const int kind = SX::guarded(QStringLiteral("get_ObjectKind()"), [object] { return object->get_ObjectKind(); }, 0);
    if (kind == SX::object_kind_content) {
        SX::Viewer::IToolStatePageContent* pc = sxToolStatePageContent();
        if (!pc)
            return nullptr;
        return SX::guarded(QStringLiteral("sxToolStatePageContent->get_TextEditor()"), [&]() -> SX::Viewer::IRichTextEditor* {
            // The count is tested before GetSelection(0) is called, so index 0 exists. Merely
            // having the object selected is not enough: the page content tool must also be in its
            // text editing mode.
            if (pc->get_SelectionCount() != 1 || pc->get_Mode() != SX::Viewer::tool_pc_mode_edit_text)
                return nullptr;
            SX::ObjPtr<SX::IRefObject> selected(pc->GetSelection(0));
            return SX::isSameObject(selected.get(), object) ? pc->get_TextEditor() : nullptr;
        }, nullptr);
    }
    if (kind == SX::object_kind_annot) {
        SX::Viewer::IToolStateFreeText* freeText = sxToolStateFreeText();
        if (!freeText)
            return nullptr;
        return SX::guarded(QStringLiteral("sxToolStateFreeText->get_TextEditor()"), [&]() -> SX::Viewer::IRichTextEditor* {
            SX::ObjPtr<SX::PDF::IFreeText> current(freeText->get_FreeText());
            return current && static_cast<SX::IRefObject*>(current.get()) == object ? freeText->get_TextEditor() : nullptr;
        }, nullptr);
    }
    return nullptr;
}

// Finds the open editor without asking which object it belongs to. A page content state settles
// the answer by itself, even if it is null; the free text state is consulted when there is no page
// content state.
SX::Viewer::IRichTextEditor* AbstractToolMode::getActiveTextEditor() const
{
    if (SX::Viewer::IToolStatePageContent* pc = sxToolStatePageContent()) {
        return SX::guarded(QStringLiteral("sxToolStatePageContent->get_TextEditor()"), [pc]() -> SX::Viewer::IRichTextEditor* {
            return pc->get_SelectionCount() == 1 && pc->get_Mode() == SX::Viewer::tool_pc_mode_edit_text ? pc->get_TextEditor() : nullptr;
        }, nullptr);
    }
    if (SX::Viewer::IToolStateFreeText* freeText = sxToolStateFreeText()) {
        return SX::guarded(QStringLiteral("sxToolStateFreeText->get_TextEditor()"), [freeText]() -> SX::Viewer::IRichTextEditor* {
            SX::ObjPtr<SX::PDF::IFreeText> current(freeText->get_FreeText());
            return current ? freeText->get_TextEditor() : nullptr;
        }, nullptr);
    }
    return nullptr;
}

// Moves the whole selection one step with an arrow key, direction being 1 up, 2 down, 3 left and 4
// right. The result tells onKeyboardEvent() whether to cancel the key: false hands it on to the
// engine.
bool AbstractToolMode::moveSelection(int direction, bool ctrl, bool shift)
{
    if (selection.items.isEmpty())
        return false;
    // The key belongs to the text being edited: the engine hands it to its editor, which moves
    // the caret, unless the key is cancelled here.
    SX::Viewer::IToolStatePageContent* pc = sxToolStatePageContent();
    if (pc && SX::guarded(QStringLiteral("sxToolStatePageContent->get_Mode()"), [pc] { return pc->get_Mode(); }, 0) ==
                  SX::Viewer::tool_pc_mode_edit_text)
        return false;
    if (SX::Viewer::IToolStateFreeText* freeText = sxToolStateFreeText()) {
        // For free text an existing editor is sign enough that text is being edited, as this state
        // is asked for no separate mode.
        if (SX::guarded(QStringLiteral("sxToolStateFreeText->get_TextEditor()"), [freeText] { return freeText->get_TextEditor(); }, nullptr))
            return false;
    }
    Mapper* mapper = doc ? doc->mapper() : nullptr;
    SX::Viewer::IToolState* state = sxToolState();
    if (!mapper || !state)
        return false;
    bool onlyContent = false, onlyAnnots = false;
    const QVector<QRectF> rects = mapper->selectedObjectsRects(&selection, onlyContent, onlyAnnots);
    QRectF united;
    for (const QRectF& r : rects)
        united = united.isNull() ? r : united.united(r);
    // An empty union gives nothing to keep on the page. The counts must agree because the loop
    // below pairs rects and items by index; with a rect missing, objects would take the place of
    // their neighbours or the index would run past the end.
    if (united.isEmpty() || rects.size() != selection.items.size())
        return false;
    // Ctrl is tested first and wins, so Ctrl+Shift moves by 10 and not by 50. Without either key
    // the step is 1.
    const double step = ctrl ? 10.0 : shift ? 50.0 : 1.0;
    QPointF offset;
    // The offsets assume a y axis that points down, so a plain Up gives (0, -1). For a selection
    // of annotations alone the sign is turned below, which makes it (0, 1).
    switch (direction) {
    case 1: offset = {0, -step}; break;
    case 2: offset = {0, step}; break;
    case 3: offset = {-step, 0}; break;
    case 4: offset = {step, 0}; break;
    default: return false;
    }
    // Annotations keep PDF space, whose y axis points up.
    if (onlyAnnots)
        offset.setY(-offset.y());
    const int page = SX::guarded(QStringLiteral("sxToolState->get_Page()"), [state] { return state->get_Page(); }, -1);
    const QRectF pageRect = page >= 0 ? mapper->pageRect(unsigned(page)) : QRectF();
    const QRectF moved = united.translated(offset);
    // The united rectangle is pushed back inside the page, not each object by itself. With the
    // page ending at x = 600 and a selection from 590 to 598, Shift+Right moves it to 640 to 648;
    // moveRight(600) makes that 592 to 600, and the offset shrinks from 50 to 2.
    QRectF clamped = moved;
    if (clamped.left() < pageRect.left())
        clamped.moveLeft(pageRect.left());
    if (clamped.right() > pageRect.right())
        clamped.moveRight(pageRect.right());
    if (clamped.top() < pageRect.top())
        clamped.moveTop(pageRect.top());
    if (clamped.bottom() > pageRect.bottom())
        clamped.moveBottom(pageRect.bottom());
    // Returning true still uses up the key, so at the edge the arrow does not fall through to the
    // engine, and no undo command is pushed for a move that did not happen.
    if (qFuzzyCompare(clamped.left(), united.left()) && qFuzzyCompare(clamped.top(), united.top()) &&
        qFuzzyCompare(clamped.right(), united.right()) && qFuzzyCompare(clamped.bottom(), united.bottom()))
        return true; // already at the page edge
    if (clamped != moved)
        offset = clamped.topLeft() - united.topLeft();
    // Each object gets the same offset, so their distances from one another stay as they were.
    for (int i = 0; i < selection.items.size(); ++i)
        mapper->setObjectRect(selection.items.at(i).object(), rects.at(i).translated(offset));
    // The move is recorded after the fact: the geometry still cached from before the loop becomes
    // the undo state, and the geometry reread from the objects shows what has changed.
    return registerGeometryChangesInUndoStack();
}

// Steps back one level. In the mode's primary tool Escape clears the selection, and with nothing
// selected it returns false because nothing is left to leave. In another tool a single press both
// clears the selection and returns to the primary tool.
bool AbstractToolMode::onEscapePressed()
{
    qCWarning(lcTools) << "Escape pressed";
    const Enums::ToolType primary = defaultToolTypeForToolMode(provider() ? provider()->currentToolMode() : Enums::ToolMode::Null);
    if (toolType() == primary) {
        if (selection.items.isEmpty())
            return false;
        qCDebug(lcTools).nospace() << " - invoke AbstractTool::begin(" << primary << ")";
        clearSelection();
        return true;
    }
    if (!selection.items.isEmpty()) {
        qCDebug(lcTools) << " - invoke AbstractTool::clearSelection()";
        clearSelection();
    }
    qCDebug(lcTools).nospace() << " - current tool mode is not primary mode. Invoke AbstractTool::begin(" << primary << ")";
    if (provider())
        provider()->beginPrimaryTool();
    return true;
}

// Tracks the press threshold, then either refreshes what is under the mouse or scrolls the page
// for a hand drag. The result is true just while a drag is running.
bool AbstractToolMode::onMouseMove(const QPoint& point)
{
    // Once passed, the threshold stays passed until the next press or release, even if the mouse
    // comes back. The distance adds both axes: 3 right and 3 down make 6 and pass, while 5
    // straight to the right do not.
    if (!d->leftPressPos.isNull() && !d->dragThresholdPassed)
        d->dragThresholdPassed = (point - d->leftPressPos).manhattanLength() > 5;
    if (d->handDragStart.isNull()) {
        trackerZoneUnderCursor = trackerZoneAtViewPos(SX::fromQPoint(d->lastMousePos));
        d->onObjectUnderCursorUpdateTimerTimeout();
        scheduleCursorRefresh();
        if (provider())
            emit provider()->dbgMouseMoved(point);
        return false;
    }
    // The target is worked out from the start of the drag, not from the previous move, so no error
    // adds up. With a start scroll of 200, a press at x = 100 and the mouse now at 70, it is 200 +
    // (100 - 70) = 230: the page follows the hand. Negative targets are cut to 0.
    const QPoint target = d->handDragStartScroll + (d->handDragStart - point);
    if (ViewerHostWidget* host = doc ? doc->viewerHostWidget() : nullptr)
        host->scheduleScrollTo(QPoint(std::max(0, target.x()), std::max(0, target.y())));
    d->handDragMoved = true;
    return true;
}

// A null position stands for a mouse outside the viewer. Position and zone are both set to the
// point (0, 0) before the object lookup, so that it does not combine a new position with an old
// zone.
void AbstractToolMode::onMouseLeave()
{
    qCDebug(lcViewerMouse) << "MouseLeave";
    d->lastMousePos = QPoint();
    trackerZoneUnderCursor = trackerZoneAtViewPos(SX::sx_point{0, 0});
    d->onObjectUnderCursorUpdateTimerTimeout();
    scheduleCursorRefresh();
    clearOverlayCircle();
    clearOverlayPixmap();
}

// Drops are refused by default: this and the three handlers below ignore the event, which tells Qt
// that it was not accepted here.
void AbstractToolMode::onDragEnter(QDragEnterEvent* event)
{
    event->ignore();
}

void AbstractToolMode::onDragMove(QDragMoveEvent* event)
{
    event->ignore();
}

void AbstractToolMode::onDragLeave(QDragLeaveEvent* event)
{
    event->ignore();
}

void AbstractToolMode::onDrop(QDropEvent* event)
{
    event->ignore();
}

// The press is noted before the test for hand mode, so the drag threshold is tracked in either
// case. True means that the press has started a hand drag.
bool AbstractToolMode::onLeftMouseDown(const QPoint& point, bool)
{
    d->leftPressPos = point;
    d->dragThresholdPassed = false;
    if (!d->forcedHandMode)
        return false;
    startHandDrag(point);
    return true;
}

bool AbstractToolMode::onLeftMouseUp(const QPoint& point)
{
    qCDebug(lcViewerMouse) << "viewportPos" << point;
    // The press must be cleared before stopHandDrag() runs, because that method looks up the
    // object under the cursor just when no press is pending.
    d->leftPressPos = QPoint();
    d->dragThresholdPassed = false;
    return isHandDragActive() ? stopHandDrag(point) : false;
}

void AbstractToolMode::startHandDrag(const QPoint& point)
{
    qCDebug(lcTools) << "Begin hand drag";
    ViewerHostWidget* host = doc ? doc->viewerHostWidget() : nullptr;
    // The current capture has to be read before SetCapture() replaces it, so that stopHandDrag()
    // can give it back. With the capture, mouse messages keep coming while the mouse is outside
    // the window.
    d->previousCapture = wynwin::GetCapture();
    if (host && host->sxHwnd())
        wynwin::SetCapture(host->sxHwnd());
    // A start point that is not null is what marks a drag as running for onMouseMove() and
    // onSxViewerEvent().
    d->handDragStart = point;
    SX::Viewer::ICanvas* canvas = sxCanvas;
    d->handDragStartScroll =
        canvas ? QPoint(SX::guarded(QStringLiteral("sxCanvas->get_HorzOffset()"), [canvas] { return canvas->get_HorzOffset(); }, 0),
                        SX::guarded(QStringLiteral("sxCanvas->get_VertOffset()"), [canvas] { return canvas->get_VertOffset(); }, 0))
               : QPoint();
    d->handDragMoved = false;
    d->lastMousePos = point;
    clearOverlayRects();
    clearOverlayCircle();
    clearOverlayPixmap();
    scheduleCursorRefresh();
}

// Ends the drag and tells whether the mouse moved during it. A press and release without a move
// returns false, so onLeftMouseUp() can report it as a plain click that was not used up.
bool AbstractToolMode::stopHandDrag(const QPoint& point)
{
    qCDebug(lcTools) << "End hand drag";
    // A window that held the capture before the drag gets it back; otherwise the capture is
    // released, or mouse input would stay tied to the viewer.
    if (d->previousCapture)
        wynwin::SetCapture(d->previousCapture);
    else
        wynwin::ReleaseCapture();
    d->previousCapture = nullptr;
    d->handDragStartScroll = QPoint();
    d->handDragStart = QPoint();
    d->lastMousePos = point;
    scheduleCursorRefresh();
    if (d->leftPressPos.isNull())
        d->onObjectUnderCursorUpdateTimerTimeout();
    // The flag is copied before it is reset, since it is also the result.
    const bool moved = d->handDragMoved;
    d->handDragMoved = false;
    return moved;
}
