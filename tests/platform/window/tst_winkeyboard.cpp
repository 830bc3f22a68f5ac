// Keys to messages (virtual keys and key data), native focus beside Qt focus, and the hand-over
// of key messages to Qt: shortcuts, Tab, plain characters.
#include "recorder.h"

#include <QAction>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>

namespace {

// Sends Qt key, input method and focus events to a host widget that holds a native child window,
// and checks which messages reach the child's procedure. Fixture builds the pair; SetFocus on the
// child turns native focus on, and from then on keys delivered to the host appear in Recorder's
// log. A hook lets a case act inside the procedure, for instance by sending a key message on to
// the host. Log and hook are static, so they are reset around every case, and several cases clear
// the log again after SetFocus to count only the step under test.
const wchar_t* kClass = L"KeyWindow";

// A focus host holding a layer window, with a line edit next to it.
struct Fixture {
    // Parent of host and edit, which are destroyed with it; the raw pointers below own nothing.
    QWidget top;
    QWidget* host = nullptr;
    QLineEdit* edit = nullptr;
    HWND native = nullptr;

    Fixture()
    {
        top.resize(300, 200);
        host = new QWidget(&top);
        host->setGeometry(0, 0, 200, 200);
        // The widest policy: focus by Tab, by click and by wheel.
        host->setFocusPolicy(Qt::WheelFocus);
        edit = new QLineEdit(&top);
        edit->setGeometry(200, 0, 100, 30);
        // Fills the host completely, so positions in the layer window and in the host are the
        // same; the caret check relies on that.
        native = createChild(kClass, HwndFromWidget(host), 0, 0, 200, 200);
        top.show();
        // In a window that is not active, hasFocus stays false whichever widget was given the
        // focus.
        QApplication::setActiveWindow(&top);
    }
};

// One message of a keyMessages row. The fields are unsigned and 64 bits wide, so key data that was
// sign-extended, such as 0xFFFFFFFFC01E0001 for 0xC01E0001, fails the comparison.
struct Expected {
    uint msg;
    qulonglong wParam;
    qulonglong lParam;
};

} // namespace
// Lets the list be a test data column. The macro has to stand at global scope, hence outside the
// unnamed namespace.
Q_DECLARE_METATYPE(QList<Expected>)

class TestWinKeyboard : public QObject {
    Q_OBJECT

private slots:
    // Must run before the first Fixture, whose child window is created from this class.
    void initTestCase() { registerTestClass(kClass); }
    void init() { Recorder::reset(); }
    // Hooks capture locals of the test function by reference, so none may be left installed for
    // the next case.
    void cleanup() { Recorder::reset(); }

    void keyMessages_data();
    void keyMessages();
    void inputMethodCommitBecomesChars();
    void focusModel();
    void focusMovesBetweenLayerWindows();
    void handOverShortcutConsumesKey();
    void handOverTabMovesQtFocus();
    void plainLetterReachesProcedure();
    void keyStateAndNames();
};

