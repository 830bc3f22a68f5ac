#pragma once
// The fill of an object as a brush: the colour of notes and highlights, the interior colour of
// squares, circles and polygons, the fill paint of content paths.

#include "core/properties/abstractobjectproperty.h"

#include <QBrush>

class ObjectFill : public AbstractObjectProperty {
public:
    explicit ObjectFill(DocWrapper* doc = nullptr);
    ObjectFill(SX::IRefObject* object, DocWrapper* doc);
    ObjectFill(const QBrush& brush, DocWrapper* doc);
    ObjectFill(const ObjectFill& other) = default;
    ObjectFill& operator=(const ObjectFill& other) = default;

    bool isApplicableTo(SX::IRefObject* object) const override;
    bool readFrom(SX::IRefObject* object) override;
    bool applyTo(SX::IRefObject* object) const override;
    void reset() override;
    QVariant toVariant() const override;
    void fromVariant(const QVariant& value) override;
    QString toString() const override;
    bool equals(const AbstractObjectProperty& other) const override;

    QBrush brush;
};
