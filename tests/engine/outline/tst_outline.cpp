// The outline: reading, editing (insert, rename, remove, move), destinations of every display type,
// named destinations, and outlines with loops; every written file is checked by qpdf.

#include "enginetest.h"

#include "../../support/pdfbuild.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <functional>

using namespace EngineTest;

namespace {

using Item = SX::PDF::IOutlineItem;

// Three pages; the outline A, B (open, with B1, B2), C (named destination "chap1"), D (GoTo action).
// Named destinations: "old" in /Dests, "chap1" two levels down the /Names tree.
QByteArray outlineFixture(const QByteArray& loopNext = QByteArray(), const QByteArray& loopFirst = QByteArray())
{
    // Both arguments act as switches and their text is not used. A non-empty loopNext makes D's
    // /Next point back to A, and a non-empty loopFirst makes B1 claim its own parent B as /First
    // and /Last.
    PdfBuild::Builder b;
    const int catalog = b.reserve();
    const int tree = b.reserve();
    QList<int> pages;
    for (int i = 0; i < 3; ++i) {
        const int content = b.addStream(QByteArray(), "0 0 m 10 10 l S");
        pages.append(b.add("<< /Type /Page /Parent " + PdfBuild::ref(tree) + " /MediaBox [0 0 200 300] /Contents " +
                           PdfBuild::ref(content) + " >>"));
    }
    b.set(tree, "<< /Type /Pages /Kids [" + PdfBuild::ref(pages[0]) + " " + PdfBuild::ref(pages[1]) + " " +
                    PdfBuild::ref(pages[2]) + "] /Count 3 >>");
    // Outline items link in both directions (parent and child, previous and next), so the numbers
    // are reserved first and the dictionaries are filled in once every reference is known.
    const int outlines = b.reserve();
    const int a = b.reserve(), bb = b.reserve(), b1 = b.reserve(), b2 = b.reserve(), c = b.reserve(), d = b.reserve();
    auto r = PdfBuild::ref;
    // The count is 6: four top-level items plus the two children that show because B is open.
    b.set(outlines, "<< /Type /Outlines /First " + r(a) + " /Last " + r(d) + " /Count 6 >>");
    // The top of 280 is measured from the bottom edge of a 300 high page, which is where linkItems
    // gets its y of 20.
    b.set(a, "<< /Title (A) /Parent " + r(outlines) + " /Next " + r(bb) + " /Dest [" + r(pages[0]) +
                 " /XYZ 10 280 0] >>");
    // A positive /Count marks the item as open; the value is the two descendants it shows. A
    // closed item would carry -2.
    b.set(bb, "<< /Title (B) /Parent " + r(outlines) + " /Prev " + r(a) + " /Next " + r(c) + " /First " + r(b1) +
                  " /Last " + r(b2) + " /Count 2 /Dest [" + r(pages[1]) + " /Fit] >>");
    // B1 and B2 have neither /Dest nor /A, so they serve as the items without a destination.
    b.set(b1, "<< /Title (B1) /Parent " + r(bb) + " /Next " + r(b2) + " " +
                  (loopFirst.isEmpty() ? QByteArray() : "/First " + r(bb) + " /Last " + r(bb) + " /Count 1 ") + ">>");
    b.set(b2, "<< /Title (B2) /Parent " + r(bb) + " /Prev " + r(b1) + " >>");
    // The destination is a string and not an array, so it has to be looked up in the name tree
    // built below.
    b.set(c, "<< /Title (C) /Parent " + r(outlines) + " /Prev " + r(bb) + " /Next " + r(d) + " /Dest (chap1) >>");
    // In the looped form the root's /Last still names D and A still has no /Prev, so only the
    // forward chain is wrong.
    b.set(d, "<< /Title (D) /Parent " + r(outlines) + " /Prev " + r(c) + " " +
                 (loopNext.isEmpty() ? QByteArray() : "/Next " + r(a) + " ") + "/A << /S /GoTo /D [" + r(pages[2]) +
                 " /FitH 150] >> >>");
    // Names in a leaf must be sorted and lie within /Limits. The unknown name "chap9" of the
    // lookup test also falls between (a) and (d), so this leaf cannot be ruled out by its limits
    // alone.
    const int leaf = b.add("<< /Limits [(a) (d)] /Names [(chap1) [" + r(pages[1]) + " /Fit] (chap2) [" +
                           r(pages[2]) + " /FitV 20]] >>");
    const int names = b.add("<< /Kids [" + r(leaf) + "] >>");
    b.set(catalog, "<< /Type /Catalog /Pages " + r(tree) + " /Outlines " + r(outlines) + " /Names << /Dests " +
                       r(names) + " >> /Dests << /old [" + r(pages[0]) + " /XYZ 5 6 2] >> >>");
    return b.build(catalog);
}

// The tree as "title" lines, one dot per level.
QStringList treeOf(Item* root)
{
    QStringList out;
    // Each get_FirstChild and GetNextChild hands over a reference, which is released here after
    // use. The title goes out before the children are walked, so the lines come in display order.
    std::function<void(Item*, int)> walk = [&](Item* parent, int depth) {
        for (Item* child = parent->get_FirstChild(); child;) {
            out << QString(depth, '.') + text(child->get_Title());
            walk(child, depth + 1);
            // The next sibling is asked for while the child is still held; after the Release the
            // pointer could no longer be passed in.
            Item* next = parent->GetNextChild(child);
            child->Release();
            child = next;
            // Stops a chain of siblings that runs in a circle. QFAIL leaves only this call of
            // walk; the outer levels meet the same test after their next step and return too.
            if (out.size() > 1000)
                QFAIL("the outline does not end");
        }
    };
    walk(root, 0);
    return out;
}

// The item with that title (new), with its parent (new) when asked; root for an empty title.
Item* find(Item* root, const QString& title, Item** parentOut = nullptr)
{
    // "-" stands for the root in edit strings, which are split at spaces and so cannot hold an
    // empty word. The extra reference lets the caller release the root like any other result;
    // parentOut stays untouched.
    if (title.isEmpty() || title == "-") {
        root->AddRef();
        return root;
    }
    // Searches depth first and returns the first match, so titles in a test outline should be
    // unique.
    std::function<Item*(Item*)> walk = [&](Item* parent) -> Item* {
        for (Item* child = parent->get_FirstChild(); child;) {
            if (text(child->get_Title()) == title) {
                // The parent gets a reference of its own because the caller will own it, while the
                // walk only borrows it.
                if (parentOut) {
                    parent->AddRef();
                    *parentOut = parent;
                }
                // The child is returned without a Release: its reference passes to the caller.
                return child;
            }
            if (Item* found = walk(child)) {
                child->Release();
                return found;
            }
            Item* next = parent->GetNextChild(child);
            child->Release();
            child = next;
        }
        return nullptr;
    };
    return walk(root);
}

// The child at a row counted from 0, as a new reference. A row past the end, or a parent without
// children, gives null, which MoveTo takes as "append": "move A - 9" puts A last.
Item* childAt(Item* parent, int row)
{
    Item* child = parent->get_FirstChild();
    for (int i = 0; child && i < row; ++i) {
        Item* next = parent->GetNextChild(child);
        child->Release();
        child = next;
    }
    return child;
}

// One edit: "after X N", "first X N", "rename X N", "remove X", "move X P row".
void apply(Item* root, const QString& op)
{
    const QStringList w = op.split(' ');
    Ref<Item> parent;
    Item* p = nullptr;
    // find fills p during this call, so parent can take over the reference only afterwards. For
    // the root p stays null, which is fine for "first" because that edit does not use the parent.
    Ref<Item> item(find(root, w[1], &p));
    parent.reset(p);
    // A failed check returns from apply only; the caller has to ask currentTestFailed() before it
    // goes on.
    QVERIFY2(item, qPrintable(op));
    if (w[0] == "after") {
        // InsertChild places the new item before its second argument, so "after B N" passes C. For
        // the last item the sibling is null and the new one is appended.
        Ref<Item> next(parent->GetNextChild(item.get()));
        // The temporary Ref releases the new item that InsertChild returns.
        Ref<Item>(parent->InsertChild(wide(w[2]).c_str(), next.get()));
    } else if (w[0] == "first") {
        Ref<Item> first(item->get_FirstChild());
        Ref<Item>(item->InsertChild(wide(w[2]).c_str(), first.get()));
    } else if (w[0] == "rename") {
        item->set_Title(wide(w[2]).c_str());
    } else if (w[0] == "remove") {
        parent->RemoveChild(item.get());
    } else if (w[0] == "move") {
        Ref<Item> target(find(root, w[2]));
        // The row is counted while the item is still in its old place. For "move A - 3" row 3 is
        // D, so A lands between C and D and ends up at row 2.
        Ref<Item> before(childAt(target.get(), w[3].toInt()));
        item->MoveTo(target.get(), before.get());
    }
}

// Every object of a file as qpdf reads it, by "obj:N 0 R", plus "trailer".
QJsonObject qpdfObjects(const QString& path)
{
    // In version 2 of qpdf's JSON the "qpdf" value is an array of two: a header about the file,
    // then the map of objects that is needed here.
    return QJsonDocument::fromJson(run("qpdf", {"--json=2", "--json-key=qpdf", path})).object()["qpdf"].toArray()[1].toObject();
}

// Structural check of a written file independent of the engine: qpdf --check, then every outline
// dictionary's First/Last/Prev/Next/Parent and Count from qpdf's own object dump.
void checkWritten(const QString& path)
{
    // QSKIP leaves this helper but not the test that called it, so callers that use qpdf again ask
    // haveTool themselves.
    if (!haveTool("qpdf"))
        QSKIP("qpdf is not installed");
    int code = 0;
    run("qpdf", {"--check", path}, &code);
    // qpdf also exits with a non-zero code when it has only warnings, so a file that merely needs
    // repair fails here.
    QCOMPARE(code, 0);
    const QJsonObject all = qpdfObjects(path);
    // References in the dump are strings such as "5 0 R", found under "obj:5 0 R". An unknown one
    // gives an empty object, whose fields then read as an empty string or 0 and show up as
    // mismatches.
    auto value = [&](const QString& ref) { return all["obj:" + ref]["value"].toObject(); };
    const QJsonObject trailer = all["trailer"]["value"].toObject();
    const QString outlines = value(trailer["/Root"].toString())["/Outlines"].toString();
    if (outlines.isEmpty())
        return;
    // Returns the visible descendants when opened; mismatches are collected.
    QStringList problems;
    // Problems are gathered instead of failing at the first, so one run names the broken links
    // together.
    auto expect = [&](bool ok, const QString& what) {
        if (!ok)
            problems << what;
    };
    // Walks the children of one dictionary and returns how many lines it would show when open. The
    // depth limit ends the recursion if a /First points back up the tree.
    std::function<int(const QString&, int)> check = [&](const QString& ref, int depth) -> int {
        if (depth > 50) {
            problems << "outline too deep";
            return 0;
        }
        const QJsonObject d = value(ref);
        QString prev, child = d["/First"].toString();
        int shown = 0;
        while (!child.isEmpty() && problems.size() < 20) {
            const QJsonObject c = value(child);
            expect(c["/Parent"].toString() == ref, child + " /Parent");
            expect(c["/Prev"].toString() == prev, child + " /Prev");
            const int inner = check(child, depth + 1);
            const int count = c["/Count"].toInt();
            // A leaf must have no /Count or 0; any other item must have its visible descendants as
            // the amount, with either sign, since the sign only tells open from closed.
            expect(inner == 0 ? count == 0 : std::abs(count) == inner, child + " /Count");
            // A closed item adds just its own line. In the fixture A, C and D add 1 each and open
            // B adds 1 + 2, which makes 6; with B closed the sum would be 4.
            shown += 1 + (count > 0 ? inner : 0);
            prev = child;
            child = c["/Next"].toString();
        }
        // After the loop prev is the last child reached, or empty for a leaf, which must then have
        // no /Last.
        expect(d["/Last"].toString() == prev, ref + " /Last");
        return shown;
    };
    const int shown = check(outlines, 0);
    expect(value(outlines)["/Count"].toInt() == shown, "root /Count");
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(", ")));
}

