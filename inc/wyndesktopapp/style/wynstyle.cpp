/*
 * Supplies the look's numbers, colours, fonts and animations by role number, and draws scroll bars
 * that have been marked for custom painting. The role tables come first, and the fonts, text
 * colours and drawing code read their values from them. setupScrollArea() stores two flags as
 * properties on the scroll bars, and the drawing, metric and hint overrides look those flags up on
 * the widget they are given. What the overrides do not handle goes on to QProxyStyle, so unmarked
 * scroll bars keep the base style's look.
 */
#include "wynstyle.h"

#include "platform/linux/fontsubstitution.h"

#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOption>

using WynPainting::StateColors;

namespace {

// Dynamic property names that tie setScrollBarPaintFlags() to the two readers below. A widget
// without the property reads as false, so custom painting has to be switched on for each scroll
// bar.
const char* const CustomPaintProperty = "__SB_CUSTOM_PAINT";
const char* const OuterMarginProperty = "__SB_OUTER_MARGIN";

std::function<WynStyle*()>& instanceProvider()
{
    // Built on first use, so a provider can be set at any time, even while other statics are being
    // constructed.
    static std::function<WynStyle*()> provider;
    return provider;
}

bool customPainted(const QWidget* widget)
{
    return widget && widget->property(CustomPaintProperty).toBool();
}

bool outerMargin(const QWidget* widget)
{
    return widget && widget->property(OuterMarginProperty).toBool();
}

} // namespace

WynStyle::WynStyle(QStyle* baseStyle)
    : QProxyStyle(baseStyle)
{
}

WynStyle::~WynStyle() = default;

WynStyle* WynStyle::instance()
{
    // A provider takes precedence over the application's style, and its answer is returned as it
    // is, even when null. Without one the result is null before the application object exists or
    // while its style is of another class, so callers have to check it.
    if (instanceProvider())
        return instanceProvider()();
    return qApp ? qobject_cast<WynStyle*>(QApplication::style()) : nullptr;
}

void WynStyle::setInstanceProvider(std::function<WynStyle*()> provider)
{
    instanceProvider() = std::move(provider);
}

// ---- role tables ----

int WynStyle::metric(MetricRole role) const
{
    // Some roles forward to another and change with it: role 9 returns metric(1), which is 20.
    // Role 3 holds an alignment flag as an int, not a length. An unlisted role gives 0.
    switch (role) {
    case 0: return 1;
    case 1: return 20;
    case 2: return metric(0);
    case 3: return int(Qt::AlignCenter);
    case 4: return 9;
    case 5: return 9;
    case 6: return metric(4);
    case 7: return metric(4);
    case 8: return metric(0);
    case 9: return metric(1);
    case 10: return 3;
    case 11: return 150;
    case 12: return 200;
    case 13: return 100;
    case 14: return 150;
    case 15: return 7;
    case 16: return 0;
    case 17: return 0;
    case 18: return 6;
    case 19: return 6;
    case 20: return 2;
    case 21: return 1;
    case 22: return 1;
    case 23: return 23;
    case 24: return 24;
    case 25: return 22;
    case 26: return 3;
    case 27: return 0;
    case 28: return 0;
    case 29: return 500;
    case 30: return 500;
    case 31: return 327;
    case 32: return 1;
    case 33: return 8;
    case 34: return 1;
    case 35: return 14;
    case 36: return 4;
    case 37: return 4;
    case 38: return 3;
    default: return 0;
    }
}

qreal WynStyle::fontPointSize(FontSizeRole role) const
{
    static const qreal points[] = {9, 10.5, 11.5, 12, 12.5, 13.5, 24, 9, 12, 10.5};
    // The bound comes from the array itself, so adding a size needs no change here. An unlisted
    // role gives 0, which font() takes as a sign to keep the default size.
    if (role < 0 || role >= int(sizeof(points) / sizeof(points[0])))
        return 0;
    return points[role] * fontScale();
}

QSize WynStyle::size(SizeRole role) const
{
    // Role 1 forwards to role 2, so both are 90 by 35 and changing role 2 changes both.
    switch (role) {
    case 0: return QSize(0, 0);
    case 1: return size(2);
    case 2: return QSize(90, 35);
    default: return QSize(0, 0);
    }
}

