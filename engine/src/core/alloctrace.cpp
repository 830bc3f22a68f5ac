#include "alloctrace.h"

#ifdef PDFCORE_ALLOC_TRACE

#include <execinfo.h>
#include <sanitizer/lsan_interface.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

namespace pdfcore {

namespace {

constexpr int kDepth = 48;

struct Trace {
    void* frames[kDepth];
    int depth;
};

size_t g_size = 0;
std::mutex g_mutex;
// Keys are the blocks' addresses inverted: a plain one would make every block reachable to the
// leak check. Never freed, for the same reason the check must still find it at exit.
std::unordered_map<uintptr_t, Trace>* g_live = nullptr;

uintptr_t key(void* p)
{
    return ~reinterpret_cast<uintptr_t>(p);
}

void remember(void* p)
{
    Trace t;
    t.depth = backtrace(t.frames, kDepth);
    std::lock_guard<std::mutex> lock(g_mutex);
    (*g_live)[key(p)] = t;
}

void forget(void* p)
{
    if (!p)
        return;
    std::lock_guard<std::mutex> lock(g_mutex);
    g_live->erase(key(p));
}

void* tracedMalloc(void*, size_t size)
{
    void* p = malloc(size);
    if (p && size == g_size)
        remember(p);
    return p;
}

void* tracedRealloc(void*, void* old, size_t size)
{
    forget(old);
    void* p = realloc(old, size);
    if (!p && old && size)
        return nullptr;   // old stays, untraced
    if (p && size == g_size)
        remember(p);
    return p;
}

void tracedFree(void*, void* p)
{
    forget(p);
    free(p);
}

void printLive()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    fprintf(stderr, "pdfcore alloc trace: %zu live block(s) of %zu bytes at exit (pid %d)\n", g_live->size(), g_size,
            static_cast<int>(getpid()));
    for (const auto& entry : *g_live) {
        fprintf(stderr, "pdfcore alloc trace: block %p\n", reinterpret_cast<void*>(~entry.first));
        backtrace_symbols_fd(const_cast<void* const*>(entry.second.frames), entry.second.depth, STDERR_FILENO);
    }
    fflush(stderr);
}

void atExit()
{
    printLive();
    // The leak check proper runs after every exit handler; one here shows which of the blocks above
    // are lost already.
    __lsan_do_recoverable_leak_check();
}

fz_alloc_context g_traced = {nullptr, tracedMalloc, tracedRealloc, tracedFree};

} // namespace

const fz_alloc_context* traceAllocator()
{
    static const fz_alloc_context* alloc = []() -> const fz_alloc_context* {
        const char* setting = getenv("PDFCORE_TRACE_ALLOC");
        if (!setting || atoi(setting) <= 0)
            return nullptr;
        g_size = static_cast<size_t>(atoi(setting));
        g_live = new std::unordered_map<uintptr_t, Trace>;
        void* warm[1];
        (void)backtrace(warm, 1);   // loads the unwinder now, not inside an allocation
        atexit(atExit);
        return &g_traced;
    }();
    return alloc;
}

} // namespace pdfcore

#else

namespace pdfcore {

const fz_alloc_context* traceAllocator()
{
    return nullptr;
}

} // namespace pdfcore

#endif
