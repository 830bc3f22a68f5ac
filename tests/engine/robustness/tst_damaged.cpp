#include "../enginetest.h"
#include "../../support/pdfbuild.h"
#include "../../support/pdftools.h"

#include <QColor>
#include <QElapsedTimer>
#include <functional>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QImage>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QSemaphore>

#include <thread>

extern "C" int pdfcoreTestFollowedChecks();
extern "C" void pdfcoreTestNextReaderLimit(long long limit);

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

// Two pages whose first page's /Parent is not the node that lists it. The tree is ROOT, or ROOT
// over the nodes A (page 1) and B (page 2) when split; PARENT stands for the first page's parent
// entry, ROOTATTR, AATTR and BATTR for attributes of the nodes, PAGEATTR for the first page's own;
// with loop, B lists the root among its kids.
QByteArray misplaced(bool split, const QByteArray& parent, const QByteArray& pageAttr, const QByteArray& rootAttr = {},
                     const QByteArray& aAttr = {}, const QByteArray& bAttr = {}, bool loop = false)
{
    PdfBuild::Builder b;
    const int catalog = b.reserve();
    const int root = b.reserve();
    const int a = split ? b.reserve() : root;
    const int bNode = split ? b.reserve() : root;
    const int first = b.reserve();
    const int second = b.reserve();
    const int font = b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    const QByteArray resources = "/Resources << /Font << /F1 " + PdfBuild::ref(font) + " >> >>";
    auto fill = [&](QByteArray text) {
        return text.replace("RES", resources).replace("CATALOG", PdfBuild::ref(catalog)).replace("ROOT", PdfBuild::ref(root))
            .replace("SIBLING", PdfBuild::ref(bNode));
    };
    const int content = b.addStream(QByteArray(), "1 0 0 rg 10 10 50 30 re f BT /F1 12 Tf 10 60 Td (first) Tj ET");
    const int ap = b.addStream(" /Type /XObject /Subtype /Form /BBox [0 0 50 30]", "0 1 0 RG 2 w 1 1 48 28 re S");
    const int square = b.add("<< /Type /Annot /Subtype /Square /Rect [100 10 150 40] /C [0 1 0] /P " + PdfBuild::ref(first) +
                             " /AP << /N " + PdfBuild::ref(ap) + " >> >>");
    b.set(first, "<< /Type /Page " + fill(parent) + " " + fill(pageAttr) + " /Contents " + PdfBuild::ref(content) +
                     " /Annots [" + PdfBuild::ref(square) + "] >>");
    b.set(second, "<< /Type /Page /Parent " + PdfBuild::ref(bNode) + " /MediaBox [0 0 100 100] >>");
    if (split) {
        b.set(a, fill("<< /Type /Pages /Parent ROOT /Kids [" + PdfBuild::ref(first) + "] /Count 1 " + aAttr + " >>"));
        b.set(bNode, fill("<< /Type /Pages /Parent ROOT /Kids [" + PdfBuild::ref(second) + (loop ? " ROOT" : "") + "] /Count 1 " +
                          bAttr + " >>"));
        b.set(root, "<< /Type /Pages /Kids [" + PdfBuild::ref(a) + " " + PdfBuild::ref(bNode) + "] /Count 2 " + fill(rootAttr) + " >>");
    } else {
        b.set(root, "<< /Type /Pages /Kids [" + PdfBuild::ref(first) + " " + PdfBuild::ref(second) + "] /Count 2 " +
                        fill(rootAttr) + " >>");
    }
    b.set(catalog, "<< /Type /Catalog /Pages " + PdfBuild::ref(root) + " >>");
    return b.build(catalog);
}

// Three pages, the first under node A, the others beside it; ROOTCOUNT and ACOUNT are the
// counts the root and A claim. Pages 1 and 2 carry one annotation each.
QByteArray countedTree(const QByteArray& rootCount, const QByteArray& aCount)
{
    PdfBuild::Builder b;
    const int catalog = b.reserve();
    const int root = b.reserve();
    const int a = b.reserve();
    const int content = b.addStream(QByteArray(), "0 0 1 rg 10 10 50 50 re f");
    auto page = [&](const QByteArray& parent, const QByteArray& annots) {
        return b.add("<< /Type /Page /Parent " + parent + " /MediaBox [0 0 200 200] /Contents " + PdfBuild::ref(content) +
                     (annots.isEmpty() ? QByteArray() : " /Annots [<< /Type /Annot /Subtype /" + annots + " /Rect [10 10 50 50] >>]") +
                     " >>");
    };
    const int first = page(PdfBuild::ref(a), "Square");
    const int second = page(PdfBuild::ref(root), "Text");
    const int third = page(PdfBuild::ref(root), QByteArray());
    b.set(a, "<< /Type /Pages /Parent " + PdfBuild::ref(root) + " /Kids [" + PdfBuild::ref(first) + "] /Count " + aCount + " >>");
    b.set(root, "<< /Type /Pages /Kids [" + PdfBuild::ref(a) + " " + PdfBuild::ref(second) + " " + PdfBuild::ref(third) +
                    "] /Count " + rootCount + " >>");
    b.set(catalog, "<< /Type /Catalog /Pages " + PdfBuild::ref(root) + " >>");
    return b.build(catalog);
}

// The pages qpdf finds by walking the tree of path (-1 without qpdf).
int qpdfPages(const QString& path)
{
    if (!haveTool(QStringLiteral("qpdf")))
        return -1;
    const QByteArray json = run(QStringLiteral("qpdf"), {QStringLiteral("--json"), QStringLiteral("--json-key=pages"), path});
    return QJsonDocument::fromJson(json).object().value(QStringLiteral("pages")).toArray().size();
}

// A page with a red square, then what draws the broken object, then a blue square; what it draws
// with in its resources.
QByteArray brokenBetweenSquares(const QByteArray& between, const std::function<QByteArray(PdfBuild::Builder&)>& resources)
{
    return PdfBuild::pageWith("0 0 200 200", QByteArray(),
                              "1 0 0 rg 10 140 50 50 re f " + between + " 0 0 1 rg 140 10 50 50 re f", resources);
}

// Two Type 3 fonts whose one glyph draws a box and shows the glyph of the other: through their
// own resources, or (ownResources false) through the page's, where the first is /T3.
QByteArray type3Pair(PdfBuild::Builder& b, bool ownResources)
{
    const int a = b.reserve();
    const int other = b.reserve();
    auto font = [&](int self, int calls, const QByteArray& callsAs) {
        const QByteArray glyph = "0 0 d0 0 0 1000 1000 re f BT " + callsAs + " 1 Tf (a) Tj ET";
        b.set(self, "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
                    "/FirstChar 97 /LastChar 97 /Widths [1000] /Encoding << /Type /Encoding /Differences [97 /a] >> "
                    "/CharProcs << /a " + PdfBuild::ref(b.addStream(QByteArray(), glyph)) + " >> " +
                    (ownResources ? "/Resources << /Font << " + callsAs + " " + PdfBuild::ref(calls) + " >> >> " : QByteArray()) +
                    ">>");
    };
    font(a, other, ownResources ? "/F" : "/G");
    font(other, a, ownResources ? "/F" : "/T3");
    return "/Font << /T3 " + PdfBuild::ref(a) + (ownResources ? QByteArray() : " /G " + PdfBuild::ref(other)) + " >>";
}

// Pages whose one broken object sits between a red and a blue square.
QList<QPair<const char*, QByteArray>> brokenObjectPages()
{
    return {{"image of 0 x 0 pixels", brokenBetweenSquares("q 40 0 0 40 80 80 cm /Im0 Do Q", [](PdfBuild::Builder& b) {
                 return "/XObject << /Im0 " +
                        PdfBuild::ref(b.addStream(" /Type /XObject /Subtype /Image /Width 0 /Height 0 /ColorSpace /DeviceRGB "
                                                  "/BitsPerComponent 8", QByteArray())) + " >>";
             })},
            {"type 3 fonts calling each other", brokenBetweenSquares("BT /T3 20 Tf 80 80 Td (a) Tj ET", [](PdfBuild::Builder& b) {
                 return type3Pair(b, true);
             })},
            {"type 3 fonts calling each other through the page's resources",
             brokenBetweenSquares("BT /T3 20 Tf 80 80 Td (a) Tj ET", [](PdfBuild::Builder& b) { return type3Pair(b, false); })}};
}

