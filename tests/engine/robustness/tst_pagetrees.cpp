#include "../enginetest.h"
#include "../../support/pdfbuild.h"
#include "../../support/pdftools.h"

#include <QColor>
#include <QRegularExpression>
#include <QTemporaryDir>

extern "C" long long pdfcoreTestCheckLookupSteps(int start);
extern "C" long long pdfcoreTestTreeReadAhead(long long from);
extern "C" int pdfcoreTestFlatRootsGiven();

using namespace EngineTest;
using PdfBuild::ref;

namespace {

// Documents of pages that show "PAGE n" beside a black box, their page trees shaped as other
// readers still read them.
class Pages {
public:
    Pages()
        : catalog(b.reserve())
        , root(b.reserve())
        , font(b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"))
    {
    }
    // The entries of page n (1-based) but its /Type and /Parent, its content made here; without
    // what pages may inherit when inherited.
    QByteArray entries(int n, bool inherited = false)
    {
        const int content = b.addStream(QByteArray(), "0 g 10 10 60 60 re f BT /F1 12 Tf 80 30 Td (PAGE " + QByteArray::number(n) +
                                                          ") Tj ET");
        return "/Contents " + ref(content) + (inherited ? QByteArray() : " " + inheritable());
    }
    // The media box and resources of every page.
    QByteArray inheritable() const { return "/MediaBox [0 0 200 100] /Resources << /Font << /F1 " + ref(font) + " >> >>"; }
    // Page n as an object of its own under parent.
    int page(int n, int parent, bool inherited = false)
    {
        return b.add("<< /Type /Page /Parent " + ref(parent) + " " + entries(n, inherited) + " >>");
    }
    // Pages first to last under parent, as references for its /Kids.
    QByteArray pages(int first, int last, int parent, bool inherited = false)
    {
        QByteArray kids;
        for (int n = first; n <= last; ++n)
            kids += ref(page(n, parent, inherited)) + " ";
        return kids;
    }
    QByteArray node(int parent, const QByteArray& kids, int count, const QByteArray& extra = QByteArray())
    {
        return "<< /Type /Pages /Parent " + ref(parent) + " /Kids [" + kids + "] /Count " + QByteArray::number(count) + " " +
               extra + " >>";
    }
    void finish(const QByteArray& rootBody)
    {
        b.set(root, rootBody);
        b.set(catalog, "<< /Type /Catalog /Pages " + ref(root) + " >>");
    }
    static QByteArray rootOf(const QByteArray& kids, int count)
    {
        return "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(count) + " >>";
    }
    QByteArray build(const QByteArray& rootBody)
    {
        finish(rootBody);
        return b.build(catalog);
    }
    QByteArray buildRoot(const QByteArray& kids, int count) { return build(rootOf(kids, count)); }

    PdfBuild::Builder b;
    const int catalog;
    const int root;
    const int font;
};

// Page 1 given as a dictionary in the root's /Kids, page 2 as an object.
QByteArray directPage()
{
    Pages p;
    const QByteArray first = "<< /Type /Page " + p.entries(1) + " >>";
    return p.buildRoot(first + " " + p.pages(2, 2, p.root), 2);
}

// Page 1 without /Type, page 2 with it.
QByteArray untypedPage()
{
    Pages p;
    const int first = p.b.add("<< /Parent " + ref(p.root) + " " + p.entries(1) + " >>");
    return p.buildRoot(ref(first) + " " + p.pages(2, 2, p.root), 2);
}

// The catalog's /Pages is the one page itself.
QByteArray pageAsTree()
{
    Pages p;
    return p.build("<< /Type /Page " + p.entries(1) + " >>");
}

// The root given in place in the catalog, its two pages inheriting their box and font from it.
QByteArray rootInPlace()
{
    Pages p;
    const int first = p.page(1, p.catalog, true), second = p.page(2, p.catalog, true);
    p.b.set(p.root, "null");
    p.b.set(p.catalog, "<< /Type /Catalog /Pages << /Type /Pages /Kids [" + ref(first) + " " + ref(second) + "] /Count 2 " +
                           p.inheritable() + " >> >>");
    return p.b.build(p.catalog);
}

// 30 pages under three nodes of ten, which give them their box and font; an appended update makes
// the second node list the root after its pages.
QByteArray loopInUpdate()
{
    Pages p;
    const int n1 = p.b.reserve(), n2 = p.b.reserve(), n3 = p.b.reserve();
    const QByteArray k1 = p.pages(1, 10, n1, true), k2 = p.pages(11, 20, n2, true), k3 = p.pages(21, 30, n3, true);
    p.b.set(n1, p.node(p.root, k1, 10, p.inheritable()));
    p.b.set(n2, p.node(p.root, k2, 10, p.inheritable()));
    p.b.set(n3, p.node(p.root, k3, 10, p.inheritable()));
    const QByteArray base = p.buildRoot(ref(n1) + " " + ref(n2) + " " + ref(n3), 30);
    const int size = p.b.reserve();
    return PdfBuild::appendUpdate(base, {{n2, p.node(p.root, k2 + ref(p.root), 10, p.inheritable())}}, size, p.catalog);
}

// 30 pages under two nodes of 15, each node's last kid an object holding a reference: to the node
// itself, and to the root.
QByteArray selfThroughAliases()
{
    Pages p;
    const int n1 = p.b.reserve(), n2 = p.b.reserve();
    const int toSelf = p.b.add(ref(n1));
    const int toRoot = p.b.add(ref(p.root));
    p.b.set(n1, p.node(p.root, p.pages(1, 15, n1) + ref(toSelf), 15));
    p.b.set(n2, p.node(p.root, p.pages(16, 30, n2) + ref(toRoot), 15));
    return p.buildRoot(ref(n1) + " " + ref(n2), 30);
}

// Where a dictionary or array holds an "R" whose argument is a reference ("/X 5 0 R 0 R"), and a
// dictionary a keyword besides: MuPDF parses no such object, other readers pass over what fits
// nowhere.
enum StrayAt { StrayInCatalog, StrayInRoot, StrayInKids, StrayInPage, UnclosedPage };

// Three pages, the stray "0 R" where given; UnclosedPage: page 2's dictionary is not closed.
QByteArray strayReference(StrayAt at)
{
    Pages p;
    const QByteArray stray = "/X " + ref(p.font) + " 0 R /Y null junk ";
    const int second = p.b.reserve();
    const QByteArray kids = p.pages(1, 1, p.root) + ref(second) + (at == StrayInKids ? " 0 R " : " ") + p.pages(3, 3, p.root);
    p.b.set(second, "<< /Type /Page /Parent " + ref(p.root) + " " + (at == StrayInPage ? stray : QByteArray()) + p.entries(2) +
                        (at == UnclosedPage ? "" : " >>"));
    p.b.set(p.root, "<< /Type /Pages " + (at == StrayInRoot ? stray : QByteArray()) + "/Kids [" + kids + "] /Count 3 >>");
    p.b.set(p.catalog, "<< /Type /Catalog " + (at == StrayInCatalog ? stray : QByteArray()) + "/Pages " + ref(p.root) + " >>");
    return p.b.build(p.catalog);
}

// Two pages after the root itself in the root's kids, which counts 3.
QByteArray rootBeforeItsPages()
{
    Pages p;
    return p.buildRoot(ref(p.root) + " " + p.pages(1, 2, p.root), 3);
}

// An object stream of the members' bodies.
QByteArray objectStream(const PdfBuild::Builder& b, const QList<int>& members)
{
    QByteArray head, body;
    for (int m : members) {
        head += QByteArray::number(m) + " " + QByteArray::number(body.size()) + " ";
        body += b.body(m) + "\n";
    }
    return "<< /Type /ObjStm /N " + QByteArray::number(members.size()) + " /First " + QByteArray::number(head.size()) +
           " /Length " + QByteArray::number(head.size() + body.size()) + " >>\nstream\n" + head + body + "\nendstream";
}

// 30 pages in an object stream behind a cross-reference stream, page 15 in a second object stream
// kept inside the first, where no reader can read it.
QByteArray pageInNestedStream()
{
    Pages p;
    QList<int> outer;
    int fifteen = 0;
    QByteArray kids;
    for (int n = 1; n <= 30; ++n) {
        const int page = p.page(n, p.root);
        kids += ref(page) + " ";
        if (n == 15)
            fifteen = page;
        else
            outer << page;
    }
    p.finish(Pages::rootOf(kids, 30));
    const int inner = p.b.add(objectStream(p.b, {fifteen}));
    const int stream = p.b.add(objectStream(p.b, outer + QList<int>{inner}));
    QMap<int, QPair<int, int>> packedIn; // object: stream, index
    for (int i = 0; i < outer.size(); ++i)
        packedIn[outer[i]] = {stream, i};
    packedIn[inner] = {stream, int(outer.size())};
    packedIn[fifteen] = {inner, 0};
    QByteArray out = "%PDF-1.7\n";
    const int xref = p.b.size() + 1;
    QByteArray rows;
    auto row = [&rows](int type, quint32 field, quint16 index) {
        rows += char(type);
        for (int shift = 24; shift >= 0; shift -= 8)
            rows += char((field >> shift) & 0xff);
        rows += char(index >> 8);
        rows += char(index & 0xff);
    };
    row(0, 0, 0xffff);
    for (int num = 1; num < xref; ++num) {
        if (packedIn.contains(num)) {
            row(2, quint32(packedIn[num].first), quint16(packedIn[num].second));
            continue;
        }
        row(1, quint32(out.size()), 0);
        out += QByteArray::number(num) + " 0 obj\n" + p.b.body(num) + "\nendobj\n";
    }
    const int at = out.size();
    row(1, quint32(at), 0);
    out += QByteArray::number(xref) + " 0 obj\n<< /Type /XRef /W [1 4 2] /Size " + QByteArray::number(xref + 1) + " /Root " +
           ref(p.catalog) + " /Length " + QByteArray::number(rows.size()) + " >>\nstream\n" + rows + "\nendstream\nendobj\n";
    return out + "startxref\n" + QByteArray::number(at) + "\n%%EOF\n";
}

// The dark pixels of a page drawn at 100 %.
int inked(SX::PDF::IPage* page)
{
    Ref<SX::Graphics::IBitmapData> bmp(page->CopyToBitmap(rgb(255, 255, 255), scaleMatrix(page, 1.0), 0, 0));
    int n = 0;
    for (unsigned y = 0; y < bmp->get_Height(); ++y) {
        const unsigned char* row = bmp->get_Bits() + size_t(y) * bmp->get_Stride();
        for (unsigned x = 0; x < bmp->get_Width(); ++x)
            n += qGray(row[4 * x], row[4 * x + 1], row[4 * x + 2]) < 100 ? 1 : 0;
    }
    return n;
}

// The texts of the pages, the one that does not read (1-based, 0 for none) empty.
QStringList pageTexts(int pages, int lost)
{
    QStringList texts;
    for (int n = 1; n <= pages; ++n)
        texts << (n == lost ? QString() : QStringLiteral("PAGE %1").arg(n));
    return texts;
}

} // namespace

class TestPageTrees : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(root()); }
    void readAsOtherReadersRead_data();
    void readAsOtherReadersRead();
    void wideNodesCheckedInLinearSteps_data();
    void wideNodesCheckedInLinearSteps();
    void flatPagesDrawnInAnyOrder();
    void treeReadAheadReadsAsAlone_data();
    void treeReadAheadReadsAsAlone();
    void sizesReadDuringTheCheck_data();
    void sizesReadDuringTheCheck();
    void flatRootGivenToTheCopies();

