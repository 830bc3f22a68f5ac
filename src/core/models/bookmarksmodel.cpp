/*
 * Presents a PDF document's outline as an editable Qt tree. reload() mirrors the engine's outline
 * into tree items, each holding a reference to its engine item; titles and destinations are not
 * cached but read from the engine whenever a view asks. Inserting, removing and moving rows change
 * the engine first and then the mirror, between the begin and end calls that views need. Drag and
 * drop carries an item's id, finds the row again by it and ends in moveRows. New bookmarks get
 * their destination from the viewer's current position.
 */
#include "core/models/bookmarksmodel.h"

#include "core/docwrapper.h"
#include "core/mapper.h"
#include "metrics/metrics.h"
#include "shared/errors.h"
#include "shared/fileutils.h"
#include "shared/logging.h"
#include "shared/mimedataparser.h"
#include "sx/sxconvert.h"
#include "sx/sxexceptions.h"
#include "sx/sxglobal.h"
#include "sx/sxptr.h"

#include <sx/sxenums.h>
#include <sx/sxpdf.h>
#include <sx/sxroot.h>
#include <sx/sxviewer.h>

#include <QCoreApplication>
#include <QVector>
#include <QMimeData>
#include <QSet>
#include <QUuid>

#include <algorithm>
#include <functional>

namespace {

using OutlineItem = SX::PDF::IOutlineItem;

void countPanelAction()
{
    SessionMetrics::countPanelAction(SessionMetrics::BookmarksPanel);
}

// Six significant digits: 1234.5678 becomes 1234.57 and 612 stays 612.
QString offsetText(double value)
{
    return QString::number(value, 'g', 6);
}

// At least four hex digits, zero padded: 5 becomes 0x0005.
QString flagsText(unsigned flags)
{
    return QStringLiteral("0x%1").arg(flags, 4, 16, QLatin1Char('0'));
}

} // namespace

// One node over one engine outline item; the root stands for the outline root and is never shown.
class BookmarksTreeItem {
public:
    // Links the new item to its parent only upwards; the caller still has to put it into the
    // parent's list with appendChild or insertChildren, and until then row() gives -1. The id is
    // made afresh for every item, so it does not survive a reload.
    BookmarksTreeItem(DocWrapper* doc, OutlineItem* sxItem, BookmarksTreeItem* parent)
        : m_parentItem(parent), m_id(QUuid::createUuid().toString()), m_sxOutlineItemPtr(sxItem), m_docWrapper(doc)
    {
        // The smart pointer takes over a reference instead of adding one. This AddRef gives the
        // item a reference of its own, so the caller's smart pointer can release its one
        // independently.
        if (sxItem)
            sxItem->AddRef();
        qCDebug(lcDocBookmarks) << "Tree item created" << static_cast<void*>(this);
    }
    // Deletes the whole subtree below the item, since each child's destructor does the same. The
    // engine's outline is not changed, only references to it are released.
    ~BookmarksTreeItem()
    {
        m_sxOutlineItemPtr = nullptr;
        qDeleteAll(m_childItems);
        qCDebug(lcDocBookmarks) << "Tree item removed" << static_cast<void*>(this);
    }

    BookmarksTreeItem* parentItem() const { return m_parentItem; }
    // Null when row is out of range, which moveTo relies on to recognise a move to the end.
    BookmarksTreeItem* child(int row) const { return m_childItems.value(row); }
    int childCount() const { return m_childItems.size(); }
    // Searches the parent's list each time, so the cost grows with the number of siblings, but no
    // stored row number has to be corrected after an insertion, removal or move.
    int row() const { return m_parentItem ? m_parentItem->m_childItems.indexOf(const_cast<BookmarksTreeItem*>(this)) : 0; }
    const QString& id() const { return m_id; }
    OutlineItem* sxOutlineItem() const { return m_sxOutlineItemPtr; }

    void appendChild(BookmarksTreeItem* child)
    {
        m_childItems.append(child);
        qCDebug(lcDocBookmarks) << "Child appended. This:" << static_cast<void*>(this)
                                << "Child:" << static_cast<void*>(child);
    }

    // Climbs from item to the root, counting item itself. moveRows uses it to refuse a move of a
    // bookmark into its own subtree, which would cut that subtree off from the root.
    bool isSelfOrAncestorOf(const BookmarksTreeItem* item) const
    {
        for (; item; item = item->m_parentItem)
            if (item == this)
                return true;
        return false;
    }

    // The engine item new children go before when inserted at row: that of the first child from row on
    // that has one, so that rows without engine item do not upset the engine's order.
    OutlineItem* sxInsertionPoint(int row) const
    {
        // With children A, X and B, where X has no engine item, row 1 yields B's item. Null, when
        // no such child follows, makes the engine append.
        for (int i = std::max(row, 0); i < m_childItems.size(); ++i)
            if (OutlineItem* sx = m_childItems[i]->sxOutlineItem())
                return sx;
        return nullptr;
    }

    QString title() const
    {
        OutlineItem* sx = m_sxOutlineItemPtr;
        if (!sx)
            return QString();
        // The last argument of guarded is the result when the engine call fails, so a failed read
        // looks like an empty title.
        return SX::guarded(QStringLiteral("sxOutlineItem->get_Title()"), [sx] { return SX::toQString(sx->get_Title()); },
                           QString());
    }

