// The style's widget looks: polishing framework widgets by type, their fonts, and the factories
// that create and polish in one call. They live beside the widgets they know; the style's own
// values stay in style/.

#include "style/wynstyle.h"

#include "painting/wyniconsprovider.h"
#include "widgets/wynanimatedslider.h"
#include "widgets/wynbutton.h"
#include "widgets/wynlabel.h"
#include "widgets/wynlineedit.h"
#include "widgets/wynmenu.h"
#include "widgets/wynplaintextedit.h"
#include "widgets/wynslider.h"
#include "widgets/wynspinbox.h"

using WynPainting::StateColors;

// ---- buttons and menus ----

namespace {

// The look every button type starts from: no frame, arrow or icon colouring, plain text, fixed size.
void resetButton(const WynStyle& style, WynButton* button, const QString& iconName, const StateColors& transparent)
{
    using namespace WynPainting;
    // A zero size stands for no arrow; types with an arrow set their own after the reset.
    ArrowParams noArrow;
    noArrow.size = QSize(0, 0);
    button->setArrow(noArrow);
    button->setArrowColors(transparent);
    button->setBackgroundColors(transparent);
    button->setBorderColors(transparent);
    button->setBorderRadius(0);
    button->setBorderWidths(0, 0, 0, 0);
    button->setKeepChecked(false);
    button->setCheckable(false);
    const QColor text = style.color(20);
    // The first three states share one colour; only the last, the disabled one, is derived from
    // it.
    button->setTextColors(StateColors(text, text, text, disabledColor(text)));
    button->setIconPosition(1);
    button->setSpacing(style.metric(15));
    button->setIcon(iconName.isEmpty() ? WynIcon() : WynIconsProvider::instance()->icon(iconName));
    button->setIconColorized(false);
    button->setMinimumSize(0, 0);
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    button->setTextAlignment(Qt::AlignCenter);
    button->unsetCursor();
}

} // namespace

