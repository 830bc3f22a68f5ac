/*
 * Keeps a tool mode in step with the engine viewer and translates positions between view, canvas
 * and page. begin records the tool and asks the viewer for the matching engine mode; the resulting
 * tool state comes in through onSxToolStateChanged, which stores it with its mode number and tells
 * the provider. The typed state getters and the page checks read that stored pair until
 * onEndToolMode drops it. Calls into the viewer, the canvas and the tool state go through
 * SX::guarded, so a failing call yields a fallback value. Overlays leave as signals of the viewer
 * host, and deferred work as timer starts.
 */
#include "core/abstracttoolmode.h"
#include "core/abstracttoolmode_p.h"

#include "core/docwrapper.h"
#include "core/mapper.h"
#include "core/toolmodesprovider.h"
#include "core/viewerhostwidget.h"
#include "shared/logging.h"
#include "sx/sxconvert.h"
#include "sx/sxexceptions.h"
#include "sx/sxglobal.h"
#include "sx/sxutils.h"

#include <sx/sxenums.h>
#include <sx/sxpdf.h>
#include <sx/sxroot.h>
#include <sx/sxviewer.h>

#include <algorithm>
#include <cmath>

// Makes the three timers as children of q but leaves them unconnected; the AbstractToolMode
// constructor attaches their handlers.
AbstractToolMode::Private::Private(AbstractToolMode* q) : q(q)
{
    auto timer = [q] {
        auto* t = new QTimer(q);
        t->setInterval(0);
        t->setSingleShot(true);
        return t;
    };
    selectionTimer = timer();
    objectUnderCursorTimer = timer();
    cursorTimer = timer();
}

AbstractToolMode::Private::~Private()
{
    releaseObjectFinder();
}

// Clears the pointer after the release, so that a later call finds it null and returns. Both
// onEndToolMode and the destructor can therefore call this.
void AbstractToolMode::Private::releaseObjectFinder()
{
    if (objectFinder.isNull())
        return;
    objectFinder.release();
    objectFinder.clear();
}

AbstractToolMode::AbstractToolMode(ToolModesProvider* provider)
    : QObject(provider)
    , d(new Private(this))
    , m_provider(provider)
{
    // The document, viewer and canvas are looked up once and kept as plain pointers. Without a
    // provider they stay null, which is why the methods below test them before use.
    doc = provider ? provider->docWrapper() : nullptr;
    sxViewer = doc ? doc->sxViewer() : nullptr;
    if (SX::Viewer::IViewer* viewer = sxViewer)
        sxCanvas = SX::guarded(QStringLiteral("sxViewer->get_Canvas()"), [viewer] { return viewer->get_Canvas(); }, nullptr);
    connect(d->selectionTimer, &QTimer::timeout, this, [this] { updateSelection(); });
    connect(d->objectUnderCursorTimer, &QTimer::timeout, this, [this] { d->onObjectUnderCursorUpdateTimerTimeout(); });
    connect(d->cursorTimer, &QTimer::timeout, this, [this] { refreshCursor(); });
}

AbstractToolMode::~AbstractToolMode()
{
    // The timers go here and are not left to QObject's child cleanup, which runs only after d is
    // already destroyed, while their handlers still use d.
    delete d->selectionTimer;
    delete d->objectUnderCursorTimer;
    delete d->cursorTimer;
}

void AbstractToolMode::begin(Enums::ToolType toolType)
{
    // The base mode serves no tool while not current, so going back to no tool must still reach
    // the engine, or the engine's last tool would stay on and nothing would be announced.
    if (toolType == m_toolType && toolType != Enums::ToolType::Null)
        return;
    // Set before the engine is asked to switch: when the viewer is already in the mode, the cached
    // state is replayed inside the next call, and whoever the provider notifies then must read the
    // new tool.
    m_toolType = toolType;
    ensureSxViewerToolMode(sxToolModeForToolType(toolType));
    // A tool change inside one mode runs begin alone, so the hand also ends here.
    setForcedHandMode(isHandTool(toolType));
}

void AbstractToolMode::onEndToolMode()
{
    // Runs while the tool state is still held; the pointer is dropped just below.
    clearSelection();
    clearOverlayCircle();
    clearOverlayPixmap();
    qCDebug(lcTools) << "Clear state and set all tools to nullptr";
    m_sxToolState = nullptr;
    m_sxToolStateMode = -1;
    // With the tool back at Null, the next begin gets past its early return even when it is given
    // the same tool again.
    m_toolType = Enums::ToolType::Null;
    setForcedHandMode(false);
    d->leftPressPos = QPoint();
    d->finderPage = -1;
    d->releaseObjectFinder();
    clearObjectUnderCursor(nullptr);
}

