// The page check of a document that was just opened: each page is read once for what
// IPage::RecognizeContentBox and IPage::GetRichContent would find (checkCopyPage), without the
// lists and the model the check would throw away; on private copies of the file, one per thread,
// so that the pages are tested side by side and the document's own caches stay untouched. The
// copies find the pages by index while the document's page tree is read beside them: the verdicts
// count only once that tree was found regular.

#include "richcontent.h"

#include "../core/log.h"
#include "../core/root.h"
#include "../doc/document.h"
#include "../doc/filereader.h"
#include "../fonts/cjkloader.h"
#include "../fonts/textfonts.h"
#include "../doc/copytree.h"
#include "../render/pagerender.h"

#include <QCryptographicHash>

#include <malloc.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace pdfcore {

namespace {

// Each reader holds a copy of the file's objects it read (some 30 MB for a 200,000-page file).
constexpr unsigned kMaxReaders = 16;
constexpr unsigned kPagesPerReader = 16;   // fewer pages are not worth another copy of the file
// A reader takes this many pages in a row: neighbouring pages share object streams and resources,
// which its copy then reads once, not once per reader.
constexpr size_t kRunOfPages = 32;
constexpr int kReaderNice = 3;
// Files of fewer pages have their sizes read by the viewer when it comes.
constexpr size_t kSizesAheadPages = 2000;

#ifdef PDFCORE_TEST_HOOKS
std::atomic<bool> g_countLookupSteps{false};
std::atomic<long long> g_lookupSteps{0};
#endif

// A page's verdict as a reader holds it until it goes to the check's state.
struct Verdict {
    size_t index;
    bool good;
    bool markupFree;
    int num;
};
constexpr size_t kVerdictsAtOnce = 8;

// Page index of a copy; false when either step fails. A good page's object number and whether it
// lists markup annotations go to num and markup.
bool pageIsGood(pdf_document* copy, size_t index, int& num, bool& markup, const std::vector<int>* nums)
{
    const auto where = [&] { return QStringLiteral("page check: page %1 (object %2)").arg(index + 1).arg(num); };
    const bool repaired = copy->repair_attempted != 0;
    try {
        const bool byNumber = nums && !repaired;
        if (checkCopyPage(copy, static_cast<int>(index), &num, &markup, byNumber ? nums->data() : nullptr,
                          byNumber ? static_cast<int>(nums->size()) : 0)) {
            if (repaired || !copy->repair_attempted)
                return true;
            // A repair the reading set off may have lost the page itself: the document, which
            // reads a page twice (its box, then its model), would then fail on it.
            int now = 0;
            fzCall([&](fz_context* c) { now = pdf_to_num(c, pdf_lookup_page_obj(c, copy, static_cast<int>(index))); });
            if (now == num)
                return true;
            Log::write(Log::Warning, QStringLiteral("%1: lost to the repair its reading set off").arg(where()));
            return false;
        }
        Log::write(Log::Warning, QStringLiteral("%1: the page content cannot be read").arg(where()));
        return false;
    } catch (const EngineError& e) {
        Log::write(Log::Warning, QStringLiteral("%1: %2").arg(where(), QString::fromStdWString(e.message())));
    } catch (const std::exception& e) {
        Log::write(Log::Warning, QStringLiteral("%1: %2").arg(where(), QString::fromUtf8(e.what())));
    } catch (...) {
        Log::write(Log::Warning, QStringLiteral("%1: unknown error").arg(where()));
    }
    return false;
}

// The pages taken and handed out so far and the verdicts, shared by the caller and the readers.
// Readers test pages up to a few runs ahead of the tested ones before their turns come (the turns
// wait for the document's page tree); a page's verdict counts when its turn was a test.
struct CheckState {
    std::mutex mutex;
    std::condition_variable changed;
    size_t pages = 0;
    size_t readers = 1;      // readers started
    size_t starting = 0;     // readers not yet ready
    size_t ready = 0;        // readers with a copy open
    size_t ahead = 0;        // pages taken or handed out at most beyond the tested ones
    bool walked = false;     // the document's page tree was read
    bool regular = false;    // and found regular, with as many pages
    size_t taken = 0;        // pages [0, taken) belong to a reader
    size_t done = 0;         // pages tested
    size_t testedTo = 0;     // pages [0, testedTo) are tested
    size_t handedOut = 0;    // pages [0, handedOut) had their turns
    bool finished = false;   // no more turns: the readers end with the pages handed out
    std::vector<char> turn;  // page_check_turn of each page handed out
    std::vector<char> tested;
    std::vector<char> bad;   // a tested page's verdict
    // Object numbers of good pages that list no markup annotation, as read by copies that needed
    // no repair.
    std::vector<int> markupFree;
    // The file's pages by object number once the tree was found regular: each copy then takes
    // each page by its number.
    std::shared_ptr<const std::vector<int>> pageNums;
    // A flat tree's root as text, its kids left out, and its object number (see giveFlatRoot).
    std::shared_ptr<const std::string> flatRoot;
    int flatRootNum = 0;
    size_t testLimit = SIZE_MAX; // for the tests: pages a reader may take before the turns end

