#pragma once
// What the annotations panel shows of a document's annotations: the kinds of a mask, under the
// shown pages that have annotations, sorted by a date.

#include <QSortFilterProxyModel>

class AnnotsProxyModel : public QSortFilterProxyModel {
public:
    enum SortingType : qint32 { SortByCreated = 0, SortByCreatedDesc = 1, SortByModified = 2, SortByModifiedDesc = 3 };

    // Every kind the panel has an icon for: free text to ink, and stamps.
    static constexpr quint64 DefaultAcceptableTypes = 0x13FFF0000ull;

    explicit AnnotsProxyModel(QObject* parent = nullptr);
    ~AnnotsProxyModel() override;

    void setAcceptableTypes(quint64 types);
    quint64 acceptableTypes() const;
    void setSortingType(SortingType type);
    SortingType sortingType() const;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

private:
    SortingType m_sortingType = SortByModifiedDesc;
    quint64 m_acceptableTypes = DefaultAcceptableTypes;
};
