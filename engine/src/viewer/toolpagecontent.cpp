#include "texteditor.h"
#include "toolstate.h"

#include "../core/matrix.h"
#include "../core/refobject.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <vector>

namespace pdfcore {

namespace {

using namespace SX::Viewer;

// ---- page content: selection, tracker drags of the selection, drawing drags of the add modes

class PageContentTool final : public ToolState<StubIToolStatePageContent<>>, public EditorOwner {
public:
    using ToolState::ToolState;
    ~PageContentTool() override { drop(); }

    int get_Mode() override { return op("IToolStatePageContent::get_Mode", [&] { return m_mode; }); }
    void set_Mode(int mode) override
    {
        op("IToolStatePageContent::set_Mode", [&] {
            if (mode < SX::Viewer::tool_pc_mode_select || mode > SX::Viewer::tool_pc_mode_edit_shape)
                fail(SX::SxErrorInvalidParam, "unknown page-content mode");
            if (mode == SX::Viewer::tool_pc_mode_edit_text) {
                SX::Content::IRichObject* o = m_sel.size() == 1 ? m_sel[0]->GetTargetObject() : nullptr;
                if (!o || o->get_RichType() != SX::rich_type_text)
                    fail(SX::SxErrorInvalidUse, "editing needs exactly one selected text object");
                if (m_mode != mode || !m_editor.active())
                    startEditText();
                return;
            }
            if (mode == m_mode)
                return;
            cancelGesture();
            if (m_mode == SX::Viewer::tool_pc_mode_edit_text) {
                leaveEditText(mode);
                return;
            }
            m_mode = mode;
            host->repaint();
        });
    }
    unsigned get_HitTest() override { return op("IToolStatePageContent::get_HitTest", [&] { return m_hitTest; }); }
    void set_HitTest(unsigned ht) override { op("IToolStatePageContent::set_HitTest", [&] { m_hitTest = ht; }); }
    bool get_MultiSelect() override { return op("IToolStatePageContent::get_MultiSelect", [&] { return m_multi; }); }
    void set_MultiSelect(bool on) override { op("IToolStatePageContent::set_MultiSelect", [&] { m_multi = on; }); }
    unsigned get_SelectionCount() override
    {
        return op("IToolStatePageContent::get_SelectionCount", [&] { return static_cast<unsigned>(m_sel.size()); });
    }
    SX::Content::IObjectTrunk* GetSelection(unsigned i) override
    {
        return op("IToolStatePageContent::GetSelection", [&] { return itemOf(m_sel, i); });
    }
    int get_PrimaryIndex() override
    {
        return op("IToolStatePageContent::get_PrimaryIndex", [&] { return m_primary; });
    }
    void SetObjectSel(SX::Content::IObjectTrunk* object, bool selected, bool primary) override
    {
        op("IToolStatePageContent::SetObjectSel", [&] {
            if (!object || !object->Exists())
                fail(SX::SxErrorInvalidParam, "no content object");
            if (page < 0)
                fail(SX::SxErrorInvalidUse, "the tool serves no page");
            std::vector<SX::Content::IObjectTrunk*> next = m_sel;
            int at = indexOf(object);
            int prim = m_primary;
            if (selected && at < 0) {
                next.push_back(object);
                at = static_cast<int>(next.size()) - 1;
            } else if (!selected && at >= 0) {
                next.erase(next.begin() + at);
                prim = prim == at ? -1 : prim > at ? prim - 1 : prim;
                at = -1;
            }
            if (selected && (primary || prim < 0))
                prim = at;
            setSelection(next, prim);
        });
    }
    void ClearSelection(bool keepPrimary) override
    {
        op("IToolStatePageContent::ClearSelection", [&] {
            if (drag)
                endDrag(true);
            leaveEditText(SX::Viewer::tool_pc_mode_select);
            if (keepPrimary && m_primary >= 0)
                setSelection({m_sel[m_primary]}, 0);
            else
                setSelection({}, -1);
        });
    }
    IRichTextEditor* get_TextEditor() override
    {
        return op("IToolStatePageContent::get_TextEditor",
                  [&]() -> IRichTextEditor* { return m_editor.active() ? &m_editor : nullptr; });
    }
    void GetDragPoints(SX::sx_point* start, SX::sx_point* end) override
    {
        op("IToolStatePageContent::GetDragPoints", [&] {
            if (start)
                *start = {m_a.x(), m_a.y()};
            if (end)
                *end = {m_b.x(), m_b.y()};
        });
    }

