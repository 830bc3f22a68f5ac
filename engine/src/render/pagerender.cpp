#include "pagerender.h"

#include "bitmap.h"
#include "contentrun.h"

#include "../core/log.h"
#include "../core/root.h"
#include "../annot/annots.h"
#include "../annot/form.h"
#include "../content/contentwriter.h"
#include "../doc/copytree.h"
#include "../doc/document.h"
#include "../doc/filereader.h"
#include "../fonts/cjkloader.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <unordered_set>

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

std::atomic<int> g_budgetOverride{0};
// Pages read into the lists cache so far, for the tests.
std::atomic<int> g_listsStored{0};

std::chrono::milliseconds budget()
{
    const int override = g_budgetOverride.load();
    return std::chrono::milliseconds(override > 0 ? override : config().dlistBudgetMs);
}

[[noreturn]] void failCancelled()
{
    fail(SX::SxErrorBreakProcessing, "the page's interpretation was cancelled");
}

} // namespace

// Watches running interpretations from one thread: a budget over, a caller's cookie aborted or a
// document gone sets their cookie's abort, which MuPDF's interpreter reads between operators.
class BudgetWatcher {
public:
    static BudgetWatcher& instance()
    {
        // Never destroyed: builds may still run on other threads while the process exits.
        static BudgetWatcher* watcher = new BudgetWatcher;
        return *watcher;
    }
    void add(InterpretBudget* b)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_running.push_back(b);
        b->m_watched = true;
        check(b, std::chrono::steady_clock::now());
        if (!m_started) {
            m_started = true;
            std::thread([this] { run(); }).detach();
        }
        m_wake.notify_all();
    }
    void remove(InterpretBudget* b)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!b->m_watched)
            return;
        b->m_watched = false;
        m_running.erase(std::remove(m_running.begin(), m_running.end(), b), m_running.end());
    }

private:
    static void check(InterpretBudget* b, std::chrono::steady_clock::time_point now)
    {
        if (b->m_cookie.abort)
            return;
        if ((b->m_cancel && b->m_cancel->abort) || (b->m_dead && b->m_dead->load())) {
            b->m_cancelled = true;
            b->m_cookie.abort = 1;
        } else if (now >= b->m_deadline) {
            b->m_overBudget = true;
            b->m_cookie.abort = 1;
        }
    }
    void run()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            if (m_running.empty())
                m_wake.wait(lock);
            else
                m_wake.wait_for(lock, std::chrono::milliseconds(4));
            const auto now = std::chrono::steady_clock::now();
            for (InterpretBudget* b : m_running)
                check(b, now);
        }
    }
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::vector<InterpretBudget*> m_running;
    bool m_started = false;
};

InterpretBudget::InterpretBudget(const fz_cookie* cancel, const std::atomic<bool>* dead)
    : m_cancel(cancel), m_dead(dead), m_deadline(std::chrono::steady_clock::now() + budget())
{
    BudgetWatcher::instance().add(this);
}

InterpretBudget::~InterpretBudget()
{
    BudgetWatcher::instance().remove(this);
}

bool InterpretBudget::finish(bool* cancelled)
{
    BudgetWatcher::instance().remove(this);
    if (cancelled)
        *cancelled = m_cancelled;
    return m_overBudget;
}

