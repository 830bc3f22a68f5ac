/*
 * Puts font programs into a PDF when it is saved and cuts them down to the glyphs in use. While
 * the document is edited, fonts are marked for embedding or noted as added, along with the glyphs
 * and characters their text uses, in a registry under one mutex. prepareFontsForWrite takes a copy
 * of that record, embeds marked fonts of the file for good, and subsets added fonts for one write,
 * logging its changes in a FontWriteState. restoreFontsAfterWrite plays that log back after the
 * write, and forgetFontMarks releases what the registry holds for a document.
 */
#include "fontembed.h"

#include "fontquery.h"
#include "sfnt.h"

#include "../core/context.h"
#include "../core/log.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_CID_H

#include <hb-subset.h>

#include <QString>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string>

namespace pdfcore {

namespace {

// What text has used so far of one added font. The containers are ordered, so the same use always
// gives the same subset tag and the same /W array.
struct AddedFont {
    pdf_obj* font = nullptr; // kept
    std::set<int> gids;
    std::set<int> chars;
    std::map<int, std::wstring> toUnicode; // code -> the characters it shows (a glyph's own code: its id)
    std::map<int, int> copies;             // a code of its own for a glyph -> the glyph id
};

// The registry owns one reference to each font object in both lists; forgetFontMarks drops them.
struct DocFonts {
    std::vector<pdf_obj*> marked; // kept
    std::vector<AddedFont> added;
};

std::mutex g_mutex;
// Call it with g_mutex held. The key is the document's address alone, so an entry left behind
// would be taken for that of a later document at the same address.
std::map<const pdf_document*, DocFonts>& registry()
{
    static std::map<const pdf_document*, DocFonts> r;
    return r;
}

// Two references are the same font when their object numbers match, even if they are separate
// pdf_obj values. Otherwise the resolved objects are compared by pointer.
bool sameObj(fz_context* c, pdf_obj* a, pdf_obj* b)
{
    if (pdf_is_indirect(c, a) && pdf_is_indirect(c, b))
        return pdf_to_num(c, a) == pdf_to_num(c, b);
    return pdf_resolve_indirect(c, a) == pdf_resolve_indirect(c, b);
}

pdf_obj* descendantOf(fz_context* c, pdf_obj* font)
{
    return pdf_array_get(c, pdf_dict_get(c, font, PDF_NAME(DescendantFonts)), 0);
}

bool isType0(fz_context* c, pdf_obj* font)
{
    return pdf_name_eq(c, pdf_dict_get(c, font, PDF_NAME(Subtype)), PDF_NAME(Type0));
}

// A Type 0 font keeps its descriptor on the descendant, so a check for an embedded program has to
// come through here.
pdf_obj* descriptorOf(fz_context* c, pdf_obj* font)
{
    return pdf_dict_get(c, isType0(c, font) ? descendantOf(c, font) : font, PDF_NAME(FontDescriptor));
}

bool hasFontFile(fz_context* c, pdf_obj* fd)
{
    return pdf_dict_get(c, fd, PDF_NAME(FontFile)) || pdf_dict_get(c, fd, PDF_NAME(FontFile2)) ||
           pdf_dict_get(c, fd, PDF_NAME(FontFile3));
}

std::string baseNameOf(fz_context* c, pdf_obj* font)
{
    const char* n = pdf_to_name(c, pdf_dict_get(c, font, PDF_NAME(BaseFont)));
    return withoutSubsetPrefix(n ? n : "");
}

void logFont(const std::string& name, const char* what)
{
    Log::write(Log::Warning, QStringLiteral("font %1: %2").arg(QString::fromLatin1(name.c_str()), QLatin1String(what)));
}

bool hasTable(const std::vector<unsigned char>& data, const char* tag)
{
    if (data.size() < 12)
        return false;
    // The table count is in bytes 4 and 5, and the 16-byte records start at byte 12: three tables
    // lie at 12, 28 and 44. The loop also stops before a record that would run past the data, so a
    // cut-off directory gives false.
    const int n = (data[4] << 8) | data[5];
    for (int i = 0; i < n && 12 + 16 * (i + 1) <= static_cast<int>(data.size()); ++i)
        if (memcmp(&data[12 + 16 * i], tag, 4) == 0)
            return true;
    return false;
}

// The descriptor of font, completed from face where an entry is missing.
pdf_obj* completeDescriptor(fz_context* c, pdf_document* doc, pdf_obj* holder, const std::string& name, fz_font* face,
                            int flags)
{
    pdf_obj* fd = pdf_dict_get(c, holder, PDF_NAME(FontDescriptor));
    if (!pdf_is_dict(c, fd)) {
        fd = pdf_add_new_dict(c, doc, 10);
        // The holder's dictionary takes over our reference. The pointer returned below is
        // therefore borrowed, and callers must not drop it.
        pdf_dict_put_drop(c, holder, PDF_NAME(FontDescriptor), fd);
        pdf_dict_put(c, fd, PDF_NAME(Type), PDF_NAME(FontDescriptor));
        pdf_dict_put_name(c, fd, PDF_NAME(FontName), name.c_str());
    }
    auto* ft = static_cast<FT_Face>(fz_font_ft_face(c, face));
    // Descriptor metrics are in thousandths of an em. With 2048 units per em, an ascender of 1900
    // becomes 927.
    const double scale = ft && ft->units_per_EM ? 1000.0 / ft->units_per_EM : 1;
    if (!pdf_dict_get(c, fd, PDF_NAME(Flags)))
        pdf_dict_put_int(c, fd, PDF_NAME(Flags), flags);
    if (!pdf_dict_get(c, fd, PDF_NAME(FontBBox)) && ft) {
        fz_rect r = {float(ft->bbox.xMin * scale), float(ft->bbox.yMin * scale), float(ft->bbox.xMax * scale),
                     float(ft->bbox.yMax * scale)};
        pdf_dict_put_rect(c, fd, PDF_NAME(FontBBox), r);
    }
    if (!pdf_dict_get(c, fd, PDF_NAME(Ascent)))
        pdf_dict_put_int(c, fd, PDF_NAME(Ascent), ft ? int(ft->ascender * scale) : 800);
    if (!pdf_dict_get(c, fd, PDF_NAME(Descent)))
        pdf_dict_put_int(c, fd, PDF_NAME(Descent), ft ? int(ft->descender * scale) : -200);
    // Estimated as nine tenths of the ascender, since no cap height is read from the face: 1900 of
    // 2048 units gives 834.
    if (!pdf_dict_get(c, fd, PDF_NAME(CapHeight)))
        pdf_dict_put_int(c, fd, PDF_NAME(CapHeight), ft ? int(ft->ascender * scale * 0.9) : 700);
    // This and StemV are fixed values chosen by the face's italic and bold flags, not measured
    // from its outlines.
    if (!pdf_dict_get(c, fd, PDF_NAME(ItalicAngle)))
        pdf_dict_put_int(c, fd, PDF_NAME(ItalicAngle), fz_font_is_italic(c, face) ? -12 : 0);
    if (!pdf_dict_get(c, fd, PDF_NAME(StemV)))
        pdf_dict_put_int(c, fd, PDF_NAME(StemV), fz_font_is_bold(c, face) ? 120 : 80);
    return fd;
}

// /Widths of a simple font from the metrics it is drawn with now.
void completeWidths(fz_context* c, pdf_document* doc, pdf_obj* font)
{
    // An array that is already there wins, together with its FirstChar and LastChar.
    if (pdf_is_array(c, pdf_dict_get(c, font, PDF_NAME(Widths))))
        return;
    // Loaded before the fz_try: if this throws, there is nothing to drop yet.
    pdf_font_desc* desc = pdf_load_font(c, doc, nullptr, font);
    fz_try(c)
    {
        pdf_obj* widths = pdf_dict_put_array(c, font, PDF_NAME(Widths), 256);
        for (int code = 0; code < 256; ++code)
            pdf_array_push_int(c, widths, pdf_lookup_hmtx(c, desc, code).w);
        pdf_dict_put_int(c, font, PDF_NAME(FirstChar), 0);
        pdf_dict_put_int(c, font, PDF_NAME(LastChar), 255);
    }
    fz_always(c)
    {
        pdf_drop_font(c, desc);
    }
    fz_catch(c)
    {
        fz_rethrow(c);
    }
}

pdf_obj* addFontStream(fz_context* c, pdf_document* doc, const unsigned char* data, size_t size, bool withLength1)
{
    fz_buffer* buf = fz_new_buffer_from_copied_data(c, data, size);
    pdf_obj* stream = nullptr;
    fz_try(c)
    {
        // The last argument says that the data is not compressed yet. The stream keeps its own
        // reference to the buffer, so ours is dropped on success and failure alike. The new stream
        // object belongs to the caller.
        stream = pdf_add_stream(c, doc, buf, nullptr, 0);
        if (withLength1)
            pdf_dict_put_int(c, stream, PDF_NAME(Length1), static_cast<int64_t>(size));
    }
    fz_always(c)
    {
        fz_drop_buffer(c, buf);
    }
    fz_catch(c)
    {
        fz_rethrow(c);
    }
    return stream;
}

// Puts a font program into the descriptor of holder (the font itself, or a Type 0 font's
// descendant), completing the descriptor and a simple font's widths; false when MuPDF fails.
bool attachProgram(fz_context* c, pdf_document* doc, pdf_obj* font, pdf_obj* holder, const std::string& name,
                   const unsigned char* data, size_t size, int flags, pdf_obj* fileKey, pdf_obj* fileSubtype,
                   pdf_obj* fontSubtype)
{
    fz_font* face = nullptr;
    bool done = false;
    fz_var(face);
    fz_var(done);
    fz_try(c)
    {
        // Opened before anything else: a program MuPDF cannot read throws here, while the document
        // is still unchanged.
        face = fz_new_font_from_memory(c, name.c_str(), data, static_cast<int>(size), 0, 0);
        // Holder and font are the same object for a simple font only. The widths must be taken
        // before the Subtype changes and the program goes in, because they come from the face the
        // font is drawn with now, and the existing text was spaced by them.
        if (holder == font)
            completeWidths(c, doc, font);
        if (fontSubtype)
            pdf_dict_put(c, font, PDF_NAME(Subtype), fontSubtype);
        pdf_obj* fd = completeDescriptor(c, doc, holder, name, face, flags);
        pdf_obj* stream = addFontStream(c, doc, data, size, pdf_name_eq(c, fileKey, PDF_NAME(FontFile2)));
        if (fileSubtype)
            pdf_dict_put(c, stream, PDF_NAME(Subtype), fileSubtype);
        // The descriptor takes over the stream's reference, so there is no drop for it below.
        pdf_dict_put_drop(c, fd, fileKey, stream);
        // Reached only after the last step. An error on the way is logged and not thrown on, so
        // the caller learns of it from the result alone.
        done = true;
    }
    fz_always(c)
    {
        fz_drop_font(c, face);
    }
    fz_catch(c)
    {
        logFont(name, fz_caught_message(c));
    }
    return done;
}

// "ABCDEF": the same glyphs give the same tag.
std::string subsetTag(const std::set<int>& gids)
{
    // An FNV-1a hash, fed whole glyph ids in place of bytes. Unsigned overflow wraps by
    // definition, so the result is the same on each platform, and the set's order makes it
    // independent of the order of use.
    uint32_t h = 2166136261u;
    for (int g : gids)
        h = (h ^ static_cast<uint32_t>(g)) * 16777619u;
    std::string tag(6, 'A');
    // Writes six base-26 digits, lowest first: a hash of 27 would give "BBAAAA". Different glyph
    // sets can share a tag, as there are fewer tags than hashes.
    for (int i = 0; i < 6; ++i) {
        tag[i] = static_cast<char>('A' + h % 26);
        h /= 26;
    }
    return tag;
}

// The glyphs of MuPDF's built-in face data that the codes of a simple font's encoding reach;
// empty when the font is drawn with another face (whose glyph ids are others).
std::set<int> reachableGlyphs(fz_context* c, pdf_document* doc, pdf_obj* font, const unsigned char* data)
{
    std::set<int> out;
    pdf_font_desc* desc = pdf_load_font(c, doc, nullptr, font);
    fz_try(c)
    {
        unsigned char* own = nullptr;
        if (desc->font && desc->font->buffer)
            fz_buffer_storage(c, desc->font->buffer, &own);
        // MuPDF opens its built-in faces in place, so an equal pointer proves that the font is
        // drawn with exactly this data and that its glyph ids apply.
        if (own == data)
            for (int code = 0; code < 256; ++code) {
                const int gid = pdf_font_cid_to_gid(c, desc, code);
                // Glyph 0 is left out, as subsetFont adds it to each subset. A font that reaches
                // nothing else therefore returns an empty set, and embedStandard then takes the
                // whole face.
                if (gid > 0)
                    out.insert(gid);
            }
    }
    fz_always(c)
    {
        pdf_drop_font(c, desc);
    }
    fz_catch(c)
    {
        fz_rethrow(c);
    }
    return out;
}

int symbolicFlags(const std::string& standardName)
{
    return standardName == "Symbol" || standardName == "ZapfDingbats" ? PDF_FD_SYMBOLIC : PDF_FD_NONSYMBOLIC;
}

// A standard font: MuPDF's built-in compact Type 1 face, cut down to the glyphs its encoding
// reaches (no text of the file can show another); the whole face when that fails.
bool embedStandard(fz_context* c, pdf_document* doc, pdf_obj* font, const std::string& name)
{
    int len = 0;
    const unsigned char* data = fz_lookup_base14_font(c, name.c_str(), &len);
    // Null means that the name is none of MuPDF's standard ones. The data is built into the
    // library, so nobody frees it.
    if (!data || len <= 0)
        return false;
    const int flags = symbolicFlags(name);
    const std::set<int> glyphs = reachableGlyphs(c, doc, font, data);
    const std::vector<unsigned char> subset =
        glyphs.empty() ? std::vector<unsigned char>()
                       : subsetFont(data, static_cast<size_t>(len), std::vector<int>(glyphs.begin(), glyphs.end()), {},
                                    false);
    if (subset.empty())
        return attachProgram(c, doc, font, font, name, data, static_cast<size_t>(len), flags, PDF_NAME(FontFile3),
                             PDF_NAME(Type1C), nullptr);
    const std::string tagged = subsetTag(glyphs) + "+" + name;
    if (!attachProgram(c, doc, font, font, tagged, subset.data(), subset.size(), flags, PDF_NAME(FontFile3),
                       PDF_NAME(Type1C), nullptr))
        return false;
    // The font is renamed only once the program is in, so a failure leaves the old name standing.
    pdf_dict_put_name(c, font, PDF_NAME(BaseFont), tagged.c_str());
    return true;
}

// The characters the codes of a simple font's encoding stand for.
std::vector<int> encodingChars(fz_context* c, pdf_document* doc, pdf_obj* font)
{
    std::set<int> chars;
    pdf_font_desc* desc = pdf_load_font(c, doc, nullptr, font);
    // The table can be shorter than 256 entries or empty, hence both bounds. Codes without a
    // character, or with U+FFFD for an unknown one, add nothing to the subset.
    for (size_t code = 0; code < desc->cid_to_ucs_len && code < 256; ++code)
        if (desc->cid_to_ucs[code] > 0 && desc->cid_to_ucs[code] != 0xFFFD)
            chars.insert(desc->cid_to_ucs[code]);
    pdf_drop_font(c, desc);
    return std::vector<int>(chars.begin(), chars.end());
}

// An installed face for the font's name as its font file (a collection's face cut out first).
bool embedInstalled(fz_context* c, pdf_document* doc, pdf_obj* font, const std::string& name, bool cid)
{
    FaceInfo face;
    ResolvedFont r;
    // A face found directly for the name goes first; the resolver's family with its weight, style
    // and stretch is tried only when there is none.
    if (!findPsNameFace(name, &face) &&
        !(resolvePdfFontName(name, &r) && findFamilyFace(r.family, r.weight, r.style != 0, r.stretch, &face)))
        return false;
    // Faces flagged cjk are never embedded on this path: the font is written without a program,
    // and embedMarked logs that.
    if (face.cjk)
        return false;
    std::vector<unsigned char> bytes;
    if (!loadStandaloneFace(face.file, face.index, &bytes))
        return false;
    // A glyf table means TrueType outlines. The answer decides below between FontFile2 and an
    // OpenType program in FontFile3.
    const bool trueType = hasTable(bytes, "glyf");
    // embeddable lets a Type 0 font through only as CIDFontType2, a kind that needs TrueType
    // outlines.
    if (cid && !trueType)
        return false;
    // A simple font reaches only the characters of its encoding: the face cut down to them.
    // (Which glyphs the text of a Type 0 font uses is not known here: it goes in whole.)
    std::string written = name;
    if (!cid) {
        std::set<int> glyphs;
        const std::vector<int> chars = encodingChars(c, doc, font);
        fz_font* program = fz_new_font_from_memory(c, nullptr, bytes.data(), static_cast<int>(bytes.size()), 0, 0);
        for (int u : chars) {
            const int gid = fz_encode_character(c, program, u);
            if (gid > 0)
                glyphs.insert(gid);
        }
        // Dropped before bytes is swapped below, because MuPDF reads the font from that memory
        // without copying it.
        fz_drop_font(c, program);
        std::vector<unsigned char> subset =
            glyphs.empty() ? std::vector<unsigned char>()
                           : subsetFont(bytes.data(), bytes.size(), std::vector<int>(glyphs.begin(), glyphs.end()), chars);
        // A subset counts only when it is really smaller. Otherwise the whole face goes in under
        // its plain name, since a tag announces a subset.
        if (!subset.empty() && subset.size() < bytes.size()) {
            bytes.swap(subset);
            written = subsetTag(glyphs) + "+" + name;
        }
    }
    pdf_obj* holder = cid ? descendantOf(c, font) : font;
    bool done = false;
    // A simple font with TrueType outlines also becomes Subtype TrueType, to match its new
    // program. A Type 0 font keeps its Subtype, and only its descendant gets the descriptor.
    if (trueType)
        done = attachProgram(c, doc, font, holder, written, bytes.data(), bytes.size(), PDF_FD_NONSYMBOLIC,
                             PDF_NAME(FontFile2), nullptr, cid ? nullptr : PDF_NAME(TrueType));
    else
        done = attachProgram(c, doc, font, holder, written, bytes.data(), bytes.size(), PDF_FD_NONSYMBOLIC,
                             PDF_NAME(FontFile3), PDF_NAME(OpenType), nullptr);
    if (done && written != name)
        pdf_dict_put_name(c, font, PDF_NAME(BaseFont), written.c_str());
    return done;
}

bool isStandardName(fz_context* c, const std::string& name)
{
    int len = 0;
    return fz_lookup_base14_font(c, name.c_str(), &len) != nullptr;
}

// Type 0 fonts take an installed face only with Identity glyph ids; predefined CJK CMaps and
// Type 3 fonts stay as they are.
bool embeddable(fz_context* c, pdf_obj* font)
{
    pdf_obj* subtype = pdf_dict_get(c, font, PDF_NAME(Subtype));
    // A font that already has a program is refused too, so marking it does nothing.
    if (pdf_name_eq(c, subtype, PDF_NAME(Type3)) || hasFontFile(c, descriptorOf(c, font)))
        return false;
    if (!isType0(c, font))
        return true;
    pdf_obj* cid = descendantOf(c, font);
    pdf_obj* map = pdf_dict_get(c, cid, PDF_NAME(CIDToGIDMap));
    const char* enc = pdf_to_name(c, pdf_dict_get(c, font, PDF_NAME(Encoding)));
    // With Identity-H and an identity map, a code in the text is itself the glyph id, so the
    // program can go in with no remapping. A map held in a stream is refused.
    return pdf_name_eq(c, pdf_dict_get(c, cid, PDF_NAME(Subtype)), PDF_NAME(CIDFontType2)) &&
           (!map || pdf_name_eq(c, map, PDF_NAME(Identity))) && enc && !strcmp(enc, "Identity-H");
}

void embedMarked(fz_context* c, pdf_document* doc, pdf_obj* font)
{
    // What is embedded here stays after the save, so the next save finds the program and stops at
    // this point.
    if (hasFontFile(c, descriptorOf(c, font)))
        return;
    pdf_obj* subtype = pdf_dict_get(c, font, PDF_NAME(Subtype));
    const std::string name = baseNameOf(c, font);
    if (name.empty() || pdf_name_eq(c, subtype, PDF_NAME(Type3)))
        return;
    bool done = false;
    if (!embeddable(c, font))
        return;
    // Three ways in: Type 0 fonts take a whole installed face, Type1 fonts with a standard name
    // take MuPDF's built-in one, and the rest take an installed face cut down to their encoding. A
    // TrueType font called Helvetica thus goes the third way.
    if (isType0(c, font)) {
        done = embedInstalled(c, doc, font, name, true);
    } else if (pdf_name_eq(c, subtype, PDF_NAME(Type1)) && isStandardName(c, name)) {
        done = embedStandard(c, doc, font, name);
    } else {
        done = embedInstalled(c, doc, font, name, false);
    }
    if (!done)
        logFont(name, "no font program to embed; written without it");
}

// Keeps an entry's value to be put back after the write (none: the entry goes).
void rememberEntry(fz_context* c, pdf_obj* dict, pdf_obj* key, FontWriteState* state)
{
    FontWriteState::Entry e;
    e.dict = pdf_keep_obj(c, dict);
    // The key is stored without a reference: each caller passes a PDF_NAME constant, and those are
    // not counted. A key made with pdf_new_name would need keeping.
    e.key = key;
    e.value = pdf_keep_obj(c, pdf_dict_get(c, dict, key));
    state->entries.push_back(e);
}

void replaceForWrite(fz_context* c, pdf_obj* dict, pdf_obj* key, pdf_obj* value, FontWriteState* state)
{
    // Logged before the change, so if the put throws, restoring merely writes back the value that
    // is still there.
    rememberEntry(c, dict, key, state);
    pdf_dict_put(c, dict, key, value);
}

void renameForWrite(fz_context* c, pdf_obj* dict, pdf_obj* key, const std::string& name, FontWriteState* state)
{
    // An entry that is missing or not a name is left alone, so this never creates one.
    if (!pdf_is_name(c, pdf_dict_get(c, dict, key)))
        return;
    pdf_obj* n = pdf_new_name(c, name.c_str());
    fz_try(c)
        replaceForWrite(c, dict, key, n, state);
    fz_always(c)
        pdf_drop_obj(c, n);
    fz_catch(c)
        fz_rethrow(c);
}

// The width of gid in a /W array; dw when it has none.
int cidWidth(fz_context* c, pdf_obj* w, int gid, int dw)
{
    const int n = pdf_array_len(c, w);
    // /W mixes two forms: a first id with an array of widths, and a first id, a last id and one
    // width for all. In [10 [500 600] 20 29 700], glyph 11 has 600, glyph 25 has 700 and glyph 15
    // falls through to dw. The step is two entries for the first form and three for the second.
    for (int i = 0; i < n;) {
        const int first = pdf_array_get_int(c, w, i);
        pdf_obj* next = pdf_array_get(c, w, i + 1);
        if (pdf_is_array(c, next)) {
            const int count = pdf_array_len(c, next);
            if (gid >= first && gid < first + count)
                return pdf_array_get_int(c, next, gid - first);
            i += 2;
        } else {
            const int last = pdf_to_int(c, next);
            if (gid >= first && gid <= last)
                return pdf_array_get_int(c, w, i + 2);
            i += 3;
        }
    }
    return dw;
}

// /W and /ToUnicode of a Type 0 font cut down to the glyphs used.
void cidEntriesForWrite(fz_context* c, pdf_document* doc, const AddedFont& added, FontWriteState* state)
{
    pdf_obj* font = added.font;
    pdf_obj* cid = descendantOf(c, font);
    pdf_obj* oldW = pdf_dict_get(c, cid, PDF_NAME(W));
    // The key is looked up first to tell a missing DW, which means 1000, from one set to 0.
    const int dw = pdf_dict_get(c, cid, PDF_NAME(DW)) ? pdf_dict_get_int(c, cid, PDF_NAME(DW)) : 1000;
    // The codes text uses: the glyph ids, then the codes of their own that glyphs got (beyond
    // every glyph id).
    pdf_obj* w = pdf_new_array(c, doc, static_cast<int>(added.gids.size() + added.copies.size()) * 2);
    fz_try(c)
    {
        // Each glyph gets an array of its own: glyph 36 with width 667 is written as 36 [667].
        // That is two entries in w per code, which the size above allows for.
        for (int gid : added.gids) {
            pdf_array_push_int(c, w, gid);
            pdf_array_push_int(c, pdf_array_push_array(c, w, 1), cidWidth(c, oldW, gid, dw));
        }
        // A copied code is drawn with the glyph it stands for, so the width is looked up under the
        // glyph id and written under the code.
        for (const auto& [code, gid] : added.copies) {
            pdf_array_push_int(c, w, code);
            pdf_array_push_int(c, pdf_array_push_array(c, w, 1), cidWidth(c, oldW, gid, dw));
        }
        replaceForWrite(c, cid, PDF_NAME(W), w, state);
    }
    fz_always(c)
        pdf_drop_obj(c, w);
    fz_catch(c)
        fz_rethrow(c);

    // The map onto the glyphs, as far as the codes used reach; none needed when no glyph got a
    // code of its own.
    if (pdf_is_stream(c, pdf_dict_get(c, cid, PDF_NAME(CIDToGIDMap)))) {
        pdf_obj* value = PDF_NAME(Identity);
        fz_buffer* map = nullptr;
        fz_var(value);
        fz_var(map);
        fz_try(c)
        {
            if (!added.copies.empty()) {
                // The map is ordered, so its last key is the highest code. The copied codes lie
                // above the glyph ids, so a table up to here covers both.
                const int end = added.copies.rbegin()->first + 1;
                map = fz_new_buffer(c, static_cast<size_t>(end) * 2);
                // Starts as an identity map, two bytes per code with the high byte first; only the
                // copied codes are then overwritten. Code 5000 for glyph 300 (0x012C) puts 0x01 at
                // byte 10000 and 0x2C at byte 10001.
                for (int k = 0; k < end; ++k)
                    fz_append_int16_be(c, map, k);
                // Fetched after the appends, because a growing buffer may move its storage.
                unsigned char* data = nullptr;
                fz_buffer_storage(c, map, &data);
                for (const auto& [code, gid] : added.copies) {
                    data[2 * code] = static_cast<unsigned char>(gid >> 8);
                    data[2 * code + 1] = static_cast<unsigned char>(gid & 0xFF);
                }
                value = addCidToGidMap(c, doc, map);
                // Noted at once, so that the object is deleted after the write even if a later
                // step throws.
                state->made.push_back(pdf_to_num(c, value));
            }
            replaceForWrite(c, cid, PDF_NAME(CIDToGIDMap), value, state);
        }
        fz_always(c)
        {
            fz_drop_buffer(c, map);
            // Fits both cases: a new stream gives up our reference, and PDF_NAME constants ignore
            // drops.
            pdf_drop_obj(c, value);
        }
        fz_catch(c)
            fz_rethrow(c);
    }

    // A font without /ToUnicode does not get one here; the entry is only ever replaced by a
    // shorter one.
    if (!pdf_dict_get(c, font, PDF_NAME(ToUnicode)))
        return;
    fz_buffer* buf = toUnicodeCMap(c, added.toUnicode);
    pdf_obj* stream = nullptr;
    fz_var(stream);
    fz_try(c)
    {
        stream = pdf_add_stream(c, doc, buf, nullptr, 0);
        state->made.push_back(pdf_to_num(c, stream));
        replaceForWrite(c, font, PDF_NAME(ToUnicode), stream, state);
    }
    fz_always(c)
    {
        fz_drop_buffer(c, buf);
        pdf_drop_obj(c, stream);
    }
    fz_catch(c)
        fz_rethrow(c);
}

bool isSfnt(const unsigned char* data, size_t size);

// Tells whether a compact program addresses its glyphs by CID. An error from FreeType, as for a
// face of another format, counts as no.
bool cidKeyed(fz_context* c, const unsigned char* data, size_t size)
{
    FT_Bool keyed = 0;
    fz_font* font = fz_new_font_from_memory(c, nullptr, data, static_cast<int>(size), 0, 0);
    if (auto* face = static_cast<FT_Face>(fz_font_ft_face(c, font))) {
        // MuPDF guards its own FreeType calls with this lock, so a direct call must hold it as
        // well.
        fzLock(c, FZ_LOCK_FREETYPE);
        if (FT_Get_CID_Is_Internally_CID_Keyed(face, &keyed) != 0)
            keyed = 0;
        fzUnlock(c, FZ_LOCK_FREETYPE);
    }
    fz_drop_font(c, font);
    return keyed != 0;
}

// Swaps the font's embedded program for one holding just the noted glyphs and renames the font to
// match. The old program and entries go into state first. The font stays untouched if it has no
// FontFile2 or FontFile3 stream, or if the subset fails or saves nothing.
void subsetForWrite(fz_context* c, pdf_document* doc, const AddedFont& added, FontWriteState* state)
{
    pdf_obj* font = added.font;
    pdf_obj* fd = descriptorOf(c, font);
    pdf_obj* stream = pdf_dict_get(c, fd, PDF_NAME(FontFile2));
    const bool trueType = stream != nullptr;
    if (!stream)
        stream = pdf_dict_get(c, fd, PDF_NAME(FontFile3));
    if (!pdf_is_stream(c, stream))
        return;
    // This gives the decoded bytes, so the sizes compared below are both uncompressed.
    fz_buffer* original = pdf_load_stream(c, stream);
    unsigned char* data = nullptr;
    const size_t size = fz_buffer_storage(c, original, &data);
    std::vector<int> gids(added.gids.begin(), added.gids.end());
    std::vector<int> chars(added.chars.begin(), added.chars.end());
    // A CID-keyed compact program keeps each glyph's CID in its charset, and text addresses CIDs:
    // its glyph ids need not stay (which would keep an entry for each of the face's glyphs). It is
    // written bare, as readers map CIDs through the charset of a bare program only.
    bool bareCid = !trueType && isType0(c, font) && cidKeyed(c, data, size);
    std::vector<unsigned char> subset = subsetFont(data, size, gids, chars, !bareCid);
    // subsetFont hands back a container when it was given one. Only the CFF table is wanted then;
    // if that is missing, subset becomes empty and the font is left as it is.
    if (bareCid && isSfnt(subset.data(), subset.size())) {
        std::vector<unsigned char> cff;
        if (!sfntTable(subset.data(), subset.size(), "CFF ", &cff))
            cff.clear();
        subset.swap(cff);
    }
    if (subset.empty() || subset.size() >= size) {
        fz_drop_buffer(c, original);
        return;
    }
    fz_buffer* buf = nullptr;
    fz_var(buf);
    fz_var(bareCid);
    std::string name;
    fz_try(c)
    {
        FontWriteState::Stream s;
        s.stream = pdf_keep_obj(c, stream);
        s.original = original;
        s.length1 = pdf_dict_get_int(c, stream, PDF_NAME(Length1));
        // Logged before the stream changes. The log now owns the original bytes, so the local
        // pointer is cleared to keep the fz_always below from dropping them as well.
        state->streams.push_back(s);
        original = nullptr;
        buf = fz_new_buffer_from_copied_data(c, subset.data(), subset.size());
        pdf_update_stream(c, doc, stream, buf, 0);
        if (bareCid) {
            // The program may have been in an OpenType container before, so the stream's Subtype
            // has to name the bare form now.
            pdf_obj* kind = pdf_new_name(c, "CIDFontType0C");
            fz_try(c)
                replaceForWrite(c, stream, PDF_NAME(Subtype), kind, state);
            fz_always(c)
                pdf_drop_obj(c, kind);
            fz_catch(c)
                fz_rethrow(c);
        }
        // Length1 is the uncompressed length. It is written for TrueType, and for another program
        // only if the stream had one.
        if (trueType || s.length1 > 0)
            pdf_dict_put_int(c, stream, PDF_NAME(Length1), static_cast<int64_t>(subset.size()));
        // baseNameOf takes off an earlier subset prefix, so tags do not pile up. The same new name
        // goes to the font, its descendant and the descriptor, which have to agree.
        name = subsetTag(added.gids) + "+" + baseNameOf(c, font);
        renameForWrite(c, font, PDF_NAME(BaseFont), name, state);
        if (isType0(c, font)) {
            renameForWrite(c, descendantOf(c, font), PDF_NAME(BaseFont), name, state);
            cidEntriesForWrite(c, doc, added, state);
        }
        renameForWrite(c, fd, PDF_NAME(FontName), name, state);
    }
    fz_always(c)
    {
        fz_drop_buffer(c, buf);
        fz_drop_buffer(c, original);
    }
    fz_catch(c)
    {
        fz_rethrow(c);
    }
}

// A standard font the engine added and a save embeds: the glyphs its text uses, for the write
// only (the text may change before the next one).
void standardSubsetForWrite(fz_context* c, pdf_document* doc, const AddedFont& added, FontWriteState* state)
{
    pdf_obj* font = added.font;
    const std::string name = baseNameOf(c, font);
    int len = 0;
    const unsigned char* data = fz_lookup_base14_font(c, name.c_str(), &len);
    // With no glyph noted there is nothing to show, so the font stays a plain reference.
    if (!data || len <= 0 || added.gids.empty())
        return;
    const std::vector<unsigned char> subset = subsetFont(data, static_cast<size_t>(len),
                                                         std::vector<int>(added.gids.begin(), added.gids.end()),
                                                         std::vector<int>(added.chars.begin(), added.chars.end()), false);
    if (subset.empty())
        return;
    const std::string tagged = subsetTag(added.gids) + "+" + name;
    fz_font* face = nullptr;
    pdf_obj* stream = nullptr;
    fz_var(face);
    fz_var(stream);
    fz_try(c)
    {
        face = fz_new_font_from_memory(c, tagged.c_str(), subset.data(), static_cast<int>(subset.size()), 0, 0);
        // All five entries are logged before the first change. Those a bare reference lacks are
        // logged without a value, and restoring deletes them again.
        rememberEntry(c, font, PDF_NAME(FontDescriptor), state);
        rememberEntry(c, font, PDF_NAME(BaseFont), state);
        // An embedded simple font needs its widths, a reference none.
        rememberEntry(c, font, PDF_NAME(Widths), state);
        rememberEntry(c, font, PDF_NAME(FirstChar), state);
        rememberEntry(c, font, PDF_NAME(LastChar), state);
        // Has to run while the font is still a reference, since the widths are read from the face
        // it is drawn with at this moment.
        completeWidths(c, doc, font);
        // Taking the old descriptor off makes completeDescriptor build a new one, so the original
        // object is not modified. The log holds a reference that keeps it alive.
        pdf_dict_del(c, font, PDF_NAME(FontDescriptor));
        pdf_obj* fd = completeDescriptor(c, doc, font, tagged, face, symbolicFlags(name));
        state->made.push_back(pdf_to_num(c, fd));
        stream = addFontStream(c, doc, subset.data(), subset.size(), false);
        state->made.push_back(pdf_to_num(c, stream));
        pdf_dict_put(c, stream, PDF_NAME(Subtype), PDF_NAME(Type1C));
        // A plain put, unlike the one in attachProgram: the dictionary takes its own reference,
        // and ours is dropped in fz_always.
        pdf_dict_put(c, fd, PDF_NAME(FontFile3), stream);
        pdf_dict_put_name(c, font, PDF_NAME(BaseFont), tagged.c_str());
    }
    fz_always(c)
    {
        fz_drop_font(c, face);
        pdf_drop_obj(c, stream);
    }
    fz_catch(c)
    {
        fz_rethrow(c);
    }
}

// True only while no program is embedded. Once there is one, even under a standard name,
// prepareFontsForWrite sends the font to subsetForWrite.
bool isStandardReference(fz_context* c, pdf_obj* font)
{
    return pdf_name_eq(c, pdf_dict_get(c, font, PDF_NAME(Subtype)), PDF_NAME(Type1)) &&
           !hasFontFile(c, descriptorOf(c, font)) && isStandardName(c, baseNameOf(c, font));
}

// Looks at the first four bytes only. A bare CFF program begins with its major version 1, which
// none of these tags does.
bool isSfnt(const unsigned char* data, size_t size)
{
    static const unsigned char tags[][4] = {{0, 1, 0, 0}, {'O', 'T', 'T', 'O'}, {'t', 'r', 'u', 'e'}, {'t', 'y', 'p', '1'}};
    if (size < 12)
        return false;
    for (const auto& t : tags)
        if (memcmp(data, t, 4) == 0)
            return true;
    return false;
}

// Appends the low bytes of x, high byte first: 0x0102 in two bytes gives 01 02.
void putBE(std::vector<unsigned char>* v, uint32_t x, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        v->push_back(static_cast<unsigned char>(x >> (8 * i)));
}

// A bare compact font program (FontFile3) in the smallest OpenType container the subsetter
// reads: its CFF table, a head and the glyph count.
std::vector<unsigned char> cffContainer(const unsigned char* data, size_t size, int glyphs)
{
    std::vector<unsigned char> head(54, 0);
    head[1] = 1;                                              // version 1.0
    head[12] = 0x5F, head[13] = 0x0F, head[14] = 0x3C, head[15] = 0xF5; // magic
    head[18] = 0x03, head[19] = 0xE8;                         // 1000 units per em
    std::vector<unsigned char> maxp;
    // The short maxp, version 0.5, which goes with CFF outlines: six bytes with the version and
    // the glyph count.
    putBE(&maxp, 0x00005000, 4);
    putBE(&maxp, static_cast<uint32_t>(glyphs), 2);
    // Listed in the byte order of their tags, as readers may search the directory by halving it.
    const std::vector<std::pair<const char*, std::vector<unsigned char>>> tables = {
        {"CFF ", std::vector<unsigned char>(data, data + size)}, {"head", head}, {"maxp", maxp}};
    std::vector<unsigned char> out;
    putBE(&out, 0x4F54544F, 4); // 'OTTO'
    putBE(&out, static_cast<uint32_t>(tables.size()), 2);
    // The three search fields follow from the three tables: the largest power of two is 2, so 2 *
    // 16 = 32, its logarithm is 1, and the rest is 48 - 32 = 16. Another table would change them.
    putBE(&out, 32, 2);
    putBE(&out, 1, 2);
    putBE(&out, 16, 2);
    // The first table starts right after the header and the records, here at 12 + 16 * 3 = 60.
    size_t at = 12 + 16 * tables.size();
    for (const auto& t : tables) {
        out.insert(out.end(), t.first, t.first + 4);
        // The checksum is left at zero. The container only feeds the subsetter, and subsetFont
        // returns the bare CFF table, so it does not reach the PDF.
        putBE(&out, 0, 4);
        putBE(&out, static_cast<uint32_t>(at), 4);
        putBE(&out, static_cast<uint32_t>(t.second.size()), 4);
        // Must round just as the loop below pads: the 54 bytes of head take up 56. If the two
        // differed, the offsets written here would miss their tables.
        at += (t.second.size() + 3) & ~size_t(3);
    }
    for (const auto& t : tables) {
        out.insert(out.end(), t.second.begin(), t.second.end());
        out.resize((out.size() + 3) & ~size_t(3), 0);
    }
    return out;
}

// Errors end here as 0, so no MuPDF jump passes over the vectors in subsetFont.
int cffGlyphCount(const unsigned char* data, size_t size)
{
    int n = 0;
    fz_context* c = ctx();
    fz_font* font = nullptr;
    fz_var(font);
    fz_var(n);
    fz_try(c)
    {
        font = fz_new_font_from_memory(c, nullptr, data, static_cast<int>(size), 0, 0);
        if (auto* ft = static_cast<FT_Face>(fz_font_ft_face(c, font)))
            n = static_cast<int>(ft->num_glyphs);
    }
    fz_always(c)
        fz_drop_font(c, font);
    fz_catch(c)
        n = 0;
    return n;
}

} // namespace

// Returns a font with glyph 0, the given glyphs and the glyphs of the given characters, or an
// empty vector on any failure. Callers take empty as a sign to keep the whole program or leave the
// font alone. HarfBuzz reads only sfnt files, so a bare CFF program is wrapped on the way in and
// unwrapped on the way out.
std::vector<unsigned char> subsetFont(const unsigned char* data, size_t size, const std::vector<int>& gids,
                                      const std::vector<int>& chars, bool retainGids)
{
    std::vector<unsigned char> out;
    std::vector<unsigned char> wrapped;
    const bool bareCff = !isSfnt(data, size) && size > 4 && data[0] == 1;
    if (bareCff) {
        const int glyphs = cffGlyphCount(data, size);
        if (glyphs <= 0)
            return out;
        wrapped = cffContainer(data, size, glyphs);
        data = wrapped.data();
        size = wrapped.size();
    }
    // The blob only points at the data. Both the caller's bytes and wrapped outlive it, as it is
    // destroyed before returning.
    hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(data), static_cast<unsigned>(size),
                                     HB_MEMORY_MODE_READONLY, nullptr, nullptr);
    hb_face_t* face = hb_face_create(blob, 0);
    hb_subset_input_t* input = hb_subset_input_create_or_fail();
    if (input && hb_face_get_glyph_count(face) > 0) {
        hb_set_t* glyphs = hb_subset_input_glyph_set(input);
        // Glyph 0 is what readers show for a missing glyph, so a font program has to keep it.
        hb_set_add(glyphs, 0);
        for (int g : gids)
            hb_set_add(glyphs, static_cast<hb_codepoint_t>(g));
        hb_set_t* unicodes = hb_subset_input_unicode_set(input);
        // The characters bring in their glyphs and also keep their cmap entries, which the glyph
        // set alone would not do.
        for (int u : chars)
            hb_set_add(unicodes, static_cast<hb_codepoint_t>(u));
        // Text in PDF addresses glyphs by id: ids stay (simple fonts name their glyphs, so a
        // compact simple font needs no ids); layout tables serve no PDF reader.
        if (retainGids)
            hb_subset_input_set_flags(input, HB_SUBSET_FLAGS_RETAIN_GIDS);
        hb_set_t* drop = hb_subset_input_set(input, HB_SUBSET_SETS_DROP_TABLE_TAG);
        hb_set_add(drop, HB_TAG('G', 'S', 'U', 'B'));
        hb_set_add(drop, HB_TAG('G', 'P', 'O', 'S'));
        hb_set_add(drop, HB_TAG('G', 'D', 'E', 'F'));
        // A failed subset gives null, and out stays empty.
        if (hb_face_t* result = hb_subset_or_fail(face, input)) {
            // A bare program comes back bare: the CFF table alone.
            hb_blob_t* bytes = bareCff ? hb_face_reference_table(result, HB_TAG('C', 'F', 'F', ' '))
                                       : hb_face_reference_blob(result);
            unsigned length = 0;
            const char* p = hb_blob_get_data(bytes, &length);
            if (p && length > 0)
                out.assign(p, p + length);
            hb_blob_destroy(bytes);
            hb_face_destroy(result);
        }
    }
    hb_subset_input_destroy(input);
    hb_face_destroy(face);
    hb_blob_destroy(blob);
    return out;
}

