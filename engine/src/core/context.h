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

int codeForFzError(int fzCode);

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
