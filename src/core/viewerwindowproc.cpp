/*
 * Receives the messages of the engine's viewer window ahead of the engine and passes each one to
 * the engine's earlier procedure, to the host widget, to Windows' default handling, or nowhere.
 * OverridedWindowProc() finds the host through the window's parent and builds a short-lived
 * Procedure, whose run() picks the handler. State that must outlast one message, such as mouse
 * tracking, the first erase and whether the engine has painted, lives in the host's private data;
 * the hand mode saved by the middle button is a file-level variable instead. That saved mode links
 * a middle press to its release, which puts it back.
 */
#include "core/viewerwindowproc.h"

#include "core/abstracttoolmode.h"
#include "core/docwrapper.h"
#include "core/mapper.h"
#include "core/models/pagesmodel.h"
#include "core/renderlock.h"
#include "core/toolmodes/formstoolmode.h"
#include "core/toolmodesprovider.h"
#include "core/viewerhostwidget.h"
#include "core/viewerhostwidget_p.h"
#include "shared/logging.h"

#include <wyndesktopapp/eventfilters/wynglobalmousewatcher.h>
#include <wyndesktopapp/wynapplication.h>
#include <wynwin/qtbridge.h>

#include <cmath>

using namespace wynwin;

namespace {

// The tool mode's forced hand mode from before the middle button went down.
bool g_forcedHandModeBeforeMiddleDrag = false;

// Returned when a message ends here without the engine's procedure being called, also after it was
// sent to the host, whose own result is dropped.
constexpr LRESULT Consumed = 1;

// Reads the two signed 16-bit halves of lParam, so points left of or above the origin stay
// negative: 0x0014FFF6 gives (-10, 20). The result is in client coordinates for button and move
// messages, but in screen coordinates for WM_NCHITTEST and WM_MOUSEWHEEL.
QPoint clientPoint(LPARAM lParam)
{
    return QPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
}

QString pointText(const QPoint& p)
{
    return QStringLiteral("QPoint(%1,%2)").arg(p.x()).arg(p.y());
}

// Null when the host has no document, the document no provider or the provider no current tool, so
// the result has to be tested before use. Button and move messages then go to the engine.
AbstractToolMode* currentToolOf(const ViewerHostWidget::Private* d)
{
    DocWrapper* doc = d->document;
    ToolModesProvider* tools = doc ? doc->toolModesProvider() : nullptr;
    return tools ? tools->currentTool() : nullptr;
}

// One object lives on the stack for one message and keeps its arguments, so that a handler can
// forward them unchanged. d comes from the host, so neither pointer may be used once the host is
// destroyed; keyHandOver() guards against that.
class Procedure {
public:
    Procedure(ViewerHostWidget* host, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
        : host(host), d(ViewerHostWidget::Private::get(host)), hwnd(hwnd), msg(msg), wParam(wParam), lParam(lParam)
    {
    }

    LRESULT run();

private:
    LRESULT toEngine() { return CallWindowProcW(d->previousWindowProc, hwnd, msg, wParam, lParam); }
    LRESULT eraseBackground();
    LRESULT hitTest();
    LRESULT sendToHost();
    LRESULT keyHandOver();
    LRESULT mouseMove();
    LRESULT wheel();
    LRESULT lockedPaint();
    void arbitrateFocus(const char* name, const QString& position, bool wheelTexts);

    ViewerHostWidget* host;
    ViewerHostWidget::Private* d;
    HWND hwnd;
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
};

LRESULT Procedure::run()
{
    switch (msg) {
    case WM_ERASEBKGND:
        return eraseBackground();
    case WM_SETCURSOR:
        // The engine never sets the cursor: only the host's choice shows, once the mouse is inside.
        if (d->mouseInside > 0)
            SetCursor(d->cursor ? d->cursor : LoadCursorW(nullptr, IDC_ARROW));
        // Returned even while the mouse is not tracked as inside, so the engine gets no chance to
        // set a cursor before the first move either.
        return 1;
    case WM_NCHITTEST:
        return hitTest();
    case WM_KEYDOWN:
        // Tab is sorted out before keyHandOver(), where without Ctrl it would not count as a
        // possible shortcut and would go straight to the engine.
        if (wParam == WPARAM(VK_TAB)) {
            // Filling a form, Tab walks its fields: the engine's viewer takes it.
            const auto* forms = dynamic_cast<const FormsToolMode*>(currentToolOf(d));
            if (forms && forms->takesTabKey())
                return keyHandOver();
            qCDebug(lcViewerHost) << "WM_KEYDOWN (VK_TAB) SX::IWinViewer. Stop it and SendMessage to hostWidget";
            return sendToHost();
        }
        return keyHandOver();
    case WM_KEYUP:
        return keyHandOver();
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
        if (lcViewerHost().isDebugEnabled())
            qCDebug(lcViewerHost).noquote() << keyMessageToString(msg, wParam, lParam)
                                            << "for SX::IWinViewer. Stop it and SendMessage to hostWidget";
        return sendToHost();
    case WM_MOUSEMOVE:
        return mouseMove();
    // Focus is settled before the tool sees the click, so this step happens even when the tool
    // consumes the press. Ctrl comes from the message's own flags, as they were when the button
    // went down.
    case WM_LBUTTONDOWN: {
        emit host->stopSmoothScroll();
        arbitrateFocus("WM_LBUTTONDOWN", pointText(clientPoint(lParam)), false);
        AbstractToolMode* tool = currentToolOf(d);
        if (tool && tool->onLeftMouseDown(clientPoint(lParam), (wParam & MK_CONTROL) != 0))
            return Consumed;
        return toEngine();
    }
    case WM_RBUTTONDOWN:
        emit host->stopSmoothScroll();
        arbitrateFocus("WM_RBUTTONDOWN", pointText(clientPoint(lParam)), false);
        return toEngine();
    case WM_MBUTTONDOWN: {
        emit host->stopSmoothScroll();
        arbitrateFocus("WM_MBUTTONDOWN", pointText(clientPoint(lParam)), false);
        AbstractToolMode* tool = currentToolOf(d);
        if (!tool)
            return toEngine();
        const QPoint p = clientPoint(lParam);
        qCDebug(lcViewerMouse).noquote() << "WM_MBUTTONDOWN: begin forced hand scroll, eat this event" << pointText(p);
        // The mode is saved before it is overridden, and forced before the drag starts. If it was
        // already true, the release puts back true and the hand mode stays on.
        g_forcedHandModeBeforeMiddleDrag = tool->isForcedHandMode();
        tool->setForcedHandMode(true);
        tool->startHandDrag(p);
        return Consumed;
    }
    case WM_MBUTTONUP: {
        emit host->stopSmoothScroll();
        AbstractToolMode* tool = currentToolOf(d);
        if (!tool)
            return toEngine();
        const QPoint p = clientPoint(lParam);
        qCDebug(lcViewerMouse).noquote() << "WM_MBUTTONUP: end forced hand scroll, eat this event" << pointText(p);
        // Undone in reverse order: the drag ends while the hand mode is still forced, then the
        // mode from before the press returns.
        tool->stopHandDrag(p);
        tool->setForcedHandMode(g_forcedHandModeBeforeMiddleDrag);
        return Consumed;
    }
    case WM_LBUTTONUP: {
        AbstractToolMode* tool = currentToolOf(d);
        if (tool && tool->onLeftMouseUp(clientPoint(lParam)))
            return Consumed;
        return toEngine();
    }
    case WM_LBUTTONDBLCLK: {
        AbstractToolMode* tool = currentToolOf(d);
        if (tool && tool->onLeftMouseDoubleclick(clientPoint(lParam)))
            return Consumed;
        return toEngine();
    }
    case WM_MOUSEWHEEL:
        return wheel();
    case WM_MOUSELEAVE:
        qCDebug(lcViewerMouse) << "WM_MOUSELEAVE: end mouse tracking";
        // Windows reports one leave per tracking request, so this goes back to 0 to make the next
        // WM_MOUSEMOVE ask again.
        d->mouseInside = 0;
        if (AbstractToolMode* tool = currentToolOf(d))
            tool->onMouseLeave();
        return toEngine();
    case WM_PAINT:
        return lockedPaint();
    default:
        return toEngine();
    }
}

// The pending flag is cleared before the splash is looked at, so only the first erase can be
// painted here. If the splash is already gone by then, that erase goes to the engine like the
// later ones.
LRESULT Procedure::eraseBackground()
{
    if (!d->firstErasePending)
        return toEngine();
    d->firstErasePending = false;
    const WynApplication* app = WynApplication::instance();
    if (!app || !app->isSplashVisible())
        return toEngine();
    // While the splash is up the engine has nothing laid out yet: show the viewer's background.
    RECT client{};
    GetClientRect(hwnd, &client);
    const QColor c = d->backgroundColor;
    const HBRUSH brush = CreateSolidBrush(RGB(c.red(), c.green(), c.blue()));
    FillRect(reinterpret_cast<HDC>(wParam), &client, brush);
    DeleteObject(brush);
    return 1;
}

// Points outside the mask's bounds and points in the inner rectangle both go to the engine; only
// the strips between the two become HTTRANSPARENT, which makes Windows try the windows of the same
// thread underneath. With a mask from x 0 to 99 and an edge of 8, the left strip is 0 to 7 and,
// without vertical scrolling, the right one is 92 to 99.
LRESULT Procedure::hitTest()
{
    const QPoint p = WynGlobalMouseWatcher::mapFromRawGlobal(host, clientPoint(lParam));
    QRect r = maskOrRect(host).boundingRect();
    if (!r.contains(p))
        return toEngine();
    // The edge strips belong to what lies under the viewer (resize band, overlays); the right one
    // only while there is no vertical scrolling to do.
    const int e = int(std::ceil(d->transparentEdge - 1e-9));
    // The edge was rounded up to whole pixels, 7.5 to 8; the tiny subtraction keeps a result like
    // 8.0000000001 at 8 instead of 9.
    r.setLeft(r.left() + e);
    if (!host->isScrollable(Qt::Vertical))
        r.setRight(r.right() - e);
    if (r.contains(p))
        return toEngine();
    return HTTRANSPARENT;
}

LRESULT Procedure::sendToHost()
{
    // Sent rather than posted, so the host has dealt with the key before this procedure returns.
    SendMessageW(HwndFromWidget(host), msg, wParam, lParam);
    return Consumed;
}

LRESULT Procedure::keyHandOver()
{
    if (lcViewerKeyboard().isDebugEnabled())
        qCDebug(lcViewerKeyboard).noquote() << " " << keyMessageToString(msg, wParam, lParam);
    // Ctrl that AltGr brings is no shortcut: such characters go to the engine. The keys as they were
    // with this message, not as they are now: Ctrl may be up by the time a busy program gets here.
    const bool ctrl = GetKeyState(VK_RMENU) >= 0 && GetKeyState(VK_CONTROL) < 0;
    // GetKeyState() is negative while a key is down. Ctrl+C has the right Alt up and Ctrl down, so
    // ctrl is true; with AltGr both are down and it is false. Escape and F11 qualify without Ctrl.
    const bool maybeShortcut = ctrl || wParam == WPARAM(VK_ESCAPE) || wParam == WPARAM(VK_F11);
    if (!maybeShortcut)
        return toEngine();
    qCDebug(lcViewerHost) << "Maybe hotkey? Send first to hostwidget using beginOverrideKeyEvent()";
    // A shortcut may delete the host, and the data behind d with it, while the key is being sent.
    // The pointer then turns null and the host may not be touched, not even to reach the engine.
    QPointer<ViewerHostWidget> guard(host);
    host->beginOverrideKeyEvent();
    // The layer delivers the key to Qt synchronously, shortcut pass first.
    SendMessageW(HwndFromWidget(host), msg, wParam, lParam);
    if (!guard)
        return Consumed;
    // Read before endOverrideKeyEvent() closes the bracket. If the override was already ended
    // during the send, the key counts as not accepted and goes on to the engine.
    const bool accepted = host->isOverrideKeyEventInProgress() && host->isOverrideKeyEventAccepted();
    host->endOverrideKeyEvent();
    if (accepted) {
        qCDebug(lcViewerHost)
            << "SendMessage() done, key event is accepted somewhere outside, don't call SX::IWinViewer implementation";
        return Consumed;
    }
    qCDebug(lcViewerHost) << "SendMessage() done, key event is NOT accepted yet, call default SX::IWinViewer implementation";
    return toEngine();
}

LRESULT Procedure::mouseMove()
{
    // Without this request no WM_MOUSELEAVE would arrive. The result is stored as the flag: on
    // failure it is 0, so the next move tries again and WM_SETCURSOR leaves the cursor alone until
    // then.
    if (d->mouseInside == 0) {
        qCDebug(lcViewerMouse) << "WM_MOUSEMOVE: Begin mouse tracking";
        TRACKMOUSEEVENT tme{};
        tme.cbSize = sizeof(tme);
        tme.dwFlags = TME_LEAVE;
        tme.hwndTrack = hwnd;
        d->mouseInside = TrackMouseEvent(&tme);
    }
    AbstractToolMode* tool = currentToolOf(d);
    if (tool && tool->onMouseMove(clientPoint(lParam)))
        return Consumed;
    return toEngine();
}

LRESULT Procedure::wheel()
{
    const QPoint screen = clientPoint(lParam);
    POINT pt{screen.x(), screen.y()};
    // A wheel message can arrive while the pointer is over another window, so the focus step runs
    // only when the pointer is over this one. What happens to the wheel afterwards does not depend
    // on this test.
    if (WindowFromPoint(pt) == hwnd)
        arbitrateFocus("WM_MOUSEWHEEL", QStringLiteral("globalPos: ") + pointText(screen), true);
    if (GET_KEYSTATE_WPARAM(wParam) & MK_CONTROL)
        return toEngine(); // the engine zooms
    // The Qt wheel event that brought the message is left unaccepted, so Qt hands it to the host and
    // on to the scroll area around it, with its own buttons and modifiers.
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// If the lock is gained, the engine paints while it is held; if not, the paint is closed without
// the engine and the callback's InvalidateRect() brings a new WM_PAINT. Without a document or
// pages model there is nothing to lock, and the engine paints directly.
LRESULT Procedure::lockedPaint()
{
    DocWrapper* doc = d->document;
    PagesModel* model = doc ? doc->pagesModel() : nullptr;
    QList<uint> pages;
    // A non-null model implies a non-null doc, so one test covers both. Without a mapper the list
    // stays empty and the lock is still tried with it.
    if (Mapper* mapper = model ? doc->mapper() : nullptr) {
        for (unsigned page : mapper->displayedPages())
            pages << page;
    }
    if (!model)
        return toEngine();
    // The GUI thread never waits for the first render of the document (a thumbnail that loads the
    // engine's fonts and resources) nor long for any other: the paint is put off, and the render's
    // end asks for it again.
    const HWND window = hwnd;
    // The callback holds a copy of the window handle, not this object, because it may run after
    // the object for this message is gone.
    RenderLocker lock(model, pages, RenderLocker::PaintWaitMs, [window] { InvalidateRect(window, nullptr, FALSE); });
    if (lock.isLocked()) {
        // Has to stay in the scope of lock, which is held until the return. The flag is set only
        // after the engine has painted, since it decides below whether a delayed paint fills the
        // background.
        const LRESULT result = toEngine();
        d->enginePainted = true;
        d->enginePaintedSize = d->nativeClientSize();
        return result;
    }
    qCDebug(lcViewerHost) << "Paint put off: a render holds the document's render lock";
    PAINTSTRUCT ps{};
    // Needed even when nothing is drawn: the pair clears the update region, and without it Windows
    // would keep sending WM_PAINT while the render runs.
    const HDC hdc = BeginPaint(hwnd, &ps);
    // Before the engine's first picture there is only the background to show; later the last
    // picture stays until the new one.
    if (!d->enginePainted && hdc) {
        const QColor c = d->backgroundColor;
        const HBRUSH brush = CreateSolidBrush(RGB(c.red(), c.green(), c.blue()));
        FillRect(hdc, &ps.rcPaint, brush);
        DeleteObject(brush);
    }
    EndPaint(hwnd, &ps);
    return 0;
}

// Moves the focus to the host only when neither the host nor the engine's window has it, so a
// click never pulls it away from the engine's window. wheelTexts changes nothing but the wording
// of the log.
void Procedure::arbitrateFocus(const char* name, const QString& position, bool wheelTexts)
{
    const bool native = GetFocus() == hwnd;
    const bool hostFocus = host->hasFocus();
    const QString prefix = wheelTexts ? QStringLiteral("hwndAtPos: sxViewerHwnd, ") : QString();
    const QString state =
        QStringLiteral("nativeHasFocus: %1, hostHasFocus: %2").arg(native ? "true" : "false", hostFocus ? "true" : "false");
    const QString lead = wheelTexts ? QStringLiteral("%1: %2").arg(QLatin1String(name), position)
                                    : QStringLiteral("%1: nativeWndPos: %2").arg(QLatin1String(name), position);
    if (!native && !hostFocus) {
        qCDebug(lcUiFocus).noquote() << lead << prefix + state + QStringLiteral(", call hostWidget->setFocus()");
        host->setFocus(Qt::MouseFocusReason);
        return;
    }
    qCDebug(lcUiFocus).noquote() << lead << prefix + state;
}

} // namespace

// The engine's window must be a direct child of the host's native window, because GetParent() is
// how the host is found. With another parent, or a host that has no stored procedure, the message
// gets Windows' default handling.
LRESULT OverridedWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto* host = qobject_cast<ViewerHostWidget*>(WidgetFromHwnd(GetParent(hwnd)));
    const WNDPROC previous = host ? host->previousWindowProc() : nullptr;
    if (!previous) {
        qCWarning(lcViewerHost) << "OverridedWindowProc: sxWindowProc() not found! Use DefWindowProc()";
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
    return Procedure(host, hwnd, msg, wParam, lParam).run();
}

// Splits lParam into its bit fields. For 0x001E0001 the text shows scan code 0x1e, repeat 1,
// extended 0 and previous state 0. The widths given to hex() are minimums, so the whole value
// prints uncut as 0x1e0001.
QString keyMessageToString(UINT msg, WPARAM wParam, LPARAM lParam)
{
    QString name;
    switch (msg) {
    case WM_KEYDOWN: name = QStringLiteral("WM_KEYDOWN"); break;
    case WM_KEYUP: name = QStringLiteral("WM_KEYUP"); break;
    case WM_SYSKEYDOWN: name = QStringLiteral("WM_SYSKEYDOWN"); break;
    case WM_SYSKEYUP: name = QStringLiteral("WM_SYSKEYUP"); break;
    default: name = QStringLiteral("0x%1").arg(msg, 4, 16, QLatin1Char('0')); break;
    }
    const auto hex = [](quint64 v, int width) { return QStringLiteral("0x%1").arg(v, width, 16, QLatin1Char('0')); };
    const quint64 l = quint64(lParam);
    wchar_t keyName[128] = {};
    // Gives 0 when the key has no name; the text then ends with empty brackets.
    const int length = GetKeyNameTextW(LONG(lParam), keyName, 128);
    // The first arg() call fills %1 to %5 together; each later one takes the lowest number left,
    // so their order must follow %6 to %9.
    QString text = QStringLiteral("%1: wparam(%2) lparam(%3) VKey(%4) Scancode(%5) Rep(%6) Extended(%7) Prev state(%8) "
                                  "GetKeyNameText(%9)")
                       .arg(name, hex(wParam, 4), hex(l, 4), hex(wParam, 4), hex((l >> 16) & 0xFF, 2))
                       .arg(l & 0xFFFF)
                       .arg((l >> 24) & 1)
                       .arg((l >> 30) & 1)
                       .arg(QString::fromWCharArray(keyName, qMax(0, length)));
    static const struct {
        int vk;
        const char* name;
    } modifiers[] = {{VK_LMENU, "Lalt"},      {VK_RMENU, "Ralt"},      {VK_LCONTROL, "Lctrl"},
                     {VK_RCONTROL, "Rctrl"}, {VK_LSHIFT, "Lshift"}, {VK_RSHIFT, "Rshift"}};
    QStringList held;
    for (const auto& m : modifiers) {
        // Asks for the keyboard at this moment, while keyHandOver() uses the state that belongs to
        // the message, so the two can differ.
        if (GetAsyncKeyState(m.vk) != 0)
            held << QLatin1String(m.name);
    }
    if (!held.isEmpty())
        text += QStringLiteral(", GetAsyncKeyStateModifiers(%1)").arg(held.join(QLatin1Char('+')));
    return text;
}
