// How a text object's characters are placed (one after another, wrapped, or shaped by script and
// direction), their boxes, and the operators that write the object again.

#include "contenttext.h"

#include "../annot/textstyle.h"
#include "../doc/doccore.h"
#include "../fonts/fontembed.h"
#include "../fonts/shaping.h"
#include "../core/context.h"
#include "../core/error.h"

#include <algorithm>
#include <cmath>
#include <cwctype>
#include <functional>
#include <map>

namespace pdfcore {

namespace {

// The name of the font in the resources the text is written with; added when missing.
std::string fontResource(EmitContext& e, const FontRef& font, std::map<const FontRef*, std::string>& names)
{
    const auto it = names.find(&font);
    if (it != names.end())
        return it->second;
    const std::string name = resourceName(e.ctx, e.doc, e.resources, PDF_NAME(Font), "SxF", font.dict);
    names[&font] = name;
    return name;
}

// The face a line is shaped with first: the installed face of its first character's run, with
// that run's weight and slant.
struct ShapingFace {
    FontHandle run;
    const FaceInfo* preferred = nullptr;
    int weight = 400;
    bool italic = false;
};

ShapingFace shapingFace(const StyleData& d)
{
    ShapingFace f;
    f.run = d.runFont ? d.runFont : d.font;
    if (!f.run)
        return f;
    const FaceWanted wanted = faceWantedFor(*f.run);
    f.weight = std::max(100, std::min(900, wanted.weight));
    f.italic = wanted.italic;
    if (f.run->added && !f.run->face.file.empty())
        f.preferred = &f.run->face;
    return f;
}

// Text space units per unit of font size along the baseline.
double unitOf(const StyleData& d)
{
    const double u = std::fabs(d.size) * d.scale;
    return u > 0 ? u : 1.0;
}

void clearShaping(TextChar& c)
{
    c.shaped = false;
    c.rtl = false;
    c.cluster = 0;
    c.drawn.clear();
}


// The pen positions of a shaped line's visible glyphs from x on (an invisible part lies over its
// ligature), each glyph at the size of the character it stands for.
struct ShapedPens {
    ShapedPens(const ShapedLine& shaped, double x, std::function<double(const ShapedGlyph&)> unitAt)
        : shaped(shaped), x(x), unitAt(std::move(unitAt)), at(shaped.glyphs.size())
    {
        end = x;
        for (size_t gi = 0; gi < shaped.glyphs.size(); ++gi)
            if (!shaped.glyphs[gi].invisible) {
                pens.push_back(gi);
                at[gi] = end;
                end += shaped.glyphs[gi].advance * this->unitAt(shaped.glyphs[gi]);
            }
        for (size_t gi = 0; gi < shaped.glyphs.size(); ++gi)
            if (shaped.glyphs[gi].invisible)
                at[gi] = place(shaped.glyphs[gi].x);
    }

    // A place on the shaped line (per unit of font size) in object space.
    double place(double u) const
    {
        if (pens.empty())
            return x;
        size_t k = 0;
        while (k + 1 < pens.size() && shaped.glyphs[pens[k + 1]].x <= u + 1e-9)
            ++k;
        const ShapedGlyph& g = shaped.glyphs[pens[k]];
        return at[pens[k]] + (u - g.x) * unitAt(g);
    }

