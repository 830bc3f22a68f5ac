/*
 * Draws a window's drop shadow in a separate window that is larger by the blur radius on every
 * side. An inner widget of the window's own size carries the shadow effect, and a mask removes
 * that inner area, which leaves only the surrounding blur. The window's events and changes of the
 * radius lead to updateGeometry(), and the resize that follows places the inner widget and the
 * mask again.
 */
#include "shadowcontainer.h"

#include "widgets/windowcompanion.h"
#include "widgets/wynwidget.h"

#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QPointer>
#include <QRegion>
#include <QTimer>
#include <QWindow>

ShadowContainer::ShadowContainer(QWidget* window)
    : QWidget(window, WindowCompanion::Flags)
    , m_window(window)
    , m_inner(new QWidget(this))
    , m_effect(new QGraphicsDropShadowEffect(this))
{
    WindowCompanion::setUp(this, QStringLiteral("ShadowWidget"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_effect->setOffset(0, 2);
    // With no blur and a transparent colour nothing shows until the effect is configured through
    // effect().
    m_effect->setBlurRadius(0);
    m_effect->setColor(Qt::transparent);
    // The effect takes the shadow's shape from what the widget paints, so the inner widget has to
    // fill its background.
    m_inner->setAutoFillBackground(true);
    m_inner->setGraphicsEffect(m_effect);
    installEventFilter(this);
    window->installEventFilter(this);
    // A new radius changes the margin around the window.
    connect(m_effect, &QGraphicsDropShadowEffect::blurRadiusChanged, this, [this] { updateGeometry(); });
}

void ShadowContainer::setBackground(const QBrush& brush)
{
    WynWidget::setBackgroundBrush(m_inner, brush);
}

int ShadowContainer::radius() const
{
    return qRound(m_effect->blurRadius());
}

void ShadowContainer::updateGeometry()
{
    const int a = radius();
    setGeometry(m_window->geometry().adjusted(-a, -a, a, a));
}

void ShadowContainer::updateVisibility()
{
    stackUnder(m_window);
    setVisible(WindowCompanion::showsNormal(m_window));
    updateGeometry();
}

bool ShadowContainer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == this) {
        if (event->type() != QEvent::Resize)
            return false;
        const int a = radius();
        // With radius 12 and a window of 400 by 300 this widget is 424 by 324, and the inner
        // rectangle starts at 12, 12 with the window's exact size.
        const QRect inner(a, a, width() - 2 * a, height() - 2 * a);
        m_inner->move(inner.topLeft());
        m_inner->setFixedSize(inner.size());
        setMask(QRegion(rect()).subtracted(QRegion(inner)));
        return true;
    }
    if (watched != m_window)
        return false;
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
        updateGeometry();
        break;
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ShowToParent:
        updateVisibility();
        break;
    case QEvent::WindowStateChange:
        // Checked from the event loop, after the window has finished handling the change itself;
        // with this as context the call is dropped if the shadow is destroyed first.
        QTimer::singleShot(0, this, [this] { updateVisibility(); });
        break;
    case QEvent::WinIdChange:
        // The native window can be replaced, and each new one needs its own opacity connection;
        // remembering the last handle keeps the same one from being connected twice.
        if (QWindow* handle = m_window->windowHandle(); handle && handle != m_handle) {
            m_handle = handle;
            connect(handle, &QWindow::opacityChanged, this, [this](qreal opacity) { setWindowOpacity(opacity); });
        }
        break;
    default:
        break;
    }
    return false;
}
