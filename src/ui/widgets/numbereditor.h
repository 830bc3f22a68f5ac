#pragma once
// One number edited by up to four coupled parts in a row: an icon, a slider, a spin box and a combo
// box of preset values. Whatever part the user moves, the others follow silently, so that one user
// change gives exactly one valueChanged and one typed signal. In special-value mode the minimum is
// shown as a text of its own ("many" when the selected objects disagree).

#include <QVariant>
#include <QWidget>

#include <memory>

class NumberEditor : public QWidget {
    Q_OBJECT
public:
    enum Editor {
        Slider = 1,
        SpinBox = 2,
        ComboBox = 4,
        Icon = 8,
    };
    Q_DECLARE_FLAGS(Editors, Editor)
    Q_FLAG(Editors)

    // The value kind chooses the part classes and the typed signal.
    enum ValueKind {
        IntegerValue = 0,
        RealValue = 1,
    };

    NumberEditor(int valueKind, Editors editors, QWidget* parent = nullptr);
    ~NumberEditor() override;

    // To sliders and spin boxes; the combo box keeps its presets.
    void setMinimum(const QVariant& minimum);
    void setMaximum(const QVariant& maximum);
    void setRange(const QVariant& minimum, const QVariant& maximum);
    void setSingleStep(const QVariant& step);
    // Decimals of the real slider and of the value texts.
    void setDecimals(int decimals);
    void setItems(const QVariantList& items);
    void setIcon(const QString& iconName);
    void setSuffix(const QString& suffix);
    void setSpecialValueText(const QString& text);
    void setSpecialValueMode(bool on);

    // Re-sets every part, and signals only when the value changed.
    void setValue(const QVariant& value);
    void setValueSilently(const QVariant& value);
    QVariant value() const;
    int intValue() const;
    double doubleValue() const;

    // Of the first slider or spin box; integer 0 without either.
    QVariant minimum() const;
    bool isSpecialValueShown() const;

    int valueKind() const;
    Editors editors() const;
    QString suffix() const;
    QString specialValueText() const;
    bool isSpecialValueMode() const;
    int decimals() const;

signals:
    void valueChanged(const QVariant& val);
    void intValueChanged(int val);
    void doubleValueChanged(double val);

private:
    class Private;
    std::unique_ptr<Private> d;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(NumberEditor::Editors)
