#include "annotsmodel.h"

#include "core/docwrapper.h"

AnnotsModel::AnnotsModel(DocWrapper* doc) : QAbstractItemModel(doc), m_doc(doc) {}

QModelIndex AnnotsModel::index(int, int, const QModelIndex&) const
{
    return QModelIndex();
}

QModelIndex AnnotsModel::parent(const QModelIndex&) const
{
    return QModelIndex();
}

int AnnotsModel::rowCount(const QModelIndex&) const
{
    return 0;
}

int AnnotsModel::columnCount(const QModelIndex&) const
{
    return 5;
}

QVariant AnnotsModel::data(const QModelIndex&, int) const
{
    return QVariant();
}

void AnnotsModel::translateUi() {}

void AnnotsModel::onPagesModelReset() {}

void AnnotsModel::onPagesModelRowsInserted(const QModelIndex&, int, int) {}

void AnnotsModel::onPagesModelRowsAboutToBeRemoved(const QModelIndex&, int, int) {}

void AnnotsModel::onPagesModelRowsMoved(const QModelIndex&, int, int, const QModelIndex&, int) {}

void AnnotsModel::onPagesModelRowVisibilityChanged(int, bool) {}
