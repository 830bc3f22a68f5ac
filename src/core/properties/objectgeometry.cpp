/*
 * Takes the placement and outline of an annotation or content object into one value and writes it
 * back, to the same object or to one of another kind. Reading starts from a cleared value and
 * raises a flag for each part it finds. Writing picks the most specific parts the target's type
 * can take and otherwise maps the target's present box onto the stored one. The matrix entries
 * mean different things for different kinds of object, so the reading and writing branches have to
 * agree on them. The quads region is reference-counted by hand, and its pointer changes in a
 * single setter.
 */
#include "core/properties/objectgeometry.h"

#include "shared/enums.h"
#include "sx/sxconvert.h"
#include "sx/sxdebug.h"
#include "sx/sxexceptions.h"
#include "sx/sxptr.h"

#include <sx/sxcontent.h>
#include <sx/sxenums.h>
#include <sx/sxgraphics.h>
#include <sx/sxpdf.h>

#include <QStringList>

#include <cmath>

namespace {

// Runs at static initialisation, which makes the type known to Qt's meta-type system under this
// name without a call from elsewhere.
const int registered = qRegisterMetaType<ObjectGeometry>("ObjectGeometry");

// The kind is asked first because static_cast checks nothing itself. Null and non-annotation
// objects both give null, so callers use the result as their test.
SX::PDF::IAnnot* asAnnot(SX::IRefObject* object)
{
    return object && object->get_ObjectKind() == SX::object_kind_annot ? static_cast<SX::PDF::IAnnot*>(object) : nullptr;
}

// The live rich object behind a content object, or null.
SX::Content::IRichObject* asRichObject(SX::IRefObject* object)
{
    if (!object || object->get_ObjectKind() != SX::object_kind_content)
        return nullptr;
    auto* trunk = static_cast<SX::Content::IObjectTrunk*>(object);
    // A trunk whose object no longer exists gives null, just like an object of the wrong kind.
    return trunk->Exists() ? trunk->GetTargetObject() : nullptr;
}

// True when to is from moved by one translation, which *by receives (within a thousandth of a point).
bool translationOf(const QVector<QPolygonF>& from, const QVector<QPolygonF>& to, QPointF* by)
{
    if (from.size() != to.size() || from.isEmpty() || from.first().isEmpty())
        return false;
    *by = to.first().first() - from.first().first();
    for (int i = 0; i < from.size(); ++i) {
        if (from.at(i).size() != to.at(i).size())
            return false;
        for (int k = 0; k < from.at(i).size(); ++k) {
            const QPointF off = to.at(i).at(k) - from.at(i).at(k) - *by;
            // The first point's shift is the measure for all others. With (0,0) moved to (5,2), a
            // point (10,0) found at (15.0005,2) is off by 0.0005 and passes; at (15.01,2) it is
            // off by 0.01 and the outlines count as reshaped.
            if (std::fabs(off.x()) > 1e-3 || std::fabs(off.y()) > 1e-3)
                return false;
        }
    }
    return true;
}

// Only a group is asked for a shape. Callers take null to mean that the object is placed by its
// whole matrix instead.
SX::Content::IShape* shapeOf(SX::Content::IRichObject* rich)
{
    if (!rich || rich->get_RichType() != SX::rich_type_group)
        return nullptr;
    return static_cast<SX::Content::IRichGroup*>(rich)->get_Shape();
}

// For these types the annotation rectangle is the whole geometry: readFrom stores it in the matrix
// and applyToAnnot writes it back with set_Rect. Both use this test, so a type added here changes
// both ways at once.
bool isRectType(int type)
{
    return type == SX::PDF::annot_type_text || type == SX::PDF::annot_type_freetext || type == SX::PDF::annot_type_square ||
           type == SX::PDF::annot_type_circle || type == SX::PDF::annot_type_stamp;
}

bool isMarkupType(int type)
{
    return type == SX::PDF::annot_type_highlight || type == SX::PDF::annot_type_underline ||
           type == SX::PDF::annot_type_squiggly || type == SX::PDF::annot_type_strikeout;
}

bool isVertexType(int type)
{
    return type == SX::PDF::annot_type_polygon || type == SX::PDF::annot_type_polyline;
}

// 'g' without a precision gives six significant digits, so 1234.567 prints as 1234.57. The text
// suits logs but cannot restore a value.
QString num(double value)
{
    return QString::number(value, 'g');
}

} // namespace

