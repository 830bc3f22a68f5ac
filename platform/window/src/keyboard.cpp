// Keys: virtual-key codes from Qt keys, key data, routing through the focus host, the hand-over
// of key messages to Qt widgets, key state and key names. Native focus lives here too.
#include "internal.h"

#include <QApplication>
#include <QHash>
#include <QFocusEvent>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QInputMethodQueryEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QSet>

#include <vector>

// Exported by QtGui under its public version tag (QtTest calls it the same way): Qt's
// shortcut pass for a key that is about to be delivered.
Q_GUI_EXPORT bool qt_sendShortcutOverrideEvent(QObject* o, ulong timestamp, int k, Qt::KeyboardModifiers mods,
                                               const QString& text, bool autorep, ushort count);

namespace wynwin {

namespace {

// ---- tables -------------------------------------------------------------------------------

struct ScanEntry {
    int vk;
    int scan;
};

// Set-1 scan codes of a US keyboard. Main keys before keypad keys, so that the reverse look-up
// of a shared scan code finds the main key.
const std::vector<ScanEntry>& scanTable()
{
    // Built once, on first use. Both look-ups below take the first match, so the order of entries
    // decides the result for codes that appear twice: a new entry with a shared scan code has to
    // go behind the one the reverse look-up should find.
    static const std::vector<ScanEntry> table = [] {
        std::vector<ScanEntry> t = {
            {VK_ESCAPE, 0x01}, {VK_BACK, 0x0E}, {VK_TAB, 0x0F}, {VK_RETURN, 0x1C}, {VK_CONTROL, 0x1D},
            {VK_SHIFT, 0x2A}, {VK_MENU, 0x38}, {VK_SPACE, 0x39}, {VK_CAPITAL, 0x3A}, {VK_PAUSE, 0x45},
            {VK_HOME, 0x47}, {VK_UP, 0x48}, {VK_PRIOR, 0x49}, {VK_LEFT, 0x4B}, {VK_RIGHT, 0x4D},
            {VK_END, 0x4F}, {VK_DOWN, 0x50}, {VK_NEXT, 0x51}, {VK_INSERT, 0x52}, {VK_DELETE, 0x53},
            {VK_SNAPSHOT, 0x37}, {VK_LWIN, 0x5B}, {VK_RWIN, 0x5C}, {VK_APPS, 0x5D},
            {VK_OEM_1, 0x27}, {VK_OEM_PLUS, 0x0D}, {VK_OEM_COMMA, 0x33}, {VK_OEM_MINUS, 0x0C},
            {VK_OEM_PERIOD, 0x34}, {VK_OEM_2, 0x35}, {VK_OEM_3, 0x29}, {VK_OEM_4, 0x1A}, {VK_OEM_5, 0x2B},
            {VK_OEM_6, 0x1B}, {VK_OEM_7, 0x28}, {0xE2, 0x56}, {VK_NUMLOCK, 0x45}, {VK_SCROLL, 0x46},
            {VK_CLEAR, 0x4C}, {VK_MULTIPLY, 0x37}, {VK_ADD, 0x4E}, {VK_SUBTRACT, 0x4A}, {VK_DECIMAL, 0x53},
            {VK_DIVIDE, 0x35}, {VK_NUMPAD0, 0x52}, {VK_NUMPAD0 + 1, 0x4F}, {VK_NUMPAD0 + 2, 0x50},
            {VK_NUMPAD0 + 3, 0x51}, {VK_NUMPAD0 + 4, 0x4B}, {VK_NUMPAD0 + 5, 0x4C}, {VK_NUMPAD0 + 6, 0x4D},
            {VK_NUMPAD0 + 7, 0x47}, {VK_NUMPAD0 + 8, 0x48}, {VK_NUMPAD0 + 9, 0x49},
            {VK_LSHIFT, 0x2A}, {VK_RSHIFT, 0x36}, {VK_LCONTROL, 0x1D}, {VK_RCONTROL, 0x1D},
            {VK_LMENU, 0x38}, {VK_RMENU, 0x38},
        };
        const char* letters = "QWERTYUIOP"; // 0x10..0x19
        for (int i = 0; letters[i]; ++i)
            t.push_back({letters[i], 0x10 + i});
        const char* middle = "ASDFGHJKL"; // 0x1E..0x26
        for (int i = 0; middle[i]; ++i)
            t.push_back({middle[i], 0x1E + i});
        const char* bottom = "ZXCVBNM"; // 0x2C..0x32
        for (int i = 0; bottom[i]; ++i)
            t.push_back({bottom[i], 0x2C + i});
        // The digit row starts with 1, not 0: '1' gets 0x02, '9' gets 0x0A, and '0' follows at
        // 0x0B, which is why it is added separately.
        for (int d = 1; d <= 9; ++d)
            t.push_back({'0' + d, 0x01 + d});
        t.push_back({'0', 0x0B});
        for (int f = 0; f < 10; ++f)
            t.push_back({VK_F1 + f, 0x3B + f});
        t.push_back({VK_F11, 0x57});
        t.push_back({VK_F12, 0x58});
        // F13 to F23 run on from 0x64 to 0x6E; F24 does not continue the run and gets its own
        // entry.
        for (int f = 12; f < 23; ++f)
            t.push_back({VK_F1 + f, 0x64 + f - 12});
        t.push_back({VK_F24, 0x76});
        return t;
    }();
    return table;
}

// Returns 0 for a key without an entry, so 0 means "no scan code" to the callers.
int scanFromVk(int vk)
{
    for (const ScanEntry& e : scanTable())
        if (e.vk == vk)
            return e.scan;
    return 0;
}

// Finds the generic or main key for a shared code: 0x38 gives VK_MENU rather than VK_LMENU, and
// 0x47 gives VK_HOME rather than the keypad 7. It returns 0 when nothing matches.
int vkFromScan(int scan)
{
    for (const ScanEntry& e : scanTable())
        if (e.scan == scan)
            return e.vk;
    return 0;
}

// A vk of 0 means that no virtual key was found. ext ends up as the extended-key bit (bit 24) of
// the key data.
struct KeyCode {
    int vk = 0;
    bool ext = false;
};

// Linux key codes (evdev) of the extended keys; below 89 they equal the set-1 scan codes.
KeyCode vkFromLinuxKeyCode(int code)
{
    // These keys either lie above the range shared with set 1 or need the extended flag to be told
    // apart from a main or keypad key with the same scan code: 96 is keypad Enter, which otherwise
    // looks like Return.
    switch (code) {
    case 96: return {VK_RETURN, true};
    case 97: return {VK_CONTROL, true};
    case 98: return {VK_DIVIDE, true};
    case 99: return {VK_SNAPSHOT, true};
    case 100: return {VK_MENU, true};
    case 102: return {VK_HOME, true};
    case 103: return {VK_UP, true};
    case 104: return {VK_PRIOR, true};
    case 105: return {VK_LEFT, true};
    case 106: return {VK_RIGHT, true};
    case 107: return {VK_END, true};
    case 108: return {VK_DOWN, true};
    case 109: return {VK_NEXT, true};
    case 110: return {VK_INSERT, true};
    case 111: return {VK_DELETE, true};
    case 119: return {VK_PAUSE, false};
    case 125: return {VK_LWIN, true};
    case 126: return {VK_RWIN, true};
    case 127: return {VK_APPS, true};
    default: break;
    }
    // For example, 30 is 0x1E and gives 'A'; 86 is 0x56 and gives 0xE2. A code in range but not in
    // the table still yields vk 0.
    if (code > 0 && code < 89)
        return {vkFromScan(code), false};
    return {};
}

// X11 keysyms, compared with QKeyEvent::nativeVirtualKey(). They tell left from right where Qt
// reports one key for both sides.
constexpr quint32 XK_Shift_R = 0xFFE2;
constexpr quint32 XK_Control_L = 0xFFE3;
constexpr quint32 XK_Control_R = 0xFFE4;
constexpr quint32 XK_Shift_L = 0xFFE1;
constexpr quint32 XK_Alt_L = 0xFFE9;
constexpr quint32 XK_Alt_R = 0xFFEA;
constexpr quint32 XK_ISO_Level3_Shift = 0xFE03;
constexpr quint32 XK_Super_L = 0xFFEB;
constexpr quint32 XK_Super_R = 0xFFEC;

// Tries the Qt key first and the native scan code last. The order of the blocks matters: keypad
// keys must be settled before the punctuation switch, as Qt uses the same key values for both and
// only the modifier differs.
KeyCode keyCodeFor(int key, Qt::KeyboardModifiers mods, quint32 nativeScanCode, quint32 nativeVirtualKey)
{
    const bool keypad = mods & Qt::KeypadModifier;
    switch (key) {
    case Qt::Key_Backspace: return {VK_BACK};
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return {VK_TAB};
    case Qt::Key_Clear: return {VK_CLEAR};
    case Qt::Key_Return: return {VK_RETURN, false};
    case Qt::Key_Enter: return {VK_RETURN, true};
    case Qt::Key_Shift: return {VK_SHIFT};
    case Qt::Key_Control:
        // The right Ctrl key is known by its keysym or by its native scan code. X11 key codes are
        // the evdev codes plus 8, so evdev 97 arrives as 105.
        return {VK_CONTROL, nativeVirtualKey == XK_Control_R || nativeScanCode == 97 + 8};
    case Qt::Key_Alt: return {VK_MENU, false};
    case Qt::Key_AltGr: return {VK_MENU, true};
    case Qt::Key_Pause: return {VK_PAUSE};
    case Qt::Key_CapsLock: return {VK_CAPITAL};
    case Qt::Key_Escape: return {VK_ESCAPE};
    case Qt::Key_Space: return {VK_SPACE};
    // The navigation keys of the keypad (Num Lock off) share virtual key and scan code with the
    // separate navigation block. Only the extended flag tells them apart, and it is set for the
    // separate block.
    case Qt::Key_PageUp: return {VK_PRIOR, !keypad};
    case Qt::Key_PageDown: return {VK_NEXT, !keypad};
    case Qt::Key_End: return {VK_END, !keypad};
    case Qt::Key_Home: return {VK_HOME, !keypad};
    case Qt::Key_Left: return {VK_LEFT, !keypad};
    case Qt::Key_Up: return {VK_UP, !keypad};
    case Qt::Key_Right: return {VK_RIGHT, !keypad};
    case Qt::Key_Down: return {VK_DOWN, !keypad};
    case Qt::Key_Print: return {VK_SNAPSHOT, true};
    case Qt::Key_Insert: return {VK_INSERT, !keypad};
    case Qt::Key_Delete: return {VK_DELETE, !keypad};
    case Qt::Key_Help: return {VK_HELP};
    default: break;
    }
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return {(keypad ? VK_NUMPAD0 : '0') + (key - Qt::Key_0)};
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return {'A' + (key - Qt::Key_A)};
    switch (key) {
    case Qt::Key_Meta:
    case Qt::Key_Super_L: return {VK_LWIN, true};
    case Qt::Key_Super_R: return {VK_RWIN, true};
    case Qt::Key_Menu: return {VK_APPS, true};
    default: break;
    }
    // Without this block keypad + would become VK_OEM_PLUS and keypad * would become '8' further
    // down.
    if (keypad) {
        switch (key) {
        case Qt::Key_Asterisk: return {VK_MULTIPLY};
        case Qt::Key_Plus: return {VK_ADD};
        case Qt::Key_Minus: return {VK_SUBTRACT};
        case Qt::Key_Period:
        case Qt::Key_Comma: return {VK_DECIMAL};
        case Qt::Key_Slash: return {VK_DIVIDE, true};
        default: break;
        }
    }
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return {VK_F1 + (key - Qt::Key_F1)};
    switch (key) {
    case Qt::Key_NumLock: return {VK_NUMLOCK, true};
    case Qt::Key_ScrollLock: return {VK_SCROLL};
    // Shifted and unshifted symbols of one US key give the same virtual key. So a press of Shift+1
    // (Key_Exclam) and a release after Shift went up first (Key_1) both give '1', and the key
    // state filter removes what it inserted.
    case Qt::Key_Semicolon:
    case Qt::Key_Colon: return {VK_OEM_1};
    case Qt::Key_Equal:
    case Qt::Key_Plus: return {VK_OEM_PLUS};
    case Qt::Key_Comma:
    case Qt::Key_Less: return {VK_OEM_COMMA};
    case Qt::Key_Minus:
    case Qt::Key_Underscore: return {VK_OEM_MINUS};
    case Qt::Key_Period:
    case Qt::Key_Greater: return {VK_OEM_PERIOD};
    case Qt::Key_Slash:
    case Qt::Key_Question: return {VK_OEM_2};
    case Qt::Key_QuoteLeft:
    case Qt::Key_AsciiTilde: return {VK_OEM_3};
    case Qt::Key_BracketLeft:
    case Qt::Key_BraceLeft: return {VK_OEM_4};
    case Qt::Key_Backslash:
    case Qt::Key_Bar: return {VK_OEM_5};
    case Qt::Key_BracketRight:
    case Qt::Key_BraceRight: return {VK_OEM_6};
    case Qt::Key_Apostrophe:
    case Qt::Key_QuoteDbl: return {VK_OEM_7};
    case Qt::Key_Exclam: return {'1'};
    case Qt::Key_At: return {'2'};
    case Qt::Key_NumberSign: return {'3'};
    case Qt::Key_Dollar: return {'4'};
    case Qt::Key_Percent: return {'5'};
    case Qt::Key_AsciiCircum: return {'6'};
    case Qt::Key_Ampersand: return {'7'};
    case Qt::Key_Asterisk: return {'8'};
    case Qt::Key_ParenLeft: return {'9'};
    case Qt::Key_ParenRight: return {'0'};
    default: break;
    }
    // Symbols not known above, such as those of other layouts, are resolved by the position of the
    // key. Codes below 8 cannot be X11 key codes and would turn negative here.
    if (nativeScanCode >= 8)
        return vkFromLinuxKeyCode(static_cast<int>(nativeScanCode) - 8);
    return {};
}

// Reverse of keyCodeFor, for messages that come without a Qt event. Left and right variants fold
// into one Qt key. KeypadModifier is added to *extra for keypad keys, so callers start with an
// empty value; 0 is returned for an unknown key.
int qtKeyFromVk(int vk, Qt::KeyboardModifiers* extra)
{
    if (vk >= '0' && vk <= '9')
        return Qt::Key_0 + (vk - '0');
    if (vk >= 'A' && vk <= 'Z')
        return Qt::Key_A + (vk - 'A');
    if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) {
        *extra |= Qt::KeypadModifier;
        return Qt::Key_0 + (vk - VK_NUMPAD0);
    }
    if (vk >= VK_F1 && vk <= VK_F24)
        return Qt::Key_F1 + (vk - VK_F1);
    switch (vk) {
    case VK_BACK: return Qt::Key_Backspace;
    case VK_TAB: return Qt::Key_Tab;
    case VK_CLEAR: return Qt::Key_Clear;
    case VK_RETURN: return Qt::Key_Return;
    case VK_SHIFT:
    case VK_LSHIFT:
    case VK_RSHIFT: return Qt::Key_Shift;
    case VK_CONTROL:
    case VK_LCONTROL:
    case VK_RCONTROL: return Qt::Key_Control;
    case VK_MENU:
    case VK_LMENU:
    case VK_RMENU: return Qt::Key_Alt;
    case VK_PAUSE: return Qt::Key_Pause;
    case VK_CAPITAL: return Qt::Key_CapsLock;
    case VK_ESCAPE: return Qt::Key_Escape;
    case VK_SPACE: return Qt::Key_Space;
    case VK_PRIOR: return Qt::Key_PageUp;
    case VK_NEXT: return Qt::Key_PageDown;
    case VK_END: return Qt::Key_End;
    case VK_HOME: return Qt::Key_Home;
    case VK_LEFT: return Qt::Key_Left;
    case VK_UP: return Qt::Key_Up;
    case VK_RIGHT: return Qt::Key_Right;
    case VK_DOWN: return Qt::Key_Down;
    case VK_SNAPSHOT: return Qt::Key_Print;
    case VK_INSERT: return Qt::Key_Insert;
    case VK_DELETE: return Qt::Key_Delete;
    case VK_HELP: return Qt::Key_Help;
    case VK_LWIN: return Qt::Key_Super_L;
    case VK_RWIN: return Qt::Key_Super_R;
    case VK_APPS: return Qt::Key_Menu;
    case VK_NUMLOCK: return Qt::Key_NumLock;
    case VK_SCROLL: return Qt::Key_ScrollLock;
    case VK_OEM_1: return Qt::Key_Semicolon;
    case VK_OEM_PLUS: return Qt::Key_Equal;
    case VK_OEM_COMMA: return Qt::Key_Comma;
    case VK_OEM_MINUS: return Qt::Key_Minus;
    case VK_OEM_PERIOD: return Qt::Key_Period;
    case VK_OEM_2: return Qt::Key_Slash;
    case VK_OEM_3: return Qt::Key_QuoteLeft;
    case VK_OEM_4: return Qt::Key_BracketLeft;
    case VK_OEM_5: return Qt::Key_Backslash;
    case VK_OEM_6: return Qt::Key_BracketRight;
    case VK_OEM_7: return Qt::Key_Apostrophe;
    default: break;
    }
    *extra |= Qt::KeypadModifier;
    // What is left can only be a keypad operator, so the keypad flag was set up front; the default
    // branch takes it back when the key is unknown.
    switch (vk) {
    case VK_MULTIPLY: return Qt::Key_Asterisk;
    case VK_ADD: return Qt::Key_Plus;
    case VK_SUBTRACT: return Qt::Key_Minus;
    case VK_DECIMAL: return Qt::Key_Period;
    case VK_DIVIDE: return Qt::Key_Slash;
    default: *extra &= ~Qt::KeyboardModifiers(Qt::KeypadModifier); return 0;
    }
}

// ---- key state ------------------------------------------------------------------------------

QSet<int> g_keysDown;
// Set by the first key event that carries a keysym and not cleared again. Until then isKeyDown
// derives the sided modifier keys from the modifier flags.
bool g_haveKeysyms = false;

// Returns 0 for keysyms other than the sided modifiers, which the filter below skips.
int sidedVk(quint32 keysym)
{
    switch (keysym) {
    case XK_Shift_L: return VK_LSHIFT;
    case XK_Shift_R: return VK_RSHIFT;
    case XK_Control_L: return VK_LCONTROL;
    case XK_Control_R: return VK_RCONTROL;
    case XK_Alt_L: return VK_LMENU;
    case XK_Alt_R:
    case XK_ISO_Level3_Shift: return VK_RMENU;
    case XK_Super_L: return VK_LWIN;
    case XK_Super_R: return VK_RWIN;
    default: return 0;
    }
}

// Watches the key events of the whole application and keeps g_keysDown up to date. It returns
// false on every path, so it never holds an event back. The same press may pass several times on
// its way through windows and widgets; a set makes that harmless.
class KeyStateFilter : public QObject {
public:
    bool eventFilter(QObject*, QEvent* e) override
    {
        const QEvent::Type t = e->type();
        if (t != QEvent::KeyPress && t != QEvent::KeyRelease)
            return false;
        auto* k = static_cast<QKeyEvent*>(e);
        // A held key produces releases between its repeats. Taking them would make the key look up
        // for a moment while it is still pressed.
        if (t == QEvent::KeyRelease && k->isAutoRepeat())
            return false;
        if (k->nativeVirtualKey() != 0)
            g_haveKeysyms = true;
        const KeyCode code = keyCodeFor(k->key(), k->modifiers(), k->nativeScanCode(), k->nativeVirtualKey());
        const int sided = sidedVk(k->nativeVirtualKey());
        // A modifier is stored under both its generic and its sided code, so right Ctrl enters
        // VK_CONTROL and VK_RCONTROL. For other keys sided is 0 and is skipped.
        for (int vk : {code.vk, sided}) {
            if (!vk)
                continue;
            if (t == QEvent::KeyPress)
                g_keysDown.insert(vk);
            else
                g_keysDown.remove(vk);
        }
        return false;
    }
};

// now: as the keyboard is at this moment (Qt asks the display server); otherwise as the input
// events handled so far left it, which is what the handler of a key or mouse message must see:
// a program behind its input takes Ctrl+C as C when it asks the keyboard after Ctrl was let go.
bool isKeyDown(int vk, bool now)
{
    const Qt::MouseButtons buttons = QGuiApplication::mouseButtons();
    switch (vk) {
    case VK_LBUTTON: return buttons & Qt::LeftButton;
    case VK_RBUTTON: return buttons & Qt::RightButton;
    case VK_MBUTTON: return buttons & Qt::MiddleButton;
    case VK_XBUTTON1: return buttons & Qt::BackButton;
    case VK_XBUTTON2: return buttons & Qt::ForwardButton;
    default: break;
    }
    // now only affects the modifiers. Mouse buttons come from Qt's current record and other keys
    // from g_keysDown in both modes.
    const Qt::KeyboardModifiers mods =
        now ? QGuiApplication::queryKeyboardModifiers() : QGuiApplication::keyboardModifiers();
    switch (vk) {
    case VK_SHIFT: return mods & Qt::ShiftModifier;
    case VK_CONTROL: return mods & Qt::ControlModifier;
    case VK_MENU: return mods & Qt::AltModifier;
    default: break;
    }
    if (!g_haveKeysyms) {
        // Without keysyms (offscreen) the left keys follow the modifiers, the right ones are up.
        switch (vk) {
        case VK_LSHIFT: return mods & Qt::ShiftModifier;
        case VK_LCONTROL: return mods & Qt::ControlModifier;
        case VK_LMENU: return mods & Qt::AltModifier;
        case VK_RSHIFT:
        case VK_RCONTROL:
        case VK_RMENU: return false;
        default: break;
        }
    }
    return g_keysDown.contains(vk);
}

// ---- focus hosts ----------------------------------------------------------------------------

struct HostState {
    // The Qt focus widget that stands for the native windows inside it; a top-level native window
    // is its own host.
    QPointer<QWidget> host;
    // The native window inside the host that holds the native focus, or null when the host has
    // none.
    QPointer<NativeWindow> native;
    // WA_InputMethodEnabled of the host before a native window took the focus, put back when the
    // focus leaves.
    bool inputMethodWas = false;
    QPointer<NativeWindow> lost = nullptr;   // had the focus when the host lost it
};

// One entry per focus host, created by stateOf. Insertions and removals can invalidate references
// into the table, so look an entry up again after anything that can run foreign code, such as
// deliver() or setFocus().
QHash<QWidget*, HostState> g_hosts;
// Above 0 while sendKeyToQtWidget is delivering. It is a counter because such a delivery can lead
// to another one.
int g_handOver = 0;

class FocusRouter : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        return routeHostEvent(static_cast<QWidget*>(watched), e);
    }
};

