/*
 * Keeps a tab bar and a stack of pages in step, one tab per open document or empty tab, with a
 * permanent add tab at the end. Each tab's TabData ties it to its document and viewer area, and
 * the tab bar's current index decides which page shows: the welcome page, the page management page
 * or the document's own area. Changes of the current tab run through onTabBarCurrentTabChanged()
 * to updateCurrentWidget(), which swaps the page, moves the one painter overlay along and reports
 * a differing document. Closing a document tab only emits a request; the tab goes when closeTab()
 * is called for that document.
 */
#include "ui/mainwindow/documentscontainer.h"

#include "core/docwrapper.h"
#include "core/viewerhostwidget.h"
#include "shared/logging.h"
#include "ui/mainwindow/documentstabbar.h"
#include "ui/mainwindow/managepagespage.h"
#include "ui/mainwindow/painteroverlay.h"
#include "ui/mainwindow/viewerscrollarea.h"
#include "ui/mainwindow/welcomepage.h"
#include "ui/uihost.h"

#include <wyndesktopapp/style/wynstyle.h>
#include <wyndesktopapp/widgets/wynbutton.h>
#include <wyndesktopapp/widgets/wyndelimiter.h>
#include <wyndesktopapp/widgets/wynwidget.h>

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QRegion>
#include <QShortcut>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int CloseButtonType = 1012;
constexpr int BackgroundColorRole = 1018;

} // namespace

class DocumentsContainer::Private {
public:
    explicit Private(DocumentsContainer* container)
        : owner(container)
    {
    }

    DocumentsContainer* owner;
    // The two spacers also store the current side paddings: updateCurrentWidget() reads their
    // widths when it shows another viewer area.
    QWidget* leftSpacer = nullptr;
    DocumentsTabBar* tabBar = nullptr;
    QWidget* rightSpacer = nullptr;
    QStackedWidget* viewersStack = nullptr;
    QWidget* welcomePageContainer = nullptr;
    // One page serves all document tabs, so switching between documents in page management leaves
    // the stack's current widget unchanged.
    ManagePagesPage* managePagesPage = nullptr;
    WelcomePage* welcomePage = nullptr;
    // Shared by the viewer areas and attached to the one on show; it has to be detached from the
    // old area before it moves.
    PainterOverlay* painterOverlay = nullptr;
    // True while closeTab() removes a tab, so that landing on the add tab is not taken for a click
    // on it.
    bool closingTab = false;
    // As widgets: a button's destroyed signal comes from QWidget's destructor, when it is no
    // WynButton any more.
    QList<QPointer<QWidget>> closeButtons;
    bool managePagesMode = false;
    // The last id given out. Ids start at 1, because 0 in TabData means that none has been
    // assigned.
    int lastTabId = 0;

    // The add tab is the last one, so this is also the number of real tabs and the insert position
    // for a new one.
    int addTabIndex() const { return tabBar->count() - 1; }

    // A tab whose data was never set yields a default TabData.
    TabData tabData(int index) const { return tabBar->tabData(index).value<TabData>(); }

    // The order matters: setTabDocWrapper() assigns the id that createCloseButton() captures, and
    // the texts come last because the new count can change the numbering of the empty tabs. A null
    // doc makes an empty tab. The current tab is left for the caller to set.
    void createTab_private(int index, DocWrapper* doc)
    {
        if (doc)
            qCDebug(lcViewerTabs) << "Add new tab with index:" << index << "and load" << doc;
        else
            qCDebug(lcViewerTabs) << "Add new empty tab with index:" << index;
        tabBar->insertTab(index, QString());
        setTabDocWrapper(index, doc);
        createCloseButton(index);
        updateTabsTexts();
        emit owner->tabsCountChanged(tabBar->count());
    }

