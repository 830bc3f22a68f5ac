// Font lists of pages and documents, the facts of each font, and the fonts written at save:
// marked fonts embedded, fonts added for new text written as subsets.

#include "enginetest.h"

#include "../../support/pdfbuild.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

using namespace EngineTest;
using PdfBuild::ref;

#ifdef PDFCORE_TEST_HOOKS
// Declared by hand and only under the hook macro; a build without the macro skips the test that
// calls it.
extern "C" int pdfcoreTestStandardFontTables();
#endif

namespace {

// Tests that need this file skip themselves when it cannot be found or opened.
const char* const kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Page 1 draws fonts of every type: directly, in a form XObject and in a Type 3 font's glyph
// resources; page 2 shares Helvetica and has an annotation whose appearance uses Symbol.
QByteArray fontsFixture()
{
    // Objects refer to each other by number, so a font must be added before the dictionary that
    // names it. Where two objects point at each other, one number is reserved first and its
    // content is set later. The tests below rely on the names, prefixes and flags chosen here, so
    // a change in the fixture means a change in their expected rows.
    PdfBuild::Builder b;
    const int catalog = b.reserve();
    const int tree = b.reserve();
    const int helv = b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    // Four bytes that are no font program. The tests still expect this font to count as embedded
    // and TrueType, so the answer must come from the descriptor's /FontFile2 entry and not from
    // parsing the data.
    const int file2 = b.addStream(" /Length1 4", "fake");
    const int desc2 = b.add("<< /Type /FontDescriptor /FontName /ABCDEF+DejaVuSans /Flags 4 /FontFile2 " + ref(file2) +
                            " >>");
    // The /Differences entry on top of WinAnsiEncoding is what makes fontFacts expect "Custom" and
    // an extended encoding. Flags 4 in the descriptor is the symbolic bit, while Minion's 32 is
    // the nonsymbolic one.
    const int dejavu = b.add("<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+DejaVuSans /FirstChar 32 /LastChar 32"
                             " /Widths [500] /Encoding << /Type /Encoding /BaseEncoding /WinAnsiEncoding"
                             " /Differences [65 /B] >> /FontDescriptor " + ref(desc2) + " >>");
    const int cid2 = b.add("<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Arial /CIDSystemInfo << /Registry (Adobe)"
                           " /Ordering (Identity) /Supplement 0 >> /CIDToGIDMap /Identity >>");
    const int arial = b.add("<< /Type /Font /Subtype /Type0 /BaseFont /Arial /Encoding /Identity-H /DescendantFonts [" +
                            ref(cid2) + "] >>");
    const int cid0 = b.add("<< /Type /Font /Subtype /CIDFontType0 /BaseFont /MS-Mincho /CIDSystemInfo << /Registry"
                           " (Adobe) /Ordering (Japan1) /Supplement 2 >> >>");
    const int mincho = b.add("<< /Type /Font /Subtype /Type0 /BaseFont /MS-Mincho /Encoding /UniJIS-UCS2-H"
                             " /DescendantFonts [" + ref(cid0) + "] >>");
    const int file3 = b.addStream(" /Subtype /Type1C", "fake");
    const int desc3 = b.add("<< /Type /FontDescriptor /FontName /GHIJKL+Minion /Flags 32 /FontFile3 " + ref(file3) + " >>");
    const int minion = b.add("<< /Type /Font /Subtype /Type1 /BaseFont /GHIJKL+Minion /FontDescriptor " + ref(desc3) + " >>");
    const int times = b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Times-Bold >>");
    // The /F1 here is looked up in the Type 3 font's own resources, where it is Times-Bold, not in
    // the page's, where it is Helvetica. A list that contains Times-Bold has therefore followed
    // the resources of the Type 3 font.
    const int glyph = b.addStream(QByteArray(), "0 0 d0 BT /F1 1 Tf (a) Tj ET");
    const int type3 = b.add("<< /Type /Font /Subtype /Type3 /Name /Stars /FontBBox [0 0 1 1] /FontMatrix [1 0 0 1 0 0]"
                            " /CharProcs << /a " + ref(glyph) + " >> /Encoding << /Type /Encoding /Differences [97 /a] >>"
                            " /FirstChar 97 /LastChar 97 /Widths [1] /Resources << /Font << /F1 " + ref(times) + " >> >> >>");
    const int courier = b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>");
    // Courier is named in the form's resources alone, so it is found only by going into the page's
    // XObjects.
    const int form = b.addStream(" /Type /XObject /Subtype /Form /BBox [0 0 100 100] /Resources << /Font << /C " +
                                     ref(courier) + " >> >>",
                                 "BT /C 10 Tf (c) Tj ET");
    const int symbol = b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Symbol >>");
    const int ap = b.addStream(" /Type /XObject /Subtype /Form /BBox [0 0 20 20] /Resources << /Font << /S " + ref(symbol) +
                                   " >> >>",
                               "BT /S 10 Tf (a) Tj ET");
    const QByteArray content1 = "BT /F1 10 Tf (a) Tj /F2 10 Tf (a) Tj /F3 10 Tf <0001> Tj /F4 10 Tf <3042> Tj /F5 10 Tf (a) Tj"
                                " /F6 10 Tf (a) Tj ET /X Do";
    const int c1 = b.addStream(QByteArray(), content1);
    const int c2 = b.addStream(QByteArray(), "BT /F1 10 Tf (b) Tj ET");
    const int page1 = b.add("<< /Type /Page /Parent " + ref(tree) + " /MediaBox [0 0 200 100] /Contents " + ref(c1) +
                            " /Resources << /Font << /F1 " + ref(helv) + " /F2 " + ref(dejavu) + " /F3 " + ref(arial) +
                            " /F4 " + ref(mincho) + " /F5 " + ref(minion) + " /F6 " + ref(type3) + " >> /XObject << /X " +
                            ref(form) + " >> >> >>");
    // Reserved because the annotation names its page through /P while the page lists the
    // annotation in /Annots.
    const int page2 = b.reserve();
    const int annot = b.add("<< /Type /Annot /Subtype /Square /Rect [10 10 30 30] /P " + ref(page2) + " /AP << /N " +
                            ref(ap) + " >> >>");
    b.set(page2, "<< /Type /Page /Parent " + ref(tree) + " /MediaBox [0 0 200 100] /Contents " + ref(c2) +
                     " /Resources << /Font << /F1 " + ref(helv) + " >> >> /Annots [" + ref(annot) + "] >>");
    b.set(tree, "<< /Type /Pages /Kids [" + ref(page1) + " " + ref(page2) + "] /Count 2 >>");
    b.set(catalog, "<< /Type /Catalog /Pages " + ref(tree) + " >>");
    return b.build(catalog);
}

// Sorts the names so that callers can compare them without depending on the list's order. The
// names come from get_PSName, which gives them without a subset prefix: "ABCDEF+DejaVuSans"
// appears as "DejaVuSans".
QStringList names(SX::PDF::IFontList* list)
{
    QStringList out;
    for (unsigned i = 0; i < list->get_Count(); ++i) {
        Ref<SX::PDF::IFont> f(list->Item(i));
        out << text(f->get_PSName());
    }
    out.sort();
    return out;
}

// Returns the first font with that name together with its reference, which the caller must take
// over, usually in a Ref. The fonts passed over are released here. Returns null when no name
// matches, so callers check the Ref before using it.
SX::PDF::IFont* fontNamed(SX::PDF::IFontList* list, const QString& name)
{
    for (unsigned i = 0; i < list->get_Count(); ++i) {
        SX::PDF::IFont* f = list->Item(i);
        if (text(f->get_PSName()) == name)
            return f;
        f->Release();
    }
    return nullptr;
}

// Measures ink: a pixel counts when its first three bytes are all below 128, so white paper and
// the pale edges of smoothed glyphs are left out. The fourth byte is ignored. Callers compare two
// counts made at the same scale, as a single count says little by itself.
int darkPixels(SX::PDF::IPage* page)
{
    Ref<SX::Graphics::IBitmapData> bmp(page->CopyToBitmap(rgb(255, 255, 255), scaleMatrix(page, 1.0), 0, 0));
    int n = 0;
    for (unsigned y = 0; y < bmp->get_Height(); ++y)
        for (unsigned x = 0; x < bmp->get_Width(); ++x) {
            // Rows are stride bytes apart and pixels four. With a stride of 1200, pixel x = 5 in
            // row y = 2 starts at byte 2 * 1200 + 5 * 4 = 2420.
            const unsigned char* p = bmp->get_Bits() + size_t(y) * bmp->get_Stride() + size_t(x) * 4;
            n += p[0] < 128 && p[1] < 128 && p[2] < 128;
        }
    return n;
}

} // namespace

