/*
 * Presents a document's markup annotations as a two-level tree: one group per page, whose row is
 * the page index, and below it that page's annotations. The tree is built from the engine or from
 * lists read ahead by AnnotsPrefetch, and then kept in step by two sets of handlers, one for
 * changes to the pages model and one for annotation commands. An index carries a pointer to its
 * AnnotsTreeItem, and each annotation item holds an engine reference, so an item must leave the
 * tree inside the matching begin/end or layout signals before it is deleted. Panel actions go to
 * the document and its tools, not to the tree.
 */
#include "annotsmodel.h"

#include "core/docwrapper.h"
#include "core/toolmodes/annotstoolmode.h"
#include "core/toolmodesprovider.h"
#include "metrics/metrics.h"
#include "shared/fileutils.h"
#include "shared/logging.h"
#include "sx/sxconvert.h"
#include "sx/sxdebug.h"
#include "sx/sxexceptions.h"
#include "sx/sxobjecttypes.h"
#include "sx/sxptr.h"

#include <sx/sxpdf.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QSet>

#include <vector>

namespace {

using SX::ObjectTypes::ObjectType;

// Types without a case of their own get the unknown-annotation picture, so the icon role has a
// value whenever the type can be read.
QString iconFor(quint64 type)
{
    switch (type) {
    case SX::ObjectTypes::AnnotFreeText: return QStringLiteral(":/svg/tool-typewriter-20.svg");
    case SX::ObjectTypes::AnnotNote: return QStringLiteral(":/svg/tool-sticky-note-20.svg");
    case SX::ObjectTypes::AnnotAreaHighlight: return QStringLiteral(":/svg/tool-area-highlight-20.svg");
    case SX::ObjectTypes::AnnotHighlight: return QStringLiteral(":/svg/tool-text-highlight-20.svg");
    case SX::ObjectTypes::AnnotUnderline: return QStringLiteral(":/svg/tool-underline-20.svg");
    case SX::ObjectTypes::AnnotStrikeout: return QStringLiteral(":/svg/tool-strikeout-20.svg");
    case SX::ObjectTypes::AnnotSquiggly: return QStringLiteral(":/svg/tool-wavy-20.svg");
    case SX::ObjectTypes::AnnotSquare: return QStringLiteral(":/svg/tool-rect-20.svg");
    case SX::ObjectTypes::AnnotCircle: return QStringLiteral(":/svg/tool-circle-20.svg");
    case SX::ObjectTypes::AnnotPolygon: return QStringLiteral(":/svg/tool-polygon-20.svg");
    case SX::ObjectTypes::AnnotPolyline: return QStringLiteral(":/svg/tool-polyline-20.svg");
    case SX::ObjectTypes::AnnotLine: return QStringLiteral(":/svg/tool-line-20.svg");
    case SX::ObjectTypes::AnnotArrow: return QStringLiteral(":/svg/tool-arrow-20.svg");
    case SX::ObjectTypes::AnnotInk: return QStringLiteral(":/svg/tool-pencil-20.svg");
    case SX::ObjectTypes::AnnotStamp: return QStringLiteral(":/svg/tool-stamp-20.svg");
    default: return QStringLiteral(":/_/annot-unknown-20.png");
    }
}

// The markup interface of an annotation the engine calls markup; null for any other.
SX::PDF::IMarkupAnnot* asMarkup(SX::PDF::IAnnot* annot)
{
    if (!annot)
        return nullptr;
    // The downcast below rests on this answer alone. If the call fails, the fallback false makes
    // the annotation count as not markup.
    const bool markup = SX::guarded(QStringLiteral("sxAnnot->get_IsMarkup()"), [annot] { return annot->get_IsMarkup(); },
                                    false);
    return markup ? static_cast<SX::PDF::IMarkupAnnot*>(annot) : nullptr;
}

// An absent or unreadable date becomes an empty QVariant, so the column stays blank instead of
// showing an invalid date.
QVariant dateValue(bool has, const SX::sx_date& date)
{
    if (!has)
        return QVariant();
    const QDateTime value = SX::toQDateTime(date);
    return value.isValid() ? QVariant(value) : QVariant();
}

} // namespace

// ---- tree items

