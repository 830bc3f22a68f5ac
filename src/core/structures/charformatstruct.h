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
};

// One run of equal format in a text: characters start to end (exclusive).
struct CharFormatsListItem {
    quint32 start = 0;
    quint32 end = 0;
    CharFormatStruct_v2 format;
};

Q_DECLARE_METATYPE(CharFormatStruct_v2)

// Versioned stream form (version 2); another version leaves the target unchanged.
QDataStream& operator<<(QDataStream& stream, const CharFormatStruct_v2& format);
QDataStream& operator>>(QDataStream& stream, CharFormatStruct_v2& format);
QDebug operator<<(QDebug debug, const CharFormatStruct_v2& format);