namespace {

// A page loaded from a document, dropped with its holder.
struct KeptPage {
    pdf_page* page = nullptr;
    KeptPage() = default;
    KeptPage(const KeptPage&) = delete;
    KeptPage& operator=(const KeptPage&) = delete;
    ~KeptPage()
    {
        if (page)
            try {
                fz_drop_page(ctx(), reinterpret_cast<fz_page*>(page));
            } catch (...) {
            }
    }
};

// A copy that only reads pages, to draw or to check them, loads them without their links: links
// are not drawn, and loading them resolves every destination (an index page of a large manual
// holds hundreds). The links are set aside until the page is done with: MuPDF reads a loaded
// page's annotations again when its list of them changes. The copy is the caller's alone meanwhile.
class LinksSetAside {
public:
    LinksSetAside(fz_context* c, pdf_document* doc, pdf_obj* pageObj) : m_page(pageObj)
    {
        pdf_obj* annots = pdf_dict_get(c, pageObj, PDF_NAME(Annots));
        const int n = pdf_array_len(c, annots);
        int links = 0;
        for (int i = 0; i < n; ++i)
            links += isLink(c, pdf_array_get(c, annots, i));
        if (links == 0)
            return;
        pdf_obj* others = links == n ? nullptr : pdf_new_array(c, doc, n - links);
        fz_try(c)
        {
            for (int i = 0; others && i < n; ++i)
                if (!isLink(c, pdf_array_get(c, annots, i)))
                    pdf_array_push(c, others, pdf_array_get(c, annots, i));
            m_saved = pdf_keep_obj(c, pdf_dict_get(c, pageObj, PDF_NAME(Annots)));
            if (others)
                pdf_dict_put(c, pageObj, PDF_NAME(Annots), others);
            else
                pdf_dict_del(c, pageObj, PDF_NAME(Annots));
        }
        fz_always(c)
        {
            pdf_drop_obj(c, others);
        }
        fz_catch(c)
        {
            restore();
            fz_rethrow(c);
        }
    }
    LinksSetAside(const LinksSetAside&) = delete;
    LinksSetAside& operator=(const LinksSetAside&) = delete;
    ~LinksSetAside() { restore(); }

private:
    static bool isLink(fz_context* c, pdf_obj* annot)
    {
        return pdf_name_eq(c, pdf_dict_get(c, annot, PDF_NAME(Subtype)), PDF_NAME(Link));
    }
    void restore()
    {
        if (!m_saved)
            return;
        fz_context* c = ctx();
        fz_try(c)
        {
            pdf_dict_put(c, m_page, PDF_NAME(Annots), m_saved);
        }
        fz_always(c)
        {
            pdf_drop_obj(c, m_saved);
        }
        fz_catch(c)
        {
            // The copy draws only; what it lacks is never written anywhere.
        }
        m_saved = nullptr;
    }

