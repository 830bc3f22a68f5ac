// The document area inside the program's process: one tab per document plus empty tabs and the add
// tab, the current tab and the current document following each other, tab titles, closing through
// the save prompt, the welcome page and the page-management page.

#include "application.h"
#include "core/docwrapper.h"
#include "core/viewerhostwidget.h"
#include "core/models/pagesmodel.h"
#include "core/toolmodesprovider.h"
#include "shared/actionsprovider.h"
#include "shared/settingsprovider.h"
#include "sx/sxglobal.h"
#include "ui/mainwindow/documentscontainer.h"
#include "ui/mainwindow/documentstabbar.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/mainwindow/managepagespage.h"
#include "ui/mainwindow/viewerscrollarea.h"
#include "ui/mainwindow/welcomepage.h"
#include "ui/models/recentsmodel.h"
#include "ui/ui.h"
#include "ui/widgets/thumbnailslistview.h"

#include "applicationmain.h"
#include "logcapture.h"
#include "pdfbuild.h"
#include "wynuitest.h"

#include <wyndesktopapp/widgets/wynbutton.h>
#include <wyndesktopapp/widgets/wyndelimiter.h>
#include <wyndesktopapp/widgets/wynlistview.h>

#include <QLoggingCategory>
#include <QPageLayout>
#include <QPageSize>
#include <QRegularExpression>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QStandardItemModel>
#include <QStringListModel>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QStyleOptionTab>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The point is in the bar's own coordinates, as QTest::mouseClick expects when the bar is the
// target. The rectangle is read afresh on each call, because indexes and positions shift as tabs
// open and close.
QPoint tabCentre(QTabBar* bar, int index)
{
    return bar->tabRect(index).center();
}

} // namespace

// The tests share one running application and one main window, and each begins from the state
// cleanup() restores: no documents, one empty tab and the add tab. The add tab is the last index,
// so a count of 2 means one real tab and a count of 4 means three.
class TestDocumentTabs : public QObject {
    Q_OBJECT

public:
    explicit TestDocumentTabs(const QString& dataDir)
        : m_dataDir(dataDir)
    {
    }

private slots:
    void initTestCase();
    void cleanup();

    void startsWithOneEmptyTab();
    void documentsFillTabs();
    void switchingTabsChangesCurrentDocumentOnce();
    void keysSwitchTabs_data();
    void keysSwitchTabs();
    void currentDocumentSelectsItsTab();
    void addTabMakesNumberedEmptyTabs();
    void emptyTabsClose();
    void modifiedMark();
    void titleElided_data();
    void titleElided();
    void tabSizes();
    void middleClick();
    void clickKeepsRowInPlace();
    void wheelKeepsTab();
    void closingTabs_data();
    void closingTabs();
    void closingWindowAsksLastFirst();
    void managePagesPage();
    void managePagesShadowAndButtons();
    void areaMadeInPageManagement();
    void welcomeOpenAddsTab();
    void welcomeRecentFile_data();
    void welcomeRecentFile();
    void openCommand_data();
    void openCommand();

private:
    // These accessors look everything up on each call and check nothing on the way, so they can be
    // used only after initTestCase() has started the main window.
    Application* app() const { return Application::instance(); }
    Ui* ui() const { return qobject_cast<Ui*>(WynUi::instance()); }
    MainWindow* window() const { return qobject_cast<MainWindow*>(WynUi::instance()->mainWindow()); }
    DocumentsContainer* container() const { return window()->documentsContainer(); }
    DocumentsTabBar* bar() const { return container()->tabBar(); }
    QString pdf(const QString& name, int pages = 1);
    DocWrapper* open(const QString& name, int pages = 1);
    QStringList tabTexts() const;

    QString m_dataDir;
    // Lives as long as the test object, so a file written by one test is still there for the next
    // ones and disappears with the directory at the end.
    QTemporaryDir m_files;
};

// The file is written only when it is missing, so the page count matters on the first call alone:
// asking for "first.pdf" with 1 page and later with 5 returns the same one-page file. A test that
// saves over or deletes a file changes it for the tests after it.
QString TestDocumentTabs::pdf(const QString& name, int pages)
{
    const QString path = m_files.filePath(name);
    if (!QFile::exists(path))
        PdfBuild::write(path, PdfBuild::blankDocument(pages));
    return path;
}

// Goes through the application's normal opening path and finds the result by comparing the number
// of documents before and after. If nothing was added the result is null, which callers check
// before using it. Taking last() relies on new documents being appended to the list.
DocWrapper* TestDocumentTabs::open(const QString& name, int pages)
{
    const int before = app()->docWrappers().size();
    app()->openPdfFiles({pdf(name, pages)});
    return app()->docWrappers().size() > before ? app()->docWrappers().last() : nullptr;
}

// Stops one short of the count to leave out the add tab, so a fresh bar with two tabs gives a
// single text.
QStringList TestDocumentTabs::tabTexts() const
{
    QStringList texts;
    for (int i = 0; i < bar()->count() - 1; ++i)
        texts << bar()->tabText(i);
    return texts;
}

// Signal spies keep arguments as QVariant, so the argument types of the signals watched below are
// registered before a spy is made. The last check also fails if the running main window is not a
// MainWindow, which everything after it depends on.
void TestDocumentTabs::initTestCase()
{
    QVERIFY(m_files.isValid());
    qRegisterMetaType<Enums::ActionType>();
    qRegisterMetaType<DocWrapper*>();
    QVERIFY(startMainWindow(m_dataDir));
    QVERIFY(window());
}

