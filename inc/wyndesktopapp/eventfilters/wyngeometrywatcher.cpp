/*
 * Compares a widget's state with the last recorded one at each relevant event and emits a signal
 * only for a real difference. eventFilter receives events of the widget and, in mode 1, of its
 * top-level window, and chooses which of the check methods to run. updateWindowFilter keeps the
 * second filter on the right window as mode, widget or parent change.
 */
#include "wyngeometrywatcher.h"

#include <QEvent>

namespace {
constexpr int GlobalMode = 1;
} // namespace

WynGeometryWatcher::WynGeometryWatcher(QWidget* widget, int mode)
    : QObject(widget)
    , m_mode(mode)
{
    setWidget(widget);
}

// The old filters go first, since the new widget may be the old window and would otherwise lose
// its new filter.
void WynGeometryWatcher::setWidget(QWidget* widget)
{
    if (m_widget)
        m_widget->removeEventFilter(this);
    if (m_window)
        m_window->removeEventFilter(this);
    m_widget = widget;
    m_window = nullptr;
    m_parent = nullptr;
    if (!widget)
        return;
    widget->installEventFilter(this);
    m_visible = widget->isVisible();
    m_parent = widget->parentWidget();
    updateWindowFilter();
}

void WynGeometryWatcher::setMode(int mode)
{
    if (mode == m_mode)
        return;
    m_mode = mode;
    updateWindowFilter();
}

QRect WynGeometryWatcher::globalGeometry() const
{
    // A widget at (20, 30) in a window whose client area starts at (200, 100) yields a rectangle
    // at (220, 130).
    if (!m_widget)
        return QRect();
    return QRect(m_widget->mapToGlobal(QPoint(0, 0)), m_widget->size());
}

bool WynGeometryWatcher::eventFilter(QObject* watched, QEvent* event)
{
    const bool isWidget = m_widget && watched == m_widget;
    const bool isWindow = m_window && watched == m_window;
    if (isWidget || isWindow) {
        switch (event->type()) {
        case QEvent::Hide:
            checkVisibility();
            break;
        case QEvent::ParentChange:
        case QEvent::WinIdChange:
            // A new parent can mean a new window, so the window filter moves before geometry is
            // compared. Each step tests m_widget again, because a receiver of an earlier signal
            // may have changed it.
            checkParent();
            updateWindowFilter();
            checkVisibility();
            checkGeometry();
            break;
        case QEvent::Show:
        case QEvent::ShowToParent:
            checkVisibility();
            checkGeometry();
            break;
        case QEvent::Move:
        case QEvent::Resize:
            checkGeometry();
            break;
        case QEvent::WindowStateChange:
            if (isWindow)
                checkGeometry();
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

void WynGeometryWatcher::checkVisibility()
{
    if (!m_widget || m_widget->isVisible() == m_visible)
        return;
    m_visible = m_widget->isVisible();
    emit visibilityChanged(m_visible);
}

void WynGeometryWatcher::checkParent()
{
    if (!m_widget || m_widget->parentWidget() == m_parent)
        return;
    m_parent = m_widget->parentWidget();
    emit parentWidgetChanged(m_parent);
}

void WynGeometryWatcher::checkGeometry()
{
    if (!m_widget)
        return;
    if (m_widget->geometry() != m_geometry) {
        // Stored before emitting, so a receiver that moves or resizes the widget is compared with
        // the new value.
        m_geometry = m_widget->geometry();
        emit geometryChanged(m_geometry);
    }
    // Moving the window leaves geometry() as it was, since that is relative to the parent; only
    // this comparison notices.
    if (m_mode == GlobalMode) {
        const QRect global = globalGeometry();
        if (global != m_globalGeometry) {
            m_globalGeometry = global;
            emit globalGeometryChanged(global);
        }
    }
}

void WynGeometryWatcher::updateWindowFilter()
{
    if (m_mode != GlobalMode) {
        if (m_window)
            m_window->removeEventFilter(this);
        m_window = nullptr;
        return;
    }
    // Without a widget there is no window to follow.
    if (!m_widget)
        return;
    QWidget* top = m_widget->window();
    if (top == m_window)
        return;
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = nullptr;
    // A widget that is its own window already has the filter from setWidget, so m_window stays
    // null.
    if (!m_widget->isWindow() && top) {
        top->installEventFilter(this);
        m_window = top;
    }
}
