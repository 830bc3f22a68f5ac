#pragma once
// Private copies of a document's file, which pages are read from without the document mutex.

#include "doccore.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace pdfcore {

// Why private copies of the file rather than a lock that waiting callers could take over: the
// interpreter cannot resume, so a build given up for every page-count or link lookup of the GUI
// thread would restart from scratch and a heavy page would never finish while the mouse moves.
// The copies need no document lock at all; only pages changed since the file was read build under
// the mutex, where the budget bounds the wait.
class FileReader {
public:
    struct Copy {
        ~Copy()
        {
            if (doc)
                try {
                    pdf_drop_document(ctx(), doc);
                } catch (...) {
                }
        }
        // Before a read of page object num by the copy's user: the tree is regrouped once a
        // page beyond the first few is asked for. Page 1 of a long file is then read at once.
        void prepareFor(int num);
        pdf_document* doc = nullptr;
        int building = 0;   // the page object read now; MuPDF documents are not thread-safe
        std::shared_ptr<const std::vector<int>> pendingPages;   // to regroup by, until done
    };
    static constexpr size_t maxCopies = 4;
    std::atomic<bool> dead{false};   // the document closed or changed: builds on the copies stop
    std::mutex mutex;
    std::condition_variable idle;
    std::vector<std::unique_ptr<Copy>> copies;
    size_t opening = 0;   // copies being opened meanwhile, without the document mutex
};


// What a new copy of a document's file is opened from, read under the mutex; the opening itself
// (the file's cross-reference read again) needs no lock.
struct CopySource {
    std::shared_ptr<FileHandle> file;
    std::string password;
    std::shared_ptr<const std::vector<int>> pageNums;   // DocCore::filePageNums
};

// Under the mutex: the private copies of the document's file; source gets what a new copy is
// opened from when every copy is in use and there is room for one more, and stays empty
// otherwise. Null when the document has no file to read again, or its objects may no longer have
// the numbers they have in the file (a repaired file, a linearised write).
std::shared_ptr<FileReader> fileReader(DocCore& core, CopySource* source);

// Without the mutex: opens the copy that fileReader asked for and adds it to reader; false when it
// does not open.
bool addCopy(FileReader& reader, const CopySource& source);

// Under the mutex: the private copies go (the document closes); builds on them stop.
void dropFileReader(DocCore& core);

// A new copy of a document's file of the caller's own (opened with password when it needs one),
// for one thread at a time; null when it does not open. Needs no lock.
pdf_document* openFileCopy(const std::shared_ptr<FileHandle>& file, const std::string& password);

} // namespace pdfcore
