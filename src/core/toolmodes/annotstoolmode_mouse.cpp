// The annotation tool mode's answer to the engine's mouse events and tool activities: which press
// the engine handles with its own tool, which the mode selects itself, which click creates a
// typewriter, sticky note or stamp on its release, and which engine gesture creates, selects or
// records an annotation.

#include "core/toolmodes/annotstoolmode.h"
#include "core/toolmodes/annotstoolmode_p.h"

#include "core/currentdefaults.h"
#include "core/docwrapper.h"
#include "core/toolmodesprovider.h"
#include "core/undostack.h"
#include "core/viewerhostwidget.h"
#include "metrics/metrics.h"
#include "shared/defaultsprovider.h"
#include "shared/logging.h"
#include "sx/sxconvert.h"
#include "sx/sxdebug.h"

#include <QPointer>
#include <QTimer>

#include <cmath>

using namespace AnnotsToolModeDetail;

namespace {

// Callers hand in whatever annotUnderCursor() returned, which is null over empty page space, and
// rely on getting false back for it.
bool isShape(SX::IRefObject* object)
{
    return objectTest(object, [](SX::IRefObject* o) { return SX::ObjectTypes::isShapeAnnot(o); });
}

bool isFreeTextObject(SX::IRefObject* object)
{
    return objectTest(object, [](SX::IRefObject* o) { return SX::ObjectTypes::isFreeText(o); });
}

// A null tool state and a failed get_Shape() both end as an empty pointer, so callers test the
// result instead of telling the two cases apart.
SX::ObjPtr<SX::PDF::IAnnot> shapeOf(SX::Viewer::IToolStateShape* shape)
{
    return shape ? SX::ObjPtr<SX::PDF::IAnnot>(SX::guarded(QStringLiteral("sxToolStateShape->get_Shape()"), [shape] { return shape->get_Shape(); },
                                                           static_cast<SX::PDF::IAnnot*>(nullptr)))
                 : SX::ObjPtr<SX::PDF::IAnnot>();
}

void setShape(SX::Viewer::IToolStateShape* shape, SX::PDF::IAnnot* annot)
{
    SX::guarded(QStringLiteral("sxToolStateShape->set_Shape()"), [shape, annot] { shape->set_Shape(annot); });
}

} // namespace

// Used for the log lines in this file. A missing viewer and a failed get_ToolMode() both pass -1
// to the text conversion, so logging works before a viewer is attached.
QString AnnotsToolMode::sxToolModeText() const
{
    const int mode = sxViewer ? SX::guarded(QStringLiteral("sxViewer->get_ToolMode()"), [this] { return sxViewer->get_ToolMode(); }, -1) : -1;
    return SX::Debug::toolModeToString(mode);
}

// Returning true is left to the base class. Everything handled here ends in false, even a press
// the mode has dealt with itself; such a press is withheld from the engine by cancelling the event
// object, not by the return value.
bool AnnotsToolMode::onMouseEvent(const QPoint& viewPos, unsigned mouseCode, SX::Viewer::IViewerEvent_MouseActivity* event)
{
    if (AbstractToolMode::onMouseEvent(viewPos, mouseCode, event))
        return true;
    // While the engine draws ink or erases, presses and moves must not select annotations or arm a
    // creation, so the mode steps aside before looking at the mouse code.
    if (sxToolStateInk() || sxToolStateEraser())
        return false;
    const Enums::ToolType tool = toolType();
    switch (mouseCode) {
    case SX::mouse_act_move:
        // A typewriter is created by a click, not by a drag. The press arms the flag, a move past
        // the drag threshold disarms it here, and onLeftRelease() then finds nothing to create. A
        // small jitter below the threshold keeps the click alive.
        if (tool == Enums::ToolType::AnnotsTypewriterTool && isDragThresholdPassed())
            m_maybeCreateTypewriterOnMouseUp = false;
        if (tool == Enums::ToolType::AnnotsStickyNoteTool && isDragThresholdPassed())
            m_maybeCreateStickyNoteOnMouseUp = false;
        if (tool == Enums::ToolType::AnnotsManageStampsTool) {
            // Past the threshold, a pending stamp is dropped together with its preview. Below it,
            // the preview follows the pointer over free space on an editable page and is hidden
            // over an annotation, a tracker handle or any other place, which are the spots where a
            // press would not arm a stamp.
            if (isDragThresholdPassed()) {
                if (m_maybeCreateStampOnMouseUp) {
                    m_maybeCreateStampOnMouseUp = false;
                    hideStampPreview();
                }
            } else if (!annotUnderCursor() && trackerZoneAtViewPos(SX::fromQPoint(viewPos)) == Enums::TrackerZone::None &&
                       isPageEditable(pageIndexAtViewPos(SX::fromQPoint(viewPos)))) {
                m_stampPreviewVisible = true;
                m_stampPreviewPos = viewPos;
                updateStampPreview();
            } else {
                hideStampPreview();
            }
        }
        break;
    case SX::mouse_act_left_dblclk:
        if (isFreeTextObject(annotUnderCursor()) && provider()) {
            provider()->setCurrentToolType(Enums::ToolType::AnnotsTypewriterTool);
            // Set after the tool switch, so code running inside setCurrentToolType() still sees
            // the old value. The flag later decides whether leaving the text returns to the
            // primary tool (onTypewriterPress(), onFreeTextStateActivity()).
            m_typewriterStartedByDoubleClick = true;
        }
        break;
    case SX::mouse_act_left_down:
        onLeftPress(viewPos, event);
        break;
    case SX::mouse_act_left_up:
        onLeftRelease(viewPos);
        break;
    default:
        break;
    }
    return false;
}