SX::sx_matrix rectMappingMatrix(const QRectF& current, const QRectF& target)
{
    // Mapping (10,20 100x50) onto (30,40 200x50) gives m11 = 2, m22 = 1, dx = 30 - 2*10 = 10 and
    // dy = 40 - 20 = 20; the left edge 10 lands on 30 and the right edge 110 on 230. The move must
    // be worked out after the scale, since scaling about the origin also shifts the corner.
    SX::sx_matrix m{};
    m.m11 = current.width() == 0 ? 1.0 : target.width() / current.width();
    m.m22 = current.height() == 0 ? 1.0 : target.height() / current.height();
    m.m12 = m.m21 = 0;
    m.dx = target.x() - m.m11 * current.x();
    m.dy = target.y() - m.m22 * current.y();
    return m;
}

ObjectGeometry::ObjectGeometry(DocWrapper* doc) : AbstractObjectProperty(Enums::Geometry, doc)
{
    reset();
}

ObjectGeometry::ObjectGeometry(SX::IRefObject* object, DocWrapper* doc) : AbstractObjectProperty(Enums::Geometry, doc)
{
    // An object that cannot be read leaves the cleared state, because readFrom resets before it
    // tests anything.
    readFrom(object);
}

ObjectGeometry::ObjectGeometry(const ObjectGeometry& other) : AbstractObjectProperty(other)
{
    // m_region is still null here from its member initialiser, so copying adds a reference and
    // releases none.
    copyValue(other);
}

ObjectGeometry& ObjectGeometry::operator=(const ObjectGeometry& other)
{
    if (this != &other) {
        AbstractObjectProperty::operator=(other);
        copyValue(other);
    }
    return *this;
}

ObjectGeometry::~ObjectGeometry()
{
    setRegion(nullptr);
}

// Copies the value parts only; the set flag is not among them, and fromVariant therefore leaves it
// as it was when it gets a usable value.
void ObjectGeometry::copyValue(const ObjectGeometry& other)
{
    hasPos = other.hasPos;
    hasSize = other.hasSize;
    hasAngle = other.hasAngle;
    hasRegion = other.hasRegion;
    hasSegments = other.hasSegments;
    hasBbox = other.hasBbox;
    matrix = other.matrix;
    // Goes through the setter so that this copy holds a reference of its own; assigning the
    // pointer would make two destructors release a single reference.
    setRegion(other.m_region);
    segments = other.segments;
    m_bbox = other.m_bbox;
}

void ObjectGeometry::setRegion(SX::Graphics::IRegion* region)
{
    if (region == m_region)
        return;
    // The new region is referenced before the old one is released, in case the old one holds the
    // last other reference to it. Null is a valid argument and just drops the present region.
    if (region)
        region->AddRef();
    if (m_region)
        m_region->Release();
    m_region = region;
}

void ObjectGeometry::setBbox(const QRectF& bbox)
{
    m_bbox = bbox;
    hasBbox = true;
}

// True only for a geometry that claims segments but has no point in them, an empty list included.
// One without segments gives false, as it may still hold other parts.
bool ObjectGeometry::segmentsAreEmpty() const
{
    if (!hasSegments)
        return false;
    for (const QPolygonF& polygon : segments)
        if (!polygon.isEmpty())
            return false;
    return true;
}

void ObjectGeometry::reset()
{
    hasPos = hasSize = hasAngle = hasRegion = hasSegments = hasBbox = false;
    // All zeros is not the identity: the matrix may be used only when the flags say that it was
    // filled.
    matrix = {0, 0, 0, 0, 0, 0};
    setRegion(nullptr);
    segments.clear();
    m_bbox = QRectF();
    setIsSet(false);
}

bool ObjectGeometry::isApplicableTo(SX::IRefObject* object) const
{
    return SX::guarded(QStringLiteral("ObjectGeometry::isApplicableTo"),
                       [object] {
                           // Annotations qualify when they are markup annotations, content when
                           // its object still exists; readFrom and applyTo both start with this
                           // test.
                           if (SX::PDF::IAnnot* annot = asAnnot(object))
                               return annot->get_IsMarkup();
                           if (object && object->get_ObjectKind() == SX::object_kind_content)
                               return static_cast<SX::Content::IObjectTrunk*>(object)->Exists();
                           return false;
                       },
                       false);
}

