/*
 * Creates the models and controllers of the user interface, shows its message boxes and dialogs,
 * and turns the button pressed into a small result code for the caller. Prompts that can be
 * reached from a worker thread first test onOtherThread() and, if needed, invoke themselves by
 * name on this object's thread with a blocking call. Application commands are deferred to the
 * event loop before they open anything. The service window has its own cycle: it is restored or
 * opened on demand, released when the main window closes, and its visibility is kept in the
 * settings between the two.
 */
#include "ui/ui.h"

#include "core/docproperties.h"
#include "core/docsecurity.h"
#include "core/docwrapper.h"
#include "metrics/metrics.h"
#include "shared/logging.h"
#include "shared/settingsprovider.h"
#include "ui/contextmenus/contextmenuprovider.h"
#include "ui/dialogs/aboutdialog.h"
#include "ui/dialogs/docpropertiesdialog.h"
#include "ui/dialogs/docsecuritydialog.h"
#include "ui/dialogs/passworddialog.h"
#include "ui/dialogs/settingsdialog.h"
#include "ui/fullscreencontroller.h"
#include "ui/progressdialog.h"
#include "ui/servicemodewindow.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/models/pagesizesmodel.h"
#include "ui/models/recentsmodel.h"
#include "ui/models/stampsmodel.h"
#include "ui/uihost.h"

#include <wyndesktopapp/style/wynstyle.h>
#include <wyndesktopapp/widgets/wynmessagebox.h>
#include <wyndesktopapp/wynapplication.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <algorithm>

namespace {

constexpr int RecentFilesMaxCount = 10;
// Written by onMainWindowClosed() and read by createMainWindow(). Changing the text makes a
// visibility stored earlier unreachable.
const char* const ServiceWindowVisibilityKey = "SettingsModeWindowVisibility";
// The maker's problem-report page, shown through translation so that each language may point to its own.
const char* const SupportLinkTarget = QT_TRANSLATE_NOOP("Dialog_LoadFileErrors", "https://wynfield.example/support");

// The prompts' texts, each in its translation context.
struct UpdateTexts {
    // The macro gives the struct a static tr() bound to the context named in its argument. That
    // name must match the translation files; the struct's own name plays no part in the lookup.
    Q_DECLARE_TR_FUNCTIONS(Dialog_UpdateAvailable)
};
struct LoadErrorTexts {
    Q_DECLARE_TR_FUNCTIONS(Dialog_LoadFileErrors)
};
struct SaveErrorTexts {
    Q_DECLARE_TR_FUNCTIONS(Dialog_SaveFileErrors)
};

struct ChangedOnDiskTexts {
    Q_DECLARE_TR_FUNCTIONS(Dialog_FileChangedOnDisk)
};

struct IncompleteFileTexts {
    Q_DECLARE_TR_FUNCTIONS(Dialog_IncompleteFile)
};

struct HardLinksTexts {
    Q_DECLARE_TR_FUNCTIONS(Dialog_HardLinks)
};

// Builds the path of a file in the application's configuration folder, falling back to Qt's
// standard location when the application names none. The folder is created on the way, as mkpath()
// accepts one that already exists.
QString configFilePath(const QString& name)
{
    QString folder = WynApplication::appConfigLocation();
    if (folder.isEmpty())
        folder = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    QDir().mkpath(folder);
    return folder + QLatin1Char('/') + name;
}

// Translated at each call and not stored, so the filter follows a change of language.
QString pdfFilter()
{
    return QCoreApplication::translate("FileDialogs", "PDF Files (*.pdf)");
}

QString supportLink(const QString& text)
{
    return WynUi::makeLink(LoadErrorTexts::tr(SupportLinkTarget), text, true);
}

// An address from outside put into an attribute of rich text: nothing in it may end the attribute.
QString attributeSafe(const QString& text)
{
    // toHtmlEscaped() covers the angle brackets, the ampersand and the double quote, but not the
    // apostrophe. The apostrophe must come second: replaced first, its "&#39;" would be escaped
    // again into "&amp;#39;".
    QString safe = text.toHtmlEscaped();
    safe.replace(QLatin1Char('\''), QStringLiteral("&#39;"));
    return safe;
}

} // namespace

