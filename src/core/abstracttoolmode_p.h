#pragma once
// The private state of a tool mode: the object under the cursor with the cached object finder of
// its page, the deferred-work timers, and the mouse and hand-drag state.

#include "core/abstracttoolmode.h"
#include "sx/sxptr.h"

#include <wynwin/wynwin.h>

#include <QPoint>
#include <QTimer>

namespace SX {
namespace Content {
struct IObjectFinder;
} // namespace Content
} // namespace SX

class AbstractToolMode::Private {
public:
    explicit Private(AbstractToolMode* q);
    ~Private();

    // A new reference to the first object of kinds under viewPos, or null. Not on a handle.
    SX::ObjPtr<SX::IRefObject> getFirstObjectAtViewPos(const SX::sx_point& viewPos, quint64 kinds);
    // Recomputes the object under the cursor at lastMousePos.
    void onObjectUnderCursorUpdateTimerTimeout();
    void releaseObjectFinder();

    AbstractToolMode* q;
    int finderPage = -1;
    SX::SafePtr<SX::Content::IObjectFinder> objectFinder;
    SX::ObjPtr<SX::IRefObject> annotUnderCursor;
    SX::ObjPtr<SX::IRefObject> contentUnderCursor;
    QTimer* selectionTimer = nullptr;
    QTimer* objectUnderCursorTimer = nullptr;
    QTimer* cursorTimer = nullptr;
    wynwin::HWND previousCapture = nullptr;
    bool forcedHandMode = false;
    bool handDragMoved = false;
    QPoint handDragStart;
    QPoint handDragStartScroll;
    QPoint lastMousePos;
    QPoint leftPressPos;
    bool dragThresholdPassed = false;
    bool clearing = false;
    bool clearSuppressed = false;
    CursorsProvider::CursorType cursorType = CursorsProvider::Arrow;
};
