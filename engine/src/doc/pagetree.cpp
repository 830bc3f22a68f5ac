// The page tree of a document: read, repaired and counted, an irregular one made sound in memory.
#include "copytree.h"
#include "document.h"
#include "pagetree.h"

#include "../core/log.h"

#include <QString>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <limits>
#include <system_error>
#include <thread>
#include <vector>

namespace pdfcore {

namespace {

int countPagesQuietly(fz_context* c, pdf_document* pdf);

// The walk of repairPageParents; throws MuPDF errors. Tells whether it dropped a loop.
bool relinkKids(fz_context* c, pdf_obj* root, pdf_mark_bits* seen)
{
    bool dropped = false;
    // Walking up from a page ends at the root.
    if (pdf_dict_get(c, root, PDF_NAME(Parent)))
        pdf_dict_del(c, root, PDF_NAME(Parent));
    (void)pdf_mark_bits_set(c, seen, root);
    enum { MaxDepth = 64 };
    pdf_obj* nodes[MaxDepth];
    int next[MaxDepth];
    int depth = 1;
    nodes[0] = root;
    next[0] = 0;
    while (depth > 0) {
        pdf_obj* node = nodes[depth - 1];
        pdf_obj* kids = pdf_dict_get(c, node, PDF_NAME(Kids));
        const int i = next[depth - 1]++;
        if (i >= pdf_array_len(c, kids)) {
            --depth;
            continue;
        }
        pdf_obj* kid = pdf_array_get(c, kids, i);
        if (!pdf_is_indirect(c, kid) || !pdf_is_dict(c, kid))
            continue;
        if (pdf_mark_bits_set(c, seen, kid)) {
            // A kid listed twice keeps the parent of its first place; an ancestor listed as a kid
            // is a loop, dropped.
            bool ancestor = false;
            for (int k = 0; k < depth; ++k)
                ancestor = ancestor || pdf_to_num(c, nodes[k]) == pdf_to_num(c, kid);
            if (ancestor) {
                pdf_array_delete(c, kids, i);
                --next[depth - 1];
                dropped = true;
            }
            continue;
        }
        pdf_obj* parent = pdf_dict_get(c, kid, PDF_NAME(Parent));
        if (!pdf_is_indirect(c, parent) || pdf_to_num(c, parent) != pdf_to_num(c, node))
            pdf_dict_put(c, kid, PDF_NAME(Parent), node);
        if (pdf_is_array(c, pdf_dict_get(c, kid, PDF_NAME(Kids))) && depth < MaxDepth) {
            nodes[depth] = kid;
            next[depth] = 0;
            ++depth;
        }
    }
    return dropped;
}

// Points every /Parent of the page tree at the node whose /Kids lists it (from the catalog's /Pages
// down), so that pages map back to their index and inherit from the node that holds them. Best
// effort, never throws. Reads every node of the tree: only for trees known to be wrong. Tells
// whether a loop was dropped from the tree (its counts then hold pages no longer in it).
bool repairPageParents(fz_context* c, pdf_document* doc)
{
    pdf_mark_bits* seen = nullptr;
    bool dropped = false;
    fz_var(seen);
    fz_var(dropped);
    fz_try(c)
    {
        pdf_obj* root = pdf_dict_getp(c, pdf_trailer(c, doc), "Root/Pages");
        if (pdf_is_indirect(c, root) && pdf_is_dict(c, root)) {
            seen = pdf_new_mark_bits(c, doc);
            dropped = relinkKids(c, root, seen);
        }
    }
    fz_always(c)
    {
        pdf_drop_mark_bits(c, seen);
    }
    fz_catch(c)
    {
        // A tree that cannot be walked stays as it is: the lookups then fail as before.
    }
    return dropped;
}

// Whether kid of a /Kids array is a node of the tree, as MuPDF's page lookup tells them apart.
bool isTreeNode(fz_context* c, pdf_obj* kid)
{
    pdf_obj* type = pdf_dict_get(c, kid, PDF_NAME(Type));
    if (type)
        return pdf_name_eq(c, type, PDF_NAME(Pages));
    return pdf_dict_get(c, kid, PDF_NAME(Kids)) && !pdf_dict_get(c, kid, PDF_NAME(MediaBox));
}

// Whether kid is an object of the file's structure (an object or cross-reference stream): never a
// page, and gone from any file the writer writes.
bool isFileStructure(fz_context* c, pdf_obj* kid)
{
    pdf_obj* type = pdf_dict_get(c, kid, PDF_NAME(Type));
    return pdf_name_eq(c, type, PDF_NAME(ObjStm)) || pdf_name_eq(c, type, PDF_NAME(XRef));
}

// The last reference of a chain (an object whose value is a reference to another): the object a
// kid stands for, whose number tells it apart. An alias of the root among the kids would otherwise
// count the root's pages twice.
pdf_obj* lastReference(fz_context* c, pdf_obj* ref)
{
    for (int hops = 0; hops < 32 && pdf_is_indirect(c, ref); ++hops) {
        pdf_obj* next = pdf_resolve_indirect(c, ref);
        if (!pdf_is_indirect(c, next))
            break;
        ref = next;
    }
    return ref;
}

// The times a page tree may list its pages or nodes again: other readers count each, but a tree
// whose nodes list each other over and over would give a page for every path.
enum { RepeatLimit = 10000 };

// Sets the /Count of every node of the page tree to the pages it holds; the tree's pages count,
// or -1 for a tree too deep to walk (left as it is). changed tells whether a count was wrong.
// Throws MuPDF errors.
long long recountKids(fz_context* c, pdf_obj* root, pdf_mark_bits* seen, bool* changed)
{
    enum { MaxDepth = 64 };
    struct Frame {
        pdf_obj* node;
        int next;
        long long pages;
    } frames[MaxDepth];
    int depth = 1;
    int repeats = 0;
    frames[0] = {root, 0, 0};
    (void)pdf_mark_bits_set(c, seen, root);
    for (;;) {
        Frame& f = frames[depth - 1];
        pdf_obj* kids = pdf_dict_get(c, f.node, PDF_NAME(Kids));
        if (f.next >= pdf_array_len(c, kids)) {
            pdf_obj* count = pdf_dict_get(c, f.node, PDF_NAME(Count));
            if (!pdf_is_int(c, count) || pdf_to_int64(c, count) != f.pages) {
                pdf_dict_put_int(c, f.node, PDF_NAME(Count), f.pages);
                *changed = true;
            }
            if (--depth == 0)
                return f.pages;
            frames[depth - 1].pages += f.pages;
            continue;
        }
        pdf_obj* kid = lastReference(c, pdf_array_get(c, kids, f.next++));
        if (!pdf_is_dict(c, kid) || isFileStructure(c, kid))
            continue;
        if (!isTreeNode(c, kid)) {
            // A node among its own kids, told from a page by its entries alone, is a loop that
            // repairPageParents drops: no page.
            bool ancestor = false;
            for (int k = 0; k < depth && !ancestor && pdf_is_indirect(c, kid); ++k)
                ancestor = pdf_to_num(c, frames[k].node) == pdf_to_num(c, kid);
            if (!ancestor)
                ++f.pages;
            continue;
        }
        // A node inside itself holds no further pages here; one listed again holds its pages again,
        // as other readers count them.
        bool ancestor = false;
        for (int k = 0; k < depth && !ancestor && pdf_is_indirect(c, kid); ++k)
            ancestor = pdf_to_num(c, frames[k].node) == pdf_to_num(c, kid);
        if (ancestor || !pdf_is_array(c, pdf_dict_get(c, kid, PDF_NAME(Kids))))
            continue;
        // Nodes met again many times over would take long to walk: left as they are.
        if (pdf_mark_bits_set(c, seen, kid) && ++repeats > RepeatLimit)
            return -1;
        if (depth == MaxDepth)
            return -1;
        frames[depth++] = {kid, 0, 0};
    }
}

// Whether the root's /Count cannot be right: more pages than objects, or not the sum of its kids
// (asked of a root with few kids only: a flat tree of thousands of pages would be read whole).
bool countsSuspect(fz_context* c, pdf_document* doc, pdf_obj* root)
{
    const long long claimed = pdf_to_int64(c, pdf_dict_get(c, root, PDF_NAME(Count)));
    if (claimed < 0 || claimed >= pdf_xref_len(c, doc))
        return true;
    pdf_obj* kids = pdf_dict_get(c, root, PDF_NAME(Kids));
    if (pdf_array_len(c, kids) > 64)
        return false;
    long long sum = 0;
    for (int i = 0, n = pdf_array_len(c, kids); i < n; ++i) {
        pdf_obj* kid = lastReference(c, pdf_array_get(c, kids, i));
        // The root among its own kids would vouch for its own count.
        if (pdf_is_indirect(c, kid) && pdf_to_num(c, kid) == pdf_to_num(c, root))
            return true;
        if (pdf_is_dict(c, kid) && !isFileStructure(c, kid))
            sum += isTreeNode(c, kid) ? pdf_to_int64(c, pdf_dict_get(c, kid, PDF_NAME(Count))) : 1;
    }
    return sum != claimed;
}

// Whether node's /Kids lists obj.
bool listedIn(fz_context* c, pdf_obj* node, pdf_obj* obj)
{
    pdf_obj* kids = pdf_dict_get(c, node, PDF_NAME(Kids));
    const int num = pdf_to_num(c, obj);
    for (int i = 0, n = pdf_array_len(c, kids); i < n; ++i)
        if (pdf_to_num(c, pdf_array_get(c, kids, i)) == num)
            return true;
    return false;
}


} // namespace

int lookupPage(fz_context* c, pdf_document* doc, pdf_obj* page)
{
    // Set inside the try block and read after it: kept out of a register the longjmp restores.
    volatile int n = -1;
    fz_try(c)
    {
        n = pdf_lookup_page_number(c, doc, page);
        if (n >= 0 && (pdf_to_num(c, pdf_lookup_page_obj(c, doc, n)) != pdf_to_num(c, page) ||
                       !listedIn(c, pdf_dict_get(c, page, PDF_NAME(Parent)), page)))
            n = -1;
    }
    fz_catch(c)
    {
        n = -1;
    }
    return n;
}

bool repairParentsOnce(fz_context* c, DocCore& core)
{
    if (core.parentsRepaired || !core.pdf || (core.security.needsPassword && !core.security.userOk))
        return false;
    core.parentsRepaired = true;
    if (repairPageParents(c, core.pdf))
        core.kidsDropped = true;
    core.dropPageMap();
    return true;
}

int countedPages(fz_context* c, pdf_document* doc)
{
    long long claimed = -1;
    fz_var(claimed);
    fz_try(c)
    {
        pdf_obj* count = pdf_dict_getp(c, pdf_trailer(c, doc), "Root/Pages/Count");
        // A count the file cannot hold (more pages than objects) is kept: the file claims those
        // pages, and the program tells that it holds fewer.
        if (pdf_is_int(c, count))
            claimed = std::min<long long>(pdf_to_int64(c, count), std::numeric_limits<int>::max());
    }
    fz_catch(c)
    {
        claimed = -1;
    }
    return claimed < 0 ? -1 : static_cast<int>(claimed);
}

bool repairPageCounts(DocCore& core, bool always)
{
    if (!core.pdf || (core.security.needsPassword && !core.security.userOk) || (always && core.countsRecounted))
        return false;
    if (always)
        core.countsRecounted = true;
    bool changed = false;
    long long pages = -1, claimed = 0;
    pdf_mark_bits* seen = nullptr;
    fz_context* c = ctx();
    fz_var(seen);
    fz_var(changed);
    fz_var(pages);
    fz_var(claimed);
    fz_try(c)
    {
        pdf_obj* root = pdf_dict_getp(c, pdf_trailer(c, core.pdf), "Root/Pages");
        if (pdf_is_dict(c, root) && (always || countsSuspect(c, core.pdf, root))) {
            claimed = pdf_to_int64(c, pdf_dict_get(c, root, PDF_NAME(Count)));
            seen = pdf_new_mark_bits(c, core.pdf);
            pages = recountKids(c, root, seen, &changed);
        }
    }
    fz_always(c)
    {
        pdf_drop_mark_bits(c, seen);
    }
    fz_catch(c)
    {
        // A tree that cannot be walked stays as it is.
        changed = false;
    }
    if (!changed)
        return false;
    // Pages the program was told of that the tree does not hold (kids that no longer load).
    if (core.shownPages >= 0 && pages >= 0 && pages < core.shownPages)
        core.pagesLost = true;
    core.modified = true;
    // Page sizes laid out for the old count are stale.
    ++core.structGen;
    if (pages >= 0)
        Log::write(Log::Warning, QStringLiteral("the page tree counts %1 pages where it holds %2: counted anew").arg(claimed).arg(pages));
    return true;
}

void checkCountsAfterRepair(DocCore& core)
{
    if (!core.pdf)
        return;
    const bool repaired = core.pdf->repair_attempted && !core.countsCheckedRepaired;
    if (!repaired && !core.kidsDropped)
        return;
    core.countsCheckedRepaired = core.countsCheckedRepaired || repaired;
    core.kidsDropped = false;
    followRepairOfTree(core);
    repairPageCounts(core, false);
    if (core.shownPages < 0)
        return;
    int n = -1;
    try {
        fzCall([&](fz_context* c) { n = pdf_count_pages(c, core.pdf); });
    } catch (const EngineError&) {
        // Uncountable now: lost as well.
    }
    if (n < core.shownPages) {
        core.pagesLost = true;
        Log::write(Log::Warning, QStringLiteral("repairing the damaged page tree left %1 of its %2 pages").arg(n).arg(core.shownPages));
    }
}

void notePageCount(DocCore& core, int n)
{
    core.shownPages = n;
}

void noteFilePages(DocCore& core)
{
    // Objects read before the key is known would be kept as read, their strings undecrypted.
    if (core.pdf && core.filePages < 0 && !(core.security.needsPassword && !core.security.userOk))
        core.filePages = countedPages(ctx(), core.pdf);
}

void noteOpenPages(DocCore& core)
{
    if (core.pdf && core.openPages < 0)
        core.openPages = countPagesQuietly(ctx(), core.pdf);
}

namespace {

// Loads the page tree's nodes that sit in object streams one object at a time. Asked for one
// object, MuPDF parses every object of its stream, and the streams that hold the pages hold the
// links and most of the file beside them: the walk would parse nearly the whole file. Each stream
// is inflated once while it is in use; whatever looks unusual is left to MuPDF's own loading.
// Everything here allocates through MuPDF: it runs inside the walk's fz_try.
class TreeNodeLoader {
public:
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-member-init): pdf_lexbuf_init fills m_lex
    TreeNodeLoader(fz_context* c, pdf_document* doc) : m_c(c), m_doc(doc)
    {
        pdf_lexbuf_init(c, &m_lex, PDF_LEXBUF_SMALL);
    }
    ~TreeNodeLoader()
    {
        for (Slot& s : m_slots)
            clear(s);
        pdf_lexbuf_fin(m_c, &m_lex);
    }
    TreeNodeLoader(const TreeNodeLoader&) = delete;
    TreeNodeLoader& operator=(const TreeNodeLoader&) = delete;