// The plain pointers are set once in the constructor of Ui, with the Ui passed as parent, and are
// not deleted here. The service window is held by a QPointer, which turns null by itself when the
// window is destroyed.
class Ui::Private {
public:
    RecentsModel* recentsModel = nullptr;
    StampsModel* stampsModel = nullptr;
    ContextMenuProvider* contextMenuProvider = nullptr;
    FullscreenController* fullscreenController = nullptr;
    PageSizesModel* pageSizesModel = nullptr;
    PageOrientationsModel* pageOrientationsModel = nullptr;
    // Without parent; the facade deletes it.
    QPointer<ServiceModeWindow> serviceModeWindow;
};

Ui::Ui(QObject* parent)
    : WynUi(parent)
    , d(new Private)
{
    // Makes the callback type known to Qt's meta-type system under the same name that the password
    // prompts write in their Q_ARG.
    qRegisterMetaType<PasswordCheckFuncPtr>("PasswordCheckFuncPtr");
    // The core reaches the shared progress dialog without knowing the user interface.
    ProgressView::setInstanceProvider([]() -> ProgressView* { return ProgressDialog::instance(); });
    // The models are created here and not on first use, because translateUi() and the accessors
    // use them without a null check.
    d->recentsModel = new RecentsModel(configFilePath(QStringLiteral("recentslist.dat")), RecentFilesMaxCount, this);
    d->stampsModel = new StampsModel(configFilePath(QStringLiteral("stamps.dat")), this);
    d->contextMenuProvider = new ContextMenuProvider(this);
    d->fullscreenController = new FullscreenController(this);
    d->pageSizesModel = new PageSizesModel(this);
    d->pageOrientationsModel = new PageOrientationsModel(this);
    // The unit words are there from the start, not only after a change of language.
    d->pageSizesModel->retranslate();
}

Ui::~Ui()
{
    // Still here when the event loop ended before its deferred deletion: it saves its state now.
    delete d->serviceModeWindow.data();
    // The provider is set through a static function and would outlast this object, so it is
    // withdrawn here.
    ProgressView::setInstanceProvider(nullptr);
}

// The base class is translated first, then the models and menus that hold texts of their own. A
// new member with stored texts has to be added here, or it keeps the old language.
void Ui::translateUi()
{
    WynUi::translateUi();
    d->stampsModel->refreshAll();
    d->contextMenuProvider->translateUi();
    d->pageSizesModel->retranslate();
    d->pageOrientationsModel->retranslate();
}

WynWindow::ShadowRendererType Ui::defaultShadowRendererType() const
{
    return WynWindow::DWM_API;
}

void Ui::showUpdateAvailable(const QString& newVersion, const QString& newFeaturesUrl, const QString& downloadUrl)
{
    // The version and the addresses come from the update service: shown as text, never as markup.
    const QString message =
        UpdateTexts::tr("New version of the program is available: <b>%1</b>.").arg(newVersion.toHtmlEscaped())
        + QStringLiteral("<br>") + UpdateTexts::tr("Read about") + QLatin1Char(' ')
        + makeLink(attributeSafe(newFeaturesUrl), UpdateTexts::tr("new features"), false);
    // Buttons are counted from 1 in the order they are passed, so 2 is DOWNLOAD. CANCEL, or any
    // other result, opens nothing.
    const int result = messageBox(message, UpdateTexts::tr("Update available!"), NoIcon, UpdateTexts::tr("CANCEL"),
                                  UpdateTexts::tr("DOWNLOAD"));
    if (result == 2)
        openLinkInSuitableApp(downloadUrl);
}

QString Ui::infoIconPath() const
{
    return QStringLiteral(":/_/message-info.png");
}

QString Ui::questionIconPath() const
{
    return QStringLiteral(":/_/message-question.png");
}

