/*
 * Fills a popup with items in a box layout and makes them behave as a menu. Items are not
 * registered by the add methods: the layout gives them a parent, the child watcher reports them,
 * and Private wires their signals, so widgets put straight into the layout work too. The watcher
 * also reports the item the cursor enters, and after a delay the sub-menus are closed or opened to
 * match. Making the menu scrollable moves watcher and items onto a new content widget inside a
 * scroll area, after which the same path goes on.
 */
#include "wynpopupmenu.h"

#include "animators/wynstylelookup.h"
#include "eventfilters/wynchildwatcher.h"
#include "eventfilters/wynqmenustyler.h"
#include "widgets/wynbutton.h"
#include "widgets/wyndelimiter.h"
#include "widgets/wynpopupmenubutton.h"

#include <QAbstractItemView>
#include <QBoxLayout>
#include <QCursor>
#include <QListView>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>

namespace {

constexpr int BackgroundColorRole = 9;
constexpr int BorderColorRole = 10;
constexpr int ShadowColorRole = 11;
// Metric roles are looked up apart from colour roles, so 9 and 11 can appear in both groups.
constexpr int BorderWidthRole = 8;
constexpr int ShadowBlurRole = 9;
constexpr int HoverDelayRole = 11;
constexpr int MinimumWidthRole = 12;
// Distance kept between an item scrolled into view and the viewport's edges, where the scroll
// range allows it.
constexpr int VisibleItemMargin = 50;
constexpr int ScrollBarMenuType = 35;

// A scroll area whose viewport can leave room for a scroll bar that is drawn over it.
class MenuScrollArea final : public QScrollArea {
public:
    using QScrollArea::QScrollArea;
    using QScrollArea::setViewportMargins;
};

} // namespace

class WynPopupMenu::Private {
public:
    explicit Private(WynPopupMenu* owner)
        : owner(owner)
    {
    }

    void childAdded(QWidget* child);
    void wire(QWidget* child);
    void unwire(QWidget* child);
    void itemClicked();
    void hoverDelayPassed();
    void closeSubMenus(const QWidget* except);
    void scrollPendingItem();
    // Moves the items onto a new layout of the same direction on the content.
    void moveItemsTo(WynWidget* content);

    WynPopupMenu* owner;
    WynChildWatcher* watcher = nullptr;
    // Plain pointers, valid only because unwire takes a button out when the watcher reports its
    // removal.
    QList<WynPopupMenuButton*> subMenuButtons;
    QPointer<QWidget> hoveredItem;
    QTimer hoverTimer;
    bool closeOnClick = true;
    // Always the layout that new items go into; moveItemsTo replaces it.
    QBoxLayout* itemLayout = nullptr;
    QScrollArea* scrollArea = nullptr;
    WynWidget* content = nullptr;
    // An item to scroll to once the menu is shown; it turns null by itself if the item is deleted
    // first.
    QPointer<QWidget> pendingVisibleItem;
};

void WynPopupMenu::Private::childAdded(QWidget* child)
{
    // A child made with the content as its parent is reported from inside its constructor, before
    // it has its final type: look again once construction is over.
    const bool known = qobject_cast<WynButton*>(child) || qobject_cast<QListView*>(child);
    if (known) {
        wire(child);
        return;
    }
    // By the time the timer fires the child may be deleted or moved elsewhere, so both are
    // checked. The watcher's current widget is compared because setScrollable may have changed it
    // meanwhile. The timer is bound to the menu and does not fire after the menu is gone.
    QPointer<QWidget> later(child);
    QTimer::singleShot(0, owner, [this, later] {
        if (later && later->parentWidget() == watcher->widget()
            && (qobject_cast<WynButton*>(later) || qobject_cast<QListView*>(later)))
            wire(later);
    });
}

void WynPopupMenu::Private::wire(QWidget* child)
{
    // Sub-menu buttons are tested first and get no click connection, so clicking one does not
    // close the menu it belongs to.
    if (auto* sub = qobject_cast<WynPopupMenuButton*>(child)) {
        subMenuButtons.append(sub);
    } else if (auto* button = qobject_cast<WynButton*>(child)) {
        connect(button, &WynButton::clicked, owner, [this] { itemClicked(); });
        // Covers a button that is checked without a click; being unchecked does not count. A click
        // that also checks the button arrives here twice, and the second call finds no popup left
        // to close.
        connect(button, &WynButton::toggled, owner, [this](bool checked) {
            if (checked)
                itemClicked();
        });
    } else if (auto* list = qobject_cast<QListView*>(child)) {
        connect(list, &QAbstractItemView::clicked, owner, [this] { itemClicked(); });
    }
}

