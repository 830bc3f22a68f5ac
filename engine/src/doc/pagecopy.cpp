// The copying of pages and annotations, within a document and from others.
#include "document.h"
#include "outline.h"
#include "pagetree.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace pdfcore {

namespace {

pdf_obj* copyStream(fz_context* c, pdf_document* doc, pdf_obj* stream)
{
    fz_buffer* raw = pdf_load_raw_stream(c, stream);
    pdf_obj* dict = nullptr;
    pdf_obj* copy = nullptr;
    fz_try(c)
    {
        // Direct entries (a /Resources dictionary of its own) copied too: edits add to them.
        dict = pdf_deep_copy_obj(c, pdf_resolve_indirect(c, stream));
        pdf_dict_del(c, dict, PDF_NAME(Length));
        copy = pdf_add_stream(c, doc, raw, dict, 1);
    }
    fz_always(c)
    {
        fz_drop_buffer(c, raw);
        pdf_drop_obj(c, dict);
    }
    fz_catch(c)
    {
        fz_rethrow(c);
    }
    return copy;
}

// The content of a page copy: its stream, or each stream of its array, copied.
pdf_obj* copyContents(fz_context* c, pdf_document* doc, pdf_obj* contents)
{
    if (pdf_is_stream(c, contents))
        return copyStream(c, doc, contents);
    if (!pdf_is_array(c, contents))
        return nullptr;
    const int n = pdf_array_len(c, contents);
    pdf_obj* out = pdf_new_array(c, doc, n);
    fz_try(c)
    {
        for (int i = 0; i < n; ++i) {
            pdf_obj* part = pdf_array_get(c, contents, i);
            if (pdf_is_stream(c, part))
                pdf_array_push_drop(c, out, copyStream(c, doc, part));
            else
                pdf_array_push(c, out, part);
        }
    }
    fz_catch(c)
    {
        pdf_drop_obj(c, out);
        fz_rethrow(c);
    }
    return out;
}

} // namespace

// Resources of a page copy's own: the dictionary and its kinds (/Font, /XObject, /ExtGState ...)
// are new dictionaries, so that what an edit adds reaches one page only. The fonts, images and
// forms they name stay shared: the content writer copies a form drawn from more than one place
// before it rewrites it.
pdf_obj* copyResources(fz_context* c, pdf_obj* resources)
{
    pdf_obj* out = pdf_deep_copy_obj(c, pdf_resolve_indirect(c, resources));
    fz_try(c)
    {
        const int n = pdf_dict_len(c, out);
        for (int i = 0; i < n; ++i) {
            pdf_obj* kind = pdf_dict_get_val(c, out, i);
            if (pdf_is_indirect(c, kind) && pdf_is_dict(c, kind) && !pdf_is_stream(c, kind))
                pdf_dict_put_drop(c, out, pdf_dict_get_key(c, out, i), pdf_deep_copy_obj(c, pdf_resolve_indirect(c, kind)));
        }
    }
    fz_catch(c)
    {
        pdf_drop_obj(c, out);
        fz_rethrow(c);
    }
    return out;
}

// A copy of an appearance dictionary with its streams copied: the copies must not share
// appearance streams that a later appearance update rewrites in place.
pdf_obj* copyAppearance(fz_context* c, pdf_document* doc, pdf_obj* ap)
{
    pdf_obj* out = pdf_new_dict(c, doc, 3);
    fz_try(c)
    {
        const int n = pdf_dict_len(c, ap);
        for (int i = 0; i < n; ++i) {
            pdf_obj* key = pdf_dict_get_key(c, ap, i);
            pdf_obj* val = pdf_dict_get_val(c, ap, i);
            if (pdf_is_stream(c, val)) {
                pdf_dict_put_drop(c, out, key, copyStream(c, doc, val));
            } else if (pdf_is_dict(c, val)) {
                pdf_obj* states = pdf_dict_put_dict(c, out, key, pdf_dict_len(c, val));
                const int m = pdf_dict_len(c, val);
                for (int k = 0; k < m; ++k) {
                    pdf_obj* s = pdf_dict_get_val(c, val, k);
                    if (pdf_is_stream(c, s))
                        pdf_dict_put_drop(c, states, pdf_dict_get_key(c, val, k), copyStream(c, doc, s));
                    else
                        pdf_dict_put(c, states, pdf_dict_get_key(c, val, k), s);
                }
            } else {
                pdf_dict_put(c, out, key, val);
            }
        }
    }
    fz_catch(c)
    {
        pdf_drop_obj(c, out);
        fz_rethrow(c);
    }
    return out;
}

