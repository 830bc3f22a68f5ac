// The viewer's canvas: pages, places and markings as the program asks for them.
#include "viewerimpl.h"

namespace pdfcore {
namespace viewing {

// ---- canvas

int CanvasImpl::get_HorzOffset()
{
    // The work goes to op as a lambda together with the method's interface name, and op hands back
    // the lambda's value. Methods here also call one another inside such a lambda, so op has to
    // allow nested calls.
    return v->op("ICanvas::get_HorzOffset", [&] { return v->m_hoff; });
}

void CanvasImpl::set_HorzOffset(int offset)
{
    // The current vertical offset is passed along unchanged, so the request moves the view on one
    // axis.
    v->op("ICanvas::set_HorzOffset", [&] { v->scrollTo(offset, v->m_voff, false); });
}

int CanvasImpl::get_VertOffset()
{
    return v->op("ICanvas::get_VertOffset", [&] { return v->m_voff; });
}

void CanvasImpl::set_VertOffset(int offset)
{
    v->op("ICanvas::set_VertOffset", [&] { v->scrollTo(v->m_hoff, offset, false); });
}

void CanvasImpl::GetSize(unsigned* width, unsigned* height)
{
    // Either pointer may be null when the caller wants just one of the two sizes.
    v->op("ICanvas::GetSize", [&] {
        if (width)
            *width = static_cast<unsigned>(v->m_cw);
        if (height)
            *height = static_cast<unsigned>(v->m_ch);
    });
}

double CanvasImpl::get_Zoom()
{
    return v->op("ICanvas::get_Zoom", [&] { return v->m_zoom; });
}

void CanvasImpl::set_Zoom(double zoom)
{
    v->op("ICanvas::set_Zoom", [&] {
        // NaN and infinity are refused before they can reach the layout arithmetic. Code after a
        // fail call relies on fail not returning.
        if (!std::isfinite(zoom))
            fail(SX::SxErrorInvalidParam, "zoom is not finite");
        // Half the window's width and height are the fixed point of the zoom, so the view grows or
        // shrinks about the middle of the window.
        v->setZoomAbout(zoom, v->m_ww / 2, v->m_wh / 2);
    });
}

int CanvasImpl::get_FitMode()
{
    return v->op("ICanvas::get_FitMode", [&] { return v->m_fit; });
}

void CanvasImpl::set_FitMode(int mode)
{
    v->op("ICanvas::set_FitMode", [&] {
        // The test treats the fit constants as one unbroken range from fit_none to fit_height. A
        // mode added after fit_height is refused until this bound changes.
        if (mode < SX::fit_none || mode > SX::fit_height)
            fail(SX::SxErrorInvalidParam, "unknown fit mode");
        // The state is captured before m_fit changes, because the page to keep and the old state
        // given to commit must both predate the new layout.
        const ViewState before = v->capture();
        v->m_fit = mode;
        v->relayout(true);
        // A fit to the page's height is asked for to see the current page whole.
        v->keepPage(before.current, mode == SX::fit_page || mode == SX::fit_height);
        v->commit(before);
    });
}

int CanvasImpl::get_PageLayout()
{
    return v->op("ICanvas::get_PageLayout", [&] { return v->m_layout; });
}

void CanvasImpl::set_PageLayout(int layout)
{
    v->op("ICanvas::set_PageLayout", [&] {
        if (layout != SX::layout_single && layout != SX::layout_facing)
            fail(SX::SxErrorInvalidParam, "unknown page layout");
        const ViewState before = v->capture();
        v->m_layout = layout;
        v->relayout(true);
        v->commit(before);
    });
}

unsigned CanvasImpl::get_CurrentPage()
{
    return v->op("ICanvas::get_CurrentPage", [&] { return static_cast<unsigned>(v->m_current); });
}

unsigned CanvasImpl::get_ItemCount()
{
    return v->op("ICanvas::get_ItemCount", [&] { return static_cast<unsigned>(v->m_visible.size()); });
}

unsigned CanvasImpl::GetItemPage(unsigned item)
{
    return v->op("ICanvas::GetItemPage", [&] {
        // The item is a position in the list of visible pages, not a page index. With pages 4 and
        // 5 visible, item 1 gives 5 and item 2 fails.
        if (item >= v->m_visible.size())
            fail(SX::SxErrorOutOfRange, "item index out of range");
        return static_cast<unsigned>(v->m_visible[item]);
    });
}

void CanvasImpl::GetPageRect(unsigned page, SX::sx_rect* rect)
{
    v->op("ICanvas::GetPageRect", [&] {
        v->checkPage(page);
        if (!rect)
            fail(SX::SxErrorInvalidParam, "null rectangle");
        const QRect& r = v->m_rects[page];
        *rect = {static_cast<double>(r.x()), static_cast<double>(r.y()), static_cast<double>(r.width()),
                 static_cast<double>(r.height())};
    });
}

int CanvasImpl::PageAtPoint(const SX::sx_point& p)
{
    return v->op("ICanvas::PageAtPoint", [&] {
        for (size_t i = 0; i < v->m_rects.size(); ++i) {
            const QRect& r = v->m_rects[i];
            // The left and top edges belong to the page, the right and bottom ones do not: a page
            // at x 10 with width 100 takes 10 up to but not including 110. Adjoining pages
            // therefore never both claim a point. Collapsed pages are passed over, and a point in
            // a gap ends as -1.
            if (!v->collapsed(i) && p.x >= r.x() && p.y >= r.y() && p.x < r.x() + r.width() && p.y < r.y() + r.height())
                return static_cast<int>(i);
        }
        return -1;
    });
}

void CanvasImpl::GetPageMatrix(unsigned page, SX::sx_matrix* m)
{
    v->op("ICanvas::GetPageMatrix", [&] {
        v->checkPage(page);
        if (!m)
            fail(SX::SxErrorInvalidParam, "null matrix");
        // The matrix leads from canvas to page, hence the inverse scale. The page's origin is
        // scaled too, because the shift is added after the multiplication: at scale 2 with the
        // page's left edge at 100, canvas x 300 gives 300 * 0.5 - 50 = 100.
        const double k = 1.0 / v->scale();
        const QRect& r = v->m_rects[page];
        *m = {k, 0, 0, k, -r.x() * k, -r.y() * k};
    });
}

void CanvasImpl::CanvasToPage(unsigned page, SX::sx_point* point)
{
    v->op("ICanvas::CanvasToPage", [&] {
        SX::sx_matrix m;
        // GetPageMatrix also checks the page index, so a bad page is reported ahead of a null
        // point. Its cross terms are zero, which is why m11 and m22 suffice below.
        GetPageMatrix(page, &m);
        if (!point)
            fail(SX::SxErrorInvalidParam, "null point");
        *point = {point->x * m.m11 + m.dx, point->y * m.m22 + m.dy};
    });
}

void CanvasImpl::PageToCanvas(unsigned page, SX::sx_point* point)
{
    v->op("ICanvas::PageToCanvas", [&] {
        v->checkPage(page);
        if (!point)
            fail(SX::SxErrorInvalidParam, "null point");
        // This is the inverse of CanvasToPage: page x 100 at scale 2, on a page whose left edge is
        // at 100, gives canvas x 300.
        const double s = v->scale();
        const QRect& r = v->m_rects[page];
        *point = {r.x() + point->x * s, r.y() + point->y * s};
    });
}

void CanvasImpl::CanvasToPageRect(unsigned page, SX::sx_rect* rect)
{
    v->op("ICanvas::CanvasToPageRect", [&] {
        if (!rect)
            fail(SX::SxErrorInvalidParam, "null rectangle");
        // The corner takes the full conversion with the page's origin, while width and height are
        // only scaled. The null check must come first because the corner is read here.
        SX::sx_point p{rect->x, rect->y};
        CanvasToPage(page, &p);
        const double k = 1.0 / v->scale();
        *rect = {p.x, p.y, rect->width * k, rect->height * k};
    });
}

void CanvasImpl::PageToCanvasRect(unsigned page, SX::sx_rect* rect)
{
    v->op("ICanvas::PageToCanvasRect", [&] {
        if (!rect)
            fail(SX::SxErrorInvalidParam, "null rectangle");
        SX::sx_point p{rect->x, rect->y};
        PageToCanvas(page, &p);
        const double s = v->scale();
        *rect = {p.x, p.y, rect->width * s, rect->height * s};
    });
}

void CanvasImpl::GotoPage(unsigned page, double x, double y)
{
    v->op("ICanvas::GotoPage", [&] {
        if (!std::isfinite(x) || !std::isfinite(y))
            fail(SX::SxErrorInvalidParam, "position is not finite");
        v->gotoPage(page, x, y);
    });
}

void CanvasImpl::ShowRect(unsigned page, const SX::sx_rect& rect, unsigned flags, unsigned)
{
    v->op("ICanvas::ShowRect", [&] {
        v->checkPage(page);
        // The conversion overwrites its argument, so it works on a copy of the caller's rectangle.
        SX::sx_rect r = rect;
        PageToCanvasRect(page, &r);
        const int g = v->gap();
        int h = v->m_hoff, vv = v->m_voff;
        auto axis = [&](double lo, double size, int off, int win) {
            // Without bit 1 of flags the rectangle is centred: start 1000, size 100 and window 600
            // give offset 750. With it, the view moves no further than needed.
            if (!(flags & 1))
                return static_cast<int>(std::lround(lo + size / 2 - win / 2.0));
            // A rectangle too large for the window with its gaps shows its start. This test must
            // precede the one for the far edge, which would otherwise align an oversized rectangle
            // by its end.
            if (size + 2 * g > win || lo - g < off)
                return static_cast<int>(std::lround(lo)) - g;
            // With gap 10, window 600 and offset 0, a rectangle from 700 to 800 gives 800 + 10 -
            // 600 = 210.
            if (lo + size + g > off + win)
                return static_cast<int>(std::lround(lo + size + g)) - win;
            return off;
        };
        h = axis(r.x, r.width, h, v->m_ww);
        vv = axis(r.y, r.height, vv, v->m_wh);
        v->scrollTo(h, vv, false);
    });
}

void CanvasImpl::GotoLink(SX::ILinkItem* link)
{
    v->op("ICanvas::GotoLink", [&] {
        if (!link)
            fail(SX::SxErrorInvalidParam, "null link");
        // A link that is not local is left alone without an error, so the caller has to handle it.
        if (!link->get_IsLocal())
            return;
        double x = 0, y = 0;
        link->GetPosition(&x, &y);
        v->gotoPage(link->get_PageIndex(), x, y);
    });
}

SX::Graphics::IRegion* CanvasImpl::get_MarkedRegion()
{
    return v->op("ICanvas::get_MarkedRegion", [&]() -> SX::Graphics::IRegion* {
        // The caller gets a copy, so its region outlives the viewer's own, which ResetMarking
        // releases.
        return v->m_marking ? v->m_marking->Copy(nullptr, 0) : nullptr;
    });
}

void CanvasImpl::ResetMarking(SX::Graphics::IRegion* region, int page)
{
    v->op("ICanvas::ResetMarking", [&] {
        // A null region and one without quads both mean clearing, and then the page index is not
        // range-checked.
        const bool empty = !region || region->get_QuadCount() == 0;
        if (!empty && (page < 0 || static_cast<size_t>(page) >= v->m_sizes.size()))
            fail(SX::SxErrorOutOfRange, "page index out of range");
        bool had = v->m_marking != nullptr;
        // Only a null region with page -1 also drops the text marking; an empty region leaves it
        // in place. Setting had makes the change event go out even when there was no region
        // marking.
        if (!region && page == -1 && v->m_textPage >= 0) {
            had = true;
            v->m_quietText = true;
            v->m_tools.at(SX::Viewer::tool_mode_select_text)->resetTool();
            v->m_quietText = false;
            v->setTextMarking(-1, {}, std::wstring());
        }
        if (v->m_marking)
            v->m_marking->Release();
        // The viewer keeps its own copy, and a null marking goes together with page -1.
        v->m_marking = empty ? nullptr : region->Copy(nullptr, 0);
        v->m_markingPage = empty ? -1 : page;
        // The null rectangle invalidates the whole client area, and FALSE leaves the background
        // unerased until painting.
        if (v->m_hwnd)
            InvalidateRect(v->m_hwnd, nullptr, FALSE);
        // The event comes last so that handlers find the new marking in place. Clearing when
        // nothing was marked raises none.
        if (had || !empty)
            v->raisePlain(SX::viewer_event_change_marking);
    });
}

// The editor's selection when an editor is active and has one, else the viewer's text marking.
static std::wstring copyableText(ViewerImpl* v)
{
    if (TextEditor* editor = v->currentTool()->activeEditor()) {
        const std::wstring s = editor->selectedText();
        if (!s.empty())
            return s;
    }
    return v->m_textPage >= 0 ? v->m_text : std::wstring();
}

static bool putOnClipboard(const std::wstring& s)
{
    // An empty string leaves the clipboard's present content alone, and false lets Copy and Cut
    // report that nothing was taken.
    if (s.empty())
        return false;
    QString text = QString::fromStdWString(s);
    // Carriage returns become line feeds one for one, so "a\rb" is stored as "a\nb".
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QGuiApplication::clipboard()->setText(text, QClipboard::Clipboard);
    return true;
}

bool ClipboardImpl::get_CanCopy()
{
    // This asks the same function as Copy, so the two agree on what can be copied.
    return v->op("ISystemClipboard::get_CanCopy", [&] { return !copyableText(v).empty(); });
}

bool ClipboardImpl::Copy()
{
    return v->op("ISystemClipboard::Copy", [&] { return putOnClipboard(copyableText(v)); });
}

bool ClipboardImpl::get_CanCut()
{
    return v->op("ISystemClipboard::get_CanCut", [&] {
        TextEditor* editor = v->currentTool()->activeEditor();
        return !(restrictions & SX::clipboard_copy_only) && editor && !editor->selectedText().empty();
    });
}

bool ClipboardImpl::Cut()
{
    return v->op("ISystemClipboard::Cut", [&] {
        TextEditor* editor = v->currentTool()->activeEditor();
        // The order matters: the restriction and the missing editor are ruled out before the
        // clipboard is touched, and the selection is deleted only after it was put there. The
        // viewer's text marking can be copied but not cut.
        if ((restrictions & SX::clipboard_copy_only) || !editor || !putOnClipboard(editor->selectedText()))
            return false;
        editor->cut();
        return true;
    });
}

bool ClipboardImpl::get_CanPaste()
{
    return v->op("ISystemClipboard::get_CanPaste", [&] {
        return !(restrictions & SX::clipboard_copy_only) && v->currentTool()->activeEditor() &&
               !QGuiApplication::clipboard()->text(QClipboard::Clipboard).isEmpty();
    });
}

bool ClipboardImpl::Paste()
{
    return v->op("ISystemClipboard::Paste", [&] {
        TextEditor* editor = v->currentTool()->activeEditor();
        const QString text = QGuiApplication::clipboard()->text(QClipboard::Clipboard);
        // Clipboard content without a text form reads as an empty string, so it is refused here as
        // well.
        if ((restrictions & SX::clipboard_copy_only) || !editor || text.isEmpty())
            return false;
        editor->paste(text.toStdWString());
        return true;
    });
}

bool CanvasImpl::get_HasTextMarking()
{
    // A page index of zero or more is what marks a text marking as present; clearing sets it to
    // -1.
    return v->op("ICanvas::get_HasTextMarking", [&] { return v->m_textPage >= 0; });
}

int CanvasImpl::get_TextMarkingPage()
{
    return v->op("ICanvas::get_TextMarkingPage", [&] { return v->m_textPage; });
}

SX::Graphics::IRegion* CanvasImpl::GetTextMarking()
{
    return v->op("ICanvas::GetTextMarking", [&]() -> SX::Graphics::IRegion* {
        // A new region is built from the stored quads on each call, and without a text marking the
        // result is null.
        return v->m_textPage >= 0 ? new Region(v->m_textQuads) : nullptr;
    });
}

SX::IString* CanvasImpl::get_TextMarkingText()
{
    // Unlike GetTextMarking this does not test the page, so a string object is returned without a
    // marking too.
    return v->op("ICanvas::get_TextMarkingText", [&] { return newString(v->m_text); });
}

int CanvasImpl::get_FirstVisiblePage()
{
    return v->op("ICanvas::get_FirstVisiblePage", [&] { return v->m_visible.empty() ? -1 : v->m_visible.front(); });
}

unsigned CanvasImpl::get_VisiblePageCount()
{
    return v->op("ICanvas::get_VisiblePageCount", [&] { return static_cast<unsigned>(v->m_visible.size()); });
}

} // namespace viewing
} // namespace pdfcore
