// Qt mouse events to messages: the message table, click orders, the hit test and its
// transparent zones, wheel, capture, leave tracking and cursors.
#include "recorder.h"

#include <QTest>
#include <QWheelEvent>

namespace {

// Sends made-up Qt mouse, wheel and leave events to the widgets behind native windows and compares
// the messages their common procedure logs, along with order and parameters. Fixture lays two
// layer windows, one of a class with CS_DBLCLKS and one without, over an EventSink, so an event
// can be followed either into Recorder's log or into the Qt widget beneath. Hooks answer the hit
// test, the wheel or WM_SETCURSOR where a case needs something other than the default. Capture,
// leave tracking and the current cursor outlive a single event, so the order of steps within a
// case matters.
const wchar_t* kPlain = L"MousePlain";
const wchar_t* kDouble = L"MouseDouble";

// Records the mouse events a plain Qt widget receives.
class EventSink : public QWidget {
public:
    using QWidget::QWidget;
    struct Seen {
        QEvent::Type type;
        QPoint pos;
    };
    QList<Seen> seen;
    // Kept apart from seen, so wheel events do not disturb the counts of button and move events.
    int wheels = 0;

protected:
    // The handlers do not call the base class, which would ignore the event and let Qt pass it on
    // to the parent. A press on the sink beneath therefore stays there and does not reach host.
    void mousePressEvent(QMouseEvent* e) override { seen << Seen{e->type(), e->pos()}; }
    void mouseReleaseEvent(QMouseEvent* e) override { seen << Seen{e->type(), e->pos()}; }
    void mouseMoveEvent(QMouseEvent* e) override { seen << Seen{e->type(), e->pos()}; }
    void wheelEvent(QWheelEvent* e) override
    {
        ++wheels;
        e->accept();
    }
};

// A top-level host with a sink under a layer window that covers it from (10, 10).
struct Fixture {
    // A sink itself, because wheelLeftForTheQtParent counts the wheel events that come up to the
    // parent.
    EventSink host;
    EventSink* beneath = nullptr;
    HWND plain = nullptr;
    HWND dbl = nullptr;
    QWidget* plainWidget = nullptr;

    Fixture()
    {
        host.resize(300, 200);
        beneath = new EventSink(&host);
        // Fills the host and is created first, so the layer windows lie above it.
        beneath->setGeometry(0, 0, 300, 200);
        // Qt withholds moves without a button from a widget that does not track the mouse; the
        // hover into the transparent strip needs one to arrive.
        beneath->setMouseTracking(true);
        plain = createChild(kPlain, HwndFromWidget(&host), 10, 10, 200, 100);
        dbl = createChild(kDouble, HwndFromWidget(&host), 10, 120, 200, 60);
        plainWidget = WidgetFromHwnd(plain);
        host.show();
        // Creating and showing the windows is logged too; each case has to start from an empty
        // log.
        Recorder::log.clear();
    }
};

// The position in the form that WM_NCHITTEST and the wheel messages carry in lParam, made from
// Qt's global position.
QPoint screenPoint(QWidget* w, const QPoint& local)
{
    return DeviceFromGlobal(w->mapToGlobal(local));
}

} // namespace

class TestWinMouse : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        registerTestClass(kPlain);
        // The same procedure with one style more: only this class may receive double-click
        // messages.
        registerTestClass(kDouble, CS_DBLCLKS);
    }
    void init() { Recorder::reset(); }
    // A hook left behind would answer for the next case with references to locals that are gone.
    void cleanup() { Recorder::reset(); }

    void packing_data();
    void packing();
    void messageTable_data();
    void messageTable();
    void doubleClickOrder_data();
    void doubleClickOrder();
    void transparentZoneSendsThePressBeneath();
    void nowhereDropsTheEvent();
    void wheel_data();
    void wheel();
    void wheelLeftForTheQtParent();
    void captureAndCaptureChanged();
    void captureEndsWhenHidden();
    void leaveTracking();
    void cursorFromSetCursorMessage();
};

