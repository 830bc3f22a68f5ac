/*
 * Compares, combines, stores and prints character formats in which any field may be unset. A
 * has-flag decides whether its value counts, while the family is unset when empty. Updating lays
 * the set fields of one format over another; merging only takes fields away, which narrows a
 * format across several runs. Questions about real faces go to the shared fonts helper, and
 * without one they end in a default font info.
 */
#include "charformatstruct.h"

#include "sx/sxglobal.h"

#include <QStringList>

namespace {

// Raise this whenever the streamed fields or their order change, since the reader accepts this
// number only.
constexpr qint32 streamVersion = 2;

SX::FontsHelper::FontInfo firstMatching(const QString& name, bool bold, bool italic,
                                        const SX::FontsHelper::FontInfo& reference)
{
    const SX::FontsHelper* fonts = SX::sdkFontsHelper();
    return fonts ? fonts->firstMatchingFontInfoFromDisplayName(name, bold, italic, reference)
                 : SX::FontsHelper::FontInfo();
}

// Clears flag when the other lacks it; otherwise keeps it only where the values agree (common) or
// differ (different).
template <class T, class Equal>
void mergeFlag(bool& flag, const T& mine, bool otherFlag, const T& theirs, int mode, Equal equal)
{
    if (!flag)
        return;
    if (!otherFlag) {
        flag = false;
        return;
    }
    // With bold set in both runs, true against false clears the flag for MergeCommon and keeps it
    // for MergeDifferent. Any other mode leaves it set.
    if (mode == CharFormatStruct_v2::MergeCommon)
        flag = equal(mine, theirs);
    else if (mode == CharFormatStruct_v2::MergeDifferent)
        flag = !equal(mine, theirs);
}

} // namespace

// Both must set the same fields; after that a value is compared only if its flag is set, so two
// formats without a colour are equal whatever their colour members hold.
bool CharFormatStruct_v2::operator==(const CharFormatStruct_v2& o) const
{
    if (family.isEmpty() != o.family.isEmpty())
        return false;
    if (hasBold != o.hasBold || hasItalic != o.hasItalic || hasUnderline != o.hasUnderline
        || hasPointSize != o.hasPointSize || hasColor != o.hasColor || hasAlignment != o.hasAlignment)
        return false;
    return family == o.family && (!hasBold || bold == o.bold) && (!hasItalic || italic == o.italic)
        && (!hasUnderline || underline == o.underline) && (!hasPointSize || qFuzzyCompare(pointSize, o.pointSize))
        && (!hasColor || color == o.color) && (!hasAlignment || alignment == o.alignment);
}

bool CharFormatStruct_v2::update(const CharFormatStruct_v2& o)
{
    bool changed = false;
    if (!o.family.isEmpty() && o.family != family) {
        family = o.family;
        changed = true;
    }
    if (o.hasBold) {
        // Setting bold for the first time is a change even when the value stays false.
        changed = changed || !hasBold || bold != o.bold;
        hasBold = true;
        bold = o.bold;
    }
    if (o.hasItalic) {
        changed = changed || !hasItalic || italic != o.italic;
        hasItalic = true;
        italic = o.italic;
    }
    if (o.hasUnderline && o.underline != underline) {
        underline = o.underline;
        hasUnderline = true;
        changed = true;
    }
    if (o.hasPointSize && !qFuzzyCompare(o.pointSize, pointSize)) {
        pointSize = o.pointSize;
        hasPointSize = true;
        changed = true;
    }
    if (o.hasColor && o.color != color) {
        color = o.color;
        hasColor = true;
        changed = true;
    }
    if (o.hasAlignment) {
        alignment = o.alignment;
        hasAlignment = true;
        changed = true;
    }
    return changed;
}

void CharFormatStruct_v2::merge(const CharFormatStruct_v2& o, int mode)
{
    // The family has no flag of its own: clearing it is emptying it.
    if (!family.isEmpty()) {
        // Stands in for the missing flag, so that the family follows the same rule as the other
        // fields.
        bool keep = true;
        mergeFlag(keep, family, !o.family.isEmpty(), o.family, mode,
                  [](const QString& a, const QString& b) { return a == b; });
        if (!keep)
            family.clear();
    }
    const auto same = [](const auto& a, const auto& b) { return a == b; };
    mergeFlag(hasBold, bold, o.hasBold, o.bold, mode, same);
    mergeFlag(hasItalic, italic, o.hasItalic, o.italic, mode, same);
    mergeFlag(hasUnderline, underline, o.hasUnderline, o.underline, mode, same);
    mergeFlag(hasPointSize, pointSize, o.hasPointSize, o.pointSize, mode, same);
    mergeFlag(hasColor, color, o.hasColor, o.color, mode, same);
    mergeFlag(hasAlignment, alignment, o.hasAlignment, o.alignment, mode, same);
}

bool CharFormatStruct_v2::isOnlyPointSize() const
{
    return family.isEmpty() && hasPointSize && !hasBold && !hasItalic && !hasUnderline && !hasColor
        && !hasAlignment;
}

void CharFormatStruct_v2::canToggle(bool* canBold, bool* canItalic, bool* canUnderline) const
{
    // An empty current font means that only this format's own fields choose the face. When no face
    // is found, bold and italic can be toggled only if no family is set, and underline cannot.
    const SX::FontsHelper::FontInfo wanted = fontInfoFor(SX::FontsHelper::FontInfo());
    const bool valid = wanted.isValid();
    if (canBold)
        *canBold = valid ? wanted.canToggleBold() : family.isEmpty();
    if (canItalic)
        *canItalic = valid ? wanted.canToggleItalic() : family.isEmpty();
    if (canUnderline)
        *canUnderline = valid ? hasUnderline : false;
}

