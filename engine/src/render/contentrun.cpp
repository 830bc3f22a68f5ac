#include "contentrun.h"

#include "../content/contentwriter.h"
#include "../fonts/fontembed.h"
#include "../core/log.h"
#include "../core/root.h"

#include <QString>

#include <algorithm>
#include <atomic>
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

// Every name the content mentions ("/Im0"), without the slash, added to names.
void addNames(const fz_buffer* content, std::unordered_set<std::string>& names)
{
    if (!content->data || !content->len)
        return;
    const char* p = reinterpret_cast<const char*>(content->data);
    const char* end = p + content->len;
    while ((p = static_cast<const char*>(std::memchr(p, '/', static_cast<size_t>(end - p))))) {
        const char* start = ++p;
        while (p < end && !std::strchr(" \t\r\n\f/[]()<>{}%", *p) && *p)
            ++p;
        names.emplace(start, static_cast<size_t>(p - start));
    }
}

std::unordered_set<std::string> namesIn(const fz_buffer* content)
{
    std::unordered_set<std::string> names;
    addNames(content, names);
    return names;
}

// A glyph's content, null when it does not decode.
fz_buffer* glyphStream(fz_context* c, pdf_obj* proc)
{
    fz_buffer* out = nullptr;
    fz_var(out);
    fz_try(c)
        out = pdf_load_stream(c, proc);
    fz_catch(c)
        out = nullptr;
    return out;
}

// Whether the glyphs of Type 3 font show text in a Type 3 font that leads back to one of path:
// MuPDF then recurses until its exception stack overflows. Glyphs use their font's resources, or
// the page's. Throws MuPDF errors.
bool type3Loop(fz_context* c, pdf_obj* font, pdf_obj* pageResources, std::vector<int>& path)
{
    if (!pdf_name_eq(c, pdf_dict_get(c, font, PDF_NAME(Subtype)), PDF_NAME(Type3)) || path.size() > 16)
        return false;
    const int num = pdf_to_num(c, font);
    if (std::find(path.begin(), path.end(), num) != path.end())
        return true;
    pdf_obj* resources = pdf_dict_get(c, font, PDF_NAME(Resources));
    pdf_obj* fonts = pdf_dict_get(c, resources ? resources : pageResources, PDF_NAME(Font));
    if (pdf_dict_len(c, fonts) == 0)
        return false;
    std::unordered_set<std::string> used;
    pdf_obj* procs = pdf_dict_get(c, font, PDF_NAME(CharProcs));
    for (int i = 0, n = std::min(pdf_dict_len(c, procs), 256); i < n; ++i) {
        fz_buffer* glyph = glyphStream(c, pdf_dict_get_val(c, procs, i));
        if (glyph)
            addNames(glyph, used);
        fz_drop_buffer(c, glyph);
    }
    path.push_back(num);
    bool loop = false;
    for (int i = 0, n = pdf_dict_len(c, fonts); i < n && !loop; ++i)
        if (used.count(pdf_to_name(c, pdf_dict_get_key(c, fonts, i))))
            loop = type3Loop(c, pdf_dict_get_val(c, fonts, i), pageResources, path);
    path.pop_back();
    return loop;
}

struct Skipped {
    const char* kind;   // "image", "font"
    std::string name;
    int num;
    std::string why;
};