// The slots share the temporary directory and the fixture file, but each opens its own document,
// so fonts marked in one test are not marked in another. Files written by a test carry names of
// their own for the same reason.
class TestFonts : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void pageAndDocumentLists_data();
    void pageAndDocumentLists();
    void fontFacts_data();
    void fontFacts();
    void nameEntriesAndNullArguments();
    void embedMarkedFonts();
    void typedTextEmbedsASubset();
    void simpleSubstituteIsASubset();
    void typedCjkTextEmbedsASubsetOfOneFace();
    void typedStandardTextIsASubset();
    void markedInstalledFaceIsASubset();
    void freeTextFontsAreSubsets_data();
    void freeTextFontsAreSubsets();
    void standardFontTablesMadeAtStart();

private:
    QString path(const char* name) const { return m_dir.filePath(QLatin1String(name)); }
    // A new text object at (20, 40) on a blank page 300 x 100 written to file and opened.
    SX::Content::IRichText* textOnBlankPage(const char* file, Ref<SX::PDF::IDocument>& doc, Ref<SX::PDF::IPage>& page)
    {
        // The document and page go into the caller's Refs because the text is used together with
        // them. The returned text carries a reference for the caller to take over. Declare its Ref
        // after the other two, so that it is released before the page and the document. Null means
        // that the file could not be written.
        PdfBuild::Page pg;
        pg.mediaBox = "0 0 300 100";
        if (!PdfBuild::write(path(file), PdfBuild::document({pg})))
            return nullptr;
        doc.reset(open(path(file)));
        page.reset(doc->get_Pages()->Item(0));
        SX::Content::IRichText* t = page->GetRichContent(0)->get_ObjectFactory()->CreateText();
        t->set_Matrix({1, 0, 0, 1, 20, 40});
        return t;
    }
    QTemporaryDir m_dir;
    QString m_fixture;
};

void TestFonts::initTestCase()
{
    // When a check in initTestCase fails, Qt Test runs none of the test functions, so they can
    // rely on the fixture being there.
    QVERIFY(m_dir.isValid());
    m_fixture = m_dir.filePath(QStringLiteral("fonts.pdf"));
    QVERIFY(PdfBuild::write(m_fixture, fontsFixture()));
}

void TestFonts::pageAndDocumentLists_data()
{
    QTest::addColumn<int>("page"); // -1: the document
    QTest::addColumn<unsigned>("mask");
    QTest::addColumn<bool>("withAnnots");
    QTest::addColumn<QStringList>("expected");

    // Written in the order that names() sorts to. The comparison is by character code, so
    // "MS-Mincho" comes before "Minion": a capital S is smaller than a small i.
    const QStringList first = {"Arial", "Courier", "DejaVuSans", "Helvetica", "MS-Mincho", "Minion", "Stars", "Times-Bold"};
    QStringList all = first + QStringList{"Symbol"};
    // Symbol belongs between Stars and Times-Bold, so the joined list has to be sorted again
    // before it can match.
    all.sort();
    QTest::newRow("page: content, form, Type 3 resources") << 0 << 63u << false << first;
    QTest::newRow("page: appearance only with the flag") << 1 << 63u << false << QStringList{"Helvetica"};
    QTest::newRow("page with annotations") << 1 << 63u << true << QStringList{"Helvetica", "Symbol"};
    // Helvetica is one object used by both pages and must be listed a single time.
    QTest::newRow("document: each font once") << -1 << 63u << true << all;
    QTest::newRow("document without annotations") << -1 << 63u << false << first;
    // The mask filters what is reported. Times-Bold sits inside the resources of Stars, but as a
    // Type 1 font it must not appear here.
    QTest::newRow("Type 3 only") << -1 << unsigned(SX::FontType3) << true << QStringList{"Stars"};
    QTest::newRow("Type 0 only") << -1 << unsigned(SX::FontType0_Type1 | SX::FontType0_TrueType) << true
                                 << QStringList{"Arial", "MS-Mincho"};
    // Page 1 has eight fonts, so an empty result can come only from the mask.
    QTest::newRow("no type") << 0 << 0u << true << QStringList{};
}

