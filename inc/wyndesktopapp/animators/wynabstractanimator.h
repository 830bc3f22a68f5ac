#pragma once
// Animators that move one widget's geometry or fade its opacity from the current value to a target.
// A retarget while running takes the time the interrupted run had left. Hidden targets and
// non-animated calls get the target value at once. Each animator is a child of its target.

#include <QEasingCurve>
#include <QObject>
#include <QRect>
#include <QVariant>

class QVariantAnimation;
class QWidget;

class WynAbstractAnimator : public QObject {
    Q_OBJECT
public:
    explicit WynAbstractAnimator(QWidget* target);
    ~WynAbstractAnimator() override;

    void setEasingCurve(const QEasingCurve& curve);
    bool isRunning() const;
    void stop();
    // Duration of the next run that does not continue an interrupted one.
    void setDuration(int msecs);
    QWidget* widget() const { return m_target; }

signals:
    // A run ended by itself (not after a stop or a jump).
    void finished();

protected:
    virtual void applyValue(const QVariant& value) = 0;
    // With wait, events other than user input are processed until the run ends.
    void animateValue(const QVariant& from, const QVariant& to, bool animated, bool wait);

    QWidget* m_target;
    QVariantAnimation* m_animation;
    int m_duration = 0;
};

class WynGeometryAnimator : public WynAbstractAnimator {
public:
    using WynAbstractAnimator::WynAbstractAnimator;
    void animateTo(const QRect& rect, bool animated, int duration, bool wait = false);

protected:
    void applyValue(const QVariant& value) override;
};

class WynOpacityAnimator : public WynAbstractAnimator {
public:
    using WynAbstractAnimator::WynAbstractAnimator;
    void animateTo(double opacity, bool animated, int duration, bool wait = false);
    // duration -1: the style's fade duration. Showing starts at opacity 0.01; a fade to 0 hides.
    void setVisibleAnimated(bool visible, bool animated = true, int duration = -1, bool wait = false);
    void fadeIn(bool animated = true);
    void fadeOut(bool animated = true);

protected:
    void applyValue(const QVariant& value) override;
};
