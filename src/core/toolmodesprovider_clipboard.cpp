// Copy, cut and paste of the current tool mode's selection. The clipboard carries the selected
// engine objects themselves, so a paste is offered only in the document they came from; it inserts
// engine copies and records them as one undo step.

#include "core/toolmodesprovider.h"

#include "core/abstracttoolmode.h"
#include "core/docwrapper.h"
#include "core/mapper.h"
#include "core/toolselection.h"
#include "core/undostack.h"
#include "shared/logging.h"
#include "shared/mimedataparser.h"
#include "sx/sxexceptions.h"
#include "sx/sxptr.h"

#include <sx/sxcontent.h>
#include <sx/sxenums.h>
#include <sx/sxpdf.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace {

constexpr double PasteStep = 10.0;

QMimeData* clipboardData()
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    return clipboard ? const_cast<QMimeData*>(clipboard->mimeData(QClipboard::Clipboard)) : nullptr;
}

// Copies of the items' content objects appended to the page's content; an item that failed takes
// its rectangle along, so that the rest stay paired with their objects.
QList<SX::ObjPtr<SX::IRefObject>> insertContentCopies(SX::Content::IRichContent* content, unsigned page,
                                                      const ToolSelection& selection, QVector<QRectF>& rects)
{
    QList<SX::ObjPtr<SX::IRefObject>> created;
    SX::Content::IRichObjectCollection* objects =
        SX::guarded(QStringLiteral("sxRichContent->get_Objects()"), [content] { return content->get_Objects(); }, nullptr);
    if (!objects)
        return created;
    int rectIndex = 0;
    for (const SelObject& item : selection.items) {
        auto* trunk = static_cast<SX::Content::IObjectTrunk*>(item.object());
        // An object deleted for good meanwhile is left out, its rectangle with it.
        const bool exists =
            trunk && SX::guarded(QStringLiteral("sxObjTrunk->Exists()"), [trunk] { return trunk->Exists(); }, false);
        SX::Content::IObjectTrunk* copy = nullptr;
        const bool ok = exists && SX::guarded(QStringLiteral("sxTargetRichCollection->InsertCopy(%1) failed!").arg(page),
                                              [&] { copy = objects->InsertCopy(trunk); });
        if (ok && copy) {
            created.append(SX::ObjPtr<SX::IRefObject>(copy));
            ++rectIndex;
        } else if (rectIndex < rects.size()) {
            rects.remove(rectIndex);
        }
    }
    return created;
}

// The same for annotations. The copy stands where the collection's count stood before the insert:
// an annotation with a popup brings a popup of its own right after it.
QList<SX::ObjPtr<SX::IRefObject>> insertAnnotCopies(SX::PDF::IAnnots* annots, unsigned page, const ToolSelection& selection,
                                                    QVector<QRectF>& rects)
{
    QList<SX::ObjPtr<SX::IRefObject>> created;
    int rectIndex = 0;
    for (const SelObject& item : selection.items) {
        auto* source = static_cast<SX::PDF::IAnnot*>(item.object());
        unsigned index = 0;
        const bool ok = SX::guarded(QStringLiteral("sxTargetRichCollection->InsertCopy(%1) failed!").arg(page), [&] {
            index = annots->get_Count();
            annots->InsertCopy(source, 0);
        });
        SX::PDF::IAnnot* copy =
            ok ? SX::guarded(QStringLiteral("sxAnnots->Item(%1)").arg(index), [&] { return annots->Item(index); }, nullptr) : nullptr;
        if (ok && !copy)
            qCWarning(lcTools) << "sxAnnots->Item(" << index << ") returned nullptr!";
        if (copy) {
            created.append(SX::ObjPtr<SX::IRefObject>(copy));
            ++rectIndex;
        } else if (rectIndex < rects.size()) {
            rects.remove(rectIndex);
        }
    }
    return created;
}

} // namespace

bool ToolModesProvider::canCopy() const
{
    return m_currentTool && m_currentTool->selectedObjectsCount() > 0;
}

