// Scroll bar: what an empty range does in each mode, and standing in for a scroll area's own bar
// (both directions of the mirror, the area's bar switched off, a source that goes away).

#include "widgets/wynscrollbar.h"

#include <QScrollArea>
#include <QVBoxLayout>
#include <QtTest>

class TestWynScrollBar : public QObject {
    Q_OBJECT
private slots:
    void emptyRange_data();
    void emptyRange();
    void standsInForAreaBar();
    void deletedSourceKeepsState();
};

void TestWynScrollBar::emptyRange_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("maximum");
    QTest::addColumn<bool>("visible");
    QTest::addColumn<bool>("painted");

    // Each row starts from the range 0 to 5 that the test sets first, so a maximum of 0 empties
    // the range and 10 widens it.
    QTest::newRow("hidden mode, empty") << 1 << 0 << false << false;
    QTest::newRow("hidden mode, shown again") << 1 << 10 << true << true;
    QTest::newRow("unpainted mode, empty keeps its place") << 2 << 0 << true << false;
    QTest::newRow("unpainted mode, range") << 2 << 10 << true << true;
    QTest::newRow("plain mode, empty stays") << 0 << 0 << true << true;
}

// Whether anything differs from the background after painting the bar.
static bool paintsSomething(QWidget& bar)
{
    // A new QImage holds undefined pixels, so it is filled with alpha 0 before anything is drawn.
    QImage image(bar.size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    // DrawChildren without DrawWindowBackground leaves the background out, so each pixel with
    // alpha comes from the bar's own painting.
    bar.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) != 0)
                return true;
    return false;
}

void TestWynScrollBar::emptyRange()
{
    QFETCH(int, mode);
    QFETCH(int, maximum);
    QFETCH(bool, visible);
    QFETCH(bool, painted);

    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* bar = new WynScrollBar(nullptr, Qt::Horizontal, mode, &window);
    layout->addWidget(bar);
    bar->setRange(0, 5);
    window.resize(200, 40);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    // Attached after the first range and the show, so the count covers the one change below.
    QSignalSpy spy(bar, &WynScrollBar::scrollAvailableChanged);
    bar->setRange(0, maximum);
    QCOMPARE(bar->isScrollAvailable(), maximum != 0);
    // A range set to what it already is reports nothing. Going from 5 to 10 does report once, with
    // true, although scrolling was possible before: the signal follows the range, not just the
    // switch between possible and not.
    if (maximum != 5) {
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toBool(), maximum != 0);
    }
    QCOMPARE(bar->isVisible(), visible);
    if (visible) {
        // In the unpainted mode an empty bar still takes up room in the layout; only its pixels
        // are missing.
        QVERIFY(bar->width() > 0);
        QCOMPARE(paintsSomething(*bar), painted);
    }
}

void TestWynScrollBar::standsInForAreaBar()
{
    QWidget window;
    auto* layout = new QHBoxLayout(&window);
    auto* area = new QScrollArea(&window);
    auto* content = new QWidget;
    // 2000 high in a window of 300 leaves plenty to scroll, so the value 300 set below is well
    // inside the range.
    content->setFixedSize(100, 2000);
    area->setWidget(content);
    auto* bar = new WynScrollBar(area, Qt::Vertical, WynScrollBar::EmptyRangeHidden, &window);
    layout->addWidget(area);
    layout->addWidget(bar);
    window.resize(200, 300);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QScrollBar* own = area->verticalScrollBar();
    QCOMPARE(bar->sourceScrollBar(), own);
    QCOMPARE(area->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QVERIFY(!own->isVisible());
    QVERIFY(bar->isVisible());
    QVERIFY(own->maximum() > 0);
    QCOMPARE(bar->maximum(), own->maximum());
    // The page step may settle later than the range, so it is polled while the maximum is compared
    // at once.
    QTRY_COMPARE(bar->pageStep(), own->pageStep());

    // Moving our bar scrolls the area.
    bar->setValue(300);
    QCOMPARE(own->value(), 300);
    QCOMPARE(content->y(), -300);

    // A wheel turn over the area moves our bar.
    QWheelEvent wheel(QPointF(20, 20), area->viewport()->mapToGlobal(QPoint(20, 20)), QPoint(),
                      QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    // Sent to the viewport, where a real wheel turn over the area arrives. The angle of -120 is
    // one notch towards the user, which raises the value.
    QApplication::sendEvent(area->viewport(), &wheel);
    QVERIFY(own->value() > 300);
    QCOMPARE(bar->value(), own->value());

    // A taller area shrinks the range; our bar follows and hides once nothing is left to scroll.
    content->setFixedSize(100, 50);
    // Content of 50 fits into the viewport, so nothing is left to scroll. Only the area's own
    // range is waited for; our bar must have followed and hidden by then.
    QTRY_COMPARE(own->maximum(), 0);
    QCOMPARE(bar->maximum(), 0);
    QVERIFY(!bar->isVisible());
    QTRY_COMPARE(bar->pageStep(), own->pageStep());
}

void TestWynScrollBar::deletedSourceKeepsState()
{
    auto* area = new QScrollArea;
    area->verticalScrollBar()->setRange(0, 80);
    area->verticalScrollBar()->setValue(30);
    WynScrollBar bar(area, Qt::Vertical, WynScrollBar::EmptyRangeShown);
    // The area's bar was set before ours was built, so the constructor has to copy the state and
    // not rely on later signals.
    QCOMPARE(bar.value(), 30);
    // Deleting the area takes its own scroll bar with it. Ours has no parent here and lives on, so
    // its pointer to the source must turn null.
    delete area;
    QVERIFY(!bar.sourceScrollBar());
    bar.show();
    QCOMPARE(bar.maximum(), 80);
    QCOMPARE(bar.value(), 30);
    // With no source left, a new value must be kept locally and not be passed on to the deleted
    // bar.
    bar.setValue(10);
    QCOMPARE(bar.value(), 10);
}

QTEST_MAIN(TestWynScrollBar)
#include "tst_wynscrollbar.moc"
