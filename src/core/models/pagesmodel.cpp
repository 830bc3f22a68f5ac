/*
 * Presents a PDF document's pages as rows of a Qt list model and carries out inserting, copying,
 * moving, removing and rotating them. An operation checks its page list, then pushes undo
 * commands, and the onIPage hooks bring the rows in line with the engine's pages. Pages hidden by
 * a removal stay as rows at the end, so the row count and the visible count differ. Inside a batch
 * the hooks change the rows silently and finishBatch() announces the result as one layout change.
 * Reading a thumbnail starts its render on a pool thread, and onThumbnailReady() brings the image
 * back to the model's thread.
 */
#include "core/models/pagesmodel.h"
#include "core/models/pagesmodel_p.h"

#include "core/docwrapper.h"
#include "core/thumbnail.h"
#include "core/undocommands/pagecommands.h"
#include "core/undostack.h"
#include "metrics/metrics.h"
#include "shared/errors.h"
#include "shared/fileutils.h"
#include "shared/logging.h"
#include "shared/mimedataparser.h"
#include "shared/style.h"
#include "sx/sxconvert.h"
#include "sx/sxexceptions.h"
#include "sx/sxutils.h"

#include <sx/sxpdf.h>
#include <sx/sxviewer.h>

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMimeData>
#include <QPageLayout>
#include <QPixmap>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <optional>
#include <unordered_map>

namespace {

QString errorsTr(const char* text)
{
    return QCoreApplication::translate("Errors", text);
}

// A macro for several pages. The model tells the views of its changes once, and the macro's first and
// last commands do the same on undo and redo. Without a stack it opens only the model's batch, which
// paces the reads before the macro.
class PagesMacroScope {
public:
    // With open false, as for a single page, m_model stays null and no batch is begun, so the one
    // command tells the views by itself.
    PagesMacroScope(UndoStack* stack, PagesModel* model, bool open, const QString& text)
        : m_model(open ? model : nullptr)
    {
        if (m_model)
            m_model->beginBatch();
        m_macro.emplace(stack, text, open);
    }
    ~PagesMacroScope()
    {
        // The model's batch ends before the macro is closed. Only the closed macro knows its
        // number of children: with three, they are told the places 0, 1 and 2 of 3.
        if (m_model)
            m_model->endBatch();
        const QUndoCommand* macro = m_macro->close();
        const int children = macro ? macro->childCount() : 0;
        // The first and the last command open and close the batch on undo and redo, those between pace it.
        for (int i = 0; i < children; ++i) {
            if (auto* command = dynamic_cast<AbstractPageCommand*>(const_cast<QUndoCommand*>(macro->child(i))))
                command->setBatchPlace(i, children);
        }
    }
    // A copy would call endBatch() a second time and bring the model's batchDepth out of balance.
    PagesMacroScope(const PagesMacroScope&) = delete;
    PagesMacroScope& operator=(const PagesMacroScope&) = delete;

private:
    PagesModel* m_model;
    // Held as an optional so that the constructor can begin the model's batch first and open the
    // macro after it, and so that the destructor can still ask for the closed command.
    std::optional<MacroScope> m_macro;
};

// Drops the page numbers at or past count and keeps the order and the duplicates of the rest: {5,
// 1, 9, 1} with a count of 6 gives {5, 1, 1}.
QList<unsigned> belowCount(const QList<unsigned>& pages, unsigned count)
{
    QList<unsigned> out;
    for (unsigned page : pages) {
        if (page < count)
            out << page;
    }
    return out;
}

// One page operation's engine calls under one guard; a failure is told to the user and logged.
template <typename F>
bool guardedPageOperation(const QString& callText, const char* logText, const QString& failureText, F&& call)
{
    // Filled by the guarded call and used for the log alone; the user sees the translated failure
    // text.
    QString code;
    if (SX::guardedWithCode(callText, std::forward<F>(call), code))
        return true;
    Errors::showError(failureText);
    qCWarning(lcDocPagesModel) << logText << code;
    return false;
}

// Compares the calling thread with the one the object lives in, so it means the GUI thread only
// for objects that live there, as the model does.
bool onGuiThread(const QObject* object)
{
    return QThread::currentThread() == object->thread();
}

} // namespace

// ---- items

PagesModel::Private::Page::Page(double devicePixelRatio) : thumbnail(new Thumbnail(devicePixelRatio)) {}

PagesModel::Private::Page::~Page()
{
    qCDebug(lcDocPagesModel) << "Page item destroyed";
}

PagesModel::Private::Private(PagesModel* model, DocWrapper* document) : q(model), doc(document)
{
    // The pool and both timers are children of the model. They outlive the body of its destructor,
    // which therefore has to empty the pool itself.
    threadPool = new QThreadPool(model);
    threadPool->setMaxThreadCount(1);
    qCInfo(lcDocPagesModel) << "Thumbnails tread pool max thread count:" << threadPool->maxThreadCount();
    if (Style* style = Style::instance()) {
        const int small = style->metric(1026);
        const int large = style->metric(1025);
        thumbnailBaseSize = QSize(small, small);
        largeThumbnailBaseSize = QSize(large, large);
    }
    thumbnailsTimer = new QTimer(model);
    thumbnailsTimer->setSingleShot(true);
    // Started again by each newly queued page, so a burst of changes to several pages renders
    // once, 300 ms after the last page was added.
    thumbnailsTimer->setInterval(300);
    relayoutTimer = new QTimer(model);
    relayoutTimer->setSingleShot(true);
    // An interval of 0 fires on the next turn of the event loop. Requests made in one go thus end
    // in a single relayout, for the page asked for last.
    relayoutTimer->setInterval(0);
}

// Gives 0 without a page collection and when the engine call fails. The hooks run after the engine
// has changed but before the rows have, so at that point this count and rowCount() may differ by
// the page in hand.
unsigned PagesModel::Private::enginePageCount() const
{
    SX::PDF::IPages* collection = sxPages;
    if (!collection)
        return 0;
    return SX::guarded(QStringLiteral("sxPages->get_Count()"), [collection] { return collection->get_Count(); }, 0u);
}

// Changes to IsHidden go through here to keep hiddenPages equal to the number of hidden rows;
// visiblePageCount() subtracts that counter without looking at the rows. The index must not be
// looked up again afterwards, since only the flags change.
void PagesModel::Private::setFlags(Page* page, PageFlags flags)
{
    const bool wasHidden = page->flags.testFlag(IsHidden);
    page->flags = flags;
    const bool hidden = flags.testFlag(IsHidden);
    if (hidden != wasHidden)
        hidden ? ++hiddenPages : --hiddenPages;
}

// The index must be a valid row. batchRenders holds bare pointers, so the page leaves that set
// before its item is freed, and a hidden page is taken off the counter with it.
void PagesModel::Private::erasePage(unsigned index)
{
    batchRenders.erase(pages[index].get());
    if (pages[index]->flags.testFlag(IsHidden))
        --hiddenPages;
    pages.erase(pages.begin() + index);
}

