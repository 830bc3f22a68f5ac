// The engine viewer: layout and mapping, events and their order, tool modes, keys, mouse,
// painting from tiles, links and two viewers on one document.
#include "viewertest.h"

#include <QDesktopServices>
#include <QThread>
#include <QUrl>

#include <atomic>
#include <thread>

using namespace ViewerTest;
using namespace wynwin;

namespace {

const QByteArray kContent = "0 0 1 rg 20 20 100 50 re f 0 g BT /F1 14 Tf 10 80 Td (Hello) Tj ET";

QByteArray pages(int count, int collapsedIndex = -1, const QByteArray& content = kContent)
{
    QList<PdfBuild::Page> list;
    for (int i = 0; i < count; ++i) {
        PdfBuild::Page p;
        p.content = content;
        if (i == collapsedIndex)
            p.mediaBox = "0 0 0.1 0.1";
        list << p;
    }
    return PdfBuild::document(list);
}

// Three pages 200 x 100, the first with a link whose rectangle is [10 10 100 50] (page space
// x 10..100, y 50..90): a local one to page 2, or a URI.
QByteArray linkDocument(const QByteArray& action)
{
    QList<PdfBuild::Page> list;
    for (int i = 0; i < 3; ++i) {
        PdfBuild::Page p;
        p.content = kContent;
        if (i == 0)
            p.annots << "/Type /Annot /Subtype /Link /Rect [10 10 100 50] /Border [0 0 0] " + action;
        list << p;
    }
    return PdfBuild::document(list);
}

// Objects: 1 catalog, 2 tree, 3 font, page 0 = content 4, page 5, link 6; page 1 = 7, 8; page 2 = 9, 10.
const QByteArray kLocalLink = "/A << /S /GoTo /D [10 0 R /XYZ 0 100 0] >>";

bool near(QRgb a, QRgb b, int tolerance = 2)
{
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

// Pixels of a page in a grab that differ from the engine's own rendering of it at that scale.
int differingPixels(const QImage& grab, const QRect& viewRect, SX::PDF::IPage* page, double zoom)
{
    SX::sx_matrix m;
    page->GetPageMatrix(zoom, 0, SX::sx_point{0, 0}, 96, &m);
    // With the smooth line art of the viewer's initial draw options.
    Ref<SX::Graphics::IBitmapData> bmp(page->CopyToBitmap(rgb(255, 255, 255), m, SX::draw_opt_allow_smooth_lines, 0));
    const QImage ref(bmp->get_Bits(), int(bmp->get_Width()), int(bmp->get_Height()), int(bmp->get_Stride()),
                     QImage::Format_RGBA8888);
    int bad = 0;
    const int w = std::min(viewRect.width(), ref.width()) - 1;
    const int h = std::min(viewRect.height(), ref.height()) - 1;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const QPoint at = viewRect.topLeft() + QPoint(x, y);
            if (!grab.rect().contains(at))
                continue;
            // Tiles and whole pages may place an edge a tenth of a pixel apart (MuPDF rasterises
            // each pixmap on its own), so anti-aliased edges differ by a few levels; a misplaced or
            // missing tile differs by far more.
            if (!near(grab.pixel(at), ref.pixel(x, y), 24)) {
                if (bad < 5)
                    qWarning("pixel %d,%d: %08x vs %08x", x, y, grab.pixel(at), ref.pixel(x, y));
                ++bad;
            }
        }
    return bad;
}

class UrlSink : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened << url; }
};

} // namespace

class TestViewer : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        m_dir.reset(new QTemporaryDir);
        // The engine's log in a file of this test, read by the tests that expect a line.
        qputenv("PDFCORE_LOG", QFile::encodeName(m_dir->filePath(QStringLiteral("sx.log"))));
    }

    void layoutAndMapping_data();
    void layoutAndMapping();
    void currentPageAndItems();
    void nestedPageTreeKeepsOrder();
    void eventsOfZoomFitScrollAndResize();
    void fitAndResizeKeepTheCurrentPage_data();
    void fitAndResizeKeepTheCurrentPage();
    void relayoutAfterInsertRaisesRangeChange();
    void toolModeChangeIsSynchronous();
    void keysScrollUnlessCancelled_data();
    void keysScrollUnlessCancelled();
    void mouseActivityComesFirst();
    void ctrlWheelZoomsAboutTheMouse();
    void paintedPixelsEqualCopyToBitmap();
    void tilesOfADamagedPage();
    void tilesCutThroughOneTextObject_data();
    void tilesCutThroughOneTextObject();
    void screensAroundAfterAJump();
    void paintNeverWaitsForTheDocument();
    void bombPageIsLeftPromptly_data();
    void bombPageIsLeftPromptly();
    void editShowsWithoutInvalidateInBothViewers();
    void localLinkIsFollowedUnlessCancelled();
    void toolSwitchInsideThePressHandler();
    void uriSchemes_data();
    void uriSchemes();
    void markingAndErrors();
    void zoomShowsScaledTilesUntilTheDelay();
    void showRectAndToolPage();
    void otherThreadsAreRefused();

private:
    QString file(const QString& name, const QByteArray& bytes) { return writeFile(*m_dir, name, bytes); }
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestViewer::layoutAndMapping_data()
{
    QTest::addColumn<int>("layout");
    QTest::addColumn<int>("fit");
    QTest::addColumn<double>("zoom");
    QTest::addColumn<QSize>("window");
    QTest::addColumn<int>("collapsed");
    QTest::addColumn<double>("expectedZoom");
    QTest::addColumn<QSize>("canvas");
    QTest::addColumn<QRect>("first");
    QTest::addColumn<QRect>("last");

    // Pages 200 x 100 pt at 96 dpi: 267 x 133 pixels at 100 %, gap 3.
    QTest::newRow("single 100%") << 1 << 0 << 1.0 << QSize(400, 300) << -1 << 1.0 << QSize(400, 411)
                                 << QRect(66, 3, 267, 133) << QRect(66, 275, 267, 133);
    QTest::newRow("single 200%") << 1 << 0 << 2.0 << QSize(400, 300) << -1 << 2.0 << QSize(533, 813)
                                 << QRect(0, 3, 533, 267) << QRect(0, 543, 533, 267);
    QTest::newRow("single, collapsed page") << 1 << 0 << 1.0 << QSize(400, 300) << 1 << 1.0 << QSize(400, 300)
                                            << QRect(66, 3, 267, 133) << QRect(66, 139, 267, 133);
    QTest::newRow("facing 100%") << 2 << 0 << 1.0 << QSize(400, 300) << -1 << 1.0 << QSize(537, 300)
                                 << QRect(0, 3, 267, 133) << QRect(0, 139, 267, 133);
    QTest::newRow("facing wide window") << 2 << 0 << 1.0 << QSize(800, 300) << -1 << 1.0 << QSize(800, 300)
                                        << QRect(131, 3, 267, 133) << QRect(131, 139, 267, 133);
    QTest::newRow("fit width") << 1 << 2 << 1.0 << QSize(400, 300) << -1 << 1.5 << QSize(400, 612)
                               << QRect(0, 3, 400, 200) << QRect(0, 409, 400, 200);
    QTest::newRow("fit page") << 1 << 1 << 1.0 << QSize(400, 300) << -1 << 1.5 << QSize(400, 612)
                              << QRect(0, 3, 400, 200) << QRect(0, 409, 400, 200);
    QTest::newRow("fit height") << 1 << 3 << 1.0 << QSize(400, 300) << -1 << 2.205 << QSize(588, 894)
                                << QRect(0, 3, 588, 294) << QRect(0, 597, 588, 294);
    QTest::newRow("fit width, facing") << 2 << 2 << 1.0 << QSize(403, 300) << -1 << 0.75 << QSize(403, 300)
                                       << QRect(0, 3, 200, 100) << QRect(0, 106, 200, 100);
}

