#include "viewer.h"

#include "formfill.h"
#include "texteditor.h"
#include "tiles.h"
#include "tools.h"

#include "../core/error.h"
#include "../core/linkitem.h"
#include "../core/log.h"
#include "../core/refobject.h"
#include "../core/root.h"
#include "../core/stubs.h"
#include "../annot/region.h"
#include "../doc/document.h"
#include "../render/bitmap.h"
#include "../render/pagerender.h"
#include "../search/search.h"

#include <wynwin/qtbridge.h>

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>

using namespace wynwin;

namespace pdfcore {

namespace {

using namespace SX::Viewer;

constexpr UINT kMsgTile = WM_APP + 0x101;
constexpr UINT kMsgDocChanged = WM_APP + 0x102;
const wchar_t* const kClassName = L"pdfcore.PageViewer";

class ViewerImpl;

std::mutex g_registry;                      // below every document mutex
std::map<HWND, ViewerImpl*> g_windows;
bool g_classRegistered = false;
std::atomic<uint64_t> g_nextId{1};

QColor qcolor(const SX::sx_color& c)
{
    unsigned char rgba[4];
    colorToRgba(&c, rgba);
    return QColor(rgba[0], rgba[1], rgba[2], rgba[3]);
}

SX::sx_color rgbColor(int r, int g, int b)
{
    SX::sx_color c = {};
    c.tag = SX::color_ti_rgb;
    c.data[0] = static_cast<uint8_t>(r);
    c.data[1] = static_cast<uint8_t>(g);
    c.data[2] = static_cast<uint8_t>(b);
    return c;
}

// ---- events (valid during OnEvent only; never counted)

template <class I>
class Event : public I {
public:
    explicit Event(int type) : m_type(type) {}
    int get_Type() override { return m_type; }
    bool get_Handled() override { return m_handled; }
    void set_Handled(bool handled) override { m_handled = handled; }
    void Cancel() override { m_cancelled = true; }
    bool get_Cancelled() override { return m_cancelled; }

private:
    int m_type;
    bool m_handled = false;
    bool m_cancelled = false;
};

class PlainEvent final : public Event<IViewerEvent> {
public:
    using Event::Event;
};

class ActPageEvent final : public Event<IViewerEvent_ChangeActPage> {
public:
    explicit ActPageEvent(unsigned page) : Event(SX::viewer_event_change_act_page), m_page(page) {}
    unsigned get_PageIndex() override { return m_page; }

private:
    unsigned m_page;
};

class LinkEvent final : public Event<IViewerEvent_Link> {
public:
    explicit LinkEvent(SX::ILinkItem* link) : Event(SX::viewer_event_link), m_link(link) {}
    int get_Attribute() override { return SX::mouse_act_left_up; }
    SX::ILinkItem* get_LinkItem() override
    {
        m_link->AddRef();
        return m_link;
    }

private:
    SX::ILinkItem* m_link;
};

class MouseEvent final : public Event<IViewerEvent_MouseActivity> {
public:
    MouseEvent(unsigned code, int x, int y, bool ctrl)
        : Event(SX::viewer_event_mouse_activity), m_code(code), m_x(x), m_y(y), m_ctrl(ctrl)
    {
    }
    unsigned get_MouseCode() override { return m_code; }
    void GetPosition(int* x, int* y) override
    {
        if (x)
            *x = m_x;
        if (y)
            *y = m_y;
    }
    bool get_Ctrl() override { return m_ctrl; }

private:
    unsigned m_code;
    int m_x, m_y;
    bool m_ctrl;
};

struct KeyState {
    unsigned char key = 0;
    bool pressed = false;
    unsigned repeat = 1;
    bool shift = false, ctrl = false, alt = false, rightCtrl = false, rightAlt = false;
};

class KeyEvent final : public Event<IViewerEvent_KeyboardActivity> {
public:
    explicit KeyEvent(const KeyState& k) : Event(SX::viewer_event_keyboard_activity), m_k(k) {}
    unsigned char get_KeyCode() override { return m_k.key; }
    bool get_Pressed() override { return m_k.pressed; }
    unsigned get_RepeatCount() override { return m_k.repeat; }
    bool get_Shift() override { return m_k.shift; }
    bool get_Ctrl() override { return m_k.ctrl; }
    bool get_Alt() override { return m_k.alt; }
    bool get_RightCtrl() override { return m_k.rightCtrl; }
    bool get_RightAlt() override { return m_k.rightAlt; }

private:
    KeyState m_k;
};

class ToolEvent final : public Event<IViewerEvent_ToolActivity> {
public:
    explicit ToolEvent(IToolState* state) : Event(SX::viewer_event_tool_activity), m_state(state) {}
    IToolState* get_ToolState() override { return m_state; }

private:
    IToolState* m_state;
};

class EditorEvent final : public Event<IViewerEvent_TextEditor> {
public:
    EditorEvent(int kind, IRichTextEditor* editor, const wchar_t* inserted)
        : Event(SX::viewer_event_text_editor), m_kind(kind), m_editor(editor), m_inserted(inserted ? inserted : L"")
    {
    }
    int get_EditorEvent() override { return m_kind; }
    IRichTextEditor* get_Editor() override { return m_editor; }
    const wchar_t* get_InsertedText() override { return m_inserted.c_str(); }

private:
    int m_kind;
    IRichTextEditor* m_editor;
    std::wstring m_inserted;
};

// ---- the viewer's parts: one object, one reference count

template <class I>
class Facet : public I {
public:
    explicit Facet(ViewerImpl* v) : v(v) {}
    unsigned long AddRef() override;
    unsigned long Release() override;
    int get_ObjectKind() override { return SX::object_kind_none; }

protected:
    ViewerImpl* v;
};

struct Settings {
    unsigned resolution = 96;
    unsigned sideMargin = 0;
    int viewMode = 1;
    int spacing = 3;
    int border = 0;
    int shadow = 0;
    int keyStep = 100;
    int highResDelay = 300;
    SX::sx_color background = rgbColor(0xE6, 0xE6, 0xE6);
    SX::sx_color marking = rgbColor(0xFF, 0x00, 0x4F);
    SX::sx_color page = rgbColor(0xFF, 0xFF, 0xFF);
    int colorMode = 0;
    bool formsEnabled = false;
    int highlightMode = 0;
};

class FormFillingImpl final : public Facet<SX::Viewer::StubIFormFillingSettings<>> {
public:
    using Facet::Facet;
    bool get_Enabled() override;
    void set_Enabled(bool on) override;
    int get_HighlightMode() override;
    void set_HighlightMode(int mode) override;
};

class SettingsImpl final : public Facet<SX::Viewer::StubIViewerSettings<>> {
public:
    explicit SettingsImpl(ViewerImpl* v) : Facet(v), forms(v) {}
    unsigned get_Resolution() override;
    void set_Resolution(unsigned dpi) override;
    unsigned get_SideMargin() override;
    void set_SideMargin(unsigned pixels) override;
    int get_ViewMode() override;
    void set_ViewMode(int mode) override;
    unsigned get_DrawOptions() override { return drawOptions.load(); }
    void set_DrawOptions(unsigned options) override;
    void set_PageSpacing(int value) override;
    void set_PageBorderWidth(int value) override;
    void set_PageShadowWidth(int value) override;
    void set_KeyScrollStep(int value) override;
    void set_HighResDelay(int milliseconds) override;
    void set_BackgroundColor(const SX::sx_color& color) override;
    void set_MarkingColor(const SX::sx_color& color) override;
    void set_PageColor(const SX::sx_color& color) override;
    void set_ColorMode(int mode) override;
    IFormFillingSettings* get_FormFilling() override { return &forms; }
    void Apply() override;

