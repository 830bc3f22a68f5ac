/*
 * Turns clicks, drags and the Delete key into selecting, text editing, drawing and removing page
 * content through the engine's page-content tool state. A left click is mapped to a page and then
 * to the object under the cursor, and a helper for the current tool decides whether the click is
 * consumed or goes on to the engine. The engine holds the real selection, sub-mode and hit-test
 * flags; after changing the selection, updateSelection must run so that the mode's own list
 * follows. Switching a single selected shape to its editing state is queued until the current
 * event is over.
 */
#include "core/toolmodes/contenttoolmode.h"
#include "core/toolmodes/contenttoolmode_p.h"

#include "core/docwrapper.h"
#include "core/properties/propertyobjects.h"
#include "core/toolmodesprovider.h"
#include "core/undostack.h"
#include "core/viewerhostwidget.h"
#include "metrics/badpdfmetrics.h"
#include "metrics/metrics.h"
#include "shared/logging.h"
#include "sx/sxconvert.h"
#include "sx/sxdebug.h"
#include "sx/sxexceptions.h"
#include "sx/sxglobal.h"
#include "sx/sxobjecttypes.h"
#include "sx/sxutils.h"

#include <sx/sxcontent.h>
#include <sx/sxenums.h>
#include <sx/sxroot.h>
#include <sx/sxviewer.h>
#include <wyndesktopapp/wynlogger.h>
#include <wynwin/wynwin.h>

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <cstdlib>

using namespace ContentToolModeDetail;

namespace {

using SX::ObjectTypes::ObjectType;

// The hit-test flags of a single selected line or arrow: its own end points are the handles.
constexpr unsigned LineHitTest = SX::ht_sel_objects | SX::ht_sel_in_composite;

// Spans the distance between the two points: a move of 3 pixels gives a width of 3.
QRect normalisedRect(const QPoint& a, const QPoint& b)
{
    // QRect's two-corner constructor counts both corners as inside and would be one larger. From
    // (10, 10) to (13, 10) this gives width 3 and height 0, not 4 and 1.
    return QRect(QPoint(std::min(a.x(), b.x()), std::min(a.y(), b.y())), QSize(std::abs(a.x() - b.x()), std::abs(a.y() - b.y())));
}

// One long side is enough: a level drag of 4 pixels counts although its height is 0, while 3 by 3
// is still taken as a click.
bool beyondThreshold(const QRect& rect)
{
    return rect.width() > 3 || rect.height() > 3;
}

bool isDrawTool(Enums::ToolType type)
{
    using T = Enums::ToolType;
    return type == T::ContentDrawRectTool || type == T::ContentDrawCircleTool || type == T::ContentDrawLineTool ||
           type == T::ContentDrawArrowTool;
}

} // namespace

ContentToolMode::ContentToolMode(ToolModesProvider* provider)
    : AbstractToolMode(provider)
{
    setObjectName(QStringLiteral("ContentToolMode"));
    qCDebug(lcToolsContent) << "Instance created:" << this << "for" << doc;
}

ContentToolMode::~ContentToolMode()
{
    qCDebug(lcToolsContent) << "Instance destroyed:" << this << "for" << doc;
}

// The content tools share one engine tool mode, so the tool type doesn't matter here; they differ
// in the sub-mode set by setPcMode.
int ContentToolMode::sxToolModeForToolType(Enums::ToolType) const
{
    return SX::Viewer::tool_mode_page_content;
}

// A bit mask of the kinds the current tool works on. onSxToolStateChanged trims the selection by
// it, select uses it to decide whether the tool may stay, and onLeftMouseUp passes it to the
// search. Tools not listed get 0, which matches nothing.
quint64 ContentToolMode::acceptedObjectKinds() const
{
    using T = Enums::ToolType;
    switch (toolType()) {
    case T::ContentSelectTool: return 0xfffe;
    case T::ContentEditTextTool: return SX::ObjectTypes::ContentText;
    case T::ContentAddImageTool: return SX::ObjectTypes::ContentRaster;
    case T::ContentDrawRectTool: return SX::ObjectTypes::ContentRect;
    case T::ContentDrawCircleTool: return SX::ObjectTypes::ContentCircle;
    case T::ContentDrawLineTool: return SX::ObjectTypes::ContentLine;
    case T::ContentDrawArrowTool: return SX::ObjectTypes::ContentArrow;
    default: return 0;
    }
}

int ContentToolMode::pcMode() const
{
    SX::Viewer::IToolStatePageContent* pc = sxToolStatePageContent();
    return pc ? SX::guarded(QStringLiteral("sxToolStatePageContent->get_Mode()"), [pc] { return pc->get_Mode(); }, 0) : 0;
}

unsigned ContentToolMode::selectionCount() const
{
    SX::Viewer::IToolStatePageContent* pc = sxToolStatePageContent();
    return pc ? SX::guarded(QStringLiteral("sxToolStatePageContent->get_SelectionCount()"), [pc] { return pc->get_SelectionCount(); }, 0u)
              : 0u;
}

