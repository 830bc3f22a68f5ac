#pragma once
// The tool mode of the annotation tools. For now it only puts the engine's viewer into the engine
// tool of each annotation tool and names the kinds each one picks; creation and editing are still
// to come.

#include "core/abstracttoolmode.h"

class AnnotsToolMode : public AbstractToolMode {
public:
    explicit AnnotsToolMode(ToolModesProvider* provider);

    int sxToolModeForToolType(Enums::ToolType toolType) const override;
    quint64 acceptedObjectKinds() const override;
};