void CharFormatStruct_v2::setFontInfo(const SX::FontsHelper::FontInfo& info)
{
    // The PostScript name steps in for a missing display name. With neither, bold and italic
    // become unset too, since they describe the face.
    family = info.displayName.isEmpty() ? info.psName : info.displayName;
    if (family.isEmpty()) {
        hasBold = bold = hasItalic = italic = false;
        return;
    }
    hasBold = hasItalic = true;
    bold = info.isBold();
    italic = info.isItalic();
}

SX::FontsHelper::FontInfo CharFormatStruct_v2::fontInfoFor(const SX::FontsHelper::FontInfo& current) const
{
    // Nothing here asks for another face, so the answer is an invalid info rather than the current
    // font.
    if (family.isEmpty() && !hasBold && !hasItalic)
        return SX::FontsHelper::FontInfo();
    // Unset fields come from the current font: with only bold set to true, an italic "Arial" leads
    // to a search for "Arial", bold and italic.
    const SX::FontsHelper::FontInfo match =
        firstMatching(family.isEmpty() ? current.displayName : family, hasBold ? bold : current.isBold(),
                      hasItalic ? italic : current.isItalic(), current);
    return match.isValid() ? match : SX::FontsHelper::FontInfo();
}

QFont CharFormatStruct_v2::toQFont() const
{
    const SX::FontsHelper* fonts = SX::sdkFontsHelper();
    // An unset bold or italic counts as off here.
    const SX::FontsHelper::FontInfo face = fonts
        ? fonts->existingFontInfoFromDisplayName(family, hasBold && bold, hasItalic && italic)
        : SX::FontsHelper::FontInfo();
    return face.toQFont(pointSize);
}

QDataStream& operator<<(QDataStream& s, const CharFormatStruct_v2& f)
{
    // The reader takes the fields in exactly this order. Values behind cleared flags are written
    // as well, so the layout does not depend on the flags.
    return s << streamVersion << f.family << f.hasBold << f.bold << f.hasItalic << f.italic << f.hasUnderline
             << f.underline << f.hasPointSize << f.pointSize << f.hasColor << f.color << f.hasAlignment
             << f.alignment;
}

QDataStream& operator>>(QDataStream& s, CharFormatStruct_v2& f)
{
    qint32 version = 0;
    s >> version;
    if (version != streamVersion) {
        qWarning() << "Invalid version when deserializing CharFormatStruct";
        return s;
    }
    // Read into a copy, so that a stream cut short leaves the target as it was.
    CharFormatStruct_v2 r;
    // The target changes only if the status is still Ok after the last field.
    s >> r.family >> r.hasBold >> r.bold >> r.hasItalic >> r.italic >> r.hasUnderline >> r.underline
        >> r.hasPointSize >> r.pointSize >> r.hasColor >> r.color >> r.hasAlignment >> r.alignment;
    if (s.status() == QDataStream::Ok)
        f = r;
    return s;
}

QDebug operator<<(QDebug debug, const CharFormatStruct_v2& f)
{
    QStringList items;
    if (!f.family.isEmpty())
        items << QStringLiteral("\"%1\"").arg(f.family);
    if (f.hasBold)
        items << (f.bold ? QStringLiteral("bold") : QStringLiteral("non-bold"));
    if (f.hasItalic)
        items << (f.italic ? QStringLiteral("italic") : QStringLiteral("non-italic"));
    if (f.hasUnderline)
        items << (f.underline ? QStringLiteral("underlined") : QStringLiteral("non-underlined"));
    bool canBold = false, canItalic = false, canUnderline = false;
    f.canToggle(&canBold, &canItalic, &canUnderline);
    QStringList toggles;
    if (canBold)
        toggles << QStringLiteral("Bold");
    if (canItalic)
        toggles << QStringLiteral("Italic");
    if (canUnderline)
        toggles << QStringLiteral("Underline");
    // One toggle prints as "canToggleBold", several as "canToggle(bold, italic)".
    if (toggles.size() == 1)
        items << QStringLiteral("canToggle%1").arg(toggles.first());
    else if (toggles.size() > 1)
        items << QStringLiteral("canToggle(%1)").arg(toggles.join(QStringLiteral(", ")).toLower());
    if (f.hasPointSize)
        items << QStringLiteral("Sz: %1").arg(f.pointSize, 0, 'g');
    if (f.hasColor)
        items << f.color.name();
    if (f.hasAlignment) {
        switch (f.alignment) {
        case CharFormatStruct_v2::AlignLeft: items << QStringLiteral("Align-Left"); break;
        case CharFormatStruct_v2::AlignRight: items << QStringLiteral("Align-Right"); break;
        case CharFormatStruct_v2::AlignUndefined: items << QStringLiteral("Align-Undefined"); break;
        case CharFormatStruct_v2::AlignCenter: items << QStringLiteral("Align-Center"); break;
        default: items << QStringLiteral("Align-INVALID"); break;
        }
    }
    // A format with just size 12 prints as "CharFormat{canToggle(bold, italic), Sz: 12,
    // OnlyPointSize: true}".
    if (f.isOnlyPointSize())
        items << QStringLiteral("OnlyPointSize: true");
    // Restores the caller's quoting and spacing once the text is out.
    const QDebugStateSaver saver(debug);
    debug.noquote().nospace() << "CharFormat{" << items.join(QStringLiteral(", ")) << "}";
    return debug;
}
