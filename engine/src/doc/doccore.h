#pragma once
// The shared state of one document. Every wrapper of the document's objects holds it; the
// document itself (IDocument) closes it when its last reference goes, after which every operation
// on a remaining wrapper throws SxErrorInvalidUse.
//
// One recursive mutex per document serialises every operation on any of its objects. Document
// events are collected while it is held and delivered, on the calling thread, once the outermost
// operation released it.

#include "../core/context.h"
#include "../core/streams.h"

extern "C" {
#include <mupdf/pdf.h>
}

#include <sx/sx.h>

#include <atomic>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace pdfcore {

class PageImpl;
class DocumentImpl;
class PagesImpl;
class DocPropertiesImpl;
class ViewableDocumentImpl;
class AnnotData;
class FormImpl;
class ObjectFactoryImpl;
class RichContentImpl;
class OutlineState;
class FileReader;

struct SecurityState {
    enum Mode { Keep, None, New };
    int fileType = SX::doc_security_none;   // what the file has
    bool encrypted = false;                 // the live document decrypts with a key
    int revision = 0;                       // of the file's standard security handler
    bool needsPassword = false;             // asked once, at open, before any authentication
    bool userOk = false;
    bool ownerOk = false;
    bool userKnown = false;
    bool ownerKnown = false;
    std::string userPassword;               // remembered for re-encryption, never logged
    std::string ownerPassword;
    // The password that opens the file as it was opened (empty when none was needed).
    const std::string& filePassword() const { return userKnown || !ownerKnown ? userPassword : ownerPassword; }
    Mode mode = None;
    bool permissionsChanged = false;
    // A new protection, or the values a kept one is re-encrypted with.
    unsigned permissions = 0xF3C;
    int algorithm = SX::encryption_algorithm_aes;
    int keyLength = 128;
    std::string newUser;
    std::string newOwner;
};

struct SaveFlags {
    bool autoUpdateID = true;
    bool autoUpdateMDate = true;
    bool autoUpdateMetadata = false;
    bool autoDowngradeSecurity = false;
    bool autoResetModified = true;
    bool linearized = false;
    bool objectStreams = false; // set at open from the file
    bool intermediate = false;  // the next writes are read back and written whole by the caller
};

// Display lists of one page object, kept per generation of the page.
struct PageRecord {
    uint64_t gen = 1;
    uint64_t listGen = 0;
    fz_display_list* content = nullptr;
    fz_display_list* annots = nullptr;
    fz_display_list* widgets = nullptr;
    fz_rect box = fz_empty_rect;   // crop box in PDF user space
    fz_matrix ctm = fz_identity;   // PDF user space to page space
    int contentErrors = 0;
    int annotErrors = 0;           // met while the annotation and widget lists were recorded
    bool actualText = false;       // the content has marked content with /ActualText
    bool errorsLogged = false;     // the lists' errors went into the log once
};

// The page tree read in one walk: page objects by index and indexes by object number, so that a
// lookup by index walks no tree from its root. Kept for one structGen of one MuPDF document; the
// page collection's own insert, remove and move carry it along to the next one.
struct PageMap {
    uint64_t gen = 0;                    // the structGen it was read at; 0: not read
    pdf_document* doc = nullptr;
    int repaired = 0;                    // the document's repair state when it was read
    bool regular = false;                // false: the tree is irregular, looked up by MuPDF itself
    bool flat = false;                   // every page is a kid of the root
    std::vector<pdf_obj*> pages;         // owned indirect references, in page order
    std::vector<int> nums;               // their object numbers
    // Page index by object number, -1 for none: a plain array (a few bytes per object, beside
    // MuPDF's own entry of each). Entries of the pages from stale on are set again when asked:
    // a batch of changes shifts the pages behind each one, and is mostly asked about pages before.
    mutable std::vector<int> index;
    mutable size_t stale = 0;

    // The page's index, or -1 when it is not in the tree.
    int indexOf(int num) const;
    // Follow a change of the tree: page (a reference kept here) now at at; the page at at gone;
    // the page at from now at to.
    void insert(pdf_obj* page, int num, int at);
    void erase(int at);
    void move(int from, int to);
};

struct PendingEvent {
    int type;
    int page;
};

class DocCore : public std::enable_shared_from_this<DocCore> {
public:
    DocCore();
    ~DocCore();

