#pragma once
// Sanitizer builds only: MuPDF's archive has no frame pointers, so LeakSanitizer's fast unwinder
// stops at MuPDF's allocator. With PDFCORE_TRACE_ALLOC=SIZE set, the contexts allocate through
// traceAllocator(), which keeps a full stack (glibc's backtrace(), from the unwind tables) for every
// live block of SIZE bytes and prints those still live at exit, just before the leak check.

extern "C" {
#include <mupdf/fitz.h>
}

namespace pdfcore {

// Null (MuPDF's own allocator) unless the build traces and the variable is set.
const fz_alloc_context* traceAllocator();

} // namespace pdfcore
