#pragma once
// The longest time the GUI thread spends between two returns to its event loop, for the GUI
// benchmarks, and the wait until the event loop settles. Steps over 50 ms are printed on stderr
// with what they were.

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>

#include <algorithm>
#include <cstdio>

class StepClock : public QObject {
public:
    StepClock()
    {
        auto* dispatcher = QAbstractEventDispatcher::instance();
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this] { lap(); });
        connect(dispatcher, &QAbstractEventDispatcher::awake, this, [this] { lap(); });
        m_clock.start();
        m_since.start();
    }
    void lap()
    {
        note(m_clock.nsecsElapsed() / 1e6, "event-loop pass");
        m_clock.restart();
    }
    void step(double ms, const char* what = "bar move") { note(ms, what); }
    void reset()
    {
        m_longest = 0;
        m_clock.restart();
    }
    void note(double ms, const char* what)
    {
        if (ms > 50)
            std::fprintf(stderr, "%s took %.1f ms at %lld ms\n", what, ms, static_cast<long long>(m_since.elapsed()));
        m_longest = std::max(m_longest, ms);
    }
    double longest() const { return m_longest; }

private:
    QElapsedTimer m_clock;
    QElapsedTimer m_since;
    double m_longest = 0;
};

// Runs the event loop until idleMs pass without work (a pass longer than workMs); the time of the
// last work done, from clock's start.
inline double settleEventLoop(const QElapsedTimer& clock, int idleMs, double workMs)
{
    double last = clock.nsecsElapsed() / 1e6;
    QElapsedTimer idle;
    idle.start();
    while (idle.elapsed() < idleMs) {
        QElapsedTimer pass;
        pass.start();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (pass.nsecsElapsed() / 1e6 > workMs) {
            last = clock.nsecsElapsed() / 1e6;
            idle.restart();
        }
    }
    return last;
}
