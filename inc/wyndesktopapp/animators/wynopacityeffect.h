#pragma once
// An opacity graphics effect installed on the widget it is made for. The opacity animator and the
// visibility mix-in each use their own subtype, so each recognises only the effect it installed.

#include <QGraphicsEffect>

class QWidget;

class WynOpacityEffect : public QGraphicsEffect {
public:
    double opacity() const { return m_opacity; }
    // Bounded to [0, 1]; repaints only on a real change.
    void setOpacity(double opacity);

protected:
    explicit WynOpacityEffect(QWidget* widget);
    void draw(QPainter* painter) override;

private:
    double m_opacity = 1.0;
};

// The opacity animator's effect.
class QCustomOpacityEffect final : public WynOpacityEffect {
public:
    explicit QCustomOpacityEffect(QWidget* widget) : WynOpacityEffect(widget) {}
};

// The visibility mix-in's effect.
class CustomOpacityEffect final : public WynOpacityEffect {
public:
    explicit CustomOpacityEffect(QWidget* widget) : WynOpacityEffect(widget) {}
};