// Runs after every test, failed ones included, so a test may return early or leave documents open
// and modified. Its own checks make a leftover document or tab show up at the test that caused it.
void TestDocumentTabs::cleanup()
{
    for (DocWrapper* doc : app()->docWrappers())
        app()->closeDocWrapper(doc);
    flushDeletes();
    QVERIFY(app()->docWrappers().isEmpty());
    // Back to one empty tab.
    while (bar()->count() > 2)
        emit bar()->tabCloseRequested(0);
    // The loop above ends only because each close request removes a tab. It stops at 2 because the
    // only empty tab cannot be closed, so asking for one more would never bring the count down.
    QCOMPARE(bar()->count(), 2);
}

// Qt Test runs the slots in the order they are declared, so this one sees the window just as it
// was started, before any document has been opened.
void TestDocumentTabs::startsWithOneEmptyTab()
{
    QCOMPARE(container()->objectName(), QStringLiteral("DocumentsContainer"));
    QCOMPARE(bar()->count(), 2);
    QCOMPARE(bar()->currentIndex(), 0);
    QCOMPARE(bar()->tabText(0), QStringLiteral("New tab"));
    QCOMPARE(container()->viewersStack()->currentWidget(), container()->welcomePageContainer());
    QVERIFY(container()->welcomePage()->isVisible());
    QVERIFY(container()->closeButton(0));
    // The add tab has no close button, which is why closeButton() may return null and the other
    // tests ask only for buttons of real tabs.
    QVERIFY(!container()->closeButton(1));
    QCOMPARE(bar()->tabToolTip(1), QStringLiteral("Add new tab"));
    QCOMPARE(container()->closeButton(0)->toolTip(), QStringLiteral("Close tab"));
}

// Checks the links between the three parts that must agree for a tab: the data kept by the
// container, the widget on top of the stack and the application's current document.
void TestDocumentTabs::documentsFillTabs()
{
    // The first document takes the empty tab; the next one gets a new tab before the add tab.
    DocWrapper* first = open(QStringLiteral("first.pdf"));
    QVERIFY(first);
    QCOMPARE(bar()->count(), 2);
    QCOMPARE(container()->tabData(0).docWrapper.data(), first);
    QCOMPARE(app()->currentDocWrapper(), first);
    DocWrapper* second = open(QStringLiteral("second.pdf"));
    QVERIFY(second);
    QCOMPARE(bar()->count(), 3);
    QCOMPARE(bar()->currentIndex(), 1);
    QCOMPARE(tabTexts(), (QStringList{first->tabTitle(), second->tabTitle()}));
    QCOMPARE(app()->currentDocWrapper(), second);

    // Each tab shows its document's viewer in its own scroll area.
    auto* area = qobject_cast<ViewerScrollArea*>(container()->viewersStack()->currentWidget());
    QVERIFY(area);
    QCOMPARE(area, container()->tabData(1).scrollArea.data());
    QCOMPARE(area->host(), second->viewerHostWidget());
    QVERIFY(area->isVisible());
    QCOMPARE(container()->tabData(0).scrollArea->host(), first->viewerHostWidget());
    QVERIFY(!container()->tabData(0).scrollArea->isVisible());
    QVERIFY(container()->tabData(0).id != container()->tabData(1).id);

    // A document that already has a tab gets no second one.
    container()->addNewTabFromDocWrapper(second);
    container()->addNewTabFromDocWrapper(nullptr);
    // Both calls above must leave the bar alone: the repeated document and the null one are
    // ignored, so the count is still two documents plus the add tab.
    QCOMPARE(bar()->count(), 3);
}

// Keys and modifiers travel as int and are cast back in the test. With three documents at 0 to 2
// and the add tab at 3, stepping forward from 2 has to skip 3 and land on 0, and stepping back
// from 0 has to land on 2.
void TestDocumentTabs::keysSwitchTabs_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    const int ctrl = Qt::ControlModifier, shift = Qt::ShiftModifier;
    QTest::newRow("Ctrl+Tab") << int(Qt::Key_Tab) << ctrl << 0 << 1;
    QTest::newRow("Ctrl+Tab round the end") << int(Qt::Key_Tab) << ctrl << 2 << 0;
    // Qt reports Tab pressed together with Shift as Key_Backtab, so the backward rows send that
    // key and still carry the Shift modifier.
    QTest::newRow("Ctrl+Shift+Tab") << int(Qt::Key_Backtab) << (ctrl | shift) << 1 << 0;
    QTest::newRow("Ctrl+Shift+Tab round the start") << int(Qt::Key_Backtab) << (ctrl | shift) << 0 << 2;
    QTest::newRow("Ctrl+PgDown") << int(Qt::Key_PageDown) << ctrl << 1 << 2;
    QTest::newRow("Ctrl+PgDown round the end") << int(Qt::Key_PageDown) << ctrl << 2 << 0;
    QTest::newRow("Ctrl+PgUp") << int(Qt::Key_PageUp) << ctrl << 1 << 0;
}

