#pragma once
// The tool and tool mode of one document, a child of that document. For now it only keeps the current
// tool and announces its changes: there are no tool-mode objects, no engine events and no clipboard
// operations yet, and a document never reports form fields.

#include "shared/enums.h"

#include <QObject>

class DocWrapper;

// The mode a tool belongs to: 1-8 content, 9-24 annotations, 25-26 forms, 27 pages, else Null.
Enums::ToolMode toolModeForToolType(Enums::ToolType type);

class ToolModesProvider : public QObject {
    Q_OBJECT
public:
    explicit ToolModesProvider(DocWrapper* doc);
    ~ToolModesProvider() override;

    Enums::ToolType currentToolType() const;
    Enums::ToolMode currentToolMode() const;
    // Ignored when the tool is already current; otherwise announces the mode first when it changes.
    void setCurrentToolType(Enums::ToolType type);
    bool hasFormFields() const;

signals:
    void currentToolModeChanged(Enums::ToolMode toolMode);
    void currentToolChanged(Enums::ToolType toolType);

private:
    Enums::ToolType m_toolType = Enums::ToolType::Null;
};