    // ref's object read leniently when it did not parse (readUnparsedObject); true when it was.
    bool readUnparsed(pdf_obj* ref)
    {
        if (!readUnparsedObject(m_c, m_doc, ref))
            return false;
        ++unparsedRead;
        return true;
    }
    int unparsedRead = 0;

    // Makes ref's object loaded when it sits in an object stream; errors are left for MuPDF's
    // loading to meet (and repair) as it would.
    void load(pdf_obj* ref)
    {
        if (!pdf_is_indirect(m_c, ref))
            return;
        const int num = pdf_to_num(m_c, ref);
        if (num <= 0 || num >= pdf_xref_len(m_c, m_doc))
            return;
        fz_context* c = m_c;
        fz_stream* stm = nullptr;
        pdf_obj* obj = nullptr;
        fz_var(stm);
        fz_var(obj);
        fz_try(c)
        {
            pdf_xref_entry* entry = pdf_get_xref_entry(c, m_doc, num);
            if (entry && entry->type == 'o' && !entry->obj) {
                const int holder = static_cast<int>(entry->ofs);
                const int at = entry->gen;
                const Slot* slot = slotFor(holder);
                int64_t offset = -1;
                if (slot && at >= 0 && at < slot->count && slot->nums[at] == num)
                    offset = slot->offsets[at];
                for (int i = 0; slot && offset < 0 && i < slot->count; ++i)
                    if (slot->nums[i] == num)
                        offset = slot->offsets[i];
                if (offset >= 0 && static_cast<size_t>(offset) < slot->data->len) {
                    stm = fz_open_buffer(c, slot->data);
                    fz_seek(c, stm, offset, SEEK_SET);
                    obj = pdf_parse_stm_obj(c, m_doc, stm, &m_lex);
                    entry = pdf_get_xref_entry(c, m_doc, num);
                    if (entry && entry->type == 'o' && entry->ofs == holder && !entry->obj) {
                        pdf_set_obj_parent(c, obj, num);
                        entry->obj = obj;
                        obj = nullptr;
                        fz_drop_buffer(c, entry->stm_buf);
                        entry->stm_buf = nullptr;
                    }
                }
            }
        }
        fz_always(c)
        {
            fz_drop_stream(c, stm);
            pdf_drop_obj(c, obj);
        }
        fz_catch(c)
        {
            // MuPDF's own loading meets it again.
        }
    }

private:
    enum { Slots = 4 };
    struct Slot {
        int num = 0;              // the object stream's number; 0: empty
        fz_buffer* data = nullptr;
        int count = 0;
        int* nums = nullptr;
        int64_t* offsets = nullptr;
        bool bad = false;         // not usable here
        unsigned used = 0;
    };