void WynPopupMenu::Private::unwire(QWidget* child)
{
    // The child may be half destroyed: compare addresses only and disconnect by sender.
    subMenuButtons.removeAll(reinterpret_cast<WynPopupMenuButton*>(child));
    // Drops every connection from this child to the menu, not just those made in wire. For a child
    // that was never wired, both steps do nothing.
    QObject::disconnect(child, nullptr, owner, nullptr);
}

void WynPopupMenu::Private::itemClicked()
{
    // Closes the whole chain of open popups, parent menus included. The flag is read at the click,
    // so changing it also affects items already added.
    if (closeOnClick)
        WynPopup::closeAllPopups();
}

void WynPopupMenu::Private::closeSubMenus(const QWidget* except)
{
    // Works on a copy, so the loop stays valid if closing a popup changes the list.
    const QList<WynPopupMenuButton*> buttons = subMenuButtons;
    for (WynPopupMenuButton* button : buttons)
        if (button != except && button->isPopupVisible())
            button->closePopup();
}

void WynPopupMenu::Private::hoverDelayPassed()
{
    QWidget* item = hoveredItem;
    hoveredItem = nullptr;
    if (!item)
        return;
    // The delay may outlast the visit: if the cursor has moved off the item, open sub-menus stay
    // as they are.
    if (!WynWidget::globalRect(item).contains(QCursor::pos()))
        return;
    // The item's own sub-menu is spared, so returning to its button does not make it close and
    // reopen. Resting on an ordinary item closes them all.
    closeSubMenus(item);
    if (auto* sub = qobject_cast<WynPopupMenuButton*>(item))
        sub->showPopup();
}

void WynPopupMenu::Private::scrollPendingItem()
{
    if (QWidget* item = pendingVisibleItem) {
        // Cleared first, so a request is served once even though both event and showEvent call
        // this.
        pendingVisibleItem = nullptr;
        if (scrollArea)
            scrollArea->ensureWidgetVisible(item, VisibleItemMargin, VisibleItemMargin);
    }
}

// Expects the watcher to be on the target already, because adding the widgets there is what gets
// them wired again.
void WynPopupMenu::Private::moveItemsTo(WynWidget* target)
{
    QBoxLayout* old = itemLayout;
    auto* moved = new QBoxLayout(old->direction(), target);
    moved->setSpacing(old->spacing());
    moved->setContentsMargins(old->contentsMargins());
    while (old->count() > 0) {
        // Read before takeAt, which removes the entry and moves the next one to index 0.
        const int stretch = old->stretch(0);
        QLayoutItem* item = old->takeAt(0);
        if (QWidget* widget = item->widget()) {
            // Only the layout's wrapper is deleted, not the widget; addWidget creates a new
            // wrapper. Without unwire, a moved button would stay connected and be connected once
            // more, and a sub-menu button would be listed twice.
            delete item;
            // The watcher reports the item again once it sits on the content.
            unwire(widget);
            moved->addWidget(widget, stretch);
        } else if (QLayout* layout = item->layout()) {
            delete item;
            moved->addLayout(layout, stretch);
        } else {
            moved->addItem(item);
        }
    }
    delete old;
    // From here on the add methods put their items on the new content.
    itemLayout = moved;
}

WynPopupMenu::WynPopupMenu(Qt::Orientation orientation, QWidget* parent)
    : WynPopup(0, parent)
    , d(std::make_unique<Private>(this))
{
    // Created before any item exists, so that no addition goes unreported.
    d->watcher = new WynChildWatcher(WynChildWatcher::WatchAdded | WynChildWatcher::WatchRemoved
                                         | WynChildWatcher::WatchEnter,
                                     centralWidget(), this);
    const WynStyle& style = WynStyleLookup::theme();
    d->hoverTimer.setInterval(style.metric(HoverDelayRole));
    d->hoverTimer.setSingleShot(true);
    if (orientation == Qt::Horizontal)
        d->itemLayout = new QHBoxLayout(centralWidget());
    else
        d->itemLayout = new QVBoxLayout(centralWidget());
    d->itemLayout->setSpacing(0);
    d->itemLayout->setContentsMargins(0, 0, 0, 0);
    setBackground(style.color(BackgroundColorRole));
    // A menu keeps one border colour whether it or its sub-menu has the keyboard.
    setBorderTintedByActivation(false);
    setBorderColor(style.color(BorderColorRole));
    setBorderWidth(style.metric(BorderWidthRole));
    setShadowColor(style.color(ShadowColorRole));
    setShadowBlurRadius(style.metric(ShadowBlurRole));
    setMinimumWidth(style.metric(MinimumWidthRole));

    connect(d->watcher, &WynChildWatcher::childWidgetAdded, this, [this](QWidget* child) { d->childAdded(child); });
    connect(d->watcher, &WynChildWatcher::childWidgetRemoved, this, [this](QWidget* child) { d->unwire(child); });
    connect(d->watcher, &WynChildWatcher::childWidgetEntered, this, [this](QWidget* child) {
        // Each newly entered item replaces the last and restarts the delay, so only the one the
        // cursor rests on takes effect.
        d->hoveredItem = child;
        d->hoverTimer.start();
    });
    connect(&d->hoverTimer, &QTimer::timeout, this, [this] { d->hoverDelayPassed(); });
    // Sub-menus are popups of their own and would otherwise stay open after this menu hides.
    connect(this, &WynWidget::hided, this, [this] { d->closeSubMenus(nullptr); });
}