void TestViewer::layoutAndMapping()
{
    QFETCH(int, layout);
    QFETCH(int, fit);
    QFETCH(double, zoom);
    QFETCH(QSize, window);
    QFETCH(int, collapsed);
    QFETCH(double, expectedZoom);
    QFETCH(QSize, canvas);
    QFETCH(QRect, first);
    QFETCH(QRect, last);

    Fixture f(file("layout.pdf", pages(3, collapsed)), window.width(), window.height());
    ICanvas* c = f.canvas();
    c->set_PageLayout(layout);
    if (fit)
        c->set_FitMode(fit);
    else
        c->set_Zoom(zoom);
    QVERIFY(std::abs(c->get_Zoom() - expectedZoom) < 0.001);
    unsigned cw = 0, ch = 0;
    c->GetSize(&cw, &ch);
    QCOMPARE(QSize(int(cw), int(ch)), canvas);
    QCOMPARE(f.pageRect(0), first);
    QCOMPARE(f.pageRect(2), last);
    if (collapsed >= 0)
        QVERIFY(f.pageRect(collapsed).isEmpty());

    for (unsigned page = 0; page < 3; ++page) {
        const QRect r = f.pageRect(page);
        const int hit = c->PageAtPoint(SX::sx_point{r.center().x() + 0.5, r.center().y() + 0.5});
        QCOMPARE(hit, int(page) == collapsed ? (page == 1 ? hit : -1) : int(page));
        if (int(page) == collapsed) {
            QVERIFY(hit != int(page));
            continue;
        }
        // Round trips and the matrix agree.
        SX::sx_point p{r.x() + 30.0, r.y() + 20.0};
        c->CanvasToPage(page, &p);
        SX::sx_matrix m;
        c->GetPageMatrix(page, &m);
        const double mx = (r.x() + 30.0) * m.m11 + (r.y() + 20.0) * m.m21 + m.dx;
        const double my = (r.x() + 30.0) * m.m12 + (r.y() + 20.0) * m.m22 + m.dy;
        QVERIFY(std::abs(mx - p.x) < 1e-9 && std::abs(my - p.y) < 1e-9);
        QVERIFY(std::abs(p.x - 30.0 * 72 / (96 * c->get_Zoom())) < 1e-9);
        c->PageToCanvas(page, &p);
        QVERIFY(std::abs(p.x - (r.x() + 30.0)) < 1e-9 && std::abs(p.y - (r.y() + 20.0)) < 1e-9);
        SX::sx_rect pr{10, 10, 50, 20};
        c->PageToCanvasRect(page, &pr);
        c->CanvasToPageRect(page, &pr);
        QVERIFY(std::abs(pr.x - 10) < 1e-9 && std::abs(pr.width - 50) < 1e-9);
    }
    // Gaps and margins belong to no page.
    QCOMPARE(c->PageAtPoint(SX::sx_point{double(first.x()), first.y() - 1.0}), -1);
    if (first.x() > 0)
        QCOMPARE(c->PageAtPoint(SX::sx_point{first.x() - 1.0, double(first.y())}), -1);
}

void TestViewer::nestedPageTreeKeepsOrder()
{
    // Pages 100, 200 and 300 points wide, the first two under an intermediate node, the
    // intermediate node's /Count wrong on purpose.
    PdfBuild::Builder b;
    const int catalog = b.add("<< /Type /Catalog /Pages 2 0 R >>");
    b.add("<< /Type /Pages /Kids [3 0 R 6 0 R] /Count 3 >>");
    b.add("<< /Type /Pages /Parent 2 0 R /Kids [4 0 R 5 0 R] /Count 5 >>");
    b.add("<< /Type /Page /Parent 3 0 R /MediaBox [0 0 100 100] >>");
    b.add("<< /Type /Page /Parent 3 0 R /MediaBox [0 0 200 100] >>");
    b.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 100] >>");
    Fixture f(file("nested.pdf", b.build(catalog)), 600, 300);
    QCOMPARE(f.viewer->get_PageCount(), 3u);
    QCOMPARE(f.pageRect(0).width(), 133);
    QCOMPARE(f.pageRect(1).width(), 267);
    QCOMPARE(f.pageRect(2).width(), 400);
}

void TestViewer::currentPageAndItems()
{
    Fixture f(file("current.pdf", pages(5)));   // canvas height 683
    ICanvas* c = f.canvas();
    // Pages 0 and 1 are fully visible: the tie goes to the lower index.
    QCOMPARE(c->get_CurrentPage(), 0u);
    QCOMPARE(c->get_ItemCount(), 3u);
    QCOMPARE(c->GetItemPage(2), 2u);
    QCOMPARE(thrownCode([&] { c->GetItemPage(3); }), int(SX::SxErrorOutOfRange));
    QCOMPARE(c->get_FirstVisiblePage(), 0);

    c->set_VertOffset(100);
    QCOMPARE(c->get_CurrentPage(), 1u);
    QCOMPARE(f.events.types(), (QList<int>{SX::viewer_event_change_scroll, SX::viewer_event_change_act_page}));
    QCOMPARE(f.events.seen.last().value, 1u);

    f.events.seen.clear();
    c->set_VertOffset(1000);   // clamped to 683 - 300
    QCOMPARE(c->get_VertOffset(), 383);
    QCOMPARE(f.events.types(), (QList<int>{SX::viewer_event_change_scroll, SX::viewer_event_change_page_visibility,
                                           SX::viewer_event_change_act_page}));
    QCOMPARE(f.events.seen.last().value, 3u);
    QCOMPARE(c->get_FirstVisiblePage(), 2);
    QCOMPARE(c->get_VisiblePageCount(), 3u);
    QCOMPARE(c->get_CurrentPage(), 3u);

    f.events.seen.clear();
    c->set_VertOffset(383);
    QVERIFY(f.events.seen.isEmpty());

    // The last page gone to cannot come to the top, and the page above shows as much: the page gone
    // to is current all the same, until the view scrolls by other means.
    c->GotoPage(4, 0.0, 0.0);
    QCOMPARE(c->get_VertOffset(), 383);
    QCOMPARE(c->get_CurrentPage(), 4u);
    QCOMPARE(f.events.types(), QList<int>{SX::viewer_event_change_act_page});
    QCOMPARE(f.events.seen.last().value, 4u);
    c->set_VertOffset(380);
    QCOMPARE(c->get_CurrentPage(), 3u);

    c->GotoPage(0, 0.0, 0.0);
    QCOMPARE(c->get_VertOffset(), 0);
    c->GotoPage(1, 0.0, 0.0);
    QCOMPARE(c->get_VertOffset(), f.pageRect(1).y() - 3);
    QCOMPARE(thrownCode([&] { c->GotoPage(5, 0, 0); }), int(SX::SxErrorOutOfRange));
}

