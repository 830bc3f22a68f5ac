// Window classes, creation and destruction, procedures and their replacement, sent and posted
// messages (also from a worker thread), window data and scroll information.
#include "recorder.h"

#include "../../support/logcapture.h"

#include <QAtomicInt>
#include <QPointer>
#include <QTest>
#include <QThread>

#include <stdexcept>

namespace {

// Drives Win32 window calls on windows that are backed by Qt widgets and checks return values,
// last errors and the exact order of messages. Windows are made under a QWidget host, their
// class's procedure is Recorder::proc, and what it receives is read back from Recorder::log. A
// test that needs the procedure to answer, refuse, destroy or throw sets Recorder::hook, where
// returning true means the message is consumed with the result in *r. The log, the hook and the
// class kClass are shared state, so most tests clear the log after setup and before the calls they
// measure.
const wchar_t* kClass = L"TestWindow";

// The filter for lifeMessages(). Messages outside this list may arrive between the listed ones
// without disturbing the expected sequences.
const std::vector<UINT> kLifeMessages = {WM_NCCREATE, WM_CREATE, WM_SIZE, WM_MOVE, WM_SHOWWINDOW,
                                         WM_DESTROY, WM_NCDESTROY};

// Keeps the log's order and pairs each message with its window, so one comparison covers the
// interleaving between several windows. Recorder::messages() is asked about one window at a time
// and can't show that.
QList<QPair<HWND, UINT>> lifeMessages()
{
    QList<QPair<HWND, UINT>> out;
    for (const Recorded& r : Recorder::log)
        if (std::find(kLifeMessages.begin(), kLifeMessages.end(), r.msg) != kLifeMessages.end())
            out << qMakePair(r.hwnd, r.msg);
    return out;
}

LRESULT subclassProc(HWND, UINT, WPARAM, LPARAM);
// Filled from the return value of SetWindowLongPtrW in subclassingAndChaining(). subclassProc
// chains through it, so it has to be set before a message is sent to the subclassed window.
WNDPROC g_previous = nullptr;
// Not touched by init() or cleanup(), so a test that compares it has to clear it first.
QList<UINT> g_subclassSeen;

// Covers the three things a subclass can do: swallow a message (WM_USER + 7), change the
// original's result (WM_USER + 8), or pass the message through with the result unchanged. The
// message is noted before the decision, so swallowed ones are listed too.
LRESULT subclassProc(HWND h, UINT m, WPARAM w, LPARAM l)
{
    g_subclassSeen << m;
    if (m == WM_USER + 7)
        return 99; // consumed before the original procedure
    return CallWindowProcW(g_previous, h, m, w, l) + (m == WM_USER + 8 ? 1000 : 0);
}

} // namespace

// Tests share one registered class but not their windows: each window hangs under a host local to
// its test and goes with it. Tests that unregister a class use a name of their own, because kClass
// has to last for the whole run.
class TestWinWindow : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { registerTestClass(kClass); }
    void init() { Recorder::reset(); }
    void cleanup() { Recorder::reset(); }

    void classRegistrationErrors_data();
    void classRegistrationErrors();
    void unregisterRefusedWhileWindowsExist();
    void createFailures_data();
    void createFailures();

    void creationOrder();
    void creationAbortedByProcedure_data();
    void creationAbortedByProcedure();
    void destructionOrder();
    void destroyFromOwnProcedureStopsTheEvent();
    void qtDeletingTheParentDestroysLayerWindows();

    void subclassingAndChaining();
    void qtWindowHandles();
    void windowLongs();

    void sendIsSynchronous();
    void postedMessagesKeepOrderAndDropAfterDestroy();
    void postAndSendFromWorkerThread();
    void throwingProcedureIsContained();

    void setWindowPosSendsMoveAndSize();
    void enableAndShowReportChanges();
    void scrollInfoNormalisation_data();
    void scrollInfoNormalisation();
};

// The mutation number selects the case in the switch of classRegistrationErrors(), so a new row
// needs a matching case there.
void TestWinWindow::classRegistrationErrors_data()
{
    QTest::addColumn<int>("mutation");
    QTest::addColumn<uint>("error");
    // Works only because initTestCase() has already registered TestWindow; class names are
    // compared without regard to case.
    QTest::newRow("same name, other case") << 0 << uint(ERROR_CLASS_ALREADY_EXISTS);
    QTest::newRow("wrong cbSize") << 1 << uint(ERROR_INVALID_PARAMETER);
    QTest::newRow("no procedure") << 2 << uint(ERROR_INVALID_PARAMETER);
    QTest::newRow("extra bytes") << 3 << uint(ERROR_INVALID_PARAMETER);
    QTest::newRow("menu name") << 4 << uint(ERROR_INVALID_PARAMETER);
    QTest::newRow("atom as name") << 5 << uint(ERROR_INVALID_PARAMETER);
}

