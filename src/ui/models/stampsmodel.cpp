#include "ui/models/stampsmodel.h"

StampsModel::StampsModel(const QString& filePath, QObject* parent)
    : QAbstractListModel(parent)
    , m_filePath(filePath)
{
    setObjectName(QStringLiteral("StampsModel"));
}

StampsModel::~StampsModel() = default;

int StampsModel::rowCount(const QModelIndex&) const
{
    return 0;
}

QVariant StampsModel::data(const QModelIndex&, int) const
{
    return QVariant();
}

void StampsModel::translateUi() {}
