#include "pagesmodel.h"

#include "core/docwrapper.h"

PagesModel::PagesModel(DocWrapper* doc) : QAbstractListModel(doc), m_doc(doc) {}

int PagesModel::rowCount(const QModelIndex&) const
{
    return 0;
}

QVariant PagesModel::data(const QModelIndex&, int) const
{
    return QVariant();
}

PagesProxyModel::PagesProxyModel(DocWrapper* doc) : QSortFilterProxyModel(doc) {}
