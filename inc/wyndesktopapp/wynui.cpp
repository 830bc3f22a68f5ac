/*
 * Shows message boxes, text-input boxes and file dialogs, and opens links and folders in other
 * programs, with replaceable functions in front of the real facilities. A box request runs through
 * createBox, addButtons and runBox; a file request runs through chooseFiles, which cleans the
 * filter, calls runFileDialog and stores the folder for the next dialog. Both kinds pass reissued
 * first, so their widgets are built on the object's own thread. The replaceable functions sit in
 * process-wide slots read at the moment of use; the style factory is read in the constructor, so
 * it must be set before the object is made.
 */
#include "wynui.h"

#include "animators/wynstylelookup.h"
#include "style/wynstyle.h"
#include "widgets/wynbutton.h"
#include "widgets/wynlabel.h"
#include "widgets/wynlineedit.h"
#include "widgets/wynmessagebox.h"
#include "widgets/wynsplash.h"
#include "wynlogger.h"
#include "wynnotificationmanager.h"
#include "wynsettings.h"
#include "wynsingleapplication.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QMutex>
#include <QMutexLocker>
#include <QRegExpValidator>
#include <QScrollerProperties>
#include <QSplashScreen>
#include <QStandardPaths>
#include <QTextDocument>
#include <QThread>
#include <QUrl>


namespace {

// When this time passes without a reply, QtDBus finishes the call with an error, so the waiting
// answer gets false and the caller can fall back to opening the folder.
const int ShowItemsTimeoutMs = 10000;
// Windows' "no application associated", the code the callers of shellExecuteFailed know.
const int NoAssociationCode = 31;

// The QPointer clears itself when the object dies, so the next WynUi constructed after that takes
// the place. One made while the first still lives does not replace it.
QPointer<WynUi>& firstInstance()
{
    static QPointer<WynUi> ui;
    return ui;
}

// One slot per type T, built on first use, so a setter may run before main without depending on
// the order of static initialization. The slots are told apart by the wrapper structs below, not
// by the function signature: two hooks with equal signatures would still not share a slot.
template <class T>
T& hook()
{
    static T value;
    return value;
}

struct InstanceProvider {
    std::function<WynUi*()> f;
};
struct StyleFactory {
    std::function<WynStyle*()> f;
};
struct SettingsProvider {
    std::function<WynSettings*()> f;
};
struct DialogExecHook {
    std::function<int(WynMessageBox*)> f;
};
struct FileDialogHook {
    std::function<QStringList(const WynUi::FileDialogRequest&)> f;
};
struct OpenUrlHandler {
    std::function<bool(const QUrl&)> f;
};
struct ShowItemsHook {
    WynUi::ShowItemsHandler f;
};

// Null both when no provider is set and when the provider has nothing to give, so callers test the
// pointer before use.
WynSettings* settings()
{
    const auto& provider = hook<SettingsProvider>().f;
    return provider ? provider() : nullptr;
}

// The program's style once it exists, else the framework's own tables.
const WynStyle& theme(const WynStyle* own)
{
    return own ? *own : WynStyleLookup::theme();
}

// Decides whether the default button may be pressed with an empty field. ReadOnlyTextInput is not
// among the accepting types, so it is treated like the two NotEmpty ones.
bool acceptsEmptyText(WynUi::TextInputType type)
{
    return type == WynUi::AnyTextInput || type == WynUi::PasswordTextInput;
}

// Returns whether the request went out, not whether the file was shown: false means no session
// bus, and answer is then not called. A file manager that is missing or fails is reported later
// through answer(false).
bool defaultShowItems(const QString& fileUri, std::function<void(bool)> answer, QObject* context)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    const QString name = QStringLiteral("org.freedesktop.FileManager1");
    QDBusMessage call =
        QDBusMessage::createMethodCall(name, QStringLiteral("/org/freedesktop/FileManager1"), name,
                                       QStringLiteral("ShowItems"));
    // ShowItems takes a list of URIs and a startup ID, hence the list around the single file.
    call << QStringList{fileUri} << QString();
    // The context is both parent of the watcher and receiver of its signal. If it is destroyed
    // first, the watcher goes with it and answer does not run, so the callback cannot outlive the
    // context.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, ShowItemsTimeoutMs), context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context,
                     [watcher, answer = std::move(answer)] {
                         // The watcher is still emitting its signal here, so it is deleted later
                         // from the event loop; that also keeps error() readable below.
                         watcher->deleteLater();
                         if (watcher->isError())
                             qCWarning(lcApplication) << "FileManager1.ShowItems failed:" << watcher->error().name()
                                                      << watcher->error().message();
                         answer(!watcher->isError());
                     });
    return true;
}

} // namespace

