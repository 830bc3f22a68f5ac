#pragma once
// The program's main window: a frameless window with its own title bar (title and version, the
// update notice, the title-bar action buttons), the menu bar, the document area and the status bar.
// It follows the current document: the status bar shows the document's path and pages. Closing it
// closes the open documents, the last opened first, without asking about changes, and saves the
// window's geometry. Not there yet: the tool bar, document tabs, side bars and formatting popup
// (the document area is empty and new documents do not become current by themselves), the
// command dispatcher, file drops, the first-run introduction and the usage
// counts.

#include "core/docwrapperdependent.h"

#include <wyndesktopapp/widgets/wynwindow.h>

#include <QRect>

#include <memory>

class MenuBar;
class QLabel;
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
    StatusBar* statusBar() const;
    QLabel* updateLinkLabel() const;
    // The empty document area between the menu bar and the status bar.
    QWidget* documentArea() const;

public slots:
    void updateFilePathInfo();

signals:
    // The window has accepted its close.
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;
    void onDocWrapperChanged() override;

private:
    class Private;
    std::unique_ptr<Private> d;
};