QMargins WynStyle::margins(MarginsRole role) const
{
    // The order is left, top, right, bottom, as QMargins takes it: role 0 keeps 8 pixels on the
    // left and 3 at the bottom.
    switch (role) {
    case 0: return QMargins(8, 0, 0, 3);
    case 1: return QMargins(0, 0, 0, 0);
    case 2: return QMargins(8, 0, 0, 3);
    case 3: return QMargins(0, 0, 0, 0);
    case 4: return QMargins(15, 9, 15, 9);
    case 5: return QMargins(15, 12, 15, 18);
    case 6: return QMargins(16, 16, 16, 16);
    case 7: return QMargins(10, 2, 11, 5);
    case 8: return QMargins(15, 3, 15, 3);
    case 9: return QMargins(0, 0, 0, 0);
    case 10: return QMargins(6, 3, 6, 3);
    case 11: return QMargins(6, 3, 6, 3);
    case 12: return QMargins(6, 0, 6, 0);
    default: return QMargins(0, 0, 0, 0);
    }
}

bool WynStyle::isDark() const
{
    return false;
}

QColor WynStyle::textColor() const
{
    // Role 20 is the dark text and role 22 the light one; textColorFor() picks from the same pair,
    // but by background.
    return color(isDark() ? 22 : 20);
}

QColor WynStyle::color(ColorRole role) const
{
    // Roles that call color() are derived and follow their source: 12 is the same as 1, and 31 is
    // the disabled shade of 29. Changing a source therefore also changes state sets and style
    // sheets that use the derived role. An unlisted role gives an invalid QColor.
    switch (role) {
    case 0: return QColor(); // the application's accent
    case 1: return QColor(0xEB, 0xE6, 0xDF);
    case 2: return QColor(0xF4, 0xEB, 0xDA);
    case 3: return QColor(0xB7, 0xB3, 0xA9);
    case 4: return color(3);
    case 5: return QColor(0xF2, 0xEF, 0xEA);
    case 6: return QColor(0xB7, 0xB3, 0xA9);
    case 7: return color(6);
    case 8: return QColor(0xDA, 0xD8, 0xD5);
    case 9: return QColor(0xFF, 0xFF, 0xFF);
    case 10: return QColor(0xAC, 0xAC, 0xAC);
    case 11: return color(10);
    case 12: return color(1);
    case 13:
    case 14: return QColor(0xDD, 0xDD, 0xDD);
    case 15: return QColor(Qt::transparent);
    case 16:
    case 17:
    case 18:
    case 19: return QColor(0xDD, 0xDD, 0xDD);
    case 20: return QColor(0x2C, 0x2B, 0x30);
    case 21: return QColor(0x65, 0x65, 0x65);
    case 22: return QColor(0xF9, 0xFA, 0xF3);
    case 23: return QColor(0x45, 0x8B, 0xCF);
    case 24: return QColor(0x65, 0x65, 0x65);
    case 25: return QColor(0x8D, 0xC7, 0x56);
    case 26: return QColor(0xC7, 0x50, 0x50);
    case 27: return QColor(0xFF, 0xFF, 0xFF);
    case 28: return QColor(0xF9, 0xF5, 0xED);
    case 29: return QColor(0xC8, 0xC1, 0xB6);
    case 30: return QColor(0xE8, 0x83, 0x7E);
    case 31: return WynPainting::disabledColor(color(29));
    case 32: return QColor(0x53, 0x4C, 0x3C);
    case 33: return QColor(0xFF, 0x37, 0x3A);
    case 34: return QColor(0xDE, 0xD2, 0xC0);
    case 35: return color(0);
    default: return QColor();
    }
}

