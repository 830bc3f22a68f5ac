#pragma once
// One installed face and its localized strings. A face is a shared, read-only record made from
// fontconfig's listing; its SFNT name table is read through FreeType when first asked for.

#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVector>

#include <memory>

// Informational string ids, numbered as the font catalogue asks for them.
enum DWRITE_INFORMATIONAL_STRING_ID {
    DWRITE_INFORMATIONAL_STRING_NONE = 0,
    DWRITE_INFORMATIONAL_STRING_COPYRIGHT_NOTICE = 1,
    DWRITE_INFORMATIONAL_STRING_VERSION_STRINGS = 2,
    DWRITE_INFORMATIONAL_STRING_TRADEMARK = 3,
    DWRITE_INFORMATIONAL_STRING_MANUFACTURER = 4,
    DWRITE_INFORMATIONAL_STRING_DESIGNER = 5,
    DWRITE_INFORMATIONAL_STRING_DESIGNER_URL = 6,
    DWRITE_INFORMATIONAL_STRING_DESCRIPTION = 7,
    DWRITE_INFORMATIONAL_STRING_FONT_VENDOR_URL = 8,
    DWRITE_INFORMATIONAL_STRING_LICENSE_DESCRIPTION = 9,
    DWRITE_INFORMATIONAL_STRING_LICENSE_INFO_URL = 10,
    DWRITE_INFORMATIONAL_STRING_WIN32_FAMILY_NAMES = 11,
    DWRITE_INFORMATIONAL_STRING_WIN32_SUBFAMILY_NAMES = 12,
    DWRITE_INFORMATIONAL_STRING_TYPOGRAPHIC_FAMILY_NAMES = 13,
    DWRITE_INFORMATIONAL_STRING_TYPOGRAPHIC_SUBFAMILY_NAMES = 14,
    DWRITE_INFORMATIONAL_STRING_SAMPLE_TEXT = 15,
    DWRITE_INFORMATIONAL_STRING_FULL_NAME = 16,
    DWRITE_INFORMATIONAL_STRING_POSTSCRIPT_NAME = 17,
    DWRITE_INFORMATIONAL_STRING_POSTSCRIPT_CID_NAME = 18,
    DWRITE_INFORMATIONAL_STRING_WEIGHT_STRETCH_STYLE_FAMILY_NAME = 19,
    DWRITE_INFORMATIONAL_STRING_DESIGN_SCRIPT_LANGUAGE_TAG = 20,
    DWRITE_INFORMATIONAL_STRING_SUPPORTED_SCRIPT_LANGUAGE_TAG = 21,
};

// OpenType weight 1-999, stretch 1-9, style 0 normal / 1 oblique / 2 italic.
using DWRITE_FONT_WEIGHT = int;
using DWRITE_FONT_STRETCH = int;
using DWRITE_FONT_STYLE = int;
using DWRITE_FONT_SIMULATIONS = int;

// One set of localized strings: lower-case locale name to text, in locale order. Neither empty
// keys nor empty texts are kept.
class DWStrings {
public:
    DWStrings() = default;
    // Entries in the order the font gives them; a later one replaces an earlier one of the same
    // lower-cased locale.
    explicit DWStrings(const QVector<QPair<QString, QString>>& entries);

    static QString defaultLocale();
    static const QStringList& cjkLocales();

    QString enUs() const { return value(defaultLocale()); }
    // Exactly that key; callers pass lower-case locale names.
    QString value(const QString& locale) const { return m_map.value(locale); }
    // The only text; else the en-us one; else the first text in locale order.
    QString best() const;
    bool isEmpty() const { return m_map.isEmpty(); }
    const QMap<QString, QString>& map() const { return m_map; }

private:
    QMap<QString, QString> m_map;
};

// What fontconfig tells of a face, and its name table once read.
struct DWFaceRecord {
    QString file;
    int index = 0;
    DWRITE_FONT_WEIGHT weight = 400;
    DWRITE_FONT_STRETCH stretch = 5;
    DWRITE_FONT_STYLE style = 0;
    bool symbol = false;
    QString psName;              // fontconfig's; stands in when the name table has none
    QStringList families;        // fontconfig's family names
    QStringList familyLangs;     // their languages, index by index
    // SFNT name id to strings. Faces made without a file (tests) come with it filled.
    mutable QMap<int, DWStrings> names;
    mutable bool namesRead = false;
    // Keeps the FreeType library that reads the names alive as long as the face.
    std::shared_ptr<void> reader;
};

class DWFont {
public:
    DWFont() = default;
    explicit DWFont(std::shared_ptr<const DWFaceRecord> face);

    // Cached per id once found; a string the face lacks is looked up again on the next call.
    DWStrings info(DWRITE_INFORMATIONAL_STRING_ID id) const;

    DWRITE_FONT_WEIGHT weight() const { return m_face ? m_face->weight : 400; }
    DWRITE_FONT_STRETCH stretch() const { return m_face ? m_face->stretch : 5; }
    DWRITE_FONT_STYLE style() const { return m_face ? m_face->style : 0; }
    bool isSymbolFont() const { return m_face && m_face->symbol; }
    // fontconfig lists real faces only.
    DWRITE_FONT_SIMULATIONS simulations() const { return 0; }
    bool isSimulated() const { return simulations() != 0; }

    const DWFaceRecord* face() const { return m_face.get(); }

    // The SFNT name id behind an informational string id; -1 when there is none.
    static int sfntNameId(int id);
    // The face's name table; reads the file the first time (error: FreeType's, 0 on success).
    static const QMap<int, DWStrings>& sfntNames(const DWFaceRecord& face, int* error);

private:
    std::shared_ptr<const DWFaceRecord> m_face;
    mutable QMap<int, DWStrings> m_infoCache;
};
