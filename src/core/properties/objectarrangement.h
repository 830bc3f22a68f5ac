#pragma once
// The place of a page-content object in the stacking order of its collection. The value keeps the
// collection's size when it was read: once objects were added or removed it no longer applies.

#include "core/properties/abstractobjectproperty.h"
#include "core/structures/arrangementstruct.h"

class ObjectArrangement : public AbstractObjectProperty {
public:
    explicit ObjectArrangement(DocWrapper* doc = nullptr);
    ObjectArrangement(const ObjectArrangement& other) = default;
    ObjectArrangement& operator=(const ObjectArrangement& other) = default;

    bool isApplicableTo(SX::IRefObject* object) const override;
    bool readFrom(SX::IRefObject* object) override;
    // Moves the object to index; true only when it moved.
    bool applyTo(SX::IRefObject* object) const override;
    void reset() override;
    QVariant toVariant() const override;
    void fromVariant(const QVariant& value) override;
    QString toString() const override;
    bool equals(const AbstractObjectProperty& other) const override;

    ArrangementStruct arrangement;
};