    Settings stored;
    std::atomic<unsigned> drawOptions{0x18000};
    FormFillingImpl forms;
};

class ConfigImpl final : public Facet<SX::Viewer::StubIViewerConfig<>> {
public:
    using Facet::Facet;
    unsigned get_Resolution() override { return 96; }
};

class ClipboardImpl final : public Facet<SX::Viewer::StubISystemClipboard<>> {
public:
    using Facet::Facet;
    bool get_CanCut() override;
    bool get_CanCopy() override;
    bool get_CanPaste() override;
    bool Cut() override;
    bool Copy() override;
    bool Paste() override;
    void set_Restrictions(unsigned restrictions) override { this->restrictions = restrictions; }
    unsigned restrictions = 0;
};

class CanvasImpl final : public Facet<SX::Viewer::StubICanvas<>> {
public:
    using Facet::Facet;
    int get_HorzOffset() override;
    void set_HorzOffset(int offset) override;
    int get_VertOffset() override;
    void set_VertOffset(int offset) override;
    void GetSize(unsigned* width, unsigned* height) override;
    double get_Zoom() override;
    void set_Zoom(double zoom) override;
    int get_FitMode() override;
    void set_FitMode(int mode) override;
    int get_PageLayout() override;
    void set_PageLayout(int layout) override;
    unsigned get_CurrentPage() override;
    unsigned get_ItemCount() override;
    unsigned GetItemPage(unsigned item) override;
    void GetPageRect(unsigned page, SX::sx_rect* rect) override;
    int PageAtPoint(const SX::sx_point& canvasPoint) override;
    void CanvasToPage(unsigned page, SX::sx_point* point) override;
    void PageToCanvas(unsigned page, SX::sx_point* point) override;
    void CanvasToPageRect(unsigned page, SX::sx_rect* rect) override;
    void PageToCanvasRect(unsigned page, SX::sx_rect* rect) override;
    void GetPageMatrix(unsigned page, SX::sx_matrix* m) override;
    void GotoPage(unsigned page, double x, double y) override;
    void ShowRect(unsigned page, const SX::sx_rect& rect, unsigned flags, unsigned reserved) override;
    void GotoLink(SX::ILinkItem* link) override;
    SX::Graphics::IRegion* get_MarkedRegion() override;
    void ResetMarking(SX::Graphics::IRegion* region, int page) override;
    bool get_HasTextMarking() override;
    int get_TextMarkingPage() override;
    SX::Graphics::IRegion* GetTextMarking() override;
    SX::IString* get_TextMarkingText() override;
    int get_FirstVisiblePage() override;
    unsigned get_VisiblePageCount() override;
};

class WinViewerImpl final : public Facet<SX::Viewer::StubIWinViewer<>> {
public:
    using Facet::Facet;
    ViewerImpl* viewer() const { return v; }
    HWND get_Window() override;
    IViewer* get_Viewer() override;
    ISystemClipboard* get_SystemClipboard() override;
    void set_EventSink(IViewerEvents* sink) override;
    void set_AutoFocus(bool on) override;
    void set_FollowLinks(bool on) override;
    void set_CtrlWheelZoom(bool on) override;
};

// What events compare before and after a change.
struct ViewState {
    double zoom = 1;
    int fit = 0;
    int layout = 1;
    int hoff = 0, voff = 0, cw = 0, ch = 0, ww = 0, wh = 0;
    std::vector<int> visible;
    int current = 0;
};

struct Anchor {
    int page = -1;
    double px = 0, py = 0;   // page point
    int vx = 0, vy = 0;      // shown at this view point
};

class ViewerImpl final : public RefObject<SX::Viewer::StubIViewer<>>, public ToolHost {
public:
    ViewerImpl();
    ~ViewerImpl() override;

    int get_ToolMode() override;
    void set_ToolMode(int mode) override;
    IToolState* get_ToolState() override;
    ICanvas* get_Canvas() override;
    void GetWindowSize(unsigned* width, unsigned* height) override;
    void Invalidate(bool pages, bool annots) override;
    void Relayout(unsigned page, unsigned flags) override;
    unsigned get_PageCount() override;
    IViewerSettings* get_Settings() override;
    IViewerConfig* get_Config() override;
    void AttachDocument(IViewableDocument* document) override;
    void DetachDocument() override;
    SX::Graphics::IBitmapData* GetPageThumb(unsigned page, unsigned width, unsigned height) override;

    // Runs an operation of the viewer: GUI thread, living window.
    template <class F>
    auto op(const char* name, F&& body) -> decltype(body())
    {
        return guarded(name, [&]() -> decltype(body()) {
            if (!m_alive)
                fail(SX::SxErrorInvalidUse, "the viewer's window is destroyed");
            if (QThread::currentThread() != m_thread)
                fail(SX::SxErrorInvalidUse, "viewers belong to the GUI thread");
            return body();
        });
    }

    LRESULT procedure(UINT msg, WPARAM wp, LPARAM lp);
    void windowDestroyed();

    // What the tools use of the viewer.
    unsigned long hostAddRef() override { return AddRef(); }
    unsigned long hostRelease() override { return Release(); }
    void checkUse() override
    {
        if (!m_alive)
            fail(SX::SxErrorInvalidUse, "the viewer's window is destroyed");
        if (QThread::currentThread() != m_thread)
            fail(SX::SxErrorInvalidUse, "viewers belong to the GUI thread");
    }
    bool hostAlive() const override { return m_alive; }
    unsigned pageCount() const override { return static_cast<unsigned>(m_sizes.size()); }
    int pageAtView(QPointF view) const override;
    QPointF viewToPage(int page, QPointF view) const override;
    QPointF pageToView(int page, QPointF point) const override;
    double pixelsPerPoint() const override { return scale(); }
    double dipScale() const override { return m_active.resolution / 96.0; }
    SX::PDF::IPage* pageObject(unsigned index) override;
    int currentMode() const override { return m_toolMode; }
    bool raiseTool(IToolState* state) override
    {
        ToolEvent e(state);
        return raise(e);
    }
    void raiseDocActivity() override { raisePlain(SX::viewer_event_doc_activity); }
    void repaint() override
    {
        if (m_hwnd && m_alive)
            InvalidateRect(m_hwnd, nullptr, FALSE);
    }
    void captureMouse(bool on) override;
    std::vector<PageChar> pageChars(int page) override;
    void setTextMarking(int page, const std::vector<SX::sx_quad>& quads, const std::wstring& text) override;
    bool raiseEditor(int kind, IRichTextEditor* editor, const wchar_t* inserted) override
    {
        EditorEvent e(kind, editor, inserted);
        return raise(e);
    }
    QImage renderNow(int page, QRect* viewArea) override;
    uint64_t viewGeneration() const override { return m_core ? m_core->viewGen.load() : 0; }
    void paintQuads(QPainter& p, const QRect& pageView, const std::vector<SX::sx_quad>& quads);
    Tool* currentTool() const { return m_tools.at(m_toolMode); }

    // Raises an event; true when a handler cancelled it.
    bool raise(IViewerEvent& e);
    bool raisePlain(int type)
    {
        PlainEvent e(type);
        return raise(e);
    }

    // Layout.
    double scale() const { return m_zoom * m_active.resolution / 72.0; }
    int gap() const { return static_cast<int>(std::lround(m_active.spacing * m_active.resolution / 96.0)); }
    bool collapsed(size_t i) const { return m_sizes[i].width < 1 || m_sizes[i].height < 1; }
    void reloadSizes();
    void layoutPages();
    double fitZoom() const;
    void relayout(bool keepAnchor);
    // After a new window size or fit: the page that was current stays current, shown whole when it
    // fits the window (else filling it), with the least scrolling. whole asks for that also when the
    // page stayed current by itself.
    void keepPage(int page, bool whole);
    Anchor anchorAt(int vx, int vy, int page = -1) const;
    void restore(const Anchor& a);
    void clampOffsets();
    ViewState capture() const;
    void computeVisible();
    void commit(const ViewState& before);
    void setZoomAbout(double zoom, int vx, int vy);
    void scrollTo(int h, int v, bool byViewer);
    void checkPage(unsigned page) const;
    QRect pageRect(unsigned page) const { return m_rects[page]; }
    void gotoPage(unsigned page, double x, double y);