std::string utf16HexUnits(const std::wstring& text)
{
    std::string out;
    char unit[16];
    for (const wchar_t ch : text) {
        const unsigned u = static_cast<unsigned>(ch);
        // Splits a character beyond U+FFFF into a surrogate pair: U+1F600 leaves 0xF600, which
        // gives D83D and DE00. Where wchar_t has 16 bits the pair is already two units, and each
        // goes through the other branch.
        if (u >= 0x10000)
            snprintf(unit, sizeof unit, "%04X%04X", 0xD800 + ((u - 0x10000) >> 10), 0xDC00 + ((u - 0x10000) & 0x3FF));
        else
            snprintf(unit, sizeof unit, "%04X", u);
        out += unit;
    }
    return out;
}

// Opens a marked-content sequence, which the caller must close with EMC. FEFF in front marks the
// string as UTF-16 with the high byte first.
std::string actualTextSpan(std::wstring text, bool rightToLeft)
{
    if (!rightToLeft)
        return "/Span << /ActualText <FEFF" + utf16HexUnits(text) + "> >> BDC\n";
    // Right-to-left text is stored reversed, with an extra key set to true so that a reader
    // knowing that key can turn it back.
    std::reverse(text.begin(), text.end());
    return "/Span << /ActualText <FEFF" + utf16HexUnits(text) + "> /" + kReversedActualText + " true >> BDC\n";
}