    void clear(Slot& s)
    {
        fz_drop_buffer(m_c, s.data);
        fz_free(m_c, s.nums);
        fz_free(m_c, s.offsets);
        s = Slot();
    }

    // The stream holder, inflated with its header read; null when it cannot be used here.
    const Slot* slotFor(int holder)
    {
        ++m_clock;
        Slot* oldest = &m_slots[0];
        for (Slot& s : m_slots) {
            if (s.num == holder) {
                s.used = m_clock;
                return s.bad ? nullptr : &s;
            }
            if (s.used < oldest->used)
                oldest = &s;
        }
        clear(*oldest);
        oldest->num = holder;
        oldest->used = m_clock;
        fill(*oldest);
        return oldest->bad ? nullptr : oldest;
    }

    // Inflates s's stream and reads its header; s.bad when it cannot be used.
    void fill(Slot& s)
    {
        s.bad = true;
        fz_context* c = m_c;
        const int holder = s.num;
        pdf_obj* head = nullptr;
        fz_stream* stm = nullptr;
        fz_var(head);
        fz_var(stm);
        fz_try(c)
        {
            head = pdf_load_object(c, m_doc, holder);
            const int count = pdf_dict_get_int(c, head, PDF_NAME(N));
            const int64_t first = pdf_dict_get_int(c, head, PDF_NAME(First));
            if (pdf_obj_num_is_stream(c, m_doc, holder) && pdf_name_eq(c, pdf_dict_get(c, head, PDF_NAME(Type)), PDF_NAME(ObjStm)) &&
                count > 0 && count <= PDF_MAX_OBJECT_NUMBER && first >= 0) {
                s.data = pdf_load_stream_number(c, m_doc, holder);
                s.nums = static_cast<int*>(fz_calloc(c, count, sizeof(int)));
                s.offsets = static_cast<int64_t*>(fz_calloc(c, count, sizeof(int64_t)));
                stm = fz_open_buffer(c, s.data);
                bool read = true;
                for (int i = 0; i < count && read; ++i) {
                    read = pdf_lex(c, stm, &m_lex) == PDF_TOK_INT;
                    s.nums[i] = read ? static_cast<int>(m_lex.i) : 0;
                    read = read && pdf_lex(c, stm, &m_lex) == PDF_TOK_INT && m_lex.i >= 0;
                    s.offsets[i] = read ? first + m_lex.i : -1;
                }
                s.count = read ? count : 0;
                s.bad = !read;
            }
        }
        fz_always(c)
        {
            fz_drop_stream(c, stm);
            pdf_drop_obj(c, head);
        }
        fz_catch(c)
        {
            s.bad = true;
        }
    }

    fz_context* m_c;
    pdf_document* m_doc;
    pdf_lexbuf m_lex;
    Slot m_slots[Slots];
    unsigned m_clock = 0;
};

// The object numbers (and generations) of the pages of a regular tree, in order, into nums (room
// for count entries reserved by the caller, so that nothing here allocates outside MuPDF); false
// for an irregular tree. flat tells whether every page is a kid of the root. Throws MuPDF errors.
bool readRegularTree(fz_context* c, pdf_document* doc, int count, std::vector<std::pair<int, int>>& nums,
                     pdf_mark_bits* seen, bool* flat, TreeNodeLoader& loader)
{
    enum { MaxDepth = 64 };
    pdf_obj* root = pdf_dict_getp(c, pdf_trailer(c, doc), "Root/Pages");
    if (!pdf_is_indirect(c, root) || !pdf_name_eq(c, pdf_dict_get(c, root, PDF_NAME(Type)), PDF_NAME(Pages)) ||
        pdf_dict_get(c, root, PDF_NAME(Parent)))
        return false;
    if (count == 0)
        return pdf_array_len(c, pdf_dict_get(c, root, PDF_NAME(Kids))) == 0;
    pdf_obj* nodes[MaxDepth];
    int next[MaxDepth];
    size_t first[MaxDepth];   // pages found before the node: its /Count is checked when it is done
    int depth = 1;
    nodes[0] = root;
    next[0] = 0;
    first[0] = 0;
    (void)pdf_mark_bits_set(c, seen, root);
    while (depth > 0) {
        pdf_obj* node = nodes[depth - 1];
        pdf_obj* kids = pdf_dict_get(c, node, PDF_NAME(Kids));
        const int len = pdf_array_len(c, kids);
        // A node without kids counts 0 (MuPDF's lookups skip it): pages moved or removed leave them.
        if (len == 0 && !pdf_is_array(c, kids))
            return false;
        const int i = next[depth - 1]++;
        if (i >= len) {
            if (static_cast<long>(nums.size() - first[depth - 1]) != pdf_dict_get_int(c, node, PDF_NAME(Count)))
                return false;
            --depth;
            continue;
        }
        pdf_obj* kid = pdf_array_get(c, kids, i);
        loader.load(kid);
        if (!pdf_is_indirect(c, kid) || !pdf_is_dict(c, kid) || pdf_mark_bits_set(c, seen, kid))
            return false;
        pdf_obj* parent = pdf_dict_get(c, kid, PDF_NAME(Parent));
        if (!pdf_is_indirect(c, parent) || pdf_to_num(c, parent) != pdf_to_num(c, node))
            return false;
        pdf_obj* type = pdf_dict_get(c, kid, PDF_NAME(Type));
        if (pdf_name_eq(c, type, PDF_NAME(Pages))) {
            if (depth == MaxDepth)
                return false;
            *flat = false;
            nodes[depth] = kid;
            next[depth] = 0;
            first[depth] = nums.size();
            ++depth;
        } else if (pdf_name_eq(c, type, PDF_NAME(Page)) && static_cast<int>(nums.size()) < count) {
            nums.emplace_back(pdf_to_num(c, kid), pdf_to_gen(c, kid));
        } else {
            return false;
        }
    }
    return static_cast<int>(nums.size()) == count;
}

// The page count, or -1 when the tree cannot be counted; throws nothing.
int countPagesQuietly(fz_context* c, pdf_document* pdf)
{
    int count = -1;
    fz_var(count);
    fz_try(c)
        count = pdf_count_pages(c, pdf);
    fz_catch(c)
        count = -1;
    return count;
}

} // namespace

const PageMap* regularPageMap(DocCore& core)
{
    PageMap& map = core.pageMap;
    if (!core.pdf)
        return nullptr;
    fz_context* c = ctx();
    // Read directly: pageNumber calls this inside its callers' fz_try, where no C++ error may leave.
    const int repaired = core.pdf->repair_attempted;
    if (map.gen == core.structGen && map.doc == core.pdf && map.repaired == repaired) {
        if (!map.regular)
            return nullptr;
        // A change of the tree that moved no structGen yet still shows in the page count.
        if (countPagesQuietly(c, core.pdf) == static_cast<int>(map.pages.size()))
            return &map;
    }
    core.dropPageMap();
    map.doc = core.pdf;
    map.gen = core.structGen;
    map.repaired = repaired;
    std::vector<std::pair<int, int>> nums;
    const int count = countPagesQuietly(c, core.pdf);
    if (count < 0)
        return nullptr;
    nums.reserve(static_cast<size_t>(count));
    map.pages.reserve(static_cast<size_t>(count));
    bool regular = false;
    bool flat = true;
    pdf_mark_bits* seen = nullptr;
    TreeNodeLoader loader(c, core.pdf);
    fz_var(seen);
    fz_var(flat);
    fz_var(regular);
    fz_try(c)
    {
        seen = pdf_new_mark_bits(c, core.pdf);
        regular = readRegularTree(c, core.pdf, count, nums, seen, &flat, loader);
        // Reading the tree may have repaired the file: then it is read again next time.
        regular = regular && core.pdf->repair_attempted == repaired;
        for (size_t i = 0; regular && i < nums.size(); ++i)
            map.pages.push_back(pdf_new_indirect(c, core.pdf, nums[i].first, nums[i].second));
    }
    fz_always(c)
    {
        pdf_drop_mark_bits(c, seen);
    }
    fz_catch(c)
    {
        regular = false;
    }
    if (!regular || map.pages.size() != nums.size()) {
        core.dropPageMap();
        map.doc = core.pdf;
        map.gen = core.structGen;
        map.repaired = core.pdf->repair_attempted;
        return nullptr;
    }
    int highest = 0;
    map.nums.reserve(nums.size());
    for (const auto& n : nums) {
        map.nums.push_back(n.first);
        highest = std::max(highest, n.first);
    }
    map.index.assign(static_cast<size_t>(highest) + 1, -1);
    for (size_t i = 0; i < nums.size(); ++i)
        map.index[static_cast<size_t>(nums[i].first)] = static_cast<int>(i);
    map.stale = nums.size();
    map.regular = true;
    map.flat = flat;
    return &map;
}

