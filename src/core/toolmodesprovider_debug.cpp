// The developers' commands of the service window. They read and change the current selection
// straight through the engine, past the undo stack; two of them let the developer edit a matrix or
// a rectangle in a small modal form first.

#include "core/toolmodesprovider.h"

#include "core/abstracttoolmode.h"
#include "core/docwrapper.h"
#include "core/toolmodes/contenttoolmode.h"
#include "shared/logging.h"
#include "sx/sxconvert.h"
#include "sx/sxexceptions.h"
#include "sx/sxobjecttypes.h"
#include "sx/sxptr.h"

#include <sx/sxcontent.h>
#include <sx/sxenums.h>
#include <sx/sxpdf.h>
#include <sx/sxviewer.h>
#include <sx/sxxhtml.h>

#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>

#include <limits>
#include <vector>

namespace {

// Millimetres per point, 25.4 / 72 rounded to six decimals. The same constant converts to
// millimetres and back, so its rounding cancels out.
constexpr double PtToMm = 0.352778;

// A modal form of one spin box per value, in the order given; false when cancelled. The spin boxes
// are named after their labels without the colon.
bool editValues(const std::vector<std::pair<QString, double*>>& rows)
{
    // The dialog lives on the stack and is parent to the layout, boxes and buttons, so the raw
    // pointers in boxes stay good until this function returns.
    QDialog dialog;
    auto* layout = new QFormLayout(&dialog);
    std::vector<QDoubleSpinBox*> boxes;
    for (const auto& row : rows) {
        auto* box = new QDoubleSpinBox(&dialog);
        box->setObjectName(QString(row.first).remove(QLatin1Char(':')));
        // Precision and range have to be set before the value: a spin box rounds and clamps what
        // it is given, and its defaults of two decimals and 0 to 99.99 would spoil negative or
        // large numbers. Even an untouched value comes back rounded to six decimals, so 0.12345678
        // returns as 0.123457.
        box->setDecimals(6);
        box->setRange(-std::numeric_limits<double>::max(), std::numeric_limits<double>::max());
        box->setValue(*row.second);
        layout->addRow(row.first, box);
        boxes.push_back(box);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addRow(buttons);
    // Nothing is written before OK, so after a cancel the caller's values are as they were.
    if (dialog.exec() != QDialog::Accepted)
        return false;
    for (size_t i = 0; i < rows.size(); ++i)
        *rows[i].second = boxes[i]->value();
    return true;
}

// Edits the caller's matrix in place through pointers to its fields. Each label is tied to its own
// field, so the order of the rows is free to differ from that of the struct.
bool editMatrix(SX::sx_matrix& m)
{
    return editValues({{QStringLiteral("dx:"), &m.dx},
                       {QStringLiteral("dy:"), &m.dy},
                       {QStringLiteral("m11:"), &m.m11},
                       {QStringLiteral("m22:"), &m.m22},
                       {QStringLiteral("m12:"), &m.m12},
                       {QStringLiteral("m21:"), &m.m21}});
}

bool editRect(QRectF& rect)
{
    // QRectF gives no access to its fields by address, so the form works on copies.
    double x = rect.x(), y = rect.y(), width = rect.width(), height = rect.height();
    if (!editValues({{QStringLiteral("x:"), &x},
                     {QStringLiteral("y:"), &y},
                     {QStringLiteral("width:"), &width},
                     {QStringLiteral("height:"), &height}}))
        return false;
    // Position goes before size, because setX and setY move one edge and leave the opposite one in
    // place. With x 10 and width 100, setX(30) shrinks the width to 80, and setWidth then puts the
    // edited width back.
    rect.setX(x);
    rect.setY(y);
    rect.setWidth(width);
    rect.setHeight(height);
    return true;
}

// The rich objects of the selected content objects, in selection order.
QList<SX::Content::IRichObject*> selectedRichObjects(const AbstractToolMode* tool)
{
    QList<SX::Content::IRichObject*> objects;
    const ToolSelection selection = tool->toolSelection();
    for (const SelObject& item : selection.items) {
        SX::IRefObject* object = item.object();
        // The cast below holds only for content objects, so anything else is skipped. Objects
        // without a target are left out too, which means the result can be shorter than the
        // selection.
        if (!object || !SX::ObjectTypes::isContentObject(object))
            continue;
        auto* trunk = static_cast<SX::Content::IObjectTrunk*>(object);
        if (SX::Content::IRichObject* rich =
                SX::guarded(QStringLiteral("sxObjTrunk->GetTargetObject()"), [trunk] { return trunk->GetTargetObject(); }, nullptr))
            objects.append(rich);
    }
    return objects;
}

QString textOf(SX::IString* text)
{
    return SX::toQString(text);
}

// Logs the text of one annotation, found in either of two tool states: the single marked
// annotation, or the free text being edited. Any other state, or several marked annotations, logs
// nothing.
void dumpSelectedTypewriter(SX::Viewer::IToolState* state)
{
    SX::ObjPtr<SX::PDF::IAnnot> annot;
    SX::Viewer::IToolStateFreeText* freeTextState = nullptr;
    SX::guarded(QStringLiteral("DumpSelTypewriter"), [&] {
        const int mode = state->get_ToolMode();
        if (mode == SX::Viewer::tool_mode_annot) {
            auto* annots = static_cast<SX::Viewer::IToolStateAnnot*>(state);
            if (annots->get_MarkedCount() == 1)
                annot = annots->GetMarked(0);
        } else if (mode == SX::Viewer::tool_mode_free_text) {
            freeTextState = static_cast<SX::Viewer::IToolStateFreeText*>(state);
            annot = freeTextState->get_FreeText();
        }
        if (!annot)
            return;
        qCDebug(lcTools) << "sxSelAnnot:" << static_cast<void*>(annot.get());
        // The annotation state can have another kind of annotation marked; for that one just the
        // address is logged.
        if (SX::ObjectTypes::isFreeText(annot.get())) {
            auto* freeText = static_cast<SX::PDF::IFreeText*>(annot.get());
            qCDebug(lcTools) << " - sxFreeText->get_Description():" << textOf(freeText->get_Description());
            if (SX::PDF::IRichText* formatted = freeText->get_FormattedDescription()) {
                qCDebug(lcTools) << " - sxFreeText->get_FormattedDescription()->get_Content():" << textOf(formatted->get_Content());
                SX::ObjPtr<SX::XHTML::IRichText> rich(formatted->GetRT());
                qCDebug(lcTools) << " - sxFreeText->get_FormattedDescription()->GetRT():" << static_cast<void*>(rich.get());
                if (rich)
                    qCDebug(lcTools) << " - sxFreeText->get_FormattedDescription()->GetRT()->get_Text():" << textOf(rich->get_Text());
            }
        }
        // The editor is reached through the free text state alone, so for a merely marked
        // annotation the dump ends here.
        SX::Viewer::IRichTextEditor* editor = freeTextState ? freeTextState->get_TextEditor() : nullptr;
        if (!editor)
            return;
        SX::ObjPtr<SX::PDF::IAnnot> container(editor->get_ContainerAnnot());
        qCDebug(lcTools) << " - sxEditor->get_ContainerAnnot():" << static_cast<void*>(container.get());
        qCDebug(lcTools) << " - sxEditor->get_Chars():" << textOf(editor->get_Chars());
        SX::ObjPtr<SX::XHTML::IRichText> rich(editor->get_RichText());
        qCDebug(lcTools) << " - sxEditor->get_RichText():" << static_cast<void*>(rich.get());
        if (rich)
            qCDebug(lcTools) << " - sxEditor->get_RichText()->get_Text():" << textOf(rich->get_Text());
    });
}

// Switches the page content tool to text editing, provided that exactly one object is selected and
// it is a text object. Otherwise the state is left alone.
void editSelectedText(SX::Viewer::IToolState* state)
{
    SX::guarded(QStringLiteral("SetPcEditTextForSelection"), [state] {
        if (state->get_ToolMode() != SX::Viewer::tool_mode_page_content)
            return;
        auto* pc = static_cast<SX::Viewer::IToolStatePageContent*>(state);
        if (pc->get_SelectionCount() != 1)
            return;
        SX::ObjPtr<SX::Content::IObjectTrunk> object(pc->GetSelection(0));
        if (object && SX::ObjectTypes::isText(object.get()))
            pc->set_Mode(SX::Viewer::tool_pc_mode_edit_text);
    });
}

} // namespace

// The position in this list is the number onDebugButtonClicked tests for, so inserting or
// reordering entries means changing the numbers there as well. An entry added at the end would
// land in its branch for 6 and above.
QStringList ToolModesProvider::debugCommands()
{
    return {QStringLiteral("Dump RC"),
            QStringLiteral("DumpSelContent"),
            QStringLiteral("ApplyTransformation (page coordinates)"),
            QStringLiteral("SetMatrix (owner coordinates)"),
            QStringLiteral("SetUnifiedRcGeometry (pt)"),
            QStringLiteral("SetUnifiedRcGeometry (mm)"),
            QStringLiteral("DumpSelTypewriter"),
            QStringLiteral("SetPcEditTextForSelection")};
}

// Commands 6 and 7 work on the cached engine tool state, whatever tool mode is current. Commands 0
// to 5 need the content tool mode, and 2 to 5 also need exactly one selected rich object.
void ToolModesProvider::onDebugButtonClicked(int index)
{
    const QStringList commands = debugCommands();
    if (index < 0 || index >= commands.size())
        return;
    qCDebug(lcTools) << "Debug command" << index << commands.at(index) << "for" << currentToolMode();
    if (index >= 6) {
        if (m_cachedSxToolState) {
            if (index == 6)
                dumpSelectedTypewriter(m_cachedSxToolState);
            else
                editSelectedText(m_cachedSxToolState);
        }
        // Leaves even without a cached state, so that 6 and 7 never reach the content commands
        // below.
        return;
    }
    auto* content = dynamic_cast<ContentToolMode*>(m_currentTool);
    if (!content)
        return;
    if (index == 0) {
        content->debugDumpRc();
        return;
    }
    if (index == 1) {
        content->debugDumpSelection();
        return;
    }
    const QList<SX::Content::IRichObject*> objects = selectedRichObjects(content);
    if (objects.size() != 1)
        return;
    SX::Content::IRichObject* rich = objects.first();
    switch (index) {
    case 2: {
        SX::sx_matrix m{1, 0, 0, 1, 0, 0};
        if (!SX::guarded(QStringLiteral("sxRichObj->get_Transform()"), [&] { rich->get_Transform(&m); }) || !editMatrix(m))
            return;
        // The selection is read again once the form has closed, so the matrix goes to the objects
        // selected at that moment.
        for (SX::Content::IRichObject* object : selectedRichObjects(content))
            SX::guarded(QStringLiteral("sxRichObj->ApplyTransformation()"), [&] { object->ApplyTransformation(m); });
        break;
    }
    case 3: {
        SX::sx_matrix m{1, 0, 0, 1, 0, 0};
        if (!SX::guarded(QStringLiteral("sxRichObj->get_Matrix()"), [&] { rich->get_Matrix(&m); }) || !editMatrix(m))
            return;
        for (SX::Content::IRichObject* object : selectedRichObjects(content))
            SX::guarded(QStringLiteral("sxRichObj->set_Matrix()"), [&] { object->set_Matrix(m); });
        break;
    }
    // Commands 4 and 5 differ only in the unit the form shows. The edited rectangle is turned into
    // a transformation that carries the old box onto it.
    default: {
        SX::sx_rect box{0, 0, 0, 0};
        const bool read = SX::guarded(QStringLiteral("sxRichObj->GetBBox()"), [&] {
            SX::sx_matrix transform{1, 0, 0, 1, 0, 0};
            rich->get_Transform(&transform);
            rich->GetBBox(transform, &box);
        });
        // A flat box cannot be scaled onto another.
        if (!read || box.width == 0 || box.height == 0)
            return;
        // For command 5 a box 72 points wide is shown as about 25.4; command 4 shows the engine's
        // numbers unchanged.
        const double unit = index == 5 ? PtToMm : 1.0;
        QRectF rect(box.x * unit, box.y * unit, box.width * unit, box.height * unit);
        if (!editRect(rect))
            return;
        // Back to the engine's unit, since the box below was never converted.
        rect = QRectF(rect.x() / unit, rect.y() / unit, rect.width() / unit, rect.height() / unit);
        const double sx = rect.width() / box.width;
        const double sy = rect.height() / box.height;
        // Scaling works from the origin and so moves the box too; the offset makes up for that. A
        // box at x 10, width 100, edited to x 30, width 200 gives scale 2 and offset 30 - 10 * 2 =
        // 10: the left edge goes to 30 and the right edge from 110 to 230.
        const SX::sx_matrix t{sx, 0, 0, sy, rect.x() - box.x * sx, rect.y() - box.y * sy};
        SX::guarded(QStringLiteral("sxRichObj->ApplyTransformation()"), [&] { rich->ApplyTransformation(t); });
        break;
    }
    }
    // Reached only after commands 2 to 5 have got past their form; the dumps and a cancelled form
    // return earlier. The objects were changed directly in the engine, so the viewer is told here.
    if (m_doc)
        m_doc->invalidateViewer(true, false);
}
