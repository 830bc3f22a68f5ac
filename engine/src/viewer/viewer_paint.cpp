// The viewer's painting: finished tiles only, never the document.
#include "viewerimpl.h"

namespace pdfcore {
namespace viewing {

// ---- painting: finished tiles only, never the document

void ViewerImpl::paint(QPainter& p, const QRect& clip)
{
    p.fillRect(clip, qcolor(m_active.background));
    if (!m_core || m_sizes.empty())
        return;
    const double s = scale();
    const int64_t scaleKey = std::llround(s * 1e6);
    const int T = std::max(16, config().tileSize);
    // Tiles drawn with other line art are drawn again.
    const unsigned tileOptions =
        m_settings.drawOptions.load() & (SX::draw_opt_allow_smooth_lines | SX::draw_opt_fail_if_err);
    if ((tileOptions ^ m_tileOptions) & SX::draw_opt_allow_smooth_lines)
        TilePool::instance().dropTiles(m_id);
    m_tileOptions = tileOptions;
    const uint64_t viewGen = m_core->viewGen.load();
    const QColor pageColor = qcolor(m_active.page);
    unsigned char pageRgba[4];
    colorToRgba(&m_active.page, pageRgba);
    const QRect window(0, 0, m_ww, m_wh);
    std::vector<TileJob> jobs;
    bool complete = true;
    auto job = [&](int page, int tx, int ty) {
        TileJob j;
        j.key = {m_id, page, scaleKey, tx, ty};
        j.core = m_core;
        j.structGen = m_structGen;
        j.scale = s;
        j.tileSize = T;
        j.pageWidth = m_rects[page].width();
        j.pageHeight = m_rects[page].height();
        std::copy(pageRgba, pageRgba + 4, j.pageColor);
        j.drawOptions = tileOptions;
        j.window = m_hwnd;
        j.message = kMsgTile;
        jobs.push_back(std::move(j));
    };
    // Tiles of a page that meet an area given in view coordinates.
    auto tileRange = [&](int page, const QRect& area, int* x0, int* x1, int* y0, int* y1) {
        const QRect vr = m_rects[page].translated(-m_hoff, -m_voff);
        const QRect part = vr.intersected(area).translated(-vr.topLeft());
        if (part.isEmpty())
            return false;
        *x0 = part.left() / T;
        *x1 = part.right() / T;
        *y0 = part.top() / T;
        *y1 = part.bottom() / T;
        return true;
    };
    const int shadow = static_cast<int>(std::lround(m_active.shadow * m_active.resolution / 96.0));
    const int border = static_cast<int>(std::lround(m_active.border * m_active.resolution / 96.0));
    for (int page : m_visible) {
        const QRect vr = m_rects[page].translated(-m_hoff, -m_voff);
        if (!vr.intersects(clip))
            continue;
        if (shadow > 0) {
            p.fillRect(vr.translated(shadow, shadow), QColor(0, 0, 0, 64));
        }
        if (border > 0)
            p.fillRect(vr.adjusted(-border, -border, border, border), QColor(0x80, 0x80, 0x80));
        p.fillRect(vr, pageColor);
        int x0, x1, y0, y1;
        if (!tileRange(page, window, &x0, &x1, &y0, &y1))
            continue;
        std::vector<std::pair<QPoint, QImage>> have;
        bool missing = false;
        for (int ty = y0; ty <= y1; ++ty) {
            for (int tx = x0; tx <= x1; ++tx) {
                TileFound f;
                const bool found = TilePool::instance().find({m_id, page, scaleKey, tx, ty}, &f);
                if (found)
                    have.emplace_back(QPoint(vr.x() + tx * T, vr.y() + ty * T), f.image);
                else
                    missing = true;
                if (!found || f.gen != viewGen) {
                    job(page, tx, ty);
                    complete = false;
                }
            }
        }
        p.save();
        p.setClipRect(vr.intersected(clip));
        if (missing) {
            // Older tiles of another zoom, scaled, until the new ones arrive.
            std::vector<std::pair<TileKey, QImage>> old;
            TilePool::instance().otherScales(m_id, page, scaleKey, &old);
            for (const auto& o : old) {
                const double f = scaleKey / static_cast<double>(o.first.scaleKey);
                p.drawImage(QRectF(vr.x() + o.first.tx * T * f, vr.y() + o.first.ty * T * f, o.second.width() * f,
                                   o.second.height() * f),
                            o.second);
            }
        }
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
    }
    if (m_toolMode != SX::Viewer::tool_mode_none) {
        p.save();
        p.setClipRect(clip);
        currentTool()->paint(p);
        p.restore();
    }
    m_painted = true;
    m_complete = complete;
    // Prefetch: screens above and below, at low priority.
    const int screens = std::max(0, config().prefetchScreens);
    if (screens > 0) {
        const QRect ahead(0, -screens * m_wh, m_ww, (2 * screens + 1) * m_wh);
        for (size_t i = 0; i < m_rects.size(); ++i) {
            if (collapsed(i) || std::find(m_visible.begin(), m_visible.end(), static_cast<int>(i)) != m_visible.end())
                continue;
            int x0, x1, y0, y1;
            if (!tileRange(static_cast<int>(i), ahead, &x0, &x1, &y0, &y1))
                continue;
            for (int ty = y0; ty <= y1; ++ty)
                for (int tx = x0; tx <= x1; ++tx) {
                    TileFound f;
                    if (!TilePool::instance().find({m_id, static_cast<int>(i), scaleKey, tx, ty}, &f) || f.gen != viewGen)
                        job(static_cast<int>(i), tx, ty);
                }
        }
    }
    // After a zoom change the scaled old tiles stay until the zoom rests.
    if (m_zoomChanged.isValid() && m_zoomChanged.elapsed() < m_active.highResDelay) {
        const int wait = m_active.highResDelay - static_cast<int>(m_zoomChanged.elapsed()) + 1;
        HWND h = m_hwnd;
        QTimer::singleShot(wait, m_timerOwner.get(), [h] { InvalidateRect(h, nullptr, FALSE); });
        return;
    }
    m_zoomChanged.invalidate();
    TilePool::instance().schedule(m_id, std::move(jobs));
}

} // namespace viewing
} // namespace pdfcore
