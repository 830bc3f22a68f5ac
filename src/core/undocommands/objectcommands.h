#pragma once
// The undo commands that change one annotation through a property: a new property value (applied
// by the command's first redo) and a move or resize the engine has already made with its tracker
// (the first redo only tells the views). Content objects have their own (contentcommands.h).

#include "core/properties/abstractobjectproperty.h"
#include "core/undocommands/abstractundocommand.h"
#include "sx/sxptr.h"

#include <sx/sxbase.h>

class ObjectPropertyCommandBase : public AbstractUndoCommand {
    Q_OBJECT
public:
    enum Change {
        NewValue,  // value is the new one, applied by the first redo
        Transformed // value is the geometry before the engine's move or resize, already made
    };
    // text has %1 for the old value and %2 for the new one.
    ObjectPropertyCommandBase(CommandType type, DocWrapper* doc, unsigned page, SX::IRefObject* object, Change change,
                              ObjectPropertyPtr value, const char* text);

    void redo() override;
    void undo() override;

    SX::IRefObject* object() const { return m_object.get(); }

protected:
    // Writes value to the object and tells the selection, the lists and the viewer.
    virtual void apply(const ObjectPropertyPtr& value, bool undoing);

    SX::ObjPtr<SX::IRefObject> m_object;
    ObjectPropertyPtr m_oldValue;
    ObjectPropertyPtr m_newValue;
    bool m_applyOnFirstRedo;
};

class AnnotPropertyCommand : public ObjectPropertyCommandBase {
    Q_OBJECT
public:
    AnnotPropertyCommand(DocWrapper* doc, unsigned page, SX::IRefObject* annot, ObjectPropertyPtr newValue);
};

// The annotation has its new geometry already; oldGeometry is the one before the change.
class AnnotTransformObjectCommand : public ObjectPropertyCommandBase {
    Q_OBJECT
public:
    AnnotTransformObjectCommand(DocWrapper* doc, unsigned page, SX::IRefObject* annot, ObjectPropertyPtr oldGeometry);
};