// Decides who handles a left press. The tests run from the most general reason to leave it to the
// engine (page not editable, tracker handle) to the object under the pointer. Returning without
// cancelDefault() lets the engine go on with its current tool, which may have just been switched
// here.
void AnnotsToolMode::onLeftPress(const QPoint& viewPos, SX::Viewer::IViewerEvent_MouseActivity* event)
{
    const SX::sx_point at = SX::fromQPoint(viewPos);
    const int page = pageIndexAtViewPos(at);
    if (!isPageEditable(page)) {
        qCDebug(lcToolsAnnots) << "Click outside page, use sdk event handler. Current sxToolMode:" << sxToolModeText();
        return;
    }
    // Tested before the annotation lookup because a resize handle can lie over an annotation.
    // Looking up the object first would turn a resize into a selection click.
    if (trackerZoneAtViewPos(at) != Enums::TrackerZone::None) {
        qCDebug(lcToolsAnnots) << "Click on tracker, use sdk event handler to process tracker resize. Current sxToolMode:" << sxToolModeText();
        return;
    }
    const Enums::ToolType tool = toolType();
    const bool ctrl = SX::guarded(QStringLiteral("sxEvent->get_Ctrl()"), [event] { return event->get_Ctrl(); }, false);
    // Ctrl means multiple selection in the select tool alone. With the typewriter tool, for
    // instance, Ctrl+click on a text annotation still reaches tryEditTypewriter() below.
    const bool ctrlMulti = ctrl && tool == Enums::ToolType::AnnotsSelectTool;
    auto cancelDefault = [event] {
        SX::guarded(QStringLiteral("sxEvent->Cancel()"), [event] {
            event->set_Handled(true);
            event->Cancel();
        });
    };
    SX::IRefObject* object = annotUnderCursor();
    // Over free space nothing is created yet. The branches either put the engine into the mode
    // whose gesture should follow, leaving the event uncancelled so the engine can act on this
    // same press, or arm a flag that onLeftRelease() consumes.
    if (!object) {
        using T = Enums::ToolType;
        switch (tool) {
        case T::AnnotsSelectTool:
            // Pressing on page content starts a text selection, while pressing elsewhere returns
            // to the annotation mode. The second branch also ends a text selection mode left over
            // from an earlier press.
            if (contentObjectUnderCursor()) {
                qCDebug(lcToolsAnnots) << "Click on text, begin tool_mode_select_text. Current sxToolMode:" << sxToolModeText()
                                       << "Current Tool:" << tool;
                ensureSxViewerToolMode(SX::Viewer::tool_mode_select_text);
            } else {
                qCDebug(lcToolsAnnots) << "Click outside any object, ensure tool_mode_annot. Current sxToolMode:" << sxToolModeText()
                                       << "Current Tool:" << tool;
                ensureSxViewerToolMode(SX::Viewer::tool_mode_annot);
            }
            break;
        case T::AnnotsTypewriterTool: onTypewriterPress(event); break;
        case T::AnnotsStickyNoteTool: m_maybeCreateStickyNoteOnMouseUp = true; break;
        case T::AnnotsAreaHighlightTool: ensureSxViewerToolMode(SX::Viewer::tool_mode_tracker); break;
        case T::AnnotsTextHighlightTool:
        case T::AnnotsTextUnderlineTool:
        case T::AnnotsTextStrikeoutTool:
        case T::AnnotsTextWavyUnderlineTool: ensureSxViewerToolMode(SX::Viewer::tool_mode_select_text); break;
        case T::AnnotsPencilTool: ensureSxViewerToolMode(SX::Viewer::tool_mode_ink); break;
        case T::AnnotsManageStampsTool: m_maybeCreateStampOnMouseUp = true; break;
        default: break;
        }
        return;
    }
    // The press stays with the engine so that it can begin dragging the selected annotation.
    // Selecting it again by hand would cancel the event and the drag with it.
    if (isSelected(object)) {
        qCDebug(lcToolsAnnots) << "Click on selected object, use sdk event handler. Current sxToolMode:" << sxToolModeText();
        return;
    }
    // The event is cancelled before selecting, so the engine does not also apply its own reaction
    // to the press on top of the selection made here.
    auto selectManually = [&] {
        qCDebug(lcToolsAnnots) << "Click on object, manually select it. Current sxToolMode:" << sxToolModeText() << object;
        cancelDefault();
        select(unsigned(page), object, false, true);
    };
    // The order of this chain matters. A plain click on a shape in annotation mode changes to
    // shape mode first, and the shape itself is attached later in onShapeStart(), when the engine
    // reports sx_tool_start. Ctrl+click skips this branch, so the shape can join a multiple
    // selection in annotation mode.
    if (sxToolStateAnnot() && isShape(object) && !ctrlMulti) {
        qCDebug(lcToolsAnnots) << "Click on shape from tool_mode_annot. ensureSxViewerToolMode(SX::Viewer::tool_mode_shape). Current sxToolMode:"
                               << sxToolModeText();
        ensureSxViewerToolMode(SX::Viewer::tool_mode_shape);
    } else if (SX::Viewer::IToolStateShape* shape = sxToolStateShape()) {
        // Read before any mode switch, because the shape tool state that knows the shape is
        // replaced by the switch. The pointer is kept so the same annotation can be marked again
        // in the new state.
        const SX::ObjPtr<SX::PDF::IAnnot> previous = shapeOf(shape);
        // Shape mode holds one shape, so adding a second object needs annotation mode. With shape
        // A selected and Ctrl+click on B, the mode changes, the tool is put on the page, A is
        // marked by hand, and the uncancelled event leaves B to the engine. Without a previous
        // shape there is nothing to carry over, and the branches below decide.
        if (ctrlMulti && previous) {
            qCDebug(lcToolsAnnots) << "Ctrl+Click on shape when in tool_mode_shape. Switch to tool_mode_annot. Current sxToolMode:" << sxToolModeText();
            ensureSxViewerToolMode(SX::Viewer::tool_mode_annot);
            ensureSxToolPage(unsigned(page));
            SX::Viewer::IToolStateAnnot* annots = sxToolStateAnnot();
            SX::PDF::IAnnot* p = previous.get();
            if (!annots || !SX::guarded(QStringLiteral("sxToolStateAnnot->MarkAnnot()"), [annots, p] { annots->MarkAnnot(p); }))
                qCWarning(lcToolsAnnots) << "Cant switch from tool_shape to tool_annot and select both annots when processing multiselect";
        } else if (isShape(object)) {
            qCDebug(lcToolsAnnots) << "Click on shape when already in tool_mode_shape. Ignore click (process in sx_tool_start). Current sxToolMode:"
                                   << sxToolModeText();
        } else {
            selectManually();
        }
    } else if (ctrlMulti) {
        qCDebug(lcToolsAnnots) << "Ctrl+Click on object, continue sdk tool workflow. Current sxToolMode:" << sxToolModeText();
    } else if (tool == Enums::ToolType::AnnotsTypewriterTool && isFreeTextObject(object)) {
        qCDebug(lcToolsAnnots) << "Click on typewriter in AnnotsTypewriterTool. Call tryEditTypewriter(" << page << "," << object << ")";
        tryEditTypewriter(unsigned(page), asAnnot(object));
        SessionMetrics::countTypewriterUse();
    } else {
        selectManually();
    }
}

