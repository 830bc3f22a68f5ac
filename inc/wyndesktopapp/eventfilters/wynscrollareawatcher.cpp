/*
 * Tracks which child of a scroll area lies under the pointer and sends it the enter and leave
 * events that scrolling or a new layout calls for. Mouse moves over the viewport only record the
 * child in m_hovered. Scroll bar changes call refreshHover at once and layout requests call it
 * through a timer; it looks again and notifies the old and new child if they differ.
 */
#include "wynscrollareawatcher.h"

#include "wynchildwatcher.h"

#include <QCoreApplication>
#include <QCursor>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>

WynScrollAreaWatcher::WynScrollAreaWatcher(QScrollArea* area)
    : QObject(area)
    , m_area(area)
{
    // A zero single shot fires once control is back in the event loop, and several layout requests
    // before that share one refresh.
    m_refreshTimer.setSingleShot(true);
    m_refreshTimer.setInterval(0);
    if (!area)
        return;
    const QList<QWidget*> below = area->findChildren<QWidget*>();
    // Without tracking, Qt delivers moves only while a button is held. The viewport is among these
    // children, and moves a child ignores propagate up to it.
    for (QWidget* w : below)
        w->setMouseTracking(true);
    auto* children = new WynChildWatcher(WynChildWatcher::WatchAdded | WynChildWatcher::Recursive, area, area);
    connect(children, &WynChildWatcher::childWidgetAdded, this, [](QWidget* child) { child->setMouseTracking(true); });
    area->viewport()->installEventFilter(this);
    connect(area->horizontalScrollBar(), &QScrollBar::valueChanged, this, &WynScrollAreaWatcher::refreshHover);
    connect(area->verticalScrollBar(), &QScrollBar::valueChanged, this, &WynScrollAreaWatcher::refreshHover);
    connect(&m_refreshTimer, &QTimer::timeout, this, &WynScrollAreaWatcher::refreshHover);
}

QScrollArea* WynScrollAreaWatcher::area() const
{
    return qobject_cast<QScrollArea*>(m_area.data());
}

void WynScrollAreaWatcher::findHovered(const QPoint& global)
{
    m_hovered = nullptr;
    QScrollArea* a = area();
    if (!a)
        return;
    QWidget* at = a->childAt(a->mapFromGlobal(global));
    // The content's background and the bare viewport are not items.
    if (at && at != a->widget() && at != a->viewport())
        m_hovered = at;
}

void WynScrollAreaWatcher::refreshHover()
{
    // Read once, so the lookup and the enter event's three positions describe the same point.
    const QPoint p = QCursor::pos();
    const QPointer<QWidget> old = m_hovered;
    findHovered(p);
    if (m_hovered == old)
        return;
    if (old) {
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(old, &leave);
    }
    // The receiver of the leave may have changed the content.
    if (QWidget* now = m_hovered) {
        QEnterEvent enter(now->mapFromGlobal(p), now->window()->mapFromGlobal(p), p);
        QCoreApplication::sendEvent(now, &enter);
    }
}

bool WynScrollAreaWatcher::eventFilter(QObject* watched, QEvent* event)
{
    QScrollArea* a = area();
    if (!a || watched != a->viewport())
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseMove:
        findHovered(static_cast<QMouseEvent*>(event)->globalPos());
        break;
    case QEvent::Leave:
        // After a scroll the hovered child may have had its enter from refreshHover and not from
        // Qt, so its leave is sent here.
        if (m_hovered) {
            QEvent leave(QEvent::Leave);
            QCoreApplication::sendEvent(m_hovered, &leave);
        }
        // Forgotten, so that a later refresh over the same child sends a fresh enter.
        m_hovered = nullptr;
        break;
    case QEvent::LayoutRequest:
        m_refreshTimer.start();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
