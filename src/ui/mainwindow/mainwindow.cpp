#include "ui/mainwindow/mainwindow.h"

#include "application.h"
#include "core/docwrapper.h"
#include "shared/actionsprovider.h"

#include <QCloseEvent>

MainWindow::MainWindow(QWidget* parent)
    : WynWindow(0, parent)
{
    setObjectName(QStringLiteral("MainWindow"));
    setWindowTitle(QCoreApplication::applicationName());
    if (Application* app = Application::instance()) {
        if (ActionsProvider* actions = app->actionsProvider())
            actions->registerShotcutsForWindow(this);
    }
}

MainWindow::~MainWindow() = default;

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (Application* app = Application::instance()) {
        QList<DocWrapper*> docs = app->docWrappers();
        for (auto it = docs.crbegin(); it != docs.crend(); ++it)
            app->closeDocWrapper(*it);
    }
    WynWindow::closeEvent(event);
    if (event->isAccepted())
        emit closed();
}
