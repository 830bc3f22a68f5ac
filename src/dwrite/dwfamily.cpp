/*
 * Pairs a family's names with its faces and derives those names from a single face, which may open
 * its font file.
 */
#include "dwfamily.h"

DWFamily::DWFamily(const DWStrings& names, const QVector<DWFont>& fonts) : m_fonts(fonts), m_names(names)
{
}

DWStrings DWFamily::namesOf(const DWFont& first)
{
    const DWFaceRecord* face = first.face();
    if (!face)
        return DWStrings();
    int error = 0;
    const QMap<int, DWStrings>& names = DWFont::sfntNames(*face, &error);
    // The first id with any text wins whole; locales are not merged across ids.
    for (int nameId : {21, 16, 1}) {
        const DWStrings strings = names.value(nameId);
        if (!strings.isEmpty())
            return strings;
    }
    QVector<QPair<QString, QString>> entries;
    for (int i = 0; i < face->families.size(); ++i) {
        QString lang = face->familyLangs.value(i);
        // familyName looks under en-us, so a plain "en" left here would make DWFamiliesList drop
        // the family.
        if (lang.compare(QLatin1String("en"), Qt::CaseInsensitive) == 0)
            lang = DWStrings::defaultLocale();
        entries.append({lang, face->families.at(i)});
    }
    return DWStrings(entries);
}
