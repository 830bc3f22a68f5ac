/*
 * Paints colour swatches, groups them in rows and keeps those rows in step with a single brush. A
 * choice in a row, in the colour dialog or on the no-colour button ends in setBrush, which stores
 * the brush, marks the matching swatches and emits brushChanged; the handler then emits
 * brushClicked. Colours picked in the dialog also go to the DefaultsProvider, whose change signal
 * rebuilds the recent row. The recent section's widgets exist only when it was asked for and its
 * count is above zero, so code that uses them checks for null first.
 */
#include "ui/widgets/colorpickerwidget.h"

#include "shared/defaultsprovider.h"

#include <wyndesktopapp/animators/wynstylelookup.h>
#include <wyndesktopapp/painting/wynpainting.h>

#include <QBoxLayout>
#include <QColorDialog>
#include <QConicalGradient>
#include <QCoreApplication>
#include <QPainter>
#include <QSignalBlocker>
#include <QSpacerItem>

#include <cmath>

namespace {

using namespace WynPainting;

constexpr int SwatchMetric = 1002;
constexpr int IconButtonType = 5;
constexpr int CheckerSquare = 5;

const QColor Grey(0xDB, 0xDB, 0xDB);
const QColor BorderOuter(0x65, 0x65, 0x65);
const QColor BorderInner(0xFF, 0xFF, 0xFF);

QColor withAlpha(const QColor& color, int alpha)
{
    QColor c = color;
    c.setAlpha(alpha);
    return c;
}

void drawBorder(QPainter* p, const QRect& r, int alpha)
{
    // Two nested one-step frames, grey outside and white inside, so that one of them stands out on
    // a dark swatch and the other on a light one.
    p->setBrush(Qt::NoBrush);
    p->setPen(withAlpha(BorderOuter, alpha));
    WynPainting::drawRect(p, r);
    p->setPen(withAlpha(BorderInner, alpha));
    WynPainting::drawRect(p, r.adjusted(1, 1, -1, -1));
}

int swatchSide()
{
    return WynStyleLookup::theme().metric(SwatchMetric);
}

} // namespace

// ---- ColorButton ----

ColorButton::ColorButton(const QColor& color, const QSize& size, QWidget* parent)
    : WynButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    // m_color is still invalid here, so the button starts disabled. This matters for an invalid
    // colour argument: setColor finds it equal to m_color and returns before its own setEnabled.
    setEnabled(m_color.isValid());
    setKeepChecked(true);
    setCheckable(true);
    setColor(color);
    if (size.isValid())
        setFixedSize(size);
}

ColorButton::~ColorButton() = default;

void ColorButton::setColor(const QColor& color)
{
    if (color == m_color)
        return;
    m_color = color;
    const QColor disabled = disabledColor(color);
    setBackgroundColors(StateColors(color, color, color, disabled, color, color, color, disabled));
    // Transparent counts as a valid colour, so its swatch stays enabled and can be chosen; the
    // no-colour button depends on that.
    setEnabled(color.isValid());
    if (color.isValid() && color.alpha() != 0)
        setToolTip(color.name());
    else
        setToolTip(QCoreApplication::translate("MainWindow_ObjectProperties", "No color"));
    update();
}

void ColorButton::paintEvent(QPaintEvent* event)
{
    WynButton::paintEvent(event);
    QPainter p(this);
    const QRect r = contentsRect();
    const double h = hoverOpacity();
    if (std::abs(h) <= 1e-12)
        p.setOpacity(disableOpacity());

    // Only the exact value of Qt::transparent gets the checkerboard; another colour with zero
    // alpha does not.
    if (m_color.isValid() && m_color == QColor(Qt::transparent)) {
        const int columns = r.width() / CheckerSquare + 1;
        const int rows = r.height() / CheckerSquare + 1;
        p.fillRect(r, Qt::white);
        p.save();
        p.translate(1.0, 1.0);
        // The clip is given in the shifted coordinates, so it leaves out one pixel on each side of
        // r and cuts off squares that reach beyond the swatch.
        p.setClipRect(r.adjusted(0, 0, -2, -2), Qt::ReplaceClip);
        for (int i = 0; i < rows; ++i) {
            const int parity = i % 2;
            if (parity >= columns)
                continue;
            // Odd rows start one square further right, and squares repeat every second column. A
            // width of 24 gives 5 columns: row 0 has grey at x 0, 10 and 20, row 1 at 5 and 15.
            for (int k = 0; k <= (columns - parity - 1) / 2; ++k)
                p.fillRect(QRect(CheckerSquare * parity + 2 * CheckerSquare * k, CheckerSquare * i, CheckerSquare,
                                 CheckerSquare),
                           Grey);
        }
        // Drops the shift and the clip, without which the frame below would be displaced and
        // partly cut off.
        p.restore();
        p.setPen(Grey);
        p.setBrush(Qt::NoBrush);
        WynPainting::drawRect(&p, r);
    } else if (!m_color.isValid()) {
        p.setBrush(Qt::NoBrush);
        p.setPen(Grey);
        WynPainting::drawRect(&p, r);
        WynPainting::drawLineBetween(&p, r.topLeft(), r.bottomRight());
        WynPainting::drawLineBetween(&p, r.topRight(), r.bottomLeft());
    }

    if (isChecked() || isPressed()) {
        drawBorder(&p, r, 255);
    } else if (h != 0) {
        // The hover frame fades with the button's hover opacity; a checked or pressed swatch takes
        // the branch above and gets the full frame at once.
        p.setOpacity(h);
        drawBorder(&p, r, 192);
    }
}

