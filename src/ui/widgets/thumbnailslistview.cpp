/*
 * Shows the pages of a document as a side panel or a page grid and carries out the page commands.
 * onDocWrapperChanged attaches the proxy model, the document's selection model and the signals;
 * onLockStateChanged applies the permissions. Page changes run both ways: clicks reach the
 * document through navigate, and its currentPageChanged returns through syncCurrentFromDocument,
 * with syncingCurrent keeping the two apart. Copy, cut and paste exchange mime data naming the
 * document and its pages, and the pages model decides whether a paste is possible. View rows are
 * proxy rows, while selectedPages returns source rows.
 */
#include "ui/widgets/thumbnailslistview.h"

#include "core/docsecurity.h"
#include "core/docwrapper.h"
#include "core/models/pagesmodel.h"
#include "metrics/metrics.h"
#include "shared/actionsprovider.h"
#include "shared/enums.h"
#include "shared/logging.h"
#include "ui/contextmenus/contextmenuprovider.h"
#include "ui/dialogs/createdocumentdialog.h"
#include "ui/uihost.h"
#include "ui/widgets/thumbnaildelegate.h"

#include <wyndesktopapp/wynui.h>

#include <QAbstractProxyModel>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QDrag>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QHoverEvent>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QScroller>
#include <QShortcut>
#include <QSortFilterProxyModel>
#include <QStyleOptionViewItem>

#include <algorithm>
#include <array>

namespace {

// The prompts' texts, each in its translation context.
struct RemoveTexts {
    Q_DECLARE_TR_FUNCTIONS(Dialog_RemovePage)
};
struct ExtractTexts {
    Q_DECLARE_TR_FUNCTIONS(Dialog_Extract)
};
struct ExtractDoneTexts {
    Q_DECLARE_TR_FUNCTIONS(Dialog_ExtractDone)
};

// QScroller::scrollTo's default duration.
constexpr qint64 FollowAnimationMs = 300;

} // namespace

class ThumbnailsListView::Private {
public:
    Private(ThumbnailsListView* view, int mode) : q(view), mode(mode) {}

    ThumbnailsListView* q;
    int mode;
    // The device pixel ratio last passed on to the pages model; paintEvent compares with it.
    double thumbnailScale = 1.0;
    QString docUuid;
    // Kept up to date by updateMultiSelection. While it is true, navigate and paste do nothing.
    bool multiSelection = false;
    // True while syncCurrentFromDocument moves the current index, so that navigate does not send
    // the page back to the document.
    bool syncingCurrent = false;
    QItemSelectionModel::SelectionFlags syncFlags = QItemSelectionModel::ClearAndSelect;
    // Both permissions stay off until onLockStateChanged is given a security object that grants
    // them.
    bool canAssemble = false;
    bool canCopy = false;
    // Indexes of the pages model, not of the proxy; being persistent, they follow their pages when
    // rows move.
    QList<QPersistentModelIndex> cutIndexes;
    ThumbnailsListViewProxyStyle* style = nullptr;
    ThumbnailDelegate* delegate = nullptr;

    // Null without a valid document. Code that has run a dialog must ask again, since the document
    // may have gone in the meantime.
    DocWrapper* doc() const { return q->hasValidDocWrapper() ? q->docWrapper() : nullptr; }
    PagesModel* pagesModel() const
    {
        DocWrapper* document = doc();
        return document ? document->pagesModel() : nullptr;
    }

    // The first selected page + 1, or -1 (the end) without a selection.
    int insertPosition() const
    {
        // The list is sorted, so first() is the lowest page: with source rows 3 and 7 selected the
        // new page goes in at 4.
        const QList<unsigned> pages = q->selectedPages();
        return pages.isEmpty() ? -1 : int(pages.first()) + 1;
    }

    // Paste target: after the one selected page, else the end.
    int pasteRow() const
    {
        // Unlike insertPosition, several selected pages mean the end: rows 3 and 7 give -1 here,
        // row 3 alone gives 4.
        const QList<unsigned> pages = q->selectedPages();
        return pages.size() == 1 ? int(pages.first()) + 1 : -1;
    }

    void onActionTriggered(Enums::ActionType type, const QVariant& userData);
    void insertPage();
    void removeSelected();
    void rotateSelected(bool clockwise);
    void appendPdfFile();
    void extractSelected();
    void clearCutMarks();
    void syncCurrentFromDocument(bool force = false,
                                 QItemSelectionModel::SelectionFlags flags = QItemSelectionModel::ClearAndSelect);
    void updateMultiSelection();
    void beginContentMode();
    void showContextMenu();
    void reportShownRows();

    // When scrollTo last had a target, and how soon after it a new target is followed.
    QElapsedTimer lastScroll;
    qint64 followWindowMs = FollowAnimationMs;
    // Where the rows shown were last looked up: scroll position, viewport size, row count.
    std::array<int, 5> shownAt{{-1, -1, -1, -1, -1}};
};