    // A dash stands for an item without engine item; an engine failure gives an empty text
    // instead.
    QString namedDest() const
    {
        OutlineItem* sx = m_sxOutlineItemPtr;
        if (!sx)
            return QStringLiteral("-");
        return SX::guarded(QStringLiteral("sxOutlineItem->get_NamedDest()"),
                           [sx] { return SX::toQString(sx->get_NamedDest()); }, QString());
    }

    // The destination (new reference), null when none.
    SX::PDF::IDest* dest() const
    {
        OutlineItem* sx = m_sxOutlineItemPtr;
        if (!sx)
            return nullptr;
        return SX::guarded(QStringLiteral("sxOutlineItem->get_Dest()"), [sx] { return sx->get_Dest(); },
                           static_cast<SX::PDF::IDest*>(nullptr));
    }

    // The target page's position in the open document, found by looking the page object up among
    // the document's pages. It is -1 when there is no document, destination or page, or when the
    // engine fails; lastBookmarkUpTo skips such rows.
    int localPageIndex() const
    {
        SX::PDF::IDocument* document = m_docWrapper ? m_docWrapper->sxPdfDocument() : nullptr;
        if (!document)
            return -1;
        SX::ObjPtr<SX::PDF::IDest> d(dest());
        if (!d)
            return -1;
        return SX::guarded(QStringLiteral("localPageIndex"),
                           [&]() -> int {
                               SX::ObjPtr<SX::PDF::IPage> page(d->get_Page());
                               SX::PDF::IPages* pages = document->get_Pages();
                               return page && pages ? pages->IndexOf(page) : -1;
                           },
                           -1);
    }

    // Unlike localPageIndex, this takes the index from the destination itself and does not look
    // for the page in the open document.
    int remotePageIndex() const
    {
        SX::ObjPtr<SX::PDF::IDest> d(dest());
        if (!d)
            return -1;
        return SX::guarded(QStringLiteral("sxDest->get_PageIndex()"), [&] { return int(d->get_PageIndex()); }, -1);
    }

    QString destDisplay() const
    {
        // The engine's display type is the position in this table, so the order of the names must
        // follow the engine's values: 1 gives XYZ.
        static const char* const names[] = {"Undefined", "XYZ", "FitP", "FitH", "FitV", "FitR", "FitB", "FitBH", "FitBV"};
        SX::ObjPtr<SX::PDF::IDest> d(dest());
        if (!d)
            return QStringLiteral("-");
        const int type = SX::guarded(QStringLiteral("sxDest->get_DisplayType()"), [&] { return d->get_DisplayType(); }, -1);
        // Keeps the table access within its nine entries; it also catches the -1 that stands for a
        // failed read.
        if (type < 0 || type > 8)
            return QStringLiteral("-");
        return QLatin1String(names[type]);
    }

    double destZoom() const
    {
        SX::ObjPtr<SX::PDF::IDest> d(dest());
        if (!d)
            return -1.0;
        return SX::guarded(QStringLiteral("sxDest->get_Zoom()"), [&] { return d->get_Zoom(); }, -1.0);
    }

    QString offsetsText() const
    {
        SX::ObjPtr<SX::PDF::IDest> d(dest());
        if (!d)
            return QStringLiteral("-");
        // The values start at -1 and the flags at 0, so a call that fails before writing anything
        // shows as l:-1 t:-1 r:-1 b:-1 f:0x0000.
        double l = -1, t = -1, r = -1, b = -1;
        unsigned flags = 0;
        SX::guarded(QStringLiteral("sxDest->GetOffsets()"), [&] { d->GetOffsets(&l, &t, &r, &b, &flags); });
        return QStringLiteral("l:%1 t:%2 r:%3 b:%4 f:%5")
            .arg(offsetText(l), offsetText(t), offsetText(r), offsetText(b), flagsText(flags));
    }

    // Turns a column number into a value for data(). Apart from the default case, each call may go
    // to the engine, so a repaint always shows the present state of the outline.
    QVariant columnValue(int column) const
    {
        switch (column) {
        case BookmarksModel::Title: return title();
        case BookmarksModel::NamedDest: return namedDest();
        case BookmarksModel::LocalPageIndex: return localPageIndex();
        case BookmarksModel::RemotePageIndex: return remotePageIndex();
        case BookmarksModel::DestDisplay: return destDisplay();
        case BookmarksModel::DestZoom: return destZoom();
        case BookmarksModel::Offsets: return offsetsText();
        default: return QVariant();
        }
    }

    // Writes the trimmed title to the engine; nothing is kept in the item, as title() reads it
    // back. An empty title is refused, while an unchanged one counts as success without touching
    // the engine: " Plan " on a bookmark named "Plan" returns true.
    bool setTitle(const QString& text)
    {
        OutlineItem* sx = m_sxOutlineItemPtr;
        if (!sx) {
            qCWarning(lcDocBookmarks) << "SX::IOutlineItem title change failed because m_sxOutlineItemPtr is null";
            return false;
        }
        const QString newTitle = text.trimmed();
        if (newTitle.isEmpty()) {
            qCDebug(lcDocBookmarks) << "SX::IOutlineItem title change failed because new value is empty";
            return false;
        }
        if (newTitle == title()) {
            qCDebug(lcDocBookmarks) << "SX::IOutlineItem title is not changed, new title is the same as current:"
                                    << newTitle;
            return true;
        }
        // Held in a variable because set_Title gets a pointer into this string, which must stay
        // alive during the call.
        const std::wstring wide = newTitle.toStdWString();
        if (!SX::guarded(QStringLiteral("sxOutlineItem->set_Title()"), [&] { sx->set_Title(wide.c_str()); })) {
            Errors::showError(QStringLiteral("Rename bookmark item failed."));
            return false;
        }
        qCDebug(lcDocBookmarks) << "SX::IOutlineItem title changed OK. This:" << static_cast<void*>(this)
                                << ", newTitle:" << newTitle;
        return true;
    }