AnnotsTreeItem::AnnotsTreeItem(ItemType type, AnnotsTreeItem* parent, SX::PDF::IMarkupAnnot* annot)
    : m_itemType(type), m_parentItem(parent), m_sxAnnot(annot)
{
    // The item takes a reference of its own and gives it back in the destructor, whoever else
    // holds the annotation. It does not add itself to the parent; the caller puts it into
    // m_childItems.
    if (m_sxAnnot)
        SX::guarded(QStringLiteral("sxAnnot->AddRef()"), [this] { m_sxAnnot->AddRef(); });
    qCDebug(lcDocAnnotsModel) << (type == GroupItem ? "Group item created" : "Tree item created")
                              << static_cast<const void*>(this);
}

AnnotsTreeItem::~AnnotsTreeItem()
{
    if (m_sxAnnot)
        SX::guarded(QStringLiteral("sxAnnot->Release()"), [this] { m_sxAnnot->Release(); });
    m_sxAnnot = nullptr;
    // Deletes the whole subtree but does not touch the parent's list, so callers take an item out
    // of that list before they delete it.
    qDeleteAll(m_childItems);
    qCDebug(lcDocAnnotsModel) << "Tree item removed" << static_cast<const void*>(this);
}

int AnnotsTreeItem::row() const
{
    // Searches the parent's list, so the cost grows with the number of siblings; the root, which
    // has no parent, gives 0.
    return m_parentItem ? m_parentItem->m_childItems.indexOf(const_cast<AnnotsTreeItem*>(this)) : 0;
}

// ---- model

class AnnotsModel::Private {
public:
    Private(AnnotsModel* model, DocWrapper* document) : q(model), doc(document) {}
    ~Private() { delete root; }

    void reloadAnnotsFromDoc(AnnotsPrefetch* prefetched = nullptr);
    void loadAnnotsFromPage(unsigned page, QVector<SX::PDF::IMarkupAnnot*>* prefetched = nullptr);
    // Finds the group of a page by position. This holds only while the groups stand in page order,
    // which the handlers for the pages model maintain. Null for a page beyond the last group.
    AnnotsTreeItem* group(unsigned page) const
    {
        return root && page < unsigned(root->m_childItems.size()) ? root->m_childItems.at(int(page)) : nullptr;
    }
    // Compares by pointer, after casting both sides to IAnnot so that the same base address is
    // compared. Gives the row within the group, or -1.
    static int find(const AnnotsTreeItem* group, const SX::PDF::IAnnot* annot)
    {
        for (int i = 0; i < group->m_childItems.size(); ++i)
            if (static_cast<SX::PDF::IAnnot*>(group->m_childItems.at(i)->m_sxAnnot) == annot)
                return i;
        return -1;
    }
    AnnotsTreeItem* itemOf(const QModelIndex& index) const
    {
        // The model check matters because internalPointer() means an AnnotsTreeItem only in
        // indexes this model made; an index of a proxy would carry something else.
        return index.isValid() && index.model() == q ? static_cast<AnnotsTreeItem*>(index.internalPointer()) : nullptr;
    }
    void notifyAnnotChanged(unsigned page, int row);
    void notifyPageChanged(int page);
    QVariant groupData(int row, const AnnotsTreeItem* item, int column, int role) const;
    QVariant annotData(const QModelIndex& index, const AnnotsTreeItem* item, int role) const;

    AnnotsModel* q;
    DocWrapper* doc;
    AnnotsTreeItem* root = nullptr;
};

AnnotsModel::AnnotsModel(DocWrapper* doc, std::shared_ptr<AnnotsPrefetch> prefetched)
    : QAbstractItemModel(doc), d(new Private(this, doc))
{
    // The prefetched lists are used up during this call, and the model keeps no pointer to them.
    d->reloadAnnotsFromDoc(prefetched.get());
    qCInfo(lcDocAnnotsModel) << "Instance created:" << this << "for" << doc;
}

AnnotsModel::~AnnotsModel()
{
    qCInfo(lcDocAnnotsModel) << "BEGIN clear annots model for" << d->doc;
    QElapsedTimer timer;
    timer.start();
    delete d->root;
    // Private's destructor deletes root as well; the null keeps it from deleting the tree a second
    // time.
    d->root = nullptr;
    qCInfo(lcDocAnnotsModel) << "END clear annots model. for " << d->doc << "Time elapsed:" << timer.elapsed() << "msec";
    qCInfo(lcDocAnnotsModel) << "Instance destroyed:" << this << "for" << d->doc;
}

