// MuPDF's allocation functions, defined here in place of its own, which are then never linked in.
// Its own hold the allocation lock around every malloc, realloc and free: the threads that read
// and draw pages met on that lock for every allocation. The allocators our contexts use (the C
// library's, or the tracing one, which has a lock of its own) are safe from any thread, so the lock
// is taken only where it is needed: to empty MuPDF's caches when an allocation fails.

#include "log.h"

#include <mupdf/fitz.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>

#include <unistd.h>

namespace {

// No single allocation may take more than a quarter of physical memory, nor more than 2 GiB: a
// drawing asks for pixmaps that grow with the square of its scale (a Type 3 glyph under a huge
// matrix asked for 23 GB before the kernel ended the process). Beyond it the allocation fails as
// if memory ran out: MuPDF then leaves out the object that asked, and the page draws without it.
constexpr size_t kAllocationCeiling = size_t(2) << 30;

size_t allocationCap()
{
    static const size_t cap = [] {
        const long pages = sysconf(_SC_PHYS_PAGES);
        const long pageSize = sysconf(_SC_PAGESIZE);
        if (pages <= 0 || pageSize <= 0)
            return kAllocationCeiling;
        const double quarter = double(pages) * double(pageSize) / 4;
        return quarter < double(kAllocationCeiling) ? size_t(quarter) : kAllocationCeiling;
    }();
    return cap;
}

[[noreturn]] void refuseOverCap(fz_context* ctx, size_t size)
{
    // MuPDF's own warning names no reason ("Ignoring error during interpretation").
    try {
        pdfcore::Log::write(pdfcore::Log::Warning, QStringLiteral("an allocation of %1 bytes was refused: over the cap of %2 bytes "
                                                                  "for one allocation (a quarter of the memory, at most 2 GiB)")
                                                       .arg(size)
                                                       .arg(allocationCap()));
    } catch (...) {
    }
    errno = ENOMEM;
    fz_throw(ctx, FZ_ERROR_MEMORY, "an allocation of %zu bytes is over the cap of %zu bytes for one allocation: refused", size,
             allocationCap());
}

// Not fz_lock: in a debug build of ours it calls MuPDF's lock checker, which its release build lacks.
void lockAlloc(fz_context* ctx)
{
    ctx->locks.lock(ctx->locks.user, FZ_LOCK_ALLOC);
}

void unlockAlloc(fz_context* ctx)
{
    ctx->locks.unlock(ctx->locks.user, FZ_LOCK_ALLOC);
}

// allocate() once, and when it fails again while the store is emptied under the allocation lock,
// a step at a time, until the block fits.
template <class Allocate>
void* scavenging(fz_context* ctx, size_t size, Allocate allocate)
{
    void* p = allocate();
    if (p)
        return p;
    int phase = 0;
    lockAlloc(ctx);
    while (!p && fz_store_scavenge(ctx, size, &phase))
        p = allocate();
    unlockAlloc(ctx);
    return p;
}

void* scavengingMalloc(fz_context* ctx, size_t size)
{
    return scavenging(ctx, size, [&] { return ctx->alloc.malloc(ctx->alloc.user, size); });
}

void* scavengingRealloc(fz_context* ctx, void* old, size_t size)
{
    return scavenging(ctx, size, [&] { return ctx->alloc.realloc(ctx->alloc.user, old, size); });
}

void* defaultMalloc(void*, size_t size)
{
    return malloc(size);
}

void* defaultRealloc(void*, void* old, size_t size)
{
    return realloc(old, size);
}

void defaultFree(void*, void* p)
{
    free(p);
}

void noLock(void*, int) {}

} // namespace