QString Ui::alertIconPath() const
{
    return QStringLiteral(":/_/message-alert.png");
}

// Makes the main window and, in maintenance mode, brings back the service window if it was visible
// at the last close. The host and the settings are both checked for null, and without either the
// main window comes alone.
WynWindow* Ui::createMainWindow()
{
    auto* window = new MainWindow;
    connect(window, &MainWindow::closed, this, &Ui::onMainWindowClosed);
    UiHost* host = UiHost::instance();
    SettingsProvider* settings = SettingsProvider::instance();
    if (host && host->maintenanceModeState() && settings
        && settings->value(QLatin1String(ServiceWindowVisibilityKey)).toBool())
        showServiceModeWindow();
    return window;
}

// Sets only a minimum width, taken through the style's metric(), so a longer text can still widen
// the box. Without a box or a style nothing changes.
void Ui::polishMessageBox(WynMessageBox* box)
{
    if (box && style())
        box->setMinimumWidth(style()->metric(1000));
}

RecentsModel* Ui::recentsModel() const
{
    return d->recentsModel;
}

StampsModel* Ui::stampsModel() const
{
    return d->stampsModel;
}

ContextMenuProvider* Ui::contextMenuProvider() const
{
    return d->contextMenuProvider;
}

FullscreenController* Ui::fullscreenController() const
{
    return d->fullscreenController;
}

PageSizesModel* Ui::pageSizesModel() const
{
    return d->pageSizesModel;
}

PageOrientationsModel* Ui::pageOrientationsModel() const
{
    return d->pageOrientationsModel;
}

ServiceModeWindow* Ui::serviceModeWindow() const
{
    return d->serviceModeWindow;
}

// An empty set gives an empty string.
QString Ui::pageNumbersText(const QSet<uint>& pages)
{
    // A QSet has no defined order, so the pages are sorted as numbers before they become text;
    // sorted as strings, 10 would come before 2.
    QList<uint> sorted = pages.values();
    std::sort(sorted.begin(), sorted.end());
    QStringList numbers;
    numbers.reserve(sorted.size());
    // Widened to 64 bits before adding 1: the largest uint, 4294967295, becomes 4294967296 and
    // does not wrap to 0.
    for (uint page : qAsConst(sorted))
        numbers << QString::number(qulonglong(page) + 1);
    return numbers.join(QStringLiteral(", "));
}

void Ui::showLoadFileErrors(const QSet<uint>& pages)
{
    // The message is rich text, with line breaks and a link as markup. Only page numbers and
    // translated texts go into it, so nothing needs escaping.
    const QString message =
        LoadErrorTexts::tr("There are errors detected while loading content on pages: %1.").arg(pageNumbersText(pages))
        + QStringLiteral("<br><br>") + LoadErrorTexts::tr("Content editing for these pages is disabled.")
        + QStringLiteral("<br><br>")
        + LoadErrorTexts::tr("Please help us fix this probelm, contact %1.")
              .arg(supportLink(LoadErrorTexts::tr("support team")));
    messageBox(message, QString(), Alert, LoadErrorTexts::tr("OK"));
}

void Ui::showLoadFilePagesMissing(int pages, int filePages)
{
    // The arg() calls fill the lowest marker first, so the order is pages, then filePages: 7 and
    // 10 read "Only 7 of the 10 pages".
    const QString message =
        LoadErrorTexts::tr("Only %1 of the %2 pages of this file could be read: the file is damaged.").arg(pages).arg(filePages)
        + QStringLiteral("<br><br>")
        + LoadErrorTexts::tr("Saving over the file would lose the pages that could not be read. Save the document under "
                             "another name to keep it.");
    messageBox(message, QString(), Alert, LoadErrorTexts::tr("OK"));
}

void Ui::showLoadFileRepaired()
{
    const QString message = LoadErrorTexts::tr("This file was damaged and has been repaired.") + QStringLiteral("<br><br>")
                            + LoadErrorTexts::tr("All of it could be read. Saving writes the repaired file.");
    messageBox(message, QString(), Info, LoadErrorTexts::tr("OK"));
}