    pdf_obj* m_page;
    pdf_obj* m_saved = nullptr;
};

struct Interpreted {
    PageLists lists;
    int pageIndex = -1;
    bool cjkFallback = false;
};

// Runs one layer of the page into dev. Stopped through the cookie, what was recorded stays. False
// when the content failed on an object: the caller records it again, skipping.
bool runLayer(fz_context* c, pdf_page* page, int layer, fz_device* dev, fz_matrix toUser, fz_cookie* cookie,
              int pageIndex, bool skipping, ContentRunReport* report)
{
    int done = 1;
    fz_var(done);
    fz_try(c)
    {
        if (layer == 0)
            done = runPageContent(c, page, dev, toUser, cookie, pageIndex, skipping, report);
        else if (layer == 1)
            pdf_run_page_annots(c, page, dev, toUser, cookie);
        else
            pdf_run_page_widgets(c, page, dev, toUser, cookie);
    }
    fz_catch(c)
    {
        if (!cookie->abort)
            fz_rethrow(c);
    }
    return done != 0;
}

// Records the page's layers from doc (core's own, or a copy without core), which the caller alone
// uses meanwhile. Over the budget a
// layer holds what was recorded so far; cancelled, SxErrorBreakProcessing is thrown.
void interpretPage(DocCore* core, pdf_document* doc, pdf_obj* pageObj, const fz_cookie* cancel,
                   const std::atomic<bool>* dead, Interpreted& out)
{
    std::unique_ptr<LinksSetAside> linksAside;
    KeptPage kept;
    PageLists& lists = out.lists;
    fz_matrix toUser = fz_identity;
    int layerCount = 1;
    takeBuiltinCjkFallback();
    // Looked up first: a repair of the document's tree changes what the page inherits. A repair
    // the lookup set off takes a tree rebuilt in memory with it: looked up again once it is rebuilt.
    fzCall([&](fz_context* c) { out.pageIndex = core ? pageNumber(c, *core, pageObj) : pdf_lookup_page_number(c, doc, pageObj); });
    if (out.pageIndex < 0 && core) {
        followRepairOfTree(*core);
        fzCall([&](fz_context* c) { out.pageIndex = pageNumber(c, *core, pageObj); });
    }
    fzCall([&](fz_context* c) {
        if (out.pageIndex < 0)
            fz_throw(c, FZ_ERROR_GENERIC, "page not in the page tree");
        pageGeometry(c, pageObj, &lists.box, &lists.ctm);
        if (!core)
            linksAside = std::make_unique<LinksSetAside>(c, doc, pageObj);
        kept.page = core ? loadPage(c, *core, out.pageIndex) : pdf_load_page(c, doc, out.pageIndex);
        fz_rect mubox;
        fz_matrix muctm;
        pdf_page_transform(c, kept.page, &mubox, &muctm);
        toUser = fz_invert_matrix(muctm);
        // Pages without annotations need no annotation or widget lists.
        if (pdf_array_len(c, pdf_dict_get(c, pageObj, PDF_NAME(Annots))) > 0)
            layerCount = 3;
    });
    fz_display_list** slots[3] = {&lists.content, &lists.annots, &lists.widgets};
    bool overBudget = false;
    for (int layer = 0; layer < layerCount; ++layer) {
        // A budget of each layer's own: the annotations show on a page whose content is over it.
        InterpretBudget watch(cancel, dead);
        fz_cookie* cookie = watch.cookie();
        fz_display_list*& list = *slots[layer];
        ContentRunReport report;
        // A content that fails on an object is recorded again, leaving out what fails.
        for (int attempt = 0; attempt < 2; ++attempt) {
            bool done = true;
            fzCall([&](fz_context* c) {
                fz_device* dev = nullptr;
                fz_var(dev);
                fz_try(c)
                {
                    fz_drop_display_list(c, list);
                    list = nullptr;
                    list = fz_new_display_list(c, lists.box);
                    dev = fz_new_list_device(c, list);
                    done = runLayer(c, kept.page, layer, dev, toUser, cookie, out.pageIndex, attempt > 0, &report);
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
            if (done)
                break;
        }
        int& errors = layer == 0 ? lists.contentErrors : lists.annotErrors;
        errors += cookie->errors;
        if (layer == 0)
            lists.actualText = report.actualText;
        bool cancelled = false;
        const bool over = watch.finish(&cancelled);
        if (cancelled)
            failCancelled();
        // Kept as far as it was read, and not read again until the page changes.
        if (report.tooLarge) {
            errors += 1;
        } else if (over) {
            errors += 1;
            overBudget = true;
        }
    }
    // Fonts load while the lists are recorded: a built-in CJK face standing in is told once.
    out.cjkFallback = takeBuiltinCjkFallback();
    if (overBudget)
        Log::write(Log::Error, QStringLiteral("page %1: its content takes longer than %2 ms to read; shown as far as read")
                                   .arg(out.pageIndex + 1)
                                   .arg(budget().count()));
}

void checkReadable(DocCore& core)
{
    // Without a password that opens it, the content cannot be decrypted.
    if (core.security.encrypted && core.security.needsPassword && !core.security.userOk)
        fail(SX::SxErrorPermDenied, "the document is locked by its password");
}

void touch(DocCore& core, int num)
{
    core.listOrder.remove(num);
    core.listOrder.push_back(num);
}

// Under the mutex: the interpreted lists become the page's current ones.
void storeLists(DocCore& core, int num, Interpreted& built)
{
    ++g_listsStored;
    if (built.cjkFallback && !core.cjkFallbackReported) {
        core.cjkFallbackReported = true;
        core.raise(SX::doc_event_cjk_font, built.pageIndex);
    }
    PageRecord& rec = core.records[num];
    core.dropLists(rec);
    rec.content = built.lists.content;
    rec.annots = built.lists.annots;
    rec.widgets = built.lists.widgets;
    built.lists.content = built.lists.annots = built.lists.widgets = nullptr;
    rec.box = built.lists.box;
    rec.ctm = built.lists.ctm;
    rec.listGen = rec.gen;
    rec.contentErrors = built.lists.contentErrors;
    rec.actualText = built.lists.actualText;
    rec.annotErrors = built.lists.annotErrors;
    rec.errorsLogged = false;
    touch(core, num);
    const size_t limit = static_cast<size_t>(std::max(1, config().dlistCachePages));
    while (core.listOrder.size() > limit) {
        const int victim = core.listOrder.front();
        core.listOrder.pop_front();
        auto it = core.records.find(victim);
        if (it != core.records.end())
            core.dropLists(it->second);
    }
}

void copyOut(const PageRecord& rec, PageLists* out)
{
    fz_context* c = ctx();
    out->content = fz_keep_display_list(c, rec.content);
    out->annots = fz_keep_display_list(c, rec.annots);
    out->widgets = fz_keep_display_list(c, rec.widgets);
    out->box = rec.box;
    out->ctm = rec.ctm;
    out->contentErrors = rec.contentErrors;
    out->actualText = rec.actualText;
    out->annotErrors = rec.annotErrors;
}

bool current(const PageRecord& rec)
{
    return rec.listGen == rec.gen && rec.content;
}

// Under the mutex: true when neither the page nor what it draws with changed since the file was
// read, so that a copy of the file shows the same page. MuPDF moves every object it changes or
// adds into the document's incremental section; the walk follows what the page draws (content,
// resources, the annotations and their appearances) and the page-tree nodes it inherits from,
// not the links to other pages and fields.
bool unchangedSinceOpen(DocCore& core, pdf_obj* page)
{
    // Without an incremental section nothing changed; the file's own sections come after it.
    const auto changedObject = [](fz_context* c, pdf_document* doc, int num) {
        return doc->xref_base != 0 || (doc->num_incremental_sections > 0 && pdf_xref_is_incremental(c, doc, num));
    };
    pdf_document* doc = core.pdf;
    enum Kind { Plain, Page, AnnotList, Annot };
    std::vector<std::pair<pdf_obj*, Kind>> stack{{page, Page}};
    std::unordered_set<int> seen;
    bool changed = false;
    fzCall([&](fz_context* c) {
        pdf_obj* root = pdf_dict_get(c, pdf_trailer(c, doc), PDF_NAME(Root));
        changed = pdf_is_indirect(c, root) && changedObject(c, doc, pdf_to_num(c, root));
    });
    if (changed)
        return false;
    // Inherited entries come from the nearest node that has them.
    for (pdf_obj* key : {PDF_NAME(Resources), PDF_NAME(MediaBox), PDF_NAME(CropBox), PDF_NAME(Rotate)}) {
        pdf_obj* node = page;
        for (int depth = 0; node && depth < 64 && !changed; ++depth) {
            pdf_obj* value = nullptr;
            pdf_obj* parent = nullptr;
            fzCall([&](fz_context* c) {
                value = pdf_dict_get(c, node, key);
                parent = pdf_dict_get(c, node, PDF_NAME(Parent));
                if (value && node != page)
                    changed = changedObject(c, doc, pdf_to_num(c, node));
            });
            if (value) {
                if (node != page)
                    stack.emplace_back(value, Plain);
                break;
            }
            node = parent;
        }
    }
    static constexpr size_t limit = 5000;   // objects; a page drawing with more is read here
    while (!stack.empty() && !changed) {
        // Plain names rather than a structured binding: the lambdas below capture them (C++20 otherwise).
        pdf_obj* const obj = stack.back().first;
        const Kind kind = stack.back().second;
        stack.pop_back();
        int num = 0, count = 0;
        pdf_obj* value = nullptr;
        bool dict = false;
        fzCall([&](fz_context* c) {
            if (pdf_is_indirect(c, obj)) {
                num = pdf_to_num(c, obj);
                changed = changedObject(c, doc, num);
            }
            value = pdf_resolve_indirect(c, obj);
            dict = pdf_is_dict(c, value);
            count = dict ? pdf_dict_len(c, value) : pdf_is_array(c, value) ? pdf_array_len(c, value) : 0;
        });
        if (changed)
            break;
        if (num > 0 && !seen.insert(num).second)
            continue;
        if (seen.size() > limit)
            return false;
        const Kind childKind = kind == Page ? Plain : kind == AnnotList ? Annot : Plain;
        for (int from = 0; from < count; from += 64) {
            pdf_obj* batch[64];
            Kind kinds[64];
            int got = 0;
            fzCall([&](fz_context* c) {
                for (int i = from; i < count && i < from + 64; ++i) {
                    pdf_obj* child = dict ? pdf_dict_get_val(c, value, i) : pdf_array_get(c, value, i);
                    Kind k = childKind;
                    if (dict && (kind == Page || kind == Annot)) {
                        pdf_obj* key = pdf_dict_get_key(c, value, i);
                        // Links to the page tree, other pages, fields and actions draw nothing here.
                        if (pdf_name_eq(c, key, PDF_NAME(Parent)) || pdf_name_eq(c, key, PDF_NAME(P)) ||
                            pdf_name_eq(c, key, PDF_NAME(Popup)) || pdf_name_eq(c, key, PDF_NAME(IRT)) ||
                            pdf_name_eq(c, key, PDF_NAME(A)) || pdf_name_eq(c, key, PDF_NAME(AA)) ||
                            pdf_name_eq(c, key, PDF_NAME(Dest)) || pdf_name_eq(c, key, PDF_NAME(B)))
                            continue;
                        if (kind == Page && pdf_name_eq(c, key, PDF_NAME(Annots)))
                            k = AnnotList;
                    }
                    if (pdf_is_indirect(c, child) || pdf_is_dict(c, child) || pdf_is_array(c, child)) {
                        kinds[got] = k;
                        batch[got++] = child;
                    }
                }
            });
            for (int i = 0; i < got; ++i)
                stack.emplace_back(batch[i], kinds[i]);
        }
    }
    return !changed;
}

// A copy for the calling thread alone while it lives, to read page object num from. Waits while
// another thread reads that page (its lists then come from the cache) or every copy is in use.
class ReaderTurn {
public:
    ReaderTurn(FileReader& reader, int num, const fz_cookie* cancel) : m_reader(reader)
    {
        std::unique_lock<std::mutex> lock(reader.mutex);
        for (;;) {
            if (reader.dead.load() || (cancel && cancel->abort))
                failCancelled();
            auto& copies = reader.copies;
            auto same = std::find_if(copies.begin(), copies.end(), [&](const auto& c) { return c->building == num; });
            auto free = std::find_if(copies.begin(), copies.end(), [](const auto& c) { return c->building == 0; });
            if (same == copies.end() && free != copies.end()) {
                m_copy = free->get();
                m_copy->building = num;
                return;
            }
            reader.idle.wait_for(lock, std::chrono::milliseconds(5));
        }
    }
    ~ReaderTurn()
    {
        {
            std::lock_guard<std::mutex> lock(m_reader.mutex);
            m_copy->building = 0;
        }
        m_reader.idle.notify_all();
    }
    ReaderTurn(const ReaderTurn&) = delete;
    ReaderTurn& operator=(const ReaderTurn&) = delete;
    pdf_document* doc() const { return m_copy->doc; }
    FileReader::Copy& copy() const { return *m_copy; }

private:
    FileReader& m_reader;
    FileReader::Copy* m_copy = nullptr;
};

} // namespace

void interpretCopyPage(pdf_document* copy, pdf_obj* pageObj, PageLists* out)
{
    Interpreted built;
    interpretPage(nullptr, copy, pageObj, nullptr, nullptr, built);
    std::swap(out->content, built.lists.content);
    std::swap(out->annots, built.lists.annots);
    std::swap(out->widgets, built.lists.widgets);
    out->box = built.lists.box;
    out->ctm = built.lists.ctm;
    out->contentErrors = built.lists.contentErrors;
    out->actualText = built.lists.actualText;
    out->annotErrors = built.lists.annotErrors;
}

bool checkCopyPage(pdf_document* copy, int index, int* objectNum, bool* markup, const int* nums, int count)
{
    if (index < 0 || index >= count)
        nums = nullptr;
    KeptObj found;
    std::unique_ptr<LinksSetAside> linksAside;
    KeptPage kept;
    fz_matrix toUser = fz_identity;
    bool annotated = false;
    bool optional = false;
    pdf_obj* resources = nullptr;
    pdf_obj* pageObj = nullptr;
    fzCall([&](fz_context* c) {
        // By index in the copy's own tree: the caller keeps the verdicts only when the document's
        // tree is regular, and there MuPDF's lookup by index finds the page the map lists.
        pageObj = found.obj = nums ? pdf_new_indirect(c, copy, nums[index], 0) : pdf_keep_obj(c, pdf_lookup_page_obj(c, copy, index));
        *objectNum = pdf_to_num(c, pageObj);
        fz_rect box;
        fz_matrix ctm;
        pageGeometry(c, pageObj, &box, &ctm);
        pdf_obj* annots = pdf_dict_get(c, pageObj, PDF_NAME(Annots));
        annotated = pdf_array_len(c, annots) > 0;
        if (markup)
            *markup = annotated && listsMarkup(c, annots);
        // Links are neither drawn nor read by the model (MuPDF keeps them out of the page's
        // annotations, and a link that does not load is passed over).
        linksAside = std::make_unique<LinksSetAside>(c, copy, pageObj);
        kept.page = loadPageByNumber(c, copy, nums, count, index);
        fz_rect mubox;
        fz_matrix muctm;
        pdf_page_transform(c, kept.page, &mubox, &muctm);
        toUser = fz_invert_matrix(muctm);
        // Optional content may hide from the run what the parser reads: then read apart.
        optional = pdf_dict_getp(c, pdf_trailer(c, copy), "Root/OCProperties") != nullptr;
        resources = pdf_page_resources(c, kept.page);
    });
    std::unique_ptr<OperatorWatch> probe = newContentProbe(copy, resources);
    // The layers as interpretPage records them, each within its own budget, run into a device that
    // keeps nothing: the content must read without fault; annotations and widgets only must not
    // throw. A bounding box would only add the bounds of every glyph (a fifth of the reading), and
    // MuPDF's bounding-box device raises no error of its own.
    for (int layer = 0; layer < (annotated ? 3 : 1); ++layer) {
        InterpretBudget watch;
        fz_cookie* cookie = watch.cookie();
        bool read = true;
        fzCall([&](fz_context* c) {
            fz_device* dev = nullptr;
            fz_var(dev);
            fz_try(c)
            {
                dev = fz_new_device_of_size(c, sizeof(fz_device));
                if (layer == 0)
                    read = runWatchedContent(c, kept.page, dev, toUser, cookie, optional ? nullptr : probe.get());
                else if (layer == 1)
                    pdf_run_page_annots(c, kept.page, dev, toUser, cookie);
                else
                    pdf_run_page_widgets(c, kept.page, dev, toUser, cookie);
                fz_close_device(c, dev);
            }
            fz_always(c)
                fz_drop_device(c, dev);
            fz_catch(c)
            {
                if (!cookie->abort)
                    fz_rethrow(c);
            }
        });
        const bool over = watch.finish();
        if (layer == 0 && (!read || cookie->errors > 0 || over))
            return false;
    }
    if (optional)
        probePageContent(copy, pageObj);
    return true;
}

void acquirePageLists(DocCore& core, pdf_obj* pageObj, int num, PageLists* out, const fz_cookie* cancel)
{
    checkReadable(core);
    if (!current(core.records[num])) {
        Interpreted built;
        interpretPage(&core, core.doc(), pageObj, cancel, nullptr, built);
        storeLists(core, num, built);
    } else {
        touch(core, num);
    }
    copyOut(core.records[num], out);
}

bool acquirePageListsUnlocked(const std::shared_ptr<DocCore>& shared, const PageLocator& locate, PageLists* out,
                              const fz_cookie* cancel, const ListsUser& use)
{
    DocCore& core = *shared;
    bool fromCopy = true;
    for (;;) {
        std::shared_ptr<FileReader> reader;
        CopySource source;
        int num = 0;
        uint64_t gen = 0, viewGen = 0;
        {
            DocLock lock(core, false);
            pdf_obj* obj = locate(core);
            if (!obj)
                return false;
            num = pdf_to_num(ctx(), obj);
            checkReadable(core);
            if (fromCopy && !current(core.records[num]) && unchangedSinceOpen(core, obj))
                reader = fileReader(core, &source);
            if (!reader) {
                acquirePageLists(core, obj, num, out, cancel);
                if (use)
                    use(core, obj, num);
                return true;
            }
            gen = core.records[num].gen;
            viewGen = core.viewGen.load();
        }
        // Other threads keep the document meanwhile: a file with thousands of pages takes a while
        // to open again.
        if (source.file && !addCopy(*reader, source)) {
            DocLock lock(core, false);
            if (core.reader == reader) {
                core.readerFailed = true;
                dropFileReader(core);
            }
            continue;
        }
        Interpreted built;
        std::unique_ptr<DocLock> storing;
        try {
            ReaderTurn turn(*reader, num, cancel);
            {
                // Another thread may have built the page while this one waited for the copy.
                DocLock lock(core, false);
                core.checkOpen();
                auto it = core.records.find(num);
                if (it != core.records.end() && current(it->second))
                    continue;
            }
            // The same object number names the same page in the file.
            KeptObj copyObj;
            bool isPage = false;
            turn.copy().prepareFor(num);
            try {
                fzCall([&](fz_context* c) {
                    copyObj.obj = pdf_new_indirect(c, turn.doc(), num, 0);
                    // Found at an index that leads back to it: a tree the document rebuilt (a node
                    // listed among its own kids before the page) may count the page past its end.
                    const int at = pdf_name_eq(c, pdf_dict_get(c, copyObj.obj, PDF_NAME(Type)), PDF_NAME(Page))
                                       ? pdf_lookup_page_number(c, turn.doc(), copyObj.obj)
                                       : -1;
                    isPage = at >= 0 && at < pdf_count_pages(c, turn.doc()) &&
                             pdf_to_num(c, pdf_lookup_page_obj(c, turn.doc(), at)) == num;
                });
            } catch (const EngineError&) {
                isPage = false;
            }
            if (!isPage) {
                // Not the file's page after all: built under the mutex.
                fromCopy = false;
                continue;
            }
            interpretPage(nullptr, turn.doc(), copyObj.obj, cancel, &reader->dead, built);
            // Taken before the copy is free again, so that no other thread reads the page anew
            // before the lists are stored; the lock's events come once the copy is free.
            storing = std::make_unique<DocLock>(core, false);
        } catch (const EngineError& e) {
            // The copies went with the document, which the locator tells.
            if (e.code() != SX::SxErrorBreakProcessing || (cancel && cancel->abort))
                throw;
            continue;
        }
        core.checkOpen();
        if (core.records[num].gen != gen)
            continue;
        pdf_obj* obj = locate(core);
        if (!obj || pdf_to_num(ctx(), obj) != num)
            continue;
        // Other changes meanwhile may have reached what the page draws with.
        if (core.viewGen.load() != viewGen && !unchangedSinceOpen(core, obj))
            continue;
        storeLists(core, num, built);
        copyOut(core.records[num], out);
        if (use)
            use(core, obj, num);
        return true;
    }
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

namespace {

using FillText = void (*)(fz_context*, fz_device*, const fz_text*, fz_matrix, fz_colorspace*, const float*, float,
                          fz_color_params);

// The draw device's own text filling, the same for every draw device.
std::atomic<FillText> g_drawFillText{nullptr};

// The draw device of this thread's drawPageLists, the area it draws, and room for the runs of
// glyphs kept: reserved before MuPDF calls in, never grown there.
struct TextArea {
    fz_device* dev = nullptr;
    fz_rect area = fz_empty_rect;
    std::vector<fz_text_span> runs;
};
thread_local TextArea* t_textArea = nullptr;

// Most producers write a page's text as one object, which the display list can only draw whole:
// every glyph of the page would take the glyph cache's lock for each tile. Only the runs of
// glyphs that reach the area are drawn, by the same glyph bounds the list culls with.
void fillTextInArea(fz_context* c, fz_device* dev, const fz_text* text, fz_matrix ctm, fz_colorspace* cs,
                    const float* color, float alpha, fz_color_params params)
{
    const FillText fill = g_drawFillText.load();
    TextArea* within = t_textArea;
    if (!within || within->dev != dev) {
        fill(c, dev, text, ctm, cs, color, alpha, params);
        return;
    }
    const fz_rect& a = within->area;
    std::vector<fz_text_span>& runs = within->runs;
    runs.clear();
    bool dropped = false;
    bool full = false;
    for (const fz_text_span* span = text->head; span && !full; span = span->next) {
        auto keep = [&](int from, int to) {
            if (runs.size() == runs.capacity()) {
                full = true;
                return;
            }
            fz_text_span run = *span;
            run.items = span->items + from;
            run.len = run.cap = to - from;
            run.next = nullptr;
            runs.push_back(run);
        };
        // Type 3 glyphs are drawn by their own content, kept whole.
        if (span->font->t3procs) {
            keep(0, span->len);
            continue;
        }
        fz_matrix tm = span->trm;
        int from = -1;
        for (int i = 0; i < span->len; ++i) {
            const fz_text_item& item = span->items[i];
            bool in = false;
            if (item.gid >= 0) {
                tm.e = item.x;
                tm.f = item.y;
                const fz_rect b = fz_bound_glyph(c, span->font, item.gid, fz_concat(tm, ctm));
                in = b.x0 < a.x1 && b.x1 > a.x0 && b.y0 < a.y1 && b.y1 > a.y0;
            }
            if (in) {
                if (from < 0)
                    from = i;
                continue;
            }
            dropped = true;
            if (from >= 0)
                keep(from, i);
            from = -1;
        }
        if (from >= 0)
            keep(from, span->len);
    }
    if (!dropped || full) {
        fill(c, dev, text, ctm, cs, color, alpha, params);
        return;
    }
    if (runs.empty())
        return;
    for (size_t i = 0; i + 1 < runs.size(); ++i)
        runs[i].next = &runs[i + 1];
    // Read only while it is drawn; never kept.
    fz_text part;
    part.refs = 1;
    part.head = &runs.front();
    part.tail = &runs.back();
    fill(c, dev, &part, ctm, cs, color, alpha, params);
}

// Lives outside MuPDF's calls, which leave by longjmp.
class TextAreaScope {
public:
    explicit TextAreaScope(const fz_irect& area) : m_previous(t_textArea)
    {
        // Two pixels over the list's own margin: glyph positions snap to the glyph cache's grid.
        m_area.area = fz_make_rect(area.x0 - 2.0f, area.y0 - 2.0f, area.x1 + 2.0f, area.y1 + 2.0f);
        m_area.runs.reserve(512);
    }
    ~TextAreaScope() { t_textArea = m_previous; }
    TextAreaScope(const TextAreaScope&) = delete;
    TextAreaScope& operator=(const TextAreaScope&) = delete;

    // Called in MuPDF's calls: throws nothing.
    void attach(fz_device* dev)
    {
        if (!dev->fill_text)
            return;
        FillText expected = nullptr;
        g_drawFillText.compare_exchange_strong(expected, dev->fill_text);
        if (g_drawFillText.load() != dev->fill_text)
            return;
        m_area.dev = dev;
        dev->fill_text = fillTextInArea;
        t_textArea = &m_area;
    }

private:
    TextArea m_area;
    TextArea* m_previous;
};

} // namespace

fz_pixmap* drawPageLists(const PageLists& lists, const unsigned char rgba[4], const fz_matrix& m, const fz_irect& area,
                         unsigned layers, fz_cookie* cookie, unsigned drawOptions, int* errors)
{
    fz_pixmap* pix = nullptr;
    fz_cookie own = {};
    if (!cookie)
        cookie = &own;
    const int before = cookie->errors;
    LineArtSmoothing smoothing(drawOptions);
    TextAreaScope textArea(area);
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
            textArea.attach(dev);
            const struct {
                unsigned flag;
                fz_display_list* list;
            } layerLists[] = {{SX::copy_page_content, lists.content},
                              {SX::copy_annots, lists.annots},
                              {SX::copy_form_fields, lists.widgets}};
            // Only what reaches the area is run: a tile passes over the rest of the page.
            for (const auto& l : layerLists)
                if ((layers & l.flag) && l.list && !cookie->abort)
                    fz_run_display_list(c, l.list, dev, m, fz_rect_from_irect(area), cookie);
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

#ifdef PDFCORE_TEST_HOOKS
// Test hook: the list budget in milliseconds instead of dlist.budget.ms (0: the setting again).
extern "C" SX_API void pdfcoreTestListBudget(int ms)
{
    pdfcore::g_budgetOverride = ms;
}

// Test hook: how many page readings were stored in the documents' lists caches so far.
extern "C" SX_API int pdfcoreTestListsStored()
{
    return pdfcore::g_listsStored.load();
}
#endif
