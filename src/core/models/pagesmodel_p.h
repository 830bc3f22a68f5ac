#pragma once
// State of PagesModel, for the model itself and for tests.

#include "core/models/pagesmodel.h"
#include "core/progressview.h"
#include "core/renderlock.h"

#include <QHash>
#include <QList>
#include <QMutex>
#include <QPointer>
#include <QSize>
#include <QThreadPool>
#include <QTimer>

#include <sx/sxbase.h>

#include <functional>
#include <memory>
#include <unordered_set>
#include <vector>

namespace SX {
namespace PDF {
struct IPages;
}
} // namespace SX

class PagesModel::Private {
public:
    struct Page {
        explicit Page(double devicePixelRatio);
        ~Page();
        std::unique_ptr<Thumbnail> thumbnail;
        PageFlags flags = NoFlag;
    };

    explicit Private(PagesModel* model, DocWrapper* document);

    static Private* get(PagesModel* model) { return model->d.get(); }

    unsigned enginePageCount() const;
    // Every change of a row's hidden flag and every removal of a row goes through these, so that the
    // count of hidden rows stays exact without a pass over thousands of rows.
    void setFlags(Page* page, PageFlags flags);
    void erasePage(unsigned index);
    Page* item(unsigned index) const { return index < unsigned(pages.size()) ? pages[index].get() : nullptr; }
    std::unique_ptr<Page> createPageItem(unsigned index);
    void recalcThumbSize(unsigned page);
    // A row's thumbnail sizes from its page's size (none for a page without area).
    void setThumbSize(Page* it, const SX::sx_size& size);
    void requestRelayout(unsigned page);
    void onRelayoutTimer();
    void runThumbnailBatch();
    void clearThreadPool();
    void gotoPage(unsigned page);
    // In a batch: announces the layout change once, before the first row changes.
    void beginLayoutChange();
    void finishBatch();
    void renderAfterBatch();
    // Keeps the images of at most MaxKeptThumbnails pages, dropping those farthest from near.
    void boundThumbnails(unsigned near);

    // The views show pages that lie together, and a page scrolled back to renders again: the
    // images of a long document stay bounded (about 270 KB a page, both sizes).
    static constexpr unsigned MaxKeptThumbnails = 120;

    PagesModel* q;
    QPointer<DocWrapper> doc;
    SX::PDF::IPages* sxPages = nullptr;
    std::vector<std::unique_ptr<Page>> pages;
    unsigned hiddenPages = 0;
    QPointer<QThreadPool> threadPool;
    QSize thumbnailBaseSize{118, 118};
    QSize largeThumbnailBaseSize{198, 198};
    RenderLock renderMutex;
    double devicePixelRatio = 1.0;
    QList<uint> pendingThumbnails;
    // Rows each view shows (first, last), for giving up renders of pages scrolled past.
    QHash<const QObject*, QPair<int, int>> shownRows;
    // Children of the model, so that they move with the document between threads.
    QTimer* thumbnailsTimer = nullptr;
    uint relayoutPage = uint(-1);
    QTimer* relayoutTimer = nullptr;
    // The page the model last asked the viewer to show; -1 before any.
    uint lastGotoPage = uint(-1);
    // The batch in progress (beginBatch, endBatch).
    int batchDepth = 0;
    bool batchLayout = false;
    QModelIndexList batchPersistent;
    std::vector<Page*> batchPersistentItems;
    // The items and their flags when the layout change began; null for an item deleted since.
    std::vector<Page*> batchStart;
    std::vector<PageFlags> batchStartFlags;
    // Items whose size changed (rotated or new): sized once at the end.
    std::unordered_set<Page*> batchResized;
    // The outermost batch's pacing on the GUI thread, and the items whose render waits for its end.
    std::unique_ptr<Progress::SlicedWork> batchWork;
    std::unordered_set<Page*> batchRenders;
    // Tests: replaces the wall clock of the pacing.
    std::function<qint64()> batchClock;
    // Workers started, for tests of the lazy rendering.
    int rendersStarted = 0;
};
