#pragma once
// The program's application object: it starts the engine and the shared services, makes the main
// window, keeps the registry of open documents and the current one, opens the PDF paths it is given
// and, at exit, deletes what is left and the folder of temporary working copies.

#include "shared/enums.h"

#include <wyndesktopapp/wynapplication.h>

#include <QList>
#include <QPageLayout>
#include <QStringList>

#include <memory>

class ActionsEnabler;
class ActionsProvider;
class ClipboardProvider;
class CursorsProvider;
class DefaultsProvider;
class DocWrapper;

class Application : public WynApplication {
    Q_OBJECT
public:
    Application(int& argc, char** argv);
    ~Application() override;

    static Application* instance();

    bool init() override;
    // After init: the default-application check and the update check, with the service addresses of
    // the native store's group "Services" (empty by default, and then nothing is sent).
    void setupStartupChecks();
    // While the splash is up: paints the hidden main window once into an image, so that what its
    // first frame shows (the current page's tiles, the thumbnails) renders before it is shown.
    void prepaintMainWindow();
    void translateUi() override;
    WynStyle* createStyle() override;

    // Opens each path as a document; before the main window exists they wait for the splash to go.
    void openPdfFiles(const QStringList& paths);
    // Adds the pages of a PDF file the user picks to doc at page index position (at or past the end:
    // after the last page). The merged document takes doc's place; true when it did.
    bool appendPdfInto(DocWrapper* doc, uint position);
    void createNewDocument(const QPageLayout& layout, int pageCount);
    // Lists a valid document and announces it.
    void registerDocWrapper(DocWrapper* doc);
    // Announces the document's end, then deletes it from the event loop; nothing for null.
    void closeDocWrapper(DocWrapper* doc);
    void setCurrentDocWrapper(DocWrapper* doc);
    DocWrapper* currentDocWrapper() const;
    QList<DocWrapper*> docWrappers() const;
    // The open document of the file at path (links and relative paths resolved), if any.
    DocWrapper* openDocWrapperOf(const QString& path) const;
    // True, and the user told so, when path is the file of an open document other than doc: what
    // (a log word, "Save as") is then refused.
    bool refuseFileOfAnotherTab(const QString& path, const DocWrapper* doc, const char* what) const;
    // Null for an empty text or when no registered document has it.
    DocWrapper* docWrapperByUuid(const QString& uuid) const;

    ActionsProvider* actionsProvider() const;
    ActionsEnabler* actionsEnabler() const;
    CursorsProvider* cursorsProvider() const;
    ClipboardProvider* clipboardProvider() const;
    DefaultsProvider* defaultsProvider() const;

    // The current document's tool, or the one carried over while none is current.
    Enums::ToolType currentToolType() const;
    Enums::ToolMode currentToolMode() const;

    bool maintenanceModeAvailable() const;
    Qt::KeyboardModifiers maintenanceModeKeyModifiers() const;
    bool maintenanceModeState() const;
    void setMaintenanceModeState(bool on);
    // Kept in the settings ("maintenanceModeCodeWord"); never logged.
    QString maintenanceModeCodeWord() const;

    static QStringList supportedImageSuffixes();
    static QString imagesFileFilter();
    // A new name for a working copy inside tempDocsFolder.
    static QString temporaryFilePath();
    // This instance's folder of working copies, "<application data>/tempdocs/<process id>", created
    // when missing and locked for as long as the instance runs.
    static QString tempDocsFolder();
    // At start: removes the working copies of instances no longer running (folders no one locks).
    static void removeStaleWorkingCopies();

    // Called when this process hands its paths to the running instance: the temporary documents
    // folder belongs to that instance and stays.
    void setHandedOver();

private:
    // At exit: this instance's folder of working copies goes, with its lock.
    static void removeOwnWorkingCopies();

signals:
    void docWrapperCreated(DocWrapper* docWrapper);
    void docWrapperDestroyed(DocWrapper* docWrapper);
    void currentDocWrapperChanged(DocWrapper* docWrapper);
    void maintenanceModeStateChanged(bool val);

protected:
    WynUi* createUi() override;

private slots:
    void onSplashDestroyed();

private:
    class Private;
    std::unique_ptr<Private> d;
};