    // Under the mutex: pages a reader may take now.
    size_t takeLimit() const { return finished ? handedOut : std::min({pages, done + ahead, testLimit}); }
};

struct ReaderSource {
    std::shared_ptr<FileHandle> file;
    std::string password;
    size_t storeBytes = 0;
};

// What a check's readers share; it lives until the last of them ends.
struct CheckRun {
    ReaderSource source;
    CheckState state;
    std::atomic<size_t> running{0};
};

// Readers whose verdicts were given: they drop their copies (tens of milliseconds each) after the
// check answered. Joined by the next check once they ended, or at exit.
class RetiredReaders {
public:
    ~RetiredReaders() { joinAll(); }
    void add(std::vector<std::thread> threads, std::shared_ptr<CheckRun> run)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        joinEnded();
        m_batches.push_back({std::move(threads), std::move(run)});
    }
    void joinAll()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (Batch& b : m_batches)
            for (std::thread& t : b.threads)
                t.join();
        m_batches.clear();
    }

private:
    struct Batch {
        std::vector<std::thread> threads;
        std::shared_ptr<CheckRun> run;
    };
    void joinEnded()
    {
        for (auto it = m_batches.begin(); it != m_batches.end();) {
            if (it->run->running.load() != 0) {
                ++it;
                continue;
            }
            for (std::thread& t : it->threads)
                t.join();
            it = m_batches.erase(it);
        }
    }
    std::mutex m_mutex;
    std::vector<Batch> m_batches;
};

RetiredReaders& retiredReaders()
{
    static RetiredReaders retired;
    return retired;
}

#ifdef PDFCORE_TEST_HOOKS
std::atomic<int> g_flatRootsGiven{0};
#endif

// The copy's root of a flat tree made from the document's (its entries but the kids, as text) and
// the pages' object numbers, before the copy reads it: read from the file, it parses the kids of
// every page, a tenth of a second of each reader of a 200,000-page file. The pages inherit from
// it what they did. Throws nothing; a root the copy has read already stays.
void giveFlatRoot(pdf_document* copy, const std::string& text, int num, const std::vector<int>& nums)
{
    try {
        fzCall([&](fz_context* c) {
            if (copy->repair_attempted || num <= 0 || num >= pdf_xref_len(c, copy))
                return;
            pdf_xref_entry* entry = pdf_get_xref_entry(c, copy, num);
            if (!entry || entry->obj || entry->type != 'n')
                return;
            pdf_lexbuf lex;
            pdf_lexbuf_init(c, &lex, PDF_LEXBUF_SMALL);
            fz_stream* stm = nullptr;
            pdf_obj* root = nullptr;
            fz_var(stm);
            fz_var(root);
            fz_try(c)
            {
                stm = fz_open_memory(c, reinterpret_cast<const unsigned char*>(text.data()), text.size());
                root = pdf_parse_stm_obj(c, copy, stm, &lex);
                if (pdf_is_dict(c, root)) {
                    pdf_obj* kids = pdf_dict_put_array(c, root, PDF_NAME(Kids), static_cast<int>(nums.size()));
                    for (int n : nums)
                        pdf_array_push_drop(c, kids, pdf_new_indirect(c, copy, n, 0));
                    entry = pdf_get_xref_entry(c, copy, num);
                    if (entry && !entry->obj && entry->type == 'n') {
                        pdf_set_obj_parent(c, root, num);
                        entry->obj = root;
                        root = nullptr;
#ifdef PDFCORE_TEST_HOOKS
                        ++g_flatRootsGiven;
#endif
                    }
                }
            }
            fz_always(c)
            {
                pdf_drop_obj(c, root);
                fz_drop_stream(c, stm);
                pdf_lexbuf_fin(c, &lex);
            }
            fz_catch(c)
                fz_rethrow(c);
        });
    } catch (...) {
        // The copy reads its root from the file.
    }
}

