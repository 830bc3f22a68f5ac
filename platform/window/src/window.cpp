// Handles, window classes, creating and destroying windows, window data and placement.
#include "internal.h"

#include <QApplication>
#include <QGuiApplication>
#include <QHash>
#include <QIcon>
#include <QMutex>
#include <QMutexLocker>
#include <QScreen>
#include <QThread>
#include <QWindow>

#include <cmath>
#include <functional>
#include <dlfcn.h>

namespace wynwin {

Q_LOGGING_CATEGORY(lcPlatform, "wyn.platform", QtInfoMsg)

bool onGuiThread()
{
    QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// Widgets need a QApplication, so a plain QCoreApplication on the right thread is refused as well.
// A refusal leaves ERROR_ACCESS_DENIED, which differs from the ERROR_INVALID_WINDOW_HANDLE of a
// stale handle.
bool requireGuiThread()
{
    if (onGuiThread() && qobject_cast<QApplication*>(QCoreApplication::instance()))
        return true;
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
}

namespace {

// One entry serves two kinds of window. A layer window fills both fields, while an ordinary Qt
// widget leaves native null, and the functions below tell the kinds apart by that null. The raw
// native pointer stays usable because destroyLayerWindow removes the entry before the object is
// gone.
struct HandleEntry {
    QPointer<QWidget> widget;
    NativeWindow* native = nullptr;
};

// Handles are numbers, never reused; the table is shared by every thread.
struct HandleTable {
    QMutex mutex;
    QHash<quintptr, HandleEntry> byHandle;
    QHash<QWidget*, quintptr> byWidget;
    // Handles go 0x1000, 0x1004, 0x1008 and so on. Zero is not among them, so a null HWND can mean
    // no window, and a handle kept past its window's end finds no entry instead of a newer window.
    quintptr next = 0x1000;
};

HandleTable& table()
{
    static HandleTable t;
    return t;
}

HWND toHwnd(quintptr v) { return reinterpret_cast<HWND>(v); }
quintptr fromHwnd(HWND h) { return reinterpret_cast<quintptr>(h); }

// Both maps change under one lock, so another thread cannot see half an entry. The widget must not
// have a handle yet, or two numbers would lead to it.
HWND addHandle(QWidget* widget, NativeWindow* native)
{
    HandleTable& t = table();
    QMutexLocker lock(&t.mutex);
    const quintptr h = t.next;
    t.next += 4;
    t.byHandle.insert(h, HandleEntry{widget, native});
    t.byWidget.insert(widget, h);
    return toHwnd(h);
}

void removeHandle(HWND hwnd)
{
    HandleTable& t = table();
    QMutexLocker lock(&t.mutex);
    auto it = t.byHandle.find(fromHwnd(hwnd));
    if (it == t.byHandle.end())
        return;
    t.byWidget.remove(it->native ? static_cast<QWidget*>(it->native) : it->widget.data());
    t.byHandle.erase(it);
}

// Unlike the handle table, this one has no mutex. RegisterClassExW, UnregisterClassW and
// CreateWindowExW pass requireGuiThread before they reach it, and new users must do the same.
struct ClassRegistry {
    QHash<QString, std::shared_ptr<WindowClass>> byName; // case-folded names
    ATOM nextAtom = 0xC000;
};

ClassRegistry& classes()
{
    static ClassRegistry r;
    return r;
}

QString wideString(LPCWSTR text)
{
    return text ? QString::fromWCharArray(text) : QString();
}

std::shared_ptr<WindowClass> findClass(LPCWSTR name)
{
    // An integer in place of a name is turned down before it could be read as a string pointer, so
    // a class is found by name and not by its atom.
    if (!name || IS_INTRESOURCE(name))
        return nullptr;
    return classes().byName.value(wideString(name).toCaseFolded());
}

// Rounds up so that the logical area covers the device pixels: 101 at ratio 1.5 is 67.33 and gives
// 68. The 1e-9 keeps floating-point noise just above a whole number from adding a unit.
int ceilDiv(int v, qreal r) { return static_cast<int>(std::ceil(v / r - 1e-9)); }

} // namespace

// ---- handles ------------------------------------------------------------------------------

static HandleEntry lookUp(HWND hwnd)
{
    if (!hwnd)
        return {};
    HandleTable& t = table();
    QMutexLocker lock(&t.mutex);
    // A copy leaves the lock, and a missing handle yields a default entry with both pointers null.
    return t.byHandle.value(fromHwnd(hwnd));
}

NativeWindow* layerWindow(HWND hwnd)
{
    return lookUp(hwnd).native;
}

NativeWindow* layerWindowOrFail(HWND hwnd)
{
    NativeWindow* w = layerWindow(hwnd);
    if (!w)
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return w;
}

// Takes over the event whatever happens: it is either queued or deleted here, so the caller must
// not touch it afterwards. The result is 1 when posted, 0 for an unknown handle and 2 for an
// ordinary Qt widget.
int postToHandle(HWND hwnd, QEvent* event)
{
    HandleTable& t = table();
    QMutexLocker lock(&t.mutex);
    auto it = t.byHandle.constFind(fromHwnd(hwnd));
    if (it == t.byHandle.constEnd()) {
        delete event;
        return 0;
    }
    if (!it->native) {
        delete event;
        return 2;
    }
    // Posted under the lock: a window is marked dead under it before its widget can go away.
    QCoreApplication::postEvent(it->native, event);
    return 1;
}

QWidget* WidgetFromHwnd(HWND hwnd)
{
    const HandleEntry e = lookUp(hwnd);
    return e.native ? e.native : e.widget.data();
}

QWidget* widgetOrFail(HWND hwnd)
{
    QWidget* w = WidgetFromHwnd(hwnd);
    if (!w)
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return w;
}

// The thread is checked first, so a call from a worker thread fails with ERROR_ACCESS_DENIED
// whether or not its handle is good.
QWidget* guiWidgetOrFail(HWND hwnd)
{
    return requireGuiThread() ? widgetOrFail(hwnd) : nullptr;
}

NativeWindow* guiLayerWindowOrFail(HWND hwnd)
{
    return requireGuiThread() ? layerWindowOrFail(hwnd) : nullptr;
}

bool IsLayerWindow(HWND hwnd)
{
    return layerWindow(hwnd) != nullptr;
}

HWND handleOf(QWidget* widget)
{
    if (!widget)
        return nullptr;
    HandleTable& t = table();
    QMutexLocker lock(&t.mutex);
    auto it = t.byWidget.constFind(widget);
    return it == t.byWidget.constEnd() ? nullptr : toHwnd(*it);
}

// An ordinary Qt widget gets its handle on the first request. Other threads can ask for a handle
// that exists, but a new one is made on the GUI thread alone. A null result sets no last error.
HWND HwndFromWidget(QWidget* widget)
{
    if (!widget)
        return nullptr;
    if (HWND h = handleOf(widget))
        return h;
    if (qobject_cast<NativeWindow*>(widget))
        return nullptr; // a destroyed layer window never gets a second handle
    if (!onGuiThread())
        return nullptr;
    HWND h = addHandle(widget, nullptr);
    QObject::connect(widget, &QObject::destroyed, [h] { removeHandle(h); });
    return h;
}

BOOL IsWindow(HWND hwnd)
{
    return WidgetFromHwnd(hwnd) ? TRUE : FALSE;
}

// Null asks for the running program, and lookup by name is refused. The static keeps the dlopen
// result, so later calls return the same handle without opening it again.
HMODULE GetModuleHandleW(LPCWSTR name)
{
    if (name) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    static void* self = dlopen(nullptr, RTLD_NOW);
    return static_cast<HMODULE>(self);
}

// ---- window classes -----------------------------------------------------------------------

ATOM RegisterClassExW(const WNDCLASSEXW* wc)
{
    if (!requireGuiThread())
        return 0;
    // Extra bytes, a menu name or an atom as the name are refused, so the caller learns at once
    // that they are not kept. The tests run left to right, and the name is decoded only after it
    // is known to be a real pointer.
    if (!wc || wc->cbSize != sizeof(WNDCLASSEXW) || !wc->lpfnWndProc || wc->cbClsExtra != 0
        || wc->cbWndExtra != 0 || wc->lpszMenuName || !wc->lpszClassName || IS_INTRESOURCE(wc->lpszClassName)
        || wideString(wc->lpszClassName).isEmpty()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const QString name = wideString(wc->lpszClassName);
    ClassRegistry& reg = classes();
    // The key is case-folded, so Viewer and VIEWER are one class. The spelling given here survives
    // in cls->name.
    if (reg.byName.contains(name.toCaseFolded())) {
        SetLastError(ERROR_CLASS_ALREADY_EXISTS);
        return 0;
    }
    auto cls = std::make_shared<WindowClass>();
    cls->name = name;
    cls->style = wc->style;
    cls->proc = wc->lpfnWndProc;
    cls->instance = wc->hInstance;
    cls->icon = wc->hIcon;
    cls->iconSm = wc->hIconSm;
    cls->cursor = wc->hCursor;
    cls->brush = wc->hbrBackground;
    cls->atom = reg.nextAtom++;
    reg.byName.insert(name.toCaseFolded(), cls);
    return cls->atom;
}

BOOL UnregisterClassW(LPCWSTR className, HINSTANCE)
{
    if (!requireGuiThread())
        return FALSE;
    auto cls = findClass(className);
    if (!cls) {
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return FALSE;
    }
    // The count rises in CreateWindowExW and falls in destroyLayerWindow, so a class can go before
    // the deferred deletion of its last widget has run. That widget's shared pointer keeps the
    // class object alive until then.
    if (cls->windows > 0) {
        SetLastError(ERROR_CLASS_HAS_WINDOWS);
        return FALSE;
    }
    classes().byName.remove(cls->name.toCaseFolded());
    return TRUE;
}

// Handing out the field's address lets reading and writing share one switch. Windows of a class
// share the object, so a value set through one window counts for the others too.
static std::uintptr_t* classField(WindowClass& cls, int index)
{
    switch (index) {
    case GCLP_HCURSOR: return reinterpret_cast<std::uintptr_t*>(&cls.cursor);
    case GCLP_HBRBACKGROUND: return reinterpret_cast<std::uintptr_t*>(&cls.brush);
    case GCLP_HICON: return reinterpret_cast<std::uintptr_t*>(&cls.icon);
    case GCLP_HICONSM: return reinterpret_cast<std::uintptr_t*>(&cls.iconSm);
    default: return nullptr;
    }
}

// The class field of a window's class for an index; null with the last error set.
static std::uintptr_t* classFieldOf(HWND hwnd, int index)
{
    NativeWindow* w = guiLayerWindowOrFail(hwnd);
    if (!w)
        return nullptr;
    std::uintptr_t* field = classField(*w->cls, index);
    if (!field)
        SetLastError(ERROR_INVALID_INDEX);
    return field;
}

// Zero may be a stored value or a failure. Success does not clear the last error, so a caller who
// must tell them apart clears it beforehand.
std::uintptr_t GetClassLongPtrW(HWND hwnd, int index)
{
    std::uintptr_t* field = classFieldOf(hwnd, index);
    return field ? *field : 0;
}

std::uintptr_t SetClassLongPtrW(HWND hwnd, int index, LONG_PTR value)
{
    std::uintptr_t* field = classFieldOf(hwnd, index);
    if (!field)
        return 0;
    const std::uintptr_t previous = *field;
    *field = static_cast<std::uintptr_t>(value);
    return previous;
}

namespace {
struct IconEntry {
    QIcon icon;
};
} // namespace

HICON LoadIconW(HINSTANCE, LPCWSTR name)
{
    if (!requireGuiThread())
        return nullptr;
    if (reinterpret_cast<std::uintptr_t>(name) != static_cast<std::uintptr_t>(IDI_APPLICATION)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // The handle is the address of this static entry, so it stays valid and is the same on each
    // call. The icon itself is refreshed to follow a change of the application icon.
    static IconEntry application;
    application.icon = QApplication::windowIcon();
    return reinterpret_cast<HICON>(&application);
}

// The handle must come from LoadIconW, because it is cast straight back to an IconEntry. Null
// gives an empty icon.
static QIcon iconFromHandle(HICON icon)
{
    return icon ? reinterpret_cast<IconEntry*>(icon)->icon : QIcon();
}

// ---- the window widget --------------------------------------------------------------------

NativeWindow::NativeWindow(QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags)
{
    // With this and the next attribute Qt does not fill the background before a paint, so whatever
    // the paint code leaves out is not cleared by Qt.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_DontCreateNativeAncestors);
    // Without tracking, Qt reports mouse moves only while a button is held.
    setMouseTracking(true);
    setFocusPolicy(Qt::NoFocus);
    setAcceptDrops(false);
}

NativeWindow::~NativeWindow()
{
    // Reached with alive still true when Qt deletes the widget itself, for example along with its
    // parent. After DestroyWindow alive is false, so the messages are not sent twice.
    if (alive)
        destroyLayerWindow(this, true);
}

QPoint NativeWindow::clientPointFrom(const QPointF& localPos) const
{
    const qreal r = ratio();
    return QPoint(qRound(localPos.x() * r), qRound(localPos.y() * r));
}

// deviceRect keeps the exact size asked for, and the logical geometry is derived from it. The
// derived values are stored before setGeometry, so handleResize and handleMove recognise the
// change and send nothing. A width of 101 at ratio 1.5 becomes 68 logical units, which would
// convert back to 102; the stored values keep it at 101. Callers deliver WM_SIZE and WM_MOVE
// themselves.
void NativeWindow::applyDeviceRect(const QRect& device)
{
    deviceRect = device;
    const qreal r = ratio();
    lastRatio = r;
    QRect logical;
    const QSize size(ceilDiv(device.width(), r), ceilDiv(device.height(), r));
    if (isWindow())
        logical = QRect(GlobalFromDevice(device.topLeft()), size);
    else
        logical = QRect(QPoint(qRound(device.x() / r), qRound(device.y() / r)), size);
    logicalForDevice = logical;
    setGeometry(logical);
}

QRect deviceClientRect(QWidget* widget)
{
    if (auto* w = qobject_cast<NativeWindow*>(widget))
        return QRect(QPoint(0, 0), w->deviceRect.size());
    // An ordinary widget has no stored device size, so it is rounded up from the logical one. The
    // slack matters here: 100 units at ratio 1.1 compute to 110.00000000000001, which would
    // otherwise become 111.
    const qreal r = widget->devicePixelRatioF();
    return QRect(0, 0, static_cast<int>(std::ceil(widget->width() * r - 1e-9)),
                 static_cast<int>(std::ceil(widget->height() * r - 1e-9)));
}

// Handles size changes that did not come through applyDeviceRect. A new ratio counts even at the
// same logical size: 68 units are 102 pixels at 1.5 but 136 at 2. The stored values change before
// WM_SIZE goes out, so a procedure that asks for its size gets the new one.
void NativeWindow::handleResize()
{
    const QSize logical = size();
    const qreal r = ratio();
    if (logical == logicalForDevice.size() && qFuzzyCompare(r, lastRatio))
        return;
    lastRatio = r;
    logicalForDevice.setSize(logical);
    const QSize device(static_cast<int>(std::ceil(logical.width() * r - 1e-9)),
                       static_cast<int>(std::ceil(logical.height() * r - 1e-9)));
    if (device == deviceRect.size())
        return;
    deviceRect.setSize(device);
    markEraseOnResize(this);
    // Minimized is tested first because Qt can hold the minimized and maximized states at once.
    const WPARAM kind = isMinimized() ? SIZE_MINIMIZED : (isMaximized() ? SIZE_MAXIMIZED : SIZE_RESTORED);
    deliver(this, WM_SIZE, kind, MAKELPARAM(device.width(), device.height()));
}

void NativeWindow::handleMove()
{
    // For a top-level widget pos() includes the window frame and geometry() does not.
    // applyDeviceRect works with the frameless corner, so the comparison must too.
    const QPoint logical = isWindow() ? geometry().topLeft() : pos();
    if (logical == logicalForDevice.topLeft())
        return;
    logicalForDevice.moveTopLeft(logical);
    const qreal r = ratio();
    const QPoint device = isWindow() ? DeviceFromGlobal(logical) : QPoint(qRound(logical.x() * r), qRound(logical.y() * r));
    if (device == deviceRect.topLeft())
        return;
    deviceRect.moveTopLeft(device);
    deliver(this, WM_MOVE, 0, pointParam(device));
}

// ---- create and destroy -------------------------------------------------------------------

namespace {

// True only for a popup whose device rectangle equals its monitor's exactly; one pixel off makes
// it an ordinary window. The centre picks the monitor, so a window on a second screen is compared
// with that screen.
bool coversItsMonitor(NativeWindow* w)
{
    if (!(w->style & WS_POPUP))
        return false;
    POINT centre{w->deviceRect.center().x(), w->deviceRect.center().y()};
    HMONITOR monitor = MonitorFromPoint(centre, MONITOR_DEFAULTTONEAREST);
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    if (!monitor || !GetMonitorInfoW(monitor, &info))
        return false;
    return rectFrom(info.rcMonitor) == w->deviceRect;
}

void showLayerWidget(NativeWindow* w, bool activate)
{
    w->erasePending = true;
    // The attribute is borrowed for the show call and put back at the end, because CreateWindowExW
    // sets it for good on WS_EX_NOACTIVATE windows.
    const bool noActivate = w->testAttribute(Qt::WA_ShowWithoutActivating);
    if (!activate)
        w->setAttribute(Qt::WA_ShowWithoutActivating, true);
    if (w->isWindow() && coversItsMonitor(w)) {
        // Its geometry already lies on that screen, so Qt makes it full screen there.
        w->showFullScreen();
    } else {
        w->show();
    }
    if (w->isWindow() && activate)
        w->activateWindow();
    if (!activate)
        w->setAttribute(Qt::WA_ShowWithoutActivating, noActivate);
}

} // namespace

// The checks come before the widget is made, so an early failure leaves no window to undo. Then
// the handle is registered, the geometry applied, and the procedure gets WM_NCCREATE, WM_CREATE,
// WM_SIZE, WM_MOVE and, for WS_VISIBLE, WM_SHOWWINDOW. It may destroy the window during these
// messages, so the code looks again before it goes on.
HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y,
                     int width, int height, HWND parent, void* menu, HINSTANCE instance, void* param)
{
    if (!requireGuiThread())
        return nullptr;
    auto cls = findClass(className);
    if (!cls) {
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return nullptr;
    }
    QWidget* parentWidget = nullptr;
    if (parent) {
        parentWidget = WidgetFromHwnd(parent);
        if (!parentWidget) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return nullptr;
        }
    }
    const bool child = style & WS_CHILD;
    if (child && !parentWidget) {
        SetLastError(ERROR_TLW_WITH_WSCHILD);
        return nullptr;
    }
    ensureKeyStateFilter();

    Qt::WindowFlags flags = Qt::Widget;
    QWidget* qtParent = parentWidget;
    if (!child) {
        flags = Qt::Window;
        if (style & WS_POPUP)
            flags |= Qt::FramelessWindowHint;
        if (exStyle & WS_EX_TOOLWINDOW)
            flags |= Qt::Tool;
        if (exStyle & WS_EX_TOPMOST)
            flags |= Qt::WindowStaysOnTopHint;
        if (exStyle & WS_EX_NOACTIVATE)
            flags |= Qt::WindowDoesNotAcceptFocus;
        qtParent = parentWidget ? parentWidget->window() : nullptr;
    }
    auto* w = new NativeWindow(qtParent, flags);
    w->cls = cls;
    w->proc = cls->proc;
    w->style = style;
    w->exStyle = exStyle;
    w->instance = instance;
    // For a child the menu argument carries its id, as in Win32.
    w->id = child ? reinterpret_cast<LONG_PTR>(menu) : 0;
    // The owner is kept as the handle the caller passed, while the Qt parent is that widget's
    // top-level window. destroyLayerWindow and GetParent go by this handle.
    w->owner = child ? nullptr : parent;
    w->setObjectName(cls->name);
    w->setWindowTitle(wideString(windowName));
    if (cls->icon)
        w->setWindowIcon(iconFromHandle(cls->icon));
    if (exStyle & WS_EX_NOACTIVATE)
        w->setAttribute(Qt::WA_ShowWithoutActivating);
    if (!(cls->style & (CS_HREDRAW | CS_VREDRAW)))
        w->setAttribute(Qt::WA_StaticContents);
    // The handle must exist before the first message, because the procedure may call back into
    // these functions with it.
    w->hwnd = addHandle(w, w);
    ++cls->windows;

    QRect device(x, y, width, height);
    // One default coordinate makes both default. A child then goes to 0,0 and a top-level window
    // to the place Qt gave the new widget; sizes work the same way, with 0 by 0 for a child.
    if (x == CW_USEDEFAULT || y == CW_USEDEFAULT)
        device.moveTopLeft(child ? QPoint(0, 0) : DeviceFromGlobal(w->geometry().topLeft()));
    if (width == CW_USEDEFAULT || height == CW_USEDEFAULT) {
        const qreal r = w->ratio();
        device.setSize(child ? QSize(0, 0) : QSize(qRound(w->width() * r), qRound(w->height() * r)));
    }
    w->applyDeviceRect(device);
    if (style & WS_DISABLED) {
        w->lastEnabled = false;
        w->setEnabled(false);
    }

    // The values follow the member order of the struct: height before width, and y before x.
    CREATESTRUCTW cs{param, instance, menu, parent, device.height(), device.width(), device.y(), device.x(),
                     static_cast<LONG>(style), windowName, className, exStyle};
    // guard becomes null when the widget is deleted, while alive becomes false when the window is
    // destroyed but still waits for deletion. guard is tested first, since w cannot be read after
    // deletion.
    QPointer<NativeWindow> guard(w);
    const HWND hwnd = w->hwnd;
    // Zero here, or -1 from WM_CREATE below, is the procedure's refusal: the window is destroyed
    // and the caller gets null.
    if (!deliver(w, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) {
        if (guard && guard->alive)
            destroyLayerWindow(w, false);
        return nullptr;
    }
    if (!guard || !w->alive)
        return nullptr;
    if (deliver(w, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        if (guard && guard->alive)
            destroyLayerWindow(w, false);
        return nullptr;
    }
    if (!guard || !w->alive)
        return nullptr;
    // Sent by hand because applyDeviceRect keeps the resize and move handlers quiet. The rectangle
    // is read again, as the procedure may have changed it during WM_CREATE.
    deliver(w, WM_SIZE, SIZE_RESTORED, MAKELPARAM(w->deviceRect.width(), w->deviceRect.height()));
    if (guard && w->alive)
        deliver(w, WM_MOVE, 0, pointParam(w->deviceRect.topLeft()));
    if (guard && w->alive && (style & WS_VISIBLE)) {
        deliver(w, WM_SHOWWINDOW, TRUE, 0);
        if (guard && w->alive)
            showLayerWidget(w, !(exStyle & WS_EX_NOACTIVATE));
    }
    return guard && w->alive ? hwnd : nullptr;
}

QList<NativeWindow*> layerTree(NativeWindow* root)
{
    QList<NativeWindow*> out;
    out << root;
    // Breadth over the Qt tree would change the order: walk depth first, parents before children.
    std::function<void(QWidget*)> walk = [&](QWidget* w) {
        for (QObject* o : w->children()) {
            auto* cw = qobject_cast<QWidget*>(o);
            if (!cw || cw->isWindow())
                continue;
            auto* nw = qobject_cast<NativeWindow*>(cw);
            // The walk goes on below plain widgets and dead windows, so a live layer window under
            // either is still found.
            if (nw && nw->alive)
                out << nw;
            walk(cw);
        }
    };
    walk(root);
    return out;
}

void destroyLayerWindow(NativeWindow* window, bool fromDestructor)
{
    QPointer<NativeWindow> guard(window);
    // 1. Windows it owns go first.
    QList<QPointer<NativeWindow>> owned;
    {
        // Owned windows are collected under the lock and destroyed after its release. removeHandle
        // takes the same non-recursive mutex, so destroying them inside the loop would deadlock.
        HandleTable& t = table();
        QMutexLocker lock(&t.mutex);
        for (const HandleEntry& e : qAsConst(t.byHandle))
            if (e.native && e.native->owner == window->hwnd && e.native != window)
                owned << e.native;
    }
    for (const QPointer<NativeWindow>& o : owned)
        if (o && o->alive)
            destroyLayerWindow(o, false);
    // The procedures of the owned windows have just run and may have destroyed this window too.
    if (!guard || !window->alive)
        return;

    // For a window A with children B and D, and C inside B, the list is A, B, C, D. WM_DESTROY
    // follows that order and WM_NCDESTROY the reverse: D, C, B, A.
    const QList<NativeWindow*> tree = layerTree(window);
    QList<QPointer<NativeWindow>> guarded;
    for (NativeWindow* t : tree)
        guarded << t;
    // 2. Capture and native focus end.
    for (NativeWindow* t : tree)
        captureLostFor(t);
    for (NativeWindow* t : tree)
        focusWindowGone(t);
    // 3. Hidden.
    if (!fromDestructor && guard)
        window->hide();
    // 4. WM_DESTROY, parents before children.
    for (const QPointer<NativeWindow>& t : guarded)
        if (t && t->alive)
            deliver(t, WM_DESTROY, 0, 0);
    // 5. WM_NCDESTROY, children before parents, the window itself last.
    for (int i = guarded.size() - 1; i >= 0; --i)
        if (guarded[i] && guarded[i]->alive)
            deliver(guarded[i], WM_NCDESTROY, 0, 0);
    // 6. The handles become stale.
    for (const QPointer<NativeWindow>& t : guarded) {
        if (!t || !t->alive)
            continue;
        t->alive = false;
        removeHandle(t->hwnd);
        --t->cls->windows;
        forgetCursorWindow(t);
        // Repeated from step 2, because a procedure may have taken capture or focus again during
        // the messages in between.
        captureLostFor(t);
        focusWindowGone(t);
    }
    // 7. Deleted later, so that a procedure can destroy its own window.
    if (!fromDestructor && guard)
        window->deleteLater();
}

BOOL DestroyWindow(HWND hwnd)
{
    if (!requireGuiThread())
        return FALSE;
    NativeWindow* w = layerWindow(hwnd);
    if (!w) {
        // An ordinary Qt widget has a valid handle but does not belong to this layer, so it is
        // refused with a different error from a stale handle.
        SetLastError(WidgetFromHwnd(hwnd) ? ERROR_ACCESS_DENIED : ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    destroyLayerWindow(w, false);
    return TRUE;
}

// ---- window data --------------------------------------------------------------------------

LONG_PTR GetWindowLongPtrW(HWND hwnd, int index)
{
    QWidget* widget = guiWidgetOrFail(hwnd);
    if (!widget)
        return 0;
    NativeWindow* w = qobject_cast<NativeWindow*>(widget);
    if (!w) {
        // Ordinary widgets keep their user data in a dynamic property, which reads as 0 until it
        // is set.
        if (index == GWLP_USERDATA)
            return widget->property("wynwinUserData").value<qlonglong>();
        SetLastError(index == GWLP_WNDPROC ? ERROR_ACCESS_DENIED : ERROR_INVALID_INDEX);
        return 0;
    }
    switch (index) {
    case GWLP_WNDPROC: return reinterpret_cast<LONG_PTR>(w->proc);
    case GWLP_USERDATA: return w->userData;
    case GWL_STYLE: return static_cast<LONG_PTR>(w->style);
    case GWL_EXSTYLE: return static_cast<LONG_PTR>(w->exStyle);
    case GWLP_ID: return w->id;
    case GWLP_HINSTANCE: return reinterpret_cast<LONG_PTR>(w->instance);
    default: SetLastError(ERROR_INVALID_INDEX); return 0;
    }
}

LONG_PTR SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR value)
{
    QWidget* widget = guiWidgetOrFail(hwnd);
    if (!widget)
        return 0;
    NativeWindow* w = qobject_cast<NativeWindow*>(widget);
    LONG_PTR previous = 0;
    if (!w) {
        if (index == GWLP_USERDATA) {
            previous = widget->property("wynwinUserData").value<qlonglong>();
            widget->setProperty("wynwinUserData", QVariant::fromValue<qlonglong>(value));
            return previous;
        }
        SetLastError(index == GWLP_WNDPROC ? ERROR_ACCESS_DENIED : ERROR_INVALID_INDEX);
        return 0;
    }
    switch (index) {
    case GWLP_WNDPROC:
        if (!value) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        previous = reinterpret_cast<LONG_PTR>(w->proc);
        // Takes effect with the next message. The old procedure is returned so that the new one
        // can pass messages on to it.
        w->proc = reinterpret_cast<WNDPROC>(value);
        return previous;
    case GWLP_USERDATA: previous = w->userData; w->userData = value; return previous;
    // Only the stored bits change; the Qt window flags stay as creation set them. GetParent and
    // coversItsMonitor read the new bits.
    case GWL_STYLE: previous = w->style; w->style = static_cast<DWORD>(value); return previous;
    case GWL_EXSTYLE: previous = w->exStyle; w->exStyle = static_cast<DWORD>(value); return previous;
    case GWLP_ID: previous = w->id; w->id = value; return previous;
    default: SetLastError(ERROR_INVALID_INDEX); return 0;
    }
}

// ---- visibility, enabled state, placement, parent ------------------------------------------

BOOL IsWindowVisible(HWND hwnd)
{
    if (!requireGuiThread())
        return FALSE;
    QWidget* w = widgetOrFail(hwnd);
    return w && w->isVisible() ? TRUE : FALSE;
}

BOOL IsWindowEnabled(HWND hwnd)
{
    if (!requireGuiThread())
        return FALSE;
    QWidget* w = widgetOrFail(hwnd);
    return w && w->isEnabled() ? TRUE : FALSE;
}

BOOL ShowWindow(HWND hwnd, int cmd)
{
    QWidget* widget = guiWidgetOrFail(hwnd);
    if (!widget)
        return FALSE;
    const bool wasVisible = widget->isVisible();
    const bool show = cmd != SW_HIDE;
    NativeWindow* w = qobject_cast<NativeWindow*>(widget);
    QPointer<QWidget> guard(widget);
    // WM_SHOWWINDOW goes out before the change and only if visibility really changes. The result
    // is the earlier visibility, not success.
    if (w && show != wasVisible) {
        deliver(w, WM_SHOWWINDOW, show ? TRUE : FALSE, 0);
        if (!guard || !w->alive)
            return wasVisible;
    }
    if (!show) {
        widget->hide();
        return wasVisible;
    }
    const bool activate = cmd != SW_SHOWNOACTIVATE && cmd != SW_SHOWNA && cmd != SW_SHOWMINIMIZED
                          && cmd != SW_MINIMIZE;
    if (widget->isWindow()) {
        switch (cmd) {
        case SW_SHOWMINIMIZED:
        case SW_MINIMIZE: widget->showMinimized(); return wasVisible;
        case SW_SHOWMAXIMIZED: widget->showMaximized(); return wasVisible;
        case SW_RESTORE: widget->showNormal(); return wasVisible;
        default: break;
        }
    }
    if (w)
        showLayerWidget(w, activate);
    else
        widget->show();
    return wasVisible;
}

BOOL EnableWindow(HWND hwnd, BOOL enable)
{
    QWidget* widget = guiWidgetOrFail(hwnd);
    if (!widget)
        return FALSE;
    const bool wasDisabled = !widget->isEnabled();
    widget->setEnabled(enable != FALSE); // WM_ENABLE comes from the EnabledChange event
    return wasDisabled ? TRUE : FALSE;
}

BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags)
{
    QWidget* widget = guiWidgetOrFail(hwnd);
    if (!widget)
        return FALSE;
    NativeWindow* w = qobject_cast<NativeWindow*>(widget);
    QPointer<QWidget> guard(widget);

    if (!(flags & SWP_NOZORDER)) {
        if (insertAfter == HWND_TOP) {
            widget->raise();
        } else if (insertAfter == HWND_BOTTOM) {
            widget->lower();
        } else if (insertAfter == HWND_TOPMOST || insertAfter == HWND_NOTOPMOST) {
            if (widget->isWindow()) {
                // Changing a window flag makes Qt hide the widget, so a visible one has to be
                // shown again.
                const bool visible = widget->isVisible();
                widget->setWindowFlag(Qt::WindowStaysOnTopHint, insertAfter == HWND_TOPMOST);
                if (visible)
                    widget->show();
            }
        } else if (QWidget* below = WidgetFromHwnd(insertAfter)) {
            // stackUnder works between siblings only, so another window's handle leaves the order
            // as it was.
            if (below->parentWidget() == widget->parentWidget())
                widget->stackUnder(below);
        }
    }

    if (!(flags & SWP_NOMOVE) || !(flags & SWP_NOSIZE)) {
        if (w) {
            QRect device = w->deviceRect;
            if (!(flags & SWP_NOMOVE))
                device.moveTopLeft(QPoint(x, y));
            if (!(flags & SWP_NOSIZE))
                device.setSize(QSize(qMax(0, cx), qMax(0, cy)));
            const QRect before = w->deviceRect;
            w->applyDeviceRect(device);
            // applyDeviceRect sends no messages, so they are delivered here, the move before the
            // size and each only for a real change. The first may destroy the window, hence the
            // test before the second.
            if (device.topLeft() != before.topLeft())
                deliver(w, WM_MOVE, 0, pointParam(device.topLeft()));
            if (guard && w->alive && device.size() != before.size()) {
                markEraseOnResize(w);
                deliver(w, WM_SIZE, SIZE_RESTORED, MAKELPARAM(device.width(), device.height()));
            }
            if (!guard || !w->alive)
                return TRUE;
        } else {
            const qreal r = widget->devicePixelRatioF();
            QRect geometry = widget->geometry();
            if (!(flags & SWP_NOMOVE))
                geometry.moveTopLeft(widget->isWindow() ? GlobalFromDevice(QPoint(x, y))
                                                        : QPoint(qRound(x / r), qRound(y / r)));
            if (!(flags & SWP_NOSIZE))
                geometry.setSize(QSize(ceilDiv(qMax(0, cx), r), ceilDiv(qMax(0, cy), r)));
            widget->setGeometry(geometry);
        }
    }

    // Hiding wins when both the hide and the show flag are given.
    if (flags & SWP_HIDEWINDOW) {
        if (w && widget->isVisible())
            deliver(w, WM_SHOWWINDOW, FALSE, 0);
        if (guard)
            widget->hide();
    } else if (flags & SWP_SHOWWINDOW) {
        const bool activate = !(flags & SWP_NOACTIVATE);
        if (w) {
            if (!widget->isVisible()) {
                deliver(w, WM_SHOWWINDOW, TRUE, 0);
                if (guard && w->alive)
                    showLayerWidget(w, activate);
            }
        } else {
            widget->show();
            if (activate && widget->isWindow())
                widget->activateWindow();
        }
    }
    return TRUE;
}

HWND GetParent(HWND hwnd)
{
    QWidget* widget = guiWidgetOrFail(hwnd);
    if (!widget)
        return nullptr;
    if (auto* w = qobject_cast<NativeWindow*>(widget)) {
        // The stored style decides, not the Qt flags. A child names its Qt parent, which may get
        // its handle here; a popup names its owner while that still exists; other layer windows
        // give null.
        if (w->style & WS_CHILD)
            return HwndFromWidget(w->parentWidget());
        return (w->style & WS_POPUP) ? (IsWindow(w->owner) ? w->owner : nullptr) : nullptr;
    }
    return widget->isWindow() ? nullptr : HwndFromWidget(widget->parentWidget());
}

HWND SetParent(HWND hwnd, HWND newParent)
{
    QWidget* widget = guiWidgetOrFail(hwnd);
    if (!widget)
        return nullptr;
    QWidget* parentWidget = nullptr;
    if (newParent && !(parentWidget = widgetOrFail(newParent)))
        return nullptr;
    // Read first, because the answer changes once the widget has moved.
    const HWND previous = GetParent(hwnd);
    NativeWindow* w = qobject_cast<NativeWindow*>(widget);
    if (!parentWidget) {
        // Detached windows stay hidden: a flash of a lone viewer is never wanted.
        widget->setParent(nullptr, Qt::Window | Qt::FramelessWindowHint);
        widget->hide();
    } else {
        // setParent hides the widget, so a visible one must be shown again afterwards.
        const bool visible = widget->isVisible();
        widget->setParent(parentWidget, Qt::Widget);
        // The device rectangle stays the same but is now measured from the new parent, so the
        // logical geometry is worked out afresh.
        if (w)
            w->applyDeviceRect(w->deviceRect);
        if (visible)
            widget->show();
    }
    return previous;
}

} // namespace wynwin
