// Stamps of the annotation tool mode: the half-transparent preview that follows the mouse and the
// zoom, and stamps dragged from the gallery and dropped on a page. Stamp drags may come from any
// application, so a stamp whose image name could leave the stamp image cache is refused.

#include "core/toolmodes/annotstoolmode.h"
#include "core/toolmodes/annotstoolmode_p.h"

#include "core/docwrapper.h"
#include "core/mapper.h"
#include "core/viewerhostwidget.h"
#include "shared/logging.h"
#include "shared/mimedataparser.h"
#include "sx/sxconvert.h"

#include <wyndesktopapp/painting/wynpainting.h>

#include <QDragEnterEvent>
#include <QDropEvent>

#include <cmath>

using namespace AnnotsToolModeDetail;

// Without a canvas, or when the read fails, the zoom counts as 1.0, so callers can use the result
// as a scale without testing it.
double AnnotsToolMode::viewerZoom() const
{
    SX::Viewer::ICanvas* canvas = sxCanvas;
    return canvas ? SX::guarded(QStringLiteral("sxCanvas->get_Zoom()"), [canvas] { return canvas->get_Zoom(); }, 1.0) : 1.0;
}

// The preview picture depends on the stamp and on the zoom, so a new stamp drops the old picture
// and marks it dirty; updateStampPreview renders it again when it is to be shown.
void AnnotsToolMode::setStamp(const Stamp& stamp)
{
    m_stamp = stamp;
    m_stamp.setScale(viewerZoom());
    m_stampPreviewPixmap = QPixmap();
    m_stampPreviewDirty = true;
    updateStampPreview();
}

// The base class handles the event first and its result is returned unchanged, so refreshing the
// preview does not affect whether the event counts as handled.
bool AnnotsToolMode::onSxViewerEvent(SX::Viewer::IViewerEvent* event)
{
    const bool handled = AbstractToolMode::onSxViewerEvent(event);
    const int type = event ? SX::guarded(QStringLiteral("sxEvent->get_Type()"), [event] { return event->get_Type(); }, 0) : 0;
    if (type == SX::viewer_event_change_layout) {
        // A layout change can bring another zoom, and a picture rendered for the old one would
        // have the wrong size.
        m_stamp.setScale(viewerZoom());
        m_stampPreviewPixmap = QPixmap();
        m_stampPreviewDirty = true;
        updateStampPreview();
    }
    return handled;
}

// Draws the preview, or clears it when it is hidden, the stamp is invalid or there is no position.
// QPoint::isNull is true for (0, 0), so that point stands for no position.
void AnnotsToolMode::updateStampPreview()
{
    if (!m_stampPreviewVisible || !m_stamp.isValid() || m_stampPreviewPos.isNull()) {
        clearOverlayPixmap();
        return;
    }
    // Rendering waits until the preview is really shown; the dirty flag survives the early return
    // above.
    if (m_stampPreviewDirty) {
        m_stampPreviewDirty = false;
        m_stampPreviewPixmap = m_stamp.toPixmap(m_stamp.size(), devicePixelRatio(), 0.3);
    }
    const double ratio = m_stampPreviewPixmap.devicePixelRatio() > 0 ? m_stampPreviewPixmap.devicePixelRatio() : 1.0;
    // QPixmap::width counts device pixels, so the centring is done in them and the result is
    // divided by the ratio. Position (200, 100) with an 80 by 40 pixmap at ratio 2 gives (160, 80)
    // / 2 = (80, 40).
    const QPointF centred = (QPointF(m_stampPreviewPos) - QPointF(m_stampPreviewPixmap.width() / 2.0, m_stampPreviewPixmap.height() / 2.0)) / ratio;
    if (ViewerHostWidget* host = doc ? doc->viewerHostWidget() : nullptr)
        emit host->drawOverlayPixmap(centred.toPoint(), m_stampPreviewPixmap);
}

// Clears the overlay through the first branch of updateStampPreview. Stamp and pixmap are kept, so
// showing the preview again needs no new rendering.
void AnnotsToolMode::hideStampPreview()
{
    m_stampPreviewVisible = false;
    updateStampPreview();
}

void AnnotsToolMode::onMouseLeave()
{
    AbstractToolMode::onMouseLeave();
    hideStampPreview();
}

// Empties what onDragEnter stored. dropRect reads these members during moves and at the drop, so
// they must not be reset before the drag has ended.
void AnnotsToolMode::resetDrag()
{
    m_dragHotspot = QPoint();
    m_dragPixmap = QPixmap();
    m_dragData = QVariant();
}

