#pragma once
// A QtTest main for tests of the program's dialogs without the application object: a framework
// application with the program's style and UI facade, the user's folders moved into a temporary one.

#include "shared/style.h"
#include "ui/ui.h"

#include <wyndesktopapp/wynapplication.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class DialogsApplication : public WynApplication {
public:
    using WynApplication::WynApplication;
    bool init() override { return true; }
    WynStyle* createStyle() override { return new Style; }

protected:
    WynUi* createUi() override { return new Ui(this); }
};

#define DIALOGS_TEST_MAIN(TestObject)                                                                      \
    int main(int argc, char** argv)                                                                        \
    {                                                                                                      \
        QTemporaryDir home;                                                                                \
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral("config"))));            \
        qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath(QStringLiteral("data"))));                \
        qputenv("XDG_STATE_HOME", QFile::encodeName(home.filePath(QStringLiteral("state"))));              \
        DialogsApplication app(argc, argv);                                                                \
        app.setQuitOnLastWindowClosed(false);                                                              \
        QCoreApplication::setOrganizationName(QStringLiteral("Wynfield Test"));                            \
        QCoreApplication::setApplicationName(QStringLiteral("Dialogs Test"));                              \
        TestObject test;                                                                                   \
        return QTest::qExec(&test, argc, argv);                                                            \
    }
