#pragma once
// The undo stack of one document. Commands are built only by its push operations, which announce
// every change that becomes a new entry, and it carries the flag that is set while a command runs.

#include "core/properties/abstractobjectproperty.h"
#include "core/undocommands/abstractundocommand.h"

#include <QUndoStack>

class DocWrapper;

namespace SX {
struct IRefObject;
} // namespace SX

class UndoStack : public QUndoStack {
    Q_OBJECT

public:
    // DocWrapper::init passes the document twice: as the commands' document and as the parent.
    UndoStack(DocWrapper* docWrapper, QObject* parent);
    ~UndoStack() override;

    DocWrapper* docWrapper() const { return m_docWrapper; }

    // True while one of this stack's commands runs its redo or undo.
    bool isCommandRunning() const { return m_commandRunning; }
    void setCommandRunning(bool running) { m_commandRunning = running; }

    // Page commands (defined with the commands). Copy and create insert the page before the push.
    void pushPageCreateCommand(unsigned int pageIndex);
    void pushPageRemoveCommand(unsigned int pageIndex);
    void pushPageCopyCommand(unsigned int sourcePage, unsigned int targetPage);
    void pushPageMoveCommand(unsigned int sourcePage, unsigned int targetPage);
    void pushPageRotateCommand(unsigned int pageIndex, int rotation);

    // Annotation commands (defined with the commands); objects that are no annotation push nothing.
    // The annotation of a create command is on its page already; the text edits are in the
    // engine's editor already and merge into word-sized steps.
    void pushAnnotCreateObjectCommand(unsigned int pageIndex, SX::IRefObject* annot);
    void pushAnnotRemoveObjectCommand(unsigned int pageIndex, SX::IRefObject* annot);
    void pushAnnotTextInsert(unsigned int pageIndex, SX::IRefObject* annot, unsigned int position, const QString& text);
    void pushAnnotTextRemoveForward(unsigned int pageIndex, SX::IRefObject* annot, unsigned int position, const QString& text);
    void pushAnnotTextRemoveBackward(unsigned int pageIndex, SX::IRefObject* annot, unsigned int position, const QString& text);
    // A selection typed over, one step: removed as the removal of that direction would be, then
    // inserted put at its start.
    void pushAnnotTextReplace(unsigned int pageIndex, SX::IRefObject* annot, unsigned int position, const QString& removed,
                              bool forward, const QString& inserted);
    void pushAnnotTextObjectRemove(unsigned int pageIndex, SX::IRefObject* annot);

    // Object commands (defined with the commands), by the object's kind: annotation or content
    // object; objects of other kinds push nothing. The property command applies the value; the
    // transform command records a geometry change the engine has made already.
    void pushPropertyCommand(unsigned int pageIndex, SX::IRefObject* object, const ObjectPropertyPtr& property);
    void pushTransformCommand(unsigned int pageIndex, SX::IRefObject* object, const ObjectPropertyPtr& geometryBefore);

    // Content commands (defined with them), for content objects (engine kind 45) only. Create records
    // an object the caller has made; the text operations record what the engine's editor did.
    void pushContentCreateObjectCommand(unsigned int pageIndex, SX::IRefObject* object);
    void pushContentRemoveObjectCommand(unsigned int pageIndex, SX::IRefObject* object);
    void pushContentTextInsert(unsigned int pageIndex, SX::IRefObject* object, unsigned int position, const QString& text);
    void pushContentTextRemoveForward(unsigned int pageIndex, SX::IRefObject* object, unsigned int position, const QString& text);
    void pushContentTextRemoveBackward(unsigned int pageIndex, SX::IRefObject* object, unsigned int position, const QString& text);
    void pushContentTextReplace(unsigned int pageIndex, SX::IRefObject* object, unsigned int position, const QString& removed,
                                bool forward, const QString& inserted);
    void pushContentTextObjectRemove(unsigned int pageIndex, SX::IRefObject* object);

signals:
    void newCommandAdded(AbstractUndoCommand::CommandType commandType);

protected:
    // The typed push operations end in one of these two; the stack takes the command over.
    // A command that cannot merge: it is announced after every push.
    void pushCommand(AbstractUndoCommand* command);
    // A command that may merge into the entry on top: announced only when it is still an entry of
    // its own after the push.
    void pushMergeableCommand(AbstractUndoCommand* command);

private:
    void attach(AbstractUndoCommand* command);

    DocWrapper* m_docWrapper;
    bool m_commandRunning = false;
};

// Opens a macro and closes it however the scope ends. Without a stack, or when open is false (a single
// command needs no macro around it), it does nothing.
class MacroScope {
public:
    MacroScope(UndoStack* stack, const QString& text, bool open = true);
    ~MacroScope() { close(); }
    MacroScope(const MacroScope&) = delete;
    MacroScope& operator=(const MacroScope&) = delete;

    // Closes the macro now; answers the entry it became, or null when none was opened.
    const QUndoCommand* close();

private:
    UndoStack* m_stack;
};
