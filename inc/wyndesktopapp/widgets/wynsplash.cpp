#include "widgets/wynsplash.h"

#include "widgets/wynwindow.h"
#include "wynlogger.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <ctime>
#include <functional>
#include <unistd.h>
#include <utility>

WynSplashHost* WynSplashHost::instance()
{
    static WynSplashHost* host = [] {
        qRegisterMetaType<WynWindow*>("WynWindow*");
        auto* h = new WynSplashHost;
        h->needsMainWindow = [] { return true; };
        h->mainWindow = [] { return static_cast<WynWindow*>(nullptr); };
        return h;
    }();
    return host;
}

namespace {

// Calls back after each expose of a window has been handled, which paints it: queued behind the
// expose's own paint, so the splash goes as soon as the window is painted, not a poll later.
class ExposeWatch : public QObject {
public:
    ExposeWatch(QWindow* window, std::function<void()> exposed, QObject* parent)
        : QObject(parent)
        , m_exposed(std::move(exposed))
    {
        window->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Expose)
            QMetaObject::invokeMethod(this, [this] { m_exposed(); }, Qt::QueuedConnection);
        return false;
    }

private:
    std::function<void()> m_exposed;
};

} // namespace

class WynSplash::Private {
public:
    void animate();
    void onMinDurationReached();
    void finishOn(WynWindow* window);
    void closeWhenShown();
    void reachMinDuration();

    QPointer<WynSplash> owner;
    QString loadingText;
    QColor loadingColor;
    QRect loadingRect;
    QString versionText;
    QColor versionColor;
    QRect versionRect;
    QTimer animationTimer;
    // Polls until the main window is on screen, in case no expose comes; the splash closes then.
    QTimer finishTimer;
    QElapsedTimer finishClock;
    QPointer<WynWindow> finishWindow;
    QElapsedTimer elapsedTimer;
    // Fires at the minimum time itself: the animation's steps come late under load.
    QTimer minTimer;
    qint64 waitedBeforeMs = 0; // of the user's wait, what passed before the splash was made
    int animationInterval = 0;
    int minDuration = 0;
    int minDots = 0;
    int maxDots = 0;
    int dots = 0;
    bool minDurationDone = false;
};

void WynSplash::Private::animate()
{
    loadingText = QCoreApplication::translate("Application", "Loading%1").arg(QString(qMax(0, dots), QLatin1Char('.')));
    if (++dots > maxDots)
        dots = minDots;
    qCDebug(lcSplash) << "Animate dots:" << loadingText;
    // A splash screen's repaint also processes pending events; one of them may close and delete it,
    // or run a dialog's own loop (an error box or a password prompt of a file loading at start) that
    // waits for the main window. The timer therefore runs on before the repaint: its next step
    // still reaches the minimum time and shows the main window.
    const QPointer<WynSplash> alive = owner;
    animationTimer.start(animationInterval);
    owner->repaint();
    if (!alive)
        return;
    if (elapsedTimer.elapsed() + waitedBeforeMs >= minDuration)
        reachMinDuration();
}

void WynSplash::Private::reachMinDuration()
{
    if (minDurationDone)
        return;
    minDurationDone = true;
    emit owner->minDurationReached();
}

void WynSplash::Private::onMinDurationReached()
{
    WynSplashHost* host = WynSplashHost::instance();
    if (host->needsMainWindow && !host->needsMainWindow()) {
        qCInfo(lcSplash) << "Splash min wait time is reached and app is ready. No need to show mainwindow, simply close splash";
        animationTimer.stop();
        owner->close();
        return;
    }
    qCInfo(lcSplash) << "Splash min wait time is reached and app is ready. Show existing mainWindow or create it";
    if (WynWindow* window = host->mainWindow ? host->mainWindow() : nullptr) {
        qCInfo(lcSplash) << "Main window already exists. Finish splash using" << window;
        finishOn(window);
        return;
    }
    qCInfo(lcSplash) << "Main window still not exists, connect to wynUi->mainWindowCreated()";
    QObject::connect(host, &WynSplashHost::mainWindowCreated, owner, [this](WynWindow* window) {
        qCInfo(lcSplash) << "Main window was created. Finish splash using" << window;
        finishOn(window);
    }, Qt::QueuedConnection);
}

void WynSplash::Private::finishOn(WynWindow* window)
{
    animationTimer.stop();
    if (!window) {
        owner->close();
        return;
    }
    window->showAndActivate(WynWindow::NoChange, false);
    // Not QSplashScreen::finish: it waits for the window in a nested event loop, where a termination
    // request of the session could delete the window or the splash under it.
    finishWindow = window;
    finishClock.start();
    if (QWindow* handle = window->windowHandle())
        new ExposeWatch(handle, [this] { closeWhenShown(); }, owner);
    closeWhenShown();
}

void WynSplash::Private::closeWhenShown()
{
    constexpr int MaxWaitMs = 1000;
    QWindow* handle = finishWindow ? finishWindow->windowHandle() : nullptr;
    if (handle && !handle->isExposed() && finishClock.elapsed() < MaxWaitMs) {
        finishTimer.start(10);
        return;
    }
    finishTimer.stop();
    owner->close();
}