// Called for a press over free space with the typewriter tool. It either finishes with a text left
// unfinished, arms a new typewriter for the release, or leaves the text being edited.
void AnnotsToolMode::onTypewriterPress(SX::Viewer::IViewerEvent_MouseActivity* event)
{
    // A press that discards an unfinished typewriter is used up by that. It returns before the
    // creation flag is armed, so the same click does not put a new typewriter in place of the
    // removed one.
    if (discardUnfinishedTypewriter()) {
        if (m_typewriterStartedByDoubleClick) {
            qCDebug(lcToolsAnnots) << "TypewriterTool is previously started by doubleclick, but annot was removed. Begin primary tool without restoring selection";
            if (provider())
                provider()->beginPrimaryTool();
        } else if (sxToolStateFreeText()) {
            qCDebug(lcToolsAnnots) << "Typewriter annot was deleted. Stay in sxToolStateFreeText but clear it";
        } else {
            qCDebug(lcToolsAnnots) << "Something wrong, reset to primary tool type";
            if (provider())
                provider()->beginPrimaryTool();
        }
        return;
    }
    SX::Viewer::IToolStateFreeText* freeText = sxToolStateFreeText();
    SX::ObjPtr<SX::PDF::IFreeText> edited;
    if (freeText)
        edited = SX::guarded(QStringLiteral("sxToolStateFreeText->get_FreeText()"), [freeText] { return freeText->get_FreeText(); },
                             static_cast<SX::PDF::IFreeText*>(nullptr));
    // No text is being edited, so this press may be the start of a creating click. The annotation
    // is made in onLeftRelease(), which leaves time for a drag to disarm it.
    if (!edited) {
        qCDebug(lcToolsAnnots) << "No typewriter in sxToolStateFreeText, set maybeCreateTypewriterOnMouseUp=true";
        m_maybeCreateTypewriterOnMouseUp = true;
    } else if (m_typewriterStartedByDoubleClick) {
        qCDebug(lcToolsAnnots) << "TypewriterTool is previously started by doubleclick. Cancel default mouse press behavior and remember lastEditedTypewriter";
        SX::guarded(QStringLiteral("sxEvent->Cancel()"), [event] {
            event->set_Handled(true);
            event->Cancel();
        });
        // Taken now because the free text state is gone once the deferred call has begun the
        // primary tool.
        const int page = toolStatePage(freeText);
        QPointer<AnnotsToolMode> self(this);
        SX::ObjPtr<SX::PDF::IFreeText> held = edited;
        // Deferred to the event loop so the tool change does not happen while the engine is still
        // delivering this press. The primary tool begins first and the selection follows, so the
        // edited text ends up selected in the new tool. The captured pointer keeps the annotation
        // until then.
        QTimer::singleShot(0, this, [self, held, page] {
            if (!self || !self->provider())
                return;
            self->provider()->beginPrimaryTool();
            if (page >= 0)
                self->select(unsigned(page), held.get(), false, true);
        });
    } else {
        qCDebug(lcToolsAnnots) << "No objects under cursor. Ignore click.";
    }
}

