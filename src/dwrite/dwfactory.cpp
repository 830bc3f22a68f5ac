/*
 * Turns fontconfig's listing into sorted families of faces. The system's fonts and a caller's own
 * files take the same path through listFamilies, which filters the patterns, copies each into a
 * record, groups the records by name and asks DWFamily for the localized names. Those names are
 * read through FreeType, so the library has to exist before any listing starts. Every record made
 * here shares ownership of that library, while the fontconfig objects can go as soon as the
 * listing is done, because the records hold copies.
 */
#include "dwfactory.h"

#include <QDebug>
#include <QFile>

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <tuple>

namespace {

// The pattern owns the string it hands out, so a copy is returned that outlives the pattern. A
// missing value gives an empty string, which recordOf takes as the end of a list.
QString fcString(FcPattern* pattern, const char* object, int n = 0)
{
    FcChar8* value = nullptr;
    if (FcPatternGetString(pattern, object, n, &value) != FcResultMatch || !value)
        return QString();
    return QString::fromUtf8(reinterpret_cast<const char*>(value));
}

bool fcBool(FcPattern* pattern, const char* object)
{
    FcBool value = FcFalse;
    return FcPatternGetBool(pattern, object, 0, &value) == FcResultMatch && value;
}

// Picks the nearest of the nine widths and returns its place counted from 1: 80 lies 5 from 75 and
// 7.5 from 87.5, so it gives 3. The search starts at 100 and needs a strictly smaller distance, so
// a tie with 100 stays 5 and other ties go to the narrower width.
int stretchOf(double width)
{
    static const double widths[] = {50, 62.5, 75, 87.5, 100, 112.5, 125, 150, 200};
    int best = 4;
    for (int i = 0; i < 9; ++i)
        if (std::abs(widths[i] - width) < std::abs(widths[best] - width))
            best = i;
    return best + 1;
}

int styleOf(int slant)
{
    return slant == FC_SLANT_OBLIQUE ? 1 : slant == FC_SLANT_ITALIC ? 2 : 0;
}

std::shared_ptr<DWFaceRecord> recordOf(FcPattern* pattern, const std::shared_ptr<void>& reader)
{
    auto face = std::make_shared<DWFaceRecord>();
    face->file = fcString(pattern, FC_FILE);
    FcPatternGetInteger(pattern, FC_INDEX, 0, &face->index);
    // Regular stays in place when the pattern gives no weight in either form.
    double weight = FC_WEIGHT_REGULAR;
    if (FcPatternGetDouble(pattern, FC_WEIGHT, 0, &weight) != FcResultMatch) {
        int w = FC_WEIGHT_REGULAR;
        if (FcPatternGetInteger(pattern, FC_WEIGHT, 0, &w) == FcResultMatch)
            weight = w;
    }
    // fontconfig has its own weight scale: its 80 for regular becomes 400 and its 200 for bold
    // becomes 700. The clamp keeps the result within 1 to 999 whatever the conversion returns.
    face->weight = std::max(1, std::min(999, int(std::lround(FcWeightToOpenTypeDouble(weight)))));
    double width = FC_WIDTH_NORMAL;
    if (FcPatternGetDouble(pattern, FC_WIDTH, 0, &width) != FcResultMatch) {
        int w = FC_WIDTH_NORMAL;
        if (FcPatternGetInteger(pattern, FC_WIDTH, 0, &w) == FcResultMatch)
            width = w;
    }
    face->stretch = stretchOf(width);
    int slant = FC_SLANT_ROMAN;
    FcPatternGetInteger(pattern, FC_SLANT, 0, &slant);
    face->style = styleOf(slant);
    face->symbol = fcBool(pattern, FC_SYMBOL);
    face->psName = fcString(pattern, FC_POSTSCRIPT_NAME);
    // Both lists grow in the same step, so index i in one belongs to index i in the other, even
    // when a language is missing and an empty string is stored.
    for (int i = 0;; ++i) {
        const QString family = fcString(pattern, FC_FAMILY, i);
        if (family.isEmpty())
            break;
        face->families << family;
        face->familyLangs << fcString(pattern, FC_FAMILYLANG, i);
    }
    face->reader = reader;
    return face;
}

// Prefers the first name tagged exactly "en", then the first name listed. A face without families
// gives an empty name, and listFamilies leaves it out.
QString groupName(const DWFaceRecord& face)
{
    for (int i = 0; i < face.families.size(); ++i)
        if (face.familyLangs.value(i) == QLatin1String("en"))
            return face.families.at(i);
    return face.families.value(0);
}

// Scalable TrueType and CFF faces, grouped by their typographic family, families sorted by name
// and faces by weight, stretch, style, file and index (fontconfig's own order changes between runs).
DWFamiliesList listFamilies(FcConfig* config, const std::shared_ptr<void>& reader)
{
    // An empty pattern matches every font of the config. The patterns that come back carry just
    // the properties named in the object set, so anything recordOf or the filters below read must
    // be listed there.
    FcPattern* pattern = FcPatternCreate();
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_FAMILYLANG, FC_STYLE, FC_WEIGHT, FC_WIDTH, FC_SLANT,
                                            FC_FILE, FC_INDEX, FC_POSTSCRIPT_NAME, FC_SYMBOL, FC_VARIABLE,
                                            FC_FONTFORMAT, FC_SCALABLE, nullptr);
    FcFontSet* set = FcFontList(config, pattern, objects);
    QMap<QString, QVector<std::shared_ptr<DWFaceRecord>>> groups;
    for (int i = 0; set && i < set->nfont; ++i) {
        FcPattern* font = set->fonts[i];
        const QString format = fcString(font, FC_FONTFORMAT);
        if (!fcBool(font, FC_SCALABLE) || (format != QLatin1String("TrueType") && format != QLatin1String("CFF")))
            continue;
        // The pattern for a whole variable font can hold ranges where a single weight and width
        // are needed; its named instances are listed as patterns of their own.
        if (fcBool(font, FC_VARIABLE))
            continue;
        std::shared_ptr<DWFaceRecord> face = recordOf(font, reader);
        const QString name = groupName(*face);
        if (name.isEmpty() || face->file.isEmpty())
            continue;
        // The folded name leads, so the map sorts without regard to case; the exact name after it
        // keeps families apart that differ just in case. "Arial" becomes "arial", a newline and
        // "Arial", and the newline sorts before the space in "arial black".
        const QString key = name.toCaseFolded() + QLatin1Char('\n') + name;
        groups[key].append(face);
    }
    if (set)
        FcFontSetDestroy(set);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);

    QVector<DWFamily> families;
    for (auto it = groups.begin(); it != groups.end(); ++it) {
        QVector<std::shared_ptr<DWFaceRecord>>& faces = it.value();
        std::sort(faces.begin(), faces.end(), [](const auto& a, const auto& b) {
            return std::tie(a->weight, a->stretch, a->style, a->file, a->index)
                 < std::tie(b->weight, b->stretch, b->style, b->file, b->index);
        });
        QVector<DWFont> fonts;
        for (const auto& face : faces)
            fonts.append(DWFont(face));
        // A group exists only once a face was appended, so first() is valid. The sort above
        // decides which face names the family: the one with the lowest weight, then stretch,
        // style, file and index.
        families.append(DWFamily(DWFamily::namesOf(fonts.first()), fonts));
    }
    return DWFamiliesList(families);
}

