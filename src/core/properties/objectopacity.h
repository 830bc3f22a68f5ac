#pragma once
// The opacity of an object, from 0 (invisible) to 1 (opaque). Every value taken from outside is
// limited to that range. Annotations keep it as their own opacity; content paths in their paints,
// text in its default style's paint, everything else as the object's own opacity.

#include "core/properties/abstractobjectproperty.h"

class ObjectOpacity : public AbstractObjectProperty {
public:
    explicit ObjectOpacity(DocWrapper* doc = nullptr);
    ObjectOpacity(SX::IRefObject* object, DocWrapper* doc);
    ObjectOpacity(double opacity, DocWrapper* doc);
    ObjectOpacity(const ObjectOpacity& other) = default;
    ObjectOpacity& operator=(const ObjectOpacity& other) = default;

    bool isApplicableTo(SX::IRefObject* object) const override;
    bool readFrom(SX::IRefObject* object) override;
    bool applyTo(SX::IRefObject* object) const override;
    void reset() override;
    QVariant toVariant() const override;
    void fromVariant(const QVariant& value) override;
    QString toString() const override;
    bool equals(const AbstractObjectProperty& other) const override;

    // Above 1 gives 1; anything not above 0, NaN included, gives 0.
    static double limited(double value);

    double opacity = 1.0;
};
