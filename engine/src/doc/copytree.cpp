#include "copytree.h"

#include <climits>
#include <cstdlib>
#include <new>

namespace pdfcore {

namespace {

int byObject(const void* a, const void* b)
{
    const int x = static_cast<const pdf_rev_page_map*>(a)->object;
    const int y = static_cast<const pdf_rev_page_map*>(b)->object;
    return x < y ? -1 : x > y;
}

struct Kid {
    pdf_obj* obj;
    int pages;
};

// The root's new kids: the pages in groups, level by level, until the top level is small. a has
// room for every page, b for the first level of groups; the later levels take turns in them.
// Only MuPDF's calls in its try: nothing of ours to unwind.
bool regroup(fz_context* c, pdf_document* copy, pdf_obj* root, const std::vector<int>& pages, Kid* a, Kid* b)
{
    Kid* level = a;
    Kid* up = b;
    size_t n = 0; // kept kids in level
    size_t m = 0; // kept kids in up
    pdf_obj* top = nullptr;
    pdf_obj* newRoot = nullptr;
    bool done = false;
    fz_var(newRoot);
    fz_var(level);
    fz_var(up);
    fz_var(n);
    fz_var(m);
    fz_var(top);
    fz_var(done);
    fz_try(c)
    {
        for (size_t i = 0; i < pages.size(); ++i) {
            level[i].obj = pdf_new_indirect(c, copy, pages[i], 0);
            level[i].pages = 1;
            n = i + 1;
        }
        while (n > static_cast<size_t>(kCopyTreeFanout)) {
            for (size_t first = 0; first < n; first += kCopyTreeFanout) {
                const size_t end = first + kCopyTreeFanout < n ? first + kCopyTreeFanout : n;
                pdf_obj* group = pdf_add_new_dict(c, copy, 4);
                up[m].obj = group;
                up[m].pages = 0;
                ++m;
                pdf_dict_put(c, group, PDF_NAME(Type), PDF_NAME(Pages));
                pdf_dict_put(c, group, PDF_NAME(Parent), root);
                pdf_obj* kids = pdf_dict_put_array(c, group, PDF_NAME(Kids), static_cast<int>(end - first));
                int count = 0;
                for (size_t k = first; k < end; ++k) {
                    count += level[k].pages;
                    // Handed over, not kept and dropped: each reference taken locks the context.
                    pdf_obj* kid = level[k].obj;
                    level[k].obj = nullptr;
                    pdf_array_push_drop(c, kids, kid);
                }
                pdf_dict_put_int(c, group, PDF_NAME(Count), count);
                up[m - 1].pages = count;
            }
            for (size_t k = 0; k < n; ++k)
                pdf_drop_obj(c, level[k].obj);
            Kid* spent = level;
            level = up;
            up = spent;
            n = m;
            m = 0;
        }
        top = pdf_new_array(c, copy, static_cast<int>(n));
        for (size_t k = 0; k < n; ++k) {
            pdf_obj* kid = level[k].obj;
            level[k].obj = nullptr;
            pdf_array_push_drop(c, top, kid);
        }
        // A new root in place of the old: changed in place, the old one would first be copied
        // whole into the copy's update, with the Kids of every page.
        newRoot = pdf_copy_dict(c, pdf_resolve_indirect(c, root));
        pdf_dict_put(c, newRoot, PDF_NAME(Kids), top);
        pdf_update_object(c, copy, pdf_to_num(c, root), newRoot);
        done = true;
    }
    fz_always(c)
    {
        pdf_drop_obj(c, newRoot);
        pdf_drop_obj(c, top);
        for (size_t k = 0; k < n; ++k)
            pdf_drop_obj(c, level[k].obj);
        for (size_t k = 0; k < m; ++k)
            pdf_drop_obj(c, up[k].obj);
    }
    fz_catch(c)
    {
        return false;
    }
    return done;
}

// The copy's root, when the copy counts as many pages as given; null otherwise.
pdf_obj* rootFor(fz_context* c, pdf_document* copy, size_t pages)
{
    pdf_obj* root = nullptr;
    fz_var(root);
    fz_try(c)
    {
        root = pdf_dict_getp(c, pdf_trailer(c, copy), "Root/Pages");
        if (!pdf_is_indirect(c, root) || pdf_count_pages(c, copy) != static_cast<int>(pages))
            root = nullptr;
    }
    fz_catch(c)
    {
        root = nullptr;
    }
    return root;
}

} // namespace

void regroupCopyPageTree(fz_context* c, pdf_document* copy, const std::vector<int>& pages)
{
    if (pages.size() <= static_cast<size_t>(kCopyTreeFanout) || pages.size() > INT_MAX || copy->rev_page_map ||
        copy->fwd_page_map)
        return;
    pdf_obj* root = rootFor(c, copy, pages.size());
    if (!root)
        return;
    // Our memory first, outside MuPDF's try; the map in MuPDF's, which frees it with the copy.
    std::vector<Kid> a, b;
    try {
        a.resize(pages.size());
        b.resize(pages.size() / kCopyTreeFanout + 1);
    } catch (const std::bad_alloc&) {
        return;
    }
    auto* map = static_cast<pdf_rev_page_map*>(fz_malloc_no_throw(c, pages.size() * sizeof(pdf_rev_page_map)));
    if (!map)
        return;
    for (size_t i = 0; i < pages.size(); ++i) {
        map[i].page = static_cast<int>(i);
        map[i].object = pages[i];
    }
    qsort(map, pages.size(), sizeof *map, byObject);
    // On a failure (memory) the root lists its kids as before, or all the new ones.
    if (!regroup(c, copy, root, pages, a.data(), b.data())) {
        fz_free(c, map);
        return;
    }
    copy->rev_page_map = map;
    copy->map_page_count = static_cast<int>(pages.size());
}

pdf_page* loadPageByNumber(fz_context* c, pdf_document* doc, const int* nums, int count, int index)
{
    if (!nums || doc->fwd_page_map || index < 0 || index >= count)
        return pdf_load_page(c, doc, index);
    pdf_obj* dict = pdf_load_object(c, doc, nums[index]);
    const int refsBefore = pdf_obj_refs(c, dict);
    const int savedCount = doc->map_page_count;
    pdf_page* page = nullptr;
    fz_var(page);
    doc->fwd_page_map = const_cast<int*>(nums);
    doc->map_page_count = count;
    fz_try(c)
    {
        page = pdf_load_page(c, doc, index);
        // Loaded anew: the page's own reference and the lookup's.
        if (page->obj == dict && pdf_obj_refs(c, dict) == refsBefore + 2)
            pdf_drop_obj(c, dict);
    }
    fz_always(c)
    {
        doc->fwd_page_map = nullptr;
        doc->map_page_count = savedCount;
        pdf_drop_obj(c, dict);
    }
    fz_catch(c)
        fz_rethrow(c);
    return page;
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