namespace {

// The entries a page inherits from the nodes above it.
pdf_obj* const* inheritedKeys()
{
    static pdf_obj* const keys[] = {PDF_NAME(Resources), PDF_NAME(MediaBox), PDF_NAME(CropBox), PDF_NAME(Rotate)};
    return keys;
}
enum { InheritedKeys = 4 };

// Whether a dictionary among the kids is a node of the tree, as readers that read irregular trees
// tell them apart: typed /Pages, or holding /Kids without being typed /Page.
bool isNodeOfTree(fz_context* c, pdf_obj* dict)
{
    pdf_obj* type = pdf_dict_get(c, dict, PDF_NAME(Type));
    if (pdf_name_eq(c, type, PDF_NAME(Pages)))
        return true;
    return !pdf_name_eq(c, type, PDF_NAME(Page)) && pdf_is_array(c, pdf_dict_get(c, dict, PDF_NAME(Kids)));
}

// Whether a dictionary that is no node of the tree can stand as a page: typed so, or holding what
// a page holds (not the catalog, nor a dictionary left empty by a damaged file).
bool looksLikePage(fz_context* c, pdf_obj* dict)
{
    pdf_obj* type = pdf_dict_get(c, dict, PDF_NAME(Type));
    if (type)
        return pdf_name_eq(c, type, PDF_NAME(Page));
    return pdf_dict_get(c, dict, PDF_NAME(Contents)) || pdf_dict_get(c, dict, PDF_NAME(MediaBox)) ||
           pdf_dict_get(c, dict, PDF_NAME(Resources));
}

// Collects the pages of the tree under root in reading order into found, one array each: the page
// (a reference, a dictionary given in place, or null for a kid whose object is gone), the inherited
// entries it lacks (null for none), then whether it is met again (true: a page listed once more, or
// under a node listed once more, which other readers count as a page of its own). A node among its
// own ancestors (a loop) is passed over, as are kids that are no dictionaries and objects of the
// file's structure; a tree that would give more than RepeatLimit repeats has the further ones passed
// over, *cut set. Throws MuPDF errors.
void collectPages(fz_context* c, pdf_document* doc, pdf_obj* root, pdf_mark_bits* seen, TreeNodeLoader& loader,
                  pdf_obj* found, bool* cut)
{
    enum { MaxDepth = 256 };
    struct Frame {
        pdf_obj* node;
        int num;    // the node's object number, 0 for one given in place
        int next;
        bool again; // the node is met once more: all under it is met again
        pdf_obj* inherit[InheritedKeys];
    };
    pdf_obj* const* keys = inheritedKeys();
    const int objects = pdf_xref_len(c, doc);
    // Kept on the heap: a deep tree would take much of a worker's stack.
    Frame* frames = static_cast<Frame*>(fz_calloc(c, MaxDepth, sizeof(Frame)));
    fz_try(c)
    {
        int depth = 1;
        int repeats = 0;
        frames[0].node = root;
        frames[0].num = pdf_is_indirect(c, root) ? pdf_to_num(c, root) : 0;
        for (int k = 0; k < InheritedKeys; ++k)
            frames[0].inherit[k] = pdf_dict_get(c, root, keys[k]);
        if (pdf_is_indirect(c, root))
            (void)pdf_mark_bits_set(c, seen, root);
        auto push = [&](pdf_obj* page, const Frame& f, bool again, pdf_obj* dict) {
            pdf_obj* entry = pdf_array_push_array(c, found, 2 + InheritedKeys);
            pdf_array_push(c, entry, page);
            for (int k = 0; k < InheritedKeys; ++k) {
                // Only what the page lacks, and what the root does not give every page anyway.
                pdf_obj* from = f.inherit[k];
                const bool needed = from && !(dict && pdf_dict_get(c, dict, keys[k])) &&
                                    (!dict || from != pdf_dict_get(c, root, keys[k]));
                pdf_array_push(c, entry, needed ? from : PDF_NULL);
            }
            pdf_array_push_bool(c, entry, again);
        };
        while (depth > 0) {
            Frame& f = frames[depth - 1];
            pdf_obj* kids = pdf_dict_get(c, f.node, PDF_NAME(Kids));
            if (f.next >= pdf_array_len(c, kids)) {
                --depth;
                continue;
            }
            pdf_obj* kid = pdf_array_get(c, kids, f.next++);
            loader.load(kid);
            pdf_obj* target = lastReference(c, kid);
            pdf_obj* dict = pdf_resolve_indirect(c, target);
            if (!dict && loader.readUnparsed(target))
                dict = pdf_resolve_indirect(c, target);
            const bool indirect = pdf_is_indirect(c, target);
            const int num = indirect ? pdf_to_num(c, target) : 0;
            if (!pdf_is_dict(c, dict)) {
                // A kid whose object no longer reads keeps its place as a page, as other readers
                // count it; a value of another kind is no page.
                if (indirect && !dict && num > 0 && num < objects) {
                    const bool again = pdf_mark_bits_set(c, seen, target) || f.again;
                    if (!again || repeats++ < RepeatLimit)
                        push(PDF_NULL, f, again, nullptr);
                    else
                        *cut = true;
                }
                continue;
            }
            if (isFileStructure(c, dict))
                continue;
            const bool again = (indirect && pdf_mark_bits_set(c, seen, target)) || f.again;
            if (isNodeOfTree(c, dict)) {
                bool ancestor = false;
                for (int k = 0; k < depth && !ancestor && num > 0; ++k)
                    ancestor = frames[k].num == num;
                if (ancestor || depth == MaxDepth)
                    continue;
                if (again && repeats++ >= RepeatLimit) {
                    *cut = true;
                    continue;
                }
                Frame& child = frames[depth++];
                child.node = dict;
                child.num = num;
                child.next = 0;
                child.again = again;
                for (int k = 0; k < InheritedKeys; ++k) {
                    pdf_obj* own = pdf_dict_get(c, dict, keys[k]);
                    child.inherit[k] = own ? own : frames[depth - 2].inherit[k];
                }
                continue;
            }
            if (again && repeats++ >= RepeatLimit) {
                *cut = true;
                continue;
            }
            push(indirect ? target : dict, f, again, dict);
        }
    }
    fz_always(c)
    {
        fz_free(c, frames);
    }
    fz_catch(c)
    {
        fz_rethrow(c);
    }
}

// Replaces the page of entry (see collectPages) with a copy of it (copyPage) whose inherited
// entries are those of this place of it in the tree, not of the place its /Parent names; the
// entry then gives none.
void copyRepeat(fz_context* c, pdf_document* doc, pdf_obj* entry, pdf_obj* rootDict)
{
    pdf_obj* const* keys = inheritedKeys();
    pdf_obj* page = pdf_array_get(c, entry, 0);
    pdf_obj* copy = copyPage(c, doc, page);
    fz_try(c)
    {
        for (int k = 0; k < InheritedKeys; ++k) {
            if (pdf_dict_get(c, page, keys[k]))
                continue;
            pdf_obj* value = pdf_array_get(c, entry, 1 + k);
            if (pdf_is_null(c, value))
                value = pdf_dict_get(c, rootDict, keys[k]);
            if (!value)
                pdf_dict_del(c, copy, keys[k]);
            else if (keys[k] == PDF_NAME(Resources) && pdf_is_dict(c, value))
                pdf_dict_put_drop(c, copy, keys[k], copyResources(c, value));
            else
                pdf_dict_put_drop(c, copy, keys[k], pdf_deep_copy_obj(c, pdf_resolve_indirect(c, value)));
            pdf_array_put(c, entry, 1 + k, PDF_NULL);
        }
        pdf_array_put(c, entry, 0, copy);
    }
    fz_always(c)
    {
        pdf_drop_obj(c, copy);
    }
    fz_catch(c)
    {
        fz_rethrow(c);
    }
}

// Makes the tree under the catalog's /Pages one root over the pages found (see collectPages), each
// an object of its own typed /Page, with its inherited entries and the root as /Parent. The root
// stays the same object when it is a node. Throws MuPDF errors.
void flattenTree(fz_context* c, pdf_document* doc, pdf_obj* catalog, pdf_obj* found)
{
    pdf_obj* tree = pdf_dict_get(c, catalog, PDF_NAME(Pages));
    pdf_obj* root = lastReference(c, tree);
    pdf_obj* rootDict = pdf_resolve_indirect(c, root);
    pdf_obj* newRoot = nullptr;
    pdf_obj* kids = nullptr;
    pdf_obj* blank = nullptr;
    fz_var(newRoot);
    fz_var(kids);
    fz_var(blank);
    fz_try(c)
    {
        pdf_obj* const* keys = inheritedKeys();
        if (!pdf_is_indirect(c, root) || !pdf_is_dict(c, rootDict) || !isNodeOfTree(c, rootDict)) {
            newRoot = pdf_add_new_dict(c, doc, 4);
            pdf_dict_put(c, newRoot, PDF_NAME(Type), PDF_NAME(Pages));
            // A root given in place passes on what every page inherits from it.
            for (int k = 0; k < InheritedKeys && pdf_is_dict(c, rootDict) && isNodeOfTree(c, rootDict); ++k)
                if (pdf_obj* value = pdf_dict_get(c, rootDict, keys[k]))
                    pdf_dict_put(c, newRoot, keys[k], value);
            pdf_dict_put(c, catalog, PDF_NAME(Pages), newRoot);
            root = newRoot;
            rootDict = pdf_resolve_indirect(c, newRoot);
        } else if (tree != root) {
            pdf_dict_put(c, catalog, PDF_NAME(Pages), root);
        }
        const int n = pdf_array_len(c, found);
        // Each place of a page listed again gets a copy of its own, so that each can be edited
        // apart; made before any page takes the entries it inherits.
        for (int i = 0; i < n; ++i) {
            pdf_obj* entry = pdf_array_get(c, found, i);
            if (pdf_to_bool(c, pdf_array_get(c, entry, 1 + InheritedKeys)) && !pdf_is_null(c, pdf_array_get(c, entry, 0)))
                copyRepeat(c, doc, entry, rootDict);
        }
        kids = pdf_new_array(c, doc, n);
        // Blank pages before the first page that reads take its size.
        pdf_obj* lastBox = nullptr;
        for (int i = 0; i < n && !lastBox; ++i) {
            pdf_obj* entry = pdf_array_get(c, found, i);
            pdf_obj* own = pdf_dict_get(c, pdf_array_get(c, entry, 0), PDF_NAME(MediaBox));
            pdf_obj* box = pdf_is_array(c, own) ? own : pdf_array_get(c, entry, 2);
            lastBox = pdf_is_array(c, box) ? box : nullptr;
        }
        for (int i = 0; i < n; ++i) {
            pdf_obj* entry = pdf_array_get(c, found, i);
            pdf_obj* page = pdf_array_get(c, entry, 0);
            if (pdf_is_null(c, page)) {
                // A page that no longer reads: a blank one of the size of the page before.
                blank = pdf_add_new_dict(c, doc, 4);
                pdf_dict_put_drop(c, blank, PDF_NAME(Resources), pdf_new_dict(c, doc, 0));
                if (pdf_is_null(c, pdf_array_get(c, entry, 2)))
                    pdf_dict_put_drop(c, blank, PDF_NAME(MediaBox),
                                      lastBox ? pdf_copy_array(c, lastBox) : pdf_new_rect(c, doc, fz_make_rect(0, 0, 612, 792)));
                page = blank;
            } else if (!pdf_is_indirect(c, page)) {
                blank = pdf_add_object(c, doc, page);
                page = blank;
            }
            for (int k = 0; k < InheritedKeys; ++k) {
                pdf_obj* value = pdf_array_get(c, entry, 1 + k);
                if (!pdf_is_null(c, value))
                    pdf_dict_put(c, page, keys[k], value);
            }
            if (!pdf_name_eq(c, pdf_dict_get(c, page, PDF_NAME(Type)), PDF_NAME(Page)))
                pdf_dict_put(c, page, PDF_NAME(Type), PDF_NAME(Page));
            pdf_obj* parent = pdf_dict_get(c, page, PDF_NAME(Parent));
            if (!pdf_is_indirect(c, parent) || pdf_to_num(c, parent) != pdf_to_num(c, root))
                pdf_dict_put(c, page, PDF_NAME(Parent), root);
            pdf_obj* box = pdf_dict_get(c, page, PDF_NAME(MediaBox));
            if (pdf_is_array(c, box))
                lastBox = box;
            pdf_array_push(c, kids, page);
            pdf_drop_obj(c, blank);
            blank = nullptr;
        }
        pdf_dict_del(c, rootDict, PDF_NAME(Parent));
        if (!pdf_name_eq(c, pdf_dict_get(c, rootDict, PDF_NAME(Type)), PDF_NAME(Pages)))
            pdf_dict_put(c, rootDict, PDF_NAME(Type), PDF_NAME(Pages));
        pdf_dict_put(c, rootDict, PDF_NAME(Kids), kids);
        pdf_dict_put_int(c, rootDict, PDF_NAME(Count), n);
    }
    fz_always(c)
    {
        pdf_drop_obj(c, blank);
        pdf_drop_obj(c, kids);
        pdf_drop_obj(c, newRoot);
    }
    fz_catch(c)
    {
        fz_rethrow(c);
    }
}

} // namespace

