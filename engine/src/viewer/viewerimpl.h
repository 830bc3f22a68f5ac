/*
 * Holds the viewer as one object with many faces: ViewerImpl owns its settings, canvas, clipboard
 * and window parts as plain members, and each part forwards AddRef and Release to it, so a
 * reference to one part keeps the whole viewer alive. Calls that need a living window on the GUI
 * thread can be wrapped in op(), which checks both and then runs the body. News goes out through
 * short-lived event objects on the stack, passed to raise(), whose result tells whether a handler
 * cancelled. The parts and the tools share the viewer's state, above all the active settings, page
 * sizes, page rectangles and offsets.
 */
#pragma once
// The engine's page viewer inside: its events, its parts (one object, one reference count) and the
// viewer itself, whose sections live in viewer.cpp (window, procedure, settings), viewer_input.cpp,
// viewer_paint.cpp and viewer_canvas.cpp.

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


namespace pdfcore {
namespace viewing {

using namespace wynwin;

using namespace SX::Viewer;

// Windows reserves the numbers from WM_APP to 0xBFFF for an application's own messages, so these
// two cannot collide with system messages. Each number must stay distinct within this window's
// procedure.
constexpr UINT kMsgTile = WM_APP + 0x101;
constexpr UINT kMsgDocChanged = WM_APP + 0x102;
const wchar_t* const kClassName = L"pdfcore.PageViewer";

class ViewerImpl;

extern std::mutex g_registry; // below every document mutex
// The values are plain pointers: an entry does not count as a reference and does not keep its
// viewer alive.
extern std::map<HWND, ViewerImpl*> g_windows;
extern bool g_classRegistered;
// Each viewer takes its m_id from here while it is constructed. The atomic increment gives two
// viewers different numbers even when they are built on different threads.
extern std::atomic<uint64_t> g_nextId;

inline QColor qcolor(const SX::sx_color& c)
{
    unsigned char rgba[4];
    // The colour carries a tag for its colour model, so its data bytes can't be read as red, green
    // and blue directly. The conversion yields four bytes in the order QColor takes them, alpha
    // last.
    colorToRgba(&c, rgba);
    return QColor(rgba[0], rgba[1], rgba[2], rgba[3]);
}

inline SX::sx_color rgbColor(int r, int g, int b)
{
    // Zeroing first leaves the data bytes past the third at a known value. The casts below keep
    // just the low eight bits, so arguments must lie in 0 to 255: 256 would turn into 0.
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
    // The type is fixed for the event's life, while handled and cancelled start false and are
    // changed by the receiver during the call. The code that raised the event reads them when the
    // call returns.
    explicit Event(int type) : m_type(type) {}
    int get_Type() override { return m_type; }
    bool get_Handled() override { return m_handled; }
    void set_Handled(bool handled) override { m_handled = handled; }
    // Cancelling is one-way: no method here clears the flag, so a later handler can't take it
    // back. Handled, in contrast, can be set and reset.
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
    // The type constant is supplied here, so the code that raises the event can't pair a page
    // number with a wrong type.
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
        // The caller receives a reference of its own and has to release it. The constructor adds
        // none, so whoever raises the event must hold the link until the handlers are done.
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
        // Either pointer may be null when the caller wants just one coordinate.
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

// Gathers what one key message says, so that KeyEvent takes a single argument. The defaults
// describe one unrepeated release with no modifier held; a press has to set pressed itself.
struct KeyState {
    unsigned char key = 0;
    bool pressed = false;
    unsigned repeat = 1;
    bool shift = false, ctrl = false, alt = false, rightCtrl = false, rightAlt = false;
};

class KeyEvent final : public Event<IViewerEvent_KeyboardActivity> {
public:
    // The state is copied, so the caller may reuse its KeyState for the next message.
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
    // Unlike LinkEvent::get_LinkItem, this adds no reference, so the receiver has none to release
    // on account of this call.
    IToolState* get_ToolState() override { return m_state; }

private:
    IToolState* m_state;
};

class EditorEvent final : public Event<IViewerEvent_TextEditor> {
public:
    // The text is copied, and null becomes an empty string because a std::wstring must not be
    // built from a null pointer. The pointer from get_InsertedText() therefore stays valid as long
    // as the event does.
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
    // The back pointer is not counted. It needs no count because the part is a member of the
    // viewer and can't outlive it; counting it would keep the viewer alive forever.
    explicit Facet(ViewerImpl* v) : v(v) {}
    unsigned long AddRef() override;
    unsigned long Release() override;
    int get_ObjectKind() override { return SX::object_kind_none; }

protected:
    ViewerImpl* v;
};

// The same struct is used twice: SettingsImpl::stored, on the side of the settings interface, and
// ViewerImpl::m_active, from which scale(), gap() and dipScale() compute. A value written to
// stored alone does not alter what those three return.
struct Settings {
    unsigned resolution = 96;
    unsigned sideMargin = 0;
    int viewMode = 1;
    // Given in pixels at 96 dpi; gap() converts it to the active resolution.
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
    // The nested form settings get the same viewer pointer, so a reference to them counts on the
    // viewer as well and not on this object.
    explicit SettingsImpl(ViewerImpl* v) : Facet(v), forms(v) {}
    unsigned get_Resolution() override;
    void set_Resolution(unsigned dpi) override;
    unsigned get_SideMargin() override;
    void set_SideMargin(unsigned pixels) override;
    int get_ViewMode() override;
    void set_ViewMode(int mode) override;
    // Read straight from the atomic, without the window and thread checks of op(), so another
    // thread may ask for it while the GUI thread changes it. That is why the value is kept outside
    // the plain stored struct.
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
    // Returns the address of a member without adding a reference; it is valid as long as the
    // viewer lives.
    IFormFillingSettings* get_FormFilling() override { return &forms; }
    void Apply() override;

    Settings stored;
    std::atomic<unsigned> drawOptions{0x18000};
    FormFillingImpl forms;
};

class ConfigImpl final : public Facet<SX::Viewer::StubIViewerConfig<>> {
public:
    using Facet::Facet;
    // A constant, independent of the resolution chosen in the settings.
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
    // The state is held by value, the list of visible pages included, so a snapshot stays
    // unchanged while the viewer moves on and the two can be compared.
    double zoom = 1;
    int fit = 0;
    int layout = 1;
    int hoff = 0, voff = 0, cw = 0, ch = 0, ww = 0, wh = 0;
    std::vector<int> visible;
    int current = 0;
};

// Ties a point of a page to a place in the window, so that the same content can be put back there
// after the scale or layout changed. Real page indexes start at 0, so the default of -1 names no
// page.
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
        // The checks run inside guarded(), so a failure there takes the same way out as one thrown
        // by the body. The return type is spelled out because a plain lambda would drop a
        // reference from what body() returns.
        return guarded(name, [&]() -> decltype(body()) {
            if (!m_alive)
                fail(SX::SxErrorInvalidUse, "the viewer's window is destroyed");
            if (QThread::currentThread() != m_thread)
                fail(SX::SxErrorInvalidUse, "viewers belong to the GUI thread");
            return body();
        });
    }