// The objects are held by QPointer because others can delete them: QApplication owns the style,
// and a window or manager may go before this object. Readers must therefore expect null.
class WynUi::Private {
public:
    QPointer<WynWindow> mainWindow;
    bool uiLocked = false;
    QMutex mainWindowMutex;
    QPointer<WynStyle> style;
    QPointer<WynNotificationManager> notificationManager;
};

// Order matters here: the style must exist before the application font can be taken from it. A
// factory that returns null leaves the application's style and font untouched, and later boxes
// take their controls from WynStyleLookup.
WynUi::WynUi(QObject* parent)
    : QObject(parent)
    , d(new Private)
{
    if (!firstInstance())
        firstInstance() = this;

    qCDebug(lcUi) << "Create style";
    if (!d->style) {
        const auto& factory = hook<StyleFactory>().f;
        d->style = factory ? factory() : new WynStyle;
    }
    qCDebug(lcUi) << "Apply style into qApp";
    // QApplication takes the style over; parenting it to this object would leave the application
    // with a deleted style once the UI object goes first.
    if (d->style)
        QApplication::setStyle(d->style);

    qCDebug(lcUi) << "Request for default app font";
    if (d->style)
        QApplication::setFont(d->style->font(WynStyle::Regular, 1, false));
    qCDebug(lcUi) << "Default app font was changed to" << QApplication::font();

    QApplication::setEffectEnabled(Qt::UI_AnimateCombo, false);
    QApplication::setEffectEnabled(Qt::UI_AnimateTooltip, false);
    QApplication::setEffectEnabled(Qt::UI_FadeTooltip, true);

    qRegisterMetaType<QScrollerProperties::OvershootPolicy>("QScrollerProperties::OvershootPolicy");
    QScrollerProperties scroller;
    scroller.setScrollMetric(QScrollerProperties::HorizontalOvershootPolicy,
                             QVariant::fromValue(QScrollerProperties::OvershootAlwaysOff));
    scroller.setScrollMetric(QScrollerProperties::VerticalOvershootPolicy,
                             QVariant::fromValue(QScrollerProperties::OvershootAlwaysOff));
    QScrollerProperties::setDefaultScrollerProperties(scroller);

    // The splash and the windows ask these before anything else knows the UI services.
    WynSplashHost::instance()->mainWindow = [] { return instance() ? instance()->mainWindow() : nullptr; };
    // The two window providers look up instance() at call time instead of capturing this, so they
    // hold no pointer to an object that may be gone. This connection ends by itself with either
    // side.
    connect(this, &WynUi::mainWindowCreated, WynSplashHost::instance(), &WynSplashHost::mainWindowCreated);
    WynWindow::setMainWindowProvider(
        []() -> QWidget* { return instance() ? instance()->mainWindow() : nullptr; });
}

// The main window is deleted in the body, while d still exists, because its teardown may still ask
// this object for things. If the window was already destroyed elsewhere, the QPointer is null and
// nothing is deleted twice.
WynUi::~WynUi()
{
    if (d->mainWindow) {
        delete d->mainWindow.data();
        d->mainWindow = nullptr;
    }
}

// A provider that is set has the last word: if it returns null, the result is null, without
// falling back to the first object.
WynUi* WynUi::instance()
{
    const auto& provider = hook<InstanceProvider>().f;
    return provider ? provider() : firstInstance().data();
}

void WynUi::setInstanceProvider(std::function<WynUi*()> provider)
{
    hook<InstanceProvider>().f = std::move(provider);
}

void WynUi::setStyleFactory(std::function<WynStyle*()> factory)
{
    hook<StyleFactory>().f = std::move(factory);
}

