#pragma once
// A QtTest main for tests of the program's application object inside the test process: the data and
// configuration folders move into a temporary folder first, the application is named as the program
// names itself, and the test object is made with that folder's path. The settings file there
// ("wynpdfeditor.ini", which the tests give the application) marks the first-run tour as seen, so
// that it does not cover the window; the tour's own tests clear the mark. It also opens a document
// as the current one.

#include "application.h"
#include "shared/settingsprovider.h"
#include "sx/sxglobal.h"
#include "core/docwrapper.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#ifdef APP_BIN_DIR
// The engine of the build's application folder and the settings file in the test's own folder.
inline void useTestEngineAndSettings(const QString& dataDir)
{
    SX::Internal::setEngineFolder(QStringLiteral(APP_BIN_DIR));
    Application* app = Application::instance();
    app->setSettings(new SettingsProvider(dataDir + QStringLiteral("/wynpdfeditor.ini"), QSettings::IniFormat, app));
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

#define APPLICATION_TEST_MAIN(TestObject)                                                                  \
    int main(int argc, char** argv)                                                                        \
    {                                                                                                      \
        QTemporaryDir home;                                                                                \
        qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath(QStringLiteral("data"))));                \
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral("config"))));            \
        QSettings(home.filePath(QStringLiteral("wynpdfeditor.ini")), QSettings::IniFormat)                 \
            .setValue(QStringLiteral("introOverlayWasShowed"), true);                                      \
        int result = 0;                                                                                    \
        {                                                                                                  \
            Application app(argc, argv);                                                                   \
            app.setQuitOnLastWindowClosed(false);                                                          \
            QCoreApplication::setApplicationName(QStringLiteral("Wynfield PDF Editor"));                   \
            QCoreApplication::setOrganizationName(QStringLiteral("Wynfield"));                             \
            TestObject test(home.path());                                                                  \
            result = QTest::qExec(&test, argc, argv);                                                      \
        }                                                                                                  \
        return result;                                                                                     \
    }
