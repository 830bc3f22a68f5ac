#include "core/undocommands/objectcommands.h"

#include "shared/enums.h"

#include "core/abstracttoolmode.h"
#include "core/docwrapper.h"
#include "core/models/annotsmodel.h"
#include "core/properties/propertyobjects.h"
#include "core/undocommands/contentcommands.h"
#include "core/toolmodesprovider.h"
#include "core/undostack.h"
#include "sx/sxconvert.h"
#include "sx/sxexceptions.h"

#include <sx/sxpdf.h>

ObjectPropertyCommandBase::ObjectPropertyCommandBase(CommandType type, DocWrapper* doc, unsigned page, SX::IRefObject* object,
                                                     Change change, ObjectPropertyPtr value, const char* text)
    : AbstractUndoCommand(type, doc, page)
    , m_applyOnFirstRedo(change == NewValue)
{
    if (object)
        object->AddRef();
    m_object = object;
    if (change == NewValue) {
        m_oldValue = value ? createObjectPropertyFromObject(int(value->type()), doc, object) : nullptr;
        m_newValue = std::move(value);
    } else {
        m_oldValue = std::move(value);
        m_newValue = createObjectPropertyFromObject(Enums::Geometry, doc, object);
    }
    setText(QString::fromLatin1(text).arg(m_oldValue ? m_oldValue->toString() : QString(),
                                          m_newValue ? m_newValue->toString() : QString()));
}

void ObjectPropertyCommandBase::redo()
{
    beginRedo();
    if (!isFirstRedo() || m_applyOnFirstRedo)
        apply(m_newValue, false);
    else
        apply(nullptr, false);
    endRedo();
}

void ObjectPropertyCommandBase::undo()
{
    beginUndo();
    apply(m_oldValue, true);
    endUndo();
}

void ObjectPropertyCommandBase::apply(const ObjectPropertyPtr& value, bool)
{
    SX::IRefObject* object = m_object.get();
    DocWrapper* doc = docWrapper();
    if (!object || !doc)
        return;
    SX::PDF::IAnnot* annot = SX::guarded(QStringLiteral("get_ObjectKind()"), [object] { return PropertyObjects::asAnnot(object); }, nullptr);
    if (value) {
        value->applyTo(object);
        if (annot)
            SX::guarded(QStringLiteral("sxAnnot->ResetAppearance()"), [annot] { annot->ResetAppearance(); });
    }
    const unsigned type = m_newValue ? m_newValue->type() : 0;
    ToolModesProvider* tools = doc->toolModesProvider();
    if (AbstractToolMode* tool = tools ? tools->currentTool() : nullptr) {
        tool->invalidateSelectedObjectProperty(object, Enums::ObjectPropertyType(type), true);
        tool->updateTrackerStyle();
    }
    if (annot) {
        if (auto* model = qobject_cast<AnnotsModel*>(doc->annotsModel()))
            model->onIAnnotModified(pageIndex(), annot);
    }
    doc->invalidateViewer(true, annot != nullptr);
}

AnnotPropertyCommand::AnnotPropertyCommand(DocWrapper* doc, unsigned page, SX::IRefObject* annot, ObjectPropertyPtr newValue)
    : ObjectPropertyCommandBase(AnnotPropertyChange, doc, page, annot, NewValue, std::move(newValue), "Annots: Change property from %1 to %2")
{
}

AnnotTransformObjectCommand::AnnotTransformObjectCommand(DocWrapper* doc, unsigned page, SX::IRefObject* annot, ObjectPropertyPtr oldGeometry)
    : ObjectPropertyCommandBase(AnnotTransformObject, doc, page, annot, Transformed, std::move(oldGeometry), "Annots: Transform object from %1 to %2")
{
}

namespace {

int kindOf(SX::IRefObject* object)
{
    return object ? SX::guarded(QStringLiteral("get_ObjectKind()"), [object] { return object->get_ObjectKind(); }, 0) : 0;
}

} // namespace

void UndoStack::pushPropertyCommand(unsigned int pageIndex, SX::IRefObject* object, const ObjectPropertyPtr& property)
{
    const int kind = kindOf(object);
    if (kind == SX::object_kind_annot)
        pushMergeableCommand(new AnnotPropertyCommand(docWrapper(), pageIndex, object, property));
    else if (kind == SX::object_kind_content)
        pushMergeableCommand(new ContentPropertyCommand(docWrapper(), pageIndex, static_cast<SX::Content::IObjectTrunk*>(object), property));
}

void UndoStack::pushTransformCommand(unsigned int pageIndex, SX::IRefObject* object, const ObjectPropertyPtr& geometryBefore)
{
    const int kind = kindOf(object);
    if (kind == SX::object_kind_annot)
        pushCommand(new AnnotTransformObjectCommand(docWrapper(), pageIndex, object, geometryBefore));
    else if (kind == SX::object_kind_content)
        pushCommand(new ContentTransformObjectCommand(docWrapper(), pageIndex, static_cast<SX::Content::IObjectTrunk*>(object), geometryBefore));
}
