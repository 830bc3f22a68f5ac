#pragma once
// Drives named properties of an object towards the start or the end value of their animation, with
// separate easing and duration per direction. Reversing mid-run continues from the same relative
// position with the other direction's timing. One QPropertyAnimation per name, kept for the
// animator's lifetime. A zero duration moves at once.

#include "style/wynanimationparams.h"

#include <QByteArray>
#include <QMap>
#include <QObject>

class QPropertyAnimation;

class WynPropertyAnimator : public QObject {
    Q_OBJECT
public:
    explicit WynPropertyAnimator(QObject* parent = nullptr);
    ~WynPropertyAnimator() override;

    // A new name gets an animation on target's property of that name and the start value written at
    // once; a known name keeps its target and only takes the new parameters.
    void setAnimation(QObject* target, const QByteArray& name, const WynAnimationParams& params);

    // Towards the end value (forward) or the start value. The name must have an animation.
    void animate(const QByteArray& name, bool forward);
    void animate(const QByteArray& name, bool forward, bool animated);

    bool hasAnimation(const QByteArray& name) const;
    // Running or paused.
    bool isAnimating(const QByteArray& name) const;
    // The direction last requested.
    bool isForward(const QByteArray& name) const;
    // Invalid values for a name without an animation.
    WynAnimationParams animationParams(const QByteArray& name) const;

protected:
    // After every natural end of a run.
    virtual void animationFinished(const QByteArray& name, bool forward);

private:
    struct Entry {
        QPropertyAnimation* animation = nullptr;
        bool forward = false;
        WynAnimationParams params;
    };

    void retime(Entry& entry);
    void applyTiming(Entry& entry);

    // Names are copied: callers may pass temporaries.
    QMap<QByteArray, Entry> m_entries;
};