// Carries out what the press armed. At most one branch runs, and each clears its flag before
// checking the page, so a release that can create nothing does not leave a creation pending for a
// later release. The page comes from the active tool state, not from the release position.
void AnnotsToolMode::onLeftRelease(const QPoint& viewPos)
{
    const int page = toolStatePage(sxToolState());
    if (m_maybeCreateTypewriterOnMouseUp) {
        m_maybeCreateTypewriterOnMouseUp = false;
        if (page < 0)
            return;
        qCDebug(lcToolsAnnots) << "Begin create typewriter on page" << page << "Pos:" << viewPos;
        const SX::ObjPtr<SX::PDF::IFreeText> annot = createTypewriterAnnot(unsigned(page), viewPos);
        if (annot) {
            // Its first key records it, or it goes untouched.
            if (doc)
                doc->holdEngineChanges();
            // Both values are set before editing starts, so whatever tryEditTypewriter() triggers
            // already sees a freshly created typewriter with no caret events counted.
            m_typewriterJustCreated = true;
            m_caretEventCount = 0;
            tryEditTypewriter(unsigned(page), annot.get());
            SessionMetrics::countTypewriterUse();
        }
        qCDebug(lcToolsAnnots) << "End create typewriter";
    } else if (m_maybeCreateStickyNoteOnMouseUp) {
        m_maybeCreateStickyNoteOnMouseUp = false;
        if (page < 0)
            return;
        qCDebug(lcToolsAnnots) << "Begin create sticky note on page" << page << "Pos:" << viewPos;
        const SX::ObjPtr<SX::PDF::IStickyNote> annot = createStickyNoteAnnot(unsigned(page), viewPos);
        select(unsigned(page), annot.get(), false, true);
        qCDebug(lcToolsAnnots) << "End create sticky note";
    } else if (m_maybeCreateStampOnMouseUp) {
        m_maybeCreateStampOnMouseUp = false;
        if (page < 0 || !m_stamp.isValid())
            return;
        const double dpr = devicePixelRatio();
        const QSize size = m_stamp.size();
        // The stamp size is scaled to device pixels and the rectangle centred on the pointer. A
        // 101 by 50 stamp at a ratio of 1.5 gives 151.5 by 75, which rounds to 152 by 75.
        QRect target(0, 0, int(std::lround(size.width() * dpr)), int(std::lround(size.height() * dpr)));
        target.moveCenter(viewPos);
        qCDebug(lcToolsAnnots) << "Begin create stamp on page" << page << "TargetViewRect:" << target;
        const SX::ObjPtr<SX::PDF::IStamp> annot = createStamp(unsigned(page), target, m_stamp);
        // The placed stamp is under the pointer now: its preview would be a second copy over it
        // until the pointer moves off.
        hideStampPreview();
        select(unsigned(page), annot.get(), false, true);
        qCDebug(lcToolsAnnots) << "End create stamp";
    }
}

