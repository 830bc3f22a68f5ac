#include "contentrun.h"

#include "../content/contentwriter.h"
#include "../core/log.h"
#include "../core/root.h"

#include <QString>

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

namespace pdfcore {

size_t contentReadLimit()
{
    return static_cast<size_t>(std::max(1, config().contentReadMb)) * 1024 * 1024;
}

fz_buffer* readContentsBounded(fz_context* c, pdf_document* doc, pdf_obj* contents, fz_cookie* stop, size_t limit,
                               bool* cut)
{
    *cut = false;
    fz_buffer* buf = fz_new_buffer(c, 16384);
    if (!pdf_is_stream(c, contents) && !pdf_is_array(c, contents))
        return buf;
    fz_stream* stm = nullptr;
    fz_var(stm);
    fz_try(c)
    {
        stm = pdf_open_contents_stream(c, doc, contents);
        for (;;) {
            if (stop->abort || buf->len >= limit) {
                *cut = true;
                break;
            }
            const size_t want = std::min<size_t>(65536, limit - buf->len);
            if (buf->cap - buf->len < want)
                fz_resize_buffer(c, buf, std::min(limit, std::max(buf->cap * 2, buf->len + want)));
            const size_t n = fz_read(c, stm, buf->data + buf->len, want);
            if (n == 0)
                break;
            buf->len += n;
        }
    }
    fz_always(c)
    {
        fz_drop_stream(c, stm);
    }
    fz_catch(c)
    {
        if (fz_caught(c) == FZ_ERROR_MEMORY) {
            fz_drop_buffer(c, buf);
            fz_rethrow(c);
        }
        // Read as far as it decoded, as MuPDF's own reading does.
        ++stop->errors;
    }
    return buf;
}

namespace {

constexpr int kGraceMs = 500;

// Every name the content mentions ("/Im0"), without the slash.
std::unordered_set<std::string> namesIn(const fz_buffer* content)
{
    std::unordered_set<std::string> names;
    const char* p = reinterpret_cast<const char*>(content->data);
    const char* end = p + content->len;
    while ((p = static_cast<const char*>(std::memchr(p, '/', static_cast<size_t>(end - p))))) {
        const char* start = ++p;
        while (p < end && !std::strchr(" \t\r\n\f/[]()<>{}%", *p) && *p)
            ++p;
        names.emplace(start, static_cast<size_t>(p - start));
    }
    return names;
}

struct Skipped {
    std::string name;
    int num;
    std::string why;
};

// Whether MuPDF loads the image; why not, else. Loaded images stay in MuPDF's store, where the
// interpretation finds them again.
bool imageLoads(fz_context* c, pdf_document* doc, pdf_obj* xobj, char* why, size_t size)
{
    int failed = 0;
    fz_try(c)
    {
        fz_drop_image(c, pdf_load_image(c, doc, xobj));
    }
    fz_catch(c)
    {
        if (fz_caught(c) == FZ_ERROR_MEMORY || fz_caught(c) == FZ_ERROR_ABORT)
            fz_rethrow(c);
        failed = 1;
        fz_strlcpy(why, fz_caught_message(c), size);
    }
    return !failed;
}

// The page's resources with the images its content draws and MuPDF cannot load replaced by an
// XObject of no known kind, which the interpreter passes over; a new reference.
pdf_obj* drawableResources(fz_context* c, pdf_document* doc, pdf_obj* resources, const fz_buffer* content,
                           std::vector<Skipped>* skipped)
{
    pdf_obj* xobjects = pdf_dict_get(c, resources, PDF_NAME(XObject));
    const int n = pdf_dict_len(c, xobjects);
    if (n == 0)
        return pdf_keep_obj(c, resources);
    const std::unordered_set<std::string> used = namesIn(content);
    pdf_obj* copy = nullptr;
    pdf_obj* copyXObjects = nullptr;
    int i = 0;
    fz_var(copy);
    fz_var(copyXObjects);
    fz_var(i);
    fz_try(c)
    {
        for (i = 0; i < n; ++i) {
            pdf_obj* xobj = pdf_dict_get_val(c, xobjects, i);
            const char* name = pdf_to_name(c, pdf_dict_get_key(c, xobjects, i));
            if (!pdf_name_eq(c, pdf_dict_get(c, xobj, PDF_NAME(Subtype)), PDF_NAME(Image)) || !used.count(name))
                continue;
            char why[160] = {};
            if (imageLoads(c, doc, xobj, why, sizeof why))
                continue;
            if (!copy) {
                copy = pdf_copy_dict(c, resources);
                copyXObjects = pdf_copy_dict(c, xobjects);
                pdf_dict_put_drop(c, copy, PDF_NAME(XObject), copyXObjects);
            }
            pdf_obj* placeholder = pdf_new_dict(c, doc, 1);
            pdf_dict_put_drop(c, placeholder, PDF_NAME(Subtype), pdf_new_name(c, "SxSkipped"));
            pdf_dict_puts_drop(c, copyXObjects, name, placeholder);
            skipped->push_back({name, pdf_to_num(c, xobj), why});
        }
    }
    fz_catch(c)
    {
        pdf_drop_obj(c, copy);
        fz_rethrow(c);
    }
    return copy ? copy : pdf_keep_obj(c, resources);
}

} // namespace

namespace {

// The content read in full is interpreted by MuPDF as it is; false when an object failed the
// interpretation (what it drew is of no use then). Aborted by the cookie, what was drawn stays.
bool runAsMuPdf(fz_context* c, pdf_page* page, fz_device* dev, fz_matrix ctm, fz_cookie* cookie, char* failure,
                size_t size)
{
    int failed = 0;
    fz_try(c)
    {
        pdf_run_page_contents(c, page, dev, ctm, cookie);
    }
    fz_catch(c)
    {
        if (fz_caught(c) == FZ_ERROR_MEMORY)
            fz_rethrow(c);
        if (!cookie->abort) {
            failed = 1;
            fz_strlcpy(failure, fz_caught_message(c), size);
        }
    }
    return !failed;
}

// The content in hand interpreted with the images that cannot be loaded left out; an object
// that still fails ends the interpretation there. As MuPDF runs a page's content otherwise.
void runRead(fz_context* c, pdf_page* page, fz_device* dev, fz_matrix ctm, fz_cookie* cookie, fz_buffer* content,
             std::vector<Skipped>* skipped, char* failure, size_t size)
{
    pdf_document* doc = page->doc;
    pdf_processor* proc = nullptr;
    pdf_processor* stopper = nullptr;
    fz_default_colorspaces* defaultCs = nullptr;
    fz_colorspace* groupCs = nullptr;
    pdf_obj* resources = nullptr;
    fz_var(proc);
    fz_var(stopper);
    fz_var(defaultCs);
    fz_var(groupCs);
    fz_var(resources);
    fz_try(c)
    {
        defaultCs = pdf_load_default_colorspaces(c, doc, page);
        if (defaultCs)
            fz_set_default_colorspaces(c, dev, defaultCs);
        fz_rect mediabox;
        fz_matrix pageCtm;
        pdf_page_transform(c, page, &mediabox, &pageCtm);
        ctm = fz_concat(pageCtm, ctm);
        mediabox = fz_transform_rect(mediabox, ctm);
        resources = drawableResources(c, doc, pdf_page_resources(c, page), content, skipped);
        if (page->transparency) {
            pdf_obj* group = pdf_page_group(c, page);
            if (group) {
                pdf_obj* cs = pdf_dict_get(c, group, PDF_NAME(CS));
                if (cs) {
                    fz_try(c)
                        groupCs = pdf_load_colorspace(c, cs);
                    fz_catch(c)
                        groupCs = nullptr;
                    if (groupCs && !fz_is_valid_blend_colorspace(c, groupCs)) {
                        fz_drop_colorspace(c, groupCs);
                        groupCs = nullptr;
                    }
                }
            } else {
                groupCs = fz_keep_colorspace(c, fz_default_output_intent(c, defaultCs));
            }
            fz_begin_group(c, dev, mediabox, groupCs, 1, 0, 0, 1);
        }
        proc = pdf_new_run_processor(c, dev, ctm, "View", nullptr, defaultCs, cookie);
        // A content cut short by the budget is drawn as far as it was read, within a grace.
        stopper = newStoppingProcessor(c, proc, cookie, kGraceMs);
        fz_try(c)
        {
            pdf_process_glyph(c, stopper, doc, resources, content);
        }
        fz_catch(c)
        {
            if (fz_caught(c) == FZ_ERROR_MEMORY)
                fz_rethrow(c);
            if (!cookie->abort)
                fz_strlcpy(failure, fz_caught_message(c), size);
        }
        pdf_close_processor(c, proc);
        if (page->transparency)
            fz_end_group(c, dev);
    }
    fz_always(c)
    {
        pdf_drop_processor(c, stopper);
        pdf_drop_processor(c, proc);
        fz_drop_colorspace(c, groupCs);
        fz_drop_default_colorspaces(c, defaultCs);
        pdf_drop_obj(c, resources);
    }
    fz_catch(c)
    {
        fz_rethrow(c);
    }
}

} // namespace

bool runPageContent(fz_context* c, pdf_page* page, fz_device* dev, fz_matrix ctm, fz_cookie* cookie, int pageIndex,
                    bool skipping, ContentRunReport* report)
{
    std::vector<Skipped> skipped;
    char failure[200] = {};
    bool cut = false;
    int done = 1;
    fz_var(done);
    fz_buffer* content = readContentsBounded(c, page->doc, pdf_page_contents(c, page), cookie, contentReadLimit(), &cut);
    // Read in full: MuPDF reads it again itself, the bytes need not wait meanwhile.
    if (!cut && !skipping) {
        fz_drop_buffer(c, content);
        content = nullptr;
    }
    fz_var(content);
    fz_try(c)
    {
        if (cut || skipping)
            runRead(c, page, dev, ctm, cookie, content, &skipped, failure, sizeof failure);
        else
            done = runAsMuPdf(c, page, dev, ctm, cookie, failure, sizeof failure);
    }
    fz_always(c)
    {
        fz_drop_buffer(c, content);
    }
    fz_catch(c)
    {
        fz_rethrow(c);
    }
    if (!done)
        return false;
    report->cut = cut;
    report->tooLarge = cut && !cookie->abort;
    report->skipped = static_cast<int>(skipped.size());
    report->stopped = failure[0] != 0;
    // What is left out counts as an error of the page.
    if (skipping)
        cookie->errors += std::max(1, report->skipped);
    for (const Skipped& s : skipped)
        Log::write(Log::Warning, QStringLiteral("page %1: image /%2 (object %3) cannot be drawn (%4); left out")
                                     .arg(pageIndex + 1)
                                     .arg(QString::fromStdString(s.name))
                                     .arg(s.num)
                                     .arg(QString::fromUtf8(s.why.c_str())));
    if (report->stopped)
        Log::write(Log::Warning, QStringLiteral("page %1: its content stops at an object that cannot be drawn (%2); "
                                                "shown as far as drawn")
                                     .arg(pageIndex + 1)
                                     .arg(QString::fromUtf8(failure)));
    if (report->tooLarge)
        Log::write(Log::Error, QStringLiteral("page %1: its content decodes to more than %2 MB; shown as far as read")
                                   .arg(pageIndex + 1)
                                   .arg(contentReadLimit() / (1024 * 1024)));
    return true;
}

} // namespace pdfcore