bool ObjectGeometry::readFrom(SX::IRefObject* object)
{
    reset();
    if (!isApplicableTo(object))
        return false;
    SX::guarded(QStringLiteral("ObjectGeometry::readFrom"), [&] {
        if (SX::PDF::IAnnot* annot = asAnnot(object)) {
            SX::sx_rect rect{};
            annot->get_Rect(&rect);
            // The box is kept for every annotation that gets this far. A type that none of the
            // branches below handles ends with a box but not set, so readFrom returns false for
            // it.
            setBbox(SX::toQRectF(rect));
            const int type = annot->get_Type();
            if (isRectType(type)) {
                matrix.dx = rect.x;
                matrix.dy = rect.y;
                matrix.m11 = rect.width;
                matrix.m22 = rect.height;
                hasPos = hasSize = true;
                setIsSet(true);
            } else if (type == SX::PDF::annot_type_line) {
                SX::sx_point start{}, end{};
                static_cast<SX::PDF::ILineAnnot*>(annot)->GetPoints(&start, &end);
                // The end point is stored as it is, not as an extent: a line from (10,10) to
                // (60,40) gives m11 = 60 and m22 = 40, not 50 and 30. applyToAnnot hands the same
                // four entries to SetPoints.
                matrix.dx = start.x;
                matrix.dy = start.y;
                matrix.m11 = end.x;
                matrix.m22 = end.y;
                hasPos = hasSize = true;
                setIsSet(true);
            } else if (isVertexType(type)) {
                auto* polygon = static_cast<SX::PDF::IPolygonAnnot*>(annot);
                QPolygonF points;
                const unsigned count = polygon->get_VertexCount();
                for (unsigned i = 0; i < count; ++i) {
                    SX::sx_point p{};
                    polygon->GetVertex(i, &p);
                    points.append(SX::toQPointF(p));
                }
                // One polygon holds all vertices, and applyToAnnot accepts a vertex list only when
                // there is exactly one.
                segments = {points};
                hasSegments = true;
                setIsSet(true);
            } else if (isMarkupType(type)) {
                SX::ObjPtr<SX::Graphics::IRegion> quads = static_cast<SX::PDF::ITextMarkup*>(annot)->get_Region();
                SX::ObjPtr<SX::Graphics::IRegion> copy = quads ? quads->Copy(nullptr, 0) : nullptr;
                // The ObjPtr gives up its reference at the end of this block; the one that
                // setRegion adds keeps the region alive.
                setRegion(copy);
                // The flag is raised even if the annotation gave no region, so hasRegion alone
                // does not promise a non-null pointer.
                hasRegion = true;
                setIsSet(true);
            } else if (type == SX::PDF::annot_type_ink) {
                auto* ink = static_cast<SX::PDF::IInk*>(annot);
                const unsigned count = ink->get_SegmentCount();
                for (unsigned i = 0; i < count; ++i) {
                    SX::ObjPtr<SX::Graphics::IPointsArray> path = ink->GetSegment(i);
                    QPolygonF points;
                    // A missing path becomes an empty polygon, which keeps the stroke numbers in
                    // step with those of the annotation.
                    const unsigned n = path ? path->get_Count() : 0;
                    for (unsigned k = 0; k < n; ++k) {
                        SX::sx_point p{};
                        path->GetPoint(k, &p);
                        points.append(SX::toQPointF(p));
                    }
                    segments.append(points);
                }
                hasSegments = true;
                setIsSet(true);
            }
            return;
        }
        SX::Content::IRichObject* rich = asRichObject(object);
        if (!rich)
            return;
        hasPos = hasSize = hasAngle = true;
        SX::sx_matrix transform{};
        rich->get_Transform(&transform);
        SX::sx_rect bounds{};
        // The object's own transform is passed in, so the box comes out in page coordinates like
        // an annotation's.
        rich->GetBBox(transform, &bounds);
        setBbox(SX::toQRectF(bounds));
        if (SX::Content::IShape* shape = shapeOf(rich)) {
            SX::sx_point offset{};
            shape->GetOffset(&offset);
            shape->GetScale(&matrix.m11, &matrix.m22);
            matrix.dx = offset.x;
            matrix.dy = offset.y;
            // For a shape m12 holds the angle and m21 stays 0 from the reset. In the other branch
            // both are plain matrix entries, although hasAngle is set there too.
            matrix.m12 = shape->get_Angle();
        } else {
            rich->get_Matrix(&matrix);
        }
        setIsSet(true);
    });
    return isSet();
}