void TestWinKeyboard::keyMessages_data()
{
    QTest::addColumn<bool>("press");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("mods");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("autoRepeat");
    QTest::addColumn<QList<Expected>>("expected");

    const int keypad = Qt::KeypadModifier;
    // In the key data the low word is the repeat count, bits 16 to 23 are the scan code and bit 24
    // marks an extended key; bit 29 stands for Alt, bit 30 for a key that was already down and bit
    // 31 for a release. 0x001E0001 is thus one press of scan code 0x1E.
    const auto down = [](qulonglong vk, qulonglong data) { return Expected{WM_KEYDOWN, vk, data}; };
    const auto chr = [](char16_t c, qulonglong data) { return Expected{WM_CHAR, qulonglong(c), data}; };
    QTest::newRow("a") << true << int(Qt::Key_A) << 0 << "a" << false
                       << QList<Expected>{down(0x41, 0x001E0001), chr(u'a', 0x001E0001)};
    // Qt supplies the control character 0x01 as text, but it must not become a WM_CHAR.
    QTest::newRow("ctrl+a, no char") << true << int(Qt::Key_A) << int(Qt::ControlModifier) << "\x01" << false
                                     << QList<Expected>{down(0x41, 0x001E0001)};
    // Bit 30 turns 0x001E0001 into 0x401E0001, and the character message carries the same data as
    // the key-down.
    QTest::newRow("a repeated") << true << int(Qt::Key_A) << 0 << "a" << true
                                << QList<Expected>{down(0x41, 0x401E0001), chr(u'a', 0x401E0001)};
    // 0xC0000000 is bits 30 and 31: the key was down and is going up.
    QTest::newRow("a released") << false << int(Qt::Key_A) << 0 << "a" << false
                                << QList<Expected>{{WM_KEYUP, 0x41, 0xC01E0001}};
    // Qt reports a held key as pairs of release and press, Windows as repeated key-downs, so the
    // release in between must yield nothing.
    QTest::newRow("repeat release dropped") << false << int(Qt::Key_A) << 0 << "a" << true << QList<Expected>{};
    // The text is a control character, so the key-down stands alone; the same holds for backspace,
    // tab and escape below.
    QTest::newRow("return") << true << int(Qt::Key_Return) << 0 << "\r" << false
                            << QList<Expected>{down(0x0D, 0x001C0001)};
    // Virtual key and scan code are those of Return; only bit 24 tells the keypad key apart.
    QTest::newRow("keypad enter") << true << int(Qt::Key_Enter) << keypad << "\r" << false
                                  << QList<Expected>{down(0x0D, 0x011C0001)};
    // Here the extended bit belongs to the key outside the keypad: 0x01470001 against 0x00470001
    // in the next row.
    QTest::newRow("home") << true << int(Qt::Key_Home) << 0 << "" << false << QList<Expected>{down(0x24, 0x01470001)};
    QTest::newRow("keypad home") << true << int(Qt::Key_Home) << keypad << "" << false
                                 << QList<Expected>{down(0x24, 0x00470001)};
    QTest::newRow("delete") << true << int(Qt::Key_Delete) << 0 << "\x7f" << false
                            << QList<Expected>{down(0x2E, 0x01530001)};
    // Scan code 0x47 is that of keypad Home; with the digit as its Qt key it gets virtual key 0x67
    // and a character.
    QTest::newRow("keypad 7") << true << int(Qt::Key_7) << keypad << "7" << false
                              << QList<Expected>{down(0x67, 0x00470001), chr(u'7', 0x00470001)};
    QTest::newRow("keypad slash") << true << int(Qt::Key_Slash) << keypad << "/" << false
                                  << QList<Expected>{down(0x6F, 0x01350001), chr(u'/', 0x01350001)};
    QTest::newRow("keypad plus") << true << int(Qt::Key_Plus) << keypad << "+" << false
                                 << QList<Expected>{down(0x6B, 0x004E0001), chr(u'+', 0x004E0001)};
    // Without the keypad flag the same Qt key means the main block: virtual key 0xBB and scan code
    // 0x0D instead of 0x6B and 0x4E.
    QTest::newRow("plus") << true << int(Qt::Key_Plus) << int(Qt::ShiftModifier) << "+" << false
                          << QList<Expected>{down(0xBB, 0x000D0001), chr(u'+', 0x000D0001)};
    // Qt names the character, not the key: the key-down has to go back to the 1 key (0x31, scan
    // code 0x02), while WM_CHAR keeps the exclamation mark.
    QTest::newRow("exclamation") << true << int(Qt::Key_Exclam) << int(Qt::ShiftModifier) << "!" << false
                                 << QList<Expected>{down(0x31, 0x00020001), chr(u'!', 0x00020001)};
    QTest::newRow("bracket") << true << int(Qt::Key_BracketLeft) << 0 << "[" << false
                             << QList<Expected>{down(0xDB, 0x001A0001), chr(u'[', 0x001A0001)};
    QTest::newRow("space") << true << int(Qt::Key_Space) << 0 << " " << false
                           << QList<Expected>{down(0x20, 0x00390001), chr(u' ', 0x00390001)};
    QTest::newRow("backspace") << true << int(Qt::Key_Backspace) << 0 << "\b" << false
                               << QList<Expected>{down(0x08, 0x000E0001)};
    QTest::newRow("tab") << true << int(Qt::Key_Tab) << 0 << "\t" << false << QList<Expected>{down(0x09, 0x000F0001)};
    QTest::newRow("escape") << true << int(Qt::Key_Escape) << 0 << "\x1b" << false
                            << QList<Expected>{down(0x1B, 0x00010001)};
    QTest::newRow("f11") << true << int(Qt::Key_F11) << 0 << "" << false << QList<Expected>{down(0x7A, 0x00570001)};
    QTest::newRow("print") << true << int(Qt::Key_Print) << 0 << "" << false << QList<Expected>{down(0x2C, 0x01370001)};
    QTest::newRow("ctrl") << true << int(Qt::Key_Control) << int(Qt::ControlModifier) << "" << false
                          << QList<Expected>{down(0x11, 0x001D0001)};
    // A system key even without Alt, so bit 29 stays clear.
    QTest::newRow("f10 is a system key") << true << int(Qt::Key_F10) << 0 << "" << false
                                         << QList<Expected>{{WM_SYSKEYDOWN, 0x79, 0x00440001}};
    // 0x20380001 is scan code 0x38 with bit 29 set for Alt.
    QTest::newRow("alt") << true << int(Qt::Key_Alt) << int(Qt::AltModifier) << "" << false
                         << QList<Expected>{{WM_SYSKEYDOWN, 0x12, 0x20380001}};
    QTest::newRow("alt+x, no char") << true << int(Qt::Key_X) << int(Qt::AltModifier) << "x" << false
                                    << QList<Expected>{{WM_SYSKEYDOWN, 0x58, 0x202D0001}};
    // 0xE0000000 joins Alt held, key was down and key released.
    QTest::newRow("alt+x released") << false << int(Qt::Key_X) << int(Qt::AltModifier) << "x" << false
                                    << QList<Expected>{{WM_SYSKEYUP, 0x58, 0xE02D0001}};
    // Ctrl beside Alt makes it an ordinary key-down, and bit 29 stays clear as well.
    QTest::newRow("ctrl+alt+x is no system key") << true << int(Qt::Key_X)
                                                 << int(Qt::AltModifier | Qt::ControlModifier) << "" << false
                                                 << QList<Expected>{down(0x58, 0x002D0001)};
    QTest::newRow("altgr is the right alt") << true << int(Qt::Key_AltGr) << int(Qt::GroupSwitchModifier) << ""
                                            << false << QList<Expected>{down(0x12, 0x01380001)};
    // With no virtual key there is no key-down either; the data is the repeat count of 1 with scan
    // code 0.
    QTest::newRow("no virtual key: char only") << true << int(Qt::Key_Adiaeresis) << 0 << QStringLiteral("\u00e4")
                                               << false << QList<Expected>{chr(u'\u00e4', 0x00000001)};
}

