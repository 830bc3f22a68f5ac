#pragma once
// Where an object is and what shape it has. Each part has its own has-flag, since object kinds have
// different parts: the position is (dx, dy) of the matrix, the size (m11, m22) (a line's end
// point), the angle m12; content objects that are not shapes keep their whole matrix. Text markup
// keeps its quads region (one engine reference per holder), polygons, polylines and ink their
// vertex lists; every object its bounding box in page coordinates, the fallback when nothing
// more specific can be written.

#include "core/properties/abstractobjectproperty.h"

#include <sx/sxbase.h>

#include <QMetaType>
#include <QPolygonF>
#include <QRectF>
#include <QVector>

namespace SX {
namespace Content {
struct IShape;
} // namespace Content
namespace Graphics {
struct IRegion;
} // namespace Graphics
namespace PDF {
struct IAnnot;
struct IInk;
} // namespace PDF
} // namespace SX

class ObjectGeometry : public AbstractObjectProperty {
public:
    explicit ObjectGeometry(DocWrapper* doc = nullptr);
    ObjectGeometry(SX::IRefObject* object, DocWrapper* doc);
    ObjectGeometry(const ObjectGeometry& other);
    ObjectGeometry& operator=(const ObjectGeometry& other);
    ~ObjectGeometry() override;

    bool isApplicableTo(SX::IRefObject* object) const override;
    bool readFrom(SX::IRefObject* object) override;
    bool applyTo(SX::IRefObject* object) const override;
    void reset() override;
    QVariant toVariant() const override;
    void fromVariant(const QVariant& value) override;
    QString toString() const override;
    bool equals(const AbstractObjectProperty& other) const override;

    QRectF bbox() const { return m_bbox; }
    void setBbox(const QRectF& bbox);
    bool segmentsAreEmpty() const;

    bool hasPos = false;
    bool hasSize = false;
    bool hasAngle = false;
    bool hasRegion = false;
    bool hasSegments = false;
    bool hasBbox = false;
    SX::sx_matrix matrix{0, 0, 0, 0, 0, 0};
    QVector<QPolygonF> segments;

    SX::Graphics::IRegion* region() const { return m_region; }
    // Takes its own reference to region.
    void setRegion(SX::Graphics::IRegion* region);

private:
    void copyValue(const ObjectGeometry& other);
    bool applyToAnnot(SX::PDF::IAnnot* annot, SX::IRefObject* object) const;
    // Ink strokes moved as a whole, or written anew.
    void applyToInk(SX::PDF::IInk* ink, SX::IRefObject* object) const;
    // A shape's offset, scale and angle; false when it already had them.
    bool applyToShape(SX::Content::IShape* shape) const;

    SX::Graphics::IRegion* m_region = nullptr;
    QRectF m_bbox;
};

Q_DECLARE_METATYPE(ObjectGeometry)

// The scale-and-move matrix that maps current onto target; an axis of size 0 keeps scale 1.
SX::sx_matrix rectMappingMatrix(const QRectF& current, const QRectF& target);
