/*
 * Creates a blank document or loads one from a file, and keeps the engine's document, its viewer
 * and the models around them together until destruction. A load is split in three: startLoad()
 * checks the path and starts a pool task, load() opens, unlocks and checks the file there, and
 * finishLoad() waits and then builds the widget and companions on the GUI thread. A load read
 * ahead pauses before anything it would show until giveTurn(). init() sets valid last, so an
 * unfinished document stays invalid, and the destructor removes companions before engine objects.
 */
#include "docwrapper.h"
#include "docwrapper_p.h"

#include "docevents.h"
#include "docproperties.h"
#include "docsecurity.h"
#include "mapper.h"
#include "metrics/badpdfmetrics.h"
#include "models/annotsmodel.h"
#include "models/bookmarksmodel.h"
#include "models/pagesmodel.h"
#include "models/searchmodel.h"
#include "printhandler.h"
#include "progressview.h"
#include "richcontentchecker.h"
#include "shared/defaultsprovider.h"
#include "shared/errors.h"
#include "shared/logging.h"
#include "shared/temporaryfiles.h"
#include "sx/sxdebug.h"
#include "sx/sxexceptions.h"
#include "sx/sxglobal.h"
#include "sx/sxutils.h"
#include "toolmodesprovider.h"
#include "undostack.h"
#include "viewerconfig.h"
#include "viewerevents.h"
#include "viewerhostwidget.h"
#include "viewernavigator.h"

#include <sx/sxenums.h>

#include <wyndesktopapp/wynapplication.h>
#include <wyndesktopapp/wynlogger.h>

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPageLayout>
#include <QThread>
#include <QThreadPool>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>

#include <string>

namespace {

// Blank documents are numbered from 1; a number is never given twice in a run.
std::atomic<quint32> newDocumentCounter{1};

// Shown as the failure code when the engine returned null without throwing, since no code was
// filled in then.
const QString NullFailure = QStringLiteral("SxNullException");

QString readingMessage()
{
    return QCoreApplication::translate("Dialog_LoadFileProgress", "Read file from disk ...");
}

// Takes a page number that starts at 1; callers hold an index that starts at 0 and add one, so
// index 0 of 12 reads as page 1 of 12.
QString checkMessage(int page, int count)
{
    return QCoreApplication::translate("Dialog_LoadFileProgress", "Check PDF document (page %1 of %2) ...")
        .arg(page)
        .arg(count);
}

// Asks the application class first and falls back to comparing threads for a plain Qt application.
// Without any application object the answer is false.
bool isGuiThread()
{
    QCoreApplication* app = QCoreApplication::instance();
    if (auto* wynApp = qobject_cast<WynApplication*>(app))
        return wynApp->isMainThread();
    return app && QThread::currentThread() == app->thread();
}

} // namespace

// ---- construction and lifetime

DocWrapper::DocWrapper(const QPageLayout& layout, int pageCount, QObject* parent)
    : QObject(parent), d(new Private(this))
{
    d->isNew = true;
    qCInfo(lcDoc) << "Begin create new document. Pages:" << pageCount << layout;
    QString failure;
    if (d->createBlankDocument(layout, pageCount, failure)) {
        // Drawn only once the engine has made the blank pages, so a creation that fails there uses
        // up no number.
        d->newDocNumber = newDocumentCounter.fetch_add(1);
        // Stamped before the event sink exists: the program's own stamp is no change of the user's.
        SX::PDF::IDocument* document = d->sxDocument;
        DocProperties::setApplication(
            SX::guarded(QStringLiteral("sxPdfDocument->get_Properties()"), [document] { return document->get_Properties(); },
                        nullptr),
            DefaultsProvider::creator());
        d->docSecurity = new DocSecurity(this, QString(), QString());
        // Must come before init(), which takes the engine's viewer from this widget.
        createViewerHostWidget();
        init();
    }
    // The flag is set by the last statement of init(), so this catches a failure in creation as
    // well as an init() that returned early.
    if (!d->valid) {
        // Also when the engine answered nothing instead of throwing: the user learns the document is not there.
        Errors::showError(Errors::CreateNewDocumentFailed, failure.isEmpty() ? NullFailure : failure, QString());
        qCWarning(lcDoc) << "New document instance created, but is not valid!" << this;
        // Deferred, so the caller gets a pointer it can still ask isValid() before control returns
        // to the event loop. It must not keep that pointer.
        deleteLater();
    } else {
        qCInfo(lcDoc) << "New document instance created (" << this << ")";
    }
}

// Returns false at the first step that fails. The code stays empty when the engine answered null,
// and a partly filled document may remain in sxDocument; the constructor then skips init() and the
// document stays invalid.
bool DocWrapper::Private::createBlankDocument(const QPageLayout& layout, int pageCount, QString& failureCode)
{
    SX::IFactory* factory = SX::sdkFactory();
    if (!factory)
        return false;
    if (!SX::guardedWithCode(QStringLiteral("sdkFactory()->CreateDocument()"),
                             [&] { sxDocument = factory->CreateDocument(); }, failureCode) ||
        !sxDocument)
        return false;
    SX::PDF::IDocument* document = sxDocument;
    SX::PDF::IPages* pages = nullptr;
    if (!SX::guardedWithCode(QStringLiteral("sxPdfDocument->get_Pages()"), [&] { pages = document->get_Pages(); },
                             failureCode) ||
        !pages)
        return false;
    // The full paper size in points, margins not subtracted: portrait A4 gives 595 by 842, which
    // becomes the media box of each page.
    const QSize size = layout.fullRectPoints().size();
    for (int i = 0; i < pageCount; ++i) {
        // Tells a null page from an inserted one. The guard reports success in both cases, as
        // nothing was thrown.
        bool inserted = false;
        const QString callText = QStringLiteral("Invoke sxPages->Insert(%1), sxPage->SetMediaBox(0, 0, %2, %3)")
                                     .arg(i)
                                     .arg(size.width())
                                     .arg(size.height());
        if (!SX::guardedWithCode(callText,
                                 [&] {
                                     SX::ObjPtr<SX::PDF::IPage> page = pages->Insert(static_cast<unsigned>(i));
                                     if (!page)
                                         return;
                                     page->SetMediaBox(0, 0, size.width(), size.height());
                                     inserted = true;
                                 },
                                 failureCode) ||
            !inserted)
            return false;
    }
    return true;
}

