#pragma once
// The text search of one document and its hits. For now an empty list: it searches nothing yet.

#include <QAbstractListModel>

class DocWrapper;

class SearchModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit SearchModel(DocWrapper* doc);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    DocWrapper* m_doc;
};
