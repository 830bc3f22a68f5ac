// The side bars inside the program's process: the stored width bounded and kept, collapsing and
// expanding; the tool palette's pages, opening and buttons by tool and by the document's rights;
// the navigation bar's tabs and the find command; the room the bars leave for the viewer; the
// forms page; and the side page base's merged refresh and view set-up.

#include "application.h"
#include "core/docwrapper.h"
#include "core/toolmodes/formstoolmode.h"
#include "core/toolmodesprovider.h"
#include "shared/actionsprovider.h"
#include "shared/settingsprovider.h"
#include "sx/sxglobal.h"
#include "ui/mainwindow/abstractsidebar.h"
#include "ui/mainwindow/abstractsidewidget.h"
#include "ui/mainwindow/documentscontainer.h"
#include "ui/mainwindow/leftsidebar.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/mainwindow/rightsidebar.h"
#include "ui/mainwindow/sidebarpages/formstoolwidget.h"
#include "ui/mainwindow/sidebarpages/objectpropertieswidget.h"
#include "ui/mainwindow/sidebarpages/stampsgallerywidget.h"
#include "ui/mainwindow/sidebarscontainer.h"

#include "appfixture.h"
#include "applicationmain.h"
#include "passwordscript.h"

#include <wyndesktopapp/animators/wynwheelanimator.h>
#include <wyndesktopapp/eventfilters/wynqmenustyler.h>
#include <wyndesktopapp/widgets/wynbutton.h>
#include <wyndesktopapp/widgets/wynlabel.h>
#include <wyndesktopapp/widgets/wynstackedwidget.h>
#include <wyndesktopapp/wynui.h>

#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QScrollBar>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

using T = Enums::ToolType;

// A page that counts its refreshes and remembers what it saw when it was disabled.
class CountingPage : public AbstractSideWidget {
public:
    CountingPage()
        : AbstractSideWidget(true, nullptr)
    {
    }
    void updateContent() override { ++updates; }
    void changeEvent(QEvent* e) override
    {
        if (e->type() == QEvent::EnabledChange)
            announcedAtChange = announced;
        AbstractSideWidget::changeEvent(e);
    }
    int updates = 0;
    int announced = 0;
    int announcedAtChange = -1;
};

// A framework button clicks only after the cursor has entered it, as with a real mouse.
void clickButton(QWidget* button)
{
    QTest::mouseMove(button, button->rect().center());
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
}

template <class C>
int directChildren(QObject* parent)
{
    int count = 0;
    for (QObject* child : parent->children())
        if (qobject_cast<C*>(child))
            ++count;
    return count;
}

} // namespace

class TestSideBars : public QObject {
    Q_OBJECT

public:
    explicit TestSideBars(const QString& dataDir)
        : m_dataDir(dataDir)
    {
    }

private slots:
    void initTestCase();
    void cleanup();

    void storedWidthIsBounded_data();
    void storedWidthIsBounded();
    void collapseKeepsWidthAndStoresIt();
    void resizerDrag_data();
    void resizerDrag();
    void paletteFollowsTool();
    void paletteFollowsMode();
    void paletteButtonsFollowRights_data();
    void paletteButtonsFollowRights();
    void navigationTabs();
    void findOpensSearch();
    void viewerKeepsRoomBetweenBars();
    void formsPage();
    void sidePageRefreshIsMerged();
    void sidePageAnnouncesDisabling();
    void setupViewTwice();

private:
    Application* app() const { return Application::instance(); }
    MainWindow* window() const { return qobject_cast<MainWindow*>(WynUi::instance()->mainWindow()); }
    LeftSideBar* left() const { return window()->sideBarsContainer()->leftSideBar(); }
    RightSideBar* right() const { return window()->sideBarsContainer()->rightSideBar(); }
    SettingsProvider* settings() const { return SettingsProvider::instance(); }
    ActionsProvider* actions() const { return app()->actionsProvider(); }
    DocWrapper* open(AppFixture::Sample sample, const QStringList& passwordSteps = QStringList());
    QString titleText(AbstractSideBar* bar) const { return qobject_cast<QLabel*>(bar->titleLabel())->text(); }

    QString m_dataDir;
    AppFixture::Fixture m_samples; // only its sample files: the application loads the engine
};