QImage image(SX::Graphics::IBitmapData* bmp)
{
    QImage out(int(bmp->get_Width()), int(bmp->get_Height()), QImage::Format_RGB32);
    for (int y = 0; y < out.height(); ++y) {
        const unsigned char* p = bmp->get_Bits() + size_t(y) * bmp->get_Stride();
        for (int x = 0; x < out.width(); ++x)
            out.setPixel(x, y, qRgb(p[4 * x], p[4 * x + 1], p[4 * x + 2]));
    }
    return out;
}

// Page 1 at 72 dpi, smooth lines (as mutool draws with -A 8/8).
QImage firstPage(SX::PDF::IDocument* doc)
{
    Ref<SX::PDF::IPage> page(doc->get_Pages()->Item(0));
    Ref<SX::Graphics::IBitmapData> bmp(
        page->CopyToBitmap(rgb(255, 255, 255), scaleMatrix(page.get(), 1.0), SX::draw_opt_allow_smooth_lines, 0));
    return image(bmp.get());
}

int largestDifference(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return 256;
    int worst = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))});
        }
    return worst;
}

// Files whose cross-reference sections name their predecessors (/Prev) in a loop.
enum class Loop {
    None,              // an update after the file: no loop
    OneSection,        // the file's one section names itself
    EachOther,         // the file's section names the update's, which names the file's
    UpdateNamesItself, // the update names itself: the file's section is never reached
    AndAPageNowhere,   // as UpdateNamesItself, its tree naming a page the file does not hold
};

// The file's section holds the catalog and page 1, red; the update paints page 1 blue and adds a
// green page 2.
QByteArray loopingFile(Loop shape)
{
    using PdfBuild::ref;
    auto stream = [](const QByteArray& data) {
        return "<< /Length " + QByteArray::number(data.size()) + " >>\nstream\n" + data + "\nendstream";
    };
    PdfBuild::Builder b;
    const int catalog = b.reserve();
    const int root = b.reserve();
    const int content = b.add(stream("1 0 0 rg 0 0 200 200 re f"));
    const int first = b.add("<< /Type /Page /Parent " + ref(root) + " /MediaBox [0 0 200 200] /Contents " + ref(content) + " >>");
    b.set(root, "<< /Type /Pages /Kids [" + ref(first) + "] /Count 1 >>");
    b.set(catalog, "<< /Type /Catalog /Pages " + ref(root) + " >>");
    // Patched once the offset it names is known; as wide as any offset here.
    const QByteArray placeholder = "/Prev 0000000000 ";
    const bool patched = shape == Loop::OneSection || shape == Loop::EachOther;
    if (patched)
        b.setTrailerExtra(placeholder);
    QByteArray bytes = b.build(catalog);
    if (shape != Loop::OneSection) {
        const int second = b.size() + 1, secondContent = second + 1;
        const bool nowhere = shape == Loop::AndAPageNowhere;
        const QByteArray kids = ref(first) + " " + ref(second) + (nowhere ? " " + ref(secondContent + 5) : QByteArray());
        const bool self = shape == Loop::UpdateNamesItself || nowhere;
        bytes = PdfBuild::appendUpdate(
            bytes,
            {{root, "<< /Type /Pages /Kids [" + kids + "] /Count " + (nowhere ? "3" : "2") + " >>"},
             {content, stream("0 0 1 rg 0 0 200 200 re f")},
             {second, "<< /Type /Page /Parent " + ref(root) + " /MediaBox [0 0 200 200] /Contents " + ref(secondContent) + " >>"},
             {secondContent, stream("0 1 0 rg 0 0 200 200 re f")}},
            secondContent + (nowhere ? 6 : 1), catalog, self ? PdfBuild::PrevSelf : PdfBuild::PrevBefore);
    }
    if (patched)
        bytes.replace(placeholder, "/Prev " + QByteArray::number(PdfBuild::lastXref(bytes)).rightJustified(10, '0') + " ");
    return bytes;
}

// A protected file whose sections loop, from the unlooped file protected by qpdf (password "user"):
// its one section named by itself (OneSection), or an update after it that names itself and holds
// a copy of the protection (UpdateNamesItself) or not (AndAPageNowhere stands for that here).
QByteArray lockedLoopingFile(Loop shape, const QString& dir)
{
    const QString plain = dir + QStringLiteral("/looping-plain.pdf");
    const QString locked = dir + QStringLiteral("/looping-locked.pdf");
    QFile::remove(locked);
    int rc = -1;
    if (!PdfBuild::write(plain, loopingFile(Loop::None)))
        return QByteArray();
    run(QStringLiteral("qpdf"), {QStringLiteral("--encrypt"), QStringLiteral("user"), QStringLiteral("owner"), QStringLiteral("256"),
                                 QStringLiteral("--"), plain, locked}, &rc);
    QFile f(locked);
    if (rc != 0 || !f.open(QIODevice::ReadOnly))
        return QByteArray();
    QByteArray bytes = f.readAll();
    const int at = bytes.lastIndexOf("trailer");
    const int open = bytes.indexOf("<<", at) + 2;
    const QByteArray xref = QByteArray::number(PdfBuild::lastXref(bytes));
    if (shape == Loop::OneSection)
        return bytes.insert(open, " /Prev " + xref);
    QByteArray trailer = bytes.mid(open, bytes.indexOf("startxref", at) - open).trimmed();
    trailer.chop(2);
    const QRegularExpression size(QStringLiteral("/Size (\\d+)"));
    const int added = size.match(QString::fromLatin1(trailer)).captured(1).toInt();
    const int encrypt = QRegularExpression(QStringLiteral("/Encrypt (\\d+) 0 R")).match(QString::fromLatin1(trailer)).captured(1).toInt();
    // The update gives one new object, and the protection again when it holds a copy of it.
    QList<QPair<int, QByteArray>> objects = {{added, "null"}};
    if (shape == Loop::UpdateNamesItself) {
        const int from = bytes.indexOf("\n" + QByteArray::number(encrypt) + " 0 obj") + 1;
        const int body = bytes.indexOf("obj", from) + 3;
        objects.append({encrypt, bytes.mid(body, bytes.indexOf("endobj", body) - body).trimmed()});
    }
    QByteArray update = PdfBuild::appendUpdate(bytes, objects, added + 1, 1, PdfBuild::PrevSelf);
    // The update's trailer as the file's, naming its protection and identity.
    const int mine = update.lastIndexOf("trailer");
    const int prev = update.indexOf("/Prev", mine);
    const QByteArray rest = update.mid(prev);
    trailer.replace(QRegularExpression(QStringLiteral("/Size \\d+")).match(QString::fromLatin1(trailer)).captured(0).toLatin1(),
                    "/Size " + QByteArray::number(added + 1));
    return update.left(mine) + "trailer\n<< " + trailer + " " + rest;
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
    void misplacedParents_data();
    void misplacedParents();
    void whatTheFileHeld_data();
    void whatTheFileHeld();
    void pageCountsThatLie_data();
    void pageCountsThatLie();
    void nodeCountThatLiesInAWideTree();
    void brokenObjectsAreSkipped_data();
    void brokenObjectsAreSkipped();

    void pageCheck_data();
    void pageCheck();
    void pageCheckRefused_data();
    void pageCheckRefused();
    void pageCheckPartial_data();
    void pageCheckPartial();
    void sameBytesCheckedTogether_data();
    void sameBytesCheckedTogether();
    void loopingSections_data();
    void loopingSections();
    void lockedLoopingSections_data();
    void lockedLoopingSections();

private:
    // What the engine's check of a whole document does with a file.
    enum class Check {
        Refused, // the file does not open
        Checked, // the engine checks it
        Declined, // left to the page-by-page check (an irregular tree)
        Either, // a repaired file: the engine may check it or leave it
    };
    struct DamagedRow {
        QByteArray name;
        QByteArray bytes;
        bool mustOpen;
        Check check;
    };
    static QList<DamagedRow> damagedRows();
    QTemporaryDir m_dir;
};

