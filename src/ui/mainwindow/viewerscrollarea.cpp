/*
 * Wraps the engine's native viewer window in a Qt widget with its own scroll bars, and clips the
 * viewer to the room left by the side paddings and those bars. Scrolling runs both ways: moving a
 * Qt bar calls setScrollPos on the host, and canvasScrollChanged copies the native scroll state
 * back into the bars. The applyingScroll flag and blocked signals keep the two from chasing each
 * other. Changes of padding, size, bar visibility or overlay meet in updateGeometries, which
 * computes the clip and applies it to the host, the overlay and the bars.
 */
#include "ui/mainwindow/viewerscrollarea.h"

#include "core/viewerhostwidget.h"
#include "shared/logging.h"
#include "shared/style.h"
#include "ui/mainwindow/painteroverlay.h"

#include <wyndesktopapp/animators/wynwheelanimator.h>
#include <wyndesktopapp/eventfilters/wynqmenustyler.h>
#include <wynwin/wynwin.h>

#include <QPointer>
#include <QScrollBar>
#include <QTimer>
#include <QVector>

using namespace wynwin;

namespace {
constexpr int ScrollBarMenuStyle = 35;
constexpr double WheelStepRatio = 30.0;
constexpr UINT ScrollInfoMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL;

int scrollBarExtent()
{
    const Style* style = Style::instance();
    return style ? style->metric(WynStyle::MetricRole(35)) : 17;
}
} // namespace

class ViewerScrollArea::Private {
public:
    Private(ViewerScrollArea* o, ViewerHostWidget* h) : owner(o), host(h), nativeWindow(h ? h->sxHwnd() : nullptr) {}

    QScrollBar* createScrollBar(Qt::Orientation orientation);
    void updateGeometries(const char* reason);
    bool updateScrollBar(QScrollBar* bar);
    void onNativeScrollChanged();
    void applyOverlayMask();

    ViewerScrollArea* owner;
    // The document may delete its host while the tab still shows it.
    QPointer<ViewerHostWidget> host;
    // Read once at construction and null without a host, in which case updateScrollBar does
    // nothing.
    HWND nativeWindow;
    QPointer<PainterOverlay> overlay;
    // Kept so that detachOverlay can cut exactly the links attachOverlay made.
    QVector<QMetaObject::Connection> overlayConnections;
    int leftPadding = 0;
    int rightPadding = 0;
    QScrollBar* horizontalScrollBar = nullptr;
    QScrollBar* verticalScrollBar = nullptr;
    // True while a bar's new value is being handed to the host.
    bool applyingScroll = false;
    // In this widget's coordinates; the result of the last updateGeometries that wasn't skipped.
    QRect clip;
};

ViewerScrollArea::ViewerScrollArea(ViewerHostWidget* host, QWidget* parent)
    : QWidget(parent), d(std::make_unique<Private>(this, host))
{
    setObjectName(QStringLiteral("ViewerScrollArea"));
    if (host) {
        host->setParent(this);
        // Changing the parent hides a widget, so the host has to be shown again.
        host->show();
    }
    d->horizontalScrollBar = d->createScrollBar(Qt::Horizontal);
    d->verticalScrollBar = d->createScrollBar(Qt::Vertical);
    // Both bars exist even without a host, so their accessors and updateGeometries need no null
    // checks.
    if (!host)
        return;
    setFocusProxy(host);

    auto* animator = new WynWheelAnimator(host, d->horizontalScrollBar, d->verticalScrollBar);
    animator->setStepRatio(WheelStepRatio);
    connect(host, &ViewerHostWidget::stopSmoothScroll, animator, &WynWheelAnimator::stopScroll);
    connect(host, &ViewerHostWidget::canvasScrollChanged, this, [this] { d->onNativeScrollChanged(); });
}

ViewerScrollArea::~ViewerScrollArea()
{
    // The overlay is released first, while the connections and d still exist. The host is then
    // unparented, since the QWidget destructor deletes remaining children; a host that has already
    // moved to another parent is left there.
    detachOverlay();
    // The host belongs to its document and outlives the tab.
    if (d->host && d->host->parent() == this)
        d->host->setParent(nullptr);
}