// Works in two steps: resetButton() clears what an earlier type may have left, then the switch
// applies only what the type changes. Order matters, since a reset after the switch would undo it.
// Type 0 and unknown types keep the plain reset look. Padding is not part of the reset, so types
// that need one set it themselves.
void WynStyle::polishButton(WynButton* button, int type, const QString& iconName) const
{
    if (!button)
        return;
    using namespace WynPainting;
    const StateColors transparent(Qt::transparent, Qt::transparent, Qt::transparent,
                                  disabledColor(Qt::transparent));
    resetButton(*this, button, iconName, transparent);

    auto listItem = [&](bool withIcon) {
        // Calls this method again with type 0, which reaches no case and so only repeats the
        // reset. That is how the icon goes away for type 10: the outer reset has already set
        // iconName, and the empty name here replaces it with an empty icon. Settings a case makes
        // before calling listItem are lost for everything the reset covers.
        polishButton(button, 0, withIcon ? iconName : QString());
        button->setKeepChecked(true);
        button->setBackgroundColors(stateColors(12));
        button->setTextColors(textColorsFor(stateColors(12)));
        button->setSecondaryTextOpacity(0.3);
        button->setSecondaryPlacement(1);
        button->setPadding(margins(11));
        button->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
        button->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    };
    // Shared by types 6 and 7. A non-empty iconName replaces the default picture. Unlike listItem
    // it does not reset the button, so what a case sets beforehand survives unless it is set again
    // here.
    auto toggle = [&](int spacingRole, const char* defaultIcon) {
        const QColor t = textColor();
        button->setCheckable(true);
        button->setTextColors(StateColors(t, t, t, disabledColor(t)));
        button->setSpacing(metric(spacingRole));
        button->setIcon(WynIconsProvider::instance()->icon(iconName.isEmpty() ? QString::fromLatin1(defaultIcon)
                                                                              : iconName));
        button->setIconColorized(false);
        button->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        button->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    };
    switch (type) {
    case 1:
    case 2:
    case 3:
    case 4:
        // For these four types the type number is also the colour role, so renumbering the types
        // would change their colours. The text colours are derived from the same background set.
        button->setBackgroundColors(stateColors(type));
        button->setTextColors(textColorsFor(stateColors(type)));
        button->setBorderRadius(metric(16));
        button->setBorderWidths(metric(17), metric(17), metric(17), metric(17));
        button->setMinimumSize(size(2));
        button->setPadding(margins(8));
        break;
    case 5:
        button->setPadding(margins(9));
        button->setTextColors(stateColors(0));
        button->setIconColorized(true);
        break;
    case 6:
        toggle(18, ":/wynui/subcontrols/checkbox.svg");
        break;
    case 7:
        // May stand before toggle(), which leaves this flag alone; before listItem() it would be
        // cleared by the reset.
        button->setKeepChecked(true);
        toggle(19, ":/wynui/subcontrols/radio.svg");
        break;
    case 8: {
        button->setPadding(margins(10));
        button->setBackgroundColors(stateColors(5));
        button->setBorderColors(stateColors(6));
        const int radius = metric(20);
        button->setBorderRadius(radius);
        // The border follows the radius: a radius of 4 gives a border of 1 on each side, a radius
        // of 0 gives no border.
        const int width = radius > 0 ? 1 : 0;
        button->setBorderWidths(width, width, width, width);
        button->setTextColors(stateColors(7));
        break;
    }
    case 9:
        listItem(true);
        break;
    case 10:
        listItem(false);
        button->setArrow(arrow(1));
        // Reads back the text colours that listItem() has just set, so the arrow matches the text.
        // It has to come after that call.
        button->setArrowColors(button->textColors());
        break;
    case 11:
        button->setArrow(arrow(0));
        button->setArrowColors(stateColors(10));
        button->setBackgroundColors(stateColors(8));
        button->setBorderColors(stateColors(9));
        button->setBorderWidths(metric(21), metric(21), metric(21), metric(21));
        button->setTextColors(textColorsFor(stateColors(8)));
        button->setPadding(margins(12));
        button->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        button->setMinimumHeight(metric(23));
        break;
    case 12: {
        // Comes first because it resets the button and applies the list colours and padding; the
        // lines below then replace the background, text colours and padding and make the button
        // checkable.
        listItem(true);
        button->setArrow(arrow(0));
        button->setBorderColors(transparent);
        button->setBackgroundColors(stateColors(11));
        button->setTextColors(textColorsFor(stateColors(11)));
        button->setCheckable(true);
        // The border widths stay 0 from the reset, so the padding is enlarged instead. With
        // metric(21) at 3 and metric(8) at 1, each side of margins(12) grows by 2; equal metrics
        // leave it unchanged.
        const int grow = metric(21) - metric(8);
        button->setPadding(margins(12) + QMargins(grow, grow, grow, grow));
        break;
    }
    default:
        break;
    }
}

// ---- labels, edit fields and sliders ----

void WynStyle::polishLabel(WynLabel* label, int type) const
{
    // Types 18 and 19 share a font size, and 19 also wraps its text. Types not listed leave the
    // label as it is.
    if (!label)
        return;
    switch (type) {
    case 17: applyFontSize(label, 0); break;
    case 18: applyFontSize(label, 1); break;
    case 19:
        applyFontSize(label, 1);
        label->setWordWrap(true);
        break;
    case 20: applyFontSize(label, 2); break;
    default: break;
    }
}

