#include "../enginetest.h"
#include "../../support/pdfbuild.h"

#include <QImage>

#include <sys/resource.h>
#include <QTemporaryDir>

#include <atomic>
#include <thread>

extern "C" void pdfcoreTestListBudget(int ms);
extern "C" int pdfcoreTestListsStored();

using namespace EngineTest;

namespace {

// 200 x 100 points: a red box at (10, 10)-(60, 40) and a blue one at (120, 60)-(190, 90) in PDF
// space, a line of text, and a green square annotation at (150, 10)-(190, 40).
PdfBuild::Page markedPage(const QByteArray& extra = QByteArray())
{
    PdfBuild::Page p;
    p.content = "1 0 0 rg 10 10 50 30 re f 0 0 1 rg 120 60 70 30 re f 0 g BT /F1 10 Tf 70 45 Td (Hello) Tj ET";
    p.extra = extra;
    p.annots.append("/Type /Annot /Subtype /Square /Rect [150 10 190 40] /C [0 1 0] /IC [0 1 0] /BS << /W 2 >>");
    return p;
}

QRgb pixel(SX::Graphics::IBitmapData* bmp, int x, int y)
{
    const unsigned char* p = bmp->get_Bits() + static_cast<size_t>(y) * bmp->get_Stride() + static_cast<size_t>(x) * 4;
    return qRgba(p[0], p[1], p[2], p[3]);
}

SX::sx_color white()
{
    return rgb(255, 255, 255);
}

// Resources that name the inner form, the image and the font (filled in by the fixture).
const char allResources[] = "/Resources << /XObject << /Fm1 @FM1 /Im0 @IM0 >> /Font << /F1 @F1 >> >>";

// The texts of the text objects and the count of images in objects, forms' contents included.
void collect(SX::Content::IRichObjectCollection* objects, QStringList* texts, int* images)
{
    for (unsigned i = 0; i < objects->get_Count(); ++i) {
        SX::Content::IRichObject* o = objects->Item(i);
        if (o->get_RichType() == SX::rich_type_raster)
            ++*images;
        else if (auto* t = dynamic_cast<SX::Content::IRichText*>(o))
            *texts << text(t->get_Text());
        else if (auto* form = dynamic_cast<SX::Content::IRichComposite*>(o))
            collect(form->get_Content()->get_Objects(), texts, images);
    }
}

} // namespace

// Rendering pages into bitmaps: size, byte order, background, matrices, rotation, layers, the
// same pixels as MuPDF's own tool; bitmaps, streams and images of the factory; rendering on a
// worker thread while the document is edited.
class TestRender : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void decisivePixels();
    void layers();
    void readOnly();
    void sameAsMutool_data();
    void sameAsMutool();
    void linkedPages_data();
    void linkedPages();
    void userUnit_data();
    void userUnit();
    void contentBoxAndRichContent();
    void degenerateAndTinyPages();
    void copyAs();
    void streamsAndImages();
    void thumbnailsWhileEditing();
    void lineArtAndDrawErrors_data();
    void lineArtAndDrawErrors();
    void bombPageLeavesTheDocumentFree_data();
    void bombPageLeavesTheDocumentFree();
    void bombPageOverTheBudget_data();
    void bombPageOverTheBudget();
    void contentThatDecodesToGigabytes_data();
    void contentThatDecodesToGigabytes();
    void formsWithoutResources_data();
    void formsWithoutResources();
    void drawingOverTheMemoryCap_data();
    void drawingOverTheMemoryCap();

private:
    // Empty when the engine draws page of file as mutool does at that resolution, else what differs.
    QString mutoolMismatch(const QString& file, int page, double zoom, double dpi, unsigned options,
                           const QString& antiAliasing);
    QTemporaryDir m_dir;
    QString m_file;
};

void TestRender::initTestCase()
{
    // The engine's log in a file of this test, read by the tests that expect a line.
    qputenv("PDFCORE_LOG", QFile::encodeName(m_dir.filePath(QStringLiteral("sx.log"))));
    QVERIFY(root());
    m_file = m_dir.filePath(QStringLiteral("marked.pdf"));
    QVERIFY(PdfBuild::write(m_file, PdfBuild::document({markedPage(), markedPage("/Rotate 90"),
                                                        markedPage("/CropBox [0 0 100 100] /Rotate 270")})));
}

void TestRender::decisivePixels()
{
    Ref<SX::PDF::IDocument> doc(open(m_file));
    Ref<SX::PDF::IPage> page(doc->get_Pages()->Item(0));
    Ref<SX::Graphics::IBitmapData> bmp(page->CopyToBitmap(white(), scaleMatrix(page.get(), 2.0), 0, 0));
    QCOMPARE(bmp->get_Width(), 400u);
    QCOMPARE(bmp->get_Height(), 200u);
    QCOMPARE(bmp->get_Stride(), 1600u);
    QCOMPARE(bmp->get_PixelFormat(), int(SX::PixelFormat_RGBA));
    QCOMPARE(bmp->get_Resolution(), 144.0);
    // Page space is y down: PDF (35, 25) is at pixel (70, 150) at zoom 2.
    QCOMPARE(pixel(bmp.get(), 70, 150), qRgba(255, 0, 0, 255));
    QCOMPARE(pixel(bmp.get(), 310, 50), qRgba(0, 0, 255, 255));
    QCOMPARE(pixel(bmp.get(), 340, 150), qRgba(0, 255, 0, 255)); // the annotation's fill
    QCOMPARE(pixel(bmp.get(), 5, 5), qRgba(255, 255, 255, 255));
    QCOMPARE(pixel(bmp.get(), 399, 199), qRgba(255, 255, 255, 255));

    // A rotated page: /Rotate 90 turns it clockwise, so the red box (lower left) goes to the
    // upper left of a 100 x 200 bitmap.
    Ref<SX::PDF::IPage> turned(doc->get_Pages()->Item(1));
    Ref<SX::Graphics::IBitmapData> r(turned->CopyToBitmap(white(), scaleMatrix(turned.get(), 1.0), 0, 0));
    QCOMPARE(r->get_Width(), 100u);
    QCOMPARE(r->get_Height(), 200u);
    QCOMPARE(pixel(r.get(), 25, 35), qRgba(255, 0, 0, 255));

    // Another background colour, and a transparent one kept as straight alpha.
    Ref<SX::Graphics::IBitmapData> grey(page->CopyToBitmap(rgb(10, 20, 30), scaleMatrix(page.get(), 1.0), 0, 0x1));
    QCOMPARE(pixel(grey.get(), 5, 5), qRgba(10, 20, 30, 255));
    SX::sx_color clear = {};
    clear.tag = SX::color_ti_rgba;
    Ref<SX::Graphics::IBitmapData> alpha(page->CopyToBitmap(clear, scaleMatrix(page.get(), 1.0), 0, 0x1));
    QCOMPARE(qAlpha(pixel(alpha.get(), 5, 5)), 0);
    QCOMPARE(pixel(alpha.get(), 35, 75), qRgba(255, 0, 0, 255));
}

