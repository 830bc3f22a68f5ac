// Cursor handles over QCursor: system cursors, the program's registered cursors, SetCursor.
#include "internal.h"

#include <QApplication>
#include <QBitmap>
#include <QHash>
#include <QMap>
#include <QPixmap>
#include <QScreen>

#include <cmath>
#include <memory>

namespace wynwin {

namespace {

// Turns Qt cursors into HCURSOR values and puts them on layer windows. A handle is the address of
// a CursorEntry kept in one shared registry, so asking twice for the same shape, bitmap or loaded
// resource gives the same handle. RegisterCursorResource has to store a program's images before
// LoadCursorW can find them. SetCursor then records the handle as current and picks a window from
// the dispatch, capture and hover state, and applyCursorHandle passes the cursor on to Qt. The
// functions that touch the registry first check for the GUI thread, since its hashes have no lock.
struct CursorEntry {
    QCursor cursor;
};

// Handles are shared and live for the process: the registry is never destroyed, so that they stay
// reachable (and valid for windows still asking at exit).
struct CursorRegistry {
    QHash<int, CursorEntry*> byShape;
    QHash<QString, CursorEntry*> byBitmap;
    // Keyed by module and id, so two modules can use the same id for different cursors.
    QHash<QPair<quintptr, int>, QList<CursorImage>> resources;
    QHash<QPair<quintptr, int>, CursorEntry*> loadedResources;
};

CursorRegistry& registry()
{
    static CursorRegistry* r = new CursorRegistry;
    return *r;
}

HCURSOR g_current = nullptr;
HWND g_dispatchWindow = nullptr;
// A QPointer, so it turns null by itself when the widget is destroyed.
QPointer<NativeWindow> g_hover;

HCURSOR shapeHandle(Qt::CursorShape shape)
{
    // A missing shape is inserted as null, and the reference lets the new entry be stored in place
    // without a second lookup.
    CursorEntry*& e = registry().byShape[shape];
    if (!e)
        e = new CursorEntry{QCursor(shape)};
    return reinterpret_cast<HCURSOR>(e);
}

int systemShape(int id)
{
    switch (id) {
    case IDC_ARROW: return Qt::ArrowCursor;
    case IDC_IBEAM: return Qt::IBeamCursor;
    case IDC_WAIT: return Qt::WaitCursor;
    case IDC_CROSS: return Qt::CrossCursor;
    case IDC_UPARROW: return Qt::UpArrowCursor;
    case IDC_SIZENWSE: return Qt::SizeFDiagCursor;
    case IDC_SIZENESW: return Qt::SizeBDiagCursor;
    case IDC_SIZEWE: return Qt::SizeHorCursor;
    case IDC_SIZENS: return Qt::SizeVerCursor;
    case IDC_SIZEALL: return Qt::SizeAllCursor;
    case IDC_NO: return Qt::ForbiddenCursor;
    case IDC_HAND: return Qt::PointingHandCursor;
    case IDC_APPSTARTING: return Qt::BusyCursor;
    case IDC_HELP: return Qt::WhatsThisCursor;
    // Failure has to be negative because Qt::ArrowCursor is 0.
    default: return -1;
    }
}

} // namespace

QCursor QCursorFromHandle(HCURSOR cursor)
{
    return cursor ? reinterpret_cast<CursorEntry*>(cursor)->cursor : QCursor();
}

HCURSOR HandleFromQCursor(const QCursor& cursor)
{
    if (!requireGuiThread())
        return nullptr;
    if (cursor.shape() != Qt::BitmapCursor)
        return shapeHandle(cursor.shape());
    // Bitmap cursors all report the same shape, so the key joins the cache keys of the images with
    // the hot spot. The same pixmap with hot spots (0, 0) and (8, 8) gives two handles.
    const QString key = QStringLiteral("%1:%2:%3:%4")
                            .arg(cursor.pixmap().cacheKey())
                            .arg(cursor.bitmap(Qt::ReturnByValue).cacheKey())
                            .arg(cursor.hotSpot().x())
                            .arg(cursor.hotSpot().y());
    CursorEntry*& e = registry().byBitmap[key];
    if (!e)
        e = new CursorEntry{cursor};
    return reinterpret_cast<HCURSOR>(e);
}

void RegisterCursorResource(HINSTANCE instance, int id, const QList<CursorImage>& images)
{
    if (!requireGuiThread())
        return;
    const auto key = qMakePair(reinterpret_cast<quintptr>(instance), id);
    registry().resources.insert(key, images);
    // Makes the next LoadCursorW build from the new images. The old entry is not deleted, because
    // handles already given out still point to it.
    registry().loadedResources.remove(key);
}

HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name)
{
    if (!requireGuiThread())
        return nullptr;
    // Only integer ids are supported; a name given as a string fails here.
    if (!IS_INTRESOURCE(name)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const int id = static_cast<int>(reinterpret_cast<std::uintptr_t>(name));
    if (!instance) {
        const int shape = systemShape(id);
        if (shape < 0) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        return shapeHandle(static_cast<Qt::CursorShape>(shape));
    }
    const auto key = qMakePair(reinterpret_cast<quintptr>(instance), id);
    if (CursorEntry* loaded = registry().loadedResources.value(key))
        return reinterpret_cast<HCURSOR>(loaded);
    const QList<CursorImage> images = registry().resources.value(key);
    if (images.isEmpty()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    QScreen* primary = QGuiApplication::primaryScreen();
    // The target is 32 pixels scaled by the primary screen's ratio, for example 48 at 1.5.
    const qreal wanted = 32.0 * (primary ? primary->devicePixelRatio() : 1.0);
    const CursorImage* best = nullptr;
    for (const CursorImage& image : images) {
        if (!best) {
            best = &image;
            continue;
        }
        const qreal d = std::abs(image.image.width() - wanted);
        const qreal bestD = std::abs(best->image.width() - wanted);
        // On a tie the wider image wins: with 48 wanted, widths 32 and 64 are both 16 away, and 64
        // is taken.
        if (d < bestD || (d == bestD && image.image.width() > best->image.width()))
            best = &image;
    }
    auto* e = new CursorEntry{QCursor(QPixmap::fromImage(best->image), best->hotSpot.x(), best->hotSpot.y())};
    registry().loadedResources.insert(key, e);
    return reinterpret_cast<HCURSOR>(e);
}

void NativeWindow::applyCursorHandle(HCURSOR cursor)
{
    // Recorded even when the widget is left alone below, so SetCursor can compare against it
    // later.
    appliedCursor = cursor;
    if (inTransparent)
        return; // the widget beneath shows its own cursor meanwhile
    if (cursor)
        setCursor(QCursorFromHandle(cursor));
    else
        unsetCursor();
}

void setCursorDispatchWindow(HWND hwnd) { g_dispatchWindow = hwnd; }
HWND cursorDispatchWindow() { return g_dispatchWindow; }
void setHoverWindow(NativeWindow* window) { g_hover = window; }
void clearHoverWindow(NativeWindow* window)
{
    // Clears only its own entry, so a late call for a window already left cannot drop the newer
    // hover window.
    if (g_hover == window)
        g_hover.clear();
}

void forgetCursorWindow(NativeWindow* window)
{
    if (g_hover == window)
        g_hover.clear();
    if (g_dispatchWindow == window->hwnd)
        g_dispatchWindow = nullptr;
}

HCURSOR SetCursor(HCURSOR cursor)
{
    const HCURSOR previous = g_current;
    if (!onGuiThread())
        return previous;
    g_current = cursor;
    NativeWindow* target = layerWindow(g_dispatchWindow);
    if (!target)
        target = layerWindow(captureWindow());
    // The QPointer stays set while the object exists, so alive must be checked as well.
    if (!target && g_hover && g_hover->alive)
        target = g_hover;
    // Skips repeated work in Qt. The attribute test catches a handle recorded during inTransparent
    // but not set on the widget: the handles match, yet WA_SetCursor is still false, so it is
    // applied now.
    if (target && (target->appliedCursor != cursor || target->testAttribute(Qt::WA_SetCursor) != (cursor != nullptr)))
        target->applyCursorHandle(cursor);
    return previous;
}

HCURSOR GetCursor()
{
    return g_current;
}

} // namespace wynwin
