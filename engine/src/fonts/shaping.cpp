#include "shaping.h"

#include <fribidi.h>
#include <hb.h>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>

namespace pdfcore {

namespace {

bool rightToLeftChar(wchar_t ch)
{
    const FriBidiCharType t = fribidi_get_bidi_type(static_cast<FriBidiChar>(ch));
    return t == FRIBIDI_TYPE_RTL || t == FRIBIDI_TYPE_AL;
}

// Scripts whose glyphs change with their neighbours: Hebrew to the Arabic extensions, the
// Brahmic scripts, Thai to Myanmar, Khmer, Mongolian and the other South-East Asian ones, the
// presentation forms, and the historic right-to-left and Brahmic blocks beyond the first plane.
bool complexChar(wchar_t ch)
{
    const unsigned u = static_cast<unsigned>(ch);
    return (u >= 0x0590 && u <= 0x08FF) || (u >= 0x0900 && u <= 0x0DFF) || (u >= 0x0E00 && u <= 0x109F) ||
           (u >= 0x1780 && u <= 0x18AF) || (u >= 0x1A00 && u <= 0x1BFF) || (u >= 0xA8E0 && u <= 0xA8FF) ||
           (u >= 0xA980 && u <= 0xAA5F) || (u >= 0xFB1D && u <= 0xFDFF) || (u >= 0xFE70 && u <= 0xFEFF) ||
           (u >= 0x10800 && u <= 0x10FFF) || (u >= 0x11000 && u <= 0x11FFF) || (u >= 0x1E900 && u <= 0x1EEFF);
}

struct HbFont {
    hb_font_t* font = nullptr;
    double upem = 1000;
    ~HbFont() { hb_font_destroy(font); }
};

// One HarfBuzz font per installed face, read from its file and kept: shaping only reads it.
std::shared_ptr<const HbFont> hbFontOf(const FaceInfo& face)
{
    static std::mutex mutex;
    static std::map<std::string, std::shared_ptr<const HbFont>> fonts;
    const std::string key = face.file + "#" + std::to_string(face.index);
    std::lock_guard<std::mutex> lock(mutex);
    auto it = fonts.find(key);
    if (it != fonts.end())
        return it->second;
    std::shared_ptr<HbFont> out;
    hb_blob_t* blob = hb_blob_create_from_file_or_fail(face.file.c_str());
    if (blob) {
        hb_face_t* hbFace = hb_face_create(blob, static_cast<unsigned>(face.index));
        hb_blob_destroy(blob);
        if (hb_face_get_glyph_count(hbFace) > 0) {
            out = std::make_shared<HbFont>();
            out->upem = std::max(1u, hb_face_get_upem(hbFace));
            out->font = hb_font_create(hbFace);
            hb_font_make_immutable(out->font);
        }
        hb_face_destroy(hbFace);
    }
    fonts.emplace(key, out);
    return out;
}

std::mutex g_fallbackMutex;
std::vector<std::pair<std::pair<int, bool>, FaceInfo>>& fallbacks()
{
    static std::vector<std::pair<std::pair<int, bool>, FaceInfo>> list;
    return list;
}

std::vector<FaceInfo> recentFallbacks(int weight, bool italic)
{
    std::lock_guard<std::mutex> lock(g_fallbackMutex);
    std::vector<FaceInfo> out;
    for (const auto& [key, face] : fallbacks())
        if (key == std::make_pair(weight, italic))
            out.push_back(face);
    return out;
}

void rememberFallback(const FaceInfo& face, int weight, bool italic)
{
    std::lock_guard<std::mutex> lock(g_fallbackMutex);
    for (const auto& [key, known] : fallbacks())
        if (key == std::make_pair(weight, italic) && known.file == face.file && known.index == face.index)
            return;
    fallbacks().emplace_back(std::make_pair(weight, italic), face);
}

bool ignorable(wchar_t ch)
{
    const unsigned u = static_cast<unsigned>(ch);
    return u == 0x200B || u == 0x200C || u == 0x200D || u == 0x200E || u == 0x200F || (u >= 0x202A && u <= 0x202E) ||
           (u >= 0x2066 && u <= 0x2069) || u == 0xFEFF;
}

bool covers(const HbFont& f, const std::wstring& text, size_t start, size_t end)
{
    for (size_t i = start; i < end; ++i) {
        hb_codepoint_t gid = 0;
        if (!ignorable(text[i]) && !hb_font_get_nominal_glyph(f.font, static_cast<hb_codepoint_t>(text[i]), &gid))
            return false;
    }
    return true;
}

struct Segment {
    size_t start = 0, end = 0;
    int level = 0;
    int face = -1; // -1: the caller's own characters
    std::vector<ShapedGlyph> glyphs;
};

hb_script_t scriptOf(wchar_t ch)
{
    return hb_unicode_script(hb_unicode_funcs_get_default(), static_cast<hb_codepoint_t>(ch));
}

bool neutralScript(hb_script_t s)
{
    return s == HB_SCRIPT_COMMON || s == HB_SCRIPT_INHERITED || s == HB_SCRIPT_UNKNOWN;
}

// A cluster of one glyph extracts as all its characters. In a cluster of several, a glyph that
// is a character's own glyph takes that character; the first glyph takes what is left.
void shareClusterText(const HbFont& f, const std::wstring& line, std::vector<ShapedGlyph>* glyphs)
{
    std::map<size_t, std::vector<size_t>> clusters;
    for (size_t g = 0; g < glyphs->size(); ++g)
        clusters[(*glyphs)[g].first].push_back(g);
    for (auto& [first, members] : clusters) {
        const size_t count = (*glyphs)[members.front()].count;
        if (members.size() == 1) {
            (*glyphs)[members.front()].text = line.substr(first, count);
            continue;
        }
        std::vector<bool> taken(count, false);
        for (size_t g : members)
            for (size_t k = 0; k < count; ++k) {
                hb_codepoint_t gid = 0;
                if (!taken[k] && hb_font_get_nominal_glyph(f.font, static_cast<hb_codepoint_t>(line[first + k]), &gid) &&
                    gid == (*glyphs)[g].gid && (*glyphs)[g].text.empty()) {
                    (*glyphs)[g].text = line[first + k];
                    taken[k] = true;
                }
            }
        // Logical order: the glyph that comes first in the text's direction is the cluster's base.
        size_t base = members.front();
        for (size_t g : members)
            if ((*glyphs)[g].text.empty()) {
                base = g;
                break;
            }
        std::wstring rest;
        for (size_t k = 0; k < count; ++k)
            if (!taken[k])
                rest += line[first + k];
        (*glyphs)[base].text = rest + (*glyphs)[base].text;
    }
}

// The characters of text with every character that has a canonical decomposition decomposed.
std::wstring decomposed(const std::wstring& text)
{
    hb_unicode_funcs_t* funcs = hb_unicode_funcs_get_default();
    std::wstring out;
    std::vector<hb_codepoint_t> stack;
    for (wchar_t ch : text) {
        stack.assign(1, static_cast<hb_codepoint_t>(ch));
        while (!stack.empty()) {
            const hb_codepoint_t u = stack.back();
            stack.pop_back();
            hb_codepoint_t a = 0, b = 0;
            if (hb_unicode_decompose(funcs, u, &a, &b)) {
                if (b)
                    stack.push_back(b);
                stack.push_back(a);
            } else {
                out += static_cast<wchar_t>(u);
            }
        }
    }
    return out;
}

// A left-to-right cluster whose glyphs' own texts, read in drawing order, are not its characters
// (a vowel sign drawn before its consonant, a reph after it): its characters are shared out over
// its glyphs in drawing order, the first glyph taking what the others leave, so that a reader
// that reads glyphs in drawing order reads the characters in order. More glyphs than characters
// (a vowel drawn on both sides): the characters decomposed; glyphs beyond them read as nothing.
void orderClusterText(const std::wstring& line, std::vector<ShapedGlyph>* glyphs)
{
    size_t g = 0;
    while (g < glyphs->size()) {
        size_t e = g + 1;
        while (e < glyphs->size() && (*glyphs)[e].first == (*glyphs)[g].first)
            ++e;
        const ShapedGlyph& head = (*glyphs)[g];
        std::wstring drawn;
        for (size_t k = g; k < e; ++k)
            drawn += (*glyphs)[k].text;
        const std::wstring chars = line.substr(head.first, head.count);
        if (!head.rtl && e - g > 1 && drawn != chars) {
            const size_t n = e - g;
            std::wstring parts = chars;
            if (parts.size() < n)
                parts = decomposed(chars);
            const size_t lead = parts.size() >= n ? parts.size() - n + 1 : std::min<size_t>(1, parts.size());
            size_t at = 0;
            for (size_t k = g; k < e; ++k) {
                const size_t take = k == g ? lead : std::min<size_t>(1, parts.size() - at);
                (*glyphs)[k].text = parts.substr(at, take);
                (*glyphs)[k].clusterText = true;
                at += take;
            }
        }
        g = e;
    }
}

// One line shaped: its runs of one level and script in the faces that have them, the caller's
// own characters between, in visual order.
class LineShaper {
public:
    LineShaper(const std::wstring& line, const FaceInfo* preferred, int weight, bool italic,
               const std::function<double(size_t)>& ownAdvance)
        : line(line), n(line.size()), chars(line.begin(), line.end()), preferred(preferred), weight(weight),
          italic(italic), ownAdvance(ownAdvance)
    {
    }

