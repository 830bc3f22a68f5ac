/*
 * Paints a spin box as a frame with two step arrows on top. The frame follows the state of the
 * whole widget, while each arrow gets its own state from buttonState, which picks its colour.
 * Arrow shapes start from the theme and can be replaced; a real change of shape or colours calls
 * invalidateGeometry.
 */
#include "wynspinboxpainter.h"

#include "animators/wynstylelookup.h"
#include "wynlogger.h"

#include <QAbstractSpinBox>
#include <QLoggingCategory>
#include <QPainter>
#include <QStyleOptionSpinBox>

namespace {

// Arrow roles of the theme for the two step buttons.
constexpr int UpArrowRole = 2;
constexpr int DownArrowRole = 3;

WynPainting::WidgetState buttonState(const QStyleOptionSpinBox& option, QStyle::SubControl button,
                                     QAbstractSpinBox::StepEnabledFlag stepFlag)
{
    // A button whose step is not available is disabled even while the spin box itself is enabled.
    if (!(option.stepEnabled & stepFlag) || !(option.state & QStyle::State_Enabled))
        return WynPainting::Disabled;
    // Sunken and hover describe the whole widget, so they count only for the active button;
    // pressed wins over hover.
    if (option.activeSubControls & button) {
        if (option.state & QStyle::State_Sunken)
            return WynPainting::Pressed;
        if (option.state & QStyle::State_MouseOver)
            return WynPainting::Hover;
    }
    return WynPainting::Normal;
}

} // namespace

WynSpinBoxPainter::WynSpinBoxPainter(QAbstractSpinBox* spinBox)
    : WynFramePainter(spinBox)
    , m_upArrow(WynStyleLookup::theme().arrow(UpArrowRole))
    , m_downArrow(WynStyleLookup::theme().arrow(DownArrowRole))
{
    // Turns off the spin box's own frame, since draw() paints one.
    if (spinBox)
        spinBox->setFrame(false);
}

WynSpinBoxPainter::~WynSpinBoxPainter() = default;

void WynSpinBoxPainter::draw(QPainter* painter, const QStyleOptionSpinBox* option)
{
    QWidget* base = widget();
    if (!base || !option) {
        qCWarning(lcUi) << "WynSpinBoxPainter paint failed, base:" << base << ", opt:"
                               << static_cast<const void*>(option);
        return;
    }
    // The frame goes first so that the arrows end up on top.
    paintFrame(painter, WynPainting::widgetState(*option));

    const struct {
        QStyle::SubControl control;
        QAbstractSpinBox::StepEnabledFlag step;
        // A reference is enough, as the member arrows outlive this local table.
        const WynPainting::ArrowParams& arrow;
    } buttons[] = {
        {QStyle::SC_SpinBoxUp, QAbstractSpinBox::StepUpEnabled, m_upArrow},
        {QStyle::SC_SpinBoxDown, QAbstractSpinBox::StepDownEnabled, m_downArrow},
    };
    for (const auto& button : buttons) {
        // Buttons that the option does not list are not drawn.
        if (!(option->subControls & button.control))
            continue;
        const WynPainting::WidgetState state = buttonState(*option, button.control, button.step);
        const QRect area = base->style()->subControlRect(QStyle::CC_SpinBox, option, button.control, base);
        WynPainting::drawArrow(painter, area, m_arrowColors.color(state), button.arrow);
    }
}

void WynSpinBoxPainter::setArrowColors(const StateColors& colors)
{
    // Setting equal colours again ends here and invalidates nothing.
    if (m_arrowColors == colors)
        return;
    m_arrowColors = colors;
    invalidateGeometry();
}

void WynSpinBoxPainter::setUpArrow(const WynPainting::ArrowParams& arrow)
{
    if (m_upArrow == arrow)
        return;
    m_upArrow = arrow;
    invalidateGeometry();
}

void WynSpinBoxPainter::setDownArrow(const WynPainting::ArrowParams& arrow)
{
    if (m_downArrow == arrow)
        return;
    m_downArrow = arrow;
    invalidateGeometry();
}
