#pragma once
// A QtTest main for tests of the program's application object inside the test process: home and every
// XDG folder move into the application fixture's temporary folder first, the application is named as
// the program names itself, and the test object is made with that folder's path. The settings file
// there ("wynpdfeditor.ini", which the tests give the application) marks the first-run tour as seen,
// so that it does not cover the window; the tour's own tests clear the mark. It also opens a document
// as the current one.

#include "application.h"
#include "shared/settingsprovider.h"
#include "sx/sxglobal.h"
#include "core/docwrapper.h"

#include "appfixture.h"

#include <wyndesktopapp/widgets/wynwindow.h>
#include <wyndesktopapp/wynui.h>

#include <QFile>
#include <QSettings>
#include <QTest>

#ifdef APP_BIN_DIR
// The engine of the build's application folder and the settings file in the test's own folder.
inline void useTestEngineAndSettings(const QString& dataDir)
{
    SX::Internal::setEngineFolder(QStringLiteral(APP_BIN_DIR));
    Application* app = Application::instance();
    app->setSettings(new SettingsProvider(dataDir + QStringLiteral("/wynpdfeditor.ini"), QSettings::IniFormat, app));
}

// Starts the application as the program does, past its splash, and shows its main window (at size,
// when given); false when it did not start or the window was never exposed.
inline bool startMainWindow(const QString& dataDir, const QSize& size = QSize())
{
    useTestEngineAndSettings(dataDir);
    Application* app = Application::instance();
    if (!app->init())
        return false;
    emit app->splashDestroyed();
    WynWindow* window = WynUi::instance()->mainWindow();
    if (!window)
        return false;
    if (size.isValid())
        window->resize(size);
    window->show();
    return QTest::qWaitForWindowExposed(window);
}
#endif

// Runs the deletions that closed documents and windows left for the event loop.
inline void flushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// Opens the file through the application and makes it the current document; null when it did not open.
inline DocWrapper* openCurrentDocument(const QString& path)
{
    Application* app = Application::instance();
    const int before = app->docWrappers().size();
    app->openPdfFiles({path});
    if (app->docWrappers().size() <= before)
        return nullptr;
    DocWrapper* doc = app->docWrappers().last();
    app->setCurrentDocWrapper(doc);
    return doc;
}

namespace AppFixture {

template <class TestObject>
int execApplicationTest(int argc, char** argv)
{
    const QString root = prepareEnvironment();
    if (root.isEmpty()) {
        qCritical("no temporary folder for the test's home");
        return 1;
    }
    QSettings(root + QStringLiteral("/wynpdfeditor.ini"), QSettings::IniFormat)
        .setValue(QStringLiteral("introOverlayWasShowed"), true);
    Application app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    nameApplication();
    TestObject test(root);
    return QTest::qExec(&test, argc, argv);
}

} // namespace AppFixture

#define APPLICATION_TEST_MAIN(TestObject)                                                                  \
    int main(int argc, char** argv)                                                                        \
    {                                                                                                      \
        return AppFixture::execApplicationTest<TestObject>(argc, argv);                                    \
    }
