#include "../enginetest.h"
#include "../../support/pdfbuild.h"

#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <atomic>
#include <thread>
#include <vector>

using namespace EngineTest;

namespace {

// One page of a search fixture. contents is the /Contents value when given; else a stream of
// content (with streamDict entries) is made. kid, when given, stands in the page tree instead.
struct TextPage {
    TextPage(QByteArray c = QByteArray(), QByteArray e = QByteArray(), QByteArray d = QByteArray(), QByteArray r = QByteArray())
        : content(std::move(c)), extra(std::move(e)), streamDict(std::move(d)), contents(std::move(r))
    {
    }
    QByteArray content;
    QByteArray extra;
    QByteArray streamDict;
    QByteArray contents;
    QByteArray kid;
};

// 400 x 200 pages; /F1 Helvetica (WinAnsi), /F2 Helvetica with codes 1 and 2 as the fi and fl ligatures.
QByteArray textDocument(const QList<TextPage>& pages)
{
    PdfBuild::Builder b;
    const int catalog = b.reserve();
    const int tree = b.reserve();
    const int f1 = b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    const int f2 = b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding << /Type /Encoding "
                         "/BaseEncoding /WinAnsiEncoding /Differences [1 /fi 2 /fl] >> >>");
    QByteArray kids;
    for (const TextPage& p : pages) {
        if (!p.kid.isEmpty()) {
            kids += PdfBuild::ref(b.add(p.kid)) + " ";
            continue;
        }
        const QByteArray contents = p.contents.isEmpty() ? PdfBuild::ref(b.addStream(p.streamDict, p.content)) : p.contents;
        kids += PdfBuild::ref(b.add("<< /Type /Page /Parent " + PdfBuild::ref(tree) + " /MediaBox [0 0 400 200] /Contents " +
                                    contents + " /Resources << /Font << /F1 " + PdfBuild::ref(f1) + " /F2 " +
                                    PdfBuild::ref(f2) + " >> >> " + p.extra + " >>")) +
                " ";
    }
    b.set(tree, "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(pages.size()) + " >>");
    b.set(catalog, "<< /Type /Catalog /Pages " + PdfBuild::ref(tree) + " >>");
    return b.build(catalog);
}

// Lines of text at 10 points, one text object each at its own position.
QByteArray lines(const QList<QPair<int, QByteArray>>& at, const QByteArray& font = "/F1")
{
    QByteArray c;
    for (const auto& l : at)
        c += "BT " + font + " 10 Tf 10 " + QByteArray::number(l.first) + " Td (" + l.second + ") Tj ET\n";
    return c;
}

// A paragraph: lines 12 points apart from (10, 180), one block of structured text.
QByteArray paragraph(const QList<QByteArray>& text)
{
    QByteArray c = "BT /F1 10 Tf 12 TL 10 180 Td";
    for (const QByteArray& t : text)
        c += " (" + t + ") '";
    return c + " ET\n";
}

// Answers each progress call and records it; answers false from page stopAt on.
class Status : public SX::ISearchStatus {
public:
    explicit Status(int stopAt = -1) : m_stopAt(stopAt) {}
    bool OnProgress(unsigned page, unsigned count) override
    {
        calls.append(qMakePair(page, count));
        return m_stopAt < 0 || static_cast<int>(page) < m_stopAt;
    }
    QList<QPair<unsigned, unsigned>> calls;

private:
    int m_stopAt;
};

struct Hit {
    unsigned page;
    std::vector<SX::sx_quad> quads;  // annotation space
    QString context;
};

// Every match of a search to its end (or until the status stops it).
QList<Hit> searchAll(SX::ISearchProvider* provider, const QString& query, unsigned flags, SX::ISearchStatus* status)
{
    provider->Reset(wide(query).c_str(), 0, flags);
    QList<Hit> hits;
    while (provider->FindNext(status)) {
        Ref<SX::ISearchMatch> match(provider->get_Match());
        Hit h;
        h.page = provider->get_PageIndex();
        if (match->get_PageIndex() != h.page)
            qFatal("match page differs from provider page");
        const SX::sx_matrix identity{1, 0, 0, 1, 0, 0};
        Ref<SX::Graphics::IRegion> region(match->GetRegion(identity));
        for (unsigned i = 0; i < region->get_QuadCount(); ++i) {
            SX::sx_quad q;
            region->GetQuad(i, &q);
            h.quads.push_back(q);
        }
        h.context = text(match->GetContextText(64));
        hits.append(h);
    }
    return hits;
}

QList<Hit> searchAll(SX::PDF::IDocument* doc, const QString& query, unsigned flags = 0)
{
    Ref<SX::ISearchProvider> provider(doc->CreateSearchProvider());
    Status status;
    return searchAll(provider.get(), query, flags, &status);
}

QString pagesOf(const QList<Hit>& hits)
{
    QStringList out;
    for (const Hit& h : hits)
        out << QString::number(h.page);
    return out.join(QLatin1Char(' '));
}

SX::sx_rect bounds(const std::vector<SX::sx_quad>& quads)
{
    double x0 = 1e9, y0 = 1e9, x1 = -1e9, y1 = -1e9;
    for (const SX::sx_quad& q : quads)
        for (const SX::sx_point& p : {q.p1, q.p2, q.p3, q.p4}) {
            x0 = std::min(x0, p.x);
            y0 = std::min(y0, p.y);
            x1 = std::max(x1, p.x);
            y1 = std::max(y1, p.y);
        }
    return {x0, y0, x1 - x0, y1 - y0};
}

// Right-to-left fixture: one line a page, "Hello سلام مرحبا World" drawn from the right (page 0), in
// visual order (page 1) and page 0 turned (page 2); see tests/data/README.md.
const char* const kArabicLines = TEST_DATA_DIR "/arabic-mixed-lines.pdf";
// "كَتَبَ سلام" drawn from the right, each letter of the first word with its vowel mark a cluster of
// two glyphs that only the marked content's /ActualText names.
const char* const kVowelMarks = TEST_DATA_DIR "/arabic-vowel-marks.pdf";

struct GlyphBox {
    uint c;
    SX::sx_rect box; // page space, as mutool gives it
};

// The characters of each page in the order mutool's structured text gives them, with their boxes.
QList<QList<GlyphBox>> mutoolGlyphs(const QString& file)
{
    QList<QList<GlyphBox>> pages;
    QXmlStreamReader xml(run(QStringLiteral("mutool"), {QStringLiteral("draw"), QStringLiteral("-F"),
                                                        QStringLiteral("stext"), QStringLiteral("-o"),
                                                        QStringLiteral("-"), file}));
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("page"))
            pages.append(QList<GlyphBox>());
        if (xml.name() != QLatin1String("char") || pages.isEmpty())
            continue;
        const QVector<QStringRef> v = xml.attributes().value(QLatin1String("quad")).split(QLatin1Char(' '));
        const QVector<uint> c = xml.attributes().value(QLatin1String("c")).toString().toUcs4();
        if (v.size() != 8 || c.size() != 1)
            continue;
        double x0 = 1e9, y0 = 1e9, x1 = -1e9, y1 = -1e9;
        for (int i = 0; i < 8; i += 2) {
            x0 = std::min(x0, v[i].toDouble());
            x1 = std::max(x1, v[i].toDouble());
            y0 = std::min(y0, v[i + 1].toDouble());
            y1 = std::max(y1, v[i + 1].toDouble());
        }
        pages.last().append({c[0], {x0, y0, x1 - x0, y1 - y0}});
    }
    return pages;
}

