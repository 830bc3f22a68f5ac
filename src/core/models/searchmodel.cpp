#include "searchmodel.h"

#include "core/docwrapper.h"

SearchModel::SearchModel(DocWrapper* doc) : QAbstractListModel(doc), m_doc(doc) {}

int SearchModel::rowCount(const QModelIndex&) const
{
    return 0;
}

QVariant SearchModel::data(const QModelIndex&, int) const
{
    return QVariant();
}