void TestRender::layers()
{
    Ref<SX::PDF::IDocument> doc(open(m_file));
    Ref<SX::PDF::IPage> page(doc->get_Pages()->Item(0));
    const SX::sx_matrix m = scaleMatrix(page.get(), 1.0);
    Ref<SX::Graphics::IBitmapData> content(page->CopyToBitmap(white(), m, 0, SX::copy_page_content));
    QCOMPARE(pixel(content.get(), 170, 75), qRgba(255, 255, 255, 255));
    QCOMPARE(pixel(content.get(), 35, 75), qRgba(255, 0, 0, 255));
    Ref<SX::Graphics::IBitmapData> annots(page->CopyToBitmap(white(), m, 0, SX::copy_annots));
    QCOMPARE(pixel(annots.get(), 170, 75), qRgba(0, 255, 0, 255));
    QCOMPARE(pixel(annots.get(), 35, 75), qRgba(255, 255, 255, 255));
    Ref<SX::Graphics::IBitmapData> thumb(page->CopyToBitmap(white(), m, 0, 0x7FFD));
    QCOMPARE(pixel(thumb.get(), 170, 75), qRgba(0, 255, 0, 255));
    QCOMPARE(pixel(thumb.get(), 35, 75), qRgba(255, 0, 0, 255));
}

// A reading ahead fills the cache and draws nothing; the render after it draws from the cache,
// whatever else its mask holds.
void TestRender::readOnly()
{
    Ref<SX::PDF::IDocument> doc(open(m_file));
    Ref<SX::PDF::IPage> page(doc->get_Pages()->Item(0));
    const SX::sx_matrix m = scaleMatrix(page.get(), 1.0);
    const int stored = pdfcoreTestListsStored();
    Ref<SX::Graphics::IBitmapData> ahead(page->CopyToBitmap(rgb(10, 20, 30), m, 0, SX::copy_read_only));
    QCOMPARE(ahead->get_Width(), 1u);
    QCOMPARE(ahead->get_Height(), 1u);
    QCOMPARE(pixel(ahead.get(), 0, 0), qRgba(10, 20, 30, 255));
    QCOMPARE(pdfcoreTestListsStored(), stored + 1);
    for (unsigned mask : {0u, 0x7FFDu, 0x7FFFFFFFu}) {
        Ref<SX::Graphics::IBitmapData> drawn(page->CopyToBitmap(white(), m, 0, mask));
        QCOMPARE(drawn->get_Width(), 200u);
        QCOMPARE(pixel(drawn.get(), 35, 75), qRgba(255, 0, 0, 255));
        QCOMPARE(pixel(drawn.get(), 170, 75), qRgba(0, 255, 0, 255));
    }
    QCOMPARE(pdfcoreTestListsStored(), stored + 1);
}

void TestRender::sameAsMutool_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<double>("zoom");
    QTest::addColumn<double>("dpi");
    QTest::addColumn<unsigned>("options");
    QTest::addColumn<QString>("antiAliasing");   // mutool's bits for graphics and text
    const unsigned smooth = SX::draw_opt_allow_smooth_lines;
    QTest::newRow("page 1 at 72 dpi") << 0 << 1.0 << 72.0 << smooth << "8/8";
    QTest::newRow("page 1 at 150 %, 96 dpi") << 0 << 1.5 << 96.0 << smooth << "8/8";
    QTest::newRow("rotated 90 at 2x") << 1 << 2.0 << 72.0 << smooth << "8/8";
    QTest::newRow("cropped, rotated 270, at 0.5x") << 2 << 0.5 << 72.0 << smooth << "8/8";
    // Without smooth lines only the line art is aliased; text stays smooth.
    QTest::newRow("aliased line art at 130 %") << 0 << 1.3 << 72.0 << 0u << "0/8";
}

void TestRender::sameAsMutool()
{
    if (!haveTool(QStringLiteral("mutool")))
        QSKIP("mutool is not installed");
    QFETCH(int, page);
    QFETCH(double, zoom);
    QFETCH(double, dpi);
    QFETCH(unsigned, options);
    QFETCH(QString, antiAliasing);
    const QString mismatch = mutoolMismatch(m_file, page, zoom, dpi, options, antiAliasing);
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
}

QString TestRender::mutoolMismatch(const QString& file, int page, double zoom, double dpi, unsigned options,
                                   const QString& antiAliasing)
{
    const QString png = m_dir.filePath(QStringLiteral("mutool.png"));
    QFile::remove(png);
    int rc = 0;
    run(QStringLiteral("mutool"), {QStringLiteral("draw"), QStringLiteral("-q"), QStringLiteral("-A"), antiAliasing,
                                   QStringLiteral("-o"), png, QStringLiteral("-r"), QString::number(zoom * dpi), file,
                                   QString::number(page + 1)},
        &rc);
    const QImage ref = QImage(png).convertToFormat(QImage::Format_RGB32);
    if (rc != 0 || ref.isNull())
        return QStringLiteral("mutool draw failed (%1)").arg(rc);
    Ref<SX::PDF::IDocument> doc(open(file));
    Ref<SX::PDF::IPage> p(doc->get_Pages()->Item(unsigned(page)));
    Ref<SX::Graphics::IBitmapData> bmp(p->CopyToBitmap(white(), scaleMatrix(p.get(), zoom, dpi), options, 0));
    if (int(bmp->get_Width()) != ref.width() || int(bmp->get_Height()) != ref.height())
        return QStringLiteral("size %1 x %2, mutool %3 x %4")
            .arg(bmp->get_Width())
            .arg(bmp->get_Height())
            .arg(ref.width())
            .arg(ref.height());
    int worst = 0;
    for (int y = 0; y < ref.height(); ++y)
        for (int x = 0; x < ref.width(); ++x) {
            const QRgb a = pixel(bmp.get(), x, y), b = ref.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
        }
    return worst <= 1 ? QString() : QStringLiteral("largest channel difference %1").arg(worst);
}

// Pages drawn from a copy of the file load without their links: what they draw stays as mutool
// draws it, other annotations beside links included.
void TestRender::linkedPages_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<double>("zoom");
    QTest::newRow("links and a square") << 0 << 2.0;
    QTest::newRow("links only") << 1 << 1.0;
    QTest::newRow("links and a square, drawn again") << 0 << 1.5;
}