    bool press(const MouseInput& in) override
    {
        if (m_mode == SX::Viewer::tool_pc_mode_edit_text) {
            // Inside the edited text the press places the caret; outside it ends editing and
            // is a press of the select mode.
            if (m_editor.active() && host->pageAtView(in.view) == page && m_editor.hit(in.view)) {
                m_editor.press(in.view, in.shift());
                host->captureMouse(true);
                return false;
            }
            leaveEditText(SX::Viewer::tool_pc_mode_select);
            if (modeLeft())
                return true;
        }
        const int p = host->pageAtView(in.view);
        if (m_mode >= SX::Viewer::tool_pc_mode_add && m_mode <= SX::Viewer::tool_pc_mode_add_shape) {
            bool handOver;
            if (startOnPage(in, &handOver) < 0)
                return handOver;
            m_a = m_b = host->viewToPage(p, in.view);
            m_drawing = true;
            host->captureMouse(true);
            return false;
        }
        int zone = zoneAt(in.view);
        if (zone == SX::tracker_zone_none && p >= 0 && (m_hitTest & SX::ht_sel_objects)) {
            if (p != page)
                movePage(p);
            SX::Content::IObjectTrunk* hit = objectAt(p, host->viewToPage(p, in.view));
            if (hit && in.ctrl() && m_multi) {
                std::vector<SX::Content::IObjectTrunk*> next = m_sel;
                const int at = indexOf(hit);
                if (at >= 0)
                    next.erase(next.begin() + at);
                else
                    next.push_back(hit);
                setSelection(next, next.empty() ? -1 : static_cast<int>(next.size()) - 1);
                hit->Release();
                return false;
            }
            if (hit) {
                if (indexOf(hit) < 0)
                    setSelection({hit}, 0);
                hit->Release();
            } else {
                setSelection({}, -1);
            }
            if (modeLeft())
                return false;
            zone = zoneAt(in.view);
        }
        if (zone == SX::tracker_zone_none)
            return false;
        if (report(SX::sx_tool_start))
            return false;
        if (modeLeft())
            return true;
        zone = zoneAt(in.view);
        if (zone == SX::tracker_zone_none || m_sel.empty())
            return false;
        frameRect(&m_frame);
        m_zone = zone;
        drag = true;
        m_active = false;
        m_start = m_now = in.view;
        host->captureMouse(true);
        return false;
    }
    void move(const MouseInput& in) override
    {
        if (m_editor.selecting()) {
            m_editor.drag(in.view);
            return;
        }
        if (m_drawing) {
            m_b = host->viewToPage(page, in.view);
            host->repaint();
            return;
        }
        if (!drag)
            return;
        m_now = in.view;
        m_shift = in.shift();
        const QPointF d = m_now - m_start;
        if (std::max(std::abs(d.x()), std::abs(d.y())) >= kDragThreshold)
            m_active = true;
        host->repaint();
    }
    void release(const MouseInput& in) override
    {
        if (m_editor.selecting()) {
            m_editor.release();
            host->captureMouse(false);
            return;
        }
        if (m_drawing) {
            m_b = host->viewToPage(page, in.view);
            m_drawing = false;
            host->captureMouse(false);
            host->repaint();
            report(SX::sx_tool_apply);
            return;
        }
        if (!drag)
            return;
        m_now = in.view;
        m_shift = in.shift();
        const QPointF d = m_now - m_start;
        const bool active = m_active || std::max(std::abs(d.x()), std::abs(d.y())) >= kDragThreshold;
        endDrag(false);
        if (!active)
            return;
        const SX::sx_matrix t = dragMatrix();
        for (SX::Content::IObjectTrunk* trunk : std::vector<SX::Content::IObjectTrunk*>(m_sel))
            if (SX::Content::IRichObject* o = trunk->GetTargetObject())
                o->ApplyTransformation(t);
        host->raiseDocActivity();
        if (modeLeft())
            return;
        report(SX::sx_tool_pc_transform);
    }
    bool dragging() const override { return drag || m_drawing; }
    void cancelGesture() override
    {
        if (drag || m_drawing) {
            m_drawing = false;
            endDrag(true);
        }
    }
    void entered() override
    {
        drag = m_drawing = false;
        drop();
    }
    void resetTool() override
    {
        leaveEditText(SX::Viewer::tool_pc_mode_select);
        if (drag || m_drawing)
            host->captureMouse(false);
        drag = m_drawing = false;
        setSelection({}, -1);
    }
    void dropPageMarks() override
    {
        leaveEditText(SX::Viewer::tool_pc_mode_select);
        drag = m_drawing = false;
        setSelection({}, -1);
    }
    int zoneAt(QPointF p) override
    {
        QRectF frame;
        if (m_mode >= SX::Viewer::tool_pc_mode_add && m_mode <= SX::Viewer::tool_pc_mode_add_shape)
            return SX::tracker_zone_none;
        if (!frameRect(&frame))
            return SX::tracker_zone_none;
        return trackerZoneAt(look, frame, p, host->dipScale());
    }
    void paint(QPainter& painter) override
    {
        if (m_drawing) {
            QColor c = QColor::fromRgba(look.previewColor);
            c.setAlpha(look.previewAlpha);
            painter.save();
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(QPen(c, look.previewWidth * host->dipScale()));
            const QPointF a = host->pageToView(page, m_a), b = host->pageToView(page, m_b);
            if (m_mode == SX::Viewer::tool_pc_mode_add_line)
                painter.drawLine(a, b);
            else if (m_mode == SX::Viewer::tool_pc_mode_add_ellipse)
                painter.drawEllipse(QRectF(a, b).normalized());
            else
                painter.drawRect(QRectF(a, b).normalized());
            painter.restore();
            return;
        }
        QRectF frame;
        if (m_mode == SX::Viewer::tool_pc_mode_edit_text)
            m_editor.paint(painter);
        if (!frameRect(&frame))
            return;
        if (drag && m_active) {
            // The outline of the selection as the release would leave it.
            const SX::sx_matrix t = dragMatrix();
            const QRectF pf(host->viewToPage(page, frame.topLeft()), host->viewToPage(page, frame.bottomRight()));
            QPolygonF poly;
            for (QPointF c : {pf.topLeft(), pf.topRight(), pf.bottomRight(), pf.bottomLeft()}) {
                const SX::sx_point q = transform(t, SX::sx_point{c.x(), c.y()});
                poly << host->pageToView(page, QPointF(q.x, q.y));
            }
            painter.save();
            painter.setPen(QPen(QColor::fromRgba(look.frameStroke), std::max(1.0, look.frameWidth * host->dipScale())));
            painter.drawPolygon(poly);
            painter.restore();
            return;
        }
        if (m_sel.size() > 1 && look.itemWidth > 0) {
            painter.save();
            painter.setPen(QPen(QColor::fromRgba(look.itemColor), look.itemWidth * host->dipScale()));
            for (SX::Content::IObjectTrunk* trunk : m_sel) {
                QRectF box;
                if (objectBox(trunk, &box))
                    painter.drawRect(QRectF(host->pageToView(page, box.topLeft()), host->pageToView(page, box.bottomRight())));
            }
            painter.restore();
        }
        paintTracker(painter, look, frame, host->dipScale());
    }

