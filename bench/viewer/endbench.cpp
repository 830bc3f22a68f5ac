// End-key benchmark: wynpdf-endbench FILE
// Starts the application with its main window (1280 x 1024), opens FILE there as the current
// document, waits until it settled (no work for 300 ms), then presses End in the viewer and waits
// until that settles too. Prints
//   end-ms          from the key press until the last work done (tiles delivered and painted)
//   end-max-ms      the longest single GUI-thread step meanwhile
//   rss-open-mb     resident memory once the open settled
//   rss-end-mb      resident memory once the last page settled
#include "core/docwrapper.h"
#include "core/viewerhostwidget.h"

#include "appfixture.h"
#include "../programbench.h"
#include "../stepclock.h"

#include <sx/sxviewer.h>
#include <wyndesktopapp/wynui.h>
#include <wynwin/wynwin.h>

#include <QApplication>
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
    ViewerHostWidget* host = doc->viewerHostWidget();
    SX::Viewer::IWinViewer* win = host ? host->sxWinViewer() : nullptr;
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
    const HWND hwnd = win->get_Window();
    SendMessageW(hwnd, WM_KEYDOWN, VK_END, 1);
    SendMessageW(hwnd, WM_KEYUP, VK_END, 1);
    clock.step(end.nsecsElapsed() / 1e6, "End key");
    const double endMs = settleEventLoop(end, 300, 2);
    std::printf("end-ms %.1f\nend-max-ms %.1f\nrss-open-mb %.1f\nrss-end-mb %.1f\n", endMs, clock.longest(), openMb,
                residentMb());
    return 0;
}
