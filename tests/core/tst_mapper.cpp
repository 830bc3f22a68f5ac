// Coordinate mapping between the viewer host, the canvas, pages and PDF user space, and the choice
// of the page that receives pasted objects.

#include "core/docwrapper.h"
#include "core/mapper.h"
#include "core/toolselection.h"
#include "core/viewerhostwidget.h"

#include "appfixture.h"
#include "pdfbuild.h"

#include <sx/sxpdf.h>

#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// Builds one entry of a hand-made layout. The under-half flag is passed in rather than worked out
// from the size, so a row can vary either one alone.
Mapper::VisiblePageInfo visible(int page, int visibleWidth, int visibleHeight, bool lessThanHalf = false)
{
    Mapper::VisiblePageInfo info;
    info.pageIndex = page;
    info.visibleRect = QRect(0, 0, visibleWidth, visibleHeight);
    info.lessThanHalfVisible = lessThanHalf;
    return info;
}

using Layout = QVector<Mapper::VisiblePageInfo>;

// MediaBox 300 x 400; the last page is cropped to a box that does not start at 0, 0.
const QList<QByteArray> PageExtras = {"", "/Rotate 90", "/Rotate 180", "/Rotate 270", "/CropBox [50 100 250 400]"};

} // namespace

// QTest::addColumn and QFETCH carry values by metatype, so Layout has to be registered. The macro
// specialises a Qt template and must stay outside the anonymous namespace.
Q_DECLARE_METATYPE(Layout)

class TestMapper : public QObject {
    Q_OBJECT

    AppFixture::Fixture m_app;
    // Holds the generated PDF and deletes it on destruction. Declared before m_doc, so it is
    // destroyed after the document that was opened from it.
    QTemporaryDir m_dir;
    // Opened once and shared by the tests, so scroll position carries over from one test to the
    // next.
    std::unique_ptr<DocWrapper> m_doc;

private slots:
    // Qt Test runs this once before the other slots and skips them if it fails. Page i of the
    // generated file carries PageExtras[i], so the page numbers in the data rows depend on the
    // order of that list.
    void initTestCase()
    {
        QVERIFY2(m_app.start(), qPrintable(m_app.error()));
        QList<PdfBuild::Page> pages;
        for (const QByteArray& extra : PageExtras) {
            PdfBuild::Page p;
            p.content = "0 0 1 rg 10 10 50 50 re f";
            p.mediaBox = "0 0 300 400";
            p.extra = extra;
            // Only page 0 gets an annotation; selectionRects() relies on there being exactly one,
            // with this rectangle.
            if (pages.isEmpty())
                p.annots = {"/Type /Annot /Subtype /Square /Rect [20 20 80 60]"};
            pages.append(p);
        }
        const QString path = m_dir.filePath(QStringLiteral("turned.pdf"));
        QVERIFY(PdfBuild::write(path, PdfBuild::document(pages)));
        m_doc.reset(new DocWrapper(path, nullptr));
        QVERIFY(m_doc->isValid());
        QVERIFY(m_doc->mapper());
        // The viewport tests need real geometry, so the host gets a fixed size, is shown, and has
        // its pending events handled before any test runs.
        m_doc->viewerHostWidget()->resize(1400, 500);
        m_doc->viewerHostWidget()->show();
        QCoreApplication::processEvents();
    }
    void cleanupTestCase()
    {
        // The document must go while the application fixture is still running; left to the
        // destructor, it would outlive stop().
        m_doc.reset();
        m_app.stop();
    }

