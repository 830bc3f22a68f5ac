/*
 * Runs a second engine viewer in a borderless popup that covers the main window's monitor.
 * enterFullscreen builds the popup, the viewer and its helper objects, shows the hints and then
 * connects the signals; the state lives in Private, which both window procedures reach through the
 * popup's user data. Each way out destroys the popup, and its WM_DESTROY runs onWindowDestroyed,
 * where the running state is torn down and the reached page is handed back to the document's
 * viewer. New teardown steps therefore belong there rather than in exitFullscreen.
 */
#include "ui/fullscreencontroller.h"

#include "core/docwrapper.h"
#include "core/viewerconfig.h"
#include "core/viewerevents.h"
#include "shared/style.h"
#include "sx/sxexceptions.h"
#include "sx/sxglobal.h"
#include "sx/sxptr.h"
#include "ui/widgets/hintpopup.h"

#include <sx/sx.h>
#include <sx/sxenums.h>
#include <sx/sxpdf.h>
#include <sx/sxviewer.h>
#include <wyndesktopapp/painting/wynpainting.h>
#include <wyndesktopapp/widgets/wynbutton.h>
#include <wynwin/qtbridge.h>

#include <QApplication>
#include <QCoreApplication>
#include <QPointer>
#include <QStyle>
#include <QTimer>
#include <QVector>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace wynwin;

namespace {

const wchar_t* const WindowClassName = L"WynPdfEdtorFullscreenWindow";
constexpr unsigned FullscreenDrawOptions = 5;
// Fields are not highlighted in full screen; everything else is drawn as the document's viewer draws it.
constexpr unsigned FieldHighlightOptions = SX::draw_opt_highlight_fields | SX::draw_opt_highlight_req_fields;
constexpr unsigned FullscreenClipboardRestrictions = 1;
constexpr int ExitHintButtonType = 5;
constexpr int HintMargin = 20;
constexpr int PageHintBottomGap = 40;
constexpr int ZoomStep = 25;
// A wheel notch moves as far as it moves the document's viewer: its bars take 30 steps of a line.
constexpr int WheelPixelsPerLine = 30;

const char* const ExitHintText = QT_TRANSLATE_NOOP("Window_Fullscreen", "Press ESC to exit\nfullscreen mode");
const char* const PageHintText = QT_TRANSLATE_NOOP("Window_Fullscreen", "%1 of %2");

LRESULT fullscreenWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT fullscreenViewerWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

bool isExitKey(WPARAM key)
{
    return key == VK_ESCAPE || key == VK_F11;
}

// With Ctrl: 1 zooms in, -1 out, 0 is no zoom key. The keypad's keys, and the main keyboard's
// plus and minus as the document's viewer takes them.
int zoomDirection(WPARAM key)
{
    if (key == WPARAM(VK_ADD) || key == WPARAM(VK_OEM_PLUS))
        return 1;
    if (key == WPARAM(VK_SUBTRACT) || key == WPARAM(VK_OEM_MINUS))
        return -1;
    return 0;
}

} // namespace

class FullscreenController::Private {
public:
    explicit Private(FullscreenController* o) : owner(o) {}

    bool createFullscreenViewer(QWidget* window, DocWrapper* document);
    // Child widgets of the full-screen window: they need no compositor and die with it.
    void showHints();
    QRect windowRect() const;
    void updatePageHint();
    void onWindowDestroyed();
    void zoomViewer(bool zoomIn);
    void scrollViewer(int wheelDelta);
    // The page the document's viewer shows, for the full-screen viewer to start on.
    static unsigned startPage(DocWrapper* document);

    FullscreenController* owner;
    // Set as the last step of createFullscreenViewer, and isFullscreen tests it. As a QPointer it
    // becomes null by itself when the document is destroyed.
    QPointer<DocWrapper> doc;
    QPointer<ViewerConfig> viewerConfig;
    QPointer<ViewerEvents> viewerEvents;
    std::vector<QMetaObject::Connection> connections;
    HWND window = nullptr;
    SX::Viewer::IWinViewer* winViewer = nullptr;
    SX::ObjPtr<SX::Viewer::IViewer> viewer;
    HWND viewerWindow = nullptr;
    // The engine's procedure that fullscreenViewerWindowProc replaces; it gets the messages passed
    // on and is put back in onWindowDestroyed.
    WNDPROC previousWindowProc = nullptr;
    double devicePixelRatio = 1.0;
    QPointer<WynButton> hintButton;
    QPointer<HintPopup> pageHint;
};

