#pragma once
// Base of every undoable change of a document: its type (also its merge key), the document and page
// it works on, and the state that tells a command whether its redo is the first one.

#include <QObject>
#include <QUndoCommand>

class AbstractToolMode;
class DocWrapper;
class UndoStack;

namespace SX {
struct IRefObject;
} // namespace SX

// QObject comes first because the meta-object needs it there; the QObject part only publishes
// CommandType and lets the stack hold a guarded pointer across a push that may delete the command.
class AbstractUndoCommand : public QObject, public QUndoCommand {
    Q_OBJECT

public:
    enum CommandType {
        PageCreate = 0,
        PageRemove = 1,
        PageCopy = 2,
        PageMove = 3,
        PageRotate = 4,
        PageExtract = 5,
        PageAppend = 6,
        AnnotCreateObject = 7,
        AnnotRemoveObject = 8,
        AnnotPropertyChange = 9,
        AnnotTransformObject = 10,
        AnnotEditText = 11,
        ContentCreateObject = 12,
        ContentRemoveObject = 13,
        ContentPropertyChange = 14,
        ContentTransformObject = 15,
        ContentTransformShape = 16,
        ContentEditText = 17,
        Null = 18,
    };
    Q_ENUM(CommandType)

    AbstractUndoCommand(CommandType type, DocWrapper* doc, unsigned int pageIndex);
    ~AbstractUndoCommand() override;

    int id() const override;
    CommandType commandType() const { return m_commandType; }
    DocWrapper* docWrapper() const { return m_docWrapper; }
    unsigned int pageIndex() const { return m_pageIndex; }
    // The stack that runs this command; null until UndoStack pushes it.
    UndoStack* undoStack() const { return m_undoStack; }

    void setText(const QString& text);
    bool isTextSet() const { return m_textSet; }
    bool isFirstRedo() const { return m_firstRedo; }
    bool isRedone() const { return m_redone; }
    void setMerged() { m_merged = true; }
    bool isMerged() const { return m_merged; }

protected:
    // Every redo runs between beginRedo and endRedo, every undo between beginUndo and endUndo, so
    // that the tool modes can tell the engine events a command causes from the user's input.
    void beginRedo();
    void endRedo();
    void beginUndo();
    void endUndo();

    // What a command tells after it changed an engine object.
    AbstractToolMode* currentToolMode() const;
    void clearToolModeSelection();
    bool isSelectedInToolMode(SX::IRefObject* object) const;
    // Drops the selection's cached property of object (when selected); requestUi asks the
    // properties panel to read again, selected or not.
    void refreshSelectionProperty(SX::IRefObject* object, int propertyType, bool requestUi);
    // Repaints the viewer's pages and/or annotations; thumbnail also renews the page's thumbnail.
    void updateViews(bool pages, bool annots, bool thumbnail);

private:
    friend class UndoStack;
    void setRunning(bool running);

    CommandType m_commandType;
    DocWrapper* m_docWrapper;
    unsigned int m_pageIndex;
    UndoStack* m_undoStack = nullptr;
    bool m_textSet = false;
    bool m_redone = false;
    bool m_firstRedo = true;
    bool m_merged = false;
};