void readerLoop(const ReaderSource& source, CheckState& state)
{
    // Below the GUI thread: on few cores the readers take every core they can get.
    (void)setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), kReaderNice);
    // A context of its own: the copy's allocations and references then take no lock that other
    // readers or the viewer's threads wait for.
    PrivateContext own(source.storeBytes);
    pdf_document* copy = nullptr;
    try {
        installCjkFontLoader(ctx());
        copy = openFileCopy(source.file, source.password);
    } catch (...) {
        copy = nullptr;
    }
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        --state.starting;
        if (copy)
            ++state.ready;
    }
    state.changed.notify_all();
    if (!copy)
        return;
    // The readers start once the document's tree is read (its map is kept from the open, so that
    // is at once): a regular tree's pages are then taken by their object numbers, a flat one's root
    // given before the copy reads it from the file.
    std::shared_ptr<const std::vector<int>> nums;
    std::shared_ptr<const std::string> flatRoot;
    for (;;) {
        size_t first = 0;
        size_t end = 0;
        {
            std::unique_lock<std::mutex> lock(state.mutex);
            state.changed.wait(lock, [&] { return (state.walked && state.taken < state.takeLimit()) || state.finished; });
            if (state.taken >= state.takeLimit())
                break;
            if (!nums) {
                nums = state.pageNums;
                flatRoot = state.flatRoot;
            }
            first = state.taken;
            // Shorter runs towards the end, so that the readers finish together.
            const size_t run = std::clamp<size_t>((state.pages - first) / (2 * state.readers), 4, kRunOfPages);
            end = std::min(first + run, state.takeLimit());
            state.taken = end;
        }
        if (flatRoot) {
            giveFlatRoot(copy, *flatRoot, state.flatRootNum, *nums);
            flatRoot.reset();
        }
        // The verdicts go to the state a few pages at a time: each publication takes the lock
        // the other readers and the turns share, and wakes whoever waits on it.
        Verdict verdicts[kVerdictsAtOnce];
        bool tests[kVerdictsAtOnce] = {};
        size_t held = 0;
        bool stop = false;
        const auto publish = [&](size_t next) {
            {
                std::lock_guard<std::mutex> lock(state.mutex);
                for (size_t k = 0; k < held; ++k) {
                    const Verdict& v = verdicts[k];
                    if (v.markupFree)
                        state.markupFree.push_back(v.num);
                    state.bad[v.index] = !v.good;
                    state.tested[v.index] = 1;
                }
                state.done += held;
                while (state.testedTo < state.tested.size() && state.tested[state.testedTo])
                    ++state.testedTo;
                // After the last turn, pages beyond it are not wanted.
                stop = state.finished && next >= state.handedOut;
                for (size_t k = 0; k < kVerdictsAtOnce && next + k < end; ++k)
                    tests[k] = next + k >= state.handedOut || state.turn[next + k] == SX::PDF::page_check_test;
            }
            if (held)
                state.changed.notify_all();
            held = 0;
        };
        publish(first);
        for (size_t index = first; index < end && !stop; ++index) {
            const bool test = tests[(index - first) % kVerdictsAtOnce];
            int num = 0;
            bool markup = true;
#ifdef PDFCORE_TEST_HOOKS
            if (test && g_countLookupSteps.load()) {
                long long steps = 0;
                try {
                    fzCall([&](fz_context* c) {
                        steps = nums && !copy->repair_attempted ? 1 : copyTreeLookupSteps(c, copy, static_cast<int>(index));
                    });
                } catch (...) {
                }
                g_lookupSteps += steps;
            }
#endif
            const bool good = !test || pageIsGood(copy, index, num, markup, nums.get());
            verdicts[held++] = {index, good, test && good && !markup && !copy->repair_attempted, num};
            if (held == kVerdictsAtOnce || index + 1 == end)
                publish(index + 1);
        }
    }
    try {
        forgetDocumentFonts(copy);
        pdf_drop_document(ctx(), copy);
    } catch (...) {
    }
}

