#include "core/undocommands/objectcommands.h"

#include "shared/enums.h"

#include "core/abstracttoolmode.h"
#include "core/docwrapper.h"
#include "core/properties/charformatproperty.h"
#include "core/properties/propertyobjects.h"
#include "core/toolmodesprovider.h"
#include "core/undocommands/annotcommands.h"
#include "core/undostack.h"
#include "sx/sxconvert.h"
#include "sx/sxexceptions.h"
#include "sx/sxobjecttypes.h"

#include <sx/sxcontent.h>
#include <sx/sxpdf.h>

ObjectPropertyCommandBase::ObjectPropertyCommandBase(CommandType type, DocWrapper* doc, unsigned page, SX::IRefObject* object,
                                                     Change change, ObjectPropertyPtr value, const char* text)
    : AbstractUndoCommand(type, doc, page)
    , m_applyOnFirstRedo(change == NewValue)
    , m_textFormat(text)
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
    updateText();
}

void ObjectPropertyCommandBase::updateText()
{
    setText(QString::fromLatin1(m_textFormat)
                .arg(m_oldValue ? m_oldValue->toString() : QString(), m_newValue ? m_newValue->toString() : QString()));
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

void ObjectPropertyCommandBase::apply(const ObjectPropertyPtr& value, bool undoing)
{
    SX::IRefObject* object = m_object.get();
    DocWrapper* doc = docWrapper();
    if (!object || !doc)
        return;
    if (value)
        SX::guarded(QStringLiteral("AbstractObjectProperty::applyTo()"), [&] { value->applyTo(object); });
    const int type = m_newValue ? int(m_newValue->type()) : 0;
    const bool geometry = !m_applyOnFirstRedo;
    refreshSelectionProperty(object, type, !geometry && (undoing || !isFirstRedo()));
    // A later redo and every undo show the changed object selected.
    if (undoing || !isFirstRedo())
        doc->switchToSelectContentMode(pageIndex(), static_cast<SX::Content::IObjectTrunk*>(object));
    if (AbstractToolMode* tool = currentToolMode())
        tool->updateTrackerStyle();
    updateViews(true, false, true);
}

ContentPropertyCommand::ContentPropertyCommand(DocWrapper* doc, unsigned page, SX::IRefObject* object, ObjectPropertyPtr newValue)
    : ObjectPropertyCommandBase(ContentPropertyChange, doc, page, object, NewValue, std::move(newValue), "Content: Change property from %1 to %2")
{
}

bool ContentPropertyCommand::mergeWith(const QUndoCommand* other)
{
    const auto* newer = dynamic_cast<const ContentPropertyCommand*>(other);
    if (!newer || newer->id() != id() || !m_oldValue || !m_newValue || !newer->m_newValue ||
        newer->m_newValue->type() != m_newValue->type())
        return false;
    SX::IRefObject* a = object();
    SX::IRefObject* b = newer->object();
    if (!SX::guarded(QStringLiteral("SX::isSameObject()"), [a, b] { return SX::isSameObject(a, b); }, false))
        return false;
    // A new range of the text is a new step.
    if (m_newValue->type() == Enums::CharFormat &&
        static_cast<const ObjectCharFormat&>(*newer->m_newValue).range() != static_cast<const ObjectCharFormat&>(*m_newValue).range())
        return false;
    if (!isMergeablePropertyChange(m_oldValue, m_newValue))
        return false;
    m_newValue = createObjectPropertyFromVariant(int(m_newValue->type()), docWrapper(), newer->m_newValue->toVariant());
    updateText();
    setMerged();
    return true;
}

ContentTransformObjectCommand::ContentTransformObjectCommand(DocWrapper* doc, unsigned page, SX::IRefObject* object, ObjectPropertyPtr oldGeometry)
    : ObjectPropertyCommandBase(ContentTransformObject, doc, page, object, Transformed, std::move(oldGeometry),
                                "Content: Transform object from %1 to %2")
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
        pushMergeableCommand(new AnnotPropertyCommand(docWrapper(), pageIndex, static_cast<SX::PDF::IAnnot*>(object), property));
    else if (kind == SX::object_kind_content)
        pushMergeableCommand(new ContentPropertyCommand(docWrapper(), pageIndex, object, property));
}

void UndoStack::pushTransformCommand(unsigned int pageIndex, SX::IRefObject* object, const ObjectPropertyPtr& geometryBefore)
{
    const int kind = kindOf(object);
    if (kind == SX::object_kind_annot)
        pushCommand(new AnnotTransformObjectCommand(docWrapper(), pageIndex, static_cast<SX::PDF::IAnnot*>(object), geometryBefore));
    else if (kind == SX::object_kind_content)
        pushCommand(new ContentTransformObjectCommand(docWrapper(), pageIndex, object, geometryBefore));
}
