#pragma once
// The undo commands that change one content object through a property: a new property value
// (applied by the command's first redo) and a move or resize the engine has already made with its
// tracker (the first redo only tells the views).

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
    void updateText();

    SX::ObjPtr<SX::IRefObject> m_object;
    ObjectPropertyPtr m_oldValue;
    ObjectPropertyPtr m_newValue;
    bool m_applyOnFirstRedo;
    const char* m_textFormat;
};

class ContentPropertyCommand : public ObjectPropertyCommandBase {
    Q_OBJECT
public:
    ContentPropertyCommand(DocWrapper* doc, unsigned page, SX::IRefObject* object, ObjectPropertyPtr newValue);
    // Repeated point sizes, width-only stroke changes and opacities of one object join.
    bool mergeWith(const QUndoCommand* other) override;
};

class ContentTransformObjectCommand : public ObjectPropertyCommandBase {
    Q_OBJECT
public:
    ContentTransformObjectCommand(DocWrapper* doc, unsigned page, SX::IRefObject* object, ObjectPropertyPtr oldGeometry);
};
