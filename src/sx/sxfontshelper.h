#pragma once
// The font catalogue the engine uses.

#include <QFont>
#include <QLocale>
#include <QSet>
#include <QString>

#include <memory>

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
        // Usable for styling: names set. (Whether the engine still resolves it is the catalogue's check.)
        bool isValid() const;
        QFont toQFont(double pointSize) const;
        bool operator==(const FontInfo& other) const;
        bool operator!=(const FontInfo& other) const { return !(*this == other); }
    };

    // Needs a started engine: it sets the engine's font option through its settings interface.
    FontsHelper();
    ~FontsHelper();

    FontsHelper(const FontsHelper&) = delete;
    FontsHelper& operator=(const FontsHelper&) = delete;

    // The face of exactly that display name, bold and italic state; empty (and a warning) when absent.
    FontInfo existingFontInfoFromDisplayName(const QString& displayName, bool bold, bool italic) const;
    // The best face of that display name, preferring installed exact faces, then the nearest states.
    FontInfo firstMatchingFontInfoFromDisplayName(const QString& displayName, bool bold, bool italic,
                                                  const FontInfo& reference) const;
    // The default font of a locale (its bold default when asked), else the en_US one.
    FontInfo defaultFontInfo(const QLocale& locale, bool bold);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace SX
