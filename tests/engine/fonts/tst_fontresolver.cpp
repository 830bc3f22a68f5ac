// The engine's font resolver as IAppSettings answers it, and registered substitutions reaching
// the pages that name those fonts.

#include "enginetest.h"

#include "../../support/pdfbuild.h"

#include <QTemporaryDir>

using namespace EngineTest;
using PdfBuild::ref;

namespace {

// One page drawing a line of text in a non-embedded TrueType font of that name.
QByteArray namedFontPage(const QByteArray& fontName)
{
    // Catalog and page tree are reserved first because the page names its parent before the tree
    // can list the page. The name goes into the PDF source as given, so a "#CE" in it is read as
    // one escaped byte. The descriptor has no font file, so what is drawn depends on the font the
    // engine finds.
    PdfBuild::Builder b;
    const int catalog = b.reserve();
    const int tree = b.reserve();
    const int desc = b.add("<< /Type /FontDescriptor /FontName /" + fontName +
                           " /Flags 32 /FontBBox [0 0 1000 1000] /ItalicAngle 0 /Ascent 800 /Descent -200"
                           " /CapHeight 700 /StemV 80 >>");
    const int font = b.add("<< /Type /Font /Subtype /TrueType /BaseFont /" + fontName +
                           " /Encoding /WinAnsiEncoding /FontDescriptor " + ref(desc) + " >>");
    const int content = b.addStream(QByteArray(), "BT /F1 28 Tf 8 20 Td (Wig gle 1lI) Tj ET");
    const int page = b.add("<< /Type /Page /Parent " + ref(tree) + " /MediaBox [0 0 240 60] /Contents " +
                           ref(content) + " /Resources << /Font << /F1 " + ref(font) + " >> >> >>");
    b.set(tree, "<< /Type /Pages /Kids [" + ref(page) + "] /Count 1 >>");
    b.set(catalog, "<< /Type /Catalog /Pages " + ref(tree) + " >>");
    return b.build(catalog);
}

QImage render(const QString& path)
{
    Ref<SX::PDF::IDocument> doc(open(path));
    Ref<SX::PDF::IPage> page(doc->get_Pages()->Item(0));
    Ref<SX::Graphics::IBitmapData> bmp(page->CopyToBitmap(rgb(255, 255, 255), scaleMatrix(page.get(), 1.0), 0, 0));
    const QImage image(bmp->get_Bits(), int(bmp->get_Width()), int(bmp->get_Height()), int(bmp->get_Stride()),
                       QImage::Format_ARGB32);
    // The image above only points at the bitmap's memory, which is released on return, so the
    // pixels are copied out first.
    return image.copy();
}

// Restores the font options a test changed.
struct OptionsGuard {
    // The old options are saved by the initializer before the body changes them. The destructor
    // also runs when a failed check returns early from the test.
    OptionsGuard(unsigned options) : saved(root()->get_AppSettings()->get_FontOptions())
    {
        root()->get_AppSettings()->set_FontOptions(options);
    }
    ~OptionsGuard() { root()->get_AppSettings()->set_FontOptions(saved); }
    unsigned saved;
};

} // namespace

// Registered substitutions are not removed by these tests, so they live on in the shared root for
// the slots that follow. Qt Test runs the slots in the order declared here, which makes that order
// part of the test.
class TestFontResolver : public QObject {
    Q_OBJECT

private slots:
    void systemFontAnswers_data();
    void systemFontAnswers();
    void substitutionComesFirst();
    void substitutedFontDrawsWithItsSubstitute();
    void fontNamesDecodeByTheCodePage_data();
    void fontNamesDecodeByTheCodePage();
    // Last: it registers a substitution for a standard name.
    void standardFontKeepsItsFaceUntilSubstituted();

private:
    QTemporaryDir m_dir;
};

