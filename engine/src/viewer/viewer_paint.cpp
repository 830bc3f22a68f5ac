// The viewer's painting: finished tiles only, never the document.
#include "viewerimpl.h"

#include <atomic>

namespace pdfcore {
namespace viewing {

namespace {

constexpr int PrefetchQuietMs = 150;
std::atomic<int> g_prefetchQuietOverride{-1};

int prefetchQuietMs()
{
    // Any negative override means the default, while 0 is a real value that removes the wait.
    const int o = g_prefetchQuietOverride.load();
    return o >= 0 ? o : PrefetchQuietMs;
}

} // namespace

// ---- painting: finished tiles only, never the document

// One paint's tiles: the scale, what a tile is drawn with, and the renders asked for.
struct ViewerImpl::TilePass {
    double scale = 1;
    int64_t scaleKey = 0;
    int tileSize = 256;
    unsigned options = 0;
    uint64_t viewGen = 0;
    unsigned char pageRgba[4] = {};
    std::vector<TileJob> jobs;
};

// This only adds the job to the pass. Nothing is rendered until paint hands the whole list to the
// pool, and a pass that is thrown away takes its jobs with it.
void ViewerImpl::askTile(TilePass& pass, int page, int tx, int ty) const
{
    TileJob j;
    // The key has to be built from the same parts as in the lookups of paintPage and prefetch, or
    // a finished tile would not be found.
    j.key = {m_id, page, pass.scaleKey, tx, ty};
    j.core = m_core;
    j.structGen = m_structGen;
    j.viewGen = pass.viewGen;
    j.scale = pass.scale;
    j.tileSize = pass.tileSize;
    j.pageWidth = m_rects[page].width();
    j.pageHeight = m_rects[page].height();
    std::copy(pass.pageRgba, pass.pageRgba + 4, j.pageColor);
    j.drawOptions = pass.options;
    j.window = m_hwnd;
    j.message = kMsgTile;
    pass.jobs.push_back(std::move(j));
}

// Gives the tiles of a page that touch an area, counted from the page's corner, with both ends
// included. With 256-pixel tiles and a long page scrolled 300 pixels past its top, a 600-pixel
// window covers rows 300 to 899, so tiles 1 to 3. On false the outputs are not set.
bool ViewerImpl::tileRange(int page, const QRect& area, int tileSize, int* x0, int* x1, int* y0, int* y1) const
{
    const QRect vr = m_rects[page].translated(-m_hoff, -m_voff);
    const QRect part = vr.intersected(area).translated(-vr.topLeft());
    if (part.isEmpty())
        return false;
    *x0 = part.left() / tileSize;
    *x1 = part.right() / tileSize;
    *y0 = part.top() / tileSize;
    *y1 = part.bottom() / tileSize;
    return true;
}

bool ViewerImpl::paintPage(QPainter& p, const QRect& clip, TilePass& pass, int page)
{
    const QRect vr = m_rects[page].translated(-m_hoff, -m_voff);
    // A page outside the clip counts as complete and asks for nothing in this paint.
    if (!vr.intersects(clip))
        return true;
    const int shadow = static_cast<int>(std::lround(m_active.shadow * m_active.resolution / 96.0));
    const int border = static_cast<int>(std::lround(m_active.border * m_active.resolution / 96.0));
    if (shadow > 0)
        p.fillRect(vr.translated(shadow, shadow), QColor(0, 0, 0, 64));
    if (border > 0)
        p.fillRect(vr.adjusted(-border, -border, border, border), QColor(0x80, 0x80, 0x80));
    p.fillRect(vr, qcolor(m_active.page));
    const int T = pass.tileSize;
    int x0, x1, y0, y1;
    // The range comes from the whole window and not from the clip, so a small repaint still asks
    // for every tile of the page in view.
    if (!tileRange(page, QRect(0, 0, m_ww, m_wh), T, &x0, &x1, &y0, &y1))
        return true;
    std::vector<std::pair<QPoint, QImage>> have;
    bool missing = false, complete = true;
    for (int ty = y0; ty <= y1; ++ty) {
        for (int tx = x0; tx <= x1; ++tx) {
            TileFound f;
            const bool found = TilePool::instance().find({m_id, page, pass.scaleKey, tx, ty}, &f);
            if (found)
                have.emplace_back(QPoint(vr.x() + tx * T, vr.y() + ty * T), f.image);
            else
                missing = true;
            // A tile of an older generation is still drawn, but it is asked for again and makes
            // the page incomplete. Only a tile that is not there at all brings in those of other
            // zooms.
            if (!found || f.gen != pass.viewGen) {
                askTile(pass, page, tx, ty);
                complete = false;
            }
        }
    }
    p.save();
    p.setClipRect(vr.intersected(clip));
    if (missing) {
        // Older tiles of another zoom, scaled, until the new ones arrive.
        std::vector<std::pair<TileKey, QImage>> old;
        TilePool::instance().otherScales(m_id, page, pass.scaleKey, &old);
        for (const auto& o : old) {
            // Tiles are placed by the ratio of the two scales. Going from key 1000000 to 1500000
            // gives 1.5, so old tile 2 of 256 pixels lands 768 pixels into the page and is drawn
            // 384 wide.
            const double f = pass.scaleKey / static_cast<double>(o.first.scaleKey);
            p.drawImage(QRectF(vr.x() + o.first.tx * T * f, vr.y() + o.first.ty * T * f, o.second.width() * f,
                               o.second.height() * f),
                        o.second);
        }
    }
    // Tiles of the current scale go on after the stretched ones, so they cover them wherever both
    // exist.
    for (const auto& t : have)
        p.drawImage(t.first, t.second);
    p.restore();
    m_forms.paintHighlights(p, page, vr, m_settings.drawOptions.load(), m_active.highlightMode);
    if (m_marking && m_markingPage == page) {
        std::vector<SX::sx_quad> quads(m_marking->get_QuadCount());
        for (unsigned i = 0; i < quads.size(); ++i)
            m_marking->GetQuad(i, &quads[i]);
        paintQuads(p, vr, quads);
    }
    if (m_textPage == page)
        paintQuads(p, vr, m_textQuads);
    return complete;
}

// Screens above and below, at low priority.
void ViewerImpl::prefetch(TilePass& pass) const
{
    const int screens = std::max(0, config().prefetchScreens);
    if (screens <= 0)
        return;
    // With 2 screens and a window 800 high, this reaches from -1600 to 2400: two screens above,
    // the window itself and two below.
    const QRect ahead(0, -screens * m_wh, m_ww, (2 * screens + 1) * m_wh);
    for (size_t i = 0; i < m_rects.size(); ++i) {
        const int page = static_cast<int>(i);
        if (collapsed(i) || std::find(m_visible.begin(), m_visible.end(), page) != m_visible.end())
            continue;
        int x0, x1, y0, y1;
        if (!tileRange(page, ahead, pass.tileSize, &x0, &x1, &y0, &y1))
            continue;
        for (int ty = y0; ty <= y1; ++ty)
            for (int tx = x0; tx <= x1; ++tx) {
                TileFound f;
                if (!TilePool::instance().find({m_id, page, pass.scaleKey, tx, ty}, &f) || f.gen != pass.viewGen)
                    askTile(pass, page, tx, ty);
            }
    }
}

void ViewerImpl::prefetchWhenQuiet(TilePass& pass, bool complete)
{
    // After a jump (half a screen or more, or a new zoom) what the user jumped to comes first, and
    // the panels that follow it: the screens around would only hold the threads and the engine's
    // locks from them meanwhile. Scrolling keeps its screens ahead.
    if (std::abs(m_voff - m_paintedVoff) * 2 >= m_wh || std::abs(m_hoff - m_paintedHoff) * 2 >= m_ww ||
        pass.scaleKey != m_paintedScale)
        m_jumped.start();
    // These are stored at each paint, finished or not, so a jump is measured against the last
    // paint and restarts the wait only once.
    m_paintedHoff = m_hoff;
    m_paintedVoff = m_voff;
    m_paintedScale = pass.scaleKey;
    if (!complete)
        return;
    const int quiet = prefetchQuietMs();
    if (!m_jumped.isValid() || m_jumped.elapsed() >= quiet) {
        prefetch(pass);
        return;
    }
    // One pending timer is enough: its repaint comes back through here and sets another if a newer
    // jump is still resting.
    if (m_prefetchTimer)
        return;
    m_prefetchTimer = true;
    HWND h = m_hwnd;
    // With a wait of 150 ms and 40 gone, the timer runs 111 ms; the extra one makes sure the wait
    // is over when it fires. The owner object is the timer's context, so Qt drops the callback
    // once that object is destroyed.
    QTimer::singleShot(quiet - static_cast<int>(m_jumped.elapsed()) + 1, m_timerOwner.get(), [this, h] {
        m_prefetchTimer = false;
        InvalidateRect(h, nullptr, FALSE);
    });
}

void ViewerImpl::paint(QPainter& p, const QRect& clip)
{
    p.fillRect(clip, qcolor(m_active.background));
    if (!m_core || m_sizes.empty())
        return;
    TilePass pass;
    pass.scale = scale();
    // The scale becomes a whole number with six decimals, 1.25 giving 1250000, so tiles are
    // matched by exact comparison and not by floating point.
    pass.scaleKey = std::llround(pass.scale * 1e6);
    // The lower limit also keeps the divisions in tileRange from meeting a zero.
    pass.tileSize = std::max(16, config().tileSize);
    // Tiles drawn with other line art are drawn again.
    pass.options = m_settings.drawOptions.load() & (SX::draw_opt_allow_smooth_lines | SX::draw_opt_fail_if_err);
    // The exclusive or leaves only the bits that changed, so a change in the other option alone
    // keeps the tiles.
    if ((pass.options ^ m_tileOptions) & SX::draw_opt_allow_smooth_lines)
        TilePool::instance().dropTiles(m_id);
    m_tileOptions = pass.options;
    pass.viewGen = m_core->viewGen.load();
    colorToRgba(&m_active.page, pass.pageRgba);
    bool complete = true;
    for (int page : m_visible)
        complete = paintPage(p, clip, pass, page) && complete;
    if (m_toolMode != SX::Viewer::tool_mode_none) {
        p.save();
        p.setClipRect(clip);
        currentTool()->paint(p);
        p.restore();
    }
    m_painted = true;
    m_complete = complete;
    // This has to come before the jobs are scheduled, because it may add the prefetch tiles to the
    // same list.
    prefetchWhenQuiet(pass, complete);
    // After a zoom change the scaled old tiles stay until the zoom rests.
    if (m_zoomChanged.isValid() && m_zoomChanged.elapsed() < m_active.highResDelay) {
        // Returning here discards the jobs of this pass; the timed repaint collects them again.
        // With a delay of 200 ms and 50 gone it comes after 151 ms. The callback holds only the
        // window handle, not the viewer.
        const int wait = m_active.highResDelay - static_cast<int>(m_zoomChanged.elapsed()) + 1;
        HWND h = m_hwnd;
        QTimer::singleShot(wait, m_timerOwner.get(), [h] { InvalidateRect(h, nullptr, FALSE); });
        return;
    }
    m_zoomChanged.invalidate();
    TilePool::instance().schedule(m_id, std::move(pass.jobs));
}

} // namespace viewing
} // namespace pdfcore

#ifdef PDFCORE_TEST_HOOKS
// Test hook: how long the view rests after a jump before the screens around render (-1: the
// default again).
extern "C" SX_API void pdfcoreTestPrefetchQuiet(int ms)
{
    pdfcore::viewing::g_prefetchQuietOverride = ms;
}
#endif