void TestWinWindow::classRegistrationErrors()
{
    QFETCH(int, mutation);
    QFETCH(uint, error);
    // Starts from a description with size, procedure and name filled in and then spoils one field,
    // so the error can be traced to that field alone.
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = &Recorder::proc;
    // No row registers this name successfully, so the rows that keep it can't fail as duplicates.
    wc.lpszClassName = L"FRESHCLASS";
    switch (mutation) {
    case 0: wc.lpszClassName = L"testWINDOW"; break;
    // The row depends on 48 differing from sizeof(wc), as it does with 8-byte pointers.
    case 1: wc.cbSize = 48; break;
    case 2: wc.lpfnWndProc = nullptr; break;
    case 3: wc.cbWndExtra = 8; break;
    case 4: wc.lpszMenuName = L"menu"; break;
    // An atom is a small integer carried in the pointer, not the address of a string, so the call
    // has to recognise it before reading any characters.
    case 5: wc.lpszClassName = MAKEINTRESOURCEW(0xC001); break;
    }
    // Five rows expect the same code. Without the reset, an error left over from the previous row
    // could pass for this one's.
    SetLastError(0);
    QCOMPARE(RegisterClassExW(&wc), ATOM(0));
    QCOMPARE(GetLastError(), DWORD(error));
}

// Goes through the whole life of a class name: refused while a window exists, accepted once it is
// destroyed, unknown on the second try, then free to register again.
void TestWinWindow::unregisterRefusedWhileWindowsExist()
{
    registerTestClass(L"Unregistered");
    QWidget host;
    HWND w = createChild(L"Unregistered", HwndFromWidget(&host), 0, 0, 10, 10);
    QVERIFY(w);
    // The different case also shows that unregistering finds the class in the same case-blind way
    // as registering.
    QCOMPARE(UnregisterClassW(L"UNREGISTERED", nullptr), FALSE);
    QCOMPARE(GetLastError(), ERROR_CLASS_HAS_WINDOWS);
    // Destroying the window is what lifts the refusal; the widget behind it may still be waiting
    // for deletion at that point.
    QVERIFY(DestroyWindow(w));
    QCOMPARE(UnregisterClassW(L"Unregistered", nullptr), TRUE);
    QCOMPARE(UnregisterClassW(L"Unregistered", nullptr), FALSE);
    QCOMPARE(GetLastError(), ERROR_CANNOT_FIND_WND_CLASS);
    // The name is free again.
    registerTestClass(L"Unregistered");
    QCOMPARE(UnregisterClassW(L"Unregistered", nullptr), TRUE);
}

// createFailures() reads kind twice: 0 swaps the class name and 2 swaps the parent. Kind 1 changes
// neither and so gets a known class with a null parent.
void TestWinWindow::createFailures_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<uint>("error");
    QTest::newRow("unknown class") << 0 << uint(ERROR_CANNOT_FIND_WND_CLASS);
    QTest::newRow("child without parent") << 1 << uint(ERROR_TLW_WITH_WSCHILD);
    QTest::newRow("stale parent") << 2 << uint(ERROR_INVALID_WINDOW_HANDLE);
}

void TestWinWindow::createFailures()
{
    QFETCH(int, kind);
    QFETCH(uint, error);
    HWND stale = nullptr;
    {
        QWidget gone;
        // The handle was valid while gone lived, and the end of the block makes it stale. That is
        // a harder case than an invented number, and it relies on handles not being reused, which
        // qtWindowHandles() checks.
        stale = HwndFromWidget(&gone);
    }
    // The unknown-class row also has WS_CHILD with a null parent, so its expected error shows that
    // the class is looked up before the parent is checked.
    const wchar_t* cls = kind == 0 ? L"NoSuchClass" : kClass;
    HWND parent = kind == 2 ? stale : nullptr;
    SetLastError(0);
    QCOMPARE(CreateWindowExW(0, cls, L"", WS_CHILD, 0, 0, 10, 10, parent, nullptr, nullptr, nullptr), HWND(nullptr));
    QCOMPARE(GetLastError(), DWORD(error));
    // The failure has to come before any procedure is called, so not even WM_NCCREATE may be
    // logged.
    QVERIFY(Recorder::log.empty());
}

