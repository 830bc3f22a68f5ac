#pragma once
// Turns the wheel events of a scrolled widget into a short series of smaller wheel events sent to
// its scroll bars, so that one notch glides over about 200 ms instead of jumping. Every wheel event
// of the watched widget is taken while enabled. A child of the watched widget.

#include <QObject>

#include <functional>

class QAbstractScrollArea;
class QScrollBar;
class QWidget;

class WynWheelAnimator : public QObject {
    Q_OBJECT
public:
    // Profile of the per-frame shares; any other value moves nothing.
    enum EasingMode { Constant = 0, Linear = 1, Quadratic = 2, Cosine = 3 };

    // Watches the area's viewport and drives the area's own bars.
    explicit WynWheelAnimator(QAbstractScrollArea* area);
    // Either bar may be null.
    WynWheelAnimator(QWidget* watched, QScrollBar* horizontal, QScrollBar* vertical);
    ~WynWheelAnimator() override;

    // Ends a running glide where it is; the next wheel event starts a new one.
    void stopScroll();
    bool isScrolling() const;

    double acceleration() const;
    void setAcceleration(double acceleration);
    int duration() const;
    void setDuration(int msecs);
    int easingMode() const;
    void setEasingMode(int mode);
    int fps() const;
    void setFps(int fps);
    bool isInverted() const;
    void setInverted(bool inverted);
    bool isOrientationSwapped() const;
    void setOrientationSwapped(bool swapped);
    bool isEnabled() const;
    void setEnabled(bool enabled);
    double stepRatio() const;
    void setStepRatio(double ratio);

    // Milliseconds of the monotonic clock behind the frame clock and the wheel history shared by
    // all animators; null puts the steady clock back. With its own clock a caller may also run the
    // frames itself instead of waiting for the frame timer.
    static void setClock(std::function<qint64()> now);
    void runFrame();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Private;
    Private* d;
};