bool ToolModesProvider::canCut() const
{
    return canCopy();
}

bool ToolModesProvider::canPaste() const
{
    const QMimeData* data = clipboardData();
    if (!m_doc || !MimeDataParser::hasFormat(data, MimeDataParser::ToolSelection))
        return false;
    return MimeDataParser::decodeToolSelection(data).docUuid() == m_doc->uuid();
}

bool ToolModesProvider::copy()
{
    if (!canCopy())
        return false;
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return false;
    clipboard->setMimeData(MimeDataParser::encodeToolSelection(m_currentTool->cloneSelection()), QClipboard::Clipboard);
    return true;
}

bool ToolModesProvider::cut()
{
    if (!copy())
        return false;
    // The removal commands keep the objects alive, so the clipboard's references stay good.
    m_currentTool->onDeletePressed();
    return true;
}

bool ToolModesProvider::paste()
{
    QMimeData* data = clipboardData();
    if (!m_doc || !MimeDataParser::hasFormat(data, MimeDataParser::ToolSelection))
        return false;
    ToolSelection selection = MimeDataParser::decodeToolSelection(data);
    if (selection.docUuid() != m_doc->uuid() || selection.items.isEmpty())
        return false;
    Mapper* mapper = m_doc->mapper();
    if (!mapper)
        return false;
    bool onlyContent = false;
    bool onlyAnnots = false;
    QVector<QRectF> rects = mapper->selectedObjectsRects(&selection, onlyContent, onlyAnnots);
    if (!onlyContent && !onlyAnnots)
        return false;

    const int targetPage = mapper->idealPageForPaste().pageIndex;
    if (targetPage >= 0 && targetPage == selection.pageIndex()) {
        // Each paste onto the source page lands one step further, so copies never hide each other.
        MimeDataParser::increaseToolSelectionPasteCount(data);
        const double step = PasteStep * MimeDataParser::toolSelectionPasteCount(data);
        const QPointF offset = onlyContent ? QPointF(step, step) : QPointF(step, -step);
        for (QRectF& rect : rects)
            rect.translate(offset);
    }
    if (targetPage < 0 || rects.size() != selection.items.size() || m_doc->isBadPage(unsigned(targetPage)))
        return false;
    const unsigned page = unsigned(targetPage);

    QList<SX::ObjPtr<SX::IRefObject>> created;
    if (onlyContent) {
        SX::ObjPtr<SX::Content::IRichContent> content = m_doc->sxRichContent(page, "paste");
        if (!content) {
            qCWarning(lcTools) << "Can't get rich content for paste target page" << page;
            return false;
        }
        setCurrentToolMode(Enums::ToolMode::ContentMode);
        m_currentTool->clearSelection();
        created = insertContentCopies(content.get(), page, selection, rects);
    } else {
        setCurrentToolMode(Enums::ToolMode::AnnotsMode);
        m_currentTool->clearSelection();
        SX::PDF::IAnnots* annots = m_doc->sxAnnots(page);
        if (!annots)
            return false;
        created = insertAnnotCopies(annots, page, selection, rects);
    }
    if (created.isEmpty())
        return false;

    QRectF pasted;
    for (int i = 0; i < created.size(); ++i) {
        mapper->setObjectRect(created.at(i).get(), rects.at(i));
        pasted = pasted.united(rects.at(i));
    }

    UndoStack* stack = m_doc->undoStack();
    MacroScope macro(stack, QStringLiteral("Annots: Paste multiple objects"), created.size() > 1);
    m_pasting = true;
    for (const SX::ObjPtr<SX::IRefObject>& object : created) {
        if (onlyContent)
            stack->pushContentCreateObjectCommand(page, object.get());
        else
            stack->pushAnnotCreateObjectCommand(page, object.get());
    }
    m_pasting = false;
    macro.close();

    m_doc->gotoRect(page, pasted);
    QList<SX::IRefObject*> objects;
    for (const SX::ObjPtr<SX::IRefObject>& object : created)
        objects.append(object.get());
    m_currentTool->selectObjects(page, objects, false, true);
    return true;
}
