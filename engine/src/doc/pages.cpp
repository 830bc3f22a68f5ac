// The page collection of a document: its pages inserted, removed and moved within the document.
#include "document.h"
#include "navtrees.h"
#include "pagetree.h"

#include "../annot/annots.h"

#include <algorithm>
#include <functional>

namespace pdfcore {

namespace {

// A page that cannot be found in a document still locked by its password: the tree may be behind the
// key (in encrypted object streams), so the page is locked, not missing.
[[noreturn]] void noPage(const DocCore& core)
{
    const SecurityState& s = core.security;
    if (s.encrypted && s.needsPassword && !s.userOk && !s.ownerOk)
        fail(SX::SxErrorPermDenied, "the document is locked by its password");
    fail(SX::SxErrorOutOfRange, "page index out of range");
}



// Where the page at index sits in a regular tree as the map read it: its node (its /Parent) and
// its place among the node's kids, the index itself in a flat tree. False when the tree is not as
// the map read it. MuPDF's own insert and delete walk the tree's kids up to the index each time.
bool locate(fz_context* c, const PageMap& map, int index, pdf_obj** node, int* at)
{
    const int num = map.nums[static_cast<size_t>(index)];
    *node = pdf_dict_get(c, map.pages[static_cast<size_t>(index)], PDF_NAME(Parent));
    pdf_obj* kids = pdf_dict_get(c, *node, PDF_NAME(Kids));
    if (map.flat) {
        *at = index;
        return pdf_to_num(c, pdf_array_get(c, kids, index)) == num;
    }
    // From both ends: pages hidden or restored in a batch go to or come from the end.
    for (int i = 0, j = pdf_array_len(c, kids) - 1; i <= j; ++i, --j) {
        if (pdf_to_num(c, pdf_array_get(c, kids, j)) == num) {
            *at = j;
            return true;
        }
        if (pdf_to_num(c, pdf_array_get(c, kids, i)) == num) {
            *at = i;
            return true;
        }
    }
    return false;
}

// Adds delta to the /Count of node and of each node above it (at most 64 in a regular tree).
void addToCounts(fz_context* c, pdf_obj* node, int delta)
{
    for (int depth = 0; pdf_is_dict(c, node) && depth <= 64; ++depth) {
        pdf_dict_put_int(c, node, PDF_NAME(Count), pdf_dict_get_int(c, node, PDF_NAME(Count)) + delta);
        node = pdf_dict_get(c, node, PDF_NAME(Parent));
    }
}

// Puts page into node's kids at place at.
void putInto(fz_context* c, pdf_obj* node, int at, pdf_obj* page)
{
    pdf_array_insert(c, pdf_dict_get(c, node, PDF_NAME(Kids)), page, at);
    pdf_dict_put(c, page, PDF_NAME(Parent), node);
    addToCounts(c, node, 1);
}


// Takes the page at index at out of the tree; false as for insertIntoTree.
bool removeFromTree(fz_context* c, DocCore& core, const PageMap* map, int at)
{
    pdf_obj* node = nullptr;
    int place = 0;
    if (map && locate(c, *map, at, &node, &place)) {
        pdf_array_delete(c, pdf_dict_get(c, node, PDF_NAME(Kids)), place);
        addToCounts(c, node, -1);
        return true;
    }
    pdf_delete_page(c, core.pdf, at);
    return !map;
}

// Moves page from index from to index to (both below the count, not the same); false as for
// insertIntoTree.
bool moveInTree(fz_context* c, DocCore& core, const PageMap* map, int from, int to, pdf_obj* page)
{
    pdf_obj* node = nullptr;
    int place = 0;
    if (map && locate(c, *map, from, &node, &place)) {
        pdf_obj* kids = pdf_dict_get(c, node, PDF_NAME(Kids));
        pdf_array_delete(c, kids, place);
        if (map->flat) {
            // The parent stays the same: no count changes.
            pdf_array_insert(c, kids, page, to);
            return true;
        }
        addToCounts(c, node, -1);
        // Page j of the order without it is page j (before it) or j + 1 (after it) of the map.
        const int count = static_cast<int>(map->pages.size());
        const bool last = to == count - 1;
        const int beside = last ? (from == count - 1 ? count - 2 : count - 1) : (to < from ? to : to + 1);
        if (locate(c, *map, beside, &node, &place)) {
            putInto(c, node, last ? place + 1 : place, page);
            return true;
        }
        pdf_insert_page(c, core.pdf, last ? -1 : to, page);
        return false;
    }
    pdf_delete_page(c, core.pdf, from);
    pdf_insert_page(c, core.pdf, to == pdf_count_pages(c, core.pdf) ? -1 : to, page);
    return !map;
}



} // namespace

void relabelRanges(DocCore& core, int count, const std::function<void(std::vector<LabelRange>&)>& change)
{
    std::vector<LabelRange> ranges;
    bool labelled = false;
    fzCall([&](fz_context* c) {
        labelled = hasPageLabels(c, core.pdf);
        if (labelled)
            readLabelRanges(c, core.pdf, count, ranges);
    });
    if (!labelled)
        return;
    change(ranges);
    fzCall([&](fz_context* c) { writeLabelRanges(c, core.pdf, ranges); });
}

void relabelPages(DocCore& core, int count, const std::function<void(std::vector<PageLabel>&)>& change)
{
    relabelRanges(core, count, [&](std::vector<LabelRange>& ranges) {
        std::vector<PageLabel> labels;
        expandLabels(ranges, count, labels);
        change(labels);
        compressLabels(labels, ranges);
    });
}

void relabelRemoved(DocCore& core, int count, int index)
{
    // By ranges: a batch of removals from a long document reads and writes a few ranges each.
    relabelRanges(core, count, [&](std::vector<LabelRange>& ranges) { eraseLabel(ranges, count, index); });
}

pdf_obj* pageAt(DocCore& core, unsigned index, int* count)
{
    pdf_document* doc = core.doc();
    followRepairOfTree(core);
    if (const PageMap* map = regularPageMap(core)) {
        if (count)
            *count = static_cast<int>(map->pages.size());
        if (index >= map->pages.size())
            noPage(core);
        return map->pages[index];
    }
    pdf_obj* obj = nullptr;
    int n = 0;
    auto look = [&] {
        fzCall([&](fz_context* c) {
            n = pdf_count_pages(c, doc);
            if (static_cast<int>(index) < n && static_cast<int>(index) >= 0)
                obj = pdf_lookup_page_obj(c, doc, static_cast<int>(index));
            // A page that does not map back to its index inherits from the wrong node too.
            if (obj && !core.parentsRepaired && lookupPage(c, doc, obj) != static_cast<int>(index))
                repairParentsOnce(c, core);
        });
    };
    try {
        look();
    } catch (const EngineError&) {
        // Lost in a tree whose counts lie: counted anew once, then looked up again.
        if (!repairPageCounts(core, true))
            throw;
        look();
    }
    if (count)
        *count = n;
    if (!obj)
        noPage(core);
    return obj;
}

PageMap* liveMap(DocCore& core)
{
    return regularPageMap(core) ? &core.pageMap : nullptr;
}

bool insertIntoTree(fz_context* c, DocCore& core, const PageMap* map, int at, pdf_obj* page)
{
    const int count = map ? static_cast<int>(map->pages.size()) : 0;
    pdf_obj* node = nullptr;
    int place = 0;
    if (count > 0 && locate(c, *map, at == count ? count - 1 : at, &node, &place)) {
        putInto(c, node, at == count ? place + 1 : place, page);
        return true;
    }
    pdf_insert_page(c, core.pdf, at == pdf_count_pages(c, core.pdf) ? -1 : at, page);
    return count == 0;
}

unsigned PagesImpl::get_Count()
{
    return guarded("IPages::get_Count", [&]() -> unsigned {
        DocLock lock(m_core);
        if (!m_core.pdf)
            return 0;
        checkCountsAfterRepair(m_core);
        int n = 0;
        fzCall([&](fz_context* c) { n = pdf_count_pages(c, m_core.pdf); });
        notePageCount(m_core, n);
        return static_cast<unsigned>(std::max(0, n));
    });
}

PageImpl* PagesImpl::wrap(pdf_obj* pageObj)
{
    int num = 0;
    fzCall([&](fz_context* c) { num = pdf_to_num(c, pageObj); });
    if (num <= 0)
        fail(SX::SxErrorNonConform, "page object is not indirect");
    auto it = m_core.pageWrappers.find(num);
    if (it != m_core.pageWrappers.end()) {
        it->second->AddRef();
        return it->second;
    }
    auto* page = new PageImpl(m_core.shared_from_this(), pageObj, num);
    m_core.pageWrappers[num] = page;
    return page;
}

PageImpl* PagesImpl::inserted(pdf_obj* pageObj, int index)
{
    PageImpl* page = nullptr;
    try {
        page = wrap(pageObj);
    } catch (...) {
        pdf_drop_obj(ctx(), pageObj);
        throw;
    }
    pdf_drop_obj(ctx(), pageObj);
    m_core.changed(SX::doc_event_new_page, index);
    return page;
}

SX::PDF::IPage* PagesImpl::Item(unsigned index)
{
    return guarded("IPages::Item", [&]() -> SX::PDF::IPage* {
        DocLock lock(m_core);
        return wrap(pageAt(m_core, index));
    });
}

bool PagesImpl::get_MarkupFree(unsigned index)
{
    return guarded("IPages::get_MarkupFree", [&]() -> bool {
        DocLock lock(m_core);
        if (!m_core.pdf)
            return false;
        pdf_obj* page = pageAt(m_core, index);
        int num = 0;
        fzCall([&](fz_context* c) { num = pdf_to_num(c, page); });
        return num > 0 && m_core.markupFreePage(num);
    });
}

int PagesImpl::IndexOf(SX::PDF::IPage* page)
{
    return guarded("IPages::IndexOf", [&]() -> int {
        DocLock lock(m_core);
        auto* impl = dynamic_cast<PageImpl*>(page);
        if (!impl || impl->owner() != &m_core || !m_core.pdf)
            return -1;
        auto it = m_core.pageWrappers.find(impl->num());
        if (it == m_core.pageWrappers.end() || it->second != impl)
            return -1;
        followRepairOfTree(m_core);
        int index = -1;
        fzCall([&](fz_context* c) { index = pageNumber(c, m_core, impl->obj()); });
        return index;
    });
}

SX::PDF::IPage* PagesImpl::Insert(unsigned index)
{
    return guarded("IPages::Insert", [&]() -> SX::PDF::IPage* {
        DocLock lock(m_core);
        pdf_document* doc = m_core.doc();
        PageMap* map = liveMap(m_core);
        pdf_obj* pageObj = nullptr;
        int at = 0;
        int num = 0;
        int count = 0;
        bool follows = false;
        changeTree(m_core, map, [&](fz_context* c) {
            pdf_obj* resources = nullptr;
            fz_buffer* contents = nullptr;
            fz_var(resources);
            fz_var(contents);
            fz_try(c)
            {
                count = pdf_count_pages(c, doc);
                at = std::min(static_cast<int>(std::min<unsigned>(index, 0x7fffffff)), count);
                resources = pdf_new_dict(c, doc, 1);
                contents = fz_new_buffer(c, 1);
                pageObj = pdf_add_page(c, doc, fz_make_rect(0, 0, 595.28f, 841.89f), 0, resources, contents);
                num = pdf_to_num(c, pageObj);
                follows = insertIntoTree(c, m_core, map, at, pageObj);
            }
            fz_always(c)
            {
                pdf_drop_obj(c, resources);
                fz_drop_buffer(c, contents);
            }
            fz_catch(c)
            {
                pdf_drop_obj(c, pageObj);
                pageObj = nullptr;
                fz_rethrow(c);
            }
        });
        treeChanged(m_core, map, follows, [&](PageMap& m) { m.insert(pageObj, num, at); });
        // A new page goes on with the numbering of the page before it; the others keep theirs.
        relabelPages(m_core, count, [&](std::vector<PageLabel>& labels) {
            PageLabel label;
            if (at > 0) {
                label = labels[static_cast<size_t>(at - 1)];
                ++label.number;
            } else if (!labels.empty()) {
                label = labels.front();
                label.number = std::max(1, label.number - 1);
            }
            labels.insert(labels.begin() + at, label);
        });
        return inserted(pageObj, at);
    });
}

void PagesImpl::Remove(unsigned index)
{
    guarded("IPages::Remove", [&] {
        DocLock lock(m_core);
        int count = 0;
        pdf_obj* obj = pageAt(m_core, index, &count);
        PageMap* map = liveMap(m_core);
        int num = 0;
        bool follows = false;
        changeTree(m_core, map, [&](fz_context* c) {
            num = pdf_to_num(c, obj);
            follows = removeFromTree(c, m_core, map, static_cast<int>(index));
        });
        // Followed at once: any lookup in between would read the changed tree again.
        treeChanged(m_core, map, follows, [&](PageMap& m) { m.erase(static_cast<int>(index)); });
        // The pages after it keep their labels, as their printed numbers stay.
        relabelRemoved(m_core, count, static_cast<int>(index));
        m_core.pagesRemoved = true;
        pageDeletedForAnnots(m_core, num);
        auto it = m_core.pageWrappers.find(num);
        if (it != m_core.pageWrappers.end()) {
            it->second->markDeleted();
            m_core.pageWrappers.erase(it);
        }
        auto rec = m_core.records.find(num);
        if (rec != m_core.records.end()) {
            m_core.dropLists(rec->second);
            m_core.records.erase(rec);
            m_core.listOrder.remove(num);
        }
        m_core.shapeless.erase(num);
        m_core.changed(SX::doc_event_del_page, static_cast<int>(index));
    });
}

void PagesImpl::Move(unsigned from, unsigned to)
{
    guarded("IPages::Move", [&] {
        DocLock lock(m_core);
        int count = 0;
        pdf_obj* obj = pageAt(m_core, from, &count);
        if (to >= static_cast<unsigned>(count))
            fail(SX::SxErrorOutOfRange, "target index out of range");
        if (from == to)
            return;
        PageMap* map = liveMap(m_core);
        bool follows = false;
        changeTree(m_core, map, [&](fz_context* c) {
            pdf_obj* kept = pdf_keep_obj(c, obj);
            fz_try(c)
            {
                // Inherited boxes, resources and rotation must come along to the new parent.
                pdf_flatten_inheritable_page_items(c, kept);
                follows = moveInTree(c, m_core, map, static_cast<int>(from), static_cast<int>(to), kept);
            }
            fz_always(c)
            {
                pdf_drop_obj(c, kept);
            }
            fz_catch(c)
            {
                fz_rethrow(c);
            }
        });
        treeChanged(m_core, map, follows, [&](PageMap& m) { m.move(static_cast<int>(from), static_cast<int>(to)); });
        // A page moves with its label.
        relabelPages(m_core, count, [&](std::vector<PageLabel>& labels) {
            const PageLabel label = labels[from];
            labels.erase(labels.begin() + from);
            labels.insert(labels.begin() + to, label);
        });
        m_core.changed(SX::doc_event_move_page, static_cast<int>(to));
    });
}

} // namespace pdfcore