// The index is checked against the engine's current count, so one that is out of range gives null
// instead of reaching the engine.
SX::ObjPtr<SX::Content::IObjectTrunk> ContentToolMode::selectedTrunk(unsigned index) const
{
    SX::Viewer::IToolStatePageContent* pc = sxToolStatePageContent();
    if (!pc)
        return {};
    return SX::guarded(QStringLiteral("sxToolStatePageContent->GetSelection()"), [pc, index]() -> SX::Content::IObjectTrunk* {
        return index < pc->get_SelectionCount() ? pc->GetSelection(index) : nullptr;
    }, nullptr);
}

// Brings the engine into the given sub-mode and returns whether it is in force. The hit-test flags
// are reset even when the mode is already right, because maybeEditDrawing leaves flags of its own
// behind in select mode. A caller that wants other flags must set them after this call.
bool ContentToolMode::setPcMode(int mode)
{
    SX::Viewer::IToolStatePageContent* pc = sxToolStatePageContent();
    if (!pc)
        return false;
    const int current = pcMode();
    if (current != mode) {
        qCDebug(lcToolsContent).noquote() << " - invoke sxToolPageContent->set_Mode(" + SX::Debug::toolPcModeToString(mode) +
                                                 "), prev PcMode is"
                                          << SX::Debug::toolPcModeToString(current);
        qCInfo(lcTools).noquote() << "SetToolPcMode:" << SX::Debug::toolPcModeToString(mode);
        QString error;
        // On failure the hit-test flags are left untouched as well.
        if (!SX::guardedWithCode(QStringLiteral("sxToolStatePageContent->set_Mode()"), [pc, mode] { pc->set_Mode(mode); }, error)) {
            qCWarning(lcToolsContent).noquote() << "sxToolStatePageContent->set_Mode(" << SX::Debug::toolPcModeToString(mode)
                                                << "failed!" << error;
            return false;
        }
        updateTrackerStyle();
    }
    const unsigned hitTest =
        SX::guarded(QStringLiteral("sxToolStatePageContent->get_HitTest()"), [pc] { return pc->get_HitTest(); }, unsigned(SX::ht_none));
    if (hitTest != SX::ht_none) {
        qCDebug(lcToolsContent).noquote() << " - invoke sxToolPageContent->set_HitTest(" << SX::Debug::hitTestToString(SX::ht_none);
        SX::guarded(QStringLiteral("sxToolStatePageContent->set_HitTest()"), [pc] { pc->set_HitTest(SX::ht_none); });
    }
    return true;
}

// Selects or deselects one object in the engine. Null objects and ones that no longer exist are
// refused with a warning, so callers may pass the result of a cast straight in. The mode's own
// selection list isn't touched: updateSelection has to follow, once for a whole batch.
bool ContentToolMode::setObjectSel(SX::Content::IObjectTrunk* object, bool selected, bool primary)
{
    if (!object) {
        qCWarning(lcTools) << "SelObj:" << "sxObj is null!";
        return false;
    }
    if (!exists(object)) {
        qCWarning(lcTools) << "SelObj:" << "sxObj not exists!";
        return false;
    }
    SX::Content::IRichObject* rich =
        SX::guarded(QStringLiteral("sxObjTrunk->GetTargetObject()"), [object] { return object->GetTargetObject(); }, nullptr);
    if (!rich) {
        qCWarning(lcTools) << "SelObj:" << "sxRichObj is null!";
        return false;
    }
    SX::Viewer::IToolStatePageContent* pc = sxToolStatePageContent();
    if (!pc)
        return false;
    const int richType = SX::guarded(QStringLiteral("sxRichObject->get_RichType()"), [rich] { return rich->get_RichType(); }, -1);
    qCInfo(lcTools) << "SelObj:" << richType << "sel:" << selected << "prim" << primary;
    QString error;
    if (!SX::guardedWithCode(QStringLiteral("SetObjectSel"), [&] { pc->SetObjectSel(object, selected, primary); }, error)) {
        qCWarning(lcTools).noquote() << "SetObjectSel failed" << error;
        return false;
    }
    return true;
}

// The closing steps after a click has changed the selection. The list is updated before the
// repaint, so that the repaint already finds the new selection.
void ContentToolMode::commonTail()
{
    updateSelection();
    if (doc)
        doc->invalidateViewerImmediately(false, false);
    queueMaybeEditDrawing();
}

void ContentToolMode::queueMaybeEditDrawing()
{
    // With this as its context object, the timer doesn't fire once the mode has been destroyed.
    // The selection may change before it fires, which is why maybeEditDrawing reads it all again.
    QTimer::singleShot(0, this, [this] { maybeEditDrawing(); });
}