std::unique_ptr<PagesModel::Private::Page> PagesModel::Private::createPageItem(unsigned)
{
    return std::make_unique<Page>(devicePixelRatio);
}

// Asks the engine for one page's size. If the page is unknown to the engine or the model, or the
// call fails, the thumbnail keeps the sizes it had.
void PagesModel::Private::recalcThumbSize(unsigned page)
{
    SX::Viewer::IViewableDocument* viewable = doc ? doc->sxViewableDoc() : nullptr;
    // The engine's count: hidden pages are sized too, for their undo.
    const unsigned count = enginePageCount();
    if (!viewable || page >= count) {
        qCWarning(lcDocPagesModel) << "Recalc thumb size failed! sxPages count:" << count << ", requested page:" << page;
        return;
    }
    Page* it = item(page);
    if (!it) {
        qCWarning(lcDocPagesModel) << "Recalc thumb size failed! model items count:" << pages.size()
                                   << ", requested page:" << page;
        return;
    }
    SX::sx_size size{0, 0};
    if (!SX::guarded(QStringLiteral("sxViewableDoc->GetPageSize(%1)").arg(page),
                     [&] { viewable->GetPageSize(page, &size); }))
        return;
    setThumbSize(it, size);
}

// Derives both thumbnail sizes from the page's proportions. A page of 595 by 842 at the large
// height of 198 gets a width of 595 * 198 / 842 = 139.9, rounded to 140; turned to 842 by 595 it
// gets 280.
void PagesModel::Private::setThumbSize(Page* it, const SX::sx_size& size)
{
    const QSizeF pageSize(size.width, size.height);
    // Written as negated comparisons so that a NaN is refused along with zero and negative sizes.
    // A height of zero would otherwise be a divisor below.
    if (!(pageSize.width() > 0) || !(pageSize.height() > 0))
        return;
    // Both views lay pages out in rows of one height: the large size is always 198 high.
    const double largeHeight = largeThumbnailBaseSize.height();
    const QSize large(int(std::lround(pageSize.width() * largeHeight / pageSize.height())), int(largeHeight));
    // The small size fits inside its base square instead: with a base of 100 by 100, the 595 by
    // 842 page becomes 71 by 100.
    const QSize small = pageSize.scaled(QSizeF(thumbnailBaseSize), Qt::KeepAspectRatio).toSize();
    it->thumbnail->setSizes(small, large);
}

// Overwrites the page of an earlier request that has not run yet, so the last one wins.
void PagesModel::Private::requestRelayout(unsigned page)
{
    relayoutPage = page;
    relayoutTimer->start();
}

// Runs from the timer, and directly from endBatch() when renders are waiting. The page is checked
// against the count as it is now, because pages may have gone since the request; the idle value
// uint(-1) fails the same check.
void PagesModel::Private::onRelayoutTimer()
{
    const uint page = relayoutPage;
    if (page >= enginePageCount())
        return;
    qCDebug(lcDocPagesModel) << "Invoke sxViewer->Relayout(" << page << ")";
    if (SX::Viewer::IViewer* viewer = doc ? doc->sxViewer() : nullptr)
        SX::guarded(QStringLiteral("sxViewer->Relayout(%1, 1)").arg(page), [=] { viewer->Relayout(page, 1); });
    // Comes after the relayout, so that the viewer goes to the page in the new layout.
    gotoPage(page);
    relayoutPage = uint(-1);
}

void PagesModel::Private::gotoPage(unsigned page)
{
    lastGotoPage = page;
    if (doc)
        doc->gotoPage(page);
}

// Empties the queue from the front. Each number is taken out before its render is asked for, and
// numbers whose row has gone are skipped. The numbers are rows, not pages: after a move, a number
// stands for the page that is there now.
void PagesModel::Private::runThumbnailBatch()
{
    while (!pendingThumbnails.isEmpty()) {
        const uint page = pendingThumbnails.takeFirst();
        Page* it = item(page);
        if (!it)
            continue;
        // Never shown: it renders when a view asks for it.
        if (it->thumbnail->needsUpdate())
            continue;
        q->updateThumbnail(page);
    }
}

void PagesModel::Private::clearThreadPool()
{
    if (!threadPool)
        return;
    // Queued jobs are dropped first; waiting alone would run them all. A job already running
    // cannot be dropped and is waited for.
    threadPool->clear();
    threadPool->waitForDone();
}

// ---- model

PagesModel::PagesModel(DocWrapper* doc) : QAbstractListModel(doc), d(new Private(this, doc))
{
    connect(d->thumbnailsTimer, &QTimer::timeout, this, [this] { d->runThumbnailBatch(); });
    connect(d->relayoutTimer, &QTimer::timeout, this, [this] { d->onRelayoutTimer(); });

    qCDebug(lcDocPagesModel) << "Begin initial fill";
    // A null document is allowed: the collection is then null, the count 0, and the model has no
    // rows.
    d->sxPages = doc ? SX::Utils::getSxPages(doc->sxPdfDocument()) : nullptr;
    const unsigned count = d->enginePageCount();
    d->pages.reserve(count);
    // Every page's size in one call: asked page by page, with the count and a call text each, the
    // sizes of a 200,000-page file took a tenth of a second.
    std::vector<SX::sx_size> sizes;
    SX::Viewer::IViewableDocument* viewable = doc ? doc->sxViewableDoc() : nullptr;
    // One failing page ends the whole loop and leaves sized false. The loop below then asks page
    // by page, so only the pages that fail by themselves go without a size.
    const bool sized = viewable && SX::guarded(QStringLiteral("sxViewableDoc->GetPageSize() of every page"), [&] {
        sizes.resize(count);
        for (unsigned i = 0; i < count; ++i)
            viewable->GetPageSize(i, &sizes[i]);
    });
    // No beginInsertRows() is needed here, as no view can be attached to a model still under
    // construction.
    for (unsigned i = 0; i < count; ++i) {
        d->pages.push_back(d->createPageItem(i));
        if (sized)
            d->setThumbSize(d->pages.back().get(), sizes[i]);
        else
            d->recalcThumbSize(i);
    }
    qCDebug(lcDocPagesModel) << "End initial fill";
    qCDebug(lcDocPagesModel) << "Instance created:" << this << "for" << doc << "Page count:" << d->pages.size();
}

PagesModel::~PagesModel()
{
    // Comes before the pages are cleared: render jobs were given this model and belong to
    // thumbnails that the next line frees. Images already queued by onThumbnailReady() are
    // discarded by Qt together with the model.
    d->clearThreadPool();
    d->pages.clear();
    d->hiddenPages = 0;
    qCDebug(lcDocPagesModel) << "Instance destroyed (" << this << ")";
}

DocWrapper* PagesModel::docWrapper() const
{
    return d->doc;
}

// Counts the hidden rows too, so a row number past visiblePageCount() can still be valid here.
int PagesModel::rowCount(const QModelIndex&) const
{
    return int(d->pages.size());
}

