/*
 * Supplies the vocabulary that Win32-style window code needs to compile: opaque handles, plain
 * structures, numeric constants, packing helpers and the function declarations. A window typically
 * goes from RegisterClassExW to CreateWindowExW; its window procedure then receives messages,
 * unpacks wParam and lParam with the helpers and passes what it does not handle to DefWindowProcW.
 * Painting takes place between BeginPaint and EndPaint. Integer types are built on fixed-width
 * ones, so LONG and DWORD stay 32 bits even where the platform's long has 64.
 */
#pragma once
// Win32-shaped types, constants and functions of the window layer. Everything lives in namespace
// wynwin; the numbers are the ones callers rely on, the types and the code are our own.
//
// A layer window is a QWidget with a window class, a replaceable window procedure and
// Win32-numbered messages. Window calls belong to the GUI thread; IsWindow, PostMessageW and
// InvalidateRect work from any thread. Failures set the thread's last error (library.h).

#include <cstdint>

namespace wynwin {

// Left incomplete in this header on purpose of type checking: each handle is a pointer to its own
// struct, so an HDC passed where an HWND is expected does not compile. HINSTANCE is an alias of
// HMODULE, so those two mix freely.
struct HWND__;
struct HMODULE__;
struct HDC__;
struct HCURSOR__;
struct HBRUSH__;
struct HICON__;
struct HMONITOR__;

using HWND = HWND__*;
using HMODULE = HMODULE__*;
using HINSTANCE = HMODULE;
using HDC = HDC__*;
using HCURSOR = HCURSOR__*;
using HBRUSH = HBRUSH__*;
using HICON = HICON__*;
using HMONITOR = HMONITOR__*;

using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
using LONG_PTR = std::intptr_t;
using UINT = std::uint32_t;
using DWORD = std::uint32_t;
using LONG = std::int32_t;
using WORD = std::uint16_t;
using SHORT = std::int16_t;
using BYTE = std::uint8_t;
using BOOL = int;
using ATOM = std::uint16_t;
using COLORREF = std::uint32_t;
using WCHAR = wchar_t;
using LPCWSTR = const wchar_t*;
using LPWSTR = wchar_t*;

using FARPROC = void (*)();
using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);

// These are constants and not macros. A header that defines FALSE or TRUE as macros must not come
// before this one, since the macro would replace the name in the declaration.
constexpr BOOL FALSE = 0;
constexpr BOOL TRUE = 1;

// System error codes the layer reports.
constexpr DWORD ERROR_SUCCESS = 0;
constexpr DWORD ERROR_ACCESS_DENIED = 5;
constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr DWORD ERROR_INVALID_PARAMETER = 87;
constexpr DWORD ERROR_MOD_NOT_FOUND = 126;
constexpr DWORD ERROR_PROC_NOT_FOUND = 127;
constexpr DWORD ERROR_INVALID_WINDOW_HANDLE = 1400;
constexpr DWORD ERROR_TLW_WITH_WSCHILD = 1406;
constexpr DWORD ERROR_CANNOT_FIND_WND_CLASS = 1407;
constexpr DWORD ERROR_CLASS_ALREADY_EXISTS = 1410;
constexpr DWORD ERROR_CLASS_HAS_WINDOWS = 1412;
constexpr DWORD ERROR_INVALID_INDEX = 1413;

// ---- Structures ---------------------------------------------------------------------------

struct POINT {
    LONG x;
    LONG y;
};

struct SIZE {
    LONG cx;
    LONG cy;
};

// By the Win32 convention right and bottom lie just outside: {10, 10, 110, 60} is 100 wide and 50
// high. QRect::right() is one less than that edge, so do not copy it over directly.
struct RECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};

struct WNDCLASSEXW {
    UINT cbSize;
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCWSTR lpszMenuName;
    LPCWSTR lpszClassName;
    HICON hIconSm;
};