extern "C" {

// A context made without an allocator or locks of its own gets these.
fz_alloc_context fz_alloc_default = {nullptr, defaultMalloc, defaultRealloc, defaultFree};
fz_locks_context fz_locks_default = {nullptr, noLock, noLock};

void* fz_malloc_no_throw(fz_context* ctx, size_t size)
{
    return size == 0 || size > allocationCap() ? nullptr : scavengingMalloc(ctx, size);
}

void* fz_malloc(fz_context* ctx, size_t size)
{
    if (size == 0)
        return nullptr;
    if (size > allocationCap())
        refuseOverCap(ctx, size);
    void* p = scavengingMalloc(ctx, size);
    if (!p) {
        errno = ENOMEM;
        fz_throw(ctx, FZ_ERROR_MEMORY, "malloc of %zu bytes failed", size);
    }
    return p;
}

void* fz_calloc_no_throw(fz_context* ctx, size_t count, size_t size)
{
    if (count == 0 || size == 0 || count > SIZE_MAX / size || count * size > allocationCap())
        return nullptr;
    void* p = scavengingMalloc(ctx, count * size);
    if (p)
        memset(p, 0, count * size);
    return p;
}

void* fz_calloc(fz_context* ctx, size_t count, size_t size)
{
    if (count == 0 || size == 0)
        return nullptr;
    if (count > SIZE_MAX / size)
        fz_throw(ctx, FZ_ERROR_MEMORY, "calloc (%zu x %zu bytes) failed (size_t overflow)", count, size);
    if (count * size > allocationCap())
        refuseOverCap(ctx, count * size);
    void* p = scavengingMalloc(ctx, count * size);
    if (!p) {
        errno = ENOMEM;
        fz_throw(ctx, FZ_ERROR_MEMORY, "calloc (%zu x %zu bytes) failed", count, size);
    }
    memset(p, 0, count * size);
    return p;
}

void fz_free(fz_context* ctx, void* p)
{
    if (p)
        ctx->alloc.free(ctx->alloc.user, p);
}

void* fz_realloc_no_throw(fz_context* ctx, void* p, size_t size)
{
    if (size == 0) {
        fz_free(ctx, p);
        return nullptr;
    }
    return size > allocationCap() ? nullptr : scavengingRealloc(ctx, p, size);
}

void* fz_realloc(fz_context* ctx, void* p, size_t size)
{
    if (size == 0) {
        fz_free(ctx, p);
        return nullptr;
    }
    if (size > allocationCap())
        refuseOverCap(ctx, size);
    void* q = scavengingRealloc(ctx, p, size);
    if (!q) {
        errno = ENOMEM;
        fz_throw(ctx, FZ_ERROR_MEMORY, "realloc (%zu bytes) failed", size);
    }
    return q;
}

char* fz_strdup(fz_context* ctx, const char* s)
{
    const size_t length = strlen(s) + 1;
    auto* copy = static_cast<char*>(fz_malloc(ctx, length));
    memcpy(copy, s, length);
    return copy;
}

} // extern "C"

#ifdef PDFCORE_TEST_HOOKS

#include <sx/sxbase.h>

namespace {

struct TestAllocator {
    int failures = 0;   // the next allocations to fail
    int allocLocks = 0;
};

void* failingMalloc(void* user, size_t size)
{
    auto* test = static_cast<TestAllocator*>(user);
    if (test->failures > 0) {
        --test->failures;
        return nullptr;
    }
    return malloc(size);
}

void* failingRealloc(void* user, void* old, size_t size)
{
    auto* test = static_cast<TestAllocator*>(user);
    if (test->failures > 0) {
        --test->failures;
        return nullptr;
    }
    return realloc(old, size);
}

void countLock(void* user, int lock)
{
    if (lock == FZ_LOCK_ALLOC)
        ++static_cast<TestAllocator*>(user)->allocLocks;
}

void* keepKey(fz_context*, void* key)
{
    return key;
}

void dropKey(fz_context*, void*) {}

int compareKeys(fz_context*, void* a, void* b)
{
    return a != b;
}

void formatKey(fz_context*, char* buf, size_t size, void*)
{
    snprintf(buf, size, "test");
}

const fz_store_type g_testType = {"test", nullptr, keepKey, dropKey, compareKeys, formatKey, nullptr};

} // namespace

// Test hook: the allocation paths on a context whose allocator fails when told. Answers 0, or the
// first check that failed: 1 an allocation took the allocation lock, 2 a failed allocation with
// nothing cached did not fail, 3 fz_malloc did not throw a memory error for it, 4 an allocation
// that failed once did not succeed after emptying the cache, 5 a reallocation the same.
extern "C" SX_API int pdfcoreTestAllocation()
{
    TestAllocator test;
    fz_alloc_context alloc = {&test, failingMalloc, failingRealloc, [](void*, void* p) { free(p); }};
    fz_locks_context locks = {&test, countLock, [](void*, int) {}};
    fz_context* c = fz_new_context(&alloc, &locks, FZ_STORE_DEFAULT);
    if (!c)
        return 100;
    int result = 0;
    int key = 0;
    test.allocLocks = 0;
    fz_free(c, fz_realloc(c, fz_malloc(c, 64), 128));
    if (test.allocLocks != 0)
        result = 1;
    test.failures = 1;
    if (!result && fz_malloc_no_throw(c, 1000))
        result = 2;
    test.failures = 1;
    int caught = 0;
    fz_try(c)
        fz_free(c, fz_malloc(c, 1000));
    fz_catch(c)
        caught = fz_caught(c);
    if (!result && caught != FZ_ERROR_MEMORY)
        result = 3;
    const auto cacheOne = [&] {
        fz_pixmap* pixmap = fz_new_pixmap(c, nullptr, 16, 16, nullptr, 1);
        fz_drop_pixmap(c, static_cast<fz_pixmap*>(fz_store_item(c, &key, pixmap, 1 << 20, &g_testType)));
        fz_drop_pixmap(c, pixmap);
    };
    cacheOne();
    test.failures = 1;
    void* p = fz_malloc_no_throw(c, 1000);
    if (!result && !p)
        result = 4;
    fz_free(c, p);
    cacheOne();
    p = fz_malloc(c, 16);
    test.failures = 1;
    void* q = fz_realloc_no_throw(c, p, 1000);
    if (!result && !q)
        result = 5;
    fz_free(c, q ? q : p);
    test.failures = 0;
    fz_drop_context(c);
    return result;
}

#endif
