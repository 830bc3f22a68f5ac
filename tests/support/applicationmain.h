#pragma once
// A QtTest main for tests of the program's application object inside the test process: the data and
// configuration folders move into a temporary folder first, the application is named as the program
// names itself, and the test object is made with that folder's path.

#include "application.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#define APPLICATION_TEST_MAIN(TestObject)                                                                  \
    int main(int argc, char** argv)                                                                        \
    {                                                                                                      \
        QTemporaryDir home;                                                                                \
        qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath(QStringLiteral("data"))));                \
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral("config"))));            \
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
