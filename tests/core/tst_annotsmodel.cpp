// The annotations model and its filter over the real engine: which annotations are listed and
// shown, how the groups follow page moves and removals, the command notices and the date order.

#include "core/docwrapper.h"
#include "core/models/annotsmodel.h"
#include "core/models/annotsproxymodel.h"
#include "core/models/pagesmodel.h"
#include "core/models/pagesmodel_p.h"
#include "sx/sxobjecttypes.h"
#include "sx/sxptr.h"

#include "appfixture.h"
#include "pdfbuild.h"

#include <sx/sxpdf.h>

#include <QAbstractItemModelTester>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QUndoStack>
#include <QtTest>

#include <memory>

namespace {

// One row serves three uses: the annotation written to page 1, a data row of kind(), and the
// outcome expected of the model and the proxy. Names must stay unique, because rows are looked up
// by note and the first match wins.
struct Kind {
    const char* name; // also the annotation's /Contents
    QByteArray dict;
    // Whether the source model holds a row for it. When false, kind() stops after checking the row
    // is absent, so the icon of such an entry is never read and stays empty.
    bool listed;
    const char* icon;
    bool shown; // by the panel's default mask
};

// Of the 20 entries 17 are listed (not link, popup, widget) and 15 of those are shown (not caret,
// attachment). groupsByPage() and maskFilters() compare against 17 and 15, so a new entry means
// changing those numbers too.
QList<Kind> kinds()
{
    // The corners run top left, top right, bottom left, bottom right, and span the same 112 by 14
    // box as /Rect.
    const QByteArray quad = "/Rect [18 200 130 214] /QuadPoints [18 214 130 214 18 200 130 200] ";
    // Two pairs share a subtype: highlight and area highlight differ by /Subj alone, line and
    // arrow by /LE alone. They prove that the icon is picked from more than /Subtype.
    return {
        {"note", "/Subtype /Text /Rect [250 260 270 280]", true, ":/svg/tool-sticky-note-20.svg", true},
        {"typewriter", "/Subtype /FreeText /Rect [150 230 290 255] /DA (/Helv 10 Tf 0 g)", true,
         ":/svg/tool-typewriter-20.svg", true},
        {"highlight", "/Subtype /Highlight " + quad, true, ":/svg/tool-text-highlight-20.svg", true},
        {"area highlight", "/Subtype /Highlight /Subj (Area highlight) " + quad, true,
         ":/svg/tool-area-highlight-20.svg", true},
        {"underline", "/Subtype /Underline " + quad, true, ":/svg/tool-underline-20.svg", true},
        {"strikeout", "/Subtype /StrikeOut " + quad, true, ":/svg/tool-strikeout-20.svg", true},
        {"squiggly", "/Subtype /Squiggly " + quad, true, ":/svg/tool-wavy-20.svg", true},
        {"square", "/Subtype /Square /Rect [20 20 60 60]", true, ":/svg/tool-rect-20.svg", true},
        {"circle", "/Subtype /Circle /Rect [70 20 110 60]", true, ":/svg/tool-circle-20.svg", true},
        {"line", "/Subtype /Line /Rect [120 20 170 60] /L [120 20 170 60]", true, ":/svg/tool-line-20.svg", true},
        {"arrow", "/Subtype /Line /Rect [120 20 170 60] /L [120 20 170 60] /LE [/None /ClosedArrow]", true,
         ":/svg/tool-arrow-20.svg", true},
        {"ink", "/Subtype /Ink /Rect [180 20 230 60] /InkList [[180 20 200 60 230 20]]", true,
         ":/svg/tool-pencil-20.svg", true},
        {"stamp", "/Subtype /Stamp /Rect [240 20 290 60] /Name /Approved", true, ":/svg/tool-stamp-20.svg", true},
        {"polygon", "/Subtype /Polygon /Rect [20 70 70 120] /Vertices [20 70 70 70 45 120]", true,
         ":/svg/tool-polygon-20.svg", true},
        {"polyline", "/Subtype /PolyLine /Rect [80 70 130 120] /Vertices [80 70 105 120 130 70]", true,
         ":/svg/tool-polyline-20.svg", true},
        {"caret", "/Subtype /Caret /Rect [140 70 152 82]", true, ":/_/annot-unknown-20.png", false},
        {"attachment", "/Subtype /FileAttachment /Rect [160 100 170 110] /FS (a.txt)", true,
         ":/_/annot-unknown-20.png", false},
        {"link", "/Subtype /Link /Rect [160 70 220 90] /A << /S /URI /URI (https://example.org/) >>", false, "", false},
        {"popup", "/Subtype /Popup /Rect [200 200 280 260]", false, "", false},
        {"widget", "/Subtype /Widget /FT /Tx /T (field) /Rect [20 260 120 280]", false, "", false},
    };
}

// Builds four pages: every kind, one square, three dated circles, and nothing. The tests address
// these pages by position, so their order is part of the contract.
QByteArray kindsDocument()
{
    PdfBuild::Page all;
    // Large enough for every rectangle in kinds(), which reach 290 across and 280 up.
    all.mediaBox = "0 0 300 300";
    for (const Kind& k : kinds())
        all.annots << "/Type /Annot " + k.dict + " /Contents (" + k.name + ")";
    // Pages 2 and 3 for the moves: one annotation each. Page 3 also for the date order.
    PdfBuild::Page second;
    second.annots << "/Type /Annot /Subtype /Square /Rect [10 10 50 50] /Contents (second)";
    PdfBuild::Page third;
    // By modification the order is old 2020, middle 2022, new 2024; by creation it is new 2021,
    // middle 2022, old 2023. The file order old, new, middle matches neither date in either
    // direction, so a sort that does nothing, or uses the wrong date, fails.
    third.annots << "/Type /Annot /Subtype /Circle /Rect [10 10 50 50] /Contents (old) /M (D:20200101120000Z) "
                    "/CreationDate (D:20230101120000Z)"
                 << "/Type /Annot /Subtype /Circle /Rect [60 10 90 50] /Contents (new) /M (D:20240601120000Z) "
                    "/CreationDate (D:20210101120000Z)"
                 << "/Type /Annot /Subtype /Circle /Rect [100 10 140 50] /Contents (middle) "
                    "/M (D:20220101120000Z) /CreationDate (D:20220101120000Z)";
    // Gives the source model a group without children, which the proxy is expected to leave out.
    PdfBuild::Page empty;
    return PdfBuild::document({all, second, third, empty});
}

// Reads the notes in the row order of whichever model is passed: the source model gives the order
// it read them in, the proxy its sorted and filtered order.
QStringList notes(const QAbstractItemModel* model, const QModelIndex& group)
{
    QStringList out;
    for (int row = 0; row < model->rowCount(group); ++row)
        out << model->index(row, 0, group).data(AnnotsModel::NoteRole).toString();
    return out;
}

// Group label and the notes under it, per group row.
QStringList groups(const QAbstractItemModel* model)
{
    QStringList out;
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex group = model->index(row, 0);
        // The second page gives "Page 2: second". A group without rows still gives its label,
        // colon and space, as in "Page 4: ", and the expected strings must keep that trailing
        // space.
        out << group.data().toString() + ": " + notes(model, group).join(QLatin1Char(','));
    }
    return out;
}

