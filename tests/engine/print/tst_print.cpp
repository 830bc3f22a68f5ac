/*
 * Prints small PDFs built on the fly through the engine's print provider and checks what comes
 * out. A job goes either to a QPrinter writing a PDF, which the engine then opens and renders at
 * one pixel per point, or to a stream as PostScript, which is searched as text or drawn by
 * Ghostscript. Pages are recognised by their fill colour and positions by sampled pixels. The
 * fixtures written in initTestCase are shared by several tests, while a Status and an EventLog
 * record the callbacks of a job.
 */
#include "../enginetest.h"
#include "../../support/pdfbuild.h"

#include <QPageLayout>
#include <QPrinter>
#include <QTemporaryDir>

#include <memory>

using namespace EngineTest;

namespace {

// Page i (from 1) of the numbered fixture is filled with colours()[i - 1].
const QList<QRgb>& colours()
{
    // Two entries differ by 48 or more in at least one channel, which near() needs to tell them
    // apart; the closest in red, (255, 0, 0) and (200, 0, 200), are still 200 apart in blue. None
    // is near white, so blank paper matches no page. A new colour must keep both properties.
    static const QList<QRgb> c = {qRgb(255, 0, 0), qRgb(0, 160, 0), qRgb(0, 0, 255), qRgb(255, 200, 0),
                                  qRgb(200, 0, 200)};
    return c;
}

// PDF colour components run from 0 to 1, so qRgb(0, 160, 0) becomes "0.000 0.627 0.000 rg ". The
// 'f' format avoids exponents, which PDF numbers do not allow, and the trailing space lets the
// next operator follow directly.
QByteArray fill(QRgb c)
{
    return QByteArray::number(qRed(c) / 255.0, 'f', 3) + " " + QByteArray::number(qGreen(c) / 255.0, 'f', 3) + " " +
           QByteArray::number(qBlue(c) / 255.0, 'f', 3) + " rg ";
}

// 300 x 400 points, filled.
PdfBuild::Page colourPage(QRgb c)
{
    PdfBuild::Page p;
    p.mediaBox = "0 0 300 400";
    p.content = fill(c) + "0 0 300 400 re f";
    return p;
}

// 400 x 200 points, blue, a black 40-point square in the top-left corner.
PdfBuild::Page landscapePage()
{
    PdfBuild::Page p;
    p.mediaBox = "0 0 400 200";
    // PDF's y axis points up, so the square from y 160 to 200 touches the top of the 200-point
    // page. It is painted last, or the blue fill would cover it.
    p.content = "0 0 1 rg 0 0 400 200 re f 0 g 0 160 40 40 re f";
    return p;
}

// A4 into Qt's PDF output, no margins, so that output points are paper points.
std::unique_ptr<QPrinter> pdfPrinter(const QString& path, QPageLayout::Orientation orientation = QPageLayout::Portrait,
                                     QPrinter::PrinterMode mode = QPrinter::ScreenResolution)
{
    // ScreenResolution is the default mode; the placement test asks for HighResolution, so that
    // its positions are also checked with finer device units.
    auto p = std::make_unique<QPrinter>(mode);
    p->setOutputFormat(QPrinter::PdfFormat);
    p->setOutputFileName(path);
    p->setPageSize(QPageSize(QPageSize::A4));
    p->setPageOrientation(orientation);
    p->setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Point);
    return p;
}

// Records the arguments of each OnSheet call and can refuse one. The lists keep growing over
// calls, so a test that counts sheets takes a fresh Status for each job.
class Status : public SX::IPrintStatus {
public:
    bool OnSheet(unsigned doc, unsigned page, unsigned count) override
    {
        docs.append(int(doc));
        pages.append(int(page));
        counts.append(int(count));
        // The call is recorded before the answer is worked out, so the refused sheet is in the
        // lists too: with stopAt 3 the third call finds three entries, 3 < 3 fails, and pages ends
        // as 1, 2, 3. With 0 no call is refused.
        return stopAt == 0 || pages.size() < stopAt;
    }
    QList<int> docs, pages, counts;
    int stopAt = 0; // the call that answers false, from 1
};

// Without an output stream the job goes to the printer, with one it goes into the stream. Callers
// put the result straight into a Ref, which releases it.
SX::IPrintProvider* provider(SX::PDF::IDocument* doc, QPrinter* printer, SX::IStream* output = nullptr)
{
    return doc->CreatePrintProvider(L"Job", L"Test printer", printer, output);
}

// The printed file at 72 dpi: one image per page, pixels are points.
QList<QImage> printed(const QString& path)
{
    QList<QImage> pages;
    Ref<SX::PDF::IDocument> doc(open(path));
    for (unsigned i = 0; i < doc->get_Pages()->get_Count(); ++i) {
        Ref<SX::PDF::IPage> page(doc->get_Pages()->Item(i));
        // The white background stands for paper, so whatever the job left unpainted reads as white
        // in the checks.
        Ref<SX::Graphics::IBitmapData> bmp(page->CopyToBitmap(rgb(255, 255, 255), scaleMatrix(page.get(), 1.0), 0, 0));
        QImage img(bmp->get_Bits(), int(bmp->get_Width()), int(bmp->get_Height()), int(bmp->get_Stride()),
                   QImage::Format_RGBA8888);
        // The QImage above only wraps the bitmap's memory, which this loop gives up at the end of
        // each round; copy() makes the pixels independent of it.
        pages.append(img.copy());
    }
    return pages;
}

