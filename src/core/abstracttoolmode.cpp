#include "core/abstracttoolmode.h"

#include "core/docwrapper.h"
#include "core/mapper.h"
#include "core/toolmodesprovider.h"
#include "shared/logging.h"
#include "sx/sxconvert.h"
#include "sx/sxexceptions.h"

#include <sx/sxenums.h>
#include <sx/sxviewer.h>

#include <algorithm>
#include <cmath>

namespace {

const char* sxToolModeName(int mode)
{
    switch (mode) {
    case SX::Viewer::tool_mode_none: return "tool_mode_none";
    case SX::Viewer::tool_mode_custom: return "tool_mode_custom";
    case SX::Viewer::tool_mode_tracker: return "tool_mode_tracker";
    case SX::Viewer::tool_mode_rect_mark: return "tool_mode_rect_mark";
    case SX::Viewer::tool_mode_select_text: return "tool_mode_select_text";
    case SX::Viewer::tool_mode_page_content: return "tool_mode_page_content";
    case SX::Viewer::tool_mode_annot: return "tool_mode_annot";
    case SX::Viewer::tool_mode_free_text: return "tool_mode_free_text";
    case SX::Viewer::tool_mode_ink: return "tool_mode_ink";
    case SX::Viewer::tool_mode_eraser: return "tool_mode_eraser";
    case SX::Viewer::tool_mode_shape: return "tool_mode_shape";
    default: return "tool_mode_other";
    }
}

} // namespace

AbstractToolMode::AbstractToolMode(ToolModesProvider* provider)
    : QObject(provider)
    , m_provider(provider)
{
    doc = provider ? provider->docWrapper() : nullptr;
    sxViewer = doc ? doc->sxViewer() : nullptr;
    if (SX::Viewer::IViewer* viewer = sxViewer)
        sxCanvas = SX::guarded(QStringLiteral("sxViewer->get_Canvas()"), [viewer] { return viewer->get_Canvas(); }, nullptr);
}

AbstractToolMode::~AbstractToolMode() = default;

void AbstractToolMode::begin(Enums::ToolType toolType)
{
    // The base mode serves no tool while not current, so going back to no tool must still reach
    // the engine, or the engine's last tool would stay on and nothing would be announced.
    if (toolType == m_toolType && toolType != Enums::ToolType::Null)
        return;
    m_toolType = toolType;
    ensureSxViewerToolMode(sxToolModeForToolType(toolType));
    if (isHandTool(toolType))
        setForcedHandMode(true);
}

void AbstractToolMode::onEndToolMode()
{
    qCDebug(lcTools) << "Clear state and set all tools to nullptr";
    m_sxToolState = nullptr;
    m_sxToolStateMode = -1;
    m_toolType = Enums::ToolType::Null;
    setForcedHandMode(false);
    m_leftPressPos = QPoint();
}

void AbstractToolMode::select(unsigned, SX::IRefObject*, bool, bool) {}

bool AbstractToolMode::onMouseMove(const QPoint&)
{
    return false;
}

void AbstractToolMode::onMouseLeave() {}

bool AbstractToolMode::onLeftMouseDown(const QPoint&, bool)
{
    return false;
}

bool AbstractToolMode::onLeftMouseUp(const QPoint&)
{
    return false;
}

bool AbstractToolMode::onLeftMouseDoubleclick(const QPoint&)
{
    return false;
}

bool AbstractToolMode::onEscapePressed()
{
    return false;
}

bool AbstractToolMode::onSxViewerEvent(SX::Viewer::IViewerEvent*)
{
    return false;
}

void AbstractToolMode::onSxToolStateChanged(SX::Viewer::IToolState* state)
{
    m_sxToolState = state;
    m_sxToolStateMode = -1;
    if (!state) {
        qCWarning(lcTools) << "SxToolState is null";
    } else {
        m_sxToolStateMode = SX::guarded(QStringLiteral("sxToolState->get_ToolMode()"), [state] { return state->get_ToolMode(); }, -1);
        qCInfo(lcTools) << "SxTool changed:" << sxToolModeName(m_sxToolStateMode);
    }
    if (m_provider)
        m_provider->notifyToolChanged();
}

