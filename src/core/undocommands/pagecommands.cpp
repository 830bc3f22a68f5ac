/*
 * Carries out page changes on the engine's page collection and reports them to the pages model, so
 * that both keep the same order. Each command holds on to the page itself, because its index
 * shifts as other commands run: hiding, showing, deleting and rotating look the index up again
 * through indexOf, while a plain move relies on its two stored indexes. Create and copy have their
 * page in place before the first redo; remove, move and rotate do their work in redo. Hiding and
 * showing change the page boxes first and end in movePage. Redo, undo and the deleting destructors
 * run between enterBatch and leaveBatch.
 */
#include "core/undocommands/pagecommands.h"

#include "core/docwrapper.h"
#include "core/models/pagesmodel.h"
#include "core/undostack.h"
#include "shared/logging.h"
#include "sx/sxconvert.h"
#include "sx/sxexceptions.h"
#include "sx/sxutils.h"

#include <sx/sxpdf.h>
#include <sx/sxviewer.h>

#include <string>

namespace {

constexpr double HiddenPageSide = 0.1;

QString rectText(const SX::sx_rect& r)
{
    return QStringLiteral("(%1, %2, %3, %4)").arg(r.x).arg(r.y).arg(r.width).arg(r.height);
}

} // namespace

// ---- push operations of the undo stack

void UndoStack::pushPageCreateCommand(unsigned int pageIndex)
{
    pushCommand(new PageCreateCommand(docWrapper(), pageIndex));
}

void UndoStack::pushPageRemoveCommand(unsigned int pageIndex)
{
    pushCommand(new PageRemoveCommand(docWrapper(), pageIndex));
}

void UndoStack::pushPageCopyCommand(unsigned int sourcePage, unsigned int targetPage)
{
    pushCommand(new PageCopyCommand(docWrapper(), sourcePage, targetPage));
}

void UndoStack::pushPageMoveCommand(unsigned int sourcePage, unsigned int targetPage)
{
    pushCommand(new PageMoveCommand(docWrapper(), sourcePage, targetPage));
}

void UndoStack::pushPageRotateCommand(unsigned int pageIndex, int rotation)
{
    pushCommand(new PageRotateCommand(docWrapper(), pageIndex, rotation));
}

// ---- AbstractPageCommand

QString AbstractPageCommand::deletedPageMark()
{
    return QStringLiteral("WynDeletedPage");
}

// Without a document the model, the collection and the page all stay null; the methods below test
// for that and do nothing.
AbstractPageCommand::AbstractPageCommand(CommandType type, DocWrapper* doc, unsigned int pageIndex)
    : AbstractUndoCommand(type, doc, pageIndex)
{
    if (!doc)
        return;
    pagesModel = doc->pagesModel();
    sxPages = SX::Utils::getSxPages(doc->sxPdfDocument());
    sxPage = SX::Utils::getSxPage(doc->sxPdfDocument(), pageIndex);
}

AbstractPageCommand::~AbstractPageCommand() = default;

void AbstractPageCommand::setBatchPlace(int place, int count)
{
    m_batchPlace = place;
    m_batchCount = count;
}

// Undo runs a macro's commands in reverse, so there the command with the highest place is the
// first to run. With the default count of 0, or a single command, no batch is opened.
void AbstractPageCommand::enterBatch(bool forward)
{
    if (pagesModel && m_batchCount > 1 && m_batchPlace == (forward ? 0 : m_batchCount - 1))
        pagesModel->beginBatch();
}

void AbstractPageCommand::leaveBatch(bool forward, bool paced)
{
    if (!pagesModel || m_batchCount <= 1)
        return;
    // The closing command is the last to run in the given direction; the others report how many
    // commands are done. With a count of 5, place 1 reports 2 of 5 on redo, and place 3 reports 5
    // - 3 = 2 of 5 on undo.
    if (m_batchPlace == (forward ? m_batchCount - 1 : 0))
        pagesModel->endBatch();
    else if (paced)
        pagesModel->paceBatch(forward ? m_batchPlace + 1 : m_batchCount - m_batchPlace, m_batchCount);
}

