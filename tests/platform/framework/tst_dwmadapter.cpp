// The frameless window's adapter: hit codes of borders, corners, title bar and client area at the
// device pixel ratio the run sets (registered at 1 and at 1.5), resize cursors over the borders,
// the clickable list and the blur and frame setters.

#include "platform/linux/dwmadapter.h"
#include "widgets/wynbutton.h"
#include "widgets/wyntitlebar.h"
#include "widgets/wynwindow.h"

#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QMouseEvent>
#include <QtTest>

namespace {

// Checks the hit codes, resize cursors and setters of the adapter behind a frameless window. Each
// test builds its own window with the DWM_API frame and asks the window's adapter directly or
// sends mouse events to its native handle. Hit tests take device pixels while widgets work in
// logical ones, so positions are scaled by the window's ratio first. spot() turns the names below
// into points that lie on or next to the edge of a border.
enum Spot { LeftMid, RightMid, TopMid, BottomMid, BottomLeft, BottomRight, TopLeft, TopRight, LeftEdgeExact,
            Centre, Outside, JustOutsideBorder };

// The device point of a spot of the window's rectangle (device pixels).
QPoint spot(const QRect& r, int border, Spot s)
{
    // right and bottom lie one past the last pixel, unlike QRect::right(). For a window at 100,
    // 100 of 300 by 200 they are 400 and 300.
    const int left = r.left(), top = r.top(), right = r.left() + r.width(), bottom = r.top() + r.height();
    const int midX = (left + right) / 2, midY = (top + bottom) / 2;
    switch (s) {
    // The innermost pixel of the left border. With left 100 and a border of 8 it is 107, and
    // JustOutsideBorder with 108 is the first one beyond it.
    case LeftMid: return {left + border - 1, midY};
    // The innermost pixel of the right border, 392 in the same window; the border covers 392 to
    // 399.
    case RightMid: return {right - border, midY};
    case TopMid: return {midX, top + 1};
    case BottomMid: return {midX, bottom - 1};
    case BottomLeft: return {left + 1, bottom - 1};
    case BottomRight: return {right - 1, bottom - border};
    case TopLeft: return {left + border - 1, top + border - 1};
    case TopRight: return {right - 1, top};
    case LeftEdgeExact: return {left, midY};
    case Centre: return {midX, midY + 20};
    case Outside: return {right + 5, midY};
    case JustOutsideBorder: return {left + border, midY};
    }
    // Reached only with a number that is no Spot, which is possible because the test data carries
    // plain integers.
    return {};
}

// Counts the presses that reach the object it is installed on. It returns false, so the events go
// on and the object behaves as it would without it.
struct PressCounter : QObject {
    int presses = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        presses += event->type() == QEvent::MouseButtonPress;
        return false;
    }
};

} // namespace