void TestRender::linkedPages()
{
    if (!haveTool(QStringLiteral("mutool")))
        QSKIP("mutool is not installed");
    QFETCH(int, page);
    QFETCH(double, zoom);
    const QByteArray link = "/Type /Annot /Subtype /Link /Rect [10 10 60 40] /Border [0 0 2] /C [0 0 1] "
                            "/A << /S /URI /URI (https://example.org/) >>";
    const QByteArray named = "/Type /Annot /Subtype /Link /Rect [120 60 190 90] /Dest (nowhere)";
    PdfBuild::Page mixed = markedPage();
    mixed.annots.prepend(link);
    mixed.annots.append(named);
    PdfBuild::Page linksOnly = markedPage();
    linksOnly.annots = {link, named};
    const QString file = m_dir.filePath(QStringLiteral("linked.pdf"));
    if (!QFile::exists(file))
        QVERIFY(PdfBuild::write(file, PdfBuild::document({mixed, linksOnly})));
    const QString mismatch = mutoolMismatch(file, page, zoom, 72.0, SX::draw_opt_allow_smooth_lines, "8/8");
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
    Ref<SX::PDF::IDocument> doc(open(file));
    Ref<SX::PDF::IPage> p(doc->get_Pages()->Item(unsigned(page)));
    Ref<SX::Graphics::IBitmapData> bmp(p->CopyToBitmap(white(), scaleMatrix(p.get(), 1.0), 0, 0));
    // The square is drawn where a page has it beside its links.
    QCOMPARE(pixel(bmp.get(), 170, 75), page == 0 ? qRgba(0, 255, 0, 255) : qRgba(255, 255, 255, 255));
    QCOMPARE(p->get_Annots()->get_Count(), page == 0 ? 3u : 2u);
}

void TestRender::userUnit_data()
{
    QTest::addColumn<QByteArray>("extra");
    QTest::addColumn<QSizeF>("size");      // get_Width, get_Height: the unrotated page in points
    QTest::addColumn<QSizeF>("shown");     // get_PageRect, the viewer's page size
    QTest::addColumn<QRectF>("red");       // the red box (PDF (10, 10)-(60, 40)) in page space
    QTest::addColumn<QRectF>("annot");     // a page-space rectangle; PDF (150, 10)-(180, 30)
    QTest::addColumn<bool>("drawn");       // MuPDF draws the page (its own tool too)
    // A unit scales PDF space: PDF (x, y) is page (3x, 3 (100 - y)).
    QTest::newRow("unit 3") << QByteArray("/UserUnit 3") << QSizeF(600, 300) << QSizeF(600, 300)
                            << QRectF(QPointF(30, 180), QPointF(180, 270)) << QRectF(QPointF(450, 210), QPointF(540, 270))
                            << true;
    // Turned: PDF (x, y) is page (3y, 3x).
    QTest::newRow("unit 3, rotated 90") << QByteArray("/UserUnit 3 /Rotate 90") << QSizeF(600, 300) << QSizeF(300, 600)
                                        << QRectF(QPointF(30, 30), QPointF(120, 180))
                                        << QRectF(QPointF(30, 450), QPointF(90, 540)) << true;
    QTest::newRow("unit 0.5") << QByteArray("/UserUnit 0.5") << QSizeF(100, 50) << QSizeF(100, 50)
                              << QRectF(QPointF(5, 30), QPointF(30, 45)) << QRectF(QPointF(75, 35), QPointF(90, 45)) << true;
    // Not a usable unit: the default, 1/72 inch, for the geometry. MuPDF's page transform is
    // singular then, so the page draws nothing, here as in its own tool.
    QTest::newRow("unit 0") << QByteArray("/UserUnit 0") << QSizeF(200, 100) << QSizeF(200, 100)
                            << QRectF(QPointF(10, 60), QPointF(60, 90)) << QRectF(QPointF(150, 70), QPointF(180, 90)) << false;
}

void TestRender::userUnit()
{
    QFETCH(QByteArray, extra);
    QFETCH(QSizeF, size);
    QFETCH(QSizeF, shown);
    QFETCH(QRectF, red);
    QFETCH(QRectF, annot);
    QFETCH(bool, drawn);
    PdfBuild::Page p;
    p.content = "1 0 0 rg 10 10 50 30 re f 0 0 1 rg 120 60 70 30 re f 0 g BT /F1 10 Tf 70 45 Td (Hello) Tj ET";
    p.extra = extra;
    const QString in = m_dir.filePath(QStringLiteral("unit.pdf"));
    QVERIFY(PdfBuild::write(in, PdfBuild::document({p})));
    const QString out = m_dir.filePath(QStringLiteral("unit-saved.pdf"));
    {
        Ref<SX::PDF::IDocument> doc(open(in));
        Ref<SX::PDF::IPage> page(doc->get_Pages()->Item(0));
        QCOMPARE(QSizeF(page->get_Width(), page->get_Height()), size);
        SX::sx_rect rect;
        page->get_PageRect(&rect);
        QCOMPARE(QSizeF(rect.width, rect.height), shown);
        Ref<SX::Viewer::IViewableDocument> view(doc->get_ViewableDocument());
        SX::sx_size viewed;
        view->GetPageSize(0, &viewed);
        QCOMPARE(QSizeF(viewed.width, viewed.height), shown);

        // Content objects and hit tests in page space.
        SX::Content::IRichContent* content = page->GetRichContent(0);
        SX::Content::IRichObject* box = content->get_Objects()->Item(0);
        SX::sx_matrix t;
        box->get_Transform(&t);
        SX::sx_rect b;
        box->GetBBox(t, &b);
        QVERIFY2(std::fabs(b.x - red.x()) < 0.01 && std::fabs(b.y - red.y()) < 0.01 && std::fabs(b.width - red.width()) < 0.01 &&
                     std::fabs(b.height - red.height()) < 0.01,
                 qPrintable(QStringLiteral("%1 %2 %3 %4").arg(b.x).arg(b.y).arg(b.width).arg(b.height)));
        SX::Content::IObjectFinder* finder = content->CreateObjectFinder();
        finder->FindAtPoint({red.center().x(), red.center().y()}, SX::find_opt_reverse_find);
        Ref<SX::IRefObject> found(finder->FindNext());
        QVERIFY(found);
        QCOMPARE(static_cast<SX::Content::IObjectTrunk*>(found.get())->GetTargetObject(), box);

        // An annotation placed at a page-space rectangle, as the program does: through the
        // inverse of the page matrix into annotation space.
        SX::sx_matrix m, inverse;
        page->GetPageMatrix(1.0, 0, SX::sx_point{0, 0}, 72, &m);
        QVERIFY(factory()->get_MatrixUtility()->Invert(m, &inverse));
        SX::sx_rect r{annot.x(), annot.y(), annot.width(), annot.height()};
        factory()->get_MatrixUtility()->TransformRect(inverse, &r);
        Ref<SX::PDF::IAnnot> square(page->get_Annots()->Insert(SX::PDF::annot_type_square, 0));
        square->set_Rect(r);
        const SX::sx_color green = rgb(0, 255, 0);
        square->set_Color(&green);
        static_cast<SX::PDF::IMarkupAnnot*>(square.get())->set_InteriorColor(&green);
        SX::sx_rect stored;
        square->get_Rect(&stored);
        QVERIFY2(std::fabs(stored.x - 150) < 0.01 && std::fabs(stored.y - 10) < 0.01 && std::fabs(stored.width - 30) < 0.01 &&
                     std::fabs(stored.height - 20) < 0.01,
                 qPrintable(QStringLiteral("%1 %2 %3 %4").arg(stored.x).arg(stored.y).arg(stored.width).arg(stored.height)));
        Ref<SX::Graphics::IBitmapData> bmp(page->CopyToBitmap(white(), scaleMatrix(page.get(), 1.0), 0, 0));
        QCOMPARE(QSizeF(bmp->get_Width(), bmp->get_Height()), shown);
        if (drawn) {
            QCOMPARE(pixel(bmp.get(), int(red.center().x()), int(red.center().y())), qRgba(255, 0, 0, 255));
            QCOMPARE(pixel(bmp.get(), int(annot.center().x()), int(annot.center().y())), qRgba(0, 255, 0, 255));
            QCOMPARE(pixel(bmp.get(), int(annot.right()) + 3, int(annot.center().y())), qRgba(255, 255, 255, 255));
        }
        saveChecked(doc.get(), out);
    }
    // The saved copy keeps the unit.
    Ref<SX::PDF::IDocument> saved(open(out));
    Ref<SX::PDF::IPage> page(saved->get_Pages()->Item(0));
    QCOMPARE(QSizeF(page->get_Width(), page->get_Height()), size);
    if (!drawn)
        return;
    if (!haveTool(QStringLiteral("mutool")))
        QSKIP("mutool is not installed");
    for (const QString& file : {in, out}) {
        const QString mismatch = mutoolMismatch(file, 0, 0.75, 96, SX::draw_opt_allow_smooth_lines, QStringLiteral("8/8"));
        QVERIFY2(mismatch.isEmpty(), qPrintable(file + QStringLiteral(": ") + mismatch));
    }
}