int AbstractToolMode::sxToolModeForToolType(Enums::ToolType) const
{
    return SX::Viewer::tool_mode_none;
}

quint64 AbstractToolMode::acceptedObjectKinds() const
{
    return 0;
}

bool AbstractToolMode::isIdle() const
{
    return m_handDragStart.isNull() && m_leftPressPos.isNull();
}

void AbstractToolMode::setForcedHandMode(bool on)
{
    if (on == m_forcedHandMode)
        return;
    qCDebug(lcTools) << "new value:" << on;
    m_forcedHandMode = on;
}

bool AbstractToolMode::isForcedHandMode() const
{
    return m_forcedHandMode;
}

void AbstractToolMode::startHandDrag(const QPoint&) {}

void AbstractToolMode::stopHandDrag(const QPoint&) {}

bool AbstractToolMode::isHandDragActive() const
{
    return !m_handDragStart.isNull();
}

Enums::ToolType AbstractToolMode::toolType() const
{
    return m_toolType;
}

ToolModesProvider* AbstractToolMode::provider() const
{
    return m_provider;
}

SX::Viewer::IToolState* AbstractToolMode::sxToolState() const
{
    return m_sxToolState;
}

SX::Viewer::IToolState* AbstractToolMode::sxToolStateOf(int sxToolMode) const
{
    return m_sxToolState && m_sxToolStateMode == sxToolMode ? m_sxToolState : nullptr;
}

void AbstractToolMode::ensureSxViewerToolMode(int mode)
{
    SX::Viewer::IViewer* viewer = sxViewer;
    if (!viewer)
        return;
    const int current = SX::guarded(QStringLiteral("sxViewer->get_ToolMode()"), [viewer] { return viewer->get_ToolMode(); }, -1);
    if (current == mode) {
        qCInfo(lcTools) << "sxViewer is already in" << sxToolModeName(mode)
                        << "invoke onSxToolStateChanged(cachedSxToolState)";
        onSxToolStateChanged(m_provider ? m_provider->cachedSxToolState() : nullptr);
        return;
    }
    qCInfo(lcTools).nospace() << "invoke sxViewer->set_ToolMode(" << sxToolModeName(mode)
                              << ") because current sxToolMode is " << sxToolModeName(current);
    SX::guarded(QStringLiteral("sxViewer->set_ToolMode()"), [viewer, mode] { viewer->set_ToolMode(mode); });
}

void AbstractToolMode::ensureSxToolPage(unsigned page)
{
    SX::Viewer::IToolState* state = m_sxToolState;
    if (!state)
        return;
    const int current = SX::guarded(QStringLiteral("sxToolState->get_Page()"), [state] { return state->get_Page(); }, -1);
    if (current == int(page))
        return;
    qCDebug(lcTools) << " - invoke sxToolState->set_Page(" << page << ") because current sxPage is:" << current;
    qCInfo(lcTools) << "SetToolPage:" << page;
    SX::guarded(QStringLiteral("AbstractToolMode::ensureSxToolPage"), [state, page] { state->set_Page(page); });
}

QPoint AbstractToolMode::canvasOffset() const
{
    SX::Viewer::IViewer* viewer = sxViewer;
    SX::Viewer::ICanvas* canvas = sxCanvas;
    if (!viewer || !canvas)
        return {};
    unsigned windowWidth = 0, windowHeight = 0, canvasWidth = 0, canvasHeight = 0;
    if (!SX::guarded(QStringLiteral("sxViewer->GetWindowSize()"), [&] { viewer->GetWindowSize(&windowWidth, &windowHeight); }) ||
        !SX::guarded(QStringLiteral("sxCanvas->GetSize()"), [&] { canvas->GetSize(&canvasWidth, &canvasHeight); }))
        return {};
    return {std::max(0, (int(windowWidth) - int(canvasWidth)) / 2), std::max(0, (int(windowHeight) - int(canvasHeight)) / 2)};
}