// A failing engine call gives -1 too, so callers treat it like a page that is gone.
int AbstractPageCommand::indexOf(SX::PDF::IPage* page) const
{
    SX::PDF::IPages* pages = sxPages;
    if (!pages || !page)
        return -1;
    return SX::guarded(QStringLiteral("sxPages->IndexOf()"), [pages, page] { return pages->IndexOf(page); }, -1);
}

// For a null page both boxes keep the caller's values, which are all zero in the commands here.
void AbstractPageCommand::readBoxes(SX::PDF::IPage* page, SX::sx_rect& mediaBox, SX::sx_rect& cropBox) const
{
    if (!page)
        return;
    SX::guarded(QStringLiteral("sxPage->get_MediaBox(), get_CropBox()"), [&] {
        page->get_MediaBox(&mediaBox);
        page->get_CropBox(&cropBox);
    });
}

// Changes the engine's collection first, then the model, then the page's tag. The caller must pass
// the page's current index as from, since the engine moves by index and not by page.
void AbstractPageCommand::movePage(SX::PDF::IPage* page, unsigned from, unsigned to, MoveType moveType)
{
    qCDebug(lcDocPagesModel) << "Move page. Move from" << from << "to" << to << ", moveType:" << moveType;
    SX::PDF::IPages* pages = sxPages;
    if (!page || !pages)
        return;
    // A page that is already in place, such as the last page being hidden, skips the engine call
    // but still updates the model and the tag. If the engine's move fails, the model is not told,
    // so it keeps the order the collection still has.
    if (from != to
        && !SX::guarded(QStringLiteral("sxPages->Move(%1, %2)").arg(from).arg(to), [=] { pages->Move(from, to); }))
        return;
    const QString mark = deletedPageMark();
    switch (moveType) {
    case MoveOnly:
        if (pagesModel)
            pagesModel->onIPageMoved(from, to, false, false);
        break;
    case MoveAndShow:
        if (pagesModel)
            pagesModel->onIPageMoved(from, to, true, false);
        // Takes the mark off again and leaves the rest of the tag as it was before hiding.
        SX::guarded(QStringLiteral("sxPage->get_Tag(), set_Tag()"), [&] {
            QString tag = SX::toQString(page->get_Tag());
            if (tag.startsWith(mark)) {
                tag.remove(mark);
                page->set_Tag(tag.toStdWString().c_str());
            }
        });
        break;
    case MoveAndHide:
        if (pagesModel)
            pagesModel->onIPageMoved(from, to, false, true);
        // The mark goes in front of the page's own tag, so that the tag survives: "A" becomes
        // "WynDeletedPageA". The test keeps a page from being marked twice.
        SX::guarded(QStringLiteral("sxPage->get_Tag(), set_Tag()"), [&] {
            const QString tag = SX::toQString(page->get_Tag());
            if (!tag.startsWith(mark))
                page->set_Tag((mark + tag).toStdWString().c_str());
        });
        break;
    }
}

// Both boxes are overwritten here, so a command must have read them with readBoxes beforehand, or
// showPage could not restore the size.
void AbstractPageCommand::hidePage(SX::PDF::IPage* page)
{
    SX::PDF::IPages* pages = sxPages;
    const int from = indexOf(page);
    if (from < 0)
        return;
    unsigned count = 0;
    // The crop box shrinks before the media box, the reverse of showPage, so that a large crop box
    // is not left on a tiny page. If any of these calls fails, the page is neither moved nor
    // marked.
    if (!SX::guarded(QStringLiteral("hidePage: sxPage->SetCropBox(), SetMediaBox(), sxPages->get_Count()"), [&] {
            page->SetCropBox(0, 0, HiddenPageSide, HiddenPageSide);
            page->SetMediaBox(0, 0, HiddenPageSide, HiddenPageSide);
            count = pages->get_Count();
        }))
        return;
    // The last index of the collection: with 10 pages, a page at 3 moves from 3 to 9. The count is
    // at least 1, as indexOf has just found the page.
    const unsigned to = count - 1;
    // The viewer shows every page of the collection: its count is this one. Asking it would lay
    // out every page again after each hidden page of a batch.
    qCInfo(lcDocPagesModel) << "Hide page. Move from" << from << "to" << to << "sxPages count:" << count
                            << "viewableDoc pages count" << count;
    movePage(page, unsigned(from), to, MoveAndHide);
}

