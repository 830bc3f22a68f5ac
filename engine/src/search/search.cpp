#include "search.h"

#include "../annot/region.h"
#include "../core/log.h"
#include "../core/matrix.h"
#include "../doc/document.h"
#include "../render/contentrun.h"
#include "../render/pagerender.h"

#include <QChar>
#include <QString>
#include <QVector>

#include <fribidi.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#ifdef PDFCORE_TEST_HOOKS
#include <chrono>
#include <cstdlib>
#include <thread>
#endif

namespace pdfcore {

namespace {

bool isSpace(wchar_t c)
{
    return c == L' ' || QChar::isSpace(static_cast<uint>(c));
}

bool isWordChar(wchar_t c)
{
    const uint u = static_cast<uint>(c);
    return QChar::isLetterOrNumber(u) || QChar::category(u) == QChar::Punctuation_Connector;
}

// Scripts written without spaces between words: a word may begin or end at any of their characters.
bool isSpacelessScript(wchar_t c)
{
    switch (QChar::script(static_cast<uint>(c))) {
    case QChar::Script_Han:
    case QChar::Script_Hiragana:
    case QChar::Script_Katakana:
    case QChar::Script_Bopomofo:
    case QChar::Script_Yi:
    case QChar::Script_Thai:
    case QChar::Script_Lao:
    case QChar::Script_Khmer:
    case QChar::Script_Myanmar:
        return true;
    default:
        return false;
    }
}

// Whether a word may end between before and after.
bool isWordBoundary(wchar_t before, wchar_t after)
{
    return !isWordChar(before) || !isWordChar(after) || isSpacelessScript(before) || isSpacelessScript(after);
}

wchar_t fold(wchar_t c)
{
    return static_cast<wchar_t>(QChar::toCaseFolded(static_cast<uint>(c)));
}

// Arabic presentation forms (a letter's initial, medial, final or isolated shape, or a ligature of
// several) as the letters they stand for, so that text written in them matches the letters typed:
// each letter goes to out, the first with c's place. Other characters stand for themselves.
template <class Out>
void baseLetters(wchar_t c, Out&& out)
{
    const uint u = static_cast<uint>(c);
    if ((u >= 0xFB50 && u <= 0xFDFF) || (u >= 0xFE70 && u <= 0xFEFF)) {
        const QChar::Decomposition tag = QChar::decompositionTag(u);
        if (tag == QChar::Initial || tag == QChar::Medial || tag == QChar::Final || tag == QChar::Isolated) {
            bool first = true;
            // A mark's isolated form is written after a space, which is no part of it.
            for (const uint d : QChar::decomposition(u).toUcs4()) {
                if (d != ' ') {
                    out(static_cast<wchar_t>(d), first);
                    first = false;
                }
            }
            if (!first)
                return;
        }
    }
    out(c, true);
}

double along(const fz_point& p, const fz_point& dir)
{
    return p.x * dir.x + p.y * dir.y;
}

bool isRightToLeft(wchar_t c)
{
    const QChar::Direction d = QChar::direction(static_cast<uint>(c));
    return d == QChar::DirR || d == QChar::DirAL;
}

// A character with no advance of its own belongs to the glyph before it in the content: a mark drawn
// over its base, or the second letter of a glyph that stands for several (the text page gives it an
// empty box where the glyph ends).
bool continuesGlyph(const fz_stext_char* ch, wchar_t c, const fz_point& dir)
{
    const QChar::Category cat = QChar::category(static_cast<uint>(c));
    if (cat == QChar::Mark_NonSpacing || cat == QChar::Mark_Enclosing)
        return true;
    return std::fabs(along(ch->quad.ur, dir) - along(ch->quad.ul, dir)) < 1e-3;
}

} // namespace

std::vector<LineChar> logicalLine(const fz_stext_line* line)
{
    std::vector<LineChar> chars;
    bool rtl = false;
    for (const fz_stext_char* ch = line->first_char; ch; ch = ch->next) {
        const wchar_t c = ch->c < 0 || ch->c > 0x10FFFF ? wchar_t(0xFFFD) : static_cast<wchar_t>(ch->c);
        rtl = rtl || isRightToLeft(c);
        chars.push_back({c, ch, static_cast<int>(chars.size()), false, static_cast<int>(chars.size())});
    }
    if (!rtl)
        return chars;

    const fz_point dir = line->dir;
    struct Glyph {
        size_t first;
        size_t count;
        double pos;
    };
    std::vector<Glyph> glyphs;
    for (size_t i = 0; i < chars.size(); ++i) {
        if (!glyphs.empty() && continuesGlyph(chars[i].ch, chars[i].c, dir)) {
            chars[i].joined = true;
            ++glyphs.back().count;
        } else {
            glyphs.push_back({i, 1, along(chars[i].ch->origin, dir)});
        }
    }
    std::stable_sort(glyphs.begin(), glyphs.end(), [](const Glyph& a, const Glyph& b) { return a.pos < b.pos; });

    // The visual line read as if it were logical text: for the levels a line of mixed text has, the
    // reordering that shows logical text is its own inverse.
    const auto n = static_cast<FriBidiStrIndex>(glyphs.size());
    std::vector<FriBidiChar> str(glyphs.size());
    std::vector<FriBidiCharType> types(glyphs.size());
    std::vector<FriBidiLevel> levels(glyphs.size());
    std::vector<FriBidiStrIndex> map(glyphs.size());
    int strongRtl = 0;
    int strongLtr = 0;
    for (size_t g = 0; g < glyphs.size(); ++g)
        str[g] = static_cast<FriBidiChar>(chars[glyphs[g].first].c);
    fribidi_get_bidi_types(str.data(), n, types.data());
    for (const FriBidiCharType t : types) {
        if (FRIBIDI_IS_STRONG(t) && FRIBIDI_IS_LETTER(t))
            ++(FRIBIDI_IS_RTL(t) ? strongRtl : strongLtr);
    }
    // A visual line does not tell its paragraph's direction; the script most of it is in does.
    FriBidiParType base = strongRtl > strongLtr ? FRIBIDI_PAR_RTL : FRIBIDI_PAR_LTR;
    for (FriBidiStrIndex i = 0; i < n; ++i)
        map[static_cast<size_t>(i)] = i;
    if (!fribidi_get_par_embedding_levels_ex(types.data(), nullptr, n, &base, levels.data()) ||
        !fribidi_reorder_line(0, types.data(), n, 0, base, levels.data(), nullptr, map.data()))
        fail(SX::SxErrorOutOfMemory, "no memory to order a line of right-to-left text");

    std::vector<LineChar> out;
    out.reserve(chars.size());
    for (size_t k = 0; k < glyphs.size(); ++k) {
        const auto visual = static_cast<size_t>(map[k]);
        const Glyph& g = glyphs[visual];
        for (size_t i = g.first; i < g.first + g.count; ++i) {
            out.push_back(chars[i]);
            out.back().visual = static_cast<int>(visual);
        }
    }
    return out;
}

namespace {

// One text block flattened for matching: lines in logical order joined by one space, runs of white
// space as one.
struct FlatBlock {
    std::wstring text;
    std::wstring folded;                    // compared text: case folded unless matching case
    std::vector<const fz_stext_char*> chars; // null for the space that joins two lines
    std::vector<int> lines;
    std::vector<int> visual;                 // place in the line's visual order
    std::vector<unsigned char> joined;       // continues the glyph of the character before it
    // Per line, from lineStart[line]: for each visual place, the count of characters before it that
    // are not white space (a match is one piece across collapsed white space).
    std::vector<int> lineStart;
    std::vector<int> inkBefore;
    std::vector<fz_point> lineDir;

