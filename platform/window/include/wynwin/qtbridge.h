#pragma once
// Conversions between the window layer and Qt: handles and widgets, the painter behind an HDC,
// cursors, window capture and the process-wide device-pixel mapping of screen points.

#include <wynwin/wynwin.h>

#include <QCursor>
#include <QImage>
#include <QList>
#include <QPoint>

class QPainter;
class QWidget;

namespace wynwin {

// The handle of a widget: a layer window's own handle, or one given to a Qt widget on first
// request (dropped when the widget is destroyed). Null for null.
HWND HwndFromWidget(QWidget* widget);
// The widget of a handle, or null for a stale or unknown handle.
QWidget* WidgetFromHwnd(HWND hwnd);
// True for a living layer window (made by CreateWindowExW).
bool IsLayerWindow(HWND hwnd);

// The painter of a paint in progress (between BeginPaint and EndPaint); its coordinates are
// client device pixels. Null for an HDC that is not open.
QPainter* PainterFromHdc(HDC hdc);

// Renders the window and its layer children through WM_ERASEBKGND/WM_PAINT into an RGB32 image
// of the client device size, with the window's device pixel ratio. Null image for a stale handle.
QImage PrintWindowToImage(HWND hwnd, UINT flags);

// A global logical point to a screen device point and back: the screen keeps its top-left in
// both spaces, only distances scale by its device pixel ratio.
QPoint DeviceFromGlobal(const QPoint& global);
QPoint GlobalFromDevice(const QPoint& device);

QCursor QCursorFromHandle(HCURSOR cursor);
// A shared handle for the cursor (the same handle for the same shape or the same bitmap).
HCURSOR HandleFromQCursor(const QCursor& cursor);

struct CursorImage {
    QImage image;
    QPoint hotSpot;
};
// Registers the images of a cursor resource; LoadCursorW(instance, MAKEINTRESOURCEW(id)) then
// picks the image nearest 32 × the primary screen's ratio (the larger one on a tie).
void RegisterCursorResource(HINSTANCE instance, int id, const QList<CursorImage>& images);

} // namespace wynwin