// Checks the message sequence of a successful creation first, then that the arguments reached
// three places: the CREATESTRUCTW, the window's queries and the widget behind it.
void TestWinWindow::creationOrder()
{
    QWidget host;
    host.resize(200, 100);
    void* seenParam = nullptr;
    int seenCx = 0;
    // Copies the fields out because the structure behind lParam is only good during the message.
    // The hook is still installed when host is destroyed after these locals, and it touches them
    // for WM_NCCREATE alone.
    Recorder::hook = [&](HWND, UINT m, WPARAM, LPARAM l, LRESULT*) {
        if (m == WM_NCCREATE) {
            auto* cs = reinterpret_cast<CREATESTRUCTW*>(l);
            seenParam = cs->lpCreateParams;
            seenCx = cs->cx;
        }
        return false;
    };
    int tag = 0;
    // For a child window the menu argument carries the control id, here 7, which GWLP_ID has to
    // give back below.
    HWND w = CreateWindowExW(0, kClass, L"", WS_CHILD | WS_VISIBLE, 4, 6, 120, 50, HwndFromWidget(&host),
                             reinterpret_cast<void*>(7), nullptr, &tag);
    QVERIFY(w);
    QCOMPARE(Recorder::messages(w), (QList<UINT>{WM_NCCREATE, WM_CREATE, WM_SIZE, WM_MOVE, WM_SHOWWINDOW}));
    QCOMPARE(seenParam, static_cast<void*>(&tag));
    QCOMPARE(seenCx, 120);
    const Recorded size = Recorder::only({WM_SIZE}).first();
    QCOMPARE(size.wParam, SIZE_RESTORED);
    // The width is in the low word and the height in the high word: 120 + 50 * 65536 = 3276920.
    // WM_MOVE packs x and y the same way.
    QCOMPARE(size.lParam, MAKELPARAM(120, 50));
    QCOMPARE(Recorder::only({WM_MOVE}).first().lParam, MAKELPARAM(4, 6));
    QCOMPARE(GetWindowLongPtrW(w, GWLP_ID), LONG_PTR(7));
    QCOMPARE(GetParent(w), HwndFromWidget(&host));
    RECT rc{};
    QVERIFY(GetClientRect(w, &rc));
    // The client area equals the full 120 x 50 because the style asks for neither border nor
    // scroll bars.
    QCOMPARE(rc.right, 120);
    QCOMPARE(rc.bottom, 50);
    QWidget* widget = WidgetFromHwnd(w);
    QCOMPARE(widget->parentWidget(), &host);
    QCOMPARE(widget->geometry(), QRect(4, 6, 120, 50));
    QCOMPARE(widget->focusPolicy(), Qt::NoFocus);
    QVERIFY(!widget->acceptDrops());
    QCOMPARE(widget->objectName(), QStringLiteral("TestWindow"));
}

// The two messages refuse in different ways: WM_NCCREATE with 0 and WM_CREATE with -1. A test for
// zero alone would miss the second.
void TestWinWindow::creationAbortedByProcedure_data()
{
    QTest::addColumn<uint>("refusing");
    QTest::addColumn<qlonglong>("result");
    QTest::newRow("WM_NCCREATE 0") << uint(WM_NCCREATE) << 0LL;
    QTest::newRow("WM_CREATE -1") << uint(WM_CREATE) << -1LL;
}

// Creation returns null, so the handle has to be caught by the hook while the window is being set
// up. It is then used to show that the half-made window was torn down.
void TestWinWindow::creationAbortedByProcedure()
{
    QFETCH(uint, refusing);
    QFETCH(qlonglong, result);
    // Runs once per data row, which works because each row unregisters the class again at its end.
    registerTestClass(L"Refused");
    QWidget host;
    HWND seen = nullptr;
    Recorder::hook = [&](HWND h, UINT m, WPARAM, LPARAM, LRESULT* r) {
        seen = h;
        if (m != refusing)
            return false;
        *r = result;
        return true;
    };
    QCOMPARE(createChild(L"Refused", HwndFromWidget(&host), 0, 0, 10, 10), HWND(nullptr));
    QVERIFY(seen);
    QVERIFY(!IsWindow(seen));
    // WM_NCDESTROY has to be the last message even for a refused window, since procedures free
    // their per-window data there.
    QCOMPARE(Recorder::messages(seen).last(), WM_NCDESTROY);
    // In creationOrder() WM_SIZE comes right after WM_CREATE, so its absence shows that creation
    // stopped at the refusal.
    QVERIFY(!Recorder::messages(seen).contains(WM_SIZE));
    // The refused window does not count against its class.
    QCOMPARE(UnregisterClassW(L"Refused", nullptr), TRUE);
}