// Returns an invalid index when no row under the group has the note, which kind() reads as not
// listed or not shown.
QModelIndex rowWithNote(const QAbstractItemModel* model, const QModelIndex& group, const QString& note)
{
    for (int row = 0; row < model->rowCount(group); ++row) {
        const QModelIndex index = model->index(row, 0, group);
        if (index.data(AnnotsModel::NoteRole).toString() == note)
            return index;
    }
    return QModelIndex();
}

} // namespace

// Qt Test runs the slots in the order they are declared, and most share one document, model and
// proxy. A test that changes pages, annotations, sorting or mask therefore has to put them back
// before it ends, or the later ones compare against the wrong rows.
class TestAnnotsModel : public QObject {
    Q_OBJECT

private:
    AppFixture::Fixture m_app;
    std::unique_ptr<DocWrapper> m_doc;
    // Obtained from m_doc and not deleted here, so it must not be used once m_doc is reset.
    AnnotsModel* m_model = nullptr;
    AnnotsProxyModel m_proxy;
    // Check every announcement of both models against their contents.
    std::unique_ptr<QAbstractItemModelTester> m_modelTester;
    std::unique_ptr<QAbstractItemModelTester> m_proxyTester;

private slots:
    void initTestCase()
    {
        QVERIFY2(m_app.start(), qPrintable(m_app.error()));
        const QString path = m_app.newFolder(QStringLiteral("annots")) + QStringLiteral("/kinds.pdf");
        QVERIFY(PdfBuild::write(path, kindsDocument()));
        m_doc.reset(new DocWrapper(path, nullptr));
        QVERIFY(m_doc->isValid());
        m_model = qobject_cast<AnnotsModel*>(m_doc->annotsModel());
        QVERIFY(m_model);
        m_proxy.setSourceModel(m_model);
        m_proxy.setDynamicSortFilter(true);
        // A sort filter proxy keeps the source order until it is given a sort column. The order
        // stays ascending throughout; newest or oldest first comes from the proxy's sorting type
        // instead.
        m_proxy.sort(0, Qt::AscendingOrder);
        // In this mode a broken model signal or index counts as a failure of whichever test is
        // running at the time.
        m_modelTester.reset(new QAbstractItemModelTester(m_model, QAbstractItemModelTester::FailureReportingMode::QtTest));
        m_proxyTester.reset(new QAbstractItemModelTester(&m_proxy, QAbstractItemModelTester::FailureReportingMode::QtTest));
    }
    void cleanupTestCase()
    {
        // Order matters: the testers go before the models they watch, the proxy lets go of its
        // source before m_doc is destroyed, and the application fixture stops last.
        m_proxyTester.reset();
        m_modelTester.reset();
        m_proxy.setSourceModel(nullptr);
        m_doc.reset();
        m_app.stop();
    }