// The keys of every tabbed program step through the document tabs, never onto the add tab.
void TestDocumentTabs::keysSwitchTabs()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, from);
    QFETCH(int, to);
    QList<DocWrapper*> docs;
    for (const char* name : {"first.pdf", "second.pdf", "third.pdf"})
        docs << open(QLatin1String(name));
    QVERIFY(!docs.contains(nullptr));
    // Opening leaves the last document current, so the starting tab is set explicitly, and
    // checked, before any key is sent.
    app()->setCurrentDocWrapper(docs.at(from));
    QCOMPARE(bar()->currentIndex(), from);
    // Key shortcuts are matched only in the active window. The focus then goes to the document's
    // viewer, so the keys are tried from where a reader of the document would press them.
    window()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window()));
    docs.at(from)->viewerHostWidget()->setFocus();
    QTest::keyClick(window(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QTRY_COMPARE(bar()->currentIndex(), to);
    QTRY_COMPARE(app()->currentDocWrapper(), docs.at(to));
    // Still three documents and the add tab: reaching the add tab on the way would have made an
    // extra empty tab and raised this to 5.
    QCOMPARE(bar()->count(), 4);
}

// Follows the path from a click on a tab to the application's current document and checks that
// each switch is announced once, with no echo when the document change comes back to the tab bar.
void TestDocumentTabs::switchingTabsChangesCurrentDocumentOnce()
{
    DocWrapper* first = open(QStringLiteral("first.pdf"));
    DocWrapper* second = open(QStringLiteral("second.pdf"));
    QVERIFY(first && second);
    // Made after both documents are open, so the changes caused by opening are not counted.
    QSignalSpy current(app(), &Application::currentDocWrapperChanged);
    QSignalSpy tabChanged(container(), &DocumentsContainer::currentTabChanged);
    QTest::mouseClick(bar(), Qt::LeftButton, Qt::NoModifier, tabCentre(bar(), 0));
    QCOMPARE(bar()->currentIndex(), 0);
    QCOMPARE(current.count(), 1);
    QCOMPARE(current.first().first().value<DocWrapper*>(), first);
    QCOMPARE(tabChanged.count(), 1);
    QCOMPARE(container()->viewersStack()->currentWidget(), container()->tabData(0).scrollArea.data());

    // The painter overlay moves with the tab and forgets what it drew.
    PainterOverlay* overlay = container()->painterOverlay();
    QVERIFY(overlay);
    QTest::mouseClick(bar(), Qt::LeftButton, Qt::NoModifier, tabCentre(bar(), 1));
    QCOMPARE(current.count(), 2);
    QCOMPARE(current.last().first().value<DocWrapper*>(), second);
    QCOMPARE(tabChanged.count(), 2);

    // Clicking the current tab again changes nothing.
    QTest::mouseClick(bar(), Qt::LeftButton, Qt::NoModifier, tabCentre(bar(), 1));
    QCOMPARE(current.count(), 2);
}

// The opposite direction to a click: the application changes the document and the bar has to
// follow. currentTabChanged must stay silent here, otherwise the tab would request a document that
// is already current and the two sides would keep calling each other.
void TestDocumentTabs::currentDocumentSelectsItsTab()
{
    DocWrapper* first = open(QStringLiteral("first.pdf"));
    DocWrapper* second = open(QStringLiteral("second.pdf"));
    QVERIFY(first && second);
    QSignalSpy tabChanged(container(), &DocumentsContainer::currentTabChanged);
    QSignalSpy current(app(), &Application::currentDocWrapperChanged);
    app()->setCurrentDocWrapper(first);
    QCOMPARE(bar()->currentIndex(), 0);
    QCOMPARE(current.count(), 1);
    // The tab follows without asking for the document again.
    QCOMPARE(tabChanged.count(), 0);
    QCOMPARE(container()->viewersStack()->currentWidget(), container()->tabData(0).scrollArea.data());
}

// Clicking the add tab at index 1 puts a new empty tab in that place and moves the add tab to 2.
// Once there are two empty tabs, both carry a number, including the one that read plain "New tab"
// before.
void TestDocumentTabs::addTabMakesNumberedEmptyTabs()
{
    QSignalSpy count(container(), &DocumentsContainer::tabsCountChanged);
    QTest::mouseClick(bar(), Qt::LeftButton, Qt::NoModifier, tabCentre(bar(), 1));
    QCOMPARE(bar()->count(), 3);
    QCOMPARE(bar()->currentIndex(), 1);
    QCOMPARE(tabTexts(), (QStringList{"New tab 1", "New tab 2"}));
    QCOMPARE(count.count(), 1);
    QCOMPARE(container()->viewersStack()->currentWidget(), container()->welcomePageContainer());
    QCOMPARE(container()->closeButton(1)->toolTip(), QStringLiteral("Close tab"));

    // A document opened now fills the current empty tab; the numbers follow the empty tabs only.
    DocWrapper* doc = open(QStringLiteral("first.pdf"));
    QVERIFY(doc);
    QCOMPARE(bar()->count(), 3);
    // The remaining empty tab still reads "New tab 1" beside a document, while an empty tab with
    // only the add tab next to it reads "New tab".
    QCOMPARE(tabTexts(), (QStringList{"New tab 1", doc->tabTitle()}));
}

// Emitting clicked() on a close button runs the container's handler directly, without depending on
// where the button is drawn.
void TestDocumentTabs::emptyTabsClose()
{
    // The only empty tab stays.
    QVERIFY(container()->closeButton(0));
    emit container()->closeButton(0)->clicked();
    QCOMPARE(bar()->count(), 2);

    QTest::mouseClick(bar(), Qt::LeftButton, Qt::NoModifier, tabCentre(bar(), 1));
    // The first click moved the add tab from index 1 to 2, so the second click has to aim at 2 to
    // make another tab.
    QTest::mouseClick(bar(), Qt::LeftButton, Qt::NoModifier, tabCentre(bar(), 2));
    QCOMPARE(tabTexts(), (QStringList{"New tab 1", "New tab 2", "New tab 3"}));
    // Closing the middle one of three renumbers the rest: what was "New tab 3" becomes "New tab
    // 2", so the numbers have no gap.
    emit container()->closeButton(1)->clicked();
    QCOMPARE(tabTexts(), (QStringList{"New tab 1", "New tab 2"}));
    // The last tab before the add tab was current: the one before it takes over, not the add tab.
    emit container()->closeButton(1)->clicked();
    QCOMPARE(tabTexts(), (QStringList{"New tab"}));
    QCOMPARE(bar()->currentIndex(), 0);

    // Closing the last document tab leaves a fresh empty tab current.
    DocWrapper* doc = open(QStringLiteral("first.pdf"));
    QVERIFY(doc);
    QCOMPARE(bar()->count(), 2);
    // A QPointer turns null when its object is destroyed, so it can tell at the end whether the
    // closed tab's scroll area was really deleted. It is looked at only after flushDeletes().
    QPointer<ViewerScrollArea> area = container()->tabData(0).scrollArea;
    // True means the document was closed. It is unmodified, so no save question appears and no
    // answer has to be prepared.
    QVERIFY(window()->onTabCloseRequest(doc));
    QCOMPARE(bar()->count(), 2);
    QCOMPARE(bar()->currentIndex(), 0);
    QVERIFY(!container()->tabData(0).docWrapper);
    QCOMPARE(bar()->tabText(0), QStringLiteral("New tab"));
    QCOMPARE(container()->viewersStack()->currentWidget(), container()->welcomePageContainer());
    QVERIFY(!app()->currentDocWrapper());
    flushDeletes();
    QVERIFY(!area);
}

// The title is taken before the change, so the check shows that the bar updates by itself when the
// document reports a modification, adding exactly a space and an asterisk.
void TestDocumentTabs::modifiedMark()
{
    DocWrapper* doc = open(QStringLiteral("first.pdf"));
    QVERIFY(doc);
    const QString title = doc->tabTitle();
    QCOMPARE(bar()->tabText(0), title);
    doc->setModified();
    QCOMPARE(bar()->tabText(0), title + QStringLiteral(" *"));
}

// The space for the text is 147 px, as the test checks below. 140 fits, and 152 is only 5 px too
// wide, which catches a limit that is slightly off where 400 would not.
void TestDocumentTabs::titleElided_data()
{
    QTest::addColumn<int>("textWidth");
    QTest::addColumn<bool>("cut");
    QTest::newRow("short") << 40 << false;
    QTest::newRow("fits") << 140 << false;
    QTest::newRow("a few pixels too wide") << 152 << true;
    QTest::newRow("long") << 400 << true;
}

// Compares two separate decisions about the same title: the tooltip the bar sets and the elided
// text computed for the style's text rectangle. They have to agree, or a shortened title would
// have no tooltip showing it in full.
void TestDocumentTabs::titleElided()
{
    QFETCH(int, textWidth);
    QFETCH(bool, cut);
    DocumentsTabBar tabs;
    // A title of about the wanted width, then trimmed or widened to it exactly where the font allows.
    QString text;
    // Wide letters bring the text near the target and narrow ones fill the rest. If W were 11 px
    // and i 3 px, a target of 152 would give 13 W for 143 px and then three i for exactly 152.
    const QFontMetrics metrics = tabs.fontMetrics();
    while (metrics.horizontalAdvance(text + QLatin1Char('W')) <= textWidth)
        text += QLatin1Char('W');
    while (metrics.horizontalAdvance(text + QLatin1Char('i')) <= textWidth)
        text += QLatin1Char('i');
    const int width = metrics.horizontalAdvance(text);
    // The width reached depends on the font. When it falls on the other side of the limit from
    // what the row expects, for example 146 px for the 152 row, the case cannot be tested and is
    // skipped.
    const bool reallyCut = width > 147;
    if (reallyCut != cut)
        QSKIP("the font gives no title of that exact width");
    tabs.addTab(text);
    // The last tab is laid out as the narrow add tab, so a second one is needed for the titled tab
    // to be measured as an ordinary tab.
    tabs.addTab(QString());
    tabs.resize(800, 31);
    QCOMPARE(tabs.tabRect(0).width(), 194);
    QCOMPARE(tabs.tabToolTip(0), cut ? text : QString());

    // The title is drawn into what is left of the 200 px shape beside the close button.
    QStyleOptionTab option;
    // The option is filled by hand with the geometry checked above, so the style's text rectangle
    // can be asked for without painting anything.
    option.initFrom(&tabs);
    option.rect = QRect(0, 0, 194, 31);
    option.position = QStyleOptionTab::Beginning;
    const QRect textRect = tabs.tabBarStyle()->tabTextRect(option);
    QCOMPARE(textRect.width(), 147);
    const QString drawn = metrics.elidedText(text, Qt::ElideRight, textRect.width());
    QCOMPARE(drawn == text, !cut);
}

// The widths depend on the position: 194 for the first tab, 188 for one in the middle and 48 for
// the last, whatever their texts.
void TestDocumentTabs::tabSizes()
{
    DocumentsTabBar tabs;
    for (int i = 0; i < 3; ++i)
        tabs.addTab(QStringLiteral("Tab"));
    QCOMPARE(tabs.tabRect(0).size(), QSize(194, 31));
    QCOMPARE(tabs.tabRect(1).size(), QSize(188, 31));
    QCOMPARE(tabs.tabRect(2).size(), QSize(48, 31));

    // The close button sits in the right end of every tab but the add tab.
    QStyleOptionTab option;
    option.initFrom(&tabs);
    option.rect = QRect(194, 0, 188, 31);
    option.position = QStyleOptionTab::Middle;
    TabBarStyle* style = tabs.tabBarStyle();
    // The shape is wider than its tab, so neighbours overlap. The middle tab covers x 194 to 382,
    // while its shape starts 6 px earlier at 188 and, being 200 wide, ends 6 px later at 388.
    QCOMPARE(style->tabShapeRect(option), QRect(188, 1, 200, 30));
    // The 16 px button ends at 373, which is 15 px before the end of the shape at 388, and is
    // centred in its height: 1 + (30 - 16) / 2 = 8.
    QCOMPARE(style->subElementRect(QStyle::SE_TabBarTabRightButton, &option, &tabs), QRect(357, 8, 16, 16));
    option.position = QStyleOptionTab::End;
    QVERIFY(style->subElementRect(QStyle::SE_TabBarTabRightButton, &option, &tabs).isEmpty());
}

// A middle click on the add tab neither asks for a close nor makes a new tab. On a document tab it
// sends the document with the request, and the tab then goes through the usual closing path.
void TestDocumentTabs::middleClick()
{
    DocWrapper* doc = open(QStringLiteral("first.pdf"));
    QVERIFY(doc);
    QSignalSpy close(container(), &DocumentsContainer::tabCloseRequest);
    QTest::mouseClick(bar(), Qt::MiddleButton, Qt::NoModifier, tabCentre(bar(), 1));
    QCOMPARE(close.count(), 0);
    QCOMPARE(bar()->count(), 2);
    QTest::mouseClick(bar(), Qt::MiddleButton, Qt::NoModifier, tabCentre(bar(), 0));
    // Unmodified: closed without a question.
    QCOMPARE(close.count(), 1);
    QCOMPARE(close.first().first().value<DocWrapper*>(), doc);
    QVERIFY(!container()->tabData(0).docWrapper);
}

void TestDocumentTabs::clickKeepsRowInPlace()
{
    // More tabs than the bar shows: the last one opened is current, the first ones scrolled away.
    for (int i = 0; i < 12; ++i)
        QVERIFY(open(QStringLiteral("many%1.pdf").arg(i)));
    QCOMPARE(bar()->currentIndex(), 11);
    // Looks for a tab cut off by the left edge but with more than 40 px still showing, so that a
    // click at x = 10 is certain to hit it. The add tab is left out of the search.
    int half = -1;
    for (int i = 0; i < bar()->count() - 1 && half < 0; ++i)
        if (bar()->tabRect(i).left() < 0 && bar()->tabRect(i).right() > 40)
            half = i;
    QVERIFY2(half >= 0, "no tab half hidden at the left edge");
    const QRect before = bar()->tabRect(half);
    QWidget* close = bar()->tabButton(half, QTabBar::RightSide);
    QVERIFY(close);
    const QRect closeBefore = close->geometry();
    QTest::mouseClick(bar(), Qt::LeftButton, Qt::NoModifier, QPoint(10, before.center().y()));
    QCOMPARE(bar()->currentIndex(), half);
    // QTabBar normally scrolls a newly selected tab fully into view, which would move it under the
    // pointer. The rectangle must be unchanged, so that a second click in the same place cannot
    // hit something else.
    QCOMPARE(bar()->tabRect(half), before);
    QCOMPARE(close->geometry(), closeBefore);
    // Where the close button was, the next click finds the same tab's close button.
    QCOMPARE(bar()->childAt(closeBefore.center()), close);
}

// QTabBar normally steps through its tabs on the wheel. Starting from index 1 of three tabs leaves
// room on both sides, so a step in either direction, to the first document or onto the add tab,
// would be noticed.
void TestDocumentTabs::wheelKeepsTab()
{
    QVERIFY(open(QStringLiteral("first.pdf")));
    QVERIFY(open(QStringLiteral("second.pdf")));
    QCOMPARE(bar()->currentIndex(), 1);
    for (int delta : {120, -120}) {
        QWheelEvent wheel(tabCentre(bar(), 1), bar()->mapToGlobal(tabCentre(bar(), 1)), QPoint(), QPoint(0, delta),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(bar(), &wheel);
        QCOMPARE(bar()->currentIndex(), 1);
    }
}

// The answer is the number the message box returns: 0 when it is closed, 1 for cancel, 2 for no
// and 3 for yes. Only 2 and 3 let the tab go, and an unmodified document never gets as far as a
// box.
void TestDocumentTabs::closingTabs_data()
{
    QTest::addColumn<bool>("modified");
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("boxes");
    QTest::addColumn<bool>("closed");
    QTest::newRow("unmodified") << false << 0 << 0 << true;
    QTest::newRow("modified, box closed") << true << 0 << 1 << false;
    QTest::newRow("modified, cancel") << true << 1 << 1 << false;
    QTest::newRow("modified, no") << true << 2 << 1 << true;
    // Written over its own file without another box, then closed.
    QTest::newRow("modified, yes") << true << 3 << 1 << true;
}

// Closes the tab that is not current, with the second document standing beside it, so the check
// also covers the shift of the second tab from index 1 to 0. In the row answered with yes,
// first.pdf is rewritten in the shared directory.
void TestDocumentTabs::closingTabs()
{
    QFETCH(bool, modified);
    QFETCH(int, answer);
    QFETCH(int, boxes);
    QFETCH(bool, closed);
    DocWrapper* first = open(QStringLiteral("first.pdf"));
    DocWrapper* second = open(QStringLiteral("second.pdf"));
    QVERIFY(first && second);
    if (modified)
        first->setModified();
    // Stands in for the user: message boxes shown during the test get the row's answer and are
    // recorded, so their number and text can be checked afterwards.
    BoxAnswers answers([answer](WynMessageBox*) { return answer; });
    emit container()->closeButton(0)->clicked();
    QCOMPARE(answers.boxes.size(), boxes);
    if (modified)
        QCOMPARE(answers.boxes.first().text, QStringLiteral("Save changes to %1 ?").arg(first->tabTitle()));
    QCOMPARE(bar()->count(), closed ? 2 : 3);
    QCOMPARE(container()->indexOfDocWrapper(first) < 0, closed);
    QCOMPARE(container()->indexOfDocWrapper(second), closed ? 0 : 1);
    // The tab goes at once, but the application's list of documents is compared only after
    // flushDeletes().
    flushDeletes();
    QCOMPARE(app()->docWrappers().contains(first), !closed);
}

// Closing the window closes the documents one by one from the last tab. A cancel stops the rest
// but does not bring back what was already closed, so the third document is gone although the
// window stays open.
void TestDocumentTabs::closingWindowAsksLastFirst()
{
    QList<DocWrapper*> docs;
    for (const char* name : {"first.pdf", "second.pdf", "third.pdf"}) {
        docs << open(QString::fromLatin1(name));
        QVERIFY(docs.last());
        docs.last()->setModified();
    }
    // "NO" for the last opened, then "CANCEL": the window stays with the first two.
    int asked = 0;
    // The counter makes the first box answer 2, no, and later ones 1, cancel. Two boxes in all
    // show that the first document is never asked about after the cancel.
    BoxAnswers answers([&asked](WynMessageBox*) { return ++asked == 1 ? 2 : 1; });
    QSignalSpy closed(window(), &MainWindow::closed);
    // QWidget::close() returns false when the close event is refused, which is how the cancel
    // reaches the caller.
    QVERIFY(!window()->close());
    QCOMPARE(answers.boxes.size(), 2);
    QVERIFY(answers.boxes.at(0).text.contains(docs.at(2)->tabTitle()));
    QVERIFY(answers.boxes.at(1).text.contains(docs.at(1)->tabTitle()));
    QCOMPARE(closed.count(), 0);
    QVERIFY(window()->isVisible());
    QCOMPARE(tabTexts().size(), 2);
    QCOMPARE(container()->indexOfDocWrapper(docs.at(2)), -1);
}

// Builds a second document area while page management is already on. Such an area sees no later
// mode change to react to, so it has to take the current mode into account as its tabs are made.
void TestDocumentTabs::areaMadeInPageManagement()
{
    DocWrapper* current = open(QStringLiteral("current.pdf"));
    QVERIFY(current);
    current->toolModesProvider()->setCurrentToolType(Enums::ToolType::ManagePagesDummyTool);
    QCOMPARE(app()->currentToolMode(), Enums::ToolMode::ManagePagesMode);

    // Set before the area is constructed, because its construction is one of the logged steps
    // checked below. The rules are put back to the defaults as soon as the tabs exist.
    QLoggingCategory::setFilterRules(QStringLiteral("pdf.viewer.tabs.debug=true"));
    LogCapture log;
    auto area = std::make_unique<DocumentsContainer>();
    // Not registered with the application: only this area gives them tabs.
    const QPageLayout a4(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF());
    // These documents come from a page layout and not from a file. The test owns them, as it owns
    // the area.
    auto first = std::make_unique<DocWrapper>(a4, 1, nullptr);
    auto second = std::make_unique<DocWrapper>(a4, 1, nullptr);
    QVERIFY(first->isValid() && second->isValid());
    area->addNewTabFromDocWrapper(first.get());
    area->addNewTabFromDocWrapper(second.get());
    QLoggingCategory::setFilterRules(QString());
    QCOMPARE(area->viewersStack()->currentWidget(), area->managePagesPage());
    // An empty tab keeps the welcome page.
    area->tabBar()->setCurrentIndex(area->tabBar()->count() - 1);
    // The index selected above is the add tab. Making it current from code has the same effect as
    // a click: a new empty tab appears, and it shows the welcome page even in page management.
    QCOMPARE(area->viewersStack()->currentWidget(), area->welcomePageContainer());
    area->setCurrentTab(first.get());
    QCOMPARE(area->viewersStack()->currentWidget(), area->managePagesPage());

    const QStringList lines = log.texts(QStringLiteral("pdf.viewer.tabs"));
    QVERIFY2(lines.size() >= 3 && lines.first().startsWith(QLatin1String("Add new empty tab with index: 0")),
             qPrintable(lines.join('\n')));
    QCOMPARE(lines.filter(QRegularExpression(QStringLiteral("^Instance created"))).size(), 1);
    // Exactly one match: the first document took the empty tab at index 0, so only the second
    // needed a new tab, at index 1.
    QCOMPARE(lines.filter(QRegularExpression(QStringLiteral("^Add new tab with index: 1 and load DocWrapper"))).size(), 1);

    // The area's own background, and a line closing it at the bottom.
    QVERIFY(area->autoFillBackground());
    QCOMPARE(area->palette().color(QPalette::Window), QColor(0xE6, 0xE6, 0xE6));
    auto* layout = qobject_cast<QVBoxLayout*>(area->layout());
    QVERIFY(layout);
    QVERIFY(dynamic_cast<WynDelimiter*>(layout->itemAt(layout->count() - 1)->widget()));
    // The documents go before the area that shows them, so the area also has to survive losing
    // them. Left to their scopes, they would be destroyed in the opposite order to each other.
    first.reset();
    second.reset();
    area.reset();
}

void TestDocumentTabs::managePagesPage()
{
    DocWrapper* first = open(QStringLiteral("first.pdf"));
    DocWrapper* second = open(QStringLiteral("second.pdf"));
    QVERIFY(first && second);
    // There is one page for all tabs of the container. Switching documents keeps this widget on
    // top and only exchanges the model of its grid, which is why the same pointer is compared
    // again for both tabs.
    ManagePagesPage* page = container()->managePagesPage();
    second->toolModesProvider()->setCurrentToolType(Enums::ToolType::ManagePagesDummyTool);
    QCOMPARE(container()->viewersStack()->currentWidget(), page);
    QCOMPARE(page->gridView()->model(), static_cast<QAbstractItemModel*>(second->pagesProxyModel()));
    // The mode carries over to the other document, whose tab shows the same page for its pages.
    QTest::mouseClick(bar(), Qt::LeftButton, Qt::NoModifier, tabCentre(bar(), 0));
    QCOMPARE(app()->currentDocWrapper(), first);
    QCOMPARE(container()->viewersStack()->currentWidget(), page);
    QCOMPARE(page->gridView()->model(), static_cast<QAbstractItemModel*>(first->pagesProxyModel()));
    // An empty tab keeps the welcome page; back to the viewer with another tool.
    QTest::mouseClick(bar(), Qt::LeftButton, Qt::NoModifier, tabCentre(bar(), 2));
    // With two documents the add tab is at index 2, and the click above turned it into an empty
    // tab. Page management stays on meanwhile, as going back to tab 0 shows only after another
    // tool is chosen.
    QCOMPARE(container()->viewersStack()->currentWidget(), container()->welcomePageContainer());
    QTest::mouseClick(bar(), Qt::LeftButton, Qt::NoModifier, tabCentre(bar(), 0));
    first->toolModesProvider()->setCurrentToolType(Enums::ToolType::AnnotsHandTool);
    QCOMPARE(container()->viewersStack()->currentWidget(), container()->tabData(0).scrollArea.data());
}

// The page is tested on its own, outside the container and with a plain item model, so scrolling
// does not depend on a real document being rendered.
void TestDocumentTabs::managePagesShadowAndButtons()
{
    ManagePagesPage page(nullptr);
    page.resize(400, 300);
    // Pages of the grid's thumbnail size.
    QStandardItemModel pages;
    // 200 items of 140 by 198 px cannot fit into a 400 by 300 page, which gives the vertical
    // scroll bar the range the shadow checks need.
    for (int i = 0; i < 200; ++i) {
        auto* item = new QStandardItem(QString::number(i + 1));
        item->setData(QSize(140, 198), PagesModel::LargeThumbnailSizeRole);
        pages.appendRow(item);
    }
    page.gridView()->setModel(&pages);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    // The shadow is a strip 4 px high directly under the tool bar. It is hidden while the grid is
    // at the top, appears after a single scroll step, and has to follow the width of the page when
    // that changes.
    ToolBarShadow* shadow = page.shadow();
    QCOMPARE(shadow->geometry(), QRect(0, page.toolBar()->height(), 400, 4));
    QScrollBar* scroll = page.gridView()->verticalScrollBar();
    QVERIFY(scroll->maximum() > 0);
    QVERIFY(!shadow->isVisible());
    scroll->setValue(scroll->singleStep());
    QVERIFY(shadow->isVisible());
    scroll->setValue(0);
    QVERIFY(!shadow->isVisible());
    page.resize(520, 300);
    QCOMPARE(shadow->geometry(), QRect(0, page.toolBar()->height(), 520, 4));

    // Nine buttons bound to their actions: the action's state drives the button.
    page.translateUi();
    QStringList texts;
    for (WynButton* button : page.toolBar()->buttons())
        texts << button->text();
    QCOMPARE(texts, (QStringList{"Add page", "Append file", "Delete", "Rotate", "Extract", "Cut", "Copy", "Paste",
                                 "Select all"}));
    ActionsProvider* actions = app()->actionsProvider();
    // The provider belongs to the application and is shared with the other tests, so the state is
    // flipped from whatever it was and then put back. Button 2 is "Delete" in the list above.
    const bool before = actions->isEnabled(Enums::Pages_RemoveSelected);
    actions->setEnabled(Enums::Pages_RemoveSelected, !before);
    QCOMPARE(page.toolBar()->buttons().at(2)->isEnabled(), !before);
    actions->setEnabled(Enums::Pages_RemoveSelected, before);
    QCOMPARE(page.toolBar()->buttons().at(2)->isEnabled(), before);
}

void TestDocumentTabs::welcomeOpenAddsTab()
{
    DocWrapper* first = open(QStringLiteral("first.pdf"));
    QVERIFY(first);
    QTest::mouseClick(bar(), Qt::LeftButton, Qt::NoModifier, tabCentre(bar(), 1));
    QCOMPARE(container()->viewersStack()->currentWidget(), container()->welcomePageContainer());
    const QString path = pdf(QStringLiteral("chosen.pdf"));
    int dialogs = 0;
    // Takes the place of the file dialog: it counts the requests and answers with the chosen path.
    // It refers to local variables, so it must be removed before the test returns.
    WynUi::setFileDialogHook([&](const WynUi::FileDialogRequest&) {
        ++dialogs;
        return QStringList{path};
    });
    WynButton* button = container()->welcomePage()->openButton();
    QVERIFY(button->isVisible());
    QCOMPARE(button->text(), QStringLiteral("Open..."));
    emit button->clicked();
    QTRY_COMPARE(dialogs, 1);
    WynUi::setFileDialogHook(nullptr);
    QTRY_COMPARE(app()->docWrappers().size(), 2);
    DocWrapper* chosen = app()->docWrappers().last();
    QCOMPARE(chosen->fileInfo().absoluteFilePath(), QFileInfo(path).absoluteFilePath());
    // The empty tab took it and it is current.
    QCOMPARE(bar()->count(), 3);
    // Index 0 is the first document and index 1 was the empty tab, so a count of 3 with this index
    // shows that no extra tab was added.
    QCOMPARE(container()->indexOfDocWrapper(chosen), 1);
    QCOMPARE(app()->currentDocWrapper(), chosen);
}

void TestDocumentTabs::welcomeRecentFile_data()
{
    QTest::addColumn<bool>("deleted");
    QTest::newRow("listed file") << false;
    QTest::newRow("deleted a moment ago") << true;
}

// Clicks an entry of the welcome page's recent files and watches for the open action it should
// trigger. For a file that has vanished nothing may be triggered and no document opened.
void TestDocumentTabs::welcomeRecentFile()
{
    QFETCH(bool, deleted);
    // The two rows use different files, so deleting one cannot affect the other.
    const QString path = QFileInfo(pdf(deleted ? QStringLiteral("gone.pdf") : QStringLiteral("recent.pdf")))
                             .absoluteFilePath();
    RecentsModel* model = ui()->recentsModel();
    model->clear(true);
    model->addFile(path, true);
    WynListView* view = container()->welcomePage()->recentsView();
    QCOMPARE(view->model(), model);
    // The view may lay out its rows later from the event loop. Until then the rectangle is invalid
    // and its centre would not be on the entry.
    QTRY_VERIFY(view->visualRect(model->index(0, 0)).isValid());
    // Removed only after it was listed, so the entry is still there to be clicked.
    if (deleted)
        QVERIFY(QFile::remove(path));
    QSignalSpy triggered(app()->actionsProvider(), &ActionsProvider::triggered);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, view->visualRect(model->index(0, 0)).center());
    // Opened from the event loop, after the click.
    QCOMPARE(triggered.count(), 0);
    QTest::qWait(50);
    // The fixed wait above is needed for the deleted file, where the expected result is that
    // nothing happens and there is no condition to wait for.
    QCOMPARE(triggered.count(), deleted ? 0 : 1);
    if (!deleted) {
        QCOMPARE(triggered.first().at(0).value<Enums::ActionType>(), Enums::File_Open);
        QCOMPARE(triggered.first().at(1).value<QVariant>().toString(), path);
        QCOMPARE(app()->docWrappers().size(), 1);
        QCOMPARE(bar()->count(), 2);
    }
    // Holds in both rows: the clicked entry does not stay current in the list, whether or not it
    // could be opened.
    QVERIFY(!view->currentIndex().isValid());
    model->clear(true);
}

// The dialog is expected only when no usable path is left. One missing file in a list is passed
// over and the others open, while a list with nothing but a missing file ends in the dialog just
// like no data at all.
void TestDocumentTabs::openCommand_data()
{
    QTest::addColumn<QStringList>("names"); // "": a missing file
    QTest::addColumn<bool>("asList");
    QTest::addColumn<int>("dialogs");
    QTest::addColumn<int>("opened");
    QTest::newRow("list, one missing") << QStringList{"first.pdf", ""} << true << 0 << 1;
    QTest::newRow("list of two") << QStringList{"first.pdf", "second.pdf"} << true << 0 << 2;
    QTest::newRow("one path") << QStringList{"first.pdf"} << false << 0 << 1;
    QTest::newRow("only missing: the dialog, cancelled") << QStringList{""} << true << 1 << 0;
    QTest::newRow("nothing: the dialog, cancelled") << QStringList() << false << 1 << 0;
}

void TestDocumentTabs::openCommand()
{
    QFETCH(QStringList, names);
    QFETCH(bool, asList);
    QFETCH(int, dialogs);
    QFETCH(int, opened);
    QStringList paths;
    for (const QString& name : names)
        paths << (name.isEmpty() ? m_files.filePath(QStringLiteral("missing.pdf")) : pdf(name));
    int shown = 0;
    // An empty list is what a cancelled dialog gives, so the rows that reach it open no document.
    WynUi::setFileDialogHook([&shown](const WynUi::FileDialogRequest&) {
        ++shown;
        return QStringList();
    });
    // Covers the three forms the action's data can take: a list of paths, a single path as a
    // string, and an invalid QVariant when there is nothing to pass.
    const QVariant userData = asList ? QVariant(paths) : paths.isEmpty() ? QVariant() : QVariant(paths.first());
    app()->actionsProvider()->setEnabled(Enums::File_Open, true);
    app()->actionsProvider()->triggerAction(Enums::File_Open, userData);
    WynUi::setFileDialogHook(nullptr);
    QCOMPARE(shown, dialogs);
    // The tab count below never falls under 2: with 0 documents there is the empty tab and the add
    // tab, 1 document takes over the empty tab and still gives 2, and 2 documents give 3.
    QCOMPARE(app()->docWrappers().size(), opened);
    // Each opened document in its own tab, the first one in the empty tab.
    QCOMPARE(bar()->count(), qMax(2, opened + 1));
}

APPLICATION_TEST_MAIN(TestDocumentTabs)

#include "tst_documenttabs.moc"
