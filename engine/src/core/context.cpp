#include "context.h"

#include "alloctrace.h"
#include "log.h"
#include "pds.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <QString>

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <thread>

namespace pdfcore {

namespace {

// MuPDF takes its allocation lock for every allocation and every reference count, for a few
// dozen instructions each: threads that read pages at once meet on it all the time. A mutex that
// spins a while before it sleeps spares them most of the sleeps and wake-ups.
struct FzLocks {
    pthread_mutex_t locks[FZ_LOCK_MAX]{};
    FzLocks()
    {
        pthread_mutexattr_t attr;
        pthread_mutexattr_init(&attr);
        pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_ADAPTIVE_NP);
        for (pthread_mutex_t& m : locks)
            pthread_mutex_init(&m, &attr);
        pthread_mutexattr_destroy(&attr);
    }
};
FzLocks g_fzLocks;
fz_context* g_base = nullptr;

void lockFz(void*, int lock)
{
    pthread_mutex_lock(&g_fzLocks.locks[lock]);
}

void unlockFz(void*, int lock)
{
    pthread_mutex_unlock(&g_fzLocks.locks[lock]);
}

fz_locks_context g_locksContext = {nullptr, lockFz, unlockFz};

void onFzWarning(void*, const char* message)
{
    Log::write(Log::Warning, QStringLiteral("mupdf: %1").arg(QString::fromUtf8(message)));
}

void onFzError(void*, const char* message)
{
    Log::write(Log::Info, QStringLiteral("mupdf error: %1").arg(QString::fromUtf8(message)));
}

struct ThreadContext {
    fz_context* context = nullptr;
    ~ThreadContext()
    {
        if (context)
            fz_drop_context(context);
    }
};

thread_local fz_context* t_private = nullptr;

} // namespace

void createBaseContext(int storeMb)
{
    if (g_base)
        return;
    fz_context* base = fz_new_context(traceAllocator(), &g_locksContext, static_cast<size_t>(storeMb) << 20);
    if (!base)
        fail(SX::SxErrorOutOfMemory, "cannot create the MuPDF context");
    fz_set_warning_callback(base, onFzWarning, nullptr);
    fz_set_error_callback(base, onFzError, nullptr);
    // MuPDF fills its cache of the standard fonts, which every clone shares, without a lock: two
    // threads reading pages that use the same standard font for the first time would each make
    // it, and one copy would be lost. Their tables of glyph boxes and of glyph ids are made on
    // first use without a lock as well: a thread that finds the first half made writes a box
    // through a pointer it never set. All made here, before any other thread runs.
    for (const QString& name : base14Names()) {
        const QByteArray latin = name.toLatin1();
        fz_font* font = nullptr;
        fz_var(font);
        fz_try(base)
        {
            font = fz_new_base14_font(base, latin.constData());
            // One glyph of each run of 256: the table holds its boxes in such runs.
            const auto* face = static_cast<FT_Face>(fz_font_ft_face(base, font));
            for (FT_Long gid = 0; face && gid < face->num_glyphs; gid += 256)
                (void)fz_bound_glyph(base, font, static_cast<int>(gid), fz_identity);
            // Form fields' appearances look their characters up in these fonts on the threads
            // that draw pages.
            fillEncodingCache(base, font);
        }
        fz_always(base)
        {
            fz_drop_font(base, font);
        }
        fz_catch(base)
        {
            // Left to be made on first use.
        }
    }
    g_base = base;
}

bool hasBaseContext()
{
    return g_base != nullptr;
}

PrivateContext::PrivateContext(size_t storeBytes) : m_saved(t_private)
{
    m_ctx = fz_new_context(traceAllocator(), nullptr, storeBytes);
    if (!m_ctx)
        return;
    fz_set_warning_callback(m_ctx, onFzWarning, nullptr);
    fz_set_error_callback(m_ctx, onFzError, nullptr);
    t_private = m_ctx;
}

PrivateContext::~PrivateContext()
{
    if (!m_ctx)
        return;
    t_private = m_saved;
    fz_drop_context(m_ctx);
}

fz_context* ctx()
{
    if (t_private)
        return t_private;
    thread_local ThreadContext local;
    if (!local.context) {
        if (!g_base)
            fail(SX::SxErrorInvalidUse, "engine not started");
        local.context = fz_clone_context(g_base);
        if (!local.context)
            fail(SX::SxErrorOutOfMemory, "cannot clone the MuPDF context");
        fz_set_warning_callback(local.context, onFzWarning, nullptr);
        fz_set_error_callback(local.context, onFzError, nullptr);
    }
    return local.context;
}

void fillEncodingCache(fz_context* c, fz_font* font)
{
    auto* face = static_cast<FT_Face>(fz_font_ft_face(c, font));
    if (!face)
        return;   // MuPDF keeps no table for a font without an outline program
    // The runs in which the face's character map holds a character: only those need FreeType
    // asked 256 times (3 ms for the standard fonts, where asking for every run takes 20).
    bool mapped[256] = {};
    FT_UInt gid = 0;
    for (FT_ULong ch = FT_Get_First_Char(face, &gid); gid != 0 && ch < 0x10000; ch = FT_Get_Next_Char(face, ch, &gid))
        mapped[ch >> 8] = true;
    for (int run = 0; run < 256; ++run) {
        if (font->encoding_cache[run])
            continue;
        if (mapped[run])
            (void)fz_encode_character(c, font, run << 8);
        else   // what MuPDF would fill it with: no glyph for any of its characters
            font->encoding_cache[run] = static_cast<uint16_t*>(fz_calloc(c, 256, sizeof(uint16_t)));
    }
}

unsigned usableCores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return static_cast<unsigned>(CPU_COUNT(&set));
    return std::max(1u, std::thread::hardware_concurrency());
}

int codeForFzError(int fzCode)
{
    switch (fzCode) {
    case FZ_ERROR_MEMORY: return SX::SxErrorOutOfMemory;
    case FZ_ERROR_SYNTAX: return SX::SxErrorInvalidFormat;
    case FZ_ERROR_ABORT: return SX::SxErrorBreakProcessing;
    default: return SX::SxErrorLibrary;
    }
}

} // namespace pdfcore

#ifdef PDFCORE_TEST_HOOKS
// Tables of the standard fonts left to be made on first use (runs of glyph boxes or of glyph ids),
// and characters whose glyph id there differs from FreeType's; -1 when a font cannot be made.
extern "C" SX_API int pdfcoreTestStandardFontTables()
{
    int faults = 0;
    for (const QString& name : pdfcore::base14Names()) {
        const QByteArray latin = name.toLatin1();
        try {
            pdfcore::fzCall([&](fz_context* c) {
                fz_font* font = fz_new_base14_font(c, latin.constData());
                const auto face = static_cast<FT_Face>(fz_font_ft_face(c, font));
                for (FT_Long run = 0; face && run * 256 < face->num_glyphs; ++run)
                    faults += !font->bbox_table || !font->bbox_table[run];
                for (int ch = 0; face && ch < 0x10000; ++ch) {
                    const uint16_t* ids = font->encoding_cache[ch >> 8];
                    faults += !ids || ids[ch & 0xff] != FT_Get_Char_Index(face, static_cast<FT_ULong>(ch));
                }
                fz_drop_font(c, font);
            });
        } catch (...) {
            return -1;
        }
    }
    return faults;
}
#endif
