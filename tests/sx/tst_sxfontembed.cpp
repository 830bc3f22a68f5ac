// Font lists of pages and documents through the bridge, marking them for embedding, the engine's
// font data the catalogue relies on, and catalogue entries in the engine's text styles.

#include "sx/sxconvert.h"
#include "sxenginefixture.h"
#include "sx/sxfontlists.h"
#include "sx/sxfontshelper.h"
#include "sx/sxglobal.h"

#include "../support/logcapture.h"

#include <sx/sxcontent.h>
#include <sx/sxxhtml.h>

#include <QtTest>

using PdfBuild::ref;

namespace {

// Page 1 has no resources; page 2 a Type 3 font and a font named natively in a legacy CJK code
// page; page 3 Helvetica, and Symbol in its annotation's appearance.
QByteArray fixture()
{
    PdfBuild::Builder b;
    // Catalog and page tree get their numbers first because the pages name the tree as parent
    // before its list of kids is known; set() fills them in at the end.
    const int catalog = b.reserve();
    const int tree = b.reserve();
    const int c1 = b.addStream(QByteArray(), "0 0 m 10 10 l S");
    const int page1 = b.add("<< /Type /Page /Parent " + ref(tree) + " /MediaBox [0 0 100 40] /Contents " + ref(c1) + " >>");
    const int glyph = b.addStream(QByteArray(), "0 0 d0 0 0 1 1 re f");
    // Has a Name but no BaseFont, so its name can only come from the Name entry. The single glyph
    // sits at code 97, the "a" that the page shows.
    const int stars = b.add("<< /Type /Font /Subtype /Type3 /Name /Stars /FontBBox [0 0 1 1] /FontMatrix [1 0 0 1 0 0]"
                            " /CharProcs << /a " + ref(glyph) + " >> /Encoding << /Type /Encoding /Differences [97 /a] >>"
                            " /FirstChar 97 /LastChar 97 /Widths [1] >>");
    // Each # escape in a PDF name stands for one byte, so the name is four bytes long and is later
    // expected as four characters.
    const int batang = b.add("<< /Type /Font /Subtype /TrueType /BaseFont /#B9#D9#C5#C1 /Encoding /WinAnsiEncoding >>");
    const int c2 = b.addStream(QByteArray(), "BT /T 10 Tf (a) Tj /K 10 Tf (a) Tj ET");
    const int page2 = b.add("<< /Type /Page /Parent " + ref(tree) + " /MediaBox [0 0 100 40] /Contents " + ref(c2) +
                            " /Resources << /Font << /T " + ref(stars) + " /K " + ref(batang) + " >> >> >>");
    const int helv = b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    const int symbol = b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Symbol >>");
    // Symbol is listed only in the resources of this appearance stream, so a listing that leaves
    // out annotations must not find it.
    const int ap = b.addStream(" /Type /XObject /Subtype /Form /BBox [0 0 20 20] /Resources << /Font << /S " +
                                   ref(symbol) + " >> >>",
                               "BT /S 10 Tf (a) Tj ET");
    // Reserved because page and annotation refer to each other: the annotation names its page, and
    // the page lists the annotation.
    const int page3 = b.reserve();
    const int annot = b.add("<< /Type /Annot /Subtype /Square /Rect [10 10 30 30] /P " + ref(page3) + " /AP << /N " +
                            ref(ap) + " >> >>");
    const int c3 = b.addStream(QByteArray(), "BT /F1 10 Tf 5 5 Td (Hello) Tj ET");
    b.set(page3, "<< /Type /Page /Parent " + ref(tree) + " /MediaBox [0 0 100 40] /Contents " + ref(c3) +
                     " /Resources << /Font << /F1 " + ref(helv) + " >> >> /Annots [" + ref(annot) + "] >>");
    b.set(tree, "<< /Type /Pages /Kids [" + ref(page1) + " " + ref(page2) + " " + ref(page3) + "] /Count 3 >>");
    b.set(catalog, "<< /Type /Catalog /Pages " + ref(tree) + " >>");
    return b.build(catalog);
}

// Reads the names the fonts' own dictionaries give, sorted so that comparisons do not depend on
// the engine's listing order. The list stays with the caller and must not be null.
QStringList rawNames(SX::PDF::IFontList* list)
{
    QStringList names;
    for (unsigned i = 0; i < list->get_Count(); ++i) {
        // The holder takes over the reference that Item returns and drops it at the end of each
        // round.
        SX::ObjPtr<SX::PDF::IFont> font(list->Item(i));
        names << SX::FontsHelper::raw_PsName(font);
    }
    names.sort();
    return names;
}

} // namespace

