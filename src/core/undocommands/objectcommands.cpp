// The undo stack's entry points for a property change or a tracker move of any selected object: each
// kind of object has its own commands.
#include "core/undocommands/annotcommands.h"
#include "core/undocommands/contentcommands.h"
#include "core/undostack.h"
#include "sx/sxexceptions.h"
#include "sx/sxobjecttypes.h"

#include <sx/sxcontent.h>
#include <sx/sxpdf.h>

namespace {

// Gives 0 both for a null object and for a kind that cannot be read, so the push functions can
// compare the result without checks of their own.
int kindOf(SX::IRefObject* object)
{
    return object ? SX::guarded(QStringLiteral("get_ObjectKind()"), [object] { return object->get_ObjectKind(); }, 0) : 0;
}

} // namespace

// The kind read from the object decides the cast: static_cast checks nothing at run time, so each
// branch must cast to the interface of the kind it has just tested. An object of neither kind
// pushes nothing.
void UndoStack::pushPropertyCommand(unsigned int pageIndex, SX::IRefObject* object, const ObjectPropertyPtr& property)
{
    const int kind = kindOf(object);
    if (kind == SX::object_kind_annot)
        pushMergeableCommand(new AnnotPropertyCommand(docWrapper(), pageIndex, static_cast<SX::PDF::IAnnot*>(object), property));
    else if (kind == SX::object_kind_content)
        pushMergeableCommand(new ContentPropertyCommand(docWrapper(), pageIndex, static_cast<SX::Content::IObjectTrunk*>(object), property));
}

// Expects the object to be moved already: geometryBefore is where it was, and serves as the value
// undo goes back to.
void UndoStack::pushTransformCommand(unsigned int pageIndex, SX::IRefObject* object, const ObjectPropertyPtr& geometryBefore)
{
    const int kind = kindOf(object);
    if (kind == SX::object_kind_annot)
        pushCommand(new AnnotTransformObjectCommand(docWrapper(), pageIndex, static_cast<SX::PDF::IAnnot*>(object), geometryBefore));
    else if (kind == SX::object_kind_content)
        pushCommand(new ContentTransformObjectCommand(docWrapper(), pageIndex, static_cast<SX::Content::IObjectTrunk*>(object), geometryBefore));
}
