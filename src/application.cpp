#include "application.h"

#include "core/actionsenabler.h"
#include "core/corehost.h"
#include "core/docsecurity.h"
#include "core/docwrapper.h"
#include "core/merge/mergefile.h"
#include "core/merge/mergeservice.h"
#include "core/progressview.h"
#include "core/toolmodesprovider.h"
#include "core/uiprompts.h"
#include "core/viewerhostwidget.h"
#include "core/undocommands/abstractundocommand.h"
#include "metrics/metrics.h"
#include "shared/actionsprovider.h"
#include "shared/clipboardprovider.h"
#include "shared/cursorsprovider.h"
#include "shared/defaultsprovider.h"
#include "shared/errors.h"
#include "shared/fileutils.h"
#include "shared/logging.h"
#include "shared/settingsprovider.h"
#include "shared/style.h"
#include "shared/temporaryfiles.h"
#include "sx/sxexceptions.h"
#include "sx/sxglobal.h"
#include "ui/models/recentsmodel.h"
#include "ui/ui.h"
#include "ui/uihost.h"

#include <wyndesktopapp/style/wynstyle.h>
#include <wyndesktopapp/wynlogger.h>
#include <wyndesktopapp/wynupdatechecker.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLayout>
#include <QMutex>
#include <QPointer>
#include <QScopeGuard>
#include <QSet>
#include <QSettings>
#include <QtConcurrent/QtConcurrentRun>
#include <QUuid>

#include <sx/sxenums.h>
#include <sx/sxpdf.h>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// The document core's and the user interface's view of the application.
class ApplicationHost final : public UiHost {
public:
    explicit ApplicationHost(Application* app) : m_app(app)
    {
        connect(app, &Application::currentDocWrapperChanged, this, &CoreHost::currentDocWrapperChanged);
        connect(app, &Application::maintenanceModeStateChanged, this, &CoreHost::maintenanceModeStateChanged);
        connect(app, &Application::docWrapperCreated, this, &UiHost::docWrapperCreated);
        connect(app, &Application::docWrapperDestroyed, this, &UiHost::docWrapperDestroyed);
    }

    DocWrapper* currentDocWrapper() const override { return m_app->currentDocWrapper(); }
    DocWrapper* docWrapperByUuid(const QString& uuid) const override { return m_app->docWrapperByUuid(uuid); }
    ActionsProvider* actionsProvider() const override { return m_app->actionsProvider(); }
    CursorsProvider* cursorsProvider() const override { return m_app->cursorsProvider(); }
    ClipboardProvider* clipboardProvider() const override { return m_app->clipboardProvider(); }
    DefaultsProvider* defaultsProvider() const override { return m_app->defaultsProvider(); }
    bool maintenanceModeState() const override { return m_app->maintenanceModeState(); }

    QList<DocWrapper*> docWrappers() const override { return m_app->docWrappers(); }
    void setCurrentDocWrapper(DocWrapper* doc) override { m_app->setCurrentDocWrapper(doc); }
    void openPdfFiles(const QStringList& paths) override { m_app->openPdfFiles(paths); }
    bool appendPdfInto(DocWrapper* doc, uint position) override { return m_app->appendPdfInto(doc, position); }
    void createNewDocument(const QPageLayout& layout, int pageCount) override
    {
        m_app->createNewDocument(layout, pageCount);
    }
    void closeDocWrapper(DocWrapper* doc) override { m_app->closeDocWrapper(doc); }
    bool refuseFileOfAnotherTab(const QString& path, const DocWrapper* doc, const char* what) const override
    {
        return m_app->refuseFileOfAnotherTab(path, doc, what);
    }
    Enums::ToolType currentToolType() const override { return m_app->currentToolType(); }
    Enums::ToolMode currentToolMode() const override { return m_app->currentToolMode(); }
    bool maintenanceModeAvailable() const override { return m_app->maintenanceModeAvailable(); }
    Qt::KeyboardModifiers maintenanceModeKeyModifiers() const override { return m_app->maintenanceModeKeyModifiers(); }
    QString maintenanceModeCodeWord() const override { return m_app->maintenanceModeCodeWord(); }
    void setMaintenanceModeState(bool on) override { m_app->setMaintenanceModeState(on); }

private:
    Application* m_app;
};

} // namespace

