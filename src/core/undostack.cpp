#include "undostack.h"

#include "shared/logging.h"

#include <QPointer>

UndoStack::UndoStack(DocWrapper* docWrapper, QObject* parent) : QUndoStack(parent), m_docWrapper(docWrapper)
{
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
    if (pushed && !pushed->isMerged())
        emit newCommandAdded(type);
    else
        qCDebug(lcDocUndo) << "Merged:" << type;
}