private:
    QTemporaryDir m_dir;
};

namespace {

// Pages 1 to count under nodes of the given sizes (one node: the root lists every page), page
// bad (1-based) with content that does not read.
QByteArray wideTree(const QList<int>& nodes, int bad)
{
    Pages p;
    int count = 0;
    for (int size : nodes)
        count += size;
    const auto pageUnder = [&](int n, int parent) {
        if (n != bad)
            return p.page(n, parent);
        const int content = p.b.addStream(QByteArray(), "BT /F1 12 Tf ] >> { 1 2 Tj Tf BT BT ( << 10 60 Td");
        return p.b.add("<< /Type /Page /Parent " + ref(parent) + " /Contents " + ref(content) + " " + p.inheritable() + " >>");
    };
    QByteArray kids;
    int first = 1;
    for (int size : nodes) {
        const int parent = nodes.size() == 1 ? p.root : p.b.reserve();
        QByteArray under;
        for (int n = first; n < first + size; ++n)
            under += ref(pageUnder(n, parent)) + " ";
        if (nodes.size() == 1)
            kids = under;
        else {
            p.b.set(parent, p.node(p.root, under, size));
            kids += ref(parent) + " ";
        }
        first += size;
    }
    return p.buildRoot(kids, count);
}

class BadPages final : public SX::PDF::IPageCheckSink {
public:
    int OnNextPage(unsigned, unsigned) override { return SX::PDF::page_check_test; }
    void OnBadPage(unsigned index) override { bad.append(index); }
    QList<unsigned> bad;
};

// Ways a flat list of pages is written for the read-ahead to meet.
enum class Flat { Plain, Misplaced, Stream, ListedTwice };

// Pages 1 to count in the root's /Kids, written as shape says: page 7's entry in the table giving
// page 8's place; page 5 an object with a stream; page 3 listed again at the end.
QByteArray flatTree(int count, Flat shape)
{
    Pages p;
    QByteArray kids;
    QList<int> nums;
    for (int n = 1; n <= count; ++n) {
        const int num = shape == Flat::Stream && n == 5
                            ? p.b.addStream("/Type /Page /Parent " + ref(p.root) + " " + p.entries(n), QByteArray())
                            : p.page(n, p.root);
        nums << num;
        kids += ref(num) + " ";
    }
    if (shape == Flat::ListedTwice)
        kids += ref(nums[2]);
    QByteArray bytes = p.buildRoot(kids, shape == Flat::ListedTwice ? count + 1 : count);
    if (shape == Flat::Misplaced) {
        const qint64 table = bytes.indexOf("\nxref\n") + 6;
        const qint64 rows = bytes.indexOf('\n', bytes.indexOf('\n', table) + 1) - 19; // entry 0
        const QByteArray eighth = bytes.mid(rows + 20 * nums[7], 20);
        bytes.replace(rows + 20 * nums[6], 20, eighth);
    }
    return bytes;
}

// Pages 1 to 80 under four nodes of twenty.
QByteArray fourNodes()
{
    Pages p;
    QByteArray kids;
    for (int k = 0; k < 4; ++k) {
        const int node = p.b.reserve();
        p.b.set(node, p.node(p.root, p.pages(20 * k + 1, 20 * k + 20, node), 20));
        kids += ref(node) + " ";
    }
    return p.buildRoot(kids, 80);
}

} // namespace

