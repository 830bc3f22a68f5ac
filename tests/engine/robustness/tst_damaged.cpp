#include "../enginetest.h"
#include "../../support/pdfbuild.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>

using namespace EngineTest;

namespace {

const QList<int>& knownCodes()
{
    static const QList<int> codes = {SX::SxErrorPathNotFound, SX::SxErrorAccessDenied, SX::SxErrorOutOfMemory,
                                     SX::SxErrorOutOfSpace, SX::SxErrorLibrary, SX::SxErrorSystem, SX::SxErrorOutOfRange,
                                     SX::SxErrorPermDenied, SX::SxErrorInvalidFormat, SX::SxErrorNotImplemented,
                                     SX::SxErrorInvalidParam, SX::SxErrorInvalidUse, SX::SxErrorNonConform,
                                     SX::SxErrorBreakProcessing, SX::SxErrorDocSecurity};
    return codes;
}

QByteArray good()
{
    QList<PdfBuild::Page> pages;
    for (int i = 0; i < 3; ++i) {
        PdfBuild::Page p;
        p.content = "1 0 0 rg 10 10 50 30 re f BT /F1 12 Tf 10 60 Td (page " + QByteArray::number(i) + ") Tj ET";
        p.annots.append("/Type /Annot /Subtype /Square /Rect [100 10 150 40] /C [0 1 0]");
        pages.append(p);
    }
    return PdfBuild::document(pages, "<< /Title (damaged) >>");
}

QByteArray replaced(QByteArray bytes, const QByteArray& from, const QByteArray& to)
{
    return bytes.replace(from, to);
}

} // namespace

// Damaged files: every step on every file either works or throws an engine exception with one
// of the engine's codes, within a few seconds; nothing crashes.
class TestDamaged : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(root()); }
    void damagedFiles_data();
    void damagedFiles();

private:
    QTemporaryDir m_dir;
};

void TestDamaged::damagedFiles_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("mustOpen");
    const QByteArray base = good();
    QTest::newRow("intact") << base << true;
    QTest::newRow("empty") << QByteArray() << false;
    QTest::newRow("not a pdf") << QByteArray("GIF89a\x01\x00\x01\x00 not a document at all") << false;
    QTest::newRow("header only") << QByteArray("%PDF-1.7\n") << false;
    QTest::newRow("broken xref offsets") << replaced(base, " 00000 n ", " 00000 x ") << true;
    QTest::newRow("startxref beyond the end") << replaced(base, "startxref\n", "startxref\n9") << true;
    QTest::newRow("no xref at all") << base.left(base.indexOf("xref\n")) << true;
    QTest::newRow("page tree count wrong") << replaced(base, "/Count 3", "/Count 30") << false;
    QTest::newRow("kids not an array") << replaced(base, "/Kids [", "/Kids (") << false;
    QTest::newRow("garbage content") << replaced(base, "re f", "re f ] >> { 1 2 Tj Tf BT BT ( <<") << true;
    QTest::newRow("annotation array with garbage entries")
        << replaced(base, "/Annots [", "/Annots [7 (text) /Name null << /Subtype 5 /Rect (x) /QuadPoints [1 2] /L 3 >> 999 0 R ") << true;
    QTest::newRow("annotation geometry of the wrong types")
        << replaced(base, "/Rect [100 10 150 40]", "/Rect [(a) /b] /Vertices (v) /InkList [1 [2] (x)] /C 7 /BS 4 /Popup 3 0 R") << true;
    QTest::newRow("bad stream length") << replaced(base, "/Length ", "/Length 9") << true;
    QTest::newRow("broken encryption dictionary") << replaced(base, "/Root 1 0 R", "/Root 1 0 R /Encrypt << /Filter /Standard /V 9 >>") << false;
    for (int f : {10, 25, 50, 75, 90, 99})
        QTest::addRow("truncated at %d %%", f) << base.left(base.size() * f / 100) << false;
    QRandomGenerator random(1234);
    for (int seed = 0; seed < 8; ++seed) {
        QByteArray flipped = base;
        for (int k = 0; k < 12; ++k)
            flipped[random.bounded(flipped.size())] = char(random.bounded(256));
        QTest::addRow("bytes flipped, seed %d", seed) << flipped << false;
    }
}

void TestDamaged::damagedFiles()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, mustOpen);
    const QString path = m_dir.filePath(QStringLiteral("damaged.pdf"));
    const QString out = m_dir.filePath(QStringLiteral("damaged-out.pdf"));
    QVERIFY(PdfBuild::write(path, bytes));
    QElapsedTimer timer;
    timer.start();
    QStringList unknown;
    bool opened = false;
    auto step = [&](const char* name, auto&& f) {
        const int code = thrownCode(f);
        if (code != -1 && !knownCodes().contains(code))
            unknown << QStringLiteral("%1: %2").arg(QLatin1String(name)).arg(code);
        return code == -1;
    };
    Ref<SX::PDF::IDocument> doc(factory()->CreateDocument());
    opened = step("open", [&] { doc->Open(wide(path).c_str(), 0); });
    if (opened) {
        unsigned count = 0;
        step("count", [&] { count = doc->get_Pages()->get_Count(); });
        for (unsigned i = 0; i < count && i < 20; ++i) {
            step("page", [&] {
                Ref<SX::PDF::IPage> page(doc->get_Pages()->Item(i));
                step("render", [&] {
                    Ref<SX::Graphics::IBitmapData>(page->CopyToBitmap(rgb(255, 255, 255), scaleMatrix(page.get(), 0.25), 0, 0));
                });
                step("content", [&] { page->GetRichContent(0); });
                step("content box", [&] {
                    SX::sx_rect r;
                    page->RecognizeContentBox(&r, 0);
                });
                step("size", [&] { page->get_Width(); });
                step("annotations", [&] {
                    SX::PDF::IAnnots* annots = page->get_Annots();
                    const unsigned n = annots->get_Count();
                    for (unsigned k = 0; k < n && k < 50; ++k) {
                        step("annotation", [&] {
                            Ref<SX::PDF::IAnnot> a(annots->Item(k));
                            SX::sx_rect r;
                            a->get_Rect(&r);
                            a->get_Color();
                            a->get_BorderWidth();
                            text(a->get_Description());
                            if (a->get_IsMarkup())
                                text(static_cast<SX::PDF::IMarkupAnnot*>(a.get())->get_Author());
                            step("appearance", [&] { a->ResetAppearance(); });
                        });
                    }
                    Ref<SX::IRefObject>(annots->FindAtPoint(SX::sx_point{120, 20}, 0xFFFFFFF));
                });
            });
        }
        step("info", [&] { text(doc->get_Properties()->GetNamedProperty(L"Title")); });
        step("security", [&] { doc->get_Properties()->get_Security()->get_Type(); });
        step("save", [&] { save(doc.get(), out); });
        if (QFile::exists(out)) {
            Ref<SX::PDF::IDocument> again(factory()->CreateDocument());
            step("reopen", [&] { again->Open(wide(out).c_str(), 0); });
        }
    }
    QVERIFY2(unknown.isEmpty(), qPrintable(unknown.join(QStringLiteral(", "))));
    if (mustOpen)
        QVERIFY(opened);
    QVERIFY2(timer.elapsed() < 5000, "took longer than its budget");
}

QTEST_GUILESS_MAIN(TestDamaged)
#include "tst_damaged.moc"