// Gives every type the common field look first, then lets the switch add to it or override it. The
// common part must stay ahead of the switch, or type 22 would get its background and border
// colours back.
void WynStyle::polishLineEdit(WynLineEdit* edit, int type, int maxLength) const
{
    if (!edit)
        return;
    const int border = metric(21);
    edit->setBackgroundColors(stateColors(8));
    edit->setBorderColors(stateColors(9));
    edit->setBorderWidths(border, border, border, border);
    edit->setMinimumHeight(metric(23));
    edit->setMaxLength(maxLength);
    QMargins padding = margins(12);
    // Only the right side loses its padding; left, top and bottom keep the values that spin boxes
    // and text edits also take from margins(12).
    padding.setRight(0);
    edit->setContentPadding(padding);
    edit->setButtonsSpacing(metric(22));
    switch (type) {
    case 22: {
        // A default-constructed QColor is invalid, which is not the same as transparent black.
        // Type 22 uses it for the background, while its border turns transparent but keeps the
        // width set above.
        const QColor invalid;
        edit->setBackgroundColors(StateColors(invalid, invalid, invalid, WynPainting::disabledColor(invalid)));
        edit->setBorderColors(StateColors(Qt::transparent));
        break;
    }
    case 23: edit->addClearButton(false); break;
    case 24: edit->addClearButton(true); break;
    case 25: edit->setEchoMode(QLineEdit::Password); break;
    case 26: edit->setMaskedWhenUnfocused(true); break;
    default: break;
    }
}

namespace {

// The look every edit field shares: background, border and padding inside the border.
void polishFieldFrame(const WynStyle& style, WynFramePainter* frame)
{
    // Padding is left to the callers, because the text edit takes it through setPadding() and the
    // spin boxes through setContentPadding().
    const int border = style.metric(21);
    frame->setBackgroundColors(style.stateColors(8));
    frame->setBorderColors(style.stateColors(9));
    frame->setBorderWidths(border, border, border, border);
}

// A template because setContentPadding() is declared separately in each of the three spin box
// classes, which have no common base offering it together with the QWidget calls. The null check
// here also covers the three public methods that forward to it.
template <class SpinBox>
void polishSpinField(const WynStyle& style, SpinBox* box)
{
    if (!box)
        return;
    box->setArrowColors(style.stateColors(10));
    polishFieldFrame(style, box);
    box->setContentPadding(style.margins(12));
    box->setMinimumHeight(style.metric(23));
}

} // namespace

void WynStyle::polishPlainTextEdit(WynPlainTextEdit* edit, int) const
{
    if (!edit)
        return;
    // Null was ruled out above; polishFieldFrame() does not test its pointer.
    polishFieldFrame(*this, edit);
    edit->setPadding(margins(12));
}

void WynStyle::polishDateTimeEdit(WynDateTimeEdit* edit, int) const
{
    polishSpinField(*this, edit);
}

void WynStyle::polishDoubleSpinBox(WynDoubleSpinBox* spinBox, int) const
{
    polishSpinField(*this, spinBox);
}

void WynStyle::polishSpinBox(WynSpinBox* spinBox, int) const
{
    polishSpinField(*this, spinBox);
}

void WynStyle::polishAnimatedSlider(WynAnimatedSlider*, int) const
{
}

// Takes a plain QWidget so that single and double sliders can share it; the type only selects the
// style sheet. Setting it replaces any style sheet the widget had of its own.
void WynStyle::polishSlider(QWidget* slider, int type) const
{
    if (slider)
        slider->setStyleSheet(sliderStyleSheet(type));
}

void WynStyle::applySliderStyleSheet(QWidget* slider, int type) const
{
    polishSlider(slider, type);
}

void WynStyle::polishMenu(QWidget* menu, int type) const
{
    if (menu)
        menu->setStyleSheet(menuStyleSheet(type));
}

// ---- fonts of widgets ----

void WynStyle::applyFont(QWidget* widget, int weight, FontSizeRole sizeRole, bool italic) const
{
    if (widget)
        widget->setFont(font(weight, sizeRole, italic));
}

// Changes the pixel size only; family, weight and the other font attributes stay, because a copy
// of the current font is edited. Fonts that already have the size are not set again, which spares
// the widget a font change.
void WynStyle::applyFontSize(QWidget* widget, FontSizeRole sizeRole) const
{
    if (!widget)
        return;
    const int pixels = pointsToPixels(fontPointSize(sizeRole));
    // QFont refuses a pixel size of 0, as in font().
    if (pixels <= 0)
        return;
    // The painter base is not a QWidget, so a dynamic_cast is needed to find it from the widget
    // pointer. Such widgets are read and written through the painter's font, and the return keeps
    // the widget's font untouched.
    if (auto* painter = dynamic_cast<WynButtonPainter*>(widget)) {
        QFont f = painter->font();
        if (f.pixelSize() != pixels) {
            f.setPixelSize(pixels);
            painter->setFont(f);
        }
        return;
    }
    QFont f = widget->font();
    // A font given in points reports a pixel size of -1, so it differs from any valid size and is
    // converted here.
    if (f.pixelSize() != pixels) {
        f.setPixelSize(pixels);
        widget->setFont(f);
    }
}

