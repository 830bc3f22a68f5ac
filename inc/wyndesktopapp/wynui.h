#pragma once
// The framework's UI services: message boxes, a text-input box, file dialogs with a remembered
// folder, a busy state, links and files opened in other applications, and the main window. One
// object per application, reached through WynUi::instance. Every modal operation may be called from
// any thread: off the GUI thread it re-runs itself there and the caller waits for the user's answer.

#include "widgets/wynwindow.h"

#include <QFileDialog>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QUrl;
class WynMessageBox;
class WynNotificationManager;
class WynSettings;
class WynStyle;

class WynUi : public QObject {
    Q_OBJECT
public:
    enum IconType {
        NoIcon = 0,
        Info = 1,
        Alert = 2,
        Question = 3,
        TextInputIcon = 4,
    };
    Q_ENUM(IconType)

    enum TextInputType {
        AnyTextInput = 0,
        NotEmptyTextInput = 1,
        PasswordTextInput = 2,
        NotEmptyPasswordTextInput = 3,
        ReadOnlyTextInput = 4,
    };
    Q_ENUM(TextInputType)

    // What a file dialog is asked for; handed to the file-dialog hook instead of showing a dialog.
    struct FileDialogRequest {
        enum Kind { ExistingDirectory, OpenFile, OpenFiles, SaveFile };
        Kind kind = OpenFile;
        QString title;
        QString startPath;
        QString filter;
        QFileDialog::Options options;
        QWidget* parent = nullptr;
        // For SaveFile: a chosen name the caller turns down (having said why); the dialog then
        // asks again, and asks whether to replace an existing file only for a name it takes.
        std::function<bool(const QString&)> refuse;
    };

    // Installs the application style and font; the first object made becomes the instance.
    explicit WynUi(QObject* parent = nullptr);
    ~WynUi() override;

    // The application's UI services object: the provider's answer when one is set, else the first
    // WynUi alive. Null before one exists.
    static WynUi* instance();
    static void setInstanceProvider(std::function<WynUi*()> provider);
    // Where the style comes from when the object is made (default: a plain WynStyle).
    static void setStyleFactory(std::function<WynStyle*()> factory);
    // The settings that keep lastOpenFilePath; without them the dialogs start on the desktop folder
    // and remember nothing.
    static void setSettingsProvider(std::function<WynSettings*()> provider);

    // Seams for tests and for platforms without the real facility. Each null restores the default.
    // Runs a message or text-input box in place of its exec(); answers the button number.
    static void setDialogExecHook(std::function<int(WynMessageBox*)> hook);
    // Answers a file dialog in place of QFileDialog; the list holds the chosen paths.
    static void setFileDialogHook(std::function<QStringList(const FileDialogRequest&)> hook);
    // Opens a URL in place of QDesktopServices::openUrl.
    static void setOpenUrlHandler(std::function<bool(const QUrl&)> handler);
    // Asks the file manager to show a file; false when the request could not be sent. answer(ok)
    // follows later, on the GUI thread, and may not come at all when the request times out quietly.
    using ShowItemsHandler = std::function<bool(const QString& fileUri, std::function<void(bool ok)> answer)>;
    static void setShowItemsHandler(ShowItemsHandler handler);

    virtual void translateUi();
    virtual WynWindow::ShadowRendererType defaultShadowRendererType() const = 0;
    virtual void showUpdateAvailable(const QString& newVersion, const QString& newFeaturesUrl,
                                     const QString& downloadUrl) = 0;
    // A link activated in a message box.
    virtual bool openLink(const QString& link);
    virtual QString infoIconPath() const;
    virtual QString questionIconPath() const;
    virtual QString alertIconPath() const;
    // True after YES; the check box writes into alwaysCheck.
    virtual bool askRegisterAsDefaultApp(const QString& extension, const QString& appName, bool* alwaysCheck);
    virtual void showNotDefaultAppNotice(const QString& extension, const QString& appName, const QString& helpUrl,
                                         bool* alwaysCheck);
    virtual WynWindow* createMainWindow() = 0;
    // Last adjustment of every message and text-input box before it is shown.
    virtual void polishMessageBox(WynMessageBox* box);