    // Only markup annotations are listed; the default mask shows the kinds with an icon.
    void kind_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("listed");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<bool>("shown");
        for (const Kind& k : kinds())
            QTest::newRow(k.name) << QString::fromLatin1(k.name) << k.listed << QString::fromLatin1(k.icon) << k.shown;
    }
    void kind()
    {
        QFETCH(QString, name);
        QFETCH(bool, listed);
        QFETCH(QString, icon);
        QFETCH(bool, shown);
        // Row 0 is page 1, which holds one annotation of each kind.
        const QModelIndex index = rowWithNote(m_model, m_model->index(0, 0), name);
        QCOMPARE(index.isValid(), listed);
        // Looked up afresh from the proxy's own group, since an index is valid only with the model
        // that made it.
        const QModelIndex shownIndex = rowWithNote(&m_proxy, m_proxy.index(0, 0), name);
        QCOMPARE(shownIndex.isValid(), shown);
        if (!listed)
            return;
        QCOMPARE(index.data(AnnotsModel::IconRole).toString(), icon);
        // The path starts with ":/", so this looks in the compiled resources and catches an icon
        // name that has no file behind it.
        QVERIFY(QFile::exists(icon));
        // The page number counts from 1 while pageIndexOf() counts from 0, so page 1 gives 1 here
        // and 0 on the next line.
        QCOMPARE(index.data(AnnotsModel::PageNumberRole).toInt(), 1);
        QCOMPARE(m_model->pageIndexOf(index), 0);
        QVERIFY(index.data(AnnotsModel::TypeRole).toString().startsWith(QLatin1String("annot_type_")));
        QCOMPARE(index.data(Qt::DisplayRole), index.data(AnnotsModel::TypeRole));
        // Column 4 is the one headed "Note"; it shows as display text what NoteRole gives on
        // column 0.
        QCOMPARE(m_model->index(index.row(), 4, index.parent()).data().toString(), name);
        QCOMPARE(int(m_model->flags(index)), int(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren));
        // This role is answered for groups alone; on an annotation row it yields an invalid value,
        // not false.
        QVERIFY(!index.data(AnnotsModel::HasChildrenRole).isValid());
    }

    // One group per page in page order; pages without annotations are listed but not shown.
    void groupsByPage()
    {
        QCOMPARE(m_model->rowCount(), 4);
        const QModelIndex first = m_model->index(0, 0);
        QCOMPARE(first.data().toString(), QStringLiteral("Page 1"));
        // The 20 annotations on the page less link, popup and widget.
        QCOMPARE(first.data(AnnotsModel::ChildCountRole).toInt(), 17);
        // Groups can be neither selected nor enabled, unlike the annotation rows under them.
        QCOMPARE(m_model->flags(first), Qt::ItemFlags());
        QVERIFY(!m_model->index(0, 1).data().isValid());
        const QModelIndex last = m_model->index(3, 0);
        QCOMPARE(last.data(AnnotsModel::HasChildrenRole).toBool(), false);
        QCOMPARE(last.data(AnnotsModel::PageIndexRole).toInt(), 3);
        // The fourth page has no annotations, so its group is filtered out and three remain.
        QCOMPARE(m_proxy.rowCount(), 3);
        QCOMPARE(m_model->headerData(4, Qt::Horizontal).toString(), QStringLiteral("Note"));
        QVERIFY(!m_model->headerData(0, Qt::Vertical).isValid());
        QCOMPARE(m_model->pageIndexOf(QModelIndex()), -1);
    }

    // Newest modification first by default; the other orders by their date.
    void dateOrder_data()
    {
        QTest::addColumn<int>("sorting");
        QTest::addColumn<QStringList>("order");
        QTest::newRow("modified, newest first") << int(AnnotsProxyModel::SortByModifiedDesc)
                                                << QStringList{"new", "middle", "old"};
        QTest::newRow("modified, oldest first") << int(AnnotsProxyModel::SortByModified)
                                                << QStringList{"old", "middle", "new"};
        QTest::newRow("created, newest first") << int(AnnotsProxyModel::SortByCreatedDesc)
                                               << QStringList{"old", "middle", "new"};
        QTest::newRow("created, oldest first") << int(AnnotsProxyModel::SortByCreated)
                                               << QStringList{"new", "middle", "old"};
    }
    void dateOrder()
    {
        QFETCH(int, sorting);
        QFETCH(QStringList, order);
        // A newly made proxy shows the built-in default, whatever has been set on the shared one.
        QCOMPARE(AnnotsProxyModel().sortingType(), AnnotsProxyModel::SortByModifiedDesc);
        m_proxy.setSortingType(AnnotsProxyModel::SortingType(sorting));
        // Proxy row 2 is page 3, because sorting by date reorders the annotations inside a group
        // and leaves the groups in page order.
        QCOMPARE(notes(&m_proxy, m_proxy.index(2, 0)), order);
        // Back to the default for the tests that follow; the label check then confirms that the
        // groups did not move.
        m_proxy.setSortingType(AnnotsProxyModel::SortByModifiedDesc);
        QCOMPARE(m_proxy.index(2, 0).data().toString(), QStringLiteral("Page 3"));
    }

    // The mask filters annotation rows, not the groups that hold them.
    void maskFilters()
    {
        // Read before any test sets a mask, so this pins the value the proxy starts with.
        QCOMPARE(m_proxy.acceptableTypes(), quint64(0x13FFF0000ull));
        m_proxy.setAcceptableTypes(SX::ObjectTypes::AnnotCircle);
        QCOMPARE(notes(&m_proxy, m_proxy.index(0, 0)), QStringList{"circle"});
        QCOMPARE(m_proxy.rowCount(), 3);
        // Page 2 holds just a square, so the circle mask empties its group, yet the group stays.
        // Having no annotation at all hides a group; having none that pass the mask does not.
        QCOMPARE(m_proxy.rowCount(m_proxy.index(1, 0)), 0);
        m_proxy.setAcceptableTypes(AnnotsProxyModel::DefaultAcceptableTypes);
        // The 17 listed rows less caret and attachment.
        QCOMPARE(m_proxy.rowCount(m_proxy.index(0, 0)), 15);
    }

    // Groups follow a page move, a removal (hidden at the end) and their undo; labels follow rows.
    void followsPages()
    {
        const QStringList before = groups(m_model);
        PagesModel* pages = m_doc->pagesModel();
        // Moves the third page to the front, so pages 1, 2, 3, 4 become 3, 1, 2, 4.
        QVERIFY(pages->movePages(0, {2}));
        QStringList moved = groups(m_model);
        QCOMPARE(moved.size(), 4);
        // The source model keeps the file order old, new, middle, since date sorting is the
        // proxy's work. The label is "Page 1" although this was page 3: it comes from the row, not
        // from the page.
        QVERIFY2(moved.at(0).startsWith(QLatin1String("Page 1: old,new,middle")), qPrintable(moved.at(0)));
        QVERIFY2(moved.at(1).startsWith(QLatin1String("Page 2: note,")), qPrintable(moved.at(1)));
        QCOMPARE(moved.at(2), QStringLiteral("Page 3: second"));

        // Removes the page just moved to the front. Its group is not dropped but goes to row 3 and
        // turns invisible, which is what lets undo bring it back with its annotations.
        QVERIFY(pages->removePages({0}));
        const QStringList removed = groups(m_model);
        QCOMPARE(removed.size(), 4);
        QCOMPARE(removed.last(), QStringLiteral("Page 4: old,new,middle"));
        QCOMPARE(m_model->index(3, 0).data(AnnotsModel::IsVisibleRole).toBool(), false);
        QStringList shown;
        for (int row = 0; row < m_proxy.rowCount(); ++row)
            shown << m_proxy.index(row, 0).data().toString();
        // Two groups are missing here for different reasons: the removed page is hidden and the
        // last remaining page is empty.
        QCOMPARE(shown, (QStringList{"Page 1", "Page 2"}));

        m_doc->qUndoStack()->undo();
        QCOMPARE(groups(m_model), moved);
        QVERIFY(m_model->index(0, 0).data(AnnotsModel::IsVisibleRole).toBool());
        QCOMPARE(m_proxy.rowCount(), 3);
        m_doc->qUndoStack()->undo();
        QCOMPARE(groups(m_model), before);

        // A copied page brings its annotations, read from the engine; its undo hides the copy at
        // the end. The testers expect the rows after an insertion to keep their labels, which
        // follow the rows here.
        m_proxyTester.reset();
        // Neither shared tester is created again, so the tests after this point run without them
        // unless they make their own.
        m_modelTester.reset();
        // Puts a copy of the second page in front, giving second, page 1, second, page 3, empty.
        // The source page thus moves from row 1 to row 2.
        QVERIFY(pages->copyPages(0, {1}));
        const QStringList copied = groups(m_model);
        QCOMPARE(copied.size(), 5);
        QCOMPARE(copied.first(), QStringLiteral("Page 1: second"));
        QCOMPARE(copied.at(2), QStringLiteral("Page 3: second"));
        m_doc->qUndoStack()->undo();
        // Undoing a copy leaves five rows, with the hidden copy behind the original four, hence
        // the cut to four before comparing.
        QCOMPARE(groups(m_model).mid(0, 4), before);
        QCOMPARE(m_model->index(4, 0).data(AnnotsModel::IsVisibleRole).toBool(), false);
        QCOMPARE(m_proxy.rowCount(), 3);
    }

    // Operations on several pages reach the groups as one rearrangement of the pages model's rows,
    // not a notice per page: the groups follow them, through undo and redo, hidden pages included.
    void followsPagesInBatch_data()
    {
        // Entry i of "order" is the earlier row whose annotations are expected at row i
        // afterwards, and "visible" tells whether that row still shows.
        QTest::addColumn<QString>("op");
        QTest::addColumn<QList<int>>("order");
        QTest::addColumn<QList<bool>>("visible");
        // Rows by their row before; the document's fourth page has no annotations.
        QTest::newRow("move 1, 2 to 0") << "move" << QList<int>{1, 2, 0, 3} << QList<bool>{true, true, true, true};
        // Removed pages gather at the end with the later one first: taking row 2 to the end gives
        // 0, 1, 3, 2, then taking row 0 gives 1, 3, 2, 0.
        QTest::newRow("remove 0, 2") << "remove" << QList<int>{1, 3, 2, 0} << QList<bool>{true, true, false, false};
        // Rows 0 and 2 occur twice, once as the copies in front and once as the originals behind
        // them.
        QTest::newRow("copy 0, 2 to 0") << "copy" << QList<int>{0, 2, 0, 1, 2, 3}
                                        << QList<bool>{true, true, true, true, true, true};
    }
    void followsPagesInBatch()
    {
        QFETCH(QString, op);
        QFETCH(QList<int>, order);
        QFETCH(QList<bool>, visible);
        PagesModel* pages = m_doc->pagesModel();
        // No slice comes due, however slow the run: each yield mid-batch ends a layout change of its own.
        std::function<qint64()>& clock = PagesModel::Private::get(pages)->batchClock;
        clock = [] { return qint64(0); };
        // A failed QVERIFY or QCOMPARE returns from the test at once; the guard clears the clock
        // on that way out too, so the fixed time does not leak into later tests.
        const auto restoreClock = qScopeGuard([&clock] { clock = nullptr; });
        // Leaves out the "Page N" label, which changes with the row, and keeps what follows the
        // first colon. Contents can then be matched by their earlier row.
        const auto contents = [this] {
            QStringList out;
            for (const QString& group : groups(m_model))
                out << group.section(QLatin1Char(':'), 1);
            return out;
        };
        // A page hidden by an earlier test may wait behind them until the next push deletes it.
        const QStringList before = contents().mid(0, 4);
        QCOMPARE(before.size(), 4);
        QSignalSpy moved(pages, &QAbstractItemModel::rowsMoved);
        QSignalSpy inserted(pages, &QAbstractItemModel::rowsInserted);
        QSignalSpy layouts(pages, &QAbstractItemModel::layoutChanged);
        const auto expect = [&] {
            const QStringList now = contents();
            for (int row = 0; row < order.size(); ++row) {
                // value() gives an empty string for a row that does not exist instead of
                // asserting, so a missing group with annotations shows up as a plain mismatch.
                QCOMPARE(now.value(row), before.value(order.at(row)));
                QCOMPARE(m_model->index(row, 0).data(AnnotsModel::IsVisibleRole).toBool(), visible.at(row));
            }
        };
        if (op == QLatin1String("move"))
            QVERIFY(pages->movePages(0, {1, 2}));
        else if (op == QLatin1String("remove"))
            QVERIFY(pages->removePages({0, 2}));
        else
            QVERIFY(pages->copyPages(0, {0, 2}));
        expect();
        m_doc->qUndoStack()->undo();
        // Cut to four because undone copies may still wait, hidden, behind the original pages.
        QCOMPARE(contents().mid(0, 4), before);
        for (int row = 0; row < 4; ++row)
            QVERIFY(m_model->index(row, 0).data(AnnotsModel::IsVisibleRole).toBool());
        m_doc->qUndoStack()->redo();
        expect();
        m_doc->qUndoStack()->undo();
        QCOMPARE(contents().mid(0, 4), before);
        QCOMPARE(moved.size(), 0);
        QCOMPARE(inserted.size(), 0);
        // One layout change for each of the four steps: the operation, undo, redo, undo. With no
        // move or insertion signals beside them, this proves that several pages travel as one
        // notice.
        QCOMPARE(layouts.size(), 4);
    }

    // The command notices: an insertion goes to the end of its group, a removal takes the row out,
    // and annotations the model does not hold change nothing.
    void commandNotices()
    {
        SX::PDF::IAnnots* annots = m_doc->sxAnnots(1);
        QVERIFY(annots);
        // Taken before the insertion, so the later counts can be checked against it.
        const int before = m_model->rowCount(m_model->index(1, 0));
        SX::ObjPtr<SX::PDF::IAnnot> added(annots->Insert(SX::PDF::annot_type_square, 0));
        QVERIFY(added);
        // Set before the notice, so the text is already there when the model takes in the
        // annotation.
        added->set_Description(L"added");
        QSignalSpy changed(m_model, &QAbstractItemModel::dataChanged);
        // The test calls the model's handler itself, standing in for the command that would report
        // the change.
        m_model->onIAnnotInserted(1, added);
        QCOMPARE(notes(m_model, m_model->index(1, 0)).last(), QStringLiteral("added"));
        QCOMPARE(m_model->rowCount(m_model->index(1, 0)), before + 1);

        // Drops whatever the insertion emitted, so the count below belongs to the modification
        // alone.
        changed.clear();
        m_model->onIAnnotModified(1, added);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.first().first().value<QModelIndex>().data(AnnotsModel::NoteRole).toString(),
                 QStringLiteral("added"));
        changed.clear();
        m_model->onIAnnotModified(0, added); // not on that page
        m_model->onIAnnotModified(9, added); // no such page
        QCOMPARE(changed.count(), 0);

        // A link is never listed, whatever the commands say.
        SX::ObjPtr<SX::PDF::IAnnot> link(annots->Insert(SX::PDF::annot_type_link, 0));
        m_model->onIAnnotInserted(1, link);
        QCOMPARE(m_model->rowCount(m_model->index(1, 0)), before + 1);

        // The engine loses the annotation before the model hears of it, so the model has to find
        // the row by the object it is handed, not by looking on the page.
        annots->Remove(added);
        m_model->onIAnnotRemoved(1, added);
        QCOMPARE(m_model->rowCount(m_model->index(1, 0)), before);
        QVERIFY(!notes(m_model, m_model->index(1, 0)).contains(QStringLiteral("added")));
        // Needs no notice, as the model has no row for the link. The page is back to its single
        // square for the tests that follow.
        annots->Remove(link);
    }

    // Pages the load's check found without markup are passed over unread; the rows are those the
    // engine lists, whichever page is asked first, and those a full read gives.
    void readAheadPassesOverPagesWithoutMarkup()
    {
        const QByteArray link = "/Type /Annot /Subtype /Link /Rect [40 10 60 30] /A << /S /URI /URI (https://x.org/) >>";
        QList<PdfBuild::Page> pages;
        QStringList expected;
        for (int i = 0; i < 60; ++i) {
            PdfBuild::Page p;
            p.content = "BT /F1 12 Tf 20 350 Td (page " + QByteArray::number(i) + ") Tj ET";
            QStringList listed;
            // Every third page, from the second on, gets a link, which is an annotation but not
            // one that is listed.
            if (i % 3 == 1)
                p.annots << link;
            // Markup falls on pages 2, 9, 16 and so on to 58, plus 59, so the last page has some
            // too. Page 16 has both a link and a square.
            if (i % 7 == 2 || i == 59) {
                // One square on even pages and two on odd ones: page 9 gets p9n0 and p9n1,
                // expected as "Page 10: p9n0,p9n1".
                for (int k = 0; k <= i % 2; ++k) {
                    const QByteArray note = "p" + QByteArray::number(i) + "n" + QByteArray::number(k);
                    p.annots << "/Type /Annot /Subtype /Square /Rect [10 10 50 50] /Contents (" + note + ")";
                    listed << QString::fromLatin1(note);
                }
            }
            pages << p;
            expected << QStringLiteral("Page %1: ").arg(i + 1) + listed.join(QLatin1Char(','));
        }
        const QString path = m_app.newFolder(QStringLiteral("readahead")) + QStringLiteral("/sparse.pdf");
        QVERIFY(PdfBuild::write(path, PdfBuild::document(pages)));
        DocWrapper doc(path, nullptr);
        QVERIFY(doc.isValid());
        auto* model = qobject_cast<AnnotsModel*>(doc.annotsModel());
        QVERIFY(model);
        QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // The check told the engine, so the read ahead took the short way for those pages.
        SX::PDF::IPages* sxPages = doc.sxPdfDocument()->get_Pages();
        // Page 0 has no annotations and page 2 has one square, so each answer of the flag is seen
        // once.
        QVERIFY(sxPages->get_MarkupFree(0));
        QVERIFY(!sxPages->get_MarkupFree(2));
        QCOMPARE(model->rowCount(), pages.size());
        // Asks from the last page back to the first, and groups() then asks from the front; both
        // must give the same rows.
        for (int row = pages.size() - 1; row >= 0; --row) {
            const QModelIndex group = model->index(row, 0);
            QCOMPARE(group.data().toString() + ": " + notes(model, group).join(QLatin1Char(',')), expected.at(row));
        }
        QCOMPARE(groups(model), expected);
        // Makes the model read everything anew, so rows found by the first reading are compared
        // with those of a second.
        model->onPagesModelReset();
        QCOMPARE(groups(model), expected);
    }

    // A reset of the pages model reads the document again.
    void resetReloads()
    {
        // Compares every row of the source model, any hidden pages at its end included.
        const QStringList before = groups(m_model);
        QSignalSpy resets(m_model, &QAbstractItemModel::modelReset);
        m_model->onPagesModelReset();
        // The reload must reach views as one model reset, not as several.
        QCOMPARE(resets.count(), 1);
        QCOMPARE(groups(m_model), before);
    }
};

APPFIXTURE_MAIN(TestAnnotsModel)
#include "tst_annotsmodel.moc"