void WynUi::setSettingsProvider(std::function<WynSettings*()> provider)
{
    hook<SettingsProvider>().f = std::move(provider);
}

void WynUi::setDialogExecHook(std::function<int(WynMessageBox*)> execHook)
{
    hook<DialogExecHook>().f = std::move(execHook);
}

void WynUi::setFileDialogHook(std::function<QStringList(const FileDialogRequest&)> dialogHook)
{
    hook<FileDialogHook>().f = std::move(dialogHook);
}

void WynUi::setOpenUrlHandler(std::function<bool(const QUrl&)> handler)
{
    hook<OpenUrlHandler>().f = std::move(handler);
}

void WynUi::setShowItemsHandler(ShowItemsHandler handler)
{
    hook<ShowItemsHook>().f = std::move(handler);
}

// Reaches top-level WynWindow objects; other top-level widgets are passed over, and whatever lies
// inside a window is left to that window's own translateUi.
void WynUi::translateUi()
{
    qCDebug(lcTranslator) << "Retranslate WynUi (call topLevelWidgets->translateUi)";
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* window = qobject_cast<WynWindow*>(widget))
            window->translateUi();
}

bool WynUi::openLink(const QString& link)
{
    return openLinkInSuitableApp(link);
}

QString WynUi::infoIconPath() const
{
    return QStringLiteral(":/wynui/subcontrols/Message_Info.png");
}

QString WynUi::questionIconPath() const
{
    return QStringLiteral(":/wynui/subcontrols/Message_Question.png");
}

QString WynUi::alertIconPath() const
{
    return QStringLiteral(":/wynui/subcontrols/Message_Alert.png");
}

// The extension is expected with its leading dot: mid(1) drops the first character, so ".pdf" is
// shown as "PDF" but "pdf" would become "DF". NO is button 1 and YES is button 2, so both NO and
// closing the box (0) give false.
bool WynUi::askRegisterAsDefaultApp(const QString& extension, const QString& appName, bool* alwaysCheck)
{
    const QString shown = extension.mid(1).toUpper();
    // Both values go into one arg call, which fills the markers in a single pass. With chained
    // calls, a "%2" inside the application name would be taken for the second marker.
    const QString text =
        QCoreApplication::translate("Dialog_RegisterAppAsDefault",
                                    "%1 is not currently your default app to process \"%2\" files. Would you like to "
                                    "make it default?")
            .arg(appName, shown);
    const int result =
        messageBox(plainText(text), QString(), Question, QCoreApplication::translate("Dialog_RegisterAppAsDefault", "NO"),
                   QCoreApplication::translate("Dialog_RegisterAppAsDefault", "YES"), QString(), alwaysCheck,
                   QCoreApplication::translate("Dialog_RegisterAppAsDefault", "Always perform this check when starting."));
    return result == 2;
}

void WynUi::showNotDefaultAppNotice(const QString& extension, const QString& appName, const QString& helpUrl,
                                    bool* alwaysCheck)
{
    const QString shown = extension.mid(1).toUpper();
    const QString text = QCoreApplication::translate("Dialog_RegisterAppAsDefault_Win8+",
                                                     "%1 is not currently your default app to process \"%2\" files.")
                             .arg(appName, shown);
    const int result = messageBox(
        plainText(text), QString(), Info, QCoreApplication::translate("Dialog_RegisterAppAsDefault_Win8+", "LEARN MORE"),
        QCoreApplication::translate("Dialog_RegisterAppAsDefault_Win8+", "OK"), QString(), alwaysCheck,
        QCoreApplication::translate("Dialog_RegisterAppAsDefault_Win8+", "Always perform this check when starting."));
    // LEARN MORE is the first button. OK gives 2 and closing the box gives 0, and neither opens
    // the help page.
    if (result == 1)
        openLinkInSuitableApp(helpUrl);
}

void WynUi::polishMessageBox(WynMessageBox*)
{
}

// setOverrideCursor pushes onto a stack, so the flag makes sure one push is matched by one pop.
// Two calls to lockUi followed by one unlockUi leave the normal cursor.
void WynUi::lockUi()
{
    if (d->uiLocked)
        return;
    d->uiLocked = true;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    qCDebug(lcApplication) << "UI is locked";
}

