// End-key benchmark: wynpdf-endbench FILE
// Starts the application with its main window (1280 x 1024), opens FILE there as the current
// document, waits until it settled (no work for 300 ms), then presses End in the viewer and waits
// until that settles too. Prints
//   end-ms          from the key press until the last work done (tiles delivered and painted)
//   end-max-ms      the longest single GUI-thread step meanwhile
//   rss-open-mb     resident memory once the open settled
//   rss-end-mb      resident memory once the last page settled
#include "application.h"
#include "core/docwrapper.h"
#include "core/viewerhostwidget.h"
#include "shared/settingsprovider.h"
#include "sx/sxglobal.h"

#include "appfixture.h"
#include "../stepclock.h"

#include <sx/sxviewer.h>
#include <wyndesktopapp/wynui.h>
#include <wynwin/wynwin.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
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

// Runs the event loop until 300 ms pass without work; the time of the last work done,
// from clock's start.
double settle(const QElapsedTimer& clock)
{
    double last = clock.nsecsElapsed() / 1e6;
    QElapsedTimer idle;
    idle.start();
    while (idle.elapsed() < 300) {
        QElapsedTimer pass;
        pass.start();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (pass.nsecsElapsed() / 1e6 > 2) {
            last = clock.nsecsElapsed() / 1e6;
            idle.restart();
        }
    }
    return last;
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
        std::fprintf(stderr, "usage: wynpdf-endbench FILE\n");
        return 2;
    }
    const QString path = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
    SX::Internal::setEngineFolder(QStringLiteral(ENDBENCH_BIN_DIR));
    const QString ini = QDir(root).filePath(QStringLiteral("wynpdfeditor.ini"));
    QSettings(ini, QSettings::IniFormat).setValue(QStringLiteral("introOverlayWasShowed"), true);
    app.setSettings(new SettingsProvider(ini, QSettings::IniFormat, &app));
    if (!app.init() || !WynUi::instance() || !WynUi::instance()->mainWindow()) {
        std::fprintf(stderr, "the application did not start\n");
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
    settle(opened);
    const double openMb = residentMb();
    StepClock clock;
    QElapsedTimer end;
    end.start();
    const HWND hwnd = win->get_Window();
    SendMessageW(hwnd, WM_KEYDOWN, VK_END, 1);
    SendMessageW(hwnd, WM_KEYUP, VK_END, 1);
    clock.step(end.nsecsElapsed() / 1e6, "End key");
    const double endMs = settle(end);
    std::printf("end-ms %.1f\nend-max-ms %.1f\nrss-open-mb %.1f\nrss-end-mb %.1f\n", endMs, clock.longest(), openMb,
                residentMb());
    return 0;
}
