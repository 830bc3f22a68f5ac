/*
 * Keeps the tool modes of one document, decides which is current and feeds it the viewer's events.
 * Every tool type maps to a tool mode object, and one object serves all types of its mode. A
 * request for a mode is turned into a tool type and goes through setCurrentToolType(), where
 * permissions may replace it with a hand tool before the old mode is ended and the new one begun.
 * Viewer events pass through onSxViewerEvent(), which refreshes the cached tool state before the
 * current tool sees them. Listeners hear of changes through notifyToolChanged().
 */
#include "core/toolmodesprovider.h"

#include "core/abstracttoolmode.h"
#include "core/docsecurity.h"
#include "core/docwrapper.h"
#include "core/toolmodes/annotstoolmode.h"
#include "core/toolmodes/contenttoolmode.h"
#include "core/toolmodes/formstoolmode.h"
#include "core/viewerhostwidget.h"
#include "shared/logging.h"
#include "sx/sxexceptions.h"
#include "sx/sxobjecttypes.h"

#include <wyndesktopapp/wynlogger.h>

#include <sx/sxcontent.h>
#include <sx/sxenums.h>
#include <sx/sxviewer.h>

// The ranges have to agree with the table the constructor fills: type 8 is still content and 9
// already annotations, 24 is the last annotation type, 25 and 26 are forms and 27 is page
// managing. Any other value, such as 28, gives Null. A new tool type needs both places changed.
Enums::ToolMode toolModeForToolType(Enums::ToolType type)
{
    const int value = int(type);
    if (value >= 1 && value <= 8)
        return Enums::ToolMode::ContentMode;
    if (value >= 9 && value <= 24)
        return Enums::ToolMode::AnnotsMode;
    if (value == 25 || value == 26)
        return Enums::ToolMode::FormsMode;
    if (value == 27)
        return Enums::ToolMode::ManagePagesMode;
    return Enums::ToolMode::Null;
}

// The three editing modes start with their select tool. A mode not listed gives Null, which
// getTool() resolves to the null tool.
Enums::ToolType defaultToolTypeForToolMode(Enums::ToolMode mode)
{
    switch (mode) {
    case Enums::ToolMode::ContentMode: return Enums::ToolType::ContentSelectTool;
    case Enums::ToolMode::AnnotsMode: return Enums::ToolType::AnnotsSelectTool;
    case Enums::ToolMode::FormsMode: return Enums::ToolType::FormsSelectTool;
    case Enums::ToolMode::ManagePagesMode: return Enums::ToolType::ManagePagesDummyTool;
    default: return Enums::ToolType::Null;
    }
}

// Page managing has no hand tool, so its type is never reported as one.
bool isHandTool(Enums::ToolType type)
{
    return type == Enums::ToolType::ContentHandTool || type == Enums::ToolType::AnnotsHandTool ||
           type == Enums::ToolType::FormsHandTool;
}

namespace {

// The tool the permissions leave of the requested one. Without security nothing may be changed.
Enums::ToolType permittedToolType(Enums::ToolType type, const DocSecurity* security)
{
    // Hand tools are what a refused request falls back to, so they pass without a permission test.
    if (isHandTool(type))
        return type;
    switch (toolModeForToolType(type)) {
    case Enums::ToolMode::ContentMode:
        // A refused tool becomes the hand tool of the same mode, so the user still arrives in the
        // mode asked for. A null security object counts as refusal.
        return security && security->canModifyContent() ? type : Enums::ToolType::ContentHandTool;
    case Enums::ToolMode::AnnotsMode:
        return security && security->canModifyAnnots() ? type : Enums::ToolType::AnnotsHandTool;
    case Enums::ToolMode::FormsMode:
        return security && security->canFillForms() ? type : Enums::ToolType::FormsHandTool;
    default:
        return type;
    }
}

Enums::ToolType handToolOf(Enums::ToolMode mode)
{
    switch (mode) {
    case Enums::ToolMode::ContentMode: return Enums::ToolType::ContentHandTool;
    case Enums::ToolMode::AnnotsMode: return Enums::ToolType::AnnotsHandTool;
    case Enums::ToolMode::FormsMode: return Enums::ToolType::FormsHandTool;
    // Modes without a hand tool of their own, such as page managing, get their default tool.
    default: return defaultToolTypeForToolMode(mode);
    }
}

} // namespace

