// Dumps of annotations, stamps and stamp images.

#include "sx/sxdebugdump.h"

#include "sx/sxconvert.h"
#include "sx/sxdebug.h"
#include "sx/sxdebugdump_p.h"

#include <sx/sxpdf.h>
#include <sx/sxxhtml.h>

#include <QColor>

namespace SX {
namespace Debug {

using namespace DumpPrivate;

namespace {

// Turns an annotation, a stamp or a stamp's image into indented text for developers. dumpAnnot
// writes the common fields, then a markup part if the annotation reports itself as markup, then
// its action lists, and last a section chosen by type for links, free text and ink. dumpStamp is a
// separate entry that continues into dumpCompositeImage, from where a vector image leads on to
// dumpRichContent. The helpers share no state: each appends to the Lines object its caller passes
// in, at the depth it is given, so the order of calls is the order of the output.
void formattedDescription(Lines& out, PDF::IMarkupAnnot* markup, int d)
{
    PDF::IRichText* description = markup->get_FormattedDescription();
    // A missing description still leaves one line in the dump, and the early return keeps the
    // getters below off a null pointer.
    if (!description) {
        out.line(d, "PDF::IRichText (sxMarkupAnnot->get_FormattedDescription()) { nullptr }");
        return;
    }
    out.line(d, "PDF::IRichText (sxMarkupAnnot->get_FormattedDescription()) {");
    out.line(d + 1, QStringLiteral("Content: %1").arg(toQString(description->get_Content())));
    out.line(d + 1, QStringLiteral("Style: %1").arg(toQString(description->get_Style())));
    out.line(d + 1, QStringLiteral("Algnment: %1 (0-left, 1-center, 2-right)").arg(description->get_Alignment()));
    ObjPtr<XHTML::IRichText> rt(description->GetRT());
    if (!rt) {
        out.line(d + 1, "XHTML::XHTML::IRichText (sxFormattedDescription->GetRT()) { nullptr }");
    } else {
        out.line(d + 1, "XHTML::IRichText (sxFormattedDescription->GetRT()) {");
        out.line(d + 2, QStringLiteral("Length: %1").arg(rt->get_Length()));
        // The text may span several lines; singleLineText turns each break into visible
        // characters, so one field stays one output line and the indentation holds.
        out.line(d + 2, QStringLiteral("Text: %1").arg(singleLineText(toQString(rt->get_Text()))));
        out.line(d + 1, "}");
    }
    out.line(d, "}");
}

// Writes the link's own fields as a nested block. Region and destination are each held in a block
// of their own, so their holders end before the next getter runs.
void linkSection(Lines& out, PDF::ILinkAnnot* link, int d)
{
    out.line(d, "ILink {");
    out.line(d + 1, QStringLiteral("NamedDest: %1").arg(toQString(link->get_NamedDest())));
    out.line(d + 1, QStringLiteral("FormedURI: %1").arg(toQString(link->get_URI())));
    {
        ObjPtr<Graphics::IRegion> region(link->get_Region());
        out.line(d + 1, QStringLiteral("Region: %1").arg(regionToString(region)));
    }
    {
        ObjPtr<PDF::IDest> dest(link->get_Dest());
        // dumpDest returns complete, already indented lines, hence append instead of line; a link
        // without a destination shows up as that dump's null text.
        out.append(dumpDest(dest, d + 1));
    }
    out.line(d + 1, QStringLiteral("Highlight: %1").arg(QString::number(link->get_HighlightMode())));
    // Six significant digits: a width of 0.3333333 is written as 0.333333.
    out.line(d + 1, QStringLiteral("BorderWidth: %1").arg(QString::number(link->get_BorderWidth(), 'g', 6)));
    out.line(d + 1, QStringLiteral("BorderStyle: %1").arg(QString::number(link->get_BorderStyle())));
    out.line(d + 1, QStringLiteral("BorderColor: %1").arg(colorToString(link->get_BorderColor())));
    out.line(d, "}");
}

// Writes one labelled point through a getter that fills its argument and reports success. On false
// the point is ignored and "<null>" is written, so an absent point can be told from a real one at
// 0, 0.
template <class Getter>
void optionalPoint(Lines& out, int d, const char* label, Getter get)
{
    sx_point point{0, 0};
    if (get(&point))
        out.line(d, QStringLiteral("%1: %2").arg(QLatin1String(label), pointToString(point)));
    else
        out.line(d, QStringLiteral("%1: <null>").arg(QLatin1String(label)));
}

// Writes the free text fields as a nested block. Box and points may be absent and then read
// "<null>"; the font getter may be missing from the engine and then counts as a null font. The
// other getters are called directly, so an engine exception from them ends the whole dump.
void freeTextSection(Lines& out, PDF::IFreeText* text, int d)
{
    out.line(d, "IFreeText {");
    const int m = d + 1;
    sx_rect box{0, 0, 0, 0};
    if (text->GetTextBox(&box))
        out.line(m, QStringLiteral("TextBox: %1").arg(rectToString(box)));
    else
        out.line(m, "TextBox: <null>");
    optionalPoint(out, m, "StartPoint", [&](sx_point* p) { return text->GetStartPoint(p); });
    optionalPoint(out, m, "KneePoint", [&](sx_point* p) { return text->GetKneePoint(p); });
    optionalPoint(out, m, "EndPoint", [&](sx_point* p) { return text->GetEndPoint(p); });
    out.line(m, QStringLiteral("Rotation: %1").arg(text->get_Rotation()));
    {
        ObjPtr<PDF::IFont> font(optionalObject([&] { return text->get_TextFont(); }));
        out.line(m, QStringLiteral("TextFont: %1").arg(fontToString(font)));
    }
    out.line(m, QStringLiteral("TextSize: %1").arg(text->get_TextSize()));
    out.line(m, QStringLiteral("TextColor: %1").arg(colorToString(text->get_TextColor())));
    out.line(m, QStringLiteral("TextAlignment: %1 (0-left, 1-center, 2-right)").arg(text->get_TextAlignment()));
    out.line(m, QStringLiteral("BorderWidth: %1").arg(text->get_BorderWidth()));
    out.line(m, QStringLiteral("BorderStyle: %1").arg(text->get_BorderStyle()));
    const int effect = text->get_BorderEffect();
    out.line(m, QStringLiteral("BorderEffect: %1").arg(effect));
    // The intensity is asked for and shown just when an effect is set; with effect 0 the line is
    // left out.
    if (effect != 0)
        out.line(m, QStringLiteral("BorderEffectIntensity: %1").arg(text->get_BorderEffectIntensity()));
    out.line(m, QStringLiteral("EndStyle: %1").arg(text->get_LineEndStyle()));
    out.line(m, QStringLiteral("Intent: %1").arg(toQString(text->get_Intent())));
    out.line(d, "}");
}

// Writes the ink strokes straight at depth d, without a block of its own, unlike the link and free
// text sections.
void inkSection(Lines& out, PDF::IInk* ink, int d)
{
    const unsigned count = ink->get_SegmentCount();
    out.line(d, QStringLiteral("Segments: %1").arg(count));
    for (unsigned i = 0; i < count; ++i) {
        ObjPtr<Graphics::IPointsArray> segment(ink->GetSegment(i));
        // A null segment is skipped but keeps its number: with three segments and the middle one
        // null, the count says 3 and the lines are numbered 0 and 2.
        if (segment)
            out.line(d + 1, QStringLiteral("%1: %2").arg(QString::number(i), pointsArrayToString(segment)));
    }
    ObjPtr<Graphics::IPointsArray> eraser(ink->get_Eraser());
    if (eraser)
        out.line(d, QStringLiteral("Eraser: %1").arg(pointsArrayToString(eraser)));
}

} // namespace

// Builds the dump from the general to the specific. Type and markup flag are read once and later
// decide which interface the annotation is cast to, so the casts rely on the engine reporting both
// correctly. A markup annotation of type free text gets both the markup block and the free text
// block.
QString dumpAnnot(PDF::IAnnot* annot, int depth)
{
    if (!annot)
        return indentLine(depth, "IAnnot: { null }");
    // The count can be read just as the result of Release, so a reference is added first and
    // dropped again: 2 goes to 3 and back, and 2 is shown. The order matters, since releasing
    // first could destroy the object.
    annot->AddRef();
    const unsigned long refs = annot->Release();
    Lines out;
    const int d = depth + 1;
    out.line(depth, "PDF::IAnnot {");
    out.line(d, QStringLiteral("Refs: %1").arg(refs));
    const int type = annot->get_Type();
    out.line(d, QStringLiteral("Type: %1").arg(annotTypeToString(type)));
    const bool markup = annot->get_IsMarkup();
    out.line(d, QStringLiteral("IsMarkup: %1").arg(boolText(markup)));
    out.line(d, QStringLiteral("Description: %1").arg(singleLineText(toQString(annot->get_Description()))));
    out.line(d, QStringLiteral("Ident: %1").arg(toQString(annot->get_Ident())));
    out.line(d, QStringLiteral("Flags: %1").arg(annotFlagsToString(static_cast<int>(annot->get_Flags()))));
    out.line(d, QStringLiteral("Opacity: %1").arg(annot->get_Opacity()));
    out.line(d, QStringLiteral("LSID: %1").arg(annot->get_LSID()));
    if (markup) {
        auto* markupAnnot = static_cast<PDF::IMarkupAnnot*>(annot);
        out.line(d, "PDF::IMarkupAnnot {");
        out.line(d + 1, QStringLiteral("Color: %1").arg(toQColor(markupAnnot->get_Color()).name()));
        out.line(d + 1, QStringLiteral("Author: %1").arg(toQString(markupAnnot->get_Author())));
        out.line(d + 1, QStringLiteral("Subject: %1").arg(toQString(markupAnnot->get_Subject())));
        formattedDescription(out, markupAnnot, d + 1);
        out.line(d, "}");
    }
    // Triggers without actions add nothing here; the others appear in the order of this list.
    out.append(actionLists(annot,
                           {pdf_event_annot_mouse_up, pdf_event_annot_mouse_down, pdf_event_annot_mouse_enter,
                            pdf_event_annot_mouse_exit, pdf_event_annot_get_focus, pdf_event_annot_lost_focus},
                           d));
    // The static casts have no runtime check; a new case must pair the type value with the
    // interface that belongs to it. Types without a case, stamps among them, get the fixed line of
    // the default branch.
    switch (type) {
    case PDF::annot_type_link: linkSection(out, static_cast<PDF::ILinkAnnot*>(annot), d); break;
    case PDF::annot_type_freetext: freeTextSection(out, static_cast<PDF::IFreeText*>(annot), d); break;
    case PDF::annot_type_ink: inkSection(out, static_cast<PDF::IInk*>(annot), d); break;
    default: out.line(d, "No extra info debug implemented"); break;
    }
    out.line(depth, "}");
    return out.text();
}

// Writes the stamp's fields and then its image one level deeper. It does not call dumpAnnot, so
// common fields such as flags, opacity and the action lists do not appear here.
QString dumpStamp(PDF::IStamp* stamp, int depth)
{
    if (!stamp)
        return indentLine(depth, "IStamp: { null }");
    Lines out;
    const int d = depth + 1;
    out.line(depth, "IStamp {");
    out.line(d, QStringLiteral("IsMarkup: %1").arg(boolText(stamp->get_IsMarkup())));
    out.line(d, QStringLiteral("Author: %1").arg(toQString(stamp->get_Author())));
    out.line(d, QStringLiteral("Subject: %1").arg(toQString(stamp->get_Subject())));
    out.line(d, QStringLiteral("Name: %1").arg(toQString(stamp->get_Name())));
    out.line(d, QStringLiteral("Icon: %1").arg(stamp->get_Icon()));
    {
        ObjPtr<PDF::ICompositeImage> image(stamp->get_Image());
        out.append(dumpCompositeImage(image, d));
    }
    out.line(depth, "}");
    return out.text();
}

// A raster image is just named as such; a vector image is followed into its content, which can
// nest further through groups and composites.
QString dumpCompositeImage(PDF::ICompositeImage* image, int depth)
{
    if (!image)
        return indentLine(depth, "ICompositeImage: { null }");
    Lines out;
    out.line(depth, "ICompositeImage {");
    if (image->get_IsRaster()) {
        out.line(depth + 1, "Raster");
    } else {
        out.line(depth + 1, "Vector");
        // If the engine does not offer GetContent, the result is null and dumpRichContent writes
        // its null line; any other engine exception goes on to the caller.
        ObjPtr<Content::IRichContent> content(optionalObject([&] { return image->GetContent(0); }));
        out.append(dumpRichContent(content, depth + 1));
    }
    out.line(depth, "}");
    return out.text();
}

} // namespace Debug
} // namespace SX