// Created on first use and tied to the life of the application object, so qApp must exist before
// the first call.
FocusRouter* router()
{
    static FocusRouter* r = [] {
        auto* f = new FocusRouter;
        QObject::connect(qApp, &QObject::destroyed, [f] { delete f; });
        return f;
    }();
    return r;
}

HostState& stateOf(QWidget* host)
{
    auto it = g_hosts.find(host);
    if (it == g_hosts.end()) {
        it = g_hosts.insert(host, HostState{host, nullptr, false});
        // A Qt widget needs the event filter for its events to reach routeHostEvent, and its entry
        // goes when the widget is destroyed. An entry for a native host gets neither here;
        // focusWindowGone removes it.
        if (!qobject_cast<NativeWindow*>(host)) {
            host->installEventFilter(router());
            QObject::connect(host, &QObject::destroyed, router(), [host] { g_hosts.remove(host); });
        }
    }
    return *it;
}

// Read-only look-up: it creates no entry, and a window that still exists as an object but is no
// longer alive counts as having no focus.
NativeWindow* nativeFocusOf(QWidget* host)
{
    auto it = g_hosts.constFind(host);
    if (it == g_hosts.constEnd() || !it->native || !it->native->alive)
        return nullptr;
    return it->native;
}

// Only changes the record and the input method attribute; WM_KILLFOCUS and WM_SETFOCUS are up to
// the caller.
void setNativeFocus(HostState& state, NativeWindow* w)
{
    QWidget* host = state.host;
    // Saved only when the host goes from no native focus to some. On a move from one native window
    // to another the attribute is already forced on, and saving it again would lose the host's own
    // setting.
    if (host && w && !state.native)
        state.inputMethodWas = host->testAttribute(Qt::WA_InputMethodEnabled);
    state.native = w;
    if (host)
        host->setAttribute(Qt::WA_InputMethodEnabled, w ? true : state.inputMethodWas);
}