// The sheets of doc printed at 100 % into the top-left corner of out, with these annotation kinds
// (0: the default) and draw options.
QList<QImage> printedAtFullSize(SX::PDF::IDocument* doc, const QString& out, unsigned kinds, unsigned drawOptions)
{
    // Rows of a data-driven test reuse the same output name, so an old file is removed first;
    // otherwise a job that wrote nothing could pass on the sheets of the previous row.
    QFile::remove(out);
    auto printer = pdfPrinter(out);
    Ref<SX::IPrintProvider> job(provider(doc, printer.get()));
    // Turning off fitting and centring leaves the default scale of 100, so a page point (x, y)
    // measured from the top left is pixel (x, y) of the sheet. The annotation and highlight tests
    // sample fixed pixels on that basis.
    job->set_AdjustPaperSize(0);
    job->set_Centered(false);
    job->set_DrawOptions(drawOptions);
    // Because 0 leaves the provider's own choice in place, this helper cannot ask for a job with
    // no annotation kinds at all.
    if (kinds)
        job->set_PDFAnnots(kinds);
    Status status;
    job->Print(&status);
    printer.reset();
    return printed(out);
}

// Ghostscript's exit code for drawing PostScript into PNG files at dpi (a %d in out numbers pages).
int renderPostScript(const QString& ps, int dpi, const QString& out)
{
    int rc = 0;
    // Without -dNOPAUSE and -dBATCH Ghostscript would wait for input after each page and at the
    // end, and the test would hang. The png16m device writes 24-bit colour, which pageShown()
    // needs.
    run(QStringLiteral("gs"), {QStringLiteral("-q"), QStringLiteral("-dSAFER"), QStringLiteral("-dBATCH"),
                               QStringLiteral("-dNOPAUSE"), QStringLiteral("-sDEVICE=png16m"),
                               QStringLiteral("-r%1").arg(dpi), QStringLiteral("-sOutputFile=") + out, ps},
        &rc);
    return rc;
}

// Colours survive Qt's image compression only approximately.
bool near(QRgb a, QRgb b)
{
    // Each channel must be less than 48 away, so (255, 0, 0) matches (220, 30, 30) but not (200,
    // 0, 200).
    return std::abs(qRed(a) - qRed(b)) < 48 && std::abs(qGreen(a) - qGreen(b)) < 48 &&
           std::abs(qBlue(a) - qBlue(b)) < 48;
}

QString describe(QRgb c)
{
    return QStringLiteral("(%1, %2, %3)").arg(qRed(c)).arg(qGreen(c)).arg(qBlue(c));
}

// The page number (from 1) whose colour fills the middle of a printed sheet, 0 for none.
int pageShown(const QImage& sheet)
{
    // The middle works for both centred sheets and full-page PNG files, whatever the scale, since
    // a centred page always covers the centre of its paper.
    const QRgb c = sheet.pixel(sheet.width() / 2, sheet.height() / 2);
    for (int i = 0; i < colours().size(); ++i)
        if (near(c, colours()[i]))
            return i + 1;
    return 0;
}

QByteArray readStream(SX::IStream* s)
{
    // Reads from the stream's current position in chunks until Read returns 0.
    QByteArray bytes;
    char buf[65536];
    unsigned n;
    while ((n = s->Read(buf, sizeof buf)) > 0)
        bytes.append(buf, int(n));
    return bytes;
}

} // namespace

// Printing: sheets chosen by page set, range and order; pages fitted, centred and turned onto
// the paper; annotations by kind and print flag; the status stopping a job; PostScript output.
class TestPrint : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this slot before all the others, and runs each slot with a matching _data slot
    // once per row of that table.
    void initTestCase();
    void pageSelection_data();
    void pageSelection();
    void malformedRangesAndSettings();
    void placement_data();
    void placement();
    void annotations_data();
    void annotations();
    void fieldHighlights_data();
    void fieldHighlights();
    void stopHalfway();
    void copies_data();
    void copies();
    void postScript();
    void postScriptRendersBack();
    void lineArtAndDrawErrors_data();
    void lineArtAndDrawErrors();

private:
    // Removed with its contents when the test object is destroyed; every input and output of the
    // tests lives here.
    QTemporaryDir m_dir;
    QString m_numbered;
    QString m_landscape;
};

void TestPrint::initTestCase()
{
    // If a check fails in here, Qt Test runs none of the test slots, so the others may rely on
    // both fixtures being written.
    QVERIFY(root());
    m_numbered = m_dir.filePath(QStringLiteral("numbered.pdf"));
    QList<PdfBuild::Page> pages;
    for (QRgb c : colours())
        pages.append(colourPage(c));
    QVERIFY(PdfBuild::write(m_numbered, PdfBuild::document(pages)));
    m_landscape = m_dir.filePath(QStringLiteral("landscape.pdf"));
    QVERIFY(PdfBuild::write(m_landscape, PdfBuild::document({landscapePage()})));
}

