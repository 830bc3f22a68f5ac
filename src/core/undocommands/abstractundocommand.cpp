/*
 * Holds the state that undoable commands share and their way to the current tool mode and the
 * viewer. The begin and end calls bracket a run: they switch the running mark of the stack on and
 * off, and the end calls record whether the command now stands redone. The helpers reach the tool
 * through the document's provider and do nothing when a link of that chain is null.
 */
#include "abstractundocommand.h"

#include "core/abstracttoolmode.h"
#include "core/docwrapper.h"
#include "core/models/pagesmodel.h"
#include "core/toolmodesprovider.h"
#include "core/undostack.h"

AbstractUndoCommand::AbstractUndoCommand(CommandType type, DocWrapper* doc, unsigned int pageIndex)
    : m_commandType(type), m_docWrapper(doc), m_pageIndex(pageIndex)
{
}

AbstractUndoCommand::~AbstractUndoCommand() = default;

int AbstractUndoCommand::id() const
{
    // QUndoStack offers a command to mergeWith only when both ids are equal and not -1.
    return m_commandType;
}

void AbstractUndoCommand::setText(const QString& text)
{
    m_textSet = true;
    // The base method is not virtual: a call through a QUndoCommand pointer would set the label
    // but leave m_textSet false.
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
    // Cleared at the end, so the body of redo can still ask isFirstRedo; undo does not set it
    // again.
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

AbstractToolMode* AbstractUndoCommand::currentToolMode() const
{
    ToolModesProvider* tools = m_docWrapper ? m_docWrapper->toolModesProvider() : nullptr;
    return tools ? tools->currentTool() : nullptr;
}

void AbstractUndoCommand::clearToolModeSelection()
{
    if (AbstractToolMode* tool = currentToolMode())
        tool->clearSelection();
}

bool AbstractUndoCommand::isSelectedInToolMode(SX::IRefObject* object) const
{
    AbstractToolMode* tool = currentToolMode();
    if (!tool)
        return false;
    // A selection made a moment ago (as undo selects what it takes away) reaches the tool's list on a
    // timer; the engine's marking counts at once, or a removed object would stay selected.
    tool->updateSelection();
    return tool->isSelected(object);
}

void AbstractUndoCommand::refreshSelectionProperty(SX::IRefObject* object, int propertyType, bool requestUi)
{
    if (AbstractToolMode* tool = currentToolMode()) {
        tool->invalidateSelectedObjectProperty(object, Enums::ObjectPropertyType(propertyType), requestUi);
        tool->updateTrackerStyle();
    } else if (requestUi && m_docWrapper && m_docWrapper->toolModesProvider()) {
        // Without a current tool there is no selection cache to drop, so the panel is asked
        // directly.
        emit m_docWrapper->toolModesProvider()->updatePropertiesUiRequest();
    }
}

void AbstractUndoCommand::updateViews(bool pages, bool annots, bool thumbnail)
{
    if (!m_docWrapper)
        return;
    m_docWrapper->invalidateViewer(pages, annots);
    if (thumbnail)
        if (PagesModel* model = m_docWrapper->pagesModel())
            model->sheduleUpdateThumbnail(m_pageIndex);
}
