#include "searchmodel.h"

#include "searchworker.h"

#include "core/docwrapper.h"
#include "core/progressview.h"
#include "metrics/metrics.h"
#include "shared/errors.h"
#include "shared/logging.h"
#include "sx/sxexceptions.h"

#include <wyndesktopapp/wynlogger.h>

#include <QColor>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFutureInterface>
#include <QPointer>

#include <atomic>

namespace {

// A shown dialog is not kept up once the search is over.
constexpr int FinishVisibilityMs = 0;
// Searches shorter than this never show the dialog.
constexpr qint64 MinShowMs = 500;

} // namespace

// One search from its start to the end of its model reset.
struct SearchRun {
    QPointer<SearchWorkerThread> worker;
    QFutureInterface<bool> done;
    std::atomic_bool cancel{false};
    QList<QMetaObject::Connection> connections;
    bool ending = false;   // its end has begun
    bool finished = false; // takes no more results
};

class SearchModel::Private {
public:
    explicit Private(SearchModel* model, DocWrapper* document) : q(model), doc(document) {}

    void doSearch();
    // Interrupts a running search, waits for its thread, and ends its run. While the model is
    // destroyed nothing more is delivered or shown.
    void stop(bool destroying = false);
    static void disconnectAll(SearchRun& run);
    // Ends the model reset of run, closes the dialog and tells an engine failure, once the worker
    // has ended: a message shown before then could wait for a GUI thread that waits for the worker.
    void finishRun(const std::shared_ptr<SearchRun>& run, bool destroying);
    void onProgress(uint page, uint count);

    SearchModel* q;
    QPointer<DocWrapper> doc;
    SearchParams params;
    QList<SearchResult> results;
    std::shared_ptr<SearchRun> run;
    ProgressView* view = nullptr;
    // Whether a search was started in this document.
    bool searched = false;
};

SearchModel::SearchModel(DocWrapper* doc) : QAbstractListModel(doc), d(new Private(this, doc))
{
    qRegisterMetaType<SearchResult>("SearchResult");
    qCDebug(lcDocSearchModel) << "Instance created:" << this << "for" << doc;
}

SearchModel::~SearchModel()
{
    d->stop(true);
    qCDebug(lcDocSearchModel) << "Instance destroyed:" << this << "for" << d->doc.data();
}

void SearchModel::setSearchText(const QString& text)
{
    if (d->params.text == text)
        return;
    d->params.text = text;
    qCDebug(lcDocSearchModel) << "Value:" << text;
}

void SearchModel::setMatchCase(bool matchCase)
{
    if (d->params.matchCase == matchCase)
        return;
    d->params.matchCase = matchCase;
    qCDebug(lcDocSearchModel) << "Value:" << matchCase;
}

void SearchModel::setWholeWords(bool wholeWords)
{
    if (d->params.wholeWords == wholeWords)
        return;
    d->params.wholeWords = wholeWords;
    qCDebug(lcDocSearchModel) << "Value:" << wholeWords;
}

QString SearchModel::searchText() const
{
    return d->params.text;
}

bool SearchModel::matchCase() const
{
    return d->params.matchCase;
}

bool SearchModel::wholeWords() const
{
    return d->params.wholeWords;
}

void SearchModel::start()
{
    SessionMetrics::countPanelAction(SessionMetrics::SearchPanel);
    d->doSearch();
}

bool SearchModel::isSearching() const
{
    return d->run && !d->run->ending;
}

bool SearchModel::hasSearched() const
{
    return d->searched;
}

void SearchModel::Private::doSearch()
{
    TraceLogger trace(QStringLiteral("Search"), QtInfoMsg);
    stop();
    if (params.text.isEmpty())
        return;
    // Input that comes during the search is given to the windows once the results are in.
    const Progress::InputHold hold;

    searched = true;
    q->beginResetModel();
    results.clear();
    q->endResetModel();
    // The hit shown from the previous results would stay marked beside the new ones.
    if (doc)
        doc->clearMarkedRegion();

    view = ProgressView::instance();
    const unsigned pages = doc ? doc->pageCount() : 0;
    if (view) {
        view->reset();
        view->threadSafeSetWindowTitle(QCoreApplication::translate("MainWindow_Search", "Wynfield PDF Editor"));
        view->setCancelButtonText(QCoreApplication::translate("MainWindow_Search", "CANCEL"));
        view->setRange(0, int(pages));
        view->setValue(0);
    }

    auto current = std::make_shared<SearchRun>();
    run = current;
    auto* worker = new SearchWorkerThread(doc, params, q);
    worker->setCancelFlag(&current->cancel);
    current->worker = worker;
    QList<QMetaObject::Connection>& connections = current->connections;
    connections << QObject::connect(worker, &SearchWorkerThread::progressChanged, q,
                                    [this](uint page, uint count) { onProgress(page, count); });
    // Rows arrive inside the reset below: no row signals.
    // A result still queued when its search was stopped is dropped.
    connections << QObject::connect(worker, &SearchWorkerThread::resultReady, q,
                                    [this, weak = std::weak_ptr<SearchRun>(current)](const SearchResult& result) {
                                        const std::shared_ptr<SearchRun> from = weak.lock();
                                        if (from && !from->finished)
                                            results.append(result);
                                    });
    // Queued behind the last result, so that every result is in when the wait ends.
    connections << QObject::connect(worker, &QThread::finished, q, [current] { current->done.reportFinished(); });

    q->beginResetModel();
    current->done.reportStarted();
    worker->start(QThread::InheritPriority);
    const Progress::WaitResult waited =
        Progress::waitWithProgress(current->done.future(), view, &current->cancel, {}, MinShowMs);
    if (waited.cancelled)
        qCInfo(lcDocSearchModel) << "Search cancelled with" << results.size() << "results";
    finishRun(current, false);
}

