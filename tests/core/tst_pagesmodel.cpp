#include "core/docwrapper.h"
#include "core/docwrapper_p.h"
#include "core/models/pagesmodel.h"
#include "core/models/pagesmodel_p.h"
#include "core/renderlock.h"
#include "core/thumbnail.h"
#include "core/undocommands/pagecommands.h"
#include "core/progressview.h"
#include "core/undostack.h"
#include "shared/mimedataparser.h"
#include "sx/sxconvert.h"

#include "../support/undoharness.h"
#include "../sx/sxfakes.h"
#include "appfixture.h"

#include <sx/sxpdf.h>
#include <sx/sxviewer.h>

#include <QMimeData>
#include <QPageLayout>
#include <QPageSize>
#include <QSignalSpy>
#include <QThread>
#include <QTimer>
#include <QTranslator>
#include <QtTest>

#include <algorithm>
#include <memory>

namespace {

using Pages = QList<unsigned>;

const QString Mark = QStringLiteral("WynDeletedPage");

QPageLayout a4()
{
    return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF());
}

SX::PDF::IPages* enginePages(DocWrapper* doc)
{
    return doc->sxPdfDocument()->get_Pages();
}

// The page tags in engine order: each page of a test document is tagged with its first index.
QStringList tags(DocWrapper* doc)
{
    QStringList out;
    SX::PDF::IPages* pages = enginePages(doc);
    for (unsigned i = 0; i < pages->get_Count(); ++i)
        out << SX::toQString(SX::ObjPtr<SX::PDF::IPage>(pages->Item(i))->get_Tag());
    return out;
}

// The tags of the pages the views show, through the proxy model.
QStringList shownTags(DocWrapper* doc)
{
    const QStringList all = tags(doc);
    QStringList out;
    QAbstractItemModel* proxy = doc->pagesProxyModel();
    for (int row = 0; row < proxy->rowCount(); ++row) {
        const int source = doc->pagesProxyModel()->mapToSource(proxy->index(row, 0)).row();
        out << all.value(source, QStringLiteral("?"));
    }
    return out;
}

// The document without the pages that are only hidden: what the user sees and what a save writes.
QString shownDump(SX::PDF::IDocument* doc)
{
    QString out;
    SX::PDF::IPages* pages = doc->get_Pages();
    unsigned shown = 0;
    for (unsigned i = 0; i < pages->get_Count(); ++i) {
        SX::ObjPtr<SX::PDF::IPage> page(pages->Item(i));
        if (SX::toQString(page->get_Tag()).startsWith(Mark))
            continue;
        out += UndoHarness::dumpPage(page, shown++);
    }
    return QStringLiteral("Pages: %1\n").arg(shown) + out;
}

QStringList numbers(std::initializer_list<int> list)
{
    QStringList out;
    for (int n : list)
        out << (n < 0 ? QString() : QString::number(n));
    return out;
}

// A progress dialog that records how a paced batch drives it.
class RecordingProgress final : public ProgressView {
public:
    bool visible = false;
    int starts = 0;
    int finishedWith = -1;
    bool cancelEnabled = true;
    int maximumValue = 0;
    int currentValue = 0;
    void reset() override {}
    void threadSafeSetWindowTitle(const QString&) override {}
    void setCancelButtonText(const QString&) override {}
    void setCancelButtonEnabled(bool canCancel) override { cancelEnabled = cancelEnabled && canCancel; }
    void setMessage(const QString&) override {}
    void setRange(int, int max) override { maximumValue = max; }
    void setMaximum(int max) override { maximumValue = max; }
    void setValue(int val) override { currentValue = val; }
    int maximum() override { return maximumValue; }
    int value() override { return currentValue; }
    bool wasCanceled() override { return false; }
    bool threadSafeIsVisible() override { return visible; }
    void startProgress() override
    {
        ++starts;
        visible = true;
    }
    void finishProgress(int minVisibilityTime) override
    {
        finishedWith = minVisibilityTime;
        visible = false;
    }
};

// A page collection whose page lookups and inserts fail, over a real one.
class FailingPages final : public Fakes::Counted<SX::PDF::IPages> {
public:
    explicit FailingPages(SX::PDF::IPages* real) : real(real) {}
    unsigned get_Count() override { return real->get_Count(); }
    SX::PDF::IPage* Item(unsigned) override { fail(); }
    int IndexOf(SX::PDF::IPage*) override { fail(); }
    SX::PDF::IPage* Insert(unsigned) override { fail(); }
    void Remove(unsigned) override { fail(); }
    void Move(unsigned, unsigned) override { fail(); }
    SX::PDF::IPage* InsertCopy(SX::PDF::IPage*, unsigned, unsigned) override { fail(); }
    unsigned InsertFrom(SX::PDF::IDocument*, unsigned, unsigned, unsigned) override { fail(); }
    [[noreturn]] void fail() { throw static_cast<SX::IException*>(&error); }
    SX::PDF::IPages* real;
    Fakes::Exception error{7};
};

// Marks every text any context looks up, as a translation would change it.
class MarkingTranslator : public QTranslator {
public:
    bool isEmpty() const override { return false; }
    QString translate(const char*, const char* sourceText, const char*, int) const override
    {
        return QStringLiteral("[T]") + QString::fromUtf8(sourceText);
    }
};

// An engine viewer that records its relayouts and nothing else.
class RelayoutViewer final : public Fakes::Viewer {
public:
    void Relayout(unsigned page, unsigned flags) override { calls << QStringLiteral("%1,%2").arg(page).arg(flags); }
    QStringList calls;
};

} // namespace

// The pages model over the real engine: page operations as undo steps, hidden removed pages, drops,
// relayouts and thumbnails.
class TestPagesModel : public QObject {
    Q_OBJECT

private:
    AppFixture::Fixture m_app;

    // A blank A4 document of count pages tagged "0" .. "count - 1".
    static std::unique_ptr<DocWrapper> document(int count)
    {
        std::unique_ptr<DocWrapper> doc(new DocWrapper(a4(), count, nullptr));
        if (!doc->isValid())
            return nullptr;
        SX::PDF::IPages* pages = enginePages(doc.get());
        for (unsigned i = 0; i < pages->get_Count(); ++i)
            SX::ObjPtr<SX::PDF::IPage>(pages->Item(i))->set_Tag(QString::number(i).toStdWString().c_str());
        return doc;
    }

