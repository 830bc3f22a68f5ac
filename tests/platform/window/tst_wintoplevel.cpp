// Top-level layer windows: a borderless window over a monitor owned by a Qt window, activation,
// keys routed to the native focus inside it, WM_CLOSE, and destruction from a window procedure.
#include "recorder.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QTest>

namespace {

const wchar_t* kScreenClass = L"TestScreenWindow";
const wchar_t* kViewerClass = L"TestViewerWindow";

} // namespace

class TestWinTopLevel : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof(wc);
        wc.style = CS_HREDRAW | CS_VREDRAW;
        // Windows of this class report to the recorder, which is how the tests can check their
        // messages and step in through the hook.
        wc.lpfnWndProc = &Recorder::proc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
        wc.hIconSm = wc.hIcon;
        wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        m_background = CreateSolidBrush(RGB(0xE6, 0xE6, 0xE6));
        wc.hbrBackground = m_background;
        wc.lpszClassName = kScreenClass;
        // A registered class name gets an atom from 0xC000 upwards and a failure returns 0, so
        // this checks both success and range.
        QVERIFY(RegisterClassExW(&wc) >= 0xC000);
        registerTestClass(kViewerClass);
    }
    // The class's brush is the test's own: it goes with the class.
    void cleanupTestCase()
    {
        // The class still refers to the brush, so it is unregistered before the brush is deleted.
        // Under the Win32 rules this call fails while a window of the class exists, so the tests
        // have to destroy theirs.
        QVERIFY(UnregisterClassW(kScreenClass, GetModuleHandleW(nullptr)));
        QVERIFY(DeleteObject(m_background));
    }
    void init() { Recorder::reset(); }
    void cleanup() { Recorder::reset(); }

    void popupOverTheMonitor();
    void childFocusedBeforeActivationKeepsTheFocus();
    void closeEventBecomesWmClose();
    void ownedWindowsGoFirst();

private:
    HBRUSH m_background = nullptr;
};

void TestWinTopLevel::popupOverTheMonitor()
{
    QWidget mainWindow;
    mainWindow.resize(400, 300);
    mainWindow.show();
    const HWND owner = HwndFromWidget(&mainWindow);
    HMONITOR monitor = MonitorFromWindow(owner, MONITOR_DEFAULTTONEAREST);
    MONITORINFO mi{};
    mi.cbSize = sizeof(mi);
    QVERIFY(GetMonitorInfoW(monitor, &mi));
    const RECT& m = mi.rcMonitor;
    // The monitor's right and bottom are exclusive, so the plain differences give its full width
    // and height.
    HWND screen = CreateWindowExW(0, kScreenClass, L"Full screen", WS_POPUP, m.left, m.top, m.right - m.left,
                                  m.bottom - m.top, owner, nullptr, GetModuleHandleW(nullptr), nullptr);
    QVERIFY(screen);
    QWidget* screenWidget = WidgetFromHwnd(screen);
    QVERIFY(screenWidget->isWindow());
    QCOMPARE(screenWidget->parentWidget(), &mainWindow); // transient for its owner
    QVERIFY(screenWidget->windowFlags() & Qt::FramelessWindowHint);
    QVERIFY(!screenWidget->isVisible()); // created hidden
    QCOMPARE(GetParent(screen), owner);
    RECT client{};
    GetClientRect(screen, &client);
    HWND viewer = createChild(kViewerClass, screen, 0, 0, client.right, client.bottom);

    // Keys end the mode from the viewer, which holds native focus inside the window.
    Recorder::hook = [&](HWND h, UINT msg, WPARAM w, LPARAM, LRESULT* r) {
        if (h != viewer || msg != WM_KEYDOWN || w != VK_ESCAPE)
            return false;
        // This destroys the viewer along with its parent while the viewer's own procedure is still
        // running. Returning true then marks the key as handled, and nothing after this line may
        // rely on either window.
        DestroyWindow(GetParent(h));
        *r = 1;
        return true;
    };
    // The zeros are ignored because of SWP_NOMOVE and SWP_NOSIZE. The call only shows the window
    // at the place it was created with.
    QVERIFY(SetWindowPos(screen, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW));
    QVERIFY(screenWidget->isFullScreen());
    // Activation arrives through the event loop, so it has to be waited for and can't be checked
    // right after showing.
    QTRY_VERIFY(screenWidget->isActiveWindow());
    QVERIFY(!Recorder::only({WM_ACTIVATE}).isEmpty());
    QCOMPARE(GetFocus(), screen); // the default procedure focused the activated window
    SetFocus(viewer);
    QCOMPARE(GetFocus(), viewer);

    Recorder::log.clear();
    // The key goes to the top-level widget, but the viewer holds the native focus and is the one
    // that gets WM_KEYDOWN.
    QTest::keyClick(screenWidget, Qt::Key_Escape);
    QVERIFY(!IsWindow(screen));
    QVERIFY(!IsWindow(viewer));
    // The list names messages to leave out, since paints may come at any moment. The destroyed
    // window's handle serves here only as a value to look up in the log.
    QList<UINT> viewerMessages = Recorder::messages(viewer, {WM_PAINT, WM_ERASEBKGND});
    QCOMPARE(viewerMessages.first(), WM_KEYDOWN);
    QVERIFY(viewerMessages.contains(WM_KILLFOCUS));
    QCOMPARE(viewerMessages.last(), WM_NCDESTROY);
    QCOMPARE(Recorder::messages(screen, {WM_PAINT, WM_ERASEBKGND, WM_ACTIVATE, WM_KILLFOCUS}).last(), WM_NCDESTROY);
    QVERIFY(IsWindow(owner));
}