// Tells the pages model which source rows the viewport shows, with the view as the key. It runs
// after each paint, so the comparison with shownAt keeps repaints without a scroll, a resize or a
// new row count cheap.
void ThumbnailsListView::Private::reportShownRows()
{
    PagesModel* pages = pagesModel();
    const QAbstractItemModel* shownModel = q->model();
    if (!pages || !shownModel)
        return;
    const QRect area = q->viewport()->rect();
    const std::array<int, 5> at{{q->verticalScrollBar()->value(), q->horizontalScrollBar()->value(), area.width(),
                                 area.height(), shownModel->rowCount()}};
    if (at == shownAt)
        return;
    shownAt = at;
    // Probes from the top left and from the bottom right: the gaps between items hold no row.
    constexpr int StepX = 16, StepY = 8;
    // An item that shows at least 16 x 8 pixels covers at least one probe point. The scans stop at
    // the first hit, so with items in view few points are looked up.
    QModelIndex first, last;
    for (int y = area.top(); y <= area.bottom() && !first.isValid(); y += StepY)
        for (int x = area.left(); x <= area.right() && !first.isValid(); x += StepX)
            first = q->indexAt(QPoint(x, y));
    // Without a first item the viewport is empty and the second scan is skipped.
    for (int y = area.bottom(); y >= area.top() && first.isValid() && !last.isValid(); y -= StepY)
        for (int x = area.right(); x >= area.left() && !last.isValid(); x -= StepX)
            last = q->indexAt(QPoint(x, y));
    // The pages model counts in its own rows, so an index of the proxy is mapped back first.
    const auto pageRow = [](const QModelIndex& index) {
        const auto* proxy = qobject_cast<const QAbstractProxyModel*>(index.model());
        return proxy ? proxy->mapToSource(index).row() : index.row();
    };
    // 0 to -1 stands for no rows. The minimum and maximum keep the range in order should the proxy
    // show the pages in another one.
    if (!first.isValid() || !last.isValid())
        pages->setShownRows(q, 0, -1);
    else
        pages->setShownRows(q, std::min(pageRow(first), pageRow(last)), std::max(pageRow(first), pageRow(last)));
}

void ThumbnailsListView::Private::onActionTriggered(Enums::ActionType type, const QVariant& userData)
{
    Q_UNUSED(userData)
    if (!doc())
        return;
    switch (type) {
    case Enums::Pages_ShowInsertPageDialog:
        insertPage();
        break;
    case Enums::Pages_SelectAll:
        q->selectAll();
        SessionMetrics::countPanelAction(SessionMetrics::ThumbnailsPanel);
        break;
    case Enums::Pages_RemoveSelected:
        removeSelected();
        break;
    case Enums::Pages_RotateSelectedCW:
        qCDebug(lcActionsProvider) << "Pages_RotateSelectedCW action" << doc();
        rotateSelected(true);
        break;
    case Enums::Pages_RotateSelectedCCW:
        qCDebug(lcActionsProvider) << "Pages_RotateSelectedCCW action" << doc();
        rotateSelected(false);
        break;
    case Enums::Pages_AppendPdfFile:
        appendPdfFile();
        break;
    case Enums::Pages_ExtractSelected:
        extractSelected();
        break;
    default:
        break;
    }
}

void ThumbnailsListView::Private::insertPage()
{
    // Taken before the dialog runs its event loop, so a selection changed meanwhile does not move
    // the target.
    const int at = insertPosition();
    CreateDocumentDialog dialog(CreateDocumentDialog::NewPage, q->window());
    if (dialog.exec() != 1)
        return;
    // Looked up after the dialog, because the document may have been closed while it was open.
    PagesModel* pages = pagesModel();
    if (!pages)
        return;
    qCDebug(lcUiPagesView) << "CreateDocumentDialog finished OK. Invoke pagesModel->insertPage(" << at << ")";
    // -1 becomes the largest index, which the model clamps to the end.
    pages->insertPage(unsigned(at), dialog.pageLayout());
}

void ThumbnailsListView::Private::removeSelected()
{
    const QList<unsigned> pages = q->selectedPages();
    if (pages.isEmpty())
        return;
    WynUi* ui = WynUi::instance();
    if (!ui)
        return;
    const int answer = ui->messageBox(RemoveTexts::tr("Are you really want to remove %n page(s)?", nullptr, pages.size()),
                                      RemoveTexts::tr("Confirmation"), WynUi::Question, RemoveTexts::tr("NO"),
                                      RemoveTexts::tr("DELETE"));
    // Answers count the buttons from 1, so 2 is DELETE; any other answer keeps the pages.
    if (answer != 2)
        return;
    PagesModel* model = pagesModel();
    if (!model)
        return;
    // Read before the removal, which changes the rows.
    const int previous = q->currentIndex().row();
    model->removePages(pages);
    QAbstractItemModel* shown = q->model();
    const int now = shown ? shown->rowCount(q->rootIndex()) : 0;
    // Keeps the current row where it was, or moves it to the new last page: with 10 pages, row 9
    // current and three removed, min(9, 6) gives 6. A previous row of -1 gives 0.
    const int target = std::max(0, std::min(previous, now - 1));
    qWarning() << "Prev index:" << previous << "now:" << now << "change to:" << target;
    if (shown && now > 0)
        q->setCurrentIndex(shown->index(target, 0, q->rootIndex()));
}

