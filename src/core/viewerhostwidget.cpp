/*
 * Embeds the engine's native viewer window in a Qt widget and keeps the two in step. The
 * constructor creates the window as a child of the host and replaces its window procedure; the
 * destructor puts the procedure back and destroys the window. Host events then place, show, enable
 * and focus the native window, which is usually wider than the host, and the mapping methods
 * convert between Qt's logical pixels and the engine's device pixels. Image drops, other drags and
 * clipboard commands are shared out between the engine and the document's tool modes. Construction
 * can stop early, so the methods test the engine pointers before use.
 */
#include "core/viewerhostwidget.h"

#include "core/docsecurity.h"
#include "core/abstracttoolmode.h"
#include "core/corehost.h"
#include "core/docwrapper.h"
#include "core/renderlock.h"
#include "core/toolmodesprovider.h"
#include "core/viewerhostwidget_p.h"
#include "core/viewerwindowproc.h"
#include "shared/actionsprovider.h"
#include "shared/logging.h"
#include "shared/mimedataparser.h"
#include "shared/style.h"
#include "sx/sxexceptions.h"
#include "sx/sxglobal.h"

#include <wyndesktopapp/wynui.h>
#include <wynwin/qtbridge.h>

#include <QCoreApplication>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFocusEvent>
#include <QMimeData>

#include <cmath>

using namespace wynwin;

namespace {

// The small subtraction keeps floating-point noise from adding a pixel: 100 * 1.1 comes out
// slightly above 110 and would otherwise be rounded up to 111.
int ceilToInt(qreal value)
{
    return int(std::ceil(value - 1e-9));
}

} // namespace

// A widget without a mask counts as its full rectangle in its own coordinates; null gives an empty
// region.
QRegion maskOrRect(const QWidget* widget)
{
    if (!widget)
        return QRegion();
    const QRegion mask = widget->mask();
    return mask.isEmpty() ? QRegion(0, 0, widget->width(), widget->height()) : mask;
}

// The style's values are read once, here. Without a style the members keep their initial values.
ViewerHostWidget::Private::Private(ViewerHostWidget* w, DocWrapper* doc) : widget(w), document(doc)
{
    if (const Style* style = Style::instance()) {
        sideReserve = style->metric(WynStyle::MetricRole(1016));
        transparentEdge = style->metric(WynStyle::MetricRole(1018));
        backgroundColor = style->color(WynStyle::ColorRole(1018));
    }
}