// Page set 0 takes all pages, 1 the odd, 2 the even ones and 3 those of the range text. The
// numbered document has five pages, so "4-9" is cut to 4 and 5. Reversal applies to the finished
// list: "1-2,4" gives 1, 2, 4 and then 4, 2, 1.
void TestPrint::pageSelection_data()
{
    QTest::addColumn<int>("pageSet");
    QTest::addColumn<QString>("range");
    QTest::addColumn<bool>("reverse");
    QTest::addColumn<QList<int>>("expected");
    QTest::newRow("all") << 0 << QString() << false << QList<int>{1, 2, 3, 4, 5};
    QTest::newRow("odd") << 1 << QString() << false << QList<int>{1, 3, 5};
    QTest::newRow("even") << 2 << QString() << false << QList<int>{2, 4};
    QTest::newRow("ranges") << 3 << QStringLiteral("1-2,4") << false << QList<int>{1, 2, 4};
    QTest::newRow("one page") << 3 << QStringLiteral("5") << false << QList<int>{5};
    // Blanks around numbers, hyphens and commas are accepted, but they do not separate items:
    // malformedRangesAndSettings() expects "1 2" to be refused.
    QTest::newRow("blanks") << 3 << QStringLiteral(" 2 - 3 , 5 ") << false << QList<int>{2, 3, 5};
    QTest::newRow("range past the end") << 3 << QStringLiteral("4-9") << false << QList<int>{4, 5};
    QTest::newRow("order as given") << 3 << QStringLiteral("3,1") << false << QList<int>{3, 1};
    QTest::newRow("range ignored without page set 3") << 0 << QStringLiteral("2") << false << QList<int>{1, 2, 3, 4, 5};
    QTest::newRow("all, reversed") << 0 << QString() << true << QList<int>{5, 4, 3, 2, 1};
    QTest::newRow("ranges, reversed") << 3 << QStringLiteral("1-2,4") << true << QList<int>{4, 2, 1};
    QTest::newRow("even, reversed") << 2 << QString() << true << QList<int>{4, 2};
}

// Checks a selection twice: through the callbacks, which tell how many sheets were announced, and
// through the colours in the printed file, which tell which pages they were and in what order.
void TestPrint::pageSelection()
{
    QFETCH(int, pageSet);
    QFETCH(QString, range);
    QFETCH(bool, reverse);
    QFETCH(QList<int>, expected);
    const QString out = m_dir.filePath(QStringLiteral("selection.pdf"));
    QFile::remove(out);
    auto printer = pdfPrinter(out);
    Ref<SX::PDF::IDocument> doc(open(m_numbered));
    EventLog events;
    doc->set_EventSink(&events);
    Ref<SX::IPrintProvider> job(provider(doc.get(), printer.get()));
    job->set_PageSet(pageSet);
    if (!range.isEmpty())
        job->set_PageRange(wide(range).c_str());
    job->set_ReverseOrder(reverse);
    Status status;
    job->Print(&status);
    // The log is a local declared after the document and so is destroyed before it; detaching it
    // here keeps the document from holding a dangling sink.
    doc->set_EventSink(nullptr);

    // The status sees each sheet before it prints: numbers from 1, the sheet count of a copy.
    QList<int> numbers, counts, copies;
    for (int i = 1; i <= expected.size(); ++i) {
        // Sheets are numbered by their place in the job, not by page number: range "4-9" reports
        // pages 1, 2 with counts 2, 2. The first argument of OnSheet is the copy, from 0, and
        // stays 0 for a single copy.
        numbers.append(i);
        counts.append(expected.size());
        copies.append(0);
    }
    QCOMPARE(status.pages, numbers);
    QCOMPARE(status.counts, counts);
    QCOMPARE(status.docs, copies);
    // The two events frame the whole job, so there is one pair however many sheets it has.
    QCOMPARE(events.types, (QList<int>{SX::doc_event_pre_print, SX::doc_event_post_print}));

    const QList<QImage> sheets = printed(out);
    QList<int> shown;
    for (const QImage& s : sheets)
        shown.append(pageShown(s));
    QCOMPARE(shown, expected);
}

