#pragma once
// The forms tool mode. It edits nothing itself: the engine's viewer fills in fields once form
// filling is on, which is exactly while this mode is current, the document has fields and its
// rights allow filling them. It also keeps the viewer's field highlighting in step with the
// user's choice.

#include "core/abstracttoolmode.h"

class FormsToolMode : public AbstractToolMode {
public:
    explicit FormsToolMode(ToolModesProvider* provider);

    void onEndToolMode() override;
    void onSxToolStateChanged(SX::Viewer::IToolState* state) override;
    int sxToolModeForToolType(Enums::ToolType toolType) const override;
    quint64 acceptedObjectKinds() const override;

    bool hasFormFields() const;
    bool highlightForms() const;
    bool highlightRequiredForms() const;
    void setHighlightForms(bool on);
    void setHighlightRequiredForms(bool on);
    void updateFormFilling();
    // Form filling is on: Tab on the page goes into the fields, not to the next control.
    bool takesTabKey() const;

private:
    void applyFormFilling(bool enable);

    bool m_hasFormFields = false;
    bool m_highlightForms = false;
    bool m_highlightRequiredForms = false;
    bool m_formFilling = false;
};