void TestWinMouse::packing_data()
{
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");
    QTest::addColumn<qlonglong>("packed");
    QTest::newRow("origin") << 0 << 0 << 0LL;
    // x goes into the low word and y into the high word: 5 and 7 give 0x00070005.
    QTest::newRow("positive") << 5 << 7 << 0x00070005LL;
    // Each half becomes 0xFFFF. As a 64-bit value the result must be the positive 0xFFFFFFFF and
    // not -1.
    QTest::newRow("minus one") << -1 << -1 << 0xFFFFFFFFLL;
    // -20 is 0xFFEC in 16 bits and 30 is 0x001E.
    QTest::newRow("left of the window") << -20 << 30 << 0x001EFFECLL;
    // The two ends of what a signed 16-bit half can hold.
    QTest::newRow("extremes") << -32768 << 32767 << 0x7FFF8000LL;
}

void TestWinMouse::packing()
{
    QFETCH(int, x);
    QFETCH(int, y);
    QFETCH(qlonglong, packed);
    const LPARAM l = MAKELPARAM(x, y);
    QCOMPARE(qlonglong(l), packed); // zero-extended: the upper 32 bits stay 0
    // Unpacking has to restore the sign of each half: 0xFFEC must give -20, not 65516.
    QCOMPARE(GET_X_LPARAM(l), x);
    QCOMPARE(GET_Y_LPARAM(l), y);
    // The wheel delta sits in the high word, where -120 is 0xFF88; its sign must not spill into
    // the upper 32 bits.
    const WPARAM w = MAKEWPARAM(0, -120);
    QCOMPARE(GET_WHEEL_DELTA_WPARAM(w), SHORT(-120));
    QCOMPARE(w >> 32, WPARAM(0));
}

void TestWinMouse::messageTable_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("button");
    QTest::addColumn<int>("buttons");
    QTest::addColumn<int>("mods");
    QTest::addColumn<QPoint>("pos");
    QTest::addColumn<bool>("doubleClass");
    QTest::addColumn<uint>("msg");
    QTest::addColumn<qulonglong>("wParam");
    // True where WM_NCHITTEST and WM_SETCURSOR must come ahead of the mouse message.
    QTest::addColumn<bool>("hitTested");

    // Plain integers, since the columns are of type int; messageTable casts them back to the Qt
    // types.
    const int none = Qt::NoButton, left = Qt::LeftButton, right = Qt::RightButton, middle = Qt::MiddleButton;
    const int back = Qt::BackButton, forward = Qt::ForwardButton;
    const int press = QEvent::MouseButtonPress, release = QEvent::MouseButtonRelease;
    const int move = QEvent::MouseMove, dbl = QEvent::MouseButtonDblClick;
    const int shiftCtrl = Qt::ShiftModifier | Qt::ControlModifier;
    QTest::newRow("move") << move << none << none << 0 << QPoint(5, 7) << false << uint(WM_MOUSEMOVE) << 0ULL << true;
    // Alt has no MK_ flag, so only Shift and Ctrl are left in wParam.
    QTest::newRow("move shift ctrl alt") << move << none << none << int(shiftCtrl | Qt::AltModifier) << QPoint(5, 7) << false
                                         << uint(WM_MOUSEMOVE) << qulonglong(MK_SHIFT | MK_CONTROL) << true;
    // On a press Qt's set of buttons already contains the new button, on a release it no longer
    // does: MK_LBUTTON here, 0 in the next row.
    QTest::newRow("left down") << press << left << left << 0 << QPoint(1, 2) << false << uint(WM_LBUTTONDOWN)
                               << qulonglong(MK_LBUTTON) << true;
    // Releases go to the window without a hit test, and so does the move with a button held
    // further down.
    QTest::newRow("left up") << release << left << none << 0 << QPoint(1, 2) << false << uint(WM_LBUTTONUP) << 0ULL
                             << false;
    QTest::newRow("right down, left held") << press << right << (left | right) << 0 << QPoint(3, 3) << false
                                           << uint(WM_RBUTTONDOWN) << qulonglong(MK_LBUTTON | MK_RBUTTON) << true;
    QTest::newRow("right up") << release << right << none << 0 << QPoint(3, 3) << false << uint(WM_RBUTTONUP) << 0ULL
                              << false;
    QTest::newRow("middle down") << press << middle << middle << 0 << QPoint(3, 3) << false << uint(WM_MBUTTONDOWN)
                                 << qulonglong(MK_MBUTTON) << true;
    QTest::newRow("middle up ctrl") << release << middle << none << int(Qt::ControlModifier) << QPoint(3, 3) << false
                                    << uint(WM_MBUTTONUP) << qulonglong(MK_CONTROL) << false;
    // The low word lists what is held, the high word names the X button that changed. In the next
    // row nothing is held any more, yet XBUTTON2 is still named.
    QTest::newRow("back down") << press << back << back << 0 << QPoint(3, 3) << false << uint(WM_XBUTTONDOWN)
                               << qulonglong(MAKEWPARAM(MK_XBUTTON1, XBUTTON1)) << true;
    QTest::newRow("forward up") << release << forward << none << 0 << QPoint(3, 3) << false << uint(WM_XBUTTONUP)
                                << qulonglong(MAKEWPARAM(0, XBUTTON2)) << false;
    // Left of and above the window: -20 and -5 have to survive packing, as 0xFFFBFFEC.
    QTest::newRow("drag outside, negative") << move << none << left << 0 << QPoint(-20, -5) << false
                                            << uint(WM_MOUSEMOVE) << qulonglong(MK_LBUTTON) << false;
    // A class without the style gets the double click as a second ordinary press.
    QTest::newRow("double click, no CS_DBLCLKS") << dbl << left << left << 0 << QPoint(4, 4) << false
                                                 << uint(WM_LBUTTONDOWN) << qulonglong(MK_LBUTTON) << true;
    QTest::newRow("double click, CS_DBLCLKS") << dbl << left << left << 0 << QPoint(4, 4) << true
                                              << uint(WM_LBUTTONDBLCLK) << qulonglong(MK_LBUTTON) << true;
    QTest::newRow("right double click, CS_DBLCLKS") << dbl << right << right << 0 << QPoint(4, 4) << true
                                                    << uint(WM_RBUTTONDBLCLK) << qulonglong(MK_RBUTTON) << true;
}

