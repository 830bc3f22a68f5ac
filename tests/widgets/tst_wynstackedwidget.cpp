// Page stack: size hints over all pages or the current one, the fuzzy progress setter, and the
// animated hide and show: sizes along one axis only, pages hidden behind the snapshot meanwhile,
// and the end states (visibility, current page, bounds and size policy back, snapshot page gone).

#include "widgets/wynstackedwidget.h"

#include <QSignalSpy>

#include <QtTest>

namespace {

// A page with fixed hints, so the stack's results can be compared with exact numbers whatever the
// style or font.
class HintWidget : public QWidget {
public:
    HintWidget(const QSize& hint, const QSize& minimum)
        : m_hint(hint)
        , m_minimum(minimum)
    {
    }
    QSize sizeHint() const override { return m_hint; }
    QSize minimumSizeHint() const override { return m_minimum; }

private:
    QSize m_hint;
    QSize m_minimum;
};

// Counts layout requests sent to the watched widget. It returns false so that the events still
// reach their target.
class LayoutRequestCounter : public QObject {
public:
    int count = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::LayoutRequest)
            ++count;
        return false;
    }
};

// Looks the snapshot page up by its object name and gives null when there is none, which is how
// the tests tell that it is gone.
QWidget* findAnimationPage(QWidget* stack)
{
    return stack->findChild<QWidget*>(QStringLiteral("AnimationPage"));
}

} // namespace

class TestWynStackedWidget : public QObject {
    Q_OBJECT
private slots:
    void sizeHints_data();
    void sizeHints();
    void sameFlagLeavesGeometry();
    void fuzzyProgress();
    void hideAndShow_data();
    void hideAndShow();
    void showBeforeHideIsImmediate();
};

void TestWynStackedWidget::sizeHints_data()
{
    QTest::addColumn<bool>("allPages");
    QTest::addColumn<bool>("withPages");
    QTest::addColumn<QSize>("hint");
    QTest::addColumn<QSize>("minimum");
    // The second page is larger on both axes, so it sets the result over all pages. The first page
    // is the current one and sets the result of the next row.
    QTest::newRow("all pages") << true << true << QSize(200, 100) << QSize(80, 40);
    QTest::newRow("current page") << false << true << QSize(50, 20) << QSize(10, 5);
    // Without a current page the expected hint is a default QSize, which is invalid (-1 by -1) and
    // not zero.
    QTest::newRow("current page, no pages") << false << false << QSize() << QSize();
}

void TestWynStackedWidget::sizeHints()
{
    QFETCH(bool, allPages);
    QFETCH(bool, withPages);
    QFETCH(QSize, hint);
    QFETCH(QSize, minimum);
    WynStackedWidget stack;
    // The flag starts as true, which sameFlagLeavesGeometry() also relies on.
    QVERIFY(stack.allPagesSizeHint());
    stack.setAllPagesSizeHint(allPages);
    if (withPages) {
        stack.addWidget(new HintWidget(QSize(50, 20), QSize(10, 5)));
        stack.addWidget(new HintWidget(QSize(200, 100), QSize(80, 40)));
        stack.setCurrentIndex(0);
    }
    QCOMPARE(stack.sizeHint(), hint);
    QCOMPARE(stack.minimumSizeHint(), minimum);
}

void TestWynStackedWidget::sameFlagLeavesGeometry()
{
    QWidget window;
    auto* stack = new WynStackedWidget(&window);
    stack->addWidget(new HintWidget(QSize(50, 20), QSize(10, 5)));
    window.show();
    // The window has no layout, so a child's geometry update is posted to it as a LayoutRequest,
    // and only while it is visible. It must therefore be shown before counting.
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Requests left over from showing the window are delivered now, before the counter is
    // installed, or they would be counted too.
    QCoreApplication::processEvents();
    LayoutRequestCounter counter;
    window.installEventFilter(&counter);
    stack->setAllPagesSizeHint(true);
    // Layout requests are posted, not sent, so the count means something only after the events
    // have been processed.
    QCoreApplication::processEvents();
    QCOMPARE(counter.count, 0);
    stack->setAllPagesSizeHint(false);
    QCoreApplication::processEvents();
    QVERIFY(counter.count > 0);
}

void TestWynStackedWidget::fuzzyProgress()
{
    WynStackedWidget stack;
    QSignalSpy spy(&stack, &WynStackedWidget::visibilityProgressChanged);
    stack.setVisibilityProgress(0.0);
    QCOMPARE(spy.count(), 0);
    stack.setVisibilityProgress(0.5);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toDouble(), 0.5);
    // The difference of 1e-15 is far below the tolerance of a fuzzy comparison, so this must count
    // as the same value and emit nothing.
    stack.setVisibilityProgress(0.5 + 1e-15);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(stack.visibilityProgress(), 0.5);
}

void TestWynStackedWidget::hideAndShow_data()
{
    QTest::addColumn<int>("direction");
    QTest::newRow("from the left") << 2;
    QTest::newRow("from the right") << 4;
    QTest::newRow("from the top") << 1;
    QTest::newRow("from the bottom") << 3;
}