ViewerHostWidget::ViewerHostWidget(DocWrapper* doc)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint), d(std::make_unique<Private>(this, doc))
{
    // The engine window is an ordinary child widget covering the host, so the host needs no native
    // window of its own; it only keeps Qt from painting under it.
    setAttribute(Qt::WA_KeyCompression, false);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAcceptDrops(true);
    setFocusPolicy(Qt::WheelFocus);
    // The size hint plays no part, so the layout may give the host whatever room there is.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    setObjectName(QStringLiteral("ViewerHostWidget"));
    setWindowTitle(QStringLiteral("ViewerHostWidget"));
    move(0, 0);

    d->scrollTimer.setSingleShot(true);
    // An interval of 0 fires once control is back in the event loop, which lets scheduleScrollTo
    // gather several requests into one.
    d->scrollTimer.setInterval(0);
    connect(&d->scrollTimer, &QTimer::timeout, this, [this] { d->applyScheduledScroll(); });

    SX::IFactory* factory = SX::sdkFactory();
    const HWND parent = HwndFromWidget(this);
    const double w = width();
    const double h = height();
    if (factory)
        d->winViewer = SX::guarded(QStringLiteral("sdkFactory()->CreateWinViewer()"),
                                   [&] { return factory->CreateWinViewer(0, 0, w, h, parent, SX::viewer_create_child); },
                                   nullptr);
    // The object stays alive after an early return, with nativeWindow null: event() then treats it
    // as a plain widget, and the geometry code does nothing.
    if (!d->winViewer) {
        qCCritical(lcViewerHost) << "sdkFactory()->CreateWinViewer() failed!";
        return;
    }
    SX::Viewer::IWinViewer* winViewer = d->winViewer;
    d->nativeWindow = SX::guarded(QStringLiteral("sxWinViewer->get_Window()"), [winViewer] { return winViewer->get_Window(); },
                                  HWND(nullptr));
    if (!d->nativeWindow) {
        qCCritical(lcViewerHost) << "sxWinViewer->get_Window() failed!";
        return;
    }
    qCDebug(lcViewerHost) << "Native SX::IWinViewer created. HWND:" << d->nativeWindow;
    SX::guarded(QStringLiteral("sxWinViewer options"), [winViewer] {
        winViewer->set_AutoFocus(true);
        winViewer->set_FollowLinks(true);
        winViewer->set_CtrlWheelZoom(true);
    });
    d->systemClipboard = SX::guarded(QStringLiteral("sxWinViewer->get_SystemClipboard()"),
                                     [winViewer] { return winViewer->get_SystemClipboard(); }, nullptr);
    d->viewer = SX::guarded(QStringLiteral("sxWinViewer->get_Viewer()"), [winViewer] { return winViewer->get_Viewer(); },
                            nullptr);
    if (SX::Viewer::IViewer* viewer = d->viewer)
        d->canvas = SX::guarded(QStringLiteral("sxViewer->get_Canvas()"), [viewer] { return viewer->get_Canvas(); }, nullptr);

    // Scrolling is driven from Qt.
    ShowScrollBar(d->nativeWindow, SB_BOTH, FALSE);
    // The engine's own procedure is kept because previousWindowProc() hands it out and the
    // destructor has to restore it.
    d->previousWindowProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(d->nativeWindow, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&OverridedWindowProc)));
    // The cursor comes only from the cursor message.
    SetClassLongPtrW(d->nativeWindow, GCLP_HCURSOR, 0);
    qCDebug(lcViewerHost) << "Instance created:" << this << "for" << d->document.data();
}

ViewerHostWidget::~ViewerHostWidget()
{
    d->scrollTimer.stop();
    // The viewer is let go first, while its native window still exists.
    if (!SX::guarded(QStringLiteral("sxViewer->Release()"), [this] { d->viewer = nullptr; }))
        qCWarning(lcViewerHost) << "sxViewer desctructor failed!";
    if (d->nativeWindow) {
        const HWND hwnd = d->nativeWindow;
        qCDebug(lcViewerHost) << "Remove overrided WndProc from native SX::IWinViewer ans revert back initial WindowProc. HWND:"
                              << hwnd;
        // Restored before the window is destroyed, so that the messages DestroyWindow sends go to
        // the engine's procedure and not to the override while this object is being torn down.
        if (d->previousWindowProc)
            SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(d->previousWindowProc));
        qCDebug(lcViewerHost) << "Destroy native SX::IWinViewer. HWND:" << hwnd;
        // Detached from the host first, so the native window is no longer among its children when
        // it is destroyed.
        SetParent(hwnd, nullptr);
        SX::guarded(QStringLiteral("DestroyWindow(sxViewer)"), [hwnd] { DestroyWindow(hwnd); });
        d->nativeWindow = nullptr;
    }
    // Let go only after its window is destroyed.
    d->winViewer = nullptr;
    d->previousWindowProc = nullptr;
    qCDebug(lcViewerHost) << "Instance destroyed:" << this << "for" << d->document.data();
}

SX::Viewer::IWinViewer* ViewerHostWidget::sxWinViewer() const
{
    return d->winViewer;
}

HWND ViewerHostWidget::sxHwnd() const
{
    return d->nativeWindow;
}

WNDPROC ViewerHostWidget::previousWindowProc() const
{
    return d->previousWindowProc;
}

QPoint ViewerHostWidget::sxViewerOffset() const
{
    return d->viewerOffset;
}