void TestFonts::pageAndDocumentLists()
{
    QFETCH(int, page);
    QFETCH(unsigned, mask);
    QFETCH(bool, withAnnots);
    QFETCH(QStringList, expected);
    Ref<SX::PDF::IDocument> doc(open(m_fixture));
    Ref<SX::PDF::IFontList> list;
    if (page < 0) {
        list.reset(doc->GetFonts(mask, withAnnots));
    } else {
        // The page's Ref ends with this block, before the names are read, so the list must work
        // without the caller still holding the page.
        Ref<SX::PDF::IPage> p(doc->get_Pages()->Item(unsigned(page)));
        list.reset(p->GetFonts(mask, withAnnots));
    }
    QCOMPARE(names(list.get()), expected);

    // A list of the factory collects the same, adding a page twice adds nothing.
    Ref<SX::PDF::IFontList> own(factory()->CreateFontList());
    QCOMPARE(own->get_Count(), 0u);
    // The second round adds the same fonts again. The result must still equal the expected names,
    // which have no duplicates.
    for (int i = 0; i < 2; ++i) {
        if (page < 0) {
            own->AddDocumentFonts(doc.get(), mask, withAnnots);
        } else {
            Ref<SX::PDF::IPage> p(doc->get_Pages()->Item(unsigned(page)));
            own->AddPageFonts(p.get(), mask, withAnnots);
        }
    }
    QCOMPARE(names(own.get()), expected);
    // The count itself is the first index past the end. In the row with mask 0 that is index 0 of
    // an empty list.
    QCOMPARE(thrownCode([&] { own->Item(own->get_Count()); }), int(SX::SxErrorOutOfRange));
}

void TestFonts::fontFacts_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("format");
    QTest::addColumn<bool>("embedded");
    QTest::addColumn<bool>("subset");
    QTest::addColumn<QString>("encoding");
    QTest::addColumn<bool>("encodingExt");
    QTest::addColumn<bool>("symbolic");
    QTest::addColumn<int>("cjk");

    // A font without a program has no format to report, hence Undefined beside embedded false in
    // this row and in the two Type 0 rows.
    QTest::newRow("simple Type 1, standard") << "Helvetica" << int(SX::FontType1) << int(SX::FontFormatUndefined) << false
                                             << false << "WinAnsiEncoding" << false << false << 0;
    QTest::newRow("TrueType subset") << "DejaVuSans" << int(SX::FontTypeTrueType) << int(SX::FontFormatTrueType) << true
                                     << true << "Custom" << true << true << 0;
    QTest::newRow("Type 0 over CIDFontType2") << "Arial" << int(SX::FontType0_TrueType) << int(SX::FontFormatUndefined)
                                              << false << false << "Identity-H" << false << false << 0;
    QTest::newRow("Type 0 CJK") << "MS-Mincho" << int(SX::FontType0_Type1) << int(SX::FontFormatUndefined) << false
                                << false << "UniJIS-UCS2-H" << false << false << 1;
    // This font has no /Encoding entry, which is reported as "Builtin". Its format follows from
    // the /Type1C subtype of the stream, as the data itself is only filler.
    QTest::newRow("compact Type 1 subset") << "Minion" << int(SX::FontType1) << int(SX::FontFormatType1Compact) << true
                                           << true << "Builtin" << false << false << 0;
    // A Type 3 font carries its glyphs as drawing procedures, so it has a format of its own and
    // still counts as not embedded. The fixture gives it no /BaseFont, and its name comes from
    // /Name.
    QTest::newRow("Type 3") << "Stars" << int(SX::FontType3) << int(SX::FontFormatType3) << false << false << "Custom"
                            << true << false << 0;
}

void TestFonts::fontFacts()
{
    QFETCH(QString, name);
    Ref<SX::PDF::IDocument> doc(open(m_fixture));
    Ref<SX::PDF::IFontList> list(doc->GetFonts(63, true));
    Ref<SX::PDF::IFont> f(fontNamed(list.get(), name));
    QVERIFY(f);
    // QTEST compares the value with the named column of the current row, which is why only the
    // name is fetched above.
    QTEST(f->get_FontType(), "type");
    QTEST(f->get_FontFormat(), "format");
    QTEST(f->get_Embedded(), "embedded");
    QTEST(f->get_Subset(), "subset");
    QTEST(text(f->get_EncodingName()), "encoding");
    QTEST(f->get_EncodingExt(), "encodingExt");
    QTEST(f->get_Symbolic(), "symbolic");
    QTEST(f->get_CjkCollection(), "cjk");
    QVERIFY(f->get_SynthStyle() >= 0 && f->get_SynthStyle() <= 3);
}

void TestFonts::nameEntriesAndNullArguments()
{
    Ref<SX::PDF::IDocument> doc(open(m_fixture));
    Ref<SX::PDF::IFontList> list(doc->GetFonts(63, true));
    Ref<SX::PDF::IFont> dejavu(fontNamed(list.get(), QStringLiteral("DejaVuSans")));
    // GetNameEntry gives the entry as the file has it, prefix included, while the same font was
    // found by its name without the prefix.
    QCOMPARE(text(dejavu->GetNameEntry("BaseFont")), QStringLiteral("ABCDEF+DejaVuSans"));
    // A key missing from the font dictionary gives a null string, so there is nothing to release
    // here.
    QVERIFY(!dejavu->GetNameEntry("Name"));
    Ref<SX::PDF::IFont> stars(fontNamed(list.get(), QStringLiteral("Stars")));
    QCOMPARE(text(stars->GetNameEntry("Name")), QStringLiteral("Stars"));
    // Standard names resolve to an installed family when one stands in for them.
    Ref<SX::PDF::IFont> helv(fontNamed(list.get(), QStringLiteral("Helvetica")));
    // The name depends on the machine. An empty one means that no installed family stands in, and
    // then there is nothing to check.
    const QString local = text(helv->GetLocalName());
    if (!local.isEmpty())
        QVERIFY(local.contains(QLatin1String("Sans")) || local.contains(QLatin1String("Helvet")));
    // Null pages and documents add nothing.
    Ref<SX::PDF::IFontList> own(factory()->CreateFontList());
    own->AddPageFonts(nullptr, 63, true);
    own->AddDocumentFonts(nullptr, 63, true);
    QCOMPARE(own->get_Count(), 0u);
    // The list outlives the document's closing without crashing; the fonts then refuse.
    Ref<SX::PDF::IFont> kept(list->Item(0));
    list.reset();
    doc.reset();
    QVERIFY(thrownCode([&] { kept->get_FontType(); }) != -1);
}

