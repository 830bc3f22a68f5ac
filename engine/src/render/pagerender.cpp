#include "pagerender.h"

#include "bitmap.h"

#include "../core/root.h"
#include "../annot/form.h"
#include "../fonts/cjkloader.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace pdfcore {

PageLists::~PageLists()
{
    if (!content && !annots && !widgets)
        return;
    try {
        fz_context* c = ctx();
        fz_drop_display_list(c, content);
        fz_drop_display_list(c, annots);
        fz_drop_display_list(c, widgets);
    } catch (...) {
    }
}

namespace {

void buildLists(DocCore& core, pdf_obj* pageObj, PageRecord& rec)
{
    pdf_document* doc = core.doc();
    fz_display_list* lists[3] = {nullptr, nullptr, nullptr};
    int errors = 0, annotErrors = 0;
    fz_rect box;
    fz_matrix ctm;
    int pageIndex = -1;
    takeBuiltinCjkFallback();
    fzCall([&](fz_context* c) {
        pdf_page* page = nullptr;
        fz_device* dev = nullptr;
        fz_var(page);
        fz_var(dev);
        fz_try(c)
        {
            // Looked up first: a repair of the tree changes what the page inherits.
            const int index = pageNumber(c, core, pageObj);
            if (index < 0)
                fz_throw(c, FZ_ERROR_GENERIC, "page not in the page tree");
            pageGeometry(c, pageObj, &box, &ctm);
            pageIndex = index;
            page = pdf_load_page(c, doc, index);
            fz_rect mubox;
            fz_matrix muctm;
            pdf_page_transform(c, page, &mubox, &muctm);
            const fz_matrix toUser = fz_invert_matrix(muctm);
            // Pages without annotations need no annotation or widget lists.
            const int layerCount = pdf_array_len(c, pdf_dict_get(c, pageObj, PDF_NAME(Annots))) > 0 ? 3 : 1;
            for (int layer = 0; layer < layerCount; ++layer) {
                fz_cookie cookie = {};
                lists[layer] = fz_new_display_list(c, box);
                dev = fz_new_list_device(c, lists[layer]);
                if (layer == 0)
                    pdf_run_page_contents(c, page, dev, toUser, &cookie);
                else if (layer == 1)
                    pdf_run_page_annots(c, page, dev, toUser, &cookie);
                else
                    pdf_run_page_widgets(c, page, dev, toUser, &cookie);
                fz_close_device(c, dev);
                fz_drop_device(c, dev);
                dev = nullptr;
                if (layer == 0)
                    errors = cookie.errors;
                else
                    annotErrors += cookie.errors;
            }
        }
        fz_always(c)
        {
            fz_drop_device(c, dev);
            fz_drop_page(c, reinterpret_cast<fz_page*>(page));
        }
        fz_catch(c)
        {
            for (fz_display_list*& l : lists) {
                fz_drop_display_list(c, l);
                l = nullptr;
            }
            fz_rethrow(c);
        }
    });
    // Fonts load while the lists are recorded: a built-in CJK face standing in is told once.
    if (takeBuiltinCjkFallback() && !core.cjkFallbackReported) {
        core.cjkFallbackReported = true;
        core.raise(SX::doc_event_cjk_font, pageIndex);
    }
    core.dropLists(rec);
    rec.content = lists[0];
    rec.annots = lists[1];
    rec.widgets = lists[2];
    rec.box = box;
    rec.ctm = ctm;
    rec.listGen = rec.gen;
    rec.contentErrors = errors;
    rec.annotErrors = annotErrors;
    rec.errorsLogged = false;
}

} // namespace