    void setTabDocWrapper(int index, DocWrapper* doc)
    {
        // The existing data is read and changed rather than replaced, so an empty tab that
        // receives a document keeps its id and its close button goes on working.
        TabData data = tabData(index);
        if (data.id == 0)
            data.id = ++lastTabId;
        if (doc) {
            data.docWrapper = doc;
            auto* area = new ViewerScrollArea(doc->viewerHostWidget(), viewersStack);
            data.scrollArea = area;
            viewersStack->addWidget(area);
        } else {
            data.docWrapper = nullptr;
        }
        tabBar->setTabData(index, QVariant::fromValue(data));
    }

    void createCloseButton(int index)
    {
        WynStyle* style = WynStyle::instance();
        WynButton* button = style ? style->createButton(CloseButtonType, QString(), tabBar) : new WynButton(tabBar);
        tabBar->setTabButton(index, QTabBar::RightSide, button);
        // Tabs made after the last retranslation need their tip too.
        button->setToolTip(QCoreApplication::translate("MainWindow_Tabs", "Close tab"));
        // The id is captured instead of the index, which is out of date as soon as a tab before
        // this one is inserted or removed.
        const int id = tabData(index).id;
        QObject::connect(button, &WynButton::clicked, owner, [this, id] { closeTabById(id); });
        closeButtons.append(button);
        // The captured pointer is only compared as an address, never dereferenced, since the
        // button is being destroyed. Entries that already read null are dropped in the same pass.
        QObject::connect(button, &QObject::destroyed, owner, [this, gone = static_cast<QObject*>(button)] {
            closeButtons.erase(std::remove_if(closeButtons.begin(), closeButtons.end(),
                                              [gone](const QPointer<QWidget>& b) { return b.isNull() || b.data() == gone; }),
                               closeButtons.end());
        });
    }

    void closeTabById(int id)
    {
        // Indexes shift as tabs come and go; the id stays.
        for (int i = 0; i < addTabIndex(); ++i) {
            if (tabData(i).id == id) {
                onCloseButtonClicked(i);
                // Stops here because the close may have removed a tab, which would make the loop's
                // remaining indexes wrong.
                return;
            }
        }
    }

    // Opens a document in the current tab if that one is empty, otherwise in a new tab just before
    // the add tab. A document that already has a tab, or a null or invalid one, is refused with a
    // warning.
    void addNewTabFromDocWrapper(DocWrapper* doc)
    {
        if (indexOfDocWrapper(doc) >= 0) {
            qCWarning(lcViewerTabs) << "Trying to add an existing document into new tab. Something went wrong, ignore.";
            return;
        }
        if (!doc || !doc->isValid()) {
            qCWarning(lcViewerTabs) << "Trying to load a null document into new tab. Something went wrong, ignore.";
            return;
        }
        const int current = tabBar->currentIndex();
        if (current >= 0 && tabData(current).docWrapper) {
            const int index = addTabIndex();
            createTab_private(index, doc);
            // Changing the index emits currentChanged, which brings up the new document's page.
            tabBar->setCurrentIndex(index);
        } else {
            qCDebug(lcViewerTabs) << "Load a new document into current NewTab.";
            setTabDocWrapper(current, doc);
            updateTabsTexts();
            // The index stays the same when an empty tab is filled, so the tab bar emits nothing
            // and the handler has to be called directly to replace the welcome page.
            onTabBarCurrentTabChanged(current);
        }
        QPointer<DocWrapper> guarded(doc);
        // The tab is looked up anew at each signal, because it may have moved or been closed
        // since. The guarded pointer reads null once the document is gone, and the lookup then
        // gives -1.
        const auto refresh = [this, guarded] {
            const int index = indexOfDocWrapper(guarded);
            if (index < 0)
                return;
            // Document titles take no number; -1 tells updateTabText() not to count.
            int number = -1;
            updateTabText(index, number);
        };
        QObject::connect(doc, &DocWrapper::isModifiedChanged, owner, refresh);
        QObject::connect(doc, &DocWrapper::tabTitleChanged, owner, refresh);
    }

