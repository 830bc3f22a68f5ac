// The page check of a document that was just opened: each page is read once for what
// IPage::RecognizeContentBox and IPage::GetRichContent would find (checkCopyPage), without the
// lists and the model the check would throw away; on private copies of the file, one per thread,
// so that the pages are tested side by side and the document's own caches stay untouched.

#include "richcontent.h"

#include "../core/log.h"
#include "../core/root.h"
#include "../doc/document.h"
#include "../fonts/cjkloader.h"
#include "../fonts/textfonts.h"
#include "../render/pagerender.h"

#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace pdfcore {

namespace {

constexpr unsigned kMaxReaders = 8;
constexpr unsigned kPagesPerReader = 16;   // fewer pages are not worth another copy of the file
constexpr int kReaderNice = 3;

// One page of a copy; false when either step fails.
bool pageIsGood(pdf_document* copy, int num, int gen)
{
    try {
        KeptObj page;
        fzCall([&](fz_context* c) { page.obj = pdf_new_indirect(c, copy, num, gen); });
        if (checkCopyPage(copy, page.obj))
            return true;
        Log::write(Log::Warning, QStringLiteral("page check: page object %1: the page content cannot be read").arg(num));
        return false;
    } catch (const EngineError& e) {
        Log::write(Log::Warning,
                   QStringLiteral("page check: page object %1: %2").arg(num).arg(QString::fromStdWString(e.message())));
    } catch (const std::exception& e) {
        Log::write(Log::Warning,
                   QStringLiteral("page check: page object %1: %2").arg(num).arg(QString::fromUtf8(e.what())));
    } catch (...) {
        Log::write(Log::Warning, QStringLiteral("page check: page object %1: unknown error").arg(num));
    }
    return false;
}

// The cores this process may run on (taskset narrows them), at least 1.
unsigned usableCores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return static_cast<unsigned>(CPU_COUNT(&set));
    return std::max(1u, std::thread::hardware_concurrency());
}

// The pages handed out so far and the verdicts, shared by the caller and the readers.
struct CheckState {
    std::mutex mutex;
    std::condition_variable changed;
    size_t starting = 0;    // readers not yet ready
    size_t ready = 0;       // readers with a copy open
    size_t handedOut = 0;   // pages [0, handedOut) may be taken
    size_t taken = 0;
    size_t done = 0;
    bool finished = false;  // no more pages will be handed out
    std::vector<char> turn; // page_check_turn of each page handed out
    std::vector<char> bad;
};

struct ReaderSource {
    std::shared_ptr<FileHandle> file;
    std::string password;
    size_t storeBytes = 0;
    std::vector<std::pair<int, int>> pages; // object number and generation of each page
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
    for (;;) {
        size_t index = 0;
        {
            std::unique_lock<std::mutex> lock(state.mutex);
            state.changed.wait(lock, [&] { return state.taken < state.handedOut || state.finished; });
            if (state.taken >= state.handedOut)
                break;
            index = state.taken++;
        }
        bool good = true;
        if (state.turn[index] == SX::PDF::page_check_test)
            good = pageIsGood(copy, source.pages[index].first, source.pages[index].second);
        {
            std::lock_guard<std::mutex> lock(state.mutex);
            state.bad[index] = !good;
            ++state.done;
        }
        state.changed.notify_all();
    }
    try {
        forgetDocumentFonts(copy);
        pdf_drop_document(ctx(), copy);
    } catch (...) {
    }
}

} // namespace

bool DocumentImpl::CheckPageContents(SX::PDF::IPageCheckSink* sink)
{
    return guarded("IDocument::CheckPageContents", [&]() -> bool {
        if (!sink)
            fail(SX::SxErrorInvalidParam, "no sink");
        auto run = std::make_shared<CheckRun>();
        ReaderSource& source = run->source;
        std::vector<std::pair<int, int>>& pages = source.pages;
        {
            DocLock lock(*m_core);
            DocCore& core = *m_core;
            if (!core.opened || !core.file || !core.pdf || core.modified || core.renumbered || core.readerFailed ||
                core.editGen != 0 || core.pdf->repair_attempted ||
                (core.security.encrypted && core.security.needsPassword && !core.security.userOk))
                return false;
            const PageMap* map = regularPageMap(core);
            if (!map)
                return false;
            pages.reserve(map->pages.size());
            fzCall([&](fz_context* c) {
                for (pdf_obj* page : map->pages)
                    pages.emplace_back(pdf_to_num(c, page), pdf_to_gen(c, page));
            });
            source.file = core.file;
            source.password = core.security.filePassword();
        }
        source.storeBytes = static_cast<size_t>(std::max(16, config().storeMb / 4)) << 20;
        if (pages.empty())
            return true;
        const unsigned cores = usableCores();
        const size_t wanted =
            std::max<size_t>(1, std::min<size_t>({cores, kMaxReaders, (pages.size() + kPagesPerReader - 1) / kPagesPerReader}));
        CheckState& state = run->state;
        state.turn.assign(pages.size(), SX::PDF::page_check_stop);
        state.bad.assign(pages.size(), 0);
        state.starting = wanted;
        std::vector<std::thread> readers;
        readers.reserve(wanted);
        const auto stopReaders = [&] {
            {
                std::lock_guard<std::mutex> lock(state.mutex);
                state.finished = true;
            }
            state.changed.notify_all();
            for (std::thread& t : readers)
                t.join();
            readers.clear();
        };
        try {
            for (size_t k = 0; k < wanted; ++k) {
                ++run->running;
                readers.emplace_back([run] {
                    readerLoop(run->source, run->state);
                    --run->running;
                });
            }
            size_t ready = 0;
            {
                std::unique_lock<std::mutex> lock(state.mutex);
                state.changed.wait(lock, [&] { return state.starting == 0; });
                ready = state.ready;
            }
            if (ready == 0) {
                stopReaders();
                return false;
            }
            // Turns come a few pages ahead of the readers, so that the caller's progress follows the
            // work and a stop leaves few pages handed out.
            const size_t ahead = 2 * ready;
            for (size_t i = 0; i < pages.size(); ++i) {
                {
                    std::unique_lock<std::mutex> lock(state.mutex);
                    state.changed.wait(lock, [&] { return i < state.done + ahead; });
                }
                const int turn = sink->OnNextPage(static_cast<unsigned>(i), static_cast<unsigned>(pages.size()));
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
        // Every page handed out has its verdict before the readers are let go.
        std::vector<char> bad;
        {
            std::unique_lock<std::mutex> lock(state.mutex);
            state.changed.wait(lock, [&] { return state.done == state.handedOut; });
            state.finished = true;
            bad.assign(state.bad.begin(), state.bad.begin() + static_cast<std::ptrdiff_t>(state.handedOut));
        }
        state.changed.notify_all();
        retiredReaders().add(std::move(readers), run);
        for (size_t i = 0; i < bad.size(); ++i)
            if (bad[i])
                sink->OnBadPage(static_cast<unsigned>(i));
        return true;
    });
}

} // namespace pdfcore
