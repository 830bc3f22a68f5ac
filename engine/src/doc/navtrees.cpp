/*
 * Converts page labels and name trees between PDF objects and plain vectors. Labels are read from
 * the number tree into sorted ranges, which can be spread to one label per page, folded back or
 * shortened by a page, and are then written as a single flat tree. Name trees are flattened into
 * kept key and value pairs and rebuilt sorted, with intermediate levels once one node would hold
 * too many. Both readers go through walkTree, so a node that is its own descendant cannot loop.
 * The per-page functions are the range functions with a conversion added.
 */
#include "navtrees.h"

#include <algorithm>
#include <cstddef>
#include <set>
#include <utility>

namespace pdfcore {

namespace {

pdf_obj* catalog(fz_context* c, pdf_document* doc)
{
    return pdf_dict_get(c, pdf_trailer(c, doc), PDF_NAME(Root));
}

// The ranges of a number tree: each start page with its dictionary, by start.
std::vector<std::pair<int, pdf_obj*>> numberTreeRanges(fz_context* c, pdf_obj* root)
{
    // The dictionaries are borrowed from the document, not kept, so use the result before the tree
    // is changed.
    std::vector<std::pair<int, pdf_obj*>> out;
    walkTree(c, root, [&](pdf_obj* n) {
        pdf_obj* nums = pdf_dict_get(c, n, PDF_NAME(Nums));
        // A last key without a value is skipped.
        for (int i = 0, len = pdf_array_len(c, nums); i + 1 < len; i += 2) {
            pdf_obj* key = pdf_array_get(c, nums, i);
            pdf_obj* value = pdf_resolve_indirect(c, pdf_array_get(c, nums, i + 1));
            if (pdf_is_int(c, key) && pdf_to_int(c, key) >= 0 && pdf_is_dict(c, value))
                out.emplace_back(pdf_to_int(c, key), value);
        }
        return false;
    });
    // Stable, so that ranges with the same start stay in tree order; readLabelRanges relies on it
    // to let the later one win.
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return out;
}

int styleOf(fz_context* c, pdf_obj* range)
{
    // A missing /S reads as an empty name and ends in the default case: no style.
    const char* s = pdf_to_name(c, pdf_dict_get(c, range, PDF_NAME(S)));
    switch (s[0]) {
    case 'D':
    case 'R':
    case 'r':
    case 'A':
    case 'a':
        // Just one-letter names count: "D" gives 'D', while "Dx" gives 0.
        return s[1] ? 0 : s[0];
    default:
        return 0;
    }
}

} // namespace

bool hasPageLabels(fz_context* c, pdf_document* doc)
{
    return pdf_is_dict(c, pdf_dict_gets(c, catalog(c, doc), "PageLabels"));
}

void readLabelRanges(fz_context* c, pdf_document* doc, int count, std::vector<LabelRange>& out)
{
    out.clear();
    if (count <= 0)
        return;
    const auto ranges = numberTreeRanges(c, pdf_dict_gets(c, catalog(c, doc), "PageLabels"));
    // Pages before the first range are numbered plainly.
    if (ranges.empty() || ranges.front().first > 0)
        out.push_back({0, PageLabel()});
    for (const auto& r : ranges) {
        // The ranges are sorted, so all that follow start past the last page too.
        if (r.first >= count)
            break;
        // Two ranges with one start: the later in the tree replaces the earlier, so starts in out
        // strictly rise.
        if (!out.empty() && out.back().start == r.first)
            out.pop_back();
        PageLabel label;
        label.style = styleOf(c, r.second);
        pdf_obj* prefix = pdf_dict_get(c, r.second, PDF_NAME(P));
        if (pdf_is_string(c, prefix))
            label.prefix.assign(pdf_to_str_buf(c, prefix), pdf_to_str_len(c, prefix));
        pdf_obj* st = pdf_dict_gets(c, r.second, "St");
        // A missing, non-integer or below 1 /St counts from 1.
        label.number = pdf_is_int(c, st) && pdf_to_int(c, st) >= 1 ? pdf_to_int(c, st) : 1;
        out.push_back({r.first, label});
    }
}

void writeLabelRanges(fz_context* c, pdf_document* doc, const std::vector<LabelRange>& ranges)
{
    pdf_obj* root = catalog(c, doc);
    // No ranges means no labels: the entry itself goes, not just its contents.
    if (ranges.empty()) {
        pdf_dict_dels(c, root, "PageLabels");
        return;
    }
    pdf_obj* tree = pdf_new_dict(c, doc, 1);
    fz_try(c)
    {
        pdf_obj* nums = pdf_dict_put_array(c, tree, PDF_NAME(Nums), 8);
        const LabelRange* last = nullptr;
        for (const LabelRange& r : ranges) {
            const PageLabel& l = r.label;
            // A range that goes on with the one before is no range of its own; without a style the
            // number shows nowhere.
            if (last && l.style == last->label.style && l.prefix == last->label.prefix &&
                (l.style == 0 || l.number == last->label.number + (r.start - last->start)))
                continue;
            // The last range written, not the last one seen. With style D, starts 0, 5 and 8
            // numbered 1, 6 and 9 all compare with start 0 (1 + 8 = 9), and one range is written.
            last = &r;
            pdf_array_push_int(c, nums, static_cast<int64_t>(r.start));
            pdf_obj* range = pdf_array_push_dict(c, nums, 3);
            if (l.style) {
                const char name[2] = {static_cast<char>(l.style), 0};
                pdf_dict_put_name(c, range, PDF_NAME(S), name);
                // 1 is what a reader assumes without /St, so it is left out.
                if (l.number != 1)
                    pdf_dict_puts_drop(c, range, "St", pdf_new_int(c, std::max(1, l.number)));
            }
            if (!l.prefix.empty())
                pdf_dict_put_drop(c, range, PDF_NAME(P), pdf_new_string(c, l.prefix.data(), l.prefix.size()));
        }
        // Attached only once filled: an error while building leaves the old labels in place. The
        // catalog takes its own reference, so ours is dropped either way.
        pdf_dict_puts(c, root, "PageLabels", tree);
    }
    fz_always(c)
    {
        pdf_drop_obj(c, tree);
    }
    fz_catch(c)
    {
        fz_rethrow(c);
    }
}

void expandLabels(const std::vector<LabelRange>& ranges, int count, std::vector<PageLabel>& out)
{
    // Pages before the first range keep the default label, each with number 1. Ranges from
    // readLabelRanges start at 0 and leave no such page.
    out.assign(static_cast<size_t>(std::max(0, count)), PageLabel());
    for (size_t r = 0; r < ranges.size(); ++r) {
        const int end = std::min(count, r + 1 < ranges.size() ? ranges[r + 1].start : count);
        for (int i = ranges[r].start; i < end; ++i) {
            PageLabel& label = out[static_cast<size_t>(i)];
            label = ranges[r].label;
            // A range starting at page index 4 with number 1 gives index 6 the number 1 + 6 - 4 =
            // 3.
            label.number += i - ranges[r].start;
        }
    }
}

void compressLabels(const std::vector<PageLabel>& labels, std::vector<LabelRange>& out)
{
    out.clear();
    for (size_t i = 0; i < labels.size(); ++i) {
        const PageLabel& l = labels[i];
        if (!out.empty()) {
            const LabelRange& last = out.back();
            // Labels i, ii, iii, 1, 2 become two ranges, at 0 and 3: the page at index 4 has
            // number 2 = 1 + 4 - 3 and goes on. Without a style the number is not compared, as it
            // is not shown.
            if (l.style == last.label.style && l.prefix == last.label.prefix &&
                (l.style == 0 || l.number == last.label.number + static_cast<int>(i) - last.start))
                continue;
        }
        out.push_back({static_cast<int>(i), l});
    }
}

void eraseLabel(std::vector<LabelRange>& ranges, int count, int index)
{
    // Finds the last range starting at or before index, the one that holds the page. count is the
    // number of pages before the removal.
    size_t r = 0;
    while (r + 1 < ranges.size() && ranges[r + 1].start <= index)
        ++r;
    if (r >= ranges.size() || ranges[r].start > index)
        return;
    // Ranges from here on start one page earlier afterwards. When index is the last page of a
    // longer range, this shift alone shortens it.
    size_t shiftFrom = r + 1;
    const int end = r + 1 < ranges.size() ? ranges[r + 1].start : count;
    if (ranges[r].start < index && index < end - 1) {
        // The pages after it in the range go on from their own numbers.
        LabelRange after = ranges[r];
        // Still in the old page indices; the loop below shifts it with the rest. Removing index 2
        // from i, ii, iii, iv, 1 inserts a range at 3 with number 4, which ends at 2, and the
        // range at 4 moves to 3.
        after.start = index + 1;
        after.label.number += index + 1 - ranges[r].start;
        ranges.insert(ranges.begin() + static_cast<std::ptrdiff_t>(r + 1), after);
    } else if (ranges[r].start == index) {
        if (end - index > 1) {
            // The next page takes the range's start, with its own number.
            ++ranges[r].label.number;
        } else {
            // A range of one page vanishes, and the next one slides into slot r, so the shift has
            // to start there.
            ranges.erase(ranges.begin() + static_cast<std::ptrdiff_t>(r));
            shiftFrom = r;
        }
    }
    for (size_t k = shiftFrom; k < ranges.size(); ++k)
        --ranges[k].start;
}

void readPageLabels(fz_context* c, pdf_document* doc, int count, std::vector<PageLabel>& out)
{
    std::vector<LabelRange> ranges;
    readLabelRanges(c, doc, count, ranges);
    expandLabels(ranges, count, out);
}

void writePageLabels(fz_context* c, pdf_document* doc, const std::vector<PageLabel>& labels)
{
    std::vector<LabelRange> ranges;
    compressLabels(labels, ranges);
    writeLabelRanges(c, doc, ranges);
}

// Gives back the references readNameTree took. There is no destructor to do it, as a context is
// needed, so the owner must call this; a second call finds nothing left.
void NamePairs::drop(fz_context* c)
{
    for (pdf_obj* o : names)
        pdf_drop_obj(c, o);
    for (pdf_obj* o : values)
        pdf_drop_obj(c, o);
    names.clear();
    values.clear();
}

std::string nameKey(fz_context* c, pdf_obj* name)
{
    // Taken by length, since a PDF string may hold zero bytes. The string (A) and the name /A give
    // the same key, so buildNameTree treats them as duplicates.
    if (pdf_is_string(c, name))
        return std::string(pdf_to_str_buf(c, name), pdf_to_str_len(c, name));
    return pdf_to_name(c, name);
}

void readNameTree(fz_context* c, pdf_obj* node, NamePairs& out)
{
    walkTree(c, node, [&](pdf_obj* n) {
        pdf_obj* names = pdf_dict_get(c, n, PDF_NAME(Names));
        for (int i = 0, len = pdf_array_len(c, names); i + 1 < len; i += 2) {
            pdf_obj* key = pdf_array_get(c, names, i);
            if (!pdf_is_string(c, key) && !pdf_is_name(c, key))
                continue;
            out.names.push_back(pdf_keep_obj(c, key));
            // Kept unresolved: a value that is an indirect reference stays one in the rebuilt
            // tree.
            out.values.push_back(pdf_keep_obj(c, pdf_array_get(c, names, i + 1)));
        }
        return false;
    });
}

pdf_obj* buildNameTree(fz_context* c, pdf_document* doc, const NamePairs& pairs)
{
    const size_t n = pairs.names.size();
    std::vector<std::pair<std::string, size_t>> order;
    order.reserve(n);
    for (size_t i = 0; i < n; ++i)
        order.emplace_back(nameKey(c, pairs.names[i]), i);
    // Sorted by bytes, as lookups in a name tree expect. Stable, so that of equal names the first
    // read comes first and survives the unique below.
    std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    // A name once: the first in the tree's order.
    order.erase(std::unique(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first == b.first; }),
                order.end());
    if (order.empty())
        return nullptr;
    const size_t fan = 64;
    // Few enough for a lone root holding /Names itself, which needs no /Limits.
    if (order.size() <= fan) {
        pdf_obj* root = pdf_new_dict(c, doc, 1);
        fz_try(c)
        {
            pdf_obj* names = pdf_dict_put_array(c, root, PDF_NAME(Names), static_cast<int>(2 * order.size()));
            for (const auto& o : order) {
                pdf_array_push(c, names, pairs.names[o.second]);
                pdf_array_push(c, names, pairs.values[o.second]);
            }
        }
        fz_catch(c)
        {
            pdf_drop_obj(c, root);
            fz_rethrow(c);
        }
        return root;
    }
    // Nodes of one level: each with its first and last name.
    struct Node {
        // Owned by the level until its parent holds it; first and last are borrowed from pairs.
        pdf_obj* obj;
        pdf_obj* first;
        pdf_obj* last;
    };
    std::vector<Node> level;
    std::vector<Node> up;
    pdf_obj* root = nullptr;
    // root is set inside the try and read in the catch; without this its value could be lost in
    // the jump.
    fz_var(root);
    fz_try(c)
    {
        auto limits = [&](pdf_obj* dict, pdf_obj* first, pdf_obj* last) {
            pdf_obj* l = pdf_dict_put_array(c, dict, PDF_NAME(Limits), 2);
            pdf_array_push(c, l, first);
            pdf_array_push(c, l, last);
        };
        for (size_t i = 0; i < order.size(); i += fan) {
            const size_t end = std::min(order.size(), i + fan);
            pdf_obj* leaf = pdf_add_new_dict(c, doc, 2);
            // Listed before it is filled, so that an error further on still drops it in the always
            // block.
            level.push_back({leaf, pairs.names[order[i].second], pairs.names[order[end - 1].second]});
            pdf_obj* names = pdf_dict_put_array(c, leaf, PDF_NAME(Names), static_cast<int>(2 * (end - i)));
            for (size_t k = i; k < end; ++k) {
                pdf_array_push(c, names, pairs.names[order[k].second]);
                pdf_array_push(c, names, pairs.values[order[k].second]);
            }
            limits(leaf, level.back().first, level.back().last);
        }
        // Groups nodes by 64 until the root can hold them: 10000 names make 157 leaves, then 3
        // nodes, then the root.
        while (level.size() > fan) {
            up.clear();
            for (size_t i = 0; i < level.size(); i += fan) {
                const size_t end = std::min(level.size(), i + fan);
                pdf_obj* node = pdf_add_new_dict(c, doc, 2);
                up.push_back({node, level[i].first, level[end - 1].last});
                pdf_obj* kids = pdf_dict_put_array(c, node, PDF_NAME(Kids), static_cast<int>(end - i));
                for (size_t k = i; k < end; ++k) {
                    pdf_array_push(c, kids, level[k].obj);
                    pdf_drop_obj(c, level[k].obj);
                    // The parent's array holds it now; null keeps the always block from dropping
                    // it twice.
                    level[k].obj = nullptr;
                }
                limits(node, up.back().first, up.back().last);
            }
            level.swap(up);
        }
        root = pdf_new_dict(c, doc, 1);
        pdf_obj* kids = pdf_dict_put_array(c, root, PDF_NAME(Kids), static_cast<int>(level.size()));
        for (Node& node : level)
            pdf_array_push(c, kids, node.obj);
    }
    fz_always(c)
    {
        for (Node& node : level)
            pdf_drop_obj(c, node.obj);
    }
    fz_catch(c)
    {
        pdf_drop_obj(c, root);
        fz_rethrow(c);
    }
    // The caller owns the root, a direct dictionary; pairs keeps its own references and still has
    // to be dropped.
    return root;
}

} // namespace pdfcore