void TestDamaged::damagedFiles_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("mustOpen");
    for (const DamagedRow& row : damagedRows())
        QTest::newRow(row.name.constData()) << row.bytes << row.mustOpen;
}

QList<TestDamaged::DamagedRow> TestDamaged::damagedRows()
{
    const QByteArray base = good();
    // Repaired files: the engine's check may take them or leave them to the page-by-page check.
    const Check repaired = Check::Either;
    QList<DamagedRow> rows = {
        {"intact", base, true, Check::Checked},
        {"empty", QByteArray(), false, Check::Refused},
        {"not a pdf", QByteArray("GIF89a\x01\x00\x01\x00 not a document at all"), false, Check::Refused},
        {"header only", QByteArray("%PDF-1.7\n"), false, Check::Refused},
        {"broken xref offsets", replaced(base, " 00000 n ", " 00000 x "), true, repaired},
        {"startxref beyond the end", replaced(base, "startxref\n", "startxref\n9"), true, repaired},
        {"no xref at all", base.left(base.indexOf("xref\n")), true, repaired},
        {"page tree count wrong", replaced(base, "/Count 3", "/Count 30"), false, repaired},
        {"kids not an array", replaced(base, "/Kids [", "/Kids ("), false, repaired},
        {"garbage content", replaced(base, "re f", "re f ] >> { 1 2 Tj Tf BT BT ( <<"), true, repaired},
        {"annotation array with garbage entries",
         replaced(base, "/Annots [", "/Annots [7 (text) /Name null << /Subtype 5 /Rect (x) /QuadPoints [1 2] /L 3 >> 999 0 R "),
         true, repaired},
        {"annotation geometry of the wrong types",
         replaced(base, "/Rect [100 10 150 40]", "/Rect [(a) /b] /Vertices (v) /InkList [1 [2] (x)] /C 7 /BS 4 /Popup 3 0 R"),
         true, repaired},
        {"bad stream length", replaced(base, "/Length ", "/Length 9"), true, repaired},
        {"broken encryption dictionary", replaced(base, "/Root 1 0 R", "/Root 1 0 R /Encrypt << /Filter /Standard /V 9 >>"),
         false, Check::Refused},
    };
    // Cut where a repair finds no page tree: refused; elsewhere a repair finds the pages.
    for (int f : {10, 25, 50, 75, 90, 99})
        rows.append({QStringLiteral("truncated at %1 %").arg(f).toUtf8(), base.left(base.size() * f / 100), false,
                     f == 50 || f >= 90 ? repaired : Check::Refused});
    for (const auto& [name, bytes] : brokenObjectPages())
        rows.append({name, bytes, true, Check::Either});
    // Files kept because they once broke the engine: each one added is replayed. A file must open
    // unless its name ends in "-refused.pdf"; then a clear error is the sound result.
    const QDir kept(QStringLiteral(TEST_DATA_DIR "/damaged"));
    const QStringList keptNames = kept.entryList({QStringLiteral("*.pdf")}, QDir::Files, QDir::Name);
    if (keptNames.isEmpty())
        qFatal("no kept damaged file in %s", qPrintable(kept.path()));
    for (const QString& name : keptNames) {
        QFile f(kept.filePath(name));
        if (!f.open(QIODevice::ReadOnly))
            qFatal("%s cannot be read", qPrintable(f.fileName()));
        const bool refused = name.endsWith(QLatin1String("-refused.pdf"));
        rows.append({name.toUtf8(), f.readAll(), !refused, refused ? Check::Refused : Check::Either});
    }
    QRandomGenerator random(1234);
    for (int seed = 0; seed < 8; ++seed) {
        QByteArray flipped = base;
        for (int k = 0; k < 12; ++k)
            flipped[random.bounded(flipped.size())] = char(random.bounded(256));
        // Seed 3 breaks what a repair needs.
        rows.append({QStringLiteral("bytes flipped, seed %1").arg(seed).toUtf8(), flipped, false,
                     seed == 3 ? Check::Refused : Check::Either});
    }
    return rows;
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
        const bool counted = step("count", [&] { count = doc->get_Pages()->get_Count(); });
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
        QFile::remove(out);
        const bool saved = step("save", [&] { save(doc.get(), out); });
        if (saved) {
            // What a save wrote opens again with the pages it had, and its first page draws.
            Ref<SX::PDF::IDocument> again(factory()->CreateDocument());
            QCOMPARE(thrownCode([&] { again->Open(wide(out).c_str(), 0); }), -1);
            if (counted) {
                QCOMPARE(again->get_Pages()->get_Count(), count);
                if (count > 0)
                    step("render again", [&] {
                        Ref<SX::PDF::IPage> page(again->get_Pages()->Item(0));
                        Ref<SX::Graphics::IBitmapData>(page->CopyToBitmap(rgb(255, 255, 255), scaleMatrix(page.get(), 0.25), 0, 0));
                    });
            }
        }
    }
    QVERIFY2(unknown.isEmpty(), qPrintable(unknown.join(QStringLiteral(", "))));
    if (mustOpen)
        QVERIFY(opened);
    // A runaway (minutes on a file of spaces), not a speed figure: the machine may be busy.
    QVERIFY2(timer.elapsed() < 30000, "took longer than its budget");
}

void TestDamaged::misplacedParents_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("sameAsMutool"); // else the attributes come from a node mutool does not follow
    QTest::addColumn<int>("width");         // page 1 as shown
    QTest::addColumn<int>("height");
    QTest::addColumn<QString>("password");  // the fixture encrypted by qpdf, opened with this password
    const QByteArray own = "/MediaBox [0 0 200 100] RES";
    QTest::newRow("parent is the catalog") << misplaced(false, "/Parent CATALOG", own) << true << 200 << 100 << QString();
    QTest::newRow("no parent") << misplaced(false, "", own) << true << 200 << 100 << QString();
    QTest::newRow("parent is a sibling node") << misplaced(true, "/Parent SIBLING", own) << true << 200 << 100 << QString();
    QTest::newRow("parent is a sibling node, password protected")
        << misplaced(true, "/Parent SIBLING", "", "", "/MediaBox [0 0 300 150] /Rotate 90 RES") << false << 150 << 300 << "user";
    QTest::newRow("no parent, attributes inherited")
        << misplaced(false, "", "", "/MediaBox [0 0 300 150] /Rotate 90 RES") << false << 150 << 300 << QString();
    QTest::newRow("parent is the catalog, attributes inherited")
        << misplaced(false, "/Parent CATALOG", "", "/MediaBox [0 0 300 150] /Rotate 90 RES") << false << 150 << 300 << QString();
    QTest::newRow("parent is a sibling node, attributes of the node that lists it")
        << misplaced(true, "/Parent SIBLING", "", "", "/MediaBox [0 0 300 150] /Rotate 90 RES", "/MediaBox [0 0 80 80] /Rotate 180")
        << false << 150 << 300 << QString();
    QTest::newRow("kids loop back to the root") << misplaced(true, "/Parent CATALOG", own, {}, {}, {}, true) << true << 200 << 100
                                                << QString();
}

