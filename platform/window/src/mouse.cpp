// Mouse events to messages, the hit test and its transparent zones, capture and leave tracking.
#include "internal.h"

#include <QApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QWheelEvent>

namespace wynwin {

namespace {

// Becomes null by itself when the widget is deleted, which is how a stale g_capture is noticed.
QPointer<QWidget> g_captureWidget;
HWND g_capture = nullptr;
bool g_stateHooked = false;

// Builds the MK_ flags of a mouse message: left button plus Shift gives 0x0001 | 0x0004 = 0x0005.
// Qt counts a button as held in its press event and no longer in its release event, as Win32 does.
WPARAM keyFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers)
{
    WPARAM mk = 0;
    if (buttons & Qt::LeftButton)
        mk |= MK_LBUTTON;
    if (buttons & Qt::RightButton)
        mk |= MK_RBUTTON;
    if (buttons & Qt::MiddleButton)
        mk |= MK_MBUTTON;
    if (buttons & Qt::BackButton)
        mk |= MK_XBUTTON1;
    if (buttons & Qt::ForwardButton)
        mk |= MK_XBUTTON2;
    if (modifiers & Qt::ShiftModifier)
        mk |= MK_SHIFT;
    if (modifiers & Qt::ControlModifier)
        mk |= MK_CONTROL;
    return mk;
}

// 0 down, 1 up, 2 double click.
UINT buttonMessage(Qt::MouseButton button, int kind)
{
    // Each button's messages are numbered down, up, double click, so WM_LBUTTONDOWN (0x0201) + 1
    // is WM_LBUTTONUP (0x0202). A button without a message gives 0, and handleMouse drops the
    // event.
    switch (button) {
    case Qt::LeftButton: return WM_LBUTTONDOWN + kind;
    case Qt::RightButton: return WM_RBUTTONDOWN + kind;
    case Qt::MiddleButton: return WM_MBUTTONDOWN + kind;
    case Qt::BackButton:
    case Qt::ForwardButton: return WM_XBUTTONDOWN + kind;
    default: return 0;
    }
}

void forwardMouseEvent(QWidget* from, QWidget* target, QMouseEvent* e)
{
    // The origin of the source in target coordinates. With the source at global (100, 50) and the
    // target at (80, 40) it is (20, 10), so local (5, 5) becomes (25, 15).
    const QPointF offset = QPointF(target->mapFromGlobal(from->mapToGlobal(QPoint(0, 0))));
    QMouseEvent copy(e->type(), e->localPos() + offset, e->windowPos(), e->screenPos(), e->button(), e->buttons(),
                     e->modifiers(), e->source());
    copy.setTimestamp(e->timestamp());
    QCoreApplication::sendEvent(target, &copy);
}

void hookApplicationState()
{
    if (g_stateHooked)
        return;
    g_stateHooked = true;
    // Losing the application's active state ends the capture, so the mouse is not held while
    // another program is in use.
    QObject::connect(qApp, &QGuiApplication::applicationStateChanged, qApp, [](Qt::ApplicationState state) {
        if (state != Qt::ApplicationActive && g_capture)
            ReleaseCapture();
    });
}

// Restores the earlier context, because a procedure can cause another mouse event before the first
// is finished.
struct MouseContextScope {
    MouseContextScope(MouseContext* c) : previous(currentMouseContext()) { setCurrentMouseContext(c); }
    ~MouseContextScope() { setCurrentMouseContext(previous); }
    MouseContext* previous;
};

} // namespace

// The widget a transparent zone lets the mouse through to: a lower sibling under the point,
// descended to its deepest child, else the parent.
static QWidget* widgetBeneath(NativeWindow* w, const QPoint& local)
{
    QWidget* parent = w->parentWidget();
    // A top-level window has no widget beneath it in this program's tree, so nothing is forwarded.
    if (!parent || w->isWindow())
        return nullptr;
    const QPoint inParent = w->mapToParent(local);
    const QObjectList& siblings = parent->children();
    // Qt keeps children in stacking order with the topmost last, so counting down from this window
    // meets the nearest lower sibling first.
    for (int i = siblings.indexOf(w) - 1; i >= 0; --i) {
        auto* s = qobject_cast<QWidget*>(siblings.at(i));
        if (!s || s->isWindow() || !s->isVisible() || s->testAttribute(Qt::WA_TransparentForMouseEvents))
            continue;
        if (!s->geometry().contains(inParent))
            continue;
        const QPoint inSibling = s->mapFromParent(inParent);
        // An empty mask means the widget has none; otherwise points outside the mask are not part
        // of it.
        if (!s->mask().isEmpty() && !s->mask().contains(inSibling))
            continue;
        QWidget* deepest = s->childAt(inSibling);
        return deepest ? deepest : s;
    }
    return parent;
}

