/*
 * Moves the view to a page, a rectangle, a region, a link or an outline item, and then corrects
 * the scroll position for the parts of the host that its mask leaves out. The engine's canvas
 * makes the main jump; after that the mapper and the host's mask give the visible band, plain
 * arithmetic gives the new offset, and the host applies it. Region and outline navigation both end
 * in the rectangle code, the outline only after fit mode and zoom are set. Engine calls run
 * guarded with a fallback value, so a failed call ends or skips a step instead of throwing. Canvas
 * offsets are device pixels while mask and host sizes are device-independent, hence the
 * conversions by the pixel ratio.
 */
#include "core/viewernavigator.h"

#include "core/docwrapper.h"
#include "core/mapper.h"
#include "core/viewerconfig.h"
#include "core/viewerhostwidget.h"
#include "sx/sxconvert.h"
#include "sx/sxexceptions.h"
#include "sx/sxptr.h"

#include <sx/sxenums.h>
#include <sx/sxgraphics.h>
#include <sx/sxpdf.h>
#include <sx/sxviewer.h>

#include <QDebug>
#include <QLoggingCategory>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

Q_LOGGING_CATEGORY(lcNavigator, "pdf.viewer.navigator")

int ceilToInt(qreal value)
{
    // Rounds towards positive infinity, so a part of a pixel counts as a whole one: 37.5 gives 38,
    // and -37.5 gives -37.
    return int(std::ceil(value));
}

// Runs an engine call; a failure is logged as a warning with text and the engine's failure code,
// in the navigator's category or, for navigator false, the default one.
template <class F>
bool navigateGuarded(bool navigator, const char* text, F&& call)
{
    QString code;
    if (SX::guardedWithCode(QString::fromLatin1(text), call, code))
        return true;
    // An empty text logs the code alone; namedDestination uses this.
    if (navigator)
        qCWarning(lcNavigator) << text << code;
    else if (*text)
        qWarning() << text << code;
    else
        qWarning() << code;
    return false;
}

} // namespace

// The engine objects and the steps shared by the navigation methods. The helpers that read the
// canvas don't test it for null, so callers check it first.
struct ViewerNavigator::Private {
    struct HorizontalFitInfo {
        // Bounding rectangle of the host's mask, in host coordinates.
        QRect maskRect;
        QVector<Mapper::VisiblePageInfo> visiblePages;
        // Stays true when no page is visible, which leads callers to centre the view.
        bool fitHorizontally = true;
    };

    // Plain pointers, filled once by the constructor and not released here. With a null canvas the
    // navigation methods return without doing anything.
    DocWrapper* doc = nullptr;
    ViewerHostWidget* host = nullptr;
    Mapper* mapper = nullptr;
    SX::Viewer::IViewer* viewer = nullptr;
    SX::Viewer::ICanvas* canvas = nullptr;

    bool isValidPage(unsigned page) const
    {
        SX::Viewer::IViewer* v = viewer;
        if (!v)
            return false;
        // A failed call counts as 0 pages, so that every index is then rejected.
        const unsigned count = SX::guarded(QStringLiteral("sxViewer->get_PageCount()"), [v] { return v->get_PageCount(); }, 0u);
        return page < count;
    }

    // Tests the horizontal direction only; gotoRect asks the host about the vertical one itself.
    // True also guarantees a host, which horizontalFitInfo and alignViewerCentrally use unchecked.
    bool canvasScrollable() const { return host && canvas && host->isScrollable(Qt::Horizontal); }

    int horzOffset() const
    {
        SX::Viewer::ICanvas* c = canvas;
        return SX::guarded(QStringLiteral("sxCanvas->get_HorzOffset()"), [c] { return c->get_HorzOffset(); }, 0);
    }

    int vertOffset() const
    {
        SX::Viewer::ICanvas* c = canvas;
        return SX::guarded(QStringLiteral("sxCanvas->get_VertOffset()"), [c] { return c->get_VertOffset(); }, 0);
    }

