/*
 * Makes property objects from a type number and copies, prints and compares them through their
 * shared base. The two filling factories get an empty property from createObjectProperty and then
 * let it read its own value, while cloning picks the class from the property's own type(). A null
 * pointer stands for a type without a class here, and callers have to test for it. The functions
 * keep no state between calls.
 */
#include "core/properties/abstractobjectproperty.h"

#include "core/properties/annottexts.h"
#include "core/properties/charformatproperty.h"
#include "core/properties/objectarrangement.h"
#include "core/properties/objectfill.h"
#include "core/properties/objectgeometry.h"
#include "core/properties/objectopacity.h"
#include "core/properties/objectstroke.h"
#include "shared/enums.h"

#include <QDebug>

ObjectPropertyPtr createObjectProperty(int type, DocWrapper* doc)
{
    switch (type) {
    case Enums::CharFormat:
        return QSharedPointer<ObjectCharFormat>::create(doc);
    case Enums::Geometry:
        return QSharedPointer<ObjectGeometry>::create(doc);
    case Enums::Stroke:
        return QSharedPointer<ObjectStroke>::create(doc);
    case Enums::Fill:
        return QSharedPointer<ObjectFill>::create(doc);
    case Enums::Opacity:
        return QSharedPointer<ObjectOpacity>::create(doc);
    case Enums::Arrangement:
        return QSharedPointer<ObjectArrangement>::create(doc);
    case Enums::AnnotAuthor:
        return QSharedPointer<AnnotAuthor>::create(doc);
    case Enums::AnnotDescription:
        return QSharedPointer<AnnotDescription>::create(doc);
    default:
        return {};
    }
}

// An unknown type gives null and value goes unread.
ObjectPropertyPtr createObjectPropertyFromVariant(int type, DocWrapper* doc, const QVariant& value)
{
    ObjectPropertyPtr property = createObjectProperty(type, doc);
    if (property)
        property->fromVariant(value);
    return property;
}

ObjectPropertyPtr createObjectPropertyFromObject(int type, DocWrapper* doc, SX::IRefObject* object)
{
    ObjectPropertyPtr property = createObjectProperty(type, doc);
    if (property)
        property->readFrom(object);
    return property;
}

// The copy is made through the concrete class, since copying through the base would lose the
// derived part. The casts are unchecked, so type() must name the object's real class; a new
// property type needs a case both here and in createObjectProperty.
ObjectPropertyPtr cloneObjectProperty(const ObjectPropertyPtr& property)
{
    if (!property)
        return {};
    switch (property->type()) {
    case Enums::CharFormat:
        return QSharedPointer<ObjectCharFormat>::create(static_cast<const ObjectCharFormat&>(*property));
    case Enums::Geometry:
        return QSharedPointer<ObjectGeometry>::create(static_cast<const ObjectGeometry&>(*property));
    case Enums::Stroke:
        return QSharedPointer<ObjectStroke>::create(static_cast<const ObjectStroke&>(*property));
    case Enums::Fill:
        return QSharedPointer<ObjectFill>::create(static_cast<const ObjectFill&>(*property));
    case Enums::Opacity:
        return QSharedPointer<ObjectOpacity>::create(static_cast<const ObjectOpacity&>(*property));
    case Enums::Arrangement:
        return QSharedPointer<ObjectArrangement>::create(static_cast<const ObjectArrangement&>(*property));
    case Enums::AnnotAuthor:
        return QSharedPointer<AnnotAuthor>::create(static_cast<const AnnotAuthor&>(*property));
    case Enums::AnnotDescription:
        return QSharedPointer<AnnotDescription>::create(static_cast<const AnnotDescription&>(*property));
    default:
        return {};
    }
}

QDebug operator<<(QDebug debug, const AbstractObjectProperty& property)
{
    // Puts the caller's quoting and spacing settings back on return.
    QDebugStateSaver saver(debug);
    debug.noquote().nospace() << property.toString();
    return debug;
}

// Tells whether two values are close enough in kind to count as one running change. Character
// formats must both hold a point size only: size 12 then size 14 merges, size 12 then bold does
// not. Opacity values merge whatever they are.
bool isMergeablePropertyChange(const ObjectPropertyPtr& oldValue, const ObjectPropertyPtr& newValue)
{
    // The null tests come first because type() is read through both pointers; equal types also
    // make the casts below valid.
    if (!oldValue || !newValue || oldValue->type() != newValue->type())
        return false;
    switch (newValue->type()) {
    case Enums::CharFormat:
        return static_cast<const ObjectCharFormat&>(*newValue).format.isOnlyPointSize() &&
               static_cast<const ObjectCharFormat&>(*oldValue).format.isOnlyPointSize();
    case Enums::Stroke:
        return ObjectStroke::isWidthOnlyChange(static_cast<const ObjectStroke&>(*oldValue), static_cast<const ObjectStroke&>(*newValue));
    case Enums::Opacity: return true;
    default: return false;
    }
}
