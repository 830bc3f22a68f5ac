/*
 * Turns mouse input in a page viewer into tool actions: marking, moving and resizing annotations,
 * dragging rectangles, selecting text, drawing ink and erasing it. createTool picks the tool for a
 * mode; a press goes through startOnPage or the tool's own hit test, sets the drag flag and
 * captures the mouse, and move and release then work on the stored start. Mouse positions arrive
 * in view pixels and pass through page space to annotation space before a document object is
 * changed. Results reach the program through report, whose handlers may switch the mode or change
 * the tool, so callers test modeLeft before going on. The look held by each tool is written by its
 * style objects and read both for painting the tracker and for hit testing it.
 */
#include "toolstate.h"

#include "../core/error.h"
#include "../core/matrix.h"
#include "../core/refobject.h"
#include "../core/stubs.h"
#include "../annot/annots.h"
#include "../annot/region.h"
#include "../doc/doccore.h"
#include "../render/pagerender.h"

#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cwctype>
#include <memory>
#include <vector>

namespace pdfcore {

// A null colour gives fallback: the style setters pass 0 for fully transparent, while TrackerTool
// passes its current colour and so keeps it.
QRgb toRgb(const SX::sx_color* c, QRgb fallback)
{
    if (!c)
        return fallback;
    unsigned char rgba[4];
    colorToRgba(c, rgba);
    return qRgba(rgba[0], rgba[1], rgba[2], rgba[3]);
}

// Page-space rectangle of an annotation's /Rect.
QRectF annotBox(SX::PDF::IPage* page, SX::PDF::IAnnot* a)
{
    SX::sx_matrix m;
    // toAnnotSpace, annotAt and the ink and eraser tools call GetPageMatrix with these same
    // arguments. They have to stay equal, or a box measured here would not line up with matrices
    // and points converted there.
    page->GetPageMatrix(1.0, 0, SX::sx_point{0, 0}, 72, &m);
    SX::sx_rect r;
    a->get_Rect(&r);
    const SX::sx_rect b = transform(m, r);
    return QRectF(b.x, b.y, b.width, b.height);
}

// A page-space matrix as the matching annotation-space one.
SX::sx_matrix toAnnotSpace(SX::PDF::IPage* page, const SX::sx_matrix& pageSpace)
{
    // The result maps a point to page space, applies the change there and maps it back. With a
    // page matrix y' = 800 - y, a page-space shift of +10 gives 800 - (810 - y) = y - 10, so a
    // move down the page lowers the annotation's y.
    SX::sx_matrix p, inv;
    page->GetPageMatrix(1.0, 0, SX::sx_point{0, 0}, 72, &p);
    if (!invert(p, &inv))
        fail(SX::SxErrorInvalidUse, "page matrix cannot be inverted");
    return multiply(multiply(p, pageSpace), inv);
}

// The frame a resize drag of zone makes of frame when the mouse moved by d (same space).
QRectF resized(const QRectF& frame, int zone, QPointF d)
{
    double l = frame.left(), t = frame.top(), r = frame.right(), b = frame.bottom();
    switch (zone) {
    case SX::tracker_zone_lt: l += d.x(); t += d.y(); break;
    case SX::tracker_zone_rt: r += d.x(); t += d.y(); break;
    case SX::tracker_zone_lb: l += d.x(); b += d.y(); break;
    case SX::tracker_zone_rb: r += d.x(); b += d.y(); break;
    case SX::tracker_zone_l: l += d.x(); break;
    case SX::tracker_zone_t: t += d.y(); break;
    case SX::tracker_zone_r: r += d.x(); break;
    case SX::tracker_zone_b: b += d.y(); break;
    // A zone that is no edge or corner moves the whole frame without changing its size.
    default: return frame.translated(d);
    }
    // An edge may be dragged past the opposite one, so the sides are sorted again. A frame from 10
    // to 50 whose left edge moves by 60 has l = 70 and r = 50 and comes out as 50 to 70.
    return QRectF(QPointF(std::min(l, r), std::min(t, b)), QPointF(std::max(l, r), std::max(t, b)));
}

// Like resized, but each dragged axis keeps at least min between its sides, on whichever side of
// the fixed edge the mouse is. With a frame from 10 to 50 and min 5, moving the right edge by -38
// puts it at 12 and gives 10 to 15; moving it by -42 puts it at 8 and gives 5 to 10.
QRectF resizedAtLeast(const QRectF& frame, int zone, QPointF d, double min)
{
    QRectF to = resized(frame, zone, d);
    // One axis: the side at fixed stays, the one at moved (after the drag) keeps min from it.
    const auto keep = [min](double fixed, double moved, double* lo, double* hi) {
        // Far enough apart: the values resized worked out stand as they are.
        if (std::abs(moved - fixed) >= min)
            return;
        const double end = moved >= fixed ? fixed + min : fixed - min;
        *lo = std::min(fixed, end);
        *hi = std::max(fixed, end);
    };
    // These start as the sorted result, so an axis that the zone does not drag passes through
    // unchanged.
    double l = to.left(), t = to.top(), r = to.right(), b = to.bottom();
    // Each call names the side opposite the dragged one as fixed, and gives the moved side before
    // sorting. The sorted result no longer tells which side was dragged, so it could not be used
    // here.
    switch (zone) {
    case SX::tracker_zone_lt: keep(frame.right(), frame.left() + d.x(), &l, &r); keep(frame.bottom(), frame.top() + d.y(), &t, &b); break;
    case SX::tracker_zone_rt: keep(frame.left(), frame.right() + d.x(), &l, &r); keep(frame.bottom(), frame.top() + d.y(), &t, &b); break;
    case SX::tracker_zone_lb: keep(frame.right(), frame.left() + d.x(), &l, &r); keep(frame.top(), frame.bottom() + d.y(), &t, &b); break;
    case SX::tracker_zone_rb: keep(frame.left(), frame.right() + d.x(), &l, &r); keep(frame.top(), frame.bottom() + d.y(), &t, &b); break;
    case SX::tracker_zone_l: keep(frame.right(), frame.left() + d.x(), &l, &r); break;
    case SX::tracker_zone_t: keep(frame.bottom(), frame.top() + d.y(), &t, &b); break;
    case SX::tracker_zone_r: keep(frame.left(), frame.right() + d.x(), &l, &r); break;
    case SX::tracker_zone_b: keep(frame.top(), frame.bottom() + d.y(), &t, &b); break;
    default: return to;
    }
    return QRectF(QPointF(l, t), QPointF(r, b));
}

// Searches the pages in order and returns the index of the first whose annotation list holds a.
// Fails for null and for an annotation on no page, so callers need not handle a negative index.
int pageOfAnnot(ToolHost* host, SX::PDF::IAnnot* a)
{
    if (!a)
        fail(SX::SxErrorInvalidParam, "null annotation");
    const unsigned n = host->pageCount();
    for (unsigned i = 0; i < n; ++i) {
        SX::PDF::IPage* pg = host->pageObject(i);
        // A page that cannot be had is skipped rather than ending the search.
        if (!pg)
            continue;
        const int at = pg->get_Annots()->IndexOf(a);
        // Released before the result is tested, so both the return and the next round leave no
        // page reference behind.
        pg->Release();
        if (at >= 0)
            return static_cast<int>(i);
    }
    fail(SX::SxErrorInvalidUse, "the annotation is not on a page of this document");
}

// Relies on the edge and corner zones being numbered without gaps from lt to b. A zone inserted in
// that range would be treated as a resize by the annotation tool.
bool isResize(int zone)
{
    return zone >= SX::tracker_zone_lt && zone <= SX::tracker_zone_b;
}

namespace {

using namespace SX::Viewer;

// True when the annotation or its page was deleted, read under the document lock. An object
// without annotation data counts as present.
bool isRemoved(SX::PDF::IAnnot* a)
{
    AnnotData* d = annotData(a);
    if (!d)
        return false;
    DocLock lock(*d->dc);
    return d->removed || d->pageDeleted;
}

// The annotation as it is drawn now (its appearance alone), at up to scale pixels per point;
// *at receives the page-space rectangle the image covers. Null when it draws nothing.
QImage annotAppearance(SX::PDF::IAnnot* a, double scale, QRectF* at)
{
    AnnotData* d = annotData(a);
    if (!d)
        return QImage();
    DocLock lock(*d->dc);
    if (d->removed || d->pageDeleted)
        return QImage();
    // Declared outside the fzCall body because the pixels are still needed after it, for the copy
    // into a QImage.
    fz_pixmap* pix = nullptr;
    fzCall([&](fz_context* c) {
        pdf_document* doc = d->dc->doc();
        pdf_page* page = nullptr;
        fz_device* dev = nullptr;
        // MuPDF leaves fz_try by longjmp; fz_var keeps the values assigned inside it valid in the
        // cleanup blocks.
        fz_var(page);
        fz_var(dev);
        fz_try(c)
        {
            pdf_obj* pageObj = d->pageObj(c);
            const int index = pageObj ? pageNumber(c, *d->dc, pageObj) : -1;
            if (index < 0)
                fz_throw(c, FZ_ERROR_GENERIC, "annotation not on a page");
            fz_rect box;
            fz_matrix ctm;
            pageGeometry(c, pageObj, &box, &ctm);
            page = pdf_load_page(c, doc, index);
            // Finds the loaded page's own handle for this annotation by comparing resolved
            // objects, since either side may be an indirect reference. When the list does not hold
            // it, an ends as null and no pixmap is made.
            pdf_annot* an = pdf_first_annot(c, page);
            pdf_obj* self = pdf_resolve_indirect(c, d->obj);
            while (an && pdf_resolve_indirect(c, pdf_annot_obj(c, an)) != self)
                an = pdf_next_annot(c, an);
            const fz_rect shown = fz_transform_rect(pdf_dict_get_rect(c, d->obj, PDF_NAME(Rect)), ctm);
            // The longer side is held to 4096 pixels. A side of 2000 points asked for at 4 pixels
            // per point gets k = 4096 / 2000 = 2.048 instead.
            const double side = std::max(shown.x1 - shown.x0, shown.y1 - shown.y0);
            // Large annotations at high zoom are drawn coarser; the preview scales the image up.
            const double k = side > 0 ? std::min(scale, 4096.0 / side) : scale;
            const fz_matrix scaled = fz_scale(static_cast<float>(k), static_cast<float>(k));
            const fz_matrix m = fz_concat(ctm, scaled);
            // Rounded to whole pixels, which is why the rectangle given back is area divided by k
            // and not shown: it has to be what the pixels really cover, or the preview would sit
            // slightly off.
            const fz_irect area = fz_round_rect(fz_transform_rect(shown, scaled));
            if (an && !fz_is_empty_irect(area)) {
                fz_rect mubox;
                fz_matrix muctm;
                // pdf_run_annot applies MuPDF's page transform itself, so the matrix passed below
                // begins with its inverse. The two cancel out and m alone places the drawing.
                pdf_page_transform(c, page, &mubox, &muctm);
                pix = fz_new_pixmap_with_bbox(c, fz_device_rgb(c), area, nullptr, 1);
                // Cleared to transparent, so the page shows through the preview around the
                // annotation's own marks.
                fz_clear_pixmap(c, pix);
                dev = fz_new_draw_device(c, fz_identity, pix);
                pdf_run_annot(c, an, dev, fz_concat(fz_invert_matrix(muctm), m), nullptr);
                // Closing finishes the drawing and may throw, so it belongs inside the try;
                // dropping the device is left to fz_always.
                fz_close_device(c, dev);
                *at = QRectF(area.x0 / k, area.y0 / k, (area.x1 - area.x0) / k, (area.y1 - area.y0) / k);
            }
        }
        fz_always(c)
        {
            // Runs on success and on error alike. Both drop calls accept null, which is what they
            // get when an error came before the page or the device existed.
            fz_drop_device(c, dev);
            fz_drop_page(c, reinterpret_cast<fz_page*>(page));
        }
        fz_catch(c)
        {
            // An error after the pixmap was made must not hand out a half-drawn image or leak it.
            fz_drop_pixmap(c, pix);
            pix = nullptr;
            fz_rethrow(c);
        }
    });
    if (!pix)
        return QImage();
    QImage out;
    // The QImage made here only wraps the pixmap's samples; copy gives it pixels of its own before
    // the pixmap is dropped. If the copy throws, the pixmap is still dropped and a null image is
    // returned.
    try {
        out = QImage(pix->samples, pix->w, pix->h, static_cast<int>(pix->stride), QImage::Format_RGBA8888_Premultiplied)
                  .copy();
    } catch (...) {
    }
    fz_drop_pixmap(ctx(), pix);
    return out;
}

// ---- styles: parts of their tool state, counted with the viewer

// A style object: counted with the viewer; every setter repaints.
template <class Stub>
class StyleFacet : public Stub {
public:
    // The tool is a plain back pointer without a reference. The Tool destructor deletes both style
    // objects, so they do not outlive it.
    explicit StyleFacet(Tool* t) : t(t) {}
    // References taken on a style count on the host instead, so releasing a style does not delete
    // it by itself.
    unsigned long AddRef() override { return t->host->hostAddRef(); }
    unsigned long Release() override { return t->host->hostRelease(); }
    int get_ObjectKind() override { return SX::object_kind_none; }

protected:
    template <class F>
    void op(const char* name, F&& body)
    {
        // checkUse comes before the change, and a body that fails skips the repaint.
        guarded(name, [&] {
            t->host->checkUse();
            body();
            t->host->repaint();
        });
    }
    Tool* t;
};

// Writes the frame part of the tool's look. Since trackerZoneAt reads the same look, changing the
// kind or padding here also changes where presses land and not only what is drawn.
class TrackerStyleImpl final : public StyleFacet<StubITrackerStyle<>> {
public:
    using StyleFacet::StyleFacet;
    void set_Kind(int kind) override
    {
        op("ITrackerStyle::set_Kind", [&] {
            // The geometry code tests the kind both by bit and by equality, so a value outside the
            // known ones is refused before it is stored.
            if (kind != SX::tracker_kind_none && kind != SX::tracker_kind_frame && kind != SX::tracker_kind_handles &&
                kind != SX::tracker_kind_rotate)
                fail(SX::SxErrorInvalidParam, "unknown tracker kind");
            t->look.kind = kind;
        });
    }
    void SetFrame(const SX::sx_color* stroke, const SX::sx_color* fill, double width) override
    {
        op("ITrackerStyle::SetFrame", [&] {
            t->look.frameStroke = toRgb(stroke, 0);
            // Kept apart from the colour, so that no fill can be told from a fill that happens to
            // be transparent.
            t->look.hasFill = fill != nullptr;
            t->look.frameFill = toRgb(fill, 0);
            // A width of 0 turns the frame line off. Negative values and NaN end up as 0 too,
            // because std::max returns its first argument when the comparison with NaN is false.
            t->look.frameWidth = std::max(0.0, width);
        });
    }
    void SetItemFrames(const SX::sx_color* color, double width) override
    {
        op("ITrackerStyle::SetItemFrames", [&] {
            t->look.itemColor = toRgb(color, 0);
            t->look.itemWidth = std::max(0.0, width);
        });
    }
    void SetPreview(const SX::sx_color* color, double width, int alpha) override
    {
        op("ITrackerStyle::SetPreview", [&] {
            t->look.previewColor = toRgb(color, 0);
            t->look.previewWidth = std::max(0.0, width);
            t->look.previewAlpha = std::clamp(alpha, 0, 255);
        });
    }
    void set_Padding(double padding) override
    {
        // Padding may be negative, which draws the frame inside the annotation. An infinite or NaN
        // value would spoil the frame's coordinates and is replaced by 0.
        op("ITrackerStyle::set_Padding", [&] { t->look.padding = std::isfinite(padding) ? padding : 0.0; });
    }
};

class HandleStyleImpl final : public StyleFacet<StubIHandleStyle<>> {
public:
    using StyleFacet::StyleFacet;
    void SetHandles(const SX::sx_color* stroke, const SX::sx_color* fill, double size) override
    {
        op("IHandleStyle::SetHandles", [&] {
            t->look.handleStroke = toRgb(stroke, 0);
            t->look.handleHasFill = fill != nullptr;
            t->look.handleFill = toRgb(fill, 0);
            // Size 0 removes the handles from both painting and hit testing.
            t->look.handleSize = std::max(0.0, size);
        });
    }
    void SetRotateHandle(const SX::sx_color* stroke, const SX::sx_color* fill, double size, double distance) override
    {
        op("IHandleStyle::SetRotateHandle", [&] {
            t->look.rotateStroke = toRgb(stroke, 0);
            // There is no separate fill flag for the rotate handle: a null fill becomes a
            // transparent colour and the circle is drawn as an outline.
            t->look.rotateFill = toRgb(fill, 0);
            t->look.rotateSize = std::max(0.0, size);
            t->look.rotateDistance = std::max(0.0, distance);
        });
    }
    void SetShapeHandles(const SX::sx_color* fill, double size) override
    {
        op("IHandleStyle::SetShapeHandles", [&] {
            t->look.shapeFill = toRgb(fill, 0);
            t->look.shapeSize = std::max(0.0, size);
        });
    }
};

// Serves the modes that createTool has no special tool for; all its behaviour comes from
// ToolState.
class PlainTool final : public ToolState<StubIToolState<>> {
public:
    using ToolState::ToolState;
};

// ---- annotation tool

class AnnotTool final : public ToolState<StubIToolStateAnnot<>> {
public:
    using ToolState::ToolState;
    // Uses dropAll rather than setMarked, so the references are given back without raising an
    // event from a tool that is being destroyed.
    ~AnnotTool() override { dropAll(); }