void ThumbnailsListView::Private::rotateSelected(bool clockwise)
{
    if (PagesModel* model = pagesModel())
        model->rotatePage90(q->selectedPages(), clockwise);
}

void ThumbnailsListView::Private::appendPdfFile()
{
    // As with insertPage, -1 turns into the largest unsigned value when nothing is selected.
    const int at = insertPosition();
    UiHost* host = UiHost::instance();
    // The document is replaced by the merged one: nothing of it is used afterwards.
    // Counted by the append itself.
    if (host)
        host->appendPdfInto(doc(), uint(at));
}

void ThumbnailsListView::Private::extractSelected()
{
    DocWrapper* document = doc();
    // Fixed before the dialogs open: the proposed name and the extracted pages come from the same
    // list even if the selection changes meanwhile.
    const QList<unsigned> pages = q->selectedPages();
    WynUi* ui = WynUi::instance();
    if (!document || pages.isEmpty() || !ui)
        return;
    const QString proposed = extractFileName(document->fileInfo().completeBaseName(), pages);
    // The one-document-per-file rule of Save As: an extract never replaces another tab's file. The
    // dialog refuses it before it asks about replacing the file.
    QPointer<DocWrapper> guard(document);
    // Answers false once the host or the document is gone, which ends the loop below; the guard
    // test after it then stops the extraction.
    const auto refused = [guard](const QString& path) {
        UiHost* host = UiHost::instance();
        return host && guard && host->refuseFileOfAnotherTab(path, guard, "Extract");
    };
    const auto askName = [&] {
        return ui->getSaveFileName(ExtractTexts::tr("Extract selected pages as..."),
                                   QCoreApplication::translate("FileDialogs", "PDF Files (*.pdf)"), proposed, refused);
    };
    QString path = askName();
    // The returned path is tested once more and the dialog reopened until the name is accepted or
    // the user cancels, which gives an empty path.
    while (!path.isEmpty() && refused(path))
        path = askName();
    // The raw document pointer may be used below because the guard is still set here.
    if (path.isEmpty() || !guard)
        return;
    // Any result but Saved ends here, without the closing message.
    if (document->extractPages(path, pages) != DocWrapper::SaveResult::Saved)
        return;
    const QString done =
        ExtractDoneTexts::tr("Selected pages are extracted into \"%1\"").arg(QDir::toNativeSeparators(path));
    const int answer = ui->messageBox(WynUi::plainText(done), ExtractDoneTexts::tr("Extract pages done!"), WynUi::Info,
                                      ExtractDoneTexts::tr("OK"), ExtractDoneTexts::tr("OPEN AND EDIT"));
    if (answer == 2) {
        if (UiHost* host = UiHost::instance())
            host->openPdfFiles({path});
    }
}

// Runs at each clipboard change the view is told of, including those made by its own copy, cut and
// paste.
void ThumbnailsListView::Private::clearCutMarks()
{
    PagesModel* model = pagesModel();
    if (model) {
        for (const QPersistentModelIndex& index : qAsConst(cutIndexes)) {
            // A page removed since the cut has lost its index, and a mark in another document's
            // model is not for this one to change.
            if (!index.isValid() || index.model() != model)
                continue;
            qCDebug(lcUiPagesView) << "Clear isCutted flag" << index;
            model->setData(index, false, PagesModel::IsCuttedRole);
        }
    }
    cutIndexes.clear();
}

// Makes the document's current page the current thumbnail. force passes over both early returns;
// onDocWrapperChanged uses it to place the first current thumbnail while leaving the selection
// alone.
void ThumbnailsListView::Private::syncCurrentFromDocument(bool force, QItemSelectionModel::SelectionFlags flags)
{
    if (!force && syncingCurrent)
        return;
    if (!force && multiSelection) {
        // Several pages selected stay so. The side panel leaves its current thumbnail where it is
        // (the viewer shows the page); the page grid stands in for the viewer, so the page gone to
        // becomes its current one, in view.
        if (mode != PageGrid)
            return;
        // NoUpdate moves the current index and leaves the selection untouched.
        flags = QItemSelectionModel::NoUpdate;
    }
    PagesModel* model = pagesModel();
    auto* proxy = qobject_cast<QSortFilterProxyModel*>(q->model());
    QItemSelectionModel* selection = q->selectionModel();
    if (!model || !proxy || !selection)
        return;
    const QModelIndex index = proxy->mapFromSource(model->currentPageIndex());
    qCDebug(lcUiPagesView) << "DocWrapper current page changed. setCurrentIndex(" << index << ")";
    // Set before setCurrentIndex, which asks selectionCommand for its flags without an event; this
    // is how that method recognises the call.
    syncingCurrent = true;
    // Through the view, so that a Shift-click ranges from the page jumped to: the view keeps the
    // start of a range to itself. selectionCommand answers syncFlags meanwhile.
    syncFlags = flags;
    q->setCurrentIndex(index);
    syncingCurrent = false;
}