    ShapedLine run()
    {
        out.lead.assign(n, 0);
        out.trail.assign(n, 0);
        if (n == 0)
            return std::move(out);
        readLevels();
        readScripts();
        split();
        for (Segment& s : segments) {
            if (s.face == -1)
                continue;
            s.face = chooseFace(s);
            if (s.face >= 0)
                shape(s);
        }
        for (Segment& s : segments)
            if (s.face < 0)
                ownGlyphs(s);
        visualOrder();
        place();
        clusterExtents();
        return std::move(out);
    }

private:
    // Levels by the bidirectional algorithm, the paragraph's direction from its first strong character.
    void readLevels()
    {
        levels = bidiLevels(line, BidiBase::Auto, &out.rtl);
        if (levels.empty())
            levels.assign(n, 0);
        const int baseLevel = out.rtl ? 1 : 0;
        // Trailing white space takes the paragraph's level.
        for (size_t i = n; i > 0 && (line[i - 1] == L' ' || line[i - 1] == L'\t' || ignorable(line[i - 1])); --i)
            levels[i - 1] = baseLevel;
    }

    // Neutral characters take the script of the text before them, else of the text after.
    void readScripts()
    {
        scripts.resize(n);
        for (size_t i = 0; i < n; ++i)
            scripts[i] = scriptOf(line[i]);
        for (size_t i = 1; i < n; ++i)
            if (neutralScript(scripts[i]))
                scripts[i] = scripts[i - 1];
        for (size_t i = n - 1; i > 0; --i)
            if (neutralScript(scripts[i - 1]))
                scripts[i - 1] = scripts[i];
    }