DocWrapper* TestSideBars::open(AppFixture::Sample sample, const QStringList& passwordSteps)
{
    const QString path = m_samples.path(sample);
    if (path.isEmpty())
        return nullptr;
    std::unique_ptr<PasswordScript> script;
    if (!passwordSteps.isEmpty())
        script.reset(new PasswordScript(passwordSteps));
    const int before = app()->docWrappers().size();
    app()->openPdfFiles({path});
    if (app()->docWrappers().size() <= before)
        return nullptr;
    DocWrapper* doc = app()->docWrappers().last();
    app()->setCurrentDocWrapper(doc);
    QCoreApplication::processEvents();
    return doc;
}

void TestSideBars::initTestCase()
{
    qRegisterMetaType<Enums::ActionType>();
    QVERIFY(startMainWindow(m_dataDir, QSize(1400, 865)));
    QVERIFY(window());
}

void TestSideBars::cleanup()
{
    for (DocWrapper* doc : app()->docWrappers())
        app()->closeDocWrapper(doc);
    flushDeletes();
}

void TestSideBars::storedWidthIsBounded_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<int>("width");
    QTest::newRow("nothing stored") << QVariant() << 240;
    QTest::newRow("100") << QVariant(100) << 240;
    QTest::newRow("320") << QVariant(320) << 320;
    QTest::newRow("900") << QVariant(900) << 500;
}

void TestSideBars::storedWidthIsBounded()
{
    QFETCH(QVariant, stored);
    QFETCH(int, width);
    for (const char* name : {"LeftSideBar", "RightSideBar"}) {
        const QString key = QLatin1String(name) + QStringLiteral("_ExpandedWidth");
        if (stored.isValid())
            settings()->setValue(key, stored);
        else
            settings()->remove(key);
        settings()->remove(QLatin1String(name) + QStringLiteral("_IsExpanded"));
    }
    for (int edge : {int(Qt::LeftEdge), int(Qt::RightEdge)}) {
        AbstractSideBar bar(edge);
        bar.resize(800, 400);
        QVERIFY(bar.isExpanded());
        QCOMPARE(bar.expandedWidth(), width);
        QCOMPARE(bar.width(), width);
        // Dragging beyond either bound stays inside.
        bar.setExpandedWidth(width + 1000);
        QCOMPARE(bar.width(), 500);
        bar.setExpandedWidth(0);
        QCOMPARE(bar.width(), 240);
    }
}

void TestSideBars::collapseKeepsWidthAndStoresIt()
{
    settings()->setValue(QStringLiteral("LeftSideBar_ExpandedWidth"), 320);
    settings()->setValue(QStringLiteral("LeftSideBar_IsExpanded"), true);
    {
        QWidget host;
        host.resize(1000, 400);
        auto* bar = new AbstractSideBar(Qt::LeftEdge, &host);
        auto* layout = new QHBoxLayout(&host);
        layout->addWidget(bar);
        layout->addStretch();
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QCOMPARE(bar->width(), 320);
        QVERIFY(bar->pagesStack()->isVisibleTo(bar));
        bar->setExpanded(false);
        QVERIFY(!bar->pagesStack()->isVisibleTo(bar));
        QVERIFY(!bar->resizer()->isVisibleTo(bar));
        QTRY_VERIFY(bar->width() < 100);
        QCOMPARE(bar->headerButton(0)->toolTip(), QStringLiteral("Expand side bar"));
        bar->setExpanded(true);
        QCOMPARE(bar->width(), 320);
        QCOMPARE(bar->headerButton(0)->toolTip(), QStringLiteral("Collapse side bar"));
        bar->setExpanded(false);
    }
    QCOMPARE(settings()->value(QStringLiteral("LeftSideBar_ExpandedWidth")).toInt(), 320);
    QCOMPARE(settings()->value(QStringLiteral("LeftSideBar_IsExpanded")).toBool(), false);
    // The next bar starts collapsed and opens at the kept width.
    QWidget host;
    host.resize(1000, 400);
    auto* bar = new AbstractSideBar(Qt::LeftEdge, &host);
    host.show();
    QVERIFY(!bar->isExpanded());
    bar->setExpanded(true);
    QCOMPARE(bar->width(), 320);
}