    unsigned get_MarkedCount() override
    {
        return op("IToolStateAnnot::get_MarkedCount", [&] { return static_cast<unsigned>(m_marked.size()); });
    }
    SX::PDF::IAnnot* GetMarked(unsigned i) override
    {
        return op("IToolStateAnnot::GetMarked", [&] { return itemOf(m_marked, i); });
    }
    // The focus is the annotation marked last, at the end of the list; -1 means nothing is marked.
    int get_FocusIndex() override
    {
        return op("IToolStateAnnot::get_FocusIndex", [&] { return static_cast<int>(m_marked.size()) - 1; });
    }
    void MarkAnnot(SX::PDF::IAnnot* a) override
    {
        op("IToolStateAnnot::MarkAnnot", [&] {
            // Comes first because it fails on null or on an annotation of no page, before any mark
            // has changed.
            const int p = pageOf(a);
            // Moving to another page clears the marks, which keeps all marked annotations on one
            // page. The list is copied only after that, so marks of the old page are not carried
            // over.
            if (p != page)
                movePage(p);
            std::vector<SX::PDF::IAnnot*> next = m_multi ? m_marked : std::vector<SX::PDF::IAnnot*>();
            // An annotation already marked is moved to the end and becomes the focus: marking a in
            // {a, b, c} gives {b, c, a}.
            auto it = std::find(next.begin(), next.end(), a);
            if (it != next.end())
                next.erase(it);
            next.push_back(a);
            setMarked(next, true);
        });
    }
    void UnmarkAnnot(SX::PDF::IAnnot* a) override
    {
        op("IToolStateAnnot::UnmarkAnnot", [&] {
            if (!a)
                fail(SX::SxErrorInvalidParam, "null annotation");
            std::vector<SX::PDF::IAnnot*> next = m_marked;
            // Removing the focus makes the annotation before it the new one. For an annotation
            // that is not marked the list stays equal, and setMarked then does nothing and raises
            // nothing.
            next.erase(std::remove(next.begin(), next.end(), a), next.end());
            setMarked(next, true);
        });
    }
    unsigned get_MarkMask() override { return op("IToolStateAnnot::get_MarkMask", [&] { return m_mask; }); }
    // The mask filters what a press can find; marks that exist already are kept.
    void set_MarkMask(unsigned types) override { op("IToolStateAnnot::set_MarkMask", [&] { m_mask = types; }); }
    bool get_MultiSelect() override { return op("IToolStateAnnot::get_MultiSelect", [&] { return m_multi; }); }
    // Turning this off does not shrink the present marks. They are replaced at the next MarkAnnot
    // or press on an unmarked annotation.
    void set_MultiSelect(bool on) override { op("IToolStateAnnot::set_MultiSelect", [&] { m_multi = on; }); }