// ---- the key being translated, for the hand-over ---------------------------------------------

struct KeyContext {
    // Borrowed from Qt and valid only while the event is being translated, which KeyContextScope
    // guarantees by popping the entry on every way out of translateKey.
    QKeyEvent* event;
    WPARAM vk;
    LPARAM data;
};
// A stack, since a window procedure can run a nested event loop in which further keys are
// translated. The innermost key is last.
std::vector<KeyContext> g_keyContexts;

struct KeyContextScope {
    KeyContextScope(QKeyEvent* e, WPARAM vk, LPARAM data) { g_keyContexts.push_back({e, vk, data}); }
    ~KeyContextScope() { g_keyContexts.pop_back(); }
};

// Packs the lParam of a key message: repeat count 1 in the low word, scan code in bits 16 to 23,
// then the flags. Pressing A (scan 0x1E) gives 0x001E0001; its release, with previous and
// transition set, gives 0xC01E0001.
LPARAM keyData(int scan, bool ext, bool context, bool previous, bool transition)
{
    DWORD d = 1u | (static_cast<DWORD>(scan & 0xFF) << 16);
    if (ext)
        d |= 1u << 24;
    if (context)
        d |= 1u << 29;
    if (previous)
        d |= 1u << 30;
    if (transition)
        d |= 1u << 31;
    return static_cast<LPARAM>(d);
}