QStringList ViewerHostWidget::droppedImageFiles() const
{
    return d->droppedImageFiles;
}

// Tells whether the canvas is larger than the visible host, not than the wider native window. A
// failed size query counts as not scrollable.
bool ViewerHostWidget::isScrollable(Qt::Orientation orientation) const
{
    SX::Viewer::ICanvas* canvas = d->canvas;
    if (!canvas)
        return false;
    unsigned w = 0;
    unsigned h = 0;
    if (!SX::guarded(QStringLiteral("sxCanvas->GetSize()"), [&] { canvas->GetSize(&w, &h); }))
        return false;
    // The canvas counts device pixels.
    const qreal r = devicePixelRatioF();
    // Equal sizes do not scroll: a host 800 wide at ratio 1.25 shows 1000 device pixels, so a
    // canvas of 1000 fits and one of 1001 scrolls. The 64-bit type avoids comparing unsigned with
    // signed.
    if (orientation == Qt::Horizontal)
        return qint64(w) > ceilToInt(width() * r);
    return qint64(h) > ceilToInt(height() * r);
}

// The offset is in logical pixels, so it is taken off before scaling. With offset -12 and ratio
// 1.5, x = 100 becomes 112 and then 168.
QPoint ViewerHostWidget::mapToSxViewer(const QPoint& point) const
{
    const qreal r = devicePixelRatioF();
    const QPoint p = point - d->viewerOffset;
    return QPoint(qRound(p.x() * r), qRound(p.y() * r));
}

// Undoes mapToSxViewer in the opposite order: 168 / 1.5 = 112, and adding -12 gives 100. Going the
// other way can lose a pixel: at ratio 1.5 and offset 0, device pixel 1 maps to 1, which maps back
// to 2.
QPoint ViewerHostWidget::mapFromSxViewer(const QPoint& point) const
{
    const qreal r = devicePixelRatioF();
    return QPoint(qRound(point.x() / r), qRound(point.y() / r)) + d->viewerOffset;
}

// Makes the native window paint itself into an image, without its frame. prepareFirstShow calls it
// for that painting alone and drops the picture.
QPixmap ViewerHostWidget::grabNativeWindow() const
{
    if (!d->nativeWindow)
        return QPixmap();
    QPixmap pixmap = QPixmap::fromImage(PrintWindowToImage(d->nativeWindow, PW_CLIENTONLY));
    // The image is in device pixels; the ratio makes Qt draw it at the host's logical size.
    pixmap.setDevicePixelRatio(devicePixelRatioF());
    return pixmap;
}

void ViewerHostWidget::setScrollPos(Qt::Orientation orientation, int value)
{
    SX::Viewer::ICanvas* canvas = d->canvas;
    if (!canvas)
        return;
    const bool horizontal = orientation == Qt::Horizontal;
    // The fallback is the requested value, so an offset that cannot be read looks unchanged and
    // nothing is written.
    const int current = SX::guarded(QStringLiteral("sxCanvas->get_Offset()"),
                                    [=] { return horizontal ? canvas->get_HorzOffset() : canvas->get_VertOffset(); },
                                    value);
    if (current == value)
        return;
    qCDebug(lcViewerScroll) << "Update sxCanvasOffset:" << orientation << "to" << value;
    SX::guarded(QStringLiteral("sxCanvas->set_Offset()"), [=] {
        if (horizontal)
            canvas->set_HorzOffset(value);
        else
            canvas->set_VertOffset(value);
    });
}

void ViewerHostWidget::scheduleScrollTo(const QPoint& point)
{
    if (point == d->scheduledScrollPos)
        return;
    d->scheduledScrollPos = point;
    // Starting a running timer restarts it, so three requests in one pass of the event loop end in
    // a single scroll to the last point.
    d->scrollTimer.start();
}

// Both axes are passed on; setScrollPos leaves out the one that is already in place.
void ViewerHostWidget::Private::applyScheduledScroll()
{
    widget->setScrollPos(Qt::Horizontal, scheduledScrollPos.x());
    widget->setScrollPos(Qt::Vertical, scheduledScrollPos.y());
}

