#include "reach.h"

#include "navtrees.h"

#include <string>
#include <unordered_set>
#include <vector>

namespace pdfcore {

namespace {

using Numbers = std::unordered_set<int>;

// Every object reachable from the trailer, each indirect one once, outside the skipped ones. visit
// sees an object before what it holds, with its number (0 when direct) and the key it sits under in
// its dictionary (null in an array); it may change the object, and tells whether to go inside.
template <class Visit>
void walk(fz_context* c, pdf_document* doc, const Numbers& skip, Visit visit)
{
    struct Item {
        pdf_obj* obj;
        pdf_obj* key;
    };
    Numbers seen;
    std::vector<Item> stack{{pdf_trailer(c, doc), nullptr}};
    while (!stack.empty()) {
        const Item item = stack.back();
        stack.pop_back();
        pdf_obj* obj = item.obj;
        int num = 0;
        if (pdf_is_indirect(c, obj)) {
            num = pdf_to_num(c, obj);
            if (skip.count(num) || !seen.insert(num).second)
                continue;
            obj = pdf_resolve_indirect(c, obj);
        }
        if (!obj || !visit(obj, num, item.key))
            continue;
        if (pdf_is_dict(c, obj)) {
            for (int i = 0, n = pdf_dict_len(c, obj); i < n; ++i)
                stack.push_back({pdf_dict_get_val(c, obj, i), pdf_dict_get_key(c, obj, i)});
        } else if (pdf_is_array(c, obj)) {
            for (int i = 0, n = pdf_array_len(c, obj); i < n; ++i)
                stack.push_back({pdf_array_get(c, obj, i), nullptr});
        }
    }
}

bool isPage(fz_context* c, pdf_obj* obj)
{
    return pdf_is_dict(c, obj) && pdf_name_eq(c, pdf_dict_get(c, obj, PDF_NAME(Type)), PDF_NAME(Page));
}

struct Removed {
    Numbers pages;
    Numbers annots; // the annotations of those pages