// The size and position members run cy, cx, y, x, the reverse of the arguments of CreateWindowExW,
// so a positional initializer is easily mixed up.
struct CREATESTRUCTW {
    void* lpCreateParams;
    HINSTANCE hInstance;
    void* hMenu;
    HWND hwndParent;
    int cy;
    int cx;
    int y;
    int x;
    // Signed here while the WS_ constants are unsigned: a style with WS_POPUP reads as a negative
    // number, so cast it to DWORD before comparing.
    LONG style;
    LPCWSTR lpszName;
    LPCWSTR lpszClass;
    DWORD dwExStyle;
};

// Belongs to one BeginPaint/EndPaint pair; hdc leads to a painter only between the two calls.
struct PAINTSTRUCT {
    HDC hdc;
    BOOL fErase;
    RECT rcPaint;
};

// fMask selects the members that count in a call. By the Win32 convention nMax is inclusive, so a
// range of 0 to 99 with a page of 10 has 90 as its last scroll position.
struct SCROLLINFO {
    UINT cbSize;
    UINT fMask;
    int nMin;
    int nMax;
    UINT nPage;
    int nPos;
    int nTrackPos;
};

struct TRACKMOUSEEVENT {
    DWORD cbSize;
    DWORD dwFlags;
    HWND hwndTrack;
    DWORD dwHoverTime;
};

struct MONITORINFO {
    // Set by the caller before GetMonitorInfoW, which uses it to learn how large the structure
    // behind the pointer is.
    DWORD cbSize;
    RECT rcMonitor;
    RECT rcWork;
    DWORD dwFlags;
};

constexpr int CCHDEVICENAME = 32;

// Derives from MONITORINFO so that its address converts to the MONITORINFO* that GetMonitorInfoW
// takes. cbSize has to be sizeof(MONITORINFOEXW), or the call takes it for the shorter structure.
struct MONITORINFOEXW : MONITORINFO {
    WCHAR szDevice[CCHDEVICENAME];
};

// ---- Packing helpers ----------------------------------------------------------------------
// Packed values are zero-extended: the upper 32 bits are 0, also for negative coordinates.