namespace {

// Null until WM_CREATE has stored the pointer and again after onWindowDestroyed has cleared it, so
// callers test the result.
FullscreenController::Private* privateOf(HWND hwnd)
{
    return reinterpret_cast<FullscreenController::Private*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

// The brush is made once and kept for the window class, so a later colour change in the style does
// not reach it.
HBRUSH backgroundBrush()
{
    static HBRUSH brush = nullptr;
    if (!brush) {
        QColor color(0xE6, 0xE6, 0xE6);
        if (const Style* style = Style::instance())
            color = style->color(WynStyle::ColorRole(1018));
        brush = CreateSolidBrush(RGB(color.red(), color.green(), color.blue()));
    }
    return brush;
}

bool registerWindowClass()
{
    static bool registered = false;
    if (registered)
        return true;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = &fullscreenWindowProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
    wc.hIconSm = wc.hIcon;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = backgroundBrush();
    wc.lpszClassName = WindowClassName;
    registered = RegisterClassExW(&wc) != 0;
    return registered;
}

// Width and height are differences because a monitor left of the primary one has negative
// coordinates: left -1920 and right 0 give 1920. Without WS_VISIBLE the window stays hidden until
// createFullscreenViewer shows it. param comes back in WM_CREATE.
HWND createFullscreenWindow(HWND owner, void* param)
{
    HMONITOR monitor = MonitorFromWindow(owner, MONITOR_DEFAULTTONEAREST);
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    if (!monitor || !GetMonitorInfoW(monitor, &info))
        return nullptr;
    if (!registerWindowClass())
        return nullptr;
    const std::wstring title = QCoreApplication::applicationName().toStdWString();
    const RECT& r = info.rcMonitor;
    return CreateWindowExW(0, WindowClassName, title.c_str(), WS_POPUP, r.left, r.top, r.right - r.left,
                           r.bottom - r.top, owner, nullptr, GetModuleHandleW(nullptr), param);
}

LRESULT fullscreenWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_CREATE: {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        return 0;
    }
    // Windows sends WM_DESTROY to a parent before its children are destroyed, so the viewer window
    // still exists while onWindowDestroyed runs.
    case WM_DESTROY:
        if (FullscreenController::Private* p = privateOf(hwnd))
            p->onWindowDestroyed();
        return 0;
    case WM_KEYDOWN:
        if (isExitKey(wParam)) {
            DestroyWindow(hwnd);
            return 1;
        }
        break;
    default:
        break;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// Sits in front of the engine's procedure on the viewer window: exit keys, zoom keys, Space and
// the plain wheel are handled here, the rest goes on to the engine. The state is found through the
// parent popup, where the pointer is stored.
LRESULT fullscreenViewerWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    const HWND parent = GetParent(hwnd);
    FullscreenController::Private* p = parent ? privateOf(parent) : nullptr;
    WNDPROC previous = p ? p->previousWindowProc : nullptr;
    const bool ctrl = GetKeyState(VK_CONTROL) < 0;
    if (msg == WM_KEYDOWN) {
        if (isExitKey(wParam)) {
            DestroyWindow(parent);
            return 1;
        }
        if (const int direction = ctrl ? zoomDirection(wParam) : 0) {
            if (p)
                p->zoomViewer(direction > 0);
            return 1;
        }
    }
    // Space pages on as in a reader, Shift+Space back; the viewer itself pages with Page Down and Up.
    if ((msg == WM_KEYDOWN || msg == WM_KEYUP) && wParam == WPARAM(VK_SPACE) && !ctrl) {
        // Press and release are both translated, so the viewer does not see a Page key go down and
        // Space come up.
        const WPARAM page = GetKeyState(VK_SHIFT) < 0 ? WPARAM(VK_PRIOR) : WPARAM(VK_NEXT);
        return CallWindowProcW(previous, hwnd, msg, page, lParam);
    }
    // The viewer zooms with Ctrl and the wheel itself; without Ctrl the wheel scrolls, which in the
    // document's viewer its scroll bars do.
    if (msg == WM_MOUSEWHEEL && !(GET_KEYSTATE_WPARAM(wParam) & MK_CONTROL)) {
        if (p)
            p->scrollViewer(GET_WHEEL_DELTA_WPARAM(wParam));
        return 0;
    }
    return CallWindowProcW(previous, hwnd, msg, wParam, lParam);
}

} // namespace