void AnnotsModel::Private::reloadAnnotsFromDoc(AnnotsPrefetch* prefetched)
{
    qCInfo(lcDocAnnotsModel) << "BEGIN load annots from doc";
    QElapsedTimer timer;
    timer.start();
    // Everything from the deletion of the old tree to the last new group happens inside the reset,
    // because all earlier indexes point to items that are about to go.
    q->beginResetModel();
    delete root;
    // The root exists even without a document, so the handlers can use it unchecked. The model
    // then simply has no rows.
    root = new AnnotsTreeItem(AnnotsTreeItem::RootItem, nullptr);
    SX::PDF::IDocument* document = doc ? doc->sxPdfDocument() : nullptr;
    SX::PDF::IPages* pages = document ? SX::guarded(QStringLiteral("sxPdfDocument->get_Pages()"),
                                                    [document] { return document->get_Pages(); }, nullptr)
                                      : nullptr;
    const auto pageCount = [pages] {
        return SX::guarded(QStringLiteral("sxPages->get_Count()"), [pages] { return pages->get_Count(); }, 0u);
    };
    // Lists read ahead are taken only if the page count still agrees. If 10 pages were read and
    // the document now has 12, the lists are ignored and every page is read from the engine.
    if (prefetched && pages && unsigned(prefetched->pages.size()) == pageCount()) {
        for (int page = 0; page < prefetched->pages.size(); ++page)
            loadAnnotsFromPage(unsigned(page), &prefetched->pages[page]);
    } else if (pages) {
        const unsigned count = pageCount();
        for (unsigned page = 0; page < count; ++page)
            loadAnnotsFromPage(page);
    }
    q->endResetModel();
    qCInfo(lcDocAnnotsModel) << "END load annots from doc. Time elapsed:" << timer.elapsed() << "msec";
}

namespace {

// The markup annotations of one page, each with a reference of its own, in the engine's order.
QVector<SX::PDF::IMarkupAnnot*> readPageMarkups(SX::PDF::IAnnots* annots, unsigned page)
{
    // The caller owns one reference for each entry and has to pass the list to releaseAll().
    QVector<SX::PDF::IMarkupAnnot*> out;
    if (!annots) {
        qCDebug(lcDocAnnotsModel) << "Load page annots, page:" << page << ", annots count:" << 0;
        return out;
    }
    const auto count = [annots] {
        return SX::guarded(QStringLiteral("sxAnnots->get_Count()"), [annots] { return annots->get_Count(); }, 0u);
    };
    // Pages of links only make no annotation objects.
    if (!SX::guarded(QStringLiteral("sxAnnots->get_HasMarkup()"), [annots] { return annots->get_HasMarkup(); }, true))
        return out;
    // Asked for only after the markup check, so a page without markup does not have its
    // annotations counted or opened. If that check itself fails, its fallback true lets the
    // reading go on.
    const unsigned total = count();
    qCDebug(lcDocAnnotsModel) << "Load page annots, page:" << page << ", annots count:" << total;
    for (unsigned i = 0; i < total; ++i) {
        SX::ObjPtr<SX::PDF::IAnnot> annot;
        // Made only for a failure: pages list their links by the dozen.
        const auto failure = [page, total, i] {
            return QStringLiteral("Annots model: invalid annot on page %1. Annots: %2, invalid index: %3")
                .arg(page)
                .arg(total)
                .arg(i);
        };
        // An annotation that cannot be read is skipped and the rest of the page is still listed,
        // so rows in the group need not match the engine's annotation indexes.
        if (!SX::guardedMakingText(failure, [&] { annot = annots->Item(i); }) || !annot)
            continue;
        if (SX::PDF::IMarkupAnnot* markup = asMarkup(annot)) {
            // The ObjPtr drops its reference at the end of this pass; the extra one keeps the
            // annotation alive in the returned list.
            SX::guarded(QStringLiteral("sxAnnot->AddRef()"), [markup] { markup->AddRef(); });
            out.append(markup);
        }
    }
    return out;
}

void releaseAll(QVector<SX::PDF::IMarkupAnnot*>& annots)
{
    for (SX::PDF::IMarkupAnnot* annot : annots)
        SX::guarded(QStringLiteral("sxAnnot->Release()"), [annot] { annot->Release(); });
    // The emptied list makes a second release impossible, which matters for prefetched lists: the
    // model releases them first and the AnnotsPrefetch destructor goes over them again.
    annots.clear();
}

} // namespace