void ThumbnailsListView::Private::updateMultiSelection()
{
    // From the ranges: listing every selected index on each change is slow with thousands.
    const QItemSelectionModel* selection = q->selectionModel();
    const QItemSelection ranges = selection ? selection->selection() : QItemSelection();
    // A range of one row and one column is a single page; rows 2 to 4 have height 3 and count as
    // several, as do two separate ranges.
    multiSelection = ranges.size() > 1 || (ranges.size() == 1 && ranges.first().height() * ranges.first().width() > 1);
}

// Goes through ActionsProvider instead of switching the tool from inside the view's own event
// handling.
void ThumbnailsListView::Private::beginContentMode()
{
    if (ActionsProvider* actions = ActionsProvider::instance())
        actions->asyncTriggerAction(Enums::Tools_BeginToolMode, QVariant::fromValue(Enums::ToolMode::ContentMode));
}

void ThumbnailsListView::Private::showContextMenu()
{
    // No thumbnail stays drawn as hovered under the menu.
    QHoverEvent leave(QEvent::HoverLeave, QPoint(-1, -1), QPoint(-1, -1));
    QCoreApplication::sendEvent(q->viewport(), &leave);
    ContextMenuProvider* menus = ContextMenuProvider::instance();
    if (!menus)
        return;
    if (mode == SidePanel)
        menus->showThumbnailsContextMenu();
    else
        menus->showManagePagesContextMenu();
}

ThumbnailsListView::ThumbnailsListView(QWidget* parent, int mode)
    : WynListView(parent)
    , d(new Private(this, mode))
{
    // The view is the parent of both delegate and style, so they live as long as it does.
    d->delegate = new ThumbnailDelegate(this);
    d->delegate->setObjectName(QStringLiteral("ThumbnailsListDelegate"));
    setItemDelegate(d->delegate);
    d->style = new ThumbnailsListViewProxyStyle(this);
    d->style->setObjectName(QStringLiteral("ThumbnailsListStyle"));
    setStyle(d->style);

    setMovement(QListView::Snap);
    // The side panel is a single column. The page grid wraps its rows, and Adjust lays them out
    // again when the view is resized.
    if (mode == SidePanel) {
        setFlow(QListView::TopToBottom);
        setResizeMode(QListView::Fixed);
        setWrapping(false);
        setViewportMargins(0, 10, 0, 0);
    } else {
        setFlow(QListView::LeftToRight);
        setResizeMode(QListView::Adjust);
        setWrapping(true);
        setViewportMargins(10, 0, 10, 0);
    }
    setFocusPolicy(Qt::WheelFocus);
    setDragDropOverwriteMode(false);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionRectVisible(true);
    setContextMenuPolicy(Qt::CustomContextMenu);
    // Hover events repaint the thumbnail the mouse enters or leaves, which the delegate's hover
    // highlight depends on.
    viewport()->setAttribute(Qt::WA_Hover);

    connect(this, &QWidget::customContextMenuRequested, this, [this] { d->showContextMenu(); });
    // New clipboard content replaces the cut pages, so their marks have to go.
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        connect(clipboard, &QClipboard::changed, this, [this] { d->clearCutMarks(); });
    // The side panel alone listens. The page grid's shortcut goes out through the same provider,
    // so with both views present an action is not carried out twice.
    if (mode == SidePanel) {
        if (ActionsProvider* actions = ActionsProvider::instance())
            connect(actions, &ActionsProvider::triggered, this,
                    [this](Enums::ActionType type, const QVariant& data) { d->onActionTriggered(type, data); });
    }
    auto* remove = new QShortcut(shortcutForAction(Enums::Pages_RemoveSelected), this);
    // Works while the view itself has the focus, so the key keeps its meaning in other widgets.
    remove->setContext(Qt::WidgetShortcut);
    connect(remove, &QShortcut::activated, this, [] {
        if (ActionsProvider* actions = ActionsProvider::instance())
            actions->asyncTriggerAction(Enums::Pages_RemoveSelected, QVariant());
    });
    if (mode == PageGrid)
        connect(this, &QAbstractItemView::doubleClicked, this, [this] { d->beginContentMode(); });
    setObjectName(QStringLiteral("ThumbnailsListView"));
}

ThumbnailsListView::~ThumbnailsListView()
{
    // The style is a child: the view must not paint with it once it goes.
    setStyle(nullptr);
}

int ThumbnailsListView::mode() const
{
    return d->mode;
}

ThumbnailDelegate* ThumbnailsListView::thumbnailDelegate() const
{
    return d->delegate;
}

ThumbnailsListViewProxyStyle* ThumbnailsListView::proxyStyle() const
{
    return d->style;
}