// Whether the check may read the document's pages from copies of its file. Under the mutex.
bool checkable(const DocCore& core)
{
    // A tree rebuilt in memory is not the one the copies of the file read.
    return core.opened && core.file && core.pdf && !core.modified && !core.renumbered && !core.readerFailed && !core.treeRebuilt &&
           core.editGen == 0 && !core.pdf->repair_attempted &&
           !(core.security.encrypted && core.security.needsPassword && !core.security.userOk);
}

// The root of the document's flat tree as text, without its kids, and its object number; empty
// when it cannot be given so (a protected file). Under the document's lock; throws nothing.
std::shared_ptr<const std::string> flatRootText(DocCore& core, int* num)
{
    char* printed = nullptr;
    try {
        fzCall([&](fz_context* c) {
            pdf_obj* ref = pdf_dict_getp(c, pdf_trailer(c, core.pdf), "Root/Pages");
            if (!pdf_is_indirect(c, ref) || core.pdf->crypt)
                return;
            pdf_obj* copy = pdf_copy_dict(c, pdf_resolve_indirect(c, ref));
            fz_try(c)
            {
                pdf_dict_del(c, copy, PDF_NAME(Kids));
                size_t len = 0;
                printed = pdf_sprint_obj(c, nullptr, 0, &len, copy, 1, 1);
                *num = pdf_to_num(c, ref);
            }
            fz_always(c)
                pdf_drop_obj(c, copy);
            fz_catch(c)
                fz_rethrow(c);
        });
    } catch (...) {
        printed = nullptr;
    }
    std::shared_ptr<const std::string> text;
    try {
        if (printed)
            text = std::make_shared<const std::string>(printed);
    } catch (...) {
        text.reset();
    }
    try {
        fzCall([&](fz_context* c) { fz_free(c, printed); });
    } catch (...) {
    }
    return text;
}

// Reads the document's page tree (its page map, which the document keeps), beside the readers.
void walkPages(DocCore& core, CheckState& state)
{
    bool regular = false;
    std::shared_ptr<const std::vector<int>> nums;
    std::shared_ptr<const std::string> flatRoot;
    int flatRootNum = 0;
    try {
        DocLock lock(core);
        const PageMap* map = checkable(core) ? regularPageMap(core) : nullptr;
        regular = map && map->pages.size() == state.pages;
        if (regular) {
            if (!core.filePageNums || *core.filePageNums != map->nums)
                core.filePageNums = std::make_shared<const std::vector<int>>(map->nums);
            nums = core.filePageNums;
            if (map->flat && map->nums.size() > kPagesPerReader)
                flatRoot = flatRootText(core, &flatRootNum);
        }
    } catch (...) {
        regular = false;
        nums.reset();
        flatRoot.reset();
    }
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        state.walked = true;
        state.regular = regular;
        state.pageNums = std::move(nums);
        state.flatRoot = std::move(flatRoot);
        state.flatRootNum = flatRootNum;
    }
    state.changed.notify_all();
}

// The pages' sizes for the viewer, read while the readers read the pages: the document is not
// shown before the check ends, and a long file's sizes take a while. Throws nothing.
void readSizesAhead(DocCore& core)
{
    try {
        DocLock lock(core);
        if (!checkable(core))
            return;
        std::vector<SX::sx_size> sizes;
        readPageSizes(core, sizes);
        core.sizesAhead.doc = core.pdf;
        core.sizesAhead.editGen = core.editGen;
        core.sizesAhead.structGen = core.structGen;
        core.sizesAhead.sizes.swap(sizes);
    } catch (...) {
        // The viewer reads them when it comes.
    }
}

// The good pages that list no markup annotation, for the annotations model to pass over.
void keepMarkupFree(DocCore& core, std::vector<int> markupFree)
{
    DocLock lock(core);
    if (checkable(core)) {
        core.markupFree.doc = core.pdf;
        core.markupFree.editGen = core.editGen;
        core.markupFree.structGen = core.structGen;
        core.markupFree.pages.swap(markupFree);
    }
}