void TestWinMouse::messageTable()
{
    QFETCH(int, type);
    QFETCH(int, button);
    QFETCH(int, buttons);
    QFETCH(int, mods);
    QFETCH(QPoint, pos);
    QFETCH(bool, doubleClass);
    QFETCH(uint, msg);
    QFETCH(qulonglong, wParam);
    QFETCH(bool, hitTested);
    Fixture f;
    const HWND target = doubleClass ? f.dbl : f.plain;
    QWidget* widget = WidgetFromHwnd(target);
    sendMouse(widget, QEvent::Type(type), pos, Qt::MouseButton(button), Qt::MouseButtons(buttons),
              Qt::KeyboardModifiers(mods));

    QList<Recorded> expected;
    // The hit test carries the screen position, the mouse message the position in the window, so
    // the two expected lParam values are built from different points.
    const QPoint screen = screenPoint(widget, pos);
    if (hitTested) {
        expected << Recorded{target, WM_NCHITTEST, 0, MAKELPARAM(screen.x(), screen.y())};
        // The hit code is in the low word and the message that caused it in the high word:
        // HTCLIENT (1) with WM_LBUTTONDOWN (0x0201) gives 0x02010001.
        expected << Recorded{target, WM_SETCURSOR, reinterpret_cast<WPARAM>(target), MAKELPARAM(HTCLIENT, msg)};
    }
    expected << Recorded{target, msg, WPARAM(wParam), MAKELPARAM(pos.x(), pos.y())};
    // The whole log is compared, not a filtered part, so any additional message fails the row.
    QCOMPARE(int(Recorder::log.size()), expected.size());
    for (int i = 0; i < expected.size(); ++i) {
        const Recorded& got = Recorder::log[i];
        QCOMPARE(got.hwnd, expected[i].hwnd);
        QCOMPARE(got.msg, expected[i].msg);
        QCOMPARE(got.wParam, expected[i].wParam);
        QCOMPARE(got.lParam, expected[i].lParam);
    }
    // A hit in the client area must not leak through to the Qt widget beneath.
    QVERIFY(f.beneath->seen.isEmpty());
}