void TestViewer::eventsOfZoomFitScrollAndResize()
{
    Fixture f(file("events.pdf", pages(3)));
    ICanvas* c = f.canvas();
    auto checkScrollInfo = [&] {
        unsigned cw, ch;
        c->GetSize(&cw, &ch);
        SCROLLINFO si{};
        si.cbSize = sizeof(si);
        si.fMask = SIF_ALL;
        QVERIFY(GetScrollInfo(f.hwnd(), SB_VERT, &si));
        QCOMPARE(si.nMin, 0);
        QCOMPARE(si.nMax, int(ch));
        unsigned ww, wh;
        f.viewer->GetWindowSize(&ww, &wh);
        QCOMPARE(si.nPage, wh);
        QCOMPARE(si.nPos, c->get_VertOffset());
        QVERIFY(GetScrollInfo(f.hwnd(), SB_HORZ, &si));
        QCOMPARE(si.nMax, int(cw));
        QCOMPARE(si.nPage, ww);
        QCOMPARE(si.nPos, c->get_HorzOffset());
    };
    checkScrollInfo();

    c->set_Zoom(2.0);
    QCOMPARE(f.events.types().mid(0, 2), (QList<int>{SX::viewer_event_change_layout, SX::viewer_event_change_scroll}));
    checkScrollInfo();
    // The window centre keeps its page point.
    f.events.seen.clear();
    c->set_Zoom(2.0);
    QVERIFY(f.events.seen.isEmpty());
    QCOMPARE(thrownCode([&] { c->set_Zoom(std::nan("")); }), int(SX::SxErrorInvalidParam));
    c->set_Zoom(50);
    QCOMPARE(c->get_Zoom(), 10.0);
    c->set_Zoom(0.01);
    QCOMPARE(c->get_Zoom(), 0.1);

    f.events.seen.clear();
    c->set_FitMode(SX::fit_width);
    QCOMPARE(f.events.types().first(), int(SX::viewer_event_change_layout));
    QCOMPARE(c->get_Zoom(), 1.5);
    checkScrollInfo();

    // A resize recomputes the fit: 7 then 8.
    f.events.seen.clear();
    SetWindowPos(f.hwnd(), nullptr, 0, 0, 200, 300, SWP_NOMOVE | SWP_NOZORDER);
    QCOMPARE(c->get_Zoom(), 0.75);
    QCOMPARE(f.events.types().mid(0, 2), (QList<int>{SX::viewer_event_change_layout, SX::viewer_event_change_scroll}));
    checkScrollInfo();

    // set_Zoom leaves the fit mode.
    c->set_Zoom(1.0);
    QCOMPARE(c->get_FitMode(), int(SX::fit_none));
    f.events.seen.clear();
    SetWindowPos(f.hwnd(), nullptr, 0, 0, 400, 300, SWP_NOMOVE | SWP_NOZORDER);
    QVERIFY(!f.events.types().contains(SX::viewer_event_change_layout));
    QVERIFY(f.events.types().contains(SX::viewer_event_change_scroll));
    checkScrollInfo();
    QCOMPARE(thrownCode([&] { c->set_FitMode(7); }), int(SX::SxErrorInvalidParam));
    QCOMPARE(thrownCode([&] { c->set_PageLayout(3); }), int(SX::SxErrorInvalidParam));
}

void TestViewer::fitAndResizeKeepTheCurrentPage_data()
{
    QTest::addColumn<int>("startFit");    // fit mode before, 0 for 100 %
    QTest::addColumn<int>("offset");      // vertical canvas offset before
    QTest::addColumn<int>("fit");         // fit mode asked for, -1 for none
    QTest::addColumn<QSize>("window");    // new window size, empty for none
    QTest::addColumn<bool>("whole");      // the current page then in view from top to bottom

    // Pages 200 x 100 pt in a 400 x 200 window. At 100 % a page is 133 px high, one every 136 px:
    // from 351 the view shows the end of page 2 and page 3 whole. Fitted to the page (or height) a
    // page is 194 px high, and the window's centre alone would keep page 3 cut.
    QTest::newRow("fit page across pages") << 0 << 351 << int(SX::fit_page) << QSize() << true;
    QTest::newRow("fit height across pages") << 0 << 351 << int(SX::fit_height) << QSize() << true;
    // Lower than a page: page 2's end would be the larger part.
    QTest::newRow("lower window") << 0 << 351 << -1 << QSize(400, 100) << false;
    // Fit width at 400 px: pages 200 px high every 203 px, page 3 the larger part from 589. At half
    // the width and twice the height pages 2 to 4 would be whole, the tie going to page 2.
    QTest::newRow("narrower window, fit width") << int(SX::fit_width) << 589 << -1 << QSize(200, 400) << false;
    QTest::newRow("smaller window, fit page") << int(SX::fit_page) << 500 << -1 << QSize(300, 150) << true;
}

void TestViewer::fitAndResizeKeepTheCurrentPage()
{
    QFETCH(int, startFit);
    QFETCH(int, offset);
    QFETCH(int, fit);
    QFETCH(QSize, window);
    QFETCH(bool, whole);

    Fixture f(file("keep.pdf", pages(6)), 400, 200);
    ICanvas* c = f.canvas();
    if (startFit)
        c->set_FitMode(startFit);
    c->set_VertOffset(offset);
    QCOMPARE(c->get_CurrentPage(), 3u);
    f.events.seen.clear();
    if (fit >= 0)
        c->set_FitMode(fit);
    if (!window.isEmpty())
        SetWindowPos(f.hwnd(), nullptr, 0, 0, window.width(), window.height(), SWP_NOMOVE | SWP_NOZORDER);
    QCOMPARE(c->get_CurrentPage(), 3u);
    QVERIFY(!f.events.types().contains(SX::viewer_event_change_act_page));
    unsigned ww = 0, wh = 0;
    f.viewer->GetWindowSize(&ww, &wh);
    const QRect view(c->get_HorzOffset(), c->get_VertOffset(), int(ww), int(wh));
    const QRect page = f.pageRect(3);
    // Whole from its top to its bottom edge; fit height may leave it wider than the window.
    const bool topToBottom = view.top() <= page.top() && page.bottom() <= view.bottom();
    QVERIFY2(!whole || topToBottom, qPrintable(QStringLiteral("page %1 to %2 in view %3 to %4")
                                                   .arg(page.top()).arg(page.bottom()).arg(view.top())
                                                   .arg(view.bottom())));
    QVERIFY(view.intersects(page));
}