fz_buffer* toUnicodeCMap(fz_context* c, const std::map<int, int>& codes)
{
    std::map<int, std::wstring> texts;
    for (const auto& [code, u] : codes)
        texts.emplace(code, std::wstring(1, static_cast<wchar_t>(u)));
    return toUnicodeCMap(c, texts);
}

fz_buffer* toUnicodeCMap(fz_context* c, const std::map<int, std::wstring>& codes)
{
    // Written out first: no object with a destructor may live across MuPDF's error jumps.
    std::string text = "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
                       "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
                       "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
                       "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
    auto it = codes.begin();
    while (it != codes.end()) {
        size_t n = 0;
        // A bfchar block may hold at most 100 entries, so 250 codes make blocks of 100, 100 and
        // 50. An empty map writes no block at all.
        for (auto j = it; j != codes.end() && n < 100; ++j)
            ++n;
        text += std::to_string(n) + " beginbfchar\n";
        for (size_t k = 0; k < n; ++k, ++it) {
            char unit[16];
            // Codes are always two bytes, as the codespace range above declares: code 3 for "A"
            // gives <0003> <0041>.
            snprintf(unit, sizeof unit, "<%04X> <", it->first);
            text += unit;
            text += utf16HexUnits(it->second) + ">\n";
        }
        text += "endbfchar\n";
    }
    text += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
    fz_buffer* buf = fz_new_buffer(c, text.size());
    fz_try(c)
    {
        fz_append_data(c, buf, text.data(), text.size());
    }
    fz_catch(c)
    {
        fz_drop_buffer(c, buf);
        fz_rethrow(c);
    }
    return buf;
}

