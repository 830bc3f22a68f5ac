#pragma once
// The markup annotations of one document, grouped by page: one group row per page, in page order,
// and under it the page's markup annotations (links, pop-ups and form widgets are never listed).
// The model reads the document once and then follows the pages model and the annotation commands;
// only a reset of the pages model reads it again.

#include <QAbstractItemModel>
#include <QList>
#include <QVector>

#include <memory>

class DocWrapper;

namespace SX {
namespace PDF {
struct IAnnot;
struct IMarkupAnnot;
} // namespace PDF
} // namespace SX

// One node of the model's tree; owns its children and one reference to its annotation.
class AnnotsTreeItem {
public:
    enum ItemType { RootItem = 0, GroupItem = 1, AnnotItem = 2 };

    AnnotsTreeItem(ItemType type, AnnotsTreeItem* parent, SX::PDF::IMarkupAnnot* annot = nullptr);
    ~AnnotsTreeItem();
    AnnotsTreeItem(const AnnotsTreeItem&) = delete;
    AnnotsTreeItem& operator=(const AnnotsTreeItem&) = delete;

    int row() const;

    int m_itemType;
    AnnotsTreeItem* m_parentItem;
    QList<AnnotsTreeItem*> m_childItems;
    SX::PDF::IMarkupAnnot* m_sxAnnot;
    bool m_isVisible = true;
};

// The markup annotations of every page of a document, read ahead on any thread (the load's task)
// so that the model, made on the GUI thread, does not read the engine there. Holds one reference
// to each annotation until the model takes them.
class AnnotsPrefetch {
public:
    ~AnnotsPrefetch();
    // Reads every page of doc; logs one summary line.
    static std::shared_ptr<AnnotsPrefetch> read(DocWrapper* doc);
    QVector<QVector<SX::PDF::IMarkupAnnot*>> pages;
};

class AnnotsModel : public QAbstractItemModel {
    Q_OBJECT
public:
    enum Role {
        HasChildrenRole = Qt::UserRole + 1,
        ChildCountRole,
        PageIndexRole,
        IsVisibleRole,
        ObjectTypeRole,
        IconRole,
        TypeRole,
        AuthorRole,
        CreatedRole,
        ModifiedRole,
        NoteRole,
        PageNumberRole,
    };

    // With prefetched annotations of as many pages as the document has, the first load takes them
    // instead of reading the engine.
    explicit AnnotsModel(DocWrapper* doc, std::shared_ptr<AnnotsPrefetch> prefetched = nullptr);
    ~AnnotsModel() override;

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // Re-announces every row, so that views show texts in the new language.
    void translateUi();

    // Followers of the pages model; each announcement concerns the page in first.
    void onPagesModelReset();
    void onPagesModelRowsInserted(const QModelIndex& parent, int first, int last);
    void onPagesModelRowsAboutToBeRemoved(const QModelIndex& parent, int first, int last);
    void onPagesModelRowsMoved(const QModelIndex& parent, int first, int last, const QModelIndex& destination,
                               int row);
    void onPagesModelRowVisibilityChanged(int row, bool isVisible);
    // The pages model's batch moved, inserted or removed pages: for every page its row before.
    void onPagesModelRowsRearranged(const QVector<int>& previousRows);

    // Called by the annotation commands after they changed the engine. Annotations the model does
    // not hold, and non-markup ones, are ignored.
    void onIAnnotInserted(unsigned page, SX::PDF::IAnnot* annot);
    void onIAnnotModified(unsigned page, SX::PDF::IAnnot* annot);
    void onIAnnotRemoved(unsigned page, SX::PDF::IAnnot* annot);

    // Selects the row's annotation in the viewer; a page row does nothing.
    void navigate(const QModelIndex& index);
    // Deletes the row's annotation, or every annotation of a page row's page, as one undo step
    // through the annotation tool mode; nothing without that mode.
    void removeAnnots(const QModelIndex& index);
    // The page of an annotation row, -1 for an invalid index.
    int pageIndexOf(const QModelIndex& index) const;
    // The engine annotation of a row (borrowed), null for a page row.
    SX::PDF::IMarkupAnnot* annotOf(const QModelIndex& index) const;

    class Private;

private:
    std::unique_ptr<Private> d;
};