void TestViewer::relayoutAfterInsertRaisesRangeChange()
{
    Fixture f(file("insert.pdf", pages(3)));
    ICanvas* c = f.canvas();
    unsigned cw, ch;
    c->GetSize(&cw, &ch);
    QCOMPARE(ch, 411u);
    {
        Ref<SX::PDF::IPage> added(f.doc->get_Pages()->Item(0));
        Ref<SX::PDF::IPage> copy(f.doc->get_Pages()->InsertCopy(added.get(), 3, 0));
    }
    f.events.seen.clear();
    f.viewer->Relayout(0, 1);
    c->GetSize(&cw, &ch);
    QCOMPARE(ch, 547u);
    QCOMPARE(f.viewer->get_PageCount(), 4u);
    // Only the range changed: offsets stay, 8 is raised.
    QCOMPARE(c->get_VertOffset(), 0);
    QCOMPARE(f.events.types(), QList<int>{SX::viewer_event_change_scroll});
}

void TestViewer::toolModeChangeIsSynchronous()
{
    Fixture f(file("tools.pdf", pages(1)));
    IViewer* v = f.viewer.get();
    QCOMPARE(v->get_ToolMode(), int(tool_mode_none));
    IToolState* none = v->get_ToolState();
    QCOMPARE(none->get_ToolMode(), int(tool_mode_none));

    const int modes[] = {tool_mode_annot, tool_mode_shape, tool_mode_select_text, tool_mode_page_content,
                         tool_mode_tracker, tool_mode_ink, tool_mode_eraser, tool_mode_free_text, tool_mode_custom,
                         tool_mode_rect_mark, tool_mode_none};
    QMap<int, IToolState*> states;
    for (int mode : modes) {
        f.events.seen.clear();
        v->set_ToolMode(mode);
        QCOMPARE(f.events.seen.size(), 1);
        const Seen& s = f.events.seen.first();
        QCOMPARE(s.type, int(SX::viewer_event_tool_activity));
        QCOMPARE(int(s.value), mode);
        QCOMPARE(s.activity, unsigned(SX::sx_tool_change));
        QCOMPARE(s.state, v->get_ToolState());
        states[mode] = s.state;
        // The same mode again: nothing.
        f.events.seen.clear();
        v->set_ToolMode(mode);
        QVERIFY(f.events.seen.isEmpty());
    }
    QCOMPARE(states[tool_mode_none], none);
    v->set_ToolMode(tool_mode_annot);
    QCOMPARE(v->get_ToolState(), states[tool_mode_annot]);
    QCOMPARE(thrownCode([&] { v->set_ToolMode(12); }), int(SX::SxErrorInvalidParam));
    QCOMPARE(v->get_ToolMode(), int(tool_mode_annot));
}

void TestViewer::keysScrollUnlessCancelled_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("cancelType");   // 0: nothing cancelled
    QTest::addColumn<int>("expectedOffset");
    QTest::addColumn<QList<int>>("expected");

    const int k = SX::viewer_event_keyboard_activity, sc = SX::viewer_event_scroll_canvas,
              ch = SX::viewer_event_change_scroll, sp = SX::viewer_event_set_page;
    QTest::newRow("down") << VK_DOWN << 0 << 100 << QList<int>{k, sc, ch};
    QTest::newRow("page down") << VK_NEXT << 0 << 200 << QList<int>{k, sc, ch};
    QTest::newRow("end") << VK_END << 0 << 111 + 300 << QList<int>{k, sp, sc, ch};
    QTest::newRow("down, key cancelled") << VK_DOWN << k << 0 << QList<int>{k};
    QTest::newRow("down, scroll cancelled") << VK_DOWN << sc << 0 << QList<int>{k, sc};
    QTest::newRow("end, set page cancelled") << VK_END << sp << 0 << QList<int>{k, sp};
    QTest::newRow("up at the top") << VK_UP << 0 << 0 << QList<int>{k, sc};
}

void TestViewer::keysScrollUnlessCancelled()
{
    QFETCH(int, key);
    QFETCH(int, cancelType);
    QFETCH(int, expectedOffset);
    QFETCH(QList<int>, expected);

    Fixture f(file("keys.pdf", pages(5)));   // canvas height 683 in a 300 window
    f.events.handler = [&](IViewerEvent* e) {
        if (e->get_Type() == cancelType) {
            e->set_Handled(true);
            e->Cancel();
        }
    };
    f.send(WM_KEYDOWN, WPARAM(key), 1);
    QList<int> types = f.events.types();
    types.removeAll(SX::viewer_event_change_page_visibility);
    types.removeAll(SX::viewer_event_change_act_page);
    QCOMPARE(types, expected);
    QCOMPARE(f.events.seen.first().value, unsigned(key));
    QCOMPARE(f.canvas()->get_VertOffset(), std::min(expectedOffset, 683 - 300));
    // The key's release is reported too and scrolls nothing.
    f.events.seen.clear();
    f.send(WM_KEYUP, WPARAM(key), 1);
    QCOMPARE(f.events.types(), QList<int>{SX::viewer_event_keyboard_activity});
}

void TestViewer::mouseActivityComesFirst()
{
    Fixture f(file("mouse.pdf", pages(2)));
    f.send(WM_MOUSEMOVE, 0, MAKELPARAM(15, 25));
    f.send(WM_RBUTTONDOWN, MK_RBUTTON | MK_SHIFT, MAKELPARAM(-3, 40));
    QCOMPARE(f.events.seen.size(), 2);
    QCOMPARE(f.events.seen[0].value, unsigned(SX::mouse_act_move));
    QCOMPARE(QPoint(f.events.seen[0].x, f.events.seen[0].y), QPoint(15, 25));
    QCOMPARE(f.events.seen[1].value, unsigned(SX::mouse_act_right_down) | MK_RBUTTON | MK_SHIFT);
    QCOMPARE(QPoint(f.events.seen[1].x, f.events.seen[1].y), QPoint(-3, 40));
    // A scroll by key with the mouse over the window refreshes the mouse position after it.
    f.events.seen.clear();
    f.send(WM_KEYDOWN, VK_DOWN, 1);
    QCOMPARE(f.events.seen.last().type, int(SX::viewer_event_mouse_activity));
    QCOMPARE(f.events.seen.last().value, unsigned(SX::mouse_act_refresh));
    f.events.seen.clear();
    f.send(WM_MOUSELEAVE, 0, 0);
    QCOMPARE(f.events.seen.size(), 1);
    QCOMPARE(f.events.seen[0].value, unsigned(SX::mouse_act_leave));
    QCOMPARE(f.send(WM_NCHITTEST, 0, 0), HTCLIENT);
    QCOMPARE(f.send(WM_SETCURSOR, WPARAM(f.hwnd()), 0), LRESULT(1));
}