ViewerHostWidget* ViewerScrollArea::host() const
{
    return d->host;
}

QScrollBar* ViewerScrollArea::horizontalScrollBar() const
{
    return d->horizontalScrollBar;
}

QScrollBar* ViewerScrollArea::verticalScrollBar() const
{
    return d->verticalScrollBar;
}

QRect ViewerScrollArea::clipRect() const
{
    return d->clip;
}

QScrollBar* ViewerScrollArea::Private::createScrollBar(Qt::Orientation orientation)
{
    auto* bar = new QScrollBar(orientation, owner);
    bar->setObjectName(orientation == Qt::Horizontal ? QStringLiteral("HScrollBar") : QStringLiteral("VScrollBar"));
    if (const Style* style = Style::instance())
        bar->setStyleSheet(style->scrollBarStyleSheet());
    // Gives the bar an empty range until the native state is read. It comes before the connection,
    // so it doesn't scroll the host.
    bar->setMaximum(0);
    new WynQMenuStyler(bar, ScrollBarMenuStyle);
    QObject::connect(bar, &QScrollBar::valueChanged, owner, [this, orientation](int value) {
        if (!host)
            return;
        applyingScroll = true;
        host->setScrollPos(orientation, value);
        applyingScroll = false;
    });
    return bar;
}

void ViewerScrollArea::Private::onNativeScrollChanged()
{
    // The engine only follows a move of one of our bars.
    if (applyingScroll)
        return;
    const bool horizontalChanged = updateScrollBar(horizontalScrollBar);
    // Evaluated apart from the horizontal result, because joining the two calls with || would skip
    // this bar whenever the other one changed.
    const bool verticalChanged = updateScrollBar(verticalScrollBar);
    if (horizontalChanged || verticalChanged)
        updateGeometries("onNativeScrollChanged");
}

// Mirrors one native scroll bar in its Qt counterpart. Returns true only when the visibility
// changed, since that alone alters the clip; new ranges or positions are applied here without a
// new layout.
bool ViewerScrollArea::Private::updateScrollBar(QScrollBar* bar)
{
    if (!nativeWindow)
        return false;
    // The native bars are kept hidden because the Qt bars stand in for them; their scroll data is
    // still read below.
    ShowScrollBar(nativeWindow, SB_BOTH, FALSE);
    const bool vertical = bar->orientation() == Qt::Vertical;
    SCROLLINFO si{};
    // GetScrollInfo requires the size to be set. The other fields start at zero, so a failed call
    // gives 0 < 0 below and hides the bar.
    si.cbSize = sizeof(si);
    si.fMask = ScrollInfoMask;
    GetScrollInfo(nativeWindow, vertical ? SB_VERT : SB_HORZ, &si);
    const char* type = vertical ? "SB_VERT" : "SB_HORZ";

    // A page of 800 in a maximum of 2000 needs a bar; a page of 800 in a maximum of 600 doesn't.
    const bool needed = UINT(si.nPage) < UINT(si.nMax);
    bool result = false;
    bool centre = false;
    // isVisibleTo gives the bar's own state even while this widget is hidden, where isVisible
    // would be false.
    if (bar->isVisibleTo(owner) != needed) {
        qCDebug(lcViewerScroll).noquote()
            << QStringLiteral("Change %1 scrollbar visibility to: %2 SCROLLINFO(min:%3, pos:%4, max:%5, trackPos:%6, page:%7)")
                   .arg(QLatin1String(type))
                   .arg(int(needed))
                   .arg(si.nMin)
                   .arg(si.nPos)
                   .arg(si.nMax)
                   .arg(si.nTrackPos)
                   .arg(si.nPage);
        bar->setVisible(needed);
        result = true;
        if (needed && !vertical && owner->window()->windowState() == Qt::WindowMaximized)
            centre = true;
    }
    if (bar->isVisibleTo(owner)) {
        const int minimum = si.nMin;
        // The native maximum includes the visible page, Qt's doesn't: 2000 with a page of 800
        // becomes a last position of 1200.
        const int maximum = qMax(si.nMax - int(si.nPage), 0);
        const int value = si.nPos;
        const int pageStep = int(si.nPage);
        if (bar->minimum() != minimum || bar->maximum() != maximum || bar->value() != value ||
            bar->pageStep() != pageStep) {
            qCDebug(lcViewerScroll).noquote()
                << QStringLiteral("Apply SCROLLINFO(type: %1, min:%2, pos:%3, max:%4, trackPos:%5, page:%6) to "
                                  "QScrollBar(min:%7, max:%8, val:%9, pageStep:%10)")
                       .arg(QLatin1String(type))
                       .arg(si.nMin)
                       .arg(si.nPos)
                       .arg(si.nMax)
                       .arg(si.nTrackPos)
                       .arg(si.nPage)
                       .arg(minimum)
                       .arg(maximum)
                       .arg(value)
                       .arg(pageStep);
            // Copying the engine's state must not move the engine back.
            const bool wasBlocked = bar->blockSignals(true);
            // The range goes first because setValue clamps to it: with an old maximum of 500, a
            // position of 900 would be cut to 500.
            bar->setRange(minimum, maximum);
            bar->setValue(value);
            bar->setPageStep(pageStep);
            bar->update();
            bar->blockSignals(wasBlocked);
        }
    }
    // Applies to a horizontal bar that has just appeared in a maximized window. Signals are
    // unblocked again here, so unlike the copy above this does scroll the host: a maximum of 1200
    // moves it to 600.
    if (centre && bar->value() != bar->maximum() / 2)
        bar->setValue(bar->maximum() / 2);
    return result;
}

