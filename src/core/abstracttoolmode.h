#pragma once
// The common base of a document's tool modes. A tool mode is the program's side of one family of the
// engine viewer's editing tools: it keeps the program's picture of the engine's tool state in step,
// mirrors the engine's selection, knows the object under the mouse and the tracker zone there,
// answers the viewer's input and maps between view and page coordinates. This base serves the
// plain mode that runs while no editing tool is chosen; the modes of each kind override what they
// serve. Mouse points are view pixels (device pixels of the engine's window). GUI thread only.
//
// Work that follows engine events (rebuilding the selection, the object under the cursor, the
// cursor and the hover outline) runs from zero-interval single-shot timers, so that a burst of
// events in one pass of the event loop costs one run each.

#include "core/toolselection.h"
#include "shared/cursorsprovider.h"
#include "shared/enums.h"
#include "sx/sxptr.h"

#include <sx/sxbase.h>

#include <QList>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QVariant>
#include <QVector>

#include <memory>

namespace SX {
struct IRefObject;
namespace Viewer {
struct IViewer;
struct ICanvas;
struct IToolState;
struct IToolStateAnnot;
struct IToolStateEraser;
struct IToolStateFreeText;
struct IToolStateInk;
struct IToolStatePageContent;
struct IToolStateRectMark;
struct IToolStateSelectText;
struct IToolStateShape;
struct IToolStateTracker;
struct IViewerEvent;
struct IViewerEvent_MouseActivity;
struct IViewerEvent_KeyboardActivity;
struct IViewerEvent_TextEditor;
struct IRichTextEditor;
} // namespace Viewer
} // namespace SX

class DocWrapper;
class ToolModesProvider;
class QDragEnterEvent;
class QDragLeaveEvent;
class QDragMoveEvent;
class QDropEvent;

class AbstractToolMode : public QObject {
public:
    // Without a provider the mode stands alone: it reaches no engine and maps nothing.
    explicit AbstractToolMode(ToolModesProvider* provider = nullptr);
    ~AbstractToolMode() override;

    // Starts serving a tool; a repeated call for the tool already served does nothing.
    virtual void begin(Enums::ToolType toolType);
    // Stops serving: drops the selection, forgets the engine's tool state, the forced hand and the
    // object under the cursor.
    virtual void onEndToolMode();
    virtual void select(unsigned page, SX::IRefObject* object, bool navigate, bool replace);

    // Each answers whether the tool mode handled the input; unhandled input goes to the engine.
    virtual bool onMouseMove(const QPoint& point);
    virtual void onMouseLeave();
    virtual bool onLeftMouseDown(const QPoint& point, bool ctrl);
    virtual bool onLeftMouseUp(const QPoint& point);
    virtual bool onLeftMouseDoubleclick(const QPoint& point);
    // Drags over the viewer that carry no image files; the base refuses them.
    virtual void onDragEnter(QDragEnterEvent* event);
    virtual void onDragMove(QDragMoveEvent* event);
    virtual void onDragLeave(QDragLeaveEvent* event);
    virtual void onDrop(QDropEvent* event);
    // Escape drops the selection first, then returns to the select tool of the mode; false when
    // there was nothing to do.
    virtual bool onEscapePressed();
    // Delete (and Backspace outside text): true when the mode removed something.
    virtual bool onDeletePressed();
    virtual bool moveTextCursor(unsigned start, unsigned end);
    // The character format property applied a format to object.
    virtual void onCharFormatApplied(SX::IRefObject* object);
    // An engine viewer event, inside the engine's callback: a tool mode may mark it handled or cancel
    // the engine's own handling before the engine goes on.
    virtual bool onSxViewerEvent(SX::Viewer::IViewerEvent* event);
    // The engine's report (or the cached replay) of its tool state; tells the provider.
    virtual void onSxToolStateChanged(SX::Viewer::IToolState* state);
    // An activity of the engine's current tool; setting cancel stops the engine's own handling.
    virtual void onSxToolActivity(unsigned char activity, bool& cancel);
    virtual void onSxTextEditorEvent(SX::Viewer::IViewerEvent_TextEditor* event);
    // The subclasses' hook for the engine's mouse activity (code: bits 16-19 only).
    virtual bool onMouseEvent(const QPoint& viewPos, unsigned mouseCode, SX::Viewer::IViewerEvent_MouseActivity* event);
    // The engine viewer mode (SX::Viewer::tool_mode) a tool of this mode runs on.
    virtual int sxToolModeForToolType(Enums::ToolType toolType) const;
    // The engine object kinds (SX::ObjectTypes bits) this mode picks under the cursor.
    virtual quint64 acceptedObjectKinds() const;
    // No hand drag and no left press pending.
    virtual bool isIdle() const;

