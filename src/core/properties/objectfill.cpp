/*
 * Presents three kinds of fill as one QBrush: an annotation's colour, its interior colour, or the
 * fill paint of page paths. A type mask decides which objects take part, and the two type helpers
 * choose the same annotation field for reading and for writing. Page content is read from its
 * first path but written to all of its paths. Writing reduces the brush to a solid colour or no
 * fill and skips whatever already matches.
 */
#include "core/properties/objectfill.h"

#include "core/properties/propertyobjects.h"
#include "shared/enums.h"
#include "sx/sxexceptions.h"
#include "sx/sxobjecttypes.h"
#include "sx/sxptr.h"

#include <QDebug>

using namespace PropertyObjects;

namespace {

// An annotation type added here also needs a place in one of the two helpers below; otherwise it
// counts as applicable, yet is neither read nor written.
constexpr quint64 fillKinds = SX::ObjectTypes::ContentRect | SX::ObjectTypes::ContentCircle |
                              SX::ObjectTypes::ContentVector | SX::ObjectTypes::AnnotNote |
                              SX::ObjectTypes::AnnotAreaHighlight | SX::ObjectTypes::AnnotHighlight |
                              SX::ObjectTypes::AnnotSquare | SX::ObjectTypes::AnnotCircle |
                              SX::ObjectTypes::AnnotPolygon;

// Notes and highlights are filled with their colour.
bool fillsWithColor(int type)
{
    return type == SX::PDF::annot_type_text || type == SX::PDF::annot_type_highlight;
}

// Closed shapes are filled with their interior colour.
bool fillsWithInterior(int type)
{
    return type == SX::PDF::annot_type_square || type == SX::PDF::annot_type_circle ||
           type == SX::PDF::annot_type_polygon;
}

} // namespace

ObjectFill::ObjectFill(DocWrapper* doc) : AbstractObjectProperty(Enums::Fill, doc)
{
    reset();
}

ObjectFill::ObjectFill(SX::IRefObject* object, DocWrapper* doc) : AbstractObjectProperty(Enums::Fill, doc)
{
    readFrom(object);
}

// The brush given is held without being marked as set; applyTo uses it all the same.
ObjectFill::ObjectFill(const QBrush& value, DocWrapper* doc) : AbstractObjectProperty(Enums::Fill, doc), brush(value)
{
}

void ObjectFill::reset()
{
    brush = QBrush(Qt::NoBrush);
    setIsSet(false);
}

bool ObjectFill::isApplicableTo(SX::IRefObject* object) const
{
    return SX::guarded(QStringLiteral("ObjectFill::isApplicableTo"),
                       [object] { return (SX::ObjectTypes::objectType(object) & fillKinds) != 0; }, false);
}

bool ObjectFill::readFrom(SX::IRefObject* object)
{
    reset();
    if (!isApplicableTo(object))
        return false;
    SX::guarded(QStringLiteral("ObjectFill::readFrom"), [&] {
        // Annotations are settled here and return, so the path code below deals with page content
        // alone.
        if (SX::PDF::IAnnot* annot = asAnnot(object)) {
            const int type = annot->get_Type();
            if (fillsWithColor(type))
                brush = QBrush(SX::toQColor(annot->get_Color()), Qt::SolidPattern);
            else if (fillsWithInterior(type))
                brush = QBrush(SX::toQColor(static_cast<SX::PDF::IMarkupAnnot*>(annot)->get_InteriorColor()),
                               Qt::SolidPattern);
            else
                return;
            setIsSet(true);
            return;
        }
        // The first path speaks for the whole object: where a red path comes before a blue one,
        // the fill reads as red. Without paths the property stays unset.
        const QList<SX::Content::IRichObject*> paths = SX::getVectorObjects(object);
        if (paths.isEmpty() || !paths.first())
            return;
        brush = SX::toQBrush(static_cast<SX::Content::IRichVector*>(paths.first())->get_FillBrush());
        setIsSet(true);
    });
    return isSet();
}