    int indexOfDocWrapper(DocWrapper* doc) const
    {
        // Empty tabs hold a null document, so without this check a search for null would find the
        // first of them.
        if (!doc)
            return -1;
        for (int i = 0; i < addTabIndex(); ++i)
            if (tabData(i).docWrapper == doc)
                return i;
        return -1;
    }

    // A normal tab only needs its page shown. Making the add tab current, by a click for instance,
    // inserts an empty tab in its place and selects that one.
    void onTabBarCurrentTabChanged(int index)
    {
        qCDebug(lcViewerTabs) << "Current tab changed. New index:" << index;
        if (index < 0)
            return;
        if (index != addTabIndex()) {
            updateCurrentWidget();
            return;
        }
        // With tabs A, B and the add tab, closing B can leave the add tab current. The count is
        // then 2, so index 0, tab A, is selected instead of a new tab being opened. If only the
        // add tab is left, the code falls through and makes a fresh empty tab.
        if (closingTab && tabBar->count() > 1) {
            tabBar->setCurrentIndex(tabBar->count() - 2);
            return;
        }
        const int at = addTabIndex();
        createTab_private(at, nullptr);
        // The insertion pushed the add tab to at + 1, so this selects the new tab; the handler
        // runs again through the signal and this time takes the ordinary branch.
        tabBar->setCurrentIndex(at);
    }

    // Shows the page that belongs to the current tab. It can be called repeatedly: a page already
    // on show is left alone, overlay included.
    void updateCurrentWidget()
    {
        const int index = tabBar->currentIndex();
        if (index < 0 || index == addTabIndex())
            return;
        const TabData data = tabData(index);
        // An empty tab shows the welcome page even in page management, which needs a document.
        QWidget* page = welcomePageContainer;
        if (data.docWrapper)
            page = managePagesMode ? static_cast<QWidget*>(managePagesPage) : data.scrollArea.data();
        if (page && page != viewersStack->currentWidget()) {
            // The old area gives up the overlay before the new one takes it, and the overlay is
            // cleared in between so that nothing drawn for one document appears over another.
            if (auto* previous = qobject_cast<ViewerScrollArea*>(viewersStack->currentWidget()))
                previous->detachOverlay();
            painterOverlay->clearAll();
            if (auto* area = qobject_cast<ViewerScrollArea*>(page)) {
                area->attachOverlay(painterOverlay);
                // Geometry changes reach only the area on show, so one that was hidden meanwhile
                // takes the present paddings here.
                area->setViewerHorizontalPaddings(leftSpacer->width(), rightSpacer->width());
            }
            viewersStack->setCurrentWidget(page);
        }
        UiHost* host = UiHost::instance();
        // Compared with the application's document, not with the previous page: two documents can
        // share the page management page, and the switch must still be announced. If the
        // application already has this document, no signal is sent.
        DocWrapper* current = host ? host->currentDocWrapper() : nullptr;
        if (current != data.docWrapper.data())
            emit owner->currentTabChanged(data.docWrapper);
    }

    // Handles a click on a tab's close button. A document tab is not removed here, only its
    // closing requested; an empty tab is closed at once.
    void onCloseButtonClicked(int index)
    {
        if (index == -1) {
            qCWarning(lcViewerTabs) << "Close tab with index -1. Something went wrong, ignore.";
            return;
        }
        if (index == addTabIndex()) {
            qCWarning(lcViewerTabs) << "Trying to close last tab named AddTab. Something went wrong, ignore.";
            return;
        }
        const TabData data = tabData(index);
        if (data.docWrapper) {
            emit owner->tabCloseRequest(data.docWrapper);
            return;
        }
        // A count of 2 means this empty tab and the add tab; the last empty tab stays, so that
        // there is a tab to show.
        if (tabBar->count() == 2) {
            qCDebug(lcViewerTabs) << "Discard close last NewTab.";
            return;
        }
        closeTab(index);
    }

