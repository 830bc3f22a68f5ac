#pragma once
// The tool modes of one document. For now it only offers the signals the document listens to; it has
// no tool modes yet, hands engine events to nobody and selects nothing.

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

class DocWrapper;

class ToolModesProvider : public QObject {
    Q_OBJECT
public:
    explicit ToolModesProvider(DocWrapper* doc);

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
};
