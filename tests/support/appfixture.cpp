/*
 * Gives tests a private home folder, a running engine with the settings objects, and sample PDFs
 * made on demand. Fixture::start() redirects the home and XDG variables, starts the engine and
 * then creates the providers; stop() undoes the last two in reverse. Fixture::path() writes a
 * sample on first request: a document function describes its pages, build() or the form builder
 * turns them into PDF bytes, and some samples are then damaged or passed through qpdf. The small
 * public functions such as words() and outline() supply both the content of the samples and the
 * values a test can expect, so the two stay in step.
 */
#include "appfixture.h"

#include "pdfbuild.h"

#include "shared/cursorsprovider.h"
#include "shared/defaultsprovider.h"
#include "shared/settingsprovider.h"
#include "sx/sxglobal.h"

#include <sx/sxpdf.h>

#include <QCoreApplication>
#include <QDir>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <functional>
#include <string>

namespace AppFixture {

namespace {

using PdfBuild::ref;

// The temporary root, empty when it could not be made. A child that a test starts as a later run of
// the program shares the test's home: WYN_TEST_HOME names it, and the child leaves it to the test.
QString environmentRoot()
{
    // The static owner keeps the temporary folder until the process exits, when QTemporaryDir
    // deletes it. With WYN_TEST_HOME set it stays null, so nothing is deleted here.
    static std::unique_ptr<QTemporaryDir> dir;
    static QString root;
    // An empty root means not yet prepared. After a failure it is still empty, so the next call
    // tries again; after a success the variables are not touched a second time.
    if (root.isEmpty()) {
        root = qEnvironmentVariable("WYN_TEST_HOME");
        if (root.isEmpty()) {
            dir.reset(new QTemporaryDir(QDir::tempPath() + QStringLiteral("/wynpdf-test-XXXXXX")));
            if (!dir->isValid())
                return QString();
            root = dir->path();
        }
        const struct {
            const char* variable;
            const char* folder;
        } folders[] = {{"HOME", "home"},           {"XDG_CONFIG_HOME", "config"}, {"XDG_DATA_HOME", "data"},
                       {"XDG_CACHE_HOME", "cache"}, {"XDG_STATE_HOME", "state"},   {"XDG_RUNTIME_DIR", "runtime"}};
        // Each variable gets its own subfolder, made before the variable points to it, so code
        // that looks up its folders afterwards finds them present and never reaches the user's
        // real settings or cache.
        for (const auto& f : folders) {
            const QString path = root + QLatin1Char('/') + QLatin1String(f.folder);
            QDir().mkpath(path);
            qputenv(f.variable, QFile::encodeName(path));
        }
        // Qt refuses a runtime folder that others may enter.
        QFile::setPermissions(root + QStringLiteral("/runtime"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    return root;
}

// The engine calls take wide strings. Pass the result's c_str() directly within a call, or keep
// the string in a variable, since the pointer dies with the string.
std::wstring wide(const QString& text)
{
    return text.toStdWString();
}

// The word goes unescaped into a PDF literal string, so it must hold no unbalanced parentheses and
// no backslashes, and it must fit Latin-1.
QByteArray wordContent(const QString& word)
{
    return "BT /F1 24 Tf 20 40 Td (" + word.toLatin1() + ") Tj ET";
}

// A document of pages given by their content; annots(pageRefs) gives each page's annotation
// dictionaries (written as objects, with /P) and catalog(builder, pageRefs) further catalog entries.
struct Layout {
    // One entry makes one page, so the size of this list is the page count.
    QList<QByteArray> contents;
    QByteArray mediaBox = "0 0 200 100";
    // May be left unset for a document without annotations. It is called once per page with the
    // zero-based page index.
    std::function<QList<QByteArray>(int page)> annots;
    // May be left unset too. It runs after the pages are written and may add objects of its own to
    // the builder.
    std::function<QByteArray(PdfBuild::Builder&, const QList<int>& pages, const QList<QList<int>>& annots)> catalog;
};

// Object numbers are reserved first and filled in later because the objects refer to each other: a
// page names the tree as its /Parent, while the tree lists the pages in /Kids.
QByteArray build(const Layout& layout)
{
    PdfBuild::Builder b;
    const int catalog = b.reserve();
    const int tree = b.reserve();
    const int font = b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    QList<int> pages;
    // All page numbers exist before the first page is written, so an annotation can name its page
    // in /P and the catalog callback can point at any page.
    for (int i = 0; i < layout.contents.size(); ++i)
        pages << b.reserve();
    QList<QList<int>> annots;
    QByteArray kids;
    for (int i = 0; i < pages.size(); ++i) {
        const int content = b.addStream(QByteArray(), layout.contents.at(i));
        QList<int> own;
        QByteArray refs;
        if (layout.annots) {
            for (const QByteArray& a : layout.annots(i)) {
                own << b.add("<< /Type /Annot " + a + " /P " + ref(pages.at(i)) + " >>");
                refs += ref(own.last()) + " ";
            }
        }
        // Appended even when empty, so that annots keeps one list per page and can be indexed like
        // pages.
        annots << own;
        // The same font is registered under two names: page content selects /F1, while the free
        // text annotation's /DA asks for /Helv.
        b.set(pages.at(i), "<< /Type /Page /Parent " + ref(tree) + " /MediaBox [" + layout.mediaBox + "] /Contents " +
                               ref(content) + " /Resources << /Font << /F1 " + ref(font) + " /Helv " + ref(font) +
                               " >> >> " + (refs.isEmpty() ? QByteArray() : "/Annots [" + refs + "] ") + ">>");
        kids += ref(pages.at(i)) + " ";
    }
    b.set(tree, "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(pages.size()) + " >>");
    // Has to come before b.build(), since the callback may still reserve and set objects, as the
    // outline does.
    const QByteArray extra = layout.catalog ? layout.catalog(b, pages, annots) : QByteArray();
    b.set(catalog, "<< /Type /Catalog /Pages " + ref(tree) + " " + extra + ">>");
    return b.build(catalog);
}

QByteArray plainDocument()
{
    Layout layout;
    layout.contents << wordContent(plainWord());
    return build(layout);
}

QByteArray searchTextDocument()
{
    Layout layout;
    layout.mediaBox = "0 0 400 100";
    // One page per line, so the index in searchLines() is also the page index.
    for (const QString& line : searchLines())
        layout.contents << wordContent(line);
    return build(layout);
}

// Builds a long document of filler text in which manualWord() stands once on each page of
// manualPages() and nowhere else. TL sets a line step of 15, and the ' operator moves down one
// step before it shows its string.
QByteArray manualDocument()
{
    Layout layout;
    layout.mediaBox = "0 0 595 842";
    const QVector<uint> hits = manualPages();
    for (int page = 0; page < ManualPageCount; ++page) {
        QByteArray text = "BT /F1 11 Tf 50 780 Td 15 TL";
        for (int line = 0; line < 40; ++line) {
            // Twenty pages make a section: page index 419 gives 419 / 20 + 1 = 21.
            QByteArray words = "Section " + QByteArray::number(page / 20 + 1) + ", line " + QByteArray::number(line + 1) +
                               ": the quick brown fox jumps over the lazy dog.";
            const bool hitPage = hits.contains(uint(page));
            // Line index 17 is the 18th step down from 780, so the word's baseline lies at 780 -
            // 18 * 15 = 510. The two lines before it are emptied rather than skipped, because an
            // empty string still moves down a line and keeps that position.
            if (hitPage && line == 17)
                words = "Before use, run the " + manualWord().toLatin1() + " of the sensor once.";
            else if (hitPage && (line == 15 || line == 16))
                words.clear();
            text += " (" + words + ") '";
        }
        // A hit page shows a band of its own colour right above the word, so that a screen tells it
        // apart whichever way the viewer brought the word into view.
        const int hit = hits.indexOf(uint(page));
        // The band is a filled rectangle from y 537 to 563. It is added after ET because a path
        // may not be drawn inside a text object.
        const QByteArray band = hit < 0 ? QByteArray()
                                        : " " + manualColors().at(hit) + " rg 50 537 495 26 re f";
        layout.contents << text + " ET" + band;
    }
    return build(layout);
}

QByteArray wordsDocument()
{
    Layout layout;
    for (const QString& w : words())
        layout.contents << wordContent(w);
    return build(layout);
}

// Its bad pages draw an image the page does not have: the engine cannot read their content.
QByteArray badPageDocument()
{
    Layout layout;
    // Four pages with zero-based indexes, so badPages() 1 and 3 spoil "bravo" and "delta", while
    // "alpha" and "charlie" remain readable.
    const QStringList all = words().mid(0, 4);
    for (int i = 0; i < all.size(); ++i)
        layout.contents << wordContent(all.at(i)) + (badPages().contains(uint(i)) ? " /Missing Do" : "");
    return build(layout);
}

QByteArray annotationsDocument()
{
    Layout layout;
    layout.mediaBox = "0 0 300 300";
    // The baselines are 240, 210, 180 and 150, each 30 below the last. The quad() calls further
    // down repeat these numbers, so moving a line means changing its mark as well.
    layout.contents << "BT /F1 12 Tf 20 240 Td (Highlighted words) Tj 0 -30 Td (Underlined words) Tj"
                       " 0 -30 Td (Struck out words) Tj 0 -30 Td (Squiggled words) Tj ET";
    // The page index is ignored, which works because the document has a single page.
    layout.annots = [](int) {
        // Builds a mark around a text baseline, from 3 below it to 14 above: quad(240) spans 237
        // to 254. The corners run top left, top right, bottom left, bottom right, not round the
        // edge.
        auto quad = [](int y) {
            const QByteArray top = QByteArray::number(y + 14), bottom = QByteArray::number(y - 3);
            return "/Rect [18 " + bottom + " 130 " + top + "] /QuadPoints [18 " + top + " 130 " + top + " 18 " + bottom +
                   " 130 " + bottom + "] ";
        };
        // One per kind, in the order of annotationKinds().
        return QList<QByteArray>{
            "/Subtype /Text /Rect [250 260 270 280] /Name /Comment /Contents (A note)",
            "/Subtype /FreeText /Rect [150 230 290 255] /DA (/Helv 10 Tf 0 g) /Contents (Typed text)",
            "/Subtype /Highlight " + quad(240) + "/C [1 1 0]",
            "/Subtype /Underline " + quad(210) + "/C [0 0 1]",
            "/Subtype /StrikeOut " + quad(180) + "/C [1 0 0]",
            "/Subtype /Squiggly " + quad(150) + "/C [0 0.6 0]",
            "/Subtype /Square /Rect [20 20 60 60] /C [1 0 0] /BS << /W 2 >>",
            "/Subtype /Circle /Rect [70 20 110 60] /C [0 0 1] /IC [0.8 0.8 1]",
            "/Subtype /Line /Rect [120 20 170 60] /L [120 20 170 60] /LE [/None /ClosedArrow] /C [0 0 0]",
            "/Subtype /Ink /Rect [180 20 230 60] /InkList [[180 20 200 60 230 20]] /C [0 0.5 0]",
            "/Subtype /Stamp /Rect [240 20 290 60] /Name /Approved",
            "/Subtype /Polygon /Rect [20 70 70 120] /Vertices [20 70 70 70 45 120] /C [1 0 1]",
            "/Subtype /PolyLine /Rect [80 70 130 120] /Vertices [80 70 105 120 130 70] /C [0 1 1]",
            "/Subtype /Caret /Rect [140 70 152 82] /C [0 0 1]",
            "/Subtype /Link /Rect [160 70 220 90] /Border [0 0 0] /A << /S /URI /URI (https://example.org/) >>",
        };
    };
    return build(layout);
}

// Turns the flat list from outline() into the linked tree a PDF needs, where each item names its
// parent, its neighbours and its first and last child.
QByteArray outlineDocument()
{
    Layout layout;
    for (const QString& w : words().mid(0, 3))
        layout.contents << wordContent(w);
    layout.catalog = [](PdfBuild::Builder& b, const QList<int>& pages, const QList<QList<int>>&) {
        const QVector<OutlineEntry> entries = outline();
        const int root = b.reserve();
        QList<int> nums;
        // Reserved up front because /First, /Last and /Next point to items that are written later.
        for (int i = 0; i < entries.size(); ++i)
            nums << b.reserve();
        // Parent, siblings and children from the depth-first list.
        auto parentOf = [&](int i) {
            // The nearest earlier entry with a smaller depth is the parent. "Detail 1.2.1" at
            // depth 2 finds "Section 1.2" at depth 1 just before it; an entry at depth 0 finds
            // none and falls to the root.
            for (int j = i - 1; j >= 0; --j)
                if (entries.at(j).depth < entries.at(i).depth)
                    return nums.at(j);
            return root;
        };
        // Returns list indexes, not object numbers; -1 stands for the root, whose depth counts as
        // -1. The scan ends at the first entry that is no deeper than i, so entry 0 yields 1 and
        // 2, passes over 3 as a grandchild and stops at 4.
        auto children = [&](int i) {
            QList<int> kids;
            const int depth = i < 0 ? -1 : entries.at(i).depth;
            for (int j = i + 1; j < entries.size() && entries.at(j).depth > depth; ++j)
                if (entries.at(j).depth == depth + 1)
                    kids << j;
            return kids;
        };
        // Yields nothing for a leaf, which must have no /First or /Last.
        auto links = [&](int i) {
            const QList<int> kids = children(i);
            if (kids.isEmpty())
                return QByteArray();
            int all = 0;
            const int depth = i < 0 ? -1 : entries.at(i).depth;
            // Counts descendants at every depth, as a positive /Count means an open item with all
            // of them visible: 3 for "Chapter 1" and 5 for the root.
            for (int j = i + 1; j < entries.size() && entries.at(j).depth > depth; ++j)
                ++all;
            return "/First " + ref(nums.at(kids.first())) + " /Last " + ref(nums.at(kids.last())) + " /Count " +
                   QByteArray::number(all) + " ";
        };
        for (int i = 0; i < entries.size(); ++i) {
            const int parent = parentOf(i);
            // parentOf() gives an object number, so it is turned back into a list index for
            // children(). The root is not in nums and needs its own case.
            const QList<int> siblings = children(parent == root ? -1 : nums.indexOf(parent));
            const int at = siblings.indexOf(i);
            QByteArray body = "<< /Title (" + entries.at(i).title.toLatin1() + ") /Parent " + ref(parent) + " ";
            // A first sibling gets no /Prev and a last one no /Next; the missing key is what marks
            // the end of the chain.
            if (at > 0)
                body += "/Prev " + ref(nums.at(siblings.at(at - 1))) + " ";
            if (at + 1 < siblings.size())
                body += "/Next " + ref(nums.at(siblings.at(at + 1))) + " ";
            // The entry's page is a zero-based index into pages, so it must stay below the three
            // pages made above.
            body += links(i) + "/Dest [" + ref(pages.at(entries.at(i).page)) + " /Fit] >>";
            b.set(nums.at(i), body);
        }
        b.set(root, "<< /Type /Outlines " + links(-1) + ">>");
        return "/Outlines " + ref(root) + " /PageMode /UseOutlines ";
    };
    return build(layout);
}

// Fields are added in the order of fieldNames(). Several share a type, /Btn or /Ch, and the /Ff
// flags tell their kinds apart.
QByteArray formsDocument()
{
    PdfBuild::FormBuilder f;
    const QByteArray da = f.da();
    f.field("/FT /Tx /T (name) /V (Ann) /Rect [20 150 140 170] " + da);
    f.field("/FT /Btn /T (agree) /V /Off /Rect [160 150 175 165] " + f.states("Yes"));
    // One field with two widgets: the name and value sit on the parent, and each child brings its
    // own rectangle and "on" state, red or blue.
    f.parent("/FT /Btn /T (color) /Ff 49152 /V /Off",
             {"/Rect [20 110 35 125] " + f.states("red"), "/Rect [50 110 65 125] " + f.states("blue")});
    f.field("/FT /Ch /T (size) /Ff 131072 /Opt [(S) (M) (L)] /V (M) /Rect [160 110 260 125] " + da);
    f.field("/FT /Ch /T (fruit) /Opt [(apple) (pear) (plum)] /Rect [20 20 120 80] " + da);
    f.field("/FT /Btn /T (reset) /Ff 65536 /Rect [160 20 260 40] /MK << /CA (Reset) >> /A << /S /ResetForm >> " + da);
    return f.finish("0 0 300 200", "BT /Helv 10 Tf 20 180 Td (A form) Tj ET");
}

// Every cross-reference offset moved a few bytes off its object.
QByteArray brokenXref(const QByteArray& intact)
{
    // The last match is taken so that the search starts from the table at the end of the file. The
    // input must have a plain-text cross-reference table, as the edit works on its lines.
    const int table = intact.lastIndexOf("\nxref\n");
    QString tail = QString::fromLatin1(intact.mid(table));
    // Matches entries in use, marked n; the free entry, marked f, stays as it is.
    static const QRegularExpression entry(QStringLiteral("^(\\d{10}) 00000 n $"), QRegularExpression::MultilineOption);
    QString out;
    int last = 0;
    auto it = entry.globalMatch(tail);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        out += tail.mid(last, m.capturedStart(1) - last);
        // Padding back to ten digits keeps the length of every entry, so 0000000015 becomes
        // 0000000018 and the table stays where startxref says it is. Only the offsets inside it
        // are wrong.
        out += QString::number(m.captured(1).toLongLong() + 3).rightJustified(10, QLatin1Char('0'));
        last = m.capturedEnd(1);
    }
    out += tail.mid(last);
    return intact.left(table) + out.toLatin1();
}

// qpdf's arguments for each protected sample.
QStringList encryptionArguments(Sample sample)
{
    // qpdf reads these by position: user password, owner password, key length. The options for
    // that key length must follow them.
    const QString u = userPassword(), o = ownerPassword();
    // The user may not print, change or copy; the 40-bit scheme spells that differently.
    const QStringList restricted = {QStringLiteral("--print=none"), QStringLiteral("--modify=none"),
                                    QStringLiteral("--extract=n")};
    switch (sample) {
    case Sample::Rc4_40:
        return {u, o, QStringLiteral("40"), QStringLiteral("--print=n"), QStringLiteral("--modify=n"),
                QStringLiteral("--extract=n")};
    case Sample::Rc4_128: return QStringList{u, o, QStringLiteral("128"), QStringLiteral("--use-aes=n")} + restricted;
    case Sample::Aes128:
    case Sample::BadPageAes128:
        return QStringList{u, o, QStringLiteral("128"), QStringLiteral("--use-aes=y")} + restricted;
    case Sample::Aes256: return QStringList{u, o, QStringLiteral("256")} + restricted;
    // The user password is empty here, so the file opens without one but with the user's limited
    // rights.
    case Sample::Restricted: return QStringList{QString(), o, QStringLiteral("128"), QStringLiteral("--use-aes=y")} + restricted;
    default: return {};
    }
}

// Runs qpdf and waits without a time limit. Returns false when qpdf cannot be started, crashes,
// reports an error or leaves no output file.
bool encrypt(const QString& in, const QString& out, const QStringList& args)
{
    QProcess qpdf;
    // The first option lets qpdf write the older RC4 schemes, and the lone "--" ends the
    // encryption options so that the file names are not read as part of them.
    qpdf.start(QStringLiteral("qpdf"), QStringList{QStringLiteral("--allow-weak-crypto"), QStringLiteral("--encrypt")} +
                                           args + QStringList{QStringLiteral("--"), in, out});
    if (!qpdf.waitForFinished(-1) || qpdf.exitStatus() != QProcess::NormalExit)
        return false;
    // 3: written with warnings.
    return (qpdf.exitCode() == 0 || qpdf.exitCode() == 3) && QFile::exists(out);
}

// Each sample needs a name of its own, since path() writes them all into one folder. Without a
// default label the compiler can warn when a new sample is not handled.
QString sampleFileName(Sample sample)
{
    switch (sample) {
    case Sample::Plain: return QStringLiteral("plain.pdf");
    case Sample::Words: return QStringLiteral("words.pdf");
    case Sample::Annotations: return QStringLiteral("annotations.pdf");
    case Sample::Outline: return QStringLiteral("outline.pdf");
    case Sample::Forms: return QStringLiteral("forms.pdf");
    case Sample::Rc4_40: return QStringLiteral("rc4-40.pdf");
    case Sample::Rc4_128: return QStringLiteral("rc4-128.pdf");
    case Sample::Aes128: return QStringLiteral("aes-128.pdf");
    case Sample::Aes256: return QStringLiteral("aes-256.pdf");
    case Sample::Restricted: return QStringLiteral("restricted.pdf");
    case Sample::BrokenXref: return QStringLiteral("broken-xref.pdf");
    case Sample::Truncated: return QStringLiteral("truncated.pdf");
    case Sample::BadPage: return QStringLiteral("bad-page.pdf");
    case Sample::BadPageAes128: return QStringLiteral("bad-page-aes-128.pdf");
    case Sample::SearchText: return QStringLiteral("search-text.pdf");
    case Sample::Manual: return QStringLiteral("manual.pdf");
    }
    return QString();
}

} // namespace

// The variants of the plain document that ask for userPassword(). Restricted, with its empty user
// password, and BadPageAes128, made from another document, are left out.
QVector<Sample> encryptedSamples()
{
    return {Sample::Rc4_40, Sample::Rc4_128, Sample::Aes128, Sample::Aes256};
}

QString plainWord()
{
    return QStringLiteral("Hello");
}

// Zero-based, and within the first four entries of words(), which are the pages badPageDocument()
// makes.
QVector<uint> badPages()
{
    return {1, 3};
}

// One page per word in the words sample. The bad-page sample uses the first four and the outline
// sample the first three, so changing the start of the list changes those too.
QStringList words()
{
    return {"alpha", "bravo", "charlie", "delta", "echo", "foxtrot", "golf", "hotel", "india", "juliett", "kilo", "lima"};
}

// Chosen so that search options give different counts for "word": 4 hits when case is ignored, 3
// when it matters, 2 for whole words, and 1 for whole words with case.
QStringList searchLines()
{
    return {"Word and word", "words, sword"};
}

// Must not occur in the filler sentence of manualDocument(), or pages outside manualPages() would
// match as well.
QString manualWord()
{
    return QStringLiteral("calibration");
}

// Zero-based and ascending; each has to be below ManualPageCount to appear in the document.
QVector<uint> manualPages()
{
    return {2, 419, 1206, 2414};
}

// Red, green and blue operands for the rg operator, one set for each entry of manualPages().
QList<QByteArray> manualColors()
{
    return {"1 0 0", "0 0.8 0", "0 0 1", "1 0 1"};
}

// Follows the order in which annotationsDocument() writes its annotations; add or move a kind in
// both places.
QVector<int> annotationKinds()
{
    using namespace SX::PDF;
    return {annot_type_text,      annot_type_freetext, annot_type_highlight, annot_type_underline, annot_type_strikeout,
            annot_type_squiggly,  annot_type_square,   annot_type_circle,    annot_type_line,      annot_type_ink,
            annot_type_stamp,     annot_type_polygon,  annot_type_polyline,  annot_type_caret,     annot_type_link};
}

// Depth, title and zero-based page, listed depth first. A depth may grow by just one from an entry
// to the next, because outlineDocument() looks for children exactly one level down.
QVector<OutlineEntry> outline()
{
    return {{0, QStringLiteral("Chapter 1"), 0},
            {1, QStringLiteral("Section 1.1"), 0},
            {1, QStringLiteral("Section 1.2"), 1},
            {2, QStringLiteral("Detail 1.2.1"), 1},
            {0, QStringLiteral("Chapter 2"), 2}};
}

// "color" appears once although it has two widgets, as both belong to the same field.
QStringList fieldNames()
{
    return {"name", "agree", "color", "size", "fruit", "reset"};
}

QString userPassword()
{
    return QStringLiteral("user");
}

QString ownerPassword()
{
    return QStringLiteral("owner");
}

QString prepareEnvironment()
{
    return environmentRoot();
}

// Qt derives application-specific folders from these names, so they are set before any such path
// is asked for.
void nameApplication()
{
    QCoreApplication::setApplicationName(QStringLiteral("Wynfield PDF Editor"));
    QCoreApplication::setOrganizationName(QStringLiteral("Wynfield"));
}

Fixture::Fixture() = default;

Fixture::~Fixture()
{
    stop();
}

// On failure it returns false and leaves the reason in m_error. The environment comes first, so
// that the engine and the settings already see the redirected folders.
bool Fixture::start()
{
    m_error.clear();
    if (prepareEnvironment().isEmpty()) {
        m_error = QStringLiteral("no temporary folder");
        return false;
    }
    nameApplication();
    SX::Internal::setEngineFolder(QStringLiteral(APPFIXTURE_BIN_DIR));
    const SX::LibraryInitResult engine = SX::init();
    if (engine.code != 0) {
        m_error = QStringLiteral("engine: %1 %2").arg(engine.code).arg(engine.message);
        // Unloaded on the spot, because m_engine is still false and stop() would therefore skip
        // it.
        SX::unload();
        return false;
    }
    m_engine = true;
    // A static initialiser runs once per process, so starting further fixtures does not register
    // the types again.
    static const bool typesRegistered = (registerSettingsTypes(), true);
    Q_UNUSED(typesRegistered);
    const QString ini = SettingsProvider::settingsFilePath();
    // Removed before the provider opens it, so values stored by an earlier fixture in the same
    // home do not carry over.
    QFile::remove(ini);
    m_settings.reset(new SettingsProvider(ini, QSettings::IniFormat));
    m_defaults.reset(new DefaultsProvider);
    m_cursors.reset(new CursorsProvider);
    return true;
}

// The providers go before the engine, in reverse order of creation. Calling it again does no harm,
// as the pointers are then null and m_engine is false; the destructor relies on this.
void Fixture::stop()
{
    m_cursors.reset();
    m_defaults.reset();
    m_settings.reset();
    if (m_engine) {
        SX::unload();
        m_engine = false;
    }
}

QString Fixture::root() const
{
    return prepareEnvironment();
}

// Gives an empty folder each time: whatever an earlier call with the same name left there is
// deleted. Returns an empty string when the folder cannot be made.
QString Fixture::newFolder(const QString& name) const
{
    const QString path = root() + QStringLiteral("/folders/") + name;
    QDir(path).removeRecursively();
    return QDir().mkpath(path) ? path : QString();
}

QString Fixture::path(Sample sample)
{
    // Shared by all fixtures in the process, so a sample is built once. The file is checked again
    // in case a test deleted it, but one changed in place is handed out as it is; tests that write
    // should work on a copy.
    static QHash<int, QString> made;
    const auto found = made.constFind(int(sample));
    if (found != made.constEnd() && QFile::exists(found.value()))
        return found.value();
    const QString folder = root() + QStringLiteral("/samples");
    QDir().mkpath(folder);
    const QString file = folder + QLatin1Char('/') + sampleFileName(sample);
    bool ok = false;
    switch (sample) {
    case Sample::Plain: ok = PdfBuild::write(file, plainDocument()); break;
    case Sample::Words: ok = PdfBuild::write(file, wordsDocument()); break;
    case Sample::Annotations: ok = PdfBuild::write(file, annotationsDocument()); break;
    case Sample::Outline: ok = PdfBuild::write(file, outlineDocument()); break;
    case Sample::Forms: ok = PdfBuild::write(file, formsDocument()); break;
    case Sample::BrokenXref: ok = PdfBuild::write(file, brokenXref(wordsDocument())); break;
    case Sample::BadPage: ok = PdfBuild::write(file, badPageDocument()); break;
    case Sample::SearchText: ok = PdfBuild::write(file, searchTextDocument()); break;
    case Sample::Manual: ok = PdfBuild::write(file, manualDocument()); break;
    case Sample::Truncated: {
        const QByteArray intact = wordsDocument();
        // Keeping the first 60 percent cuts off the end of the file, where the cross-reference
        // table and trailer are.
        ok = PdfBuild::write(file, intact.left(intact.size() * 6 / 10));
        break;
    }
    case Sample::Rc4_40:
    case Sample::Rc4_128:
    case Sample::Aes128:
    case Sample::Aes256:
    case Sample::Restricted: {
        // The nested call makes the source sample if needed and may insert into made, so the
        // iterator found must not be used from here on.
        const QString plain = path(Sample::Plain);
        ok = !plain.isEmpty() && encrypt(plain, file, encryptionArguments(sample));
        break;
    }
    case Sample::BadPageAes128: {
        const QString source = path(Sample::BadPage);
        ok = !source.isEmpty() && encrypt(source, file, encryptionArguments(sample));
        break;
    }
    }
    // A failure is not remembered, so the next request tries to build the sample again.
    if (!ok)
        return QString();
    made.insert(int(sample), file);
    return file;
}

SX::PDF::IDocument* Fixture::open(Sample sample, const QString& password)
{
    const QString file = path(sample);
    return file.isEmpty() ? nullptr : openFile(file, password);
}

// Returns null when the engine is not running, the file cannot be opened or the password is
// refused. Otherwise the caller receives the document and has to release it.
SX::PDF::IDocument* Fixture::openFile(const QString& path, const QString& password)
{
    if (!SX::sdkFactory())
        return nullptr;
    // Declared outside the try block so that the handler can release a document that was created
    // but failed to open.
    SX::PDF::IDocument* doc = nullptr;
    try {
        doc = SX::sdkFactory()->CreateDocument();
        doc->Open(wide(path).c_str(), 0);
        // With no password given the security handler is not touched, and the document is returned
        // as Open() left it.
        if (!password.isEmpty()) {
            SX::PDF::IPasswordSecurity* handler = doc->get_Properties()->get_Security()->get_PasswordSecurity();
            const std::wstring pw = wide(password);
            if (!handler || !handler->SetUserPassword(pw.c_str())) {
                doc->Release();
                return nullptr;
            }
            // Full rights when it is the owner's.
            handler->SetOwnerPassword(pw.c_str());
        }
    } catch (SX::IException*) {
        if (doc)
            doc->Release();
        return nullptr;
    }
    return doc;
}

} // namespace AppFixture