    bool holds(fz_context* c, pdf_obj* ref) const
    {
        if (!pdf_is_indirect(c, ref))
            return false;
        const int num = pdf_to_num(c, ref);
        return pages.count(num) || annots.count(num);
    }
    bool intoPage(fz_context* c, pdf_obj* dest) const
    {
        dest = pdf_resolve_indirect(c, dest);
        if (!pdf_is_array(c, dest) || pdf_array_len(c, dest) == 0)
            return false;
        pdf_obj* page = pdf_array_get(c, dest, 0);
        return pdf_is_indirect(c, page) && pages.count(pdf_to_num(c, page));
    }
    // A reference to one of them, a destination into one, or a dictionary of such a destination (a
    // GoTo action, a named destination's entry).
    bool dead(fz_context* c, pdf_obj* value) const
    {
        if (holds(c, value) || intoPage(c, value))
            return true;
        pdf_obj* dict = pdf_resolve_indirect(c, value);
        return pdf_is_dict(c, dict) && intoPage(c, pdf_dict_get(c, dict, PDF_NAME(D)));
    }
};

} // namespace

void dropReferencesToRemovedPages(fz_context* c, pdf_document* doc)
{
    // Every page the tree's kids lead to, whatever its counts say: a lookup by index walks the tree
    // from its root each time, which on one flat list of thousands of pages is the whole save.
    Numbers live;
    {
        Numbers nodes;
        std::vector<pdf_obj*> stack{pdf_dict_getp(c, pdf_trailer(c, doc), "Root/Pages")};
        while (!stack.empty()) {
            pdf_obj* node = stack.back();
            stack.pop_back();
            if (pdf_is_indirect(c, node) && !nodes.insert(pdf_to_num(c, node)).second)
                continue;
            pdf_obj* kids = pdf_dict_get(c, node, PDF_NAME(Kids));
            if (!pdf_is_array(c, kids) || isPage(c, node)) {
                if (pdf_is_indirect(c, node))
                    live.insert(pdf_to_num(c, node));
                continue;
            }
            for (int i = pdf_array_len(c, kids) - 1; i >= 0; --i)
                stack.push_back(pdf_array_get(c, kids, i));
        }
    }

    Removed removed;
    walk(c, doc, Numbers(), [&](pdf_obj* obj, int num, pdf_obj*) {
        if (!num || live.count(num) || !isPage(c, obj))
            return true;
        removed.pages.insert(num);
        pdf_obj* annots = pdf_dict_get(c, obj, PDF_NAME(Annots));
        for (int i = 0, n = pdf_array_len(c, annots); i < n; ++i) {
            pdf_obj* a = pdf_array_get(c, annots, i);
            if (pdf_is_indirect(c, a))
                removed.annots.insert(pdf_to_num(c, a));
        }
        return false;
    });
    if (removed.pages.empty())
        return;

    // The names of the destinations that go, from the /Dests dictionary and the name trees.
    std::unordered_set<std::string> goneNames;
    walk(c, doc, removed.pages, [&](pdf_obj* obj, int, pdf_obj* key) {
        if (pdf_is_dict(c, obj)) {
            const bool dests = key && pdf_name_eq(c, key, PDF_NAME(Dests));
            std::vector<pdf_obj*> drop;
            for (int i = 0, n = pdf_dict_len(c, obj); i < n; ++i) {
                if (removed.dead(c, pdf_dict_get_val(c, obj, i)))
                    drop.push_back(pdf_dict_get_key(c, obj, i));
            }
            for (pdf_obj* k : drop) {
                if (dests)
                    goneNames.insert(nameKey(c, k));
                pdf_dict_del(c, obj, k);
            }
        } else if (pdf_is_array(c, obj)) {
            // A leaf of a name tree holds pairs: a name goes with its destination.
            const bool pairs = key && pdf_name_eq(c, key, PDF_NAME(Names)) && pdf_array_len(c, obj) % 2 == 0;
            for (int i = pdf_array_len(c, obj) - 1; i >= 0; --i) {
                if (pairs && i % 2 == 0)
                    continue;
                if (!removed.dead(c, pdf_array_get(c, obj, i)))
                    continue;
                pdf_array_delete(c, obj, i);
                if (pairs) {
                    goneNames.insert(nameKey(c, pdf_array_get(c, obj, i - 1)));
                    pdf_array_delete(c, obj, --i);
                }
            }
        }
        return true;
    });
    if (goneNames.empty())
        return;

    // The tree of named destinations anew: the /Limits of its nodes told of the names that went.
    pdf_obj* names = pdf_dict_get(c, pdf_dict_get(c, pdf_trailer(c, doc), PDF_NAME(Root)), PDF_NAME(Names));
    if (pdf_is_dict(c, pdf_dict_get(c, names, PDF_NAME(Dests)))) {
        NamePairs pairs;
        pdf_obj* tree = nullptr;
        fz_var(tree);
        fz_try(c)
        {
            readNameTree(c, pdf_dict_get(c, names, PDF_NAME(Dests)), pairs);
            tree = buildNameTree(c, doc, pairs);
            if (tree)
                pdf_dict_put(c, names, PDF_NAME(Dests), tree);
            else
                pdf_dict_del(c, names, PDF_NAME(Dests));
        }
        fz_always(c)
        {
            pdf_drop_obj(c, tree);
            pairs.drop(c);
        }
        fz_catch(c)
        {
            fz_rethrow(c);
        }
    }

    // A link or bookmark by a name that went leads nowhere: it stays, without its target.
    auto gone = [&](pdf_obj* dest) {
        return (pdf_is_name(c, dest) || pdf_is_string(c, dest)) && goneNames.count(nameKey(c, dest));
    };
    walk(c, doc, Numbers(), [&](pdf_obj* obj, int, pdf_obj* key) {
        if (!pdf_is_dict(c, obj) || (key && pdf_name_eq(c, key, PDF_NAME(Names))))
            return true;
        if (gone(pdf_dict_get(c, obj, PDF_NAME(Dest))))
            pdf_dict_del(c, obj, PDF_NAME(Dest));
        std::vector<pdf_obj*> drop;
        for (int i = 0, n = pdf_dict_len(c, obj); i < n; ++i) {
            pdf_obj* action = pdf_resolve_indirect(c, pdf_dict_get_val(c, obj, i));
            if (pdf_is_dict(c, action) && pdf_name_eq(c, pdf_dict_get(c, action, PDF_NAME(S)), PDF_NAME(GoTo)) &&
                gone(pdf_dict_get(c, action, PDF_NAME(D))))
                drop.push_back(pdf_dict_get_key(c, obj, i));
        }
        for (pdf_obj* k : drop)
            pdf_dict_del(c, obj, k);
        return true;
    });
}

void dropReferencesBeyondXref(fz_context* c, pdf_document* doc)
{
    const int length = pdf_xref_len(c, doc);
    auto beyond = [&](pdf_obj* value) { return pdf_is_indirect(c, value) && pdf_to_num(c, value) >= length; };
    walk(c, doc, Numbers(), [&](pdf_obj* obj, int, pdf_obj*) {
        if (pdf_is_dict(c, obj)) {
            for (int i = 0, n = pdf_dict_len(c, obj); i < n; ++i)
                if (beyond(pdf_dict_get_val(c, obj, i)))
                    pdf_dict_put(c, obj, pdf_dict_get_key(c, obj, i), PDF_NULL);
        } else if (pdf_is_array(c, obj)) {
            for (int i = 0, n = pdf_array_len(c, obj); i < n; ++i)
                if (beyond(pdf_array_get(c, obj, i)))
                    pdf_array_put(c, obj, i, PDF_NULL);
        }
        return true;
    });
}

} // namespace pdfcore
