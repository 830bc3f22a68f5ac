// Delivery of messages: sent, posted, the default procedure, and Qt events turned into messages.
#include "internal.h"

#include <QApplication>
#include <QCloseEvent>
#include <QPaintEvent>

#include <exception>

namespace wynwin {

namespace {

// Registered once on first use. The initialisation of a function static is thread-safe, which
// matters because PostMessageW can run on any thread.
QEvent::Type postedEventType()
{
    static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

class PostedMessage : public QEvent {
public:
    PostedMessage(HWND h, UINT m, WPARAM w, LPARAM l)
        : QEvent(postedEventType()), hwnd(h), msg(m), wParam(w), lParam(l)
    {
    }
    // The target travels with the message, so the receiver can still tell at delivery time whether
    // it is meant.
    HWND hwnd;
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
};

// Receives the messages posted to Qt windows (they have no procedure of their own).
class PostedToQtWindows : public QObject {
public:
    bool event(QEvent* e) override
    {
        if (e->type() != postedEventType())
            return QObject::event(e);
        auto* m = static_cast<PostedMessage*>(e);
        // Looked up at delivery, not when posting: the widget may be gone by then, and the message
        // is dropped.
        if (QWidget* w = WidgetFromHwnd(m->hwnd))
            sendKeyToQtWidget(w, m->msg, m->wParam, m->lParam);
        return true;
    }
};

// Built at the first post to a Qt widget, so the application object must already exist.
PostedToQtWindows* qtWindowReceiver()
{
    static PostedToQtWindows* receiver = [] {
        auto* r = new PostedToQtWindows;
        r->moveToThread(QCoreApplication::instance()->thread());
        QObject::connect(QCoreApplication::instance(), &QObject::destroyed, [r] { delete r; });
        return r;
    }();
    return receiver;
}

// Set by MouseContextScope while handleMouse runs. TrackMouseEvent reads it to learn the position
// of the event being handled.
MouseContext* g_mouseContext = nullptr;
// Carries an answer back from DefWindowProcW to handleWheel: no native window above wants the
// wheel, so Qt may pass it on.
bool g_wheelLeftForQt = false;

} // namespace

MouseContext* currentMouseContext() { return g_mouseContext; }
void setCurrentMouseContext(MouseContext* context) { g_mouseContext = context; }
void setWheelLeftForQt(bool left) { g_wheelLeftForQt = left; }
bool wheelLeftForQt() { return g_wheelLeftForQt; }

// Runs the window's procedure, or the default one if none is set. A null or destroyed window
// answers 0, and so does a procedure that throws, because exceptions must not unwind through Qt's
// event dispatch.
LRESULT deliver(NativeWindow* window, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (!window || !window->alive)
        return 0;
    const WNDPROC proc = window->proc ? window->proc : &DefWindowProcW;
    // Copied before the call, since the procedure may destroy the window and the handlers below
    // still need the name.
    const QString className = window->cls->name;
    // SetCursor during WM_SETCURSOR sets the cursor of the window the message names.
    struct CursorWindowScope {
        // Remembering the earlier window lets WM_SETCURSOR nest, as when a child's default
        // handling asks its parent. The destructor restores it on return and on a throw.
        HWND previous;
        bool active;
        CursorWindowScope(bool on, HWND named) : previous(cursorDispatchWindow()), active(on)
        {
            if (active)
                setCursorDispatchWindow(named);
        }
        ~CursorWindowScope()
        {
            if (active)
                setCursorDispatchWindow(previous);
        }
    } cursorScope(msg == WM_SETCURSOR, reinterpret_cast<HWND>(wParam));
    try {
        return proc(window->hwnd, msg, wParam, lParam);
    } catch (const std::exception& e) {
        qCWarning(lcPlatform).noquote() << QStringLiteral("window procedure of %1 threw on message 0x%2")
                                               .arg(className)
                                               .arg(msg, 4, 16, QLatin1Char('0'))
                                        << e.what();
    } catch (...) {
        qCWarning(lcPlatform).noquote() << QStringLiteral("window procedure of %1 threw on message 0x%2")
                                               .arg(className)
                                               .arg(msg, 4, 16, QLatin1Char('0'));
    }
    return 0;
}

LRESULT CallWindowProcW(WNDPROC prev, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return prev ? prev(hwnd, msg, wParam, lParam) : DefWindowProcW(hwnd, msg, wParam, lParam);
}

// Synchronous, and bound to the GUI thread: elsewhere it returns 0 without calling a procedure.
// Layer windows get the message through deliver, other Qt widgets through sendKeyToQtWidget.
LRESULT SendMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (!requireGuiThread())
        return 0;
    if (NativeWindow* w = layerWindow(hwnd))
        return deliver(w, msg, wParam, lParam);
    if (QWidget* widget = WidgetFromHwnd(hwnd))
        return sendKeyToQtWidget(widget, msg, wParam, lParam);
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
}

BOOL PostMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (!hwnd) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE); // thread messages are not provided
        return FALSE;
    }
    // The result 1 means queued. The result 2 marks a handle that has to go through
    // qtWindowReceiver, which is done only from the GUI thread; other threads get
    // ERROR_ACCESS_DENIED.
    const int posted = postToHandle(hwnd, new PostedMessage(hwnd, msg, wParam, lParam));
    if (posted == 1)
        return TRUE;
    if (posted == 2 && onGuiThread()) {
        QCoreApplication::postEvent(qtWindowReceiver(), new PostedMessage(hwnd, msg, wParam, lParam));
        return TRUE;
    }
    SetLastError(posted == 2 ? ERROR_ACCESS_DENIED : ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
}

