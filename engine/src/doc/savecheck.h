#pragma once
// The two guards around writing a document: before the write, the document is made safe for
// MuPDF's writer (damaged and hostile object graphs, encryption data a repair garbled, crypt
// filters the writer cannot keep); after it, a protected copy is read back before it may replace
// the target, so that a save never silently ships a file no password opens.

#include "doccore.h"

#include <memory>
#include <string>
#include <vector>

namespace pdfcore {

// The method of the crypt filter an /Encrypt dictionary names for strings (StrF) or streams
// (StmF). Inside fzCall.
enum class CryptMethod { None, Rc4, Aes128, Aes256 };
CryptMethod cryptFilterMethod(fz_context* c, pdf_obj* encrypt, pdf_obj* which);
// The method of the crypt filter of that name (/Identity and unknown ones: none).
CryptMethod cryptFilterNamed(fz_context* c, pdf_obj* encrypt, pdf_obj* name);

// What the write borrowed from the document and what the check needs; undone at the latest when
// it is destroyed.
class WritePlan {
public:
    explicit WritePlan(pdf_document* doc) : m_doc(doc) {}
    ~WritePlan() { restore(); }
    WritePlan(const WritePlan&) = delete;
    WritePlan& operator=(const WritePlan&) = delete;

    // Gives the document back its own crypt and /StrF. Never throws.
    void restore();

    bool verify = false;      // the copy is protected and is read back
    std::string password;     // opens the copy; never logged
    int pages = 0;

    // While the write encrypts strings with the stream filter.
    pdf_crypt* liveCrypt = nullptr;
    pdf_obj* encrypt = nullptr;   // kept
    pdf_obj* liveStrF = nullptr;  // kept; null when the dictionary had none
    bool swapped = false;
    // The document's strings are in the clear: the written copy's strings are to be written so again.
    bool clearStrings = false;
    // The document's protection leaves the metadata in the clear, and so does the copy's, kept or
    // made anew: the written copy's metadata is to be written so again.
    bool clearMetadata = false;
    // Attached files stored under a crypt filter MuPDF does not read them through, given their
    // decrypted data for the write, and metadata in the clear given its data as stored: their
    // dictionaries and /Length values (kept; null for none).
    struct Recoded {
        pdf_obj* dict;
        pdf_obj* length;
    };
    std::vector<Recoded> recoded;

private:
    pdf_document* m_doc;
};

// Before the write, under the document mutex, after the write options are set. Throws
// SxErrorNonConform for object graphs the writer cannot walk, SxErrorDocSecurity for a protection
// that cannot be written as it is and for a change of a protection whose attached files need a key
// no password given made.
std::unique_ptr<WritePlan> prepareWrite(DocCore& core, const pdf_write_options& opts);

// After the temporary file is written and closed, before it replaces the target, under the
// document mutex. 0 when the copy is good (or not protected), else the error code with message.
int verifyWritten(DocCore& core, WritePlan& plan, const std::string& temp, std::string& message);

} // namespace pdfcore
