#pragma once
// Mix-in for widgets that show and hide with a fade. Until the owner gives it an opacity animation,
// setVisibleAnimated simply shows or hides. The fade writes a top-level window's opacity, or an
// opacity effect on a child widget; the widget is shown when the opacity leaves 0 and hidden when
// it reaches 0.

#include "animators/wynpropertyanimator.h"

#include <QPointer>
#include <QWidget>

class WynVisibilityAnimatorImpl;

class WynVisibilityAnimatable {
public:
    using VisibilityAnimatorImpl = WynVisibilityAnimatorImpl;

    explicit WynVisibilityAnimatable(QWidget* target);
    virtual ~WynVisibilityAnimatable();

    // A start value of 0 hides a visible widget at once.
    void setOpacityAnimation(const WynAnimationParams& params);
    WynAnimationParams opacityAnimation() const;

    virtual void setVisibleAnimated(bool visible, bool animated = true);
    void showAnimated() { setVisibleAnimated(true, true); }
    void hideAnimated() { setVisibleAnimated(false, true); }

    // The visibility the widget is heading for, a fade in progress included.
    bool isShowingOrVisible() const;
    bool isHidingOrHidden() const;

    VisibilityAnimatorImpl* visibilityAnimator() const { return m_animator; }

private:
    bool hasOpacityAnimation() const;
    void ensureAnimator();

    QPointer<QWidget> m_target;
    // Owned by the target widget.
    QPointer<WynVisibilityAnimatorImpl> m_animator;
};

// The fade's property animator; its "opacity" property reads and writes the widget's opacity.
class WynVisibilityAnimatorImpl : public WynPropertyAnimator {
    Q_OBJECT
    Q_PROPERTY(double opacity READ readOpacityFromTarget WRITE setOpacity NOTIFY opacityChanged)
public:
    explicit WynVisibilityAnimatorImpl(QWidget* target);

    // -1 when the widget carries another graphics effect.
    double readOpacityFromTarget() const;
    void setOpacity(double opacity);

signals:
    void opacityChanged(double opacity);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void writeOpacityToTarget(double opacity);

    QPointer<QWidget> m_target;
};