// Attaches the view to the current document, or empties it when there is none. The steps build on
// one another: scale, model, selection model, signals, then the first current page.
void ThumbnailsListView::onDocWrapperChanged()
{
    DocWrapper* doc = d->doc();
    qCDebug(lcUiPagesView) << "DocWrapper changed to:" << doc;
    d->cutIndexes.clear();
    if (!doc) {
        setModel(nullptr);
        d->docUuid.clear();
        d->updateMultiSelection();
        return;
    }
    PagesModel* pages = doc->pagesModel();
    // Comes before setModel, so that the first thumbnails the view asks for already have the right
    // scale.
    if (pages)
        pages->setThumbnailScale(devicePixelRatioF());
    d->thumbnailScale = devicePixelRatioF();
    setModel(doc->pagesProxyModel());
    d->docUuid = doc->uuid();
    // The document keeps its own selection model, so views that use it share one selection. It is
    // accepted when it belongs to the model just set, as Qt requires of setSelectionModel.
    QItemSelectionModel* shared = doc->pagesSelectionModel();
    QItemSelectionModel* created = selectionModel();
    if (shared && shared->model() == model() && created != shared) {
        setSelectionModel(shared);
        // setModel has created a selection model with the view as parent, and Qt does not delete
        // it when another one replaces it. The parent test spares a model owned by someone else.
        if (created && created->parent() == this)
            created->deleteLater();
    }
    QItemSelectionModel* selection = selectionModel();
    if (selection) {
        addDocConnection(connect(selection, &QItemSelectionModel::selectionChanged, this, [this] {
            d->updateMultiSelection();
            updateClipboardActions();
        }));
    }
    // clicked arrives after the selection has changed, so a Ctrl-click that leaves several pages
    // selected already finds multiSelection true and does not turn the page.
    addDocConnection(connect(this, &QAbstractItemView::clicked, this, &ThumbnailsListView::navigate));
    addDocConnection(connect(doc, &DocWrapper::currentPageChanged, this, [this] { d->syncCurrentFromDocument(); }));
    // While the pages model refuses a position, the style leaves out the drop line.
    if (pages)
        addDocConnection(connect(pages, &PagesModel::dragDropRejected, d->style, &ThumbnailsListViewProxyStyle::setDropRejected));
    // The current thumbnail starts at the viewer's page; the document's selection stays as it is.
    if (selection && !selection->currentIndex().isValid())
        d->syncCurrentFromDocument(true, QItemSelectionModel::NoUpdate);
    // A shared selection comes without a selectionChanged signal, so the pages it already holds
    // are counted here.
    d->updateMultiSelection();
}

// Without a security object everything is switched off. Dragging and dropping need the right to
// assemble; cutting and copying need the right to copy as well.
void ThumbnailsListView::onLockStateChanged(DocSecurity* security)
{
    d->canAssemble = security && security->canAssemble();
    d->canCopy = security && security->canCopy();
    viewport()->setAcceptDrops(d->canAssemble);
    setAcceptDrops(d->canAssemble);
    setDefaultDropAction(Qt::MoveAction);
    setDragEnabled(d->canAssemble);
    // In Qt this call also sets drag enabled and accept drops, so its mode has to agree with the
    // calls above.
    setDragDropMode(d->canAssemble ? QAbstractItemView::DragDrop : QAbstractItemView::NoDragDrop);
    setDropIndicatorShown(d->canAssemble);
    updateClipboardActions();
}

void ThumbnailsListView::navigate(const QModelIndex& index)
{
    DocWrapper* doc = d->doc();
    // A click within a multiple selection is about the selection and leaves the viewer where it
    // is. The syncing test keeps a page change of the document from being sent back to it.
    if (d->syncingCurrent || d->multiSelection || !doc || !index.isValid())
        return;
    auto* proxy = qobject_cast<QSortFilterProxyModel*>(model());
    // Page numbers are rows of the pages model, counted from 0, so a proxy row is mapped before it
    // is used as one.
    const QModelIndex source = proxy ? proxy->mapToSource(index) : index;
    qCDebug(lcUiPagesView) << "Selection model current proxyIndex changed" << index << "Corresponding spurceIndex:"
                           << source << ". Invoke docWrapper->gotoPage(" << source.row() << ")";
    doc->gotoPage(unsigned(source.row()));
    SessionMetrics::countPanelAction(SessionMetrics::ThumbnailsPanel);
}

// The selected pages as source rows from 0, ascending and without duplicates. insertPosition
// relies on the order, since it takes first() as the lowest page.
QList<unsigned> ThumbnailsListView::selectedPages() const
{
    QList<unsigned> pages;
    const QItemSelectionModel* selection = selectionModel();
    if (!selection)
        return pages;
    QItemSelection selected = selection->selection();
    if (auto* proxy = qobject_cast<QSortFilterProxyModel*>(model()))
        selected = proxy->mapSelectionToSource(selected);
    for (const QModelIndex& index : selected.indexes())
        pages << unsigned(index.row());
    // Ranges come in the order they were selected, for example 7 before 3. Sorting has to precede
    // unique, which drops equal neighbours only.
    std::sort(pages.begin(), pages.end());
    pages.erase(std::unique(pages.begin(), pages.end()), pages.end());
    return pages;
}

