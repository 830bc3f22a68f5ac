// The viewer's mouse, keys and tools.
#include "viewerimpl.h"

namespace pdfcore {
namespace viewing {

// ---- input

void ViewerImpl::mouse(UINT msg, WPARAM wp, LPARAM lp)
{
    // The message becomes one action flag, which is later combined with the low word of wp, where
    // Windows passes the held buttons and modifier keys. A message outside this list counts as a
    // move.
    unsigned act = 0;
    switch (msg) {
    case WM_LBUTTONDOWN: act = SX::mouse_act_left_down; break;
    case WM_LBUTTONUP: act = SX::mouse_act_left_up; break;
    case WM_LBUTTONDBLCLK: act = SX::mouse_act_left_dblclk; break;
    case WM_RBUTTONDOWN: act = SX::mouse_act_right_down; break;
    case WM_RBUTTONUP: act = SX::mouse_act_right_up; break;
    case WM_RBUTTONDBLCLK: act = SX::mouse_act_right_dblclk; break;
    case WM_MBUTTONDOWN: act = SX::mouse_act_middle_down; break;
    case WM_MBUTTONUP: act = SX::mouse_act_middle_up; break;
    default: act = SX::mouse_act_move; break;
    }
    const int x = GET_X_LPARAM(lp), y = GET_Y_LPARAM(lp);
    if (msg == WM_MOUSEMOVE) {
        // TME_LEAVE is a one-shot request: Windows posts one WM_MOUSELEAVE and then stops
        // tracking. It is therefore made again whenever the pointer comes back, and not on every
        // move.
        if (!m_mouseInside) {
            TRACKMOUSEEVENT tme{};
            tme.cbSize = sizeof(tme);
            tme.dwFlags = TME_LEAVE;
            tme.hwndTrack = m_hwnd;
            TrackMouseEvent(&tme);
        }
        m_mouseInside = true;
        m_mouseX = x;
        m_mouseY = y;
    }
    if (msg == WM_LBUTTONDOWN && m_autoFocus)
        SetFocus(m_hwnd);
    MouseEvent e(act | static_cast<unsigned>(wp & 0xFFFF), x, y, (wp & MK_CONTROL) != 0);
    // Handlers run inside raise and can change the viewer's state, so m_alive is read after the
    // call and not before it.
    if (raise(e) || !m_alive)
        return;
    toolMouse(msg, x, y, static_cast<unsigned>(wp & 0xFFFF));
}

// Input is offered in a fixed order: to the form fields when no tool mode is set, then to the
// current tool, and last to the link under the pointer. A link is followed on release, and only if
// the press before it also got this far.
void ViewerImpl::toolMouse(UINT msg, int x, int y, unsigned keys)
{
    if (m_toolMode == SX::Viewer::tool_mode_none && m_active.formsEnabled &&
        (msg == WM_LBUTTONDOWN || msg == WM_LBUTTONUP || msg == WM_LBUTTONDBLCLK)) {
        m_forms.setWindow(m_hwnd);
        if (m_forms.mouse(msg, QPointF(x, y), keys)) {
            // A click taken by the form forgets the pending press, so the release that follows
            // cannot also open a link beneath the field.
            m_pressed = false;
            return;
        }
    }
    if (m_toolMode != SX::Viewer::tool_mode_none) {
        m_pressed = false;
        toolInput(msg, x, y, keys);
        return;
    }
    if (msg == WM_LBUTTONDOWN) {
        m_pressed = true;
        m_pressX = x;
        m_pressY = y;
        return;
    }
    if (msg != WM_LBUTTONUP || !m_pressed)
        return;
    m_pressed = false;
    // Up to 3 pixels of movement on each axis still make a click. A press at (100, 100) released
    // at (103, 97) follows the link; released at (104, 100) it does not.
    if (std::abs(x - m_pressX) > 3 || std::abs(y - m_pressY) > 3)
        return;
    const SX::sx_point c{static_cast<double>(x + m_hoff), static_cast<double>(y + m_voff)};
    const int page = m_canvas.PageAtPoint(c);
    if (page < 0)
        return;
    const double k = 1.0 / scale();
    // Links are looked up in unscaled page units, so the page's origin is taken off and the scale
    // divided out. At scale 2, with the page starting at canvas x 50, a click at canvas x 250
    // gives (250 - 50) * 0.5 = 100.
    SX::ILinkItem* link = linkAt(page, (c.x - m_rects[page].x()) * k, (c.y - m_rects[page].y()) * k);
    if (!link)
        return;
    LinkEvent e(link);
    const bool cancelled = raise(e);
    if (!cancelled && m_alive && m_followLinks)
        followLink(link);
    // The reference from linkAt is held over the event and the jump, and given back whether or not
    // a handler cancelled.
    link->Release();
}

// Returns a new item that the caller must release, or null when there is no document, no link at
// the point, or a local link without a target page. Where links overlap, the first in the page's
// list wins.
SX::ILinkItem* ViewerImpl::linkAt(int page, double x, double y)
{
    if (!m_core)
        return nullptr;
    DocLock lock(*m_core);
    SX::ILinkItem* found = nullptr;
    bool local = false;
    int target = -1;
    float tx = 0, ty = 0;
    std::string uri;
    bool hit = false;
    fzCall([&](fz_context* c) {
        fz_page* p = nullptr;
        fz_link* links = nullptr;
        // fz_try is built on setjmp, so locals changed inside it may hold old values after an
        // error. fz_var keeps both pointers current for the drops in fz_always.
        fz_var(p);
        fz_var(links);
        fz_try(c)
        {
            fz_document* doc = reinterpret_cast<fz_document*>(m_core->doc());
            p = fz_load_page(c, doc, page);
            links = fz_load_links(c, p);
            for (fz_link* l = links; l; l = l->next) {
                if (!l->uri || !fz_is_point_inside_rect(fz_make_point(static_cast<float>(x), static_cast<float>(y)), l->rect))
                    continue;
                hit = true;
                // The address is copied because l->uri belongs to the link list, which is dropped
                // before the lambda ends.
                uri = l->uri;
                local = !fz_is_external_link(c, l->uri);
                if (local) {
                    fz_location loc = fz_resolve_link(c, doc, l->uri, &tx, &ty);
                    target = fz_page_number_from_location(c, doc, loc);
                }
                break;
            }
        }
        fz_always(c)
        {
            fz_drop_link(c, links);
            fz_drop_page(c, p);
        }
        fz_catch(c)
        {
            fz_rethrow(c);
        }
    });
    if (!hit)
        return nullptr;
    // A local link that resolves to a negative page number is treated as no link, which also keeps
    // the unsigned cast below from turning -1 into a huge index.
    if (local && target < 0)
        return nullptr;
    found = new LinkItem(local, local ? static_cast<unsigned>(target) : 0, std::isfinite(tx) ? tx : 0,
                         std::isfinite(ty) ? ty : 0, local ? std::wstring() : QString::fromUtf8(uri.c_str()).toStdWString());
    return found;
}

// Local links stay in the canvas. Others go to the desktop only with an http, https or mailto
// scheme; a file: link, for example, is just logged.
void ViewerImpl::followLink(SX::ILinkItem* link)
{
    if (link->get_IsLocal()) {
        m_canvas.GotoLink(link);
        return;
    }
    SX::IString* s = link->get_URI();
    const QString uri = QString::fromWCharArray(s->get_Buffer(), static_cast<int>(s->get_Length()));
    s->Release();
    const QUrl url(uri);
    const QString scheme = url.scheme().toLower();
    if (url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https") ||
                          scheme == QLatin1String("mailto")))
        QDesktopServices::openUrl(url);
    else
        Log::write(Log::Warning, QStringLiteral("link not opened: %1").arg(uri));
}

// A key press passes down a chain until something takes it: event handlers, the open text editor,
// the form fields for Tab, a running drag for Escape, and at last scrolling. A key release raises
// its event and goes no further.
void ViewerImpl::key(UINT msg, WPARAM wp, LPARAM lp)
{
    KeyState k;
    k.key = static_cast<unsigned char>(wp & 0xFF);
    k.pressed = msg == WM_KEYDOWN;
    // The low word of lParam is the repeat count; a count of 0 is reported as 1.
    k.repeat = std::max(1u, static_cast<unsigned>(lp & 0xFFFF));
    k.shift = GetKeyState(VK_SHIFT) < 0;
    k.ctrl = GetKeyState(VK_CONTROL) < 0;
    k.alt = GetKeyState(VK_MENU) < 0;
    k.rightCtrl = GetKeyState(VK_RCONTROL) < 0;
    k.rightAlt = GetKeyState(VK_RMENU) < 0;
    KeyEvent e(k);
    const bool cancelled = raise(e);
    // Only a press sets or clears this, so the release of the same key does not overwrite what its
    // press decided.
    if (k.pressed)
        m_dropChar = cancelled;
    if (cancelled || !m_alive || !k.pressed)
        return;
    if (TextEditor* editor = currentTool()->activeEditor()) {
        // Editing can end the viewer as well, so m_alive is tested even when the editor did not
        // take the key.
        if (editor->key(k.key, k.shift, k.ctrl) || !m_alive)
            return;
    }
    // Tab on the page goes into the form's fields.
    if (k.key == VK_TAB && !k.ctrl && !k.alt && m_toolMode == SX::Viewer::tool_mode_none && m_active.formsEnabled) {
        m_forms.setWindow(m_hwnd);
        if (m_forms.enterFields(m_current, k.shift))
            return;
    }
    if (k.key == VK_ESCAPE && currentTool()->dragging()) {
        currentTool()->cancelGesture();
        return;
    }
    viewerKey(k.key, k.ctrl);
}

void ViewerImpl::viewerKey(int vk, bool)
{
    if (m_sizes.empty())
        return;
    // keyStep is given for 96 dpi and scaled to the real resolution: a step of 40 at 144 dpi moves
    // 60 pixels.
    const int step = static_cast<int>(std::lround(m_active.keyStep * m_active.resolution / 96.0));
    switch (vk) {
    case VK_UP: scrollTo(m_hoff, m_voff - step, true); break;
    case VK_DOWN: scrollTo(m_hoff, m_voff + step, true); break;
    case VK_LEFT: scrollTo(m_hoff - step, m_voff, true); break;
    case VK_RIGHT: scrollTo(m_hoff + step, m_voff, true); break;
    // A page move is one step short of the window height, so a strip of the old view stays
    // visible: 800 pixels with a step of 60 move 740. The minimum of 1 keeps the direction right
    // in a window lower than the step.
    case VK_PRIOR: scrollTo(m_hoff, m_voff - std::max(1, m_wh - step), true); break;
    case VK_NEXT: scrollTo(m_hoff, m_voff + std::max(1, m_wh - step), true); break;
    case VK_HOME:
    case VK_END: {
        if (raisePlain(SX::viewer_event_set_page) || !m_alive)
            return;
        scrollTo(m_hoff, vk == VK_HOME ? 0 : m_ch, true);
        break;
    }
    default: break;
    }
}

void ViewerImpl::wheel(WPARAM wp, LPARAM lp)
{
    if (!(GET_KEYSTATE_WPARAM(wp) & MK_CONTROL) || !m_ctrlWheelZoom)
        return;
    POINT pt{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
    // Wheel messages carry screen coordinates, unlike the other mouse messages, so the point is
    // converted before it is reported or used as the zoom centre.
    ScreenToClient(m_hwnd, &pt);
    MouseEvent e(SX::mouse_act_wheel | GET_KEYSTATE_WPARAM(wp), pt.x, pt.y, true);
    if (raise(e) || !m_alive)
        return;
    if (raisePlain(SX::viewer_event_scroll_canvas) || !m_alive)
        return;
    const double percent = m_zoom * 100.0;
    const double step = 25.0;
    // Zoom moves to the next multiple of 25 percent: from 110 it goes up to 125 or down to 100.
    // The 1e-9 absorbs rounding, so a zoom stored as just under 100 counts as 100 and goes up to
    // 125.
    double next = GET_WHEEL_DELTA_WPARAM(wp) > 0 ? (std::floor(percent / step + 1e-9) + 1) * step
                                                 : (std::ceil(percent / step - 1e-9) - 1) * step;
    // Going down from 25 percent would give 0, which the lower bound turns into 10.
    next = std::clamp(next, 10.0, 1000.0);
    setZoomAbout(next / 100.0, pt.x, pt.y);
}

// Mouse messages of a tool mode go to the tool current now. A press whose start activity made
// a handler switch the mode is handed to the new tool as if it had just arrived.
void ViewerImpl::toolInput(UINT msg, int x, int y, unsigned keys)
{
    MouseInput in;
    in.view = QPointF(x, y);
    in.keys = keys;
    // Double clicks are reported, triple clicks are not: a press close in time and place after
    // a double click is the third click.
    if (msg == WM_LBUTTONDOWN && m_dblClick.isValid()) {
        // The system metrics give the full size of the double-click area, centred on the click, so
        // half of it is allowed on each side.
        const int dx = GetSystemMetrics(SM_CXDOUBLECLK) / 2, dy = GetSystemMetrics(SM_CYDOUBLECLK) / 2;
        if (m_dblClick.elapsed() <= static_cast<qint64>(GetDoubleClickTime()) && std::abs(x - m_dblClickAt.x()) <= dx &&
            std::abs(y - m_dblClickAt.y()) <= dy)
            in.clicks = 3;
        // The mark is used up by the next press whether or not it matched, so one double click
        // yields at most one triple click.
        m_dblClick.invalidate();
    }
    if (msg == WM_LBUTTONDBLCLK) {
        in.clicks = 2;
        m_dblClick.start();
        m_dblClickAt = QPoint(x, y);
    }
    switch (msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        // The press is repeated only if the tool asked for it and the current tool really changed.
        // The limit of 8 ends a chain of handlers that keep switching modes.
        for (int hops = 0; hops < 8 && m_alive && m_toolMode != SX::Viewer::tool_mode_none; ++hops) {
            Tool* t = currentTool();
            // The comma expression makes a double click always count as handled, so it is never
            // passed to a second tool.
            const bool handOver = msg == WM_LBUTTONDBLCLK ? (t->doubleClick(in), false) : t->press(in);
            if (!handOver || !m_alive || currentTool() == t)
                break;
        }
        break;
    case WM_MOUSEMOVE: currentTool()->move(in); break;
    case WM_LBUTTONUP: currentTool()->release(in); break;
    default: break;
    }
}

int ViewerImpl::pageAtView(QPointF view) const
{
    const double cx = view.x() + m_hoff, cy = view.y() + m_voff;
    for (size_t i = 0; i < m_rects.size(); ++i) {
        const QRect& r = m_rects[i];
        // The right and bottom edges are left out, so pages that touch never share a point. A
        // point between pages gives -1.
        if (!collapsed(i) && cx >= r.x() && cy >= r.y() && cx < r.x() + r.width() && cy < r.y() + r.height())
            return static_cast<int>(i);
    }
    return -1;
}

// Undoes pageToView. A bad page index gives (0, 0), which is also a real point, so callers have to
// check the page themselves.
QPointF ViewerImpl::viewToPage(int page, QPointF view) const
{
    if (page < 0 || static_cast<size_t>(page) >= m_rects.size())
        return QPointF();
    const double k = 1.0 / scale();
    return QPointF((view.x() + m_hoff - m_rects[page].x()) * k, (view.y() + m_voff - m_rects[page].y()) * k);
}

QPointF ViewerImpl::pageToView(int page, QPointF point) const
{
    if (page < 0 || static_cast<size_t>(page) >= m_rects.size())
        return QPointF();
    const double s = scale();
    // At scale 1.5, a page at canvas x 20 scrolled by 30 shows page x 100 at view x 20 + 150 - 30
    // = 140.
    return QPointF(m_rects[page].x() + point.x() * s - m_hoff, m_rects[page].y() + point.y() * s - m_voff);
}

SX::PDF::IPage* ViewerImpl::pageObject(unsigned index)
{
    if (!m_viewable || index >= m_sizes.size())
        return nullptr;
    SX::PDF::IDocument* doc = m_viewable->get_Document();
    if (!doc)
        return nullptr;
    SX::PDF::IPages* pages = doc->get_Pages();
    // The index is checked against the document's own count as well as m_sizes, since the two are
    // kept separately.
    SX::PDF::IPage* page = index < pages->get_Count() ? pages->Item(index) : nullptr;
    doc->Release();
    return page;
}

void ViewerImpl::captureMouse(bool on)
{
    if (!m_hwnd || on == m_captured)
        return;
    m_captured = on;
    if (on) {
        SetCapture(m_hwnd);
    } else {
        // ReleaseCapture sends WM_CAPTURECHANGED before it returns. The flag is up for just that
        // time, marking the loss of capture as the viewer's own doing.
        m_releasingCapture = true;
        ReleaseCapture();
        m_releasingCapture = false;
    }
}

// Characters come back in stream order. Each one also carries its line, counted through all text
// blocks of the page, and its place in that line's logical order.
std::vector<PageChar> ViewerImpl::pageChars(int page)
{
    std::vector<PageChar> out;
    if (!m_core || page < 0 || static_cast<size_t>(page) >= m_sizes.size())
        return out;
    // As the search reads it: a file's actual text is what its glyphs copy as.
    fz_matrix ctm = fz_identity;
    fz_stext_page* text = readPageText(*m_core, static_cast<unsigned>(page), &ctm);
    if (!text)
        return out;
    try {
        int line = 0;
        for (fz_stext_block* b = text->first_block; b; b = b->next) {
            if (b->type != FZ_STEXT_BLOCK_TEXT)
                continue;
            for (fz_stext_line* l = b->u.t.first_line; l; l = l->next, ++line) {
                const size_t first = out.size();
                for (fz_stext_char* ch = l->first_char; ch; ch = ch->next) {
                    PageChar t;
                    t.quad = {{ch->quad.ul.x, ch->quad.ul.y}, {ch->quad.ur.x, ch->quad.ur.y},
                              {ch->quad.ll.x, ch->quad.ll.y}, {ch->quad.lr.x, ch->quad.lr.y}};
                    t.c = static_cast<wchar_t>(ch->c);
                    t.line = line;
                    out.push_back(t);
                }
                const std::vector<LineChar> logical = logicalLine(l);
                // The stream index counts from the start of the line, so the line's first position
                // in the result is added. For a line starting at 40, stream index 2 in logical
                // place 0 sets the order of entry 42 to 0.
                for (size_t k = 0; k < logical.size(); ++k)
                    out[first + static_cast<size_t>(logical[k].stream)].order = static_cast<int>(k);
            }
        }
    } catch (...) {
        // The text page is a plain C object with no destructor, so a failed allocation in the
        // loops has to drop it here before passing the error on.
        fz_drop_stext_page(ctx(), text);
        throw;
    }
    fz_drop_stext_page(ctx(), text);
    return out;
}

void ViewerImpl::setTextMarking(int page, const std::vector<SX::sx_quad>& quads, const std::wstring& text)
{
    const bool empty = quads.empty() || page < 0;
    // Clearing a marking that is already clear causes no repaint and no event. A page of -1 stands
    // for no marking.
    if (empty && m_textPage < 0)
        return;
    m_textQuads = empty ? std::vector<SX::sx_quad>() : quads;
    m_textPage = empty ? -1 : page;
    m_text = empty ? std::wstring() : text;
    repaint();
    if (!m_quietText)
        raisePlain(SX::viewer_event_change_marking);
}

// viewArea goes in as the wanted area and comes out cut down to the page and the window, which is
// where the returned image belongs. It may already be changed when the image is empty.
QImage ViewerImpl::renderNow(int page, QRect* viewArea)
{
    if (!m_core || page < 0 || static_cast<size_t>(page) >= m_rects.size() || collapsed(static_cast<size_t>(page)))
        return QImage();
    const QRect vr = m_rects[page].translated(-m_hoff, -m_voff);
    *viewArea = viewArea->intersected(vr).intersected(QRect(0, 0, m_ww, m_wh));
    if (viewArea->isEmpty())
        return QImage();
    unsigned char rgba[4];
    colorToRgba(&m_active.page, rgba);
    // A change moves the structure generation on before the viewer's relayout catches up; the
    // edited page is drawn from the document as it is now.
    uint64_t gen;
    {
        // The lock covers only the reading of the generation and is free again before rendering
        // starts.
        std::lock_guard<std::recursive_mutex> lock(m_core->mutex);
        gen = m_core->structGen;
    }
    return renderPageArea(m_core, gen, page, scale(), viewArea->translated(-vr.topLeft()), rgba,
                          m_settings.drawOptions.load());
}

void ViewerImpl::paintQuads(QPainter& p, const QRect& vr, const std::vector<SX::sx_quad>& quads)
{
    const double s = scale();
    QColor mark = qcolor(m_active.marking);
    mark.setAlpha(89);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    for (const SX::sx_quad& q : quads) {
        QPolygonF poly;
        // Corners are stored row by row, upper left, upper right, lower left, lower right, as
        // pageChars fills them. Taking p4 before p3 walks round the outline; in stored order the
        // sides would cross.
        for (const SX::sx_point& pt : {q.p1, q.p2, q.p4, q.p3})
            poly << QPointF(vr.x() + pt.x * s, vr.y() + pt.y * s);
        QPainterPath path;
        path.addPolygon(poly);
        p.fillPath(path, mark);
    }
    p.restore();
}

} // namespace viewing
} // namespace pdfcore
