#pragma once
// The tool mode of the page-content tools. It runs the engine's page-content tool, switching its
// sub-mode to select, draw a shape or edit a text; decides which presses it consumes and which go on
// to the engine; keeps the engine's multiple selection in step with clicks, Ctrl-clicks and a rubber
// band; chooses the cursor; adds images, shapes and text objects; records typing into text objects;
// and deletes the selected objects through undo commands.

#include "core/abstracttoolmode.h"
#include "sx/sxptr.h"

#include <sx/sxbase.h>

#include <QList>
#include <QStringList>

namespace SX {
namespace Content {
struct IObjectTrunk;
struct IRichObject;
} // namespace Content
} // namespace SX

class ContentToolMode : public AbstractToolMode {
public:
    explicit ContentToolMode(ToolModesProvider* provider);
    ~ContentToolMode() override;

    bool moveTextCursor(unsigned start, unsigned end) override;
    // Makes object the selection of the mode; exclusive keeps only it selected, navigate scrolls to it.
    void select(unsigned page, SX::IRefObject* object, bool navigate, bool exclusive) override;
    bool onMouseMove(const QPoint& viewPos) override;
    bool onLeftMouseDown(const QPoint& viewPos, bool ctrl) override;
    bool onLeftMouseUp(const QPoint& viewPos) override;
    bool onLeftMouseDoubleclick(const QPoint& viewPos) override;
    bool onDeletePressed() override;
    void onSxToolStateChanged(SX::Viewer::IToolState* state) override;
    void onSxToolActivity(unsigned char activity, bool& cancel) override;
    void onSxTextEditorEvent(SX::Viewer::IViewerEvent_TextEditor* event) override;
    int sxToolModeForToolType(Enums::ToolType toolType) const override;
    CursorsProvider::CursorType cursorForTrackerZone(const SX::sx_point& viewPos) const override;
    quint64 acceptedObjectKinds() const override;

    // Switches the page-content tool's sub-mode (SX::Viewer::tool_pc_mode) and turns hit testing
    // off; false when the engine refused.
    bool setPcMode(int mode);
    // One selection change in the engine; false for a missing object or an engine failure.
    bool setObjectSel(SX::Content::IObjectTrunk* object, bool selected, bool primary);
    // A synthetic left click into the engine's window (places the caret after a double click).
    void sendClickToViewer(const QPoint& viewPos);
    // Selects a text object and puts the engine's tool into text editing.
    void startEditText(SX::Content::IObjectTrunk* object);
    // Puts a single selected shape into the engine's matching editing state.
    bool maybeEditDrawing();
    // Removes one object: through an undo command with withUndo, else for good.
    void removeObject(unsigned page, SX::Content::IRichObject* rich, bool withUndo);
    // Removes the one selected text object when it is empty: a text this mode added and nobody
    // typed into without an undo entry, an emptied existing text as a recorded step.
    void maybeRemoveEmptyTextObject();

    // Inserts image files (an empty list asks the user) fitted into the visible part of the page
    // that takes pasted objects, each cascaded from the last, one undo step for all. The created
    // objects in file order; empty when nothing was inserted.
    QList<SX::ObjPtr<SX::Content::IObjectTrunk>> createImage(QStringList files);
    // The shape the user has just drawn with the page-content tool, recorded; null when the drag
    // was too short or nothing was made.
    SX::ObjPtr<SX::Content::IObjectTrunk> createShape();
    // An empty text object with the default character format, its first line centred on viewPos;
    // no undo command (typing records the edits). Null when nothing was made.
    SX::ObjPtr<SX::Content::IObjectTrunk> createText(const SX::sx_point& viewPos);

    // Developer dumps to the log: the rich content of the tool's page, and each selected object.
    void debugDumpRc() const;
    void debugDumpSelection() const;

    // Where a rubber band began (view pixels); null while none is armed.
    QPoint multiselectStart() const { return m_multiselectStart; }

private:
    // What a left click did: whether the engine must not see it, and whether a text editor must settle first.
    struct ClickOutcome {
        bool consume = false;
        bool settle = false;
    };
    // The steps of a left click: the log line, the page the click lands on, then the tool's own answer.
    QString leftMouseDownLine(SX::Viewer::IToolStatePageContent* pc, int page, bool ctrl) const;
    // False when the click is outside an editable page or the engine's tool cannot move to it.
    bool takeClickPage(SX::Viewer::IToolStatePageContent* pc, int page);
    void clickOutsidePage(const char* warning);
    // Drops the selection, if any, logging text first.
    void clearSelectionSaying(const char* text);
    ClickOutcome selectToolClick(SX::Content::IObjectTrunk* object, const QPoint& viewPos, bool ctrl);
    // Ctrl+click: the object joins or leaves the selection.
    ClickOutcome toggleClickedObject(SX::Content::IObjectTrunk* object);
    ClickOutcome editTextToolClick(SX::Content::IObjectTrunk* object, const QPoint& viewPos);
    ClickOutcome drawToolClick(SX::Content::IObjectTrunk* object, Enums::ToolType tool);
    int pcMode() const;
    // The selected object at index as a trunk (new reference), or null.
    SX::ObjPtr<SX::Content::IObjectTrunk> selectedTrunk(unsigned index) const;
    unsigned selectionCount() const;
    void commonTail();
    void queueMaybeEditDrawing();
    void queueImageInsertion();
    void insertImagesAndReturn(const QStringList& files);
    void addTextAt(const QPoint& viewPos);
    void recordTextEdit(SX::Viewer::IViewerEvent_TextEditor* event);

    QPoint m_multiselectStart;
    // A text object this mode has just added and nobody typed into yet; null when none.
    SX::ObjPtr<SX::Content::IObjectTrunk> m_newlyCreatedTextObject;
    int m_newlyCreatedTextPage = -1;
    // Typing over a selection recorded its removal; the engine's removal event that follows is not.
    bool m_skipNextRemove = false;
    bool m_imageInsertionQueued = false;
};
