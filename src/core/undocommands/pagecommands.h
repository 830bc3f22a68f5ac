#pragma once
// The undo commands for pages: create, remove, copy, move and rotate. A removed page is not deleted
// but hidden: moved to the end, shrunk to 0.1 x 0.1 pt and tagged "WynDeletedPage", so that undo can
// give it back. A command destroyed while its page is hidden deletes the page for good.

#include "core/undocommands/abstractundocommand.h"
#include "sx/sxptr.h"

#include <sx/sxbase.h>

#include <QPointer>

namespace SX {
namespace PDF {
struct IPages;
struct IPage;
} // namespace PDF
} // namespace SX

class PagesModel;

class AbstractPageCommand : public AbstractUndoCommand {
    Q_OBJECT
public:
    enum MoveType { MoveOnly = 0, MoveAndShow = 1, MoveAndHide = 2 };
    Q_ENUM(MoveType)

    static QString deletedPageMark();

    AbstractPageCommand(CommandType type, DocWrapper* doc, unsigned int pageIndex);
    ~AbstractPageCommand() override;

    SX::PDF::IPage* page() const { return sxPage; }

    // The place of the command in a macro over many pages: the first one to run of an undo, a redo
    // or the deletion opens the pages model's batch, the last one closes it, and each undo or redo
    // between paces the batch.
    void setBatchPlace(int place, int count);

protected:
    void movePage(SX::PDF::IPage* page, unsigned from, unsigned to, MoveType moveType);
    void hidePage(SX::PDF::IPage* page);
    void showPage(SX::PDF::IPage* page, const SX::sx_rect& mediaBox, const SX::sx_rect& cropBox, unsigned to);
    void deletePage(SX::PDF::IPage* page);
    // -1 when the page is no longer in the collection.
    int indexOf(SX::PDF::IPage* page) const;
    void readBoxes(SX::PDF::IPage* page, SX::sx_rect& mediaBox, SX::sx_rect& cropBox) const;

    // Around a redo (forward order), an undo (reverse order) or a deletion (forward order, paced
    // false: the undo stack is deleting commands).
    void enterBatch(bool forward);
    void leaveBatch(bool forward, bool paced = true);

    QPointer<PagesModel> pagesModel;
    SX::PDF::IPages* sxPages = nullptr;
    SX::ObjPtr<SX::PDF::IPage> sxPage;

private:
    int m_batchPlace = 0;
    int m_batchCount = 0;
};

class PageCreateCommand : public AbstractPageCommand {
    Q_OBJECT
public:
    // The page is already inserted at pageIndex.
    PageCreateCommand(DocWrapper* doc, unsigned int pageIndex);
    ~PageCreateCommand() override;
    void redo() override;
    void undo() override;

private:
    SX::sx_rect mediaBox{0, 0, 0, 0};
    SX::sx_rect cropBox{0, 0, 0, 0};
};

class PageRemoveCommand : public AbstractPageCommand {
    Q_OBJECT
public:
    PageRemoveCommand(DocWrapper* doc, unsigned int pageIndex);
    ~PageRemoveCommand() override;
    void redo() override;
    void undo() override;

private:
    SX::sx_rect mediaBox{0, 0, 0, 0};
    SX::sx_rect cropBox{0, 0, 0, 0};
};

class PageCopyCommand : public AbstractPageCommand {
    Q_OBJECT
public:
    // Makes the copy at toIndex.
    PageCopyCommand(DocWrapper* doc, unsigned int pageIndex, unsigned int toIndex);
    ~PageCopyCommand() override;
    void redo() override;
    void undo() override;

private:
    SX::ObjPtr<SX::PDF::IPage> copyPage;
    unsigned int toIndex;
    SX::sx_rect mediaBox{0, 0, 0, 0};
    SX::sx_rect cropBox{0, 0, 0, 0};
};

class PageMoveCommand : public AbstractPageCommand {
    Q_OBJECT
public:
    PageMoveCommand(DocWrapper* doc, unsigned int pageIndex, unsigned int toIndex);
    void redo() override;
    void undo() override;

private:
    unsigned int toIndex;
};

class PageRotateCommand : public AbstractPageCommand {
    Q_OBJECT
public:
    PageRotateCommand(DocWrapper* doc, unsigned int pageIndex, int rotation);
    void redo() override;
    void undo() override;

private:
    void setRotation(int rotation);

    int oldRotation = 0;
    int newRotation;
};
