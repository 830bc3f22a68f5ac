#pragma once
// The font catalogue the engine uses.

#include "sx/sxptr.h"

#include <sx/sxcontent.h>
#include <sx/sxpdf.h>
#include <sx/sxroot.h>
#include <sx/sxxhtml.h>

#include <QFont>
#include <QLocale>
#include <QMap>
#include <QSet>
#include <QString>
#include <QVector>

#include <memory>

class DWFactory;
class QDebug;

namespace SX {

class FontsHelper {
public:
    // Packed face description, as the engine's substitution tables hold it: weight / 100 in bits 1-7,
    // stretch in bits 8-11, style in bits 12-13.
    struct FontFlags {
        static constexpr quint32 unknown = 0x508; // weight 400, stretch 5, style 0
        static quint32 pack(int weight, int style, int stretch);
        static int weight(quint32 flags) { return int(flags & 0xFE) * 50; }
        static int stretch(quint32 flags) { return int(flags >> 8) & 0xF; }
        static int style(quint32 flags) { return int(flags >> 12) & 3; }
        static bool isBold(quint32 flags) { return weight(flags) > 400; }
        static bool isItalic(quint32 flags) { return style(flags) != 0; }
        // "(weight, style, stretch)", with ", 1" before the parenthesis when bit 15 is set.
        static QString toString(quint32 flags);
    };

    // One catalogue face; the default-made entry is the empty one ("not found").
    struct FontInfo {
        QString psName;
        QString localFamily;
        QString displayName;
        quint32 flags = FontFlags::unknown;
        QSet<quint32> familyFlags;
        bool isSymbol = false;
        QString sampleText;
        bool isLocal = false;
        bool isPredefined = false;
        QString locale;

        bool isBold() const { return FontFlags::isBold(flags); }
        bool isItalic() const { return FontFlags::isItalic(flags); }
        // Whether the family has faces to switch to (same style and stretch, or same weight and stretch).
        bool canToggleBold() const;
        bool canToggleItalic() const;
        // Usable for styling: names set and the engine still resolves the PostScript name to this
        // family and face (substitutions may have changed since the entry was made).
        bool isValid() const;
        QFont toQFont(double pointSize) const;
        // "FontInfo(PS: .., LF: .., DN: .., F: (..), OF: QSet(..))", the form of the logs.
        QString toString() const;
        bool operator==(const FontInfo& other) const;
        bool operator!=(const FontInfo& other) const { return !(*this == other); }
    };

    // One entry of the engine's substitution table.
    struct SysFontSubst {
        QString name;
        QString family;
        quint32 flags = 0;
    };

    // One entry of the font combo box.
    struct UiComboFont {
        QString displayName;
        bool isSymbol = false;
        QString sampleText;
        QFont font;
    };

    // Needs a started engine: reads the installed fonts and teaches the engine's resolver the
    // faces it does not know.
    FontsHelper();
    // The same over a given resolver and font list.
    FontsHelper(IAppSettings* settings, std::unique_ptr<DWFactory> factory);
    ~FontsHelper();

    FontsHelper(const FontsHelper&) = delete;
    FontsHelper& operator=(const FontsHelper&) = delete;

    // One entry per display name, sorted by UTF-16 code units, each drawn with the font of the
    // most recently added face of that name.
    QVector<UiComboFont> uiComboFonts() const;
    QMap<QString, FontInfo> psNameMap() const;
    QMultiMap<QString, FontInfo> localFamilyMap() const;
    QMultiMap<QString, FontInfo> displayNameMap() const;
    const DWFactory& dwFactory() const;

    // The installed or standard face of that PostScript name, else a CJK face known by that native
    // family name, else the engine's answer (with guesses from the name when it has none).
    FontInfo fontInfoFromPsName(const QString& psName) const;
    // The face of that local family with exactly these weight, style and stretch (weight rounded
    // down to hundreds), else the family tried as a PostScript name.
    FontInfo fontInfoFromFamily(const QString& family, int weight, int style, int stretch) const;
    // The face of exactly that display name, bold and italic state; empty (and a warning) when absent.
    FontInfo existingFontInfoFromDisplayName(const QString& displayName, bool bold, bool italic) const;
    // The best face of that display name, preferring installed exact faces, then the nearest states.
    FontInfo firstMatchingFontInfoFromDisplayName(const QString& displayName, bool bold, bool italic,
                                                  const FontInfo& reference) const;
    // The default font of a locale (its bold default when asked), else the en_US one; a missing
    // en_US entry is remembered as the empty one.
    FontInfo defaultFontInfo(const QLocale& locale, bool bold);

    // Text styles. The writes refuse a null style and an entry without a local family (a warning,
    // the style untouched); an engine failure is logged and leaves the style as it was.
    // The content style keeps its size (taken positive).
    void applyFontInfo(const FontInfo& info, Content::ITextStyle* style) const;
    void applyFontInfo(const FontInfo& info, ObjPtr<XHTML::IRichTextStyle> style) const;
    // The entry of a style's or font's name; the empty entry for null or when the engine fails.
    FontInfo fontInfoFromTextStyle(Content::ITextStyle* style) const;
    FontInfo fontInfoFromSxFont(ObjPtr<PDF::IFont> font) const;
    FontInfo fontInfoFromXhtmlStyle(ObjPtr<XHTML::IRichTextStyle> style) const;

    // Marks the fonts of a page (with those of its annotations' appearances when asked) for
    // embedding at the next write. False when the fonts could not be listed or marked; failureCode
    // then names the engine's error. A null page or a page without fonts is no failure.
    static bool embedFonts(PDF::IPage* page, bool withAnnots, int argument, QString* failureCode = nullptr);
    // The name the font's own dictionary gives ("Name" for Type 3 fonts, else "BaseFont"), byte for byte.
    static QString raw_PsName(PDF::IFont* font);
    // The engine's substitution table in its key order; empty when the engine fails.
    QVector<SysFontSubst> sysFontSubstitutions() const;

private:
    IAppSettings* appSettings() const;

    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace SX

QDebug operator<<(QDebug debug, const SX::FontsHelper::FontInfo& info);