// "page:from-to[,from-to...]" per hit, space separated: the characters of mutool's text that each
// quad of the hit covers, one range per quad.
using Pieces = QList<QPair<int, int>>;
QList<QPair<unsigned, Pieces>> expectedHits(const QString& listed)
{
    QList<QPair<unsigned, Pieces>> out;
    for (const QString& hit : listed.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QStringList pageAndPieces = hit.split(QLatin1Char(':'));
        Pieces pieces;
        for (const QString& range : pageAndPieces[1].split(QLatin1Char(','))) {
            const QStringList ends = range.split(QLatin1Char('-'));
            pieces.append({ends[0].toInt(), ends[1].toInt()});
        }
        out.append({pageAndPieces[0].toUInt(), pieces});
    }
    return out;
}

const QByteArray longLine = "one two three four five six seven eight nine ten eleven twelve needle thirteen fourteen "
                            "fifteen sixteen seventeen eighteen nineteen twenty";

// One page with one line drawn in a simple font whose codes 1, 2, ... are the glyphs named (with their
// widths).
QByteArray namedGlyphsLine(const QByteArray& names, const QByteArray& widths, const QByteArray& codes)
{
    PdfBuild::Builder b;
    const int catalog = b.reserve();
    const int tree = b.reserve();
    const int count = names.count('/');
    const int font = b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 1 /LastChar " +
                           QByteArray::number(count) + " /Widths [" + widths +
                           "] /Encoding << /Type /Encoding /Differences [1 " + names + "] >> >>");
    const int content = b.addStream(QByteArray(), "BT /F1 20 Tf 20 100 Td (" + codes + ") Tj ET");
    const int page = b.add("<< /Type /Page /Parent " + PdfBuild::ref(tree) + " /MediaBox [0 0 300 200] /Contents " +
                           PdfBuild::ref(content) + " /Resources << /Font << /F1 " + PdfBuild::ref(font) + " >> >> >>");
    b.set(tree, "<< /Type /Pages /Kids [" + PdfBuild::ref(page) + "] /Count 1 >>");
    b.set(catalog, "<< /Type /Catalog /Pages " + PdfBuild::ref(tree) + " >>");
    return b.build(catalog);
}

// The context of every hit of the query in the file, up to 40 characters each.
QStringList lineContexts(const QString& path, const QString& query, unsigned flags)
{
    Ref<SX::PDF::IDocument> doc(open(path));
    Ref<SX::ISearchProvider> provider(doc->CreateSearchProvider());
    provider->Reset(wide(query).c_str(), 0, flags);
    QStringList got;
    while (provider->FindNext(nullptr)) {
        Ref<SX::ISearchMatch> match(provider->get_Match());
        got << text(match->GetContextText(40));
    }
    return got;
}

} // namespace

Q_DECLARE_METATYPE(TextPage)

// Text search: matching rules (case, whole words, white space, lines, ligatures), quads in
// annotation space, context text, progress and stop, damaged pages, cached and uncached pages,
// a search on a worker while the document is rendered and edited.
class TestSearch : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void matches_data();
    void matches();
    void quadsInAnnotationSpace();
    void matchAcrossLines();
    void contextText_data();
    void contextText();
    void rightToLeft_data();
    void rightToLeft();
    void rightToLeftContext_data();
    void rightToLeftContext();
    void presentationForms_data();
    void presentationForms();
    void spacelessScripts_data();
    void spacelessScripts();
    void progressAndStop_data();
    void progressAndStop();
    void emptyQueryAndReset();
    void damagedPageDoesNotStopSearch_data();
    void damagedPageDoesNotStopSearch();
    void cachedPagesGiveTheSameMatches_data();
    void cachedPagesGiveTheSameMatches();
    void searchOnWorkerWhileEditing();
    void closedDocument();
    void lockedDocument();

private:
    QTemporaryDir m_dir;
    QString m_file;
};