void TestPrint::malformedRangesAndSettings()
{
    auto printer = pdfPrinter(m_dir.filePath(QStringLiteral("unused.pdf")));
    Ref<SX::PDF::IDocument> doc(open(m_numbered));

    // Without an output file a printer must be named and given.
    QCOMPARE(thrownCode([&] { doc->CreatePrintProvider(L"Job", L"", printer.get(), nullptr); }),
             int(SX::SxErrorInvalidParam));
    QCOMPARE(thrownCode([&] { doc->CreatePrintProvider(L"Job", L"Test printer", nullptr, nullptr); }),
             int(SX::SxErrorInvalidParam));

    // The defaults matter beyond this test: pageSelection() and stopHalfway() set neither
    // placement nor annotation kinds and rely on them.
    Ref<SX::IPrintProvider> job(provider(doc.get(), printer.get()));
    QCOMPARE(job->get_AdjustPaperSize(), 0x1u);
    QVERIFY(job->get_AutoRotate());
    QVERIFY(job->get_Centered());
    QCOMPARE(job->get_PageScale(), 100);
    QCOMPARE(job->get_PageSet(), 0);
    QCOMPARE(job->get_PrintAs(), 0);
    QVERIFY(!job->get_ReverseOrder());
    QCOMPARE(job->get_PDFAnnots() & unsigned(SX::PDF::annot_type_popup), 0u);
    QCOMPARE(job->get_PDFAnnots() & unsigned(SX::PDF::annot_type_square | SX::PDF::annot_type_widget),
             unsigned(SX::PDF::annot_type_square | SX::PDF::annot_type_widget));

    // A valid range is stored first, so the loop can show that a refused text leaves the earlier
    // one untouched; the setter has to parse fully before it stores.
    job->set_PageRange(L"1-3,5");
    // In turn: page zero, a falling range, a missing end, a missing start, a letter, an empty
    // item, two numbers without a comma, a trailing comma, and a number too large for 32 bits.
    for (const wchar_t* bad : {L"0", L"3-1", L"1-", L"-2", L"a", L"1,,2", L"1 2", L"2,", L"99999999999"}) {
        QCOMPARE(thrownCode([&] { job->set_PageRange(bad); }), int(SX::SxErrorInvalidParam));
        QCOMPARE(text(job->get_PageRange()), QStringLiteral("1-3,5"));
    }
    QCOMPARE(thrownCode([&] { job->set_PageSet(4); }), int(SX::SxErrorInvalidParam));
    QCOMPARE(thrownCode([&] { job->set_PageSet(-1); }), int(SX::SxErrorInvalidParam));
    QCOMPARE(thrownCode([&] { job->set_PageScale(0); }), int(SX::SxErrorInvalidParam));
    QCOMPARE(thrownCode([&] { job->set_PrintAs(1); }), int(SX::SxErrorNotImplemented));
    // The refused values 4 and -1, just outside the accepted 0 to 3, have not changed the setting.
    QCOMPARE(job->get_PageSet(), 0);

    // An empty page set prints nothing and says so, before any event.
    EventLog events;
    doc->set_EventSink(&events);
    Status status;
    // Both range texts pass the setter, as neither is malformed; only Print can tell that they
    // select none of the five pages. A range that lies partly inside, such as "4-9", is cut
    // instead of refused.
    job->set_PageSet(3);
    job->set_PageRange(L"");
    QCOMPARE(thrownCode([&] { job->Print(&status); }), int(SX::SxErrorInvalidParam));
    job->set_PageRange(L"7-9");
    QCOMPARE(thrownCode([&] { job->Print(&status); }), int(SX::SxErrorInvalidParam));
    QVERIFY(status.pages.isEmpty());
    QVERIFY(events.types.isEmpty());
    doc->set_EventSink(nullptr);

    // A printer that cannot start the job: a clear error, and the job's events still pair up.
    auto broken = pdfPrinter(m_dir.filePath(QStringLiteral("no-such-folder/out.pdf")));
    Ref<SX::IPrintProvider> brokenJob(provider(doc.get(), broken.get()));
    doc->set_EventSink(&events);
    // The log is still empty from the checks above, so the pair compared next comes from this job
    // alone. The closing event has to be sent on the error path as well.
    QCOMPARE(thrownCode([&] { brokenJob->Print(&status); }), int(SX::SxErrorSystem));
    QCOMPARE(events.types, (QList<int>{SX::doc_event_pre_print, SX::doc_event_post_print}));
    doc->set_EventSink(nullptr);

    // Collapsed pages never print.
    const QString tiny = m_dir.filePath(QStringLiteral("tiny.pdf"));
    PdfBuild::Page collapsed = colourPage(colours()[1]);
    // Half a point wide, this page is dropped before the sheets are counted: the status hears of 2
    // sheets, not 3, and the printed file goes from page 1 straight to page 3.
    collapsed.mediaBox = "0 0 0.5 400";
    QVERIFY(PdfBuild::write(tiny, PdfBuild::document({colourPage(colours()[0]), collapsed, colourPage(colours()[2])})));
    const QString out = m_dir.filePath(QStringLiteral("tiny-out.pdf"));
    auto tinyPrinter = pdfPrinter(out);
    Ref<SX::PDF::IDocument> tinyDoc(open(tiny));
    Ref<SX::IPrintProvider> tinyJob(provider(tinyDoc.get(), tinyPrinter.get()));
    Status tinyStatus;
    tinyJob->Print(&tinyStatus);
    QCOMPARE(tinyStatus.counts, (QList<int>{2, 2}));
    const QList<QImage> sheets = printed(out);
    QCOMPARE(sheets.size(), 2);
    QCOMPARE(pageShown(sheets[0]), 1);
    QCOMPARE(pageShown(sheets[1]), 3);
}

// The turned column is the expected result, not a setting. The 400 x 200 page is turned only when
// auto-rotation is on and the paper is portrait.
void TestPrint::placement_data()
{
    QTest::addColumn<bool>("landscapePaper");
    QTest::addColumn<bool>("autoRotate");
    QTest::addColumn<unsigned>("adjust");
    QTest::addColumn<int>("scale");
    QTest::addColumn<bool>("centered");
    QTest::addColumn<bool>("turned");
    QTest::newRow("landscape page turned onto portrait paper") << false << true << 0x1u << 100 << true << true;
    QTest::newRow("not turned without auto-rotation") << false << false << 0x1u << 100 << true << false;
    QTest::newRow("landscape paper needs no turn") << true << true << 0x1u << 100 << true << false;
    QTest::newRow("100 %, centred") << false << false << 0u << 100 << true << false;
    QTest::newRow("50 %, top left") << false << false << 0u << 50 << false << false;
    QTest::newRow("fitted, turned, top left") << false << true << 0x1u << 100 << false << true;
}

