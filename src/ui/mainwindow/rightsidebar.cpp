/*
 * Builds the strip of tab buttons with a page behind each, and sends tab changes through a single
 * action. The header button and Edit_Find do not switch pages themselves: they trigger
 * NavBar_ShowTab, which comes back through onActionTriggered and ends in Private::showTab. That
 * method alone picks the page, moves the title connection, expands or collapses the bar and
 * remembers the last tab. The map from tab value to button and page is filled in the constructor
 * and decides which values count as tabs.
 */
#include "ui/mainwindow/rightsidebar.h"

#include "shared/actionsprovider.h"
#include "shared/logging.h"
#include "ui/mainwindow/sidebarpages/annotslistwidget.h"
#include "ui/mainwindow/sidebarpages/bookmarkswidget.h"
#include "ui/mainwindow/sidebarpages/searchwidget.h"
#include "ui/mainwindow/sidebarpages/thumbnailswidget.h"
#include "ui/uihost.h"

#include <wyndesktopapp/style/wynstyle.h>
#include <wyndesktopapp/widgets/wynbutton.h>
#include <wyndesktopapp/widgets/wyndelimiter.h>
#include <wyndesktopapp/widgets/wynstackedwidget.h>

#include <QMap>
#include <QVBoxLayout>

namespace {

constexpr int TabButtonType = 1008;
constexpr int DelimiterColorRole = 1001;

struct TabEntry {
    WynButton* button = nullptr;
    AbstractSideWidget* page = nullptr;
};

} // namespace

class RightSideBar::Private {
public:
    explicit Private(RightSideBar* owner)
        : q(owner)
    {
    }

    // Back pointer to the bar that owns this object; never deleted here.
    RightSideBar* q;
    QVBoxLayout* tabButtonsLayout = nullptr;
    // Starts on a real tab so that the header button has something to open before any page was
    // shown.
    Enums::NavBarTab lastTab = Enums::Thumbnails;
    QMap<int, TabEntry> tabs;
    // Title connections of the page on show, dropped at the next switch.
    QList<QMetaObject::Connection> pageConnections;
    ThumbnailsWidget* thumbnailsPage = nullptr;
    BookmarksWidget* bookmarksPage = nullptr;
    AnnotsListWidget* annotsListPage = nullptr;
    SearchWidget* searchPage = nullptr;

    // Needs tabButtonsLayout to be set already. The button is tied to the action with the tab as
    // its user data, and the map entry is what lets showTab accept that value later.
    void addTab(Enums::NavBarTab tab, AbstractSideWidget* page, const char* icon, QWidget* container)
    {
        WynStyle* style = WynStyle::instance();
        const QString iconName = QString::fromLatin1(icon);
        WynButton* button = style ? style->createButton(TabButtonType, iconName, container) : new WynButton(container);
        tabButtonsLayout->addWidget(button);
        if (ActionsProvider* actions = ActionsProvider::instance())
            actions->registerButton(Enums::NavBar_ShowTab, button, QVariant::fromValue(tab));
        q->pagesStack()->insertWidget(int(tab), page);
        tabs.insert(int(tab), TabEntry{button, page});
    }

    void showTab(const QVariant& userData);
};

void RightSideBar::Private::showTab(const QVariant& userData)
{
    bool ok = false;
    int value = userData.toInt(&ok);
    // User data that is no number, such as an empty QVariant, counts as a request to close the
    // tabs.
    if (!ok)
        value = Enums::TabsClosed;
    const auto tab = Enums::NavBarTab(value);
    qCDebug(lcActionsProvider) << "NavBar_ShowTab action, userData:" << Enums::keyName(tab);
    // There is no page for a value outside the tabs.
    if (tab != Enums::TabsClosed && !tabs.contains(value))
        return;
    // Done before the collapse branch as well, so a page that is no longer shown cannot change the
    // bar's title.
    while (!pageConnections.isEmpty())
        QObject::disconnect(pageConnections.takeFirst());
    // Returns before lastTab is written: after Search is opened and closed, lastTab is still
    // Search and the header button reopens it.
    if (tab == Enums::TabsClosed) {
        q->setExpanded(false);
        return;
    }
    AbstractSideWidget* page = tabs.value(value).page;
    q->pagesStack()->setCurrentWidget(page);
    // The signal only reports later changes, so the present title is copied by hand.
    q->setTitleText(page->title());
    pageConnections << QObject::connect(page, &AbstractSideWidget::titleChanged, q, &AbstractSideBar::setTitleText);
    q->setExpanded(true);
    lastTab = tab;
    page->setFocus();
}

