#include "core/viewerwindowproc.h"

#include "core/viewerhostwidget.h"
#include "shared/logging.h"

#include <wynwin/qtbridge.h>

using namespace wynwin;

LRESULT OverridedWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto* host = qobject_cast<ViewerHostWidget*>(WidgetFromHwnd(GetParent(hwnd)));
    const WNDPROC previous = host ? host->previousWindowProc() : nullptr;
    if (!previous) {
        qCWarning(lcViewerHost) << "OverridedWindowProc: sxWindowProc() not found! Use DefWindowProc()";
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
    return CallWindowProcW(previous, hwnd, msg, wParam, lParam);
}