// Pages whose /Parent does not lead to the node that lists them are drawn, listed and saved like
// any other page.
void TestDamaged::misplacedParents()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, sameAsMutool);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(QString, password);
    QString path = m_dir.filePath(QStringLiteral("misplaced.pdf"));
    const QString out = m_dir.filePath(QStringLiteral("misplaced-out.pdf"));
    QVERIFY(PdfBuild::write(path, bytes));
    if (!password.isEmpty()) {
        if (!haveTool(QStringLiteral("qpdf")))
            QSKIP("qpdf is not installed: the encrypted fixture cannot be made");
        const QString plain = path;
        path = m_dir.filePath(QStringLiteral("misplaced-encrypted.pdf"));
        QFile::remove(path);
        int rc = 0;
        run(QStringLiteral("qpdf"), {QStringLiteral("--encrypt"), password, QStringLiteral("owner"), QStringLiteral("256"),
                                     QStringLiteral("--"), plain, path},
            &rc);
        QCOMPARE(rc, 0);
    }
    // The page tree is read at open, or after the password for an encrypted file.
    auto openWith = [&](const QString& file) {
        SX::PDF::IDocument* doc = open(file);
        if (!password.isEmpty())
            [&] { QVERIFY(doc->get_Properties()->get_Security()->get_PasswordSecurity()->SetUserPassword(wide(password).c_str())); }();
        return doc;
    };
    {
        // The viewer's sizes, before any page was asked for.
        Ref<SX::PDF::IDocument> doc(openWith(path));
        Ref<SX::Viewer::IViewableDocument> view(doc->get_ViewableDocument());
        SX::sx_size size;
        view->GetPageSize(0, &size);
        QCOMPARE(qRound(size.width), width);
        QCOMPARE(qRound(size.height), height);
        QVERIFY(!doc->get_Properties()->get_Modified());
    }
    QImage drawn;
    {
        Ref<SX::PDF::IDocument> doc(openWith(path));
        SX::PDF::IPages* pages = doc->get_Pages();
        QCOMPARE(pages->get_Count(), 2u);
        QVERIFY(!doc->get_Properties()->get_Modified());
        Ref<SX::PDF::IPage> page(pages->Item(0));
        QCOMPARE(pages->IndexOf(page.get()), 0);
        SX::sx_rect r;
        page->get_PageRect(&r);
        QCOMPARE(qRound(r.width), width);
        QCOMPARE(qRound(r.height), height);
        drawn = firstPage(doc.get());
        QVERIFY(drawn.pixel(0, 0) == qRgb(255, 255, 255));
        int inked = 0;
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width(); ++x)
                inked += qRed(drawn.pixel(x, y)) > 200 && qGreen(drawn.pixel(x, y)) < 60 ? 1 : 0;
        QVERIFY2(inked > 500, "the red box is not drawn");
        QCOMPARE(page->get_Annots()->get_Count(), 1u);
        Ref<SX::PDF::IAnnot> square(page->get_Annots()->Item(0));
        QCOMPARE(square->get_Type(), int(SX::PDF::annot_type_square));
        QCOMPARE(page->GetRichContent(0)->get_Objects()->get_Count(), 2u);
        Ref<SX::PDF::IPage> second(pages->Item(1));
        QCOMPARE(pages->IndexOf(second.get()), 1);
        save(doc.get(), out);
    }
    if (sameAsMutool && haveTool(QStringLiteral("mutool"))) {
        const QString png = m_dir.filePath(QStringLiteral("misplaced.png"));
        int rc = 0;
        run(QStringLiteral("mutool"), {QStringLiteral("draw"), QStringLiteral("-q"), QStringLiteral("-A"), QStringLiteral("8/8"),
                                       QStringLiteral("-o"), png, QStringLiteral("-r"), QStringLiteral("72"), path, QStringLiteral("1")},
            &rc);
        QCOMPARE(rc, 0);
        QCOMPARE(largestDifference(drawn, QImage(png).convertToFormat(QImage::Format_RGB32)), 0);
    }
    if (haveTool(QStringLiteral("qpdf"))) {
        int rc = 0;
        run(QStringLiteral("qpdf"), {QStringLiteral("--check"), QStringLiteral("--password=") + password, out}, &rc);
        QCOMPARE(rc, 0);
    }
    Ref<SX::PDF::IDocument> again(openWith(out));
    QCOMPARE(again->get_Pages()->get_Count(), 2u);
    QCOMPARE(largestDifference(firstPage(again.get()), drawn), 0);
}

void TestDamaged::whatTheFileHeld_data()
{
    QTest::addColumn<QByteArray>("bytes"); // empty: a new document
    QTest::addColumn<int>("pages");
    QTest::addColumn<int>("filePages");
    QTest::addColumn<bool>("incomplete");
    const QByteArray base = good();
    PdfBuild::Builder b;
    const int catalog = b.reserve();
    const int root = b.reserve();
    QByteArray kids;
    for (int i = 0; i < 2; ++i)
        kids += PdfBuild::ref(b.add("<< /Type /Page /Parent " + PdfBuild::ref(root) + " /MediaBox [0 0 200 200] >>")) + " ";
    b.set(root, "<< /Type /Pages /Kids [" + kids + "90 0 R] /Count 3 >>");
    b.set(catalog, "<< /Type /Catalog /Pages " + PdfBuild::ref(root) + " >>");
    QTest::newRow("intact") << base << 3 << 3 << false;
    QTest::newRow("repaired, nothing lost") << replaced(base, " 00000 n ", " 00000 x ") << 3 << 3 << false;
    QTest::newRow("a kid of the tree is missing") << b.build(catalog) << 2 << 3 << true;
    QTest::newRow("a kid of the tree is null") << replaced(b.build(catalog), "90 0 R]", "null]") << 2 << 3 << true;
    QTest::newRow("cut after its first page") << base.left(base.indexOf("7 0 obj")) << 1 << 3 << true;
    // A count the file cannot hold is the file's claim all the same: the document holds fewer pages.
    QTest::newRow("a count that cannot be right") << countedTree("30", "1") << 3 << 30 << true;
    QTest::newRow("a million counted over three kids") << countedTree("1000000", "1") << 3 << 1000000 << true;
    QTest::newRow("a true count") << countedTree("3", "1") << 3 << 3 << false;
    QTest::newRow("no count") << replaced(countedTree("3", "1"), "/Count 3 >>", "         >>") << 3 << -1 << false;
    QTest::newRow("a negative count") << countedTree("-1", "1") << 3 << -1 << false;
    QTest::newRow("new document") << QByteArray() << 0 << -1 << false;
}

// What the document tells of the file it read: the pages the file's tree counts, and whether a save
// over the file would lose some of it.
void TestDamaged::whatTheFileHeld()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, pages);
    QFETCH(int, filePages);
    QFETCH(bool, incomplete);
    Ref<SX::PDF::IDocument> doc;
    if (bytes.isEmpty()) {
        doc.reset(factory()->CreateDocument());
    } else {
        const QString path = m_dir.filePath(QStringLiteral("held.pdf"));
        QVERIFY(PdfBuild::write(path, bytes));
        doc.reset(open(path));
    }
    QCOMPARE(int(doc->get_Pages()->get_Count()), pages);
    QCOMPARE(doc->get_FilePageCount(), filePages);
    QCOMPARE(doc->get_FileIncomplete(), incomplete);
    if (pages > 0) {
        // Written elsewhere, what it holds checks clean: no kid naming an object the file lacked.
        const QString out = m_dir.filePath(QStringLiteral("held-out.pdf"));
        save(doc.get(), out);
        Ref<SX::PDF::IDocument> again(open(out));
        QCOMPARE(int(again->get_Pages()->get_Count()), pages);
        QVERIFY(!again->get_FileIncomplete());
        if (haveTool(QStringLiteral("qpdf"))) {
            QProcess qpdf;
            qpdf.start(QStringLiteral("qpdf"), {QStringLiteral("--check"), out});
            QVERIFY(qpdf.waitForFinished(30000));
            QVERIFY2(qpdf.exitCode() == 0, qpdf.readAllStandardError().constData());
        }
        // Removing pages loses nothing of the file.
        doc->get_Pages()->Remove(0);
        QCOMPARE(doc->get_FileIncomplete(), incomplete);
        QCOMPARE(doc->get_FilePageCount(), filePages);
    }
}

void TestDamaged::pageCountsThatLie_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("root and node claim billions") << countedTree("9999999999", "9999999999");
    QTest::newRow("root claims more than there are objects") << countedTree("30", "1");
    QTest::newRow("node claims none") << countedTree("3", "0");
    QTest::newRow("negative counts") << countedTree("-1", "-5");
}