    // To be asked before createChildren. A row equal to the child count is allowed and means
    // appending: with three children, rows 0 to 3 are valid. The engine item is needed because the
    // new engine items are inserted through it.
    bool canInsertChildren(int row, int count) const
    {
        if (row < 0 || row > childCount() || count < 1) {
            qCWarning(lcDocBookmarks).nospace() << "TreeItem(" << static_cast<const void*>(this)
                                                << ")::insertChildren(row:" << row << ", count:" << count
                                                << ") Failed! m_childItems.count():" << childCount();
            return false;
        }
        if (!m_sxOutlineItemPtr) {
            qCWarning(lcDocBookmarks).nospace() << "TreeItem(" << static_cast<const void*>(this)
                                                << ")::insertChildren(row:" << row << ", count:" << count
                                                << ") Failed because m_sxOutlineItemPtr is null";
            return false;
        }
        return true;
    }

    // Makes the engine items of count new children for position (a child without engine item where
    // the engine refused); the children are not added yet.
    QList<BookmarksTreeItem*> createChildren(int position, int count, int firstNumber)
    {
        // Fetched once for all new items. As each goes directly before the same engine item, they
        // keep their order: two new ones at row 1 of A, B give A, first, second, B.
        OutlineItem* before = sxInsertionPoint(position);
        if (position < childCount())
            qCDebug(lcDocBookmarks) << "Target row:" << position << ", insert new item before"
                                    << m_childItems[position]->title();
        QList<BookmarksTreeItem*> created;
        bool failed = false;
        for (int i = position; i < position + count; ++i) {
            // Numbers count up from firstNumber: two children starting at 3 are titled with 3 and
            // 4.
            const QString title = QCoreApplication::translate("MainWindow_Bookmarks", "New bookmark") +
                                  QStringLiteral(" %1").arg(firstNumber + (i - position));
            const std::wstring wide = title.toStdWString();
            OutlineItem* parent = m_sxOutlineItemPtr;
            SX::ObjPtr<OutlineItem> sxChild(SX::guarded(
                QStringLiteral("sxOutlineItem->InsertChild()"), [&] { return parent->InsertChild(wide.c_str(), before); },
                static_cast<OutlineItem*>(nullptr)));
            if (sxChild)
                qCDebug(lcDocBookmarks) << "SX::IOutlineItem created.";
            else
                failed = true;
            // A child is made even when the engine refused, so the list always has count entries
            // and matches the rows insertRows announces. The item takes its own reference; sxChild
            // gives up the one from InsertChild at the end of the pass.
            created.append(new BookmarksTreeItem(m_docWrapper, sxChild, this));
        }
        // Reported after the loop, so several refusals lead to one message.
        if (failed)
            Errors::showError(QStringLiteral("Create new bookmark failed!"));
        return created;
    }

    // Takes ownership of the children. Views must have been told first, so insertRows calls it
    // between beginInsertRows and endInsertRows.
    void insertChildren(int position, const QList<BookmarksTreeItem*>& children)
    {
        for (int i = 0; i < children.size(); ++i)
            m_childItems.insert(position + i, children[i]);
    }

    // To be asked before removeSxChild and deleteChild, which do not check the row themselves.
    // With three children, row 1 and count 2 pass, while row 2 and count 2 fail because 4 exceeds
    // 3.
    bool canRemoveChildren(int row, int count) const
    {
        if (row < 0 || count < 1 || row + count > childCount()) {
            qCWarning(lcDocBookmarks).nospace() << "TreeItem(" << static_cast<const void*>(this)
                                                << ")::removeChildren(row:" << row << ", count:" << count
                                                << ") Failed! m_childItems.count():" << childCount();
            return false;
        }
        if (!m_sxOutlineItemPtr) {
            qCWarning(lcDocBookmarks).nospace() << "TreeItem(" << static_cast<const void*>(this)
                                                << ")::removeChildren(row:" << row << ", count:" << count
                                                << ") Failed because m_sxOutlineItemPtr is null";
            return false;
        }
        return true;
    }

    // Removes the child from the engine's outline; true also for a child without engine item.
    bool removeSxChild(int row)
    {
        BookmarksTreeItem* item = m_childItems[row];
        OutlineItem* sxChild = item->sxOutlineItem();
        if (!sxChild)
            return true;
        OutlineItem* parent = m_sxOutlineItemPtr;
        if (!SX::guarded(QStringLiteral("sxOutlineItem->RemoveChild()"), [&] { parent->RemoveChild(sxChild); }))
            return false;
        qCDebug(lcDocBookmarks) << "Child SX::IOutlineItem removed. This:" << static_cast<void*>(this) << "Row:" << row;
        return true;
    }

    // Removes the item from the list and deletes it with its subtree. It has to come after
    // removeSxChild for the same row, which still needs the item to reach the engine's child.
    void deleteChild(int row) { delete m_childItems.takeAt(row); }