// Whether MuPDF loads the image or font; why not, else. What loads stays in MuPDF's store, where
// the interpretation finds it again.
bool loads(fz_context* c, pdf_document* doc, pdf_obj* resources, pdf_obj* obj, bool font, char* why, size_t size)
{
    std::vector<int> path;
    int failed = 0;
    fz_try(c)
    {
        if (font && type3Loop(c, obj, resources, path))
            fz_throw(c, FZ_ERROR_GENERIC, "its glyphs show glyphs that lead back to it");
        if (font)
            pdf_drop_font(c, pdf_load_font(c, doc, resources, obj));
        else
            fz_drop_image(c, pdf_load_image(c, doc, obj));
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

// What stands in for a resource that does not load: an XObject of no known kind, which the
// interpreter passes over; for a Type 3 font the same font without glyphs (its text keeps its
// place, drawing nothing); for another font Helvetica.
pdf_obj* standIn(fz_context* c, pdf_document* doc, pdf_obj* obj, bool font)
{
    if (!font) {
        pdf_obj* placeholder = pdf_new_dict(c, doc, 1);
        pdf_dict_put_drop(c, placeholder, PDF_NAME(Subtype), pdf_new_name(c, "SxSkipped"));
        return placeholder;
    }
    if (pdf_name_eq(c, pdf_dict_get(c, obj, PDF_NAME(Subtype)), PDF_NAME(Type3))) {
        pdf_obj* empty = pdf_copy_dict(c, obj);
        pdf_dict_put_dict(c, empty, PDF_NAME(CharProcs), 1);
        pdf_dict_del(c, empty, PDF_NAME(Resources));
        return empty;
    }
    pdf_obj* helvetica = pdf_new_dict(c, doc, 3);
    pdf_dict_put(c, helvetica, PDF_NAME(Type), PDF_NAME(Font));
    pdf_dict_put(c, helvetica, PDF_NAME(Subtype), PDF_NAME(Type1));
    pdf_dict_put_name(c, helvetica, PDF_NAME(BaseFont), "Helvetica");
    return helvetica;
}

// The page's resources with the images and fonts its content uses and MuPDF cannot load replaced
// by what stands in for them; a new reference.
pdf_obj* drawableResources(fz_context* c, pdf_document* doc, pdf_obj* resources, const fz_buffer* content,
                           std::vector<Skipped>* skipped)
{
    if (pdf_dict_len(c, pdf_dict_get(c, resources, PDF_NAME(XObject))) == 0 &&
        pdf_dict_len(c, pdf_dict_get(c, resources, PDF_NAME(Font))) == 0)
        return pdf_keep_obj(c, resources);
    const std::unordered_set<std::string> used = namesIn(content);
    pdf_obj* copy = nullptr;
    int i = 0;
    int kind = 0;
    fz_var(copy);
    fz_var(i);
    fz_var(kind);
    fz_try(c)
    {
        for (kind = 0; kind < 2; ++kind) {
            const bool font = kind == 1;
            pdf_obj* key = font ? PDF_NAME(Font) : PDF_NAME(XObject);
            pdf_obj* dict = pdf_dict_get(c, resources, key);
            pdf_obj* copyDict = nullptr;
            for (i = 0; i < pdf_dict_len(c, dict); ++i) {
                pdf_obj* obj = pdf_dict_get_val(c, dict, i);
                const char* name = pdf_to_name(c, pdf_dict_get_key(c, dict, i));
                if (!used.count(name) || (!font && !pdf_name_eq(c, pdf_dict_get(c, obj, PDF_NAME(Subtype)), PDF_NAME(Image))))
                    continue;
                char why[160] = {};
                if (loads(c, doc, resources, obj, font, why, sizeof why))
                    continue;
                if (!copy)
                    copy = pdf_copy_dict(c, resources);
                if (!copyDict) {
                    copyDict = pdf_copy_dict(c, dict);
                    pdf_dict_put_drop(c, copy, key, copyDict);
                }
                pdf_dict_puts_drop(c, copyDict, name, standIn(c, doc, obj, font));
                skipped->push_back({font ? "font" : "image", name, pdf_to_num(c, obj), why});
            }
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

pdf_obj* formResources(fz_context* c, pdf_obj* form, pdf_obj* outer)
{
    pdf_obj* own = pdf_dict_get(c, form, PDF_NAME(Resources));
    if (!own)
        return outer;
    if (pdf_is_dict(c, own))
        for (pdf_obj* kind : {PDF_NAME(Font), PDF_NAME(XObject), PDF_NAME(ExtGState), PDF_NAME(ColorSpace),
                              PDF_NAME(Pattern), PDF_NAME(Shading), PDF_NAME(Properties)})
            if (pdf_dict_len(c, pdf_dict_get(c, own, kind)) > 0)
                return own;
    return outer ? outer : own;
}

namespace {

using DoForm = void (*)(fz_context*, pdf_processor*, const char*, pdf_obj*, pdf_obj*);
// The run processor's own drawing of a form XObject (one function for all of them).
std::atomic<DoForm> muDoForm{nullptr};
// The cookie of the run this thread is interpreting, for the forms drawn below.
thread_local fz_cookie* runCookie = nullptr;

// MuPDF draws a form with the resources of what draws it only when the form has no /Resources
// entry at all; one that names nothing (an empty dictionary, only /ProcSet, a missing object)
// loses its images and text. Such a form is drawn here as MuPDF draws one: its matrix, clipped to
// its box, its content with the outer resources; without its transparency group, if it has one.
void drawForm(fz_context* c, pdf_processor* proc, const char* name, pdf_obj* form, pdf_obj* outer)
{
    pdf_obj* resources = formResources(c, form, outer);
    if (!pdf_dict_get(c, form, PDF_NAME(Resources)) || resources != outer) {
        muDoForm.load()(c, proc, name, form, outer);
        return;
    }
    // A form that draws itself is drawn once.
    if (pdf_mark_obj(c, form))
        return;
    fz_try(c)
    {
        const fz_matrix m = pdf_xobject_matrix(c, form);
        const fz_rect box = pdf_xobject_bbox(c, form);
        proc->op_q(c, proc);
        proc->op_cm(c, proc, m.a, m.b, m.c, m.d, m.e, m.f);
        proc->op_re(c, proc, box.x0, box.y0, box.x1 - box.x0, box.y1 - box.y0);
        proc->op_W(c, proc);
        proc->op_n(c, proc);
        pdf_process_contents(c, proc, pdf_get_bound_document(c, form), outer, form, runCookie);
        proc->op_Q(c, proc);
    }
    fz_always(c)
    {
        pdf_unmark_obj(c, form);
    }
    fz_catch(c)
    {
        fz_rethrow(c);
    }
}

// A run processor that draws forms as drawForm does.
void drawFormsWithOuterResources(pdf_processor* run)
{
    DoForm expected = nullptr;
    muDoForm.compare_exchange_strong(expected, run->op_Do_form);
    // Only MuPDF's own run processor is known to be replaced safely.
    if (run->op_Do_form == muDoForm.load())
        run->op_Do_form = drawForm;
}

} // namespace

namespace {

using BeginMarked = void (*)(fz_context*, pdf_processor*, const char*, pdf_obj*, pdf_obj*);
using BeginMarkedPlain = void (*)(fz_context*, pdf_processor*, const char*);
using EndMarked = void (*)(fz_context*, pdf_processor*);

// The marked content of one run processor: MuPDF's own operators, whether actual text was met,
// and, in a run that reads text, for each open sequence whether it was told to the device as
// actual text. Plain data: MuPDF calls it, and a longjmp skips destructors.
struct MarkedContent {
    pdf_processor* proc;
    fz_device* dev;
    BeginMarked bdc;
    BeginMarkedPlain bmc;
    EndMarked emc;
    EndMarked et;
    int tells;
    int seen;
    unsigned char* told;
    int depth;
    int cap;
    MarkedContent* outer;
};
thread_local MarkedContent* markedContent = nullptr;

MarkedContent* markedContentOf(pdf_processor* proc)
{
    for (MarkedContent* m = markedContent; m; m = m->outer) {
        if (m->proc == proc)
            return m;
    }
    return nullptr;
}

void pushMarked(fz_context* c, MarkedContent* m, unsigned char told)
{
    if (m->depth == m->cap) {
        const int cap = std::max(16, m->cap * 2);
        m->told = fz_realloc_array(c, m->told, cap, unsigned char);
        m->cap = cap;
    }
    m->told[m->depth++] = told;
}

// The len bytes of utf8 into out with their characters in reverse order.
void reverseUtf8(const char* utf8, size_t len, char* out)
{
    size_t at = 0;
    while (at < len) {
        int rune = 0;
        const auto n = std::min(static_cast<size_t>(fz_chartorune(&rune, utf8 + at)), len - at);
        memcpy(out + len - at - n, utf8 + at, n);
        at += n;
    }
}

// Tells dev that actual text begins; reversed: the text was written in reverse.
void tellActualText(fz_context* c, fz_device* dev, const char* text, bool reversed)
{
    const size_t prefix = strlen(kActualTextLayer);
    const size_t len = strlen(text);
    char* name = static_cast<char*>(fz_malloc(c, prefix + len + 1));
    memcpy(name, kActualTextLayer, prefix);
    if (reversed)
        reverseUtf8(text, len, name + prefix);
    else
        memcpy(name + prefix, text, len);
    name[prefix + len] = 0;
    fz_try(c)
        fz_begin_layer(c, dev, name);
    fz_always(c)
        fz_free(c, name);
    fz_catch(c)
        fz_rethrow(c);
}

void beginMarked(fz_context* c, pdf_processor* proc, const char* tag, pdf_obj* raw, pdf_obj* cooked)
{
    MarkedContent* m = markedContentOf(proc);
    if (m->bdc)
        m->bdc(c, proc, tag, raw, cooked);
    pushMarked(c, m, 0);
    pdf_obj* props = cooked ? cooked : raw;
    pdf_obj* actual = pdf_dict_get(c, props, PDF_NAME(ActualText));
    if (!pdf_is_string(c, actual))
        return;
    m->seen = 1;
    if (m->tells) {
        // MuPDF holds glyphs back until the text object ends: those before go out first.
        m->et(c, proc);
        const char* utf8 = pdf_to_text_string(c, actual);
        tellActualText(c, m->dev, utf8, pdf_to_bool(c, pdf_dict_gets(c, props, kReversedActualText)));
        m->told[m->depth - 1] = 1;
    }
}

void beginMarkedPlain(fz_context* c, pdf_processor* proc, const char* tag)
{
    MarkedContent* m = markedContentOf(proc);
    if (m->bmc)
        m->bmc(c, proc, tag);
    pushMarked(c, m, 0);
}

void endMarked(fz_context* c, pdf_processor* proc)
{
    MarkedContent* m = markedContentOf(proc);
    if (m->depth > 0 && m->told[--m->depth]) {
        m->et(c, proc);
        fz_end_layer(c, m->dev);
    }
    if (m->emc)
        m->emc(c, proc);
}

// The run processor's marked content followed: actual text noted, and when the run reads text
// (tells), told to the device. Only a run that reads text ends MuPDF's pending text at marked
// content, which would split a clip made of text.
void followMarkedContent(MarkedContent* m, pdf_processor* run, fz_device* dev, bool tells)
{
    *m = MarkedContent{run,    dev,     run->op_BDC, run->op_BMC, run->op_EMC, run->op_ET, tells && run->op_ET,
                       0,      nullptr, 0,           0,           markedContent};
    run->op_BDC = beginMarked;
    run->op_BMC = beginMarkedPlain;
    run->op_EMC = endMarked;
    markedContent = m;
}

// Actual text left open by the content is closed at its end.
void closeMarkedContent(fz_context* c, MarkedContent* m)
{
    while (m->depth > 0) {
        if (m->told[--m->depth]) {
            m->et(c, m->proc);
            fz_end_layer(c, m->dev);
        }
    }
}

// As MuPDF starts a page's content: its default colour spaces set on dev, its transparency group
// begun when it has one; answers the page's matrix to device space. Inside the caller's fz_try,
// which drops *defaultCs and *groupCs whatever happens.
fz_matrix beginPageContent(fz_context* c, pdf_page* page, fz_device* dev, fz_matrix ctm,
                           fz_default_colorspaces** defaultCs, fz_colorspace** groupCs)
{
    *defaultCs = pdf_load_default_colorspaces(c, page->doc, page);
    if (*defaultCs)
        fz_set_default_colorspaces(c, dev, *defaultCs);
    fz_rect mediabox;
    fz_matrix pageCtm;
    pdf_page_transform(c, page, &mediabox, &pageCtm);
    ctm = fz_concat(pageCtm, ctm);
    mediabox = fz_transform_rect(mediabox, ctm);
    if (page->transparency) {
        pdf_obj* group = pdf_page_group(c, page);
        if (group) {
            pdf_obj* cs = pdf_dict_get(c, group, PDF_NAME(CS));
            if (cs) {
                fz_colorspace* loaded = nullptr;
                fz_var(loaded);
                fz_try(c)
                    loaded = pdf_load_colorspace(c, cs);
                fz_catch(c)
                    loaded = nullptr;
                if (loaded && !fz_is_valid_blend_colorspace(c, loaded)) {
                    fz_drop_colorspace(c, loaded);
                    loaded = nullptr;
                }
                *groupCs = loaded;
            }
        } else {
            *groupCs = fz_keep_colorspace(c, fz_default_output_intent(c, *defaultCs));
        }
        fz_begin_group(c, dev, mediabox, *groupCs, 1, 0, 0, 1);
    }
    return ctm;
}

// The page's content run into dev as MuPDF runs it (pdf_run_page_contents), forms drawn as
// drawForm does; watch (when there is one) told of its operators. With content, the page's
// content in hand is interpreted instead, with the images and fonts that cannot be loaded left
// out (listed in skipped) and, cut short by the budget, drawn as far as it was read within a
// grace; an object that still fails ends it there, its message in failure. Inside fz_try.
void runContent(fz_context* c, pdf_page* page, fz_device* dev, fz_matrix ctm, fz_cookie* cookie, OperatorWatch* watch,
                fz_buffer* content = nullptr, std::vector<Skipped>* skipped = nullptr, char* failure = nullptr,
                size_t size = 0, bool readsText = false, bool* actualText = nullptr)
{
    pdf_document* doc = page->doc;
    pdf_processor* proc = nullptr;
    pdf_processor* front = nullptr;
    fz_default_colorspaces* defaultCs = nullptr;
    fz_colorspace* groupCs = nullptr;
    pdf_obj* resources = nullptr;
    fz_cookie* outerCookie = runCookie;
    MarkedContent* outerMarked = markedContent;
    MarkedContent marked{};
    fz_var(proc);
    fz_var(front);
    fz_var(defaultCs);
    fz_var(groupCs);
    fz_var(resources);
    if (page->super.incomplete)
        cookie->incomplete = 1;
    fz_try(c)
    {
        ctm = beginPageContent(c, page, dev, ctm, &defaultCs, &groupCs);
        resources = content ? drawableResources(c, doc, pdf_page_resources(c, page), content, skipped)
                            : pdf_keep_obj(c, pdf_page_resources(c, page));
        proc = pdf_new_run_processor(c, dev, ctm, "View", nullptr, defaultCs, cookie);
        drawFormsWithOuterResources(proc);
        followMarkedContent(&marked, proc, dev, readsText);
        if (watch) {
            front = newWatchingProcessor(c, proc, watch);
            front->usage = proc->usage;
        } else if (content) {
            front = newStoppingProcessor(c, proc, cookie, kGraceMs);
        }
        runCookie = cookie;
        if (content) {
            fz_try(c)
            {
                pdf_process_glyph(c, front, doc, resources, content);
            }
            fz_catch(c)
            {
                if (fz_caught(c) == FZ_ERROR_MEMORY)
                    fz_rethrow(c);
                if (!cookie->abort)
                    fz_strlcpy(failure, fz_caught_message(c), size);
            }
        } else {
            pdf_process_contents(c, front ? front : proc, doc, resources, pdf_page_contents(c, page), cookie);
            if (front)
                pdf_close_processor(c, front);
        }
        pdf_close_processor(c, proc);
        closeMarkedContent(c, &marked);
        if (actualText)
            *actualText = marked.seen != 0;
        if (page->transparency)
            fz_end_group(c, dev);
    }
    fz_always(c)
    {
        runCookie = outerCookie;
        markedContent = outerMarked;
        fz_free(c, marked.told);
        pdf_drop_processor(c, front);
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

// The content read in full is interpreted by MuPDF as it is; false when an object failed the
// interpretation (what it drew is of no use then). Aborted by the cookie, what was drawn stays.
bool runAsMuPdf(fz_context* c, pdf_page* page, fz_device* dev, fz_matrix ctm, fz_cookie* cookie, char* failure,
                size_t size, bool readsText, bool* actualText)
{
    int failed = 0;
    fz_try(c)
    {
        runContent(c, page, dev, ctm, cookie, nullptr, nullptr, nullptr, nullptr, 0, readsText, actualText);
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

} // namespace

bool runWatchedContent(fz_context* c, pdf_page* page, fz_device* dev, fz_matrix ctm, fz_cookie* cookie,
                       OperatorWatch* watch)
{
    // Read in full first, as runPageContent does: a content over the limit is a fault here.
    bool cut = false;
    fz_drop_buffer(c, readContentsBounded(c, page->doc, pdf_page_contents(c, page), cookie, contentReadLimit(), &cut));
    if (cut)
        return false;
    int failed = 0;
    fz_var(failed);
    fz_try(c)
    {
        runContent(c, page, dev, ctm, cookie, watch);
    }
    fz_catch(c)
    {
        if (fz_caught(c) == FZ_ERROR_MEMORY)
            fz_rethrow(c);
        failed = 1;
    }
    return !failed;
}

bool runPageContent(fz_context* c, pdf_page* page, fz_device* dev, fz_matrix ctm, fz_cookie* cookie, int pageIndex,
                    bool skipping, ContentRunReport* report, bool readsText)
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
    bool actualText = false;
    fz_try(c)
    {
        if (cut || skipping)
            runContent(c, page, dev, ctm, cookie, nullptr, content, &skipped, failure, sizeof failure, readsText,
                       &actualText);
        else
            done = runAsMuPdf(c, page, dev, ctm, cookie, failure, sizeof failure, readsText, &actualText);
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
    report->actualText = actualText;
    report->tooLarge = cut && !cookie->abort;
    report->skipped = static_cast<int>(skipped.size());
    report->stopped = failure[0] != 0;
    // What is left out counts as an error of the page.
    if (skipping)
        cookie->errors += std::max(1, report->skipped);
    for (const Skipped& s : skipped)
        Log::write(Log::Warning, QStringLiteral("page %1: %2 /%3 (object %4) cannot be drawn (%5); left out")
                                     .arg(pageIndex + 1)
                                     .arg(QLatin1String(s.kind))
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
