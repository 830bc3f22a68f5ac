#pragma once
// What a password gives on a protected MuPDF document, with the answers MuPDF leaves out for the
// empty password.

#include <mupdf/pdf.h>

#include <string>

namespace pdfcore {

// pdf_authenticate_password's bits (1 nothing to unlock, 2 user, 4 owner) for password on doc;
// for the empty password also 1 when streams and strings are in the clear (only attached files
// are encrypted), and 4 when it is the owner password. Inside fzCall.
int authenticatePassword(fz_context* c, pdf_document* doc, const std::string& password);

// Whether password opens doc, freshly opened: pdf_needs_password is asked here, before any
// authentication. Inside fzCall.
bool opensWith(fz_context* c, pdf_document* doc, const std::string& password);

// Whether the protection of doc leaves streams and strings in the clear and so can be read, and
// written as it is, without its key (a protection of attached files only).
bool readsWithoutKey(fz_context* c, pdf_document* doc);

// Whether the protection of doc keeps its metadata streams in the clear under encrypted streams
// (EncryptMetadata false, which crypt filters alone can say). MuPDF reads them through the key all
// the same, and so garbled. Inside fzCall.
bool metadataInTheClear(fz_context* c, pdf_document* doc);

// Stream num of doc read without the key, as metadata in the clear is stored (one without a crypt
// filter of its own): its data as stored (raw) or decoded. Inside fzCall, under the document's lock.
fz_buffer* loadWithoutKey(fz_context* c, pdf_document* doc, int num, bool raw);

// The /Perms entry of a protection of revision 5 or 6 with crypt's key and permissions. Inside fzCall.
void makePerms(fz_context* c, pdf_crypt* crypt, bool encryptMetadata, const unsigned char salt[4], unsigned char perms[16]);

// The protection of doc (authenticated, revision 4 or later, as MuPDF's writer made it: metadata
// encrypted) as it is with its metadata in the clear: the key, and a copy of the /Encrypt
// dictionary saying so (*encrypt; the caller drops both). Revision 4 makes its key with that
// choice, from user, the user password the protection was made with, and so its user entry anew;
// revision 6 its /Perms only. Throws when it does not open with user. Inside fzCall.
pdf_crypt* cryptWithClearMetadata(fz_context* c, pdf_document* doc, const std::string& user, pdf_obj** encrypt);

} // namespace pdfcore
