#pragma once
// A slider whose handle is a real button that glides to new values, optionally with a lower and an
// upper trim handle that mark a sub-range (as for trimming a clip). It paints its own groove in up
// to four colours; all dragging goes through an event filter on the handle widgets. With trims on,
// the three handles are small frameless windows that follow the slider on screen, so they may
// reach beyond the slider's rectangle.

#include "widgets/wynbutton.h"

#include <QAbstractSlider>
#include <QPair>

#include <memory>

class QPropertyAnimation;

// One handle of the animated slider.
class SliderButton : public WynButton {
    Q_OBJECT
public:
    explicit SliderButton(QWidget* parent = nullptr);
    ~SliderButton() override;

    int value() const { return m_value; }
    void setValue(int value) { m_value = value; }
    // The point of the handle that sits on the value; the centre while unset.
    QPoint hotSpot() const;
    void setHotSpot(const QPoint& hotSpot) { m_hotSpot = hotSpot; }
    bool isAnimating() const;
    // p is in the slider's coordinates, also for a floating handle. With wait, the caller's event
    // loop runs until the move ends.
    void moveTo(const QPoint& p, bool animate, bool wait = false);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    int m_value = 0;
    QPoint m_hotSpot = QPoint(-1, -1);
    int m_moveDuration;
    QPropertyAnimation* m_animation;
};

class WynAnimatedSlider : public QAbstractSlider {
    Q_OBJECT
public:
    enum GrooveClickBehavior {
        AlwaysNotifyPressed = 0,
        NotifyPressedAfterDragStart = 1,
    };
    Q_ENUM(GrooveClickBehavior)

    explicit WynAnimatedSlider(Qt::Orientation orientation = Qt::Horizontal, QWidget* parent = nullptr);
    ~WynAnimatedSlider() override;

    void setAnimated(bool animated);
    bool isAnimated() const;
    void setGrooveClickBehavior(GrooveClickBehavior behavior);
    GrooveClickBehavior grooveClickBehavior() const;
    void setGrooveColors(const QColor& before, const QColor& after);
    void setGrooveThickness(int thickness);

    SliderButton* handle() const;
    void setHandleHotSpot(const QPoint& hotSpot);
    bool isHovered() const;
    void setValueSilently(int value);

    void setTrimEnabled(bool on);
    bool isTrimEnabled() const;
    SliderButton* lowerTrimHandle();
    SliderButton* upperTrimHandle();
    QPair<int, int> trimRange() const;
    // Swapped when upper < lower, then limited to the range.
    void setTrimRange(int lower, int upper);
    void setTrimRangeSilently(int lower, int upper);
    // Before the lower trim, lower trim to handle, handle to upper trim, after the upper trim.
    void setTrimColors(const QColor& beforeLower, const QColor& lowerToHandle, const QColor& handleToUpper,
                       const QColor& afterUpper);
    void setTrimHotSpots(const QPoint& lower, const QPoint& upper);
    void setLowerTrimHotSpot(const QPoint& hotSpot);
    void setUpperTrimHotSpot(const QPoint& hotSpot);

    virtual int valueAtPoint(const QPoint& point) const;
    virtual QPoint pointForValue(int value) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void lowerTrimPressed(int val);
    void lowerTrimMoved(int val);
    void lowerTrimReleased(int val);
    void upperTrimPressed(int val);
    void upperTrimMoved(int val);
    void upperTrimReleased(int val);
    void trimRangeChanged(int lower, int upper);
    void hovered();
    void leaved();

protected:
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void sliderChange(SliderChange change) override;

private:
    class Private;
    friend class Private;
    Private* d;
};