class Application::Private {
public:
    // Registered for the application's whole life; it goes with this state, after the documents.
    std::unique_ptr<ApplicationHost> host;
    bool isSplashDestroyed = false;
    QStringList postponedPaths;
    QPointer<ActionsProvider> actionsProvider;
    QPointer<ActionsEnabler> actionsEnabler;
    QPointer<CursorsProvider> cursorsProvider;
    QPointer<ClipboardProvider> clipboardProvider;
    QPointer<DefaultsProvider> defaultsProvider;
    QList<QPointer<DocWrapper>> registeredDocWrappers;
    QSet<QString> loadingPaths; // canonical paths of the files being opened now
    QPointer<DocWrapper> currentDoc;
    Enums::ToolType savedToolType = Enums::ToolType::ContentSelectTool;
    bool maintenanceMode = false;
    bool handedOver = false;
};

Application::Application(int& argc, char** argv)
    : WynApplication(argc, argv)
    , d(new Private)
{
    // Before any settings object reads the file.
    registerSettingsTypes();
    qRegisterMetaType<DocWrapper*>("DocWrapper*");
    d->host = std::make_unique<ApplicationHost>(this);
    connect(this, &WynApplication::splashDestroyed, this, &Application::onSplashDestroyed);
}

Application::~Application()
{
    // A splash still up goes with the framework application, after this object's state.
    disconnect(this, &WynApplication::splashDestroyed, this, &Application::onSplashDestroyed);
    // The event loop has ended: the documents go now, not later.
    const QList<QPointer<DocWrapper>> docs = d->registeredDocWrappers;
    for (const QPointer<DocWrapper>& doc : docs)
        delete doc.data();
    d->registeredDocWrappers.clear();
    // Documents that never made it into the registry still hold engine objects: they go before the engine.
    for (DocWrapper* doc : findChildren<DocWrapper*>(QString(), Qt::FindDirectChildrenOnly))
        delete doc;
    MergeService::unload();
    SX::unload();
    if (!d->handedOver)
        removeOwnWorkingCopies();
    d.reset();
}

Application* Application::instance()
{
    return qobject_cast<Application*>(QCoreApplication::instance());
}