WynPopupMenu::~WynPopupMenu() = default;

WynButton* WynPopupMenu::addButton(int type)
{
    // The button starts without a parent; adding it to the layout gives it one and leads to its
    // wiring.
    WynButton* button = WynStyleLookup::theme().createButton(type);
    d->itemLayout->addWidget(button);
    return button;
}

WynButton* WynPopupMenu::addButton(Handler handler, int type)
{
    WynButton* button = addButton(type);
    // The button is also the context object, so the connection ends with it. An empty handler is
    // not connected.
    if (handler)
        connect(button, &WynButton::clicked, button, std::move(handler));
    return button;
}

WynButton* WynPopupMenu::addButton(const QString& text, int type)
{
    return addButton(QString(), text, type);
}

WynButton* WynPopupMenu::addButton(const QString& text, Handler handler, int type)
{
    return addButton(QString(), text, std::move(handler), type);
}

WynButton* WynPopupMenu::addButton(const QString& iconName, const QString& text, int type)
{
    return addButton(iconName, text, Handler(), type);
}

WynButton* WynPopupMenu::addButton(const QString& iconName, const QString& text, Handler handler, int type)
{
    WynButton* button = WynStyleLookup::theme().createButton(type);
    // An empty name leaves whatever icon the theme gave this button type.
    if (!iconName.isEmpty())
        button->setIconName(iconName);
    button->setText(text);
    // Connected before the button joins the layout, and so before the menu's own click connection:
    // the handler runs first, then the menu closes.
    if (handler)
        connect(button, &WynButton::clicked, button, std::move(handler));
    d->itemLayout->addWidget(button);
    return button;
}

WynDelimiter* WynPopupMenu::addDelimiter(const QColor& color, int thickness, int linePosition)
{
    auto* delimiter = new WynDelimiter(color, thickness, 1, linePosition, Qt::Horizontal);
    d->itemLayout->addWidget(delimiter);
    return delimiter;
}

WynPopupMenuButton* WynPopupMenu::addPopupMenuButton(int type, int edge, int alignment)
{
    // OpenByOwner goes with the hover delay here: hoverDelayPassed is what shows the sub-menu.
    auto* button = new WynPopupMenuButton(type, WynPopupMenuButton::OpenByOwner, edge, alignment);
    d->itemLayout->addWidget(button);
    return button;
}

QBoxLayout* WynPopupMenu::itemLayout() const
{
    // The pointer is good only until setScrollable, which deletes this layout and makes another.
    return d->itemLayout;
}

void WynPopupMenu::setCloseOnClick(bool close)
{
    d->closeOnClick = close;
}

bool WynPopupMenu::closeOnClick() const
{
    return d->closeOnClick;
}

