/*
 * Ties a checkable button to one popup menu that it creates, places beside itself and keeps in
 * step with its checked state. The button's own showings go through Private::show(), which may
 * refuse them. The menu's showed and hided signals then set the check mark, so it follows the menu
 * and not the click. In OpenOnClick mode the toggled signal drives the menu in return; the two
 * paths do not loop, because setChecked() with an unchanged state emits nothing.
 */
#include "wynpopupmenubutton.h"

#include "animators/wynstylelookup.h"
#include "widgets/wynpopupmenu.h"

#include <QBoxLayout>
#include <QEvent>

namespace {

constexpr int PlacementOffsetRole = 10;

} // namespace

class WynPopupMenuButton::Private {
public:
    Private(WynPopupMenuButton* owner, int mode, int edge, int alignment)
        : owner(owner)
        , mode(mode)
        , edge(edge)
        , alignment(alignment)
    {
    }

    void show(bool animated);

    WynPopupMenuButton* owner;
    WynPopupMenu* menu = nullptr;
    int mode;
    int edge;
    int alignment;
    QPoint offset;
};

// The anchor is measured after adjustPopupWidth(), so a size that an override gives the button
// there still counts for the placement.
void WynPopupMenuButton::Private::show(bool animated)
{
    if (menu->isVisible() || !owner->isVisible())
        return;
    bool allow = true;
    owner->adjustPopupWidth(&allow);
    if (!allow)
        return;
    QRect anchor = WynWidget::globalRect(owner);
    QPoint offsets = offset;
    // A negative gap lets the menu overlap the button. Taken off the anchor instead, it overlaps
    // just the same, and the placement can still see whether the menu covers the button and flip it.
    const int overlap = -offsets.x();
    const bool across = edge == Qt::TopEdge || edge == Qt::BottomEdge;
    // The doubled overlap keeps the shrunk anchor from becoming empty. With an offset of (-4, 4),
    // a right edge and a button 100 wide, 8 < 100 holds: 4 come off each side, 92 remain, and (0,
    // 4) is passed on. A button 8 wide or less keeps its full anchor and the negative gap.
    if (overlap > 0 && 2 * overlap < (across ? anchor.height() : anchor.width())) {
        anchor = across ? anchor.adjusted(0, overlap, 0, -overlap) : anchor.adjusted(overlap, 0, -overlap, 0);
        offsets.setX(0);
    }
    menu->placeNextTo(anchor, edge, alignment, animated, offsets, 1);
}

WynPopupMenuButton::WynPopupMenuButton(int type, int mode, int edge, int alignment, QWidget* parent)
    : WynButton(parent)
    , d(std::make_unique<Private>(this, mode, edge, alignment))
{
    const WynStyle& style = WynStyleLookup::theme();
    style.polishButton(this, type);
    setCheckable(true);
    installEventFilter(this);
    const int m = style.metric(PlacementOffsetRole);
    d->offset = QPoint(-m, m);

    d->menu = new WynPopupMenu(Qt::Vertical, this);
    d->menu->addPassThroughWidget(this);
    d->menu->setObjectName(QStringLiteral("PopupButtonPopup"));

    // In the other modes a change of the check mark neither opens nor closes the menu.
    if (mode == OpenOnClick) {
        connect(this, &WynButton::toggled, this, [this](bool checked) {
            if (checked) {
                showPopup();
                // A refused showing leaves nothing open to stand for.
                if (!d->menu->isVisible())
                    setChecked(false);
            } else {
                closePopup();
            }
        });
    }
    connect(d->menu, &WynWidget::showed, this, [this] { setChecked(true); });
    connect(d->menu, &WynWidget::hided, this, [this] {
        setChecked(false);
        popupHidden();
    });
    connect(this, &QObject::objectNameChanged, this,
            [this](const QString& name) { d->menu->setObjectName(name + QStringLiteral(" Popup")); });
    // Without this the menu could stay open beside a button that is no longer shown.
    connect(this, &WynWidget::hided, this, [this] { closePopup(); });
}

WynPopupMenuButton::~WynPopupMenuButton() = default;

WynPopupMenu* WynPopupMenuButton::popupMenu() const
{
    return d->menu;
}

int WynPopupMenuButton::popupMode() const
{
    return d->mode;
}

void WynPopupMenuButton::setPopupEdge(int edge)
{
    d->edge = edge;
}

void WynPopupMenuButton::setPopupAlignment(int alignment)
{
    d->alignment = alignment;
}

void WynPopupMenuButton::setPopupOffset(int x, int y)
{
    d->offset = QPoint(x, y);
}

void WynPopupMenuButton::showPopup()
{
    d->show(true);
}

void WynPopupMenuButton::showPopupWithoutAnimation()
{
    d->show(false);
}

bool WynPopupMenuButton::isPopupVisible() const
{
    return d->menu->isVisible();
}

void WynPopupMenuButton::closePopup()
{
    if (d->menu->isVisible())
        d->menu->close();
}

void WynPopupMenuButton::clearPopupMenu()
{
    if (isVisible() && d->menu->isVisible())
        d->menu->close();
    // The menu is closed first, so its items are not deleted while it is on screen.
    WynWidget::clearLayout(d->menu->itemLayout());
}

void WynPopupMenuButton::adjustPopupWidth(bool* allow)
{
    Q_UNUSED(allow)
}

void WynPopupMenuButton::popupHidden()
{
}

// The button filters its own events, so this runs before its normal event handling.
bool WynPopupMenuButton::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != this)
        return WynButton::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Enter:
        if (d->mode == OpenOnHover)
            showPopup();
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
        // Swallowing the mouse buttons keeps a click from toggling the check mark, which in these
        // modes is left to the menu's signals.
        if (d->mode == OpenOnHover || d->mode == OpenByOwner) {
            event->accept();
            return true;
        }
        break;
    default:
        break;
    }
    return WynButton::eventFilter(watched, event);
}
