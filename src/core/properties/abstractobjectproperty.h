#pragma once
// One editable aspect of a selected page object (geometry, stroke, ...). A property reads its value
// from an engine object, writes it back where it differs, says whether it exists on an object at
// all, travels as a QVariant and compares with another property of the same kind. Properties are
// made and copied through the factory below and held by QSharedPointer. GUI thread only.

#include <QSharedPointer>
#include <QString>
#include <QVariant>

class DocWrapper;
class QDebug;

namespace SX {
struct IRefObject;
} // namespace SX

class AbstractObjectProperty {
public:
    AbstractObjectProperty(unsigned type, DocWrapper* doc) : docWrapper(doc), m_type(type) {}
    AbstractObjectProperty(const AbstractObjectProperty& other) = default;
    AbstractObjectProperty& operator=(const AbstractObjectProperty& other) = default;
    virtual ~AbstractObjectProperty() = default;

    // Whether this kind of property exists on the object; false for null.
    virtual bool isApplicableTo(SX::IRefObject* object) const = 0;
    // Resets, then reads the value when applicable; answers isSet.
    virtual bool readFrom(SX::IRefObject* object) = 0;
    // Writes what differs from the object's value; true when something was written.
    virtual bool applyTo(SX::IRefObject* object) const = 0;
    virtual void reset() = 0;
    virtual QVariant toVariant() const = 0;
    // Takes a convertible value, else resets; never sets isSet.
    virtual void fromVariant(const QVariant& value) = 0;
    virtual QString toString() const = 0;
    virtual bool equals(const AbstractObjectProperty& other) const = 0;

    unsigned type() const { return m_type; }
    bool isSet() const { return m_isSet; }
    void setIsSet(bool set) { m_isSet = set; }

    DocWrapper* docWrapper = nullptr;

private:
    unsigned m_type = 0;
    bool m_isSet = false;
};

using ObjectPropertyPtr = QSharedPointer<AbstractObjectProperty>;

// A property of the type id with its default value; null for ids without a property class.
ObjectPropertyPtr createObjectProperty(int type, DocWrapper* doc);
ObjectPropertyPtr createObjectPropertyFromVariant(int type, DocWrapper* doc, const QVariant& value);
ObjectPropertyPtr createObjectPropertyFromObject(int type, DocWrapper* doc, SX::IRefObject* object);
// An independent copy of the same class; null for a null property.
ObjectPropertyPtr cloneObjectProperty(const ObjectPropertyPtr& property);
// Whether a later change of the same property of the same object joins the undo step that changed
// it from oldValue to newValue: point sizes (both values only a point size), width-only stroke
// changes and opacities do.
bool isMergeablePropertyChange(const ObjectPropertyPtr& oldValue, const ObjectPropertyPtr& newValue);

QDebug operator<<(QDebug debug, const AbstractObjectProperty& property);