bool Application::init()
{
    // Left by instances that were killed or crashed; they may be decrypted copies.
    removeStaleWorkingCopies();
    // Half-written saves of those instances, beside the files they were writing.
    TemporaryFiles::removeLeftByEndedInstances();
    const SX::LibraryInitResult engine = SX::init();
    if (engine.code != 0) {
        if (engine.code == 1)
            Errors::showError(Errors::InitAppFileNotFound, engine.message);
        else if (engine.code == 2)
            Errors::showError(Errors::InitPdfCoreFailed, engine.message);
        else
            Errors::showError(Errors::UnknownError, engine.message);
        return false;
    }
    if (!MergeService::init()) {
        Errors::showError(Errors::InitAppFileNotFound, MergeService::libraryPath(), QString());
        return false;
    }

    d->actionsProvider = new ActionsProvider(this);
    // A shortcut pressed in the current document's viewer is the application's key, not the engine's.
    d->actionsProvider->setShortcutActivatedHandler([this] {
        DocWrapper* doc = currentDocWrapper();
        if (!doc || !doc->isValid())
            return;
        qCDebug(lcViewerKeyboard) << "Block standard SX::IWinViewer implementation";
        if (ViewerHostWidget* host = doc->viewerHostWidget())
            host->setOverrideKeyEventAccepted(true);
    });
    // Keys act on selected pages in the page grid, and in the thumbnails while they hold the focus.
    d->actionsProvider->setPagesHaveKeysHandler([this] {
        DocWrapper* doc = currentDocWrapper();
        ToolModesProvider* tools = doc && doc->isValid() ? doc->toolModesProvider() : nullptr;
        if (!tools || !ActionsProvider::instance()->isEnabled(Enums::Pages_RotateSelectedCCW))
            return false;
        const QWidget* focus = QApplication::focusWidget();
        return tools->currentToolMode() == Enums::ToolMode::ManagePagesMode || (focus && focus->inherits("ThumbnailsListView"));
    });
    d->actionsEnabler = new ActionsEnabler(this);
    d->cursorsProvider = new CursorsProvider(this);
    d->clipboardProvider = new ClipboardProvider(this);
    d->defaultsProvider = new DefaultsProvider(this);

    WynUi* ui = WynUi::instance();
    if (ui)
        ui->createMainWindowIfNotExists();
    if (auto* programUi = qobject_cast<Ui*>(ui))
        connect(d->actionsProvider.data(), &ActionsProvider::triggered, programUi, &Ui::onActionTriggered);
    connect(d->clipboardProvider.data(), &ClipboardProvider::stateChanged, d->actionsEnabler.data(),
            &ActionsEnabler::onClipboardStateChanged);

    translateUi();
    emit currentDocWrapperChanged(nullptr);
    d->actionsEnabler->init();

    if (lcUiFocus().isDebugEnabled()) {
        connect(this, &QApplication::focusChanged, this, [](QWidget* old, QWidget* now) {
            qCDebug(lcUiFocus) << "Focus changed from" << old << "to" << now;
        });
    }
    return true;
}

void Application::setupStartupChecks()
{
    QSettings native;
    native.beginGroup(QStringLiteral("Services"));
    const auto service = [&native](const char* key, const QString& fallback = QString()) {
        return native.value(QLatin1String(key), fallback).toString();
    };
    setupFileAssociation(QStringLiteral(".pdf"), QStringLiteral("Wynfield PDF Editor"),
                         QStringLiteral("Wynfield.PDFEditor.PDF"), service("DefaultAppHelpUrl"));
    initUpdateChecker(QStringLiteral("6"), service("UpdateCheckUrl"), service("NewFeaturesUrl"),
                      service("DownloadUrl"));
    if (WynUpdateChecker* checker = updateChecker())
        checker->setSeed(service("UpdateSeed", QStringLiteral(WYN_UPDATE_SEED)));
}

void Application::prepaintMainWindow()
{
    WynUi* services = WynUi::instance();
    QWidget* window = services ? services->mainWindow() : nullptr;
    if (!window || window->isVisible() || !isSplashVisible() || d->registeredDocWrappers.isEmpty())
        return;
    if (QLayout* layout = window->layout())
        layout->activate();
    QImage image(window->size(), QImage::Format_ARGB32_Premultiplied);
    window->render(&image);
    // The paint gave every widget its size; the viewer's window, placed at its size now, draws the
    // first screen off screen, which schedules its tiles.
    DocWrapper* current = currentDocWrapper();
    ViewerHostWidget* host = current ? current->viewerHostWidget() : nullptr;
    if (host && window->isAncestorOf(host))
        host->prepareFirstShow();
}

void Application::translateUi()
{
    WynApplication::translateUi();
    for (const QPointer<DocWrapper>& doc : qAsConst(d->registeredDocWrappers)) {
        if (doc)
            doc->translateUi();
    }
}

WynStyle* Application::createStyle()
{
    return new Style(QApplication::style());
}

WynUi* Application::createUi()
{
    return new Ui(this);
}

