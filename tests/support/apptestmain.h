#pragma once
// A QtTest main for tests that run the program's application object in their own process: the data
// and configuration folders move into a temporary folder first, the application takes the
// program's names, and the test object gets that folder's path. Include after the test class.

#include "application.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#define APPTEST_MAIN(TestObject)                                                                           \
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
