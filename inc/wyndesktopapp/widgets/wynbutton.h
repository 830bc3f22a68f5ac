#pragma once
// The framework's painted push button, optionally checkable. Its look comes from the button painter
// (text, icon and colours are set there); the button adds the interaction state machine (hover,
// press, disabled, blocked by a modal window, optional focus look), animated transitions between
// state looks, one cached pixmap per state and cached size hints. clicked and toggled are delivered
// from the event loop, after the mouse event that caused them has returned.

#include "painting/wynbuttonpainter.h"
#include "widgets/wynwidget.h"

#include <QPixmap>

#include <memory>

class WynButton : public WynWidget, public WynButtonPainter {
    Q_OBJECT
    Q_PROPERTY(qreal opacity READ opacity WRITE setOpacity)
public:
    explicit WynButton(QWidget* parent = nullptr);
    ~WynButton() override;

    // The widget's font; a change reaches the painter's fonts through the font-change event.
    using QWidget::font;
    using QWidget::setFont;
    using WynButtonPainter::frameSize;
    // The widget's geometry signal beside the painter's geometry hook.
    using WynWidget::geometryChanged;

    void setCheckable(bool checkable);
    bool isCheckable() const;
    bool isChecked() const;
    // Checkable buttons only; emits nothing.
    void setChecked(bool checked);
    // As setChecked, then toggled from the event loop unless the signals are blocked now.
    void setCheckedAndNotify(bool checked);
    void toggle();
    // A checked checkable button ignores presses, so a click cannot uncheck it.
    void setKeepChecked(bool keep);
    bool keepChecked() const;
    // The pressed look follows the press, not the cursor.
    void setKeepPressed(bool keep);
    bool keepPressed() const;
    // 1: keyboard focus (also through a focus proxy) shows the hover look.
    void setFocusIndication(int mode);
    int focusIndication() const;

    bool isPressed() const;
    bool isHovered() const;
    WynPainting::WidgetState state() const;
    double disableOpacity() const;
    double hoverOpacity() const;
    void setDisableAnimation(const WynAnimationParams& params);
    void setHoverAnimation(const WynAnimationParams& params);
    void setPressAnimation(const WynAnimationParams& params);

    // The current look, blended from the cached state pixmaps; a null painter paints nothing.
    void paintButton(QPainter* painter);
    QPixmap renderToPixmap();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void clicked();
    void toggled(bool checked);
    void hovered();
    void leaved();
    void stateChanged(WynPainting::WidgetState newState, WynPainting::WidgetState prevState);

protected:
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

    void sizeHintChanged() override;
    void geometryChanged() override;
    void appearanceChanged() override;

private:
    class Private;
    std::unique_ptr<Private> d;
};
