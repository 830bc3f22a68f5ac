/*
 * Carries the outline of annotations and content paths as a pen together with the width limits for
 * that type of object. Reading takes the pen from the object and the limits from the current
 * defaults; writing clamps the width to those limits and translates the pen for the target.
 * Annotations take a colour and perhaps a border width, and only differences are written. Content
 * paths get a new engine pen and brush, created by the factory of the content they belong to.
 * Arrows need extra care in both worlds, since their head is coloured by a fill.
 */
#include "core/properties/objectstroke.h"

#include "core/currentdefaults.h"
#include "core/properties/propertyobjects.h"
#include "shared/defaultsprovider.h"
#include "shared/enums.h"
#include "sx/sxexceptions.h"
#include "sx/sxobjecttypes.h"
#include "sx/sxptr.h"

#include <QDebug>

using namespace PropertyObjects;

namespace {

const int registered = qRegisterMetaType<ObjectStrokeStruct>("ObjectStrokeStruct");

// One bit for each object type, tested with & in isApplicableTo. A type whose bit is missing here
// is neither read nor written, whatever the helpers below say.
constexpr quint64 strokeKinds = SX::ObjectTypes::ContentRect | SX::ObjectTypes::ContentCircle |
                                SX::ObjectTypes::ContentLine | SX::ObjectTypes::ContentArrow |
                                SX::ObjectTypes::ContentVector | SX::ObjectTypes::AnnotUnderline |
                                SX::ObjectTypes::AnnotStrikeout | SX::ObjectTypes::AnnotSquiggly |
                                SX::ObjectTypes::AnnotSquare | SX::ObjectTypes::AnnotCircle |
                                SX::ObjectTypes::AnnotPolygon | SX::ObjectTypes::AnnotPolyline |
                                SX::ObjectTypes::AnnotLine | SX::ObjectTypes::AnnotArrow | SX::ObjectTypes::AnnotInk;

// Annotation types whose stroke has a width (the border width).
bool hasBorderWidth(int type)
{
    switch (type) {
    case SX::PDF::annot_type_line:
    case SX::PDF::annot_type_square:
    case SX::PDF::annot_type_circle:
    case SX::PDF::annot_type_polygon:
    case SX::PDF::annot_type_polyline:
    case SX::PDF::annot_type_ink: return true;
    default: return false;
    }
}

// Text markups other than highlights: a colour, no width.
bool isLineMarkup(int type)
{
    return type == SX::PDF::annot_type_underline || type == SX::PDF::annot_type_squiggly ||
           type == SX::PDF::annot_type_strikeout;
}

} // namespace

// Callers want the width range and presets from this and then put the object's real pen in place.
// Without current defaults a plain default struct is returned.
ObjectStrokeStruct strokeForObjectType(quint64 objectType)
{
    const auto kind = SX::ObjectTypes::ObjectType(objectType);
    if (DefaultsProvider* defaults = currentDefaults())
        return defaults->pen(kind);
    return ObjectStrokeStruct();
}

ObjectStroke::ObjectStroke(DocWrapper* doc) : AbstractObjectProperty(Enums::Stroke, doc)
{
    reset();
}

ObjectStroke::ObjectStroke(SX::IRefObject* object, DocWrapper* doc) : AbstractObjectProperty(Enums::Stroke, doc)
{
    readFrom(object);
}

void ObjectStroke::reset()
{
    stroke = ObjectStrokeStruct();
    // NoPen is set explicitly so that a cleared stroke means no line, which applyTo treats
    // differently from a thin one.
    stroke.pen = QPen(Qt::NoPen);
    setIsSet(false);
}

double ObjectStroke::limitedWidth() const
{
    double width = stroke.pen.widthF();
    const double low = stroke.widthRange.first;
    const double high = stroke.widthRange.second;
    // A range of 0 to 0 means no limits. With 1 to 12, a width of 20 becomes 12 and one of 0.5
    // becomes 1.
    if (low == 0 && high == 0)
        return width;
    width = qMin(width, high);
    // The lower bound is applied last and so wins if the two ever contradict each other.
    return qMax(width, low);
}

