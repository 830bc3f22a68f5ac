#pragma once
// What the document, its page collection and its viewable form share of the page tree.

#include "doccore.h"
#include "navtrees.h"

#include <functional>
#include <vector>

namespace pdfcore {

// Repairs /Parent links once, and not before the file's objects can be decrypted; true when it
// repaired them now. Throws MuPDF errors.
bool repairParentsOnce(fz_context* c, DocCore& core);

// The page count the file's page tree gives, even one the file cannot hold (capped at INT_MAX), or
// -1 when it gives none (missing, not a number, negative). Throws nothing.
int countedPages(fz_context* c, pdf_document* doc);

// pdf_lookup_page_number, checked against the tree (the page at that index, listed by the node its
// /Parent names); -1 for any failure.
int lookupPage(fz_context* c, pdf_document* doc, pdf_obj* page);

// The page object at index (count, when given, receives the page count); fails out of range, or
// for a document still locked by its password.
pdf_obj* pageAt(DocCore& core, unsigned index, int* count = nullptr);

// The page map, when it is current and regular: the page operations then carry it along, so that
// a batch of them reads the tree once, not once per page.
PageMap* liveMap(DocCore& core);

// Puts page into the tree at index at (at most the count) beside the page there, or after the last
// page. False when the map (when given) cannot follow.
bool insertIntoTree(fz_context* c, DocCore& core, const PageMap* map, int at, pdf_obj* page);

// A new page object of doc (kept for the caller) that is a copy of page s of doc, with what it
// inherits: its content, resources and annotations but widgets its own, so that no edit of one
// reaches the other. Throws MuPDF errors.
pdf_obj* copyPage(fz_context* c, pdf_document* doc, pdf_obj* s);

// After a change of the page order: the labels of the count pages there were, by ranges or by page,
// changed so that each page keeps its label. Nothing for a document without labels.
void relabelRanges(DocCore& core, int count, const std::function<void(std::vector<LabelRange>&)>& change);
void relabelPages(DocCore& core, int count, const std::function<void(std::vector<PageLabel>&)>& change);
// The same after the removal of the page at index.
void relabelRemoved(DocCore& core, int count, int index);

// Resources of a page copy's own (see copyPage). Throws MuPDF errors.
pdf_obj* copyResources(fz_context* c, pdf_obj* resources);

// After a change of the tree: a new structGen, the map (current before the change) carried along
// by follow, or dropped when it cannot follow.
template <class F>
void treeChanged(DocCore& core, PageMap* map, bool follows, F follow)
{
    ++core.structGen;
    if (!map)
        return;
    if (!follows) {
        core.dropPageMap();
        return;
    }
    try {
        follow(*map);
        map->gen = core.structGen;
    } catch (...) {
        core.dropPageMap();
    }
}

// Runs a change of the tree; a failure leaves the map dropped, since the tree may be half changed.
template <class F>
void changeTree(DocCore& core, PageMap* map, F change)
{
    try {
        fzCall(change);
    } catch (...) {
        if (map)
            core.dropPageMap();
        ++core.structGen;
        throw;
    }
}

} // namespace pdfcore
