/*
 * Sorts engine objects into the editor's one-bit kinds and answers questions built on them. An
 * object is first told apart as a content trunk or an annotation by its object kind, and only then
 * cast; trunks are classified through their target object, annotations by type and a few
 * properties. Most predicates compare or mask the bit from objectType, and toSxAnnotTypes maps
 * bits back to the engine's own filter. The functions at the end compare trunks, find an
 * annotation's page and collect vector parts.
 */
#include "sx/sxobjecttypes.h"

#include "sx/sxconvert.h"
#include "sx/sxexceptions.h"
#include "sx/sxptr.h"

#include <sx/sxcontent.h>
#include <sx/sxpdf.h>

namespace SX {
namespace ObjectTypes {

namespace {

// Runs while the program or library is being loaded, before main, so the type is known by name to
// Qt's meta-object system from the start.
void registerObjectType()
{
    qRegisterMetaType<ObjectType>("SX::ObjectTypes::ObjectType");
}
Q_CONSTRUCTOR_FUNCTION(registerObjectType)

PDF::IAnnot* asAnnot(IRefObject* object)
{
    return object && object->get_ObjectKind() == object_kind_annot ? static_cast<PDF::IAnnot*>(object) : nullptr;
}

Content::IObjectTrunk* asTrunk(IRefObject* object)
{
    return object && object->get_ObjectKind() == object_kind_content ? static_cast<Content::IObjectTrunk*>(object)
                                                                       : nullptr;
}

// Expects a non-null annotation, which asAnnot ensures for objectType. Two engine types split in
// two here: a line with either ending non-zero becomes AnnotArrow, and a highlight whose
// identifier equals areaHighlightIdent becomes AnnotAreaHighlight. Changing that identifier would
// turn area highlights in existing documents into plain ones.
quint64 annotType(PDF::IAnnot* annot)
{
    switch (annot->get_Type()) {
    case PDF::annot_type_text: return AnnotNote;
    case PDF::annot_type_link: return AnnotLink;
    case PDF::annot_type_freetext: return AnnotFreeText;
    case PDF::annot_type_line:
        return annot->get_StartEnding() != 0 || annot->get_EndEnding() != 0 ? AnnotArrow : AnnotLine;
    case PDF::annot_type_square: return AnnotSquare;
    case PDF::annot_type_circle: return AnnotCircle;
    case PDF::annot_type_polygon: return AnnotPolygon;
    case PDF::annot_type_polyline: return AnnotPolyline;
    case PDF::annot_type_highlight:
        return toQString(annot->get_Ident()) == areaHighlightIdent() ? AnnotAreaHighlight : AnnotHighlight;
    case PDF::annot_type_underline: return AnnotUnderline;
    case PDF::annot_type_squiggly: return AnnotSquiggly;
    case PDF::annot_type_strikeout: return AnnotStrikeout;
    case PDF::annot_type_stamp: return AnnotStamp;
    case PDF::annot_type_ink: return AnnotInk;
    case PDF::annot_type_popup: return AnnotPopup;
    case PDF::annot_type_widget: return AnnotWidget;
    default: return AnnotOther;
    }
}

} // namespace

QString areaHighlightIdent()
{
    return QStringLiteral("Area highlight");
}

QString typewriterIdent()
{
    return QStringLiteral("NewlyCreatedTypewriter");
}

quint64 objectType(IRefObject* object)
{
    if (!object)
        return 0;
    // Exists is asked before the target is fetched, so a trunk whose object is gone yields 0 and
    // its target is not touched.
    if (Content::IObjectTrunk* trunk = asTrunk(object))
        return trunk->Exists() ? contentObjectType(trunk->GetTargetObject()) : 0;
    if (PDF::IAnnot* annot = asAnnot(object))
        return annotType(annot);
    return 0;
}

quint64 contentObjectType(Content::IRichObject* object)
{
    if (!object)
        return 0;
    switch (object->get_RichType()) {
    case rich_type_group: {
        // A group without a shape is a plain ContentGroup. One with a shape takes the shape's bit,
        // and shape types that have no bit of their own share ContentShape.
        Content::IShape* shape = static_cast<Content::IRichGroup*>(object)->get_Shape();
        if (!shape)
            return ContentGroup;
        switch (shape->get_ShapeType()) {
        case shape_type_simple_line: return ContentLine;
        case shape_type_arrow: return ContentArrow;
        case shape_type_circle: return ContentCircle;
        case shape_type_simple_rect: return ContentRect;
        default: return ContentShape;
        }
    }
    case rich_type_vector: return ContentVector;
    case rich_type_raster: return ContentRaster;
    case rich_type_text: return ContentText;
    default: return 0;
    }
}

bool isAnnot(IRefObject* object)
{
    return asAnnot(object) != nullptr;
}

bool isContentObject(IRefObject* object)
{
    return asTrunk(object) != nullptr;
}

bool isMarkupAnnot(IRefObject* object)
{
    PDF::IAnnot* annot = asAnnot(object);
    return annot && annot->get_IsMarkup();
}

// Repeats the endings test of annotType instead of going through objectType; the two must stay in
// step, or an object could be an arrow here and an AnnotLine there.
bool isArrow(IRefObject* object)
{
    PDF::IAnnot* annot = asAnnot(object);
    return annot && annot->get_Type() == PDF::annot_type_line &&
           (annot->get_StartEnding() != 0 || annot->get_EndEnding() != 0);
}

bool isFreeText(IRefObject* object)
{
    return objectType(object) == AnnotFreeText;
}

bool isTypewriter(IRefObject* object)
{
    // The cast relies on isFreeText being tested first: AnnotFreeText comes only from annotType,
    // so the object is an annotation by then.
    return isFreeText(object) && toQString(static_cast<PDF::IAnnot*>(object)->get_Ident()) == typewriterIdent();
}

bool isStickyNote(IRefObject* object)
{
    return objectType(object) == AnnotNote;
}

bool isStamp(IRefObject* object)
{
    return objectType(object) == AnnotStamp;
}

bool isText(IRefObject* object)
{
    return objectType(object) == ContentText;
}

bool isInk(IRefObject* object)
{
    return (objectType(object) & AnnotInk) != 0;
}

bool isShapeAnnot(IRefObject* object)
{
    return (objectType(object) & ShapeAnnotMask) != 0;
}

bool isTextMarkup(IRefObject* object)
{
    return (objectType(object) & TextMarkupMask) != 0;
}

// ContentShape is outside the mask, so a group with an unlisted shape type (0x1000 against 0x3B0)
// gives false, and so does a plain group.
bool isShapeOrVector(IRefObject* object)
{
    return (objectType(object) & ShapeOrVectorMask) != 0;
}

// Several bits can lead to one engine type, so the filter may be wider than the set asked for:
// AnnotArrow | AnnotInk gives annot_type_line | annot_type_ink, which also lets plain lines
// through. Callers that need arrows alone must check the found annotations with isArrow or
// objectType.
quint32 toSxAnnotTypes(quint64 types)
{
    static const struct {
        quint64 bits;
        quint32 sx;
    } table[] = {
        {AnnotFreeText, PDF::annot_type_freetext},
        {AnnotNote, PDF::annot_type_text},
        {AnnotAreaHighlight | AnnotHighlight, PDF::annot_type_highlight},
        {AnnotUnderline, PDF::annot_type_underline},
        {AnnotStrikeout, PDF::annot_type_strikeout},
        {AnnotSquiggly, PDF::annot_type_squiggly},
        {AnnotSquare, PDF::annot_type_square},
        {AnnotCircle, PDF::annot_type_circle},
        {AnnotPolygon, PDF::annot_type_polygon},
        {AnnotPolyline, PDF::annot_type_polyline},
        {AnnotLine | AnnotArrow, PDF::annot_type_line},
        {AnnotInk, PDF::annot_type_ink},
        {AnnotStamp, PDF::annot_type_stamp},
        {AnnotPopup, PDF::annot_type_popup},
        {AnnotLink, PDF::annot_type_link},
        {AnnotWidget, PDF::annot_type_widget},
    };
    quint32 result = 0;
    for (const auto& entry : table)
        if (types & entry.bits)
            result |= entry.sx;
    return result;
}

} // namespace ObjectTypes

bool isSameObject(IRefObject* left, IRefObject* right)
{
    if (!left || !right)
        return false;
    // Anything but a trunk would be misread through the casts below.
    if (!ObjectTypes::isContentObject(left) || !ObjectTypes::isContentObject(right))
        return false;
    auto* l = static_cast<Content::IObjectTrunk*>(left);
    auto* r = static_cast<Content::IObjectTrunk*>(right);
    bool exists = false;
    // A call that fails counts as an object that no longer exists.
    if (!guarded(QStringLiteral("left->Exists()"), [&] { exists = l->Exists(); }) || !exists)
        return false;
    if (!guarded(QStringLiteral("right->Exists()"), [&] { exists = r->Exists(); }) || !exists)
        return false;
    bool equal = false;
    // The engine's own answer is final when the call succeeds, even if it is false. The comparison
    // of target pointers below is reached only when Equals itself fails.
    if (guarded(QStringLiteral("left->Equals(right)"), [&] { equal = l->Equals(r); }))
        return equal;
    Content::IRichObject* leftTarget = nullptr;
    Content::IRichObject* rightTarget = nullptr;
    if (!guarded(QStringLiteral("left->GetTargetObject()"), [&] { leftTarget = l->GetTargetObject(); }))
        return false;
    if (!guarded(QStringLiteral("right->GetTargetObject()"), [&] { rightTarget = r->GetTargetObject(); }))
        return false;
    return leftTarget && rightTarget && leftTarget == rightTarget;
}

// Walks the pages in order and compares pointers, so the annotation must be the very pointer the
// page's collection hands out. A null annotation matches nothing and costs a full scan. Page
// indexes start at 0, and the not-found value is 4294967295 with a 32-bit unsigned, so test for it
// before using the result as an index.
unsigned annotPageIndex(PDF::IDocument* document, PDF::IAnnot* annot)
{
    const unsigned notFound = static_cast<unsigned>(-1);
    if (!document)
        return notFound;
    PDF::IPages* pages = document->get_Pages();
    if (!pages)
        return notFound;
    const unsigned pageCount = pages->get_Count();
    for (unsigned p = 0; p < pageCount; ++p) {
        ObjPtr<PDF::IPage> page(pages->Item(p));
        if (!page)
            continue;
        PDF::IAnnots* annots = page->get_Annots();
        if (!annots)
            continue;
        const unsigned count = annots->get_Count();
        for (unsigned i = 0; i < count; ++i) {
            PDF::IAnnot* item = nullptr;
            const QString callText =
                QStringLiteral("Annots tool, find: invalid annot on page %1. Annots: %2, invalid index: %3")
                    .arg(p)
                    .arg(count)
                    .arg(i);
            // An annotation the engine cannot deliver is skipped, so one broken entry does not
            // hide later ones on the page. The page calls above are not guarded, and their
            // exceptions reach the caller.
            if (!guarded(callText, [&] { item = annots->Item(i); }))
                continue;
            ObjPtr<PDF::IAnnot> held(item);
            if (item && item == annot)
                return p;
        }
    }
    return notFound;
}

// Looks one level deep: a shape group holding a vector, a text and a vector gives two entries,
// while vectors inside a nested group are left out. The engine calls are unguarded, so the caller
// guards.
QList<Content::IRichObject*> getVectorObjects(IRefObject* object)
{
    QList<Content::IRichObject*> result;
    if (!ObjectTypes::isContentObject(object))
        return result;
    auto* trunk = static_cast<Content::IObjectTrunk*>(object);
    if (!trunk->Exists())
        return result;
    Content::IRichObject* target = trunk->GetTargetObject();
    if (!target)
        return result;
    const int type = target->get_RichType();
    if (type == rich_type_vector) {
        result.append(target);
    } else if (type == rich_type_group) {
        auto* group = static_cast<Content::IRichGroup*>(target);
        // A group without a shape is an ordinary grouping, so its vectors are not reported as
        // parts of one shape.
        if (!group->get_Shape())
            return result;
        Content::IRichObjectCollection* children = group->get_Children();
        const unsigned count = children ? children->get_Count() : 0;
        for (unsigned i = 0; i < count; ++i) {
            Content::IRichObject* child = children->Item(i);
            if (child && child->get_RichType() == rich_type_vector)
                result.append(child);
        }
    }
    return result;
}

} // namespace SX