// Starts without a parent, because Qt refuses to move an object with a parent to another thread
// and load() moves this one to the pool. The parent is set at the end, on whichever path the
// constructor leaves.
DocWrapper::DocWrapper(const QString& path, QObject* parent) : QObject(nullptr), d(new Private(this))
{
    // A start-up question waits until the file is shown: its own event loop would hold up the load.
    const WynStartupQuestionsHold hold;
    TraceLogger trace(QStringLiteral("Create document: %1").arg(path), "DocWrapper::DocWrapper", lcDoc(), QtInfoMsg);
    d->fileInfo = QFileInfo(path);
    // No task was started, so finishLoad() is not run and the parent has to be set here. The
    // document stays invalid.
    if (!d->startLoad(false)) {
        setParent(parent);
        return;
    }
    d->finishLoad(parent);
}

DocWrapper::DocWrapper(const QString& path, AheadTag) : QObject(nullptr), d(new Private(this))
{
    d->fileInfo = QFileInfo(path);
}

// Returns null when no load could be started, and shows no message then. Otherwise the task is
// running and may come to wait for its turn, so the caller has to follow with finishOpen(), which
// gives the turn, or cancelOpen(), which ends the wait.
DocWrapper* DocWrapper::openAhead(const QString& path)
{
    auto* doc = new DocWrapper(path, AheadTag());
    if (!doc->d->startLoad(true)) {
        delete doc;
        return nullptr;
    }
    return doc;
}

void DocWrapper::finishOpen(QObject* parent)
{
    const WynStartupQuestionsHold hold;
    TraceLogger trace(QStringLiteral("Create document: %1").arg(d->fileInfo.filePath()), "DocWrapper::finishOpen",
                      lcDoc(), QtInfoMsg);
    d->finishLoad(parent);
}

// Ends a load whose turn was not given. The task may still need this thread to hand the object
// over in moveToThreadSafely(), so events are served while waiting; a bare waitForFinished() could
// leave both threads waiting for each other.
void DocWrapper::cancelOpen()
{
    qCInfo(lcDoc) << "Drop the load read ahead:" << d->fileInfo.filePath();
    {
        // The flag is atomic, yet it is set under the mutex: a task that has just tested the
        // condition in waitForTurn() and is about to sleep would otherwise miss the notification.
        std::lock_guard<std::mutex> lock(d->turnMutex);
        d->loadCanceled = true;
    }
    d->turnChanged.notify_all();
    // The task's last step is served by this thread's events.
    Progress::waitWithProgress(d->loadTask, nullptr, nullptr);
    d->loadTask.waitForFinished();
    d->valid = false;
}

namespace {

// Loads read ahead wait here for their turn, apart from the pool the rest of the program waits on.
Q_GLOBAL_STATIC(QThreadPool, aheadPool)

} // namespace

// The GUI thread's part before the task. False means that no task exists, so neither finishLoad()
// nor a wait may follow.
bool DocWrapper::Private::startLoad(bool ahead)
{
    const QString path = fileInfo.filePath();
    qCInfo(lcDoc) << (ahead ? "Start reading ahead document from file:" : "Trying to load document from file:") << path;
    isNew = false;
    // Taken before the engine opens the file, so it describes the file as it was when the load
    // began.
    diskState = diskStateOf(path);
    qCInfo(lcDoc) << "Document size:" << fileInfo.size();
    const QString nativePath = QDir::toNativeSeparators(path);
    // Also false for a directory, which then gets the same message as a missing file. A load read
    // ahead stays silent, because its turn to show something has not come.
    if (!fileInfo.isFile()) {
        if (!ahead)
            Errors::showError(Errors::OpenFileNotExists, nativePath, QString());
        return false;
    }
    // Looks at the text after the last dot, ignoring case: report.PDF passes, report.pdf.bak does
    // not. The content is judged later, by the engine.
    if (fileInfo.suffix().compare(QLatin1String("pdf"), Qt::CaseInsensitive) != 0) {
        if (!ahead)
            Errors::showError(Errors::OpenFileNotValidPdf, nativePath, QString());
        return false;
    }
    loadCanceled = false;
    // Given before the task starts, so an ordinary load passes waitForTurn() without pausing.
    if (!ahead)
        giveTurn(ProgressView::instance(), false);
    // The whole load is one pool task; the GUI thread serves its prompts, moves and widget meanwhile.
    if (ahead) {
        QThreadPool* pool = aheadPool();
        // Every file of a request may wait for its turn at once; none may hold up another's start.
        pool->setMaxThreadCount(qMax(pool->maxThreadCount(), pool->activeThreadCount() + 1));
        loadTask = QtConcurrent::run(pool, [this] { return load(); });
    } else {
        // The task uses this object through a bare pointer, so the document must outlive it.
        // finishLoad() and cancelOpen() both wait for the end of the task.
        loadTask = QtConcurrent::run([this] { return load(); });
    }
    return true;
}

// The GUI thread's part after the task was started. It gives a load read ahead its turn, waits
// while showing progress, and then builds everything that is bound to this thread.
void DocWrapper::Private::finishLoad(QObject* parent)
{
    // Input of the user's during the load reaches the windows once the document is made.
    const Progress::InputHold hold;
    if (finishLoadForTest)
        finishLoadForTest(q);
    ProgressView* progress = ProgressView::instance();
    // An ordinary load got its turn in startLoad(). A load read ahead gets it here, with the
    // progress it has already made carried over to the view.
    if (!turnGivenNow())
        giveTurn(progress, true);
    // The estimate decides once the load has run that long: before, a handful of pages counted
    // after the engine's open make any file look minutes long, and a load that ends sooner never
    // shows the dialog.
    constexpr qint64 LoadMinShowMs = 500;
    const Progress::WaitResult wait = Progress::waitWithProgress(loadTask, progress, &loadCanceled, {}, LoadMinShowMs);
    // The result and the members the task wrote, such as badPages and checkTime, may be read only
    // after it has ended.
    loadTask.waitForFinished();
    // The engine's viewer answers only on the thread that made it, so the viewer host and the
    // companions that use the viewer are made here, after the pool part.
    if (loadTask.result() && !loadCanceled) {
        q->createViewerHostWidget();
        q->init();
        // A save of this file killed in another instance left its temporary beside it.
        TemporaryFiles::removeLeftByEndedInstances();
    }
    // Tested before valid, because a cancel can arrive during init(), which handles events between
    // its stages. A cancelled document is invalid even if init() got to its end.
    if (loadCanceled) {
        valid = false;
        qCInfo(lcDoc) << "Load doc cancelled" << q;
    } else if (valid) {
        qCInfo(lcDoc) << "Load doc finished OK" << q << "check time:" << checkTime << "ms";
        BadPdfMetrics::fileOpened(fileInfo, int(q->pageCount()), badPages, wait.shown, checkTime);
    } else {
        qCWarning(lcDoc) << "Document instance created, but is not valid! Address:" << q << "Delete later.";
    }
    if (wait.shown && progress) {
        qCInfo(lcDoc) << "Hide load progress dialog";
        progress->finishProgress(loadCanceled ? 0 : 1000);
    }
    // Possible only now: load() has moved the object back to the GUI thread, and Qt requires
    // parent and child to live on the same thread.
    q->setParent(parent);
}

