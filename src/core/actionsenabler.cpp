/*
 * Turns changes of document, permissions, clipboard and tool into enabled, checked and visible
 * states, pushed straight to the action registry. A document change sets the viewing and undo
 * actions and connects to the new document's signals. A lock-state change sets what the
 * permissions govern and then runs the save and page updates, which later modified and selection
 * signals run again. Those two updates read their inputs afresh, so repeating them is harmless. A
 * missing document or security object counts as a refusal, and without a registry the states are
 * dropped.
 */
#include "core/actionsenabler.h"

#include "core/corehost.h"
#include "core/docsecurity.h"
#include "core/docwrapper.h"
#include "core/toolmodesprovider.h"
#include "shared/actionsprovider.h"
#include "shared/clipboardprovider.h"

#include <QItemSelectionModel>
#include <QMetaEnum>
#include <QUndoStack>

namespace {

// These depend on a valid document alone, so onDocWrapperChanged switches them as one group.
const Enums::ActionType DocumentActions[] = {
    Enums::Viewer_ZoomValue,    Enums::Viewer_ZoomIn,     Enums::Viewer_ZoomOut,
    Enums::Viewer_ZoomFitPage,  Enums::Viewer_ZoomFitWidth, Enums::Viewer_ZoomFitHeight,
    Enums::Viewer_LayoutMode,   Enums::Viewer_Fullscreen, Enums::DocProperties_Show,
    Enums::DocSecurity_Show,
};

// Switched off together when pages may not be assembled. Otherwise updatePagesActions decides each
// by its own rule, so an action added here without a rule there would not be switched back on.
const Enums::ActionType PagesActions[] = {
    Enums::Pages_ShowInsertPageDialog, Enums::Pages_AppendPdfFile,    Enums::Pages_ExtractSelected,
    Enums::Pages_SelectAll,            Enums::Pages_RemoveSelected,   Enums::Pages_RotateSelectedCW,
    Enums::Pages_RotateSelectedCCW,
};

void setEnabled(Enums::ActionType actionType, bool enabled)
{
    if (ActionsProvider* actions = ActionsProvider::instance())
        actions->setEnabled(actionType, enabled);
}

// One action type can stand for several entries told apart by their user data, such as
// Tools_BeginToolMode with a mode; userData picks the entry to change.
template <class E>
void setEnabledFor(Enums::ActionType actionType, E userData, bool enabled)
{
    if (ActionsProvider* actions = ActionsProvider::instance())
        actions->setEnabled(actionType, QVariant::fromValue(userData), enabled);
}

} // namespace

ActionsEnabler::ActionsEnabler(QObject* parent)
    : QObject(parent)
{
}

ActionsEnabler::~ActionsEnabler() = default;

void ActionsEnabler::init()
{
    // Done before the early return, so the edit actions start disabled even without a host.
    setEnabled(Enums::Edit_Cut, false);
    setEnabled(Enums::Edit_Copy, false);
    setEnabled(Enums::Edit_Paste, false);

    CoreHost* host = CoreHost::instance();
    ActionsProvider* actions = ActionsProvider::instance();
    if (!host || !actions)
        return;
    actions->setVisible(Enums::Settings_ShowServiceWindow, host->maintenanceModeState());
    // The signal reports only later changes, hence the direct call above. The handler looks the
    // registry up again each time instead of capturing a pointer that could go stale.
    connect(host, &CoreHost::maintenanceModeStateChanged, this, [](bool on) {
        if (ActionsProvider* actions = ActionsProvider::instance())
            actions->setVisible(Enums::Settings_ShowServiceWindow, on);
    });
}

void ActionsEnabler::onClipboardStateChanged()
{
    CoreHost* host = CoreHost::instance();
    const ClipboardProvider* clipboard = host ? host->clipboardProvider() : nullptr;
    setEnabled(Enums::Edit_Cut, clipboard && clipboard->canCut());
    setEnabled(Enums::Edit_Copy, clipboard && clipboard->canCopy());
    setEnabled(Enums::Edit_Paste, clipboard && clipboard->canPaste());
}

void ActionsEnabler::onDocWrapperChanged()
{
    const bool hasDoc = hasValidDocWrapper();
    for (const Enums::ActionType actionType : DocumentActions)
        setEnabled(actionType, hasDoc);
    // A wrapper that is not valid is treated as none: undo and redo go off and nothing is
    // connected.
    DocWrapper* doc = hasDoc ? docWrapper() : nullptr;
    QUndoStack* undo = doc ? doc->qUndoStack() : nullptr;
    // The stack's signals report changes only, so its present state is read here.
    setEnabled(Enums::Edit_Undo, undo && undo->canUndo());
    setEnabled(Enums::Edit_Redo, undo && undo->canRedo());
    if (!doc)
        return;

    // The modified mark and the undo stack are followed one event-loop turn late, after the change
    // that moved them has finished.
    addDocConnection(connect(doc, &DocWrapper::isModifiedChanged, this, &ActionsEnabler::updateSaveActions,
                             Qt::QueuedConnection));
    if (undo) {
        addDocConnection(connect(undo, &QUndoStack::canUndoChanged, this,
                                 [](bool can) { setEnabled(Enums::Edit_Undo, can); }, Qt::QueuedConnection));
        addDocConnection(connect(undo, &QUndoStack::canRedoChanged, this,
                                 [](bool can) { setEnabled(Enums::Edit_Redo, can); }, Qt::QueuedConnection));
    }
    // Not queued, unlike the connections above, so the page actions follow the selection without
    // waiting for the event loop.
    if (QItemSelectionModel* selection = doc->pagesSelectionModel())
        addDocConnection(
            connect(selection, &QItemSelectionModel::selectionChanged, this, &ActionsEnabler::updatePagesActions));
}