// The document is the QObject parent and so deletes the provider along with itself.
ToolModesProvider::ToolModesProvider(DocWrapper* doc)
    : QObject(doc)
    , m_doc(doc)
{
    m_nullTool = new AbstractToolMode(this);
    m_tools[int(Enums::ToolType::Null)] = m_nullTool;
    AbstractToolMode* content = new ContentToolMode(this);
    // All eight types share one object, which is why setCurrentToolType() can go from one content
    // tool to another with begin() alone, without ending the mode.
    for (int t = 1; t <= 8; ++t)
        m_tools[t] = content;
    AbstractToolMode* annots = new AnnotsToolMode(this);
    for (int t = 9; t <= 24; ++t)
        m_tools[t] = annots;
    // Applies form filling at once; no tool is current yet, so it starts off.
    AbstractToolMode* forms = new FormsToolMode(this);
    m_tools[int(Enums::ToolType::FormsHandTool)] = forms;
    m_tools[int(Enums::ToolType::FormsSelectTool)] = forms;
    // Page managing runs on the null tool as well. Going between it and Null is therefore a change
    // of type on the same object.
    m_tools[int(Enums::ToolType::ManagePagesDummyTool)] = m_nullTool;
    m_currentTool = m_nullTool;
    qCDebug(lcTools) << "Instance created:" << this << "for" << doc;
}

ToolModesProvider::~ToolModesProvider()
{
    qCDebug(lcTools) << "Instance destroyed:" << this;
}

DocWrapper* ToolModesProvider::docWrapper() const
{
    return m_doc;
}

// Does something only while the annotations mode is current; in other modes the answer is 0.
int ToolModesProvider::createFastAnnot(quint64 objectTypeBits)
{
    auto* annots = dynamic_cast<AnnotsToolMode*>(m_currentTool);
    return annots ? int(annots->createFastAnnot(objectTypeBits)) : 0;
}

// A negative page means that the caller doesn't know it, and the annotation's page is then looked
// up. The mode is switched first because the selection is made by the annotations tool itself.
void ToolModesProvider::switchToSelectAnnotsMode(int page, SX::PDF::IAnnot* annot)
{
    qCDebug(lcTools) << "Begin switchToSelectAnnotsMode(" << annot << ", pageIndex:" << page << ")CurrToolMode:"
                     << currentToolMode() << ", currToolType:" << currentToolType()
                     << " - call setCurrentToolMode(Enums::ToolMode::AnnotsMode)";
    setCurrentToolMode(Enums::ToolMode::AnnotsMode);
    if (auto* annots = dynamic_cast<AnnotsToolMode*>(m_currentTool)) {
        // A failed lookup gives unsigned(-1), which the cast turns back into -1, so the test below
        // skips the selection. The mode stays switched even then.
        if (page < 0 && m_doc)
            page = int(SX::guarded(QStringLiteral("SX::annotPageIndex()"),
                                   [this, annot] { return SX::annotPageIndex(m_doc->sxPdfDocument(), annot); }, unsigned(-1)));
        qCDebug(lcTools) << " - call annotsToolMode->selectAnnot(" << annot << ", page:" << page << "navigate: true)";
        if (page >= 0)
            annots->select(unsigned(page), annot, true, true);
    } else {
        qCWarning(lcTools) << "setCurrentToolMode(Enums::ToolMode::AnnotsMode) failed!";
    }
    qCDebug(lcTools) << " - SelectAnnot finished";
}

void ToolModesProvider::switchToSelectContentMode(unsigned page, SX::Content::IObjectTrunk* object)
{
    qCDebug(lcTools) << "Begin switchToSelectContentMode(" << object << ", pageIndex:" << page << ")CurrToolMode:"
                     << currentToolMode() << ", currToolType:" << currentToolType()
                     << " - call setCurrentToolMode(Enums::ToolMode::ContentMode)";
    // The switch has to come before the selection, as select() goes to whichever tool is current
    // by then. If content mode is already on, its tool stays as it is.
    setCurrentToolMode(Enums::ToolMode::ContentMode);
    if (AbstractToolMode* tool = currentTool()) {
        qCDebug(lcTools) << " - call currentToolMode->select(" << object << "," << page << "true, true)";
        tool->select(page, object, true, true);
    }
    qCDebug(lcTools) << " - switchToSelectContentMode finished";
}

