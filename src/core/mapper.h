#pragma once
// Coordinate mapping for one document: between the viewer host (logical pixels), the engine's
// native viewer (device pixels), the engine canvas (the whole laid-out document, device pixels),
// a page as placed on the canvas (points) and the page's PDF user space. Also tells which pages
// are visible and which one receives pasted objects. Every query reads the engine afresh.
// GUI thread only.

#include <QObject>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QVector>

#include <memory>
#include <vector>

class DocWrapper;
class ToolSelection;

namespace SX {
struct IRefObject;
} // namespace SX

class Mapper : public QObject {
    Q_OBJECT
public:
    struct VisiblePageInfo {
        int pageIndex = -1;
        QRectF canvasRect;
        QRect viewportRect;
        QRect hostRect;
        QRect visibleRect;
        bool lessThanHalfVisible = false;
    };

    explicit Mapper(DocWrapper* doc);
    ~Mapper() override;

    // The engine canvas's horizontal and vertical scroll offsets.
    QPoint canvasScrollPos() const;
    QPoint mapFromGlobal(const QPoint& global) const;
    QPoint mapToSxViewer(const QPoint& host) const;
    QRect mapToSxViewer(const QRect& host) const;
    QPoint mapViewportToCanvas(const QPoint& viewport) const;
    QRect mapViewportToCanvas(const QRect& viewport) const;
    QPoint mapCanvasToViewport(const QPointF& canvas) const;
    QRect mapCanvasToViewport(const QRectF& canvas) const;
    QPointF mapViewToPage(unsigned page, const QPoint& canvas) const;
    QRectF mapViewToPage(unsigned page, const QRect& canvas) const;
    QPoint mapPageToView(unsigned page, const QPointF& point) const;
    QRect mapPageToView(unsigned page, const QRectF& rect) const;
    QPointF mapPageToPdf(unsigned page, const QPointF& point) const;
    QRectF mapPageToPdf(unsigned page, const QRectF& rect) const;

    int pageIndexAtViewPos(int x, int y) const;
    int pageIndexAtViewportPos(int x, int y) const;
    QRectF pageRect(unsigned page) const;
    std::vector<unsigned> displayedPages() const;
    QVector<VisiblePageInfo> visiblePages() const;
    VisiblePageInfo idealPageForPaste() const;
    // Bounding boxes of the selected content objects and annotations, in selection order; the flags
    // tell whether only one of the two kinds was selected. A null selection leaves them alone.
    QVector<QRectF> selectedObjectsRects(ToolSelection* selection, bool& onlyContent, bool& onlyAnnots) const;
    // Moves and scales the object onto rect (the coordinates of selectedObjectsRects); no undo
    // command. False when nothing could be written.
    bool setObjectRect(SX::IRefObject* object, const QRectF& rect) const;

    // The choice idealPageForPaste makes among visible pages that are not bad, given the canvas's
    // current page; an invalid record when none fits.
    static VisiblePageInfo choosePageForPaste(const QVector<VisiblePageInfo>& candidates, int currentPage);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

// Millimetres to points.
double mmToPt(double mm);
// "0x" and at least four lower-case hexadecimal digits; wide enough for an address.
QString toHexString(quint64 value);