void TestFonts::embedMarkedFonts()
{
    Ref<SX::PDF::IDocument> doc(open(m_fixture));
    // Whether an installed face stands in for Arial depends on the machine. The answer is taken
    // from the document before saving and decides which checks apply to the saved files.
    bool arialInstalled = false;
    {
        Ref<SX::PDF::IFontList> list(doc->GetFonts(63, true));
        for (const char* n : {"Helvetica", "Courier", "MS-Mincho", "Stars", "Arial"}) {
            Ref<SX::PDF::IFont> f(fontNamed(list.get(), QLatin1String(n)));
            QVERIFY(f);
            // Embed only marks the font; its program is written by the save further down.
            f->Embed(0, 0);
        }
        // Fonts that keep no font program are not reported as embedded after the mark.
        for (const char* n : {"MS-Mincho", "Stars"}) {
            Ref<SX::PDF::IFont> f(fontNamed(list.get(), QLatin1String(n)));
            QVERIFY2(!f->get_Embedded(), n);
        }
        Ref<SX::PDF::IFont> arial(fontNamed(list.get(), QStringLiteral("Arial")));
        arialInstalled = !text(arial->GetLocalName()).isEmpty();
        Ref<SX::PDF::IFont> helv(fontNamed(list.get(), QStringLiteral("Helvetica")));
        QVERIFY(helv->get_Embedded());
        // A second list sees the mark too.
        Ref<SX::PDF::IFontList> again(doc->GetFonts(63, true));
        Ref<SX::PDF::IFont> courier(fontNamed(again.get(), QStringLiteral("Courier")));
        QVERIFY(courier->get_Embedded());
    }
    const QString path = m_dir.filePath(QStringLiteral("embedded.pdf"));
    save(doc.get(), path);
    // Marks last: a later save embeds them as well.
    const QString second = m_dir.filePath(QStringLiteral("embedded2.pdf"));
    save(doc.get(), second);
    for (const QString& file : {path, second}) {
        Ref<SX::PDF::IDocument> back(open(file));
        Ref<SX::PDF::IFontList> list(back->GetFonts(63, true));
        for (const char* n : {"Helvetica", "Courier"}) {
            Ref<SX::PDF::IFont> f(fontNamed(list.get(), QLatin1String(n)));
            QVERIFY2(f->get_Embedded(), n);
            // The standard faces go into the file as compact Type 1 programs, although nothing but
            // the name stood there before.
            QCOMPARE(f->get_FontFormat(), int(SX::FontFormatType1Compact));
        }
        // An Identity-H Type 0 font gets the installed face its name resolves to.
        if (arialInstalled) {
            Ref<SX::PDF::IFont> arial(fontNamed(list.get(), QStringLiteral("Arial")));
            QVERIFY(arial->get_Embedded());
            QCOMPARE(arial->get_FontFormat(), int(SX::FontFormatTrueType));
            QCOMPARE(arial->get_FontType(), int(SX::FontType0_TrueType));
        }
        // CJK with a predefined CMap and Type 3 stay as they are.
        Ref<SX::PDF::IFont> mincho(fontNamed(list.get(), QStringLiteral("MS-Mincho")));
        QVERIFY(!mincho->get_Embedded());
        Ref<SX::PDF::IFont> stars(fontNamed(list.get(), QStringLiteral("Stars")));
        QCOMPARE(stars->get_FontFormat(), int(SX::FontFormatType3));
        QVERIFY(!stars->get_Embedded());
    }
    if (haveTool(QStringLiteral("pdffonts"))) {
        const QString out = QString::fromLatin1(run(QStringLiteral("pdffonts"), {path}));
        const QStringList lines = out.split(QLatin1Char('\n'));
        bool seen = false;
        for (const QString& line : lines) {
            // The standard face goes in with the glyphs its encoding reaches: a subset.
            if (QRegularExpression(QStringLiteral("^[A-Z]{6}\\+Helvetica ")).match(line).hasMatch()) {
                // The pattern wants six capitals, a plus sign and "Helvetica" followed by a space,
                // so a name such as Helvetica-Bold does not match. The two yes columns of pdffonts
                // say embedded and subset. Without this flag, an output with no matching line
                // would pass unnoticed.
                seen = true;
                QVERIFY2(line.contains(QLatin1String("Type 1C")) && line.contains(QLatin1String(" yes yes ")),
                         qPrintable(line));
            }
        }
        QVERIFY2(seen, qPrintable(out));
    }
}