    LRESULT procedure(UINT msg, WPARAM wp, LPARAM lp);
    void paintMessage();
    // The window's new size: the layout follows, keeping the page in view.
    void resized(int width, int height);
    // A typed character (UTF-16, a surrogate pair in two messages) for an active editor.
    void character(unsigned ch);
    void windowDestroyed();

    // What the tools use of the viewer.
    unsigned long hostAddRef() override { return AddRef(); }
    unsigned long hostRelease() override { return Release(); }
    void checkUse() override
    {
        // The same two conditions as in op(), but without guarded(): a failure goes directly to
        // the calling tool code.
        if (!m_alive)
            fail(SX::SxErrorInvalidUse, "the viewer's window is destroyed");
        if (QThread::currentThread() != m_thread)
            fail(SX::SxErrorInvalidUse, "viewers belong to the GUI thread");
    }
    bool hostAlive() const override { return m_alive; }
    // Counts the sizes held by the viewer and does not ask the document, so it is 0 while none are
    // loaded and follows changes of the document only once m_sizes is refilled.
    unsigned pageCount() const override { return static_cast<unsigned>(m_sizes.size()); }
    int pageAtView(QPointF view) const override;
    QPointF viewToPage(int page, QPointF view) const override;
    QPointF pageToView(int page, QPointF point) const override;
    double pixelsPerPoint() const override { return scale(); }
    // Converts 96 dpi units to pixels: 1 at 96 dpi, 1.5 at 144 dpi. Zoom plays no part, so things
    // sized with it stay the same on screen at every zoom.
    double dipScale() const override { return m_active.resolution / 96.0; }
    SX::PDF::IPage* pageObject(unsigned index) override;
    int currentMode() const override { return m_toolMode; }
    bool raiseTool(IToolState* state) override
    {
        // The event lives on the stack and ends with this call, so a handler must not keep a
        // pointer to it.
        ToolEvent e(state);
        return raise(e);
    }
    void raiseDocActivity() override { raisePlain(SX::viewer_event_doc_activity); }
    void repaint() override
    {
        // The handle has to be tested, since InvalidateRect with a null window redraws every
        // window on the desktop. The call just marks the area, and painting follows with a later
        // WM_PAINT; FALSE leaves the background unerased, which avoids flicker.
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
    // Reads 0 when no document core is held.
    uint64_t viewGeneration() const override { return m_core ? m_core->viewGen.load() : 0; }
    void paintQuads(QPainter& p, const QRect& pageView, const std::vector<SX::sx_quad>& quads);
    // at() throws for a mode without a tool, where operator[] would quietly add a null pointer to
    // the map. It also works in a const method.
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
    // The gap between pages follows the resolution but not the zoom. A spacing of 3 stays 3 pixels
    // at 96 dpi and becomes 5 at 144 dpi, because lround takes 4.5 away from zero.
    int gap() const { return static_cast<int>(std::lround(m_active.spacing * m_active.resolution / 96.0)); }
    // One side below 1 is enough, so a page of 600 by 0.5 counts as collapsed. The index isn't
    // checked and must be below m_sizes.size().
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
    // Expects the snapshot that capture() gave before the change. One taken afterwards would equal
    // the new state and leave no difference to report.
    void commit(const ViewState& before);
    void setZoomAbout(double zoom, int vx, int vy);
    void scrollTo(int h, int v, bool byViewer);
    void checkPage(unsigned page) const;
    // Unchecked: the page must be a valid index into m_rects, so a number from outside has to be
    // tested first.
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
    struct TilePass;
    // A visible page with the tiles it has; false when a tile was asked for.
    bool paintPage(QPainter& p, const QRect& clip, TilePass& pass, int page);
    void askTile(TilePass& pass, int page, int tx, int ty) const;
    // The tiles of a page that meet an area in view coordinates; false for none.
    bool tileRange(int page, const QRect& area, int tileSize, int* x0, int* x1, int* y0, int* y1) const;
    void prefetch(TilePass& pass) const;
    // The screens around once the visible tiles are all there, and a while after a jump.
    void prefetchWhenQuiet(TilePass& pass, bool complete);
    SX::ILinkItem* linkAt(int page, double x, double y);
    void followLink(SX::ILinkItem* link);
    void docChanged();

    uint64_t m_id = g_nextId++;
    HWND m_hwnd = nullptr;
    // True from construction on, before there is a window handle. That is why repaint() tests
    // m_hwnd as well.
    bool m_alive = true;
    // The thread that constructs the viewer becomes the one that op() and checkUse() insist on.
    QThread* m_thread = QThread::currentThread();
    IViewerEvents* m_sink = nullptr;
    bool m_autoFocus = false, m_followLinks = false, m_ctrlWheelZoom = false;

    // The parts receive this while the viewer is still being built. That works because a Facet's
    // constructor just stores the pointer; it must not call into the viewer, whose later members
    // don't exist yet.
    WinViewerImpl m_win{this};
    SettingsImpl m_settings{this};
    ConfigImpl m_config{this};
    ClipboardImpl m_clipboard{this};
    CanvasImpl m_canvas{this};
    FormFiller m_forms{this};
    std::map<int, Tool*> m_tools;
    // Owns the tools to which m_tools merely points, so a tool must stay here as long as a mode
    // refers to it. Members are destroyed in reverse order, so the tools go while the parts, forms
    // and tool map declared above still exist.
    std::vector<std::unique_ptr<Tool>> m_toolOwners;
    int m_toolMode = SX::Viewer::tool_mode_none;
    Settings m_active;

    IViewableDocument* m_viewable = nullptr;
    // Shared ownership keeps the core in memory while the viewer uses it, whoever else lets go.
    // Empty means no core, which viewGeneration() allows for.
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
    // The first half of a surrogate pair has to be remembered between two messages: U+1F600
    // arrives as 0xD83D and then 0xDE00. Zero can stand for none, as high surrogates lie in 0xD800
    // to 0xDBFF.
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
    // Where the last paint showed the pages, and since when the view rests after a jump there.
    int m_paintedHoff = 0, m_paintedVoff = 0;
    int64_t m_paintedScale = 0;
    QElapsedTimer m_jumped;
    bool m_prefetchTimer = false;
    QElapsedTimer m_zoomChanged;
    // The viewer is no QObject, so timers need this one as parent or context. It is declared last
    // and thus destroyed first, which ends such timers before the members their callbacks would
    // touch are gone.
    std::unique_ptr<QObject> m_timerOwner{new QObject};
};

// Defined down here because the call needs the complete ViewerImpl, which is only declared where
// Facet is written.
template <class I>
unsigned long Facet<I>::AddRef()
{
    return v->AddRef();
}

// The last release may destroy the viewer and this part within it, so nothing may touch the part
// after the call.
template <class I>
unsigned long Facet<I>::Release()
{
    return v->Release();
}

} // namespace viewing
} // namespace pdfcore