// The common content for copy and cut; cut sets isCut itself afterwards.
PagesListMimeInfo ThumbnailsListView::pagesListMimeInfo() const
{
    PagesListMimeInfo info;
    info.docUuid = d->docUuid;
    info.pages = selectedPages();
    info.isCut = false;
    return info;
}

void ThumbnailsListView::scrollTo(const QModelIndex& index, ScrollHint hint)
{
    const int height = viewport()->height();
    if (index.isValid() && height > 0) {
        const QRect rect = visualRect(index);
        // A new target within the scroller's animation time of the last one (pages flown through,
        // a key held down) is jumped to: the list keeps up with the viewer instead of trailing it.
        const bool following = d->lastScroll.isValid() && d->lastScroll.elapsed() < d->followWindowMs;
        // Restarted for each target, jumped to or not: a steady stream of targets keeps jumping
        // until a pause as long as the follow window.
        d->lastScroll.start();
        // Far targets are jumped to as well. With a viewport 600 high that is a page ending above
        // -600 or starting below 1200, more than one full height out of view.
        if (rect.bottom() < -height || rect.top() > 2 * height || following) {
            // A scroll still running would carry the list on towards its old target after the
            // jump.
            QScroller::scroller(viewport())->stop();
            QListView::scrollTo(index, hint);
            return;
        }
    }
    WynListView::scrollTo(index, hint);
}

void ThumbnailsListView::setFollowWindow(int ms)
{
    // A negative value brings back the default; 0 turns following off, since no elapsed time is
    // below it.
    d->followWindowMs = ms < 0 ? FollowAnimationMs : ms;
}

void ThumbnailsListView::retranslate()
{
    // The constructor sets no placeholder text, so the first text comes from here too, not just a
    // changed language.
    d->delegate->setPlaceholderText(QCoreApplication::translate("MainWindow_Thumbnails", "Generating..."));
    viewport()->update();
}

void ThumbnailsListView::copy() const
{
    ActionsProvider* actions = ActionsProvider::instance();
    // Asks for the state of the action again, so a call that arrives while copying is disabled
    // does nothing.
    if (!actions || !actions->isEnabled(Enums::Edit_Copy, QVariant()))
        return;
    const PagesListMimeInfo info = pagesListMimeInfo();
    qCDebug(lcUiPagesView) << "Set clipboard mimedata: uuid:" << info.docUuid << ", pages:" << info.pages
                           << ", isCut:" << info.isCut;
    // The clipboard change this causes also clears the marks of an earlier cut.
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setMimeData(MimeDataParser::encodePagesList(info), QClipboard::Clipboard);
}

// Removes nothing yet: the pages are put on the clipboard and marked, and a later paste moves
// them.
void ThumbnailsListView::cut()
{
    ActionsProvider* actions = ActionsProvider::instance();
    PagesModel* model = d->pagesModel();
    if (!actions || !actions->isEnabled(Enums::Edit_Cut, QVariant()) || !model)
        return;
    // The list is taken once, so the marked pages are the ones on the clipboard even if the
    // selection changes while events are processed.
    PagesListMimeInfo info = pagesListMimeInfo();
    info.isCut = true;
    qCDebug(lcUiPagesView) << "Set clipboard mimedata: uuid:" << info.docUuid << ", pages:" << info.pages
                           << ", isCut:" << info.isCut;
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setMimeData(MimeDataParser::encodePagesList(info), QClipboard::Clipboard);
    // The clipboard change clears the marks of an earlier cut before the new ones are set.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    for (unsigned page : qAsConst(info.pages)) {
        // info.pages holds source rows, so the index is made on the pages model without the proxy.
        const QModelIndex index = model->index(int(page), 0);
        qCDebug(lcUiPagesView) << "Set isCutted flag" << index;
        model->setData(index, true, PagesModel::IsCuttedRole);
        d->cutIndexes << QPersistentModelIndex(index);
    }
}

// Inserts clipboard pages behind the selected page, or at the end when none is selected. Several
// selected pages give no single place, so nothing happens then.
void ThumbnailsListView::paste()
{
    PagesModel* model = d->pagesModel();
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!model || d->multiSelection || !clipboard)
        return;
    const QMimeData* data = clipboard->mimeData(QClipboard::Clipboard);
    if (!data || !MimeDataParser::hasFormat(data, MimeDataParser::PagesList))
        return;
    const PagesListMimeInfo info = MimeDataParser::decodePagesList(data);
    // The same choice as in updateClipboardActions, which must stay in step for the Paste action
    // to show what happens here.
    const Qt::DropAction action = info.isCut ? Qt::MoveAction : Qt::CopyAction;
    const int row = d->pasteRow();
    // A refusal leaves the clipboard and the cut marks alone, so the pages can still be pasted at
    // another place.
    if (!model->canDropMimeData(data, action, row, 0, QModelIndex())) {
        qCDebug(lcUiPagesView) << "PagesModel::canDropMimeData(uuid:" << info.docUuid << ", pages:" << info.pages
                               << ", isCut:" << info.isCut << ", action:" << action << ", row:" << row
                               << ") returned false, ignore paste";
        return;
    }
    // Cut pages are pasted once; emptying the clipboard also clears their marks.
    if (model->dropMimeData(data, action, row, 0, QModelIndex()) && info.isCut)
        clipboard->setMimeData(nullptr, QClipboard::Clipboard);
}