void TestRender::contentBoxAndRichContent()
{
    Ref<SX::PDF::IDocument> doc(open(m_file));
    Ref<SX::PDF::IPage> page(doc->get_Pages()->Item(0));
    SX::sx_rect box;
    page->RecognizeContentBox(&box, 0);
    // Page space: the red box's left edge, the blue box's top, the annotation's right edge.
    QCOMPARE(qRound(box.x), 10);
    QCOMPARE(qRound(box.y), 10);
    QCOMPARE(qRound(box.x + box.width), 190);
    QCOMPARE(qRound(box.y + box.height), 90);

    SX::Content::IRichContent* content = page->GetRichContent(0);
    QVERIFY(content);
    QCOMPARE(page->GetRichContent(0), content);
    content->AddRef();
    page.reset();
    // The content outlives the page wrapper while it is held.
    SX::sx_matrix m;
    content->get_Matrix(&m);
    QCOMPARE(m.m22, -1.0); // page space (y down) to PDF space (y up)
    QCOMPARE(m.dy, 100.0);
    SX::Content::IRichObjectCollection* objects = content->get_Objects();
    // The page draws its boxes and nothing else; the content check inserts and removes a blank.
    const unsigned count = objects->get_Count();
    QVERIFY(count > 0);
    Ref<SX::Content::IObjectTrunk> trunk(objects->Insert(0, SX::rich_type_blank));
    QCOMPARE(trunk->get_ObjectKind(), int(SX::object_kind_content));
    QCOMPARE(objects->get_Count(), count + 1);
    QVERIFY(trunk->Exists());
    QCOMPARE(trunk->GetTargetObject()->get_RichType(), int(SX::rich_type_blank));
    QVERIFY(trunk->Equals(trunk.get()));
    objects->Remove(0);
    QVERIFY(!trunk->Exists());
    QVERIFY(!trunk->GetTargetObject());
    QCOMPARE(objects->get_Count(), count);
    QCOMPARE(thrownCode([&] { objects->Insert(0, SX::rich_type_text); }), int(SX::SxErrorInvalidParam));
    QCOMPARE(thrownCode([&] { objects->Remove(count); }), int(SX::SxErrorOutOfRange));
    content->Release();

    // Content the interpreter cannot read makes the page bad.
    PdfBuild::Page bad;
    bad.content = "1 0 0 rg 10 10 50 30 re f BT /F1 12 Tf (unterminated Tj ET 0 0 m 5 5 l S";
    bad.extra = "/Resources << /XObject << /X 999 0 R >> >>";
    PdfBuild::Page broken;
    broken.content = "q 1 0 0 1 0 0 cm /Missing Do Q BT /NoFont 12 Tf (x) Tj ET";
    const QString path = m_dir.filePath(QStringLiteral("badcontent.pdf"));
    QVERIFY(PdfBuild::write(path, PdfBuild::document({bad, broken})));
    Ref<SX::PDF::IDocument> badDoc(open(path));
    for (unsigned i = 0; i < 2; ++i) {
        Ref<SX::PDF::IPage> p(badDoc->get_Pages()->Item(i));
        const int code = thrownCode([&] { p->GetRichContent(0); });
        QVERIFY2(code == -1 || code == SX::SxErrorInvalidFormat, qPrintable(QString::number(code)));
        // Rendering still draws what can be drawn.
        Ref<SX::Graphics::IBitmapData>(p->CopyToBitmap(white(), scaleMatrix(p.get(), 1.0), 0, 0));
    }
    Ref<SX::PDF::IPage> second(badDoc->get_Pages()->Item(1));
    QCOMPARE(thrownCode([&] { second->GetRichContent(0); }), int(SX::SxErrorInvalidFormat));

    Ref<SX::Viewer::IViewableDocument> view(doc->get_ViewableDocument());
    Ref<SX::Viewer::IViewableDocument> same(doc->get_ViewableDocument());
    QCOMPARE(view.get(), same.get());
    Ref<SX::PDF::IDocument> back(view->get_Document());
    QCOMPARE(back.get(), doc.get());
}