// Returns 1 to replace the existing file, 2 to choose a new name, and 0 when no choice was offered
// or made. Callers must treat 0 as no decision, not as consent.
int Ui::showSaveFileErrors(const QSet<uint>& pages, bool offerChoice)
{
    const QString text1 = SaveErrorTexts::tr("There are errors detected while applying changes on pages: %1. There is "
                                             "a chance that the saved file is corrupt.")
                              .arg(pageNumbersText(pages));
    const QString help =
        SaveErrorTexts::tr("Help us fix this probelm, contact %1").arg(supportLink(SaveErrorTexts::tr("support team")));
    // With a single OK button there is nothing to choose, so the box's own result is dropped.
    if (!offerChoice) {
        messageBox(text1 + QStringLiteral("<br><br>") + help, QString(), Alert, SaveErrorTexts::tr("OK"));
        return 0;
    }
    const QString message =
        text1 + QStringLiteral("<br><br>")
        + SaveErrorTexts::tr("To prevent data loss we strongly recommend you to select unique file name!")
        + QStringLiteral("<br><br>") + help;
    const int result = messageBox(message, QString(), Alert, SaveErrorTexts::tr("REPLACE EXISTING"),
                                  SaveErrorTexts::tr("SELECT NEW FILE NAME"));
    // Closing the box without a button must not pass for an answer: anything but the two known
    // buttons becomes 0.
    return result == 1 || result == 2 ? result : 0;
}

// Returns 1 to overwrite, 2 to save under another name, 0 to cancel.
int Ui::askFileChangedOnDisk(const QString& path)
{
    // The blocking call waits until this object's thread has shown the box, so that thread must be
    // running its event loop. The test comes first because a blocking queued call to one's own
    // thread would deadlock. result starts at 0, so a call that could not be made counts as
    // cancel. The method is looked up by its name and argument types, which must match the
    // Q_INVOKABLE declaration.
    if (onOtherThread()) {
        int result = 0;
        QMetaObject::invokeMethod(this, "askFileChangedOnDisk", Qt::BlockingQueuedConnection, Q_RETURN_ARG(int, result),
                                  Q_ARG(QString, path));
        return result;
    }
    const QString text = ChangedOnDiskTexts::tr("\"%1\" was changed by another program since it was opened here. "
                                                "Saving over it loses that program's version.")
                             .arg(path);
    // A path may contain characters such as & or <, so the whole text goes through plainText(),
    // unlike the messages above that are built as markup.
    const int result = messageBox(plainText(text), ChangedOnDiskTexts::tr("File changed on disk"), Alert,
                                  ChangedOnDiskTexts::tr("OVERWRITE"), ChangedOnDiskTexts::tr("SAVE AS"),
                                  ChangedOnDiskTexts::tr("CANCEL"));
    // CANCEL is the third button; it and a closed box both come back as 0.
    return result == 1 || result == 2 ? result : 0;
}

int Ui::askSeparateHardLinks(const QString& path, int otherLinks)
{
    if (onOtherThread()) {
        int result = 0;
        QMetaObject::invokeMethod(this, "askSeparateHardLinks", Qt::BlockingQueuedConnection, Q_RETURN_ARG(int, result),
                                  Q_ARG(QString, path), Q_ARG(int, otherLinks));
        return result;
    }
    // tr() itself replaces %n with otherLinks and picks the plural form; arg() then fills %1 with
    // the path.
    const QString text = HardLinksTexts::tr("\"%1\" has %n other name(s) (hard links) in the file system. Saving "
                                            "gives it a file of its own: the other names keep the version they show now.",
                                            nullptr, otherLinks)
                             .arg(path);
    const int result = messageBox(plainText(text), HardLinksTexts::tr("File with other names"), Question,
                                  HardLinksTexts::tr("CANCEL"), HardLinksTexts::tr("SAVE"));
    // Here CANCEL stands first, so SAVE is button 2 and is translated to 1. The result is 1 to go
    // on and 0 for everything else.
    return result == 2 ? 1 : 0;
}

