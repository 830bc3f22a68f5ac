/*
 * Renders page areas to images on worker threads and keeps the results in a least-recently-used
 * cache shared by the viewers. A viewer registers, looks tiles up and schedules the missing ones.
 * A worker takes a job, draws it without the pool's mutex, stores the image under the mutex and
 * posts the job's message to its window, so the next look-up finds the tile. Superseded work is
 * stopped through the cookie each running job exposes. The first viewer starts the threads and the
 * last one to leave joins them.
 */
#include "tiles.h"

#include "../core/log.h"
#include "../core/root.h"
#include "../render/pagerender.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

namespace pdfcore {

namespace {

// gen is the view generation the pixels were drawn from, which lets a caller tell a stale tile
// from a current one. lastUse is a tick value, not a time; the smallest is evicted first.
struct Entry {
    QImage image;
    uint64_t gen = 0;
    uint64_t lastUse = 0;
};

// The cookie lives on the worker's stack, so the pointer is good only while this entry is in the
// running list, and it is used under the pool's mutex.
struct Running {
    TileKey key;
    fz_cookie* cookie;
};

// QImage calls this when the last copy goes, which may be on another thread than the one that
// drew. Exceptions end here because they could not leave an image's destructor.
void dropPixmap(void* pix)
{
    try {
        fz_drop_pixmap(ctx(), static_cast<fz_pixmap*>(pix));
    } catch (...) {
    }
}

// Renders an area of a page (pixels at scale); a null image when the page is gone, the layout
// is stale or the drawing was aborted.
QImage renderArea(const std::shared_ptr<DocCore>& shared, uint64_t structGen, int page, double scale, const QRect& area,
                  const unsigned char pageColor[4], unsigned drawOptions, fz_cookie* cookie, uint64_t* gen)
{
    PageLists lists;
    bool logRecorded = false;
    // The pool's cookie stops the interpretation too; the document mutex is not held through it.
    // Events of the build (a CJK fallback) reach the sink when its lock goes.
    const bool found = acquirePageListsUnlocked(
        shared,
        [&](DocCore& core) -> pdf_obj* {
            // A job waits in the queue without the document lock, so the document may have closed
            // or its pages changed since; the page index then no longer means the same page.
            if (core.closed || !core.pdf || core.structGen != structGen)
                return nullptr;
            pdf_obj* pageObj = nullptr;
            fzCall([&](fz_context* c) {
                if (page < pdf_count_pages(c, core.pdf))
                    pageObj = pdf_lookup_page_obj(c, core.pdf, page);
            });
            return pageObj;
        },
        &lists, cookie,
        [&](DocCore& core, pdf_obj*, int num) {
            *gen = core.viewGen.load();
            // Errors met while the page was read are told once, not once per tile.
            PageRecord& rec = core.records[num];
            if ((drawOptions & SX::draw_opt_fail_if_err) && lists.contentErrors + lists.annotErrors > 0 &&
                !rec.errorsLogged) {
                rec.errorsLogged = true;
                logRecorded = true;
            }
        });
    if (!found)
        return QImage();
    const int w = area.width(), h = area.height();
    if (w <= 0 || h <= 0)
        return QImage();
    // fz_concat applies its left matrix first: page transform, then scale, then the shift of the
    // area's corner to the origin. At scale 2 with the area at (150, 80), the point (100, 50)
    // lands on pixel (50, 20).
    const fz_matrix m = fz_concat(fz_concat(lists.ctm, fz_scale(static_cast<float>(scale), static_cast<float>(scale))),
                                  fz_translate(static_cast<float>(-area.x()), static_cast<float>(-area.y())));
    const int recorded = lists.contentErrors + lists.annotErrors;
    int errors = 0;
    fz_pixmap* pix = drawPageLists(lists, pageColor, m, fz_make_irect(0, 0, w, h),
                                   SX::copy_page_content | SX::copy_annots | SX::copy_form_fields, cookie, drawOptions,
                                   &errors);
    // An aborted drawing may be incomplete, so it must not pass for a finished tile. No QImage
    // owns the pixmap yet, hence the drop by hand.
    if (cookie->abort) {
        dropPixmap(pix);
        return QImage();
    }
    // A tile shows what could be drawn; the viewer has no caller to throw to.
    if ((drawOptions & SX::draw_opt_fail_if_err) && (logRecorded || errors > recorded))
        Log::write(Log::Warning, QStringLiteral("page %1 drawn with %2 error(s)").arg(page + 1).arg(errors));
    // Wrapped without copying; the pixmap goes with the last copy of the image.
    return QImage(pix->samples, w, h, static_cast<int>(pix->stride), QImage::Format_RGBA8888_Premultiplied, dropPixmap,
                  pix);
}

// Renders one tile.
QImage renderTile(const TileJob& job, fz_cookie* cookie, uint64_t* gen)
{
    // Tiles at the right and bottom edges are cut to the page. With tiles of 256 on a page 600
    // wide, column 2 is 600 - 512 = 88 wide, and column 3 comes out negative and gives a null
    // image.
    const int t = job.tileSize;
    const int w = std::min(t, job.pageWidth - job.key.tx * t);
    const int h = std::min(t, job.pageHeight - job.key.ty * t);
    if (w <= 0 || h <= 0)
        return QImage();
    return renderArea(job.core, job.structGen, job.key.page, job.scale, QRect(job.key.tx * t, job.key.ty * t, w, h),
                      job.pageColor, job.drawOptions, cookie, gen);
}

} // namespace

// Draws on the calling thread, past the queue and the cache. The cookie is local, so no pool
// operation can abort it, and a failure gives a null image instead of an exception.
QImage renderPageArea(const std::shared_ptr<DocCore>& core, uint64_t structGen, int page, double scale, const QRect& area,
                      const unsigned char pageColor[4], unsigned drawOptions)
{
    fz_cookie cookie{};
    uint64_t gen = 0;
    try {
        return renderArea(core, structGen, page, scale, area, pageColor, drawOptions, &cookie, &gen);
    } catch (...) {
        return QImage();
    }
}

struct TilePool::Impl {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<TileJob> queue;
    std::vector<Running> running;
    std::map<TileKey, Entry> cache;
    // The sum of sizeInBytes over the cached images; each insertion, replacement and removal must
    // adjust it, or evict works from a wrong total.
    size_t bytes = 0;
    uint64_t tick = 0;
    int viewers = 0;
    bool stopping = false;
    std::vector<std::thread> threads;