// Prepares the engine's tool state for the current tool: flags and multiple selection first, then
// select mode, then the objects the tool can't work on are dropped, and last comes the tool's own
// start. It stops early when the engine has no page-content state.
void ContentToolMode::onSxToolStateChanged(SX::Viewer::IToolState* state)
{
    AbstractToolMode::onSxToolStateChanged(state);
    SX::Viewer::IToolStatePageContent* pc = sxToolStatePageContent();
    if (!pc)
        return;
    qCDebug(lcToolsContent).noquote() << "Begin setup sxToolContent. Current sxToolMode:" << SX::Debug::toolPcModeToString(pcMode());
    SX::guarded(QStringLiteral("sxToolStatePageContent set-up"), [pc] {
        if (pc->get_HitTest() != SX::ht_none)
            pc->set_HitTest(SX::ht_none);
        if (!pc->get_MultiSelect()) {
            qCDebug(lcToolsContent) << " - invoke sxToolStatePageContent->set_MultiSelect(true)";
            pc->set_MultiSelect(true);
        }
    });
    setPcMode(SX::Viewer::tool_pc_mode_select);
    // A tool switch keeps only what the new tool works on.
    const quint64 kinds = acceptedObjectKinds();
    // Gathered first and deselected afterwards, since deselecting during the loop would shift the
    // indexes: with three objects selected, dropping index 0 moves the third to index 1, and it
    // would be passed over.
    QList<SX::ObjPtr<SX::Content::IObjectTrunk>> dropped;
    for (unsigned i = 0, count = selectionCount(); i < count; ++i) {
        SX::ObjPtr<SX::Content::IObjectTrunk> object = selectedTrunk(i);
        if (object && !(objectTypeOf(object.get()) & kinds))
            dropped.append(object);
    }
    for (const SX::ObjPtr<SX::Content::IObjectTrunk>& object : dropped)
        setObjectSel(object.get(), false, false);
    if (!dropped.isEmpty())
        updateSelection();
    switch (toolType()) {
    case Enums::ToolType::ContentEditTextTool:
        if (selectionCount() > 0) {
            // The primary object is fetched and held before the selection is cleared, because
            // afterwards the engine could no longer name it. The clearing is needed as
            // startEditText refuses a selection of several objects.
            SX::ObjPtr<SX::Content::IObjectTrunk> primary;
            SX::guarded(QStringLiteral("sxToolStatePageContent->get_PrimaryIndex()"), [&] {
                const int index = pc->get_PrimaryIndex();
                if (index >= 0 && unsigned(index) < pc->get_SelectionCount())
                    primary = pc->GetSelection(unsigned(index));
            });
            clearSelection();
            if (primary && isTextObject(primary.get()))
                startEditText(primary.get());
        }
        break;
    case Enums::ToolType::ContentAddImageTool:
        queueImageInsertion();
        break;
    default:
        queueMaybeEditDrawing();
        break;
    }
    qCDebug(lcToolsContent) << "End setup sxToolContent";
}

// Returns true when the click is used up and false when the engine shall go on with it. The base
// class is asked first, then handles, page and object are looked at in that order.
bool ContentToolMode::onLeftMouseDown(const QPoint& viewPos, bool ctrl)
{
    if (AbstractToolMode::onLeftMouseDown(viewPos, ctrl))
        return true;
    // Forgets the start of an earlier selection rectangle, so that one that was never finished
    // can't go on with this press.
    m_multiselectStart = QPoint();
    SX::Viewer::IToolStatePageContent* pc = sxToolStatePageContent();
    // Dragging a handle is the engine's work, so the click passes through and the selection stays.
    if (!pc || isHandleZone(trackerZoneUnderCursor))
        return false;
    const int page = pageIndexAtViewPos(SX::fromQPoint(viewPos));
    TraceLogger trace(leftMouseDownLine(pc, page, ctrl), "ContentToolMode::onLeftMouseDown", lcTools(), QtDebugMsg);
    if (!takeClickPage(pc, page))
        return true;

    // Must live until the end of the click, as object is only a plain pointer to what it holds.
    SX::ObjPtr<SX::IRefObject> found = contentObjectUnderCursor();
    SX::Content::IObjectTrunk* object = asTrunk(found.get());
    ClickOutcome outcome;
    const Enums::ToolType tool = toolType();
    if (tool == Enums::ToolType::ContentSelectTool)
        outcome = selectToolClick(object, viewPos, ctrl);
    else if (tool == Enums::ToolType::ContentEditTextTool)
        outcome = editTextToolClick(object, viewPos);
    else if (isDrawTool(tool))
        outcome = drawToolClick(object, tool);
    qCDebug(lcToolsContent) << "End Left mouse down click process. Eat:" << outcome.consume;
    // A new text editor settles before the engine sees the rest of the click.
    if (outcome.settle)
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    return outcome.consume;
}

// Built before takeClickPage runs, so it shows the tool's page as it was before the click; the
// clicked page is added only when it differs.
QString ContentToolMode::leftMouseDownLine(SX::Viewer::IToolStatePageContent* pc, int page, bool ctrl) const
{
    const int toolPage = SX::guarded(QStringLiteral("sxToolState->get_Page()"), [pc] { return pc->get_Page(); }, -1);
    QString line = QStringLiteral("LeftMouseDown: %1, %2, %3, toolPage:%4")
                       .arg(Enums::keyName(toolType()), SX::Debug::toolModeToString(SX::Viewer::tool_mode_page_content),
                            SX::Debug::toolPcModeToString(pcMode()))
                       .arg(toolPage);
    if (page != toolPage)
        line += QStringLiteral(", clickedPage:%1").arg(page);
    line += QStringLiteral(", zone:") + Enums::keyName(trackerZoneUnderCursor);
    if (ctrl)
        line += QStringLiteral(", ctrl: true");
    return line;
}

