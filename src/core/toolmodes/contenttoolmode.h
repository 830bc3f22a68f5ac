#pragma once
// The tool mode of the page-content tools. For now it only runs them on the engine's page-content
// tool; selection and editing are still to come.

#include "core/abstracttoolmode.h"

class ContentToolMode : public AbstractToolMode {
public:
    explicit ContentToolMode(ToolModesProvider* provider);

    int sxToolModeForToolType(Enums::ToolType toolType) const override;
};