// Fonts that cannot take a program are passed over silently, and marking a font twice keeps one
// entry. Nothing is embedded until prepareFontsForWrite runs.
void markForEmbedding(fz_context* c, pdf_document* doc, pdf_obj* font)
{
    if (!embeddable(c, font))
        return;
    std::lock_guard<std::mutex> lock(g_mutex);
    DocFonts& d = registry()[doc];
    for (pdf_obj* m : d.marked)
        if (sameObj(c, m, font))
            return;
    d.marked.push_back(pdf_keep_obj(c, font));
}

bool markedForEmbedding(fz_context* c, pdf_document* doc, pdf_obj* font)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    const auto it = registry().find(doc);
    if (it == registry().end())
        return false;
    for (pdf_obj* m : it->second.marked)
        if (sameObj(c, m, font))
            return true;
    return false;
}

// Has to come before the notes on glyph use: noteGlyphUse, noteGlyphCopy and noteGlyphText ignore
// a font that was not added here.
void noteAddedFont(fz_context* c, pdf_document* doc, pdf_obj* font)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    DocFonts& d = registry()[doc];
    for (const AddedFont& a : d.added)
        if (sameObj(c, a.font, font))
            return;
    AddedFont a;
    a.font = pdf_keep_obj(c, font);
    d.added.push_back(std::move(a));
}