void TestWinKeyboard::keyMessages()
{
    QFETCH(bool, press);
    QFETCH(int, key);
    QFETCH(int, mods);
    QFETCH(QString, text);
    QFETCH(bool, autoRepeat);
    QFETCH(QList<Expected>, expected);
    Fixture f;
    SetFocus(f.native);
    Recorder::log.clear();
    QKeyEvent e(press ? QEvent::KeyPress : QEvent::KeyRelease, key, Qt::KeyboardModifiers(mods), text, autoRepeat);
    QApplication::sendEvent(f.host, &e);
    // Holds for each row, the dropped repeat release included: with native focus on, the host
    // keeps the key from travelling further in Qt.
    QVERIFY(e.isAccepted());
    const QList<Recorded> got = Recorder::only({WM_KEYDOWN, WM_KEYUP, WM_CHAR, WM_SYSKEYDOWN, WM_SYSKEYUP});
    // Catches a surplus message as well as an absent one, and keeps the loop inside both lists.
    QCOMPARE(got.size(), expected.size());
    for (int i = 0; i < got.size(); ++i) {
        QCOMPARE(got[i].hwnd, f.native);
        QCOMPARE(got[i].msg, expected[i].msg);
        QCOMPARE(qulonglong(got[i].wParam), expected[i].wParam);
        QCOMPARE(qulonglong(got[i].lParam), expected[i].lParam); // upper 32 bits 0, also for key-up
    }
}