void TestSearch::initTestCase()
{
    QVERIFY(root());
    m_file = m_dir.filePath(QStringLiteral("words.pdf"));
    QList<TextPage> pages;
    // 0: two separate blocks of words.
    pages.append(TextPage(lines({{180, "Word word sword WORD"}, {100, "\\(word\\) word_1 word2 Wordy"}})));
    // 1: one paragraph over four lines, the last two a word hyphenated at the line break.
    pages.append(TextPage(paragraph({"the quick brown", "fox jumps over", "an exam-", "ple of text"})));
    // 2: no text at all.
    pages.append(TextPage("0 0 1 rg 10 10 100 100 re f"));
    // 3: ligatures, and letters outside ASCII.
    pages.append(TextPage(lines({{180, "\\001le \\002ow of\\001ce"}}, "/F2") + lines({{100, "\\304RGER Stra\\337e"}})));
    // 4: a turned page with the same word where page 0 has it.
    pages.append(TextPage(lines({{180, "Word"}}), "/Rotate 90"));
    QVERIFY(PdfBuild::write(m_file, textDocument(pages)));
}

void TestSearch::matches_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<unsigned>("flags");
    QTest::addColumn<QString>("pages");

    const unsigned cs = SX::search_match_case, ww = SX::search_whole_words;
    QTest::newRow("any case") << "word" << 0u << "0 0 0 0 0 0 0 0 4";
    QTest::newRow("match case") << "word" << cs << "0 0 0 0 0";
    QTest::newRow("capital, match case") << "Word" << cs << "0 0 4";
    QTest::newRow("all capitals, match case") << "WORD" << cs << "0";
    QTest::newRow("query case ignored") << "wORd" << 0u << "0 0 0 0 0 0 0 0 4";
    QTest::newRow("whole words") << "word" << ww << "0 0 0 0 4";
    QTest::newRow("whole words, match case") << "word" << (cs | ww) << "0 0";
    QTest::newRow("whole words: digit and underscore join") << "word_1" << ww << "0";
    QTest::newRow("not found") << "needle" << 0u << "";
    QTest::newRow("two words") << "quick brown" << 0u << "1";
    QTest::newRow("runs of spaces in the query") << "quick  \t brown" << 0u << "1";
    QTest::newRow("across a line break") << "brown fox" << 0u << "1";
    QTest::newRow("across two line breaks") << "over an exam" << ww << "1";
    QTest::newRow("hyphenated word not joined") << "example" << 0u << "";
    QTest::newRow("hyphenated word as written") << "exam- ple" << 0u << "1";
    QTest::newRow("never across blocks") << "WORD (word" << 0u << "";
    QTest::newRow("ligature fi") << "file" << 0u << "3";
    QTest::newRow("ligature fl") << "flow" << ww << "3";
    QTest::newRow("ligature inside a word") << "office" << (cs | ww) << "3";
    QTest::newRow("two ligatures") << "fi" << 0u << "3 3";
    QTest::newRow("letters outside ASCII, any case") << QString::fromUtf8("ärger") << 0u << "3";
    QTest::newRow("letters outside ASCII, match case") << QString::fromUtf8("ärger") << cs << "";
    QTest::newRow("sharp s") << QString::fromUtf8("straße") << ww << "3";
}

void TestSearch::matches()
{
    QFETCH(QString, query);
    QFETCH(unsigned, flags);
    QFETCH(QString, pages);
    Ref<SX::PDF::IDocument> doc(open(m_file));
    const QList<Hit> hits = searchAll(doc.get(), query, flags);
    QCOMPARE(pagesOf(hits), pages);
    for (const Hit& h : hits) {
        QVERIFY(!h.quads.empty());
        QVERIFY(h.context.contains(QString(query).simplified(), Qt::CaseInsensitive));
    }
}