    std::recursive_mutex mutex;
    int depth = 0;                          // nesting of DocLock on the owning thread
    std::vector<PendingEvent> pending;
    bool closed = false;
    pdf_document* pdf = nullptr;
    bool opened = false;                    // filled by Open
    std::shared_ptr<FileHandle> file;
    std::wstring path;
    SX::IDocEvents* sink = nullptr;
    bool modified = false;
    uint64_t editGen = 0;                   // bumped by every change: a save tells changes made while it wrote
    std::mutex saveMutex;                   // one save at a time; taken before the mutex
    bool renumbered = false;                // a linearised write renumbered the live objects
    bool pagesRemoved = false;              // pages left the tree: the next save drops what refers to them
    bool cjkFallbackReported = false;       // doc_event_cjk_font is raised once per document
    uint64_t structGen = 1;                 // bumped by every change of pages or boxes
    bool parentsRepaired = false;           // the page tree's /Parent links were set right once
    bool countsRecounted = false;           // the page tree's /Count values were counted anew once
    bool countsCheckedRepaired = false;     // the counts were checked once MuPDF had repaired the file
    bool kidsDropped = false;               // the /Parent repair dropped a loop: counts checked again
    int shownPages = -1;                    // the page count last given to the program
    bool pagesLost = false;                 // a repair or a recount left fewer pages than it was given
    bool treeRebuilt = false;               // the irregular page tree was made one node over its pages
    int treeRepaired = 0;                   // the document's repair state when it was
    int treePagesRead = 0;                  // its pages whose objects read (the others blank)
    bool treeRepeatsCut = false;            // it listed pages again beyond what was kept
    int repairLoss = -1;                    // see repairLostObjects: -1 not asked yet, else 0 or 1
    bool xrefLoopCut = false;               // the file's /Prev chain loops: read once round (see xrefLoopCut)
    bool xrefLoopUnchecked = false;         // and its sections were not checked yet (a locked file)
    bool unparsedRead = false;              // objects of the tree that did not parse were read past (readUnparsedObject)
    int filePages = -1;                     // the pages the file's tree counted at open, -1 for none
    int openPages = -1;                     // the pages the document held once it was opened
    // The object numbers of the file's pages in their order, once the page check found the tree
    // regular while it was as in the file: private copies of the file list their pages by them.
    std::shared_ptr<const std::vector<int>> filePageNums;
    // Bumped by every change; viewers read it without the mutex to tell stale tiles.
    std::atomic<uint64_t> viewGen{1};
    // Called under the mutex after every change (viewers post themselves a repaint).
    static void (*changeHook)(DocCore* core);
    std::shared_ptr<FileReader> reader;     // private copies of the file that pages are read from
    bool readerFailed = false;              // the file did not open again: lists built here
    unsigned long docRefs = 1;              // references of the IDocument
    DocumentImpl* owner = nullptr;
    SecurityState security;
    SaveFlags save;

    PageMap pageMap;                        // see regularPageMap

    std::map<int, PageImpl*> pageWrappers;  // weak: a wrapper removes itself on its last release
    std::map<int, PageRecord> records;
    std::list<int> listOrder;               // pages holding display lists, most recent last

    std::unique_ptr<PagesImpl> pages;
    std::unique_ptr<DocPropertiesImpl> properties;
    ViewableDocumentImpl* viewable = nullptr; // weak

    std::map<int, AnnotData*> annotWrappers;  // weak, by annotation object number
    std::map<int, std::shared_ptr<SX::PDF::IAnnots>> annotLists; // by page object number
    std::shared_ptr<FormImpl> form;
    // Content models by page object number: built once, kept while the document is open so that
    // model state (hidden objects, the operators read) outlives the page wrappers.
    std::map<int, RichContentImpl*> contents;
    // Pages whose content was searched for shapes and holds none, by object number, until a
    // content model writes it: a batch of rotations reads each page's content once.
    std::unordered_set<int> shapeless;
    // Pages the page check found listing no markup annotation, by object number, kept sorted: the
    // annotations model's first reading passes over them without loading their annotations.
    // Good while the document is as the check read it.
    struct {
        pdf_document* doc = nullptr;
        uint64_t editGen = 0;
        uint64_t structGen = 0;
        std::vector<int> pages;
    } markupFree;
    bool markupFreePage(int objNum) const;
    // The pages' sizes as the viewer lays them out, read while the page check's copies read the
    // pages (see readPageSizes); good while the document is as they were read.
    struct {
        pdf_document* doc = nullptr;
        uint64_t editGen = 0;
        uint64_t structGen = 0;
        std::vector<SX::sx_size> sizes;
    } sizesAhead;
    std::shared_ptr<ObjectFactoryImpl> factory;
    std::shared_ptr<OutlineState> outline;   // outline wrappers and the outline as read