void followRepairOfTree(DocCore& core)
{
    if (!core.treeRebuilt || !core.pdf || core.pdf->repair_attempted == core.treeRepaired)
        return;
    core.treeRepaired = core.pdf->repair_attempted;
    const int read = core.treePagesRead;
    normalisePageTree(core);
    // Pages that read before and no longer do would be saved blank.
    if (core.treePagesRead < read && core.shownPages >= 0) {
        core.pagesLost = true;
        Log::write(Log::Warning, QStringLiteral("a repair left %1 of the %2 pages that read").arg(core.treePagesRead).arg(read));
    }
}

namespace {

// Trees of fewer kids are read one object at a time, as MuPDF reads them.
constexpr size_t kParallelKids = 4096;
constexpr unsigned kMaxTreeReaders = 16;
// About what a page's dictionary takes in memory once read (a box, resources, contents).
constexpr size_t kBytesPerKid = 1024;

#ifdef PDFCORE_TEST_HOOKS
std::atomic<size_t> g_parallelKids{kParallelKids};
std::atomic<long long> g_kidsReadAhead{0};
size_t parallelKids()
{
    return g_parallelKids.load();
}
#else
constexpr size_t parallelKids()
{
    return kParallelKids;
}
#endif

// A kid of the page tree to read ahead: its object number, generation and file offset.
struct PendingKid {
    int num;
    int gen;
    int64_t ofs;
    pdf_obj* obj; // read, not yet taken by the document
};

// glibc grows a thread's heap a few pages at a time, each step an mprotect that takes the
// process's memory-map lock, and the readers' steps met on it (half of their time). Growing this
// thread's heap once by about bytes, and giving the memory back, leaves the room mapped for them.
void growThreadHeap(size_t bytes)
{
    enum { Block = 64 << 10, MaxBlocks = 1024 };
    void* blocks[MaxBlocks];
    size_t n = 0;
    for (; n < MaxBlocks && n * Block < bytes; ++n) {
        blocks[n] = std::malloc(Block);
        if (!blocks[n])
            break;
    }
    for (size_t i = 0; i < n; ++i)
        std::free(blocks[i]);
}

// Whether stm, at an object's place in the file, starts as object num does: "num gen obj". Throws
// MuPDF errors.
bool objectHeadAt(fz_context* c, fz_stream* stm, pdf_lexbuf* lex, int num, int gen)
{
    return pdf_lex(c, stm, lex) == PDF_TOK_INT && lex->i == num && pdf_lex(c, stm, lex) == PDF_TOK_INT && lex->i == gen &&
           pdf_lex(c, stm, lex) == PDF_TOK_OBJ;
}

// Reads the dictionaries of kids [first, end) from the file on a stream of this thread's own, as
// MuPDF reads an object ("num gen obj << ... >> endobj"); whatever reads otherwise (a stream, a
// number or generation that differs, an error) is left for MuPDF's own reading, and its repair.
void readKids(const std::shared_ptr<FileHandle>& file, pdf_document* doc, PendingKid* kids, size_t first, size_t end)
{
    growThreadHeap((end - first) * kBytesPerKid);
    PrivateContext own(1 << 20);
    if (!own.ok())
        return;
    fz_context* c = ctx();
    pdf_lexbuf lex;
    pdf_lexbuf_init(c, &lex, PDF_LEXBUF_SMALL);
    fz_stream* stm = nullptr;
    fz_var(stm);
    fz_var(first);
    fz_try(c)
    {
        stm = newFdStream(c, file);
        for (; first < end; ++first) {
            PendingKid& k = kids[first];
            pdf_obj* obj = nullptr;
            fz_var(obj);
            fz_try(c)
            {
                fz_seek(c, stm, k.ofs, SEEK_SET);
                if (objectHeadAt(c, stm, &lex, k.num, k.gen)) {
                    obj = pdf_parse_stm_obj(c, doc, stm, &lex);
                    if (pdf_is_dict(c, obj) && pdf_lex(c, stm, &lex) == PDF_TOK_ENDOBJ) {
                        k.obj = obj;
                        obj = nullptr;
                    }
                }
            }
            fz_always(c)
                pdf_drop_obj(c, obj);
            fz_catch(c)
            {
                // MuPDF's own reading meets it again.
            }
        }
    }
    fz_always(c)
    {
        fz_drop_stream(c, stm);
        pdf_lexbuf_fin(c, &lex);
    }
    fz_catch(c)
    {
    }
}

// Calls f(num, entry) for each kid of the nodes given by reference whose object is in the table.
// MuPDF errors.
template <typename F>
void eachKidEntry(fz_context* c, pdf_document* doc, const std::vector<pdf_obj*>& nodes, F&& f)
{
    const int xrefLen = pdf_xref_len(c, doc);
    for (pdf_obj* node : nodes) {
        pdf_obj* list = pdf_dict_get(c, node, PDF_NAME(Kids));
        for (int i = 0, n = pdf_array_len(c, list); i < n; ++i) {
            pdf_obj* kid = pdf_array_get(c, list, i);
            const int num = pdf_is_indirect(c, kid) ? pdf_to_num(c, kid) : 0;
            pdf_xref_entry* entry = num > 0 && num < xrefLen ? pdf_get_xref_entry(c, doc, num) : nullptr;
            if (entry)
                f(num, entry);
        }
    }
}

// Reads the objects of kids in the file on several threads and hands them to the document, as
// MuPDF's loading would have cached them one by one. Throws MuPDF errors.
void readKidsAside(DocCore& core, std::vector<PendingKid>& kids)
{
    const unsigned readers = std::clamp<unsigned>(usableCores(), 2, kMaxTreeReaders);
    {
        std::vector<std::thread> threads;
        const size_t share = (kids.size() + readers - 1) / readers;
        try {
            for (size_t first = 0; first < kids.size(); first += share)
                threads.emplace_back(readKids, core.file, core.pdf, kids.data(), first, std::min(kids.size(), first + share));
        } catch (const std::system_error&) {
            // Fewer threads: the rest is read by MuPDF.
        }
        for (std::thread& t : threads)
            t.join();
    }
    fzCall([&](fz_context* c) {
        for (PendingKid& k : kids) {
            pdf_obj* obj = k.obj;
            k.obj = nullptr;
            if (!obj)
                continue;
            pdf_xref_entry* entry = pdf_get_xref_entry(c, core.pdf, k.num);
            if (entry && entry->type == 'n' && !entry->obj && entry->ofs == k.ofs && entry->gen == k.gen) {
                pdf_set_obj_parent(c, obj, k.num);
                entry->obj = obj;
                entry->stm_ofs = 0;
#ifdef PDFCORE_TEST_HOOKS
                ++g_kidsReadAhead;
#endif
            } else {
                pdf_drop_obj(c, obj);
            }
        }
    });
}

// The page tree's objects, level by level, read from the file on several threads where a level
// lists thousands of kids: read one at a time, the dictionaries of a large file's pages were most
// of its opening (0.7 s of a 200,000-page file). Only for the file as it was opened, unprotected
// and read without a repair, whose bytes are those the document reads; anything else, and every
// level of fewer kids, is left to MuPDF. Throws nothing.
void readTreeAhead(DocCore& core)
{
    if (!core.pdf || !core.file || core.pdf->crypt || core.pdf->repair_attempted || core.modified || core.editGen != 0 ||
        core.pdf->file_reading_linearly)
        return;
    std::vector<PendingKid> kids;
    std::vector<pdf_obj*> level;
    std::vector<pdf_obj*> next;
    try {
        int pages = -1;
        pdf_obj* root = nullptr;
        fzCall([&](fz_context* c) {
            root = pdf_dict_getp(c, pdf_trailer(c, core.pdf), "Root/Pages");
            root = pdf_is_dict(c, root) ? pdf_resolve_indirect(c, root) : nullptr;
            pages = countPagesQuietly(c, core.pdf);
        });
        if (!root || pages < static_cast<int>(parallelKids()))
            return;
        level.push_back(root);
        size_t total = 0;
        for (int depth = 0; depth < 64 && !level.empty(); ++depth) {
            size_t listed = 0;
            fzCall([&](fz_context* c) {
                for (pdf_obj* node : level)
                    listed += static_cast<size_t>(std::max(0, pdf_array_len(c, pdf_dict_get(c, node, PDF_NAME(Kids)))));
            });
            // A tree larger than its count (a loop, kids listed over and over) is left to the walk.
            total += listed;
            if (listed < parallelKids() || total > 2 * static_cast<size_t>(pages) + 64)
                return;
            kids.clear();
            kids.reserve(listed);
            fzCall([&](fz_context* c) {
                eachKidEntry(c, core.pdf, level, [&](int num, pdf_xref_entry* entry) {
                    if (kids.size() < listed && entry->type == 'n' && !entry->obj && entry->ofs > 0)
                        kids.push_back({num, entry->gen, entry->ofs, nullptr});
                });
            });
            readKidsAside(core, kids);
            // Down into the nodes read by now; the others are read by the walk as it comes to them.
            next.clear();
            next.reserve(listed);
            fzCall([&](fz_context* c) {
                eachKidEntry(c, core.pdf, level, [&](int, pdf_xref_entry* entry) {
                    if (next.size() < listed && entry->obj &&
                        pdf_name_eq(c, pdf_dict_get(c, entry->obj, PDF_NAME(Type)), PDF_NAME(Pages)))
                        next.push_back(entry->obj);
                });
            });
            level.swap(next);
        }
    } catch (...) {
        // The walk reads what is left.
    }
    for (PendingKid& k : kids)
        if (k.obj)
            try {
                fzCall([&](fz_context* c) { pdf_drop_obj(c, k.obj); });
            } catch (...) {
            }
}

} // namespace