// Both Shift keys come out of keyCodeFor as a plain VK_SHIFT without the extended flag, so the
// scan code is the only thing that names the side: 0x36 for right, 0x2A for left. 54 + 8 is the
// X11 code of the right key.
int scanFor(const KeyCode& code, QKeyEvent* k)
{
    if (code.vk == VK_SHIFT && (k->nativeVirtualKey() == XK_Shift_R || k->nativeScanCode() == 54 + 8))
        return 0x36;
    return scanFromVk(code.vk);
}

// Turns one Qt key event into a key message and, for a press, the WM_CHAR messages of its text.
// The context stays on the stack during the deliveries, so a procedure that hands the message on
// to a Qt widget gets the original event's details back.
void translateKey(NativeWindow* target, QKeyEvent* k)
{
    const bool press = k->type() == QEvent::KeyPress;
    if (!press && k->isAutoRepeat())
        return; // X11 interleaves a release with every repeated press
    const Qt::KeyboardModifiers mods = k->modifiers();
    const KeyCode code = keyCodeFor(k->key(), mods, k->nativeScanCode(), k->nativeVirtualKey());
    const bool altHeld = (mods & Qt::AltModifier) || k->key() == Qt::Key_Alt;
    // Alt combinations and F10 are system keys, but Ctrl+Alt is not, so text typed with that
    // combination still arrives as WM_CHAR. F10 alone leaves the context bit clear because Alt is
    // not held.
    const bool system = !(mods & Qt::ControlModifier)
                        && (k->key() == Qt::Key_Alt || k->key() == Qt::Key_F10 || (mods & Qt::AltModifier));
    const LPARAM data = keyData(scanFor(code, k), code.ext, system && altHeld, press ? k->isAutoRepeat() : true, !press);
    QPointer<NativeWindow> guard(target);
    KeyContextScope scope(k, static_cast<WPARAM>(code.vk), data);
    if (!press) {
        if (code.vk)
            deliver(target, system ? WM_SYSKEYUP : WM_KEYUP, static_cast<WPARAM>(code.vk), data);
        return;
    }
    if (code.vk) {
        deliver(target, system ? WM_SYSKEYDOWN : WM_KEYDOWN, static_cast<WPARAM>(code.vk), data);
        // A system key sends no characters: Alt+F must not type an f.
        if (system)
            return;
    }
    const QString text = k->text();
    // The key-down or an earlier character may have destroyed the window, so this is checked
    // before each character. A key without a virtual key still gets here and delivers its text.
    for (const QChar c : text) {
        if (!guard || !target->alive)
            return;
        // Control codes are dropped: Ctrl+C carries the text 0x03 and reaches the window only as a
        // key-down.
        if (c.unicode() >= 0x20 && c.unicode() != 0x7F)
            deliver(target, WM_CHAR, c.unicode(), data);
    }
}