void TestPageTrees::wideNodesCheckedInLinearSteps_data()
{
    QTest::addColumn<QList<int>>("nodes");
    QTest::addColumn<int>("bad");
    QTest::newRow("one flat list of 20,000 pages") << QList<int>{20000} << 15001;
    QTest::newRow("two nodes of 10,000 pages") << QList<int>{10000, 10000} << 12345;
    QTest::newRow("small nodes, one wide") << QList<int>{3, 5, 9000, 2} << 9008;
}

// A page check of a file whose tree nodes list thousands of kids finds each page in a few steps
// (a walk over every kid before it made the check quadratic), and still finds the bad page where
// it is.
void TestPageTrees::wideNodesCheckedInLinearSteps()
{
    QFETCH(QList<int>, nodes);
    QFETCH(int, bad);
    const QString path = m_dir.filePath(QStringLiteral("wide.pdf"));
    QVERIFY(PdfBuild::write(path, wideTree(nodes, bad)));
    int pages = 0;
    for (int size : nodes)
        pages += size;
    Ref<SX::PDF::IDocument> doc(open(path));
    QCOMPARE(int(doc->get_Pages()->get_Count()), pages);
    BadPages sink;
    pdfcoreTestCheckLookupSteps(1);
    QVERIFY(doc->CheckPageContents(&sink));
    const long long steps = pdfcoreTestCheckLookupSteps(0);
    QCOMPARE(sink.bad, QList<unsigned>{unsigned(bad - 1)});
    // Steps over the kids of a few levels per page, not thousands.
    QVERIFY2(steps > 0 && steps <= 300LL * pages, qPrintable(QStringLiteral("%1 steps for %2 pages").arg(steps).arg(pages)));
}