// Moves the engine's tool to the clicked page. On false the selection has been cleared and the
// caller consumes the click.
bool ContentToolMode::takeClickPage(SX::Viewer::IToolStatePageContent* pc, int page)
{
    if (!isPageEditable(page)) {
        clickOutsidePage(nullptr);
        // -1 means that no page was hit at all; only clicks on a real page that can't be edited
        // are counted.
        if (page != -1 && doc)
            BadPdfMetrics::countFailedPageClick(doc->fileInfo(), page);
        return false;
    }
    ensureSxToolPage(unsigned(page));
    // The page is read back to make sure the move took place. Otherwise the click would go on with
    // the tool still on another page.
    if (SX::guarded(QStringLiteral("sxToolState->get_Page()"), [pc] { return pc->get_Page(); }, -1) != page) {
        clickOutsidePage("Can't set toolPc page. End Left mouse down click process");
        return false;
    }
    return true;
}

// With a warning the click counts as a failure and is logged as critical; with null it is an
// ordinary click beside the page. The selection is cleared in both cases.
void ContentToolMode::clickOutsidePage(const char* warning)
{
    if (!selection.items.isEmpty()) {
        qCDebug(lcToolsContent) << " - click outside page: invoke clearSelection()";
        clearSelection();
    } else {
        qCDebug(lcToolsContent) << " - click outside page: no selection, ignore click.";
    }
    if (warning)
        qCCritical(lcToolsContent) << warning;
    else
        qCDebug(lcToolsContent) << "End Left mouse down click process";
}

// Looks at the mode's own list, not at the engine's count, and leaves the engine alone when the
// list is empty. A null text clears without a log line.
void ContentToolMode::clearSelectionSaying(const char* text)
{
    if (selection.items.isEmpty())
        return;
    if (text)
        qCDebug(lcToolsContent) << text;
    clearSelection();
}

// The order of the cases matters. Ctrl is tested before the selected state so that a selected
// object can be toggled off, and a selected object is left alone before the code that clears the
// selection, so that the engine can start dragging it.
ContentToolMode::ClickOutcome ContentToolMode::selectToolClick(SX::Content::IObjectTrunk* object, const QPoint& viewPos, bool ctrl)
{
    if (!object) {
        clearSelectionSaying(" - clear current selection");
        qCDebug(lcToolsContent) << " - remember point to start multiselect:" << viewPos;
        // Marks the start of a selection rectangle: onMouseMove draws it, onLeftMouseUp selects
        // what lies in it. The click itself isn't consumed.
        m_multiselectStart = viewPos;
        return {};
    }
    if (ctrl)
        return toggleClickedObject(object);
    if (isSelected(object)) {
        qCDebug(lcToolsContent) << " - click on already selected object. Continue sdk workflow";
        return {};
    }
    // While one text is being edited, a click on another moves the editor there at once. The
    // selection is cleared first, since startEditText accepts none or that same object only.
    if (pcMode() == SX::Viewer::tool_pc_mode_edit_text && isTextObject(object)) {
        clearSelection();
        qCDebug(lcToolsContent) << " - change texteditor target";
        startEditText(object);
        commonTail();
        // Not consumed, but to be settled: pending events run first, and then the engine receives
        // the click in the new editor.
        return {false, true};
    }
    clearSelectionSaying(" - clear current selection before set new: invoke clearSelection()");
    qCDebug(lcToolsContent).nospace() << " - select clicked object: invoke sxToolStatePageContent->SetObjectSel(" << object << "true, true)";
    setObjectSel(object, true, true);
    commonTail();
    // Consumed, so that the engine doesn't act on the same click as well.
    return {true, false};
}

// Adds the object to the selection or takes it out. Adding goes back to select mode first, while
// taking out leaves the mode alone. An added object also becomes the primary one, as the new state
// is passed for both flags.
ContentToolMode::ClickOutcome ContentToolMode::toggleClickedObject(SX::Content::IObjectTrunk* object)
{
    const bool newState = !isSelected(object);
    if (newState)
        setPcMode(SX::Viewer::tool_pc_mode_select);
    qCDebug(lcToolsContent).nospace() << " - toggle selection state: invoke sxToolStatePageContent->SetObjectSel(" << object << ","
                                      << newState << "," << newState << ")";
    setObjectSel(object, newState, newState);
    commonTail();
    return {true, false};
}

// A click on the edited text goes to the engine, and one on another text moves the editor there.
// On empty space the first click only ends the current selection; with nothing selected, a click
// adds a new text. Leaving a text and adding the next one therefore takes two clicks.
ContentToolMode::ClickOutcome ContentToolMode::editTextToolClick(SX::Content::IObjectTrunk* object, const QPoint& viewPos)
{
    if (object && isSelected(object)) {
        qCDebug(lcToolsContent) << " - click on editor, continue sdk workflow";
        return {};
    }
    if (object) {
        clearSelectionSaying(" - clear current selection");
        startEditText(object);
        commonTail();
        return {false, true};
    }
    if (selection.items.isEmpty()) {
        addTextAt(viewPos);
        return {true, false};
    }
    qCDebug(lcToolsContent) << " - clear current selection";
    clearSelection();
    commonTail();
    return {true, false};
}