void WynUi::unlockUi()
{
    if (!d->uiLocked)
        return;
    d->uiLocked = false;
    qCDebug(lcApplication) << "UI is unlocked";
    QApplication::restoreOverrideCursor();
}

bool WynUi::isUiLocked() const
{
    return d->uiLocked;
}

// The public dialog methods call this with a lambda that calls the same method again. On the
// second pass the thread matches, false comes back and the real work runs, so there is no endless
// loop. The check is also needed because a blocking queued call to one's own thread would
// deadlock. The thread of this object must be running an event loop, or the caller keeps waiting.
bool WynUi::reissued(const std::function<void()>& call)
{
    if (QThread::currentThread() == thread())
        return false;
    // The caller sleeps until the GUI thread is done, which keeps its arguments alive.
    QMetaObject::invokeMethod(this, call, Qt::BlockingQueuedConnection);
    return true;
}

// An initial folder given by the caller is passed on as it stands, without the existence check
// startFolder makes. A cancelled dialog gives an empty list, from which value(0) makes an empty
// string.
QString WynUi::getExistingDirectory(const QString& title, const QString& initialFolderPath)
{
    QString result;
    if (!reissued([&] { result = getExistingDirectory(title, initialFolderPath); }))
        result = chooseFiles(FileDialogRequest::ExistingDirectory, title,
                             initialFolderPath.isEmpty() ? startFolder() : initialFolderPath, QString(),
                             QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks)
                     .value(0);
    return result;
}

QString WynUi::getSaveFileName(const QString& title, const QString& filter, const QString& candidateName)
{
    return getSaveFileName(title, filter, candidateName, {});
}

QString WynUi::getSaveFileName(const QString& title, const QString& filter, const QString& candidateName,
                               const std::function<bool(const QString&)>& refuse)
{
    QString result;
    if (!reissued([&] { result = getSaveFileName(title, filter, candidateName, refuse); })) {
        QString start = startFolder();
        if (!candidateName.isEmpty())
            start += QDir::separator() + candidateName;
        result = chooseFiles(FileDialogRequest::SaveFile, title, start, filter, QFileDialog::Options(), refuse).value(0);
        // A name typed without a suffix gets the filter's, as the dialog gives it.
        const QString suffix = defaultSuffix(normalizeFileFilter(filter));
        // Covers names that did not get a suffix in the dialog, such as those from a file-dialog
        // hook. With "PDF Files (*.pdf)", "report" becomes "report.pdf", while "report.v2" stays
        // because "v2" already counts as a suffix. An empty result means cancelled and must stay
        // empty, and an existing folder is not renamed.
        if (!result.isEmpty() && !suffix.isEmpty() && QFileInfo(result).suffix().isEmpty()
            && !QFileInfo(result).isDir())
            result += QLatin1Char('.') + suffix;
    }
    return result;
}

QString WynUi::getOpenFileName(const QString& title, const QString& filter)
{
    QString result;
    if (!reissued([&] { result = getOpenFileName(title, filter); }))
        result = chooseFiles(FileDialogRequest::OpenFile, title, startFolder(), filter).value(0);
    return result;
}

QStringList WynUi::getOpenFileNames(const QString& title, const QString& filter)
{
    QStringList result;
    if (!reissued([&] { result = getOpenFileNames(title, filter); }))
        result = chooseFiles(FileDialogRequest::OpenFiles, title, startFolder(), filter);
    return result;
}

// Common path of the four file methods. The filter is normalized before it reaches the dialog or
// the hook, so both see ASCII parentheses. A cancelled dialog yields an empty path, which
// rememberFolderOf ignores, so the stored folder survives.
QStringList WynUi::chooseFiles(FileDialogRequest::Kind kind, const QString& title, const QString& startPath,
                               const QString& filter, QFileDialog::Options options,
                               const std::function<bool(const QString&)>& refuse)
{
    FileDialogRequest request;
    request.kind = kind;
    request.title = title;
    request.startPath = startPath;
    request.filter = normalizeFileFilter(filter);
    request.options = options;
    request.refuse = refuse;
    const QStringList result = runFileDialog(request);
    rememberFolderOf(result.value(0));
    return result;
}