    QSize canvasSize() const
    {
        SX::Viewer::ICanvas* c = canvas;
        // Both stay 0 when the engine call fails, which gives a size of 0 x 0.
        unsigned w = 0, h = 0;
        SX::guarded(QStringLiteral("sxCanvas->GetSize()"), [&] { c->GetSize(&w, &h); });
        return QSize(int(w), int(h));
    }

    HorizontalFitInfo horizontalFitInfo() const
    {
        HorizontalFitInfo info;
        info.maskRect = maskOrRect(host).boundingRect();
        info.visiblePages = mapper ? mapper->visiblePages() : QVector<Mapper::VisiblePageInfo>();
        // One page as wide as the mask or wider is enough to rule out centring: with a mask 800
        // wide, a page of 799 fits and one of 800 does not. Both widths are in host coordinates.
        for (const Mapper::VisiblePageInfo& page : info.visiblePages)
            if (page.hostRect.width() >= info.maskRect.width())
                info.fitHorizontally = false;
        return info;
    }

    void alignViewerCentrally()
    {
        const int pos = centredScrollPos(canvasSize().width(), host->width(), host->devicePixelRatioF(),
                                         maskOrRect(host).boundingRect());
        qCDebug(lcNavigator) << "Align centrally new scroll pos:" << pos;
        host->setScrollPos(Qt::Horizontal, pos);
    }

    // The destination an outline item leads to (new reference), or null.
    SX::PDF::IDest* findDestination(SX::PDF::IOutlineItem* item) const
    {
        // Tries the item's own destination first, then its named one, then its actions in order.
        // The first hit wins, and its reference passes to the caller.
        SX::PDF::IDest* dest = SX::guarded(QStringLiteral("sxOutlineItem->get_Dest()"),
                                            [item] { return item->get_Dest(); }, nullptr);
        if (dest)
            return dest;
        dest = namedDestination(SX::guarded(QStringLiteral("sxOutlineItem->get_NamedDest()"),
                                            [item] { return item->get_NamedDest(); }, nullptr));
        if (dest)
            return dest;
        SX::ObjPtr<SX::PDF::IPDFActions> actions =
            SX::guarded(QStringLiteral("sxOutlineItem->get_Actions()"), [item] { return item->get_Actions(); }, nullptr);
        if (!actions)
            return nullptr;
        SX::PDF::IPDFActions* list = actions;
        const unsigned count = SX::guarded(QStringLiteral("sxActions->get_Count()"), [list] { return list->get_Count(); }, 0u);
        for (unsigned i = 0; i < count; ++i) {
            SX::ObjPtr<SX::PDF::IPDFAction> action =
                SX::guarded(QStringLiteral("sxActions->Item(%1)").arg(i), [list, i] { return list->Item(i); }, nullptr);
            if (!action)
                continue;
            SX::PDF::IPDFAction* a = action;
            // Only go-to actions are considered; an action whose kind can't be read counts as 0
            // and is compared like the others.
            if (SX::guarded(QStringLiteral("sxAction->get_Kind()"), [a] { return a->get_Kind(); }, 0u) != SX::pdf_action_goto)
                continue;
            dest = SX::guarded(QStringLiteral("sxAction->get_Dest()"), [a] { return a->get_Dest(); }, nullptr);
            if (!dest)
                dest = namedDestination(
                    SX::guarded(QStringLiteral("sxAction->get_NamedDest()"), [a] { return a->get_NamedDest(); }, nullptr));
            // A go-to action without a usable destination doesn't end the search; a later one may
            // still have it.
            if (dest)
                return dest;
        }
        return nullptr;
    }

    // Looks the name up among the document's named destinations; takes over the name's reference.
    SX::PDF::IDest* namedDestination(SX::IString* name) const
    {
        const QString text = SX::toQString(name);
        SX::PDF::IDocument* document = doc->sxPdfDocument();
        if (text.isEmpty() || !document)
            return nullptr;
        // Kept in a local so that the pointer from c_str() stays valid during the call.
        const std::wstring wide = text.toStdWString();
        SX::PDF::IDest* dest = nullptr;
        navigateGuarded(false, "",
                        [&] { dest = document->FindNamedDest(wide.c_str()); });
        return dest;
    }
};

