/*
 * Follows a widget's children with event filters and turns child and mouse events into signals
 * about child widgets. The constructor translates the flags into the event types to react to, then
 * setWidget filters the widget and, with Recursive, the widgets already below it. eventFilter
 * passes added and removed children to track and untrack, which keep m_children and the installed
 * filters in step. Each path ends in QObject::eventFilter, so the event still reaches its
 * receiver.
 */
#include "wynchildwatcher.h"

#include <QChildEvent>

WynChildWatcher::WynChildWatcher(Flags flags, QWidget* widget, QObject* parent)
    : QObject(parent)
    , m_flags(flags)
{
    // Enter and leave need the child events too, since those keep m_children current. The list
    // must be filled before setWidget, which watches nothing while it is empty.
    if (flags & (WatchAdded | WatchRemoved | WatchEnter | WatchLeave))
        m_types << QEvent::ChildAdded << QEvent::ChildRemoved;
    if (flags & (WatchEnter | WatchLeave))
        m_types << QEvent::Enter << QEvent::Leave;
    setWidget(widget);
}

void WynChildWatcher::setWidget(QWidget* widget)
{
    if (m_widget) {
        m_widget->removeEventFilter(this);
        // untrack removes entries from m_children, so the loop runs over a copy.
        const QSet<QObject*> children = m_children;
        for (QObject* child : children)
            untrack(child);
        m_widget = nullptr;
    }
    if (m_types.isEmpty())
        return;
    m_widget = widget;
    if (!widget)
        return;
    widget->installEventFilter(this);
    if (m_flags & Recursive) {
        const QList<QWidget*> below = widget->findChildren<QWidget*>();
        for (QWidget* child : below)
            track(child);
    }
}

bool WynChildWatcher::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (!m_types.contains(type))
        return QObject::eventFilter(watched, event);

    QWidget* watchedWidget = watched->isWidgetType() ? static_cast<QWidget*>(watched) : nullptr;
    const bool tracked = watchedWidget && m_children.contains(watched);
    if (tracked && (type == QEvent::Enter || type == QEvent::Leave)) {
        if (type == QEvent::Enter)
            emit childWidgetEntered(watchedWidget);
        else
            emit childWidgetLeaved(watchedWidget);
        return QObject::eventFilter(watched, event);
    }

    const bool ours = watched == m_widget || ((m_flags & Recursive) && tracked);
    if (ours && (type == QEvent::ChildAdded || type == QEvent::ChildRemoved)) {
        QObject* object = static_cast<QChildEvent*>(event)->child();
        // A removed child may be half destroyed already: only its QObject part is safe to use, and
        // no checked cast may look at its type; it goes on by address (QObject is QWidget's first base).
        QWidget* child = nullptr;
        if (object && object->isWidgetType())
            child = type == QEvent::ChildAdded ? static_cast<QWidget*>(object) : reinterpret_cast<QWidget*>(object);
        if (child) {
            if (type == QEvent::ChildAdded) {
                track(child);
                emit childWidgetAdded(child);
            } else {
                untrack(object);
                emit childWidgetRemoved(child);
            }
        }
    }
    return QObject::eventFilter(watched, event);
}

void WynChildWatcher::track(QWidget* child)
{
    m_children.insert(child);
    child->installEventFilter(this);
    // A child may be tracked twice, for example when it moves between two watched parents; the
    // set, the filter and the unique connection each stay single.
    connect(child, &QObject::destroyed, this, &WynChildWatcher::untrack, Qt::UniqueConnection);
}

void WynChildWatcher::untrack(QObject* child)
{
    // Both a ChildRemoved event and destroyed lead here; whichever comes second finds nothing to
    // do.
    if (!m_children.remove(child))
        return;
    child->removeEventFilter(this);
    disconnect(child, &QObject::destroyed, this, &WynChildWatcher::untrack);
}