void TestWinMouse::doubleClickOrder_data()
{
    QTest::addColumn<bool>("doubleClass");
    QTest::addColumn<QList<uint>>("expected");
    QTest::newRow("without CS_DBLCLKS") << false
                                        << QList<uint>{WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDOWN, WM_LBUTTONUP};
    QTest::newRow("with CS_DBLCLKS") << true
                                     << QList<uint>{WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP};
}

void TestWinMouse::doubleClickOrder()
{
    QFETCH(bool, doubleClass);
    QFETCH(QList<uint>, expected);
    Fixture f;
    const HWND target = doubleClass ? f.dbl : f.plain;
    // The order Qt delivers a double click in.
    QWidget* w = WidgetFromHwnd(target);
    sendMouse(w, QEvent::MouseButtonPress, QPointF(6, 6), Qt::LeftButton, Qt::LeftButton);
    sendMouse(w, QEvent::MouseButtonRelease, QPointF(6, 6), Qt::LeftButton, Qt::NoButton);
    // Takes the place of the second press, with no MouseButtonPress before it. The class without
    // CS_DBLCLKS must get its second WM_LBUTTONDOWN from this event or lose the click.
    sendMouse(w, QEvent::MouseButtonDblClick, QPointF(6, 6), Qt::LeftButton, Qt::LeftButton);
    sendMouse(w, QEvent::MouseButtonRelease, QPointF(6, 6), Qt::LeftButton, Qt::NoButton);
    QList<uint> got;
    // The messages around each press are left out here; messageTable checks them.
    for (UINT m : Recorder::messages(target, {WM_NCHITTEST, WM_SETCURSOR, WM_MOUSEMOVE}))
        got << m;
    QCOMPARE(got, expected);
}

void TestWinMouse::transparentZoneSendsThePressBeneath()
{
    Fixture f;
    // A 5-pixel strip at the left edge lets the mouse through, as the document viewer does.
    Recorder::hook = [&](HWND h, UINT m, WPARAM, LPARAM l, LRESULT* r) {
        // The hook sees the messages of every window that uses the procedure, so it has to pick
        // out the one with the strip.
        if (m != WM_NCHITTEST || h != f.plain)
            return false;
        // The hit test brings a screen position; it must be made relative to the window before it
        // is compared with the 5-pixel strip.
        POINT p{GET_X_LPARAM(l), GET_Y_LPARAM(l)};
        ScreenToClient(h, &p);
        *r = p.x < 5 ? HTTRANSPARENT : HTCLIENT;
        return true;
    };
    sendMouse(f.plainWidget, QEvent::MouseButtonPress, QPointF(2, 20), Qt::LeftButton, Qt::LeftButton);
    // The drag continues into the client area and ends there: it still belongs to the widget beneath.
    sendMouse(f.plainWidget, QEvent::MouseMove, QPointF(60, 20), Qt::NoButton, Qt::LeftButton);
    sendMouse(f.plainWidget, QEvent::MouseButtonRelease, QPointF(60, 20), Qt::LeftButton, Qt::NoButton);
    // One hit test for three events: the press at x 2 decided, and the move and release at x 60
    // follow that decision.
    QCOMPARE(Recorder::messages(f.plain), QList<UINT>{WM_NCHITTEST});
    QCOMPARE(f.beneath->seen.size(), 3);
    QCOMPARE(f.beneath->seen[0].type, QEvent::MouseButtonPress);
    // The layer window starts at (10, 10) in the host and the sink at (0, 0), so (2, 20) becomes
    // (12, 30) and, further down, (60, 20) becomes (70, 30).
    QCOMPARE(f.beneath->seen[0].pos, QPoint(12, 30)); // mapped into the widget beneath
    QCOMPARE(f.beneath->seen[2].type, QEvent::MouseButtonRelease);
    QCOMPARE(f.beneath->seen[2].pos, QPoint(70, 30));

    // A press in the client area is the window's again.
    Recorder::log.clear();
    f.beneath->seen.clear();
    // The release above has ended the redirection, so this press is hit-tested afresh.
    sendMouse(f.plainWidget, QEvent::MouseButtonPress, QPointF(60, 20), Qt::LeftButton, Qt::LeftButton);
    QCOMPARE(Recorder::messages(f.plain), (QList<UINT>{WM_NCHITTEST, WM_SETCURSOR, WM_LBUTTONDOWN}));
    QVERIFY(f.beneath->seen.isEmpty());
    // Ends this press, so that the hover below starts with no button held.
    sendMouse(f.plainWidget, QEvent::MouseButtonRelease, QPointF(60, 20), Qt::LeftButton, Qt::NoButton);

    // Hovering into the strip counts as leaving the window for leave tracking.
    Recorder::log.clear();
    TRACKMOUSEEVENT tme{sizeof(TRACKMOUSEEVENT), TME_LEAVE, f.plain, 0};
    QVERIFY(TrackMouseEvent(&tme));
    // With no button held the move is hit-tested; x 1 is in the strip, so the sink gets it and the
    // window does not.
    sendMouse(f.plainWidget, QEvent::MouseMove, QPointF(1, 20), Qt::NoButton, Qt::NoButton);
    QCOMPARE(f.beneath->seen.size(), 1);
    // WM_MOUSELEAVE is posted and arrives only once events are processed.
    QCoreApplication::processEvents();
    QCOMPARE(Recorder::only({WM_MOUSELEAVE}).size(), 1);
    QCOMPARE(Recorder::only({WM_MOUSEMOVE}).size(), 0);
}

