#include "core/toolmodes/annotstoolmode.h"

#include "core/toolmodesprovider.h"
#include "shared/logging.h"
#include "sx/sxexceptions.h"

#include <sx/sxenums.h>
#include <sx/sxviewer.h>

namespace {

struct AnnotTool {
    int sxToolMode;
    quint64 kinds;
};

AnnotTool annotTool(Enums::ToolType type)
{
    using T = Enums::ToolType;
    switch (type) {
    case T::AnnotsSelectTool: return {SX::Viewer::tool_mode_annot, 0x13FFF0002ull};
    case T::AnnotsTypewriterTool: return {SX::Viewer::tool_mode_annot, 0x10000ull};
    case T::AnnotsStickyNoteTool: return {SX::Viewer::tool_mode_annot, 0x20000ull};
    case T::AnnotsAreaHighlightTool: return {SX::Viewer::tool_mode_annot, 0x40000ull};
    case T::AnnotsTextHighlightTool: return {SX::Viewer::tool_mode_annot, 0x80002ull};
    case T::AnnotsTextUnderlineTool: return {SX::Viewer::tool_mode_annot, 0x100002ull};
    case T::AnnotsTextStrikeoutTool: return {SX::Viewer::tool_mode_annot, 0x200002ull};
    case T::AnnotsTextWavyUnderlineTool: return {SX::Viewer::tool_mode_annot, 0x400002ull};
    case T::AnnotsDrawRectTool: return {SX::Viewer::tool_mode_shape, 0x800000ull};
    case T::AnnotsDrawCircleTool: return {SX::Viewer::tool_mode_shape, 0x1000000ull};
    case T::AnnotsDrawLineTool: return {SX::Viewer::tool_mode_shape, 0x8000000ull};
    case T::AnnotsDrawArrowTool: return {SX::Viewer::tool_mode_shape, 0x10000000ull};
    case T::AnnotsPencilTool: return {SX::Viewer::tool_mode_ink, 0x20000000ull};
    case T::AnnotsEraserTool: return {SX::Viewer::tool_mode_eraser, 0};
    case T::AnnotsManageStampsTool: return {SX::Viewer::tool_mode_annot, 0x100000000ull};
    default: return {SX::Viewer::tool_mode_none, 0};
    }
}

} // namespace

AnnotsToolMode::AnnotsToolMode(ToolModesProvider* provider)
    : AbstractToolMode(provider)
{
}

int AnnotsToolMode::sxToolModeForToolType(Enums::ToolType toolType) const
{
    return annotTool(toolType).sxToolMode;
}

quint64 AnnotsToolMode::acceptedObjectKinds() const
{
    return annotTool(toolType()).kinds;
}

void AnnotsToolMode::setStamp(const Stamp& stamp)
{
    m_stamp = stamp;
    m_stamp.setScale(1.0);
}

void AnnotsToolMode::onSxToolActivity(unsigned char activity, bool& cancel)
{
    AbstractToolMode::onSxToolActivity(activity, cancel);
    if (toolType() != Enums::ToolType::AnnotsSelectTool || !provider())
        return;
    if (activity == SX::sx_tool_start) {
        qCDebug(lcUiFastAnnotPopup) << "Text selet tool strted, emit fastAnnotAvailableChanged(false)";
        emit provider()->fastAnnotAvailableChanged(false);
    } else if (activity == SX::sx_tool_apply) {
        // The select tool also applies moves and resizes of annotations: only marked text counts.
        SX::Viewer::ICanvas* canvas = sxCanvas;
        const bool marking = canvas && SX::guarded(QStringLiteral("sxCanvas->get_HasTextMarking()"),
                                                   [canvas] { return canvas->get_HasTextMarking(); }, false);
        if (!marking)
            return;
        qCDebug(lcUiFastAnnotPopup) << "Text selet tool applyed, emit fastAnnotAvailableChanged(true)";
        emit provider()->fastAnnotAvailableChanged(true);
    }
}