// Releases the lists that no model has used, for instance after a page count that did not match.
AnnotsPrefetch::~AnnotsPrefetch()
{
    for (QVector<SX::PDF::IMarkupAnnot*>& page : pages)
        releaseAll(page);
}

// Fills one list per page without touching any model; the result is handed to the AnnotsModel
// constructor. Without a document or its pages the list of pages is empty.
std::shared_ptr<AnnotsPrefetch> AnnotsPrefetch::read(DocWrapper* doc)
{
    QElapsedTimer timer;
    timer.start();
    auto prefetch = std::make_shared<AnnotsPrefetch>();
    // The engine's pages themselves: the document's own page count comes with its viewer, later.
    SX::PDF::IDocument* document = doc ? doc->sxPdfDocument() : nullptr;
    SX::PDF::IPages* pages = document ? SX::guarded(QStringLiteral("sxPdfDocument->get_Pages()"),
                                                    [document] { return document->get_Pages(); }, nullptr)
                                      : nullptr;
    const unsigned count =
        pages ? SX::guarded(QStringLiteral("sxPages->get_Count()"), [pages] { return pages->get_Count(); }, 0u) : 0u;
    // Sized up front so that the position in the list is the page index. Pages skipped below keep
    // an empty list and still get their group later.
    prefetch->pages.resize(int(count));
    int annots = 0;
    int passed = 0;
    for (unsigned page = 0; page < count; ++page) {
        // Pages the check found without markup make no page object, and no failure text either.
        bool markupFree = false;
        // If the question fails, markupFree stays false and the page is read in full, so a failure
        // costs time but loses no annotations.
        SX::guardedMakingText([page] { return QStringLiteral("sxPages->get_MarkupFree(%1)").arg(page); },
                              [pages, page, &markupFree] { markupFree = pages->get_MarkupFree(page); });
        if (markupFree) {
            ++passed;
            continue;
        }
        // The call's text is made only when it fails: once per page it was a tenth of the reading.
        SX::PDF::IAnnots* list = nullptr;
        SX::guardedMakingText([page] { return QStringLiteral("sxPdfDocument->get_Pages(%1)").arg(page); },
                              [pages, page, &list] {
                                  SX::ObjPtr<SX::PDF::IPage> sxPage = pages->Item(page);
                                  list = sxPage ? sxPage->get_Annots() : nullptr;
                              });
        prefetch->pages[int(page)] = readPageMarkups(list, page);
        annots += prefetch->pages[int(page)].size();
    }
    qCInfo(lcDocAnnotsModel) << "Read annots of" << count << "pages:" << annots << "markup annots in" << timer.elapsed()
                             << "msec;" << passed << "pages known without markup";
    return prefetch;
}

// Builds the group of one page and puts it at that row. With a prefetched list the engine is not
// asked again; otherwise the page is read here.
void AnnotsModel::Private::loadAnnotsFromPage(unsigned page, QVector<SX::PDF::IMarkupAnnot*>* prefetched)
{
    // The caller announces the group with its rows: announcing them one by one inside that
    // announcement would nest two insertions, which views and proxies cannot follow.
    auto* groupItem = new AnnotsTreeItem(AnnotsTreeItem::GroupItem, root);
    // The row is capped at the current number of groups, so callers that add several pages go
    // upwards to have each land at its own index.
    root->m_childItems.insert(qMin(int(page), root->m_childItems.size()), groupItem);
    QVector<SX::PDF::IMarkupAnnot*> read;
    if (!prefetched)
        read = readPageMarkups(doc ? doc->sxAnnots(page) : nullptr, page);
    QVector<SX::PDF::IMarkupAnnot*>& markups = prefetched ? *prefetched : read;
    for (SX::PDF::IMarkupAnnot* markup : markups)
        groupItem->m_childItems.append(new AnnotsTreeItem(AnnotsTreeItem::AnnotItem, groupItem, markup));
    // Each new item has added its own reference by now, so the list's references can go. For a
    // prefetched list this also empties it.
    releaseAll(markups);
}

// The group of page must exist, as both callers make sure: with an invalid parent index, row would
// address a page group instead of an annotation.
void AnnotsModel::Private::notifyAnnotChanged(unsigned page, int row)
{
    const QModelIndex index = q->index(row, 0, q->index(int(page), 0));
    // An empty role list tells views that every role may have changed.
    if (index.isValid())
        emit q->dataChanged(index, index, {});
}

