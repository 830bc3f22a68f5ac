/*
 * Keeps one QPropertyAnimation for each property name in m_entries and runs it forward or backward
 * on request. animate records the wanted direction, pauses a run it has to turn or cut short, and
 * then either continues towards the target end or jumps there. Turning an animation emits
 * directionChanged, which leads to retime and so swaps in the other direction's easing and
 * duration. setAnimation has to come first for a name, because animate returns without effect for
 * an unknown one.
 */
#include "wynpropertyanimator.h"

#include <QPropertyAnimation>
#include <QSignalBlocker>

#include <cmath>

namespace {

// The animation needs a time span to tell its two ends apart (and QAbstractAnimation maps time 0
// of a backward run of 1 ms onto its end), so it never gets less than 2 ms; a zero duration is
// served as an immediate move instead.
int appliedDuration(int duration)
{
    return qMax(2, duration);
}

} // namespace

WynPropertyAnimator::WynPropertyAnimator(QObject* parent)
    : QObject(parent)
{
}

WynPropertyAnimator::~WynPropertyAnimator()
{
    // The animations are children; stop them quietly so no finished hook runs during destruction.
    for (Entry& entry : m_entries) {
        const QSignalBlocker blocker(entry.animation);
        entry.animation->stop();
    }
}

void WynPropertyAnimator::setAnimation(QObject* target, const QByteArray& name, const WynAnimationParams& params)
{
    auto it = m_entries.find(name);
    if (it != m_entries.end()) {
        Entry& entry = it.value();
        entry.params = params;
        applyTiming(entry);
        // While the animation is stopped, new end points are only stored; the property itself
        // changes with the next move.
        entry.animation->setStartValue(params.startValue);
        entry.animation->setEndValue(params.endValue);
        return;
    }

    Entry entry;
    entry.animation = new QPropertyAnimation(target, name, this);
    entry.params = params;
    entry.animation->setEasingCurve(params.forwardEasing);
    entry.animation->setDuration(appliedDuration(params.forwardDuration));
    entry.animation->setDirection(QAbstractAnimation::Forward);
    entry.animation->setStartValue(params.startValue);
    entry.animation->setEndValue(params.endValue);
    m_entries.insert(name, entry);

    QPropertyAnimation* animation = entry.animation;
    // The entry is looked up by name at each signal, so parameters replaced by a later
    // setAnimation are the ones used. The connection is direct, so retime has finished when
    // setDirection returns.
    connect(animation, &QAbstractAnimation::directionChanged, this, [this, name] { retime(m_entries[name]); });
    connect(animation, &QAbstractAnimation::finished, this,
            [this, name] { animationFinished(name, m_entries.value(name).forward); });

    // Only a declared property gets the start value; setProperty with an undeclared name would add
    // a dynamic property to the target.
    if (target && target->metaObject()->indexOfProperty(name.constData()) >= 0)
        target->setProperty(name.constData(), params.startValue);
}

void WynPropertyAnimator::animate(const QByteArray& name, bool forward)
{
    animate(name, forward, true);
}

void WynPropertyAnimator::animate(const QByteArray& name, bool forward, bool animated)
{
    auto it = m_entries.find(name);
    if (it == m_entries.end())
        return;
    Entry& entry = it.value();
    QPropertyAnimation* animation = entry.animation;
    entry.forward = forward;
    if ((forward ? entry.params.forwardDuration : entry.params.backwardDuration) <= 0)
        animated = false;

    const QAbstractAnimation::Direction direction = forward ? QAbstractAnimation::Forward : QAbstractAnimation::Backward;
    if (animation->state() == QAbstractAnimation::Running) {
        if (animated && animation->direction() == direction)
            return;
        // Pausing keeps the current time, so a reversed run can go on from where it was.
        animation->pause();
    }

    // At the target time the direction is left alone. Qt puts a stopped animation at the opposite
    // end when its direction changes, so a backward request at time 0 would otherwise play the
    // whole way back again.
    const int targetTime = forward ? animation->duration() : 0;
    if (animation->currentTime() != targetTime && animation->direction() != direction)
        animation->setDirection(direction); // re-times through directionChanged
    // Read again because retime may have changed the duration: 200 ms forward and 150 ms backward
    // give different end times.
    const int newTargetTime = forward ? animation->duration() : 0;
    if (animation->currentTime() == newTargetTime)
        return;

    if (animated) {
        if (animation->state() == QAbstractAnimation::Paused)
            animation->resume();
        else
            animation->start();
        return;
    }

    // Reaching the end through setCurrentTime stops a paused run, which would emit finished; the
    // blocker keeps a jump from calling animationFinished.
    const QSignalBlocker blocker(animation);
    animation->setCurrentTime(newTargetTime);
    // A stopped QPropertyAnimation does not write its target; the move must still show.
    if (animation->state() == QAbstractAnimation::Stopped && animation->targetObject())
        animation->targetObject()->setProperty(name.constData(), animation->currentValue());
}

bool WynPropertyAnimator::hasAnimation(const QByteArray& name) const
{
    return m_entries.contains(name);
}

bool WynPropertyAnimator::isAnimating(const QByteArray& name) const
{
    const auto it = m_entries.constFind(name);
    return it != m_entries.constEnd() && it.value().animation->state() != QAbstractAnimation::Stopped;
}

// An unknown name yields a default Entry, hence false.
bool WynPropertyAnimator::isForward(const QByteArray& name) const
{
    return m_entries.value(name).forward;
}

WynAnimationParams WynPropertyAnimator::animationParams(const QByteArray& name) const
{
    return m_entries.value(name).params;
}

void WynPropertyAnimator::animationFinished(const QByteArray&, bool)
{
}

void WynPropertyAnimator::applyTiming(Entry& entry)
{
    // Goes by the animation's own direction, not entry.forward, since animate leaves the direction
    // unchanged when the time is already at the target.
    const bool forward = entry.animation->direction() == QAbstractAnimation::Forward;
    entry.animation->setEasingCurve(forward ? entry.params.forwardEasing : entry.params.backwardEasing);
    entry.animation->setDuration(appliedDuration(forward ? entry.params.forwardDuration : entry.params.backwardDuration));
}

// Keeps the share of time passed when the duration changes. At 50 of 200 ms the fraction is 0.25;
// with a backward duration of 400 ms the time becomes 100, so the way back takes 100 ms. The
// division relies on appliedDuration never giving 0.
void WynPropertyAnimator::retime(Entry& entry)
{
    QPropertyAnimation* animation = entry.animation;
    const QSignalBlocker blocker(animation);
    const double fraction = double(animation->currentTime()) / animation->duration();
    applyTiming(entry);
    const int time = qRound(animation->duration() * fraction);
    if (time != animation->currentTime())
        animation->setCurrentTime(time);
}