void ViewerHostWidget::setViewerHorizontalPadding(int left, int right)
{
    if (left == d->leftPadding && right == d->rightPadding)
        return;
    qCDebug(lcViewerHost).nospace() << "Change Horizontal paddings from (" << d->leftPadding << "," << d->rightPadding
                                    << ") to (" << left << "," << right << ")";
    d->leftPadding = left;
    d->rightPadding = right;
    // false keeps a hidden window hidden. Before the first show this call does nothing, and the
    // stored paddings are used when the window is first placed.
    d->updateNativeWindowGeometry(false, "setViewerHorizontalPadding");
}

void ViewerHostWidget::onFitChanged(bool isFit)
{
    if (isFit == d->fit)
        return;
    d->fit = isFit;
    d->updateNativeWindowGeometry(false, "onFitChanged");
}

// Lets the native window reach past the host on each side by the reserve less that side's padding.
// Position and size are in device pixels, offsetX in logical ones. A host of 800 x 600 at ratio
// 1.5, with reserve 20 and paddings 8 and 0, has extras 12 and 20, so a = 18 and b = 30: x is -18,
// width 1200 + 48 = 1248, height 900 and offsetX -12.
ViewerHostWidget::NativeGeometry ViewerHostWidget::nativeGeometry(const QSize& hostSize, qreal ratio, int sideReserve,
                                                                  int leftPadding, int rightPadding)
{
    NativeGeometry g;
    const int leftExtra = sideReserve - leftPadding;
    const int rightExtra = sideReserve - rightPadding;
    // A padding larger than the reserve makes the extra negative, and the window then starts
    // inside the host: reserve 20 and padding 30 at ratio 1.5 give x = 15.
    const int a = ceilToInt(leftExtra * ratio);
    const int b = ceilToInt(rightExtra * ratio);
    g.x = -a;
    g.width = ceilToInt(hostSize.width() * ratio) + a + b;
    g.height = ceilToInt(hostSize.height() * ratio);
    g.offsetX = -leftExtra;
    return g;
}

void ViewerHostWidget::Private::updateNativeWindowGeometry(bool show, const char* reason)
{
    if (!nativeWindow)
        return;
    // Until a call with show set, resizes and padding changes are dropped. Nothing is lost,
    // because the first real placement reads the current size and paddings.
    if (!geometryStarted) {
        if (!show)
            return;
        geometryStarted = true;
    }
    // Comes before SetWindowPos, so the window takes its new size with the right resolution and
    // margin already set.
    updateViewerResolution();
    const NativeGeometry g =
        nativeGeometry(widget->size(), widget->devicePixelRatioF(), sideReserve, leftPadding, rightPadding);
    if (viewerOffset.x() != g.offsetX) {
        // Stored before the signal, so a receiver that maps points already gets the new offset.
        // The native window itself moves only further down.
        viewerOffset.setX(g.offsetX);
        emit widget->sxViewerOffsetChanged(viewerOffset);
    }
    qCDebug(lcViewerHost).noquote() << QStringLiteral("::SetWindowPos(%1, 0, %2, %3, %4), reason: %5")
                                           .arg(g.x)
                                           .arg(g.width)
                                           .arg(g.height)
                                           .arg(show ? QStringLiteral("SWP_SHOWWINDOW") : QStringLiteral("0"))
                                           .arg(QLatin1String(reason));
    // Without SWP_SHOWWINDOW the call moves and sizes the window but leaves its visibility as it
    // was.
    SetWindowPos(nativeWindow, HWND_TOP, g.x, 0, g.width, g.height, show ? SWP_SHOWWINDOW : 0);
    if (show && firstPagePending) {
        // Cleared before the jump, so a placement caused by gotoPage cannot start it again.
        firstPagePending = false;
        if (document)
            document->gotoPage(0);
    }
}