void TestRender::degenerateAndTinyPages()
{
    PdfBuild::Page broken;
    broken.mediaBox = "0 0 0 0";
    broken.content = "0 0 1 rg 0 0 10 10 re f";
    PdfBuild::Page tiny;
    tiny.mediaBox = "0 0 0.1 0.1";
    const QString path = m_dir.filePath(QStringLiteral("odd.pdf"));
    QVERIFY(PdfBuild::write(path, PdfBuild::document({broken, tiny})));
    Ref<SX::PDF::IDocument> doc(open(path));
    Ref<SX::PDF::IPage> page(doc->get_Pages()->Item(0));
    QCOMPARE(page->get_Width(), 612.0);
    QCOMPARE(page->get_Height(), 792.0);
    Ref<SX::PDF::IPage> small(doc->get_Pages()->Item(1));
    QVERIFY(small->get_Width() < 1);
    // A thumbnail of a collapsed page is one white pixel.
    Ref<SX::Graphics::IBitmapData> thumb(small->CopyToBitmap(white(), scaleMatrix(small.get(), 1.0), 0, 0x7FFD));
    QCOMPARE(thumb->get_Width(), 1u);
    QCOMPARE(thumb->get_Height(), 1u);
    QCOMPARE(pixel(thumb.get(), 0, 0), qRgba(255, 255, 255, 255));
    // A bitmap over 2^31 bytes is refused, not attempted.
    QCOMPARE(thrownCode([&] { page->CopyToBitmap(white(), scaleMatrix(page.get(), 100.0), 0, 0); }),
             int(SX::SxErrorOutOfMemory));
}

void TestRender::copyAs()
{
    Ref<SX::PDF::IDocument> doc(open(m_file));
    Ref<SX::PDF::IPage> page(doc->get_Pages()->Item(0));
    Ref<SX::Graphics::IBitmapData> bmp(page->CopyToBitmap(white(), scaleMatrix(page.get(), 1.0), 0, 0));
    const size_t red = 75 * bmp->get_Stride() + 35 * 4;
    Ref<SX::Graphics::IBitmapData> bgra(bmp->CopyAs(SX::PixelFormat_BGRA));
    QCOMPARE(int(bgra->get_Bits()[red]), 0);
    QCOMPARE(int(bgra->get_Bits()[red + 2]), 255);
    Ref<SX::Graphics::IBitmapData> rgbCopy(bmp->CopyAs(SX::PixelFormat_RGB));
    QCOMPARE(rgbCopy->get_Stride(), 600u);
    QCOMPARE(int(rgbCopy->get_Bits()[75 * 600 + 35 * 3]), 255);
    Ref<SX::Graphics::IBitmapData> grey(bmp->CopyAs(SX::PixelFormat_Grayscale));
    QCOMPARE(grey->get_Stride(), 200u);
    QCOMPARE(int(grey->get_Bits()[5]), 255);
    Ref<SX::Graphics::IBitmapData> same(bmp->CopyAs(SX::PixelFormat_RGBA));
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(same->get_Bits()), 80000),
             QByteArray(reinterpret_cast<const char*>(bmp->get_Bits()), 80000));
    QCOMPARE(thrownCode([&] { bmp->CopyAs(SX::PixelFormat_CMYK); }), int(SX::SxErrorNotImplemented));
    // A converted copy has fewer bytes a pixel: it is copied as it is, never read as RGBA.
    Ref<SX::Graphics::IBitmapData> greyAgain(grey->CopyAs(SX::PixelFormat_Grayscale));
    QCOMPARE(greyAgain->get_Stride(), 200u);
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(greyAgain->get_Bits()), 200 * 100),
             QByteArray(reinterpret_cast<const char*>(grey->get_Bits()), 200 * 100));
    QCOMPARE(thrownCode([&] { grey->CopyAs(SX::PixelFormat_RGBA); }), int(SX::SxErrorNotImplemented));
    QCOMPARE(thrownCode([&] { rgbCopy->CopyAs(SX::PixelFormat_BGRA); }), int(SX::SxErrorNotImplemented));
}

void TestRender::streamsAndImages()
{
    QImage image(7, 5, QImage::Format_RGB32);
    image.fill(qRgb(200, 10, 20));
    const QString png = m_dir.filePath(QStringLiteral("red.png"));
    const QString jpg = m_dir.filePath(QStringLiteral("red.jpg"));
    QVERIFY(image.save(png));
    QVERIFY(image.save(jpg));
    for (const QString& path : {png, jpg}) {
        Ref<SX::IStream> stream(factory()->CreateFileStream(wide(path).c_str()));
        Ref<SX::Graphics::IImage> img(factory()->LoadImage(stream.get()));
        QVERIFY(img);
        QCOMPARE(img->get_Width(), 7u);
        QCOMPARE(img->get_Height(), 5u);
    }
    Ref<SX::IStream> stream(factory()->CreateFileStream(wide(png).c_str()));
    Ref<SX::Graphics::IBitmapData> bmp(factory()->CreateBitmap(stream.get()));
    QCOMPARE(bmp->get_Width(), 7u);
    QCOMPARE(pixel(bmp.get(), 3, 2), qRgba(200, 10, 20, 255));

    // Not an image: no image object, and a bitmap is refused with a clear code.
    Ref<SX::IStream> memory(factory()->CreateMemoryStream());
    const char junk[] = "certainly not an image";
    QCOMPARE(memory->Write(junk, sizeof junk), unsigned(sizeof junk));
    QCOMPARE(memory->get_Size(), (unsigned long long)sizeof junk);
    QVERIFY(!Ref<SX::Graphics::IImage>(factory()->LoadImage(memory.get())));
    Ref<SX::IStream> memory2(factory()->CreateMemoryStream());
    memory2->Write(junk, sizeof junk);
    QCOMPARE(thrownCode([&] { factory()->CreateBitmap(memory2.get()); }), int(SX::SxErrorInvalidFormat));
    QCOMPARE(thrownCode([&] { factory()->CreateFileStream(wide(m_dir.filePath("none.png")).c_str()); }),
             int(SX::SxErrorPathNotFound));

    // Output streams write the file.
    const QString outPath = m_dir.filePath(QStringLiteral("out.bin"));
    {
        Ref<SX::IStream> out(factory()->CreateOutputStream(wide(outPath).c_str()));
        out->Write("abc", 3);
        out->Flush();
    }
    QFile f(outPath);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("abc"));
    QCOMPARE(thrownCode([&] { factory()->CreateOutputStream(wide(m_dir.filePath("no/dir.ps")).c_str()); }),
             int(SX::SxErrorPathNotFound));
}