bool DocWrapper::Private::turnGivenNow()
{
    std::lock_guard<std::mutex> lock(turnMutex);
    return turnGiven;
}

// Prepares the view for this file, then publishes it to the task and wakes waitForTurn(). With
// caughtUp set, the view is first brought to the point the task has reached.
void DocWrapper::Private::giveTurn(ProgressView* progress, bool caughtUp)
{
    if (progress) {
        progress->reset();
        progress->threadSafeSetWindowTitle(
            QCoreApplication::translate("Dialog_LoadFileProgress", "Loading \"%1\"").arg(fileInfo.fileName()));
        progress->setCancelButtonText(QCoreApplication::translate("Dialog_LoadFileProgress", "CANCEL"));
    }
    {
        // countPages() writes checkTotal under the same mutex. Whichever side comes second sees
        // what the other did, so the view gets its range either here or from the task.
        std::lock_guard<std::mutex> lock(turnMutex);
        // What a reading ahead reached so far; from here on the task reports on the view itself.
        if (progress && caughtUp) {
            // With index 11 of 40 reached, the view gets the range 0 to 40, the value 12 and the
            // text for page 12. Before the pages are counted, checkTotal is 0 and the reading
            // message is shown.
            progress->setRange(0, checkTotal);
            progress->setValue(checkTotal > 0 ? checkedPage.load() + 1 : 0);
            progress->setMessage(checkTotal > 0 ? checkMessage(checkedPage.load() + 1, checkTotal) : readingMessage());
        }
        loadProgress = progress;
        turnGiven = true;
    }
    turnChanged.notify_all();
}

// Blocks the pool thread until the turn is given or the load is cancelled. A cancel wins over a
// turn, so false means stop without showing anything. It must not be called on the GUI thread,
// which is the one that gives the turn.
bool DocWrapper::Private::waitForTurn()
{
    std::unique_lock<std::mutex> lock(turnMutex);
    // The condition is tested before sleeping, so a turn given earlier is not missed, and again
    // after each wake-up.
    turnChanged.wait(lock, [this] { return turnGiven || loadCanceled.load(); });
    return turnGiven && !loadCanceled.load();
}

// A failed or empty answer counts as protected. The load then waits for its turn, which costs time
// but keeps a possible prompt or error from appearing too early.
bool DocWrapper::Private::hasNoProtection() const
{
    SX::PDF::IDocument* document = sxDocument;
    return document && SX::guarded(QStringLiteral("IDocProperties::get_Security()->get_Type()"),
                                   [document] {
                                       SX::PDF::IDocProperties* properties = document->get_Properties();
                                       SX::PDF::IDocSecurity* security = properties ? properties->get_Security() : nullptr;
                                       return security && security->get_Type() == SX::doc_security_none;
                                   },
                                   false);
}

// Also used for the second opening after the page check, so it starts with a fresh engine
// document. The chain stops at the first failure, and failure stays empty if no factory or no
// document was obtained.
bool DocWrapper::Private::openInEngine(QString& failure)
{
    const QString nativePath = QDir::toNativeSeparators(fileInfo.absoluteFilePath());
    // Held in a local so that the pointer passed to Open() stays valid during the call.
    const std::wstring widePath = nativePath.toStdWString();
    SX::IFactory* factory = SX::sdkFactory();
    sxDocument = nullptr;
    return factory &&
           SX::guardedWithCode(QStringLiteral("sdkFactory()->CreateDocument()"),
                               [&] { sxDocument = factory->CreateDocument(); }, failure) &&
           sxDocument &&
           SX::guardedWithCode(QStringLiteral("sxPdfDocument->Open(%1)").arg(nativePath),
                               [&] { sxDocument->Open(widePath.c_str(), 0); }, failure);
}

DocWrapper::Private::LoadStep DocWrapper::Private::openAndUnlock(QString& failure)
{
    if (!openInEngine(failure))
        return LoadStep::EngineFailed;
    // Opening a large file can take long, so a cancel during it is noticed before any password
    // prompt.
    if (loadCancelRequested())
        return LoadStep::Stopped;
    // A password or a notice of the protection is a prompt; an open file reads on meanwhile.
    if (!hasNoProtection() && !waitForTurn())
        return LoadStep::Stopped;
    docSecurity = new DocSecurity(q, QString(), QString());
    // One accepted password is enough to go on; a missing owner password only limits what may be
    // done. Encryption of an unsupported type leaves both checks failed and stops here as well.
    if (!docSecurity->isUnlocked()) {
        // No accepted password: the user gave up opening it.
        loadCanceled = true;
        return LoadStep::Stopped;
    }
    return LoadStep::Done;
}

// Writes the count to total and makes it known to the progress view. A file without a readable
// page ends the load, with a message once it has its turn.
DocWrapper::Private::LoadStep DocWrapper::Private::countPages(unsigned& total, QString& failure)
{
    SX::PDF::IDocument* document = sxDocument;
    total = 0;
    if (!SX::guardedWithCode(QStringLiteral("sxPdfDocument->get_Pages()->get_Count()"),
                             [document, &total] {
                                 SX::PDF::IPages* pages = document->get_Pages();
                                 // A null page list is treated like a count of 0, which leads to
                                 // the message below.
                                 total = pages ? pages->get_Count() : 0;
                             },
                             failure))
        return LoadStep::EngineFailed;
    // Nothing to show or edit: an empty tab would only hide that the file could not be read.
    if (total == 0) {
        qCWarning(lcDoc) << "No page of the file could be read:" << fileInfo.absoluteFilePath();
        if (waitForTurn())
            Errors::showError(Errors::OpenFileNotValidPdf, QDir::toNativeSeparators(fileInfo.absoluteFilePath()),
                              QString());
        return LoadStep::Stopped;
    }
    // Taken together for the total and the view, so that giveTurn() cannot slip in between and
    // leave the view without its maximum.
    std::lock_guard<std::mutex> lock(turnMutex);
    checkTotal = int(total);
    if (ProgressView* progress = turnProgress())
        progress->setMaximum(int(total));
    return LoadStep::Done;
}

