#pragma once
// The tool modes of one document: the one place that switches tools. It owns a tool mode of each
// kind, knows the current one, holds requests to the document's permissions, hands every engine
// viewer event to the current tool mode, and announces tool changes only once the engine has
// confirmed them.

#include "shared/enums.h"

#include <QObject>
#include <QPoint>
#include <QStringList>

#include <map>

namespace SX {
namespace PDF {
struct IAnnot;
} // namespace PDF
namespace Content {
struct IObjectTrunk;
} // namespace Content
namespace Viewer {
struct IToolState;
struct IViewerEvent;
} // namespace Viewer
} // namespace SX

class AbstractToolMode;
class DocWrapper;

// The mode a tool belongs to: 1-8 content, 9-24 annotations, 25-26 forms, 27 pages, else Null.
Enums::ToolMode toolModeForToolType(Enums::ToolType type);
// The tool a mode starts with: its select tool, the dummy tool of the pages mode, else Null.
Enums::ToolType defaultToolTypeForToolMode(Enums::ToolMode mode);
// The hand tools of the content, annotation and forms modes.
bool isHandTool(Enums::ToolType type);

class ToolModesProvider : public QObject {
    Q_OBJECT
public:
    explicit ToolModesProvider(DocWrapper* doc);
    ~ToolModesProvider() override;

    DocWrapper* docWrapper() const;
    // The tool-mode object that serves the viewer's input now; never null unless a test set it so.
    AbstractToolMode* currentTool() const;
    // Puts a tool mode in place without switching (for tests that drive the viewer's input).
    void setCurrentTool(AbstractToolMode* tool);
    // The registered tool mode of a tool type; the base tool mode for any other.
    AbstractToolMode* getTool(Enums::ToolType type) const;
    Enums::ToolType currentToolType() const;
    Enums::ToolMode currentToolMode() const;
    // A tool the document's permissions forbid becomes the hand tool of its mode; ignored when the
    // result is already current. Emits nothing itself: the engine's confirmation does.
    void setCurrentToolType(Enums::ToolType type);
    // The mode's default tool, or its hand tool while a hand tool is current.
    void setCurrentToolMode(Enums::ToolMode mode);
    void beginPrimaryTool();
    // Announces the current tool mode and tool where they differ from what was last announced.
    void notifyToolChanged();
    void onEscapePressed();
    // The engine tool state of the last tool-change report; null when that was of no engine tool.
    SX::Viewer::IToolState* cachedSxToolState() const;
    bool hasFormFields() const;

    // What the current tool mode can do with its selection and the clipboard; nothing yet.
    bool canCut() const;
    bool canCopy() const;
    bool canPaste() const;
    bool cut();
    bool copy();
    bool paste();
    // A paste is recording its copies: they are not new annotations to describe, so the keyboard
    // stays with the viewer.
    bool isPasting() const { return m_pasting; }
    // The text markup of the object-type bit over the marked text, by the annotation tool mode only;
    // 1 when one was made, else 0.
    int createFastAnnot(quint64 objectTypeBits);

    // The developers' commands of the service window; the index is the command's number.
    static QStringList debugCommands();
    // Runs the developers' command of that number; any other number does nothing.
    void onDebugButtonClicked(int index);

    void switchToSelectAnnotsMode(int page, SX::PDF::IAnnot* annot);
    void switchToSelectContentMode(unsigned page, SX::Content::IObjectTrunk* object);

public slots:
    // Runs inside the engine's callback (direct connection).
    void onSxViewerEvent(SX::Viewer::IViewerEvent* event);

signals:
    void currentToolModeChanged(Enums::ToolMode toolMode);
    void currentToolChanged(Enums::ToolType toolType);
    void updatePropertiesUiRequest();
    void startEditAnnotDescription();
    void fastAnnotAvailableChanged(bool available);
    void caretEvent();
    void selectionChanged();
    void dbgMouseMoved(QPoint sxViewPos);

private:
    Enums::ToolType modeSwitchTool(Enums::ToolMode mode) const;

    DocWrapper* m_doc;
    AbstractToolMode* m_nullTool = nullptr;
    AbstractToolMode* m_currentTool = nullptr;
    std::map<int, AbstractToolMode*> m_tools;
    SX::Viewer::IToolState* m_cachedSxToolState = nullptr;
    Enums::ToolMode m_lastNotifiedToolMode = Enums::ToolMode::Null;
    Enums::ToolType m_lastNotifiedToolType = Enums::ToolType::Null;
    bool m_pasting = false;
};