ViewerNavigator::ViewerNavigator(DocWrapper* doc) : QObject(doc), d(new Private)
{
    // These are read once and not refreshed, so the document must already have its host, mapper
    // and engine viewer when it creates the navigator.
    d->doc = doc;
    d->host = doc->viewerHostWidget();
    d->mapper = doc->mapper();
    d->viewer = doc->sxViewer();
    if (SX::Viewer::IViewer* viewer = d->viewer)
        d->canvas = SX::guarded(QStringLiteral("sxViewer->get_Canvas()"), [viewer] { return viewer->get_Canvas(); }, nullptr);
}

ViewerNavigator::~ViewerNavigator() = default;

// Returns the offset that brings the span inside the mask with 10 pixels to spare, or scroll
// unchanged if it already lies inside. With scroll 100, left 20 and maskLeft 50 the result is 100
// - (50 - 20 + 10) = 60, which puts the left edge at 60. The left edge is tested first, so a span
// that sticks out on both sides is placed by it. All values must be in the same pixels.
int ViewerNavigator::scrollForSpan(int scroll, int left, int right, int maskLeft, int maskRight)
{
    if (left < maskLeft)
        return scroll - (maskLeft - left + 10);
    if (right > maskRight)
        return scroll + (right - maskRight + 10);
    return scroll;
}

// Like scrollForSpan, but leaves an eighth of the mask's height free, at least 10 pixels. For a
// mask from 0 to 800 room is 100 - 10 = 90; a top at 50 then gives scroll - (90 - 50 + 10), so the
// row ends at 100. Below a height of 88 room is 0 and both functions agree.
int ViewerNavigator::scrollForRows(int scroll, int top, int bottom, int maskTop, int maskBottom)
{
    // scrollForSpan keeps 10 pixels; the band is narrowed by the rest of the room.
    const int room = std::max(10, (maskBottom - maskTop) / 8) - 10;
    return scrollForSpan(scroll, top, bottom, maskTop + room, maskBottom - room);
}

// Centres the canvas in the host, then shifts it by half the difference of the covered strips so
// that it is centred in the mask. Canvas 2000, host 1000, ratio 1 and a mask from 100 to 999 give
// 500 centred, insets 50 and 1, and so 1 + 500 - 50 = 451; the smaller offset moves the page to
// the right, away from the covered left strip. QRect::right() is the last column inside, hence the
// 1.
int ViewerNavigator::centredScrollPos(int canvasWidth, int hostWidth, qreal ratio, const QRect& mask)
{
    const int centred = (canvasWidth - ceilToInt(hostWidth * ratio)) / 2;
    const int leftInset = ceilToInt(mask.left() * ratio * 0.5);
    const int rightInset = ceilToInt((hostWidth - mask.right()) * ratio * 0.5);
    return rightInset + centred - leftInset;
}