void TestSideBars::resizerDrag_data()
{
    QTest::addColumn<int>("edge");
    QTest::addColumn<int>("dx");
    QTest::addColumn<int>("width");
    // The left bar widens to the right, the right bar to the left.
    QTest::newRow("left, right") << int(Qt::LeftEdge) << 50 << 350;
    QTest::newRow("left, far right") << int(Qt::LeftEdge) << 400 << 500;
    QTest::newRow("left, far left") << int(Qt::LeftEdge) << -200 << 240;
    QTest::newRow("right, left") << int(Qt::RightEdge) << -50 << 350;
    QTest::newRow("right, right") << int(Qt::RightEdge) << 50 << 250;
}

void TestSideBars::resizerDrag()
{
    QFETCH(int, edge);
    QFETCH(int, dx);
    QFETCH(int, width);
    for (const char* name : {"LeftSideBar", "RightSideBar"}) {
        settings()->setValue(QLatin1String(name) + QStringLiteral("_ExpandedWidth"), 300);
        settings()->setValue(QLatin1String(name) + QStringLiteral("_IsExpanded"), true);
    }
    AbstractSideBar bar(edge);
    bar.resize(300, 400);
    QWidget* handle = bar.resizer();
    const QPoint start = handle->mapToGlobal(QPoint(0, 100));
    auto send = [handle](QEvent::Type type, const QPoint& global, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent event(type, handle->mapFromGlobal(global), global, button, buttons, Qt::NoModifier);
        QApplication::sendEvent(handle, &event);
    };
    // A move without the left button held does nothing.
    send(QEvent::MouseButtonPress, start, Qt::RightButton, Qt::RightButton);
    send(QEvent::MouseMove, start + QPoint(dx, 0), Qt::NoButton, Qt::RightButton);
    QCOMPARE(bar.width(), 300);
    send(QEvent::MouseButtonRelease, start + QPoint(dx, 0), Qt::RightButton, Qt::NoButton);
    send(QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseMove, start + QPoint(dx, 0), Qt::NoButton, Qt::LeftButton);
    QCOMPARE(bar.width(), width);
    QCOMPARE(bar.expandedWidth(), width);
    // Back inside the range the width follows again; after the release nothing does.
    send(QEvent::MouseMove, start + QPoint(edge == Qt::LeftEdge ? 10 : -10, 0), Qt::NoButton, Qt::LeftButton);
    QCOMPARE(bar.width(), 310);
    send(QEvent::MouseButtonRelease, start, Qt::LeftButton, Qt::NoButton);
    send(QEvent::MouseMove, start + QPoint(dx, 0), Qt::NoButton, Qt::LeftButton);
    QCOMPARE(bar.width(), 310);
}

void TestSideBars::paletteFollowsTool()
{
    DocWrapper* doc = open(AppFixture::Sample::Plain);
    QVERIFY(doc);
    ToolModesProvider* tools = doc->toolModesProvider();
    LeftSideBar* bar = left();
    WynButton* header = bar->headerButton(0);

    emit tools->currentToolModeChanged(Enums::ToolMode::AnnotsMode);
    emit tools->currentToolChanged(T::AnnotsSelectTool);
    bar->setExpanded(true);
    // The user's collapse holds for a select tool, not for a drawing tool.
    bar->setExpanded(false);
    emit tools->currentToolChanged(T::AnnotsSelectTool);
    QVERIFY(!bar->isExpanded());
    emit tools->currentToolChanged(T::AnnotsPencilTool);
    QVERIFY(bar->isExpanded());
    QCOMPARE(bar->pagesStack()->currentWidget(), static_cast<QWidget*>(bar->propertiesPage()));

    // The stamp tool shows the gallery and its title; the rectangle tool the properties again.
    emit tools->currentToolChanged(T::AnnotsManageStampsTool);
    QCOMPARE(bar->pagesStack()->currentWidget(), static_cast<QWidget*>(bar->stampsPage()));
    QCOMPARE(titleText(bar), bar->stampsPage()->title());
    emit tools->currentToolChanged(T::AnnotsDrawRectTool);
    QCOMPARE(bar->pagesStack()->currentWidget(), static_cast<QWidget*>(bar->propertiesPage()));
    // The title connection went with the page.
    emit bar->stampsPage()->titleChanged(QStringLiteral("stale"));
    QVERIFY(titleText(bar) != QLatin1String("stale"));
    emit bar->propertiesPage()->titleChanged(QStringLiteral("fresh"));
    QCOMPARE(titleText(bar), QStringLiteral("fresh"));

    // No page collapses the bar and disables its button; the page-management tool changes nothing.
    emit tools->currentToolChanged(T::Null);
    QVERIFY(!bar->isExpanded());
    QVERIFY(!header->isEnabled());
    emit tools->currentToolChanged(T::ManagePagesDummyTool);
    QVERIFY(!bar->isExpanded());
    // The next tool with a page reopens it, a hand tool too.
    emit tools->currentToolChanged(T::AnnotsHandTool);
    QVERIFY(bar->isExpanded());
    QVERIFY(header->isEnabled());
    emit tools->currentToolChanged(T::ManagePagesDummyTool);
    QVERIFY(bar->isExpanded());
    QCOMPARE(bar->pagesStack()->currentWidget(), static_cast<QWidget*>(bar->propertiesPage()));

    // The header button toggles.
    QSignalSpy clicked(header, &WynButton::clicked);
    clickButton(header);
    QTRY_COMPARE(clicked.count(), 1);
    QVERIFY(!bar->isExpanded());
    clickButton(header);
    QTRY_VERIFY(bar->isExpanded());
}