    // Runs of one level and script that a face shapes, and runs of the caller's own characters.
    void split()
    {
        const auto shapedChar = [&](size_t i) { return complexChar(line[i]) || (levels[i] & 1); };
        size_t i = 0;
        while (i < n) {
            Segment s;
            s.start = i;
            s.level = levels[i];
            const bool shaped = shapedChar(i);
            ++i;
            while (i < n && levels[i] == s.level && shapedChar(i) == shaped && (!shaped || scripts[i] == scripts[s.start]))
                ++i;
            s.end = i;
            s.face = shaped ? -2 : -1;
            segments.push_back(std::move(s));
        }
    }

    int faceIndex(const FaceInfo& face)
    {
        for (size_t k = 0; k < out.faces.size(); ++k)
            if (out.faces[k].file == face.file && out.faces[k].index == face.index)
                return static_cast<int>(k);
        auto f = hbFontOf(face);
        if (!f)
            return -1;
        out.faces.push_back(face);
        hbFonts.push_back(f);
        return static_cast<int>(out.faces.size() - 1);
    }

    // The face asked for, else an installed face that has every character of the run; -1: none.
    int chooseFace(const Segment& s)
    {
        if (preferred && !preferred->file.empty()) {
            const int k = faceIndex(*preferred);
            if (k >= 0 && covers(*hbFonts[k], line, s.start, s.end))
                return k;
        }
        // A face found before for this weight and slant serves again: typing asks once per key.
        for (const FaceInfo& face : recentFallbacks(weight, italic)) {
            auto f = hbFontOf(face);
            if (f && covers(*f, line, s.start, s.end))
                return faceIndex(face);
        }
        std::wstring wanted;
        for (size_t j = s.start; j < s.end; ++j)
            if (!ignorable(line[j]) && line[j] != L' ')
                wanted += line[j];
        FaceInfo face;
        if (!wanted.empty() && findFaceCovering(wanted, weight, italic, &face)) {
            const int k = faceIndex(face);
            if (k >= 0 && covers(*hbFonts[k], line, s.start, s.end)) {
                rememberFallback(face, weight, italic);
                return k;
            }
        }
        return -1;
    }