void TestSearch::quadsInAnnotationSpace()
{
    Ref<SX::PDF::IDocument> doc(open(m_file));
    const QList<Hit> hits = searchAll(doc.get(), QStringLiteral("Word"), SX::search_match_case | SX::search_whole_words);
    QCOMPARE(pagesOf(hits), QStringLiteral("0 4"));
    // "Word" in Helvetica 10 at (10, 180): 23.89 points wide, around the baseline, y up.
    for (const Hit& h : hits) {
        QCOMPARE(h.quads.size(), size_t(1));
        const SX::sx_quad& q = h.quads[0];
        QVERIFY(qAbs(q.p1.x - 10) < 0.5 && qAbs(q.p3.x - 10) < 0.5);
        QVERIFY(qAbs(q.p2.x - 33.89) < 0.5 && qAbs(q.p4.x - 33.89) < 0.5);
        QVERIFY(q.p1.y > 186 && q.p1.y < 192);   // upper corners at the ascent
        QVERIFY(q.p3.y < 180 && q.p3.y > 175);   // lower corners below the baseline
    }
    // The same match in page space through the page matrix: y down on page 0, turned on page 4.
    for (int i = 0; i < 2; ++i) {
        Ref<SX::PDF::IPage> page(doc->get_Pages()->Item(hits[i].page));
        Ref<SX::ISearchProvider> provider(doc->CreateSearchProvider());
        provider->Reset(L"Word", 0, SX::search_match_case | SX::search_whole_words);
        for (int n = 0; n <= i; ++n)
            QVERIFY(provider->FindNext(nullptr));
        Ref<SX::ISearchMatch> match(provider->get_Match());
        Ref<SX::Graphics::IRegion> region(match->GetRegion(scaleMatrix(page.get(), 1.0)));
        SX::sx_rect box;
        region->GetBoundingBox(&box);
        if (i == 0) {
            QVERIFY(qAbs(box.x - 10) < 0.5 && qAbs(box.width - 23.89) < 0.5);
            QVERIFY(box.y > 8 && box.y < 14 && box.y + box.height > 20 && box.y + box.height < 25);
        } else {
            // Turned a quarter clockwise: PDF y becomes x, PDF x becomes y.
            QVERIFY(box.x > 175 && box.x < 180 && box.x + box.width > 186 && box.x + box.width < 192);
            QVERIFY(qAbs(box.y - 10) < 0.5 && qAbs(box.height - 23.89) < 0.5);
        }
    }

    // A crop box away from the origin, turned upside down: annotation space keeps the PDF
    // position; page space counts from the crop box's corner that is shown top left.
    const QString cropped = m_dir.filePath(QStringLiteral("cropped.pdf"));
    QVERIFY(PdfBuild::write(cropped, textDocument({TextPage(lines({{150, "Word"}}).replace("10 150", "60 150"),
                                                            "/CropBox [50 50 350 190] /Rotate 180")})));
    Ref<SX::PDF::IDocument> turned(open(cropped));
    Ref<SX::ISearchProvider> provider(turned->CreateSearchProvider());
    provider->Reset(L"Word", 0, 0);
    QVERIFY(provider->FindNext(nullptr));
    Ref<SX::ISearchMatch> match(provider->get_Match());
    const SX::sx_matrix identity{1, 0, 0, 1, 0, 0};
    Ref<SX::Graphics::IRegion> inPdf(match->GetRegion(identity));
    SX::sx_rect box;
    inPdf->GetBoundingBox(&box);
    QVERIFY(qAbs(box.x - 60) < 0.5 && qAbs(box.width - 23.89) < 0.5);
    QVERIFY(box.y > 145 && box.y < 150 && box.y + box.height > 156 && box.y + box.height < 162);
    Ref<SX::PDF::IPage> page(turned->get_Pages()->Item(0));
    Ref<SX::Graphics::IRegion> onPage(match->GetRegion(scaleMatrix(page.get(), 1.0)));
    onPage->GetBoundingBox(&box);
    QVERIFY(qAbs(box.x - 266.11) < 0.5 && qAbs(box.width - 23.89) < 0.5);
    QVERIFY(box.y > 95 && box.y < 100 && box.y + box.height > 106 && box.y + box.height < 112);
}

void TestSearch::matchAcrossLines()
{
    Ref<SX::PDF::IDocument> doc(open(m_file));
    const QList<Hit> hits = searchAll(doc.get(), QStringLiteral("brown fox"));
    QCOMPARE(hits.size(), 1);
    // One quad per line: "brown" at the end of the first line, "fox" at the start of the second.
    QCOMPARE(hits[0].quads.size(), size_t(2));
    const SX::sx_rect first = bounds({hits[0].quads[0]});
    const SX::sx_rect second = bounds({hits[0].quads[1]});
    QVERIFY(first.x > 40 && qAbs(second.x - 10) < 0.5);
    QVERIFY(first.y > second.y + 10);
    QCOMPARE(hits[0].context, QStringLiteral("the quick brown fox jumps over an exam- ple of text"));
}

void TestSearch::contextText_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("query");
    QTest::addColumn<unsigned>("maxChars");
    QTest::addColumn<QString>("context");

    QTest::newRow("short block whole") << lines({{100, "a   lonely    needle  here"}}) << "needle" << 64u
                                       << "a lonely needle here";
    QTest::newRow("long line, no word cut") << lines({{100, longLine}}) << "needle" << 64u
                                            << "eight nine ten eleven twelve needle thirteen fourteen fifteen";
    QTest::newRow("match at the start") << lines({{100, longLine}}) << "one" << 20u << "one two three four";
    QTest::newRow("match at the end") << lines({{100, longLine}}) << "twenty" << 20u << "nineteen twenty";
    QTest::newRow("match longer than the room") << lines({{100, longLine}}) << "eleven twelve" << 6u << "eleven";
    QTest::newRow("nothing asked") << lines({{100, longLine}}) << "needle" << 0u << "";
    QTest::newRow("only the match's block") << lines({{150, "before"}, {100, "the needle"}, {50, "after"}})
                                            << "needle" << 64u << "the needle";
}

void TestSearch::contextText()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, query);
    QFETCH(unsigned, maxChars);
    QFETCH(QString, context);
    const QString file = m_dir.filePath(QStringLiteral("context.pdf"));
    QVERIFY(PdfBuild::write(file, textDocument({{content}})));
    Ref<SX::PDF::IDocument> doc(open(file));
    Ref<SX::ISearchProvider> provider(doc->CreateSearchProvider());
    provider->Reset(wide(query).c_str(), 0, 0);
    QVERIFY(provider->FindNext(nullptr));
    Ref<SX::ISearchMatch> match(provider->get_Match());
    const QString got = text(match->GetContextText(maxChars));
    QCOMPARE(got, context);
    QVERIFY(static_cast<unsigned>(got.size()) <= maxChars);
}

