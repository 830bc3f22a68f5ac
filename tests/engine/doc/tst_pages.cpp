/*
 * Exercises the page collection of PDF documents and checks the results both through the engine
 * and through independent command-line readers. The helpers at the top build small PDF files in
 * memory, whose pages are mostly told apart by width, and turn the output of qpdf and pdfinfo into
 * plain lists. A typical test writes such a file to the temporary folder, opens it, changes pages,
 * saves, and compares the reopened document and the tool's reading with values worked out by hand.
 * The tests share just that folder and the four-page file written by initTestCase, which they open
 * but save under other names. Several tests skip their last checks when a tool is not installed.
 */
#include "../enginetest.h"
#include "../../support/pdfbuild.h"
#include "../../support/pdftools.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>

using namespace EngineTest;

namespace {

// Four pages told apart by their widths 101..104; page i carries i square annotations, page 2 a
// note with its popup.
QByteArray fourPages()
{
    // The width is the page's identity in the tests: i = 2 gives the media box "0 0 103 100", so a
    // list such as 102, 103, 104, 101 shows at once which page went where.
    QList<PdfBuild::Page> pages;
    for (int i = 0; i < 4; ++i) {
        PdfBuild::Page p;
        p.mediaBox = "0 0 " + QByteArray::number(101 + i) + " 100";
        p.content = "BT /F1 12 Tf 10 50 Td (page " + QByteArray::number(i) + ") Tj ET";
        // The number of squares is a second mark, independent of the width: i = 0 adds none and i
        // = 3 adds three, with right edges 20, 21 and 22. The annotation counts expected in
        // operations_data rest on this.
        for (int k = 0; k < i; ++k)
            p.annots.append("/Type /Annot /Subtype /Square /Rect [10 10 " + QByteArray::number(20 + k) + " 20] /C [1 0 0]");
        pages.append(p);
    }
    return PdfBuild::document(pages);
}

// Reads the widths through Item, so the list checks the collection's order and its lookup by index
// at the same time. Widths are rounded to whole numbers to compare exactly.
QList<int> widths(SX::PDF::IDocument* doc)
{
    QList<int> out;
    SX::PDF::IPages* pages = doc->get_Pages();
    for (unsigned i = 0; i < pages->get_Count(); ++i) {
        // Item hands over a reference, which Ref gives back at the end of each turn.
        Ref<SX::PDF::IPage> page(pages->Item(i));
        out.append(qRound(page->get_Width()));
    }
    return out;
}

// Annotations per page in the file, by qpdf (an independent reader).
QList<int> annotCounts(const QString& path)
{
    // In qpdf's JSON the second element of the "qpdf" array is the object table, the first only
    // describes the format. If the output does not parse, the lookups below yield empty values and
    // the result is an empty list, which then fails the comparison in the caller.
    const QJsonObject json = QJsonDocument::fromJson(run(QStringLiteral("qpdf"), {QStringLiteral("--json"), path})).object();
    const QJsonObject objects = json.value(QStringLiteral("qpdf")).toArray().at(1).toObject();
    // Object keys are written as "obj:" followed by the reference, so "7 0 R" is looked up as
    // "obj:7 0 R".
    auto value = [&](const QString& ref) { return objects.value(QStringLiteral("obj:") + ref).toObject().value(QStringLiteral("value")); };
    QList<int> out;
    for (const QJsonValue& p : json.value(QStringLiteral("pages")).toArray()) {
        // The annotations may stand in the page itself or in an object of their own. In the second
        // case the value is a string such as "7 0 R" and has to be looked up once more; without
        // that step the count would be 0.
        QJsonValue annots = value(p.toObject().value(QStringLiteral("object")).toString()).toObject().value(QStringLiteral("/Annots"));
        if (annots.isString())
            annots = value(annots.toString());
        // A page without /Annots gives an undefined value, whose array is empty, so it counts as 0
        // and still holds its place in the list.
        out.append(annots.toArray().size());
    }
    return out;
}

// Lets a list be written inside QCOMPARE and in data rows. The parentheses of the call keep the
// commas between the braces from being taken as separators of the macro's arguments.
QList<int> list(std::initializer_list<int> v)
{
    return QList<int>(v);
}

// The objects of a file by qpdf, with references resolved on request.
class QpdfObjects {
public:
    // Runs qpdf once and keeps the parsed result, so that later lookups cost no further process. A
    // failed run leaves both objects empty, and the lookups then return undefined values or empty
    // strings.
    explicit QpdfObjects(const QString& path)
        : m_json(QJsonDocument::fromJson(run(QStringLiteral("qpdf"), {QStringLiteral("--json"), path})).object()),
          m_objects(m_json.value(QStringLiteral("qpdf")).toArray().at(1).toObject())
    {
    }
    // Takes a 0-based index and returns the page's reference, such as "5 0 R". An index past the
    // last page gives an empty string, which navigationFollowsPages relies on when it searches a
    // fixed number of places.
    QString page(int index) const
    {
        return m_json.value(QStringLiteral("pages")).toArray().at(index).toObject().value(QStringLiteral("object")).toString();
    }
    // Expects a full reference such as "5 0 R". The result is undefined for an unknown object and
    // also for a stream, since qpdf files a stream's dictionary under another key than "value".
    QJsonValue value(const QString& ref) const
    {
        return m_objects.value(QStringLiteral("obj:") + ref).toObject().value(QStringLiteral("value"));
    }
    // The trailer stands in the same table as the objects, but under its bare name without the
    // "obj:" prefix.
    QJsonValue trailer() const { return m_objects.value(QStringLiteral("trailer")).toObject().value(QStringLiteral("value")); }
    // A dictionary entry, followed when it is a reference.
    QJsonValue get(const QJsonValue& dict, const QString& key) const
    {
        // Names and texts are strings in the JSON as well, so the ending " R" is what marks a
        // reference. Only one step is followed: entries inside the returned value are still raw
        // references.
        const QJsonValue v = dict.toObject().value(key);
        return v.isString() && v.toString().endsWith(QLatin1String(" R")) ? value(v.toString()) : v;
    }

private:
    // Must stay declared before m_objects: members are initialised in the order of declaration,
    // and m_objects is taken out of this one.
    QJsonObject m_json;
    QJsonObject m_objects;
};

// One page of 300 x 200 (page space y down): a red box at (10, 170)-(40, 190), a blue box at
// (200, 170)-(230, 190), a line of text; a square annotation with an appearance stream of resources
// of its own, a note with its popup.
QByteArray editablePage(bool arrayOfStreams, bool indirectResources)
{
    // The catalog, the tree and the page refer to one another, so their numbers are reserved first
    // and their contents set once the numbers they mention are known.
    PdfBuild::Builder b;
    const int catalog = b.reserve();
    const int tree = b.reserve();
    const int page = b.reserve();
    const int font = b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    // The file counts y upwards from the bottom, the engine's page space downwards from the top.
    // The box at y 10 with height 20 on a page 200 high therefore appears at 200 - 10 - 20 = 170.
    // Each box sits in its own q/Q pair, so its colour does not reach what follows.
    const QByteArray boxes = "q\n1 0 0 rg\n10 10 30 20 re\nf\nQ\nq\n0 0 1 rg\n200 10 30 20 re\nf\nQ\n";
    const QByteArray words = "BT\n/F1 10 Tf\n10 100 Td\n(Hello) Tj\nET\n";
    // The same drawing either way: a reader joins the streams of an array in order, and the cut
    // falls between two complete blocks of operators.
    const QByteArray contents = arrayOfStreams
        ? "[" + PdfBuild::ref(b.addStream(QByteArray(), boxes)) + " " + PdfBuild::ref(b.addStream(QByteArray(), words)) + "]"
        : PdfBuild::ref(b.addStream(QByteArray(), boxes + words));
    // As an object of its own the dictionary is reached by reference, so a page copy that took
    // over just the reference would share it with its source. Written directly into the page it
    // would be copied along.
    QByteArray resources = "<< /Font << /F1 " + PdfBuild::ref(font) + " >> >>";
    if (indirectResources)
        resources = PdfBuild::ref(b.add(resources));
    // The form's box of 40 x 30 matches the annotation's rectangle, 100 to 140 by 100 to 130. The
    // line is 2 wide and drawn 1 inside the edge, so its outer side meets the box exactly.
    const int ap = b.addStream(" /Type /XObject /Subtype /Form /BBox [0 0 40 30] /Resources << /ExtGState << >> >>",
                               "1 0 0 RG 2 w 1 1 38 28 re S");
    const int square = b.add("<< /Type /Annot /Subtype /Square /Rect [100 100 140 130] /C [1 0 0] /Contents (square) /P " +
                             PdfBuild::ref(page) + " /AP << /N " + PdfBuild::ref(ap) + " >> >>");
    // The note names its popup and the popup names its note, so one of the two numbers has to
    // exist before either is written.
    const int note = b.reserve();
    const int popup = b.add("<< /Type /Annot /Subtype /Popup /Rect [150 100 250 150] /Parent " + PdfBuild::ref(note) + " >>");
    b.set(note, "<< /Type /Annot /Subtype /Text /Rect [10 40 30 60] /Contents (note) /Popup " + PdfBuild::ref(popup) +
                    " /P " + PdfBuild::ref(page) + " >>");
    // The order square, note, popup is relied on: copiesAreIndependent picks the annotations by
    // the positions 0, 1 and 2.
    b.set(page, "<< /Type /Page /Parent " + PdfBuild::ref(tree) + " /MediaBox [0 0 300 200] /Contents " + contents +
                    " /Resources " + resources + " /Annots [" + PdfBuild::ref(square) + " " + PdfBuild::ref(note) + " " +
                    PdfBuild::ref(popup) + "] >>");
    b.set(tree, "<< /Type /Pages /Kids [" + PdfBuild::ref(page) + "] /Count 1 >>");
    b.set(catalog, "<< /Type /Catalog /Pages " + PdfBuild::ref(tree) + " >>");
    return b.build(catalog);
}

// Six pages of widths 101..106 labelled "T-1", "i", "ii", "iii", "1", "2", with 200 named
// destinations "n000".."n199" (name k into page k % 6) in a tree of two leaves. Page 2 holds six
// links: by name into page 3, by name into page 5, by a go-to action with a name into page 2 and
// into page 4, and straight to page 5 and to page 3.
QByteArray navigablePages()
{
    // The page numbers are reserved up front, because the destinations and links written before
    // the pages already point at them.
    PdfBuild::Builder b;
    const int catalog = b.reserve();
    const int tree = b.reserve();
    QList<int> pages;
    for (int i = 0; i < 6; ++i)
        pages << b.reserve();
    // The names are padded to three digits so that their order as text is their order as numbers,
    // which a name tree needs for searching. For example k = 107 goes into the second leaf as
    // "n107", and 107 % 6 = 5 makes it lead to the last page.
    QByteArray leaves[2];
    for (int k = 0; k < 200; ++k)
        leaves[k / 100] += "(n" + QByteArray::number(k).rightJustified(3, '0') + ") [" + PdfBuild::ref(pages[k % 6]) +
                           " /XYZ 0 " + QByteArray::number(k) + " null] ";
    // A leaf's /Limits give its first and last name, by which a reader decides whether to descend
    // into it. They have to agree with the names k = 0 to 99 and 100 to 199 collected above.
    const int first = b.add("<< /Limits [(n000) (n099)] /Names [" + leaves[0] + "] >>");
    const int second = b.add("<< /Limits [(n100) (n199)] /Names [" + leaves[1] + "] >>");
    const QByteArray link = "/Type /Annot /Subtype /Link /Rect [0 0 10 10] /Border [0 0 0] ";
    // The links are dictionaries written straight into the page's /Annots, not objects of their
    // own. A reader of the saved file has to cope with both forms, as navigationFollowsPages does.
    const QByteArray links = "<< " + link + "/Dest (n003) >> << " + link + "/Dest (n005) >> << " + link +
                             "/A << /S /GoTo /D (n002) >> >> << " + link + "/A << /S /GoTo /D (n004) >> >> << " + link +
                             "/Dest [" + PdfBuild::ref(pages[5]) + " /Fit] >> << " + link + "/Dest [" +
                             PdfBuild::ref(pages[3]) + " /Fit] >>";
    QByteArray kids;
    // Page 2 is the only one to get the links. The other pages carry no /Annots at all.
    for (int i = 0; i < 6; ++i) {
        const int content = b.addStream(QByteArray(), "0 0 1 rg 0 0 20 20 re f");
        b.set(pages[i], "<< /Type /Page /Parent " + PdfBuild::ref(tree) + " /MediaBox [0 0 " + QByteArray::number(101 + i) +
                            " 100] /Contents " + PdfBuild::ref(content) + (i == 2 ? " /Annots [" + links + "]" : QByteArray()) +
                            " >>");
        kids += PdfBuild::ref(pages[i]) + " ";
    }
    b.set(tree, "<< /Type /Pages /Kids [" + kids + "] /Count 6 >>");
    // A label range holds until the next key and starts at 1 when no start is given: key 1 covers
    // pages 1 to 3 as i, ii, iii, and key 4 starts over with 1 and 2.
    b.set(catalog, "<< /Type /Catalog /Pages " + PdfBuild::ref(tree) +
                       " /PageLabels << /Nums [0 << /P (T-) /S /D >> 1 << /S /r >> 4 << /S /D >>] >>"
                       " /Names << /Dests << /Kids [" + PdfBuild::ref(first) + " " + PdfBuild::ref(second) + "] >> >> >>");
    return b.build(catalog);
}

// The page label ranges by qpdf: "index style start prefix" each.
QStringList labelRanges(const QString& path)
{
    // The range of the first page of navigablePages reads "0 /D 1 u:T-": qpdf puts "u:" before a
    // text, while the style is a name and keeps its slash.
    QStringList out;
    const QJsonObject json = QJsonDocument::fromJson(run(QStringLiteral("qpdf"), {QStringLiteral("--json"), path})).object();
    for (const QJsonValue& v : json.value(QStringLiteral("pagelabels")).toArray()) {
        const QJsonObject label = v.toObject().value(QStringLiteral("label")).toObject();
        // A range without /St starts at 1, hence the default of toInt. Without a prefix the
        // pattern would end in a space, which trimmed() takes off, so that the second range reads
        // "1 /r 1".
        out << QStringLiteral("%1 %2 %3 %4")
                   .arg(v.toObject().value(QStringLiteral("index")).toInt())
                   .arg(label.value(QStringLiteral("/S")).toString(), QString::number(label.value(QStringLiteral("/St")).toInt(1)),
                        label.value(QStringLiteral("/P")).toString())
                   .trimmed();
    }
    return out;
}

// The named destinations by pdfinfo: name to 1-based page.
QMap<QString, int> namedDests(const QString& path)
{
    QMap<QString, int> out;
    // Matches a row with the page number, the destination in brackets and the name in quotes, and
    // passes over headings and blank lines. The name is the second capture and becomes the key.
    const QRegularExpression line(QStringLiteral("^\\s*(\\d+) \\[.*\\] \"(.*)\"$"));
    for (const QString& l : QString::fromUtf8(run(QStringLiteral("pdfinfo"), {QStringLiteral("-dests"), path})).split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch m = line.match(l);
        if (m.hasMatch())
            out.insert(m.captured(2), m.captured(1).toInt());
    }
    return out;
}

// Gives the bounding box of a top-level object in page space, with y downwards: the object's own
// transformation is read first and handed to GetBBox. For the red box of editablePage this yields
// y = 170. The index must name an existing object.
SX::sx_rect objectBox(SX::PDF::IPage* page, unsigned index)
{
    SX::Content::IRichObject* o = page->GetRichContent(0)->get_Objects()->Item(index);
    SX::sx_matrix t;
    o->get_Transform(&t);
    SX::sx_rect r;
    o->GetBBox(t, &r);
    return r;
}

// Shifts a top-level object by (dx, dy) in page space, where a negative dy moves it up. Calls add
// up: -100 and then -10 take a box from y = 170 to y = 60.
void move(SX::PDF::IPage* page, unsigned index, double dx, double dy)
{
    page->GetRichContent(0)->get_Objects()->Item(index)->ApplyTransformation(SX::sx_matrix{1, 0, 0, 1, dx, dy});
}

// Eight pages of widths 101..108 in a page tree of the given shape: "flat" (every page a kid of
// the root), "nested" (two nodes of four, with a node without kids between), "irregular" (the
// same, the last node without /Type: MuPDF still finds its pages, the page map does not).
QByteArray eightPages(const QString& shape)
{
    PdfBuild::Builder b;
    const int catalog = b.reserve();
    const int tree = b.reserve();
    const bool flat = shape == QLatin1String("flat");
    // In the flat shape the three entries are all the root, so the pages get the root as their
    // parent and no further numbers are used. Otherwise three separate nodes are reserved.
    const int nodes[3] = {flat ? tree : b.reserve(), flat ? tree : b.reserve(), flat ? tree : b.reserve()};
    QByteArray kids[3];
    for (int i = 0; i < 8; ++i) {
        // Pages 0 to 3 go to the first node, 4 to 7 to the last. Nothing is put into the middle
        // node, whose /Kids stays empty.
        const int node = nodes[i < 4 ? 0 : 2];
        const int page = b.add("<< /Type /Page /Parent " + PdfBuild::ref(node) + " /MediaBox [0 0 " +
                               QByteArray::number(101 + i) + " 100] >>");
        kids[i < 4 ? 0 : 2] += PdfBuild::ref(page) + " ";
    }
    if (flat) {
        // The empty middle list is left out; the other two joined give the eight pages in order.
        b.set(tree, "<< /Type /Pages /Kids [" + kids[0] + kids[2] + "] /Count 8 >>");
    } else {
        const bool typed = shape == QLatin1String("nested");
        QByteArray rootKids;
        for (int k = 0; k < 3; ++k) {
            // Only the last node of the irregular shape loses its /Type; its /Kids and /Count stay
            // correct. The middle node says /Count 0, so that the counts add up to the root's 4 +
            // 0 + 4 = 8.
            b.set(nodes[k], QByteArray(k == 2 && !typed ? "<<" : "<< /Type /Pages") + " /Parent " + PdfBuild::ref(tree) +
                                " /Kids [" + kids[k] + "] /Count " + QByteArray::number(k == 1 ? 0 : 4) + " >>");
            rootKids += PdfBuild::ref(nodes[k]) + " ";
        }
        b.set(tree, "<< /Type /Pages /Kids [" + rootKids + "] /Count 8 >>");
    }
    b.set(catalog, "<< /Type /Catalog /Pages " + PdfBuild::ref(tree) + " >>");
    return b.build(catalog);
}

// Page widths of a file by qpdf.
QList<int> qpdfWidths(const QString& path)
{
    // Reads the page's own media box. The boxes start at 0, so the third number, the right edge,
    // is the width. The second run of qpdf only serves to learn how many pages there are.
    const QpdfObjects objects(path);
    const QJsonArray pages =
        QJsonDocument::fromJson(run(QStringLiteral("qpdf"), {QStringLiteral("--json"), path})).object().value(QStringLiteral("pages")).toArray();
    QList<int> out;
    for (int i = 0; i < pages.size(); ++i)
        out.append(qRound(objects.get(objects.value(objects.page(i)), QStringLiteral("/MediaBox")).toArray().at(2).toDouble()));
    return out;
}

// Tells whether one pixel of the drawn page is blank. The page is drawn at scale 1 on a white
// ground, so x and y are page units from the top left corner. The point must lie on the page,
// because the address is computed without a range check.
bool white(SX::PDF::IPage* page, int x, int y)
{
    Ref<SX::Graphics::IBitmapData> bmp(page->CopyToBitmap(rgb(255, 255, 255), scaleMatrix(page, 1.0), 0, 0));
    // A row is get_Stride() bytes long and a pixel takes 4 bytes. Since the first three bytes must
    // all pass, the order of the colours does not matter, and the limit of 240 instead of 255
    // allows for slight rounding.
    const unsigned char* p = bmp->get_Bits() + size_t(y) * bmp->get_Stride() + size_t(x) * 4;
    return p[0] > 240 && p[1] > 240 && p[2] > 240;
}

// A page tree that lists its pages again, by shape: "page twice" (the root's kids page 1, page 1),
// "page 2 is page 1" (1, 1, 2), "beside a missing kid" (1, a kid whose object is free, 1), "in two
// nodes" (a node of 1 and 2, a node of 1), "node twice" (a node of page 1 listed twice, then 2),
// "loop" (a node of page 1 and itself, then 2). Pages show ONE and TWO.
QByteArray repeatedKids(const QString& shape)
{
    using PdfBuild::ref;
    PdfBuild::Builder b;
    const int catalog = b.reserve();
    const int root = b.reserve();
    const int font = b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    // Adds a page and returns its number. The given parent is written into the page, also when
    // another node lists the same page again.
    auto page = [&](const QByteArray& text, int parent) {
        const int content = b.addStream(QByteArray(), "BT /F1 12 Tf 20 40 Td (" + text + ") Tj ET");
        return b.add("<< /Type /Page /Parent " + ref(parent) + " /MediaBox [0 0 200 100] /Contents " + ref(content) +
                     " /Resources << /Font << /F1 " + ref(font) + " >> >> >>");
    };
    // Writes a node below the root. The count is passed in and not derived from the kids, since
    // repeated or looping kids make it a matter of the shape.
    auto node = [&](int num, const QByteArray& kids, int count) {
        b.set(num, "<< /Type /Pages /Parent " + ref(root) + " /Kids [" + kids + "] /Count " + QByteArray::number(count) + " >>");
    };
    QByteArray kids;
    int count = 0;
    // Stays 0 unless the shape with a missing kid is built. Object number 0 is set aside by the
    // file format, so it can stand for "none".
    int missing = 0;
    if (shape == QLatin1String("in two nodes")) {
        // The first page belongs to node a by its /Parent but is listed by node c too. The places
        // are ONE, TWO and again ONE, hence a count of 3.
        const int a = b.reserve(), c = b.reserve();
        const int one = page("ONE", a);
        node(a, ref(one) + " " + ref(page("TWO", a)), 2);
        node(c, ref(one), 1);
        kids = ref(a) + " " + ref(c);
        count = 3;
    } else if (shape == QLatin1String("node twice") || shape == QLatin1String("loop")) {
        const int a = b.reserve();
        const int one = page("ONE", a);
        const bool loop = shape == QLatin1String("loop");
        // Node a claims one page in both shapes. Listed twice beside TWO the root counts 1 + 1 + 1
        // = 3; in the loop the node's mention of itself adds no page and the root counts 1 + 1 =
        // 2.
        node(a, ref(one) + (loop ? " " + ref(a) : QByteArray()), 1);
        kids = ref(a) + " " + (loop ? QByteArray() : ref(a) + " ") + ref(page("TWO", root));
        count = loop ? 2 : 3;
    } else {
        const int one = page("ONE", root);
        if (shape == QLatin1String("page twice")) {
            kids = ref(one) + " " + ref(one);
            count = 2;
        } else if (shape == QLatin1String("page 2 is page 1")) {
            kids = ref(one) + " " + ref(one) + " " + ref(page("TWO", root));
            count = 3;
        } else {
            // A placeholder gives the kid a number and a row in the cross-reference table. That
            // row is turned into a free entry after the file has been built.
            missing = b.add("null");
            kids = ref(one) + " " + ref(missing) + " " + ref(one);
            count = 3;
        }
    }
    b.set(root, "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(count) + " >>");
    b.set(catalog, "<< /Type /Catalog /Pages " + ref(root) + " >>");
    QByteArray bytes = b.build(catalog);
    if (missing) {
        // The table's row of the missing kid made a free entry.
        const int table = bytes.indexOf("xref\n");
        // The first newline ends the line "xref", the second the line with the range of numbers,
        // and the rows of 20 bytes follow. For object 6 the row starts 6 * 20 = 120 bytes after
        // that of object 0. This needs a single table that begins at object 0.
        const int row = bytes.indexOf("\n", bytes.indexOf("\n", table) + 1) + 1 + 20 * missing;
        // The replacement is exactly 20 bytes long as well. With another length the bytes after it
        // would shift, and the offset of the table at the end of the file is only valid if nothing
        // before the table moves and the rows keep their size.
        bytes.replace(row, 20, "0000000000 00001 f \n");
    }
    return bytes;
}

// Poppler's rotation of each page of a file.
QList<int> popplerRotations(const QString& path, int pages)
{
    // With a first and a last page given, pdfinfo prints a line such as "Page 2 rot: 90" for each
    // page of that range. The matches are collected in page order, so the list can be compared by
    // index.
    QList<int> out;
    const QString info = QString::fromUtf8(run(QStringLiteral("pdfinfo"), {QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                                                                           QString::number(pages), path}));
    QRegularExpression rot(QStringLiteral("Page\\s+\\d+ rot:\\s+(\\d+)"));
    for (auto it = rot.globalMatch(info); it.hasNext();)
        out.append(it.next().captured(1).toInt());
    return out;
}

} // namespace

// Pages of documents: the page collection's operations, boxes, rotation and tags, in memory and
// after a save and reopen, and the document events they raise.
class TestPages : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this one first and then the tests in the order of declaration. A slot whose
    // name ends in _data is no test itself but supplies the rows for the test named before the
    // ending.
    void initTestCase();
    void newDocumentRoundTrip();
    void operations_data();
    void operations();
    void insertFrom();
    void insertFromCopiesSharedOnce();
    void lookupsFollowChanges_data();
    void lookupsFollowChanges();
    void copiesAreIndependent_data();
    void copiesAreIndependent();
    void copiedFormsAreIndependent();
    void identityAndDeletedPages();
    void removedPageLeavesNothingReachable();
    void navigationFollowsPages_data();
    void labelsFollowPages_data();
    void labelsFollowPages();
    void navigationFollowsPages();
    void hideAndShow_data();
    void hideAndShow();
    void rotationValues_data();
    void rotationValues();
    void repeatedKidsArePages_data();
    void repeatedKidsArePages();
    void repeatsOverAndOverAreCut();
    void events();
    void callbacksHoldNoLock();
    void openErrors_data();
    void openErrors();

private:
    // Holds the input and output files and is deleted with its contents when the test object goes
    // away.
    QTemporaryDir m_dir;
    // Path of the four-page file. Many tests open it, so a test that changes pages must save to
    // another name.
    QString m_four;
};

