/*
 * Spreads each wheel event over several timer frames and sends the parts to a scroll bar.
 * eventFilter swallows the event, scales it, appends it to pending and starts the frame timer;
 * doScroll then sums the shares of the pending entries and sends one synthetic wheel event per
 * frame until they are spent. Entries overlap, so fast turning adds up. The clock and the wheel
 * history are function-level statics shared by all instances, so notches on one widget also speed
 * up another.
 */
#include "wynwheelanimator.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>
#include <QVector>
#include <QWheelEvent>

#include <QtMath>

#include <algorithm>
#include <memory>

namespace {

std::function<qint64()>& clockSource()
{
    static std::function<qint64()> source;
    return source;
}

qint64 nowMsecs()
{
    // A clock set through setClock takes precedence; otherwise the steady timer starts at its
    // first use and counts from there.
    if (clockSource())
        return clockSource()();
    static QElapsedTimer steady;
    if (!steady.isValid())
        steady.start();
    return steady.elapsed();
}

// Accepted wheel events of the process: time and weight in notches. Touchpads and fine wheels send
// many events below one notch, which must not count as full notches.
struct WheelMark {
    qint64 time;
    double notches;
};

QVector<WheelMark>& wheelHistory()
{
    static QVector<WheelMark> history;
    return history;
}

// Acceleration factor for a wheel event now: grows with the notches of the last 500 ms.
double takeAcceleration(qint64 now, double notches)
{
    QVector<WheelMark>& history = wheelHistory();
    // The current event is added before summing, so it counts towards its own acceleration. Marks
    // are in order of arrival, so expired ones are dropped from the front.
    history.append({now, notches});
    int drop = 0;
    while (drop < history.size() && now - history.at(drop).time > 500)
        ++drop;
    history.remove(0, drop);
    double total = 0;
    for (const WheelMark& mark : history)
        total += mark.notches;
    // Three full notches within the window give 3 / 15 = 0.2; from 15 notches on the factor stays
    // at 1.
    return std::min(total / 15.0, 1.0);
}

// One wheel event being played out: its whole scaled delta and the steps it still has to run.
struct Entry {
    double delta;
    int stepsLeft;
};

} // namespace

class WynWheelAnimator::Private : public QObject {
public:
    bool canScroll(QScrollBar* bar) const { return bar && bar->maximum() >= 1; }
    // With the defaults, 200 ms at 120 fps gives 24 steps. The product is taken in 64 bits so that
    // large settings do not overflow.
    int stepsTotal() const
    {
        // A glide lasts at least one frame; fps must not divide by zero.
        return std::max(1, int(qint64(duration) * std::max(1, fps) / 1000));
    }
    double share(const Entry& e) const;
    void doScroll();

    QWidget* watched = nullptr;
    QPointer<QScrollBar> horizontal;
    QPointer<QScrollBar> vertical;
    // Copy of the latest wheel event, from which the synthetic events take position, buttons and
    // main axis. The original is gone once the filter returns.
    std::unique_ptr<QWheelEvent> lastWheelEvent;
    QTimer frameTimer;
    // Time of the previous frame that sent and left entries pending; negative when invalid.
    qint64 frameClock = -1;
    // Steps played in one frame. It grows after late frames and returns to 1 when a new glide
    // begins.
    int stepsPerFrame = 1;
    bool enabled = true;
    int fps = 120;
    int duration = 200;
    int easingMode = Cosine;
    bool orientationSwapped = false;
    bool inverted = false;
    double acceleration = 2.5;
    double stepRatio = 1.0;
    // Step count set by the latest wheel event; share uses it for all pending entries.
    int stepsTotalNow = 0;
    QVector<Entry> pending;
};