// ---- ColorPickerRow ----

ColorPickerRow::ColorPickerRow(QWidget* parent)
    : QWidget(parent)
    , m_swatchSize(swatchSide(), swatchSide())
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);
    m_layout = layout;
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

ColorPickerRow::ColorPickerRow(const QList<QColor>& colors, QWidget* parent)
    : ColorPickerRow(parent)
{
    setColors(colors);
}

ColorPickerRow::~ColorPickerRow() = default;

void ColorPickerRow::setColors(const QList<QColor>& colors)
{
    // Read before the old swatches go, since m_current points to one of them. currentColor keeps
    // its answer if the new list holds the same colour, and becomes invalid otherwise.
    const QColor remembered = m_current ? m_current->color() : QColor();
    m_colors.clear();
    m_current = nullptr;
    // The swatches are deleted at once, not later, so this must not be called while one of them is
    // still emitting a signal.
    while (!m_buttons.isEmpty())
        delete m_buttons.takeFirst();
    for (const QColor& color : colors) {
        auto* button = new ColorButton(color, m_swatchSize, this);
        if (m_layout)
            m_layout->addWidget(button);
        m_colors.append(color);
        m_buttons.append(button);
        if (!m_current && color == remembered)
            m_current = button;
        connect(button, &WynButton::toggled, this, [this, button](bool checked) { swatchToggled(button, checked); });
    }
}

bool ColorPickerRow::setCurrentColor(const QColor& color)
{
    m_current = nullptr;
    for (ColorButton* button : qAsConst(m_buttons)) {
        // Disabled swatches carry an invalid colour. Skipping them means that an invalid argument
        // matches nothing: it unchecks the enabled swatches and gives false.
        if (!button->isEnabled())
            continue;
        const bool match = button->color() == color;
        button->setChecked(match);
        if (match)
            m_current = button;
    }
    return m_current;
}

QColor ColorPickerRow::currentColor() const
{
    return m_current ? m_current->color() : QColor();
}

QList<QColor> ColorPickerRow::colors() const
{
    return m_colors;
}

QList<ColorButton*> ColorPickerRow::buttons() const
{
    return m_buttons;
}

void ColorPickerRow::swatchToggled(ColorButton* button, bool checked)
{
    // Unchecking the others below can bring this slot up again for each of them; stopping here
    // keeps that from recursing and from reporting a colour that was just left.
    if (!checked)
        return;
    for (ColorButton* other : qAsConst(m_buttons))
        other->setChecked(other == button);
    // m_current is not set here. In the picker this signal leads to setBrush, which has
    // setCurrentColor find the swatch and remember it.
    emit colorClicked(button->color());
}

// ---- ColorPickerWidget ----

class ColorPickerWidget::Private {
public:
    DefaultsProvider* defaults = nullptr;
    // The colour that stands in when no colour is forbidden: the first visible one set, later
    // replaced by choices from the recent row or the dialog, but not by palette choices.
    QColor lastColor;
    QBrush brush;
    ColorPickerRow* paletteRow = nullptr;
    ColorPickerRow* recentRow = nullptr;
    int recentCount = 0;
    int side = 0;
    WynButton* customButton = nullptr;
    ColorButton* noColorButton = nullptr;
    // Owned by recentLayout; it fills the place of the no-colour button while that is hidden.
    QSpacerItem* spacer = nullptr;
    QHBoxLayout* recentLayout = nullptr;
};

