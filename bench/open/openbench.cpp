// Open benchmark: wynpdf-openbench FILE [RUNS]
//             or: wynpdf-openbench --paint RUNS FILE...
// Opens FILE through the application as the program does (progress, protection, page check, the
// viewer and every companion) until the document is registered, and opens it with the engine alone
// (a new engine document, its file read, its page count), alternating, RUNS times (3 by default).
// Prints the medians:
//   open-registered-ms  from the open request to the document's registration
//   engine-open-ms      the engine's own open of the same file
//   page-check-ms       the page content check alone, as the load runs it, over a fresh engine open
// With --paint, all FILEs are opened by one request, as from one command line, and each document's
// tab is shown until its viewer has painted page 1 with all its tiles. Prints the medians:
//   first-paint-ms      from the open request to the last of those complete paints
//   gui-max-ms          the longest the GUI thread went without serving its event loop meanwhile
//   rss-mb              the resident memory then
// With OPENBENCH_BETWEEN set, that shell command runs after each of those opens, its output passed
// through: another program measured beside ours, alternating, under the same load.
#include "application.h"
#include "core/docwrapper.h"
#include "core/richcontentchecker.h"
#include "core/viewerhostwidget.h"
#include "shared/logging.h"
#include "shared/settingsprovider.h"
#include "sx/sxglobal.h"

#include "appfixture.h"
#include "../benchstats.h"

#include <sx/sxpdf.h>
#include <sx/sxviewer.h>
#include <wynwin/qtbridge.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The engine's test hook, from the library the program loaded.
int viewerComplete(SX::Viewer::IWinViewer* viewer)
{
    using Hook = int (*)(SX::Viewer::IWinViewer*);
    static Hook hook = [] {
        void* library = dlopen(OPENBENCH_BIN_DIR "/libpdfcore.so", RTLD_NOW | RTLD_NOLOAD);
        return library ? reinterpret_cast<Hook>(dlsym(library, "pdfcoreTestViewerComplete")) : nullptr;
    }();
    return hook ? hook(viewer) : -1;
}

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

// The longest gap between two passes of the GUI thread's event loop while it lives (to 2 ms).
class LoopWatch {
public:
    LoopWatch()
    {
        m_clock.start();
        // A short precise timer, not a zero one: that would keep the GUI thread busy and take a core
        // from the load. A step is then measured up to one interval long.
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(2);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            if (qEnvironmentVariableIsSet("OPENBENCH_GAPS") && now - m_last > 30000000) {
                timespec ts;
                clock_gettime(CLOCK_BOOTTIME, &ts);
                std::fprintf(stderr, "GAP %.1f ms ending at %ld.%06ld\n", (now - m_last) / 1e6, long(ts.tv_sec), ts.tv_nsec / 1000);
            }
            m_worst = std::max(m_worst, now - m_last);
            m_last = now;
        });
        m_timer.start();
    }
    double worstMs()
    {
        m_worst = std::max(m_worst, m_clock.nsecsElapsed() - m_last);
        return m_worst / 1e6;
    }

private:
    QElapsedTimer m_clock;
    QTimer m_timer;
    qint64 m_last = 0;
    qint64 m_worst = 0;
};

// One open request of all paths until every document's page 1 was painted complete; false when a
// file does not open. Answers the milliseconds and the longest GUI-thread step.
bool openAndPaint(Application& app, const QStringList& paths, double* paintMs, double* guiMs, double* rssMb)
{
    QElapsedTimer clock;
    clock.start();
    LoopWatch watch;
    app.openPdfFiles(paths);
    const QList<DocWrapper*> docs = app.docWrappers();
    if (docs.size() != paths.size())
        return false;
    for (DocWrapper* doc : docs) {
        app.setCurrentDocWrapper(doc);
        ViewerHostWidget* host = doc->viewerHostWidget();
        SX::Viewer::IWinViewer* win = host ? host->sxWinViewer() : nullptr;
        if (!win)
            return false;
        wynwin::HWND h = win->get_Window();
        for (;;) {
            wynwin::PrintWindowToImage(h, wynwin::PW_CLIENTONLY);
            const int complete = viewerComplete(win);
            if (complete < 0) {
                std::fprintf(stderr, "the engine has no test hooks\n");
                return false;
            }
            if (complete)
                break;
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
            if (clock.elapsed() > 120000)
                return false;
        }
    }
    *paintMs = clock.nsecsElapsed() / 1e6;
    *guiMs = watch.worstMs();
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly))
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("VmRSS:"))
                *rssMb = line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024;
    app.setCurrentDocWrapper(nullptr);
    for (DocWrapper* doc : docs)
        app.closeDocWrapper(doc);
    flushDeletes();
    return true;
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
    // Logged as the program logs: its debug lines are off, and writing one for each page of a
    // large file would be most of what is measured.
    setupLogging();
    const bool paint = argc > 3 && QByteArray(argv[1]) == "--paint";
    if (argc < 2 || root.isEmpty() || (QByteArray(argv[1]) == "--paint" && !paint)) {
        std::fprintf(stderr, "usage: wynpdf-openbench FILE [RUNS] | --paint RUNS FILE...\n");
        return 2;
    }
    const QString path = QFileInfo(QString::fromLocal8Bit(argv[paint ? 3 : 1])).absoluteFilePath();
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
    if (paint) {
        QStringList paths;
        for (int i = 3; i < argc; ++i)
            paths << QFileInfo(QString::fromLocal8Bit(argv[i])).absoluteFilePath();
        std::vector<double> paints, stalls, rss;
        for (int i = 0; i < runs; ++i) {
            double paintMs = 0, guiMs = 0, rssMb = 0;
            if (!openAndPaint(app, paths, &paintMs, &guiMs, &rssMb)) {
                std::fprintf(stderr, "cannot open and paint %s\n", qPrintable(paths.join(QLatin1Char(' '))));
                return 1;
            }
            paints.push_back(paintMs);
            stalls.push_back(guiMs);
            rss.push_back(rssMb);
            const QByteArray between = qgetenv("OPENBENCH_BETWEEN");
            if (!between.isEmpty()) {
                std::fflush(stdout);
                if (std::system(between.constData()) != 0)
                    std::fprintf(stderr, "OPENBENCH_BETWEEN failed\n");
            }
        }
        std::printf("first-paint-ms %.1f\ngui-max-ms %.1f\nrss-mb %.1f\n", BenchStats::median(paints),
                    BenchStats::median(stalls), BenchStats::median(rss));
        return 0;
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
