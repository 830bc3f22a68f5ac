/*
 * Prints pages of a document as RGB rasters, either through a QPrinter or as PostScript into a
 * caller's stream. A job first fixes its list of page indexes, then its order of copies and
 * sheets. Each sheet's display lists are collected under the document lock and drawn after it is
 * released, so a long job does not hold the document. Both outputs draw a sheet in horizontal
 * bands, which keeps memory bound to a band and not to the page height. The settings on the
 * provider are read when a job runs, and a status callback may stop the job before each sheet.
 */
#include "printprovider.h"

#include "../annot/annots.h"
#include "../annot/form.h"
#include "../core/log.h"
#include "../core/root.h"
#include "../render/pagerender.h"

#include <QImage>
#include <QPainter>
#include <QPrinter>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cwctype>

#include <zlib.h>

namespace pdfcore {

// One cursor, shared by the lambdas, walks the text once. The pairs are zero-based and inclusive:
// "2-4, 7" gives (1,3) and (6,6). Order, duplicates and overlaps stay as typed. Blank text
// succeeds with no ranges, while a trailing comma fails because a number must follow it. On
// failure the output may already hold the ranges read so far.
bool parsePageRanges(const std::wstring& text, std::vector<std::pair<unsigned, unsigned>>* ranges)
{
    ranges->clear();
    size_t i = 0;
    const size_t n = text.size();
    auto skipBlanks = [&] {
        while (i < n && std::iswspace(static_cast<wint_t>(text[i])))
            ++i;
    };
    auto number = [&](unsigned* out) {
        skipBlanks();
        if (i >= n || text[i] < L'0' || text[i] > L'9')
            return false;
        unsigned long long v = 0;
        while (i < n && text[i] >= L'0' && text[i] <= L'9') {
            v = v * 10 + static_cast<unsigned>(text[i] - L'0');
            // Tested at each digit, so the 64-bit value cannot overflow however long the number
            // is.
            if (v > 0xFFFFFFFFull)
                return false;
            ++i;
        }
        skipBlanks();
        *out = static_cast<unsigned>(v);
        // Page 0 is refused: pages count from 1, and the later first - 1 would wrap around to a
        // huge index.
        return v > 0;
    };
    skipBlanks();
    if (i == n)
        return true;
    for (;;) {
        unsigned first, last;
        if (!number(&first))
            return false;
        last = first;
        if (i < n && text[i] == L'-') {
            ++i;
            if (!number(&last) || last < first)
                return false;
        }
        ranges->emplace_back(first - 1, last - 1);
        // number() has already skipped trailing blanks, so whatever is left here must be a comma.
        if (i == n)
            return true;
        if (text[i] != L',')
            return false;
        ++i;
    }
}

namespace {

// What one sheet draws: the cached content list, and in place of the viewer's annotation and
// widget lists one list of the annotations that print.
struct SheetPage {
    PageLists lists;
    std::vector<FieldBox> fields;   // page space, for the field highlights of the draw options
    unsigned drawOptions = 0;
    // Shown size in points, /Rotate applied.
    fz_rect shown() const { return fz_transform_rect(lists.box, lists.ctm); }
};

// True for a page less than one point wide or high as shown. sheets() leaves such pages out of the
// job.
bool collapsed(const fz_rect& shown)
{
    return shown.x1 - shown.x0 < 1 || shown.y1 - shown.y0 < 1;
}

// The annotations and widgets of the page that print, recorded in PDF user space like the
// page's other lists. An annotation prints when its kind is in types and its print flag is set.
fz_display_list* buildPrintAnnots(DocCore& core, pdf_obj* pageObj, unsigned types, const fz_rect& box)
{
    // The result stays null when the page has no annotations; otherwise the caller owns the list.
    // Any error drops the half-made list before it is passed on.
    pdf_document* doc = core.doc();
    fz_display_list* list = nullptr;
    fzCall([&](fz_context* c) {
        pdf_page* page = nullptr;
        fz_device* dev = nullptr;
        pdf_processor* proc = nullptr;
        fz_default_colorspaces* colorspaces = nullptr;
        pdf_annot* annot = nullptr;
        int pass = 0;
        // fz_try is built on setjmp, so locals changed inside it need fz_var, or their values
        // could be stale in the always and catch blocks.
        fz_var(annot);
        fz_var(pass);
        fz_var(page);
        fz_var(dev);
        fz_var(proc);
        fz_var(colorspaces);
        fz_try(c)
        {
            if (pdf_array_len(c, pdf_dict_get(c, pageObj, PDF_NAME(Annots))) > 0) {
                page = pdf_load_page(c, doc, pageNumber(c, core, pageObj));
                fz_rect mediabox;
                fz_matrix pageCtm;
                pdf_page_transform(c, page, &mediabox, &pageCtm);
                // The list must end up in PDF user space. An ordinary annotation is run with
                // pageCtm times its inverse, which cancels out; only the correction for unrotated
                // annotations below leaves something over.
                const fz_matrix toUser = fz_invert_matrix(pageCtm);
                const int rotate = pdf_to_int(c, pdf_dict_get_inheritable(c, pageObj, PDF_NAME(Rotate)));
                list = fz_new_display_list(c, box);
                dev = fz_new_list_device(c, list);
                colorspaces = pdf_load_default_colorspaces(c, doc, page);
                if (colorspaces)
                    fz_set_default_colorspaces(c, dev, colorspaces);
                // MuPDF keeps widgets in a chain of their own, so the first pass walks the
                // annotations and the second the form fields, which therefore lie on top.
                for (pass = 0; pass < 2; ++pass) {
                    annot = pass == 0 ? pdf_first_annot(c, page) : pdf_first_widget(c, page);
                    for (; annot; annot = pass == 0 ? pdf_next_annot(c, annot) : pdf_next_widget(c, annot)) {
                        pdf_obj* obj = pdf_annot_obj(c, annot);
                        const unsigned kind = static_cast<unsigned>(annotTypeOf(c, obj));
                        const int flags = pdf_dict_get_int(c, obj, PDF_NAME(F));
                        // Kinds without a bit of their own cannot be chosen, only their flag counts.
                        if ((kind && !(types & kind)) || kind == SX::PDF::annot_type_popup)
                            continue;
                        // Hidden wins over print: an annotation with both flags is left out.
                        if (!(flags & PDF_ANNOT_IS_PRINT) || (flags & PDF_ANNOT_IS_HIDDEN))
                            continue;
                        fz_matrix pageSpace = pageCtm;
                        if ((flags & PDF_ANNOT_IS_NO_ROTATE) && rotate % 90 == 0 && rotate % 360 != 0) {
                            // Kept upright about its top-left corner.
                            const fz_rect r = pdf_dict_get_rect(c, obj, PDF_NAME(Rect));
                            // The corner is (x0, y1) because y points up in user space. In page
                            // space it is moved to the origin, the page's rotation is undone
                            // there, and it is moved back, so the corner stays fixed while the
                            // rest swings round it.
                            const fz_point tp = fz_transform_point_xy(r.x0, r.y1, pageCtm);
                            pageSpace = fz_concat(pageSpace, fz_translate(-tp.x, -tp.y));
                            pageSpace = fz_concat(pageSpace, fz_rotate(static_cast<float>(-rotate)));
                            pageSpace = fz_concat(pageSpace, fz_translate(tp.x, tp.y));
                        }
                        // Appearances MuPDF makes up itself live in a local xref, which must be in
                        // force while the annotation is processed. The inner try makes sure that
                        // each push gets its pop, also when processing throws.
                        pdf_annot_push_local_xref(c, annot);
                        fz_try(c)
                        {
                            // The usage name "Print" makes optional content follow its print state
                            // instead of its view state.
                            proc = pdf_new_run_processor(c, dev, fz_concat(pageSpace, toUser), "Print", nullptr,
                                                         colorspaces, nullptr);
                            pdf_process_annot(c, proc, annot, nullptr);
                            pdf_close_processor(c, proc);
                        }
                        fz_always(c)
                        {
                            pdf_drop_processor(c, proc);
                            // Cleared because the next round may throw before it has a processor
                            // of its own; this block would then drop the old one twice.
                            proc = nullptr;
                            pdf_annot_pop_local_xref(c, annot);
                        }
                        fz_catch(c)
                        {
                            fz_rethrow(c);
                        }
                    }
                }
                fz_close_device(c, dev);
            }
        }
        fz_always(c)
        {
            fz_drop_device(c, dev);
            fz_drop_default_colorspaces(c, colorspaces);
            fz_drop_page(c, reinterpret_cast<fz_page*>(page));
        }
        fz_catch(c)
        {
            // Dropping null is harmless, so this also covers an error raised before the list was
            // made.
            fz_drop_display_list(c, list);
            list = nullptr;
            fz_rethrow(c);
        }
    });
    return list;
}

// Under the mutex: what the page at index draws. False when the page is gone.
bool loadSheet(DocCore& core, unsigned index, unsigned annotTypes, unsigned drawOptions, SheetPage* out)
{
    pdf_document* doc = core.doc();
    pdf_obj* pageObj = nullptr;
    fzCall([&](fz_context* c) {
        if (static_cast<int>(index) < pdf_count_pages(c, doc))
            pageObj = pdf_lookup_page_obj(c, doc, static_cast<int>(index));
    });
    // A page can vanish between the moment the job's list was made and this sheet's turn, since
    // the lock is not held in between.
    if (!pageObj)
        return false;
    const int num = pdf_to_num(ctx(), pageObj);
    acquirePageLists(core, pageObj, num, &out->lists);
    fz_context* c = ctx();
    // The sheet gives up its references to the viewer's lists. Both pointers are cleared before
    // the new list is built, because building can throw and must not leave pointers behind that
    // were already dropped.
    fz_drop_display_list(c, out->lists.annots);
    fz_drop_display_list(c, out->lists.widgets);
    out->lists.annots = nullptr;
    out->lists.widgets = nullptr;
    out->lists.annots = buildPrintAnnots(core, pageObj, annotTypes, out->lists.box);
    // Highlights belong to the fields, so they print only where the fields do.
    out->drawOptions = drawOptions;
    // An empty field list is what tells renderBand to paint no highlights.
    out->fields.clear();
    if ((drawOptions & (SX::draw_opt_highlight_fields | SX::draw_opt_highlight_req_fields)) &&
        (annotTypes & SX::PDF::annot_type_widget))
        fzCall([&](fz_context* c) { out->fields = fieldBoxes(c, pageObj); });
    return true;
}

// One band of the page, white underneath, opaque. No lock needed.
fz_pixmap* renderBand(const SheetPage& page, const fz_matrix& m, const fz_irect& band)
{
    static const unsigned char white[4] = {255, 255, 255, 255};
    int errors = 0;
    // The band is given in the pixels of the whole page's raster, so the same matrix serves all
    // bands of a page. The caller owns the returned pixmap.
    fz_pixmap* pix = drawPageLists(page.lists, white, m, band, SX::copy_page_content | SX::copy_annots, nullptr,
                                   page.drawOptions, &errors);
    // Drawing errors stop the job only when the options ask for it; otherwise the band prints with
    // whatever could be drawn.
    if (errors > 0 && (page.drawOptions & SX::draw_opt_fail_if_err)) {
        fz_drop_pixmap(ctx(), pix);
        fail(SX::SxErrorInvalidFormat, "a page to print has errors in what it draws");
    }
    if (!page.fields.empty()) {
        // The root of the determinant gives the scale even when the matrix turns the page. At 300
        // dpi with a quarter turn, a and d are 0 and b times c is about -17.36 in size, so the
        // zoom is 4.1667 pixels per point.
        const double zoom = std::sqrt(std::fabs(static_cast<double>(m.a) * m.d - static_cast<double>(m.b) * m.c));
        try {
            // The fields are in page space but m starts from user space, so the page transform is
            // undone first. The last factor turns pixels per point into a scale relative to 96
            // dpi: 4.1667 * 0.75 = 3.125 = 300 / 96.
            paintFieldHighlights(pix, page.fields, fz_concat(fz_invert_matrix(page.lists.ctm), m), page.drawOptions, 0,
                                 zoom * 72.0 / 96.0);
        } catch (...) {
            fz_drop_pixmap(ctx(), pix);
            throw;
        }
    }
    return pix;
}

// Owns one band's pixmap, so that it is dropped at the end of each round and also when the painter
// or the stream throws. It cannot be copied, since two holders would drop the same pixmap twice.
class PixmapHolder {
public:
    explicit PixmapHolder(fz_pixmap* pix) : m_pix(pix) {}
    ~PixmapHolder()
    {
        if (m_pix)
            fz_drop_pixmap(ctx(), m_pix);
    }
    PixmapHolder(const PixmapHolder&) = delete;
    PixmapHolder& operator=(const PixmapHolder&) = delete;
    fz_pixmap* get() const { return m_pix; }

private:
    fz_pixmap* m_pix;
};

// The raster of a page: its bounding box in pixels and the rows of one band.
struct Raster {
    fz_matrix matrix = fz_identity; // PDF user space to raster pixels
    double zoom = 1;                // raster pixels per point
    fz_irect bbox{};
    int bandRows = 0;
};

Raster rasterOf(const SheetPage& page, double pixelsPerPoint)
{
    Raster r;
    const fz_rect shown = page.shown();
    // Very wide pages at very large scales would make one band row alone huge.
    const double widest = 16384;
    const double width = (shown.x1 - shown.x0) * pixelsPerPoint;
    if (width > widest)
        pixelsPerPoint *= widest / width;
    r.zoom = pixelsPerPoint;
    const float z = static_cast<float>(pixelsPerPoint);
    r.matrix = fz_concat(page.lists.ctm, fz_scale(z, z));
    r.bbox = fz_round_rect(fz_transform_rect(page.lists.box, r.matrix));
    // At least one pixel each way, so that the band loops run and the PostScript image has a size.
    if (r.bbox.x1 <= r.bbox.x0)
        r.bbox.x1 = r.bbox.x0 + 1;
    if (r.bbox.y1 <= r.bbox.y0)
        r.bbox.y1 = r.bbox.y0 + 1;
    // A band height of 0 would keep the callers' loops from ever advancing.
    r.bandRows = std::max(1, config().printBandPx);
    return r;
}

// PostScript output: one flate-compressed RGB image per page (LanguageLevel 2), written band by
// band into the engine stream. MuPDF 1.21's own PostScript band writer repeats the end of the
// compressed data after the stream's end, which PostScript interpreters refuse.
class PostScriptSink {
public:
    // The stream is only borrowed and must outlive the sink. Calls must come in this order:
    // header, then for each page beginPage, its bands from top to bottom and endPage, and at last
    // trailer.
    explicit PostScriptSink(SX::IStream* stream) : m_stream(stream) {}
    ~PostScriptSink()
    {
        // Reached with a page still open when a band failed; the compressor's memory is freed
        // without finishing the data.
        if (m_deflating)
            deflateEnd(&m_z);
    }
    PostScriptSink(const PostScriptSink&) = delete;
    PostScriptSink& operator=(const PostScriptSink&) = delete;

