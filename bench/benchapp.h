#pragma once
// The set-up the program's GUI benchmarks share: the fixture's folders and engine, an offscreen
// application in the program's style, and the file to work on from the command line.

#include "shared/style.h"

#include "appfixture.h"

#include <QApplication>
#include <QStyleFactory>

#include <cstdio>

// Runs body(app, file) and answers its exit code; 2 without a file, 1 when the fixture fails.
template <class Body>
int runBench(int argc, char** argv, const char* name, Body body)
{
    AppFixture::prepareEnvironment();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FILE\n", name);
        return 2;
    }
    AppFixture::Fixture fixture;
    if (!fixture.start()) {
        std::fprintf(stderr, "%s\n", qPrintable(fixture.error()));
        return 1;
    }
    QApplication::setStyle(new Style(QStyleFactory::create(QStringLiteral("Fusion"))));
    const int result = body(app, argv[1]);
    fixture.stop();
    return result;
}