    // Checks the target row and that the item, its parent and the new parent can take part in a
    // move. It does not look for a move into the item's own subtree; moveRows does that
    // separately.
    bool canMoveTo(const BookmarksTreeItem* newParent, int newRow) const
    {
        // Returns an open log stream that each caller completes; the message is written when the
        // stream is destroyed at the end of the caller's statement.
        auto warn = [this] {
            QDebug out = QMessageLogger(__FILE__, __LINE__, Q_FUNC_INFO).warning(lcDocBookmarks());
            out.nospace() << "TreeItem(" << static_cast<const void*>(this) << ")::canMoveTo(";
            return out;
        };
        if (!newParent) {
            warn() << "newRow" << newRow << ") Failed because newParent is null";
            return false;
        }
        if (newRow < 0 || newRow > newParent->childCount()) {
            warn() << "parent: " << newParent->title() << ", newRow:" << newRow
                   << ") Failed! newParent->childCount():" << newParent->childCount();
            return false;
        }
        if (!m_parentItem) {
            warn() << ") Failed because m_parentItem is null";
            return false;
        }
        if (!m_sxOutlineItemPtr) {
            warn() << ") Failed because m_sxOutlineItemPtr is null";
            return false;
        }
        if (!newParent->sxOutlineItem()) {
            warn() << ") Failed because newParent->sxOutlineItem() is null";
            return false;
        }
        return true;
    }

    // Moves the engine item under newParent before the child now at newRow (at the end when none).
    bool moveSxTo(BookmarksTreeItem* newParent, int newRow)
    {
        OutlineItem* sx = m_sxOutlineItemPtr;
        OutlineItem* target = newParent->sxOutlineItem();
        // Worked out on the child list as it is before the move, so this has to run before moveTo.
        OutlineItem* before = newParent->sxInsertionPoint(newRow);
        if (!SX::guarded(QStringLiteral("sxOutlineItem->MoveTo()"), [&] { sx->MoveTo(target, before); })) {
            qCWarning(lcDocBookmarks) << "Move bookmark failed!" << title() << "to" << newParent->title() << "as row"
                                      << newRow;
            Errors::showError(QStringLiteral("Move bookmark failed!"));
            return false;
        }
        qCDebug(lcDocBookmarks) << "Move" << title() << "to" << newParent->title() << "as row" << newRow;
        return true;
    }

    // The tree's half of a move the engine made: just before the item that was at newRow.
    void moveTo(BookmarksTreeItem* newParent, int newRow)
    {
        // The neighbour is remembered by pointer because taking the item out can shift the rows.
        // Moving A to row 2 in A, B, C remembers C; after the removal C is at row 1, and A goes
        // there, giving B, A, C.
        BookmarksTreeItem* before = newParent->child(newRow);
        m_parentItem->m_childItems.removeOne(this);
        m_parentItem = newParent;
        const int at = before ? newParent->m_childItems.indexOf(before) : newParent->childCount();
        newParent->m_childItems.insert(at, this);
    }

private:
    QList<BookmarksTreeItem*> m_childItems;
    BookmarksTreeItem* m_parentItem;
    QString m_id;
    SX::ObjPtr<OutlineItem> m_sxOutlineItemPtr;
    DocWrapper* m_docWrapper;
};

// Holds the item tree and translates between Qt indexes and tree items. The model's methods go
// through itemOf or itemOrRoot to get at an item.
class BookmarksModel::Private {
public:
    explicit Private(BookmarksModel* model, DocWrapper* doc) : q(model), docWrapper(doc) {}

    BookmarksTreeItem* itemOf(const QModelIndex& index) const
    {
        // An index of another model, such as a proxy over this one, carries a pointer that is not
        // a BookmarksTreeItem, so it must be turned away before the cast.
        if (!index.isValid() || index.model() != q)
            return nullptr;
        return static_cast<BookmarksTreeItem*>(index.internalPointer());
    }
    // For parents: Qt names the top level by an invalid index, which becomes the root here. The
    // result is null while reload() has no root in place.
    BookmarksTreeItem* itemOrRoot(const QModelIndex& index) const
    {
        BookmarksTreeItem* item = itemOf(index);
        return item ? item : root.get();
    }
    // The parent as views know it: column 0 of this model's item, else the top level.
    QModelIndex ownParent(const QModelIndex& parent) const { return indexOf(itemOf(parent)); }
    QModelIndex indexOf(BookmarksTreeItem* item) const
    {
        // The root has no index of its own, so it becomes the invalid index that Qt expects for
        // the top level.
        if (!item || item == root.get() || !item->parentItem())
            return QModelIndex();
        return q->createIndex(item->row(), 0, item);
    }

    void readChildren(BookmarksTreeItem* item, QSet<OutlineItem*>& seen, bool& failureShown);
    bool applyCurrentViewerPosition(OutlineItem* sxOutlineItem);

    BookmarksModel* q;
    DocWrapper* docWrapper;
    std::unique_ptr<BookmarksTreeItem> root;
    // The number for the next new bookmark's title. It grows by the number of rows asked for, also
    // when the engine refused some, and reload() does not set it back.
    int newBookmarkNumber = 1;
};

// The document wrapper becomes the model's QObject parent and so deletes the model with itself at
// the latest.
BookmarksModel::BookmarksModel(DocWrapper* doc) : QAbstractItemModel(doc), d(new Private(this, doc))
{
    reload();
    qCInfo(lcDocBookmarks) << "Instance created:" << this << "for" << doc;
}

BookmarksModel::~BookmarksModel()
{
    qCDebug(lcDocBookmarks) << "Begin remove root item";
    d->root.reset();
    qCInfo(lcDocBookmarks) << "Instance destroyed" << this << "for" << d->docWrapper;
}

