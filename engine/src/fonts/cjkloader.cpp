/*
 * Supplies the two callbacks through which MuPDF gets an installed face for a font that the PDF
 * does not embed. Each one looks only while font option 0x20 is on, picks a FaceInfo and then
 * opens it as an fz_font; null hands the choice back to MuPDF. The CJK callback also leaves a mark
 * on its thread when it returns null, which takeBuiltinCjkFallback reads and clears. C++
 * exceptions stop inside the callbacks, because the C code calling them cannot unwind them.
 */
#include "cjkloader.h"

#include "appsettings.h"
#include "fontquery.h"

#include "../core/error.h"

#include "../core/log.h"
#include "../core/pds.h"
#include "../core/root.h"

#include <sx/sx.h>

extern "C" {
#include <mupdf/pdf.h>
}

#include <string>

namespace pdfcore {

namespace {

thread_local bool t_builtinUsed = false;

QString orderingKey(int ordering)
{
    switch (ordering) {
    case FZ_ADOBE_CNS: return QStringLiteral("cns1");
    case FZ_ADOBE_GB: return QStringLiteral("gb1");
    case FZ_ADOBE_JAPAN: return QStringLiteral("japan1");
    case FZ_ADOBE_KOREA: return QStringLiteral("korea1");
    default: return QString();
    }
}

// The PDF name without subset prefix and style suffix, folded for the [names] table.
QString baseName(const char* name)
{
    QString n = QString::fromLatin1(withoutSubsetPrefix(name ? name : "").c_str());
    const int comma = n.indexOf(QLatin1Char(','));
    if (comma >= 0)
        n.truncate(comma);
    // Each suffix starts with its hyphen, so "-BoldItalic" does not also match "-Italic" and one
    // cut is enough. "MSung-Light,Bold" ends as "msung-light".
    for (const char* suffix : {"-BoldItalic", "-BoldOblique", "-Bold", "-Italic", "-Oblique"})
        if (n.endsWith(QLatin1String(suffix), Qt::CaseInsensitive)) {
            n.chop(static_cast<int>(strlen(suffix)));
            break;
        }
    return n.toLower();
}

bool installedFamily(const QString& family, FaceInfo* face)
{
    return findFamilyFace(family.toStdWString(), 400, false, 5, face);
}

bool systemFontsOn()
{
    SX::IRoot* root = rootObject();
    return root && (root->get_AppSettings()->get_FontOptions() & 0x20) != 0;
}

// The face the resolver finds for the name: registered substitutions, aliases, installed
// PostScript names, standard names and their style forms, CJK names.
bool resolvedFace(const char* name, bool bold, bool italic, FaceInfo* face)
{
    ResolvedFont r;
    if (!resolvePdfFontName(name ? name : "", &r))
        return false;
    // Bold lifts a resolved weight below 600 to 700; a face already at 600 or more keeps its own
    // weight.
    const int weight = bold && r.weight < 600 ? 700 : r.weight;
    return findFamilyFace(r.family, weight, italic || r.style != 0, r.stretch, face);
}

bool substituted(const std::string& name, ResolvedFont* out)
{
    SX::IRoot* root = rootObject();
    // findSubstitution is not part of the interface, hence the cast; it holds only while the root
    // hands out this AppSettings class.
    return root && static_cast<AppSettings*>(root->get_AppSettings())->findSubstitution(decodeFontName(name), out);
}

bool findCjkFace(const char* name, int ordering, bool serif, FaceInfo* face)
{
    if (resolvedFace(name, false, false, face))
        return true;
    const EngineConfig& cfg = config();
    const auto named = cfg.cjkNames.constFind(baseName(name));
    if (named != cfg.cjkNames.constEnd())
        for (const QString& family : named->candidates)
            if (installedFamily(family, face))
                return true;
    // Serif Japanese text looks up "japan1.serif", for instance.
    const QString key = orderingKey(ordering) + (serif ? QStringLiteral(".serif") : QStringLiteral(".sans"));
    for (const CjkFallbackItem& item : cfg.cjkFallback.value(key)) {
        if (!item.system)
            return false;   // a built-in face comes first
        if (installedFamily(item.name, face))
            return true;
    }
    return false;
}

fz_font* fontFromFace(fz_context* c, const char* name, const FaceInfo& face)
{
    // fz_try is built on setjmp, so a variable changed inside it and read afterwards needs fz_var.
    fz_font* font = nullptr;
    fz_var(font);
    fz_try(c)
    {
        font = fz_new_font_from_file(c, name, face.file.c_str(), face.index, 0);
    }
    fz_catch(c)
    {
        // A face that cannot be opened counts as not found, so the document still opens with a
        // built-in face.
        font = nullptr;
    }
    return font;
}

fz_font* loadCjkFont(fz_context* c, const char* name, int ordering, int serif)
{
    FaceInfo face;
    bool found = false;
    try {
        found = systemFontsOn() && findCjkFace(name, ordering, serif != 0, &face);
    } catch (...) {
        found = false;
    }
    fz_font* font = found ? fontFromFace(c, name, face) : nullptr;
    if (!font)
        t_builtinUsed = true;
    return font;
}

// Non-embedded simple fonts; null leaves the font to MuPDF's built-in faces. The standard fonts
// (and the names MuPDF reads as one of them) keep their built-in faces unless a substitution
// was registered for the name.
fz_font* loadSystemFont(fz_context* c, const char* name, int bold, int italic, int)
{
    FaceInfo face;
    bool found = false;
    try {
        // pdf_clean_font_name returns the very pointer it was given when the name is not a
        // standard one, so the pointers are compared, not the texts.
        const bool standard = name && pdf_clean_font_name(name) != name;
        ResolvedFont registered;
        found = systemFontsOn() && (!standard || substituted(withoutSubsetPrefix(name), &registered)) &&
                resolvedFace(name, bold != 0, italic != 0, &face);
    } catch (...) {
        found = false;
    }
    return found ? fontFromFace(c, name, face) : nullptr;
}

} // namespace

void installCjkFontLoader(fz_context* base)
{
    fz_install_load_system_font_funcs(base, loadSystemFont, loadCjkFont, nullptr);
}

bool installedCjkFace(int ordering, bool serif, FaceInfo* face)
{
    const QString key = orderingKey(ordering) + (serif ? QStringLiteral(".serif") : QStringLiteral(".sans"));
    // Built-in items are skipped here, whereas findCjkFace ends its search at the first one.
    for (const CjkFallbackItem& item : config().cjkFallback.value(key))
        if (item.system && installedFamily(item.name, face))
            return true;
    return false;
}

bool takeBuiltinCjkFallback()
{
    // Reading clears the mark, so a call before some work discards what earlier work left.
    const bool used = t_builtinUsed;
    t_builtinUsed = false;
    return used;
}

} // namespace pdfcore
