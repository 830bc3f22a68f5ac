/*
 * Reads a PDF's bookmark tree, edits it, and resolves the destinations its entries point to. Items
 * are handed out as wrappers that hold just a key, an object number or -1 for the root, and look
 * their dictionary up again on use. Reads go through a tree cached per document, which is rebuilt
 * when the document's view generation moves on. Structural edits build new child lists from that
 * tree, hand them to relink, which writes links and counts, and then report the change to the
 * document core. The public methods take the document lock first, since the cache and wrapper
 * table are shared.
 */
#include "outline.h"

#include "document.h"
#include "destinations.h"
#include "navtrees.h"

#include "../core/linkitem.h"
#include "../core/stubs.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <vector>

namespace pdfcore {

namespace {

// Object numbers of outline items are positive, since treeOf stops at anything else, so -1 cannot
// collide with one.
constexpr int kRootKey = -1;

// The outline as read: children by parent key (the root is kRootKey, items their object
// numbers), each dictionary once. A dictionary seen twice marks a loop and ends that chain.
struct OutlineTree {
    // The core's viewGen when the tree was read; a different value there makes treeOf read again.
    uint64_t gen = 0;
    // Siblings in First/Next order. A dictionary that was visited has an entry even when it has no
    // children; without an outline there is no entry at all, not even for the root.
    std::map<int, std::vector<int>> children;
    // Also the test for membership: a key missing here is not reachable from the root, and dict()
    // refuses it. Top-level items map to kRootKey.
    std::map<int, int> parent;
    // Set when a dictionary is met again. Reading goes on with what was found before that, but
    // checkEditable refuses changes, because relinking would write a cut-off chain back as the
    // whole.
    bool loop = false;
};

} // namespace

// Declared ahead because the state keeps pointers to wrappers while the wrappers' own code works
// on the state.
class OutlineItemImpl;

// Per-document outline state, kept by DocCore and shared by the wrappers of that document. It is
// made on first use by stateOf.
class OutlineState {
public:
    // At most one wrapper is listed per key, so asking twice for an item gives the same object and
    // MoveTo can compare pointers. The map holds no reference; detach and RemoveChild take entries
    // out.
    std::map<int, OutlineItemImpl*> wrappers; // weak, by key
    OutlineTree tree;
    // Needed beside the generation: a tree never read has gen 0, which would look current if
    // viewGen were 0 too.
    bool built = false;
};

namespace {

pdf_obj* catalogOf(fz_context* c, pdf_document* doc)
{
    return pdf_dict_get(c, pdf_trailer(c, doc), PDF_NAME(Root));
}

// Null both when the catalog has no Outlines entry and when the entry is not a dictionary;
// InsertChild then makes a new one.
pdf_obj* rootDict(fz_context* c, pdf_document* doc)
{
    pdf_obj* o = pdf_dict_get(c, catalogOf(c, doc), PDF_NAME(Outlines));
    return pdf_is_dict(c, o) ? o : nullptr;
}

OutlineState& stateOf(DocCore& core)
{
    if (!core.outline)
        core.outline = std::make_shared<OutlineState>();
    return *core.outline;
}

// Returns the cached tree, or walks the document again when the generation differs. The reference
// points into the shared state, so a later rebuild changes what it shows; copy the lists that must
// outlive one.
const OutlineTree& treeOf(DocCore& core)
{
    OutlineState& s = stateOf(core);
    if (s.built && s.tree.gen == core.viewGen.load())
        return s.tree;
    OutlineTree t;
    // Taken before the walk, so a generation that moves on meanwhile leaves this tree marked as
    // outdated.
    t.gen = core.viewGen.load();
    pdf_document* doc = core.doc();
    // Made here, not inside MuPDF's error handling, which skips destructors.
    std::set<int> seen;
    std::vector<std::pair<int, pdf_obj*>> stack, found;
    fzCall([&](fz_context* c) {
        pdf_obj* root = rootDict(c, doc);
        if (!root)
            return;
        // The number is read from the unresolved reference, as rootDict may give the resolved
        // dictionary. Having it in seen makes an item that points back to the root count as a
        // loop.
        const int rootNum = pdf_to_num(c, pdf_dict_get(c, catalogOf(c, doc), PDF_NAME(Outlines)));
        if (rootNum > 0)
            seen.insert(rootNum);
        // An explicit stack instead of recursion, so a deeply nested outline cannot exhaust the
        // call stack.
        stack.push_back({kRootKey, root});
        while (!stack.empty()) {
            const int key = stack.back().first;
            pdf_obj* dict = stack.back().second;
            stack.pop_back();
            std::vector<int>& kids = t.children[key];
            found.clear();
            // Follows one sibling chain. An item must be an indirect reference to a dictionary,
            // since its object number is its key; anything else ends the chain without marking a
            // loop.
            for (pdf_obj* ref = pdf_dict_get(c, dict, PDF_NAME(First)); ref;) {
                const int num = pdf_is_indirect(c, ref) ? pdf_to_num(c, ref) : 0;
                pdf_obj* item = pdf_resolve_indirect(c, ref);
                if (num <= 0 || !pdf_is_dict(c, item))
                    break;
                // The set covers the whole outline, not just this chain, so an item listed under
                // two parents stays with the first one met and the walk is sure to end.
                if (!seen.insert(num).second) {
                    t.loop = true;
                    break;
                }
                kids.push_back(num);
                t.parent[num] = key;
                found.emplace_back(num, item);
                ref = pdf_dict_get(c, item, PDF_NAME(Next));
            }
            // Pushed in reverse so that the first sibling is popped first and the walk runs in
            // document order, which decides who keeps an item that appears twice.
            for (auto it = found.rbegin(); it != found.rend(); ++it)
                stack.push_back(*it);
        }
    });
    // Replaces the cached tree once the walk has finished, so a walk that throws leaves the former
    // one in place.
    s.tree = std::move(t);
    s.built = true;
    return s.tree;
}

} // namespace

// ---- named destinations

namespace {

// Compares the names one by one without using the nodes' limits or sort order, so a badly sorted
// tree still gives a match. The value found is borrowed from the document.
pdf_obj* lookupNameTree(fz_context* c, pdf_obj* node, const std::wstring& name)
{
    pdf_obj* found = nullptr;
    walkTree(c, node, [&](pdf_obj* n) {
        pdf_obj* names = pdf_dict_get(c, n, PDF_NAME(Names));
        const int len = pdf_array_len(c, names);
        // Names holds key and value alternately: in [a, X, b, Y] the name b matches at i = 2 and
        // gives Y at 3. A last key without a value is skipped, and the first match stays.
        for (int i = 0; i + 1 < len && !found; i += 2)
            if (textOf(c, pdf_array_get(c, names, i)) == name)
                found = pdf_array_get(c, names, i + 1);
        return found != nullptr;
    });
    return found;
}

// Looks in the catalog's Dests dictionary first and then in the name tree under Names, so the
// dictionary wins when both know the name. Both sides are compared as text, so names and strings
// are looked up alike.
pdf_obj* lookupNamed(fz_context* c, pdf_document* doc, const std::wstring& name)
{
    pdf_obj* root = catalogOf(c, doc);
    pdf_obj* dests = pdf_dict_get(c, root, PDF_NAME(Dests));
    const int n = pdf_dict_len(c, dests);
    for (int i = 0; i < n; ++i)
        if (textOf(c, pdf_dict_get_key(c, dests, i)) == name)
            return pdf_dict_get_val(c, dests, i);
    return lookupNameTree(c, pdf_dict_get(c, pdf_dict_get(c, root, PDF_NAME(Names)), PDF_NAME(Dests)), name);
}

} // namespace

// Follows names and D entries until an explicit array is reached. The result is borrowed, and null
// when the destination is missing, of another type or leads too far.
pdf_obj* resolveDest(fz_context* c, pdf_document* doc, pdf_obj* dest)
{
    // The bound ends names that refer to each other. A string that names a dictionary whose D is
    // an array takes two steps and is returned on the third pass; an array reached by a fourth
    // step is no longer looked at.
    for (int hop = 0; hop < 4 && dest; ++hop) {
        if (pdf_is_array(c, dest))
            return dest;
        if (pdf_is_dict(c, dest))
            dest = pdf_dict_get(c, dest, PDF_NAME(D));
        else if (pdf_is_name(c, dest) || pdf_is_string(c, dest))
            dest = lookupNamed(c, doc, textOf(c, dest));
        else
            return nullptr;
    }
    return nullptr;
}

// ---- outline items

class OutlineItemImpl final : public CoreObject<SX::PDF::StubIOutlineItem<>> {
public:
    OutlineItemImpl(std::shared_ptr<DocCore> core, int key) : CoreObject(std::move(core)), m_key(key) {}
    DocCore* owner() const { return m_core.get(); }
    int key() const { return m_key; }
    void markDeleted() { m_deleted = true; }