    void header(const std::wstring& title)
    {
        std::string t;
        // The title sits in parentheses on a single comment line. Parentheses, backslashes and
        // control characters would upset that, so they become question marks, as does everything
        // outside ASCII.
        for (wchar_t ch : title)
            t.push_back(ch >= 0x20 && ch < 0x7F && ch != L'(' && ch != L')' && ch != L'\\' ? static_cast<char>(ch) : '?');
        write("%!PS-Adobe-3.0\n%%Creator: pdfcore\n%%Title: (" + t +
              ")\n%%LanguageLevel: 2\n%%DocumentData: Binary\n%%Pages: (atend)\n%%EndComments\n"
              "%%BeginProlog\n%%EndProlog\n%%BeginSetup\n%%EndSetup\n\n");
    }
    // A page of w x h pixels at dpi.
    void beginPage(int w, int h, double dpi, int pageNumber)
    {
        // The paper size is in whole points: 2550 pixels at 300 dpi give 612. A tiny page still
        // gets one point, which also keeps the matrix below from dividing by zero.
        const int wPoints = std::max(1, static_cast<int>(std::lround(w * 72.0 / dpi)));
        const int hPoints = std::max(1, static_cast<int>(std::lround(h * 72.0 / dpi)));
        const std::string n = std::to_string(pageNumber);
        const std::string size = std::to_string(wPoints) + " " + std::to_string(hPoints);
        char matrix[96];
        // Maps points to image pixels, using the rounded size so that the image fills the page
        // exactly. Letter size at 300 dpi gives [ 4.16667 0 0 -4.16667 0 3300 ]; the minus sign
        // and the offset are there because image rows run downwards while PostScript's y runs up.
        std::snprintf(matrix, sizeof matrix, "[ %.6g 0 0 -%.6g 0 %d ]", static_cast<double>(w) / wPoints,
                      static_cast<double>(h) / hPoints, h);
        // The image operator reads its data from the file right behind itself, so nothing but
        // compressed bytes may be written from here until endPage.
        write("%%Page: " + n + " " + n + "\n%%PageBoundingBox: 0 0 " + size + "\n%%BeginPageSetup\n<</PageSize [" +
              size + "]>> setpagedevice\n%%EndPageSetup\n\n/DataFile currentfile /FlateDecode filter def\n\n"
              "/DeviceRGB setcolorspace\n<<\n/ImageType 1\n/Width " + std::to_string(w) + "\n/Height " +
              std::to_string(h) + "\n/ImageMatrix " + matrix +
              "\n/MultipleDataSources false\n/DataSource DataFile\n/BitsPerComponent 8\n/Interpolate false\n>>\n"
              "image\n");
        m_z = z_stream();
        if (deflateInit(&m_z, Z_DEFAULT_COMPRESSION) != Z_OK)
            fail(SX::SxErrorOutOfMemory, "cannot start compressing");
        // Set only once the compressor is running, as the destructor relies on it to decide
        // whether there is anything to end.
        m_deflating = true;
    }
    // An opaque RGB pixmap with alpha; the alpha bytes are left out.
    void band(fz_pixmap* pix)
    {
        // The bands of a page must have its full width and add up to its height, because the image
        // dictionary has already promised that many bytes.
        std::vector<unsigned char> row(static_cast<size_t>(pix->w) * 3);
        for (int y = 0; y < pix->h; ++y) {
            // Rows are found through the stride, which may be larger than the pixels of a row take
            // up.
            const unsigned char* s = pix->samples + static_cast<size_t>(y) * pix->stride;
            for (int x = 0; x < pix->w; ++x, s += pix->n)
                std::memcpy(&row[static_cast<size_t>(x) * 3], s, 3);
            compress(row.data(), row.size(), Z_NO_FLUSH);
        }
    }
    void endPage()
    {
        // Finishing writes the end mark at which the decoding filter stops, so that the
        // interpreter reads showpage as a program again. If it throws, the flag is still set and
        // the destructor cleans up.
        compress(nullptr, 0, Z_FINISH);
        deflateEnd(&m_z);
        m_deflating = false;
        write("\nshowpage\n%%PageTrailer\n%%EndPageTrailer\n\n");
    }
    void trailer(int pages)
    {
        // Supplies the page count that the header put off with (atend).
        write("%%Trailer\n%%Pages: " + std::to_string(pages) + "\n%%EOF\n");
        m_stream->Flush();
    }

private:
    void write(const void* data, size_t size)
    {
        const auto* p = static_cast<const unsigned char*>(data);
        size_t done = 0;
        while (done < size) {
            // Write takes an unsigned count, so data goes out in pieces of at most 1 MiB. The
            // stream may accept less than offered; the loop goes on from there, and only a count
            // of 0 is an error.
            const unsigned part = static_cast<unsigned>(std::min<size_t>(size - done, 1u << 20));
            const unsigned written = m_stream->Write(p + done, part);
            if (written == 0)
                fail(SX::SxErrorSystem, "the output stream takes no more data");
            done += written;
        }
    }
    void write(const std::string& text) { write(text.data(), text.size()); }
    void compress(const unsigned char* data, size_t size, int flush)
    {
        unsigned char out[16384];
        m_z.next_in = const_cast<unsigned char*>(data);
        m_z.avail_in = static_cast<uInt>(size);
        for (;;) {
            m_z.next_out = out;
            m_z.avail_out = sizeof out;
            const int rc = deflate(&m_z, flush);
            // Other codes are no failure here: deflate reports a buffer error when it simply had
            // nothing left to do, which the loop can run into after an exactly full buffer.
            if (rc == Z_STREAM_ERROR)
                fail(SX::SxErrorLibrary, "compression failed");
            write(out, sizeof out - m_z.avail_out);
            // A full output buffer may mean that more is waiting, so plain calls go on until the
            // input is used up and the buffer has room to spare. A finishing call goes on until
            // the stream's end is reported. Since all input is consumed, the caller may reuse its
            // row buffer at once.
            if (flush == Z_FINISH ? rc == Z_STREAM_END : (m_z.avail_in == 0 && m_z.avail_out != 0))
                break;
        }
    }

