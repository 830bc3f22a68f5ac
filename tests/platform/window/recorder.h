#pragma once
// A window procedure that records every message, with a per-test hook, and a few helpers for
// the window-layer tests.

#include <wynwin/library.h>
#include <wynwin/qtbridge.h>
#include <wynwin/wynwin.h>

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

#include <functional>
#include <vector>

using namespace wynwin;

struct Recorded {
    HWND hwnd;
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
};

struct Recorder {
    static inline std::vector<Recorded> log;
    // Returns true when it handled the message and stored the result.
    static inline std::function<bool(HWND, UINT, WPARAM, LPARAM, LRESULT*)> hook;

    static LRESULT proc(HWND h, UINT m, WPARAM w, LPARAM l)
    {
        log.push_back({h, m, w, l});
        LRESULT result = 0;
        if (hook && hook(h, m, w, l, &result))
            return result;
        return DefWindowProcW(h, m, w, l);
    }

    static void reset()
    {
        log.clear();
        hook = nullptr;
    }

    // Message codes for one window, without the ones listed in skip.
    static QList<UINT> messages(HWND h, std::initializer_list<UINT> skip = {})
    {
        QList<UINT> out;
        for (const Recorded& r : log)
            if (r.hwnd == h && std::find(skip.begin(), skip.end(), r.msg) == skip.end())
                out << r.msg;
        return out;
    }

    static QList<Recorded> only(std::initializer_list<UINT> keep)
    {
        QList<Recorded> out;
        for (const Recorded& r : log)
            if (std::find(keep.begin(), keep.end(), r.msg) != keep.end())
                out << r;
        return out;
    }
};

// Registers a class using the recording procedure once per process.
inline void registerTestClass(const wchar_t* name, UINT style = 0, HBRUSH brush = nullptr, HCURSOR cursor = nullptr)
{
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.style = style;
    wc.lpfnWndProc = &Recorder::proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = cursor;
    wc.hbrBackground = brush;
    wc.lpszClassName = name;
    RegisterClassExW(&wc);
}

inline HWND createChild(const wchar_t* cls, HWND parent, int x, int y, int w, int h, DWORD extraStyle = WS_VISIBLE)
{
    return CreateWindowExW(0, cls, L"", WS_CHILD | extraStyle, x, y, w, h, parent, nullptr, nullptr, nullptr);
}

// A hook that paints one window (all windows when target is null) with draw(hdc, ps).
inline std::function<bool(HWND, UINT, WPARAM, LPARAM, LRESULT*)> paintHook(HWND target,
                                                                         std::function<void(HDC, const PAINTSTRUCT&)> draw)
{
    return [target, draw](HWND h, UINT m, WPARAM, LPARAM, LRESULT* r) {
        if (m != WM_PAINT || (target && h != target))
            return false;
        PAINTSTRUCT ps{};
        HDC hdc = BeginPaint(h, &ps);
        draw(hdc, ps);
        EndPaint(h, &ps);
        *r = 0;
        return true;
    };
}

inline void sendMouse(QWidget* w, QEvent::Type type, const QPointF& pos, Qt::MouseButton button,
                      Qt::MouseButtons buttons, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    const QPointF global = QPointF(w->mapToGlobal(QPoint(0, 0))) + pos;
    QMouseEvent e(type, pos, pos, global, button, buttons, mods, Qt::MouseEventNotSynthesized);
    QApplication::sendEvent(w, &e);
}
