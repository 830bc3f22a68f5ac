#pragma once
// The annotations of one document, grouped by page. For now an empty model with the followers the
// document connects to the pages model; it reads no annotations yet.

#include <QAbstractItemModel>

class DocWrapper;

class AnnotsModel : public QAbstractItemModel {
    Q_OBJECT
public:
    explicit AnnotsModel(DocWrapper* doc);

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    // Re-announces every row, so that views show texts in the new language.
    void translateUi();

    // Followers of the pages model.
    void onPagesModelReset();
    void onPagesModelRowsInserted(const QModelIndex& parent, int first, int last);
    void onPagesModelRowsAboutToBeRemoved(const QModelIndex& parent, int first, int last);
    void onPagesModelRowsMoved(const QModelIndex& parent, int first, int last, const QModelIndex& destination,
                               int row);
    void onPagesModelRowVisibilityChanged(int row, bool isVisible);

private:
    DocWrapper* m_doc;
};