void TestPageTrees::readAsOtherReadersRead_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("pages");
    QTest::addColumn<int>("lost"); // the page (1-based) whose object no reader reads, 0 for none
    QTest::newRow("page given directly in the kids") << directPage() << 2 << 0;
    QTest::newRow("page without a type") << untypedPage() << 2 << 0;
    QTest::newRow("catalog's pages entry is the page") << pageAsTree() << 1 << 0;
    QTest::newRow("root given in place, pages inheriting from it") << rootInPlace() << 2 << 0;
    QTest::newRow("kids loop back through an appended update") << loopInUpdate() << 30 << 0;
    QTest::newRow("nodes list themselves through other objects") << selfThroughAliases() << 30 << 0;
    QTest::newRow("page in a broken object stream inside another") << pageInNestedStream() << 30 << 15;
    QTest::newRow("root listed among its kids before its pages") << rootBeforeItsPages() << 2 << 0;
    QTest::newRow("reference as an argument of R in the catalog") << strayReference(StrayInCatalog) << 3 << 0;
    QTest::newRow("reference as an argument of R in the root") << strayReference(StrayInRoot) << 3 << 0;
    QTest::newRow("reference as an argument of R in the kids") << strayReference(StrayInKids) << 3 << 0;
    QTest::newRow("reference as an argument of R in a page") << strayReference(StrayInPage) << 3 << 0;
    QTest::newRow("page dictionary never closed") << strayReference(UnclosedPage) << 3 << 2;
}