void BookmarksModel::reload()
{
    // Indexes held by views point straight at tree items, so the reset has to be announced before
    // the old tree is deleted.
    beginResetModel();
    d->root.reset();
    SX::PDF::IDocument* document = d->docWrapper ? d->docWrapper->sxPdfDocument() : nullptr;
    SX::ObjPtr<OutlineItem> sxRoot;
    if (document && !SX::guarded(QStringLiteral("sxPdfDocument->get_OutlineRoot()"),
                                 [&] { sxRoot = document->get_OutlineRoot(); }))
        Errors::showError(QStringLiteral("Get bookmarks root failed."));
    // A root is made even when there is no document or outline root. The model is then simply
    // empty, and insertRows refuses because this root has no engine item.
    d->root.reset(new BookmarksTreeItem(d->docWrapper, sxRoot, nullptr));
    // Both variables are shared by the whole recursion: a loop is noticed across levels, and
    // several failures in one load show a single message.
    QSet<OutlineItem*> seen;
    bool failureShown = false;
    d->readChildren(d->root.get(), seen, failureShown);
    endResetModel();
}

// Depth first. The engine hands out one pointer per outline item, so an item met again means the
// outline loops; that level ends there.
void BookmarksModel::Private::readChildren(BookmarksTreeItem* item, QSet<OutlineItem*>& seen, bool& failureShown)
{
    if (!item) {
        qCDebug(lcDocBookmarks) << "Trying to read childs from null parentItem";
        return;
    }
    OutlineItem* sxParent = item->sxOutlineItem();
    if (!sxParent) {
        qCWarning(lcDocBookmarks) << "Trying to read childs from null sxParentOutline";
        return;
    }
    auto failed = [&] {
        if (!failureShown)
            Errors::showError(QStringLiteral("Load bookmarks failed."));
        failureShown = true;
    };
    SX::ObjPtr<OutlineItem> child;
    // A failure here leaves this item without children, but the levels above go on reading.
    if (!SX::guarded(QStringLiteral("sxOutlineItem->get_FirstChild()"), [&] { child = sxParent->get_FirstChild(); })) {
        failed();
        return;
    }
    while (child) {
        if (seen.contains(child.get())) {
            qCWarning(lcDocBookmarks) << "The outline loops; the rest of this level is not read";
            return;
        }
        // Entered before descending, so that a descendant leading back to this item is recognised.
        // The set holds bare pointers, which stay unique because the tree item made next keeps its
        // engine item alive.
        seen.insert(child.get());
        auto* childItem = new BookmarksTreeItem(docWrapper, child, item);
        item->appendChild(childItem);
        // The subtree is read before the next sibling, so the call depth equals the depth of the
        // outline.
        readChildren(childItem, seen, failureShown);
        SX::ObjPtr<OutlineItem> next;
        if (!SX::guarded(QStringLiteral("sxOutlineItem->GetNextChild()"),
                         [&] { next = sxParent->GetNextChild(child); })) {
            // The siblings read up to this point stay in the tree.
            failed();
            return;
        }
        child = std::move(next);
    }
}

QModelIndex BookmarksModel::index(int row, int column, const QModelIndex& parent) const
{
    // Checks row and column against rowCount and columnCount. All columns of a row then share the
    // same item pointer; only the column number differs.
    if (!hasIndex(row, column, parent))
        return QModelIndex();
    BookmarksTreeItem* parentItem = d->itemOrRoot(parent);
    BookmarksTreeItem* child = parentItem ? parentItem->child(row) : nullptr;
    return child ? createIndex(row, column, child) : QModelIndex();
}

QModelIndex BookmarksModel::parent(const QModelIndex& child) const
{
    BookmarksTreeItem* item = d->itemOf(child);
    if (!item)
        return QModelIndex();
    return d->indexOf(item->parentItem());
}

int BookmarksModel::rowCount(const QModelIndex& parent) const
{
    // Only column 0 has children, the Qt convention for trees. This is why parents are brought to
    // column 0 with ownParent or sibling before rows are inserted under them.
    if (parent.column() > 0)
        return 0;
    BookmarksTreeItem* item = d->itemOrRoot(parent);
    return item ? item->childCount() : 0;
}

int BookmarksModel::columnCount(const QModelIndex&) const
{
    return ColumnCount;
}

QVariant BookmarksModel::data(const QModelIndex& index, int role) const
{
    BookmarksTreeItem* item = d->itemOf(index);
    // An index whose row lies beyond its parent's present row count gets no value.
    if (!item || index.row() >= rowCount(index.parent()))
        return QVariant();
    // The id is answered in every column; indexById searches for it in column 0.
    if (role == IdRole)
        return item->id();
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        return item->columnValue(index.column());
    return QVariant();
}

bool BookmarksModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::EditRole)
        return false;
    BookmarksTreeItem* item = d->itemOf(index);
    if (!item) {
        qCWarning(lcDocBookmarks) << "setData() failed, getTreeItem() for" << index << "returned null";
        return false;
    }
    // An unchanged title also comes back as true and is announced; an empty or refused one leaves
    // the row as it is and returns false.
    if (!item->setTitle(value.toString()))
        return false;
    emit dataChanged(index, index, {});
    return true;
}

QVariant BookmarksModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    static const char* const headers[ColumnCount] = {"Title",       "NamedDest", "LocalPageIndex", "RemotePageIndex",
                                                     "DestDisplay", "DestZoom",  "Offsets"};
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= ColumnCount)
        return QVariant();
    return QLatin1String(headers[section]);
}