namespace {

void copyOneAnnot(fz_context* c, pdf_document* doc, pdf_obj* a, pdf_obj* newPage, pdf_obj* out, pdf_obj* sources)
{
    if (!pdf_is_dict(c, a) || pdf_name_eq(c, pdf_dict_get(c, a, PDF_NAME(Subtype)), PDF_NAME(Widget)))
        return;
    // Direct entries copied too (/Rect, /C, /BS ...), so that no edit of one reaches the other.
    pdf_obj* copy = pdf_deep_copy_obj(c, pdf_resolve_indirect(c, a));
    fz_try(c)
    {
        pdf_dict_put(c, copy, PDF_NAME(P), newPage);
        pdf_dict_dels(c, copy, "NM");
        pdf_obj* ap = pdf_dict_get(c, a, PDF_NAME(AP));
        if (pdf_is_dict(c, ap))
            pdf_dict_put_drop(c, copy, PDF_NAME(AP), copyAppearance(c, doc, ap));
        pdf_array_push_drop(c, out, pdf_add_object(c, doc, copy));
        pdf_array_push(c, sources, a);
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

// Copies of the annotations of a page for a copy of it: popups re-linked between the copies,
// widgets left out (a field has one widget per place).
pdf_obj* copyAnnots(fz_context* c, pdf_document* doc, pdf_obj* annots, pdf_obj* newPage)
{
    const int n = pdf_array_len(c, annots);
    pdf_obj* out = pdf_new_array(c, doc, n);
    pdf_obj* sources = pdf_new_array(c, doc, n);
    fz_try(c)
    {
        for (int i = 0; i < n; ++i)
            copyOneAnnot(c, doc, pdf_array_get(c, annots, i), newPage, out, sources);
        const int m = pdf_array_len(c, out);
        for (int i = 0; i < m; ++i) {
            pdf_obj* copy = pdf_array_get(c, out, i);
            for (pdf_obj* key : {PDF_NAME(Popup), PDF_NAME(Parent), PDF_NAME(IRT)}) {
                pdf_obj* target = pdf_dict_get(c, copy, key);
                if (!target)
                    continue;
                int found = -1;
                for (int k = 0; k < m; ++k)
                    if (pdf_objcmp(c, pdf_array_get(c, sources, k), target) == 0 &&
                        pdf_to_num(c, pdf_array_get(c, sources, k)) == pdf_to_num(c, target))
                        found = k;
                if (found >= 0)
                    pdf_dict_put(c, copy, key, pdf_array_get(c, out, found));
                else if (key != PDF_NAME(IRT))
                    pdf_dict_del(c, copy, key);
            }
        }
    }
    fz_always(c)
    {
        pdf_drop_obj(c, sources);
    }
    fz_catch(c)
    {
        pdf_drop_obj(c, out);
        fz_rethrow(c);
    }
    return out;
}

} // namespace

pdf_obj* copyPage(fz_context* c, pdf_document* doc, pdf_obj* s)
{
    pdf_obj* copy = nullptr;
    pdf_obj* pageObj = nullptr;
    fz_var(copy);
    fz_var(pageObj);
    fz_try(c)
    {
        // The copy owns what edits rewrite or add to: content, resources, annotations.
        copy = pdf_deep_copy_obj(c, pdf_resolve_indirect(c, s));
        pdf_dict_del(c, copy, PDF_NAME(Parent));
        pdf_dict_del(c, copy, PDF_NAME(Annots));
        for (pdf_obj* key : {PDF_NAME(MediaBox), PDF_NAME(CropBox), PDF_NAME(Rotate)}) {
            pdf_obj* v = pdf_dict_get_inheritable(c, s, key);
            if (v)
                pdf_dict_put_drop(c, copy, key, pdf_deep_copy_obj(c, pdf_resolve_indirect(c, v)));
        }
        pdf_obj* resources = pdf_dict_get_inheritable(c, s, PDF_NAME(Resources));
        if (pdf_is_dict(c, resources))
            pdf_dict_put_drop(c, copy, PDF_NAME(Resources), copyResources(c, resources));
        pdf_obj* contents = copyContents(c, doc, pdf_dict_get(c, s, PDF_NAME(Contents)));
        if (contents)
            pdf_dict_put_drop(c, copy, PDF_NAME(Contents), contents);
        pageObj = pdf_add_object(c, doc, copy);
        pdf_obj* annots = pdf_dict_get(c, s, PDF_NAME(Annots));
        if (pdf_is_array(c, annots) && pdf_array_len(c, annots) > 0)
            pdf_dict_put_drop(c, pageObj, PDF_NAME(Annots), copyAnnots(c, doc, annots, pageObj));
    }
    fz_always(c)
    {
        pdf_drop_obj(c, copy);
    }
    fz_catch(c)
    {
        pdf_drop_obj(c, pageObj);
        fz_rethrow(c);
    }
    return pageObj;
}

SX::PDF::IPage* PagesImpl::InsertCopy(SX::PDF::IPage* source, unsigned at, unsigned)
{
    return guarded("IPages::InsertCopy", [&]() -> SX::PDF::IPage* {
        DocLock lock(m_core);
        auto* src = dynamic_cast<PageImpl*>(source);
        if (!src)
            fail(SX::SxErrorInvalidParam, "null page");
        if (src->owner() != &m_core)
            fail(SX::SxErrorInvalidParam, "page of another document");
        if (m_core.pageWrappers.find(src->num()) == m_core.pageWrappers.end())
            fail(SX::SxErrorInvalidUse, "the page was deleted");
        pdf_document* doc = m_core.doc();
        PageMap* map = liveMap(m_core);
        pdf_obj* pageObj = nullptr;
        int index = 0;
        int num = 0;
        int count = 0;
        int from = -1;
        bool follows = false;
        changeTree(m_core, map, [&](fz_context* c) {
            from = pageNumber(c, m_core, src->obj());
            fz_try(c)
            {
                count = pdf_count_pages(c, doc);
                index = std::min(static_cast<int>(std::min<unsigned>(at, 0x7fffffff)), count);
                pageObj = copyPage(c, doc, src->obj());
                num = pdf_to_num(c, pageObj);
                follows = insertIntoTree(c, m_core, map, index, pageObj);
            }
            fz_catch(c)
            {
                pdf_drop_obj(c, pageObj);
                pageObj = nullptr;
                fz_rethrow(c);
            }
        });
        treeChanged(m_core, map, follows, [&](PageMap& m) { m.insert(pageObj, num, index); });
        // The copy carries the label of its source, as it carries its printed number.
        relabelPages(m_core, count, [&](std::vector<PageLabel>& labels) {
            const PageLabel label = from >= 0 && from < static_cast<int>(labels.size()) ? labels[static_cast<size_t>(from)] : PageLabel();
            labels.insert(labels.begin() + index, label);
        });
        // The copy's content is the source's, byte for byte.
        if (m_core.shapeless.count(src->num()))
            m_core.shapeless.insert(num);
        return inserted(pageObj, index);
    });
}

namespace {

// A go-to action of an annotation (or null).
pdf_obj* goToAction(fz_context* c, pdf_obj* annot)
{
    pdf_obj* action = pdf_dict_get(c, annot, PDF_NAME(A));
    return pdf_is_dict(c, action) && pdf_name_eq(c, pdf_dict_get(c, action, PDF_NAME(S)), PDF_NAME(GoTo)) ? action : nullptr;
}

// A grafted annotation whose target within the source document is set once all pages are in.
struct GraftedLink {
    pdf_obj* copy;   // kept
    pdf_obj* source; // kept
};

void graftOneAnnot(fz_context* c, pdf_graft_map* map, pdf_document* dst, pdf_obj* a, pdf_obj* dstPage, pdf_obj* out,
                   pdf_obj* sources, std::vector<GraftedLink>& links)
{
    if (!pdf_is_dict(c, a) || pdf_name_eq(c, pdf_dict_get(c, a, PDF_NAME(Subtype)), PDF_NAME(Widget)))
        return;
    pdf_obj* shallow = pdf_copy_dict(c, a);
    pdf_obj* grafted = nullptr;
    fz_var(grafted);
    fz_try(c)
    {
        pdf_dict_del(c, shallow, PDF_NAME(P));
        pdf_dict_del(c, shallow, PDF_NAME(Popup));
        pdf_dict_del(c, shallow, PDF_NAME(Parent));
        // A target in the source, grafted, would bring the source's page and its tree along.
        const bool link = pdf_dict_get(c, a, PDF_NAME(Dest)) || goToAction(c, a);
        if (link) {
            pdf_dict_del(c, shallow, PDF_NAME(Dest));
            if (goToAction(c, a))
                pdf_dict_del(c, shallow, PDF_NAME(A));
        }
        grafted = pdf_graft_mapped_object(c, map, shallow);
        pdf_dict_put(c, grafted, PDF_NAME(P), dstPage);
        pdf_obj* added = pdf_add_object(c, dst, grafted);
        pdf_array_push_drop(c, out, added);
        pdf_array_push(c, sources, a);
        if (link) {
            links.push_back({pdf_keep_obj(c, added), nullptr});
            links.back().source = pdf_keep_obj(c, a);
        }
    }
    fz_always(c)
    {
        pdf_drop_obj(c, grafted);
        pdf_drop_obj(c, shallow);
    }
    fz_catch(c)
    {
        fz_rethrow(c);
    }
}

// The annotations of a grafted page: grafting leaves /Annots out. Each is grafted as a shallow
// copy without /P, /Popup and /Parent (else the source page tree would come along), then linked
// to the new page and its popup again. Widgets stay behind: their fields are the source's.
void graftAnnots(fz_context* c, pdf_graft_map* map, pdf_document* dst, pdf_obj* srcPage, pdf_obj* dstPage,
                 std::vector<GraftedLink>& links)
{
    pdf_obj* annots = pdf_dict_get(c, srcPage, PDF_NAME(Annots));
    const int n = pdf_array_len(c, annots);
    if (n == 0)
        return;
    pdf_obj* out = pdf_dict_put_array(c, dstPage, PDF_NAME(Annots), n);
    // The source annotations, kept in an array of their own document.
    pdf_obj* sources = pdf_new_array(c, pdf_get_bound_document(c, srcPage), n);
    fz_try(c)
    {
        for (int i = 0; i < n; ++i)
            graftOneAnnot(c, map, dst, pdf_array_get(c, annots, i), dstPage, out, sources, links);
        const int m = pdf_array_len(c, out);
        auto indexOf = [&](pdf_obj* target) {
            for (int k = 0; k < m; ++k)
                if (pdf_to_num(c, pdf_array_get(c, sources, k)) == pdf_to_num(c, target))
                    return k;
            return -1;
        };
        for (int i = 0; i < m; ++i) {
            pdf_obj* src = pdf_array_get(c, sources, i);
            for (pdf_obj* key : {PDF_NAME(Popup), PDF_NAME(Parent)}) {
                pdf_obj* target = pdf_dict_get(c, src, key);
                const int k = target ? indexOf(target) : -1;
                if (k >= 0)
                    pdf_dict_put(c, pdf_array_get(c, out, i), key, pdf_array_get(c, out, k));
            }
        }
    }
    fz_always(c)
    {
        pdf_drop_obj(c, sources);
    }
    fz_catch(c)
    {
        fz_rethrow(c);
    }
}

// The targets of the grafted links: a link into one of the inserted pages leads to its copy, by
// the same name when the name is free in the document, else by the page itself; a link elsewhere
// stays without a target. pages: the copies of the source pages from first on; added receives the
// names given to the document (the caller drops them).
void retargetLinks(fz_context* c, pdf_graft_map* map, DocCore& from, pdf_document* dst, int first,
                   const std::vector<pdf_obj*>& pages, const std::vector<GraftedLink>& links, NamePairs& added)
{
    for (const GraftedLink& link : links) {
        pdf_obj* action = goToAction(c, link.source);
        pdf_obj* dest = action ? pdf_dict_get(c, action, PDF_NAME(D)) : pdf_dict_get(c, link.source, PDF_NAME(Dest));
        pdf_obj* array = resolveDest(c, from.pdf, dest);
        pdf_obj* page = pdf_array_get(c, array, 0);
        const int index = pdf_is_dict(c, page) ? pageNumber(c, from, page) - first : -1;
        if (index < 0 || index >= static_cast<int>(pages.size()))
            continue;
        pdf_obj* target = pdf_new_array(c, dst, pdf_array_len(c, array));
        fz_var(target);
        fz_try(c)
        {
            pdf_array_push(c, target, pages[static_cast<size_t>(index)]);
            for (int i = 1, n = pdf_array_len(c, array); i < n; ++i)
                pdf_array_push_drop(c, target, pdf_graft_mapped_object(c, map, pdf_array_get(c, array, i)));
            const bool named = pdf_is_name(c, dest) || pdf_is_string(c, dest);
            if (named && !resolveDest(c, dst, dest)) {
                pdf_obj* name = pdf_is_name(c, dest) ? pdf_new_name(c, pdf_to_name(c, dest))
                                                     : pdf_new_string(c, pdf_to_str_buf(c, dest), pdf_to_str_len(c, dest));
                added.names.push_back(name);
                added.values.push_back(pdf_keep_obj(c, target));
                pdf_drop_obj(c, target);
                target = pdf_keep_obj(c, name);
            }
            if (action) {
                pdf_obj* goTo = pdf_dict_put_dict(c, link.copy, PDF_NAME(A), 2);
                pdf_dict_put(c, goTo, PDF_NAME(S), PDF_NAME(GoTo));
                pdf_dict_put(c, goTo, PDF_NAME(D), target);
            } else {
                pdf_dict_put(c, link.copy, PDF_NAME(Dest), target);
            }
        }
        fz_always(c)
        {
            pdf_drop_obj(c, target);
        }
        fz_catch(c)
        {
            fz_rethrow(c);
        }
    }
    if (!added.names.empty()) {
        pdf_obj* root = pdf_dict_get(c, pdf_trailer(c, dst), PDF_NAME(Root));
        pdf_obj* names = pdf_dict_get(c, root, PDF_NAME(Names));
        if (!pdf_is_dict(c, names))
            names = pdf_dict_put_dict(c, root, PDF_NAME(Names), 1);
        readNameTree(c, pdf_dict_get(c, names, PDF_NAME(Dests)), added);
        pdf_dict_put_drop(c, names, PDF_NAME(Dests), buildNameTree(c, dst, added));
    }
}

} // namespace

unsigned PagesImpl::InsertFrom(SX::PDF::IDocument* source, unsigned first, unsigned count, unsigned at)
{
    return guarded("IPages::InsertFrom", [&]() -> unsigned {
        auto* src = dynamic_cast<DocumentImpl*>(source);
        if (!src)
            fail(SX::SxErrorInvalidParam, "null document");
        DocCore& from = *src->core();
        if (&from == &m_core)
            fail(SX::SxErrorInvalidParam, "pages of the same document are copied with InsertCopy");
        // Both documents at once, in an order that cannot dead-lock against the reverse call.
        std::lock(m_core.mutex, from.mutex);
        std::lock_guard<std::recursive_mutex> sourceLock(from.mutex, std::adopt_lock);
        DocLock lock(m_core);
        m_core.mutex.unlock();
        from.checkOpen();
        if (!from.pdf)
            fail(SX::SxErrorOutOfRange, "the source document has no pages");
        pdf_document* dst = m_core.doc();
        int available = 0, existing = 0;
        fzCall([&](fz_context* c) {
            available = pdf_count_pages(c, from.pdf);
            existing = pdf_count_pages(c, dst);
        });
        if (first > static_cast<unsigned>(available) || count > static_cast<unsigned>(available) - first)
            fail(SX::SxErrorOutOfRange, "page range beyond the source document");
        const int index = std::min(static_cast<int>(std::min<unsigned>(at, 0x7fffffff)), existing);
        // One map for the whole call: what the pages share (fonts, images) is copied once, not once
        // per page.
        pdf_graft_map* map = nullptr;
        fzCall([&](fz_context* c) { map = pdf_new_graft_map(c, dst); });
        struct DropMap {
            pdf_graft_map* map;
            ~DropMap() { pdf_drop_graft_map(ctx(), map); }
        } dropMap{map};
        // The labels both documents give the pages, read before the pages change.
        std::vector<PageLabel> labels, sourceLabels;
        fzCall([&](fz_context* c) {
            if (!hasPageLabels(c, dst) && !hasPageLabels(c, from.pdf))
                return;
            readPageLabels(c, dst, existing, labels);
            readPageLabels(c, from.pdf, available, sourceLabels);
        });
        std::vector<pdf_obj*> copies;
        std::vector<GraftedLink> links;
        struct DropAll {
            std::vector<pdf_obj*>& copies;
            std::vector<GraftedLink>& links;
            ~DropAll()
            {
                for (pdf_obj* o : copies)
                    pdf_drop_obj(ctx(), o);
                for (GraftedLink& l : links) {
                    pdf_drop_obj(ctx(), l.copy);
                    pdf_drop_obj(ctx(), l.source);
                }
            }
        } dropAll{copies, links};
        unsigned done = 0;
        for (unsigned k = 0; k < count; ++k) {
            // Both page lists through their page maps: MuPDF's lookups and inserts walk the tree
            // from the root for every page.
            pdf_obj* srcPage = pageAt(from, first + k);
            PageMap* pages = liveMap(m_core);
            const int to = index + static_cast<int>(k);
            pdf_obj* pageObj = nullptr;
            int num = 0;
            bool follows = false;
            changeTree(m_core, pages, [&](fz_context* c) {
                pdf_obj* dict = nullptr;
                int inserted = 0;
                fz_var(dict);
                fz_var(inserted);
                fz_try(c)
                {
                    // As MuPDF grafts a page: the keys of a page, the inherited ones included.
                    dict = pdf_new_dict(c, dst, 8);
                    pdf_dict_put(c, dict, PDF_NAME(Type), PDF_NAME(Page));
                    for (pdf_obj* key : {PDF_NAME(Contents), PDF_NAME(Resources), PDF_NAME(MediaBox), PDF_NAME(CropBox),
                                         PDF_NAME(BleedBox), PDF_NAME(TrimBox), PDF_NAME(ArtBox), PDF_NAME(Rotate),
                                         PDF_NAME(UserUnit)}) {
                        const bool inheritable = key == PDF_NAME(Resources) || key == PDF_NAME(MediaBox) ||
                                                 key == PDF_NAME(CropBox) || key == PDF_NAME(Rotate);
                        pdf_obj* v = inheritable ? pdf_dict_get_inheritable(c, srcPage, key) : pdf_dict_get(c, srcPage, key);
                        if (v)
                            pdf_dict_put_drop(c, dict, key, pdf_graft_mapped_object(c, map, v));
                    }
                    pageObj = pdf_add_object(c, dst, dict);
                    num = pdf_to_num(c, pageObj);
                    follows = insertIntoTree(c, m_core, pages, to, pageObj);
                    inserted = 1;
                    graftAnnots(c, map, dst, srcPage, pageObj, links);
                }
                fz_always(c)
                {
                    pdf_drop_obj(c, dict);
                }
                fz_catch(c)
                {
                    // No page without its annotations.
                    if (inserted)
                        pdf_delete_page(c, dst, to);
                    pdf_drop_obj(c, pageObj);
                    pageObj = nullptr;
                    fz_rethrow(c);
                }
            });
            treeChanged(m_core, pages, follows, [&](PageMap& m) { m.insert(pageObj, num, to); });
            copies.push_back(pageObj);
            ++done;
            m_core.changed(SX::doc_event_new_page, to);
        }
        // The inserted pages keep their labels and the links between them; the document's pages
        // keep theirs.
        NamePairs names;
        try {
            fzCall([&](fz_context* c) { retargetLinks(c, map, from, dst, static_cast<int>(first), copies, links, names); });
        } catch (...) {
            fzCall([&](fz_context* c) { names.drop(c); });
            throw;
        }
        fzCall([&](fz_context* c) { names.drop(c); });
        if (!labels.empty() || !sourceLabels.empty()) {
            labels.insert(labels.begin() + index, sourceLabels.begin() + first, sourceLabels.begin() + first + done);
            fzCall([&](fz_context* c) { writePageLabels(c, dst, labels); });
        }
        return done;
    });
}

} // namespace pdfcore
