#pragma once
// What the document, its page collection and its viewable form share of the page tree.

#include "doccore.h"

namespace pdfcore {

// Repairs /Parent links once, and not before the file's objects can be decrypted; true when it
// repaired them now. Throws MuPDF errors.
bool repairParentsOnce(fz_context* c, DocCore& core);

// The page count the file's page tree gives, or -1 when none can be right: each page is an object
// of the file. Throws nothing.
int countedPages(fz_context* c, pdf_document* doc);

} // namespace pdfcore
