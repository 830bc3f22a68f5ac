#pragma once
// The colour picker of the object properties panel: a palette row of swatches and, with the recent
// section, a button that opens the colour dialog, a no-colour button and a row of the colours most
// recently chosen in that dialog. The picker holds one brush, solid or empty (no colour); it reports
// user choices with brushClicked and every change of its brush with brushChanged.

#include <wyndesktopapp/widgets/wynbutton.h>

#include <QBrush>
#include <QColor>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <memory>

class DefaultsProvider;
class QHBoxLayout;

// One checkable swatch. An invalid colour disables it; transparent is drawn as a checkerboard.
class ColorButton : public WynButton {
    Q_OBJECT
public:
    ColorButton(const QColor& color, const QSize& size, QWidget* parent = nullptr);
    ~ColorButton() override;

    QColor color() const { return m_color; }
    void setColor(const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_color;
};

// A row of swatches of which at most one is checked.
class ColorPickerRow : public QWidget {
    Q_OBJECT
public:
    explicit ColorPickerRow(QWidget* parent = nullptr);
    ColorPickerRow(const QList<QColor>& colors, QWidget* parent = nullptr);
    ~ColorPickerRow() override;

    void setColors(const QList<QColor>& colors);
    // Checks the enabled swatches of the colour, unchecks the others; false when none matched.
    bool setCurrentColor(const QColor& color);
    QColor currentColor() const;
    QList<QColor> colors() const;
    QList<ColorButton*> buttons() const;

signals:
    void colorClicked(const QColor& color);

private:
    void swatchToggled(ColorButton* button, bool checked);

    QSize m_swatchSize;
    QPointer<QHBoxLayout> m_layout;
    QList<ColorButton*> m_buttons;
    QList<QColor> m_colors;
    QPointer<ColorButton> m_current;
};

class ColorPickerWidget : public QWidget {
    Q_OBJECT
public:
    // defaults: where the recent colours live; the recent section needs it.
    ColorPickerWidget(const QList<QColor>& colors, bool withRecentColors, DefaultsProvider* defaults,
                      QWidget* parent = nullptr);
    ~ColorPickerWidget() override;

    QBrush brush() const;
    void setBrush(const QBrush& brush);
    void setBrushSilently(const QBrush& brush);
    void setAllowNoColor(bool allow);
    QList<QColor> colors() const;
    void setColors(const QList<QColor>& colors);

    ColorPickerRow* paletteRow() const;
    // Null without the recent section.
    ColorPickerRow* recentRow() const;
    WynButton* customButton() const;
    ColorButton* noColorButton() const;
    QColor lastColor() const;

    // The colour-wheel icon of the custom-colour button, per painted state.
    static WynIcon colorWheelIcon(int size);

signals:
    void brushChanged(const QBrush& brush);
    void brushClicked(const QBrush& brush);

protected:
    // The standard colour dialog; an invalid colour when the user cancels.
    virtual QColor chooseColor(const QColor& initial);

private:
    void paletteColorChosen(const QColor& color);
    void recentColorChosen(const QColor& color);
    void customColorChosen();
    void noColorToggled(bool checked);

    class Private;
    std::unique_ptr<Private> d;
};
