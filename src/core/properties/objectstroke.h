#pragma once
// The line of an object: its pen (colour, width, style) with the widths that this kind of object
// accepts and offers. Annotations keep it as their colour and border width, content objects as the
// stroke paint and pen of their vector paths.

#include "core/properties/abstractobjectproperty.h"
#include "core/structures/objectstrokestruct.h"

class ObjectStroke : public AbstractObjectProperty {
public:
    explicit ObjectStroke(DocWrapper* doc = nullptr);
    ObjectStroke(SX::IRefObject* object, DocWrapper* doc);
    ObjectStroke(const ObjectStroke& other) = default;
    ObjectStroke& operator=(const ObjectStroke& other) = default;

    bool isApplicableTo(SX::IRefObject* object) const override;
    bool readFrom(SX::IRefObject* object) override;
    bool applyTo(SX::IRefObject* object) const override;
    void reset() override;
    QVariant toVariant() const override;
    void fromVariant(const QVariant& value) override;
    QString toString() const override;
    // Compares the pens only: the width range and the presets belong to the object's kind.
    bool equals(const AbstractObjectProperty& other) const override;

    // The pen width limited to the range; a range never set (both 0) limits nothing.
    double limitedWidth() const;

    // Only the width differs between the two pens (same brush, same style): such changes made one
    // after the other are one undo step.
    static bool isWidthOnlyChange(const ObjectStroke& before, const ObjectStroke& after);

    ObjectStrokeStruct stroke;
};

// The width range and presets of an object kind (a pen of the per-tool defaults comes with them).
ObjectStrokeStruct strokeForObjectType(quint64 objectType);