// A worker renders thumbnails while this thread inserts and resizes pages of the same document.
void TestRender::thumbnailsWhileEditing()
{
    Ref<SX::PDF::IDocument> doc(open(m_file));
    SX::PDF::IPages* pages = doc->get_Pages();
    std::atomic<int> rendered{0};
    std::atomic<int> failures{0};
    std::atomic<bool> stop{false};
    std::thread worker([&] {
        while (!stop) {
            try {
                const unsigned count = pages->get_Count();
                for (unsigned i = 0; i < count && i < 4; ++i) {
                    Ref<SX::PDF::IPage> page(pages->Item(i));
                    Ref<SX::Graphics::IBitmapData> bmp(page->CopyToBitmap(white(), scaleMatrix(page.get(), 0.4), 0, 0x7FFD));
                    if (bmp->get_Width() == 0 || bmp->get_Height() == 0)
                        ++failures;
                    ++rendered;
                }
            } catch (SX::IException*) {
                ++failures;
            }
        }
    });
    for (int i = 0; i < 40; ++i) {
        Ref<SX::PDF::IPage> page(pages->Insert(0));
        page->SetMediaBox(0, 0, 100 + i, 100);
        Ref<SX::PDF::IPage> first(pages->Item(1));
        first->set_Rotation(90 * (i % 4));
    }
    while (rendered < 40)
        QThread::msleep(5);
    stop = true;
    worker.join();
    QCOMPARE(failures.load(), 0);
    QCOMPARE(pages->get_Count(), 43u);
}

void TestRender::lineArtAndDrawErrors_data()
{
    QTest::addColumn<unsigned>("options");
    QTest::addColumn<bool>("damaged");   // the content names an image the page does not have
    QTest::addColumn<bool>("smooth");    // edge pixels between the line's colour and white
    QTest::addColumn<int>("thrown");     // -1: a bitmap
    const unsigned smooth = SX::draw_opt_allow_smooth_lines, fail = SX::draw_opt_fail_if_err;
    QTest::newRow("smooth lines") << smooth << false << true << -1;
    QTest::newRow("aliased lines") << 0u << false << false << -1;
    QTest::newRow("failing, nothing wrong") << (smooth | fail) << false << true << -1;
    QTest::newRow("damaged, drawn as far as it goes") << smooth << true << true << -1;
    QTest::newRow("damaged, failing") << (smooth | fail) << true << true << int(SX::SxErrorInvalidFormat);
}

void TestRender::lineArtAndDrawErrors()
{
    QFETCH(unsigned, options);
    QFETCH(bool, damaged);
    QFETCH(bool, smooth);
    QFETCH(int, thrown);
    // A slanted blue line and a red box with edges between pixels, no text.
    PdfBuild::Page p;
    p.content = "0 0 1 RG 1.3 w 10 10 m 190 70 l S 1 0 0 rg 20.4 60.4 50.3 30.3 re f";
    if (damaged)
        p.content += " /Missing Do";
    const QString path = m_dir.filePath(QStringLiteral("lineart.pdf"));
    QVERIFY(PdfBuild::write(path, PdfBuild::document({p})));
    Ref<SX::PDF::IDocument> doc(open(path));
    Ref<SX::PDF::IPage> page(doc->get_Pages()->Item(0));
    SX::Graphics::IBitmapData* raw = nullptr;
    QCOMPARE(thrownCode([&] { raw = page->CopyToBitmap(white(), scaleMatrix(page.get(), 1.0), options, 0); }), thrown);
    if (thrown != -1)
        return;
    Ref<SX::Graphics::IBitmapData> bmp(raw);
    // Pixels of the line that are neither white nor its blue, and the box drawn whole.
    int between = 0;
    for (int y = 0; y < int(bmp->get_Height()); ++y)
        for (int x = 0; x < int(bmp->get_Width()); ++x) {
            const QRgb c = pixel(bmp.get(), x, y);
            if (qBlue(c) > 200 && qRed(c) > 20 && qRed(c) < 235 && qRed(c) == qGreen(c))
                ++between;
        }
    QCOMPARE(between > 0, smooth);
    QCOMPARE(pixel(bmp.get(), 45, 25), qRgba(255, 0, 0, 255));
}

void TestRender::bombPageLeavesTheDocumentFree_data()
{
    QTest::addColumn<bool>("otherEdited");   // another page changed before
    QTest::newRow("as in the file") << false;
    QTest::newRow("another page edited") << true;
}

void TestRender::bombPageLeavesTheDocumentFree()
{
    QFETCH(bool, otherEdited);
    const QString path = m_dir.filePath(QStringLiteral("bomb.pdf"));
    QVERIFY(PdfBuild::write(path, PdfBuild::bombDocument(1)));
    Ref<SX::PDF::IDocument> doc(open(path));
    if (otherEdited)
        Ref<SX::PDF::IPage>(doc->get_Pages()->Item(1))->SetMediaBox(0, 0, 300, 200);
    Ref<SX::PDF::IPage> bomb(doc->get_Pages()->Item(0));
    std::atomic<bool> done{false};
    std::atomic<int> code{-1};
    std::thread worker([&] {
        code = thrownCode([&] { Ref<SX::Graphics::IBitmapData>(bomb->CopyToBitmap(white(), scaleMatrix(bomb.get(), 1), 0, 0)); });
        done = true;
    });
    struct Finish {
        Ref<SX::PDF::IDocument>& doc;
        std::thread& worker;
        ~Finish()
        {
            doc.reset();
            worker.join();
        }
    } finish{doc, worker};
    QThread::msleep(500);
    // Bounds far above what these take: the page alone reads for more than a minute.
    QElapsedTimer t;
    t.start();
    QCOMPARE(doc->get_Pages()->get_Count(), 2u);
    QVERIFY2(t.elapsed() < 2000, qPrintable(QString::number(t.elapsed())));
    t.restart();
    QCOMPARE(Ref<SX::PDF::IAnnots>(bomb->get_Annots())->get_Count(), 1u);
    QVERIFY2(t.elapsed() < 2000, qPrintable(QString::number(t.elapsed())));
    t.restart();
    {
        Ref<SX::PDF::IPage> plain(doc->get_Pages()->Item(1));
        Ref<SX::Graphics::IBitmapData> bmp(plain->CopyToBitmap(white(), scaleMatrix(plain.get(), 1), 0, 0));
        QCOMPARE(pixel(bmp.get(), 50, 150), qRgba(255, 0, 0, 255));
    }
    QVERIFY2(t.elapsed() < 2000, qPrintable(QString::number(t.elapsed())));
    QVERIFY(!done);
    // Closing the document stops the reading of the page.
    t.restart();
    doc.reset();
    while (!done && t.elapsed() < 10000)
        QThread::msleep(5);
    QVERIFY2(t.elapsed() < 2000, qPrintable(QString::number(t.elapsed())));
    QCOMPARE(code.load(), int(SX::SxErrorInvalidUse));
}