// If a check fails here, Qt Test runs none of the tests, which could not work without the
// four-page file.
void TestPages::initTestCase()
{
    QVERIFY(root());
    m_four = m_dir.filePath(QStringLiteral("four.pdf"));
    QVERIFY(PdfBuild::write(m_four, fourPages()));
}

// Builds a document from nothing with boxes, rotation and tag set in different orders, then reads
// them back from the saved file. The first document is released at the end of the block, so the
// second half depends on the file alone.
void TestPages::newDocumentRoundTrip()
{
    const QString path = m_dir.filePath(QStringLiteral("new.pdf"));
    {
        Ref<SX::PDF::IDocument> doc(factory()->CreateDocument());
        SX::PDF::IPages* pages = doc->get_Pages();
        QCOMPARE(pages->get_Count(), 0u);
        Ref<SX::PDF::IPage> a(pages->Insert(0));
        // A new page is A4: 595.28 x 841.89 points. Multiplying by 100 before rounding compares
        // two decimals without relying on exact floating-point values.
        QCOMPARE(qRound(a->get_Width() * 100), 59528);
        QCOMPARE(qRound(a->get_Height() * 100), 84189);
        a->SetMediaBox(0, 0, 300, 400);
        Ref<SX::PDF::IPage> b(pages->Insert(5)); // beyond the count: appended
        // The arguments are x, y, width and height, not two corners: the read-back below expects
        // the width 500 and the height 250.
        b->SetMediaBox(10, 20, 500, 250);
        b->SetCropBox(20, 30, 100, 50);
        b->set_Rotation(90);
        b->set_Tag(L"WynDeletedPage first");
        // Inserting at 0 moves the others back, so the order is now c, a, b. That is why b is at
        // 2, and why the reopened pages are fetched in that order.
        Ref<SX::PDF::IPage> c(pages->Insert(0));
        c->SetMediaBox(0, 0, 100, 100);
        c->set_Rotation(-90);
        QCOMPARE(pages->get_Count(), 3u);
        QCOMPARE(pages->IndexOf(b.get()), 2);
        save(doc.get(), path);
    }
    Ref<SX::PDF::IDocument> doc(open(path));
    SX::PDF::IPages* pages = doc->get_Pages();
    QCOMPARE(pages->get_Count(), 3u);
    Ref<SX::PDF::IPage> c(pages->Item(0));
    Ref<SX::PDF::IPage> a(pages->Item(1));
    Ref<SX::PDF::IPage> b(pages->Item(2));
    // The -90 set before comes back as its equivalent between 0 and 359.
    QCOMPARE(c->get_Rotation(), 270);
    QCOMPARE(a->get_Width(), 300.0);
    SX::sx_rect box;
    b->get_MediaBox(&box);
    QCOMPARE(box.x, 10.0);
    QCOMPARE(box.y, 20.0);
    QCOMPARE(box.width, 500.0);
    QCOMPARE(box.height, 250.0);
    b->get_CropBox(&box);
    QCOMPARE(box.width, 100.0);
    QCOMPARE(b->get_Rotation(), 90);
    QCOMPARE(text(b->get_Tag()), QStringLiteral("WynDeletedPage first"));
    QCOMPARE(text(a->get_Tag()), QString());
    a->get_CropBox(&box);
    QCOMPARE(box.width, 0.0); // no crop box of its own: all zero
    // Displayed size: crop box with the rotation applied.
    b->get_PageRect(&box);
    // The crop box is 100 x 50, and the quarter turn swaps its sides to 50 x 100.
    QCOMPARE(box.width, 50.0);
    QCOMPARE(box.height, 100.0);
    Ref<SX::Viewer::IViewableDocument> view(doc->get_ViewableDocument());
    SX::sx_size size;
    // The viewable document has its own way to the page size and has to report the same turned
    // crop box.
    view->GetPageSize(2, &size);
    QCOMPARE(size.width, 50.0);
    QCOMPARE(view->get_PageCount(), 3u);
    if (haveTool(QStringLiteral("qpdf"))) {
        int rc = 0;
        // qpdf returns 0 only when it finds neither errors nor warnings in the file.
        run(QStringLiteral("qpdf"), {QStringLiteral("--check"), path}, &rc);
        QCOMPARE(rc, 0);
    }
}

