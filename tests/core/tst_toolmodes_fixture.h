#pragma once
// The document the tool-mode tests drive: the property tests' page open in a shown viewer with all
// rights, a content tool mode that picks every content object, the page objects by name, and the
// engine's selection set directly.

#include "core/abstracttoolmode.h"
#include "core/docsecurity.h"
#include "core/docwrapper.h"
#include "core/toolmodesprovider.h"
#include "core/viewerhostwidget.h"
#include "sx/sxconvert.h"
#include "sx/sxglobal.h"
#include "sx/sxobjecttypes.h"

#include "tst_properties_objects.h"

#include <sx/sxenums.h>
#include <sx/sxroot.h>
#include <sx/sxviewer.h>
#include <wynwin/qtbridge.h>

#include <QCoreApplication>
#include <QStringList>

#include <cmath>
#include <memory>

namespace ToolModesTest {

using namespace PropertyObjectsTest;

constexpr unsigned AllRights = SX::doc_perm_modify_content | SX::doc_perm_modify_annots | SX::doc_perm_fill_form;

// Picks every content object, whatever the tool (the content tool mode picks by tool).
class ContentPicker final : public AbstractToolMode {
public:
    using AbstractToolMode::AbstractToolMode;
    int sxToolModeForToolType(Enums::ToolType) const override { return SX::Viewer::tool_mode_page_content; }
    quint64 acceptedObjectKinds() const override { return SX::ObjectTypes::ContentMask; }
};

// Lets the zero-interval timers of the tool mode run.
inline void settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

class Fixture {
protected:
    ObjectsFile m_file;
    std::unique_ptr<DocWrapper> m_doc;
    ContentPicker* m_picker = nullptr;
    // Held for the whole test: the page's model lives as long as someone holds it.
    SX::ObjPtr<SX::Content::IRichContent> m_content;
    // An object a test adds to the page, named "line".
    SX::ObjPtr<SX::IRefObject> m_line;

    // Empty when the document is open, else what went wrong.
    QString openDocument()
    {
        if (!m_file.start())
            return m_file.app.error();
        m_doc.reset(new DocWrapper(m_file.path, nullptr));
        if (!m_doc->isValid())
            return QStringLiteral("the document does not open");
        m_doc->docSecurity()->setStateForTest(AllRights, true, false);
        m_doc->viewerHostWidget()->resize(900, 700);
        m_doc->viewerHostWidget()->show();
        settle();
        m_picker = new ContentPicker(tools());
        m_content = m_doc->sxRichContent(0, "test");
        return m_content ? QString() : QStringLiteral("no content model of the page");
    }
    void closeDocument()
    {
        m_line = nullptr;
        m_content = nullptr;
        m_doc.reset();
        m_file.app.stop();
    }

    ToolModesProvider* tools() const { return m_doc->toolModesProvider(); }
    AbstractToolMode* tool() const { return tools()->currentTool(); }

