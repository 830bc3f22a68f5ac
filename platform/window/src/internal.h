#pragma once
// Private parts of the window layer shared by its source files.

#include <wynwin/library.h>
#include <wynwin/qtbridge.h>
#include <wynwin/wynwin.h>

#include <QEvent>
#include <QLoggingCategory>
#include <QPointer>
#include <QRegion>
#include <QWidget>

#include <memory>

class QMouseEvent;
class QPaintEvent;
class QWheelEvent;
class QKeyEvent;
class QPainter;

namespace wynwin {

Q_DECLARE_LOGGING_CATEGORY(lcPlatform)

struct WindowClass {
    QString name;
    UINT style = 0;
    WNDPROC proc = nullptr;
    HINSTANCE instance = nullptr;
    HICON icon = nullptr;
    HICON iconSm = nullptr;
    HCURSOR cursor = nullptr;
    HBRUSH brush = nullptr;
    ATOM atom = 0;
    int windows = 0;
};

// The painter and bookkeeping of one Qt paint event of a layer window.
struct PaintContext {
    QPaintEvent* event = nullptr;
    QPainter* painter = nullptr;
    int depth = 0;
    RECT rcPaint{};
    BOOL fErase = FALSE;
    HDC hdc = nullptr;
};

class NativeWindow : public QWidget {
    Q_OBJECT
public:
    NativeWindow(QWidget* parent, Qt::WindowFlags flags);
    ~NativeWindow() override;

    // Stores a device rectangle and sets the widget geometry from it.
    void applyDeviceRect(const QRect& device);
    qreal ratio() const { return devicePixelRatioF(); }
    QPoint clientPointFrom(const QPointF& localPos) const;
    bool isTopLevelLayer() const { return isWindow(); }
    void applyCursorHandle(HCURSOR cursor);

    HWND hwnd = nullptr;
    std::shared_ptr<WindowClass> cls;
    WNDPROC proc = nullptr;
    LONG_PTR userData = 0;
    DWORD style = 0;
    DWORD exStyle = 0;
    LONG_PTR id = 0;
    HINSTANCE instance = nullptr;
    HWND owner = nullptr;
    bool alive = true;

    QRect deviceRect;       // as given: parent client (child) or screen (top-level) device pixels
    QRect logicalForDevice; // the widget geometry that deviceRect was turned into
    qreal lastRatio = 1.0;

    SCROLLINFO scroll[2]{};
    bool scrollSet[2]{false, false};
    bool scrollShown[2]{true, true};

    bool erasePending = true;
    QRegion dirty;                   // client device pixels
    PaintContext* paint = nullptr;   // while a paint event runs

    bool trackLeave = false;
    QPointer<QWidget> pressForward;  // the widget a transparent press went to
    bool inTransparent = false;
    HCURSOR appliedCursor = nullptr;

    HWND lastFocusInside = nullptr;  // top-level: native focus when it last lost Qt focus
    bool lastEnabled = true;

protected:
    bool event(QEvent* event) override;

private:
    bool handleMouse(QMouseEvent* event);
    bool handleWheel(QWheelEvent* event);
    void handlePaint(QPaintEvent* event);
    void handleResize();
    void handleMove();
};

// ---- threads ----
bool onGuiThread();
// False with ERROR_ACCESS_DENIED when called off the GUI thread (or before the application).
bool requireGuiThread();

// ---- handle table (window.cpp) ----
NativeWindow* layerWindow(HWND hwnd);          // living layer window or null, no error set
NativeWindow* layerWindowOrFail(HWND hwnd);    // sets 1400 for anything else
QWidget* widgetOrFail(HWND hwnd);              // sets 1400
// The same for calls that belong to the GUI thread: off it, null with ERROR_ACCESS_DENIED.
QWidget* guiWidgetOrFail(HWND hwnd);
NativeWindow* guiLayerWindowOrFail(HWND hwnd);
HWND handleOf(QWidget* widget);
// Posts to a layer window's widget: 1 posted, 2 a Qt window (not posted), 0 stale. Any thread.
int postToHandle(HWND hwnd, QEvent* event);
void destroyLayerWindow(NativeWindow* window, bool fromDestructor);
QList<NativeWindow*> layerTree(NativeWindow* root); // root and its layer descendants, parents first
QRect deviceClientRect(QWidget* widget);        // (0, 0, device size)

// ---- delivery (messages.cpp) ----
// Calls the window's current procedure; exceptions are logged and count as 0.
LRESULT deliver(NativeWindow* window, UINT msg, WPARAM wParam, LPARAM lParam);
void postInternal(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// The Qt mouse event being translated for a window, for calls made from its messages.
struct MouseContext {
    NativeWindow* window = nullptr;
    QPoint localPos; // logical
    bool inTransparent = false;
};
MouseContext* currentMouseContext();
void setCurrentMouseContext(MouseContext* context);
void setWheelLeftForQt(bool left = true);
bool wheelLeftForQt();

// ---- mouse (mouse.cpp) ----
void captureLostFor(NativeWindow* window); // hidden, disabled, destroyed
HWND captureWindow();
void checkCaptureStillOurs();

// ---- keyboard and focus (keyboard.cpp) ----
QWidget* focusHostOf(NativeWindow* window);
void focusWindowGone(NativeWindow* window);
// The native window given the focus inside host, also while host's window is not active yet.
NativeWindow* nativeFocusIn(QWidget* host);
bool routeHostEvent(QWidget* host, QEvent* event); // true: consumed
LRESULT sendKeyToQtWidget(QWidget* widget, UINT msg, WPARAM wParam, LPARAM lParam);
void ensureKeyStateFilter();

// ---- painting (paint.cpp) ----
void markEraseOnResize(NativeWindow* window);
bool deliverInvalidateEvent(NativeWindow* window, QEvent* event); // true when it was one

// ---- cursors (cursor.cpp) ----
void setCursorDispatchWindow(HWND hwnd);
HWND cursorDispatchWindow();
void setHoverWindow(NativeWindow* window);
void clearHoverWindow(NativeWindow* window);
void forgetCursorWindow(NativeWindow* window);

// ---- geometry (geometry.cpp) ----
QPoint deviceFromGlobalF(const QPointF& global);
QPoint deviceOrigin(QWidget* widget); // screen device point of the client origin

inline QRect rectFrom(const RECT& r) { return QRect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1)); }
inline RECT rectTo(const QRect& r) { return RECT{r.left(), r.top(), r.right() + 1, r.bottom() + 1}; }
inline int clamp16(int v) { return v < -32768 ? -32768 : (v > 32767 ? 32767 : v); }
inline LPARAM pointParam(const QPoint& p) { return MAKELPARAM(clamp16(p.x()), clamp16(p.y())); }

} // namespace wynwin