void TestViewer::ctrlWheelZoomsAboutTheMouse()
{
    Fixture f(file("wheel.pdf", pages(3)));
    ICanvas* c = f.canvas();
    POINT screen{133, 50};
    ClientToScreen(f.hwnd(), &screen);
    const LPARAM at = MAKELPARAM(screen.x, screen.y);
    // Off by default: nothing at all.
    f.send(WM_MOUSEWHEEL, MAKEWPARAM(MK_CONTROL, 120), at);
    QCOMPARE(c->get_Zoom(), 1.0);
    QVERIFY(f.events.seen.isEmpty());

    f.win->set_CtrlWheelZoom(true);
    SX::sx_point before{133.0 + c->get_HorzOffset(), 50.0 + c->get_VertOffset()};
    c->CanvasToPage(0, &before);
    f.send(WM_MOUSEWHEEL, MAKEWPARAM(MK_CONTROL, 120), at);
    QCOMPARE(c->get_Zoom(), 1.25);
    QCOMPARE(f.events.types().mid(0, 4),
             (QList<int>{SX::viewer_event_mouse_activity, SX::viewer_event_scroll_canvas, SX::viewer_event_change_layout,
                         SX::viewer_event_change_scroll}));
    QCOMPARE(f.events.seen.first().value, unsigned(SX::mouse_act_wheel) | MK_CONTROL);
    QCOMPARE(QPoint(f.events.seen.first().x, f.events.seen.first().y), QPoint(133, 50));
    SX::sx_point after{133.0 + c->get_HorzOffset(), 50.0 + c->get_VertOffset()};
    c->CanvasToPage(0, &after);
    // Vertically the point stays; horizontally the page still fits the window, so no offset.
    QVERIFY(std::abs(after.y - before.y) < 1);
    QCOMPARE(c->get_HorzOffset(), 0);
    c->set_Zoom(1.1);
    f.send(WM_MOUSEWHEEL, MAKEWPARAM(MK_CONTROL, -120), at);
    QCOMPARE(c->get_Zoom(), 1.0);
    c->set_Zoom(0.2);
    f.send(WM_MOUSEWHEEL, MAKEWPARAM(MK_CONTROL, -120), at);
    QCOMPARE(c->get_Zoom(), 0.1);
    // Without Ctrl the viewer leaves the wheel to its host.
    f.events.seen.clear();
    f.send(WM_MOUSEWHEEL, MAKEWPARAM(0, -120), at);
    QCOMPARE(c->get_Zoom(), 0.1);
    QVERIFY(f.events.seen.isEmpty());
    // A cancelled scroll event keeps the zoom.
    f.events.handler = [](IViewerEvent* e) {
        if (e->get_Type() == SX::viewer_event_scroll_canvas)
            e->Cancel();
    };
    f.send(WM_MOUSEWHEEL, MAKEWPARAM(MK_CONTROL, 120), at);
    QCOMPARE(c->get_Zoom(), 0.1);
}

void TestViewer::paintedPixelsEqualCopyToBitmap()
{
    Fixture f(file("paint.pdf", pages(3)), 400, 300);
    const QColor background(0xE6, 0xE6, 0xE6);
    // Before any tile is rendered: blank page frames on the background.
    const QImage blank = f.grab();
    QCOMPARE(blank.size(), QSize(400, 300));
    const QRect r0 = f.pageRect(0);
    QCOMPARE(blank.pixel(r0.x() + 25, r0.y() + 60), qRgb(255, 255, 255));   // where the blue box will be
    QCOMPARE(blank.pixel(r0.x() - 5, r0.y() + 10), background.rgb());
    QCOMPARE(blank.pixel(r0.x() + 10, 1), background.rgb());

    for (double zoom : {1.0, 1.7}) {
        f.canvas()->set_Zoom(zoom);
        f.canvas()->set_VertOffset(0);
        f.canvas()->set_HorzOffset(0);
        const QImage shown = f.settled();
        QVERIFY(pdfcoreTestViewerComplete(f.win));
        for (unsigned page : {0u, 1u}) {
            Ref<SX::PDF::IPage> p(f.doc->get_Pages()->Item(page));
            const QRect view = f.pageRect(page).translated(-f.canvas()->get_HorzOffset(), -f.canvas()->get_VertOffset());
            QCOMPARE(differingPixels(shown, view, p.get(), zoom), 0);
        }
    }
}

// A page's text in one object, as most producers write it, across tile edges: each tile draws
// the glyphs that reach it and no other, so the tiles show what the whole page shows.
void TestViewer::tilesCutThroughOneTextObject_data()
{
    QTest::addColumn<QByteArray>("matrix");   // of the text, before each line's move
    QTest::addColumn<QByteArray>("font");     // /F1 Helvetica, /F2 a Type 3 font of one square glyph
    QTest::newRow("lines") << QByteArray("1 0 0 1 4 210") << QByteArray("/F1 17");
    QTest::newRow("turned") << QByteArray("0.8 0.6 -0.6 0.8 40 80") << QByteArray("/F1 17");
    QTest::newRow("large glyphs") << QByteArray("1 0 0 1 -20 200") << QByteArray("/F1 70");
    QTest::newRow("Type 3") << QByteArray("1 0 0 1 4 210") << QByteArray("/F2 17");
}

void TestViewer::tilesCutThroughOneTextObject()
{
    QFETCH(QByteArray, matrix);
    QFETCH(QByteArray, font);
    QByteArray content = "BT " + font + " Tf " + matrix + " Tm 17 TL ";
    for (int line = 0; line < 14; ++line)
        content += "(WAVE wave Hello, tiles! 0123456789 WAVE wave Hello) ' ";
    content += "ET";
    const QByteArray bytes = PdfBuild::pageWith("0 0 300 220", QByteArray(), content, [](PdfBuild::Builder& b) {
        const int helv = b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
        const int glyph = b.addStream(QByteArray(), "600 0 0 -100 600 800 d1 0 -100 600 900 re f");
        QByteArray names;
        for (int c = 32; c < 127; ++c)
            names += "/g ";
        const int type3 = b.add("<< /Type /Font /Subtype /Type3 /FontBBox [0 -100 600 800] /FontMatrix [0.001 0 0 0.001 0 0]"
                                " /CharProcs << /g " + PdfBuild::ref(glyph) + " >> /Encoding << /Type /Encoding"
                                " /Differences [32 " + names + "] >> /FirstChar 32 /LastChar 126 /Widths [" +
                                QByteArray("650 ").repeated(95) + "] >>");
        return "/Font << /F1 " + PdfBuild::ref(helv) + " /F2 " + PdfBuild::ref(type3) + " >>";
    });
    Fixture f(file("onetext.pdf", bytes), 440, 330);
    // 400 x 293 pixels: tile edges at 256 cut lines and glyphs both ways.
    f.canvas()->set_Zoom(1.0);
    const QImage shown = f.settled();
    QVERIFY(pdfcoreTestViewerComplete(f.win));
    Ref<SX::PDF::IPage> p(f.doc->get_Pages()->Item(0));
    const QRect view = f.pageRect(0).translated(-f.canvas()->get_HorzOffset(), -f.canvas()->get_VertOffset());
    QVERIFY(view.width() > 300 && view.height() > 260);
    QCOMPARE(differingPixels(shown, view, p.get(), 1.0), 0);
}