// The switch below only caches and logs. Whatever its type, a non-null event then goes on to the
// current tool, so a case that breaks early does not swallow it.
void ToolModesProvider::onSxViewerEvent(SX::Viewer::IViewerEvent* event)
{
    if (!event)
        return;
    const int type = SX::guarded(QStringLiteral("sxEvent->get_Type()"), [event] { return event->get_Type(); }, 0);
    switch (type) {
    case SX::viewer_event_tool_activity: {
        auto* activity = static_cast<SX::Viewer::IViewerEvent_ToolActivity*>(event);
        SX::Viewer::IToolState* state = SX::guarded(QStringLiteral("sxEvent->get_ToolState()"),
                                                    [activity] { return activity->get_ToolState(); }, nullptr);
        // A missing state gives code 0, and the test below asks for the state again before using
        // it.
        const int code = state ? SX::guarded(QStringLiteral("sxToolState->get_Activity()"), [state] { return int(state->get_Activity()); }, 0) : 0;
        if (state && code == SX::sx_tool_change) {
            const int mode = SX::guarded(QStringLiteral("sxToolState->get_ToolMode()"), [state] { return state->get_ToolMode(); },
                                         int(SX::Viewer::tool_mode_none));
            // Only the engine's own tool modes leave a state behind. None, custom and a failed
            // read of the mode clear the cache, so no pointer from an earlier tool is kept.
            m_cachedSxToolState =
                mode == SX::Viewer::tool_mode_none || mode == SX::Viewer::tool_mode_custom ? nullptr : state;
            // The tool mode takes the cached state from here when the event reaches it below.
            qCDebug(lcTools) << " ** SxViewer's toolState changed to" << mode
                             << ". Cache it and call currentTool->onSxToolStateChanged(" << state << ")";
        }
        break;
    }
    case SX::viewer_event_mouse_activity: {
        auto* mouse = static_cast<SX::Viewer::IViewerEvent_MouseActivity*>(event);
        const unsigned flags = SX::guarded(QStringLiteral("sxEvent->get_MouseCode()"), [mouse] { return mouse->get_MouseCode(); }, 0u);
        // Plain moves are too many to log.
        if ((flags & SX::mouse_act_mask) != SX::mouse_act_move && lcViewerMouse().isDebugEnabled()) {
            // The position is fetched for the log line alone, so the engine call is made only when
            // that category is enabled.
            int x = 0, y = 0;
            SX::guarded(QStringLiteral("sxEvent->GetPosition()"), [&] { mouse->GetPosition(&x, &y); });
            qCDebug(lcViewerMouse) << "Event" << type << "flags:" << Qt::hex << flags << (flags & SX::mouse_act_mask) << Qt::dec
                                   << "sxViewPos:" << QPoint(x, y);
        }
        break;
    }
    case SX::viewer_event_keyboard_activity:
        qCDebug(lcViewerKeyboard) << "Event received, send to" << m_currentTool << type;
        break;
    // These leave no log entry but are still forwarded below.
    case SX::viewer_event_invalidate:
    case SX::viewer_event_change_layout:
    case SX::viewer_event_change_scroll:
    case SX::viewer_event_scroll_canvas:
        break;
    default:
        qCDebug(lcTools) << "Event received, send to" << m_currentTool << type;
        break;
    }
    if (m_currentTool)
        m_currentTool->onSxViewerEvent(event);
}

AbstractToolMode* ToolModesProvider::currentTool() const
{
    return m_currentTool;
}

// Swaps the pointer and nothing else: no permission test, no onEndToolMode() for the old tool and
// no begin() for the new one. Use setCurrentToolType() for a full change.
void ToolModesProvider::setCurrentTool(AbstractToolMode* tool)
{
    m_currentTool = tool;
}

// A type missing from the table gives the null tool, so callers get an object to call even for a
// value they made up.
AbstractToolMode* ToolModesProvider::getTool(Enums::ToolType type) const
{
    const auto it = m_tools.find(int(type));
    return it == m_tools.end() ? m_nullTool : it->second;
}

// The type is held by the tool object, because several types share one object and the pointer
// alone could not tell them apart.
Enums::ToolType ToolModesProvider::currentToolType() const
{
    return m_currentTool ? m_currentTool->toolType() : Enums::ToolType::Null;
}

Enums::ToolMode ToolModesProvider::currentToolMode() const
{
    return toolModeForToolType(currentToolType());
}

// Null while the viewer is in no tool mode or a custom one, so callers have to test it.
SX::Viewer::IToolState* ToolModesProvider::cachedSxToolState() const
{
    return m_cachedSxToolState;
}