// Works out independently where the page should land and samples the sheet there. The black marker
// in one corner and blue in the other three tell a right turn from a wrong or mirrored one.
void TestPrint::placement()
{
    QFETCH(bool, landscapePaper);
    QFETCH(bool, autoRotate);
    QFETCH(unsigned, adjust);
    QFETCH(int, scale);
    QFETCH(bool, centered);
    QFETCH(bool, turned);
    const QString out = m_dir.filePath(QStringLiteral("placement.pdf"));
    QFile::remove(out);
    auto printer = pdfPrinter(out, landscapePaper ? QPageLayout::Landscape : QPageLayout::Portrait,
                              QPrinter::HighResolution);
    Ref<SX::PDF::IDocument> doc(open(m_landscape));
    Ref<SX::IPrintProvider> job(provider(doc.get(), printer.get()));
    job->set_AutoRotate(autoRotate);
    job->set_AdjustPaperSize(adjust);
    job->set_PageScale(scale);
    job->set_Centered(centered);
    Status status;
    job->Print(&status);

    const QList<QImage> sheets = printed(out);
    QCOMPARE(sheets.size(), 1);
    const QImage& sheet = sheets[0];
    // The sheet has the paper's size and orientation.
    const QSizeF paper = printer->pageLayout().fullRect(QPageLayout::Point).size();
    QCOMPARE(sheet.width(), qRound(paper.width()));
    QCOMPARE(sheet.height(), qRound(paper.height()));

    // Where the 400 x 200 page lands: fitted keeping its aspect, or at the scale, centred or not.
    const double w = turned ? 200 : 400, h = turned ? 400 : 200;
    // On portrait A4, about 595 x 842 points, the turned page is 200 x 400, so the scale is
    // min(2.975, 2.105) = 2.105. It then fills the height, and centring puts x at about (595 -
    // 421) / 2 = 87. Unturned, the width limits the scale to about 1.49.
    const double s = adjust ? std::min(paper.width() / w, paper.height() / h) : scale / 100.0;
    const double x = centered ? (paper.width() - w * s) / 2 : 0, y = centered ? (paper.height() - h * s) / 2 : 0;
    // (u, v): a point of the page as fractions of its width and height, y down.
    auto at = [&](double u, double v) {
        // A turned page lies a quarter turn counter-clockwise: its left-to-right direction runs up
        // the sheet and its top-to-bottom direction runs to the right. Its top-left corner (0, 0)
        // therefore lands at the bottom left, (x, y + h * s).
        const QPointF p = turned ? QPointF(x + v * w * s, y + (1 - u) * h * s) : QPointF(x + u * w * s, y + v * h * s);
        // Points outside the page may also fall off the sheet, for instance (1.03, 1.03) when the
        // page fills the paper in one direction. Clamping keeps the pixel valid, and the other
        // coordinate still lies beyond the page.
        return sheet.pixel(qBound(0, int(p.x()), sheet.width() - 1), qBound(0, int(p.y()), sheet.height() - 1));
    };
    // The marker takes a tenth of the page's width and a fifth of its height, so (0.05, 0.1) is
    // its centre.
    const QRgb black = qRgb(0, 0, 0), blue = qRgb(0, 0, 255), white = qRgb(255, 255, 255);
    QVERIFY2(near(at(0.05, 0.1), black), qPrintable(describe(at(0.05, 0.1))));   // the corner marker
    QVERIFY2(near(at(0.5, 0.5), blue), qPrintable(describe(at(0.5, 0.5))));
    QVERIFY2(near(at(0.95, 0.9), blue), qPrintable(describe(at(0.95, 0.9))));
    QVERIFY2(near(at(0.05, 0.9), blue), qPrintable(describe(at(0.05, 0.9))));
    QVERIFY2(near(at(0.95, 0.1), blue), qPrintable(describe(at(0.95, 0.1))));
    // Paper outside the page stays white: just beyond the page's far corner, and a paper corner.
    QVERIFY2(near(at(1.03, 1.03), white), qPrintable(describe(at(1.03, 1.03))));
    // In no row does the page reach the bottom-right corner of the paper; three pixels in keeps
    // the sample off the sheet's very edge.
    const QRgb corner = sheet.pixel(sheet.width() - 3, sheet.height() - 3);
    QVERIFY2(near(corner, white), qPrintable(describe(corner)));
}

// The printedShown column concerns only the square with the print flag; the other two must be
// missing from paper in every row. Kinds 0 keeps the provider's default.
void TestPrint::annotations_data()
{
    QTest::addColumn<unsigned>("kinds");
    QTest::addColumn<bool>("printedShown");
    QTest::newRow("default kinds") << 0u << true;
    QTest::newRow("squares left out") << unsigned(0x0FFF7FFF & ~SX::PDF::annot_type_square) << false;
    QTest::newRow("only squares") << unsigned(SX::PDF::annot_type_square) << true;
}

