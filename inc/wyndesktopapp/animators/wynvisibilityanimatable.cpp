/*
 * Shows and hides a widget by animating its opacity. WynVisibilityAnimatable creates the animator
 * on demand, and the animator animates its own opacity property, so each frame arrives in
 * setOpacity. That method shows or hides the widget as needed and passes the value on to the
 * window or to a CustomOpacityEffect. An event filter on the target notices hides and rewinds the
 * animation. The target is held in a QPointer because it may be destroyed before the mix-in.
 */
#include "wynvisibilityanimatable.h"

#include "animators/wynopacityeffect.h"

#include <QDebug>
#include <QEvent>

namespace {

const QByteArray OpacityName = QByteArrayLiteral("opacity");

// For a child, this ignores whether its ancestors are shown: a child not hidden itself counts as
// visible even inside a hidden window.
bool visibleToParent(const QWidget* widget)
{
    return widget->parentWidget() ? widget->isVisibleTo(widget->parentWidget()) : widget->isVisible();
}

bool isZero(double value)
{
    return qAbs(value) <= 1e-12;
}

} // namespace

// ---- WynVisibilityAnimatable ----

WynVisibilityAnimatable::WynVisibilityAnimatable(QWidget* target)
    : m_target(target)
{
}

WynVisibilityAnimatable::~WynVisibilityAnimatable() = default;

// The animator is a child of the target and dies with it, which clears m_animator; without a
// target none is created.
void WynVisibilityAnimatable::ensureAnimator()
{
    if (!m_animator && m_target)
        m_animator = new WynVisibilityAnimatorImpl(m_target);
}

bool WynVisibilityAnimatable::hasOpacityAnimation() const
{
    return m_animator && m_animator->hasAnimation(OpacityName);
}

void WynVisibilityAnimatable::setOpacityAnimation(const WynAnimationParams& params)
{
    ensureAnimator();
    // The animator is passed as its own animation target, so setAnimation writes the start value
    // straight through setOpacity.
    if (m_animator)
        m_animator->setAnimation(m_animator, OpacityName, params);
}

WynAnimationParams WynVisibilityAnimatable::opacityAnimation() const
{
    return m_animator ? m_animator->animationParams(OpacityName) : WynAnimationParams();
}

void WynVisibilityAnimatable::setVisibleAnimated(bool visible, bool animated)
{
    ensureAnimator();
    if (animated && hasOpacityAnimation()) {
        m_animator->animate(OpacityName, visible, true);
        return;
    }
    if (!m_target) {
        qWarning() << "Can't change visibility, no base widget was setted";
        return;
    }
    // Reached without an opacity animation or with animated false. A hide made here still rewinds
    // the fade through the animator's event filter.
    m_target->setVisible(visible);
}

bool WynVisibilityAnimatable::isShowingOrVisible() const
{
    if (!m_target) {
        qWarning() << "Can't read visibility, no base widget was setted";
        return false;
    }
    // During a fade out the widget is still visible but the last requested direction is backward,
    // so this already returns false.
    if (hasOpacityAnimation())
        return visibleToParent(m_target) && m_animator->isForward(OpacityName);
    return m_target->isVisible();
}

bool WynVisibilityAnimatable::isHidingOrHidden() const
{
    if (!m_target) {
        qWarning() << "Can't read visibility, no base widget was setted";
        return false;
    }
    if (hasOpacityAnimation())
        return !visibleToParent(m_target) || !m_animator->isForward(OpacityName);
    return m_target->isHidden();
}

// ---- WynVisibilityAnimatorImpl ----

WynVisibilityAnimatorImpl::WynVisibilityAnimatorImpl(QWidget* target)
    : WynPropertyAnimator(target)
    , m_target(target)
{
    if (target)
        target->installEventFilter(this);
}

double WynVisibilityAnimatorImpl::readOpacityFromTarget() const
{
    double result = -1;
    if (!m_target)
        return result;
    if (m_target->isWindow()) {
        result = m_target->windowOpacity();
    } else if (auto* effect = dynamic_cast<CustomOpacityEffect*>(m_target->graphicsEffect())) {
        result = effect->opacity();
    } else if (!m_target->graphicsEffect()) {
        // Reading can install the effect. Its first opacity follows the current visibility, 1 for
        // a visible widget and 0 for a hidden one, so that a fade has a value to start from.
        result = m_target->isVisible() ? 1.0 : 0.0;
        (new CustomOpacityEffect(m_target))->setOpacity(result);
    }
    if (result == -1)
        qWarning() << "Change opacity for" << m_target.data() << "is not implemented";
    return result;
}

void WynVisibilityAnimatorImpl::setOpacity(double opacity)
{
    if (!m_target)
        return;
    const double current = readOpacityFromTarget();
    // -1 means a graphics effect of another type is in place; the widget is then neither shown,
    // hidden nor faded.
    if (qFuzzyCompare(current, -1.0)) {
        qInfo() << "Ignore" << m_target.data() << current << opacity;
        return;
    }
    const double value = qBound(0.0, opacity, 1.0);
    if (isZero(value)) {
        // hide() sends HideToParent, so eventFilter calls animate before this returns. On the last
        // frame of a fade out the time is already 0, and that nested call moves nothing.
        if (visibleToParent(m_target))
            m_target->hide();
    } else if (!visibleToParent(m_target)) {
        // Shown faint first, so it does not flash at full opacity.
        writeOpacityToTarget(0.01);
        m_target->show();
    }
    writeOpacityToTarget(value);
    emit opacityChanged(value);
}

void WynVisibilityAnimatorImpl::writeOpacityToTarget(double opacity)
{
    if (!m_target)
        return;
    if (m_target->isWindow()) {
        m_target->setWindowOpacity(opacity);
        return;
    }
    auto* effect = dynamic_cast<CustomOpacityEffect*>(m_target->graphicsEffect());
    // An effect of another type is left installed, as setGraphicsEffect would delete it.
    if (!effect && !m_target->graphicsEffect())
        effect = new CustomOpacityEffect(m_target);
    if (effect)
        effect->setOpacity(opacity);
}

// HideToParent comes from hiding the widget itself, not from an ancestor being hidden, so hiding
// the parent window leaves the fade state alone. The event is passed on in either case.
bool WynVisibilityAnimatorImpl::eventFilter(QObject* watched, QEvent* event)
{
    // A plain hide puts the fade back to its start, so the next animated show fades in from there.
    if (watched == m_target && event->type() == QEvent::HideToParent && hasAnimation(OpacityName))
        animate(OpacityName, false, false);
    return WynPropertyAnimator::eventFilter(watched, event);
}