// A read of either thumbnail role may start a render and returns at once with the pixmap held at
// that moment. The finished image arrives later through onThumbnailReady(), whose dataChanged
// makes the views read again.
QVariant PagesModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0)
        return QVariant();
    Private::Page* it = d->item(unsigned(index.row()));
    if (!it)
        return QVariant();
    Thumbnail* thumb = it->thumbnail.get();
    switch (role) {
    case Qt::DisplayRole:
        return QString::number(index.row() + 1);
    case ThumbnailSizeRole:
        return thumb->size();
    case LargeThumbnailSizeRole:
        return thumb->largeSize();
    case ThumbnailRole:
    case LargeThumbnailRole:
        // Rendering is lazy: only what a view reads is rendered.
        if (thumb->needsUpdate())
            const_cast<PagesModel*>(this)->updateThumbnail(uint(index.row()));
        return role == ThumbnailRole ? thumb->pixmap() : thumb->largePixmap();
    case IsCuttedRole:
        return it->flags.testFlag(IsCutted);
    case IsHiddenRole:
        return it->flags.testFlag(IsHidden);
    default:
        return QVariant();
    }
}

// IsCuttedRole is the one role that can be written. Setting the value it already has sends no
// signal and falls through to the base class, which returns false. The flag is written directly,
// since it does not touch the count of hidden pages.
bool PagesModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || index.row() < 0)
        return false;
    Private::Page* it = d->item(unsigned(index.row()));
    if (!it)
        return false;
    if (role == IsCuttedRole) {
        const bool on = value.toBool();
        if (it->flags.testFlag(IsCutted) != on) {
            it->flags.setFlag(IsCutted, on);
            emit dataChanged(index, index, {IsCuttedRole});
            return true;
        }
    }
    return QAbstractListModel::setData(index, value, role);
}

Qt::ItemFlags PagesModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = QAbstractListModel::flags(index);
    // Pages can be dragged but not dropped on. Drops are accepted for the invalid root index
    // alone, so they arrive as a gap between rows, or as row -1 for the empty area of the view.
    if (isValidModelIndex(this, index))
        f |= Qt::ItemIsDragEnabled;
    else
        f |= Qt::ItemIsDropEnabled;
    return f;
}

Qt::DropActions PagesModel::supportedDragActions() const
{
    return Qt::CopyAction | Qt::MoveAction;
}

Qt::DropActions PagesModel::supportedDropActions() const
{
    return Qt::CopyAction | Qt::MoveAction;
}

QStringList PagesModel::mimeTypes() const
{
    return MimeDataParser::mimeTypes(MimeDataParser::PagesList);
}

// The payload holds row numbers, which mean something only together with the document's uuid; both
// drop methods compare it with their own before using the numbers.
QMimeData* PagesModel::mimeData(const QModelIndexList& indexes) const
{
    if (indexes.isEmpty())
        return nullptr;
    PagesListMimeInfo info;
    info.docUuid = d->doc ? d->doc->uuid() : QString();
    for (const QModelIndex& index : indexes)
        info.pages << unsigned(index.row());
    info.isCut = false;
    return MimeDataParser::encodePagesList(info);
}

// Accepts page lists from this same document and refuses moves that would change nothing. The
// signal dragDropRejected reports the verdict both ways, but the first two refusals, for foreign
// or empty data, send none. Copies skip the move checks, since a copy adds pages wherever it
// lands.
bool PagesModel::canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int, const QModelIndex& parent) const
{
    if (!data || (action != Qt::CopyAction && action != Qt::MoveAction)
        || !MimeDataParser::hasFormat(data, MimeDataParser::PagesList))
        return false;
    const PagesListMimeInfo info = MimeDataParser::decodePagesList(data);
    if (!d->doc || info.docUuid != d->doc->uuid() || info.pages.isEmpty())
        return false;
    const QList<unsigned>& list = info.pages;
    // True for a list rising by one each time, such as {2, 3, 4}; {2, 4} and {4, 3} are not
    // continuous. A move of such lists can change the order even next to the selection, so it is
    // let through.
    bool continuous = true;
    for (int i = 1; i < list.size(); ++i)
        continuous = continuous && list.at(i) == list.at(i - 1) + 1;
    const bool onViewport = row == -1;
    if (action == Qt::MoveAction) {
        // Removed pages are no rows of the views.
        const int rows = int(visiblePageCount());
        if (list.size() >= rows) {
            qCDebug(lcDocPagesModel) << "Drop items size equals pages count, reject drop";
            emit dragDropRejected(true);
            return false;
        }
        // A drop on the empty area means the end. With 5 visible rows, the run {3, 4} is already
        // there: its last page 4 is not below 5 - 1.
        if (onViewport && continuous && int(list.last()) >= rows - 1) {
            qCDebug(lcDocPagesModel) << "Drop on viewport. IsContinuous:" << continuous << ", LastDropItem:" << list.last()
                                     << ", rowCount():" << rows << ", Reject drop";
            emit dragDropRejected(true);
            return false;
        }
        // The gaps on either side of the run leave it in place: for {2, 3} these are row 2, before
        // it, and row 4, after it.
        if (continuous && (row == int(list.first()) || row == int(list.last()) + 1)) {
            qCDebug(lcDocPagesModel) << "Drop before or after selection. IsContinuous:" << continuous
                                     << ", target row:" << row << ", sourceList:" << list << ", Reject drop";
            emit dragDropRejected(true);
            return false;
        }
    }
    qCDebug(lcDocPagesModel) << "Allow drop. Target row:" << row << ", source:" << list
                             << ", isContinuous:" << continuous << ", target parent:" << parent;
    emit dragDropRejected(false);
    return true;
}

bool PagesModel::dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int, const QModelIndex& parent)
{
    if (!data || (action != Qt::CopyAction && action != Qt::MoveAction))
        return false;
    const PagesListMimeInfo info = MimeDataParser::decodePagesList(data);
    if (!d->doc || info.docUuid != d->doc->uuid() || info.pages.isEmpty())
        return false;
    qCDebug(lcDocPagesModel) << "PagesList:" << info.docUuid << info.pages << ", action" << action << ", row" << row
                             << ", parent:" << parent;
    // Row -1 and rows out of range mean append. The hidden rows are still counted here;
    // batchPages() lowers the target to the end of the visible ones.
    const unsigned target = row < 0 || row > rowCount() ? unsigned(rowCount()) : unsigned(row);
    if (action == Qt::CopyAction)
        return copyPages(target, info.pages);
    return movePages(target, info.pages);
}

// ---- page operations