// The invalid QSize answered on failure differs from any real client size, which is what the
// comparison in prepareFirstShow relies on.
QSize ViewerHostWidget::Private::nativeClientSize() const
{
    RECT r{};
    if (!nativeWindow || !GetClientRect(nativeWindow, &r))
        return QSize();
    return QSize(r.right - r.left, r.bottom - r.top);
}

// Matches the engine's resolution and side margin to the screen's pixel ratio; ratio 1.25 gives
// 120 dpi. The margin includes the side reserve, which makes up for the part of the window that
// lies outside the host.
bool ViewerHostWidget::Private::updateViewerResolution()
{
    SX::Viewer::IViewer* v = viewer;
    if (!v)
        return false;
    const qreal r = widget->devicePixelRatioF();
    const unsigned dpi = unsigned(ceilToInt(r * 96));
    const unsigned margin = unsigned(ceilToInt((sideReserve + marginAddend) * r));
    bool changed = false;
    SX::guarded(QStringLiteral("sxViewer->get_Settings()"), [&] {
        SX::Viewer::IViewerSettings* settings = v->get_Settings();
        if (!settings)
            return;
        if (settings->get_Resolution() != dpi) {
            settings->set_Resolution(dpi);
            changed = true;
        }
        if (settings->get_SideMargin() != margin) {
            settings->set_SideMargin(margin);
            changed = true;
        }
        // One Apply serves both values and is left out when neither changed, since this runs on
        // each host resize.
        if (changed)
            settings->Apply();
    });
    return changed;
}

void ViewerHostWidget::setCursorType(HCURSOR cursor)
{
    if (cursor == d->cursor)
        return;
    d->cursor = cursor;
    // Windows sends this message when the mouse moves; sending it here shows the new cursor under
    // a resting mouse too. The 1 is the hit-test code HTCLIENT.
    if (d->nativeWindow)
        SendMessageW(d->nativeWindow, WM_SETCURSOR, reinterpret_cast<WPARAM>(d->nativeWindow), 1);
}

HCURSOR ViewerHostWidget::cursorType() const
{
    return d->cursor;
}

// Opens the span in which a key event is handed over, and forgets the answer of the previous one.
// To be paired with endOverrideKeyEvent.
void ViewerHostWidget::beginOverrideKeyEvent()
{
    d->keyHandOverInProgress = true;
    d->keyHandOverAccepted = false;
}

// Clears the answer too, so isOverrideKeyEventAccepted has to be read before this call.
void ViewerHostWidget::endOverrideKeyEvent()
{
    d->keyHandOverInProgress = false;
    d->keyHandOverAccepted = false;
}

void ViewerHostWidget::setOverrideKeyEventAccepted(bool accepted)
{
    // An answer given outside the span is dropped, so it cannot count for the next key.
    if (d->keyHandOverInProgress)
        d->keyHandOverAccepted = accepted;
}

bool ViewerHostWidget::isOverrideKeyEventInProgress() const
{
    return d->keyHandOverInProgress;
}

bool ViewerHostWidget::isOverrideKeyEventAccepted() const
{
    return d->keyHandOverAccepted;
}

