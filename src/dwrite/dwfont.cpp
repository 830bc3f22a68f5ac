/*
 * Reads the name table of a font file and serves its strings by locale. A request enters at
 * DWFont::info, is translated to an SFNT name id and goes to sfntNames, which opens the file on
 * first use and builds one DWStrings per name id. The table is kept in the face record, shared by
 * all fonts made from it, and the strings found are kept again in each DWFont. Both caches are
 * filled from const calls without a lock, so a face should be used by one thread at a time.
 */
#include "dwfont.h"

#include <QDebug>
#include <QFile>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SFNT_NAMES_H

namespace {

enum { PlatformUnicode = 0, PlatformMac = 1, PlatformMicrosoft = 3 };

// Maps a Windows language id to a locale name. An id outside the table gives an empty string, and
// readNameRecords then skips that record.
QString localeOf(unsigned languageId)
{
    static const QMap<unsigned, QString> locales = {
        {0x0409, QStringLiteral("en-us")}, {0x0809, QStringLiteral("en-gb")}, {0x0411, QStringLiteral("ja-jp")},
        {0x0412, QStringLiteral("ko-kr")}, {0x0804, QStringLiteral("zh-cn")}, {0x0404, QStringLiteral("zh-tw")},
        {0x0C04, QStringLiteral("zh-hk")}, {0x1004, QStringLiteral("zh-sg")}, {0x1404, QStringLiteral("zh-mo")},
        {0x0407, QStringLiteral("de-de")}, {0x040C, QStringLiteral("fr-fr")}, {0x0410, QStringLiteral("it-it")},
        {0x0C0A, QStringLiteral("es-es")}, {0x0416, QStringLiteral("pt-br")}, {0x0816, QStringLiteral("pt-pt")},
        {0x0419, QStringLiteral("ru-ru")}, {0x0413, QStringLiteral("nl-nl")}, {0x041D, QStringLiteral("sv-se")},
        {0x0406, QStringLiteral("da-dk")}, {0x0414, QStringLiteral("nb-no")}, {0x040B, QStringLiteral("fi-fi")},
        {0x0415, QStringLiteral("pl-pl")}, {0x0405, QStringLiteral("cs-cz")}, {0x040E, QStringLiteral("hu-hu")},
        {0x0408, QStringLiteral("el-gr")}, {0x041F, QStringLiteral("tr-tr")}, {0x040D, QStringLiteral("he-il")},
        {0x0401, QStringLiteral("ar-sa")}, {0x041E, QStringLiteral("th-th")}, {0x042A, QStringLiteral("vi-vn")},
    };
    return locales.value(languageId);
}

// Joins each pair of bytes, high byte first: 00 41 becomes "A". Surrogate pairs pass through as
// two units, and an odd last byte is ignored.
QString utf16be(const FT_Byte* bytes, FT_UInt length)
{
    QString out;
    out.reserve(int(length / 2));
    for (FT_UInt i = 0; i + 1 < length; i += 2)
        out.append(QChar(ushort((bytes[i] << 8) | bytes[i + 1])));
    return out;
}

struct NameRecord {
    int nameId;
    QString locale;
    QString text;
};

// The face's name records that the catalogue can use: Microsoft Unicode (or symbol) records by
// locale; without any of them, Macintosh English and Unicode-platform records as en-us.
QVector<NameRecord> readNameRecords(FT_Library library, const DWFaceRecord& face, int* error)
{
    QVector<NameRecord> microsoft;
    QVector<NameRecord> other;
    FT_Face ft = nullptr;
    *error = FT_New_Face(library, QFile::encodeName(face.file).constData(), face.index, &ft);
    if (*error)
        return {};
    // The count is 0 for a face without an SFNT name table, which ends in an empty result rather
    // than an error.
    const FT_UInt count = FT_Get_Sfnt_Name_Count(ft);
    for (FT_UInt i = 0; i < count; ++i) {
        FT_SfntName name;
        // A non-zero result is an error for this one record, so the rest are still read.
        if (FT_Get_Sfnt_Name(ft, i, &name))
            continue;
        if (name.platform_id == PlatformMicrosoft) {
            // Encodings 0, 1 and 10 hold UTF-16 in big-endian order. The other Microsoft encodings
            // are legacy code pages that utf16be would turn into garbage.
            if (name.encoding_id != 1 && name.encoding_id != 10 && name.encoding_id != 0)
                continue;
            const QString locale = localeOf(name.language_id);
            if (!locale.isEmpty())
                microsoft.append({name.name_id, locale, utf16be(name.string, name.string_len)});
        } else if (name.platform_id == PlatformUnicode) {
            other.append({name.name_id, DWStrings::defaultLocale(), utf16be(name.string, name.string_len)});
        } else if (name.platform_id == PlatformMac && name.encoding_id == 0 && name.language_id == 0) {
            other.append({name.name_id, DWStrings::defaultLocale(),
                          QString::fromLatin1(reinterpret_cast<const char*>(name.string), int(name.string_len))});
        }
    }
    // The name bytes belong to the face, so every text has to be copied into a QString before this
    // call.
    FT_Done_Face(ft);
    // The choice covers the whole table, not each name id: a single usable Microsoft record hides
    // the others, even for ids it does not supply.
    return microsoft.isEmpty() ? other : microsoft;
}

} // namespace