StateColors WynStyle::stateColors(StateColorsRole role) const
{
    using namespace WynPainting;
    // Filled buttons: hover, pressed and disabled derive from the normal colour.
    auto filled = [](const QColor& n) { return StateColors(n, hoverShade(n), pressedShade(n), disabledColor(n)); };
    // Tool-button sets: transparent until hovered, checked states keep the hover look.
    auto framed = [](const QColor& hover) {
        // Checked normal, hover and pressed share one shade, the same one that an unchecked button
        // shows while pressed.
        const QColor checked = hoverShade(hover);
        return StateColors(Qt::transparent, hover, hoverShade(hover), disabledColor(Qt::transparent),
                           checked, checked, checked, disabledColor(checked));
    };
    switch (role) {
    case 0: {
        // Unchecked, the button rests in role 24 and takes the accent on hover. Checked, it starts
        // from the accent and shades that instead.
        const QColor accent = color(0);
        return StateColors(color(24), accent, pressedShade(accent), disabledColor(color(24)),
                           accent, hoverShade(accent), pressedShade(accent), disabledColor(accent));
    }
    case 1: return filled(color(24));
    case 2: return filled(color(0));
    case 3: return filled(color(25));
    case 4: return filled(color(26));
    case 5: return framed(QColor(0xEC, 0xEC, 0xEC));
    case 6: return framed(QColor(0xDF, 0xDF, 0xDF));
    case 7: {
        const QColor text = color(20);
        return StateColors(text, text, text, disabledColor(text));
    }
    case 8: return StateColors(color(27), color(27), color(27), color(28));
    case 9: {
        // The checked states reuse the pressed border, so a checked control does not react to
        // hover. Disabled looks the same whether checked or not.
        const QColor border = color(29);
        const QColor pressed = pressedShade(border);
        return StateColors(border, hoverShade(border), pressed, color(31), pressed, pressed, pressed, color(31));
    }
    case 10: return stateColors(9);
    case 11:
        return StateColors(color(15), color(16), color(17), disabledColor(color(15)),
                           color(17), color(17), color(17), disabledColor(color(17)));
    case 12:
        return StateColors(Qt::transparent, color(13), color(14), disabledColor(Qt::transparent),
                           color(14), color(14), color(14), disabledColor(color(14)));
    case 13:
        // Disabled stays plain transparent here, whereas the two sets above pass their colours
        // through disabledColor().
        return StateColors(Qt::transparent, color(18), color(19), Qt::transparent,
                           color(19), color(19), color(19), Qt::transparent);
    default: {
        // Each of the eight states is given as invalid, so an unlisted role yields no usable
        // colour in any state.
        const QColor invalid;
        return StateColors(invalid, invalid, invalid, invalid, invalid, invalid, invalid, invalid);
    }
    }
}

WynPainting::ArrowParams WynStyle::arrow(ArrowRole role) const
{
    WynPainting::ArrowParams a;
    // Sizes are width by height, so the sideways arrow swaps them: 5 by 8 instead of 8 by 5. An
    // unlisted role gets an empty size and keeps the other defaults of ArrowParams.
    switch (role) {
    case 0: a.size = QSize(8, 5); a.margins = QMargins(0, 1, 0, 0); a.direction = Qt::DownArrow; break;
    case 1: a.size = QSize(5, 8); a.margins = QMargins(0, 1, 0, 0); a.direction = Qt::RightArrow; break;
    case 2: a.size = QSize(8, 5); a.margins = QMargins(0, 3, 0, 0); a.direction = Qt::UpArrow; break;
    case 3: a.size = QSize(8, 5); a.margins = QMargins(0, 0, 0, 2); a.direction = Qt::DownArrow; break;
    default: a.size = QSize(0, 0); break;
    }
    return a;
}

WynAnimationParams WynStyle::animation(AnimationRole role) const
{
    WynAnimationParams a;
    switch (role) {
    case 0:
        // Runs from 1.0 down to 0.6 and back, 500 ms each way. The end values are written as
        // doubles because Qt interpolates by the variant's type, and integers would jump instead
        // of passing through fractions.
        a = {QEasingCurve::OutCubic, 500, QEasingCurve::InCubic, 500, 1.0, 0.6};
        break;
    case 1:
    case 2:
        a = {QEasingCurve::OutCubic, 200, QEasingCurve::InCubic, 500, 0.0, 1.0};
        break;
    default:
        // Start and end stay invalid QVariants, so isValid() is false for an unlisted role.
        break;
    }
    return a;
}

qreal WynStyle::fontScale() const
{
    return 1.0;
}

QString WynStyle::sliderStyleSheet(int) const
{
    return QString();
}

QString WynStyle::menuStyleSheet(int type) const
{
    // Only type 35 has a sheet. The colours fill %1 to %6 in order: %4, the disabled text, is role
    // 12, which forwards to role 1 and is written as "#ebe6df". The rule for items both disabled
    // and selected keeps the highlight off entries that cannot be chosen.
    if (type != 35)
        return QString();
    return QStringLiteral("QMenu {    border: 1px solid %1;    background-color: %2;    color: %3;    padding: 0px;}"
                          "QMenu::item {    padding: 3px 35px 3px 20px;    background-color: transparent;}"
                          "QMenu::item:disabled {    color: %4;}"
                          "QMenu::item:selected {    background-color: %5;}"
                          "QMenu::item:disabled:selected {    background-color: transparent;}"
                          "QMenu::separator {    height: 1px;    margin-top: 2px;    margin-bottom: 2px;    background: %6;}")
        .arg(color(10).name(), color(9).name(), color(20).name(), color(12).name(), color(14).name(),
             color(12).name());
}

// ---- fonts and text colours ----