    // The tracker around the present marks is tested first and wins over annotations beneath it,
    // so its handles can be reached and a marked group can be dragged by its inside. Only when it
    // is missed does the press pick an annotation. The result is true only when a handler of the
    // start event left this mode.
    bool press(const MouseInput& in) override
    {
        const int p = host->pageAtView(in.view);
        int zone = zoneAt(in.view);
        SX::PDF::IAnnot* hit = nullptr;
        if (zone == SX::tracker_zone_none && p >= 0) {
            if (p != page)
                movePage(p);
            hit = annotAt(p, in.view);
        }
        // A press on empty space clears the marks and starts no drag.
        if (zone == SX::tracker_zone_none && !hit) {
            setMarked({}, true);
            return false;
        }
        if (hit) {
            const bool marked = std::find(m_marked.begin(), m_marked.end(), hit) != m_marked.end();
            // With Ctrl in multi-select the press toggles the annotation in the set and ends
            // there, without a drag.
            if (in.ctrl() && m_multi) {
                std::vector<SX::PDF::IAnnot*> next = m_marked;
                if (marked)
                    next.erase(std::remove(next.begin(), next.end(), hit), next.end());
                else
                    next.push_back(hit);
                setMarked(next, true);
                // annotAt returned a reference of its own; setMarked has taken another by now, so
                // this one is given back on every path.
                hit->Release();
                return false;
            }
            // An unmarked annotation replaces the whole set, while a marked one leaves it alone so
            // that the group moves together.
            if (!marked)
                setMarked({hit}, true);
            hit->Release();
            // setMarked may have raised an event whose handler switched the mode.
            if (modeLeft())
                return false;
        }
        if (report(SX::sx_tool_start))
            return false;
        if (modeLeft())
            return true;
        // The handler may have changed the marks: the drag starts from what is under the press now.
        zone = zoneAt(in.view);
        if (zone == SX::tracker_zone_none || m_marked.empty() || page < 0)
            return false;
        // A press on the rotate handle is carried out as a move.
        m_zone = zone == SX::tracker_zone_rotate ? SX::tracker_zone_move : zone;
        m_active = false;
        m_start = in.view;
        m_now = in.view;
        // Zone, start and current position are set before this, as takePreview and paint read
        // them.
        beginGesture(drag);
        takePreview();
        return false;
    }
    void move(const MouseInput& in) override
    {
        if (!drag)
            return;
        m_now = in.view;
        const QPointF d = m_now - m_start;
        // Once the threshold is passed the drag stays active, even when the mouse comes back near
        // its start.
        if (beyondDragThreshold(d))
            m_active = true;
        host->repaint();
    }
    void release(const MouseInput& in) override
    {
        if (!drag)
            return;
        m_now = in.view;
        // Tests the distance again, since a quick drag may end without a move event in between.
        // Below the threshold the press was a click and the annotations are not touched.
        const bool active = m_active || beyondDragThreshold(m_now - m_start);
        // The drag state is ended before the document is changed and events are raised, so
        // handlers find the tool at rest.
        drag = false;
        m_preview.clear();
        host->captureMouse(false);
        host->repaint();
        if (!active || m_marked.empty())
            return;
        // From view pixels to points: at 1.5 pixels per point a drag of 30 pixels is a move of 20
        // points.
        const double k = 1.0 / host->pixelsPerPoint();
        const QPointF d = (m_now - m_start) * k;
        SX::PDF::IPage* pg = host->pageObject(static_cast<unsigned>(page));
        if (!pg)
            return;
        const bool resize = isResize(m_zone);
        if (resize) {
            // A resize changes the focus alone, whereas a move changes all marked annotations.
            SX::PDF::IAnnot* focus = m_marked.back();
            const QRectF from = annotBox(pg, focus);
            const QRectF to = resizedAtLeast(from, m_zone, d, kMinShapeSize);
            // A box without width or height has nothing to scale, so that axis keeps factor 1
            // instead of dividing by zero.
            const double sx = from.width() > 0 ? to.width() / from.width() : 1.0;
            const double sy = from.height() > 0 ? to.height() / from.height() : 1.0;
            // Scales, then shifts so that from lands on to. For a box from 100 to 150 that becomes
            // 80 to 150, sx is 70 / 50 = 1.4 and the shift is 80 - 140 = -60: 100 maps to 80, and
            // 150 to 150.
            const SX::sx_matrix m = {sx, 0, 0, sy, to.left() - from.left() * sx, to.top() - from.top() * sy};
            focus->Transform(toAnnotSpace(pg, m));
        } else {
            const SX::sx_matrix m = toAnnotSpace(pg, {1, 0, 0, 1, d.x(), d.y()});
            // Goes over a copy, so a change of m_marked during the calls cannot invalidate the
            // loop.
            for (SX::PDF::IAnnot* a : std::vector<SX::PDF::IAnnot*>(m_marked))
                a->Transform(m);
        }
        // Runs once all transforms are done, and for all marked annotations even when just the
        // focus was resized.
        for (SX::PDF::IAnnot* a : std::vector<SX::PDF::IAnnot*>(m_marked))
            a->ResetAppearance();
        pg->Release();
        host->raiseDocActivity();
        if (modeLeft())
            return;
        // Order of events: document activity, then what was done, then apply. Each handler may
        // leave the mode, which ends the sequence.
        report(resize ? SX::sx_tool_annot_resize : SX::sx_tool_annot_move);
        if (modeLeft())
            return;
        report(SX::sx_tool_apply);
    }
    void cancelGesture() override
    {
        m_preview.clear();
        Tool::cancelGesture();
    }
    // Entering the mode starts without marks and raises no event, unlike resetTool, which goes
    // through setMarked and reports the change.
    void entered() override
    {
        drag = false;
        m_preview.clear();
        dropAll();
    }
    void resetTool() override
    {
        m_preview.clear();
        finishGesture(drag);
        setMarked({}, true);
    }
    // movePage calls this after cancelGesture and before the page number changes, while the marks
    // still belong to the current page.
    void dropPageMarks() override
    {
        drag = false;
        m_preview.clear();
        setMarked({}, true);
    }
    int zoneAt(QPointF p) override
    {
        QRectF frame;
        if (!frameRect(&frame))
            return SX::tracker_zone_none;
        // Uses currentLook as paint does, so handles that are not drawn cannot be hit either.
        return trackerZoneAt(currentLook(), frame, p, host->dipScale());
    }
    void paint(QPainter& painter) override
    {
        const QPointF d = m_now - m_start;
        const bool resizing = drag && m_active && isResize(m_zone);
        QRectF frame;
        // A resize hands the drag to frameRect, which changes the focus's box alone; a move shifts
        // the finished frame below.
        if (!frameRect(&frame, resizing ? &d : nullptr))
            return;
        if (drag && m_active) {
            paintPreview(painter, d);
            if (!resizing)
                frame.translate(d);
        }
        paintTracker(painter, currentLook(), frame, host->dipScale());
    }

private:
    struct Preview {
        QImage image;
        QRectF at;   // page space
    };
    // The appearances the drag moves (all marked) or scales (the focus), as drawn at the press.
    void takePreview()
    {
        m_preview.clear();
        // m_marked must not be empty here; press has checked that before starting the drag.
        const std::vector<SX::PDF::IAnnot*> moved =
            isResize(m_zone) ? std::vector<SX::PDF::IAnnot*>{m_marked.back()} : m_marked;
        for (SX::PDF::IAnnot* a : moved) {
            Preview p;
            try {
                p.image = annotAppearance(a, host->pixelsPerPoint(), &p.at);
            } catch (...) {
                continue;   // an annotation that cannot be drawn moves with the frame only
            }
            if (!p.image.isNull())
                m_preview.push_back(std::move(p));
        }
        if (isResize(m_zone) && !m_preview.empty()) {
            SX::PDF::IPage* pg = host->pageObject(static_cast<unsigned>(page));
            if (pg) {
                try {
                    // The box from /Rect is kept apart from the area the image covers, as the two
                    // may differ by rounding. Without a readable box there is nothing to scale
                    // from, so the preview is dropped.
                    m_resizeFrom = annotBox(pg, m_marked.back());
                } catch (...) {
                    m_preview.clear();
                }
                pg->Release();
            }
        }
    }
    void paintPreview(QPainter& painter, QPointF d)
    {
        if (m_preview.empty())
            return;
        auto toView = [&](const QRectF& r) {
            return QRectF(host->pageToView(page, r.topLeft()), host->pageToView(page, r.bottomRight())).normalized();
        };
        painter.save();
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        if (isResize(m_zone)) {
            // The focus's box goes from -> to; its image follows the same scaling.
            const QRectF from = toView(m_resizeFrom);
            // Here the drag is in view pixels, so the smallest size is converted to pixels as
            // well. The preview then stops shrinking where release will stop.
            const QRectF to = resizedAtLeast(from, m_zone, d, kMinShapeSize * host->pixelsPerPoint());
            const double sx = from.width() > 0 ? to.width() / from.width() : 1.0;
            const double sy = from.height() > 0 ? to.height() / from.height() : 1.0;
            const QRectF img = toView(m_preview.front().at);
            // The image's offset from the box is scaled along with it: with from.left 100,
            // img.left 98, sx 2 and to.left 100 the image starts at 100 - 2 * 2 = 96.
            const QRectF target(to.left() + (img.left() - from.left()) * sx, to.top() + (img.top() - from.top()) * sy,
                                img.width() * sx, img.height() * sy);
            painter.drawImage(target, m_preview.front().image);
        } else {
            for (const Preview& p : m_preview)
                painter.drawImage(toView(p.at).translated(d), p.image);
        }
        painter.restore();
    }
    // Text-like annotations get a frame only, the others handles too.
    TrackerLook currentLook()
    {
        TrackerLook l = look;
        // For a single text-like mark the kind is lowered to a plain frame, which takes away the
        // resize handles. std::min leaves a lower kind alone, so the frame kind has to be numbered
        // below those with handles.
        if (m_marked.size() == 1) {
            const int t = m_marked[0]->get_Type();
            if (t & (SX::PDF::annot_type_freetext | SX::PDF::annot_type_text | SX::PDF::annot_type_highlight |
                     SX::PDF::annot_type_underline | SX::PDF::annot_type_strikeout | SX::PDF::annot_type_squiggly))
                l.kind = std::min(l.kind, static_cast<int>(SX::tracker_kind_frame));
        }
        return l;
    }
    // The frame in view space around the marked annotations.
    // While a resize drags by resizeBy (view pixels), the focus's box is the one it will get.
    bool frameRect(QRectF* out, const QPointF* resizeBy = nullptr)
    {
        // Returns false when there is no frame to show: nothing marked, a page that no longer
        // exists, or all marks removed. Callers then skip painting and hit testing.
        if (m_marked.empty() || page < 0 || static_cast<unsigned>(page) >= host->pageCount())
            return false;
        SX::PDF::IPage* pg = host->pageObject(static_cast<unsigned>(page));
        if (!pg)
            return false;
        QRectF u;
        bool any = false;
        for (SX::PDF::IAnnot* a : m_marked) {
            // An annotation taken off its page (the undo of its creation) leaves no frame behind.
            if (isRemoved(a))
                continue;
            any = true;
            // A box that cannot be read is left out of the union, so the frame of the others
            // survives.
            try {
                QRectF b = annotBox(pg, a);
                if (resizeBy && a == m_marked.back())
                    b = resized(b, m_zone, *resizeBy / host->pixelsPerPoint());
                u = u.isNull() ? b : u.united(b);
            } catch (SX::IException*) {
            }
        }
        pg->Release();
        if (!any)
            return false;
        const QPointF tl = host->pageToView(page, u.topLeft());
        const QPointF br = host->pageToView(page, u.bottomRight());
        // Padding is added after the change to view space, so it does not grow with the zoom.
        const double pad = look.padding * host->dipScale();
        *out = QRectF(tl, br).normalized().adjusted(-pad, -pad, pad, pad);
        return true;
    }
    // Gives the annotation under a view position, or null. The caller owns the reference and has
    // to release it.
    SX::PDF::IAnnot* annotAt(int p, QPointF view)
    {
        SX::PDF::IPage* pg = host->pageObject(static_cast<unsigned>(p));
        if (!pg)
            return nullptr;
        SX::sx_matrix m, inv;
        pg->GetPageMatrix(1.0, 0, SX::sx_point{0, 0}, 72, &m);
        SX::PDF::IAnnot* found = nullptr;
        if (invert(m, &inv)) {
            // View to page to annotation space, as FindAtPoint is asked in the annotations' own
            // coordinates.
            const QPointF pp = host->viewToPage(p, view);
            const SX::sx_point ap = transform(inv, SX::sx_point{pp.x(), pp.y()});
            SX::IRefObject* o = pg->get_Annots()->FindAtPoint(ap, m_mask & kPressable);
            // The search returns a general object; one that is no annotation is released here,
            // because the caller will not see it.
            found = dynamic_cast<SX::PDF::IAnnot*>(o);
            if (o && !found)
                o->Release();
        }
        pg->Release();
        return found;
    }
    int pageOf(SX::PDF::IAnnot* a) { return pageOfAnnot(host, a); }
    // Replaces the marked set (references taken here); raises 30 when it changed.
    void setMarked(std::vector<SX::PDF::IAnnot*> next, bool raise)
    {
        // The order counts in this comparison: the same annotations with another one last have a
        // new focus, which is a change.
        if (next == m_marked)
            return;
        // References to the new set are taken before the old ones are dropped. An annotation in
        // both sets could otherwise lose its last reference in between.
        for (SX::PDF::IAnnot* a : next)
            a->AddRef();
        dropAll();
        m_marked = std::move(next);
        host->repaint();
        // Raised last, so a handler that asks for the marks gets the new set.
        if (raise)
            report(SX::sx_tool_change_annot_set);
    }
    void dropAll()
    {
        std::vector<SX::PDF::IAnnot*> old;
        // The member is emptied first, so anything that runs during Release sees no marks instead
        // of references about to go.
        old.swap(m_marked);
        for (SX::PDF::IAnnot* a : old)
            a->Release();
    }