QStringList WynUi::runFileDialog(FileDialogRequest request)
{
    // Filled in before the hook is asked, so a hook sees the same parent as a real dialog would.
    // The request is a copy, and the caller's own stays unchanged.
    request.parent = QApplication::activeWindow();
    if (const auto& dialogHook = hook<FileDialogHook>().f)
        return dialogHook(request);
    switch (request.kind) {
    case FileDialogRequest::ExistingDirectory: {
        const QString dir =
            QFileDialog::getExistingDirectory(request.parent, request.title, request.startPath, request.options);
        return dir.isEmpty() ? QStringList() : QStringList{dir};
    }
    case FileDialogRequest::OpenFile: {
        const QString file = QFileDialog::getOpenFileName(request.parent, request.title, request.startPath,
                                                          request.filter, nullptr, request.options);
        return file.isEmpty() ? QStringList() : QStringList{file};
    }
    case FileDialogRequest::OpenFiles:
        return QFileDialog::getOpenFileNames(request.parent, request.title, request.startPath, request.filter,
                                             nullptr, request.options);
    case FileDialogRequest::SaveFile: {
        // The dialog itself adds the filter's suffix to a bare name, so that it asks before replacing
        // the file of that full name.
        QFileDialog dialog(request.parent, request.title, request.startPath, request.filter);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        // A name the caller turns down is turned down before any question about replacing its
        // file: a Yes that cannot be carried out is not asked for.
        const bool confirm = !request.options.testFlag(QFileDialog::DontConfirmOverwrite);
        dialog.setOptions(request.options | (request.refuse ? QFileDialog::DontConfirmOverwrite : QFileDialog::Options()));
        dialog.setDefaultSuffix(defaultSuffix(request.filter));
        // The same dialog object runs again after a refused name or a No, and cancelling ends the
        // loop with an empty list. Without a refuse function the first accepted name is returned,
        // the dialog having asked its own question already.
        while (dialog.exec() == QDialog::Accepted) {
            // The default suffix is already on the name here, so refuse and the existence test
            // both judge the name that will be returned.
            const QString file = dialog.selectedFiles().value(0);
            if (!request.refuse)
                return {file};
            if (request.refuse(file))
                continue;
            const QFileInfo info(file);
            if (confirm && info.exists() &&
                QMessageBox::warning(&dialog, dialog.windowTitle(),
                                     QFileDialog::tr("%1 already exists.\nDo you want to replace it?").arg(info.fileName()),
                                     QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
                continue;
            return {file};
        }
        return QStringList();
    }
    }
    return QStringList();
}

// With settings present, an empty or vanished stored folder leads straight to the home folder; the
// desktop is tried when there are no settings.
QString WynUi::startFolder() const
{
    WynSettings* s = settings();
    const QString stored =
        s ? s->get_lastOpenFilePath() : QStandardPaths::standardLocations(QStandardPaths::DesktopLocation).value(0);
    // A folder that is not there (a home without a Desktop) would open the dialog elsewhere with the
    // folder's name typed in as the file's name.
    if (!stored.isEmpty() && QFileInfo(stored).isDir())
        return stored;
    return QDir::homePath();
}

// For "Images (*.png *.jpg);;All (*)" the first filter is "Images (*.png *.jpg)", its first
// pattern "*.png" and the result "png". "*.*" and "*.tar.gz" give an empty string, because '*' and
// '.' are neither letter nor digit. Full-width parentheses are not recognised, so the filter must
// be normalized first.
QString WynUi::defaultSuffix(const QString& filter)
{
    // The first pattern of the first filter, when it names one suffix: "PDF Files (*.pdf)" gives "pdf".
    const QString first = filter.section(QStringLiteral(";;"), 0, 0);
    const int open = first.indexOf(QLatin1Char('('));
    const int close = first.indexOf(QLatin1Char(')'), open + 1);
    if (open < 0 || close < 0)
        return QString();
    const QString pattern = first.mid(open + 1, close - open - 1).section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty);
    if (!pattern.startsWith(QLatin1String("*.")))
        return QString();
    const QString suffix = pattern.mid(2);
    for (const QChar c : suffix)
        if (!c.isLetterOrNumber())
            return QString();
    return suffix;
}

// For "/data/docs/a.pdf" this stores "/data/docs". A chosen folder "/data/docs" stores its parent
// "/data", since absolutePath drops the last part. Of several files the first one decides.
void WynUi::rememberFolderOf(const QString& path)
{
    if (path.isEmpty())
        return;
    if (WynSettings* s = settings())
        s->set_lastOpenFilePath(QFileInfo(path).absolutePath());
}

// TextInputIcon depends on where it is shown: a text-input box gets no icon path, while a message
// box gets the info icon.
QString WynUi::iconPath(IconType type, bool textInput) const
{
    switch (type) {
    case Info:
        return infoIconPath();
    case Alert:
        return alertIconPath();
    case Question:
        return questionIconPath();
    case TextInputIcon:
        return textInput ? QString() : infoIconPath();
    case NoIcon:
        break;
    }
    return QString();
}

// A splash screen is passed over because a box parented to it would be destroyed together with it.
// The result may be null before the main window exists, which leaves the box without a parent.
QWidget* WynUi::boxParent(QWidget* parent) const
{
    if (parent && parent->window())
        return parent->window();
    QWidget* active = QApplication::activeWindow();
    if (active && !qobject_cast<QSplashScreen*>(active))
        return active;
    return d->mainWindow.data();
}

WynMessageBox* WynUi::createBox(const QString& message, const QString& title, QWidget* parent) const
{
    // On the heap: the parent may be deleted while the box runs, and takes the box with it.
    auto* box = new WynMessageBox(boxParent(parent));
    const QString shownTitle = title.isEmpty() ? QCoreApplication::applicationName() : title;
    box->setTitle(shownTitle);
    box->setWindowTitle(shownTitle);
    box->setText(message);
    return box;
}

// A button keeps the number of its text's position even when earlier texts are empty, so a lone
// second text answers 2. The last non-empty text becomes the default button: "NO", "YES", "" gives
// last = 2, so YES is the default. With no text at all, a single OK takes number 1.
void WynUi::addButtons(WynMessageBox* box, const QString& b1text, const QString& b2text, const QString& b3text)
{
    QStringList texts{b1text, b2text, b3text};
    if (b1text.isEmpty() && b2text.isEmpty() && b3text.isEmpty())
        texts[0] = QCoreApplication::translate("Application", "OK");
    int last = 0;
    for (int i = 0; i < texts.size(); ++i)
        if (!texts[i].isEmpty())
            last = i + 1;
    for (int i = 0; i < texts.size(); ++i) {
        if (texts[i].isEmpty())
            continue;
        const bool isDefault = i + 1 == last;
        WynButton* button = theme(d->style).createButton(isDefault ? 3 : 1);
        button->setText(texts[i]);
        box->addButton(i + 1, button, isDefault);
    }
}

// Shared last step of both boxes. polishMessageBox comes after the controls and buttons are in
// place, so an override sees the complete box. The box is not deleted here; the caller does that
// after reading its controls.
int WynUi::runBox(WynMessageBox* box)
{
    // A modal box lifts the busy state for its own time.
    const bool wasLocked = d->uiLocked;
    if (wasLocked)
        unlockUi();
    connect(box->label(), &QLabel::linkActivated, this, [this](const QString& link) { openLink(link); });
    polishMessageBox(box);
    const auto& execHook = hook<DialogExecHook>().f;
    // The box may be destroyed with its parent while it runs. The guard notices this, and the
    // result then counts as closed without a button.
    QPointer<WynMessageBox> alive(box);
    const int result = execHook ? execHook(box) : box->exec();
    // Restores the busy state found on entry, even if the box was destroyed meanwhile. Without it
    // a long operation would go on with the normal cursor after its first question.
    if (wasLocked)
        lockUi();
    return alive ? result : 0;
}

int WynUi::messageBox(const QString& message, const QString& title, WynUi::IconType type, const QString& b1text,
                      const QString& b2text, const QString& b3text, bool* remember, const QString& rememberText,
                      QWidget* parent)
{
    int reissuedResult = 0;
    if (reissued([&] {
            reissuedResult = messageBox(message, title, type, b1text, b2text, b3text, remember, rememberText, parent);
        }))
        return reissuedResult;
    // Guarded, because the parent can take the box along during runBox. The delete at the end then
    // acts on null and does nothing.
    QPointer<WynMessageBox> box = createBox(message, title, parent);
    QPointer<WynButton> check;
    if (remember) {
        check = theme(d->style).createButton(6);
        check->setText(rememberText);
        check->setChecked(*remember);
        box->addInputWidget(check, true);
    }
    box->setIcon(iconPath(type, false));
    addButtons(box, b1text, b2text, b3text);
    const int result = runBox(box);
    // The check box state is stored whichever way the box was closed, not just after a button. If
    // the check box was destroyed with the box, the caller's value stays as it was.
    if (remember && check)
        *remember = check->isChecked();
    delete box.data();
    return result;
}

int WynUi::textInputBox(const QString& message, const QString& title, QString& resultText,
                        WynUi::TextInputType textInputType, WynUi::IconType iconType, const QString& b1text,
                        const QString& b2text, const QString& b3text, const QString& regexp, QWidget* parent)
{
    int reissuedResult = 0;
    if (reissued([&] {
            reissuedResult = textInputBox(message, title, resultText, textInputType, iconType, b1text, b2text,
                                          b3text, regexp, parent);
        }))
        return reissuedResult;
    QPointer<WynMessageBox> box = createBox(message, title, parent);
    const bool password = textInputType == PasswordTextInput || textInputType == NotEmptyPasswordTextInput;
    QPointer<WynLineEdit> field = theme(d->style).createLineEdit(password ? 25 : 21, 32767);
    field->setText(resultText);
    field->setReadOnly(textInputType == ReadOnlyTextInput);
    // The validator is a child of the field and is deleted with it.
    if (!regexp.isEmpty())
        field->setValidator(new QRegExpValidator(QRegExp(regexp, Qt::CaseSensitive, QRegExp::RegExp), field));
    const bool allowEmpty = acceptsEmptyText(textInputType);
    box->addInputWidget(field, allowEmpty);
    box->setIcon(iconPath(iconType, true));
    addButtons(box, b1text, b2text, b3text);
    // Must follow addButtons, which creates the default button. An empty first text leaves it
    // disabled from the start where the type demands input.
    if (!allowEmpty)
        if (QWidget* button = box->defaultButton())
            button->setEnabled(!resultText.isEmpty());
    const int result = runBox(box);
    // The text is handed back even when the box was closed without a button, so callers must look
    // at the returned number before they use it.
    if (field)
        resultText = field->text();
    delete box.data();
    return result;
}

void WynUi::createMainWindowIfNotExists()
{
    // The lock is held through createMainWindow and the signal, and a QMutex is not recursive by
    // default. Neither the override nor a directly connected slot may call this method again.
    QMutexLocker lock(&d->mainWindowMutex);
    if (d->mainWindow)
        return;
    qCDebug(lcUi) << "Create main window";
    d->mainWindow = createMainWindow();
    // Nothing is recorded for a null window, so the next call tries to create it again.
    if (!d->mainWindow)
        return;
    WynWindow* window = d->mainWindow;
    if (auto* app = qobject_cast<WynSingleApplication*>(QCoreApplication::instance())) {
        qCDebug(lcUi) << "Connect QtSingleApplication::messageReceived to mainwindow->showAndActivate()";
        // The window is the context of the connection, so the connection ends with it and the
        // captured pointer is not used afterwards.
        connect(app, &WynSingleApplication::messageReceived, window,
                [window] { window->showAndActivate(WynWindow::NoChange, false); });
    }
    emit mainWindowCreated(window);
}

WynWindow* WynUi::mainWindow() const
{
    return d->mainWindow.data();
}

WynStyle* WynUi::style() const
{
    return d->style.data();
}

// The manager becomes a child of this object, so the call belongs on this object's thread. A
// manager deleted elsewhere is replaced on the next call.
WynNotificationManager* WynUi::notificationManager()
{
    if (!d->notificationManager)
        d->notificationManager = new WynNotificationManager(this);
    return d->notificationManager;
}

bool WynUi::openUrl(const QUrl& url)
{
    if (const auto& handler = hook<OpenUrlHandler>().f)
        return handler(url);
    return QDesktopServices::openUrl(url);
}

void WynUi::reportOpenFailure(const QString& link)
{
    const QString text =
        QCoreApplication::translate("Application", "An error has occurred when trying to open: \"%1\"").arg(link);
    messageBox(plainText(text), QString(), Alert);
}

// An existing file goes through fromLocalFile, which keeps characters such as '#' as part of the
// name; parsed as a URL, "/tmp/a#1.pdf" would lose "#1.pdf" to the fragment. Relative paths are
// made absolute, and what does not exist on disk is read as a URL. On failure the call returns
// after the user has closed the error box.
bool WynUi::openLinkInSuitableApp(const QString& link)
{
    const QFileInfo info(link);
    const QUrl url = !link.isEmpty() && info.exists() ? QUrl::fromLocalFile(info.absoluteFilePath())
                                                      : QUrl(link, QUrl::TolerantMode);
    if (openUrl(url))
        return true;
    qCWarning(lcApplication).noquote() << "Open link in suitable app failed: " + link;
    reportOpenFailure(link);
    return false;
}

bool WynUi::showFolderOf(const QString& path)
{
    if (openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath())))
        return true;
    // Emitted ahead of the report, because reportOpenFailure blocks until its box is closed.
    emit shellExecuteFailed(path, NoAssociationCode);
    qCWarning(lcApplication) << "Show in folder failed for" << path;
    reportOpenFailure(path);
    return false;
}

