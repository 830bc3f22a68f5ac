/*
 * Builds a catalogue of usable fonts: installed faces come from DirectWrite, are matched with the
 * engine's own answers about family and style, and land in maps keyed by PostScript name, local
 * family and display name. The constructor fills it in a fixed order, since later steps read what
 * fillLocalFonts stored. Lookups then read the maps, and a PostScript name they don't hold goes
 * back to the engine. Weight, style and stretch travel as one packed flags word, which face
 * matching compares. A list of live engine settings lets a FontInfo check itself without a
 * reference to a catalogue.
 */
#include "sx/sxfontshelper.h"

#include "sx/sxexceptions.h"
#include "sx/sxfonttables.h"
#include "sx/sxglobal.h"

#include "dwrite/dwfactory.h"

#include <QDebug>
#include <QHash>
#include <QMap>

#include <algorithm>
#include <string>
#include <vector>

namespace SX {

namespace {

// The resolvers of the live catalogues, newest last; FontInfo::isValid asks the newest. There is
// one catalogue in the program; tests may build another beside it.
std::vector<IAppSettings*>& liveResolvers()
{
    // Built on first use, which spares it any dependence on the order of static initialisation.
    // Entries may be null, for a catalogue made without engine settings.
    static std::vector<IAppSettings*> resolvers;
    return resolvers;
}

const char* boldWord(bool bold)
{
    return bold ? "bold" : "non-bold";
}

const char* italicWord(bool italic)
{
    return italic ? "italic" : "non-italic";
}

// Only whole hundreds have their own case: 100 and below give Thin, anything above 800 gives
// Black, and an odd value between, such as 350, falls back to Normal.
int qtWeight(int weight)
{
    if (weight <= 100)
        return QFont::Thin;
    switch (weight) {
    case 200: return QFont::ExtraLight;
    case 300: return QFont::Light;
    case 400: return QFont::Normal;
    case 500: return QFont::Medium;
    case 600: return QFont::DemiBold;
    case 700: return QFont::Bold;
    case 800: return QFont::ExtraBold;
    }
    return weight > 800 ? int(QFont::Black) : int(QFont::Normal);
}

// The index is a DirectWrite stretch, where 5 is normal and gives 100 percent, 3 gives 75, and 0
// (undefined) counts as normal. Stretch 9 lies past the table and gets 200, as does any other
// value outside it.
int qtStretch(int stretch)
{
    static const int table[] = {100, 50, 62, 75, 87, 100, 112, 125, 150};
    return stretch >= 0 && stretch < 9 ? table[stretch] : 200;
}

} // namespace

struct FontsHelper::Private {
    Private(FontsHelper* owner, IAppSettings* appSettings, std::unique_ptr<DWFactory> factory)
        : q(owner), dwFactory(std::move(factory)), settings(appSettings)
    {
    }

    FontInfo sysFontInfo(const QString& name) const;
    void addExistingSysFontSubst(const QString& name, const QString& family, int weight, int style, int stretch);
    void fillLocalFonts();
    void fillUiComboFonts();
    void fixCjkFamilyEnconing();
    void addFontAliases();
    void addPredefinedCjkFonts();
    void addPredefinedFont(const QString& psName, const QString& nativeName, const QString& family, int weight,
                           int style, int stretch, const QString& locale);
    void initDefaultFonts();
    void fixArialMtSubst();
    static QStringList predefinedPsNames();

