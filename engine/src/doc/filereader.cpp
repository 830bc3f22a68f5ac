#include "filereader.h"

#include "passwords.h"

#include "../core/root.h"
#include "../core/streams.h"
#include "copytree.h"

#include <algorithm>

namespace pdfcore {

namespace {
// Pages found in a copy's tree as the file has it, without regrouping it first.
constexpr size_t kEarlyPages = 2 * kCopyTreeFanout;
} // namespace

pdf_document* openFileCopy(const std::shared_ptr<FileHandle>& file, const std::string& password)
{
    pdf_document* doc = nullptr;
    try {
        fzCall([&](fz_context* c) {
            fz_stream* stm = nullptr;
            fz_var(stm);
            fz_try(c)
            {
                stm = newFdStream(c, file);
                doc = pdf_open_document_with_stream(c, stm);
                if (!opensWith(c, doc, password))
                    fz_throw(c, FZ_ERROR_GENERIC, "the copy does not open");
            }
            fz_always(c)
            {
                fz_drop_stream(c, stm);
            }
            fz_catch(c)
            {
                pdf_drop_document(c, doc);
                doc = nullptr;
                fz_rethrow(c);
            }
        });
    } catch (const EngineError&) {
        return nullptr;
    }
    return doc;
}

std::shared_ptr<FileReader> fileReader(DocCore& core, CopySource* source)
{
    if (!core.opened || !core.file || core.readerFailed || core.renumbered) {
        dropFileReader(core);
        return nullptr;
    }
    // A copy would read the file as MuPDF reads it: not as repaired, nor with the objects read past
    // what did not parse.
    bool repaired = core.unparsedRead;
    fzCall([&](fz_context* c) { repaired = repaired || pdf_was_repaired(c, core.pdf); });
    if (repaired) {
        core.readerFailed = true;
        dropFileReader(core);
        return nullptr;
    }
    if (!core.reader)
        core.reader = std::make_shared<FileReader>();
    FileReader& r = *core.reader;
    std::lock_guard<std::mutex> lock(r.mutex);
    if (r.copies.size() + r.opening < FileReader::maxCopies &&
        std::none_of(r.copies.begin(), r.copies.end(), [](const auto& copy) { return copy->building == 0; })) {
        ++r.opening;
        source->file = core.file;
        source->password = core.security.filePassword();
        source->pageNums = core.filePageNums;
    }
    return core.reader;
}

void FileReader::Copy::prepareFor(int num)
{
    if (!pendingPages || !doc)
        return;
    // MuPDF steps over the kids before a page to find it, and to find its index: cheap for the
    // first few kids; regrouping a tree of 200,000 pages takes about as long as reading the file.
    // A repair its reading set off may have read another tree: MuPDF's own lookups stay.
    if (doc->repair_attempted) {
        pendingPages.reset();
        return;
    }
    const std::vector<int>& pages = *pendingPages;
    const auto early = pages.begin() + static_cast<std::ptrdiff_t>(std::min<size_t>(pages.size(), kEarlyPages));
    if (std::find(pages.begin(), early, num) != early)
        return;
    regroupCopyPageTree(ctx(), doc, pages);
    pendingPages.reset();
}

bool addCopy(FileReader& reader, const CopySource& source)
{
    pdf_document* doc = openFileCopy(source.file, source.password);
    auto copy = std::make_unique<FileReader::Copy>();
    copy->doc = doc;
    copy->pendingPages = source.pageNums;
    {
        std::lock_guard<std::mutex> lock(reader.mutex);
        --reader.opening;
        if (doc && !reader.dead.load())
            reader.copies.push_back(std::move(copy));
    }
    reader.idle.notify_all();
    return doc != nullptr;
}

void dropFileReader(DocCore& core)
{
    if (!core.reader)
        return;
    core.reader->dead = true;
    core.reader.reset();
}

} // namespace pdfcore