    // Input and painting.
    void mouse(UINT msg, WPARAM wp, LPARAM lp);
    void toolMouse(UINT msg, int x, int y, unsigned keys);
    void toolInput(UINT msg, int x, int y, unsigned keys);
    void key(UINT msg, WPARAM wp, LPARAM lp);
    void viewerKey(int vk, bool ctrl);
    void wheel(WPARAM wp, LPARAM lp);
    void paint(QPainter& p, const QRect& clip);
    SX::ILinkItem* linkAt(int page, double x, double y);
    void followLink(SX::ILinkItem* link);
    void docChanged();

    uint64_t m_id = g_nextId++;
    HWND m_hwnd = nullptr;
    bool m_alive = true;
    QThread* m_thread = QThread::currentThread();
    IViewerEvents* m_sink = nullptr;
    bool m_autoFocus = false, m_followLinks = false, m_ctrlWheelZoom = false;

    WinViewerImpl m_win{this};
    SettingsImpl m_settings{this};
    ConfigImpl m_config{this};
    ClipboardImpl m_clipboard{this};
    CanvasImpl m_canvas{this};
    FormFiller m_forms{this};
    std::map<int, Tool*> m_tools;
    std::vector<std::unique_ptr<Tool>> m_toolOwners;
    int m_toolMode = SX::Viewer::tool_mode_none;
    Settings m_active;

    IViewableDocument* m_viewable = nullptr;
    std::shared_ptr<DocCore> m_core;
    uint64_t m_structGen = 0;
    unsigned m_tileOptions = SX::draw_opt_allow_smooth_lines;   // the draw options the tiles show
    std::atomic<bool> m_changePosted{false};
    std::vector<SX::sx_size> m_sizes;
    std::vector<QRect> m_rects;

    double m_zoom = 1;
    int m_fit = SX::fit_none;
    int m_layout = SX::layout_single;
    int m_hoff = 0, m_voff = 0;
    int m_cw = 0, m_ch = 0;
    int m_ww = 0, m_wh = 0;
    std::vector<int> m_visible;
    int m_current = 0;
    int m_tieKeeps = -1;   // while a new size or fit keeps a page current (keepPage)
    // The page a go-to-page asked for: current while it is in view, even beside a page of which more
    // shows (a short page at the end of the document cannot come to the top), until the view scrolls
    // up or down by other means or the pages change in number.
    int m_wantedCurrent = -1;
    bool m_goingToPage = false;

    SX::Graphics::IRegion* m_marking = nullptr;
    int m_markingPage = -1;
    std::vector<SX::sx_quad> m_textQuads;
    int m_textPage = -1;
    std::wstring m_text;
    bool m_quietText = false;

    bool m_dropChar = false;
    unsigned m_highSurrogate = 0;
    bool m_captured = false, m_releasingCapture = false;
    bool m_mouseInside = false;
    int m_mouseX = 0, m_mouseY = 0;
    bool m_pressed = false;
    QElapsedTimer m_dblClick;   // since the last double click a tool saw; invalid when none
    QPoint m_dblClickAt;
    int m_pressX = 0, m_pressY = 0;
    bool m_tilePosted = false;
    bool m_painted = false;
    bool m_complete = false;   // the last paint had every visible tile, current
    QElapsedTimer m_zoomChanged;
    std::unique_ptr<QObject> m_timerOwner{new QObject};
};

template <class I>
unsigned long Facet<I>::AddRef()
{
    return v->AddRef();
}

template <class I>
unsigned long Facet<I>::Release()
{
    return v->Release();
}

// ---- the window procedure and the registry

ViewerImpl* viewerOf(HWND h)
{
    std::lock_guard<std::mutex> lock(g_registry);
    auto it = g_windows.find(h);
    return it == g_windows.end() ? nullptr : it->second;
}

LRESULT viewerProc(HWND h, UINT msg, WPARAM wp, LPARAM lp)
{
    if (msg == WM_NCCREATE) {
        auto* cs = reinterpret_cast<CREATESTRUCTW*>(lp);
        auto* v = static_cast<ViewerImpl*>(cs->lpCreateParams);
        v->m_hwnd = h;
        std::lock_guard<std::mutex> lock(g_registry);
        g_windows[h] = v;
    }
    ViewerImpl* v = viewerOf(h);
    if (!v)
        return DefWindowProcW(h, msg, wp, lp);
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
        if (v->m_core.get() == core && !v->m_changePosted.exchange(true))
            PostMessageW(entry.first, kMsgDocChanged, 0, 0);
    }
}

// ---- viewer

ViewerImpl::ViewerImpl()
{
    using namespace SX;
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
    const bool cancelled = e.get_Cancelled();
    Release();
    return cancelled;
}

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
        for (size_t k = 0; k < shown.size(); ++k)
            (k % 2 ? maxR : maxL) = std::max(k % 2 ? maxR : maxL, w(shown[k]));
        const int gl = g / 2;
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
    m_cw = std::max(m_ww, contentW);
    m_ch = std::max(m_wh, y);
    const int dx = (m_cw - contentW) / 2;
    if (dx > 0)
        for (size_t i : shown)
            m_rects[i].translate(dx, 0);
}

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
    if (rowPt <= 0 || tallPt <= 0)
        return m_zoom;
    const double rowGap = (m_layout == SX::layout_facing && shown.size() > 1) ? g : 0;
    const double sw = std::max(1.0, m_ww - 2.0 * m - rowGap) / rowPt;
    const double sh = std::max(1.0, m_wh - 2.0 * g) / tallPt;
    double s = m_fit == SX::fit_width ? sw : m_fit == SX::fit_height ? sh : std::min(sw, sh);
    return std::clamp(s * 72.0 / R, 0.1, 10.0);
}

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

void ViewerImpl::restore(const Anchor& a)
{
    if (a.page >= 0 && a.page < static_cast<int>(m_rects.size())) {
        const double s = scale();
        m_hoff = static_cast<int>(std::lround(m_rects[a.page].x() + a.px * s)) - a.vx;
        m_voff = static_cast<int>(std::lround(m_rects[a.page].y() + a.py * s)) - a.vy;
    }
    clampOffsets();
}

void ViewerImpl::clampOffsets()
{
    m_hoff = std::clamp(m_hoff, 0, std::max(0, m_cw - m_ww));
    m_voff = std::clamp(m_voff, 0, std::max(0, m_ch - m_wh));
}

void ViewerImpl::relayout(bool keepAnchor)
{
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
        if (area > bestArea || (area == bestArea && static_cast<int>(i) == m_tieKeeps)) {
            bestArea = area;
            best = static_cast<int>(i);
        }
    }
    if (m_wantedCurrent >= 0 && std::find(m_visible.begin(), m_visible.end(), m_wantedCurrent) != m_visible.end())
        best = m_wantedCurrent;
    if (bestArea >= 0)
        m_current = best;
    else if (m_sizes.empty())
        m_current = 0;
}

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
    if (byViewer && raisePlain(SX::viewer_event_scroll_canvas))
        return;
    const ViewState before = capture();
    if (!m_goingToPage && v != m_voff)
        m_wantedCurrent = -1;
    m_hoff = h;
    m_voff = v;
    commit(before);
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
    m_changePosted = false;
    if (!m_core)
        return;
    uint64_t gen;
    {
        std::lock_guard<std::recursive_mutex> lock(m_core->mutex);
        gen = m_core->structGen;
    }
    if (gen != m_structGen)
        Relayout(0, 1);
    else if (m_hwnd)
        InvalidateRect(m_hwnd, nullptr, FALSE);
}

// ---- input