bool normalisePageTree(DocCore& core)
{
    if (!core.pdf || (core.security.needsPassword && !core.security.userOk))
        return false;
    readTreeAhead(core);
    // A regular tree is read once here, and its map kept for the lookups that follow.
    try {
        if (regularPageMap(core))
            return false;
    } catch (...) {
        return false;
    }
    fz_context* c = ctx();
    pdf_document* doc = core.pdf;
    pdf_mark_bits* seen = nullptr;
    pdf_obj* found = nullptr;
    const char* failure = nullptr;
    volatile int pages = -1;
    volatile int read = 0;
    volatile bool flattened = false;
    volatile int unparsed = 0;
    bool cut = false;
    TreeNodeLoader loader(c, doc);
    fz_var(cut);
    fz_var(seen);
    fz_var(found);
    fz_var(failure);
    fz_try(c)
    {
        pdf_obj* catalog = pdf_dict_get(c, pdf_trailer(c, doc), PDF_NAME(Root));
        // Reading the kids may make MuPDF repair the file, which reads every object anew: the walk
        // is then made again over what the repair found, before anything changes.
        for (int pass = 0; pass < 2; ++pass) {
            const int repaired = doc->repair_attempted;
            unparsed = unparsed + readUnparsedRoots(c, doc);
            catalog = pdf_dict_get(c, pdf_trailer(c, doc), PDF_NAME(Root));
            // The root by its reference: a kid naming it again is a loop.
            pdf_obj* rootRef = lastReference(c, pdf_dict_get(c, catalog, PDF_NAME(Pages)));
            pdf_obj* root = pdf_resolve_indirect(c, rootRef);
            pdf_drop_obj(c, found);
            found = pdf_new_array(c, doc, 16);
            cut = false;
            pdf_drop_mark_bits(c, seen);
            seen = nullptr;
            if (!pdf_is_dict(c, root))
                break;
            seen = pdf_new_mark_bits(c, doc);
            if (isNodeOfTree(c, root)) {
                collectPages(c, doc, rootRef, seen, loader, found, &cut);
            } else if (pdf_resolve_indirect(c, catalog) != root && looksLikePage(c, root)) {
                // The catalog names a page itself (not itself: that is a loop, and no page).
                pdf_obj* entry = pdf_array_push_array(c, found, 2 + InheritedKeys);
                pdf_array_push(c, entry, pdf_dict_get(c, catalog, PDF_NAME(Pages)));
                for (int k = 0; k < InheritedKeys; ++k)
                    pdf_array_push(c, entry, PDF_NULL);
                pdf_array_push_bool(c, entry, 0);
            }
            if (doc->repair_attempted == repaired)
                break;
            catalog = pdf_dict_get(c, pdf_trailer(c, doc), PDF_NAME(Root));
        }
        pages = pdf_array_len(c, found);
        for (int i = 0; i < pages; ++i)
            read = read + (pdf_is_null(c, pdf_array_get(c, pdf_array_get(c, found, i), 0)) ? 0 : 1);
        // A tree of no page is left as it is: there is nothing to keep.
        if (pages > 0 && pdf_is_dict(c, catalog)) {
            flattenTree(c, doc, catalog, found);
            flattened = true;
        }
    }
    fz_always(c)
    {
        pdf_drop_mark_bits(c, seen);
        pdf_drop_obj(c, found);
    }
    fz_catch(c)
    {
        // A tree that cannot be read through stays as it is, for MuPDF's lookups and the repairs
        // of its counts and links.
        failure = fz_caught_message(c);
        flattened = false;
    }
    if (failure)
        Log::write(Log::Warning, QStringLiteral("the irregular page tree could not be read through: %1").arg(QString::fromUtf8(failure)));
    // A tree read through to no page (its nodes only list each other) holds none, whatever its
    // counts say: counted anew, the file reads as one without pages, not as pages that fail.
    if (!failure && pages == 0 && countedPages(c, doc) > 0)
        repairPageCounts(core, true);
    core.dropPageMap();
    ++core.structGen;
    // Objects read past what MuPDF could not parse are mended: written whole, as a repair is.
    if (unparsed + loader.unparsedRead > 0)
        core.modified = core.unparsedRead = true;
    if (!flattened)
        return false;
    core.treeRebuilt = true;
    core.treeRepaired = doc->repair_attempted;
    core.treePagesRead = read;
    core.treeRepeatsCut = cut;
    core.parentsRepaired = true;
    Log::write(Log::Warning, QStringLiteral("the page tree was irregular: read as one node over its %1 pages").arg(pages));
    if (cut)
        Log::write(Log::Warning, QStringLiteral("the page tree lists its pages again more than %1 times: the further repeats were left out").arg(int(RepeatLimit)));
    return true;
}

