/*
 * Implements a slider with a silent setter and, on top of it, one for fractional values. The
 * fractional slider stores whole steps: toSliderValue() multiplies by m_factor on the way in, and
 * the getters divide by it on the way out. User moves go through Qt's own setter and come out as
 * doubleValueChanged, while the setters here block signals. Decimals should be set before bounds
 * and step, which are cut to the current precision.
 */
#include "wynslider.h"

#include <QSignalBlocker>

#include <cmath>
#include <limits>

class WynSlider::Private {};

WynSlider::WynSlider(Qt::Orientation orientation, QWidget* parent)
    : QSlider(orientation, parent)
    , d(std::make_unique<Private>())
{
}

WynSlider::~WynSlider() = default;

void WynSlider::setValueSilently(int value)
{
    if (value == this->value())
        return;
    const QSignalBlocker blocker(this);
    QAbstractSlider::setValue(value);
}

WynDoubleSlider::WynDoubleSlider(Qt::Orientation orientation, QWidget* parent)
    : WynSlider(orientation, parent)
{
    connect(this, &QAbstractSlider::valueChanged, this,
            [this](int value) { emit doubleValueChanged(value / m_factor); });
}

WynDoubleSlider::~WynDoubleSlider() = default;

// With two decimals, 0.299 scales to 29.9 and is cut to 29, and -0.299 gives -29. NaN gives 0, and
// infinities or products beyond the int range end at its limits.
int WynDoubleSlider::toSliderValue(double value) const
{
    const double scaled = value * m_factor;
    if (std::isnan(scaled))
        return 0;
    // Truncation toward zero; a product that misses a whole number only by the rounding of the
    // binary fraction (0.29 × 100 = 28.999…) counts as that number.
    const double nearest = std::round(scaled);
    const double steps = std::abs(scaled - nearest) < 1e-7 * std::max(1.0, std::abs(scaled)) ? nearest
                                                                                              : std::trunc(scaled);
    constexpr double lowest = std::numeric_limits<int>::min();
    constexpr double highest = std::numeric_limits<int>::max();
    return static_cast<int>(std::min(highest, std::max(lowest, steps)));
}

void WynDoubleSlider::setDecimals(int decimals)
{
    if (decimals == m_decimals)
        return;
    const QSignalBlocker blocker(this);
    // The old values are read before the factor changes, since the getters divide by it. Going
    // from one decimal to two turns a stored 25 (2.5) into 250; going from two to one turns 257
    // (2.57) into 25 (2.5).
    const double minimum = doubleMinimum();
    const double maximum = doubleMaximum();
    const double step = doubleSingleStep();
    const double value = doubleValue();
    m_decimals = decimals;
    m_factor = std::pow(10.0f, static_cast<float>(decimals));
    setRange(toSliderValue(minimum), toSliderValue(maximum));
    setSingleStep(toSliderValue(step));
    setValueSilently(toSliderValue(value));
}

int WynDoubleSlider::decimals() const
{
    return m_decimals;
}

// With no decimals, a bound of 2.5 is stored as 2, and a later setDecimals(1) makes it 20, not 25.
void WynDoubleSlider::setDoubleMinimum(double minimum)
{
    setMinimum(toSliderValue(minimum));
}

void WynDoubleSlider::setDoubleMaximum(double maximum)
{
    setMaximum(toSliderValue(maximum));
}

// A step finer than the decimals becomes 0: 0.05 at one decimal scales to 0.5.
void WynDoubleSlider::setDoubleSingleStep(double step)
{
    setSingleStep(toSliderValue(step));
}

void WynDoubleSlider::setDoubleRange(double minimum, double maximum)
{
    setRange(toSliderValue(minimum), toSliderValue(maximum));
}

double WynDoubleSlider::doubleMinimum() const
{
    return minimum() / m_factor;
}

double WynDoubleSlider::doubleMaximum() const
{
    return maximum() / m_factor;
}

double WynDoubleSlider::doubleSingleStep() const
{
    return singleStep() / m_factor;
}

double WynDoubleSlider::doubleValue() const
{
    return value() / m_factor;
}

void WynDoubleSlider::setDoubleValueSilently(double value)
{
    const QSignalBlocker blocker(this);
    setValueSilently(toSliderValue(value));
}

void WynDoubleSlider::setDoubleValue(double value)
{
    setValueSilently(toSliderValue(value));
}

// QAbstractSlider::setValue() is not virtual, so a call through a pointer to a Qt base class
// bypasses this one and does emit.
void WynDoubleSlider::setValue(int value)
{
    setValueSilently(value);
}