void ViewerImpl::mouse(UINT msg, WPARAM wp, LPARAM lp)
{
    unsigned act = 0;
    switch (msg) {
    case WM_LBUTTONDOWN: act = SX::mouse_act_left_down; break;
    case WM_LBUTTONUP: act = SX::mouse_act_left_up; break;
    case WM_LBUTTONDBLCLK: act = SX::mouse_act_left_dblclk; break;
    case WM_RBUTTONDOWN: act = SX::mouse_act_right_down; break;
    case WM_RBUTTONUP: act = SX::mouse_act_right_up; break;
    case WM_RBUTTONDBLCLK: act = SX::mouse_act_right_dblclk; break;
    case WM_MBUTTONDOWN: act = SX::mouse_act_middle_down; break;
    case WM_MBUTTONUP: act = SX::mouse_act_middle_up; break;
    default: act = SX::mouse_act_move; break;
    }
    const int x = GET_X_LPARAM(lp), y = GET_Y_LPARAM(lp);
    if (msg == WM_MOUSEMOVE) {
        if (!m_mouseInside) {
            TRACKMOUSEEVENT tme{};
            tme.cbSize = sizeof(tme);
            tme.dwFlags = TME_LEAVE;
            tme.hwndTrack = m_hwnd;
            TrackMouseEvent(&tme);
        }
        m_mouseInside = true;
        m_mouseX = x;
        m_mouseY = y;
    }
    if (msg == WM_LBUTTONDOWN && m_autoFocus)
        SetFocus(m_hwnd);
    MouseEvent e(act | static_cast<unsigned>(wp & 0xFFFF), x, y, (wp & MK_CONTROL) != 0);
    if (raise(e) || !m_alive)
        return;
    toolMouse(msg, x, y, static_cast<unsigned>(wp & 0xFFFF));
}

void ViewerImpl::toolMouse(UINT msg, int x, int y, unsigned keys)
{
    if (m_toolMode == SX::Viewer::tool_mode_none && m_active.formsEnabled &&
        (msg == WM_LBUTTONDOWN || msg == WM_LBUTTONUP || msg == WM_LBUTTONDBLCLK)) {
        m_forms.setWindow(m_hwnd);
        if (m_forms.mouse(msg, QPointF(x, y), keys)) {
            m_pressed = false;
            return;
        }
    }
    if (m_toolMode != SX::Viewer::tool_mode_none) {
        m_pressed = false;
        toolInput(msg, x, y, keys);
        return;
    }
    if (msg == WM_LBUTTONDOWN) {
        m_pressed = true;
        m_pressX = x;
        m_pressY = y;
        return;
    }
    if (msg != WM_LBUTTONUP || !m_pressed)
        return;
    m_pressed = false;
    if (std::abs(x - m_pressX) > 3 || std::abs(y - m_pressY) > 3)
        return;
    const SX::sx_point c{static_cast<double>(x + m_hoff), static_cast<double>(y + m_voff)};
    const int page = m_canvas.PageAtPoint(c);
    if (page < 0)
        return;
    const double k = 1.0 / scale();
    SX::ILinkItem* link = linkAt(page, (c.x - m_rects[page].x()) * k, (c.y - m_rects[page].y()) * k);
    if (!link)
        return;
    LinkEvent e(link);
    const bool cancelled = raise(e);
    if (!cancelled && m_alive && m_followLinks)
        followLink(link);
    link->Release();
}

SX::ILinkItem* ViewerImpl::linkAt(int page, double x, double y)
{
    if (!m_core)
        return nullptr;
    DocLock lock(*m_core);
    SX::ILinkItem* found = nullptr;
    bool local = false;
    int target = -1;
    float tx = 0, ty = 0;
    std::string uri;
    bool hit = false;
    fzCall([&](fz_context* c) {
        fz_page* p = nullptr;
        fz_link* links = nullptr;
        fz_var(p);
        fz_var(links);
        fz_try(c)
        {
            fz_document* doc = reinterpret_cast<fz_document*>(m_core->doc());
            p = fz_load_page(c, doc, page);
            links = fz_load_links(c, p);
            for (fz_link* l = links; l; l = l->next) {
                if (!l->uri || !fz_is_point_inside_rect(fz_make_point(static_cast<float>(x), static_cast<float>(y)), l->rect))
                    continue;
                hit = true;
                uri = l->uri;
                local = !fz_is_external_link(c, l->uri);
                if (local) {
                    fz_location loc = fz_resolve_link(c, doc, l->uri, &tx, &ty);
                    target = fz_page_number_from_location(c, doc, loc);
                }
                break;
            }
        }
        fz_always(c)
        {
            fz_drop_link(c, links);
            fz_drop_page(c, p);
        }
        fz_catch(c)
        {
            fz_rethrow(c);
        }
    });
    if (!hit)
        return nullptr;
    if (local && target < 0)
        return nullptr;
    found = new LinkItem(local, local ? static_cast<unsigned>(target) : 0, std::isfinite(tx) ? tx : 0,
                         std::isfinite(ty) ? ty : 0, local ? std::wstring() : QString::fromUtf8(uri.c_str()).toStdWString());
    return found;
}

void ViewerImpl::followLink(SX::ILinkItem* link)
{
    if (link->get_IsLocal()) {
        m_canvas.GotoLink(link);
        return;
    }
    SX::IString* s = link->get_URI();
    const QString uri = QString::fromWCharArray(s->get_Buffer(), static_cast<int>(s->get_Length()));
    s->Release();
    const QUrl url(uri);
    const QString scheme = url.scheme().toLower();
    if (url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https") ||
                          scheme == QLatin1String("mailto")))
        QDesktopServices::openUrl(url);
    else
        Log::write(Log::Warning, QStringLiteral("link not opened: %1").arg(uri));
}

void ViewerImpl::key(UINT msg, WPARAM wp, LPARAM lp)
{
    KeyState k;
    k.key = static_cast<unsigned char>(wp & 0xFF);
    k.pressed = msg == WM_KEYDOWN;
    k.repeat = std::max(1u, static_cast<unsigned>(lp & 0xFFFF));
    k.shift = GetKeyState(VK_SHIFT) < 0;
    k.ctrl = GetKeyState(VK_CONTROL) < 0;
    k.alt = GetKeyState(VK_MENU) < 0;
    k.rightCtrl = GetKeyState(VK_RCONTROL) < 0;
    k.rightAlt = GetKeyState(VK_RMENU) < 0;
    KeyEvent e(k);
    const bool cancelled = raise(e);
    if (k.pressed)
        m_dropChar = cancelled;
    if (cancelled || !m_alive || !k.pressed)
        return;
    if (TextEditor* editor = currentTool()->activeEditor()) {
        if (editor->key(k.key, k.shift, k.ctrl) || !m_alive)
            return;
    }
    if (k.key == VK_ESCAPE && currentTool()->dragging()) {
        currentTool()->cancelGesture();
        return;
    }
    viewerKey(k.key, k.ctrl);
}

void ViewerImpl::viewerKey(int vk, bool)
{
    if (m_sizes.empty())
        return;
    const int step = static_cast<int>(std::lround(m_active.keyStep * m_active.resolution / 96.0));
    switch (vk) {
    case VK_UP: scrollTo(m_hoff, m_voff - step, true); break;
    case VK_DOWN: scrollTo(m_hoff, m_voff + step, true); break;
    case VK_LEFT: scrollTo(m_hoff - step, m_voff, true); break;
    case VK_RIGHT: scrollTo(m_hoff + step, m_voff, true); break;
    case VK_PRIOR: scrollTo(m_hoff, m_voff - std::max(1, m_wh - step), true); break;
    case VK_NEXT: scrollTo(m_hoff, m_voff + std::max(1, m_wh - step), true); break;
    case VK_HOME:
    case VK_END: {
        if (raisePlain(SX::viewer_event_set_page) || !m_alive)
            return;
        scrollTo(m_hoff, vk == VK_HOME ? 0 : m_ch, true);
        break;
    }
    default: break;
    }
}

