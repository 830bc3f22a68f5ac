/*
 * Checks a layout that places items left to right and wraps them onto new lines, comparing
 * positions, heights and sizes in pixels. Wrapping is driven by a table of rows, with each
 * expected position given relative to the layout's rectangle. Further tests cover an empty layout,
 * bad indexes, where the spacing comes from, and what happens to widgets when their layout is
 * deleted. The last one repeats the wrapping with real widgets in a shown window, so that Qt
 * itself drives the layout.
 */
#include "ui/widgets/flowlayout.h"

#include <QPointer>
#include <QSpacerItem>
#include <QVBoxLayout>
#include <QWidget>
#include <QtTest>

// Fixed-size spacer items stand in for widgets, so no style decides the sizes.
class TestFlowLayout : public QObject {
    Q_OBJECT

private slots:
    // QtTest pairs a slot with its _data slot by name and runs it once per row, so the two must be
    // renamed together.
    void placesItems_data();
    void placesItems();
    void emptyLayoutMeasuresMargins();
    void indexOutOfRange_data();
    void indexOutOfRange();
    void derivedSpacing();
    void spacingWithoutSourceNeverOverlaps();
    void keepsWidgetsOnDestruction();
    void widgetGetsHeightForWidth();
};

namespace {
void addItems(FlowLayout& layout, const QList<QSize>& sizes)
{
    // The layout takes ownership of the spacers, so the tests delete just the one they take out
    // again.
    for (const QSize& size : sizes)
        layout.addItem(new QSpacerItem(size.width(), size.height(), QSizePolicy::Fixed, QSizePolicy::Fixed));
}
} // namespace

void TestFlowLayout::placesItems_data()
{
    QTest::addColumn<QList<QSize>>("sizes");
    QTest::addColumn<int>("margin");
    QTest::addColumn<int>("hSpacing");
    QTest::addColumn<int>("vSpacing");
    QTest::addColumn<int>("width");
    QTest::addColumn<QList<QPoint>>("positions"); // relative to the layout's rectangle
    QTest::addColumn<int>("height");
    QTest::addColumn<QSize>("minimumSize");

    const QSize w100(100, 20);
    // Two items need 100 + 6 + 100 = 206 px and fit in 210; a third would need 312. The second
    // line starts at 20 + 4 = 24, and the height is 24 + 20 = 44 with no spacing after the last
    // line.
    QTest::newRow("three 100 px in 210 px wrap after two")
        << QList<QSize>{ w100, w100, w100 } << 0 << 6 << 4 << 210
        << QList<QPoint>{ { 0, 0 }, { 106, 0 }, { 0, 24 } } << 44 << QSize(100, 20);
    QTest::newRow("three 100 px in 400 px stay on one line")
        << QList<QSize>{ w100, w100, w100 } << 0 << 6 << 4 << 400
        << QList<QPoint>{ { 0, 0 }, { 106, 0 }, { 212, 0 } } << 20 << QSize(100, 20);
    QTest::newRow("each on its own line when narrower than one")
        << QList<QSize>{ w100, w100, w100 } << 0 << 6 << 4 << 50
        << QList<QPoint>{ { 0, 0 }, { 0, 24 }, { 0, 48 } } << 68 << QSize(100, 20);
    // 30 + 5 + 300 exceeds 200, so the wide item wraps; it is still too wide for its own line but
    // keeps its 300 px, and the next item wraps after it.
    QTest::newRow("wide item alone at the left edge")
        << QList<QSize>{ { 30, 10 }, { 300, 10 }, { 50, 10 } } << 0 << 5 << 5 << 200
        << QList<QPoint>{ { 0, 0 }, { 0, 15 }, { 0, 30 } } << 40 << QSize(300, 10);
    // The first line is 30 px tall because of its second item, so the next starts at 30 + 2 = 32,
    // and the height is 32 + 10 = 42.
    QTest::newRow("line as tall as its tallest item")
        << QList<QSize>{ { 50, 10 }, { 50, 30 }, { 50, 10 } } << 0 << 0 << 2 << 120
        << QList<QPoint>{ { 0, 0 }, { 50, 0 }, { 0, 32 } } << 42 << QSize(50, 30);
    // 214 - 2 * 7 leaves 200 px, short of the 206 needed for two items. The second line is at 7 +
    // 20 + 4 = 31, and the height is 31 + 20 + 7 = 58.
    QTest::newRow("margins shrink the width and add to the height")
        << QList<QSize>{ w100, w100 } << 7 << 6 << 4 << 214
        << QList<QPoint>{ { 7, 7 }, { 7, 31 } } << 58 << QSize(114, 34);
    // 222 - 2 * 7 leaves 208 px, enough for 206, so the second item goes to 7 + 100 + 6 = 113.
    QTest::newRow("margins leave room for two")
        << QList<QSize>{ w100, w100 } << 7 << 6 << 4 << 222
        << QList<QPoint>{ { 7, 7 }, { 113, 7 } } << 34 << QSize(114, 34);
    QTest::newRow("zero spacing packs items")
        << QList<QSize>{ { 40, 8 }, { 40, 8 }, { 40, 8 } } << 0 << 0 << 0 << 100
        << QList<QPoint>{ { 0, 0 }, { 40, 0 }, { 0, 8 } } << 16 << QSize(40, 8);
}