void noteGlyphUse(fz_context* c, pdf_document* doc, pdf_obj* font, int gid, int ucs)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    const auto it = registry().find(doc);
    if (it == registry().end())
        return;
    for (AddedFont& a : it->second.added) {
        if (sameObj(c, a.font, font)) {
            if (gid > 0)
                a.gids.insert(gid);
            if (ucs > 0)
                a.chars.insert(ucs);
            // emplace keeps the first character noted for a glyph; noteGlyphText, by contrast,
            // overwrites.
            if (gid > 0 && ucs > 0)
                a.toUnicode.emplace(gid, std::wstring(1, static_cast<wchar_t>(ucs)));
            return;
        }
    }
}

// Notes a second code for a glyph that already stands for other text. If glyph 36 gets code 5000,
// copies[5000] is 36 and the text goes under 5000, while the text under 36 stays. The glyph id
// itself still joins the subset.
void noteGlyphCopy(fz_context* c, pdf_document* doc, pdf_obj* font, int code, int gid, const std::wstring& text)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    const auto it = registry().find(doc);
    if (it == registry().end() || gid <= 0 || code <= 0)
        return;
    for (AddedFont& a : it->second.added) {
        if (sameObj(c, a.font, font)) {
            a.gids.insert(gid);
            a.copies[code] = gid;
            for (const wchar_t ch : text)
                a.chars.insert(static_cast<int>(ch));
            if (!text.empty())
                a.toUnicode[code] = text;
            return;
        }
    }
}