void acquirePageLists(DocCore& core, pdf_obj* pageObj, int num, PageLists* out)
{
    // Without a password that opens it, the content cannot be decrypted.
    if (core.security.encrypted && core.security.needsPassword && !core.security.userOk)
        fail(SX::SxErrorPermDenied, "the document is locked by its password");
    PageRecord& rec = core.records[num];
    if (rec.listGen != rec.gen || !rec.content) {
        buildLists(core, pageObj, rec);
        core.listOrder.remove(num);
        core.listOrder.push_back(num);
        const size_t limit = static_cast<size_t>(std::max(1, config().dlistCachePages));
        while (core.listOrder.size() > limit) {
            const int victim = core.listOrder.front();
            core.listOrder.pop_front();
            auto it = core.records.find(victim);
            if (it != core.records.end())
                core.dropLists(it->second);
        }
    } else {
        core.listOrder.remove(num);
        core.listOrder.push_back(num);
    }
    fz_context* c = ctx();
    out->content = fz_keep_display_list(c, rec.content);
    out->annots = fz_keep_display_list(c, rec.annots);
    out->widgets = fz_keep_display_list(c, rec.widgets);
    out->box = rec.box;
    out->ctm = rec.ctm;
    out->contentErrors = rec.contentErrors;
    out->annotErrors = rec.annotErrors;
}

LineArtSmoothing::LineArtSmoothing(unsigned drawOptions) : m_ctx(ctx()), m_saved(fz_graphics_aa_level(m_ctx))
{
    if (!(drawOptions & SX::draw_opt_allow_smooth_lines))
        fz_set_graphics_aa_level(m_ctx, 0);
}

LineArtSmoothing::~LineArtSmoothing()
{
    fz_set_graphics_aa_level(m_ctx, m_saved);
}

void colorToRgba(const SX::sx_color* color, unsigned char rgba[4])
{
    rgba[0] = rgba[1] = rgba[2] = rgba[3] = 0;
    if (!color)
        return;
    auto f = [&](int i) {
        float v;
        std::memcpy(&v, color->data + i * 4, 4);
        if (!(v > 0))
            v = 0;
        if (v > 1)
            v = 1;
        return static_cast<unsigned char>(std::lround(v * 255));
    };
    const uint8_t* d = color->data;
    switch (color->tag) {
    case SX::color_i_g: rgba[0] = rgba[1] = rgba[2] = d[0]; rgba[3] = 255; break;
    case SX::color_ti_rgb: rgba[0] = d[0]; rgba[1] = d[1]; rgba[2] = d[2]; rgba[3] = 255; break;
    case SX::color_ti_rgba: rgba[0] = d[0]; rgba[1] = d[1]; rgba[2] = d[2]; rgba[3] = d[3]; break;
    case SX::color_ti_cmyk:
        for (int i = 0; i < 3; ++i)
            rgba[i] = static_cast<unsigned char>(255 - std::min(255, d[i] + d[3]));
        rgba[3] = 255;
        break;
    case SX::color_tf_g: rgba[0] = rgba[1] = rgba[2] = f(0); rgba[3] = 255; break;
    case SX::color_tf_rgb: rgba[0] = f(0); rgba[1] = f(1); rgba[2] = f(2); rgba[3] = 255; break;
    case SX::color_tf_rgba: rgba[0] = f(0); rgba[1] = f(1); rgba[2] = f(2); rgba[3] = f(3); break;
    case SX::color_f_cmyk:
        for (int i = 0; i < 3; ++i)
            rgba[i] = static_cast<unsigned char>(255 - std::min(255, f(i) + f(3)));
        rgba[3] = 255;
        break;
    default: break;
    }
}