inline WORD LOWORD(std::uintptr_t v) { return static_cast<WORD>(v & 0xFFFF); }
// Looks at bits 16 to 31 only. For 0x00780008 it gives 0x0078, which is 120, and LOWORD gives 8.
inline WORD HIWORD(std::uintptr_t v) { return static_cast<WORD>((v >> 16) & 0xFFFF); }
// Cutting lo to a WORD keeps the sign bits of a negative value out of the upper half:
// MAKELPARAM(-1, 5) is 0x0005FFFF. hi is widened to DWORD before the shift, because a WORD is
// promoted to int, which 0xFFFF shifted by 16 would overflow.
inline LPARAM MAKELPARAM(int lo, int hi)
{
    return static_cast<LPARAM>(static_cast<DWORD>(static_cast<WORD>(lo) | (static_cast<DWORD>(static_cast<WORD>(hi)) << 16)));
}
// Same packing as MAKELPARAM: MAKEWPARAM(MK_CONTROL, -120) is 0xFF880008.
inline WPARAM MAKEWPARAM(int lo, int hi)
{
    return static_cast<WPARAM>(static_cast<DWORD>(static_cast<WORD>(lo) | (static_cast<DWORD>(static_cast<WORD>(hi)) << 16)));
}
inline LRESULT MAKELRESULT(int lo, int hi) { return MAKELPARAM(lo, hi); }
// The cast to SHORT brings the sign back: 0xFFFF becomes -1, where LOWORD alone would give 65535.
// This matters for points left of or above the origin. Coordinates outside -32768 to 32767 do not
// survive the packing.
inline int GET_X_LPARAM(LPARAM lp) { return static_cast<SHORT>(LOWORD(static_cast<std::uintptr_t>(lp))); }
inline int GET_Y_LPARAM(LPARAM lp) { return static_cast<SHORT>(HIWORD(static_cast<std::uintptr_t>(lp))); }
// Signed as well: for 0xFF880008 the result is -120, one notch backwards.
inline SHORT GET_WHEEL_DELTA_WPARAM(WPARAM wp) { return static_cast<SHORT>(HIWORD(wp)); }
inline WORD GET_KEYSTATE_WPARAM(WPARAM wp) { return LOWORD(wp); }
inline WORD GET_XBUTTON_WPARAM(WPARAM wp) { return HIWORD(wp); }
// Red is in the lowest byte: RGB(255, 128, 0) is 0x000080FF. Qt's QRgb has red and blue the other
// way round, so the two cannot be exchanged as plain numbers. Each component is cut to 8 bits, so
// 256 becomes 0.
constexpr COLORREF RGB(int r, int g, int b)
{
    return static_cast<COLORREF>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
constexpr int GetRValue(COLORREF c) { return c & 0xFF; }
constexpr int GetGValue(COLORREF c) { return (c >> 8) & 0xFF; }
constexpr int GetBValue(COLORREF c) { return (c >> 16) & 0xFF; }
// The result is a number in the shape of a pointer and must not be read as a string. Only the low
// 16 bits of id are kept, which is what IS_INTRESOURCE relies on.
inline LPCWSTR MAKEINTRESOURCEW(int id)
{
    return reinterpret_cast<LPCWSTR>(static_cast<std::uintptr_t>(static_cast<WORD>(id)));
}
// Also true for null, so test for null first where that has a meaning of its own.
inline bool IS_INTRESOURCE(const void* p) { return (reinterpret_cast<std::uintptr_t>(p) >> 16) == 0; }

// ---- Window styles, class styles, indexes -------------------------------------------------

constexpr DWORD WS_OVERLAPPED = 0x00000000;
constexpr DWORD WS_POPUP = 0x80000000;
constexpr DWORD WS_CHILD = 0x40000000;
constexpr DWORD WS_MINIMIZE = 0x20000000;
constexpr DWORD WS_VISIBLE = 0x10000000;
constexpr DWORD WS_DISABLED = 0x08000000;
constexpr DWORD WS_CLIPSIBLINGS = 0x04000000;
constexpr DWORD WS_CLIPCHILDREN = 0x02000000;
constexpr DWORD WS_MAXIMIZE = 0x01000000;
// Two bits, one of which is WS_BORDER. To test for a caption compare (style & WS_CAPTION) with
// WS_CAPTION; a non-zero result alone may come from a mere border.
constexpr DWORD WS_CAPTION = 0x00C00000;
constexpr DWORD WS_BORDER = 0x00800000;
constexpr DWORD WS_VSCROLL = 0x00200000;
constexpr DWORD WS_HSCROLL = 0x00100000;
constexpr DWORD WS_SYSMENU = 0x00080000;
constexpr DWORD WS_THICKFRAME = 0x00040000;
// Contains WS_CAPTION, WS_SYSMENU and WS_THICKFRAME, which make 0x00CC0000, plus the bits
// 0x00030000 that have no constant of their own here.
constexpr DWORD WS_OVERLAPPEDWINDOW = 0x00CF0000;

// Extended styles are a separate set of bits that reuses values of the plain ones:
// WS_EX_NOACTIVATE equals WS_DISABLED, so a flag in the wrong argument compiles and means
// something else.
constexpr DWORD WS_EX_TOPMOST = 0x00000008;
constexpr DWORD WS_EX_TOOLWINDOW = 0x00000080;
constexpr DWORD WS_EX_NOACTIVATE = 0x08000000;

constexpr UINT CS_VREDRAW = 0x0001;
constexpr UINT CS_HREDRAW = 0x0002;
// In Win32 a class without this style gets a second WM_LBUTTONDOWN in place of WM_LBUTTONDBLCLK.
constexpr UINT CS_DBLCLKS = 0x0008;

// The smallest int, a marker and not a coordinate. Compare with it before doing arithmetic, since
// negating it or subtracting from it overflows.
constexpr int CW_USEDEFAULT = static_cast<int>(0x80000000);

constexpr int GWLP_WNDPROC = -4;
constexpr int GWLP_HINSTANCE = -6;
constexpr int GWLP_ID = -12;
constexpr int GWL_STYLE = -16;
constexpr int GWL_EXSTYLE = -20;
constexpr int GWLP_USERDATA = -21;

// Class indexes overlap the window indexes above: GCLP_HCURSOR and GWLP_ID are both -12. Use these
// with the ClassLongPtr functions only.
constexpr int GCLP_HBRBACKGROUND = -10;
constexpr int GCLP_HCURSOR = -12;
constexpr int GCLP_HICON = -14;
constexpr int GCLP_HICONSM = -34;

// Insert-after arguments of SetWindowPos only.
inline const HWND HWND_TOP = nullptr;
// The values 1, -1 and -2 are markers that point to no window. As HWND_TOP is null, a null
// insertAfter means the top; leaving the order alone takes SWP_NOZORDER.
inline const HWND HWND_BOTTOM = reinterpret_cast<HWND>(static_cast<std::intptr_t>(1));
inline const HWND HWND_TOPMOST = reinterpret_cast<HWND>(static_cast<std::intptr_t>(-1));
inline const HWND HWND_NOTOPMOST = reinterpret_cast<HWND>(static_cast<std::intptr_t>(-2));

// The NO flags switch off what SetWindowPos otherwise does, so flags of 0 move, resize and restack
// at once. A pure resize needs SWP_NOMOVE | SWP_NOZORDER, which is 0x0006.
constexpr UINT SWP_NOSIZE = 0x0001;
constexpr UINT SWP_NOMOVE = 0x0002;
constexpr UINT SWP_NOZORDER = 0x0004;
constexpr UINT SWP_NOREDRAW = 0x0008;
constexpr UINT SWP_NOACTIVATE = 0x0010;
constexpr UINT SWP_FRAMECHANGED = 0x0020;
constexpr UINT SWP_SHOWWINDOW = 0x0040;
constexpr UINT SWP_HIDEWINDOW = 0x0080;

// Commands are plain numbers and not bits, so they cannot be combined.
constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOWMINIMIZED = 2;
constexpr int SW_SHOWMAXIMIZED = 3;
constexpr int SW_SHOWNOACTIVATE = 4;
constexpr int SW_SHOW = 5;
constexpr int SW_MINIMIZE = 6;
constexpr int SW_SHOWNA = 8;
constexpr int SW_RESTORE = 9;

// ---- Messages -----------------------------------------------------------------------------

constexpr UINT WM_NULL = 0x0000;
// The numbers do not give the order of arrival: in Win32 WM_NCCREATE comes before WM_CREATE
// although its number is higher.
constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_MOVE = 0x0003;
constexpr UINT WM_SIZE = 0x0005;
constexpr UINT WM_ACTIVATE = 0x0006;
constexpr UINT WM_SETFOCUS = 0x0007;
constexpr UINT WM_KILLFOCUS = 0x0008;
constexpr UINT WM_ENABLE = 0x000A;
constexpr UINT WM_PAINT = 0x000F;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_ERASEBKGND = 0x0014;
constexpr UINT WM_SHOWWINDOW = 0x0018;
constexpr UINT WM_SETCURSOR = 0x0020;
constexpr UINT WM_NCCREATE = 0x0081;
// In Win32 the last message a window gets, after WM_DESTROY, and so the place to release data tied
// to the window.
constexpr UINT WM_NCDESTROY = 0x0082;
constexpr UINT WM_NCHITTEST = 0x0084;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_KEYUP = 0x0101;
constexpr UINT WM_CHAR = 0x0102;
constexpr UINT WM_SYSKEYDOWN = 0x0104;
constexpr UINT WM_SYSKEYUP = 0x0105;
constexpr UINT WM_MOUSEMOVE = 0x0200;
// Down, up and double click follow each other for each button: left from 0x0201, right from
// 0x0204, middle from 0x0207. The X buttons start at 0x020B, because the wheel takes 0x020A.
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_LBUTTONUP = 0x0202;
constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
constexpr UINT WM_RBUTTONDOWN = 0x0204;
constexpr UINT WM_RBUTTONUP = 0x0205;
constexpr UINT WM_RBUTTONDBLCLK = 0x0206;
constexpr UINT WM_MBUTTONDOWN = 0x0207;
constexpr UINT WM_MBUTTONUP = 0x0208;
constexpr UINT WM_MBUTTONDBLCLK = 0x0209;
// In Win32 its lParam holds screen coordinates, unlike the button messages, whose points are
// relative to the client area.
constexpr UINT WM_MOUSEWHEEL = 0x020A;
constexpr UINT WM_XBUTTONDOWN = 0x020B;
constexpr UINT WM_XBUTTONUP = 0x020C;
constexpr UINT WM_XBUTTONDBLCLK = 0x020D;
constexpr UINT WM_MOUSEHWHEEL = 0x020E;
constexpr UINT WM_CAPTURECHANGED = 0x0215;
// By the Win32 convention this comes only after a TrackMouseEvent request with TME_LEAVE, and each
// request is good for one message.
constexpr UINT WM_MOUSELEAVE = 0x02A3;
// Private message numbers start here; WM_APP opens a second range, so an application's own
// messages can stay clear of those of a window class.
constexpr UINT WM_USER = 0x0400;
constexpr UINT WM_APP = 0x8000;

constexpr WPARAM SIZE_RESTORED = 0;
constexpr WPARAM SIZE_MINIMIZED = 1;
constexpr WPARAM SIZE_MAXIMIZED = 2;

constexpr WPARAM WA_INACTIVE = 0;
constexpr WPARAM WA_ACTIVE = 1;
constexpr WPARAM WA_CLICKACTIVE = 2;

// Bits for what is held down, combined in the low word of wParam: the left button with Ctrl is
// 0x0009.
constexpr WPARAM MK_LBUTTON = 0x0001;
constexpr WPARAM MK_RBUTTON = 0x0002;
constexpr WPARAM MK_SHIFT = 0x0004;
constexpr WPARAM MK_CONTROL = 0x0008;
constexpr WPARAM MK_MBUTTON = 0x0010;
constexpr WPARAM MK_XBUTTON1 = 0x0020;
constexpr WPARAM MK_XBUTTON2 = 0x0040;
// Names the button that changed, taken from the high word with GET_XBUTTON_WPARAM. It is not the
// held-down bit: XBUTTON1 is 1, while MK_XBUTTON1 is 0x0020.
constexpr WORD XBUTTON1 = 0x0001;
constexpr WORD XBUTTON2 = 0x0002;
// One notch of a wheel. Fine-grained devices can send smaller steps, so add deltas up and do not
// divide each one by 120.
constexpr int WHEEL_DELTA = 120;

constexpr LRESULT HTERROR = -2;
constexpr LRESULT HTTRANSPARENT = -1;
constexpr LRESULT HTNOWHERE = 0;
constexpr LRESULT HTCLIENT = 1;
constexpr LRESULT HTCAPTION = 2;
// The values 10 to 17 are the resize edges and corners, so a range test covers them all.
constexpr LRESULT HTLEFT = 10;
constexpr LRESULT HTRIGHT = 11;
constexpr LRESULT HTTOP = 12;
constexpr LRESULT HTTOPLEFT = 13;
constexpr LRESULT HTTOPRIGHT = 14;
constexpr LRESULT HTBOTTOM = 15;
constexpr LRESULT HTBOTTOMLEFT = 16;
constexpr LRESULT HTBOTTOMRIGHT = 17;

constexpr DWORD TME_LEAVE = 0x00000002;
constexpr DWORD TME_HOVER = 0x00000001;
constexpr DWORD TME_NONCLIENT = 0x00000010;
constexpr DWORD TME_QUERY = 0x40000000;
// Combined with the kind of tracking to end: TME_CANCEL | TME_LEAVE is 0x80000002.
constexpr DWORD TME_CANCEL = 0x80000000;

// ---- Virtual keys -------------------------------------------------------------------------

constexpr int VK_LBUTTON = 0x01;
constexpr int VK_RBUTTON = 0x02;
constexpr int VK_CANCEL = 0x03;
constexpr int VK_MBUTTON = 0x04;
constexpr int VK_XBUTTON1 = 0x05;
constexpr int VK_XBUTTON2 = 0x06;
constexpr int VK_BACK = 0x08;
constexpr int VK_TAB = 0x09;
constexpr int VK_CLEAR = 0x0C;
constexpr int VK_RETURN = 0x0D;
constexpr int VK_SHIFT = 0x10;
constexpr int VK_CONTROL = 0x11;
constexpr int VK_MENU = 0x12;
constexpr int VK_PAUSE = 0x13;
constexpr int VK_CAPITAL = 0x14;
constexpr int VK_ESCAPE = 0x1B;
constexpr int VK_SPACE = 0x20;
constexpr int VK_PRIOR = 0x21;
constexpr int VK_NEXT = 0x22;
constexpr int VK_END = 0x23;
constexpr int VK_HOME = 0x24;
constexpr int VK_LEFT = 0x25;
constexpr int VK_UP = 0x26;
constexpr int VK_RIGHT = 0x27;
constexpr int VK_DOWN = 0x28;
constexpr int VK_SNAPSHOT = 0x2C;
constexpr int VK_INSERT = 0x2D;
constexpr int VK_DELETE = 0x2E;
constexpr int VK_HELP = 0x2F;
constexpr int VK_LWIN = 0x5B;
constexpr int VK_RWIN = 0x5C;
constexpr int VK_APPS = 0x5D;
// Only the ends of the run are named; the keys between are reached by adding, so VK_NUMPAD0 + 5 is
// 0x65.
constexpr int VK_NUMPAD0 = 0x60;
constexpr int VK_NUMPAD9 = 0x69;
constexpr int VK_MULTIPLY = 0x6A;
constexpr int VK_ADD = 0x6B;
constexpr int VK_SEPARATOR = 0x6C;
constexpr int VK_SUBTRACT = 0x6D;
constexpr int VK_DECIMAL = 0x6E;
constexpr int VK_DIVIDE = 0x6F;
// Function keys are consecutive, so key n is VK_F1 + n - 1; F5 is 0x74.
constexpr int VK_F1 = 0x70;
constexpr int VK_F10 = 0x79;
constexpr int VK_F11 = 0x7A;
constexpr int VK_F12 = 0x7B;
constexpr int VK_F24 = 0x87;
constexpr int VK_NUMLOCK = 0x90;
constexpr int VK_SCROLL = 0x91;
// Win32 key messages carry the neutral VK_SHIFT, VK_CONTROL and VK_MENU; the sided codes are for
// asking the key state.
constexpr int VK_LSHIFT = 0xA0;
constexpr int VK_RSHIFT = 0xA1;
constexpr int VK_LCONTROL = 0xA2;
constexpr int VK_RCONTROL = 0xA3;
constexpr int VK_LMENU = 0xA4;
constexpr int VK_RMENU = 0xA5;
constexpr int VK_OEM_1 = 0xBA;
constexpr int VK_OEM_PLUS = 0xBB;
constexpr int VK_OEM_COMMA = 0xBC;
constexpr int VK_OEM_MINUS = 0xBD;
constexpr int VK_OEM_PERIOD = 0xBE;
constexpr int VK_OEM_2 = 0xBF;
constexpr int VK_OEM_3 = 0xC0;
constexpr int VK_OEM_4 = 0xDB;
constexpr int VK_OEM_5 = 0xDC;
constexpr int VK_OEM_6 = 0xDD;
constexpr int VK_OEM_7 = 0xDE;

constexpr UINT MAPVK_VK_TO_VSC = 0;
constexpr UINT MAPVK_VSC_TO_VK = 1;

// ---- Scroll information, monitors, metrics, cursors, icons --------------------------------

constexpr int SB_HORZ = 0;
constexpr int SB_VERT = 1;
constexpr int SB_CTL = 2;
constexpr int SB_BOTH = 3;

constexpr UINT SIF_RANGE = 0x0001;
constexpr UINT SIF_PAGE = 0x0002;
constexpr UINT SIF_POS = 0x0004;
constexpr UINT SIF_DISABLENOSCROLL = 0x0008;
constexpr UINT SIF_TRACKPOS = 0x0010;
// Range, page, position and track position: 1 + 2 + 4 + 0x10 is 0x17. SIF_DISABLENOSCROLL is left
// out, as it selects a behaviour and not a member.
constexpr UINT SIF_ALL = 0x0017;

// With this flag a lookup may give a null monitor, which the caller has to check.
constexpr DWORD MONITOR_DEFAULTTONULL = 0;
constexpr DWORD MONITOR_DEFAULTTOPRIMARY = 1;
constexpr DWORD MONITOR_DEFAULTTONEAREST = 2;
constexpr DWORD MONITORINFOF_PRIMARY = 1;

constexpr int SM_CXSCREEN = 0;
constexpr int SM_CYSCREEN = 1;
constexpr int SM_CXVSCROLL = 2;
constexpr int SM_CYHSCROLL = 3;
constexpr int SM_CXSIZEFRAME = 32;
constexpr int SM_CYSIZEFRAME = 33;
constexpr int SM_CXDOUBLECLK = 36;
constexpr int SM_CYDOUBLECLK = 37;
constexpr int SM_CXDRAG = 68;
constexpr int SM_CYDRAG = 69;
constexpr int SM_CXPADDEDBORDER = 92;

constexpr int IDC_ARROW = 32512;
constexpr int IDC_IBEAM = 32513;
constexpr int IDC_WAIT = 32514;
constexpr int IDC_CROSS = 32515;
constexpr int IDC_UPARROW = 32516;
constexpr int IDC_SIZENWSE = 32642;
constexpr int IDC_SIZENESW = 32643;
constexpr int IDC_SIZEWE = 32644;
constexpr int IDC_SIZENS = 32645;
constexpr int IDC_SIZEALL = 32646;
constexpr int IDC_NO = 32648;
constexpr int IDC_HAND = 32649;
constexpr int IDC_APPSTARTING = 32650;
constexpr int IDC_HELP = 32651;
// The same number as IDC_ARROW; whether it means an icon or a cursor depends on whether LoadIconW
// or LoadCursorW gets it.
constexpr int IDI_APPLICATION = 32512;

constexpr UINT PW_CLIENTONLY = 1;

// ---- Window classes -----------------------------------------------------------------------

ATOM RegisterClassExW(const WNDCLASSEXW* wc);
BOOL UnregisterClassW(LPCWSTR className, HINSTANCE instance);
std::uintptr_t GetClassLongPtrW(HWND hwnd, int index);
std::uintptr_t SetClassLongPtrW(HWND hwnd, int index, LONG_PTR value);
HICON LoadIconW(HINSTANCE instance, LPCWSTR name);
inline HICON LoadIconW(HINSTANCE instance, int id) { return LoadIconW(instance, MAKEINTRESOURCEW(id)); }
HMODULE GetModuleHandleW(LPCWSTR name);

// ---- Windows ------------------------------------------------------------------------------

HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y,
                     int width, int height, HWND parent, void* menu, HINSTANCE instance, void* param);