void Application::openPdfFiles(const QStringList& paths)
{
    WynUi* ui = WynUi::instance();
    if (!ui || !ui->mainWindow()) {
        qCInfo(lcApp) << "App is not yet initialized, shedule open" << paths;
        d->postponedPaths << paths;
        return;
    }
    TraceLogger trace(QStringLiteral("Open pdf files: %1").arg(paths.join(QStringLiteral(", "))),
                      "Application::openPdfFiles", lcApp(), QtInfoMsg);
    // A nested call (a hand-over while a document loads) works on its own copy.
    const QStringList ownPaths = paths;
    // The start-up questions come once the files of this request are shown.
    const WynStartupQuestionsHold hold;
    // The files after the first start reading at once; each is completed, with its prompts, in
    // the request's order below. What is left when the loop stops is dropped.
    QVector<DocWrapper*> ahead(ownPaths.size(), nullptr);
    const QString firstCanonical = ownPaths.isEmpty() ? QString() : QFileInfo(ownPaths.first()).canonicalFilePath();
    for (int i = 1; i < ownPaths.size(); ++i) {
        const QString canonical = QFileInfo(ownPaths.at(i)).canonicalFilePath();
        if (canonical.isEmpty() || canonical == firstCanonical || d->loadingPaths.contains(canonical) ||
            openDocWrapperOf(ownPaths.at(i)))
            continue;
        ahead[i] = DocWrapper::openAhead(ownPaths.at(i));
        if (ahead[i])
            d->loadingPaths.insert(canonical);
    }
    const auto dropAhead = qScopeGuard([this, &ahead] {
        for (DocWrapper*& doc : ahead) {
            if (!doc)
                continue;
            d->loadingPaths.remove(doc->fileInfo().canonicalFilePath());
            doc->cancelOpen();
            delete doc;
            doc = nullptr;
        }
    });
    for (int i = 0; i < ownPaths.size(); ++i) {
        const QString& path = ownPaths.at(i);
        const QString canonical = QFileInfo(path).canonicalFilePath();
        QPointer<DocWrapper> doc;
        if (DocWrapper* started = ahead.at(i)) {
            ahead[i] = nullptr;
            doc = started;
            started->finishOpen(this);
            d->loadingPaths.remove(canonical);
        } else {
            // A second copy of an open file would let one tab's save silently undo the other's.
            if (DocWrapper* open = openDocWrapperOf(path)) {
                qCInfo(lcApp) << "Already open, show its tab:" << path;
                setCurrentDocWrapper(open);
                if (auto* programUi = qobject_cast<Ui*>(ui))
                    programUi->recentsModel()->addFile(open->fileInfo().absoluteFilePath(), true);
                continue;
            }
            // Asked again while it loads (a hand-over, a second click): the load under way shows it.
            if (!canonical.isEmpty() && d->loadingPaths.contains(canonical)) {
                qCInfo(lcApp) << "Being opened already:" << path;
                continue;
            }
            if (!canonical.isEmpty())
                d->loadingPaths.insert(canonical);
            doc = new DocWrapper(path, this);
            d->loadingPaths.remove(canonical);
        }
        if (!doc)
            continue;
        const bool valid = doc->isValid();
        const bool canceled = doc->isCanceled();
        if (valid && !canceled) {
            registerDocWrapper(doc);
            if (auto* programUi = qobject_cast<Ui*>(ui)) {
                programUi->recentsModel()->addFile(doc->fileInfo().absoluteFilePath(), true);
                const QSet<uint> badPages = doc->badPages();
                if (!badPages.isEmpty())
                    programUi->showLoadFileErrors(badPages);
                if (doc->filePageCount() > int(doc->pageCount()))
                    programUi->showLoadFilePagesMissing(int(doc->pageCount()), doc->filePageCount());
                else if (doc->wasRepaired())
                    programUi->showLoadFileRepaired();
            }
            continue;
        }
        doc->deleteLater();
        if (canceled) {
            if (!valid)
                qCInfo(lcApp) << "Load cancelled, delete currently loaded doc and break openPdfFiles()";
            break;
        }
    }
}

DocWrapper* Application::openDocWrapperOf(const QString& path) const
{
    // Links, hard links and relative paths name the same file as its real path.
    if (!QFileInfo::exists(path))
        return nullptr;
    for (const QPointer<DocWrapper>& doc : qAsConst(d->registeredDocWrappers)) {
        if (doc && !doc->isNew() && isSameFile(doc->fileInfo().absoluteFilePath(), path))
            return doc.data();
    }
    return nullptr;
}

