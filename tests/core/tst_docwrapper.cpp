/*
 * Tests DocWrapper as a whole: blank documents, opening of good and bad files, queued repaints,
 * tracking of changes, document information and teardown. The documents are real engine documents;
 * a test replaces only the part it wants to watch, such as the viewer, an engine event, the
 * prompts or the progress view. Some tests reach into DocWrapper::Private to swap the viewer, and
 * take it out again before the document is destroyed. QtTest runs the slots in the order they are
 * declared, which matters at the end, where the engine is unloaded.
 */
#include "core/docevents.h"
#include "core/docproperties.h"
#include "core/docwrapper.h"
#include "core/docwrapper_p.h"
#include "core/docsecurity.h"
#include "core/progressview.h"
#include "core/uiprompts.h"
#include "core/models/pagesmodel.h"
#include "core/undostack.h"
#include "core/viewerhostwidget.h"
#include "shared/defaultsprovider.h"
#include "sx/sxglobal.h"

#include "../support/logcapture.h"
#include "../support/pdfbuild.h"
#include "../support/wynuitest.h"
#include "../sx/sxfakes.h"
#include "appfixture.h"

#include <sx/sxpdf.h>
#include <sx/sxviewer.h>

#include <QPageLayout>
#include <QPageSize>
#include <QPointer>
#include <QSignalSpy>
#include <QThread>
#include <QMutex>
#include <QtTest>

#include <memory>

namespace {

// An engine viewer that only records its repaints, with the thread each came from.
class RecordingViewer final : public Fakes::Viewer {
public:
    void Invalidate(bool pages, bool annots) override
    {
        // The two flags become two digits: pages without annotations is "10", both together "11".
        calls << QStringLiteral("%1%2").arg(int(pages)).arg(int(annots));
        threads << QThread::currentThread();
    }

    // calls and threads grow together, so the entries at one index belong to the same repaint.
    QStringList calls;
    QList<QThread*> threads;
};

// An engine event that carries nothing but its type. It lives on the stack of the test, so it
// exists only while the sink handles it.
class FakeDocEvent final : public SX::IDocEvent {
public:
    explicit FakeDocEvent(int t) : type(t) {}
    int get_Type() override { return type; }
    int get_PageIndex() override { return -1; }
    int type;
};

// Each entry has its own text, so a value read from the wrong key is noticed. The dates end in Z
// and are expected back in UTC: D:20230105123045Z is 5 January 2023, 12:30:45.
const QByteArray FullInfo = "<< /Title (Old title) /Subject (Old subject) /Keywords (old, words) /Author (Old author)"
                            " /Producer (Pdf Maker 3) /Creator (Writer 7) /CreationDate (D:20230105123045Z)"
                            " /ModDate (D:20240229235959Z) >>";

// One page with a small filled blue square as its content. extra takes further entries of the page
// dictionary, such as a rotation.
PdfBuild::Page page(const QByteArray& mediaBox, const QByteArray& extra = QByteArray())
{
    PdfBuild::Page p;
    p.content = "0 0 1 rg 10 10 50 50 re f";
    p.mediaBox = mediaBox;
    p.extra = extra;
    return p;
}

// Where the loop sits in the tree built by pagesLoop(). Only the last shape leads to a page that
// can be reached.
enum class PagesLoop { RootItsOwnKid, NodeItsOwnKid, NodesListEachOther, CatalogItsOwnPages, BeforeAPage };

// A page tree that loops, each node counting two pages; BeforeAPage lists one page after the loop.
QByteArray pagesLoop(PagesLoop shape)
{
    using PdfBuild::ref;
    PdfBuild::Builder b;
    // The object numbers are reserved before anything is written, because the dictionaries refer
    // to each other in circles.
    const int catalog = b.reserve(), root = b.reserve(), node = b.reserve(), other = b.reserve();
    // A node claims two pages whatever it lists, so a reader that trusts the count is led astray.
    const auto pages = [](int parent, const QByteArray& kids) {
        return "<< /Type /Pages /Parent " + ref(parent) + " /Kids [" + kids + "] /Count 2 >>";
    };
    // The page is put into the file for each shape, but only BeforeAPage lists it as a kid; in the
    // others nothing leads to it from the catalog.
    const QByteArray page = ref(b.add("<< /Type /Page /Parent " + ref(node) + " /MediaBox [0 0 200 100] >>"));
    b.set(root, "<< /Type /Pages /Kids [" + ref(shape == PagesLoop::RootItsOwnKid ? root : node) + "] /Count 2 >>");
    // The node lists the other node, or itself and then the page, or only itself. In RootItsOwnKid
    // and CatalogItsOwnPages the walk from the catalog never gets here, so its kids do not matter.
    b.set(node, pages(root, shape == PagesLoop::NodesListEachOther ? ref(other)
                            : shape == PagesLoop::BeforeAPage     ? ref(node) + " " + page
                                                                  : ref(node)));
    // Closes the circle of NodesListEachOther: node lists other and other lists node. No other
    // shape refers to it.
    b.set(other, pages(node, ref(node)));
    // For CatalogItsOwnPages the catalog names itself as the page tree, so a reader meets a
    // dictionary of the wrong type and without kids.
    b.set(catalog, "<< /Type /Catalog /Pages " + ref(shape == PagesLoop::CatalogItsOwnPages ? catalog : root) + " >>");
    return b.build(catalog);
}

// A page tree root whose dictionary ends before its entries, after a stray "0 R": read past what
// does not parse, it is an empty dictionary, no node and no page.
QByteArray rootClosedEarly()
{
    using PdfBuild::ref;
    PdfBuild::Builder b;
    const int catalog = b.reserve(), root = b.reserve();
    // The page is sound and names the root as its parent, but the way down to it is lost with the
    // root's entries.
    const QByteArray page = ref(b.add("<< /Type /Page /Parent " + ref(root) + " /MediaBox [0 0 200 100] >>"));
    // The first ">>" closes the dictionary, so the type, the kids and the count stand behind it
    // and do not belong to the object's dictionary.
    b.set(root, "<< " + ref(catalog) + " 0 R null >> /Type /Pages /Kids [" + page + "] /Count 1 >>");
    b.set(catalog, "<< /Type /Catalog /Pages " + ref(root) + " >>");
    return b.build(catalog);
}

// The smallest usable file: one page of 200 by 100 points. A null info leaves the document without
// information entries.
QByteArray onePage(const QByteArray& info)
{
    return PdfBuild::document({page("0 0 200 100")}, info);
}

// Reads the media box straight from the engine, without the rotation that the document information
// applies to its page sizes.
QSizeF pageMediaSize(DocWrapper* doc, unsigned index)
{
    // The smart pointer gives back the page reference when the function returns.
    SX::ObjPtr<SX::PDF::IPage> page = doc->sxPdfDocument()->get_Pages()->Item(index);
    SX::sx_rect box{};
    page->get_MediaBox(&box);
    return QSizeF(box.width, box.height);
}

// Answers every password prompt with the fixture's passwords and counts the prompts.
class PasswordPrompts final : public TestUi, public UiPrompts {
public:
    // Atomic, so that prompts raised from another thread than the test's are still counted
    // correctly.
    QAtomicInt asked;