// A page tree whose /Count lies gives the pages it holds, each with its annotations.
void TestDamaged::pageCountsThatLie()
{
    QFETCH(QByteArray, bytes);
    const QString path = m_dir.filePath(QStringLiteral("counts.pdf"));
    const QString out = m_dir.filePath(QStringLiteral("counts-out.pdf"));
    QVERIFY(PdfBuild::write(path, bytes));
    const int walked = qpdfPages(path);
    QVERIFY(walked == -1 || walked == 3);
    Ref<SX::PDF::IDocument> doc(open(path));
    SX::PDF::IPages* pages = doc->get_Pages();
    QCOMPARE(pages->get_Count(), 3u);
    QVERIFY(doc->get_Properties()->get_Modified());
    const int types[] = {SX::PDF::annot_type_square, SX::PDF::annot_type_text, 0};
    for (unsigned i = 0; i < 3; ++i) {
        Ref<SX::PDF::IPage> page(pages->Item(i));
        QCOMPARE(pages->IndexOf(page.get()), int(i));
        SX::PDF::IAnnots* annots = page->get_Annots();
        QCOMPARE(annots->get_Count(), types[i] ? 1u : 0u);
        if (types[i]) {
            Ref<SX::PDF::IAnnot> a(annots->Item(0));
            QCOMPARE(a->get_Type(), types[i]);
        }
    }
    QCOMPARE(thrownCode([&] { Ref<SX::PDF::IPage>(pages->Item(3)); }), int(SX::SxErrorOutOfRange));
    save(doc.get(), out);
    if (haveTool(QStringLiteral("mutool"))) {
        const QByteArray info = run(QStringLiteral("mutool"), {QStringLiteral("info"), out});
        QVERIFY2(info.contains("Pages: 3"), info.constData());
    }
    QVERIFY(qpdfPages(out) == -1 || qpdfPages(out) == 3);
}

// A root with more kids than the open looks at, one of them a node that counts one page of its two:
// the lookup of the last page gets lost, and the tree is counted anew then.
void TestDamaged::nodeCountThatLiesInAWideTree()
{
    PdfBuild::Builder b;
    const int catalog = b.reserve();
    const int root = b.reserve();
    const int node = b.reserve();
    const int content = b.addStream(QByteArray(), "0 0 1 rg 10 10 50 50 re f");
    auto page = [&](int parent, int width) {
        return PdfBuild::ref(b.add("<< /Type /Page /Parent " + PdfBuild::ref(parent) + " /MediaBox [0 0 " +
                                   QByteArray::number(width) + " 200] /Contents " + PdfBuild::ref(content) + " >>"));
    };
    QByteArray kids;
    for (int i = 0; i < 70; ++i)
        kids += page(root, 200) + " ";
    b.set(node, "<< /Type /Pages /Parent " + PdfBuild::ref(root) + " /Kids [" + page(node, 300) + " " + page(node, 400) +
                    "] /Count 1 >>");
    b.set(root, "<< /Type /Pages /Kids [" + kids + PdfBuild::ref(node) + "] /Count 72 >>");
    b.set(catalog, "<< /Type /Catalog /Pages " + PdfBuild::ref(root) + " >>");
    const QString path = m_dir.filePath(QStringLiteral("wide.pdf"));
    QVERIFY(PdfBuild::write(path, b.build(catalog)));
    QCOMPARE(qpdfPages(path) == -1 || qpdfPages(path) == 72, true);
    Ref<SX::PDF::IDocument> doc(open(path));
    QCOMPARE(doc->get_Pages()->get_Count(), 72u);
    Ref<SX::PDF::IPage> last(doc->get_Pages()->Item(71));
    QCOMPARE(qRound(last->get_Width()), 400);
    QCOMPARE(doc->get_Pages()->IndexOf(last.get()), 71);
    Ref<SX::PDF::IPage> before(doc->get_Pages()->Item(70));
    QCOMPARE(qRound(before->get_Width()), 300);
}

void TestDamaged::brokenObjectsAreSkipped_data()
{
    QTest::addColumn<QByteArray>("bytes");
    for (const auto& [name, bytes] : brokenObjectPages())
        QTest::newRow(name) << bytes;
}

// A broken image or font loses only itself: the page draws the rest, and saves.
void TestDamaged::brokenObjectsAreSkipped()
{
    QFETCH(QByteArray, bytes);
    const QString path = m_dir.filePath(QStringLiteral("broken-object.pdf"));
    QVERIFY(PdfBuild::write(path, bytes));
    Ref<SX::PDF::IDocument> doc(open(path));
    const QImage drawn = firstPage(doc.get());
    QCOMPARE(drawn.pixel(35, 35), qRgb(255, 0, 0));
    QCOMPARE(drawn.pixel(165, 165), qRgb(0, 0, 255));
    if (haveTool(QStringLiteral("pdftoppm"))) {
        // Poppler draws both squares too.
        const QString stem = m_dir.filePath(QStringLiteral("broken-poppler"));
        run(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("72"),
                                         QStringLiteral("-singlefile"), path, stem});
        const QImage poppler(stem + QStringLiteral(".png"));
        QCOMPARE(poppler.pixel(35, 35), qRgb(255, 0, 0));
        QCOMPARE(poppler.pixel(165, 165), qRgb(0, 0, 255));
    }
    const QString out = m_dir.filePath(QStringLiteral("broken-object-out.pdf"));
    QCOMPARE(thrownCode([&] { save(doc.get(), out); }), -1);
}