// Settles the capture, then a forwarded press, then the hit test, and only then sends WM_SETCURSOR
// and the mouse message. Each step can end the event.
bool NativeWindow::handleMouse(QMouseEvent* e)
{
    // Comes first because g_capture may name a window that has lost the grab, and the captured
    // flag below would be wrong.
    checkCaptureStillOurs();
    e->accept();
    const QEvent::Type type = e->type();
    const bool captured = g_capture == hwnd;
    const bool buttonHeld = e->buttons() != Qt::NoButton;
    const bool isPress = type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick;

    // The rest of a press that went through a transparent zone follows it.
    if (pressForward && !captured && !isPress) {
        if (type == QEvent::MouseButtonRelease || buttonHeld) {
            QPointer<QWidget> target = pressForward;
            // No button is held after the last release, so forwarding ends with this event. The
            // local copy still names its target.
            if (!buttonHeld)
                pressForward.clear();
            forwardMouseEvent(this, target, e);
            e->accept();
            return true;
        }
        // A move with no button held means the press is over and its release was not seen here, so
        // normal handling resumes.
        pressForward.clear();
    }
    if (isPress)
        pressForward.clear();

    // Any procedure called below may destroy the window. After each delivery that is followed by
    // more work, both the guard and the alive flag are checked.
    QPointer<NativeWindow> guard(this);
    MouseContext context{this, e->localPos().toPoint(), false};
    MouseContextScope scope(&context);

    // Only presses and moves without a held button are hit tested. Drags, releases and captured
    // events skip the test and go to the window as client input.
    const bool hitTested = !captured && (isPress || (type == QEvent::MouseMove && !buttonHeld))
                           && rect().contains(e->pos());
    LRESULT hit = HTCLIENT;
    if (hitTested) {
        hit = deliver(this, WM_NCHITTEST, 0, pointParam(deviceFromGlobalF(e->screenPos())));
        if (!guard || !alive)
            return true;
        if (hit == HTTRANSPARENT) {
            context.inTransparent = true;
            // Entering a transparent zone counts as leaving the window, so a tracked leave is
            // reported once, on entry.
            if (!inTransparent) {
                inTransparent = true;
                if (trackLeave) {
                    trackLeave = false;
                    postInternal(hwnd, WM_MOUSELEAVE, 0, 0);
                }
            }
            if (QWidget* beneath = widgetBeneath(this, e->pos())) {
                setCursor(beneath->cursor());
                // Remembered before forwarding, so that the drag and release that follow reach the
                // same widget even if the pointer moves on.
                if (isPress)
                    pressForward = beneath;
                forwardMouseEvent(this, beneath, e);
            }
            e->accept();
            return true;
        }
        if (inTransparent) {
            inTransparent = false;
            applyCursorHandle(appliedCursor);
        }
        if (hit == HTNOWHERE || hit == HTERROR)
            return true;
    }

    UINT msg = WM_MOUSEMOVE;
    WPARAM wParam = keyFlags(e->buttons(), e->modifiers());
    if (type != QEvent::MouseMove) {
        // A class without CS_DBLCLKS gets a second button-down in place of the double click.
        const int kind = type == QEvent::MouseButtonRelease ? 1
                         : (type == QEvent::MouseButtonDblClick && (cls->style & CS_DBLCLKS)) ? 2
                                                                                                : 0;
        msg = buttonMessage(e->button(), kind);
        if (!msg)
            return true;
        // The X buttons share their messages, so the high word tells which one it was while the
        // low word keeps the key flags.
        if (msg >= WM_XBUTTONDOWN && msg <= WM_XBUTTONDBLCLK)
            wParam = MAKEWPARAM(static_cast<int>(wParam), e->button() == Qt::BackButton ? XBUTTON1 : XBUTTON2);
    }
    if (hitTested) {
        setHoverWindow(this);
        // Sent before the mouse message, with the hit code in the low word and the coming message
        // in the high word.
        deliver(this, WM_SETCURSOR, reinterpret_cast<WPARAM>(hwnd), MAKELPARAM(static_cast<int>(hit), static_cast<int>(msg)));
        if (!guard || !alive)
            return true;
    }
    deliver(this, msg, wParam, pointParam(clientPointFrom(e->localPos())));
    return true;
}

