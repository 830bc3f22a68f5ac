// The bookmarks model over a document's outline: reading (also an outline that loops), moves by drag
// and drop kept in the saved file, destinations taken from the viewer on plain, rotated and cropped
// pages, renaming, numbering of new bookmarks, and engine refusals that must leave the views right.

#include "core/docwrapper.h"
#include "core/models/bookmarksmodel.h"
#include "core/viewerhostwidget.h"
#include "shared/mimedataparser.h"
#include "sx/sxconvert.h"
#include "sx/sxptr.h"

#include "appfixture.h"
#include "pdfbuild.h"

#include <sx/sxenums.h>
#include <sx/sxpdf.h>
#include <sx/sxviewer.h>

#include <QAbstractItemModelTester>
#include <QMimeData>
#include <QPageLayout>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

using PdfBuild::ref;
using Item = SX::PDF::IOutlineItem;

// Four pages of 300 x 400: page 0 plain, page 1 turned by 90 degrees, page 2 cropped to
// [50 60 250 360], page 3 plain (so that the view can scroll to the top of page 2). The outline A, B (B1, B2), C, D; C has no destination, B1 a named one. With loop,
// D's next is A again and B1's first child is B.
QByteArray outlineDocument(bool loop = false)
{
    PdfBuild::Builder b;
    const int catalog = b.reserve();
    const int tree = b.reserve();
    const int content = b.addStream(QByteArray(), "0 0 1 rg 10 10 50 50 re f");
    const QList<QByteArray> extras = {"", " /Rotate 90", " /CropBox [50 60 250 360]", ""};
    QList<int> pages;
    for (const QByteArray& extra : extras)
        pages.append(b.add("<< /Type /Page /Parent " + ref(tree) + " /MediaBox [0 0 300 400] /Contents " +
                           ref(content) + extra + " >>"));
    b.set(tree, "<< /Type /Pages /Kids [" + ref(pages[0]) + " " + ref(pages[1]) + " " + ref(pages[2]) + " " +
                    ref(pages[3]) + "] /Count 4 >>");
    const int outlines = b.reserve();
    const int a = b.reserve(), bb = b.reserve(), b1 = b.reserve(), b2 = b.reserve(), c = b.reserve(), d = b.reserve();
    b.set(outlines, "<< /Type /Outlines /First " + ref(a) + " /Last " + ref(d) + " /Count 6 >>");
    b.set(a, "<< /Title (A) /Parent " + ref(outlines) + " /Next " + ref(bb) + " /Dest [" + ref(pages[0]) +
                 " /XYZ 10 380 0] >>");
    b.set(bb, "<< /Title (B) /Parent " + ref(outlines) + " /Prev " + ref(a) + " /Next " + ref(c) + " /First " +
                  ref(b1) + " /Last " + ref(b2) + " /Count 2 /Dest [" + ref(pages[1]) + " /Fit] >>");
    b.set(b1, "<< /Title (B1) /Parent " + ref(bb) + " /Next " + ref(b2) + " /Dest (chap) " +
                  (loop ? "/First " + ref(bb) + " /Last " + ref(bb) + " /Count 1 " : QByteArray()) + ">>");
    b.set(b2, "<< /Title (B2) /Parent " + ref(bb) + " /Prev " + ref(b1) + " >>");
    b.set(c, "<< /Title (C) /Parent " + ref(outlines) + " /Prev " + ref(bb) + " /Next " + ref(d) + " >>");
    b.set(d, "<< /Title (D) /Parent " + ref(outlines) + " /Prev " + ref(c) + " " +
                 (loop ? "/Next " + ref(a) + " " : QByteArray()) + "/A << /S /GoTo /D [" + ref(pages[2]) +
                 " /FitH 150] >> >>");
    b.set(catalog, "<< /Type /Catalog /Pages " + ref(tree) + " /Outlines " + ref(outlines) +
                       " /Dests << /chap [" + ref(pages[1]) + " /Fit] >> >>");
    return b.build(catalog);
}

// The outline as "title" lines with one dot per level, read from the engine.
QStringList engineTree(Item* root)
{
    QStringList out;
    std::function<void(Item*, int)> walk = [&](Item* parent, int depth) {
        SX::ObjPtr<Item> child(parent->get_FirstChild());
        while (child && out.size() < 100) {
            out << QString(depth, '.') + SX::toQString(child->get_Title());
            walk(child, depth + 1);
            child = parent->GetNextChild(child);
        }
    };
    walk(root, 0);
    return out;
}