    QString getOpenImagesFileName(const QString&, const QString&) override { return QString(); }
    QStringList getOpenImagesFileNames(const QString&, const QString&) override { return {}; }
    QString getAppendPdfFileName() override { return QString(); }
    QString getSavePdfFileName(const QString&) override { return QString(); }
    int showSaveFileErrors(const QSet<uint>&, bool) override { return 0; }
    int askFileChangedOnDisk(const QString&) override { return 0; }
    int askSaveOverIncompleteFile(const QString&, int, int) override { return 0; }
    int askSeparateHardLinks(const QString&, int) override { return 0; }
    void askUserPass(const QString&, PasswordCheckFuncPtr userCheck) override
    {
        asked.ref();
        userCheck(AppFixture::userPassword());
    }
    void askOwnerPass(const QString&, PasswordCheckFuncPtr ownerCheck, bool) override
    {
        asked.ref();
        ownerCheck(AppFixture::ownerPassword());
    }
    void askUserAndOwnerPass(const QString&, PasswordCheckFuncPtr userCheck, PasswordCheckFuncPtr ownerCheck) override
    {
        asked.ref();
        userCheck(AppFixture::userPassword());
        ownerCheck(AppFixture::ownerPassword());
    }
};

// A progress view that is never shown and keeps the messages the load gives it, from any thread.
class RecordingProgress final : public ProgressView {
public:
    QStringList messages() const
    {
        // The list is copied under the lock, so the caller gets a list of its own that a later
        // message cannot alter.
        QMutexLocker lock(&m_mutex);
        return m_messages;
    }
    void reset() override {}
    void threadSafeSetWindowTitle(const QString&) override {}
    void setCancelButtonText(const QString&) override {}
    void setMessage(const QString& value) override
    {
        QMutexLocker lock(&m_mutex);
        m_messages << value;
    }
    // Only the upper end is kept, as maximum() is the one bound the view can be asked for.
    void setRange(int, int max) override { m_maximum = max; }
    void setMaximum(int max) override { m_maximum = max; }
    void setValue(int val) override { m_value = val; }
    int maximum() override { return m_maximum; }
    int value() override { return m_value; }
    // The load is never told to stop, so it runs to its end in the tests that use this view.
    bool wasCanceled() override { return false; }
    bool threadSafeIsVisible() override { return false; }
    void startProgress() override {}
    void finishProgress(int) override {}

private:
    // Mutable because messages() is const and has to lock it all the same.
    mutable QMutex m_mutex;
    QStringList m_messages;
    // The two numbers are set and read without the mutex, so they have to be atomic.
    std::atomic_int m_maximum{0};
    std::atomic_int m_value{0};
};

} // namespace

// Both types serve as columns of badPagesReadTwice_data().
Q_DECLARE_METATYPE(AppFixture::Sample)
Q_DECLARE_METATYPE(QSet<uint>)

using Ops = QStringList;

// The document object over the real engine: blank documents, files, repaints, engine change
// events and the document information.
class TestDocWrapper : public QObject {
    Q_OBJECT

private:
    AppFixture::Fixture m_app;
    QDir m_dir;