void TestSideBars::paletteFollowsMode()
{
    DocWrapper* doc = open(AppFixture::Sample::Plain);
    QVERIFY(doc);
    ToolModesProvider* tools = doc->toolModesProvider();
    emit tools->currentToolModeChanged(Enums::ToolMode::ManagePagesMode);
    QVERIFY(!left()->isVisible());
    QVERIFY(!right()->isVisible());
    emit tools->currentToolModeChanged(Enums::ToolMode::AnnotsMode);
    QVERIFY(left()->isVisible());
    QVERIFY(right()->isVisible());
    QCOMPARE(left()->tabsButtonsStack()->currentWidget()->objectName(), QStringLiteral("AnnotsToolBar"));
    emit tools->currentToolModeChanged(Enums::ToolMode::FormsMode);
    QCOMPARE(left()->tabsButtonsStack()->currentWidget()->objectName(), QStringLiteral("FormsToolBar"));
    emit tools->currentToolModeChanged(Enums::ToolMode::ContentMode);
    QCOMPARE(left()->tabsButtonsStack()->currentWidget()->objectName(), QStringLiteral("ContentToolBar"));
    // The three hand buttons carry one tool tip.
    for (T hand : {T::ContentHandTool, T::AnnotsHandTool, T::FormsHandTool})
        QCOMPARE(left()->toolButton(hand)->toolTip(), QStringLiteral("Hand tool"));
}

void TestSideBars::paletteButtonsFollowRights_data()
{
    QTest::addColumn<int>("sample"); // -1: no document
    QTest::addColumn<bool>("editing");
    QTest::newRow("no document") << -1 << false;
    QTest::newRow("full rights") << int(AppFixture::Sample::Plain) << true;
    QTest::newRow("without modify rights") << int(AppFixture::Sample::Restricted) << false;
}

void TestSideBars::paletteButtonsFollowRights()
{
    QFETCH(int, sample);
    QFETCH(bool, editing);
    if (sample >= 0) {
        // The owner password is skipped: the document opens with the user's restrictions.
        DocWrapper* doc = open(AppFixture::Sample(sample), {QStringLiteral("b:1")});
        if (!doc && AppFixture::Sample(sample) == AppFixture::Sample::Restricted
            && m_samples.path(AppFixture::Sample::Restricted).isEmpty())
            QSKIP("qpdf is needed for the restricted sample");
        QVERIFY(doc);
    }
    QCoreApplication::processEvents();
    int buttons = 0;
    for (int value = int(T::ContentHandTool); value <= int(T::FormsSelectTool); ++value) {
        const T tool = T(value);
        WynButton* button = left()->toolButton(tool);
        QVERIFY2(button, qPrintable(Enums::keyName(tool)));
        ++buttons;
        bool expected = false;
        if (sample >= 0)
            expected = isHandTool(tool) || editing;
        QVERIFY2(button->isEnabled() == expected, qPrintable(Enums::keyName(tool)));
    }
    QCOMPARE(buttons, 26);
}