void AnnotsModel::Private::notifyPageChanged(int page)
{
    // There may be no such row: after the last of five pages is removed, row 4 is gone, the index
    // is invalid and no signal is sent.
    const QModelIndex index = q->index(page, 0);
    if (index.isValid())
        emit q->dataChanged(index, index, {});
}

QModelIndex AnnotsModel::index(int row, int column, const QModelIndex& parent) const
{
    // hasIndex() checks row and column against rowCount() and columnCount(), which also rules out
    // children below any column but the first.
    if (!hasIndex(row, column, parent))
        return QModelIndex();
    const AnnotsTreeItem* parentItem = parent.isValid() ? d->itemOf(parent) : d->root;
    if (!parentItem || row >= parentItem->m_childItems.size())
        return QModelIndex();
    // The item's own pointer goes into the index, so parent() and data() reach it without a
    // search. It also means that the index must not be used after the item is deleted.
    return createIndex(row, column, parentItem->m_childItems.at(row));
}

QModelIndex AnnotsModel::parent(const QModelIndex& child) const
{
    const AnnotsTreeItem* item = d->itemOf(child);
    AnnotsTreeItem* parentItem = item ? item->m_parentItem : nullptr;
    // Groups hang below the root, which no index represents, so they report an invalid parent and
    // appear as top-level rows.
    if (!parentItem || parentItem == d->root)
        return QModelIndex();
    // The parent index is made in column 0, the only column that has children here.
    return createIndex(parentItem->row(), 0, parentItem);
}

int AnnotsModel::rowCount(const QModelIndex& parent) const
{
    if (parent.column() > 0)
        return 0;
    const AnnotsTreeItem* item = parent.isValid() ? d->itemOf(parent) : d->root;
    return item ? item->m_childItems.size() : 0;
}

int AnnotsModel::columnCount(const QModelIndex&) const
{
    // Has to agree with the list of column roles in annotData() and the titles in headerData().
    return 5;
}

QVariant AnnotsModel::data(const QModelIndex& index, int role) const
{
    const AnnotsTreeItem* item = d->itemOf(index);
    if (!item)
        return QVariant();
    // A valid parent marks an annotation; without one the index is a page group. The other methods
    // tell the two levels apart in the same way.
    if (index.parent().isValid())
        return item->m_sxAnnot ? d->annotData(index, item, role) : QVariant();
    return d->groupData(index.row(), item, index.column(), role);
}

QVariant AnnotsModel::Private::groupData(int row, const AnnotsTreeItem* item, int column, int role) const
{
    switch (role) {
    case Qt::DisplayRole:
        // The title uses the row alone, so row 0 reads "Page 1" and a moved group gets its new
        // number without any stored value being changed.
        return column == 0 ? QVariant(QCoreApplication::translate("MainWindow_Annots", "Page %1").arg(row + 1))
                           : QVariant();
    case HasChildrenRole: return !item->m_childItems.isEmpty();
    case ChildCountRole: return item->m_childItems.size();
    case PageIndexRole: return row;
    case IsVisibleRole: return item->m_isVisible;
    case PageNumberRole: return row + 1;
    default: return QVariant();
    }
}