void TestPrint::annotations()
{
    QFETCH(unsigned, kinds);
    QFETCH(bool, printedShown);
    // Three red squares on a white page: with the print flag, without it, and printable but hidden.
    const QString file = m_dir.filePath(QStringLiteral("annots.pdf"));
    PdfBuild::Page p;
    p.mediaBox = "0 0 300 400";
    p.content = "0 0 1 rg 0 0 300 40 re f";
    const QByteArray square = "/Type /Annot /Subtype /Square /C [1 0 0] /IC [1 0 0] /BS << /W 1 >> ";
    // In the PDF annotation flags 4 means print and 2 means hidden, so 6 is both. The squares span
    // y 300 to 360 of a 400-point page, which is rows 40 to 100 counted from the top.
    p.annots = {square + "/Rect [20 300 80 360] /F 4", square + "/Rect [120 300 180 360] /F 0",
                square + "/Rect [220 300 280 360] /F 6"};
    QVERIFY(PdfBuild::write(file, PdfBuild::document({p})));

    Ref<SX::PDF::IDocument> doc(open(file));
    // The viewer's rendering shows the square without the print flag.
    {
        Ref<SX::PDF::IPage> page(doc->get_Pages()->Item(0));
        Ref<SX::Graphics::IBitmapData> bmp(page->CopyToBitmap(rgb(255, 255, 255), scaleMatrix(page.get(), 1.0), 0, 0));
        // Row 70, column 150, four bytes per pixel: the centre of the middle square. This proves
        // that the square can be drawn, so its absence on paper is down to the missing flag.
        const unsigned char* px = bmp->get_Bits() + 70 * bmp->get_Stride() + 150 * 4;
        QCOMPARE(qRgb(px[0], px[1], px[2]), qRgb(255, 0, 0));
    }
    const QList<QImage> sheets = printedAtFullSize(doc.get(), m_dir.filePath(QStringLiteral("annots-out.pdf")), kinds, 0);
    QCOMPARE(sheets.size(), 1);
    // At 100 % in the top-left corner: page points are paper points.
    const QRgb red = qRgb(255, 0, 0), white = qRgb(255, 255, 255);
    // The centres of the three squares, at x 50, 150 and 250.
    const QRgb withFlag = sheets[0].pixel(50, 70), withoutFlag = sheets[0].pixel(150, 70),
               hidden = sheets[0].pixel(250, 70);
    QVERIFY2(near(withFlag, printedShown ? red : white), qPrintable(describe(withFlag)));
    QVERIFY2(near(withoutFlag, white), qPrintable(describe(withoutFlag)));
    QVERIFY2(near(hidden, white), qPrintable(describe(hidden)));
    // Row 380 lies in the blue strip that fills the bottom 40 points. Without this check a blank
    // sheet would pass the row that expects no squares.
    QVERIFY(near(sheets[0].pixel(150, 380), qRgb(0, 0, 255))); // the page content itself
}

void TestPrint::fieldHighlights_data()
{
    QTest::addColumn<unsigned>("options");
    QTest::addColumn<unsigned>("kinds");
    QTest::addColumn<bool>("tinted");   // the field's inside
    QTest::addColumn<bool>("redEdge");  // the required field's edge
    QTest::newRow("no options") << 0u << 0u << false << false;
    QTest::newRow("fields") << unsigned(SX::draw_opt_highlight_fields) << 0u << true << false;
    QTest::newRow("required fields") << unsigned(SX::draw_opt_highlight_req_fields) << 0u << false << true;
    // Both highlights are requested but widgets are not among the printed kinds, so the highlights
    // have to disappear together with their field.
    QTest::newRow("fields not printed")
        << unsigned(SX::draw_opt_highlight_fields | SX::draw_opt_highlight_req_fields)
        << unsigned(SX::PDF::annot_type_square) << false << false;
}

void TestPrint::fieldHighlights()
{
    QFETCH(unsigned, options);
    QFETCH(unsigned, kinds);
    QFETCH(bool, tinted);
    QFETCH(bool, redEdge);
    // A required text field at page space x 20..220, y 60..140 on a white page.
    const QString file = m_dir.filePath(QStringLiteral("field.pdf"));
    PdfBuild::Page p;
    p.mediaBox = "0 0 300 400";
    // Field flag 2 marks the field as required, and annotation flag 4 lets it print. It has no
    // value, so the middle of the field shows only paper or the highlight.
    p.annots = {"/Type /Annot /Subtype /Widget /FT /Tx /T (f) /Ff 2 /F 4 /Rect [20 260 220 340] /DA (/Helv 12 Tf 0 g)"};
    QVERIFY(PdfBuild::write(file, PdfBuild::document({p})));
    Ref<SX::PDF::IDocument> doc(open(file));
    const QList<QImage> sheets = printedAtFullSize(doc.get(), m_dir.filePath(QStringLiteral("field-out.pdf")), kinds, options);
    QCOMPARE(sheets.size(), 1);
    const QRgb inside = sheets[0].pixel(120, 100);
    // The field's top edge is at row 60, and its outline may fall on either side of it. Red on
    // white lowers green, so the smallest green value in rows 58 to 61 finds the outline if there
    // is one.
    QRgb edge = sheets[0].pixel(120, 58);   // the reddest row across the field's top edge
    for (int y = 59; y <= 61; ++y)
        if (qGreen(sheets[0].pixel(120, y)) < qGreen(edge))
            edge = sheets[0].pixel(120, y);
    // A tint has to lower red below 240 while blue stays above 240; untinted paper must keep red
    // above 248. Values in between fail either way, so a faint tint cannot pass as none.
    QVERIFY2(tinted ? qRed(inside) < 240 && qBlue(inside) > 240 : qRed(inside) > 248, qPrintable(describe(inside)));
    QVERIFY2(redEdge == (qRed(edge) - qGreen(edge) > 80), qPrintable(describe(edge)));
}