bool Application::refuseFileOfAnotherTab(const QString& path, const DocWrapper* doc, const char* what) const
{
    // Writing a file another tab holds would be undone, without a word, by that tab's next save.
    const DocWrapper* holder = openDocWrapperOf(path);
    if (!holder || holder == doc)
        return false;
    qCWarning(lcApp).noquote() << what << "refused: the file is open in another tab" << path;
    Errors::showError(QCoreApplication::translate("FileDialogs", "\"%1\" is open in another tab. Close it there, or choose another name.")
                          .arg(QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath())));
    return true;
}

void Application::onSplashDestroyed()
{
    d->isSplashDestroyed = true;
    if (d->postponedPaths.isEmpty())
        return;
    qCInfo(lcApp) << "Splash destroyed, sheduled files to open:" << d->postponedPaths;
    QStringList paths;
    paths.swap(d->postponedPaths);
    openPdfFiles(paths);
}

void Application::createNewDocument(const QPageLayout& layout, int pageCount)
{
    QPointer<DocWrapper> doc = new DocWrapper(layout, pageCount, this);
    if (doc && doc->isValid())
        registerDocWrapper(doc);
}

namespace {

// The error box of a failed append: what failed and the code the user can quote.
void showAppendError(Errors::Error error, const char* details, const char* codeText)
{
    Errors::showError(error, QLatin1String(details), QLatin1String(codeText));
}

void removeFile(const QString& path)
{
    if (!path.isEmpty() && QFile::exists(path) && !QFile::remove(path))
        qCWarning(lcApp) << "Can't remove temporary file" << path;
}

SX::PDF::IPasswordSecurity* passwordSecurityOf(DocWrapper* doc)
{
    SX::PDF::IDocument* document = doc ? doc->sxPdfDocument() : nullptr;
    if (!document)
        return nullptr;
    return SX::guarded(
        QStringLiteral("IDocSecurity::get_PasswordSecurity()"),
        [document]() -> SX::PDF::IPasswordSecurity* {
            SX::PDF::IDocProperties* properties = document->get_Properties();
            SX::PDF::IDocSecurity* security = properties ? properties->get_Security() : nullptr;
            return security ? security->get_PasswordSecurity() : nullptr;
        },
        nullptr);
}

// The merged document was read from an unprotected copy: it gets the passwords, rights and
// encryption of the document it replaces, so that saving it keeps the file as protected as it was.
bool carryProtection(DocWrapper* from, DocWrapper* to)
{
    DocSecurity* old = from->docSecurity();
    DocSecurity* fresh = to->docSecurity();
    SX::PDF::IPasswordSecurity* oldHandler = passwordSecurityOf(from);
    if (!old || !oldHandler)
        return true;
    if (!fresh)
        return false;
    DocSecurityStruct security = old->getDocSecurityStruct();
    security.newReadPassword = old->userPassword();
    security.newModifyPassword = old->ownerPassword();
    if (!security.hasReadPassword && !security.hasModifyPassword)
        return true;
    fresh->setDocSecurityStruct(security);
    SX::PDF::IPasswordSecurity* newHandler = passwordSecurityOf(to);
    if (!newHandler || !fresh->isFullyUnlocked())
        return false;
    // The rights as the file had them, also those bits the dialog's record does not carry.
    const unsigned rights = ~unsigned(SX::doc_perm_full_control);
    const bool sameScheme = SX::guarded(QStringLiteral("IPasswordSecurity::set_Algorithm()"), [&] {
        newHandler->set_Algorithm(oldHandler->get_Algorithm());
        newHandler->set_KeyLength(oldHandler->get_KeyLength());
        newHandler->set_Permissions(oldHandler->get_Permissions() & rights);
        return (newHandler->get_Permissions() & rights) == (oldHandler->get_Permissions() & rights);
    }, false);
    qCInfo(lcApp) << "Append: protection carried over" << (sameScheme ? "OK" : "FAILED");
    return sameScheme;
}

} // namespace