// Qt's shortcut pass for a key handed back. An event of the display server also matches the keys
// its symbol gives on the keyboard's other levels (Ctrl+Shift+= is also Ctrl++ on a US keyboard);
// the pass is given no scan code here, so those are offered after the key itself: the symbol
// without the Shift that made it, then the key's own unshifted symbol.
bool offerToShortcuts(QWidget* widget, ulong timestamp, int key, Qt::KeyboardModifiers mods, int vk,
                      const QString& text, bool autoRepeat)
{
    // Each attempt can run a slot that deletes the widget, hence the guard before the later ones.
    QPointer<QWidget> guard(widget);
    if (qt_sendShortcutOverrideEvent(widget, timestamp, key, mods, text, autoRepeat, 1))
        return true;
    // Letters stop here, otherwise Ctrl+Shift+A would also trigger the shortcut for Ctrl+A.
    if (!(mods & Qt::ShiftModifier) || (key >= Qt::Key_A && key <= Qt::Key_Z))
        return false;
    if (guard && qt_sendShortcutOverrideEvent(widget, timestamp, key, mods & ~Qt::ShiftModifier, text, autoRepeat, 1))
        return true;
    // Ctrl+Shift+= on a US keyboard arrives as Key_Plus. It is offered as Ctrl+Shift++, then as
    // Ctrl++, and last, through VK_OEM_PLUS, as Ctrl+Shift+=. extra is not used, and a base equal
    // to the key has had its turn already.
    Qt::KeyboardModifiers extra;
    const int base = qtKeyFromVk(vk, &extra);
    return guard && base && base != key && qt_sendShortcutOverrideEvent(widget, timestamp, base, mods, text, autoRepeat, 1);
}