// Answers true when the drag is one of image files and has been dealt with here; false lets
// event() offer it to the current tool. The list filled on DragEnter is what the later move, leave
// and drop events go by, so a drag's kind is decided once, as it enters.
bool ViewerHostWidget::Private::processImageFilesDragEvent(QEvent* event)
{
    switch (event->type()) {
    case QEvent::DragEnter: {
        auto* enter = static_cast<QDragEnterEvent*>(event);
        const QMimeData* data = enter->mimeData();
        if (MimeDataParser::hasFormat(data, MimeDataParser::UriList))
            droppedImageFiles = MimeDataParser::decodeLocalFiles(data, CoreHost::supportedImageSuffixes());
        else
            droppedImageFiles.clear();
        Q_FALLTHROUGH();
    }
    case QEvent::DragMove: {
        // Also reached from DragEnter. The cast holds there as well, since QDragEnterEvent derives
        // from QDragMoveEvent.
        auto* move = static_cast<QDragMoveEvent*>(event);
        move->setAccepted(!droppedImageFiles.isEmpty());
        return move->isAccepted();
    }
    case QEvent::DragLeave: {
        // Taken before the list is cleared, as it decides whether the leave event belongs to this
        // drag.
        const bool accepted = !droppedImageFiles.isEmpty();
        event->setAccepted(accepted);
        droppedImageFiles.clear();
        return accepted;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        if (droppedImageFiles.isEmpty()) {
            drop->ignore();
            return false;
        }
        drop->setDropAction(Qt::CopyAction);
        drop->accept();
        // The add-image tool reads the files while it starts.
        if (CoreHost* host = CoreHost::instance()) {
            if (ActionsProvider* actions = host->actionsProvider())
                actions->triggerAction(Enums::Tools_BeginTool, QVariant::fromValue(Enums::ToolType::ContentAddImageTool));
        }
        // Emptied only after the action was triggered, as droppedImageFiles() would otherwise have
        // nothing to give the tool. This also ends the drag, so the next one starts without old
        // files.
        droppedImageFiles.clear();
        return true;
    }
    default:
        return false;
    }
}

// Places the native window and has it painted before the host is shown, so that the first show
// does not start with an empty area. It may be called repeatedly: the placing happens once, and
// the painting stops when the size painted is the size to be shown.
void ViewerHostWidget::prepareFirstShow()
{
    if (!d->geometryStarted)
        d->updateNativeWindowGeometry(true, "First show prepared");
    // A paint of the hidden window at its size before the layout placed it asked for the tiles of
    // that size only: painted again at the size it shows with.
    const auto paintedAsShown = [this] { return d->enginePainted && d->enginePaintedSize == d->nativeClientSize(); };
    if (!d->nativeWindow || isVisible() || paintedAsShown())
        return;
    // Painted off screen: the hidden window gets no paint of its own. A paint put off behind the
    // document's first render is tried again until the engine painted or the window shows.
    grabNativeWindow();
    // The host is the timer's context, so a retry still waiting when the host is destroyed never
    // runs.
    if (!paintedAsShown())
        QTimer::singleShot(RenderLocker::PaintWaitMs, this, [this] { prepareFirstShow(); });
}

bool ViewerHostWidget::event(QEvent* event)
{
    if (!d->nativeWindow)
        return QWidget::event(event);
    switch (event->type()) {
    case QEvent::Enter:
    case QEvent::Leave:
        qCDebug(lcViewerMouse) << "Host event:" << event->type();
        return QWidget::event(event);
    case QEvent::Paint:
    case QEvent::UpdateRequest:
        // The engine paints its own window; the host has nothing to paint.
        return true;
    case QEvent::Resize:
        // Only follows the new size; showing the native window is left to the Show event and
        // prepareFirstShow.
        d->updateNativeWindowGeometry(false, "Host event: QEvent::Resize");
        return QWidget::event(event);
    case QEvent::Show:
        d->updateNativeWindowGeometry(true, "Host event: QEvent::Show");
        return QWidget::event(event);
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::DragLeave:
    case QEvent::Drop:
        // Image files take precedence over the current tool, which sees a drag only when this
        // answers false.
        if (d->processImageFilesDragEvent(event))
            return true;
        if (AbstractToolMode* tool = d->document && d->document->toolModesProvider() ? d->document->toolModesProvider()->currentTool() : nullptr) {
            // Other drags (stamps) are the current tool mode's.
            switch (event->type()) {
            case QEvent::DragEnter: tool->onDragEnter(static_cast<QDragEnterEvent*>(event)); break;
            case QEvent::DragMove: tool->onDragMove(static_cast<QDragMoveEvent*>(event)); break;
            case QEvent::DragLeave: tool->onDragLeave(static_cast<QDragLeaveEvent*>(event)); break;
            default: tool->onDrop(static_cast<QDropEvent*>(event)); break;
            }
            // The event ends here whatever the tool did with it; whether the drag is accepted is
            // for the tool to set on the event.
            return true;
        }
        return QWidget::event(event);
    // The native window is not a Qt widget, so Qt's modal blocking does not reach it. Unless
    // disabled by hand it would go on taking mouse and keyboard input behind a modal dialog.
    case QEvent::WindowBlocked:
    case QEvent::WindowUnblocked: {
        const bool enable = event->type() == QEvent::WindowUnblocked;
        qCDebug(lcViewerHost) << "::EnableWindow(sxHwnd," << enable << ")";
        EnableWindow(d->nativeWindow, enable ? TRUE : FALSE);
        return QWidget::event(event);
    }
    case QEvent::WinIdChange:
        qCDebug(lcViewerHost) << "Host event:" << event->type();
        return QWidget::event(event);
    default:
        qCDebug(lcViewerHost) << "Host event:" << event->type();
        return QWidget::event(event);
    }
}

