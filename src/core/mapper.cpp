/*
 * Converts points and rectangles between global, host widget, viewport, canvas, page and PDF
 * coordinates, and builds page lookup, the list of visible pages and the choice of a paste target
 * on top of that. Viewport and canvas differ by the scroll offset, canvas and page are converted
 * by the SX canvas, and page to PDF by the page content's matrix. Rectangles are mapped through
 * their top left and bottom right corners only. Canvas calls run inside SX::guarded, and a failure
 * shows up as an empty or -1 result.
 */
#include "core/mapper.h"

#include "core/docwrapper.h"
#include "core/properties/objectgeometry.h"
#include "core/toolselection.h"
#include "core/viewerhostwidget.h"
#include "sx/sxconvert.h"
#include "sx/sxexceptions.h"
#include "sx/sxglobal.h"
#include "sx/sxptr.h"

#include <sx/sxcontent.h>
#include <sx/sxpdf.h>
#include <sx/sxroot.h>
#include <sx/sxviewer.h>

#include <QDebug>
#include <QRegion>

#include <cmath>

// Plain pointers fetched once in the constructor and not refreshed. canvas stays null when there
// is no viewer or get_Canvas fails, so code that uses it checks it first.
struct Mapper::Private {
    DocWrapper* doc = nullptr;
    ViewerHostWidget* host = nullptr;
    SX::Viewer::IViewer* viewer = nullptr;
    SX::Viewer::ICanvas* canvas = nullptr;

    QPoint scrollPos() const
    {
        if (!canvas)
            return {};
        SX::Viewer::ICanvas* c = canvas;
        // The offsets are guarded separately, so a failure on one axis gives 0 for that axis and
        // keeps the other.
        const int h = SX::guarded(QStringLiteral("sxCanvas->get_HorzOffset()"), [c] { return c->get_HorzOffset(); }, 0);
        const int v = SX::guarded(QStringLiteral("sxCanvas->get_VertOffset()"), [c] { return c->get_VertOffset(); }, 0);
        return {h, v};
    }
};

Mapper::Mapper(DocWrapper* doc) : QObject(doc), d(new Private)
{
    d->doc = doc;
    d->host = doc->viewerHostWidget();
    d->viewer = doc->sxViewer();
    if (SX::Viewer::IViewer* viewer = d->viewer)
        d->canvas = SX::guarded(QStringLiteral("sxViewer->get_Canvas()"), [viewer] { return viewer->get_Canvas(); }, nullptr);
}

Mapper::~Mapper() = default;

QPoint Mapper::canvasScrollPos() const
{
    return d->scrollPos();
}

QPoint Mapper::mapFromGlobal(const QPoint& global) const
{
    return d->host ? d->host->mapFromGlobal(global) : global;
}

QPoint Mapper::mapToSxViewer(const QPoint& host) const
{
    return d->host ? d->host->mapToSxViewer(host) : host;
}

QRect Mapper::mapToSxViewer(const QRect& host) const
{
    return QRect(mapToSxViewer(host.topLeft()), mapToSxViewer(host.bottomRight()));
}

QPoint Mapper::mapViewportToCanvas(const QPoint& viewport) const
{
    return viewport + d->scrollPos();
}

QRect Mapper::mapViewportToCanvas(const QRect& viewport) const
{
    // A QRect's bottomRight is its last pixel inside, so shifting both corners keeps the size:
    // (10, 20) sized 100x50 ends at (109, 69), and with a scroll of (0, 200) it becomes (10, 220)
    // to (109, 269), still 100x50.
    return QRect(mapViewportToCanvas(viewport.topLeft()), mapViewportToCanvas(viewport.bottomRight()));
}

QPoint Mapper::mapCanvasToViewport(const QPointF& canvas) const
{
    // The subtraction is done in floating point and rounded once at the end: x 100.6 with a scroll
    // of 40 gives 60.6, then 61.
    return (canvas - QPointF(d->scrollPos())).toPoint();
}

QRect Mapper::mapCanvasToViewport(const QRectF& canvas) const
{
    return QRect(mapCanvasToViewport(canvas.topLeft()), mapCanvasToViewport(canvas.bottomRight()));
}

// Expects canvas coordinates, so a viewport point must go through mapViewportToCanvas first.
// CanvasToPage converts p in place; without a canvas, or when the call fails, the result is (0,
// 0).
QPointF Mapper::mapViewToPage(unsigned page, const QPoint& canvas) const
{
    SX::Viewer::ICanvas* c = d->canvas;
    if (!c)
        return {};
    SX::sx_point p = SX::fromQPointF(canvas);
    if (!SX::guarded(QStringLiteral("sxCanvas->CanvasToPage(%1)").arg(page), [&] { c->CanvasToPage(page, &p); }))
        return {};
    return SX::toQPointF(p);
}

QRectF Mapper::mapViewToPage(unsigned page, const QRect& canvas) const
{
    return QRectF(mapViewToPage(page, canvas.topLeft()), mapViewToPage(page, canvas.bottomRight()));
}

