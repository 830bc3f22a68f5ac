// The engine's viewer events as a tool mode takes them: scrolling, marking, mouse and tool
// activity. A handler may cancel the engine's own handling of an event before the engine goes on.

#include "core/abstracttoolmode.h"
#include "core/abstracttoolmode_p.h"

#include "core/docwrapper.h"
#include "core/toolmodesprovider.h"
#include "shared/logging.h"
#include "sx/sxconvert.h"
#include "sx/sxdebug.h"
#include "sx/sxexceptions.h"

#include <sx/sxenums.h>
#include <sx/sxviewer.h>

namespace {

// One line about the tool state behind an activity, for the activity log.
QString toolStateText(SX::Viewer::IToolState* state, int activity)
{
    if (!state)
        return SX::Debug::toolActToString(activity);
    QString text;
    SX::guarded(QStringLiteral("AbstractToolMode activity log"), [&] {
        const int mode = state->get_ToolMode();
        text = SX::Debug::toolModeToString(mode) + QLatin1Char(' ') + SX::Debug::toolActToString(activity) +
               QStringLiteral(", page: %1").arg(state->get_Page());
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

bool AbstractToolMode::onSxViewerEvent(SX::Viewer::IViewerEvent* event)
{
    if (!event)
        return false;
    const int type = SX::guarded(QStringLiteral("sxEvent->get_Type()"), [event] { return event->get_Type(); }, 0);
    switch (type) {
    case SX::viewer_event_change_scroll:
        scheduleObjectUnderCursorUpdate();
        scheduleCursorRefresh();
        break;
    case SX::viewer_event_change_marking: {
        SX::Viewer::ICanvas* canvas = sxCanvas;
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
        const unsigned code =
            SX::guarded(QStringLiteral("sxEvent->get_MouseCode()"), [mouse] { return mouse->get_MouseCode(); }, 0u) & 0xF0000u;
        int x = 0, y = 0;
        SX::guarded(QStringLiteral("sxEvent->GetPosition()"), [&] { mouse->GetPosition(&x, &y); });
        const QPoint pos(x, y);
        if (pos != d->lastMousePos) {
            // The zone decides whether anything is picked under the mouse: it must be the one here,
            // not the one of the previous position.
            d->lastMousePos = pos;
            if (d->handDragStart.isNull())
                trackerZoneUnderCursor = trackerZoneAtViewPos(SX::fromQPoint(pos));
        }
        if (code == 0x90000u || code == 0xD0000u)
            d->onObjectUnderCursorUpdateTimerTimeout();
        onMouseEvent(d->lastMousePos, code, mouse);
        if (code == 0x20000u || code == 0x90000u || code == 0xD0000u)
            scheduleCursorRefresh();
        break;
    }
    case SX::viewer_event_tool_activity: {
        auto* toolEvent = static_cast<SX::Viewer::IViewerEvent_ToolActivity*>(event);
        SX::Viewer::IToolState* state =
            SX::guarded(QStringLiteral("sxEvent->get_ToolState()"), [toolEvent] { return toolEvent->get_ToolState(); }, nullptr);
        if (!state)
            break;
        const unsigned char activity =
            SX::guarded(QStringLiteral("sxToolState->get_Activity()"), [state] { return state->get_Activity(); }, static_cast<unsigned char>(0));
        if (activity == SX::sx_tool_change)
            onSxToolStateChanged(provider() ? provider()->cachedSxToolState() : state);
        const int mode = SX::guarded(QStringLiteral("sxToolState->get_ToolMode()"), [state] { return state->get_ToolMode(); },
                                     int(SX::Viewer::tool_mode_none));
        if (mode == SX::Viewer::tool_mode_none)
            break;
        bool cancel = false;
        const bool suppress = activity == SX::sx_tool_pc_deact_text;
        if (suppress)
            d->clearSuppressed = true;
        onSxToolActivity(activity, cancel);
        if (suppress)
            d->clearSuppressed = false;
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

void AbstractToolMode::onSxToolActivity(unsigned char activity, bool&)
{
    switch (activity) {
    case SX::sx_tool_change:
    case SX::sx_tool_change_page:
        updateSelection();
        break;
    case SX::sx_tool_start:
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