// Offers no way to overwrite: the result is 2 to save under another name or 0 to cancel, never 1.
int Ui::askSaveOverIncompleteFile(const QString& path, int pages, int filePages)
{
    if (onOtherThread()) {
        int result = 0;
        QMetaObject::invokeMethod(this, "askSaveOverIncompleteFile", Qt::BlockingQueuedConnection,
                                  Q_RETURN_ARG(int, result), Q_ARG(QString, path), Q_ARG(int, pages), Q_ARG(int, filePages));
        return result;
    }
    QString text = IncompleteFileTexts::tr("\"%1\" is damaged: not all of it could be read.").arg(path);
    // A file can be damaged with its page count intact. With 8 of 10 pages read the sentence is
    // added; with 10 of 10 it would contradict itself and is left out.
    if (filePages > pages)
        text += QLatin1Char(' ')
                + IncompleteFileTexts::tr("Only %1 of its %2 pages could be read.").arg(pages).arg(filePages);
    // Line feeds and not <br>, because this text is shown through plainText().
    text += QStringLiteral("\n\n")
            + IncompleteFileTexts::tr("Saving over it would lose what could not be read. Save the document under "
                                      "another name; the file stays as it is.");
    const int result = messageBox(plainText(text), IncompleteFileTexts::tr("File not read whole"), Alert,
                                  IncompleteFileTexts::tr("SAVE AS"), IncompleteFileTexts::tr("CANCEL"));
    // SAVE AS is button 1 here but is returned as 2, the code that askFileChangedOnDisk() uses for
    // the same choice.
    return result == 1 ? 2 : 0;
}

// Compares with the thread this object belongs to, which is where its queued calls are carried
// out.
bool Ui::onOtherThread() const
{
    return QThread::currentThread() != thread();
}

QString Ui::getOpenImagesFileName(const QString& title, const QString& filter)
{
    if (onOtherThread()) {
        QString result;
        QMetaObject::invokeMethod(this, "getOpenImagesFileName", Qt::BlockingQueuedConnection,
                                  Q_RETURN_ARG(QString, result), Q_ARG(QString, title), Q_ARG(QString, filter));
        return result;
    }
    // value(0) gives an empty string when the list is empty, so a cancelled dialog needs no
    // separate test.
    return chooseImages(false, title, filter).value(0);
}

QStringList Ui::getOpenImagesFileNames(const QString& title, const QString& filter)
{
    if (onOtherThread()) {
        QStringList result;
        QMetaObject::invokeMethod(this, "getOpenImagesFileNames", Qt::BlockingQueuedConnection,
                                  Q_RETURN_ARG(QStringList, result), Q_ARG(QString, title), Q_ARG(QString, filter));
        return result;
    }
    return chooseImages(true, title, filter);
}

// Common part of the two image prompts. It has no thread check of its own: both callers have
// already moved to this object's thread.
QStringList Ui::chooseImages(bool multiple, const QString& title, const QString& filter)
{
    SettingsProvider* settings = SettingsProvider::instance();
    FileDialogRequest request;
    request.kind = multiple ? FileDialogRequest::OpenFiles : FileDialogRequest::OpenFile;
    request.title = title;
    request.startPath = settings ? settings->get_lastOpenImageFilePath() : QString();
    request.filter = normalizeFileFilter(filter);
    QStringList chosen = runFileDialog(request);
    // Empty entries are dropped first, so that isEmpty() below really means that nothing was
    // chosen.
    chosen.removeAll(QString());
    // Only a real choice moves the remembered folder; a cancel leaves it alone. Choosing
    // "/a/b/c.png" stores "/a/b", where the next image dialog starts.
    if (!chosen.isEmpty() && settings)
        settings->set_lastOpenImageFilePath(QFileInfo(chosen.first()).absolutePath());
    return chosen;
}

