#pragma once
// Pointer input for tests on a real X server: moves and clicks made by the server itself through
// the XTest extension (loaded at run time), so they take the same path through a pointer grab as a
// user's; keys and wheel steps likewise. Link X11 and the dl library.

#include <QCursor>
#include <QPoint>
#include <QtTest>

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <dlfcn.h>

// Pointer input made by the X server itself, as if from a mouse.
class RealPointer {
public:
    RealPointer()
    {
        m_library = dlopen("libXtst.so.6", RTLD_NOW);
        if (m_library) {
            m_fakeButton = reinterpret_cast<FakeButton>(dlsym(m_library, "XTestFakeButtonEvent"));
            m_fakeKey = reinterpret_cast<FakeKey>(dlsym(m_library, "XTestFakeKeyEvent"));
            m_fakeMotion = reinterpret_cast<FakeMotion>(dlsym(m_library, "XTestFakeMotionEvent"));
        }
        if (m_fakeButton)
            m_display = XOpenDisplay(nullptr);
    }
    ~RealPointer()
    {
        if (m_display)
            XCloseDisplay(m_display);
        if (m_library)
            dlclose(m_library);
    }
    bool isAvailable() const { return m_display; }

    void moveTo(const QPoint& global)
    {
        QCursor::setPos(global);
        QTRY_COMPARE(QCursor::pos(), global);
        QTest::qWait(30);
    }
    // Button 1 left, 2 middle, 3 right.
    void click(const QPoint& global, unsigned button = 1)
    {
        moveTo(global);
        for (bool press : {true, false}) {
            m_fakeButton(m_display, button, press, 0);
            XFlush(m_display);
            QTest::qWait(30);
        }
    }
    // One wheel step, away from the user (up) or towards.
    void wheel(const QPoint& global, bool up) { click(global, up ? 4 : 5); }
    // A key by its keysym (XK_Escape, XK_Control_L …), pressed or released.
    void key(unsigned long keysym, bool press)
    {
        if (!m_fakeKey)
            return;
        m_fakeKey(m_display, XKeysymToKeycode(m_display, keysym), press, 0);
        XFlush(m_display);
        QTest::qWait(30);
    }

    // Without waiting, for steps run from timers while a nested event loop (a drag) is running:
    // a pointer move to a global point of the first screen, a button or a key pressed or released.
    void sendMove(const QPoint& global)
    {
        if (!m_fakeMotion)
            return;
        m_fakeMotion(m_display, 0, global.x(), global.y(), 0);
        XFlush(m_display);
    }
    void sendButton(unsigned button, bool press)
    {
        m_fakeButton(m_display, button, press, 0);
        XFlush(m_display);
    }
    void sendKey(unsigned long keysym, bool press)
    {
        if (!m_fakeKey)
            return;
        m_fakeKey(m_display, XKeysymToKeycode(m_display, keysym), press, 0);
        XFlush(m_display);
    }

private:
    using FakeMotion = int (*)(Display*, int, int, int, unsigned long);
    using FakeButton = int (*)(Display*, unsigned int, int, unsigned long);
    using FakeKey = int (*)(Display*, unsigned int, int, unsigned long);
    void* m_library = nullptr;
    FakeButton m_fakeButton = nullptr;
    FakeKey m_fakeKey = nullptr;
    FakeMotion m_fakeMotion = nullptr;
    Display* m_display = nullptr;
};
