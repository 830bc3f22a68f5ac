// List view and item delegate: the fitted size hint and its margins, a parent layout following
// added rows, animated and plain scrollTo, separator rows and row icons.

#include "painting/wyniconsprovider.h"
#include "widgets/wynitemdelegate.h"
#include "widgets/wynlistview.h"

#include <QPainter>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include <QtTest>

namespace {

const char* const IconPath = ":/wynui/subcontrols/close-10.svg";

// Every row gets a size hint 40 wide, the width fittedSizeHint() later looks for. appendRow()
// hands the item to the model, so nothing here has to delete it.
void addRows(QStandardItemModel& model, const QList<int>& heights)
{
    for (int height : heights) {
        auto* item = new QStandardItem(QStringLiteral("row"));
        item->setSizeHint(QSize(40, height));
        model.appendRow(item);
    }
}

} // namespace

// addColumn() and QFETCH pass values through the meta-type system, so QMargins must be declared to
// it. The macro has to stand outside any namespace and before the first use as a column type.
Q_DECLARE_METATYPE(QMargins)

class TestWynListView : public QObject {
    Q_OBJECT
private slots:
    // Runs once before the first test, so the provider exists by the time rowIcons() asks for an
    // icon.
    void initTestCase() { new WynIconsProvider(this); }
    void fittedSizeHint_data();
    void fittedSizeHint();
    void unfittedKeepsScrollAreaHint();
    void layoutFollowsAddedRows();
    void scrollTo_data();
    void scrollTo();
    void wheelGlidesOnlyWhenSmooth_data();
    void wheelGlidesOnlyWhenSmooth();
    void separatorRow();
    void rowIcons();
};

void TestWynListView::fittedSizeHint_data()
{
    QTest::addColumn<QList<int>>("heights");
    QTest::addColumn<int>("spacing");
    QTest::addColumn<QMargins>("margins");
    QTest::addColumn<int>("expected");
    // Spacing counts only between rows: 3 * 20 + 2 * 2 = 64.
    QTest::newRow("three of 20, spacing 2") << QList<int>{20, 20, 20} << 2 << QMargins() << 64;
    // An empty list asks for no height at all; even the top and bottom margins, 4 + 5, are left
    // out.
    QTest::newRow("no rows, no margins added") << QList<int>{} << 2 << QMargins(3, 4, 3, 5) << 0;
    QTest::newRow("one row, no spacing used") << QList<int>{20} << 7 << QMargins() << 20;
    // 10 + 30 for the rows, 1 for the single gap, and 4 + 5 for the top and bottom margins make
    // 50.
    QTest::newRow("margins added to rows") << QList<int>{10, 30} << 1 << QMargins(3, 4, 3, 5) << 50;
    QTest::newRow("mixed heights") << QList<int>{2, 20, 2} << 0 << QMargins() << 24;
}

void TestWynListView::fittedSizeHint()
{
    QFETCH(QList<int>, heights);
    QFETCH(int, spacing);
    QFETCH(QMargins, margins);
    QFETCH(int, expected);
    QStandardItemModel model;
    addRows(model, heights);
    WynListView view;
    view.setFitToContents(true);
    view.setModel(&model);
    view.setSpacing(spacing);
    view.setContentsMargins(margins);
    QCOMPARE(view.sizeHint().height(), expected);
    // The minimum hint must mirror the minimum size set on the widget, not the height fitted to
    // the rows.
    QCOMPARE(view.minimumSizeHint(), view.minimumSize());
    // The width has to hold the 40 pixel rows and the side margins. Without rows there is no width
    // to ask for, so that case is skipped.
    if (!heights.isEmpty())
        QVERIFY(view.sizeHint().width() >= margins.left() + margins.right() + 40);

    // The widget's own bounds still hold.
    view.setMaximumHeight(30);
    QCOMPARE(view.sizeHint().height(), qMin(expected, 30));
    // The cap is lifted before the minimum is set, so each bound is checked by itself. No data row
    // expects more than 64, so with a minimum of 100 the hint is 100 for all of them.
    view.setMaximumHeight(QWIDGETSIZE_MAX);
    view.setMinimumHeight(100);
    QCOMPARE(view.sizeHint().height(), qMax(expected, 100));
}