QVariant AnnotsModel::Private::annotData(const QModelIndex& index, const AnnotsTreeItem* item, int role) const
{
    SX::PDF::IMarkupAnnot* annot = item->m_sxAnnot;
    if (role == Qt::DisplayRole) {
        // Display text is looked up through the role of the column: column 1 becomes AuthorRole
        // and continues in the switch below. The order must match headerData(). Other roles ignore
        // the column.
        static const int columnRoles[] = {TypeRole, AuthorRole, CreatedRole, ModifiedRole, NoteRole};
        if (index.column() < 0 || index.column() >= 5)
            return QVariant();
        role = columnRoles[index.column()];
    }
    // A failing engine read gives no value for that role.
    QVariant value;
    switch (role) {
    case ObjectTypeRole:
    case IconRole: {
        quint64 type = 0;
        if (!SX::guarded(QStringLiteral("SX::ObjectTypes::objectType()"),
                         [&] { type = SX::ObjectTypes::objectType(annot); }))
            return QVariant();
        // Both roles need the same engine read: one returns the type itself, the other the picture
        // chosen for it.
        return role == IconRole ? QVariant(iconFor(type)) : QVariant::fromValue(ObjectType(type));
    }
    case TypeRole:
        SX::guarded(QStringLiteral("sxAnnot->get_Type()"),
                    [&] { value = SX::Debug::annotTypeToString(annot->get_Type()); });
        return value;
    case AuthorRole:
        SX::guarded(QStringLiteral("sxAnnot->get_Author()"), [&] { value = SX::toQString(annot->get_Author()); });
        return value;
    case CreatedRole:
        SX::guarded(QStringLiteral("sxAnnot->GetCreationDate()"), [&] {
            SX::sx_date date{};
            const bool has = annot->GetCreationDate(&date);
            value = dateValue(has, date);
        });
        return value;
    case ModifiedRole:
        SX::guarded(QStringLiteral("sxAnnot->get_ModifiedDate()"), [&] {
            SX::sx_date date{};
            const bool has = annot->get_ModifiedDate(&date);
            value = dateValue(has, date);
        });
        return value;
    case NoteRole:
        SX::guarded(QStringLiteral("sxAnnot->get_Description()"),
                    [&] { value = SX::toQString(annot->get_Description()); });
        return value;
    // The page number comes from the group's current row, so it follows page moves.
    case PageNumberRole: return index.parent().row() + 1;
    default: return QVariant();
    }
}

QVariant AnnotsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    switch (section) {
    case 0: return QStringLiteral("Type");
    case 1: return QStringLiteral("Author");
    case 2: return QStringLiteral("Created");
    case 3: return QStringLiteral("Modified");
    case 4: return QStringLiteral("Note");
    default: return QVariant();
    }
}