// Returns early when nothing would change, so repeated calls cause no font change events. Only the
// weight is altered, on a copy of the current font.
void WynStyle::setBold(QWidget* widget, bool bold)
{
    if (!widget || widget->font().bold() == bold)
        return;
    QFont f = widget->font();
    f.setBold(bold);
    widget->setFont(f);
}

void WynStyle::setUnderline(QWidget* widget, bool underline)
{
    if (!widget || widget->font().underline() == underline)
        return;
    QFont f = widget->font();
    f.setUnderline(underline);
    widget->setFont(f);
}

// ---- factories ----

WynButton* WynStyle::createButton(int type, const QString& iconName, QWidget* parent) const
{
    // As in the other factories, a parent owns the new widget in the usual Qt way; with a null
    // parent the caller has to delete it.
    auto* button = new WynButton(parent);
    polishButton(button, type, iconName);
    return button;
}

WynLabel* WynStyle::createLabel(int type, QWidget* parent) const
{
    auto* label = new WynLabel(parent);
    polishLabel(label, type);
    return label;
}

WynLineEdit* WynStyle::createLineEdit(int type, int maxLength, QWidget* parent) const
{
    auto* edit = new WynLineEdit(parent);
    polishLineEdit(edit, type, maxLength);
    return edit;
}

WynPlainTextEdit* WynStyle::createPlainTextEdit(int type, QWidget* parent) const
{
    auto* edit = new WynPlainTextEdit(parent);
    polishPlainTextEdit(edit, type);
    return edit;
}

WynMenu* WynStyle::createMenu(int type, QWidget* parent) const
{
    auto* menu = new WynMenu(parent);
    polishMenu(menu, type);
    return menu;
}

WynSlider* WynStyle::createSlider(int type, QWidget* parent) const
{
    // Only type 32 is vertical. The orientation is chosen here because polishSlider() sets nothing
    // but the style sheet, so polishing an existing slider with another type does not turn it.
    auto* slider = new WynSlider(type == 32 ? Qt::Vertical : Qt::Horizontal, parent);
    polishSlider(slider, type);
    return slider;
}

WynDoubleSlider* WynStyle::createDoubleSlider(int type, QWidget* parent) const
{
    // The double slider has its own vertical type, 34; type 32 would give a horizontal one here.
    auto* slider = new WynDoubleSlider(type == 34 ? Qt::Vertical : Qt::Horizontal, parent);
    polishSlider(slider, type);
    return slider;
}

WynSpinBox* WynStyle::createSpinBox(int type, QWidget* parent) const
{
    auto* spinBox = new WynSpinBox(parent);
    polishSpinBox(spinBox, type);
    return spinBox;
}

WynDoubleSpinBox* WynStyle::createDoubleSpinBox(int type, QWidget* parent) const
{
    auto* spinBox = new WynDoubleSpinBox(parent);
    polishDoubleSpinBox(spinBox, type);
    return spinBox;
}

WynDateTimeEdit* WynStyle::createDateTimeEdit(int type, QWidget* parent) const
{
    auto* edit = new WynDateTimeEdit(parent);
    polishDateTimeEdit(edit, type);
    return edit;
}

// Here the caller passes the orientation; it is not derived from the type as in the other two
// slider factories.
WynAnimatedSlider* WynStyle::createAnimatedSlider(int type, QWidget* parent, Qt::Orientation orientation) const
{
    auto* slider = new WynAnimatedSlider(orientation, parent);
    polishAnimatedSlider(slider, type);
    return slider;
}