std::shared_ptr<void> newFreeType()
{
    FT_Library library = nullptr;
    const FT_Error error = FT_Init_FreeType(&library);
    if (error) {
        qWarning().noquote() << QStringLiteral("FT_Init_FreeType() failed! error=%1").arg(error);
        return nullptr;
    }
    // The deleter runs when the last holder lets go, be it the factory or a face record that
    // outlived it.
    return std::shared_ptr<void>(library, [](void* p) { FT_Done_FreeType(static_cast<FT_Library>(p)); });
}

} // namespace

DWFactory::DWFactory() : m_library(newFreeType())
{
    if (!m_library)
        return;
    // This config belongs to the caller and is not made the current one, so it has to be destroyed
    // below.
    FcConfig* config = FcInitLoadConfigAndFonts();
    if (!config) {
        qWarning() << "FcInitLoadConfigAndFonts() failed!";
        return;
    }
    m_families = listFamilies(config, m_library);
    FcConfigDestroy(config);
}

// The library is opened here too, because loadCustomFonts returns nothing without it.
DWFactory::DWFactory(const DWFamiliesList& families) : m_library(newFreeType()), m_families(families)
{
}

DWFactory::~DWFactory()
{
    // The list first: its faces share the FreeType library.
    m_families = DWFamiliesList();
}

DWFamiliesList DWFactory::loadCustomFonts(const QStringList& paths) const
{
    if (!m_library)
        return DWFamiliesList();
    // A newly created config holds no system fonts, so the listing sees just the files added
    // below.
    FcConfig* config = FcConfigCreate();
    if (!config) {
        qWarning() << "CreateCustomFontCollection() FAILED!";
        return DWFamiliesList();
    }
    for (const QString& path : paths) {
        const QByteArray file = QFile::encodeName(path);
        if (!FcConfigAppFontAddFile(config, reinterpret_cast<const FcChar8*>(file.constData()))) {
            qWarning() << "CreateCustomFontCollection() FAILED!" << path;
            FcConfigDestroy(config);
            return DWFamiliesList();
        }
    }
    const DWFamiliesList families = listFamilies(config, m_library);
    FcConfigDestroy(config);
    return families;
}