void AbstractToolMode::select(unsigned, SX::IRefObject*, bool, bool) {}

bool AbstractToolMode::onLeftMouseDoubleclick(const QPoint&)
{
    return false;
}

bool AbstractToolMode::onDeletePressed()
{
    return false;
}

bool AbstractToolMode::moveTextCursor(unsigned, unsigned)
{
    return false;
}

void AbstractToolMode::onCharFormatApplied(SX::IRefObject*) {}

void AbstractToolMode::onSxToolStateChanged(SX::Viewer::IToolState* state)
{
    // The mode is reset to -1 before it is read, so a null state never stays paired with the mode
    // number of the state before it.
    m_sxToolState = state;
    m_sxToolStateMode = -1;
    if (!state) {
        qCWarning(lcTools) << "SxToolState is null";
    } else {
        m_sxToolStateMode = SX::guarded(QStringLiteral("sxToolState->get_ToolMode()"), [state] { return state->get_ToolMode(); }, -1);
        qCInfo(lcTools) << "SxTool changed:" << SX::Debug::toolModeToString(m_sxToolStateMode);
    }
    // Comes last, so that listeners asking for the tool state find the pointer and its mode
    // already updated. A null state is announced too.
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
    // A null point stands for no press: onEndToolMode resets leftPressPos to QPoint(), which makes
    // that half of the test true again.
    return d->handDragStart.isNull() && d->leftPressPos.isNull();
}

void AbstractToolMode::setForcedHandMode(bool on)
{
    // An unchanged value stops here, so repeated calls, such as one from begin at a tool change,
    // cause no needless cursor refresh.
    if (on == d->forcedHandMode)
        return;
    qCDebug(lcTools) << "new value:" << on;
    d->forcedHandMode = on;
    scheduleCursorRefresh();
}

bool AbstractToolMode::isForcedHandMode() const
{
    return d->forcedHandMode;
}

bool AbstractToolMode::isHandDragActive() const
{
    return !d->handDragStart.isNull();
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
    // The static_casts in the typed getters rest on this comparison, since the pointer alone does
    // not tell which interface it is. With tool_mode_ink stored, sxToolStateInk returns the state
    // and sxToolStateShape returns null.
    return m_sxToolState && m_sxToolStateMode == sxToolMode ? m_sxToolState : nullptr;
}

SX::Viewer::IToolStateAnnot* AbstractToolMode::sxToolStateAnnot() const
{
    return static_cast<SX::Viewer::IToolStateAnnot*>(sxToolStateOf(SX::Viewer::tool_mode_annot));
}

SX::Viewer::IToolStateFreeText* AbstractToolMode::sxToolStateFreeText() const
{
    return static_cast<SX::Viewer::IToolStateFreeText*>(sxToolStateOf(SX::Viewer::tool_mode_free_text));
}

SX::Viewer::IToolStatePageContent* AbstractToolMode::sxToolStatePageContent() const
{
    return static_cast<SX::Viewer::IToolStatePageContent*>(sxToolStateOf(SX::Viewer::tool_mode_page_content));
}

SX::Viewer::IToolStateRectMark* AbstractToolMode::sxToolStateRectMark() const
{
    return static_cast<SX::Viewer::IToolStateRectMark*>(sxToolStateOf(SX::Viewer::tool_mode_rect_mark));
}

SX::Viewer::IToolStateShape* AbstractToolMode::sxToolStateShape() const
{
    return static_cast<SX::Viewer::IToolStateShape*>(sxToolStateOf(SX::Viewer::tool_mode_shape));
}

SX::Viewer::IToolStateSelectText* AbstractToolMode::sxToolStateSelectText() const
{
    return static_cast<SX::Viewer::IToolStateSelectText*>(sxToolStateOf(SX::Viewer::tool_mode_select_text));
}

SX::Viewer::IToolStateTracker* AbstractToolMode::sxToolStateTracker() const
{
    return static_cast<SX::Viewer::IToolStateTracker*>(sxToolStateOf(SX::Viewer::tool_mode_tracker));
}

SX::Viewer::IToolStateInk* AbstractToolMode::sxToolStateInk() const
{
    return static_cast<SX::Viewer::IToolStateInk*>(sxToolStateOf(SX::Viewer::tool_mode_ink));
}

