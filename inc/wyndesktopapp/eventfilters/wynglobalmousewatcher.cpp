#include "wynglobalmousewatcher.h"

#include <wynwin/qtbridge.h>

#include <QApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QVector>
#include <QWidget>

namespace {

class MouseFilter : public QObject {
public:
    QVector<QPointer<WynGlobalMouseWatcher>> watchers;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // One system event passes the filter several times (window, widget, each parent it is
    // propagated to): the last reported one is not reported again.
    QEvent::Type m_lastType = QEvent::None;
    ulong m_lastTime = 0;
    QPoint m_lastGlobal;
};

MouseFilter* g_filter = nullptr;

bool MouseFilter::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if ((type != QEvent::MouseButtonPress && type != QEvent::MouseMove) || !watched->isWidgetType())
        return false;
    auto* mouse = static_cast<QMouseEvent*>(event);
    const Qt::MouseButton button = mouse->button();
    if (type == QEvent::MouseButtonPress && button != Qt::LeftButton && button != Qt::RightButton
        && button != Qt::MiddleButton)
        return false;
    const QPoint global = mouse->globalPos();
    if (type == m_lastType && mouse->timestamp() == m_lastTime && global == m_lastGlobal)
        return false;
    m_lastType = type;
    m_lastTime = mouse->timestamp();
    m_lastGlobal = global;

    const QPoint raw = wynwin::DeviceFromGlobal(global);
    // A receiver may delete other watchers, or the last one and this filter with it.
    const QVector<QPointer<WynGlobalMouseWatcher>> targets = watchers;
    for (const QPointer<WynGlobalMouseWatcher>& w : targets) {
        if (!w)
            continue;
        if (type == QEvent::MouseButtonPress)
            emit w->mousePressed(raw, button);
        else
            emit w->mouseMoved(raw);
    }
    return false;
}

} // namespace

WynGlobalMouseWatcher::WynGlobalMouseWatcher(QObject* parent)
    : QObject(parent)
{
    if (!g_filter) {
        g_filter = new MouseFilter;
        qApp->installEventFilter(g_filter);
    }
    g_filter->watchers.append(this);
}

WynGlobalMouseWatcher::~WynGlobalMouseWatcher()
{
    if (!g_filter)
        return;
    g_filter->watchers.removeAll(this);
    if (g_filter->watchers.isEmpty()) {
        // Later, since the last watcher may go from a receiver while the filter is emitting.
        g_filter->deleteLater();
        if (qApp)
            qApp->removeEventFilter(g_filter);
        g_filter = nullptr;
    }
}

QPoint WynGlobalMouseWatcher::mapFromRawGlobal(QWidget* widget, const QPoint& raw)
{
    QWidget* window = widget ? widget->window() : nullptr;
    if (!window)
        return QPoint();
    wynwin::POINT origin{0, 0};
    if (!wynwin::ClientToScreen(wynwin::HwndFromWidget(window), &origin))
        return QPoint();
    const qreal ratio = window->devicePixelRatioF();
    const QPoint local = raw - QPoint(origin.x, origin.y);
    const QPoint scaled(qRound(local.x() / ratio), qRound(local.y() / ratio));
    return scaled - widget->mapTo(window, QPoint(0, 0));
}