DocWrapper::Private::LoadStep DocWrapper::Private::checkPages(QString& failure)
{
    RichContentChecker checker(q);
    // A direct connection runs the lambda on the pool thread in the middle of check(). A queued
    // one would wait for an event loop that this thread does not run during the check.
    QObject::connect(&checker, &RichContentChecker::progress, q, [this](int curr, int count) {
        // Recorded even while no view is attached, so that giveTurn() can show how far a load read
        // ahead has come.
        checkedPage = curr;
        if (ProgressView* progress = turnProgress()) {
            progress->setValue(curr + 1);
            progress->setMessage(checkMessage(curr + 1, count));
        }
    }, Qt::DirectConnection);
    // A local set, so badPages stays untouched if the check fails.
    QSet<uint> found;
    if (!SX::guardedWithCode(QStringLiteral("checkRichContent()"), [&] { found = checker.check(); }, failure))
        return LoadStep::EngineFailed;
    badPages = found;
    // A cancel during the check is noticed here; the pages found so far are kept but the load does
    // not go on.
    return loadCancelRequested() ? LoadStep::Stopped : LoadStep::Done;
}

DocWrapper::Private::LoadStep DocWrapper::Private::reopenAfterCheck(QString& failure)
{
    // Without bad pages the document already open is used as it is, which saves reading the file
    // twice.
    if (badPages.isEmpty())
        return LoadStep::Done;
    // The check leaves traces in the engine's document: start again from the file, with the
    // passwords already given. A failure there is shown, in its turn.
    if (!waitForTurn())
        return LoadStep::Stopped;
    if (ProgressView* progress = turnProgress())
        progress->setMessage(readingMessage());
    // Copied before the delete below, which destroys the object holding them.
    const QString userPassword = docSecurity->userPassword();
    const QString ownerPassword = docSecurity->ownerPassword();
    // Deleted before the engine's document is replaced, since it holds bare pointers to that
    // document's security objects.
    delete docSecurity.data();
    if (!openInEngine(failure))
        return LoadStep::EngineFailed;
    // The passwords that were verified are tried before any prompt, so the user is not asked for
    // them again.
    docSecurity = new DocSecurity(q, userPassword, ownerPassword);
    if (!docSecurity->isUnlocked()) {
        loadCanceled = true;
        return LoadStep::Stopped;
    }
    return loadCancelRequested() ? LoadStep::Stopped : LoadStep::Done;
}

// Compares what the file claims with what was read. If the page tree counts 10 pages and 7 could
// be read, filePageCount is 10 and readPageCount is 7. A document that is incomplete is not called
// repaired, as something was lost.
void DocWrapper::Private::recordWhatWasRead(unsigned total)
{
    SX::guarded(QStringLiteral("sxPdfDocument->get_FilePageCount(), get_FileIncomplete()"), [this, total] {
        filePageCount = sxDocument->get_FilePageCount();
        readPageCount = int(total);
        fileIncomplete = sxDocument->get_FileIncomplete();
        // Unchanged yet, the document counts as modified only where the engine mended the file.
        repaired = !fileIncomplete && sxDocument->get_Properties()->get_Modified();
    });
    readsOwnFile = true;
    if (fileIncomplete)
        qCWarning(lcDoc) << "The document holds less than its file; its tree counts" << filePageCount << "pages";
    else if (repaired)
        qCWarning(lcDoc) << "The file was damaged and has been repaired, with nothing lost";
    // After the check: it tells the engine which pages list no markup, whose annotations the
    // reading then leaves unloaded.
    annotsPrefetch = AnnotsPrefetch::read(q);
}

// Runs on the pool thread as a chain of steps; the first one that does not answer Done ends the
// chain. EngineFailed leads to a message below, while Stopped means the user cancelled or was
// already told.
bool DocWrapper::Private::load()
{
    if (loadStartedForTest)
        loadStartedForTest(q);
    TraceLogger trace(QStringLiteral("LoadDocFuture"), "DocWrapper::Private::load", lcDoc(), QtInfoMsg);
    if (ProgressView* progress = turnProgress()) {
        progress->setMessage(readingMessage());
        // The number of pages is not known yet; countPages() sets the real maximum.
        progress->setRange(0, 0);
        progress->setValue(0);
    }
    QThread* const guiThread = QCoreApplication::instance()->thread();
    // Brings the document to this thread before anything is made for it: the DocSecurity created
    // in the steps becomes its child, and Qt wants both on one thread. The GUI thread must be
    // serving events, as the move is carried out there.
    q->moveToThreadSafely(QThread::currentThread());

    QString failure;
    unsigned total = 0;
    LoadStep step = openAndUnlock(failure);
    QElapsedTimer checkClock;
    // Started after opening and unlocking, so checkTime leaves out the first password prompt. It
    // does include a second opening.
    checkClock.start();
    if (step == LoadStep::Done)
        step = countPages(total, failure);
    if (step == LoadStep::Done)
        step = checkPages(failure);
    if (step == LoadStep::Done)
        step = reopenAfterCheck(failure);
    if (step == LoadStep::Done) {
        recordWhatWasRead(total);
        checkTime = int(checkClock.elapsed());
        if (ProgressView* progress = turnProgress())
            progress->setMessage(QCoreApplication::translate("Dialog_LoadFileProgress", "Finish loading ..."));
    }
    // Whatever the load shows waits for its turn: the files before it come first. A file the engine
    // cannot read as a PDF (not one, or damaged past reading) is told so; other failures name
    // the engine's code.
    if (step == LoadStep::EngineFailed && waitForTurn()) {
        const QString nativePath = QDir::toNativeSeparators(fileInfo.absoluteFilePath());
        if (failure == QLatin1String("SxErrorInvalidFormat") || failure == QLatin1String("SxErrorLibrary") ||
            failure == QLatin1String("SxErrorNonConform")) {
            qCWarning(lcDoc) << "The file cannot be read as a PDF:" << nativePath << failure;
            Errors::showError(Errors::OpenFileNotValidPdf, nativePath, QString());
        } else {
            Errors::showError(Errors::OpenFileFailed, nativePath, failure.isEmpty() ? NullFailure : failure);
        }
    }
    // Everything made here goes back to the GUI thread, whatever ended the task.
    q->moveToThreadSafely(guiThread);
    // False also for a stopped load; finishLoad() then skips the widget and init(), and the
    // document stays invalid.
    return step == LoadStep::Done;
}

// True means stop, not finished: init() returns when it gets true. For a loaded file it lets
// pending events run between stages, so windows repaint and a cancel can arrive; user input is
// held back. A blank document skips the events.
bool DocWrapper::Private::initStageDone()
{
    if (!isNew && isGuiThread())
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    return loadCancelRequested();
}

