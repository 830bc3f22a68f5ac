#pragma once
// The page tree of a private copy of a file, regrouped so that a page is found by its index, and
// its index from its object, without walking every kid before it.

#include <mupdf/pdf.h>

#include <vector>

namespace pdfcore {

// MuPDF finds page i by walking the Kids of the tree from its root, counting pages as it goes,
// and a page's index from its object by counting the kids before it in each parent: where a node
// holds thousands of kids (files often list every page in one flat /Kids array), reading every
// page walks n²/2 kids. A copy is never written, so, given the object numbers of the file's pages
// in their order (the document read and checked its tree; the copy reads the same bytes), its
// root lists them through new nodes of at most kCopyTreeFanout kids that hold nothing but Type,
// Parent, Kids and Count. The pages keep their Parent, and inherit what they did; no page object
// is read. Their indexes by object number go to MuPDF's map for pdf_lookup_page_number
// (pdf_load_page_tree would also set the map the other way, whose lookups keep a reference they
// never drop). Nothing changes when the copy counts other than pages.size() pages, or holds few.
// Throws nothing.
// A lookup steps over about half the kids of each level, and reads every page before its own in
// the lowest node: small nodes keep both to a few dozen steps for 200,000 pages (64 took four
// times as many, a third of the whole check).
constexpr int kCopyTreeFanout = 8;
void regroupCopyPageTree(fz_context* c, pdf_document* copy, const std::vector<int>& pages);

// Page index loaded by its object number, nums holding the object number of every page of a tree
// read regular (count of them): MuPDF's forward map is lent for the call, so that pdf_load_page
// takes the page without walking the kids before it; the reference that lookup keeps and never
// drops is given back. The map must not be MuPDF's own at the time. Throws MuPDF errors.
pdf_page* loadPageByNumber(fz_context* c, pdf_document* doc, const int* nums, int count, int index);

#ifdef PDFCORE_TEST_HOOKS
// For the tests: kids MuPDF's lookups would step over to find page index in the copy's tree as it
// stands (1 for the first kid of a node), and to find its index from its object.
long long copyTreeLookupSteps(fz_context* c, pdf_document* copy, int index);
#endif

} // namespace pdfcore