    // Act where they are called, which must be the GUI thread. Not counted.
    Q_INVOKABLE void lockUi();
    Q_INVOKABLE void unlockUi();
    bool isUiLocked() const;

    Q_INVOKABLE QString getExistingDirectory(const QString& title, const QString& initialFolderPath = QString());
    Q_INVOKABLE QString getSaveFileName(const QString& title, const QString& filter,
                                        const QString& candidateName = QString());
    // The same, refuse as FileDialogRequest::refuse.
    QString getSaveFileName(const QString& title, const QString& filter, const QString& candidateName,
                            const std::function<bool(const QString&)>& refuse);
    Q_INVOKABLE QString getOpenFileName(const QString& title, const QString& filter);
    Q_INVOKABLE QStringList getOpenFileNames(const QString& title, const QString& filter);
    // The number of the pressed button (1 to 3), 0 when the box was closed otherwise. The message is
    // Qt's automatic text format: wrap outside text with plainText unless rich text is meant.
    Q_INVOKABLE int messageBox(const QString& message, const QString& title = QString(),
                               WynUi::IconType type = Info, const QString& b1text = QString(),
                               const QString& b2text = QString(), const QString& b3text = QString(),
                               bool* remember = nullptr, const QString& rememberText = QString(),
                               QWidget* parent = nullptr);
    // As messageBox; resultText gives the field's first text and receives its last one.
    Q_INVOKABLE int textInputBox(const QString& message, const QString& title, QString& resultText,
                                 WynUi::TextInputType textInputType = AnyTextInput,
                                 WynUi::IconType iconType = TextInputIcon, const QString& b1text = QString(),
                                 const QString& b2text = QString(), const QString& b3text = QString(),
                                 const QString& regexp = QString(), QWidget* parent = nullptr);

    void createMainWindowIfNotExists();
    WynWindow* mainWindow() const;
    WynStyle* style() const;
    // The toast notifications, made on first use as a child of this object.
    WynNotificationManager* notificationManager();

    // Shows the file selected in the file manager; a folder opens itself. False for an empty or
    // missing path, or when nothing could show it.
    bool openLinkInExplorer(const QString& path);
    bool openLinkInSuitableApp(const QString& link);

    static QString makeLink(const QString& url, const QString& text, bool underline);
    // Full-width parentheses become ASCII ones, so that the dialog recognises the patterns.
    static QString normalizeFileFilter(const QString& filter);
    // The suffix a save dialog with this filter gives a name typed without one, or empty.
    static QString defaultSuffix(const QString& filter);
    // Outside text (file names, engine texts) as rich text that shows exactly those characters.
    static QString plainText(const QString& text);

signals:
    void mainWindowCreated(WynWindow* mainWindow);
    void shellExecuteFailed(const QString& url, int resultCode);

protected:
    // Runs the dialog (or the test hook) with the active window as parent; the chosen paths.
    // Must run on the GUI thread; remembers no folder.
    QStringList runFileDialog(FileDialogRequest request);

private:
    // Off the GUI thread: runs call there, waits for it and answers true. On it: false.
    bool reissued(const std::function<void()>& call);
    QStringList chooseFiles(FileDialogRequest::Kind kind, const QString& title, const QString& startPath,
                            const QString& filter, QFileDialog::Options options = QFileDialog::Options(),
                            const std::function<bool(const QString&)>& refuse = {});
    int runBox(WynMessageBox* box);
    QWidget* boxParent(QWidget* parent) const;
    WynMessageBox* createBox(const QString& message, const QString& title, QWidget* parent) const;
    QString iconPath(IconType type, bool textInput) const;
    void addButtons(WynMessageBox* box, const QString& b1text, const QString& b2text, const QString& b3text);
    QString startFolder() const;
    void rememberFolderOf(const QString& path);
    bool openUrl(const QUrl& url);
    bool showFolderOf(const QString& path);
    void reportOpenFailure(const QString& link);

    class Private;
    std::unique_ptr<Private> d;
};
