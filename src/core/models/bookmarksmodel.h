#pragma once
// The outline of one document. For now an empty list: it reads no bookmarks yet.

#include <QAbstractListModel>

class DocWrapper;

class BookmarksModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit BookmarksModel(DocWrapper* doc);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    DocWrapper* m_doc;
};