namespace {

// The verdicts of the page check, taken page by page as the program did before the engine checked
// whole documents: a page fails when its content box or its content model cannot be had.
QSet<unsigned> pageByPageVerdicts(SX::PDF::IDocument* doc)
{
    QSet<unsigned> bad;
    unsigned count = 0;
    if (thrownCode([&] { count = doc->get_Pages()->get_Count(); }) != -1)
        return bad;
    for (unsigned i = 0; i < count; ++i) {
        const int code = thrownCode([&] {
            Ref<SX::PDF::IPage> page(doc->get_Pages()->Item(i));
            SX::sx_rect box;
            page->RecognizeContentBox(&box, 0);
            if (!page->GetRichContent(0))
                throw 0;
        });
        if (code != -1)
            bad.insert(i);
    }
    return bad;
}

class VerdictSink final : public SX::PDF::IPageCheckSink {
public:
    int OnNextPage(unsigned index, unsigned count) override
    {
        turns.append(index);
        total = count;
        if (int(index) == stopAt)
            return SX::PDF::page_check_stop;
        return skip.contains(index) ? SX::PDF::page_check_skip : SX::PDF::page_check_test;
    }
    void OnBadPage(unsigned index) override { bad.insert(index); }
    QList<unsigned> turns;
    QSet<unsigned> bad;
    QSet<unsigned> skip;
    unsigned total = 0;
    int stopAt = -1;
};

// A page whose broken object sits between the squares inside a layer that is off (resources get
// the layer's object number).
QByteArray brokenInHiddenLayer(const QByteArray& between, const std::function<QByteArray(PdfBuild::Builder&, int)>& resources)
{
    PdfBuild::Builder b;
    const int catalog = b.reserve();
    const int tree = b.reserve();
    const int layer = b.add("<< /Type /OCG /Name (Off) >>");
    const int stream = b.addStream(QByteArray(), "1 0 0 rg 10 140 50 50 re f /OC /L0 BDC " + between +
                                                     " EMC 0 0 1 rg 140 10 50 50 re f");
    const QByteArray entries = resources(b, layer) + " /Properties << /L0 " + PdfBuild::ref(layer) + " >>";
    const int page = b.add("<< /Type /Page /Parent " + PdfBuild::ref(tree) + " /MediaBox [0 0 200 200] /Contents " +
                           PdfBuild::ref(stream) + " /Resources << " + entries + " >> >>");
    b.set(tree, "<< /Type /Pages /Kids [" + PdfBuild::ref(page) + "] /Count 1 >>");
    b.set(catalog, "<< /Type /Catalog /Pages " + PdfBuild::ref(tree) + " /OCProperties << /OCGs [" + PdfBuild::ref(layer) +
                       "] /D << /OFF [" + PdfBuild::ref(layer) + "] >> >> >>");
    return b.build(catalog);
}

// Pages whose content draws, but whose content model cannot be read: a form (directly or inside
// another) that has no stream, bad only through the model. Of the others an image that does not
// load is bad even in a layer that is off; a broken form stream and a mesh with too little data
// are good both ways.
struct ModelReadPage {
    const char* name;
    QByteArray bytes;
    bool drawsClean; // drawing alone finds nothing wrong
    QSet<unsigned> bad;
};

QList<ModelReadPage> modelReadPages()
{
    const QByteArray formDict = "<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] >>";
    auto formStream = [](PdfBuild::Builder& b, const QByteArray& dict, const QByteArray& data) {
        return "/XObject << /Fm0 " + PdfBuild::ref(b.addStream(" /Type /XObject /Subtype /Form /BBox [0 0 10 10]" + dict, data)) +
               " >>";
    };
    const auto noStream = [=](PdfBuild::Builder& b) { return "/XObject << /Fm0 " + PdfBuild::ref(b.add(formDict)) + " >>"; };
    return {{"draws, model fails: form without a stream", brokenBetweenSquares("q /Fm0 Do Q", noStream), true, {0}},
            {"draws, model fails: form without a stream in a layer that is off",
             brokenInHiddenLayer("q /Fm0 Do Q", [=](PdfBuild::Builder& b, int) { return noStream(b); }), true, {0}},
            {"draws, model fails: form without a stream, itself in a layer that is off",
             brokenInHiddenLayer("EMC q /Fm0 Do Q /OC /L0 BDC", [](PdfBuild::Builder& b, int layer) {
                 return "/XObject << /Fm0 " +
                        PdfBuild::ref(b.add("<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] /OC " + PdfBuild::ref(layer) + " >>")) +
                        " >>";
             }), true, {0}},
            {"image that does not load in a layer that is off", brokenInHiddenLayer("q 40 0 0 40 80 80 cm /Im0 Do Q", [](PdfBuild::Builder& b, int) {
                 return "/XObject << /Im0 " +
                        PdfBuild::ref(b.addStream(" /Type /XObject /Subtype /Image /Width 0 /Height 0 /ColorSpace /DeviceRGB "
                                                  "/BitsPerComponent 8", QByteArray())) + " >>";
             }), false, {0}},
            {"draws, model fails: form inside a form without a stream",
             brokenBetweenSquares("q /Fm0 Do Q", [=](PdfBuild::Builder& b) {
                 return formStream(b, " /Resources << /XObject << /Fm1 " + PdfBuild::ref(b.add(formDict)) + " >> >>", "/Fm1 Do");
             }), true, {0}},
            {"form whose stream does not inflate", brokenBetweenSquares("q /Fm0 Do Q", [=](PdfBuild::Builder& b) {
                 return formStream(b, " /Filter /FlateDecode", "not deflated at all");
             }), false, {}},
            {"mesh shading with too little data", brokenBetweenSquares("q /Sh0 sh Q", [](PdfBuild::Builder& b) {
                 return "/Shading << /Sh0 " +
                        PdfBuild::ref(b.addStream(" /ShadingType 4 /ColorSpace /DeviceRGB /BitsPerCoordinate 32 /BitsPerComponent 8 "
                                                  "/BitsPerFlag 8 /Decode [0 1 0 1 0 1 0 1 0 1]", "xx")) + " >>";
             }), false, {}}};
}

// Pages 1 and 3 of 5 cannot be read; their content is garbage and a form that does not parse.
QByteArray mixedPages()
{
    QList<PdfBuild::Page> pages;
    for (int i = 0; i < 5; ++i) {
        PdfBuild::Page p;
        p.content = "1 0 0 rg 10 10 50 30 re f BT /F1 12 Tf 10 60 Td (page " + QByteArray::number(i) + ") Tj ET";
        pages.append(p);
    }
    pages[1].content = "BT /F1 12 Tf ] >> { 1 2 Tj Tf BT BT ( << 10 60 Td";
    pages[3].content = "q 1 0 0 1 0 0 cm /F1 Do Q BT /F9 12 Tf (x) Tj ET 0 0 m 5 5 l 1 2 3 4 5 6 7 S";
    return PdfBuild::document(pages);
}

// 100 pages that show their numbers: more than one reader's run of pages.
QList<PdfBuild::Page> hundredPages()
{
    QList<PdfBuild::Page> pages;
    for (int i = 0; i < 100; ++i) {
        PdfBuild::Page p;
        p.content = "0 0 1 rg 10 10 50 30 re f BT /F1 12 Tf 10 60 Td (page " + QByteArray::number(i) + ") Tj ET";
        pages.append(p);
    }
    return pages;
}

// Pages 1, 40, 77 and 99 of 100 unreadable.
QByteArray manyMixedPages()
{
    QList<PdfBuild::Page> pages = hundredPages();
    for (int i : {1, 40, 77, 99})
        pages[i].content = "BT /F1 12 Tf ] >> { 1 2 Tj Tf BT BT ( << 10 60 Td";
    return PdfBuild::document(pages);
}

// 100 good pages, the last one's /Parent the catalog: the tree turns out irregular only at its end.
QByteArray lateIrregularTree()
{
    QByteArray bytes = PdfBuild::document(hundredPages());
    // Same length: the cross-reference table stays right.
    const int at = bytes.lastIndexOf("/Parent 2 0 R");
    if (at >= 0)
        bytes.replace(at, 13, "/Parent 1 0 R");
    return bytes;
}

} // namespace

void TestDamaged::pageCheck_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("check"); // Check: Checked, Declined or Either
    QTest::addColumn<QVariant>("bad"); // the pages found bad, when known before
    QTest::addColumn<bool>("drawsClean"); // the bad pages draw without an error
    const auto add = [](const QByteArray& name, const QByteArray& bytes, Check check, const QVariant& bad = {},
                        bool drawsClean = false) {
        QTest::newRow(name.constData()) << bytes << int(check) << bad << drawsClean;
    };
    const auto pages = [](const QSet<unsigned>& bad) { return QVariant::fromValue(bad); };
    for (const DamagedRow& row : damagedRows()) {
        if (row.check == Check::Checked)
            add(row.name, row.bytes, row.check, pages({}));
        else if (row.check != Check::Refused)
            add(row.name, row.bytes, row.check);
    }
    add("mixed good and bad pages", mixedPages(), Check::Checked, pages({1, 3}));
    add("misplaced parent", misplaced(false, "/Parent CATALOG", "/MediaBox [0 0 200 100] RES"), Check::Declined);
    for (const ModelReadPage& row : modelReadPages())
        add(row.name, row.bytes, Check::Checked, pages(row.bad), row.drawsClean);
    {
        // Links are left out of the check's reading of a page; what else the page lists is not.
        QList<PdfBuild::Page> list;
        for (int i = 0; i < 3; ++i) {
            PdfBuild::Page p;
            p.content = "BT /F1 12 Tf 10 60 Td (see page 2) Tj ET";
            p.annots = {"/Type /Annot /Subtype /Link /Rect [10 55 80 75] /Dest /nowhere",
                        "/Type /Annot /Subtype /Link /Rect [10 30 80 50] /A << /S /GoTo /D [99 0 R /XYZ 0 0 0] >>",
                        "/Type /Annot /Subtype /Square /Rect [100 10 150 40] /C [1 0 0]"};
            list.append(p);
        }
        list[1].annots.append("/Type /Annot /Subtype /Stamp /Rect [10 10 40 40] /AP << /N 999 0 R >>");
        add("links beside other annotations", PdfBuild::document(list), Check::Checked, pages({}));
    }
    add("many pages, some bad", manyMixedPages(), Check::Checked, pages({1, 40, 77, 99}));
    add("irregular at the end of many pages", lateIrregularTree(), Check::Declined);
    add("kids loop back", misplaced(true, "/Parent CATALOG", "/MediaBox [0 0 200 100] RES", {}, {}, {}, true), Check::Declined);
}

