#pragma once
// Frame of a framework spin box (also double spin boxes and date-time edits) plus its up and down
// arrows, drawn where the widget's style places the step buttons, each in the colour of its own
// state. The widget calls draw from its paint event with the option Qt prepared.

#include "painting/wynframepainter.h"

class QAbstractSpinBox;
class QStyleOptionSpinBox;

class WynSpinBoxPainter : public WynFramePainter {
public:
    // Takes the theme's spin-box arrows and switches the spin box's own frame off.
    explicit WynSpinBoxPainter(QAbstractSpinBox* spinBox);
    ~WynSpinBoxPainter() override;

    // Logs and paints nothing once the widget is gone or without an option.
    void draw(QPainter* painter, const QStyleOptionSpinBox* option);

    void setArrowColors(const StateColors& colors);
    void setUpArrow(const WynPainting::ArrowParams& arrow);
    void setDownArrow(const WynPainting::ArrowParams& arrow);

    StateColors arrowColors() const { return m_arrowColors; }
    WynPainting::ArrowParams upArrow() const { return m_upArrow; }
    WynPainting::ArrowParams downArrow() const { return m_downArrow; }

private:
    WynPainting::ArrowParams m_upArrow;
    WynPainting::ArrowParams m_downArrow;
    StateColors m_arrowColors;
};