void TestPrint::stopHalfway()
{
    Ref<SX::PDF::IDocument> doc(open(m_numbered));
    EventLog events;
    doc->set_EventSink(&events);

    // To a printer: the third sheet is refused, so two were printed.
    const QString out = m_dir.filePath(QStringLiteral("stopped.pdf"));
    auto printer = pdfPrinter(out);
    Ref<SX::IPrintProvider> job(provider(doc.get(), printer.get()));
    Status status;
    status.stopAt = 3;
    QCOMPARE(thrownCode([&] { job->Print(&status); }), int(SX::SxErrorBreakProcessing));
    QCOMPARE(status.pages, (QList<int>{1, 2, 3}));
    QCOMPARE(events.types, (QList<int>{SX::doc_event_pre_print, SX::doc_event_post_print}));
    // Stopping must not leave the printer in the middle of a job, which would also prevent the
    // second Print below.
    QVERIFY(printer->printerState() != QPrinter::Active);
    // Qt's PDF output cannot be cancelled: it keeps what was printed before the stop.
    const QList<QImage> sheets = printed(out);
    QCOMPARE(sheets.size(), 2);
    QCOMPARE(pageShown(sheets[0]), 1);
    QCOMPARE(pageShown(sheets[1]), 2);

    // The same provider prints again afterwards.
    Status again;
    // This Status never refuses, so all five sheets show that no trace of the stop remains in the
    // provider or the printer.
    job->Print(&again);
    QCOMPARE(again.pages.size(), 5);

    // Into a stream: stopped at once, before the first sheet.
    events.types.clear();
    Ref<SX::IStream> stream(factory()->CreateMemoryStream());
    // With a stream given, an empty printer name and a null printer are accepted; without one,
    // malformedRangesAndSettings() expects each of them to be refused.
    Ref<SX::IPrintProvider> psJob(doc->CreatePrintProvider(L"Job", L"", nullptr, stream.get()));
    Status first;
    first.stopAt = 1;
    QCOMPARE(thrownCode([&] { psJob->Print(&first); }), int(SX::SxErrorBreakProcessing));
    QCOMPARE(first.pages, (QList<int>{1}));
    QCOMPARE(events.types, (QList<int>{SX::doc_event_pre_print, SX::doc_event_post_print}));
    // The colon matters: "%%Pages:" in the document's comments does not match, only the start of a
    // real page would.
    QVERIFY(!readStream(stream.get()).contains("%%Page:"));
    doc->set_EventSink(nullptr);
}

void TestPrint::copies_data()
{
    QTest::addColumn<bool>("collate");
    QTest::addColumn<QList<int>>("docs");
    QTest::addColumn<QList<int>>("pages");
    // The docs column is the copy, from 0, and pages the sheet within that copy. Collated, copy 0
    // is finished before copy 1 begins; uncollated, sheet 1 comes out for both copies before sheet
    // 2.
    QTest::newRow("collated") << true << QList<int>{0, 0, 1, 1} << QList<int>{1, 2, 1, 2};
    QTest::newRow("uncollated") << false << QList<int>{0, 1, 0, 1} << QList<int>{1, 1, 2, 2};
}

void TestPrint::copies()
{
    QFETCH(bool, collate);
    QFETCH(QList<int>, docs);
    QFETCH(QList<int>, pages);
    // Into a stream the engine makes the copies itself, in the order the printer asks for.
    auto printer = pdfPrinter(m_dir.filePath(QStringLiteral("unused.pdf")));
    printer->setCopyCount(2);
    printer->setCollateCopies(collate);
    Ref<SX::PDF::IDocument> doc(open(m_numbered));
    Ref<SX::IStream> stream(factory()->CreateMemoryStream());
    Ref<SX::IPrintProvider> job(doc->CreatePrintProvider(L"Job", L"", printer.get(), stream.get()));
    job->set_PageSet(3);
    job->set_PageRange(L"1-2");
    Status status;
    job->Print(&status);
    QCOMPARE(status.docs, docs);
    QCOMPARE(status.pages, pages);
    // The status counts the sheets of one copy, 2, while the PostScript states the total of 2 x 2
    // = 4 pages.
    QCOMPARE(status.counts, (QList<int>{2, 2, 2, 2}));
    QVERIFY(readStream(stream.get()).contains("%%Pages: 4"));
}

void TestPrint::postScript()
{
    Ref<SX::PDF::IDocument> doc(open(m_numbered));
    const QString path = m_dir.filePath(QStringLiteral("out.ps"));
    Ref<SX::IStream> stream(factory()->CreateOutputStream(wide(path).c_str()));
    Ref<SX::IPrintProvider> job(doc->CreatePrintProvider(L"Job", L"", nullptr, stream.get()));
    job->set_PageSet(3);
    job->set_PageRange(L"2-3,5");
    EventLog events;
    doc->set_EventSink(&events);
    Status status;
    job->Print(&status);
    doc->set_EventSink(nullptr);
    stream.reset();
    QCOMPARE(status.pages, (QList<int>{1, 2, 3}));
    QCOMPARE(events.types, (QList<int>{SX::doc_event_pre_print, SX::doc_event_post_print}));

    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray ps = f.readAll();
    QVERIFY(ps.startsWith("%!PS-Adobe-3.0"));
    // With its colon and space the pattern skips "%%Pages: ". The numbers checked below are sheet
    // positions, 1 to 3, not the document pages 2, 3 and 5.
    QCOMPARE(ps.count("%%Page: "), 3);
    QVERIFY(ps.contains("%%Pages: 3"));
    QVERIFY(ps.contains("%%Page: 1 1"));
    QVERIFY(ps.contains("%%Page: 3 3"));
    // Each page keeps its own size in points.
    QCOMPARE(ps.count("%%PageBoundingBox: 0 0 300 400"), 3);
    QVERIFY(ps.trimmed().endsWith("%%EOF"));
}