    const ShapedLine& shaped;
    const double x;
    const std::function<double(const ShapedGlyph&)> unitAt;
    std::vector<size_t> pens;
    std::vector<double> at; // by glyph
    double end = 0;         // the pen after the last glyph
};

// The glyphs (members) of the cluster of count characters at first of line, each with the
// character of the cluster it goes to, in logical order: a right-to-left ligature's invisible
// parts each carry one of its characters, the visible glyphs go to the characters the parts do
// not carry, in order, and glyphs beyond them to the last one. visibleCount: the visible glyphs.
std::vector<std::pair<size_t, size_t>> clusterOwners(const ShapedLine& shaped, const std::vector<size_t>& members,
                                                     const std::wstring& line, size_t first, size_t count,
                                                     size_t* visibleCount)
{
    std::vector<size_t> visible, parts;
    for (size_t gi : members)
        (shaped.glyphs[gi].invisible ? parts : visible).push_back(gi);
    if (shaped.glyphs[members.front()].rtl)
        std::reverse(visible.begin(), visible.end());
    std::vector<bool> carried(count, false);
    std::vector<std::pair<size_t, size_t>> owners; // glyph, character of the cluster
    for (size_t gi : parts) {
        const std::wstring& t = shaped.glyphs[gi].text;
        size_t k = 0;
        while (k < count && (carried[k] || t.empty() || line[first + k] != t[0]))
            ++k;
        if (k == count)
            continue;
        carried[k] = true;
        owners.emplace_back(gi, k);
    }
    std::vector<size_t> rest;
    for (size_t k = 0; k < count; ++k)
        if (!carried[k])
            rest.push_back(k);
    if (rest.empty())
        rest.push_back(count - 1);
    for (size_t j = 0; j < visible.size(); ++j)
        owners.emplace_back(visible[j], rest[std::min(j, rest.size() - 1)]);
    std::stable_sort(owners.begin(), owners.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    *visibleCount = visible.size();
    return owners;
}

// A text object's operators: the text state set only where it changes, a run of characters of
// one style placed one after another in one show.
class TextRunWriter {
public:
    TextRunWriter(EmitContext& e, bool yDown) : e(e), axes(yDown ? "1 0 0 -1 " : "1 0 0 1 ") {}

    std::string out = "BT\n";

    void closeRun()
    {
        if (open)
            out += "> Tj\n";
        open = false;
    }

    // One glyph at its own place.
    void glyph(const StyleData& d, const FontHandle& runFont, double rise, int render, double x, double y,
               const std::string& code)
    {
        closeRun();
        setState(d, runFont, rise, render);
        out += axes + num(x) + " " + num(y) + " Tm\n" +
               hexString(reinterpret_cast<const unsigned char*>(code.data()), code.size()) + " Tj\n";
    }

    // A character of style d, in the run of the one before it when it follows it on its line.
    void character(const StyleData& d, const TextChar& c)
    {
        const bool sameRun = open && cur && (cur == &d || sameStyle(*cur, d)) && std::fabs(c.x - nextX) < 1e-4 &&
                             std::fabs(c.y - runY) < 1e-4;
        if (!sameRun) {
            closeRun();
            setState(d, d.font, d.rise, d.render);
            out += axes + num(c.x) + " " + num(c.y) + " Tm\n<";
            open = true;
            cur = &d;
            runY = c.y;
        }
        static const char* hex = "0123456789ABCDEF";
        for (char b : c.code) {
            const auto u = static_cast<unsigned char>(b);
            out.push_back(hex[u >> 4]);
            out.push_back(hex[u & 15]);
        }
        nextX = c.x + c.advance;
    }

private:
    // The text state of a style drawn in runFont, raised by rise, in a render mode.
    void setState(const StyleData& d, const FontHandle& runFont, double rise, int render)
    {
        if (font != runFont.get() || size != d.size) {
            out += "/" + fontResource(e, *runFont, names) + " " + num(d.size) + " Tf\n";
            font = runFont.get();
            size = d.size;
        }
        if (tc != d.charSpace)
            out += num(tc = d.charSpace) + " Tc\n";
        if (tw != d.wordSpace)
            out += num(tw = d.wordSpace) + " Tw\n";
        if (tz != d.scale)
            out += num((tz = d.scale) * 100) + " Tz\n";
        if (tl != d.leading)
            out += num(tl = d.leading) + " TL\n";
        if (ts != rise)
            out += num(ts = rise) + " Ts\n";
        if (tr != render)
            out += std::to_string(tr = render) + " Tr\n";
        if (!colourSet || !samePaint(fill, d.fill))
            out += paintOperators(fill = d.fill, false);
        if (strokes(d.render) && (!colourSet || !samePaint(stroke, d.stroke)))
            out += paintOperators(stroke = d.stroke, true);
        if (strokes(d.render) && lineWidth != d.pen.width)
            out += num(lineWidth = d.pen.width) + " w\n";
        colourSet = true;
    }

    EmitContext& e;
    const std::string axes;
    std::map<const FontRef*, std::string> names;
    const StyleData* cur = nullptr;
    bool open = false;
    double nextX = 0, runY = 0;
    // BT keeps the text state of what came before: the first run sets all of it.
    double tc = std::nan(""), tw = std::nan(""), tz = std::nan(""), tl = std::nan(""), ts = std::nan("");
    int tr = -1;
    double lineWidth = std::nan("");
    const FontRef* font = nullptr;
    double size = 0;
    Paint fill, stroke;
    bool colourSet = false;
};

} // namespace

double TextObject::advanceOf(size_t i) const
{
    const TextChar& c = chars[i];
    if (c.ch == L'\r')
        return 0;
    if (c.synthetic || c.code.empty())
        return c.synthetic ? c.advance : 0;
    const StyleData& d = *styles[i]->data();
    double w = d.font ? codeAdvance(ctx(), *d.font, c.code) * d.size : 0;
    w += d.charSpace;
    if (c.code.size() == 1 && c.code[0] == ' ')
        w += d.wordSpace;
    return w * d.scale;
}

double TextObject::leadingAt(size_t i) const
{
    const ContentTextStyle* s = i < styles.size() ? styles[i] : !styles.empty() ? styles.back() : m_default;
    if (!s)
        return 1.2 * 12;
    const StyleData& d = *s->data();
    if (d.leading > 0)
        return d.leading;
    // The largest size on the line starting at i.
    double size = std::fabs(d.size);
    for (size_t k = i; k < chars.size() && chars[k].ch != L'\r'; ++k)
        size = std::max(size, std::fabs(styles[k]->data()->size));
    return 1.2 * size;
}

void TextObject::relayout(size_t from)
{
    if (laidOut) {
        layoutAll();
        updateBoxes();
        return;
    }
    const double down = yDown ? 1 : -1;
    // A shaped line is laid out again as a whole from its left end.
    const bool shaping = doc && needsShaping(text);
    double left = 0;
    if (shaping) {
        from = 0;
        for (const TextChar& c : chars)
            left = std::min(left, c.x);
    }
    for (size_t i = from; i < chars.size(); ++i) {
        TextChar& c = chars[i];
        clearShaping(c);
        c.advance = advanceOf(i);
        if (i == 0) {
            c.x = 0;
            c.y = 0;
            continue;
        }
        const TextChar& prev = chars[i - 1];
        if (prev.ch == L'\r') {
            c.x = 0;
            c.y = prev.y + down * leadingAt(i);
        } else {
            c.x = prev.x + prev.advance;
            c.y = prev.y;
        }
    }
    if (!shaping)
        keepJustifiedPlaces();
    for (size_t b = 0; shaping && b < chars.size();) {
        size_t e = b;
        while (e < chars.size() && chars[e].ch != L'\r')
            ++e;
        e = std::min(e + 1, chars.size());
        placeShaped(b, e, b == 0 ? left : 0, chars[b].y);
        b = e;
    }
    keepRightEnd();
    updateBoxes();
}

namespace {

// The ends of a line's glyphs on its baseline, in object space; false for a line without glyphs.
bool glyphEnds(const std::vector<TextChar>& line, double* left, double* right)
{
    *left = 1e300;
    *right = -1e300;
    for (const TextChar& c : line)
        if ((!c.code.empty() && !c.invisible) || c.shaped) {
            *left = std::min(*left, c.x);
            *right = std::max(*right, c.x + c.advance);
        }
    return *left <= *right;
}

bool justified(const std::vector<TextChar>& chars, const std::vector<std::shared_ptr<const StyleData>>& styles);

} // namespace

// A line read from the content keeps its right end where it was when an edit grows or shrinks
// it: a line set right-aligned, and one another writer set right to left (its first strong
// character is). Lines this engine wrote right to left (each shaped glyph shown on its own)
// start at their origin, as when they were typed; other writers show such lines in runs of glyphs.
void TextObject::keepRightEnd()
{
    const ReadLine* read = m_read.get();
    if (!read || laidOut || read->laidOut || read->chars.empty() || chars.empty() || text.find(L'\r') != std::wstring::npos)
        return;
    bool keep = rightAligned;
    const OpRecord* r = record();
    if (!keep && visualOrder && r && !r->shows.empty()) {
        size_t glyphs = 0;
        for (const TextChar& c : read->chars)
            glyphs += c.code.empty() ? 0 : 1;
        for (const wchar_t ch : text) {
            if (strongRightToLeft(ch)) {
                keep = glyphs >= 2 * r->shows.size();
                break;
            }
            if (std::iswalpha(static_cast<wint_t>(ch)))
                break;
        }
    }
    double wasLeft = 0, was = 0, nowLeft = 0, now = 0;
    if (!keep || !glyphEnds(read->chars, &wasLeft, &was) || !glyphEnds(chars, &nowLeft, &now) || std::fabs(was - now) < 1e-6)
        return;
    // The line's start to a thousandth of a point: the same text lands on the same place whatever
    // edits (and the rounding of the positions each one read) led to it.
    const double by = std::round((nowLeft + was - now) * 1000) / 1000 - nowLeft;
    for (TextChar& c : chars) {
        c.x += by;
        for (PlacedGlyph& g : c.drawn)
            g.x += by;
    }
}

namespace {

// A read line as the page shows it: its glyphs' ends along its baseline and where the baseline
// lies across it, in page space.
struct PlacedLine {
    TextObject* line = nullptr;
    double dx = 1, dy = 0;      // the baseline's direction
    double left = 0, right = 0; // along it
    double across = 0;
    double height = 0; // its font size, in page space
    bool bothEnds = false; // a line near it starts and ends where it does
};

void readLines(ObjectCollection& objects, std::vector<PlacedLine>* out)
{
    for (ObjectNode* n : objects.nodes()) {
        if (n->type == SX::rich_type_group) {
            readLines(*n->children(), out);
            continue;
        }
        if (n->type != SX::rich_type_text)
            continue;
        auto* t = static_cast<TextObject*>(n);
        double l = 0, r = 0;
        if (t->laidOut || t->text.find(L'\r') != std::wstring::npos || !glyphEnds(t->chars, &l, &r))
            continue;
        const SX::sx_matrix m = t->transform();
        const SX::sx_point o = transform(m, SX::sx_point{0, 0}), x = transform(m, SX::sx_point{1, 0}),
                           y = transform(m, SX::sx_point{0, 1});
        double dx = x.x - o.x, dy = x.y - o.y;
        const double unit = std::hypot(dx, dy);
        if (unit < 1e-9)
            continue;
        dx /= unit;
        dy /= unit;
        const SX::sx_point a = transform(m, SX::sx_point{l, 0}), b = transform(m, SX::sx_point{r, 0});
        PlacedLine p{t, dx, dy, a.x * dx + a.y * dy, b.x * dx + b.y * dy, o.x * dy - o.y * dx,
                     std::fabs(t->fontSize) * std::hypot(y.x - o.x, y.y - o.y)};
        if (p.right > p.left && p.height > 0)
            out->push_back(p);
    }
}

} // namespace

// A line is right-aligned when its right end is where a line above or below it ends while their
// left ends differ, or where the text block ends (a right edge two other lines share) while it
// starts elsewhere than the block. Not when a line near it starts where it starts without ending
// there too (as the lines of a left-aligned paragraph do), nor when it or a line sharing its end
// shares both ends with one (the lines of a justified paragraph, its first line indented, spaced
// word by word); lines justified by their spacing keep their places by it instead.
void TextObject::markRightAligned(ObjectCollection& objects)
{
    std::vector<PlacedLine> all;
    readLines(objects, &all);
    const auto tolerance = [](const PlacedLine& a) { return std::max(0.5, 0.04 * a.height); };
    // Lines of one direction at a time, in order across it: only those a few lines away are compared.
    std::vector<bool> done(all.size(), false);
    for (size_t first = 0; first < all.size(); ++first) {
        if (done[first])
            continue;
        std::vector<PlacedLine*> lines;
        for (size_t i = first; i < all.size(); ++i)
            if (!done[i] && all[i].dx * all[first].dx + all[i].dy * all[first].dy > 0.9999) {
                done[i] = true;
                lines.push_back(&all[i]);
            }
        std::sort(lines.begin(), lines.end(), [](const PlacedLine* a, const PlacedLine* b) { return a->across < b->across; });
        double blockLeft = 1e300, blockRight = -1e300, tallest = 0;
        for (const PlacedLine* l : lines) {
            blockLeft = std::min(blockLeft, l->left);
            blockRight = std::max(blockRight, l->right);
            tallest = std::max(tallest, l->height);
        }
        std::vector<double> rights;
        for (const PlacedLine* l : lines)
            rights.push_back(l->right);
        std::sort(rights.begin(), rights.end());
        // Calls f with each line near line i: above or below it, a few lines at most, overlapping it along.
        const auto nearLines = [&](size_t i, const auto& f) {
            const PlacedLine& l = *lines[i];
            const auto near = [&](const PlacedLine& o) {
                const double gap = std::fabs(o.across - l.across);
                return gap > 0.5 * std::min(l.height, o.height) && gap <= 3 * std::max(l.height, o.height) &&
                       std::max(l.left, o.left) < std::min(l.right, o.right);
            };
            for (size_t j = i; j-- > 0 && l.across - lines[j]->across <= 3 * tallest;)
                if (near(*lines[j]))
                    f(*lines[j]);
            for (size_t j = i + 1; j < lines.size() && lines[j]->across - l.across <= 3 * tallest; ++j)
                if (near(*lines[j]))
                    f(*lines[j]);
        };
        const auto sameEnd = [&](const PlacedLine& l, double a, double b) { return std::fabs(a - b) <= tolerance(l); };
        for (size_t i = 0; i < lines.size(); ++i) {
            PlacedLine& l = *lines[i];
            nearLines(i, [&](const PlacedLine& o) {
                if (sameEnd(l, o.left, l.left) && sameEnd(l, o.right, l.right))
                    l.bothEnds = true;
            });
        }
        for (size_t i = 0; i < lines.size(); ++i) {
            PlacedLine& l = *lines[i];
            const double tol = tolerance(l);
            l.line->rightAligned = false;
            if (l.bothEnds || (l.line->m_read && justified(l.line->m_read->chars, l.line->m_read->styles)))
                continue;
            bool sharesRight = false, sharesLeftOnly = false, besideJustified = false;
            nearLines(i, [&](const PlacedLine& o) {
                const bool right = sameEnd(l, o.right, l.right), left = sameEnd(l, o.left, l.left);
                if (right && o.bothEnds)
                    besideJustified = true;
                else if (right && !left && std::fabs(o.left - l.left) > 2 * tol)
                    sharesRight = true;
                if (left && !right)
                    sharesLeftOnly = true;
            });
            // Other lines ending at the block's right edge.
            const auto from = std::lower_bound(rights.begin(), rights.end(), blockRight - tol);
            const long atBlockRight = long(rights.end() - from) - (l.right >= blockRight - tol ? 1 : 0);
            const bool atBlockEnd = atBlockRight >= 2 && l.right >= blockRight - tol && l.left - blockLeft > 2 * tol;
            l.line->rightAligned = (sharesRight || atBlockEnd) && !sharesLeftOnly && !besideJustified;
        }
    }
}

namespace {

bool sameRead(const TextChar& a, const TextChar& b)
{
    return a.ch == b.ch && a.code == b.code && a.synthetic == b.synthetic;
}

// A line set justified: spaces widened by word spacing or by gaps its producer put after them.
bool justified(const std::vector<TextChar>& chars, const std::vector<std::shared_ptr<const StyleData>>& styles)
{
    for (size_t i = 0; i < chars.size(); ++i) {
        if (chars[i].ch != L' ' || chars[i].synthetic)
            continue;
        const StyleData& d = *styles[i];
        if (std::fabs(d.wordSpace) > 1e-3)
            return true;
        if (i + 1 < chars.size()) {
            const double gap = chars[i + 1].x - (chars[i].x + chars[i].advance);
            if (std::fabs(gap) > 0.05 * std::fabs(d.size))
                return true;
        }
    }
    return false;
}

} // namespace

// In a justified line read from the content, the words after an edit stay where they were, and
// the characters typed are drawn to the width of those they replaced (within half to twice their
// own width; beyond that the words after them move by the difference, keeping their spacing).
void TextObject::keepJustifiedPlaces()
{
    const ReadLine* read = m_read.get();
    if (!read || read->laidOut || text.find(L'\r') != std::wstring::npos)
        return;
    const std::vector<TextChar>& was = read->chars;
    const size_t n = chars.size(), m = was.size();
    size_t before = 0;
    while (before < n && before < m && sameRead(chars[before], was[before]))
        ++before;
    size_t after = 0;
    while (after < n - before && after < m - before && sameRead(chars[n - 1 - after], was[m - 1 - after]))
        ++after;
    if ((before == n && before == m) || after == 0 || !justified(was, read->styles))
        return;
    const double from = before < m ? was[before].x : was[m - 1].x + was[m - 1].advance;
    const double to = was[m - after].x;
    double natural = 0;
    for (size_t i = before; i < n - after; ++i)
        natural += chars[i].advance;
    double shift = 0;
    if (natural > 0 && to > from) {
        const double k = (to - from) / natural;
        if (k >= 0.5 && k <= 2) {
            if (std::fabs(k - 1) > 1e-4) {
                // One scaled style per style of the typed characters.
                std::vector<std::pair<ContentTextStyle*, ContentTextStyle*>> scaled;
                for (size_t i = before; i < n - after; ++i) {
                    ContentTextStyle* own = styles[i];
                    auto it = std::find_if(scaled.begin(), scaled.end(), [own](const auto& p) { return p.first == own; });
                    if (it == scaled.end()) {
                        auto data = std::make_shared<StyleData>(*own->data());
                        data->scale *= k;
                        scaled.emplace_back(own, new ContentTextStyle(data, this));
                        it = scaled.end() - 1;
                    }
                    setCharStyle(i, it->second);
                    chars[i].advance = advanceOf(i);
                }
                for (auto& p : scaled)
                    p.second->Release();
            }
        } else {
            shift = natural - (to - from);
        }
    } else {
        shift = natural - (to - from);
    }
    double x = from;
    for (size_t i = before; i < n - after; ++i) {
        chars[i].x = x;
        x += chars[i].advance;
    }
    for (size_t k = 0; k < after; ++k) {
        chars[n - after + k].x = was[m - after + k].x + shift;
        chars[n - after + k].y = was[m - after + k].y;
    }
}

void TextObject::layoutAll()
{
    struct Line {
        size_t begin, end; // end exclusive; a "\r" ends the line it is on
        double width;
    };
    std::vector<Line> lines;
    const size_t n = chars.size();
    for (size_t i = 0; i < n; ++i) {
        clearShaping(chars[i]);
        chars[i].advance = advanceOf(i);
    }
    // A shaped paragraph breaks by the advances of its glyphs.
    for (size_t b = 0; doc && b < n && needsShaping(text);) {
        size_t e = b;
        while (e < n && chars[e].ch != L'\r')
            ++e;
        const std::wstring para = text.substr(b, e - b);
        if (needsShaping(para)) {
            const ShapingFace face = shapingFace(*styles[b]->data());
            const std::vector<double> adv =
                shapedAdvances(para, face.preferred, face.weight, face.italic,
                               [&](size_t k) { return chars[b + k].advance / unitOf(*styles[b + k]->data()); });
            for (size_t k = 0; k < para.size(); ++k)
                chars[b + k].advance = adv[k] * unitOf(*styles[b + k]->data());
        }
        b = e + 1;
    }
    auto widthOf = [&](size_t b, size_t e) {
        while (e > b && (chars[e - 1].ch == L' ' || chars[e - 1].ch == L'\r'))
            --e;
        double w = 0;
        for (size_t k = b; k < e; ++k)
            w += chars[k].advance;
        return w;
    };
    size_t start = 0;
    while (start <= n) {
        size_t end = start;
        while (end < n && chars[end].ch != L'\r')
            ++end;
        const size_t paraEnd = end < n ? end + 1 : n; // the break stays on its line
        size_t lineStart = start;
        double w = 0;
        size_t lastBreak = std::string::npos;
        for (size_t i = start; i < end; ++i) {
            const double a = chars[i].advance;
            if (layoutWidth > 0 && w + a > layoutWidth + 1e-6 && i > lineStart && chars[i].ch != L' ') {
                const size_t cut = lastBreak != std::string::npos && lastBreak > lineStart ? lastBreak : i;
                lines.push_back({lineStart, cut, 0});
                lineStart = cut;
                w = 0;
                for (size_t k = lineStart; k < i; ++k)
                    w += chars[k].advance;
                lastBreak = std::string::npos;
            }
            w += a;
            if (chars[i].ch == L' ')
                lastBreak = i + 1;
        }
        lines.push_back({lineStart, paraEnd, 0});
        if (end >= n)
            break;
        start = end + 1;
    }
    double widest = 0;
    for (Line& l : lines) {
        l.width = widthOf(l.begin, l.end);
        widest = std::max(widest, l.width);
    }
    const double box = layoutWidth > 0 ? layoutWidth : widest;
    const double down = yDown ? 1 : -1;
    double y = 0;
    for (size_t li = 0; li < lines.size(); ++li) {
        const Line& l = lines[li];
        if (li > 0)
            y += down * leadingAt(l.begin);
        double x = alignment == 2 ? (box - l.width) / 2 : alignment == 3 ? box - l.width : 0;
        if (placeShaped(l.begin, l.end, x, y))
            continue;
        for (size_t k = l.begin; k < l.end; ++k) {
            chars[k].x = x;
            chars[k].y = y;
            x += chars[k].advance;
        }
    }
}

// Lays out the characters [begin, end) of one line as shaped text from x on the baseline y:
// glyphs of a face that has them, in the order of the bidirectional algorithm. False when the
// line needs no shaping; the caller then places its characters one after another.
bool TextObject::placeShaped(size_t begin, size_t end, double x, double y)
{
    // Blanks at the end are not shaped: they follow the line's end in its direction.
    size_t visible = end;
    while (visible > begin && (chars[visible - 1].ch == L' ' || chars[visible - 1].ch == L'\r'))
        --visible;
    const std::wstring line = text.substr(begin, visible - begin);
    if (!doc || line.empty() || !needsShaping(line))
        return false;
    const ShapingFace face = shapingFace(*styles[begin]->data());
    const ShapedLine shaped = shapeLine(line, face.preferred, face.weight, face.italic, [&](size_t k) {
        return advanceOf(begin + k) / unitOf(*styles[begin + k]->data());
    });
    std::vector<FontHandle> fonts(shaped.faces.size());
    fzCall([&](fz_context* c) {
        for (size_t k = 0; k < fonts.size(); ++k)
            fonts[k] = fontForFace(c, doc, shaped.faces[k], false);
    });
    const ShapedPens pens(shaped, x, [&](const ShapedGlyph& g) {
        return unitOf(*styles[begin + std::min(g.first, line.size() - 1)]->data());
    });
    for (size_t k = 0; k < line.size(); ++k) {
        TextChar& c = chars[begin + k];
        const double lead = pens.place(shaped.lead[k]), trail = pens.place(shaped.trail[k]);
        c.x = std::min(lead, trail);
        c.advance = std::fabs(trail - lead);
        c.y = y;
        c.rtl = lead > trail;
    }
    // The glyphs of a cluster go to its characters.
    std::map<size_t, std::vector<size_t>> clusters;
    for (size_t gi = 0; gi < shaped.glyphs.size(); ++gi)
        if (shaped.glyphs[gi].face >= 0)
            clusters[shaped.glyphs[gi].first].push_back(gi);
    // Codes first: nothing that needs unwinding may live inside fzCall.
    std::vector<std::string> codes(shaped.glyphs.size());
    fzCall([&](fz_context* c) {
        for (size_t gi = 0; gi < shaped.glyphs.size(); ++gi) {
            const ShapedGlyph& g = shaped.glyphs[gi];
            const FontHandle* font = g.face >= 0 ? &fonts[static_cast<size_t>(g.face)] : nullptr;
            if (font && *font && !encodeGlyph(c, doc, **font, g.gid, g.text, &codes[gi], g.clusterText))
                codes[gi].clear();
        }
    });
    for (const auto& [first, members] : clusters) {
        // A glyph the face's font cannot show: the characters draw themselves.
        if (std::any_of(members.begin(), members.end(), [&](size_t gi) { return codes[gi].empty(); }))
            continue;
        const ShapedGlyph& head = shaped.glyphs[members.front()];
        const size_t count = std::min(head.count, line.size() - first);
        size_t visibleGlyphs = 0;
        const auto owners = clusterOwners(shaped, members, line, first, count, &visibleGlyphs);
        for (size_t k = 0; k < count; ++k)
            chars[begin + first + k].shaped = true;
        // Several visible glyphs, or a cluster of several characters read left to right, extract
        // as one text.
        if (visibleGlyphs > 1 || (count > 1 && !head.rtl))
            chars[begin + first].cluster = static_cast<unsigned>(count);
        const double size = std::fabs(styles[begin + first]->data()->size);
        for (const auto& [gi, k] : owners) {
            const ShapedGlyph& g = shaped.glyphs[gi];
            PlacedGlyph p;
            p.font = fonts[static_cast<size_t>(g.face)];
            p.code = std::move(codes[gi]);
            p.x = pens.at[gi] + g.dx * pens.unitAt(g);
            p.y = y;
            p.rise = g.dy * size;
            p.invisible = g.invisible;
            chars[begin + first + k].drawn.push_back(std::move(p));
        }
    }
    double after = shaped.rtl ? x : pens.end;
    for (size_t k = visible; k < end; ++k) {
        TextChar& c = chars[k];
        c.advance = advanceOf(k);
        c.y = y;
        c.rtl = shaped.rtl;
        if (shaped.rtl)
            after -= c.advance;
        c.x = after;
        if (!shaped.rtl)
            after += c.advance;
    }
    return true;
}

void TextObject::updateBoxes()
{
    auto extent = [](const ContentTextStyle* s, double* asc, double* desc, double* size) {
        *asc = 0.8;
        *desc = -0.2;
        *size = 12;
        if (!s)
            return;
        const StyleData& d = *s->data();
        if (d.font)
            fontExtent(*d.font, asc, desc);
        *size = std::fabs(d.size);
    };
    double asc, desc, size;
    SX::sx_rect all{0, 0, 0, 0};
    bool any = false;
    // Spaces at the end of a line have no ink: they do not widen the box.
    std::vector<bool> trailing(chars.size(), false);
    bool tail = true;
    for (size_t i = chars.size(); i-- > 0;) {
        if (i + 1 < chars.size() && (chars[i + 1].y != chars[i].y || chars[i].ch == L'\r'))
            tail = true;
        tail = tail && (chars[i].ch == L' ' || chars[i].ch == L'\r');
        trailing[i] = tail && chars[i].ch == L' ' && i > 0 && chars[i - 1].y == chars[i].y &&
                      chars[i - 1].ch != L' ' && chars[i - 1].ch != L'\r';
    }
    for (size_t i = 0; i < chars.size(); ++i) {
        extent(styles[i], &asc, &desc, &size);
        const TextChar& c = chars[i];
        const double rise = styles[i]->data()->rise;
        const double top = yDown ? c.y - rise - asc * size : c.y + rise + desc * size;
        glyphs[i] = {c.x, top, c.advance, (asc - desc) * size};
        if (trailing[i])
            continue;
        if (!any) {
            all = glyphs[i];
            any = true;
        } else {
            const double x0 = std::min(all.x, glyphs[i].x), y0 = std::min(all.y, glyphs[i].y);
            const double x1 = std::max(all.x + all.width, glyphs[i].x + glyphs[i].width);
            const double y1 = std::max(all.y + all.height, glyphs[i].y + glyphs[i].height);
            all = {x0, y0, x1 - x0, y1 - y0};
        }
    }
    if (!any) {
        // An empty object: its box is the line of the default style at the origin.
        extent(m_default, &asc, &desc, &size);
        all = yDown ? SX::sx_rect{0, -asc * size, 0, (asc - desc) * size}
                    : SX::sx_rect{0, desc * size, 0, (asc - desc) * size};
    }
    box = all;
    if (!styles.empty())
        fontSize = styles.front()->data()->size;
}

void TextObject::Layout(double width, unsigned, int align)
{
    guarded("IRichText::Layout", [&] {
        auto lock = editLock(content());
        if (!std::isfinite(width) || width < 0)
            fail(SX::SxErrorInvalidParam, "negative width");
        if (align < 1 || align > 3)
            fail(SX::SxErrorInvalidParam, "alignment out of range");
        laidOut = true;
        layoutWidth = width;
        alignment = align;
        relayout(0);
        touch();
    });
}

void TextObject::BuildUnderlinePath(unsigned start, unsigned end, SX::Content::IPath* target)
{
    guarded("IRichText::BuildUnderlinePath", [&] {
        if (start >= end)
            fail(SX::SxErrorInvalidUse, "empty character range");
        if (end > chars.size())
            fail(SX::SxErrorOutOfRange, "range out of range");
        auto* sink = dynamic_cast<PathSink*>(target);
        if (!target)
            fail(SX::SxErrorInvalidParam, "null path");
        if (!sink)
            fail(SX::SxErrorNotImplemented, "a path of another kind");
        std::vector<SX::sx_rect> rects;
        size_t i = start;
        while (i < end) {
            if (chars[i].ch == L'\r') {
                ++i;
                continue;
            }
            const size_t first = i;
            size_t last = i;
            while (i < end && chars[i].ch != L'\r' && std::fabs(chars[i].y - chars[first].y) < 1e-6)
                last = i++;
            const StyleData& d = *styles[first]->data();
            double pos = -0.1, thick = 0.05;
            if (d.font)
                underlineMetrics(ctx(), *d.font, &pos, &thick);
            const double size = std::fabs(d.size);
            const double centre = yDown ? chars[first].y - pos * size : chars[first].y + pos * size;
            // Shaped text runs either way: the line spans its characters' extents.
            double x0 = chars[first].x, x1 = chars[first].x + chars[first].advance;
            for (size_t k = first; k <= last; ++k) {
                x0 = std::min(x0, chars[k].x);
                x1 = std::max(x1, chars[k].x + chars[k].advance);
            }
            rects.push_back({x0, centre - thick * size / 2, x1 - x0, thick * size});
        }
        for (const SX::sx_rect& r : rects)
            sink->appendRect(r);
    });
}

// The characters in the order they are drawn: a line that holds right-to-left or shaped text from
// left to right, as readers expect a line they turn (a cluster's characters together, in their
// order); any other line in the order of the text.
std::vector<size_t> TextObject::drawingOrder() const
{
    std::vector<size_t> out;
    out.reserve(chars.size());
    for (size_t b = 0; b < chars.size();) {
        size_t e = b + 1;
        bool visual = chars[b].shaped || chars[b].rtl;
        while (e < chars.size() && chars[e - 1].ch != L'\r' && std::fabs(chars[e].y - chars[b].y) < 1e-6) {
            visual = visual || chars[e].shaped || chars[e].rtl;
            ++e;
        }
        // Units of one character or one cluster, by their left edges.
        std::vector<std::pair<size_t, size_t>> units;
        for (size_t k = b; k < e;) {
            const size_t n = std::max<size_t>(1, std::min<size_t>(chars[k].cluster, e - k));
            units.emplace_back(k, n);
            k += n;
        }
        const auto left = [&](const std::pair<size_t, size_t>& u) {
            double x = chars[u.first].x;
            for (size_t k = u.first; k < u.first + u.second; ++k)
                x = std::min(x, chars[k].x);
            return x;
        };
        if (visual)
            std::stable_sort(units.begin(), units.end(),
                             [&](const auto& a, const auto& b) { return left(a) < left(b) - 1e-6; });
        for (const auto& u : units)
            for (size_t k = u.first; k < u.first + u.second; ++k)
                out.push_back(k);
        b = e;
    }
    return out;
}

bool TextObject::emitOwn(EmitContext& e)
{
    for (size_t i = 0; i < chars.size(); ++i) {
        if (!chars[i].shaped && !chars[i].code.empty() && (!styles[i]->data()->font || !styles[i]->data()->font->dict))
            return false;
        for (const PlacedGlyph& g : chars[i].drawn)
            if (!g.font || !g.font->dict)
                return false;
    }
    TextRunWriter w(e, yDown);
    size_t spanEnd = 0;
    for (const size_t i : drawingOrder()) {
        const TextChar& c = chars[i];
        // A cluster of several characters or glyphs extracts as its characters.
        if (c.cluster > 0) {
            w.closeRun();
            w.out += actualTextSpan(text.substr(i, c.cluster), c.rtl);
            spanEnd = i + c.cluster;
        }
        const bool spanEnds = i + 1 == spanEnd;
        if (spanEnds)
            spanEnd = 0;
        const StyleData& d = *styles[i]->data();
        if (c.shaped) {
            // Shaped glyphs each at their own place; one rises by its own offset only: the line
            // keeps one baseline.
            w.closeRun();
            for (const PlacedGlyph& g : c.drawn)
                w.glyph(d, g.font, g.rise, g.invisible ? 3 : d.render, g.x, g.y, g.code);
        } else if (c.code.empty()) {
            w.closeRun();
        } else if (c.invisible) {
            w.glyph(d, d.font, d.rise, 3, c.x, c.y, c.code);
        } else {
            w.character(d, c);
        }
        if (spanEnds) {
            w.closeRun();
            w.out += "EMC\n";
        }
    }
    w.closeRun();
    w.out += "ET\n";
    fz_append_data(e.ctx, e.out, w.out.data(), w.out.size());
    return true;
}

} // namespace pdfcore
