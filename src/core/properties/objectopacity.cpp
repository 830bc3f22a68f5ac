/*
 * Reads one opacity from an annotation or content object and writes it back to the place where
 * that kind of object keeps it. Annotations have a single value; for content, the brushes of paths
 * and text come before the object's own opacity, which is used only when no brush is found.
 * Reading and writing follow the same preference, so that a written value is the one read next.
 * Writing reports true only if something was really changed.
 */
#include "core/properties/objectopacity.h"

#include "core/properties/propertyobjects.h"
#include "shared/enums.h"
#include "sx/sxexceptions.h"
#include "sx/sxobjecttypes.h"

#include <QtMath>

using namespace PropertyObjects;

namespace {

// A type not listed, such as highlight or stamp, counts as having no opacity, so reading gives the
// default and writing does nothing.
bool annotHasOpacity(SX::PDF::IAnnot* annot)
{
    switch (annot->get_Type()) {
    case SX::PDF::annot_type_text:
    case SX::PDF::annot_type_square:
    case SX::PDF::annot_type_circle:
    case SX::PDF::annot_type_polygon:
    case SX::PDF::annot_type_polyline:
    case SX::PDF::annot_type_ink: return true;
    // An arrow's head is drawn from its interior colour, which an opacity would not follow.
    case SX::PDF::annot_type_line: return !SX::ObjectTypes::isArrow(annot);
    default: return false;
    }
}

// For these kinds the opacity lives in the brushes of the paths that getVectorObjects returns.
bool hasPaths(int richType)
{
    return richType == SX::rich_type_group || richType == SX::rich_type_vector;
}

// The paint of a text's default style, or null.
SX::Content::IBrush* textPaint(SX::Content::IRichObject* rich)
{
    // The cast is valid only for rich_type_text; both callers check the kind first.
    SX::Content::ITextStyle* style = static_cast<SX::Content::IRichText*>(rich)->get_DefaultStyle();
    return style ? style->get_FillBrush() : nullptr;
}

} // namespace

ObjectOpacity::ObjectOpacity(DocWrapper* doc) : AbstractObjectProperty(Enums::Opacity, doc)
{
    reset();
}

ObjectOpacity::ObjectOpacity(SX::IRefObject* object, DocWrapper* doc) : AbstractObjectProperty(Enums::Opacity, doc)
{
    readFrom(object);
}

// Takes the value without an object to read, so 1.4 is stored as 1. The set flag is not raised
// here.
ObjectOpacity::ObjectOpacity(double value, DocWrapper* doc)
    : AbstractObjectProperty(Enums::Opacity, doc), opacity(limited(value))
{
}

double ObjectOpacity::limited(double value)
{
    if (value > 1)
        return 1;
    // Written as a negation because each comparison with NaN is false: value <= 0 would let NaN
    // through to the last return.
    if (!(value > 0))
        return 0;
    return value;
}

void ObjectOpacity::reset()
{
    opacity = 1.0;
    setIsSet(false);
}

bool ObjectOpacity::isApplicableTo(SX::IRefObject* object) const
{
    return SX::guarded(QStringLiteral("ObjectOpacity::isApplicableTo"),
                       [object] {
                           // Annotations are settled by their type alone; content needs a live
                           // rich object of one of the listed kinds.
                           if (SX::PDF::IAnnot* annot = asAnnot(object))
                               return annotHasOpacity(annot);
                           SX::Content::IRichObject* rich = asRichObject(object);
                           if (!rich)
                               return false;
                           switch (rich->get_RichType()) {
                           case SX::rich_type_group:
                           case SX::rich_type_vector:
                           case SX::rich_type_raster:
                           case SX::rich_type_text:
                           case SX::rich_type_composite: return true;
                           default: return false;
                           }
                       },
                       false);
}