WynSplash::WynSplash(const QRect& geometry, const QPixmap& pixmap, const QString& version, int minDuration,
                     int animationInterval, int minDots, int maxDots, const QPoint& loadingOffset,
                     const QPoint& versionOffset, const QColor& loadingColor, const QColor& versionColor)
    : QSplashScreen(pixmap)
    , d(new Private)
{
    d->owner = this;
    QRect area = geometry;
    qreal ratio = 0;
    const QPoint centre = area.center();
    for (QScreen* screen : QGuiApplication::screens()) {
        if (screen->availableGeometry().contains(centre)) {
            ratio = screen->devicePixelRatio();
            break;
        }
    }
    if (ratio <= 0) {
        QScreen* primary = QGuiApplication::primaryScreen();
        area = primary ? primary->availableGeometry() : QRect();
        ratio = primary ? primary->devicePixelRatio() : 1;
    }
    const QRect image = QRectF(0, 0, pixmap.width() / ratio, pixmap.height() / ratio).toAlignedRect();

    d->loadingColor = loadingColor.isValid() ? loadingColor : QColor(Qt::white);
    d->versionColor = versionColor.isValid() ? versionColor : QColor(Qt::white);
    const QPoint loading = loadingOffset.isNull() ? QPoint(105, 46) : loadingOffset;
    d->loadingRect = image.adjusted(loading.x(), 0, 0, -loading.y());
    d->versionText = QStringLiteral("v%1").arg(version);
    const QPoint versionAt = versionOffset.isNull() ? QPoint(20, 20) : versionOffset;
    d->versionRect = image.adjusted(0, 0, -versionAt.x(), -versionAt.y());

    d->animationInterval = animationInterval;
    d->minDuration = minDuration;
    d->minDots = minDots;
    d->maxDots = maxDots;
    d->dots = minDots;
    d->elapsedTimer.start();
    d->animationTimer.setSingleShot(true);
    d->animationTimer.start(0);
    d->minTimer.setSingleShot(true);
    d->minTimer.setTimerType(Qt::PreciseTimer);
    connect(&d->minTimer, &QTimer::timeout, this, [this] { d->reachMinDuration(); });
    d->minTimer.start(qMax(0, minDuration));

    setAttribute(Qt::WA_DeleteOnClose);
    if (area.isValid()) {
        QRect own = this->geometry();
        own.moveCenter(area.center());
        move(own.topLeft());
    }
    connect(&d->animationTimer, &QTimer::timeout, this, [this] { d->animate(); });
    d->finishTimer.setSingleShot(true);
    connect(&d->finishTimer, &QTimer::timeout, this, [this] { d->closeWhenShown(); });
    connect(this, &WynSplash::minDurationReached, this, [this] { d->onMinDurationReached(); },
            Qt::QueuedConnection);
    qCDebug(lcSplash) << "Instance created" << this;
}

WynSplash::~WynSplash()
{
    d.reset();
    qCDebug(lcSplash) << "Instance destroyed" << this;
}

QString WynSplash::loadingText() const
{
    return d->loadingText;
}

QString WynSplash::versionText() const
{
    return d->versionText;
}

QRect WynSplash::loadingRect() const
{
    return d->loadingRect;
}

QRect WynSplash::versionRect() const
{
    return d->versionRect;
}

bool WynSplash::isMinDurationDone() const
{
    return d->minDurationDone;
}

void WynSplash::countFrom(qint64 alreadyWaitedMs)
{
    const qint64 waited = qMax(alreadyWaitedMs, d->elapsedTimer.elapsed());
    // What the clock started at construction does not know yet.
    d->waitedBeforeMs = waited - d->elapsedTimer.elapsed();
    if (!d->minDurationDone)
        d->minTimer.start(int(qBound<qint64>(0, d->minDuration - waited, d->minDuration)));
}

qint64 WynSplash::processAgeMs()
{
    // Field 22 of /proc/self/stat: the start in clock ticks since boot, the clock CLOCK_BOOTTIME runs on.
    QFile stat(QStringLiteral("/proc/self/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = stat.readAll();
    // The command name in parentheses may hold spaces: the fields are counted after its end.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    constexpr int StartTimeField = 22 - 3;
    const long ticks = sysconf(_SC_CLK_TCK);
    timespec now {};
    if (fields.size() <= StartTimeField || ticks <= 0 || clock_gettime(CLOCK_BOOTTIME, &now) != 0)
        return 0;
    bool ok = false;
    const qint64 start = fields.at(StartTimeField).toLongLong(&ok) * 1000 / ticks;
    const qint64 nowMs = qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
    return ok && nowMs >= start ? nowMs - start : 0;
}

void WynSplash::drawContents(QPainter* painter)
{
    QSplashScreen::drawContents(painter);
    painter->setPen(d->loadingColor);
    painter->drawText(d->loadingRect, Qt::AlignLeft | Qt::AlignBottom, d->loadingText);
    painter->setPen(d->versionColor);
    painter->drawText(d->versionRect, Qt::AlignRight | Qt::AlignBottom, d->versionText);
}
