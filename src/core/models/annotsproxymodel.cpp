/*
 * Filters and orders the two-level annotation tree for a view. Each source row passes
 * filterAcceptsRow, which treats page rows and annotation rows by different rules, and lessThan
 * then orders siblings. The mask and the sorting type are the only state; changing either one
 * makes the proxy work out its rows again.
 */
#include "annotsproxymodel.h"

#include "annotsmodel.h"

#include "shared/logging.h"
#include "sx/sxobjecttypes.h"

#include <QDateTime>

AnnotsProxyModel::AnnotsProxyModel(QObject* parent) : QSortFilterProxyModel(parent)
{
    qCInfo(lcDocAnnotsProxyModel) << "Instance created:" << this;
}

AnnotsProxyModel::~AnnotsProxyModel()
{
    qCInfo(lcDocAnnotsProxyModel) << "Instance destroyed:" << this;
}

void AnnotsProxyModel::setAcceptableTypes(quint64 types)
{
    if (types == m_acceptableTypes)
        return;
    m_acceptableTypes = types;
    // The width of 8 only pads: 0x10000 is logged as 0x00010000, while the nine digits of the
    // default mask appear in full.
    qCInfo(lcDocAnnotsProxyModel).noquote() << QStringLiteral("0x%1").arg(types, 8, 16, QLatin1Char('0'));
    invalidateFilter();
}

quint64 AnnotsProxyModel::acceptableTypes() const
{
    return m_acceptableTypes;
}

void AnnotsProxyModel::setSortingType(SortingType type)
{
    if (type == m_sortingType)
        return;
    m_sortingType = type;
    qCInfo(lcDocAnnotsProxyModel) << int(type);
    // A new order, not only a new filter.
    invalidate();
}

AnnotsProxyModel::SortingType AnnotsProxyModel::sortingType() const
{
    return m_sortingType;
}

bool AnnotsProxyModel::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const
{
    const QAbstractItemModel* source = sourceModel();
    const QModelIndex index = source ? source->index(sourceRow, 0, sourceParent) : QModelIndex();
    if (!index.isValid())
        return false;
    // A valid parent means an annotation row. Its type is a bit tested against the mask; a value
    // that does not convert counts as 0, which no mask accepts.
    if (sourceParent.isValid()) {
        const QVariant value = index.data(AnnotsModel::ObjectTypeRole);
        const quint64 type = value.canConvert<SX::ObjectTypes::ObjectType>()
                                 ? quint64(value.value<SX::ObjectTypes::ObjectType>())
                                 : 0;
        const bool accept = (type & m_acceptableTypes) != 0;
        qCDebug(lcDocAnnotsProxyModel) << "Accept:" << accept << "Idx:" << index << "AnnotType:" << type;
        return accept;
    }
    const bool isVisible = index.data(AnnotsModel::IsVisibleRole).toBool();
    const bool hasChildren = index.data(AnnotsModel::HasChildrenRole).toBool();
    const bool accept = isVisible && hasChildren;
    qCDebug(lcDocAnnotsProxyModel) << "Idx:" << index << ", isVisible:" << isVisible << ", hasChilds" << hasChildren
                                   << ", accept:" << accept;
    return accept;
}

bool AnnotsProxyModel::lessThan(const QModelIndex& left, const QModelIndex& right) const
{
    // Page rows compare by page index whatever the sorting type is, so a descending date order
    // never turns the pages round.
    if (!left.parent().isValid() && !right.parent().isValid())
        return left.data(AnnotsModel::PageIndexRole).toInt() < right.data(AnnotsModel::PageIndexRole).toInt();
    const bool byModified = m_sortingType == SortByModified || m_sortingType == SortByModifiedDesc;
    const int role = byModified ? AnnotsModel::ModifiedRole : AnnotsModel::CreatedRole;
    const QDateTime l = left.data(role).toDateTime();
    const QDateTime r = right.data(role).toDateTime();
    // Descending order lies in the comparison itself, so it relies on the proxy being sorted with
    // Qt::AscendingOrder. Equal dates give false both ways, as a strict ordering must.
    if (m_sortingType == SortByCreatedDesc || m_sortingType == SortByModifiedDesc)
        return l > r;
    return l < r;
}