    SX::IString* get_Title() override
    {
        return guarded("IOutlineItem::get_Title", [&]() -> SX::IString* {
            DocLock lock(*m_core);
            pdf_obj* d = dict();
            std::wstring title;
            // For the root of a missing outline d is null, which MuPDF reads as an empty
            // dictionary, so the title comes out empty.
            fzCall([&](fz_context* c) { title = textOf(c, pdf_dict_get(c, d, PDF_NAME(Title))); });
            return newString(title);
        });
    }
    void set_Title(const wchar_t* title) override
    {
        guarded("IOutlineItem::set_Title", [&] {
            if (!title)
                fail(SX::SxErrorInvalidParam, "null title");
            DocLock lock(*m_core);
            pdf_obj* d = dict();
            if (m_key == kRootKey)
                fail(SX::SxErrorInvalidUse, "the outline root has no title");
            checkEditable();
            pdf_document* doc = m_core->doc();
            fzCall([&](fz_context* c) { pdf_dict_put_drop(c, d, PDF_NAME(Title), newText(c, doc, title)); });
            m_core->changed();
        });
    }
    SX::IString* get_NamedDest() override
    {
        return guarded("IOutlineItem::get_NamedDest", [&]() -> SX::IString* {
            DocLock lock(*m_core);
            pdf_obj* d = dict();
            std::wstring name;
            // Covers just a name or string in the item's own Dest. An explicit array, or a name
            // inside a GoTo action, gives an empty string.
            fzCall([&](fz_context* c) {
                pdf_obj* dest = pdf_dict_get(c, d, PDF_NAME(Dest));
                if (pdf_is_name(c, dest) || pdf_is_string(c, dest))
                    name = textOf(c, dest);
            });
            return newString(name);
        });
    }
    SX::PDF::IOutlineItem* get_FirstChild() override
    {
        return guarded("IOutlineItem::get_FirstChild", [&]() -> SX::PDF::IOutlineItem* {
            DocLock lock(*m_core);
            // Called for its checks alone: it throws when this item was removed or has dropped out
            // of the outline.
            dict();
            const OutlineTree& t = treeOf(*m_core);
            auto it = t.children.find(m_key);
            if (it == t.children.end() || it->second.empty())
                return nullptr;
            return wrap(*m_core, it->second.front());
        });
    }
    SX::PDF::IOutlineItem* GetNextChild(SX::PDF::IOutlineItem* child) override
    {
        return guarded("IOutlineItem::GetNextChild", [&]() -> SX::PDF::IOutlineItem* {
            DocLock lock(*m_core);
            dict();
            // A null child is refused here too, so the first child has to come from
            // get_FirstChild.
            OutlineItemImpl* item = childOf(child);
            // at() finds the list because childOf has just shown that the item has this one as its
            // parent.
            const std::vector<int>& kids = treeOf(*m_core).children.at(m_key);
            auto it = std::find(kids.begin(), kids.end(), item->m_key);
            if (it == kids.end() || ++it == kids.end())
                return nullptr;
            return wrap(*m_core, *it);
        });
    }
    SX::PDF::IOutlineItem* InsertChild(const wchar_t* title, SX::PDF::IOutlineItem* before) override
    {
        return guarded("IOutlineItem::InsertChild", [&]() -> SX::PDF::IOutlineItem* {
            if (!title)
                fail(SX::SxErrorInvalidParam, "null title");
            DocLock lock(*m_core);
            dict();
            checkEditable();
            // A null before appends. Checked ahead of any writing, so a wrong sibling leaves the
            // document as it was.
            OutlineItemImpl* at = before ? childOf(before) : nullptr;
            pdf_document* doc = m_core->doc();
            std::vector<int> kids = childrenOf(m_key);
            int num = 0;
            fzCall([&](fz_context* c) {
                pdf_obj* item = pdf_add_new_dict(c, doc, 4);
                fz_try(c)
                {
                    pdf_dict_put_drop(c, item, PDF_NAME(Title), newText(c, doc, title));
                    // The first item of a document without an outline: relink needs an Outlines
                    // dictionary to write First, Last and Count into.
                    if (m_key == kRootKey && !rootDict(c, doc)) {
                        pdf_obj* outlines = pdf_add_new_dict(c, doc, 4);
                        pdf_dict_put(c, outlines, PDF_NAME(Type), PDF_NAME(Outlines));
                        pdf_dict_put_drop(c, catalogOf(c, doc), PDF_NAME(Outlines), outlines);
                    }
                    // The number is kept because the reference is dropped below; the new object
                    // stays in the document under it.
                    num = pdf_to_num(c, item);
                }
                fz_always(c)
                {
                    pdf_drop_obj(c, item);
                }
                fz_catch(c)
                {
                    fz_rethrow(c);
                }
            });
            auto pos = at ? std::find(kids.begin(), kids.end(), at->m_key) : kids.end();
            kids.insert(pos, num);
            // Until here the new dictionary has a title but hangs nowhere; this links it to its
            // parent and siblings and brings the counts up to date.
            relink({{m_key, kids}});
            m_core->changed();
            return wrap(*m_core, num);
        });
    }
    void RemoveChild(SX::PDF::IOutlineItem* child) override
    {
        guarded("IOutlineItem::RemoveChild", [&] {
            DocLock lock(*m_core);
            dict();
            checkEditable();
            OutlineItemImpl* item = childOf(child);
            std::vector<int> kids = childrenOf(m_key);
            kids.erase(std::find(kids.begin(), kids.end(), item->m_key));
            // The subtree's wrappers stop working; its dictionaries become unreachable.
            const OutlineTree& t = treeOf(*m_core);
            // Gathers the item and its descendants breadth first, the list growing while it is
            // read, hence the index instead of an iterator. It must happen before relink and
            // changed(), while the tree still holds the branch.
            std::vector<int> subtree{item->m_key};
            for (size_t i = 0; i < subtree.size(); ++i) {
                auto it = t.children.find(subtree[i]);
                if (it != t.children.end())
                    subtree.insert(subtree.end(), it->second.begin(), it->second.end());
            }
            relink({{m_key, kids}});
            OutlineState& s = stateOf(*m_core);
            for (int key : subtree) {
                auto w = s.wrappers.find(key);
                if (w != s.wrappers.end()) {
                    // A caller may still hold this wrapper, so it is marked and not deleted; its
                    // later calls fail in dict().
                    w->second->markDeleted();
                    s.wrappers.erase(w);
                }
            }
            m_core->changed();
        });
    }
    void MoveTo(SX::PDF::IOutlineItem* newParent, SX::PDF::IOutlineItem* before) override
    {
        guarded("IOutlineItem::MoveTo", [&] {
            DocLock lock(*m_core);
            dict();
            // A null parent fails the cast as well; moving to the top level takes the root's
            // wrapper.
            auto* target = dynamic_cast<OutlineItemImpl*>(newParent);
            if (!target || target->owner() != m_core.get())
                fail(SX::SxErrorInvalidParam, "the new parent is not an outline item of this document");
            target->dict();
            if (m_key == kRootKey)
                fail(SX::SxErrorInvalidParam, "the outline root cannot move");
            checkEditable();
            OutlineItemImpl* at = before ? target->childOf(before) : nullptr;
            const OutlineTree& t = treeOf(*m_core);
            // Climbs from the new parent to the root. Meeting this item on the way, or at the
            // start, means the move would cut the branch off as a ring of its own.
            for (int k = target->m_key; k != kRootKey; k = t.parent.at(k))
                if (k == m_key)
                    fail(SX::SxErrorInvalidParam, "an outline item cannot move into its own subtree");
            // Moving an item before itself changes nothing, and its key would not be found once it
            // is taken out of the list below.
            if (at == this)
                return;
            const int oldParent = t.parent.at(m_key);
            std::vector<int> from = childrenOf(oldParent);
            from.erase(std::find(from.begin(), from.end(), m_key));
            // Within one parent the target list starts from the one the item was already taken out
            // of, so it is not listed twice. Moving 9 before 7 in 5, 7, 9 goes through 5, 7 to 5,
            // 9, 7.
            std::vector<int> to = oldParent == target->m_key ? from : childrenOf(target->m_key);
            auto pos = at ? std::find(to.begin(), to.end(), at->m_key) : to.end();
            to.insert(pos, m_key);
            // Both parents go to relink together, so the counts are worked out once from the final
            // shape. With one parent there is a single list.
            std::map<int, std::vector<int>> lists{{target->m_key, to}};
            if (oldParent != target->m_key)
                lists[oldParent] = from;
            relink(lists);
            m_core->changed();
        });
    }
    SX::PDF::IDest* get_Dest() override
    {
        return guarded("IOutlineItem::get_Dest", [&]() -> SX::PDF::IDest* {
            DocLock lock(*m_core);
            pdf_obj* array = destArray(dict());
            return array ? newDest(*m_core, array) : nullptr;
        });
    }
    SX::PDF::IDest* GetDestForWrite() override
    {
        return guarded("IOutlineItem::GetDestForWrite", [&]() -> SX::PDF::IDest* {
            DocLock lock(*m_core);
            pdf_obj* d = dict();
            if (m_key == kRootKey)
                fail(SX::SxErrorInvalidUse, "the outline root has no destination");
            checkEditable();
            pdf_document* doc = m_core->doc();
            pdf_obj* own = nullptr;
            fzCall([&](fz_context* c) {
                pdf_obj* dest = pdf_dict_get(c, d, PDF_NAME(Dest));
                // An explicit array in the item itself can be handed out for writing as it is,
                // with no change to report yet.
                if (pdf_is_array(c, dest))
                    own = dest;
            });
            if (own)
                return newDest(*m_core, own);
            // A named or action destination is shared or belongs to the action: the item gets its
            // own copy, so that writing never moves other links.
            pdf_obj* current = destArray(d);
            pdf_obj* array = nullptr;
            fzCall([&](fz_context* c) {
                if (current) {
                    array = pdf_copy_array(c, current);
                } else {
                    // Without a current destination the item gets the first page with XYZ and
                    // three nulls, which means position and zoom stay as they are. A document
                    // without pages gets the number 0 in place of a page.
                    array = pdf_new_array(c, doc, 5);
                    if (pdf_count_pages(c, doc) > 0)
                        pdf_array_push(c, array, pdf_lookup_page_obj(c, doc, 0));
                    else
                        pdf_array_push_int(c, array, 0);
                    pdf_array_push(c, array, PDF_NAME(XYZ));
                    pdf_array_push(c, array, PDF_NULL);
                    pdf_array_push(c, array, PDF_NULL);
                    pdf_array_push(c, array, PDF_NULL);
                }
                pdf_dict_put_drop(c, d, PDF_NAME(Dest), array);
                pdf_obj* action = pdf_dict_get(c, d, PDF_NAME(A));
                // The GoTo action is now replaced by the item's own Dest, and the two must not
                // stand together in one item. Actions of other kinds are left alone.
                if (pdf_name_eq(c, pdf_dict_get(c, action, PDF_NAME(S)), PDF_NAME(GoTo)))
                    pdf_dict_del(c, d, PDF_NAME(A));
                // The dictionary took over the reference above, so the pointer handed on is the
                // one borrowed from it.
                array = pdf_dict_get(c, d, PDF_NAME(Dest));
            });
            m_core->changed();
            return newDest(*m_core, array);
        });
    }
    SX::PDF::IPDFActions* get_Actions() override
    {
        return guarded("IOutlineItem::get_Actions", [&]() -> SX::PDF::IPDFActions* {
            DocLock lock(*m_core);
            pdf_obj* d = dict();
            pdf_obj* action = nullptr;
            fzCall([&](fz_context* c) { action = pdf_dict_get(c, d, PDF_NAME(A)); });
            return action ? actionList(*m_core, action) : nullptr;
        });
    }
    SX::ILinkItem* AsLinkItem() override
    {
        return guarded("IOutlineItem::AsLinkItem", [&]() -> SX::ILinkItem* {
            DocLock lock(*m_core);
            pdf_obj* d = dict();
            m_core->doc();
            pdf_obj* array = destArray(d);
            int page = -1;
            double x = 0, y = 0;
            std::wstring uri;
            fzCall([&](fz_context* c) {
                // Without a destination just a URI action gives a target; any other action ends as
                // a link item with an empty address.
                if (!array) {
                    pdf_obj* action = pdf_dict_get(c, d, PDF_NAME(A));
                    if (pdf_name_eq(c, pdf_dict_get(c, action, PDF_NAME(S)), PDF_NAME(URI)))
                        uri = textOf(c, pdf_dict_get(c, action, PDF_NAME(URI)));
                    return;
                }
                pdf_obj* target = pdf_array_get(c, array, 0);
                // A plain page number instead of a page object is not followed and gives the same
                // empty link item as a page that is not found.
                page = pdf_is_int(c, target) ? -1 : pageNumber(c, *m_core, target);
                if (page < 0)
                    return;
                fz_rect box;
                fz_matrix ctm;
                pageGeometry(c, target, &box, &ctm);
                // The entries after the type depend on it: FitH has its top at index 2, while FitR
                // lists left, bottom, right and top, so its top is at 5. Types not listed here,
                // such as Fit, leave both unset.
                const char* type = pdf_to_name(c, pdf_array_get(c, array, 1));
                pdf_obj* px = nullptr;
                pdf_obj* py = nullptr;
                if (!strcmp(type, "XYZ")) {
                    px = pdf_array_get(c, array, 2);
                    py = pdf_array_get(c, array, 3);
                } else if (!strcmp(type, "FitH") || !strcmp(type, "FitBH")) {
                    py = pdf_array_get(c, array, 2);
                } else if (!strcmp(type, "FitV") || !strcmp(type, "FitBV")) {
                    px = pdf_array_get(c, array, 2);
                } else if (!strcmp(type, "FitR")) {
                    px = pdf_array_get(c, array, 2);
                    py = pdf_array_get(c, array, 5);
                }
                // Unset coordinates keep the view at the page's top-left corner.
                const fz_point p = fz_transform_point(
                    fz_make_point(pdf_is_number(c, px) ? pdf_to_real(c, px) : box.x0,
                                  pdf_is_number(c, py) ? pdf_to_real(c, py) : box.y1),
                    ctm);
                // Points left of or above the page, and values that are not finite, become 0: -3.5
                // gives 0, 12 stays 12.
                x = std::isfinite(p.x) && p.x > 0 ? p.x : 0;
                y = std::isfinite(p.y) && p.y > 0 ? p.y : 0;
            });
            if (page >= 0)
                return new LinkItem(true, static_cast<unsigned>(page), x, y, std::wstring());
            return new LinkItem(false, 0, 0, 0, uri);
        });
    }