    // Back pointer for initDefaultFonts, which uses the owner's public lookup while the owner is
    // still being constructed.
    FontsHelper* q;
    std::unique_ptr<DWFactory> dwFactory;
    // Not owned, and may be null: names are then judged by their spelling alone and substitutions
    // are skipped.
    IAppSettings* settings;
    // One entry per PostScript name, the first one stored; the two multimaps below it also keep
    // the duplicates.
    QMap<QString, FontInfo> byPsName;
    QMultiMap<QString, FontInfo> byLocalFamily;
    QMultiMap<QString, FontInfo> byDisplayName;
    // CJK fonts that are not installed, keyed by their native name. They are kept out of the maps
    // above, so family and display name lookups do not offer them.
    QMap<QString, FontInfo> predefinedByNativeFamily;
    QVector<UiComboFont> uiComboFonts;
    // Keyed by locale name, with "-bold" added for the bold face. defaultFontInfo may add empty
    // entries later.
    QMap<QString, FontInfo> defaultFonts;
};

// Asks the engine for the family and style behind a PostScript name. An empty localFamily in the
// result means the engine gave none; psName and flags are filled even then, so callers test
// localFamily and not the flags.
FontsHelper::FontInfo FontsHelper::Private::sysFontInfo(const QString& name) const
{
    FontInfo info;
    info.psName = name;
    int weight = 400;
    int style = 0;
    int stretch = 5;
    if (!name.isEmpty() && settings) {
        // Kept in a variable because the engine gets a bare pointer into it, which has to stay
        // valid through the call.
        const std::wstring wide = name.toStdWString();
        const wchar_t* family = nullptr;
        guarded(QStringLiteral("IAppSettings::GetSystemFont"),
                [&] { family = settings->GetSystemFont(wide.c_str(), &weight, &style, &stretch); });
        info.localFamily = family ? QString::fromWCharArray(family) : QString();
        info.displayName = info.localFamily;
    }
    if (info.localFamily.isEmpty()) {
        // Guesses from the name, for an engine that knows nothing of it.
        if (weight == 400 && name.contains(QLatin1String("Bold")))
            weight = 700;
        // A guess replaces a value only while that still has its default. An unknown
        // "Foo-BoldItalic" thus ends as weight 700, style 2, stretch 5, and "FooCond-Oblique" as
        // 400, 1, 3.
        if (style == 0)
            style = name.contains(QLatin1String("Italic")) ? 2 : name.contains(QLatin1String("Oblique")) ? 1 : 0;
        if (stretch == 5 && name.contains(QLatin1String("Cond")))
            stretch = 3;
    }
    info.flags = FontFlags::pack(weight, style, stretch);
    return info;
}

// Registers a family and style for a name with the engine. A failure is merely logged, so a caller
// that depends on the entry has to ask again, as fillLocalFonts does.
void FontsHelper::Private::addExistingSysFontSubst(const QString& name, const QString& family, int weight, int style,
                                                   int stretch)
{
    if (!settings)
        return;
    const std::wstring wideName = name.toStdWString();
    const std::wstring wideFamily = family.toStdWString();
    guarded(QStringLiteral("IAppSettings::AddSystemFontSubst"), [&] {
        settings->AddSystemFontSubst(wideName.c_str(), wideFamily.c_str(), weight, style, stretch);
    });
}

// Names looked up through the engine besides the installed faces, since PDFs refer to the common
// fonts in these several spellings whatever the installed files call themselves.
QStringList FontsHelper::Private::predefinedPsNames()
{
    return {QStringLiteral("Arial"),
            QStringLiteral("Arial,Bold"),
            QStringLiteral("Arial,BoldItalic"),
            QStringLiteral("Arial,Italic"),
            QStringLiteral("ArialBold"),
            QStringLiteral("ArialBoldItalic"),
            QStringLiteral("ArialItalic"),
            QStringLiteral("Courier"),
            QStringLiteral("Courier-Bold"),
            QStringLiteral("Courier-BoldOblique"),
            QStringLiteral("Courier-Oblique"),
            QStringLiteral("CourierNew"),
            QStringLiteral("CourierNew,Bold"),
            QStringLiteral("CourierNew,BoldItalic"),
            QStringLiteral("CourierNew,Italic"),
            QStringLiteral("Helvetica"),
            QStringLiteral("Helvetica-Bold"),
            QStringLiteral("Helvetica-BoldOblique"),
            QStringLiteral("Helvetica-Oblique"),
            QStringLiteral("Times"),
            QStringLiteral("Times-Bold"),
            QStringLiteral("Times-BoldItalic"),
            QStringLiteral("Times-Italic"),
            QStringLiteral("Times-Roman"),
            QStringLiteral("TimesNewRoman"),
            QStringLiteral("TimesNewRoman,Bold"),
            QStringLiteral("TimesNewRoman,BoldItalic"),
            QStringLiteral("TimesNewRoman,Italic"),
            QStringLiteral("TimesNewRomanBold"),
            QStringLiteral("TimesNewRomanBoldItalic"),
            QStringLiteral("TimesNewRomanItalic")};
}

// Collects every entry first and fills the maps last, because familyFlags can be worked out only
// when all faces of a display name are known. Installed faces go in before the predefined names,
// and that order decides who wins a duplicate PostScript name.
void FontsHelper::Private::fillLocalFonts()
{
    QVector<FontInfo> entries;
    const QVector<DWFamily> families = dwFactory->families().families();
    for (const DWFamily& family : families) {
        const QString familyName = family.names().best();
        for (const DWFont& font : family.fonts()) {
            // DirectWrite makes such faces up from a real one, by emboldening or slanting it, so
            // they have no font of their own to catalogue.
            if (font.isSimulated())
                continue;
            const QString ps = font.info(DWRITE_INFORMATIONAL_STRING_POSTSCRIPT_NAME).best();
            const QString win32 = font.info(DWRITE_INFORMATIONAL_STRING_WIN32_FAMILY_NAMES).best();
            FontInfo info = sysFontInfo(ps);
            // The engine does not know this face: teach it the DirectWrite family and style, then
            // ask again so the entry holds what the engine now answers. A face that still has no
            // family is logged but kept.
            if (info.localFamily.isEmpty()) {
                addExistingSysFontSubst(ps, familyName, font.weight(), font.style(), font.stretch());
                info = sysFontInfo(ps);
                if (info.localFamily.isEmpty())
                    qWarning().noquote()
                        << QStringLiteral("IAppSettings::GetSystemFont() returned no family even after "
                                          "addExistingSysFontSubst(). PS: %1, LF:%2, DN: %3, F: %4")
                               .arg(ps, familyName, win32,
                                    FontFlags::toString(FontFlags::pack(font.weight(), font.style(), font.stretch())));
            }
            // Replaces the local family that sysFontInfo put here. The Win32 family groups at most
            // regular, bold, italic and bold italic, which suits lookups by name plus two
            // switches.
            info.displayName = win32;
            info.isSymbol = font.isSymbolFont();
            info.sampleText = font.info(DWRITE_INFORMATIONAL_STRING_SAMPLE_TEXT).enUs();
            info.isLocal = true;
            entries.append(info);
        }
    }
    for (const QString& name : predefinedPsNames()) {
        const FontInfo info = sysFontInfo(name);
        if (info.localFamily.isEmpty()) {
            qWarning() << "Failed add predefined psName" << name << ", local family not found";
            continue;
        }
        entries.append(info);
    }
    // Every face of a display name knows the flags of all of them.
    QHash<QString, QSet<quint32>> flagsByName;
    // A set, so two entries with equal flags count once. Faces with flags for 400 and 700 under
    // one name both end up with the same two-element familyFlags.
    for (const FontInfo& info : entries)
        flagsByName[info.displayName].insert(info.flags);
    for (FontInfo& info : entries)
        info.familyFlags = flagsByName.value(info.displayName);
    for (const FontInfo& info : entries) {
        // The first entry keeps the PostScript name. If an installed font is itself named
        // "Courier", the predefined "Courier" is logged as a duplicate and goes into the two
        // multimaps alone.
        const auto stored = byPsName.constFind(info.psName);
        if (stored != byPsName.cend()) {
            qDebug() << "PS name duplicate!";
            qDebug() << "    existing:" << *stored;
            qDebug() << "    new:     " << info;
        } else {
            byPsName.insert(info.psName, info);
        }
        byLocalFamily.insert(info.localFamily, info);
        byDisplayName.insert(info.displayName, info);
    }
    fillUiComboFonts();
}

// Needs byDisplayName complete. For a name with several faces, value() returns the one inserted
// last, and that face supplies the symbol mark, the sample text and the preview font.
void FontsHelper::Private::fillUiComboFonts()
{
    for (const QString& name : byDisplayName.uniqueKeys()) {
        const FontInfo info = byDisplayName.value(name);
        uiComboFonts.append(UiComboFont{name, info.isSymbol, info.sampleText, info.toQFont(12)});
    }
}

void FontsHelper::Private::fixCjkFamilyEnconing()
{
    // Native CJK family names must reach the catalogue byte for byte, one character per byte.
    if (!settings)
        return;
    unsigned short codePage = 0;
    guarded(QStringLiteral("IAppSettings::get_FamilyNameCodePage"),
            [&] { codePage = settings->get_FamilyNameCodePage(); });
    // 65001 is UTF-8, which joins several bytes into one character; 1252 is a single-byte code
    // page. Any other setting is left alone, and so is a failed read, which leaves codePage at 0.
    if (codePage == 65001)
        guarded(QStringLiteral("IAppSettings::set_FamilyNameCodePage"),
                [&] { settings->set_FamilyNameCodePage(1252); });
}

// Rows are registered without checking that their family is installed, so an alias may name a
// family this machine lacks.
void FontsHelper::Private::addFontAliases()
{
    int count = 0;
    const FontTables::Alias* table = FontTables::aliases(&count);
    for (int i = 0; i < count; ++i)
        addExistingSysFontSubst(QString::fromLatin1(table[i].name), QString::fromLatin1(table[i].family),
                                table[i].weight, table[i].style, table[i].stretch);
}

void FontsHelper::Private::addPredefinedCjkFonts()
{
    int count = 0;
    const FontTables::CjkFont* table = FontTables::cjkFonts(&count);
    for (int i = 0; i < count; ++i) {
        const FontTables::CjkFont& row = table[i];
        addPredefinedFont(QString::fromUtf16(row.psName), QString::fromUtf16(row.nativeName),
                          QString::fromUtf16(row.family), row.weight, row.style, row.stretch,
                          QString::fromLatin1(row.locale));
    }
}

// A matching PostScript name or a matching family is enough to count as installed. Otherwise the
// font is described from the table row alone; its familyFlags stay empty, so neither bold nor
// italic can be toggled on it.
void FontsHelper::Private::addPredefinedFont(const QString& psName, const QString& nativeName, const QString& family,
                                             int weight, int style, int stretch, const QString& locale)
{
    if (byPsName.contains(psName) || byLocalFamily.contains(family)) {
        // Installed: a PDF naming the font natively finds it through the engine.
        addExistingSysFontSubst(nativeName, family, weight, style, stretch);
        return;
    }
    FontInfo info;
    info.psName = psName;
    info.localFamily = family;
    info.displayName = family;
    info.flags = FontFlags::pack(weight, style, stretch);
    info.isPredefined = true;
    info.locale = locale;
    predefinedByNativeFamily.insert(nativeName, info);
}

// Picks the regular and the bold default of each locale separately, from the same list of names in
// order of preference. If the first name has just a regular face and the second has both, regular
// comes from the first and bold from the second. A locale with no match gets no entry.
void FontsHelper::Private::initDefaultFonts()
{
    const QMap<QString, QStringList> table = FontTables::defaultFonts();
    for (auto it = table.cbegin(); it != table.cend(); ++it) {
        // Passing the key through QLocale gives it the form that defaultFontInfo looks up, so
        // "en-us" is stored as "en_US".
        const QString key = QLocale(it.key()).name();
        const QString boldKey = key + QStringLiteral("-bold");
        bool regularFound = false;
        bool boldFound = false;
        for (const QString& name : it.value()) {
            if (!regularFound) {
                const FontInfo info = q->existingFontInfoFromDisplayName(name, false, false);
                if (!info.localFamily.isEmpty()) {
                    defaultFonts.insert(key, info);
                    regularFound = true;
                }
            }
            if (!boldFound) {
                const FontInfo info = q->existingFontInfoFromDisplayName(name, true, false);
                if (!info.localFamily.isEmpty()) {
                    defaultFonts.insert(boldKey, info);
                    boldFound = true;
                }
            }
            if (regularFound && boldFound)
                break;
        }
    }
    for (auto it = defaultFonts.cbegin(); it != defaultFonts.cend(); ++it)
        qInfo() << "Default font:" << it.key() << *it;
}

void FontsHelper::Private::fixArialMtSubst()
{
    // Text in Arial is written as "ArialMT": it has to come back as Arial, whatever else took the name.
    if (!settings)
        return;
    int weight = 400;
    int style = 0;
    int stretch = 5;
    const wchar_t* family = nullptr;
    // A throw leaves family null and the answer empty, which counts as overridden, so the Arial
    // entry is registered in that case too.
    guarded(QStringLiteral("IAppSettings::GetSystemFont(ArialMT)"),
            [&] { family = settings->GetSystemFont(L"ArialMT", &weight, &style, &stretch); });
    const QString answer = family ? QString::fromWCharArray(family) : QString();
    if (answer == QLatin1String("Arial"))
        return;
    qWarning() << "ArialMT is overriden by" << answer << ", revert back \"Arial\"";
    addExistingSysFontSubst(QStringLiteral("ArialMT"), QStringLiteral("Arial"), 400, 0, 5);
}

// Puts weight in bits 1 to 7, stretch in bits 8 to 11 and style in bits 12 and 13. Bold italic at
// normal stretch (700, 2, 5) gives 0x0E, 0x2000 and 0x500, together 0x250E. Clearing bit 0 rounds
// weights down to whole hundreds: 450 / 50 is 9, becomes 8, and equals the value for 400.
quint32 FontsHelper::FontFlags::pack(int weight, int style, int stretch)
{
    return (quint32(weight / 50) & 0xFE) | ((quint32(style) & 3) << 12) | ((quint32(stretch) & 0xF) << 8);
}

QString FontsHelper::FontFlags::toString(quint32 flags)
{
    return QStringLiteral("(%1, %2, %3%4)")
        .arg(weight(flags))
        .arg(style(flags))
        .arg(stretch(flags))
        .arg(flags & 0x8000 ? QStringLiteral(", 1") : QString());
}

// Compares just the faces that share this one's style and stretch, and wants one on either side of
// the limit. Weights 400 and 700 allow the toggle; 300 and 400 are both light, 500 and 700 both
// heavy, so neither pair does.
bool FontsHelper::FontInfo::canToggleBold() const
{
    bool light = false;
    bool heavy = false;
    for (quint32 face : familyFlags) {
        if (FontFlags::style(face) != FontFlags::style(flags) || FontFlags::stretch(face) != FontFlags::stretch(flags))
            continue;
        (FontFlags::weight(face) > 400 ? heavy : light) = true;
    }
    return light && heavy;
}

// Counts faces of the same weight and stretch, this one included. The set holds no equal flags, so
// two that agree in both must differ in style.
bool FontsHelper::FontInfo::canToggleItalic() const
{
    int faces = 0;
    for (quint32 face : familyFlags)
        if (FontFlags::weight(face) == FontFlags::weight(flags) && FontFlags::stretch(face) == FontFlags::stretch(flags))
            ++faces;
    return faces >= 2;
}

// Asks the engine again instead of trusting the stored answer, because a substitution registered
// since may have sent the name to another family or style. Family and packed flags must both still
// agree; a failed call leaves family null and counts as not valid.
bool FontsHelper::FontInfo::isValid() const
{
    if (psName.isEmpty() || localFamily.isEmpty())
        return false;
    IAppSettings* resolver = liveResolvers().empty() ? nullptr : liveResolvers().back();
    if (!resolver)
        return true; // no engine to ask
    int weight = 400;
    int style = 0;
    int stretch = 5;
    const std::wstring wide = psName.toStdWString();
    const wchar_t* family = nullptr;
    guarded(QStringLiteral("IAppSettings::GetSystemFont"),
            [&] { family = resolver->GetSystemFont(wide.c_str(), &weight, &style, &stretch); });
    return family && QString::fromWCharArray(family) == localFamily
        && FontFlags::pack(weight, style, stretch) == flags;
}

QFont FontsHelper::FontInfo::toQFont(double pointSize) const
{
    QFont font(localFamily);
    // Qt rejects a size of zero or less, so such a value leaves the font at its default size.
    if (pointSize > 0)
        font.setPointSizeF(pointSize);
    font.setWeight(qtWeight(FontFlags::weight(flags)));
    font.setStretch(qtStretch(FontFlags::stretch(flags)));
    font.setItalic(isItalic());
    return font;
}

// Streams the members one by one and not the object, since the stream operator for FontInfo calls
// this method and would otherwise recurse without end.
QString FontsHelper::FontInfo::toString() const
{
    QString text;
    QDebug debug(&text);
    debug.nospace().noquote() << "FontInfo(" << "PS: " << psName << ", LF: " << localFamily << ", DN: " << displayName
                              << ", F: " << FontFlags::toString(flags) << ", OF: " << familyFlags << ")";
    return text;
}

// Names compare without regard to case, the rest exactly. As familyFlags takes part, the same face
// from two catalogues differs when one of them knows more faces of that display name.
bool FontsHelper::FontInfo::operator==(const FontInfo& other) const
{
    return psName.compare(other.psName, Qt::CaseInsensitive) == 0
        && localFamily.compare(other.localFamily, Qt::CaseInsensitive) == 0
        && displayName.compare(other.displayName, Qt::CaseInsensitive) == 0 && flags == other.flags
        && familyFlags == other.familyFlags && isSymbol == other.isSymbol && sampleText == other.sampleText
        && isLocal == other.isLocal && isPredefined == other.isPredefined && locale == other.locale;
}

FontsHelper::FontsHelper() : FontsHelper(sdkAppSettings(), std::make_unique<DWFactory>())
{
}

// The factory must not be null, for fillLocalFonts uses it unchecked, whereas settings may be.
FontsHelper::FontsHelper(IAppSettings* settings, std::unique_ptr<DWFactory> factory)
    : d(new Private(this, settings, std::move(factory)))
{
    if (settings)
        guarded(QStringLiteral("IAppSettings::set_FontOptions(0)"), [settings] { settings->set_FontOptions(0); });
    // Comes first because addPredefinedFont looks in these maps to see what is installed, and
    // initDefaultFonts picks from them. The ArialMT check closes the sequence, after the alias and
    // CJK steps that might have registered something else for that name.
    d->fillLocalFonts();
    d->fixCjkFamilyEnconing();
    d->addFontAliases();
    d->addPredefinedCjkFonts();
    d->initDefaultFonts();
    d->fixArialMtSubst();
    // Last: a constructor that threw leaves nothing behind.
    liveResolvers().push_back(settings);
}

FontsHelper::~FontsHelper()
{
    std::vector<IAppSettings*>& resolvers = liveResolvers();
    // Searches from the newest end and removes a single entry, so two catalogues sharing one
    // settings object each take out one. A reverse iterator's base() points one element further
    // on, hence the step by next() to reach the element found.
    const auto it = std::find(resolvers.rbegin(), resolvers.rend(), d->settings);
    if (it != resolvers.rend())
        resolvers.erase(std::next(it).base());
}

QVector<FontsHelper::UiComboFont> FontsHelper::uiComboFonts() const
{
    return d->uiComboFonts;
}

// Returned by value; Qt shares the data until one side changes it, so the copy is cheap and a
// caller's edits do not reach the catalogue.
QMap<QString, FontsHelper::FontInfo> FontsHelper::psNameMap() const
{
    return d->byPsName;
}

QMultiMap<QString, FontsHelper::FontInfo> FontsHelper::localFamilyMap() const
{
    return d->byLocalFamily;
}

QMultiMap<QString, FontsHelper::FontInfo> FontsHelper::displayNameMap() const
{
    return d->byDisplayName;
}

// May be null, so callers check it, as sysFontSubstitutions does.
IAppSettings* FontsHelper::appSettings() const
{
    return d->settings;
}

const DWFactory& FontsHelper::dwFactory() const
{
    return *d->dwFactory;
}

// Looks among the catalogued names first, then among the CJK fonts that are not installed, then
// asks the engine. A name unknown to all three still returns its psName with guessed flags, but
// with an empty localFamily.
FontsHelper::FontInfo FontsHelper::fontInfoFromPsName(const QString& psName) const
{
    if (psName.isEmpty())
        return FontInfo();
    const auto installed = d->byPsName.constFind(psName);
    if (installed != d->byPsName.cend())
        return *installed;
    // The engine hands on a legacy-code-page family name in the form the CJK table keys by.
    const auto predefined = d->predefinedByNativeFamily.constFind(psName);
    if (predefined != d->predefinedByNativeFamily.cend())
        return *predefined;
    return d->sysFontInfo(psName);
}

// Compares packed flags, so a request for weight 450 finds the face stored as 400. Without an
// exact face the family is tried as a PostScript name, and the result may then differ from the
// requested weight, style and stretch.
FontsHelper::FontInfo FontsHelper::fontInfoFromFamily(const QString& family, int weight, int style, int stretch) const
{
    if (family.isEmpty())
        return FontInfo();
    const quint32 flags = FontFlags::pack(weight, style, stretch);
    for (auto it = d->byLocalFamily.constFind(family); it != d->byLocalFamily.cend() && it.key() == family; ++it)
        if (it->flags == flags)
            return *it;
    return fontInfoFromPsName(family);
}

// The strict lookup: a face with both switches as asked, or an empty FontInfo and a warning.
// initDefaultFonts relies on that empty localFamily to move on to its next candidate.
FontsHelper::FontInfo FontsHelper::existingFontInfoFromDisplayName(const QString& displayName, bool bold,
                                                                   bool italic) const
{
    if (displayName.isEmpty())
        return FontInfo();
    for (auto it = d->byDisplayName.constFind(displayName); it != d->byDisplayName.cend() && it.key() == displayName;
         ++it)
        if (it->isBold() == bold && it->isItalic() == italic)
            return *it;
    qWarning() << "No perfect match for DisplayName" << displayName << boldWord(bold) << italicWord(italic);
    return FontInfo();
}

// Prefers an exact local face, then any exact one, then one differing in bold, then in italic,
// then in both. Asked for bold italic where regular and bold exist, it finds no non-bold italic
// and returns the bold. The last argument is ignored.
FontsHelper::FontInfo FontsHelper::firstMatchingFontInfoFromDisplayName(const QString& displayName, bool bold,
                                                                        bool italic, const FontInfo&) const
{
    if (displayName.isEmpty())
        return FontInfo();
    QList<FontInfo> exact;
    QList<FontInfo> others;
    for (auto it = d->byDisplayName.constFind(displayName); it != d->byDisplayName.cend() && it.key() == displayName;
         ++it)
        (it->isBold() == bold && it->isItalic() == italic ? exact : others) << *it;
    for (const FontInfo& info : exact)
        if (info.isLocal)
            return info;
    if (!exact.isEmpty())
        return exact.first();
    // The pointer leads into the local list, so callers copy the entry before returning it.
    const auto find = [&](bool b, bool i) -> const FontInfo* {
        for (const FontInfo& info : others)
            if (info.isBold() == b && info.isItalic() == i)
                return &info;
        return nullptr;
    };
    if (const FontInfo* info = find(!bold, italic)) {
        qInfo() << "Fuzzy match for font DiaplyName" << displayName << "requested" << boldWord(bold) << ", but only"
                << boldWord(info->isBold()) << "found";
        return *info;
    }
    if (const FontInfo* info = find(bold, !italic)) {
        qInfo() << "Fuzzy match for font DiaplyName" << displayName << "requested" << italicWord(italic)
                << ", but only" << italicWord(info->isItalic()) << "found";
        return *info;
    }
    if (const FontInfo* info = find(!bold, !italic)) {
        qInfo() << "Fuzzy match for font DiaplyName" << displayName << "requested" << boldWord(bold)
                << italicWord(italic) << ", but only" << boldWord(info->isBold()) << italicWord(info->isItalic())
                << "found";
        return *info;
    }
    // Reached only when the display name has no faces at all, because the three searches above
    // cover every combination that is not exact.
    qWarning() << "No fuzzy match for DisplayName" << displayName << boldWord(bold) << italicWord(italic);
    return FontInfo();
}

// The locale has to match in full: if the table has no de_AT entry, that locale gets the en_US
// font even when de_DE has one. Not const, since operator[] on the map may insert.
FontsHelper::FontInfo FontsHelper::defaultFontInfo(const QLocale& locale, bool bold)
{
    const QString suffix = bold ? QStringLiteral("-bold") : QString();
    const auto found = d->defaultFonts.constFind(locale.name() + suffix);
    if (found != d->defaultFonts.cend())
        return *found;
    // The catalogue's en_US entry; an empty one is remembered when it has none.
    return d->defaultFonts[QLocale(QStringLiteral("en-us")).name() + suffix];
}

} // namespace SX

QDebug operator<<(QDebug debug, const SX::FontsHelper::FontInfo& info)
{
    // Restores the caller's quoting and spacing afterwards, which noquote() would otherwise change
    // for the rest of the statement.
    QDebugStateSaver saver(debug);
    debug.noquote() << info.toString();
    return debug;
}