    // Writes the bytes and opens the result. The returned pointer is never null; a failed opening
    // shows in isValid(). The document gets no parent, so the unique_ptr is its only owner.
    std::unique_ptr<DocWrapper> openFile(const QString& name, const QByteArray& bytes)
    {
        const QString path = m_dir.filePath(name);
        // Null and empty differ here: a default QByteArray writes nothing and leaves the file
        // missing, while QByteArray("") writes a file of zero bytes.
        if (!bytes.isNull())
            PdfBuild::write(path, bytes);
        return std::make_unique<DocWrapper>(path, nullptr);
    }
    // Returns a bare pointer that the caller has to own or delete. blankWithoutEngine() needs it
    // that way, since there the object deletes itself.
    static DocWrapper* blank(const QPageLayout& layout = QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                                                     QMarginsF()),
                             int pages = 1)
    {
        return new DocWrapper(layout, pages, nullptr);
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(m_app.start(), qPrintable(m_app.error()));
        m_dir.setPath(m_app.newFolder(QStringLiteral("docwrapper")));
        QVERIFY(m_dir.exists());
        // Turns on the debug messages of the categories below "pdf."; the tests of the information
        // setters read the "Apply ..." lines from them.
        QLoggingCategory::setFilterRules(QStringLiteral("pdf.*.debug=true"));
    }

    // Pages of the layout's full size in whole points; a fresh document is complete and unmodified.
    void blankDocument_data()
    {
        QTest::addColumn<QPageLayout>("layout");
        QTest::addColumn<int>("pages");
        QTest::addColumn<QSizeF>("size");
        // A4 is 210 by 297 mm, which is 595.28 by 841.89 points, rounded to 595 by 842.
        QTest::newRow("A4 portrait") << QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()) << 1
                                     << QSizeF(595, 842);
        // Margins of 20 would shrink the paint area, but the page keeps the full sheet, with its
        // sides swapped for landscape.
        QTest::newRow("A4 landscape, margins ignored")
            << QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF(20, 20, 20, 20)) << 3
            << QSizeF(842, 595);
        QTest::newRow("letter landscape") << QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Landscape, QMarginsF())
                                          << 2 << QSizeF(792, 612);
        // 100.6 mm times 72 / 25.4 is 285.17 points and 200.4 mm is 568.06, so the expected page
        // is 285 by 568.
        QTest::newRow("odd millimetres") << QPageLayout(QPageSize(QSizeF(100.6, 200.4), QPageSize::Millimeter),
                                                        QPageLayout::Portrait, QMarginsF())
                                         << 1 << QSizeF(285, 568);
    }
    void blankDocument()
    {
        QFETCH(QPageLayout, layout);
        QFETCH(int, pages);
        QFETCH(QSizeF, size);
        QPointer<DocWrapper> doc = blank(layout, pages);
        QVERIFY(doc && doc->isValid());
        QVERIFY(doc->isNew());
        QVERIFY(!doc->isModified());
        // QCOMPARE wants both sides of the same type, hence the conversion to unsigned.
        QCOMPARE(doc->pageCount(), unsigned(pages));
        for (int i = 0; i < pages; ++i)
            QCOMPARE(pageMediaSize(doc, unsigned(i)), size);
        QVERIFY(!doc->uuid().isEmpty());
        QVERIFY(doc->docSecurity() && doc->docProperties() && doc->undoStack() && doc->pagesSelectionModel());
        QVERIFY(doc->viewerHostWidget() && doc->viewerHostWidget()->sxWinViewer() && doc->sxViewer());
        // A blank document is stamped with the application's own name when it is made, and this
        // stamp does not count as a modification.
        QCOMPARE(doc->docProperties()->getDocPropertiesStruct().application, DefaultsProvider::creator());
        delete doc;
    }

    // The companions are made in a fixed order, each once, as children of the document.
    void companionOrder()
    {
        std::unique_ptr<DocWrapper> doc(blank());
        QStringList classes;
        // children() keeps the order in which the children were added, so the class names show the
        // order of creation.
        for (QObject* child : doc->children())
            classes << QString::fromLatin1(child->metaObject()->className());
        // A companion that is added, dropped or moved in the construction changes this list. The
        // two timers are made last.
        QCOMPARE(classes, (QStringList{"DocSecurity", "Mapper", "ViewerConfig", "ViewerNavigator", "DocProperties",
                                       "ToolModesProvider", "PrintHandler", "AnnotsModel", "BookmarksModel",
                                       "SearchModel", "PagesModel", "PagesProxyModel", "QItemSelectionModel",
                                       "ViewerEvents", "DocEvents", "UndoStack", "QTimer", "QTimer"}));
        // The page models form a chain: the proxy stands on the pages model and the selection
        // works on the proxy, so selected indexes are proxy indexes. The casts give QCOMPARE equal
        // types.
        QCOMPARE(doc->pagesProxyModel()->sourceModel(), static_cast<QAbstractItemModel*>(doc->pagesModel()));
        QCOMPARE(doc->pagesSelectionModel()->model(), static_cast<QAbstractItemModel*>(doc->pagesProxyModel()));
        QCOMPARE(doc->qUndoStack(), doc->undoStack());
        QCOMPARE(doc->undoStack()->docWrapper(), doc.get());
    }

    // Numbers follow each other and a closed document does not give its number back.
    void blankNumbering()
    {
        std::unique_ptr<DocWrapper> first(blank());
        const QString title = first->tabTitle();
        QVERIFY(title.startsWith(QLatin1String("New Document ")));
        // "New Document " has 13 characters, so the number starts at index 13. Its value is not
        // fixed, because blank documents of earlier tests have used up numbers.
        const int n = title.mid(13).toInt();
        QVERIFY(n >= 1);
        std::unique_ptr<DocWrapper> second(blank());
        QCOMPARE(second->tabTitle(), QStringLiteral("New Document %1").arg(n + 1));
        first.reset();
        std::unique_ptr<DocWrapper> third(blank());
        // If first was 5 and second 6, third is 7, although 5 was closed in between.
        QCOMPARE(third->tabTitle(), QStringLiteral("New Document %1").arg(n + 2));
        QVERIFY(first == nullptr && second->uuid() != third->uuid());
        QString text;
        // Printing a null pointer is allowed and gives a text of its own instead of following the
        // pointer.
        QDebug(&text).nospace() << third.get() << " " << static_cast<DocWrapper*>(nullptr);
        QCOMPARE(text, QStringLiteral("DocWrapper(New Document %1) DocWrapper(null)").arg(n + 2));
    }

    // v = invalidateViewer, i = invalidateViewerImmediately (pages flag, annots flag), | = an event-loop pass.
    void repaintCoalescing_data()
    {
        QTest::addColumn<Ops>("ops");
        QTest::addColumn<QStringList>("repaints");
        QTest::newRow("one request") << Ops{"v10"} << QStringList{"10"};
        // The flags of waiting requests are joined: 10 and 01 end up as a single repaint 11.
        QTest::newRow("pages then annots") << Ops{"v10", "v01"} << QStringList{"11"};
        QTest::newRow("same request thrice") << Ops{"v10", "v10", "v10"} << QStringList{"10"};
        // A request with both flags off still leads to one repaint.
        QTest::newRow("nothing asked") << Ops{"v00"} << QStringList{"00"};
        QTest::newRow("two passes") << Ops{"v10", "|", "v01"} << QStringList{"10", "01"};
        // The immediate call joins its 01 with the waiting 10, paints 11 at once and leaves
        // nothing for the timer.
        QTest::newRow("immediate takes the pending one") << Ops{"v10", "i01"} << QStringList{"11"};
        QTest::newRow("immediate alone") << Ops{"i10"} << QStringList{"10"};
        QTest::newRow("request after immediate") << Ops{"i10", "v01"} << QStringList{"10", "01"};
    }
    void repaintCoalescing()
    {
        QFETCH(Ops, ops);
        QFETCH(QStringList, repaints);
        // Declared before the document, so that it is destroyed after it.
        RecordingViewer viewer;
        std::unique_ptr<DocWrapper> doc(blank());
        DocWrapper::Private* d = DocWrapper::Private::get(doc.get());
        QVERIFY(d->invalidateTimer);
        // The viewer is swapped once the document is complete, so repaints asked for during its
        // construction do not reach the recorder.
        d->sxViewer = &viewer;
        for (const QString& op : ops) {
            if (op == QLatin1String("|")) {
                // Lets the event loop run until the timer has fired; requests after this point
                // belong to a new repaint.
                QTRY_VERIFY(!d->invalidateTimer->isActive());
                continue;
            }
            const bool pages = op[1] == '1';
            const bool annots = op[2] == '1';
            const int before = viewer.calls.size();
            if (op[0] == 'v') {
                doc->invalidateViewer(pages, annots);
                // A queued request must return without painting, otherwise several in a row could
                // not be joined.
                QCOMPARE(viewer.calls.size(), before);
            } else {
                doc->invalidateViewerImmediately(pages, annots);
                // The immediate one has painted exactly once by the time it returns.
                QCOMPARE(viewer.calls.size(), before + 1);
            }
        }
        QTRY_VERIFY(!d->invalidateTimer->isActive());
        // One more pass after the timer has stopped, so that a surplus repaint still waiting in
        // the queue would show in the list.
        QCoreApplication::processEvents();
        QCOMPARE(viewer.calls, repaints);
        // Flags left standing here would leak into the next repaint and widen it.
        QVERIFY(!d->pendingInvalidatePages && !d->pendingInvalidateAnnots);
        // Takes the recorder out again, so the document is torn down without it.
        d->sxViewer = nullptr;
    }

    // Requests of a worker thread are carried out later on the GUI thread, still as one repaint.
    void repaintFromWorkerThread()
    {
        RecordingViewer viewer;
        std::unique_ptr<DocWrapper> doc(blank());
        DocWrapper::Private::get(doc.get())->sxViewer = &viewer;
        DocWrapper* target = doc.get();
        // The worker gets the bare pointer; the document stays owned by the test, which waits for
        // the thread before going on.
        std::unique_ptr<QThread> worker(QThread::create([target] {
            target->invalidateViewer(true, false);
            target->invalidateViewer(false, true);
        }));
        worker->start();
        QVERIFY(worker->wait());
        // wait() blocks this thread without running its event loop, so a repaint seen here would
        // have come from the worker.
        QVERIFY(viewer.calls.isEmpty());
        // Now the event loop runs, and the two requests arrive as one repaint with both flags.
        QTRY_COMPARE(viewer.calls, QStringList{"11"});
        QCOMPARE(viewer.threads, QList<QThread*>{QThread::currentThread()});
        DocWrapper::Private::get(doc.get())->sxViewer = nullptr;
    }

    // The thread that owns the document moves it, its companions with it, whoever asks.
    void threadHandOver()
    {
        std::unique_ptr<DocWrapper> doc(blank());
        QThread worker;
        // The thread needs its running event loop, because the way back below has to be carried
        // out on it.
        worker.start();
        doc->moveToThreadSafely(&worker);
        QCOMPARE(doc->thread(), &worker);
        QCOMPARE(doc->undoStack()->thread(), &worker);
        // Asked from this thread while the document belongs to the worker. Qt lets only the owning
        // thread move an object away, so the request has to be passed to the worker and waited
        // for.
        doc->moveToThreadSafely(QCoreApplication::instance()->thread());
        QCOMPARE(doc->thread(), QCoreApplication::instance()->thread());
        QCOMPARE(doc->docProperties()->thread(), QCoreApplication::instance()->thread());
        // The worker is stopped only after the document has left it, so that no object stays
        // behind in a finished thread.
        worker.quit();
        QVERIFY(worker.wait());
    }

    void documentEvents_data()
    {
        QTest::addColumn<QList<int>>("types");
        QTest::addColumn<bool>("modified");
        QTest::newRow("change") << QList<int>{SX::doc_event_mod_doc} << true;
        QTest::newRow("change twice") << QList<int>{SX::doc_event_mod_doc, SX::doc_event_mod_doc} << true;
        // Events about pages and saving do not mark the document, and unknown numbers such as 0
        // and -7 are ignored.
        QTest::newRow("other kinds") << QList<int>{SX::doc_event_new_page, SX::doc_event_post_save, 0, -7} << false;
        QTest::newRow("other, then change") << QList<int>{SX::doc_event_del_page, SX::doc_event_mod_doc} << true;
    }
    void documentEvents()
    {
        QFETCH(QList<int>, types);
        QFETCH(bool, modified);
        std::unique_ptr<DocWrapper> doc(blank());
        QSignalSpy changed(doc.get(), &DocWrapper::isModifiedChanged);
        DocEvents* sink = DocWrapper::Private::get(doc.get())->docEvents;
        QVERIFY(sink);
        for (int type : types) {
            FakeDocEvent event(type);
            // The sink answers false to each kind, whether it reacts to it or not.
            QCOMPARE(sink->OnEvent(&event), false);
        }
        QCOMPARE(doc->isModified(), modified);
        // The signal reports a change of state and not an event, so two changes in a row give one
        // signal.
        QCOMPARE(changed.count(), modified ? 1 : 0);
    }

    // (steps) -> modified: an engine change is withdrawn by a claim of the same turn of the event
    // loop, before or after it, and of no other turn; a form field value, which no command records,
    // and a mark set directly stay; a hold keeps the change open to a later claim.
    void engineChangesClaimed_data()
    {
        QTest::addColumn<QStringList>("steps"); // change, field, mark, claim, hold, turn (the turn ends)
        QTest::addColumn<bool>("modified");
        QTest::newRow("change, claim") << QStringList{"change", "claim"} << false;
        QTest::newRow("claim, change") << QStringList{"claim", "change"} << false;
        QTest::newRow("change, turn, claim") << QStringList{"change", "turn", "claim"} << true;
        QTest::newRow("claim, turn, change") << QStringList{"claim", "turn", "change"} << true;
        // The claim withdraws the engine change but not the field event before it, so the document
        // stays modified.
        QTest::newRow("form field, claim") << QStringList{"field", "change", "claim"} << true;
        QTest::newRow("change, mark, claim") << QStringList{"change", "mark", "claim"} << true;
        QTest::newRow("mark, change, claim") << QStringList{"mark", "change", "claim"} << true;
        // The hold carries the first change over two turns, and the change made meanwhile is held
        // as well; the last claim withdraws both.
        QTest::newRow("change, hold, turn, change, turn, claim") << QStringList{"change", "hold", "turn", "change", "turn", "claim"}
                                                                << false;
        // A hold covers engine changes only, so the mark set directly outlives the claim.
        QTest::newRow("change, hold, mark, turn, claim") << QStringList{"change", "hold", "mark", "turn", "claim"} << true;
        // The first claim also ends the hold. The second change then stands alone in its turn and
        // comes too early for the last claim.
        QTest::newRow("change, hold, claim, turn, change, turn, claim")
            << QStringList{"change", "hold", "claim", "turn", "change", "turn", "claim"} << true;
    }
    void engineChangesClaimed()
    {
        QFETCH(QStringList, steps);
        QFETCH(bool, modified);
        std::unique_ptr<DocWrapper> doc(blank());
        DocEvents* sink = DocWrapper::Private::get(doc.get())->docEvents;
        QVERIFY(sink);
        // Ends the turn in which the document was made, so that the first step begins in a fresh
        // one.
        QCoreApplication::processEvents();
        for (const QString& step : steps) {
            if (step == "change" || step == "field") {
                // The two steps differ only in the event type; both take the path on which the
                // engine reports.
                FakeDocEvent event(step == "change" ? SX::doc_event_mod_doc : SX::doc_event_form_field);
                sink->OnEvent(&event);
            } else if (step == "mark") {
                doc->setModified();
            } else if (step == "claim") {
                doc->claimEngineChanges();
            } else if (step == "hold") {
                doc->holdEngineChanges();
            } else {
                QCoreApplication::processEvents();
            }
        }
        QCOMPARE(doc->isModified(), modified);
        // Checked again after one more turn, since the state must not flip once the turn in
        // question is over.
        QCoreApplication::processEvents();
        QCOMPARE(doc->isModified(), modified);
    }

    // The engine itself reports a change made through it: the sink is registered with the document.
    void engineChangeMarksModifiedOnce()
    {
        std::unique_ptr<DocWrapper> doc(blank());
        QSignalSpy changed(doc.get(), &DocWrapper::isModifiedChanged);
        SX::PDF::IDocProperties* props = doc->sxPdfDocument()->get_Properties();
        // The entries are written past DocProperties, straight into the engine, so the mark can
        // only come from the engine's own event.
        props->SetNamedProperty(L"Title", L"first");
        props->SetNamedProperty(L"Title", L"second");
        QVERIFY(doc->isModified());
        QCOMPARE(changed.count(), 1);
    }

    // A clean undo stack does not hide the modified mark, and a dirty stack alone counts as modified.
    void modifiedFromMarkOrUndoStack()
    {
        std::unique_ptr<DocWrapper> doc(blank());
        QSignalSpy changed(doc.get(), &DocWrapper::isModifiedChanged);
        // The stack takes ownership of the command. Pushing moves it away from its clean position
        // without any mark being set.
        doc->undoStack()->push(new QUndoCommand(QStringLiteral("edit")));
        QVERIFY(doc->isModified());
        QCOMPARE(changed.count(), 1);
        doc->undoStack()->undo();
        QVERIFY(!doc->isModified());
        doc->setModified();
        // The second call changes nothing and must not signal.
        doc->setModified();
        QVERIFY(doc->isModified() && doc->undoStack()->isClean());
        // One signal for the push, one for the undo and one for the first mark.
        QCOMPARE(changed.count(), 3);
    }

    void openOutcome_data()
    {
        // The error column is the start of the one message expected; an empty text means that the
        // file has to open.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("error");
        const QByteArray pdf = onePage(QByteArray());
        QTest::newRow("pdf") << "plain.pdf" << pdf << true << QString();
        QTest::newRow("upper-case suffix") << "UPPER.PDF" << pdf << true << QString();
        // The bytes are null, so no file is written, and the missing file gets a number of its
        // own, 3 instead of 4.
        QTest::newRow("missing") << "missing.pdf" << QByteArray() << false << "Error: 3 ";
        // The content is the same as in the first row, so it is the suffix alone that is refused.
        // The next row shows that only the last suffix counts.
        QTest::newRow("other suffix") << "plain.txt" << pdf << false << "Error: 4 ";
        QTest::newRow("pdf earlier in the name") << "plain.pdf.bak" << pdf << false << "Error: 4 ";
        // Files no reader opens are told as not valid PDF files, never by an engine code.
        QTest::newRow("damaged") << "damaged.pdf" << QByteArray("%PDF-1.7\nnothing here\n") << false << "Error: 4 ";
        // An empty array that is not null: the file exists with zero bytes and is reported as
        // invalid, not as missing.
        QTest::newRow("empty") << "empty.pdf" << QByteArray("") << false << "Error: 4 ";
        QTest::newRow("text") << "text.pdf" << QByteArray("Notes for Monday\nnot a document\n") << false << "Error: 4 ";
        // Page trees whose nodes only list each other hold no page, whatever their counts; a loop
        // beside a page still opens.
        QTest::newRow("root its own only kid") << "loop-root.pdf" << pagesLoop(PagesLoop::RootItsOwnKid) << false << "Error: 4 ";
        QTest::newRow("node its own only kid") << "loop-node.pdf" << pagesLoop(PagesLoop::NodeItsOwnKid) << false << "Error: 4 ";
        QTest::newRow("two nodes list each other") << "loop-two.pdf" << pagesLoop(PagesLoop::NodesListEachOther) << false
                                                   << "Error: 4 ";
        QTest::newRow("catalog its own pages") << "loop-catalog.pdf" << pagesLoop(PagesLoop::CatalogItsOwnPages) << false
                                               << "Error: 4 ";
        QTest::newRow("root closed before its entries") << "root-closed.pdf" << rootClosedEarly() << false << "Error: 4 ";
        // The loop is passed over and the page behind it is found; the test expects one page,
        // although the nodes claim two.
        QTest::newRow("node lists itself before a page") << "loop-page.pdf" << pagesLoop(PagesLoop::BeforeAPage) << true
                                                         << QString();
    }
    void openOutcome()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(bool, valid);
        QFETCH(QString, error);
        LogCapture log;
        std::unique_ptr<DocWrapper> doc = openFile(name, bytes);
        QCOMPARE(doc->isValid(), valid);
        // A failed opening must not look like one the user has cancelled.
        QVERIFY(!doc->isCanceled());
        QVERIFY(!doc->isNew());
        QCOMPARE(doc->tabTitle(), name);
        const QStringList warnings = log.warnings();
        // Other warnings may be logged along the way; only the lines that start with "Error: " are
        // counted.
        const QStringList errors = warnings.filter(QRegularExpression(QStringLiteral("^Error: ")));
        if (error.isEmpty()) {
            QVERIFY2(errors.isEmpty(), qPrintable(errors.join('\n')));
            QCOMPARE(doc->pageCount(), 1u);
            // The engine's viewer answers only on the GUI thread: the document was completed there.
            QVERIFY(doc->viewerHostWidget());
            QVERIFY(doc->sxViewer());
            QCOMPARE(doc->sxViewer()->get_PageCount(), 1u);
            QCOMPARE(doc->thread(), QCoreApplication::instance()->thread());
            // findChildren() goes down through the whole tree, so a companion left behind on
            // another thread is found at any depth.
            for (QObject* child : doc->findChildren<QObject*>())
                QCOMPARE(child->thread(), QCoreApplication::instance()->thread());
        } else {
            // Exactly one message: a failure reported at two levels would show up here.
            QCOMPARE(errors.size(), 1);
            QVERIFY2(errors[0].startsWith(error), qPrintable(errors[0]));
            QVERIFY2(errors[0].contains(QDir::toNativeSeparators(m_dir.filePath(name))), qPrintable(errors[0]));
            // What the user reads names no engine code.
            QVERIFY2(!errors[0].contains(QLatin1String("Code: ")), qPrintable(errors[0]));
        }
    }

    // Pages whose content cannot be read are found while loading; the file is then read a second
    // time, with the passwords given the first time.
    void badPagesReadTwice_data()
    {
        // prompts is the number of password questions for the whole opening, including the second
        // reading.
        QTest::addColumn<AppFixture::Sample>("sample");
        QTest::addColumn<QSet<uint>>("bad");
        QTest::addColumn<int>("prompts");
        const QVector<uint> bad = AppFixture::badPages();
        const QSet<uint> badSet(bad.begin(), bad.end());
        QTest::newRow("all pages readable") << AppFixture::Sample::Words << QSet<uint>() << 0;
        QTest::newRow("bad pages") << AppFixture::Sample::BadPage << badSet << 0;
        // The file is read twice but the user is asked once, which shows that the first answers
        // are used again.
        QTest::newRow("bad pages, protected") << AppFixture::Sample::BadPageAes128 << badSet << 1;
    }
    void badPagesReadTwice()
    {
        QFETCH(AppFixture::Sample, sample);
        QFETCH(QSet<uint>, bad);
        QFETCH(int, prompts);
        const QString path = m_app.path(sample);
        if (path.isEmpty())
            QSKIP("sample not available (qpdf missing)");
        PasswordPrompts ui;
        // The providers refer to local objects. They are taken away right after the constructor
        // returns, by which time the load is over.
        WynUi::setInstanceProvider([&ui]() -> WynUi* { return &ui; });
        RecordingProgress progress;
        ProgressView::setInstanceProvider([&progress]() -> ProgressView* { return &progress; });
        std::unique_ptr<DocWrapper> doc(new DocWrapper(path, nullptr));
        ProgressView::setInstanceProvider(nullptr);
        WynUi::setInstanceProvider(nullptr);

        QVERIFY(doc->isValid());
        QCOMPARE(doc->badPages(), bad);
        QCOMPARE(int(ui.asked), prompts);
        const QStringList messages = progress.messages();
        const QString reading = QStringLiteral("Read file from disk ...");
        // The reading message counts the passes over the file: one for a sound document, two when
        // bad pages were found.
        QCOMPARE(messages.count(reading), bad.isEmpty() ? 1 : 2);
        QCOMPARE(messages.last(), QStringLiteral("Finish loading ..."));
        const int pages = int(doc->pageCount());
        // One message for each page even when the file was read twice, so the second pass does not
        // check the pages again.
        QCOMPARE(messages.filter(QStringLiteral("Check PDF document")).size(), pages);
        // Entry 0 is the reading message and the checks follow it, so the last check sits at index
        // pages. With three pages that is entry 3, "page 3 of 3".
        QCOMPARE(messages.at(pages), QStringLiteral("Check PDF document (page %1 of %1) ...").arg(pages));
        // The second reading keeps the full rights the passwords gave.
        if (prompts)
            QVERIFY(doc->docSecurity()->isFullyUnlocked());
        QVERIFY(doc->sxViewer());
        QCOMPARE(doc->sxViewer()->get_PageCount(), unsigned(pages));
        for (int i = 0; i < pages; ++i) {
            SX::Content::IRichContent* content = doc->sxRichContent(unsigned(i), "badPagesReadTwice");
            // The content is missing for exactly the pages that were reported as bad.
            QCOMPARE(!content, bad.contains(uint(i)));
            if (content)
                content->Release();
        }
    }

    void information_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("entries"); // title, subject, keywords, author, producer, application
        QTest::addColumn<QDateTime>("created");
        QTest::addColumn<QDateTime>("modified");
        QTest::addColumn<QList<QSizeF>>("sizes");
        QTest::newRow("all entries and dates")
            << onePage(FullInfo)
            << QStringList{"Old title", "Old subject", "old, words", "Old author", "Pdf Maker 3", "Writer 7"}
            << QDateTime(QDate(2023, 1, 5), QTime(12, 30, 45), Qt::UTC)
            << QDateTime(QDate(2024, 2, 29), QTime(23, 59, 59), Qt::UTC) << QList<QSizeF>{QSizeF(200, 100)};
        // Entries the file does not have come back as empty texts, and its missing dates as
        // invalid ones.
        QTest::newRow("no information") << onePage(QByteArray()) << QStringList{"", "", "", "", "", ""} << QDateTime()
                                        << QDateTime() << QList<QSizeF>{QSizeF(200, 100)};
        // Sizes keep their fractions and follow the rotation: the page of 300 by 400 turned by 90
        // degrees is expected as 400 by 300.
        const QByteArray mixed = PdfBuild::document(
            {page("0 0 595.5 842.25"), page("0 0 200 100"), page("0 0 300 400", "/Rotate 90")}, "<< /Title (Mixed) >>");
        QTest::newRow("mixed page sizes") << mixed << QStringList{"Mixed", "", "", "", "", ""} << QDateTime()
                                          << QDateTime()
                                          << QList<QSizeF>{QSizeF(595.5, 842.25), QSizeF(200, 100), QSizeF(400, 300)};
    }
    void information()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, entries);
        QFETCH(QDateTime, created);
        QFETCH(QDateTime, modified);
        QFETCH(QList<QSizeF>, sizes);
        std::unique_ptr<DocWrapper> doc = openFile(QStringLiteral("info-%1.pdf").arg(QTest::currentDataTag()), bytes);
        QVERIFY(doc->isValid() && doc->docProperties());
        const DocPropertiesStruct info = doc->docProperties()->getDocPropertiesStruct();
        QCOMPARE((QStringList{info.title, info.subject, info.keywords, info.author, info.producer, info.application}),
                 entries);
        // The version of the files the builder writes, the same for each row.
        QCOMPARE(info.pdfVersion, QStringLiteral("1.7"));
        QCOMPARE(info.createdDate, created);
        QCOMPARE(info.modifiedDate, modified);
        QCOMPARE(info.pageCount, sizes.size());
        QCOMPARE(info.pagesPointSizes, sizes);
        QCOMPARE(info.fileInfo, doc->fileInfo());
        // Reading the information must leave the document unmodified.
        QVERIFY(!doc->isModified());
    }

    void informationSetters_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("logged"); // empty: nothing written
        QTest::newRow("title unchanged") << "title" << "Old title" << QString();
        QTest::newRow("title changed") << "title" << "New title" << "Apply Title: \"New title\"";
        // Clearing an entry is a change like any other and is written as an empty text.
        QTest::newRow("subject cleared") << "subject" << "" << "Apply Subject: \"\"";
        QTest::newRow("keywords unchanged") << "keywords" << "old, words" << QString();
        QTest::newRow("keywords changed") << "keywords" << "a, b" << "Apply Keywords: \"a, b\"";
        QTest::newRow("author changed") << "author" << "Ünïcode Äuthor" << "Apply Author: \"Ünïcode Äuthor\"";
        QTest::newRow("author unchanged") << "author" << "Old author" << QString();
    }
    void informationSetters()
    {
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(QString, logged);
        std::unique_ptr<DocWrapper> doc = openFile(QStringLiteral("setters.pdf"), onePage(FullInfo));
        DocProperties* props = doc->docProperties();
        QVERIFY(props);
        QSignalSpy changed(doc.get(), &DocWrapper::isModifiedChanged);
        // Started after the file has been opened, so the log holds only what the setter writes.
        LogCapture log;
        if (field == QLatin1String("title"))
            props->setTitle(text);
        else if (field == QLatin1String("subject"))
            props->setSubject(text);
        else if (field == QLatin1String("keywords"))
            props->setKeywords(text);
        else
            props->setAuthor(text);
        const QStringList applied = log.texts(QStringLiteral("pdf.doc.properties")).filter(QStringLiteral("Apply "));
        QCOMPARE(applied, logged.isEmpty() ? QStringList() : QStringList{logged});
        // The mark, the signal and the log line go together: a setter that is given the present
        // value produces none of them.
        QCOMPARE(doc->isModified(), !logged.isEmpty());
        QCOMPARE(changed.count(), logged.isEmpty() ? 0 : 1);
        const QMap<QString, QString> entries = props->getCurrentSxPropsMap();
        // The column holds "title" while the engine's entry is called "Title", so the first letter
        // is raised.
        const QString key = field.left(1).toUpper() + field.mid(1);
        QCOMPARE(entries.value(key), text);
    }

    // Only the four editable entries are written from a record; producer, application, version,
    // dates and pages stay as the file has them.
    void recordWritesEditableEntriesOnly()
    {
        std::unique_ptr<DocWrapper> doc = openFile(QStringLiteral("record.pdf"), onePage(FullInfo));
        DocProperties* props = doc->docProperties();
        const DocPropertiesStruct before = props->getDocPropertiesStruct();
        // Starts from the record just read, so the fields left alone equal the file's and only the
        // altered ones can cause a write.
        DocPropertiesStruct edited = before;
        edited.title = QStringLiteral("Edited");
        edited.producer = QStringLiteral("Other producer");
        edited.application = QStringLiteral("Other application");
        edited.pdfVersion = QStringLiteral("1.3");
        edited.createdDate = QDateTime::currentDateTime();
        edited.pageCount = 9;
        edited.pagesPointSizes = {QSizeF(1, 1)};
        LogCapture log;
        props->setDocPropertiesStruct(edited);
        // One line only: the altered producer and application are passed over without a write.
        QCOMPARE(log.texts(QStringLiteral("pdf.doc.properties")).filter(QStringLiteral("Apply ")),
                 QStringList{"Apply Title: \"Edited\""});
        // The expected record is the old one with the new title; the other altered values must not
        // come back.
        DocPropertiesStruct expected = before;
        expected.title = QStringLiteral("Edited");
        QCOMPARE(props->getDocPropertiesStruct(), expected);
    }

    // Stamping the application that is there already writes nothing and leaves the document as it was.
    void applicationStamp()
    {
        std::unique_ptr<DocWrapper> doc = openFile(QStringLiteral("stamp.pdf"), onePage(FullInfo));
        DocProperties* props = doc->docProperties();
        LogCapture log;
        // The result is true although nothing had to be written; it tells that the entry has the
        // wanted value.
        QVERIFY(props->setApplication(QStringLiteral("Writer 7")));
        QVERIFY(log.texts(QStringLiteral("pdf.doc.properties")).filter(QStringLiteral("Apply Application:")).isEmpty());
        QVERIFY(!doc->isModified());
        // The static form works on engine properties without a DocProperties object, and the
        // object sees the new value at its next reading.
        QVERIFY(DocProperties::setApplication(doc->sxPdfDocument()->get_Properties(), QStringLiteral("Writer 8")));
        QCOMPARE(props->getDocPropertiesStruct().application, QStringLiteral("Writer 8"));
        // Without properties there is nothing to stamp, and the call reports failure.
        QVERIFY(!DocProperties::setApplication(nullptr, QStringLiteral("Writer 9")));
    }

    void engineAccessEdges()
    {
        std::unique_ptr<DocWrapper> doc(blank(QPageLayout(QPageSize(QPageSize::A5), QPageLayout::Portrait, QMarginsF()), 2));
        QVERIFY(doc->sxAnnots(0));
        // The two pages have the indexes 0 and 1, so 2 is the first one past the end. The -1 of
        // the next line becomes the largest unsigned number.
        QVERIFY(!doc->sxAnnots(2));
        QVERIFY(!doc->sxAnnots(static_cast<unsigned>(-1)));
        // The second argument names the caller; it turns up in the warning when no content can be
        // given.
        SX::Content::IRichContent* content = doc->sxRichContent(1, "engineAccessEdges");
        QVERIFY(content);
        content->Release();
        // The page itself is sound and was read a moment ago. Listing it as bad is enough to have
        // it refused.
        DocWrapper::Private::get(doc.get())->badPages.insert(1);
        LogCapture log;
        QVERIFY(!doc->sxRichContent(1, "badPageCaller"));
        QCOMPARE(log.warnings(), QStringList{"badPageCaller RC is null"});
        QVERIFY(doc->isBadPage(1) && !doc->isBadPage(0));
    }

    // A document whose init never ran releases what it holds and removes its working copy.
    void destroyIncomplete()
    {
        const QString copy = m_dir.filePath(QStringLiteral("working-copy.pdf"));
        QVERIFY(PdfBuild::write(copy, onePage(QByteArray())));
        // The file does not exist, so construction stops before the companions are made and their
        // pointers stay null.
        auto* doc = new DocWrapper(m_dir.filePath(QStringLiteral("absent.pdf")), nullptr);
        QVERIFY(!doc->isValid() && !doc->undoStack() && !doc->pagesModel());
        // Set by hand, since this document never got as far as having a working copy. The path
        // names the file written above.
        DocWrapper::Private::get(doc)->tempFileInfo = QFileInfo(copy);
        // Both calls have to cope with a document that has no viewer and no print companion.
        doc->gotoPage(0);
        doc->print();
        delete doc;
        QVERIFY(!QFile::exists(copy));
    }

    // Runs last: without an engine a blank document cannot be made; the user is told and the object
    // goes away by itself.
    void blankWithoutEngine()
    {
        // Nothing after this line can use the engine, so tests that need it have to be declared
        // above.
        SX::unload();
        LogCapture log;
        // A QPointer turns null when its object is destroyed, which is how the test sees the
        // object go.
        QPointer<DocWrapper> doc = blank();
        QVERIFY(doc && !doc->isValid());
        const QStringList errors = log.warnings().filter(QRegularExpression(QStringLiteral("^Error: 2 ")));
        QCOMPARE(errors.size(), 1);
        // Here the engine code is part of the message, unlike in the messages of openOutcome().
        QVERIFY2(errors[0].endsWith(QLatin1String("Code: SxNullException")), qPrintable(errors[0]));
        // The object has asked to be deleted later. No event loop is running here to do so, so the
        // waiting deletions are carried out by hand.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(doc.isNull());
    }

    // QtTest calls this after the last test wherever it stands, so the fixture is stopped once the
    // engine has already been unloaded.
    void cleanupTestCase() { m_app.stop(); }
};

APPFIXTURE_MAIN(TestDocWrapper)
#include "tst_docwrapper.moc"