FullscreenController::FullscreenController(QObject* parent) : QObject(parent), d(std::make_unique<Private>(this)) {}

FullscreenController::~FullscreenController()
{
    // Must run while d is alive: DestroyWindow calls back into Private through WM_DESTROY.
    exitFullscreen();
}

// The integer division rounds down to a multiple of 25, and the branches prepare for that. In from
// 110: 135, rounded to 125. Out from 110: not a multiple, so rounding alone gives 100. Out from
// 100: 75. Out from 25 gives 0, which the lower bound raises to MinZoom.
int FullscreenController::steppedZoom(int zoomPercent, bool zoomIn)
{
    int target = zoomPercent;
    if (zoomIn)
        target = zoomPercent + ZoomStep;
    else if (zoomPercent % ZoomStep == 0)
        target = zoomPercent - ZoomStep;
    target = target / ZoomStep * ZoomStep;
    target = qMin(target, ViewerConfig::MaxZoom);
    if (target < ViewerConfig::MinZoom + 1)
        target = ViewerConfig::MinZoom;
    return target;
}

// The canvas holds the zoom as a fraction, 1.0 for 100 percent, while steppedZoom counts in whole
// percent, so the value is converted both ways.
void FullscreenController::Private::zoomViewer(bool zoomIn)
{
    SX::Viewer::IViewer* v = viewer;
    if (!v)
        return;
    SX::guarded(QStringLiteral("fullscreen sxCanvas zoom"), [v, zoomIn] {
        SX::Viewer::ICanvas* canvas = v->get_Canvas();
        if (!canvas)
            return;
        const int zoom = int(canvas->get_Zoom() * 100);
        canvas->set_Zoom(FullscreenController::steppedZoom(zoom, zoomIn) / 100.0);
    });
}

void FullscreenController::Private::scrollViewer(int wheelDelta)
{
    SX::Viewer::IViewer* v = viewer;
    if (!v || wheelDelta == 0)
        return;
    // One notch is a delta of 120, positive when turned away from the user, which has to lower the
    // offset. With 3 lines a notch gives -120 * 30 * 3 / 120 = -90 pixels. Multiplying before
    // dividing keeps the small deltas of fine wheels: 40 gives -30.
    const int pixels = -wheelDelta * WheelPixelsPerLine * std::max(1, QApplication::wheelScrollLines()) / 120;
    SX::guarded(QStringLiteral("fullscreen sxCanvas scroll"), [v, pixels] {
        if (SX::Viewer::ICanvas* canvas = v->get_Canvas())
            canvas->set_VertOffset(canvas->get_VertOffset() + pixels);
    });
}

// Counted from zero; 0 also stands for a missing viewer or canvas and for a failed call.
// onWindowDestroyed uses it too, to see whether the document's viewer has to move.
unsigned FullscreenController::Private::startPage(DocWrapper* document)
{
    SX::Viewer::IViewer* v = document->sxViewer();
    if (!v)
        return 0;
    return SX::guarded(QStringLiteral("sxCanvas->get_CurrentPage()"), [v] {
        SX::Viewer::ICanvas* canvas = v->get_Canvas();
        return canvas ? canvas->get_CurrentPage() : 0u;
    }, 0u);
}

void FullscreenController::enterFullscreen(QWidget* window, DocWrapper* doc)
{
    // After false there is nothing to undo here: a failed start has taken its window down itself.
    if (!d->createFullscreenViewer(window, doc))
        return;
    d->showHints();
    // When destroyed is emitted, Private::doc is already null, so the teardown does not call into
    // the dying document.
    d->connections.push_back(connect(doc, &QObject::destroyed, this, &FullscreenController::exitFullscreen));
    d->connections.push_back(
        connect(d->viewerEvents.data(), &ViewerEvents::currentPageChanged, this, [this] { d->updatePageHint(); }));
}