void ViewerScrollArea::Private::updateGeometries(const char* reason)
{
    // Layout is skipped until the widget is polished, which happens before its first show;
    // showEvent then catches up.
    if (!owner->testAttribute(Qt::WA_WState_Polished))
        return;
    const QRect area(0, 0, owner->width(), owner->height());
    // With a 1000 x 800 area, paddings of 50 and 200, and both bars 17 thick, the clip runs from x
    // 50 to 782 and y 0 to 782. The vertical bar then starts at x 783 and ends where the right
    // padding begins.
    QRect c = area.adjusted(leftPadding, 0, -rightPadding, 0);
    const bool hsb = horizontalScrollBar->isVisibleTo(owner);
    const bool vsb = verticalScrollBar->isVisibleTo(owner);
    const int extent = scrollBarExtent();
    if (hsb)
        c.setBottom(c.bottom() - extent);
    if (vsb)
        c.setRight(c.right() - extent);
    clip = c;
    qCDebug(lcViewerScroll) << "ScrollAreaGeometry:" << owner->geometry() << "HostGeometry:" << area << ", hsb:" << hsb
                            << ", vsb:" << vsb << ", set clipRect:" << clip << reason;
    // The host fills the whole area, paddings and bar strips included; the mask alone limits what
    // shows. A padding change therefore moves the mask and leaves the native window's size as it
    // is.
    if (host) {
        host->setMask(QRegion(clip));
        if (host->geometry() != area)
            host->setGeometry(area);
    }
    if (overlay) {
        if (qFuzzyCompare(overlay->devicePixelRatioF(), owner->devicePixelRatioF()))
            applyOverlayMask();
        else
            // The overlay's screen follows on the next pass of the event loop.
            QTimer::singleShot(0, owner, [this] { applyOverlayMask(); });
    }
    // QRect's bottom() and right() are the last row and column inside the rectangle, hence the + 1
    // to place the bars just outside the clip.
    if (hsb)
        horizontalScrollBar->setGeometry(clip.left(), clip.bottom() + 1, clip.width(),
                                         horizontalScrollBar->sizeHint().height());
    if (vsb)
        verticalScrollBar->setGeometry(clip.right() + 1, clip.top(), verticalScrollBar->sizeHint().width(),
                                       clip.height());
}