// An existing shape is selected rather than drawn over, and one already selected is left to the
// engine for editing.
ContentToolMode::ClickOutcome ContentToolMode::drawToolClick(SX::Content::IObjectTrunk* object, Enums::ToolType tool)
{
    if (object && isSelected(object)) {
        qCDebug(lcToolsContent) << " - click on shape editor, continue sdk workflow";
        return {};
    }
    if (object) {
        clearSelectionSaying(nullptr);
        setObjectSel(object, true, true);
        commonTail();
        return {true, false};
    }
    // Empty page space starts a new drawing of the tool's kind; the engine takes the drag from here.
    clearSelectionSaying(" - clear current selection");
    if (tool == Enums::ToolType::ContentDrawRectTool) {
        qCDebug(lcToolsContent) << " - begin draw rect";
        setPcMode(SX::Viewer::tool_pc_mode_add_rect);
    } else if (tool == Enums::ToolType::ContentDrawCircleTool) {
        qCDebug(lcToolsContent) << " - begin draw ellipse";
        setPcMode(SX::Viewer::tool_pc_mode_add_ellipse);
    } else {
        qCDebug(lcToolsContent) << " - begin draw line/arrow";
        // Lines and arrows share one engine sub-mode, so this branch serves both tools.
        setPcMode(SX::Viewer::tool_pc_mode_add_line);
    }
    return {};
}

// Draws the selection rectangle while a start point is set. The move isn't consumed. When the
// mouse comes back close to the start, the rectangle is wiped again.
bool ContentToolMode::onMouseMove(const QPoint& viewPos)
{
    if (AbstractToolMode::onMouseMove(viewPos))
        return true;
    if (m_multiselectStart.isNull())
        return false;
    const QRect rect = normalisedRect(m_multiselectStart, viewPos);
    if (beyondThreshold(rect))
        drawSelectionRect(rect);
    else
        clearSelectionRect();
    return false;
}

// Ends a selection rectangle and selects what it covers. The release is passed on to the engine
// here, whether or not something was found.
bool ContentToolMode::onLeftMouseUp(const QPoint& viewPos)
{
    if (AbstractToolMode::onLeftMouseUp(viewPos))
        return true;
    if (!sxToolStatePageContent() || m_multiselectStart.isNull())
        return false;
    clearSelectionRect();
    const QRect rect = normalisedRect(m_multiselectStart, viewPos);
    // The page comes from where the drag began, so a rectangle drawn across two pages finds
    // objects on the first one only.
    const int page = pageIndexAtViewPos(SX::fromQPoint(m_multiselectStart));
    if (beyondThreshold(rect) && doc && page >= 0) {
        SX::Content::IRichContent* content = doc->sxRichContent(unsigned(page), "onLeftMouseUp");
        SX::SafePtr<SX::Content::IObjectFinder> finder = content ? SX::Utils::getSxObjectFinder(content, "onLeftMouseUp") : nullptr;
        if (finder.isNull()) {
            qCWarning(lcToolsContent) << "Can't create object finder for page:" << page << doc;
        } else {
            const SX::sx_rect area = mapViewRectToPage(SX::fromQRect(rect), page);
            const QList<SX::ObjPtr<SX::IRefObject>> found =
                SX::Utils::findSxObjects(finder.get(), area, acceptedObjectKinds(), false, "onLeftMouseUp");
            if (!found.isEmpty()) {
                // Clearing and select mode come before the loop, so that the objects found make up
                // the whole selection. If nothing was found, neither is touched.
                clearSelection();
                setPcMode(SX::Viewer::tool_pc_mode_select);
                for (const SX::ObjPtr<SX::IRefObject>& object : found)
                    setObjectSel(asTrunk(object.get()), true, true);
                commonTail();
            }
            finder.release();
        }
        // Given back after the last use of the content, whether or not a finder could be made.
        if (content)
            SX::guarded(QStringLiteral("sxRichContent->Release()"), [content] { content->Release(); });
    }
    m_multiselectStart = QPoint();
    return false;
}

// Starts text editing in the select tool, but only on a text object that is the whole selection,
// since startEditText would refuse anything else.
bool ContentToolMode::onLeftMouseDoubleclick(const QPoint& viewPos)
{
    if (!sxToolStatePageContent() || isHandleZone(trackerZoneUnderCursor) || toolType() != Enums::ToolType::ContentSelectTool ||
        pcMode() == SX::Viewer::tool_pc_mode_edit_text)
        return false;
    SX::ObjPtr<SX::IRefObject> found = contentObjectUnderCursor();
    SX::Content::IObjectTrunk* object = asTrunk(found.get());
    if (!object || selection.items.size() != 1 || !isSelected(object) || !isTextObject(object))
        return false;
    qCDebug(lcToolsContent) << "Start edit text by doubleclick:" << object;
    startEditText(object);
    // The double click is consumed, so the new editor hasn't seen it. A plain click is sent
    // afterwards at the same place, once the current event is over, to let the engine put the
    // caret there.
    QTimer::singleShot(0, this, [this, viewPos] { sendClickToViewer(viewPos); });
    return true;
}

