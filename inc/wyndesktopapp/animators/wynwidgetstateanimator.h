#pragma once
// Turns a widget's painted state into three smoothly changing opacities its painter blends with:
// content dimming when disabled, hover highlight, pressed highlight. The owner calls setState on
// every state change and repaints on repaintRequest.

#include "style/wynanimationparams.h"
#include "style/wynstylevalues.h"

#include <QObject>

class WynPropertyAnimator;

class WynWidgetStateAnimator : public QObject {
    Q_OBJECT
    Q_PROPERTY(double disableOpacity READ disableOpacity WRITE setDisableOpacity)
    Q_PROPERTY(double hoverOpacity READ hoverOpacity WRITE setHoverOpacity)
    Q_PROPERTY(double pressOpacity READ pressOpacity WRITE setPressOpacity)
public:
    explicit WynWidgetStateAnimator(QObject* parent = nullptr);

    void setState(WynPainting::WidgetState state);
    WynPainting::WidgetState state() const { return m_state; }

    double disableOpacity() const { return m_disableOpacity; }
    double hoverOpacity() const { return m_hoverOpacity; }
    double pressOpacity() const { return m_pressOpacity; }
    void setDisableOpacity(double value);
    void setHoverOpacity(double value);
    void setPressOpacity(double value);

    void setDisableAnimation(const WynAnimationParams& params);
    void setHoverAnimation(const WynAnimationParams& params);
    void setPressAnimation(const WynAnimationParams& params);

signals:
    void repaintRequest();

private:
    void setValue(double& field, double value);

    WynPainting::WidgetState m_state = WynPainting::Normal;
    WynPropertyAnimator* m_animator;
    double m_disableOpacity = 1.0;
    double m_hoverOpacity = 0.0;
    double m_pressOpacity = 0.0;
};