// Uses a tree with two branches and a second level, because a single chain couldn't tell
// depth-first order from level by level.
void TestWinWindow::destructionOrder()
{
    QWidget host;
    // A child's isVisible() is true only under a shown ancestor. Without this the later check for
    // a hidden widget would prove nothing.
    host.show();
    HWND parent = createChild(kClass, HwndFromWidget(&host), 0, 0, 100, 100);
    HWND child = createChild(kClass, parent, 0, 0, 50, 50);
    HWND grandChild = createChild(kClass, child, 0, 0, 20, 20);
    HWND sibling = createChild(kClass, parent, 50, 0, 50, 50);
    QVERIFY(parent && child && grandChild && sibling);
    // QPointer turns null when the widget is deleted, so the same variable shows both states:
    // still there right after DestroyWindow, gone once the event loop has run.
    QPointer<QWidget> parentWidget = WidgetFromHwnd(parent);
    Recorder::log.clear();

    QVERIFY(DestroyWindow(parent));
    // WM_DESTROY goes from a window to its children, branch by branch, and WM_NCDESTROY comes back
    // in exactly the reverse order. A parent can therefore still reach its children in WM_DESTROY
    // and outlives them in WM_NCDESTROY.
    const QList<QPair<HWND, UINT>> expected = {
        {parent, WM_DESTROY},       {child, WM_DESTROY},       {grandChild, WM_DESTROY},
        {sibling, WM_DESTROY},      {sibling, WM_NCDESTROY},   {grandChild, WM_NCDESTROY},
        {child, WM_NCDESTROY},      {parent, WM_NCDESTROY},
    };
    QCOMPARE(lifeMessages(), expected);
    for (HWND h : {parent, child, grandChild, sibling}) {
        QVERIFY(!IsWindow(h));
        QCOMPARE(WidgetFromHwnd(h), static_cast<QWidget*>(nullptr));
    }
    QVERIFY(parentWidget && !parentWidget->isVisible()); // hidden now, deleted later
    SetLastError(0);
    QCOMPARE(DestroyWindow(parent), FALSE);
    QCOMPARE(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    // The macro runs the event loop while it waits, which gives the deferred deletion its chance.
    QTRY_VERIFY(!parentWidget);

    // Qt windows are not the layer's to destroy.
    QCOMPARE(DestroyWindow(HwndFromWidget(&host)), FALSE);
    QCOMPARE(GetLastError(), ERROR_ACCESS_DENIED);
}

// One Qt press becomes several messages. The hook destroys the window in the second, so the rest
// of the translation has to notice that its window is gone.
void TestWinWindow::destroyFromOwnProcedureStopsTheEvent()
{
    QWidget host;
    host.resize(100, 100);
    host.show();
    HWND w = createChild(kClass, HwndFromWidget(&host), 0, 0, 100, 100);
    // Fetched now because WidgetFromHwnd() gives null once the window is destroyed. The raw
    // pointer stays usable for the later release only because deletion is deferred; running the
    // event loop in between would leave it dangling.
    QWidget* widget = WidgetFromHwnd(w);
    Recorder::hook = [](HWND h, UINT m, WPARAM, LPARAM, LRESULT* r) {
        if (m != WM_SETCURSOR)
            return false;
        DestroyWindow(h);
        *r = TRUE;
        return true;
    };
    Recorder::log.clear();
    sendMouse(widget, QEvent::MouseButtonPress, QPointF(10, 10), Qt::LeftButton, Qt::LeftButton);
    QVERIFY(!IsWindow(w));
    // The press stops with the window: no button message after the destruction.
    QCOMPARE(Recorder::messages(w), (QList<UINT>{WM_NCHITTEST, WM_SETCURSOR, WM_DESTROY, WM_NCDESTROY}));
    // Events that still reach the dying widget are swallowed.
    sendMouse(widget, QEvent::MouseButtonRelease, QPointF(10, 10), Qt::LeftButton, Qt::NoButton);
    // Still the four messages of the press, so the release added none.
    QCOMPARE(Recorder::log.size(), size_t(4));
}

// The host is on the heap so that its deletion happens at a chosen point, with the log cleared
// just before. Here Qt starts the destruction, not DestroyWindow.
void TestWinWindow::qtDeletingTheParentDestroysLayerWindows()
{
    auto* host = new QWidget;
    HWND a = createChild(kClass, HwndFromWidget(host), 0, 0, 10, 10);
    HWND b = createChild(kClass, a, 0, 0, 5, 5);
    QVERIFY(a && b);
    Recorder::log.clear();
    delete host;
    // The same nesting that DestroyWindow gives in destructionOrder(): down with WM_DESTROY, back
    // up with WM_NCDESTROY.
    const QList<QPair<HWND, UINT>> expected = {
        {a, WM_DESTROY}, {b, WM_DESTROY}, {b, WM_NCDESTROY}, {a, WM_NCDESTROY}};
    QCOMPARE(lifeMessages(), expected);
    QVERIFY(!IsWindow(a));
    QVERIFY(!IsWindow(b));
}

void TestWinWindow::subclassingAndChaining()
{
    QWidget host;
    HWND w = createChild(kClass, HwndFromWidget(&host), 0, 0, 10, 10);
    g_subclassSeen.clear();
    // Stands in for the original procedure's own answer, 5, to which subclassProc adds 1000.
    Recorder::hook = [](HWND, UINT m, WPARAM, LPARAM, LRESULT* r) {
        if (m != WM_USER + 8)
            return false;
        *r = 5;
        return true;
    };
    // The call returns the procedure it replaces, and that value is both the chain target and what
    // is put back at the end.
    g_previous = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&subclassProc)));
    QVERIFY(g_previous == &Recorder::proc);
    QCOMPARE(GetWindowLongPtrW(w, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(&subclassProc));
    Recorder::log.clear();

    // Chained: the subclass sees it first, the original answers, the subclass adds to it.
    QCOMPARE(SendMessageW(w, WM_USER + 8, 0, 0), LRESULT(1005));
    // Consumed by the subclass: the original never sees it.
    QCOMPARE(SendMessageW(w, WM_USER + 7, 0, 0), LRESULT(99));
    QCOMPARE(g_subclassSeen, (QList<UINT>{WM_USER + 8, WM_USER + 7}));
    QCOMPARE(Recorder::messages(w), QList<UINT>{WM_USER + 8});

    // Restored, the original procedure gets everything again.
    SetWindowLongPtrW(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_previous));
    // With the subclass out of the way nothing answers 99: the message falls through to 0, and
    // g_subclassSeen stays at the two earlier entries.
    QCOMPARE(SendMessageW(w, WM_USER + 7, 0, 0), LRESULT(0));
    QCOMPARE(g_subclassSeen.size(), 2);
    // No previous procedure means the default one.
    QCOMPARE(CallWindowProcW(nullptr, w, WM_NCCREATE, 0, 0), LRESULT(TRUE));
}