namespace {

QPoint scrollOf(SX::Viewer::ICanvas* canvas)
{
    if (!canvas)
        return {};
    const int h = SX::guarded(QStringLiteral("sxCanvas->get_HorzOffset()"), [canvas] { return canvas->get_HorzOffset(); }, 0);
    const int v = SX::guarded(QStringLiteral("sxCanvas->get_VertOffset()"), [canvas] { return canvas->get_VertOffset(); }, 0);
    return {h, v};
}

} // namespace

SX::sx_point AbstractToolMode::mapViewToCanvas(const SX::sx_point& viewPos) const
{
    const QPoint shift = scrollOf(sxCanvas) - canvasOffset();
    return {viewPos.x + shift.x(), viewPos.y + shift.y()};
}

SX::sx_point AbstractToolMode::mapCanvasToView(const SX::sx_point& canvasPos) const
{
    const QPoint shift = canvasOffset() - scrollOf(sxCanvas);
    return {canvasPos.x + shift.x(), canvasPos.y + shift.y()};
}

int AbstractToolMode::pageIndexAtViewPos(const SX::sx_point& viewPos) const
{
    Mapper* mapper = doc ? doc->mapper() : nullptr;
    if (!mapper)
        return -1;
    const SX::sx_point c = mapViewToCanvas(viewPos);
    return mapper->pageIndexAtViewPos(int(std::lround(c.x)), int(std::lround(c.y)));
}

bool AbstractToolMode::isValidPage(int page) const
{
    return doc && page >= 0 && unsigned(page) < doc->pageCount();
}

bool AbstractToolMode::isMappablePage(int page) const
{
    if (!isValidPage(page))
        return false;
    return !(sxToolStateOf(SX::Viewer::tool_mode_page_content) && doc->isBadPage(unsigned(page)));
}

SX::sx_point AbstractToolMode::mapViewToPage(const SX::sx_point& viewPos, int page) const
{
    Mapper* mapper = doc ? doc->mapper() : nullptr;
    if (!mapper || !isMappablePage(page))
        return {0, 0};
    const SX::sx_point c = mapViewToCanvas(viewPos);
    return SX::fromQPointF(mapper->mapViewToPage(unsigned(page), QPoint(int(std::lround(c.x)), int(std::lround(c.y)))));
}

SX::sx_point AbstractToolMode::mapPageToView(const SX::sx_point& pagePos, int page) const
{
    Mapper* mapper = doc ? doc->mapper() : nullptr;
    if (!mapper || !isMappablePage(page))
        return {0, 0};
    return mapCanvasToView(SX::fromQPoint(mapper->mapPageToView(unsigned(page), SX::toQPointF(pagePos))));
}

SX::sx_rect AbstractToolMode::mapViewRectToPage(const SX::sx_rect& viewRect, int page) const
{
    const SX::sx_point a = mapViewToPage({viewRect.x, viewRect.y}, page);
    const SX::sx_point b = mapViewToPage({viewRect.x + viewRect.width, viewRect.y + viewRect.height}, page);
    return SX::rectFromPoints(a, b);
}

SX::sx_rect AbstractToolMode::mapPageRectToView(const SX::sx_rect& pageRect, int page) const
{
    const SX::sx_point a = mapPageToView({pageRect.x, pageRect.y}, page);
    const SX::sx_point b = mapPageToView({pageRect.x + pageRect.width, pageRect.y + pageRect.height}, page);
    return SX::rectFromPoints(a, b);
}

bool AbstractToolMode::isPageEditable(int page) const
{
    return isMappablePage(page);
}