bool FullscreenController::Private::createFullscreenViewer(QWidget* qtWindow, DocWrapper* document)
{
    if (doc || window || winViewer || !document || !qtWindow)
        return false;
    SX::IFactory* factory = SX::sdkFactory();
    if (!factory)
        return false;
    window = createFullscreenWindow(HwndFromWidget(qtWindow), this);
    if (!window)
        return false;
    // For the steps after the window exists. DestroyWindow runs onWindowDestroyed, which copes
    // with a partly built state because it tests the pointers it calls through. doc is still null
    // then, so the document's viewer is not moved.
    const auto fail = [this] {
        const HWND w = window;
        // The window's destruction forgets the rest.
        DestroyWindow(w);
        window = nullptr;
        winViewer = nullptr;
        viewer = nullptr;
        return false;
    };

    SX::PDF::IDocument* pdf = document->sxPdfDocument();
    SX::ObjPtr<SX::Viewer::IViewableDocument> viewable;
    if (pdf)
        viewable = SX::guarded(QStringLiteral("sxPdfDocument->get_ViewableDocument()"),
                               [pdf] { return pdf->get_ViewableDocument(); }, nullptr);
    if (!viewable)
        return fail();

    RECT client{};
    GetClientRect(window, &client);
    const HWND parent = window;
    const double w = client.right - client.left;
    const double h = client.bottom - client.top;
    winViewer = SX::guarded(QStringLiteral("sdkFactory()->CreateWinViewer()"),
                            [&] { return factory->CreateWinViewer(0, 0, w, h, parent, SX::viewer_create_child); },
                            nullptr);
    if (!winViewer)
        return fail();
    SX::Viewer::IWinViewer* wv = winViewer;
    viewer = SX::guarded(QStringLiteral("sxWinViewer->get_Viewer()"), [wv] { return wv->get_Viewer(); }, nullptr);
    viewerWindow = SX::guarded(QStringLiteral("sxWinViewer->get_Window()"), [wv] { return wv->get_Window(); },
                               HWND(nullptr));
    SX::Viewer::IViewer* v = viewer;
    if (!v || !viewerWindow)
        return fail();
    // Links, the focus on a click and Ctrl with the wheel work as in the document's viewer.
    SX::guarded(QStringLiteral("fullscreen sxWinViewer options"), [wv] {
        wv->set_AutoFocus(true);
        wv->set_FollowLinks(true);
        wv->set_CtrlWheelZoom(true);
    });

    devicePixelRatio = qtWindow->devicePixelRatioF();
    // A scale of 1 is 96 dpi on Windows, so a ratio of 1.5 gives 144.
    const unsigned dpi = unsigned(std::lround(96 * devicePixelRatio));
    SX::guarded(QStringLiteral("fullscreen sxViewer resolution"), [v, dpi] {
        if (SX::Viewer::IViewerSettings* settings = v->get_Settings()) {
            settings->set_Resolution(dpi);
            settings->Apply();
        }
    });

    // Both helpers are handed the controller but are deleted in onWindowDestroyed, together with
    // the viewer they work on. Layout and zoom are taken over from the document's viewer once;
    // changes made in full screen are not copied back.
    viewerConfig = new ViewerConfig(v, static_cast<QObject*>(owner));
    if (ViewerConfig* own = document->viewerConfig()) {
        viewerConfig->setLayoutMode(own->layoutMode());
        viewerConfig->setZoom(own->zoom());
    }
    viewerEvents = new ViewerEvents(wv, owner);

    // From here on the viewer's messages go through fullscreenViewerWindowProc. The old procedure
    // must be kept, since unhandled messages are passed on to it.
    previousWindowProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(viewerWindow, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&fullscreenViewerWindowProc)));

    SX::Viewer::IViewableDocument* part = viewable;
    if (!SX::guarded(QStringLiteral("fullscreen sxViewer->AttachDocument()"), [v, part] { v->AttachDocument(part); }))
        return fail();

    // Shown only now, so a start that failed in an earlier step does not flash a window. The flags
    // make Windows ignore the zero position and size.
    SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
    SetFocus(viewerWindow);

    const unsigned page = startPage(document);
    SX::guarded(QStringLiteral("fullscreen sxCanvas->GotoPage()"), [v, page] {
        if (SX::Viewer::ICanvas* canvas = v->get_Canvas())
            canvas->GotoPage(page, 0.0, 0.0);
    });
    // The mask is applied last, so field highlighting is off even when the document's own options
    // turn it on.
    const unsigned documentOptions = document->viewerConfig() ? unsigned(document->viewerConfig()->drawOptions()) : 0u;
    const unsigned drawOptions = (FullscreenDrawOptions | documentOptions) & ~FieldHighlightOptions;
    SX::guarded(QStringLiteral("fullscreen sxViewer options"), [v, wv, drawOptions] {
        if (SX::Viewer::IViewerSettings* settings = v->get_Settings()) {
            settings->set_DrawOptions(drawOptions);
            settings->Apply();
        }
        if (SX::Viewer::ISystemClipboard* clipboard = wv->get_SystemClipboard())
            clipboard->set_Restrictions(FullscreenClipboardRestrictions);
    });

    // Set after the last step that can fail, so isFullscreen does not report a start that is still
    // in progress.
    doc = document;
    return true;
}