// A plain Qt widget gets a handle that works for queries, user data and messages, but its
// procedure can't be replaced. The inner block ends the widget's life so that the handle can be
// examined afterwards.
void TestWinWindow::qtWindowHandles()
{
    HWND handle = nullptr;
    {
        QWidget plain;
        handle = HwndFromWidget(&plain);
        QVERIFY(handle);
        // Asking twice has to give the same handle, or handles could not be compared or stored.
        QCOMPARE(HwndFromWidget(&plain), handle);
        QCOMPARE(WidgetFromHwnd(handle), &plain);
        QVERIFY(IsWindow(handle));
        QVERIFY(!IsLayerWindow(handle));
        SetLastError(0);
        QCOMPARE(SetWindowLongPtrW(handle, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&subclassProc)), LONG_PTR(0));
        QCOMPARE(GetLastError(), ERROR_ACCESS_DENIED);
        SetWindowLongPtrW(handle, GWLP_USERDATA, 42);
        QCOMPARE(GetWindowLongPtrW(handle, GWLP_USERDATA), LONG_PTR(42));
        QCOMPARE(SendMessageW(handle, WM_USER, 0, 0), LRESULT(0));
    }
    QVERIFY(!IsWindow(handle));
    QCOMPARE(WidgetFromHwnd(handle), static_cast<QWidget*>(nullptr));
    QWidget another;
    // A handle derived from the widget's address could come back here, since another may take the
    // stack space that plain had.
    QVERIFY(HwndFromWidget(&another) != handle); // never reused
}

void TestWinWindow::windowLongs()
{
    QWidget host;
    HWND w = createChild(kClass, HwndFromWidget(&host), 0, 0, 10, 10, WS_VISIBLE | WS_HSCROLL);
    // The return value is the previous one, 0 for a fresh window. The negative number shows that
    // the full signed width survives the round trip.
    QCOMPARE(SetWindowLongPtrW(w, GWLP_USERDATA, LONG_PTR(-5)), LONG_PTR(0));
    QCOMPARE(GetWindowLongPtrW(w, GWLP_USERDATA), LONG_PTR(-5));
    // createChild() was given only the other two flags; WS_CHILD is added to them.
    QCOMPARE(DWORD(GetWindowLongPtrW(w, GWL_STYLE)), DWORD(WS_CHILD | WS_VISIBLE | WS_HSCROLL));
    SetLastError(0);
    QCOMPARE(GetWindowLongPtrW(w, 12345), LONG_PTR(0));
    QCOMPARE(GetLastError(), ERROR_INVALID_INDEX);
    // Success leaves the last error alone, so 0 as previous value can be told from a failure.
    SetLastError(0);
    QCOMPARE(SetWindowLongPtrW(w, GWLP_USERDATA, 0), LONG_PTR(-5));
    QCOMPARE(GetLastError(), DWORD(0));
    QCOMPARE(GetClassLongPtrW(w, GCLP_HCURSOR), std::uintptr_t(0));
    HCURSOR arrow = LoadCursorW(nullptr, MAKEINTRESOURCEW(IDC_ARROW));
    QVERIFY(arrow);
    // The cursor belongs to the class and not to the window, so other windows of kClass would see
    // it as well. The next call puts it back to 0 and checks the old value on the way.
    QCOMPARE(SetClassLongPtrW(w, GCLP_HCURSOR, reinterpret_cast<LONG_PTR>(arrow)), std::uintptr_t(0));
    QCOMPARE(SetClassLongPtrW(w, GCLP_HCURSOR, 0), reinterpret_cast<std::uintptr_t>(arrow));
    QCOMPARE(SetClassLongPtrW(w, 77, 0), std::uintptr_t(0));
    QCOMPARE(GetLastError(), ERROR_INVALID_INDEX);
}