// Builds the companions in an order in which later ones find earlier ones ready, and returns early
// on cancel or without a viewable document. Members not reached stay null and valid stays false,
// so the getters can answer null.
void DocWrapper::init()
{
    TraceLogger trace(QStringLiteral("Init document: %1").arg(tabTitle()), "DocWrapper::init", lcDoc(), QtInfoMsg);
    SX::Viewer::IWinViewer* winViewer = d->viewerHostWidget ? d->viewerHostWidget->sxWinViewer() : nullptr;
    if (winViewer)
        d->sxViewer = SX::guarded(QStringLiteral("sxWinViewer->get_Viewer()"), [winViewer] { return winViewer->get_Viewer(); },
                                  nullptr);

    qCInfo(lcDoc) << "Get viewable representation";
    SX::PDF::IDocument* document = d->sxDocument;
    if (document)
        d->sxViewableDoc = SX::guarded(QStringLiteral("sxPdfDocument->get_ViewableDocument()"),
                                       [document] { return document->get_ViewableDocument(); }, nullptr);
    // The viewable document is what the viewer and the page count work on, so there is nothing to
    // go on with.
    if (!d->sxViewableDoc || d->loadCancelRequested())
        return;

    qCInfo(lcDoc) << "Load document into viewer";
    if (SX::Viewer::IViewer* viewer = d->sxViewer) {
        SX::Viewer::IViewableDocument* viewable = d->sxViewableDoc;
        // A missing viewer is only logged: the models are still built and the document can become
        // valid without one.
        SX::guarded(QStringLiteral("sxViewer->AttachDocument()"), [viewer, viewable] { viewer->AttachDocument(viewable); });
    } else {
        qCWarning(lcDoc) << "No engine viewer for" << this;
    }
    if (d->initStageDone())
        return;

    d->mapper = new Mapper(this);
    if (d->initStageDone())
        return;

    d->viewerConfig = new ViewerConfig(d->sxViewer, this);
    d->viewerNavigator = new ViewerNavigator(this);
    if (d->initStageDone())
        return;

    d->docProperties = new DocProperties(this);
    // The entries alone: the whole record also measures every page, for a log line.
    const QMap<QString, QString> info = d->docProperties->getCurrentSxPropsMap();
    qCInfo(lcDoc) << "Doc creator:" << info.value(QStringLiteral("Creator")) << "producer:"
                  << info.value(QStringLiteral("Producer"));
    d->toolModesProvider = new ToolModesProvider(this);
    d->printHandler = new PrintHandler(this);
    if (d->initStageDone())
        return;

    qCInfo(lcDoc) << "Load annotations";
    // The annotations read on the pool thread are handed over here, and the holder is emptied
    // afterwards so that nothing of them stays with the document.
    d->annotsModel = new AnnotsModel(this, std::move(d->annotsPrefetch));
    d->annotsPrefetch.reset();
    if (d->initStageDone())
        return;

    qCInfo(lcDoc) << "Load boombarks";
    d->bookmarksModel = new BookmarksModel(this);
    d->searchModel = new SearchModel(this);
    if (d->initStageDone())
        return;

    qCInfo(lcDoc) << "Load pages";
    d->pagesModel = new PagesModel(this);
    d->pagesProxyModel = new PagesProxyModel(this);
    d->pagesProxyModel->setSourceModel(d->pagesModel);
    // Built on the proxy, so its indexes are proxy indexes and must be mapped before they are used
    // with the source model.
    d->pagesSelectionModel = new QItemSelectionModel(d->pagesProxyModel, this);
    if (d->initStageDone())
        return;

    qCInfo(lcDoc) << "Misc init";
    d->viewerEvents = new ViewerEvents(winViewer, this);
    d->uuid = QUuid::createUuid().toString();
    d->docEvents = new DocEvents(this);
    DocEvents* sink = d->docEvents;
    // Set late, so engine notices caused by loading and by building the models do not reach the
    // document as changes. The document pointer is not null here, as the viewable document was
    // obtained from it.
    SX::guarded(QStringLiteral("sxPdfDocument->set_EventSink()"), [document, sink] { document->set_EventSink(sink); });
    d->undoStack = new UndoStack(this, this);

    // Needs all companions above, as it connects most of them without testing for null.
    d->makeConnections();
    d->valid = true;
}