// A running check, for checks of files with the same bytes (copies of one file opened together)
// to take their verdicts from rather than read every page again.
struct SharedCheck {
    long long size = 0;
    std::string password;
    std::shared_ptr<FileHandle> file;
    std::shared_ptr<CheckRun> run;
    std::once_flag hashed;
    QByteArray digest;
    // Under the registry's mutex.
    bool ended = false;
    bool complete = false;         // every page tested, none bad: markupFree holds for all
    std::vector<int> markupFree;
};

std::atomic<int> g_followedChecks{0};
std::atomic<long long> g_nextReaderLimit{-1};

#ifdef PDFCORE_TEST_HOOKS
// Test-only: "PDFCORE_TEST_CHECK_SLOW_TURNS=<pages>:<ms>" makes the caller's turn of each of the
// first pages wait that long, as a load whose first pages read slowly. Read once per check.
struct SlowTurns {
    long pages = 0;
    long ms = 0;
    SlowTurns()
    {
        const char* setting = getenv("PDFCORE_TEST_CHECK_SLOW_TURNS");
        char* rest = nullptr;
        pages = setting ? strtol(setting, &rest, 10) : 0;
        ms = rest && *rest == ':' ? strtol(rest + 1, nullptr, 10) : 0;
    }
    void wait(size_t index) const
    {
        if (static_cast<long>(index) < pages && ms > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
};
#endif

QByteArray fileDigest(const FileHandle& file)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    std::vector<char> buffer(1 << 20);
    for (off_t at = 0;;) {
        const ssize_t got = pread(file.fd(), buffer.data(), buffer.size(), at);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return QByteArray();
        if (got == 0)
            break;
        hash.addData(buffer.data(), static_cast<int>(got));
        at += got;
    }
    return hash.result();
}

class SharedChecks {
public:
    // The running check of a file with the same bytes as source's; otherwise null, and run is
    // registered (in lead) as the one for later checks to follow.
    std::shared_ptr<SharedCheck> findOrLead(const ReaderSource& source, const std::shared_ptr<CheckRun>& run,
                                            std::shared_ptr<SharedCheck>* lead)
    {
        const long long size = source.file->size();
        std::vector<std::shared_ptr<SharedCheck>> same;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            for (const auto& e : m_running)
                if (e->size == size && e->password == source.password)
                    same.push_back(e);
            if (same.empty()) {
                *lead = enroll(source, size, run);
                return nullptr;
            }
        }
        // Hashed only when the sizes match, outside the mutex.
        const QByteArray mine = fileDigest(*source.file);
        for (const auto& e : same) {
            std::call_once(e->hashed, [&e] { e->digest = fileDigest(*e->file); });
            if (!mine.isEmpty() && e->digest == mine)
                return e;
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        *lead = enroll(source, size, run);
        (*lead)->digest = mine;
        std::call_once((*lead)->hashed, [] {});
        return nullptr;
    }

    void end(const std::shared_ptr<SharedCheck>& e, bool complete, const std::vector<int>& markupFree)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            e->ended = true;
            e->complete = complete;
            if (complete)
                e->markupFree = markupFree;
            m_running.erase(std::remove(m_running.begin(), m_running.end(), e), m_running.end());
        }
        m_ended.notify_all();
    }

    // Once the check ended: its list of markup-free pages when it was complete.
    bool waitEnded(SharedCheck& e, std::vector<int>* markupFree)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_ended.wait(lock, [&] { return e.ended; });
        if (e.complete)
            *markupFree = e.markupFree;
        return e.complete;
    }

private:
    std::shared_ptr<SharedCheck> enroll(const ReaderSource& source, long long size, const std::shared_ptr<CheckRun>& run)
    {
        auto e = std::make_shared<SharedCheck>();
        e->size = size;
        e->password = source.password;
        e->file = source.file;
        e->run = run;
        m_running.push_back(e);
        return e;
    }

    std::mutex m_mutex;
    std::condition_variable m_ended;
    std::vector<std::shared_ptr<SharedCheck>> m_running;
};

SharedChecks& sharedChecks()
{
    static SharedChecks checks;
    return checks;
}