void TestWinMouse::nowhereDropsTheEvent()
{
    Fixture f;
    Recorder::hook = [](HWND, UINT m, WPARAM, LPARAM, LRESULT* r) {
        if (m != WM_NCHITTEST)
            return false;
        *r = HTNOWHERE;
        return true;
    };
    sendMouse(f.plainWidget, QEvent::MouseButtonPress, QPointF(20, 20), Qt::LeftButton, Qt::LeftButton);
    // Unlike HTTRANSPARENT this answer passes the press to nobody: no WM_SETCURSOR, no button
    // message and nothing for the sink.
    QCOMPARE(Recorder::messages(f.plain), QList<UINT>{WM_NCHITTEST});
    QVERIFY(f.beneath->seen.isEmpty());
}

void TestWinMouse::wheel_data()
{
    QTest::addColumn<QPoint>("angle");
    QTest::addColumn<int>("mods");
    QTest::addColumn<QList<uint>>("messages");
    QTest::addColumn<QList<int>>("deltas");
    QTest::newRow("down") << QPoint(0, -120) << 0 << QList<uint>{WM_MOUSEWHEEL} << QList<int>{-120};
    QTest::newRow("ctrl up") << QPoint(0, 120) << int(Qt::ControlModifier) << QList<uint>{WM_MOUSEWHEEL}
                             << QList<int>{120};
    // Qt counts a turn to the left as positive, WM_MOUSEHWHEEL a turn to the right, so 120 becomes
    // -120. The vertical sign stays as it is.
    QTest::newRow("left is negative horizontal") << QPoint(120, 0) << 0 << QList<uint>{WM_MOUSEHWHEEL}
                                                 << QList<int>{-120};
    // One slanted event gives two messages, the vertical one first: (-30, 15) becomes 15 and then
    // 30. Parts of a 120 step are passed on at once, not gathered up.
    QTest::newRow("both") << QPoint(-30, 15) << 0 << QList<uint>{WM_MOUSEWHEEL, WM_MOUSEHWHEEL} << QList<int>{15, 30};
    QTest::newRow("zero") << QPoint(0, 0) << 0 << QList<uint>{} << QList<int>{};
}