void TestFonts::typedTextEmbedsASubset()
{
    const QFileInfo face{QString::fromLatin1(kDejaVu)};
    if (!face.exists())
        QSKIP("DejaVu Sans is not installed");
    const QString blank = m_dir.filePath(QStringLiteral("blank.pdf"));
    PdfBuild::Page pg;
    pg.content = "BT /F1 10 Tf 10 80 Td (Hello) Tj ET";
    pg.mediaBox = "0 0 300 100";
    QVERIFY(PdfBuild::write(blank, PdfBuild::document({pg})));
    qint64 before = 0;
    {
        Ref<SX::PDF::IDocument> plain(open(blank));
        // The page is opened and saved once without any change, so that the difference to the
        // second size is the cost of the new text and its font alone, not of saving as such.
        before = saveChecked(plain.get(), path("plain.pdf"));
    }

    Ref<SX::PDF::IDocument> doc(open(blank));
    Ref<SX::PDF::IPage> page(doc->get_Pages()->Item(0));
    Ref<SX::Content::IRichText> t(page->GetRichContent(0)->get_ObjectFactory()->CreateText());
    t->set_Matrix({1, 0, 0, 1, 20, 40});
    const double size = 14;
    t->get_DefaultStyle()->SetFont(L"DejaVu Sans", &size, 400, false, 5);
    const QString typed = QStringLiteral("Quick brown fox 1234");
    QCOMPARE(typed.size(), 20);
    // Types one character at a time, reading the length anew for each so that every insertion
    // lands at the end. The subset has to gather its glyphs over twenty separate insertions, not
    // from one string.
    for (const QChar ch : typed)
        t->InsertText(t->get_Length(), wide(QString(ch)).c_str(), 0);
    const qint64 after = saveChecked(doc.get(), path("typed.pdf"));
    const qint64 growth = after - before;
    qInfo("file grew by %lld bytes for 20 characters (font file %lld bytes)", growth, face.size());
    // DejaVu Sans as a whole takes hundreds of kilobytes, so a growth below 16000 bytes is
    // possible only with a subset. A growth of zero or less would mean that the text was not
    // written.
    QVERIFY2(growth > 0 && growth < 16000, qPrintable(QString::number(growth)));

    // Saving again after more typing still holds every glyph used.
    t->InsertText(t->get_Length(), L" \u00e9z", 0);
    saveChecked(doc.get(), path("typed2.pdf"));
    const QString full = typed + QStringLiteral(" \u00e9z");
    QCOMPARE(text(t->get_Text()), full);

    for (const char* file : {"typed.pdf", "typed2.pdf"}) {
        Ref<SX::PDF::IDocument> back(open(m_dir.filePath(QLatin1String(file))));
        Ref<SX::PDF::IPage> p(back->get_Pages()->Item(0));
        Ref<SX::PDF::IFontList> list(p->GetFonts(63, false));
        Ref<SX::PDF::IFont> dejavu(fontNamed(list.get(), QStringLiteral("DejaVuSans")));
        QVERIFY(dejavu);
        QVERIFY(dejavu->get_Embedded());
        QVERIFY(dejavu->get_Subset());
        // The text reads back and draws: far more ink than "Hello" alone.
        SX::Content::IRichContent* content = p->GetRichContent(0);
        SX::Content::IRichObjectCollection* objects = content->get_Objects();
        QString all;
        // The bar after each object keeps the end of one text and the start of the next from
        // forming a match together. The typed text must therefore read back whole from a single
        // object.
        for (unsigned i = 0; i < objects->get_Count(); ++i)
            if (objects->Item(i)->get_RichType() == SX::rich_type_text)
                all += text(static_cast<SX::Content::IRichText*>(objects->Item(i))->get_Text()) + QLatin1Char('|');
        QVERIFY2(all.contains(file == QLatin1String("typed.pdf") ? typed : full), qPrintable(all));
        Ref<SX::PDF::IDocument> orig(open(blank));
        Ref<SX::PDF::IPage> op(orig->get_Pages()->Item(0));
        // Ink grows roughly with the square of the size. Seventeen visible characters at 14 points
        // make 17 * 196 = 3332 against 5 * 100 = 500 for "Hello", so even with uneven letters a
        // factor of three leaves ample room.
        QVERIFY2(darkPixels(p.get()) > darkPixels(op.get()) * 3,
                 qPrintable(QStringLiteral("%1 %2").arg(darkPixels(p.get())).arg(darkPixels(op.get()))));
    }
    // The open document still draws with the whole face.
    QVERIFY(darkPixels(page.get()) > 0);
}

void TestFonts::simpleSubstituteIsASubset()
{
    // A page in an embedded subset of DejaVu Sans whose widths stop at "o": later characters
    // of WinAnsi get a simple TrueType substitute of the same family.
    QFile face(QString::fromLatin1(kDejaVu));
    if (!face.open(QIODevice::ReadOnly))
        QSKIP("DejaVu Sans is not installed");
    const QByteArray program = face.readAll();
    QByteArray widths;
    // Codes 32 to 111 make 80 widths, as /FirstChar and /LastChar below say. The letters of
    // "Hello" all lie in that range. The characters typed later, from x at 120 to ü at 252, do
    // not, and that forces the substitute.
    for (int c = 32; c <= 111; ++c)
        widths += "600 ";
    const QString source = m_dir.filePath(QStringLiteral("subset.pdf"));
    QVERIFY(PdfBuild::write(source, PdfBuild::embeddedFontPage(
                                        program,
                                        "<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+DejaVuSans /FirstChar 32"
                                        " /LastChar 111 /Widths [" + widths + "] /Encoding /WinAnsiEncoding"
                                        " /FontDescriptor DESCRIPTOR >>",
                                        "BT /F1 10 Tf 10 60 Td (Hello) Tj ET")));
    // Both written whole, so that only the font makes the difference.
    qputenv("PDFCORE_TEST_SAVE_WHOLE", "1");
    // Clears the variable on every way out, including a failed check, so that later tests save in
    // the usual way.
    struct Unset {
        ~Unset() { qunsetenv("PDFCORE_TEST_SAVE_WHOLE"); }
    } unset;
    qint64 before = 0;
    {
        Ref<SX::PDF::IDocument> plain(open(source));
        before = saveChecked(plain.get(), path("subset-plain.pdf"));
    }

    Ref<SX::PDF::IDocument> doc(open(source));
    Ref<SX::PDF::IPage> page(doc->get_Pages()->Item(0));
    auto* t = static_cast<SX::Content::IRichText*>(page->GetRichContent(0)->get_Objects()->Item(0));
    // Position 5 is the end of "Hello", so the old font's characters stay together in front and
    // the substitute's follow.
    t->InsertText(5, L"zyx~\u00fc", 0);
    const qint64 growth = saveChecked(doc.get(), path("subset-typed.pdf")) - before;
    qInfo("file grew by %lld bytes for a simple substitute showing 5 characters", growth);
    QVERIFY2(growth > 0 && growth < 16000, qPrintable(QString::number(growth)));

    Ref<SX::PDF::IDocument> back(open(m_dir.filePath(QStringLiteral("subset-typed.pdf"))));
    Ref<SX::PDF::IPage> p(back->get_Pages()->Item(0));
    Ref<SX::PDF::IFontList> list(p->GetFonts(63, false));
    // The page's own font and its substitute. Both are called DejaVuSans once the prefix is gone,
    // so the loop tells them apart by the raw /BaseFont, where the page's font keeps the prefix
    // ABCDEF.
    QCOMPARE(list->get_Count(), 2u);
    for (unsigned i = 0; i < 2; ++i) {
        Ref<SX::PDF::IFont> f(list->Item(i));
        QCOMPARE(text(f->get_PSName()), QStringLiteral("DejaVuSans"));
        QVERIFY(f->get_Embedded() && f->get_Subset());
        if (text(f->GetNameEntry("BaseFont")) != QLatin1String("ABCDEF+DejaVuSans"))
            QCOMPARE(f->get_FontType(), int(SX::FontTypeTrueType));
    }
    auto* readBack = static_cast<SX::Content::IRichText*>(p->GetRichContent(0)->get_Objects()->Item(0));
    QCOMPARE(text(readBack->get_Text()), QStringLiteral("Hellozyx~\u00fc"));
    Ref<SX::PDF::IDocument> orig(open(source));
    Ref<SX::PDF::IPage> op(orig->get_Pages()->Item(0));
    // Ten characters stand where five stood, so the ink should about double, and half as much
    // again is enough to pass. With 400 dark pixels before, the new page needs more than 600.
    // Glyphs missing from the substitute would leave the count near the old one.
    QVERIFY2(darkPixels(p.get()) > darkPixels(op.get()) * 3 / 2,
             qPrintable(QStringLiteral("%1 %2").arg(darkPixels(p.get())).arg(darkPixels(op.get()))));
}

