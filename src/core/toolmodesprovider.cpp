#include "core/toolmodesprovider.h"

#include "core/docwrapper.h"

Enums::ToolMode toolModeForToolType(Enums::ToolType type)
{
    const int value = int(type);
    if (value >= 1 && value <= 8)
        return Enums::ToolMode::ContentMode;
    if (value >= 9 && value <= 24)
        return Enums::ToolMode::AnnotsMode;
    if (value == 25 || value == 26)
        return Enums::ToolMode::FormsMode;
    if (value == 27)
        return Enums::ToolMode::ManagePagesMode;
    return Enums::ToolMode::Null;
}

ToolModesProvider::ToolModesProvider(DocWrapper* doc)
    : QObject(doc)
    , m_doc(doc)
{
}

bool ToolModesProvider::canCut() const
{
    return false;
}

bool ToolModesProvider::canCopy() const
{
    return false;
}

bool ToolModesProvider::canPaste() const
{
    return false;
}

bool ToolModesProvider::cut()
{
    return false;
}

bool ToolModesProvider::copy()
{
    return false;
}

bool ToolModesProvider::paste()
{
    return false;
}

void ToolModesProvider::switchToSelectAnnotsMode(int, SX::PDF::IAnnot*) {}

void ToolModesProvider::switchToSelectContentMode(unsigned, SX::Content::IObjectTrunk*) {}

void ToolModesProvider::onSxViewerEvent(SX::Viewer::IViewerEvent*) {}

Enums::ToolType ToolModesProvider::currentToolType() const
{
    return m_toolType;
}

Enums::ToolMode ToolModesProvider::currentToolMode() const
{
    return toolModeForToolType(m_toolType);
}

void ToolModesProvider::setCurrentToolType(Enums::ToolType type)
{
    if (type == m_toolType)
        return;
    const Enums::ToolMode oldMode = currentToolMode();
    m_toolType = type;
    if (currentToolMode() != oldMode)
        emit currentToolModeChanged(currentToolMode());
    emit currentToolChanged(type);
}

bool ToolModesProvider::hasFormFields() const
{
    return false;
}