void TestRender::bombPageOverTheBudget_data()
{
    QTest::addColumn<bool>("edited");   // the page changed: read from the document under its lock
    QTest::newRow("as in the file") << false;
    QTest::newRow("edited") << true;
}

void TestRender::bombPageOverTheBudget()
{
    QFETCH(bool, edited);
    const QString path = m_dir.filePath(QStringLiteral("budget.pdf"));
    QVERIFY(PdfBuild::write(path, PdfBuild::bombDocument(1)));
    QFile log(m_dir.filePath(QStringLiteral("sx.log")));
    auto logged = [&] {
        const int n = log.open(QIODevice::ReadOnly) ? int(log.readAll().count("takes longer than")) : 0;
        log.close();
        return n;
    };
    const int before = logged();
    pdfcoreTestListBudget(500);
    Ref<SX::PDF::IDocument> doc(open(path));
    Ref<SX::PDF::IPage> bomb(doc->get_Pages()->Item(0));
    if (edited)
        bomb->set_Rotation(0);
    for (int round = 0; round < 3; ++round) {
        // The third round follows an edit of the page: read again, from the document.
        if (round == 2)
            bomb->set_Rotation(0);
        Ref<SX::Graphics::IBitmapData> bmp(bomb->CopyToBitmap(white(), scaleMatrix(bomb.get(), 1), 0, 0));
        // The square painted before the forms shows, and the annotation; the page is not read again.
        QCOMPARE(pixel(bmp.get(), 50, 150), qRgba(0, 0, 255, 255));
        QCOMPARE(pixel(bmp.get(), 150, 100), qRgba(255, 255, 255, 255));
        QCOMPARE(pixel(bmp.get(), 170, 30), qRgba(0, 255, 0, 255));
        QCOMPARE(logged() - before, round < 2 ? 1 : 2);
    }
    pdfcoreTestListBudget(0);
}

void TestRender::contentThatDecodesToGigabytes_data()
{
    QTest::addColumn<QString>("file");
    // Rows about the size limit get a budget no machine reaches, however loaded: only the limit may
    // stop them.
    QTest::addColumn<int>("budgetMs");
    QTest::addColumn<bool>("squareShown");
    QTest::addColumn<QByteArray>("logged");
    const QString huge = QStringLiteral(TEST_DATA_DIR "/damaged/content-4gib-of-spaces.pdf");
    QTest::newRow("gigabytes of spaces, over the budget") << huge << 500 << false << QByteArray("takes longer than");
    QTest::newRow("gigabytes of spaces, over the size limit") << huge << 600000 << false << QByteArray("decodes to more than");
    QTest::newRow("megabytes of spaces") << QString() << 600000 << true << QByteArray();
}

// A small stream whose content inflates to a red square, 4 GiB of white space and a blue square:
// the page shows what was read by the budget or up to the size limit, and is not read again.
void TestRender::contentThatDecodesToGigabytes()
{
    QFETCH(QString, file);
    QFETCH(int, budgetMs);
    QFETCH(bool, squareShown);
    QFETCH(QByteArray, logged);
    if (file.isEmpty()) {
        // The same shape, 8 MiB of spaces, compressed twice.
        const QByteArray once = qCompress(QByteArray(8 << 20, ' ') + "\n0 0 1 rg 50 50 100 100 re f\n", 9).mid(4);
        const QByteArray bytes = PdfBuild::pageWith("0 0 200 200", " /Filter [/FlateDecode /FlateDecode]",
                                                    qCompress(once, 9).mid(4), [](PdfBuild::Builder&) { return QByteArray(); });
        file = m_dir.filePath(QStringLiteral("spaces.pdf"));
        QVERIFY(PdfBuild::write(file, bytes));
    }
    QFile log(m_dir.filePath(QStringLiteral("sx.log")));
    auto count = [&](const QByteArray& line) {
        const int n = log.open(QIODevice::ReadOnly) ? int(log.readAll().count(line)) : 0;
        log.close();
        return n;
    };
    const int before = logged.isEmpty() ? 0 : count(logged);
    pdfcoreTestListBudget(budgetMs);
    Ref<SX::PDF::IDocument> doc(open(file));
    Ref<SX::PDF::IPage> page(doc->get_Pages()->Item(0));
    for (int round = 0; round < 2; ++round) {
        Ref<SX::Graphics::IBitmapData> bmp(page->CopyToBitmap(white(), scaleMatrix(page.get(), 1), 0, 0));
        QCOMPARE(pixel(bmp.get(), 100, 100), squareShown ? qRgba(0, 0, 255, 255) : qRgba(255, 255, 255, 255));
        if (!squareShown)
            QCOMPARE(pixel(bmp.get(), 35, 35), qRgba(255, 0, 0, 255));
        if (!logged.isEmpty())
            QCOMPARE(count(logged) - before, 1);
    }
    pdfcoreTestListBudget(0);
    // The content model never holds part of a content: it refuses it.
    const int code = thrownCode([&] { page->GetRichContent(0); });
    QCOMPARE(code == -1, squareShown);
    if (squareShown && haveTool(QStringLiteral("mutool"))) {
        const QString png = m_dir.filePath(QStringLiteral("spaces.png"));
        run(QStringLiteral("mutool"), {QStringLiteral("draw"), QStringLiteral("-q"), QStringLiteral("-o"), png, file});
        QCOMPARE(QImage(png).pixel(100, 100), qRgb(0, 0, 255));
    }
}

void TestRender::formsWithoutResources_data()
{
    QTest::addColumn<QByteArray>("outer"); // the /Resources entry of a form that draws the inner one; none: not nested
    QTest::addColumn<QByteArray>("inner"); // the /Resources entry of the form that shows the image or text
    QTest::addColumn<bool>("showsText");   // text in /F1, else the image /Im0
    const QByteArray notNested;
    const QByteArray full = allResources;
    QTest::newRow("image, no /Resources") << notNested << QByteArray() << false;
    QTest::newRow("image, empty /Resources") << notNested << QByteArray("/Resources << >>") << false;
    QTest::newRow("text, no /Resources") << notNested << QByteArray() << true;
    QTest::newRow("text, /Resources of /ProcSet only") << notNested << QByteArray("/Resources << /ProcSet [/PDF /Text] >>")
                                                       << true;
    QTest::newRow("text, /Resources a missing object") << notNested << QByteArray("/Resources 999 0 R") << true;
    QTest::newRow("nested image, inner names nothing") << full << QByteArray("/Resources << /XObject << >> >>") << false;
    QTest::newRow("nested text, neither has /Resources") << QByteArray(" ") << QByteArray() << true;
    QTest::newRow("nested image, outer names nothing") << QByteArray("/Resources << >>") << QByteArray() << false;
}