    // Removes the tab without asking. The index must be that of a real tab, not of the add tab;
    // both callers see to that.
    void closeTab(int index)
    {
        closingTab = true;
        // Copied first, because the tab's data goes with the tab.
        const TabData data = tabData(index);
        if (data.docWrapper) {
            qCDebug(lcViewerTabs) << "Remove document tab" << data.docWrapper.data();
            if (data.scrollArea)
                data.scrollArea->deleteLater();
        } else {
            qCDebug(lcViewerTabs) << "Remove empty tab with index:" << index;
        }
        // If this was the current tab, currentChanged is emitted from within the call, so
        // closingTab has to be set around it.
        tabBar->removeTab(index);
        updateTabsTexts();
        emit owner->tabsCountChanged(tabBar->count() - 1);
        closingTab = false;
    }

    // number is the running number for empty tabs, raised only when it is used; -1 turns numbering
    // off. A document tab leaves it untouched.
    void updateTabText(int index, int& number)
    {
        const TabData data = tabData(index);
        QString text;
        if (data.docWrapper) {
            text = data.docWrapper->tabTitle();
            if (data.docWrapper->isModified())
                text += QStringLiteral(" *");
        } else {
            text = QCoreApplication::translate("MainWindow_Tabs", "New tab");
            // More than two tabs means at least two besides the add tab. With a document, two
            // empty tabs and the add tab, the empty ones read "New tab 1" and "New tab 2"; a
            // single empty tab beside the add tab has no number.
            if (tabBar->count() > 2 && number != -1)
                text += QStringLiteral(" %1").arg(number++);
        }
        tabBar->setTabText(index, text);
    }

    // The next or previous tab, round the ends; the add tab is none.
    void stepTab(int step)
    {
        const int count = addTabIndex();
        if (count < 2)
            return;
        // A key pressed in the engine's viewer is the window's here, not the viewer's.
        if (DocWrapper* doc = tabData(tabBar->currentIndex()).docWrapper) {
            if (ViewerHostWidget* host = doc->viewerHostWidget())
                host->setOverrideKeyEventAccepted(true);
        }
        const int current = std::max(0, tabBar->currentIndex());
        // Adding count keeps the sum from going negative: with 3 tabs, a step of -1 from index 0
        // gives (0 - 1 + 3) % 3 = 2, and a step of 1 from index 2 gives 6 % 3 = 0.
        tabBar->setCurrentIndex((current + step + count) % count);
    }

    void addTabShortcuts()
    {
        // Qt reports Tab pressed with Shift as Key_Backtab, so the backward shortcut is spelled
        // with that key.
        const std::pair<QKeySequence, int> keys[] = {
            {QKeySequence(Qt::CTRL | Qt::Key_Tab), 1},
            {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), -1},
            {QKeySequence(Qt::CTRL | Qt::Key_PageDown), 1},
            {QKeySequence(Qt::CTRL | Qt::Key_PageUp), -1},
        };
        for (const auto& key : keys) {
            auto* shortcut = new QShortcut(key.first, owner);
            // The shortcut works wherever the focus is in the window, not only inside this widget.
            shortcut->setContext(Qt::WindowShortcut);
            const int step = key.second;
            QObject::connect(shortcut, &QShortcut::activated, owner, [this, step] { stepTab(step); });
        }
    }

    // Renumbers all tabs in one pass. The counter is passed by reference, so the empty tabs are
    // numbered from left to right whatever document tabs lie between them.
    void updateTabsTexts()
    {
        int number = 1;
        // The add tab's own text is never drawn.
        for (int i = 0; i < addTabIndex(); ++i)
            updateTabText(i, number);
    }
};