Qt::ItemFlags AnnotsModel::flags(const QModelIndex& index) const
{
    // Page groups get no flags at all and can be neither selected nor enabled through the model;
    // only annotations can.
    if (!isValidModelIndex(this, index) || !index.parent().isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
}

void AnnotsModel::translateUi()
{
    const int groups = rowCount();
    // Only the group titles go through translate(), so only they are announced. The check for
    // groups avoids a range that ends at row -1.
    if (groups > 0)
        emit dataChanged(index(0, 0), index(groups - 1, 0), {Qt::DisplayRole});
}

// ---- following the pages model

void AnnotsModel::onPagesModelReset()
{
    qCInfo(lcDocAnnotsModel) << "Reset model (pages model reset end)";
    d->reloadAnnotsFromDoc();
}

void AnnotsModel::onPagesModelRowsInserted(const QModelIndex&, int first, int last)
{
    qCInfo(lcDocAnnotsModel) << "BEGIN update annots on pages added: firstPage:" << first << ", lastPage:" << last;
    // A row equal to the number of groups is accepted, since a page may be added at the end.
    if (first < 0 || first > d->root->m_childItems.size())
        return;
    beginInsertRows(QModelIndex(), first, first);
    // The group is filled with its annotations before the insertion ends, so views first see it
    // complete.
    d->loadAnnotsFromPage(unsigned(first));
    endInsertRows();
    d->notifyPageChanged(first);
    qCInfo(lcDocAnnotsModel) << "END update annots on pages added.";
}

void AnnotsModel::onPagesModelRowsAboutToBeRemoved(const QModelIndex&, int first, int last)
{
    qCInfo(lcDocAnnotsModel) << "BEGIN update annots on pages removed: first:" << first << ", last:" << last;
    // Unlike an insertion, a removal needs an existing row, so first equal to the number of groups
    // is refused here.
    if (first < 0 || first >= d->root->m_childItems.size())
        return;
    beginRemoveRows(QModelIndex(), first, first);
    // Taking the group out first keeps a dangling pointer out of the list; deleting it then
    // releases the page's annotations.
    delete d->root->m_childItems.takeAt(first);
    endRemoveRows();
    d->notifyPageChanged(first);
    qCInfo(lcDocAnnotsModel) << "END update annots on pages removed.";
}

void AnnotsModel::onPagesModelRowsMoved(const QModelIndex&, int first, int last, const QModelIndex&, int row)
{
    qCInfo(lcDocAnnotsModel) << "BEGIN update annots on pages moved: first:" << first << ", last:" << last;
    const int count = d->root->m_childItems.size();
    // The target row counts as before the move and means "in front of that row", so first and
    // first + 1 both leave the page where it is. beginMoveRows() would refuse them too.
    if (first < 0 || first >= count || row < 0 || row > count || row == first || row == first + 1)
        return;
    if (!beginMoveRows(QModelIndex(), first, first, QModelIndex(), row))
        return;
    // QList::move() wants the final position. Moving row 1 in front of row 4 ends at 3, because
    // taking the page out shifts the later ones up; moving row 3 in front of row 1 ends at 1.
    d->root->m_childItems.move(first, first < row ? row - 1 : row);
    endMoveRows();
    d->notifyPageChanged(first);
}

void AnnotsModel::onPagesModelRowVisibilityChanged(int row, bool isVisible)
{
    // A negative row is caught before the cast, which would turn it into a huge page number.
    AnnotsTreeItem* groupItem = row >= 0 ? d->group(unsigned(row)) : nullptr;
    if (!groupItem)
        return;
    groupItem->m_isVisible = isVisible;
    d->notifyPageChanged(row);
}

// Entry i of previousRows is the old row of the page now at row i; a value outside the old rows
// marks a new page. With groups A, B, C and {2, -1, 0}, C and A are kept, B is dropped and a group
// is read for row 1, giving C, new, A.
void AnnotsModel::onPagesModelRowsRearranged(const QVector<int>& previousRows)
{
    qCInfo(lcDocAnnotsModel) << "BEGIN update annots on pages rearranged: pages:" << previousRows.size();
    emit layoutAboutToBeChanged();
    // Taken after the signal, because views and proxies may create persistent indexes in answer to
    // it, and those have to be moved as well.
    const QModelIndexList before = persistentIndexList();
    QVector<AnnotsTreeItem*> items;
    items.reserve(before.size());
    // The items are noted before the tree changes; they identify each index later, when its old
    // row no longer does.
    for (const QModelIndex& index : before)
        items << (index.isValid() ? d->itemOf(index) : nullptr);
    const QList<AnnotsTreeItem*> old = d->root->m_childItems;
    QVector<AnnotsTreeItem*> next(previousRows.size(), nullptr);
    std::vector<bool> kept(size_t(old.size()), false);
    for (int row = 0; row < previousRows.size(); ++row) {
        const int previous = previousRows.at(row);
        // An old group is used once. If the same old row appears again, as for a duplicated page,
        // the second entry stays null and gets a group of its own, so that no item stands in the
        // tree twice.
        if (previous >= 0 && previous < old.size() && !kept[size_t(previous)]) {
            next[row] = old.at(previous);
            kept[size_t(previous)] = true;
        }
    }
    QSet<AnnotsTreeItem*> dropped;
    for (int i = 0; i < old.size(); ++i) {
        if (!kept[size_t(i)])
            dropped << old.at(i);
    }
    d->root->m_childItems.clear();
    for (AnnotsTreeItem* group : qAsConst(next)) {
        if (group)
            d->root->m_childItems << group;
    }
    // Ascending, so that each new page's group goes in at its own row.
    for (int row = 0; row < next.size(); ++row) {
        // The kept groups closed ranks above, and each missing one is now inserted between them:
        // C, A becomes C, new, A when row 1 is loaded.
        if (!next.at(row))
            d->loadAnnotsFromPage(unsigned(row));
    }
    // Gives each group its new row in one lookup, where row() would search the list for every
    // persistent index.
    QHash<AnnotsTreeItem*, int> groupRow;
    groupRow.reserve(d->root->m_childItems.size());
    for (int row = 0; row < d->root->m_childItems.size(); ++row)
        groupRow.insert(d->root->m_childItems.at(row), row);
    QModelIndexList after;
    after.reserve(before.size());
    for (int i = 0; i < before.size(); ++i) {
        AnnotsTreeItem* item = items.at(i);
        // Indexes of a dropped group and of the annotations below it become invalid. A kept
        // group's index gets its new row, and an annotation's index stays as it is, since its row
        // within the group and its item have not changed.
        if (!item || dropped.contains(item) || dropped.contains(item->m_parentItem))
            after << QModelIndex();
        else if (item->m_parentItem == d->root)
            after << createIndex(groupRow.value(item), before.at(i).column(), item);
        else
            after << before.at(i);
    }
    changePersistentIndexList(before, after);
    // Deleted only now: the loop above still reads the parent of items in dropped groups, and
    // until the change of the persistent indexes some of those pointed to them.
    qDeleteAll(dropped);
    emit layoutChanged();
    qCInfo(lcDocAnnotsModel) << "END update annots on pages rearranged.";
}

// ---- following the annotation commands

void AnnotsModel::onIAnnotInserted(unsigned page, SX::PDF::IAnnot* annot)
{
    SX::PDF::IMarkupAnnot* markup = asMarkup(annot);
    if (!markup)
        return;
    if (AnnotsTreeItem* groupItem = d->group(page)) {
        // The new annotation goes to the end of its group, so the old count is its row.
        const int n = groupItem->m_childItems.size();
        beginInsertRows(index(int(page), 0), n, n);
        groupItem->m_childItems.append(new AnnotsTreeItem(AnnotsTreeItem::AnnotItem, groupItem, markup));
        endInsertRows();
        d->notifyAnnotChanged(page, n);
    }
    // The group itself has changed as well: its child count and whether it has children are values
    // of its own row.
    d->notifyPageChanged(int(page));
}

// Values are read from the engine in data(), so nothing is copied here; the signal makes views ask
// again. An annotation the model does not list is ignored.
void AnnotsModel::onIAnnotModified(unsigned page, SX::PDF::IAnnot* annot)
{
    if (!asMarkup(annot))
        return;
    const AnnotsTreeItem* groupItem = d->group(page);
    const int row = groupItem ? Private::find(groupItem, annot) : -1;
    if (row < 0)
        return;
    qCInfo(lcDocAnnotsModel) << "Annot modified, notify dataChanged(). Page:" << page << ", sxAnnot:"
                             << static_cast<const void*>(annot);
    d->notifyAnnotChanged(page, row);
}

// The annotation must still be usable when this is called, because asMarkup() asks it for its kind
// before the lookup by pointer.
void AnnotsModel::onIAnnotRemoved(unsigned page, SX::PDF::IAnnot* annot)
{
    if (!asMarkup(annot))
        return;
    if (AnnotsTreeItem* groupItem = d->group(page)) {
        const int row = Private::find(groupItem, annot);
        if (row >= 0) {
            beginRemoveRows(index(int(page), 0), row, row);
            // Deleting the item gives back the model's reference to the annotation, so annot is
            // not touched after this.
            delete groupItem->m_childItems.takeAt(row);
            endRemoveRows();
        }
    }
    d->notifyPageChanged(int(page));
}

// ---- panel actions

void AnnotsModel::navigate(const QModelIndex& index)
{
    // A page group has no annotation, so activating one does nothing and is not counted.
    SX::PDF::IMarkupAnnot* annot = annotOf(index);
    if (!annot || !d->doc)
        return;
    SessionMetrics::countPanelAction(SessionMetrics::AnnotationsPanel);
    d->doc->switchToSelectAnnotsMode(pageIndexOf(index), annot);
}

void AnnotsModel::removeAnnots(const QModelIndex& index)
{
    if (!d->doc || !d->itemOf(index))
        return;
    ToolModesProvider* tools = d->doc->toolModesProvider();
    // Removal goes through the selection tool, whatever tool is in use. If the provider has no
    // such tool, nothing is removed and nothing is counted.
    auto* mode = tools ? dynamic_cast<AnnotsToolMode*>(tools->getTool(Enums::ToolType::AnnotsSelectTool)) : nullptr;
    if (!mode)
        return;
    // The model changes when the commands report the removals.
    if (index.parent().isValid())
        mode->removeAnnot(unsigned(pageIndexOf(index)), annotOf(index), true);
    else
        mode->removeAnnots(unsigned(index.row()));
    SessionMetrics::countPanelAction(SessionMetrics::AnnotationsPanel);
}

// The page of an annotation's index. Page groups, invalid indexes and those of another model give
// -1, so check the result before casting it to unsigned.
int AnnotsModel::pageIndexOf(const QModelIndex& index) const
{
    if (!d->itemOf(index))
        return -1;
    return index.parent().isValid() ? index.parent().row() : -1;
}

// The pointer is borrowed without a new reference and lasts as long as the model's item, unless
// the caller adds one. Null for page groups and foreign indexes.
SX::PDF::IMarkupAnnot* AnnotsModel::annotOf(const QModelIndex& index) const
{
    const AnnotsTreeItem* item = d->itemOf(index);
    return item && index.parent().isValid() ? item->m_sxAnnot : nullptr;
}