bool WynUi::openLinkInExplorer(const QString& path)
{
    if (path.isEmpty()) {
        qCWarning(lcApplication) << "Request open link in explorer but the link is empty.";
        return false;
    }
    const QFileInfo info(path);
    if (!info.exists()) {
        qCWarning(lcApplication) << "Request open link in explorer but the link is not exists." << path;
        return false;
    }
    if (info.isDir())
        return openLinkInSuitableApp(path);

    const QString uri = QUrl::fromLocalFile(info.absoluteFilePath()).toString(QUrl::FullyEncoded);
    // The answer may arrive long after this method has returned, so it holds a copy of the path
    // and a guarded pointer to the object.
    QPointer<WynUi> self(this);
    auto answer = [self, path](bool ok) {
        if (!ok && self)
            self->showFolderOf(path);
    };
    const auto& handler = hook<ShowItemsHook>().f;
    // True means the request is on its way; a later failure opens the folder from within answer. A
    // handler that returns false must not call answer(false) as well, or the folder would be
    // opened twice.
    const bool sent = handler ? handler(uri, answer) : defaultShowItems(uri, answer, this);
    // Without a session bus the folder opens at once; the GUI never waits for a file manager.
    return sent || showFolderOf(path);
}

// The four values are filled in by one arg call, so a "%2F" in the URL is not mistaken for the
// second marker. url and text are inserted as they stand: a text not meant as markup has to be
// escaped beforehand, and the URL must not contain a single quote.
QString WynUi::makeLink(const QString& url, const QString& text, bool underline)
{
    WynStyle* style = WynStyle::instance();
    const QColor color = style ? style->color(23) : WynStyle().color(23);
    return QStringLiteral("<a href='%1' style='color: %2; text-decoration: %3;'>%4</a>")
        .arg(url, color.name(), underline ? QStringLiteral("underline") : QStringLiteral("none"), text);
}

// Running it twice changes nothing more, so getSaveFileName may normalize for the suffix while
// chooseFiles normalizes for the dialog.
QString WynUi::normalizeFileFilter(const QString& filter)
{
    QString result = filter;
    result.replace(QChar(0xFF08), QLatin1Char('('));
    result.replace(QChar(0xFF09), QLatin1Char(')'));
    return result;
}

// For "a<b" the paragraph holds "a&lt;b". The result is markup, so it must not go through this
// method a second time, or the tags themselves would be shown.
QString WynUi::plainText(const QString& text)
{
    // Line feeds and runs of spaces stay as they are; markup characters become entities.
    return QStringLiteral("<p style=\"white-space: pre-wrap;\">%1</p>").arg(text.toHtmlEscaped());
}