// The same from the model.
QStringList modelTree(const QAbstractItemModel* model)
{
    QStringList out;
    std::function<void(const QModelIndex&, int)> walk = [&](const QModelIndex& parent, int depth) {
        for (int row = 0; row < model->rowCount(parent) && out.size() < 100; ++row) {
            const QModelIndex index = model->index(row, 0, parent);
            out << QString(depth, '.') + index.data().toString();
            walk(index, depth + 1);
        }
    };
    walk(QModelIndex(), 0);
    return out;
}

// The engine item of the model row (not owned: the model keeps it).
Item* engineItemOf(DocWrapper* doc, const QString& title)
{
    SX::ObjPtr<Item> root(doc->sxPdfDocument()->get_OutlineRoot());
    std::function<Item*(Item*)> walk = [&](Item* parent) -> Item* {
        for (SX::ObjPtr<Item> child(parent->get_FirstChild()); child; child = parent->GetNextChild(child)) {
            if (SX::toQString(child->get_Title()) == title)
                return child.get();
            if (Item* found = walk(child))
                return found;
        }
        return nullptr;
    };
    return walk(root);
}

const QStringList Original = {"A", "B", ".B1", ".B2", "C", "D"};

} // namespace

class TestBookmarksModel : public QObject {
    Q_OBJECT

    AppFixture::Fixture m_app;
    QTemporaryDir m_dir;
    int m_files = 0;

    // A fresh document over the fixture, its viewer shown.
    std::unique_ptr<DocWrapper> open(bool loop = false)
    {
        const QString path = m_dir.filePath(QStringLiteral("outline%1.pdf").arg(++m_files));
        if (!PdfBuild::write(path, outlineDocument(loop)))
            return nullptr;
        std::unique_ptr<DocWrapper> doc(new DocWrapper(path, nullptr));
        if (!doc->isValid())
            return nullptr;
        // Wide enough for the host's side margins to leave room for a page.
        doc->viewerHostWidget()->resize(1400, 500);
        doc->viewerHostWidget()->show();
        QCoreApplication::processEvents();
        return doc;
    }

    QStringList reopened(DocWrapper* doc)
    {
        const QString path = m_dir.filePath(QStringLiteral("saved%1.pdf").arg(++m_files));
        if (doc->saveAs(path) != DocWrapper::SaveResult::Saved)
            return {QStringLiteral("not saved")};
        SX::ObjPtr<SX::PDF::IDocument> copy(AppFixture::Fixture::openFile(path));
        if (!copy)
            return {QStringLiteral("not reopened")};
        SX::ObjPtr<Item> root(copy->get_OutlineRoot());
        return engineTree(root);
    }

private slots:
    void initTestCase() { QVERIFY2(m_app.start(), qPrintable(m_app.error())); }
    void cleanupTestCase() { m_app.stop(); }