QFont WynStyle::font(int weight, FontSizeRole sizeRole, bool italic) const
{
    QFont f;
    // The size is set in pixels, so the font does not also follow the screen's logical DPI as a
    // point size would.
    const int pixels = pointsToPixels(fontPointSize(sizeRole));
    // QFont refuses a pixel size of 0, so an unlisted size role keeps the default size.
    if (pixels > 0)
        f.setPixelSize(pixels);
    f.setItalic(italic);
    // The weight is chosen through the family name. Any value other than Light or Semibold ends up
    // with the plain family, and the argument itself is not set on the font.
    const QString family = weight == Light      ? QStringLiteral("Segoe UI Light")
                           : weight == Semibold ? QStringLiteral("Segoe UI Semibold")
                                                : QStringLiteral("Segoe UI");
    // Has to come before the font is used, so that the family name set below leads to an installed
    // face.
    WynFontSubstitution::ensureInstalled();
    f.setFamily(family);
    // When a substitute steps in, its family name says nothing of the weight, so the weight comes
    // from the substitution table.
    f.setWeight(WynFontSubstitution::weight(family));
    return f;
}

int WynStyle::pointsToPixels(qreal points)
{
    return WynPainting::pointsToPixels(points);
}

QColor WynStyle::textColorFor(const QColor& background) const
{
    // A light background takes the dark text of role 20 (#2c2b30), and a dark one the light text
    // of role 22 (#f9faf3).
    return color(WynPainting::isLightColor(background) ? 20 : 22);
}

StateColors WynStyle::textColorsFor(const StateColors& backgroundSet) const
{
    using namespace WynPainting;
    // The text for a disabled control is chosen against the disabled background, and that
    // background is also handed to disabledColor(), so the faded text fits what lies behind it.
    const QColor disabledBackground = backgroundSet.color(Disabled);
    return StateColors(textColorFor(backgroundSet.color(Normal)), textColorFor(backgroundSet.color(Hover)),
                       textColorFor(backgroundSet.color(Pressed)),
                       disabledColor(textColorFor(disabledBackground), disabledBackground));
}

// ---- scroll bars ----

void WynStyle::setScrollBarPaintFlags(QScrollBar* scrollBar, bool customPaint, bool outerMargin)
{
    if (!scrollBar)
        return;
    scrollBar->setProperty(CustomPaintProperty, customPaint);
    scrollBar->setProperty(OuterMarginProperty, outerMargin);
}

void WynStyle::setupScrollArea(QAbstractScrollArea* area, bool customPaint, bool outerMargin,
                               const QColor& background)
{
    if (!area)
        return;
    setScrollBarPaintFlags(area->horizontalScrollBar(), customPaint, outerMargin);
    setScrollBarPaintFlags(area->verticalScrollBar(), customPaint, outerMargin);
    // Starting from the area's own palette keeps its other colours. With customPaint off, Base and
    // Window go back to the application's colours, so the call can also undo an earlier one. Base
    // matters most for the bars, since drawControl() fills their track with it.
    QPalette palette = area->palette();
    const QPalette appPalette = QApplication::palette();
    palette.setColor(QPalette::Base, customPaint ? background : appPalette.color(QPalette::Base));
    palette.setColor(QPalette::Window, customPaint ? background : appPalette.color(QPalette::Window));
    area->setPalette(palette);
    // Set on the viewport too, so that it shows the same background even if it had a palette of
    // its own.
    area->viewport()->setPalette(palette);
}

// ---- QStyle ----

void WynStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                             const QWidget* widget) const
{
    switch (element) {
    case PE_FrameFocusRect:
    case PE_PanelLineEdit:
        // Returning without the base call suppresses the focus frame and the line edit's panel
        // altogether.
        return;
    case PE_PanelButtonBevel:
        // Only spin boxes lose their button bevel. The cast gives null for other widgets and for
        // no widget at all, and those are drawn by the base style.
        if (qobject_cast<const QAbstractSpinBox*>(widget))
            return;
        break;
    default:
        break;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

void WynStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                           const QWidget* widget) const
{
    if (customPainted(widget)) {
        switch (element) {
        case CE_ScrollBarAddLine:
        case CE_ScrollBarSubLine:
        case CE_ScrollBarAddPage:
        case CE_ScrollBarSubPage:
            painter->fillRect(option->rect, option->palette.base());
            return;
        case CE_ScrollBarSlider:
            if (const auto* slider = qstyleoption_cast<const QStyleOptionSlider*>(option)) {
                // The handle is smaller than its rectangle and has round corners, so the track
                // colour is laid down first to cover the rest.
                painter->fillRect(option->rect, option->palette.base());
                const int along = metric(38);
                // Both layouts leave a handle 7 pixels thick in the 14-pixel bar of metric(35).
                // With the outer margin the insets are 4 and 3 (14 - 4 - 3); without it they are 4
                // + 3 and 0, which moves the handle against the bottom or right edge. Changing
                // metrics 35, 37 or 38 alone changes the thickness.
                const int outer = outerMargin(widget) ? metric(37) : metric(37) + metric(38);
                const int inner = outerMargin(widget) ? metric(38) : 0;
                QRect handle = option->rect;
                if (slider->orientation == Qt::Horizontal)
                    handle.adjust(along, outer, -along, -inner);
                else
                    handle.adjust(outer, along, -inner, -along);
                // Pressed is tested first, because a handle held under the mouse carries both
                // flags.
                const QColor fill = (option->state & State_Sunken)      ? WynPainting::pressedShade(color(35))
                                    : (option->state & State_MouseOver) ? color(35)
                                                                        : color(34);
                // A radius of 4 is more than half of the 7-pixel thickness, so the ends come out
                // fully round.
                const int radius = metric(36);
                // The painter is shared with the parts drawn after this one, so pen, brush and
                // antialiasing have to be put back.
                painter->save();
                painter->setPen(Qt::NoPen);
                painter->setBrush(fill);
                painter->setRenderHint(QPainter::Antialiasing, true);
                painter->drawRoundedRect(handle, radius, radius);
                painter->restore();
                return;
            }
            break;
        default:
            break;
        }
    }
    QProxyStyle::drawControl(element, option, painter, widget);
}

void WynStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                                  const QWidget* widget) const
{
    if (control == CC_ScrollBar && customPainted(widget)) {
        if (const auto* slider = qstyleoption_cast<const QStyleOptionSlider*>(option)) {
            // The arrow buttons are never drawn; only pages, ends and the handle.
            static const struct {
                // The array order is the painting order: the handle comes last so that it lies on
                // top of the pages.
                SubControl subControl;
                ControlElement element;
            } parts[] = {
                {SC_ScrollBarSubPage, CE_ScrollBarSubPage},
                {SC_ScrollBarAddPage, CE_ScrollBarAddPage},
                {SC_ScrollBarFirst, CE_ScrollBarFirst},
                {SC_ScrollBarLast, CE_ScrollBarLast},
                {SC_ScrollBarSlider, CE_ScrollBarSlider},
            };
            // A copy, because rectangle and state differ from part to part while the caller's
            // option has to stay unchanged.
            QStyleOptionSlider part(*slider);
            for (const auto& p : parts) {
                if (!(slider->subControls & p.subControl))
                    continue;
                // Asked through proxy(), as is the drawing below, so that a style wrapped around
                // this one can still override either step.
                part.rect = proxy()->subControlRect(CC_ScrollBar, slider, p.subControl, widget);
                if (!part.rect.isValid())
                    continue;
                // Taken afresh from the caller for each part, since the line below may have
                // cleared flags for the previous one. Only the active part keeps hover and
                // pressed: with the mouse over a page area, the handle stays in its resting
                // colour.
                part.state = slider->state;
                if (!(slider->activeSubControls & p.subControl))
                    part.state &= ~(State_Sunken | State_MouseOver);
                proxy()->drawControl(p.element, &part, painter, widget);
            }
            return;
        }
    }
    QProxyStyle::drawComplexControl(control, option, painter, widget);
}

int WynStyle::pixelMetric(PixelMetric pm, const QStyleOption* option, const QWidget* widget) const
{
    // The handle's insets in drawControl() are worked out for this extent of 14, so the two have
    // to change together.
    if (pm == PM_ScrollBarExtent && customPainted(widget))
        return metric(35);
    if (pm == PM_SubMenuOverlap)
        return metric(10);
    return QProxyStyle::pixelMetric(pm, option, widget);
}

int WynStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                        QStyleHintReturn* returnData) const
{
    switch (hint) {
    case SH_ScrollBar_Transient:
        // Marks the bar as transient, which makes a scroll area lay it over the content instead of
        // reserving room beside it.
        if (customPainted(widget))
            return 1;
        break;
    case SH_ToolTip_WakeUpDelay:
        return 1000;
    case SH_LineEdit_PasswordMaskDelay:
        // metric(28) is 0, so a typed password character is masked at once.
        return metric(28);
    default:
        break;
    }
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}
