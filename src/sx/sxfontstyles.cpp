// Catalogue entries written into and read from the engine's text styles.

#include "sx/sxconvert.h"
#include "sx/sxexceptions.h"
#include "sx/sxfontshelper.h"

#include <QDebug>

#include <cmath>
#include <string>

namespace SX {

namespace {

// The four font properties of a rich-text style, read or written together.
struct XhtmlFont {
    QString family;
    int weight = 400;
    bool italic = false;
    // Percent scale, where 100 is the normal width that the catalogue writes as 5, so crossing
    // between the two takes a factor of 20.
    int stretch = 100;
};

// Reads into a local copy, so a getter that throws leaves the caller's variable as it was.
XhtmlFont readXhtmlFont(XHTML::IRichTextStyle* style)
{
    XhtmlFont font;
    font.family = toQString(style->get_FontFamily());
    font.weight = style->get_FontWeight();
    font.italic = style->get_Italic();
    font.stretch = style->get_FontStretch();
    return font;
}

// The setters run one after another. If one throws, the earlier ones have already taken effect, so
// the caller needs a copy from readXhtmlFont to undo them.
void writeXhtmlFont(XHTML::IRichTextStyle* style, const XhtmlFont& font)
{
    const std::wstring family = font.family.toStdWString();
    style->set_FontFamily(family.c_str());
    style->set_FontWeight(font.weight);
    style->set_Italic(font.italic);
    style->set_FontStretch(font.stretch);
}

} // namespace

void FontsHelper::applyFontInfo(const FontInfo& info, Content::ITextStyle* style) const
{
    if (!style) {
        qWarning() << "Faild to apply fontInfo to null contentStyle";
        return;
    }
    if (info.localFamily.isEmpty()) {
        qWarning() << "Faild to apply" << info << "to contentStyle";
        return;
    }
    const std::wstring family = info.localFamily.toStdWString();
    guarded(QStringLiteral("contentStyle->SetFont() for: ") + info.toString(), [&] {
        // Mirrored text gives a negative size; the face changes, not the direction.
        const double size = std::fabs(style->get_FontSize());
        // The size goes in by address, so the local must live until the call returns. Weight and
        // stretch are unpacked from the flags: 0x508 gives 400 and 5.
        style->SetFont(family.c_str(), &size, FontFlags::weight(info.flags), info.isItalic(),
                       FontFlags::stretch(info.flags));
    });
}

void FontsHelper::applyFontInfo(const FontInfo& info, ObjPtr<XHTML::IRichTextStyle> style) const
{
    if (!style) {
        qWarning() << "Faild to apply fontInfo to xhtmlstye" << static_cast<const void*>(style.get());
        return;
    }
    if (info.localFamily.isEmpty()) {
        qWarning() << "Faild to apply" << info << "to xhtmlstye";
        return;
    }
    XhtmlFont before;
    // This copy must be taken before the first write, as the restore below depends on it. If the
    // read fails, nothing has been written yet and returning leaves the style untouched.
    if (!guarded(QStringLiteral("xhtmlStyle read for: ") + info.toString(), [&] { before = readXhtmlFont(style); }))
        return;
    XhtmlFont wanted;
    wanted.family = info.localFamily;
    wanted.weight = FontFlags::weight(info.flags);
    wanted.italic = info.isItalic();
    // Class 5 becomes 100 percent and class 3 becomes 60.
    wanted.stretch = FontFlags::stretch(info.flags) * 20;
    if (!guarded(QStringLiteral("xhtmlStyle write for: ") + info.toString(), [&] { writeXhtmlFont(style, wanted); }))
        // A half-written font would mix two faces: back to the one it had.
        guarded(QStringLiteral("xhtmlStyle restore"), [&] { writeXhtmlFont(style, before); });
}

FontsHelper::FontInfo FontsHelper::fontInfoFromTextStyle(Content::ITextStyle* style) const
{
    if (!style)
        return FontInfo();
    QString name;
    if (!guarded(QStringLiteral("contentStyle->get_FontName()"), [&] { name = toQString(style->get_FontName()); }))
        return FontInfo();
    // The name alone decides the face here; no weight or slant is read from the style.
    return fontInfoFromPsName(name);
}

FontsHelper::FontInfo FontsHelper::fontInfoFromSxFont(ObjPtr<PDF::IFont> font) const
{
    if (!font)
        return FontInfo();
    QString name;
    if (!guarded(QStringLiteral("font->get_PSName()"), [&] { name = toQString(font->get_PSName()); }))
        return FontInfo();
    return fontInfoFromPsName(name);
}

FontsHelper::FontInfo FontsHelper::fontInfoFromXhtmlStyle(ObjPtr<XHTML::IRichTextStyle> style) const
{
    if (!style)
        return FontInfo();
    XhtmlFont font;
    if (!guarded(QStringLiteral("xhtmlStyle read"), [&] { font = readXhtmlFont(style); }))
        return FontInfo();
    // Reverses the scaling of applyFontInfo: 100 / 20 gives 5, and integer division drops any
    // remainder, so 110 also gives 5. Italic is a plain yes or no in the style, so it comes back
    // as style 2 even when the applied entry had style 1.
    return fontInfoFromFamily(font.family, font.weight, font.italic ? 2 : 0, font.stretch / 20);
}

} // namespace SX
