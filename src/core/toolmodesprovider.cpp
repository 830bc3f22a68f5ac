#include "core/toolmodesprovider.h"

#include "core/docsecurity.h"
#include "core/docwrapper.h"
#include "shared/logging.h"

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

bool isHandTool(Enums::ToolType type)
{
    return type == Enums::ToolType::ContentHandTool || type == Enums::ToolType::AnnotsHandTool ||
           type == Enums::ToolType::FormsHandTool;
}

namespace {

// The tool the permissions leave of the requested one. Without security nothing may be changed.
Enums::ToolType permittedToolType(Enums::ToolType type, const DocSecurity* security)
{
    if (isHandTool(type))
        return type;
    switch (toolModeForToolType(type)) {
    case Enums::ToolMode::ContentMode:
        return security && security->canModifyContent() ? type : Enums::ToolType::ContentHandTool;
    case Enums::ToolMode::AnnotsMode:
        return security && security->canModifyAnnots() ? type : Enums::ToolType::AnnotsHandTool;
    case Enums::ToolMode::FormsMode:
        return security && security->canFillForms() ? type : Enums::ToolType::FormsHandTool;
    default:
        return type;
    }
}

} // namespace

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

AbstractToolMode* ToolModesProvider::currentTool() const
{
    return m_currentTool;
}

void ToolModesProvider::setCurrentTool(AbstractToolMode* tool)
{
    m_currentTool = tool;
}

Enums::ToolType ToolModesProvider::currentToolType() const
{
    return m_toolType;
}

Enums::ToolMode ToolModesProvider::currentToolMode() const
{
    return toolModeForToolType(m_toolType);
}

void ToolModesProvider::setCurrentToolType(Enums::ToolType requested)
{
    // Actions start tools by their user data even while the tool's button is off, so the
    // permissions are held here as well.
    const Enums::ToolType type = permittedToolType(requested, m_doc ? m_doc->docSecurity() : nullptr);
    if (type != requested)
        qCDebug(lcTools) << "Tool not permitted:" << requested << ", use" << type;
    if (type == m_toolType) {
        qCDebug(lcTools) << "Ignore tool change, because current tool is the same as new:" << type;
        return;
    }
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