    // The MuPDF document, created empty on first use of a new document. Throws when closed.
    pdf_document* doc();
    void checkOpen();
    // Records a change: the event (when not 0), then the modified event.
    void changed(int type = 0, int page = -1);
    void raise(int type, int page = -1);
    // Delivers an event at once, before an operation takes the mutex (the "before" events).
    void deliverNow(int type);
    // A page's content, annotations or boxes changed: its display lists are stale.
    void pageChanged(int objNum);
    // The page's rotation or boxes may have changed: its content model, when read, is carried
    // into the page space they give now (the model and its state are kept).
    void followPageSpace(int objNum, pdf_obj* page);
    void dropLists(PageRecord& record);
    void dropAllLists();
    // The page tree changed other than through structGen (its /Parent links, object numbers).
    void dropPageMap();
    // A save that resets the modified marks succeeded.
    void contentSaved();
    // Closes the document (under the mutex): drops MuPDF data; wrappers then throw.
    void close();
};

class DocLock {
public:
    explicit DocLock(DocCore& core, bool requireOpen = true);
    ~DocLock();
    DocLock(const DocLock&) = delete;
    DocLock& operator=(const DocLock&) = delete;

private:
    DocCore& m_core;
    int m_uncaught;
};

// Base of counted wrappers that belong to one document; released under the document mutex.
template <class I>
class CoreObject : public I {
public:
    explicit CoreObject(std::shared_ptr<DocCore> core) : m_core(std::move(core)) {}
    unsigned long AddRef() override
    {
        std::lock_guard<std::recursive_mutex> lock(m_core->mutex);
        return ++m_refs;
    }
    unsigned long Release() override
    {
        std::shared_ptr<DocCore> keep = m_core;
        unsigned long remaining;
        {
            std::lock_guard<std::recursive_mutex> lock(keep->mutex);
            remaining = --m_refs;
            if (remaining == 0)
                detach();
        }
        if (remaining == 0)
            delete this;
        return remaining;
    }
    int get_ObjectKind() override { return SX::object_kind_none; }

protected:
    ~CoreObject() override = default;
    // Called under the mutex before the last release deletes the wrapper.
    virtual void detach() {}
    std::shared_ptr<DocCore> m_core;
    unsigned long m_refs = 1;
};

// A sub-object owned by the document (page collection, properties, security): never deleted
// by Release, lives as long as the document's state.
template <class I>
class OwnedObject : public PermanentObject<I> {
public:
    explicit OwnedObject(DocCore& core) : m_core(core) {}

protected:
    DocCore& m_core;
};

// PDF text strings in and out (PDFDocEncoding or UTF-16BE).
std::wstring textOf(fz_context* c, pdf_obj* obj);
// The same as UTF-8, kept by the object itself ("" for no text): read inside fzCall, widened after.
const char* textUtf8(fz_context* c, pdf_obj* obj);
pdf_obj* newText(fz_context* c, pdf_document* doc, const std::wstring& text);

// A copy of an appearance dictionary with its streams copied.
pdf_obj* copyAppearance(fz_context* c, pdf_document* doc, pdf_obj* ap);

fz_matrix toFz(const SX::sx_matrix& m);
SX::sx_matrix fromFz(const fz_matrix& m);

// The page's crop box (PDF user space) and its transform to page space, /Rotate values that are
// not multiples of 90 taken as 0; degenerate boxes read as 612 x 792. The page's own /UserUnit
// scales it, as MuPDF's page transform does (a point of page space is 1/72 inch); unit, when
// given, receives that scale (1 without a usable /UserUnit).
void pageGeometry(fz_context* c, pdf_obj* page, fz_rect* box, fz_matrix* ctm, float* unit = nullptr);