void TestFlowLayout::placesItems()
{
    QFETCH(QList<QSize>, sizes);
    QFETCH(int, margin);
    QFETCH(int, hSpacing);
    QFETCH(int, vSpacing);
    QFETCH(int, width);
    QFETCH(QList<QPoint>, positions);
    QFETCH(int, height);
    QFETCH(QSize, minimumSize);

    FlowLayout layout(margin, hSpacing, vSpacing);
    addItems(layout, sizes);
    QVERIFY(layout.hasHeightForWidth());
    // Asked before any geometry is set: the height must follow from the width argument alone.
    QCOMPARE(layout.heightForWidth(width), height);
    QCOMPARE(layout.minimumSize(), minimumSize);
    QCOMPARE(layout.sizeHint(), minimumSize);
    // An empty set of orientations means that the layout asks for no space beyond its size hint.
    QCOMPARE(layout.expandingDirections(), Qt::Orientations());

    // Away from the origin, so that positions must follow the rectangle and the height must not.
    const QPoint origin(13, 29);
    layout.setGeometry(QRect(origin, QSize(width, height)));
    QCOMPARE(layout.count(), sizes.size());
    for (int i = 0; i < sizes.size(); ++i) {
        const QRect geometry = layout.itemAt(i)->geometry();
        QCOMPARE(geometry.topLeft(), origin + positions.at(i));
        QCOMPARE(geometry.size(), sizes.at(i)); // neither stretched nor shrunk
    }
    QCOMPARE(layout.heightForWidth(width), height);
}

void TestFlowLayout::emptyLayoutMeasuresMargins()
{
    FlowLayout layout(5, 3, 3);
    // Widths 0 and 1 are smaller than the two side margins together, yet the height stays 5 + 5;
    // the spacing of 3 adds nothing without items.
    for (int width : { 0, 1, 100, 10000 })
        QCOMPARE(layout.heightForWidth(width), 10);
    QCOMPARE(layout.minimumSize(), QSize(10, 10));
}

void TestFlowLayout::indexOutOfRange_data()
{
    QTest::addColumn<int>("index");
    QTest::newRow("-1") << -1;
    // The first index past the end; it must stay equal to the number of items indexOutOfRange()
    // adds.
    QTest::newRow("count") << 2;
    QTest::newRow("far") << 100;
}

void TestFlowLayout::indexOutOfRange()
{
    QFETCH(int, index);
    FlowLayout layout(0, 0, 0);
    addItems(layout, { { 10, 10 }, { 20, 20 } });
    QLayoutItem* first = layout.itemAt(0);
    QVERIFY(!layout.itemAt(index));
    QVERIFY(!layout.takeAt(index));
    QCOMPARE(layout.count(), 2);
    QCOMPARE(layout.itemAt(0), first);

    // A valid take hands the item to the caller, who must delete it, and moves the 20 px item down
    // to index 0.
    QLayoutItem* taken = layout.takeAt(0);
    QCOMPARE(taken, first);
    QCOMPARE(layout.count(), 1);
    QCOMPARE(layout.itemAt(0)->sizeHint(), QSize(20, 20));
    delete taken;
}