// Reverses hidePage: the media box grows first, so that the crop box has its room when it is set,
// and then the page moves to index to and loses its mark.
void AbstractPageCommand::showPage(SX::PDF::IPage* page, const SX::sx_rect& mediaBox, const SX::sx_rect& cropBox,
                                   unsigned to)
{
    if (!page)
        return;
    SX::guarded(QStringLiteral("showPage: sxPage->SetMediaBox%1, SetCropBox%2").arg(rectText(mediaBox), rectText(cropBox)),
                [&] {
                    page->SetMediaBox(mediaBox.x, mediaBox.y, mediaBox.width, mediaBox.height);
                    // A page without a crop box reads as all zero; that is not written back.
                    if (cropBox.x != 0 || cropBox.y != 0 || cropBox.width != 0 || cropBox.height != 0)
                        page->SetCropBox(cropBox.x, cropBox.y, cropBox.width, cropBox.height);
                });
    // A hidden page does not stay at the index it was moved to: when two of ten pages are hidden
    // in turn, the first goes to 9 and slips to 8 as the second takes the end.
    const int from = indexOf(page);
    if (from < 0)
        return;
    qCDebug(lcDocPagesModel) << "Show page. Move from" << from << "to" << to;
    movePage(page, unsigned(from), to, MoveAndShow);
}

void AbstractPageCommand::deletePage(SX::PDF::IPage* page)
{
    SX::PDF::IPages* pages = sxPages;
    const int index = indexOf(page);
    if (index < 0)
        return;
    // The model drops its entry only after the engine has removed the page, so a failed removal
    // leaves the two in step.
    if (!SX::guarded(QStringLiteral("sxPages->Remove(%1)").arg(index), [=] { pages->Remove(unsigned(index)); }))
        return;
    if (pagesModel)
        pagesModel->onIPageRemoved(unsigned(index));
}

// ---- PageCreateCommand

PageCreateCommand::PageCreateCommand(DocWrapper* doc, unsigned int pageIndex)
    : AbstractPageCommand(PageCreate, doc, pageIndex)
{
    // Read while the page still has its full size; redo after an undo needs these values.
    readBoxes(sxPage, mediaBox, cropBox);
    if (pagesModel)
        pagesModel->onIPageInserted(pageIndex);
    setText(QStringLiteral("Pages: Create page %1").arg(pageIndex));
}

PageCreateCommand::~PageCreateCommand()
{
    // The batch calls stand outside the test, so that a macro's first and last commands open and
    // close the batch even when they delete nothing themselves.
    enterBatch(true);
    if (!isRedone())
        deletePage(sxPage);
    leaveBatch(true, false);
}

void PageCreateCommand::redo()
{
    beginRedo();
    enterBatch(true);
    // The first redo finds the page in place and the model already told by the constructor; only a
    // redo after an undo has a hidden page to bring back.
    if (!isFirstRedo())
        showPage(sxPage, mediaBox, cropBox, pageIndex());
    leaveBatch(true);
    endRedo();
}

void PageCreateCommand::undo()
{
    beginUndo();
    enterBatch(false);
    hidePage(sxPage);
    leaveBatch(false);
    endUndo();
}

// ---- PageRemoveCommand

PageRemoveCommand::PageRemoveCommand(DocWrapper* doc, unsigned int pageIndex)
    : AbstractPageCommand(PageRemove, doc, pageIndex)
{
    // Must come before the first redo, which shrinks the boxes.
    readBoxes(sxPage, mediaBox, cropBox);
    setText(QStringLiteral("Pages: Remove page %1").arg(pageIndex));
}

PageRemoveCommand::~PageRemoveCommand()
{
    enterBatch(true);
    // The opposite test to create and copy: here it is the redone state in which the page is
    // hidden.
    if (isRedone())
        deletePage(sxPage);
    leaveBatch(true, false);
}

void PageRemoveCommand::redo()
{
    beginRedo();
    enterBatch(true);
    hidePage(sxPage);
    leaveBatch(true);
    endRedo();
}

void PageRemoveCommand::undo()
{
    beginUndo();
    enterBatch(false);
    // Brings the page from wherever it now lies near the end back to its old index.
    showPage(sxPage, mediaBox, cropBox, pageIndex());
    leaveBatch(false);
    endUndo();
}