// Ends a leading check as incomplete unless it was told otherwise.
class LeadGuard {
public:
    explicit LeadGuard(std::shared_ptr<SharedCheck> lead) : m_lead(std::move(lead)) {}
    ~LeadGuard()
    {
        if (m_lead)
            sharedChecks().end(m_lead, false, {});
    }
    void complete(bool complete, const std::vector<int>& markupFree)
    {
        if (m_lead)
            sharedChecks().end(m_lead, complete, markupFree);
        m_lead.reset();
    }
    LeadGuard(const LeadGuard&) = delete;
    LeadGuard& operator=(const LeadGuard&) = delete;

private:
    std::shared_ptr<SharedCheck> m_lead;
};

enum class Followed { Done, Irregular, LeaderGaveUp };

// This document's check from the verdicts of another reading of the same bytes, page by page as
// they come: the turns given (turns) and their verdicts (bad). LeaderGaveUp when the other check
// stopped before this one's turns were over (or never read the pages): this check then reads for
// itself, from the first turn not given yet.
Followed followCheck(SharedCheck& lead, DocCore& core, SX::PDF::IPageCheckSink* sink, size_t pages,
                     std::vector<char>* turns, std::vector<char>* bad, std::vector<int>* markupFree)
{
    turns->clear();
    bad->clear();
    CheckState& s = lead.run->state;
    {
        std::unique_lock<std::mutex> lock(s.mutex);
        s.changed.wait(lock, [&] { return (s.starting == 0 && s.walked) || s.finished; });
        if (s.pages != pages || !s.walked || !s.regular || s.ready == 0)
            return Followed::LeaderGaveUp;
    }
    // This document's own tree, as the readers' check reads it (the document keeps its page map).
    CheckState own;
    own.pages = pages;
    walkPages(core, own);
    if (!own.regular)
        return Followed::Irregular;
#ifdef PDFCORE_TEST_HOOKS
    const SlowTurns slowTurns;
#endif
    for (size_t i = 0; i < pages; ++i) {
        char verdict = 0;
        {
            std::unique_lock<std::mutex> lock(s.mutex);
            s.changed.wait(lock, [&] { return s.tested[i] || (s.finished && i >= s.handedOut); });
            // A page the other check skipped before its reader came was not read.
            if (!s.tested[i] || (i < s.handedOut && s.turn[i] != SX::PDF::page_check_test))
                return Followed::LeaderGaveUp;
            verdict = s.bad[i];
        }
#ifdef PDFCORE_TEST_HOOKS
        slowTurns.wait(i);
#endif
        const int turn = sink->OnNextPage(static_cast<unsigned>(i), static_cast<unsigned>(pages));
        if (turn != SX::PDF::page_check_test && turn != SX::PDF::page_check_skip)
            break;
        turns->push_back(static_cast<char>(turn));
        bad->push_back(turn == SX::PDF::page_check_test ? verdict : 0);
    }
    markupFree->clear();
    if (!sharedChecks().waitEnded(lead, markupFree) || bad->size() < pages)
        markupFree->clear();
    return Followed::Done;
}

// Phase 1, under the document's lock: the page count and what the readers open their copies
// from; false when the check cannot read the document from its file.
bool takeSource(DocCore& core, CheckRun& run)
{
    DocLock lock(core);
    if (!checkable(core))
        return false;
    int count = -1;
    try {
        fzCall([&](fz_context* c) { count = pdf_count_pages(c, core.pdf); });
    } catch (const EngineError&) {
        return false;
    }
    if (count < 0)
        return false;
    run.state.pages = static_cast<size_t>(count);
    run.source.file = core.file;
    run.source.password = core.security.filePassword();
    // The readers are short-lived: their store keeps the size it had beside the larger viewer store.
    run.source.storeBytes = static_cast<size_t>(std::max(64, config().storeMb / 4)) << 20;
    return true;
}

// Turns a check already gave from the verdicts of another check of the same bytes.
struct GivenTurns {
    std::vector<char> turns;
    std::vector<char> bad;
};