    // The wrapper of an outline key (new reference), under the mutex.
    static OutlineItemImpl* wrap(DocCore& core, int key)
    {
        OutlineState& s = stateOf(core);
        auto it = s.wrappers.find(key);
        if (it != s.wrappers.end()) {
            it->second->AddRef();
            return it->second;
        }
        auto* item = new OutlineItemImpl(core.shared_from_this(), key);
        s.wrappers[key] = item;
        return item;
    }

private:
    void detach() override
    {
        // The state is looked up without creating it, as there is nothing to take out when no
        // outline was used.
        if (!m_core->outline)
            return;
        auto& w = m_core->outline->wrappers;
        auto it = w.find(m_key);
        // RemoveChild may have taken the entry out already, and another wrapper could stand under
        // the key since, so it is erased only when it is this one.
        if (it != w.end() && it->second == this)
            w.erase(it);
    }
    // The item's dictionary, under the lock; throws when the item is gone. The root of an outline
    // that does not exist yet has none (null reads as an empty dictionary).
    pdf_obj* dict()
    {
        if (m_deleted)
            fail(SX::SxErrorInvalidUse, "the outline item was removed");
        pdf_document* doc = m_core->doc();
        pdf_obj* d = nullptr;
        if (m_key == kRootKey) {
            fzCall([&](fz_context* c) { d = rootDict(c, doc); });
            return d;
        }
        const OutlineTree& t = treeOf(*m_core);
        // Catches items that vanished by a change made elsewhere, for which m_deleted was not set.
        if (!t.parent.count(m_key))
            fail(SX::SxErrorInvalidUse, "the outline item is no longer in the outline");
        // The reference is given back at once and the pointer stays borrowed from the document's
        // object table, so callers must not drop it.
        fzCall([&](fz_context* c) { d = pdf_load_object(c, doc, m_key); pdf_drop_obj(c, d); });
        return d;
    }
    void checkEditable()
    {
        if (treeOf(*m_core).loop)
            fail(SX::SxErrorNonConform, "the outline has a loop and cannot be edited");
    }
    // A child of this item, else SxErrorInvalidParam.
    OutlineItemImpl* childOf(SX::PDF::IOutlineItem* child)
    {
        auto* item = dynamic_cast<OutlineItemImpl*>(child);
        // The owner is checked before the key is used, because the same object number can exist in
        // two documents.
        if (!item || item->owner() != m_core.get())
            fail(SX::SxErrorInvalidParam, "not an outline item of this document");
        if (item->m_deleted)
            fail(SX::SxErrorInvalidUse, "the outline item was removed");
        const OutlineTree& t = treeOf(*m_core);
        auto it = t.parent.find(item->m_key);
        if (it == t.parent.end() || it->second != m_key)
            fail(SX::SxErrorInvalidParam, "the item is not a child of this outline item");
        return item;
    }
    // A copy, so that callers can reorder it without touching the cached tree; a key without an
    // entry gives an empty list.
    std::vector<int> childrenOf(int key)
    {
        const OutlineTree& t = treeOf(*m_core);
        auto it = t.children.find(key);
        return it == t.children.end() ? std::vector<int>() : it->second;
    }
    // The item's own Dest goes before the D of a GoTo action. Null for a null dictionary, for
    // other actions and for a destination that cannot be resolved.
    pdf_obj* destArray(pdf_obj* d)
    {
        pdf_document* doc = m_core->doc();
        pdf_obj* array = nullptr;
        fzCall([&](fz_context* c) {
            pdf_obj* dest = pdf_dict_get(c, d, PDF_NAME(Dest));
            if (!dest) {
                pdf_obj* action = pdf_dict_get(c, d, PDF_NAME(A));
                if (pdf_name_eq(c, pdf_dict_get(c, action, PDF_NAME(S)), PDF_NAME(GoTo)))
                    dest = pdf_dict_get(c, action, PDF_NAME(D));
            }
            array = resolveDest(c, doc, dest);
        });
        return array;
    }
    // Writes the sibling links of the given parents' children and the counts of the whole outline.
    void relink(const std::map<int, std::vector<int>>& lists)
    {
        pdf_document* doc = m_core->doc();
        // Works on a copy with the new lists put in, as the cache still shows the outline before
        // the edit. An item just created has no entry and counts as childless.
        OutlineTree t = treeOf(*m_core);
        for (const auto& l : lists)
            t.children[l.first] = l.second;
        // Made here, not inside MuPDF's error handling, which skips destructors.
        std::vector<int> order{kRootKey};
        std::map<int, int> visible;
        fzCall([&](fz_context* c) {
            pdf_obj* root = pdf_dict_get(c, catalogOf(c, doc), PDF_NAME(Outlines));
            // For an item this makes a new reference that the caller must drop, while the root's
            // is borrowed from the catalog. That is why put and done leave the root undropped.
            auto ref = [&](int key) { return key == kRootKey ? root : pdf_new_indirect(c, doc, key, 0); };
            auto put = [&](pdf_obj* dict, pdf_obj* name, int key) {
                pdf_obj* r = ref(key);
                pdf_dict_put(c, dict, name, r);
                if (key != kRootKey)
                    pdf_drop_obj(c, r);
            };
            auto dictOf = [&](int key) { return key == kRootKey ? pdf_resolve_indirect(c, root) : pdf_load_object(c, doc, key); };
            auto done = [&](int key, pdf_obj* d) {
                if (key != kRootKey)
                    pdf_drop_obj(c, d);
            };
            for (const auto& l : lists) {
            const int parentKey = l.first;
            const std::vector<int>& kids = l.second;
            pdf_obj* parent = dictOf(parentKey);
            // An emptied parent loses both links, or it would still lead to the child that was
            // taken away.
            if (kids.empty()) {
                pdf_dict_del(c, parent, PDF_NAME(First));
                pdf_dict_del(c, parent, PDF_NAME(Last));
            } else {
                put(parent, PDF_NAME(First), kids.front());
                put(parent, PDF_NAME(Last), kids.back());
            }
            done(parentKey, parent);
            for (size_t i = 0; i < kids.size(); ++i) {
                pdf_obj* item = dictOf(kids[i]);
                put(item, PDF_NAME(Parent), parentKey);
                if (i > 0)
                    put(item, PDF_NAME(Prev), kids[i - 1]);
                else
                    pdf_dict_del(c, item, PDF_NAME(Prev));
                // The ends of the list have their outer links deleted, since an item that was
                // moved still carries those of its former place.
                if (i + 1 < kids.size())
                    put(item, PDF_NAME(Next), kids[i + 1]);
                else
                    pdf_dict_del(c, item, PDF_NAME(Next));
                done(kids[i], item);
            }
            }
            // Counts, children before parents: open items count their visible descendants, closed
            // ones the negative of what opening them would show.
            for (size_t i = 0; i < order.size(); ++i) {
                auto it = t.children.find(order[i]);
                if (it != t.children.end())
                    order.insert(order.end(), it->second.begin(), it->second.end());
            }
            // Backwards through a breadth-first order, children come before their parent, so
            // visible[k] is ready when the parent adds it up.
            for (auto it = order.rbegin(); it != order.rend(); ++it) {
                const int key = *it;
                pdf_obj* d = dictOf(key);
                // The sign of the old count is the only record of open or closed and must be read
                // before it is overwritten. An item without a count is taken as closed, so a leaf
                // that gets its first child ends with -1.
                const bool open = key == kRootKey || pdf_to_int(c, pdf_dict_get(c, d, PDF_NAME(Count))) > 0;
                int shown = 0;
                auto ch = t.children.find(key);
                // A root with open A, which has two leaves, and leaf B gets (1 + 2) + (1 + 0) = 4.
                // With A closed, A gets -2 and the root 1 + 1 = 2.
                if (ch != t.children.end())
                    for (int k : ch->second)
                        shown += 1 + visible[k];
                if (shown == 0)
                    pdf_dict_del(c, d, PDF_NAME(Count));
                else
                    pdf_dict_put_int(c, d, PDF_NAME(Count), open ? shown : -shown);
                // A closed item hides its descendants from the ancestors' counts, whatever its own
                // count says.
                visible[key] = open ? shown : 0;
                done(key, d);
            }
        });
    }

    int m_key;
    bool m_deleted = false;
};

// ---- the document's entry points

SX::PDF::IOutlineItem* DocumentImpl::get_OutlineRoot()
{
    return guarded("IDocument::get_OutlineRoot", [&]() -> SX::PDF::IOutlineItem* {
        DocLock lock(*m_core);
        m_core->doc();
        // Works for a document without an outline too: the root then has no children, and its
        // InsertChild creates the outline.
        return OutlineItemImpl::wrap(*m_core, kRootKey);
    });
}

SX::PDF::IDest* DocumentImpl::FindNamedDest(const wchar_t* name)
{
    return guarded("IDocument::FindNamedDest", [&]() -> SX::PDF::IDest* {
        if (!name)
            fail(SX::SxErrorInvalidParam, "null name");
        DocLock lock(*m_core);
        pdf_document* doc = m_core->doc();
        pdf_obj* array = nullptr;
        const std::wstring wanted(name);
        // An unknown name gives null here and a null result to the caller, not an error.
        fzCall([&](fz_context* c) { array = resolveDest(c, doc, lookupNamed(c, doc, wanted)); });
        return array ? newDest(*m_core, array) : nullptr;
    });
}

} // namespace pdfcore