namespace {

// Whether value is a reference to an object that does not read (free, gone, or null).
bool dangling(fz_context* c, pdf_obj* value)
{
    if (!pdf_is_indirect(c, value))
        return false;
    pdf_obj* obj = pdf_resolve_indirect(c, value);
    return !obj || pdf_is_null(c, obj);
}

// Whether a page names an object that does not read: its content, its resources (and what they
// name), its annotations.
bool pageLacks(fz_context* c, pdf_obj* page)
{
    pdf_obj* contents = pdf_dict_get(c, page, PDF_NAME(Contents));
    if (dangling(c, contents))
        return true;
    for (int i = 0, n = pdf_is_array(c, contents) ? pdf_array_len(c, contents) : 0; i < n; ++i)
        if (dangling(c, pdf_array_get(c, contents, i)))
            return true;
    pdf_obj* resources = pdf_dict_get(c, page, PDF_NAME(Resources));
    if (dangling(c, resources))
        return true;
    for (int i = 0, n = pdf_dict_len(c, resources); i < n; ++i) {
        pdf_obj* kind = pdf_dict_get_val(c, resources, i);
        if (dangling(c, kind))
            return true;
        for (int k = 0, m = pdf_is_dict(c, kind) ? pdf_dict_len(c, kind) : 0; k < m; ++k)
            if (dangling(c, pdf_dict_get_val(c, kind, k)))
                return true;
    }
    pdf_obj* annots = pdf_dict_get(c, page, PDF_NAME(Annots));
    if (dangling(c, annots))
        return true;
    for (int i = 0, n = pdf_array_len(c, annots); i < n; ++i)
        if (dangling(c, pdf_array_get(c, annots, i)))
            return true;
    return false;
}

// The walk of repairLostObjects; throws MuPDF errors.
bool treeLacks(fz_context* c, pdf_document* doc, pdf_mark_bits* seen)
{
    pdf_obj* catalog = pdf_dict_get(c, pdf_trailer(c, doc), PDF_NAME(Root));
    if (!pdf_is_dict(c, catalog))
        return true;
    for (int i = 0, n = pdf_dict_len(c, catalog); i < n; ++i)
        if (dangling(c, pdf_dict_get_val(c, catalog, i)))
            return true;
    enum { MaxDepth = 64 };
    pdf_obj* nodes[MaxDepth];
    int next[MaxDepth];
    int depth = 0;
    pdf_obj* root = pdf_dict_get(c, catalog, PDF_NAME(Pages));
    if (!pdf_is_dict(c, root))
        return true;
    (void)pdf_mark_bits_set(c, seen, root);
    nodes[depth] = root;
    next[depth++] = 0;
    while (depth > 0) {
        pdf_obj* kids = pdf_dict_get(c, nodes[depth - 1], PDF_NAME(Kids));
        const int i = next[depth - 1]++;
        if (i >= pdf_array_len(c, kids)) {
            --depth;
            continue;
        }
        pdf_obj* kid = pdf_array_get(c, kids, i);
        if (dangling(c, kid))
            return true;
        if (!pdf_is_dict(c, kid) || pdf_mark_bits_set(c, seen, kid))
            continue;
        if (isNodeOfTree(c, kid)) {
            if (depth < MaxDepth) {
                nodes[depth] = kid;
                next[depth++] = 0;
            }
        } else if (pageLacks(c, kid)) {
            return true;
        }
    }
    return false;
}

} // namespace

bool repairLostObjects(DocCore& core)
{
    if (!core.pdf || !core.pdf->repair_attempted || (core.security.needsPassword && !core.security.userOk))
        return false;
    if (core.repairLoss >= 0)
        return core.repairLoss != 0;
    fz_context* c = ctx();
    pdf_mark_bits* seen = nullptr;
    volatile int lost = 1;
    fz_var(seen);
    fz_try(c)
    {
        seen = pdf_new_mark_bits(c, core.pdf);
        lost = treeLacks(c, core.pdf, seen) ? 1 : 0;
    }
    fz_always(c)
    {
        pdf_drop_mark_bits(c, seen);
    }
    fz_catch(c)
    {
        // What cannot be walked after a repair cannot be vouched for.
        lost = 1;
    }
    core.repairLoss = lost;
    if (lost)
        Log::write(Log::Warning, QStringLiteral("the repair of the damaged file left objects its pages or catalog name unread"));
    return lost != 0;
}

namespace {

// A value read leniently from stm into *out, tok its first token: tokens that fit nowhere are
// passed over as other readers pass them (a key that is no name, an "R" without two numbers before
// it, a keyword, a brace, a bracket that closes nothing open), a keyword standing as a value reads
// as null. False when it cannot be read so: an unclosed container, a stream, too deep. Throws
// MuPDF errors (memory).
bool parseLeniently(fz_context* c, pdf_document* doc, fz_stream* stm, pdf_lexbuf* lex, pdf_token tok, int depth,
                    pdf_obj** out)
{
    enum { MaxDepth = 32 };
    *out = PDF_NULL; // MuPDF's null is the null pointer
    switch (tok) {
    case PDF_TOK_NAME:
        *out = pdf_new_name(c, lex->scratch);
        return true;
    case PDF_TOK_INT:
        *out = pdf_new_int(c, lex->i);
        return true;
    case PDF_TOK_REAL:
        *out = pdf_new_real(c, lex->f);
        return true;
    case PDF_TOK_STRING:
        *out = pdf_new_string(c, lex->scratch, lex->len);
        return true;
    case PDF_TOK_TRUE:
        *out = PDF_TRUE;
        return true;
    case PDF_TOK_FALSE:
        *out = PDF_FALSE;
        return true;
    case PDF_TOK_NULL:
    case PDF_TOK_KEYWORD:
    case PDF_TOK_OPEN_BRACE:
    case PDF_TOK_CLOSE_BRACE:
    case PDF_TOK_CLOSE_ARRAY: // within a dictionary
    case PDF_TOK_CLOSE_DICT:  // within an array
        return true;
    case PDF_TOK_OPEN_ARRAY:
    case PDF_TOK_OPEN_DICT:
        break;
    default:
        return false;
    }
    if (depth >= MaxDepth)
        return false;
    const pdf_token close = tok == PDF_TOK_OPEN_ARRAY ? PDF_TOK_CLOSE_ARRAY : PDF_TOK_CLOSE_DICT;
    // The values in order, "n g R" made references; a dictionary pairs them afterwards.
    pdf_obj* items = pdf_new_array(c, doc, 8);
    pdf_obj* result = nullptr;
    pdf_obj* item = nullptr;
    fz_var(result);
    fz_var(item);
    fz_try(c)
    {
        int numbers = 0; // integers just read, that an R may make a reference of
        bool closed = false;
        for (;;) {
            const pdf_token t = pdf_lex(c, stm, lex);
            if (t == close) {
                closed = true;
                break;
            }
            if (t == PDF_TOK_R) {
                const int n = pdf_array_len(c, items);
                if (numbers >= 2) {
                    const int64_t num = pdf_array_get_int(c, items, n - 2);
                    const int64_t gen = pdf_array_get_int(c, items, n - 1);
                    pdf_array_delete(c, items, n - 1);
                    pdf_array_delete(c, items, n - 2);
                    if (num > 0 && num <= PDF_MAX_OBJECT_NUMBER && gen >= 0 && gen <= 65535)
                        pdf_array_push_drop(c, items, pdf_new_indirect(c, doc, int(num), int(gen)));
                    else
                        pdf_array_push(c, items, PDF_NULL);
                }
                numbers = 0;
                continue;
            }
            if (!parseLeniently(c, doc, stm, lex, t, depth + 1, &item))
                break;
            pdf_array_push_drop(c, items, item);
            item = nullptr;
            numbers = t == PDF_TOK_INT ? numbers + 1 : 0;
        }
        if (closed && close == PDF_TOK_CLOSE_ARRAY) {
            result = pdf_keep_obj(c, items);
        } else if (closed) {
            const int n = pdf_array_len(c, items);
            result = pdf_new_dict(c, doc, n / 2 + 1);
            // Nothing here resolves a reference: that would read the file from under the lexer.
            for (int i = 0; i + 1 < n; ++i) {
                pdf_obj* key = pdf_array_get(c, items, i);
                if (pdf_is_indirect(c, key) || !pdf_is_name(c, key))
                    continue;
                pdf_obj* value = pdf_array_get(c, items, ++i);
                if (value != PDF_NULL)
                    pdf_dict_put(c, result, key, value);
            }
        }
    }
    fz_always(c)
    {
        pdf_drop_obj(c, item);
        pdf_drop_obj(c, items);
    }
    fz_catch(c)
    {
        pdf_drop_obj(c, result);
        fz_rethrow(c);
    }
    *out = result;
    return result != nullptr;
}

} // namespace