// Passes each activity to the handler of the tool state that is active. The base class sees it
// first and is the one given the cancel flag; a state of another kind gets the base handling
// alone.
void AnnotsToolMode::onSxToolActivity(unsigned char activity, bool& cancel)
{
    AbstractToolMode::onSxToolActivity(activity, cancel);
    // The engine runs one tool state at a time; each kind has its own handler.
    if (SX::Viewer::IToolStateAnnot* annots = sxToolStateAnnot())
        onAnnotStateActivity(annots, activity);
    else if (sxToolStateFreeText())
        onFreeTextStateActivity(activity);
    else if (SX::Viewer::IToolStateShape* shape = sxToolStateShape())
        onShapeStateActivity(shape, activity);
    else if (SX::Viewer::IToolStateTracker* tracker = sxToolStateTracker())
        onTrackerStateActivity(tracker, activity);
    else if (SX::Viewer::IToolStateSelectText* text = sxToolStateSelectText())
        onSelectTextStateActivity(text, activity);
    else if (SX::Viewer::IToolStateInk* ink = sxToolStateInk())
        onInkStateActivity(ink, activity);
    else if (SX::Viewer::IToolStateEraser* eraser = sxToolStateEraser())
        onEraserStateActivity(eraser, activity);
}

// Selection activities refresh the selection at once. Geometry activities just set a flag: a drag
// reporting forty moves sets it forty times and leads to one registration on apply.
void AnnotsToolMode::onAnnotStateActivity(SX::Viewer::IToolStateAnnot* annots, unsigned char activity)
{
    switch (activity) {
    case SX::sx_tool_start:
    case SX::sx_tool_change_annot_set: checkAnnotsSelection(); break;
    case SX::sx_tool_annot_move:
    case SX::sx_tool_annot_resize: m_annotGeometryChanged = true; break;
    case SX::sx_tool_apply:
        // Moves and resizes land in the undo stack once, when the drag ends.
        if (m_annotGeometryChanged) {
            // Cleared before the check for marked annotations, so an apply with nothing marked
            // drops the pending change instead of carrying it into the next gesture.
            m_annotGeometryChanged = false;
            if (!markedAnnots(annots).isEmpty())
                registerGeometryChangesInUndoStack();
        }
        break;
    default: break;
    }
}

void AnnotsToolMode::onFreeTextStateActivity(unsigned char activity)
{
    if (activity != SX::sx_tool_start)
        return;
    const int page = pageUnderCursor();
    // A double click that started the typewriter over no typewriter hands back to the primary tool.
    if (!(page >= 0 && tryEditTypewriter(unsigned(page), asAnnot(annotUnderCursor()))) && m_typewriterStartedByDoubleClick && provider())
        provider()->beginPrimaryTool();
}