void ViewerNavigator::gotoPage(unsigned page)
{
    if (!d->isValidPage(page) || !d->canvas)
        return;
    SX::Viewer::ICanvas* canvas = d->canvas;
    // The engine jumps first; the horizontal correction below starts from the offset and the
    // visible pages that this leaves.
    if (!navigateGuarded(true, "Navigate to page failed.", [&] { canvas->GotoPage(page, 0.0, 0.0); }))
        return;
    if (!d->canvasScrollable()) {
        qCDebug(lcNavigator) << "No horizontal scroll, leave sx navigation";
        return;
    }
    const Private::HorizontalFitInfo info = d->horizontalFitInfo();
    // Asked beforehand because the values below cost further engine calls, made only for the log.
    if (lcNavigator().isDebugEnabled()) {
        const QSize size = d->canvasSize();
        qCDebug(lcNavigator) << "FitHorizontally:" << info.fitHorizontally;
        qCDebug(lcNavigator) << "Canvas size   (canvas coord):" << size.width() << "x" << size.height();
        qCDebug(lcNavigator) << "Canvas scroll (canvas coord):" << d->horzOffset() << "x"
                             << SX::guarded(QStringLiteral("sxCanvas->get_VertOffset()"), [canvas] { return canvas->get_VertOffset(); }, 0);
        qCDebug(lcNavigator) << "Mask rect     (host coord):  " << info.maskRect;
        for (const Mapper::VisiblePageInfo& p : info.visiblePages) {
            qCDebug(lcNavigator) << "Page" << p.pageIndex << "visiblePageinfo:";
            qCDebug(lcNavigator) << "  - page rect (canvas coord):      " << p.canvasRect;
            qCDebug(lcNavigator) << "  - page rect (viewport coord):    " << p.viewportRect;
            qCDebug(lcNavigator) << "  - page rect (host coord):        " << p.hostRect;
            qCDebug(lcNavigator) << "  - page visible rect (host coord):" << p.visibleRect;
        }
    }
    if (info.fitHorizontally) {
        qCDebug(lcNavigator) << "Fit ok, align viewer centrally";
        d->alignViewerCentrally();
        return;
    }
    qCDebug(lcNavigator) << "Can't fit centrally, scroll to top-left page corner";
    // Scrolls back by the mask's left inset so that the page's left edge isn't covered. With an
    // inset of 40 at ratio 1.5 that is 60 device pixels: offset 300 becomes 240.
    d->host->setScrollPos(Qt::Horizontal,
                          d->horzOffset() - ceilToInt(info.maskRect.left() * d->host->devicePixelRatioF()));
}

// With navigate false the engine's jump and the vertical correction are left out, and only the
// horizontal position is adjusted. roomAround chooses the wider vertical margin of scrollForRows.
void ViewerNavigator::gotoRect(unsigned page, const QRectF& rect, bool navigate, bool roomAround)
{
    const SX::sx_rect sxRect = SX::fromQRectF(rect);
    if (!d->isValidPage(page) || !d->canvas)
        return;
    SX::Viewer::ICanvas* canvas = d->canvas;
    if (navigate && !navigateGuarded(false, "Navigate to sxRect failed.",
                                     [&] { canvas->ShowRect(page, sxRect, 1, 0); }))
        return;
    SX::sx_point topLeft{sxRect.x, sxRect.y};
    SX::sx_point bottomRight{sxRect.x + sxRect.width, sxRect.y + sxRect.height};
    // Converts both corners in place from page to canvas coordinates. They must hold page
    // coordinates before each call, and may be half converted when it returns false.
    const auto toCanvas = [&] {
        return SX::guarded(QStringLiteral("sxCanvas->PageToCanvas(%1)").arg(page), [&] {
            canvas->PageToCanvas(page, &topLeft);
            canvas->PageToCanvas(page, &bottomRight);
        });
    };
    // The engine shows the rectangle within its whole window; the tool bars and scroll bars over
    // the host hide part of it, so it is brought inside the visible part.
    if (navigate && d->host && d->host->isScrollable(Qt::Vertical) && toCanvas()) {
        const QRect mask = maskOrRect(d->host).boundingRect();
        // Canvas positions minus the scroll offset are positions in the viewer window, the same
        // system that mapToSxViewer gives for the mask. For example, a top at 1500 in the canvas
        // with scroll 1200 lies at 300 in the window.
        const int scroll = d->vertOffset();
        const int maskTop = d->mapper->mapToSxViewer(mask.topLeft()).y();
        const int maskBottom = d->mapper->mapToSxViewer(mask.bottomLeft()).y();
        const int top = int(std::lround(topLeft.y)) - scroll;
        const int bottom = int(std::lround(bottomRight.y)) - scroll;
        const int wanted = roomAround ? scrollForRows(scroll, top, bottom, maskTop, maskBottom)
                                      : scrollForSpan(scroll, top, bottom, maskTop, maskBottom);
        if (wanted != scroll)
            d->host->setScrollPos(Qt::Vertical, wanted);
    }
    if (!d->canvasScrollable())
        return;
    const Private::HorizontalFitInfo info = d->horizontalFitInfo();
    // When the visible pages fit, the whole width is in view once centred, so the rectangle's own
    // x range doesn't matter.
    if (info.fitHorizontally) {
        d->alignViewerCentrally();
        return;
    }
    const int scroll = d->horzOffset();
    // The vertical step may have turned the corners into canvas coordinates; converting those
    // again would give wrong positions, so they start afresh from the page rectangle.
    topLeft = {sxRect.x, sxRect.y};
    bottomRight = {sxRect.x + sxRect.width, sxRect.y + sxRect.height};
    if (!toCanvas())
        return;
    const int left = int(std::lround(topLeft.x)) - scroll;
    const int right = int(std::lround(bottomRight.x)) - scroll;
    const int maskLeft = d->mapper->mapToSxViewer(info.maskRect.topLeft()).x();
    const int maskRight = d->mapper->mapToSxViewer(info.maskRect.topRight()).x();
    d->host->setScrollPos(Qt::Horizontal, scrollForSpan(scroll, left, right, maskLeft, maskRight));
}

