// Dumps of page content: the content, object lists, groups and shapes, and every kind of object.

#include "sx/sxdebugdump.h"

#include "sx/sxconvert.h"
#include "sx/sxdebug.h"
#include "sx/sxdebugdump_p.h"
#include "sx/sxglobal.h"

#include <sx/sxcontent.h>
#include <sx/sxpdf.h>

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace SX {
namespace Debug {

using namespace DumpPrivate;

namespace {

// Turns page content into an indented text tree. dumpRichContent writes the content's own data and
// hands its root objects to dumpRichCollection, which calls dumpRichObject for each entry. That
// one writes the common fields and then branches by type: a group leads back to dumpRichCollection
// through dumpRichGroup, a composite back to dumpRichContent, so the recursion follows the nesting
// of the objects and ends at vectors, rasters, texts and other leaves. No state is shared between
// calls; each level returns finished text, and depth is the one thing passed down.
sx_matrix identity()
{
    // These values already form the identity matrix, so the result is usable when sdkMatrix()
    // returns null.
    sx_matrix m{1, 0, 0, 1, 0, 0};
    if (IMatrixUtility* utility = sdkMatrix())
        utility->Identity(&m);
    return m;
}

// An opacity within 1e-12 (relative) of 1 counts as opaque.
bool isOpaque(double opacity)
{
    // Scaling the difference avoids a division. For 0.5 the left side is 5e11 against 0.5, so it
    // is not opaque; for 1 - 1e-13 it is about 0.1 against nearly 1, so it is. Opacity 0 compares
    // 1e12 with 0 and is therefore shown.
    return std::fabs(opacity - 1.0) * 1e12 <= std::min(std::fabs(opacity), 1.0);
}

// Joins the names of the set flags with "|", for example "dyn_props_hidden|dyn_props_locked". Bits
// other than these two add no name.
QString dynPropsText(unsigned flags)
{
    QStringList names;
    if (flags & dyn_props_hidden)
        names << QStringLiteral("dyn_props_hidden");
    if (flags & dyn_props_locked)
        names << QStringLiteral("dyn_props_locked");
    return names.join(QLatin1Char('|'));
}

// Writes the marked-content data of an object: name, MCID, raw properties and layer. An engine
// exception ends this part without reaching the caller; lines added before it stay in the output.
void markedContent(Lines& out, Content::IRichObject* object, int d)
{
    try {
        Content::IMarkedContent* info = object->get_MarkedContent();
        if (!info) {
            out.line(d, "MarkInfo: nullptr");
            return;
        }
        out.line(d, QStringLiteral("MarkInfo->Name: %1").arg(toQString(info->get_Name())));
        // The MCID has its own handler, so a failure here is written into its line and the
        // properties and layer below are still shown.
        try {
            out.line(d, QStringLiteral("MarkInfo->MCID: %1").arg(info->get_MCID()));
        } catch (SX::IException* e) {
            out.line(d, QStringLiteral("MarkInfo->MCID: Exception: %1").arg(exceptionToString(e)));
        }
        {
            // The block ends the hold on the properties before the layer is fetched.
            ObjPtr<PDF::IRawProps> props(info->get_RawProps());
            if (!props) {
                out.line(d, "MarkInfo->RawProps: nullptr");
            } else {
                const unsigned count = props->get_Count();
                out.line(d, QStringLiteral("MarkInfo->RawProps: %1:").arg(count));
                for (unsigned i = 0; i < count; ++i)
                    out.line(d + 1, rawPropLine(props, i));
            }
        }
        ObjPtr<Content::ILayer> layer(info->get_Layer());
        if (!layer) {
            out.line(d, "MarkInfo->Layer: nullptr");
        } else if (layer->get_IsNamed()) {
            out.line(d, QStringLiteral("MarkInfo->Layer: visible: %1").arg(boolText(layer->get_Visible())));
            out.line(d, QStringLiteral("MarkInfo->Layer: dynVisibility: %1")
                            .arg(boolText(layer->get_DynamicVisibility())));
            out.line(d, QStringLiteral("MarkInfo->Layer: locked: %1").arg(boolText(layer->get_Locked())));
            out.line(d, QStringLiteral("MarkInfo->Layer: name: %1").arg(toQString(layer->get_Name())));
            out.line(d, QStringLiteral("MarkInfo->Layer: intent: %1").arg(toQString(layer->get_Intent())));
        } else {
            out.line(d, QStringLiteral("MarkInfo->Layer: visible: %1").arg(boolText(layer->get_Visible())));
            out.line(d, "MarkInfo->Layer: named: false");
        }
    } catch (SX::IException*) {
        // Damaged marked-content information ends this part only; the rest of the object follows.
    }
}

// Tests identity first, which also makes two nulls equal. With one null the styles differ, and
// IsEqual is reached just when both pointers are set.
bool sameStyle(Content::ITextStyle* a, Content::ITextStyle* b)
{
    if (a == b)
        return true;
    return a && b && a->IsEqual(b);
}

// Writes the text, its default style and then the styles as runs: neighbouring characters with
// equal styles share one line.
void textSection(Lines& out, Content::IRichText* text, int d)
{
    const QString chars = toQString(text->get_Text());
    out.line(d, QStringLiteral("Text(%1 chars): %2").arg(QString::number(chars.size()), singleLineText(chars)));
    Content::ITextStyle* defaultStyle = optionalObject([&] { return text->get_DefaultStyle(); });
    out.line(d, QStringLiteral("DefStyle: %1").arg(textStyleToString(defaultStyle)));
    out.line(d, "Styles: {");
    const unsigned count = text->get_PositionCount();
    Content::ITextStyle* first = nullptr;
    // Without per-character styles from the engine there are no runs to show.
    if (count > 0 && offered([&] { first = text->GetStyle(0); })) {
        unsigned i = 0;
        while (i < count) {
            // Position 0 was already read by the probe above, so that result is reused. The probe
            // covers just a getter that is not offered; exceptions from later positions go to the
            // caller.
            Content::ITextStyle* style = i == 0 ? first : text->GetStyle(i);
            // A run starts with one character, so i moves on in each round. Later positions are
            // compared with the style at the start of the run, and the bound is tested before
            // GetStyle is called.
            unsigned run = 1;
            while (i + run < count && sameStyle(text->GetStyle(i + run), style))
                ++run;
            // The second number is one past the last character. With four positions, the first
            // three alike, i = 0 and run = 3 give "0-3"; then i = 3 and run = 1 give "3".
            const QString range = run == 1 ? QString::number(i) : QStringLiteral("%1-%2").arg(i).arg(i + run);
            // The null test comes first because sameStyle treats two nulls as equal; without it,
            // runs lacking a style would be marked as default when there is no default style.
            const bool isDefault = defaultStyle && sameStyle(style, defaultStyle);
            const QString prefix = isDefault ? QStringLiteral("isDef ") : QString();
            const QString runText = chars.mid(static_cast<int>(i), static_cast<int>(run));
            // All four texts go into one arg call, which fills the places in a single pass. With
            // chained calls, a "%4" inside the page's own text would be taken for a place to fill.
            out.line(d + 1, QStringLiteral("%1%2 (\"%3\"): %4")
                                .arg(prefix, range, singleLineText(runText), textStyleToString(style)));
            i += run;
        }
    }
    out.line(d, "}");
}

// Writes brushes, pen and path. For brushes and pen just a getter that is not offered counts as
// null, and other exceptions reach the caller; for the path any engine exception means no path,
// and the line is left out.
void vectorSection(Lines& out, Content::IRichVector* vector, int d)
{
    out.line(d, QStringLiteral("get_FillBrush: %1")
                    .arg(brushToString(optionalObject([&] { return vector->get_FillBrush(); }))));
    out.line(d, QStringLiteral("get_StrokeBrush: %1")
                    .arg(brushToString(optionalObject([&] { return vector->get_StrokeBrush(); }))));
    out.line(d, QStringLiteral("get_Pen: %1").arg(penToString(optionalObject([&] { return vector->get_Pen(); }))));
    Content::IPath* path = nullptr;
    try {
        path = vector->get_Path();
    } catch (SX::IException*) {
        path = nullptr;
    }
    if (path)
        out.line(d, QStringLiteral("Path: %1").arg(pathToString(path)));
}

} // namespace

// Writes the content's own data, then the tree of its root objects one level deeper.
QString dumpRichContent(Content::IRichContent* content, int depth)
{
    if (!content)
        return indentLine(depth, "RichContent: { null }");
    sx_matrix matrix{1, 0, 0, 1, 0, 0};
    // The matrix must be read before the box, because GetBBox takes it as input; the box is thus
    // asked for under the content's own matrix, while dumpRichObject passes the identity.
    content->get_Matrix(&matrix);
    sx_rect box{0, 0, 0, 0};
    content->GetBBox(matrix, &box);
    // Adding and dropping a reference yields the current count and leaves it unchanged.
    content->AddRef();
    const unsigned long refs = content->Release();
    Lines out;
    const int d = depth + 1;
    out.line(depth, "RichContent: {");
    out.line(d, QStringLiteral("Refs: %1").arg(refs));
    out.line(d, QStringLiteral("Modified: %1").arg(boolText(content->get_Modified())));
    out.line(d, QStringLiteral("Sync changes: %1").arg(boolText(content->get_SyncChanges())));
    out.line(d, QStringLiteral("UPI: %1").arg(content->get_UPI()));
    out.line(d, QStringLiteral("Matrix: %1").arg(matrixToString(matrix)));
    out.line(d, QStringLiteral("Bbox: %1").arg(rectToString(box)));
    out.append(dumpRichCollection(content->get_Objects(), d));
    out.line(depth, "}");
    return out.text();
}

// Writes the number of entries and then each entry in index order. A null entry still gets a line,
// from dumpRichObject.
QString dumpRichCollection(Content::IRichObjectCollection* collection, int depth)
{
    if (!collection)
        return indentLine(depth, "RichCollection: { null }");
    Lines out;
    // A collection with an owner holds the children of a group; without one it is taken as the top
    // level of a content.
    out.line(depth, collection->get_Owner() ? "Objects: {" : "RootObjects: {");
    out.line(depth + 1, QStringLiteral("Child count: %1").arg(collection->get_Count()));
    for (unsigned i = 0; i < collection->get_Count(); ++i)
        out.append(dumpRichObject(collection->Item(i), depth + 1));
    out.line(depth, "}");
    return out.text();
}

QString dumpRichGroup(Content::IRichGroup* group, int depth)
{
    if (!group)
        return indentLine(depth, "RichGroup: { null }");
    Content::IShape* shape = group->get_Shape();
    // A plain group adds no level of its own: for a group object at depth 0, "Objects: {" stands
    // at depth 1 and the children at 2. With a shape the extra block moves them to 1, 2 and 3 for
    // shape, list and children.
    if (!shape)
        return dumpRichCollection(group->get_Children(), depth);
    Lines out;
    const int d = depth + 1;
    out.line(depth, "RichGroup (shape): {");
    out.line(d, QStringLiteral("Type: %1").arg(shapeTypeToString(shape->get_ShapeType())));
    sx_point offset{0, 0};
    shape->GetOffset(&offset);
    out.line(d, QStringLiteral("Offset: %1, %2").arg(QString::number(offset.x), QString::number(offset.y)));
    double scaleX = 0;
    double scaleY = 0;
    shape->GetScale(&scaleX, &scaleY);
    out.line(d, QStringLiteral("Scale: %1, %2").arg(QString::number(scaleX), QString::number(scaleY)));
    out.line(d, QStringLiteral("Angle: %1").arg(shape->get_Angle()));
    out.line(d, QStringLiteral("Description: %1").arg(toQString(shape->get_Description())));
    out.append(dumpRichCollection(group->get_Children(), d));
    out.line(depth, "}");
    return out.text();
}

// Writes the fields common to all objects, then the marked content, then the part that belongs to
// the type. Flags, opacity, clip and mask appear just when they differ from the usual case, so a
// missing line means no flags, opaque, no clip or no mask.
QString dumpRichObject(Content::IRichObject* object, int depth)
{
    if (!object)
        return indentLine(depth, "RichObject: { null }");
    Lines out;
    const int d = depth + 1;
    const int type = object->get_RichType();
    out.line(depth, QStringLiteral("%1: {").arg(richTypeToString(type)));
    const unsigned flags = object->get_Flags();
    if (flags != 0)
        out.line(d, QStringLiteral("DynProps: %1").arg(dynPropsText(flags)));
    const double opacity = object->get_Opacity();
    if (!isOpaque(opacity))
        out.line(d, QStringLiteral("Opacity: %1").arg(opacity));
    sx_matrix matrix{1, 0, 0, 1, 0, 0};
    object->get_Matrix(&matrix);
    out.line(d, QStringLiteral("Matrix: %1").arg(matrixToString(matrix)));
    sx_matrix transform{1, 0, 0, 1, 0, 0};
    object->get_Transform(&transform);
    out.line(d, QStringLiteral("Transform: %1").arg(matrixToString(transform)));
    sx_rect box{0, 0, 0, 0};
    object->GetBBox(identity(), &box);
    out.line(d, QStringLiteral("Bbox: %1").arg(rectToString(box)));
    if (Content::IPath* clip = object->get_ClipPath())
        out.line(d, QStringLiteral("Clip: %1").arg(pathToString(clip)));
    // The mask is shown by its address; its contents are not followed.
    if (IRefObject* mask = object->get_OpacityMask())
        out.line(d, QStringLiteral("OpacityMask: %1").arg(hexString(static_cast<const void*>(mask))));
    markedContent(out, object, d);
    // The type read at the top selects the interface for the unchecked casts, so each case must
    // match its type value. Types without a case end with the common fields.
    switch (type) {
    case rich_type_group: out.append(dumpRichGroup(static_cast<Content::IRichGroup*>(object), d)); break;
    case rich_type_composite: {
        auto* composite = static_cast<Content::IRichComposite*>(object);
        sx_matrix contentTransform{1, 0, 0, 1, 0, 0};
        composite->get_ContentTransform(&contentTransform);
        out.line(d, QStringLiteral("Content transform: %1").arg(matrixToString(contentTransform)));
        out.append(dumpRichContent(composite->get_Content(), d));
        break;
    }
    case rich_type_vector: vectorSection(out, static_cast<Content::IRichVector*>(object), d); break;
    case rich_type_raster: {
        ObjPtr<Graphics::IBitmapData> bitmap(
            optionalObject([&] { return static_cast<Content::IRichRaster*>(object)->get_Bitmap(); }));
        out.line(d, QStringLiteral("Bitmap: %1").arg(bitmapToString(bitmap)));
        break;
    }
    case rich_type_text: textSection(out, static_cast<Content::IRichText*>(object), d); break;
    default: break;
    }
    out.line(depth, "}");
    return out.text();
}

} // namespace Debug
} // namespace SX