// Works once and cannot be undone: later calls return at once, even with other orientations. Items
// added before are carried over.
void WynPopupMenu::setScrollable(Qt::Orientations orientations)
{
    if (d->scrollArea)
        return;
    d->content = new WynWidget(this);
    // Must come before moveItemsTo, or the moved items would not be reported and would lose their
    // click and sub-menu handling.
    d->watcher->setWidget(d->content);
    d->content->setFocusPolicy(Qt::NoFocus);
    d->moveItemsTo(d->content);

    // The window's central widget must be a framework widget: it holds the area edge to edge.
    auto* holder = new WynWidget(this);
    auto* holderLayout = new QVBoxLayout(holder);
    holderLayout->setContentsMargins(0, 0, 0, 0);
    auto* area = new MenuScrollArea(holder);
    d->scrollArea = area;
    holderLayout->addWidget(d->scrollArea);
    // The old central widget stays in the layout until it is deleted, later.
    centralWidget()->hide();
    setCentralWidget(holder);
    d->scrollArea->setFocusPolicy(Qt::NoFocus);
    d->scrollArea->setFrameStyle(0);
    d->scrollArea->setWidget(d->content);
    // Lets the content grow with the viewport, so items fill the menu's width instead of keeping
    // their hinted size.
    d->scrollArea->setWidgetResizable(true);
    if (!(orientations & Qt::Horizontal))
        d->scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    if (!(orientations & Qt::Vertical))
        d->scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    const WynStyle& style = WynStyleLookup::theme();
    WynStyle::setupScrollArea(d->scrollArea, true, false, style.color(BackgroundColorRole));
    for (QScrollBar* bar : {d->scrollArea->horizontalScrollBar(), d->scrollArea->verticalScrollBar()}) {
        new WynQMenuStyler(bar, ScrollBarMenuType);
        connect(bar, &QScrollBar::valueChanged, this, &WynPopupMenu::contentScrolled);
    }
    // A custom-painted bar is drawn over the viewport: the items would run under it, their right
    // ends hidden. The viewport leaves the bar its thickness, which the size hint counts already.
    QScrollBar* vertical = d->scrollArea->verticalScrollBar();
    // Applies only to menus that scroll just vertically and whose bar the style calls transient.
    // With a bar 10 wide, the viewport ends 10 short of the right edge.
    if ((orientations & Qt::Vertical) && !(orientations & Qt::Horizontal)
        && vertical->style()->styleHint(QStyle::SH_ScrollBar_Transient, nullptr, vertical))
        area->setViewportMargins(0, 0, scrollBarExtent(Qt::Vertical), 0);
}

bool WynPopupMenu::isScrollable() const
{
    return d->scrollArea;
}

QScrollArea* WynPopupMenu::scrollArea() const
{
    return d->scrollArea;
}

// Gives a bar's thickness from its size hint, whether or not it is showing, and 0 for a menu that
// does not scroll.
int WynPopupMenu::scrollBarExtent(Qt::Orientation orientation) const
{
    if (!d->scrollArea)
        return 0;
    if (orientation == Qt::Horizontal)
        return d->scrollArea->horizontalScrollBar()->sizeHint().height();
    return d->scrollArea->verticalScrollBar()->sizeHint().width();
}

void WynPopupMenu::ensureItemVisible(QWidget* item)
{
    if (!d->scrollArea || !item)
        return;
    // A hidden menu may not have its final size yet, so the item is remembered until it is shown.
    // A later call replaces the earlier one.
    if (isVisible())
        d->scrollArea->ensureWidgetVisible(item, VisibleItemMargin, VisibleItemMargin);
    else
        d->pendingVisibleItem = item;
}

void WynPopupMenu::showAtCursor()
{
    // A one-pixel rectangle at the cursor stands in for the button a menu is normally placed
    // against.
    const QRect anchor(QCursor::pos(), QSize(1, 1));
    placeNextTo(anchor, Qt::BottomEdge, Qt::AlignLeft, true, QPoint(0, 0), 1);
}

QSize WynPopupMenu::sizeHint() const
{
    QSize hint = WynPopup::sizeHint();
    if (!d->scrollArea || !d->content)
        return hint;
    const int frame = 2 * frameWidth();
    // A direction that cannot scroll must fit the content in full. With content 180 wide, a bar 10
    // thick and a frame width of 1, the hint is 180 + 10 + 2 = 192. The scrolling direction keeps
    // the base class's hint.
    if (d->scrollArea->horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOff)
        hint.setWidth(d->content->sizeHint().width() + d->scrollArea->horizontalScrollBar()->sizeHint().height()
                      + frame);
    if (d->scrollArea->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOff)
        hint.setHeight(d->content->sizeHint().height() + d->scrollArea->verticalScrollBar()->sizeHint().width()
                       + frame);
    return hint;
}

bool WynPopupMenu::event(QEvent* event)
{
    // A change of native window is another moment to serve a waiting item; if it does, showEvent
    // finds nothing left to do.
    if (event->type() == QEvent::WinIdChange)
        d->scrollPendingItem();
    return WynPopup::event(event);
}

void WynPopupMenu::showEvent(QShowEvent* event)
{
    // Done before the base class handles the event, so the menu is already scrolled by then.
    d->scrollPendingItem();
    WynPopup::showEvent(event);
}