ColorPickerWidget::ColorPickerWidget(const QList<QColor>& colors, bool withRecentColors, DefaultsProvider* defaults,
                                     QWidget* parent)
    : QWidget(parent)
    , d(std::make_unique<Private>())
{
    d->defaults = defaults;
    d->paletteRow = new ColorPickerRow(this);
    d->paletteRow->setColors(colors);
    d->recentCount = withRecentColors ? DefaultsProvider::recentColorsCount() : 0;

    auto* own = new QHBoxLayout(this);
    own->setContentsMargins(0, 0, 0, 0);
    own->setSpacing(0);
    // A null defaults still builds the whole section: the recent row then starts empty, and dialog
    // colours are used without being stored.
    if (d->recentCount > 0) {
        const WynStyle& style = WynStyleLookup::theme();
        d->side = style.metric(SwatchMetric);
        d->customButton = style.createButton(IconButtonType, QString(), this);
        d->customButton->setIconColorized(false);
        d->customButton->WynButtonPainter::setIcon(colorWheelIcon(d->side));
        d->customButton->setCursor(Qt::PointingHandCursor);

        d->recentRow = new ColorPickerRow(this);
        d->noColorButton = new ColorButton(Qt::transparent, QSize(d->side, d->side), this);
        d->spacer = new QSpacerItem(0, 0, QSizePolicy::Fixed, QSizePolicy::Fixed);
        if (defaults)
            d->recentRow->setColors(defaults->recentColors());

        d->recentLayout = new QHBoxLayout;
        d->recentLayout->setContentsMargins(0, 0, 0, 0);
        d->recentLayout->setSpacing(1);
        d->recentLayout->addWidget(d->customButton);
        d->recentLayout->addSpacerItem(d->spacer);
        d->recentLayout->addWidget(d->noColorButton);
        d->recentLayout->addWidget(d->recentRow, 1);
        auto* rows = new QVBoxLayout;
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(11);
        rows->addWidget(d->paletteRow);
        rows->addLayout(d->recentLayout);
        own->addStretch();
        own->addLayout(rows);
        own->addStretch();

        // The provider feeds the row directly, so a colour added elsewhere through the same
        // provider shows up here too.
        if (defaults)
            connect(defaults, &DefaultsProvider::recentColorsChanged, d->recentRow, &ColorPickerRow::setColors);
        connect(d->recentRow, &ColorPickerRow::colorClicked, this, &ColorPickerWidget::recentColorChosen);
        connect(d->customButton, &WynButton::clicked, this, &ColorPickerWidget::customColorChosen);
        connect(d->noColorButton, &WynButton::toggled, this, &ColorPickerWidget::noColorToggled);
    } else {
        own->addStretch();
        own->addWidget(d->paletteRow);
        own->addStretch();
    }
    connect(d->paletteRow, &ColorPickerRow::colorClicked, this, &ColorPickerWidget::paletteColorChosen);
    setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Fixed);
}

// Defined here because unique_ptr needs the complete Private class to delete it.
ColorPickerWidget::~ColorPickerWidget() = default;

QBrush ColorPickerWidget::brush() const
{
    return d->brush;
}

void ColorPickerWidget::setBrush(const QBrush& brush)
{
    if (brush == d->brush)
        return;
    // Stored before the rows are touched: if a swatch's signal leads back here with the same
    // brush, the comparison above ends the call.
    d->brush = brush;
    // An empty brush still carries a colour, so its style decides; the invalid colour makes both
    // rows uncheck their swatches.
    const QColor color = brush.style() != Qt::NoBrush ? brush.color() : QColor();
    if (!d->lastColor.isValid() && color.isValid() && color.alpha() > 0)
        d->lastColor = color;
    d->paletteRow->setCurrentColor(color);
    if (d->recentRow)
        d->recentRow->setCurrentColor(color);
    if (d->noColorButton)
        d->noColorButton->setChecked(!color.isValid() || color.alpha() == 0);
    emit brushChanged(brush);
}

void ColorPickerWidget::setBrushSilently(const QBrush& brush)
{
    // Holds back brushChanged and brushClicked of the picker itself. The rows are separate
    // objects, so their signals still arrive and the swatches are updated as usual.
    const QSignalBlocker blocker(this);
    setBrush(brush);
}

void ColorPickerWidget::setAllowNoColor(bool allow)
{
    if (!d->noColorButton)
        return;
    // With a side of 20 the spacer becomes 21 wide, the hidden button plus one pixel of layout
    // spacing, so the recent colours do not move. A spacer's new size takes effect only once the
    // layout is invalidated.
    d->spacer->changeSize(allow ? 0 : d->side + 1, 0, QSizePolicy::Fixed, QSizePolicy::Fixed);
    d->recentLayout->invalidate();
    d->noColorButton->setVisible(allow);
    // The brush must not stay empty once that choice is gone. The replacement emits nothing, so a
    // caller that needs the new brush has to read it with brush().
    if (!allow && d->noColorButton->isChecked())
        setBrushSilently(QBrush(d->lastColor, Qt::SolidPattern));
}