void ViewerHostWidget::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    if (!d->nativeWindow)
        return;
    // Qt gives the focus to the host, but keys have to reach the engine's window. The check avoids
    // setting a focus that is already there.
    if (GetFocus() != d->nativeWindow) {
        qCDebug(lcUiFocus) << "nativeHasFocus: false, hostHasFocus: true, call ::SetFocus(sxHwnd)";
        SetFocus(d->nativeWindow);
    } else {
        qCDebug(lcUiFocus) << "nativeHasFocus: true, hostHasFocus: true";
    }
}

void ViewerHostWidget::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    qCDebug(lcUiFocus) << "nativeHasFocus:" << (d->nativeWindow && GetFocus() == d->nativeWindow)
                       << "hostHasFocus:" << hasFocus() << ", emit focusLost()";
    // Emitted whether or not the native window holds the focus at that moment; the log line above
    // records which it was.
    emit focusLost();
}

// Decides from the inputs alone, without touching the engine or the document. With copying
// forbidden, cut and copy are off but paste may stay on. In ContentMode without the right to
// modify content, cut and paste are off and only copy can remain.
ViewerHostWidget::ClipboardState ViewerHostWidget::clipboardState(const ClipboardInputs& in)
{
    // Only the right that belongs to the current mode counts; modes other than these two are not
    // restricted here.
    const bool modifiable = !((in.mode == Enums::ToolMode::ContentMode && !in.canModifyContent)
                              || (in.mode == Enums::ToolMode::AnnotsMode && !in.canModifyAnnots));
    ClipboardState state;
    if (in.canCopyDocument) {
        // Cut needs the copy right as well, because it also puts document content on the
        // clipboard.
        state.cut = modifiable && (in.engineCut || in.toolCut);
        state.copy = in.engineCopy || in.toolCopy;
    }
    state.paste = modifiable && (in.enginePaste || in.toolPaste);
    return state;
}

// Gathers what the tool modes, the document's security and the engine's clipboard allow, then
// applies the rule in clipboardState. A source that is absent leaves its inputs at their defaults.
void ViewerHostWidget::updateClipboardActions()
{
    ClipboardInputs in;
    ToolModesProvider* tools = d->document ? d->document->toolModesProvider() : nullptr;
    if (tools) {
        in.mode = tools->currentToolMode();
        in.toolCut = tools->canCut();
        in.toolCopy = tools->canCopy();
        in.toolPaste = tools->canPaste();
    }
    if (DocSecurity* security = d->document ? d->document->docSecurity() : nullptr) {
        in.canCopyDocument = security->canCopy();
        in.canModifyContent = security->canModifyContent();
        in.canModifyAnnots = security->canModifyAnnots();
    }
    if (SX::Viewer::ISystemClipboard* clipboard = d->systemClipboard) {
        // The three queries share one guard, so one that throws leaves itself and those after it
        // at their defaults.
        SX::guarded(QStringLiteral("sxSystemClipboard->get_CanCut/Copy/Paste()"), [&] {
            in.engineCut = clipboard->get_CanCut();
            in.engineCopy = clipboard->get_CanCopy();
            in.enginePaste = clipboard->get_CanPaste();
        });
    }
    const ClipboardState state = clipboardState(in);
    setClipboardState(state.cut, state.copy, state.paste);
}