// Every regular tool change ends up here. The order matters: permissions first, then the
// comparison with the current type, then ending the old mode, making the new one current and
// beginning it. It emits no signal itself; that is left to notifyToolChanged().
void ToolModesProvider::setCurrentToolType(Enums::ToolType requested)
{
    qCDebug(lcTools) << "setCurrentToolType:" << requested;
    const Enums::ToolType current = currentToolType();
    // Actions start tools by their user data even while the tool's button is off, so the
    // permissions are held here as well.
    const Enums::ToolType type = permittedToolType(requested, m_doc ? m_doc->docSecurity() : nullptr);
    if (type != requested)
        qCDebug(lcTools) << "Tool not permitted:" << requested << ", use" << type;
    // The comparison uses the permitted type, not the requested one. If content may not be changed
    // and ContentHandTool is current, a request for ContentSelectTool becomes ContentHandTool and
    // ends here, without restarting the tool.
    if (type == current) {
        qCDebug(lcTools) << "Ignore tool change, because current tool is the same as new:" << type;
        return;
    }
    TraceLogger trace(QStringLiteral("Change tool from %1 to %2").arg(int(current)).arg(int(type)),
                      "ToolModesProvider::setCurrentToolType", lcTools(), QtInfoMsg);
    if (ViewerHostWidget* host = m_doc ? m_doc->viewerHostWidget() : nullptr)
        host->setFocus();
    AbstractToolMode* next = getTool(type);
    // Same object, other type: begin() alone takes the new type, and onEndToolMode() is left out
    // because the mode goes on.
    if (next == m_currentTool) {
        qCDebug(lcTools) << "Begin tool type change. CurrToolType:" << current << ", newToolType:" << type
                         << ", call currTool->begin(" << type << ")";
        next->begin(type);
    } else {
        qCDebug(lcTools) << "Begin tool type change. CurrToolType:" << current << ", newToolType:" << type
                         << ", call currentTool->onEnd()";
        if (m_currentTool)
            m_currentTool->onEndToolMode();
        // The old mode ends while it is still current, and the new one is current before its
        // begin() runs. FormsToolMode compares itself with currentTool(), so calling begin()
        // earlier would let it find itself not current and keep form filling off.
        m_currentTool = next;
        qCDebug(lcTools) << " - Inside tool type change: new tool:" << next << ", call newTool->begin(" << type << ")";
        next->begin(type);
    }
    qCDebug(lcTools) << "Tool changed successfully";
}

// A user who was only panning keeps panning: from ContentHandTool a switch to annotations gives
// AnnotsHandTool, from ContentSelectTool it gives AnnotsSelectTool.
Enums::ToolType ToolModesProvider::modeSwitchTool(Enums::ToolMode mode) const
{
    return isHandTool(currentToolType()) ? handToolOf(mode) : defaultToolTypeForToolMode(mode);
}

// Asking for the mode that is already on leaves the chosen tool alone; a drawing tool, for
// example, is not reset to the select tool.
void ToolModesProvider::setCurrentToolMode(Enums::ToolMode mode)
{
    if (currentToolMode() == mode)
        return;
    const Enums::ToolType tool = modeSwitchTool(mode);
    qCDebug(lcTools) << "CurrToolMode:" << currentToolMode() << ", currToolType:" << currentToolType()
                     << ", newToolMode:" << mode << ", defToolType:" << tool << m_doc;
    setCurrentToolType(tool);
}

// Goes back to the select tool of the current mode, also from its hand tool. The permissions still
// apply, so the result can be the hand tool again.
void ToolModesProvider::beginPrimaryTool()
{
    const Enums::ToolType tool = defaultToolTypeForToolMode(currentToolMode());
    qCDebug(lcTools) << "CurrToolMode:" << currentToolMode() << ", currToolType:" << currentToolType()
                     << ", call setCurrentToolType->beginPrimaryTool(primTolType:" << tool << ")";
    setCurrentToolType(tool);
}

// Compares with what was last announced, so repeated calls without a change emit nothing. From
// ContentSelectTool to AnnotsSelectTool both signals go out, the mode first; from
// ContentSelectTool to ContentHandTool only the tool signals do.
void ToolModesProvider::notifyToolChanged()
{
    const Enums::ToolMode mode = currentToolMode();
    if (mode != m_lastNotifiedToolMode) {
        // Stored before the signal, so that a slot calling back into this method does not make it
        // emit the same mode again. The tool type below follows the same order.
        m_lastNotifiedToolMode = mode;
        qCDebug(lcTools) << "Emit docWrapper->currentToolModeChanged(" << mode << ")";
        emit currentToolModeChanged(mode);
    }
    const Enums::ToolType type = currentToolType();
    if (type == m_lastNotifiedToolType)
        return;
    m_lastNotifiedToolType = type;
    qCDebug(lcTools) << "Emit docWrapper->currentToolChanged(" << type << ")";
    emit currentToolChanged(type);
    emit updatePropertiesUiRequest();
}

void ToolModesProvider::onEscapePressed()
{
    // Escape is ignored during a hand drag, so the tool can't change in the middle of it.
    if (!m_currentTool || m_currentTool->isHandDragActive())
        return;
    qCDebug(lcTools) << "CurrToolMode:" << currentToolMode() << ", currToolType:" << currentToolType()
                     << ", call currentTool->onEscapePressed()";
    m_currentTool->onEscapePressed();
}

// Asks the forms tool from the table, whichever tool is current, and so gives the result of the
// count made when the provider was built.
bool ToolModesProvider::hasFormFields() const
{
    const auto* forms = dynamic_cast<const FormsToolMode*>(getTool(Enums::ToolType::FormsSelectTool));
    return forms && forms->hasFormFields();
}

