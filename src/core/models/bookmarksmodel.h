#pragma once
// The outline (bookmarks) of one document as a tree of seven columns. Every edit goes to the engine's
// outline first; the views hear only of changes that took place. Edits are not undo steps.

#include <QAbstractItemModel>

#include <memory>

class DocWrapper;

class BookmarksModel : public QAbstractItemModel {
    Q_OBJECT
public:
    enum Role { IdRole = Qt::UserRole + 1 };
    enum Column { Title, NamedDest, LocalPageIndex, RemotePageIndex, DestDisplay, DestZoom, Offsets, ColumnCount };

    explicit BookmarksModel(DocWrapper* doc);
    ~BookmarksModel() override;

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    // Renames the bookmark; a title of blanks only is refused.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                         const QModelIndex& parent) const override;
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;
    Qt::DropActions supportedDropActions() const override;
    Qt::DropActions supportedDragActions() const override;
    // New bookmarks titled "New bookmark N", N counting up over the model's life.
    bool insertRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;
    // Rows the engine refuses to remove stay; the answer is then false.
    bool removeRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;
    // One row at a time.
    bool moveRows(const QModelIndex& sourceParent, int sourceRow, int count, const QModelIndex& destinationParent,
                  int destinationChild) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // Shows the bookmark's destination.
    void navigate(const QModelIndex& index);
    // The new bookmark after index (or first at top level for an invalid index), pointing at what the
    // viewer shows; an invalid index when nothing was added.
    QModelIndex insertBookmarkAfter(const QModelIndex& index);
    // The last bookmark in outline order that points at page (0-based) or before it; invalid when
    // there is none.
    QModelIndex lastBookmarkUpTo(int page) const;
    QModelIndex insertChildBookmark(const QModelIndex& index);
    void removeBookmark(const QModelIndex& index);
    // Points the bookmark at what the viewer shows now and marks the document modified.
    bool updateBookmarkDestination(const QModelIndex& index);
    QModelIndex indexById(const QString& id) const;
    // Reads the whole outline from the engine again.
    void reload();

    class Private;

private:
    std::unique_ptr<Private> d;
};