bool ObjectStroke::isApplicableTo(SX::IRefObject* object) const
{
    return SX::guarded(QStringLiteral("ObjectStroke::isApplicableTo"),
                       [object] { return (SX::ObjectTypes::objectType(object) & strokeKinds) != 0; }, false);
}

bool ObjectStroke::readFrom(SX::IRefObject* object)
{
    reset();
    if (!isApplicableTo(object))
        return false;
    SX::guarded(QStringLiteral("ObjectStroke::readFrom"), [&] {
        if (SX::PDF::IAnnot* annot = asAnnot(object)) {
            const int type = annot->get_Type();
            if (!hasBorderWidth(type) && !isLineMarkup(type))
                return;
            // Line markups have no border width to ask for, so their pen gets a nominal 1.
            const double width = hasBorderWidth(type) ? annot->get_BorderWidth() : 1.0;
            const QColor color = SX::toQColor(annot->get_Color());
            // The whole struct is replaced here, so the pen has to be set afterwards or the
            // default one would overwrite it.
            stroke = strokeForObjectType(SX::ObjectTypes::objectType(annot));
            stroke.pen = QPen(QBrush(color, Qt::SolidPattern), width, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin);
            setIsSet(true);
            return;
        }
        const QList<SX::Content::IRichObject*> paths = SX::getVectorObjects(object);
        if (paths.isEmpty() || !paths.first())
            return;
        // The first path stands for the whole object. For an arrow that is the line, the head
        // being the second path.
        auto* first = static_cast<SX::Content::IRichVector*>(paths.first());
        stroke = strokeForObjectType(SX::ObjectTypes::objectType(object));
        stroke.pen = SX::toQPen(first->get_Pen());
        // The engine keeps line and paint apart while QPen holds both, so the brush is added once
        // the converted pen is in place.
        stroke.pen.setBrush(SX::toQBrush(first->get_StrokeBrush()));
        setIsSet(true);
    });
    return isSet();
}