    SX::IStream* m_stream;
    z_stream m_z = z_stream();
    bool m_deflating = false;
};

// Copies the engine prints itself, and whether a whole copy comes before the next one.
struct CopyPlan {
    unsigned copies = 1;
    bool collate = true;
};

// A printer that makes copies itself gets each sheet once, or the copies would multiply. For a
// stream nothing else repeats the pages, so the engine does it with the printer's settings; with
// no printer it is one copy.
CopyPlan copyPlan(QPrinter* printer, bool toStream)
{
    CopyPlan plan;
    if (printer && (toStream || !printer->supportsMultipleCopies())) {
        plan.copies = static_cast<unsigned>(std::max(1, printer->copyCount()));
        plan.collate = printer->collateCopies();
    }
    return plan;
}

// The sheets of the whole job as (copy, index into the sheets of one copy).
std::vector<std::pair<unsigned, unsigned>> jobOrder(const CopyPlan& plan, size_t sheetCount)
{
    // For 2 copies of 3 sheets, collated order is (0,0) (0,1) (0,2) (1,0) (1,1) (1,2), and
    // uncollated order is (0,0) (1,0) (0,1) (1,1) (0,2) (1,2).
    std::vector<std::pair<unsigned, unsigned>> order;
    const unsigned count = static_cast<unsigned>(sheetCount);
    if (plan.collate) {
        for (unsigned copy = 0; copy < plan.copies; ++copy)
            for (unsigned s = 0; s < count; ++s)
                order.emplace_back(copy, s);
    } else {
        for (unsigned s = 0; s < count; ++s)
            for (unsigned copy = 0; copy < plan.copies; ++copy)
                order.emplace_back(copy, s);
    }
    return order;
}

// Asks the status whether to go on; false stops the job.
bool goOn(SX::IPrintStatus* status, unsigned copy, unsigned sheet, unsigned count)
{
    if (!status)
        return true;
    // The status gets the copy counted from 0 but the sheet counted from 1.
    return status->OnSheet(copy, sheet + 1, count);
}

} // namespace

// The stream is held by a reference of its own until the destructor. The printer is a plain
// pointer: the caller keeps it alive as long as the provider may print.
PrintProviderImpl::PrintProviderImpl(std::shared_ptr<DocCore> core, std::wstring jobTitle, std::wstring printerName,
                                     QPrinter* printer, SX::IStream* output)
    : CoreObject(std::move(core)),
      m_jobTitle(std::move(jobTitle)),
      m_printerName(std::move(printerName)),
      m_printer(printer),
      m_output(output)
{
    if (m_output)
        m_output->AddRef();
}

PrintProviderImpl::~PrintProviderImpl()
{
    if (m_output)
        m_output->Release();
}

SX::IString* PrintProviderImpl::get_PageRange()
{
    return guarded("IPrintProvider::get_PageRange", [&]() -> SX::IString* { return newString(m_pageRange); });
}

void PrintProviderImpl::set_PageRange(const wchar_t* range)
{
    guarded("IPrintProvider::set_PageRange", [&] {
        const std::wstring text = range ? range : L"";
        std::vector<std::pair<unsigned, unsigned>> ranges;
        // Checked before it is stored, so a bad text leaves the old range in place and sheets()
        // can parse the stored one without looking at the result.
        if (!parsePageRanges(text, &ranges))
            fail(SX::SxErrorInvalidParam, L"malformed page range: " + text);
        m_pageRange = text;
    });
}

void PrintProviderImpl::set_PageScale(int percent)
{
    guarded("IPrintProvider::set_PageScale", [&] {
        // The scale counts only for printer jobs that do not fit the page to the paper; stream
        // output ignores it.
        if (percent <= 0 || percent > 10000)
            fail(SX::SxErrorInvalidParam, "page scale out of range");
        m_pageScale = percent;
    });
}

void PrintProviderImpl::set_PageSet(int set)
{
    guarded("IPrintProvider::set_PageSet", [&] {
        if (set < SX::page_set_all || set > SX::page_set_range)
            fail(SX::SxErrorInvalidParam, "unknown page set");
        m_pageSet = set;
    });
}

void PrintProviderImpl::set_PrintAs(int mode)
{
    guarded("IPrintProvider::set_PrintAs", [&] {
        // Mode 0 is accepted and nothing is stored, as there is no other way of printing to switch
        // to.
        if (mode != 0)
            fail(SX::SxErrorNotImplemented, "only raster printing is offered");
    });
}

// Gives the zero-based page indexes of one copy in printing order. The caller must hold the
// document lock.
std::vector<unsigned> PrintProviderImpl::sheets()
{
    pdf_document* doc = m_core->doc();
    int count = 0;
    fzCall([&](fz_context* c) { count = pdf_count_pages(c, doc); });
    std::vector<unsigned> chosen;
    if (m_pageSet == SX::page_set_range) {
        std::vector<std::pair<unsigned, unsigned>> ranges;
        parsePageRanges(m_pageRange, &ranges);
        // Ranges are cut at the last page without an error, and the typed order and repeats are
        // kept: "3,1,1" prints pages 3, 1 and 1 again.
        for (const auto& r : ranges)
            for (unsigned i = r.first; i <= r.second && i < static_cast<unsigned>(count); ++i)
                chosen.push_back(i);
    } else {
        // Index 0 is page 1, so an even index means an odd page: the odd set takes 0, 2, 4 and the
        // even set takes 1, 3, 5.
        for (int i = 0; i < count; ++i)
            // Odd and even count pages from 1.
            if (m_pageSet == SX::page_set_all || (m_pageSet == SX::page_set_odd) == (i % 2 == 0))
                chosen.push_back(static_cast<unsigned>(i));
    }
    std::vector<unsigned> out;
    for (unsigned index : chosen) {
        pdf_obj* pageObj = nullptr;
        fz_rect box;
        fz_matrix m;
        fzCall([&](fz_context* c) {
            pageObj = pdf_lookup_page_obj(c, doc, static_cast<int>(index));
            pageGeometry(c, pageObj, &box, &m);
        });
        if (!collapsed(fz_transform_rect(box, m)))
            out.push_back(index);
    }
    if (m_reverse)
        std::reverse(out.begin(), out.end());
    return out;
}

void PrintProviderImpl::Print(SX::IPrintStatus* status)
{
    guarded("IPrintProvider::Print", [&] {
        std::vector<unsigned> list;
        {
            // Held only while the list is made. Printing locks again for each sheet, so the
            // document can change during a job.
            DocLock lock(*m_core);
            list = sheets();
        }
        // Fails before the first event goes out, so that no pre-print event is left without its
        // post-print event.
        if (list.empty())
            fail(SX::SxErrorInvalidParam, "no page to print");
        m_core->deliverNow(SX::doc_event_pre_print);
        try {
            if (m_output)
                printToStream(list, status);
            else
                printToPrinter(list, status);
        } catch (...) {
            // The post-print event is sent on failure and on a stopped job too, and the error then
            // goes on to the caller.
            m_core->deliverNow(SX::doc_event_post_print);
            throw;
        }
        m_core->deliverNow(SX::doc_event_post_print);
    });
}

void PrintProviderImpl::printToPrinter(const std::vector<unsigned>& list, SX::IPrintStatus* status)
{
    QPrinter* printer = m_printer;
    if (printer->printerState() == QPrinter::Active)
        fail(SX::SxErrorInvalidUse, "the printer is already printing");
    // A file printer (Qt's own PDF output) has no queue to choose.
    if (printer->outputFormat() == QPrinter::NativeFormat && !m_printerName.empty() &&
        printer->printerName() != QString::fromStdWString(m_printerName))
        printer->setPrinterName(QString::fromStdWString(m_printerName));
    printer->setDocName(QString::fromStdWString(m_jobTitle));

    // Comes after the printer was chosen, since making copies and the resolution depend on the
    // device.
    const CopyPlan plan = copyPlan(printer, false);
    const auto order = jobOrder(plan, list.size());
    const unsigned count = static_cast<unsigned>(list.size());
    const double deviceDpi = printer->resolution();
    // Drawing finer than the device can print would only cost time and memory.
    const double rasterDpi = std::min<double>(config().printDpi, deviceDpi);

    QPainter painter;
    bool started = false;
    // Ends the job at most once. A stopped job calls this and then throws into the catch block
    // below, which calls it again; the cleared flag makes the second call do nothing. Before the
    // painter has begun there is no job to abort.
    auto endJob = [&](bool aborted) {
        if (!started)
            return;
        started = false;
        if (aborted)
            printer->abort();
        painter.end();
    };
    try {
        for (size_t step = 0; step < order.size(); ++step) {
            const unsigned copy = order[step].first;
            const unsigned sheet = order[step].second;
            if (!goOn(status, plan.copies > 1 ? copy : 0, sheet, count)) {
                endJob(true);
                fail(SX::SxErrorBreakProcessing, "the print was stopped");
            }
            SheetPage page;
            {
                DocLock lock(*m_core);
                if (!loadSheet(*m_core, list[sheet], m_annots, m_drawOptions, &page))
                    fail(SX::SxErrorInvalidUse, "a page to print was removed");
            }
            // The job begins only when the first sheet has been loaded, so a stop or a missing
            // page before that sends nothing to the printer. Beginning already opens the first
            // sheet, so newPage is for the later ones.
            if (!started) {
                if (!painter.begin(printer))
                    fail(SX::SxErrorSystem, "the printer could not start the job");
                started = true;
            } else if (!printer->newPage()) {
                fail(SX::SxErrorSystem, "the printer could not start a new sheet");
            }

            // Placement in device pixels: the printable area, the page turned and scaled into it.
            const double areaW = printer->width(), areaH = printer->height();
            const fz_rect shown = page.shown();
            const double w = shown.x1 - shown.x0, h = shown.y1 - shown.y0;
            // Turned only when page and paper are both oblong and lie in different directions; a
            // square one gains nothing from it.
            const bool turn = m_autoRotate && w != h && areaW != areaH && ((w > h) != (areaW > areaH));
            const double tw = turn ? h : w, th = turn ? w : h;
            // Device pixels per point. Fitting takes the tighter side: a 612 x 792 page on 4800 x
            // 6600 pixels gives min(7.843, 8.333) = 7.843. Otherwise 100 percent at 600 dpi gives
            // 600 / 72 = 8.333.
            double scale = m_adjustPaperSize & 0x1 ? std::min(areaW / tw, areaH / th)
                                                   : m_pageScale / 100.0 * deviceDpi / 72.0;
            // Written as a negated comparison so that NaN is caught as well.
            if (!(scale > 0) || !std::isfinite(scale))
                fail(SX::SxErrorSystem, "the printer has no printable area");
            // Negative when the page is larger than the area, so a centred page then loses the
            // same amount on both sides. Uncentred pages start at the top left of the printable
            // area.
            const double ox = m_centered ? (areaW - tw * scale) / 2 : 0;
            const double oy = m_centered ? (areaH - th * scale) / 2 : 0;

            // Qt applies the step added last to a point first: turn, shift, scale, then offset.
            // From here on the painter works in points of the shown page.
            QTransform t;
            t.translate(ox, oy);
            t.scale(scale, scale);
            if (turn) {
                // A quarter turn counter-clockwise: the page's top edge runs along the left.
                t.translate(0, w);
                // Takes (x, y) to (y, w - x) together with the shift. On a 792 x 612 page the top
                // right corner (792, 0) lands on (0, 0) and the bottom left corner (0, 612) on
                // (612, 792), so nothing falls at negative positions.
                t.rotate(-90);
            }
            painter.setTransform(t);
            // The raster may be coarser than the device and is then enlarged; smoothing avoids
            // visible steps.
            painter.setRenderHint(QPainter::SmoothPixmapTransform, true);

            // The scale is in device pixels, so it is brought down to the raster's resolution:
            // 8.333 on a 600 dpi device with a 300 dpi raster becomes 4.1667 pixels per point.
            const Raster raster = rasterOf(page, scale * rasterDpi / deviceDpi);
            const double pxPerPt = raster.zoom;
            for (int y = raster.bbox.y0; y < raster.bbox.y1; y += raster.bandRows) {
                fz_irect band = raster.bbox;
                band.y0 = y;
                band.y1 = std::min(raster.bbox.y1, y + raster.bandRows);
                PixmapHolder pix(renderBand(page, raster.matrix, band));
                // QImage only points at the pixmap's samples, so the holder must outlive it, which
                // the order of declaration ensures. The format ignores the fourth byte, which fits
                // an opaque band.
                const QImage image(pix.get()->samples, pix.get()->w, pix.get()->h,
                                   static_cast<int>(pix.get()->stride), QImage::Format_RGBX8888);
                // Back from raster pixels to points, with the zoom actually used: at 4.1667 pixels
                // per point, rows 500 to 1000 go to 120 to 240 points.
                const QRectF target(band.x0 / pxPerPt, band.y0 / pxPerPt, (band.x1 - band.x0) / pxPerPt,
                                    (band.y1 - band.y0) / pxPerPt);
                painter.drawImage(target, image);
            }
        }
    } catch (...) {
        endJob(true);
        throw;
    }
    endJob(false);
    // Some failures show only after the painter has ended, when the job is handed over, so the
    // state is looked at once more.
    if (printer->printerState() == QPrinter::Error)
        fail(SX::SxErrorSystem, "the print job failed");
}

void PrintProviderImpl::printToStream(const std::vector<unsigned>& list, SX::IPrintStatus* status)
{
    const CopyPlan plan = copyPlan(m_printer, true);
    const auto order = jobOrder(plan, list.size());
    const unsigned count = static_cast<unsigned>(list.size());
    const int dpi = config().printDpi;
    PostScriptSink sink(m_output);
    sink.header(m_jobTitle);
    int pages = 0;
    for (const auto& step : order) {
        // A stop leaves the stream as it is, with the pages written so far and no trailer.
        if (!goOn(status, plan.copies > 1 ? step.first : 0, step.second, count))
            fail(SX::SxErrorBreakProcessing, "the print was stopped");
        SheetPage page;
        {
            DocLock lock(*m_core);
            if (!loadSheet(*m_core, list[step.second], m_annots, m_drawOptions, &page))
                fail(SX::SxErrorInvalidUse, "a page to print was removed");
        }
        // Each page at its own size: a file has no paper to fit.
        const Raster raster = rasterOf(page, dpi / 72.0);
        const int w = raster.bbox.x1 - raster.bbox.x0, h = raster.bbox.y1 - raster.bbox.y0;
        // The resolution passed on is the one really used, so a raster held to the width limit
        // still gets its true paper size: 16384 pixels at 163.84 dpi are 7200 points. The page
        // number counts every sheet written, copies included.
        sink.beginPage(w, h, raster.zoom * 72, ++pages);
        for (int y = raster.bbox.y0; y < raster.bbox.y1; y += raster.bandRows) {
            fz_irect band = raster.bbox;
            band.y0 = y;
            band.y1 = std::min(raster.bbox.y1, y + raster.bandRows);
            PixmapHolder pix(renderBand(page, raster.matrix, band));
            sink.band(pix.get());
        }
        sink.endPage();
    }
    sink.trailer(pages);
}

SX::IPrintProvider* createPrintProvider(DocCore& core, const wchar_t* jobTitle, const wchar_t* printerName,
                                        void* deviceMode, SX::IStream* output)
{
    const std::wstring name = printerName ? printerName : L"";
    // Without a stream both a name and a printer are needed. With a stream the printer is optional
    // and only supplies the number of copies and their collation.
    if (!output && name.empty())
        fail(SX::SxErrorInvalidParam, "no printer named");
    if (!output && !deviceMode)
        fail(SX::SxErrorInvalidParam, "no printer given");
    DocLock lock(core);
    core.doc();
    // The untyped device mode must really point to a QPrinter, as the cast cannot check it. The
    // provider shares ownership of the core, so the core lives as long as the provider does.
    return new PrintProviderImpl(core.shared_from_this(), jobTitle ? jobTitle : L"", name,
                                 static_cast<QPrinter*>(deviceMode), output);
}

} // namespace pdfcore

#include "../doc/document.h"

namespace pdfcore {

SX::IPrintProvider* DocumentImpl::CreatePrintProvider(const wchar_t* jobTitle, const wchar_t* printerName,
                                                      void* deviceMode, SX::IStream* output)
{
    return guarded("IDocument::CreatePrintProvider", [&]() -> SX::IPrintProvider* {
        return createPrintProvider(*m_core, jobTitle, printerName, deviceMode, output);
    });
}

} // namespace pdfcore
