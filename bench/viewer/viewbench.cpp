// Viewer benchmark: pdfcore-viewbench FILE [ZOOM]
// Prints
//   first-page-ms   from IDocument::Open to the end of the first paint that shows page 1 with all
//                   its tiles, in an offscreen 1280 x 1024 viewer
//   scroll-max-ms   the longest single GUI-thread step while scrolling the whole document from top
//                   to bottom in steps of a quarter window (an offset change plus its paint, or one
//                   pass of the event loop delivering finished tiles)
//   scroll-steps, scroll-total-ms, scroll-complete-paints (paints that had every visible tile)
#include <sx/sxviewer.h>
#include <wynwin/qtbridge.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QWidget>

#include <algorithm>
#include <cstdio>

extern "C" int pdfcoreTestViewerComplete(SX::Viewer::IWinViewer* viewer);

using namespace wynwin;

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: pdfcore-viewbench FILE [ZOOM]\n");
        return 2;
    }
    const std::wstring path = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath().toStdWString();
    const double zoom = argc > 2 ? std::atof(argv[2]) : 1.0;
    SX::IRoot* root = EntryPoint();
    QWidget host;
    host.resize(1280, 1024);
    host.show();
    try {
        QElapsedTimer clock;
        clock.start();
        SX::PDF::IDocument* doc = root->get_Factory()->CreateDocument();
        doc->Open(path.c_str(), 0);
        const double openMs = clock.nsecsElapsed() / 1e6;
        SX::Viewer::IWinViewer* win = root->get_Factory()->CreateWinViewer(0, 0, 1280, 1024, HwndFromWidget(&host), 2);
        SX::Viewer::IViewer* viewer = win->get_Viewer();
        SX::Viewer::IViewableDocument* viewable = doc->get_ViewableDocument();
        viewer->AttachDocument(viewable);
        const double attachMs = clock.nsecsElapsed() / 1e6;
        SX::Viewer::ICanvas* canvas = viewer->get_Canvas();
        if (zoom != 1.0)
            canvas->set_Zoom(zoom);
        HWND h = win->get_Window();
        for (;;) {
            PrintWindowToImage(h, PW_CLIENTONLY);
            if (pdfcoreTestViewerComplete(win))
                break;
            app.processEvents(QEventLoop::WaitForMoreEvents, 5);
        }
        std::printf("first-page-ms %.1f\n(open-ms %.1f attached-ms %.1f)\n", clock.nsecsElapsed() / 1e6, openMs, attachMs);

        unsigned cw = 0, ch = 0;
        canvas->GetSize(&cw, &ch);
        const int step = 1024 / 4;
        double worst = 0;
        int steps = 0, complete = 0;
        QElapsedTimer total, t;
        total.start();
        for (int y = 0; y <= int(ch) - 1024 + step; y += step) {
            t.start();
            canvas->set_VertOffset(y);
            PrintWindowToImage(h, PW_CLIENTONLY);
            worst = std::max(worst, t.nsecsElapsed() / 1e6);
            complete += pdfcoreTestViewerComplete(win);
            t.start();
            app.processEvents();
            worst = std::max(worst, t.nsecsElapsed() / 1e6);
            ++steps;
        }
        std::printf("scroll-max-ms %.1f\nscroll-steps %d\nscroll-total-ms %.1f\nscroll-complete-paints %d\n", worst,
                    steps, total.nsecsElapsed() / 1e6, complete);
        DestroyWindow(h);
        viewer->Release();
        viewable->Release();
        doc->Release();
    } catch (SX::IException* e) {
        std::fprintf(stderr, "pdfcore-viewbench: 0x%x %ls\n", e->get_Code(), e->get_Message());
        return 1;
    }
    return 0;
}
