#include "application.h"

#include "core/actionsenabler.h"
#include "core/docwrapper.h"
#include "core/toolmodesprovider.h"
#include "core/viewerhostwidget.h"
#include "debenu/debenuservice.h"
#include "shared/actionsprovider.h"
#include "shared/clipboardprovider.h"
#include "shared/cursorsprovider.h"
#include "shared/defaultsprovider.h"
#include "shared/errors.h"
#include "shared/fileutils.h"
#include "shared/logging.h"
#include "shared/settingsprovider.h"
#include "shared/style.h"
#include "sx/sxglobal.h"
#include "ui/models/recentsmodel.h"
#include "ui/ui.h"

#include <wyndesktopapp/painting/wynstyle.h>
#include <wyndesktopapp/wynlogger.h>
#include <wyndesktopapp/wynupdatechecker.h>

#include <QFile>
#include <QPointer>
#include <QSettings>
#include <QUuid>

class Application::Private {
public:
    bool isSplashDestroyed = false;
    QStringList postponedPaths;
    QPointer<ActionsProvider> actionsProvider;
    QPointer<ActionsEnabler> actionsEnabler;
    QPointer<CursorsProvider> cursorsProvider;
    QPointer<ClipboardProvider> clipboardProvider;
    QPointer<DefaultsProvider> defaultsProvider;
    QList<QPointer<DocWrapper>> registeredDocWrappers;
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
    DebenuService::unload();
    SX::unload();
    if (!d->handedOver)
        removeDirRecursively(appDataLocation() + QStringLiteral("/tempdocs"));
    d.reset();
}

Application* Application::instance()
{
    return qobject_cast<Application*>(QCoreApplication::instance());
}

bool Application::init()
{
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
    if (!DebenuService::init()) {
        Errors::showError(Errors::InitAppFileNotFound, DebenuService::libraryPath(), QString());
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
    for (const QString& path : ownPaths) {
        QPointer<DocWrapper> doc = new DocWrapper(path, this);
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
    return {QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("svg"),
            QStringLiteral("bmp"), QStringLiteral("tif"), QStringLiteral("tiff")};
}

QString Application::imagesFileFilter()
{
    QString filter = QCoreApplication::translate("FileDialogs", "Image Files (*.png *.jpg *.jpeg)");
    if (filter.isEmpty())
        return filter;
    filter.insert(filter.size() - 1, QStringLiteral(" *.svg *.bmp *.tif *.tiff"));
    return filter;
}

QString Application::temporaryFilePath()
{
    QString id = QUuid::createUuid().toString();
    id = id.mid(1, id.size() - 2).remove(QLatin1Char('-'));
    return tempDocsFolder() + QLatin1Char('/') + id + QStringLiteral(".pdf");
}

QString Application::tempDocsFolder()
{
    const QString folder = appDataLocation() + QStringLiteral("/tempdocs");
    // Working copies may be decrypted: only the user may look in.
    if (ensureDirExists(folder))
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return folder;
}

void Application::setHandedOver()
{
    d->handedOver = true;
}