void TestFonts::typedCjkTextEmbedsASubsetOfOneFace()
{
    // Text set in an installed CJK face of a collection: the file gets a subset of that one face,
    // not the built-in CJK font left unembedded, nor the whole collection.
    const QFileInfo collection(QStringLiteral("/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc"));
    if (!collection.exists())
        QSKIP("Noto Sans CJK is not installed");
    Ref<SX::PDF::IDocument> doc;
    Ref<SX::PDF::IPage> page;
    // Declared after doc and page, so it is released before them.
    Ref<SX::Content::IRichText> t(textOnBlankPage("cjk-blank.pdf", doc, page));
    QVERIFY(t);
    const double size = 14;
    t->get_DefaultStyle()->SetFont(L"Noto Sans CJK JP", &size, 400, false, 5);
    // Six characters that each fit in one QChar, so the loop below never splits a character into
    // halves.
    const QString typed = QStringLiteral("\u65e5\u672c\u8a9e\u306e\u6587\u7ae0");
    for (const QChar ch : typed)
        t->InsertText(t->get_Length(), wide(QString(ch)).c_str(), 0);
    // Every character stays in the chosen face.
    for (unsigned i = 0; i < t->get_Length(); ++i)
        QCOMPARE(text(t->GetStyle(i)->get_FontName()), QStringLiteral("NotoSansCJKjp-Regular"));
    const qint64 written = saveChecked(doc.get(), path("cjk-typed.pdf"));
    qInfo("a page of %d CJK characters in one face of the collection: %lld bytes", int(typed.size()), written);
    // This limit only rules out the whole collection, which takes many megabytes. That the face
    // was really cut down is shown by get_Subset on the file read back below.
    QVERIFY2(written < 1000000, qPrintable(QString::number(written)));

    Ref<SX::PDF::IDocument> back(open(m_dir.filePath(QStringLiteral("cjk-typed.pdf"))));
    Ref<SX::PDF::IPage> p(back->get_Pages()->Item(0));
    Ref<SX::PDF::IFontList> list(p->GetFonts(63, false));
    Ref<SX::PDF::IFont> face(fontNamed(list.get(), QStringLiteral("NotoSansCJKjp-Regular")));
    QVERIFY(face);
    QVERIFY(face->get_Embedded());
    QVERIFY(face->get_Subset());
    // The Noto CJK faces have CFF outlines, so the composite font is of the Type 1 kind and not,
    // like Arial's, of the TrueType kind.
    QCOMPARE(face->get_FontType(), int(SX::FontType0_Type1));
    SX::Content::IRichObjectCollection* objects = p->GetRichContent(0)->get_Objects();
    QString all;
    // The pieces are joined without a separator, as the typed line may come back as several
    // objects. Only their order and their characters matter here.
    for (unsigned i = 0; i < objects->get_Count(); ++i)
        if (objects->Item(i)->get_RichType() == SX::rich_type_text)
            all += text(static_cast<SX::Content::IRichText*>(objects->Item(i))->get_Text());
    QCOMPARE(all, typed);
    QVERIFY(darkPixels(p.get()) > 50);
}