    // Panning: forced while the middle button is held, whatever the tool.
    virtual void setForcedHandMode(bool on);
    virtual bool isForcedHandMode() const;
    virtual void startHandDrag(const QPoint& point);
    // True when the drag scrolled.
    virtual bool stopHandDrag(const QPoint& point);
    bool isHandDragActive() const;

    // Keyboard nudge of the selection: direction 1 up, 2 down, 3 left, 4 right; 1, 10 with Ctrl or 50
    // with Shift points, kept on the page. True when the key was used.
    bool moveSelection(int direction, bool ctrl, bool shift);
    // The engine's editor of object while it is being edited, else null; borrowed.
    SX::Viewer::IRichTextEditor* getActiveTextEditor(SX::IRefObject* object) const;
    // The editor of whatever is being edited, else null; borrowed.
    SX::Viewer::IRichTextEditor* getActiveTextEditor() const;

    // ---- properties of the selection, or the defaults for new objects when nothing is selected

    virtual QVector<int> availablePropertyTypes() const;
    QVariant property(Enums::ObjectPropertyType type) const;
    // Changes the selected objects through undo commands (one macro for several) and makes the value
    // the current tool's default.
    virtual void setProperty(Enums::ObjectPropertyType type, const QVariant& value);
    struct GeometryChange {
        SX::ObjPtr<SX::IRefObject> object;
        ObjectPropertyPtr before;
    };
    // The selected objects whose geometry differs from the one cached when they were selected.
    QList<GeometryChange> geometryChanges();
    // Records the engine's moves and resizes of the selection as transform commands; true when any.
    bool registerGeometryChangesInUndoStack();
    // Drops the cached property of a selected object (after an undo command changed it).
    void invalidateSelectedObjectProperty(SX::IRefObject* object, Enums::ObjectPropertyType type, bool requestUiUpdate);

    Enums::ToolType toolType() const;
    ToolModesProvider* provider() const;
    SX::Viewer::IToolState* sxToolState() const;
    // The tool state when it is of that engine mode, else null.
    SX::Viewer::IToolState* sxToolStateOf(int sxToolMode) const;
    // The same, typed; at most one of them is set, and then it is sxToolState.
    SX::Viewer::IToolStateAnnot* sxToolStateAnnot() const;
    SX::Viewer::IToolStateFreeText* sxToolStateFreeText() const;
    SX::Viewer::IToolStatePageContent* sxToolStatePageContent() const;
    SX::Viewer::IToolStateRectMark* sxToolStateRectMark() const;
    SX::Viewer::IToolStateShape* sxToolStateShape() const;
    SX::Viewer::IToolStateSelectText* sxToolStateSelectText() const;
    SX::Viewer::IToolStateTracker* sxToolStateTracker() const;
    SX::Viewer::IToolStateInk* sxToolStateInk() const;
    SX::Viewer::IToolStateEraser* sxToolStateEraser() const;

    // Brings the engine's viewer to mode; when it is there already the engine reports nothing, so the
    // provider's cached tool state is replayed.
    void ensureSxViewerToolMode(int mode);
    void ensureSxToolPage(unsigned page);

    // ---- the selection, a mirror of the engine's

    // Rebuilds the selection from the tool state; announces it only when the objects changed.
    void updateSelection();
    void scheduleUpdateSelection();
    // Clears the selection in the engine (a marked region first, when there is one).
    void clearSelection();
    // select(page, object, flag, false) for each object; clearFirst clears just before the first.
    void selectObjects(unsigned page, const QList<SX::IRefObject*>& objects, bool flag, bool clearFirst);
    int indexOfSelected(SX::IRefObject* object) const;
    bool isSelected(SX::IRefObject* object) const;
    // A copy that shares the objects and their cached properties.
    ToolSelection toolSelection() const;
    // A deep copy: the cached properties cloned, so that later reads leave it as it is.
    ToolSelection cloneSelection() const;
    int selectedObjectsCount() const;
    // The OR of the selected objects' kind bits (SX::ObjectTypes); 0 when nothing is selected.
    quint64 selectedObjectTypes() const;

