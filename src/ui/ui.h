#pragma once
// The program's UI services: it owns the recent files, the stamps and the context menus, makes the
// main window, runs the application-level commands (settings, help, about, service window), and
// offers the file dialogs, the password prompts and the notices about page errors. The prompts and
// dialogs may be called from any thread: off the GUI thread they re-run there and the caller waits.
// It owns the one service window of the maintenance mode, which goes when the main window closes.

#include "core/uiprompts.h"
#include "shared/enums.h"

#include <wyndesktopapp/wynui.h>

#include <QSet>
#include <QVariant>

#include <memory>

class ContextMenuProvider;
class DocWrapper;
class FullscreenController;
class PageOrientationsModel;
class PageSizesModel;
class RecentsModel;
class ServiceModeWindow;
class StampsModel;

class Ui : public WynUi, public UiPrompts {
    Q_OBJECT
public:
    explicit Ui(QObject* parent = nullptr);
    ~Ui() override;

    void translateUi() override;
    WynWindow::ShadowRendererType defaultShadowRendererType() const override;
    void showUpdateAvailable(const QString& newVersion, const QString& newFeaturesUrl,
                             const QString& downloadUrl) override;
    QString infoIconPath() const override;
    QString questionIconPath() const override;
    QString alertIconPath() const override;
    WynWindow* createMainWindow() override;
    void polishMessageBox(WynMessageBox* box) override;

    RecentsModel* recentsModel() const;
    StampsModel* stampsModel() const;
    ContextMenuProvider* contextMenuProvider() const;
    FullscreenController* fullscreenController() const;
    PageSizesModel* pageSizesModel() const;
    PageOrientationsModel* pageOrientationsModel() const;
    // Null until the service window is first needed, and again once it is gone.
    ServiceModeWindow* serviceModeWindow() const;

    // 0-based page indexes, shown 1-based.
    void showLoadFileErrors(const QSet<uint>& pages);
    // The file's page tree counts filePages, of which only pages read.
    void showLoadFilePagesMissing(int pages, int filePages);
    // The file was damaged and repaired as it was read, with nothing lost.
    void showLoadFileRepaired();
    int showSaveFileErrors(const QSet<uint>& pages, bool offerChoice) override;
    Q_INVOKABLE int askFileChangedOnDisk(const QString& path) override;
    Q_INVOKABLE int askSaveOverIncompleteFile(const QString& path, int pages, int filePages) override;
    Q_INVOKABLE int askSeparateHardLinks(const QString& path, int otherLinks) override;

    Q_INVOKABLE QString getOpenImagesFileName(const QString& title, const QString& filter) override;
    Q_INVOKABLE QStringList getOpenImagesFileNames(const QString& title, const QString& filter) override;
    Q_INVOKABLE QStringList getOpenPdfFileNames();
    Q_INVOKABLE QString getAppendPdfFileName() override;
    Q_INVOKABLE QString getSavePdfFileName(const QString& docTitle) override;
    // The same, refuse as WynUi::FileDialogRequest::refuse.
    QString getSavePdfFileName(const QString& docTitle, const std::function<bool(const QString&)>& refuse);
    Q_INVOKABLE void askUserPass(const QString& fileName, PasswordCheckFuncPtr userCheckFunc) override;
    Q_INVOKABLE void askOwnerPass(const QString& fileName, PasswordCheckFuncPtr ownerCheckFunc, bool canSkip) override;
    Q_INVOKABLE void askUserAndOwnerPass(const QString& fileName, PasswordCheckFuncPtr userCheckFunc,
                                         PasswordCheckFuncPtr ownerCheckFunc) override;

    // "1, 5, 10" for the indexes 4, 0 and 9.
    static QString pageNumbersText(const QSet<uint>& pages);

public slots:
    // Handles the application-level commands from the event loop, after the triggering event.
    void onActionTriggered(Enums::ActionType actionType, QVariant userData);
    // Remembers whether the service window was shown, and lets it go.
    void onMainWindowClosed();
    void showSettingsDialog();
    // Makes the service window on first use; shows the same one every time.
    void showServiceModeWindow();
    // The document's information, with its four editable entries; OK writes them into the document.
    void showDocPropertiesDialog(DocWrapper* doc);
    // Once the document may be changed: its passwords; OK applies them to the document.
    void showDocSecurityDialog(DocWrapper* doc);
    void showAbout();

private:
    bool onOtherThread() const;
    QStringList chooseImages(bool multiple, const QString& title, const QString& filter);

    class Private;
    std::unique_ptr<Private> d;
};