bool PagesModel::insertPage(unsigned index, const QPageLayout& layout)
{
    DocWrapper* doc = d->doc;
    SX::PDF::IPages* pages = d->sxPages;
    if (!doc || !pages)
        return false;
    // The full page rectangle in points, with the orientation applied and the margins ignored.
    // Points are also the default unit of a PDF media box.
    const QSize size = layout.fullRectPoints().size();
    // Past the end appends, in front of the removed pages that wait at the end for their undo.
    const unsigned position = std::min({index, d->enginePageCount(), visiblePageCount()});
    qCDebug(lcDocPagesModel) << "Invoke sxPages->Insert(" << position << ")";
    const QRectF box(0, 0, size.width(), size.height());
    if (!guardedPageOperation(QStringLiteral("sxPages->Insert(%1), sxPage->SetMediaBox()").arg(position), "Create page failed:",
                              errorsTr("Sorry, create page failed."), [&] {
        SX::ObjPtr<SX::PDF::IPage> page = pages->Insert(position);
        qCDebug(lcDocPagesModel) << "Invoke sxPage->SetMediaBox(" << box << ")";
        page->SetMediaBox(0, 0, size.width(), size.height());
    }))
        return false;
    // The engine already holds the new page at this point. With no undo stack there is no command
    // to report it, so the row is added by calling the hook directly.
    if (UndoStack* stack = doc->undoStack())
        stack->pushPageCreateCommand(position);
    else
        onIPageInserted(position);
    SessionMetrics::countPanelAction(SessionMetrics::ThumbnailsPanel);
    return true;
}

// Common checks of copying and moving. A null result means there is nothing to do; otherwise list
// holds the pages the engine knows and target is lowered where needed. With 12 rows, 3 of them
// hidden, a target of 12 becomes 9.
UndoStack* PagesModel::batchPages(const QList<unsigned>& pages, unsigned* target, QList<unsigned>* list) const
{
    DocWrapper* doc = d->doc;
    UndoStack* stack = doc ? doc->undoStack() : nullptr;
    if (!stack || !d->sxPages)
        return nullptr;
    *list = belowCount(pages, d->enginePageCount());
    if (list->isEmpty())
        return nullptr;
    // Removed pages wait at the end for their undo; nothing goes in behind them.
    *target = std::min(*target, visiblePageCount());
    return stack;
}

// Takes pairs of a page's present index and its destination, and works in two passes. The first
// fetches each page from the engine, so a failing read ends the operation before an undo step
// exists; the second pushes the commands. Each pass counts as one step per page, hence twice the
// list size for the progress.
bool PagesModel::pushHeldPages(const QString& callText, const char* logText, const QString& failureText,
                               const QString& macroText, const QList<QPair<unsigned, unsigned>>& list,
                               const std::function<void(UndoStack*, unsigned, unsigned)>& push)
{
    SX::PDF::IPages* collection = d->sxPages;
    UndoStack* stack = d->doc->undoStack();
    return guardedPageOperation(callText, logText, failureText, [&] {
        // Held by reference: the pages are found again after each change.
        PagesMacroScope reading(nullptr, this, list.size() > 1, QString());
        const int steps = 2 * list.size();
        int done = 0;
        QList<QPair<SX::ObjPtr<SX::PDF::IPage>, unsigned>> held;
        for (const auto& entry : list) {
            held << qMakePair(SX::ObjPtr<SX::PDF::IPage>(collection->Item(entry.first)), entry.second);
            paceBatch(++done, steps);
        }
        // Opened inside the reading scope, so the batch depth goes from 1 to 2 and back. The batch
        // ends for good only when the reading scope goes, after the macro has been closed.
        PagesMacroScope macro(stack, this, list.size() > 1, macroText);
        for (const auto& entry : held) {
            // The index from the list is out of date once an earlier command has shifted the
            // pages. A negative result means the page is no longer in the collection, and it is
            // skipped.
            const int index = collection->IndexOf(entry.first);
            if (index >= 0)
                push(stack, unsigned(index), entry.second);
            paceBatch(++done, steps);
        }
    });
}

bool PagesModel::copyPages(unsigned target, const QList<unsigned>& pages)
{
    QList<unsigned> list;
    if (!batchPages(pages, &target, &list))
        return false;
    qCDebug(lcDocPagesModel) << "Copy pages to:" << target << "Page indexes" << list;
    // Last first: each copy goes in at the same target, which leaves the copies there in the order
    // of the list.
    QList<QPair<unsigned, unsigned>> copies;
    // For pages 2 and 5 and target 4, the copy of 5 goes in at 4 first. The copy of 2 then goes in
    // at 4 and pushes it to 5.
    for (int i = list.size() - 1; i >= 0; --i)
        copies << qMakePair(list.at(i), target);
    if (!pushHeldPages(QStringLiteral("PagesModel::copyPages"), "Copy pages failed:", errorsTr("Sorry, copy pages failed."),
                       QStringLiteral("Pages: Copy multiple pages"), copies,
                       [](UndoStack* stack, unsigned index, unsigned to) { stack->pushPageCopyCommand(index, to); }))
        return false;
    qCDebug(lcDocPagesModel) << "Copy pages done";
    SessionMetrics::countPanelAction(SessionMetrics::ThumbnailsPanel);
    return true;
}

bool PagesModel::movePages(unsigned target, const QList<unsigned>& pages)
{
    QList<unsigned> list;
    if (!batchPages(pages, &target, &list))
        return false;
    qCDebug(lcDocPagesModel) << "Move pages to:" << target << "Page numbers" << list;
    // Counts the listed pages that stood in front of the target so far. Taking each of them out
    // shifts the target down by one.
    unsigned before = 0;
    QList<QPair<unsigned, unsigned>> moves;
    // For pages 2 and 5 and target 8, both destinations are 7: 8 + 0 - 1 and 8 + 1 - 2. Page 2
    // goes to 7, then page 5, by now at index 4, goes to 7 and pushes page 2 to 6, which keeps
    // their order.
    for (int i = 0; i < list.size(); ++i) {
        if (list.at(i) < target)
            ++before;
        moves << qMakePair(list.at(i), target + unsigned(i) - before);
    }
    if (!pushHeldPages(QStringLiteral("PagesModel::movePages"), "Move pages failed:", errorsTr("Sorry, move pages failed."),
                       QStringLiteral("Pages: Move multiple pages"), moves, [](UndoStack* stack, unsigned index, unsigned to) {
                           // A page already in its place adds no undo step.
                           if (index != to)
                               stack->pushPageMoveCommand(index, to);
                       }))
        return false;
    // The place of the first moved page after all the moves: 8 - 2 = 6 in the example above.
    d->gotoPage(target - before);
    qCDebug(lcDocPagesModel) << "Move pages done";
    SessionMetrics::countPanelAction(SessionMetrics::ThumbnailsPanel);
    return true;
}