DocumentsContainer::DocumentsContainer(QWidget* parent)
    : QWidget(parent)
    , d(new Private(this))
{
    qRegisterMetaType<TabData>("TabData");
    setObjectName(QStringLiteral("DocumentsContainer"));
    const WynStyle* style = WynStyle::instance();
    WynWidget::setBackgroundColor(this, style ? style->color(WynStyle::ColorRole(BackgroundColorRole))
                                              : QColor(0xE6, 0xE6, 0xE6));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    d->leftSpacer = new QWidget(this);
    d->leftSpacer->setObjectName(QStringLiteral("LeftSpacer"));
    d->leftSpacer->setFixedWidth(0);
    d->tabBar = new DocumentsTabBar(this);
    d->rightSpacer = new QWidget(this);
    d->rightSpacer->setObjectName(QStringLiteral("RightSpacer"));
    d->rightSpacer->setFixedWidth(0);
    row->addWidget(d->leftSpacer);
    row->addWidget(d->tabBar, 1);
    row->addWidget(d->rightSpacer);
    layout->addLayout(row);

    d->viewersStack = new QStackedWidget(this);
    d->viewersStack->setObjectName(QStringLiteral("ViewersStack"));
    layout->addWidget(d->viewersStack, 1);
    layout->addWidget(new WynDelimiter(QColor(), 1, 1, 0, Qt::Horizontal, this));
    d->welcomePageContainer = new QWidget(d->viewersStack);
    d->welcomePageContainer->setObjectName(QStringLiteral("WelcomePageContainer"));
    auto* welcomeLayout = new QVBoxLayout(d->welcomePageContainer);
    welcomeLayout->setContentsMargins(0, 0, 0, 0);
    welcomeLayout->setSpacing(0);
    d->welcomePage = new WelcomePage(d->welcomePageContainer);
    welcomeLayout->addWidget(d->welcomePage);
    d->viewersStack->addWidget(d->welcomePageContainer);
    d->managePagesPage = new ManagePagesPage(d->viewersStack);
    d->viewersStack->addWidget(d->managePagesPage);
    // The overlay is a child of the stack but not one of its pages; a viewer area takes it when it
    // is shown.
    d->painterOverlay = new PainterOverlay(d->viewersStack);

    // The add tab first, then the start-up empty tab before it.
    d->tabBar->addTab(QString());
    d->createTab_private(0, nullptr);
    // The add tab, being first in, became current and was pushed to index 1, so the empty tab has
    // to be selected explicitly.
    d->tabBar->setCurrentIndex(0);
    d->viewersStack->setCurrentWidget(d->welcomePageContainer);
    // The application may be in page management already when the area is made.
    if (UiHost* host = UiHost::instance()) {
        if (host->currentToolMode() == Enums::ToolMode::ManagePagesMode) {
            // The start-up tab is empty and keeps the welcome page; the flag matters for the first
            // document, which then opens on the page management page.
            d->managePagesMode = true;
            d->updateCurrentWidget();
        }
    }
    // Connected only now: while the tabs were being set up the add tab was current, and the
    // handler would have opened another tab for that.
    connect(d->tabBar, &QTabBar::currentChanged, this, [this](int index) { d->onTabBarCurrentTabChanged(index); });
    connect(d->tabBar, &QTabBar::tabCloseRequested, this, [this](int index) { d->onCloseButtonClicked(index); });
    d->addTabShortcuts();
    qCDebug(lcViewerTabs) << "Instance created" << this;
}

DocumentsContainer::~DocumentsContainer()
{
    qCDebug(lcViewerTabs) << "Instance destroyed" << this;
    // The close buttons report their end to the private part: they go while it is still there.
    delete d->tabBar;
}

// Retitles the tabs through updateTabsTexts(), while the close buttons' tips are set one by one
// from the list kept for this purpose.
void DocumentsContainer::translateUi()
{
    d->welcomePage->translateUi();
    d->managePagesPage->translateUi();
    d->updateTabsTexts();
    const QString closeTip = QCoreApplication::translate("MainWindow_Tabs", "Close tab");
    for (const QPointer<QWidget>& button : qAsConst(d->closeButtons))
        if (button)
            button->setToolTip(closeTip);
    d->tabBar->setTabToolTip(d->addTabIndex(), QCoreApplication::translate("MainWindow_Tabs", "Add new tab"));
}