void TestWynListView::unfittedKeepsScrollAreaHint()
{
    QStandardItemModel model;
    addRows(model, {20, 20, 20});
    WynListView view;
    view.setModel(&model);
    // The reference is a Qt list view with the same frame and scroll bar policy. The qualified
    // call below bypasses virtual dispatch, so the hint comes from QAbstractScrollArea itself and
    // the three rows must have no influence on it.
    QListView plain;
    plain.setFrameShape(QFrame::NoFrame);
    plain.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QCOMPARE(view.sizeHint(), plain.QAbstractScrollArea::sizeHint());
    // From here on the defaults of a fresh view are pinned: not fitted, smooth scrolling, no
    // horizontal bar, no focus.
    QVERIFY(!view.fitToContents());
    QVERIFY(view.smoothScrolling());
    QCOMPARE(view.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(view.focusPolicy(), Qt::NoFocus);
}

void TestWynListView::layoutFollowsAddedRows()
{
    QStandardItemModel model;
    addRows(model, {20, 20});
    // Declared after the model, so the window and the view it owns are destroyed while the model
    // still exists.
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    // With this constraint the window follows the layout's size hint, so a new hint from the view
    // shows up as a new height. Otherwise the window could keep its old size when a row is added.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    auto* view = new WynListView(&window);
    view->setFitToContents(true);
    view->setModel(&model);
    view->setSpacing(2);
    layout->addWidget(view);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Two rows and one gap: 20 + 20 + 2. The layout reacts through events, hence the retrying
    // compare.
    QTRY_COMPARE(view->height(), 42);
    addRows(model, {20});
    // Only the model was touched, so the view itself must tell the layout about its new hint: 3 *
    // 20 + 2 * 2 = 64.
    QTRY_COMPARE(view->height(), 64);
}

void TestWynListView::scrollTo_data()
{
    QTest::addColumn<bool>("smooth");
    QTest::addColumn<int>("hint");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("expected");
    // Rows of 20 with spacing 2 in a 100 pixel viewport: the view puts row r at 2 + 24 r.
    QTest::newRow("smooth, below, bottom plus spacing at the bottom")
        << true << int(QAbstractItemView::EnsureVisible) << 10 << 2 + 24 * 10 + 20 + 2 - 100;
    QTest::newRow("smooth, at top, top minus spacing at the top")
        << true << int(QAbstractItemView::PositionAtTop) << 5 << 2 + 24 * 5 - 2;
    // Row 10 starts at 242. Centring 20 pixels in 100 leaves 40 above the row, so the bar ends at
    // 242 - 40 = 202.
    QTest::newRow("smooth, centred") << true << int(QAbstractItemView::PositionAtCenter) << 10 << 2 + 240 - 2 - 38;
    // The -1 is a filler: scrollTo() returns from its plain branch before it compares the end
    // position.
    QTest::newRow("plain, below") << false << int(QAbstractItemView::EnsureVisible) << 10 << -1;
    // Row 1 spans 26 to 46 and is already in view, so the bar must not move.
    QTest::newRow("smooth, visible stays") << true << int(QAbstractItemView::EnsureVisible) << 1 << 0;
}

void TestWynListView::scrollTo()
{
    QFETCH(bool, smooth);
    QFETCH(int, hint);
    QFETCH(int, row);
    QFETCH(int, expected);
    QStandardItemModel model;
    addRows(model, QVector<int>(30, 20).toList());
    WynListView view;
    view.setModel(&model);
    view.setSpacing(2);
    view.setSmoothScrolling(smooth);
    view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    view.resize(200, 100);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // The expected positions are worked out for a viewport of exactly 100 pixels; a frame or a
    // horizontal bar would shift them.
    QCOMPARE(view.viewport()->height(), 100);
    QScrollBar* bar = view.verticalScrollBar();
    QCOMPARE(bar->value(), 0);

    const QModelIndex index = model.index(row, 0);
    view.scrollTo(index, QAbstractItemView::ScrollHint(hint));
    if (!smooth) {
        // The plain view jumps at once and shows the whole row.
        QVERIFY(bar->value() > 0);
        QVERIFY(view.viewport()->rect().contains(view.visualRect(index)));
        return;
    }
    if (expected > 0)
        QVERIFY(bar->value() < expected); // moves over time, not at once
    QTRY_COMPARE(bar->value(), expected);
    // Waits on after the target is reached to catch an overshoot or a late move. For the row that
    // is already visible, the compare above passes at once, so this wait is the real check.
    QTest::qWait(50);
    QCOMPARE(bar->value(), expected);
}

void TestWynListView::wheelGlidesOnlyWhenSmooth_data()
{
    QTest::addColumn<bool>("smooth");
    QTest::newRow("smooth") << true;
    QTest::newRow("plain") << false;
}

// One notch: the smooth view leaves the bar where it is and glides there over the frames; the plain
// view takes the whole step at once.
void TestWynListView::wheelGlidesOnlyWhenSmooth()
{
    QFETCH(bool, smooth);
    QStandardItemModel model;
    addRows(model, QVector<int>(30, 20).toList());
    WynListView view;
    view.setModel(&model);
    view.setSmoothScrolling(smooth);
    view.resize(200, 100);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QScrollBar* bar = view.verticalScrollBar();
    QCOMPARE(bar->value(), 0);

    // An angle delta of 120 is one wheel notch, and the negative sign scrolls down. The pixel
    // delta stays empty, as with an ordinary mouse wheel.
    QWheelEvent e(QPointF(5, 5), QPointF(view.viewport()->mapToGlobal(QPoint(5, 5))), QPoint(), QPoint(0, -120),
                  Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(view.viewport(), &e);
    if (!smooth) {
        QVERIFY(bar->value() > 0);
        return;
    }
    // sendEvent() returns before the event loop runs again, so no animation frame can have moved
    // the bar yet. The retry below runs the loop and lets it glide.
    QCOMPARE(bar->value(), 0);
    QTRY_VERIFY(bar->value() > 0);
}

void TestWynListView::separatorRow()
{
    QStandardItemModel model;
    addRows(model, {20});
    auto* separator = new QStandardItem(QStringLiteral("SEPARATOR TEXT"));
    // This description is what makes the delegate treat the row as a separator. The item has no
    // size hint of its own, so the height of 2 comes from the delegate.
    separator->setData(QStringLiteral("separator"), Qt::AccessibleDescriptionRole);
    model.appendRow(separator);
    addRows(model, {20});

    WynListView view;
    auto* delegate = new WynItemDelegate(&view);
    delegate->setBackgroundColors(WynPainting::StateColors(Qt::white));
    delegate->setTextColors(WynPainting::StateColors(Qt::black));
    view.setItemDelegate(delegate);
    view.setModel(&model);
    view.setFitToContents(true);
    QStyleOptionViewItem option;
    QCOMPARE(delegate->sizeHint(option, model.index(1, 0)), QSize(0, 2));
    // Measuring the separator must not leave its text behind in the delegate.
    QVERIFY(delegate->text().isEmpty() || delegate->text() != QLatin1String("SEPARATOR TEXT"));

    view.resize(120, view.sizeHint().height());
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    const QRect line = view.visualRect(model.index(1, 0));
    QCOMPARE(line.height(), 2);
    const QImage image = view.viewport()->grab().toImage();
    // The row is two pixels high, and the line is drawn in the lower one. Sampling left, centre
    // and right shows that it runs across the full width.
    const int y = line.top() + 1;
    for (int x : {line.left(), line.center().x(), line.right()})
        QCOMPARE(image.pixelColor(x, y), QColor(0xDA, 0xDA, 0xDA));
    // The other half of the row stays unpainted: no text shows in a separator.
    QVERIFY(image.pixelColor(line.center().x(), line.top()) != QColor(Qt::black));
}

void TestWynListView::rowIcons()
{
    QStandardItemModel model;
    // Both rows carry the same text, so a difference in width can only come from the icon.
    auto* plain = new QStandardItem(QStringLiteral("plain"));
    auto* withIcon = new QStandardItem(QStringLiteral("plain"));
    withIcon->setData(QString::fromLatin1(IconPath), Qt::DecorationRole);
    model.appendRow(plain);
    model.appendRow(withIcon);

    WynItemDelegate delegate;
    delegate.setIconSize(QSize(10, 10));
    delegate.setSpacing(4);
    QStyleOptionViewItem option;
    const int plainWidth = delegate.sizeHint(option, model.index(0, 0)).width();
    const int iconWidth = delegate.sizeHint(option, model.index(1, 0)).width();
    QVERIFY2(iconWidth > plainWidth, "a row's decoration icon takes room");
    QVERIFY2(!delegate.hasIcon(), "the row's icon does not stay for the next row");
    // Measuring the first row again after the one with the icon must give the old width, which
    // shows that no icon state leaks between rows.
    QCOMPARE(delegate.sizeHint(option, model.index(0, 0)).width(), plainWidth);

    // A fixed icon serves every row, with or without a decoration of its own.
    delegate.setIconName(QString::fromLatin1(IconPath));
    const WynIcon fixed = delegate.icon();
    QVERIFY(!fixed.isNull());
    QCOMPARE(delegate.sizeHint(option, model.index(0, 0)).width(), iconWidth);
    // This row has a decoration of its own, yet the width grows by one icon only.
    QCOMPARE(delegate.sizeHint(option, model.index(1, 0)).width(), iconWidth);
    QImage image(80, 20, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    // No view fills in the option here, so paint() gets its rectangle and enabled state by hand.
    // The row painted has no decoration, and the fixed icon must still be set afterwards.
    option.rect = image.rect();
    option.state = QStyle::State_Enabled;
    delegate.paint(&painter, option, model.index(0, 0));
    QVERIFY(delegate.hasIcon());
    QCOMPARE(delegate.icon().path(), fixed.path());
}

// Supplies main() with an application object and runs the private slots. The moc output is
// included below because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(TestWynListView)
#include "tst_wynlistview.moc"