bool PagesModel::removePages(const QList<unsigned>& pages)
{
    DocWrapper* doc = d->doc;
    SX::PDF::IPages* collection = d->sxPages;
    UndoStack* stack = doc ? doc->undoStack() : nullptr;
    if (!stack || !collection)
        return false;
    // Limited by the model's rows rather than the engine's count, because the numbers index the
    // listed vector and the page items below.
    const QList<unsigned> list = belowCount(pages, unsigned(rowCount()));
    if (list.isEmpty())
        return false;
    // A PDF file needs at least one page: the last shown pages cannot all go.
    std::vector<bool> listed(size_t(rowCount()), false);
    for (unsigned row : list)
        listed[row] = true;
    // Counts the visible rows that are not listed. Hidden rows do not help: with 5 rows, the last
    // one hidden, removing rows 0 to 3 leaves 0 and is refused. Marking rows in a vector makes a
    // page listed twice count once.
    unsigned remaining = 0;
    for (unsigned row = 0; row < unsigned(rowCount()); ++row) {
        if (!d->pages[row]->flags.testFlag(IsHidden) && !listed[row])
            ++remaining;
    }
    if (remaining == 0) {
        qCWarning(lcDocPagesModel) << "Refused to remove every page:" << list;
        Errors::showError(errorsTr("Sorry, a document must keep at least one page. Add a page before removing these."));
        return false;
    }
    // A page list on the clipboard names rows of this document. After the removal those numbers
    // would stand for other pages, so a list that shares a page with this one is cleared; other
    // clipboard contents stay.
    if (QClipboard* clipboard = QGuiApplication::clipboard()) {
        const QMimeData* data = clipboard->mimeData();
        if (data && MimeDataParser::hasFormat(data, MimeDataParser::PagesList)) {
            const PagesListMimeInfo info = MimeDataParser::decodePagesList(data);
            const bool shared = std::any_of(info.pages.begin(), info.pages.end(),
                                            [&](unsigned p) { return p < listed.size() && listed[p]; });
            if (info.docUuid == doc->uuid() && shared)
                clipboard->clear();
        }
    }
    if (!guardedPageOperation(QStringLiteral("PagesModel::removePages"), "Remove pages failed:",
                              errorsTr("Sorry, remove pages failed."), [&] {
        PagesMacroScope reading(nullptr, this, list.size() > 1, QString());
        const int steps = 2 * list.size();
        int done = 0;
        QList<SX::ObjPtr<SX::PDF::IPage>> held;
        for (int i = list.size() - 1; i >= 0; --i) {
            held << SX::ObjPtr<SX::PDF::IPage>(collection->Item(list.at(i)));
            paceBatch(++done, steps);
        }
        PagesMacroScope macro(stack, this, list.size() > 1, QStringLiteral("Pages: Remove multiple objects"));
        // Each removal can shift the rows, so every page is looked up again by its held reference.
        for (const SX::ObjPtr<SX::PDF::IPage>& page : held) {
            const int index = collection->IndexOf(page);
            if (index >= 0)
                stack->pushPageRemoveCommand(unsigned(index));
            paceBatch(++done, steps);
        }
    }))
        return false;
    SessionMetrics::countPanelAction(SessionMetrics::ThumbnailsPanel);
    return true;
}

// Reads all rotations before pushing the first command. Indexes can be used as they are in both
// passes, unlike in the other operations, because turning a page does not move it.
bool PagesModel::rotatePage90(const QList<unsigned>& pages, bool clockwise)
{
    DocWrapper* doc = d->doc;
    SX::PDF::IPages* collection = d->sxPages;
    UndoStack* stack = doc ? doc->undoStack() : nullptr;
    if (!stack || !collection)
        return false;
    const QList<unsigned> list = belowCount(pages, d->enginePageCount());
    if (list.isEmpty())
        return false;
    if (!guardedPageOperation(QStringLiteral("PagesModel::rotatePage90"), "Rotate pages failed:",
                              errorsTr("Sorry, rotate pages failed."), [&] {
        // Read first, so that a failing page leaves no half-made undo step.
        PagesMacroScope reading(nullptr, this, list.size() > 1, QString());
        const int steps = 2 * list.size();
        int done = 0;
        QList<QPair<unsigned, int>> turns;
        for (unsigned index : list) {
            const int rotation = SX::ObjPtr<SX::PDF::IPage>(collection->Item(index))->get_Rotation();
            int next = rotation;
            // A counterclockwise turn is written as plus 270 to stay out of the negative: 0 gives
            // 270, and 90 gives 360 % 360 = 0. An angle that is no quarter turn is kept as it is.
            if (rotation == 0 || rotation == 90 || rotation == 180 || rotation == 270)
                next = (rotation + (clockwise ? 90 : 270)) % 360;
            qCDebug(lcDocPagesModel) << "Change page" << index << ") rotation from" << rotation << "to" << next;
            turns << qMakePair(index, next);
            paceBatch(++done, steps);
        }
        PagesMacroScope macro(stack, this, list.size() > 1, QStringLiteral("Pages: Rotate multiple objects"));
        for (const auto& turn : turns) {
            stack->pushPageRotateCommand(turn.first, turn.second);
            paceBatch(++done, steps);
        }
    }))
        return false;
    SessionMetrics::countPanelAction(SessionMetrics::ThumbnailsPanel);
    return true;
}

// ---- batches

void PagesModel::beginBatch()
{
    // Batches nest, and the depth counts on any thread. The outermost one on the GUI thread alone
    // gets batchWork; without it paceBatch() does nothing and updateThumbnail() does not put
    // renders off.
    if (d->batchDepth++ == 0 && onGuiThread(this)) {
        d->batchWork = std::make_unique<Progress::SlicedWork>(
            ProgressView::instance(), QCoreApplication::translate("Dialog_PagesProgress", "Changing pages"),
            QCoreApplication::translate("Dialog_PagesProgress", "Page %1 of %2 ..."), d->batchClock);
    }
}

// Only the outermost call does the work, and a call without an open batch is ignored. The order
// matters: rows are announced first, then the viewer is laid out if renders wait, then the renders
// are let go.
void PagesModel::endBatch()
{
    if (d->batchDepth <= 0)
        return;
    if (--d->batchDepth == 0) {
        d->finishBatch();
        // While batchWork exists, updateThumbnail() only notes the pages asked for. It has to be
        // gone before renderAfterBatch() makes the views read again, or those reads would be noted
        // instead of rendered.
        d->batchWork.reset();
        // The viewer's layout reads every page under the engine's lock: before the renders.
        if (!d->batchRenders.empty() && d->relayoutTimer->isActive()) {
            d->relayoutTimer->stop();
            d->onRelayoutTimer();
        }
        d->renderAfterBatch();
    }
}

void PagesModel::paceBatch(int done, int total)
{
    Progress::SlicedWork* work = d->batchWork.get();
    if (d->batchDepth <= 0 || !work || !work->isDue())
        return;
    // The views and the annotations model follow the rows changed so far; the viewer is laid out
    // and sent to its page once, at the end, as without the pauses.
    d->finishBatch();
    // The timer's interval is 0, so it would be due during the pause and lay the viewer out in the
    // middle of the batch. It is stopped for the pause and started again with its page kept.
    const bool relayout = d->relayoutTimer->isActive();
    d->relayoutTimer->stop();
    work->yield(done, total);
    if (relayout)
        d->relayoutTimer->start();
}