void ViewerScrollArea::Private::applyOverlayMask()
{
    // The postponed call may run after the overlay was detached or deleted.
    if (!overlay)
        return;
    // The overlay covers the page stack, which may hold the area at an offset.
    const QPoint origin = overlay->mapFromGlobal(owner->mapToGlobal(QPoint(0, 0)));
    overlay->setMask(QRegion(clip.translated(origin)));
}

// The clip gives up the vertical bar's strip only while the bar is shown, whereas the padding
// passed to the host includes it at all times.
void ViewerScrollArea::setViewerHorizontalPaddings(int left, int right)
{
    d->leftPadding = left;
    d->rightPadding = right;
    // The engine never lays pages under the vertical bar's strip, shown or not.
    if (d->host)
        d->host->setViewerHorizontalPadding(left, d->verticalScrollBar->sizeHint().width() + right);
    d->updateGeometries("setViewerHorizontalPaddings");
}

void ViewerScrollArea::attachOverlay(PainterOverlay* overlay)
{
    if (!overlay)
        return;
    // Also applies when the same overlay is attached again; otherwise its connections would be
    // doubled and drawing requests delivered twice.
    if (d->overlay)
        detachOverlay();
    d->overlay = overlay;
    overlay->setDetached(false);
    ViewerHostWidget* host = d->host;
    if (!host) {
        d->updateGeometries("attachOverlay");
        return;
    }
    // The signal connected below reports later changes only, so the present offset is handed over
    // once here.
    overlay->setViewerOffset(host->sxViewerOffset());
    auto& c = d->overlayConnections;
    c.append(connect(host, &ViewerHostWidget::sxViewerOffsetChanged, overlay, &PainterOverlay::setViewerOffset));
    c.append(connect(host, &ViewerHostWidget::drawOverlayRects, overlay, &PainterOverlay::drawOverlayRects));
    c.append(connect(host, &ViewerHostWidget::clearOverlayRects, overlay, &PainterOverlay::clearOverlayRects));
    c.append(connect(host, &ViewerHostWidget::drawSelectionRect, overlay, &PainterOverlay::drawSelectionRect));
    c.append(connect(host, &ViewerHostWidget::clearSelectionRect, overlay, &PainterOverlay::clearSelectionRect));
    c.append(connect(host, &ViewerHostWidget::drawOverlayCircle, overlay, &PainterOverlay::drawOverlayCircle));
    c.append(connect(host, &ViewerHostWidget::clearOverlayCircle, overlay, &PainterOverlay::clearOverlayCircle));
    c.append(connect(host, &ViewerHostWidget::drawOverlayPixmap, overlay, &PainterOverlay::drawOverlayPixmap));
    c.append(connect(host, &ViewerHostWidget::clearOverlayPixmap, overlay, &PainterOverlay::clearOverlayPixmap));
    c.append(connect(host, &ViewerHostWidget::freezeVisialState, overlay, &PainterOverlay::freezeVisialState));
    c.append(connect(host, &ViewerHostWidget::unfreezeVisialState, overlay, &PainterOverlay::unfreezeVisialState));
    // Gives the new overlay its mask, which would otherwise wait for the next resize or padding
    // change.
    d->updateGeometries("attachOverlay");
}

// Can be called repeatedly or with no overlay attached: the connection list is then empty and the
// pointer null.
void ViewerScrollArea::detachOverlay()
{
    for (const QMetaObject::Connection& connection : qAsConst(d->overlayConnections))
        disconnect(connection);
    d->overlayConnections.clear();
    if (d->overlay)
        d->overlay->setDetached(true);
    d->overlay = nullptr;
}

void ViewerScrollArea::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    d->updateGeometries("QEvent::Resize");
}

void ViewerScrollArea::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Does the first real layout, as earlier calls were skipped while the widget was unpolished.
    d->updateGeometries("QEvent::Show");
}
