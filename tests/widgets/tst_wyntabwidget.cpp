// Tab widget: header clicks ask the listeners first and a refusal leaves everything as it was,
// duplicate ids are refused, enabling reaches button and page, and the enumeration form.

#include "widgets/wynbutton.h"
#include "widgets/wyntabwidget.h"

#include <QBoxLayout>
#include <QStackedWidget>
#include <QtTest>

// Drives the tab widget through simulated clicks and direct calls, then compares the header
// buttons, the page stack and the reported index, which have to agree afterwards. The click test
// fills three tabs through a shared helper, hooks up a listener that grants or refuses the switch,
// and checks how often it was asked. The other tests cover ids already taken or unknown, and
// construction from a Qt enumeration for four bar positions. The enumeration is registered with
// Q_ENUM because that constructor takes its entries as a QMetaEnum.
class TestWynTabWidget : public QObject {
    Q_OBJECT
public:
    enum Tabs { First, Second, Third };
    Q_ENUM(Tabs)

private slots:
    void headerClick_data();
    void headerClick();
    void duplicateIdRefused();
    void setTabEnabledReachesPage();
    void enumConstructor_data();
    void enumConstructor();
};

// A shown tab widget with three tabs named A, B, C.
static void addThreeTabs(WynTabWidget& tabs)
{
    for (int id = 0; id < 3; ++id) {
        QVERIFY(tabs.addTab(id));
        // 'A' + id is an int: 0 gives A, 1 gives B, 2 gives C.
        tabs.setTabText(id, QString(QChar('A' + id)));
    }
}

void TestWynTabWidget::headerClick_data()
{
    QTest::addColumn<int>("clicked");
    QTest::addColumn<bool>("allow");
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("requests");
    QTest::addColumn<int>("changes");

    QTest::newRow("allowed switch") << 2 << true << 2 << 1 << 1;
    QTest::newRow("vetoed switch") << 2 << false << 0 << 1 << 0;
    // A click on the tab already current asks nobody and reports no change, even though the
    // listener would allow it.
    QTest::newRow("current tab clicked again") << 0 << true << 0 << 0 << 0;
}

void TestWynTabWidget::headerClick()
{
    QFETCH(int, clicked);
    QFETCH(bool, allow);
    QFETCH(int, current);
    QFETCH(int, requests);
    QFETCH(int, changes);

    WynTabWidget tabs(WynTabWidget::Top);
    addThreeTabs(tabs);
    tabs.resize(300, 200);
    tabs.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tabs));
    QCOMPARE(tabs.currentIndex(), 0);
    QVERIFY(tabs.tabButton(0)->isChecked());
    QVERIFY(!tabs.tabButton(1)->isChecked());

    QList<QPair<int, int>> asked;
    // The answer comes back through the reference, so it has to be written before the signal
    // returns. The connection is made after the tabs were added, so only the click is recorded.
    connect(&tabs, &WynTabWidget::tabToggleRequest, &tabs, [&](int from, int to, bool& accept) {
        asked.append({from, to});
        accept = allow;
    });
    QSignalSpy changed(&tabs, &WynTabWidget::currentChanged);

    // The button checks that the cursor is over it at the release.
    WynButton* button = tabs.tabButton(clicked);
    QVERIFY(!button->size().isEmpty());
    QCursor::setPos(button->mapToGlobal(button->rect().center()));
    QTest::mouseClick(button, Qt::LeftButton);
    // toggled comes from the event loop.
    QCoreApplication::processEvents();

    QCOMPARE(asked.size(), requests);
    // first() needs a non-empty list, and the third row expects no request at all.
    if (requests)
        QCOMPARE(asked.first(), qMakePair(0, clicked));
    QCOMPARE(changed.count(), changes);
    QCOMPARE(tabs.currentIndex(), current);
    QCOMPARE(tabs.stack()->currentIndex(), current);
    QCOMPARE(tabs.currentWidget(), tabs.widget(current));
    // After a refusal the clicked button 2 must be unchecked and button 0 checked.
    for (int id = 0; id < 3; ++id)
        QCOMPARE(tabs.tabButton(id)->isChecked(), id == current);
}

void TestWynTabWidget::duplicateIdRefused()
{
    WynTabWidget tabs;
    addThreeTabs(tabs);
    // Parented to the tab widget so that the page is freed even though addTab refuses it.
    auto* page = new QWidget(&tabs);
    QVERIFY(!tabs.addTab(1, page));
    QVERIFY(!tabs.addTab(2));
    QCOMPARE(tabs.count(), 3);
    // Three buttons and nothing else: this constructor adds no spacer, unlike the enumeration
    // form.
    QCOMPARE(tabs.tabBarLayout()->count(), 3);
    QCOMPARE(tabs.indexOf(page), -1);
    QCOMPARE(tabs.tabText(1), QString("B"));
    QCOMPARE(tabs.tabText(7), QString());
    QVERIFY(!tabs.tabButton(7));
}

void TestWynTabWidget::setTabEnabledReachesPage()
{
    WynTabWidget tabs;
    addThreeTabs(tabs);
    tabs.setTabEnabled(1, false);
    QVERIFY(!tabs.isTabEnabled(1));
    QVERIFY(!tabs.tabButton(1)->isEnabled());
    QVERIFY(!tabs.widget(1)->isEnabled());
    QVERIFY(tabs.isTabEnabled(0));
    QVERIFY(!tabs.isTabEnabled(7));
    tabs.setTabEnabled(7, false);
}

void TestWynTabWidget::enumConstructor_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<bool>("barFirst");
    QTest::addColumn<bool>("barVertical");

    QTest::newRow("top") << 1 << true << false;
    QTest::newRow("left") << 2 << true << true;
    QTest::newRow("bottom") << 3 << false << false;
    QTest::newRow("right") << 4 << false << true;
}

void TestWynTabWidget::enumConstructor()
{
    QFETCH(int, position);
    QFETCH(bool, barFirst);
    QFETCH(bool, barVertical);

    // The enumerators First, Second and Third become ids 0, 1 and 2.
    WynTabWidget tabs(position, QMetaEnum::fromType<Tabs>(), -1);
    QCOMPARE(tabs.count(), 3);
    QCOMPARE(tabs.currentIndex(), 0);
    QVERIFY(tabs.tabButton(First)->isChecked());
    QVERIFY(tabs.tabButton(Third));
    QVERIFY(tabs.widget(Second)->children().isEmpty());
    QBoxLayout* bar = tabs.tabBarLayout();
    // Three buttons plus a closing spacer at index 3.
    QCOMPARE(bar->count(), 4);
    QVERIFY(bar->itemAt(3)->spacerItem());
    const bool vertical = bar->direction() == QBoxLayout::TopToBottom;
    QCOMPARE(vertical, barVertical);
    auto* outer = qobject_cast<QBoxLayout*>(tabs.layout());
    QVERIFY(outer);
    // The outer layout holds bar and stack, so index 0 puts the bar before the pages (top, left)
    // and 1 after them (bottom, right).
    QCOMPARE(outer->indexOf(tabs.tabBar()), barFirst ? 0 : 1);

    // Switching without listeners and without signals.
    QSignalSpy changed(&tabs, &WynTabWidget::currentChanged);
    tabs.setCurrentIndexQuietly(Third);
    QCOMPARE(tabs.currentIndex(), 2);
    QVERIFY(tabs.tabButton(Third)->isChecked());
    QVERIFY(!tabs.tabButton(First)->isChecked());
    QCOMPARE(changed.count(), 0);
}

QTEST_MAIN(TestWynTabWidget)
#include "tst_wyntabwidget.moc"