bool ObjectFill::applyTo(SX::IRefObject* object) const
{
    if (!isApplicableTo(object))
        return false;
    return SX::guarded(
        QStringLiteral("ObjectFill::applyTo"),
        [&]() -> bool {
            // Only the colour of the brush is used, so a hatched red is written as plain red. No
            // brush becomes an invalid colour, meaning no fill.
            const QColor wanted = brush.style() != Qt::NoBrush ? brush.color() : QColor();
            const bool present = isPresent(wanted);
            if (SX::PDF::IAnnot* annot = asAnnot(object)) {
                const int type = annot->get_Type();
                // Used only for squares, circles and polygons, which are markup annotations, so
                // the cast holds where it matters.
                auto* markup = static_cast<SX::PDF::IMarkupAnnot*>(annot);
                QColor current;
                if (fillsWithColor(type))
                    current = SX::toQColor(annot->get_Color());
                else if (fillsWithInterior(type))
                    current = SX::toQColor(markup->get_InteriorColor());
                else
                    return false;
                // Compares with what the write would leave behind: the wanted colour, or an
                // invalid one when the fill is to be cleared.
                if (sameRgb(current, present ? wanted : QColor()))
                    return false;
                const SX::sx_color color = SX::fromQColor(wanted);
                // A colour that cannot be seen clears the fill.
                const SX::sx_color* value = present ? &color : nullptr;
                if (fillsWithColor(type))
                    annot->set_Color(value);
                else
                    markup->set_InteriorColor(value);
                return true;
            }

            const QList<SX::Content::IRichObject*> paths = SX::getVectorObjects(object);
            SX::Content::IRichObject* rich = asRichObject(object);
            // New brushes come from the factory of the content that holds the object, so without
            // that content nothing can be written.
            SX::Content::IRichContent* content = rich ? rich->get_ContainingContent() : nullptr;
            if (paths.isEmpty() || !content)
                return false;
            // Stays null when the fill is to be removed; the loop then hands null to each path
            // that still has a fill.
            SX::ObjPtr<SX::Content::IBrush> paint;
            if (present)
                paint = content->get_ObjectFactory()->CreateSolidBrush(SX::fromQColor(wanted));
            const Qt::BrushStyle wantedStyle = present ? Qt::SolidPattern : Qt::NoBrush;
            bool changed = false;
            for (SX::Content::IRichObject* item : paths) {
                auto* path = static_cast<SX::Content::IRichVector*>(item);
                const QBrush current = SX::toQBrush(path->get_FillBrush());
                // The style is compared as well as the colour, so a gradient or pattern is
                // replaced even if its colour matches. When clearing, the style alone decides, as
                // the colour of an absent fill means nothing.
                if (current.style() == wantedStyle && (!present || sameRgb(current.color(), wanted)))
                    continue;
                if (paint) {
                    // Keeps the path's transparency through a colour change: a fill at 0.5 is
                    // still at 0.5 afterwards. A path without a fill borrows its stroke's opacity,
                    // and one with neither gets 1.0.
                    SX::Content::IBrush* from = path->get_FillBrush() ? path->get_FillBrush() : path->get_StrokeBrush();
                    paint->set_Opacity(from ? from->get_Opacity() : 1.0);
                }
                path->put_FillBrush(paint);
                changed = true;
            }
            // True if at least one path was changed, even when others already matched.
            return changed;
        },
        false);
}

QVariant ObjectFill::toVariant() const
{
    return brush;
}

void ObjectFill::fromVariant(const QVariant& value)
{
    // A variant that cannot become a brush leaves no fill and clears the set mark; a usable one
    // leaves the mark alone.
    if (!value.canConvert<QBrush>()) {
        reset();
        return;
    }
    brush = value.value<QBrush>();
}

QString ObjectFill::toString() const
{
    QString text;
    QDebug(&text).nospace() << brush;
    return QStringLiteral("Fill{%1}").arg(text);
}

bool ObjectFill::equals(const AbstractObjectProperty& other) const
{
    // QBrush equality includes the style, so solid red and hatched red are different here although
    // applyTo would write the same colour for both.
    return other.type() == type() && static_cast<const ObjectFill&>(other).brush == brush;
}
