// Navigation of a document's viewer: the horizontal placement of targets inside the host's mask
// and the fit, zoom and page that outline destinations lead to.

#include "core/docwrapper.h"
#include "core/viewernavigator.h"
#include "core/viewerhostwidget.h"
#include "sx/sxptr.h"

#include "appfixture.h"
#include "pdfbuild.h"

#include <sx/sxenums.h>
#include <sx/sxpdf.h>
#include <sx/sxviewer.h>

#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// Three pages of 300 x 400; outline items, in order, with these destinations.
QByteArray outlineDocument()
{
    using PdfBuild::ref;
    // The objects refer to one another in circles (page to tree and back, item to item), so their
    // numbers are reserved first and the bodies set once the references in them are known.
    PdfBuild::Builder b;
    const int catalog = b.reserve();
    const int tree = b.reserve();
    const int outlines = b.reserve();
    const int content = b.addStream(QByteArray(), "0 0 1 rg 10 10 50 50 re f");
    QList<int> pages;
    // The page bodies can be added at once: they name the tree only by its reserved number and
    // share one content stream, since the tests look at positions and not at what is drawn.
    for (int i = 0; i < 3; ++i)
        pages.append(b.add("<< /Type /Page /Parent " + ref(tree) + " /MediaBox [0 0 300 400] /Contents " + ref(content) +
                           " >>"));
    // Takes a zero-based page index, as the tests' page columns do: p(1) refers to the second
    // page.
    auto p = [&](int i) { return ref(pages[i]); };
    // The order is a contract with the tests: destinations_data() names items 0 to 6 by their
    // index here, and noDestinationLeavesTheFit() steps to item 7, the link without a destination.
    // A new entry belongs at the end, or those indexes have to follow.
    const QList<QByteArray> targets = {
        "/Dest [" + p(1) + " /XYZ null null 0]",
        "/Dest [" + p(1) + " /XYZ 20 300 1.5]",
        "/Dest [" + p(2) + " /FitH 400]",
        "/Dest [" + p(2) + " /FitV 0]",
        "/Dest [" + p(0) + " /FitR 10 300 100 390]",
        "/Dest (chapter)",
        "/A << /S /GoTo /D (section) >>",
        "/A << /S /URI /URI (https://example.invalid/) >>",
    };
    // All items get their numbers before the first is written, because /Next of item i needs the
    // number of item i + 1.
    QList<int> items;
    for (int i = 0; i < targets.size(); ++i)
        items.append(b.reserve());
    for (int i = 0; i < items.size(); ++i) {
        QByteArray dict = "<< /Title (Item " + QByteArray::number(i) + ") /Parent " + ref(outlines) + " " + targets[i];
        // The ends of the chain stay open: item 0 has no /Prev and the last item no /Next, which
        // is how a reader finds where the siblings stop.
        if (i > 0)
            dict += " /Prev " + ref(items[i - 1]);
        if (i + 1 < items.size())
            dict += " /Next " + ref(items[i + 1]);
        b.set(items[i], dict + " >>");
    }
    b.set(outlines, "<< /Type /Outlines /First " + ref(items.first()) + " /Last " + ref(items.last()) + " /Count " +
                        QByteArray::number(items.size()) + " >>");
    QByteArray kids;
    for (int page : pages)
        kids += ref(page) + " ";
    // The count is written out and has to match the page loop above.
    b.set(tree, "<< /Type /Pages /Kids [" + kids + "] /Count 3 >>");
    // The keys of a PDF name tree have to be in sorted order, so "chapter" stands before
    // "section". The two lead to the third page with /Fit and to the second with /FitV, which
    // items 5 and 6 expect.
    b.set(catalog, "<< /Type /Catalog /Pages " + ref(tree) + " /Outlines " + ref(outlines) +
                       " /Names << /Dests << /Names [(chapter) [" + p(2) + " /Fit] (section) [" + p(1) +
                       " /FitV 0]] >> >> >>");
    return b.build(catalog);
}

} // namespace

// The scroll computations are tested as static functions with plain numbers; the other slots drive
// one document that is opened once and shared. Fit, zoom, page and offset therefore carry over
// from slot to slot, and a test sets the ones it depends on before it acts.
class TestViewerNavigator : public QObject {
    Q_OBJECT

    AppFixture::Fixture m_app;
    QTemporaryDir m_dir;
    // Declared after the fixture and the directory, so that even without cleanupTestCase() it is
    // destroyed before them.
    std::unique_ptr<DocWrapper> m_doc;