// Part of an entry's delta for its next step; x is the distance from the middle of the glide. With
// n = 24, m is 12: Cosine gives 0 at the first step, where x = 12, and delta / 12 in the middle,
// where x = 0. Constant gives delta / 24 each time.
double WynWheelAnimator::Private::share(const Entry& e) const
{
    // Disabling during a glide stops the movement, while doScroll still counts the entries down
    // and so ends the timer.
    if (!enabled)
        return 0;
    const double n = std::max(1, stepsTotalNow);
    const double m = n / 2;
    const double x = qAbs(n - e.stepsLeft - m);
    switch (easingMode) {
    case Constant:
        return e.delta / n;
    case Linear:
        return 2 * e.delta / n * (m - x) / m;
    case Quadratic:
        return 0.75 / m * (1 - x * x / (m * m)) * e.delta;
    case Cosine:
        return (qCos(x * M_PI / m) + 1) / (2 * m) * e.delta;
    default:
        return 0;
    }
}

void WynWheelAnimator::Private::doScroll()
{
    // runFrame can be called before any wheel event has arrived.
    if (!lastWheelEvent) {
        pending.clear();
        frameTimer.stop();
        qWarning("Something wrong, null lastWheelEvent");
        return;
    }
    const qint64 now = nowMsecs();
    if (frameClock < 0) {
        stepsPerFrame = 1;
    } else if (now - frameClock > 32) {
        // Late frames catch up, but never by more steps than any entry has left: further steps
        // add nothing, and an unbounded count would overflow and stall the frame.
        int mostLeft = 1;
        for (const Entry& e : pending)
            mostLeft = std::max(mostLeft, e.stepsLeft);
        // A gap of 64 ms after single steps gives 1 * 4 * 2 = 8 steps. Another such gap gives 64,
        // cut to the 16 that a 24-step entry has left.
        const qint64 grown = qint64(stepsPerFrame) * 4 * std::min<qint64>((now - frameClock) / 32, 16);
        stepsPerFrame = int(std::min<qint64>(grown, mostLeft));
    }

    double total = 0;
    for (int step = 0; step < stepsPerFrame; ++step) {
        for (Entry& e : pending) {
            total += share(e);
            if (e.stepsLeft > 0)
                --e.stepsLeft;
        }
    }
    while (!pending.isEmpty() && pending.first().stepsLeft == 0)
        pending.removeFirst();

    // The latest event decides the axis for the whole sum, older entries included. Comparing with
    // orientationSwapped works as an exclusive or: a vertical wheel with the swap set becomes
    // horizontal.
    const bool horizontalWheel = qAbs(lastWheelEvent->angleDelta().x()) > qAbs(lastWheelEvent->angleDelta().y());
    Qt::Orientation orientation = horizontalWheel != orientationSwapped ? Qt::Horizontal : Qt::Vertical;
    // The wheel's own bar, else the other one when only that can scroll.
    QScrollBar* const first = orientation == Qt::Horizontal ? horizontal.data() : vertical.data();
    QScrollBar* const second = orientation == Qt::Horizontal ? vertical.data() : horizontal.data();
    QScrollBar* bar = nullptr;
    if (canScroll(first)) {
        bar = first;
    } else if (canScroll(second)) {
        bar = second;
        orientation = orientation == Qt::Horizontal ? Qt::Vertical : Qt::Horizontal;
    }
    if (bar) {
        const int delta = qRound(total);
        const QPoint angle = orientation == Qt::Horizontal ? QPoint(delta, 0) : QPoint(0, delta);
        // Sent to the bar, not to the watched widget, where the filter would take it as a new
        // notch. The modifiers are dropped because a Qt slider scrolls by pages while Ctrl or
        // Shift is held.
        QWheelEvent wheel(lastWheelEvent->position(), lastWheelEvent->globalPosition(), QPoint(), angle,
                          lastWheelEvent->buttons(), Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(bar, &wheel);
    }
    // Nothing to scroll still ends the glide once its entries are spent: a timer left running
    // would count every later frame as late.
    if (pending.isEmpty()) {
        frameTimer.stop();
        frameClock = -1;
    } else if (bar) {
        frameClock = now;
    }
}

// The area must not be null, as it is dereferenced at once.
WynWheelAnimator::WynWheelAnimator(QAbstractScrollArea* area)
    : WynWheelAnimator(area->viewport(), area->horizontalScrollBar(), area->verticalScrollBar())
{
}

WynWheelAnimator::WynWheelAnimator(QWidget* watched, QScrollBar* horizontal, QScrollBar* vertical)
    : QObject(watched)
    , d(new Private)
{
    d->watched = watched;
    d->horizontal = horizontal;
    d->vertical = vertical;
    // A desktop set to 0 wheel lines would make the ratio infinite.
    d->stepRatio = 1.0 / std::max(1, QApplication::wheelScrollLines());
    if (watched)
        watched->installEventFilter(this);
    connect(&d->frameTimer, &QTimer::timeout, d, &Private::doScroll);
}

WynWheelAnimator::~WynWheelAnimator()
{
    stopScroll();
    delete d;
}

void WynWheelAnimator::stopScroll()
{
    if (!d->frameTimer.isActive())
        return;
    qWarning("STOP SCROLL");
    d->frameTimer.stop();
    // An empty queue makes the next wheel event reset frameClock and stepsPerFrame.
    d->pending.clear();
}

bool WynWheelAnimator::isScrolling() const
{
    return d->frameTimer.isActive();
}

void WynWheelAnimator::runFrame()
{
    d->doScroll();
}

void WynWheelAnimator::setClock(std::function<qint64()> now)
{
    clockSource() = std::move(now);
}

bool WynWheelAnimator::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::Wheel || !d->enabled || watched != d->watched)
        return QObject::eventFilter(watched, event);
    auto* wheel = static_cast<QWheelEvent*>(event);
    const QPoint angle = wheel->angleDelta();
    // The larger axis wins and a tie goes to the vertical one, matching the test in doScroll.
    const int wheelDelta = qAbs(angle.x()) > qAbs(angle.y()) ? angle.x() : angle.y();

    const double f = takeAcceleration(nowMsecs(), qAbs(wheelDelta) / 120.0);
    d->lastWheelEvent.reset(new QWheelEvent(*wheel));
    d->stepsTotalNow = d->stepsTotal();
    // The ratio offsets the wheel lines a scroll bar applies itself. With 3 lines a notch of 120
    // becomes 40; a lone notch has f = 1 / 15, so an acceleration of 2.5 raises that to about
    // 46.7.
    double delta = wheelDelta * d->stepRatio;
    if (d->acceleration > 0)
        delta += d->acceleration * delta * f;
    if (d->inverted)
        delta = -delta;
    // A new glide must not measure its first frame against the end of the previous one, which
    // would look like a late frame.
    if (d->pending.isEmpty()) {
        d->frameClock = -1;
        d->stepsPerFrame = 1;
    }
    d->pending.append({delta, d->stepsTotalNow});
    d->frameTimer.start(1000 / std::max(1, d->fps));
    // Taken even when neither bar can scroll, so the event does not reach the widget.
    return true;
}

