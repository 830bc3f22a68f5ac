#pragma once
// MuPDF writes a whole file with one object after another and a classic cross-reference table, so a
// file that came with object streams about doubles when it is written whole. Packing the written file
// again puts the objects that may go into object streams there, compressed, behind a cross-reference
// stream, as most producers write.

#include <mupdf/pdf.h>

namespace pdfcore {

// Writes doc (a file as MuPDF wrote it, authenticated when protected) to out with its plain objects in
// object streams (each on its own without pack): the same objects under the same numbers, the
// streams' encoded data as it is, all of it encrypted again with the file's own key. With
// clearStrings the strings are written in the clear and the protection names /Identity for them
// (MuPDF's writer encrypts strings with the streams' method). Throws a MuPDF error.
void writePacked(fz_context* c, pdf_document* doc, fz_output* out, bool pack = true, bool clearStrings = false);

// Whether the file doc was read from keeps objects in object streams.
bool hasObjectStreams(fz_context* c, pdf_document* doc);

// Whether the stream dictionary names a /Crypt filter of its own.
bool hasCryptFilter(fz_context* c, pdf_obj* dict);

// Whether doc can be packed: unprotected, or protected by one method for strings and streams that
// covers the metadata too (other crypt filters would need their own handling).
bool packable(fz_context* c, pdf_document* doc);

} // namespace pdfcore