// Text typed in the default standard face: a reference until a save embeds the page's fonts, then
// a subset that holds every glyph typed, also those typed after that save.
void TestFonts::typedStandardTextIsASubset()
{
    for (const char* tool : {"pdffonts", "mutool"})
        if (!haveTool(QLatin1String(tool)))
            QSKIP("poppler-utils or mutool missing");
    Ref<SX::PDF::IDocument> doc;
    Ref<SX::PDF::IPage> page;
    Ref<SX::Content::IRichText> t(textOnBlankPage("std-blank.pdf", doc, page));
    QVERIFY(t);
    t->InsertText(0, L"Quiz", 0);
    // No font was set on this text, so this is the face that typing starts with.
    QCOMPARE(text(t->GetStyle(0)->get_FontName()), QStringLiteral("Helvetica"));
    auto fontsOf = [&](const QString& file) { return QString::fromLatin1(run(QStringLiteral("pdffonts"), {file})); };
    const QString plain = path("std-plain.pdf");
    saveChecked(doc.get(), plain);
    // The space after "Type 1" excludes Type 1C, and a name at the start of the line excludes a
    // subset prefix. Together with the two no columns this describes a mere reference to a
    // standard font. The dot does not match a line break, so all parts must be in one line.
    QVERIFY2(QRegularExpression(QStringLiteral("\\nHelvetica +Type 1 .* no  no ")).match(fontsOf(plain)).hasMatch(),
             qPrintable(fontsOf(plain)));
    // Asks for a new list each time, so that fonts which came to the page since the last save are
    // marked too, and then saves.
    auto markAndSave = [&](const QString& file) {
        Ref<SX::PDF::IFontList> list(page->GetFonts(63, false));
        for (unsigned i = 0; i < list->get_Count(); ++i) {
            Ref<SX::PDF::IFont> f(list->Item(i));
            f->Embed(0, 0);
        }
        saveChecked(doc.get(), file);
    };
    const QString first = path("std-first.pdf"), second = path("std-second.pdf");
    markAndSave(first);
    // Of these letters only the u was in "Quiz". The second save must therefore add j, m, p and s
    // to the font, although the first save has already written a subset of it.
    t->InsertText(t->get_Length(), L" jumps", 0);
    markAndSave(second);
    for (const QString& file : {first, second}) {
        const QString fonts = fontsOf(file);
        // The page's own Helvetica (the glyphs its encoding reaches) and the typed one.
        QCOMPARE(fonts.count(QRegularExpression(QStringLiteral("\\n[A-Z]{6}\\+Helvetica +Type 1C .* yes yes "))), 2);
        QVERIFY2(!fonts.contains(QLatin1String(" no  no ")), qPrintable(fonts));
    }
    // Every typed glyph is drawn from the second file's subset: as much ink as the open document.
    Ref<SX::PDF::IDocument> back(open(second));
    Ref<SX::PDF::IPage> p(back->get_Pages()->Item(0));
    // Compares the saved page with the open document, which draws the same text. A glyph left out
    // of the subset would show as missing ink.
    const int fromFile = darkPixels(p.get()), shown = darkPixels(page.get());
    // The two counts may differ by a twentieth: with 200 dark pixels shown, by at most 10. The
    // lower limit of 50 keeps two empty pages from passing as equal.
    QVERIFY2(shown > 50 && std::abs(fromFile - shown) <= shown / 20,
             qPrintable(QStringLiteral("%1 %2").arg(fromFile).arg(shown)));
}

// A page's simple font without a program, drawn with an installed face: a save that embeds the
// page's fonts writes the glyphs its encoding reaches, not the whole face.
void TestFonts::markedInstalledFaceIsASubset()
{
    if (!haveTool(QStringLiteral("pdffonts")))
        QSKIP("poppler-utils missing");
    // The fixture's Arial serves only to ask whether the name leads to an installed face. It is a
    // Type 0 font there, so the test itself builds another file with a simple TrueType font of
    // that name.
    Ref<SX::PDF::IDocument> probe(open(m_fixture));
    {
        Ref<SX::PDF::IFontList> list(probe->GetFonts(63, true));
        Ref<SX::PDF::IFont> arial(fontNamed(list.get(), QStringLiteral("Arial")));
        if (!arial || text(arial->GetLocalName()).isEmpty())
            QSKIP("no installed face for Arial");
    }
    const QString source = path("truetype.pdf");
    // The font gets neither a descriptor nor a program nor widths, so both the glyphs on screen
    // and those written at the save must come from the installed face.
    PdfBuild::Builder b;
    const int catalog = b.reserve();
    const int tree = b.reserve();
    const int font = b.add("<< /Type /Font /Subtype /TrueType /BaseFont /Arial /Encoding /WinAnsiEncoding >>");
    const int content = b.addStream(QByteArray(), "BT /F1 24 Tf 10 40 Td (Hello) Tj ET");
    const int page = b.add("<< /Type /Page /Parent " + ref(tree) + " /MediaBox [0 0 300 100] /Contents " + ref(content) +
                           " /Resources << /Font << /F1 " + ref(font) + " >> >> >>");
    b.set(tree, "<< /Type /Pages /Kids [" + ref(page) + "] /Count 1 >>");
    b.set(catalog, "<< /Type /Catalog /Pages " + ref(tree) + " >>");
    QVERIFY(PdfBuild::write(source, b.build(catalog)));
    Ref<SX::PDF::IDocument> doc(open(source));
    Ref<SX::PDF::IPage> p(doc->get_Pages()->Item(0));
    {
        // The list and the font are released at the end of this block, and the mark must last in
        // the document until the save.
        Ref<SX::PDF::IFontList> list(p->GetFonts(63, false));
        Ref<SX::PDF::IFont> arial(fontNamed(list.get(), QStringLiteral("Arial")));
        QVERIFY(arial);
        arial->Embed(0, 0);
    }
    const QString out = path("truetype-embedded.pdf");
    const qint64 size = saveChecked(doc.get(), out);
    qInfo("the page with its font embedded: %lld bytes", size);
    // Printed above and limited here, because writing the complete face would show first in the
    // size of the file.
    QVERIFY2(size < 100000, qPrintable(QString::number(size)));
    const QString fonts = QString::fromLatin1(run(QStringLiteral("pdffonts"), {out}));
    QVERIFY2(QRegularExpression(QStringLiteral("\\n[A-Z]{6}\\+Arial +TrueType +WinAnsi +yes yes ")).match(fonts).hasMatch(),
             qPrintable(fonts));
    Ref<SX::PDF::IDocument> back(open(out));
    Ref<SX::PDF::IPage> bp(back->get_Pages()->Item(0));
    const int fromFile = darkPixels(bp.get()), shown = darkPixels(p.get());
    // Allows a tenth, twice the margin of the standard face test: with 200 dark pixels shown, a
    // difference of up to 20.
    QVERIFY2(shown > 50 && std::abs(fromFile - shown) <= shown / 10,
             qPrintable(QStringLiteral("%1 %2").arg(fromFile).arg(shown)));
}

// The fonts a free text's appearance adds go into the file as subsets of the glyphs its text uses:
// the standard face once a save embeds the page's fonts (a reference before), the same face for
// characters beyond WinAnsi, an installed CJK face for CJK text; text edited after a save gets
// its glyphs in the next one.
void TestFonts::freeTextFontsAreSubsets_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<QString>("fontName");
    QTest::addColumn<qint64>("maxGrowth");
    // The second text shares no letter with the first, so the save after the edit cannot pass with
    // the glyphs it already had.
    QTest::newRow("standard") << QStringLiteral("Hello") << QStringLiteral("Wqz") << QStringLiteral("Helvetica")
                              << qint64(20000);
    // Ł, ź, ć and ę are not in WinAnsi, but ó and d are, so the first text mixes characters from
    // both sides of that border and must still read back as one.
    QTest::newRow("beyond WinAnsi") << QStringLiteral("\u0141\u00f3d\u017a") << QStringLiteral("\u0107\u0119")
                                    << QStringLiteral("Helvetica") << qint64(24000);
    QTest::newRow("CJK") << QStringLiteral("\u4f60\u597d") << QStringLiteral("\u4e16\u754c")
                         << QStringLiteral("NotoSansCJKsc-Regular") << qint64(40000);
}

