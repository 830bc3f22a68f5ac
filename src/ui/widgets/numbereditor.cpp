#include "ui/widgets/numbereditor.h"

#include <wyndesktopapp/animators/wynstylelookup.h>
#include <wyndesktopapp/widgets/wynanimatedcombobox.h>
#include <wyndesktopapp/widgets/wynbutton.h>
#include <wyndesktopapp/widgets/wynlabel.h>
#include <wyndesktopapp/widgets/wynpopupmenu.h>
#include <wyndesktopapp/widgets/wynslider.h>
#include <wyndesktopapp/widgets/wynspinbox.h>

#include <QHBoxLayout>
#include <QSignalBlocker>

#include <algorithm>

namespace {

enum WidgetType {
    DoubleSpinBoxType = 29,
    SpinBoxType = 30,
    SliderType = 31,
    DoubleSliderType = 33,
};

enum Bound {
    MinimumBound,
    MaximumBound,
    StepBound,
};

// Sliders and spin boxes share the names of these setters.
template <class Part, class Value>
void setBound(Part* part, int bound, Value v)
{
    if (!part)
        return;
    if (bound == MinimumBound)
        part->setMinimum(v);
    else if (bound == MaximumBound)
        part->setMaximum(v);
    else
        part->setSingleStep(v);
}

} // namespace

class NumberEditor::Private {
public:
    Private(NumberEditor* owner, int kind, Editors editors)
        : q(owner)
        , kind(kind)
        , editors(editors)
    {
    }

    bool isReal() const { return kind == RealValue; }
    QString valueText(const QVariant& v) const
    {
        return isReal() ? QString::number(v.toDouble(), 'f', decimals) : QString::number(v.toInt(), 10);
    }

    void setPartsSilently(const QVariant& v, bool withCombo);
    void userValue(const QVariant& v, bool fromCombo);
    void applyBound(int bound, const QVariant& v);
    void emitChange(const QVariant& v);
    void updateTexts();
    void refitCombo();


    NumberEditor* q;
    int kind;
    Editors editors;
    QVariant value;
    QString suffix;
    bool specialMode = false;
    QString specialText;
    int decimals = 0;
    WynIconLabel* iconLabel = nullptr;
    WynSlider* slider = nullptr;
    WynDoubleSlider* doubleSlider = nullptr;
    WynSpinBox* spinBox = nullptr;
    WynDoubleSpinBox* doubleSpinBox = nullptr;
    WynAnimatedComboBox* comboBox = nullptr;
};

void NumberEditor::Private::setPartsSilently(const QVariant& v, bool withCombo)
{
    if (slider)
        slider->setValueSilently(v.toInt());
    if (doubleSlider)
        doubleSlider->setDoubleValueSilently(v.toDouble());
    if (spinBox)
        spinBox->setValueSilently(v.toInt());
    if (doubleSpinBox)
        doubleSpinBox->setValueSilently(v.toDouble());
    if (withCombo && comboBox)
        comboBox->setCurrentDataSilently(v, valueText(v));
}

void NumberEditor::Private::applyBound(int bound, const QVariant& v)
{
    // A part may clamp its value to the new range; that is no user change.
    const QSignalBlocker b1(slider), b2(doubleSlider), b3(spinBox), b4(doubleSpinBox);
    setBound(slider, bound, v.toInt());
    setBound(spinBox, bound, v.toInt());
    setBound(doubleSpinBox, bound, v.toDouble());
    if (!doubleSlider)
        return;
    if (bound == MinimumBound)
        doubleSlider->setDoubleMinimum(v.toDouble());
    else if (bound == MaximumBound)
        doubleSlider->setDoubleMaximum(v.toDouble());
    else
        doubleSlider->setDoubleSingleStep(v.toDouble());
}

void NumberEditor::Private::emitChange(const QVariant& v)
{
    emit q->valueChanged(v);
    if (isReal())
        emit q->doubleValueChanged(v.toDouble());
    else
        emit q->intValueChanged(v.toInt());
}