bool Application::appendPdfInto(DocWrapper* doc, uint position)
{
    if (!doc)
        return false;
    UiPrompts* prompts = UiPrompts::instance();
    const QString picked = prompts ? prompts->getAppendPdfFileName() : QString();
    if (picked.isEmpty())
        return false;
    TraceLogger trace(QStringLiteral("Append %1 to %2 at %3").arg(picked, doc->tabTitle()).arg(position),
                      "Application::appendPdfInto", lcApp(), QtInfoMsg);

    MergeFile source(picked);
    if (!source.ensureValidAndUnlocked()) {
        showAppendError(Errors::OpenFileFailed, "OpenSourceFileFailed", "0x1001001");
        return false;
    }
    const QString copyPath = temporaryFilePath();
    if (!doc->saveTemporaryFile(copyPath, true)) {
        removeFile(copyPath);
        showAppendError(Errors::OpenFileFailed, "PrepareTemporaryFileFailed", "0x1001002");
        return false;
    }
    MergeFile target(copyPath);
    // A copy the library could not read at all is no target either.
    if (!target.ensureValidAndUnlocked() || target.documentId() == 0) {
        target.close();
        removeFile(copyPath);
        showAppendError(Errors::OpenFileFailed, "OpenTemporaryFileFailed", "0x1001003");
        return false;
    }
    const QString resultPath = temporaryFilePath();
    // The merge grafts page after page: on the pool, so that the window answers, with the progress
    // dialog once it lasts. It cannot stop half way: the dialog has no cancel then.
    ProgressView* progress = ProgressView::instance();
    if (progress) {
        progress->reset();
        progress->threadSafeSetWindowTitle(QCoreApplication::translate("Dialog_AppendFileProgress", "Appending \"%1\"")
                                               .arg(QFileInfo(picked).fileName()));
        progress->setCancelButtonEnabled(false);
    }
    QFuture<bool> merge = QtConcurrent::run([&target, &source, &resultPath] { return target.append(&source, resultPath); });
    const Progress::WaitResult wait = Progress::waitWithProgress(merge, progress, nullptr);
    merge.waitForFinished();
    if (wait.shown && progress)
        progress->finishProgress(1000);
    const bool appended = merge.result();
    target.close();
    removeFile(copyPath);
    if (!appended) {
        removeFile(resultPath);
        showAppendError(Errors::UnknownError, "AppendFailed", "0x1001001");
        return false;
    }

    QPointer<DocWrapper> merged = new DocWrapper(resultPath, this);
    // The merged file may be a decrypted copy: once read, it has no name. The engine holds the
    // bytes it read (a private unnamed copy, or the open file itself).
    removeFile(resultPath);
    const auto dropMerged = [&] {
        if (merged)
            merged->deleteLater();
        removeFile(resultPath);
        return false;
    };
    if (!merged || !merged->isValid()) {
        qCWarning(lcApp) << "Replace doc failed" << resultPath;
        return dropMerged();
    }
    if (merged->isCanceled()) {
        qCInfo(lcApp) << "Load cancelled, delete currently loaded doc and break loadMergeResult()";
        return dropMerged();
    }
    if (!merged->initAfterAppend(doc, position)) {
        qCInfo(lcApp) << "InitAfterAppend FAILED!";
        return dropMerged();
    }
    if (!carryProtection(doc, merged)) {
        qCWarning(lcApp) << "Append: the protection of" << doc << "could not be given to the merged document";
        dropMerged();
        showAppendError(Errors::UnknownError, "AppendFailed", "0x1001001");
        return false;
    }
    registerDocWrapper(merged);
    closeDocWrapper(doc);
    SessionMetrics::countAction(AbstractUndoCommand::PageAppend);
    return true;
}

