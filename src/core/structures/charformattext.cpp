// Character formats read from and written into the engine's page text.

#include "charformatstruct.h"

#include "sx/sxconvert.h"
#include "sx/sxdebugstream.h"
#include "sx/sxexceptions.h"
#include "sx/sxglobal.h"
#include "sx/sxptr.h"

#include <sx/sxcontent.h>
#include <sx/sxroot.h>

#include <QtGlobal>

namespace {

SX::FontsHelper::FontInfo styleFontInfo(SX::Content::ITextStyle* style)
{
    const SX::FontsHelper* fonts = SX::sdkFontsHelper();
    return fonts ? fonts->fontInfoFromTextStyle(style) : SX::FontsHelper::FontInfo();
}

bool wantsFont(const CharFormatStruct_v2& f)
{
    return !f.family.isEmpty() || f.hasBold || f.hasItalic;
}

// The face in use already is what the format asks for: another face of the same name (a local one
// standing in for a standard font) would only change the file.
bool alreadyMatches(const CharFormatStruct_v2& f, const SX::FontsHelper::FontInfo& current)
{
    if (!current.isValid())
        return false;
    const QString name = current.displayName.isEmpty() ? current.psName : current.displayName;
    return (f.family.isEmpty() || f.family == name) && (!f.hasBold || f.bold == current.isBold())
        && (!f.hasItalic || f.italic == current.isItalic());
}

// Font, size and colour of the format onto a style; target() gives the style to write, made on first
// use. Returns true when anything was written. warnInvalid logs a wanted face the catalogue lacks.
template <class Target, class Warn>
bool writeContentStyle(const CharFormatStruct_v2& f, SX::Content::ITextStyle* style, double scale,
                       bool& sizeChanged, Target target, Warn warnInvalid)
{
    bool written = false;
    const QString call = QStringLiteral("CharFormat: write style");
    const SX::FontsHelper::FontInfo current = wantsFont(f) ? styleFontInfo(style) : SX::FontsHelper::FontInfo();
    if (wantsFont(f) && !alreadyMatches(f, current)) {
        const SX::FontsHelper::FontInfo wanted = f.fontInfoFor(current);
        if (wanted != current) {
            if (wanted.isValid()) {
                SX::Content::ITextStyle* out = target();
                if (out && SX::guarded(call, [&] { SX::sdkFontsHelper()->applyFontInfo(wanted, out); }))
                    written = true;
            } else {
                warnInvalid(current, wanted);
            }
        }
    }
    if (f.hasPointSize && scale != 0) {
        const double size = f.pointSize / scale;
        const double now = SX::guarded(call, [&] { return style->get_FontSize(); }, size);
        if (!qFuzzyCompare(now, size)) {
            SX::Content::ITextStyle* out = target();
            if (out && SX::guarded(call, [&] { out->set_FontSize(size); })) {
                sizeChanged = true;
                written = true;
            }
        }
    }
    if (f.hasColor) {
        const QColor now = SX::guarded(call, [&] { return SX::toQColor(style->get_Color()); }, QColor());
        if (now != f.color) {
            SX::Content::ITextStyle* out = target();
            if (out) {
                // A new colour must not reset the opacity the text's paint carries.
                const double opacity = SX::guarded(call, [&] {
                    SX::Content::IBrush* paint = style->get_FillBrush();
                    return paint ? paint->get_Opacity() : 1.0;
                }, 1.0);
                const SX::sx_color color = SX::fromQColor(f.color);
                if (SX::guarded(call, [&] {
                        out->set_Color(&color);
                        SX::Content::IBrush* paint = out->get_FillBrush();
                        if (paint && !qFuzzyCompare(paint->get_Opacity(), opacity))
                            paint->set_Opacity(opacity);
                    }))
                    written = true;
            }
        }
    }
    return written;
}

} // namespace

CharFormatStruct_v2::CharFormatStruct_v2(SX::Content::ITextStyle* style, double scale)
{
    if (!style)
        return;
    setFontInfo(styleFontInfo(style));
    const QString call = QStringLiteral("CharFormat: read style");
    pointSize = SX::guarded(call, [&] { return style->get_FontSize(); }, 0.0) * scale;
    if (pointSize < 0) {
        qWarning() << "Negative point size:" << style;
        pointSize = -pointSize;
    }
    color = SX::guarded(call, [&] { return SX::toQColor(style->get_Color()); }, QColor());
    hasPointSize = hasColor = hasAlignment = true;
    alignment = AlignUndefined;
    hasUnderline = underline = false;
}

