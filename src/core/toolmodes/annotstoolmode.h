#pragma once
// The tool mode of the annotation tools. For now it only puts the engine's viewer into the engine
// tool of each annotation tool, names the kinds each one picks and keeps the stamp that the stamps
// tool is to place; creation and editing are still to come.

#include "core/abstracttoolmode.h"
#include "core/structures/stamp.h"

class AnnotsToolMode : public AbstractToolMode {
public:
    explicit AnnotsToolMode(ToolModesProvider* provider);

    int sxToolModeForToolType(Enums::ToolType toolType) const override;
    quint64 acceptedObjectKinds() const override;

    // The stamp the stamps tool places next; an invalid stamp places nothing.
    void setStamp(const Stamp& stamp);
    const Stamp& stamp() const { return m_stamp; }

protected:
    // A text marking made with the select tool offers the formatting popup.
    void onSxToolActivity(unsigned char activity, bool& cancel) override;

private:
    Stamp m_stamp;
};