// The engine's check of a whole document gives the verdicts of the page-by-page check, or declines
// (irregular trees, repaired files), leaving the document to the page-by-page check.
void TestDamaged::pageCheck()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, check);
    QFETCH(QVariant, bad);
    QFETCH(bool, drawsClean);
    const QString path = m_dir.filePath(QStringLiteral("checked.pdf"));
    QVERIFY(PdfBuild::write(path, bytes));
    QSet<unsigned> expected;
    {
        Ref<SX::PDF::IDocument> doc(factory()->CreateDocument());
        QCOMPARE(thrownCode([&] { doc->Open(wide(path).c_str(), 0); }), -1);
        expected = pageByPageVerdicts(doc.get());
    }
    if (bad.isValid())
        QCOMPARE(expected, bad.value<QSet<unsigned>>());
    Ref<SX::PDF::IDocument> doc(factory()->CreateDocument());
    doc->Open(wide(path).c_str(), 0);
    VerdictSink sink;
    bool checked = false;
    QCOMPARE(thrownCode([&] { checked = doc->CheckPageContents(&sink); }), -1);
    if (Check(check) == Check::Checked)
        QVERIFY2(checked, "a regular file is checked by the engine");
    if (Check(check) == Check::Declined)
        QVERIFY2(!checked, "an irregular tree is left to the page-by-page check");
    if (!checked) {
        // Not even the pages before the irregular part had their turns.
        QVERIFY(sink.turns.isEmpty());
        return;
    }
    if (drawsClean) {
        // Drawing alone finds nothing: the check must read what the model reads.
        Ref<SX::PDF::IDocument> fresh(factory()->CreateDocument());
        fresh->Open(wide(path).c_str(), 0);
        for (unsigned index : qAsConst(expected)) {
            Ref<SX::PDF::IPage> page(fresh->get_Pages()->Item(index));
            SX::sx_rect box;
            QCOMPARE(thrownCode([&] { page->RecognizeContentBox(&box, 0); }), -1);
        }
    }
    QCOMPARE(sink.bad, expected);
    QCOMPARE(int(sink.total), int(doc->get_Pages()->get_Count()));
    QCOMPARE(sink.turns.size(), int(sink.total));
    for (int i = 0; i < sink.turns.size(); ++i)
        QCOMPARE(sink.turns[i], unsigned(i));
    // The document itself was left as it was.
    QVERIFY(!doc->get_Properties()->get_Modified());
}

void TestDamaged::pageCheckRefused_data()
{
    QTest::addColumn<QByteArray>("bytes");
    for (const DamagedRow& row : damagedRows())
        if (row.check == Check::Refused)
            QTest::newRow(row.name.constData()) << row.bytes;
}

// A file that cannot be read as a document is refused with a clear error before any check; the
// check then refuses the unopened document the same way, with no turn given.
void TestDamaged::pageCheckRefused()
{
    QFETCH(QByteArray, bytes);
    const QString path = m_dir.filePath(QStringLiteral("refused.pdf"));
    QVERIFY(PdfBuild::write(path, bytes));
    Ref<SX::PDF::IDocument> doc(factory()->CreateDocument());
    QCOMPARE(thrownCode([&] { doc->Open(wide(path).c_str(), 0); }), int(SX::SxErrorInvalidFormat));
    VerdictSink sink;
    bool checked = false;
    const int code = thrownCode([&] { checked = doc->CheckPageContents(&sink); });
    QVERIFY2(code == -1 || knownCodes().contains(code), qPrintable(QString::number(code)));
    QVERIFY(!checked);
    QVERIFY(sink.turns.isEmpty());
    QVERIFY(sink.bad.isEmpty());
}

void TestDamaged::pageCheckPartial_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QSet<unsigned>>("skip");
    QTest::addColumn<int>("stopAt");
    QTest::addColumn<int>("turns");
    QTest::addColumn<QSet<unsigned>>("bad");
    // Skipped pages count as good; a stop leaves the later pages untested.
    QTest::newRow("five pages, 1 skipped, stop at 3") << mixedPages() << QSet<unsigned>{1} << 3 << 4 << QSet<unsigned>();
    // Pages tested before their turns came count only when the turn was a test.
    QTest::newRow("hundred pages, 40 skipped, stop at 77") << manyMixedPages() << QSet<unsigned>{40} << 77 << 78
                                                           << QSet<unsigned>{1};
}

// A check the sink skips pages of and stops: the turns up to the stop, the verdicts of the pages
// tested; the document is left as it was.
void TestDamaged::pageCheckPartial()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QSet<unsigned>, skip);
    QFETCH(int, stopAt);
    QFETCH(int, turns);
    QFETCH(QSet<unsigned>, bad);
    const QString path = m_dir.filePath(QStringLiteral("partial.pdf"));
    QVERIFY(PdfBuild::write(path, bytes));
    Ref<SX::PDF::IDocument> doc(factory()->CreateDocument());
    QCOMPARE(thrownCode([&] { doc->Open(wide(path).c_str(), 0); }), -1);
    VerdictSink partial;
    partial.skip = skip;
    partial.stopAt = stopAt;
    bool checked = false;
    QCOMPARE(thrownCode([&] { checked = doc->CheckPageContents(&partial); }), -1);
    QVERIFY(checked);
    QCOMPARE(partial.turns.size(), turns);
    for (int i = 0; i < partial.turns.size(); ++i)
        QCOMPARE(partial.turns[i], unsigned(i));
    QCOMPARE(partial.bad, bad);
    QVERIFY(!doc->get_Properties()->get_Modified());
}

namespace {

// Holds the check at its first turn until released.
class HeldSink final : public SX::PDF::IPageCheckSink {
public:
    int OnNextPage(unsigned index, unsigned count) override
    {
        if (index == 0) {
            reached.release();
            released.acquire();
        }
        return inner.OnNextPage(index, count);
    }
    void OnBadPage(unsigned index) override { inner.OnBadPage(index); }
    VerdictSink inner;
    QSemaphore reached;
    QSemaphore released;
};

// Opens and checks a file on a thread of its own, as a document loads.
void checkOn(const QString& path, SX::PDF::IPageCheckSink* sink, bool* checked)
{
    Ref<SX::PDF::IDocument> doc(factory()->CreateDocument());
    doc->Open(wide(path).c_str(), 0);
    *checked = doc->CheckPageContents(sink);
}

} // namespace

void TestDamaged::sameBytesCheckedTogether_data()
{
    QTest::addColumn<int>("stopAt");
    QTest::addColumn<QSet<unsigned>>("skip");
    QTest::addColumn<QSet<unsigned>>("firstBad");
    QTest::addColumn<int>("readerLimit"); // pages the first check's readers test before its turns end
    QTest::newRow("the first reads every page") << -1 << QSet<unsigned>() << QSet<unsigned>{1, 40, 77, 99} << -1;
    QTest::newRow("the first stops early") << 10 << QSet<unsigned>() << QSet<unsigned>{1} << -1;
    // The copy has had the turns of the pages read when the first stops, and is not asked again.
    QTest::newRow("the first stops with half read") << 10 << QSet<unsigned>() << QSet<unsigned>{1} << 50;
    QTest::newRow("the first skips a bad page") << -1 << QSet<unsigned>{40} << QSet<unsigned>{1, 77, 99} << -1;
}

