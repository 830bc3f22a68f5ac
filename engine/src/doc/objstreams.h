#pragma once
// MuPDF writes a whole file with one object after another and a classic cross-reference table, so a
// file that came with object streams about doubles when it is written whole. Packing the written file
// again puts the objects that may go into object streams there, compressed, behind a cross-reference
// stream, as most producers write.

#include <mupdf/pdf.h>

#include <string>

namespace pdfcore {

// How writePacked writes a file again.
struct PackOptions {
    // Plain objects in object streams; else each on its own.
    bool pack = true;
    // The strings in the clear, the protection naming /Identity for them (MuPDF's writer encrypts
    // strings with the streams' method).
    bool clearStrings = false;
    // The metadata in the clear, as the protection says, or is made to say when MuPDF's writer made
    // it anew (it encrypts the metadata of every protection it makes): with a key made anew from
    // user, the user password it was made with.
    bool clearMetadata = false;
    std::string user;
};

// Writes doc (a file as MuPDF wrote it, authenticated when protected) to out: the same objects
// under the same numbers, the streams' encoded data as it is, all of it encrypted again with the
// file's own key (or the one options make). Throws a MuPDF error.
void writePacked(fz_context* c, pdf_document* doc, fz_output* out, const PackOptions& options);

// Whether the file doc was read from keeps objects in object streams.
bool hasObjectStreams(fz_context* c, pdf_document* doc);

// Whether the stream dictionary names a /Crypt filter of its own.
bool hasCryptFilter(fz_context* c, pdf_obj* dict);

// Whether doc can be packed: unprotected, or protected by one method for strings and streams that
// covers the metadata too (other crypt filters would need their own handling).
bool packable(fz_context* c, pdf_document* doc);

} // namespace pdfcore
