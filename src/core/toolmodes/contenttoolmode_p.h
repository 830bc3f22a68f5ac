/*
 * Lets callers ask what a content object is without testing for null or handling engine errors
 * themselves. Each helper takes null and answers null, 0 or false, and gives the same kind of
 * answer as the fallback of its guarded call. Calls can therefore be chained, but "no object" and
 * "read failed" look alike to the caller.
 */
#pragma once
// Guarded reads of content objects shared by the content tool mode's source files.

#include "core/properties/propertyobjects.h"
#include "sx/sxexceptions.h"
#include "sx/sxobjecttypes.h"

#include <sx/sxcontent.h>
#include <sx/sxenums.h>

#include <QtGlobal>

namespace ContentToolModeDetail {

// The kind is read first, since the downcast itself would accept an object of any kind.
inline SX::Content::IObjectTrunk* asTrunk(SX::IRefObject* object)
{
    const int kind = object ? SX::guarded(QStringLiteral("get_ObjectKind()"), [object] { return object->get_ObjectKind(); }, 0) : 0;
    return kind == SX::object_kind_content ? static_cast<SX::Content::IObjectTrunk*>(object) : nullptr;
}

inline quint64 objectTypeOf(SX::IRefObject* object)
{
    return object ? SX::guarded(QStringLiteral("SX::ObjectTypes::objectType()"), [object] { return SX::ObjectTypes::objectType(object); },
                                quint64(0))
                  : 0;
}

inline bool isTextObject(SX::IRefObject* object)
{
    return objectTypeOf(object) == SX::ObjectTypes::ContentText;
}

inline SX::Content::IRichObject* richObjectOf(SX::IRefObject* object)
{
    return object ? SX::guarded(QStringLiteral("sxObjTrunk->GetTargetObject()"), [object] { return PropertyObjects::asRichObject(object); },
                                nullptr)
                  : nullptr;
}

inline bool exists(SX::Content::IObjectTrunk* trunk)
{
    return trunk && SX::guarded(QStringLiteral("sxObjTrunk->Exists()"), [trunk] { return trunk->Exists(); }, false);
}

} // namespace ContentToolModeDetail