    void shape(Segment& s)
    {
        const HbFont& f = *hbFonts[s.face];
        hb_buffer_t* buf = hb_buffer_create();
        hb_buffer_add_utf32(buf, reinterpret_cast<const uint32_t*>(chars.data()), static_cast<int>(n),
                            static_cast<unsigned>(s.start), static_cast<int>(s.end - s.start));
        hb_buffer_set_direction(buf, (s.level & 1) ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
        hb_buffer_set_script(buf, scripts[s.start]);
        hb_buffer_guess_segment_properties(buf);
        hb_shape(f.font, buf, nullptr, 0);
        unsigned count = 0;
        const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &count);
        const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, nullptr);
        // A cluster ends where the next larger cluster value of the run begins.
        std::vector<size_t> starts;
        for (unsigned g = 0; g < count; ++g)
            starts.push_back(info[g].cluster);
        std::sort(starts.begin(), starts.end());
        starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
        for (unsigned g = 0; g < count; ++g) {
            ShapedGlyph glyph;
            glyph.face = s.face;
            glyph.rtl = s.level & 1;
            glyph.gid = info[g].codepoint;
            glyph.advance = pos[g].x_advance / f.upem;
            glyph.dx = pos[g].x_offset / f.upem;
            glyph.dy = pos[g].y_offset / f.upem;
            glyph.first = info[g].cluster;
            const auto next = std::upper_bound(starts.begin(), starts.end(), glyph.first);
            const size_t end = next == starts.end() ? s.end : *next;
            glyph.count = std::max<size_t>(1, end - glyph.first);
            s.glyphs.push_back(glyph);
        }
        hb_buffer_destroy(buf);
        shareClusterText(f, line, &s.glyphs);
        orderClusterText(line, &s.glyphs);
    }

    void ownGlyphs(Segment& s) const
    {
        for (size_t j = s.start; j < s.end; ++j) {
            ShapedGlyph glyph;
            glyph.first = j;
            glyph.rtl = s.level & 1;
            glyph.text = line[j];
            glyph.advance = ignorable(line[j]) ? 0 : ownAdvance(j);
            s.glyphs.push_back(glyph);
        }
        if (s.level & 1)
            std::reverse(s.glyphs.begin(), s.glyphs.end());
    }

    // Visual order: from the highest level down to the lowest odd one, every stretch of runs at
    // that level or above is reversed.
    void visualOrder()
    {
        int highest = 0, lowestOdd = 255;
        for (const Segment& s : segments) {
            highest = std::max(highest, s.level);
            if (s.level & 1)
                lowestOdd = std::min(lowestOdd, s.level);
        }
        for (int level = highest; level >= lowestOdd && level > 0; --level) {
            size_t k = 0;
            while (k < segments.size()) {
                if (segments[k].level < level) {
                    ++k;
                    continue;
                }
                size_t e = k;
                while (e < segments.size() && segments[e].level >= level)
                    ++e;
                std::reverse(segments.begin() + static_cast<std::ptrdiff_t>(k), segments.begin() + static_cast<std::ptrdiff_t>(e));
                k = e;
            }
        }
    }

    // The glyphs placed left to right, with each character's extent.
    void place()
    {
        left.assign(n, 1e300);
        right.assign(n, -1e300);
        double x = 0;
        for (const Segment& s : segments)
            for (ShapedGlyph g : s.glyphs) {
                g.x = x;
                for (size_t j = g.first; j < g.first + g.count && j < n; ++j) {
                    left[j] = std::min(left[j], x);
                    right[j] = std::max(right[j], x + g.advance);
                }
                x += g.advance;
                out.glyphs.push_back(g);
                if (g.rtl && g.face >= 0 && g.text.size() >= 2)
                    addLigatureParts(g);
            }
        out.width = x;
    }