bool ObjectOpacity::readFrom(SX::IRefObject* object)
{
    reset();
    if (!isApplicableTo(object))
        return false;
    SX::guarded(QStringLiteral("ObjectOpacity::readFrom"), [&] {
        if (SX::PDF::IAnnot* annot = asAnnot(object)) {
            opacity = limited(annot->get_Opacity());
            setIsSet(true);
            return;
        }
        SX::Content::IRichObject* rich = asRichObject(object);
        // The object's own opacity is the starting value and stays if no brush replaces it, as for
        // rasters and composites.
        opacity = limited(rich->get_Opacity());
        const int kind = rich->get_RichType();
        if (hasPaths(kind)) {
            // The first path with a brush speaks for the whole object, its fill before its stroke.
            // If path one has no brush and path two is filled at 0.4 and stroked at 0.9, the
            // result is 0.4.
            for (SX::Content::IRichObject* item : SX::getVectorObjects(object)) {
                auto* path = static_cast<SX::Content::IRichVector*>(item);
                SX::Content::IBrush* brush = path->get_FillBrush() ? path->get_FillBrush() : path->get_StrokeBrush();
                if (brush) {
                    opacity = limited(brush->get_Opacity());
                    break;
                }
            }
        } else if (kind == SX::rich_type_text) {
            if (SX::Content::IBrush* paint = textPaint(rich))
                opacity = paint->get_Opacity();
        }
        setIsSet(true);
    });
    return isSet();
}

bool ObjectOpacity::applyTo(SX::IRefObject* object) const
{
    if (!isApplicableTo(object))
        return false;
    return SX::guarded(
        QStringLiteral("ObjectOpacity::applyTo"),
        [&]() -> bool {
            if (SX::PDF::IAnnot* annot = asAnnot(object)) {
                // False means that nothing was written, which includes the case where the value
                // was already there.
                if (annot->get_Opacity() == opacity)
                    return false;
                annot->set_Opacity(opacity);
                return true;
            }
            SX::Content::IRichObject* rich = asRichObject(object);
            const int kind = rich->get_RichType();
            bool painted = false;
            // Two results come out of this: the return value says whether the brush was changed,
            // while painted records that there was a brush at all, even one left alone.
            const auto setBrush = [this, &painted](SX::Content::IBrush* brush) {
                if (!brush)
                    return false;
                painted = true;
                if (qFuzzyCompare(brush->get_Opacity(), opacity))
                    return false;
                brush->set_Opacity(opacity);
                return true;
            };
            bool changed = false;
            if (hasPaths(kind)) {
                for (SX::Content::IRichObject* item : SX::getVectorObjects(object)) {
                    auto* path = static_cast<SX::Content::IRichVector*>(item);
                    // The call stands left of || on purpose. Turned round, the first changed brush
                    // would short-circuit the rest and leave them at their old opacity.
                    changed = setBrush(path->get_FillBrush()) || changed;
                    changed = setBrush(path->get_StrokeBrush()) || changed;
                }
            } else if (kind == SX::rich_type_text) {
                changed = setBrush(textPaint(rich));
            }
            if (changed)
                return true;
            // Paints that already carry the value are the object's opacity: the object's own on
            // top of them would show it twice (a shape at 0.7 drawn at 0.49).
            if (painted)
                return false;
            // Reached by rasters and composites, and by paths or text without any brush.
            if (qFuzzyCompare(rich->get_Opacity(), opacity))
                return false;
            rich->set_Opacity(opacity);
            return true;
        },
        false);
}

QVariant ObjectOpacity::toVariant() const
{
    return opacity;
}

void ObjectOpacity::fromVariant(const QVariant& value)
{
    // A value that cannot become a number gives the opaque default; one out of range is limited,
    // so 1.5 becomes 1.
    if (!value.canConvert<double>()) {
        reset();
        return;
    }
    opacity = limited(value.toDouble());
}

QString ObjectOpacity::toString() const
{
    return QStringLiteral("Opacity{%1}").arg(num(opacity));
}

bool ObjectOpacity::equals(const AbstractObjectProperty& other) const
{
    // The type is compared before the cast, which would not be valid for another property.
    return other.type() == type() && static_cast<const ObjectOpacity&>(other).opacity == opacity;
}
