#pragma once
// The right side bar's page of the document's bookmarks: the outline as a tree with its own branch
// lines. A click goes to a bookmark's destination. With the right to assemble the document the user
// adds bookmarks (after the current one or as its first child), renames them in place (F2), deletes
// them after a confirmation, points one at the current view, and moves them by dragging. The
// document's bookmarks model makes every change; none is an undo step.

#include "ui/mainwindow/abstractsidewidget.h"

#include <QTreeView>

#include <memory>

class WynButton;

// The outline view. While a bookmark is dragged the pointer's position is corrected, so that the
// places right next to the dragged bookmark mean the neighbouring rows themselves and a bookmark's
// thirds mean before, into and after it.
class BookmarksTreeView : public QTreeView {
    Q_OBJECT
public:
    enum DropKind { NoDrop, OnItem, AboveItem, BelowItem, OnViewport };

    explicit BookmarksTreeView(QWidget* parent = nullptr);
    ~BookmarksTreeView() override;

    // Internal moves by drag and drop on or off.
    void setupDnd(bool enable);
    // Where a drag now over the tree would put the dragged bookmark; NoDrop unless a drag was
    // accepted and is going on.
    DropKind dropKind() const;
    // The position, in viewport coordinates, the view is given for the pointer at pos while the
    // current bookmark is dragged.
    QPoint correctedDropPos(const QPoint& pos) const;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    bool m_dropAccepted = false;
};

class BookmarksWidget : public AbstractSideWidget {
    Q_OBJECT
public:
    explicit BookmarksWidget(QWidget* parent = nullptr);
    ~BookmarksWidget() override;

    QString title() const override;
    void translateUi() override;

    BookmarksTreeView* tree() const;
    WynButton* addButton() const;

    // Each acts on the tree's current bookmark.
    void addBookmark();
    void addChildBookmark();
    void renameBookmark();
    void removeBookmarkWithConfirmation();
    void updateBookmarkDestinationWithConfirmation();

protected:
    void onDocWrapperChanged() override;
    void onLockStateChanged(DocSecurity* security) override;

private:
    void onCustomContextMenuRequested(const QPoint& pos);

    class Private;
    std::unique_ptr<Private> d;
};