QRect g_caretRect; // client device pixels of g_caretWindow
HWND g_caretWindow = nullptr;

} // namespace

// May be called repeatedly. A call from another thread does nothing and leaves the filter to a
// later call on the GUI thread. The pointer is reset with the application object, so a new one
// gets a new filter.
void ensureKeyStateFilter()
{
    static KeyStateFilter* filter = nullptr;
    if (filter || !onGuiThread())
        return;
    filter = new KeyStateFilter;
    qApp->installEventFilter(filter);
    QObject::connect(qApp, &QObject::destroyed, [] { delete filter; filter = nullptr; });
}

// Climbs through nested native child windows to the first Qt widget or top-level native window. A
// native child inside a native child of a QWidget yields that QWidget.
QWidget* focusHostOf(NativeWindow* window)
{
    QWidget* w = window;
    while (w) {
        auto* nw = qobject_cast<NativeWindow*>(w);
        if (!nw || nw->isWindow())
            return w;
        w = w->parentWidget();
    }
    return window;
}

NativeWindow* nativeFocusIn(QWidget* host)
{
    return nativeFocusOf(host);
}

// Takes the native focus away from a window. One that is still alive is told with WM_KILLFOCUS;
// one that is not gets no message, and its own host entry and caret are dropped as well.
void focusWindowGone(NativeWindow* window)
{
    for (auto it = g_hosts.begin(); it != g_hosts.end(); ++it) {
        if (it->native != window)
            continue;
        // Cleared before the message, so that GetFocus no longer returns this window while the
        // procedure runs.
        setNativeFocus(*it, nullptr);
        if (window->alive)
            deliver(window, WM_KILLFOCUS, 0, 0);
        break; // one host at most; the procedure may have changed the table
    }
    if (!window->alive) {
        g_hosts.remove(window);
        if (g_caretWindow == window->hwnd)
            g_caretWindow = nullptr;
    }
}