bool ObjectGeometry::applyTo(SX::IRefObject* object) const
{
    if (!isApplicableTo(object))
        return false;
    return SX::guarded(
        QStringLiteral("ObjectGeometry::applyTo"),
        [&]() -> bool {
            if (SX::PDF::IAnnot* annot = asAnnot(object))
                return applyToAnnot(annot, object);
            SX::Content::IRichObject* rich = asRichObject(object);
            if (!rich)
                return false;
            // A geometry read from an annotation has no angle, so content given one skips this
            // branch and is fitted by its box alone.
            if (hasPos && hasSize && hasAngle) {
                SX::Content::IShape* shape = shapeOf(rich);
                if (!shape) {
                    // The whole matrix already fixes place, size and rotation, so the stored box
                    // is not used as well.
                    rich->set_Matrix(matrix);
                    return true;
                }
                const bool changed = applyToShape(shape);
                if (!hasBbox)
                    return changed;
            } else if (!hasBbox) {
                return false;
            }
            // The box is measured after applyToShape, so the mapping covers only what offset,
            // scale and angle left open. If the box already matches, the matrix is the identity.
            SX::sx_matrix transform{};
            rich->get_Transform(&transform);
            SX::sx_rect bounds{};
            rich->GetBBox(transform, &bounds);
            rich->ApplyTransformation(rectMappingMatrix(SX::toQRectF(bounds), m_bbox));
            return true;
        },
        false);
}

// The specific forms come first and the box last. A square's geometry put on a highlight has no
// region, for example, so the highlight is transformed until its rectangle fits the stored box.
bool ObjectGeometry::applyToAnnot(SX::PDF::IAnnot* annot, SX::IRefObject* object) const
{
    const int type = annot->get_Type();
    if (isMarkupType(type) && hasRegion && m_region) {
        static_cast<SX::PDF::ITextMarkup*>(annot)->set_Region(m_region);
        return true;
    }
    if (isRectType(type) && hasPos && hasSize) {
        // Same order as readFrom filled them: x, y, width, height.
        annot->set_Rect({matrix.dx, matrix.dy, matrix.m11, matrix.m22});
        return true;
    }
    if (type == SX::PDF::annot_type_line && hasPos && hasSize) {
        static_cast<SX::PDF::ILineAnnot*>(annot)->SetPoints({matrix.dx, matrix.dy}, {matrix.m11, matrix.m22});
        return true;
    }
    if (isVertexType(type) && hasSegments && segments.size() == 1) {
        auto* polygon = static_cast<SX::PDF::IPolygonAnnot*>(annot);
        const QPolygonF& points = segments.first();
        // The annotation's own vertex count bounds the loop and is never changed, so with 4
        // vertices and 6 points the last two points are not used.
        const unsigned count = polygon->get_VertexCount();
        // A shorter polygon leaves the remaining vertices where they are.
        for (unsigned i = 0; i < count && int(i) < points.size(); ++i)
            polygon->SetVertex(i, SX::fromQPointF(points[int(i)]));
        return true;
    }
    if (type == SX::PDF::annot_type_ink && hasSegments) {
        applyToInk(static_cast<SX::PDF::IInk*>(annot), object);
        return true;
    }
    if (!hasBbox)
        return false;
    SX::sx_rect rect{};
    annot->get_Rect(&rect);
    annot->Transform(rectMappingMatrix(SX::toQRectF(rect), m_bbox));
    return true;
}

void ObjectGeometry::applyToInk(SX::PDF::IInk* ink, SX::IRefObject* object) const
{
    // Strokes that are the present ones moved: the engine moves the drawing as it is (its curves,
    // and the point lists as precise as they are).
    ObjectGeometry now;
    QPointF by;
    // The comparison needs the strokes as they are now, hence the fresh read. The shift it finds
    // is applied once to the whole drawing.
    if (now.readFrom(object) && translationOf(now.segments, segments, &by)) {
        if (!by.isNull())
            ink->Transform({1, 0, 0, 1, by.x(), by.y()});
        return;
    }
    // Index 0 is removed until the count, asked anew each time, reaches zero; counting an index up
    // would skip strokes as the rest move down. The points to write are this object's own copy and
    // survive the clearing.
    while (ink->get_SegmentCount() > 0)
        ink->RemoveSegment(0);
    for (const QPolygonF& polygon : segments) {
        std::vector<SX::sx_point> points;
        points.reserve(size_t(polygon.size()));
        for (const QPointF& p : polygon)
            points.push_back(SX::fromQPointF(p));
        ink->AddSegment(points.data(), unsigned(points.size()));
    }
}