SX::Viewer::IToolStateEraser* AbstractToolMode::sxToolStateEraser() const
{
    return static_cast<SX::Viewer::IToolStateEraser*>(sxToolStateOf(SX::Viewer::tool_mode_eraser));
}

void AbstractToolMode::ensureSxViewerToolMode(int mode)
{
    SX::Viewer::IViewer* viewer = sxViewer;
    if (!viewer)
        return;
    // If the mode cannot be read, -1 is used in its place.
    const int current = SX::guarded(QStringLiteral("sxViewer->get_ToolMode()"), [viewer] { return viewer->get_ToolMode(); }, -1);
    if (current == mode) {
        qCInfo(lcTools) << "sxViewer is already in" << SX::Debug::toolModeToString(mode)
                        << "invoke onSxToolStateChanged(cachedSxToolState)";
        onSxToolStateChanged(m_provider ? m_provider->cachedSxToolState() : nullptr);
        return;
    }
    qCInfo(lcTools).nospace() << "invoke sxViewer->set_ToolMode(" << SX::Debug::toolModeToString(mode)
                              << ") because current sxToolMode is " << SX::Debug::toolModeToString(current);
    // On this path m_sxToolState is not touched here; it keeps the earlier state until
    // onSxToolStateChanged is called with the new one.
    SX::guarded(QStringLiteral("sxViewer->set_ToolMode()"), [viewer, mode] { viewer->set_ToolMode(mode); });
}

void AbstractToolMode::ensureSxToolPage(unsigned page)
{
    SX::Viewer::IToolState* state = m_sxToolState;
    if (!state)
        return;
    // A failed read gives -1, which matches no real page index, so the page is then set anyway.
    const int current = SX::guarded(QStringLiteral("sxToolState->get_Page()"), [state] { return state->get_Page(); }, -1);
    if (current == int(page))
        return;
    qCDebug(lcTools) << " - invoke sxToolState->set_Page(" << page << ") because current sxPage is:" << current;
    qCInfo(lcTools) << "SetToolPage:" << page;
    SX::guarded(QStringLiteral("AbstractToolMode::ensureSxToolPage"), [state, page] { state->set_Page(page); });
}

// Works out the margin on the left and top, separately for the two axes. A window of 1000 x 800
// with a canvas of 600 x 1200 gives (200, 0): half of the 400 spare pixels across, and nothing
// down, where the canvas is taller. A missing viewer or canvas, or a failed size call, gives (0,
// 0).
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
    // The sizes are cast to int before subtracting, because unsigned 800 - 1200 would wrap to a
    // huge number instead of giving the -400 that max turns into 0.
    return {std::max(0, (int(windowWidth) - int(canvasWidth)) / 2), std::max(0, (int(windowHeight) - int(canvasHeight)) / 2)};
}

namespace {

// Reads the canvas's scroll position; the two axes are read separately, so one that fails counts
// as 0 without losing the other.
QPoint scrollOf(SX::Viewer::ICanvas* canvas)
{
    if (!canvas)
        return {};
    const int h = SX::guarded(QStringLiteral("sxCanvas->get_HorzOffset()"), [canvas] { return canvas->get_HorzOffset(); }, 0);
    const int v = SX::guarded(QStringLiteral("sxCanvas->get_VertOffset()"), [canvas] { return canvas->get_VertOffset(); }, 0);
    return {h, v};
}

} // namespace

// Adds the scroll and takes off the centring margin. With a margin of 200 and no scroll, view x
// 250 becomes canvas x 50; with no margin and a scroll of 300 it becomes 550.
SX::sx_point AbstractToolMode::mapViewToCanvas(const SX::sx_point& viewPos) const
{
    const QPoint shift = scrollOf(sxCanvas) - canvasOffset();
    return {viewPos.x + shift.x(), viewPos.y + shift.y()};
}

// The inverse of mapViewToCanvas as long as scroll and sizes stay the same: canvas x 50 with a
// margin of 200 goes back to view x 250. Do not keep results across a scroll or a resize.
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
    // The mapper gets canvas coordinates here, although its method speaks of a view position, and
    // they are rounded to whole pixels first.
    return mapper->pageIndexAtViewPos(int(std::lround(c.x)), int(std::lround(c.y)));
}

// For a document of 3 pages, 0 to 2 pass while -1 and 3 fail. The sign is tested before the cast,
// which would turn -1 into a huge unsigned number.
bool AbstractToolMode::isValidPage(int page) const
{
    return doc && page >= 0 && unsigned(page) < doc->pageCount();
}

