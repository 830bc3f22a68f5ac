#pragma once
// The tool modes of one document. For now it keeps the current tool, held to the document's
// permissions, and offers the signals the document listens to; it has no tool-mode objects yet, hands
// engine events to nobody, selects nothing and never reports form fields.

#include "shared/enums.h"

#include <QObject>

namespace SX {
namespace PDF {
struct IAnnot;
} // namespace PDF
namespace Content {
struct IObjectTrunk;
} // namespace Content
namespace Viewer {
struct IViewerEvent;
} // namespace Viewer
} // namespace SX

class AbstractToolMode;
class DocWrapper;

// The mode a tool belongs to: 1-8 content, 9-24 annotations, 25-26 forms, 27 pages, else Null.
Enums::ToolMode toolModeForToolType(Enums::ToolType type);
// The hand tools of the content, annotation and forms modes.
bool isHandTool(Enums::ToolType type);

class ToolModesProvider : public QObject {
    Q_OBJECT
public:
    explicit ToolModesProvider(DocWrapper* doc);

    // The tool-mode object that serves the viewer's input now; null while none is set. Borrowed.
    AbstractToolMode* currentTool() const;
    void setCurrentTool(AbstractToolMode* tool);
    Enums::ToolType currentToolType() const;
    Enums::ToolMode currentToolMode() const;
    // A tool the document's permissions forbid becomes the hand tool of its mode; ignored when the
    // result is already current; otherwise announces the mode first when it changes.
    void setCurrentToolType(Enums::ToolType type);
    bool hasFormFields() const;

    // What the current tool mode can do with its selection and the clipboard; nothing yet.
    bool canCut() const;
    bool canCopy() const;
    bool canPaste() const;
    bool cut();
    bool copy();
    bool paste();

    void switchToSelectAnnotsMode(int page, SX::PDF::IAnnot* annot);
    void switchToSelectContentMode(unsigned page, SX::Content::IObjectTrunk* object);

public slots:
    // Runs inside the engine's callback (direct connection).
    void onSxViewerEvent(SX::Viewer::IViewerEvent* event);

signals:
    void currentToolModeChanged(Enums::ToolMode toolMode);
    void currentToolChanged(Enums::ToolType toolType);
    void fastAnnotAvailableChanged(bool available);
    void caretEvent();
    void selectionChanged();

private:
    DocWrapper* m_doc;
    Enums::ToolType m_toolType = Enums::ToolType::Null;
    AbstractToolMode* m_currentTool = nullptr;
};
