#include "textfonts.h"

#include "cjkloader.h"
#include "fontembed.h"
#include "sfnt.h"

#include "../annot/textstyle.h"
#include "../core/context.h"
#include "../core/root.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_CID_H

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <map>
#include <mutex>
#include <vector>

namespace pdfcore {

namespace {

// Fonts in use, per document: the same dictionary gives the same font, and a face added once
// is found again (MuPDF also finds an added face again by its digest).
std::mutex g_cacheMutex;
std::map<std::string, std::weak_ptr<const FontRef>>& cache()
{
    static std::map<std::string, std::weak_ptr<const FontRef>> c;
    return c;
}

FontHandle cached(const std::string& key)
{
    std::lock_guard<std::mutex> lock(g_cacheMutex);
    auto& c = cache();
    const auto it = c.find(key);
    if (it == c.end())
        return nullptr;
    FontHandle f = it->second.lock();
    if (!f)
        c.erase(it);
    return f;
}

// The fonts the engine added to each document, kept for the document's life: making one again
// (a face read, its ToUnicode built, MuPDF's digest of the program) takes long for a large face.
std::map<std::string, std::vector<FontHandle>>& kept()
{
    static std::map<std::string, std::vector<FontHandle>> k;
    return k;
}

void remember(const std::string& key, const FontHandle& font)
{
    std::lock_guard<std::mutex> lock(g_cacheMutex);
    auto& c = cache();
    for (auto it = c.begin(); it != c.end();)
        it = it->second.expired() ? c.erase(it) : std::next(it);
    c[key] = font;
}

std::string docKey(pdf_document* doc)
{
    return std::to_string(reinterpret_cast<uintptr_t>(doc)) + ":";
}

std::string nameOf(fz_context* ctx, pdf_obj* dict)
{
    const char* n = pdf_to_name(ctx, pdf_dict_get(ctx, dict, PDF_NAME(BaseFont)));
    if (!n || !*n)
        n = pdf_to_name(ctx, pdf_dict_get(ctx, dict, PDF_NAME(Name)));
    return withoutSubsetPrefix(n ? n : "");
}

// The descriptor of a font: a Type 0 font's is in its descendant.
pdf_obj* fontDescriptor(fz_context* ctx, pdf_obj* dict)
{
    pdf_obj* fd = pdf_dict_get(ctx, dict, PDF_NAME(FontDescriptor));
    if (!fd)
        fd = pdf_dict_get(ctx, pdf_array_get(ctx, pdf_dict_get(ctx, dict, PDF_NAME(DescendantFonts)), 0),
                          PDF_NAME(FontDescriptor));
    return fd;
}

// A CIDToGIDMap that maps every glyph id of the program onto itself (codes beyond it are other
// codes of the same glyphs, as our added fonts have them): codes are glyph ids.
bool identityBelowGlyphCount(fz_context* ctx, const pdf_font_desc* desc)
{
    auto* face = desc && desc->font ? static_cast<FT_Face>(fz_font_ft_face(ctx, desc->font)) : nullptr;
    if (!face || !desc->cid_to_gid || face->num_glyphs <= 0 || desc->cid_to_gid_len < static_cast<size_t>(face->num_glyphs))
        return false;
    for (size_t c = 0; c < static_cast<size_t>(face->num_glyphs); ++c)
        if (desc->cid_to_gid[c] != c)
            return false;
    return true;
}

// Gives a new Identity-H TrueType font a CIDToGIDMap that repeats the glyph ids: the codes a glyph
// gets for the text of a cluster it is drawn in (encodeGlyph). Set before the font is first loaded.
void addGlyphCopies(fz_context* ctx, pdf_document* doc, pdf_obj* dict, fz_font* program, int* period, int* limit)
{
    pdf_obj* cid = pdf_array_get(ctx, pdf_dict_get(ctx, dict, PDF_NAME(DescendantFonts)), 0);
    auto* face = static_cast<FT_Face>(fz_font_ft_face(ctx, program));
    if (!face || !pdf_name_eq(ctx, pdf_dict_get(ctx, cid, PDF_NAME(Subtype)), PDF_NAME(CIDFontType2)) ||
        face->num_glyphs <= 0)
        return;
    pdf_obj* current = pdf_dict_get(ctx, cid, PDF_NAME(CIDToGIDMap));
    if (current && !pdf_name_eq(ctx, current, PDF_NAME(Identity)))
        return;
    const int glyphs = static_cast<int>(face->num_glyphs);
    const int copies = 0x10000 / glyphs - 1;
    if (copies < 1)
        return;
    const int end = glyphs * (copies + 1);
    fz_buffer* map = fz_new_buffer(ctx, static_cast<size_t>(end) * 2);
    fz_try(ctx)
    {
        for (int k = 0; k < end; ++k)
            fz_append_int16_be(ctx, map, k % glyphs);
        pdf_dict_put_drop(ctx, cid, PDF_NAME(CIDToGIDMap), addCidToGidMap(ctx, doc, map));
    }
    fz_always(ctx)
        fz_drop_buffer(ctx, map);
    fz_catch(ctx)
        fz_rethrow(ctx);
    *period = glyphs;
    *limit = copies;
}

void describe(fz_context* ctx, pdf_obj* dict, FontRef* f)
{
    f->baseName = nameOf(ctx, dict);
    pdf_obj* subtype = pdf_dict_get(ctx, dict, PDF_NAME(Subtype));
    if (pdf_name_eq(ctx, subtype, PDF_NAME(Type0))) {
        f->kind = FontRef::Type0;
        pdf_obj* enc = pdf_dict_get(ctx, dict, PDF_NAME(Encoding));
        const std::string encName = pdf_is_name(ctx, enc) ? pdf_to_name(ctx, enc) : "";
        pdf_obj* cid = pdf_array_get(ctx, pdf_dict_get(ctx, dict, PDF_NAME(DescendantFonts)), 0);
        pdf_obj* map = pdf_dict_get(ctx, cid, PDF_NAME(CIDToGIDMap));
        f->trueType = pdf_name_eq(ctx, pdf_dict_get(ctx, cid, PDF_NAME(Subtype)), PDF_NAME(CIDFontType2));
        f->identity = encName == "Identity-H" && (!map || pdf_name_eq(ctx, map, PDF_NAME(Identity)) ||
                                                  (pdf_is_stream(ctx, map) && identityBelowGlyphCount(ctx, f->desc)));
        f->utf16 = encName.find("UTF16-H") != std::string::npos || encName.find("UCS2-H") != std::string::npos;
    } else if (pdf_name_eq(ctx, subtype, PDF_NAME(Type3))) {
        f->kind = FontRef::Type3;
    } else {
        f->kind = FontRef::Simple;
        f->trueType = pdf_name_eq(ctx, subtype, PDF_NAME(TrueType));
    }
    f->serif = f->desc && (f->desc->flags & PDF_FD_SERIF);
    // What a stand-in face for the font's missing characters is matched on, read while the
    // document is sure to be there.
    pdf_obj* fd = fontDescriptor(ctx, dict);
    f->fontWeight = pdf_to_int(ctx, pdf_dict_gets(ctx, fd, "FontWeight"));
    f->stemV = pdf_to_real(ctx, pdf_dict_get(ctx, fd, PDF_NAME(StemV)));
    pdf_obj* stretch = pdf_dict_gets(ctx, fd, "FontStretch");
    static const char* const stretches[] = {"UltraCondensed", "ExtraCondensed", "Condensed",
                                            "SemiCondensed",  "Normal",         "SemiExpanded",
                                            "Expanded",       "ExtraExpanded",  "UltraExpanded"};
    for (int i = 0; i < 9 && pdf_is_name(ctx, stretch); ++i)
        if (strcmp(pdf_to_name(ctx, stretch), stretches[i]) == 0)
            f->fontStretch = i + 1;
}

void putUtf16(std::string* out, int ucs)
{
    auto unit = [out](int u) {
        out->push_back(static_cast<char>((u >> 8) & 0xFF));
        out->push_back(static_cast<char>(u & 0xFF));
    };
    if (ucs >= 0x10000) {
        const int v = ucs - 0x10000;
        unit(0xD800 + (v >> 10));
        unit(0xDC00 + (v & 0x3FF));
    } else {
        unit(ucs);
    }
}

int cidOf(fz_context*, const FontRef& font, const std::string& code)
{
    if (code.empty() || !font.desc || !font.desc->encoding)
        return 0;
    auto* s = reinterpret_cast<unsigned char*>(const_cast<char*>(code.data()));
    unsigned int cpt = 0;
    pdf_decode_cmap(font.desc->encoding, s, s + code.size(), &cpt);
    return pdf_lookup_cmap(font.desc->encoding, cpt);
}

// Adds "gid -> text" to the font's ToUnicode CMap, so that the new text extracts; a later entry
// overrides an earlier one for the same code.
void addToUnicodeText(fz_context* ctx, pdf_document* doc, const FontRef& font, int gid, const std::wstring& text)
{
    pdf_obj* tu = pdf_dict_get(ctx, font.dict, PDF_NAME(ToUnicode));
    if (!pdf_is_stream(ctx, tu) || text.empty())
        return;
    fz_buffer* old = pdf_load_stream(ctx, tu);
    fz_buffer* out = nullptr;
    fz_var(out);
    std::string utf;
    fz_try(ctx)
    {
        unsigned char* data = nullptr;
        const size_t len = fz_buffer_storage(ctx, old, &data);
        const char* endcmap = "endcmap";
        size_t at = len;
        for (size_t i = 0; i + 7 <= len; ++i)
            if (memcmp(data + i, endcmap, 7) == 0)
                at = i;
        for (const wchar_t ch : text)
            putUtf16(&utf, static_cast<int>(ch));
        char entry[64];
        int n = snprintf(entry, sizeof entry, "1 beginbfchar\n<%04X> <", gid);
        out = fz_new_buffer(ctx, len + 64);
        fz_append_data(ctx, out, data, at);
        fz_append_data(ctx, out, entry, static_cast<size_t>(n));
        for (char c : utf) {
            char byte[4];
            snprintf(byte, sizeof byte, "%02X", static_cast<unsigned char>(c));
            fz_append_data(ctx, out, byte, 2);
        }
        fz_append_string(ctx, out, ">\nendbfchar\n");
        fz_append_data(ctx, out, data + at, len - at);
        pdf_update_stream(ctx, doc, tu, out, 0);
        pdf_dict_del(ctx, tu, PDF_NAME(Filter));
        pdf_dict_del(ctx, tu, PDF_NAME(DecodeParms));
    }
    fz_always(ctx)
    {
        fz_drop_buffer(ctx, old);
        fz_drop_buffer(ctx, out);
    }
    fz_catch(ctx)
    {
        fz_rethrow(ctx);
    }
}

void addToUnicode(fz_context* ctx, pdf_document* doc, const FontRef& font, int gid, int ucs)
{
    if (font.toUnicodeAdded.count(gid))
        return;
    addToUnicodeText(ctx, doc, font, gid, std::wstring(1, static_cast<wchar_t>(ucs)));
    font.toUnicodeAdded.insert(gid);
}

bool hasGlyph(fz_context* ctx, fz_font* font, int ucs)
{
    return font && (ucs == ' ' || fz_encode_character(ctx, font, ucs) > 0);
}

bool blankChar(int ucs)
{
    return ucs <= 0x20 || ucs == 0xA0 || (ucs >= 0x2000 && ucs <= 0x200B) || ucs == 0x202F || ucs == 0x205F ||
           ucs == 0x3000;
}

// A subset program keeps the slots of glyphs it left out, empty: a code that reaches such a slot
// would draw nothing. Blanks need no outline; a program FreeType does not hold is taken as is.
bool glyphInked(fz_context* ctx, fz_font* program, int gid, int ucs)
{
    if (blankChar(ucs))
        return true;
    auto* face = program ? static_cast<FT_Face>(fz_font_ft_face(ctx, program)) : nullptr;
    if (!face)
        return true;
    fzLock(ctx, FZ_LOCK_FREETYPE);
    bool inked = FT_Load_Glyph(face, static_cast<FT_UInt>(gid), FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) == 0;
    if (inked && face->glyph->format == FT_GLYPH_FORMAT_OUTLINE)
        inked = face->glyph->outline.n_contours > 0;
    fzUnlock(ctx, FZ_LOCK_FREETYPE);
    return inked;
}

// The glyph of ucs in a program and the code that shows it under Identity-H: the glyph id, or
// for a CID-keyed compact program the CID its charset gives that glyph. A program loaded back
// from a file may have no character map selected: its Unicode map is asked then.
bool identityGlyph(fz_context* ctx, fz_font* program, bool trueType, int ucs, int* gid, int* cid)
{
    *gid = fz_encode_character(ctx, program, ucs);
    auto* face = static_cast<FT_Face>(fz_font_ft_face(ctx, program));
    if (!face)
        return false;
    bool ok = true;
    fzLock(ctx, FZ_LOCK_FREETYPE);
    if (*gid <= 0) {
        FT_CharMap previous = face->charmap;
        if (FT_Select_Charmap(face, FT_ENCODING_UNICODE) == 0)
            *gid = static_cast<int>(FT_Get_Char_Index(face, static_cast<FT_ULong>(ucs)));
        FT_Set_Charmap(face, previous);
    }
    *cid = *gid;
    FT_Bool cidKeyed = 0;
    if (!trueType && *gid > 0 && FT_Get_CID_Is_Internally_CID_Keyed(face, &cidKeyed) == 0 && cidKeyed) {
        FT_UInt value = 0;
        ok = FT_Get_CID_From_Glyph_Index(face, static_cast<FT_UInt>(*gid), &value) == 0;
        *cid = static_cast<int>(value);
    }
    fzUnlock(ctx, FZ_LOCK_FREETYPE);
    return ok && *gid > 0 && *gid <= 0xFFFF && *cid > 0 && *cid <= 0xFFFF;
}

// A bare CID-keyed compact program (as subsets are written) has no character map: the CID the
// font's ToUnicode gives the character, when the program has its glyph.
bool cidFromToUnicode(fz_context* ctx, const FontRef& font, int ucs, int* gid, int* cid)
{
    pdf_font_desc* d = font.desc;
    if (!d->to_unicode || !d->font)
        return false;
    if (!font.cidOfCharRead) {
        auto* face = static_cast<FT_Face>(fz_font_ft_face(ctx, d->font));
        if (face && face->num_charmaps == 0)
            for (int code = 1; code <= 0xFFFF; ++code) {
                int out[8];
                if (pdf_lookup_cmap_full(d->to_unicode, static_cast<unsigned>(code), out) == 1)
                    font.cidOfChar.emplace(out[0], code);
            }
        font.cidOfCharRead = true;
    }
    const auto it = font.cidOfChar.find(ucs);
    if (it == font.cidOfChar.end())
        return false;
    *cid = it->second;
    *gid = pdf_font_cid_to_gid(ctx, d, *cid);
    return *gid > 0;
}

// Ordering and serif flag of an installed CJK face, from its family name.
int orderingOfFamily(const std::wstring& family)
{
    if (family.find(L" JP") != std::wstring::npos)
        return FZ_ADOBE_JAPAN;
    if (family.find(L" KR") != std::wstring::npos)
        return FZ_ADOBE_KOREA;
    if (family.find(L" TC") != std::wstring::npos || family.find(L" HK") != std::wstring::npos)
        return FZ_ADOBE_CNS;
    return FZ_ADOBE_GB;
}

FontHandle finish(fz_context* ctx, pdf_document* doc, pdf_obj* obj, const std::string& key, FontRef* f)
{
    // obj is the new reference from MuPDF's add function; the font takes it over.
    f->dict = obj;
    f->desc = pdf_load_font(ctx, doc, nullptr, obj);
    describe(ctx, obj, f);
    f->added = true;
    FontHandle handle(f);
    remember(key, handle);
    {
        std::lock_guard<std::mutex> lock(g_cacheMutex);
        kept()[docKey(doc)].push_back(handle);
    }
    return handle;
}

// MuPDF's ToUnicode of a new font reads a glyph that several characters share as the last of them
// (a compatibility ideograph for the unified one typed): the first, lowest one reads back instead.
void lowestToUnicode(fz_context* ctx, pdf_document* doc, pdf_obj* dict, fz_font* program)
{
    auto* face = static_cast<FT_Face>(fz_font_ft_face(ctx, program));
    if (!face)
        return;
    std::map<int, int> codes;
    fzLock(ctx, FZ_LOCK_FREETYPE);
    FT_CharMap previous = face->charmap;
    if (FT_Select_Charmap(face, FT_ENCODING_UNICODE) == 0) {
        FT_Bool keyed = 0;
        if (FT_Get_CID_Is_Internally_CID_Keyed(face, &keyed) != 0)
            keyed = 0;
        FT_UInt gid = 0;
        for (FT_ULong u = FT_Get_First_Char(face, &gid); gid != 0; u = FT_Get_Next_Char(face, u, &gid)) {
            FT_UInt cid = gid;
            if (keyed && FT_Get_CID_From_Glyph_Index(face, gid, &cid) != 0)
                continue;
            if (cid > 0 && cid <= 0xFFFF)
                codes.emplace(static_cast<int>(cid), static_cast<int>(u));
        }
    }
    FT_Set_Charmap(face, previous);
    fzUnlock(ctx, FZ_LOCK_FREETYPE);
    if (codes.empty())
        return;
    pdf_obj* old = pdf_dict_get(ctx, dict, PDF_NAME(ToUnicode));
    const int oldNum = pdf_is_indirect(ctx, old) ? pdf_to_num(ctx, old) : 0;
    fz_buffer* buf = toUnicodeCMap(ctx, codes);
    pdf_obj* stream = nullptr;
    fz_var(stream);
    fz_try(ctx)
    {
        stream = pdf_add_stream(ctx, doc, buf, nullptr, 0);
        pdf_dict_put(ctx, dict, PDF_NAME(ToUnicode), stream);
        if (oldNum > 0)
            pdf_delete_object(ctx, doc, oldNum);
    }
    fz_always(ctx)
    {
        fz_drop_buffer(ctx, buf);
        pdf_drop_obj(ctx, stream);
    }
    fz_catch(ctx)
    {
        fz_rethrow(ctx);
    }
}

bool defaultFace(FaceInfo* out)
{
    const EngineConfig& cfg = config();
    std::wstring family = cfg.textFont.toStdWString();
    const auto it = cfg.base14.constFind(cfg.textFont);
    if (it != cfg.base14.constEnd())
        family = it->face.family.toStdWString();
    return findFamilyFace(family, 400, false, 5, out) || findFamilyFace(L"Liberation Sans", 400, false, 5, out) ||
           findFamilyFace(L"DejaVu Sans", 400, false, 5, out);
}

// The installed family of a class: the one pdfcore.pds gives the standard font of that class.
std::wstring classFamily(FaceWanted::Class kind)
{
    const EngineConfig& cfg = config();
    const QString name = kind == FaceWanted::Serif  ? QStringLiteral("Times-Roman")
                         : kind == FaceWanted::Mono ? QStringLiteral("Courier")
                                                    : QStringLiteral("Helvetica");
    const auto it = cfg.base14.constFind(name);
    if (it != cfg.base14.constEnd())
        return it->face.family.toStdWString();
    return kind == FaceWanted::Serif  ? L"Liberation Serif"
           : kind == FaceWanted::Mono ? L"Liberation Mono"
                                      : L"Liberation Sans";
}

// The class, weight, slant and stretch a font name tells ("CMBX12", "Arial,BoldItalic",
// "LMMono10-Regular"); hasKind and hasWeight say whether the name told them.
struct NameStyle {
    FaceWanted::Class kind = FaceWanted::Sans;
    int weight = 400;
    bool italic = false;
    int stretch = 5;
    bool hasKind = false, hasWeight = false;
};

bool containsWord(const std::string& lower, std::initializer_list<const char*> words)
{
    for (const char* w : words)
        if (lower.find(w) != std::string::npos)
            return true;
    return false;
}

// The style TeX's font names tell: Computer Modern and Latin Modern codes ("CMBX12", "CMSSI10",
// "CMSLTT10") and the EC fonts of cm-super ("SFBX1200", "SFTT1000").
bool texNameStyle(const std::string& name, NameStyle* out)
{
    std::string code;
    if (name.size() > 2 && (name.compare(0, 2, "CM") == 0 || name.compare(0, 2, "SF") == 0))
        code = name.substr(2);
    else
        return false;
    const size_t sized = code.size();
    while (!code.empty() && std::isdigit(static_cast<unsigned char>(code.back())))
        code.pop_back();
    if (code.empty() || code.size() == sized || code.size() > 6 ||
        !std::all_of(code.begin(), code.end(), [](char c) { return c >= 'A' && c <= 'Z'; }))
        return false;
    const bool ec = name[0] == 'S';
    const auto has = [&](const char* part) { return code.find(part) != std::string::npos; };
    out->hasKind = out->hasWeight = true;
    if (has("TT") || (ec && (code == "ST" || code == "IT" || code == "TC")))
        out->kind = FaceWanted::Mono;
    else if (code.compare(0, 2, "SS") == 0 || (ec && (code == "SI" || code == "SX" || code == "SQ")))
        out->kind = FaceWanted::Sans;
    else
        out->kind = FaceWanted::Serif;
    if (has("BX") || code[0] == 'B' || has("MIB") || (ec && code == "SX"))
        out->weight = 700;
    else if (has("DC"))
        out->weight = 600;
    out->italic = has("TI") || has("SL") || has("ITT") || has("MI") || code.compare(0, 3, "SSI") == 0 ||
                  (ec && (code == "BI" || code == "BL" || code == "SI" || code == "ST" || code == "IT"));
    return true;
}

NameStyle styleOfFontName(const std::string& rawName)
{
    NameStyle out;
    const std::string name = withoutSubsetPrefix(rawName);
    if (texNameStyle(name, &out))
        return out;
    std::string lower;
    for (char c : name)
        if (c != ' ' && c != '_')
            lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    // The family part is read first: "DejaVuSansMono" is monospaced, "LMRoman10-Bold" a serif
    // ("MonotypeCorsiva" names its foundry, not a class).
    out.hasKind = true;
    std::string family = lower;
    for (size_t at = family.find("monotype"); at != std::string::npos; at = family.find("monotype"))
        family.erase(at, 8);
    if (containsWord(family, {"mono", "courier", "typewriter", "consol", "menlo", "fixed"}))
        out.kind = FaceWanted::Mono;
    else if (containsWord(family, {"sans", "helvetica", "arial", "verdana", "tahoma", "gothic", "grotesk",
                                   "calibri", "segoe", "futura", "frutiger", "univers", "myriad", "trebuchet"}))
        out.kind = FaceWanted::Sans;
    else if (containsWord(family, {"serif", "roman", "times", "georgia", "garamond", "palatino", "bookman",
                                   "century", "cambria", "minion", "baskerville", "antiqua", "schoolbook",
                                   "caslon", "charter", "utopia"}))
        out.kind = FaceWanted::Serif;
    else
        out.hasKind = false;
    // The style part, longest words first; "C059-BdIta" and "Minion-BoldIt" abbreviate it after
    // the family.
    const size_t dash = name.find_first_of(",-");
    const std::string tail = dash == std::string::npos ? std::string() : name.substr(dash + 1);
    std::string lowerTail;
    for (char c : tail)
        lowerTail.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    static const struct {
        const char* word;
        int weight;
        bool tailOnly; // short words that family names hold too
    } weights[] = {{"extrabold", 800, false}, {"ultrabold", 800, false}, {"semibold", 600, false},
                   {"demibold", 600, false},  {"extralight", 200, false}, {"ultralight", 200, false},
                   {"black", 900, false},     {"heavy", 900, false},      {"bold", 700, false},
                   {"demi", 600, true},       {"medium", 500, true},      {"light", 300, false},
                   {"thin", 100, true},       {"hairline", 100, false}};
    for (const auto& w : weights)
        if ((w.tailOnly ? lowerTail : lower).find(w.word) != std::string::npos) {
            out.weight = w.weight;
            out.hasWeight = true;
            break;
        }
    if (!out.hasWeight && tail.compare(0, 2, "Bd") == 0) {
        out.weight = 700;
        out.hasWeight = true;
    }
    out.italic = containsWord(lower, {"italic", "oblique", "slanted", "inclined", "kursiv"}) ||
                 tail.find("Ita") != std::string::npos ||
                 (tail.size() >= 2 && tail.compare(tail.size() - 2, 2, "It") == 0);
    static const struct {
        const char* word;
        int stretch;
    } stretches[] = {{"ultracondensed", 1}, {"extracondensed", 2}, {"semicondensed", 4}, {"condensed", 3},
                     {"compressed", 3},     {"narrow", 3},         {"semiexpanded", 6},  {"expanded", 7}};
    for (const auto& w : stretches)
        if (lower.find(w.word) != std::string::npos) {
            out.stretch = w.stretch;
            break;
        }
    return out;
}

// MuPDF's built-in CJK font, not embedded: for machines without an installed CJK face.
FontHandle builtInCjkFont(fz_context* ctx, pdf_document* doc, int ordering, bool serif)
{
    const std::string key = docKey(doc) + "cjk" + std::to_string(ordering) + (serif ? "s" : "g");
    if (FontHandle f = cached(key))
        return f;
    fz_font* face = fz_new_cjk_font(ctx, ordering);
    pdf_obj* obj = nullptr;
    fz_var(obj);
    fz_try(ctx)
    {
        obj = pdf_add_cjk_font(ctx, doc, face, ordering, 0, serif ? 1 : 0);
    }
    fz_always(ctx)
    {
        fz_drop_font(ctx, face);
    }
    fz_catch(ctx)
    {
        fz_rethrow(ctx);
    }
    auto* f = new FontRef;
    f->serif = serif;
    FontHandle h = finish(ctx, doc, obj, key, f);
    return h;
}

} // namespace

FontRef::~FontRef()
{
    try {
        fz_context* c = ctx();
        pdf_drop_font(c, desc);
        pdf_drop_obj(c, dict);
        fz_drop_font(c, source);
    } catch (...) {
    }
}

// The whole OpenType program of a compact Type 0 font: MuPDF keeps only its CFF table, without
// the character map that tells which glyph shows a character. Null when there is none or it
// cannot be read (the characters then take a substitute).
fz_font* openTypeProgram(fz_context* ctx, pdf_obj* dict)
{
    pdf_obj* cid = pdf_array_get(ctx, pdf_dict_get(ctx, dict, PDF_NAME(DescendantFonts)), 0);
    pdf_obj* file = pdf_dict_get(ctx, pdf_dict_get(ctx, cid, PDF_NAME(FontDescriptor)), PDF_NAME(FontFile3));
    if (!pdf_is_stream(ctx, file) || !pdf_name_eq(ctx, pdf_dict_get(ctx, file, PDF_NAME(Subtype)), PDF_NAME(OpenType)))
        return nullptr;
    fz_buffer* buf = nullptr;
    fz_font* font = nullptr;
    fz_var(buf);
    fz_var(font);
    fz_try(ctx)
    {
        buf = pdf_load_stream(ctx, file);
        font = fz_new_font_from_buffer(ctx, nullptr, buf, 0, 0);
    }
    fz_always(ctx)
    {
        fz_drop_buffer(ctx, buf);
    }
    fz_catch(ctx)
    {
        font = nullptr;
    }
    return font;
}

FontHandle documentFont(fz_context* ctx, pdf_obj* dict, pdf_font_desc* desc)
{
    if (!desc)
        return nullptr;
    std::string key;
    if (pdf_is_indirect(ctx, dict)) {
        key = docKey(pdf_get_bound_document(ctx, dict)) + "obj" + std::to_string(pdf_to_num(ctx, dict));
        if (FontHandle f = cached(key))
            if (f->desc == desc)
                return f;
    }
    auto* f = new FontRef;
    f->desc = pdf_keep_font(ctx, desc);
    f->dict = pdf_keep_obj(ctx, dict);
    describe(ctx, dict, f);
    if (f->kind == FontRef::Type0 && f->identity && !f->trueType)
        f->source = openTypeProgram(ctx, dict);
    FontHandle handle(f);
    if (!key.empty())
        remember(key, handle);
    return handle;
}

bool isCjkChar(int u)
{
    return (u >= 0x1100 && u <= 0x11FF) || (u >= 0x2E80 && u <= 0x303F) || (u >= 0x3040 && u <= 0x30FF) ||
           (u >= 0x3100 && u <= 0x31FF) || (u >= 0x3200 && u <= 0x4DBF) || (u >= 0x4E00 && u <= 0x9FFF) ||
           (u >= 0xA960 && u <= 0xA97F) || (u >= 0xAC00 && u <= 0xD7AF) || (u >= 0xF900 && u <= 0xFAFF) ||
           (u >= 0xFE30 && u <= 0xFE4F) || (u >= 0xFF00 && u <= 0xFFEF) || (u >= 0x20000 && u <= 0x3FFFF);
}

bool encodeChar(fz_context* ctx, pdf_document* doc, const FontRef& font, int ucs, std::string* code)
{
    code->clear();
    pdf_font_desc* d = font.desc;
    if (!d || font.kind == FontRef::Type3 || ucs <= 0)
        return false;
    if (font.utf16) {
        putUtf16(code, ucs);
        if (cidOf(ctx, font, *code) > 0 && (!font.added || font.face.file.empty() || hasGlyph(ctx, d->font, ucs)))
            return true;
        code->clear();
        return false;
    }
    if (font.winAnsi) {
        const int c = fz_windows_1252_from_unicode(ucs);
        if (c <= 0 || !hasGlyph(ctx, d->font, ucs))
            return false;
        code->push_back(static_cast<char>(c));
        return true;
    }
    if (font.kind == FontRef::Type0) {
        if (!font.identity)
            return false;
        // The face an added font was made from knows its characters best.
        int gid = 0, cid = 0;
        if (!identityGlyph(ctx, font.source ? font.source : d->font, font.trueType, ucs, &gid, &cid) &&
            !(!font.added && !font.trueType && cidFromToUnicode(ctx, font, ucs, &gid, &cid)))
            return false;
        if (!font.added) {
            if (!glyphInked(ctx, font.source ? font.source : d->font, gid, ucs))
                return false;
            // The glyph must have its own width in the font's metrics.
            const double w = fz_advance_glyph(ctx, d->font, gid, 0) * 1000;
            if (std::abs(pdf_lookup_hmtx(ctx, d, cid).w - w) > 2)
                return false;
            if (d->to_unicode) {
                int out[8];
                const int n = pdf_lookup_cmap_full(d->to_unicode, cid, out);
                if (n >= 1 && out[0] != ucs)
                    return false;
                if (n < 1)
                    addToUnicode(ctx, doc, font, cid, ucs);
            }
        }
        // A font the engine added, also when read back from the page (as text copied elsewhere
        // is): the save's subset must hold the glyph.
        noteGlyphUse(ctx, doc, font.dict, gid, ucs);
        code->push_back(static_cast<char>(cid >> 8));
        code->push_back(static_cast<char>(cid & 0xFF));
        return true;
    }
    // A simple font: a code of its encoding that stands for the character, with a glyph in
    // the program and a width.
    if (!d->cid_to_ucs)
        return false;
    for (size_t c = 0; c < d->cid_to_ucs_len && c < 256; ++c) {
        if (d->cid_to_ucs[c] != ucs)
            continue;
        const int cid = static_cast<int>(c);
        const int gid = pdf_font_cid_to_gid(ctx, d, cid);
        if (gid <= 0 && ucs != ' ')
            continue;
        if (pdf_lookup_hmtx(ctx, d, cid).w <= 0 && ucs != ' ')
            continue;
        if (!font.added && !glyphInked(ctx, d->font, gid, ucs))
            continue;
        noteGlyphUse(ctx, doc, font.dict, gid, ucs);
        code->push_back(static_cast<char>(c));
        return true;
    }
    return false;
}

namespace {

// Another code of a glyph gets the glyph's width: in /W for the file and for loads to come, and
// in the font as loaded now (text read back from the page measures its glyphs by it).
void giveCopyWidth(fz_context* ctx, const FontRef& font, int glyphCode, int copy)
{
    if (!font.desc)
        return;
    const int w = pdf_lookup_hmtx(ctx, font.desc, glyphCode).w;
    pdf_obj* cid = pdf_array_get(ctx, pdf_dict_get(ctx, font.dict, PDF_NAME(DescendantFonts)), 0);
    pdf_obj* widths = pdf_dict_get(ctx, cid, PDF_NAME(W));
    if (!pdf_is_array(ctx, widths))
        widths = pdf_dict_put_array(ctx, cid, PDF_NAME(W), 2);
    pdf_array_push_int(ctx, widths, copy);
    pdf_array_push_int(ctx, pdf_array_push_array(ctx, widths, 1), w);
    pdf_add_hmtx(ctx, font.desc, copy, copy, w);
    pdf_end_hmtx(ctx, font.desc);
}

} // namespace

bool encodeGlyph(fz_context* ctx, pdf_document* doc, const FontRef& font, unsigned gid, const std::wstring& text,
                 std::string* code, bool clusterText)
{
    code->clear();
    if (!font.added || font.kind != FontRef::Type0 || !font.identity || gid == 0 || gid > 0xFFFF)
        return false;
    unsigned cid = gid;
    fz_font* program = font.source ? font.source : font.desc ? font.desc->font : nullptr;
    auto* face = program ? static_cast<FT_Face>(fz_font_ft_face(ctx, program)) : nullptr;
    if (!font.trueType && face) {
        fzLock(ctx, FZ_LOCK_FREETYPE);
        FT_Bool keyed = 0;
        FT_UInt value = gid;
        const bool ok = FT_Get_CID_Is_Internally_CID_Keyed(face, &keyed) == 0 && keyed
                            ? FT_Get_CID_From_Glyph_Index(face, gid, &value) == 0
                            : true;
        fzUnlock(ctx, FZ_LOCK_FREETYPE);
        if (!ok || value == 0 || value > 0xFFFF)
            return false;
        cid = value;
    }
    const int c = static_cast<int>(cid);
    // A cluster's share of text: the same glyph reads otherwise elsewhere, so it takes another of
    // its codes, one per text. When the copies run out it shares its own code, as other glyphs do.
    if (clusterText && font.trueType && font.copyPeriod > 0 && c < font.copyPeriod) {
        int copy = 0;
        bool fresh = false;
        {
            // Gone before MuPDF is called: its errors jump over destructors.
            const auto key = std::make_pair(c, text);
            const auto it = font.clusterCodes.find(key);
            if (it != font.clusterCodes.end()) {
                copy = it->second;
            } else if (font.copiesUsed[c] < font.copyLimit) {
                copy = c + font.copyPeriod * ++font.copiesUsed[c];
                font.clusterCodes.emplace(key, copy);
                fresh = true;
            }
        }
        if (fresh) {
            noteGlyphCopy(ctx, doc, font.dict, copy, static_cast<int>(gid), text);
            giveCopyWidth(ctx, font, c, copy);
            addToUnicodeText(ctx, doc, font, copy, text);
        }
        if (copy > 0) {
            code->push_back(static_cast<char>(copy >> 8));
            code->push_back(static_cast<char>(copy & 0xFF));
            return true;
        }
    }
    const auto known = font.glyphText.find(c);
    if (!text.empty() && (known == font.glyphText.end() || known->second != text)) {
        addToUnicodeText(ctx, doc, font, c, text);
        font.glyphText[c] = text;
        font.toUnicodeAdded.insert(c);
    }
    noteGlyphText(ctx, doc, font.dict, static_cast<int>(gid), text);
    code->push_back(static_cast<char>(cid >> 8));
    code->push_back(static_cast<char>(cid & 0xFF));
    return true;
}

double codeAdvance(fz_context* ctx, const FontRef& font, const std::string& code)
{
    if (!font.desc || code.empty())
        return 0;
    return pdf_lookup_hmtx(ctx, font.desc, cidOf(ctx, font, code)).w / 1000.0;
}

void fontExtent(const FontRef& font, double* ascent, double* descent)
{
    const pdf_font_desc* d = font.desc;
    *ascent = d && d->ascent != 0 ? d->ascent / 1000.0 : 0.8;
    *descent = d && d->descent != 0 ? d->descent / 1000.0 : -0.2;
}

void underlineMetrics(fz_context* ctx, const FontRef& font, double* position, double* thickness)
{
    *position = -0.1;
    *thickness = 0.05;
    if (!font.desc || !font.desc->font)
        return;
    auto* face = static_cast<FT_Face>(fz_font_ft_face(ctx, font.desc->font));
    if (!face || face->units_per_EM == 0 || face->underline_thickness <= 0)
        return;
    *position = double(face->underline_position) / face->units_per_EM;
    *thickness = double(face->underline_thickness) / face->units_per_EM;
}

fz_font* faceProgram(fz_context* ctx, const FaceInfo& face)
{
    // Loaded once per face for the whole run: free texts are measured at every change. Never
    // destroyed, like the fonts it holds: a thread may still measure text while the process exits.
    static std::mutex mutex;
    static auto& programs = *new std::map<std::string, fz_font*>;
    const std::string key = face.file + "#" + std::to_string(face.index);
    {
        std::lock_guard<std::mutex> lock(mutex);
        const auto it = programs.find(key);
        if (it != programs.end())
            return fz_keep_font(ctx, it->second);
    }
    std::vector<unsigned char> bytes;
    if (!loadStandaloneFace(face.file, face.index, &bytes))
        return nullptr;
    fz_buffer* buf = fz_new_buffer_from_copied_data(ctx, bytes.data(), bytes.size());
    fz_font* font = nullptr;
    fz_var(font);
    fz_try(ctx)
    {
        font = fz_new_font_from_buffer(ctx, face.psName.empty() ? nullptr : face.psName.c_str(), buf, 0, 0);
        // Shared by every thread from here on.
        fillEncodingCache(ctx, font);
    }
    fz_always(ctx)
        fz_drop_buffer(ctx, buf);
    fz_catch(ctx)
    {
        fz_drop_font(ctx, font);
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(mutex);
    fz_font*& slot = programs[key];
    if (slot) {
        fz_drop_font(ctx, font);
    } else {
        slot = font;
    }
    return fz_keep_font(ctx, slot);
}

FontHandle standardFont(fz_context* ctx, pdf_document* doc, const std::string& name)
{
    const std::string key = docKey(doc) + "std" + name;
    if (FontHandle f = cached(key))
        return f;
    pdf_obj* dict = pdf_new_dict(ctx, doc, 4);
    pdf_obj* obj = nullptr;
    fz_var(obj);
    fz_try(ctx)
    {
        pdf_dict_put(ctx, dict, PDF_NAME(Type), PDF_NAME(Font));
        pdf_dict_put(ctx, dict, PDF_NAME(Subtype), PDF_NAME(Type1));
        pdf_dict_put_name(ctx, dict, PDF_NAME(BaseFont), name.c_str());
        pdf_dict_put(ctx, dict, PDF_NAME(Encoding), PDF_NAME(WinAnsiEncoding));
        obj = pdf_add_object(ctx, doc, dict);
    }
    fz_always(ctx)
    {
        pdf_drop_obj(ctx, dict);
    }
    fz_catch(ctx)
    {
        fz_rethrow(ctx);
    }
    auto* f = new FontRef;
    FontHandle h = finish(ctx, doc, obj, key, f);
    // A reference unless a save embeds it: then with the glyphs text uses in it.
    noteAddedFont(ctx, doc, h->dict);
    return h;
}

fz_font* cjkProgram(fz_context* ctx, int ordering, bool serif)
{
    fz_font* program = nullptr;
    {
        // The face found once per ordering and style for the run: text is measured at every change.
        static std::mutex mutex;
        static std::map<int, std::pair<bool, FaceInfo>> faces;
        const int key = ordering * 2 + (serif ? 1 : 0);
        std::pair<bool, FaceInfo> found;
        bool known = false;
        {
            std::lock_guard<std::mutex> lock(mutex);
            const auto it = faces.find(key);
            if (it != faces.end()) {
                found = it->second;
                known = true;
            }
        }
        if (!known) {
            found.first = installedCjkFace(ordering, serif, &found.second);
            std::lock_guard<std::mutex> lock(mutex);
            faces[key] = found;
        }
        if (found.first)
            program = faceProgram(ctx, found.second);
    }
    // No C++ object lives here any more: MuPDF may throw.
    return program ? program : fz_new_cjk_font(ctx, ordering);
}

FontHandle cjkFont(fz_context* ctx, pdf_document* doc, int ordering, bool serif)
{
    // Text the engine adds is embedded: the installed face of the ordering, written as a subset.
    FaceInfo face;
    if (installedCjkFace(ordering, serif, &face))
        if (FontHandle f = fontForFace(ctx, doc, face, false))
            return f;
    return builtInCjkFont(ctx, doc, ordering, serif);
}

FontHandle fontForFace(fz_context* ctx, pdf_document* doc, const FaceInfo& face, bool winAnsi)
{
    // A chosen CJK face is embedded like any other: cut out of its collection, written as a subset
    // at save. The built-in CJK font stands in for a simple font and when the face cannot be cut out.
    const auto builtInCjk = [&] {
        return builtInCjkFont(ctx, doc, orderingOfFamily(face.family), face.family.find(L"Serif") != std::wstring::npos);
    };
    if (face.cjk && winAnsi)
        return builtInCjk();
    const std::string key = docKey(doc) + face.file + "#" + std::to_string(face.index) + (winAnsi ? "w" : "i");
    if (FontHandle f = cached(key))
        return f;
    std::vector<unsigned char> bytes;
    if (!loadStandaloneFace(face.file, face.index, &bytes)) {
        if (face.cjk)
            return builtInCjk();
        // Never the whole collection: the default face stands in.
        FaceInfo fallback;
        if (defaultFace(&fallback) && fallback.file != face.file)
            return fontForFace(ctx, doc, fallback, winAnsi);
        return nullptr;
    }
    fz_buffer* buf = fz_new_buffer_from_copied_data(ctx, bytes.data(), bytes.size());
    fz_font* font = nullptr;
    pdf_obj* obj = nullptr;
    int copyPeriod = 0, copyLimit = 0;
    fz_var(obj);
    fz_var(font);
    fz_var(copyPeriod);
    fz_var(copyLimit);
    fz_try(ctx)
    {
        font = fz_new_font_from_buffer(ctx, face.psName.empty() ? nullptr : face.psName.c_str(), buf, 0, 0);
        obj = winAnsi ? pdf_add_simple_font(ctx, doc, font, PDF_SIMPLE_ENCODING_LATIN) : pdf_add_cid_font(ctx, doc, font);
        if (!winAnsi) {
            lowestToUnicode(ctx, doc, obj, font);
            addGlyphCopies(ctx, doc, obj, font, &copyPeriod, &copyLimit);
        }
    }
    fz_always(ctx)
    {
        fz_drop_buffer(ctx, buf);
    }
    fz_catch(ctx)
    {
        fz_drop_font(ctx, font);
        fz_rethrow(ctx);
    }
    auto* f = new FontRef;
    f->face = face;
    f->source = font;
    f->copyPeriod = copyPeriod;
    f->copyLimit = copyLimit;
    FontHandle h = finish(ctx, doc, obj, key, f);
    // Embedded whole for now; the file gets only the glyphs the text uses.
    noteAddedFont(ctx, doc, h->dict);
    return h;
}

FaceWanted faceWantedFor(const FontRef& font)
{
    FaceWanted w;
    const NameStyle named = styleOfFontName(font.baseName);
    const int flags = font.desc ? font.desc->flags : 0;
    // The class: the name, else the descriptor's flags; symbolic fonts without a serif flag read
    // as sans like the rest.
    if (named.hasKind)
        w.kind = named.kind;
    else if (flags & PDF_FD_FIXED_PITCH)
        w.kind = FaceWanted::Mono;
    else if (flags & PDF_FD_SERIF)
        w.kind = FaceWanted::Serif;
    // The weight: the descriptor's own, else the name's, else the flag that forces bold, else a
    // stem far wider than a regular face's (producers write the stem loosely: only a clear case counts).
    if (font.fontWeight >= 100 && font.fontWeight <= 900)
        w.weight = font.fontWeight / 100 * 100;
    else if (named.hasWeight)
        w.weight = named.weight;
    else if ((flags & PDF_FD_FORCE_BOLD) || font.stemV >= 130)
        w.weight = 700;
    w.italic = named.italic || (flags & PDF_FD_ITALIC) || (font.desc && std::fabs(font.desc->italic_angle) >= 1);
    w.stretch = font.fontStretch ? font.fontStretch : named.stretch;
    // The family part of the name, for fontconfig to find under its own name or an alias.
    const std::string name = withoutSubsetPrefix(font.baseName);
    w.named = decodeFontName(name.substr(0, name.find_first_of(",-")));
    // A name the resolver knows gives the family and its own weight and slant.
    ResolvedFont r;
    if (resolvePdfFontName(font.baseName, &r)) {
        w.family = r.family;
        w.weight = r.weight;
        w.italic = r.style != 0;
        w.stretch = r.stretch;
    }
    return w;
}

namespace {

// How far a face's advances are from the wanted ones: the mean of their differences, each a
// share of the larger; characters the face lacks count as wholly different.
double advanceDistance(fz_context* ctx, const FaceInfo& face, const std::vector<std::pair<int, double>>& wanted)
{
    fz_font* program = faceProgram(ctx, face);
    if (!program)
        return 1e9;
    double sum = 0;
    for (const auto& w : wanted) {
        const int gid = fz_encode_character(ctx, program, w.first);
        const double a = gid > 0 ? fz_advance_glyph(ctx, program, gid, 0) : 0;
        const double larger = std::max(a, w.second);
        sum += gid > 0 && larger > 0 ? std::fabs(a - w.second) / larger : 1;
    }
    fz_drop_font(ctx, program);
    return sum / double(wanted.size());
}

} // namespace

FontHandle substituteFont(fz_context* ctx, pdf_document* doc, const FaceWanted& wanted, const std::wstring& chars)
{
    bool winAnsi = true;
    for (wchar_t ch : chars)
        if (fz_windows_1252_from_unicode(static_cast<int>(ch)) <= 0)
            winAnsi = false;
    // Whether a face shows every character, asked of its program before a font is added.
    const auto covers = [&](const FaceInfo& face) {
        fz_font* program = faceProgram(ctx, face);
        bool all = program != nullptr;
        for (size_t i = 0; all && i < chars.size(); ++i)
            all = hasGlyph(ctx, program, static_cast<int>(chars[i]));
        fz_drop_font(ctx, program);
        return all;
    };
    const auto usable = [&](const FaceInfo& face) -> FontHandle {
        if (face.cjk || !covers(face))
            return nullptr;
        FontHandle f = fontForFace(ctx, doc, face, winAnsi);
        std::string code;
        for (size_t i = 0; f && i < chars.size(); ++i)
            if (!encodeChar(ctx, doc, *f, static_cast<int>(chars[i]), &code))
                f = nullptr;
        return f;
    };
    // The family's faces of that style, those whose advances come nearest first.
    std::vector<FaceInfo> faces = familyFaces(wanted.family.empty() ? wanted.named : wanted.family, wanted.weight,
                                              wanted.italic, wanted.stretch);
    if (faces.size() > 1 && !wanted.advances.empty()) {
        std::vector<std::pair<double, size_t>> ranked;
        for (size_t i = 0; i < faces.size(); ++i)
            ranked.emplace_back(advanceDistance(ctx, faces[i], wanted.advances), i);
        std::stable_sort(ranked.begin(), ranked.end(),
                         [](const std::pair<double, size_t>& a, const std::pair<double, size_t>& b) { return a.first < b.first; });
        std::vector<FaceInfo> sorted;
        for (const auto& r : ranked)
            sorted.push_back(faces[r.second]);
        faces.swap(sorted);
    }
    for (const FaceInfo& each : faces)
        if (FontHandle f = usable(each))
            return f;
    FaceInfo face;
    if (findFamilyFace(classFamily(wanted.kind), wanted.weight, wanted.italic, wanted.stretch, &face))
        if (FontHandle f = usable(face))
            return f;
    // A face of that class and style that has every character.
    const char* generic = wanted.kind == FaceWanted::Serif  ? "serif"
                          : wanted.kind == FaceWanted::Mono ? "monospace"
                                                            : "sans-serif";
    if (findFaceCovering(chars, wanted.weight, wanted.italic, &face, generic))
        return fontForFace(ctx, doc, face, winAnsi);
    if (defaultFace(&face))
        return usable(face);
    return nullptr;
}

void forgetDocumentFonts(pdf_document* doc)
{
    forgetFontMarks(ctx(), doc);
    const std::string prefix = docKey(doc);
    std::vector<FontHandle> gone;
    std::lock_guard<std::mutex> lock(g_cacheMutex);
    const auto k = kept().find(prefix);
    if (k != kept().end()) {
        gone.swap(k->second);
        kept().erase(k);
    }
    auto& c = cache();
    for (auto it = c.lower_bound(prefix); it != c.end() && it->first.compare(0, prefix.size(), prefix) == 0;)
        it = c.erase(it);
}

} // namespace pdfcore
