#include "core/thumbnail.h"

#include "core/docwrapper.h"
#include "core/models/pagesmodel.h"
#include "shared/logging.h"
#include "sx/sxexceptions.h"
#include "sx/sxutils.h"

#include <sx/sxgraphics.h>

#include <QDebug>
#include <QThreadPool>

#include <cmath>

namespace {

// Everything but the page-edit overlays; what the thumbnails have always been drawn with.
constexpr unsigned ThumbDrawFlags = 0x7FFD;

QSize roundedSize(const QSize& size, double ratio)
{
    return QSize(int(std::lround(size.width() * ratio)), int(std::lround(size.height() * ratio)));
}

} // namespace

bool ThumbParam::isValid() const
{
    // The viewer's option flags come with the request, so the render needs only the document.
    return doc && doc->sxPdfDocument() && page != uint(-1) && !size.isEmpty() && thumbnail;
}

QDebug operator<<(QDebug debug, const ThumbParam& param)
{
    QDebugStateSaver saver(debug);
    debug.nospace() << "ThumbParam{doc: " << param.doc << ", page: " << param.page << ", size: " << param.size << "}";
    return debug;
}

ThumbnailWorker::ThumbnailWorker(const ThumbParam& param, PagesModel* model, std::shared_ptr<ThumbnailWorkerState> state)
    : m_param(param), m_model(model), m_state(std::move(state))
{
    setAutoDelete(true);
}

ThumbnailWorker::~ThumbnailWorker()
{
    // Also when the pool drops the worker unrun.
    m_state->finished.store(true);
}

void ThumbnailWorker::run()
{
    // Superseded before it started: it never renders.
    if (isCanceled())
        return;
    if (!m_param.isValid() || !m_model) {
        qCWarning(lcDocPagesModel) << "Invalid params while calling ThumbnailWorker::run():" << m_param;
        return;
    }
    SX::PDF::IDocument* document = m_param.doc->sxPdfDocument();
    // The page's content is read before the render lock is taken: the render under it is then a
    // short drawing from what the engine keeps, and the viewer's paint never waits for a reading.
    // A page the viewer has just drawn is read already.
    SX::Utils::readPageContent(document, m_param.page);
    if (isCanceled())
        return;
    const QList<uint> pages{m_param.page};
    bool ok = false;
    SX::ObjPtr<SX::Graphics::IBitmapData> bitmap;
    m_model->lockRender(pages, true);
    bitmap = SX::Utils::getPageThumb2(document, m_param.page, m_param.size, m_param.drawOptions, ThumbDrawFlags, ok);
    m_model->lockRender(pages, false);
    if (!ok || !bitmap || isCanceled())
        return;
    QImage image;
    SX::guarded(QStringLiteral("IBitmapData(page %1)").arg(m_param.page), [&] {
        image = QImage(bitmap->get_Bits(), int(bitmap->get_Width()), int(bitmap->get_Height()),
                       int(bitmap->get_Stride()), QImage::Format_RGBA8888);
    });
    if (!image.isNull() && !isCanceled()) {
        m_state->delivering.store(true);
        m_model->onThumbnailReady(m_param.thumbnail, m_param.page, image, m_state);
    }
}

Thumbnail::Thumbnail(double devicePixelRatio) : m_devicePixelRatio(devicePixelRatio) {}

Thumbnail::~Thumbnail()
{
    if (isRendering())
        qCDebug(lcDocPagesModel) << "Cancel existing thumbnail worker";
    cancelWorker();
}

void Thumbnail::cancelWorker()
{
    if (m_worker)
        m_worker->cancel.exchange(1);
    m_worker.reset();
}

bool Thumbnail::isRendering() const
{
    return m_worker && (!m_worker->finished.load() || m_worker->delivering.load());
}

bool Thumbnail::needsUpdate() const
{
    return m_dirty && !isRendering();
}

void Thumbnail::startWorker(QThreadPool* pool, PagesModel* model, DocWrapper* doc, uint page, unsigned drawOptions)
{
    cancelWorker();
    if (!pool)
        return;
    ThumbParam param;
    param.doc = doc;
    param.thumbnail = this;
    param.size = roundedSize(m_largeSize, m_devicePixelRatio);
    param.page = page;
    param.drawOptions = drawOptions;
    m_worker = std::make_shared<ThumbnailWorkerState>();
    pool->start(new ThumbnailWorker(param, model, m_worker), 0);
}

void Thumbnail::dropFirstRender()
{
    if (m_dirty && m_worker && !m_worker->delivering.load())
        cancelWorker();
}

void Thumbnail::clear()
{
    cancelWorker();
    m_dirty = true;
    m_largePixmap = QPixmap();
    m_pixmap = QPixmap();
}

void Thumbnail::setPixmap(const QPixmap& pixmap)
{
    m_largePixmap = pixmap;
    m_pixmap = pixmap.scaled(roundedSize(m_size, m_devicePixelRatio), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    m_pixmap.setDevicePixelRatio(pixmap.devicePixelRatio());
    m_dirty = false;
    // The render that made it is over.
    m_worker.reset();
}

void Thumbnail::setSizes(const QSize& small, const QSize& large)
{
    m_size = small;
    m_largeSize = large;
}

void Thumbnail::setDevicePixelRatio(double ratio)
{
    if (qFuzzyCompare(ratio, m_devicePixelRatio))
        return;
    m_devicePixelRatio = ratio;
    clear();
}

void Thumbnail::copyFrom(const Thumbnail& other)
{
    m_dirty = other.m_dirty;
    m_largePixmap = other.m_largePixmap;
    m_pixmap = other.m_pixmap;
    m_largeSize = other.m_largeSize;
    m_size = other.m_size;
    m_devicePixelRatio = other.m_devicePixelRatio;
}