bool ObjectGeometry::applyToShape(SX::Content::IShape* shape) const
{
    bool changed = false;
    SX::sx_point offset{};
    shape->GetOffset(&offset);
    // Exact comparison is enough here: numbers that readFrom took from this shape come back bit
    // for bit, and the shape is then left alone.
    if (offset.x != matrix.dx || offset.y != matrix.dy) {
        shape->SetOffset({matrix.dx, matrix.dy});
        changed = true;
    }
    double sx = 0, sy = 0;
    shape->GetScale(&sx, &sy);
    if (sx != matrix.m11 || sy != matrix.m22) {
        shape->SetScale(matrix.m11, matrix.m22);
        changed = true;
    }
    // Lines, arrows and the other open shapes take no angle.
    const int shapeType = shape->get_ShapeType();
    const bool takesAngle = shapeType < 1 || shapeType > 10;
    if (takesAngle && shape->get_Angle() != matrix.m12) {
        shape->set_Angle(matrix.m12);
        changed = true;
    }
    // One Update serves all three setters and is left out when none of them ran.
    if (changed)
        shape->Update();
    return changed;
}

QVariant ObjectGeometry::toVariant() const
{
    // An invalid variant stands for an outline without points; fromVariant turns it back into a
    // reset value.
    if (segmentsAreEmpty())
        return QVariant();
    return QVariant::fromValue(*this);
}

void ObjectGeometry::fromVariant(const QVariant& value)
{
    // The type must match exactly, with no conversion tried.
    if (value.userType() != qMetaTypeId<ObjectGeometry>()) {
        reset();
        return;
    }
    copyValue(value.value<ObjectGeometry>());
}

QString ObjectGeometry::toString() const
{
    // Only flagged parts appear. A square annotation at (10,20), 100 by 50, gives Geom{Pos{10;20},
    // Size{100;50}, Bbox{10;20 100x50}}.
    QStringList parts;
    if (hasPos)
        parts << QStringLiteral("Pos{%1;%2}").arg(num(matrix.dx), num(matrix.dy));
    if (hasSize)
        parts << QStringLiteral("Size{%1;%2}").arg(num(matrix.m11), num(matrix.m22));
    if (hasAngle)
        parts << QStringLiteral("Angle{%1}").arg(num(matrix.m12));
    if (hasRegion)
        parts << SX::Debug::regionToString(m_region);
    if (hasSegments) {
        QStringList polygons;
        for (const QPolygonF& polygon : segments) {
            QStringList points;
            for (const QPointF& p : polygon)
                points << QStringLiteral("%1;%2").arg(num(p.x()), num(p.y()));
            polygons << QStringLiteral("Polygon{%1}").arg(points.join(QStringLiteral(", ")));
        }
        parts << QStringLiteral("Segments{%1}").arg(polygons.join(QStringLiteral(", ")));
    }
    if (hasBbox)
        parts << QStringLiteral("Bbox{%1;%2 %3x%4}").arg(num(m_bbox.x()), num(m_bbox.y()), num(m_bbox.width()), num(m_bbox.height()));
    return QStringLiteral("Geom{%1}").arg(parts.join(QStringLiteral(", ")));
}

bool ObjectGeometry::equals(const AbstractObjectProperty& other) const
{
    // The type test has to come first, as it is what makes the cast below valid.
    if (other.type() != type())
        return false;
    const auto& o = static_cast<const ObjectGeometry&>(other);
    // Matrix entries are compared exactly, points and boxes with the tolerance of Qt's own
    // operators. Regions are compared by pointer, so a copied property matches its source because
    // both hold the same region.
    return hasPos == o.hasPos && hasSize == o.hasSize && hasAngle == o.hasAngle && hasRegion == o.hasRegion &&
           hasSegments == o.hasSegments && hasBbox == o.hasBbox && matrix.m11 == o.matrix.m11 &&
           matrix.m12 == o.matrix.m12 && matrix.m21 == o.matrix.m21 && matrix.m22 == o.matrix.m22 &&
           matrix.dx == o.matrix.dx && matrix.dy == o.matrix.dy && m_region == o.m_region && segments == o.segments &&
           m_bbox == o.m_bbox;
}
