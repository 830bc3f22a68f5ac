#include "overlaywindow.h"

#include <QChildEvent>
#include <QDebug>
#include <QEvent>
#include <QWheelEvent>

#include <wyndesktopapp/eventfilters/wyngeometrywatcher.h>

namespace {
constexpr int GlobalGeometryMode = 1;
} // namespace

OverlayWindow::OverlayWindow(QWidget* target, int options, const QString& name)
    : QWidget(target)
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    if (options & TranslucentBackground)
        setAttribute(Qt::WA_TranslucentBackground);
    // A click may give it focus; the tab chain passes it by.
    setFocusPolicy(options & NoFocus ? Qt::NoFocus : Qt::ClickFocus);
    if (options & TransparentForInput)
        setAttribute(Qt::WA_TransparentForMouseEvents);

    setObjectName(name.isEmpty() ? QStringLiteral("OverlayWindow") : name);
    setWindowTitle(objectName());

    // Shown only by the target's window, not by the target's first show.
    hide();
    if (!target)
        return;

    auto* watcher = new WynGeometryWatcher(target, GlobalGeometryMode);
    connect(watcher, &WynGeometryWatcher::globalGeometryChanged, this, &OverlayWindow::onTargetGeometryChanged);
    m_targetWindowShown = target->window()->isVisible();
    target->installEventFilter(this);
    if (!target->isWindow())
        target->window()->installEventFilter(this);
    raise();

    // The watcher reports only changes; the subclass is complete once the event loop runs.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (parentWidget())
                onTargetGeometryChanged(targetGeometry());
        },
        Qt::QueuedConnection);
}

QRect OverlayWindow::targetGeometry() const
{
    const QWidget* target = parentWidget();
    if (!target) {
        warnNoParent();
        return QRect();
    }
    return QRect(target->mapToGlobal(QPoint(0, 0)), target->size());
}

QRect OverlayWindow::mapFromTargetGlobal(const QRect& globalGeometry) const
{
    const QWidget* target = parentWidget();
    if (!target)
        return globalGeometry;
    return QRect(target->mapFromGlobal(globalGeometry.topLeft()), globalGeometry.size());
}

bool OverlayWindow::eventFilter(QObject* watched, QEvent* event)
{
    QWidget* target = parentWidget();
    if (!target) {
        warnNoParent();
        return false;
    }
    if (!watched->isWidgetType())
        return false;
    auto* widget = static_cast<QWidget*>(watched);
    switch (event->type()) {
    case QEvent::ShowToParent:
        if (widget->isWindow())
            m_targetWindowShown = true;
        if (m_targetWindowShown && isHidden())
            show();
        break;
    case QEvent::HideToParent:
        if (!widget->isWindow() && !isHidden())
            hide();
        break;
    case QEvent::ChildAdded:
    case QEvent::ChildPolished: {
        // A new child of the target would otherwise cover the overlay.
        QObject* child = static_cast<QChildEvent*>(event)->child();
        if (widget == target && child != this && child->isWidgetType())
            raise();
        break;
    }
    default:
        break;
    }
    return false;
}

void OverlayWindow::wheelEvent(QWheelEvent* event)
{
    // The target scrolls as if the overlay were not there.
    event->ignore();
}

void OverlayWindow::warnNoParent() const
{
    qWarning() << "OverlayWindow has no parent widget!" << this << windowTitle();
}
