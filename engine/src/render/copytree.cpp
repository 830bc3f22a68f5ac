/*
 * Turns the page list of a large document copy into a tree of groups, so that finding a page by
 * index walks a few short lists of kids instead of one long one. The reverse question, the index
 * of a page object, is answered by a sorted map hung on the document, which MuPDF searches instead
 * of climbing the tree. Tree and map come from the same page list, whose order gives the indexes.
 * The map can be dropped alone; the tree then stays grouped.
 */
#include "copytree.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace pdfcore {

namespace {

int byObject(const void* a, const void* b)
{
    const int x = static_cast<const pdf_rev_page_map*>(a)->object;
    const int y = static_cast<const pdf_rev_page_map*>(b)->object;
    return x < y ? -1 : x > y;
}

// Under the document's own map, freed with the document.
void setPageNumbers(fz_context* c, pdf_document* copy, const std::vector<int>& pages)
{
    auto* map = static_cast<pdf_rev_page_map*>(fz_malloc_array(c, pages.size(), pdf_rev_page_map));
    for (size_t i = 0; i < pages.size(); ++i) {
        map[i].page = static_cast<int>(i);
        map[i].object = pages[i];
    }
    // MuPDF looks objects up here by binary search, so the order matters: pages {12, 5, 9} become
    // 5 at index 1, 9 at index 2, 12 at index 0.
    qsort(map, pages.size(), sizeof *map, byObject);
    copy->rev_page_map = map;
    copy->map_page_count = static_cast<int>(pages.size());
}

// The root's new kids: the pages in groups, level by level, until the top level is small.
void regroup(fz_context* c, pdf_document* copy, pdf_obj* root, const std::vector<int>& pages)
{
    std::vector<std::pair<pdf_obj*, int>> level; // kid (kept) and its pages
    pdf_obj* top = nullptr;
    fz_var(top);
    fz_try(c)
    {
        level.reserve(pages.size());
        for (int num : pages)
            level.emplace_back(pdf_new_indirect(c, copy, num, 0), 1);
        // Each pass wraps the level in groups, in page order. Were the fanout 32, 1000 pages would
        // give 31 groups of 32 and one of 8, and those 32 need no further pass.
        while (level.size() > static_cast<size_t>(kCopyTreeFanout)) {
            std::vector<std::pair<pdf_obj*, int>> up;
            up.reserve(level.size() / kCopyTreeFanout + 1);
            for (size_t first = 0; first < level.size(); first += kCopyTreeFanout) {
                const size_t end = std::min(level.size(), first + kCopyTreeFanout);
                up.emplace_back(pdf_add_new_dict(c, copy, 4), 0);
                pdf_obj* group = up.back().first;
                pdf_dict_put(c, group, PDF_NAME(Type), PDF_NAME(Pages));
                pdf_dict_put(c, group, PDF_NAME(Parent), root);
                pdf_obj* kids = pdf_dict_put_array(c, group, PDF_NAME(Kids), static_cast<int>(end - first));
                int count = 0;
                for (size_t k = first; k < end; ++k) {
                    pdf_array_push(c, kids, level[k].first);
                    count += level[k].second;
                }
                pdf_dict_put_int(c, group, PDF_NAME(Count), count);
                up.back().second = count;
            }
            // The Kids arrays hold references of their own, so the level gives up its own here and
            // takes over the new groups.
            for (auto& kid : level)
                pdf_drop_obj(c, kid.first);
            level.swap(up);
        }
        top = pdf_new_array(c, copy, static_cast<int>(level.size()));
        for (const auto& kid : level)
            pdf_array_push(c, top, kid.first);
        // The root changes only here, in one step: a failure while grouping leaves its old kids in
        // place.
        pdf_dict_put(c, root, PDF_NAME(Kids), top);
    }
    fz_always(c)
    {
        pdf_drop_obj(c, top);
        for (auto& kid : level)
            pdf_drop_obj(c, kid.first);
    }
    fz_catch(c)
        fz_rethrow(c);
}

} // namespace

void regroupCopyPageTree(fz_context* c, pdf_document* copy, const std::vector<int>& pages)
{
    if (pages.size() <= static_cast<size_t>(kCopyTreeFanout) || copy->rev_page_map || copy->fwd_page_map)
        return;
    fz_try(c)
    {
        pdf_obj* root = pdf_dict_getp(c, pdf_trailer(c, copy), "Root/Pages");
        // The groups' Parent needs a root that can be referred to. Its Count is not rewritten, so
        // it must already match the list.
        if (pdf_is_indirect(c, root) && pdf_count_pages(c, copy) == static_cast<int>(pages.size())) {
            regroup(c, copy, root, pages);
            setPageNumbers(c, copy, pages);
        }
    }
    fz_catch(c)
    {
        // Only memory ran out: the root lists its kids as before, or all the new ones.
    }
}

void forgetCopyPageNumbers(fz_context* c, pdf_document* copy)
{
    // regroupCopyPageTree sets the reverse map alone; one with a forward map beside it is not its
    // work and stays.
    if (!copy->rev_page_map || copy->fwd_page_map)
        return;
    fz_free(c, copy->rev_page_map);
    copy->rev_page_map = nullptr;
    copy->map_page_count = 0;
}

#ifdef PDFCORE_TEST_HOOKS
long long copyTreeLookupSteps(fz_context* c, pdf_document* copy, int index)
{
    long long steps = 0;
    // Down from the root as pdf_lookup_page_loc goes: a node's kids in turn, into the node that
    // holds the page; back up, without MuPDF's map, about as many again.
    pdf_obj* node = pdf_dict_getp(c, pdf_trailer(c, copy), "Root/Pages");
    int skip = index;
    for (int depth = 0; node && depth < 64; ++depth) {
        pdf_obj* kids = pdf_dict_get(c, node, PDF_NAME(Kids));
        pdf_obj* next = nullptr;
        for (int i = 0, n = pdf_array_len(c, kids); i < n && !next; ++i) {
            ++steps;
            pdf_obj* kid = pdf_array_get(c, kids, i);
            const int count = pdf_name_eq(c, pdf_dict_get(c, kid, PDF_NAME(Type)), PDF_NAME(Pages))
                                  ? pdf_dict_get_int(c, kid, PDF_NAME(Count))
                                  : -1;
            // skip is the number of pages still to pass. With groups of 32, index 40 passes the
            // first group (skip 8), enters the second and meets the page at its ninth kid: 11
            // steps, returned as 12 with the map or 22 without.
            if (count < 0 && skip == 0)
                return steps + (copy->rev_page_map ? 1 : steps);
            if (count >= 0 && skip < count)
                next = kid;
            else
                skip -= count < 0 ? 1 : count;
        }
        node = next;
    }
    return steps;
}
#endif

} // namespace pdfcore