void Application::registerDocWrapper(DocWrapper* doc)
{
    if (!doc || !doc->isValid())
        return;
    connect(doc, &QObject::destroyed, this, [this] {
        if (!d)
            return;
        d->registeredDocWrappers.removeAll(QPointer<DocWrapper>());
    });
    d->registeredDocWrappers.append(doc);
    qCInfo(lcApp) << "Notify document created:" << doc;
    emit docWrapperCreated(doc);
}

void Application::closeDocWrapper(DocWrapper* doc)
{
    if (!doc)
        return;
    emit docWrapperDestroyed(doc);
    doc->deleteLater();
}

void Application::setCurrentDocWrapper(DocWrapper* doc)
{
    if (doc == d->currentDoc.data())
        return;
    if (d->currentDoc) {
        if (ToolModesProvider* tools = d->currentDoc->toolModesProvider())
            d->savedToolType = tools->currentToolType();
        qCDebug(lcTools) << "Save current toolMode:" << d->savedToolType;
    }
    d->currentDoc = doc;
    if (doc) {
        ToolModesProvider* tools = doc->toolModesProvider();
        // Form tools need form fields; without them the matching annotation tool takes over.
        if (tools && !tools->hasFormFields()) {
            if (d->savedToolType == Enums::ToolType::FormsHandTool)
                d->savedToolType = Enums::ToolType::AnnotsHandTool;
            else if (d->savedToolType == Enums::ToolType::FormsSelectTool)
                d->savedToolType = Enums::ToolType::AnnotsSelectTool;
        }
        qCDebug(lcTools) << "Change toolMode for new docWrapper" << doc << "to:" << d->savedToolType;
        if (tools)
            tools->setCurrentToolType(d->savedToolType);
        if (!doc->isInitialized())
            doc->markInitialized();
    }
    qCInfo(lcApp) << "Notify current doc changed to:" << doc;
    emit currentDocWrapperChanged(doc);
}

DocWrapper* Application::currentDocWrapper() const
{
    return d->currentDoc.data();
}

QList<DocWrapper*> Application::docWrappers() const
{
    QList<DocWrapper*> docs;
    for (const QPointer<DocWrapper>& doc : qAsConst(d->registeredDocWrappers)) {
        if (doc)
            docs << doc.data();
    }
    return docs;
}

DocWrapper* Application::docWrapperByUuid(const QString& uuid) const
{
    if (uuid.isEmpty())
        return nullptr;
    for (const QPointer<DocWrapper>& doc : qAsConst(d->registeredDocWrappers)) {
        if (doc && doc->uuid() == uuid)
            return doc.data();
    }
    return nullptr;
}

ActionsProvider* Application::actionsProvider() const
{
    return d->actionsProvider.data();
}

ActionsEnabler* Application::actionsEnabler() const
{
    return d->actionsEnabler.data();
}

CursorsProvider* Application::cursorsProvider() const
{
    return d->cursorsProvider.data();
}

ClipboardProvider* Application::clipboardProvider() const
{
    return d->clipboardProvider.data();
}

DefaultsProvider* Application::defaultsProvider() const
{
    return d->defaultsProvider.data();
}

Enums::ToolType Application::currentToolType() const
{
    if (d->currentDoc) {
        if (ToolModesProvider* tools = d->currentDoc->toolModesProvider())
            return tools->currentToolType();
    }
    return d->savedToolType;
}

Enums::ToolMode Application::currentToolMode() const
{
    return toolModeForToolType(currentToolType());
}

bool Application::maintenanceModeAvailable() const
{
    return true;
}

Qt::KeyboardModifiers Application::maintenanceModeKeyModifiers() const
{
    return Qt::ControlModifier | Qt::AltModifier;
}

bool Application::maintenanceModeState() const
{
    return d->maintenanceMode;
}

void Application::setMaintenanceModeState(bool on)
{
    if (on == d->maintenanceMode)
        return;
    d->maintenanceMode = on;
    emit maintenanceModeStateChanged(on);
}