void TestFontResolver::systemFontAnswers_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("family");   // empty: unknown
    QTest::addColumn<int>("weight");
    QTest::addColumn<int>("style");
    QTest::addColumn<int>("stretch");

    // In these rows style 2 is italic and 0 upright, stretch 5 is normal and 4 condensed. The
    // expected families rely on the fonts installed on the machine, and no row is skipped when one
    // is missing.
    QTest::newRow("installed PostScript name") << "DejaVuSans-Bold" << "DejaVu Sans" << 700 << 0 << 5;
    QTest::newRow("installed italic face") << "LiberationSerif-Italic" << "Liberation Serif" << 400 << 2 << 5;
    QTest::newRow("installed condensed face") << "DejaVuSansCondensed" << "DejaVu Sans" << 400 << 0 << 4;
    // The six capitals and the plus sign must be dropped before the lookup.
    QTest::newRow("subset prefix") << "ABCDEF+DejaVuSansMono" << "DejaVu Sans Mono" << 400 << 0 << 5;
    QTest::newRow("standard name") << "Helvetica" << "Liberation Sans" << 400 << 0 << 5;
    QTest::newRow("standard bold") << "Times-Bold" << "Liberation Serif" << 700 << 0 << 5;
    QTest::newRow("standard oblique, an italic face") << "Helvetica-Oblique" << "Liberation Sans" << 400 << 2 << 5;
    QTest::newRow("alias with style") << "Arial,Bold" << "Arial" << 700 << 0 << 5;
    QTest::newRow("glued style form") << "TimesNewRomanBoldItalic" << "Times New Roman" << 700 << 2 << 5;
    // The three zeros are not compared: an empty family ends the test after the check that nothing
    // was written.
    QTest::newRow("unknown") << "ZzNoSuchFontAnywhere" << QString() << 0 << 0 << 0;
}

void TestFontResolver::systemFontAnswers()
{
    QFETCH(QString, name);
    QFETCH(QString, family);
    QFETCH(int, weight);
    QFETCH(int, style);
    QFETCH(int, stretch);

    // These start values occur in no row, so an output that was not written, or was written
    // without need, shows up.
    int w = 11, s = 12, st = 13;
    const wchar_t* answer = root()->get_AppSettings()->GetSystemFont(wide(name).c_str(), &w, &s, &st);
    if (family.isEmpty()) {
        QVERIFY(!answer);
        // Left as passed.
        QCOMPARE(w, 11);
        QCOMPARE(s, 12);
        QCOMPARE(st, 13);
        return;
    }
    QVERIFY(answer);
    QCOMPARE(QString::fromWCharArray(answer), family);
    QCOMPARE(w, weight);
    QCOMPARE(s, style);
    QCOMPARE(st, stretch);
    // The answer stays valid: the same text for the whole run.
    int w2 = 400, s2 = 0, st2 = 5;
    // Compares the two addresses, not the characters, so a second buffer with equal text would
    // fail too.
    QCOMPARE(root()->get_AppSettings()->GetSystemFont(wide(name).c_str(), &w2, &s2, &st2), answer);
}

void TestFontResolver::substitutionComesFirst()
{
    SX::IAppSettings* settings = root()->get_AppSettings();
    // An installed PostScript name answers what was registered for it.
    settings->AddSystemFontSubst(L"DejaVuSerif", L"Liberation Mono", 700, 2, 5);
    // Asks for regular and upright, and must get back the registered 700 and 2.
    int w = 400, s = 0, st = 5;
    QCOMPARE(QString::fromWCharArray(settings->GetSystemFont(L"DejaVuSerif", &w, &s, &st)),
             QStringLiteral("Liberation Mono"));
    QCOMPARE(w, 700);
    QCOMPARE(s, 2);
}

void TestFontResolver::fontNamesDecodeByTheCodePage_data()
{
    QTest::addColumn<QByteArray>("pdfName"); // as written in the file
    QTest::addColumn<int>("codePage");
    QTest::addColumn<QString>("text");

    // A Chinese family in code page 936: one Windows-1252 character per byte.
    QTest::newRow("legacy bytes, 1252") << QByteArray("#CE#A2#C8#ED#D1#C5#BA#DA") << 1252
                                        << QStringLiteral("\u00CE\u00A2\u00C8\u00ED\u00D1\u00C5\u00BA\u00DA");
    // A Japanese family in code page 932: 0x81 is undefined in Windows-1252.
    QTest::newRow("undefined byte, 1252") << QByteArray("#83#81#83C#83#8A#83I") << 1252
                                          << QStringLiteral("\u0192?\u0192C\u0192\u0160\u0192I");
    // The same three bytes give three characters in 1252 but one in 65001: E5 AE 8B is the UTF-8
    // form of U+5B8B.
    QTest::newRow("utf-8 bytes, 1252") << QByteArray("#E5#AE#8B") << 1252 << QStringLiteral("\u00E5\u00AE\u2039");
    QTest::newRow("utf-8 bytes, 65001") << QByteArray("#E5#AE#8B") << 65001 << QStringLiteral("\u5B8B");
    // B9 cannot start a UTF-8 sequence, so the expected text falls back to one character per byte.
    QTest::newRow("no utf-8, 65001") << QByteArray("#B9#D9#C5#C1") << 65001
                                     << QStringLiteral("\u00B9\u00D9\u00C5\u00C1");
}

