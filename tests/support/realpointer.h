#pragma once
// Pointer input for tests on a real X server: moves and clicks made by the server itself through
// the XTest extension (loaded at run time), so they take the same path through a pointer grab as a
// user's. Link X11 and the dl library.

#include <QCursor>
#include <QPoint>
#include <QtTest>

#include <X11/Xlib.h>
#include <dlfcn.h>

// Pointer input made by the X server itself, as if from a mouse.
class RealPointer {
public:
    RealPointer()
    {
        m_library = dlopen("libXtst.so.6", RTLD_NOW);
        if (m_library)
            m_fakeButton = reinterpret_cast<FakeButton>(dlsym(m_library, "XTestFakeButtonEvent"));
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
    void click(const QPoint& global)
    {
        moveTo(global);
        for (bool press : {true, false}) {
            m_fakeButton(m_display, 1, press, 0);
            XFlush(m_display);
            QTest::qWait(30);
        }
    }

private:
    using FakeButton = int (*)(Display*, unsigned int, int, unsigned long);
    void* m_library = nullptr;
    FakeButton m_fakeButton = nullptr;
    Display* m_display = nullptr;
};