// Copies of one file checked at once share one reading of its pages; each still gets the verdicts
// of its own turns, whatever turns the first check took. A file of the same size with other bytes
// reads its own pages.
void TestDamaged::sameBytesCheckedTogether()
{
    QFETCH(int, stopAt);
    QFETCH(QSet<unsigned>, skip);
    QFETCH(QSet<unsigned>, firstBad);
    QFETCH(int, readerLimit);
    const QByteArray bytes = manyMixedPages();
    QByteArray other = bytes;
    const QByteArray broken = "BT /F1 12 Tf ] >> { 1 2 Tj Tf BT BT ( << 10 60 Td";
    const int at = other.indexOf(broken);
    QVERIFY(at > 0);
    other.replace(at, broken.size(), QByteArray("BT /F1 12 Tf 10 60 Td (one) Tj ET").leftJustified(broken.size(), ' '));
    QCOMPARE(other.size(), bytes.size());
    const QString first = m_dir.filePath(QStringLiteral("first.pdf"));
    const QString copy = m_dir.filePath(QStringLiteral("copy.pdf"));
    const QString sameSize = m_dir.filePath(QStringLiteral("samesize.pdf"));
    QVERIFY(PdfBuild::write(first, bytes) && PdfBuild::write(copy, bytes) && PdfBuild::write(sameSize, other));

    const int followedBefore = pdfcoreTestFollowedChecks();
    pdfcoreTestNextReaderLimit(readerLimit);
    HeldSink held;
    held.inner.stopAt = stopAt;
    held.inner.skip = skip;
    bool firstChecked = false, copyChecked = false, otherChecked = false;
    std::thread leader(checkOn, first, &held, &firstChecked);
    QVERIFY(held.reached.tryAcquire(1, 30000));
    VerdictSink copySink, otherSink;
    std::thread follower(checkOn, copy, &copySink, &copyChecked);
    std::thread own(checkOn, sameSize, &otherSink, &otherChecked);
    own.join();
    held.released.release();
    leader.join();
    follower.join();

    QVERIFY(firstChecked && copyChecked && otherChecked);
    QCOMPARE(held.inner.bad, firstBad);
    QCOMPARE(copySink.bad, (QSet<unsigned>{1, 40, 77, 99}));
    QList<unsigned> everyPage;
    for (unsigned i = 0; i < 100; ++i)
        everyPage.append(i);
    QCOMPARE(copySink.turns, everyPage);
    QCOMPARE(otherSink.bad, (QSet<unsigned>{40, 77, 99}));
    if (stopAt < 0 && skip.isEmpty())
        QCOMPARE(pdfcoreTestFollowedChecks(), followedBefore + 1);
    else
        QVERIFY(pdfcoreTestFollowedChecks() <= followedBefore + 1);
}

void TestDamaged::loopingSections_data()
{
    QTest::addColumn<int>("shape"); // a Loop
    QTest::addColumn<int>("pages");       // the document's
    QTest::addColumn<int>("filePages");   // as qpdf and pdfinfo count them, a page that is nowhere as a blank
    QTest::addColumn<bool>("repaired");   // the document counts as modified at open
    QTest::addColumn<bool>("incomplete"); // the repair lost what the file names: not to be saved over
    QTest::addColumn<QRgb>("colour"); // of page 1
    const QRgb red = qRgb(255, 0, 0), blue = qRgb(0, 0, 255);
    QTest::newRow("an update after the file") << int(Loop::None) << 2 << 2 << false << false << blue;
    QTest::newRow("one section that names itself") << int(Loop::OneSection) << 1 << 1 << true << false << red;
    QTest::newRow("two sections that name each other, the older the only copy of page 1")
        << int(Loop::EachOther) << 2 << 2 << true << false << blue;
    QTest::newRow("an update that names itself, the file before it the only copy of the catalog")
        << int(Loop::UpdateNamesItself) << 2 << 2 << true << false << blue;
    QTest::newRow("an update that names itself and a page the file does not hold")
        << int(Loop::AndAPageNowhere) << 2 << 3 << true << true << blue;
}

// A loop of /Prev links is cut where it repeats, the newest entries winning; sections that leave
// the pages short are repaired from the whole file. Either way the document tells it was mended,
// and what a save writes reads back without the loop.
void TestDamaged::loopingSections()
{
    QFETCH(int, shape);
    QFETCH(int, pages);
    QFETCH(int, filePages);
    QFETCH(bool, repaired);
    QFETCH(bool, incomplete);
    QFETCH(QRgb, colour);
    const QString path = m_dir.filePath(QStringLiteral("looping.pdf"));
    QVERIFY(PdfBuild::write(path, loopingFile(Loop(shape))));
    // qpdf warns of the damage and reads on.
    if (haveTool(QStringLiteral("qpdf")))
        QCOMPARE(qpdfPages(path), filePages);
    if (haveTool(QStringLiteral("pdfinfo")))
        QCOMPARE(PdfTools::popplerPageCount(path), filePages);
    // A repair that read all the pages is saved over the file it read, as the program does.
    const QString out = incomplete ? m_dir.filePath(QStringLiteral("looping-out.pdf")) : path;
    {
        Ref<SX::PDF::IDocument> doc(open(path));
        QCOMPARE(int(doc->get_Pages()->get_Count()), pages);
        QCOMPARE(doc->get_Properties()->get_Modified(), repaired);
        QCOMPARE(doc->get_FileIncomplete(), incomplete);
        QCOMPARE(QColor(firstPage(doc.get()).pixel(100, 100)), QColor(colour));
        QFile::remove(m_dir.filePath(QStringLiteral("looping-out.pdf")));
        save(doc.get(), out);
    }
    if (haveTool(QStringLiteral("qpdf"))) {
        QVERIFY2(PdfTools::qpdfChecks(out, QString()), "qpdf --check finds fault with the saved file");
        QCOMPARE(PdfTools::qpdfPageCount(out), pages);
    }
    Ref<SX::PDF::IDocument> again(open(out));
    QCOMPARE(int(again->get_Pages()->get_Count()), pages);
    QVERIFY(!again->get_Properties()->get_Modified());
    QCOMPARE(QColor(firstPage(again.get()).pixel(100, 100)), QColor(colour));
}

void TestDamaged::lockedLoopingSections_data()
{
    QTest::addColumn<int>("shape"); // a Loop
    QTest::newRow("one section that names itself") << int(Loop::OneSection);
    QTest::newRow("an update that names itself and holds the protection") << int(Loop::UpdateNamesItself);
    QTest::newRow("an update that names itself, the protection in the file before it") << int(Loop::AndAPageNowhere);
}

// A protected file's sections are read through once the password opens it: the loop is cut, and
// sections that leave the pages short are repaired (also when the protection itself is in a section
// the loop left unread).
void TestDamaged::lockedLoopingSections()
{
    QFETCH(int, shape);
    QVERIFY(haveTool(QStringLiteral("qpdf")));
    const QString path = m_dir.filePath(QStringLiteral("looping.pdf"));
    const QByteArray bytes = lockedLoopingFile(Loop(shape), m_dir.path());
    QVERIFY(!bytes.isEmpty());
    QVERIFY(PdfBuild::write(path, bytes));
    int rc = -1;
    QCOMPARE(run(QStringLiteral("qpdf"), {QStringLiteral("--password=user"), QStringLiteral("--show-npages"), path}, &rc).trimmed(),
             QByteArray("2"));
    const QString out = m_dir.filePath(QStringLiteral("looping-out.pdf"));
    QFile::remove(out);
    {
        Ref<SX::PDF::IDocument> doc(open(path));
        SX::PDF::IPasswordSecurity* security = doc->get_Properties()->get_Security()->get_PasswordSecurity();
        QVERIFY(security->SetUserPassword(L"user"));
        QCOMPARE(doc->get_Pages()->get_Count(), 2u);
        QVERIFY(doc->get_Properties()->get_Modified());
        QVERIFY(!doc->get_FileIncomplete());
        QCOMPARE(QColor(firstPage(doc.get()).pixel(100, 100)), QColor(Qt::blue));
        save(doc.get(), out);
    }
    QVERIFY2(PdfTools::qpdfChecks(out, QStringLiteral("user")), "qpdf --check finds fault with the saved file");
    Ref<SX::PDF::IDocument> again(open(out));
    QVERIFY(again->get_Properties()->get_Security()->get_PasswordSecurity()->SetUserPassword(L"user"));
    QCOMPARE(again->get_Pages()->get_Count(), 2u);
    QVERIFY(!again->get_Properties()->get_Modified());
}

QTEST_GUILESS_MAIN(TestDamaged)
#include "tst_damaged.moc"