void NumberEditor::Private::userValue(const QVariant& v, bool fromCombo)
{
    if (value == v)
        return;
    value = v;
    // The combo box already shows the item that was clicked.
    setPartsSilently(v, !fromCombo);
    emitChange(v);
    updateTexts();
}

void NumberEditor::Private::updateTexts()
{
    if (q->isSpecialValueShown()) {
        if (comboBox) {
            if (comboBox->currentData().toString() != specialText)
                comboBox->setCurrentDataSilently(specialText, QString());
            if (!comboBox->suffix().isEmpty())
                comboBox->setSuffix(QString());
        }
        if (spinBox && !spinBox->suffix().isEmpty())
            spinBox->setSuffix(QString());
        if (doubleSpinBox && !doubleSpinBox->suffix().isEmpty())
            doubleSpinBox->setSuffix(QString());
        return;
    }
    if (comboBox) {
        // Leaving special-value mode at the minimum must not keep its text on show.
        if (value.isValid() && !specialText.isEmpty() && comboBox->currentData() == QVariant(specialText))
            comboBox->setCurrentDataSilently(value, valueText(value));
        if (comboBox->suffix() != suffix)
            comboBox->setSuffix(suffix);
    }
    if (spinBox && spinBox->suffix() != suffix)
        spinBox->setSuffix(suffix);
    if (doubleSpinBox && doubleSpinBox->suffix() != suffix)
        doubleSpinBox->setSuffix(suffix);
    refitCombo();
}

void NumberEditor::Private::refitCombo()
{
    // The open list is exactly as wide as the box: the box is held to the widest entry. A list never
    // opened has no size of its own yet, so the entries are measured.
    if (!comboBox)
        return;
    int widest = 0;
    for (const auto& item : comboBox->items())
        widest = std::max(widest, item.second->sizeHint().width());
    const QLayout* menuLayout = comboBox->popupMenu() ? comboBox->popupMenu()->layout() : nullptr;
    const QMargins margins = menuLayout ? menuLayout->contentsMargins() : QMargins();
    comboBox->setMinimumWidth(widest > 0 ? widest + margins.left() + margins.right() : 0);
    comboBox->updateGeometry();
}

NumberEditor::NumberEditor(int valueKind, Editors editors, QWidget* parent)
    : QWidget(parent)
    , d(std::make_unique<Private>(this, valueKind, editors))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    const WynStyle* style = &WynStyleLookup::theme();

    if (editors & Icon) {
        d->iconLabel = new WynIconLabel(this);
        layout->addWidget(d->iconLabel);
    }
    if (editors & Slider) {
        if (d->isReal()) {
            d->doubleSlider = style->createDoubleSlider(DoubleSliderType, this);
            d->doubleSlider->setDecimals(d->decimals);
            connect(d->doubleSlider, &WynDoubleSlider::doubleValueChanged, this,
                    [this](double x) { d->userValue(x, false); });
            layout->addWidget(d->doubleSlider);
        } else {
            d->slider = style->createSlider(SliderType, this);
            connect(d->slider, &QAbstractSlider::valueChanged, this, [this](int n) { d->userValue(n, false); });
            layout->addWidget(d->slider);
        }
    }
    if (editors & SpinBox) {
        if (d->isReal()) {
            d->doubleSpinBox = style->createDoubleSpinBox(DoubleSpinBoxType, this);
            connect(d->doubleSpinBox, &WynDoubleSpinBox::doubleValueChanged, this,
                    [this](double x) { d->userValue(x, false); });
            layout->addWidget(d->doubleSpinBox);
        } else {
            d->spinBox = style->createSpinBox(SpinBoxType, this);
            connect(d->spinBox, &WynSpinBox::intValueChanged, this, [this](int n) { d->userValue(n, false); });
            layout->addWidget(d->spinBox);
        }
    }
    if (editors & ComboBox) {
        d->comboBox = new WynAnimatedComboBox(this, QSizePolicy::Fixed, WynAnimatedComboBox::FixedWidth);
        d->comboBox->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        connect(d->comboBox, &WynAnimatedComboBox::itemClicked, this,
                [this](const QVariant& v) { d->userValue(v, true); });
        layout->addWidget(d->comboBox);
    }
}

