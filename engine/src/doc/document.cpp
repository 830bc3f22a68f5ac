#include "document.h"
#include "objstreams.h"
#include "pagetree.h"

#include "passwords.h"
#include "properties.h"
#include "save.h"

#include "../annot/factory.h"
#include "../annot/form.h"
#include "../core/log.h"
#include "../fonts/fontlist.h"

#include <QString>

#include <algorithm>
#include <cctype>
#include <cstring>

namespace pdfcore {

namespace {

// MuPDF reads the version only from a header at the file's first byte, and takes 1.7 for a file
// whose header comes later (bytes in front of it, as mail and web downloads leave them); other
// readers look for the header in the first kilobyte. The version found there is the file's, so
// that a whole write keeps it. Inside fz_try.
void readLateHeaderVersion(fz_context* c, pdf_document* doc)
{
    if (!doc->file)
        return;
    unsigned char head[1024];
    fz_seek(c, doc->file, 0, SEEK_SET);
    const size_t n = fz_read(c, doc->file, head, sizeof head);
    const char marker[] = "%PDF-";
    const size_t len = sizeof marker - 1;
    if (n >= len && std::memcmp(head, marker, len) == 0)
        return;
    for (size_t i = 1; i + len + 3 <= n; ++i) {
        if (std::memcmp(head + i, marker, len) != 0)
            continue;
        const unsigned char* v = head + i + len;
        if (!std::isdigit(v[0]) || v[1] != '.' || !std::isdigit(v[2]))
            return;
        const int version = (v[0] - '0') * 10 + (v[2] - '0');
        // The versions MuPDF itself accepts from a header.
        if ((version >= 10 && version <= 17) || version == 20)
            doc->version = version;
        return;
    }
}

} // namespace

// ---- document

DocumentImpl::DocumentImpl() : m_core(std::make_shared<DocCore>())
{
    m_core->owner = this;
    m_core->pages.reset(new PagesImpl(*m_core));
    m_core->properties.reset(new DocPropertiesImpl(*m_core));
}

DocumentImpl::~DocumentImpl() = default;

unsigned long DocumentImpl::AddRef()
{
    std::lock_guard<std::recursive_mutex> lock(m_core->mutex);
    return ++m_core->docRefs;
}

unsigned long DocumentImpl::Release()
{
    std::shared_ptr<DocCore> keep = m_core;
    unsigned long remaining;
    {
        std::lock_guard<std::recursive_mutex> lock(keep->mutex);
        remaining = --keep->docRefs;
        if (remaining == 0) {
            keep->owner = nullptr;
            keep->close();
        }
    }
    if (remaining == 0)
        delete this;
    return remaining;
}

void DocumentImpl::Open(const wchar_t* path, unsigned)
{
    guarded("IDocument::Open", [&] {
        m_core->deliverNow(SX::doc_event_pre_load);
        DocLock lock(*m_core);
        DocCore& core = *m_core;
        if (core.pdf || core.opened)
            fail(SX::SxErrorInvalidUse, "the document is already filled");
        const std::string file = toUtf8(path);
        if (file.empty() || file[0] != '/')
            fail(SX::SxErrorPathNotFound, "not an absolute path");
        std::shared_ptr<FileHandle> handle = FileHandle::openCopy(file);
        pdf_document* doc = nullptr;
        int needs = 0;
        int opened = 0; // what the empty password gives on a file that needs a password
        const std::string noPassword;
        int repaired = 0;
        int code = 0;
        int packed = 0;
        int loopCut = 0;
        int unparsed = 0;
        std::string message;
        fz_context* c = ctx();
        fz_stream* stm = nullptr;
        fz_var(doc);
        fz_var(stm);
        fz_var(needs);
        fz_var(opened);
        fz_var(repaired);
        fz_var(code);
        fz_var(packed);
        fz_var(loopCut);
        fz_var(unparsed);
        fz_try(c)
        {
            stm = newFdStream(c, handle);
            doc = pdf_open_document_with_stream(c, stm);
            readLateHeaderVersion(c, doc);
            loopCut = xrefLoopCut(c, doc);
            needs = pdf_needs_password(c, doc);
            if (needs)
                opened = authenticatePassword(c, doc, noPassword);
            if (loopCut && (!needs || opened) && repairShortSections(c, doc) && !needs) {
                needs = pdf_needs_password(c, doc);
                if (needs)
                    opened = authenticatePassword(c, doc, noPassword);
            }
            // The page tree must be readable, else the file is no usable PDF.
            if (!needs || opened) {
                unparsed = readUnparsedRoots(c, doc);
                (void)pdf_count_pages(c, doc);
            } else {
                (void)pdf_trailer(c, doc);
            }
            repaired = pdf_was_repaired(c, doc);
            packed = hasObjectStreams(c, doc);
        }
        fz_always(c)
        {
            fz_drop_stream(c, stm);
        }
        fz_catch(c)
        {
            code = fz_caught(c) == FZ_ERROR_MEMORY ? SX::SxErrorOutOfMemory : SX::SxErrorInvalidFormat;
            message = fz_caught_message(c);
            if (doc)
                pdf_drop_document(c, doc);
            doc = nullptr;
        }
        if (!doc)
            fail(code ? code : SX::SxErrorInvalidFormat, widen(("not a readable PDF file: " + message).c_str()));
        core.pdf = doc;
        core.opened = true;
        core.file = handle;
        core.path = QString::fromWCharArray(path).toStdWString();
        // A file whose sections loop is mended as a repaired one is: it counts as modified, and is
        // written whole (an update would name the loop again). So is one whose catalog or tree root
        // did not parse and was read past the tokens that fit nowhere.
        core.modified = repaired != 0 || loopCut != 0 || unparsed != 0;
        core.xrefLoopCut = loopCut != 0;
        core.unparsedRead = unparsed != 0;
        core.xrefLoopUnchecked = loopCut && needs && !opened;
        if (loopCut)
            Log::write(Log::Warning, QStringLiteral("the file's cross-reference sections name each other in a loop: each was read once"));
        // Written whole, the file keeps the form it came in.
        core.save.objectStreams = packed != 0;
        readSecurity(core, needs != 0, opened);
        noteFilePages(core);
        repairPageCounts(core, false);
        ++core.structGen;
        // Read through once the tree is counted; a tree read after a repair it set off holds what
        // the repair found.
        if (!needs || opened)
            normalisePageTree(core);
        core.countsCheckedRepaired = repaired != 0 || core.pdf->repair_attempted;
        if (!needs || opened) {
            noteOpenPages(core);
            buildAppearancesAtOpen(core);
        }
        core.raise(SX::doc_event_post_load);
    });
}

int DocumentImpl::get_FilePageCount()
{
    return guarded("IDocument::get_FilePageCount", [&]() -> int {
        DocLock lock(*m_core);
        return m_core->filePages;
    });
}

bool DocumentImpl::get_FileIncomplete()
{
    return guarded("IDocument::get_FileIncomplete", [&]() -> bool {
        DocLock lock(*m_core);
        DocCore& core = *m_core;
        if (!core.opened || !core.pdf)
            return false;
        checkCountsAfterRepair(core);
        // A page whose object did not read stands blank in a rebuilt tree: a save would keep the blank.
        const bool blanks = core.treeRebuilt && core.treePagesRead < core.openPages;
        // Still locked: what the file holds is not known yet.
        const bool fewer = core.openPages >= 0 && core.filePages > core.openPages;
        return core.pagesLost || blanks || fewer || core.treeRepeatsCut || repairLostObjects(core);
    });
}

SX::PDF::IPages* DocumentImpl::get_Pages()
{
    return m_core->pages.get();
}

const wchar_t* DocumentImpl::get_DocumentText()
{
    return m_core->path.c_str();
}

SX::Viewer::IViewableDocument* DocumentImpl::get_ViewableDocument()
{
    return guarded("IDocument::get_ViewableDocument", [&]() -> SX::Viewer::IViewableDocument* {
        DocLock lock(*m_core);
        if (m_core->viewable) {
            m_core->viewable->AddRef();
            return m_core->viewable;
        }
        m_core->viewable = new ViewableDocumentImpl(m_core);
        return m_core->viewable;
    });
}

SX::PDF::IDocProperties* DocumentImpl::get_Properties()
{
    return m_core->properties.get();
}

void DocumentImpl::set_EventSink(SX::IDocEvents* sink)
{
    std::lock_guard<std::recursive_mutex> lock(m_core->mutex);
    m_core->sink = sink;
}

void DocumentImpl::SaveAsFile(const wchar_t* path)
{
    guarded("IDocument::SaveAsFile", [&] {
        m_core->deliverNow(SX::doc_event_pre_save);
        saveDocument(*m_core, toUtf8(path));
    });
}
// ---- viewable document

void ViewableDocumentImpl::detach()
{
    if (m_core->viewable == this)
        m_core->viewable = nullptr;
}

namespace {

// The page objects in order, by one walk of a regular page tree; false for an irregular tree
// (too deep, loops, more or fewer leaves than the document counts), which the caller then looks
// up page by page. The vectors belong to the caller: MuPDF errors leave this function by longjmp.
bool pageOrder(fz_context* c, pdf_obj* root, int count, std::vector<pdf_obj*>& out,
               std::vector<std::pair<pdf_obj*, int>>& stack, bool* misplaced)
{
    if (!pdf_is_dict(c, root))
        return false;
    stack.push_back({root, 0});
    // Bounded work even for a tree whose kids loop back.
    long budget = 2L * count + 64;
    while (!stack.empty()) {
        if (--budget < 0 || stack.size() > 64)
            return false;
        pdf_obj* kids = pdf_dict_get(c, stack.back().first, PDF_NAME(Kids));
        const int i = stack.back().second++;
        if (i >= pdf_array_len(c, kids)) {
            stack.pop_back();
            continue;
        }
        pdf_obj* kid = pdf_array_get(c, kids, i);
        if (!pdf_is_dict(c, kid))
            return false;
        if (pdf_to_num(c, pdf_dict_get(c, kid, PDF_NAME(Parent))) != pdf_to_num(c, stack.back().first))
            *misplaced = true;
        if (pdf_is_array(c, pdf_dict_get(c, kid, PDF_NAME(Kids))))
            stack.push_back({kid, 0});
        else if (static_cast<int>(out.size()) < count)
            out.push_back(kid);
        else
            return false;
    }
    return static_cast<int>(out.size()) == count;
}

} // namespace

void readPageSizes(DocCore& core, std::vector<SX::sx_size>& sizes)
{
    sizes.clear();
    std::vector<pdf_obj*> order;
    std::vector<std::pair<pdf_obj*, int>> stack;
    if (!core.pdf)
        return;
    // A regular tree was read in order when the file opened: its pages are not walked again.
    const PageMap* map = regularPageMap(core);
    fzCall([&](fz_context* c) {
        const int n = pdf_count_pages(c, core.pdf);
        sizes.reserve(static_cast<size_t>(std::max(0, n)));
        const auto addSize = [&](pdf_obj* page) {
            fz_rect b;
            fz_matrix m;
            pageGeometry(c, page, &b, &m);
            const fz_rect r = fz_transform_rect(b, m);
            sizes.push_back({static_cast<double>(r.x1) - r.x0, static_cast<double>(r.y1) - r.y0});
        };
        if (map && map->pages.size() == static_cast<size_t>(std::max(0, n))) {
            for (pdf_obj* page : map->pages)
                addSize(page);
            return;
        }
        order.reserve(static_cast<size_t>(std::max(0, n)));
        stack.reserve(65);
        // One walk of the tree: looking each page up from the root is slow for long files.
        bool misplaced = false;
        pdf_obj* root = pdf_dict_getp(c, pdf_trailer(c, core.pdf), "Root/Pages");
        if (!pageOrder(c, root, n, order, stack, &misplaced))
            order.clear();
        // Sizes inherited from the node that lists a page, not from the one its /Parent names.
        if (misplaced && repairParentsOnce(c, core)) {
            order.clear();
            stack.clear();
            if (!pageOrder(c, root, n, order, stack, &misplaced))
                order.clear();
        }
        for (int i = 0; i < n; ++i)
            addSize(order.empty() ? pdf_lookup_page_obj(c, core.pdf, i) : order[static_cast<size_t>(i)]);
    });
}

void ViewableDocumentImpl::refresh()
{
    if (m_gen == m_core->structGen)
        return;
    std::vector<SX::sx_size> sizes;
    auto& ahead = m_core->sizesAhead;
    if (m_core->pdf && ahead.doc == m_core->pdf && ahead.structGen == m_core->structGen && ahead.editGen == m_core->editGen)
        sizes.swap(ahead.sizes);
    else
        readPageSizes(*m_core, sizes);
    ahead = {};
    m_sizes.swap(sizes);
    m_gen = m_core->structGen;
}

unsigned ViewableDocumentImpl::get_PageCount()
{
    return guarded("IViewableDocument::get_PageCount", [&]() -> unsigned {
        DocLock lock(*m_core);
        checkCountsAfterRepair(*m_core);
        // The count alone needs no pass over every page's geometry: the sizes are read again
        // when asked for.
        if (m_gen != m_core->structGen && m_core->pdf) {
            int n = 0;
            fzCall([&](fz_context* c) { n = pdf_count_pages(c, m_core->pdf); });
            notePageCount(*m_core, n);
            return static_cast<unsigned>(std::max(0, n));
        }
        refresh();
        notePageCount(*m_core, static_cast<int>(m_sizes.size()));
        return static_cast<unsigned>(m_sizes.size());
    });
}

void ViewableDocumentImpl::GetPageSize(unsigned page, SX::sx_size* size)
{
    guarded("IViewableDocument::GetPageSize", [&] {
        if (!size)
            fail(SX::SxErrorInvalidParam, "null size");
        DocLock lock(*m_core);
        refresh();
        if (page >= m_sizes.size())
            fail(SX::SxErrorOutOfRange, "page index out of range");
        *size = m_sizes[page];
    });
}

SX::PDF::IDocument* ViewableDocumentImpl::get_Document()
{
    return guarded("IViewableDocument::get_Document", [&]() -> SX::PDF::IDocument* {
        DocLock lock(*m_core);
        if (!m_core->owner)
            fail(SX::SxErrorInvalidUse, "the document is closed");
        ++m_core->docRefs;
        return m_core->owner;
    });
}


SX::PDF::IForm* DocumentImpl::get_Form()
{
    return guarded("IDocument::get_Form", [&]() -> SX::PDF::IForm* {
        DocLock lock(*m_core);
        if (!m_core->form)
            m_core->form = std::make_shared<FormImpl>(*m_core);
        return m_core->form.get();
    });
}

SX::PDF::IObjectFactory* DocumentImpl::get_ObjectFactory()
{
    return guarded("IDocument::get_ObjectFactory", [&]() -> SX::PDF::IObjectFactory* {
        DocLock lock(*m_core);
        if (!m_core->factory)
            m_core->factory = std::make_shared<ObjectFactoryImpl>(*m_core);
        return m_core->factory.get();
    });
}

SX::PDF::IFontList* DocumentImpl::GetFonts(unsigned mask, bool withAnnots)
{
    return guarded("IDocument::GetFonts", [&]() -> SX::PDF::IFontList* {
        DocLock lock(*m_core);
        return documentFontList(m_core, mask, withAnnots);
    });
}

} // namespace pdfcore