void TestFonts::freeTextFontsAreSubsets()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(QString, fontName);
    QFETCH(qint64, maxGrowth);
    for (const char* tool : {"pdffonts", "pdftotext"})
        if (!haveTool(QLatin1String(tool)))
            QSKIP("poppler-utils missing");
    // Only the CJK row needs this file; the two Helvetica rows run without it.
    if (fontName.startsWith(QLatin1String("Noto")) &&
        !QFileInfo::exists(QStringLiteral("/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc")))
        QSKIP("Noto Sans CJK is not installed");
    const QString blank = path("ft-blank.pdf");
    PdfBuild::Page pg;
    pg.content = "BT /F1 10 Tf 10 80 Td (Page) Tj ET";
    pg.mediaBox = "0 0 300 100";
    QVERIFY(PdfBuild::write(blank, PdfBuild::document({pg})));
    Ref<SX::PDF::IDocument> doc(open(blank));
    // The size of the unchanged page, saved before the annotation exists. The growth measured
    // later covers the annotation, its appearance and the fonts, including the page's own
    // Helvetica, which is marked along with the rest.
    const qint64 before = saveChecked(doc.get(), path("ft-plain.pdf"));
    Ref<SX::PDF::IPage> page(doc->get_Pages()->Item(0));
    Ref<SX::PDF::IAnnot> a(page->get_Annots()->Insert(SX::PDF::annot_type_freetext, 0));
    a->set_Rect({10, 10, 200, 40});
    a->set_Description(wide(first).c_str());
    const QString unmarked = path("ft-unmarked.pdf");
    // This save must come before the fonts are marked: a mark stays for later saves, and the loop
    // below accepts plain references in this file only.
    saveChecked(doc.get(), unmarked);
    // As a save of the program does: the fonts of the changed page are marked first.
    auto markPageFonts = [&] {
        // The flag has to be true here, as the fonts of a free text are found through its
        // annotation and not in the page's content.
        Ref<SX::PDF::IFontList> list(page->GetFonts(63, true));
        for (unsigned i = 0; i < list->get_Count(); ++i) {
            Ref<SX::PDF::IFont> f(list->Item(i));
            f->Embed(0, 0);
        }
    };
    markPageFonts();
    const QString marked = path("ft-marked.pdf");
    const qint64 growth = saveChecked(doc.get(), marked) - before;
    qInfo("one free text added %lld bytes", growth);
    QVERIFY2(growth > 0 && growth <= maxGrowth, qPrintable(QString::number(growth)));
    // The new text replaces the old one. The fonts are then listed and marked again, so that one
    // which came in with the edit is not left out.
    a->set_Description(wide(second).c_str());
    markPageFonts();
    const QString edited = path("ft-edited.pdf");
    saveChecked(doc.get(), edited);

    const QRegularExpression subsetName(QStringLiteral("^[A-Z]{6}\\+"));
    for (const QString& file : {unmarked, marked, edited}) {
        // The first two lines that pdffonts prints are the column titles and the dashes, so the
        // fonts start at index 2.
        const QStringList lines = QString::fromLatin1(run(QStringLiteral("pdffonts"), {file})).split(QLatin1Char('\n'));
        bool seen = false;
        for (const QString& line : lines.mid(2)) {
            if (line.trimmed().isEmpty())
                continue;
            const QString name = line.section(QLatin1Char(' '), 0, 0);
            // Works on a copy because remove() changes the string it is called on, and the full
            // name is still needed for the checks below. The flag stays set once a font matches,
            // as the page's other fonts may follow in later lines.
            seen = seen || QString(name).remove(subsetName) == fontName;
            // Standard fonts may stay references until marked; every other font is a subset.
            const bool reference = file == unmarked && !subsetName.match(name).hasMatch() &&
                                   line.contains(QLatin1String(" no  no "));
            QVERIFY2(reference || (subsetName.match(name).hasMatch() && line.contains(QLatin1String(" yes yes "))),
                     qPrintable(file + QLatin1Char('\n') + lines.join(QLatin1Char('\n'))));
        }
        QVERIFY2(seen, qPrintable(lines.join(QLatin1Char('\n'))));
        // The dash sends the text to standard output. Reading it with a separate tool also checks
        // that the codes in the file lead back to characters, which the drawn page alone would not
        // show.
        const QString text = QString::fromUtf8(run(QStringLiteral("pdftotext"), {file, QStringLiteral("-")}));
        QVERIFY2(text.contains(file == edited ? second : first), qPrintable(text));
    }
    // The file draws the text from its subsets.
    Ref<SX::PDF::IDocument> back(open(edited));
    Ref<SX::PDF::IPage> p(back->get_Pages()->Item(0));
    Ref<SX::PDF::IDocument> orig(open(blank));
    Ref<SX::PDF::IPage> op(orig->get_Pages()->Item(0));
    // The blank page already shows "Page", so only the ink beyond it counts. More than 20 extra
    // dark pixels prove that the free text is drawn from the file just written.
    QVERIFY2(darkPixels(p.get()) > darkPixels(op.get()) + 20,
             qPrintable(QStringLiteral("%1 %2").arg(darkPixels(p.get())).arg(darkPixels(op.get()))));
}

// Every thread shares the standard fonts, and MuPDF fills their tables of glyph boxes and glyph ids
// on first use without a lock: left to first use, two threads drawing form fields at once could
// each make one run of a table (one copy lost) or read a glyph id not yet filled in.
void TestFonts::standardFontTablesMadeAtStart()
{
#ifdef PDFCORE_TEST_HOOKS
    // Creates the engine if no earlier test has done so, since the hook looks at tables that are
    // to be filled when it starts. This makes the test work when it is run alone.
    QVERIFY(root());
    QCOMPARE(pdfcoreTestStandardFontTables(), 0);
#else
    QSKIP("needs the engine's test hooks");
#endif
}

QTEST_GUILESS_MAIN(TestFonts)
#include "tst_fonts.moc"