void FullscreenController::Private::showHints()
{
    // Without a host widget full screen goes on without hints; Esc and F11 still end it.
    QWidget* host = WidgetFromHwnd(window);
    if (!host)
        return;
    const Style* style = Style::instance();
    if (!hintButton && style) {
        hintButton = style->createButton(ExitHintButtonType, QStringLiteral(":/svg/fullscreen-22.svg"), host);
        WynButton* b = hintButton;
        // Showing the button must not take the activation, and with it the keyboard, from the
        // viewer.
        b->setAttribute(Qt::WA_ShowWithoutActivating);
        b->setAttribute(Qt::WA_TranslucentBackground);
        const QColor clear(255, 255, 255, 1);
        const QColor clearDisabled = WynPainting::disabledColor(Qt::white);
        b->setBackgroundColors(WynPainting::StateColors(clear, clear, clear, clearDisabled, clear, clear, clear,
                                                        clearDisabled));
        const QColor text = style->color(WynStyle::ColorRole(1024));
        const QColor hover = WynPainting::hoverShade(text);
        const QColor disabled = WynPainting::disabledColor(text);
        b->setTextColors(WynPainting::StateColors(text, hover, hover, disabled, text, hover, hover, disabled));
        b->setTextAlignment(Qt::AlignLeft);
        b->setTextSeparator(QLatin1Char('\n'));
        b->setSpacing(6, 0);
        b->setPadding(QMargins(10, 10, 10, 10));
        style->applyFont(b, 0, 1);
        QObject::connect(b, &WynButton::clicked, owner, &FullscreenController::exitFullscreen);
    }
    if (hintButton)
        hintButton->setText(QCoreApplication::translate("Window_Fullscreen", ExitHintText));
    if (!pageHint)
        pageHint = new HintPopup(host, QString(), true);
    // Inside the full-screen window rather than over it.
    pageHint->setWindowFlags(Qt::Widget);

    const QRect r = windowRect();
    const QPoint origin = host->mapFromGlobal(r.topLeft());
    if (hintButton) {
        // The size has to be settled before the move, because the button is placed by its right
        // edge.
        hintButton->adjustSize();
        hintButton->show();
        hintButton->raise();
        // A scroll bar's width is kept free at the right. In a window 1280 wide with its origin at
        // 0 and an extent of 17, the button's right edge lies at 1280 - 17 - 20 = 1243, so a
        // button 200 wide starts at 1043.
        const int extent = host->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
        const QPoint topRight(origin.x() + r.width() - extent - HintMargin, origin.y() + HintMargin);
        hintButton->move(topRight.x() - hintButton->width(), topRight.y());
    }
    pageHint->show();
    pageHint->raise();
    // Fills and places the indicator for the starting page; enterFullscreen connects the page
    // signal after this method returns.
    updatePageHint();
}

// The popup in Qt's logical pixels. Win32 gives exclusive right and bottom edges, QRect is built
// from inclusive corners: 1920 x 1080 at the origin with a ratio of 1.5 becomes 1280 x 720 with
// its last corner at 1279, 719.
QRect FullscreenController::Private::windowRect() const
{
    if (!window)
        return QRect();
    RECT r{};
    GetWindowRect(window, &r);
    if (devicePixelRatio > 1) {
        r.left = LONG(r.left / devicePixelRatio);
        r.top = LONG(r.top / devicePixelRatio);
        r.right = LONG(r.right / devicePixelRatio);
        r.bottom = LONG(r.bottom / devicePixelRatio);
    }
    return QRect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1));
}