// Marks the region, then shows its bounding box with room around it. If the marking fails the view
// doesn't move. The region is borrowed and stays the caller's.
void ViewerNavigator::gotoRegion(unsigned page, SX::Graphics::IRegion* region)
{
    if (!region || !d->isValidPage(page) || !d->canvas)
        return;
    SX::Viewer::ICanvas* canvas = d->canvas;
    if (!navigateGuarded(false, "ResetMarking to sxRegion failed.",
                         [&] { canvas->ResetMarking(region, int(page)); }))
        return;
    SX::sx_rect box{};
    if (!SX::guarded(QStringLiteral("sxRegion->GetBoundingBox()"), [&] { region->GetBoundingBox(&box); }))
        return;
    gotoRect(page, SX::toQRectF(box), true, true);
}

void ViewerNavigator::clearMarkedRegion()
{
    SX::Viewer::ICanvas* canvas = d->canvas;
    if (!canvas)
        return;
    // The pointer holds the returned reference only for the test below. A failed call looks like
    // no marking, and nothing is reset.
    SX::ObjPtr<SX::Graphics::IRegion> marked(
        SX::guarded(QStringLiteral("sxCanvas->get_MarkedRegion()"), [canvas] { return canvas->get_MarkedRegion(); }, nullptr));
    if (!marked)
        return;
    // Page 0 rather than -1: -1 would drop the text marking as well.
    navigateGuarded(true, "ResetMarking failed.", [canvas] { canvas->ResetMarking(nullptr, 0); });
}

void ViewerNavigator::gotoLink(SX::ILinkItem* link)
{
    if (!link || !d->canvas)
        return;
    SX::Viewer::ICanvas* canvas = d->canvas;
    navigateGuarded(false, "Navigate to sxLinkItem failed.", [&] { canvas->GotoLink(link); });
}

