/*
 * Reads an object's index within its parent collection together with the collection's size, and
 * moves the object back to such an index. The size acts as a check: applyTo moves nothing if the
 * collection now holds another number of objects. Both directions need a parent, so an object
 * outside a collection has no arrangement.
 */
#include "core/properties/objectarrangement.h"

#include "core/properties/propertyobjects.h"
#include "shared/enums.h"
#include "sx/sxexceptions.h"

using namespace PropertyObjects;

namespace {

// Runs during static initialisation, so the type is registered under its name without an explicit
// call; the constant exists only to trigger it.
const int registered = qRegisterMetaType<ArrangementStruct>("ArrangementStruct");

} // namespace

ObjectArrangement::ObjectArrangement(DocWrapper* doc) : AbstractObjectProperty(Enums::Arrangement, doc)
{
    reset();
}

void ObjectArrangement::reset()
{
    arrangement = ArrangementStruct();
    setIsSet(false);
}

bool ObjectArrangement::isApplicableTo(SX::IRefObject* object) const
{
    return SX::guarded(QStringLiteral("ObjectArrangement::isApplicableTo"),
                       [object] {
                           SX::Content::IRichObject* rich = asRichObject(object);
                           return rich && rich->get_Parent();
                       },
                       false);
}

bool ObjectArrangement::readFrom(SX::IRefObject* object)
{
    reset();
    if (!isApplicableTo(object))
        return false;
    SX::guarded(QStringLiteral("ObjectArrangement::readFrom"), [&] {
        SX::Content::IRichObject* rich = asRichObject(object);
        SX::Content::IRichObjectCollection* parent = rich->get_Parent();
        // A negative "not found" answer turns into a huge unsigned number, so the test against
        // count below rejects it and the property stays unset.
        const quint32 index = quint32(parent->IndexOf(rich));
        const quint32 count = parent->get_Count();
        if (index < count) {
            arrangement = {index, count};
            setIsSet(true);
        }
    });
    return isSet();
}

bool ObjectArrangement::applyTo(SX::IRefObject* object) const
{
    if (!isApplicableTo(object))
        return false;
    SX::Content::IRichObjectCollection* parent = nullptr;
    quint32 current = 0;
    const bool read = SX::guarded(QStringLiteral("ObjectArrangement::applyTo"), [&] {
        SX::Content::IRichObject* rich = asRichObject(object);
        parent = rich->get_Parent();
        current = quint32(parent->IndexOf(rich));
        // A place read before objects were added or removed means another place now.
        if (parent->get_Count() != arrangement.count)
            parent = nullptr;
    });
    // An index equal to count is let through, but the current place must be below it. With a count
    // of 5, an object at 3 and index 0, the call becomes Move(3, 0); at index 3 nothing happens
    // and the answer is false.
    if (!read || !parent || arrangement.index > arrangement.count || current >= arrangement.count ||
        current == arrangement.index)
        return false;
    // The callback returns nothing, so the answer here is whether Move completed.
    return SX::guarded(QStringLiteral("ObjectArrangement::applyTo: sxRichCollection->Move"),
                       [&] { parent->Move(current, arrangement.index); });
}

QVariant ObjectArrangement::toVariant() const
{
    return QVariant::fromValue(arrangement);
}

void ObjectArrangement::fromVariant(const QVariant& value)
{
    if (!value.canConvert<ArrangementStruct>()) {
        reset();
        return;
    }
    arrangement = value.value<ArrangementStruct>();
}

QString ObjectArrangement::toString() const
{
    return QStringLiteral("Arrangement{%1 of %2}").arg(arrangement.index).arg(arrangement.count);
}

bool ObjectArrangement::equals(const AbstractObjectProperty& other) const
{
    // Both numbers count: index 2 of 5 and index 2 of 6 are different values.
    return other.type() == type() && static_cast<const ObjectArrangement&>(other).arrangement == arrangement;
}