// Has to be called before a hook changes the rows, as it records the state that finishBatch()
// compares with. Later calls return at once until finishBatch() closes the layout change; a pause
// by paceBatch() does that, and the next hook opens a new one.
void PagesModel::Private::beginLayoutChange()
{
    if (batchLayout)
        return;
    batchLayout = true;
    emit q->layoutAboutToBeChanged();
    // Taken after the signal, since views and proxies may create persistent indexes in answer to
    // it. The pages are remembered as items rather than rows, because the rows are about to
    // change.
    batchPersistent = q->persistentIndexList();
    batchPersistentItems.clear();
    batchPersistentItems.reserve(size_t(batchPersistent.size()));
    for (const QModelIndex& index : qAsConst(batchPersistent))
        batchPersistentItems.push_back(index.isValid() ? item(unsigned(index.row())) : nullptr);
    batchStart.clear();
    batchStartFlags.clear();
    batchStart.reserve(pages.size());
    batchStartFlags.reserve(pages.size());
    for (const auto& page : pages) {
        batchStart.push_back(page.get());
        batchStartFlags.push_back(page->flags);
    }
}

// Sends one range from the first to the last page waiting for a render: pages 3 and 9 give rows 3
// to 9. Rows between them are merely read again.
void PagesModel::Private::renderAfterBatch()
{
    if (batchRenders.empty())
        return;
    int first = -1;
    int last = -1;
    for (size_t row = 0; row < pages.size(); ++row) {
        if (batchRenders.count(pages[row].get()) == 0)
            continue;
        first = first < 0 ? int(row) : first;
        last = int(row);
    }
    batchRenders.clear();
    // The views ask again for what they still show.
    if (first >= 0)
        emit q->dataChanged(q->index(first), q->index(last), {ThumbnailRole, LargeThumbnailRole});
}

// Announces what the hooks gathered: first the new order, then the new sizes, then the changed
// visibility, so that receivers of the later signals already know the final rows. It runs at the
// end of a batch and before each pause, possibly with nothing to tell.
void PagesModel::Private::finishBatch()
{
    // Maps each item to its present row in one pass, which spares a search through all pages for
    // each lookup. It stays valid to the end, as no rows change here.
    std::unordered_map<Page*, int> rowOf;
    if (batchLayout || !batchResized.empty()) {
        rowOf.reserve(pages.size());
        for (size_t row = 0; row < pages.size(); ++row)
            rowOf.emplace(pages[row].get(), int(row));
    }
    // Gives -1 for a null item and for one that is no longer a row. Persistent indexes of such
    // pages become invalid below.
    const auto rowOfItem = [&rowOf](Page* page) {
        const auto it = page ? rowOf.find(page) : rowOf.end();
        return it == rowOf.end() ? -1 : it->second;
    };
    QVector<int> previous;
    if (batchLayout) {
        batchLayout = false;
        QModelIndexList now;
        now.reserve(batchPersistent.size());
        for (Page* page : batchPersistentItems) {
            const int row = rowOfItem(page);
            now << (row < 0 ? QModelIndex() : q->index(row));
        }
        q->changePersistentIndexList(batchPersistent, now);
        // Holds the old row for each new one, and -1 for a page added in the batch. When A, B, C
        // becomes B, C, A, it holds 1, 2, 0.
        previous.fill(-1, int(pages.size()));
        for (size_t old = 0; old < batchStart.size(); ++old) {
            const int row = rowOfItem(batchStart[old]);
            if (row >= 0)
                previous[row] = int(old);
        }
        batchPersistent.clear();
        batchPersistentItems.clear();
        emit q->layoutChanged();
        emit q->rowsRearranged(previous);
    }
    int first = -1;
    int last = -1;
    // The set has no order, so the range is found by minimum and maximum. However often a page was
    // rotated since the last announcement, it is sized once.
    for (Page* page : batchResized) {
        const int row = rowOfItem(page);
        if (row < 0)
            continue;
        recalcThumbSize(unsigned(row));
        first = first < 0 ? row : std::min(first, row);
        last = std::max(last, row);
    }
    batchResized.clear();
    if (first >= 0)
        emit q->dataChanged(q->index(first), q->index(last));
    // Compares each page's hidden flag with the one it had at the start. Added pages have no
    // earlier state and are skipped; without a layout change previous is empty and nothing is
    // sent.
    for (int row = 0; row < previous.size(); ++row) {
        const int old = previous.at(row);
        if (old < 0)
            continue;
        const bool hidden = pages[size_t(row)]->flags.testFlag(IsHidden);
        if (batchStartFlags[size_t(old)].testFlag(IsHidden) != hidden)
            emit q->rowVisibilityChanged(row, !hidden);
    }
    batchStart.clear();
    batchStartFlags.clear();
}

// ---- hooks of the page commands

void PagesModel::onIPageInserted(unsigned index)
{
    const unsigned count = d->enginePageCount();
    if (index >= count || index > unsigned(rowCount())) {
        qCWarning(lcDocPagesModel) << "IPage inserted index is greater than pagescount. PageIndex:" << index
                                   << ", pages count:" << count;
        return;
    }
    if (d->batchDepth > 0) {
        d->beginLayoutChange();
        d->pages.insert(d->pages.begin() + index, d->createPageItem(index));
        d->batchResized.insert(d->pages[index].get());
        d->requestRelayout(index);
        return;
    }
    qCDebug(lcDocPagesModel) << "beginInsertRows(" << index << "," << index << ")";
    beginInsertRows(QModelIndex(), int(index), int(index));
    d->pages.insert(d->pages.begin() + index, d->createPageItem(index));
    // Done before endInsertRows(), so that a view reading the new row at once finds its size set.
    d->recalcThumbSize(index);
    qCDebug(lcDocPagesModel) << "endInsertRows(" << index << "," << index << ")";
    endInsertRows();
    d->requestRelayout(index);
}

// Moves a row and, if asked, changes its hidden flag in the same step, which is how a page goes to
// the end on removal and comes back on undo. The parameter to is the row the page has after the
// move.
void PagesModel::onIPageMoved(unsigned from, unsigned to, bool unhide, bool hide)
{
    const unsigned rows = unsigned(rowCount());
    if (from >= rows || to >= rows) {
        qCWarning(lcDocPagesModel) << "Move page out of range. From:" << from << "to:" << to << "rows:" << rows;
        return;
    }
    const bool batch = d->batchDepth > 0;
    if (from != to) {
        qCDebug(lcDocPagesModel) << "Move page from:" << from << "to:" << to;
        // Qt counts the destination before the row is taken out: a move from 1 to 3 names row 4,
        // while a move from 3 to 1 names row 1.
        const int destination = from < to ? int(to) + 1 : int(to);
        if (batch) {
            d->beginLayoutChange();
        } else {
            qCDebug(lcDocPagesModel) << " - beginMoveRows(" << from << "," << destination << ")";
            beginMoveRows(QModelIndex(), int(from), int(from), QModelIndex(), destination);
        }
        // One pass over the rows between: a batch moves thousands.
        const auto first = d->pages.begin();
        // Moves one item and shifts the others by one place: A B C D from 0 to 2 becomes B C A D,
        // and from 2 to 0 it becomes C A B D.
        if (from < to)
            std::rotate(first + from, first + from + 1, first + to + 1);
        else
            std::rotate(first + to, first + from, first + from + 1);
        if (!batch) {
            qCDebug(lcDocPagesModel) << " - endMoveRows(" << from << "," << to << ")";
            endMoveRows();
        }
    }
    // Announced once the move is complete: views and proxies must not see a change in mid-move.
    // In a batch the flag is the layout change's, told at its end.
    const QModelIndex changed = index(int(to));
    if (unhide || hide) {
        if (batch)
            d->beginLayoutChange();
        Private::Page* page = d->pages[to].get();
        PageFlags flags = page->flags;
        flags.setFlag(IsHidden, hide);
        d->setFlags(page, flags);
        if (!batch) {
            emit dataChanged(changed, changed);
            emit rowVisibilityChanged(int(to), unhide);
        }
        // A page that comes back is shown in its place. After a hide the viewer goes to the row
        // the page left, since the page itself is no longer shown.
        d->requestRelayout(unhide ? to : from);
    } else {
        d->requestRelayout(to);
    }
}