void ViewerImpl::wheel(WPARAM wp, LPARAM lp)
{
    if (!(GET_KEYSTATE_WPARAM(wp) & MK_CONTROL) || !m_ctrlWheelZoom)
        return;
    POINT pt{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
    ScreenToClient(m_hwnd, &pt);
    MouseEvent e(SX::mouse_act_wheel | GET_KEYSTATE_WPARAM(wp), pt.x, pt.y, true);
    if (raise(e) || !m_alive)
        return;
    if (raisePlain(SX::viewer_event_scroll_canvas) || !m_alive)
        return;
    const double percent = m_zoom * 100.0;
    const double step = 25.0;
    double next = GET_WHEEL_DELTA_WPARAM(wp) > 0 ? (std::floor(percent / step + 1e-9) + 1) * step
                                                 : (std::ceil(percent / step - 1e-9) - 1) * step;
    next = std::clamp(next, 10.0, 1000.0);
    setZoomAbout(next / 100.0, pt.x, pt.y);
}

// Mouse messages of a tool mode go to the tool current now. A press whose start activity made
// a handler switch the mode is handed to the new tool as if it had just arrived.
void ViewerImpl::toolInput(UINT msg, int x, int y, unsigned keys)
{
    MouseInput in;
    in.view = QPointF(x, y);
    in.keys = keys;
    // Double clicks are reported, triple clicks are not: a press close in time and place after
    // a double click is the third click.
    if (msg == WM_LBUTTONDOWN && m_dblClick.isValid()) {
        const int dx = GetSystemMetrics(SM_CXDOUBLECLK) / 2, dy = GetSystemMetrics(SM_CYDOUBLECLK) / 2;
        if (m_dblClick.elapsed() <= static_cast<qint64>(GetDoubleClickTime()) && std::abs(x - m_dblClickAt.x()) <= dx &&
            std::abs(y - m_dblClickAt.y()) <= dy)
            in.clicks = 3;
        m_dblClick.invalidate();
    }
    if (msg == WM_LBUTTONDBLCLK) {
        in.clicks = 2;
        m_dblClick.start();
        m_dblClickAt = QPoint(x, y);
    }
    switch (msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        for (int hops = 0; hops < 8 && m_alive && m_toolMode != SX::Viewer::tool_mode_none; ++hops) {
            Tool* t = currentTool();
            const bool handOver = msg == WM_LBUTTONDBLCLK ? (t->doubleClick(in), false) : t->press(in);
            if (!handOver || !m_alive || currentTool() == t)
                break;
        }
        break;
    case WM_MOUSEMOVE: currentTool()->move(in); break;
    case WM_LBUTTONUP: currentTool()->release(in); break;
    default: break;
    }
}

int ViewerImpl::pageAtView(QPointF view) const
{
    const double cx = view.x() + m_hoff, cy = view.y() + m_voff;
    for (size_t i = 0; i < m_rects.size(); ++i) {
        const QRect& r = m_rects[i];
        if (!collapsed(i) && cx >= r.x() && cy >= r.y() && cx < r.x() + r.width() && cy < r.y() + r.height())
            return static_cast<int>(i);
    }
    return -1;
}

QPointF ViewerImpl::viewToPage(int page, QPointF view) const
{
    if (page < 0 || static_cast<size_t>(page) >= m_rects.size())
        return QPointF();
    const double k = 1.0 / scale();
    return QPointF((view.x() + m_hoff - m_rects[page].x()) * k, (view.y() + m_voff - m_rects[page].y()) * k);
}

QPointF ViewerImpl::pageToView(int page, QPointF point) const
{
    if (page < 0 || static_cast<size_t>(page) >= m_rects.size())
        return QPointF();
    const double s = scale();
    return QPointF(m_rects[page].x() + point.x() * s - m_hoff, m_rects[page].y() + point.y() * s - m_voff);
}

SX::PDF::IPage* ViewerImpl::pageObject(unsigned index)
{
    if (!m_viewable || index >= m_sizes.size())
        return nullptr;
    SX::PDF::IDocument* doc = m_viewable->get_Document();
    if (!doc)
        return nullptr;
    SX::PDF::IPages* pages = doc->get_Pages();
    SX::PDF::IPage* page = index < pages->get_Count() ? pages->Item(index) : nullptr;
    doc->Release();
    return page;
}

void ViewerImpl::captureMouse(bool on)
{
    if (!m_hwnd || on == m_captured)
        return;
    m_captured = on;
    if (on) {
        SetCapture(m_hwnd);
    } else {
        m_releasingCapture = true;
        ReleaseCapture();
        m_releasingCapture = false;
    }
}

std::vector<PageChar> ViewerImpl::pageChars(int page)
{
    std::vector<PageChar> out;
    if (!m_core || page < 0 || static_cast<size_t>(page) >= m_sizes.size())
        return out;
    // As the search reads it: a file's actual text is what its glyphs copy as.
    fz_matrix ctm = fz_identity;
    fz_stext_page* text = readPageText(*m_core, static_cast<unsigned>(page), &ctm);
    if (!text)
        return out;
    try {
        int line = 0;
        for (fz_stext_block* b = text->first_block; b; b = b->next) {
            if (b->type != FZ_STEXT_BLOCK_TEXT)
                continue;
            for (fz_stext_line* l = b->u.t.first_line; l; l = l->next, ++line) {
                const size_t first = out.size();
                for (fz_stext_char* ch = l->first_char; ch; ch = ch->next) {
                    PageChar t;
                    t.quad = {{ch->quad.ul.x, ch->quad.ul.y}, {ch->quad.ur.x, ch->quad.ur.y},
                              {ch->quad.ll.x, ch->quad.ll.y}, {ch->quad.lr.x, ch->quad.lr.y}};
                    t.c = static_cast<wchar_t>(ch->c);
                    t.line = line;
                    out.push_back(t);
                }
                const std::vector<LineChar> logical = logicalLine(l);
                for (size_t k = 0; k < logical.size(); ++k)
                    out[first + static_cast<size_t>(logical[k].stream)].order = static_cast<int>(k);
            }
        }
    } catch (...) {
        fz_drop_stext_page(ctx(), text);
        throw;
    }
    fz_drop_stext_page(ctx(), text);
    return out;
}

void ViewerImpl::setTextMarking(int page, const std::vector<SX::sx_quad>& quads, const std::wstring& text)
{
    const bool empty = quads.empty() || page < 0;
    if (empty && m_textPage < 0)
        return;
    m_textQuads = empty ? std::vector<SX::sx_quad>() : quads;
    m_textPage = empty ? -1 : page;
    m_text = empty ? std::wstring() : text;
    repaint();
    if (!m_quietText)
        raisePlain(SX::viewer_event_change_marking);
}

QImage ViewerImpl::renderNow(int page, QRect* viewArea)
{
    if (!m_core || page < 0 || static_cast<size_t>(page) >= m_rects.size() || collapsed(static_cast<size_t>(page)))
        return QImage();
    const QRect vr = m_rects[page].translated(-m_hoff, -m_voff);
    *viewArea = viewArea->intersected(vr).intersected(QRect(0, 0, m_ww, m_wh));
    if (viewArea->isEmpty())
        return QImage();
    unsigned char rgba[4];
    colorToRgba(&m_active.page, rgba);
    // A change moves the structure generation on before the viewer's relayout catches up; the
    // edited page is drawn from the document as it is now.
    uint64_t gen;
    {
        std::lock_guard<std::recursive_mutex> lock(m_core->mutex);
        gen = m_core->structGen;
    }
    return renderPageArea(m_core, gen, page, scale(), viewArea->translated(-vr.topLeft()), rgba,
                          m_settings.drawOptions.load());
}

void ViewerImpl::paintQuads(QPainter& p, const QRect& vr, const std::vector<SX::sx_quad>& quads)
{
    const double s = scale();
    QColor mark = qcolor(m_active.marking);
    mark.setAlpha(89);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    for (const SX::sx_quad& q : quads) {
        QPolygonF poly;
        for (const SX::sx_point& pt : {q.p1, q.p2, q.p4, q.p3})
            poly << QPointF(vr.x() + pt.x * s, vr.y() + pt.y * s);
        QPainterPath path;
        path.addPolygon(poly);
        p.fillPath(path, mark);
    }
    p.restore();
}

// ---- painting: finished tiles only, never the document

void ViewerImpl::paint(QPainter& p, const QRect& clip)
{
    p.fillRect(clip, qcolor(m_active.background));
    if (!m_core || m_sizes.empty())
        return;
    const double s = scale();
    const int64_t scaleKey = std::llround(s * 1e6);
    const int T = std::max(16, config().tileSize);
    // Tiles drawn with other line art are drawn again.
    const unsigned tileOptions =
        m_settings.drawOptions.load() & (SX::draw_opt_allow_smooth_lines | SX::draw_opt_fail_if_err);
    if ((tileOptions ^ m_tileOptions) & SX::draw_opt_allow_smooth_lines)
        TilePool::instance().dropTiles(m_id);
    m_tileOptions = tileOptions;
    const uint64_t viewGen = m_core->viewGen.load();
    const QColor pageColor = qcolor(m_active.page);
    unsigned char pageRgba[4];
    colorToRgba(&m_active.page, pageRgba);
    const QRect window(0, 0, m_ww, m_wh);
    std::vector<TileJob> jobs;
    bool complete = true;
    auto job = [&](int page, int tx, int ty) {
        TileJob j;
        j.key = {m_id, page, scaleKey, tx, ty};
        j.core = m_core;
        j.structGen = m_structGen;
        j.scale = s;
        j.tileSize = T;
        j.pageWidth = m_rects[page].width();
        j.pageHeight = m_rects[page].height();
        std::copy(pageRgba, pageRgba + 4, j.pageColor);
        j.drawOptions = tileOptions;
        j.window = m_hwnd;
        j.message = kMsgTile;
        jobs.push_back(std::move(j));
    };
    // Tiles of a page that meet an area given in view coordinates.
    auto tileRange = [&](int page, const QRect& area, int* x0, int* x1, int* y0, int* y1) {
        const QRect vr = m_rects[page].translated(-m_hoff, -m_voff);
        const QRect part = vr.intersected(area).translated(-vr.topLeft());
        if (part.isEmpty())
            return false;
        *x0 = part.left() / T;
        *x1 = part.right() / T;
        *y0 = part.top() / T;
        *y1 = part.bottom() / T;
        return true;
    };
    const int shadow = static_cast<int>(std::lround(m_active.shadow * m_active.resolution / 96.0));
    const int border = static_cast<int>(std::lround(m_active.border * m_active.resolution / 96.0));
    for (int page : m_visible) {
        const QRect vr = m_rects[page].translated(-m_hoff, -m_voff);
        if (!vr.intersects(clip))
            continue;
        if (shadow > 0) {
            p.fillRect(vr.translated(shadow, shadow), QColor(0, 0, 0, 64));
        }
        if (border > 0)
            p.fillRect(vr.adjusted(-border, -border, border, border), QColor(0x80, 0x80, 0x80));
        p.fillRect(vr, pageColor);
        int x0, x1, y0, y1;
        if (!tileRange(page, window, &x0, &x1, &y0, &y1))
            continue;
        std::vector<std::pair<QPoint, QImage>> have;
        bool missing = false;
        for (int ty = y0; ty <= y1; ++ty) {
            for (int tx = x0; tx <= x1; ++tx) {
                TileFound f;
                const bool found = TilePool::instance().find({m_id, page, scaleKey, tx, ty}, &f);
                if (found)
                    have.emplace_back(QPoint(vr.x() + tx * T, vr.y() + ty * T), f.image);
                else
                    missing = true;
                if (!found || f.gen != viewGen) {
                    job(page, tx, ty);
                    complete = false;
                }
            }
        }
        p.save();
        p.setClipRect(vr.intersected(clip));
        if (missing) {
            // Older tiles of another zoom, scaled, until the new ones arrive.
            std::vector<std::pair<TileKey, QImage>> old;
            TilePool::instance().otherScales(m_id, page, scaleKey, &old);
            for (const auto& o : old) {
                const double f = scaleKey / static_cast<double>(o.first.scaleKey);
                p.drawImage(QRectF(vr.x() + o.first.tx * T * f, vr.y() + o.first.ty * T * f, o.second.width() * f,
                                   o.second.height() * f),
                            o.second);
            }
        }
        for (const auto& t : have)
            p.drawImage(t.first, t.second);
        p.restore();
        m_forms.paintHighlights(p, page, vr, m_settings.drawOptions.load(), m_active.highlightMode);
        if (m_marking && m_markingPage == page) {
            std::vector<SX::sx_quad> quads(m_marking->get_QuadCount());
            for (unsigned i = 0; i < quads.size(); ++i)
                m_marking->GetQuad(i, &quads[i]);
            paintQuads(p, vr, quads);
        }
        if (m_textPage == page)
            paintQuads(p, vr, m_textQuads);
    }
    if (m_toolMode != SX::Viewer::tool_mode_none) {
        p.save();
        p.setClipRect(clip);
        currentTool()->paint(p);
        p.restore();
    }
    m_painted = true;
    m_complete = complete;
    // Prefetch: screens above and below, at low priority.
    const int screens = std::max(0, config().prefetchScreens);
    if (screens > 0) {
        const QRect ahead(0, -screens * m_wh, m_ww, (2 * screens + 1) * m_wh);
        for (size_t i = 0; i < m_rects.size(); ++i) {
            if (collapsed(i) || std::find(m_visible.begin(), m_visible.end(), static_cast<int>(i)) != m_visible.end())
                continue;
            int x0, x1, y0, y1;
            if (!tileRange(static_cast<int>(i), ahead, &x0, &x1, &y0, &y1))
                continue;
            for (int ty = y0; ty <= y1; ++ty)
                for (int tx = x0; tx <= x1; ++tx) {
                    TileFound f;
                    if (!TilePool::instance().find({m_id, static_cast<int>(i), scaleKey, tx, ty}, &f) || f.gen != viewGen)
                        job(static_cast<int>(i), tx, ty);
                }
        }
    }
    // After a zoom change the scaled old tiles stay until the zoom rests.
    if (m_zoomChanged.isValid() && m_zoomChanged.elapsed() < m_active.highResDelay) {
        const int wait = m_active.highResDelay - static_cast<int>(m_zoomChanged.elapsed()) + 1;
        HWND h = m_hwnd;
        QTimer::singleShot(wait, m_timerOwner.get(), [h] { InvalidateRect(h, nullptr, FALSE); });
        return;
    }
    m_zoomChanged.invalidate();
    TilePool::instance().schedule(m_id, std::move(jobs));
}

// ---- the procedure

LRESULT ViewerImpl::procedure(UINT msg, WPARAM wp, LPARAM lp)
{
    switch (msg) {
    case WM_PAINT: {
        PAINTSTRUCT ps{};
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
        return 0;
    }
    case WM_ERASEBKGND: {
        if (QPainter* p = PainterFromHdc(reinterpret_cast<HDC>(wp)))
            p->fillRect(QRect(0, 0, m_ww, m_wh), qcolor(m_active.background));
        return 1;
    }
    case WM_SIZE: {
        const ViewState before = capture();
        m_ww = LOWORD(static_cast<std::uintptr_t>(lp));
        m_wh = HIWORD(static_cast<std::uintptr_t>(lp));
        relayout(m_fit != SX::fit_none);
        keepPage(before.current, m_fit == SX::fit_page || m_fit == SX::fit_height);
        commit(before);
        return 0;
    }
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
    case WM_CHAR: {
        // Printable characters go to an active editor; those of a cancelled key are dropped.
        const bool drop = m_dropChar;
        m_dropChar = false;
        const unsigned ch = static_cast<unsigned>(wp);
        TextEditor* editor = currentTool()->activeEditor();
        if (drop || !editor || ch < 0x20 || ch == 0x7F)
            return 0;
        if (ch >= 0xD800 && ch < 0xDC00) {
            m_highSurrogate = ch;
            return 0;
        }
        unsigned code = ch;
        if (ch >= 0xDC00 && ch < 0xE000) {
            if (!m_highSurrogate)
                return 0;
            code = 0x10000 + ((m_highSurrogate - 0xD800) << 10) + (ch - 0xDC00);
        }
        m_highSurrogate = 0;
        editor->typed(std::wstring(1, static_cast<wchar_t>(code)));
        return 0;
    }
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        if (TextEditor* editor = currentTool()->activeEditor())
            editor->focus(msg == WM_SETFOCUS);
        return 0;
    case WM_DESTROY:
        windowDestroyed();
        return 0;
    case kMsgTile:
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

void ViewerImpl::windowDestroyed()
{
    if (!m_alive)
        return;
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
        if (!m_alive || m_toolMode == mode)
            return;
        old->left();
        if (!m_alive || m_toolMode == mode)
            return;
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

void ViewerImpl::Relayout(unsigned, unsigned flags)
{
    op("IViewer::Relayout", [&] {
        const ViewState before = capture();
        const Anchor a = anchorAt(0, 0, m_current < static_cast<int>(m_rects.size()) ? m_current : -1);
        const size_t count = m_sizes.size();
        reloadSizes();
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
            std::lock_guard<std::mutex> lock(g_registry);
            m_core = impl->core();
        }
        m_forms.setWindow(m_hwnd);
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
        if (!m_viewable || !m_alive)
            return;
        const ViewState before = capture();
        TilePool::instance().dropTiles(m_id);
        m_forms.attach(nullptr);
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
        const double f = std::min(width / w, height / h);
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
    v->op("IViewerSettings::set_DrawOptions", [&] { drawOptions = options; });
}

void SettingsImpl::Apply()
{
    v->op("IViewerSettings::Apply", [&] {
        if (stored.resolution == 0)
            fail(SX::SxErrorInvalidParam, "resolution 0");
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

// ---- canvas

int CanvasImpl::get_HorzOffset()
{
    return v->op("ICanvas::get_HorzOffset", [&] { return v->m_hoff; });
}

void CanvasImpl::set_HorzOffset(int offset)
{
    v->op("ICanvas::set_HorzOffset", [&] { v->scrollTo(offset, v->m_voff, false); });
}

int CanvasImpl::get_VertOffset()
{
    return v->op("ICanvas::get_VertOffset", [&] { return v->m_voff; });
}

void CanvasImpl::set_VertOffset(int offset)
{
    v->op("ICanvas::set_VertOffset", [&] { v->scrollTo(v->m_hoff, offset, false); });
}

void CanvasImpl::GetSize(unsigned* width, unsigned* height)
{
    v->op("ICanvas::GetSize", [&] {
        if (width)
            *width = static_cast<unsigned>(v->m_cw);
        if (height)
            *height = static_cast<unsigned>(v->m_ch);
    });
}

double CanvasImpl::get_Zoom()
{
    return v->op("ICanvas::get_Zoom", [&] { return v->m_zoom; });
}

void CanvasImpl::set_Zoom(double zoom)
{
    v->op("ICanvas::set_Zoom", [&] {
        if (!std::isfinite(zoom))
            fail(SX::SxErrorInvalidParam, "zoom is not finite");
        v->setZoomAbout(zoom, v->m_ww / 2, v->m_wh / 2);
    });
}

int CanvasImpl::get_FitMode()
{
    return v->op("ICanvas::get_FitMode", [&] { return v->m_fit; });
}

void CanvasImpl::set_FitMode(int mode)
{
    v->op("ICanvas::set_FitMode", [&] {
        if (mode < SX::fit_none || mode > SX::fit_height)
            fail(SX::SxErrorInvalidParam, "unknown fit mode");
        const ViewState before = v->capture();
        v->m_fit = mode;
        v->relayout(true);
        // A fit to the page's height is asked for to see the current page whole.
        v->keepPage(before.current, mode == SX::fit_page || mode == SX::fit_height);
        v->commit(before);
    });
}

int CanvasImpl::get_PageLayout()
{
    return v->op("ICanvas::get_PageLayout", [&] { return v->m_layout; });
}

void CanvasImpl::set_PageLayout(int layout)
{
    v->op("ICanvas::set_PageLayout", [&] {
        if (layout != SX::layout_single && layout != SX::layout_facing)
            fail(SX::SxErrorInvalidParam, "unknown page layout");
        const ViewState before = v->capture();
        v->m_layout = layout;
        v->relayout(true);
        v->commit(before);
    });
}

unsigned CanvasImpl::get_CurrentPage()
{
    return v->op("ICanvas::get_CurrentPage", [&] { return static_cast<unsigned>(v->m_current); });
}

unsigned CanvasImpl::get_ItemCount()
{
    return v->op("ICanvas::get_ItemCount", [&] { return static_cast<unsigned>(v->m_visible.size()); });
}

unsigned CanvasImpl::GetItemPage(unsigned item)
{
    return v->op("ICanvas::GetItemPage", [&] {
        if (item >= v->m_visible.size())
            fail(SX::SxErrorOutOfRange, "item index out of range");
        return static_cast<unsigned>(v->m_visible[item]);
    });
}

void CanvasImpl::GetPageRect(unsigned page, SX::sx_rect* rect)
{
    v->op("ICanvas::GetPageRect", [&] {
        v->checkPage(page);
        if (!rect)
            fail(SX::SxErrorInvalidParam, "null rectangle");
        const QRect& r = v->m_rects[page];
        *rect = {static_cast<double>(r.x()), static_cast<double>(r.y()), static_cast<double>(r.width()),
                 static_cast<double>(r.height())};
    });
}

int CanvasImpl::PageAtPoint(const SX::sx_point& p)
{
    return v->op("ICanvas::PageAtPoint", [&] {
        for (size_t i = 0; i < v->m_rects.size(); ++i) {
            const QRect& r = v->m_rects[i];
            if (!v->collapsed(i) && p.x >= r.x() && p.y >= r.y() && p.x < r.x() + r.width() && p.y < r.y() + r.height())
                return static_cast<int>(i);
        }
        return -1;
    });
}

void CanvasImpl::GetPageMatrix(unsigned page, SX::sx_matrix* m)
{
    v->op("ICanvas::GetPageMatrix", [&] {
        v->checkPage(page);
        if (!m)
            fail(SX::SxErrorInvalidParam, "null matrix");
        const double k = 1.0 / v->scale();
        const QRect& r = v->m_rects[page];
        *m = {k, 0, 0, k, -r.x() * k, -r.y() * k};
    });
}

void CanvasImpl::CanvasToPage(unsigned page, SX::sx_point* point)
{
    v->op("ICanvas::CanvasToPage", [&] {
        SX::sx_matrix m;
        GetPageMatrix(page, &m);
        if (!point)
            fail(SX::SxErrorInvalidParam, "null point");
        *point = {point->x * m.m11 + m.dx, point->y * m.m22 + m.dy};
    });
}

void CanvasImpl::PageToCanvas(unsigned page, SX::sx_point* point)
{
    v->op("ICanvas::PageToCanvas", [&] {
        v->checkPage(page);
        if (!point)
            fail(SX::SxErrorInvalidParam, "null point");
        const double s = v->scale();
        const QRect& r = v->m_rects[page];
        *point = {r.x() + point->x * s, r.y() + point->y * s};
    });
}

void CanvasImpl::CanvasToPageRect(unsigned page, SX::sx_rect* rect)
{
    v->op("ICanvas::CanvasToPageRect", [&] {
        if (!rect)
            fail(SX::SxErrorInvalidParam, "null rectangle");
        SX::sx_point p{rect->x, rect->y};
        CanvasToPage(page, &p);
        const double k = 1.0 / v->scale();
        *rect = {p.x, p.y, rect->width * k, rect->height * k};
    });
}

void CanvasImpl::PageToCanvasRect(unsigned page, SX::sx_rect* rect)
{
    v->op("ICanvas::PageToCanvasRect", [&] {
        if (!rect)
            fail(SX::SxErrorInvalidParam, "null rectangle");
        SX::sx_point p{rect->x, rect->y};
        PageToCanvas(page, &p);
        const double s = v->scale();
        *rect = {p.x, p.y, rect->width * s, rect->height * s};
    });
}

void CanvasImpl::GotoPage(unsigned page, double x, double y)
{
    v->op("ICanvas::GotoPage", [&] {
        if (!std::isfinite(x) || !std::isfinite(y))
            fail(SX::SxErrorInvalidParam, "position is not finite");
        v->gotoPage(page, x, y);
    });
}

void CanvasImpl::ShowRect(unsigned page, const SX::sx_rect& rect, unsigned flags, unsigned)
{
    v->op("ICanvas::ShowRect", [&] {
        v->checkPage(page);
        SX::sx_rect r = rect;
        PageToCanvasRect(page, &r);
        const int g = v->gap();
        int h = v->m_hoff, vv = v->m_voff;
        auto axis = [&](double lo, double size, int off, int win) {
            if (!(flags & 1))
                return static_cast<int>(std::lround(lo + size / 2 - win / 2.0));
            if (size + 2 * g > win || lo - g < off)
                return static_cast<int>(std::lround(lo)) - g;
            if (lo + size + g > off + win)
                return static_cast<int>(std::lround(lo + size + g)) - win;
            return off;
        };
        h = axis(r.x, r.width, h, v->m_ww);
        vv = axis(r.y, r.height, vv, v->m_wh);
        v->scrollTo(h, vv, false);
    });
}

void CanvasImpl::GotoLink(SX::ILinkItem* link)
{
    v->op("ICanvas::GotoLink", [&] {
        if (!link)
            fail(SX::SxErrorInvalidParam, "null link");
        if (!link->get_IsLocal())
            return;
        double x = 0, y = 0;
        link->GetPosition(&x, &y);
        v->gotoPage(link->get_PageIndex(), x, y);
    });
}

SX::Graphics::IRegion* CanvasImpl::get_MarkedRegion()
{
    return v->op("ICanvas::get_MarkedRegion", [&]() -> SX::Graphics::IRegion* {
        return v->m_marking ? v->m_marking->Copy(nullptr, 0) : nullptr;
    });
}

void CanvasImpl::ResetMarking(SX::Graphics::IRegion* region, int page)
{
    v->op("ICanvas::ResetMarking", [&] {
        const bool empty = !region || region->get_QuadCount() == 0;
        if (!empty && (page < 0 || static_cast<size_t>(page) >= v->m_sizes.size()))
            fail(SX::SxErrorOutOfRange, "page index out of range");
        bool had = v->m_marking != nullptr;
        if (!region && page == -1 && v->m_textPage >= 0) {
            had = true;
            v->m_quietText = true;
            v->m_tools.at(SX::Viewer::tool_mode_select_text)->resetTool();
            v->m_quietText = false;
            v->setTextMarking(-1, {}, std::wstring());
        }
        if (v->m_marking)
            v->m_marking->Release();
        v->m_marking = empty ? nullptr : region->Copy(nullptr, 0);
        v->m_markingPage = empty ? -1 : page;
        if (v->m_hwnd)
            InvalidateRect(v->m_hwnd, nullptr, FALSE);
        if (had || !empty)
            v->raisePlain(SX::viewer_event_change_marking);
    });
}

// The editor's selection when an editor is active and has one, else the viewer's text marking.
static std::wstring copyableText(ViewerImpl* v)
{
    if (TextEditor* editor = v->currentTool()->activeEditor()) {
        const std::wstring s = editor->selectedText();
        if (!s.empty())
            return s;
    }
    return v->m_textPage >= 0 ? v->m_text : std::wstring();
}

static bool putOnClipboard(const std::wstring& s)
{
    if (s.empty())
        return false;
    QString text = QString::fromStdWString(s);
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QGuiApplication::clipboard()->setText(text, QClipboard::Clipboard);
    return true;
}

bool ClipboardImpl::get_CanCopy()
{
    return v->op("ISystemClipboard::get_CanCopy", [&] { return !copyableText(v).empty(); });
}

bool ClipboardImpl::Copy()
{
    return v->op("ISystemClipboard::Copy", [&] { return putOnClipboard(copyableText(v)); });
}

bool ClipboardImpl::get_CanCut()
{
    return v->op("ISystemClipboard::get_CanCut", [&] {
        TextEditor* editor = v->currentTool()->activeEditor();
        return !(restrictions & SX::clipboard_copy_only) && editor && !editor->selectedText().empty();
    });
}

bool ClipboardImpl::Cut()
{
    return v->op("ISystemClipboard::Cut", [&] {
        TextEditor* editor = v->currentTool()->activeEditor();
        if ((restrictions & SX::clipboard_copy_only) || !editor || !putOnClipboard(editor->selectedText()))
            return false;
        editor->cut();
        return true;
    });
}

bool ClipboardImpl::get_CanPaste()
{
    return v->op("ISystemClipboard::get_CanPaste", [&] {
        return !(restrictions & SX::clipboard_copy_only) && v->currentTool()->activeEditor() &&
               !QGuiApplication::clipboard()->text(QClipboard::Clipboard).isEmpty();
    });
}

bool ClipboardImpl::Paste()
{
    return v->op("ISystemClipboard::Paste", [&] {
        TextEditor* editor = v->currentTool()->activeEditor();
        const QString text = QGuiApplication::clipboard()->text(QClipboard::Clipboard);
        if ((restrictions & SX::clipboard_copy_only) || !editor || text.isEmpty())
            return false;
        editor->paste(text.toStdWString());
        return true;
    });
}

bool CanvasImpl::get_HasTextMarking()
{
    return v->op("ICanvas::get_HasTextMarking", [&] { return v->m_textPage >= 0; });
}

int CanvasImpl::get_TextMarkingPage()
{
    return v->op("ICanvas::get_TextMarkingPage", [&] { return v->m_textPage; });
}

SX::Graphics::IRegion* CanvasImpl::GetTextMarking()
{
    return v->op("ICanvas::GetTextMarking", [&]() -> SX::Graphics::IRegion* {
        return v->m_textPage >= 0 ? new Region(v->m_textQuads) : nullptr;
    });
}

SX::IString* CanvasImpl::get_TextMarkingText()
{
    return v->op("ICanvas::get_TextMarkingText", [&] { return newString(v->m_text); });
}

int CanvasImpl::get_FirstVisiblePage()
{
    return v->op("ICanvas::get_FirstVisiblePage", [&] { return v->m_visible.empty() ? -1 : v->m_visible.front(); });
}

unsigned CanvasImpl::get_VisiblePageCount()
{
    return v->op("ICanvas::get_VisiblePageCount", [&] { return static_cast<unsigned>(v->m_visible.size()); });
}

} // namespace

SX::Viewer::IWinViewer* createWinViewer(double left, double top, double width, double height, HWND parent,
                                        unsigned)
{
    for (double d : {left, top, width, height})
        if (!std::isfinite(d))
            fail(SX::SxErrorInvalidParam, "rectangle is not finite");
    if (!parent || !IsWindow(parent))
        fail(SX::SxErrorInvalidParam, "the viewer needs a parent window");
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
            UnregisterClassW(kClassName, GetModuleHandleW(nullptr));
            g_classRegistered = false;
        });
    }
    auto* v = new ViewerImpl;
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
    v->m_ww = r.right - r.left;
    v->m_wh = r.bottom - r.top;
    v->layoutPages();
    v->computeVisible();
    (void)before;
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
    if (lock)
        impl->core()->mutex.lock();
    else
        impl->core()->mutex.unlock();
}

// True when the viewer's last paint showed every visible tile rendered from the current document.
extern "C" SX_API int pdfcoreTestViewerComplete(SX::Viewer::IWinViewer* viewer)
{
    auto* win = dynamic_cast<pdfcore::WinViewerImpl*>(viewer);
    return win && win->viewer()->m_complete ? 1 : 0;
}
#endif