void TestWinKeyboard::inputMethodCommitBecomesChars()
{
    Fixture f;
    SetFocus(f.native);
    // Fixture does not set this attribute, yet Qt needs it to direct input method events at the
    // host.
    QVERIFY(f.host->testAttribute(Qt::WA_InputMethodEnabled));
    Recorder::log.clear();
    QInputMethodEvent im;
    // U+65E5 is a single UTF-16 unit; U+1F600 lies above 0xFFFF and becomes the pair D83D DE00.
    im.setCommitString(QStringLiteral("\u65e5\U0001F600"));
    QApplication::sendEvent(f.host, &im);
    const QList<Recorded> chars = Recorder::only({WM_CHAR});
    QCOMPARE(chars.size(), 3); // one message per UTF-16 code unit
    QCOMPARE(chars[0].wParam, WPARAM(0x65E5));
    QCOMPARE(chars[1].wParam, WPARAM(0xD83D));
    QCOMPARE(chars[2].wParam, WPARAM(0xDE00));
    QCOMPARE(chars[0].lParam, LPARAM(1));

    // The caret of the focused layer window answers Qt's question for the cursor rectangle:
    // position (30, 40) and size 2 by 16 come back as one rectangle.
    QVERIFY(CreateCaret(f.native, nullptr, 2, 16));
    QVERIFY(SetCaretPos(30, 40));
    QInputMethodQueryEvent query(Qt::ImEnabled | Qt::ImCursorRectangle);
    QApplication::sendEvent(f.host, &query);
    QCOMPARE(query.value(Qt::ImEnabled).toBool(), true);
    QCOMPARE(query.value(Qt::ImCursorRectangle).toRect(), QRect(30, 40, 2, 16));
    QVERIFY(DestroyCaret());
}