BOOL DestroyWindow(HWND hwnd);
BOOL IsWindow(HWND hwnd);
BOOL IsWindowVisible(HWND hwnd);
BOOL IsWindowEnabled(HWND hwnd);
BOOL ShowWindow(HWND hwnd, int cmd);
BOOL EnableWindow(HWND hwnd, BOOL enable);
BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
HWND SetParent(HWND hwnd, HWND newParent);
HWND GetParent(HWND hwnd);

LONG_PTR GetWindowLongPtrW(HWND hwnd, int index);
// Gives back the previous value in Win32. As that may itself be 0, clear the last error before the
// call to tell this from a failure.
LONG_PTR SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR value);

// ---- Messages -----------------------------------------------------------------------------

LRESULT DefWindowProcW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Used by a procedure installed through GWLP_WNDPROC to pass a message on to the one it replaced;
// calling itself instead would recurse without end.
LRESULT CallWindowProcW(WNDPROC prev, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Synchronous, GUI thread only (0 with ERROR_ACCESS_DENIED from another thread).
LRESULT SendMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Queued; any thread. Messages to one window keep their order; dropped when the window dies first.
BOOL PostMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// ---- Keyboard and focus -------------------------------------------------------------------

HWND SetFocus(HWND hwnd);
HWND GetFocus();
// In Win32 the top bit means the key is down, so with a signed SHORT the test is a result below 0.
// GetKeyState also has the toggle state of keys such as Caps Lock in bit 0.
SHORT GetAsyncKeyState(int vk);
SHORT GetKeyState(int vk);
UINT MapVirtualKeyW(UINT code, UINT mapType);
int GetKeyNameTextW(LONG lParam, LPWSTR buffer, int size);
// Only the input method's cursor rectangle; no caret is drawn.
BOOL CreateCaret(HWND hwnd, void* bitmap, int width, int height);
BOOL SetCaretPos(int x, int y);
BOOL DestroyCaret();

// ---- Mouse --------------------------------------------------------------------------------

HWND SetCapture(HWND hwnd);
BOOL ReleaseCapture();
HWND GetCapture();
BOOL TrackMouseEvent(TRACKMOUSEEVENT* tme);

// ---- Painting -----------------------------------------------------------------------------

BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase);
BOOL UpdateWindow(HWND hwnd);
HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps);
// Has to follow each successful BeginPaint with the same structure, even when nothing was drawn.
BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* ps);
HBRUSH CreateSolidBrush(COLORREF color);
// Takes brushes only, as HBRUSH is a type of its own here. A brush from CreateSolidBrush is the
// caller's to delete.
BOOL DeleteObject(HBRUSH brush);
int FillRect(HDC hdc, const RECT* rect, HBRUSH brush);

