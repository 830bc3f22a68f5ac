/*
 * Builds a row of checkable swatch buttons and keeps them exclusive by hand. Each button carries
 * its two colours as dynamic properties; the getters read them from the checked button and
 * setStyle compares with them. A button toggled on leads to onStyleButtonToggled, which settles
 * the state of the whole row and then emits styleChanged.
 */
#include "ui/widgets/stampstyleselector.h"

#include "shared/style.h"

#include <wyndesktopapp/animators/wynstylelookup.h>
#include <wyndesktopapp/widgets/wynbutton.h>

#include <QBoxLayout>
#include <QIcon>
#include <QPainter>
#include <QPointer>

namespace {

constexpr int SwatchButtonType = 1000;
constexpr char BackgroundProperty[] = "_Background_Color";
constexpr char ForegroundProperty[] = "_Foreground_Color";
constexpr int InitialStyle = 2;
constexpr int FrameColorRole = 29;

// Values below 1 count as not set, so a metric of 0 gives the fallback too.
int metricOr(int role, int fallback)
{
    const int value = WynStyleLookup::theme().metric(role);
    return value < 1 ? fallback : value;
}

// The program's colour roles; the same values before its style is installed.
QColor roleColor(int role, QRgb fallback)
{
    const Style* style = Style::instance();
    const QColor color = style ? style->color(role) : QColor();
    // QColor(QRgb) ignores the alpha byte, so the six-digit fallbacks come out opaque.
    return color.isValid() ? color : QColor(fallback);
}

} // namespace

class StampStyleSelector::Private {
public:
    explicit Private(StampStyleSelector* q)
        : q(q)
    {
    }

    void createStyleButton(const QColor& background, const QColor& foreground, bool checked);
    void onStyleButtonToggled(bool checked);

    QPointer<StampStyleSelector> q;
    // In the order of styles(). The layout makes the buttons children of the selector; the list
    // does not own them.
    QList<WynButton*> buttons;
};

QPixmap StampStyleSelector::swatch(const StyleColors& style, qreal devicePixelRatio)
{
    const int size = metricOr(1007, 36);
    const int side = int(size * devicePixelRatio);
    QPixmap pixmap(side, side);
    pixmap.fill(Qt::transparent);
    // Set before the painter opens, so that drawing is in logical units: with a size of 36 at
    // scale 1.25 the pixmap has 45 pixels a side, and the 36 x 36 rectangle below fills it.
    pixmap.setDevicePixelRatio(devicePixelRatio);
    QPainter painter(&pixmap);
    painter.setPen(QPen(style.foreground, metricOr(1008, 2)));
    painter.setBrush(QBrush(style.background, Qt::SolidPattern));
    WynPainting::drawRoundedRect(&painter, QRect(0, 0, size, size), metricOr(1009, 5));
    return pixmap;
}

void StampStyleSelector::Private::createStyleButton(const QColor& background, const QColor& foreground,
                                                    bool checked)
{
    // One pixmap per common display scale keeps the swatch sharp at each.
    QIcon icon;
    for (const qreal ratio : {1.0, 1.25, 1.5, 1.75, 2.0})
        icon.addPixmap(swatch({background, foreground}, ratio));

    WynButton* button = WynStyleLookup::theme().createButton(SwatchButtonType, QString(), q);
    button->setIcon(WynIcon(icon));
    button->setIconColorized(false);
    button->setKeepChecked(true);
    button->setCheckable(true);
    // With the colours on the button itself, neither the handler nor the getters need an index
    // back into styles().
    button->setProperty(BackgroundProperty, background);
    button->setProperty(ForegroundProperty, foreground);
    buttons.append(button);
    // Checked before the signal is connected, so the initial style is not reported as a change.
    if (checked)
        button->setChecked(true);
    // q as the context object is what makes q->sender() return the button inside the handler.
    QObject::connect(button, &WynButton::toggled, q, [this](bool on) { onStyleButtonToggled(on); });
}

void StampStyleSelector::Private::onStyleButtonToggled(bool checked)
{
    // A report of off ends here, so a button losing its check never emits styleChanged.
    if (!checked)
        return;
    auto* sender = qobject_cast<WynButton*>(q->sender());
    if (!sender)
        return;
    // The sender is covered as well, which leaves it checked and the others not before the new
    // colours are emitted.
    for (WynButton* button : qAsConst(buttons))
        button->setCheckedAndNotify(button == sender);
    emit q->styleChanged(sender->property(BackgroundProperty).value<QColor>(),
                         sender->property(ForegroundProperty).value<QColor>());
}

// Consecutive roles form a pair, background first: style i reads 1008 + 2i and 1009 + 2i, so the
// initial style 2 takes 1012 and 1013.
QVector<StampStyleSelector::StyleColors> StampStyleSelector::styles()
{
    return {
        {roleColor(1008, 0xEFCECE), roleColor(1009, 0xC75050)},
        {roleColor(1010, 0xFFF8DE), roleColor(1011, 0xE28B2E)},
        {roleColor(1012, 0xEEF7E6), roleColor(1013, 0x8CC654)},
        {roleColor(1014, 0xC5CCEC), roleColor(1015, 0x2F49BB)},
        {roleColor(1016, 0xD9D7D4), roleColor(1017, 0x767063)},
    };
}

StampStyleSelector::StampStyleSelector(QWidget* parent)
    : QWidget(parent)
    , WynFramePainter(this)
    , d(new Private(this))
{
    const QColor white(Qt::white);
    const QColor border = WynStyleLookup::theme().color(FrameColorRole);
    setBackgroundColors(StateColors(white, white, white, WynPainting::disabledColor(white)));
    setBorderColors(StateColors(border, border, border, WynPainting::disabledColor(border)));
    setBorderWidths(1, 1, 1, 1);
    setFixedHeight(48);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(5, 2, 5, 2);
    layout->setSpacing(3);
    // Read once: the buttons keep these colours even if the program's style is installed or
    // changed later.
    const QVector<StyleColors> all = styles();
    for (int i = 0; i < all.size(); ++i) {
        d->createStyleButton(all.at(i).background, all.at(i).foreground, i == InitialStyle);
        layout->addWidget(d->buttons.last());
    }
    layout->addStretch();
}

// Defined here because the unique_ptr needs the complete Private to delete it.
StampStyleSelector::~StampStyleSelector() = default;

QColor StampStyleSelector::backgroundColor() const
{
    for (const WynButton* button : qAsConst(d->buttons))
        if (button->isChecked())
            return button->property(BackgroundProperty).value<QColor>();
    return QColor();
}

QColor StampStyleSelector::foregroundColor() const
{
    for (const WynButton* button : qAsConst(d->buttons))
        if (button->isChecked())
            return button->property(ForegroundProperty).value<QColor>();
    return QColor();
}

// Matching is QColor equality, which includes alpha and the colour model: an HSV colour that looks
// the same as a swatch's RGB one does not match, and the row ends up with nothing checked.
void StampStyleSelector::setStyle(const QColor& backgroundColor, const QColor& foregroundColor)
{
    for (WynButton* button : qAsConst(d->buttons))
        button->setChecked(button->property(BackgroundProperty).value<QColor>() == backgroundColor &&
                           button->property(ForegroundProperty).value<QColor>() == foregroundColor);
}

QList<WynButton*> StampStyleSelector::styleButtons() const
{
    return d->buttons;
}

void StampStyleSelector::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Taken afresh at each paint, so the frame follows a resize without a handler of its own.
    setRect(rect());
    paintFrame(&painter, WynPainting::Normal);
}