QStringList BookmarksModel::mimeTypes() const
{
    return MimeDataParser::mimeTypes(MimeDataParser::BookmarkItem);
}

QMimeData* BookmarksModel::mimeData(const QModelIndexList& indexes) const
{
    // A drag carries exactly one index; several, even of the same row, give no data. Only the id
    // is encoded, and the caller becomes the owner of the returned object.
    if (indexes.size() != 1)
        return nullptr;
    BookmarksTreeItem* item = d->itemOf(indexes.first());
    return item ? MimeDataParser::encodeBookmarkItem(item->id()) : nullptr;
}

bool BookmarksModel::canDropMimeData(const QMimeData* data, Qt::DropAction action, int, int, const QModelIndex&) const
{
    if (!(supportedDropActions() & action))
        return false;
    // Ids are random for each item, so a bookmark dragged from another document's model, or from
    // before a reload, is not found and cannot be dropped. The position is not judged here;
    // moveRows refuses unsuitable ones.
    return indexById(MimeDataParser::decodeBookmarkItem(data)).isValid();
}

bool BookmarksModel::dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int,
                                  const QModelIndex& anyParent)
{
    const QModelIndex parent = d->ownParent(anyParent);
    if (!(supportedDropActions() & action))
        return false;
    const QModelIndex dragged = indexById(MimeDataParser::decodeBookmarkItem(data));
    BookmarksTreeItem* item = d->itemOf(dragged);
    if (!item)
        return false;
    const int count = rowCount(parent);
    // Qt passes row -1 for a drop directly on an item; the bookmark then becomes that item's last
    // child. The row counts the dragged bookmark as still in its old place, as moveRows expects.
    if (row < 0 || row > count)
        row = count;
    qCDebug(lcDocBookmarks) << "Bookmark:" << item->title() << ", row" << row << ", parent:" << parent;
    moveRow(dragged.parent(), dragged.row(), parent, row);
    countPanelAction();
    return true;
}

Qt::DropActions BookmarksModel::supportedDropActions() const
{
    return Qt::MoveAction;
}

Qt::DropActions BookmarksModel::supportedDragActions() const
{
    return Qt::MoveAction;
}

bool BookmarksModel::insertRows(int row, int count, const QModelIndex& anyParent)
{
    const QModelIndex parent = d->ownParent(anyParent);
    BookmarksTreeItem* parentItem = d->itemOrRoot(parent);
    if (!parentItem || !parentItem->canInsertChildren(row, count))
        return false;
    // The engine items are made before views hear of the rows, so that the rows can be read as
    // soon as they appear. Where the engine refused, the row still appears but has no engine item.
    const QList<BookmarksTreeItem*> children = parentItem->createChildren(row, count, d->newBookmarkNumber);
    d->newBookmarkNumber += count;
    // The last row is inclusive: three rows at row 2 are announced as 2 to 4.
    beginInsertRows(parent, row, row + count - 1);
    parentItem->insertChildren(row, children);
    endInsertRows();
    return true;
}

bool BookmarksModel::removeRows(int row, int count, const QModelIndex& anyParent)
{
    const QModelIndex parent = d->ownParent(anyParent);
    BookmarksTreeItem* parentItem = d->itemOrRoot(parent);
    if (!parentItem || !parentItem->canRemoveChildren(row, count))
        return false;
    bool all = true;
    // From the last row up, so a removal does not shift the rows still to be handled. Each row is
    // announced by itself because the engine may refuse single ones: of rows 2 to 4 with 3
    // refused, 4 and 2 go, the refused one ends up as row 2, and the result is false.
    for (int r = row + count - 1; r >= row; --r) {
        if (!parentItem->removeSxChild(r)) {
            Errors::showError(QStringLiteral("Remove bookmark failed!"));
            all = false;
            continue;
        }
        beginRemoveRows(parent, r, r);
        parentItem->deleteChild(r);
        endRemoveRows();
    }
    return all;
}

bool BookmarksModel::moveRows(const QModelIndex& anySourceParent, int sourceRow, int count,
                              const QModelIndex& anyDestinationParent, int destinationChild)
{
    const QModelIndex sourceParent = d->ownParent(anySourceParent);
    const QModelIndex destinationParent = d->ownParent(anyDestinationParent);
    qCDebug(lcDocBookmarks) << "sourceParent:" << sourceParent << ", row:" << sourceRow << ", count:" << count
                            << "destParent:" << destinationParent << ", destRow:" << destinationChild;
    if (count != 1)
        return false;
    // index() checks the range, so a source row that does not exist ends as a null item.
    BookmarksTreeItem* item = d->itemOf(index(sourceRow, 0, sourceParent));
    if (!item)
        return false;
    BookmarksTreeItem* newParent = d->itemOrRoot(destinationParent);
    if (!item->canMoveTo(newParent, destinationChild))
        return false;
    // What beginMoveRows would refuse, asked before the engine moves anything.
    BookmarksTreeItem* oldParent = item->parentItem();
    if (item->isSelfOrAncestorOf(newParent))
        return false;
    // Both targets mean the present place, as the destination is counted before the item is taken
    // out: row 2 moved to 2 or 3 stays where it is.
    if (oldParent == newParent && (destinationChild == sourceRow || destinationChild == sourceRow + 1))
        return false;
    if (!item->moveSxTo(newParent, destinationChild))
        return false;
    if (beginMoveRows(sourceParent, sourceRow, sourceRow, destinationParent, destinationChild)) {
        item->moveTo(newParent, destinationChild);
        endMoveRows();
    } else {
        // The engine has moved it: the tree follows, told as a reset.
        beginResetModel();
        item->moveTo(newParent, destinationChild);
        endResetModel();
    }
    return true;
}