void TestSearch::rightToLeft_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("query");
    QTest::addColumn<unsigned>("flags");
    QTest::addColumn<QString>("hits");

    const unsigned cs = SX::search_match_case;
    const unsigned ww = SX::search_whole_words;
    // Characters in mutool's order: page 0 "Hello " 0-5, "سلام" 6-9 (the lam-alef glyph 7-8, the
    // alef without a box of its own), " " 10, "مرحبا" 11-15, " World" 16-21; page 1 "Hello " 0-5,
    // "ابحرم" 6-10, " " 11, "مالس" 12-15, " World" 16-21; page 2 as page 0.
    const QString lines = QString::fromUtf8(kArabicLines);
    QTest::newRow("Latin word") << lines << "Hello" << 0u << "0:0-4 1:0-4 2:0-4";
    QTest::newRow("Latin word after the Arabic, whole words") << lines << "World" << ww << "0:17-21 1:17-21 2:17-21";
    QTest::newRow("Arabic word") << lines << QString::fromUtf8("سلام") << 0u << "0:6-9 1:12-15 2:6-9";
    QTest::newRow("Arabic word, whole words") << lines << QString::fromUtf8("مرحبا") << ww << "0:11-15 1:6-10 2:11-15";
    QTest::newRow("two Arabic words") << lines << QString::fromUtf8("سلام مرحبا") << 0u << "0:6-15 1:6-15 2:6-15";
    QTest::newRow("two letters of one glyph") << lines << QString::fromUtf8("لا") << 0u << "0:7-8 1:13-14 2:7-8";
    QTest::newRow("from Latin into Arabic: two pieces") << lines << QString::fromUtf8("o سل") << 0u
                                                         << "0:4-5,6-7 1:4-5,14-15 2:4-5,6-7";
    QTest::newRow("part of an Arabic word, whole words") << lines << QString::fromUtf8("سلا") << ww << "";
    QTest::newRow("Latin word, match case") << lines << "HELLO" << cs << "";
    // mutool reads no text for the six glyphs of the marked word (0-5); "سلام" is 7-10.
    const QString marks = QString::fromUtf8(kVowelMarks);
    QTest::newRow("word with vowel marks") << marks << QString::fromUtf8("كَتَبَ") << ww << "0:0-5";
    QTest::newRow("word beside one with vowel marks") << marks << QString::fromUtf8("سلام") << ww << "0:7-10";
}

void TestSearch::rightToLeft()
{
    QFETCH(QString, file);
    QFETCH(QString, query);
    QFETCH(unsigned, flags);
    QFETCH(QString, hits);
    if (!haveTool(QStringLiteral("mutool")))
        QSKIP("mutool is not installed");
    const QList<QList<GlyphBox>> glyphs = mutoolGlyphs(file);
    Ref<SX::PDF::IDocument> doc(open(file));
    QCOMPARE(unsigned(glyphs.size()), doc->get_Pages()->get_Count());
    Ref<SX::ISearchProvider> provider(doc->CreateSearchProvider());
    provider->Reset(wide(query).c_str(), 0, flags);
    const QList<QPair<unsigned, Pieces>> expected = expectedHits(hits);
    int n = 0;
    for (; provider->FindNext(nullptr); ++n) {
        QVERIFY2(n < expected.size(), "more hits than expected");
        const unsigned page = provider->get_PageIndex();
        QCOMPARE(page, expected[n].first);
        Ref<SX::ISearchMatch> match(provider->get_Match());
        Ref<SX::PDF::IPage> pdfPage(doc->get_Pages()->Item(page));
        Ref<SX::Graphics::IRegion> region(match->GetRegion(scaleMatrix(pdfPage.get(), 1.0)));
        const Pieces& pieces = expected[n].second;
        QCOMPARE(region->get_QuadCount(), unsigned(pieces.size()));
        QVector<uint> covered;
        for (int q = 0; q < pieces.size(); ++q) {
            // Each quad spans exactly the glyph boxes of its characters: none shifted, none left out.
            double x0 = 1e9, y0 = 1e9, x1 = -1e9, y1 = -1e9;
            for (int i = pieces[q].first; i <= pieces[q].second; ++i) {
                const GlyphBox& g = glyphs[int(page)].at(i);
                covered << g.c;
                x0 = std::min(x0, g.box.x);
                y0 = std::min(y0, g.box.y);
                x1 = std::max(x1, g.box.x + g.box.width);
                y1 = std::max(y1, g.box.y + g.box.height);
            }
            SX::sx_quad quad;
            region->GetQuad(unsigned(q), &quad);
            const SX::sx_rect got = bounds({quad});
            const QString where = QStringLiteral("page %1 quad %2: %3 %4 %5 %6, glyphs %7 %8 %9 %10")
                                      .arg(page).arg(q).arg(got.x).arg(got.y).arg(got.x + got.width)
                                      .arg(got.y + got.height).arg(x0).arg(y0).arg(x1).arg(y1);
            QVERIFY2(qAbs(got.x - x0) < 0.05 && qAbs(got.x + got.width - x1) < 0.05, qPrintable(where));
            // Across the line the quad has the line's height: within the glyph boxes, not empty.
            QVERIFY2(got.y >= y0 - 0.05 && got.y + got.height <= y1 + 0.05 && got.height > 15, qPrintable(where));
        }
        // The ranges of the table are the query's characters, where mutool reads them.
        if (!covered.contains(0xFFFD)) {
            QVector<uint> wanted = QString(query).toCaseFolded().toUcs4();
            for (uint& c : covered)
                c = QChar::toCaseFolded(c);
            std::sort(wanted.begin(), wanted.end());
            std::sort(covered.begin(), covered.end());
            QCOMPARE(covered, wanted);
        }
    }
    QCOMPARE(n, expected.size());
}

