#pragma once
// The framework's number and date-time editors: Qt's editing with the spin-box painter's look, size
// hints that make room for the inner text field's margins, and a padding setter. The number boxes
// re-emit their value changes under unambiguous names and report Enter (and Escape); the integer
// box asks its form for the previous or next field when the caret leaves either end of its text.

#include "painting/wynspinboxpainter.h"

#include <QDateTimeEdit>
#include <QDoubleSpinBox>
#include <QMargins>
#include <QSpinBox>

#include <memory>

class WynSpinBox : public QSpinBox, public WynSpinBoxPainter {
    Q_OBJECT
public:
    explicit WynSpinBox(QWidget* parent = nullptr);
    ~WynSpinBox() override;

    // Contents margins of the inner text field.
    void setContentPadding(const QMargins& padding);
    // Changes the value only when it differs, without any value signal.
    void setValueSilently(int value);
    // One more key that asks for the next field at the end of the text (Right is one already).
    void addNextWidgetKey(int key);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void intValueChanged(int value);
    void enterPressed();
    void prevWidgetRequested();
    void nextWidgetRequested();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // Painter changes reach the widget.
    void sizeHintChanged() override { updateGeometry(); }
    void geometryChanged() override { update(); }
    void appearanceChanged() override { update(); }

private:
    class Private;
    std::unique_ptr<Private> d;
};

class WynDoubleSpinBox : public QDoubleSpinBox, public WynSpinBoxPainter {
    Q_OBJECT
public:
    explicit WynDoubleSpinBox(QWidget* parent = nullptr);
    ~WynDoubleSpinBox() override;

    void setContentPadding(const QMargins& padding);
    // Changes the value only when it differs exactly, without any value signal.
    void setValueSilently(double value);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void doubleValueChanged(double value);
    void enterPressed();
    void escPressed();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // Painter changes reach the widget.
    void sizeHintChanged() override { updateGeometry(); }
    void geometryChanged() override { update(); }
    void appearanceChanged() override { update(); }

private:
    class Private;
    std::unique_ptr<Private> d;
};

class WynDateTimeEdit : public QDateTimeEdit, public WynSpinBoxPainter {
public:
    explicit WynDateTimeEdit(QWidget* parent = nullptr);
    ~WynDateTimeEdit() override;

    void setContentPadding(const QMargins& padding);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // Painter changes reach the widget.
    void sizeHintChanged() override { updateGeometry(); }
    void geometryChanged() override { update(); }
    void appearanceChanged() override { update(); }

private:
    class Private;
    std::unique_ptr<Private> d;
};