// Null for an empty tab as well as when no tab is current.
DocWrapper* DocumentsContainer::currentDocWrapper() const
{
    const int index = d->tabBar->currentIndex();
    return index >= 0 ? d->tabData(index).docWrapper.data() : nullptr;
}

// Selecting the tab is enough, as the page follows through currentChanged. If the tab is already
// current, nothing is emitted and nothing changes.
void DocumentsContainer::setCurrentTab(DocWrapper* doc)
{
    const int index = d->indexOfDocWrapper(doc);
    if (index < 0) {
        qCWarning(lcViewerTabs) << "Tab switch requested, docWrapper:" << doc
                                  << "But tab is not found. Something went wrong, ignore.";
        return;
    }
    qCDebug(lcViewerTabs) << "Tab switch requested, docWrapper:" << doc << "Switch to tab with index:" << index;
    d->tabBar->setCurrentIndex(index);
}

DocumentsTabBar* DocumentsContainer::tabBar() const
{
    return d->tabBar;
}

QStackedWidget* DocumentsContainer::viewersStack() const
{
    return d->viewersStack;
}

QWidget* DocumentsContainer::welcomePageContainer() const
{
    return d->welcomePageContainer;
}

WelcomePage* DocumentsContainer::welcomePage() const
{
    return d->welcomePage;
}

ManagePagesPage* DocumentsContainer::managePagesPage() const
{
    return d->managePagesPage;
}

PainterOverlay* DocumentsContainer::painterOverlay() const
{
    return d->painterOverlay;
}

TabData DocumentsContainer::tabData(int index) const
{
    return d->tabData(index);
}

// Null when the tab has no WynButton on its right side or the index is out of range.
WynButton* DocumentsContainer::closeButton(int index) const
{
    return qobject_cast<WynButton*>(d->tabBar->tabButton(index, QTabBar::RightSide));
}

int DocumentsContainer::indexOfDocWrapper(DocWrapper* doc) const
{
    return d->indexOfDocWrapper(doc);
}

void DocumentsContainer::addNewTabFromDocWrapper(DocWrapper* doc)
{
    d->addNewTabFromDocWrapper(doc);
}

// Completes a close that was requested with tabCloseRequest. A null document or one without a tab
// is ignored silently.
void DocumentsContainer::closeTab(DocWrapper* doc)
{
    const int index = d->indexOfDocWrapper(doc);
    if (index >= 0)
        d->closeTab(index);
}

// Fits tabs and pages into r, the part of this widget left free between the side bars, given in
// the widget's own coordinates.
void DocumentsContainer::onViewerAvailableGeometryChanged(const QRect& r)
{
    const int left = r.left();
    // QRect::right() is left + width - 1, hence the extra 1: in a widget 1000 wide, an r with left
    // 240 and width 500 has right() 739 and leaves 1000 - 739 - 1 = 260.
    const int right = width() - r.right() - 1;
    d->leftSpacer->setFixedWidth(left);
    d->rightSpacer->setFixedWidth(right);
    if (auto* area = qobject_cast<ViewerScrollArea*>(d->viewersStack->currentWidget()))
        area->setViewerHorizontalPaddings(left, right);
    d->welcomePageContainer->setContentsMargins(left, 0, right, 0);
    // The mask limits both painting and mouse input to r, so the covered margins take no clicks.
    setMask(QRegion(r));
}

// Only entering or leaving page management changes the page; switches between other modes return
// early.
void DocumentsContainer::onCurrentToolModeChanged(Enums::ToolMode mode)
{
    const bool managePages = mode == Enums::ToolMode::ManagePagesMode;
    if (managePages == d->managePagesMode)
        return;
    d->managePagesMode = managePages;
    d->updateCurrentWidget();
}

// Only the flag is reset here; the page itself changes at the next updateCurrentWidget().
void DocumentsContainer::onDocWrapperChanged()
{
    // Without a document there is no tool mode to follow.
    if (!docWrapper())
        d->managePagesMode = false;
}