    // Usable only between initTestCase() and cleanupTestCase(), while m_doc is set.
    SX::Viewer::ICanvas* canvas() const { return m_doc->sxViewer()->get_Canvas(); }

private slots:
    // A failure here keeps QtTest from running the test functions, so they can use m_doc without
    // checking it.
    void initTestCase()
    {
        QVERIFY2(m_app.start(), qPrintable(m_app.error()));
        const QString path = m_dir.filePath(QStringLiteral("outline.pdf"));
        QVERIFY(PdfBuild::write(path, outlineDocument()));
        m_doc.reset(new DocWrapper(path, nullptr));
        QVERIFY(m_doc->isValid());
        // Wide enough for the host's side margins to leave room for a page.
        m_doc->viewerHostWidget()->resize(1400, 500);
        // Showing the host and handling the pending events lets the new size take effect before a
        // test reads sizes or offsets.
        m_doc->viewerHostWidget()->show();
        QCoreApplication::processEvents();
    }
    void cleanupTestCase()
    {
        // The document is closed while the application is still running; stopping comes second.
        m_doc.reset();
        m_app.stop();
    }

    // A target left of the mask, or past its right edge, is brought 10 pixels inside; the left edge
    // is tested first.
    void spanInsideMask_data()
    {
        QTest::addColumn<int>("left");
        QTest::addColumn<int>("right");
        QTest::addColumn<int>("scroll");
        // Mask 100 to 400, scroll position 500. Past the left edge the scroll changes by left -
        // 110: for 97 that is -13. Past the right edge it changes by right - 390: for 405 that is
        // +15. The edges themselves still count as inside.
        QTest::newRow("inside stays") << 120 << 300 << 500;
        QTest::newRow("exactly on the edges stays") << 100 << 400 << 500;
        QTest::newRow("3 px left of the mask") << 97 << 300 << 500 - 13;
        QTest::newRow("far left") << -200 << 0 << 500 - 310;
        QTest::newRow("right edge past the mask") << 150 << 405 << 500 + 15;
        QTest::newRow("wider than the mask: left wins") << 90 << 450 << 500 - 20;
        // Left 110 is inside, so only the right edge decides: 700 - 390 = 310. The left edge then
        // ends up at -200, outside the mask.
        QTest::newRow("right brought in although left leaves") << 110 << 700 << 500 + 310;
    }
    void spanInsideMask()
    {
        QFETCH(int, left);
        QFETCH(int, right);
        QFETCH(int, scroll);
        QCOMPARE(ViewerNavigator::scrollForSpan(500, left, right, 100, 400), scroll);
    }

    // Vertically a target is kept off the edges of the view: an eighth of the mask's height, at least
    // 10 pixels, stays above or below it.
    void rowsInsideMask_data()
    {
        QTest::addColumn<int>("top");
        QTest::addColumn<int>("bottom");
        QTest::addColumn<int>("maskBottom");
        QTest::addColumn<int>("scroll");
        // mask 100..420: 40 pixels of room
        QTest::newRow("inside the room stays") << 140 << 380 << 420 << 500;
        QTest::newRow("on the very top edge") << 100 << 120 << 420 << 500 - 40;
        QTest::newRow("just under the top edge") << 110 << 130 << 420 << 500 - 30;
        QTest::newRow("above the view") << -300 << -280 << 420 << 500 - 440;
        QTest::newRow("on the bottom edge") << 400 << 420 << 420 << 500 + 40;
        QTest::newRow("taller than the room: top wins") << 120 << 400 << 420 << 500 - 20;
        // mask 100..140: the least room, 10 pixels
        QTest::newRow("low mask") << 95 << 110 << 140 << 500 - 15;
    }
    void rowsInsideMask()
    {
        QFETCH(int, top);
        QFETCH(int, bottom);
        QFETCH(int, maskBottom);
        QFETCH(int, scroll);
        QCOMPARE(ViewerNavigator::scrollForRows(500, top, bottom, 100, maskBottom), scroll);
    }

