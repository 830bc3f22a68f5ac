#pragma once
// Viewer tiles: square pieces of a page at one scale, rendered by worker threads from the page's
// cached display lists and kept in one cache shared by all viewers. The GUI thread only looks
// tiles up and queues work; it never waits for a document mutex here.

#include "../doc/doccore.h"

#include <wynwin/wynwin.h>

#include <QImage>
#include <QRect>

#include <cstdint>
#include <memory>
#include <tuple>
#include <vector>

namespace pdfcore {

struct TileKey {
    uint64_t viewer = 0;
    int page = 0;
    int64_t scaleKey = 0;   // pixels per point x 1e6
    int tx = 0;
    int ty = 0;
    bool operator<(const TileKey& o) const
    {
        return std::tie(viewer, page, scaleKey, tx, ty) < std::tie(o.viewer, o.page, o.scaleKey, o.tx, o.ty);
    }
    bool operator==(const TileKey& o) const
    {
        return viewer == o.viewer && page == o.page && scaleKey == o.scaleKey && tx == o.tx && ty == o.ty;
    }
};

struct TileJob {
    TileKey key;
    std::shared_ptr<DocCore> core;
    uint64_t structGen = 0;   // page indices of the layout that asked for it
    uint64_t viewGen = 0;     // the document's view generation the tile is wanted at
    double scale = 1;         // pixels per point
    int tileSize = 256;
    int pageWidth = 0;        // page size in pixels at this scale
    int pageHeight = 0;
    unsigned char pageColor[4] = {255, 255, 255, 255};
    unsigned drawOptions = SX::draw_opt_allow_smooth_lines;   // the viewer's, when the job was made
    wynwin::HWND window = nullptr;
    unsigned message = 0;     // posted to window when the tile is done
};

struct TileFound {
    QImage image;
    uint64_t gen = 0;         // the document's view generation the tile shows
};

// Renders area (pixels of the page at scale) of a page now on the calling thread, under the
// document's lock while the lists are fetched; null when the layout moved on. With
// draw_opt_fail_if_err in drawOptions errors of the page are logged; what could be drawn shows.
QImage renderPageArea(const std::shared_ptr<DocCore>& core, uint64_t structGen, int page, double scale, const QRect& area,
                      const unsigned char pageColor[4], unsigned drawOptions = SX::draw_opt_allow_smooth_lines);

class TilePool {
public:
    static TilePool& instance();

    // Workers run while at least one viewer is registered.
    void addViewer();
    void removeViewer(uint64_t viewer);

    bool find(const TileKey& key, TileFound* out);
    // Tiles of one page of a viewer at any scale but the given one.
    void otherScales(uint64_t viewer, int page, int64_t scaleKey, std::vector<std::pair<TileKey, QImage>>* out);
    // Replaces the viewer's queued work with these jobs (first = most urgent); running jobs of
    // the viewer that are no longer wanted are aborted, and tiles done since they were looked up
    // are not drawn again.
    void schedule(uint64_t viewer, std::vector<TileJob> jobs);
    void dropTiles(uint64_t viewer);
    // Jobs queued or running for the viewer.
    size_t pending(uint64_t viewer);

private:
    TilePool() = default;
    struct Impl;
    Impl* d();
};

} // namespace pdfcore