void DocWrapper::Private::makeConnections()
{
    ViewerHostWidget* host = viewerHostWidget;
    // The widget is the one party that may be missing; the connections to it are skipped then.
    if (host) {
        QObject::connect(viewerEvents, &ViewerEvents::canvasScrollChanged, host, &ViewerHostWidget::canvasScrollChanged);
        QObject::connect(viewerConfig, &ViewerConfig::fitChanged, host, &ViewerHostWidget::onFitChanged);
    }
    // Direct, so the handler has finished before the emitter goes on with the event.
    QObject::connect(viewerEvents, &ViewerEvents::sxEvent, toolModesProvider, &ToolModesProvider::onSxViewerEvent,
                     Qt::DirectConnection);
    QObject::connect(viewerEvents, &ViewerEvents::currentPageChanged, q, &DocWrapper::currentPageChanged);
    QObject::connect(viewerEvents, &ViewerEvents::layoutChanged, viewerConfig, &ViewerConfig::onLayoutChanged);
    QObject::connect(viewerConfig, &ViewerConfig::invalidateViewer, q, &DocWrapper::invalidateViewer);

    // The annotations follow the page rows. These connections are made before the page count ones
    // below, and Qt calls slots in connection order, so the annotation model is up to date when
    // pageCountChanged is emitted.
    AnnotsModel* annots = annotsModel;
    QObject::connect(pagesModel, &QAbstractItemModel::modelReset, annots, &AnnotsModel::onPagesModelReset);
    QObject::connect(pagesModel, &QAbstractItemModel::rowsInserted, annots, &AnnotsModel::onPagesModelRowsInserted);
    QObject::connect(pagesModel, &QAbstractItemModel::rowsMoved, annots, &AnnotsModel::onPagesModelRowsMoved);
    QObject::connect(pagesModel, &QAbstractItemModel::rowsAboutToBeRemoved, annots,
                     &AnnotsModel::onPagesModelRowsAboutToBeRemoved);
    QObject::connect(pagesModel, &PagesModel::rowVisibilityChanged, annots,
                     &AnnotsModel::onPagesModelRowVisibilityChanged);
    QObject::connect(pagesModel, &PagesModel::rowsRearranged, annots, &AnnotsModel::onPagesModelRowsRearranged);

    // The starting value for comparison, so that the first signal reports a real change and not
    // the loaded count.
    announcedPageCount = q->pageCount();
    DocWrapper::Private* self = this;
    const auto announce = [self] { self->announcePageCount(); };
    QObject::connect(pagesModel, &QAbstractItemModel::rowsInserted, q, announce);
    QObject::connect(pagesModel, &QAbstractItemModel::rowsRemoved, q, announce);
    QObject::connect(pagesModel, &QAbstractItemModel::modelReset, q, announce);
    QObject::connect(pagesModel, &QAbstractItemModel::layoutChanged, q, announce);
    // Removing a page can merely hide its row, which changes the count without a row being
    // removed.
    QObject::connect(pagesModel, &PagesModel::rowVisibilityChanged, q, announce);

    // Bursts of lock, caret, selection and fast-annotation changes refresh the clipboard actions once.
    clipboardTimer = new QTimer(q);
    clipboardTimer->setInterval(0);
    clipboardTimer->setSingleShot(true);
    if (host)
        QObject::connect(clipboardTimer, &QTimer::timeout, host, &ViewerHostWidget::updateClipboardActions);
    QTimer* clipboard = clipboardTimer;
    // Each start puts the single shot back, so five signals within one pass of the event loop
    // cause one update after it.
    const auto restartClipboard = [clipboard] { clipboard->start(); };
    QObject::connect(q, &DocWrapper::lockStateChanged, clipboard, restartClipboard);
    QObject::connect(toolModesProvider, &ToolModesProvider::fastAnnotAvailableChanged, clipboard, restartClipboard);
    QObject::connect(toolModesProvider, &ToolModesProvider::caretEvent, clipboard, restartClipboard);
    QObject::connect(toolModesProvider, &ToolModesProvider::selectionChanged, clipboard, restartClipboard);
    // isModified() also depends on the undo stack, so a change of its clean state has to be
    // announced as well.
    QObject::connect(undoStack, &QUndoStack::cleanChanged, q, &DocWrapper::isModifiedChanged);

    invalidateTimer = new QTimer(q);
    invalidateTimer->setInterval(0);
    invalidateTimer->setSingleShot(true);
    QObject::connect(invalidateTimer, &QTimer::timeout, q, [this] { onInvalidateViewerTimerTimeout(); });
}

DocWrapper::~DocWrapper()
{
    qCDebug(lcDoc) << "Close Document" << d->fileInfo.fileName();
    // Called before fileInfo is cleared, as it identifies the document by its file.
    BadPdfMetrics::fileClosed(d->fileInfo);
    const QString tempPath = d->tempFileInfo.filePath().isEmpty() ? QString() : d->tempFileInfo.absoluteFilePath();
    d->fileInfo = QFileInfo();
    d->tempFileInfo = QFileInfo();

    // Deleted by hand because QObject would delete children only after this body, when d and the
    // engine objects are gone. The order matters too: the undo stack goes first, the page model
    // and the mapper last. Companions that were not made are null, which delete accepts.
    const QList<QObject*> companions = {d->undoStack,        d->annotsModel,      d->bookmarksModel, d->searchModel,
                                        d->docProperties,    d->docSecurity,      d->docEvents,      d->toolModesProvider,
                                        d->printHandler,     d->viewerConfig,     d->viewerNavigator, d->viewerEvents,
                                        d->pagesModel,       d->mapper};
    for (QObject* companion : companions)
        delete companion;

    // Released after the companions that use them, and each in its own guard: an engine exception
    // must not leave a destructor, and one failure must not keep the others from being released.
    SX::guarded(QStringLiteral("sxPdfDocument->Release()"), [this] { d->sxDocument = nullptr; });
    SX::guarded(QStringLiteral("sxViewableDoc->Release()"), [this] { d->sxViewableDoc = nullptr; });
    SX::guarded(QStringLiteral("sxViewer->Release()"), [this] { d->sxViewer = nullptr; });

    delete d->viewerHostWidget.data();
    d->viewerHostWidget = nullptr;

    // Comes after the engine's document was released, because a file that is still open cannot
    // normally be deleted on Windows.
    if (!tempPath.isEmpty())
        QFile::remove(tempPath);
    // From here on sxPdfDocument() answers null, which it tests for; most other methods use d
    // without a test and must not be called any more.
    d.reset();
    qCDebug(lcDoc) << "Document instance destroyed.";
}

// Widgets may be made only on the GUI thread. From another thread the call is passed on and waited
// for; it runs on the thread the document lives on, so the document must still be on the GUI
// thread then.
void DocWrapper::createViewerHostWidget()
{
    if (!isGuiThread()) {
        QMetaObject::invokeMethod(this, "createViewerHostWidget", Qt::BlockingQueuedConnection);
        return;
    }
    qCInfo(lcDoc) << "Create viewer for document";
    d->viewerHostWidget = new ViewerHostWidget(this);
}

// Qt lets an object be pushed away only by the thread it lives on. load() needs both ways: it
// fetches the document from the GUI thread through the helper, which blocks until that thread
// handles the event, and later pushes it back directly.
void DocWrapper::moveToThreadSafely(QThread* target)
{
    // Also keeps the blocking call from being made when nothing has to move.
    if (thread() == target)
        return;
    if (QThread::currentThread() == thread()) {
        moveToThread(target);
        return;
    }
    QMetaObject::invokeMethod(this, "moveToThreadInvokableHelper", Qt::BlockingQueuedConnection,
                              Q_ARG(QThread*, target));
}

void DocWrapper::moveToThreadInvokableHelper(QThread* newThread)
{
    moveToThread(newThread);
}

void DocWrapper::markInitialized()
{
    qCInfo(lcDoc) << "Global init done";
    d->initialized = true;
}

bool DocWrapper::isInitialized() const
{
    return d->initialized;
}

void DocWrapper::translateUi()
{
    if (d->annotsModel)
        d->annotsModel->translateUi();
}

// ---- state and identity

bool DocWrapper::isValid() const
{
    return d->valid;
}

bool DocWrapper::isNew() const
{
    return d->isNew;
}

// Two sources count: the flag for changes outside the undo stack, and a stack that is not at its
// saved position. Undoing everything clears the second but not the first.
bool DocWrapper::isModified() const
{
    return d->modified || (d->undoStack && !d->undoStack->isClean());
}

bool DocWrapper::isCanceled() const
{
    return d->loadCanceled;
}

void DocWrapper::setModified()
{
    // Makes the mark firm: claimEngineChanges() can take back an open mark only. The exchange
    // below lets the signal out just on the change from unmodified to modified.
    d->engineMarkOpen = false;
    if (d->modified.exchange(true))
        return;
    emit isModifiedChanged();
}