// Every page is found in order and drawn (a page that no reader reads as a blank one); a save keeps them all, as qpdf and poppler read it.
void TestPageTrees::readAsOtherReadersRead()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, pages);
    QFETCH(int, lost);
    const QString path = m_dir.filePath(QStringLiteral("tree.pdf"));
    const QString out = m_dir.filePath(QStringLiteral("tree-out.pdf"));
    QVERIFY(PdfBuild::write(path, bytes));
    QFile::remove(out);
    // Engine errors fail the row with their code, after the failed check that met them.
    const int code = thrownCode([&] {
        Ref<SX::PDF::IDocument> doc(open(path));
        SX::PDF::IPages* list = doc->get_Pages();
        QCOMPARE(int(list->get_Count()), pages);
        for (int i = 0; i < pages; ++i) {
            Ref<SX::PDF::IPage> page(list->Item(unsigned(i)));
            QCOMPARE(list->IndexOf(page.get()), i);
            QCOMPARE(qRound(page->get_Width()), 200);
            const int ink = inked(page.get());
            if (i + 1 != lost)
                QVERIFY2(ink > 3000, qPrintable(QStringLiteral("page %1 is not drawn").arg(i + 1)));
        }
        save(doc.get(), out);
        Ref<SX::PDF::IDocument> again(open(out));
        QCOMPARE(int(again->get_Pages()->get_Count()), pages);
        Ref<SX::PDF::IPage> first(again->get_Pages()->Item(0));
        QVERIFY2(inked(first.get()) > 3000, "page 1 of the copy is not drawn");
    });
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(code, -1);
    if (haveTool(QStringLiteral("qpdf"))) {
        int rc = -1;
        const QByteArray report = run(QStringLiteral("qpdf"), {QStringLiteral("--check"), out}, &rc);
        QVERIFY2(rc == 0, report.constData());
        QCOMPARE(PdfTools::qpdfPageCount(out), pages);
    }
    if (haveTool(QStringLiteral("pdfinfo")) && haveTool(QStringLiteral("pdftotext"))) {
        const QString info = QString::fromUtf8(run(QStringLiteral("pdfinfo"), {out}));
        QCOMPARE(QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info).captured(1).toInt(), pages);
        QCOMPARE(PdfTools::pageTexts(out), pageTexts(pages, lost));
    }
}