void TestSearch::rightToLeftContext_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("query");
    QTest::addColumn<unsigned>("maxChars");
    QTest::addColumn<QStringList>("contexts"); // of the first hit on each page

    const QString lines = QString::fromUtf8(kArabicLines);
    const QString line = QString::fromUtf8("Hello سلام مرحبا World");
    const QString sin = QString::fromUtf8("س");
    QTest::newRow("the whole line, in logical order") << lines << QString::fromUtf8("مرحبا") << 64u
                                                      << QStringList{line, line, line};
    QTest::newRow("Latin hit, whole line") << lines << "World" << 64u << QStringList{line, line, line};
    // A cut never parts the two letters of the lam-alef glyph (pages 0 and 2); page 1 draws them
    // as two glyphs.
    QTest::newRow("cut before the glyph") << lines << sin << 3u << QStringList{sin, QString::fromUtf8("سل"), sin};
    QTest::newRow("cut after the glyph") << lines << QString::fromUtf8("م") << 3u
                                         << QStringList{QString::fromUtf8("م"), QString::fromUtf8("ام"), QString::fromUtf8("م")};
    QTest::newRow("hit cut to the room") << lines << QString::fromUtf8("سلام") << 2u
                                         << QStringList{sin, QString::fromUtf8("سل"), sin};
    // The letters and marks that actual text gives, not a replacement character per glyph.
    const QString marked = QString::fromUtf8("كَتَبَ سلام");
    QTest::newRow("actual text beside the hit") << QString::fromUtf8(kVowelMarks) << QString::fromUtf8("سلام") << 64u
                                                << QStringList{marked};
    // A vowel mark stays with its letter: "تَب" would part "ب" from its mark.
    QTest::newRow("cut before a mark") << QString::fromUtf8(kVowelMarks) << QString::fromUtf8("تَ") << 3u
                                       << QStringList{QString::fromUtf8("تَ")};
}

void TestSearch::rightToLeftContext()
{
    QFETCH(QString, file);
    QFETCH(QString, query);
    QFETCH(unsigned, maxChars);
    QFETCH(QStringList, contexts);
    Ref<SX::PDF::IDocument> doc(open(file));
    Ref<SX::ISearchProvider> provider(doc->CreateSearchProvider());
    provider->Reset(wide(query).c_str(), 0, 0);
    // The first hit of each page: drawn from the right, drawn in visual order, turned.
    QStringList got;
    unsigned page = ~0u;
    while (provider->FindNext(nullptr)) {
        if (provider->get_PageIndex() == page)
            continue;
        page = provider->get_PageIndex();
        Ref<SX::ISearchMatch> match(provider->get_Match());
        got << text(match->GetContextText(maxChars));
    }
    QCOMPARE(got, contexts);
}

void TestSearch::presentationForms_data()
{
    QTest::addColumn<QByteArray>("codes"); // drawn left to right, in visual order, as older producers wrote
    QTest::addColumn<QString>("query");
    QTest::addColumn<unsigned>("flags");
    QTest::addColumn<QString>("context"); // of the one hit; empty: no hit
    // Codes 1-6: seen initial, lam medial, alef final, meem isolated, lam-alef final, beh isolated.
    const QByteArray salam = "\\004\\003\\002\\001", ligature = "\\004\\005\\001";
    const unsigned ww = SX::search_whole_words;
    QTest::newRow("positional forms") << salam << QStringLiteral("سلام") << ww << QStringLiteral("سلام");
    QTest::newRow("a ligature of two letters") << ligature << QStringLiteral("سلام") << ww << QStringLiteral("سلام");
    QTest::newRow("within the ligature") << ligature << QStringLiteral("لا") << 0u << QStringLiteral("سلام");
    QTest::newRow("typed in presentation forms") << salam << QStringLiteral("\uFEB3\uFEE0\uFE8E\uFEE1") << 0u
                                                 << QStringLiteral("سلام");
    QTest::newRow("the word after it") << "\\006 " + salam << QStringLiteral("سلام ب") << 0u << QStringLiteral("سلام ب");
    QTest::newRow("no such word") << salam << QStringLiteral("سلم") << 0u << QString();
}

// Text written in Arabic presentation forms (a glyph name for each positional form) matches the
// letters typed into the search field.
void TestSearch::presentationForms()
{
    QFETCH(QByteArray, codes);
    QFETCH(QString, query);
    QFETCH(unsigned, flags);
    QFETCH(QString, context);
    const QString path = m_dir.filePath(QStringLiteral("forms.pdf"));
    QVERIFY(PdfBuild::write(path, namedGlyphsLine("/uniFEB3 /uniFEE0 /uniFE8E /uniFEE1 /uniFEFC /uniFE8F",
                                                  "500 400 300 600 700 500", codes)));
    QCOMPARE(lineContexts(path, query, flags), context.isEmpty() ? QStringList() : QStringList{context});
}

void TestSearch::spacelessScripts_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<unsigned>("flags");
    QTest::addColumn<int>("hits");
    const unsigned ww = SX::search_whole_words;
    // The line reads "PDF日本語の文章": Latin, then Japanese written without spaces.
    QTest::newRow("a word at the start of the Japanese") << QStringLiteral("日本語") << ww << 1;
    QTest::newRow("a word inside it") << QStringLiteral("本語") << ww << 1;
    QTest::newRow("a word at the end") << QStringLiteral("文章") << ww << 1;
    QTest::newRow("one character") << QStringLiteral("の") << ww << 1;
    QTest::newRow("Latin word before Han") << QStringLiteral("PDF") << ww << 1;
    QTest::newRow("part of the Latin word") << QStringLiteral("PD") << ww << 0;
    QTest::newRow("Latin and Japanese") << QStringLiteral("F日本") << ww << 0;
    QTest::newRow("not whole words") << QStringLiteral("本語") << 0u << 1;
}

// Words of scripts written without spaces have a boundary at every character.
void TestSearch::spacelessScripts()
{
    QFETCH(QString, query);
    QFETCH(unsigned, flags);
    QFETCH(int, hits);
    const QString path = m_dir.filePath(QStringLiteral("japanese.pdf"));
    QVERIFY(PdfBuild::write(path, namedGlyphsLine("/P /D /F /uni65E5 /uni672C /uni8A9E /uni306E /uni6587 /uni7AE0",
                                                  "667 722 611 278 278 278 278 278 278",
                                                  "\\001\\002\\003\\004\\005\\006\\007\\010\\011")));
    const QStringList contexts = lineContexts(path, query, flags);
    QCOMPARE(contexts.size(), hits);
    for (const QString& context : contexts)
        QCOMPARE(context, QStringLiteral("PDF日本語の文章"));
}

