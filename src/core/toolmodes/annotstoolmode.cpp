#include "core/toolmodes/annotstoolmode.h"

#include <sx/sxenums.h>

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
