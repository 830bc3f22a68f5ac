// Texts of engine objects: documents, bitmaps, paints, pens, paths, fonts, text styles, regions.

#include "sx/sxdebug.h"

#include "sx/sxconvert.h"

#include <sx/sxcontent.h>
#include <sx/sxgraphics.h>
#include <sx/sxpdf.h>

#include <QStringList>

namespace SX {
namespace Debug {

namespace {

// The general number form of the logs (six significant digits).
QString num(double value)
{
    // The default format of arg() is "g", so 0.5 gives "0.5" and 1234567 gives "1.23457e+06".
    return QStringLiteral("%1").arg(value);
}

// Booleans appear in the font and text style lines as a single digit, not as a word.
QString flag(bool value)
{
    return value ? QStringLiteral("1") : QStringLiteral("0");
}

sx_point segmentPoint(Content::ISegment* segment, unsigned index)
{
    // Starts at (0, 0) so that a defined value is returned even if GetPoint writes nothing; its
    // result is not checked.
    sx_point point{0, 0};
    segment->GetPoint(index, &point);
    return point;
}

// "(x, y)" of each point, joined by spaces.
QString pointPairs(Content::ISegment* segment, unsigned count)
{
    QStringList pairs;
    // The segment is not asked how many points it has, so the caller must pass a count that fits
    // the segment type. segmentToString passes 2 or 3.
    for (unsigned i = 0; i < count; ++i) {
        const sx_point p = segmentPoint(segment, i);
        pairs << QLatin1Char('(') + num(p.x) + QStringLiteral(", ") + num(p.y) + QLatin1Char(')');
    }
    return pairs.join(QLatin1Char(' '));
}

} // namespace

// Joins with + instead of arg(), so a "%1" inside the document's text comes out unchanged. A null
// document gives "IDocument(null)".
QString documentToString(PDF::IDocument* document)
{
    return QStringLiteral("IDocument(") + (document ? fromWChars(document->get_DocumentText()) : QStringLiteral("null"))
           + QLatin1Char(')');
}

QString bitmapToString(Graphics::IBitmapData* bitmap)
{
    if (!bitmap)
        return QStringLiteral("bitmap(null)");
    const unsigned width = bitmap->get_Width();
    const unsigned height = bitmap->get_Height();
    const double resolution = bitmap->get_Resolution();
    // The pixel format text is appended after the arg() calls have finished. An 800 by 600 bitmap
    // at 96 dpi in format 0x438 gives "bitmap(size: 800x600, dpi: 96, PixelFormat_RGB(0x0438))".
    return QStringLiteral("bitmap(size: %1x%2, dpi: %3, ").arg(width).arg(height).arg(resolution)
           + pixelFormatToString(bitmap->get_PixelFormat()) + QLatin1Char(')');
}

QString brushToString(Content::IBrush* brush)
{
    if (!brush)
        return QStringLiteral("brush(null)");
    // Kept as an int because brushTypeToString takes any value, listed or not; the same value then
    // decides whether a colour is printed.
    const int type = brush->get_BrushType();
    QString text = QStringLiteral("brush(") + brushTypeToString(type) + QStringLiteral(", opacity: ")
                   + num(brush->get_Opacity()) + QStringLiteral(", ");
    // The other brush types show only type and opacity. A solid brush whose colour pointer is null
    // also adds nothing here.
    if (type == brush_type_solid) {
        if (const sx_color* color = brush->get_Color())
            text += colorToString(*color);
    }
    return text + QLatin1Char(')');
}

// Dashes 3 and 2 with phase 0 give "dashStyle(count: 2, phase: 0, dashes(3, 2)". penToString
// embeds this text, and textStyleToString embeds the pen, so a change here shows in their lines as
// well.
QString dashStyleToString(Content::IDashStyle* dashStyle)
{
    if (!dashStyle)
        return QStringLiteral("dashStyle(null)");
    const unsigned count = dashStyle->get_Count();
    QStringList dashes;
    for (unsigned i = 0; i < count; ++i)
        dashes << num(dashStyle->GetDash(i));
    // Only the inner parenthesis is closed, as the logs have always shown it.
    return QStringLiteral("dashStyle(count: %1, phase: %2, dashes(").arg(count).arg(dashStyle->get_Phase())
           + dashes.join(QStringLiteral(", ")) + QLatin1Char(')');
}

// Cap and join become names through the tables in sxenumnames.cpp, and the dash style is written
// by dashStyleToString, which also covers a pen without one.
QString penToString(Content::IPen* pen)
{
    if (!pen)
        return QStringLiteral("pen(null)");
    const double width = pen->get_Width();
    const QString cap = lineCapToString(pen->get_LineCap());
    const QString join = lineJoinToString(pen->get_LineJoin());
    const double miterLimit = pen->get_MiterLimit();
    return QStringLiteral("pen(width: ") + num(width) + QStringLiteral(", ") + cap + QStringLiteral(", ") + join
           + QStringLiteral(", miter_limit: ") + num(miterLimit) + QStringLiteral(", ")
           + dashStyleToString(pen->get_DashStyle()) + QLatin1Char(')');
}

QString fontToString(PDF::IFont* font)
{
    if (!font)
        return QStringLiteral("PDF::IFont(null)");
    // The address comes first so that two font objects with the same names can be told apart in a
    // log. The names are appended, not passed to arg(), so a "%" in them is harmless to the
    // layout.
    QString text = QStringLiteral("PDF::IFont(") + hexString(static_cast<const void*>(font));
    text += QStringLiteral(", ps: ") + toQString(font->get_PSName());
    text += QStringLiteral(", local: ") + toQString(font->GetLocalName());
    text += QStringLiteral(", enc: ") + toQString(font->get_EncodingName());
    text += QStringLiteral(", emb: ") + flag(font->get_Embedded());
    text += QStringLiteral(", subset: ") + flag(font->get_Subset());
    text += QStringLiteral(", symb: ") + flag(font->get_Symbolic());
    text += QStringLiteral(", style: ") + fontSynthStyleToString(font->get_SynthStyle());
    return text + QLatin1Char(')');
}

QString textStyleToString(Content::ITextStyle* style)
{
    if (!style)
        return QStringLiteral("ITextStyle{null}");
    // Built by appending: family names come from documents and may hold "%".
    QString family;
    QString psName;
    unsigned weight = 0;
    bool italic = false;
    unsigned stretch = 0;
    // A style without a font description keeps the defaults above, so its line still has every
    // field: empty names, weight 0, italic 0 and stretch 0.
    if (Content::IFontDescription* font = style->get_FontDescription()) {
        family = toQString(font->get_FamilyName());
        psName = toQString(font->get_PSName());
        weight = font->get_Weight();
        italic = font->get_Italic();
        stretch = font->get_Stretch();
    }
    QString text = hexString(static_cast<const void*>(style));
    text += QStringLiteral(", Family: ") + family;
    text += QStringLiteral(", PS: ") + psName;
    text += QStringLiteral(", weight: ") + QString::number(weight);
    text += QStringLiteral(", italic: ") + flag(italic);
    text += QStringLiteral(", stretch: ") + QString::number(stretch);
    text += QStringLiteral(", size: ") + num(style->get_FontSize());
    text += QStringLiteral(", letterStretch: ") + num(style->get_LetterStretch());
    text += QStringLiteral(", rise:") + num(style->get_Rise());
    text += QStringLiteral(", letterSpacing: ") + num(style->get_LetterSpacing());
    text += QStringLiteral(", wordSpacing: ") + num(style->get_WordSpacing());
    text += QStringLiteral(", leading: ") + num(style->get_Leading());
    text += QStringLiteral(", RTL: ") + flag(style->get_RightToLeft());
    text += QStringLiteral(", vertical: ") + flag(style->get_Vertical());
    // QColor::name() gives "#rrggbb", so the alpha value doesn't appear in the log.
    text += QStringLiteral(", color: ") + toQColor(style->get_Color()).name();
    // Both brushes and the pen may be null here; their printers then write "brush(null)" or
    // "pen(null)".
    text += QStringLiteral(", fill: {") + brushToString(style->get_FillBrush());
    text += QStringLiteral("}, brush{") + brushToString(style->get_StrokeBrush());
    text += QStringLiteral("}, pen{") + penToString(style->get_Pen());
    return text + QLatin1Char('}');
}

QString segmentToString(Content::ISegment* segment)
{
    if (!segment)
        return QStringLiteral("ISegment(null)");
    // Each type prints a fixed number of points: one for a line, two for sline and qbezier, three
    // for bezier. The start isn't among them; figureToString prints the figure's start point once,
    // after "from:".
    switch (segment->get_SegmentType()) {
    case segment_type_line: {
        const sx_point p = segmentPoint(segment, 0);
        return QStringLiteral("line{") + num(p.x) + QStringLiteral(", ") + num(p.y) + QLatin1Char('}');
    }
    case segment_type_sline: return QStringLiteral("sline{") + pointPairs(segment, 2) + QLatin1Char('}');
    case segment_type_bezier: return QStringLiteral("bezier{") + pointPairs(segment, 3) + QLatin1Char('}');
    case segment_type_qbezier: return QStringLiteral("qbezier{") + pointPairs(segment, 2) + QLatin1Char('}');
    case segment_type_arc: {
        // GetArc fills all five values through pointers, so each gets a defined start value first.
        sx_point end{0, 0};
        sx_size radii{0, 0};
        double rotation = 0;
        bool largeArc = false;
        bool sweep = false;
        segment->GetArc(&end, &radii, &rotation, &largeArc, &sweep);
        // The rotation has never been shown; the empty "rot()" stays for log readers.
        QString text = QStringLiteral("arc{pt(%1, %2) sz(%3x%4) rot()")
                           .arg(num(end.x), num(end.y), num(radii.width), num(radii.height));
        // The two flags appear as words only when set, so an arc with neither ends after "rot()".
        if (largeArc)
            text += QStringLiteral(" large");
        if (sweep)
            text += QStringLiteral(" sweep");
        return text;
    }
    // An unlisted type gives an empty string. It still takes a place in figureToString's list,
    // where it shows as two separators in a row.
    default: return QString();
    }
}

QString figureToString(Content::IFigure* figure)
{
    if (!figure)
        return QStringLiteral("IFigure(null)");
    const QString type = figureTypeToString(figure->get_FigureType());
    const bool closed = figure->get_Closed();
    const bool filled = figure->get_Filled();
    sx_point start{0, 0};
    figure->GetStartPoint(&start);
    QStringList segments;
    const unsigned count = figure->get_SegmentCount();
    for (unsigned i = 0; i < count; ++i)
        segments << segmentToString(figure->GetSegment(i));
    // The segment texts are joined on after arg() has filled the head. A closed, unfilled
    // rectangle starts with "fig_rect{closed no-fill from: ".
    return QStringLiteral("%1{%2 %3 from: %4 ")
               .arg(type, closed ? QStringLiteral("closed") : QStringLiteral("open"),
                    filled ? QStringLiteral("filled") : QStringLiteral("no-fill"), pointToString(start))
           + segments.join(QStringLiteral(", ")) + QLatin1Char('}');
}

// Writes the fill rule and bounding box, then the figures, each by figureToString. The box of a
// nonzero path at the origin, 100 by 50, reads "nonzero bbox(0,0 100x50) ".
QString pathToString(Content::IPath* path)
{
    if (!path)
        return QStringLiteral("IPath(null)");
    const QString fillRule = path->get_FillRule() ? QStringLiteral("nonzero") : QStringLiteral("evenodd");
    sx_rect box{0, 0, 0, 0};
    path->GetBBox(&box);
    const unsigned count = path->get_FigureCount();
    QStringList figures;
    for (unsigned i = 0; i < count; ++i)
        figures << figureToString(path->GetFigure(i));
    const QString head = QStringLiteral("%1 bbox(%2,%3 %4x%5) ")
                             .arg(fillRule, num(box.x), num(box.y), num(box.width), num(box.height));
    // A single figure follows the head directly, without a count; first() is valid because the
    // loop ran exactly once.
    if (count == 1)
        return head + figures.first();
    // Two figures give "items(2) " and their texts with "; " between them. A path without figures
    // ends in "items(0) ".
    return head + QStringLiteral("items(%1) ").arg(count) + figures.join(QStringLiteral("; "));
}

QString regionToString(Graphics::IRegion* region)
{
    if (!region)
        return QStringLiteral("region{(null)");
    sx_rect box{0, 0, 0, 0};
    region->GetBoundingBox(&box);
    QString text = QStringLiteral("region(bbox: ") + rectToString(box);
    const unsigned count = region->get_QuadCount();
    // The count is written only for several quads; a single quad just follows the box, and a
    // region with none shows the box alone.
    if (count > 1)
        text += QStringLiteral(", quads count: %1").arg(count);
    for (unsigned i = 0; i < count; ++i) {
        // Zeroed anew in each pass, so no quad can show values left from the one before.
        sx_quad quad{};
        region->GetQuad(i, &quad);
        text += QLatin1Char(' ') + quadToString(quad);
    }
    return text + QLatin1Char(')');
}

QString pointsArrayToString(Graphics::IPointsArray* points)
{
    if (!points)
        return QStringLiteral("pointsArray(null)");
    QString text = QStringLiteral("pointsArray(");
    const unsigned count = points->get_Count();
    // The count appears from two points up, as in regionToString. An empty array gives
    // "pointsArray()".
    if (count > 1)
        text += QStringLiteral("count: %1").arg(count);
    for (unsigned i = 0; i < count; ++i) {
        sx_point point{0, 0};
        points->GetPoint(i, &point);
        text += QLatin1Char(' ') + pointToString(point);
    }
    return text + QLatin1Char(')');
}

} // namespace Debug
} // namespace SX