    std::vector<SX::PDF::IAnnot*> m_marked;
    // Every subtype bit but popups (never marked); the reply bit is a filter, not a type.
    static constexpr unsigned kPressable = 0x0FFFFFFFu & ~unsigned(SX::PDF::annot_type_popup);
    unsigned m_mask = 0x0FFFFFFFu;
    bool m_multi = false;
    bool m_active = false;
    // Zone of the current drag; set by press and meaningful only while drag is true.
    int m_zone = 0;
    // Both in view pixels. The difference is converted to points only when the drag is released.
    QPointF m_start, m_now;
    std::vector<Preview> m_preview;
    QRectF m_resizeFrom;
};

// ---- tracker tool and rect mark: a rectangle dragged on one page

template <class Stub>
class RectTool : public ToolState<Stub> {
public:
    using ToolState<Stub>::ToolState;
    using Tool::drag;
    using Tool::host;
    using Tool::page;

    // Both corners begin at the press point, stored in page space, so the rectangle stays on its
    // place of the page when the view scrolls or zooms during the drag.
    bool press(const MouseInput& in) override
    {
        bool handOver;
        const int p = this->startOnPage(in, &handOver);
        if (p < 0)
            return handOver;
        m_a = m_b = host->viewToPage(p, in.view);
        this->beginGesture(drag);
        return false;
    }
    void move(const MouseInput& in) override
    {
        if (!drag)
            return;
        const QPointF b = host->viewToPage(page, in.view);
        // A mouse event that leaves the page position the same causes neither a repaint nor a
        // change event.
        if (b == m_b)
            return;
        m_b = b;
        host->repaint();
        changed();
    }
    // Takes the last position and raises apply, even for a click without movement, whose rectangle
    // is empty. The changed hook is not called for this final position.
    void release(const MouseInput& in) override
    {
        if (!drag)
            return;
        m_b = host->viewToPage(page, in.view);
        drag = false;
        host->captureMouse(false);
        host->repaint();
        this->report(SX::sx_tool_apply);
    }
    // Reports the cancel but leaves the corners as they are; resetTool is the silent way that also
    // sets them to zero.
    void cancelGesture() override
    {
        if (!drag)
            return;
        drag = false;
        host->captureMouse(false);
        host->repaint();
        this->report(SX::sx_tool_cancel);
    }
    void entered() override { resetTool(); }
    void resetTool() override
    {
        if (drag)
            host->captureMouse(false);
        drag = false;
        m_a = m_b = QPointF();
    }

protected:
    virtual void changed() {}
    QRectF viewRect() const
    {
        // Normalized, because the drag may run in any direction from the press point.
        return QRectF(host->pageToView(page, m_a), host->pageToView(page, m_b)).normalized();
    }
    QPointF m_a, m_b;
};

class TrackerTool final : public RectTool<StubIToolStateTracker<>> {
public:
    using RectTool::RectTool;
    // The corners come in drag order and unsorted: a is the press point, b the latest one. Either
    // pointer may be null. They stay readable after the release, until the next press or reset.
    void GetCorners(SX::sx_point* a, SX::sx_point* b) override
    {
        op("IToolStateTracker::GetCorners", [&] {
            if (a)
                *a = {m_a.x(), m_a.y()};
            if (b)
                *b = {m_b.x(), m_b.y()};
        });
    }
    int get_Style() override { return op("IToolStateTracker::get_Style", [&] { return m_style; }); }
    void set_Style(int style) override { op("IToolStateTracker::set_Style", [&] { m_style = style; }); }
    void set_Color(const SX::sx_color* color) override
    {
        // A null colour keeps the one set before.
        op("IToolStateTracker::set_Color", [&] { m_color = toRgb(color, m_color); });
    }
    void paint(QPainter& painter) override
    {
        if (!drag)
            return;
        const QRectF r = viewRect();
        // Style 1 fills the rectangle at about half opacity, 127 of 255; any other value draws an
        // outline.
        if (m_style == 1) {
            QColor c = QColor::fromRgba(m_color);
            c.setAlpha(127);
            painter.fillRect(r, c);
        } else {
            painter.setPen(QPen(QColor::fromRgba(m_color), 1.0));
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(r);
        }
    }

private:
    void changed() override { report(SX::sx_tool_change_tracker); }
    int m_style = 0;
    QRgb m_color = 0xFFFFFF00;
};

class RectMarkTool final : public RectTool<StubIToolStateRectMark<>> {
public:
    using RectTool::RectTool;
    void GetRect(SX::sx_rect* r) override
    {
        op("IToolStateRectMark::GetRect", [&] {
            if (!r)
                fail(SX::SxErrorInvalidParam, "null rectangle");
            // Sorted, unlike the tracker's corners: a drag from (50, 80) to (20, 30) gives x 20, y
            // 30, width 30 and height 50.
            const QRectF q = QRectF(m_a, m_b).normalized();
            *r = {q.x(), q.y(), q.width(), q.height()};
        });
    }
    void paint(QPainter& painter) override
    {
        if (!drag)
            return;
        painter.setPen(QPen(QColor(0, 0, 0), 1.0, Qt::DashLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(viewRect());
    }
};

// ---- select text: a range of the page's characters in reading order

class SelectTextTool final : public ToolState<StubIToolStateSelectText<>> {
public:
    using ToolState::ToolState;
    SX::Graphics::IRegion* GetRegion() override
    {
        return op("IToolStateSelectText::GetRegion",
                  [&]() -> SX::Graphics::IRegion* { return new Region(m_quads); });
    }
    SX::IString* get_SelectedText() override
    {
        return op("IToolStateSelectText::get_SelectedText", [&] { return newString(m_text); });
    }
    // A press with three clicks takes the whole line at once; any other count starts a drag.
    bool press(const MouseInput& in) override { return begin(in, in.clicks == 3 ? Line : Drag); }
    void doubleClick(const MouseInput& in) override { begin(in, Word); }
    void move(const MouseInput& in) override
    {
        // The anchor is negative when the page has no characters, and then there is nothing to
        // select.
        if (!drag || m_anchor < 0)
            return;
        const QPointF d = in.view - m_pressView;
        // Small movements are ignored until the threshold is passed once. After that each move
        // counts, so the selection can shrink back to a single character.
        if (!m_moved && !beyondDragThreshold(d))
            return;
        m_moved = true;
        const int at = nearest(host->viewToPage(page, in.view));
        if (at < 0)
            return;
        // The range is sorted because the drag may run backwards from the anchor. select returns
        // true only for a new range, which keeps the mouse from raising an event on each move.
        if (select(std::min(m_anchor, at), std::max(m_anchor, at)))
            report(SX::sx_tool_change_text_selection);
    }
    void release(const MouseInput&) override
    {
        if (finishGesture(drag))
            report(SX::sx_tool_apply);
    }
    void entered() override
    {
        drag = false;
        clear();
    }
    void resetTool() override
    {
        if (drag)
            host->captureMouse(false);
        drag = false;
        clear();
    }
    void dropPageMarks() override { clear(); }

private:
    enum Unit { Drag, Word, Line };
    bool begin(const MouseInput& in, Unit unit)
    {
        bool handOver;
        const int p = startOnPage(in, &handOver);
        if (p < 0)
            return handOver;
        // Must come before m_chars is replaced, as the selected range is a pair of indices into
        // it.
        clear();
        m_chars = host->pageChars(p);
        m_anchor = nearest(host->viewToPage(p, in.view));
        m_pressView = in.view;
        m_moved = false;
        if (unit != Drag && m_anchor >= 0) {
            // The word around the character (no white space, same line), or its whole line.
            auto inWord = [&](int i) {
                // The bounds are checked here because the loops below step one past either end of
                // the list.
                return i >= 0 && i < static_cast<int>(m_chars.size()) && m_chars[i].line == m_chars[m_anchor].line &&
                       (unit == Line || !std::iswspace(static_cast<wint_t>(m_chars[i].c)));
            };
            // A double click on white space leaves the selection cleared and raises no event. For
            // Line this test passes, since the anchor is on its own line.
            if (!inWord(m_anchor))
                return false;
            int a = m_anchor, b = m_anchor;
            // Grows the range both ways while the neighbour still belongs. In a line "ab cd" with
            // the anchor on d, index 4, it goes back to 3, stops at the space at 2 and selects 3
            // to 4.
            while (inWord(a - 1))
                --a;
            while (inWord(b + 1))
                ++b;
            // A word or line is complete at once: change and apply are both raised here and no
            // drag starts.
            if (select(a, b))
                report(SX::sx_tool_change_text_selection);
            report(SX::sx_tool_apply);
            return false;
        }
        beginGesture(drag);
        return false;
    }
    // Index of the character whose box is closest to p, with distance 0 inside a box; -1 for a
    // page without characters.
    int nearest(QPointF p) const
    {
        int best = -1;
        double bestD = 0;
        for (size_t i = 0; i < m_chars.size(); ++i) {
            const SX::sx_quad& q = m_chars[i].quad;
            // The bounding box is taken from all four corners, so their order and a rotation of
            // the text do not matter.
            const double x0 = std::min({q.p1.x, q.p2.x, q.p3.x, q.p4.x}), x1 = std::max({q.p1.x, q.p2.x, q.p3.x, q.p4.x});
            const double y0 = std::min({q.p1.y, q.p2.y, q.p3.y, q.p4.y}), y1 = std::max({q.p1.y, q.p2.y, q.p3.y, q.p4.y});
            const double dx = p.x() < x0 ? x0 - p.x() : p.x() > x1 ? p.x() - x1 : 0;
            const double dy = p.y() < y0 ? y0 - p.y() : p.y() > y1 ? p.y() - y1 : 0;
            // Lines first: a point beside a line picks from that line.
            const double d = dy * 1000 + dx;
            // Strictly less, so of equally near characters the one with the lowest index is taken.
            if (best < 0 || d < bestD) {
                best = static_cast<int>(i);
                bestD = d;
            }
        }
        return best;
    }
    // Selects characters first..last; true when the selection changed.
    bool select(int first, int last)
    {
        // clear sets both ends to -1, so the first selection after it counts as a change.
        if (first == m_first && last == m_last)
            return false;
        m_first = first;
        m_last = last;
        m_quads.clear();
        m_text.clear();
        // The text of each line in logical order (right-to-left text is drawn in another).
        std::vector<const PageChar*> lineChars;
        auto endLine = [&] {
            std::stable_sort(lineChars.begin(), lineChars.end(),
                             [](const PageChar* a, const PageChar* b) { return a->order < b->order; });
            for (const PageChar* ch : lineChars)
                m_text += ch->c;
            lineChars.clear();
        };
        for (int i = first; i <= last; ++i) {
            const PageChar& ch = m_chars[i];
            if (i > first && ch.line != m_chars[i - 1].line) {
                endLine();
                m_text += L'\n';
            }
            lineChars.push_back(&ch);
            // Each line gets one quad: it starts as the quad of the first selected character, and
            // each further character moves just p2 and p4. Highlights thus cover the gaps between
            // characters without a quad for each.
            if (i == first || ch.line != m_chars[i - 1].line) {
                m_quads.push_back(ch.quad);
            } else {
                m_quads.back().p2 = ch.quad.p2;
                m_quads.back().p4 = ch.quad.p4;
            }
        }
        // The last line has no line change after it to finish it, and it gets no trailing newline.
        endLine();
        host->setTextMarking(page, m_quads, m_text);
        return true;
    }
    void clear()
    {
        m_first = m_last = -1;
        // The host is told to remove its marking, with page -1, only if there was one.
        const bool had = !m_quads.empty();
        m_quads.clear();
        m_text.clear();
        if (had)
            host->setTextMarking(-1, {}, std::wstring());
    }

    std::vector<PageChar> m_chars;
    std::vector<SX::sx_quad> m_quads;
    std::wstring m_text;
    int m_anchor = -1, m_first = -1, m_last = -1;
    bool m_moved = false;
    QPointF m_pressView;
};

// ---- ink: one stroke per drag, appended to the target the program gives

class InkTool final : public ToolState<StubIToolStateInk<>> {
public:
    using ToolState::ToolState;
    ~InkTool() override
    {
        if (m_target)
            m_target->Release();
    }
    SX::PDF::IInk* get_Target() override
    {
        // The caller receives a reference of its own, or null when no target is set.
        return op("IToolStateInk::get_Target", [&] {
            if (m_target)
                m_target->AddRef();
            return m_target;
        });
    }
    void set_Target(SX::PDF::IInk* ink) override
    {
        op("IToolStateInk::set_Target", [&] {
            // The new reference is taken before the old one is released, so setting the same ink
            // again cannot free it.
            if (ink)
                ink->AddRef();
            if (m_target)
                m_target->Release();
            m_target = ink;
        });
    }
    bool press(const MouseInput& in) override
    {
        bool handOver;
        const int p = startOnPage(in, &handOver);
        // Without a target nothing is drawn; a handler of the start event, raised in startOnPage,
        // still has the chance to set one.
        if (p < 0 || !m_target)
            return handOver;
        // Points are kept in annotation space, the form AddSegment gets them in.
        m_points.assign(1, annotPoint(in.view));
        beginGesture(drag);
        return false;
    }
    void move(const MouseInput& in) override
    {
        if (!drag)
            return;
        const SX::sx_point a = annotPoint(in.view);
        // Points closer than 1 unit to the last stored one are left out, which keeps slow strokes
        // from piling up points. The press has stored the first point, so back is valid.
        if (std::hypot(a.x - m_points.back().x, a.y - m_points.back().y) < 1.0)
            return;
        m_points.push_back(a);
        host->repaint();
    }
    void release(const MouseInput&) override
    {
        // finishGesture comes first, so the mouse is let go even when the target was taken away
        // during the drag.
        if (!finishGesture(drag) || !m_target)
            return;
        // The ink is written from a copy, so a change of m_points during the call cannot pull the
        // data away.
        std::vector<SX::sx_point> stroke = m_points;
        if (stroke.size() == 1)
            stroke.push_back(stroke.front());   // a dot
        m_target->AddSegment(stroke.data(), static_cast<unsigned>(stroke.size()));
        m_points.clear();
        host->raiseDocActivity();
        if (!modeLeft())
            report(SX::sx_tool_apply);
    }
    void cancelGesture() override
    {
        m_points.clear();
        if (finishGesture(drag))
            report(SX::sx_tool_cancel);
    }
    void entered() override
    {
        resetTool();
        // A fresh start: the program gives the target of each stroke.
        if (m_target)
            m_target->Release();
        m_target = nullptr;
    }
    // Throws away an unfinished stroke but keeps the target; entered gives that up too.
    void resetTool() override
    {
        finishGesture(drag);
        m_points.clear();
    }
    void paint(QPainter& painter) override
    {
        if (!drag || m_points.empty() || !m_target)
            return;
        SX::sx_matrix m;
        if (!pageMatrix(&m))
            return;
        QPolygonF line;
        for (const SX::sx_point& a : m_points) {
            // Annotation space to page space by the page matrix, then to the view.
            const SX::sx_point q = transform(m, a);
            line << host->pageToView(page, QPointF(q.x, q.y));
        }
        QColor c = QColor::fromRgba(toRgb(m_target->get_Color(), 0xFF000000));
        // The target's opacity replaces the alpha of its colour. It is clamped because setAlphaF
        // expects 0 to 1.
        c.setAlphaF(std::clamp(m_target->get_Opacity(), 0.0, 1.0));
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        // At least one pixel wide, so a thin stroke stays visible when zoomed out: 0.5 points at 1
        // pixel per point is drawn with width 1.
        painter.setPen(QPen(c, std::max(1.0, m_target->get_BorderWidth() * host->pixelsPerPoint()), Qt::SolidLine,
                            Qt::RoundCap, Qt::RoundJoin));
        if (line.size() == 1)   // a dot
            painter.drawPoint(line.front());
        else
            painter.drawPolyline(line);
        painter.restore();
    }

private:
    bool pageMatrix(SX::sx_matrix* m)
    {
        SX::PDF::IPage* pg = page >= 0 ? host->pageObject(static_cast<unsigned>(page)) : nullptr;
        if (!pg)
            return false;
        pg->GetPageMatrix(1.0, 0, SX::sx_point{0, 0}, 72, m);
        pg->Release();
        return true;
    }
    SX::sx_point annotPoint(QPointF view)
    {
        SX::sx_matrix m, inv;
        const QPointF p = host->viewToPage(page, view);
        // Without an invertible page matrix the page-space point is used unchanged.
        if (!pageMatrix(&m) || !invert(m, &inv))
            return SX::sx_point{p.x(), p.y()};
        return transform(inv, SX::sx_point{p.x(), p.y()});
    }

    SX::PDF::IInk* m_target = nullptr;
    std::vector<SX::sx_point> m_points;
};

// ---- eraser: cuts the target strokes within a circle around the mouse

using Stroke = std::vector<SX::sx_point>;

// Reads all segments of the ink into plain point lists that can be cut and compared without
// touching the document.
std::vector<Stroke> strokesOf(SX::PDF::IInk* ink)
{
    std::vector<Stroke> out(ink->get_SegmentCount());
    for (unsigned i = 0; i < out.size(); ++i) {
        SX::Graphics::IPointsArray* a = ink->GetSegment(i);
        out[i].resize(a->get_Count());
        for (unsigned k = 0; k < out[i].size(); ++k)
            a->GetPoint(k, &out[i][k]);
        a->Release();
    }
    return out;
}

// Exact comparison is meant: cutStrokes copies strokes it does not touch, so their coordinates
// stay identical.
bool samePoints(const Stroke& a, const Stroke& b)
{
    auto same = [](const SX::sx_point& p, const SX::sx_point& q) { return p.x == q.x && p.y == q.y; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), same);
}

// Replaces the strokes from the first one that differs; each segment call rewrites the appearance.
void setStrokes(SX::PDF::IInk* ink, const std::vector<Stroke>& strokes)
{
    // With {A, B, C} in the ink and {A, B1, B2, C} wanted, keep is 1: C and B are removed, then
    // B1, B2 and C are added. The order of strokes is kept, at the price of rewriting those after
    // the first change.
    const std::vector<Stroke> old = strokesOf(ink);
    size_t keep = 0;
    while (keep < old.size() && keep < strokes.size() && samePoints(old[keep], strokes[keep]))
        ++keep;
    // Removes from the end, so the remaining indices stay valid.
    for (size_t i = old.size(); i > keep; --i)
        ink->RemoveSegment(static_cast<unsigned>(i - 1));
    for (size_t i = keep; i < strokes.size(); ++i)
        ink->AddSegment(strokes[i].data(), static_cast<unsigned>(strokes[i].size()));
}

double strokeLength(const Stroke& s)
{
    double l = 0;
    for (size_t i = 1; i < s.size(); ++i)
        l += std::hypot(s[i].x - s[i - 1].x, s[i].y - s[i - 1].y);
    return l;
}

// The parts of the strokes outside the circle (c, r); parts shorter than 1 point are dropped.
// True when anything was cut. Points found on the circle stay where they are when the same
// circle cuts again.
bool cutStrokes(std::vector<Stroke>* strokes, SX::sx_point c, double r)
{
    std::vector<Stroke> out;
    bool any = false;
    // Strictly less: a point on the circle counts as outside, which lets an end made by one cut
    // survive the next cut at the same place.
    auto inside = [&](const SX::sx_point& p) { return std::hypot(p.x - c.x, p.y - c.y) < r; };
    for (const Stroke& s : *strokes) {
        // Remembers where this stroke's parts begin in out, so that they can be taken back if
        // nothing was cut.
        const size_t before = out.size();
        bool cut = false;
        Stroke part;
        // Ends the current part. Single points and remains shorter than 1 are dropped, so erasing
        // leaves no crumbs.
        auto flush = [&] {
            if (part.size() >= 2 && strokeLength(part) >= 1.0)
                out.push_back(part);
            part.clear();
        };
        // A stroke that begins inside starts without a part; a dot inside the circle disappears
        // this way.
        if (!s.empty() && !inside(s[0]))
            part.push_back(s[0]);
        else if (!s.empty())
            cut = true;
        for (size_t i = 1; i < s.size(); ++i) {
            const SX::sx_point a = s[i - 1], b = s[i];
            const bool inA = inside(a), inB = inside(b);
            // Where the segment a + t (b - a) crosses the circle: t1 <= t2.
            const double dx = b.x - a.x, dy = b.y - a.y, fx = a.x - c.x, fy = a.y - c.y;
            // Coefficients of A t² + B t + C = 0 for the distance to c being r. For a (0,0), b
            // (10,0), c (5,0) and r 2: A = 100, B = -100, C = 21, disc = 1600, so t1 = 0.3 and t2
            // = 0.7, and the stroke is cut between x = 3 and x = 7.
            const double A = dx * dx + dy * dy, B = 2 * (fx * dx + fy * dy), C = fx * fx + fy * fy - r * r;
            const double disc = B * B - 4 * A * C;
            const double q = disc > 0 ? std::sqrt(disc) : 0;
            // A is 0 when both points coincide; t is then 0 instead of a division by zero.
            const double t1 = A > 0 ? (-B - q) / (2 * A) : 0, t2 = A > 0 ? (-B + q) / (2 * A) : 0;
            auto pointAt = [&](double t) {
                // Rounding may push a crossing slightly beyond the segment; the clamp keeps it
                // between a and b.
                t = std::clamp(t, 0.0, 1.0);
                return SX::sx_point{a.x + t * dx, a.y + t * dy};
            };
            if (inA && inB) {
                cut = true;   // the circle is convex: all of the segment lies inside
            } else if (inA) {
                part.push_back(pointAt(t2));   // leaving the circle
                part.push_back(b);
                cut = true;
            } else if (inB) {
                part.push_back(pointAt(t1));   // entering it
                flush();
                // Both ends lie outside, so the segment is cut only if both crossings fall within
                // it. A line that merely touches the circle has disc 0 and is not cut.
                cut = true;
            } else if (A > 0 && disc > 0 && t1 > 0 && t2 < 1) {
                part.push_back(pointAt(t1));   // through it
                flush();
                part.push_back(pointAt(t2));
                part.push_back(b);
                cut = true;
            } else {
                part.push_back(b);
            }
        }
        flush();
        if (!cut) {
            // Untouched strokes stay as they are, dots among them.
            out.resize(before);
            out.push_back(s);
        }
        any = any || cut;
    }
    // When nothing was cut the caller's strokes are left untouched.
    if (any)
        *strokes = std::move(out);
    return any;
}

class EraserTool final : public ToolState<StubIToolStateEraser<>> {
public:
    using ToolState::ToolState;
    ~EraserTool() override
    {
        forget();
        dropTargets();
    }
    double get_Size() override { return op("IToolStateEraser::get_Size", [&] { return m_size; }); }
    void set_Size(double d) override
    {
        op("IToolStateEraser::set_Size", [&] {
            // The size is the diameter of the circle in annotation units, as erase halves it.
            // Zero, negative, infinite and NaN are refused.
            if (!std::isfinite(d) || d <= 0)
                fail(SX::SxErrorInvalidParam, "eraser size must be positive");
            m_size = d;
        });
    }
    void SetTargets(SX::PDF::IInk* const* inks, unsigned count) override
    {
        op("IToolStateEraser::SetTargets", [&] {
            if (count && !inks)
                fail(SX::SxErrorInvalidParam, "null targets");
            std::vector<SX::PDF::IInk*> next(inks, inks + count);
            // The whole list is checked before a reference is taken or an old target dropped, so a
            // failing call leaves the previous targets in place.
            for (SX::PDF::IInk* i : next)
                if (!i)
                    fail(SX::SxErrorInvalidParam, "null target");
            // References are taken before dropTargets, because an ink may be in both the old and
            // the new list.
            for (SX::PDF::IInk* i : next)
                i->AddRef();
            dropTargets();
            m_targets = std::move(next);
            // Set even for an empty list: it says that SetTargets was called since the last press,
            // not that there are targets.
            m_given = true;
        });
    }
    bool get_HasTargets() override { return op("IToolStateEraser::get_HasTargets", [&] { return m_given; }); }
    unsigned get_HeldCount() override
    {
        return op("IToolStateEraser::get_HeldCount", [&] { return static_cast<unsigned>(m_targets.size()); });
    }
    SX::PDF::IAnnot* GetHeld(unsigned i) override
    {
        return op("IToolStateEraser::GetHeld", [&]() -> SX::PDF::IAnnot* { return itemOf(m_targets, i); });
    }
    bool press(const MouseInput& in) override
    {
        // Cleared before startOnPage raises the start event, so get_HasTargets then tells whether
        // a handler supplied targets for this stroke.
        m_given = false;
        bool handOver;
        if (startOnPage(in, &handOver) < 0)
            return handOver;
        forget();
        // Saves the strokes of each target before the first cut, which is what cancelGesture goes
        // back to.
        for (SX::PDF::IInk* ink : m_targets)
            touched(ink);
        // An invalid timer makes the first erase write at once, so a plain click erases too.
        m_lastWrite.invalidate();
        beginGesture(drag);
        erase(in.view);
        return false;
    }
    void move(const MouseInput& in) override
    {
        if (drag)
            erase(in.view);
    }
    void release(const MouseInput& in) override
    {
        if (!drag)
            return;
        // Final: writes pending cuts now without waiting for the interval.
        erase(in.view, true);
        // The write raises document activity, whose handler may have ended the gesture or left the
        // mode.
        if (!drag || modeLeft())
            return;
        finishGesture(drag);
        forget();
        report(SX::sx_tool_apply);
    }
    void cancelGesture() override
    {
        if (!finishGesture(drag))
            return;
        // A cancelled stroke changes nothing: the inks get back what they had when it began.
        bool restored = false;
        // Only inks this stroke wrote are restored. write stands before || so that it runs for
        // each of them, even after one has succeeded.
        for (Touched& t : m_touched)
            if (t.written)
                restored = write(t.ink, t.saved) || restored;
        // Must follow the loop above, as it throws the saved strokes away.
        forget();
        if (restored)
            host->raiseDocActivity();
        report(SX::sx_tool_cancel);
    }
    void entered() override
    {
        resetTool();
        m_given = false;
        dropTargets();
    }
    // Ends the gesture without restoring: what was written to the inks so far stays.
    void resetTool() override
    {
        finishGesture(drag);
        forget();
    }

private:
    // A target as the stroke found and left it.
    struct Touched {
        // Holds a reference taken in touched and given back in forget, so the ink outlives a
        // change of targets during the stroke.
        SX::PDF::IInk* ink;
        std::vector<Stroke> saved;   // when the stroke reached it
        std::vector<Stroke> now;     // erased so far
        bool pending = false;        // now is not written yet
        bool written = false;        // the ink was changed by this stroke
    };
    // Finds the record of an ink or makes one. The returned reference points into m_touched and is
    // valid only until the next record is added.
    Touched& touched(SX::PDF::IInk* ink)
    {
        for (Touched& t : m_touched)
            if (t.ink == ink)
                return t;
        Touched t{ink, {}, {}};
        try {
            // If this fails both lists stay empty; cutStrokes then finds nothing to cut, the
            // record does not become pending and the ink is not written.
            t.saved = strokesOf(ink);
        } catch (...) {
            // A removed or unreadable ink is left alone.
        }
        t.now = t.saved;
        ink->AddRef();
        m_touched.push_back(std::move(t));
        return m_touched.back();
    }
    // Cuts at every mouse position; the inks follow at most every kWriteInterval, and at the end.
    void erase(QPointF view, bool final = false)
    {
        SX::PDF::IPage* pg = page >= 0 ? host->pageObject(static_cast<unsigned>(page)) : nullptr;
        if (!pg)
            return;
        SX::sx_matrix m, inv;
        pg->GetPageMatrix(1.0, 0, SX::sx_point{0, 0}, 72, &m);
        pg->Release();
        if (!invert(m, &inv))
            return;
        const QPointF p = host->viewToPage(page, view);
        const SX::sx_point c = transform(inv, SX::sx_point{p.x(), p.y()});
        // Goes over a copy of the targets. An ink given during the stroke gets its record here, at
        // its first cut.
        for (SX::PDF::IInk* ink : std::vector<SX::PDF::IInk*>(m_targets)) {
            Touched& t = touched(ink);
            if (cutStrokes(&t.now, c, m_size / 2))
                t.pending = true;
        }
        // Writes at once at the end, for the first cut and when the interval has passed; otherwise
        // the cuts wait in the records.
        if (final || !m_lastWrite.isValid() || m_lastWrite.elapsed() >= kWriteInterval) {
            flush();
            return;
        }
        // The timer brings the last cuts to the inks even if the mouse then stops moving. It is
        // made on first need and owned by the tool, so its callback goes away with it.
        if (!m_timer) {
            m_timer.reset(new QTimer);
            m_timer->setSingleShot(true);
            QObject::connect(m_timer.get(), &QTimer::timeout, [this] {
                if (drag && host->hostAlive())
                    flush();
            });
        }
        const bool pending =
            std::any_of(m_touched.begin(), m_touched.end(), [](const Touched& t) { return t.pending; });
        // A running timer is not restarted, or steady movement would put the write off again and
        // again. With the last write 12 ms ago it is set to 18 ms.
        if (pending && !m_timer->isActive())
            m_timer->start(static_cast<int>(std::max<qint64>(1, kWriteInterval - m_lastWrite.elapsed())));
    }
    // Writes what is pending; one document activity for the whole step.
    void flush()
    {
        if (m_timer)
            m_timer->stop();
        bool changed = false;
        for (Touched& t : m_touched) {
            if (!t.pending)
                continue;
            // Cleared before writing, so an ink that cannot be written is not tried again until it
            // is cut anew.
            t.pending = false;
            if (write(t.ink, t.now)) {
                t.written = true;
                changed = true;
            }
        }
        if (!changed)
            return;
        // The interval counts from the last write that succeeded.
        m_lastWrite.start();
        // Raised once after all inks are written, and last, since its handlers may change the
        // tool.
        host->raiseDocActivity();
    }
    static bool write(SX::PDF::IInk* ink, const std::vector<Stroke>& strokes)
    {
        try {
            setStrokes(ink, strokes);
            return true;
        } catch (...) {
            return false;   // the ink went away meanwhile
        }
    }
    void forget()
    {
        // Stopped first, so no delayed write comes after the records are gone.
        if (m_timer)
            m_timer->stop();
        std::vector<Touched> old;
        // Emptied before the releases, so nothing that runs during them finds a record whose
        // reference is being given back.
        old.swap(m_touched);
        for (Touched& t : old)
            t.ink->Release();
    }
    void dropTargets()
    {
        std::vector<SX::PDF::IInk*> old;
        old.swap(m_targets);
        for (SX::PDF::IInk* i : old)
            i->Release();
    }