// The composition probe is static and outlives each window. setters() changes it, so that test
// must not leave its own probe to a test added after it.
class TestDwmAdapter : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // With a fixed answer the results do not depend on whether the machine has a compositing
        // manager.
        DwmAdapter::setCompositionProbe([] { return false; });
        // Makes sure that the scale has really been taken up. Otherwise the run at 1.5 could pass
        // while testing ratio 1 again.
        if (qgetenv("QT_SCALE_FACTOR") == "1.5")
            QCOMPARE(qApp->devicePixelRatio(), 1.5);
    }

    void hitTest_data()
    {
        QTest::addColumn<int>("flags");
        QTest::addColumn<bool>("fixedWidth");
        QTest::addColumn<int>("where");
        QTest::addColumn<int>("code");
        const int resizable = WynWindow::Resizable | WynWindow::HasTitleBar;
        QTest::newRow("left border") << resizable << false << int(LeftMid) << int(DwmAdapter::HTLEFT);
        QTest::newRow("right border") << resizable << false << int(RightMid) << int(DwmAdapter::HTRIGHT);
        // The title bar reaches up to the window's top edge, so the resize border has to be asked
        // before the caption.
        QTest::newRow("top border over the title bar") << resizable << false << int(TopMid) << int(DwmAdapter::HTTOP);
        QTest::newRow("bottom border") << resizable << false << int(BottomMid) << int(DwmAdapter::HTBOTTOM);
        QTest::newRow("bottom-left square") << resizable << false << int(BottomLeft) << int(DwmAdapter::HTBOTTOMLEFT);
        QTest::newRow("bottom-right square") << resizable << false << int(BottomRight) << int(DwmAdapter::HTBOTTOMRIGHT);
        QTest::newRow("top-left square") << resizable << false << int(TopLeft) << int(DwmAdapter::HTTOPLEFT);
        QTest::newRow("top-right square") << resizable << false << int(TopRight) << int(DwmAdapter::HTTOPRIGHT);
        QTest::newRow("just inside the border") << resizable << false << int(JustOutsideBorder) << int(DwmAdapter::HTCLIENT);
        QTest::newRow("client area") << resizable << false << int(Centre) << int(DwmAdapter::HTCLIENT);
        QTest::newRow("outside") << resizable << false << int(Outside) << int(DwmAdapter::HTNOWHERE);
        // A window whose width cannot change has no left or right border; the same pixel now
        // belongs to the client area.
        QTest::newRow("fixed width: no left border") << resizable << true << int(LeftMid) << int(DwmAdapter::HTCLIENT);
        // The corner loses its horizontal half and acts as plain bottom border.
        QTest::newRow("fixed width: bottom still") << resizable << true << int(BottomLeft) << int(DwmAdapter::HTBOTTOM);
        // Without resizing the outermost pixel column belongs to nothing, while the next row shows
        // that the rest of the former border is client area.
        QTest::newRow("not resizable: edge is nowhere") << int(WynWindow::HasTitleBar) << false << int(LeftEdgeExact)
                                                        << int(DwmAdapter::HTNOWHERE);
        QTest::newRow("not resizable: border is client") << int(WynWindow::HasTitleBar) << false << int(LeftMid)
                                                         << int(DwmAdapter::HTCLIENT);
    }
    void hitTest()
    {
        QFETCH(int, flags);
        QFETCH(bool, fixedWidth);
        QFETCH(int, where);
        QFETCH(int, code);
        WynWindow window(flags, nullptr, WynWindow::DWM_API);
        window.setGeometry(100, 100, 300, 200);
        // The layout of a resizable window would reset the bounds.
        if (fixedWidth) {
            window.layout()->setSizeConstraint(QLayout::SetNoConstraint);
            window.setFixedWidth(300);
        }
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Checks the row's precondition: the fixed width is still in force after showing, and the
        // other rows have none by accident.
        QCOMPARE(window.minimumWidth() == window.maximumWidth(), fixedWidth);
        DwmAdapter* adapter = window.dwmAdapter();
        QVERIFY(adapter);
        const qreal ratio = window.devicePixelRatioF();
        // The window's rectangle in device pixels. At a ratio of 1.5 it starts at 150, 150 and
        // measures 450 by 300.
        const QRect device(qRound(100 * ratio), qRound(100 * ratio), qRound(300 * ratio), qRound(200 * ratio));
        // The border's width in device pixels has a part that scales and a fixed one: 8 at a ratio
        // of 1 and 10 at 1.5.
        const int border = qRound(4 * ratio + 4);
        QCOMPARE(adapter->hitTest(spot(device, border, Spot(where)).x(), spot(device, border, Spot(where)).y()), code);
    }

    void titleBar()
    {
        WynWindow window(WynWindow::Resizable | WynWindow::HasTitleBar, nullptr, WynWindow::DWM_API);
        window.setGeometry(100, 100, 300, 200);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        DwmAdapter* adapter = window.dwmAdapter();
        const qreal ratio = window.devicePixelRatioF();
        // Global logical positions to device pixels, the unit that hitTest() expects.
        auto device = [ratio](const QPoint& p) { return QPoint(qRound(p.x() * ratio), qRound(p.y() * ratio)); };
        WynTitleBar* bar = window.titleBar();
        QWidget* close = bar->button(WynTitleBar::CloseButton);
        // The part of the button clear of the resize borders.
        const int border = qRound(4 * ratio + 4);
        // The close button may reach into the resize border at the top right, where a resize code
        // would be the right answer. The centre of what remains inside is surely on the button and
        // off the border.
        const QRect inner = QRect(device(window.pos()), QSize(qRound(300 * ratio), qRound(200 * ratio))).adjusted(border, border, -border, -border);
        const QRect button(device(close->mapToGlobal(QPoint())), QSize(qRound(close->width() * ratio), qRound(close->height() * ratio)));
        QVERIFY(inner.intersects(button));
        const QPoint onClose = inner.intersected(button).center();
        QCOMPARE(adapter->hitTest(onClose.x(), onClose.y()), int(DwmAdapter::HTCLIENT));
        const QPoint onLabel = device(bar->titleLabel()->mapToGlobal(bar->titleLabel()->rect().center()));
        QCOMPARE(adapter->hitTest(onLabel.x(), onLabel.y()), int(DwmAdapter::HTCAPTION));
        const QPoint bare = device(bar->mapToGlobal(QPoint(20, bar->height() - 3)));
        // A child at this place could claim the hit, so the bare bar is only checked where there
        // is none. The rounded device point is converted back, so that the very point being tested
        // is looked up.
        if (!bar->childAt(bar->mapFromGlobal(QPoint(qRound(bare.x() / ratio), qRound(bare.y() / ratio)))))
            QCOMPARE(adapter->hitTest(bare.x(), bare.y()), int(DwmAdapter::HTCAPTION));
        // A label added as clickable takes the click.
        adapter->addClickableWidget(bar->titleLabel());
        // Adding the same widget twice or a null pointer must do no harm.
        adapter->addClickableWidget(bar->titleLabel());
        adapter->addClickableWidget(nullptr);
        QCOMPARE(adapter->hitTest(onLabel.x(), onLabel.y()), int(DwmAdapter::HTCLIENT));

        // A button the program puts into the title bar once the window stands takes clicks too, also
        // on a part of it (its label); a window manager would otherwise start a move and eat the press.
        auto* actions = new QWidget;
        auto* added = new WynButton(actions);
        added->setGeometry(0, 0, 40, 28);
        // Clear of the resize border along the window's top.
        auto* part = new QLabel(QStringLiteral("x"), added);
        part->setGeometry(20, 14, 12, 12);
        bar->leftLayout()->addWidget(actions);
        actions->setFixedSize(40, 28);
        actions->show();
        // Lets the layout place the new widgets; before that, mapToGlobal() would give outdated
        // positions.
        QCoreApplication::processEvents();
        // Neither widget was passed to addClickableWidget(). The label is no button itself, so the
        // adapter has to recognise the button it sits in.
        for (QWidget* w : {static_cast<QWidget*>(added), static_cast<QWidget*>(part)}) {
            const QPoint on = device(w->mapToGlobal(w->rect().center()));
            QVERIFY2(adapter->hitTest(on.x(), on.y()) == int(DwmAdapter::HTCLIENT),
                     qPrintable(QStringLiteral("%1: %2").arg(w->metaObject()->className()).arg(adapter->hitTest(on.x(), on.y()))));
        }
    }

    void borderCursors()
    {
        WynWindow window(WynWindow::Resizable, nullptr, WynWindow::DWM_API);
        window.setGeometry(100, 100, 300, 200);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QWindow* handle = window.windowHandle();
        // Sends a made-up move straight to the native window handle, so neither a real pointer nor
        // its position plays a part.
        auto move = [&](const QPoint& global) {
            QMouseEvent event(QEvent::MouseMove, handle->mapFromGlobal(global), global, Qt::NoButton, Qt::NoButton,
                              Qt::NoModifier);
            QApplication::sendEvent(handle, &event);
        };
        // One pixel inside the left edge at 100 and halfway down, so only a horizontal resize is
        // possible.
        move(QPoint(101, 200));
        QVERIFY(QApplication::overrideCursor());
        QCOMPARE(QApplication::overrideCursor()->shape(), Qt::SizeHorCursor);
        // Two pixels inside the right edge at 400 and one below the top, which is the top right
        // corner with its rising diagonal.
        move(QPoint(398, 101));
        QCOMPARE(QApplication::overrideCursor()->shape(), Qt::SizeBDiagCursor);
        move(QPoint(250, 200));
        // The override cursor holds for the whole application, so it has to be taken back as soon
        // as the pointer leaves the border.
        QVERIFY(!QApplication::overrideCursor());

        // Without a window manager the resize cannot start: the press goes on to the window.
        PressCounter counter;
        window.installEventFilter(&counter);
        const QPoint border(101, 200);
        QMouseEvent press(QEvent::MouseButtonPress, handle->mapFromGlobal(border), border, Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(handle, &press);
        QCOMPARE(counter.presses, 1);
        // Completes the press, so no button counts as held down during the moves that follow.
        QMouseEvent release(QEvent::MouseButtonRelease, handle->mapFromGlobal(border), border, Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(handle, &release);
        // Maximised: the borders do nothing.
        window.showMaximized();
        // The window system may confirm the new state later, so it is polled.
        QTRY_VERIFY(window.isMaximized());
        // One pixel from the left edge, a place that gave the resize cursor in the normal state.
        move(window.geometry().topLeft() + QPoint(1, 100));
        QVERIFY(!QApplication::overrideCursor());
    }

    void setters()
    {
        WynWindow window(0, nullptr, WynWindow::DWM_API);
        DwmAdapter* adapter = window.dwmAdapter();
        // The default frame is one pixel on the left, right and bottom and none on top.
        QCOMPARE(adapter->frameMargins(), QMargins(1, 0, 1, 1));
        adapter->setEnableBlurBehind(true);
        QVERIFY(!adapter->isBlurBehindEnabled());
        DwmAdapter::setCompositionProbe([] { return true; });
        adapter->setEnableBlurBehind(true);
        // Blur stays off even when compositing is reported as available, so callers cannot count
        // on it after enabling it.
        QVERIFY(!adapter->isBlurBehindEnabled());
        DwmAdapter::setCompositionProbe([] { return false; });
        adapter->setExtendFrameIntoClientArea(QMargins(2, 2, 2, 2));
        QCOMPARE(adapter->frameMargins(), QMargins(2, 2, 2, 2));
        long result = 0;
        // The answer false leaves a native event to Qt's own handling. The null message shows that
        // the type alone is enough for that.
        QVERIFY(!adapter->nativeEvent("xcb_generic_event_t", nullptr, &result));
        // Offscreen there is no compositing manager.
        DwmAdapter::setCompositionProbe(nullptr);
        QVERIFY(!DwmAdapter::isCompositionEnabled());
    }
};

// Widgets need a full QApplication, which this macro creates before the tests run.
QTEST_MAIN(TestDwmAdapter)
#include "tst_dwmadapter.moc"