pdf_obj* addCidToGidMap(fz_context* c, pdf_document* doc, fz_buffer* map)
{
    size_t length = 0;
    unsigned char* packed = fz_new_deflated_data_from_buffer(c, &length, map, FZ_DEFLATE_DEFAULT);
    fz_buffer* buf = nullptr;
    pdf_obj* stream = nullptr;
    fz_var(packed);
    fz_var(buf);
    fz_var(stream);
    fz_try(c)
    {
        buf = fz_new_buffer_from_data(c, packed, length);
        packed = nullptr;
        // The 1 says that the data is compressed already, so the Filter entry must be set by hand.
        // Without it readers would take the packed bytes for the map. The caller owns the returned
        // stream.
        stream = pdf_add_stream(c, doc, buf, nullptr, 1);
        pdf_dict_put(c, stream, PDF_NAME(Filter), PDF_NAME(FlateDecode));
    }
    fz_always(c)
    {
        fz_free(c, packed);
        fz_drop_buffer(c, buf);
    }
    fz_catch(c)
    {
        pdf_drop_obj(c, stream);
        fz_rethrow(c);
    }
    return stream;
}

void noteGlyphText(fz_context* c, pdf_document* doc, pdf_obj* font, int gid, const std::wstring& text)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    const auto it = registry().find(doc);
    if (it == registry().end() || gid <= 0)
        return;
    for (AddedFont& a : it->second.added) {
        if (sameObj(c, a.font, font)) {
            a.gids.insert(gid);
            for (const wchar_t ch : text)
                a.chars.insert(static_cast<int>(ch));
            if (!text.empty())
                a.toUnicode[gid] = text;
            return;
        }
    }
}