void TestPages::operations_data()
{
    // For "move", a and b are the old and the new index; for "copy", the source and the place of
    // the copy; for "remove", a is the index and b is unused. The last two columns are the widths
    // and the annotation counts expected afterwards, page by page.
    QTest::addColumn<QString>("op");
    QTest::addColumn<int>("a");
    QTest::addColumn<int>("b");
    QTest::addColumn<QList<int>>("widths");
    QTest::addColumn<QList<int>>("annots");

    // The target is the index the page has after the move. With four pages, 0 to 3 makes page 101
    // the last one, and no index beyond the count is needed for that.
    QTest::newRow("move first to last") << "move" << 0 << 3 << list({102, 103, 104, 101}) << list({1, 2, 3, 0});
    QTest::newRow("move last to first") << "move" << 3 << 0 << list({104, 101, 102, 103}) << list({3, 0, 1, 2});
    QTest::newRow("move middle down") << "move" << 1 << 2 << list({101, 103, 102, 104}) << list({0, 2, 1, 3});
    // For a copy the target may equal the page count, here 4, which appends it. The copy has the
    // same width and the same three squares as its source.
    QTest::newRow("copy to the end") << "copy" << 3 << 4 << list({101, 102, 103, 104, 104}) << list({0, 1, 2, 3, 3});
    QTest::newRow("copy to the front") << "copy" << 2 << 0 << list({103, 101, 102, 103, 104}) << list({2, 0, 1, 2, 3});
    QTest::newRow("remove") << "remove" << 1 << 0 << list({101, 103, 104}) << list({0, 2, 3});
}

void TestPages::operations()
{
    QFETCH(QString, op);
    QFETCH(int, a);
    QFETCH(int, b);
    // This local variable hides the helper function of the same name, so the calls below have to
    // be written ::widths.
    QFETCH(QList<int>, widths);
    QFETCH(QList<int>, annots);
    const QString out = m_dir.filePath(QStringLiteral("ops.pdf"));
    {
        Ref<SX::PDF::IDocument> doc(open(m_four));
        SX::PDF::IPages* pages = doc->get_Pages();
        // Every page looked up once before the change: lookups after it must not answer from then.
        QCOMPARE(::widths(doc.get()), list({101, 102, 103, 104}));
        if (op == QLatin1String("move")) {
            pages->Move(a, b);
        } else if (op == QLatin1String("copy")) {
            Ref<SX::PDF::IPage> source(pages->Item(a));
            Ref<SX::PDF::IPage> copy(pages->InsertCopy(source.get(), b, 0));
            // The returned wrapper must belong to the new page and not to the source, although the
            // two are alike in size and contents.
            QCOMPARE(pages->IndexOf(copy.get()), b);
            QVERIFY(copy.get() != source.get());
        } else {
            pages->Remove(a);
        }
        QCOMPARE(::widths(doc.get()), widths);
        // Looks at both directions for each place: Item(i) must give a page whose IndexOf is i
        // again.
        for (int i = 0; i < widths.size(); ++i) {
            Ref<SX::PDF::IPage> page(pages->Item(unsigned(i)));
            QCOMPARE(pages->IndexOf(page.get()), i);
        }
        QVERIFY(doc->get_Properties()->get_Modified());
        save(doc.get(), out);
    }
    Ref<SX::PDF::IDocument> doc(open(out));
    QCOMPARE(::widths(doc.get()), widths);
    if (!haveTool(QStringLiteral("qpdf")))
        QSKIP("qpdf is not installed: annotations of the saved file not counted");
    // The annotations are counted by qpdf, so a mistake that the engine makes alike in writing and
    // reading would still show.
    QCOMPARE(annotCounts(out), annots);
    int rc = 0;
    run(QStringLiteral("qpdf"), {QStringLiteral("--check"), out}, &rc);
    QCOMPARE(rc, 0);
}

void TestPages::lookupsFollowChanges_data()
{
    QTest::addColumn<QString>("shape");
    QTest::addColumn<QString>("ops");

    // m from,to: move; r at: remove; c from,to: copy; i at: new page.
    const QString mixed = QStringLiteral("m0,7 m7,0 m2,5 r3 c1,0 i4 m0,7 r7 c2,8 i0 m8,1 r0 c5,5");
    // The four removals empty the first node of the nested trees and leave 105 to 108. The rest
    // then moves, copies and inserts around that empty node and ends with 105, 202, 107, 108, 201,
    // where the copy received the width 201 and the new page 202.
    const QString emptying = QStringLiteral("r0 r0 r0 r0 m0,3 c0,4 i0 m4,0 r2");
    // Each sequence runs on each shape, six rows in all, so a failure that depends on the tree
    // shows up beside rows where the same changes pass.
    for (const char* shape : {"flat", "nested", "irregular"}) {
        QTest::addRow("%s, mixed", shape) << shape << mixed;
        QTest::addRow("%s, a node emptied", shape) << shape << emptying;
    }
}