    // An operation of manyPages_data on every page of doc or its odd ones, undone and redone twice
    // by the harness; after: the pages shown after the operation.
    static UndoHarness::Result manyPagesRoundTrip(DocWrapper* doc, const QString& op, QStringList& after)
    {
        PagesModel* model = doc->pagesModel();
        Pages all;
        Pages odd;
        for (unsigned i = 0; i < unsigned(model->rowCount()); ++i) {
            all << i;
            if (i % 2)
                odd << i;
        }
        return UndoHarness::roundTrip(
            doc->sxPdfDocument(), doc->undoStack(),
            [&] {
                if (op == QLatin1String("rotate"))
                    QVERIFY(model->rotatePage90(all, true));
                else if (op == QLatin1String("remove"))
                    QVERIFY(model->removePages(all.mid(1)));
                else if (op == QLatin1String("copy"))
                    QVERIFY(model->copyPages(unsigned(all.size()), all));
                else
                    QVERIFY(model->movePages(0, odd));
                after = shownTags(doc);
            },
            [] {
                UndoHarness::Options o;
                o.dump = shownDump;
                return o;
            }());
    }

    static QMimeData* pagesPayload(DocWrapper* doc, const Pages& pages, const QString& uuid = QString())
    {
        PagesListMimeInfo info;
        info.docUuid = uuid.isNull() ? doc->uuid() : uuid;
        info.pages = pages;
        return MimeDataParser::encodePagesList(info);
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(m_app.start(), qPrintable(m_app.error()));
    }
    void cleanupTestCase() { m_app.stop(); }