bool ObjectStroke::applyTo(SX::IRefObject* object) const
{
    if (!isApplicableTo(object))
        return false;
    return SX::guarded(
        QStringLiteral("ObjectStroke::applyTo"),
        [&]() -> bool {
            const bool drawn = stroke.pen.style() != Qt::NoPen;
            const QColor penColor = stroke.pen.color();
            // A colour counts only if the pen draws, its brush has a style and the colour itself
            // is present. A drawn pen without one falls back to black below.
            const bool hasColor = drawn && stroke.pen.brush().style() != Qt::NoBrush && isPresent(penColor);
            if (SX::PDF::IAnnot* annot = asAnnot(object)) {
                const int type = annot->get_Type();
                if (!hasBorderWidth(type) && !isLineMarkup(type))
                    return false;
                // No line at all is drawn as the thinnest black one an annotation can show.
                const double width = drawn ? limitedWidth() : 1.0;
                const QColor color = hasColor ? penColor : QColor(Qt::black);
                const SX::sx_color engineColor = SX::fromQColor(color);
                bool written = false;
                if (!sameRgb(SX::toQColor(annot->get_Color()), color)) {
                    annot->set_Color(&engineColor);
                    written = true;
                }
                // An arrow's head is painted with the interior colour, which must follow the line
                // or the two would differ.
                if (SX::ObjectTypes::isArrow(annot)) {
                    auto* markup = static_cast<SX::PDF::IMarkupAnnot*>(annot);
                    if (!sameRgb(SX::toQColor(markup->get_InteriorColor()), color)) {
                        markup->set_InteriorColor(&engineColor);
                        written = true;
                    }
                }
                // The type test keeps line markups from being given a width that they do not have.
                if (hasBorderWidth(type) && !qFuzzyCompare(annot->get_BorderWidth(), width)) {
                    annot->set_BorderWidth(width);
                    written = true;
                }
                return written;
            }

            const QList<SX::Content::IRichObject*> paths = SX::getVectorObjects(object);
            SX::Content::IRichObject* rich = asRichObject(object);
            // New pens and brushes come from the factory of the containing content, so an object
            // outside any content cannot be written.
            SX::Content::IRichContent* content = rich ? rich->get_ContainingContent() : nullptr;
            if (paths.isEmpty() || !content)
                return false;
            SX::Content::IContentFactory* factory = content->get_ObjectFactory();
            SX::ObjPtr<SX::Content::IBrush> paint;
            SX::ObjPtr<SX::Content::IPen> pen;
            // Pen and paint end up both present or both null. Width 2 without a colour gets black
            // paint, width 0 with a colour gets a pen of 1, and width 0 without a colour gives
            // neither, like a pen that is not drawn.
            if (drawn) {
                const double width = limitedWidth();
                if (width != 0)
                    pen = factory->CreatePen(width);
                if (hasColor)
                    paint = factory->CreateSolidBrush(SX::fromQColor(penColor));
                if (pen && !paint)
                    paint = factory->CreateSolidBrush(SX::fromQColor(Qt::black));
                if (paint && !pen)
                    pen = factory->CreatePen(1.0);
            }
            // The paint keeps the opacity each path had.
            const auto keepOpacity = [&paint](SX::Content::IBrush* first, SX::Content::IBrush* second) {
                if (!paint)
                    return;
                // The first brush that exists supplies the opacity, and a path with neither gets
                // 1.0. Callers pass the brush about to be replaced first.
                SX::Content::IBrush* from = first ? first : second;
                paint->set_Opacity(from ? from->get_Opacity() : 1.0);
            };
            const bool arrow = SX::ObjectTypes::objectType(object) == SX::ObjectTypes::ContentArrow;
            for (int i = 0; i < paths.size(); ++i) {
                auto* path = static_cast<SX::Content::IRichVector*>(paths[i]);
                // Index 1 is the head only for an arrow; in any other object the second path is
                // outlined like the rest.
                if (arrow && i == 1) {
                    // The arrow head is filled with the line's colour and has no outline.
                    keepOpacity(path->get_FillBrush(), path->get_StrokeBrush());
                    path->put_FillBrush(paint);
                    path->put_StrokeBrush(nullptr);
                    path->put_Pen(nullptr);
                    continue;
                }
                // This has to run before put_StrokeBrush, while the path still has the brush whose
                // opacity is wanted.
                keepOpacity(path->get_StrokeBrush(), path->get_FillBrush());
                path->put_StrokeBrush(paint);
                // With no line to draw both arguments are null, which takes the outline off the
                // path. Content paths are written without comparing, so the result is true even
                // for an equal stroke.
                path->put_Pen(pen);
            }
            return true;
        },
        false);
}

QVariant ObjectStroke::toVariant() const
{
    return QVariant::fromValue(stroke);
}

void ObjectStroke::fromVariant(const QVariant& value)
{
    // A variant of another type clears the stroke to NoPen; a fitting one replaces the pen, range
    // and presets together.
    if (!value.canConvert<ObjectStrokeStruct>()) {
        reset();
        return;
    }
    stroke = value.value<ObjectStrokeStruct>();
}

QString ObjectStroke::toString() const
{
    QString text;
    // The QDebug is a temporary, so it is destroyed, and its output complete in text, before the
    // next statement reads it.
    QDebug(&text).nospace() << stroke.pen << ' ' << stroke.widthRange << ' ' << stroke.widthPresets;
    return QStringLiteral("Stroke{%1}").arg(text);
}

bool ObjectStroke::equals(const AbstractObjectProperty& other) const
{
    // Only the pens are compared; strokes that differ just in width range or presets are equal.
    return other.type() == type() && static_cast<const ObjectStroke&>(other).stroke.pen == stroke.pen;
}

bool ObjectStroke::isWidthOnlyChange(const ObjectStroke& before, const ObjectStroke& after)
{
    const QPen& a = before.stroke.pen;
    const QPen& b = after.stroke.pen;
    // qFuzzyCompare is relative and useless next to zero, so both widths are raised by 1: 0 and
    // 1e-14 then count as equal, while 0 and 0.5 become 1 and 1.5 and differ.
    return a.brush() == b.brush() && a.style() == b.style() && !qFuzzyCompare(a.widthF() + 1.0, b.widthF() + 1.0);
}