void ContentToolMode::sendClickToViewer(const QPoint& viewPos)
{
    if (viewPos.isNull())
        return;
    // Lets the editor settle while real mouse and key input waits. The host is looked up only
    // afterwards, as these events may change things.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    ViewerHostWidget* host = doc ? doc->viewerHostWidget() : nullptr;
    wynwin::HWND hwnd = host ? host->sxHwnd() : nullptr;
    if (!hwnd)
        return;
    // Mouse messages carry x in the low 16 bits and y in the high ones: (300, 200) becomes
    // 0x00C8012C. The masks keep a negative x from spilling into y.
    const wynwin::LPARAM position = wynwin::LPARAM((viewPos.x() & 0xFFFF) | ((viewPos.y() & 0xFFFF) << 16));
    // SendMessageW returns only after the window has handled the message, so press and release
    // arrive in order. The release has no button flag because the button is up by then.
    wynwin::SendMessageW(hwnd, wynwin::WM_LBUTTONDOWN, wynwin::MK_LBUTTON, position);
    wynwin::SendMessageW(hwnd, wynwin::WM_LBUTTONUP, 0, position);
}

// Selects an object from code rather than by a click. Non-exclusive selection adds to what is
// there, exclusive selection leaves only this object, and navigate scrolls to it.
void ContentToolMode::select(unsigned page, SX::IRefObject* object, bool navigate, bool exclusive)
{
    SX::Content::IObjectTrunk* trunk = asTrunk(object);
    if (!exists(trunk)) {
        qCDebug(lcToolsContent) << "Trying to select null object. Ignore.";
        return;
    }
    SX::Viewer::IToolStatePageContent* pc = sxToolStatePageContent();
    if (!pc)
        return;
    const unsigned count = selectionCount();
    if (isSelected(trunk)) {
        if (exclusive && count > 1) {
            // Made primary first, because the clearing that follows keeps the primary selection
            // and drops the rest.
            setObjectSel(trunk, true, true);
            qCInfo(lcTools) << "Remain SxToolPc primary selection";
            SX::guarded(QStringLiteral("sxToolStatePageContent->ClearSelection(true)"), [pc] { pc->ClearSelection(true); });
            updateSelection();
            queueMaybeEditDrawing();
            return;
        }
    } else if (isPageEditable(int(page))) {
        if (exclusive) {
            qCDebug(lcToolsContent) << "Clear selection before select" << trunk << "selCount:" << count;
            clearSelection();
        } else {
            qCDebug(lcToolsContent) << "Begin select" << trunk << "selCount:" << count;
        }
        // The current tool stays if it accepts the object and the selection isn't exactly one
        // object. Adding a second object to a single one goes through the select tool instead;
        // with none selected, or with several already, the page is all that has to be ensured.
        if ((objectTypeOf(trunk) & acceptedObjectKinds()) && selectionCount() != 1) {
            ensureSxToolPage(page);
        } else {
            const int toolPage = SX::guarded(QStringLiteral("sxToolState->get_Page()"), [pc] { return pc->get_Page(); }, -1);
            // Changing tool, mode or page can drop the selection, so it is held here and put back
            // afterwards. This is done only when the tool is already on the object's page.
            QList<SX::ObjPtr<SX::Content::IObjectTrunk>> kept;
            if (toolPage == int(page)) {
                for (unsigned i = 0, n = selectionCount(); i < n; ++i)
                    kept.append(selectedTrunk(i));
            }
            if (toolType() != Enums::ToolType::ContentSelectTool)
                begin(Enums::ToolType::ContentSelectTool);
            setPcMode(SX::Viewer::tool_pc_mode_select);
            ensureSxToolPage(page);
            if (!kept.isEmpty()) {
                qCDebug(lcToolsContent) << "Restore selection" << kept.size();
                for (const SX::ObjPtr<SX::Content::IObjectTrunk>& o : kept)
                    setObjectSel(o.get(), true, true);
            }
        }
        setObjectSel(trunk, true, true);
        updateSelection();
        queueMaybeEditDrawing();
    }
    // An object on a page that can't be edited isn't selected above, but it is still scrolled to.
    if (!navigate || !doc)
        return;
    SX::sx_rect box{0, 0, 0, 0};
    const bool boxed = SX::guarded(QStringLiteral("sxObject->GetBBox()"), [&] {
        SX::Content::IRichObject* rich = PropertyObjects::asRichObject(trunk);
        if (!rich)
            return false;
        SX::sx_matrix m{1, 0, 0, 1, 0, 0};
        // The object's own transform goes into the box, so that the box is in the coordinates
        // gotoRect needs.
        rich->get_Transform(&m);
        rich->GetBBox(m, &box);
        return true;
    }, false);
    if (boxed)
        doc->gotoRect(page, SX::toQRectF(box));
}

