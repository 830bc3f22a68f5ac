// pdfcore-view FILE: a plain window hosting the engine viewer, to try it and take screenshots.
//   --zoom Z | --fit page|width|height   initial zoom (1 = 100 %) or fit mode
//   --facing                             two pages per row
//   --page N                             start at page N (1-based)
//   --grab PNG [--wait MS]               save what the viewer shows after MS (1500) ms, then quit
// Ctrl+wheel zooms, the wheel scrolls, arrows, Page Up/Down, Home and End scroll, links are followed.
#include <sx/sxviewer.h>
#include <wynwin/qtbridge.h>

#include <QApplication>
#include <QCommandLineParser>
#include <QFileInfo>
#include <QResizeEvent>
#include <QTimer>
#include <QWidget>

#include <cmath>
#include <cstdio>

using namespace wynwin;

namespace {

// The window's procedure from before main() put hostProc in its place.
WNDPROC g_engineProc = nullptr;
// Null until the viewer is set up and again once the event loop has ended; hostProc then leaves
// the wheel to the engine.
SX::Viewer::ICanvas* g_canvas = nullptr;

// The host's part of the procedure: plain wheels scroll, everything else goes to the engine.
LRESULT hostProc(HWND h, UINT msg, WPARAM wp, LPARAM lp)
{
    if (msg == WM_MOUSEWHEEL && !(GET_KEYSTATE_WPARAM(wp) & MK_CONTROL) && g_canvas) {
        // Turning the wheel away from the user gives a positive delta and moves towards the start.
        // One notch is 120, so an offset of 300 becomes 180, or 420 in the other direction.
        g_canvas->set_VertOffset(g_canvas->get_VertOffset() - GET_WHEEL_DELTA_WPARAM(wp));
        return 0;
    }
    // The old procedure must be called through CallWindowProcW, as the value Windows returned may
    // be a handle and not a plain function address.
    return CallWindowProcW(g_engineProc, h, msg, wp, lp);
}

// The viewer is a native child window that no Qt layout knows of, so the host has to pass on its
// size by hand.
class Host : public QWidget {
public:
    // Stays null until main() has created the viewer; resize events before that, such as those
    // from show(), are skipped.
    HWND viewer = nullptr;

protected:
    void resizeEvent(QResizeEvent* e) override
    {
        QWidget::resizeEvent(e);
        if (viewer) {
            // Qt measures in device-independent units, Win32 in physical pixels: at a ratio of
            // 1.25 a width of 1000 becomes 1250.
            const qreal r = devicePixelRatioF();
            SetWindowPos(viewer, nullptr, 0, 0, int(std::lround(width() * r)), int(std::lround(height() * r)),
                         SWP_NOZORDER | SWP_NOMOVE);
        }
    }
};

QString message(SX::IException* e)
{
    return QStringLiteral("0x%1 %2").arg(e->get_Code(), 0, 16).arg(QString::fromWCharArray(e->get_Message()));
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addPositionalArgument("FILE", "the PDF file to show");
    parser.addOption({"zoom", "initial zoom (1 = 100 %)", "Z"});
    parser.addOption({"fit", "fit mode: page, width or height", "MODE"});
    parser.addOption({"facing", "two pages per row"});
    parser.addOption({"page", "first page shown (1-based)", "N"});
    parser.addOption({"grab", "save the viewer's pixels to this PNG and quit", "PNG"});
    parser.addOption({"wait", "milliseconds before the grab (1500)", "MS", "1500"});
    parser.process(app);
    // showHelp() ends the process, so below this point there is exactly one argument.
    if (parser.positionalArguments().size() != 1)
        parser.showHelp(2);
    const QString path = QFileInfo(parser.positionalArguments().first()).absoluteFilePath();

    SX::IRoot* root = EntryPoint();
    if (!root) {
        std::fprintf(stderr, "pdfcore-view: the engine did not start\n");
        return 1;
    }
    Host host;
    host.setWindowTitle(QStringLiteral("pdfcore-view - %1").arg(QFileInfo(path).fileName()));
    host.resize(1000, 800);
    host.show();
    SX::PDF::IDocument* doc = nullptr;
    SX::Viewer::IWinViewer* win = nullptr;
    SX::Viewer::IViewer* viewer = nullptr;
    SX::Viewer::IViewableDocument* viewable = nullptr;
    try {
        doc = root->get_Factory()->CreateDocument();
        doc->Open(path.toStdWString().c_str(), 0);
        const qreal r = host.devicePixelRatioF();
        // Needs the physical size at once, converted as in resizeEvent(), because the host was
        // shown while it had no viewer to resize.
        win = root->get_Factory()->CreateWinViewer(0, 0, std::lround(host.width() * r), std::lround(host.height() * r),
                                                   HwndFromWidget(&host), 2);
        host.viewer = win->get_Window();
        win->set_AutoFocus(true);
        win->set_FollowLinks(true);
        win->set_CtrlWheelZoom(true);
        viewer = win->get_Viewer();
        SX::Viewer::IViewerSettings* s = viewer->get_Settings();
        // Makes zoom 1 follow the screen's scaling: a ratio of 1.25 gives 120 dpi.
        s->set_Resolution(unsigned(std::ceil(96 * r)));
        s->Apply();
        g_canvas = viewer->get_Canvas();
        viewable = doc->get_ViewableDocument();
        viewer->AttachDocument(viewable);
        if (parser.isSet("facing"))
            g_canvas->set_PageLayout(SX::layout_facing);
        // A recognised fit mode wins over --zoom, which is read only when none of the three names
        // matches.
        const QString fit = parser.value("fit");
        if (fit == QLatin1String("page"))
            g_canvas->set_FitMode(SX::fit_page);
        else if (fit == QLatin1String("width"))
            g_canvas->set_FitMode(SX::fit_width);
        else if (fit == QLatin1String("height"))
            g_canvas->set_FitMode(SX::fit_height);
        else if (parser.isSet("zoom"))
            g_canvas->set_Zoom(parser.value("zoom").toDouble());
        if (parser.isSet("page")) {
            // The option counts from 1 and the engine from 0, so 3 becomes 2. Text that is no
            // number reads as 0 and becomes -1, which the range test drops.
            const int page = parser.value("page").toInt() - 1;
            if (page >= 0 && unsigned(page) < viewer->get_PageCount())
                g_canvas->GotoPage(unsigned(page), 0, 0);
        }
        // Installed after g_canvas is set, so plain wheel messages scroll from the first one on.
        g_engineProc = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrW(host.viewer, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&hostProc)));
        SetFocus(host.viewer);
    } catch (SX::IException* e) {
        std::fprintf(stderr, "pdfcore-view: %s: %s\n", qPrintable(path), qPrintable(message(e)));
        return 1;
    }
    int rc = 0;
    if (parser.isSet("grab")) {
        // The lambda captures locals by reference. It runs inside app.exec() below, while they all
        // still exist.
        QTimer::singleShot(parser.value("wait").toInt(), &app, [&] {
            const QImage image = PrintWindowToImage(host.viewer, PW_CLIENTONLY);
            if (!image.save(parser.value("grab"))) {
                std::fprintf(stderr, "pdfcore-view: cannot write %s\n", qPrintable(parser.value("grab")));
                rc = 1;
            }
            app.quit();
        });
    }
    const int loop = app.exec();
    // Cleared before the window goes, because DestroyWindow still sends messages through hostProc.
    g_canvas = nullptr;
    DestroyWindow(host.viewer);
    viewer->Release();
    viewable->Release();
    doc->Release();
    // A failed grab sets rc, which takes precedence over the loop's own exit code.
    return rc ? rc : loop;
}