// Entry point for the events of a focus host. True means the event was consumed for the native
// window inside; false lets the host handle it as usual, which includes focus events even when
// messages were sent for them.
bool routeHostEvent(QWidget* host, QEvent* e)
{
    const QEvent::Type type = e->type();
    if (type == QEvent::FocusOut) {
        if (NativeWindow* native = nativeFocusOf(host)) {
            QWidget* next = QApplication::focusWidget();
            const HWND nextHwnd = (next && next != host) ? HwndFromWidget(next) : nullptr;
            if (auto* top = qobject_cast<NativeWindow*>(host))
                top->lastFocusInside = native->hwnd;
            // Remembered for the FocusIn branch below, since the next line clears the current
            // focus. The message goes out last, when the record is already consistent.
            g_hosts[host].lost = native;
            setNativeFocus(g_hosts[host], nullptr);
            deliver(native, WM_KILLFOCUS, reinterpret_cast<WPARAM>(nextHwnd), 0);
        }
        return false;
    }
    if (type == QEvent::FocusIn && static_cast<QFocusEvent*>(e)->reason() == Qt::ActiveWindowFocusReason) {
        // The window is active again: the native window that had the focus in it gets it back.
        auto it = g_hosts.find(host);
        // Restores only when nothing else has taken the native focus in the meantime and the
        // remembered window is still alive.
        if (it != g_hosts.end() && !nativeFocusOf(host) && it->lost && it->lost->alive) {
            QPointer<NativeWindow> back = it->lost;
            setNativeFocus(*it, back);
            deliver(back, WM_SETFOCUS, 0, 0);
        }
        return false;
    }
    // A key handed to a Qt widget must not be translated for the native window again, or the two
    // would pass it back and forth without end. The test comes after the focus events because
    // focus changes caused by such a key still have to be tracked.
    if (g_handOver > 0)
        return false;
    NativeWindow* native = nativeFocusOf(host);
    if (!native)
        return false;
    switch (type) {
    case QEvent::ShortcutOverride:
        // Keys typed into the native window reach its procedure before any Qt shortcut.
        e->accept();
        return true;
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        translateKey(native, static_cast<QKeyEvent*>(e));
        // Accepted whatever the procedure did with it, otherwise Qt would offer the key to the
        // host's parents too.
        e->accept();
        return true;
    case QEvent::InputMethod: {
        auto* im = static_cast<QInputMethodEvent*>(e);
        QPointer<NativeWindow> guard(native);
        // Only committed text is passed on, one message per UTF-16 unit, so a character outside
        // the basic plane takes two. The lParam of 1 is a repeat count without a scan code.
        for (const QChar c : im->commitString()) {
            if (!guard || !native->alive)
                break;
            deliver(native, WM_CHAR, c.unicode(), 1);
        }
        e->accept();
        return true;
    }
    case QEvent::InputMethodQuery: {
        auto* q = static_cast<QInputMethodQueryEvent*>(e);
        if (q->queries() & Qt::ImEnabled)
            q->setValue(Qt::ImEnabled, true);
        if (q->queries() & Qt::ImCursorRectangle) {
            QRect r;
            // The caret is kept in device pixels of its window, while Qt wants logical coordinates
            // of the host. At a ratio of 1.5 a caret at (30, 45) becomes (20, 30) before it is
            // shifted by the window's position in the host. Without a caret window the rectangle
            // stays empty.
            if (NativeWindow* caretOwner = layerWindow(g_caretWindow)) {
                const qreal ratio = caretOwner->ratio();
                const QRect logical(QPoint(qRound(g_caretRect.x() / ratio), qRound(g_caretRect.y() / ratio)),
                                    QSize(qRound(g_caretRect.width() / ratio), qRound(g_caretRect.height() / ratio)));
                r = logical.translated(caretOwner->mapTo(host, QPoint(0, 0)));
            }
            q->setValue(Qt::ImCursorRectangle, r);
        }
        q->accept();
        return true;
    }
    default:
        return false;
    }
}

// Hands a key message back to Qt as a key event. It returns 1 if a shortcut took the key or the
// widget accepted the event, and 0 otherwise, also for messages other than the five handled here.
LRESULT sendKeyToQtWidget(QWidget* widget, UINT msg, WPARAM wParam, LPARAM lParam)
{
    const bool isChar = msg == WM_CHAR;
    const bool press = msg == WM_KEYDOWN || msg == WM_SYSKEYDOWN || isChar;
    if (!press && msg != WM_KEYUP && msg != WM_SYSKEYUP)
        return 0;

    int key = 0;
    Qt::KeyboardModifiers mods;
    QString text;
    quint32 scan = 0, nativeVk = 0, nativeMods = 0;
    bool autoRepeat = false;
    ulong timestamp = 0;
    const KeyContext* match = nullptr;
    // Searched from the innermost key outwards. WM_CHAR carries the lParam of its key-down but a
    // character in wParam ('a' is 0x61, the key 0x41), so its wParam is not compared with the
    // virtual key.
    for (auto it = g_keyContexts.rbegin(); it != g_keyContexts.rend(); ++it)
        if (it->data == lParam && (isChar || it->vk == wParam)) {
            match = &*it;
            break;
        }
    // Everything is copied out now: match points into g_keyContexts, which can be reallocated once
    // the delivery below leads to another key. After that only its being null may be tested.
    if (match) {
        QKeyEvent* k = match->event;
        key = k->key();
        mods = k->modifiers();
        text = k->text();
        scan = k->nativeScanCode();
        nativeVk = k->nativeVirtualKey();
        nativeMods = k->nativeModifiers();
        autoRepeat = k->isAutoRepeat();
        timestamp = k->timestamp();
    } else {
        Qt::KeyboardModifiers extra;
        key = isChar ? 0 : qtKeyFromVk(static_cast<int>(wParam), &extra);
        mods = QGuiApplication::queryKeyboardModifiers() | extra;
        // Bit 30 means a repeat only on a press; keyData sets it on every release.
        autoRepeat = press && (static_cast<DWORD>(lParam) & (1u << 30));
    }
    if (isChar) {
        text = QString(QChar(static_cast<ushort>(wParam)));
        if (!match)
            key = 0;
    }

    // Has to cover both the shortcut pass and the event, as either can come back through
    // routeHostEvent.
    ++g_handOver;
    LRESULT result = 0;
    QPointer<QWidget> guard(widget);
    if (press && !isChar && offerToShortcuts(widget, timestamp, key, mods, static_cast<int>(wParam), text, autoRepeat)) {
        // The shortcut has used up the key, so no key event follows. If the widget was deleted
        // without a shortcut taking the key, the result stays 0.
        result = 1;
    } else if (guard) {
        QKeyEvent event(press ? QEvent::KeyPress : QEvent::KeyRelease, key, mods, scan, nativeVk, nativeMods, text,
                        autoRepeat);
        event.setTimestamp(timestamp);
        QCoreApplication::sendEvent(widget, &event);
        result = event.isAccepted() ? 1 : 0;
    }
    --g_handOver;
    return result;
}

// ---- focus ----------------------------------------------------------------------------------

HWND GetFocus()
{
    if (!requireGuiThread())
        return nullptr;
    QWidget* focus = QApplication::focusWidget();
    if (!focus)
        return nullptr;
    // Qt only knows the host; a native window focused inside it takes precedence.
    if (NativeWindow* native = nativeFocusOf(focus))
        return native->hwnd;
    return HwndFromWidget(focus);
}

