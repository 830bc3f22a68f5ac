// End-key benchmark: wynpdf-endbench FILE [CYCLES]
// Starts the application with its main window (1280 x 1024), opens FILE there as the current
// document, waits until it settled (no work for 300 ms), then presses End in the viewer and waits
// until that settles too. Prints
//   end-ms          from the key press until the last work done (tiles delivered and painted)
//   end-max-ms      the longest single GUI-thread step meanwhile
//   rss-open-mb     resident memory once the open settled
//   rss-end-mb      resident memory once the last page settled
// With CYCLES, the document is then closed and opened again (End pressed, settled) that many times:
//   rss-cycle-mb    resident memory after each close and reopen, in order
//   rss-cycles-mb   resident memory after the last cycle, and rss-closed-mb once that one is closed too
// and the bounds of the caches the user does not see:
//   bound-<name>    the engine's configured store, tile cache and display lists, the thumbnails kept
#include "core/docwrapper.h"
#include "core/models/pagesmodel_p.h"
#include "core/viewerhostwidget.h"

#include "appfixture.h"
#include "../programbench.h"
#include "../stepclock.h"

#include <sx/sxviewer.h>
#include <wyndesktopapp/wynui.h>
#include <wynwin/wynwin.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QWidget>

#include <cstdio>

using namespace wynwin;

namespace {

double residentMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return -1;
}

} // namespace

int main(int argc, char** argv)
{
    const QString root = AppFixture::prepareEnvironment();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    Application app(argc, argv);
    if (const int failed = startProgram(app, argc, root, ENDBENCH_BIN_DIR, "wynpdf-endbench FILE"))
        return failed;
    const QString path = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
    if (!WynUi::instance() || !WynUi::instance()->mainWindow()) {
        std::fprintf(stderr, "no main window\n");
        return 1;
    }
    QWidget* window = WynUi::instance()->mainWindow();
    window->resize(1280, 1024);
    window->show();
    app.openPdfFiles({path});
    if (app.docWrappers().isEmpty()) {
        std::fprintf(stderr, "cannot open %s\n", argv[1]);
        return 1;
    }
    DocWrapper* doc = app.docWrappers().last();
    app.setCurrentDocWrapper(doc);
    const auto viewerOf = [](DocWrapper* d) -> SX::Viewer::IWinViewer* {
        ViewerHostWidget* host = d ? d->viewerHostWidget() : nullptr;
        return host ? host->sxWinViewer() : nullptr;
    };
    SX::Viewer::IWinViewer* win = viewerOf(doc);
    if (!win) {
        std::fprintf(stderr, "no viewer for %s\n", argv[1]);
        return 1;
    }
    QElapsedTimer opened;
    opened.start();
    settleEventLoop(opened, 300, 2);
    const double openMb = residentMb();
    StepClock clock;
    QElapsedTimer end;
    end.start();
    const auto pressEnd = [](SX::Viewer::IWinViewer* viewer) {
        const HWND hwnd = viewer->get_Window();
        SendMessageW(hwnd, WM_KEYDOWN, VK_END, 1);
        SendMessageW(hwnd, WM_KEYUP, VK_END, 1);
    };
    pressEnd(win);
    clock.step(end.nsecsElapsed() / 1e6, "End key");
    const double endMs = settleEventLoop(end, 300, 2);
    std::printf("end-ms %.1f\nend-max-ms %.1f\nrss-open-mb %.1f\nrss-end-mb %.1f\n", endMs, clock.longest(), openMb,
                residentMb());
    const int cycles = argc > 2 ? QByteArray(argv[2]).toInt() : 0;
    for (int i = 0; i < cycles; ++i) {
        app.closeDocWrapper(app.docWrappers().last());
        QElapsedTimer closed;
        closed.start();
        settleEventLoop(closed, 300, 2);
        app.openPdfFiles({path});
        DocWrapper* again = app.docWrappers().isEmpty() ? nullptr : app.docWrappers().last();
        SX::Viewer::IWinViewer* viewer = viewerOf(again);
        if (!viewer) {
            std::fprintf(stderr, "cannot open %s again\n", argv[1]);
            return 1;
        }
        app.setCurrentDocWrapper(again);
        QElapsedTimer reopened;
        reopened.start();
        settleEventLoop(reopened, 300, 2);
        pressEnd(viewer);
        QElapsedTimer atEnd;
        atEnd.start();
        settleEventLoop(atEnd, 300, 2);
        std::printf("rss-cycle-mb %.1f\n", residentMb());
    }
    if (cycles > 0) {
        std::printf("rss-cycles-mb %.1f\n", residentMb());
        app.closeDocWrapper(app.docWrappers().last());
        QElapsedTimer closed;
        closed.start();
        settleEventLoop(closed, 300, 2);
        std::printf("rss-closed-mb %.1f\n", residentMb());
        // The engine's bounds as its configuration file next to the library sets them.
        QFile pds(QDir(QString::fromLocal8Bit(ENDBENCH_BIN_DIR)).filePath(QStringLiteral("pdfcore.pds")));
        if (pds.open(QIODevice::ReadOnly)) {
            for (const QByteArray& raw : pds.readAll().split('\n')) {
                const QByteArray line = raw.left(raw.indexOf('#')).trimmed();
                for (const char* key : {"store.mb", "tile.cache.mb", "dlist.cache.pages"}) {
                    if (line.startsWith(key) && line.mid(int(qstrlen(key))).trimmed().startsWith('='))
                        std::printf("bound-%s %s\n", key, line.mid(line.indexOf('=') + 1).trimmed().constData());
                }
            }
        }
        std::printf("bound-thumbnails-pages %u\n", PagesModel::Private::MaxKeptThumbnails);
    }
    return 0;
}