void ThumbnailsListView::updateClipboardActions()
{
    const bool hasDoc = d->doc();
    const QItemSelectionModel* selection = selectionModel();
    // Counts proxy indexes, not source pages, which is enough to tell none, one and several apart.
    const int n = selection ? selection->selectedIndexes().size() : 0;
    const bool canCutCopy = hasDoc && d->canAssemble && d->canCopy && n >= 1;
    bool canPaste = false;
    // Asks the model what paste() would ask, with the same action and row, so the enabled state
    // matches the outcome. Several selected pages rule it out, as they do there.
    if (hasDoc && d->canAssemble && n <= 1) {
        const QClipboard* clipboard = QGuiApplication::clipboard();
        const QMimeData* data = clipboard ? clipboard->mimeData(QClipboard::Clipboard) : nullptr;
        PagesModel* model = d->pagesModel();
        if (model && data && MimeDataParser::hasFormat(data, MimeDataParser::PagesList)) {
            const PagesListMimeInfo info = MimeDataParser::decodePagesList(data);
            canPaste = model->canDropMimeData(data, info.isCut ? Qt::MoveAction : Qt::CopyAction, d->pasteRow(), 0,
                                              QModelIndex());
        }
    }
    // Cut and copy share one condition: a document, both permissions and at least one selected
    // page.
    setClipboardState(canCutCopy, canCutCopy, canPaste);
}

QString ThumbnailsListView::clipboardContextText() const
{
    DocWrapper* doc = d->doc();
    return QStringLiteral("ThumbnailsListView{") + (doc ? doc->tabTitle() : QStringLiteral("empty")) + QLatin1Char('}');
}

// Proposes a name from 0-based pages, shown counted from 1. In the untranslated texts, report with
// page 4 gives report_page_5.pdf, pages 6 and 2 give report_pages_3_7.pdf, and ten or more give
// report_extracted_pages.pdf, so that the name stays short.
QString ThumbnailsListView::extractFileName(const QString& baseName, const QList<unsigned>& pages)
{
    QString name;
    if (pages.size() == 1) {
        name = ExtractTexts::tr("%1_page_%2").arg(baseName).arg(pages.first() + 1);
    } else if (pages.size() < 10) {
        // Sorted in a copy, as the list need not come from selectedPages.
        QList<unsigned> sorted = pages;
        std::sort(sorted.begin(), sorted.end());
        QStringList numbers;
        for (unsigned page : qAsConst(sorted))
            numbers << QString::number(page + 1);
        name = ExtractTexts::tr("%1_pages_%2").arg(baseName, numbers.join(QLatin1Char('_')));
    } else {
        name = ExtractTexts::tr("%1_extracted_pages").arg(baseName);
    }
    return name + QStringLiteral(".pdf");
}

void ThumbnailsListView::keyPressEvent(QKeyEvent* event)
{
    // The Enter key of the number pad carries the keypad modifier; masking it lets that key work
    // like Return.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    const int key = event->key();
    if (modifiers == Qt::NoModifier && (key == Qt::Key_Return || key == Qt::Key_Enter) && currentIndex().isValid()) {
        event->accept();
        // With several pages selected navigate does nothing, but the page grid still goes on to
        // content mode. The key then continues to the base class.
        navigate(currentIndex());
        if (d->mode == PageGrid)
            d->beginContentMode();
    } else if (modifiers == Qt::ControlModifier && d->multiSelection) {
        // With Ctrl held, these keys would move the current page or toggle it within the
        // selection. They are taken here and do not reach the base class.
        switch (key) {
        case Qt::Key_Space:
        case Qt::Key_Home:
        case Qt::Key_End:
        case Qt::Key_Left:
        case Qt::Key_Up:
        case Qt::Key_Right:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
            // Several pages stay selected as they are.
            event->accept();
            return;
        default:
            break;
        }
    }
    WynListView::keyPressEvent(event);
}

void ThumbnailsListView::paintEvent(QPaintEvent* event)
{
    const double ratio = devicePixelRatioF();
    // Testing at each paint catches a window moved to a screen of another scale without a separate
    // event; the model is told only when the ratio has really changed.
    if (!qFuzzyCompare(ratio, d->thumbnailScale)) {
        d->thumbnailScale = ratio;
        if (PagesModel* pages = d->pagesModel())
            pages->setThumbnailScale(ratio);
    }
    // The base class paints first, then the rows now in view are reported, so a scroll reaches the
    // pages model with its repaint.
    WynListView::paintEvent(event);
    d->reportShownRows();
}