// Marks the document modified, but provisionally, when the engine reports a change on the GUI
// thread. If the same turn of the event loop is claimed by claimEngineChanges(), the mark is taken
// back or not set.
void DocWrapper::engineChanged()
{
    // Off the GUI thread (a load, a save) the viewer edits nothing: the change stands.
    if (!isGuiThread() || QThread::currentThread() != thread()) {
        setModified();
        return;
    }
    d->postTurnEnd();
    // If the document was already modified, the mark is not opened, so a later claim cannot remove
    // a modification that was there before.
    if (d->turnClaimed || d->modified.exchange(true))
        return;
    d->engineMarkOpen = true;
    emit isModifiedChanged();
}

// For changes that are accounted for elsewhere: takes back the provisional mark and ignores
// further engine notices until the turn ends.
void DocWrapper::claimEngineChanges()
{
    if (!isGuiThread() || QThread::currentThread() != thread())
        return;
    d->postTurnEnd();
    d->turnClaimed = true;
    d->engineMarkHeld = false;
    // The first exchange guards the second: modified is cleared only if an engine notice had set
    // it and nothing has confirmed it since.
    if (d->engineMarkOpen.exchange(false) && d->modified.exchange(false))
        emit isModifiedChanged();
}

// Keeps an open mark open beyond the end of the turn, so that a claim in a later turn can still
// take it back. Without an open mark it does nothing.
void DocWrapper::holdEngineChanges()
{
    if (isGuiThread() && QThread::currentThread() == thread() && d->engineMarkOpen)
        d->engineMarkHeld = true;
}

// Posts one call that runs when control is back in the event loop, which is what ends a turn here.
// An open mark without a hold is closed then and becomes permanent; with a hold it stays open.
// turnEndPosted keeps a burst of notices from posting more than one call.
void DocWrapper::Private::postTurnEnd()
{
    if (turnEndPosted)
        return;
    turnEndPosted = true;
    QMetaObject::invokeMethod(q, [this] {
        turnEndPosted = false;
        turnClaimed = false;
        // A hold ends once the mark it kept open was made firm.
        engineMarkHeld = engineMarkHeld && engineMarkOpen;
        if (!engineMarkHeld)
            engineMarkOpen = false;
    }, Qt::QueuedConnection);
}

const QFileInfo& DocWrapper::fileInfo() const
{
    return d->fileInfo;
}

QString DocWrapper::uuid() const
{
    return d->uuid;
}

QString DocWrapper::tabTitle() const
{
    if (d->isNew)
        return QCoreApplication::translate("MainWindow_Tabs", "New Document %1").arg(d->newDocNumber);
    return d->fileInfo.fileName();
}

QSet<uint> DocWrapper::badPages() const
{
    return d->badPages;
}

int DocWrapper::filePageCount() const
{
    return d->filePageCount;
}

bool DocWrapper::wasRepaired() const
{
    return d->repaired;
}

bool DocWrapper::isBadPage(unsigned page) const
{
    return d->badPages.contains(page);
}

// The engine's own count, hidden pages included, while pageCount() leaves them out.
unsigned DocWrapper::Private::viewablePageCount() const
{
    SX::Viewer::IViewableDocument* viewable = sxViewableDoc;
    if (!viewable)
        return 0;
    return SX::guarded(QStringLiteral("sxViewableDoc->get_PageCount()"), [viewable] { return viewable->get_PageCount(); },
                       0u);
}

unsigned DocWrapper::pageCount() const
{
    // Removed pages stay in the engine, hidden at the end, until their undo step goes: they are no pages
    // of the document for anyone who counts or navigates.
    const unsigned all = d->viewablePageCount();
    PagesModel* pages = d->pagesModel;
    // With 10 rows of which 8 are visible, 2 are hidden, and 10 engine pages give a page count of
    // 8. Before the model exists nothing is hidden.
    const unsigned hidden = pages ? unsigned(pages->rowCount()) - pages->visiblePageCount() : 0;
    // The values are unsigned; without the comparison a moment in which the model has more hidden
    // rows than the engine has pages would wrap to a huge number.
    return all > hidden ? all - hidden : 0;
}

// Several model signals lead here, some for one and the same change; comparing with the last
// announced count lets through only real changes.
void DocWrapper::Private::announcePageCount()
{
    const unsigned count = q->pageCount();
    if (count == announcedPageCount)
        return;
    announcedPageCount = count;
    emit q->pageCountChanged(count);
}

unsigned DocWrapper::currentPage() const
{
    SX::Viewer::IViewer* viewer = d->sxViewer;
    if (!viewer)
        return 0;
    // 0 is also the answer without a viewer or canvas and after a failed call, so it does not
    // prove that a page is shown.
    return SX::guarded(QStringLiteral("sxCanvas->get_CurrentPage()"),
                       [viewer] {
                           SX::Viewer::ICanvas* canvas = viewer->get_Canvas();
                           return canvas ? canvas->get_CurrentPage() : 0u;
                       },
                       0u);
}

// ---- engine access

SX::PDF::IDocument* DocWrapper::sxPdfDocument() const
{
    return d ? d->sxDocument.get() : nullptr;
}

SX::Viewer::IViewableDocument* DocWrapper::sxViewableDoc() const
{
    return d->sxViewableDoc;
}

SX::Viewer::IViewer* DocWrapper::sxViewer() const
{
    return d->sxViewer;
}

SX::PDF::IAnnots* DocWrapper::sxAnnots(unsigned page) const
{
    // The largest unsigned value is -1 converted, used for no page. The limit is the engine's
    // count, so annotations of hidden pages can still be reached.
    if (page == static_cast<unsigned>(-1) || page >= d->viewablePageCount())
        return nullptr;
    SX::PDF::IDocument* document = d->sxDocument;
    return SX::guarded(QStringLiteral("sxPdfDocument->get_Pages(%1)").arg(page),
                       [document, page]() -> SX::PDF::IAnnots* {
                           SX::PDF::IPages* pages = document ? document->get_Pages() : nullptr;
                           if (!pages)
                               return nullptr;
                           SX::ObjPtr<SX::PDF::IPage> sxPage = pages->Item(page);
                           return sxPage ? sxPage->get_Annots() : nullptr;
                       },
                       nullptr);
}

