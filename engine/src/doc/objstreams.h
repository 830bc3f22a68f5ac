#pragma once
// MuPDF writes a whole file with one object after another and a classic cross-reference table, so a
// file that came with object streams about doubles when it is written whole. Packing the written file
// again puts the objects that may go into object streams there, compressed, behind a cross-reference
// stream, as most producers write.

#include <mupdf/pdf.h>

namespace pdfcore {

// Writes doc (an unprotected file as MuPDF wrote it) to out with its plain objects in object streams:
// the same objects under the same numbers, the streams as they are. Throws a MuPDF error.
void writePacked(fz_context* c, pdf_document* doc, fz_output* out);

// Whether doc can be packed: not protected (the packing would have to encrypt the streams it makes).
bool packable(fz_context* c, pdf_document* doc);

} // namespace pdfcore