void TestSideBars::navigationTabs()
{
    RightSideBar* bar = right();
    actions()->triggerAction(Enums::NavBar_ShowTab, QVariant::fromValue(Enums::Bookmarks));
    QVERIFY(bar->isExpanded());
    QCOMPARE(bar->pagesStack()->currentWidget(), static_cast<QWidget*>(bar->page(Enums::Bookmarks)));
    QCOMPARE(titleText(bar), QStringLiteral("Bookmarks"));
    QVERIFY(bar->tabButton(Enums::Bookmarks)->isChecked());
    QVERIFY(!bar->tabButton(Enums::Thumbnails)->isChecked());

    // A click on a tab button opens its tab.
    clickButton(bar->tabButton(Enums::AnnotsList));
    QTRY_COMPARE(bar->pagesStack()->currentWidget(), static_cast<QWidget*>(bar->page(Enums::AnnotsList)));
    // The title connection moved with the tab.
    emit bar->page(Enums::Bookmarks)->titleChanged(QStringLiteral("stale"));
    QCOMPARE(titleText(bar), QStringLiteral("Annotations"));

    // The header button closes the bar, unchecking every tab, and reopens the last tab.
    clickButton(bar->headerButton(0));
    QTRY_VERIFY(!bar->isExpanded());
    for (auto tab : {Enums::Thumbnails, Enums::Bookmarks, Enums::AnnotsList, Enums::Search})
        QVERIFY(!bar->tabButton(tab)->isChecked());
    clickButton(bar->headerButton(0));
    QTRY_VERIFY(bar->isExpanded());
    QCOMPARE(bar->pagesStack()->currentWidget(), static_cast<QWidget*>(bar->page(Enums::AnnotsList)));
    QVERIFY(bar->tabButton(Enums::AnnotsList)->isChecked());

    // A value without a tab changes nothing.
    bar->onActionTriggered(Enums::NavBar_ShowTab, QVariant(9));
    QVERIFY(bar->isExpanded());
    QCOMPARE(bar->pagesStack()->currentWidget(), static_cast<QWidget*>(bar->page(Enums::AnnotsList)));
}

void TestSideBars::findOpensSearch()
{
    RightSideBar* bar = right();
    actions()->triggerAction(Enums::NavBar_ShowTab, QVariant::fromValue(Enums::TabsClosed));
    QVERIFY(!bar->isExpanded());
    // The standard Find shortcut of the window, which matches only while the window is active: one
    // key, once the window is.
    window()->activateWindow();
    QApplication::setActiveWindow(window());
    QVERIFY(QTest::qWaitForWindowActive(window()));
    QTest::keySequence(window(), QKeySequence(QKeySequence::Find));
    QTRY_VERIFY(bar->isExpanded());
    QVERIFY(bar->isExpanded());
    QCOMPARE(bar->pagesStack()->currentWidget(), static_cast<QWidget*>(bar->page(Enums::Search)));
    QVERIFY(bar->tabButton(Enums::Search)->isChecked());
    QCOMPARE(bar->lastTab(), Enums::Search);
}

void TestSideBars::viewerKeepsRoomBetweenBars()
{
    SideBarsContainer* container = window()->sideBarsContainer();
    QSignalSpy spy(container, &SideBarsContainer::viewerAvailableGeometryChanged);
    left()->setExpanded(true);
    actions()->triggerAction(Enums::NavBar_ShowTab, QVariant::fromValue(Enums::Thumbnails));
    left()->setExpandedWidth(300);
    right()->setExpandedWidth(260);
    QTRY_VERIFY(!spy.isEmpty());
    const QRect room(left()->width(), 0, container->width() - left()->width() - right()->width(),
                     container->height());
    QTRY_COMPARE(spy.last().first().toRect(), room);
    QCOMPARE(container->placeholder()->geometry(), room);
    // The document area is masked to the same room.
    QCOMPARE(window()->documentsContainer()->mask().boundingRect(), room);

    // A relayout that leaves the placeholder where it was announces nothing.
    spy.clear();
    left()->setExpandedWidth(300);
    container->updateGeometry();
    QCoreApplication::processEvents();
    QCOMPARE(spy.count(), 0);
    // Each distinct rectangle once.
    left()->setExpandedWidth(400);
    QTRY_COMPARE(spy.count(), 1);
    QCOMPARE(spy.last().first().toRect().left(), 400);
}

