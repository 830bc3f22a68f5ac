/*
 * Gives a QMenu a themed flat look through three pieces that share one Private: a proxy style that
 * fixes the icon size, an optional shadow window, and an event filter the menu installs on itself.
 * The constructor reads the theme once for the shadow, while every paint reads it again for
 * background and border.
 */
#include "wynmenu.h"

#include "animators/wynstylelookup.h"
#include "painting/wynpainting.h"
#include "platform/linux/dwmadapter.h"
#include "widgets/shadowcontainer.h"

#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QPainter>
#include <QPointer>

namespace {

constexpr int BackgroundColorRole = 9;
constexpr int BorderColorRole = 10;
constexpr int ShadowColorRole = 11;
// Equal numbers do not clash: colours and metrics are looked up separately, so 9 is valid in both.
constexpr int ShadowBlurRole = 9;

} // namespace

WynMenuStyle::WynMenuStyle(QStyle* baseStyle)
    : QProxyStyle(baseStyle)
{
}

int WynMenuStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const
{
    if (metric == PM_SmallIconSize)
        return m_iconSize;
    return QProxyStyle::pixelMetric(metric, option, widget);
}

class WynMenu::Private {
public:
    WynMenuStyle* style = nullptr;
    // The shadow window is a child window of the menu and dies with it.
    QPointer<ShadowContainer> shadow;
    int blurRadius = 0;
};

WynMenu::WynMenu(QWidget* parent)
    : QMenu(parent)
    , d(std::make_unique<Private>())
{
    // QWidget::setStyle takes no ownership, so the menu is made the style's parent to have it
    // deleted along with the menu.
    d->style = new WynMenuStyle;
    d->style->setParent(this);
    setStyle(d->style);
    setWindowFlags(windowFlags() | Qt::NoDropShadowWindowHint);
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    const WynStyle& style = WynStyleLookup::theme();
    d->blurRadius = style.metric(ShadowBlurRole);
    if (DwmAdapter::isCompositionEnabled()) {
        d->shadow = new ShadowContainer(this);
        d->shadow->setObjectName(QStringLiteral("MenuShadow"));
        d->shadow->setBackground(style.color(BackgroundColorRole));
        d->shadow->effect()->setColor(style.color(ShadowColorRole));
        d->shadow->effect()->setBlurRadius(d->blurRadius);
    }
    // As its own filter the menu sees a paint event before QMenu does, so the items land on top of
    // the background.
    installEventFilter(this);
}

WynMenu::~WynMenu() = default;

int WynMenu::iconSize() const
{
    return d->style->iconSize();
}

void WynMenu::setIconSize(int size)
{
    d->style->setIconSize(size);
}

ShadowContainer* WynMenu::shadowWindow() const
{
    return d->shadow;
}

bool WynMenu::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == this && event->type() == QEvent::Paint) {
        const WynStyle& style = WynStyleLookup::theme();
        // The painter must end with this block, before QMenu opens its own on the same widget.
        QPainter painter(this);
        painter.setBrush(style.color(BackgroundColorRole));
        painter.setPen(QPen(style.color(BorderColorRole), 1));
        WynPainting::drawRect(&painter, rect());
    }
    return QMenu::eventFilter(watched, event);
}