// After the check, the pages of a long flat list are drawn as themselves in any order: the early
// ones before the copies that draw them regroup their trees, the later ones after.
void TestPageTrees::flatPagesDrawnInAnyOrder()
{
    const int count = 60;
    QList<PdfBuild::Page> pages;
    for (int n = 0; n < count; ++n) {
        PdfBuild::Page p;
        p.content = QByteArray::number(n * 4 / 255.0, 'f', 4) + " 0 0 rg 0 0 200 100 re f";
        pages << p;
    }
    const QString path = m_dir.filePath(QStringLiteral("flat.pdf"));
    QVERIFY(PdfBuild::write(path, PdfBuild::document(pages)));
    Ref<SX::PDF::IDocument> doc(open(path));
    BadPages sink;
    QVERIFY(doc->CheckPageContents(&sink));
    QVERIFY(sink.bad.isEmpty());
    for (int n : {0, 1, 40, 2, 59, 17, 0, 58}) {
        Ref<SX::PDF::IPage> page(doc->get_Pages()->Item(unsigned(n)));
        Ref<SX::Graphics::IBitmapData> bmp(page->CopyToBitmap(rgb(255, 255, 255), scaleMatrix(page.get(), 1.0), 0, 0));
        const unsigned char* mid = bmp->get_Bits() + size_t(bmp->get_Height() / 2) * bmp->get_Stride() + 4 * (bmp->get_Width() / 2);
        QVERIFY2(qAbs(int(mid[0]) - n * 4) <= 1 || qAbs(int(mid[2]) - n * 4) <= 1,
                 qPrintable(QStringLiteral("page %1 drawn with %2 %3 %4").arg(n + 1).arg(mid[0]).arg(mid[1]).arg(mid[2])));
    }
}

void TestPageTrees::treeReadAheadReadsAsAlone_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("ahead"); // objects the read-ahead hands to the document; -1: not counted
    // More kids than the open's own count check reads (64).
    QTest::newRow("flat list") << flatTree(80, Flat::Plain) << 80;
    QTest::newRow("four nodes of twenty") << fourNodes() << 80;
    QTest::newRow("a page's entry gives another page's place") << flatTree(80, Flat::Misplaced) << 79;
    QTest::newRow("a page written with a stream") << flatTree(80, Flat::Stream) << 79;
    QTest::newRow("a page listed twice") << flatTree(80, Flat::ListedTwice) << 80;
    QTest::newRow("page given directly in the kids") << directPage() << -1;
    QTest::newRow("catalog's pages entry is the page") << pageAsTree() << -1;
    QTest::newRow("root given in place") << rootInPlace() << -1;
    QTest::newRow("kids loop back through an appended update") << loopInUpdate() << -1;
    QTest::newRow("nodes list themselves through other objects") << selfThroughAliases() << -1;
    QTest::newRow("page in a broken object stream inside another") << pageInNestedStream() << -1;
}

// A page tree's objects read ahead on several threads read as MuPDF reads them one at a time: the
// same pages, drawn the same, also where an object is not where the table says or not a plain
// dictionary (those are left to MuPDF, and its repair).
void TestPageTrees::treeReadAheadReadsAsAlone()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, ahead);
    const QString path = m_dir.filePath(QStringLiteral("ahead.pdf"));
    QVERIFY(PdfBuild::write(path, bytes));
    const auto reading = [&](long long from, long long* taken) {
        QStringList pages;
        pdfcoreTestTreeReadAhead(from);
        const int code = thrownCode([&] {
            Ref<SX::PDF::IDocument> doc(open(path));
            *taken = pdfcoreTestTreeReadAhead(0);
            SX::PDF::IPages* list = doc->get_Pages();
            for (unsigned i = 0; i < list->get_Count(); ++i) {
                Ref<SX::PDF::IPage> page(list->Item(i));
                pages << QStringLiteral("%1x%2 %3").arg(page->get_Width()).arg(page->get_Height()).arg(qHash(pixels(page.get())));
            }
        });
        pdfcoreTestTreeReadAhead(0);
        pages << QStringLiteral("code %1").arg(code);
        return pages;
    };
    long long alone = 0;
    long long taken = 0;
    const QStringList expected = reading(1LL << 40, &alone);
    const QStringList got = reading(1, &taken);
    QCOMPARE(alone, 0LL);
    QCOMPARE(got, expected);
    QVERIFY(expected.size() > 1);
    if (ahead >= 0)
        QCOMPARE(taken, static_cast<long long>(ahead));
}