void TestWinMouse::wheel()
{
    QFETCH(QPoint, angle);
    QFETCH(int, mods);
    QFETCH(QList<uint>, messages);
    QFETCH(QList<int>, deltas);
    Fixture f;
    const QPointF local(30, 40);
    const QPointF global = QPointF(f.plainWidget->mapToGlobal(QPoint(0, 0))) + local;
    QWheelEvent e(local, global, QPoint(), angle, Qt::NoButton, Qt::KeyboardModifiers(mods), Qt::NoScrollPhase, false);
    QApplication::sendEvent(f.plainWidget, &e);
    QCOMPARE(int(Recorder::log.size()), messages.size()); // no hit test for the wheel
    // Wheel messages carry the screen position, whereas button and move messages carry the one in
    // the window.
    const QPoint screen = screenPoint(f.plainWidget, local.toPoint());
    for (int i = 0; i < messages.size(); ++i) {
        QCOMPARE(Recorder::log[i].msg, messages[i]);
        QCOMPARE(int(GET_WHEEL_DELTA_WPARAM(Recorder::log[i].wParam)), deltas[i]);
        // Ctrl is the only modifier used in the rows, so a non-zero mods stands for MK_CONTROL.
        QCOMPARE(WPARAM(GET_KEYSTATE_WPARAM(Recorder::log[i].wParam)), (mods ? MK_CONTROL : WPARAM(0)));
        QCOMPARE(Recorder::log[i].lParam, MAKELPARAM(screen.x(), screen.y()));
    }
}

