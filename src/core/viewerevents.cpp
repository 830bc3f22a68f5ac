/*
 * Turns the engine's event callbacks for one window viewer into Qt signals. The constructor sets
 * this object as the viewer's event sink and the destructor clears it, so the window viewer has to
 * live longer than this object. OnEvent reads the event's type, emits the signal made for that
 * type where there is one, then hands the same event on through sxEvent. Link and keyboard events
 * have no signal of their own here, but are written to the log first.
 */
#include "viewerevents.h"

#include "shared/logging.h"
#include "sx/sxconvert.h"
#include "sx/sxdebug.h"
#include "sx/sxexceptions.h"
#include "sx/sxptr.h"

#include <wynwin/wynwin.h>

#include <QDebug>

ViewerEvents::ViewerEvents(SX::Viewer::IWinViewer* winViewer, QObject* parent)
    : QObject(parent), m_winViewer(winViewer)
{
    if (m_winViewer) {
        SX::Viewer::IWinViewer* viewer = m_winViewer;
        SX::guarded(QStringLiteral("sxWinViewer->set_EventSink()"), [viewer, this] { viewer->set_EventSink(this); });
    }
    qCDebug(lcViewerEvents) << "Instance created:" << this;
}

ViewerEvents::~ViewerEvents()
{
    // The engine holds a plain pointer to this object; left in place, it would be called after the
    // object is gone.
    if (m_winViewer) {
        SX::Viewer::IWinViewer* viewer = m_winViewer;
        SX::guarded(QStringLiteral("sxWinViewer->set_EventSink(nullptr)"), [viewer] { viewer->set_EventSink(nullptr); });
    }
    qCDebug(lcViewerEvents) << "Instance destroyed:" << this;
}

bool ViewerEvents::OnEvent(SX::Viewer::IViewerEvent* event)
{
    if (!event)
        return false;
    const int type = SX::guarded(QStringLiteral("sxViewerEvent->get_Type()"), [event] { return event->get_Type(); }, 0);
    switch (type) {
    case SX::viewer_event_invalidate:
        return false;
    case SX::viewer_event_change_act_page: {
        // The type just read is what makes this downcast valid, so each cast has to stay under its
        // own case.
        auto* pageEvent = static_cast<SX::Viewer::IViewerEvent_ChangeActPage*>(event);
        // An index that cannot be read is announced as page 0.
        const unsigned page = SX::guarded(QStringLiteral("sxViewerEvent->get_PageIndex()"),
                                          [pageEvent] { return pageEvent->get_PageIndex(); }, 0u);
        emit currentPageChanged(page);
        break;
    }
    case SX::viewer_event_change_layout:
        emit layoutChanged();
        break;
    case SX::viewer_event_change_scroll:
        emit canvasScrollChanged();
        break;
    case SX::viewer_event_link:
        logLink(event);
        break;
    case SX::viewer_event_keyboard_activity:
        // The key name lookup costs only while the category is on.
        if (lcViewerKeyboard().isDebugEnabled())
            qCDebug(lcViewerKeyboard).noquote()
                << keyboardEventText(static_cast<SX::Viewer::IViewerEvent_KeyboardActivity*>(event));
        break;
    default:
        break;
    }
    // Runs after the specific signal, so receivers of currentPageChanged or layoutChanged act
    // before those of sxEvent. Types the switch does not know come here too.
    emit sxEvent(event);
    return false;
}

// Logs at warning level, so the line does not depend on a debug category. An event without a link
// item is logged with its attribute alone.
void ViewerEvents::logLink(SX::Viewer::IViewerEvent* event)
{
    auto* linkEvent = static_cast<SX::Viewer::IViewerEvent_Link*>(event);
    SX::guarded(QStringLiteral("sxViewerEvent(link)"), [linkEvent] {
        const int attribute = linkEvent->get_Attribute();
        SX::ObjPtr<SX::ILinkItem> link(linkEvent->get_LinkItem());
        if (!link) {
            qWarning().noquote() << SX::Debug::viewerEventToString(SX::viewer_event_link) << attribute << ", no link item";
            return;
        }
        double x = 0;
        double y = 0;
        link->GetPosition(&x, &y);
        qWarning().noquote() << SX::Debug::viewerEventToString(SX::viewer_event_link) << attribute
                             << ", isLocal:" << link->get_IsLocal() << ", page:" << link->get_PageIndex()
                             << ", Coords:" << x << "," << y << ", URI:" << SX::toQString(link->get_URI());
    });
}

QString ViewerEvents::keyboardEventText(SX::Viewer::IViewerEvent_KeyboardActivity* event)
{
    if (!event)
        return QString();
    QString text;
    // text is assigned in one go at the end, so a getter that throws leaves the answer empty
    // rather than half built.
    SX::guarded(QStringLiteral("sxViewerEvent(keyboard)"), [event, &text] {
        const unsigned code = event->get_KeyCode();
        // Zeroed and one element longer than the size passed below, so the name is terminated in
        // any case.
        wchar_t name[129] = {};
        const wynwin::UINT scanCode = wynwin::MapVirtualKeyW(code, 0);
        // GetKeyNameTextW expects the layout of a key message's lParam, with the scan code from
        // bit 16 up: scan code 0x1E is passed as 0x1E0000.
        const int length = wynwin::GetKeyNameTextW(static_cast<wynwin::LONG>(scanCode << 16), name, 128);
        QStringList modifiers;
        if (event->get_Alt())
            modifiers << QStringLiteral("alt");
        if (event->get_Ctrl())
            modifiers << QStringLiteral("ctrl");
        if (event->get_Shift())
            modifiers << QStringLiteral("shift");
        if (event->get_RightCtrl())
            modifiers << QStringLiteral("Rctrl");
        if (event->get_RightAlt())
            modifiers << QStringLiteral("Ralt");
        const auto flag = [](bool on) { return on ? QStringLiteral("true") : QStringLiteral("false"); };
        // A key without a name has length 0 and shows empty parentheses. Pressing A with Ctrl and
        // Shift held gives "Key: 0x41 (A) pressed, modifiers(ctrl+shift)".
        text = QStringLiteral("viewer_event_keyboard_activity(")
               + QStringLiteral("Key: 0x%1").arg(code, 0, 16) + QStringLiteral(" (")
               + QString::fromWCharArray(name, qMax(length, 0)) + QStringLiteral(")")
               + (event->get_Pressed() ? QStringLiteral(" pressed") : QStringLiteral(" released"))
               + (modifiers.isEmpty() ? QStringLiteral(", no-modifiers")
                                      : QStringLiteral(", modifiers(") + modifiers.join(QLatin1Char('+'))
                                            + QStringLiteral(")"))
               + QStringLiteral(", repeat: ") + QString::number(event->get_RepeatCount())
               + QStringLiteral(", cancelled: ") + flag(event->get_Cancelled()) + QStringLiteral(", handled: ")
               + flag(event->get_Handled());
    });
    return text;
}