void TestPrint::postScriptRendersBack()
{
    if (!haveTool(QStringLiteral("gs")))
        QSKIP("Ghostscript (gs) is not installed");
    Ref<SX::PDF::IDocument> doc(open(m_numbered));
    const QString path = m_dir.filePath(QStringLiteral("back.ps"));
    {
        // The block drops the provider and the stream before Ghostscript opens the file.
        Ref<SX::IStream> stream(factory()->CreateOutputStream(wide(path).c_str()));
        Ref<SX::IPrintProvider> job(doc->CreatePrintProvider(L"Job", L"", nullptr, stream.get()));
        // Reversed printing makes the order visible: image i has to show page 6 - i, so the first
        // one shows page 5.
        job->set_ReverseOrder(true);
        Status status;
        job->Print(&status);
    }
    const QString pattern = m_dir.filePath(QStringLiteral("back-%d.png"));
    // At 36 dpi a point is half a pixel, so 300 x 400 points become 150 x 200 pixels. Ghostscript
    // fills in %d counting from 1, which the loop relies on.
    QCOMPARE(renderPostScript(path, 36, pattern), 0);
    for (int i = 1; i <= 5; ++i) {
        const QImage img(m_dir.filePath(QStringLiteral("back-%1.png").arg(i)));
        QVERIFY(!img.isNull());
        QCOMPARE(img.size(), QSize(150, 200));
        QCOMPARE(pageShown(img), 6 - i);
    }
}

// The thrown column holds the code thrownCode() is expected to return, with -1 standing for no
// exception.
void TestPrint::lineArtAndDrawErrors_data()
{
    QTest::addColumn<unsigned>("options");
    QTest::addColumn<bool>("damaged");   // the content names an image the page does not have
    QTest::addColumn<bool>("smooth");    // edge pixels between the line's colour and white
    QTest::addColumn<int>("thrown");     // -1: printed
    const unsigned smooth = SX::draw_opt_allow_smooth_lines, fail = SX::draw_opt_fail_if_err;
    QTest::newRow("default: aliased") << 0u << false << false << -1;
    QTest::newRow("smooth lines") << smooth << false << true << -1;
    QTest::newRow("damaged, printed as far as it goes") << 0u << true << false << -1;
    QTest::newRow("damaged, failing") << fail << true << false << int(SX::SxErrorInvalidFormat);
}

void TestPrint::lineArtAndDrawErrors()
{
    QFETCH(unsigned, options);
    QFETCH(bool, damaged);
    QFETCH(bool, smooth);
    QFETCH(int, thrown);
    PdfBuild::Page p;
    p.mediaBox = "0 0 96 48";
    // The line is slanted so that it cuts through pixels; smoothing then has to leave mixed
    // colours along its edges. At 300 dpi its 0.7 points are about 2.9 pixels wide.
    p.content = "0 0 1 RG 0.7 w 5 5 m 90 40 l S";
    // The bad operator comes after the line, so the line is already drawn when the error occurs.
    // Without the fail option the print must still contain it.
    if (damaged)
        p.content += " /Missing Do";
    const QString file = m_dir.filePath(QStringLiteral("lineart.pdf"));
    QVERIFY(PdfBuild::write(file, PdfBuild::document({p})));
    Ref<SX::PDF::IDocument> doc(open(file));
    const QString path = m_dir.filePath(QStringLiteral("lineart.ps"));
    QFile::remove(path);
    {
        Ref<SX::IStream> stream(factory()->CreateOutputStream(wide(path).c_str()));
        Ref<SX::IPrintProvider> job(doc->CreatePrintProvider(L"Job", L"", nullptr, stream.get()));
        job->set_DrawOptions(options);
        Status status;
        QCOMPARE(thrownCode([&] { job->Print(&status); }), thrown);
    }
    // A job that failed as expected leaves nothing to render. Looking for Ghostscript only after
    // this lets the exception checks run on machines without it.
    if (thrown != -1)
        return;
    if (!haveTool(QStringLiteral("gs")))
        QSKIP("Ghostscript (gs) is not installed");
    // Back at the raster's own 300 dpi, one printed pixel per pixel.
    const QString png = m_dir.filePath(QStringLiteral("lineart.png"));
    // 96 x 48 points at 300 dpi are 400 x 200 pixels. Another resolution would resample the raster
    // and could create mixed pixels even in an aliased line.
    QCOMPARE(renderPostScript(path, 300, png), 0);
    const QImage img(png);
    QCOMPARE(img.size(), QSize(400, 200));
    int line = 0, between = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QRgb c = img.pixel(x, y);
            // Blue has no red and white has full red, so red below 128 counts as line. A pixel
            // with high blue and a red between 20 and 235 is a blend of the two.
            line += qRed(c) < 128;
            between += qBlue(c) > 200 && qRed(c) > 20 && qRed(c) < 235;
        }
    // The line is about 383 pixels long and 2.9 wide, roughly 1100 pixels, so 300 leaves ample
    // room while still proving that it was drawn.
    QVERIFY(line > 300);
    // Works in both directions: smoothing must produce blended pixels, and the aliased default
    // must not have a single one.
    QCOMPARE(between > 0, smooth);
}

// Provides main(). The moc output is included after it because the Q_OBJECT class is defined in
// this source file and not in a header.
QTEST_MAIN(TestPrint)
#include "tst_print.moc"
