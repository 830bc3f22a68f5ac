#include "sxfontshelper.h"

#include "sxexceptions.h"
#include "sxglobal.h"

#include <QDebug>
#include <QMap>

namespace SX {

namespace {

const char* boldWord(bool bold)
{
    return bold ? "bold" : "non-bold";
}

const char* italicWord(bool italic)
{
    return italic ? "italic" : "non-italic";
}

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

int qtStretch(int stretch)
{
    static const int table[] = {100, 50, 62, 75, 87, 100, 112, 125, 150};
    return stretch >= 0 && stretch < 9 ? table[stretch] : 200;
}

} // namespace

// The catalogue's maps; filled from the installed fonts by the catalogue's own start-up.
struct FontsHelper::Private {
    QMultiMap<QString, FontInfo> byDisplayName;
    QMap<QString, FontInfo> defaultFonts;
};

quint32 FontsHelper::FontFlags::pack(int weight, int style, int stretch)
{
    return (quint32(weight / 50) & 0xFE) | ((quint32(style) & 3) << 12) | ((quint32(stretch) & 0xF) << 8);
}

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

bool FontsHelper::FontInfo::canToggleItalic() const
{
    int faces = 0;
    for (quint32 face : familyFlags)
        if (FontFlags::weight(face) == FontFlags::weight(flags) && FontFlags::stretch(face) == FontFlags::stretch(flags))
            ++faces;
    return faces >= 2;
}

bool FontsHelper::FontInfo::isValid() const
{
    return !psName.isEmpty() && !localFamily.isEmpty();
}

QFont FontsHelper::FontInfo::toQFont(double pointSize) const
{
    QFont font(localFamily);
    if (pointSize > 0)
        font.setPointSizeF(pointSize);
    font.setWeight(qtWeight(FontFlags::weight(flags)));
    font.setStretch(qtStretch(FontFlags::stretch(flags)));
    font.setItalic(isItalic());
    return font;
}

bool FontsHelper::FontInfo::operator==(const FontInfo& other) const
{
    return psName.compare(other.psName, Qt::CaseInsensitive) == 0
        && localFamily.compare(other.localFamily, Qt::CaseInsensitive) == 0
        && displayName.compare(other.displayName, Qt::CaseInsensitive) == 0 && flags == other.flags
        && familyFlags == other.familyFlags && isSymbol == other.isSymbol && sampleText == other.sampleText
        && isLocal == other.isLocal && isPredefined == other.isPredefined && locale == other.locale;
}

FontsHelper::FontsHelper() : d(new Private)
{
    IAppSettings* settings = sdkAppSettings();
    if (settings)
        guarded(QStringLiteral("IAppSettings::set_FontOptions(0)"), [settings] { settings->set_FontOptions(0); });
}

FontsHelper::~FontsHelper() = default;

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
    qWarning() << "No fuzzy match for DisplayName" << displayName << boldWord(bold) << italicWord(italic);
    return FontInfo();
}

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
