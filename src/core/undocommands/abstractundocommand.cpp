#include "abstractundocommand.h"

#include "core/undostack.h"

AbstractUndoCommand::AbstractUndoCommand(CommandType type, DocWrapper* doc, unsigned int pageIndex)
    : m_commandType(type), m_docWrapper(doc), m_pageIndex(pageIndex)
{
}

AbstractUndoCommand::~AbstractUndoCommand() = default;

int AbstractUndoCommand::id() const
{
    return m_commandType;
}

void AbstractUndoCommand::setText(const QString& text)
{
    m_textSet = true;
    QUndoCommand::setText(text);
}

void AbstractUndoCommand::beginRedo()
{
    setRunning(true);
}

void AbstractUndoCommand::endRedo()
{
    setRunning(false);
    m_redone = true;
    m_firstRedo = false;
}

void AbstractUndoCommand::beginUndo()
{
    setRunning(true);
}

void AbstractUndoCommand::endUndo()
{
    setRunning(false);
    m_redone = false;
}

void AbstractUndoCommand::setRunning(bool running)
{
    if (m_undoStack)
        m_undoStack->setCommandRunning(running);
}