void TestFontResolver::fontNamesDecodeByTheCodePage()
{
    QFETCH(QByteArray, pdfName);
    QFETCH(int, codePage);
    QFETCH(QString, text);

    QVERIFY(m_dir.isValid());
    // The row's name makes the file name, so each row opens a file of its own.
    const QString path = m_dir.filePath(QString::fromLatin1(QTest::currentDataTag()) + QStringLiteral(".pdf"));
    QVERIFY(PdfBuild::write(path, namedFontPage(pdfName)));
    SX::IAppSettings* settings = root()->get_AppSettings();
    settings->set_FamilyNameCodePage(static_cast<unsigned short>(codePage));
    // Puts 1252 back even when a check below returns early, as the other tests expect that code
    // page.
    struct Restore {
        ~Restore() { root()->get_AppSettings()->set_FamilyNameCodePage(1252); }
    } restore;

    // The program teaches the engine the decoded name; the document's font must find it.
    settings->AddSystemFontSubst(wide(text).c_str(), L"DejaVu Serif", 400, 0, 5);
    Ref<SX::PDF::IDocument> doc(open(path));
    Ref<SX::PDF::IFontList> list(doc->GetFonts(63, true));
    QCOMPARE(list->get_Count(), 1u);
    Ref<SX::PDF::IFont> font(list->Item(0));
    // The namespace is needed because the fetched variable text hides the function of that name.
    QCOMPARE(EngineTest::text(font->get_PSName()), text);
    QCOMPARE(EngineTest::text(font->GetLocalName()), QStringLiteral("DejaVu Serif"));
}

void TestFontResolver::substitutedFontDrawsWithItsSubstitute()
{
    QVERIFY(m_dir.isValid());
    const QString unknown = m_dir.filePath(QStringLiteral("unknown.pdf"));
    const QString direct = m_dir.filePath(QStringLiteral("direct.pdf"));
    QVERIFY(PdfBuild::write(unknown, namedFontPage("ZzPageFace")));
    QVERIFY(PdfBuild::write(direct, namedFontPage("DejaVuSansMono-Bold")));

    OptionsGuard options(0x20);
    const QImage before = render(unknown);
    const QImage target = render(direct);
    // If both names drew the same image already, the comparisons after the substitution would
    // prove nothing.
    QVERIFY(before != target);

    root()->get_AppSettings()->AddSystemFontSubst(L"ZzPageFace", L"DejaVu Sans Mono", 700, 0, 5);
    // render() opens the file anew, so the substitution is looked up by a fresh document and not
    // by one that has already chosen its font.
    const QImage after = render(unknown);
    QVERIFY(after != before);
    QCOMPARE(after, target);

    // Without system fonts the built-in faces draw, whatever is registered.
    root()->get_AppSettings()->set_FontOptions(0);
    QVERIFY(render(unknown) != target);
}

void TestFontResolver::standardFontKeepsItsFaceUntilSubstituted()
{
    const QString standard = m_dir.filePath(QStringLiteral("standard.pdf"));
    const QString direct = m_dir.filePath(QStringLiteral("direct2.pdf"));
    QVERIFY(PdfBuild::write(standard, namedFontPage("Times-Roman")));
    QVERIFY(PdfBuild::write(direct, namedFontPage("DejaVuSansMono-Bold")));

    root()->get_AppSettings()->set_FontOptions(0);
    // The first image is drawn with the options at 0, the second with 0x20. They must match:
    // allowing installed fonts is not enough to replace the face of a standard name, although
    // GetSystemFont does answer such names with an installed family.
    const QImage builtin = render(standard);
    OptionsGuard options(0x20);
    QCOMPARE(render(standard), builtin);

    root()->get_AppSettings()->AddSystemFontSubst(L"Times-Roman", L"DejaVu Sans Mono", 700, 0, 5);
    // Only an explicit registration changes the face, and then the page must match one that names
    // the substitute itself.
    QCOMPARE(render(standard), render(direct));
}

QTEST_GUILESS_MAIN(TestFontResolver)
#include "tst_fontresolver.moc"