    void readsTheOutline()
    {
        auto doc = open();
        QVERIFY(doc);
        BookmarksModel* model = doc->bookmarksModel();
        QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(modelTree(model), Original);
        QCOMPARE(model->columnCount(), 7);
        QCOMPARE(model->headerData(6, Qt::Horizontal).toString(), QStringLiteral("Offsets"));
        QVERIFY(!model->headerData(0, Qt::Vertical).isValid());

        const QModelIndex a = model->index(0, 0);
        auto column = [&](const QModelIndex& row, int c) { return row.sibling(row.row(), c).data(); };
        QCOMPARE(column(a, BookmarksModel::LocalPageIndex).toInt(), 0);
        QCOMPARE(column(a, BookmarksModel::DestDisplay).toString(), QStringLiteral("XYZ"));
        QCOMPARE(column(a, BookmarksModel::Offsets).toString(), QStringLiteral("l:10 t:380 r:-1 b:-1 f:0x0006"));
        const QModelIndex b1 = model->index(0, 0, model->index(1, 0));
        QCOMPARE(column(b1, BookmarksModel::NamedDest).toString(), QStringLiteral("chap"));
        QCOMPARE(column(b1, BookmarksModel::LocalPageIndex).toInt(), 1);
        QCOMPARE(column(b1, BookmarksModel::DestDisplay).toString(), QStringLiteral("FitP"));
        const QModelIndex c = model->index(2, 0);
        QCOMPARE(column(c, BookmarksModel::DestDisplay).toString(), QStringLiteral("-"));
        QCOMPARE(column(c, BookmarksModel::DestZoom).toDouble(), -1.0);
        QCOMPARE(column(c, BookmarksModel::LocalPageIndex).toInt(), -1);
        QCOMPARE(column(model->index(3, 0), BookmarksModel::LocalPageIndex).toInt(), 2);

        // Identifiers are unique and found again, case aside; anything else finds nothing.
        const QString id = a.data(BookmarksModel::IdRole).toString();
        QVERIFY(!id.isEmpty());
        QCOMPARE(model->indexById(id), a);
        QCOMPARE(model->indexById(id.toUpper()), a);
        QCOMPARE(model->indexById(b1.data(BookmarksModel::IdRole).toString()), b1);
        QVERIFY(!model->indexById(QString()).isValid());
        QVERIFY(!model->indexById(QStringLiteral("{nothing}")).isValid());
        QVERIFY(model->flags(a) & Qt::ItemIsDragEnabled);
        QCOMPARE(model->flags(QModelIndex()), Qt::ItemFlags(Qt::ItemIsDropEnabled));

        // A click shows the destination, a named one too.
        SX::Viewer::ICanvas* canvas = doc->sxViewer()->get_Canvas();
        model->navigate(b1);
        QCOMPARE(int(canvas->get_CurrentPage()), 1);
        model->navigate(a);
        QCOMPARE(int(canvas->get_CurrentPage()), 0);
    }

