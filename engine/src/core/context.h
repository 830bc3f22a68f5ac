#pragma once
// MuPDF contexts: one base context created at start-up, one clone per calling thread.
// MuPDF reports errors with setjmp/longjmp, so every MuPDF call sequence runs through fzCall:
// inside the lambda no return out of the try block, no C++ exception, no object that needs a
// destructor; the C++ error is thrown only after fz_catch.

extern "C" {
#include <mupdf/fitz.h>
}

#include "error.h"

#include <string>

namespace pdfcore {

// Creates the base context (store of storeMb). Throws SxErrorOutOfMemory when MuPDF cannot.
void createBaseContext(int storeMb);
bool hasBaseContext();

// The calling thread's context, cloned from the base on first use.
fz_context* ctx();

// While it lives, ctx() on the thread that made it is a context of a family of its own: its own
// store and no locks, so that work on objects no other thread sees (a private copy of a file) never
// waits for MuPDF's allocation and reference locks, which every clone of the base shares. Whatever
// is made in it must be dropped before it goes. ok() is false when MuPDF could not make it; ctx()
// then stays the thread's clone.
class PrivateContext {
public:
    explicit PrivateContext(size_t storeBytes);
    ~PrivateContext();
    PrivateContext(const PrivateContext&) = delete;
    PrivateContext& operator=(const PrivateContext&) = delete;
    bool ok() const { return m_ctx != nullptr; }

private:
    fz_context* m_ctx = nullptr;
    fz_context* m_saved = nullptr;
};

int codeForFzError(int fzCode);

// The cores this process may run on (taskset narrows them), at least 1.
unsigned usableCores();

// Fills a font's table of glyph ids by character, which MuPDF makes a run of 256 characters at a
// time on first use and without a lock; for a font that several threads share, before they do.
// Two threads filling one run at once would each make it: one copy is lost, and a thread can read
// a glyph id from the other's copy before it is filled. Throws MuPDF errors (inside a try block).
void fillEncodingCache(fz_context* c, fz_font* font);

// MuPDF's lock of a context, taken through its own callbacks: fz_lock as a Release build has it.
// A build without NDEBUG would make fz_lock call the lock checks that Debian's MuPDF is built without.
inline void fzLock(fz_context* c, int lock)
{
    c->locks.lock(c->locks.user, lock);
}

inline void fzUnlock(fz_context* c, int lock)
{
    c->locks.unlock(c->locks.user, lock);
}

template <class F>
void fzCall(F&& body)
{
    fz_context* c = ctx();
    int code = 0;
    const char* message = nullptr;
    fz_try(c)
    {
        body(c);
    }
    fz_catch(c)
    {
        code = fz_caught(c);
        message = fz_caught_message(c);
    }
    if (message)
        fail(codeForFzError(code), widen(message));
}

} // namespace pdfcore