bool hasFontsToPrepare(const pdf_document* doc)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    const auto it = registry().find(doc);
    return it != registry().end() && (!it->second.marked.empty() || !it->second.added.empty());
}

void prepareFontsForWrite(fz_context* c, pdf_document* doc, FontWriteState* state)
{
    std::vector<pdf_obj*> marked;
    std::vector<AddedFont> added;
    {
        // The lists are copied so that no lock is held during the slow work or across MuPDF's
        // error jumps. The copies take no references of their own, so forgetFontMarks must not run
        // for this document until this returns.
        std::lock_guard<std::mutex> lock(g_mutex);
        const auto it = registry().find(doc);
        if (it == registry().end())
            return;
        marked = it->second.marked;
        added = it->second.added;
    }
    auto isAdded = [&](pdf_obj* font) {
        for (const AddedFont& a : added)
            if (sameObj(c, a.font, font))
                return true;
        return false;
    };
    // One font that cannot be embedded or subset never stops the save. A standard font the
    // engine added stays a reference unless marked, and then gets the glyphs its text uses.
    for (pdf_obj* font : marked) {
        fz_try(c)
        {
            // A font both marked and added is left to the second loop, which knows the glyphs its
            // text uses.
            if (!isAdded(font))
                embedMarked(c, doc, font);
        }
        fz_catch(c)
            logFont("", fz_caught_message(c));
    }
    for (const AddedFont& a : added) {
        bool isMarked = false;
        for (pdf_obj* m : marked)
            isMarked = isMarked || sameObj(c, m, a.font);
        fz_try(c)
        {
            // Added fonts that carry a program are subset whether marked or not; the mark matters
            // only for standard references.
            if (isStandardReference(c, a.font)) {
                if (isMarked)
                    standardSubsetForWrite(c, doc, a, state);
            } else {
                subsetForWrite(c, doc, a, state);
            }
        }
        fz_catch(c)
            logFont("", fz_caught_message(c));
    }
}