QStringList Ui::getOpenPdfFileNames()
{
    return getOpenFileNames(QCoreApplication::translate("FileDialogs", "Open PDF file(s)..."), pdfFilter());
}

QString Ui::getAppendPdfFileName()
{
    return getOpenFileName(QCoreApplication::translate("FileDialogs", "Append PDF file..."), pdfFilter());
}

// The empty function stands for no refusal test.
QString Ui::getSavePdfFileName(const QString& docTitle)
{
    return getSavePdfFileName(docTitle, {});
}

QString Ui::getSavePdfFileName(const QString& docTitle, const std::function<bool(const QString&)>& refuse)
{
    // The document's own name is offered (a new document's title with the suffix).
    QString candidate = docTitle;
    // The suffix is compared without regard to case: "Report.PDF" stays, "report" becomes
    // "report.pdf", and "v1.2", whose suffix is "2", becomes "v1.2.pdf". An empty title stays
    // empty and does not turn into a bare ".pdf".
    if (!candidate.isEmpty() && QFileInfo(candidate).suffix().compare(QLatin1String("pdf"), Qt::CaseInsensitive) != 0)
        candidate += QStringLiteral(".pdf");
    // The caption shows the title as it was given; only the proposed file name carries the added
    // suffix.
    return getSaveFileName(QCoreApplication::translate("FileDialogs", "Save PDF file \"%1\" as...").arg(docTitle),
                           pdfFilter(), candidate, refuse);
}

void Ui::askUserPass(const QString& fileName, PasswordCheckFuncPtr userCheckFunc)
{
    if (onOtherThread()) {
        // The caller is held until the prompt is over, so whatever the callback refers to on the
        // caller's side stays in place meanwhile.
        QMetaObject::invokeMethod(this, "askUserPass", Qt::BlockingQueuedConnection, Q_ARG(QString, fileName),
                                  Q_ARG(PasswordCheckFuncPtr, userCheckFunc));
        return;
    }
    // The dialog is a temporary that is destroyed at the end of this statement, so nothing may
    // keep a pointer to it.
    PasswordDialog(mainWindow()).askUserPass(fileName, userCheckFunc);
}

void Ui::askOwnerPass(const QString& fileName, PasswordCheckFuncPtr ownerCheckFunc, bool canSkip)
{
    if (onOtherThread()) {
        QMetaObject::invokeMethod(this, "askOwnerPass", Qt::BlockingQueuedConnection, Q_ARG(QString, fileName),
                                  Q_ARG(PasswordCheckFuncPtr, ownerCheckFunc), Q_ARG(bool, canSkip));
        return;
    }
    PasswordDialog(mainWindow()).askOwnerPass(fileName, ownerCheckFunc, canSkip);
}

void Ui::askUserAndOwnerPass(const QString& fileName, PasswordCheckFuncPtr userCheckFunc,
                             PasswordCheckFuncPtr ownerCheckFunc)
{
    // Both callbacks cross to the other thread in one call and are served by a single dialog.
    if (onOtherThread()) {
        QMetaObject::invokeMethod(this, "askUserAndOwnerPass", Qt::BlockingQueuedConnection,
                                  Q_ARG(QString, fileName), Q_ARG(PasswordCheckFuncPtr, userCheckFunc),
                                  Q_ARG(PasswordCheckFuncPtr, ownerCheckFunc));
        return;
    }
    PasswordDialog(mainWindow()).askUserAndOwnerPass(fileName, userCheckFunc, ownerCheckFunc);
}