void AnnotsToolMode::onShapeStateActivity(SX::Viewer::IToolStateShape* shape, unsigned char activity)
{
    // Read once before dispatch, since the handlers may switch the engine's mode or reset the tool
    // and so lose the page.
    const int page = toolStatePage(shape);
    switch (activity) {
    case SX::sx_tool_change: updateTrackerStyle(); break;
    case SX::sx_tool_start: onShapeStart(shape, page); break;
    case SX::sx_tool_apply: onShapeApply(shape, page); break;
    case SX::sx_tool_shape_change:
        registerGeometryChangesInUndoStack();
        updateTrackerStyle();
        break;
    case SX::sx_tool_shape_create: onShapeCreate(shape); break;
    case SX::sx_tool_shape_discard: onShapeDiscard(shape, page); break;
    default: break;
    }
}

// Three outcomes: a shape under the pointer becomes the tool's shape, a drawing tool over free
// space lets the engine go on to sx_tool_shape_create, and the select tool over free space leaves
// shape mode.
void AnnotsToolMode::onShapeStart(SX::Viewer::IToolStateShape* shape, int page)
{
    SX::IRefObject* object = annotUnderCursor();
    if (isShape(object)) {
        const SX::ObjPtr<SX::PDF::IAnnot> previous = shapeOf(shape);
        qCDebug(lcToolsAnnots) << "- call sxToolStateShape->set_Shape(" << object << ")"
                               << "prev shape is:" << previous.get();
        setShape(shape, asAnnot(object));
        updateSelection();
        // The style depends on the attached shape, so pressing the same shape again does not
        // restyle the tracker.
        if (static_cast<SX::IRefObject*>(previous.get()) != object)
            updateTrackerStyle();
        return;
    }
    if (toolType() != Enums::ToolType::AnnotsSelectTool) {
        qCDebug(lcToolsAnnots) << "- continue default tool workflow (sx_tool_shape_create would be called)";
        updateSelection();
        return;
    }
    // The select tool over empty page space goes back to the engine's annotation tool, unless a handle is hit.
    SX::sx_point current{0, 0};
    // The point is reported in page coordinates and has to be mapped to the view before the zone
    // test. If the call fails, it stays at 0, 0.
    SX::guarded(QStringLiteral("sxToolStateShape->GetCurrentPoint()"), [shape, &current] { shape->GetCurrentPoint(&current); });
    if (trackerZoneAtViewPos(mapPageToView(current, page)) == Enums::TrackerZone::None) {
        qCDebug(lcToolsAnnots) << "- no annotUnderCursor when in AnnotSelectTool. ensureSxViewerToolMode(SX::Viewer::tool_mode_annot)";
        ensureSxViewerToolMode(SX::Viewer::tool_mode_annot);
    }
}

// Records a newly drawn shape as one creation step. m_shapeCreated separates that case from an
// apply on an existing shape, whose changes are registered under sx_tool_shape_change. The flag is
// cleared first, so a repeated apply cannot push the creation twice.
void AnnotsToolMode::onShapeApply(SX::Viewer::IToolStateShape* shape, int page)
{
    if (!m_shapeCreated)
        return;
    m_shapeCreated = false;
    updateSelection();
    const SX::ObjPtr<SX::PDF::IAnnot> made = shapeOf(shape);
    UndoStack* stack = doc ? doc->undoStack() : nullptr;
    if (stack && made && page >= 0)
        stack->pushAnnotCreateObjectCommand(unsigned(page), made.get());
    updateTrackerStyle();
}

// Makes the annotation at the start of a drawing drag and gives it to the engine to size. No undo
// step is pushed here; m_shapeCreated leaves the outcome to onShapeApply(), which records it, or
// onShapeDiscard(), which removes it.
void AnnotsToolMode::onShapeCreate(SX::Viewer::IToolStateShape* shape)
{
    updateSelection();
    if (toolType() == Enums::ToolType::AnnotsSelectTool)
        return;
    const SX::ObjPtr<SX::PDF::IAnnot> annot = createShapeAnnot();
    if (!annot)
        return;
    m_shapeCreated = true;
    qCDebug(lcToolsAnnots) << "- shape created:" << annot.get();
    setShape(shape, annot.get());
    updateTrackerStyle();
}