void TestWinWindow::sendIsSynchronous()
{
    QWidget host;
    HWND w = createChild(kClass, HwndFromWidget(&host), 0, 0, 10, 10);
    Recorder::hook = [](HWND, UINT m, WPARAM wp, LPARAM lp, LRESULT* r) {
        if (m != WM_APP)
            return false;
        *r = LRESULT(wp) * 10 + lp;
        return true;
    };
    // 4 * 10 + 2 = 42. The result can only be there if the procedure ran inside the call.
    QCOMPARE(SendMessageW(w, WM_APP, 4, 2), LRESULT(42));
    // A sent mouse message has no hit test before it.
    Recorder::log.clear();
    // Compare destroyFromOwnProcedureStopsTheEvent(), where a press coming from Qt produces
    // WM_NCHITTEST and WM_SETCURSOR first.
    SendMessageW(w, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 4));
    QCOMPARE(Recorder::messages(w), QList<UINT>{WM_LBUTTONDOWN});
}

// Window a shows the order of delivery, while b is destroyed with a message still queued to show
// that it is dropped.
void TestWinWindow::postedMessagesKeepOrderAndDropAfterDestroy()
{
    QWidget host;
    HWND a = createChild(kClass, HwndFromWidget(&host), 0, 0, 10, 10);
    HWND b = createChild(kClass, HwndFromWidget(&host), 0, 0, 10, 10);
    Recorder::log.clear();
    // wParam serves as a sequence number, so the order can be read from the log afterwards.
    for (WPARAM i = 0; i < 5; ++i)
        QVERIFY(PostMessageW(a, WM_APP + 1, i, 0));
    QVERIFY(PostMessageW(b, WM_APP + 2, 0, 0));
    QVERIFY(Recorder::log.empty()); // queued, not sent
    QVERIFY(DestroyWindow(b));
    // Removes what destroying b logged; from here on only the delivery of posted messages is
    // recorded.
    Recorder::log.clear();
    QCoreApplication::processEvents();
    QList<WPARAM> order;
    for (const Recorded& r : Recorder::only({WM_APP + 1}))
        order << r.wParam;
    QCOMPARE(order, (QList<WPARAM>{0, 1, 2, 3, 4}));
    QVERIFY(Recorder::only({WM_APP + 2}).isEmpty());
    SetLastError(0);
    QCOMPARE(PostMessageW(b, WM_APP, 0, 0), FALSE);
    QCOMPARE(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

// Posting is allowed from any thread and delivers on the window's own thread, while sending from
// another thread is refused. The plain locals are written by the worker and read only after wait()
// has returned, which makes that access ordered.
void TestWinWindow::postAndSendFromWorkerThread()
{
    QWidget host;
    HWND w = createChild(kClass, HwndFromWidget(&host), 0, 0, 10, 10);
    Recorder::log.clear();
    QAtomicInt posted = 0;
    DWORD sendError = 0;
    LRESULT sendResult = -1;
    bool isWindowSeen = false;
    QThread* worker = QThread::create([&] {
        isWindowSeen = IsWindow(w);
        for (WPARAM i = 0; i < 200; ++i)
            if (PostMessageW(w, WM_APP + 3, i, 0))
                posted.ref();
        sendResult = SendMessageW(w, WM_APP + 4, 0, 0);
        // The last error belongs to the calling thread, so it has to be read on the worker, and
        // before the next call can change it.
        sendError = GetLastError();
        // No result is checked; the call just has to be possible from a thread that doesn't own
        // the window.
        InvalidateRect(w, nullptr, TRUE);
    });
    worker->start();
    // The window's thread is blocked here and runs no events. A SendMessageW that waited for it
    // would hang until the timeout and fail the test.
    QVERIFY(worker->wait(10000));
    delete worker;
    QVERIFY(isWindowSeen);
    QCOMPARE(posted.loadRelaxed(), 200);
    QCOMPARE(sendResult, LRESULT(0));
    QCOMPARE(sendError, ERROR_ACCESS_DENIED);
    QVERIFY(Recorder::only({WM_APP + 3}).isEmpty()); // nothing ran on the worker
    QCoreApplication::processEvents();
    // The refused WM_APP + 4 is included on purpose: if it were delivered late, the count would be
    // 201.
    const QList<Recorded> got = Recorder::only({WM_APP + 3, WM_APP + 4});
    QCOMPARE(got.size(), 200);
    for (int i = 0; i < got.size(); ++i)
        QCOMPARE(got[i].wParam, WPARAM(i));
}

void TestWinWindow::throwingProcedureIsContained()
{
    QWidget host;
    HWND w = createChild(kClass, HwndFromWidget(&host), 0, 0, 10, 10);
    // Throws once with a std::exception and once with a plain int, because a handler for
    // std::exception alone would let the second escape.
    Recorder::hook = [](HWND, UINT m, WPARAM, LPARAM, LRESULT*) -> bool {
        if (m == WM_USER)
            throw std::runtime_error("boom");
        if (m == WM_USER + 1)
            throw 3;
        return false;
    };
    // Has to exist before the messages are sent, since it collects the log output that they cause.
    LogCapture capture;
    QCOMPARE(SendMessageW(w, WM_USER, 0, 0), LRESULT(0));
    QCOMPARE(SendMessageW(w, WM_USER + 1, 0, 0), LRESULT(0));
    const QStringList texts = capture.texts(QStringLiteral("wyn.platform"));
    QCOMPARE(texts.size(), 2);
    // Only the beginning is compared because text may follow it for a std::exception. The int has
    // no text to add, so the second message is compared whole. WM_USER is 0x0400.
    QVERIFY2(texts[0].startsWith(QStringLiteral("window procedure of TestWindow threw on message 0x0400")), qPrintable(texts[0]));
    QCOMPARE(texts[1], QStringLiteral("window procedure of TestWindow threw on message 0x0401"));
    QCOMPARE(capture.messages().first().type, QtWarningMsg);
}

void TestWinWindow::setWindowPosSendsMoveAndSize()
{
    QWidget host;
    host.resize(300, 300);
    HWND w = createChild(kClass, HwndFromWidget(&host), 0, 0, 10, 10);
    Recorder::log.clear();
    QVERIFY(SetWindowPos(w, HWND_TOP, -20, 5, 150, 60, 0));
    QCOMPARE(Recorder::messages(w), (QList<UINT>{WM_MOVE, WM_SIZE}));
    // Negative coordinates wrap within their word: -20 becomes 0xFFEC, so lParam is 0x0005FFEC. A
    // reader has to sign-extend the low word to get -20 back.
    QCOMPARE(Recorder::log[0].lParam, MAKELPARAM(-20, 5));
    QCOMPARE(Recorder::log[1].lParam, MAKELPARAM(150, 60));
    QCOMPARE(WidgetFromHwnd(w)->geometry(), QRect(-20, 5, 150, 60));
    // The same rectangle again sends nothing; showing sends WM_SHOWWINDOW first.
    Recorder::log.clear();
    QVERIFY(SetWindowPos(w, HWND_TOP, -20, 5, 150, 60, SWP_SHOWWINDOW));
    QCOMPARE(Recorder::messages(w), QList<UINT>{WM_SHOWWINDOW});
    // The host isn't shown yet, so isVisible() would be false; isVisibleTo() asks whether the
    // window would appear along with its host.
    QVERIFY(WidgetFromHwnd(w)->isVisibleTo(&host));
    // Qt resizing the widget is reported in device pixels.
    host.show();
    Recorder::log.clear();
    WidgetFromHwnd(w)->resize(70, 40);
    QCOMPARE(Recorder::messages(w), QList<UINT>{WM_SIZE});
    // 70 x 40 comes out unchanged only at a device pixel ratio of 1.
    QCOMPARE(Recorder::log[0].lParam, MAKELPARAM(70, 40));
}

void TestWinWindow::enableAndShowReportChanges()
{
    QWidget host;
    HWND w = createChild(kClass, HwndFromWidget(&host), 0, 0, 10, 10, WS_DISABLED);
    QCOMPARE(IsWindowEnabled(w), FALSE);
    QVERIFY(Recorder::only({WM_ENABLE}).isEmpty()); // created disabled, not a change
    QCOMPARE(EnableWindow(w, TRUE), TRUE);           // it was disabled
    QCOMPARE(EnableWindow(w, TRUE), FALSE);
    // A parent disabling it counts as a change too (a modal dialog blocks the host).
    host.setEnabled(false);
    const QList<Recorded> enables = Recorder::only({WM_ENABLE});
    // One from the first EnableWindow and one from disabling the host. The repeated EnableWindow
    // changed nothing and sent nothing.
    QCOMPARE(enables.size(), 2);
    QCOMPARE(enables[0].wParam, WPARAM(TRUE));
    QCOMPARE(enables[1].wParam, WPARAM(FALSE));

    Recorder::log.clear();
    QCOMPARE(ShowWindow(w, SW_HIDE), FALSE); // was not visible: nothing changes
    QVERIFY(Recorder::log.empty());
    // The return value tells the earlier visibility, not success, so FALSE is right although the
    // window is now shown. The message is sent even though the host itself is hidden.
    QCOMPARE(ShowWindow(w, SW_SHOWNA), FALSE);
    QCOMPARE(Recorder::messages(w), QList<UINT>{WM_SHOWWINDOW});
    QCOMPARE(Recorder::log[0].wParam, WPARAM(TRUE));
}

// The rows follow one rule: max is at least min, the page is at most max - min + 1, and the
// position lies between min and max - (page, at least 1) + 1.
void TestWinWindow::scrollInfoNormalisation_data()
{
    QTest::addColumn<int>("min");
    QTest::addColumn<int>("max");
    QTest::addColumn<uint>("page");
    QTest::addColumn<int>("pos");
    QTest::addColumn<int>("wantMax");
    QTest::addColumn<uint>("wantPage");
    QTest::addColumn<int>("wantPos");
    QTest::newRow("plain") << 0 << 1000 << 200u << 300 << 1000 << 200u << 300;
    // The last position that still shows a full page is 1000 - 200 + 1 = 801, so 900 is pulled
    // back to it.
    QTest::newRow("pos past the end") << 0 << 1000 << 200u << 900 << 1000 << 200u << 801;
    // The range 0 to 100 has 101 positions, so the page shrinks from 500 to 101, and 100 - 101 + 1
    // = 0 leaves only position 0.
    QTest::newRow("page larger than range") << 0 << 100 << 500u << 50 << 100 << 101u << 0;
    // max is raised to min, which leaves the single position 10.
    QTest::newRow("max below min") << 10 << 5 << 0u << 3 << 10 << 0u << 10;
    // The end is 50 - 1 + 1 = 50. Taking the page as 0 in the formula would allow 51, and the
    // stored page still reads 0.
    QTest::newRow("page 0 counts as 1") << 0 << 50 << 0u << 99 << 50 << 0u << 50;
    QTest::newRow("negative before min") << -5 << 5 << 2u << -9 << 5 << 2u << -5;
}

void TestWinWindow::scrollInfoNormalisation()
{
    QFETCH(int, min);
    QFETCH(int, max);
    QFETCH(uint, page);
    QFETCH(int, pos);
    QWidget host;
    HWND w = createChild(kClass, HwndFromWidget(&host), 0, 0, 10, 10);
    SCROLLINFO never{};
    never.cbSize = sizeof(never);
    never.fMask = SIF_ALL;
    // Before the first SetScrollInfo the bar has no data, and the call says so instead of
    // returning zeros as a success.
    QCOMPARE(GetScrollInfo(w, SB_VERT, &never), FALSE);
    SCROLLINFO si{};
    si.cbSize = sizeof(si);
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    si.nMin = min;
    si.nMax = max;
    si.nPage = page;
    si.nPos = pos;
    // The return value is the position after clamping, not the one passed in.
    QTEST(SetScrollInfo(w, SB_VERT, &si, TRUE), "wantPos");
    // A fresh structure, so a field that GetScrollInfo failed to fill would read 0 and not the
    // value left from the request.
    SCROLLINFO out{};
    out.cbSize = sizeof(out);
    out.fMask = SIF_ALL;
    QVERIFY(GetScrollInfo(w, SB_VERT, &out));
    QCOMPARE(out.nMin, min);
    QTEST(out.nMax, "wantMax");
    QTEST(out.nPage, "wantPage");
    QTEST(out.nPos, "wantPos");
    QCOMPARE(out.nTrackPos, out.nPos);
    // The one WM_SIZE dates from the creation of the window, because the log is not cleared here.
    QVERIFY(Recorder::only({WM_SIZE}).size() == 1); // nothing sent by the scroll calls
    QVERIFY(ShowScrollBar(w, SB_BOTH, FALSE));
}

// The moc include after it is needed because a class with Q_OBJECT is defined in a source file and
// not in a header.
QTEST_MAIN(TestWinWindow)
#include "tst_winwindow.moc"