// Frees the item for good, unlike a move that hides it. An index past the rows is ignored.
void PagesModel::onIPageRemoved(unsigned index)
{
    if (index >= unsigned(rowCount()))
        return;
    if (d->batchDepth > 0) {
        d->beginLayoutChange();
        Private::Page* gone = d->pages[index].get();
        // These lists hold bare pointers, and a page created later in the batch could get the
        // freed address and be taken for this one. With null in place, finishBatch() finds no row
        // for the old entry.
        std::replace(d->batchStart.begin(), d->batchStart.end(), gone, static_cast<Private::Page*>(nullptr));
        std::replace(d->batchPersistentItems.begin(), d->batchPersistentItems.end(), gone,
                     static_cast<Private::Page*>(nullptr));
        d->batchResized.erase(gone);
        d->erasePage(index);
        return;
    }
    qCDebug(lcDocPagesModel) << "beginRemoveRows(" << index << "," << index << ")";
    beginRemoveRows(QModelIndex(), int(index), int(index));
    d->erasePage(index);
    qCDebug(lcDocPagesModel) << "endRemoveRows(" << index << "," << index << ")";
    endRemoveRows();
}

// A turn changes the page's proportions as well as its picture, so both the sizes and the cached
// thumbnail are renewed.
void PagesModel::onIPageRotated(unsigned index)
{
    if (index >= unsigned(rowCount()))
        return;
    qCDebug(lcDocPagesModel) << "Clear cached thumbnails (" << index << ")";
    d->requestRelayout(index);
    if (d->batchDepth > 0) {
        // Sized at the end: each size asks the engine for the layout of every page.
        d->batchResized.insert(d->pages[index].get());
        clearThumbnail(index);
        return;
    }
    d->recalcThumbSize(index);
    clearThumbnail(index);
    // The parameter hides the model's index() method, hence the explicit this.
    const QModelIndex changed = this->index(int(index));
    emit dataChanged(changed, changed);
}

// ---- queries and flags

QModelIndex PagesModel::currentPageIndex() const
{
    if (!d->doc)
        return QModelIndex();
    return index(int(d->doc->currentPage()), 0);
}

QVector<PagesModel::PageFlags> PagesModel::pageFlags() const
{
    QVector<PageFlags> out;
    out.reserve(int(d->pages.size()));
    for (const auto& page : d->pages)
        out << page->flags;
    return out;
}

PagesModel::PageFlags PagesModel::pageFlag(unsigned index) const
{
    Private::Page* it = d->item(index);
    return it ? it->flags : PageFlags(NoFlag);
}

// True when all the given flags are set. NoFlag asks for a page without any flag; it needs its own
// case, as the mask test would be true for every page.
bool PagesModel::testPageFlag(unsigned index, PageFlags flags) const
{
    Private::Page* it = d->item(index);
    if (!it)
        return false;
    if (flags == NoFlag)
        return it->flags == NoFlag;
    return (it->flags & flags) == flags;
}

// Sends no signal to the views, unlike setData() and onIPageMoved().
void PagesModel::setPageFlag(unsigned index, PageFlags flags, bool on)
{
    Private::Page* it = d->item(index);
    if (!it)
        return;
    d->setFlags(it, on ? it->flags | flags : it->flags & ~flags);
}

// As the hidden rows stand at the end, this is also the row at which new pages are appended: 10
// rows with 2 hidden give 8.
unsigned PagesModel::visiblePageCount() const
{
    return unsigned(d->pages.size()) - d->hiddenPages;
}

void PagesModel::copyThumbsFrom(const PagesModel* other)
{
    if (!other) {
        qCWarning(lcDocPagesModel) << "Other pages model is null";
        return;
    }
    // The rebuilt document holds the pages the other one showed, in their order: its removed pages,
    // hidden rows at the end, have no row here.
    size_t row = 0;
    for (const auto& page : other->d->pages) {
        if (row >= d->pages.size())
            break;
        if (page->flags.testFlag(IsHidden))
            continue;
        if (const Thumbnail* source = page->thumbnail.get())
            d->pages[row]->thumbnail->copyFrom(*source);
        ++row;
    }
}

// ---- thumbnails

void PagesModel::updateThumbnail(uint page)
{
    Private::Page* it = d->item(page);
    if (!it)
        return;
    if (d->batchWork) {
        // A render holds the document's engine lock for a whole page, which the batch would wait
        // for between its slices: the pages asked for render once the batch is over.
        d->batchRenders.insert(it);
        return;
    }
    qCDebug(lcDocPagesModel) << "Large page thumb update requested for page" << page;
    // Counts the renders handed to the pool; those put off by a batch are not included.
    ++d->rendersStarted;
    // The viewer's option flags are read here: the engine's viewer answers on the GUI thread only.
    unsigned options = 0;
    if (SX::Viewer::IViewer* viewer = d->doc ? d->doc->sxViewer() : nullptr) {
        options = SX::guarded(
            QStringLiteral("sxViewer->get_Settings()->get_DrawOptions()"),
            [viewer] {
                SX::Viewer::IViewerSettings* settings = viewer->get_Settings();
                return settings ? settings->get_DrawOptions() : 0u;
            },
            0u);
    }
    it->thumbnail->startWorker(d->threadPool, this, d->doc, page, options);
}

// Records the rows a view shows, both ends included, and drops first renders for rows that no view
// shows any more. Several views can report, and a row in any of their ranges keeps its render. An
// unchanged range returns early, which saves the walk over all rows while nothing scrolls.
void PagesModel::setShownRows(const QObject* view, int first, int last)
{
    if (!view)
        return;
    const QPair<int, int> rows(first, last);
    const auto known = d->shownRows.constFind(view);
    if (known != d->shownRows.cend() && known.value() == rows)
        return;
    // Connected once, at a view's first report. The key is only an address, so a view that goes
    // must take its entry along, or its rows would count as shown from then on.
    if (known == d->shownRows.cend())
        connect(view, &QObject::destroyed, this, [this, view] { d->shownRows.remove(view); });
    d->shownRows.insert(view, rows);
    const auto shown = [this](int row) {
        for (auto it = d->shownRows.cbegin(); it != d->shownRows.cend(); ++it)
            if (row >= it.value().first && row <= it.value().second)
                return true;
        return false;
    };
    const int count = rowCount();
    for (int row = 0; row < count; ++row) {
        Private::Page* it = d->item(unsigned(row));
        if (it && it->thumbnail->isDirty() && it->thumbnail->isRendering() && !shown(row))
            it->thumbnail->dropFirstRender();
    }
}

