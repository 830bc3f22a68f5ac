// Open benchmark: wynpdf-openbench FILE [RUNS]
// Opens FILE through the application as the program does (progress, protection, page check, the
// viewer and every companion) until the document is registered, and opens it with the engine alone
// (a new engine document, its file read, its page count), alternating, RUNS times (3 by default).
// Prints the medians:
//   open-registered-ms  from the open request to the document's registration
//   engine-open-ms      the engine's own open of the same file
//   page-check-ms       the page content check alone, as the load runs it, over a fresh engine open
#include "application.h"
#include "core/docwrapper.h"
#include "core/richcontentchecker.h"
#include "shared/settingsprovider.h"
#include "sx/sxglobal.h"

#include "appfixture.h"
#include "../benchstats.h"

#include <sx/sxpdf.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Milliseconds of the engine's own open, or a negative value when it fails.
double engineOpenMs(const QString& path)
{
    const std::wstring wide = QDir::toNativeSeparators(path).toStdWString();
    SX::PDF::IDocument* doc = nullptr;
    QElapsedTimer clock;
    clock.start();
    double ms = -1;
    try {
        doc = SX::sdkFactory()->CreateDocument();
        doc->Open(wide.c_str(), 0);
        if (doc->get_Pages()->get_Count() > 0)
            ms = clock.nsecsElapsed() / 1e6;
    } catch (SX::IException*) {
    }
    if (doc)
        doc->Release();
    return ms;
}

// Milliseconds of the page content check of a freshly opened engine document.
double pageCheckMs(const QString& path)
{
    const std::wstring wide = QDir::toNativeSeparators(path).toStdWString();
    SX::PDF::IDocument* doc = nullptr;
    double ms = -1;
    try {
        doc = SX::sdkFactory()->CreateDocument();
        doc->Open(wide.c_str(), 0);
        QElapsedTimer clock;
        clock.start();
        checkRichContent([](int, int) { return true; }, doc, QSet<int>(), false);
        ms = clock.nsecsElapsed() / 1e6;
    } catch (SX::IException*) {
    }
    if (doc)
        doc->Release();
    return ms;
}

void flushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

} // namespace

int main(int argc, char** argv)
{
    const QString root = AppFixture::prepareEnvironment();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    Application app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    QCoreApplication::setApplicationName(QStringLiteral("Wynfield PDF Editor"));
    QCoreApplication::setOrganizationName(QStringLiteral("Wynfield"));
    if (argc < 2 || root.isEmpty()) {
        std::fprintf(stderr, "usage: wynpdf-openbench FILE [RUNS]\n");
        return 2;
    }
    const QString path = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    SX::Internal::setEngineFolder(QStringLiteral(OPENBENCH_BIN_DIR));
    app.setSettings(new SettingsProvider(QDir(root).filePath(QStringLiteral("wynpdfeditor.ini")), QSettings::IniFormat,
                                         &app));
    QElapsedTimer clock;
    double registeredMs = -1;
    // Connected first: the time is taken before anyone else reacts to the new document.
    QObject::connect(&app, &Application::docWrapperCreated, &app, [&] { registeredMs = clock.nsecsElapsed() / 1e6; });
    if (!app.init()) {
        std::fprintf(stderr, "the application did not start\n");
        return 1;
    }
    std::vector<double> ours, engine, check;
    for (int i = 0; i < runs; ++i) {
        const double engineMs = engineOpenMs(path);
        check.push_back(pageCheckMs(path));
        registeredMs = -1;
        clock.start();
        app.openPdfFiles({path});
        const QList<DocWrapper*> docs = app.docWrappers();
        if (engineMs < 0 || registeredMs < 0 || docs.isEmpty()) {
            std::fprintf(stderr, "cannot open %s\n", argv[1]);
            return 1;
        }
        engine.push_back(engineMs);
        ours.push_back(registeredMs);
        app.setCurrentDocWrapper(nullptr);
        for (DocWrapper* doc : docs)
            app.closeDocWrapper(doc);
        flushDeletes();
    }
    std::printf("open-registered-ms %.1f\nengine-open-ms %.1f\npage-check-ms %.1f\n", BenchStats::median(ours),
                BenchStats::median(engine), BenchStats::median(check));
    return 0;
}