QPoint Mapper::mapPageToView(unsigned page, const QPointF& point) const
{
    SX::Viewer::ICanvas* c = d->canvas;
    if (!c)
        return {};
    SX::sx_point p = SX::fromQPointF(point);
    if (!SX::guarded(QStringLiteral("sxCanvas->PageToCanvas(%1)").arg(page), [&] { c->PageToCanvas(page, &p); }))
        return {};
    return SX::toQPointF(p).toPoint();
}

QRect Mapper::mapPageToView(unsigned page, const QRectF& rect) const
{
    return QRect(mapPageToView(page, rect.topLeft()), mapPageToView(page, rect.bottomRight()));
}

QPointF Mapper::mapPageToPdf(unsigned page, const QPointF& point) const
{
    SX::ObjPtr<SX::Content::IRichContent> content = d->doc->sxRichContent(page, "mapPageToPdf");
    if (!content) {
        qWarning() << "Cant get sxRichContent";
        return {};
    }
    SX::IMatrixUtility* utility = SX::sdkMatrix();
    SX::sx_point p = SX::fromQPointF(point);
    // Borrowed from content, which has to stay in scope while rc is used.
    SX::Content::IRichContent* rc = content;
    // Reading the matrix and transforming share one guard, so p is returned only if both
    // succeeded.
    if (!utility || !SX::guarded(QStringLiteral("mapPageToPdf"), [&] {
            SX::sx_matrix m;
            rc->get_Matrix(&m);
            utility->TransformPoint(m, &p);
        }))
        return {};
    return SX::toQPointF(p);
}

QRectF Mapper::mapPageToPdf(unsigned page, const QRectF& rect) const
{
    // The mapped corners are not reordered. With a matrix that turns y into 800 - y, a top of 100
    // and bottom of 150 become 700 and 650, a height of -50.
    return QRectF(mapPageToPdf(page, rect.topLeft()), mapPageToPdf(page, rect.bottomRight()));
}

int Mapper::pageIndexAtViewPos(int x, int y) const
{
    SX::Viewer::ICanvas* c = d->canvas;
    if (!c)
        return -1;
    const SX::sx_point p{double(x), double(y)};
    return SX::guarded(QStringLiteral("sxCanvas->PageAtPoint()"), [&] { return c->PageAtPoint(p); }, -1);
}

int Mapper::pageIndexAtViewportPos(int x, int y) const
{
    // PageAtPoint works on canvas coordinates: with a scroll of (0, 1000), viewport point (50, 30)
    // is looked up as (50, 1030).
    const QPoint canvas = mapViewportToCanvas(QPoint(x, y));
    return pageIndexAtViewPos(canvas.x(), canvas.y());
}

QRectF Mapper::pageRect(unsigned page) const
{
    // Keeps an index past the end from reaching Item below.
    if (page >= d->doc->pageCount())
        return {};
    SX::PDF::IDocument* document = d->doc->sxPdfDocument();
    if (!document)
        return {};
    return SX::guarded(QStringLiteral("sxPage->get_PageRect(%1)").arg(page),
                       [&]() -> QRectF {
                           SX::PDF::IPages* pages = document->get_Pages();
                           SX::ObjPtr<SX::PDF::IPage> sxPage = pages ? pages->Item(page) : nullptr;
                           if (!sxPage)
                               return {};
                           SX::sx_rect r;
                           sxPage->get_PageRect(&r);
                           return SX::toQRectF(r);
                       },
                       QRectF());
}

std::vector<unsigned> Mapper::displayedPages() const
{
    std::vector<unsigned> result;
    SX::Viewer::ICanvas* c = d->canvas;
    if (!c)
        return result;
    SX::guarded(QStringLiteral("sxCanvas->GetItemPage()"), [&] {
        const unsigned count = c->get_ItemCount();
        // i counts canvas items, and GetItemPage turns it into a page index. Pages gathered before
        // a failing call stay in the result.
        for (unsigned i = 0; i < count; ++i)
            result.push_back(c->GetItemPage(i));
    });
    return result;
}

QVector<Mapper::VisiblePageInfo> Mapper::visiblePages() const
{
    QVector<VisiblePageInfo> result;
    SX::Viewer::ICanvas* c = d->canvas;
    if (!c || !d->host)
        return result;
    const QPoint scroll = d->scrollPos();
    // The region decides whether a page counts as visible at all, while its bounding rectangle
    // clips visibleRect. With a mask that is not a rectangle, visibleRect can therefore cover more
    // than the mask does.
    const QRect mask = maskOrRect(d->host).boundingRect();
    const QRegion maskRegion = maskOrRect(d->host);
    SX::guarded(QStringLiteral("sxCanvas->GetPageRect()"), [&] {
        const unsigned count = c->get_ItemCount();
        for (unsigned i = 0; i < count; ++i) {
            VisiblePageInfo info;
            const unsigned page = c->GetItemPage(i);
            info.pageIndex = int(page);
            SX::sx_rect r;
            c->GetPageRect(page, &r);
            info.canvasRect = SX::toQRectF(r);
            // The scroll offset was read once before the loop, so the pages are all placed against
            // the same position.
            info.viewportRect = info.canvasRect.toRect().translated(-scroll);
            info.hostRect = QRect(d->host->mapFromSxViewer(info.viewportRect.topLeft()),
                                  d->host->mapFromSxViewer(info.viewportRect.bottomRight()));
            if (!maskRegion.intersects(info.hostRect))
                continue;
            info.visibleRect = info.hostRect.intersected(mask);
            // Widened to 64 bits before multiplying so large areas don't overflow int. A 600x800
            // page has an area of 480000, so a visible 600x300 strip (180000) is less than half,
            // while exactly 240000 is not.
            const qint64 visibleArea = qint64(info.visibleRect.width()) * info.visibleRect.height();
            const qint64 pageArea = std::llround(info.canvasRect.width() * info.canvasRect.height());
            info.lessThanHalfVisible = visibleArea < pageArea / 2;
            result.append(info);
        }
    });
    return result;
}