// Shows beforehand what a click would do, so its cases have to stay in step with onLeftMouseDown
// and its helpers. Handles come first, except while text is edited.
CursorsProvider::CursorType ContentToolMode::cursorForTrackerZone(const SX::sx_point& viewPos) const
{
    const bool editingText = sxToolStatePageContent() && pcMode() == SX::Viewer::tool_pc_mode_edit_text;
    if (isHandleZone(trackerZoneAtViewPos(viewPos)) && !editingText)
        return AbstractToolMode::cursorForTrackerZone(viewPos);
    if (!isPageEditable(pageIndexAtViewPos(viewPos)))
        return CursorsProvider::Arrow;
    using T = Enums::ToolType;
    SX::ObjPtr<SX::IRefObject> object = contentObjectUnderCursor();
    if (object) {
        if ((isTextObject(object.get()) && editingText) || toolType() == T::ContentEditTextTool)
            return CursorsProvider::IBeam;
        return isSelected(object.get()) ? CursorsProvider::Move : CursorsProvider::SelectArrow;
    }
    // Matches editTextToolClick: a click on empty space adds text only when nothing is selected,
    // and otherwise just ends the selection.
    if (toolType() == T::ContentEditTextTool)
        return selection.items.isEmpty() ? CursorsProvider::AddText : CursorsProvider::Arrow;
    if (isDrawTool(toolType()))
        return CursorsProvider::Crosshair;
    return CursorsProvider::Arrow;
}

// ---- editing the selection

void ContentToolMode::startEditText(SX::Content::IObjectTrunk* object)
{
    if (!sxToolStatePageContent()) {
        qCCritical(lcToolsContent) << "m_sxToolStatePageContent is null!";
        return;
    }
    if (!isTextObject(object)) {
        qCCritical(lcToolsContent) << "sxObjTrunk is not a text object!";
        return;
    }
    // The editor works on exactly one object. An empty selection takes the object in, a single one
    // must already be this object, and several are refused. Callers therefore clear other
    // selections first; a refusal is only logged and isn't reported to them.
    const unsigned count = selectionCount();
    bool start = false;
    if (count == 0) {
        start = setObjectSel(object, true, true);
        if (!start)
            qCCritical(lcToolsContent) << "Can't select object! Can't start edit text";
    } else if (count == 1) {
        SX::ObjPtr<SX::Content::IObjectTrunk> selected = selectedTrunk(0);
        start = SX::isSameObject(selected.get(), object);
        if (!start)
            qCCritical(lcToolsContent) << "SelObject is not equals sxObjTrunk! Can't start edit text";
    } else {
        qCCritical(lcToolsContent) << "SelObjects count is" << count << "! Can't start edit text";
    }
    if (!start)
        return;
    setPcMode(SX::Viewer::tool_pc_mode_edit_text);
    // Typing into a text object that was only just created doesn't count as editing an existing
    // one.
    if (m_newlyCreatedTextObject.isNull())
        SessionMetrics::countEditText();
}

// Works only with a single selected text object whose editor is already open; unlike startEditText
// it opens none. Positions past the end of the text are clamped.
bool ContentToolMode::moveTextCursor(unsigned start, unsigned end)
{
    SX::Viewer::IToolStatePageContent* pc = sxToolStatePageContent();
    if (!pc || selectionCount() != 1)
        return false;
    SX::ObjPtr<SX::Content::IObjectTrunk> object = selectedTrunk(0);
    SX::Content::IRichObject* rich = richObjectOf(object.get());
    if (!rich || SX::guarded(QStringLiteral("sxRichObject->get_RichType()"), [rich] { return rich->get_RichType(); }, -1) !=
                     SX::rich_type_text)
        return false;
    SX::Viewer::IRichTextEditor* editor =
        SX::guarded(QStringLiteral("sxToolStatePageContent->get_TextEditor()"), [pc] { return pc->get_TextEditor(); }, nullptr);
    if (!editor)
        return false;
    const unsigned length = SX::guarded(QStringLiteral("sxRichTextEditor->get_Length()"), [editor] { return editor->get_Length(); }, 0u);
    QString error;
    if (start == end) {
        // In a text of length 5, start = end = 9 gives caret 5.
        const unsigned caret = std::min(start, length);
        if (SX::guarded(QStringLiteral("sxRichTextEditor->get_Caret()"), [editor] { return editor->get_Caret(); }, caret) != start &&
            !SX::guardedWithCode(QStringLiteral("sxRichTextEditor->set_Caret()"), [editor, caret] { editor->set_Caret(caret); }, error)) {
            qCWarning(lcToolsContent).noquote() << "sxRichTextEditor->set_Caret(" << caret << ") failed!" << error;
            return false;
        }
        return true;
    }
    // In a text of length 5, the range 2 to 9 becomes 2 to 5.
    const unsigned s = std::min(start, length);
    const unsigned e = std::min(end, length);
    unsigned selStart = 0, selEnd = 0;
    SX::guarded(QStringLiteral("sxRichTextEditor selection"), [&] {
        selStart = editor->get_SelStart();
        selEnd = editor->get_SelEnd();
    });
    if (selStart == s && selEnd == e)
        return true;
    if (!SX::guardedWithCode(QStringLiteral("sxRichTextEditor->SetSelection()"), [editor, s, e] { editor->SetSelection(s, e); }, error)) {
        qCWarning(lcToolsContent).noquote() << "sxRichTextEditor->SetSelection(" << s << "," << e << ") failed!" << error;
        return false;
    }
    return true;
}