// Lookups by index and of index stay right through a sequence of changes, whether the tree is
// flat, nested, or irregular, against the viewable document's own walk of the tree, the wrappers
// held from the start, and qpdf's reading of the saved file.
void TestPages::lookupsFollowChanges()
{
    QFETCH(QString, shape);
    QFETCH(QString, ops);
    const QString in = m_dir.filePath(QStringLiteral("tree.pdf"));
    const QString out = m_dir.filePath(QStringLiteral("tree-out.pdf"));
    QVERIFY(PdfBuild::write(in, eightPages(shape)));
    {
        Ref<SX::PDF::IDocument> doc(open(in));
        SX::PDF::IPages* pages = doc->get_Pages();
        Ref<SX::Viewer::IViewableDocument> view(doc->get_ViewableDocument());
        // The model the engine is compared with: the widths in page order, changed by plain list
        // operations in step with the document.
        QList<int> expected;
        // Wrappers taken at the start, and those of the pages added later, stay alive through all
        // changes. The entry held[k] goes with heldWidth[k], so the two lists must grow together.
        std::vector<std::unique_ptr<Ref<SX::PDF::IPage>>> held;
        QList<int> heldWidth;
        for (unsigned i = 0; i < pages->get_Count(); ++i) {
            held.emplace_back(new Ref<SX::PDF::IPage>(pages->Item(i)));
            heldWidth.append(qRound((*held.back())->get_Width()));
            expected.append(heldWidth.back());
        }
        QCOMPARE(expected, list({101, 102, 103, 104, 105, 106, 107, 108}));
        // Added pages get the widths 201, 202 and so on, apart from 101 to 108. The widths thus
        // stay unique, and looking one up in the model identifies a single page.
        int next = 201;
        for (const QString& op : ops.split(QLatin1Char(' '))) {
            // For "m0,7" this gives "0" and "7". A removal such as "r3" has no second number:
            // value(1) then returns an empty string, which converts to 0 and is not used.
            const QStringList args = op.mid(1).split(QLatin1Char(','));
            const int a = args.at(0).toInt();
            const int b = args.value(1).toInt();
            switch (op.at(0).toLatin1()) {
            case 'm':
                pages->Move(unsigned(a), unsigned(b));
                // QList::move reads its second index as the place after the move, just as the page
                // collection does, so both take the same numbers.
                expected.move(a, b);
                break;
            case 'r':
                pages->Remove(unsigned(a));
                expected.removeAt(a);
                break;
            default: {
                // Only a copy has a source. A null source tells the lines below that a new page is
                // inserted, with a as its place instead of b.
                Ref<SX::PDF::IPage> source(op.at(0) == QLatin1Char('c') ? pages->Item(unsigned(a)) : nullptr);
                held.emplace_back(new Ref<SX::PDF::IPage>(source ? pages->InsertCopy(source.get(), unsigned(b), 0)
                                                                 : pages->Insert(unsigned(a))));
                (*held.back())->SetMediaBox(0, 0, next, 100);
                heldWidth.append(next);
                // A place beyond the end means appending, so it is limited to the current size.
                // The counter goes up only here, after the media box and the held width have used
                // the same number.
                expected.insert(std::min(source ? b : a, int(expected.size())), next++);
            }
            }
            // Compared after each single step, not just at the end, so the message names the
            // operation that first went wrong.
            QCOMPARE(int(pages->get_Count()), expected.size());
            QCOMPARE(int(view->get_PageCount()), expected.size());
            for (int i = 0; i < expected.size(); ++i) {
                Ref<SX::PDF::IPage> page(pages->Item(unsigned(i)));
                SX::sx_size size;
                view->GetPageSize(unsigned(i), &size);
                QVERIFY2(qRound(page->get_Width()) == expected.at(i) && qRound(size.width) == expected.at(i),
                         qPrintable(op + QStringLiteral(": page %1").arg(i)));
                QCOMPARE(pages->IndexOf(page.get()), i);
            }
            // A removed page is no longer in the model, so indexOf gives -1, which is also what
            // IndexOf must return for its wrapper. Pages that stay must be found at their present
            // place.
            for (size_t k = 0; k < held.size(); ++k)
                QVERIFY2(pages->IndexOf(held[k]->get()) == expected.indexOf(heldWidth.at(int(k))),
                         qPrintable(op + QStringLiteral(": held page %1").arg(heldWidth.at(int(k)))));
        }
        save(doc.get(), out);
        // The saved file is opened while the first document is still in use, so this also covers a
        // file written without closing its document.
        Ref<SX::PDF::IDocument> again(open(out));
        QCOMPARE(::widths(again.get()), expected);
        if (!haveTool(QStringLiteral("qpdf")))
            QSKIP("qpdf is not installed: the saved page tree not read independently");
        QCOMPARE(qpdfWidths(out), expected);
        int rc = 0;
        const QByteArray report = run(QStringLiteral("qpdf"), {QStringLiteral("--check"), out}, &rc);
        // The irregular tree keeps its node without /Type: qpdf warns of it (3), no error.
        QVERIFY2(rc == 0 || (shape == QLatin1String("irregular") && rc == 3), report.constData());
    }
}

// Pages of another document come with their annotations; popups stay linked to their notes.
void TestPages::insertFrom()
{
    // The other document is built by hand here because it needs what fourPages() does not offer: a
    // rotated page with a linked note and popup and a form field.
    PdfBuild::Builder b;
    const int catalog = b.reserve();
    const int tree = b.reserve();
    const int page = b.reserve();
    const int note = b.reserve();
    const int popup = b.reserve();
    const int field = b.reserve();
    const int content = b.addStream(QByteArray(), "0 0 1 rg 0 0 20 20 re f");
    b.set(note, "<< /Type /Annot /Subtype /Text /Rect [10 10 30 30] /Contents (note) /Popup " + PdfBuild::ref(popup) +
                    " /P " + PdfBuild::ref(page) + " >>");
    b.set(popup, "<< /Type /Annot /Subtype /Popup /Rect [40 10 90 60] /Parent " + PdfBuild::ref(note) + " >>");
    // One object is both the form field and its widget. It is listed in the page's /Annots and in
    // the form's /Fields.
    b.set(field, "<< /Type /Annot /Subtype /Widget /FT /Tx /T (f) /Rect [0 0 10 10] /P " + PdfBuild::ref(page) + " >>");
    b.set(page, "<< /Type /Page /Parent " + PdfBuild::ref(tree) + " /MediaBox [0 0 150 80] /Rotate 90 /Contents " +
                    PdfBuild::ref(content) + " /Annots [" + PdfBuild::ref(note) + " " + PdfBuild::ref(popup) + " " +
                    PdfBuild::ref(field) + "] >>");
    b.set(tree, "<< /Type /Pages /Kids [" + PdfBuild::ref(page) + "] /Count 1 >>");
    b.set(catalog, "<< /Type /Catalog /Pages " + PdfBuild::ref(tree) + " /AcroForm << /Fields [" + PdfBuild::ref(field) + "] >> >>");
    const QString sourcePath = m_dir.filePath(QStringLiteral("source.pdf"));
    QVERIFY(PdfBuild::write(sourcePath, b.build(catalog)));

    const QString out = m_dir.filePath(QStringLiteral("merged.pdf"));
    {
        Ref<SX::PDF::IDocument> doc(open(m_four));
        Ref<SX::PDF::IDocument> other(open(sourcePath));
        // A second opening of the same file counts as another document. Passing doc itself is
        // refused, as checked further down.
        Ref<SX::PDF::IDocument> four(open(m_four));
        SX::PDF::IPages* pages = doc->get_Pages();
        // The arguments are the source, its first page, the number of pages and the place: pages 2
        // and 3, of widths 103 and 104, go in at 1. The result is the number of pages inserted.
        QCOMPARE(pages->InsertFrom(four.get(), 2, 2, 1), 2u);
        // The place 99 is beyond the six pages present, so the page is appended at index 6.
        QCOMPARE(pages->InsertFrom(other.get(), 0, 1, 99), 1u);
        QCOMPARE(::widths(doc.get()), list({101, 103, 104, 102, 103, 104, 150}));
        Ref<SX::PDF::IPage> last(pages->Item(6));
        QCOMPARE(last->get_Rotation(), 90);
        // The source has one page, so asking for two is an error and not cut down to what is
        // there. The document itself or a null pointer as the source is refused with another code.
        QCOMPARE(thrownCode([&] { pages->InsertFrom(other.get(), 0, 2, 0); }), int(SX::SxErrorOutOfRange));
        QCOMPARE(thrownCode([&] { pages->InsertFrom(doc.get(), 0, 1, 0); }), int(SX::SxErrorInvalidParam));
        QCOMPARE(thrownCode([&] { pages->InsertFrom(nullptr, 0, 1, 0); }), int(SX::SxErrorInvalidParam));
        save(doc.get(), out);
    }
    if (!haveTool(QStringLiteral("qpdf")))
        QSKIP("qpdf is not installed: the merged file is not inspected");
    // The last page had three annotations in its own file and has two here: the note and the popup
    // came along, the widget of the form field did not.
    QCOMPARE(annotCounts(out), list({0, 2, 3, 1, 2, 3, 2}));
    // The note's popup is the popup on the same page, and it points back to the note.
    const QJsonObject json = QJsonDocument::fromJson(run(QStringLiteral("qpdf"), {QStringLiteral("--json"), out})).object();
    const QJsonObject objects = json.value(QStringLiteral("qpdf")).toArray().at(1).toObject();
    auto value = [&](const QString& ref) { return objects.value(QStringLiteral("obj:") + ref).toObject().value(QStringLiteral("value")).toObject(); };
    // The inserted page is the last of the seven. Its note and popup are taken from the first two
    // places of its /Annots, in the order they had in the source.
    const QString lastPage = json.value(QStringLiteral("pages")).toArray().last().toObject().value(QStringLiteral("object")).toString();
    const QJsonArray annots = value(lastPage).value(QStringLiteral("/Annots")).toArray();
    const QString noteRef = annots.at(0).toString(), popupRef = annots.at(1).toString();
    QCOMPARE(value(noteRef).value(QStringLiteral("/Popup")).toString(), popupRef);
    QCOMPARE(value(popupRef).value(QStringLiteral("/Parent")).toString(), noteRef);
    // The link back to the page must name the page in the merged file, so it has to be rewritten
    // when the annotation is brought over.
    QCOMPARE(value(noteRef).value(QStringLiteral("/P")).toString(), lastPage);
    QCOMPARE(json.value(QStringLiteral("pages")).toArray().size(), 7);
}