void TestSearch::progressAndStop_data()
{
    QTest::addColumn<int>("stopAt");
    QTest::addColumn<QString>("progress");
    QTest::addColumn<QString>("pages");

    // Lower-case "w": five on page 0, "brown" on page 1, "flow" on page 3, none on page 4.
    QTest::newRow("to the end") << -1 << "0 1 2 3 4" << "0 0 0 0 0 1 3";
    QTest::newRow("stopped at the first page") << 0 << "0" << "";
    QTest::newRow("stopped halfway") << 2 << "0 1 2" << "0 0 0 0 0 1";
    QTest::newRow("stopped at the last page") << 4 << "0 1 2 3 4" << "0 0 0 0 0 1 3";
}

void TestSearch::progressAndStop()
{
    QFETCH(int, stopAt);
    QFETCH(QString, progress);
    QFETCH(QString, pages);
    Ref<SX::PDF::IDocument> doc(open(m_file));
    Ref<SX::ISearchProvider> provider(doc->CreateSearchProvider());
    Status status(stopAt);
    const QList<Hit> hits = searchAll(provider.get(), QStringLiteral("w"), SX::search_match_case, &status);
    QStringList called;
    for (const auto& c : status.calls) {
        called << QString::number(c.first);
        QCOMPARE(c.second, 5u);
    }
    // Once per page searched, whatever the number of matches on it.
    QCOMPARE(called.join(QLatin1Char(' ')), progress);
    QCOMPARE(pagesOf(hits), pages);
    // A stopped search stays stopped: no further page is searched.
    const int callsBefore = status.calls.size();
    QVERIFY(!provider->FindNext(&status));
    QCOMPARE(status.calls.size(), callsBefore);
}

void TestSearch::emptyQueryAndReset()
{
    Ref<SX::PDF::IDocument> doc(open(m_file));
    Ref<SX::ISearchProvider> provider(doc->CreateSearchProvider());
    Status status;
    // Before any Reset, and with an empty text: no match, no page searched.
    QVERIFY(!provider->FindNext(&status));
    provider->Reset(L"", 0, 0);
    QVERIFY(!provider->FindNext(&status));
    provider->Reset(nullptr, 0, 0);
    QVERIFY(!provider->FindNext(&status));
    QVERIFY(status.calls.isEmpty());
    QVERIFY(!provider->get_Match());
    // Reset starts again from the first page, also in the middle of a search.
    QCOMPARE(searchAll(provider.get(), QStringLiteral("sword"), 0, &status).size(), 1);
    provider->Reset(L"quick", 0, 0);
    QVERIFY(provider->FindNext(&status));
    QCOMPARE(provider->get_PageIndex(), 1u);
    provider->Reset(L"quick", 0, 0);
    QVERIFY(provider->FindNext(&status));
    QCOMPARE(provider->get_PageIndex(), 1u);
    QVERIFY(!provider->FindNext(&status));
    QVERIFY(!provider->get_Match());
}

void TestSearch::damagedPageDoesNotStopSearch_data()
{
    QTest::addColumn<TextPage>("damaged");
    QTest::addColumn<QString>("pages");
    QTest::addColumn<int>("count"); // of the document's pages

    QTest::newRow("undecodable content stream")
        << TextPage{"x\x9c\x01\x02garbage needle", QByteArray(), "/Filter /FlateDecode", QByteArray()} << "0 2" << 3;
    QTest::newRow("content syntax error after text")
        << TextPage{lines({{100, "needle"}}) + "BT /F1 10 Tf (unclosed <<< ]] >> 1 0 0 Tm Tj", QByteArray(), QByteArray(),
                    QByteArray()}
        << "0 1 2" << 3;
    QTest::newRow("missing content object") << TextPage{QByteArray(), QByteArray(), QByteArray(), "999 0 R"} << "0 2" << 3;
    QTest::newRow("content is not a stream") << TextPage{QByteArray(), QByteArray(), QByteArray(), "<< /Length 5 >>"}
                                             << "0 2" << 3;
    // Shown with a substitute font, so still found.
    QTest::newRow("unknown font") << TextPage{"BT /F9 10 Tf 10 100 Td (needle) Tj ET"} << "0 1 2" << 3;
    QTest::newRow("image of 0 x 0 pixels after the text")
        << TextPage{lines({{100, "needle"}}) + "BI /W 0 /H 0 /CS /G /BPC 8 ID \nEI 0 0 1 rg 10 10 50 50 re f"} << "0 1 2" << 3;
    // The tree holds two pages, as qpdf reads it, whatever the root counts: the node is no page.
    TextPage lost;
    lost.kid = "<< /Type /Pages /Kids [] /Count 1 >>";
    QTest::newRow("node without pages that counts one") << lost << "0 1" << 2;
}

void TestSearch::damagedPageDoesNotStopSearch()
{
    QFETCH(TextPage, damaged);
    QFETCH(QString, pages);
    QFETCH(int, count);
    const QString file = m_dir.filePath(QStringLiteral("damaged.pdf"));
    QVERIFY(PdfBuild::write(file, textDocument({{lines({{100, "first needle"}})}, damaged, {lines({{100, "last needle"}})}})));
    Ref<SX::PDF::IDocument> doc(open(file));
    Ref<SX::ISearchProvider> provider(doc->CreateSearchProvider());
    Status status;
    QCOMPARE(pagesOf(searchAll(provider.get(), QStringLiteral("needle"), 0, &status)), pages);
    QCOMPARE(int(doc->get_Pages()->get_Count()), count);
    QCOMPARE(status.calls.size(), count);
}