    // ---- edit text
    void left() override { leaveEditText(SX::Viewer::tool_pc_mode_select); }
    TextEditor* activeEditor() override { return m_editor.active() ? &m_editor : nullptr; }
    void textChanged() override { host->raiseDocActivity(); }

private:
    void startEditText()
    {
        cancelGesture();
        m_editor.end();
        m_mode = SX::Viewer::tool_pc_mode_edit_text;
        m_editor.begin(contentTextTarget(host, page, m_sel[0]), page, false);
        host->repaint();
        report(SX::sx_tool_pc_act_text);
        if (m_editor.active())
            m_editor.announce();
    }
    // Ends editing (editor event 2, then 67) and goes on in next.
    void leaveEditText(int next)
    {
        if (m_mode != SX::Viewer::tool_pc_mode_edit_text)
            return;
        m_mode = next;
        m_editor.end();
        host->repaint();
        report(SX::sx_tool_pc_deact_text);
    }

    int indexOf(SX::Content::IObjectTrunk* t) const
    {
        for (size_t i = 0; i < m_sel.size(); ++i)
            if (m_sel[i] == t || m_sel[i]->Equals(t))
                return static_cast<int>(i);
        return -1;
    }
    void setSelection(std::vector<SX::Content::IObjectTrunk*> next, int primary)
    {
        if (next == m_sel && primary == m_primary)
            return;
        const bool changed = next != m_sel;
        for (SX::Content::IObjectTrunk* t : next)
            t->AddRef();
        drop();
        m_sel = std::move(next);
        // The page's content lives while a selected object of it may be used.
        if (!m_sel.empty() && !m_pageObject)
            m_pageObject = host->pageObject(static_cast<unsigned>(page));
        m_primary = m_sel.empty() ? -1 : std::clamp(primary, -1, static_cast<int>(m_sel.size()) - 1);
        host->repaint();
        if (changed)
            report(SX::sx_tool_pc_change_selection);
    }
    void drop()
    {
        std::vector<SX::Content::IObjectTrunk*> old;
        old.swap(m_sel);
        m_primary = -1;
        for (SX::Content::IObjectTrunk* t : old)
            t->Release();
        if (m_pageObject)
            m_pageObject->Release();
        m_pageObject = nullptr;
    }
    void endDrag(bool cancelled)
    {
        const bool was = drag || m_drawing;
        drag = m_drawing = false;
        host->captureMouse(false);
        host->repaint();
        if (cancelled && was)
            report(SX::sx_tool_cancel);
    }
    SX::Content::IObjectTrunk* objectAt(int p, QPointF point)
    {
        SX::PDF::IPage* pg = host->pageObject(static_cast<unsigned>(p));
        if (!pg)
            return nullptr;
        SX::Content::IObjectTrunk* found = nullptr;
        try {
            SX::Content::IRichContent* content = pg->GetRichContent(0);
            SX::Content::IObjectFinder* finder = content ? content->CreateObjectFinder() : nullptr;
            if (finder) {
                finder->FindAtPoint(SX::sx_point{point.x(), point.y()}, SX::find_opt_reverse_find);
                SX::IRefObject* o = finder->FindNext();
                found = dynamic_cast<SX::Content::IObjectTrunk*>(o);
                if (o && !found)
                    o->Release();
            }
        } catch (SX::IException*) {
            found = nullptr;
        }
        pg->Release();
        return found;
    }
    bool objectBox(SX::Content::IObjectTrunk* trunk, QRectF* out)
    {
        SX::Content::IRichObject* o = trunk->Exists() ? trunk->GetTargetObject() : nullptr;
        if (!o)
            return false;
        SX::sx_matrix m;
        o->get_Transform(&m);
        SX::sx_rect r;
        o->GetBBox(m, &r);
        *out = QRectF(r.x, r.y, r.width, r.height);
        return true;
    }
    bool frameRect(QRectF* out)
    {
        if (m_sel.empty() || page < 0)
            return false;
        QRectF u;
        bool any = false;
        for (SX::Content::IObjectTrunk* t : m_sel) {
            QRectF b;
            if (objectBox(t, &b)) {
                u = any ? u.united(b) : b;
                any = true;
            }
        }
        if (!any)
            return false;
        const double pad = look.padding * host->dipScale();
        *out = QRectF(host->pageToView(page, u.topLeft()), host->pageToView(page, u.bottomRight()))
                   .normalized()
                   .adjusted(-pad, -pad, pad, pad);
        return true;
    }
    // The page-space transformation of the drag so far.
    SX::sx_matrix dragMatrix() const
    {
        const double k = 1.0 / host->pixelsPerPoint();
        const QPointF d = (m_now - m_start) * k;
        const QRectF from(host->viewToPage(page, m_frame.topLeft()), host->viewToPage(page, m_frame.bottomRight()));
        if (m_zone == SX::tracker_zone_rotate) {
            const QPointF c = from.center();
            const QPointF s = host->viewToPage(page, m_start) - c, n = host->viewToPage(page, m_now) - c;
            double a = std::atan2(n.y(), n.x()) - std::atan2(s.y(), s.x());
            if (m_shift)
                a = std::round(a / (M_PI / 12)) * (M_PI / 12);
            const double co = std::cos(a), si = std::sin(a);
            SX::sx_matrix m = {1, 0, 0, 1, -c.x(), -c.y()};
            m = multiply(m, SX::sx_matrix{co, si, -si, co, 0, 0});
            return multiply(m, SX::sx_matrix{1, 0, 0, 1, c.x(), c.y()});
        }
        if (isResize(m_zone)) {
            QRectF to = resized(from, m_zone, d);
            double sx = from.width() > 0 ? std::max(to.width(), 1.0) / from.width() : 1.0;
            double sy = from.height() > 0 ? std::max(to.height(), 1.0) / from.height() : 1.0;
            if (m_shift)
                sx = sy = std::max(sx, sy);
            // The side or corner opposite the handle stays where it is.
            const bool left = m_zone == SX::tracker_zone_lt || m_zone == SX::tracker_zone_lb || m_zone == SX::tracker_zone_l;
            const bool top = m_zone == SX::tracker_zone_lt || m_zone == SX::tracker_zone_rt || m_zone == SX::tracker_zone_t;
            const double fx = left ? from.right() : from.left(), fy = top ? from.bottom() : from.top();
            return SX::sx_matrix{sx, 0, 0, sy, fx - fx * sx, fy - fy * sy};
        }
        return SX::sx_matrix{1, 0, 0, 1, d.x(), d.y()};
    }

    TextEditor m_editor{host, this};
    std::vector<SX::Content::IObjectTrunk*> m_sel;
    SX::PDF::IPage* m_pageObject = nullptr;
    int m_primary = -1;
    int m_mode = SX::Viewer::tool_pc_mode_select;
    unsigned m_hitTest = SX::ht_none;
    bool m_multi = false;
    bool m_active = false, m_drawing = false, m_shift = false;
    int m_zone = 0;
    QRectF m_frame;
    QPointF m_start, m_now, m_a, m_b;
};

} // namespace

Tool* createPageContentTool(ToolHost* host, int mode)
{
    return new PageContentTool(host, mode);
}

} // namespace pdfcore
