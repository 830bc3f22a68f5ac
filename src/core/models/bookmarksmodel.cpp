#include "bookmarksmodel.h"

#include "core/docwrapper.h"

BookmarksModel::BookmarksModel(DocWrapper* doc) : QAbstractListModel(doc), m_doc(doc) {}

int BookmarksModel::rowCount(const QModelIndex&) const
{
    return 0;
}

QVariant BookmarksModel::data(const QModelIndex&, int) const
{
    return QVariant();
}