// ---- PageCopyCommand

PageCopyCommand::PageCopyCommand(DocWrapper* doc, unsigned int pageIndex, unsigned int toIndex)
    : AbstractPageCommand(PageCopy, doc, pageIndex), toIndex(toIndex)
{
    SX::PDF::IPages* pages = sxPages;
    SX::PDF::IPage* source = sxPage;
    if (pages && source) {
        // If the copy fails, copyPage stays null: the model is not told of a page, and redo, undo
        // and the destructor pass over it.
        SX::guarded(QStringLiteral("sxPages->InsertCopy(%1, %2)").arg(pageIndex).arg(toIndex),
                    [&] { copyPage = pages->InsertCopy(source, toIndex, 0); });
    }
    readBoxes(copyPage, mediaBox, cropBox);
    if (copyPage && pagesModel)
        pagesModel->onIPageInserted(toIndex);
    setText(QStringLiteral("Pages: Copy page from %1 to %2").arg(pageIndex).arg(toIndex));
}

PageCopyCommand::~PageCopyCommand()
{
    enterBatch(true);
    // Acts on the copy; sxPage is the source page and is never hidden or deleted by this command.
    if (!isRedone())
        deletePage(copyPage);
    leaveBatch(true, false);
}

void PageCopyCommand::redo()
{
    beginRedo();
    enterBatch(true);
    if (!isFirstRedo())
        showPage(copyPage, mediaBox, cropBox, toIndex);
    leaveBatch(true);
    endRedo();
}

void PageCopyCommand::undo()
{
    beginUndo();
    enterBatch(false);
    hidePage(copyPage);
    leaveBatch(false);
    endUndo();
}

// ---- PageMoveCommand

PageMoveCommand::PageMoveCommand(DocWrapper* doc, unsigned int pageIndex, unsigned int toIndex)
    : AbstractPageCommand(PageMove, doc, pageIndex), toIndex(toIndex)
{
    setText(QStringLiteral("Pages: Move page from %1 to %2").arg(pageIndex).arg(toIndex));
}

void PageMoveCommand::redo()
{
    beginRedo();
    enterBatch(true);
    // Uses the stored indexes, which hold because the undo stack runs commands in strict order. A
    // move from 2 to 5 is undone as one from 5 to 2.
    movePage(sxPage, pageIndex(), toIndex, MoveOnly);
    leaveBatch(true);
    endRedo();
}

void PageMoveCommand::undo()
{
    beginUndo();
    enterBatch(false);
    movePage(sxPage, toIndex, pageIndex(), MoveOnly);
    leaveBatch(false);
    endUndo();
}

// ---- PageRotateCommand

PageRotateCommand::PageRotateCommand(DocWrapper* doc, unsigned int pageIndex, int rotation)
    : AbstractPageCommand(PageRotate, doc, pageIndex), newRotation(rotation)
{
    // Must be read before the first redo overwrites it; a failing call counts as 0.
    if (SX::PDF::IPage* page = sxPage)
        oldRotation = SX::guarded(QStringLiteral("sxPage->get_Rotation()"), [page] { return page->get_Rotation(); }, 0);
    setText(QStringLiteral("Pages: Rotate page %1 from %2 to %3").arg(pageIndex).arg(oldRotation).arg(newRotation));
}

void PageRotateCommand::setRotation(int rotation)
{
    SX::PDF::IPage* page = sxPage;
    if (!page)
        return;
    SX::guarded(QStringLiteral("sxPage->set_Rotation(%1)").arg(rotation), [=] { page->set_Rotation(rotation); });
    // The page may have moved since the command was made, so the model is told its current index
    // and not pageIndex().
    const int index = indexOf(page);
    if (index >= 0 && pagesModel)
        pagesModel->onIPageRotated(unsigned(index));
}

void PageRotateCommand::redo()
{
    beginRedo();
    enterBatch(true);
    setRotation(newRotation);
    leaveBatch(true);
    endRedo();
}

void PageRotateCommand::undo()
{
    beginUndo();
    enterBatch(false);
    setRotation(oldRotation);
    leaveBatch(false);
    endUndo();
}