bool readUnparsedObject(fz_context* c, pdf_document* doc, pdf_obj* ref)
{
    if (!pdf_is_indirect(c, ref) || pdf_resolve_indirect(c, ref))
        return false;
    const int num = pdf_to_num(c, ref);
    if (num <= 0 || num >= pdf_xref_len(c, doc))
        return false;
    pdf_xref_entry* entry = pdf_get_xref_entry(c, doc, num);
    // Only an object that stands on its own in the file, and did not parse.
    if (!entry || entry->type != 'n' || entry->obj || entry->ofs <= 0)
        return false;
    pdf_lexbuf lex;
    pdf_lexbuf_init(c, &lex, PDF_LEXBUF_SMALL);
    pdf_obj* obj = nullptr;
    fz_var(obj);
    bool read = false;
    fz_var(read);
    fz_try(c)
    {
        fz_seek(c, doc->file, entry->ofs, SEEK_SET);
        const bool head = objectHeadAt(c, doc->file, &lex, num, entry->gen);
        const pdf_token first = head ? pdf_lex(c, doc->file, &lex) : PDF_TOK_ERROR;
        if ((first == PDF_TOK_OPEN_DICT || first == PDF_TOK_OPEN_ARRAY) &&
            !parseLeniently(c, doc, doc->file, &lex, first, 0, &obj))
            obj = nullptr;
        // A stream's data is MuPDF's to find: its dictionary alone is not the object.
        if (obj && pdf_lex(c, doc->file, &lex) != PDF_TOK_STREAM) {
            if (doc->crypt)
                pdf_crypt_obj(c, doc->crypt, obj, num, entry->gen);
            entry = pdf_get_xref_entry(c, doc, num);
            if (entry && entry->type == 'n' && !entry->obj) {
                pdf_set_obj_parent(c, obj, num);
                entry->obj = obj;
                obj = nullptr;
                read = true;
            }
        }
    }
    fz_always(c)
    {
        pdf_drop_obj(c, obj);
        pdf_lexbuf_fin(c, &lex);
    }
    fz_catch(c)
    {
        fz_rethrow_if(c, FZ_ERROR_MEMORY);
        read = false;
    }
    if (read)
        Log::write(Log::Warning, QStringLiteral("object %1 of the page tree did not parse: read past what fits nowhere in it").arg(num));
    return read;
}

int readUnparsedRoots(fz_context* c, pdf_document* doc)
{
    int read = readUnparsedObject(c, doc, pdf_dict_get(c, pdf_trailer(c, doc), PDF_NAME(Root))) ? 1 : 0;
    pdf_obj* catalog = pdf_dict_get(c, pdf_trailer(c, doc), PDF_NAME(Root));
    if (readUnparsedObject(c, doc, lastReference(c, pdf_dict_get(c, catalog, PDF_NAME(Pages)))))
        ++read;
    return read;
}

bool xrefLoopCut(fz_context* c, pdf_document* doc)
{
    if (doc->repair_attempted || doc->num_xref_sections < 1)
        return false;
    // MuPDF reads until a section names no predecessor, or names one already read.
    pdf_obj* prev = pdf_dict_get(c, doc->xref_sections[doc->num_xref_sections - 1].trailer, PDF_NAME(Prev));
    return pdf_is_int(c, prev) && pdf_to_int64(c, prev) > 0;
}

bool repairShortSections(fz_context* c, pdf_document* doc)
{
    if (doc->repair_attempted)
        return false;
    pdf_mark_bits* seen = nullptr;
    volatile int lacks = 1;
    fz_var(seen);
    fz_try(c)
    {
        seen = pdf_new_mark_bits(c, doc);
        lacks = treeLacks(c, doc, seen) ? 1 : 0;
    }
    fz_always(c)
    {
        pdf_drop_mark_bits(c, seen);
    }
    fz_catch(c)
    {
        fz_rethrow_if(c, FZ_ERROR_MEMORY);
        // What cannot be walked is not what the file holds.
        lacks = 1;
    }
    if (!lacks)
        return false;
    Log::write(Log::Warning, QStringLiteral("the cross-reference sections read leave objects of the catalog or its pages "
                                            "unread: the file is repaired"));
    // As MuPDF repairs a file whose table does not read: the index of each object's section
    // holds one section afterwards.
    if (doc->xref_index)
        std::fill(doc->xref_index, doc->xref_index + doc->max_xref_len, 0);
    pdf_repair_xref(c, doc);
    if (doc->xref_index)
        std::fill(doc->xref_index, doc->xref_index + doc->max_xref_len, 0);
    // The protection may stand in a section the loop left unread: taken up as MuPDF does at open.
    pdf_obj* encrypt = pdf_dict_get(c, pdf_trailer(c, doc), PDF_NAME(Encrypt));
    if (!doc->crypt && pdf_is_dict(c, encrypt)) {
        doc->crypt = pdf_new_crypt(c, encrypt, pdf_dict_get(c, pdf_trailer(c, doc), PDF_NAME(ID)));
        (void)pdf_authenticate_password(c, doc, "");
    }
    pdf_repair_trailer(c, doc);
    return true;
}

void checkCutXrefLoop(DocCore& core)
{
    if (!core.xrefLoopUnchecked || !core.pdf || (core.security.needsPassword && !core.security.userOk))
        return;
    core.xrefLoopUnchecked = false;
    try {
        fzCall([&](fz_context* c) { repairShortSections(c, core.pdf); });
    } catch (const EngineError&) {
        // Left as the sections gave it: the checks of the page tree tell what it lacks.
        Log::write(Log::Warning, QStringLiteral("the repair of the file's looping cross-reference sections failed"));
    }
}

pdf_page* loadPage(fz_context* c, DocCore& core, int index)
{
    const PageMap* map = core.pdf ? regularPageMap(core) : nullptr;
    if (!map || core.pdf->rev_page_map || core.pdf->file_reading_linearly || map->pages.size() != map->nums.size())
        return pdf_load_page(c, core.pdf, index);
    return loadPageByNumber(c, core.pdf, map->nums.data(), static_cast<int>(map->nums.size()), index);
}

int pageNumber(fz_context* c, DocCore& core, pdf_obj* page)
{
    if (!core.pdf)
        return -1;
    if (const PageMap* map = regularPageMap(core))
        return map->indexOf(pdf_to_num(c, page));
    const int n = lookupPage(c, core.pdf, page);
    if (n >= 0 || !repairParentsOnce(c, core))
        return n;
    return lookupPage(c, core.pdf, page);
}

} // namespace pdfcore

#ifdef PDFCORE_TEST_HOOKS
// Test hook: page trees whose levels list at least from kids (0: the default) are read ahead on
// several threads from now on; the objects read ahead so far, counted from 0 on each call.
extern "C" SX_API long long pdfcoreTestTreeReadAhead(long long from)
{
    pdfcore::g_parallelKids = from > 0 ? static_cast<size_t>(from) : pdfcore::kParallelKids;
    return pdfcore::g_kidsReadAhead.exchange(0);
}
#endif