    // Readers turn a right-to-left line character by character, a glyph's several characters with
    // it: a ligature keeps its last character (its left end), and the others follow as invisible
    // glyphs over their parts of it, right to left.
    void addLigatureParts(const ShapedGlyph& g)
    {
        const std::wstring t = g.text;
        out.glyphs.back().text = t.substr(t.size() - 1);
        const size_t m = t.size();
        for (size_t k = 0; k + 1 < m; ++k) {
            hb_codepoint_t gid = 0;
            if (!hb_font_get_nominal_glyph(hbFonts[static_cast<size_t>(g.face)]->font, static_cast<hb_codepoint_t>(t[k]), &gid))
                continue;
            ShapedGlyph part = g;
            part.gid = gid;
            part.x = g.x + g.advance * double(m - 1 - k) / double(m);
            part.advance = part.dx = part.dy = 0;
            part.text = t.substr(k, 1);
            part.invisible = true;
            out.glyphs.push_back(part);
        }
    }

    // The characters of one cluster share its extent, in their direction.
    void clusterExtents()
    {
        for (size_t j = 0; j < n;) {
            size_t e = j + 1;
            while (e < n && left[e] == left[j] && right[e] == right[j])
                ++e;
            const bool rtl = levels[j] & 1;
            double l = left[j], r = right[j];
            if (l > r)
                l = r = (l > 1e299 ? 0 : l);
            const size_t m = e - j;
            for (size_t k = 0; k < m; ++k) {
                const double a = l + (r - l) * double(k) / double(m), b = l + (r - l) * double(k + 1) / double(m);
                if (rtl) {
                    out.lead[j + k] = r - (a - l);
                    out.trail[j + k] = r - (b - l);
                } else {
                    out.lead[j + k] = a;
                    out.trail[j + k] = b;
                }
            }
            j = e;
        }
    }

    const std::wstring& line;
    const size_t n;
    const std::vector<FriBidiChar> chars;
    const FaceInfo* preferred;
    const int weight;
    const bool italic;
    const std::function<double(size_t)>& ownAdvance;
    ShapedLine out;
    std::vector<int> levels;
    std::vector<hb_script_t> scripts;
    std::vector<Segment> segments;
    std::vector<std::shared_ptr<const HbFont>> hbFonts;
    std::vector<double> left, right;
};
} // namespace

std::vector<int> bidiLevels(const std::wstring& text, BidiBase base, bool* rtl)
{
    const size_t n = text.size();
    std::vector<FriBidiChar> chars(text.begin(), text.end());
    std::vector<FriBidiCharType> types(n);
    std::vector<FriBidiBracketType> brackets(n);
    std::vector<FriBidiLevel> levels(n);
    fribidi_get_bidi_types(chars.data(), static_cast<FriBidiStrIndex>(n), types.data());
    fribidi_get_bracket_types(chars.data(), static_cast<FriBidiStrIndex>(n), types.data(), brackets.data());
    FriBidiParType par = base == BidiBase::Auto ? FRIBIDI_PAR_ON : base == BidiBase::LeftToRight ? FRIBIDI_PAR_LTR : FRIBIDI_PAR_RTL;
    if (!fribidi_get_par_embedding_levels_ex(types.data(), brackets.data(), static_cast<FriBidiStrIndex>(n), &par,
                                             levels.data()))
        return {};
    if (rtl)
        *rtl = FRIBIDI_IS_RTL(par);
    return std::vector<int>(levels.begin(), levels.end());
}

bool needsShaping(wchar_t ch)
{
    return complexChar(ch) || rightToLeftChar(ch);
}

bool needsShaping(const std::wstring& text)
{
    return std::any_of(text.begin(), text.end(), [](wchar_t ch) { return needsShaping(ch); });
}

ShapedLine shapeLine(const std::wstring& line, const FaceInfo* preferred, int weight, bool italic,
                     const std::function<double(size_t)>& ownAdvance)
{
    return LineShaper(line, preferred, weight, italic, ownAdvance).run();
}

std::vector<double> shapedAdvances(const std::wstring& text, const FaceInfo* preferred, int weight, bool italic,
                                   const std::function<double(size_t)>& ownAdvance)
{
    const ShapedLine line = shapeLine(text, preferred, weight, italic, ownAdvance);
    std::vector<double> out(text.size());
    for (size_t i = 0; i < text.size(); ++i)
        out[i] = std::abs(line.trail[i] - line.lead[i]);
    return out;
}

} // namespace pdfcore