void TestWinKeyboard::focusModel()
{
    Fixture f;
    const HWND before = GetFocus(); // whatever Qt focused when the window was activated
    QCOMPARE(SetFocus(f.native), before);
    // Qt focus on the host and native focus on its window at once.
    QVERIFY(f.host->hasFocus());
    QCOMPARE(GetFocus(), f.native);
    QCOMPARE(Recorder::only({WM_SETFOCUS, WM_KILLFOCUS}).size(), 1);
    // No predecessor is named, even if GetFocus gave the handle of a Qt widget before.
    QCOMPARE(Recorder::only({WM_SETFOCUS}).first().wParam, WPARAM(0));

    // Focus lost to another widget ends native focus.
    Recorder::log.clear();
    f.edit->setFocus();
    QCOMPARE(Recorder::only({WM_SETFOCUS, WM_KILLFOCUS}).size(), 1);
    // The successor is named although it is an ordinary Qt widget and not a layer window.
    QCOMPARE(Recorder::only({WM_KILLFOCUS}).first().wParam, reinterpret_cast<WPARAM>(HwndFromWidget(f.edit)));
    QCOMPARE(GetFocus(), HwndFromWidget(f.edit));

    // Native focus is not given back by itself: the host's own focus handling does that.
    Recorder::log.clear();
    f.host->setFocus();
    QCOMPARE(GetFocus(), HwndFromWidget(f.host));
    QVERIFY(Recorder::only({WM_SETFOCUS, WM_KILLFOCUS}).isEmpty());

    // Keys typed while native focus is off stay with Qt.
    QKeyEvent e(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
    QApplication::sendEvent(f.host, &e);
    QVERIFY(Recorder::only({WM_KEYDOWN, WM_CHAR}).isEmpty());

    // Native focus ends with its window.
    SetFocus(f.native);
    Recorder::log.clear();
    DestroyWindow(f.native);
    // The handle is dead by now and only picks entries out of the log. Once show and paint
    // messages are skipped, the loss of focus must come before everything else the destruction
    // sends.
    QCOMPARE(Recorder::messages(f.native, {WM_SHOWWINDOW, WM_PAINT, WM_ERASEBKGND}).first(), WM_KILLFOCUS);
    QCOMPARE(GetFocus(), HwndFromWidget(f.host));
}

void TestWinKeyboard::focusMovesBetweenLayerWindows()
{
    Fixture f;
    HWND second = createChild(kClass, HwndFromWidget(f.host), 0, 0, 10, 10);
    SetFocus(f.native);
    Recorder::log.clear();
    QCOMPARE(SetFocus(second), f.native);
    const QList<Recorded> got = Recorder::only({WM_SETFOCUS, WM_KILLFOCUS});
    // The old window hears first, with the new one in wParam; then the new window, with the old
    // one in wParam.
    QCOMPARE(got.size(), 2);
    QCOMPARE(got[0].hwnd, f.native);
    QCOMPARE(got[0].msg, WM_KILLFOCUS);
    QCOMPARE(got[0].wParam, reinterpret_cast<WPARAM>(second));
    QCOMPARE(got[1].hwnd, second);
    QCOMPARE(got[1].msg, WM_SETFOCUS);
    QCOMPARE(got[1].wParam, reinterpret_cast<WPARAM>(f.native));
    // SetFocus(null) ends native focus and Qt focus.
    Recorder::log.clear();
    SetFocus(nullptr);
    QCOMPARE(Recorder::only({WM_SETFOCUS, WM_KILLFOCUS}).size(), 1);
    QCOMPARE(Recorder::only({WM_KILLFOCUS}).first().hwnd, second);
    QCOMPARE(GetFocus(), HWND(nullptr));
}

void TestWinKeyboard::handOverShortcutConsumesKey()
{
    Fixture f;
    auto* action = new QAction(&f.top);
    action->setShortcut(QKeySequence(Qt::CTRL + Qt::Key_K));
    f.top.addAction(action);
    int triggered = 0;
    // -1 means the hook never handed a key over; the host's own answers are 1 and 0.
    int handOverResult = -1;
    connect(action, &QAction::triggered, [&] { ++triggered; });
    const HWND hostHwnd = HwndFromWidget(f.host);
    Recorder::hook = [&](HWND, UINT m, WPARAM w, LPARAM l, LRESULT* r) {
        // GetKeyState is negative while the key is held, so only key-downs with Ctrl are handed
        // on.
        if (m != WM_KEYDOWN || GetKeyState(VK_CONTROL) >= 0)
            return false;
        // The host's result says whether Qt took the key: 1 for Ctrl+K, which has a shortcut, 0
        // for Ctrl+J.
        handOverResult = int(SendMessageW(hostHwnd, m, w, l));
        *r = 1;
        return true;
    };
    SetFocus(f.native);
    // The key reaches the procedure first, not the shortcut...
    QTest::keyClick(f.host, Qt::Key_K, Qt::ControlModifier);
    QVERIFY(!Recorder::only({WM_KEYDOWN}).isEmpty());
    // ...and the shortcut takes it when the procedure hands it over.
    QCOMPARE(triggered, 1);
    QCOMPARE(handOverResult, 1);
    // Running the shortcut must not cost the window its native focus.
    QCOMPARE(GetFocus(), f.native);

    // A Ctrl key without a shortcut comes back unaccepted.
    QTest::keyClick(f.host, Qt::Key_J, Qt::ControlModifier);
    QCOMPARE(triggered, 1);
    QCOMPARE(handOverResult, 0);
}

void TestWinKeyboard::handOverTabMovesQtFocus()
{
    Fixture f;
    const HWND hostHwnd = HwndFromWidget(f.host);
    Recorder::hook = [&](HWND, UINT m, WPARAM w, LPARAM l, LRESULT* r) {
        if (m != WM_KEYDOWN || w != VK_TAB)
            return false;
        // Recorder logs the key-down before it calls the hook, so the WM_KILLFOCUS that this call
        // brings about comes second in the log.
        SendMessageW(hostHwnd, m, w, l);
        *r = 1;
        return true;
    };
    SetFocus(f.native);
    Recorder::log.clear();
    QTest::keyClick(f.host, Qt::Key_Tab);
    QVERIFY(f.edit->hasFocus());
    // The release is left out of the comparison, because the focus has moved by the time the key
    // goes up.
    QCOMPARE(Recorder::messages(f.native, {WM_KEYUP, WM_PAINT, WM_ERASEBKGND}), (QList<UINT>{WM_KEYDOWN, WM_KILLFOCUS}));
}

void TestWinKeyboard::plainLetterReachesProcedure()
{
    Fixture f;
    SetFocus(f.native);
    Recorder::log.clear();
    QTest::keyClick(f.host, Qt::Key_B, Qt::NoModifier);
    QCOMPARE(Recorder::messages(f.native, {WM_PAINT, WM_ERASEBKGND}), (QList<UINT>{WM_KEYDOWN, WM_CHAR, WM_KEYUP}));
    // The character message holds the typed text, hence the small letter; the key-down would hold
    // the virtual key, which is the capital.
    QCOMPARE(Recorder::only({WM_CHAR}).first().wParam, WPARAM('b'));
    QVERIFY(f.edit->text().isEmpty());
}

void TestWinKeyboard::keyStateAndNames()
{
    Fixture f;
    // Each starts with a value that its check below rejects, so a hook that never ran cannot pass.
    SHORT ctrlDuring = 0, rightCtrlDuring = -1, leftCtrlDuring = 0, ctrlNowDuring = -1;
    Recorder::hook = [&](HWND, UINT m, WPARAM, LPARAM, LRESULT*) {
        if (m == WM_KEYDOWN) {
            // GetKeyState answers for the message being handled, GetAsyncKeyState for the keyboard
            // at this moment. They have to be read inside the procedure to show the difference.
            ctrlDuring = GetKeyState(VK_CONTROL);
            leftCtrlDuring = GetKeyState(VK_LCONTROL);
            rightCtrlDuring = GetAsyncKeyState(VK_RCONTROL);
            ctrlNowDuring = GetAsyncKeyState(VK_CONTROL);
        }
        return false;
    };
    SetFocus(f.native);
    // On X the key below is not on the display server's keyboard: there it stands for a key the
    // program gets after the user let Ctrl go. Its message still sees Ctrl held.
    QTest::keyClick(f.host, Qt::Key_S, Qt::ControlModifier);
    QVERIFY(ctrlDuring < 0);
    QVERIFY(leftCtrlDuring < 0);
    QCOMPARE(rightCtrlDuring, SHORT(0)); // the right variants are up where no keysym is known
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        QCOMPARE(ctrlNowDuring, SHORT(0)); // the keyboard as it is now

    // The same scan code as in the key data of the rows for the letter a.
    QCOMPARE(MapVirtualKeyW('A', MAPVK_VK_TO_VSC), UINT(0x1E));
    QCOMPARE(MapVirtualKeyW(0x1E, MAPVK_VSC_TO_VK), UINT('A'));
    QCOMPARE(MapVirtualKeyW(VK_F11, MAPVK_VK_TO_VSC), UINT(0x57));
    wchar_t name[32];
    // The argument is laid out like the key data of a message, with scan code 0x57 in bits 16 to
    // 23. The result is the length without the terminating null.
    QCOMPARE(GetKeyNameTextW(0x00570001, name, 32), 3);
    QCOMPARE(QString::fromWCharArray(name), QStringLiteral("F11"));
    QVERIFY(GetKeyNameTextW(0x001E0001, name, 32) > 0);
    QCOMPARE(QString::fromWCharArray(name), QStringLiteral("A"));
    // Scan code 0 belongs to no key, so there is no name and the length is 0.
    QCOMPARE(GetKeyNameTextW(0x00000001, name, 32), 0);
}

QTEST_MAIN(TestWinKeyboard)
#include "tst_winkeyboard.moc"
