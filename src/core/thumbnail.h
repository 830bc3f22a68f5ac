#pragma once
// The thumbnail slot of one page item and the worker that renders it off the GUI thread. One render
// feeds both sizes: the large image is rendered, the small one scaled from it.

#include <QImage>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QRunnable>
#include <QSize>

#include <atomic>
#include <memory>

class DocWrapper;
class PagesModel;
class QDebug;
class QThreadPool;
class Thumbnail;

struct ThumbParam {
    DocWrapper* doc = nullptr;
    // Identity of the slot the image is for; never dereferenced off the GUI thread.
    Thumbnail* thumbnail = nullptr;
    // Device pixels.
    QSize size;
    uint page = uint(-1);
    // The viewer's option flags when the render was asked for.
    unsigned drawOptions = 0;

    bool isValid() const;
};
QDebug operator<<(QDebug debug, const ThumbParam& param);

// What a thumbnail and its worker share. The worker may be deleted on the pool thread at any time,
// so the GUI thread never touches the worker itself, only this state.
struct ThumbnailWorkerState {
    std::atomic<char> cancel{0};
    std::atomic<bool> finished{false};
    // An image is on its way to the GUI thread: the render is not over until it arrives.
    std::atomic<bool> delivering{false};
};

class ThumbnailWorker : public QObject, public QRunnable {
    Q_OBJECT
public:
    ThumbnailWorker(const ThumbParam& param, PagesModel* model, std::shared_ptr<ThumbnailWorkerState> state);
    ~ThumbnailWorker() override;

    void run() override;
    const ThumbParam& param() const { return m_param; }

private:
    bool isCanceled() const { return m_state->cancel.load() != 0; }

    ThumbParam m_param;
    PagesModel* m_model;
    std::shared_ptr<ThumbnailWorkerState> m_state;
};

class Thumbnail {
public:
    explicit Thumbnail(double devicePixelRatio);
    ~Thumbnail();
    Thumbnail(const Thumbnail&) = delete;
    Thumbnail& operator=(const Thumbnail&) = delete;

    // Cancels a render still running for this slot and starts a new one on pool.
    void startWorker(QThreadPool* pool, PagesModel* model, DocWrapper* doc, uint page, unsigned drawOptions = 0);
    // Drops the images; the sizes stay. A running render delivers nothing.
    void clear();
    // Gives up the render of a slot that has no image yet (its page is no longer shown); the slot
    // renders when it is read again.
    void dropFirstRender();
    void setPixmap(const QPixmap& pixmap);
    // Dirty, and no render under way.
    bool needsUpdate() const;
    bool isDirty() const { return m_dirty; }
    bool isRendering() const;
    // True while worker (a ThumbnailWorker's state) is the render this slot waits for.
    bool isCurrentWorker(const void* worker) const { return m_worker && m_worker.get() == worker; }

    QPixmap pixmap() const { return m_dirty ? QPixmap() : m_pixmap; }
    QPixmap largePixmap() const { return m_dirty ? QPixmap() : m_largePixmap; }
    QSize size() const { return m_size; }
    QSize largeSize() const { return m_largeSize; }
    void setSizes(const QSize& small, const QSize& large);
    double devicePixelRatio() const { return m_devicePixelRatio; }
    // Clears the images when the ratio changes.
    void setDevicePixelRatio(double ratio);

    // For copying another model's slots: images, sizes, ratio and the dirty mark, no render.
    void copyFrom(const Thumbnail& other);

private:
    void cancelWorker();

    std::shared_ptr<ThumbnailWorkerState> m_worker;
    bool m_dirty = true;
    QPixmap m_largePixmap;
    QPixmap m_pixmap;
    QSize m_largeSize;
    QSize m_size;
    double m_devicePixelRatio;
};