void FullscreenController::Private::updatePageHint()
{
    QWidget* host = window ? WidgetFromHwnd(window) : nullptr;
    if (!pageHint || !doc || !host)
        return;
    SX::Viewer::IViewer* v = viewer;
    const unsigned page = v ? SX::guarded(QStringLiteral("fullscreen sxCanvas->get_CurrentPage()"), [v] {
        SX::Viewer::ICanvas* canvas = v->get_Canvas();
        return canvas ? canvas->get_CurrentPage() : 0u;
    }, 0u)
                            : 0u;
    // The engine counts pages from zero, the reader from one: page 0 of 12 reads "1 of 12".
    pageHint->setText(
        QCoreApplication::translate("Window_Fullscreen", PageHintText).arg(page + 1).arg(doc->pageCount()));
    const QRect r = windowRect();
    QRect g(QPoint(), pageHint->size());
    // moveCenter sets both axes, then moveBottom replaces the vertical position; in the other
    // order the indicator would end up in the middle of the screen.
    g.moveCenter(r.center());
    g.moveBottom(r.bottom() - PageHintBottomGap);
    pageHint->move(host->mapFromGlobal(g.topLeft()));
}

// The signals are cut first, so none of them arrives while the window goes down. DestroyWindow
// returns after WM_DESTROY has been handled, so Private is reset when this method returns and a
// second call finds nothing to do.
void FullscreenController::exitFullscreen()
{
    for (auto it = d->connections.rbegin(); it != d->connections.rend(); ++it)
        disconnect(*it);
    d->connections.clear();
    if (d->window)
        DestroyWindow(d->window);
}

// Runs inside WM_DESTROY, also after a failed start. The order counts: the reached page is read
// while viewer and doc are still set, the helpers go before the viewer, and the fields are cleared
// last.
void FullscreenController::Private::onWindowDestroyed()
{
    if (hintButton && hintButton->isVisible())
        hintButton->hide();
    if (pageHint && pageHint->isVisible())
        pageHint->hide();
    // The document's viewer goes on where full screen was left, once the window is gone.
    if (SX::Viewer::IViewer* v = viewer) {
        const unsigned reached = SX::guarded(QStringLiteral("fullscreen sxCanvas->get_CurrentPage()"), [v] {
            SX::Viewer::ICanvas* canvas = v->get_Canvas();
            return canvas ? canvas->get_CurrentPage() : 0u;
        }, 0u);
        if (doc && reached != startPage(doc)) {
            QPointer<DocWrapper> shown = doc;
            // Queued for the event loop. The document is the timer's context, so the call is
            // dropped if the document dies first; the page count is tested at that later time
            // because it may have changed.
            QTimer::singleShot(0, shown, [shown, reached] {
                if (shown && reached < shown->pageCount())
                    shown->gotoPage(reached);
            });
        }
    }
    delete viewerEvents.data();
    delete viewerConfig.data();
    // The engine's own procedure gets the viewer window's last messages.
    if (viewerWindow && previousWindowProc)
        SetWindowLongPtrW(viewerWindow, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previousWindowProc));
    SX::guarded(QStringLiteral("fullscreen sxViewer->Release()"), [this] { viewer = nullptr; });
    // From now on privateOf gives null, so late messages do not reach the state being reset.
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    doc = nullptr;
    window = nullptr;
    viewerWindow = nullptr;
    winViewer = nullptr;
    previousWindowProc = nullptr;
}

bool FullscreenController::isFullscreen() const
{
    return !d->doc.isNull();
}

DocWrapper* FullscreenController::document() const
{
    return d->doc;
}

HWND FullscreenController::fullscreenWindow() const
{
    return d->window;
}

HWND FullscreenController::viewerWindow() const
{
    return d->viewerWindow;
}

SX::Viewer::IViewer* FullscreenController::sxViewer() const
{
    return d->viewer;
}

ViewerConfig* FullscreenController::viewerConfig() const
{
    return d->viewerConfig;
}

QWidget* FullscreenController::exitHint() const
{
    return d->hintButton;
}

QWidget* FullscreenController::pageHint() const
{
    return d->pageHint;
}
