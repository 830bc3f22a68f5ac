#pragma once
// Interpreting a page's content within bounds. MuPDF's interpreter sees its cookie only between
// operators: a content stream that decodes to gigabytes before its first operator (one huge run
// of white space) would be read to its end. Here the content is read first, in chunks that check
// the cookie, up to content.read.mb; then interpreted with a check before every operator.

#include "../core/context.h"

extern "C" {
#include <mupdf/pdf.h>
}

#include <cstddef>

namespace pdfcore {

// In a run that reads text, marked content with an /ActualText reaches the device as a layer named
// this prefix followed by the text in UTF-8, ended with the sequence: a text reader gives the
// glyphs inside that text instead of their own.
constexpr const char* kActualTextLayer = "\x01" "ActualText:";

// The decoded content of a page's /Contents (a stream or an array of them), read until its end,
// until stop aborts or until limit bytes; cut tells whether it ended early. A stream that fails to
// decode ends where it failed (errors counted in stop). Inside fzCall.
fz_buffer* readContentsBounded(fz_context* c, pdf_document* doc, pdf_obj* contents, fz_cookie* stop, size_t limit,
                               bool* cut);

// The bytes one page's content may decode to (content.read.mb).
size_t contentReadLimit();

// What runPageContent met: the content read only in part, and the objects it left out.
struct ContentRunReport {
    bool cut = false;     // the reading stopped at the cookie or at the limit
    bool tooLarge = false; // ... at the limit
    int skipped = 0;      // images that cannot be drawn, left out
    bool stopped = false; // an object failed the interpretation; what came before it is kept
    bool actualText = false; // marked content with an /ActualText was met
};

// pdf_run_page_contents bounded as above: a content read in full is interpreted by MuPDF as it
// is, one cut short (the cookie aborted or the limit reached) is drawn as far as it was read (a
// content the cookie cut gets half a second more for its operators, not for nested forms). An
// object that fails MuPDF's interpretation makes it answer false: what dev holds is of no use, and
// the caller draws again into a new device with skipping, which leaves out the images of the
// page that cannot be loaded and keeps what was drawn until an object that still fails (all
// logged, counted in cookie->errors). pageIndex names the page in the log. readsText: the run is
// for a text page, and actual text is told to dev (kActualTextLayer). Inside fzCall.
bool runPageContent(fz_context* c, pdf_page* page, fz_device* dev, fz_matrix ctm, fz_cookie* cookie, int pageIndex,
                    bool skipping, ContentRunReport* report, bool readsText = false);

// The resources a form XObject's content is read with: its own /Resources, or outer (those of the
// page or form that draws it) when it has none that name anything (missing, not a dictionary, or
// without a resource), as other readers take it. Inside fzCall.
pdf_obj* formResources(fz_context* c, pdf_obj* form, pdf_obj* outer);

struct OperatorWatch;
// The page's content run into dev as MuPDF runs it, watch (when there is one) told of its operators
// (contentwriter.h);
// false when anything stopped it: the content over content.read.mb, an object that fails, the
// cookie aborting. Errors MuPDF passes over are counted in cookie->errors. Inside fzCall.
bool runWatchedContent(fz_context* c, pdf_page* page, fz_device* dev, fz_matrix ctm, fz_cookie* cookie,
                       OperatorWatch* watch);

} // namespace pdfcore