// What the pages of the other document share (a font, an image) comes along once, not once a page,
// and what they inherit from their tree comes along with each page.
void TestPages::insertFromCopiesSharedOnce()
{
    // The five pages share one font and get their size, rotation and resources from the tree
    // alone.
    PdfBuild::Builder b;
    const int catalog = b.reserve();
    const int tree = b.reserve();
    const int font = b.reserve();
    // The made-up /Name marks the font, so it can be recognised in the merged file, where the
    // objects have other numbers.
    b.set(font, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Name /WynShared >>");
    const QByteArray resources = "<< /Font << /F1 " + PdfBuild::ref(font) + " >> >>";
    QByteArray kids;
    const int count = 5;
    for (int i = 0; i < count; ++i) {
        const int content = b.addStream(QByteArray(), "BT /F1 12 Tf 10 10 Td (shared) Tj ET");
        const int page = b.reserve();
        // The page has no box, rotation or resources of its own. Brought over without its parent's
        // entries it would lose its size and its font.
        b.set(page, "<< /Type /Page /Parent " + PdfBuild::ref(tree) + " /Contents " + PdfBuild::ref(content) + " >>");
        kids += PdfBuild::ref(page) + " ";
    }
    // Inherited from the tree: each grafted page gets its own keys.
    b.set(tree, "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(count) +
                    " /MediaBox [0 0 200 100] /Rotate 90 /Resources " + resources + " >>");
    b.set(catalog, "<< /Type /Catalog /Pages " + PdfBuild::ref(tree) + " >>");
    const QString sourcePath = m_dir.filePath(QStringLiteral("shared.pdf"));
    QVERIFY(PdfBuild::write(sourcePath, b.build(catalog)));
    const QString out = m_dir.filePath(QStringLiteral("shared-merged.pdf"));
    {
        Ref<SX::PDF::IDocument> doc(open(m_four));
        Ref<SX::PDF::IDocument> other(open(sourcePath));
        QCOMPARE(doc->get_Pages()->InsertFrom(other.get(), 0, unsigned(count), 4), unsigned(count));
        // The width stays 200 although the pages are turned by 90 degrees, since get_Width does
        // not take the rotation into account.
        QCOMPARE(::widths(doc.get()), list({101, 102, 103, 104, 200, 200, 200, 200, 200}));
        save(doc.get(), out);
    }
    if (!haveTool(QStringLiteral("qpdf")))
        QSKIP("qpdf is not installed: the merged file is not inspected");
    const QpdfObjects objects(out);
    QStringList fonts;
    // The four pages of the target come first, so the inserted ones are at 4 to 8.
    for (int i = 4; i < 4 + count; ++i) {
        const QJsonValue page = objects.value(objects.page(i));
        // QpdfObjects looks only at the page's own entries and not at its parents, so a value
        // found here was really written into the page.
        QCOMPARE(objects.get(page, QStringLiteral("/Rotate")).toInt(), 90);
        QCOMPARE(objects.get(page, QStringLiteral("/MediaBox")).toArray().at(2).toInt(), 200);
        const QJsonValue resourcesOf = objects.get(page, QStringLiteral("/Resources"));
        // The reference itself is needed, not the font behind it: two equal fonts stored twice
        // would look alike in their contents but differ in their references.
        const QJsonValue f1 = objects.get(resourcesOf, QStringLiteral("/Font")).toObject().value(QStringLiteral("/F1"));
        QCOMPARE(objects.value(f1.toString()).toObject().value(QStringLiteral("/Name")).toString(), QStringLiteral("/WynShared"));
        fonts << f1.toString();
    }
    fonts.removeDuplicates();
    // Five references that shrink to one after removing duplicates prove that the pages use a
    // single font object.
    QCOMPARE(fonts.size(), 1);
}

void TestPages::copiesAreIndependent_data()
{
    QTest::addColumn<int>("at");                 // where the copy goes; the source is page 0 before
    QTest::addColumn<bool>("editedBefore");      // the source's content written before the copy
    QTest::addColumn<bool>("arrayOfStreams");
    QTest::addColumn<bool>("indirectResources");
    QTest::newRow("copy after, unedited source") << 1 << false << false << false;
    // With the copy placed at 0, the source moves to index 1, so this row also shows that the
    // source's wrapper follows its page while it is being edited.
    QTest::newRow("copy before, edited source") << 0 << true << false << false;
    QTest::newRow("copy after, edited source") << 1 << true << false << false;
    // Here both the contents and the resources are reached through references. A copy that
    // duplicated only the page dictionary would leave both shared.
    QTest::newRow("stream array, resources object") << 1 << true << true << true;
}

// A copied page and its source are edited (content and annotations) in turns after the copy:
// after a save and reopen each page shows its own edits only.
void TestPages::copiesAreIndependent()
{
    QFETCH(int, at);
    QFETCH(bool, editedBefore);
    QFETCH(bool, arrayOfStreams);
    QFETCH(bool, indirectResources);
    const QString in = m_dir.filePath(QStringLiteral("editable.pdf"));
    const QString out = m_dir.filePath(QStringLiteral("copies.pdf"));
    QVERIFY(PdfBuild::write(in, editablePage(arrayOfStreams, indirectResources)));
    // A copy put in front pushes the source back by one; a copy put after it leaves the source at
    // 0.
    const int sourceIndex = at == 0 ? 1 : 0;
    const int copyIndex = at;
    {
        Ref<SX::PDF::IDocument> doc(open(in));
        SX::PDF::IPages* pages = doc->get_Pages();
        Ref<SX::PDF::IPage> source(pages->Item(0));
        if (editedBefore)
            move(source.get(), 1, 0, -100); // blue box up: both pages show it there
        // Asks for the annotations before copying, so the copy is made from a page whose
        // annotation list has already been read.
        source->get_Annots()->get_Count();
        Ref<SX::PDF::IPage> copy(pages->InsertCopy(source.get(), at, 0));
        // In turns: the source moves its red box up, the copy moves its own right, the source
        // moves again; each makes it translucent in its own graphics state.
        move(source.get(), 0, 0, -100);
        // The opacity needs an entry in the page's graphics state resources, so this edit would
        // show up on the other page's resources if the two were still shared.
        source->GetRichContent(0)->get_Objects()->Item(0)->set_Opacity(0.25);
        QVERIFY(copy->GetRichContent(0) != source->GetRichContent(0));
        // The source's box has already moved to y = 70. The copy must still have it at 170.
        QCOMPARE(qRound(objectBox(copy.get(), 0).y), 170);
        move(copy.get(), 0, 100, 0);
        copy->GetRichContent(0)->get_Objects()->Item(0)->set_Opacity(0.5);
        // A further edit of the source after the copy was edited: the two shifts add up to -110,
        // which puts the red box at y = 170 - 110 = 60.
        move(source.get(), 0, 0, -10);
        Ref<SX::PDF::IAnnot> sourceSquare(source->get_Annots()->Item(0));
        Ref<SX::PDF::IAnnot> copySquare(copy->get_Annots()->Item(0));
        QVERIFY(sourceSquare.get() != copySquare.get());
        sourceSquare->set_Description(L"source");
        // The new size of 60 x 40 differs from the 40 x 30 both started with, so the widths read
        // after the reopening tell whose rectangle was saved.
        sourceSquare->set_Rect(SX::sx_rect{50, 50, 60, 40});
        const SX::sx_color blue = rgb(0, 0, 255);
        sourceSquare->set_Color(&blue);
        copySquare->set_Description(L"copy");
        QCOMPARE(text(sourceSquare->get_Description()), QStringLiteral("source"));
        save(doc.get(), out);
    }
    Ref<SX::PDF::IDocument> doc(open(out));
    SX::PDF::IPages* pages = doc->get_Pages();
    QCOMPARE(pages->get_Count(), 2u);
    Ref<SX::PDF::IPage> source(pages->Item(sourceIndex));
    Ref<SX::PDF::IPage> copy(pages->Item(copyIndex));
    // Expected are (10, 60) for the source, moved up only, and (110, 170) for the copy, moved
    // right only. A shift that leaked to the other page would change the second number of each
    // pair.
    const SX::sx_rect sourceRed = objectBox(source.get(), 0), copyRed = objectBox(copy.get(), 0);
    QCOMPARE(qRound(sourceRed.x), 10);
    QCOMPARE(qRound(sourceRed.y), 60);
    QCOMPARE(qRound(copyRed.x), 110);
    QCOMPARE(qRound(copyRed.y), 170);
    // If the blue box was moved before copying, both pages have it at 170 - 100 = 70, otherwise at
    // its old place. It is not touched after the copy.
    const int blueY = editedBefore ? 70 : 170;
    QCOMPARE(qRound(objectBox(source.get(), 1).y), blueY);
    QCOMPARE(qRound(objectBox(copy.get(), 1).y), blueY);
    // The drawn pages are checked as well as the object boxes. In the source the red box now
    // covers x 10 to 40 and y 60 to 80, so (20, 70) is coloured, while its old place and the place
    // of the copy's box are blank. An opacity of 0.25 turns red on white into about (255, 191,
    // 191), which is still below the limit in white().
    QVERIFY(white(source.get(), 20, 180));
    QVERIFY(!white(source.get(), 20, 70));
    QVERIFY(white(source.get(), 120, 180));
    QVERIFY(white(copy.get(), 20, 180));
    QVERIFY(white(copy.get(), 20, 70));
    QVERIFY(!white(copy.get(), 120, 180));

    Ref<SX::PDF::IAnnot> sourceSquare(source->get_Annots()->Item(0));
    Ref<SX::PDF::IAnnot> copySquare(copy->get_Annots()->Item(0));
    QCOMPARE(text(sourceSquare->get_Description()), QStringLiteral("source"));
    QCOMPARE(text(copySquare->get_Description()), QStringLiteral("copy"));
    SX::sx_rect r;
    sourceSquare->get_Rect(&r);
    QCOMPARE(qRound(r.width), 60);
    copySquare->get_Rect(&r);
    QCOMPARE(qRound(r.width), 40);
    // The source's annotation was recoloured to blue, the copy's keeps the red from the file: the
    // entries of data are red at 0 and blue at 2.
    QCOMPARE(int(sourceSquare->get_Color()->data[2]), 255);
    QCOMPARE(int(copySquare->get_Color()->data[2]), 0);
    QCOMPARE(int(copySquare->get_Color()->data[0]), 255);

    if (!haveTool(QStringLiteral("qpdf")))
        QSKIP("qpdf is not installed: the saved file is not inspected");
    int rc = 0;
    run(QStringLiteral("qpdf"), {QStringLiteral("--check"), out}, &rc);
    QCOMPARE(rc, 0);
    const QpdfObjects file(out);
    // The links inside each page must stay within that page. A copy whose note still named the
    // source's popup would pass the checks through the engine above, which look at the squares
    // only.
    for (int i : {sourceIndex, copyIndex}) {
        const QString pageRef = file.page(i);
        const QJsonValue page = file.value(pageRef);
        // One graphics state each: what one page's edit added is not in the other's resources.
        QCOMPARE(file.get(file.get(page, QStringLiteral("/Resources")), QStringLiteral("/ExtGState")).toObject().size(), 1);
        const QJsonArray annots = file.get(page, QStringLiteral("/Annots")).toArray();
        QCOMPARE(annots.size(), 3);
        const QString square = annots.at(0).toString(), note = annots.at(1).toString(), popup = annots.at(2).toString();
        // Each page's annotations must name the very page that lists them, which for the copy
        // means they were rewritten.
        QCOMPARE(file.value(square).toObject().value(QStringLiteral("/P")).toString(), pageRef);
        QCOMPARE(file.value(note).toObject().value(QStringLiteral("/P")).toString(), pageRef);
        QCOMPARE(file.value(note).toObject().value(QStringLiteral("/Popup")).toString(), popup);
        QCOMPARE(file.value(popup).toObject().value(QStringLiteral("/Parent")).toString(), note);
    }
    // No annotation or appearance stream is shared between the pages.
    const QJsonArray a = file.get(file.value(file.page(sourceIndex)), QStringLiteral("/Annots")).toArray();
    const QJsonArray b = file.get(file.value(file.page(copyIndex)), QStringLiteral("/Annots")).toArray();
    for (int k = 0; k < 3; ++k)
        QVERIFY(a.at(k).toString() != b.at(k).toString());
    // Returns the reference of the normal appearance of the first annotation, the square.
    auto appearance = [&](const QJsonArray& annots) {
        return file.value(annots.at(0).toString()).toObject().value(QStringLiteral("/AP")).toObject().value(QStringLiteral("/N")).toString();
    };
    // This also fails if neither square has an appearance, because two empty strings are equal.
    QVERIFY(appearance(a) != appearance(b));
}

// A form drawn by a page and its copy: an edit inside it on either page reaches that page only.
void TestPages::copiedFormsAreIndependent()
{
    // The page draws nothing itself but places a form, so the object to edit lies one level down,
    // in a stream that the page and its copy both name.
    PdfBuild::Builder b;
    const int catalog = b.reserve();
    const int tree = b.reserve();
    const int form = b.addStream(" /Type /XObject /Subtype /Form /BBox [0 0 50 50]", "1 0 0 rg 0 0 20 20 re f");
    // The form's square of 20 x 20 is placed at (10, 10) from the bottom left. In page space it
    // covers x 10 to 30 and y 200 - 30 = 170 to 190.
    const int content = b.addStream(QByteArray(), "q 1 0 0 1 10 10 cm /Fm0 Do Q");
    const int page = b.add("<< /Type /Page /Parent " + PdfBuild::ref(tree) + " /MediaBox [0 0 300 200] /Contents " +
                           PdfBuild::ref(content) + " /Resources << /XObject << /Fm0 " + PdfBuild::ref(form) + " >> >> >>");
    b.set(tree, "<< /Type /Pages /Kids [" + PdfBuild::ref(page) + "] /Count 1 >>");
    b.set(catalog, "<< /Type /Catalog /Pages " + PdfBuild::ref(tree) + " >>");
    const QString in = m_dir.filePath(QStringLiteral("form.pdf"));
    const QString out = m_dir.filePath(QStringLiteral("form-copies.pdf"));
    QVERIFY(PdfBuild::write(in, b.build(catalog)));
    // Goes through the page's first object to the first object inside it. The cast holds because
    // the form is the only thing the page draws.
    auto square = [](SX::PDF::IPage* p) {
        auto* composite = static_cast<SX::Content::IRichComposite*>(p->GetRichContent(0)->get_Objects()->Item(0));
        return composite->get_Content()->get_Objects()->Item(0);
    };
    // The result is in the page's space, with the form's placement included: (10, 170) for the
    // untouched square.
    auto box = [&](SX::PDF::IPage* p) {
        SX::sx_matrix t;
        square(p)->get_Transform(&t);
        SX::sx_rect r;
        square(p)->GetBBox(t, &r);
        return QPoint(qRound(r.x), qRound(r.y));
    };
    {
        Ref<SX::PDF::IDocument> doc(open(in));
        Ref<SX::PDF::IPage> source(doc->get_Pages()->Item(0));
        Ref<SX::PDF::IPage> copy(doc->get_Pages()->InsertCopy(source.get(), 1, 0));
        // The source goes to (30, 150) and later up by 5 to (30, 145); the copy goes to (20, 160).
        // The edits alternate, so the second edit of the source comes when the copy already has
        // changes of its own.
        square(source.get())->ApplyTransformation(SX::sx_matrix{1, 0, 0, 1, 20, -20});
        QCOMPARE(box(copy.get()), QPoint(10, 170));
        square(copy.get())->ApplyTransformation(SX::sx_matrix{1, 0, 0, 1, 10, -10});
        square(source.get())->ApplyTransformation(SX::sx_matrix{1, 0, 0, 1, 0, -5});
        save(doc.get(), out);
    }
    Ref<SX::PDF::IDocument> doc(open(out));
    Ref<SX::PDF::IPage> source(doc->get_Pages()->Item(0));
    Ref<SX::PDF::IPage> copy(doc->get_Pages()->Item(1));
    QCOMPARE(box(source.get()), QPoint(30, 145));
    QCOMPARE(box(copy.get()), QPoint(20, 160));
    // The source's square covers x 30 to 50 and y 145 to 165, the copy's x 20 to 40 and y 160 to
    // 180. The point (35, 150) lies in the first and outside the second, which tells the two
    // drawings apart.
    QVERIFY(!white(source.get(), 35, 150));
    QVERIFY(white(source.get(), 15, 185));
    QVERIFY(!white(copy.get(), 25, 165));
    QVERIFY(white(copy.get(), 35, 150));
}

// Covers which wrapper belongs to which page, and what the wrappers do once their page or document
// is gone.
void TestPages::identityAndDeletedPages()
{
    Ref<SX::PDF::IDocument> doc(open(m_four));
    SX::PDF::IPages* pages = doc->get_Pages();
    Ref<SX::PDF::IPage> first(pages->Item(0));
    pages->Move(0, 2);
    Ref<SX::PDF::IPage> again(pages->Item(2));
    // Compares pointers: as long as a wrapper is held, looking the page up again must give the
    // same object, also at its new index.
    QCOMPARE(again.get(), first.get());
    QCOMPARE(pages->IndexOf(first.get()), 2);

    // With four pages the index 4 is just past the end. Item, Remove and Move refuse it, unlike
    // Insert, which appends for a place beyond the count.
    QCOMPARE(thrownCode([&] { pages->Item(4); }), int(SX::SxErrorOutOfRange));
    QCOMPARE(thrownCode([&] { pages->Remove(4); }), int(SX::SxErrorOutOfRange));
    QCOMPARE(thrownCode([&] { pages->Move(0, 4); }), int(SX::SxErrorOutOfRange));

    // The page held by first stands at 2 since the move, so this removes the page behind a live
    // wrapper.
    pages->Remove(2);
    QCOMPARE(pages->get_Count(), 3u);
    QCOMPARE(pages->IndexOf(first.get()), -1);
    // Reading, writing and copying a removed page are refused as invalid use, whereas IndexOf just
    // answers -1.
    QCOMPARE(thrownCode([&] { first->get_Width(); }), int(SX::SxErrorInvalidUse));
    QCOMPARE(thrownCode([&] { first->set_Rotation(90); }), int(SX::SxErrorInvalidUse));
    QCOMPARE(thrownCode([&] { pages->InsertCopy(first.get(), 0, 0); }), int(SX::SxErrorInvalidUse));

    // Pages of another document are not this collection's.
    Ref<SX::PDF::IDocument> other(open(m_four));
    Ref<SX::PDF::IPage> foreign(other->get_Pages()->Item(0));
    QCOMPARE(pages->IndexOf(foreign.get()), -1);
    // A page of another document gives a different code from a removed one: the argument is wrong
    // here, not the state of the page. Such pages come in through InsertFrom.
    QCOMPARE(thrownCode([&] { pages->InsertCopy(foreign.get(), 0, 0); }), int(SX::SxErrorInvalidParam));

    // Wrappers outlive their document and then refuse to work.
    Ref<SX::PDF::IPage> kept(other->get_Pages()->Item(1));
    // Two wrappers of the other document are still held when it is released. The calls on them
    // must end in an error, not in access to freed memory.
    other.reset();
    QCOMPARE(thrownCode([&] { kept->get_Width(); }), int(SX::SxErrorInvalidUse));
}

// A removed page that a form field, the structure tree and the outline still name leaves nothing of
// itself in the saved file; the pages that stay keep their own.
void TestPages::removedPageLeavesNothingReachable()
{
    // The whole test rests on reading the saved file with qpdf, so it is skipped at once and not
    // after the engine's part.
    if (!haveTool(QStringLiteral("qpdf")))
        QSKIP("qpdf is not installed");
    PdfBuild::Builder b;
    const int catalog = b.reserve(), tree = b.reserve(), one = b.reserve(), two = b.reserve();
    const int font = b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    // The texts in capitals are markers. They are searched for in the bytes of the saved file, so
    // they must not occur anywhere else in it.
    const int keptField = b.add("<< /Type /Annot /Subtype /Widget /FT /Tx /T (kept) /V (KEPTVALUE) /Rect [0 0 50 20] /P " +
                                PdfBuild::ref(one) + " >>");
    // A field whose widget on page 2 has no /P: only the page's /Annots tells where it is.
    const int goneField = b.add("<< /Type /Annot /Subtype /Widget /FT /Tx /T (gone) /V (GONEVALUE) /Rect [0 0 50 20] >>");
    // This field has a widget on each page. Removing page 2 takes one of them, and the field with
    // its value must survive for the other.
    const int parent = b.reserve();
    const int kidOne = b.add("<< /Type /Annot /Subtype /Widget /Parent " + PdfBuild::ref(parent) + " /Rect [60 0 90 20] /P " +
                             PdfBuild::ref(one) + " >>");
    const int kidTwo = b.add("<< /Type /Annot /Subtype /Widget /Parent " + PdfBuild::ref(parent) + " /Rect [60 0 90 20] /P " +
                             PdfBuild::ref(two) + " >>");
    b.set(parent, "<< /FT /Tx /T (both) /V (BOTHVALUE) /Kids [" + PdfBuild::ref(kidOne) + " " + PdfBuild::ref(kidTwo) + "] >>");
    const auto page = [&](int num, const QByteArray& text, const QByteArray& annots) {
        const int content = b.addStream(QByteArray(), "BT /F1 12 Tf 10 50 Td (" + text + ") Tj ET");
        b.set(num, "<< /Type /Page /Parent " + PdfBuild::ref(tree) + " /MediaBox [0 0 200 100] /Contents " +
                       PdfBuild::ref(content) + " /Resources << /Font << /F1 " + PdfBuild::ref(font) + " >> >> /Annots [" +
                       annots + "] >>");
    };
    page(one, "MARKONE", PdfBuild::ref(keptField) + " " + PdfBuild::ref(kidOne));
    page(two, "MARKTWO", PdfBuild::ref(goneField) + " " + PdfBuild::ref(kidTwo));
    b.set(tree, "<< /Type /Pages /Kids [" + PdfBuild::ref(one) + " " + PdfBuild::ref(two) + "] /Count 2 >>");
    const int structTree = b.reserve();
    // The structure element, the outline item, the opening action and the form's field list each
    // name page 2 or something on it, so each of them could keep the page in the file if its
    // reference were left.
    const int element = b.add("<< /Type /StructElem /S /P /P " + PdfBuild::ref(structTree) + " /Pg " + PdfBuild::ref(two) + " /K 0 >>");
    b.set(structTree, "<< /Type /StructTreeRoot /K [" + PdfBuild::ref(element) + "] >>");
    const int outlines = b.reserve();
    const int item = b.add("<< /Title (To two) /Parent " + PdfBuild::ref(outlines) + " /Dest [" + PdfBuild::ref(two) + " /Fit] >>");
    b.set(outlines, "<< /Type /Outlines /First " + PdfBuild::ref(item) + " /Last " + PdfBuild::ref(item) + " /Count 1 >>");
    b.set(catalog, "<< /Type /Catalog /Pages " + PdfBuild::ref(tree) + " /Outlines " + PdfBuild::ref(outlines) +
                       " /OpenAction [" + PdfBuild::ref(two) + " /Fit] /StructTreeRoot " + PdfBuild::ref(structTree) +
                       " /AcroForm << /Fields [" + PdfBuild::ref(keptField) + " " + PdfBuild::ref(goneField) + " " +
                       PdfBuild::ref(parent) + "] >> >>");
    const QString in = m_dir.filePath(QStringLiteral("reachable.pdf"));
    const QString out = m_dir.filePath(QStringLiteral("reachable-saved.pdf"));
    QVERIFY(PdfBuild::write(in, b.build(catalog)));
    {
        Ref<SX::PDF::IDocument> doc(open(in));
        // Index 1 is the second page, the one with MARKTWO.
        doc->get_Pages()->Remove(1);
        saveChecked(doc.get(), out);
    }
    // Page contents may be compressed in the saved file, where a search for the markers would find
    // nothing. The check for an empty result matters, because empty bytes would also pass as
    // containing no traces.
    const QByteArray bytes = PdfTools::uncompressed(out);
    QVERIFY(!bytes.isEmpty());
    for (const char* gone : {"MARKTWO", "GONEVALUE"})
        QVERIFY2(!bytes.contains(gone), gone);
    // What belongs to the remaining page stays, and so does the title of the outline item,
    // although the page it led to is gone.
    for (const char* kept : {"MARKONE", "KEPTVALUE", "BOTHVALUE", "(To two)"})
        QVERIFY2(bytes.contains(kept), kept);
    QCOMPARE(PdfTools::qpdfPageCount(out), 1);
    QCOMPARE(PdfTools::outline(out), QStringList{QStringLiteral("To two 0")});
}

void TestPages::navigationFollowsPages_data()
{
    // The way the pages get into the written file: 0 removes the others from the file itself, 1
    // appends them to a blank document of two pages, 2 inserts them into a second opening of the
    // same file.
    QTest::addColumn<int>("kind");
    // The two pages keep the labels ii and iii, hence "/r 2" at their new place. After the
    // insertion the old pages follow with their own labels, so i starts again at 3 and the decimal
    // labels at 6.
    QTest::addColumn<QStringList>("ranges");
    QTest::addColumn<int>("linkPage");     // 0-based, in the written file
    // The six entries follow the order of the links on the page. Targets on pages 4 and 5 read
    // "none" in the three cases, since those pages were not brought along with the link.
    QTest::addColumn<QStringList>("links"); // each link's target: a name, "page N" (1-based) or "none"
    // In the extracted file the names with k % 6 equal to 2 or 3 remain, 33 of each, so 66.
    // Appending brings only n002 and n003, which the links use, and the insertion keeps the 200
    // already there.
    QTest::addColumn<int>("names");         // named destinations the file keeps
    // Pages 2 and 3 taken out: the other pages removed.
    QTest::newRow("extract") << 0 << QStringList{QStringLiteral("0 /r 2")} << 0
                             << QStringList{QStringLiteral("n003"), QStringLiteral("none"), QStringLiteral("n002"),
                                            QStringLiteral("none"), QStringLiteral("none"), QStringLiteral("page 2")}
                             << 66;
    // Pages 2 and 3 appended to two pages without labels.
    QTest::newRow("append") << 1 << QStringList{QStringLiteral("0 /D 1"), QStringLiteral("2 /r 2")} << 2
                            << QStringList{QStringLiteral("n003"), QStringLiteral("none"), QStringLiteral("n002"),
                                           QStringLiteral("none"), QStringLiteral("none"), QStringLiteral("page 4")}
                            << 2;
    // Pages 2 and 3 inserted after the first page of the same file: the names are taken, the links
    // go to the pages themselves.
    QTest::newRow("insert") << 2
                            << QStringList{QStringLiteral("0 /D 1 u:T-"), QStringLiteral("1 /r 2"), QStringLiteral("3 /r 1"),
                                           QStringLiteral("6 /D 1")}
                            << 1
                            << QStringList{QStringLiteral("page 3"), QStringLiteral("none"), QStringLiteral("page 2"),
                                           QStringLiteral("none"), QStringLiteral("none"), QStringLiteral("page 3")}
                            << 200;
}

void TestPages::navigationFollowsPages()
{
    QFETCH(int, kind);
    QFETCH(QStringList, ranges);
    QFETCH(int, linkPage);
    QFETCH(QStringList, links);
    QFETCH(int, names);
    const QString source = m_dir.filePath(QStringLiteral("navigable.pdf"));
    const QString blank = m_dir.filePath(QStringLiteral("blank2.pdf"));
    QVERIFY(PdfBuild::write(source, navigablePages()));
    QVERIFY(PdfBuild::write(blank, PdfBuild::blankDocument(2)));
    const QString out = m_dir.filePath(QStringLiteral("navigable-%1.pdf").arg(kind));
    {
        Ref<SX::PDF::IDocument> from(open(source));
        Ref<SX::PDF::IDocument> doc(open(kind == 1 ? blank : source));
        SX::PDF::IPages* pages = doc->get_Pages();
        if (kind == 0) {
            // Goes from the highest index down, so a removal does not shift the pages still to be
            // removed.
            for (unsigned index : {5u, 4u, 1u, 0u})
                pages->Remove(index);
        } else {
            // Takes pages 2 and 3. The place 2 is the end of the blank document, the place 1 is
            // right after the first page of the full one.
            QCOMPARE(pages->InsertFrom(from.get(), 2, 2, kind == 1 ? 2 : 1), 2u);
        }
        saveChecked(doc.get(), out);
    }
    QCOMPARE(labelRanges(out), ranges);

    const QMap<QString, int> dests = namedDests(out);
    QCOMPARE(dests.size(), names);
    QpdfObjects objects(out);
    const QJsonValue catalog = objects.get(objects.trailer(), QStringLiteral("/Root"));
    // Every node below the root of the tree tells the first and last of its names.
    std::function<QStringList(const QJsonValue&, bool)> walk = [&](const QJsonValue& node, bool root) {
        QStringList held;
        const QJsonArray pairs = objects.get(node, QStringLiteral("/Names")).toArray();
        // The array alternates between a name and its destination, so only the even places are
        // names.
        for (int i = 0; i + 1 < pairs.size(); i += 2)
            held << pairs.at(i).toString();
        for (const QJsonValue& kid : objects.get(node, QStringLiteral("/Kids")).toArray())
            held += walk(objects.value(kid.toString()), false);
        if (!root) {
            const QJsonArray limits = objects.get(node, QStringLiteral("/Limits")).toArray();
            // The macros return without a value when they fail, which would not compile in a
            // function that returns a list. The inner lambda returns nothing, so it can hold them;
            // after a failure the walk goes on, but the test is marked as failed.
            [&] {
                QVERIFY(!held.isEmpty());
                QCOMPARE(limits.size(), 2);
                QCOMPARE(limits.at(0).toString(), held.first());
                QCOMPARE(limits.at(1).toString(), held.last());
            }();
        }
        return held;
    };
    const QStringList held =
        walk(objects.get(objects.get(catalog, QStringLiteral("/Names")), QStringLiteral("/Dests")), true);
    // Counts the names in the tree itself. A name stored twice would raise this number but not
    // that of the map from pdfinfo.
    QCOMPARE(held.size(), names);
    // The names have to be in order across the leaves too, not just inside each, because a reader
    // searches the tree by comparing.
    QStringList sorted = held;
    std::sort(sorted.begin(), sorted.end());
    QCOMPARE(held, sorted);
    // Each name leads where it led: name k into the page that was page k % 6.
    if (kind == 0) {
        for (auto it = dests.begin(); it != dests.end(); ++it)
            QCOMPARE(it.value(), it.key().mid(1).toInt() % 6 - 1);
    }

    QStringList found;
    const QJsonValue page = objects.value(objects.page(linkPage));
    for (const QJsonValue& a : objects.get(page, QStringLiteral("/Annots")).toArray()) {
        // A link may be written into the array directly or as an object of its own; the check
        // accepts both.
        const QJsonValue annot = a.isString() ? objects.value(a.toString()) : a;
        QJsonValue dest = objects.get(annot, QStringLiteral("/Dest"));
        const QJsonValue action = objects.get(annot, QStringLiteral("/A"));
        // A link has either a destination of its own or an action that holds it. With an action
        // the target is taken from its /D.
        if (!action.isUndefined())
            dest = objects.get(action, QStringLiteral("/D"));
        if (dest.isString()) {
            // qpdf writes a text as "u:n003", so the two characters in front are cut off before
            // the name is looked up.
            const QString name = dest.toString().mid(2);
            QVERIFY2(dests.contains(name), qPrintable(name));
            found << name;
        } else if (dest.isArray()) {
            // A destination given as an array starts with the reference of its page, which is then
            // searched among the file's pages.
            const QString target = dest.toArray().at(0).toString();
            int index = -1;
            // Eight is the page count of the largest case, six pages plus two inserted. In the
            // shorter files the indexes past the end give an empty reference.
            for (int i = 0; i < 8 && index < 0; ++i)
                if (objects.page(i) == target)
                    index = i;
            QVERIFY2(index >= 0, qPrintable(target));
            found << QStringLiteral("page %1").arg(index + 1);
        } else {
            // A link whose target is gone must still be in the list, without a destination. Were
            // it dropped, the later entries would move up and the comparison would fail.
            found << QStringLiteral("none");
        }
    }
    QCOMPARE(found, links);
}

void TestPages::labelsFollowPages_data()
{
    // Each page keeps its label; the six pages are labelled "T-1", "i", "ii", "iii", "1", "2".
    QTest::addColumn<QString>("change");
    // Each expected list follows from writing out the labels after the change and starting a new
    // range wherever the count does not run on.
    QTest::addColumn<QStringList>("ranges");
    // Left are T-1, i, iii, 1, 2. The jump from i to iii needs a range of its own that starts at
    // 3.
    QTest::newRow("middle page removed") << "remove 2"
                                         << QStringList{"0 /D 1 u:T-", "1 /r 1", "2 /r 3", "3 /D 1"};
    // Left are T-1, i, ii, 1, 2. The roman range just gets shorter, so no new range appears and
    // the last one begins at 3 instead of 4.
    QTest::newRow("last page of a range removed") << "remove 3" << QStringList{"0 /D 1 u:T-", "1 /r 1", "3 /D 1"};
    // The page labelled 2 comes first and takes a range that starts at 2. The other ranges move
    // back by one place.
    QTest::newRow("last page moved first") << "move 5 0"
                                           << QStringList{"0 /D 2", "1 /D 1 u:T-", "2 /r 1", "5 /D 1"};
    // The new page follows iii and becomes iv, so the roman range covers four pages and the
    // decimal one starts at 5.
    QTest::newRow("blank page goes on from the one before") << "insert 4"
                                                            << QStringList{"0 /D 1 u:T-", "1 /r 1", "5 /D 1"};
    // The copy of page ii stands in front and is labelled ii as well, so the same label appears
    // twice in the file.
    QTest::newRow("copy takes its source's label") << "copy 2 0"
                                                   << QStringList{"0 /r 2", "1 /D 1 u:T-", "2 /r 1", "5 /D 1"};
}

void TestPages::labelsFollowPages()
{
    QFETCH(QString, change);
    QFETCH(QStringList, ranges);
    const QString source = m_dir.filePath(QStringLiteral("labelled.pdf"));
    QVERIFY(PdfBuild::write(source, navigablePages()));
    const QString out = m_dir.filePath(QStringLiteral("labelled-out.pdf"));
    {
        Ref<SX::PDF::IDocument> doc(open(source));
        SX::PDF::IPages* pages = doc->get_Pages();
        // The first word is the operation, the others its indexes. A missing second index comes
        // out as 0 and is not used by that operation.
        const QStringList words = change.split(QLatin1Char(' '));
        const unsigned a = words.value(1).toUInt(), b = words.value(2).toUInt();
        if (words.first() == QLatin1String("remove")) {
            pages->Remove(a);
        } else if (words.first() == QLatin1String("move")) {
            pages->Move(a, b);
        } else if (words.first() == QLatin1String("insert")) {
            // The wrapper is released at once; only the page's place in the tree and its label
            // matter here.
            Ref<SX::PDF::IPage> page(pages->Insert(a));
        } else {
            Ref<SX::PDF::IPage> from(pages->Item(a));
            Ref<SX::PDF::IPage> copy(pages->InsertCopy(from.get(), b, 0));
        }
        saveChecked(doc.get(), out);
    }
    QCOMPARE(labelRanges(out), ranges);
}

void TestPages::hideAndShow_data()
{
    // The difference matters when the page is shown again: a page without a crop box of its own
    // has none to restore.
    QTest::addColumn<bool>("ownCropBox");
    QTest::newRow("without a crop box") << false;
    QTest::newRow("with its own crop box") << true;
}

// Hiding parks a page at the end with 0.1 x 0.1 boxes; showing it restores the media box and, when
// it had one, the crop box. The page must come back at its full size.
void TestPages::hideAndShow()
{
    QFETCH(bool, ownCropBox);
    Ref<SX::PDF::IDocument> doc(open(m_four));
    SX::PDF::IPages* pages = doc->get_Pages();
    Ref<SX::PDF::IPage> page(pages->Item(1));
    if (ownCropBox)
        page->SetCropBox(0, 0, 80, 90);
    SX::sx_rect media, crop;
    page->get_MediaBox(&media);
    // For a page without a crop box this is all zero, which is how the state before hiding is
    // remembered.
    page->get_CropBox(&crop);
    page->SetCropBox(0, 0, 0.1, 0.1);
    page->SetMediaBox(0, 0, 0.1, 0.1);
    pages->Move(1, 3);
    page->set_Tag(L"WynDeletedPage");
    QVERIFY(page->get_Width() < 1);

    // The media box is set first. For a page without a crop box the small one from the hiding is
    // not replaced by any call here, and the page must come back at 102 x 100 all the same.
    page->SetMediaBox(media.x, media.y, media.width, media.height);
    if (crop.x || crop.y || crop.width || crop.height)
        page->SetCropBox(crop.x, crop.y, crop.width, crop.height);
    // Undoes the move to the end, so the page is at index 1 again when its size is asked of the
    // viewable document below.
    pages->Move(3, 1);
    page->set_Tag(L"");
    // The crop box decides the size where there is one, 80 x 90, otherwise the media box, 102 x
    // 100.
    QCOMPARE(page->get_Width(), ownCropBox ? 80.0 : 102.0);
    QCOMPARE(page->get_Height(), ownCropBox ? 90.0 : 100.0);
    Ref<SX::Viewer::IViewableDocument> view(doc->get_ViewableDocument());
    SX::sx_size size;
    view->GetPageSize(1, &size);
    QCOMPARE(size.width, ownCropBox ? 80.0 : 102.0);
}

void TestPages::rotationValues_data()
{
    QTest::addColumn<int>("set");
    QTest::addColumn<int>("read");
    // The page is 101 x 100, so a quarter turn shows a width of 100 and a half turn or none 101.
    // The difference of one unit is enough to tell them apart.
    QTest::addColumn<double>("shownWidth");
    QTest::newRow("90") << 90 << 90 << 100.0;
    // Full turns are taken off or added: 450 - 360 = 90, and -90 + 360 = 270 in the next row.
    QTest::newRow("450 normalised") << 450 << 90 << 100.0;
    QTest::newRow("-90 normalised") << -90 << 270 << 100.0;
    QTest::newRow("180") << 180 << 180 << 101.0;
    QTest::newRow("45 kept, shown unrotated") << 45 << 45 << 101.0;
}

void TestPages::rotationValues()
{
    QFETCH(int, set);
    QFETCH(int, read);
    QFETCH(double, shownWidth);
    Ref<SX::PDF::IDocument> doc(open(m_four));
    Ref<SX::PDF::IPage> page(doc->get_Pages()->Item(0));
    page->set_Rotation(set);
    QCOMPARE(page->get_Rotation(), read);
    SX::sx_rect r;
    page->get_PageRect(&r);
    QCOMPARE(r.width, shownWidth);
    // The page's own width does not change with the rotation; only the rectangle from get_PageRect
    // does.
    QCOMPARE(page->get_Width(), 101.0); // unrotated
}

void TestPages::repeatedKidsArePages_data()
{
    QTest::addColumn<QString>("shape");
    // There is one text for each place in the kids, so the length of the list is also the expected
    // page count. The missing kid counts as a page with an empty text.
    QTest::addColumn<QStringList>("texts"); // of the pages, as poppler reads the saved file
    // Where a page is listed more than once, apart from the loop, one of the later places is
    // turned and the first has to stay as it was.
    QTest::addColumn<int>("rotated");       // the page (0-based) turned before the save
    const QString one = QStringLiteral("ONE"), two = QStringLiteral("TWO");
    QTest::newRow("page listed twice") << "page twice" << QStringList{one, one} << 1;
    QTest::newRow("page 2 is page 1 again") << "page 2 is page 1" << QStringList{one, one, two} << 1;
    QTest::newRow("page listed twice beside a missing kid") << "beside a missing kid" << QStringList{one, QString(), one} << 2;
    QTest::newRow("page listed in two nodes") << "in two nodes" << QStringList{one, two, one} << 2;
    QTest::newRow("node listed twice") << "node twice" << QStringList{one, one, two} << 1;
    QTest::newRow("node inside itself: the loop cut") << "loop" << QStringList{one, two} << 0;
}

// Every place in the kids is a page, as other readers count them; the save writes each as a page
// object of its own, so that turning one leaves the others as they were.
void TestPages::repeatedKidsArePages()
{
    QFETCH(QString, shape);
    QFETCH(QStringList, texts);
    QFETCH(int, rotated);
    const int pages = texts.size();
    const QString path = m_dir.filePath(QStringLiteral("repeated.pdf"));
    const QString out = m_dir.filePath(QStringLiteral("repeated-out.pdf"));
    QVERIFY(PdfBuild::write(path, repeatedKids(shape)));
    // The rows use the same output name. Without removing the old file, a save that wrote nothing
    // could pass with the result of the row before.
    QFile::remove(out);
    {
        Ref<SX::PDF::IDocument> doc(open(path));
        // Hides the helper function list() inside this block, so the expected values are built
        // without it.
        SX::PDF::IPages* list = doc->get_Pages();
        QCOMPARE(int(list->get_Count()), pages);
        for (int i = 0; i < pages; ++i) {
            Ref<SX::PDF::IPage> page(list->Item(unsigned(i)));
            // Places that name the same page object must still give different pages, or the second
            // would answer with the index of the first.
            QCOMPARE(list->IndexOf(page.get()), i);
        }
        Ref<SX::PDF::IPage> turned(list->Item(unsigned(rotated)));
        turned->set_Rotation(90);
        for (int i = 0; i < pages; ++i) {
            Ref<SX::PDF::IPage> page(list->Item(unsigned(i)));
            // Checked in memory before saving: the turn must not show at the other places of the
            // same page.
            QCOMPARE(page->get_Rotation(), i == rotated ? 90 : 0);
        }
        save(doc.get(), out);
    }
    QList<int> rotations;
    for (int i = 0; i < pages; ++i)
        rotations << (i == rotated ? 90 : 0);
    if (haveTool(QStringLiteral("qpdf"))) {
        // Starts at -1, so a run that does not set the exit code fails the check.
        int rc = -1;
        const QByteArray report = run(QStringLiteral("qpdf"), {QStringLiteral("--check"), out}, &rc);
        QVERIFY2(rc == 0, report.constData());
        QCOMPARE(PdfTools::qpdfPageCount(out), pages);
    }
    // Poppler's view comes from two tools, so both have to be there for the page count, the texts
    // and the rotations.
    if (haveTool(QStringLiteral("pdfinfo")) && haveTool(QStringLiteral("pdftotext"))) {
        QCOMPARE(PdfTools::popplerPageCount(out), pages);
        QCOMPARE(PdfTools::pageTexts(out), texts);
        QCOMPARE(popplerRotations(out, pages), rotations);
    }
    if (haveTool(QStringLiteral("mutool")))
        QCOMPARE(int(run(QStringLiteral("mutool"), {QStringLiteral("pages"), out}).count("<page ")), pages);
}

// Nodes that each list the next twice, 24 deep, would give 16 million pages: the repeats beyond a
// bound are left out, and the file counts as not read whole.
void TestPages::repeatsOverAndOverAreCut()
{
    using PdfBuild::ref;
    PdfBuild::Builder b;
    const int catalog = b.reserve();
    const int root = b.reserve();
    int below = b.add("<< /Type /Page /MediaBox [0 0 200 100] >>");
    // Each turn doubles the pages below: level 0 counts 2 << 0 = 2, and level 23 counts 2 << 23 =
    // 16777216, the number the root repeats. The file itself holds only some two dozen small
    // objects.
    for (int level = 0; level < 24; ++level) {
        const int n = b.add("<< /Type /Pages /Kids [" + ref(below) + " " + ref(below) + "] /Count " +
                            QByteArray::number(2 << level) + " >>");
        below = n;
    }
    b.set(root, "<< /Type /Pages /Kids [" + ref(below) + "] /Count 16777216 >>");
    b.set(catalog, "<< /Type /Catalog /Pages " + ref(root) + " >>");
    const QString path = m_dir.filePath(QStringLiteral("repeats.pdf"));
    QVERIFY(PdfBuild::write(path, b.build(catalog)));
    Ref<SX::PDF::IDocument> doc(open(path));
    const unsigned count = doc->get_Pages()->get_Count();
    // The exact bound is left open. The check only asks that many repeats are kept, more than
    // 1000, and that the number stays far below the millions the file claims.
    QVERIFY2(count > 1000 && count < 20000, qPrintable(QString::number(count)));
    // Leaving out pages must not go unnoticed, so the document has to report itself as incomplete.
    QVERIFY(doc->get_FileIncomplete());
}

void TestPages::events()
{
    // Goes through one change of each kind and compares the recorded events with the full expected
    // sequence, order included.
    Ref<SX::PDF::IDocument> doc(open(m_four));
    EventLog log;
    doc->set_EventSink(&log);
    SX::PDF::IPages* pages = doc->get_Pages();
    Ref<SX::PDF::IPage> added(pages->Insert(1));
    pages->Move(0, 3);
    // After the move the added page stands at 0, so the resize event has to carry its present
    // index and not the 1 it was inserted at.
    added->SetMediaBox(0, 0, 50, 50);
    pages->Remove(2);
    doc->get_Properties()->SetNamedProperty(L"Title", L"T");
    // Each change of a page raises its own event followed by one for the modified document. The
    // title changes no page, so it adds only the latter: 4 * 2 + 1 = 9 events.
    const QList<int> expected = {SX::doc_event_new_page, SX::doc_event_mod_doc, SX::doc_event_move_page, SX::doc_event_mod_doc,
                                 SX::doc_event_resize_page, SX::doc_event_mod_doc, SX::doc_event_del_page,
                                 SX::doc_event_mod_doc, SX::doc_event_mod_doc};
    QCOMPARE(log.types, expected);
    // The recorded page numbers run parallel to the types: entry 0 is the insertion at 1, entry 2
    // the move to 3, entry 4 the resize.
    QCOMPARE(log.pages.mid(0, 1), QList<int>{1});
    QCOMPARE(log.pages.at(2), 3);
    QCOMPARE(log.pages.at(4), 0); // the added page stands first after the move
    // Reading raises nothing; unregistering stops the events.
    log.types.clear();
    pages->get_Count();
    // The log is a local object that is destroyed before the document, so it has to be taken out
    // before the end of the function.
    doc->set_EventSink(nullptr);
    // Insert returns a reference that belongs to the caller; it is given back at once since the
    // page is not needed.
    pages->Insert(0)->Release();
    QVERIFY(log.types.isEmpty());
}

namespace {

// Answers each event by asking the document from another thread and waiting for it: a lock
// held during the callback would dead-lock here.
class CrossThreadSink : public SX::IDocEvents {
public:
    explicit CrossThreadSink(SX::PDF::IDocument* doc) : m_doc(doc) {}
    // Called by the document in the middle of its operation. It does not return until the second
    // thread has read the page count.
    bool OnEvent(SX::IDocEvent* e) override
    {
        types.append(e->get_Type());
        std::atomic<bool> done{false};
        std::thread t([&] {
            counts.append(m_doc->get_Pages()->get_Count());
            done = true;
        });
        // Waiting here is the actual test. It also makes it certain that the thread's entry in
        // counts is finished, so the list needs no lock of its own.
        t.join();
        return false;
    }
    // Both lists get one entry for each event, so counts[i] is the page count seen during event
    // types[i].
    QList<int> types;
    QList<unsigned> counts;

private:
    // A plain pointer without a reference of its own: the document has to live as long as events
    // can arrive.
    SX::PDF::IDocument* m_doc;
};

} // namespace

void TestPages::callbacksHoldNoLock()
{
    const QString out = m_dir.filePath(QStringLiteral("cross.pdf"));
    // The document is created empty and opened by hand, because the sink must be registered before
    // the load to receive its two events.
    Ref<SX::PDF::IDocument> doc(factory()->CreateDocument());
    CrossThreadSink sink(doc.get());
    doc->set_EventSink(&sink);
    doc->Open(wide(m_four).c_str(), 0);
    doc->get_Pages()->Insert(0)->Release();
    save(doc.get(), out);
    const QList<int> expected = {SX::doc_event_pre_load, SX::doc_event_post_load, SX::doc_event_new_page,
                                 SX::doc_event_mod_doc, SX::doc_event_pre_save, SX::doc_event_post_save};
    QCOMPARE(sink.types, expected);
    // The page count seen from the other thread: 0 before the load, 4 after it, and 5 from the
    // insertion on. The parentheses keep the commas of the list from splitting the macro's
    // arguments.
    QCOMPARE(sink.counts, (QList<unsigned>{0, 4, 5, 5, 5, 5}));
}

void TestPages::openErrors_data()
{
    // A null array means that no file is written, so the path stays missing or names a folder. An
    // empty but not null array stands for a file of zero bytes.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("code");
    QTest::newRow("missing file") << QByteArray() << "missing.pdf" << int(SX::SxErrorPathNotFound);
    QTest::newRow("missing folder") << QByteArray() << "nofolder/x.pdf" << int(SX::SxErrorPathNotFound);
    QTest::newRow("not a pdf") << QByteArray("hello, this is plain text\n") << "text.pdf" << int(SX::SxErrorInvalidFormat);
    QTest::newRow("empty file") << QByteArray("") << "empty.pdf" << int(SX::SxErrorInvalidFormat);
    QTest::newRow("a folder") << QByteArray() << "." << int(SX::SxErrorAccessDenied);
}

void TestPages::openErrors()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, name);
    QFETCH(int, code);
    // Turns the path that ends in "/." into the path of the folder itself, which is what the last
    // row tries to open.
    const QString path = QDir::cleanPath(m_dir.filePath(name));
    // Writes the file only for the rows that have one. For the others the point is that the path
    // cannot be read as a file.
    if (!bytes.isNull() || name == QLatin1String("empty.pdf"))
        QVERIFY(PdfBuild::write(path, bytes));
    Ref<SX::PDF::IDocument> doc(factory()->CreateDocument());
    QCOMPARE(thrownCode([&] { doc->Open(wide(path).c_str(), 0); }), code);
    // A failed open leaves an empty document that can still be opened.
    doc->Open(wide(m_four).c_str(), 0);
    QCOMPARE(doc->get_Pages()->get_Count(), 4u);
    // A document can be opened once: after the successful open a second call is refused as invalid
    // use, even with the same file.
    QCOMPARE(thrownCode([&] { doc->Open(wide(m_four).c_str(), 0); }), int(SX::SxErrorInvalidUse));
}

// Provides main() without a GUI application, so the test runs without a display. The include after
// it is needed because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestPages)
#include "tst_pages.moc"