// For notifications whose loss does not matter, so the result is dropped.
void postInternal(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    PostMessageW(hwnd, msg, wParam, lParam);
}

LRESULT DefWindowProcW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // Off the GUI thread the window stays null, and the cases that test it give their neutral
    // answer, such as HTNOWHERE or FALSE.
    NativeWindow* w = onGuiThread() ? layerWindow(hwnd) : nullptr;
    switch (msg) {
    case WM_NCCREATE:
        return TRUE;
    case WM_NCHITTEST: {
        RECT r{};
        if (!w || !GetWindowRect(hwnd, &r))
            return HTNOWHERE;
        const int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
        // The right and bottom edges are exclusive: with left 100 and right 200, x = 199 is a hit
        // and x = 200 is not. The coordinates are signed, as screens left of or above the primary
        // one have negative positions.
        return (x >= r.left && x < r.right && y >= r.top && y < r.bottom) ? HTCLIENT : HTNOWHERE;
    }
    case WM_SETCURSOR: {
        if (!w)
            return FALSE;
        // The parent is asked first and may settle the cursor by returning nonzero. wParam is
        // passed on unchanged, so it still names the window the pointer is over.
        if ((w->style & WS_CHILD)) {
            if (NativeWindow* parent = qobject_cast<NativeWindow*>(w->parentWidget()))
                if (SendMessageW(parent->hwnd, WM_SETCURSOR, wParam, lParam))
                    return TRUE;
        }
        // The low word is read as signed because some hit codes, such as HTTRANSPARENT (-1), are
        // negative.
        if (static_cast<SHORT>(LOWORD(static_cast<std::uintptr_t>(lParam))) == HTCLIENT && w->cls->cursor) {
            SetCursor(w->cls->cursor);
            return TRUE;
        }
        return FALSE;
    }
    case WM_ERASEBKGND: {
        // Without a class brush or an open paint cycle nothing is erased. BeginPaint turns the 0
        // into fErase = TRUE, telling the painter to fill the background itself.
        if (!w || !w->cls->brush || !w->paint)
            return 0;
        return FillRect(w->paint->hdc, &w->paint->rcPaint, w->cls->brush) ? 1 : 0;
    }
    case WM_PAINT: {
        PAINTSTRUCT ps{};
        // The empty pair still has an effect: BeginPaint sends a pending WM_ERASEBKGND, so the
        // class background appears even if the procedure draws nothing.
        if (BeginPaint(hwnd, &ps))
            EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_CLOSE:
        if (w)
            DestroyWindow(hwnd);
        return 0;
    case WM_ACTIVATE:
        if (w && (LOWORD(wParam) == WA_ACTIVE || LOWORD(wParam) == WA_CLICKACTIVE)) {
            // A child focused while the window was still coming up keeps the focus: the window
            // manager activates a new window only after it was shown.
            const HWND focus = GetFocus();
            const NativeWindow* given = nativeFocusIn(w);
            bool inside = false;
            for (NativeWindow* t : layerTree(w))
                inside = inside || t->hwnd == focus || t == given;
            // The remembered child may have been destroyed since, in which case the window itself
            // takes the focus.
            if (!inside)
                SetFocus(IsWindow(w->lastFocusInside) ? w->lastFocusInside : hwnd);
        }
        return 0;
    case WM_MOUSEWHEEL:
    case WM_MOUSEHWHEEL:
        // Climbs one parent at a time through SendMessageW, so each parent's procedure can handle
        // the wheel and end the climb. With no native parent left, the flag tells handleWheel to
        // leave the event to Qt.
        if (w && (w->style & WS_CHILD)) {
            if (auto* parent = qobject_cast<NativeWindow*>(w->parentWidget()))
                return SendMessageW(parent->hwnd, msg, wParam, lParam);
            setWheelLeftForQt();
        }
        return 0;
    default:
        return 0;
    }
}