void TestPageTrees::sizesReadDuringTheCheck_data()
{
    QTest::addColumn<bool>("turned"); // page 5 turned after the check, before the viewer asks
    QTest::newRow("as checked") << false;
    QTest::newRow("a page turned after the check") << true;
}

// A long file's page sizes are read while its pages are checked: the viewer lays out each page
// at its own size, and a page turned after the check at its new one.
void TestPageTrees::sizesReadDuringTheCheck()
{
    QFETCH(bool, turned);
    const int count = 2500;
    QList<PdfBuild::Page> pages;
    for (int n = 0; n < count; ++n) {
        PdfBuild::Page p;
        p.mediaBox = "0 0 " + QByteArray::number(100 + n % 400) + " " + QByteArray::number(300 + n / 10);
        pages << p;
    }
    const QString path = m_dir.filePath(QStringLiteral("sizes.pdf"));
    QVERIFY(PdfBuild::write(path, PdfBuild::document(pages)));
    Ref<SX::PDF::IDocument> doc(open(path));
    BadPages sink;
    QVERIFY(doc->CheckPageContents(&sink));
    QVERIFY(sink.bad.isEmpty());
    if (turned) {
        Ref<SX::PDF::IPage> page(doc->get_Pages()->Item(4));
        page->set_Rotation(90);
    }
    Ref<SX::Viewer::IViewableDocument> view(doc->get_ViewableDocument());
    QCOMPARE(int(view->get_PageCount()), count);
    for (int n = 0; n < count; ++n) {
        SX::sx_size size{};
        view->GetPageSize(unsigned(n), &size);
        double w = 100 + n % 400;
        double h = 300 + n / 10;
        if (turned && n == 4)
            std::swap(w, h);
        QVERIFY2(qAbs(size.width - w) < 0.01 && qAbs(size.height - h) < 0.01,
                 qPrintable(QStringLiteral("page %1: %2 x %3").arg(n + 1).arg(size.width).arg(size.height)));
    }
}

// The page check's copies of a flat tree take its root from the document, without reading the
// kids of every page from the file: the pages still inherit their box and resources from it (a
// page drawing a form the root's resources name is good), and the bad page is found where it is.
void TestPageTrees::flatRootGivenToTheCopies()
{
    const int count = 200;
    const int bad = 137;
    const int drawsForm = 60;
    Pages p;
    const int form = p.b.addStream("/Type /XObject /Subtype /Form /BBox [0 0 100 100]", "0 g 0 0 60 60 re f");
    QByteArray kids;
    for (int n = 1; n <= count; ++n) {
        if (n == bad || n == drawsForm) {
            const int content = p.b.addStream(QByteArray(), n == bad ? "BT /F1 12 Tf ] >> { 1 2 Tj Tf BT BT ( << 10 60 Td"
                                                                     : "/Fx Do");
            kids += ref(p.b.add("<< /Type /Page /Parent " + ref(p.root) + " /Contents " + ref(content) + " >>")) + " ";
        } else {
            kids += ref(p.page(n, p.root, true)) + " ";
        }
    }
    const QString path = m_dir.filePath(QStringLiteral("flat-inherited.pdf"));
    QVERIFY(PdfBuild::write(path, p.build("<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(count) +
                                          " /MediaBox [0 0 200 100] /Resources << /Font << /F1 " + ref(p.font) +
                                          " >> /XObject << /Fx " + ref(form) + " >> >> >>")));
    Ref<SX::PDF::IDocument> doc(open(path));
    const int given = pdfcoreTestFlatRootsGiven();
    BadPages sink;
    QVERIFY(doc->CheckPageContents(&sink));
    QCOMPARE(sink.bad, QList<unsigned>{unsigned(bad - 1)});
    QVERIFY(pdfcoreTestFlatRootsGiven() > given);
    Ref<SX::PDF::IPage> page(doc->get_Pages()->Item(unsigned(count - 1)));
    QCOMPARE(qRound(page->get_Width()), 200);
    QVERIFY(inked(page.get()) > 3000);
}

QTEST_GUILESS_MAIN(TestPageTrees)
#include "tst_pagetrees.moc"