// After a jump the screens around render only once the view has rested a while; a scroll that
// follows renders them as before.
void TestViewer::screensAroundAfterAJump()
{
    pdfcoreTestPrefetchQuiet(600000);
    Fixture f(file("jump.pdf", pages(30)), 400, 300);
    f.settled();
    const auto below = [&f] {
        const int bottom = f.canvas()->get_VertOffset() + 300;
        for (unsigned page = 0; page < 30; ++page)
            if (f.pageRect(page).top() > bottom)
                return int(page);
        return -1;
    };
    const int target = f.pageRect(15).y();
    f.canvas()->set_VertOffset(target);
    f.settled();
    QVERIFY(pdfcoreTestViewerComplete(f.win));
    QTRY_VERIFY(pdfcoreTestViewerTiles(f.win, 15) > 0);
    const int next = below();
    QVERIFY(next > 15);
    QCOMPARE(pdfcoreTestViewerTiles(f.win, next), 0);
    // Rested: a scroll renders the screens around.
    pdfcoreTestPrefetchQuiet(0);
    f.canvas()->set_VertOffset(target + 40);
    QTRY_VERIFY(pdfcoreTestViewerTiles(f.win, below()) > 0);
    pdfcoreTestPrefetchQuiet(-1);
}

void TestViewer::tilesOfADamagedPage()
{
    // A red box, then an image the page does not have.
    const QString path = file("damaged.pdf", pages(1, -1, "1 0 0 rg 10 10 50 30 re f /Missing Do"));
    QFile log(m_dir->filePath(QStringLiteral("sx.log")));
    auto logged = [&] {
        const int n = log.open(QIODevice::ReadOnly) ? int(log.readAll().count("drawn with")) : 0;
        log.close();
        return n;
    };
    for (unsigned options : {0x18000u, 0x18000u | SX::draw_opt_fail_if_err}) {
        Fixture f(path, 400, 300);
        const int before = logged();
        f.viewer->get_Settings()->set_DrawOptions(options);
        f.canvas()->set_Zoom(1.5);   // new tiles, drawn with these options
        const QImage shot = f.settled();
        // What could be drawn shows either way; with the option the errors are logged once,
        // not once for each tile.
        SX::sx_point box{35, 75};   // page space of the box's middle
        f.canvas()->PageToCanvas(0, &box);
        QCOMPARE(shot.pixel(int(box.x) - f.canvas()->get_HorzOffset(), int(box.y) - f.canvas()->get_VertOffset()),
                 qRgb(255, 0, 0));
        QCOMPARE(logged() - before, (options & SX::draw_opt_fail_if_err) ? 1 : 0);
    }
}

void TestViewer::paintNeverWaitsForTheDocument()
{
    Fixture f(file("locked.pdf", pages(40)));
    std::atomic<int> state{0};
    std::thread holder([&] {
        pdfcoreTestLockDocument(f.viewable, 1);
        state = 1;
        while (state != 2)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        pdfcoreTestLockDocument(f.viewable, 0);
    });
    while (state != 1)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < 20; ++i) {
        f.canvas()->set_VertOffset(i * 150);
        const QImage image = f.grab();
        QVERIFY(!image.isNull());
    }
    const qint64 elapsed = t.elapsed();
    // The mutex is still held: every paint returned without it.
    QCOMPARE(state.load(), 1);
    state = 2;
    holder.join();
    QVERIFY2(elapsed < 5000, qPrintable(QString::number(elapsed)));
    // Once released, the tiles arrive.
    f.settled();
    QVERIFY(pdfcoreTestViewerComplete(f.win));
}

void TestViewer::bombPageIsLeftPromptly_data()
{
    QTest::addColumn<int>("leave");     // 0 scrolled away, 1 detached, 2 closed
    QTest::addColumn<bool>("edited");   // the page changed: read from the document under its lock
    QTest::newRow("scrolled away") << 0 << false;
    QTest::newRow("scrolled away, edited") << 0 << true;
    QTest::newRow("detached, edited") << 1 << true;
    QTest::newRow("closed, edited") << 2 << true;
}

void TestViewer::bombPageIsLeftPromptly()
{
    QFETCH(int, leave);
    QFETCH(bool, edited);
    Fixture f(file("bomb.pdf", PdfBuild::bombDocument(40)), 400, 300, [&](SX::PDF::IDocument* doc) {
        if (edited)
            Ref<SX::PDF::IPage>(doc->get_Pages()->Item(0))->set_Rotation(0);
    });
    f.grab();
    // The tile workers read the first page, for more than a minute if nobody stops them.
    QThread::msleep(500);
    QElapsedTimer t;
    t.start();
    if (leave == 0) {
        f.canvas()->set_VertOffset(f.pageRect(20).top());
        f.grab();
    } else {
        f.viewer->DetachDocument();
    }
    if (leave == 2) {
        f.viewableRef.reset();
        f.doc.reset();
    } else {
        QCOMPARE(f.doc->get_Pages()->get_Count(), 41u);
        QCOMPARE(Ref<SX::PDF::IAnnots>(Ref<SX::PDF::IPage>(f.doc->get_Pages()->Item(0))->get_Annots())->get_Count(), 1u);
    }
    // A bound far above what this takes.
    QVERIFY2(t.elapsed() < 2000, qPrintable(QString::number(t.elapsed())));
    if (leave == 0) {
        // The pages shown now arrive.
        f.settled();
        QVERIFY(pdfcoreTestViewerComplete(f.win));
    }
}

void TestViewer::editShowsWithoutInvalidateInBothViewers()
{
    // Page 0 has content, page 1 is empty: removing page 0 leaves an empty first page.
    QList<PdfBuild::Page> list;
    PdfBuild::Page full;
    full.content = kContent;
    PdfBuild::Page empty;
    empty.content = "";
    list << full << empty << empty;
    Fixture f(file("edit.pdf", PdfBuild::document(list)));
    QWidget host2;
    host2.resize(400, 300);
    host2.show();
    IWinViewer* second = factory()->CreateWinViewer(0, 0, 400, 300, HwndFromWidget(&host2), 2);
    Ref<IViewer> v2(second->get_Viewer());
    v2->AttachDocument(f.viewable);
    QCOMPARE(v2->get_PageCount(), 3u);

    auto blueAt = [](const QImage& image, const QRect& page) {
        return image.pixel(page.x() + 50, page.y() + 60) == qRgb(0, 0, 255);
    };
    QVERIFY(blueAt(f.settled(), f.pageRect(0)));
    QElapsedTimer t;
    t.start();
    QImage g2 = wynwin::PrintWindowToImage(second->get_Window(), PW_CLIENTONLY);
    while (!pdfcoreTestViewerComplete(second) && t.elapsed() < 10000) {
        QTest::qWait(5);
        g2 = wynwin::PrintWindowToImage(second->get_Window(), PW_CLIENTONLY);
    }
    QVERIFY(blueAt(g2, f.pageRect(0)));

    f.doc->get_Pages()->Remove(0);
    QCoreApplication::processEvents();   // the viewers' posted change notes
    QTRY_COMPARE(f.viewer->get_PageCount(), 2u);
    QTRY_COMPARE(v2->get_PageCount(), 2u);
    QVERIFY(!blueAt(f.settled(), f.pageRect(0)));
    t.restart();
    do {
        QTest::qWait(5);
        g2 = wynwin::PrintWindowToImage(second->get_Window(), PW_CLIENTONLY);
    } while (!pdfcoreTestViewerComplete(second) && t.elapsed() < 10000);
    QVERIFY(!blueAt(g2, f.pageRect(0)));
    DestroyWindow(second->get_Window());
    // The program's viewer reference outlives the window and refuses further use.
    QCOMPARE(thrownCode([&] { v2->get_PageCount(); }), int(SX::SxErrorInvalidUse));
}