// The /Count of the outline item with that title in a written file, as qpdf reads it.
int countOf(const QString& path, const QString& title)
{
    // qpdf writes text strings with a "u:" prefix. The result is 0 both for an item without /Count
    // and for a title that is not found, so callers test for a sign and not for 0.
    const QJsonObject all = qpdfObjects(path);
    for (auto it = all.begin(); it != all.end(); ++it) {
        const QJsonObject d = it.value()["value"].toObject();
        if (d["/Title"].toString() == "u:" + title)
            return d["/Count"].toInt();
    }
    return 0;
}

} // namespace

// Tests of the outline through the engine's interfaces. The fixture is written once and opened
// anew by the tests that need it; tests that save use a file of their own, so they do not depend
// on each other's order. Edits are checked in memory, then in the raw file with qpdf, then after
// opening the result again.
class TestOutline : public QObject {
    Q_OBJECT

private:
    // Removes the directory and the files in it when the test object goes away.
    QTemporaryDir m_dir;
    QString m_fixture;

    QString path(const QString& name) const { return m_dir.filePath(name); }

private slots:
    // Qt Test runs this slot before the others and does not run them if it fails, so they can rely
    // on m_fixture.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_fixture = path("outline.pdf");
        QVERIFY(PdfBuild::write(m_fixture, outlineFixture()));
    }

    void read()
    {
        Ref<SX::PDF::IDocument> doc(open(m_fixture));
        Ref<Item> root(doc->get_OutlineRoot());
        QCOMPARE(treeOf(root.get()), QStringList({"A", "B", ".B1", ".B2", "C", "D"}));
        // Asking again while a root is held must give the same object, so pointers can be
        // compared.
        Ref<Item> again(doc->get_OutlineRoot());
        QCOMPARE(again.get(), root.get());
        Ref<Item> c(find(root.get(), "C"));
        QCOMPARE(text(c->get_NamedDest()), QString("chap1"));
        Ref<SX::PDF::IDest> cd(c->get_Dest());
        QVERIFY(cd);
        // C stores only a name, so the page and type come from the name tree entry.
        QCOMPARE(cd->get_PageIndex(), 1u);
        QCOMPARE(cd->get_DisplayType(), int(SX::DestDisplay_FitP));
        Ref<Item> d(find(root.get(), "D"));
        // D has no /Dest of its own; get_Dest takes the destination from its GoTo action, which is
        // still listed among the actions.
        Ref<SX::PDF::IDest> dd(d->get_Dest());
        QVERIFY(dd);
        QCOMPARE(dd->get_PageIndex(), 2u);
        QCOMPARE(dd->get_DisplayType(), int(SX::DestDisplay_FitH));
        Ref<SX::PDF::IPDFActions> actions(d->get_Actions());
        QVERIFY(actions);
        QCOMPARE(actions->get_Count(), 1u);
        Ref<Item> b2(find(root.get(), "B2"));
        QVERIFY(!b2->get_Dest());
        QCOMPARE(text(b2->get_NamedDest()), QString());
    }

    // What the viewer goes to for an item: the page and the page-space position (300 high pages).
    void linkItems_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("page");
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("y");
        // The position is measured from the top of the page: 300 - 280 = 20. In the FitH row 300 -
        // 150 is 150 again, so this row is the one that shows the flip.
        QTest::newRow("XYZ") << "A" << 0 << 10.0 << 20.0;
        QTest::newRow("Fit") << "B" << 1 << 0.0 << 0.0;
        QTest::newRow("named destination") << "C" << 1 << 0.0 << 0.0;
        QTest::newRow("GoTo action, FitH") << "D" << 2 << 0.0 << 150.0;
        // Page -1 means no destination. The link item must still exist, but is not local and
        // reports page 0 and position 0, 0.
        QTest::newRow("no destination") << "B1" << -1 << 0.0 << 0.0;
    }
    void linkItems()
    {
        QFETCH(QString, title);
        QFETCH(int, page);
        QFETCH(double, x);
        QFETCH(double, y);
        Ref<SX::PDF::IDocument> doc(open(m_fixture));
        Ref<Item> root(doc->get_OutlineRoot());
        Ref<Item> item(find(root.get(), title));
        Ref<SX::ILinkItem> link(item->AsLinkItem());
        QVERIFY(link);
        QCOMPARE(link->get_IsLocal(), page >= 0);
        QCOMPARE(link->get_PageIndex(), page >= 0 ? unsigned(page) : 0u);
        // Starts at -1 so that the zeros expected below must have been written by GetPosition.
        double px = -1, py = -1;
        link->GetPosition(&px, &py);
        QCOMPARE(px, page >= 0 ? x : 0.0);
        QCOMPARE(py, page >= 0 ? y : 0.0);
        QCOMPARE(text(link->get_URI()), QString());
    }

    void namedDest_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("type");
        QTest::newRow("name tree, second level") << "chap1" << 1 << int(SX::DestDisplay_FitP);
        QTest::newRow("name tree, second entry") << "chap2" << 2 << int(SX::DestDisplay_FitV);
        // This name is only in the catalog's old style /Dests dictionary, so the lookup has to
        // cover both places.
        QTest::newRow("dests dictionary") << "old" << 0 << int(SX::DestDisplay_XYZ);
        QTest::newRow("unknown") << "chap9" << -1 << 0;
        QTest::newRow("empty") << "" << -1 << 0;
    }
    void namedDest()
    {
        QFETCH(QString, name);
        QFETCH(int, page);
        QFETCH(int, type);
        Ref<SX::PDF::IDocument> doc(open(m_fixture));
        Ref<SX::PDF::IDest> dest(doc->FindNamedDest(wide(name).c_str()));
        if (page < 0) {
            QVERIFY(!dest);
            return;
        }
        QVERIFY(dest);
        QCOMPARE(int(dest->get_PageIndex()), page);
        QCOMPARE(dest->get_DisplayType(), type);
        // A null name is an error, while an empty or unknown one just finds nothing.
        QCOMPARE(thrownCode([&] { doc->FindNamedDest(nullptr); }), int(SX::SxErrorInvalidParam));
    }

    void edits_data()
    {
        QTest::addColumn<QStringList>("ops");
        QTest::addColumn<QStringList>("tree");
        QTest::newRow("insert after") << QStringList{"after B N"} << QStringList{"A", "B", ".B1", ".B2", "N", "C", "D"};
        QTest::newRow("insert after last") << QStringList{"after D N"} << QStringList{"A", "B", ".B1", ".B2", "C", "D", "N"};
        QTest::newRow("insert after child") << QStringList{"after B1 N"} << QStringList{"A", "B", ".B1", ".N", ".B2", "C", "D"};
        QTest::newRow("first child of a leaf") << QStringList{"first A N"} << QStringList{"A", ".N", "B", ".B1", ".B2", "C", "D"};
        QTest::newRow("first child of a parent") << QStringList{"first B N"} << QStringList{"A", "B", ".N", ".B1", ".B2", "C", "D"};
        QTest::newRow("first at top level") << QStringList{"first - N"} << QStringList{"N", "A", "B", ".B1", ".B2", "C", "D"};
        QTest::newRow("rename") << QStringList{"rename B1 Über"} << QStringList{"A", "B", ".Über", ".B2", "C", "D"};
        QTest::newRow("remove subtree") << QStringList{"remove B"} << QStringList{"A", "C", "D"};
        // B's /Last has to go back to B1 and its /Count down to 1, which checkWritten verifies.
        QTest::newRow("remove last child") << QStringList{"remove B2"} << QStringList{"A", "B", ".B1", "C", "D"};
        QTest::newRow("remove all, then insert") << QStringList{"remove A", "remove B", "remove C", "remove D", "first - N"}
                                                 << QStringList{"N"};
        QTest::newRow("move first to row 3") << QStringList{"move A - 3"} << QStringList{"B", ".B1", ".B2", "C", "A", "D"};
        QTest::newRow("move last to row 0") << QStringList{"move D - 0"} << QStringList{"D", "A", "B", ".B1", ".B2", "C"};
        QTest::newRow("move to the end") << QStringList{"move A - 9"} << QStringList{"B", ".B1", ".B2", "C", "D", "A"};
        // C has no children, so row 0 gives null and B is appended as its only child, taking B1
        // and B2 along.
        QTest::newRow("move subtree down a level") << QStringList{"move B C 0"} << QStringList{"A", "C", ".B", "..B1", "..B2", "D"};
        QTest::newRow("move child to top level") << QStringList{"move B1 - 1"} << QStringList{"A", "B1", "B", ".B2", "C", "D"};
        // Row 1 is B itself, so B is moved before itself and the tree must stay as it was.
        QTest::newRow("move onto own place") << QStringList{"move B - 1"} << QStringList{"A", "B", ".B1", ".B2", "C", "D"};
        // X is the renamed N2. It moves from C to the top, A goes, and B2 then becomes X's first
        // child, which leaves B with B1 and C with N1.
        QTest::newRow("insert, rename, move, remove")
            << QStringList{"first C N1", "after N1 N2", "rename N2 X", "move X - 0", "remove A", "move B2 X 0"}
            << QStringList{"X", ".B2", "B", ".B1", "C", ".N1", "D"};
    }
    void edits()
    {
        QFETCH(QStringList, ops);
        QFETCH(QStringList, tree);
        const QString out = path(QString("edit-%1.pdf").arg(QTest::currentDataTag()).replace(' ', '_'));
        {
            // The inner block closes the document before the written file is checked and opened
            // again.
            Ref<SX::PDF::IDocument> doc(open(m_fixture));
            EventLog events;
            doc->set_EventSink(&events);
            Ref<Item> root(doc->get_OutlineRoot());
            for (const QString& op : ops) {
                apply(root.get(), op);
                if (QTest::currentTestFailed())
                    return;
            }
            QCOMPARE(treeOf(root.get()), tree);
            // Whether a move onto the same place counts as a change is left open; the other edits
            // must report one.
            if (ops != QStringList{"move B - 1"}) {
                QVERIFY(events.types.contains(SX::doc_event_mod_doc));
                QVERIFY(doc->get_Properties()->get_Modified());
            }
            save(doc.get(), out);
            // events is destroyed before doc, so the document must let go of it first.
            doc->set_EventSink(nullptr);
        }
        checkWritten(out);
        // Open and closed items keep their state: B was open, a leaf that gets children is closed.
        if (haveTool("qpdf") && (tree.contains(".B1") || tree.contains("..B1")))
            QVERIFY(countOf(out, "B") > 0);
        // A line with a dot right after "A" means that A got a child, as in "first A N", where the
        // /Count must be -1.
        if (haveTool("qpdf") && tree.contains("A") && tree.indexOf("A") + 1 < tree.size() && tree[tree.indexOf("A") + 1].startsWith('.'))
            QVERIFY(countOf(out, "A") < 0);
        Ref<SX::PDF::IDocument> reopened(open(out));
        Ref<Item> root(reopened->get_OutlineRoot());
        QCOMPARE(treeOf(root.get()), tree);
    }

    void editErrors()
    {
        Ref<SX::PDF::IDocument> doc(open(m_fixture));
        Ref<Item> root(doc->get_OutlineRoot());
        Ref<Item> b(find(root.get(), "B"));
        Ref<Item> b1(find(root.get(), "B1"));
        Ref<Item> a(find(root.get(), "A"));
        // An item cannot go below itself or its own descendant, since that would cut the branch
        // off from the root.
        QCOMPARE(thrownCode([&] { b->MoveTo(b1.get(), nullptr); }), int(SX::SxErrorInvalidParam));
        QCOMPARE(thrownCode([&] { b->MoveTo(b.get(), nullptr); }), int(SX::SxErrorInvalidParam));
        // The item given as the position must be a direct child of the target. B1 belongs to B, so
        // the root refuses it here and in the three calls that follow.
        QCOMPARE(thrownCode([&] { a->MoveTo(root.get(), b1.get()); }), int(SX::SxErrorInvalidParam));
        QCOMPARE(thrownCode([&] { root->GetNextChild(b1.get()); }), int(SX::SxErrorInvalidParam));
        QCOMPARE(thrownCode([&] { root->RemoveChild(b1.get()); }), int(SX::SxErrorInvalidParam));
        QCOMPARE(thrownCode([&] { root->InsertChild(L"N", b1.get()); }), int(SX::SxErrorInvalidParam));
        QCOMPARE(thrownCode([&] { root->InsertChild(nullptr, nullptr); }), int(SX::SxErrorInvalidParam));
        QCOMPARE(thrownCode([&] { root->MoveTo(a.get(), nullptr); }), int(SX::SxErrorInvalidParam));
        // A refused call must leave the tree as it was.
        QCOMPARE(treeOf(root.get()), QStringList({"A", "B", ".B1", ".B2", "C", "D"}));

        // Items of a removed subtree and of a closed document stop working without crashing.
        root->RemoveChild(b.get());
        // Removing B also ends B1, although the test still holds both. Such items report an
        // invalid use, unlike the invalid parameter for a wrong argument on a live item.
        QCOMPARE(thrownCode([&] { text(b1->get_Title()); }), int(SX::SxErrorInvalidUse));
        QCOMPARE(thrownCode([&] { b->get_FirstChild(); }), int(SX::SxErrorInvalidUse));
        QCOMPARE(thrownCode([&] { a->MoveTo(b.get(), nullptr); }), int(SX::SxErrorInvalidUse));
        // Drops the test's reference to the document while it still holds items of it.
        doc.reset();
        QCOMPARE(thrownCode([&] { text(a->get_Title()); }), int(SX::SxErrorInvalidUse));
    }

    // The bookmarks panel keeps its item pointers across moves.
    void identityAcrossMoves()
    {
        Ref<SX::PDF::IDocument> doc(open(m_fixture));
        Ref<Item> root(doc->get_OutlineRoot());
        Ref<Item> b(find(root.get(), "B"));
        Ref<Item> b1(find(root.get(), "B1"));
        Ref<Item> c(find(root.get(), "C"));
        b->MoveTo(c.get(), nullptr);
        Ref<Item> first(c->get_FirstChild());
        // These compare pointers, not titles: after the move the tree must hand out the objects
        // already held, for the moved item and for its child.
        QCOMPARE(first.get(), b.get());
        Ref<Item> inner(b->get_FirstChild());
        QCOMPARE(inner.get(), b1.get());
        Ref<Item> found(find(root.get(), "B1"));
        QCOMPARE(found.get(), b1.get());
    }

    void emptyOutline()
    {
        const QString file = path("plain.pdf");
        QVERIFY(PdfBuild::write(file, PdfBuild::document({PdfBuild::Page()})));
        const QString out = path("plain-out.pdf");
        {
            Ref<SX::PDF::IDocument> doc(open(file));
            Ref<Item> root(doc->get_OutlineRoot());
            // There is a root even when the outline has no items, so the first one can be inserted
            // through it.
            QVERIFY(root);
            QVERIFY(!root->get_FirstChild());
            QCOMPARE(text(root->get_Title()), QString());
            Ref<Item> n(root->InsertChild(L"First", nullptr));
            Ref<Item> m(n->InsertChild(L"Inner", nullptr));
            // The item has no destination yet, so this call creates one, which starts at the first
            // page with the XYZ type.
            Ref<SX::PDF::IDest> dest(m->GetDestForWrite());
            QCOMPARE(dest->get_PageIndex(), 0u);
            QCOMPARE(dest->get_DisplayType(), int(SX::DestDisplay_XYZ));
            save(doc.get(), out);
        }
        checkWritten(out);
        Ref<SX::PDF::IDocument> reopened(open(out));
        Ref<Item> root(reopened->get_OutlineRoot());
        QCOMPARE(treeOf(root.get()), QStringList({"First", ".Inner"}));
    }

    void destinations_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<double>("zoom");
        // Written left, top, right, bottom and what reads back (-1 = unset).
        QTest::addColumn<QList<double>>("written");
        QTest::addColumn<QList<double>>("read");
        // One bit for each unset value: bit 0 for left, bit 3 for top, bits 1 and 2 for right and
        // bottom. Left and top set gives 0x6, only top set gives 0x7, only left set gives 0xE.
        QTest::addColumn<unsigned>("asIs");
        // Passing all four values shows that each type drops those it does not store.
        const QList<double> all{12, 250, 150, 40};
        QTest::newRow("XYZ") << int(SX::DestDisplay_XYZ) << 1.5 << all << QList<double>{12, 250, -1, -1} << 0x6u;
        QTest::newRow("XYZ without zoom") << int(SX::DestDisplay_XYZ) << 0.0 << QList<double>{-1, 250, -1, -1}
                                          << QList<double>{-1, 250, -1, -1} << 0x7u;
        QTest::newRow("Fit") << int(SX::DestDisplay_FitP) << 0.0 << all << QList<double>{-1, -1, -1, -1} << 0xFu;
        QTest::newRow("FitH") << int(SX::DestDisplay_FitH) << 0.0 << all << QList<double>{-1, 250, -1, -1} << 0x7u;
        QTest::newRow("FitV") << int(SX::DestDisplay_FitV) << 0.0 << all << QList<double>{12, -1, -1, -1} << 0xEu;
        QTest::newRow("FitR") << int(SX::DestDisplay_FitR) << 0.0 << all << all << 0x0u;
        QTest::newRow("FitB") << int(SX::DestDisplay_FitB) << 0.0 << all << QList<double>{-1, -1, -1, -1} << 0xFu;
        QTest::newRow("FitBH") << int(SX::DestDisplay_FitBH) << 0.0 << all << QList<double>{-1, 250, -1, -1} << 0x7u;
        QTest::newRow("FitBV") << int(SX::DestDisplay_FitBV) << 0.0 << all << QList<double>{12, -1, -1, -1} << 0xEu;
    }
    void destinations()
    {
        QFETCH(int, type);
        QFETCH(double, zoom);
        QFETCH(QList<double>, written);
        QFETCH(QList<double>, read);
        QFETCH(unsigned, asIs);
        const QString out = path(QString("dest-%1.pdf").arg(QTest::currentDataTag()).replace(' ', '_'));
        // B has an explicit destination, C a named one, D a GoTo action: each gets written.
        const QStringList items{"B", "C", "D"};
        {
            Ref<SX::PDF::IDocument> doc(open(m_fixture));
            Ref<Item> root(doc->get_OutlineRoot());
            Ref<SX::PDF::IPage> page(doc->get_Pages()->Item(2));
            for (const QString& title : items) {
                Ref<Item> item(find(root.get(), title));
                // A new log for each item, so each one has to report its own change.
                EventLog events;
                doc->set_EventSink(&events);
                Ref<SX::PDF::IDest> dest(item->GetDestForWrite());
                dest->set_Page(page.get());
                dest->set_DisplayType(type);
                // No flags are passed, so a -1 by itself marks a value as unset, as in the row
                // without zoom.
                dest->SetOffsets(written[0], written[1], written[2], written[3], 0);
                dest->set_Zoom(zoom);
                doc->set_EventSink(nullptr);
                QVERIFY(events.types.contains(SX::doc_event_mod_doc));
                // The refused calls must not disturb what was set; the type and page are compared
                // again after reopening.
                QCOMPARE(thrownCode([&] { dest->set_DisplayType(9); }), int(SX::SxErrorInvalidParam));
                QCOMPARE(thrownCode([&] { dest->set_Page(nullptr); }), int(SX::SxErrorInvalidParam));
            }
            save(doc.get(), out);
            // The named destination itself is not moved by the item's new destination.
            Ref<SX::PDF::IDest> named(doc->FindNamedDest(L"chap1"));
            QCOMPARE(named->get_PageIndex(), 1u);
            QCOMPARE(named->get_DisplayType(), int(SX::DestDisplay_FitP));
        }
        checkWritten(out);
        Ref<SX::PDF::IDocument> doc(open(out));
        Ref<Item> root(doc->get_OutlineRoot());
        for (const QString& title : items) {
            Ref<Item> item(find(root.get(), title));
            // C's name must be gone, otherwise it would still lead to the second page.
            QCOMPARE(text(item->get_NamedDest()), QString());
            Ref<SX::PDF::IDest> dest(item->get_Dest());
            QVERIFY(dest);
            QCOMPARE(dest->get_PageIndex(), 2u);
            QCOMPARE(dest->get_DisplayType(), type);
            // Only XYZ stores a zoom.
            QCOMPARE(dest->get_Zoom(), type == SX::DestDisplay_XYZ ? zoom : 0.0);
            double l, t, r, b;
            // Starts with bits that no row expects, so the flags must have been written by
            // GetOffsets.
            unsigned flags = 0xFF;
            dest->GetOffsets(&l, &t, &r, &b, &flags);
            QCOMPARE((QList<double>{l, t, r, b}), read);
            QCOMPARE(flags, asIs);
            Ref<SX::PDF::IPDFActions> actions(item->get_Actions());
            QVERIFY(!actions); // the GoTo action gave way to the destination
        }
    }

    void loops_data()
    {
        QTest::addColumn<bool>("nextLoop");
        QTest::addColumn<QStringList>("tree");
        // D leads back to A; reading must stop there and list each item once.
        QTest::newRow("last item's next is the first") << true << QStringList{"A", "B", ".B1", ".B2", "C", "D"};
        // B1 names B as its child, yet it must read as a leaf.
        QTest::newRow("child's first is its parent") << false << QStringList{"A", "B", ".B1", ".B2", "C", "D"};
    }
    void loops()
    {
        QFETCH(bool, nextLoop);
        QFETCH(QStringList, tree);
        const QString file = path(QString("loop-%1.pdf").arg(nextLoop));
        QVERIFY(PdfBuild::write(file, nextLoop ? outlineFixture("loop") : outlineFixture(QByteArray(), "loop")));
        Ref<SX::PDF::IDocument> doc(open(file));
        Ref<Item> root(doc->get_OutlineRoot());
        QCOMPARE(treeOf(root.get()), tree);
        Ref<Item> a(find(root.get(), "A"));
        Ref<Item> b(find(root.get(), "B"));
        // An outline with a loop can be read, but each kind of edit tried below is refused.
        const int refused = SX::SxErrorNonConform;
        // The Ref releases the new item if the call should succeed after all.
        QCOMPARE(thrownCode([&] { Ref<Item>(root->InsertChild(L"N", nullptr)); }), refused);
        QCOMPARE(thrownCode([&] { root->RemoveChild(a.get()); }), refused);
        QCOMPARE(thrownCode([&] { a->MoveTo(b.get(), nullptr); }), refused);
        QCOMPARE(thrownCode([&] { a->set_Title(L"X"); }), refused);
        QCOMPARE(thrownCode([&] { Ref<SX::PDF::IDest>(a->GetDestForWrite()); }), refused);
        QCOMPARE(treeOf(root.get()), tree);
        // Refused edits must not mark the document as changed either.
        QVERIFY(!doc->get_Properties()->get_Modified());
    }
};

// Runs with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestOutline)
#include "tst_outline.moc"
