/*
 * Finds installed faces through fontconfig and turns font names from PDF files into a family,
 * weight, style and width. Fontconfig queries share one configuration and run under one mutex,
 * each copying what it needs into a FaceInfo before the patterns are freed. Name resolution sits
 * on top: bytes lose their subset prefix, are decoded, and then go through an ordered series of
 * sources until one answers. The mutex is not recursive, so code running under it must not call
 * another function that locks it.
 */
#include "fontquery.h"

#include "appsettings.h"

#include "../core/error.h"
#include "../core/root.h"

#include <fontconfig/fontconfig.h>

#include <QString>
#include <QTextCodec>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <mutex>
#include <set>

namespace pdfcore {

namespace {

// Built on first use, so it is ready even for calls made while other statics are being set up.
std::mutex& fcMutex()
{
    static std::mutex m;
    return m;
}

FcConfig* fcConfig()
{
    // Loaded once and used for the life of the process. A failed load leaves null for good, which
    // is why callers test for it.
    static FcConfig* config = FcInitLoadConfigAndFonts();
    return config;
}

std::string utf8(const std::wstring& s)
{
    return QString::fromStdWString(s).toStdString();
}

std::wstring wideFrom(const FcChar8* s)
{
    return QString::fromUtf8(reinterpret_cast<const char*>(s)).toStdWString();
}

// The form in which family names are compared: "Times New Roman" and "timesnewroman" fold to the
// same string. The cast is needed because tolower is undefined for negative values.
std::string folded(const std::string& s)
{
    std::string out;
    for (char c : s)
        if (c != ' ')
            out.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    return out;
}

// Picks the class, 1 to 9, whose width in percent is nearest. On a tie the narrower wins, as only
// a smaller distance replaces the best: 94 lies 6 from both 88 and 100 and gives 4, while 95 gives
// 5.
int stretchFromWidth(int width)
{
    static const int widths[] = {50, 63, 75, 88, 100, 113, 125, 150, 200};
    int best = 5;
    int bestDist = 1000;
    for (int i = 0; i < 9; ++i) {
        const int d = std::abs(widths[i] - width);
        if (d < bestDist) {
            bestDist = d;
            best = i + 1;
        }
    }
    return best;
}

int widthFromStretch(int stretch)
{
    static const int widths[] = {FC_WIDTH_ULTRACONDENSED, FC_WIDTH_EXTRACONDENSED, FC_WIDTH_CONDENSED,
                                 FC_WIDTH_SEMICONDENSED,  FC_WIDTH_NORMAL,         FC_WIDTH_SEMIEXPANDED,
                                 FC_WIDTH_EXPANDED,       FC_WIDTH_EXTRAEXPANDED,  FC_WIDTH_ULTRAEXPANDED};
    // Classes outside 1 to 9 are clamped, so 0 is treated as ultra-condensed and does not index
    // before the table.
    return widths[std::max(1, std::min(9, stretch)) - 1];
}

// Copies a pattern's properties into out. A property the pattern lacks leaves that field as it
// was, except emboldened, slanted and cjk, which are set on each call. The strings belong to the
// pattern, so they are copied.
void fillFace(FcPattern* p, FaceInfo* out)
{
    FcChar8* s = nullptr;
    int v = 0;
    if (FcPatternGetString(p, FC_FILE, 0, &s) == FcResultMatch)
        out->file = reinterpret_cast<const char*>(s);
    if (FcPatternGetInteger(p, FC_INDEX, 0, &v) == FcResultMatch)
        out->index = v;
    if (FcPatternGetString(p, FC_FAMILY, 0, &s) == FcResultMatch)
        out->family = wideFrom(s);
    if (FcPatternGetString(p, FC_POSTSCRIPT_NAME, 0, &s) == FcResultMatch)
        out->psName = reinterpret_cast<const char*>(s);
    // Converts to the 100 to 900 scale and rounds to the nearest hundred: 340 becomes 390 / 100 *
    // 100 = 300, and 360 becomes 400.
    if (FcPatternGetInteger(p, FC_WEIGHT, 0, &v) == FcResultMatch)
        out->weight = std::max(100, std::min(900, (FcWeightToOpenType(v) + 50) / 100 * 100));
    if (FcPatternGetInteger(p, FC_SLANT, 0, &v) == FcResultMatch)
        out->style = v == FC_SLANT_ITALIC ? 2 : v == FC_SLANT_OBLIQUE ? 1 : 0;
    if (FcPatternGetInteger(p, FC_WIDTH, 0, &v) == FcResultMatch)
        out->stretch = stretchFromWidth(v);
    FcBool b = FcFalse;
    // Fontconfig's rules can ask for artificial bold or a slanting matrix on a matched face; a
    // nonzero xy is the shear. Faces from findPsNameFace have neither, since its query does not
    // fetch these properties.
    out->emboldened = FcPatternGetBool(p, FC_EMBOLDEN, 0, &b) == FcResultMatch && b;
    FcMatrix* m = nullptr;
    out->slanted = FcPatternGetMatrix(p, FC_MATRIX, 0, &m) == FcResultMatch && m && m->xy != 0;
    FcLangSet* langs = nullptr;
    out->cjk = false;
    if (FcPatternGetLangSet(p, FC_LANG, 0, &langs) == FcResultMatch) {
        // One of the four languages is enough, but it must be covered exactly: a match that
        // differs in territory is not FcLangEqual.
        for (const char* lang : {"ja", "zh-cn", "zh-tw", "ko"})
            if (FcLangSetHasLang(langs, reinterpret_cast<const FcChar8*>(lang)) == FcLangEqual)
                out->cjk = true;
    }
}

// Takes weight on the 100 to 900 scale and width as a class, and converts both to fontconfig's own
// units. The caller must destroy the pattern.
FcPattern* stylePattern(int weight, bool italic, int stretch)
{
    FcPattern* pat = FcPatternCreate();
    FcPatternAddInteger(pat, FC_WEIGHT, FcWeightFromOpenType(std::max(100, std::min(900, weight))));
    FcPatternAddInteger(pat, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddInteger(pat, FC_WIDTH, widthFromStretch(stretch));
    FcPatternAddBool(pat, FC_SCALABLE, FcTrue);
    return pat;
}

} // namespace

int stretchClass(int percent)
{
    return stretchFromWidth(percent);
}

bool FaceInfo::collection() const
{
    // Judged by the file name's last four characters, ignoring case, so "Gothic.TTC" is a
    // collection. Shorter names are ruled out first, as n - 4 would wrap around.
    const size_t n = file.size();
    if (n < 4)
        return false;
    const std::string ext = folded(file.substr(n - 4));
    return ext == ".ttc" || ext == ".otc";
}

namespace {

// The pattern of a family in a style, substituted as fontconfig matches it, and the family asked
// for with its strongly bound aliases (metric aliases); weak ones are the generic fallbacks, which
// do not count as having the family. Under the fontconfig mutex.
FcPattern* familyPattern(FcConfig* config, const std::wstring& family, int weight, bool italic, int stretch,
                         std::set<std::string>* accepted)
{
    const std::string name = utf8(family);
    FcPattern* pat = stylePattern(weight, italic, stretch);
    FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
    // Substitution adds the configured aliases to the family list, so the accepted names can only
    // be read after it.
    FcConfigSubstitute(config, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcValue value;
    FcValueBinding binding;
    // The values belong to the pattern and are not freed here; the folded copies in accepted
    // outlive it.
    for (int i = 0; FcPatternGetWithBinding(pat, FC_FAMILY, i, &value, &binding) == FcResultMatch; ++i) {
        if (value.type == FcTypeString && binding != FcValueBindingWeak)
            accepted->insert(folded(reinterpret_cast<const char*>(value.u.s)));
    }
    return pat;
}

// A face may carry several family names, for instance in different languages; one accepted name is
// enough.
bool ofFamily(FcPattern* face, const std::set<std::string>& accepted)
{
    FcChar8* s = nullptr;
    for (int i = 0; FcPatternGetString(face, FC_FAMILY, i, &s) == FcResultMatch; ++i)
        if (accepted.count(folded(reinterpret_cast<const char*>(s))) > 0)
            return true;
    return false;
}

// Calls f(config, pattern, accepted) under the fontconfig mutex with the pattern of family in
// that style (familyPattern); false without a family or a config.
template <class F>
bool withFamilyPattern(const std::wstring& family, int weight, bool italic, int stretch, F&& f)
{
    if (family.empty())
        return false;
    std::lock_guard<std::mutex> lock(fcMutex());
    FcConfig* config = fcConfig();
    if (!config)
        return false;
    std::set<std::string> accepted;
    FcPattern* pat = familyPattern(config, family, weight, italic, stretch, &accepted);
    // Runs with the mutex held, so f must not call a function that locks it, nor keep the pattern,
    // which is destroyed right after.
    f(config, pat, accepted);
    FcPatternDestroy(pat);
    return true;
}

} // namespace

bool findFamilyFace(const std::wstring& family, int weight, bool italic, int stretch, FaceInfo* out)
{
    bool found = false;
    withFamilyPattern(family, weight, italic, stretch,
                      [&](FcConfig* config, FcPattern* pat, const std::set<std::string>& accepted) {
                          FcResult result;
                          // Fontconfig answers with its closest font even when the family is not
                          // installed. Without the ofFamily test an unrelated fallback would pass
                          // for the family.
                          FcPattern* match = FcFontMatch(config, pat, &result);
                          if (!match)
                              return;
                          found = ofFamily(match, accepted);
                          if (found)
                              fillFace(match, out);
                          FcPatternDestroy(match);
                      });
    return found && !out->file.empty();
}

// Gives up to eight different faces of the family in fontconfig's order of preference, all in the
// style of the first. An empty result means the family is not installed or fontconfig is not
// available.
std::vector<FaceInfo> familyFaces(const std::wstring& family, int weight, bool italic, int stretch)
{
    std::vector<FaceInfo> out;
    withFamilyPattern(family, weight, italic, stretch, [&](FcConfig* config, FcPattern* pat, const std::set<std::string>& accepted) {
        FcResult result;
        // FcFalse turns trimming off; with it, faces whose characters are covered by earlier ones
        // would be missing.
        FcFontSet* set = FcFontSort(config, pat, FcFalse, nullptr, &result);
        if (!set)
            return;
        std::set<std::pair<std::string, int>> seen;
        for (int i = 0; i < set->nfont && out.size() < 8; ++i) {
            if (!ofFamily(set->fonts[i], accepted))
                continue;
            // Applies the pattern's rules to the raw face, so that artificial bold or slant shows
            // up in the comparison below. The raw face serves if that fails.
            FcPattern* full = FcFontRenderPrepare(config, pat, set->fonts[i]);
            FaceInfo face;
            fillFace(full ? full : set->fonts[i], &face);
            if (full)
                FcPatternDestroy(full);
            // A face is identified by file and index together, as a collection file holds several.
            if (face.file.empty() || !seen.insert({face.file, face.index}).second)
                continue;
            // The first face taken sets the style. If it is weight 400 and upright, a 700 or a
            // slanted face is skipped; oblique and italic count as the same.
            if (!out.empty() && (face.weight != out.front().weight || (face.style != 0) != (out.front().style != 0) ||
                                 face.emboldened != out.front().emboldened || face.slanted != out.front().slanted))
                continue;
            out.push_back(face);
        }
        FcFontSetDestroy(set);
    });
    return out;
}

bool findPsNameFace(const std::string& psName, FaceInfo* out)
{
    if (psName.empty())
        return false;
    std::lock_guard<std::mutex> lock(fcMutex());
    FcConfig* config = fcConfig();
    if (!config)
        return false;
    FcPattern* pat = FcPatternCreate();
    FcPatternAddString(pat, FC_POSTSCRIPT_NAME, reinterpret_cast<const FcChar8*>(psName.c_str()));
    // The list returns only the properties named here, so a field fillFace should fill must be
    // added to this set too.
    FcObjectSet* os = FcObjectSetBuild(FC_FILE, FC_INDEX, FC_FAMILY, FC_POSTSCRIPT_NAME, FC_WEIGHT, FC_SLANT,
                                       FC_WIDTH, FC_LANG, nullptr);
    // Listing returns only fonts that fit the pattern, with no fallback as in matching.
    FcFontSet* set = FcFontList(config, pat, os);
    bool found = false;
    if (set) {
        for (int i = 0; i < set->nfont && !found; ++i) {
            FcChar8* s = nullptr;
            // The name is compared again byte for byte, so a face whose PostScript name differs in
            // case is not taken.
            if (FcPatternGetString(set->fonts[i], FC_POSTSCRIPT_NAME, 0, &s) == FcResultMatch &&
                psName == reinterpret_cast<const char*>(s)) {
                fillFace(set->fonts[i], out);
                found = !out->file.empty();
            }
        }
        FcFontSetDestroy(set);
    }
    FcObjectSetDestroy(os);
    FcPatternDestroy(pat);
    return found;
}

// Looks for the best-ranked face that has every character of text, with generic as the family to
// start from. Width is always normal.
bool findFaceCovering(const std::wstring& text, int weight, bool italic, FaceInfo* out, const char* generic)
{
    std::lock_guard<std::mutex> lock(fcMutex());
    FcConfig* config = fcConfig();
    if (!config)
        return false;
    FcPattern* pat = stylePattern(weight, italic, 5);
    FcCharSet* chars = FcCharSetCreate();
    // Spaces and control characters are not demanded of the font. Text made only of these leaves
    // an empty set, which any face covers, so the first with a readable character set is tried.
    for (wchar_t ch : text)
        if (ch > 32)
            FcCharSetAddChar(chars, static_cast<FcChar32>(ch));
    FcPatternAddCharSet(pat, FC_CHARSET, chars);
    FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(generic));
    FcConfigSubstitute(config, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult result;
    FcFontSet* set = FcFontSort(config, pat, FcFalse, nullptr, &result);
    bool found = false;
    if (set) {
        for (int i = 0; i < set->nfont && !found; ++i) {
            FcCharSet* has = nullptr;
            if (FcPatternGetCharSet(set->fonts[i], FC_CHARSET, 0, &has) != FcResultMatch)
                continue;
            // Sorting only ranks the faces, so full coverage has to be tested for each one.
            if (FcCharSetIsSubset(chars, has)) {
                FcPattern* full = FcFontRenderPrepare(config, pat, set->fonts[i]);
                fillFace(full ? full : set->fonts[i], out);
                if (full)
                    FcPatternDestroy(full);
                found = !out->file.empty();
            }
        }
        FcFontSetDestroy(set);
    }
    FcCharSetDestroy(chars);
    FcPatternDestroy(pat);
    return found;
}

// Turns "ABCDEF+Arial" into "Arial". Something must follow the plus sign, so "ABCDEF+" stays whole
// and a name is never stripped to nothing.
std::string withoutSubsetPrefix(const std::string& name)
{
    if (name.size() > 7 && name[6] == '+' &&
        std::all_of(name.begin(), name.begin() + 6, [](char c) { return c >= 'A' && c <= 'Z'; }))
        return name.substr(7);
    return name;
}

namespace {

// Succeeds only if the family is installed. With faceValues the answer describes the face found,
// otherwise it repeats what was asked: for weight 700 in a family that has only 400, it gives 400
// with the flag and 700 without. The real weight is what lets get_SynthStyle see that bold is
// missing.
bool answerFamily(const std::wstring& family, int weight, int style, int stretch, bool faceValues,
                  ResolvedFont* out)
{
    FaceInfo face;
    if (!findFamilyFace(family, weight, style != 0, stretch, &face))
        return false;
    out->family = faceValues ? face.family : family;
    out->weight = faceValues ? face.weight : weight;
    out->style = faceValues ? face.style : style;
    out->stretch = faceValues ? face.stretch : stretch;
    return true;
}

// "Arial,BoldItalic", "Helvetica-Oblique", "TimesNewRomanBold": the family part and the style.
bool splitStyle(const std::string& name, std::string* base, int* weight, int* style)
{
    // Order matters for names without a separator: "TimesNewRomanBoldItalic" also ends in
    // "Italic", and testing that first would leave "TimesNewRomanBold" as the family.
    static const struct {
        const char* word;
        int weight;
        int style;
    } words[] = {{"BoldItalic", 700, 2}, {"BoldOblique", 700, 1}, {"Bold", 700, 0},
                 {"Italic", 400, 2},     {"Oblique", 400, 1},     {"Regular", 400, 0}};
    std::string head = name;
    std::string tail;
    // Cuts at the first comma or hyphen only. The rest must then equal a style word exactly, so
    // "Arial,BoldItalic" splits into Arial, 700 and 2, while "Arial-BoldMT" is refused.
    const size_t sep = name.find_first_of(",-");
    if (sep != std::string::npos) {
        head = name.substr(0, sep);
        tail = name.substr(sep + 1);
    }
    for (const auto& w : words) {
        const std::string word = w.word;
        // Without a tail the style word must leave something before it, so "Bold" alone is not
        // split. With a tail the base can still be empty, as in "-Bold", and the caller checks for
        // that.
        if (!tail.empty() ? tail == word
                          : head.size() > word.size() && head.compare(head.size() - word.size(), word.size(), word) == 0) {
            *base = tail.empty() ? head.substr(0, head.size() - word.size()) : head;
            *weight = w.weight;
            *style = w.style;
            return true;
        }
    }
    return false;
}

} // namespace

// UTF-8 is accepted only if the whole name is valid; otherwise, and for every other code page, the
// bytes are read as Windows-1252.
std::wstring decodeFontName(const std::string& bytes, unsigned short codePage)
{
    if (codePage == 65001) {
        QTextCodec::ConverterState state(QTextCodec::ConvertInvalidToNull);
        const QString text = QTextCodec::codecForMib(106)->toUnicode(bytes.data(), static_cast<int>(bytes.size()),
                                                                      &state);
        // Remaining characters mean the name ends inside a sequence. The bytes of "Caf" followed
        // by 0xE9 do so, and fall through to Windows-1252, which reads the last one as an accented
        // e.
        if (state.invalidChars == 0 && state.remainingChars == 0)
            return text.toStdWString();
    }
    // 0x80-0x9F of Windows-1252; 0 where it defines no character.
    static const char16_t high[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
    std::wstring out;
    out.reserve(bytes.size());
    for (const char ch : bytes) {
        const unsigned char b = static_cast<unsigned char>(ch);
        // Byte 0x93 reads entry 19, the left double quotation mark 0x201C; the undefined 0x81
        // becomes a question mark. Bytes outside this range equal their Unicode code.
        if (b >= 0x80 && b < 0xA0)
            out.push_back(high[b - 0x80] ? static_cast<wchar_t>(high[b - 0x80]) : L'?');
        else
            out.push_back(static_cast<wchar_t>(b));
    }
    return out;
}

std::wstring decodeFontName(const std::string& bytes)
{
    SX::IRoot* root = rootObject();
    // The code page is a program setting; without a root object it is 1252.
    const unsigned short codePage =
        root ? static_cast<AppSettings*>(root->get_AppSettings())->get_FamilyNameCodePage() : 1252;
    return decodeFontName(bytes, codePage);
}

bool resolvePdfFontName(const std::string& bytes, ResolvedFont* out)
{
    // The prefix is cut from the raw bytes, then the rest is decoded, because resolveFontName
    // expects UTF-8 and not the file's own encoding.
    return resolveFontName(narrow(decodeFontName(withoutSubsetPrefix(bytes))), out);
}

// Tries the sources from the most specific to the most general and stops at the first answer. Each
// step that consults fontconfig locks its mutex anew, so no lock is held here.
bool resolveFontName(const std::string& rawName, ResolvedFont* out)
{
    const std::string name = withoutSubsetPrefix(rawName);
    if (name.empty())
        return false;
    const std::wstring wname = QString::fromStdString(name).toStdWString();
    // 1: the program's substitutions.
    if (SX::IRoot* root = rootObject()) {
        // Comes before any look at installed fonts, so a substitution also overrides a face that
        // carries exactly this name.
        if (static_cast<AppSettings*>(root->get_AppSettings())->findSubstitution(wname, out))
            return true;
    }
    const EngineConfig& cfg = config();
    const QString qname = QString::fromStdString(name);
    // 2: aliases.
    const auto alias = cfg.aliases.constFind(qname);
    // The alias's own weight and style are reported, not those of the face found. An alias whose
    // family is not installed does not end the search.
    if (alias != cfg.aliases.constEnd() &&
        answerFamily(alias->family.toStdWString(), alias->weight, alias->style, alias->stretch, false, out))
        return true;
    // 3: an installed face of that PostScript name.
    FaceInfo face;
    if (findPsNameFace(name, &face)) {
        *out = {face.family, face.weight, face.style, face.stretch};
        return true;
    }
    // 4: the standard names and the style forms.
    const auto std14 = cfg.base14.constFind(qname);
    // A standard name is settled here either way: if its family is not installed, the style forms
    // and CJK names are not tried.
    if (std14 != cfg.base14.constEnd())
        return answerFamily(std14->face.family.toStdWString(), std14->face.weight, std14->face.style,
                            std14->face.stretch, true, out);
    std::string base;
    int weight = 400, style = 0;
    // Reached by names such as "Arial,Bold" that no earlier step knew.
    if (splitStyle(name, &base, &weight, &style) && !base.empty()) {
        const QString qbase = QString::fromStdString(base);
        std::wstring family;
        const auto a = cfg.aliases.constFind(qbase);
        const auto b = cfg.base14.constFind(qbase);
        // Only the family comes from these lookups; weight and style are those split off the name.
        // The installed PostScript name is asked last because it needs a fontconfig query.
        if (a != cfg.aliases.constEnd())
            family = a->family.toStdWString();
        else if (b != cfg.base14.constEnd())
            family = b->face.family.toStdWString();
        else if (findPsNameFace(base, &face))
            family = face.family;
        if (!family.empty() && answerFamily(family, weight, style, 5, true, out))
            return true;
    }
    // 5: CJK names.
    QString key = qname.section(QLatin1Char(','), 0, 0);
    // What follows a comma is already gone, so "MS-Gothic,Bold" is now "MS-Gothic". The endings
    // are matched with case respected, so lowering the case has to wait until after this loop.
    for (const char* suffix : {"-BoldItalic", "-Bold", "-Italic", "-Regular"})
        if (key.endsWith(QLatin1String(suffix)))
            key.chop(static_cast<int>(strlen(suffix)));
    key = key.toLower();
    // Keys of this table have to be in lower case to be found.
    const auto cjk = cfg.cjkNames.constFind(key);
    if (cjk != cfg.cjkNames.constEnd()) {
        // The first installed candidate wins and is reported as upright, weight 400 and normal
        // width whatever style the name had. For a bold name that makes get_SynthStyle ask for
        // artificial bold.
        for (const QString& candidate : cjk->candidates)
            if (answerFamily(candidate.toStdWString(), 400, 0, 5, false, out))
                return true;
    }
    return false;
}

} // namespace pdfcore