// Each command is posted with a zero timer and this object as context, so it is dropped if the Ui
// is destroyed before the event loop reaches it.
void Ui::onActionTriggered(Enums::ActionType actionType, QVariant userData)
{
    Q_UNUSED(userData)
    // The document dialogs belong to the main window, which follows its own document.
    switch (actionType) {
    case Enums::Settings_Show:
        QTimer::singleShot(0, this, &Ui::showSettingsDialog);
        break;
    case Enums::Help_ShowHelp:
        QTimer::singleShot(0, this, [this] {
            if (auto* app = WynApplication::instance())
                openLinkInSuitableApp(app->helpUrl());
        });
        break;
    case Enums::Help_About:
        QTimer::singleShot(0, this, &Ui::showAbout);
        break;
    case Enums::Settings_ShowServiceWindow:
        QTimer::singleShot(0, this, &Ui::showServiceModeWindow);
        break;
    // Other action types are not handled here and pass without effect.
    default:
        break;
    }
}

// If no service window exists, the stored visibility is left as it was.
void Ui::onMainWindowClosed()
{
    if (!d->serviceModeWindow)
        return;
    // Read before the window is released. deleteLater() only schedules the deletion, and the
    // destructor of Ui covers the case where the event loop ends first.
    const bool visible = d->serviceModeWindow->isVisible();
    d->serviceModeWindow->deleteLater();
    if (SettingsProvider* settings = SettingsProvider::instance())
        settings->setValue(QLatin1String(ServiceWindowVisibilityKey), visible);
}

void Ui::showSettingsDialog()
{
    // Deletes itself when closed.
    (new SettingsDialog(mainWindow()))->exec();
}

void Ui::showDocPropertiesDialog(DocWrapper* doc)
{
    if (!doc || !doc->docProperties())
        return;
    // exec() runs its own event loop, in which the document can be destroyed; the QPointer then
    // turns null and the result is discarded.
    QPointer<DocWrapper> guarded(doc);
    DocPropertiesDialog dialog(mainWindow());
    dialog.setDocPropertiesStruct(doc->docProperties()->getDocPropertiesStruct());
    // A document without a security object shows the default record, so the dialog always has one
    // to display.
    if (DocSecurity* security = doc->docSecurity())
        dialog.setDocSecurityStruct(security->getDocSecurityStruct());
    else
        dialog.setDocSecurityStruct(DocSecurityStruct());
    // The document may have been closed while the dialog was open.
    if (dialog.exec() == 1 && guarded && guarded->docProperties()) {
        // The properties object is fetched again and not kept from before the dialog, because it
        // too may have changed meanwhile.
        guarded->docProperties()->setDocPropertiesStruct(dialog.docPropertiesStruct());
        MetricSender::sendIntMetric(QStringLiteral("props"), 1);
    }
}

void Ui::showDocSecurityDialog(DocWrapper* doc)
{
    DocSecurity* security = doc ? doc->docSecurity() : nullptr;
    // The dialog does not open unless checkModifyUnlocked() agrees, so the current passwords
    // cannot be replaced without passing that check.
    if (!security || !security->checkModifyUnlocked())
        return;
    // Guards the security object itself, as that is what gets written after the dialog.
    QPointer<DocSecurity> guarded(security);
    DocSecurityDialog dialog(mainWindow());
    dialog.setDocSecurityStruct(security->getDocSecurityStruct());
    if (dialog.exec() != 1 || !guarded)
        return;
    const DocSecurityStruct record = dialog.docSecurityStruct();
    guarded->setDocSecurityStruct(record);
    // Two bits: 1 for a read password, 2 for a modify password. Both give 3, none gives 0. Only
    // this number is sent, not the passwords.
    const int kind = (record.hasReadPassword ? 1 : 0) | (record.hasModifyPassword ? 2 : 0);
    MetricSender::sendMetric(QStringLiteral("protect"), QString::number(kind), QString());
}

void Ui::showServiceModeWindow()
{
    // The QPointer is null before the first use and again after a deletion, so both cases lead to
    // a fresh window.
    if (!d->serviceModeWindow)
        d->serviceModeWindow = new ServiceModeWindow;
    d->serviceModeWindow->show();
}

void Ui::showAbout()
{
    AboutDialog dialog(mainWindow());
    // Called by hand because this box is created directly here and not through messageBox().
    polishMessageBox(&dialog);
    dialog.exec();
}
