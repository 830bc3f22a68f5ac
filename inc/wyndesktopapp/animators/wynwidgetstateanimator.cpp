/*
 * Turns changes of a widget's state into moves of three opacities, for disabled, hover and press.
 * setState asks movesFor for the direction of each opacity and whether it fades or jumps, and
 * hands these to one shared WynPropertyAnimator. The setters go through setValue, which asks for a
 * repaint when a value really changes.
 */
#include "wynwidgetstateanimator.h"

#include "animators/wynpropertyanimator.h"
#include "animators/wynstylelookup.h"

using namespace WynPainting;

namespace {

// These names serve as keys in the property animator and as property names on this object, so they
// must match its declared properties.
const QByteArray DisableName = QByteArrayLiteral("disableOpacity");
const QByteArray HoverName = QByteArrayLiteral("hoverOpacity");
const QByteArray PressName = QByteArrayLiteral("pressOpacity");

struct Move {
    bool forward;
    bool animated;
};

struct Moves {
    Move disable, hover, press;
};

// The target end depends only on the next state, the fade also on the previous one. From Normal to
// Hover, hover fades in while the other two jump back; from Pressed to Hover, press fades out and
// hover is set to its end at once.
Moves movesFor(WidgetState next, WidgetState prev)
{
    auto from = [prev](std::initializer_list<WidgetState> states) {
        for (WidgetState s : states)
            if (s == prev)
                return true;
        return false;
    };
    const bool back = false, fwd = true, jump = false, animated = true;
    switch (next) {
    case Normal:
        return {{back, from({Disabled})}, {back, from({Hover, Pressed})}, {back, from({Hover, Pressed})}};
    case Hover:
        return {{back, jump}, {fwd, from({Normal})}, {back, from({Pressed})}};
    case Pressed:
        // Press fades in from any previous state, while hover fades only when coming from Normal.
        return {{back, jump}, {fwd, from({Normal})}, {fwd, animated}};
    case Disabled:
        return {{fwd, animated}, {back, from({Hover})}, {back, from({Pressed})}};
    case Checked:
        return {{back, from({CheckedDisabled})}, {back, from({CheckedHover})}, {back, jump}};
    case CheckedHover:
        return {{back, jump}, {fwd, from({Checked})}, {back, from({CheckedPressed})}};
    case CheckedPressed:
        // Unlike Pressed, press fades in only from CheckedHover and otherwise jumps.
        return {{back, jump}, {fwd, jump}, {fwd, from({CheckedHover})}};
    case CheckedDisabled:
        return {{fwd, animated}, {back, from({CheckedHover})}, {back, from({CheckedPressed})}};
    }
    // A value outside the listed states clears all three opacities at once.
    return {{back, jump}, {back, jump}, {back, jump}};
}

} // namespace

WynWidgetStateAnimator::WynWidgetStateAnimator(QObject* parent)
    : QObject(parent)
    , m_animator(new WynPropertyAnimator(this))
{
    // Registering an animation also writes its start value, so the three opacities begin at the
    // style's start values.
    m_animator->setAnimation(this, DisableName, WynStyleLookup::animation(0));
    m_animator->setAnimation(this, HoverName, WynStyleLookup::animation(1));
    m_animator->setAnimation(this, PressName, WynStyleLookup::animation(2));
}

void WynWidgetStateAnimator::setState(WidgetState state)
{
    if (state == m_state)
        return;
    const WidgetState prev = m_state;
    // Stored before the animations are touched: a jump writes its property before animate returns,
    // and whoever reacts to that must find the new state.
    m_state = state;
    const Moves moves = movesFor(state, prev);
    m_animator->animate(DisableName, moves.disable.forward, moves.disable.animated);
    m_animator->animate(HoverName, moves.hover.forward, moves.hover.animated);
    m_animator->animate(PressName, moves.press.forward, moves.press.animated);
    // Needed even when no opacity moves. From Normal to Checked all three are at rest at their
    // start, yet the widget has to be drawn in its new state.
    emit repaintRequest();
}

void WynWidgetStateAnimator::setValue(double& field, double value)
{
    // The exact comparison drops frames that write the same value again, while any real step,
    // however small, repaints.
    if (field == value)
        return;
    field = value;
    emit repaintRequest();
}

void WynWidgetStateAnimator::setDisableOpacity(double value) { setValue(m_disableOpacity, value); }
void WynWidgetStateAnimator::setHoverOpacity(double value) { setValue(m_hoverOpacity, value); }
void WynWidgetStateAnimator::setPressOpacity(double value) { setValue(m_pressOpacity, value); }

// Replaces the parameters of the animation made in the constructor; the state and the requested
// direction stay as they are.
void WynWidgetStateAnimator::setDisableAnimation(const WynAnimationParams& params)
{
    m_animator->setAnimation(this, DisableName, params);
}

void WynWidgetStateAnimator::setHoverAnimation(const WynAnimationParams& params)
{
    m_animator->setAnimation(this, HoverName, params);
}

void WynWidgetStateAnimator::setPressAnimation(const WynAnimationParams& params)
{
    m_animator->setAnimation(this, PressName, params);
}