// The window manager activates a shown window later: a child given the focus meanwhile keeps it,
// and the keys typed then reach it.
void TestWinTopLevel::childFocusedBeforeActivationKeepsTheFocus()
{
    QWidget mainWindow;
    mainWindow.resize(400, 300);
    mainWindow.show();
    // The main window must be active first, so that the new window starts out inactive and its
    // activation is still to come.
    QVERIFY(QTest::qWaitForWindowActive(&mainWindow));
    HWND screen = CreateWindowExW(0, kScreenClass, L"Full screen", WS_POPUP, 0, 0, 300, 200,
                                  HwndFromWidget(&mainWindow), nullptr, GetModuleHandleW(nullptr), nullptr);
    QVERIFY(screen);
    HWND viewer = createChild(kViewerClass, screen, 0, 0, 300, 200);
    QVERIFY(SetWindowPos(screen, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW));
    // The focus is set between showing and activation. In popupOverTheMonitor no child has it at
    // that point, and activation gives it to the top-level window instead.
    SetFocus(viewer);
    QWidget* screenWidget = WidgetFromHwnd(screen);
    // This proves that the activation is still outstanding. Without it the test could pass with
    // the focus set too late to matter.
    QVERIFY(!screenWidget->isActiveWindow());
    QTRY_VERIFY(screenWidget->isActiveWindow());
    QVERIFY(!Recorder::only({WM_ACTIVATE}).isEmpty());
    QCOMPARE(GetFocus(), viewer);

    Recorder::log.clear();
    QTest::keyClick(screenWidget, Qt::Key_PageDown);
    // value(0) gives 0 for an empty list, so a key that never arrived fails the comparison and
    // doesn't read past the end.
    QCOMPARE(Recorder::messages(viewer).value(0), WM_KEYDOWN);
    QVERIFY(Recorder::messages(screen).isEmpty());
    QVERIFY(DestroyWindow(screen));
}

void TestWinTopLevel::closeEventBecomesWmClose()
{
    HWND w = CreateWindowExW(0, kScreenClass, L"", WS_OVERLAPPED | WS_VISIBLE, 10, 10, 100, 80, nullptr, nullptr,
                             nullptr, nullptr);
    QVERIFY(w);
    // The widget is deleted during this test, and a QPointer turns null when that happens where a
    // plain pointer would dangle.
    QPointer<QWidget> widget = WidgetFromHwnd(w);
    QCOMPARE(widget->windowTitle(), QString());
    Recorder::log.clear();
    QCloseEvent close;
    // sendEvent is synchronous: WM_CLOSE and the destruction of the window handle are both over
    // when it returns.
    QApplication::sendEvent(widget, &close);
    QVERIFY(!close.isAccepted());
    QCOMPARE(Recorder::messages(w).first(), WM_CLOSE);
    QVERIFY(!IsWindow(w)); // the default procedure destroyed it
    // The widget outlives its handle, as it was still receiving the close event when the handle
    // went. Its deletion is waited for with the event loop running.
    QTRY_VERIFY(!widget);
}

void TestWinTopLevel::ownedWindowsGoFirst()
{
    HWND owner = CreateWindowExW(0, kScreenClass, L"", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
    HWND owned = CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, kScreenClass, L"", WS_POPUP, 0, 0, 20, 20, owner,
                                 nullptr, nullptr, nullptr);
    QVERIFY(owner && owned);
    QVERIFY(WidgetFromHwnd(owned)->windowFlags() & Qt::WindowStaysOnTopHint);
    Recorder::log.clear();
    // One call destroys both windows, so the owned one needs no DestroyWindow of its own.
    QVERIFY(DestroyWindow(owner));
    QList<HWND> order;
    for (const Recorded& r : Recorder::only({WM_DESTROY}))
        order << r.hwnd;
    // The log keeps the order of arrival, so this shows that the owned window got WM_DESTROY
    // before its owner did.
    QCOMPARE(order, (QList<HWND>{owned, owner}));
}

QTEST_MAIN(TestWinTopLevel)
#include "tst_wintoplevel.moc"