Qt::ItemFlags BookmarksModel::flags(const QModelIndex& index) const
{
    if (isValidModelIndex(this, index))
        return QAbstractItemModel::flags(index) | Qt::ItemIsEditable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
    // An invalid index stands for the empty area of the view; allowing drops there lets a bookmark
    // be moved to the top level.
    return QAbstractItemModel::flags(index) | Qt::ItemIsDropEnabled;
}

void BookmarksModel::navigate(const QModelIndex& index)
{
    if (!isValidModelIndex(this, index))
        return;
    BookmarksTreeItem* item = d->itemOf(index);
    if (!item || !item->sxOutlineItem())
        return;
    d->docWrapper->gotoPdfOutline(item->sxOutlineItem());
    countPanelAction();
}

QModelIndex BookmarksModel::insertBookmarkAfter(const QModelIndex& index)
{
    QModelIndex parent;
    int row = 0;
    // Without a valid index the bookmark becomes the first one at the top level, otherwise the
    // next sibling of the given row.
    if (isValidModelIndex(this, index)) {
        parent = index.parent();
        row = index.row() + 1;
    }
    if (!insertRow(row, parent))
        return QModelIndex();
    const QModelIndex created = this->index(row, 0, parent);
    // The result is not needed: a bookmark whose destination could not be set stays in the outline
    // and is still returned.
    updateBookmarkDestination(created);
    return created;
}

QModelIndex BookmarksModel::lastBookmarkUpTo(int page) const
{
    QModelIndex found;
    // Depth first, in the order the panel lists them.
    QVector<QModelIndex> stack{QModelIndex()};
    while (!stack.isEmpty()) {
        const QModelIndex parent = stack.takeLast();
        // Children go on the stack last to first, so the first is taken off next and its whole
        // subtree comes before its siblings.
        for (int row = rowCount(parent) - 1; row >= 0; --row)
            stack.append(index(row, 0, parent));
        if (!parent.isValid())
            continue;
        bool ok = false;
        const int at = parent.sibling(parent.row(), LocalPageIndex).data().toInt(&ok);
        // Later hits replace earlier ones, so the answer is the last match in panel order, not the
        // one with the highest page: with bookmarks at pages 0, 5 and 3, both page 4 and page 6
        // give the one at 3. Rows without a local page, at -1, are passed over, but their children
        // are still visited.
        if (ok && at >= 0 && at <= page)
            found = parent;
    }
    return found;
}

QModelIndex BookmarksModel::insertChildBookmark(const QModelIndex& index)
{
    if (!isValidModelIndex(this, index))
        return QModelIndex();
    // Children hang below column 0 only, so an index in another column is first brought there. The
    // new bookmark becomes the first child.
    const QModelIndex parent = index.sibling(index.row(), 0);
    if (!insertRow(0, parent))
        return QModelIndex();
    const QModelIndex created = this->index(0, 0, parent);
    updateBookmarkDestination(created);
    return created;
}

// Takes the bookmark's tree items below it along; an index that is not valid in this model does
// nothing.
void BookmarksModel::removeBookmark(const QModelIndex& index)
{
    if (isValidModelIndex(this, index))
        removeRow(index.row(), index.parent());
}

// Points the bookmark at what the viewer shows now. Two kinds of failure differ: an engine
// exception shows an error message, while a refusal by applyCurrentViewerPosition is only logged.
// Both return false without marking the document modified.
bool BookmarksModel::updateBookmarkDestination(const QModelIndex& index)
{
    BookmarksTreeItem* item = d->itemOf(index);
    if (!item || !item->sxOutlineItem())
        return false;
    bool applied = false;
    if (!SX::guarded(QStringLiteral("applyCurrentViewerPosition"),
                     [&] { applied = d->applyCurrentViewerPosition(item->sxOutlineItem()); })) {
        Errors::showError(QStringLiteral("Change destination for bookmark failed."));
        return false;
    }
    if (!applied)
        return false;
    d->docWrapper->setModified();
    const QModelIndex first = index.sibling(index.row(), 0);
    // The destination fills several columns, so the whole row is announced whichever column the
    // index names.
    emit dataChanged(first, first.sibling(first.row(), ColumnCount - 1), {});
    countPanelAction();
    return true;
}