bool AbstractToolMode::isMappablePage(int page) const
{
    if (!isValidPage(page))
        return false;
    // A bad page is refused only while the page-content state is the stored one; under other tools
    // it still maps.
    return !(sxToolStateOf(SX::Viewer::tool_mode_page_content) && doc->isBadPage(unsigned(page)));
}

// Goes from view to canvas, then through the mapper to the page. The (0, 0) given on failure is
// also a possible real position, so a caller that must tell them apart has to check the page
// first, for example with isPageEditable.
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

// Maps two opposite corners and builds the rectangle from them. For a page that cannot be mapped
// both corners come back as (0, 0), so the result says nothing about the input.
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

SX::sx_matrix AbstractToolMode::pageMatrix(int page) const
{
    // Starts as a literal identity, so the result is defined even when the matrix utility is not
    // available or the page cannot be obtained.
    SX::sx_matrix m{1, 0, 0, 1, 0, 0};
    if (SX::IMatrixUtility* utility = SX::sdkMatrix())
        SX::guarded(QStringLiteral("IMatrixUtility::Identity()"), [&] { utility->Identity(&m); });
    if (!isValidPage(page))
        return m;
    SX::ObjPtr<SX::PDF::IPage> sxPage = SX::Utils::getSxPage(doc->sxPdfDocument(), unsigned(page));
    if (SX::PDF::IPage* p = sxPage.get())
        SX::guarded(QStringLiteral("sxPage->GetPageMatrix()"), [&] { p->GetPageMatrix(1.0, 0, SX::sx_point{0, 0}, 72, &m); });
    return m;
}

// For a page that is not there, pageMatrix has returned the identity, which is its own inverse and
// is passed on. Without the matrix utility the identity is returned too, even for a real page.
SX::sx_matrix AbstractToolMode::inversePageMatrix(int page) const
{
    const SX::sx_matrix m = pageMatrix(page);
    SX::sx_matrix inverse{1, 0, 0, 1, 0, 0};
    if (!isValidPage(page))
        return m;
    if (SX::IMatrixUtility* utility = SX::sdkMatrix())
        SX::guarded(QStringLiteral("IMatrixUtility::Invert()"), [&] { utility->Invert(m, &inverse); });
    return inverse;
}

double AbstractToolMode::devicePixelRatio() const
{
    ViewerHostWidget* host = doc ? doc->viewerHostWidget() : nullptr;
    return host ? host->devicePixelRatioF() : 1.0;
}

// Only emits the host's signal; without a document or host nothing happens. The other overlay
// methods below work the same way.
void AbstractToolMode::drawOverlayRects(const QRect& groupRect, const QList<QRect>& childRects)
{
    if (ViewerHostWidget* host = doc ? doc->viewerHostWidget() : nullptr)
        emit host->drawOverlayRects(groupRect, childRects);
}

void AbstractToolMode::drawOverlayRect(const QRect& rect)
{
    // The null group rectangle means that only the single child rectangle is passed on.
    drawOverlayRects(QRect(), {rect});
}

void AbstractToolMode::clearOverlayRects()
{
    if (ViewerHostWidget* host = doc ? doc->viewerHostWidget() : nullptr)
        emit host->clearOverlayRects();
}

void AbstractToolMode::drawSelectionRect(const QRect& rect)
{
    if (ViewerHostWidget* host = doc ? doc->viewerHostWidget() : nullptr)
        emit host->drawSelectionRect(rect);
}

void AbstractToolMode::clearSelectionRect()
{
    if (ViewerHostWidget* host = doc ? doc->viewerHostWidget() : nullptr)
        emit host->clearSelectionRect();
}

void AbstractToolMode::clearOverlayPixmap()
{
    if (ViewerHostWidget* host = doc ? doc->viewerHostWidget() : nullptr)
        emit host->clearOverlayPixmap();
}

void AbstractToolMode::clearOverlayCircle()
{
    if (ViewerHostWidget* host = doc ? doc->viewerHostWidget() : nullptr)
        emit host->clearOverlayCircle();
}

// Starting a timer that is already pending restarts it, so switching the forced hand on and off
// within one pass of the event loop leads to a single refreshCursor, which sees the final state.
void AbstractToolMode::scheduleCursorRefresh()
{
    d->cursorTimer->start();
}

void AbstractToolMode::scheduleObjectUnderCursorUpdate()
{
    d->objectUnderCursorTimer->start();
}