NumberEditor::~NumberEditor() = default;

void NumberEditor::setMinimum(const QVariant& minimum)
{
    d->applyBound(MinimumBound, minimum);
}

void NumberEditor::setMaximum(const QVariant& maximum)
{
    d->applyBound(MaximumBound, maximum);
}

void NumberEditor::setRange(const QVariant& minimum, const QVariant& maximum)
{
    setMinimum(minimum);
    setMaximum(maximum);
}

void NumberEditor::setSingleStep(const QVariant& step)
{
    d->applyBound(StepBound, step);
}

void NumberEditor::setDecimals(int decimals)
{
    if (decimals == d->decimals)
        return;
    d->decimals = decimals;
    if (d->doubleSlider)
        d->doubleSlider->setDecimals(decimals);
}

void NumberEditor::setItems(const QVariantList& items)
{
    if (d->comboBox)
        d->comboBox->setItems(items, WynAnimatedComboBox::KeepAlways);
    d->refitCombo();
}

void NumberEditor::setIcon(const QString& iconName)
{
    if (d->iconLabel)
        d->iconLabel->setIcon(iconName);
}

void NumberEditor::setSuffix(const QString& suffix)
{
    if (suffix == d->suffix)
        return;
    d->suffix = suffix;
    d->updateTexts();
}

void NumberEditor::setSpecialValueText(const QString& text)
{
    if (text == d->specialText)
        return;
    const QString old = d->specialText;
    d->specialText = text;
    // Qt shows the text at the minimum whenever it is set, so the box has it only in the mode.
    if (d->spinBox)
        d->spinBox->setSpecialValueText(d->specialMode ? text : QString());
    // A combo box showing the old text shows the new one.
    if (d->comboBox && !old.isEmpty() && d->comboBox->currentData() == QVariant(old))
        d->comboBox->setCurrentDataSilently(text, QString());
    d->updateTexts();
}

void NumberEditor::setSpecialValueMode(bool on)
{
    if (on == d->specialMode)
        return;
    d->specialMode = on;
    if (d->spinBox)
        d->spinBox->setSpecialValueText(on ? d->specialText : QString());
    d->updateTexts();
}

void NumberEditor::setValue(const QVariant& value)
{
    const bool changed = d->value != value;
    if (changed)
        d->value = value;
    d->setPartsSilently(value, true);
    d->updateTexts();
    if (changed)
        d->emitChange(value);
}

void NumberEditor::setValueSilently(const QVariant& value)
{
    const QSignalBlocker blocker(this);
    setValue(value);
}

QVariant NumberEditor::value() const
{
    return d->value;
}

int NumberEditor::intValue() const
{
    return d->value.toInt();
}

double NumberEditor::doubleValue() const
{
    return d->value.toDouble();
}

QVariant NumberEditor::minimum() const
{
    if (d->slider)
        return d->slider->minimum();
    if (d->doubleSlider)
        return d->doubleSlider->doubleMinimum();
    if (d->spinBox)
        return d->spinBox->minimum();
    if (d->doubleSpinBox)
        return d->doubleSpinBox->minimum();
    return 0;
}

bool NumberEditor::isSpecialValueShown() const
{
    return d->specialMode && d->value.isValid() && d->value == minimum();
}

int NumberEditor::valueKind() const
{
    return d->kind;
}

NumberEditor::Editors NumberEditor::editors() const
{
    return d->editors;
}

QString NumberEditor::suffix() const
{
    return d->suffix;
}

QString NumberEditor::specialValueText() const
{
    return d->specialText;
}

bool NumberEditor::isSpecialValueMode() const
{
    return d->specialMode;
}

int NumberEditor::decimals() const
{
    return d->decimals;
}