void TestViewer::localLinkIsFollowedUnlessCancelled()
{
    Fixture f(file("link.pdf", linkDocument(kLocalLink)));
    f.win->set_FollowLinks(true);
    // Page space (50, 70) of page 0: inside the link.
    SX::sx_point p{50, 70};
    f.canvas()->PageToCanvas(0, &p);
    const LPARAM at = MAKELPARAM(int(p.x), int(p.y));

    f.events.handler = [](IViewerEvent* e) {
        if (e->get_Type() == SX::viewer_event_link) {
            auto* l = static_cast<IViewerEvent_Link*>(e);
            QCOMPARE(l->get_Attribute(), int(SX::mouse_act_left_up));
            Ref<SX::ILinkItem> item(l->get_LinkItem());
            QVERIFY(item->get_IsLocal());
            QCOMPARE(item->get_PageIndex(), 2u);
            e->Cancel();
        }
    };
    f.send(WM_LBUTTONDOWN, MK_LBUTTON, at);
    f.send(WM_LBUTTONUP, 0, at);
    QVERIFY(f.events.types().contains(SX::viewer_event_link));
    QCOMPARE(f.canvas()->get_VertOffset(), 0);

    f.events.handler = nullptr;
    f.events.seen.clear();
    f.send(WM_LBUTTONDOWN, MK_LBUTTON, at);
    f.send(WM_LBUTTONUP, 0, at);
    QVERIFY(f.events.types().contains(SX::viewer_event_link));
    // Destination top (y 100 of 100) = page-space y 0: the page from its top, less one gap.
    QCOMPARE(f.canvas()->get_VertOffset(), std::min(f.pageRect(2).y() - 3, 411 - 300));

    // A drag is no click; a click beside the link raises nothing.
    f.canvas()->set_VertOffset(0);
    f.events.seen.clear();
    f.send(WM_LBUTTONDOWN, MK_LBUTTON, at);
    f.send(WM_LBUTTONUP, 0, MAKELPARAM(int(p.x) + 20, int(p.y)));
    SX::sx_point outside{150, 20};
    f.canvas()->PageToCanvas(0, &outside);
    f.send(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(int(outside.x), int(outside.y)));
    f.send(WM_LBUTTONUP, 0, MAKELPARAM(int(outside.x), int(outside.y)));
    QVERIFY(!f.events.types().contains(SX::viewer_event_link));
}

void TestViewer::toolSwitchInsideThePressHandler()
{
    Fixture f(file("switch.pdf", linkDocument(kLocalLink)));
    SX::sx_point p{50, 70};
    f.canvas()->PageToCanvas(0, &p);
    const LPARAM at = MAKELPARAM(int(p.x), int(p.y));
    IViewer* v = f.viewer.get();

    // In the tracker mode the handler of the press returns to mode none: the press goes to it.
    v->set_ToolMode(tool_mode_tracker);
    f.events.handler = [v](IViewerEvent* e) {
        if (e->get_Type() == SX::viewer_event_mouse_activity &&
            (static_cast<IViewerEvent_MouseActivity*>(e)->get_MouseCode() & SX::mouse_act_mask) == SX::mouse_act_left_down)
            v->set_ToolMode(tool_mode_none);
    };
    f.send(WM_LBUTTONDOWN, MK_LBUTTON, at);
    f.send(WM_LBUTTONUP, 0, at);
    QVERIFY(f.events.types().contains(SX::viewer_event_link));

    // The other way round: a press that made the program leave mode none is no link click.
    f.events.seen.clear();
    f.events.handler = [v](IViewerEvent* e) {
        if (e->get_Type() == SX::viewer_event_mouse_activity &&
            (static_cast<IViewerEvent_MouseActivity*>(e)->get_MouseCode() & SX::mouse_act_mask) == SX::mouse_act_left_down)
            v->set_ToolMode(tool_mode_tracker);
    };
    f.send(WM_LBUTTONDOWN, MK_LBUTTON, at);
    v->set_ToolMode(tool_mode_none);
    f.send(WM_LBUTTONUP, 0, at);
    QVERIFY(!f.events.types().contains(SX::viewer_event_link));

    // A cancelled press starts nothing either.
    f.events.seen.clear();
    f.events.handler = [](IViewerEvent* e) {
        if (e->get_Type() == SX::viewer_event_mouse_activity &&
            (static_cast<IViewerEvent_MouseActivity*>(e)->get_MouseCode() & SX::mouse_act_mask) == SX::mouse_act_left_down)
            e->Cancel();
    };
    f.send(WM_LBUTTONDOWN, MK_LBUTTON, at);
    f.send(WM_LBUTTONUP, 0, at);
    QVERIFY(!f.events.types().contains(SX::viewer_event_link));
}

void TestViewer::uriSchemes_data()
{
    QTest::addColumn<QByteArray>("uri");
    QTest::addColumn<bool>("opened");
    QTest::newRow("http") << QByteArray("http://example.com/a") << true;
    QTest::newRow("https") << QByteArray("https://example.com/b") << true;
    QTest::newRow("mailto") << QByteArray("mailto:someone@example.com") << true;
    QTest::newRow("file") << QByteArray("file:///etc/passwd") << false;
    QTest::newRow("javascript") << QByteArray("javascript:alert(1)") << false;
    QTest::newRow("smb") << QByteArray("smb://server/share") << false;
}

void TestViewer::uriSchemes()
{
    QFETCH(QByteArray, uri);
    QFETCH(bool, opened);
    UrlSink sink;
    const QStringList schemes{"http", "https", "mailto", "file", "javascript", "smb"};
    for (const QString& s : schemes)
        QDesktopServices::setUrlHandler(s, &sink, "open");
    {
        Fixture f(file("uri.pdf", linkDocument("/A << /S /URI /URI (" + uri + ") >>")));
        f.win->set_FollowLinks(true);
        SX::sx_point p{50, 70};
        f.canvas()->PageToCanvas(0, &p);
        const LPARAM at = MAKELPARAM(int(p.x), int(p.y));
        QString seenUri;
        f.events.handler = [&](IViewerEvent* e) {
            if (e->get_Type() == SX::viewer_event_link) {
                Ref<SX::ILinkItem> item(static_cast<IViewerEvent_Link*>(e)->get_LinkItem());
                QVERIFY(!item->get_IsLocal());
                seenUri = text(item->get_URI());
            }
        };
        f.send(WM_LBUTTONDOWN, MK_LBUTTON, at);
        f.send(WM_LBUTTONUP, 0, at);
        QCOMPARE(seenUri, QString::fromLatin1(uri));
        QCOMPARE(f.canvas()->get_VertOffset(), 0);
    }
    for (const QString& s : schemes)
        QDesktopServices::unsetUrlHandler(s);
    QCOMPARE(sink.opened.size(), opened ? 1 : 0);
    if (opened)
        QCOMPARE(sink.opened.first().toString(), QString::fromLatin1(uri));
}