QItemSelectionModel::SelectionFlags ThumbnailsListView::selectionCommand(const QModelIndex& index,
                                                                         const QEvent* event) const
{
    // A call without an event during a sync comes from setCurrentIndex. Mouse and key events keep
    // their usual flags.
    if (!event && d->syncingCurrent)
        return d->syncFlags;
    // Covers the left button with Ctrl alone on a page already selected; other presses and
    // releases get the base class's answer.
    if (event && index.isValid() && (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease)) {
        const auto* mouse = static_cast<const QMouseEvent*>(event);
        const QItemSelectionModel* selection = selectionModel();
        if (mouse->button() == Qt::LeftButton && mouse->modifiers() == Qt::ControlModifier && selection
            && selection->isSelected(index)) {
            if (event->type() == QEvent::MouseButtonPress) {
                // A Ctrl-drag of the selection can start without losing the page under the mouse.
                qCDebug(lcUiPagesView) << "Override default mouse press behavior, return QItemSelectionModel::NoUpdate";
                return QItemSelectionModel::NoUpdate;
            }
            // The press left the page selected, so the toggle is made up for on release. With
            // pages 2 and 5 selected, a Ctrl-click on 5 leaves 2, while a Ctrl-drag from 5 takes
            // both along.
            if (state() != DraggingState) {
                qCDebug(lcUiPagesView) << "Override default mouse release behavior, return QItemSelectionModel::Toggle";
                return QItemSelectionModel::Toggle;
            }
        }
    }
    return WynListView::selectionCommand(index, event);
}

void ThumbnailsListView::startDrag(Qt::DropActions supportedActions)
{
    QModelIndexList indexes = selectedIndexes();
    // Runs backwards, so that removing an entry does not shift those still to be tested.
    for (int i = indexes.size() - 1; i >= 0; --i) {
        if (!(model()->flags(indexes.at(i)) & Qt::ItemIsDragEnabled))
            indexes.removeAt(i);
    }
    if (indexes.isEmpty()) {
        qCDebug(lcUiPagesView) << "No draggable indexes, discard drag";
        return;
    }
    // Into page order instead of the order of selection, so that the drag image shows the first of
    // the pages and the mime data receives them in sequence.
    std::sort(indexes.begin(), indexes.end());
    QMimeData* data = model()->mimeData(indexes);
    if (!data) {
        qCDebug(lcUiPagesView) << "No mimedata for draggable indexes, discard drag";
        return;
    }
    QStyleOptionViewItem option;
    option.initFrom(viewport());
    // Placed at the origin, so the cell fills the image exactly. initFrom above supplies the font
    // metrics that sizeHint needs.
    option.rect = QRect(QPoint(0, 0), d->delegate->sizeHint(option, indexes.first()));
    option.state = QStyle::State_Enabled | QStyle::State_Selected;
    // A text in the option makes the delegate paint a white box with the number of pages instead
    // of a thumbnail.
    if (indexes.size() > 1)
        option.text = QCoreApplication::translate("MainWindow_Thumbnails", "%n pages", nullptr, indexes.size());
    const double ratio = devicePixelRatioF();
    // Sized in device pixels: a cell of 110 x 167 at ratio 2 needs 220 x 334. The ratio set next
    // lets the delegate paint in logical units.
    QImage item(option.rect.size() * ratio, QImage::Format_ARGB32_Premultiplied);
    item.setDevicePixelRatio(ratio);
    item.fill(Qt::transparent);
    {
        // The block ends the painter before the image is read again below.
        QPainter painter(&item);
        d->delegate->paint(&painter, option, indexes.first());
    }
    // Faded in a second pass over the finished cell. Painting the cell itself at 0.6 would let the
    // highlight frame show through the page and the label.
    QImage faded(item.size(), QImage::Format_ARGB32_Premultiplied);
    faded.setDevicePixelRatio(ratio);
    faded.fill(Qt::transparent);
    {
        QPainter painter(&faded);
        painter.setOpacity(0.6);
        painter.drawImage(QPoint(0, 0), item);
    }
    auto* drag = new QDrag(this);
    drag->setPixmap(QPixmap::fromImage(faded));
    // The drag takes ownership of the data. The returns above come before any drag exists, when
    // there is no data to hand over.
    drag->setMimeData(data);
    qCDebug(lcUiPagesView) << "Exec drag";
    // Returns once the drag has ended, and the result goes unused: QAbstractItemView's own
    // startDrag removes the selected rows after a move, whereas here the pages model moves them
    // itself on the drop.
    drag->exec(supportedActions, defaultDropAction());
}

void ThumbnailsListView::dropEvent(QDropEvent* event)
{
    // The item-view handling hands the drop to the pages model, which moves or copies as one undo
    // step; the list view's own in-place row moves are not for pages.
    QAbstractItemView::dropEvent(event);
}