// Phase 2: the verdicts of a check of a file with the same bytes that runs now, when there is
// one. Done (the answer in result) or Irregular end the check; LeaderGaveUp leaves it to read
// for itself from the first turn not given (in given); lead is then the check that later ones
// follow, null when this one follows another.
Followed followSameBytes(DocCore& core, SX::PDF::IPageCheckSink* sink, const std::shared_ptr<CheckRun>& run,
                         std::shared_ptr<SharedCheck>* lead, GivenTurns* given)
{
    std::shared_ptr<SharedCheck> other = sharedChecks().findOrLead(run->source, run, lead);
    if (!other)
        return Followed::LeaderGaveUp;
    std::vector<int> markupFree;
    const Followed followed = followCheck(*other, core, sink, run->state.pages, &given->turns, &given->bad, &markupFree);
    if (followed == Followed::Done) {
        ++g_followedChecks;
        if (std::find(given->bad.begin(), given->bad.end(), 1) == given->bad.end() && !markupFree.empty())
            keepMarkupFree(core, std::move(markupFree));
        for (size_t i = 0; i < given->bad.size(); ++i)
            if (given->bad[i])
                sink->OnBadPage(static_cast<unsigned>(i));
    }
    return followed;
}

// Phase 3: readers on copies of the file test the pages while the document's tree is read
// beside them; once it is found regular, the caller's turns are handed out as the verdicts come.
// False when the tree is not regular (no turn was handed out). The readers are in readers.
bool handOutTurns(DocCore& core, SX::PDF::IPageCheckSink* sink, const std::shared_ptr<CheckRun>& run,
                  const GivenTurns& given, std::vector<std::thread>* readers)
{
    CheckState& state = run->state;
    const size_t pages = state.pages;
#ifdef PDFCORE_TEST_HOOKS
    const long long limit = g_nextReaderLimit.exchange(-1);
    if (limit >= 0)
        state.testLimit = static_cast<size_t>(limit);
#endif
    const unsigned cores = usableCores();
    const size_t wanted =
        std::max<size_t>(1, std::min<size_t>({cores, kMaxReaders, (pages + kPagesPerReader - 1) / kPagesPerReader}));
    state.turn.assign(pages, SX::PDF::page_check_stop);
    state.tested.assign(pages, 0);
    state.bad.assign(pages, 0);
    const size_t first = given.turns.size();
    for (size_t i = 0; i < first; ++i) {
        state.turn[i] = given.turns[i];
        state.tested[i] = 1;
        state.bad[i] = given.bad[i];
    }
    state.taken = state.done = state.testedTo = state.handedOut = first;
    state.starting = wanted;
    state.readers = wanted;
    // A few runs ahead, so that the caller's progress follows the work and a stop leaves few
    // pages taken.
    state.ahead = 2 * wanted * kRunOfPages;
    readers->reserve(wanted);
    // The readers open their copies while the tree is read, on a thread of its own.
    std::thread walker;
    std::thread sizer;
    struct Joined {
        std::thread& t;
        ~Joined()
        {
            if (t.joinable())
                t.join();
        }
    } sizerJoined{sizer};
    const auto stopReaders = [&] {
        {
            std::lock_guard<std::mutex> lock(state.mutex);
            state.finished = true;
            state.handedOut = 0;
        }
        state.changed.notify_all();
        for (std::thread& t : *readers)
            t.join();
        readers->clear();
        if (walker.joinable())
            walker.join();
    };
    try {
        for (size_t k = 0; k < wanted; ++k) {
            ++run->running;
            readers->emplace_back([run] {
                readerLoop(run->source, run->state);
                // The copies' memory goes back to the system once the last of them is gone:
                // freed in the readers' own heaps, it would stay resident otherwise.
                if (--run->running == 0)
                    malloc_trim(0);
            });
        }
        walker = std::thread([&core, run] { walkPages(core, run->state); });
        bool regular = false;
        {
            std::unique_lock<std::mutex> lock(state.mutex);
            state.changed.wait(lock, [&] { return state.starting == 0 && state.walked; });
            regular = state.ready > 0 && state.regular;
        }
        walker.join();
        // No turn before the tree is known to be regular: an irregular one goes page by page.
        if (!regular) {
            stopReaders();
            return false;
        }
        if (pages >= kSizesAheadPages)
            sizer = std::thread([&core] { readSizesAhead(core); });
#ifdef PDFCORE_TEST_HOOKS
        const SlowTurns slowTurns;
#endif
        for (size_t i = first; i < pages; ++i) {
            {
                std::unique_lock<std::mutex> lock(state.mutex);
                state.changed.wait(lock, [&] { return i < state.done + state.ahead; });
            }
#ifdef PDFCORE_TEST_HOOKS
            slowTurns.wait(i);
#endif
            const int turn = sink->OnNextPage(static_cast<unsigned>(i), static_cast<unsigned>(pages));
            if (turn != SX::PDF::page_check_test && turn != SX::PDF::page_check_skip)
                break;
            {
                std::lock_guard<std::mutex> lock(state.mutex);
                state.turn[i] = static_cast<char>(turn);
                state.handedOut = i + 1;
            }
            state.changed.notify_all();
        }
    } catch (...) {
        stopReaders();
        throw;
    }
    return true;
}

