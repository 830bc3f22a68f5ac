#pragma once
// A QtTest main for tests of the program's dialogs without the application object: a framework
// application with the program's style and UI facade, home and the XDG folders moved by the
// application fixture.

#include "shared/style.h"
#include "ui/ui.h"

#include "appfixture.h"

#include <wyndesktopapp/wynapplication.h>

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
        if (AppFixture::prepareEnvironment().isEmpty())                                                    \
            return 1;                                                                                      \
        DialogsApplication app(argc, argv);                                                                \
        app.setQuitOnLastWindowClosed(false);                                                              \
        QCoreApplication::setOrganizationName(QStringLiteral("Wynfield Test"));                            \
        QCoreApplication::setApplicationName(QStringLiteral("Dialogs Test"));                              \
        TestObject test;                                                                                   \
        return QTest::qExec(&test, argc, argv);                                                            \
    }