    // A program that leaves with viewers still open: the workers end with it.
    ~Impl()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            stopping = true;
            // Aborting the drawings keeps the joins below from waiting for full renders.
            for (Running& r : running)
                r.cookie->abort = 1;
        }
        wake.notify_all();
        for (std::thread& t : threads)
            t.join();
    }

    void work()
    {
        for (;;) {
            TileJob job;
            fz_cookie cookie = {};
            {
                std::unique_lock<std::mutex> lock(mutex);
                // Stopping wins over queued jobs: a worker leaves even when the queue still holds
                // some.
                wake.wait(lock, [&] { return stopping || !queue.empty(); });
                if (stopping)
                    return;
                job = std::move(queue.front());
                queue.pop_front();
                running.push_back({job.key, &cookie});
            }
            uint64_t gen = 0;
            QImage image;
            try {
                image = renderTile(job, &cookie, &gen);
            } catch (...) {
                image = QImage();
            }
            bool post = false;
            {
                std::lock_guard<std::mutex> lock(mutex);
                // Must happen before the cookie goes out of scope at the end of this pass, since
                // others write to it through this list.
                running.erase(std::remove_if(running.begin(), running.end(),
                                             [&](const Running& r) { return r.cookie == &cookie; }),
                              running.end());
                // Checked under the mutex that dropViewer holds when it aborts, so a tile dropped
                // during its drawing can't enter the cache afterwards.
                if (!image.isNull() && !cookie.abort) {
                    Entry& e = cache[job.key];
                    // A tile drawn again replaces the one with its key, so the old size comes off
                    // first; a fresh entry has a null image and nothing to subtract.
                    if (!e.image.isNull())
                        bytes -= static_cast<size_t>(e.image.sizeInBytes());
                    e.image = image;
                    e.gen = gen;
                    e.lastUse = ++tick;
                    bytes += static_cast<size_t>(image.sizeInBytes());
                    evict();
                    post = true;
                }
            }
            // Done outside the mutex, as this may be the last reference to the document, and
            // before the window hears of the tile.
            job.core.reset();
            if (post)
                wynwin::PostMessageW(job.window, job.message, 0, 0);
        }
    }

    // Needs the mutex held. The newest tile has the highest tick and the last entry is never
    // removed, so a tile larger than the whole budget still stays. A setting of 0 or less counts
    // as 1 MB.
    void evict()
    {
        const size_t budget = static_cast<size_t>(std::max(1, config().tileCacheMb)) * 1024 * 1024;
        while (bytes > budget && cache.size() > 1) {
            auto oldest = cache.begin();
            for (auto it = cache.begin(); it != cache.end(); ++it)
                if (it->second.lastUse < oldest->second.lastUse)
                    oldest = it;
            bytes -= static_cast<size_t>(oldest->second.image.sizeInBytes());
            cache.erase(oldest);
        }
    }

    // Needs the mutex held. Running jobs are only flagged; their workers take them off the list
    // once the drawing returns.
    void dropViewer(uint64_t viewer)
    {
        queue.erase(std::remove_if(queue.begin(), queue.end(), [&](const TileJob& j) { return j.key.viewer == viewer; }),
                    queue.end());
        for (Running& r : running)
            if (r.key.viewer == viewer)
                r.cookie->abort = 1;
        for (auto it = cache.begin(); it != cache.end();) {
            if (it->first.viewer == viewer) {
                bytes -= static_cast<size_t>(it->second.image.sizeInBytes());
                it = cache.erase(it);
            } else {
                ++it;
            }
        }
    }
};