// Phase 4: once every page handed out has its verdict, the readers are let go and the caller
// hears of the bad pages; the pages without markup go to the document and to later checks.
void reportVerdicts(DocCore& core, SX::PDF::IPageCheckSink* sink, const std::shared_ptr<CheckRun>& run,
                    LeadGuard& leading, std::vector<std::thread> readers)
{
    CheckState& state = run->state;
    const size_t pages = state.pages;
    std::vector<char> bad;
    std::vector<int> markupFree;
    {
        std::unique_lock<std::mutex> lock(state.mutex);
        state.finished = true;
        state.changed.notify_all();
        state.changed.wait(lock, [&] { return state.testedTo >= state.handedOut; });
        bad.assign(state.handedOut, 0);
        for (size_t i = 0; i < state.handedOut; ++i)
            bad[i] = state.bad[i] && state.turn[i] == SX::PDF::page_check_test;
        markupFree.swap(state.markupFree);
    }
    bool allTested = bad.size() == pages;
    for (size_t i = 0; i < pages && allTested; ++i)
        allTested = state.turn[i] == SX::PDF::page_check_test;
    const bool noneBad = std::find(bad.begin(), bad.end(), 1) == bad.end();
    // The annotations model reads next: it need not load the annotations of these pages.
    std::sort(markupFree.begin(), markupFree.end());
    leading.complete(allTested && noneBad, markupFree);
    if (noneBad)
        keepMarkupFree(core, std::move(markupFree));
    retiredReaders().add(std::move(readers), run);
    for (size_t i = 0; i < bad.size(); ++i)
        if (bad[i])
            sink->OnBadPage(static_cast<unsigned>(i));
}

} // namespace

bool DocumentImpl::CheckPageContents(SX::PDF::IPageCheckSink* sink)
{
    return guarded("IDocument::CheckPageContents", [&]() -> bool {
        if (!sink)
            fail(SX::SxErrorInvalidParam, "no sink");
        auto run = std::make_shared<CheckRun>();
        if (!takeSource(*m_core, *run))
            return false;
        if (run->state.pages == 0) {
            // An irregular tree still goes page by page.
            walkPages(*m_core, run->state);
            return run->state.regular;
        }
        std::shared_ptr<SharedCheck> lead;
        GivenTurns given;
        const Followed followed = followSameBytes(*m_core, sink, run, &lead, &given);
        if (followed != Followed::LeaderGaveUp)
            return followed == Followed::Done;
        LeadGuard leading(lead);
        std::vector<std::thread> readers;
        if (!handOutTurns(*m_core, sink, run, given, &readers))
            return false;
        reportVerdicts(*m_core, sink, run, leading, std::move(readers));
        return true;
    });
}

} // namespace pdfcore

#ifdef PDFCORE_TEST_HOOKS
// Test hook: how many readers' copies took the root of a flat tree from the document so far.
extern "C" SX_API int pdfcoreTestFlatRootsGiven()
{
    return pdfcore::g_flatRootsGiven.load();
}

// Test hook: how many checks took their verdicts from another check of the same bytes so far.
extern "C" SX_API int pdfcoreTestFollowedChecks()
{
    return pdfcore::g_followedChecks.load();
}

// Test hook: from now on (on true) the kids that the page lookups of the checks' readers step over
// are counted, from 0; the count so far.
extern "C" SX_API long long pdfcoreTestCheckLookupSteps(int start)
{
    if (start) {
        pdfcore::g_lookupSteps = 0;
        pdfcore::g_countLookupSteps = true;
    }
    return pdfcore::g_lookupSteps.load();
}

// Test hook: the readers of the next check that reads for itself take pages below limit only,
// until its turns end (-1: no limit).
extern "C" SX_API void pdfcoreTestNextReaderLimit(long long limit)
{
    pdfcore::g_nextReaderLimit = limit;
}
#endif