    static constexpr qint64 kWriteInterval = 30;   // ms between live updates of the inks
    std::vector<SX::PDF::IInk*> m_targets;
    std::vector<Touched> m_touched;
    std::unique_ptr<QTimer> m_timer;
    QElapsedTimer m_lastWrite;
    double m_size = 50;
    bool m_given = false;
};

} // namespace

// ---- tracker geometry

int trackerZoneAt(const TrackerLook& look, const QRectF& frame, QPointF p, double dip)
{
    // Tests from the smallest target to the largest: rotate handle, handles, frame line, inside.
    // The first hit wins, so a handle can be grabbed where it lies over the frame.
    if (look.kind == SX::tracker_kind_none)
        return SX::tracker_zone_none;
    const double l = frame.left(), t = frame.top(), r = frame.right(), b = frame.bottom();
    const double cx = (l + r) / 2, cy = (t + b) / 2;
    // The rotate kind is tested inside this branch, so it has to carry this bit along with the
    // handles kind.
    if (look.kind & 2) {
        if (look.kind == SX::tracker_kind_rotate && look.rotateSize > 0) {
            const double reach = look.rotateSize * dip / 2 + 2;
            const QPointF c(cx, t - look.rotateDistance * dip);
            if (std::hypot(p.x() - c.x(), p.y() - c.y()) <= reach)
                return SX::tracker_zone_rotate;
        }
        if (look.handleSize > 0) {
            // Half the handle plus 2 pixels of tolerance: size 8 at dip 1 reaches 6 pixels from
            // the centre along each axis.
            const double reach = look.handleSize * dip / 2 + 2;
            // Corners stand before sides, so on a small frame, where the handles overlap, a press
            // resizes both axes.
            const struct {
                double x, y;
                int zone;
            } handles[] = {{l, t, SX::tracker_zone_lt}, {r, t, SX::tracker_zone_rt}, {l, b, SX::tracker_zone_lb},
                           {r, b, SX::tracker_zone_rb}, {l, cy, SX::tracker_zone_l}, {cx, t, SX::tracker_zone_t},
                           {r, cy, SX::tracker_zone_r}, {cx, b, SX::tracker_zone_b}};
            for (const auto& h : handles)
                if (std::abs(p.x() - h.x) <= reach && std::abs(p.y() - h.y) <= reach)
                    return h.zone;
        }
    }
    const double line = 3.0;
    // The frame line is widened by 3 pixels each way, and these limits keep its extension beyond
    // the corners from counting as a hit.
    const bool nearX = p.x() >= l - line && p.x() <= r + line;
    const bool nearY = p.y() >= t - line && p.y() <= b + line;
    if ((nearY && (std::abs(p.x() - l) <= line || std::abs(p.x() - r) <= line)) ||
        (nearX && (std::abs(p.y() - t) <= line || std::abs(p.y() - b) <= line)))
        return SX::tracker_zone_move;
    if (p.x() > l && p.x() < r && p.y() > t && p.y() < b)
        return SX::tracker_zone_body;
    return SX::tracker_zone_none;
}

// Draws what trackerZoneAt tests. Handle positions and the size conditions appear in both
// functions and have to be changed together, or presses would miss what is shown.
void paintTracker(QPainter& painter, const TrackerLook& look, const QRectF& frame, double dip)
{
    if (look.kind == SX::tracker_kind_none)
        return;
    painter.save();
    // Off to keep the straight frame lines sharp.
    painter.setRenderHint(QPainter::Antialiasing, false);
    if (look.hasFill)
        painter.fillRect(frame, QColor::fromRgba(look.frameFill));
    if (look.frameWidth > 0) {
        painter.setPen(QPen(QColor::fromRgba(look.frameStroke), look.frameWidth * dip));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(frame);
    }
    const double l = frame.left(), t = frame.top(), r = frame.right(), b = frame.bottom();
    const double cx = (l + r) / 2, cy = (t + b) / 2;
    if ((look.kind & 2) && look.handleSize > 0) {
        const double s = look.handleSize * dip;
        painter.setPen(QPen(QColor::fromRgba(look.handleStroke), 1.0));
        painter.setBrush(look.handleHasFill ? QBrush(QColor::fromRgba(look.handleFill)) : QBrush(Qt::NoBrush));
        for (QPointF c : {QPointF(l, t), QPointF(r, t), QPointF(l, b), QPointF(r, b), QPointF(l, cy), QPointF(cx, t),
                          QPointF(r, cy), QPointF(cx, b)})
            painter.drawRect(QRectF(c.x() - s / 2, c.y() - s / 2, s, s));
    }
    if (look.kind == SX::tracker_kind_rotate && look.rotateSize > 0) {
        const double s = look.rotateSize * dip;
        const QPointF c(cx, t - look.rotateDistance * dip);
        painter.setPen(QPen(QColor::fromRgba(look.rotateStroke), 1.0));
        // The line comes before the circle, so that a filled handle covers its end.
        painter.drawLine(QPointF(cx, t), c);
        painter.setBrush(QColor::fromRgba(look.rotateFill));
        painter.drawEllipse(c, s / 2, s / 2);
    }
    painter.restore();
}

// ---- Tool

Tool::Tool(ToolHost* h, int m) : host(h), mode(m)
{
    // The styles only store the pointer, so they may be given this tool while it is still being
    // built.
    trackerStyle = new TrackerStyleImpl(this);
    handleStyle = new HandleStyleImpl(this);
}

Tool::~Tool()
{
    // Deleted through the concrete types they were created with in the constructor.
    delete static_cast<TrackerStyleImpl*>(trackerStyle);
    delete static_cast<HandleStyleImpl*>(handleStyle);
}

// Stores the activity first, so a handler can read it from the state it is given. The handler may
// change the mode or the marks; callers have to check again afterwards.
bool Tool::report(unsigned char act)
{
    activity = act;
    return host->raiseTool(state());
}

void Tool::movePage(int newPage)
{
    if (newPage == page)
        return;
    // Gesture and marks are ended while page is still the old number, as they refer to it. The
    // event comes last, when the tool is already on the new page.
    cancelGesture();
    dropPageMarks();
    page = newPage;
    host->repaint();
    report(SX::sx_tool_change_page);
}

void Tool::beginGesture(bool& flag)
{
    flag = true;
    host->captureMouse(true);
}

// True only for the call that really ended a gesture, so callers can raise their event once, and
// calling it without a drag does no harm.
bool Tool::finishGesture(bool& flag)
{
    if (!flag)
        return false;
    flag = false;
    host->captureMouse(false);
    host->repaint();
    return true;
}

// Common start of a press: finds the page, moves the tool there and raises the start event.
// Returns the page, or -1 when no drag may begin. *handOver becomes true only if the mode was left
// during the start event, not when a page change did it.
int Tool::startOnPage(const MouseInput& in, bool* handOver)
{
    *handOver = false;
    const int p = host->pageAtView(in.view);
    if (p < 0)
        return -1;
    if (p != page)
        movePage(p);
    // Either the page change led a handler to leave the mode, or the start event returned true;
    // both end the press here.
    if (modeLeft() || report(SX::sx_tool_start))
        return -1;
    if (modeLeft()) {
        *handOver = true;
        return -1;
    }
    // A handler of the start event may have moved the tool to another page, and then the press no
    // longer fits.
    return page == p ? p : -1;
}

// Makes a new tool for the mode, to be deleted by the caller. A mode without a case gets a
// PlainTool, so the result is not null.
Tool* createTool(ToolHost* host, int mode)
{
    using namespace SX::Viewer;
    switch (mode) {
    case tool_mode_tracker: return new TrackerTool(host, mode);
    case tool_mode_rect_mark: return new RectMarkTool(host, mode);
    case tool_mode_select_text: return new SelectTextTool(host, mode);
    case tool_mode_page_content: return createPageContentTool(host, mode);
    case tool_mode_annot: return new AnnotTool(host, mode);
    case tool_mode_free_text: return createFreeTextTool(host, mode);
    case tool_mode_ink: return new InkTool(host, mode);
    case tool_mode_eraser: return new EraserTool(host, mode);
    case tool_mode_shape: return createShapeTool(host, mode);
    default: return new PlainTool(host, mode);
    }
}

} // namespace pdfcore