DWStrings::DWStrings(const QVector<QPair<QString, QString>>& entries)
{
    for (const auto& entry : entries)
        if (!entry.first.isEmpty() && !entry.second.isEmpty())
            m_map.insert(entry.first.toLower(), entry.second);
}

QString DWStrings::defaultLocale()
{
    return QStringLiteral("en-us");
}

const QStringList& DWStrings::cjkLocales()
{
    static const QStringList locales = {QStringLiteral("zh-cn"), QStringLiteral("zh-tw"), QStringLiteral("zh-hk"),
                                        QStringLiteral("ja-jp"), QStringLiteral("ko-kr")};
    return locales;
}

QString DWStrings::best() const
{
    if (m_map.isEmpty())
        return QString();
    if (m_map.size() == 1)
        return m_map.first();
    const QString english = enUs();
    if (!english.isEmpty())
        return english;
    // The map is ordered by locale, so with just ja-jp and de-de present the German text is
    // returned.
    for (const QString& text : m_map)
        if (!text.isEmpty())
            return text;
    return QString();
}

// A null face is logged but accepted: the accessors then return their defaults and info returns no
// strings.
DWFont::DWFont(std::shared_ptr<const DWFaceRecord> face) : m_face(std::move(face))
{
    if (!m_face)
        qWarning() << "Attempting to create DWFont using null IDWriteFont";
}

int DWFont::sfntNameId(int id)
{
    // The informational id is the index: 13 gives name id 16, 11 gives 1 and 17 gives 6. The table
    // has 20 entries, so ids 20 and 21 fall outside it and give -1.
    static const int table[] = {-1, 0, 5, 7, 8, 9, 12, 10, 11, 13, 14, 1, 2, 16, 17, 19, 4, 6, 20, 21};
    return id >= 0 && id < int(sizeof(table) / sizeof(table[0])) ? table[id] : -1;
}

const QMap<int, DWStrings>& DWFont::sfntNames(const DWFaceRecord& face, int* error)
{
    *error = 0;
    // Without a reader the names are returned as they were filled in. The reference points into
    // the record and is good only as long as the face lives.
    if (face.namesRead || !face.reader)
        return face.names;
    // Set before the read, so a file that fails is not opened again. The error therefore reaches
    // just the first caller; later ones get 0 and an empty table.
    face.namesRead = true;
    const QVector<NameRecord> records = readNameRecords(static_cast<FT_Library>(face.reader.get()), face, error);
    if (*error)
        return face.names;
    // Records are collected per id first, because a DWStrings takes all its entries at once.
    QMap<int, QVector<QPair<QString, QString>>> byId;
    for (const NameRecord& record : records)
        byId[record.nameId].append({record.locale, record.text});
    for (auto it = byId.cbegin(); it != byId.cend(); ++it)
        face.names.insert(it.key(), DWStrings(it.value()));
    return face.names;
}

DWStrings DWFont::info(DWRITE_INFORMATIONAL_STRING_ID id) const
{
    const auto cached = m_infoCache.constFind(int(id));
    if (cached != m_infoCache.cend() && !cached->isEmpty())
        return *cached;
    if (!m_face)
        return DWStrings();
    const int nameId = sfntNameId(int(id));
    DWStrings strings;
    if (nameId >= 0) {
        int error = 0;
        strings = sfntNames(*m_face, &error).value(nameId);
        if (error)
            qWarning() << "GetInformationalStrings() FAILED! Id:" << int(id) << "hr:" << error;
    }
    // With an empty psName the entry is dropped by DWStrings, so the result stays empty and is not
    // cached.
    if (strings.isEmpty() && id == DWRITE_INFORMATIONAL_STRING_POSTSCRIPT_NAME)
        strings = DWStrings(QVector<QPair<QString, QString>>{{DWStrings::defaultLocale(), m_face->psName}});
    if (!strings.isEmpty())
        m_infoCache.insert(int(id), strings);
    return strings;
}