void TestFlowLayout::derivedSpacing()
{
    FlowLayout alone;
    // With neither a stored spacing nor a parent to ask, the getters report -1.
    QCOMPARE(alone.horizontalSpacing(), -1);
    QCOMPARE(alone.verticalSpacing(), -1);

    FlowLayout fixed(0, 4, 9);
    QCOMPARE(fixed.horizontalSpacing(), 4);
    QCOMPARE(fixed.verticalSpacing(), 9);

    QWidget host;
    auto* onWidget = new FlowLayout(&host);
    // Compared with the style's own answer rather than a number, so the check holds under
    // whichever style runs the test.
    QCOMPARE(onWidget->horizontalSpacing(), host.style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing, nullptr, &host));
    QCOMPARE(onWidget->verticalSpacing(), host.style()->pixelMetric(QStyle::PM_LayoutVerticalSpacing, nullptr, &host));

    QVBoxLayout outer;
    outer.setSpacing(11);
    auto* nested = new FlowLayout;
    // Adding the layout gives it a parent layout, from which both spacings are then taken, here
    // 11.
    outer.addLayout(nested);
    QCOMPARE(nested->horizontalSpacing(), 11);
    QCOMPARE(nested->verticalSpacing(), 11);
    // A stored spacing wins over the parent's.
    auto* nestedFixed = new FlowLayout(0, 2, 3);
    outer.addLayout(nestedFixed);
    QCOMPARE(nestedFixed->horizontalSpacing(), 2);
    QCOMPARE(nestedFixed->verticalSpacing(), 3);
}

void TestFlowLayout::spacingWithoutSourceNeverOverlaps()
{
    // No parent and no widgets: nothing gives a spacing, yet items must not overlap.
    FlowLayout layout(0);
    addItems(layout, { { 30, 10 }, { 30, 10 }, { 30, 10 } });
    // In 70 px two items fit for a spacing of up to 10, while three need at least 90, so the third
    // must wrap whatever non-negative spacing is used.
    layout.setGeometry(QRect(0, 0, 70, layout.heightForWidth(70)));
    const QRect a = layout.itemAt(0)->geometry();
    const QRect b = layout.itemAt(1)->geometry();
    const QRect c = layout.itemAt(2)->geometry();
    QCOMPARE(a.top(), b.top());
    // QRect::right() is left + width - 1, so items that touch pass: 30 > 29. The same holds for
    // bottom() below.
    QVERIFY(b.left() > a.right());
    QCOMPARE(c.left(), 0);
    QVERIFY(c.top() > a.bottom());
}

void TestFlowLayout::keepsWidgetsOnDestruction()
{
    QWidget host;
    auto* layout = new FlowLayout(&host, 0, 0, 0);
    auto* child = new QWidget(&host);
    layout->addWidget(child);
    QCOMPARE(layout->count(), 1);
    // A QPointer turns null when its object is destroyed, so it can tell whether the child
    // outlived the layout without touching freed memory.
    QPointer<QWidget> guard(child);
    delete layout;
    QVERIFY(guard);
    QCOMPARE(child->parentWidget(), &host);
}

void TestFlowLayout::widgetGetsHeightForWidth()
{
    // Real widgets in a shown window: the window's layout asks for the height at its width.
    QWidget host;
    auto* layout = new FlowLayout(&host, 0, 6, 4);
    QList<QWidget*> children;
    for (int i = 0; i < 3; ++i) {
        auto* child = new QWidget;
        child->setFixedSize(100, 20);
        // The children are created without a parent; adding them to an installed layout makes them
        // children of host, which then deletes them.
        layout->addWidget(child);
        children << child;
    }
    host.resize(210, 200);
    host.show();
    // Positions are read after the window is exposed, since a layout is not applied to a window
    // that has not been shown.
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    QCOMPARE(children.at(0)->pos(), QPoint(0, 0));
    QCOMPARE(children.at(1)->pos(), QPoint(106, 0));
    QCOMPARE(children.at(2)->pos(), QPoint(0, 24));
    // The widget passes the question on to its layout, giving the same 44 as the first row of
    // placesItems_data(); at 400 px the 312 px of items fit on one line.
    QCOMPARE(host.heightForWidth(210), 44);
    QCOMPARE(host.heightForWidth(400), 20);
}

// Supplies the main function with the QApplication that widgets need.
QTEST_MAIN(TestFlowLayout)
#include "tst_flowlayout.moc"
