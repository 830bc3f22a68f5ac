/*
 * Moves a widget's geometry or opacity to a new value, gradually or at once. The animateTo methods
 * read the present state and pass it with the goal to animateValue(), which starts the Qt
 * animation, or applies the goal directly when the target is hidden or no animation is wanted.
 * Each step comes back through the subclass's applyValue(). The duration is shared state and must
 * be set before animateValue() runs.
 */
#include "wynabstractanimator.h"

#include "animators/wynopacityeffect.h"
#include "animators/wynstylelookup.h"

#include <QEventLoop>
#include <QSizePolicy>
#include <QVariantAnimation>
#include <QWidget>

// ---- WynAbstractAnimator ----

WynAbstractAnimator::WynAbstractAnimator(QWidget* target)
    : QObject(target)
    , m_target(target)
    , m_animation(new QVariantAnimation(this))
{
    m_animation->setEasingCurve(QEasingCurve::InOutQuad);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) { applyValue(value); });
    connect(m_animation, &QAbstractAnimation::finished, this, &WynAbstractAnimator::finished);
}

// The animation is a child of this object, so it is still there during this body and is deleted
// later by QObject's destructor.
WynAbstractAnimator::~WynAbstractAnimator()
{
    // The subclass is gone already: no value may reach applyValue any more.
    m_animation->disconnect(this);
}

void WynAbstractAnimator::setEasingCurve(const QEasingCurve& curve)
{
    m_animation->setEasingCurve(curve);
}

bool WynAbstractAnimator::isRunning() const
{
    return m_animation->state() == QAbstractAnimation::Running;
}

void WynAbstractAnimator::stop()
{
    // The target keeps the value last applied. Qt emits finished only when an animation reaches
    // its end, so none follows from here.
    m_animation->stop();
}

void WynAbstractAnimator::setDuration(int msecs)
{
    m_duration = msecs;
}

void WynAbstractAnimator::animateValue(const QVariant& from, const QVariant& to, bool animated, bool wait)
{
    // Nothing is left to change, so neither applyValue() nor finished follows.
    if (from == to) {
        if (isRunning())
            m_animation->stop();
        return;
    }
    if (m_target && m_target->isVisible() && animated) {
        if (isRunning()) {
            // A new goal in mid-flight gets just the time that was left: 150 ms into 200 ms, the
            // new run lasts 50 ms and m_duration is not used.
            const int remaining = m_animation->duration() - m_animation->currentTime();
            m_animation->stop();
            m_animation->setStartValue(from);
            m_animation->setCurrentTime(0);
            m_animation->setDuration(qMax(0, remaining));
        } else {
            m_animation->setStartValue(from);
            m_animation->setCurrentTime(0);
            m_animation->setDuration(qMax(0, m_duration));
        }
        m_animation->setEndValue(to);
        m_animation->start();
        // An animation of zero length has already stopped when start() returns. Waiting then would
        // never end, as no further state change would come to quit the loop.
        if (wait && m_animation->state() != QAbstractAnimation::Stopped) {
            QEventLoop loop;
            connect(m_animation, &QAbstractAnimation::stateChanged, &loop, [&loop](QAbstractAnimation::State state) {
                if (state == QAbstractAnimation::Stopped)
                    loop.quit();
            });
            // Timers and painting go on, so the animation advances, while mouse and keyboard input
            // is held back until the loop ends.
            loop.exec(QEventLoop::ExcludeUserInputEvents);
        }
        return;
    }
    if (isRunning())
        m_animation->stop();
    applyValue(to);
}

// ---- WynGeometryAnimator ----

void WynGeometryAnimator::animateTo(const QRect& rect, bool animated, int duration, bool wait)
{
    if (!m_target)
        return;
    setDuration(duration);
    animateValue(m_target->geometry(), rect, animated, wait);
}

void WynGeometryAnimator::applyValue(const QVariant& value)
{
    if (!m_target)
        return;
    const QRect r = value.toRect();
    m_target->move(r.topLeft());
    // A Fixed policy is set through the minimum and maximum width, limits that a plain resize()
    // could not pass.
    if (m_target->sizePolicy().horizontalPolicy() == QSizePolicy::Fixed)
        m_target->setFixedWidth(r.width());
    else
        m_target->resize(r.width(), m_target->height());
    if (m_target->sizePolicy().verticalPolicy() == QSizePolicy::Fixed)
        m_target->setFixedHeight(r.height());
    else
        m_target->resize(m_target->width(), r.height());
}

// ---- WynOpacityAnimator ----

void WynOpacityAnimator::animateTo(double opacity, bool animated, int duration, bool wait)
{
    if (!m_target)
        return;
    setDuration(duration);
    double current;
    // Windows have an opacity of their own; child widgets need a graphics effect for it.
    if (m_target->isWindow()) {
        current = m_target->windowOpacity();
    } else if (auto* effect = dynamic_cast<QCustomOpacityEffect*>(m_target->graphicsEffect())) {
        current = effect->opacity();
    } else if (m_target->graphicsEffect()) {
        // Another effect owns the painting: only visibility can change.
        current = m_target->isVisible() ? 1.0 : 0.0;
        animated = false;
    } else {
        current = m_target->isVisible() ? 1.0 : 0.0;
        (new QCustomOpacityEffect(m_target))->setOpacity(current);
    }
    animateValue(current, opacity, animated, wait);
}

void WynOpacityAnimator::applyValue(const QVariant& value)
{
    if (!m_target)
        return;
    const double v = value.toDouble();
    if (m_target->isWindow()) {
        m_target->setWindowOpacity(v);
    } else if (auto* effect = dynamic_cast<QCustomOpacityEffect*>(m_target->graphicsEffect())) {
        effect->setOpacity(v);
    } else if (!m_target->graphicsEffect()) {
        (new QCustomOpacityEffect(m_target))->setOpacity(v);
    }
    // Reaching zero also hides the widget, which is why fading in starts from 0.01. The tolerance
    // absorbs rounding in the interpolated value.
    if (qAbs(v) <= 1e-12)
        m_target->hide();
}

void WynOpacityAnimator::setVisibleAnimated(bool visible, bool animated, int duration, bool wait)
{
    if (!m_target)
        return;
    // While a fade is running, visibility doesn't tell where it is heading, so the request must go
    // on and may reverse it.
    if (!isRunning() && m_target->isVisible() == visible)
        return;
    if (visible && !m_target->isVisible()) {
        // A hidden target takes the direct path in animateValue(), so it is nearly transparent
        // before show() and doesn't flash.
        animateTo(0.01, animated, duration, wait);
        m_target->show();
    }
    // Replaces -1 by the style's duration; otherwise animateValue() would clamp it to 0.
    if (duration == -1 && animated)
        duration = WynStyleLookup::metric(13);
    animateTo(visible ? 1.0 : 0.0, animated, duration, wait);
}

void WynOpacityAnimator::fadeIn(bool animated)
{
    if (!m_target || (!isRunning() && m_target->isVisible()))
        return;
    if (!m_target->isVisible()) {
        animateTo(0.01, false, 0);
        m_target->show();
    }
    animateTo(1.0, animated, WynStyleLookup::metric(13));
}

void WynOpacityAnimator::fadeOut(bool animated)
{
    // A hidden widget at rest is left alone. Otherwise applyValue() hides it once the opacity
    // reaches 0.
    if (m_target && (isRunning() || m_target->isVisible()))
        animateTo(0.0, animated, WynStyleLookup::metric(13));
}
