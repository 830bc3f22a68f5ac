#pragma once
// The annotation tool tests' document: the tool-mode fixture with the annotation tool mode, the undo
// stack and the page's annotations at hand.

#include "core/toolmodes/annotstoolmode.h"
#include "core/undostack.h"

#include "tst_toolmodes_fixture.h"

namespace ToolModesTest {

class AnnotsFixture : public Fixture {
protected:
    UndoStack* stack() const { return m_doc->undoStack(); }
    AnnotsToolMode* annotsMode() const
    {
        return dynamic_cast<AnnotsToolMode*>(tools()->getTool(Enums::ToolType::AnnotsSelectTool));
    }
    SX::PDF::IAnnots* annots() const { return m_doc->sxAnnots(0); }

    // Empty when the document is open with the annotation tool mode and every annotation's appearance
    // fitted to its rectangle, else what went wrong.
    QString openAnnotsDocument()
    {
        const QString error = openDocument();
        if (!error.isEmpty())
            return error;
        if (!annotsMode())
            return QStringLiteral("no annotation tool mode");
        fitAnnotAppearances();
        return QString();
    }
    // The select tool again and an empty undo stack, so that each test counts its own steps.
    void backToSelectTool()
    {
        tools()->setCurrentToolType(Enums::ToolType::AnnotsSelectTool);
        settle();
        stack()->clear();
    }
};

} // namespace ToolModesTest