    void centred_data()
    {
        QTest::addColumn<int>("canvasWidth");
        QTest::addColumn<int>("hostWidth");
        QTest::addColumn<qreal>("ratio");
        QTest::addColumn<QRect>("mask");
        QTest::addColumn<int>("pos");
        // Whole host visible: the plain centre (the right inset of the last column is half a pixel).
        QTest::newRow("unmasked") << 1000 << 600 << 1.0 << QRect(0, 0, 600, 400) << 201;
        // QRect::right() is the last column, 599, which leaves an inset of 1 on the right against
        // 200 on the left. The expected value fits 200 + (1 - 200) / 2 = 100.5, rounded to 101: a
        // smaller scroll position moves the page right, away from the panel.
        QTest::newRow("left panel covers 200") << 1000 << 600 << 1.0 << QRect(200, 0, 400, 400) << 101;
        QTest::newRow("right panel covers 200") << 1000 << 600 << 1.0 << QRect(0, 0, 400, 400) << 301;
        // Host and mask are in widget pixels, the canvas in device pixels: (2000 - 1200) / 2 + 2 *
        // (1 - 200) / 2 = 201.
        QTest::newRow("ratio 2") << 2000 << 600 << 2.0 << QRect(200, 0, 400, 400) << 201;
        QTest::newRow("odd difference truncates") << 1001 << 600 << 1.0 << QRect(0, 0, 600, 400) << 201;
    }
    void centred()
    {
        QFETCH(int, canvasWidth);
        QFETCH(int, hostWidth);
        QFETCH(qreal, ratio);
        QFETCH(QRect, mask);
        QFETCH(int, pos);
        QCOMPARE(ViewerNavigator::centredScrollPos(canvasWidth, hostWidth, ratio, mask), pos);
    }

    // Outline items set the fit and zoom their destination asks for and show its page.
    void destinations_data()
    {
        QTest::addColumn<int>("item");
        QTest::addColumn<int>("fit");
        // A negative value means the zoom is not compared, as it then follows from the fit and the
        // window size.
        QTest::addColumn<double>("zoom"); // 0: the zoom before
        QTest::addColumn<int>("page");
        QTest::newRow("XYZ zoom 0 keeps the zoom, fit off") << 0 << int(SX::fit_none) << 0.0 << 1;
        QTest::newRow("XYZ 1.5") << 1 << int(SX::fit_none) << 1.5 << 1;
        QTest::newRow("FitH") << 2 << int(SX::fit_width) << -1.0 << 2;
        QTest::newRow("FitV") << 3 << int(SX::fit_height) << -1.0 << 2;
        QTest::newRow("FitR") << 4 << int(SX::fit_none) << 0.0 << 0;
        QTest::newRow("named destination") << 5 << int(SX::fit_page) << -1.0 << 2;
        QTest::newRow("go-to action naming a destination") << 6 << int(SX::fit_height) << -1.0 << 1;
    }
    void destinations()
    {
        QFETCH(int, item);
        QFETCH(int, fit);
        QFETCH(double, zoom);
        QFETCH(int, page);
        SX::Viewer::ICanvas* c = canvas();
        c->set_FitMode(SX::fit_page);
        // Read after the fit is set, since fitting the page can change the zoom; this fitted zoom
        // is what the rows with 0 expect to be kept.
        const double before = c->get_Zoom();
        SX::ObjPtr<SX::PDF::IOutlineItem> root = m_doc->sxPdfDocument()->get_OutlineRoot();
        SX::ObjPtr<SX::PDF::IOutlineItem> it = root->get_FirstChild();
        for (int i = 0; i < item; ++i)
            it = root->GetNextChild(it);
        // Stops the test if the outline has fewer items than the row asks for.
        QVERIFY(it);
        m_doc->gotoPdfOutline(it);
        QCOMPARE(c->get_FitMode(), fit);
        // An exact comparison is fine here: 0.0 is a marker taken straight from the table, not a
        // computed zoom.
        if (zoom == 0.0)
            QCOMPARE(c->get_Zoom(), before);
        else if (zoom > 0)
            QCOMPARE(c->get_Zoom(), zoom);
        QCOMPARE(int(c->get_CurrentPage()), page);
    }

    void noDestinationLeavesTheFit()
    {
        SX::Viewer::ICanvas* c = canvas();
        c->set_FitMode(SX::fit_width);
        SX::ObjPtr<SX::PDF::IOutlineItem> root = m_doc->sxPdfDocument()->get_OutlineRoot();
        SX::ObjPtr<SX::PDF::IOutlineItem> it = root->get_FirstChild();
        // Seven steps from the first child reach item 7, whose action opens a URI.
        for (int i = 0; i < 7; ++i)
            it = root->GetNextChild(it);
        QVERIFY(it);
        m_doc->gotoPdfOutline(it);
        QCOMPARE(c->get_FitMode(), int(SX::fit_width));
        // Null is passed only to see that the call returns; nothing is compared afterwards.
        m_doc->gotoPdfOutline(nullptr);
    }