    void idealPage_data()
    {
        QTest::addColumn<Layout>("layout");
        QTest::addColumn<int>("current");
        QTest::addColumn<int>("chosen");
        QTest::newRow("none") << Layout{} << 0 << -1;
        // A lone page is chosen even though the current page, 0, is not in the layout.
        QTest::newRow("one") << Layout{visible(4, 10, 10)} << 0 << 4;
        QTest::newRow("two, first larger") << Layout{visible(1, 100, 90), visible(2, 100, 10)} << 1 << 1;
        QTest::newRow("two, second larger") << Layout{visible(1, 100, 10), visible(2, 100, 90)} << 1 << 2;
        // Both areas are 2500, and the tie goes to the later page.
        QTest::newRow("two equal: the later") << Layout{visible(1, 50, 50), visible(2, 50, 50)} << 1 << 2;
        // With three pages size does not count: the middle one wins with 1 x 1 against 10 x 90.
        QTest::newRow("three: the middle") << Layout{visible(0, 10, 90), visible(1, 1, 1), visible(2, 10, 90)} << 0 << 1;
        // All four sizes are equal, so only the flags on the outer pages and the current page can
        // decide the result.
        const Layout four{visible(3, 10, 10, true), visible(4, 10, 10), visible(5, 10, 10), visible(6, 10, 10, true)};
        // A current page at the edge that is under half visible gives way to its inner neighbour:
        // 3 becomes 4 here, and 6 becomes 5 in the next row.
        QTest::newRow("current first, under half") << four << 3 << 4;
        QTest::newRow("current last, under half") << four << 6 << 5;
        QTest::newRow("current inside") << four << 5 << 5;
        // Unlike the single-page row, a current page outside a layout of four gives -1, meaning no
        // page.
        QTest::newRow("current not visible") << four << 9 << -1;
        const Layout full{visible(3, 10, 10), visible(4, 10, 10), visible(5, 10, 10), visible(6, 10, 10)};
        QTest::newRow("current first, fully visible") << full << 3 << 3;
        QTest::newRow("current last, fully visible") << full << 6 << 6;
    }
    void idealPage()
    {
        QFETCH(Layout, layout);
        QFETCH(int, current);
        QFETCH(int, chosen);
        QCOMPARE(Mapper::choosePageForPaste(layout, current).pageIndex, chosen);
    }

