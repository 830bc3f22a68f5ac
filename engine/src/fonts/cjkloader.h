#pragma once
// The loader MuPDF asks for non-embedded CJK fonts. With font option 0x20 it answers the installed
// face that pdfcore-cjk.pds names for the font (its [names] candidates, then the [fallback] of
// its ordering); otherwise, or when no such face is installed, it answers nothing and MuPDF uses
// its built-in face. Runs on any thread.

extern "C" {
#include <mupdf/fitz.h>
}

namespace pdfcore {

// Once, on the base context (the font context is shared by its clones).
void installCjkFontLoader(fz_context* base);

// True when the calling thread fell back to a built-in CJK face since the last call.
bool takeBuiltinCjkFallback();

} // namespace pdfcore
