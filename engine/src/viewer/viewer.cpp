/*
 * Runs the document viewer as a Win32 child window: it places the pages on a pixel canvas, scrolls
 * and zooms a window over it, and turns messages into painting, tool input and program events.
 * View changes share one path: capture() notes the old state, the sizes, zoom, rectangles or
 * offsets change, and commit() clamps, finds the visible pages and raises an event for each kind
 * of difference. Document changes may come from other threads, so they are only posted and handled
 * later in the window procedure. The window holds a reference on its viewer, given back when it is
 * destroyed.
 */
#include "viewerimpl.h"

namespace pdfcore {
namespace viewing {

// Guards g_windows and the writes to a viewer's m_core, since onDocumentChange reads both from
// whatever thread changed the document. That hook already holds the document's mutex when it takes
// this one, so locking a document mutex while holding g_registry could deadlock.
std::mutex g_registry;                      // below every document mutex
std::map<HWND, ViewerImpl*> g_windows;
bool g_classRegistered = false;
std::atomic<uint64_t> g_nextId{1};

// ---- the window procedure and the registry

ViewerImpl* viewerOf(HWND h)
{
    std::lock_guard<std::mutex> lock(g_registry);
    auto it = g_windows.find(h);
    return it == g_windows.end() ? nullptr : it->second;
}

LRESULT viewerProc(HWND h, UINT msg, WPARAM wp, LPARAM lp)
{
    // The viewer pointer given to CreateWindowExW arrives here. Registering it now lets the later
    // creation messages, such as WM_SIZE, reach the viewer before CreateWindowExW has returned;
    // m_hwnd must be set first because procedure() uses it.
    if (msg == WM_NCCREATE) {
        auto* cs = reinterpret_cast<CREATESTRUCTW*>(lp);
        auto* v = static_cast<ViewerImpl*>(cs->lpCreateParams);
        v->m_hwnd = h;
        std::lock_guard<std::mutex> lock(g_registry);
        g_windows[h] = v;
    }
    ViewerImpl* v = viewerOf(h);
    // Messages sent before WM_NCCREATE or after windowDestroyed() removed the entry have no viewer
    // and get the default handling.
    if (!v)
        return DefWindowProcW(h, msg, wp, lp);
    // No exception may leave a window procedure, as Windows' own frames lie above it. A failed
    // message is logged and answered with 0.
    try {
        return v->procedure(msg, wp, lp);
    } catch (SX::IException* e) {
        Log::write(Log::Error, QStringLiteral("viewer message 0x%1: %2")
                                   .arg(msg, 0, 16)
                                   .arg(QString::fromWCharArray(e->get_Message())));
    } catch (...) {
        Log::write(Log::Error, QStringLiteral("viewer message 0x%1 failed").arg(msg, 0, 16));
    }
    return 0;
}

// A change of a document (any thread, under its mutex): its viewers repaint soon.
void onDocumentChange(DocCore* core)
{
    std::lock_guard<std::mutex> lock(g_registry);
    for (auto& entry : g_windows) {
        ViewerImpl* v = entry.second;
        // The flag merges bursts: ten edits before the viewer gets to its queue post one message,
        // and docChanged() clears the flag again. Posting rather than sending matters, because the
        // caller holds the document mutex and must not wait for the window's thread, which may
        // want it.
        if (v->m_core.get() == core && !v->m_changePosted.exchange(true))
            PostMessageW(entry.first, kMsgDocChanged, 0, 0);
    }
}

// ---- viewer

ViewerImpl::ViewerImpl()
{
    using namespace SX;
    // Every mode gets its tool up front, so a tool state keeps its settings while another mode is
    // active. set_ToolMode() accepts just the modes found in m_tools, so a new mode must be listed
    // here too.
    for (int mode : {tool_mode_none, tool_mode_custom, tool_mode_tracker, tool_mode_cropper, tool_mode_rect_mark,
                     tool_mode_select_text, tool_mode_snapshot, tool_mode_lens, tool_mode_text_box, tool_mode_stylus,
                     tool_mode_measure, tool_mode_page_content, tool_mode_annot, tool_mode_free_text, tool_mode_ink,
                     tool_mode_eraser, tool_mode_shape}) {
        Tool* t = createTool(this, mode);
        m_tools[mode] = t;
        m_toolOwners.emplace_back(t);
    }
}

ViewerImpl::~ViewerImpl()
{
    if (m_marking)
        m_marking->Release();
    if (m_viewable)
        m_viewable->Release();
}

// Hands an event to the program's sink and tells whether it was cancelled. An exception from the
// handler is logged and goes no further; without a sink, or once the window is gone, the event
// counts as not cancelled.
bool ViewerImpl::raise(IViewerEvent& e)
{
    if (!m_sink || !m_alive)
        return false;
    AddRef();   // a handler may destroy the window
    try {
        m_sink->OnEvent(&e);
    } catch (SX::IException* ex) {
        Log::write(Log::Error, QStringLiteral("viewer event %1 handler: %2")
                                   .arg(e.get_Type())
                                   .arg(QString::fromWCharArray(ex->get_Message())));
    } catch (...) {
        Log::write(Log::Error, QStringLiteral("viewer event %1 handler failed").arg(e.get_Type()));
    }
    // Kept in a local because the Release below may delete the viewer; no member may be touched
    // after it.
    const bool cancelled = e.get_Cancelled();
    Release();
    return cancelled;
}

// Sizes and structGen are read under one lock so that they describe the same document state.
// docChanged() compares the stored generation later to tell a structural change from one that
// needs only a repaint.
void ViewerImpl::reloadSizes()
{
    m_sizes.clear();
    if (!m_viewable)
        return;
    std::lock_guard<std::recursive_mutex> lock(m_core->mutex);
    const unsigned n = m_viewable->get_PageCount();
    m_sizes.resize(n);
    for (unsigned i = 0; i < n; ++i)
        m_viewable->GetPageSize(i, &m_sizes[i]);
    m_structGen = m_core->structGen;
}

// Computes each shown page's rectangle in canvas pixels at the current scale, then the canvas
// size. m_rects stays indexed by page number; collapsed pages keep an empty rectangle and take no
// room. Offsets are not adjusted here, so callers follow with restore() or clampOffsets().
void ViewerImpl::layoutPages()
{
    const double s = scale();
    const int g = gap();
    const int m = static_cast<int>(m_active.sideMargin);
    const size_t n = m_sizes.size();
    m_rects.assign(n, QRect());
    std::vector<size_t> shown;
    for (size_t i = 0; i < n; ++i)
        if (!collapsed(i))
            shown.push_back(i);
    auto w = [&](size_t i) { return static_cast<int>(std::lround(m_sizes[i].width * s)); };
    auto h = [&](size_t i) { return static_cast<int>(std::lround(m_sizes[i].height * s)); };
    int contentW = 2 * m;
    int y = g;
    if (m_layout == SX::layout_facing) {
        int maxL = 0, maxR = 0;
        // Left and right follow the place among the shown pages, not the page number: collapsing
        // one page moves those after it to the other side.
        for (size_t k = 0; k < shown.size(); ++k)
            (k % 2 ? maxR : maxL) = std::max(k % 2 ? maxR : maxL, w(shown[k]));
        const int gl = g / 2;
        // Pages meet at a common spine. With side margin 20, gap 10 and widths 100 and 80, gl is 5
        // and centre 125: the left page starts at 20, the right one at 130 and ends at 210, and
        // contentW becomes 230. For an odd gap of 7 the halves are 3 and 4.
        const int centre = m + maxL + gl;
        for (size_t k = 0; k < shown.size(); k += 2) {
            const size_t l = shown[k];
            int rowH = h(l);
            m_rects[l] = QRect(centre - gl - w(l), y, w(l), h(l));
            if (k + 1 < shown.size()) {
                const size_t r = shown[k + 1];
                m_rects[r] = QRect(centre + (g - gl), y, w(r), h(r));
                rowH = std::max(rowH, h(r));
            }
            y += rowH + g;
        }
        contentW += maxL + (maxR > 0 ? g + maxR : 0);
    } else {
        int colW = 0;
        for (size_t i : shown)
            colW = std::max(colW, w(i));
        for (size_t i : shown) {
            m_rects[i] = QRect(m + (colW - w(i)) / 2, y, w(i), h(i));
            y += h(i) + g;
        }
        contentW += colW;
    }
    // The canvas is never smaller than the window. Spare width is split to centre the pages:
    // content of 230 in a window of 400 moves them right by 85. Spare height stays below the last
    // page.
    m_cw = std::max(m_ww, contentW);
    m_ch = std::max(m_wh, y);
    const int dx = (m_cw - contentW) / 2;
    if (dx > 0)
        for (size_t i : shown)
            m_rects[i].translate(dx, 0);
}

// Finds the zoom at which the largest shown row or page fits the window, according to m_fit. It
// uses only page sizes and window size, not m_rects, so it can run before layoutPages().
double ViewerImpl::fitZoom() const
{
    const double R = m_active.resolution;
    const int g = gap();
    const int m = static_cast<int>(m_active.sideMargin);
    double rowPt = 0, tallPt = 0;
    std::vector<size_t> shown;
    for (size_t i = 0; i < m_sizes.size(); ++i)
        if (!collapsed(i))
            shown.push_back(i);
    for (size_t k = 0; k < shown.size(); ++k) {
        tallPt = std::max(tallPt, m_sizes[shown[k]].height);
        if (m_layout == SX::layout_facing) {
            if (k % 2 == 0)
                rowPt = std::max(rowPt, m_sizes[shown[k]].width +
                                            (k + 1 < shown.size() ? m_sizes[shown[k + 1]].width : 0.0));
        } else {
            rowPt = std::max(rowPt, m_sizes[shown[k]].width);
        }
    }
    // With no shown page there is nothing to fit, and dividing by zero is avoided by keeping the
    // present zoom.
    if (rowPt <= 0 || tallPt <= 0)
        return m_zoom;
    const double rowGap = (m_layout == SX::layout_facing && shown.size() > 1) ? g : 0;
    // Margins and gaps are fixed pixels that do not grow with the zoom, so they come off before
    // dividing. Window 800, margin 20 and a page 612 points wide give 760 / 612 = 1.242 pixels per
    // point, which at resolution 96 is a zoom of 0.931. The floor of 1 keeps the result positive
    // in a tiny window.
    const double sw = std::max(1.0, m_ww - 2.0 * m - rowGap) / rowPt;
    const double sh = std::max(1.0, m_wh - 2.0 * g) / tallPt;
    double s = m_fit == SX::fit_width ? sw : m_fit == SX::fit_height ? sh : std::min(sw, sh);
    return std::clamp(s * 72.0 / R, 0.1, 10.0);
}

// Notes which page point, in unscaled page units, lies under a window point, so that restore() can
// put it back there after the scale or the rectangles changed. A negative page means the nearest
// shown page is looked up.
Anchor ViewerImpl::anchorAt(int vx, int vy, int page) const
{
    Anchor a;
    a.vx = vx;
    a.vy = vy;
    const int cx = m_hoff + vx, cy = m_voff + vy;
    if (page < 0) {
        long best = -1;
        for (size_t i = 0; i < m_rects.size(); ++i) {
            if (collapsed(i))
                continue;
            const QRect& r = m_rects[i];
            const long dy = cy < r.top() ? r.top() - cy : cy > r.bottom() ? cy - r.bottom() : 0;
            const long dx = cx < r.left() ? r.left() - cx : cx > r.right() ? cx - r.right() : 0;
            // Vertical distance weighs far more than horizontal, so the nearer row wins first: a
            // page 3 pixels away vertically and 500 sideways scores 300500 and beats one straight
            // above at 4 pixels, which scores 400000.
            const long d = dy * 100000 + dx;
            if (best < 0 || d < best) {
                best = d;
                page = static_cast<int>(i);
            }
            if (d == 0)
                break;
        }
    }
    if (page < 0 || page >= static_cast<int>(m_rects.size()))
        return a;
    a.page = page;
    const double k = 1.0 / scale();
    a.px = (cx - m_rects[page].x()) * k;
    a.py = (cy - m_rects[page].y()) * k;
    return a;
}

// The reverse of anchorAt(), run on the new rectangles. A page at x 20 with px 100 at scale 2,
// wanted at window x 400, gives 20 + 200 - 400 = -180, which clamping turns into 0; near the
// canvas edges the point therefore cannot stay exactly in place.
void ViewerImpl::restore(const Anchor& a)
{
    if (a.page >= 0 && a.page < static_cast<int>(m_rects.size())) {
        const double s = scale();
        m_hoff = static_cast<int>(std::lround(m_rects[a.page].x() + a.px * s)) - a.vx;
        m_voff = static_cast<int>(std::lround(m_rects[a.page].y() + a.py * s)) - a.vy;
    }
    clampOffsets();
}

// Offsets run from 0 to canvas minus window: a canvas of 1000 in a window of 400 allows 0 to 600.
// The canvas size must be current, so layoutPages() comes first.
void ViewerImpl::clampOffsets()
{
    m_hoff = std::clamp(m_hoff, 0, std::max(0, m_cw - m_ww));
    m_voff = std::clamp(m_voff, 0, std::max(0, m_ch - m_wh));
}

void ViewerImpl::relayout(bool keepAnchor)
{
    // The point at the window's centre is the one kept. It must be taken before the zoom and the
    // rectangles change, since it is computed from the old ones. No event is raised here: callers
    // wrap this in capture() and commit().
    const Anchor a = anchorAt(m_ww / 2, m_wh / 2);
    const double before = m_zoom;
    if (m_fit != SX::fit_none)
        m_zoom = fitZoom();
    if (m_zoom != before && m_painted)
        m_zoomChanged.start();
    layoutPages();
    if (keepAnchor)
        restore(a);
    else
        clampOffsets();
}

// Scrolls as little as needed so that a page stays the current one after the window changed size.
// With whole set, the page is brought into view even when it is still current.
void ViewerImpl::keepPage(int page, bool whole)
{
    if (page < 0 || page >= static_cast<int>(m_rects.size()) || collapsed(static_cast<size_t>(page)))
        return;
    // Between pages of equal visible area the kept one stays current.
    m_tieKeeps = page;
    computeVisible();
    if (!whole && m_current == page)
        return;
    const QRect& r = m_rects[static_cast<size_t>(page)];
    const int g = gap();
    auto span = [g](int offset, int start, int length, int view) {
        // When the page and a gap on both sides fit, each offset that shows all of it is allowed.
        // A page at 1000 with length 300, gap 10 and view 500 gives the range 810 to 990, so an
        // offset of 700 becomes 810 and one of 900 stays.
        if (length + 2 * g <= view)
            return std::clamp(offset, start + length + g - view, start - g);
        return std::clamp(offset, start, start + length - view);
    };
    m_voff = span(m_voff, r.y(), r.height(), m_wh);
    m_hoff = span(m_hoff, r.x(), r.width(), m_ww);
    clampOffsets();
}

ViewState ViewerImpl::capture() const
{
    ViewState s;
    s.zoom = m_zoom;
    s.fit = m_fit;
    s.layout = m_layout;
    s.hoff = m_hoff;
    s.voff = m_voff;
    s.cw = m_cw;
    s.ch = m_ch;
    s.ww = m_ww;
    s.wh = m_wh;
    s.visible = m_visible;
    s.current = m_current;
    return s;
}

// Lists the shown pages that touch the window and picks the current one: the page with the largest
// visible area, unless m_tieKeeps or m_wantedCurrent decides otherwise.
void ViewerImpl::computeVisible()
{
    m_visible.clear();
    const QRect window(m_hoff, m_voff, m_ww, m_wh);
    long long bestArea = -1;
    int best = 0;
    for (size_t i = 0; i < m_rects.size(); ++i) {
        if (collapsed(i))
            continue;
        const QRect r = m_rects[i].intersected(window);
        if (r.isEmpty())
            continue;
        m_visible.push_back(static_cast<int>(i));
        const long long area = static_cast<long long>(r.width()) * r.height();
        // Among equal areas the lower page number wins, as only a larger area replaces it.
        // m_tieKeeps overrides this: with pages 3 and 4 equally visible and m_tieKeeps at 4, page
        // 4 is chosen.
        if (area > bestArea || (area == bestArea && static_cast<int>(i) == m_tieKeeps)) {
            bestArea = area;
            best = static_cast<int>(i);
        }
    }
    // A page the program went to stays current while any of it is visible, even if a neighbour
    // shows more, as happens near the document's end where the page cannot reach the top.
    if (m_wantedCurrent >= 0 && std::find(m_visible.begin(), m_visible.end(), m_wantedCurrent) != m_visible.end())
        best = m_wantedCurrent;
    // When no page is visible, for instance in a window without area, the last current page is
    // kept; it falls back to 0 only for an empty document.
    if (bestArea >= 0)
        m_current = best;
    else if (m_sizes.empty())
        m_current = 0;
}

// Ends every view change: brings offsets, visible pages and scroll bars into line, then raises
// what differs from before. The caller must have taken before ahead of its first change, or the
// difference goes unreported.
void ViewerImpl::commit(const ViewState& before)
{
    clampOffsets();
    computeVisible();
    m_tieKeeps = -1;
    m_forms.relocate();
    if (m_hwnd) {
        for (int bar : {SB_HORZ, SB_VERT}) {
            SCROLLINFO si{};
            si.cbSize = sizeof(si);
            si.fMask = SIF_ALL;
            si.nMin = 0;
            si.nMax = bar == SB_HORZ ? m_cw : m_ch;
            si.nPage = static_cast<UINT>(bar == SB_HORZ ? m_ww : m_wh);
            si.nPos = bar == SB_HORZ ? m_hoff : m_voff;
            SetScrollInfo(m_hwnd, bar, &si, TRUE);
        }
        InvalidateRect(m_hwnd, nullptr, FALSE);
    }
    // Taken once, ahead of the first handler. A handler that scrolls or zooms commits its own
    // change, and the comparisons below still describe this one.
    const ViewState now = capture();
    if (now.zoom != before.zoom || now.fit != before.fit || now.layout != before.layout)
        raisePlain(SX::viewer_event_change_layout);
    if (now.hoff != before.hoff || now.voff != before.voff || now.cw != before.cw || now.ch != before.ch ||
        now.ww != before.ww || now.wh != before.wh)
        raisePlain(SX::viewer_event_change_scroll);
    if (now.visible != before.visible)
        raisePlain(SX::viewer_event_change_page_visibility);
    if (now.current != before.current) {
        ActPageEvent e(static_cast<unsigned>(now.current));
        raise(e);
    }
}

void ViewerImpl::setZoomAbout(double zoom, int vx, int vy)
{
    const ViewState before = capture();
    const Anchor a = anchorAt(vx, vy);
    // A zoom chosen directly ends the fit mode; otherwise the next relayout would overwrite it
    // with fitZoom().
    m_fit = SX::fit_none;
    const double z = std::clamp(zoom, 0.1, 10.0);
    if (z != m_zoom && m_painted)
        m_zoomChanged.start();
    m_zoom = z;
    layoutPages();
    restore(a);
    commit(before);
}

void ViewerImpl::scrollTo(int h, int v, bool byViewer)
{
    // Scrolls that the viewer starts itself can be cancelled by the program. The question comes
    // before capture(), so whatever the handler changes is not reported a second time by this
    // commit.
    if (byViewer && raisePlain(SX::viewer_event_scroll_canvas))
        return;
    const ViewState before = capture();
    // A vertical scroll away from the page given to gotoPage() ends its claim to be current.
    // Sideways scrolling keeps it, and so does the scroll gotoPage() makes itself.
    if (!m_goingToPage && v != m_voff)
        m_wantedCurrent = -1;
    m_hoff = h;
    m_voff = v;
    commit(before);
    // The content moved under a resting mouse without any mouse message, so the program gets a
    // refresh at the last known position.
    if (byViewer && m_mouseInside) {
        MouseEvent e(SX::mouse_act_refresh, m_mouseX, m_mouseY, false);
        raise(e);
    }
}

void ViewerImpl::checkPage(unsigned page) const
{
    if (page >= m_sizes.size())
        fail(SX::SxErrorOutOfRange, "page index out of range");
}

// Brings a point of a page, given in unscaled units from its upper left, to the window's top with
// one gap above it. A page at y 1200 with y 100 at scale 2 and gap 10 scrolls to 1390. The
// horizontal offset changes only when the page lies wholly to the left or right of the window.
void ViewerImpl::gotoPage(unsigned page, double x, double y)
{
    checkPage(page);
    const double s = scale();
    const QRect& r = m_rects[page];
    const int g = gap();
    int h = m_hoff;
    const int left = static_cast<int>(std::lround(r.x() + x * s)) - g;
    if (r.right() < m_hoff || r.left() >= m_hoff + m_ww)
        h = left;
    // Clears the flag on every way out, including an exception; if it stayed set, later scrolls
    // would no longer release m_wantedCurrent.
    struct Going {
        bool& flag;
        ~Going() { flag = false; }
    } going{m_goingToPage};
    m_goingToPage = true;
    m_wantedCurrent = static_cast<int>(page);
    scrollTo(h, static_cast<int>(std::lround(r.y() + y * s)) - g, false);
}

void ViewerImpl::docChanged()
{
    // Cleared before the generation is read, so that a change arriving from now on posts a new
    // message instead of being lost.
    m_changePosted = false;
    if (!m_core)
        return;
    uint64_t gen;
    {
        // The lock covers the read alone. Relayout() raises events, and the program's handlers
        // should not run under the document mutex.
        std::lock_guard<std::recursive_mutex> lock(m_core->mutex);
        gen = m_core->structGen;
    }
    if (gen != m_structGen)
        Relayout(0, 1);
    else if (m_hwnd)
        InvalidateRect(m_hwnd, nullptr, FALSE);
}


// ---- the procedure

LRESULT ViewerImpl::procedure(UINT msg, WPARAM wp, LPARAM lp)
{
    switch (msg) {
    case WM_PAINT:
        paintMessage();
        return 0;
    case WM_ERASEBKGND: {
        if (QPainter* p = PainterFromHdc(reinterpret_cast<HDC>(wp)))
            p->fillRect(QRect(0, 0, m_ww, m_wh), qcolor(m_active.background));
        return 1;
    }
    case WM_SIZE:
        resized(LOWORD(static_cast<std::uintptr_t>(lp)), HIWORD(static_cast<std::uintptr_t>(lp)));
        return 0;
    case WM_SETCURSOR:
        SetCursor(LoadCursorW(nullptr, IDC_ARROW));
        return 1;
    case WM_NCHITTEST:
        return HTCLIENT;
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
        mouse(msg, wp, lp);
        return 0;
    case WM_MOUSEWHEEL:
        wheel(wp, lp);
        return 0;
    case WM_CAPTURECHANGED:
        // Another window took the mouse, so the button release may never arrive and the gesture is
        // abandoned. m_releasingCapture excludes the viewer's own release of the capture.
        if (reinterpret_cast<HWND>(lp) != m_hwnd && !m_releasingCapture && currentTool()->dragging())
            currentTool()->cancelGesture();
        return 0;
    case WM_MOUSELEAVE: {
        m_mouseInside = false;
        MouseEvent e(SX::mouse_act_leave, m_mouseX, m_mouseY, false);
        raise(e);
        return 0;
    }
    case WM_KEYDOWN:
    case WM_KEYUP:
        key(msg, wp, lp);
        return 0;
    case WM_CHAR:
        character(static_cast<unsigned>(wp));
        return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        if (TextEditor* editor = currentTool()->activeEditor())
            editor->focus(msg == WM_SETFOCUS);
        return 0;
    case WM_DESTROY:
        windowDestroyed();
        return 0;
    case kMsgTile:
        // Many tiles may finish between two paints; the first one invalidates the window and the
        // others are covered by the same paint. paintMessage() resets the flag.
        if (!m_tilePosted) {
            m_tilePosted = true;
            InvalidateRect(m_hwnd, nullptr, FALSE);
        }
        return 0;
    case kMsgDocChanged:
        docChanged();
        return 0;
    default:
        return DefWindowProcW(m_hwnd, msg, wp, lp);
    }
}

void ViewerImpl::paintMessage()
{
    PAINTSTRUCT ps{};
    // BeginPaint and EndPaint run even when there is no painter: they validate the update region,
    // without which Windows would keep sending WM_PAINT.
    HDC hdc = BeginPaint(m_hwnd, &ps);
    if (QPainter* p = PainterFromHdc(hdc)) {
        const RECT& r = ps.rcPaint;
        QRect clip(r.left, r.top, r.right - r.left, r.bottom - r.top);
        if (clip.isEmpty())
            clip = QRect(0, 0, m_ww, m_wh);
        paint(*p, clip);
    }
    EndPaint(m_hwnd, &ps);
    m_tilePosted = false;
}

void ViewerImpl::resized(int width, int height)
{
    const ViewState before = capture();
    m_ww = width;
    m_wh = height;
    // In a fit mode the zoom follows the window, so the centre is held. Otherwise the offsets stay
    // as they are and only get clamped; keepPage() then holds on to the page that was current.
    relayout(m_fit != SX::fit_none);
    keepPage(before.current, m_fit == SX::fit_page || m_fit == SX::fit_height);
    commit(before);
}

void ViewerImpl::character(unsigned ch)
{
    // Printable characters go to an active editor; those of a cancelled key are dropped.
    const bool drop = m_dropChar;
    // Cleared before any other test, so one cancelled key drops a single character at most.
    m_dropChar = false;
    TextEditor* editor = currentTool()->activeEditor();
    if (drop || !editor || ch < 0x20 || ch == 0x7F)
        return;
    // Characters above 0xFFFF come as two messages. The high half waits for the low one: 0xD83D
    // and then 0xDE00 combine to 0x1F600. A low half without a high one is ignored, and an
    // ordinary character in between discards the waiting half.
    if (ch >= 0xD800 && ch < 0xDC00) {
        m_highSurrogate = ch;
        return;
    }
    unsigned code = ch;
    if (ch >= 0xDC00 && ch < 0xE000) {
        if (!m_highSurrogate)
            return;
        code = 0x10000 + ((m_highSurrogate - 0xD800) << 10) + (ch - 0xDC00);
    }
    m_highSurrogate = 0;
    editor->typed(std::wstring(1, static_cast<wchar_t>(code)));
}

void ViewerImpl::windowDestroyed()
{
    if (!m_alive)
        return;
    // Detaching comes first, while m_alive and the sink still stand: DetachDocument() does nothing
    // on a dead viewer, and its events could no longer reach the program.
    if (m_viewable)
        DetachDocument();
    m_alive = false;
    m_sink = nullptr;
    TilePool::instance().removeViewer(m_id);
    {
        std::lock_guard<std::mutex> lock(g_registry);
        g_windows.erase(m_hwnd);
    }
    m_timerOwner.reset();
    Release();   // the window's reference
}

// ---- IViewer

int ViewerImpl::get_ToolMode()
{
    return op("IViewer::get_ToolMode", [&] { return m_toolMode; });
}

void ViewerImpl::set_ToolMode(int mode)
{
    op("IViewer::set_ToolMode", [&] {
        auto it = m_tools.find(mode);
        if (it == m_tools.end())
            fail(SX::SxErrorInvalidParam, "unknown tool mode");
        if (mode == m_toolMode)
            return;
        m_forms.commitEditor();
        m_pressed = false;
        Tool* old = currentTool();
        old->cancelGesture();
        // Ending the gesture, like left() below, can run program handlers. They may destroy the
        // window or switch to this very mode, so both are checked again after each step.
        if (!m_alive || m_toolMode == mode)
            return;
        old->left();
        if (!m_alive || m_toolMode == mode)
            return;
        // Switched before entered() and the report, so that a handler of the change already sees
        // the new mode.
        m_toolMode = mode;
        Tool* now = it->second;
        now->entered();
        now->report(SX::sx_tool_change);
        repaint();
    });
}

IToolState* ViewerImpl::get_ToolState()
{
    return op("IViewer::get_ToolState", [&] { return currentTool()->state(); });
}

ICanvas* ViewerImpl::get_Canvas()
{
    return op("IViewer::get_Canvas", [&]() -> ICanvas* { return &m_canvas; });
}

void ViewerImpl::GetWindowSize(unsigned* width, unsigned* height)
{
    op("IViewer::GetWindowSize", [&] {
        if (width)
            *width = static_cast<unsigned>(m_ww);
        if (height)
            *height = static_cast<unsigned>(m_wh);
    });
}

void ViewerImpl::Invalidate(bool pages, bool annots)
{
    op("IViewer::Invalidate", [&] {
        // The tiles stay on screen, marked stale, until their replacements arrive.
        if ((pages || annots) && m_core)
            ++m_core->viewGen;
        if (m_hwnd)
            InvalidateRect(m_hwnd, nullptr, FALSE);
        raisePlain(SX::viewer_event_invalidate);
    });
}

// Rereads the page sizes and rebuilds the layout. Bit 1 of flags keeps the current page's point at
// the window's upper left corner in place; without it the offsets are merely clamped. The first
// argument is not used.
void ViewerImpl::Relayout(unsigned, unsigned flags)
{
    op("IViewer::Relayout", [&] {
        const ViewState before = capture();
        const Anchor a = anchorAt(0, 0, m_current < static_cast<int>(m_rects.size()) ? m_current : -1);
        const size_t count = m_sizes.size();
        reloadSizes();
        // With pages added or removed, the remembered number may stand for a different page.
        if (m_sizes.size() != count)
            m_wantedCurrent = -1;
        if (m_fit != SX::fit_none)
            m_zoom = fitZoom();
        layoutPages();
        if ((flags & 1) && a.page >= 0 && a.page < static_cast<int>(m_sizes.size()) && !collapsed(a.page))
            restore(a);
        else
            clampOffsets();
        commit(before);
    });
}

unsigned ViewerImpl::get_PageCount()
{
    return op("IViewer::get_PageCount", [&] { return static_cast<unsigned>(m_sizes.size()); });
}

IViewerSettings* ViewerImpl::get_Settings()
{
    return op("IViewer::get_Settings", [&]() -> IViewerSettings* { return &m_settings; });
}

IViewerConfig* ViewerImpl::get_Config()
{
    return op("IViewer::get_Config", [&]() -> IViewerConfig* { return &m_config; });
}

void ViewerImpl::AttachDocument(IViewableDocument* document)
{
    op("IViewer::AttachDocument", [&] {
        auto* impl = dynamic_cast<ViewableDocumentImpl*>(document);
        if (!impl)
            fail(SX::SxErrorInvalidParam, "not a viewable document of this engine");
        if (m_viewable)
            DetachDocument();
        const ViewState before = capture();
        document->AddRef();
        m_viewable = document;
        {
            // Written under g_registry because onDocumentChange() compares m_core from other
            // threads.
            std::lock_guard<std::mutex> lock(g_registry);
            m_core = impl->core();
        }
        m_forms.setWindow(m_hwnd);
        m_forms.setShowField([this](int page, const QRectF& box) {
            m_canvas.ShowRect(static_cast<unsigned>(page), SX::sx_rect{box.x(), box.y(), box.width(), box.height()}, 1, 0);
        });
        m_forms.attach(m_core);
        reloadSizes();
        m_hoff = m_voff = 0;
        relayout(false);
        commit(before);
        raisePlain(SX::viewer_event_attach_doc);
    });
}

void ViewerImpl::DetachDocument()
{
    op("IViewer::DetachDocument", [&] {
        if (!m_viewable)
            return;
        // Editing ends with the document.
        currentTool()->left();
        // Ending the editing may have run handlers that detached the document or destroyed the
        // window.
        if (!m_viewable || !m_alive)
            return;
        const ViewState before = capture();
        TilePool::instance().dropTiles(m_id);
        m_forms.attach(nullptr);
        // Moved to a local so that the viewer's members are already empty when its reference on
        // the document is released.
        IViewableDocument* doc = m_viewable;
        {
            std::lock_guard<std::mutex> lock(g_registry);
            m_core.reset();
        }
        m_viewable = nullptr;
        m_sizes.clear();
        m_rects.clear();
        m_structGen = 0;
        if (m_marking) {
            m_marking->Release();
            m_marking = nullptr;
            m_markingPage = -1;
        }
        doc->Release();
        layoutPages();
        commit(before);
        raisePlain(SX::viewer_event_detach_doc);
    });
}

SX::Graphics::IBitmapData* ViewerImpl::GetPageThumb(unsigned page, unsigned width, unsigned height)
{
    return op("IViewer::GetPageThumb", [&]() -> SX::Graphics::IBitmapData* {
        if (!m_core)
            fail(SX::SxErrorInvalidUse, "no document attached");
        if (width == 0 || height == 0)
            fail(SX::SxErrorInvalidParam, "empty thumbnail size");
        PageLists lists;
        std::vector<FieldBox> fields;
        // Read once, so that collecting the field boxes and drawing them follow the same options
        // even if these change meanwhile.
        const unsigned options = m_settings.drawOptions.load();
        acquirePageListsUnlocked(
            m_core,
            [&](DocCore& core) {
                core.checkOpen();
                pdf_obj* pageObj = nullptr;
                fzCall([&](fz_context* c) {
                    if (static_cast<int>(page) < pdf_count_pages(c, core.pdf))
                        pageObj = pdf_lookup_page_obj(c, core.pdf, static_cast<int>(page));
                });
                if (!pageObj)
                    fail(SX::SxErrorOutOfRange, "page index out of range");
                return pageObj;
            },
            &lists, nullptr,
            [&](DocCore&, pdf_obj* pageObj, int) {
                if (options & (SX::draw_opt_highlight_fields | SX::draw_opt_highlight_req_fields))
                    fzCall([&](fz_context* c) { fields = fieldBoxes(c, pageObj); });
            });
        const fz_rect shown = fz_transform_rect(lists.box, lists.ctm);
        const double w = std::max(0.1f, shown.x1 - shown.x0), h = std::max(0.1f, shown.y1 - shown.y0);
        // The smaller ratio keeps the proportions: a 612 by 792 page in a 200 by 200 box is scaled
        // by 0.2525 to about 154.5 by 200. The minimum of 0.1 above prevents a division by zero
        // for a page without area.
        const double f = std::min(width / w, height / h);
        // The page's corner is moved to the origin before scaling; in the other order the shift
        // would need scaling too.
        fz_matrix m = fz_concat(lists.ctm, fz_translate(-shown.x0, -shown.y0));
        m = fz_concat(m, fz_scale(static_cast<float>(f), static_cast<float>(f)));
        return renderPageLists(lists, rgbColor(255, 255, 255), fromFz(m), 0, &fields, options, m_active.highlightMode);
    });
}

// ---- IWinViewer

HWND WinViewerImpl::get_Window()
{
    return v->op("IWinViewer::get_Window", [&] { return v->m_hwnd; });
}

IViewer* WinViewerImpl::get_Viewer()
{
    return v->op("IWinViewer::get_Viewer", [&]() -> IViewer* {
        v->AddRef();
        return v;
    });
}

ISystemClipboard* WinViewerImpl::get_SystemClipboard()
{
    return v->op("IWinViewer::get_SystemClipboard", [&]() -> ISystemClipboard* { return &v->m_clipboard; });
}

void WinViewerImpl::set_EventSink(IViewerEvents* sink)
{
    // Null is accepted after the window is gone: the program drops its sink late.
    if (!sink && !v->m_alive) {
        v->m_sink = nullptr;
        return;
    }
    v->op("IWinViewer::set_EventSink", [&] { v->m_sink = sink; });
}

void WinViewerImpl::set_AutoFocus(bool on)
{
    v->op("IWinViewer::set_AutoFocus", [&] { v->m_autoFocus = on; });
}

void WinViewerImpl::set_FollowLinks(bool on)
{
    v->op("IWinViewer::set_FollowLinks", [&] { v->m_followLinks = on; });
}

void WinViewerImpl::set_CtrlWheelZoom(bool on)
{
    v->op("IWinViewer::set_CtrlWheelZoom", [&] { v->m_ctrlWheelZoom = on; });
}

// ---- settings

#define PDFCORE_SETTING(Type, getter, setter, field)                                                              \
    Type SettingsImpl::getter() { return v->op("IViewerSettings::" #getter, [&] { return stored.field; }); }      \
    void SettingsImpl::setter(Type value) { v->op("IViewerSettings::" #setter, [&] { stored.field = value; }); }

// These accessors work on stored only. The viewer lays out and paints from m_active, which takes
// over the stored values in Apply(), so several settings can change with a single relayout.
PDFCORE_SETTING(unsigned, get_Resolution, set_Resolution, resolution)
PDFCORE_SETTING(unsigned, get_SideMargin, set_SideMargin, sideMargin)
PDFCORE_SETTING(int, get_ViewMode, set_ViewMode, viewMode)
#undef PDFCORE_SETTING

#define PDFCORE_SETTER(Type, setter, field)                                                                        \
    void SettingsImpl::setter(Type value) { v->op("IViewerSettings::" #setter, [&] { stored.field = value; }); }

PDFCORE_SETTER(int, set_PageSpacing, spacing)
PDFCORE_SETTER(int, set_PageBorderWidth, border)
PDFCORE_SETTER(int, set_PageShadowWidth, shadow)
PDFCORE_SETTER(int, set_KeyScrollStep, keyStep)
PDFCORE_SETTER(int, set_HighResDelay, highResDelay)
PDFCORE_SETTER(const SX::sx_color&, set_BackgroundColor, background)
PDFCORE_SETTER(const SX::sx_color&, set_MarkingColor, marking)
PDFCORE_SETTER(const SX::sx_color&, set_PageColor, page)
PDFCORE_SETTER(int, set_ColorMode, colorMode)
#undef PDFCORE_SETTER

void SettingsImpl::set_DrawOptions(unsigned options)
{
    // Kept outside stored: it does not wait for Apply(), and GetPageThumb() reads it directly.
    v->op("IViewerSettings::set_DrawOptions", [&] { drawOptions = options; });
}

void SettingsImpl::Apply()
{
    v->op("IViewerSettings::Apply", [&] {
        // fitZoom() divides by the resolution.
        if (stored.resolution == 0)
            fail(SX::SxErrorInvalidParam, "resolution 0");
        // Compared before m_active is overwritten below; afterwards the two would always be equal.
        const bool pageColorChanged = std::memcmp(&stored.page, &v->m_active.page, sizeof(SX::sx_color)) != 0;
        const ViewState before = v->capture();
        v->m_active = stored;
        if (!stored.formsEnabled)
            v->m_forms.commitEditor();
        if (pageColorChanged)
            TilePool::instance().dropTiles(v->m_id);
        v->relayout(true);
        v->commit(before);
        v->raisePlain(SX::viewer_event_change_config);
    });
}

bool FormFillingImpl::get_Enabled()
{
    return v->op("IFormFillingSettings::get_Enabled", [&] { return v->m_settings.stored.formsEnabled; });
}

void FormFillingImpl::set_Enabled(bool on)
{
    // Goes into the same stored settings as the others and waits for Apply(), which also commits
    // an open form editor when filling is turned off.
    v->op("IFormFillingSettings::set_Enabled", [&] { v->m_settings.stored.formsEnabled = on; });
}

int FormFillingImpl::get_HighlightMode()
{
    return v->op("IFormFillingSettings::get_HighlightMode", [&] { return v->m_settings.stored.highlightMode; });
}

void FormFillingImpl::set_HighlightMode(int mode)
{
    v->op("IFormFillingSettings::set_HighlightMode", [&] { v->m_settings.stored.highlightMode = mode; });
}

} // namespace viewing

SX::Viewer::IWinViewer* createWinViewer(double left, double top, double width, double height, wynwin::HWND parent,
                                        unsigned)
{
    using namespace viewing;
    // Rounding a NaN or an infinity to an integer has no defined value, so such rectangles are
    // refused before anything is created.
    for (double d : {left, top, width, height})
        if (!std::isfinite(d))
            fail(SX::SxErrorInvalidParam, "rectangle is not finite");
    if (!parent || !IsWindow(parent))
        fail(SX::SxErrorInvalidParam, "the viewer needs a parent window");
    // Done with the first viewer: one window class and one change hook serve all viewers, and the
    // hook finds them through g_windows.
    if (!g_classRegistered) {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof(wc);
        wc.style = CS_DBLCLKS;
        wc.lpfnWndProc = &viewerProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = kClassName;
        if (!RegisterClassExW(&wc))
            fail(SX::SxErrorSystem, "cannot register the viewer window class");
        g_classRegistered = true;
        DocCore::changeHook = &onDocumentChange;
        // The class goes with the application, after its last window.
        qAddPostRoutine([] {
            // Resetting the flag lets a later application object in the same process register the
            // class again.
            UnregisterClassW(kClassName, GetModuleHandleW(nullptr));
            g_classRegistered = false;
        });
    }
    auto* v = new ViewerImpl;
    // Paired with the removeViewer() in windowDestroyed(), or with the one just below when no
    // window could be created.
    TilePool::instance().addViewer();
    HWND h = CreateWindowExW(0, kClassName, L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN,
                             static_cast<int>(std::lround(left)), static_cast<int>(std::lround(top)),
                             static_cast<int>(std::lround(width)), static_cast<int>(std::lround(height)), parent,
                             nullptr, GetModuleHandleW(nullptr), v);
    if (!h) {
        TilePool::instance().removeViewer(v->m_id);
        v->m_alive = false;
        v->Release();
        fail(SX::SxErrorSystem, "cannot create the viewer window");
    }
    RECT r{};
    GetClientRect(h, &r);
    const ViewState before = v->capture();
    // No sink is set yet, so the first layout and visibility are computed directly, without
    // commit() and its events.
    v->m_ww = r.right - r.left;
    v->m_wh = r.bottom - r.top;
    v->layoutPages();
    v->computeVisible();
    (void)before;
    // The returned interface is a member of the viewer and is valid only as long as the viewer
    // lives.
    return &v->m_win;
}

} // namespace pdfcore

#ifdef PDFCORE_TEST_HOOKS
// Test and benchmark hooks, compiled in test builds only.

// Locks (lock != 0) or unlocks the document's mutex on the calling thread.
extern "C" SX_API void pdfcoreTestLockDocument(SX::Viewer::IViewableDocument* doc, int lock)
{
    auto* impl = dynamic_cast<pdfcore::ViewableDocumentImpl*>(doc);
    if (!impl)
        return;
    // The mutex is recursive, so each lock needs an unlock of its own on the same thread.
    if (lock)
        impl->core()->mutex.lock();
    else
        impl->core()->mutex.unlock();
}

// True when the viewer's last paint showed every visible tile rendered from the current document.
extern "C" SX_API int pdfcoreTestViewerComplete(SX::Viewer::IWinViewer* viewer)
{
    auto* win = dynamic_cast<pdfcore::viewing::WinViewerImpl*>(viewer);
    return win && win->viewer()->m_complete ? 1 : 0;
}

// The viewer's tiles of a page in the tile cache, at any zoom; -1 while tiles are on their way.
extern "C" SX_API int pdfcoreTestViewerTiles(SX::Viewer::IWinViewer* viewer, int page)
{
    auto* win = dynamic_cast<pdfcore::viewing::WinViewerImpl*>(viewer);
    if (!win)
        return 0;
    const uint64_t id = win->viewer()->m_id;
    // Asked before counting, since a count taken while tiles are still being rendered would be too
    // low.
    if (pdfcore::TilePool::instance().pending(id) > 0)
        return -1;
    std::vector<std::pair<pdfcore::TileKey, QImage>> tiles;
    pdfcore::TilePool::instance().otherScales(id, page, -1, &tiles);
    return static_cast<int>(tiles.size());
}
#endif