// Returns the window that had the focus before, or null on failure. Qt focus goes to the host
// first, then the native focus moves within it. Each step can run foreign code, so the window and
// host are checked again after it.
HWND SetFocus(HWND hwnd)
{
    if (!requireGuiThread())
        return nullptr;
    const HWND previous = GetFocus();
    if (!hwnd) {
        if (QWidget* focus = QApplication::focusWidget()) {
            if (NativeWindow* native = nativeFocusOf(focus)) {
                // Cleared before clearFocus(), so the FocusOut that follows finds no native focus
                // and does not send WM_KILLFOCUS a second time.
                setNativeFocus(g_hosts[focus], nullptr);
                deliver(native, WM_KILLFOCUS, 0, 0);
            }
            focus->clearFocus();
        }
        return previous;
    }
    QWidget* widget = widgetOrFail(hwnd);
    if (!widget)
        return nullptr;
    auto* w = qobject_cast<NativeWindow*>(widget);
    if (!w) {
        // A native window that had the focus in another host learns of this through that host's
        // FocusOut.
        widget->setFocus(Qt::OtherFocusReason);
        return previous;
    }
    QWidget* host = focusHostOf(w);
    // Creates the entry, and for a Qt host the event filter, before setFocus() below, so that
    // routeHostEvent already sees the resulting FocusIn.
    stateOf(host);
    QPointer<NativeWindow> guard(w);
    QPointer<QWidget> hostGuard(host);
    if (!host->hasFocus())
        host->setFocus(Qt::OtherFocusReason); // the host's own focus handling may come back here
    if (!guard || !w->alive || !hostGuard)
        return previous;
    // Fetched only now because the table may have changed during setFocus(). If a nested call has
    // already given the focus to w, there is nothing left to do and no message is repeated.
    HostState& state = stateOf(host);
    NativeWindow* old = state.native && state.native->alive ? state.native.data() : nullptr;
    if (old == w)
        return previous;
    if (old) {
        deliver(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
        if (!guard || !w->alive || !hostGuard)
            return previous;
    }
    // Looked up once more, as the procedure of the old window may have changed the table. The
    // record is set before WM_SETFOCUS, so GetFocus in that handler returns w.
    setNativeFocus(stateOf(host), w);
    deliver(w, WM_SETFOCUS, reinterpret_cast<WPARAM>(old ? old->hwnd : nullptr), 0);
    return previous;
}

// ---- key state, names, caret ------------------------------------------------------------------

SHORT GetAsyncKeyState(int vk)
{
    if (!requireGuiThread())
        return 0;
    // Only the high bit is reported, which makes the result negative for a pressed key. The low
    // bit stays 0, so the toggle state of Caps Lock cannot be read from it.
    return isKeyDown(vk, true) ? static_cast<SHORT>(0x8000) : 0;
}

SHORT GetKeyState(int vk)
{
    if (!requireGuiThread())
        return 0;
    // Same result format as GetAsyncKeyState, but with the modifiers as of the last handled event.
    return isKeyDown(vk, false) ? static_cast<SHORT>(0x8000) : 0;
}

// Knows the two plain mappings between virtual key and scan code. 0 stands both for an unknown key
// and for another map type.
UINT MapVirtualKeyW(UINT code, UINT mapType)
{
    switch (mapType) {
    case MAPVK_VK_TO_VSC: return static_cast<UINT>(scanFromVk(static_cast<int>(code)));
    case MAPVK_VSC_TO_VK: return static_cast<UINT>(vkFromScan(static_cast<int>(code)));
    default: return 0;
    }
}

// Returns the number of characters written without the terminator, or 0 with an empty string when
// the key has no name.
int GetKeyNameTextW(LONG lParam, LPWSTR buffer, int size)
{
    if (!buffer || size <= 0)
        return 0;
    buffer[0] = L'\0';
    const int scan = (static_cast<DWORD>(lParam) >> 16) & 0xFF;
    const bool ext = static_cast<DWORD>(lParam) & (1u << 24);
    int vk = 0;
    // Extended keys whose scan code means something else without the flag are sent through their
    // evdev code. The rest give 0 here and use the table: 0x014B0001 has scan 0x4B, which finds
    // VK_LEFT and then Key_Left.
    if (ext)
        vk = vkFromLinuxKeyCode(scan == 0x1C ? 96 : scan == 0x1D ? 97 : scan == 0x35 ? 98 : scan == 0x37 ? 99
                                : scan == 0x38 ? 100 : 0).vk;
    if (!vk)
        vk = vkFromScan(scan);
    Qt::KeyboardModifiers extra;
    const int key = vk ? qtKeyFromVk(vk, &extra) : 0;
    if (!key)
        return 0;
    // One place is kept for the terminator, which toWCharArray does not write.
    const QString name = QKeySequence(key).toString(QKeySequence::NativeText).left(size - 1);
    const int n = name.toWCharArray(buffer);
    buffer[n] = L'\0';
    return n;
}

// Draws nothing: it records the caret so that input methods can place their window. The bitmap
// argument is ignored, a new caret replaces the old one, and a width or height of 0 becomes 1.
BOOL CreateCaret(HWND hwnd, void*, int width, int height)
{
    if (!requireGuiThread())
        return FALSE;
    if (!layerWindowOrFail(hwnd))
        return FALSE;
    g_caretWindow = hwnd;
    g_caretRect = QRect(0, 0, qMax(1, width), qMax(1, height));
    return TRUE;
}

BOOL SetCaretPos(int x, int y)
{
    if (!requireGuiThread() || !g_caretWindow)
        return FALSE;
    g_caretRect.moveTopLeft(QPoint(x, y));
    // Makes the input method ask again; routeHostEvent answers the query with the new position.
    QGuiApplication::inputMethod()->update(Qt::ImCursorRectangle);
    return TRUE;
}

BOOL DestroyCaret()
{
    if (!requireGuiThread() || !g_caretWindow)
        return FALSE;
    // The rectangle may stay as it is, since the next CreateCaret sets it anew.
    g_caretWindow = nullptr;
    return TRUE;
}

} // namespace wynwin