    // A rectangle gone to, as a search hit is shown, ends wholly inside the host's mask, whichever
    // way the view scrolls: the parts of the host under the tool bars and scroll bars do not count.
    void rectInsideMask_data()
    {
        // The start page decides which way the view has to scroll to reach the target. Rectangles
        // are in page units, on pages 400 high.
        QTest::addColumn<int>("fromPage");
        QTest::addColumn<int>("page");
        QTest::addColumn<QRectF>("rect");
        QTest::newRow("low on a later page") << 0 << 1 << QRectF(20, 360, 120, 30);
        QTest::newRow("high on an earlier page") << 2 << 1 << QRectF(20, 5, 120, 30);
        QTest::newRow("low on the same page") << 1 << 1 << QRectF(150, 365, 100, 30);
    }
    void rectInsideMask()
    {
        QFETCH(int, fromPage);
        QFETCH(int, page);
        QFETCH(QRectF, rect);
        SX::Viewer::ICanvas* c = canvas();
        ViewerHostWidget* host = m_doc->viewerHostWidget();
        // The fit goes off first, so that the zoom of 2 is not tied to a fit left by an earlier
        // slot.
        c->set_FitMode(SX::fit_none);
        c->set_Zoom(2.0);
        // Leaves out 60 rows at the top and 100 at the bottom (160 together); the unequal strips
        // show whether both edges are taken from the mask.
        const QRect mask(0, 60, host->width(), host->height() - 160);
        host->setMask(QRegion(mask));
        m_doc->gotoPage(unsigned(fromPage));
        QCoreApplication::processEvents();
        m_doc->gotoRect(unsigned(page), rect);
        QCoreApplication::processEvents();
        SX::sx_point topLeft{rect.left(), rect.top()};
        SX::sx_point bottomRight{rect.right(), rect.bottom()};
        c->PageToCanvas(unsigned(page), &topLeft);
        c->PageToCanvas(unsigned(page), &bottomRight);
        // PageToCanvas() converts the points in place to canvas coordinates. Subtracting the
        // scroll offset makes them relative to the view, and the host then maps them to its own
        // coordinates, the ones the mask is in.
        const QPoint offset(c->get_HorzOffset(), c->get_VertOffset());
        const QRect shown(host->mapFromSxViewer(QPoint(int(topLeft.x), int(topLeft.y)) - offset),
                          host->mapFromSxViewer(QPoint(int(bottomRight.x), int(bottomRight.y)) - offset));
        // Mask and zoom are put back before the check, because a failing QVERIFY2 returns at once
        // and would leave them to the following tests.
        host->clearMask();
        c->set_Zoom(1.0);
        QVERIFY2(mask.contains(shown), qPrintable(QStringLiteral("(%1, %2 - %3, %4) outside (%5, %6 - %7, %8)")
                                                      .arg(shown.left()).arg(shown.top()).arg(shown.right()).arg(shown.bottom())
                                                      .arg(mask.left()).arg(mask.top()).arg(mask.right()).arg(mask.bottom())));
    }

    void pagesOutOfRangeDoNothing()
    {
        SX::Viewer::ICanvas* c = canvas();
        c->set_FitMode(SX::fit_width);
        m_doc->gotoPage(1);
        QCOMPARE(int(c->get_CurrentPage()), 1);
        const int v = c->get_VertOffset();
        // Pages count from zero, so pageCount() is the first index past the end. The null region
        // is tried on a valid page, so that only the region is at fault.
        m_doc->gotoPage(m_doc->pageCount());
        m_doc->gotoRect(m_doc->pageCount(), QRectF(0, 0, 10, 10));
        m_doc->gotoRegion(1, nullptr);
        QCOMPARE(c->get_VertOffset(), v);
        // The counter-check: a valid page does move the view, so the unchanged offset above does
        // not come from a view that cannot scroll.
        m_doc->gotoPage(2);
        QCOMPARE(int(c->get_CurrentPage()), 2);
        QVERIFY(c->get_VertOffset() > v);
    }
};

APPFIXTURE_MAIN(TestViewerNavigator)
#include "tst_viewernavigator.moc"
