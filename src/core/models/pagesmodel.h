#pragma once
// The pages of one document, and the filter views show them through. For now an empty list that
// offers the signals the document connects: no page items, flags or thumbnails yet.

#include <QAbstractListModel>
#include <QSortFilterProxyModel>

class DocWrapper;

class PagesModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit PagesModel(DocWrapper* doc);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

signals:
    void rowVisibilityChanged(int row, bool isVisible);

private:
    DocWrapper* m_doc;
};

class PagesProxyModel : public QSortFilterProxyModel {
    Q_OBJECT
public:
    explicit PagesProxyModel(DocWrapper* doc);
};