// Renders again only what was rendered before; a page still waiting for its first read is left to
// data().
void PagesModel::refreshThumbnail(uint page)
{
    Private::Page* it = d->item(page);
    if (!it || it->thumbnail->needsUpdate())
        return;
    updateThumbnail(page);
}

void PagesModel::clearThumbnail(uint page)
{
    Private::Page* it = d->item(page);
    if (!it)
        return;
    qCDebug(lcDocPagesModel) << "Large page thumb clear requested for page" << page;
    it->thumbnail->clear();
}

// Refuses zero, negative and NaN ratios, and does nothing if the ratio is the same. The new ratio
// also applies to items created later, and the signal for all rows makes the views read their
// thumbnails again.
void PagesModel::setThumbnailScale(double ratio)
{
    if (qFuzzyCompare(ratio, d->devicePixelRatio) || !(ratio > 0))
        return;
    d->devicePixelRatio = ratio;
    for (const auto& page : d->pages)
        page->thumbnail->setDevicePixelRatio(ratio);
    if (rowCount() > 0)
        emit dataChanged(index(0), index(rowCount() - 1));
}

double PagesModel::thumbnailScale() const
{
    return d->devicePixelRatio;
}

// The page list is not used: one lock covers all pages. Each call with lock true needs a matching
// one with false.
void PagesModel::lockRender(const QList<uint>&, bool lock)
{
    if (lock)
        d->renderMutex.lock(onGuiThread(this));
    else
        d->renderMutex.unlock();
}

void PagesModel::sheduleUpdateThumbnail(uint pageIndex)
{
    // The queue and the timer belong to the model's thread, and a QTimer cannot be started from
    // another one, so the call is repeated there through the event loop.
    if (!onGuiThread(this)) {
        QMetaObject::invokeMethod(this, "sheduleUpdateThumbnail", Qt::QueuedConnection, Q_ARG(uint, pageIndex));
        return;
    }
    // A page already waiting is not queued twice and does not restart the timer, so repeated
    // changes to one page cannot put its render off again and again.
    if (d->pendingThumbnails.contains(pageIndex))
        return;
    d->pendingThumbnails << pageIndex;
    d->thumbnailsTimer->start();
}

void PagesModel::sheduleUpdateThumbnails(const QSet<uint>& pageIndexes)
{
    if (!onGuiThread(this)) {
        QMetaObject::invokeMethod(this, [this, pageIndexes] { sheduleUpdateThumbnails(pageIndexes); },
                                  Qt::QueuedConnection);
        return;
    }
    // A QSet has no order, and the queue is worked off from the front: sorting renders the lower
    // pages first.
    QList<uint> sorted = pageIndexes.values();
    std::sort(sorted.begin(), sorted.end());
    for (uint page : sorted) {
        if (d->pendingThumbnails.contains(page))
            continue;
        d->pendingThumbnails << page;
        d->thumbnailsTimer->start();
    }
}

// Can be called from a render thread: here it only copies the image and queues the rest for the
// model's thread. By then the thumbnail may have been freed, so its pointer is compared with the
// row's present one and not followed. The captured worker pointer keeps the state alive until
// then.
void PagesModel::onThumbnailReady(Thumbnail* thumbnail, uint pageIndex, const QImage& image,
                                   std::shared_ptr<ThumbnailWorkerState> worker)
{
    // Own the pixels before the engine bitmap goes.
    QImage copy = image.copy();
    copy.detach();
    QMetaObject::invokeMethod(
        this,
        [this, thumbnail, pageIndex, copy, worker] {
            Private::Page* it = d->item(pageIndex);
            // A moved, removed or replaced page gets no stale image, nor does a render that a newer
            // one or a clear superseded.
            if (!it || it->thumbnail.get() != thumbnail || (worker && !it->thumbnail->isCurrentWorker(worker.get()))) {
                // Dropped: the page's next read renders it again.
                if (worker)
                    worker->delivering.store(false);
                return;
            }
            // Made here rather than in the worker because a QPixmap belongs to the GUI thread.
            // With a ratio of 2, an image 280 pixels wide is drawn 140 wide.
            QPixmap pixmap = QPixmap::fromImage(copy);
            pixmap.setDevicePixelRatio(d->devicePixelRatio);
            it->thumbnail->setPixmap(pixmap);
            d->boundThumbnails(pageIndex);
            const QModelIndex changed = index(int(pageIndex));
            emit dataChanged(changed, changed);
        },
        Qt::QueuedConnection);
}

// Limits the memory taken by thumbnails: when more than MaxKeptThumbnails are held, the ones
// farthest from the given row are cleared and render again at their next read. With a limit of 3,
// pictures at rows 0, 4, 5 and 9 and near at 5, row 0 goes.
void PagesModel::Private::boundThumbnails(unsigned near)
{
    std::vector<unsigned> shown;
    for (unsigned i = 0; i < unsigned(pages.size()); ++i) {
        if (pages[i] && !pages[i]->thumbnail->isDirty())
            shown.push_back(i);
    }
    if (shown.size() <= MaxKeptThumbnails)
        return;
    // Subtracts the smaller from the larger, since an unsigned difference would otherwise wrap
    // around to a huge distance.
    const auto distance = [near](unsigned i) { return i > near ? i - near : near - i; };
    // Puts the nearest rows in front without sorting them, which is enough for the cut. The size
    // check above keeps the middle iterator inside the vector.
    std::nth_element(shown.begin(), shown.begin() + MaxKeptThumbnails, shown.end(),
                     [&](unsigned a, unsigned b) { return distance(a) < distance(b); });
    for (auto it = shown.begin() + MaxKeptThumbnails; it != shown.end(); ++it)
        pages[*it]->thumbnail->clear();
}

// ---- proxy

PagesProxyModel::PagesProxyModel(DocWrapper* doc) : QSortFilterProxyModel(doc) {}

// Hides the rows of removed pages from the views. The proxy asks again after a layoutChanged, and
// after a dataChanged while its dynamic filtering is on, as it is by default; both onIPageMoved()
// and finishBatch() rely on this to make a page vanish or return.
bool PagesProxyModel::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const
{
    QAbstractItemModel* source = sourceModel();
    if (!source)
        return false;
    const QModelIndex index = source->index(sourceRow, 0, sourceParent);
    return index.isValid() && !index.data(PagesModel::IsHiddenRole).toBool();
}