double WynWheelAnimator::acceleration() const { return d->acceleration; }
void WynWheelAnimator::setAcceleration(double acceleration) { d->acceleration = acceleration; }
int WynWheelAnimator::duration() const { return d->duration; }
// Read at the next wheel event; entries already pending keep their step count.
void WynWheelAnimator::setDuration(int msecs) { d->duration = msecs; }
int WynWheelAnimator::easingMode() const { return d->easingMode; }
// Read at every step, so a running glide changes its profile at once.
void WynWheelAnimator::setEasingMode(int mode) { d->easingMode = mode; }
int WynWheelAnimator::fps() const { return d->fps; }
void WynWheelAnimator::setFps(int fps) { d->fps = fps; }
bool WynWheelAnimator::isInverted() const { return d->inverted; }
void WynWheelAnimator::setInverted(bool inverted) { d->inverted = inverted; }
bool WynWheelAnimator::isOrientationSwapped() const { return d->orientationSwapped; }
void WynWheelAnimator::setOrientationSwapped(bool swapped) { d->orientationSwapped = swapped; }
bool WynWheelAnimator::isEnabled() const { return d->enabled; }
void WynWheelAnimator::setEnabled(bool enabled) { d->enabled = enabled; }
double WynWheelAnimator::stepRatio() const { return d->stepRatio; }
void WynWheelAnimator::setStepRatio(double ratio) { d->stepRatio = ratio; }
