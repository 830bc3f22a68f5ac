// Character formats read from and written into the engine's page text.

#include "charformatstruct.h"

#include "sx/sxconvert.h"
#include "sx/sxdebugstream.h"
#include "sx/sxexceptions.h"
#include "sx/sxglobal.h"
#include "sx/sxptr.h"

#include <sx/sxcontent.h>
#include <sx/sxpdf.h>
#include <sx/sxxhtml.h>
#include <sx/sxroot.h>

#include <QtGlobal>

namespace {

SX::FontsHelper::FontInfo styleFontInfo(SX::Content::ITextStyle* style)
{
    const SX::FontsHelper* fonts = SX::sdkFontsHelper();
    return fonts ? fonts->fontInfoFromTextStyle(style) : SX::FontsHelper::FontInfo();
}

// Size and colour do not count here, so a format that sets only those skips the font lookup
// altogether.
bool wantsFont(const CharFormatStruct_v2& f)
{
    return !f.family.isEmpty() || f.hasBold || f.hasItalic;
}

// The face in use already is what the format asks for: another face of the same name (a local one
// standing in for a standard font) would only change the file.
bool alreadyMatches(const CharFormatStruct_v2& f, const SX::FontsHelper::FontInfo& current)
{
    // With no known current face nothing can be said to match, and the caller goes on to work out
    // the wanted face.
    if (!current.isValid())
        return false;
    const QString name = current.displayName.isEmpty() ? current.psName : current.displayName;
    // A part the format leaves unset matches anything: with only hasBold set and bold true, any
    // bold face passes, whatever its family or slant.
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
    // The helper is asked only when the format sets a font part; otherwise current stays empty and
    // is not used.
    const SX::FontsHelper::FontInfo current = wantsFont(f) ? styleFontInfo(style) : SX::FontsHelper::FontInfo();
    if (wantsFont(f) && !alreadyMatches(f, current)) {
        const SX::FontsHelper::FontInfo wanted = f.fontInfoFor(current);
        // A wanted face equal to the current one is neither applied nor logged, and target() is
        // not called, so no clone is made for it.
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
    // The format holds the size as seen on the page, the style the size before the object's
    // transform, so the scale is divided out: 24 asked at scale 2 is stored as 12. A zero scale
    // would divide by zero, so the size is then left alone.
    if (f.hasPointSize && scale != 0) {
        const double size = f.pointSize / scale;
        // The fallback for a failed read is the wanted size itself, so a size that cannot be read
        // counts as equal and is not written.
        const double now = SX::guarded(call, [&] { return style->get_FontSize(); }, size);
        if (!qFuzzyCompare(now, size)) {
            SX::Content::ITextStyle* out = target();
            if (out && SX::guarded(call, [&] { out->set_FontSize(size); })) {
                // Only ever raised here, never cleared, so the caller must start it at false.
                sizeChanged = true;
                written = true;
            }
        }
    }
    if (f.hasColor) {
        // A failed read gives an invalid QColor, which differs from any valid wanted colour, so
        // the write is still tried.
        const QColor now = SX::guarded(call, [&] { return SX::toQColor(style->get_Color()); }, QColor());
        if (now != f.color) {
            SX::Content::ITextStyle* out = target();
            if (out) {
                // A new colour must not reset the opacity the text's paint carries.
                const double opacity = SX::guarded(call, [&] {
                    // Read before set_Color(), because target() may hand back this very style, as
                    // applyToDefContentStyle() does. A style without a fill brush counts as fully
                    // opaque.
                    SX::Content::IBrush* paint = style->get_FillBrush();
                    return paint ? paint->get_Opacity() : 1.0;
                }, 1.0);
                const SX::sx_color color = SX::fromQColor(f.color);
                if (SX::guarded(call, [&] {
                        out->set_Color(&color);
                        // The brush is fetched again after the colour is set, and the opacity is
                        // put back only where it now differs from the one read before.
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

// Reads the format of page text; scale is the textScale() of the object that holds it. A null
// style returns before any field is assigned, so no has flag is raised here.
CharFormatStruct_v2::CharFormatStruct_v2(SX::Content::ITextStyle* style, double scale)
{
    if (!style)
        return;
    setFontInfo(styleFontInfo(style));
    const QString call = QStringLiteral("CharFormat: read style");
    // The reverse of the division in writeContentStyle(): a stored 12 at scale 2 is reported as
    // 24. A failed read gives 0.
    pointSize = SX::guarded(call, [&] { return style->get_FontSize(); }, 0.0) * scale;
    // A negative size or a negative scale makes the product negative; only the magnitude is kept,
    // so -12 is reported as 12.
    if (pointSize < 0) {
        qWarning() << "Negative point size:" << style;
        pointSize = -pointSize;
    }
    color = SX::guarded(call, [&] { return SX::toQColor(style->get_Color()); }, QColor());
    // Alignment is flagged as present although a content style supplies none, hence AlignUndefined
    // below. Underline is not read from such a style and stays unflagged.
    hasPointSize = hasColor = hasAlignment = true;
    alignment = AlignUndefined;
    hasUnderline = underline = false;
}

// Sends a 1 by 1 square through the object's transform and takes the height of the result, so a
// matrix that doubles both axes gives 2 and its offset plays no part. A null object, a missing
// matrix helper or a failed call gives 1.0, which leaves sizes unscaled.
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

// Splits the half-open range from selStart to selEnd into runs of equal style, one item per run,
// in text order. Bad bounds are logged and repaired, not refused: 12 to 4 in a text of 10
// characters is clamped to 10 to 4, then swapped to 4 to 10.
QVector<CharFormatsListItem> CharFormatsListItem::read(SX::Content::IRichText* text, unsigned selStart,
                                                       unsigned selEnd)
{
    QVector<CharFormatsListItem> items;
    if (!text) {
        qWarning() << "Null sxRichText";
        return items;
    }
    const QString call = QStringLiteral("CharFormat: read runs");
    // A length that cannot be read counts as 0, which clamps both bounds to 0 and ends in the
    // caret case below.
    const unsigned length = SX::guarded(call, [&] { return text->get_Length(); }, 0u);
    // Captures by reference, so each message shows the bounds as they stand just before that
    // repair.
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
    // Done after the clamping, when both bounds are within the text, so the swap cannot bring a
    // bad one back.
    if (selEnd < selStart) {
        invalid();
        qSwap(selStart, selEnd);
    }
    const double scale = textScale(text);
    if (selStart == selEnd) {
        // What typing at the caret would take: the style of the character before it.
        SX::Content::ITextStyle* style = SX::guarded(call, [&] {
            // A caret at 5 reads character 4. At the start or in an empty text there is no
            // character before it, so the default style is used.
            return selStart == 0 || length == 0 ? text->get_DefaultStyle()
                                                : text->GetStyle(qMin(selStart - 1, length - 1));
        }, static_cast<SX::Content::ITextStyle*>(nullptr));
        items.append({selStart, selEnd, CharFormatStruct_v2(style, scale)});
        return items;
    }
    for (unsigned i = selStart; i < selEnd;) {
        SX::Content::ITextStyle* style =
            SX::guarded(call, [&] { return text->GetStyle(i); }, static_cast<SX::Content::ITextStyle*>(nullptr));
        // A run has at least one character, so the loop moves on even when the style could not be
        // read; such a character becomes an item of its own.
        unsigned n = 1;
        // Each following character is compared with the first of the run. Styles A, A, B from 0
        // give the items 0 to 2 and 2 to 3. A failed comparison ends the run.
        while (style && i + n < selEnd
               && SX::guarded(call, [&] { return style->IsEqual(text->GetStyle(i + n)); }, false))
            ++n;
        items.append({i, i + n, CharFormatStruct_v2(style, scale)});
        i += n;
    }
    return items;
}

// Leaves the given style untouched and returns a changed copy, or null when there was nothing to
// change or no write succeeded. The caller owns one reference to the copy and must release it.
SX::Content::ITextStyle* CharFormatStruct_v2::applyToClonedContentStyle(SX::Content::ITextStyle* style,
                                                                        double scale, bool& sizeChanged) const
{
    if (!style)
        return nullptr;
    SX::ObjPtr<SX::Content::ITextStyle> clone;
    bool failed = false;
    // The clone is made at the first write and shared by font, size and colour. The failed flag
    // keeps a clone that could not be made from being tried again for each of them.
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
    // A reported write means that target() gave a clone, so the pointer is not null here. The
    // extra reference keeps the object alive when the smart pointer drops its own on return.
    SX::Content::ITextStyle* result = clone.get();
    result->AddRef();
    return result;
}

// Writes straight into the text's own default style, without a clone, so a part already written
// stays even if a later one fails. Returns false for a null text or when nothing changed.
bool CharFormatStruct_v2::applyToDefContentStyle(SX::Content::IRichText* text) const
{
    if (!text)
        return false;
    SX::Content::ITextStyle* style = SX::guarded(QStringLiteral("CharFormat: default style"),
                                                 [&] { return text->get_DefaultStyle(); },
                                                 static_cast<SX::Content::ITextStyle*>(nullptr));
    if (!style)
        return false;
    // The shared writer needs this flag, but here it is not passed on to the caller.
    bool sizeChanged = false;
    const auto warn = [this](const SX::FontsHelper::FontInfo& current, const SX::FontsHelper::FontInfo&) {
        qWarning() << "Cant prepare applyable font! This:" << *this << "content:" << current;
    };
    return writeContentStyle(*this, style, textScale(text), sizeChanged, [style] { return style; }, warn);
}

namespace {

// The object kind is checked before the cast to an annotation and the annotation type before the
// cast to free text; the order matters, as each cast relies on the test before it. Anything else,
// null included, gives null. No reference is added.
SX::PDF::IFreeText* asFreeText(SX::IRefObject* object)
{
    return object && object->get_ObjectKind() == SX::object_kind_annot
            && static_cast<SX::PDF::IAnnot*>(object)->get_Type() == SX::PDF::annot_type_freetext
        ? static_cast<SX::PDF::IFreeText*>(object)
        : nullptr;
}

} // namespace

// Takes the format from the default style of the annotation's rich text, or from the annotation's
// own properties when there is no such style. An object that is not free text returns early with
// no has flag raised here.
CharFormatStruct_v2::CharFormatStruct_v2(SX::IRefObject* object)
{
    const QString call = QStringLiteral("CharFormat: read free text");
    SX::PDF::IFreeText* annot =
        SX::guarded(call, [object] { return asFreeText(object); }, static_cast<SX::PDF::IFreeText*>(nullptr));
    if (!annot)
        return;
    const SX::FontsHelper* fonts = SX::sdkFontsHelper();
    SX::ObjPtr<SX::XHTML::IRichText> rich(SX::guarded(call, [annot]() -> SX::XHTML::IRichText* {
        SX::PDF::IRichText* description = annot->get_FormattedDescription();
        return description ? description->GetRT() : nullptr;
    }, static_cast<SX::XHTML::IRichText*>(nullptr)));
    // Missing rich text and a failed read both end as a null style, which selects the branch that
    // reads the annotation itself.
    SX::ObjPtr<SX::XHTML::IRichTextStyle> style(SX::guarded(call, [&] { return rich ? rich->get_DefaultStyle() : nullptr; },
                                                            static_cast<SX::XHTML::IRichTextStyle*>(nullptr)));
    if (style) {
        setFontInfo(fonts ? fonts->fontInfoFromXhtmlStyle(style) : SX::FontsHelper::FontInfo());
        // The reads share one guard, so a failing one skips those after it, and their fields keep
        // the values they had. Sizes are taken as stored; no text scale applies on this path.
        SX::guarded(call, [&] {
            underline = style->get_Underline();
            pointSize = style->get_FontSize();
            color = SX::toQColor(style->get_Color());
            alignment = qint32(SX::xhtmlAlignmentToQt(style->get_Alignment()));
        });
    } else {
        SX::ObjPtr<SX::PDF::IFont> font(SX::guarded(call, [annot] { return annot->get_TextFont(); },
                                                    static_cast<SX::PDF::IFont*>(nullptr)));
        setFontInfo(fonts && font ? fonts->fontInfoFromSxFont(font) : SX::FontsHelper::FontInfo());
        // Without a rich text style the underline is judged from the annotation's border style.
        underline = SX::guarded(call, [annot] { return annot->get_BorderStyle() == 5; }, false);
        pointSize = SX::guarded(call, [annot] { return double(annot->get_TextSize()); }, 0.0);
        color = SX::guarded(call, [annot] { return SX::toQColor(annot->get_TextColor()); }, QColor());
        alignment = SX::guarded(call, [annot] { return qint32(SX::toQtAlignment(annot->get_TextAlignment())); },
                                qint32(AlignLeft));
    }
    hasUnderline = hasPointSize = hasColor = hasAlignment = true;
}

// Changes the default style of the rich text, then spreads it over the text already there. A part
// is written only if the format sets it and it differs, so false tells applyToFreeText() that
// nothing needs handing back.
bool CharFormatStruct_v2::applyToXhtml(SX::XHTML::IRichText* text) const
{
    if (!text)
        return false;
    const QString call = QStringLiteral("CharFormat: write rich text");
    SX::ObjPtr<SX::XHTML::IRichTextStyle> style(SX::guarded(call, [text] { return text->get_DefaultStyle(); },
                                                            static_cast<SX::XHTML::IRichTextStyle*>(nullptr)));
    if (!style)
        return false;
    const SX::FontsHelper* fonts = SX::sdkFontsHelper();
    bool written = false;
    // Without the helper only the font is skipped; underline, alignment, size and colour are still
    // written.
    if (wantsFont(*this) && fonts) {
        const SX::FontsHelper::FontInfo current = fonts->fontInfoFromXhtmlStyle(style);
        if (!alreadyMatches(*this, current)) {
            const SX::FontsHelper::FontInfo wanted = fontInfoFor(current);
            // A face that cannot be resolved is logged, and the rest of the format is still
            // applied.
            if (!wanted.isValid())
                qWarning() << "Cant prepare applyable font! This:" << *this << "content:" << current;
            else if (wanted != current && SX::guarded(call, [&] { fonts->applyFontInfo(wanted, style); }))
                written = true;
        }
    }
    SX::guarded(call, [&] {
        if (hasUnderline && style->get_Underline() != underline) {
            style->set_Underline(underline);
            written = true;
        }
        const Qt::Alignment qtAlignment(alignment);
        if (hasAlignment && SX::xhtmlAlignmentToQt(style->get_Alignment()) != qtAlignment) {
            style->set_Alignment(SX::fromQtAlignmentXhtml(qtAlignment));
            written = true;
        }
        if (hasPointSize && !qFuzzyCompare(style->get_FontSize(), pointSize)) {
            style->set_FontSize(pointSize);
            written = true;
        }
        if (hasColor && SX::toQColor(style->get_Color()) != color) {
            const SX::sx_color c = SX::fromQColor(color);
            style->set_Color(&c);
            written = true;
        }
        // Comes last so that it carries the font and all the values set above. Empty text has
        // nothing to spread the style over.
        if (written && text->get_Length() > 0)
            text->ApplyDefaultStyle(0, text->get_Length());
    });
    return written;
}

// Returns true only when something in the annotation changed. A null document, an object that is
// not free text, or an annotation without a formatted description gives false.
bool CharFormatStruct_v2::applyToFreeText(SX::IRefObject* object, SX::IRefObject* document) const
{
    if (!document)
        return false;
    const QString call = QStringLiteral("CharFormat: write free text");
    SX::PDF::IFreeText* annot =
        SX::guarded(call, [object] { return asFreeText(object); }, static_cast<SX::PDF::IFreeText*>(nullptr));
    SX::PDF::IRichText* description = annot
        ? SX::guarded(call, [annot] { return annot->get_FormattedDescription(); }, static_cast<SX::PDF::IRichText*>(nullptr))
        : nullptr;
    if (!description)
        return false;
    bool written = false;
    const Qt::Alignment qtAlignment(alignment);
    // The description has an alignment apart from the one in the rich text style, so it is set
    // here and again by applyToXhtml() below. The inner false means that it already matched.
    if (hasAlignment && SX::guarded(call, [&] {
            if (SX::toQtAlignment(description->get_Alignment()) == qtAlignment)
                return false;
            description->set_Alignment(SX::fromQtAlignment(qtAlignment));
            return true;
        }, false))
        written = true;
    SX::ObjPtr<SX::XHTML::IRichText> rich(
        SX::guarded(call, [description] { return description->GetRT(); }, static_cast<SX::XHTML::IRichText*>(nullptr)));
    // The changed rich text has to be handed back through SetRT(). The chain stops early when
    // applyToXhtml() changed nothing, and a failed SetRT() does not count as written.
    if (rich && applyToXhtml(rich) && SX::guarded(call, [&] { description->SetRT(rich); }))
        written = true;
    return written;
}