double textScale(SX::Content::IRichObject* object)
{
    if (!object || !SX::sdkMatrix())
        return 1.0;
    return SX::guarded(QStringLiteral("CharFormat: text scale"), [&] {
        SX::sx_matrix m{1, 0, 0, 1, 0, 0};
        object->get_Transform(&m);
        SX::sx_rect r{0, 0, 1, 1};
        SX::sdkMatrix()->TransformRect(m, &r);
        return r.height;
    }, 1.0);
}

QVector<CharFormatsListItem> CharFormatsListItem::read(SX::Content::IRichText* text, unsigned selStart,
                                                       unsigned selEnd)
{
    QVector<CharFormatsListItem> items;
    if (!text) {
        qWarning() << "Null sxRichText";
        return items;
    }
    const QString call = QStringLiteral("CharFormat: read runs");
    const unsigned length = SX::guarded(call, [&] { return text->get_Length(); }, 0u);
    const auto invalid = [&] {
        qWarning().nospace() << "Incoming selection is invalid: [" << selStart << ", " << selEnd
                             << "] textLength: " << length;
    };
    if (selStart > length) {
        invalid();
        selStart = length;
    }
    if (selEnd > length) {
        invalid();
        selEnd = length;
    }
    if (selEnd < selStart) {
        invalid();
        qSwap(selStart, selEnd);
    }
    const double scale = textScale(text);
    if (selStart == selEnd) {
        // What typing at the caret would take: the style of the character before it.
        SX::Content::ITextStyle* style = SX::guarded(call, [&] {
            return selStart == 0 || length == 0 ? text->get_DefaultStyle()
                                                : text->GetStyle(qMin(selStart - 1, length - 1));
        }, static_cast<SX::Content::ITextStyle*>(nullptr));
        items.append({selStart, selEnd, CharFormatStruct_v2(style, scale)});
        return items;
    }
    for (unsigned i = selStart; i < selEnd;) {
        SX::Content::ITextStyle* style =
            SX::guarded(call, [&] { return text->GetStyle(i); }, static_cast<SX::Content::ITextStyle*>(nullptr));
        unsigned n = 1;
        while (style && i + n < selEnd
               && SX::guarded(call, [&] { return style->IsEqual(text->GetStyle(i + n)); }, false))
            ++n;
        items.append({i, i + n, CharFormatStruct_v2(style, scale)});
        i += n;
    }
    return items;
}

SX::Content::ITextStyle* CharFormatStruct_v2::applyToClonedContentStyle(SX::Content::ITextStyle* style,
                                                                        double scale, bool& sizeChanged) const
{
    if (!style)
        return nullptr;
    SX::ObjPtr<SX::Content::ITextStyle> clone;
    bool failed = false;
    const auto target = [&]() -> SX::Content::ITextStyle* {
        if (clone.isNull() && !failed) {
            clone = SX::guarded(QStringLiteral("CharFormat: clone style"), [&] { return style->Clone(); },
                                static_cast<SX::Content::ITextStyle*>(nullptr));
            failed = clone.isNull();
        }
        return clone.get();
    };
    const auto warn = [this](const SX::FontsHelper::FontInfo& current, const SX::FontsHelper::FontInfo& wanted) {
        qWarning() << "Cant prepare applyable font!";
        qWarning() << "  - this:      " << *this;
        qWarning() << "  - content fi:" << current;
        qWarning() << "  - new fi:    " << wanted;
    };
    if (!writeContentStyle(*this, style, scale, sizeChanged, target, warn))
        return nullptr;
    SX::Content::ITextStyle* result = clone.get();
    result->AddRef();
    return result;
}

bool CharFormatStruct_v2::applyToDefContentStyle(SX::Content::IRichText* text) const
{
    if (!text)
        return false;
    SX::Content::ITextStyle* style = SX::guarded(QStringLiteral("CharFormat: default style"),
                                                 [&] { return text->get_DefaultStyle(); },
                                                 static_cast<SX::Content::ITextStyle*>(nullptr));
    if (!style)
        return false;
    bool sizeChanged = false;
    const auto warn = [this](const SX::FontsHelper::FontInfo& current, const SX::FontsHelper::FontInfo&) {
        qWarning() << "Cant prepare applyable font! This:" << *this << "content:" << current;
    };
    return writeContentStyle(*this, style, textScale(text), sizeChanged, [style] { return style; }, warn);
}
