#pragma once
// The current document's pages as thumbnails, and the place where the user manages them: select,
// navigate, drag to move (Ctrl copies), cut, copy and paste through the clipboard, remove after a
// confirmation, rotate, insert a blank page, append another PDF file, extract into a new file. The
// side-panel instance is a single column and carries out the page actions; the page-grid instance
// wraps its rows. Both show the document's filtered pages and share its one selection model. Drag
// and drop and the clipboard need the document's assembly permission.

#include "core/docwrapperdependent.h"
#include "shared/clipboardprovider.h"
#include "shared/mimedataparser.h"

#include <wyndesktopapp/widgets/wynlistview.h>

#include <QList>

#include <memory>

class ThumbnailDelegate;
class ThumbnailsListViewProxyStyle;

class ThumbnailsListView : public WynListView, public DocWrapperDependent, public AbstractClipboardAwareObject {
    Q_OBJECT
public:
    enum Mode { SidePanel = 0, PageGrid = 1 };
    // Readable by the drop indicator.
    using QAbstractItemView::DropIndicatorPosition;
    using QAbstractItemView::AboveItem;
    using QAbstractItemView::BelowItem;
    using QAbstractItemView::OnItem;
    using QAbstractItemView::OnViewport;

    ThumbnailsListView(QWidget* parent, int mode);
    ~ThumbnailsListView() override;

    int mode() const;
    ThumbnailDelegate* thumbnailDelegate() const;
    ThumbnailsListViewProxyStyle* proxyStyle() const;
    // For the delegate and the drop indicator.
    bool isDragging() const { return state() == DraggingState; }
    DropIndicatorPosition dropPosition() const { return dropIndicatorPosition(); }

    // Shows that page of the view's model in the viewer; nothing while several pages are selected.
    void navigate(const QModelIndex& index);
    // Rows of the unfiltered pages model, ascending.
    QList<unsigned> selectedPages() const;
    PagesListMimeInfo pagesListMimeInfo() const;
    void retranslate();

    void cut() override;
    void copy() const override;
    void paste() override;
    void updateClipboardActions() override;
    // A far jump (more than a screen away) goes straight to the page: animating would show, and
    // render, every screen of thumbnails in between.
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    // How soon after the last target a new one counts as followed and is jumped to (the scroller's
    // animation time by default, and for a value below 0).
    void setFollowWindow(int ms);
    QString clipboardContextText() const override;

    // The file name offered for extracting these pages (0-based) of a file with that base name.
    static QString extractFileName(const QString& baseName, const QList<unsigned>& pages);

protected:
    void onDocWrapperChanged() override;
    void onLockStateChanged(DocSecurity* security) override;

    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event = nullptr) const override;
    void startDrag(Qt::DropActions supportedActions) override;
    void dropEvent(QDropEvent* event) override;

private:
    class Private;
    std::unique_ptr<Private> d;
};
