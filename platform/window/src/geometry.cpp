// Screen device coordinates, window rectangles, monitors, system metrics and scroll information.
#include "internal.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QStyleHints>

#include <cmath>
#include <limits>

namespace wynwin {

namespace {

// Translates between Qt's logical coordinates and the device pixels that the Win32-style calls
// use, and keeps scroll bar state for layer windows. A screen keeps its logical top-left corner in
// both systems, and only distances from that corner are scaled by its ratio. Points therefore
// first pass through screenFor to find their screen, then are scaled about its corner; window,
// cursor and monitor queries build on that. The scroll functions are separate: SetScrollInfo
// stores clamped values in the window, and GetScrollInfo fails for a bar until they have been set.
QRect deviceRectOf(const QScreen* s)
{
    const QRect g = s->geometry();
    const qreal r = s->devicePixelRatio();
    return QRect(g.topLeft(), QSize(qRound(g.width() * r), qRound(g.height() * r)));
}

QRect deviceAvailableOf(const QScreen* s)
{
    const QRect g = s->geometry();
    const QRect a = s->availableGeometry();
    const qreal r = s->devicePixelRatio();
    // Scales the offset from the screen corner, not the absolute position. With a screen at (0,
    // 0), ratio 1.5 and a 40 pixel strip reserved at the top, the work area starts at y = 60.
    const QPoint tl = g.topLeft() + QPoint(qRound((a.x() - g.x()) * r), qRound((a.y() - g.y()) * r));
    return QRect(tl, QSize(qRound(a.width() * r), qRound(a.height() * r)));
}

qint64 distanceSquared(const QRect& r, const QPoint& p)
{
    // QRect's right and bottom are the last pixels inside, so a point on them has distance 0. For
    // a rectangle spanning 0 to 99 both ways, the point (103, -4) gives 4 and 4, so 32.
    const qint64 dx = p.x() < r.left() ? r.left() - p.x() : (p.x() > r.right() ? p.x() - r.right() : 0);
    const qint64 dy = p.y() < r.top() ? r.top() - p.y() : (p.y() > r.bottom() ? p.y() - r.bottom() : 0);
    return dx * dx + dy * dy;
}

// The screen whose rectangle (logical or device) contains the point, else the nearest one.
QScreen* screenFor(const QPoint& p, bool device, bool nearest)
{
    QScreen* best = nullptr;
    qint64 bestDistance = std::numeric_limits<qint64>::max();
    for (QScreen* s : QGuiApplication::screens()) {
        const QRect r = device ? deviceRectOf(s) : s->geometry();
        const qint64 d = distanceSquared(r, p);
        // If rectangles overlap, the first screen in Qt's list wins; equal distances below also
        // keep the earlier one.
        if (d == 0)
            return s;
        if (d < bestDistance) {
            bestDistance = d;
            best = s;
        }
    }
    return nearest ? best : nullptr;
}

bool knownScreen(QScreen* s)
{
    // A monitor handle is a bare QScreen pointer and may outlive its screen. The list search
    // compares addresses only, so a stale pointer is not dereferenced.
    return s && QGuiApplication::screens().contains(s);
}

} // namespace

QPoint deviceFromGlobalF(const QPointF& global)
{
    // Taking the nearest screen lets points outside all screens convert too; null means there are
    // no screens, and the point is returned unscaled.
    QScreen* s = screenFor(global.toPoint(), false, true);
    if (!s)
        return global.toPoint();
    const QPointF tl = s->geometry().topLeft();
    const qreal r = s->devicePixelRatio();
    // For a screen at (1920, 0) with ratio 1.5, the point (2020, 100) becomes (2070, 150).
    const QPointF d = tl + (global - tl) * r;
    return QPoint(static_cast<int>(std::lround(d.x())), static_cast<int>(std::lround(d.y())));
}

QPoint DeviceFromGlobal(const QPoint& global)
{
    return deviceFromGlobalF(QPointF(global));
}

QPoint GlobalFromDevice(const QPoint& device)
{
    QScreen* s = screenFor(device, true, true);
    if (!s)
        return device;
    const QPointF tl = s->geometry().topLeft();
    const qreal r = s->devicePixelRatio();
    // Inverse of deviceFromGlobalF, but rounded to whole logical points, so a round trip can shift
    // a pixel: at ratio 1.5 device 1 becomes logical 1, which converts back to 2.
    const QPointF g = tl + (QPointF(device) - tl) / r;
    return QPoint(static_cast<int>(std::lround(g.x())), static_cast<int>(std::lround(g.y())));
}

QPoint deviceOrigin(QWidget* widget)
{
    return DeviceFromGlobal(widget->mapToGlobal(QPoint(0, 0)));
}

BOOL GetClientRect(HWND hwnd, RECT* rect)
{
    QWidget* w = guiWidgetOrFail(hwnd);
    if (!w || !rect)
        return FALSE;
    *rect = rectTo(deviceClientRect(w));
    return TRUE;
}

BOOL GetWindowRect(HWND hwnd, RECT* rect)
{
    QWidget* w = guiWidgetOrFail(hwnd);
    if (!w || !rect)
        return FALSE;
    // Plain Qt top-level windows include their frame here. Layer windows and child widgets use the
    // client rectangle moved to its screen position instead.
    if (!qobject_cast<NativeWindow*>(w) && w->isWindow()) {
        const QRect frame = w->frameGeometry();
        const QPoint tl = DeviceFromGlobal(frame.topLeft());
        // Adds the full size because RECT's right and bottom lie one past the last pixel, while
        // QRect::bottomRight() is the last pixel itself.
        const QPoint br = DeviceFromGlobal(frame.topLeft() + QPoint(frame.width(), frame.height()));
        *rect = RECT{tl.x(), tl.y(), br.x(), br.y()};
        return TRUE;
    }
    const QPoint origin = deviceOrigin(w);
    *rect = rectTo(deviceClientRect(w).translated(origin));
    return TRUE;
}

// Client and screen device points differ by the screen device point of the client origin.
static BOOL shiftByOrigin(HWND hwnd, POINT* point, int sign)
{
    QWidget* w = guiWidgetOrFail(hwnd);
    if (!w || !point)
        return FALSE;
    // Both sides are device pixels, so a plain shift is enough: with the origin at (300, 200),
    // client (10, 5) is screen (310, 205).
    const QPoint origin = deviceOrigin(w);
    point->x += sign * origin.x();
    point->y += sign * origin.y();
    return TRUE;
}

BOOL ClientToScreen(HWND hwnd, POINT* point)
{
    return shiftByOrigin(hwnd, point, 1);
}

BOOL ScreenToClient(HWND hwnd, POINT* point)
{
    return shiftByOrigin(hwnd, point, -1);
}

HWND WindowFromPoint(POINT point)
{
    if (!requireGuiThread())
        return nullptr;
    QWidget* at = QApplication::widgetAt(GlobalFromDevice(QPoint(point.x, point.y)));
    if (!at)
        return nullptr;
    // Climbs from the hit widget to the nearest living layer window. It stops at the first
    // top-level widget, so a dialog does not resolve to the window that is its parent.
    for (QWidget* w = at; w; w = w->isWindow() ? nullptr : w->parentWidget()) {
        if (auto* nw = qobject_cast<NativeWindow*>(w))
            if (nw->alive)
                return nw->hwnd;
    }
    return HwndFromWidget(at->window());
}

HMONITOR MonitorFromPoint(POINT point, DWORD flags)
{
    if (!requireGuiThread())
        return nullptr;
    const QPoint p(point.x, point.y);
    QScreen* s = screenFor(p, true, false);
    // With any other flag, a point outside every screen leaves the result null.
    if (!s) {
        if (flags == MONITOR_DEFAULTTOPRIMARY)
            s = QGuiApplication::primaryScreen();
        else if (flags == MONITOR_DEFAULTTONEAREST)
            s = screenFor(p, true, true);
    }
    return reinterpret_cast<HMONITOR>(s);
}

HMONITOR MonitorFromWindow(HWND hwnd, DWORD flags)
{
    if (!requireGuiThread())
        return nullptr;
    QWidget* w = widgetOrFail(hwnd);
    QScreen* s = w ? w->window()->screen() : nullptr;
    // A window that cannot be resolved also ends here, so only MONITOR_DEFAULTTONULL gives null;
    // the nearest flag falls back to the primary screen as well.
    if (!knownScreen(s))
        s = (flags == MONITOR_DEFAULTTONULL) ? nullptr : QGuiApplication::primaryScreen();
    return reinterpret_cast<HMONITOR>(s);
}

BOOL GetMonitorInfoW(HMONITOR monitor, MONITORINFO* info)
{
    if (!requireGuiThread())
        return FALSE;
    auto* s = reinterpret_cast<QScreen*>(monitor);
    // The caller must fill in cbSize beforehand, as it tells which of the two structures was
    // passed. The screen check comes first, before the pointer is used.
    if (!knownScreen(s) || !info
        || (info->cbSize != sizeof(MONITORINFO) && info->cbSize != sizeof(MONITORINFOEXW))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    info->rcMonitor = rectTo(deviceRectOf(s));
    info->rcWork = rectTo(deviceAvailableOf(s));
    info->dwFlags = s == QGuiApplication::primaryScreen() ? MONITORINFOF_PRIMARY : 0;
    if (info->cbSize == sizeof(MONITORINFOEXW)) {
        auto* ex = static_cast<MONITORINFOEXW*>(info);
        // Leaves room for the terminator, which toWCharArray does not write.
        const QString name = s->name().left(CCHDEVICENAME - 1);
        const int n = name.toWCharArray(ex->szDevice);
        ex->szDevice[n] = L'\0';
    }
    return TRUE;
}

int GetSystemMetrics(int index)
{
    if (!requireGuiThread())
        return 0;
    QScreen* primary = QGuiApplication::primaryScreen();
    const qreal r = primary ? primary->devicePixelRatio() : 1.0;
    switch (index) {
    case SM_CXSCREEN: return primary ? deviceRectOf(primary).width() : 0;
    case SM_CYSCREEN: return primary ? deviceRectOf(primary).height() : 0;
    case SM_CXVSCROLL:
    // Scaled and rounded, so a ratio of 1.5 gives 26 from 25.5.
    case SM_CYHSCROLL: return qRound(17 * r);
    case SM_CXSIZEFRAME:
    case SM_CYSIZEFRAME:
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK:
    case SM_CXPADDEDBORDER: return 4;
    case SM_CXDRAG:
    case SM_CYDRAG: return QApplication::startDragDistance();
    default: return 0;
    }
}

BOOL GetCursorPos(POINT* point)
{
    if (!requireGuiThread() || !point)
        return FALSE;
    const QPoint d = DeviceFromGlobal(QCursor::pos());
    *point = POINT{d.x(), d.y()};
    return TRUE;
}

UINT GetDoubleClickTime()
{
    // Off the GUI thread the style hints are not read and a fixed 500 milliseconds is returned.
    if (!requireGuiThread())
        return 500;
    return static_cast<UINT>(QGuiApplication::styleHints()->mouseDoubleClickInterval());
}

// ---- scroll information -------------------------------------------------------------------

int SetScrollInfo(HWND hwnd, int bar, const SCROLLINFO* info, BOOL)
{
    NativeWindow* w = guiLayerWindowOrFail(hwnd);
    if (!w)
        return 0;
    // bar indexes the two-element arrays in the window, so SB_BOTH and other values must be
    // refused before use.
    if ((bar != SB_HORZ && bar != SB_VERT) || !info || info->cbSize != sizeof(SCROLLINFO)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    SCROLLINFO& s = w->scroll[bar];
    // Only fields named in the mask are replaced. The limits below then apply to old and new
    // values together, so a new range alone can move the stored position.
    if (info->fMask & SIF_RANGE) {
        s.nMin = info->nMin;
        s.nMax = info->nMax;
    }
    if (info->fMask & SIF_PAGE)
        s.nPage = info->nPage;
    if (info->fMask & SIF_POS)
        s.nPos = info->nPos;
    if (info->fMask & SIF_DISABLENOSCROLL)
        s.fMask |= SIF_DISABLENOSCROLL;
    // Normalised as the system does it.
    if (s.nMax < s.nMin)
        s.nMax = s.nMin;
    // Counted in 64 bits because a range from the lowest to the highest int does not fit in 32.
    const qint64 span = static_cast<qint64>(s.nMax) - s.nMin + 1;
    if (static_cast<qint64>(s.nPage) > span)
        s.nPage = static_cast<UINT>(span);
    // The last position that still shows a full page. Range 0 to 99 with page 20 gives 80, so a
    // requested 95 is stored as 80; page 0 counts as 1 and allows 99.
    const qint64 maxPos = static_cast<qint64>(s.nMax) - qMax<qint64>(s.nPage, 1) + 1;
    if (s.nPos > maxPos)
        s.nPos = static_cast<int>(maxPos);
    // The page is at most the span, so maxPos is never below nMin and this step cannot undo the
    // upper limit.
    if (s.nPos < s.nMin)
        s.nPos = s.nMin;
    // The stored mask only remembers which flags the owner set.
    if (info->fMask & SIF_TRACKPOS) {
        // Kept as given, without clamping; the flag lets GetScrollInfo tell a stored value from an
        // unset one.
        s.nTrackPos = info->nTrackPos;
        s.fMask |= SIF_TRACKPOS;
    }
    w->scrollSet[bar] = true;
    // The position after clamping, which may differ from the one asked for.
    return s.nPos;
}

BOOL GetScrollInfo(HWND hwnd, int bar, SCROLLINFO* info)
{
    NativeWindow* w = guiLayerWindowOrFail(hwnd);
    if (!w)
        return FALSE;
    if ((bar != SB_HORZ && bar != SB_VERT) || !info) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!w->scrollSet[bar])
        return FALSE;
    const SCROLLINFO& s = w->scroll[bar];
    if (info->fMask & SIF_RANGE) {
        info->nMin = s.nMin;
        info->nMax = s.nMax;
    }
    if (info->fMask & SIF_PAGE)
        info->nPage = s.nPage;
    if (info->fMask & SIF_POS)
        info->nPos = s.nPos;
    // Falls back to the normal position until a track position has been stored.
    if (info->fMask & SIF_TRACKPOS)
        info->nTrackPos = (s.fMask & SIF_TRACKPOS) ? s.nTrackPos : s.nPos;
    return TRUE;
}

BOOL ShowScrollBar(HWND hwnd, int bar, BOOL show)
{
    NativeWindow* w = guiLayerWindowOrFail(hwnd);
    if (!w)
        return FALSE;
    // SB_BOTH matches this test and the next. An invalid bar matches neither, so nothing has
    // changed when the error is reported below.
    if (bar == SB_HORZ || bar == SB_BOTH)
        w->scrollShown[SB_HORZ] = show != FALSE;
    if (bar == SB_VERT || bar == SB_BOTH)
        w->scrollShown[SB_VERT] = show != FALSE;
    if (bar != SB_HORZ && bar != SB_VERT && bar != SB_BOTH) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return TRUE;
}

} // namespace wynwin