TilePool& TilePool::instance()
{
    static TilePool pool;
    return pool;
}

TilePool::Impl* TilePool::d()
{
    static Impl impl;
    return &impl;
}

void TilePool::addViewer()
{
    Impl* p = d();
    std::lock_guard<std::mutex> lock(p->mutex);
    // Only the step from 0 to 1 viewers starts threads.
    if (p->viewers++ > 0)
        return;
    int n = config().renderThreads;
    // One core is left free, within 2 to 4 threads: 8 cores give 4, and an unknown count of 0
    // gives -1, raised to 2.
    if (n <= 0)
        n = std::max(2, std::min(4, static_cast<int>(std::thread::hardware_concurrency()) - 1));
    p->stopping = false;
    for (int i = 0; i < n; ++i)
        p->threads.emplace_back([p] { p->work(); });
}

void TilePool::removeViewer(uint64_t viewer)
{
    Impl* p = d();
    std::vector<std::thread> threads;
    {
        std::lock_guard<std::mutex> lock(p->mutex);
        p->dropViewer(viewer);
        if (--p->viewers > 0)
            return;
        p->stopping = true;
        // The threads are moved out so that they can be joined without the mutex; workers need it
        // to see the stop, and joining under it would deadlock.
        threads.swap(p->threads);
    }
    p->wake.notify_all();
    for (std::thread& t : threads)
        t.join();
    std::lock_guard<std::mutex> lock(p->mutex);
    p->cache.clear();
    p->bytes = 0;
    p->queue.clear();
}

// A hit may be of an older generation; the caller compares out->gen. On a miss out is left
// untouched. The image shares its pixels with the cache, so it stays usable after an eviction.
bool TilePool::find(const TileKey& key, TileFound* out)
{
    Impl* p = d();
    std::lock_guard<std::mutex> lock(p->mutex);
    auto it = p->cache.find(key);
    if (it == p->cache.end())
        return false;
    it->second.lastUse = ++p->tick;
    out->image = it->second.image;
    out->gen = it->second.gen;
    return true;
}

void TilePool::otherScales(uint64_t viewer, int page, int64_t scaleKey, std::vector<std::pair<TileKey, QImage>>* out)
{
    Impl* p = d();
    std::lock_guard<std::mutex> lock(p->mutex);
    TileKey from;
    from.viewer = viewer;
    from.page = page;
    // The lowest values place the search before the page's first tile. Stopping at the first
    // foreign key relies on TileKey ordering by viewer and page ahead of scale and position.
    from.scaleKey = INT64_MIN;
    from.tx = from.ty = INT32_MIN;
    for (auto it = p->cache.lower_bound(from); it != p->cache.end(); ++it) {
        if (it->first.viewer != viewer || it->first.page != page)
            break;
        if (it->first.scaleKey != scaleKey)
            out->emplace_back(it->first, it->second.image);
    }
}

// The new list replaces the viewer's earlier wishes: its queued jobs go, and running ones not
// asked for again are aborted. Other viewers' jobs keep their places.
void TilePool::schedule(uint64_t viewer, std::vector<TileJob> jobs)
{
    Impl* p = d();
    {
        std::lock_guard<std::mutex> lock(p->mutex);
        p->queue.erase(std::remove_if(p->queue.begin(), p->queue.end(),
                                      [&](const TileJob& j) { return j.key.viewer == viewer; }),
                       p->queue.end());
        for (Running& r : p->running) {
            if (r.key.viewer != viewer)
                continue;
            auto wanted = std::find_if(jobs.begin(), jobs.end(), [&](const TileJob& j) { return j.key == r.key; });
            if (wanted == jobs.end())
                r.cookie->abort = 1;
            else
                jobs.erase(wanted);   // already on its way
        }
        for (TileJob& j : jobs) {
            // Done by a worker between the viewer's look-up and now.
            auto done = p->cache.find(j.key);
            // A cached tile of another generation doesn't count as done and is drawn again.
            if (done != p->cache.end() && done->second.gen == j.viewGen)
                continue;
            p->queue.push_back(std::move(j));
        }
    }
    p->wake.notify_all();
}

void TilePool::dropTiles(uint64_t viewer)
{
    Impl* p = d();
    std::lock_guard<std::mutex> lock(p->mutex);
    p->dropViewer(viewer);
}

// Counts queued and running jobs, including aborted ones whose worker hasn't returned yet.
size_t TilePool::pending(uint64_t viewer)
{
    Impl* p = d();
    std::lock_guard<std::mutex> lock(p->mutex);
    size_t n = 0;
    for (const TileJob& j : p->queue)
        n += j.key.viewer == viewer;
    for (const Running& r : p->running)
        n += r.key.viewer == viewer;
    return n;
}

} // namespace pdfcore
