// Invalidation, the paint cycle (WM_PAINT, BeginPaint, WM_ERASEBKGND), brushes and window capture.
#include "internal.h"

#include <QMutex>
#include <QMutexLocker>
#include <QPaintEvent>
#include <QPainter>
#include <QSet>

#include <cmath>

namespace wynwin {

namespace {

struct Brush {
    QColor color;
};

// Guards the brush set and the brushes in it, since brushes may be created and deleted on any
// thread.
QMutex& brushMutex()
{
    static QMutex m;
    return m;
}

QSet<Brush*>& brushes()
{
    static QSet<Brush*> set;
    return set;
}

// An HDC is the address of a PaintContext on the stack of handlePaint. Membership here is what
// shows that such an address may still be used.
QSet<PaintContext*>& openContexts()
{
    static QSet<PaintContext*> set;
    return set;
}

QEvent::Type invalidateEventType()
{
    static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

// Queued invalidation from another thread.
class InvalidateEvent : public QEvent {
public:
    InvalidateEvent(HWND h, bool whole, const RECT& r, BOOL e)
        : QEvent(invalidateEventType()), hwnd(h), wholeWindow(whole), rect(r), erase(e)
    {
    }
    HWND hwnd;
    bool wholeWindow;
    RECT rect;
    BOOL erase;
};

// Converts device to logical pixels, rounding outward so partly covered pixels are included.
// QRect's right and bottom are inclusive, hence the + 1 and - 1. At ratio 1.5, device columns 1 to
// 3 give floor(0.67) = 0 and ceil(2.67) = 3, so logical columns 0 to 2.
QRect logicalOutward(const QRect& device, qreal r)
{
    const int left = static_cast<int>(std::floor(device.left() / r));
    const int top = static_cast<int>(std::floor(device.top() / r));
    const int right = static_cast<int>(std::ceil((device.right() + 1) / r));
    const int bottom = static_cast<int>(std::ceil((device.bottom() + 1) / r));
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

QRect deviceOutward(const QRect& logical, qreal r)
{
    const int left = static_cast<int>(std::floor(logical.left() * r));
    const int top = static_cast<int>(std::floor(logical.top() * r));
    const int right = static_cast<int>(std::ceil((logical.right() + 1) * r));
    const int bottom = static_cast<int>(std::ceil((logical.bottom() + 1) * r));
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

void invalidateOnGuiThread(NativeWindow* w, const RECT* rect, BOOL erase)
{
    const QRect device = rect ? rectFrom(*rect) : QRect(QPoint(0, 0), w->deviceRect.size());
    // Set before the empty check, so an empty rectangle still requests an erase at the next paint.
    if (erase)
        w->erasePending = true;
    if (device.isEmpty())
        return;
    // Collected in device pixels for UpdateWindow, while Qt schedules its own repaint in logical
    // ones.
    w->dirty += device;
    w->update(logicalOutward(device, w->ratio()));
}

} // namespace

void markEraseOnResize(NativeWindow* window)
{
    if (window->cls->style & (CS_HREDRAW | CS_VREDRAW))
        window->erasePending = true;
}

// Opens a paint context for the length of one WM_PAINT. BeginPaint and EndPaint find it through
// the window's paint member, so outside this call they fail.
void NativeWindow::handlePaint(QPaintEvent* e)
{
    PaintContext context;
    context.event = e;
    context.hdc = reinterpret_cast<HDC>(&context);
    context.rcPaint = rectTo(deviceOutward(e->rect(), ratio()));
    // Kept so that a nested paint, such as a capture taken during WM_PAINT, hands the outer
    // context back.
    PaintContext* previous = paint;
    paint = &context;
    openContexts().insert(&context);
    QPointer<NativeWindow> guard(this);
    deliver(this, WM_PAINT, 0, 0);
    openContexts().remove(&context);
    // Still set if the procedure left out EndPaint. The painter has to end before Qt finishes the
    // paint event.
    if (context.painter) {
        context.painter->end();
        delete context.painter;
    }
    // The procedure may have deleted the window, so its members are touched only if it survived.
    if (guard) {
        paint = previous;
        dirty -= deviceOutward(e->region().boundingRect(), ratio());
    }
}

HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps)
{
    if (ps)
        *ps = PAINTSTRUCT{};
    NativeWindow* w = guiLayerWindowOrFail(hwnd);
    if (!w || !w->paint)
        return nullptr;
    PaintContext& c = *w->paint;
    // Nested BeginPaint calls within one cycle share the painter; depth counts them so that only
    // the outermost EndPaint closes it.
    if (!c.painter) {
        c.painter = new QPainter(w);
        // Client device pixels: one painter unit is one device pixel.
        const qreal r = w->ratio();
        // At ratio 1.5, a width of 3 device pixels is drawn as 2 logical units.
        c.painter->setWorldTransform(QTransform::fromScale(1.0 / r, 1.0 / r), true);
    }
    ++c.depth;
    if (c.depth == 1 && w->erasePending) {
        // Cleared before the message is sent, so painting started from the erase handler does not
        // erase again.
        w->erasePending = false;
        QPointer<NativeWindow> guard(w);
        const LRESULT erased = deliver(w, WM_ERASEBKGND, reinterpret_cast<WPARAM>(c.hdc), 0);
        // The erase handler may have destroyed the window or ended the cycle; in both cases the
        // context must not be touched.
        if (!guard || !openContexts().contains(&c))
            return nullptr;
        c.fErase = erased == 0 ? TRUE : FALSE;
    }
    if (ps) {
        ps->hdc = c.hdc;
        ps->fErase = c.fErase;
        ps->rcPaint = c.rcPaint;
    }
    return c.hdc;
}

BOOL EndPaint(HWND hwnd, const PAINTSTRUCT*)
{
    NativeWindow* w = guiLayerWindowOrFail(hwnd);
    if (!w || !w->paint || w->paint->depth == 0)
        return FALSE;
    PaintContext& c = *w->paint;
    if (--c.depth == 0 && c.painter) {
        c.painter->end();
        delete c.painter;
        c.painter = nullptr;
    }
    return TRUE;
}

QPainter* PainterFromHdc(HDC hdc)
{
    auto* c = reinterpret_cast<PaintContext*>(hdc);
    // The address is looked up before it is read, so a handle kept after its paint cycle gives
    // null. Between EndPaint and a new BeginPaint the result is null too.
    if (!c || !openContexts().contains(c))
        return nullptr;
    return c->painter;
}

BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase)
{
    if (!onGuiThread()) {
        // The rectangle is copied into the event because the caller's may be gone when the GUI
        // thread handles it.
        const int posted = postToHandle(hwnd, new InvalidateEvent(hwnd, rect == nullptr, rect ? *rect : RECT{}, erase));
        if (posted == 1)
            return TRUE;
        SetLastError(posted == 2 ? ERROR_ACCESS_DENIED : ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    QWidget* widget = widgetOrFail(hwnd);
    if (!widget)
        return FALSE;
    if (auto* w = qobject_cast<NativeWindow*>(widget)) {
        invalidateOnGuiThread(w, rect, erase);
    } else if (rect) {
        // Plain Qt widgets have no erase step, so that argument has no effect on them.
        widget->update(logicalOutward(rectFrom(*rect), widget->devicePixelRatioF()));
    } else {
        widget->update();
    }
    return TRUE;
}

bool deliverInvalidateEvent(NativeWindow* w, QEvent* e)
{
    if (e->type() != invalidateEventType())
        return false;
    auto* ie = static_cast<InvalidateEvent*>(e);
    // A request that arrives after the window was destroyed is consumed without effect.
    if (w->alive && ie->hwnd == w->hwnd)
        invalidateOnGuiThread(w, ie->wholeWindow ? nullptr : &ie->rect, ie->erase);
    return true;
}

BOOL UpdateWindow(HWND hwnd)
{
    QWidget* widget = guiWidgetOrFail(hwnd);
    if (!widget)
        return FALSE;
    if (auto* w = qobject_cast<NativeWindow*>(widget)) {
        // Paints at once, but only if something was invalidated. For a plain Qt widget nothing is
        // done and the call still succeeds.
        if (!w->dirty.isEmpty())
            w->repaint(logicalOutward(w->dirty.boundingRect(), w->ratio()));
    }
    return TRUE;
}

HBRUSH CreateSolidBrush(COLORREF color)
{
    auto* b = new Brush{QColor(GetRValue(color), GetGValue(color), GetBValue(color))};
    QMutexLocker lock(&brushMutex());
    brushes().insert(b);
    return reinterpret_cast<HBRUSH>(b);
}

BOOL DeleteObject(HBRUSH brush)
{
    auto* b = reinterpret_cast<Brush*>(brush);
    QMutexLocker lock(&brushMutex());
    // Only a live brush can be removed, so a second delete of the same handle fails here instead
    // of freeing twice.
    if (!b || !brushes().remove(b)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    delete b;
    return TRUE;
}

// The rectangle is in client device pixels, matching the painter scale set in BeginPaint.
int FillRect(HDC hdc, const RECT* rect, HBRUSH brush)
{
    QPainter* painter = PainterFromHdc(hdc);
    if (!painter || !rect) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    QColor color;
    {
        QMutexLocker lock(&brushMutex());
        auto* b = reinterpret_cast<Brush*>(brush);
        if (!b || !brushes().contains(b)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        // Copied under the lock, so another thread may delete the brush while the fill is drawn.
        color = b->color;
    }
    const QRect r = rectFrom(*rect);
    if (!r.isEmpty())
        painter->fillRect(r, color);
    return TRUE;
}

QImage PrintWindowToImage(HWND hwnd, UINT)
{
    NativeWindow* w = guiLayerWindowOrFail(hwnd);
    if (!w)
        return QImage();
    const QSize device = w->deviceRect.size();
    if (device.isEmpty())
        return QImage();
    QImage image(device, QImage::Format_RGB32);
    image.fill(Qt::black);
    // The image is sized in device pixels; with the ratio set, the logical coordinates of render
    // fill it exactly.
    image.setDevicePixelRatio(w->ratio());
    // Leaving out DrawWindowBackground keeps Qt's own background away, so areas the procedures do
    // not paint stay black.
    w->render(&image, QPoint(), QRegion(w->rect()), QWidget::DrawChildren);
    return image;
}

} // namespace wynwin