    // The first bookmark of a document without outline makes the outline; it is kept on saving.
    void blankDocument()
    {
        std::unique_ptr<DocWrapper> doc(
            new DocWrapper(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()), 2, nullptr));
        QVERIFY(doc->isValid());
        doc->viewerHostWidget()->resize(1400, 500);
        doc->viewerHostWidget()->show();
        QCoreApplication::processEvents();
        BookmarksModel* model = doc->bookmarksModel();
        QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(model->rowCount(), 0);
        const QModelIndex first = model->insertBookmarkAfter(QModelIndex());
        QCOMPARE(first.data().toString(), QStringLiteral("New bookmark 1"));
        QCOMPARE(first.sibling(0, BookmarksModel::LocalPageIndex).data().toInt(), 0);
        QCOMPARE(reopened(doc.get()), QStringList{"New bookmark 1"});
    }

    // Dropped rows land where the engine put them, in the model, the engine and the saved file.
    void moves_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<bool>("moved");
        QTest::addColumn<QStringList>("order");
        QTest::newRow("A to row 3") << 0 << 3 << true << QStringList{"B", ".B1", ".B2", "C", "A", "D"};
        QTest::newRow("D to row 0") << 3 << 0 << true << QStringList{"D", "A", "B", ".B1", ".B2", "C"};
        QTest::newRow("B below the last row") << 1 << -1 << true << QStringList{"A", "C", "D", "B", ".B1", ".B2"};
        QTest::newRow("C to row 1") << 2 << 1 << true << QStringList{"A", "C", "B", ".B1", ".B2", "D"};
        QTest::newRow("onto its own place") << 1 << 1 << false << Original;
        QTest::newRow("just below itself") << 1 << 2 << false << Original;
    }
    void moves()
    {
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(bool, moved);
        QFETCH(QStringList, order);
        auto doc = open();
        QVERIFY(doc);
        BookmarksModel* model = doc->bookmarksModel();
        QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy announced(model, &QAbstractItemModel::rowsMoved);

        std::unique_ptr<QMimeData> data(model->mimeData({model->index(from, 0)}));
        QVERIFY(data);
        QVERIFY(model->canDropMimeData(data.get(), Qt::MoveAction, to, 0, QModelIndex()));
        QVERIFY(model->dropMimeData(data.get(), Qt::MoveAction, to, 0, QModelIndex()));

        QCOMPARE(announced.count(), moved ? 1 : 0);
        QCOMPARE(modelTree(model), order);
        SX::ObjPtr<Item> root(doc->sxPdfDocument()->get_OutlineRoot());
        QCOMPARE(engineTree(root), order);
        QCOMPARE(reopened(doc.get()), order);
    }

    void dropsIntoOtherParents()
    {
        auto doc = open();
        QVERIFY(doc);
        BookmarksModel* model = doc->bookmarksModel();
        QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        const QModelIndex b = model->index(1, 0);
        auto drop = [&](const QModelIndex& dragged, int row, const QModelIndex& parent) {
            std::unique_ptr<QMimeData> data(model->mimeData({dragged}));
            return data && model->dropMimeData(data.get(), Qt::MoveAction, row, 0, parent);
        };
        // Into its own subtree: nothing moves.
        QVERIFY(drop(b, 0, model->index(0, 0, b)));
        QVERIFY(drop(b, 0, b));
        QCOMPARE(modelTree(model), Original);
        // Below the last child of B, then to the top level again.
        QVERIFY(drop(model->index(3, 0), -1, b));
        QCOMPARE(modelTree(model), (QStringList{"A", "B", ".B1", ".B2", ".D", "C"}));
        QVERIFY(drop(model->index(0, 0, b), 0, QModelIndex()));
        const QStringList expected{"B1", "A", "B", ".B2", ".D", "C"};
        QCOMPARE(modelTree(model), expected);
        SX::ObjPtr<Item> root(doc->sxPdfDocument()->get_OutlineRoot());
        QCOMPARE(engineTree(root), expected);

        // Only single rows of this model are dragged or dropped.
        QVERIFY(!model->mimeData({model->index(0, 0), model->index(1, 0)}));
        std::unique_ptr<QMimeData> foreign(MimeDataParser::encodeBookmarkItem(QStringLiteral("{unknown}")));
        QVERIFY(!model->canDropMimeData(foreign.get(), Qt::MoveAction, 0, 0, QModelIndex()));
        std::unique_ptr<QMimeData> own(model->mimeData({model->index(0, 0)}));
        QVERIFY(!model->canDropMimeData(own.get(), Qt::CopyAction, 0, 0, QModelIndex()));
        QVERIFY(!model->moveRows(QModelIndex(), 0, 2, QModelIndex(), 4));
    }

    // The new destination is what the viewer shows: the fit mode gives the type, the top left corner
    // of the view on the first visible page gives left and top in the page's PDF space.
    void destinations_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("fit");
        QTest::addColumn<double>("zoom");
        QTest::addColumn<QPointF>("viewTop"); // the page point at the view's top left, page space
        QTest::addColumn<QString>("type");
        QTest::addColumn<double>("left");     // -1: not written
        QTest::addColumn<double>("top");
        QTest::addColumn<double>("destZoom");

        const int none = SX::fit_none;
        QTest::newRow("fit width") << 0 << int(SX::fit_width) << 0.0 << QPointF(0, 100) << "FitH" << -1.0 << 300.0 << 0.0;
        QTest::newRow("150 %") << 0 << none << 1.5 << QPointF(0, 100) << "XYZ" << 0.0 << 300.0 << 1.5;
        QTest::newRow("400 % scrolled right") << 0 << none << 4.0 << QPointF(30, 100) << "XYZ" << 30.0 << 300.0 << 4.0;
        QTest::newRow("fit page") << 0 << int(SX::fit_page) << 0.0 << QPointF(0, 0) << "FitP" << -1.0 << -1.0 << 0.0;
        // Turned by 90: the page's left edge is the PDF bottom edge, its top the PDF left edge.
        QTest::newRow("90 degrees, 400 %") << 1 << none << 4.0 << QPointF(30, 100) << "XYZ" << 100.0 << 30.0 << 4.0;
        QTest::newRow("90 degrees, fit width") << 1 << int(SX::fit_width) << 0.0 << QPointF(0, 100) << "FitH" << -1.0
                                               << 0.0 << 0.0;
        // The crop box starts at 50, 60.
        QTest::newRow("cropped, fit width") << 2 << int(SX::fit_width) << 0.0 << QPointF(0, 100) << "FitH" << -1.0
                                            << 260.0 << 0.0;
        QTest::newRow("cropped, 400 %") << 2 << none << 4.0 << QPointF(30, 100) << "XYZ" << 80.0 << 260.0 << 4.0;
        QTest::newRow("cropped, 150 %") << 2 << none << 1.5 << QPointF(0, 100) << "XYZ" << 50.0 << 260.0 << 1.5;
        QTest::newRow("fit height") << 0 << int(SX::fit_height) << 0.0 << QPointF(0, 0) << "FitV" << 0.0 << -1.0 << 0.0;
    }
    void destinations()
    {
        QFETCH(int, page);
        QFETCH(int, fit);
        QFETCH(double, zoom);
        QFETCH(QPointF, viewTop);
        QFETCH(QString, type);
        QFETCH(double, left);
        QFETCH(double, top);
        QFETCH(double, destZoom);
        auto doc = open();
        QVERIFY(doc);
        SX::Viewer::ICanvas* canvas = doc->sxViewer()->get_Canvas();
        canvas->set_FitMode(fit);
        if (fit == SX::fit_none)
            canvas->set_Zoom(zoom);
        QCoreApplication::processEvents();
        SX::sx_point at{viewTop.x(), viewTop.y()};
        canvas->PageToCanvas(unsigned(page), &at);
        // The point goes to the host's top left corner, which lies inside the engine's window.
        const QPoint corner = doc->viewerHostWidget()->mapToSxViewer(QPoint(0, 0));
        canvas->set_HorzOffset(int(std::floor(at.x)) - corner.x());
        canvas->set_VertOffset(int(std::floor(at.y)) - corner.y());
        QCoreApplication::processEvents();
        if (viewTop.x() > 0)
            QCOMPARE(canvas->get_HorzOffset(), int(std::floor(at.x)) - corner.x());
        if (viewTop.y() > 0)
            QCOMPARE(canvas->get_VertOffset(), int(std::floor(at.y)) - corner.y());
        QCOMPARE(canvas->get_FirstVisiblePage(), page);

        BookmarksModel* model = doc->bookmarksModel();
        QVERIFY(!doc->isModified());
        QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
        // C has no destination of its own yet.
        const QModelIndex c = model->index(2, 0);
        QVERIFY(model->updateBookmarkDestination(c));
        QCOMPARE(changed.count(), 1);
        QVERIFY(doc->isModified());
        QCOMPARE(c.sibling(2, BookmarksModel::DestDisplay).data().toString(), type);
        QCOMPARE(c.sibling(2, BookmarksModel::LocalPageIndex).data().toInt(), page);

        SX::ObjPtr<SX::PDF::IDest> dest(engineItemOf(doc.get(), QStringLiteral("C"))->get_Dest());
        QVERIFY(dest);
        double l = 0, t = 0, r = 0, b = 0;
        unsigned unset = 0;
        dest->GetOffsets(&l, &t, &r, &b, &unset);
        QVERIFY2(std::abs(l - left) <= 2.0, qPrintable(QString::number(l)));
        QVERIFY2(std::abs(t - top) <= 2.0, qPrintable(QString::number(t)));
        QCOMPARE(r, -1.0);
        QCOMPARE(b, -1.0);
        QCOMPARE(dest->get_Zoom(), destZoom);
    }

    // Bookmarks are numbered over the model's life, wherever they go; a new one points at the view.
    void newBookmarks()
    {
        auto doc = open();
        QVERIFY(doc);
        BookmarksModel* model = doc->bookmarksModel();
        QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        doc->sxViewer()->get_Canvas()->set_FitMode(SX::fit_width);
        const QModelIndex first = model->insertBookmarkAfter(QModelIndex());
        QCOMPARE(first, model->index(0, 0));
        const QModelIndex child = model->insertChildBookmark(model->index(2, 0)); // B
        QCOMPARE(child.row(), 0);
        const QModelIndex after = model->insertBookmarkAfter(model->index(1, 0, model->index(2, 0))); // after B1
        QCOMPARE(after.row(), 2);
        QVERIFY(!model->insertChildBookmark(QModelIndex()).isValid());
        const QStringList expected{"New bookmark 1", "A", "B", ".New bookmark 2", ".B1", ".New bookmark 3", ".B2",
                                   "C", "D"};
        QCOMPARE(modelTree(model), expected);
        SX::ObjPtr<Item> root(doc->sxPdfDocument()->get_OutlineRoot());
        QCOMPARE(engineTree(root), expected);
        QCOMPARE(first.sibling(0, BookmarksModel::DestDisplay).data().toString(), QStringLiteral("FitH"));
        QVERIFY(doc->isModified());

        model->removeBookmark(model->index(2, 0)); // B with its children
        QCOMPARE(modelTree(model), (QStringList{"New bookmark 1", "A", "C", "D"}));
        QCOMPARE(model->insertBookmarkAfter(model->index(3, 0)).data().toString(), QStringLiteral("New bookmark 4"));
        QCOMPARE(reopened(doc.get()), (QStringList{"New bookmark 1", "A", "C", "D", "New bookmark 4"}));
    }

    void rename_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("engineCall");
        QTest::newRow("new title, trimmed") << "  Chapter one \t" << true << "Chapter one" << true;
        QTest::newRow("blanks only") << " \t " << false << "A" << false;
        QTest::newRow("empty") << "" << false << "A" << false;
        QTest::newRow("same title with blanks") << " A " << true << "A" << false;
    }
    void rename()
    {
        QFETCH(QString, value);
        QFETCH(bool, accepted);
        QFETCH(QString, title);
        QFETCH(bool, engineCall);
        auto doc = open();
        QVERIFY(doc);
        BookmarksModel* model = doc->bookmarksModel();
        QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
        const QModelIndex a = model->index(0, 0);
        QVERIFY(!model->setData(a, value, Qt::DisplayRole));
        QCOMPARE(model->setData(a, value, Qt::EditRole), accepted);
        QCOMPARE(changed.count(), accepted ? 1 : 0);
        QCOMPARE(a.data().toString(), title);
        QVERIFY(engineItemOf(doc.get(), title));
        // Every engine edit marks the document; one without engine call leaves it clean.
        QCOMPARE(doc->isModified(), engineCall);
    }

    // Reading stops at the repeated item. The engine refuses to edit such an outline: the model keeps
    // its rows and tells the views of nothing that did not happen.
    void loopedOutline()
    {
        auto doc = open(true);
        QVERIFY(doc);
        BookmarksModel* model = doc->bookmarksModel();
        QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(modelTree(model), Original);

        QSignalSpy removing(model, &QAbstractItemModel::rowsAboutToBeRemoved);
        QSignalSpy moving(model, &QAbstractItemModel::rowsAboutToBeMoved);
        QSignalSpy resetting(model, &QAbstractItemModel::modelAboutToBeReset);
        const QPersistentModelIndex a(model->index(0, 0));
        const QPersistentModelIndex b2(model->index(1, 0, model->index(1, 0)));
        QVERIFY(!model->removeRows(0, 2));
        model->removeBookmark(b2);
        QVERIFY(!model->moveRow(QModelIndex(), 0, QModelIndex(), 3));
        std::unique_ptr<QMimeData> data(model->mimeData({b2}));
        QVERIFY(model->dropMimeData(data.get(), Qt::MoveAction, 0, 0, QModelIndex()));
        QVERIFY(!model->setData(a, QStringLiteral("Renamed"), Qt::EditRole));
        QCOMPARE(removing.count(), 0);
        QCOMPARE(moving.count(), 0);
        QCOMPARE(resetting.count(), 0);
        QCOMPARE(modelTree(model), Original);
        QCOMPARE(a.row(), 0);
        QCOMPARE(b2.row(), 1);
        QCOMPARE(b2.data().toString(), QStringLiteral("B2"));

        // A bookmark the engine could not make is still a row, without title or destination.
        QVERIFY(model->insertRow(1));
        const QModelIndex failed = model->index(1, 0);
        QCOMPARE(failed.data().toString(), QString());
        QCOMPARE(failed.sibling(1, BookmarksModel::Offsets).data().toString(), QStringLiteral("-"));
        QVERIFY(!model->updateBookmarkDestination(failed));
        QVERIFY(!model->setData(failed, QStringLiteral("X"), Qt::EditRole));
        QVERIFY(!model->insertRow(0, failed));
        model->removeBookmark(failed);
        QCOMPARE(modelTree(model), Original);
    }
};

APPFIXTURE_MAIN(TestBookmarksModel)
#include "tst_bookmarksmodel.moc"
