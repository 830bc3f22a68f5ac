#pragma once
// What makes pages navigable besides the page tree: their labels (the /PageLabels number tree) and
// the named destinations (the /Names /Dests tree). Both follow the pages when pages are removed,
// inserted or moved. All inside fzCall.

#include <mupdf/pdf.h>

#include <set>
#include <string>
#include <vector>

namespace pdfcore {

// The label of one page: a numbering style ('D', 'R', 'r', 'A', 'a', or 0 for none), a prefix
// (the bytes of the PDF string) and the number the style writes.
struct PageLabel {
    int style = 'D';
    std::string prefix;
    int number = 1;
    bool operator==(const PageLabel& o) const { return style == o.style && prefix == o.prefix && number == o.number; }
};

// Labels by ranges: the label of each range's first page; a range reaches to the next one's start.
struct LabelRange {
    int start = 0;
    PageLabel label;
};

// Whether the document has a /PageLabels tree.
bool hasPageLabels(fz_context* c, pdf_document* doc);
// The label of each of count pages; plain page numbers where the document says nothing.
void readPageLabels(fz_context* c, pdf_document* doc, int count, std::vector<PageLabel>& out);
// Replaces the document's /PageLabels by the fewest ranges that give these labels.
void writePageLabels(fz_context* c, pdf_document* doc, const std::vector<PageLabel>& labels);
// The same by ranges: the first starting at 0, none at or past count; ranges that go on with the
// one before are written as one.
void readLabelRanges(fz_context* c, pdf_document* doc, int count, std::vector<LabelRange>& out);
void writeLabelRanges(fz_context* c, pdf_document* doc, const std::vector<LabelRange>& ranges);
// Between the two forms.
void expandLabels(const std::vector<LabelRange>& ranges, int count, std::vector<PageLabel>& out);
void compressLabels(const std::vector<PageLabel>& labels, std::vector<LabelRange>& out);
// The ranges of count pages without page index, the others keeping their labels. No MuPDF call.
void eraseLabel(std::vector<LabelRange>& ranges, int count, int index);

// Each node of the name or number tree under root once, a node before its kids, in the tree's
// order, up to 100000 nodes; visit(node) answers true to stop there. Inside fzCall.
template <class Visit>
void walkTree(fz_context* c, pdf_obj* root, Visit visit)
{
    std::set<pdf_obj*> seen;
    std::vector<pdf_obj*> stack{root};
    while (!stack.empty()) {
        pdf_obj* n = pdf_resolve_indirect(c, stack.back());
        stack.pop_back();
        if (!pdf_is_dict(c, n) || !seen.insert(n).second || seen.size() > 100000)
            continue;
        if (visit(n))
            return;
        pdf_obj* kids = pdf_dict_get(c, n, PDF_NAME(Kids));
        for (int i = pdf_array_len(c, kids) - 1; i >= 0; --i)
            stack.push_back(pdf_array_get(c, kids, i));
    }
}

// A name tree as its sorted name / value pairs: the keys (strings or names) and values as they are.
struct NamePairs {
    std::vector<pdf_obj*> names; // kept
    std::vector<pdf_obj*> values; // kept
    NamePairs() = default;
    NamePairs(const NamePairs&) = delete;
    NamePairs& operator=(const NamePairs&) = delete;
    void drop(fz_context* c);
};
// The pairs of the tree under node, each node once, in the tree's order.
void readNameTree(fz_context* c, pdf_obj* node, NamePairs& out);
// A name tree of these pairs (sorted by name, a name once), with true /Limits on every node below
// the root; null when there is none.
pdf_obj* buildNameTree(fz_context* c, pdf_document* doc, const NamePairs& pairs);
// The bytes a name tree sorts a key by.
std::string nameKey(fz_context* c, pdf_obj* name);

} // namespace pdfcore
