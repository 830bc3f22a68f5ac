// One page of a document: its content, boxes, rotation, tag and drawing.
#include "document.h"

#include "../annot/annots.h"
#include "../annot/form.h"
#include "../content/richcontent.h"
#include "../fonts/fontlist.h"
#include "../render/bitmap.h"
#include "../render/pagerender.h"

#include <algorithm>
#include <cmath>

namespace pdfcore {

namespace {

// setBox relies on this before its sign test: a NaN width compares false with "width < 0" and
// would slip through to the page dictionary.
void checkFinite(std::initializer_list<double> values)
{
    for (double v : values)
        if (!std::isfinite(v))
            fail(SX::SxErrorInvalidParam, "value is not finite");
}

} // namespace

// ---- page

PageImpl::PageImpl(std::shared_ptr<DocCore> core, pdf_obj* obj, int num)
    : CoreObject(std::move(core)), m_obj(pdf_keep_obj(ctx(), obj)), m_num(num)
{
}

// Gives back the reference the constructor took with pdf_keep_obj. An exception leaving a
// destructor ends the program, hence the empty catch.
PageImpl::~PageImpl()
{
    try {
        pdf_drop_obj(ctx(), m_obj);
    } catch (...) {
    }
}

// Takes this wrapper out of the core's tables and, when possible, the page's content model with
// it.
void PageImpl::detach()
{
    auto it = m_core->pageWrappers.find(m_num);
    // The entry goes only while it still points here; erasing by number alone could remove another
    // wrapper registered for the same page.
    if (it != m_core->pageWrappers.end() && it->second == this)
        m_core->pageWrappers.erase(it);
    // A model that holds nothing the file does not (no edit written, no hidden object) goes with
    // the page's last wrapper, so that reading every page keeps no models. One that someone still
    // holds stays the page's model: a second model of the page would not see the first one's objects.
    auto content = m_core->contents.find(pdf_to_num(ctx(), m_obj));
    // A count of 1 means that the table's own reference is the last one, so Release ends the model
    // and the entry must go right after it.
    if (content != m_core->contents.end() && !content->second->holdsState() && content->second->refCount() == 1) {
        content->second->Release();
        m_core->contents.erase(content);
    }
}

// A wrapper can outlive its page while a caller holds it. Call this under the document lock, as
// PAGE_OP does, so that the flag cannot change between the test and the work.
void PageImpl::checkAlive()
{
    if (m_deleted)
        fail(SX::SxErrorInvalidUse, "the page was deleted");
}

// Expands to two statements, and the lock lasts until the end of the enclosing block: use it once
// per block, and not as the unbraced body of an if.
#define PAGE_OP() \
    DocLock lock(*m_core); \
    checkAlive()

// Replays the recorded lists into a device that only gathers bounds, so the box comes out in the
// space lists.ctm leads to. It works from the lists alone, which lets RecognizeContentBox call it
// after giving up the document lock.
fz_rect listsContentBox(const PageLists& lists)
{
    if (lists.contentErrors > 0)
        fail(SX::SxErrorInvalidFormat, "the page content cannot be read");
    fz_rect r = fz_empty_rect;
    fzCall([&](fz_context* c) {
        fz_device* dev = fz_new_bbox_device(c, &r);
        fz_try(c)
        {
            // A page without content or annotations has no list of that kind.
            if (lists.content)
                fz_run_display_list(c, lists.content, dev, lists.ctm, fz_infinite_rect, nullptr);
            if (lists.annots)
                fz_run_display_list(c, lists.annots, dev, lists.ctm, fz_infinite_rect, nullptr);
            // Closing may throw, so it belongs inside the try; the drop in fz_always runs either
            // way.
            fz_close_device(c, dev);
        }
        fz_always(c)
        {
            fz_drop_device(c, dev);
        }
        fz_catch(c)
        {
            fz_rethrow(c);
        }
    });
    return r;
}

// Builds a new model whose one reference passes to the caller; on failure it is released here. The
// model gets the inverse of ctm, to lead from shown coordinates back to those of the content
// stream. Reading can write to the file's objects: a page without usable /Resources receives a
// dictionary.
RichContentImpl* readPageContent(pdf_document* doc, pdf_obj* page, int num, const fz_matrix& ctm,
                                 const std::shared_ptr<DocCore>& core)
{
    SX::sx_matrix inverse;
    invert(fromFz(ctm), &inverse);
    auto* content = new RichContentImpl(inverse, static_cast<unsigned>(num));
    content->source.core = core;
    try {
        fzCall([&](fz_context* c) {
            content->source.holder = pdf_keep_obj(c, page);
            pdf_obj* resources = pdf_dict_get_inheritable(c, page, PDF_NAME(Resources));
            if (!pdf_is_dict(c, resources)) {
                // Objects copied here need resources of the page's own.
                resources = pdf_dict_put_dict(c, page, PDF_NAME(Resources), 4);
            }
            // Dictionary lookups return borrowed references, so the model keeps its own on the
            // page and the resources.
            content->source.resources = pdf_keep_obj(c, resources);
            parseOwnedContent(c, doc, loadContents(c, pdf_dict_get(c, page, PDF_NAME(Contents))), resources, ctm,
                              content);
        });
    } catch (...) {
        content->Release();
        throw;
    }
    return content;
}

// Runs a page's content through probeContent without making a model; errors reach the caller
// through fzCall. The bytes are released on both paths.
void probePageContent(pdf_document* doc, pdf_obj* page)
{
    fzCall([&](fz_context* c) {
        // As readPageContent reads it: the same resources (made when missing), the same bytes.
        pdf_obj* resources = pdf_dict_get_inheritable(c, page, PDF_NAME(Resources));
        if (!pdf_is_dict(c, resources))
            resources = pdf_dict_put_dict(c, page, PDF_NAME(Resources), 4);
        fz_buffer* stream = loadContents(c, pdf_dict_get(c, page, PDF_NAME(Contents)));
        fz_try(c)
            probeContent(c, doc, stream, resources);
        fz_always(c)
            fz_drop_buffer(c, stream);
        fz_catch(c)
            fz_rethrow(c);
    });
}

// Each page has one model, stored in the core's table under its object number, and later calls
// return that same one. The table holds the reference the model was created with, which detach
// gives back.
SX::Content::IRichContent* PageImpl::GetRichContent(unsigned)
{
    return guarded("IPage::GetRichContent", [&]() -> SX::Content::IRichContent* {
        PAGE_OP();
        const int key = pdf_to_num(ctx(), m_obj);
        auto it = m_core->contents.find(key);
        if (it != m_core->contents.end()) {
            // The page may have been turned or resized since the model was read.
            m_core->followPageSpace(key, m_obj);
            return it->second;
        }
        PageLists lists;
        // The lists supply the matrix for the reader, and their error count stops unreadable
        // content before a model is made.
        acquirePageLists(*m_core, m_obj, m_num, &lists);
        if (lists.contentErrors > 0)
            fail(SX::SxErrorInvalidFormat, "the page content cannot be read");
        RichContentImpl* content = readPageContent(m_core->doc(), m_obj, m_num, lists.ctm, m_core);
        // Stored only after a complete read, so a failed call leaves no entry and the next one
        // tries again.
        m_core->contents[key] = content;
        return content;
    });
}

// Reports the bounds as origin and size: corners (10, 20) and (110, 70) give {10, 20, 100, 50}. A
// page that draws nothing, or whose bounds are infinite, gives four zeros.
void PageImpl::RecognizeContentBox(SX::sx_rect* box, unsigned)
{
    guarded("IPage::RecognizeContentBox", [&] {
        if (!box)
            fail(SX::SxErrorInvalidParam, "null rectangle");
        PageLists lists;
        {
            // The block limits the lock to fetching the lists; replaying them can take long and
            // runs without it.
            PAGE_OP();
            acquirePageLists(*m_core, m_obj, m_num, &lists);
        }
        const fz_rect r = listsContentBox(lists);
        if (fz_is_empty_rect(r) || fz_is_infinite_rect(r))
            *box = {0, 0, 0, 0};
        else
            *box = {r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0};
    });
}

namespace {

// Whether a page's content holds the marker of a shape: decoded piece by piece into chunk, as far
// as it decodes, nothing kept.
bool holdsShapes(fz_context* c, pdf_obj* contents, unsigned char* chunk, size_t size)
{
    static const char kMarker[] = "SxShape";
    // sizeof counts the closing zero byte, so m is 8 - 1 = 7.
    const size_t m = sizeof kMarker - 1;
    if (!pdf_is_stream(c, contents) && !pdf_is_array(c, contents))
        return false;
    bool found = false;
    fz_stream* stm = nullptr;
    // MuPDF errors return by longjmp; without fz_var, locals changed inside the try could hold
    // stale values after it.
    fz_var(found);
    fz_var(stm);
    fz_try(c)
    {
        stm = pdf_open_contents_stream(c, pdf_get_bound_document(c, contents), contents);
        size_t kept = 0; // the end of the piece before: a marker may straddle two
        for (;;) {
            // New bytes go behind those carried over. size must exceed m - 1, or there is no room
            // to read and the loop ends at once.
            const size_t n = fz_read(c, stm, chunk + kept, size - kept);
            if (n == 0)
                break;
            const size_t len = kept + n;
            if (std::search(chunk, chunk + len, kMarker, kMarker + m) != chunk + len) {
                found = true;
                break;
            }
            // Carrying m - 1 = 6 bytes is enough: if a piece ends in "SxSh" and the next begins
            // with "ape", the search sees them joined. A whole marker would already have been
            // found. The ranges can overlap when len is small, hence memmove.
            kept = std::min(len, m - 1);
            memmove(chunk, chunk + len - kept, kept);
        }
    }
    fz_always(c)
    {
        fz_drop_stream(c, stm);
    }
    fz_catch(c)
    {
        // Running out of memory says nothing about the content, so it must not pass for "no
        // marker". Other errors end the scan with the answer reached so far.
        if (fz_caught(c) == FZ_ERROR_MEMORY)
            fz_rethrow(c);
    }
    return found;
}

} // namespace

// Call before writing a new rotation or box, with the lock held. A page with shapes gets its model
// read while the old geometry still applies, so that followPageSpace can then carry it to the new
// one. Pages without the marker are remembered in shapeless and not scanned again. GetRichContent
// locks once more, which works because the document mutex is recursive.
void PageImpl::readShapesBeforeGeometryChange()
{
    if (m_core->contents.count(m_num) || m_core->shapeless.count(m_num))
        return;
    bool shapes = false;
    try {
        // Allocated outside fzCall, so a MuPDF error that jumps out of the scan cannot skip the
        // vector's destructor.
        std::vector<unsigned char> chunk(16384);
        fzCall([&](fz_context* c) {
            shapes = holdsShapes(c, pdf_dict_get(c, m_obj, PDF_NAME(Contents)), chunk.data(), chunk.size());
        });
        if (shapes)
            GetRichContent(0);
        else
            m_core->shapeless.insert(m_num);
    } catch (...) {
        // Content that cannot be read has no model to carry along.
    }
}

// The value may come from a parent node of the page tree. Multiples of 90 are brought into 0 to
// 270: -90 gives 270 and 450 gives 90. Other values are returned as stored.
int PageImpl::get_Rotation()
{
    return guarded("IPage::get_Rotation", [&]() -> int {
        PAGE_OP();
        int r = 0;
        fzCall([&](fz_context* c) { r = pdf_to_int(c, pdf_dict_get_inheritable(c, m_obj, PDF_NAME(Rotate))); });
        if (r % 90 == 0)
            r = ((r % 360) + 360) % 360;
        return r;
    });
}

// Writes to the page's own dictionary, which overrides an inherited rotation and leaves sibling
// pages alone.
void PageImpl::set_Rotation(int degrees)
{
    guarded("IPage::set_Rotation", [&] {
        PAGE_OP();
        int v = degrees;
        if (v % 90 == 0)
            v = ((v % 360) + 360) % 360;
        // The order matters: shapes are read under the old rotation, then the entry is written,
        // and only then do the caches and the model follow. Listeners are told last, when the page
        // is consistent again.
        readShapesBeforeGeometryChange();
        fzCall([&](fz_context* c) { pdf_dict_put_int(c, m_obj, PDF_NAME(Rotate), v); });
        m_core->pageChanged(m_num);
        m_core->followPageSpace(m_num, m_obj);
        m_core->changed(SX::doc_event_resize_page, index());
    });
}

// Looked up afresh each time, since inserting or removing pages shifts the position while the
// object number stays. Callers hold the lock.
int PageImpl::index()
{
    int i = -1;
    fzCall([&](fz_context* c) { i = pageNumber(c, *m_core, m_obj); });
    return i;
}

// Measures the box before the page matrix is applied, scaled by the page's unit: a box from 0 to
// 612 with unit 2 gives 1224. get_PageRect, by contrast, applies the matrix.
double PageImpl::get_Width()
{
    return guarded("IPage::get_Width", [&]() -> double {
        PAGE_OP();
        fz_rect b;
        fz_matrix m;
        float unit = 1;
        fzCall([&](fz_context* c) { pageGeometry(c, m_obj, &b, &m, &unit); });
        return (static_cast<double>(b.x1) - b.x0) * unit;
    });
}

double PageImpl::get_Height()
{
    return guarded("IPage::get_Height", [&]() -> double {
        PAGE_OP();
        fz_rect b;
        fz_matrix m;
        float unit = 1;
        fzCall([&](fz_context* c) { pageGeometry(c, m_obj, &b, &m, &unit); });
        return (static_cast<double>(b.y1) - b.y0) * unit;
    });
}

// Only the size comes from the transformed box; the origin is reported as 0, 0. A quarter turn in
// the matrix swaps the two sides.
void PageImpl::get_PageRect(SX::sx_rect* rect)
{
    guarded("IPage::get_PageRect", [&] {
        if (!rect)
            fail(SX::SxErrorInvalidParam, "null rectangle");
        PAGE_OP();
        fz_rect b;
        fz_matrix m;
        fzCall([&](fz_context* c) { pageGeometry(c, m_obj, &b, &m); });
        const fz_rect r = fz_transform_rect(b, m);
        *rect = {0, 0, static_cast<double>(r.x1) - r.x0, static_cast<double>(r.y1) - r.y0};
    });
}

// Chains the page matrix, the extra rotation, the scale and the offset, in that order. The offset
// comes last and is therefore in target units, not scaled by zoom. out is written only at the end,
// so a failed call leaves it untouched.
void PageImpl::GetPageMatrix(double zoom, int rotation, const SX::sx_point& offset, double dpi, SX::sx_matrix* out)
{
    guarded("IPage::GetPageMatrix", [&] {
        if (!out)
            fail(SX::SxErrorInvalidParam, "null matrix");
        checkFinite({zoom, dpi, offset.x, offset.y});
        PAGE_OP();
        fz_rect b;
        fz_matrix m;
        fzCall([&](fz_context* c) { pageGeometry(c, m_obj, &b, &m); });
        // Negative angles are folded first: -90 becomes 270, while 45 stays 45 and is refused.
        const int rot = ((rotation % 360) + 360) % 360;
        if (rot % 90 != 0)
            fail(SX::SxErrorInvalidParam, "rotation must be a multiple of 90");
        fz_matrix t = m;
        if (rot) {
            const fz_rect shown = fz_transform_rect(b, m);
            t = fz_concat(t, fz_rotate(static_cast<float>(rot)));
            const fz_rect turned = fz_transform_rect(shown, fz_rotate(static_cast<float>(rot)));
            // Turning moves the page off the origin, and this brings it back. A 612 by 792 page
            // turned by 90 spans x from -792 to 0, so it is shifted by 792 in x.
            t = fz_concat(t, fz_translate(-turned.x0, -turned.y0));
        }
        // Page units are 1/72 inch: zoom 2 at 144 dpi gives a scale of 4.
        const double s = zoom * dpi / 72.0;
        SX::sx_matrix result = fromFz(t);
        result = multiply(result, SX::sx_matrix{s, 0, 0, s, 0, 0});
        result = multiply(result, SX::sx_matrix{1, 0, 0, 1, offset.x, offset.y});
        *out = result;
    });
}

// Gathers all it needs from the document first, then renders from the lists and the field boxes.
SX::Graphics::IBitmapData* PageImpl::CopyToBitmap(const SX::sx_color& background, const SX::sx_matrix& matrix,
                                                  unsigned drawOptions, unsigned drawFlags)
{
    return guarded("IPage::CopyToBitmap", [&]() -> SX::Graphics::IBitmapData* {
        PageLists lists;
        std::vector<FieldBox> fields;
        acquirePageListsUnlocked(
            m_core,
            [&](DocCore& core) {
                // These checks stand in for PAGE_OP, which is not used here because the helper
                // runs this callback with the core.
                core.checkOpen();
                checkAlive();
                return m_obj;
            },
            &lists, nullptr,
            [&](DocCore&, pdf_obj*, int) {
                // Field boxes come from the page object, so they are collected here and not during
                // rendering; without a highlight option the vector stays empty.
                if (!(drawFlags & SX::copy_read_only) &&
                    (drawOptions & (SX::draw_opt_highlight_fields | SX::draw_opt_highlight_req_fields)))
                    fzCall([&](fz_context* c) { fields = fieldBoxes(c, m_obj); });
            });
        // A read-only copy is a single pixel of the background colour and ignores the matrix. It
        // comes after the lists are fetched, so a deleted page still fails.
        if (drawFlags & SX::copy_read_only) {
            unsigned char rgba[4];
            colorToRgba(&background, rgba);
            return new Bitmap(1, 1, 4, SX::PixelFormat_RGBA, 72.0, std::vector<unsigned char>(rgba, rgba + 4));
        }
        return renderPageLists(lists, background, matrix, drawFlags, &fields, drawOptions);
    });
}

namespace {

// Turns the file's two corners into origin and size: [10 20 110 220] gives {10, 20, 100, 200}.
SX::sx_rect boxOf(fz_context* c, pdf_obj* arr)
{
    const fz_rect r = pdf_to_rect(c, arr);
    return {r.x0, r.y0, static_cast<double>(r.x1) - r.x0, static_cast<double>(r.y1) - r.y0};
}

} // namespace

void PageImpl::get_MediaBox(SX::sx_rect* box)
{
    guarded("IPage::get_MediaBox", [&] {
        if (!box)
            fail(SX::SxErrorInvalidParam, "null rectangle");
        PAGE_OP();
        fzCall([&](fz_context* c) { *box = boxOf(c, pdf_dict_get_inheritable(c, m_obj, PDF_NAME(MediaBox))); });
    });
}

// Shared by both setters; what is the call name handed to guarded. The size becomes a far corner,
// so x 10 and width 100 store 10 and 110. The entry goes into the page's own dictionary, so pages
// that inherit the old box keep it.
void PageImpl::setBox(const char* what, pdf_obj* key, double x, double y, double width, double height)
{
    guarded(what, [&] {
        checkFinite({x, y, width, height});
        if (width < 0 || height < 0)
            fail(SX::SxErrorInvalidParam, "negative size");
        PAGE_OP();
        // Must precede the write, as in set_Rotation: the model has to be read in the old page
        // space.
        readShapesBeforeGeometryChange();
        fzCall([&](fz_context* c) {
            pdf_dict_put_rect(c, m_obj, key,
                              fz_make_rect(static_cast<float>(x), static_cast<float>(y), static_cast<float>(x + width),
                                           static_cast<float>(y + height)));
            if (key != PDF_NAME(MediaBox))
                return;
            // A page shown again after hiding must not stay behind its tiny own crop box.
            pdf_obj* crop = pdf_dict_get(c, m_obj, PDF_NAME(CropBox));
            // Only a crop box on the page itself is considered, not an inherited one. With a new
            // media box of 612 by 792, a crop box 0.5 wide is removed; a media box that is itself
            // under 1 unit leaves it in place.
            if (crop && width >= 1 && height >= 1) {
                const fz_rect r = pdf_to_rect(c, crop);
                if (r.x1 - r.x0 < 1 || r.y1 - r.y0 < 1)
                    pdf_dict_del(c, m_obj, PDF_NAME(CropBox));
            }
        });
        m_core->pageChanged(m_num);
        m_core->followPageSpace(m_num, m_obj);
        m_core->changed(SX::doc_event_resize_page, index());
    });
}

void PageImpl::SetMediaBox(double x, double y, double width, double height)
{
    setBox("IPage::SetMediaBox", PDF_NAME(MediaBox), x, y, width, height);
}

// Four zeros mean that no crop box is set here or on a parent node; the media box is not put in
// its place.
void PageImpl::get_CropBox(SX::sx_rect* box)
{
    guarded("IPage::get_CropBox", [&] {
        if (!box)
            fail(SX::SxErrorInvalidParam, "null rectangle");
        PAGE_OP();
        fzCall([&](fz_context* c) {
            pdf_obj* crop = pdf_dict_get_inheritable(c, m_obj, PDF_NAME(CropBox));
            *box = pdf_is_array(c, crop) ? boxOf(c, crop) : SX::sx_rect{0, 0, 0, 0};
        });
    });
}

void PageImpl::SetCropBox(double x, double y, double width, double height)
{
    setBox("IPage::SetCropBox", PDF_NAME(CropBox), x, y, width, height);
}

SX::IString* PageImpl::get_Tag()
{
    return guarded("IPage::get_Tag", [&]() -> SX::IString* {
        PAGE_OP();
        std::wstring text;
        fzCall([&](fz_context* c) { text = textOf(c, pdf_dict_gets(c, m_obj, "SXTag")); });
        return newString(text);
    });
}

// Null and empty text both remove the key, so no empty tag is written to the file.
void PageImpl::set_Tag(const wchar_t* tag)
{
    guarded("IPage::set_Tag", [&] {
        PAGE_OP();
        const std::wstring text = tag ? std::wstring(tag) : std::wstring();
        fzCall([&](fz_context* c) {
            if (text.empty())
                pdf_dict_dels(c, m_obj, "SXTag");
            else
                pdf_dict_puts_drop(c, m_obj, "SXTag", newText(c, m_core->pdf, text));
        });
        m_core->changed();
    });
}
SX::PDF::IAnnots* PageImpl::get_Annots()
{
    return guarded("IPage::get_Annots", [&]() -> SX::PDF::IAnnots* {
        PAGE_OP();
        return annotsOfPage(*m_core, m_obj, m_num);
    });
}

SX::PDF::IFontList* PageImpl::GetFonts(unsigned mask, bool withAnnots)
{
    return guarded("IPage::GetFonts", [&]() -> SX::PDF::IFontList* {
        PAGE_OP();
        return pageFontList(m_core, m_obj, mask, withAnnots);
    });
}

// Still takes the lock and fails for a deleted page.
void PageImpl::PrepareFonts()
{
    // Fonts load when the page is first drawn or its content read; nothing to do ahead.
    guarded("IPage::PrepareFonts", [&] { PAGE_OP(); });
}

} // namespace pdfcore