// Puts a single selected shape into the state in which it can be reshaped: rectangles and circles
// get the shape mode, lines and arrows stay in select mode with hit-test flags of their own.
// Returns false when there is no such shape or the mode couldn't be set.
bool ContentToolMode::maybeEditDrawing()
{
    SX::Viewer::IToolStatePageContent* pc = sxToolStatePageContent();
    if (!pc || selectionCount() != 1)
        return false;
    SX::ObjPtr<SX::Content::IObjectTrunk> object = selectedTrunk(0);
    const quint64 kind = objectTypeOf(object.get());
    if (kind >> 32)
        return false;
    if (kind == SX::ObjectTypes::ContentRect || kind == SX::ObjectTypes::ContentCircle)
        return setPcMode(SX::Viewer::tool_pc_mode_edit_shape);
    if (kind == SX::ObjectTypes::ContentLine || kind == SX::ObjectTypes::ContentArrow) {
        // Must come before the flags are set, since setPcMode resets them to none and would wipe
        // them if called later.
        const bool result = setPcMode(SX::Viewer::tool_pc_mode_select);
        const unsigned hitTest =
            SX::guarded(QStringLiteral("sxToolStatePageContent->get_HitTest()"), [pc] { return pc->get_HitTest(); }, unsigned(SX::ht_none));
        if (hitTest != LineHitTest) {
            qCDebug(lcToolsContent).noquote() << " - invoke sxToolPageContent->set_HitTest(" << SX::Debug::hitTestToString(LineHitTest);
            SX::guarded(QStringLiteral("sxToolStatePageContent->set_HitTest()"), [pc] { pc->set_HitTest(LineHitTest); });
        }
        return result;
    }
    return false;
}

// With undo, a command on the stack does the removal; without it, the object is taken out of its
// parent collection directly. Nothing happens for a null object, an uneditable page or an object
// without a trunk.
void ContentToolMode::removeObject(unsigned page, SX::Content::IRichObject* rich, bool withUndo)
{
    if (!rich || !isPageEditable(int(page)))
        return;
    SX::ObjPtr<SX::Content::IObjectTrunk> trunk(
        SX::guarded(QStringLiteral("sxRichObject->GetTrunk()"), [rich] { return rich->GetTrunk(); }, nullptr));
    if (!trunk)
        return;
    // Done before the removal, so that the mode doesn't go on pointing at an object that has left
    // the page.
    clearObjectUnderCursor(trunk.get());
    if (withUndo) {
        UndoStack* stack = doc ? doc->undoStack() : nullptr;
        if (!stack)
            return;
        // An empty text object has a command of its own. The type is compared first, so the cast
        // to a text is reached only for one.
        const bool emptyText = SX::guarded(QStringLiteral("sxRichText->get_Length()"), [rich] {
            return rich->get_RichType() == SX::rich_type_text && static_cast<SX::Content::IRichText*>(rich)->get_Length() == 0;
        }, false);
        if (emptyText)
            stack->pushContentTextObjectRemove(page, trunk.get());
        else
            stack->pushContentRemoveObjectCommand(page, trunk.get());
        return;
    }
    SX::guarded(QStringLiteral("sxRichCollection->Remove()"), [rich] {
        SX::Content::IRichObjectCollection* parent = rich->get_Parent();
        // The index is looked up at the moment of removal, as earlier removals shift it. -1 covers
        // both a missing parent and an object its parent doesn't list.
        const int index = parent ? parent->IndexOf(rich) : -1;
        if (index >= 0)
            parent->Remove(unsigned(index));
    });
}

// Returns false whenever the key isn't used here, so that it can be handled elsewhere.
bool ContentToolMode::onDeletePressed()
{
    if (!sxToolStatePageContent())
        return false;
    // Delete belongs to the text being edited: the engine's editor removes the character.
    if (pcMode() == SX::Viewer::tool_pc_mode_edit_text)
        return false;
    const unsigned count = selectionCount();
    if (count == 0)
        return false;
    SX::Viewer::IToolState* state = sxToolState();
    const int page = SX::guarded(QStringLiteral("sxToolState->get_Page()"), [state] { return state->get_Page(); }, -1);
    if (!isPageEditable(page))
        return false;
    // Leaves the shape mode before the objects go, so that the engine isn't left editing a shape
    // that is no longer there.
    setPcMode(SX::Viewer::tool_pc_mode_select);
    UndoStack* stack = doc ? doc->undoStack() : nullptr;
    // Several removals are grouped so that one undo brings them all back; a single one needs no
    // group. The scope has to stay open until the loop below is done.
    MacroScope macro(stack, QStringLiteral("Content: Remove multiple objects"), count > 1);
    // Collected and held beforehand, because each removal can shrink the engine's selection and an
    // index would then name another object.
    QList<SX::ObjPtr<SX::Content::IObjectTrunk>> objects;
    for (unsigned i = 0; i < count; ++i)
        objects.append(selectedTrunk(i));
    for (int i = objects.size() - 1; i >= 0; --i) {
        if (SX::Content::IRichObject* rich = richObjectOf(objects.at(i).get()))
            removeObject(unsigned(page), rich, true);
    }
    return true;
}