namespace {

// The values index the two text tables in runClipboardCommand, so their order and that of the
// tables must stay the same.
enum class ClipboardCommand { Cut, Copy, Paste };

// The engine's own clipboard support when it offers the command, else the tool modes'. Failures are
// logged; answers whether the command succeeded.
bool runClipboardCommand(SX::Viewer::ISystemClipboard* clipboard, ToolModesProvider* tools, ClipboardCommand command)
{
    static const char* const engineTexts[] = {"sxSystemClipboard->Cut()", "sxSystemClipboard->Copy()",
                                              "sxSystemClipboard->Paste()"};
    static const char* const toolTexts[] = {"activeTool->cut()", "activeTool->copy()", "activeTool->paste()"};
    const int i = int(command);
    const QString engineText = QLatin1String(engineTexts[i]);
    // A missing clipboard, or a query that fails, counts as not offered and leads on to the tool
    // modes.
    const bool offered = clipboard && SX::guarded(engineText, [clipboard, command] {
        switch (command) {
        case ClipboardCommand::Cut: return clipboard->get_CanCut();
        case ClipboardCommand::Copy: return clipboard->get_CanCopy();
        case ClipboardCommand::Paste: return clipboard->get_CanPaste();
        }
        return false;
    }, false);
    bool ok = false;
    if (offered) {
        ok = SX::guarded(engineText, [clipboard, command] {
            switch (command) {
            case ClipboardCommand::Cut: return clipboard->Cut();
            case ClipboardCommand::Copy: return clipboard->Copy();
            case ClipboardCommand::Paste: return clipboard->Paste();
            }
            return false;
        }, false);
        if (!ok)
            qCWarning(lcViewerHost).noquote() << engineText << "failed";
        // Once the engine has offered the command its result is final: a failure is not tried
        // again with the tools, so a command cannot run twice.
        return ok;
    }
    // Without tool modes ok stays false, and the command is logged as failed.
    if (tools) {
        switch (command) {
        case ClipboardCommand::Cut: ok = tools->cut(); break;
        case ClipboardCommand::Copy: ok = tools->copy(); break;
        case ClipboardCommand::Paste: ok = tools->paste(); break;
        }
    }
    if (!ok)
        qCWarning(lcViewerHost).noquote() << toolTexts[i] << "failed";
    return ok;
}

} // namespace

// The result is dropped, as in copy(): a failure shows only in the log, while paste() also tells
// the user.
void ViewerHostWidget::cut()
{
    runClipboardCommand(d->systemClipboard, d->document ? d->document->toolModesProvider() : nullptr,
                        ClipboardCommand::Cut);
}

void ViewerHostWidget::copy() const
{
    runClipboardCommand(d->systemClipboard, d->document ? d->document->toolModesProvider() : nullptr,
                        ClipboardCommand::Copy);
}

void ViewerHostWidget::paste()
{
    // False also covers the case where neither the engine nor a tool could paste, so the message
    // appears then too.
    if (runClipboardCommand(d->systemClipboard, d->document ? d->document->toolModesProvider() : nullptr,
                            ClipboardCommand::Paste))
        return;
    if (WynUi* ui = WynUi::instance())
        ui->messageBox(QCoreApplication::translate("Errors", "An error has occured while trying to paste objects from clipboard"),
                       QString(), WynUi::Info);
}

// Without a document the braces stay empty: "ViewerHostWidget{}".
QString ViewerHostWidget::clipboardContextText() const
{
    return QStringLiteral("ViewerHostWidget{") + (d->document ? d->document->tabTitle() : QString()) + QStringLiteral("}");
}
