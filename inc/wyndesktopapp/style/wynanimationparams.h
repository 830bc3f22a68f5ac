#pragma once
// Parameters of a two-way property animation: a forward run goes from startValue to endValue with
// the forward easing and duration, a backward run back with the backward ones.

#include <QEasingCurve>
#include <QVariant>

struct WynAnimationParams {
    QEasingCurve::Type forwardEasing = QEasingCurve::Linear;
    int forwardDuration = 0;
    QEasingCurve::Type backwardEasing = QEasingCurve::Linear;
    int backwardDuration = 0;
    QVariant startValue;
    QVariant endValue;

    // An unlisted animation role gives both values invalid.
    bool isValid() const { return startValue.isValid() && endValue.isValid(); }
};