void TestWinMouse::wheelLeftForTheQtParent()
{
    Fixture f;
    const QPointF local(30, 40);
    const QPointF global = QPointF(f.plainWidget->mapToGlobal(QPoint(0, 0))) + local;
    QWheelEvent plainWheel(local, global, QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    // Qt passes only window-system wheels on to parents: deliver it as one.
    QSpontaneKeyEvent::setSpontaneous(&plainWheel);
    // notify is called directly because sendEvent would clear the spontaneous mark again. The way
    // up leads from the layer window to host; the sink beneath is only a sibling and is not asked.
    qApp->notify(f.plainWidget, &plainWheel);
    QCOMPARE(f.host.wheels, 1); // the default procedure leaves it unaccepted, Qt passes it on

    // A procedure that takes it keeps it from the Qt parent.
    Recorder::hook = [](HWND, UINT m, WPARAM, LPARAM, LRESULT* r) {
        if (m != WM_MOUSEWHEEL)
            return false;
        *r = 0;
        return true;
    };
    // A new event, because the first one has been delivered and carries the outcome of that.
    QWheelEvent taken(local, global, QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QSpontaneKeyEvent::setSpontaneous(&taken);
    qApp->notify(f.plainWidget, &taken);
    QCOMPARE(f.host.wheels, 1);
}

void TestWinMouse::captureAndCaptureChanged()
{
    Fixture f;
    // Also makes sure that no earlier case has left a capture behind.
    QCOMPARE(GetCapture(), HWND(nullptr));
    QCOMPARE(SetCapture(f.plain), HWND(nullptr));
    QCOMPARE(GetCapture(), f.plain);
    QCOMPARE(SetCapture(f.dbl), f.plain);
    QCOMPARE(Recorder::only({WM_CAPTURECHANGED}).size(), 1);
    QCOMPARE(Recorder::only({WM_CAPTURECHANGED}).first().hwnd, f.plain);
    // Only the window that loses the capture is told, and lParam names the one that takes it.
    QCOMPARE(Recorder::only({WM_CAPTURECHANGED}).first().lParam, reinterpret_cast<LPARAM>(f.dbl));

    // While captured, events come without hit test, positions relative to the capture window.
    Recorder::log.clear();
    // Far outside the window, where a press could not land without capture; the negative position
    // must arrive unchanged.
    sendMouse(WidgetFromHwnd(f.dbl), QEvent::MouseButtonPress, QPointF(-8, -100), Qt::LeftButton, Qt::LeftButton);
    QCOMPARE(Recorder::messages(f.dbl), QList<UINT>{WM_LBUTTONDOWN});
    QCOMPARE(Recorder::log[0].lParam, MAKELPARAM(-8, -100));

    Recorder::log.clear();
    QVERIFY(ReleaseCapture());
    QCOMPARE(Recorder::messages(f.dbl), QList<UINT>{WM_CAPTURECHANGED});
    // Nobody takes over, so there is no handle to name.
    QCOMPARE(Recorder::log[0].lParam, LPARAM(0));
    QCOMPARE(GetCapture(), HWND(nullptr));
    // The capture is already gone, so a second release reports FALSE and not success.
    QCOMPARE(ReleaseCapture(), FALSE);
    // A null capture gives it back to nobody (the tool modes restore a previous null this way).
    SetCapture(f.plain);
    Recorder::log.clear();
    QCOMPARE(SetCapture(nullptr), f.plain);
    QCOMPARE(Recorder::messages(f.plain), QList<UINT>{WM_CAPTURECHANGED});
}

void TestWinMouse::captureEndsWhenHidden()
{
    Fixture f;
    SetCapture(f.plain);
    Recorder::log.clear();
    ShowWindow(f.plain, SW_HIDE);
    // The window first learns that it is being hidden and then that it has lost the capture.
    QCOMPARE(Recorder::messages(f.plain), (QList<UINT>{WM_SHOWWINDOW, WM_CAPTURECHANGED}));
    QCOMPARE(GetCapture(), HWND(nullptr));
    // A widget that takes Qt's grab (a popup) ends it as well.
    ShowWindow(f.plain, SW_SHOW);
    // The capture ended with the hiding, so it has to be taken anew for this part.
    SetCapture(f.plain);
    Recorder::log.clear();
    f.beneath->grabMouse();
    // Whether the loss is reported at the grab or with this event is left open; it only has to
    // come before anything else the window gets.
    sendMouse(f.plainWidget, QEvent::MouseMove, QPointF(20, 20), Qt::NoButton, Qt::NoButton);
    QCOMPARE(Recorder::messages(f.plain).first(), WM_CAPTURECHANGED);
    // Qt's grab would otherwise still hold when the next case starts.
    f.beneath->releaseMouse();
    QCOMPARE(GetCapture(), HWND(nullptr));
}

void TestWinMouse::leaveTracking()
{
    Fixture f;
    // With 64-bit handles the structure takes 24 bytes; 16 would be its size with 32-bit ones, so
    // the call has to refuse it.
    TRACKMOUSEEVENT bad{16, TME_LEAVE, f.plain, 0};
    QCOMPARE(TrackMouseEvent(&bad), FALSE);
    QCOMPARE(GetLastError(), ERROR_INVALID_PARAMETER);
    // Hover tracking makes the whole request fail, the leave part included.
    TRACKMOUSEEVENT hover{sizeof(TRACKMOUSEEVENT), TME_HOVER | TME_LEAVE, f.plain, 0};
    QCOMPARE(TrackMouseEvent(&hover), FALSE);

    BOOL armed = FALSE;
    Recorder::hook = [&](HWND h, UINT m, WPARAM, LPARAM, LRESULT*) {
        // Asks once, on the first move. Asking again on each move would hide whether one request
        // yields just one notification.
        if (m == WM_MOUSEMOVE && !armed) {
            TRACKMOUSEEVENT tme{sizeof(TRACKMOUSEEVENT), TME_LEAVE, h, 0};
            armed = TrackMouseEvent(&tme);
        }
        return false;
    };
    sendMouse(f.plainWidget, QEvent::MouseMove, QPointF(20, 20), Qt::NoButton, Qt::NoButton);
    QVERIFY(armed);
    // Gives a message posted too early the chance to show up before the check.
    QCoreApplication::processEvents();
    QVERIFY(!Recorder::messages(f.plain).contains(WM_MOUSELEAVE)); // the pointer is inside
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(f.plainWidget, &leave);
    QVERIFY(!Recorder::messages(f.plain).contains(WM_MOUSELEAVE)); // posted, not sent
    QCoreApplication::processEvents();
    QCOMPARE(Recorder::only({WM_MOUSELEAVE}).size(), 1);
    // One request, one notification.
    QApplication::sendEvent(f.plainWidget, &leave);
    QCoreApplication::processEvents();
    // The log has not been cleared, so the 1 is still the first notification: it used the request
    // up.
    QCOMPARE(Recorder::only({WM_MOUSELEAVE}).size(), 1);
    // Cancelled tracking posts nothing.
    armed = FALSE;
    // With armed false again the hook asks for tracking on this move; otherwise there would be
    // nothing to cancel.
    sendMouse(f.plainWidget, QEvent::MouseMove, QPointF(20, 20), Qt::NoButton, Qt::NoButton);
    TRACKMOUSEEVENT cancel{sizeof(TRACKMOUSEEVENT), TME_LEAVE | TME_CANCEL, f.plain, 0};
    QVERIFY(TrackMouseEvent(&cancel));
    QApplication::sendEvent(f.plainWidget, &leave);
    QCoreApplication::processEvents();
    QCOMPARE(Recorder::only({WM_MOUSELEAVE}).size(), 1);
}

void TestWinMouse::cursorFromSetCursorMessage()
{
    // A class of its own, because the two shared ones are registered without a cursor.
    registerTestClass(L"MouseWithCursor", 0, nullptr, LoadCursorW(nullptr, MAKEINTRESOURCEW(IDC_CROSS)));
    Fixture f;
    // Starts at x 220, to the right of both layer windows, which end at 210.
    HWND withCursor = createChild(L"MouseWithCursor", HwndFromWidget(&f.host), 220, 10, 50, 50);
    QWidget* widget = WidgetFromHwnd(withCursor);
    sendMouse(widget, QEvent::MouseMove, QPointF(5, 5), Qt::NoButton, Qt::NoButton);
    QCOMPARE(widget->cursor().shape(), Qt::CrossCursor); // the class cursor, by the default procedure

    // A procedure that answers WM_SETCURSOR itself sets the cursor of the window under the mouse.
    HCURSOR hand = LoadCursorW(nullptr, MAKEINTRESOURCEW(IDC_HAND));
    Recorder::hook = [&](HWND, UINT m, WPARAM, LPARAM, LRESULT* r) {
        if (m != WM_SETCURSOR)
            return false;
        // SetCursor takes no window: the WM_SETCURSOR being handled decides whose cursor changes.
        SetCursor(hand);
        *r = TRUE;
        return true;
    };
    sendMouse(f.plainWidget, QEvent::MouseMove, QPointF(5, 5), Qt::NoButton, Qt::NoButton);
    QCOMPARE(f.plainWidget->cursor().shape(), Qt::PointingHandCursor);
    QCOMPARE(GetCursor(), hand);
    QCOMPARE(LoadCursorW(nullptr, MAKEINTRESOURCEW(IDC_HAND)), hand); // shared handles

    // A sent WM_SETCURSOR names the window whose cursor changes (the host's cursor switch does this).
    HCURSOR cross = LoadCursorW(nullptr, IDC_CROSS);
    Recorder::hook = [&](HWND, UINT m, WPARAM, LPARAM, LRESULT* r) {
        if (m != WM_SETCURSOR)
            return false;
        SetCursor(cross);
        *r = TRUE;
        return true;
    };
    // Sent directly, with no mouse event behind it. The cross must go to the window named here,
    // while the other one keeps its hand.
    SendMessageW(f.dbl, WM_SETCURSOR, reinterpret_cast<WPARAM>(f.dbl), MAKELPARAM(HTCLIENT, 0));
    QCOMPARE(WidgetFromHwnd(f.dbl)->cursor().shape(), Qt::CrossCursor);
    QCOMPARE(f.plainWidget->cursor().shape(), Qt::PointingHandCursor);
    // Returns the cursor set last, whichever window it was set for: the current cursor is a single
    // value.
    QCOMPARE(SetCursor(nullptr), cross);
    // An unknown cursor number gives null and no substitute.
    QCOMPARE(LoadCursorW(nullptr, MAKEINTRESOURCEW(1)), HCURSOR(nullptr));
}

QTEST_MAIN(TestWinMouse)
#include "tst_winmouse.moc"
