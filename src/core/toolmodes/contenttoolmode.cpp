#include "core/toolmodes/contenttoolmode.h"

#include <sx/sxenums.h>

ContentToolMode::ContentToolMode(ToolModesProvider* provider)
    : AbstractToolMode(provider)
{
}

int ContentToolMode::sxToolModeForToolType(Enums::ToolType) const
{
    return SX::Viewer::tool_mode_page_content;
}
