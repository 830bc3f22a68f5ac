#pragma once
// A page taken out of the page tree stays an object of the document as long as anything refers to
// it: a bookmark, a link, a named destination, a form field. A written file would carry it (its text,
// its annotations) and readers that follow such a reference look for it in the tree and fail.

#include <mupdf/pdf.h>

namespace pdfcore {

// Takes every reference to a page outside the page tree out of the document: destinations into it
// (outline items keep their place without one; links stay without a target; named destinations go),
// annotations of it listed elsewhere (form fields), and any other entry naming it. Inside fzCall.
void dropReferencesToRemovedPages(fz_context* c, pdf_document* doc);

// A reference to an object number the cross-reference table does not reach reads as null, until
// the document makes a new object: MuPDF numbers it after the last entry, and the reference would
// then lead to it (a kid of the page tree to the /Info a save adds). Sets every such reference to
// null, as the writer writes it. Reads every object reachable from the trailer. Inside fzCall.
void dropReferencesBeyondXref(fz_context* c, pdf_document* doc);

} // namespace pdfcore