// The tests share one document, opened once in initTestCase. A test that inserts objects into
// pages opens its own copy, so the font lists expected from the shared one stay valid.
class TestSxFontEmbed : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The order matters: the engine has to run before the catalogue is built and the document
        // opened. When a check fails here, Qt skips the test functions.
        QVERIFY(SxEngine::start());
        QVERIFY(SX::sdkFontsHelper());
        m_doc = SxEngine::open(m_dir, QStringLiteral("fonts.pdf"), fixture());
        QVERIFY(m_doc.get());
    }
    void cleanupTestCase()
    {
        // The document is let go while the engine is still loaded; after unload its release would
        // call into an engine that is gone.
        m_doc = nullptr;
        SX::unload();
    }

    void pageLists_data()
    {
        // A zero-based index, so 0 is what fixture() calls page 1.
        QTest::addColumn<int>("page");
        QTest::addColumn<bool>("withAnnots");
        QTest::addColumn<QStringList>("names"); // as the fonts' own dictionaries give them, sorted
        QTest::newRow("no resources") << 0 << true << QStringList();
        // The Type 3 font is named by "Name"; the CJK name keeps its bytes, one character each.
        QTest::newRow("Type 3 and a native CJK name")
            << 1 << false << QStringList{QStringLiteral("Stars"), QStringLiteral("\u00B9\u00D9\u00C5\u00C1")};
        QTest::newRow("content only") << 2 << false << QStringList{QStringLiteral("Helvetica")};
        QTest::newRow("with the annotation's appearance")
            << 2 << true << QStringList{QStringLiteral("Helvetica"), QStringLiteral("Symbol")};
    }
    void pageLists()
    {
        QFETCH(int, page);
        QFETCH(bool, withAnnots);
        QFETCH(QStringList, names);
        QStringList expected = names;
        expected.sort();
        SX::ObjPtr<SX::PDF::IPage> p(m_doc->get_Pages()->Item(unsigned(page)));
        // A marker: a successful call must leave the caller's error code alone, so it is compared
        // after the listing and again after the embedding.
        QString code = QStringLiteral("untouched");
        SX::ObjPtr<SX::PDF::IFontList> list = SX::Utils::getPageFonts(p, withAnnots, &code);
        QVERIFY(list); // an empty list, not a failure
        QCOMPARE(rawNames(list), expected);
        QCOMPARE(code, QStringLiteral("untouched"));
        // Also true for the page without fonts, where there is nothing to embed.
        QVERIFY(SX::FontsHelper::embedFonts(p, withAnnots, 0, &code));
        QCOMPARE(code, QStringLiteral("untouched"));
    }

    void namesAndEntriesOfFonts()
    {
        const SX::FontsHelper& catalogue = *SX::sdkFontsHelper();
        SX::ObjPtr<SX::PDF::IFontList> all = SX::Utils::getDocFonts(m_doc, true);
        QVERIFY(all);
        // Stars, the CJK font, Helvetica and, because annotations are included, Symbol.
        QCOMPARE(all->get_Count(), 4u); // each font once
        for (unsigned i = 0; i < all->get_Count(); ++i) {
            SX::ObjPtr<SX::PDF::IFont> font(all->Item(i));
            const QString raw = SX::FontsHelper::raw_PsName(font);
            // The temporary holder in the next line takes over a reference and drops it when the
            // call is done. Without this AddRef the font would be released once too often, since
            // the outer holder drops its own too.
            font->AddRef();
            const SX::FontsHelper::FontInfo info = catalogue.fontInfoFromSxFont(SX::ObjPtr<SX::PDF::IFont>(font.get()));
            // The native name finds the catalogue's CJK face.
            const bool native = raw == QStringLiteral("\u00B9\u00D9\u00C5\u00C1");
            // Only the native name is translated; Stars, Helvetica and Symbol must come back
            // exactly as written in the file.
            QCOMPARE(info.psName, native ? QStringLiteral("Batang") : raw);
            // Helvetica stands for an installed sans face.
            if (raw == QLatin1String("Helvetica"))
                QVERIFY2(!info.localFamily.isEmpty(), qPrintable(info.toString()));
        }
        QVERIFY(SX::FontsHelper::raw_PsName(nullptr).isEmpty());
    }

    void nullPageAndDocument()
    {
        QVERIFY(!SX::Utils::getPageFonts(nullptr, true));
        QVERIFY(!SX::Utils::getDocFonts(nullptr, true));
        // No page means no fonts, which counts as success here, although the listing itself
        // answers null. A listing that fails on a real page makes embedFonts return false, as
        // failedListing shows.
        QVERIFY(SX::FontsHelper::embedFonts(nullptr, true, 0));
    }

    // A listing that fails is logged and fails the embedding with the engine's error.
    void failedListing()
    {
        SX::ObjPtr<SX::PDF::IPage> p(m_doc->get_Pages()->Item(2));
        qputenv("PDFCORE_TEST_FONT_LIST_FAIL", "1");
        LogCapture log;
        QString code;
        // Results are kept in locals and checked only after the variable is unset. QVERIFY returns
        // from the function on failure and would otherwise leave the listing broken for the tests
        // that follow.
        const bool listed = !SX::Utils::getPageFonts(p, false).isNull();
        const bool embedded = SX::FontsHelper::embedFonts(p, false, 0, &code);
        qunsetenv("PDFCORE_TEST_FONT_LIST_FAIL");
        QVERIFY(!listed);
        QVERIFY(!embedded);
        QCOMPARE(code, QStringLiteral("SxErrorOutOfMemory"));
        const QStringList logged = log.texts(QStringLiteral("sx"));
        // One line from the direct listing and one from the listing that embedFonts does itself.
        QCOMPARE(logged.size(), 2);
        QVERIFY2(logged.first().startsWith(QLatin1String("No available memory while saving page")),
                 qPrintable(logged.first()));
        // Listing works again afterwards.
        QVERIFY(SX::FontsHelper::embedFonts(p, false, 0));
    }

    void embeddingMarksTheFonts()
    {
        SX::ObjPtr<SX::PDF::IPage> p(m_doc->get_Pages()->Item(2));
        QVERIFY(SX::FontsHelper::embedFonts(p, true, 0));
        // Fetched anew with annotations included, as in the embedding call, so both Helvetica and
        // Symbol are checked.
        SX::ObjPtr<SX::PDF::IFontList> list = SX::Utils::getPageFonts(p, true);
        for (unsigned i = 0; i < list->get_Count(); ++i) {
            SX::ObjPtr<SX::PDF::IFont> font(list->Item(i));
            QVERIFY2(font->get_Embedded(), qPrintable(SX::FontsHelper::raw_PsName(font)));
        }
    }

    // The catalogue leaves "ArialMT" answered as Arial, and the substitution table shows what it taught.
    void arialMtAndTheSubstitutionTable()
    {
        // Passed by address, so the lookup can read them as the wanted face and write back what it
        // found; hence variables and not constants.
        int weight = 400, style = 0, stretch = 5;
        QCOMPARE(SX::fromWChars(SX::sdkAppSettings()->GetSystemFont(L"ArialMT", &weight, &style, &stretch)),
                 QStringLiteral("Arial"));
        const QVector<SX::FontsHelper::SysFontSubst> table = SX::sdkFontsHelper()->sysFontSubstitutions();
        QVERIFY(!table.isEmpty());
        QStringList names;
        for (const auto& entry : table)
            names << entry.name;
        QStringList sorted = names;
        std::sort(sorted.begin(), sorted.end());
        // The table must already be in name order: sorting a copy may not change anything.
        QCOMPARE(names, sorted);
        const auto arialBlack = std::find_if(table.begin(), table.end(),
                                             [](const auto& e) { return e.name == QLatin1String("ArialBlack"); });
        QVERIFY(arialBlack != table.end());
        QCOMPARE(arialBlack->family, QStringLiteral("Arial"));
        // The name alone carries the weight: "ArialBlack" leads to the family Arial with weight
        // 900, and style 0 and stretch 5 packed beside it.
        QCOMPARE(arialBlack->flags, SX::FontsHelper::FontFlags::pack(900, 0, 5));
    }

    // A page-content text and a free-text annotation's rich text take an entry and give it back.
    void entriesInTheEnginesStyles()
    {
        const SX::FontsHelper& catalogue = *SX::sdkFontsHelper();
        const SX::FontsHelper::FontInfo bold = catalogue.existingFontInfoFromDisplayName(QStringLiteral("DejaVu Sans"), true, false);
        const SX::FontsHelper::FontInfo condensed =
            catalogue.existingFontInfoFromDisplayName(QStringLiteral("DejaVu Sans Condensed"), false, false);
        // The checks need real installed faces; an entry without a local family has none behind
        // it, so the test is skipped rather than failed.
        if (bold.localFamily.isEmpty() || condensed.localFamily.isEmpty())
            QSKIP("DejaVu Sans is not installed");
        // This test inserts an annotation into page 0, so it works on its own document. The
        // different file name keeps fonts.pdf, which m_doc was opened from, untouched.
        SX::ObjPtr<SX::PDF::IDocument> doc(SxEngine::open(m_dir, QStringLiteral("styles.pdf"), fixture()));
        QVERIFY(doc);
        SX::ObjPtr<SX::PDF::IPage> page(doc->get_Pages()->Item(0));

        // Mirrored text: the size reads negative and is written back positive.
        SX::Content::IRichContent* content = page->GetRichContent(0);
        SX::ObjPtr<SX::Content::IRichText> text(content->get_ObjectFactory()->CreateText());
        SX::Content::ITextStyle* style = text->get_DefaultStyle();
        style->set_FontSize(-12);
        catalogue.applyFontInfo(bold, style);
        QCOMPARE(style->get_FontSize(), 12.0);
        // Reading the style back must lead to the same catalogue entry that was written.
        QCOMPARE(catalogue.fontInfoFromTextStyle(style).psName, bold.psName);
        // An entry the engine cannot use leaves the style as it was.
        SX::FontsHelper::FontInfo gone = bold;
        // Only the family differs from the entry applied before, so a refusal can only be due to
        // the family.
        gone.localFamily = QStringLiteral("No Such Family 42");
        // Created just before the call, so the one line counted below belongs to the refused
        // entry.
        LogCapture log;
        catalogue.applyFontInfo(gone, style);
        QCOMPARE(log.texts(QStringLiteral("sx")).size(), 1);
        QCOMPARE(catalogue.fontInfoFromTextStyle(style).psName, bold.psName);

        SX::ObjPtr<SX::PDF::IAnnot> annot(page->get_Annots()->Insert(SX::PDF::annot_type_freetext, 0));
        annot->set_Rect({10, 10, 80, 20});
        annot->set_Description(L"note");
        // The cast is not checked at run time; it holds because the annotation was inserted as
        // free text, which is a markup annotation. The description is set first, so there is text
        // to format.
        SX::PDF::IRichText* rich = static_cast<SX::PDF::IMarkupAnnot*>(annot.get())->get_FormattedDescription();
        QVERIFY(rich);
        SX::ObjPtr<SX::XHTML::IRichText> xhtml(rich->GetRT());
        catalogue.applyFontInfo(condensed, SX::ObjPtr<SX::XHTML::IRichTextStyle>(xhtml->get_DefaultStyle()));
        // Asked for again instead of keeping the holder passed above, so the values read come from
        // the rich text itself.
        SX::ObjPtr<SX::XHTML::IRichTextStyle> written(xhtml->get_DefaultStyle());
        QCOMPARE(SX::toQString(written->get_FontFamily()), condensed.localFamily);
        QCOMPARE(written->get_FontStretch(), 80);
        QCOMPARE(catalogue.fontInfoFromXhtmlStyle(written).psName, condensed.psName);
        // Hands the edited rich text back to the annotation it was taken from with GetRT.
        rich->SetRT(xhtml);
    }

private:
    // Declared before m_doc and so destroyed after it; the directory with the opened files is
    // removed only once the holder is gone.
    QTemporaryDir m_dir;
    SX::ObjPtr<SX::PDF::IDocument> m_doc;
};

QTEST_MAIN(TestSxFontEmbed)
#include "tst_sxfontembed.moc"
