#include "../enginetest.h"
#include "../../support/pdfbuild.h"
#include "../../support/pdftools.h"

#include <QTemporaryDir>

using namespace EngineTest;

namespace {

// Two pages showing "PAGE 1" and "PAGE 2", the objects: 1 catalog, 2 tree, 3 font, 4 and 6 the
// pages, 5 and 7 their content.
QByteArray twoPages()
{
    using PdfBuild::ref;
    PdfBuild::Builder b;
    const int catalog = b.reserve();
    const int tree = b.reserve();
    const int font = b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    QByteArray kids;
    for (int n = 1; n <= 2; ++n) {
        const int page = b.reserve();
        const int content = b.addStream(QByteArray(), "BT /F1 12 Tf 20 40 Td (PAGE " + QByteArray::number(n) + ") Tj ET");
        b.set(page, "<< /Type /Page /Parent " + ref(tree) + " /MediaBox [0 0 200 100] /Contents " + ref(content) +
                        " /Resources << /Font << /F1 " + ref(font) + " >> >> >>");
        kids += ref(page) + " ";
    }
    b.set(tree, "<< /Type /Pages /Kids [" + kids + "] /Count 2 >>");
    b.set(catalog, "<< /Type /Catalog /Pages " + ref(tree) + " >>");
    return b.build(catalog);
}

// The offset the table gives object num, moved by delta.
QByteArray entryMoved(QByteArray bytes, int num, int delta)
{
    const int table = bytes.lastIndexOf("\nxref\n") + 1;
    const int row = bytes.indexOf('\n', bytes.indexOf('\n', table) + 1) + 1 + 20 * num;
    const qint64 offset = bytes.mid(row, 10).toLongLong() + delta;
    bytes.replace(row, 10, QByteArray::number(offset).rightJustified(10, '0'));
    return bytes;
}

// The file with object num's header ("num 0 obj") made unreadable, and the table's entry off.
QByteArray objectGone(const QByteArray& bytes, int num)
{
    QByteArray out = entryMoved(bytes, num, 3);
    const QByteArray head = QByteArray::number(num) + " 0 obj";
    out.replace(out.indexOf("\n" + head) + 1, head.size(), QByteArray(head.size(), 'x'));
    return out;
}

QByteArray startxrefMoved(QByteArray bytes, int delta)
{
    const int at = bytes.lastIndexOf("startxref\n") + 10;
    const int end = bytes.indexOf('\n', at);
    bytes.replace(at, end - at, QByteArray::number(bytes.mid(at, end - at).toLongLong() + delta));
    return bytes;
}

} // namespace

// Files MuPDF repairs: whole when the repair read all the document shows, else not read whole.
class TestRepaired : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(root()); }
    void repairedWhole_data();
    void repairedWhole();
    void repairLostSomething_data();
    void repairLostSomething();

private:
    QTemporaryDir m_dir;
};

void TestRepaired::repairedWhole_data()
{
    QTest::addColumn<QByteArray>("bytes");
    const QByteArray base = twoPages();
    QTest::newRow("startxref a few bytes off") << startxrefMoved(base, 7);
    QTest::newRow("bytes before the header") << QByteArray(140, '#') + "\n" + base;
    QTest::newRow("an entry at the wrong offset, met on the write") << entryMoved(base, 5, 3);
    QTest::newRow("an entry of a page at the wrong offset") << entryMoved(base, 6, 3);
    QTest::newRow("every offset moved") << base.left(base.indexOf('\n') + 1) + "%moved\n" + base.mid(base.indexOf('\n') + 1);
}

// A repair that read everything loses nothing: the file counts as whole and is saved over itself,
// a whole new file that other readers find sound.
void TestRepaired::repairedWhole()
{
    QFETCH(QByteArray, bytes);
    const QString path = m_dir.filePath(QStringLiteral("whole.pdf"));
    QVERIFY(PdfBuild::write(path, bytes));
    {
        Ref<SX::PDF::IDocument> doc(open(path));
        QCOMPARE(doc->get_Pages()->get_Count(), 2u);
        QVERIFY(!doc->get_FileIncomplete());
        save(doc.get(), path);
        QVERIFY(!doc->get_FileIncomplete());
    }
    if (haveTool(QStringLiteral("qpdf"))) {
        int rc = -1;
        const QByteArray report = run(QStringLiteral("qpdf"), {QStringLiteral("--check"), path}, &rc);
        QVERIFY2(rc == 0, report.constData());
        QCOMPARE(PdfTools::qpdfPageCount(path), 2);
    }
    if (haveTool(QStringLiteral("pdfinfo")) && haveTool(QStringLiteral("pdftotext"))) {
        QCOMPARE(PdfTools::popplerPageCount(path), 2);
        QCOMPARE(PdfTools::pageTexts(path), (QStringList{QStringLiteral("PAGE 1"), QStringLiteral("PAGE 2")}));
    }
    if (haveTool(QStringLiteral("mutool")))
        QCOMPARE(int(run(QStringLiteral("mutool"), {QStringLiteral("pages"), path}).count("<page ")), 2);
}

void TestRepaired::repairLostSomething_data()
{
    QTest::addColumn<QByteArray>("bytes");
    const QByteArray base = twoPages();
    QTest::newRow("a page's object gone") << objectGone(base, 6);
    QTest::newRow("a page's content gone") << objectGone(base, 7);
    QTest::newRow("the font gone, beside a whole page") << objectGone(base, 3);
}

// A repair that could not read what the pages name leaves the file not read whole: a save over
// it would lose what it held.
void TestRepaired::repairLostSomething()
{
    QFETCH(QByteArray, bytes);
    const QString path = m_dir.filePath(QStringLiteral("lost.pdf"));
    QVERIFY(PdfBuild::write(path, bytes));
    Ref<SX::PDF::IDocument> doc(open(path));
    QCOMPARE(doc->get_Pages()->get_Count(), 2u);
    // The pages drawn make MuPDF read what they name, and repair the file on the way.
    for (unsigned i = 0; i < 2; ++i) {
        Ref<SX::PDF::IPage> page(doc->get_Pages()->Item(i));
        Ref<SX::Graphics::IBitmapData> bmp(page->CopyToBitmap(rgb(255, 255, 255), scaleMatrix(page.get(), 0.5), 0, 0));
    }
    QVERIFY(doc->get_FileIncomplete());
}

QTEST_GUILESS_MAIN(TestRepaired)
#include "tst_repaired.moc"
