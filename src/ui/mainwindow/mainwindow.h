#pragma once
// The program's main window: a frameless window with its own title bar (title and version, the
// update notice, the title-bar action buttons), the menu bar, the tool bar, the document area with
// the side bars and the status bar.
// It gives each new document a tab in the document area and keeps the current document's tab
// current; the side bars lie beneath the document area, which keeps to the room they leave; the
// status bar shows the document's path and pages. Closing a tab or the window asks about unsaved
// changes, the last opened document first, and the window saves its geometry. It runs the document
// commands: opening (also of dropped PDF files and folders), creating (one A4 page until the
// new-document dialog is there), saving, printing, quitting, undo and redo, cut, copy and paste, and
// the tool and mode switches; Ctrl+Alt and the maintenance code word switch the maintenance mode.
// It owns the formatting popup over marked text, and its first show (and Help > Show intro) runs
// the guided tour over the tool-mode buttons.

#include "core/docwrapperdependent.h"
#include "shared/enums.h"

#include <wyndesktopapp/widgets/wynwindow.h>

#include <QRect>
#include <QVariant>

#include <memory>

class DocumentsContainer;
class FormattingPopup;
struct IntroStep;
class MainToolBar;
class MenuBar;
class QLabel;
class SideBarsContainer;
class StatusBar;
class TitleBarActions;

class MainWindow : public WynWindow, public DocWrapperDependent {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    void translateUi() override;
    void readState() override;
    void resizeToDefaultSize() override;
    void writeState() override;

    // The default window rectangle for the available size of its screen (origin at 0, 0) and the
    // preferred width; maximised when the width does not fit.
    struct DefaultPlacement {
        QRect rect;
        bool maximised = false;
    };
    static DefaultPlacement defaultPlacement(const QSize& available, int width, int minimumHeight);
    // Whether a notice of a newer version is due.
    static bool updateNoticeDue(bool checkerEnabled, const QString& announcedVersion, const QString& runningVersion);

    TitleBarActions* titleBarActions() const;
    MenuBar* menuBar() const;
    MainToolBar* mainToolBar() const;
    StatusBar* statusBar() const;
    QLabel* updateLinkLabel() const;
    // The document area between the menu bar and the status bar.
    QWidget* documentArea() const;
    DocumentsContainer* documentsContainer() const;
    SideBarsContainer* sideBarsContainer() const;
    FormattingPopup* formattingPopup() const;

    // The tour's step of that index: steps 0 to 3 point at the tool-mode buttons of the tool bar,
    // step 4 (the closing page) and any other index at nothing.
    IntroStep introStep(int index) const;

    // True when the document may be closed now (not modified, changes dropped or saved).
    bool askSaveChanges(DocWrapper* doc);
    // True when the document needed no saving or was saved.
    bool saveDocWrapper(DocWrapper* doc);
    // Asks for a name until a write under it succeeds; false when the user gave up asking.
    bool saveDocWrapperAs(DocWrapper* doc);

public slots:
    void updateFilePathInfo();
    void onDocWrapperCreated(DocWrapper* doc);
    void onActionTriggered(Enums::ActionType actionType, const QVariant& userData);
    // Asks about changes, then closes the document; false when it stays open.
    bool onTabCloseRequest(DocWrapper* doc);

signals:
    // The window has accepted its close.
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;
    // The first show runs the tour, once.
    void showEvent(QShowEvent* event) override;
    // Ctrl+Alt and the maintenance code word switch the maintenance mode.
    void keyPressEvent(QKeyEvent* event) override;
    // Local PDF files, or folders holding them, open when dropped.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void onDocWrapperChanged() override;

private:
    class Private;
    std::unique_ptr<Private> d;
};