    SX::ObjPtr<SX::IRefObject> annot(int index) const
    {
        return SX::ObjPtr<SX::IRefObject>(m_doc->sxAnnots(0)->Item(unsigned(index)));
    }
    SX::ObjPtr<SX::IRefObject> content(int index) const
    {
        return SX::ObjPtr<SX::IRefObject>(m_content->get_Objects()->Item(unsigned(index))->GetTrunk());
    }
    SX::ObjPtr<SX::IRefObject> named(const QString& name) const
    {
        if (name == "square")
            return annot(Square);
        if (name == "circle")
            return annot(Circle);
        if (name == "freetext")
            return annot(FreeText);
        if (name == "note")
            return annot(Note);
        if (name == "path")
            return content(Path);
        if (name == "text")
            return content(Text);
        if (name == "stroked")
            return content(Stroked);
        if (name == "line")
            return m_line;
        return {};
    }
    unsigned annotCount() const { return m_doc->sxAnnots(0)->get_Count(); }
    // The page's last annotation, the one a tool added most recently.
    SX::ObjPtr<SX::PDF::IAnnot> lastAnnot() const { return SX::ObjPtr<SX::PDF::IAnnot>(m_doc->sxAnnots(0)->Item(annotCount() - 1)); }
    // The sample's rectangles are written by hand; the engine fits them to the appearances once, as
    // it does after every change, so that undo dumps compare what the commands do.
    void fitAnnotAppearances()
    {
        SX::PDF::IAnnots* annots = m_doc->sxAnnots(0);
        for (unsigned i = 0; i < annots->get_Count(); ++i)
            SX::ObjPtr<SX::PDF::IAnnot>(annots->Item(i))->ResetAppearance();
    }
    // The view pixel of a point in the page's PDF space.
    QPoint viewOfPdf(const QPointF& pdf) const
    {
        SX::sx_point p{pdf.x(), pdf.y()};
        if (SX::IMatrixUtility* utility = SX::sdkMatrix())
            utility->TransformPoint(tool()->pageMatrix(0), &p);
        return SX::toQPoint(tool()->mapPageToView(p, 0));
    }
    // The view rectangle of an object as the tracker frames it.
    QRectF viewRect(SX::IRefObject* object) const
    {
        return SX::ObjectTypes::isAnnot(object) ? QRectF(tool()->annotViewRect(object, 0)) : QRectF(tool()->contentObjectViewRect(object, 0));
    }

    // A mouse message to the viewer window, at view pixels.
    void sendMouse(wynwin::UINT msg, wynwin::WPARAM wp, const QPointF& p)
    {
        const wynwin::LPARAM at = wynwin::MAKELPARAM(int(std::lround(p.x())), int(std::lround(p.y())));
        wynwin::SendMessageW(m_doc->viewerHostWidget()->sxHwnd(), msg, wp, at);
        settle();
    }

    // A drag with the left button by d view pixels, as the engine's tracker takes one.
    void drag(const QPointF& from, const QPointF& d)
    {
        sendMouse(wynwin::WM_MOUSEMOVE, 0, from);
        sendMouse(wynwin::WM_LBUTTONDOWN, wynwin::MK_LBUTTON, from);
        sendMouse(wynwin::WM_MOUSEMOVE, wynwin::MK_LBUTTON, from + d / 2);
        sendMouse(wynwin::WM_MOUSEMOVE, wynwin::MK_LBUTTON, from + d);
        sendMouse(wynwin::WM_LBUTTONUP, 0, from + d);
    }

    void useContent()
    {
        if (tool() == m_picker)
            return;
        tool()->onEndToolMode();
        tools()->setCurrentTool(m_picker);
        m_picker->begin(Enums::ToolType::ContentSelectTool);
        tool()->ensureSxToolPage(0);
    }
    void useAnnots()
    {
        if (tool() == m_picker) {
            m_picker->onEndToolMode();
            tools()->setCurrentTool(tools()->getTool(Enums::ToolType::Null));
        }
        tools()->setCurrentToolType(Enums::ToolType::AnnotsSelectTool);
    }
    // Sets the engine's selection of the current tool state.
    void selectInEngine(const QStringList& names)
    {
        if (auto* pc = tool()->sxToolStatePageContent()) {
            tool()->ensureSxToolPage(0);
            pc->ClearSelection(false);
            for (const QString& name : names)
                pc->SetObjectSel(static_cast<SX::Content::IObjectTrunk*>(named(name).get()), true, true);
        } else if (tools()->currentToolMode() == Enums::ToolMode::AnnotsMode) {
            // An undo may have left a lone shape in the engine's shape tool.
            tool()->ensureSxViewerToolMode(SX::Viewer::tool_mode_annot);
            auto* annots = tool()->sxToolStateAnnot();
            annots->set_MultiSelect(true);
            while (annots->get_MarkedCount() > 0)
                annots->UnmarkAnnot(SX::ObjPtr<SX::PDF::IAnnot>(annots->GetMarked(0)));
            for (const QString& name : names)
                annots->MarkAnnot(static_cast<SX::PDF::IAnnot*>(named(name).get()));
        }
        settle();
    }
};

} // namespace ToolModesTest