void TestViewer::markingAndErrors()
{
    Fixture f(file("marking.pdf", pages(2)));
    ICanvas* c = f.canvas();
    QVERIFY(!c->get_MarkedRegion());
    Ref<SX::Graphics::IRegion> region(factory()->CreateRegion());
    region->AddQuad(SX::sx_quad{{20, 20}, {120, 20}, {20, 70}, {120, 70}});
    c->ResetMarking(region.get(), 0);
    QCOMPARE(f.events.types(), QList<int>{SX::viewer_event_change_marking});
    Ref<SX::Graphics::IRegion> marked(c->get_MarkedRegion());
    QVERIFY(marked);
    QCOMPARE(marked->get_QuadCount(), 1u);
    // The marking is drawn over the page in the marking colour.
    const QImage shown = f.settled();
    const QRect r = f.pageRect(0);
    const QRgb inside = shown.pixel(r.x() + 149, r.y() + 33);   // page (112, 25): marked, no content
    QVERIFY(qRed(inside) > 240 && qGreen(inside) < 200);
    f.events.seen.clear();
    c->ResetMarking(nullptr, -1);
    QVERIFY(!c->get_MarkedRegion());
    QCOMPARE(f.events.types(), QList<int>{SX::viewer_event_change_marking});
    f.events.seen.clear();
    c->ResetMarking(nullptr, -1);
    QVERIFY(f.events.seen.isEmpty());
    QCOMPARE(thrownCode([&] { c->ResetMarking(region.get(), 7); }), int(SX::SxErrorOutOfRange));

    // Thumbnails fit the page into the box.
    Ref<SX::Graphics::IBitmapData> thumb(f.viewer->GetPageThumb(0, 100, 100));
    QCOMPARE(thumb->get_Width(), 100u);
    QCOMPARE(thumb->get_Height(), 50u);
    QCOMPARE(thrownCode([&] { f.viewer->GetPageThumb(5, 100, 100); }), int(SX::SxErrorOutOfRange));
    QCOMPARE(f.viewer->get_Config()->get_Resolution(), 96u);
    // Settings take effect on Apply only.
    f.viewer->get_Settings()->set_PageSpacing(10);
    QCOMPARE(f.pageRect(0).y(), 3);
    f.events.seen.clear();
    f.viewer->get_Settings()->Apply();
    QCOMPARE(f.pageRect(0).y(), 10);
    QVERIFY(f.events.types().contains(SX::viewer_event_change_config));
    QCOMPARE(f.viewer->get_Settings()->get_DrawOptions(), 0x18000u);
    // Detaching empties the viewer.
    f.events.seen.clear();
    f.viewer->DetachDocument();
    QCOMPARE(f.viewer->get_PageCount(), 0u);
    QCOMPARE(f.events.types().last(), int(SX::viewer_event_detach_doc));
    QCOMPARE(c->get_CurrentPage(), 0u);
}

void TestViewer::zoomShowsScaledTilesUntilTheDelay()
{
    Fixture f(file("delay.pdf", pages(2)));
    f.settled();
    QVERIFY(pdfcoreTestViewerComplete(f.win));
    f.viewer->get_Settings()->set_HighResDelay(60000);
    f.viewer->get_Settings()->Apply();
    f.canvas()->set_Zoom(1.5);
    // No new tile for a minute: the old ones, scaled, show the blue box where it now is.
    const QImage shown = f.grab();
    QVERIFY(!pdfcoreTestViewerComplete(f.win));
    const QRect r = f.pageRect(0).translated(-f.canvas()->get_HorzOffset(), -f.canvas()->get_VertOffset());
    const double s = 1.5 * 96 / 72;
    const QPoint inBox = r.topLeft() + QPoint(int(70 * s), int(55 * s));   // page (70, 55)
    QVERIFY(shown.rect().contains(inBox));
    QVERIFY(near(shown.pixel(inBox), qRgb(0, 0, 255), 8));
    // A delay of 0 renders the new tiles at once.
    f.viewer->get_Settings()->set_HighResDelay(0);
    f.viewer->get_Settings()->Apply();
    f.canvas()->set_Zoom(1.25);
    f.settled();
    QVERIFY(pdfcoreTestViewerComplete(f.win));
}

void TestViewer::showRectAndToolPage()
{
    Fixture f(file("show.pdf", pages(6)));   // canvas height 819 in a 300 window
    ICanvas* c = f.canvas();
    // Minimal: a rectangle already visible does not scroll.
    c->ShowRect(0, SX::sx_rect{10, 10, 20, 20}, 1, 0);
    QCOMPARE(c->get_VertOffset(), 0);
    // Below the window: scrolled just far enough, one gap below it.
    c->ShowRect(3, SX::sx_rect{10, 60, 20, 15}, 1, 0);
    const int bottom = f.pageRect(3).y() + int(std::lround(75 * 96 / 72.0));
    QCOMPARE(c->get_VertOffset(), bottom + 3 - 300);
    // Centred.
    c->ShowRect(5, SX::sx_rect{0, 0, 200, 100}, 0, 0);
    QCOMPARE(c->get_VertOffset(), std::min(f.pageRect(5).center().y() - 150 + 1, 819 - 300));

    // A tool state's page change is reported by its tool state, once.
    f.viewer->set_ToolMode(tool_mode_annot);
    IToolState* t = f.viewer->get_ToolState();
    QCOMPARE(t->get_Page(), -1);
    f.events.seen.clear();
    t->set_Page(2);
    QCOMPARE(f.events.seen.size(), 1);
    QCOMPARE(f.events.seen[0].activity, unsigned(SX::sx_tool_change_page));
    QCOMPARE(t->get_Page(), 2);
    t->set_Page(2);
    QCOMPARE(f.events.seen.size(), 1);
    QCOMPARE(thrownCode([&] { t->set_Page(6); }), int(SX::SxErrorOutOfRange));
    // Invalidate repaints and reports it.
    f.events.seen.clear();
    f.viewer->Invalidate(true, true);
    QCOMPARE(f.events.types(), QList<int>{SX::viewer_event_invalidate});
}

void TestViewer::otherThreadsAreRefused()
{
    Fixture f(file("threads.pdf", pages(1)));
    int zoomCode = 0, settingsCode = 0;
    unsigned drawOptions = 0;
    ICanvas* canvas = f.canvas();
    IViewerSettings* settings = f.viewer->get_Settings();
    std::thread other([&] {
        zoomCode = thrownCode([&] { canvas->set_Zoom(2); });
        settingsCode = thrownCode([&] { settings->set_PageSpacing(1); });
        drawOptions = settings->get_DrawOptions();
    });
    other.join();
    QCOMPARE(zoomCode, int(SX::SxErrorInvalidUse));
    QCOMPARE(settingsCode, int(SX::SxErrorInvalidUse));
    QCOMPARE(drawOptions, 0x18000u);
    QCOMPARE(f.canvas()->get_Zoom(), 1.0);
}

QTEST_MAIN(TestViewer)
#include "tst_viewer.moc"