void TestWynStackedWidget::hideAndShow()
{
    QFETCH(int, direction);
    // Directions 2 and 4 move the width, 1 and 3 the height. The expected sizes below follow from
    // this flag.
    const bool horizontal = direction == 2 || direction == 4;
    QWidget window;
    window.resize(400, 300);
    auto* stack = new WynStackedWidget(&window);
    auto* first = new QWidget;
    auto* second = new QWidget;
    stack->addWidget(first);
    stack->addWidget(second);
    stack->setCurrentWidget(first);
    stack->setGeometry(0, 0, 160, 120);
    // The minimum size and the policy differ from a widget's defaults, so checkIdle() can tell
    // restored values from ones that were merely reset.
    stack->setMinimumSize(10, 10);
    stack->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Minimum);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // A first show stands at the end at once; what follows animates.
    stack->showAnimated(direction, QSize(160, 120), first, QSize(160, 120));
    QCOMPARE(stack->size(), QSize(160, 120));

    struct Sample {
        QSize size;
        bool pagesHidden;
        bool snapshotCurrent;
    };
    QVector<Sample> samples;
    // Takes a sample at each progress step, while the animation is still running. The page may be
    // null, so it is tested before the comparison with the current widget.
    connect(stack, &WynStackedWidget::visibilityProgressChanged, stack, [&] {
        QWidget* page = findAnimationPage(stack);
        samples.append({stack->size(), !first->isVisible() && !second->isVisible(),
                        page && stack->currentWidget() == page});
    });
    // A failing QVERIFY or QCOMPARE returns from this lambda only; the failure is recorded and the
    // test function carries on.
    const auto checkSamples = [&](const QSize& full) {
        // A jump straight to the end would give a single sample, so more than two prove that there
        // were frames in between.
        QVERIFY(samples.size() > 2);
        for (const Sample& sample : samples) {
            QVERIFY(sample.pagesHidden);
            QVERIFY(sample.snapshotCurrent);
            // Only one axis moves, and never beyond the full size.
            if (horizontal) {
                QCOMPARE(sample.size.height(), full.height());
                QVERIFY(sample.size.width() >= 0 && sample.size.width() <= full.width());
            } else {
                QCOMPARE(sample.size.width(), full.width());
                QVERIFY(sample.size.height() >= 0 && sample.size.height() <= full.height());
            }
        }
    };
    const auto checkIdle = [&] {
        QVERIFY(!findAnimationPage(stack));
        // Two pages are left, first and second, so the snapshot page has also been taken out of
        // the stack.
        QCOMPARE(stack->count(), 2);
        QCOMPARE(stack->minimumSize(), QSize(10, 10));
        QCOMPARE(stack->maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
        QCOMPARE(stack->sizePolicy(), QSizePolicy(QSizePolicy::Fixed, QSizePolicy::Minimum));
    };

    // No event loop or wait follows, so the call has to run the whole animation before it returns.
    stack->hideAnimated(direction);
    QVERIFY(!stack->isVisible());
    QCOMPARE(stack->currentWidget(), first);
    QCOMPARE(stack->visibilityProgress(), 0.0);
    checkSamples(QSize(160, 120));
    // The last step reaches zero on the moving axis and keeps the full extent on the other, for
    // example 0 by 120 for a horizontal hide.
    QCOMPARE(samples.last().size, horizontal ? QSize(0, 120) : QSize(160, 0));
    checkIdle();

    samples.clear();
    // The start is zero on the moving axis only. The end of 200 by 90 differs from the earlier 160
    // by 120, so a remembered old size would not pass.
    const QSize start = horizontal ? QSize(0, 90) : QSize(200, 0);
    const QSize end(200, 90);
    stack->showAnimated(direction, start, second, end);
    QVERIFY(stack->isVisible());
    QCOMPARE(stack->currentWidget(), second);
    QVERIFY(second->isVisible());
    QVERIFY(!first->isVisible());
    QCOMPARE(stack->visibilityProgress(), 1.0);
    checkSamples(end);
    QCOMPARE(samples.last().size, end);
    checkIdle();
}

void TestWynStackedWidget::showBeforeHideIsImmediate()
{
    QWidget window;
    auto* stack = new WynStackedWidget(&window);
    auto* page = new QWidget;
    // The first page added becomes the current one, so showing the other page has to change the
    // current widget.
    stack->addWidget(new QWidget);
    stack->addWidget(page);
    // A child hidden explicitly stays hidden when its window is shown, so the stack is still
    // invisible when showAnimated() is called.
    stack->hide();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QSignalSpy spy(stack, &WynStackedWidget::visibilityProgressChanged);
    stack->showAnimated(2, QSize(0, 50), page, QSize(100, 50));
    // The animation already stands at its end: one jump, no frames in between.
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toDouble(), 1.0);
    QVERIFY(stack->isVisible());
    QCOMPARE(stack->currentWidget(), page);
    QVERIFY(!findAnimationPage(stack));
}

QTEST_MAIN(TestWynStackedWidget)
#include "tst_wynstackedwidget.moc"
