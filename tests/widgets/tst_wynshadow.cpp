// The drawn shadow and the resize band of a frameless window: which renderer a window gets with
// and without a compositor, the band's zones, cursors and drags on every edge and corner against
// the minimum size, and the shadow's geometry and visibility.

#include "platform/linux/dwmadapter.h"
#include "widgets/resizer.h"
#include "widgets/shadowcontainer.h"
#include "widgets/wynwindow.h"

#include "logcapture.h"

#include <QApplication>
#include <QGraphicsDropShadowEffect>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QtTest>

namespace {

// Takes global positions and works out the local one from where the target is now. The band moves
// during a drag, so a local position fixed beforehand would drift. The event goes straight to the
// target, with no hit test by the window system, which lets a test press even in the band's hole.
void sendMouse(QWidget* target, QEvent::Type type, const QPoint& global, Qt::MouseButtons held)
{
    // A move is caused by no button, while press and release name the left one. "held" is the
    // state after the event, so a release passes NoButton.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, target->mapFromGlobal(global), global, button, held, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

// A window at (200, 150) of 300 x 200 with a minimum of 150 x 100; its band lies at (195, 145).
void prepare(WynWindow& window)
{
    // A resizable window's layout sets its minimum: the content asks for it.
    const int m = window.frameWidth();
    // The frame takes m on each side, so 2 * m is left out of the content's minimum and the whole
    // window ends up at 150 x 100.
    window.centralWidget()->setMinimumSize(150 - 2 * m, 100 - 2 * m);
    window.setGeometry(200, 150, 300, 200);
    window.show();
    QCOMPARE(window.minimumSize(), QSize(150, 100));
}

} // namespace

// Tests the window together with its two companions, the drag band and the drawn shadow, both
// separate widgets that follow its geometry. What a window gets is settled in its constructor from
// the requested renderer, the flags and the composition probe. That probe is shared by the whole
// process: it says yes from the start, one test changes it per row and sets it back, and the end
// removes it. Geometry tests start from prepare(), so their numbers all count from the same
// rectangle.
class TestWynShadow : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("wyn.shadowrenderer.debug=true"));
        // The probe answers in place of the system, so the result does not depend on a compositor
        // running where the test runs.
        DwmAdapter::setCompositionProbe([] { return true; });
        LogCapture log;
        WynWindow first(0);
        WynWindow second(0);
        // Two windows but one line: availability is logged once per process. This has to run
        // before any other test creates a window, which initTestCase guarantees.
        QCOMPARE(log.texts(QStringLiteral("wyn.shadowrenderer")).filter(QStringLiteral("DWM is available:")).size(), 1);
    }
    void cleanupTestCase()
    {
        // Null takes the replacement probe out again.
        DwmAdapter::setCompositionProbe(nullptr);
    }

    void rendererChoice_data()
    {
        QTest::addColumn<int>("requested");
        QTest::addColumn<bool>("resizable");
        QTest::addColumn<bool>("composition");
        QTest::addColumn<int>("renderer");
        QTest::addColumn<bool>("band");
        QTest::addColumn<bool>("shadow");
        QTest::addColumn<bool>("warned");
        const int dwm = WynWindow::DWM_API, custom = WynWindow::Custom_D2D_Compatible, none = WynWindow::Not_Set;
        // The window manager's renderer was asked for and is kept, so there is nothing to warn
        // about even without a compositor.
        QTest::newRow("window manager, no compositor") << dwm << true << false << dwm << false << false << false;
        QTest::newRow("default is the window manager") << int(WynWindow::Default) << true << true << dwm << false
                                                        << false << false;
        QTest::newRow("drawn, resizable") << custom << true << true << custom << true << true << false;
        // Without the Resizable flag there is nothing to drag, so the band is left out and the
        // shadow stays.
        QTest::newRow("drawn, fixed size: shadow only") << custom << false << true << custom << false << true << false;
        QTest::newRow("not set, resizable: band only") << none << true << true << none << true << false << false;
        // Neither band nor shadow is wanted, so the missing compositor does not matter: no
        // fallback and no warning.
        QTest::newRow("not set, fixed size: nothing") << none << false << false << none << false << false << false;
        QTest::newRow("drawn without compositor") << custom << true << false << dwm << false << false << true;
        // The band alone needs a compositor too. Not_Set on a resizable window therefore falls
        // back like the drawn shadow does.
        QTest::newRow("not set, resizable, without compositor") << none << true << false << dwm << false << false
                                                                 << true;
    }
    void rendererChoice()
    {
        QFETCH(int, requested);
        QFETCH(bool, resizable);
        QFETCH(bool, composition);
        QFETCH(int, renderer);
        QFETCH(bool, band);
        QFETCH(bool, shadow);
        QFETCH(bool, warned);
        DwmAdapter::setCompositionProbe([composition] { return composition; });
        // Listens before the window is built, as the warning comes from the constructor.
        LogCapture log;
        WynWindow window(resizable ? WynWindow::Resizable : 0, nullptr, WynWindow::ShadowRendererType(requested));
        // Set back before the first comparison. A failing QCOMPARE leaves the function, and a
        // probe left at false would change the windows of the tests after it.
        DwmAdapter::setCompositionProbe([] { return true; });
        QCOMPARE(int(window.shadowRendererType()), renderer);
        QCOMPARE(window.resizer() != nullptr, band);
        QCOMPARE(window.shadowContainer() != nullptr, shadow);
        // The adapter exists only with the window manager's renderer, including when that is the
        // result of a fallback.
        QCOMPARE(window.dwmAdapter() != nullptr, renderer == WynWindow::DWM_API);
        QCOMPARE(log.warnings().contains(QStringLiteral("Compositing is not available, use ShadowRendererType::DWM_API")),
                 warned);
        QVERIFY(window.windowFlags() & Qt::FramelessWindowHint);
        // Only a drawn shadow has a colour and a radius.
        QCOMPARE(window.shadowColor().isValid(), shadow);
        QCOMPARE(window.shadowBlurRadius(), shadow ? 20 : 0);
    }

    void zones_data()
    {
        QTest::addColumn<QPoint>("pos");
        QTest::addColumn<int>("zone");
        QTest::addColumn<int>("cursor");
        // A band of 310 x 210: ring of 8, corners of 11.
        QTest::newRow("top-left corner") << QPoint(10, 5) << int(Resizer::TopLeft) << int(Qt::SizeFDiagCursor);
        // The corner covers x from 0 to 10, so 11 is the first column of the plain edge.
        QTest::newRow("top edge next to the corner") << QPoint(11, 0) << int(Resizer::Top) << int(Qt::SizeVerCursor);
        // 310 - 11 = 299 is the first column of the right-hand corner, and y = 7 the last row of
        // the ring.
        QTest::newRow("top-right corner") << QPoint(299, 7) << int(Resizer::TopRight) << int(Qt::SizeBDiagCursor);
        QTest::newRow("bottom-left corner") << QPoint(0, 209) << int(Resizer::BottomLeft) << int(Qt::SizeBDiagCursor);
        QTest::newRow("bottom-right corner") << QPoint(309, 209) << int(Resizer::BottomRight) << int(Qt::SizeFDiagCursor);
        // 210 - 8 = 202 is the first row of the bottom ring.
        QTest::newRow("bottom edge") << QPoint(150, 202) << int(Resizer::Bottom) << int(Qt::SizeVerCursor);
        QTest::newRow("left edge") << QPoint(7, 100) << int(Resizer::Left) << int(Qt::SizeHorCursor);
        QTest::newRow("right edge") << QPoint(302, 100) << int(Resizer::Right) << int(Qt::SizeHorCursor);
        // The ring covers x from 0 to 7, so 8 is already the hole.
        QTest::newRow("hole") << QPoint(8, 100) << int(Resizer::None) << int(Qt::ArrowCursor);
        // 9 is below the corner size of 11 but not below the ring's 8. The ring decides first, so
        // the corner has the shape of an L and not of a square.
        QTest::newRow("corner square inside the hole") << QPoint(9, 9) << int(Resizer::None) << int(Qt::ArrowCursor);
        // The last column is 309.
        QTest::newRow("outside") << QPoint(310, 100) << int(Resizer::None) << int(Qt::ArrowCursor);
    }
    void zones()
    {
        QFETCH(QPoint, pos);
        QFETCH(int, zone);
        QFETCH(int, cursor);
        // The zone is a plain calculation from size and position; the cursor below needs a real
        // band to be moved over.
        QCOMPARE(int(Resizer::zoneAt(QSize(310, 210), pos)), zone);
        WynWindow window(WynWindow::Resizable, nullptr, WynWindow::Custom_D2D_Compatible);
        prepare(window);
        Resizer* band = window.resizer();
        QTRY_VERIFY(band->isVisible());
        // 5 beyond the window on each side. Of the ring of 8, the inner 3 therefore lie over the
        // window itself.
        QCOMPARE(band->geometry(), QRect(195, 145, 310, 210));
        // No button is held: the cursor changes on hovering, before any drag begins.
        sendMouse(band, QEvent::MouseMove, band->mapToGlobal(pos), Qt::NoButton);
        QCOMPARE(int(band->cursor().shape()), cursor);
    }

    void drag_data()
    {
        QTest::addColumn<QPoint>("press"); // global
        QTest::addColumn<QPoint>("delta");
        QTest::addColumn<QRect>("expected");
        // x = 198 is 3 inside the band. The right edge stays at 500, so moving the left one from
        // 200 to 150 makes the width 350.
        QTest::newRow("2 px outside the left edge, 50 left") << QPoint(198, 250) << QPoint(-50, 0)
                                                              << QRect(150, 150, 350, 200);
        // The 10 downwards are ignored, as a side edge changes the width only.
        QTest::newRow("right edge") << QPoint(501, 250) << QPoint(30, 10) << QRect(200, 150, 330, 200);
        QTest::newRow("top edge") << QPoint(350, 147) << QPoint(5, -20) << QRect(200, 130, 300, 220);
        // y = 348 is 203 in the band, past the ring's start at 202, although the window reaches
        // down to 350.
        QTest::newRow("bottom edge, inside the window") << QPoint(350, 348) << QPoint(0, 15) << QRect(200, 150, 300, 215);
        // 300 - 200 and 200 - 150 would leave 100 x 50, so both are held at 150 x 100. The corner
        // at (500, 350) stays put, which places the window at (350, 250). Without that rule a
        // window at its minimum would be pushed along by the mouse.
        QTest::newRow("top-left inward beyond the minimum") << QPoint(197, 147) << QPoint(200, 150)
                                                            << QRect(350, 250, 150, 100);
        QTest::newRow("top-right below the minimum width") << QPoint(502, 147) << QPoint(-200, 0)
                                                           << QRect(200, 150, 150, 200);
        // Each axis is limited by itself: the width grows by 10 to 310 while the height stops at
        // 100 with the top edge in place.
        QTest::newRow("bottom-left below the minimum height") << QPoint(197, 352) << QPoint(-10, -150)
                                                              << QRect(190, 150, 310, 100);
        QTest::newRow("bottom-right far inward") << QPoint(502, 352) << QPoint(-500, -500) << QRect(200, 150, 150, 100);
        QTest::newRow("press in the hole") << QPoint(350, 250) << QPoint(40, 40) << QRect(200, 150, 300, 200);
    }
    void drag()
    {
        QFETCH(QPoint, press);
        QFETCH(QPoint, delta);
        QFETCH(QRect, expected);
        WynWindow window(WynWindow::Resizable, nullptr, WynWindow::Custom_D2D_Compatible);
        prepare(window);
        Resizer* band = window.resizer();
        sendMouse(band, QEvent::MouseButtonPress, press, Qt::LeftButton);
        // The window already changes at this halfway point. The expected rectangle counts the
        // whole delta from the press, so the two moves must not add up: -25 and then -50 have to
        // end at -50, not at -75.
        sendMouse(band, QEvent::MouseMove, press + delta / 2, Qt::LeftButton);
        sendMouse(band, QEvent::MouseMove, press + delta, Qt::LeftButton);
        sendMouse(band, QEvent::MouseButtonRelease, press + delta, Qt::NoButton);
        QCOMPARE(window.geometry(), expected);
        // The band follows; after the release moves resize nothing.
        QCOMPARE(band->geometry(), expected.adjusted(-5, -5, 5, 5));
        // Without the button the same widget only hovers, so a further 30 must leave the geometry
        // as it was.
        sendMouse(band, QEvent::MouseMove, press + delta + QPoint(30, 30), Qt::NoButton);
        QCOMPARE(window.geometry(), expected);
    }

    // The minimum height follows the window's height for width.
    void dragHonoursHeightForWidth()
    {
        // At width 50 the needed height is 5000 / 50 = 100, just what the rectangle has, so the
        // drag goes through in full.
        const QRect r = Resizer::resized(Resizer::Left, QRect(0, 0, 100, 100), QPoint(50, 0), 10,
                                         [](int width) { return 5000 / width; });
        QCOMPARE(r, QRect(50, 0, 50, 100));
        // At width 100 the height may not go below 5000 / 100 = 50. A drag of 80 would leave 20,
        // so the top stops at 50 and the bottom stays at 100.
        const QRect top = Resizer::resized(Resizer::Top, QRect(0, 0, 100, 100), QPoint(0, 80), 10,
                                           [](int width) { return 5000 / width; });
        QCOMPARE(top, QRect(0, 50, 100, 50));
    }

    void shadowFollowsTheWindow()
    {
        WynWindow window(WynWindow::Resizable, nullptr, WynWindow::Custom_D2D_Compatible);
        ShadowContainer* shadow = window.shadowContainer();
        QCOMPARE(shadow->effect()->offset(), QPointF(0, 2));
        QCOMPARE(window.shadowBlurRadius(), 20);
        // The radius is set but nothing is shown yet, so the visible one is 0.
        QCOMPARE(window.visibleShadowBlurRadius(), 0);
        prepare(window);
        QTRY_VERIFY(shadow->isVisible());
        // The window grown by the radius of 20 on each side: 200 - 20, 150 - 20, 300 + 40 and 200
        // + 40.
        QCOMPARE(shadow->geometry(), QRect(180, 130, 340, 240));
        QTRY_COMPARE(shadow->innerWidget()->geometry(), QRect(20, 20, 300, 200));
        // The mask cuts out the window's own rectangle, which starts at (20, 20) inside the
        // shadow. The pixel just left of it still belongs to the shadow, so the shadow surrounds
        // the window and never covers it.
        QVERIFY(!shadow->mask().contains(QPoint(20, 20)));
        QVERIFY(shadow->mask().contains(QPoint(19, 20)));
        QCOMPARE(window.visibleShadowBlurRadius(), 20);

        window.setShadowBlurRadius(10);
        // The outer geometry follows at once; the inner widget is polled because it may be placed
        // a little later.
        QCOMPARE(shadow->geometry(), QRect(190, 140, 320, 220));
        QTRY_COMPARE(shadow->innerWidget()->geometry(), QRect(10, 10, 300, 200));
        window.setShadowColor(Qt::red);
        QCOMPARE(window.shadowColor(), QColor(Qt::red));
        window.move(0, 0);
        // Moving to the screen's corner gives negative positions, which must not be clamped, or
        // shadow and band would slip over the window. The band's margin of 5 does not depend on
        // the radius.
        QCOMPARE(shadow->geometry(), QRect(-10, -10, 320, 220));
        QCOMPARE(window.resizer()->geometry(), QRect(-5, -5, 310, 210));
    }

    void companionsHideWhileNotNormal()
    {
        WynWindow window(WynWindow::Resizable, nullptr, WynWindow::Custom_D2D_Compatible);
        prepare(window);
        QWidget* band = window.resizer();
        QWidget* shadow = window.shadowContainer();
        QTRY_VERIFY(band->isVisible() && shadow->isVisible());
        // Each state is left through showNormal() before the next, so every round also proves that
        // both companions come back. The checks poll because the window system may report a state
        // change late.
        window.showMaximized();
        QTRY_VERIFY(!band->isVisible() && !shadow->isVisible());
        QCOMPARE(window.visibleShadowBlurRadius(), 0);
        window.showNormal();
        QTRY_VERIFY(band->isVisible() && shadow->isVisible());
        window.showFullScreen();
        QTRY_VERIFY(!band->isVisible() && !shadow->isVisible());
        window.showNormal();
        QTRY_VERIFY(band->isVisible() && shadow->isVisible());
        window.showMinimized();
        QTRY_VERIFY(!band->isVisible() && !shadow->isVisible());
        window.showNormal();
        QTRY_VERIFY(band->isVisible() && shadow->isVisible());
        window.close();
        // Not polled: closing has to hide both before it returns.
        QVERIFY(!band->isVisible() && !shadow->isVisible());
    }

    // Minimising hides only the companions; closing hides every translucent window the window owns.
    void layeredOwnedWindows()
    {
        WynWindow window(WynWindow::Resizable, nullptr, WynWindow::Custom_D2D_Compatible);
        prepare(window);
        // The holder puts the overlay one level deeper, so finding it takes a search through all
        // descendants and not just the window's own children.
        auto* holder = new QWidget(window.centralWidget());
        auto* overlay = new QWidget(holder, Qt::Tool | Qt::FramelessWindowHint);
        // This attribute is what sets the overlay apart from the plain tool window below.
        overlay->setAttribute(Qt::WA_TranslucentBackground);
        overlay->setGeometry(220, 170, 50, 50);
        overlay->show();
        auto* plain = new QWidget(&window, Qt::Tool);
        plain->setGeometry(300, 170, 50, 50);
        plain->show();
        QTRY_VERIFY(window.resizer()->isVisible() && window.shadowContainer()->isVisible());

        WynWindow::dropLayeredWindows(&window, false);
        QVERIFY(!window.resizer()->isVisible() && !window.shadowContainer()->isVisible());
        QVERIFY(overlay->isVisible());
        QVERIFY(plain->isVisible());

        WynWindow::dropLayeredWindows(&window, true);
        QVERIFY(!overlay->isVisible());
        QVERIFY(plain->isVisible()); // not layered
    }

    void animatedMoveAndFade()
    {
        WynWindow window(WynWindow::Resizable, nullptr, WynWindow::Custom_D2D_Compatible);
        prepare(window);
        window.animateGeometry(QRect(10, 20, 200, 150), true, 50, true);
        // Compared with no wait, so a call with these arguments must return only once the move has
        // ended.
        QCOMPARE(window.geometry(), QRect(10, 20, 200, 150));
        // The shadow has to end at the target too: (10 - 20, 20 - 20) and 200 + 40 by 150 + 40.
        QCOMPARE(window.shadowContainer()->geometry(), QRect(-10, 0, 240, 190));
        window.animateGeometry(QRect(30, 40, 200, 150), false);
        QCOMPARE(window.pos(), QPoint(30, 40));

        WynWindow hidden(0);
        hidden.setIdleOpacity(0.8);
        hidden.resize(100, 100);
        hidden.setVisibleAnimated(true, true, 40, true);
        QVERIFY(hidden.isVisible());
        // The fade in ends at the idle opacity, not at 1.
        QCOMPARE(hidden.windowOpacity(), 0.8);
        hidden.setVisibleAnimated(false, false);
        QCOMPARE(hidden.windowOpacity(), 0.0);
        // Showing again starts from the idle opacity.
        hidden.setVisibleAnimated(true, false);
        QVERIFY(hidden.isVisible());
        QCOMPARE(hidden.windowOpacity(), 0.8);
    }
};

QTEST_MAIN(TestWynShadow)
#include "tst_wynshadow.moc"