void TestSideBars::formsPage()
{
    FormsToolWidget* page = left()->formsPage();
    // Without fields the check boxes show, disabled.
    DocWrapper* plain = open(AppFixture::Sample::Plain);
    QVERIFY(plain);
    emit plain->toolModesProvider()->currentToolChanged(T::FormsSelectTool);
    QTRY_VERIFY(page->highlightFieldsBox()->isVisibleTo(page));
    QVERIFY(!page->highlightFieldsBox()->isEnabled());
    QVERIFY(!page->highlightRequiredBox()->isEnabled());
    QCOMPARE(page->title(), QStringLiteral("Forms tool"));

    DocWrapper* forms = open(AppFixture::Sample::Forms);
    QVERIFY(forms);
    auto* mode = dynamic_cast<FormsToolMode*>(forms->toolModesProvider()->getTool(T::FormsSelectTool));
    QVERIFY(mode);
    mode->setHighlightForms(true);
    mode->setHighlightRequiredForms(true);
    emit forms->toolModesProvider()->currentToolChanged(T::FormsSelectTool);
    QTRY_VERIFY(page->highlightFieldsBox()->isEnabled());
    QVERIFY(page->highlightFieldsBox()->isChecked());
    QVERIFY(page->highlightRequiredBox()->isChecked());

    // Unchecking one reaches the mode and leaves the other.
    page->highlightRequiredBox()->setCheckedAndNotify(false);
    QTRY_VERIFY(!mode->highlightRequiredForms());
    QVERIFY(mode->highlightForms());

    // Showing another document's state sends nothing back.
    mode->setHighlightForms(false);
    app()->setCurrentDocWrapper(plain);
    QCoreApplication::processEvents();
    app()->setCurrentDocWrapper(forms);
    QTRY_VERIFY(!page->highlightFieldsBox()->isChecked());
    QVERIFY(!mode->highlightForms());
    QVERIFY(!mode->highlightRequiredForms());

    // The hand tool shows the hint instead.
    emit forms->toolModesProvider()->currentToolChanged(T::FormsHandTool);
    QTRY_VERIFY(page->hintLabel()->isVisibleTo(page));
    QVERIFY(!page->highlightFieldsBox()->isVisibleTo(page));
    QVERIFY(!page->hintLabel()->text().isEmpty());
}

void TestSideBars::sidePageRefreshIsMerged()
{
    // Calls within the delay make one refresh: a delay of an hour holds all ten, however slow the
    // machine; the refresh comes when the delay ends, and nothing after it.
    CountingPage page;
    page.setUpdateDelay(3600 * 1000);
    for (int i = 0; i < 10; ++i) {
        page.startUpdateTimer();
        QCoreApplication::processEvents();
    }
    QCOMPARE(page.updates, 0);
    QVERIFY(page.isUpdatePending());
    page.setUpdateDelay(0);
    QTRY_COMPARE(page.updates, 1);
    QVERIFY(!page.isUpdatePending());
    QCoreApplication::processEvents();
    QCOMPARE(page.updates, 1);

    // By default the refresh comes 200 ms after the call, not before.
    CountingPage later;
    QElapsedTimer clock;
    clock.start();
    later.startUpdateTimer();
    QTRY_COMPARE(later.updates, 1);
    QVERIFY(clock.elapsed() >= 195);
    QVERIFY(!later.isUpdatePending());
}

void TestSideBars::sidePageAnnouncesDisabling()
{
    // Without a document a page is disabled and announces its title again.
    CountingPage page;
    QVERIFY(!page.isEnabled());
    page.setEnabled(true);
    connect(&page, &AbstractSideWidget::enabledChanged, &page, [&page](bool on) {
        QVERIFY(!on);
        ++page.announced;
    });
    page.setEnabled(false);
    QCOMPARE(page.announced, 1);
    // The signal came before the widget's own handling of the change.
    QCOMPARE(page.announcedAtChange, 1);
}

void TestSideBars::setupViewTwice()
{
    CountingPage page;
    auto* view = new QListView(&page);
    page.setupView(view);
    page.setupView(view);
    QCOMPARE(directChildren<WynQMenuStyler>(view->verticalScrollBar()), 1);
    QCOMPARE(directChildren<WynQMenuStyler>(view->horizontalScrollBar()), 1);
    QCOMPARE(directChildren<WynWheelAnimator>(view->viewport()), 1);
    QCOMPARE(view->frameShape(), QFrame::NoFrame);
    QCOMPARE(view->verticalScrollMode(), QAbstractItemView::ScrollPerPixel);
}

APPLICATION_TEST_MAIN(TestSideBars)
#include "tst_sidebars.moc"