// Engine failures other than that of set_Page propagate to the caller's guard.
bool BookmarksModel::Private::applyCurrentViewerPosition(OutlineItem* sxOutlineItem)
{
    // Logs the reason and returns false, so each precondition can end the method in one statement.
    auto refuse = [](const char* why) {
        qCWarning(lcDocBookmarks).noquote() << QStringLiteral("Change bookmark destination failed because %1").arg(QLatin1String(why));
        return false;
    };
    if (!sxOutlineItem)
        return refuse("sxOutlineItem is null");
    SX::Viewer::IViewer* viewer = docWrapper->sxViewer();
    if (!viewer)
        return refuse("sxViewer is null");
    SX::PDF::IDocument* document = docWrapper->sxPdfDocument();
    if (!document)
        return refuse("sxPdfDocument is null");
    SX::PDF::IPages* pages = document->get_Pages();
    if (!pages)
        return refuse("sxPages is null");
    SX::Viewer::ICanvas* canvas = viewer->get_Canvas();
    if (!canvas)
        return refuse("sxCanvas is null");
    if (canvas->get_VisiblePageCount() == 0)
        return refuse("visiblePagesCount is 0");

    const int firstPage = canvas->get_FirstVisiblePage();
    const unsigned pageCount = pages->get_Count();
    // The sign is tested first because a negative index would turn into a huge number in the
    // unsigned comparison.
    if (firstPage < 0 || unsigned(firstPage) >= pageCount) {
        qCWarning(lcDocBookmarks) << "Change bookmark destination failed because firstPageIndex is out of bounds. firstPageIndex:"
                                  << firstPage << ", pagesCount:" << pageCount;
        return false;
    }
    SX::ObjPtr<SX::PDF::IPage> page(pages->Item(unsigned(firstPage)));
    if (!page)
        return refuse("sxFirstPage is nullptr");

    // The top left corner of the visible area, kept inside the shown page, in page space (the page
    // as displayed: rotated, origin at the crop box's top left). The engine's window starts left of
    // the host: the host's corner is the one shown.
    const QPoint hostCorner = docWrapper->mapper() ? docWrapper->mapper()->mapToSxViewer(QPoint(0, 0)) : QPoint();
    SX::sx_point point{double(canvas->get_HorzOffset() + hostCorner.x()), double(canvas->get_VertOffset() + hostCorner.y())};
    // Converts the point in place, from canvas coordinates to those of the first visible page.
    canvas->CanvasToPage(unsigned(firstPage), &point);
    SX::sx_rect shown{};
    page->get_PageRect(&shown);
    // On a 612 by 792 page, a corner at -20, 100, left of the page, becomes 0, 100. The inner max
    // keeps the upper bound from falling below 0, for which std::clamp has no defined result.
    point.x = std::clamp(point.x, 0.0, std::max(0.0, shown.width));
    point.y = std::clamp(point.y, 0.0, std::max(0.0, shown.height));
    // The page matrix maps PDF user space to page space: its inverse gives the PDF position, which
    // may be negative for a crop box that does not start at 0, 0.
    SX::IMatrixUtility* utility = SX::sdkMatrix();
    if (!utility)
        return refuse("the matrix utility is missing");
    SX::sx_matrix toPage, toPdf;
    page->GetPageMatrix(1.0, 0, SX::sx_point{0, 0}, 72, &toPage);
    if (!utility->Invert(toPage, &toPdf))
        return refuse("the page matrix cannot be inverted");
    // PDF user space counts upwards from the bottom: on an unrotated page 792 high with its crop
    // box at 0, 0, a point 100 below the top edge gets y = 692.
    utility->TransformPoint(toPdf, &point);
    const double left = point.x;
    const double top = point.y;

    SX::ObjPtr<SX::PDF::IDest> current(sxOutlineItem->get_Dest());
    if (current && lcDocBookmarks().isDebugEnabled()) {
        double l = -1, t = -1, r = -1, b = -1;
        unsigned flags = 0;
        current->GetOffsets(&l, &t, &r, &b, &flags);
        qCDebug(lcDocBookmarks) << "Old offsets:" << l << t << r << b << "flags:" << flagsText(flags);
    }
    current = nullptr;

    SX::ObjPtr<SX::PDF::IDest> dest(sxOutlineItem->GetDestForWrite());
    if (!dest)
        return refuse("sxDest is nullptr");
    // Has its own guard, so a failure to set the page becomes a logged refusal instead of reaching
    // the caller as an exception.
    if (!SX::guarded(QStringLiteral("sxDest->set_Page()"), [&] { dest->set_Page(page); }))
        return refuse("set_Page() raised exception");

    // The viewer's fit mode decides how the bookmark will show the page. A zoom is stored only
    // when no fit is active; a mode not listed leaves the destination's display type as it was.
    switch (canvas->get_FitMode()) {
    case SX::fit_none:
        dest->set_DisplayType(SX::DestDisplay_XYZ);
        dest->set_Zoom(canvas->get_Zoom());
        break;
    case SX::fit_page: dest->set_DisplayType(SX::DestDisplay_FitP); break;
    case SX::fit_width: dest->set_DisplayType(SX::DestDisplay_FitH); break;
    case SX::fit_height: dest->set_DisplayType(SX::DestDisplay_FitV); break;
    default: break;
    }
    qCDebug(lcDocBookmarks) << "Set offsets:" << left << top << -1.0 << -1.0;
    // Left and top are passed for every display type, with -1 for right and bottom.
    dest->SetOffsets(left, top, -1.0, -1.0, 0);
    if (lcDocBookmarks().isDebugEnabled()) {
        double l = -1, t = -1, r = -1, b = -1;
        unsigned flags = 0;
        dest->GetOffsets(&l, &t, &r, &b, &flags);
        qCDebug(lcDocBookmarks) << "New offsets:" << l << t << r << b << "flags:" << flagsText(flags);
    }
    return true;
}

QModelIndex BookmarksModel::indexById(const QString& id) const
{
    if (id.isEmpty())
        return QModelIndex();
    // Searches all levels from the first top-level row and stops at the first hit. In an empty
    // model index(0, 0) is invalid and nothing is found. The fixed-string match compares the id as
    // plain text, not as a pattern.
    const QModelIndexList hits =
        match(index(0, 0), IdRole, id, 1, Qt::MatchFixedString | Qt::MatchRecursive);
    return hits.size() == 1 ? hits.first() : QModelIndex();
}