    // Every operation is one undo step that the harness undoes and redoes twice; the shown pages
    // come out in the expected order and the viewer is sent where the moved pages stand.
    void operations_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("op");
        QTest::addColumn<Pages>("pages");
        QTest::addColumn<int>("target");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<int>("gotoPage");
        // Moves: destinations follow the pages already taken from before the target.
        QTest::newRow("move 1, 2 to 5 of 7") << 7 << "move" << Pages{1, 2} << 5 << numbers({0, 3, 4, 1, 2, 5, 6}) << 3;
        QTest::newRow("move 4 to 0") << 5 << "move" << Pages{4} << 0 << numbers({4, 0, 1, 2, 3}) << 0;
        QTest::newRow("move 0 to the end") << 4 << "move" << Pages{0} << 4 << numbers({1, 2, 3, 0}) << 3;
        QTest::newRow("move 5, 1 to 3, list order kept") << 7 << "move" << Pages{5, 1} << 3
                                                         << numbers({0, 2, 5, 1, 3, 4, 6}) << 2;
        QTest::newRow("move past the end appends") << 4 << "move" << Pages{1} << 40 << numbers({0, 2, 3, 1}) << 3;
        QTest::newRow("move drops pages out of range") << 4 << "move" << Pages{9, 0} << 2 << numbers({1, 0, 2, 3}) << 1;
        // Copies land at the target in the order of the list.
        QTest::newRow("copy 2, 5 to 0") << 7 << "copy" << Pages{2, 5} << 0 << numbers({2, 5, 0, 1, 2, 3, 4, 5, 6}) << -1;
        QTest::newRow("copy 0 to 3") << 4 << "copy" << Pages{0} << 3 << numbers({0, 1, 2, 0, 3}) << -1;
        QTest::newRow("copy 3, 1 to the end") << 4 << "copy" << Pages{3, 1} << 4 << numbers({0, 1, 2, 3, 3, 1}) << -1;
        // Removed pages leave the views; a removal of several pages is one step too.
        QTest::newRow("remove 2 of 5") << 5 << "remove" << Pages{2} << 0 << numbers({0, 1, 3, 4}) << -1;
        QTest::newRow("remove 1, 3 of 5") << 5 << "remove" << Pages{1, 3} << 0 << numbers({0, 2, 4}) << -1;
        QTest::newRow("remove 3, 0, 4 of 5") << 5 << "remove" << Pages{3, 0, 4} << 0 << numbers({1, 2}) << -1;
        // A blank page has no tag.
        QTest::newRow("insert at 1") << 3 << "insert" << Pages{} << 1 << numbers({0, -1, 1, 2}) << -1;
        QTest::newRow("insert past the end appends") << 2 << "insert" << Pages{} << 9 << numbers({0, 1, -1}) << -1;
        QTest::newRow("rotate 0, 2") << 3 << "rotate" << Pages{0, 2} << 0 << numbers({0, 1, 2}) << -1;
    }
    void operations()
    {
        QFETCH(int, count);
        QFETCH(QString, op);
        QFETCH(Pages, pages);
        QFETCH(int, target);
        QFETCH(QStringList, expected);
        QFETCH(int, gotoPage);
        std::unique_ptr<DocWrapper> doc = document(count);
        QVERIFY(doc);
        PagesModel* model = doc->pagesModel();
        PagesModel::Private* d = PagesModel::Private::get(model);
        QCOMPARE(model->rowCount(), count);
        const QStringList original = shownTags(doc.get());
        bool result = false;
        const UndoHarness::Result r = UndoHarness::roundTrip(
            doc->sxPdfDocument(), doc->undoStack(),
            [&] {
                if (op == QLatin1String("move"))
                    result = model->movePages(unsigned(target), pages);
                else if (op == QLatin1String("copy"))
                    result = model->copyPages(unsigned(target), pages);
                else if (op == QLatin1String("remove"))
                    result = model->removePages(pages);
                else if (op == QLatin1String("insert"))
                    result = model->insertPage(unsigned(target), a4());
                else
                    result = model->rotatePage90(pages, true);
            },
            [] {
                UndoHarness::Options o;
                o.dump = shownDump;
                return o;
            }());
        UNDO_VERIFY_ROUND_TRIP(r);
        QVERIFY(result);
        QCOMPARE(shownTags(doc.get()), expected);
        QCOMPARE(d->lastGotoPage, gotoPage < 0 ? uint(-1) : uint(gotoPage));
        // The rows follow the engine one for one, hidden pages included.
        QCOMPARE(unsigned(model->rowCount()), enginePages(doc.get())->get_Count());
        for (int row = 0; row < model->rowCount(); ++row) {
            const bool hidden = tags(doc.get()).at(row).startsWith(Mark);
            QCOMPARE(model->index(row).data(PagesModel::IsHiddenRole).toBool(), hidden);
            QCOMPARE(model->testPageFlag(unsigned(row), PagesModel::IsHidden), hidden);
        }
        doc->undoStack()->undo();
        QCOMPARE(shownTags(doc.get()), original);
    }

    // An operation on many pages and its undo and redo each reach the views as one layout change:
    // the engine's dump round-trips, the proxy shows the expected pages and a held index stays on
    // its page.
    void manyPages_data()
    {
        QTest::addColumn<QString>("op");
        QTest::addColumn<int>("shown");
        QTest::newRow("rotate all") << "rotate" << 60;
        QTest::newRow("remove all but 0") << "remove" << 1;
        QTest::newRow("copy all to the end") << "copy" << 120;
        QTest::newRow("move all odd to 0") << "move" << 60;
    }
    void manyPages()
    {
        QFETCH(QString, op);
        QFETCH(int, shown);
        const int count = 60;
        std::unique_ptr<DocWrapper> doc = document(count);
        QVERIFY(doc);
        PagesModel* model = doc->pagesModel();
        QSortFilterProxyModel* proxy = doc->pagesProxyModel();
        // Page "0" is shown after every operation: the held index stays with it.
        const QPersistentModelIndex held(proxy->index(0, 0));
        QSignalSpy moved(model, &QAbstractItemModel::rowsMoved);
        QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);
        QSignalSpy layouts(model, &QAbstractItemModel::layoutChanged);
        QStringList after;
        const UndoHarness::Result r = manyPagesRoundTrip(doc.get(), op, after);
        UNDO_VERIFY_ROUND_TRIP(r);
        QCOMPARE(after.size(), shown);
        QCOMPARE(after.count(QStringLiteral("0")), op == QLatin1String("copy") ? 2 : 1);
        QCOMPARE(held.isValid() ? shownTags(doc.get()).value(held.row()) : QString(), QStringLiteral("0"));
        QCOMPARE(unsigned(model->rowCount()), enginePages(doc.get())->get_Count());
        QCOMPARE(moved.size(), 0);
        QCOMPARE(inserted.size(), 0);
        if (op != QLatin1String("rotate"))
            QVERIFY(layouts.size() >= 3);
    }

    // With a slice due after every page, an operation on many pages, its undo and its redo let the
    // event loop run after each page: what runs then finds the rows as the engine has them, the
    // shown pages included, a thumbnail asked for then renders only after the batch, the progress
    // shows without a working cancel button, and the operation stays one undo step.
    void manyPagesInSlices_data() { manyPages_data(); }
    void manyPagesInSlices()
    {
        QFETCH(QString, op);
        QFETCH(int, shown);
        const int count = 60; // as in manyPages_data
        std::unique_ptr<DocWrapper> doc = document(count);
        QVERIFY(doc);
        PagesModel* model = doc->pagesModel();
        PagesModel::Private* d = PagesModel::Private::get(model);
        QSortFilterProxyModel* proxy = doc->pagesProxyModel();
        qint64 now = 0;
        d->batchClock = [&now] { return now += 25; };
        RecordingProgress progress;
        ProgressView::setInstanceProvider([&progress]() -> ProgressView* { return &progress; });
        const int rendersBefore = d->rendersStarted;
        const QPersistentModelIndex held(model->index(0));
        int turns = 0;
        QString fault;
        QTimer probe;
        probe.setInterval(0);
        connect(&probe, &QTimer::timeout, this, [&] {
            if (!d->batchWork || !fault.isEmpty())
                return;
            ++turns;
            const QStringList engine = tags(doc.get());
            if (model->rowCount() != engine.size())
                fault = QStringLiteral("rows %1, engine pages %2").arg(model->rowCount()).arg(engine.size());
            for (int row = 0; row < model->rowCount() && fault.isEmpty(); ++row) {
                if (model->testPageFlag(unsigned(row), PagesModel::IsHidden) != engine.value(row).startsWith(Mark))
                    fault = QStringLiteral("hidden flag of row %1").arg(row);
            }
            if (fault.isEmpty() && engine.value(held.row()) != QLatin1String("0"))
                fault = QStringLiteral("the index held on page 0 is on row %1").arg(held.row());
            if (fault.isEmpty() && unsigned(proxy->rowCount()) != model->visiblePageCount())
                fault = QStringLiteral("proxy rows %1, shown pages %2").arg(proxy->rowCount()).arg(model->visiblePageCount());
            proxy->index(0, 0).data(PagesModel::ThumbnailRole);
            if (fault.isEmpty() && d->rendersStarted != rendersBefore)
                fault = QStringLiteral("a render started in the batch");
        });
        QSignalSpy thumbnails(model, &QAbstractItemModel::dataChanged);
        const int steps = doc->undoStack()->count();
        probe.start();
        QStringList after;
        const UndoHarness::Result r = manyPagesRoundTrip(doc.get(), op, after);
        probe.stop();
        ProgressView::setInstanceProvider(nullptr);
        d->batchClock = nullptr;
        UNDO_VERIFY_ROUND_TRIP(r);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        QCOMPARE(after.size(), shown);
        QCOMPARE(doc->undoStack()->count(), steps + 1);
        // The operation, two undos and two redos, each paced about once a page.
        QVERIFY2(turns >= 4 * (op == QLatin1String("move") ? count / 2 : count - 1), qPrintable(QString::number(turns)));
        QVERIFY(progress.starts >= 1);
        QVERIFY(!progress.cancelEnabled);
        QCOMPARE(progress.finishedWith, 1000);
        QVERIFY(!d->batchWork);
        const bool asked = std::any_of(thumbnails.begin(), thumbnails.end(), [](const QList<QVariant>& args) {
            return args.value(2).value<QVector<int>>().contains(PagesModel::ThumbnailRole);
        });
        QVERIFY(asked);
    }

    // A removed page waits hidden at the end, 0.1 x 0.1 pt and marked; undo gives it back its place,
    // both boxes and its tag; a page without a crop box gets only its media box back.
    void removeAndUndo()
    {
        std::unique_ptr<DocWrapper> doc = document(5);
        QVERIFY(doc);
        SX::PDF::IPages* pages = enginePages(doc.get());
        SX::ObjPtr<SX::PDF::IPage>(pages->Item(2))->SetCropBox(10, 20, 300, 400);
        PagesModel* model = doc->pagesModel();
        QSignalSpy visibility(model, &PagesModel::rowVisibilityChanged);
        QVERIFY(model->removePages({2}));
        QCOMPARE(doc->pagesProxyModel()->rowCount(), 4);
        QCOMPARE(model->rowCount(), 5);
        SX::ObjPtr<SX::PDF::IPage> hidden(pages->Item(4));
        QCOMPARE(SX::toQString(hidden->get_Tag()), Mark + QStringLiteral("2"));
        SX::sx_rect box{};
        hidden->get_MediaBox(&box);
        QVERIFY(qAbs(box.width - 0.1) < 1e-6 && qAbs(box.height - 0.1) < 1e-6);
        QCOMPARE(visibility.size(), 1);
        QCOMPARE(visibility.at(0), (QVariantList{4, false}));
        QCOMPARE(doc->undoStack()->text(0), QStringLiteral("Pages: Remove page 2"));

        // A second removal, then two undos: each page back at its recorded index.
        QVERIFY(model->removePages({0}));
        QCOMPARE(shownTags(doc.get()), numbers({1, 3, 4}));
        doc->undoStack()->undo();
        doc->undoStack()->undo();
        QCOMPARE(tags(doc.get()), numbers({0, 1, 2, 3, 4}));
        SX::ObjPtr<SX::PDF::IPage> back(pages->Item(2));
        back->get_CropBox(&box);
        QCOMPARE(SX::toQRectF(box), QRectF(10, 20, 300, 400));
        SX::ObjPtr<SX::PDF::IPage> first(pages->Item(0));
        first->get_CropBox(&box);
        QCOMPARE(SX::toQRectF(box), QRectF());
        first->get_MediaBox(&box);
        QCOMPARE(SX::toQRectF(box), QRectF(0, 0, 595, 842));
        QCOMPARE(visibility.last(), (QVariantList{2, true}));
    }

    // The mark goes in front once, and showing takes every occurrence of it out.
    void tagMark()
    {
        std::unique_ptr<DocWrapper> doc = document(3);
        QVERIFY(doc);
        SX::PDF::IPages* pages = enginePages(doc.get());
        SX::ObjPtr<SX::PDF::IPage>(pages->Item(1))->set_Tag((Mark + "x" + Mark).toStdWString().c_str());
        QVERIFY(doc->pagesModel()->removePages({1}));
        QCOMPARE(tags(doc.get()).last(), Mark + "x" + Mark);
        doc->undoStack()->undo();
        QCOMPARE(tags(doc.get()).at(1), QStringLiteral("x"));
    }

    // A command that goes while its page is hidden deletes the page for good; the rows follow.
    void destroyedCommandDeletesHiddenPage()
    {
        std::unique_ptr<DocWrapper> doc = document(4);
        QVERIFY(doc);
        PagesModel* model = doc->pagesModel();
        UndoStack* stack = doc->undoStack();
        // A removal in effect: gone when the history is cleared.
        QVERIFY(model->removePages({1}));
        stack->clear();
        QCOMPARE(tags(doc.get()), numbers({0, 2, 3}));
        QCOMPARE(model->rowCount(), 3);
        // An undone copy: gone when a new change drops it from the history; a redo before that
        // shows it again.
        QVERIFY(model->copyPages(3, {0}));
        stack->undo();
        stack->redo();
        QCOMPARE(tags(doc.get()), numbers({0, 2, 3, 0}));
        stack->undo();
        QVERIFY(model->rotatePage90({0}, true));
        QCOMPARE(tags(doc.get()), numbers({0, 2, 3}));
        QCOMPARE(model->rowCount(), 3);
        // An undone blank page likewise.
        QVERIFY(model->insertPage(0, a4()));
        stack->undo();
        QCOMPARE(model->rowCount(), 4);
        QVERIFY(model->rotatePage90({1}, false));
        QCOMPARE(tags(doc.get()), numbers({0, 2, 3}));
        QCOMPARE(doc->pagesProxyModel()->rowCount(), 3);
    }

    // A PDF needs a page: removing every shown page is refused and changes nothing.
    void removeEveryPageRefused_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<Pages>("first");
        QTest::addColumn<Pages>("second");
        QTest::newRow("the only page") << 1 << Pages{} << Pages{0};
        QTest::newRow("all three at once") << 3 << Pages{} << Pages{2, 0, 1};
        QTest::newRow("the last shown one") << 2 << Pages{0} << Pages{0};
    }
    void removeEveryPageRefused()
    {
        QFETCH(int, count);
        QFETCH(Pages, first);
        QFETCH(Pages, second);
        std::unique_ptr<DocWrapper> doc = document(count);
        QVERIFY(doc);
        PagesModel* model = doc->pagesModel();
        if (!first.isEmpty())
            QVERIFY(model->removePages(first));
        const int index = doc->undoStack()->index();
        const QStringList before = tags(doc.get());
        QVERIFY(!model->removePages(second));
        QCOMPARE(doc->undoStack()->index(), index);
        QCOMPARE(tags(doc.get()), before);
        QVERIFY(doc->pagesProxyModel()->rowCount() > 0);
    }

    // The undo history reads the same in every language.
    void undoLabelsStayEnglish_data()
    {
        QTest::addColumn<QString>("op");
        QTest::addColumn<QString>("label");
        QTest::newRow("insert") << "insert" << "Pages: Create page 1";
        QTest::newRow("copy") << "copy" << "Pages: Copy page from 2 to 0";
        QTest::newRow("move") << "move" << "Pages: Move page from 2 to 0";
        QTest::newRow("remove") << "remove" << "Pages: Remove page 1";
        QTest::newRow("rotate") << "rotate" << "Pages: Rotate page 1 from 0 to 90";
        QTest::newRow("copy two") << "copy two" << "Pages: Copy multiple pages";
        QTest::newRow("move two") << "move two" << "Pages: Move multiple pages";
        QTest::newRow("remove two") << "remove two" << "Pages: Remove multiple objects";
        QTest::newRow("rotate two") << "rotate two" << "Pages: Rotate multiple objects";
    }
    void undoLabelsStayEnglish()
    {
        QFETCH(QString, op);
        QFETCH(QString, label);
        std::unique_ptr<DocWrapper> doc = document(3);
        QVERIFY(doc);
        PagesModel* model = doc->pagesModel();
        MarkingTranslator translator;
        QVERIFY(QCoreApplication::installTranslator(&translator));
        bool done = false;
        const bool two = op.endsWith(QLatin1String(" two"));
        const QList<unsigned> pages = two ? QList<unsigned>{1, 2} : QList<unsigned>{2};
        if (op == QLatin1String("insert"))
            done = model->insertPage(1, a4());
        else if (op.startsWith(QLatin1String("copy")))
            done = model->copyPages(0, pages);
        else if (op.startsWith(QLatin1String("move")))
            done = model->movePages(0, pages);
        else if (op.startsWith(QLatin1String("remove")))
            done = model->removePages(two ? pages : QList<unsigned>{1});
        else
            done = model->rotatePage90(two ? pages : QList<unsigned>{1}, true);
        QCoreApplication::removeTranslator(&translator);
        QVERIFY(done);
        QCOMPARE(doc->undoStack()->text(0), label);
    }

    // An engine failure in any page operation is answered with false, adds no undo step and
    // leaves the stack usable.
    void engineFailures_data()
    {
        QTest::addColumn<QString>("op");
        for (const char* op : {"insert", "copy", "move", "remove", "rotate"})
            QTest::newRow(op) << QString::fromLatin1(op);
    }
    void engineFailures()
    {
        QFETCH(QString, op);
        std::unique_ptr<DocWrapper> doc = document(3);
        QVERIFY(doc);
        PagesModel* model = doc->pagesModel();
        PagesModel::Private* d = PagesModel::Private::get(model);
        FailingPages failing(d->sxPages);
        d->sxPages = &failing;
        bool result = true;
        if (op == QLatin1String("insert"))
            result = model->insertPage(1, a4());
        else if (op == QLatin1String("copy"))
            result = model->copyPages(0, {1, 2});
        else if (op == QLatin1String("move"))
            result = model->movePages(0, {1, 2});
        else if (op == QLatin1String("remove"))
            result = model->removePages({1, 2});
        else
            result = model->rotatePage90({1, 2}, true);
        d->sxPages = failing.real;
        QVERIFY(!result);
        QCOMPARE(doc->undoStack()->count(), 0);
        QCOMPARE(model->rowCount(), 3);
        QVERIFY(model->rotatePage90({0}, true));
        QCOMPARE(doc->undoStack()->count(), 1);
        QCOMPARE(doc->undoStack()->text(0), QStringLiteral("Pages: Rotate page 0 from 0 to 90"));
    }

    // Rotations step by 90 degrees either way; other angles pass unchanged; the label names both.
    void rotation_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<bool>("clockwise");
        QTest::addColumn<int>("result");
        QTest::newRow("0 clockwise") << 0 << true << 90;
        QTest::newRow("270 clockwise") << 270 << true << 0;
        QTest::newRow("0 counter-clockwise") << 0 << false << 270;
        QTest::newRow("180 counter-clockwise") << 180 << false << 90;
    }
    void rotation()
    {
        QFETCH(int, start);
        QFETCH(bool, clockwise);
        QFETCH(int, result);
        std::unique_ptr<DocWrapper> doc = document(2);
        QVERIFY(doc);
        SX::ObjPtr<SX::PDF::IPage> page(enginePages(doc.get())->Item(1));
        page->set_Rotation(start);
        QVERIFY(doc->pagesModel()->rotatePage90({1}, clockwise));
        QCOMPARE(page->get_Rotation(), result);
        QCOMPARE(doc->undoStack()->text(0), QStringLiteral("Pages: Rotate page 1 from %1 to %2").arg(start).arg(result));
        doc->undoStack()->undo();
        QCOMPARE(page->get_Rotation(), start);
    }

    // Drop checks: a move that would change nothing, or take every page, is refused with the
    // signal; copies are accepted anywhere; payloads of other documents get no answer at all.
    void dropChecks_data()
    {
        QTest::addColumn<Qt::DropAction>("action");
        QTest::addColumn<Pages>("pages");
        QTest::addColumn<int>("row");
        QTest::addColumn<bool>("otherDocument");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QVariantList>("signal"); // dragDropRejected values, none when empty
        const Qt::DropAction move = Qt::MoveAction;
        const Qt::DropAction copy = Qt::CopyAction;
        QTest::newRow("move block to its own start") << move << Pages{2, 3} << 2 << false << false << QVariantList{true};
        QTest::newRow("move block right after itself") << move << Pages{2, 3} << 4 << false << false << QVariantList{true};
        QTest::newRow("move end block onto the viewport") << move << Pages{4, 5} << -1 << false << false
                                                          << QVariantList{true};
        QTest::newRow("move every page") << move << Pages{0, 1, 2, 3, 4, 5} << 0 << false << false << QVariantList{true};
        QTest::newRow("move block elsewhere") << move << Pages{2, 3} << 0 << false << true << QVariantList{false};
        QTest::newRow("move gapped list before its first") << move << Pages{1, 3} << 1 << false << true
                                                           << QVariantList{false};
        QTest::newRow("move middle block onto the viewport") << move << Pages{1, 2} << -1 << false << true
                                                             << QVariantList{false};
        QTest::newRow("copy block to its own start") << copy << Pages{2, 3} << 2 << false << true << QVariantList{false};
        QTest::newRow("copy end block onto the viewport") << copy << Pages{4, 5} << -1 << false << true
                                                          << QVariantList{false};
        QTest::newRow("move from another document") << move << Pages{0} << 3 << true << false << QVariantList{};
        QTest::newRow("copy from another document") << copy << Pages{0} << 3 << true << false << QVariantList{};
        QTest::newRow("link action") << Qt::LinkAction << Pages{0} << 3 << false << false << QVariantList{};
        QTest::newRow("empty list") << move << Pages{} << 3 << false << false << QVariantList{};
    }
    void dropChecks()
    {
        QFETCH(Qt::DropAction, action);
        QFETCH(Pages, pages);
        QFETCH(int, row);
        QFETCH(bool, otherDocument);
        QFETCH(bool, accepted);
        QFETCH(QVariantList, signal);
        std::unique_ptr<DocWrapper> doc = document(6);
        QVERIFY(doc);
        PagesModel* model = doc->pagesModel();
        QSignalSpy rejected(model, &PagesModel::dragDropRejected);
        std::unique_ptr<QMimeData> data(
            pagesPayload(doc.get(), pages, otherDocument ? QStringLiteral("{another-document}") : QString()));
        QCOMPARE(model->canDropMimeData(data.get(), action, row, 0, QModelIndex()), accepted);
        QVariantList values;
        for (const QList<QVariant>& call : rejected)
            values << call.at(0);
        QCOMPARE(values, signal);
        // The drop itself refuses what no check would accept from another document or action.
        if (otherDocument || action == Qt::LinkAction || pages.isEmpty()) {
            QVERIFY(!model->dropMimeData(data.get(), action, row, 0, QModelIndex()));
            QCOMPARE(tags(doc.get()), numbers({0, 1, 2, 3, 4, 5}));
        }
    }

    // A drag carries this document's rows; dropping it moves or copies through the page operations,
    // the viewport meaning the end; a payload without the format is refused.
    void dragAndDrop()
    {
        std::unique_ptr<DocWrapper> doc = document(4);
        QVERIFY(doc);
        PagesModel* model = doc->pagesModel();
        QVERIFY(model->flags(model->index(0)).testFlag(Qt::ItemIsDragEnabled));
        QVERIFY(model->flags(QModelIndex()).testFlag(Qt::ItemIsDropEnabled));
        QCOMPARE(model->mimeTypes(), MimeDataParser::mimeTypes(MimeDataParser::PagesList));
        QVERIFY(!model->mimeData({}));
        std::unique_ptr<QMimeData> data(model->mimeData({model->index(2), model->index(0)}));
        const PagesListMimeInfo info = MimeDataParser::decodePagesList(data.get());
        QCOMPARE(info.docUuid, doc->uuid());
        QCOMPARE(info.pages, (Pages{0, 2}));
        QVERIFY(model->dropMimeData(data.get(), Qt::MoveAction, -1, 0, QModelIndex()));
        QCOMPARE(shownTags(doc.get()), numbers({1, 3, 0, 2}));
        QCOMPARE(doc->undoStack()->count(), 1);
        // The payload names rows, whatever stands there now.
        QVERIFY(model->dropMimeData(data.get(), Qt::CopyAction, 1, 0, QModelIndex()));
        QCOMPARE(shownTags(doc.get()), numbers({1, 1, 0, 3, 0, 2}));
        QMimeData foreign;
        foreign.setText(QStringLiteral("0"));
        QVERIFY(!model->canDropMimeData(&foreign, Qt::MoveAction, 0, 0, QModelIndex()));
        QVERIFY(!model->dropMimeData(&foreign, Qt::MoveAction, 0, 0, QModelIndex()));
    }

    // The hooks of one event-loop pass make one engine relayout, from the page of the last request.
    void relayoutCoalescing()
    {
        std::unique_ptr<DocWrapper> doc = document(6);
        QVERIFY(doc);
        DocWrapper::Private* dd = DocWrapper::Private::get(doc.get());
        const SX::ObjPtr<SX::Viewer::IViewer> real = dd->sxViewer;
        RelayoutViewer viewer;
        dd->sxViewer = &viewer;
        PagesModel* model = doc->pagesModel();
        QVERIFY(model->movePages(0, {3, 4}));
        QVERIFY(model->rotatePage90({5}, true));
        QTRY_COMPARE(viewer.calls, QStringList{"5,1"});
        QCOMPARE(PagesModel::Private::get(model)->lastGotoPage, 5u);
        // A removal relayouts from the page that took the removed one's place.
        QVERIFY(model->removePages({2}));
        QTRY_COMPARE(viewer.calls, (QStringList{"5,1", "2,1"}));
        dd->sxViewer = real;
    }

    // Thumbnail sizes of a portrait A4 page and of the same page turned by 90 degrees.
    void thumbnailSizes()
    {
        std::unique_ptr<DocWrapper> doc = document(1);
        QVERIFY(doc);
        PagesModel* model = doc->pagesModel();
        const QModelIndex index = model->index(0);
        QCOMPARE(index.data(PagesModel::ThumbnailSizeRole).toSize(), QSize(83, 118));
        QCOMPARE(index.data(PagesModel::LargeThumbnailSizeRole).toSize(), QSize(140, 198));
        QVERIFY(model->rotatePage90({0}, true));
        QCOMPARE(index.data(PagesModel::ThumbnailSizeRole).toSize(), QSize(118, 83));
        QCOMPARE(index.data(PagesModel::LargeThumbnailSizeRole).toSize(), QSize(280, 198));
        QCOMPARE(index.data(Qt::DisplayRole).toString(), QStringLiteral("1"));
        QVERIFY(!model->index(1).data(PagesModel::ThumbnailSizeRole).isValid());
    }

    // Reading a thumbnail starts one render and answers null until the image arrives; a render
    // waits while the render lock is held; a newer request supersedes the older one, whose image
    // never arrives.
    void thumbnailRendering()
    {
        std::unique_ptr<DocWrapper> doc = document(2);
        QVERIFY(doc);
        PagesModel* model = doc->pagesModel();
        PagesModel::Private* d = PagesModel::Private::get(model);
        QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
        const QModelIndex index = model->index(1);
        {
            RenderLocker lock(model, {1});
            QVERIFY(index.data(PagesModel::ThumbnailRole).value<QPixmap>().isNull());
            QVERIFY(index.data(PagesModel::LargeThumbnailRole).value<QPixmap>().isNull());
            QCOMPARE(d->rendersStarted, 1);
            model->updateThumbnail(1);
            QCOMPARE(d->rendersStarted, 2);
            QTest::qWait(50);
            QVERIFY(changed.isEmpty());
        }
        QTRY_COMPARE(changed.size(), 1);
        QTest::qWait(50);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.at(0).at(0).toModelIndex(), index);
        const QPixmap large = index.data(PagesModel::LargeThumbnailRole).value<QPixmap>();
        const QPixmap small = index.data(PagesModel::ThumbnailRole).value<QPixmap>();
        QCOMPARE(large.size(), QSize(140, 198));
        QCOMPARE(small.size(), QSize(83, 118));
        // Blank white page.
        QCOMPARE(large.toImage().pixelColor(70, 100), QColor(Qt::white));
        QCOMPARE(d->rendersStarted, 2);

        // A new ratio drops every image; the next read renders at twice the pixels.
        model->setThumbnailScale(2.0);
        QVERIFY(index.data(PagesModel::LargeThumbnailRole).value<QPixmap>().isNull());
        QTRY_VERIFY(!index.data(PagesModel::LargeThumbnailRole).value<QPixmap>().isNull());
        const QPixmap sharp = index.data(PagesModel::LargeThumbnailRole).value<QPixmap>();
        QCOMPARE(sharp.size(), QSize(280, 396));
        QCOMPARE(sharp.devicePixelRatio(), 2.0);
    }

    // A long document keeps the images of a bounded number of pages, those nearest the page last
    // delivered; a dropped page read again renders again.
    void thumbnailsBounded()
    {
        const unsigned kept = PagesModel::Private::MaxKeptThumbnails;
        const int count = int(kept) + 12;
        std::unique_ptr<DocWrapper> doc = document(count);
        QVERIFY(doc);
        PagesModel* model = doc->pagesModel();
        PagesModel::Private* d = PagesModel::Private::get(model);
        const auto shown = [d] {
            QList<int> rows;
            for (unsigned i = 0; i < unsigned(d->pages.size()); ++i) {
                if (!d->pages[i]->thumbnail->isDirty())
                    rows << int(i);
            }
            return rows;
        };
        for (int i = 0; i < count; ++i)
            model->index(i).data(PagesModel::ThumbnailRole);
        QTRY_VERIFY(!d->pages[unsigned(count - 1)]->thumbnail->isDirty());
        QList<int> rows = shown();
        QCOMPARE(rows.size(), int(kept));
        QCOMPARE(rows.first(), count - int(kept));
        QVERIFY(model->index(0).data(PagesModel::ThumbnailRole).value<QPixmap>().isNull());
        QTRY_VERIFY(!model->index(0).data(PagesModel::ThumbnailRole).value<QPixmap>().isNull());
        rows = shown();
        QCOMPARE(rows.size(), int(kept));
        QVERIFY(rows.contains(0));
        QVERIFY(!rows.contains(count - 1));
        QCOMPARE(d->rendersStarted, count + 1);
    }

    // Renders of pages no view shows any more, and that have no image yet, are given up; pages a
    // view shows, and pages with an image waiting for a newer one, render on. Each view counts on
    // its own, and a view that goes is forgotten.
    void thumbnailsScrolledPast()
    {
        std::unique_ptr<DocWrapper> doc = document(6);
        QVERIFY(doc);
        PagesModel* model = doc->pagesModel();
        PagesModel::Private* d = PagesModel::Private::get(model);
        const auto thumb = [d](int row) { return d->item(unsigned(row))->thumbnail.get(); };
        model->index(5).data(PagesModel::ThumbnailRole);
        QTRY_VERIFY(!thumb(5)->isDirty());
        QObject side;
        auto grid = std::make_unique<QObject>();
        {
            RenderLocker lock(model, {0});
            for (int row = 0; row < 5; ++row)
                model->index(row).data(PagesModel::ThumbnailRole);
            model->updateThumbnail(5);
            model->setShownRows(&side, 0, 4);
            model->setShownRows(grid.get(), 0, 0);
            model->setShownRows(&side, 3, 4);
            for (int row : {1, 2})
                QVERIFY(thumb(row)->needsUpdate());
            for (int row : {0, 3, 4, 5})
                QVERIFY(thumb(row)->isRendering());
            // The grid goes: its page is nobody's now.
            grid.reset();
            model->setShownRows(&side, 4, 4);
            QVERIFY(thumb(0)->needsUpdate());
            QVERIFY(thumb(3)->needsUpdate());
        }
        QTRY_VERIFY(!thumb(4)->isDirty());
        QTRY_VERIFY(!thumb(5)->isRendering());
        for (int row = 0; row < 4; ++row) {
            QVERIFY(thumb(row)->isDirty());
            QVERIFY(!thumb(row)->isRendering());
        }
        // Read again, a page given up renders.
        model->index(1).data(PagesModel::ThumbnailRole);
        QTRY_VERIFY(!thumb(1)->isDirty());
    }

    // The paint goes before renders that wait, so that a worker rendering page after page keeps it
    // waiting for one render at most; the lock excludes every other taker meanwhile.
    void renderLockPriority()
    {
        RenderLock lock;
        QMutex orderMutex;
        QStringList order;
        auto taker = [&](const QString& name, bool priority) {
            return QThread::create([&, name, priority] {
                lock.lock(priority);
                {
                    QMutexLocker l(&orderMutex);
                    order << name;
                }
                lock.unlock();
            });
        };
        lock.lock(false);
        QVERIFY(!lock.tryLock());
        std::unique_ptr<QThread> worker(taker(QStringLiteral("worker"), false));
        worker->start();
        std::unique_ptr<QThread> paint(taker(QStringLiteral("paint"), true));
        paint->start();
        QTRY_COMPARE(lock.priorityWaiting(), 1);
        QVERIFY(order.isEmpty());
        lock.unlock();
        QVERIFY(worker->wait() && paint->wait());
        // The worker may have been too late to wait at all; it never goes first.
        QCOMPARE(order.first(), QStringLiteral("paint"));
        QCOMPARE(order.size(), 2);
        QVERIFY(lock.tryLock());
        lock.unlock();
    }

    // A page moved while its render runs keeps its state: the image for the old row is dropped.
    void thumbnailOfMovedPage()
    {
        std::unique_ptr<DocWrapper> doc = document(3);
        QVERIFY(doc);
        PagesModel* model = doc->pagesModel();
        {
            RenderLocker lock(model, {0});
            QVERIFY(model->index(0).data(PagesModel::ThumbnailRole).value<QPixmap>().isNull());
            QVERIFY(model->movePages(3, {0}));
        }
        PagesModel::Private* d = PagesModel::Private::get(model);
        Thumbnail* moved = d->item(2)->thumbnail.get();
        QTRY_VERIFY(!moved->isRendering());
        QCoreApplication::processEvents();
        for (unsigned row = 0; row < 3; ++row)
            QVERIFY(d->item(row)->thumbnail->largePixmap().isNull());
        // Still without an image, so the next read renders it.
        QVERIFY(moved->needsUpdate());
    }

    // A render that has ended but whose image has not reached the GUI thread yet is not started again
    // by a read in between (a view repainting while the image is queued).
    void noSecondRenderBeforeDelivery()
    {
        std::unique_ptr<DocWrapper> doc = document(1);
        QVERIFY(doc);
        PagesModel* model = doc->pagesModel();
        PagesModel::Private* d = PagesModel::Private::get(model);
        QVERIFY(model->index(0).data(PagesModel::ThumbnailRole).value<QPixmap>().isNull());
        QVERIFY(d->threadPool->waitForDone(30000));
        QVERIFY(model->index(0).data(PagesModel::ThumbnailRole).value<QPixmap>().isNull());
        QCOMPARE(d->rendersStarted, 1);
        QTRY_VERIFY(!model->index(0).data(PagesModel::ThumbnailRole).value<QPixmap>().isNull());
        QCOMPARE(d->rendersStarted, 1);
    }

    // Refreshes are batched: a page queued twice is queued once, and pages never shown render
    // nothing.
    void refreshBatch()
    {
        std::unique_ptr<DocWrapper> doc = document(3);
        QVERIFY(doc);
        PagesModel* model = doc->pagesModel();
        PagesModel::Private* d = PagesModel::Private::get(model);
        QVERIFY(model->index(0).data(PagesModel::ThumbnailRole).value<QPixmap>().isNull());
        QTRY_VERIFY(!model->index(0).data(PagesModel::ThumbnailRole).value<QPixmap>().isNull());
        QCOMPARE(d->rendersStarted, 1);
        model->sheduleUpdateThumbnail(0);
        model->sheduleUpdateThumbnails({0, 2});
        QCOMPARE(d->pendingThumbnails, (QList<uint>{0, 2}));
        QTRY_VERIFY(d->pendingThumbnails.isEmpty());
        QCOMPARE(d->rendersStarted, 2);
        // The shown page keeps its image while the new one renders.
        QVERIFY(!model->index(0).data(PagesModel::ThumbnailRole).value<QPixmap>().isNull());
        // Other threads are carried over to the GUI thread.
        std::unique_ptr<QThread> worker(QThread::create([model] { model->sheduleUpdateThumbnail(1); }));
        worker->start();
        QVERIFY(worker->wait());
        QVERIFY(d->pendingThumbnails.isEmpty());
        QTRY_COMPARE(d->pendingThumbnails, QList<uint>{1});
    }

    // A rebuilt document takes over the images of the rows both have, and renders nothing for them.
    void copyThumbsFrom()
    {
        std::unique_ptr<DocWrapper> small = document(2);
        std::unique_ptr<DocWrapper> large = document(3);
        QVERIFY(small && large);
        PagesModel* from = small->pagesModel();
        for (int row = 0; row < 2; ++row)
            from->index(row).data(PagesModel::LargeThumbnailRole);
        QTRY_VERIFY(!from->index(1).data(PagesModel::LargeThumbnailRole).value<QPixmap>().isNull());
        QTRY_VERIFY(!from->index(0).data(PagesModel::LargeThumbnailRole).value<QPixmap>().isNull());
        PagesModel* to = large->pagesModel();
        to->copyThumbsFrom(from);
        to->copyThumbsFrom(nullptr);
        PagesModel::Private* d = PagesModel::Private::get(to);
        QVERIFY(!d->item(0)->thumbnail->largePixmap().isNull());
        QVERIFY(!d->item(1)->thumbnail->pixmap().isNull());
        QVERIFY(d->item(2)->thumbnail->needsUpdate());
        to->index(1).data(PagesModel::ThumbnailRole);
        QCOMPARE(d->rendersStarted, 0);
    }

    // The rebuilt document after an append holds the pages the source showed: a removed page's image
    // goes to none of its rows, and the appended pages render their own.
    void copyThumbsSkipsRemovedPages_data()
    {
        QTest::addColumn<Pages>("removed");
        QTest::addColumn<QStringList>("images"); // the source page whose image each row takes; empty: none
        QTest::newRow("remove the last") << Pages{2} << numbers({0, 1, -1, -1});
        QTest::newRow("remove the first") << Pages{0} << numbers({1, 2, -1, -1});
        QTest::newRow("remove two") << Pages{0, 2} << numbers({1, -1, -1});
    }
    void copyThumbsSkipsRemovedPages()
    {
        QFETCH(Pages, removed);
        QFETCH(QStringList, images);
        std::unique_ptr<DocWrapper> source = document(3);
        QVERIFY(source);
        PagesModel* from = source->pagesModel();
        PagesModel::Private* s = PagesModel::Private::get(from);
        // Each source page's image is one pixel wide per its number, so a row tells whose it holds.
        for (unsigned page = 0; page < 3; ++page) {
            QPixmap image(int(page) + 1, 1);
            image.fill(Qt::gray);
            s->item(page)->thumbnail->setPixmap(image);
        }
        QVERIFY(from->removePages(removed));
        std::unique_ptr<DocWrapper> rebuilt = document(images.size());
        QVERIFY(rebuilt);
        PagesModel* to = rebuilt->pagesModel();
        to->copyThumbsFrom(from);
        PagesModel::Private* d = PagesModel::Private::get(to);
        for (int row = 0; row < images.size(); ++row) {
            const Thumbnail* thumbnail = d->item(unsigned(row))->thumbnail.get();
            if (images.at(row).isEmpty()) {
                QVERIFY2(thumbnail->needsUpdate(), qPrintable(QString::number(row)));
                continue;
            }
            QCOMPARE(thumbnail->largePixmap().width(), images.at(row).toInt() + 1);
        }
    }

    // The document's page count is the count of the pages it shows, and it is announced on each change.
    void pageCountFollowsEdits_data()
    {
        QTest::addColumn<QString>("op");
        QTest::addColumn<Pages>("pages");
        QTest::addColumn<int>("count");
        QTest::newRow("remove 3 of 6") << "remove" << Pages{2} << 5;
        QTest::newRow("remove the last") << "remove" << Pages{5} << 5;
        QTest::newRow("remove 1, 4, 6") << "remove" << Pages{0, 3, 5} << 3;
        QTest::newRow("insert") << "insert" << Pages{2} << 7;
        QTest::newRow("copy 1, 2") << "copy" << Pages{0, 1} << 8;
        QTest::newRow("move") << "move" << Pages{0} << 6;
    }
    void pageCountFollowsEdits()
    {
        QFETCH(QString, op);
        QFETCH(Pages, pages);
        QFETCH(int, count);
        std::unique_ptr<DocWrapper> doc = document(6);
        QVERIFY(doc);
        PagesModel* model = doc->pagesModel();
        // A clock that never lets a slice come due: a slow run would otherwise yield mid-batch and
        // rightly announce the count of the rows changed so far (manyPagesInSlices covers slices).
        PagesModel::Private::get(model)->batchClock = [] { return qint64(0); };
        QSignalSpy announced(doc.get(), &DocWrapper::pageCountChanged);
        const auto last = [&announced] { return announced.isEmpty() ? 6u : announced.last().at(0).toUInt(); };
        if (op == QLatin1String("remove"))
            QVERIFY(model->removePages(pages));
        else if (op == QLatin1String("insert"))
            QVERIFY(model->insertPage(pages.first(), a4()));
        else if (op == QLatin1String("copy"))
            QVERIFY(model->copyPages(6, pages));
        else
            QVERIFY(model->movePages(4, pages));
        QCOMPARE(doc->pageCount(), unsigned(count));
        QCOMPARE(last(), unsigned(count));
        QCOMPARE(announced.size(), count == 6 ? 0 : 1);
        doc->undoStack()->undo();
        QCOMPARE(doc->pageCount(), 6u);
        QCOMPARE(last(), 6u);
        doc->undoStack()->redo();
        QCOMPARE(doc->pageCount(), unsigned(count));
        QCOMPARE(last(), unsigned(count));
        // Steps dropped: the removed pages leave the engine too, and the count stays.
        doc->undoStack()->clear();
        QCOMPARE(unsigned(model->rowCount()), enginePages(doc.get())->get_Count());
        QCOMPARE(model->rowCount(), count);
        QCOMPARE(doc->pageCount(), unsigned(count));
    }

    // Flags of the items, and the only writable role.
    void pageFlags()
    {
        std::unique_ptr<DocWrapper> doc = document(2);
        QVERIFY(doc);
        PagesModel* model = doc->pagesModel();
        QVERIFY(model->testPageFlag(0, PagesModel::NoFlag));
        model->setPageFlag(1, PagesModel::HasModifiedContent | PagesModel::HasModifiedAnnot, true);
        QVERIFY(model->testPageFlag(1, PagesModel::HasModifiedContent | PagesModel::HasModifiedAnnot));
        QVERIFY(!model->testPageFlag(1, PagesModel::NoFlag));
        model->setPageFlag(1, PagesModel::HasModifiedAnnot, false);
        QCOMPARE(model->pageFlag(1), PagesModel::PageFlags(PagesModel::HasModifiedContent));
        QCOMPARE(model->pageFlag(7), PagesModel::PageFlags(PagesModel::NoFlag));
        QVERIFY(!model->testPageFlag(7, PagesModel::NoFlag));
        QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
        QVERIFY(model->setData(model->index(0), true, PagesModel::IsCuttedRole));
        QVERIFY(!model->setData(model->index(0), true, PagesModel::IsCuttedRole));
        QVERIFY(!model->setData(model->index(0), true, PagesModel::IsHiddenRole));
        QCOMPARE(changed.size(), 1);
        QCOMPARE(model->pageFlags(), (QVector<PagesModel::PageFlags>{PagesModel::IsCutted, PagesModel::HasModifiedContent}));
    }
};

APPFIXTURE_MAIN(TestPagesModel)
#include "tst_pagesmodel.moc"