void TestSearch::cachedPagesGiveTheSameMatches_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("query");
    QTest::addColumn<int>("least"); // hits
    QTest::newRow("words") << m_file << "o" << 11;
    QTest::newRow("right-to-left lines") << QString::fromUtf8(kArabicLines) << QString::fromUtf8("ل") << 3;
    // The display list does not keep the marked content's actual text.
    QTest::newRow("actual text") << QString::fromUtf8(kVowelMarks) << QString::fromUtf8("تَ") << 1;
}

void TestSearch::cachedPagesGiveTheSameMatches()
{
    QFETCH(QString, file);
    QFETCH(QString, query);
    QFETCH(int, least);
    Ref<SX::PDF::IDocument> doc(open(file));
    const QList<Hit> before = searchAll(doc.get(), query);
    // Rendering keeps the pages' display lists; the search then reads its text from them.
    for (unsigned i = 0; i < doc->get_Pages()->get_Count(); ++i) {
        Ref<SX::PDF::IPage> page(doc->get_Pages()->Item(i));
        Ref<SX::Graphics::IBitmapData> bmp(page->CopyToBitmap(rgb(255, 255, 255), scaleMatrix(page.get(), 0.5), 0, 0));
    }
    const QList<Hit> after = searchAll(doc.get(), query);
    QCOMPARE(after.size(), before.size());
    QVERIFY(before.size() >= least);
    for (int i = 0; i < before.size(); ++i) {
        QCOMPARE(after[i].page, before[i].page);
        QCOMPARE(after[i].context, before[i].context);
        QCOMPARE(after[i].quads.size(), before[i].quads.size());
        const SX::sx_rect a = bounds(after[i].quads), b = bounds(before[i].quads);
        QVERIFY(qAbs(a.x - b.x) < 0.01 && qAbs(a.y - b.y) < 0.01 && qAbs(a.width - b.width) < 0.01);
    }
}

// The search runs on its own thread while this thread renders pages and turns them.
void TestSearch::searchOnWorkerWhileEditing()
{
    QList<TextPage> pages;
    for (int i = 0; i < 30; ++i)
        pages.append(TextPage(paragraph({"page " + QByteArray::number(i) + " holds a needle", "and a second needle"})));
    const QString file = m_dir.filePath(QStringLiteral("thirty.pdf"));
    QVERIFY(PdfBuild::write(file, textDocument(pages)));
    Ref<SX::PDF::IDocument> doc(open(file));
    Ref<SX::ISearchProvider> provider(doc->CreateSearchProvider());
    std::atomic<bool> done{false};
    int found = 0;
    int failures = 0;
    std::thread worker([&] {
        try {
            Status status;
            found = searchAll(provider.get(), QStringLiteral("needle"), SX::search_whole_words, &status).size();
        } catch (SX::IException*) {
            ++failures;
        }
        done = true;
    });
    SX::PDF::IPages* list = doc->get_Pages();
    for (int round = 0; !done || round < 10; ++round) {
        for (unsigned i = 0; i < 30; i += 3) {
            Ref<SX::PDF::IPage> page(list->Item(i));
            page->set_Rotation(90 * ((round + 1) % 4));
            Ref<SX::Graphics::IBitmapData> bmp(page->CopyToBitmap(rgb(255, 255, 255), scaleMatrix(page.get(), 0.3), 0, 0));
        }
    }
    worker.join();
    QCOMPARE(failures, 0);
    QCOMPARE(found, 60);
}

void TestSearch::closedDocument()
{
    SX::PDF::IDocument* doc = open(m_file);
    Ref<SX::ISearchProvider> provider(doc->CreateSearchProvider());
    provider->Reset(L"sword", 0, 0);
    QVERIFY(provider->FindNext(nullptr));
    Ref<SX::ISearchMatch> match(provider->get_Match());
    doc->Release();
    // A kept match still answers; the provider of a closed document refuses to go on.
    QCOMPARE(text(match->GetContextText(64)), QStringLiteral("Word word sword WORD"));
    QCOMPARE(thrownCode([&] { provider->FindNext(nullptr); }), int(SX::SxErrorInvalidUse));
}

// Until the password is given, the text cannot be decrypted: the search says so instead of
// finding nothing.
void TestSearch::lockedDocument()
{
    if (!haveTool(QStringLiteral("qpdf")))
        QSKIP("qpdf is not installed: encrypted fixtures cannot be made");
    const QString locked = m_dir.filePath(QStringLiteral("locked.pdf"));
    int rc = -1;
    run(QStringLiteral("qpdf"), {QStringLiteral("--encrypt"), QStringLiteral("u"), QStringLiteral("o"), QStringLiteral("256"),
                                 QStringLiteral("--"), m_file, locked},
        &rc);
    QCOMPARE(rc, 0);
    Ref<SX::PDF::IDocument> doc(open(locked));
    Ref<SX::ISearchProvider> provider(doc->CreateSearchProvider());
    provider->Reset(L"sword", 0, 0);
    QCOMPARE(thrownCode([&] { provider->FindNext(nullptr); }), int(SX::SxErrorPermDenied));
    QVERIFY(doc->get_Properties()->get_Security()->get_PasswordSecurity()->SetUserPassword(L"u"));
    // The refused page is searched on the next call.
    QVERIFY(provider->FindNext(nullptr));
    QCOMPARE(provider->get_PageIndex(), 0u);
    QCOMPARE(pagesOf(searchAll(doc.get(), QStringLiteral("sword"))), QStringLiteral("0"));
}

QTEST_GUILESS_MAIN(TestSearch)
#include "tst_search.moc"