void AnnotsToolMode::onShapeDiscard(SX::Viewer::IToolStateShape* shape, int page)
{
    if (!m_shapeCreated)
        return;
    m_shapeCreated = false;
    // The shape made for this drag goes again, without an undo step: the user never saw it finished.
    const SX::ObjPtr<SX::PDF::IAnnot> made = shapeOf(shape);
    SX::PDF::IAnnots* collection = doc && page >= 0 ? doc->sxAnnots(unsigned(page)) : nullptr;
    SX::PDF::IAnnot* m = made.get();
    // The shape is removed if it is still in the page's collection. A failed lookup yields -1 and
    // counts as not found. The tool below is reset in either case.
    if (m && collection && SX::guarded(QStringLiteral("sxAnnots->IndexOf()"), [collection, m] { return collection->IndexOf(m); }, -1) >= 0)
        removeAnnot(unsigned(page), m, false);
    SX::guarded(QStringLiteral("sxToolStateShape->ResetTool()"), [shape] {
        // Detached before the reset, so the tool does not keep pointing at an annotation that may
        // just have been removed.
        shape->set_Shape(nullptr);
        shape->ResetTool();
    });
    updateSelection();
    updateTrackerStyle();
}

// The area highlight press put the engine into tracker mode; when the dragged area is applied, it
// becomes a markup annotation and is selected at once, unlike text markup, which waits for the
// event loop.
void AnnotsToolMode::onTrackerStateActivity(SX::Viewer::IToolStateTracker* tracker, unsigned char activity)
{
    if (activity != SX::sx_tool_apply)
        return;
    const SX::ObjPtr<SX::PDF::ITextMarkup> annot = createTextMarkupAnnot(toolType());
    const int page = toolStatePage(tracker);
    if (page >= 0)
        select(unsigned(page), annot.get(), false, true);
}

void AnnotsToolMode::onSelectTextStateActivity(SX::Viewer::IToolStateSelectText* text, unsigned char activity)
{
    const Enums::ToolType tool = toolType();
    // A range test that relies on the order of the enum: the text highlight, underline, strikeout
    // and wavy underline tools must stay together between these two ends. A value inserted among
    // them would be treated as a markup tool here.
    const bool markupTool = tool >= Enums::ToolType::AnnotsTextHighlightTool && tool <= Enums::ToolType::AnnotsTextWavyUnderlineTool;
    // With the select tool, the popup is withdrawn when a text selection starts and offered again
    // when it is applied, so it does not show during the drag. The markup tools skip both signals
    // and turn the applied selection into an annotation.
    if (activity == SX::sx_tool_start && tool == Enums::ToolType::AnnotsSelectTool) {
        qCDebug(lcUiFastAnnotPopup) << "Text selet tool strted, emit fastAnnotAvailableChanged(false)";
        if (provider())
            emit provider()->fastAnnotAvailableChanged(false);
    } else if (activity == SX::sx_tool_apply && tool == Enums::ToolType::AnnotsSelectTool) {
        qCDebug(lcUiFastAnnotPopup) << "Text selet tool applyed, emit fastAnnotAvailableChanged(true)";
        if (provider())
            emit provider()->fastAnnotAvailableChanged(true);
    } else if (activity == SX::sx_tool_apply && markupTool) {
        selectMarkupLater(toolStatePage(text), createTextMarkupAnnot(tool));
    } else if (activity == SX::sx_tool_cancel) {
        ensureSxViewerToolMode(SX::Viewer::tool_mode_annot);
    }
}

// An empty annotation or an unknown page is dropped before anything is queued. The captured copy
// keeps the annotation until the deferred call runs.
void AnnotsToolMode::selectMarkupLater(int page, const SX::ObjPtr<SX::PDF::ITextMarkup>& annot)
{
    if (!annot || page < 0)
        return;
    // The engine is still inside its text selection; selecting now would restart it.
    QPointer<AnnotsToolMode> self(this);
    SX::ObjPtr<SX::PDF::ITextMarkup> held = annot;
    QTimer::singleShot(0, this, [self, held, page] {
        if (self)
            self->select(unsigned(page), held.get(), false, true);
    });
}

void AnnotsToolMode::onInkStateActivity(SX::Viewer::IToolStateInk* ink, unsigned char activity)
{
    const int page = toolStatePage(ink);
    switch (activity) {
    // The engine needs an annotation to draw into, so it is created and set as the target when the
    // stroke starts. It enters the undo stack on apply, once the drawing is complete.
    case SX::sx_tool_start:
        if (page >= 0) {
            const SX::ObjPtr<SX::PDF::IInk> annot = createInkAnnot(unsigned(page));
            if (annot) {
                SX::PDF::IInk* a = annot.get();
                SX::guarded(QStringLiteral("sxToolStateInk->set_Target()"), [ink, a] { ink->set_Target(a); });
            }
        }
        break;
    case SX::sx_tool_apply: onInkApply(ink, page); break;
    case SX::sx_tool_cancel: scheduleUpdateSelection(); break;
    default: break;
    }
}