// Answers null for a page the check found bad, without asking the engine for its content.
// Otherwise the caller receives a reference of its own and has to release it.
SX::Content::IRichContent* DocWrapper::sxRichContent(unsigned page, const char* caller) const
{
    if (d->badPages.contains(page)) {
        qCWarning(lcDoc) << caller << "RC is null";
        return nullptr;
    }
    SX::SafePtr<SX::Content::IRichContent> content = SX::Utils::getSxRichContent(d->sxDocument, page, caller);
    // The holder's own reference becomes the caller's.
    SX::Content::IRichContent* result = content.get();
    content.clear();
    return result;
}

// ---- companions

QAbstractItemModel* DocWrapper::annotsModel() const
{
    // Null until init() has reached this companion, and for good if init() ended earlier; the same
    // holds for the other companions made there.
    return d->annotsModel;
}

BookmarksModel* DocWrapper::bookmarksModel() const
{
    return d->bookmarksModel;
}

PagesModel* DocWrapper::pagesModel() const
{
    return d->pagesModel;
}

PagesProxyModel* DocWrapper::pagesProxyModel() const
{
    return d->pagesProxyModel;
}

QItemSelectionModel* DocWrapper::pagesSelectionModel() const
{
    return d->pagesSelectionModel;
}

SearchModel* DocWrapper::searchModel() const
{
    return d->searchModel;
}

DocProperties* DocWrapper::docProperties() const
{
    return d->docProperties;
}

DocSecurity* DocWrapper::docSecurity() const
{
    // Made before the other companions, during the load, and replaced when the file is opened a
    // second time, so a pointer taken while loading must not be kept.
    return d->docSecurity;
}

Mapper* DocWrapper::mapper() const
{
    return d->mapper;
}

ToolModesProvider* DocWrapper::toolModesProvider() const
{
    return d->toolModesProvider;
}

UndoStack* DocWrapper::undoStack() const
{
    return d->undoStack;
}

QUndoStack* DocWrapper::qUndoStack() const
{
    return d->undoStack;
}

ViewerConfig* DocWrapper::viewerConfig() const
{
    return d->viewerConfig;
}

ViewerHostWidget* DocWrapper::viewerHostWidget() const
{
    return d->viewerHostWidget;
}

ViewerNavigator* DocWrapper::viewerNavigator() const
{
    return d->viewerNavigator;
}

// ---- forwarders

void DocWrapper::gotoPage(unsigned page)
{
    // The forwarders do nothing when init() did not get as far as their target, so they can be
    // called on an invalid document.
    if (d->viewerNavigator)
        d->viewerNavigator->gotoPage(page);
}

void DocWrapper::gotoRect(unsigned page, const QRectF& rect)
{
    if (d->viewerNavigator)
        d->viewerNavigator->gotoRect(page, rect, true);
}

void DocWrapper::gotoRegion(unsigned page, SX::Graphics::IRegion* region)
{
    if (d->viewerNavigator)
        d->viewerNavigator->gotoRegion(page, region);
}

void DocWrapper::clearMarkedRegion()
{
    if (d->viewerNavigator)
        d->viewerNavigator->clearMarkedRegion();
}

void DocWrapper::gotoPdfOutline(SX::PDF::IOutlineItem* item)
{
    if (d->viewerNavigator)
        d->viewerNavigator->gotoPdfOutline(item);
}

void DocWrapper::gotoLink(SX::ILinkItem* link)
{
    if (d->viewerNavigator)
        d->viewerNavigator->gotoLink(link);
}

void DocWrapper::switchToSelectAnnotsMode(int page, SX::PDF::IAnnot* annot)
{
    if (d->toolModesProvider)
        d->toolModesProvider->switchToSelectAnnotsMode(page, annot);
}

void DocWrapper::switchToSelectContentMode(unsigned page, SX::Content::IObjectTrunk* object)
{
    if (d->toolModesProvider)
        d->toolModesProvider->switchToSelectContentMode(page, object);
}

void DocWrapper::print()
{
    if (d->printHandler)
        d->printHandler->doPrintEx();
}

// ---- viewer repaint

void DocWrapper::invalidateViewer(bool pages, bool annots)
{
    // Collects repaint requests until the event loop is reached. A request for pages and one for
    // annotations in the same turn end in a single Invalidate(true, true). Before the timer exists
    // the request stays pending for the next run.
    if (d->postedToGuiThread("invalidateViewer", pages, annots))
        return;
    d->addPendingInvalidate(pages, annots);
    if (d->invalidateTimer)
        d->invalidateTimer->start();
}

void DocWrapper::invalidateViewerImmediately(bool pages, bool annots)
{
    if (d->postedToGuiThread("invalidateViewerImmediately", pages, annots))
        return;
    // The pending request is merged into this one, so the timer has nothing left to do and would
    // only repaint again.
    if (d->invalidateTimer)
        d->invalidateTimer->stop();
    d->addPendingInvalidate(pages, annots);
    d->onInvalidateViewerTimerTimeout();
}

// True means the request was queued and the caller must return. The method is found by its name
// and two bool arguments, so renaming it or changing its parameters breaks the call only at run
// time.
bool DocWrapper::Private::postedToGuiThread(const char* method, bool pages, bool annots)
{
    if (isGuiThread())
        return false;
    QMetaObject::invokeMethod(q, method, Qt::QueuedConnection, Q_ARG(bool, pages), Q_ARG(bool, annots));
    return true;
}

void DocWrapper::Private::addPendingInvalidate(bool pages, bool annots)
{
    // Joined with or, so a narrower request cannot cancel a wider one that is still waiting.
    pendingInvalidatePages = pendingInvalidatePages || pages;
    pendingInvalidateAnnots = pendingInvalidateAnnots || annots;
}

// Copies and clears both flags before calling the engine, so a request made during Invalidate() is
// kept for the next run and not wiped out.
void DocWrapper::Private::onInvalidateViewerTimerTimeout()
{
    const bool pages = pendingInvalidatePages;
    const bool annots = pendingInvalidateAnnots;
    pendingInvalidatePages = false;
    pendingInvalidateAnnots = false;
    qCDebug(lcTools) << "Call sxViewer->Invalidate(" << pages << annots << ")";
    if (SX::Viewer::IViewer* viewer = sxViewer)
        SX::guarded(QStringLiteral("sxViewer->Invalidate()"), [viewer, pages, annots] { viewer->Invalidate(pages, annots); });
}

QDebug operator<<(QDebug debug, const DocWrapper* doc)
{
    // Restores the stream's spacing and quoting on return, so the settings below do not affect
    // what the caller logs next.
    QDebugStateSaver saver(debug);
    debug.nospace().noquote();
    if (!doc)
        return debug << "DocWrapper(null)";
    return debug << "DocWrapper(" << doc->tabTitle() << ")";
}
