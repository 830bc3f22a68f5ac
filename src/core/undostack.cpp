#include "undostack.h"

#include "docwrapper.h"
#include "shared/logging.h"

#include <QPointer>
#include <utility>

UndoStack::UndoStack(DocWrapper* docWrapper, QObject* parent) : QUndoStack(parent), m_docWrapper(docWrapper)
{
}

// The commands go while the stack is still this class: the engine events of what they release
// (a removed page kept for redo) ask the document for its stack.
UndoStack::~UndoStack()
{
    clear();
}

void UndoStack::attach(AbstractUndoCommand* command)
{
    command->m_undoStack = this;
    // The commands belong to the document, as the stack does.
    command->setParent(parent());
}

void UndoStack::pushCommand(AbstractUndoCommand* command)
{
    if (!command)
        return;
    attach(command);
    const AbstractUndoCommand::CommandType type = command->commandType();
    push(command);
    if (m_docWrapper)
        m_docWrapper->claimEngineChanges();
    emit newCommandAdded(type);
}

void UndoStack::pushMergeableCommand(AbstractUndoCommand* command)
{
    if (!command)
        return;
    attach(command);
    const AbstractUndoCommand::CommandType type = command->commandType();
    // A command merged into its predecessor is deleted by the push.
    QPointer<AbstractUndoCommand> pushed(command);
    push(command);
    if (m_docWrapper)
        m_docWrapper->claimEngineChanges();
    if (pushed && !pushed->isMerged())
        emit newCommandAdded(type);
    else
        qCDebug(lcDocUndo) << "Merged:" << type;
}

MacroScope::MacroScope(UndoStack* stack, const QString& text, bool open) : m_stack(open ? stack : nullptr)
{
    if (m_stack)
        m_stack->beginMacro(text);
}

const QUndoCommand* MacroScope::close()
{
    UndoStack* stack = std::exchange(m_stack, nullptr);
    if (!stack)
        return nullptr;
    stack->endMacro();
    return stack->index() > 0 ? stack->command(stack->index() - 1) : nullptr;
}