    // Page corners as the viewer shows them land on the PDF corners that the rotation or the crop
    // box puts there.
    void pageToPdf_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<QSizeF>("shown");
        QTest::addColumn<QPointF>("topLeft");
        QTest::addColumn<QPointF>("bottomRight");
        // PDF y grows upwards and page y downwards, so the shown top left is y = 400 in the PDF.
        QTest::newRow("upright") << 0 << QSizeF(300, 400) << QPointF(0, 400) << QPointF(300, 0);
        // A quarter turn clockwise swaps the shown width and height and brings the PDF origin, the
        // lower left corner, to the top left.
        QTest::newRow("90") << 1 << QSizeF(400, 300) << QPointF(0, 0) << QPointF(300, 400);
        QTest::newRow("180") << 2 << QSizeF(300, 400) << QPointF(300, 0) << QPointF(0, 400);
        QTest::newRow("270") << 3 << QSizeF(400, 300) << QPointF(300, 400) << QPointF(0, 0);
        // The box [50 100 250 400] is 200 wide and 300 high; its offset has to reappear in the PDF
        // coordinates, giving 50,400 and 250,100.
        QTest::newRow("shifted crop box") << 4 << QSizeF(200, 300) << QPointF(50, 400) << QPointF(250, 100);
    }
    void pageToPdf()
    {
        QFETCH(int, page);
        QFETCH(QSizeF, shown);
        QFETCH(QPointF, topLeft);
        QFETCH(QPointF, bottomRight);
        Mapper* mapper = m_doc->mapper();
        QCOMPARE(mapper->pageRect(unsigned(page)).size(), shown);
        // Compares |dx| + |dy| with a small tolerance, since the mapped corners are floating-point
        // results.
        auto near = [](const QPointF& a, const QPointF& b) { return (a - b).manhattanLength() < 1e-6; };
        const QPointF tl = mapper->mapPageToPdf(unsigned(page), QPointF(0, 0));
        const QPointF br = mapper->mapPageToPdf(unsigned(page), QPointF(shown.width(), shown.height()));
        QVERIFY2(near(tl, topLeft), qPrintable(QStringLiteral("%1,%2").arg(tl.x()).arg(tl.y())));
        QVERIFY2(near(br, bottomRight), qPrintable(QStringLiteral("%1,%2").arg(br.x()).arg(br.y())));
    }

    // Every page, turned or cropped, maps page points to the canvas and back, and canvas points to
    // the viewport and back, whatever the scroll position.
    void roundTrips_data()
    {
        QTest::addColumn<int>("page");
        for (int i = 0; i < PageExtras.size(); ++i)
            QTest::newRow(PageExtras[i].isEmpty() ? "upright" : PageExtras[i].constData()) << i;
    }
    void roundTrips()
    {
        QFETCH(int, page);
        Mapper* mapper = m_doc->mapper();
        const unsigned p = unsigned(page);
        const QRectF shown = mapper->pageRect(p);
        // An off-centre point, 75,300 on the upright page, so that a mirrored or swapped axis
        // would not map onto itself.
        const QPointF inside(shown.width() * 0.25, shown.height() * 0.75);
        const QPoint canvas = mapper->mapPageToView(p, inside);
        QCOMPARE(mapper->pageIndexAtViewPos(canvas.x(), canvas.y()), page);
        const QPointF back = mapper->mapViewToPage(p, canvas);
        // The canvas point has whole pixels, so the way back may lose a fraction. Mapping the
        // result forward again must still hit exactly the same pixel.
        QVERIFY((back - inside).manhattanLength() < 2.0);
        QCOMPARE(mapper->mapPageToView(p, back), canvas);
        const QPoint viewport = mapper->mapCanvasToViewport(QPointF(canvas));
        QCOMPARE(mapper->mapViewportToCanvas(viewport), canvas);
        QCOMPARE(mapper->pageIndexAtViewportPos(viewport.x(), viewport.y()), page);
        const QRect rect = mapper->mapPageToView(p, QRectF(QPointF(0, 0), shown.size()));
        const QRectF rectBack = mapper->mapViewToPage(p, rect);
        QVERIFY(qAbs(rectBack.width() - shown.width()) < 2.0);
        QVERIFY(qAbs(rectBack.height() - shown.height()) < 2.0);
    }

    void visiblePages()
    {
        Mapper* mapper = m_doc->mapper();
        // Earlier tests may have left another scroll position; the check that page 0 comes first
        // needs this one.
        m_doc->gotoPage(0);
        const std::vector<unsigned> displayed = mapper->displayedPages();
        const QVector<Mapper::VisiblePageInfo> pages = mapper->visiblePages();
        QVERIFY(!pages.isEmpty());
        // Without a mask every laid-out page is visible.
        QCOMPARE(size_t(pages.size()), displayed.size());
        for (int i = 0; i < pages.size(); ++i)
            QCOMPARE(unsigned(pages[i].pageIndex), displayed[size_t(i)]);
        QCOMPARE(pages.first().pageIndex, 0);
        const QRect host = m_doc->viewerHostWidget()->rect();
        for (const Mapper::VisiblePageInfo& info : pages) {
            // A page may stick out of the host, so its full rectangle need only overlap it, while
            // the visible part must lie wholly inside.
            QVERIFY(host.intersects(info.hostRect));
            QVERIFY(host.contains(info.visibleRect));
        }
        QCOMPARE(mapper->idealPageForPaste().pageIndex == -1, false);
    }

    void selectionRects()
    {
        bool onlyContent = true;
        bool onlyAnnots = true;
        Mapper* mapper = m_doc->mapper();
        QVERIFY(mapper->selectedObjectsRects(nullptr, onlyContent, onlyAnnots).isEmpty());
        QVERIFY(onlyContent && onlyAnnots);
        SX::PDF::IAnnots* annots = m_doc->sxAnnots(0);
        QVERIFY(annots && annots->get_Count() == 1);
        ToolSelection selection(m_doc->uuid(), 0);
        selection.items.append(SelObject(SX::ObjPtr<SX::IRefObject>(annots->Item(0)), m_doc.get()));
        // An empty entry must add no rectangle and leave the flags alone.
        selection.items.append(SelObject());
        const QVector<QRectF> rects = mapper->selectedObjectsRects(&selection, onlyContent, onlyAnnots);
        // The annotation's corners 20,20 and 80,60 become origin plus size, 60 x 40, still in PDF
        // units.
        QCOMPARE(rects, QVector<QRectF>{QRectF(20, 20, 60, 40)});
        // One selected annotation is enough to clear onlyContent.
        QVERIFY(!onlyContent);
        QVERIFY(onlyAnnots);
    }

    void pageRectOutOfRange()
    {
        // Page indexes start at 0, so the page count is the first index past the end.
        QVERIFY(m_doc->mapper()->pageRect(m_doc->pageCount()).isNull());
    }

    void helpers()
    {
        QCOMPARE(toHexString(0), QStringLiteral("0x0000"));
        QCOMPARE(toHexString(255), QStringLiteral("0x00ff"));
        // Four digits is a minimum width; longer values are not cut.
        QCOMPARE(toHexString(0x12345), QStringLiteral("0x12345"));
        // 25.4 mm is one inch, or 72 points; the tolerance accepts a slightly rounded conversion
        // factor.
        QVERIFY(qAbs(mmToPt(25.4) - 71.99995) < 1e-4);
    }
};

APPFIXTURE_MAIN(TestMapper)
#include "tst_mapper.moc"