    void clear()
    {
        text.clear();
        folded.clear();
        chars.clear();
        lines.clear();
        visual.clear();
        joined.clear();
        lineStart.clear();
        inkBefore.clear();
        lineDir.clear();
    }
    void push(wchar_t c, const fz_stext_char* ch, int line, int place, bool join, bool foldCase)
    {
        text.push_back(c);
        folded.push_back(foldCase ? fold(c) : c);
        chars.push_back(ch);
        lines.push_back(line);
        visual.push_back(place);
        joined.push_back(join ? 1 : 0);
    }
    // Non-space characters strictly between two visual places of a line.
    int inkBetween(int line, int from, int to) const
    {
        const size_t base = static_cast<size_t>(lineStart[static_cast<size_t>(line)]);
        return inkBefore[base + static_cast<size_t>(to)] - inkBefore[base + static_cast<size_t>(from) + 1];
    }
};

void flatten(const fz_stext_block* block, bool foldCase, FlatBlock& out)
{
    out.clear();
    int lineNo = 0;
    for (const fz_stext_line* line = block->u.t.first_line; line; line = line->next, ++lineNo) {
        if (!out.text.empty() && out.text.back() != L' ')
            out.push(L' ', nullptr, lineNo, -1, false, foldCase);
        const std::vector<LineChar> chars = logicalLine(line);
        std::vector<unsigned char> ink(chars.size(), 0);
        for (const LineChar& lc : chars)
            ink[static_cast<size_t>(lc.visual)] = isSpace(lc.c) ? 0 : 1;
        out.lineStart.push_back(static_cast<int>(out.inkBefore.size()));
        out.lineDir.push_back(line->dir);
        int count = 0;
        for (const unsigned char i : ink) {
            out.inkBefore.push_back(count);
            count += i;
        }
        out.inkBefore.push_back(count);
        for (const LineChar& lc : chars) {
            wchar_t c = lc.c;
            if (isSpace(c)) {
                if (!out.text.empty() && out.text.back() == L' ')
                    continue;
                c = L' ';
            }
            baseLetters(c, [&](wchar_t letter, bool first) {
                out.push(letter, lc.ch, lineNo, lc.visual, first ? lc.joined : true, foldCase);
            });
        }
    }
}

// The characters' quads merged into one quad per piece of a line that the match covers without a
// gap in the line's visual order (right-to-left text within left-to-right text may split a match),
// from the piece's leftmost to its rightmost edge along the line, mapped into annotation space.
std::vector<SX::sx_quad> matchQuads(const FlatBlock& b, size_t start, size_t length, const fz_matrix& toAnnot)
{
    std::vector<SX::sx_quad> quads;
    size_t i = start;
    const size_t end = start + length;
    while (i < end) {
        if (!b.chars[i]) {
            ++i;
            continue;
        }
        const int line = b.lines[i];
        std::vector<size_t> onLine;
        for (; i < end && b.lines[i] == line; ++i) {
            if (b.chars[i])
                onLine.push_back(i);
        }
        std::stable_sort(onLine.begin(), onLine.end(), [&](size_t x, size_t y) { return b.visual[x] < b.visual[y]; });
        const fz_point dir = b.lineDir[static_cast<size_t>(line)];
        for (size_t k = 0; k < onLine.size();) {
            const fz_stext_char* left = b.chars[onLine[k]];
            const fz_stext_char* right = left;
            size_t next = k + 1;
            for (; next < onLine.size(); ++next) {
                const int from = b.visual[onLine[next - 1]];
                const int to = b.visual[onLine[next]];
                if (to != from && b.inkBetween(line, from, to) > 0)
                    break;
            }
            for (size_t j = k; j < next; ++j) {
                const fz_stext_char* ch = b.chars[onLine[j]];
                if (along(ch->quad.ul, dir) < along(left->quad.ul, dir))
                    left = ch;
                if (along(ch->quad.ur, dir) > along(right->quad.ur, dir))
                    right = ch;
            }
            fz_quad q;
            q.ul = left->quad.ul;
            q.ll = left->quad.ll;
            q.ur = right->quad.ur;
            q.lr = right->quad.lr;
            q = fz_transform_quad(q, toAnnot);
            quads.push_back({{q.ul.x, q.ul.y}, {q.ur.x, q.ur.y}, {q.ll.x, q.ll.y}, {q.lr.x, q.lr.y}});
            k = next;
        }
    }
    return quads;
}

// Test-only: "PDFCORE_TEST_SEARCH_FAIL=<page>" makes the search fail as it reaches that page (0-based)
// and "PDFCORE_TEST_SEARCH_PAGE_MS=<ms>" makes each page take that long first.
void searchTestHook(unsigned page)
{
#ifdef PDFCORE_TEST_HOOKS
    if (const char* pageMs = getenv("PDFCORE_TEST_SEARCH_PAGE_MS"))
        std::this_thread::sleep_for(std::chrono::milliseconds(atoi(pageMs)));
    if (const char* failAt = getenv("PDFCORE_TEST_SEARCH_FAIL")) {
        if (*failAt && strtoul(failAt, nullptr, 10) == page)
            fail(SX::SxErrorInvalidUse, "test: search fails at this page");
    }
#else
    (void)page;
#endif
}

// Errors that belong to the page alone: the search goes on with the next page.
bool pageFault(int code)
{
    return code != SX::SxErrorOutOfMemory && code != SX::SxErrorInvalidUse && code != SX::SxErrorPermDenied;
}

} // namespace

// ---- matches

SearchMatchImpl::SearchMatchImpl(unsigned page, std::vector<SX::sx_quad> quads,
                                 std::shared_ptr<const SearchContext> context, size_t start, size_t length)
    : m_page(page), m_quads(std::move(quads)), m_context(std::move(context)), m_start(start), m_length(length)
{
}

SX::IString* SearchMatchImpl::GetContextText(unsigned maxChars)
{
    return guarded("ISearchMatch::GetContextText", [&]() -> SX::IString* {
        const std::wstring& t = m_context->text;
        const std::vector<unsigned char>& joined = m_context->joined;
        const size_t n = t.size();
        const size_t end = m_start + m_length;
        // Never a glyph cut in two at an edge: its marks and letters stay together or go together.
        const auto cutsGlyph = [&](size_t at) { return at > 0 && at < n && joined[at]; };
        if (m_length >= maxChars) {
            size_t to = m_start + maxChars;
            while (to < end && to > m_start + 1 && cutsGlyph(to))
                --to;
            return newString(t.substr(m_start, to - m_start));
        }
        // The room left is shared between both sides; a side that runs short gives the rest away.
        const size_t room = maxChars - m_length;
        size_t before = std::min<size_t>(room / 2, m_start);
        const size_t after = std::min(room - before, n - end);
        before = std::min(m_start, room - after);
        size_t from = m_start - before;
        size_t to = end + after;
        // No word cut in half at either edge, as long as a space lies between it and the match.
        if (from > 0 && !isSpace(t[from - 1])) {
            const size_t sp = t.find(L' ', from);
            if (sp != std::wstring::npos && sp < m_start)
                from = sp + 1;
        }
        if (to < n && !isSpace(t[to])) {
            const size_t sp = t.rfind(L' ', to - 1);
            if (sp != std::wstring::npos && sp >= end)
                to = sp;
        }
        while (from < m_start && (t[from] == L' ' || cutsGlyph(from)))
            ++from;
        while (to > end && (t[to - 1] == L' ' || cutsGlyph(to)))
            --to;
        return newString(t.substr(from, to - from));
    });
}

SX::Graphics::IRegion* SearchMatchImpl::GetRegion(const SX::sx_matrix& pageTransform)
{
    return guarded("ISearchMatch::GetRegion", [&]() -> SX::Graphics::IRegion* {
        std::vector<SX::sx_quad> quads = m_quads;
        for (SX::sx_quad& q : quads) {
            q.p1 = transform(pageTransform, q.p1);
            q.p2 = transform(pageTransform, q.p2);
            q.p3 = transform(pageTransform, q.p3);
            q.p4 = transform(pageTransform, q.p4);
        }
        return new Region(std::move(quads));
    });
}

// ---- provider

SearchProviderImpl::SearchProviderImpl(std::shared_ptr<DocCore> core) : CoreObject(std::move(core)) {}

void SearchProviderImpl::Reset(const wchar_t* text, unsigned, unsigned flags)
{
    guarded("ISearchProvider::Reset", [&] {
        const bool foldCase = !(flags & SX::search_match_case);
        std::wstring query;
        for (const wchar_t* p = text; p && *p; ++p) {
            if (isSpace(*p)) {
                if (query.empty() || query.back() != L' ')
                    query.push_back(L' ');
            } else {
                baseLetters(*p, [&](wchar_t letter, bool) { query.push_back(foldCase ? fold(letter) : letter); });
            }
        }
        m_query.swap(query);
        m_flags = flags;
        m_nextPage = 0;
        m_finished = m_query.empty();
        m_pending.clear();
        m_pendingPos = 0;
        m_current.reset();
    });
}

bool SearchProviderImpl::FindNext(SX::ISearchStatus* status)
{
    return guarded("ISearchProvider::FindNext", [&]() -> bool {
        if (m_pendingPos < m_pending.size()) {
            m_current = std::move(m_pending[m_pendingPos++]);
            return true;
        }
        m_pending.clear();
        m_pendingPos = 0;
        m_current.reset();
        while (!m_finished) {
            unsigned count = 0;
            {
                DocLock lock(*m_core);
                if (m_core->pdf)
                    fzCall([&](fz_context* c) { count = static_cast<unsigned>(std::max(0, pdf_count_pages(c, m_core->pdf))); });
            }
            if (m_nextPage >= count)
                break;
            const unsigned page = m_nextPage++;
            // Called with no engine lock held: the handler may call back into the engine.
            if (status && !status->OnProgress(page, count))
                break;
            try {
                searchTestHook(page);
                m_pending = searchPage(page);
            } catch (...) {
                // The page was not searched: the next call tries it again.
                m_nextPage = page;
                throw;
            }
            if (!m_pending.empty()) {
                m_current = std::move(m_pending[0]);
                m_pendingPos = 1;
                return true;
            }
        }
        m_finished = true;
        return false;
    });
}

unsigned SearchProviderImpl::get_PageIndex()
{
    return m_current ? m_current->get_PageIndex() : 0;
}

SX::ISearchMatch* SearchProviderImpl::get_Match()
{
    if (!m_current)
        return nullptr;
    m_current->AddRef();
    return m_current.get();
}

namespace {

// In front of a text page: the glyphs inside actual text stand for that text, as the producer asked
// (cairo, for one, maps clusters of several glyphs, such as Arabic letters with their vowel marks,
// only that way). Its characters are shared among the glyphs that advance, in the order drawn, the
// last of them taking the rest: a cluster of several such glyphs (a Devanagari vowel drawn before
// its consonant) keeps its width, so no gap splits the word. Glyphs without an advance (marks) read
// as nothing. Plain data, as MuPDF calls it.
struct ActualTextLayer {
    int* text; // code points; null for a layer that is not actual text
    int length;
    int used;  // its text is given
};

struct ActualTextDevice {
    fz_device super;
    fz_device* target;
    ActualTextLayer* layers;
    int depth;
    int cap;
};

// The outermost actual text open, which stands for everything inside it.
ActualTextLayer* openActualText(ActualTextDevice* d)
{
    for (int i = 0; i < d->depth; ++i) {
        if (d->layers[i].text)
            return &d->layers[i];
    }
    return nullptr;
}

bool advances(fz_context* c, const fz_text_span* span, const fz_text_item& item)
{
    return std::fabs(fz_advance_glyph(c, span->font, item.gid, span->wmode)) > 1e-3f;
}

// text as the text page is to get it; null when it gets text itself.
fz_text* actualText(fz_context* c, ActualTextDevice* d, const fz_text* text)
{
    ActualTextLayer* at = openActualText(d);
    if (!at)
        return nullptr;
    fz_text* out = fz_new_text(c);
    fz_try(c)
    {
        // The glyphs that hold characters: those that advance, or the first when none does.
        int holders = 0;
        for (const fz_text_span* span = text->head; span; span = span->next) {
            for (int i = 0; i < span->len; ++i)
                holders += span->items[i].gid >= 0 && advances(c, span, span->items[i]) ? 1 : 0;
        }
        const bool firstHolds = holders == 0;
        if (firstHolds)
            holders = 1;
        const int n = at->used ? 0 : at->length;
        int k = 0;
        for (const fz_text_span* span = text->head; span && k < holders; span = span->next) {
            for (int i = 0; i < span->len && k < holders; ++i) {
                const fz_text_item& item = span->items[i];
                if (item.gid < 0 || (!firstHolds && !advances(c, span, item)))
                    continue;
                // Characters [from, to) for holder k: one each, the last holder the rest; with fewer
                // characters than holders, the last character goes to the last holder.
                int from = k;
                int to = k == holders - 1 ? n : k + 1;
                if (n < holders) {
                    from = k < n - 1 ? k : k == holders - 1 ? n - 1 : n;
                    to = k < n - 1 ? k + 1 : k == holders - 1 ? n : n;
                }
                ++k;
                fz_matrix trm = span->trm;
                trm.e = item.x;
                trm.f = item.y;
                const auto dir = static_cast<fz_bidi_direction>(span->markup_dir);
                const auto lang = static_cast<fz_text_language>(span->language);
                // The characters after the first get no glyph: the text page puts them where the
                // glyph ends, with it.
                for (int j = std::max(from, 0); j < to; ++j)
                    fz_show_glyph(c, out, span->font, trm, j == from ? item.gid : -1, at->text[j], span->wmode,
                                  span->bidi_level, dir, lang);
            }
        }
        at->used = 1;
    }
    fz_catch(c)
    {
        fz_drop_text(c, out);
        fz_rethrow(c);
    }
    return out;
}

template <class Pass>
void passText(fz_context* c, fz_device* dev, const fz_text* text, Pass&& pass)
{
    auto* d = reinterpret_cast<ActualTextDevice*>(dev);
    fz_text* own = actualText(c, d, text);
    fz_try(c)
        pass(d->target, own ? own : text);
    fz_always(c)
        fz_drop_text(c, own);
    fz_catch(c)
        fz_rethrow(c);
}

void atFillText(fz_context* c, fz_device* dev, const fz_text* text, fz_matrix ctm, fz_colorspace* cs, const float* color,
                float alpha, fz_color_params params)
{
    passText(c, dev, text, [&](fz_device* t, const fz_text* x) { fz_fill_text(c, t, x, ctm, cs, color, alpha, params); });
}

void atStrokeText(fz_context* c, fz_device* dev, const fz_text* text, const fz_stroke_state* stroke, fz_matrix ctm,
                  fz_colorspace* cs, const float* color, float alpha, fz_color_params params)
{
    passText(c, dev, text,
             [&](fz_device* t, const fz_text* x) { fz_stroke_text(c, t, x, stroke, ctm, cs, color, alpha, params); });
}

void atClipText(fz_context* c, fz_device* dev, const fz_text* text, fz_matrix ctm, fz_rect scissor)
{
    passText(c, dev, text, [&](fz_device* t, const fz_text* x) { fz_clip_text(c, t, x, ctm, scissor); });
}

void atClipStrokeText(fz_context* c, fz_device* dev, const fz_text* text, const fz_stroke_state* stroke, fz_matrix ctm,
                      fz_rect scissor)
{
    passText(c, dev, text, [&](fz_device* t, const fz_text* x) { fz_clip_stroke_text(c, t, x, stroke, ctm, scissor); });
}

void atIgnoreText(fz_context* c, fz_device* dev, const fz_text* text, fz_matrix ctm)
{
    passText(c, dev, text, [&](fz_device* t, const fz_text* x) { fz_ignore_text(c, t, x, ctm); });
}

void atBeginLayer(fz_context* c, fz_device* dev, const char* name)
{
    auto* d = reinterpret_cast<ActualTextDevice*>(dev);
    if (d->depth == d->cap) {
        const int cap = std::max(8, d->cap * 2);
        d->layers = fz_realloc_array(c, d->layers, cap, ActualTextLayer);
        d->cap = cap;
    }
    ActualTextLayer layer = {nullptr, 0, 0};
    const size_t prefix = strlen(kActualTextLayer);
    if (strncmp(name, kActualTextLayer, prefix) == 0) {
        const char* utf8 = name + prefix;
        layer.text = fz_malloc_array(c, static_cast<int>(strlen(utf8)) + 1, int);
        while (*utf8) {
            int rune = 0;
            utf8 += fz_chartorune(&rune, utf8);
            layer.text[layer.length++] = rune;
        }
    } else {
        fz_begin_layer(c, d->target, name);
    }
    d->layers[d->depth++] = layer;
}

void atEndLayer(fz_context* c, fz_device* dev)
{
    auto* d = reinterpret_cast<ActualTextDevice*>(dev);
    if (d->depth == 0)
        return;
    ActualTextLayer& layer = d->layers[--d->depth];
    if (layer.text)
        fz_free(c, layer.text);
    else
        fz_end_layer(c, d->target);
}

void atDrop(fz_context* c, fz_device* dev)
{
    auto* d = reinterpret_cast<ActualTextDevice*>(dev);
    while (d->depth > 0)
        fz_free(c, d->layers[--d->depth].text);
    fz_free(c, d->layers);
}

// Text and layers go through to target; nothing else matters to a text page (it keeps no clips).
fz_device* newActualTextDevice(fz_context* c, fz_device* target)
{
    auto* d = reinterpret_cast<ActualTextDevice*>(fz_new_device_of_size(c, sizeof(ActualTextDevice)));
    d->super.drop_device = atDrop;
    d->super.fill_text = atFillText;
    d->super.stroke_text = atStrokeText;
    d->super.clip_text = atClipText;
    d->super.clip_stroke_text = atClipStrokeText;
    d->super.ignore_text = atIgnoreText;
    d->super.begin_layer = atBeginLayer;
    d->super.end_layer = atEndLayer;
    d->target = target;
    return &d->super;
}

// A new text page of the page's shown box, filled by draw(context, device) in page space.
template <class Draw>
fz_stext_page* newTextPage(const fz_rect& box, const fz_matrix& ctm, Draw&& draw)
{
    fz_stext_page* stext = nullptr;
    fzCall([&](fz_context* c) {
        fz_device* dev = nullptr;
        fz_device* front = nullptr;
        fz_var(dev);
        fz_var(front);
        fz_try(c)
        {
            stext = fz_new_stext_page(c, fz_transform_rect(box, ctm));
            // Flags 0: ligatures expanded, white space normalised, no dehyphenation.
            const fz_stext_options options = {};
            dev = fz_new_stext_device(c, stext, &options);
            front = newActualTextDevice(c, dev);
            draw(c, front);
            fz_close_device(c, front);
            fz_close_device(c, dev);
        }
        fz_always(c)
        {
            fz_drop_device(c, front);
            fz_drop_device(c, dev);
        }
        fz_catch(c)
        {
            fz_drop_stext_page(c, stext);
            stext = nullptr;
            fz_rethrow(c);
        }
    });
    return stext;
}

} // namespace

fz_stext_page* readPageText(DocCore& core, unsigned page, fz_matrix* ctm)
{
    struct KeptList {
        fz_display_list* list = nullptr;
        ~KeptList()
        {
            if (list)
                try {
                    fz_drop_display_list(ctx(), list);
                } catch (...) {
                }
        }
    } kept;
    fz_rect box = fz_empty_rect;
    {
        DocLock lock(core);
        // Without a password that opens it, the content cannot be decrypted.
        if (core.security.encrypted && core.security.needsPassword && !core.security.userOk)
            fail(SX::SxErrorPermDenied, "the document is locked by its password");
        pdf_document* doc = core.doc();
        pdf_obj* obj = nullptr;
        const PageMap* map = regularPageMap(core);
        fzCall([&](fz_context* c) {
            if (map)
                obj = page < map->pages.size() ? map->pages[page] : nullptr;
            else if (static_cast<int>(page) < pdf_count_pages(c, doc))
                obj = pdf_lookup_page_obj(c, doc, static_cast<int>(page));
            if (obj)
                pageGeometry(c, obj, &box, ctm);
        });
        if (!obj)
            return nullptr;
        auto rec = core.records.find(pdf_to_num(ctx(), obj));
        // A cached list does not hold the actual text of marked content: such a page is read here.
        if (rec == core.records.end() || !rec->second.content || rec->second.listGen != rec->second.gen ||
            rec->second.actualText) {
            // A page over the list budget is searched as far as it was read.
            InterpretBudget budget;
            fz_cookie* cookie = budget.cookie();
            // A content that fails on an object is read again, leaving out what fails.
            bool failed = false;
            auto read = [&](bool skipping) {
                return newTextPage(box, *ctm, [&](fz_context* c, fz_device* dev) {
                    pdf_page* p = loadPage(c, core, static_cast<int>(page));
                    fz_try(c)
                    {
                        fz_rect mubox;
                        fz_matrix muctm;
                        pdf_page_transform(c, p, &mubox, &muctm);
                        ContentRunReport report;
                        failed = !runPageContent(c, p, dev, fz_concat(fz_invert_matrix(muctm), *ctm), cookie,
                                                 static_cast<int>(page), skipping, &report, true);
                    }
                    fz_always(c)
                    {
                        fz_drop_page(c, reinterpret_cast<fz_page*>(p));
                    }
                    fz_catch(c)
                    {
                        if (!cookie->abort)
                            fz_rethrow(c);
                    }
                });
            };
            fz_stext_page* text = read(false);
            if (failed) {
                fz_drop_stext_page(ctx(), text);
                text = read(true);
            }
            return text;
        }
        kept.list = fz_keep_display_list(ctx(), rec->second.content);
        box = rec->second.box;
        *ctm = rec->second.ctm;
    }
    return newTextPage(box, *ctm, [&](fz_context* c, fz_device* dev) {
        fz_cookie cookie = {};
        fz_run_display_list(c, kept.list, dev, *ctm, fz_infinite_rect, &cookie);
    });
}

std::vector<SearchProviderImpl::MatchRef> SearchProviderImpl::searchPage(unsigned page)
{
    fz_stext_page* stext = nullptr;
    fz_matrix ctm = fz_identity;
    try {
        stext = readPageText(*m_core, page, &ctm);
    } catch (const EngineError& e) {
        if (!pageFault(e.code()))
            throw;
        Log::write(Log::Warning, QStringLiteral("search: page %1 skipped: %2")
                                     .arg(page + 1)
                                     .arg(QString::fromStdWString(e.message())));
        return {};
    }

    // Matching needs no lock: the text page is ours.
    struct DropText {
        fz_stext_page* p;
        ~DropText()
        {
            try {
                fz_drop_stext_page(ctx(), p);
            } catch (...) {
            }
        }
    } dropText{stext};
    const fz_matrix toAnnot = fz_invert_matrix(ctm);
    const bool foldCase = !(m_flags & SX::search_match_case);
    const bool wholeWords = (m_flags & SX::search_whole_words) != 0;
    const size_t m = m_query.size();
    std::vector<MatchRef> found;
    FlatBlock flat;
    for (const fz_stext_block* block = stext ? stext->first_block : nullptr; block; block = block->next) {
        if (block->type != FZ_STEXT_BLOCK_TEXT)
            continue;
        flatten(block, foldCase, flat);
        std::shared_ptr<const SearchContext> context;
        for (size_t at = flat.folded.find(m_query); at != std::wstring::npos; at = flat.folded.find(m_query, at)) {
            if (wholeWords && ((at > 0 && !isWordBoundary(flat.text[at - 1], flat.text[at])) ||
                               (at + m < flat.text.size() && !isWordBoundary(flat.text[at + m - 1], flat.text[at + m])))) {
                ++at;
                continue;
            }
            if (!context)
                context = std::make_shared<const SearchContext>(SearchContext{flat.text, flat.joined});
            found.emplace_back(new SearchMatchImpl(page, matchQuads(flat, at, m, toAnnot), context, at, m));
            at += m;
        }
    }
    return found;
}

// The document's factory of search providers.
SX::ISearchProvider* DocumentImpl::CreateSearchProvider()
{
    return guarded("IDocument::CreateSearchProvider", [&]() -> SX::ISearchProvider* {
        DocLock lock(*core());
        return new SearchProviderImpl(core());
    });
}

} // namespace pdfcore