void restoreFontsAfterWrite(fz_context* c, pdf_document* doc, FontWriteState* state)
{
    for (FontWriteState::Stream& s : state->streams) {
        // Each step has its own try, so one failure does not keep the rest from being restored,
        // and the references are dropped either way.
        fz_try(c)
        {
            // The original was loaded decoded, so it goes back as uncompressed data.
            pdf_update_stream(c, doc, s.stream, s.original, 0);
            if (s.length1 > 0)
                pdf_dict_put_int(c, s.stream, PDF_NAME(Length1), s.length1);
        }
        fz_catch(c)
        {
        }
        fz_drop_buffer(c, s.original);
        pdf_drop_obj(c, s.stream);
    }
    // Last replaced first: an entry replaced twice gets its first value back.
    for (auto e = state->entries.rbegin(); e != state->entries.rend(); ++e) {
        fz_try(c)
        {
            // No value means that the entry did not exist before the write.
            if (e->value)
                pdf_dict_put(c, e->dict, e->key, e->value);
            else
                pdf_dict_del(c, e->dict, e->key);
        }
        fz_catch(c)
        {
        }
        pdf_drop_obj(c, e->value);
        pdf_drop_obj(c, e->dict);
    }
    // Comes last, because until the entries are back, the dictionaries still refer to these
    // objects.
    for (int num : state->made) {
        fz_try(c)
            pdf_delete_object(c, doc, num);
        fz_catch(c)
        {
        }
    }
    // Emptied because the references are gone: a second call then does nothing instead of dropping
    // them twice.
    state->streams.clear();
    state->entries.clear();
    state->made.clear();
}

void forgetFontMarks(fz_context* c, pdf_document* doc)
{
    DocFonts gone;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        const auto it = registry().find(doc);
        if (it == registry().end())
            return;
        // The entry is moved out under the lock and its objects are dropped after the lock is
        // released.
        gone = std::move(it->second);
        registry().erase(it);
    }
    for (pdf_obj* m : gone.marked)
        pdf_drop_obj(c, m);
    for (AddedFont& a : gone.added)
        pdf_drop_obj(c, a.font);
}

} // namespace pdfcore
