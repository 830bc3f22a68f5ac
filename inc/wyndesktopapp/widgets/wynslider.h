#pragma once
// The framework's sliders: a plain QSlider with a silent value setter (its look is the style sheet
// the style sets by slider type), and a slider of floating-point values with a fixed number of
// decimals, kept as the integer slider underneath scaled by 10 to the power of the decimals.

#include <QSlider>

#include <memory>

class WynSlider : public QSlider {
    Q_OBJECT
public:
    explicit WynSlider(Qt::Orientation orientation, QWidget* parent = nullptr);
    ~WynSlider() override;

    // Changes the value only when it differs, without valueChanged.
    void setValueSilently(int value);

private:
    class Private;
    std::unique_ptr<Private> d;
};

class WynDoubleSlider : public WynSlider {
    Q_OBJECT
public:
    explicit WynDoubleSlider(Qt::Orientation orientation, QWidget* parent = nullptr);
    ~WynDoubleSlider() override;

    // Rescales range, single step and value to the new decimals without any signal.
    void setDecimals(int decimals);
    int decimals() const;

    // Values are held as value × 10^decimals, truncated toward zero.
    void setDoubleMinimum(double minimum);
    void setDoubleMaximum(double maximum);
    void setDoubleSingleStep(double step);
    void setDoubleRange(double minimum, double maximum);
    double doubleMinimum() const;
    double doubleMaximum() const;
    double doubleSingleStep() const;
    double doubleValue() const;

    // Both are silent: a value set by the program is not reported back as a user change.
    void setDoubleValueSilently(double value);
    void setDoubleValue(double value);
    // Integer values go through the silent setter as well.
    void setValue(int value);

    // The integer slider value for a double one, at the current decimals.
    int toSliderValue(double value) const;

signals:
    void doubleValueChanged(double value);

private:
    int m_decimals = 0;
    double m_factor = 1.0;
};
