/*
 * Swaps a visible window for a frameless picture of itself and shrinks that picture towards a
 * screen corner. start() grabs the window, shows the snapshot widget, queues the real hide and
 * launches the geometry animation; finish() closes the snapshot. The connection to the animator's
 * finished signal doubles as the running flag.
 */
#include "wynhidetotrayanimator.h"

#include "animators/wynabstractanimator.h"
#include "painting/wynpainting.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>

WynHideToTrayAnimator::WynHideToTrayAnimator(QWidget* window, const QEasingCurve& easing, int duration)
    : QObject(window)
    , m_window(window)
    , m_snapshot(new QWidget(window, Qt::Window | Qt::FramelessWindowHint))
    , m_animator(new WynGeometryAnimator(m_snapshot))
    , m_duration(duration)
{
    m_snapshot->setAttribute(Qt::WA_ShowWithoutActivating);
    m_snapshot->setAttribute(Qt::WA_TranslucentBackground);
    m_snapshot->setAutoFillBackground(false);
    m_snapshot->hide();
    m_snapshot->installEventFilter(this);
    m_animator->setEasingCurve(easing);
}

WynHideToTrayAnimator::~WynHideToTrayAnimator()
{
    QObject::disconnect(m_connection);
}

QRect WynHideToTrayAnimator::targetRect()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect();
    // For a work area of 1920 by 1040 at the origin, the 50 by 10 rectangle ends at x 1670 to 1719
    // and y 1030 to 1039.
    QRect target(0, 0, 50, 10);
    target.moveBottomRight(area.bottomRight());
    target.moveRight(target.right() - 200);
    return target;
}

bool WynHideToTrayAnimator::start()
{
    if (!m_window || !m_window->isVisible() || isRunning())
        return false;
    // The grab comes before the hide, while the window still has its content on show.
    m_pixmap = WynPainting::grabWidget(m_window, 0, QWidget::DrawWindowBackground | QWidget::DrawChildren);
    m_snapshot->setGeometry(m_window->geometry());
    m_snapshot->show();
    m_snapshot->raise();

    QPointer<QWidget> window = m_window;
    // Hiding waits for the event loop, so the snapshot is shown first.
    QTimer::singleShot(0, m_window, [window] {
        if (window)
            window->hide();
    });
    m_connection = connect(m_animator, &WynAbstractAnimator::finished, this, [this] { finish(); });
    m_animator->animateTo(targetRect(), true, m_duration, false);
    return true;
}

void WynHideToTrayAnimator::finish()
{
    QObject::disconnect(m_connection);
    m_connection = QMetaObject::Connection();
    m_snapshot->close();
}

bool WynHideToTrayAnimator::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_snapshot && event->type() == QEvent::Paint) {
        QPainter painter(m_snapshot);
        // The pixmap is stretched to the current rectangle, so it shrinks along with the animated
        // geometry.
        painter.drawPixmap(m_snapshot->rect(), m_pixmap);
        return true;
    }
    return QObject::eventFilter(watched, event);
}