// Works out, in viewer coordinates, where the stamp would land: the drag picture is placed by
// cursor and hotspot, and the stamp's own size is aligned to the centre of it. viewPos is optional
// and is filled in even when the resulting rectangle is empty.
QRect AnnotsToolMode::dropRect(const QPoint& hostPos, QPoint* viewPos) const
{
    const double dpr = devicePixelRatio();
    Mapper* mapper = doc ? doc->mapper() : nullptr;
    const QPoint at = mapper ? mapper->mapToSxViewer(hostPos) : hostPos;
    if (viewPos)
        *viewPos = at;
    const double pixmapRatio = m_dragPixmap.devicePixelRatio() > 0 ? m_dragPixmap.devicePixelRatio() : 1.0;
    // The hotspot is scaled by the device pixel ratio. Cursor (300, 200) with hotspot (10, 20) at
    // ratio 1.5 gives the corner (285, 170).
    const QPoint topLeft(at.x() - int(std::lround(m_dragHotspot.x() * dpr)), at.y() - int(std::lround(m_dragHotspot.y() * dpr)));
    const QSize outerSize(int(std::lround(m_dragPixmap.width() / pixmapRatio)), int(std::lround(m_dragPixmap.height() / pixmapRatio)));
    const QSize stampSize = m_dragData.toSize();
    // The stamp size that came with the drag is scaled in the same way: 120 by 40 at ratio 1.5
    // becomes 180 by 60.
    const QSize size(int(std::lround(stampSize.width() * dpr)), int(std::lround(stampSize.height() * dpr)));
    return WynPainting::alignedRect(Qt::AlignHCenter | Qt::AlignVCenter, QRect(topLeft, outerSize), size, true);
}

void AnnotsToolMode::onDragEnter(QDragEnterEvent* event)
{
    const QMimeData* data = event->mimeData();
    if (MimeDataParser::hasFormat(data, MimeDataParser::Stamp)) {
        const MimeDataParser::DragInfo info = MimeDataParser::decodeDragInfo(data);
        m_dragHotspot = info.hotSpot;
        m_dragPixmap = info.pixmap;
        m_dragData = info.info;
        // The drag is accepted only with a size for dropRect to work with. QSize::isValid refuses
        // negative sides but lets zero pass; dropRect's callers test for an empty rectangle
        // themselves.
        if (m_dragData.canConvert<QSize>() && m_dragData.toSize().isValid()) {
            qCDebug(lcToolsAnnots) << "Accept drag enter. Hotspot:" << m_dragHotspot << "Pixmap size:" << m_dragPixmap.size();
            event->acceptProposedAction();
            return;
        }
        resetDrag();
    }
    qCDebug(lcToolsAnnots) << "Ignore DragEnter";
    event->ignore();
}

// The page that counts is the one under the cursor, not the one under the stamp's rectangle.
void AnnotsToolMode::onDragMove(QDragMoveEvent* event)
{
    QPoint viewPos;
    const QRect rect = dropRect(event->pos(), &viewPos);
    if (!rect.isEmpty() && isPageEditable(pageIndexAtViewPos(SX::fromQPoint(viewPos)))) {
        // The frame is drawn two logical pixels outside the target: at ratio 1.5 the margin is 3.
        const int margin = int(std::lround(2 * devicePixelRatio()));
        drawOverlayRect(rect.adjusted(-margin, -margin, margin, margin));
        event->acceptProposedAction();
        return;
    }
    if (!rect.isEmpty())
        clearOverlayRects();
    event->ignore();
}

void AnnotsToolMode::onDragLeave(QDragLeaveEvent* event)
{
    Q_UNUSED(event)
    qCDebug(lcToolsAnnots) << "DragLeave";
    resetDrag();
    clearOverlayRects();
}

// Place and size come from what onDragEnter stored, while the stamp itself is decoded from the
// drop's own data. Each way out resets the drag and clears the frame.
void AnnotsToolMode::onDrop(QDropEvent* event)
{
    QPoint viewPos;
    const QRect rect = dropRect(event->pos(), &viewPos);
    if (rect.isEmpty()) {
        event->ignore();
        resetDrag();
        clearOverlayRects();
        return;
    }
    Stamp dropped = MimeDataParser::decodeStamp(event->mimeData());
    // isValid also refuses image names that would reach outside the stamp image cache.
    const int page = pageIndexAtViewPos(SX::fromQPoint(viewPos));
    // The signed page index is tested before it is cast to unsigned.
    if (dropped.isValid() && isPageEditable(page)) {
        dropped.setScale(viewerZoom());
        qCDebug(lcToolsAnnots) << "Accept drop. Page:" << page << ", viewPos:" << viewPos << ", targetViewRect:" << rect;
        event->acceptProposedAction();
        const SX::ObjPtr<SX::PDF::IStamp> annot = createStamp(unsigned(page), rect, dropped);
        select(unsigned(page), annot.get(), false, true);
    } else {
        if (!dropped.isValid())
            qCWarning(lcToolsAnnots) << "Ignore drop, invalid stamp:" << dropped;
        event->ignore();
    }
    resetDrag();
    clearOverlayRects();
}