RightSideBar::RightSideBar(QWidget* parent)
    : AbstractSideBar(Qt::RightEdge, parent)
    , d(new Private(this))
{
    auto* container = new QWidget(tabsButtonsStack());
    d->tabButtonsLayout = new QVBoxLayout(container);
    d->tabButtonsLayout->setContentsMargins(0, 0, 0, 0);
    d->tabButtonsLayout->setSpacing(0);
    WynStyle* style = WynStyle::instance();
    const QColor lineColor = style ? style->color(DelimiterColorRole) : QColor(0x75, 0x75, 0x75);
    d->tabButtonsLayout->addWidget(new WynDelimiter(lineColor, 1, 1, 0, Qt::Horizontal, container));
    d->thumbnailsPage = new ThumbnailsWidget(this);
    d->addTab(Enums::Thumbnails, d->thumbnailsPage, ":/svg/thumbnails-24.svg", container);
    d->bookmarksPage = new BookmarksWidget(this);
    d->addTab(Enums::Bookmarks, d->bookmarksPage, ":/svg/bookmark-22.svg", container);
    d->annotsListPage = new AnnotsListWidget(this);
    d->addTab(Enums::AnnotsList, d->annotsListPage, ":/svg/annots-filled-22.svg", container);
    d->searchPage = new SearchWidget(this);
    d->addTab(Enums::Search, d->searchPage, ":/svg/search-22.svg", container);
    // Takes up the spare height below, keeping the buttons together at the top.
    d->tabButtonsLayout->addStretch();
    tabsButtonsStack()->addWidget(container);

    ActionsProvider* actions = ActionsProvider::instance();
    if (actions)
        connect(actions, &ActionsProvider::triggered, this, &RightSideBar::onActionTriggered);
    // Works as a toggle: an expanded bar asks for TabsClosed, a collapsed one for the last tab.
    connect(headerButton(0), &WynButton::clicked, this, [this] {
        if (ActionsProvider* provider = ActionsProvider::instance())
            provider->triggerAction(Enums::NavBar_ShowTab,
                                    QVariant::fromValue(isExpanded() ? Enums::TabsClosed : d->lastTab));
    });
    // Same rule as in onCurrentToolModeChanged, applied to the starting state; without a host the
    // bar is visible.
    UiHost* host = UiHost::instance();
    setVisible(!host || host->currentToolMode() != Enums::ToolMode::ManagePagesMode);
    container->setObjectName(QStringLiteral("TabButtonsContainer"));
}

// Defined here because unique_ptr needs the complete Private to delete it.
RightSideBar::~RightSideBar() = default;

void RightSideBar::translateUi()
{
    AbstractSideBar::translateUi();
    for (const TabEntry& entry : qAsConst(d->tabs))
        entry.page->translateUi();
}

WynButton* RightSideBar::tabButton(Enums::NavBarTab tab) const
{
    // value() gives a default TabEntry for an unknown key, hence the null pointer; page() relies
    // on the same.
    return d->tabs.value(int(tab)).button;
}

AbstractSideWidget* RightSideBar::page(Enums::NavBarTab tab) const
{
    return d->tabs.value(int(tab)).page;
}

Enums::NavBarTab RightSideBar::lastTab() const
{
    return d->lastTab;
}

void RightSideBar::onActionTriggered(Enums::ActionType type, const QVariant& userData)
{
    switch (type) {
    case Enums::NavBar_ShowTab:
        d->showTab(userData);
        return;
    case Enums::Edit_Find:
        qCDebug(lcActionsProvider) << "Edit_Find action";
        // Triggered as an action instead of calling showTab directly, so other listeners of
        // NavBar_ShowTab learn of the switch too.
        if (ActionsProvider* actions = ActionsProvider::instance())
            actions->triggerAction(Enums::NavBar_ShowTab, QVariant::fromValue(Enums::Search));
        return;
    default:
        return;
    }
}

void RightSideBar::onCurrentToolModeChanged(Enums::ToolMode mode)
{
    setVisible(mode != Enums::ToolMode::ManagePagesMode);
}
