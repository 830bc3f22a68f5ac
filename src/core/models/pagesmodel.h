#pragma once
// The pages of one document, in the engine's order, with their flags and thumbnails, and the page
// operations of the user interface as undo steps. Removed pages stay as hidden rows at the end;
// views show the model through PagesProxyModel, which leaves them out.

#include <QAbstractListModel>
#include <QImage>
#include <QList>
#include <QSet>
#include <QSortFilterProxyModel>
#include <QVector>

#include <functional>
#include <memory>

class DocWrapper;
class QPageLayout;
class Thumbnail;
struct ThumbnailWorkerState;

class UndoStack;

class PagesModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum PageFlag {
        NoFlag = 0,
        HasModifiedContent = 1,
        HasModifiedAnnot = 2,
        IsCutted = 4,
        IsHidden = 8,
    };
    Q_DECLARE_FLAGS(PageFlags, PageFlag)
    Q_FLAG(PageFlags)

    enum Role {
        ThumbnailSizeRole = 257,
        ThumbnailRole = 258,
        LargeThumbnailSizeRole = 259,
        LargeThumbnailRole = 260,
        IsCuttedRole = 261,
        IsHiddenRole = 262,
    };
    Q_ENUM(Role)

    explicit PagesModel(DocWrapper* doc);
    ~PagesModel() override;

    DocWrapper* docWrapper() const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    Qt::DropActions supportedDragActions() const override;
    Qt::DropActions supportedDropActions() const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                         const QModelIndex& parent) const override;
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;

    // Page operations; each returns after its undo commands were pushed and applied. Indexes out of
    // range are dropped from the lists; several pages make one undo step.
    bool insertPage(unsigned index, const QPageLayout& layout);
    bool copyPages(unsigned target, const QList<unsigned>& pages);
    bool movePages(unsigned target, const QList<unsigned>& pages);
    // Refuses, with a message, to remove every page that is still shown: a PDF needs a page.
    bool removePages(const QList<unsigned>& pages);
    bool rotatePage90(const QList<unsigned>& pages, bool clockwise);

    // Page changes told as one: between the first beginBatch and its endBatch the hooks below
    // change the rows without a notice each, and the end tells the views once (a layout change
    // and rowsRearranged). Pairs nest.
    void beginBatch();
    void endBatch();
    // In a batch, after done of total pages: once the batch has held the GUI thread for a slice,
    // tells the views of the rows changed so far and lets the event loop run without user input
    // (the progress dialog shows when the rest is expected to last long).
    void paceBatch(int done, int total);

    // Called by the page commands after they changed the engine's page collection.
    void onIPageInserted(unsigned index);
    void onIPageMoved(unsigned from, unsigned to, bool unhide, bool hide);
    void onIPageRemoved(unsigned index);
    void onIPageRotated(unsigned index);

    QModelIndex currentPageIndex() const;
    QVector<PageFlags> pageFlags() const;
    PageFlags pageFlag(unsigned index) const;
    bool testPageFlag(unsigned index, PageFlags flags) const;
    void setPageFlag(unsigned index, PageFlags flags, bool on);
    // Pages the views show (every row but the hidden ones).
    unsigned visiblePageCount() const;

    void copyThumbsFrom(const PagesModel* other);

    // Thumbnails.
    void updateThumbnail(uint page);
    void refreshThumbnail(uint page);
    void clearThumbnail(uint page);
    // What view shows now (rows first to last; none when first > last): renders of thumbnails that
    // no view shows and that have no image yet are given up, so that pages scrolled past leave
    // no work behind. A view that goes is forgotten.
    void setShownRows(const QObject* view, int first, int last);
    // The device pixel ratio the views paint with; a change clears every thumbnail.
    void setThumbnailScale(double ratio);
    double thumbnailScale() const;
    // The document's render lock, taken around every engine render of its pages (thumbnails and
    // the viewer's paint). Any thread. The pages do not matter: the lock is per document.
    void lockRender(const QList<uint>& pages, bool lock);

    class Private;

public slots:
    // Any thread. Pages queued within 300 ms of each other refresh in one batch.
    void sheduleUpdateThumbnail(uint pageIndex);
    void sheduleUpdateThumbnails(const QSet<uint>& pageIndexes);

signals:
    void dragDropRejected(bool value) const;
    void rowVisibilityChanged(int row, bool isVisible);
    // After a batch that moved, inserted or removed rows, within its layout change: for every row,
    // the row it had before the batch, or -1 for a new one.
    void rowsRearranged(const QVector<int>& previousRows);

private:
    friend class ThumbnailWorker;
    // Copy and move: the pages of list (source, where it goes) held first, in that order, then each
    // found again and handed to push (its index now, where it goes) for the undo stack, all in one
    // undo step titled macroText when there are several. False when the engine failed.
    bool pushHeldPages(const QString& callText, const char* logText, const QString& failureText,
                       const QString& macroText, const QList<QPair<unsigned, unsigned>>& list,
                       const std::function<void(UndoStack*, unsigned, unsigned)>& push);
    // What a copy or move works on: the undo stack, pages below the engine's count, target before
    // the removed pages that wait at the end. Null when there is nothing to do.
    UndoStack* batchPages(const QList<unsigned>& pages, unsigned* target, QList<unsigned>* list) const;

    // Pool thread: hands a finished image to the GUI thread. With a worker given, the image is
    // taken only while that worker is still the slot's current render.
    void onThumbnailReady(Thumbnail* thumbnail, uint pageIndex, const QImage& image,
                          std::shared_ptr<ThumbnailWorkerState> worker = nullptr);

    std::unique_ptr<Private> d;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(PagesModel::PageFlags)

class PagesProxyModel : public QSortFilterProxyModel {
    Q_OBJECT
public:
    explicit PagesProxyModel(DocWrapper* doc);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
};
