#pragma once
// The common base of a document's tool modes. A tool mode is the program's side of one family of the
// engine viewer's editing tools: it keeps the program's picture of the engine's tool state in step,
// answers the viewer's input and maps between view and page coordinates. This base serves the
// plain mode that runs while no editing tool is chosen; the modes of each kind override what they
// serve. Mouse points are view pixels (device pixels of the engine's window). GUI thread only.

#include "shared/enums.h"

#include <sx/sxbase.h>

#include <QObject>
#include <QPoint>

namespace SX {
struct IRefObject;
namespace Viewer {
struct IViewer;
struct ICanvas;
struct IToolState;
struct IViewerEvent;
} // namespace Viewer
} // namespace SX

class DocWrapper;
class ToolModesProvider;

class AbstractToolMode : public QObject {
public:
    // Without a provider the mode stands alone: it reaches no engine and maps nothing.
    explicit AbstractToolMode(ToolModesProvider* provider = nullptr);
    ~AbstractToolMode() override;

    // Starts serving a tool; a repeated call for the tool already served does nothing.
    virtual void begin(Enums::ToolType toolType);
    // Stops serving: forgets the engine's tool state and the forced hand.
    virtual void onEndToolMode();
    virtual void select(unsigned page, SX::IRefObject* object, bool navigate, bool replace);

    // Each answers whether the tool mode handled the input; unhandled input goes to the engine.
    virtual bool onMouseMove(const QPoint& point);
    virtual void onMouseLeave();
    virtual bool onLeftMouseDown(const QPoint& point, bool ctrl);
    virtual bool onLeftMouseUp(const QPoint& point);
    virtual bool onLeftMouseDoubleclick(const QPoint& point);
    virtual bool onEscapePressed();
    // An engine viewer event, inside the engine's callback: a tool mode may mark it handled or cancel
    // the engine's own handling before the engine goes on.
    virtual bool onSxViewerEvent(SX::Viewer::IViewerEvent* event);
    // The engine's report (or the cached replay) of its tool state; tells the provider.
    virtual void onSxToolStateChanged(SX::Viewer::IToolState* state);
    // The engine viewer mode (SX::Viewer::tool_mode) a tool of this mode runs on.
    virtual int sxToolModeForToolType(Enums::ToolType toolType) const;
    // The engine object kinds (SX::ObjectTypes bits) this mode picks under the cursor.
    virtual quint64 acceptedObjectKinds() const;
    virtual bool isIdle() const;

    // Panning: forced while the middle button is held, whatever the tool.
    virtual void setForcedHandMode(bool on);
    virtual bool isForcedHandMode() const;
    virtual void startHandDrag(const QPoint& point);
    virtual void stopHandDrag(const QPoint& point);
    bool isHandDragActive() const;

    Enums::ToolType toolType() const;
    ToolModesProvider* provider() const;
    SX::Viewer::IToolState* sxToolState() const;
    // The tool state when it is of that engine mode, else null.
    SX::Viewer::IToolState* sxToolStateOf(int sxToolMode) const;

    // Brings the engine's viewer to mode; when it is there already the engine reports nothing, so the
    // provider's cached tool state is replayed.
    void ensureSxViewerToolMode(int mode);
    void ensureSxToolPage(unsigned page);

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
    bool isPageEditable(int page) const;

protected:
    DocWrapper* doc = nullptr;
    SX::Viewer::IViewer* sxViewer = nullptr;
    SX::Viewer::ICanvas* sxCanvas = nullptr;

private:
    bool isValidPage(int page) const;
    bool isMappablePage(int page) const;

    ToolModesProvider* m_provider = nullptr;
    Enums::ToolType m_toolType = Enums::ToolType::Null;
    // Borrowed from the engine's viewer, valid while it keeps that tool state.
    SX::Viewer::IToolState* m_sxToolState = nullptr;
    int m_sxToolStateMode = -1;
    bool m_forcedHandMode = false;
    QPoint m_handDragStart;
    QPoint m_leftPressPos;
};