Mapper::VisiblePageInfo Mapper::idealPageForPaste() const
{
    QVector<VisiblePageInfo> candidates;
    for (const VisiblePageInfo& info : visiblePages())
        if (!d->doc->isBadPage(unsigned(info.pageIndex)))
            candidates.append(info);
    if (candidates.isEmpty()) {
        qWarning() << "No visible pages";
        return {};
    }
    int current = -1;
    // choosePageForPaste looks at the current page only with four or more candidates, so the
    // canvas isn't asked for it otherwise. On failure -1 matches no candidate.
    if (candidates.size() >= 4 && d->canvas) {
        SX::Viewer::ICanvas* c = d->canvas;
        current = SX::guarded(QStringLiteral("sxCanvas->get_CurrentPage()"), [c] { return int(c->get_CurrentPage()); }, -1);
    }
    return choosePageForPaste(candidates, current);
}

// Expects candidates in display order. Of two, the one with the larger visible area wins, and the
// second on a tie; of three, the middle one. From four on the current page wins, unless it is the
// first or last and less than half visible, when its inner neighbour is taken: with pages 4 to 7,
// a barely visible 4 gives 5 and a barely visible 7 gives 6. A current page that is not a
// candidate gives a default VisiblePageInfo.
Mapper::VisiblePageInfo Mapper::choosePageForPaste(const QVector<VisiblePageInfo>& candidates, int currentPage)
{
    auto area = [](const QRect& r) { return qint64(r.width()) * r.height(); };
    switch (candidates.size()) {
    case 0:
        return {};
    case 1:
        return candidates.first();
    case 2:
        return area(candidates[0].visibleRect) > area(candidates[1].visibleRect) ? candidates[0] : candidates[1];
    case 3:
        return candidates[1];
    default:
        break;
    }
    const VisiblePageInfo& first = candidates.first();
    const VisiblePageInfo& last = candidates.last();
    if (first.pageIndex == currentPage && first.lessThanHalfVisible)
        return candidates[1];
    if (last.pageIndex == currentPage && last.lessThanHalfVisible)
        return candidates[candidates.size() - 2];
    for (const VisiblePageInfo& info : candidates)
        if (info.pageIndex == currentPage)
            return info;
    return {};
}

// With a null selection the flags are left untouched, so callers should initialize both. Otherwise
// at most one ends up true: two contents and one annotation, or no counted object at all, set both
// to false.
QVector<QRectF> Mapper::selectedObjectsRects(ToolSelection* selection, bool& onlyContent, bool& onlyAnnots) const
{
    QVector<QRectF> rects;
    if (!selection)
        return rects;
    int contents = 0;
    int annots = 0;
    for (SelObject& item : selection->items) {
        SX::IRefObject* object = item.object();
        const int kind = object ? SX::guarded(QStringLiteral("get_ObjectKind()"), [object] { return object->get_ObjectKind(); }, 0) : 0;
        if (kind == SX::object_kind_content)
            ++contents;
        else if (kind == SX::object_kind_annot)
            ++annots;
        else
            continue;
        // The object is already counted here, so one without usable geometry affects the flags but
        // adds no rectangle. The type check is what permits the static_cast.
        const ObjectPropertyPtr geometry = item.property(0);
        if (geometry && geometry->type() == 0)
            rects.append(static_cast<const ObjectGeometry&>(*geometry).bbox());
    }
    onlyContent = contents > 0 && annots == 0;
    onlyAnnots = contents == 0 && annots > 0;
    return rects;
}

// Writes through a temporary ObjectGeometry, the same property class selectedObjectsRects reads
// from, and passes on the result of applyTo.
bool Mapper::setObjectRect(SX::IRefObject* object, const QRectF& rect) const
{
    if (!object)
        return false;
    ObjectGeometry geometry(d->doc);
    geometry.setBbox(rect);
    geometry.setIsSet(true);
    return geometry.applyTo(object);
}

double mmToPt(double mm)
{
    // A point is 25.4 / 72 mm, about 0.352778, so 210 mm gives roughly 595.28.
    return mm / 0.352778;
}

QString toHexString(quint64 value)
{
    // Four is a minimum width, not a limit: 255 becomes 0x00ff, while 74565 becomes 0x12345 uncut.
    return QStringLiteral("0x%1").arg(value, 4, 16, QLatin1Char('0'));
}