    // ---- what is under the mouse

    // Borrowed; null when none.
    SX::IRefObject* annotUnderCursor() const;
    // A new reference; null when none.
    SX::ObjPtr<SX::IRefObject> contentObjectUnderCursor() const;
    int pageUnderCursor() const;
    // Forgets the object under the cursor when it is object; null forgets both.
    void clearObjectUnderCursor(SX::IRefObject* object);
    // Outlines an unselected object under the idle mouse, or removes the outline.
    void updateObjectUnderCursorOutline();
    QRect annotViewRect(SX::IRefObject* annot, int page) const;
    QRect contentObjectViewRect(SX::IRefObject* object, int page) const;
    QPoint lastMousePos() const;
    QPoint leftPressPos() const;
    bool isDragThresholdPassed() const;

    // ---- the tracker

    Enums::TrackerZone trackerZoneAtViewPos(const SX::sx_point& viewPos) const;
    bool isOverTracker(const SX::sx_point& viewPos) const;
    // Resize, rotate and shape handles.
    static bool isHandleZone(Enums::TrackerZone zone);
    virtual CursorsProvider::CursorType cursorForTrackerZone(const SX::sx_point& viewPos) const;
    // Sets the engine tracker's look for the current tool state.
    void updateTrackerStyle();
    // The cursor the last refresh chose.
    CursorsProvider::CursorType cursorType() const;

    // ---- coordinates

    // The engine centres a canvas smaller than its window; view = offset + canvas - scroll.
    QPoint canvasOffset() const;
    SX::sx_point mapViewToCanvas(const SX::sx_point& viewPos) const;
    SX::sx_point mapCanvasToView(const SX::sx_point& canvasPos) const;
    // -1 where there is no page.
    int pageIndexAtViewPos(const SX::sx_point& viewPos) const;
    // (0, 0) for a page that is not there, or a bad page while the page-content tool runs.
    SX::sx_point mapViewToPage(const SX::sx_point& viewPos, int page) const;
    SX::sx_point mapPageToView(const SX::sx_point& pagePos, int page) const;
    SX::sx_rect mapViewRectToPage(const SX::sx_rect& viewRect, int page) const;
    SX::sx_rect mapPageRectToView(const SX::sx_rect& pageRect, int page) const;
    // Annotation space to page space (zoom 1, 72 dpi); the identity for a page that is not there.
    SX::sx_matrix pageMatrix(int page) const;
    SX::sx_matrix inversePageMatrix(int page) const;
    double devicePixelRatio() const;
    bool isPageEditable(int page) const;

    // Overlays over the native viewer, drawn by the viewer host.
    void drawOverlayRects(const QRect& groupRect, const QList<QRect>& childRects);
    void drawOverlayRect(const QRect& rect);
    void clearOverlayRects();
    void drawSelectionRect(const QRect& rect);
    void clearSelectionRect();
    void clearOverlayPixmap();
    void clearOverlayCircle();

protected:
    DocWrapper* doc = nullptr;
    SX::Viewer::IViewer* sxViewer = nullptr;
    SX::Viewer::ICanvas* sxCanvas = nullptr;
    // Filled only by updateSelection.
    ToolSelection selection;
    // The zone at the last mouse position.
    Enums::TrackerZone trackerZoneUnderCursor = Enums::TrackerZone::None;

    // The cursor follows the mouse, the tracker and the hand through this deferred refresh.
    void scheduleCursorRefresh();
    void scheduleObjectUnderCursorUpdate();
    void refreshCursor();

private:
    void onKeyboardEvent(SX::Viewer::IViewerEvent_KeyboardActivity* event);
    bool isValidPage(int page) const;
    bool isMappablePage(int page) const;

    class Private;
    friend class Private;
    std::unique_ptr<Private> d;
    ToolModesProvider* m_provider = nullptr;
    Enums::ToolType m_toolType = Enums::ToolType::Null;
    // Borrowed from the engine's viewer, valid while it keeps that tool state.
    SX::Viewer::IToolState* m_sxToolState = nullptr;
    int m_sxToolStateMode = -1;
};