// Pushes the drawing as a creation step and then selects it. Without a target or a page both are
// skipped, but the selection update is still scheduled.
void AnnotsToolMode::onInkApply(SX::Viewer::IToolStateInk* ink, int page)
{
    const SX::ObjPtr<SX::PDF::IInk> target(SX::guarded(QStringLiteral("sxToolStateInk->get_Target()"), [ink] { return ink->get_Target(); },
                                                        static_cast<SX::PDF::IInk*>(nullptr)));
    if (target && page >= 0) {
        if (UndoStack* stack = doc ? doc->undoStack() : nullptr)
            stack->pushAnnotCreateObjectCommand(unsigned(page), target.get());
        select(unsigned(page), target.get(), false, true);
    }
    scheduleUpdateSelection();
}

void AnnotsToolMode::onEraserStateActivity(SX::Viewer::IToolStateEraser* eraser, unsigned char activity)
{
    switch (activity) {
    case SX::sx_tool_change: {
        DefaultsProvider* values = currentDefaults();
        // The diameter comes from the current defaults, with 50 used when no defaults are
        // available.
        const double size = values ? values->eraserDiameter() : 50;
        SX::guarded(QStringLiteral("sxToolStateEraser->set_Size()"), [eraser, size] { eraser->set_Size(size); });
        scheduleUpdateSelection();
        break;
    }
    case SX::sx_tool_start:
        // Targets are collected when the eraser has none yet. A failed query counts as having
        // none, so the list is then built again.
        if (!SX::guarded(QStringLiteral("sxToolStateEraser->get_HasTargets()"), [eraser] { return eraser->get_HasTargets(); }, false))
            setEraserTargets(eraser);
        break;
    case SX::sx_tool_apply:
        // Erasing alters existing ink drawings, so it is recorded as a geometry change, not as a
        // removal or creation.
        registerGeometryChangesInUndoStack();
        scheduleUpdateSelection();
        break;
    case SX::sx_tool_cancel:
        resetEraser(eraser);
        scheduleUpdateSelection();
        break;
    default: break;
    }
}

void AnnotsToolMode::resetEraser(SX::Viewer::IToolStateEraser* eraser)
{
    // Resetting the engine's eraser forgets its size.
    SX::guarded(QStringLiteral("sxToolStateEraser->ResetTool()"), [eraser] {
        const double size = eraser->get_Size();
        eraser->ResetTool();
        eraser->set_Size(size);
    });
}

void AnnotsToolMode::setEraserTargets(SX::Viewer::IToolStateEraser* eraser)
{
    // The eraser works on the ink drawings of the page under it.
    const int page = toolStatePage(eraser);
    SX::PDF::IAnnots* collection = doc && page >= 0 ? doc->sxAnnots(unsigned(page)) : nullptr;
    const unsigned count = collection ? SX::guarded(QStringLiteral("sxAnnots->get_Count()"), [collection] { return collection->get_Count(); }, 0u) : 0u;
    // The array given to the engine holds raw pointers, so this parallel list keeps each drawing
    // referenced until SetTargets() has returned. Both must grow together.
    QList<SX::ObjPtr<SX::PDF::IAnnot>> held;
    QVector<SX::PDF::IInk*> inks;
    for (unsigned i = 0; i < count; ++i) {
        SX::ObjPtr<SX::PDF::IAnnot> a(SX::guarded(QStringLiteral("Annots tool, ink: invalid annot. Annots: %1, invalid index: %2").arg(count).arg(i),
                                                  [collection, i] { return collection->Item(i); }, static_cast<SX::PDF::IAnnot*>(nullptr)));
        // The type check is what makes the cast below valid. On a page with an ink drawing, a
        // sticky note and another ink drawing, count is 3 and two targets are passed.
        if (annotType(a.get()) == SX::PDF::annot_type_ink) {
            inks.append(static_cast<SX::PDF::IInk*>(a.get()));
            held.append(a);
        }
    }
    // Called even when no ink was found, with a count of 0, so the eraser receives an empty list
    // for such a page.
    SX::guarded(QStringLiteral("sxToolStateEraser->SetTargets()"), [eraser, &inks] { eraser->SetTargets(inks.constData(), unsigned(inks.size())); });
    updateSelection();
    scheduleUpdateSelection();
}