bool NativeWindow::handleWheel(QWheelEvent* e)
{
    const QPoint angle = e->angleDelta();
    e->accept();
    if (angle.isNull())
        return true;
    const WPARAM mk = keyFlags(e->buttons(), e->modifiers());
    const LPARAM screen = pointParam(deviceFromGlobalF(e->globalPosition()));
    QPointer<NativeWindow> guard(this);
    bool leftForQt = false;
    if (angle.y() != 0) {
        // Cleared before each axis, so that the answer read afterwards belongs to this delivery
        // alone.
        setWheelLeftForQt(false);
        deliver(this, WM_MOUSEWHEEL, MAKEWPARAM(static_cast<int>(mk), angle.y()), screen);
        leftForQt = wheelLeftForQt();
    }
    if (guard && alive && angle.x() != 0) {
        setWheelLeftForQt(false);
        // The sign is turned because Win32 counts a tilt to the right as positive and Qt a tilt to
        // the left: 120 from Qt is sent as -120.
        deliver(this, WM_MOUSEHWHEEL, MAKEWPARAM(static_cast<int>(mk), -angle.x()), screen);
        leftForQt = leftForQt || wheelLeftForQt();
    }
    setWheelLeftForQt(false);
    // An ignored wheel event is passed by Qt to the parent widget.
    if (leftForQt)
        e->ignore();
    return true;
}

// ---- capture ------------------------------------------------------------------------------

HWND captureWindow() { return g_capture; }

HWND GetCapture()
{
    if (!requireGuiThread())
        return nullptr;
    if (g_capture && g_captureWidget)
        return g_capture;
    // Reports a grab made directly through Qt as well.
    if (QWidget* grabber = QWidget::mouseGrabber())
        return HwndFromWidget(grabber);
    return nullptr;
}

HWND SetCapture(HWND hwnd)
{
    if (!requireGuiThread())
        return nullptr;
    const HWND previous = GetCapture();
    if (!hwnd) {
        ReleaseCapture();
        return previous;
    }
    QWidget* widget = widgetOrFail(hwnd);
    if (!widget)
        return nullptr;
    hookApplicationState();
    if (g_capture == hwnd && g_captureWidget)
        return previous;
    QPointer<QWidget> old = g_captureWidget;
    const HWND oldHwnd = g_capture;
    // The new owner is recorded before the old one is told, so GetCapture called during
    // WM_CAPTURECHANGED already returns the new window.
    g_capture = hwnd;
    g_captureWidget = widget;
    widget->grabMouse();
    if (old && old != widget)
        if (NativeWindow* w = layerWindow(oldHwnd))
            deliver(w, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hwnd));
    return previous;
}

BOOL ReleaseCapture()
{
    if (!requireGuiThread())
        return FALSE;
    if (!g_capture)
        return FALSE;
    const HWND old = g_capture;
    QPointer<QWidget> widget = g_captureWidget;
    // State is cleared before the message goes out, so a procedure that calls ReleaseCapture from
    // WM_CAPTURECHANGED gets FALSE instead of a second round.
    g_capture = nullptr;
    g_captureWidget.clear();
    if (widget && QWidget::mouseGrabber() == widget)
        widget->releaseMouse();
    if (NativeWindow* w = layerWindow(old))
        deliver(w, WM_CAPTURECHANGED, 0, 0);
    return TRUE;
}

void captureLostFor(NativeWindow* window)
{
    if (g_capture && g_capture == window->hwnd)
        ReleaseCapture();
}

// Notices a grab that ended or moved without ReleaseCapture. The current grab is left alone
// because it belongs to another widget.
void checkCaptureStillOurs()
{
    if (!g_capture)
        return;
    if (!g_captureWidget || QWidget::mouseGrabber() != g_captureWidget) {
        const HWND old = g_capture;
        g_capture = nullptr;
        g_captureWidget.clear();
        if (NativeWindow* w = layerWindow(old))
            deliver(w, WM_CAPTURECHANGED, 0, 0);
    }
}

// ---- leave tracking -----------------------------------------------------------------------

BOOL TrackMouseEvent(TRACKMOUSEEVENT* tme)
{
    if (!requireGuiThread())
        return FALSE;
    // Only TME_LEAVE is supported, and TME_CANCEL must come together with it.
    if (!tme || tme->cbSize != sizeof(TRACKMOUSEEVENT) || !(tme->dwFlags & TME_LEAVE)
        || (tme->dwFlags & ~(TME_LEAVE | TME_CANCEL))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    NativeWindow* w = layerWindowOrFail(tme->hwndTrack);
    if (!w)
        return FALSE;
    if (tme->dwFlags & TME_CANCEL) {
        w->trackLeave = false;
        return TRUE;
    }
    bool over = false;
    MouseContext* context = currentMouseContext();
    // While this window's event is handled, its own position decides; the live cursor may have
    // moved on already.
    if (context && context->window == w)
        over = !context->inTransparent && w->rect().contains(context->localPos);
    else
        over = w->isVisible() && !w->inTransparent && w->rect().contains(w->mapFromGlobal(QCursor::pos()));
    if (over) {
        w->trackLeave = true;
    } else {
        // The pointer is already outside, so the leave is reported at once instead of waiting for
        // an event that may not come.
        w->trackLeave = false;
        postInternal(w->hwnd, WM_MOUSELEAVE, 0, 0);
    }
    return TRUE;
}

} // namespace wynwin