// The index of a page object in the page tree, or -1 when it is not in it. MuPDF maps a page back
// by walking its /Parent links: when that fails or leads elsewhere, the links are repaired (once per
// document; the document does not count as modified) and the page is looked up again. Never throws.
int pageNumber(fz_context* c, DocCore& core, pdf_obj* page);
// pdf_load_page of the document's page index, taken by its object number where the tree is
// regular: MuPDF finds page index by walking the kids before it, and reading every page of a flat
// tree of thousands of pages was quadratic. Throws MuPDF errors.
pdf_page* loadPage(fz_context* c, DocCore& core, int index);

// Counts the pages of the tree anew, every node's /Count set to the pages it holds (the document
// then counts as modified; logged): when the root's /Count cannot be right, or always (once per
// document, for a page lookup that got lost). Not before the file's objects can be decrypted.
// True when a count changed. Never throws.
bool repairPageCounts(DocCore& core, bool always);
// Loading a damaged object makes MuPDF repair the file, at any time, and the repair may find kids
// the counts checked at open did not hold: checked once more, the first time after a repair (and
// after the /Parent repair dropped a loop from the tree). When
// fewer pages are left than the program was given, pagesLost is set. Never throws.
void checkCountsAfterRepair(DocCore& core);
// Makes an irregular page tree sound in memory, as readers that read such trees find its pages:
// every page reachable from the catalog's /Pages in reading order (a page given in place, without
// /Type, or named by the catalog itself, a kid whose object no longer reads as a blank page), loops
// dropped, each place of a page listed again (or under a node listed again) a copy of its own,
// each page an object of its own with its inherited entries, under one root.
// A regular tree is only read (its page map kept). Not before the file's objects can be decrypted.
// True when the tree was rebuilt. Never throws.
bool normalisePageTree(DocCore& core);
// A repair reads every object anew from the file, and a tree rebuilt in memory is the file's
// irregular one again: rebuilt once more, after the repair. Never throws.
void followRepairOfTree(DocCore& core);
// Once MuPDF repaired the file: whether the repair left unread an object that the catalog, the page
// tree or a page (its content, resources and what they name, its annotations) refers to, asked
// once (the answer is kept). False for a file not repaired. Never throws.
bool repairLostObjects(DocCore& core);
// Whether reading the file's cross-reference sections stopped at a /Prev that names a section
// already read (a section that names itself, or sections that name each other): each is read once,
// the newest entries winning. Not for a repaired document. Throws MuPDF errors.
bool xrefLoopCut(fz_context* c, pdf_document* doc);
// For a file whose section loop was cut: when the sections read leave the catalog, the page tree
// or a page naming objects that do not read, the file is repaired (MuPDF's repair, which reads the
// whole file, the last copy of an object winning), and a protection only the repair found is taken
// up as MuPDF takes one up at open. True when it was repaired. Not before the file's objects can be
// decrypted, when it has a protection the sections gave. Throws MuPDF errors.
bool repairShortSections(fz_context* c, pdf_document* doc);
// Reads again an object of the file that MuPDF could not parse (a key that is no name, an "R" whose
// argument is a reference, as in "/X 1 0 R 0 R"), as other readers read it: tokens that fit nowhere
// passed over. Only for an object that stands on its own in the file and is no stream; the object
// then reads as that (logged). True when it was read so. Throws MuPDF errors of memory.
bool readUnparsedObject(fz_context* c, pdf_document* doc, pdf_obj* ref);
// The catalog and the page tree's root, each read so when it does not parse: how many were.
int readUnparsedRoots(fz_context* c, pdf_document* doc);
// repairShortSections once a password lets the objects be read, for a file opened locked whose
// section loop was cut (xrefLoopUnchecked). Never throws.
void checkCutXrefLoop(DocCore& core);
// The page count the program is given, n, remembered.
void notePageCount(DocCore& core, int n);
// The pages the file's tree counts (filePages), before any recount: at open, or once a password
// lets its objects be read. Never throws.
void noteFilePages(DocCore& core);
// The pages the document holds once its file is read (openPages): at open, or once a password
// lets its objects be read. Never throws.
void noteOpenPages(DocCore& core);

// Under the mutex: the document's page map, read again when the tree may have changed; null for an
// irregular tree (a node without /Type or /Kids, counts or /Parent links that disagree with the
// kids, a node or page listed twice, deeper than 64), whose lookups stay MuPDF's own walks. Never throws MuPDF
// errors; may throw EngineError when memory runs out.
const PageMap* regularPageMap(DocCore& core);

} // namespace pdfcore
