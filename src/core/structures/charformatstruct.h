#pragma once
// The character format passed around the program. Every field has a has-flag, because a format read
// from mixed text, or made by an editor that changes one thing, sets only some of them.

#include "sx/sxfontshelper.h"

#include <QColor>
#include <QDataStream>
#include <QDebug>
#include <QFont>
#include <QMetaType>
#include <QString>
#include <QVector>

namespace SX {
struct IRefObject;
namespace XHTML {
struct IRichText;
} // namespace XHTML
namespace Content {
struct IRichObject;
struct IRichText;
struct ITextStyle;
} // namespace Content
} // namespace SX

struct CharFormatStruct_v2 {
    enum Alignment : qint32 { AlignLeft = 1, AlignRight = 2, AlignUndefined = 16, AlignCenter = 132 };
    enum MergeMode { MergeCommon = 0, MergeDifferent = 1 };

    QString family; // empty: not set
    bool hasBold = false;
    bool bold = false;
    bool hasItalic = false;
    bool italic = false;
    bool hasUnderline = false;
    bool underline = false;
    bool hasPointSize = false;
    double pointSize = 0.0;
    bool hasColor = false;
    QColor color;
    bool hasAlignment = false;
    qint32 alignment = AlignUndefined;

    // Equal in what both set; values behind a cleared flag do not count.
    CharFormatStruct_v2() = default;
    // The format of one page-text style, its size shown at the text's scale; null gives the default.
    CharFormatStruct_v2(SX::Content::ITextStyle* style, double scale);
    // The format of a free-text annotation as a whole; null gives the default.
    explicit CharFormatStruct_v2(SX::IRefObject* freeText);

    bool operator==(const CharFormatStruct_v2& other) const;
    bool operator!=(const CharFormatStruct_v2& other) const { return !(*this == other); }
    // Takes over what the other sets; true when anything changed.
    bool update(const CharFormatStruct_v2& other);
    // Narrows the has-flags against another run: keeps what both share (MergeCommon) or where they
    // differ (MergeDifferent). Values never change.
    void merge(const CharFormatStruct_v2& other, int mode);
    bool isOnlyPointSize() const;
    void canToggle(bool* bold, bool* italic, bool* underline) const;
    void setFontInfo(const SX::FontsHelper::FontInfo& info);
    SX::FontsHelper::FontInfo fontInfoFor(const SX::FontsHelper::FontInfo& current) const;
    QFont toQFont() const;

    // A changed clone of the style (new reference), or null when the style already matches. Sizes
    // are divided by scale; sizeChanged is set when the size was written.
    SX::Content::ITextStyle* applyToClonedContentStyle(SX::Content::ITextStyle* style, double scale,
                                                       bool& sizeChanged) const;
    // Writes font, size and colour into the text's default style in place; true when anything changed.
    bool applyToDefContentStyle(SX::Content::IRichText* text) const;
    // Writes into the default style of an annotation's rich text and spreads it over the text.
    bool applyToXhtml(SX::XHTML::IRichText* text) const;
    // Writes alignment and rich-text style of a free-text annotation; document is its engine document.
    bool applyToFreeText(SX::IRefObject* freeText, SX::IRefObject* document) const;
};

// The vertical scale of the object's transform; 1 without an object.
double textScale(SX::Content::IRichObject* object);

// One run of equal format in a text: characters start to end (exclusive).
struct CharFormatsListItem {
    quint32 start = 0;
    quint32 end = 0;
    CharFormatStruct_v2 format;

    // Runs of equal engine style over [selStart, selEnd) in text order; an empty selection gives one
    // item with the format typed text would take there.
    static QVector<CharFormatsListItem> read(SX::Content::IRichText* text, unsigned selStart, unsigned selEnd);
};

Q_DECLARE_METATYPE(CharFormatStruct_v2)

// Versioned stream form (version 2); another version leaves the target unchanged.
QDataStream& operator<<(QDataStream& stream, const CharFormatStruct_v2& format);
QDataStream& operator>>(QDataStream& stream, CharFormatStruct_v2& format);
QDebug operator<<(QDebug debug, const CharFormatStruct_v2& format);