QList<QColor> ColorPickerWidget::colors() const
{
    return d->paletteRow->colors();
}

void ColorPickerWidget::setColors(const QList<QColor>& colors)
{
    d->paletteRow->setColors(colors);
}

ColorPickerRow* ColorPickerWidget::paletteRow() const
{
    return d->paletteRow;
}

ColorPickerRow* ColorPickerWidget::recentRow() const
{
    return d->recentRow;
}

WynButton* ColorPickerWidget::customButton() const
{
    return d->customButton;
}

ColorButton* ColorPickerWidget::noColorButton() const
{
    return d->noColorButton;
}

QColor ColorPickerWidget::lastColor() const
{
    return d->lastColor;
}

QColor ColorPickerWidget::chooseColor(const QColor& initial)
{
    return QColorDialog::getColor(initial, this, QString(), QColorDialog::ColorDialogOptions());
}

void ColorPickerWidget::paletteColorChosen(const QColor& color)
{
    const QBrush brush(color, Qt::SolidPattern);
    // By the time brushClicked goes out, brush() already gives the new value and brushChanged has
    // been emitted if it differed.
    setBrush(brush);
    emit brushClicked(brush);
}

void ColorPickerWidget::recentColorChosen(const QColor& color)
{
    d->lastColor = color;
    const QBrush brush(color, Qt::SolidPattern);
    setBrush(brush);
    emit brushClicked(brush);
}

void ColorPickerWidget::customColorChosen()
{
    const QColor initial = d->brush.style() != Qt::NoBrush ? d->brush.color() : QColor(Qt::black);
    const QColor color = chooseColor(initial);
    // A cancelled dialog leaves the brush, the last colour and the recent colours as they were.
    if (!color.isValid())
        return;
    // Comes before setBrush so that a rebuilt recent row already holds the new colour when
    // setBrush looks for its swatch.
    if (d->defaults)
        d->defaults->addRecentColor(color);
    d->lastColor = color;
    const QBrush brush(color, Qt::SolidPattern);
    // Compared before setBrush, after which the two would be equal. Picking the current colour
    // again thus refreshes the recent list but sends no brushClicked.
    const bool differs = brush != d->brush;
    setBrush(brush);
    if (differs)
        emit brushClicked(brush);
}

void ColorPickerWidget::noColorToggled(bool checked)
{
    // setBrush unchecks this button when a visible colour arrives; reacting to that would empty
    // the brush again.
    if (!checked)
        return;
    const QBrush brush(Qt::NoBrush);
    setBrush(brush);
    emit brushClicked(brush);
}

WynIcon ColorPickerWidget::colorWheelIcon(int size)
{
    static const QRgb stops[] = {0xFF0000, 0xFFE200, 0x8FFF00, 0x00FF35, 0x00FFF8, 0x004AFF, 0x6D00FF, 0xFF00E2};
    auto wheel = [](const QSize& s) {
        QConicalGradient gradient(s.width() / 2.0, s.height() / 2.0, 0);
        // Eight stops, an eighth of a turn apart, from 0 to 0.875. The table has no alpha bytes,
        // which is fine because QColor built from a QRgb ignores them and is opaque.
        for (int i = 0; i < 8; ++i)
            gradient.setColorAt(i * 0.125, QColor(stops[i]));
        return QBrush(gradient);
    };
    auto paint = [&](int side, WidgetState state) {
        QPixmap pixmap(side, side);
        const QRect r(0, 0, side, side);
        QPainter p(&pixmap);
        if (state == Hover || state == Pressed) {
            // A new pixmap has undefined content, and the wheel drawn at 0.7 lets the ground show
            // through, so the ground is filled first: white lightens the hover picture, black
            // darkens the pressed one.
            p.fillRect(r, state == Hover ? Qt::white : Qt::black);
            p.setOpacity(0.7);
        }
        p.fillRect(r, wheel(r.size()));
        if (state == Hover)
            drawBorder(&p, r, 192);
        else if (state == Pressed)
            drawBorder(&p, r, 255);
        return pixmap;
    };
    QMap<WidgetState, QIcon> icons;
    for (WidgetState state : {Normal, Disabled, Hover, Pressed}) {
        QIcon icon;
        // Several sizes let QIcon choose a fitting pixmap instead of enlarging a small one. A size
        // of 18 gives 18, 23, 27, 32 and 36, halves rounded up.
        for (double factor : {1.0, 1.25, 1.5, 1.75, 2.0})
            icon.addPixmap(paint(int(std::floor(size * factor + 0.5)), state), QIcon::Normal, QIcon::Off);
        icons.insert(state, icon);
    }
    return WynIcon(icons);
}