// ---- Qt events of a layer window ----------------------------------------------------------

bool NativeWindow::event(QEvent* e)
{
    const QEvent::Type type = e->type();
    if (type == postedEventType()) {
        auto* m = static_cast<PostedMessage*>(e);
        // A message still queued when the window was destroyed is consumed without reaching the
        // procedure.
        if (alive && m->hwnd == hwnd)
            deliver(this, m->msg, m->wParam, m->lParam);
        return true;
    }
    if (deliverInvalidateEvent(this, e))
        return true;
    // Input and paint events are swallowed once the window is destroyed, so its procedure is not
    // called for them. Everything else still goes to QWidget, which needs it for its own
    // bookkeeping.
    if (!alive) {
        switch (type) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::Paint:
            e->accept();
            return true;
        default:
            return QWidget::event(e);
        }
    }
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
        return handleMouse(static_cast<QMouseEvent*>(e));
    case QEvent::Wheel:
        return handleWheel(static_cast<QWheelEvent*>(e));
    case QEvent::Leave:
        // One request gives one WM_MOUSELEAVE. The flag is cleared first, so a procedure that
        // wants the next one must call TrackMouseEvent again.
        if (trackLeave) {
            trackLeave = false;
            postInternal(hwnd, WM_MOUSELEAVE, 0, 0);
        }
        clearHoverWindow(this);
        // Over a transparent zone the window wore the cursor of the widget beneath; its own is put
        // back.
        if (inTransparent) {
            inTransparent = false;
            applyCursorHandle(appliedCursor);
        }
        return QWidget::event(e);
    case QEvent::ContextMenu:
        e->accept();
        return true;
    case QEvent::Paint:
        handlePaint(static_cast<QPaintEvent*>(e));
        return true;
    case QEvent::Resize:
        handleResize();
        return true;
    case QEvent::Move:
        handleMove();
        return true;
    case QEvent::ScreenChangeInternal: {
        const bool r = QWidget::event(e);
        // Moving to a screen with another ratio changes the device size even if the logical size
        // stays. The stored logical size is made invalid so that it matches no real one when
        // handleResize runs.
        if (!qFuzzyCompare(ratio(), lastRatio)) {
            logicalForDevice.setSize(QSize(-1, -1));
            handleResize();
        }
        return r;
    }
    case QEvent::Show:
        // The first BeginPaint after showing sends WM_ERASEBKGND.
        erasePending = true;
        return QWidget::event(e);
    case QEvent::Hide:
        captureLostFor(this);
        return QWidget::event(e);
    case QEvent::EnabledChange: {
        const bool enabled = isEnabled();
        // Qt also reports changes that leave the effective state alone. Comparing with the last
        // state sent keeps WM_ENABLE to real changes, and a disabled window gives up the capture
        // before it hears of it.
        if (enabled != lastEnabled) {
            lastEnabled = enabled;
            if (!enabled)
                captureLostFor(this);
            deliver(this, WM_ENABLE, enabled ? TRUE : FALSE, 0);
        }
        return QWidget::event(e);
    }
    case QEvent::WindowActivate:
    case QEvent::WindowDeactivate:
        // Qt sends these events to child widgets as well, but only the top-level window gets
        // WM_ACTIVATE.
        if (isWindow())
            deliver(this, WM_ACTIVATE, type == QEvent::WindowActivate ? WA_ACTIVE : WA_INACTIVE, 0);
        return QWidget::event(e);
    case QEvent::Close:
        // The procedure decides. Ignoring the event stops Qt from closing the widget itself, so a
        // procedure that swallows WM_CLOSE keeps the window open, while the default one calls
        // DestroyWindow.
        if (isWindow()) {
            deliver(this, WM_CLOSE, 0, 0);
            e->ignore();
            return true;
        }
        return QWidget::event(e);
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::InputMethod:
    case QEvent::InputMethodQuery:
    case QEvent::FocusIn:
    case QEvent::FocusOut:
        // A top-level layer window is its own focus host.
        if (isWindow() && routeHostEvent(this, e))
            return true;
        return QWidget::event(e);
    default:
        return QWidget::event(e);
    }
}

} // namespace wynwin