void ActionsEnabler::onLockStateChanged(DocSecurity* security)
{
    const bool print = security && security->canPrint();
    const bool content = security && security->canModifyContent();
    const bool annots = security && security->canModifyAnnots();
    const bool forms = security && security->canFillForms();
    const bool assemble = security && security->canAssemble();

    setEnabled(Enums::File_Print, print);
    setEnabled(Enums::FormattingPopup_FastAnnot, annots);
    setEnabledFor(Enums::Tools_BeginToolMode, Enums::ToolMode::ContentMode, content);
    setEnabledFor(Enums::Tools_BeginToolMode, Enums::ToolMode::AnnotsMode, annots);
    setEnabledFor(Enums::Tools_BeginToolMode, Enums::ToolMode::FormsMode, forms);
    setEnabledFor(Enums::Tools_BeginToolMode, Enums::ToolMode::ManagePagesMode, assemble);

    const QMetaEnum tools = QMetaEnum::fromType<Enums::ToolType>();
    for (int i = 0; i < tools.keyCount(); ++i) {
        const auto tool = Enums::ToolType(tools.value(i));
        // The hand tools stay usable in every mode the permissions lock.
        if (security && isHandTool(tool)) {
            setEnabledFor(Enums::Tools_BeginTool, tool, true);
            continue;
        }
        // A tool takes the permission of the mode it belongs to; tools of other modes keep the
        // state they have. Without a security object the hand tools come through here too.
        switch (toolModeForToolType(tool)) {
        case Enums::ToolMode::ContentMode:
            setEnabledFor(Enums::Tools_BeginTool, tool, content);
            break;
        case Enums::ToolMode::AnnotsMode:
            setEnabledFor(Enums::Tools_BeginTool, tool, annots);
            break;
        case Enums::ToolMode::FormsMode:
            setEnabledFor(Enums::Tools_BeginTool, tool, forms);
            break;
        default:
            break;
        }
    }
    // onDocWrapperChanged leaves both groups alone, so this is where they get a state before any
    // modified or selection signal arrives.
    updateSaveActions();
    updatePagesActions();
}

void ActionsEnabler::onCurrentToolModeChanged(Enums::ToolMode mode)
{
    if (ActionsProvider* actions = ActionsProvider::instance())
        actions->setChecked(Enums::Tools_BeginToolMode, QVariant::fromValue(mode));
}

void ActionsEnabler::onCurrentToolChanged(Enums::ToolType type)
{
    if (ActionsProvider* actions = ActionsProvider::instance())
        actions->setChecked(Enums::Tools_BeginTool, QVariant::fromValue(type));
}

void ActionsEnabler::updateSaveActions()
{
    DocWrapper* doc = hasValidDocWrapper() ? docWrapper() : nullptr;
    const DocSecurity* security = doc ? doc->docSecurity() : nullptr;
    const bool unlocked = security && security->isFullyUnlocked();
    // unlocked implies a document, so doc is not null when isModified is called. An unlocked
    // document without changes offers Save As but not Save.
    setEnabled(Enums::File_Save, unlocked && doc->isModified());
    setEnabled(Enums::File_SaveAs, unlocked);
}

void ActionsEnabler::updatePagesActions()
{
    DocWrapper* doc = hasValidDocWrapper() ? docWrapper() : nullptr;
    const DocSecurity* security = doc ? doc->docSecurity() : nullptr;
    // Covers no document, no security object and a refused permission alike; past this block doc
    // is not null.
    if (!security || !security->canAssemble()) {
        for (const Enums::ActionType actionType : PagesActions)
            setEnabled(actionType, false);
        return;
    }
    const QItemSelectionModel* selection = doc->pagesSelectionModel();
    // n counts selected indexes and count counts rows, so comparing them relies on one index per
    // page. Without a selection model both are 0, which leaves only insert and append enabled.
    const int n = selection ? selection->selection().indexes().size() : 0;
    const int count = selection && selection->model() ? selection->model()->rowCount() : 0;
    // With 5 pages and none selected, insert, append and select all are on. With 2 selected,
    // insert and append go off and the rest are on. With all 5 selected, only extract and the two
    // rotations remain.
    setEnabled(Enums::Pages_ShowInsertPageDialog, n <= 1);
    setEnabled(Enums::Pages_AppendPdfFile, n <= 1);
    setEnabled(Enums::Pages_ExtractSelected, n >= 1);
    setEnabled(Enums::Pages_SelectAll, n != count);
    // Removing every page is never offered.
    setEnabled(Enums::Pages_RemoveSelected, n >= 1 && n < count);
    setEnabled(Enums::Pages_RotateSelectedCW, n >= 1);
    setEnabled(Enums::Pages_RotateSelectedCCW, n >= 1);
}
