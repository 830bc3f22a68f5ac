// Where windows go: placement next to an anchor, fitting to the screen's available area, the flip
// to the opposite side, the show strategies, activation and the default geometry.
// The offscreen platform has one 800 x 600 screen at (0, 0).

#include "widgets/wynwindow.h"
#include "wynsettings.h"

#include <QApplication>
#include <QCursor>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Area-keeping content: the narrower, the higher.
class FlowWidget : public QWidget {
public:
    // The hint's height of 50 differs on purpose from heightForWidth(400) = 75, so preferredSize()
    // can tell which of the two was used.
    QSize sizeHint() const override { return {400, 50}; }
    bool hasHeightForWidth() const override { return true; }
    // Integer division, so the width must not be zero. Widths used by the tests: 400 gives 75, 300
    // gives 100, 200 gives 150 and 100 gives 300.
    int heightForWidth(int width) const override { return 30000 / width; }
};

} // namespace

// Slots ending in _data feed the slot of the same name, once per row. The expected rectangles are
// absolute and hold only for the screen checked in initTestCase(). The settings and main window
// providers are static and outlive a test, so the tests that install them clear them at their end.
class TestWynPlacement : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QCOMPARE(QGuiApplication::primaryScreen()->availableGeometry(), QRect(0, 0, 800, 600));
    }

    void placeRelative_data()
    {
        QTest::addColumn<QRect>("rect");
        // Sides are passed as Qt::Edge values: 1 top, 2 left, 4 right, 8 bottom. Alignments are
        // Qt::AlignmentFlag values: 1 left, 2 right, 4 horizontally centred, 8 justified, 0x20
        // top, 0x40 bottom, 0x80 vertically centred.
        QTest::addColumn<int>("side");
        QTest::addColumn<int>("alignment");
        // The x offset is the gap away from the anchor, whichever side is used; the y offset
        // shifts along the anchor's edge. In the first row the gap gives y = 120 + 2 and the shift
        // gives x = 100 + 3.
        QTest::addColumn<QPoint>("offsets");
        QTest::addColumn<QRect>("expected");
        const QRect r(0, 0, 30, 10);
        // The anchor is QRect(100, 100, 50, 20).
        QTest::newRow("below, left aligned, gap and shift") << r << 8 << 1 << QPoint(2, 3) << QRect(103, 122, 30, 10);
        QTest::newRow("above, right aligned") << r << 1 << 2 << QPoint() << QRect(120, 90, 30, 10);
        // The gap pushes further left: 100 - 30 - 5 = 65. Vertically, (20 - 10) / 2 = 5 below the
        // anchor's top.
        QTest::newRow("left of, vertically centred, gap") << r << 2 << 0x80 << QPoint(5, 0) << QRect(65, 105, 30, 10);
        QTest::newRow("right of, top aligned, negative shift") << r << 4 << 0x20 << QPoint(0, -4)
                                                               << QRect(150, 96, 30, 10);
        QTest::newRow("below, horizontally centred") << r << 8 << 4 << QPoint() << QRect(110, 120, 30, 10);
        // Two flags together match no single alignment, so x keeps the value 0 it came with, while
        // the side still sets y.
        QTest::newRow("combined alignment moves nothing along") << r << 8 << (1 | 0x20) << QPoint()
                                                                << QRect(0, 120, 30, 10);
        // Side 3 is no single edge, so x stays as it was; the alignment still applies: 120 - 10 =
        // 110.
        QTest::newRow("unknown side, bottom aligned") << r << 3 << 0x40 << QPoint() << QRect(0, 110, 30, 10);
        // Justified depends on where the rectangle already lies. Its top, 0, is above the anchor's
        // top, so the bottom edges are lined up: 120 - 10 = 110.
        QTest::newRow("right of, justified, grows down to the anchor") << r << 4 << 8 << QPoint()
                                                                       << QRect(150, 110, 30, 10);
        // Here the top, 105, is already past the anchor's top at 100, so the top edges are lined
        // up instead. The size stays the same in both cases.
        QTest::newRow("right of, justified, top follows the anchor") << QRect(0, 105, 30, 10) << 4 << 8 << QPoint()
                                                                     << QRect(150, 100, 30, 10);
        QTest::newRow("below, justified, left of the rect") << QRect(200, 0, 30, 10) << 8 << 8 << QPoint()
                                                            << QRect(100, 120, 30, 10);
    }
    void placeRelative()
    {
        QFETCH(QRect, rect);
        QFETCH(int, side);
        QFETCH(int, alignment);
        QFETCH(QPoint, offsets);
        QFETCH(QRect, expected);
        QCOMPARE(WynWidget::placeRelative(rect, QRect(100, 100, 50, 20), side, alignment, offsets), expected);
    }

    void fitToScreen_data()
    {
        QTest::addColumn<QRect>("rect");
        QTest::addColumn<int>("step");
        QTest::addColumn<int>("margin");
        QTest::addColumn<QRect>("expected");
        // A step of 1 and no margin leave no remainder, so the rows up to the step tests show
        // plain clamping. For example, 750 + 100 passes the right edge at 800, so x becomes 700.
        QTest::newRow("inside") << QRect(10, 10, 100, 100) << 1 << 0 << QRect(10, 10, 100, 100);
        QTest::newRow("beyond the left") << QRect(-20, 10, 100, 100) << 1 << 0 << QRect(0, 10, 100, 100);
        QTest::newRow("beyond the right") << QRect(750, 10, 100, 100) << 1 << 0 << QRect(700, 10, 100, 100);
        // Moving alone cannot make this fit, so the width is cut to the 800 available.
        QTest::newRow("wider than the screen") << QRect(-50, 0, 900, 100) << 1 << 0 << QRect(0, 0, 800, 100);
        QTest::newRow("beyond the bottom") << QRect(10, 550, 100, 100) << 1 << 0 << QRect(10, 500, 100, 100);
        QTest::newRow("above the top") << QRect(10, -30, 100, 100) << 1 << 0 << QRect(10, 0, 100, 100);
        QTest::newRow("step divides the height") << QRect(10, 0, 100, 100) << 20 << 0 << QRect(10, 0, 100, 100);
        // The usable height is a whole number of steps: 85 * 7 = 595. The 5 pixels left over are
        // taken off at the top, so y may not be less than 5.
        QTest::newRow("step 7: top limit 600 % 7") << QRect(10, 0, 100, 100) << 7 << 0 << QRect(10, 5, 100, 100);
        // The margin is taken off twice, 600 - 2 * 10 = 580, and 580 % 7 = 6. Only that remainder
        // becomes the top limit; the margin itself is not added to y.
        QTest::newRow("step 7, margin 10: 580 % 7") << QRect(10, 0, 100, 100) << 7 << 10 << QRect(10, 6, 100, 100);
        // Cut to the 595 pixels that hold whole steps, starting below the remainder of 5.
        QTest::newRow("taller than the stepped area") << QRect(10, 0, 100, 700) << 7 << 0 << QRect(10, 5, 100, 595);
    }
    void fitToScreen()
    {
        QFETCH(QRect, rect);
        QFETCH(int, step);
        QFETCH(int, margin);
        QFETCH(QRect, expected);
        QCOMPARE(WynWidget::fitToScreen(rect, rect, step, margin), expected);
    }

    // Below the anchor unless that covers it; then above, and the side used is returned.
    void placeNextTo_data()
    {
        QTest::addColumn<QRect>("anchor");
        QTest::addColumn<int>("side");
        QTest::addColumn<int>("usedSide");
        QTest::addColumn<QRect>("expected");
        QTest::newRow("room below") << QRect(300, 100, 50, 20) << 8 << 8 << QRect(300, 120, 100, 80);
        // Below, the popup would need 570 + 80 = 650 and be pushed back up over the anchor. Above
        // it fits: 550 - 80 = 470, and side 1 is returned.
        QTest::newRow("near the bottom: flipped above") << QRect(300, 550, 50, 20) << 8 << 1 << QRect(300, 470, 100, 80);
        // 780 + 100 passes the right edge, so the popup goes to the left: 750 - 100 = 650,
        // reported as side 2.
        QTest::newRow("near the right: flipped left") << QRect(750, 300, 30, 20) << 4 << 2 << QRect(650, 300, 100, 80);
        // The anchor fills the screen, so flipping would not help. The requested side is kept and
        // the popup is only fitted: 600 - 80 = 520.
        QTest::newRow("no room either side keeps the side") << QRect(0, 0, 800, 600) << 8 << 8 << QRect(0, 520, 100, 80);
    }
    void placeNextTo()
    {
        QFETCH(QRect, anchor);
        QFETCH(int, side);
        QFETCH(int, usedSide);
        QFETCH(QRect, expected);
        WynWindow popup(0);
        popup.setFixedSize(100, 80);
        popup.move(300, 0);
        // The alignment runs along the anchor's edge: left for a popup above or below, top for one
        // at the left or right.
        const int alignment = (side == 1 || side == 8) ? int(Qt::AlignLeft) : int(Qt::AlignTop);
        QCOMPARE(popup.placeNextTo(anchor, side, alignment, false), usedSide);
        QCOMPARE(popup.geometry(), expected);
        // Nothing here calls show(), so placeNextTo() has to show the window itself.
        QVERIFY(popup.isVisible());
        // A visible window is moved there as well.
        QCOMPARE(popup.placeNextTo(anchor, side, alignment, false), usedSide);
        QCOMPARE(popup.geometry(), expected);
    }

    void preferredSize_data()
    {
        QTest::addColumn<QSize>("minimum");
        QTest::addColumn<QSize>("maximum");
        QTest::addColumn<QSize>("expected");
        QTest::newRow("hint width, height for it") << QSize(0, 0) << QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX) << QSize(400, 75);
        QTest::newRow("narrowed by the maximum") << QSize(0, 0) << QSize(200, QWIDGETSIZE_MAX) << QSize(200, 150);
        // Width 300 despite the maximum of 200, and the height follows the width finally chosen:
        // 30000 / 300 = 100.
        QTest::newRow("minimum wins over maximum") << QSize(300, 0) << QSize(200, QWIDGETSIZE_MAX) << QSize(300, 100);
        // The width of 100 asks for a height of 300, which the maximum then cuts to 200.
        QTest::newRow("height bounded") << QSize(0, 0) << QSize(100, 200) << QSize(100, 200);
    }
    void preferredSize()
    {
        QFETCH(QSize, minimum);
        QFETCH(QSize, maximum);
        QFETCH(QSize, expected);
        FlowWidget widget;
        widget.setMaximumSize(maximum);
        widget.setMinimumSize(minimum);
        QCOMPARE(WynWindow::preferredSize(&widget), expected);
    }

    void cursorPosNearTheRightEdge()
    {
        // A 200 wide window at x = 780 would end at 980, so it is moved left to 600. It still
        // covers the cursor, which the check after the geometry relies on.
        QCursor::setPos(780, 100);
        WynWindow window(WynWindow::Resizable);
        window.resize(200, 100);
        window.showAndActivate(WynWindow::CursorPos);
        QCOMPARE(window.geometry(), QRect(600, 100, 200, 100));
        QVERIFY(WynWindow::isUnderCursor(&window));
        window.hide();
        // Hiding leaves the geometry as it was, so visibility must count as well as position.
        QVERIFY(!WynWindow::isUnderCursor(&window));
    }

    void centredOnMinimisedParent()
    {
        WynWindow parent(WynWindow::Resizable);
        parent.setGeometry(100, 100, 400, 300);
        parent.show();
        QVERIFY(QTest::qWaitForWindowExposed(&parent));
        parent.showMinimized();
        // The minimised state has to be reached first; otherwise the later check for a restored
        // parent could pass without any restoring.
        QTRY_VERIFY(parent.windowState() & Qt::WindowMinimized);
        WynWindow dialog(WynWindow::Resizable, &parent);
        dialog.resize(200, 100);
        dialog.showAndActivate(WynWindow::CenteredOnParent);
        QTRY_VERIFY(!(parent.windowState() & Qt::WindowMinimized));
        QCOMPARE(dialog.geometry().center(), parent.geometry().center());
    }

    void centredWithoutParentOnThePrimaryScreen()
    {
        WynWindow dialog(WynWindow::Resizable);
        dialog.setMinimumSize(300, 120);
        dialog.setGeometry(0, 0, 100, 100);
        // Centred on the 800 x 600 screen: (800 - 300) / 2 = 250 and (600 - 120) / 2 = 240.
        dialog.showAndActivate(WynWindow::CenteredOnParent);
        // Grown to its minimum size first.
        QCOMPARE(dialog.geometry(), QRect(250, 240, 300, 120));
    }

    // An already visible window: only the activation rule decides (showing activates offscreen).
    // The main window remembers its screen; a dialog without a parent centres on that screen, or on
    // the primary one when the remembered screen is gone.
    void lastScreen()
    {
        // Declared before the settings, so the directory is removed only after they are destroyed.
        QTemporaryDir dir;
        WynSettings settings(dir.filePath("test.ini"), QSettings::IniFormat);
        WynWindow::setSettingsProvider([&settings] { return &settings; });
        WynWindow main(WynWindow::Resizable);
        main.setGeometry(10, 10, 200, 100);
        // A marker no real screen has here, so it shows whether writeState() touched the value.
        settings.set_lastScreen(3);
        main.writeState();
        QCOMPARE(settings.get_lastScreen(), 3); // not the main window yet
        WynWindow::setMainWindowProvider([&main] { return &main; });
        main.writeState();
        QCOMPARE(settings.get_lastScreen(), 0);

        // There is no screen 7, so the dialog falls back to the primary one: (800 - 100) / 2 = 350
        // and (600 - 60) / 2 = 270.
        settings.set_lastScreen(7);
        WynWindow dialog(WynWindow::Resizable);
        dialog.setGeometry(0, 0, 100, 60);
        dialog.showAndActivate(WynWindow::CenteredOnParent);
        QCOMPARE(dialog.geometry(), QRect(350, 270, 100, 60));
        // Both lambdas refer to locals of this test, so they must be gone before those are
        // destroyed.
        WynWindow::setMainWindowProvider(nullptr);
        WynWindow::setSettingsProvider(nullptr);
    }

    void activation()
    {
        WynWindow quiet(WynWindow::Resizable);
        quiet.resize(200, 100);
        quiet.show();
        WynWindow other(WynWindow::Resizable);
        other.resize(200, 100);
        other.show();
        other.activateWindow();
        QTRY_VERIFY(other.isActiveWindow());

        quiet.setShowWithoutActivating(true);
        quiet.showAndActivate(WynWindow::NoChange, true);
        // That something does not happen cannot be polled for, so a fixed time passes before both
        // windows are checked. The flag has to win over the true passed above.
        QTest::qWait(150);
        QVERIFY(!quiet.isActiveWindow());
        QVERIFY(other.isActiveWindow());

        quiet.setShowWithoutActivating(false);
        quiet.showAndActivate(WynWindow::NoChange, true);
        QTRY_VERIFY(quiet.isActiveWindow());
        other.showAndActivate(WynWindow::NoChange, false);
        QTRY_VERIFY(other.isActiveWindow());
    }

    // A window placed or sized by code keeps that without saved geometry; rejected data counts as none.
    void defaultGeometry()
    {
        QTemporaryDir dir;
        QSettings settings(dir.filePath("test.ini"), QSettings::IniFormat);
        WynWindow::setSettingsProvider([&settings] { return &settings; });
        // The key is the object name followed by "_Geometry", which ties this entry to the window
        // named Broken below.
        settings.setValue(QStringLiteral("Broken_Geometry"), QByteArray("not a geometry"));

        WynWindow broken(WynWindow::Resizable);
        broken.setObjectName(QStringLiteral("Broken"));
        broken.setMinimumSize(220, 110);
        // Only the presence of an entry counts here, even though readState() goes on to reject its
        // content and centres the window at its minimum size.
        QVERIFY(broken.hasSavedGeometry());
        broken.readState();
        QCOMPARE(broken.geometry(), QRect(290, 245, 220, 110));

        WynWindow sized(WynWindow::Resizable);
        sized.setObjectName(QStringLiteral("Sized"));
        sized.setMinimumSize(100, 50);
        sized.resize(333, 222);
        sized.readState();
        QCOMPARE(sized.size(), QSize(333, 222));
        // The size set by code is kept and only the position is chosen. The centre of 0 to 799 by
        // 0 to 599 is (399, 299) in QRect's integer arithmetic.
        QCOMPARE(sized.geometry().center(), QPoint(399, 299));

        WynWindow moved(WynWindow::Resizable);
        moved.setObjectName(QStringLiteral("Moved"));
        moved.setMinimumSize(100, 50);
        moved.move(10, 20);
        moved.readState();
        // The position set by code is kept, and the size, never set, becomes the minimum.
        QCOMPARE(moved.geometry(), QRect(10, 20, 100, 50));

        // The unnamed window keeps its geometry under "_Geometry".
        WynWindow unnamed(WynWindow::Resizable);
        unnamed.setGeometry(40, 50, 260, 140);
        unnamed.writeState();
        QVERIFY(settings.contains(QStringLiteral("_Geometry")));
        WynWindow again(WynWindow::Resizable);
        again.readState();
        QCOMPARE(again.geometry(), QRect(40, 50, 260, 140));
        WynWindow::setSettingsProvider(nullptr);
    }
};

QTEST_MAIN(TestWynPlacement)
#include "tst_wynplacement.moc"