void SearchModel::Private::onProgress(uint page, uint count)
{
    // The wait decides when to show the dialog from its value and maximum.
    if (!view)
        return;
    view->setMessage(
        QCoreApplication::translate("MainWindow_Search", "Searching (page %1 of %2)...").arg(page).arg(count));
    view->setValue(int(page));
}

void SearchModel::Private::stop(bool destroying)
{
    const std::shared_ptr<SearchRun> current = run;
    if (!current)
        return;
    if (SearchWorkerThread* worker = current->worker) {
        if (worker->isRunning()) {
            worker->requestInterruption();
            worker->wait();
        }
    }
    finishRun(current, destroying);
}

void SearchModel::Private::finishRun(const std::shared_ptr<SearchRun>& current, bool destroying)
{
    if (current->ending)
        return;
    current->ending = true;
    SearchWorkerThread* worker = current->worker;
    if (worker)
        worker->wait();
    // Results still queued behind the end of the thread.
    if (!destroying)
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    current->finished = true;
    disconnectAll(*current);
    if (!current->done.isFinished())
        current->done.reportFinished();
    const bool failed = worker && worker->failed();
    if (worker)
        worker->deleteLater();
    if (run == current)
        run.reset();
    q->endResetModel();
    qCInfo(lcDocSearchModel) << "Search done:" << results.size() << "results";
    if (view)
        view->finishProgress(FinishVisibilityMs);
    if (failed && !destroying)
        Errors::showError(QCoreApplication::translate("Errors", "Search failed."));
}

void SearchModel::Private::disconnectAll(SearchRun& current)
{
    for (const QMetaObject::Connection& c : qAsConst(current.connections))
        QObject::disconnect(c);
    current.connections.clear();
}

void SearchModel::navigate(const QModelIndex& index)
{
    qCDebug(lcDocSearchModel) << "Index:" << index;
    if (!index.isValid() || index.model() != this || index.row() >= d->results.size() || !d->doc)
        return;
    const SearchResult result = d->results.at(index.row());
    SX::PDF::IDocument* document = d->doc->sxPdfDocument();
    if (!document || !result.sxResult)
        return;
    SX::ObjPtr<SX::Graphics::IRegion> region;
    const bool ok = SX::guarded(QStringLiteral("SearchModel::navigate"), [&] {
        SX::ObjPtr<SX::PDF::IPage> page(document->get_Pages()->Item(result.pageIndex));
        SX::sx_matrix matrix{};
        page->GetPageMatrix(1.0, 0, SX::sx_point{0, 0}, 72, &matrix);
        region = result.sxResult->GetRegion(matrix);
    });
    if (!ok) {
        Errors::showError(QStringLiteral("SearchModel::navigate"));
        return;
    }
    d->doc->gotoRegion(result.pageIndex, region);
}

int SearchModel::rowCount(const QModelIndex& parent) const
{
    // A list: no row has children.
    return parent.isValid() ? 0 : d->results.size();
}

QVariant SearchModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= d->results.size())
        return QVariant();
    const SearchResult& result = d->results.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return result.context;
    case Qt::ToolTipRole:
        // The context is the document's own text: never markup.
        return QCoreApplication::translate("MainWindow_Search", "<b>Page %1</b><br>%2")
            .arg(QString::number(result.pageIndex + 1), result.context.toHtmlEscaped());
    default:
        return QVariant();
    }
}

QVariant SearchModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (section != 0 || orientation != Qt::Horizontal)
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
        if (isSearching())
            return QCoreApplication::translate("MainWindow_Search", "Search in progress...");
        if (d->results.isEmpty())
            return QCoreApplication::translate("MainWindow_Search", "No results found");
        return QCoreApplication::translate("MainWindow_Search", "Results: %n", nullptr, d->results.size());
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
    case Qt::BackgroundRole:
        return QColor(250, 250, 250);
    case Qt::ForegroundRole:
        return QColor(Qt::black);
    default:
        return QVariant();
    }
}