QString Application::maintenanceModeCodeWord() const
{
    // Without settings there is no word, so nothing typed switches the mode.
    const SettingsProvider* settings = SettingsProvider::instance();
    return settings ? settings->get_maintenanceModeCodeWord() : QString();
}

QStringList Application::supportedImageSuffixes()
{
    return CoreHost::supportedImageSuffixes();
}

QString Application::imagesFileFilter()
{
    return CoreHost::imagesFileFilter();
}

QString Application::temporaryFilePath()
{
    QString id = QUuid::createUuid().toString();
    id = id.mid(1, id.size() - 2).remove(QLatin1Char('-'));
    return tempDocsFolder() + QLatin1Char('/') + id + QStringLiteral(".pdf");
}

namespace {

// This instance's folder of working copies and the lock it holds for as long as it runs, on a file
// in it (the folder itself is locked by the saves into it): a folder whose lock nobody holds belongs
// to an instance that is gone.
struct InstanceFolder {
    QMutex mutex;
    QString path;
    int fd = -1;
};

InstanceFolder& instanceFolder()
{
    static InstanceFolder folder;
    return folder;
}

QString tempDocsRoot()
{
    return WynApplication::appDataLocation() + QStringLiteral("/tempdocs");
}

const QString InstanceLockName = QStringLiteral("/.instance");

constexpr QFile::Permissions OwnerOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;

} // namespace

QString Application::tempDocsFolder()
{
    const QString root = tempDocsRoot();
    const QString folder = root + QLatin1Char('/') + QString::number(QCoreApplication::applicationPid());
    InstanceFolder& own = instanceFolder();
    QMutexLocker lock(&own.mutex);
    // Working copies may be decrypted: only the user may look in.
    if (own.path != folder || !QFileInfo(folder).isDir()) {
        if (own.fd >= 0)
            ::close(own.fd);
        own.fd = -1;
        own.path.clear();
        if (ensureDirExists(folder)) {
            QFile::setPermissions(root, OwnerOnly);
            QFile::setPermissions(folder, OwnerOnly);
            own.fd = ::open(QFile::encodeName(folder + InstanceLockName).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            if (own.fd < 0 || ::flock(own.fd, LOCK_EX | LOCK_NB) != 0)
                qCWarning(lcApp) << "Working copies: no lock on" << folder << std::strerror(errno);
            own.path = folder;
        }
    }
    return folder;
}

void Application::removeStaleWorkingCopies()
{
    const QDir root(tempDocsRoot());
    if (!root.exists())
        return;
    const QString own = instanceFolder().path;
    for (const QFileInfo& entry : root.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        const QString path = entry.absoluteFilePath();
        if (path == own)
            continue;
        if (entry.isDir() && !entry.isSymLink()) {
            // Held: the folder of an instance that runs. Without a lock file, the instance died as it
            // made the folder.
            const int fd = ::open(QFile::encodeName(path + InstanceLockName).constData(), O_RDWR | O_CLOEXEC);
            const bool gone = fd >= 0 ? ::flock(fd, LOCK_EX | LOCK_NB) == 0 : errno == ENOENT;
            if (gone && removeDirRecursively(path))
                qCInfo(lcApp) << "Removed the working copies of an instance no longer running:" << entry.fileName();
            if (fd >= 0)
                ::close(fd);
        } else if (QFile::remove(path)) {
            // Copies of the older layout, straight in the folder, belong to no instance that locks.
            qCInfo(lcApp) << "Removed a working copy left behind:" << entry.fileName();
        }
    }
}

void Application::removeOwnWorkingCopies()
{
    InstanceFolder& own = instanceFolder();
    QMutexLocker lock(&own.mutex);
    if (!own.path.isEmpty())
        removeDirRecursively(own.path);
    if (own.fd >= 0)
        ::close(own.fd);
    own.fd = -1;
    own.path.clear();
    // The last instance takes the folder with it.
    QDir().rmdir(tempDocsRoot());
}

void Application::setHandedOver()
{
    d->handedOver = true;
}