fz_pixmap* drawPageLists(const PageLists& lists, const unsigned char rgba[4], const fz_matrix& m, const fz_irect& area,
                         unsigned layers, fz_cookie* cookie, unsigned drawOptions, int* errors)
{
    fz_pixmap* pix = nullptr;
    fz_cookie own = {};
    if (!cookie)
        cookie = &own;
    const int before = cookie->errors;
    LineArtSmoothing smoothing(drawOptions);
    fzCall([&](fz_context* c) {
        fz_device* dev = nullptr;
        fz_var(dev);
        fz_try(c)
        {
            pix = fz_new_pixmap_with_bbox(c, fz_device_rgb(c), area, nullptr, 1);
            if (rgba[0] == 255 && rgba[1] == 255 && rgba[2] == 255 && rgba[3] == 255) {
                fz_clear_pixmap_with_value(c, pix, 255);
            } else {
                // Premultiplied while MuPDF draws.
                const unsigned a = rgba[3];
                const unsigned char px[4] = {static_cast<unsigned char>(rgba[0] * a / 255),
                                             static_cast<unsigned char>(rgba[1] * a / 255),
                                             static_cast<unsigned char>(rgba[2] * a / 255),
                                             static_cast<unsigned char>(a)};
                unsigned char* s = pix->samples;
                const size_t count = static_cast<size_t>(pix->w) * pix->h;
                for (size_t i = 0; i < count; ++i, s += 4)
                    std::memcpy(s, px, 4);
            }
            dev = fz_new_draw_device(c, fz_identity, pix);
            const struct {
                unsigned flag;
                fz_display_list* list;
            } layerLists[] = {{SX::copy_page_content, lists.content},
                              {SX::copy_annots, lists.annots},
                              {SX::copy_form_fields, lists.widgets}};
            for (const auto& l : layerLists)
                if ((layers & l.flag) && l.list && !cookie->abort)
                    fz_run_display_list(c, l.list, dev, m, fz_infinite_rect, cookie);
            fz_close_device(c, dev);
        }
        fz_always(c)
        {
            fz_drop_device(c, dev);
        }
        fz_catch(c)
        {
            fz_drop_pixmap(c, pix);
            pix = nullptr;
            fz_rethrow(c);
        }
    });
    if (errors) {
        *errors = cookie->errors - before;
        if (layers & SX::copy_page_content)
            *errors += lists.contentErrors;
        if (layers & (SX::copy_annots | SX::copy_form_fields))
            *errors += lists.annotErrors;
    }
    return pix;
}

SX::Graphics::IBitmapData* renderPageLists(const PageLists& lists, const SX::sx_color& background,
                                           const SX::sx_matrix& matrix, unsigned drawFlags,
                                           const std::vector<FieldBox>* fields, unsigned drawOptions,
                                           int highlightMode)
{
    const unsigned layers = (drawFlags & (SX::copy_page_content | SX::copy_annots | SX::copy_form_fields))
                                ? drawFlags
                                : (SX::copy_page_content | SX::copy_annots | SX::copy_form_fields);
    const fz_matrix m = toFz(matrix);
    for (float v : {m.a, m.b, m.c, m.d, m.e, m.f})
        if (!std::isfinite(v))
            fail(SX::SxErrorInvalidParam, "matrix is not finite");
    fz_irect area = fz_round_rect(fz_transform_rect(lists.box, m));
    if (area.x1 <= area.x0)
        area.x1 = area.x0 + 1;
    if (area.y1 <= area.y0)
        area.y1 = area.y0 + 1;
    const double bytes = 4.0 * (static_cast<double>(area.x1) - area.x0) * (static_cast<double>(area.y1) - area.y0);
    if (bytes > 2147483648.0)
        fail(SX::SxErrorOutOfMemory, "bitmap too large");
    unsigned char bg[4];
    colorToRgba(&background, bg);
    int errors = 0;
    fz_pixmap* pix = drawPageLists(lists, bg, m, area, layers, nullptr, drawOptions, &errors);
    if (errors > 0 && (drawOptions & SX::draw_opt_fail_if_err)) {
        fz_drop_pixmap(ctx(), pix);
        fail(SX::SxErrorInvalidFormat, "the page has errors in what it draws");
    }
    const double scale = std::sqrt(std::fabs(static_cast<double>(m.a) * m.d - static_cast<double>(m.b) * m.c));
    if (fields && (layers & SX::copy_form_fields)) {
        try {
            paintFieldHighlights(pix, *fields, fz_concat(fz_invert_matrix(lists.ctm), m), drawOptions, highlightMode,
                                 scale * 72.0 / 96.0);
        } catch (...) {
            fz_drop_pixmap(ctx(), pix);
            throw;
        }
    }
    if (bg[3] != 255)
        unpremultiply(pix->samples, static_cast<size_t>(pix->w) * pix->h);
    return new Bitmap(pix, SX::PixelFormat_RGBA, 72.0 * scale);
}

} // namespace pdfcore