// A form XObject whose /Resources name nothing shows its image and text with the resources of
// what draws it (the page, or the form that holds it), as other readers show it: drawn, found by
// the search, and read by the content model.
void TestRender::formsWithoutResources()
{
    QFETCH(QByteArray, outer);
    QFETCH(QByteArray, inner);
    QFETCH(bool, showsText);
    PdfBuild::Builder b;
    const int catalog = b.reserve();
    const int tree = b.reserve();
    // Codes A to D show "Needle" in this font only: the font MuPDF takes for a missing one shows
    // "ABBCDB".
    const int font = b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding << /BaseEncoding "
                           "/WinAnsiEncoding /Differences [65 /N /e /d /l] >> >>");
    const int image = b.addStream(" /Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceRGB"
                                  " /BitsPerComponent 8",
                                  QByteArray("\xFF\x00\x00", 3).repeated(4));
    const auto named = [&](QByteArray res, int fm1) {
        return res.replace("@FM1", PdfBuild::ref(fm1)).replace("@IM0", PdfBuild::ref(image)).replace("@F1", PdfBuild::ref(font));
    };
    const QByteArray form = " /Type /XObject /Subtype /Form /BBox [0 0 200 200] ";
    const QByteArray shown = showsText ? "0 g BT /F1 30 Tf 20 90 Td (ABBCDB) Tj ET" : "q 100 0 0 100 50 50 cm /Im0 Do Q";
    const int shows = b.addStream(form + inner, shown);
    const int drawn = outer.isNull() ? shows : b.addStream(form + named(outer, shows), "/Fm1 Do");
    // The first page draws it through the forms, the second shows the same content itself.
    QByteArray kids;
    for (const QByteArray& content : {QByteArray("/Fm0 Do"), shown})
        kids += PdfBuild::ref(b.add("<< /Type /Page /Parent " + PdfBuild::ref(tree) + " /MediaBox [0 0 200 200] /Contents " +
                                    PdfBuild::ref(b.addStream(QByteArray(), content)) + " " +
                                    named(allResources, shows).replace("/Fm1", "/Fm0 " + PdfBuild::ref(drawn) + " /Fm1") +
                                    " >>")) + " ";
    b.set(tree, "<< /Type /Pages /Kids [" + kids + "] /Count 2 >>");
    b.set(catalog, "<< /Type /Catalog /Pages " + PdfBuild::ref(tree) + " >>");
    const QString path = m_dir.filePath(QStringLiteral("formresources.pdf"));
    QVERIFY(PdfBuild::write(path, b.build(catalog)));

    Ref<SX::PDF::IDocument> doc(open(path));
    Ref<SX::PDF::IPage> p(doc->get_Pages()->Item(0));
    Ref<SX::PDF::IPage> direct(doc->get_Pages()->Item(1));
    const QByteArray drawnPixels = pixels(p.get());
    QVERIFY(drawnPixels != QByteArray(drawnPixels.size(), char(255))); // not blank
    QVERIFY(drawnPixels == pixels(direct.get()));

    Ref<SX::ISearchProvider> search(doc->CreateSearchProvider());
    search->Reset(L"Needle", 0, 0);
    QCOMPARE(search->FindNext(nullptr) && search->get_PageIndex() == 0, showsText);

    QStringList texts;
    int images = 0;
    const int code = thrownCode([&] { collect(p->GetRichContent(0)->get_Objects(), &texts, &images); });
    QCOMPARE(code, -1);
    QCOMPARE(texts, showsText ? QStringList{QStringLiteral("Needle")} : QStringList());
    QCOMPARE(images, showsText ? 0 : 1);
}

QTEST_GUILESS_MAIN(TestRender)
void TestRender::drawingOverTheMemoryCap_data()
{
    QTest::addColumn<double>("zoom");
    QTest::addColumn<bool>("glyphDrawn");
    // The glyph alone asks for 3.5 GB at 100 %, over the cap on any machine; a sixty-fourth of it
    // at 12.5 %.
    QTest::newRow("over the cap") << 1.0 << false;
    QTest::newRow("under it") << 0.125 << true;
}

// A Type 3 glyph whose matrix makes it 59,000 points wide asks for a pixmap that grows with the
// square of the zoom: over the cap of one allocation it is left out, the engine log says why, the
// rest of the page is drawn, and the memory stays bounded.
void TestRender::drawingOverTheMemoryCap()
{
    QFETCH(double, zoom);
    QFETCH(bool, glyphDrawn);
    QFile log(m_dir.filePath(QStringLiteral("sx.log")));
    const auto refusals = [&] {
        const int n = log.open(QIODevice::ReadOnly) ? int(log.readAll().count("over the cap of")) : 0;
        log.close();
        return n;
    };
    const int before = refusals();
    rusage usage = {};
    getrusage(RUSAGE_SELF, &usage);
    const long peakBefore = usage.ru_maxrss;
    Ref<SX::PDF::IDocument> doc(open(QStringLiteral(TEST_DATA_DIR "/damaged/type3-glyph-over-the-memory-cap.pdf")));
    Ref<SX::PDF::IPage> page(doc->get_Pages()->Item(0));
    for (int round = 0; round < 2; ++round) {
        Ref<SX::Graphics::IBitmapData> bmp(page->CopyToBitmap(white(), scaleMatrix(page.get(), zoom), 0, 0));
        QVERIFY(bmp);
        const int size = int(200 * zoom);
        // The red square (150 to 190 points) under the glyph, which covers the page from (10, 10).
        const QRgb square = pixel(bmp.get(), size * 170 / 200, size * 30 / 200);
        const QRgb beside = pixel(bmp.get(), size * 50 / 200, size * 150 / 200);
        if (glyphDrawn) {
            QCOMPARE(square, qRgba(0, 0, 0, 255));
            QCOMPARE(beside, qRgba(0, 0, 0, 255));
        } else {
            QCOMPARE(square, qRgba(255, 0, 0, 255));
            QCOMPARE(beside, qRgba(255, 255, 255, 255));
        }
    }
    QCOMPARE(refusals() - before, glyphDrawn ? 0 : 2);
    getrusage(RUSAGE_SELF, &usage);
    QVERIFY2(usage.ru_maxrss - peakBefore < (1L << 20), qPrintable(QStringLiteral("peak grew by %1 KiB").arg(usage.ru_maxrss - peakBefore)));
}

#include "tst_render.moc"