// ---- Geometry, screens --------------------------------------------------------------------

BOOL GetClientRect(HWND hwnd, RECT* rect);
BOOL GetWindowRect(HWND hwnd, RECT* rect);
// Converts the point in place, so keep a copy if the client coordinates are still needed.
BOOL ClientToScreen(HWND hwnd, POINT* point);
BOOL ScreenToClient(HWND hwnd, POINT* point);
HWND WindowFromPoint(POINT point);
HMONITOR MonitorFromWindow(HWND hwnd, DWORD flags);
HMONITOR MonitorFromPoint(POINT point, DWORD flags);
// Accepts MONITORINFO and MONITORINFOEXW (told apart by cbSize).
BOOL GetMonitorInfoW(HMONITOR monitor, MONITORINFO* info);
int GetSystemMetrics(int index);
BOOL GetCursorPos(POINT* point);
UINT GetDoubleClickTime();

// ---- Scroll information (stored, never drawn) ---------------------------------------------

int SetScrollInfo(HWND hwnd, int bar, const SCROLLINFO* info, BOOL redraw);
// cbSize and fMask are input here too: set them before the call to say which members are wanted.
BOOL GetScrollInfo(HWND hwnd, int bar, SCROLLINFO* info);
BOOL ShowScrollBar(HWND hwnd, int bar, BOOL show);

// ---- Cursors ------------------------------------------------------------------------------

HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name);
// The IDC_ and IDI_ numbers can be passed as they are.
inline HCURSOR LoadCursorW(HINSTANCE instance, int id) { return LoadCursorW(instance, MAKEINTRESOURCEW(id)); }
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR GetCursor();

} // namespace wynwin