// The engine follows the item as a link first. The destination is then read again to apply its fit
// mode and zoom and to bring its horizontal span into the visible part; without a destination the
// engine's jump stands as it is.
void ViewerNavigator::gotoPdfOutline(SX::PDF::IOutlineItem* item)
{
    if (!item || !d->canvas)
        return;
    SX::Viewer::ICanvas* canvas = d->canvas;
    if (!navigateGuarded(false, "Navigate to sxLinkItem failed.", [&] {
            SX::ObjPtr<SX::ILinkItem> link = item->AsLinkItem();
            canvas->GotoLink(link);
        }))
        return;
    SX::ObjPtr<SX::PDF::IDest> dest = d->findDestination(item);
    if (!dest)
        return;
    SX::PDF::IDest* dst = dest;
    const int type = SX::guarded(QStringLiteral("sxDest->get_DisplayType()"), [dst] { return dst->get_DisplayType(); },
                                 int(SX::DestDisplay_Undefined));
    // Types that don't name another mode below keep fit_none, so applying them turns off a fit
    // mode that is on.
    int fitMode = SX::fit_none;
    std::optional<double> zoom;
    // Set for destinations whose left and right edges still need a horizontal adjustment.
    // Whole-page and width fits need none and are done once the fit mode is set.
    bool span = false;
    switch (type) {
    case SX::DestDisplay_FitP:
        fitMode = SX::fit_page;
        break;
    case SX::DestDisplay_FitH:
        fitMode = SX::fit_width;
        break;
    case SX::DestDisplay_FitV:
        fitMode = SX::fit_height;
        span = true;
        break;
    case SX::DestDisplay_XYZ: {
        const double z = SX::guarded(QStringLiteral("sxDest->get_Zoom()"), [dst] { return dst->get_Zoom(); }, 0.0);
        // In PDF a zoom of 0 means keep the current one, so only a positive value is applied. A
        // failed read also gives 0.
        if (z > 0)
            zoom = z;
        span = true;
        break;
    }
    case SX::DestDisplay_FitR:
    case SX::DestDisplay_FitB:
    case SX::DestDisplay_FitBH:
    case SX::DestDisplay_FitBV:
        span = true;
        break;
    default:
        // An undefined type, also the fallback for a failed read, leaves fit mode and zoom alone.
        return;
    }

    // Stays -1 when the document, its pages or the destination's page can't be had; the adjustment
    // at the end is then skipped.
    int pageIndex = -1;
    QRectF spanRect;
    if (span) {
        SX::PDF::IDocument* document = d->doc->sxPdfDocument();
        SX::guarded(QStringLiteral("sxDest->get_Page()"), [&] {
            SX::ObjPtr<SX::PDF::IPage> page = dst->get_Page();
            SX::PDF::IPages* pages = document ? document->get_Pages() : nullptr;
            pageIndex = page && pages ? pages->IndexOf(page) : -1;
        });
        // -1 stands for an edge not given, and is also what remains if the call fails. Such an
        // edge is taken from the page: left 100 without a right edge on a page from 0 to 595 gives
        // the span 100 to 595.
        double left = -1, top = -1, right = -1, bottom = -1;
        unsigned asIs = 0;
        SX::guarded(QStringLiteral("sxDest->GetOffsets()"), [&] { dst->GetOffsets(&left, &top, &right, &bottom, &asIs); });
        const QRectF page = pageIndex >= 0 ? d->mapper->pageRect(unsigned(pageIndex)) : QRectF();
        if (left == -1)
            left = page.left();
        if (right == -1)
            right = page.left() + page.width();
        // Height 0 is enough, because gotoRect is called with navigate false and then uses only
        // the x range.
        spanRect = QRectF(QPointF(left, 0), QPointF(right, 0));
    }

    // The wanted mode is the fallback, so a failed read counts as already set and nothing is
    // changed; the zoom below works the same way.
    const int currentFit = SX::guarded(QStringLiteral("sxCanvas->get_FitMode()"), [canvas] { return canvas->get_FitMode(); }, fitMode);
    if (currentFit != fitMode)
        SX::guarded(QStringLiteral("sxCanvas->set_FitMode()"), [&] { canvas->set_FitMode(fitMode); });
    if (zoom) {
        const double currentZoom = SX::guarded(QStringLiteral("sxCanvas->get_Zoom()"), [canvas] { return canvas->get_Zoom(); }, *zoom);
        if (currentZoom != *zoom)
            SX::guarded(QStringLiteral("sxCanvas->set_Zoom()"), [&] { canvas->set_Zoom(*zoom); });
    }
    // Comes last because fit mode and zoom change the canvas coordinates that gotoRect measures.
    // navigate is false so that the vertical position reached through the link is kept.
    if (span && pageIndex != -1)
        gotoRect(unsigned(pageIndex), spanRect, false);
}
