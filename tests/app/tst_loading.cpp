// Opening files through the application with the program's own dialogs: pages whose content cannot
// be read are told once, protected files are not asked for twice, and a load cancelled from the
// progress dialog or the password prompt leaves nothing behind.

#include "application.h"
#include "core/docsecurity.h"
#include "core/docwrapper.h"
#include "core/progressview.h"
#include "core/viewerhostwidget.h"
#include "shared/settingsprovider.h"
#include "sx/sxglobal.h"
#include "ui/models/recentsmodel.h"
#include "ui/progressdialog.h"
#include "ui/ui.h"

#include "appfixture.h"
#include "applicationmain.h"
#include "pdfbuild.h"
#include "passwordscript.h"
#include "wynuitest.h"

#include <sx/sxviewer.h>
#include <wyndesktopapp/widgets/wynbutton.h>

#include <QDir>
#include <QElapsedTimer>
#include <QMutex>
#include <QProcess>
#include <QPointer>
#include <QSemaphore>
#include <QSignalSpy>
#include <QtTest>

namespace {

using PageSet = QSet<uint>;

// Runs f on the GUI thread and waits for it.
template <class F>
void onGui(QObject* context, F f)
{
    QMetaObject::invokeMethod(context, f, Qt::BlockingQueuedConnection);
}

// The program's progress dialog, with one addition: when the load reports the page cancelAt as the
// one being checked, the load's thread waits until the dialog has come up by its own rule, the user
// presses its cancel button, and the wait loop has taken the answer. The values given are kept.
class CancelAtPage final : public ProgressView {
public:
    CancelAtPage(ProgressDialog* dialog, int cancelAt) : m_dialog(dialog), m_cancelAt(cancelAt) {}

    QList<int> values() const
    {
        QMutexLocker lock(&m_mutex);
        return m_values;
    }
    bool pressed() const { return m_pressed; }
    int starts() const { return m_starts; }

    void reset() override { m_dialog->reset(); }
    void threadSafeSetWindowTitle(const QString& value) override { m_dialog->threadSafeSetWindowTitle(value); }
    void setCancelButtonText(const QString& value) override { m_dialog->setCancelButtonText(value); }
    void setMessage(const QString& value) override { m_dialog->setMessage(value); }
    void setRange(int min, int max) override { m_dialog->setRange(min, max); }
    void setMaximum(int max) override { m_dialog->setMaximum(max); }
    void setValue(int val) override
    {
        {
            QMutexLocker lock(&m_mutex);
            m_values << val;
        }
        m_dialog->setValue(val);
        // The check reports page k as value k + 1 and reads the cancel flag right after.
        if (m_cancelAt >= 0 && val == m_cancelAt + 1 && QThread::currentThread() != m_dialog->thread())
            pressCancel();
    }
    int maximum() override { return m_dialog->maximum(); }
    int value() override { return m_dialog->value(); }
    bool wasCanceled() override
    {
        const bool cancelled = m_dialog->wasCanceled();
        if (cancelled)
            m_cancelSeen.release();
        return cancelled;
    }
    bool threadSafeIsVisible() override { return m_dialog->threadSafeIsVisible(); }
    void startProgress() override
    {
        ++m_starts;
        m_dialog->startProgress();
    }
    void finishProgress(int minVisibilityTime) override { m_dialog->finishProgress(minVisibilityTime); }

private:
    void pressCancel()
    {
        ProgressDialog* dialog = m_dialog;
        QElapsedTimer clock;
        clock.start();
        bool visible = false;
        while (!visible && clock.elapsed() < 10000) {
            onGui(dialog, [dialog, &visible] { visible = dialog->isVisible(); });
            if (!visible)
                QThread::msleep(10);
        }
        if (!visible)
            return;
        // The button's own signal: a synthetic click does not count where no pointer is over it.
        onGui(dialog, [dialog] {
            if (auto* button = qobject_cast<WynButton*>(dialog->button(0)))
                emit button->clicked();
        });
        if (!m_cancelSeen.tryAcquire(1, 10000))
            return;
        // The wait loop sets the document's flag right after the answer: let that pass end.
        onGui(dialog, [] {});
        m_pressed = true;
    }

    ProgressDialog* m_dialog;
    const int m_cancelAt;
    mutable QMutex m_mutex;
    QList<int> m_values;
    QSemaphore m_cancelSeen;
    std::atomic_bool m_pressed{false};
    std::atomic_int m_starts{0};
};

// The documents made as children of a parent while it watches, with their state read when each was
// about to go: a cancelled load's document is deleted later, and the event loop may run that
// deletion before the test looks (a nested loop of a dialog, a busy machine).
class MadeDocuments final : public QObject {
public:
    struct Seen {
        QPointer<QObject> object;
        bool read = false;
        bool canceled = false;
        bool valid = false;
    };

    explicit MadeDocuments(QObject* parent) : m_parent(parent) { parent->installEventFilter(this); }
    ~MadeDocuments() override
    {
        if (m_parent)
            m_parent->removeEventFilter(this);
        for (const Seen& seen : qAsConst(m_seen))
            if (seen.object)
                seen.object->removeEventFilter(this);
    }

    // Every document seen, its state read now for those still there.
    QList<Seen> seen()
    {
        for (Seen& seen : m_seen)
            read(seen);
        return m_seen;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_parent && event->type() == QEvent::ChildAdded) {
            // Still being built: watched until its deletion, which the filter sees first.
            QObject* child = static_cast<QChildEvent*>(event)->child();
            m_seen.append(Seen{child});
            child->installEventFilter(this);
        } else if (event->type() == QEvent::DeferredDelete) {
            for (Seen& seen : m_seen)
                if (seen.object == watched)
                    read(seen);
        }
        return false;
    }

private:
    static void read(Seen& seen)
    {
        if (seen.read || !seen.object)
            return;
        auto* doc = qobject_cast<DocWrapper*>(seen.object.data());
        if (!doc)
            return;
        seen.read = true;
        seen.canceled = doc->isCanceled();
        seen.valid = doc->isValid();
    }

    QPointer<QObject> m_parent;
    QList<Seen> m_seen;
};

} // namespace

Q_DECLARE_METATYPE(AppFixture::Sample)
Q_DECLARE_METATYPE(PageSet)

class TestLoading : public QObject {
    Q_OBJECT

public:
    explicit TestLoading(const QString& dataDir) : m_dataDir(dataDir) {}

private slots:
    void initTestCase()
    {
        useTestEngineAndSettings(m_dataDir);
        QVERIFY(app()->init());
        // Dialogs wait for their parent window to show.
        QWidget* window = WynUi::instance()->mainWindow();
        QVERIFY(window);
        window->show();
        QVERIFY(ProgressDialog::instance());
    }

    void cleanup()
    {
        ProgressView::setInstanceProvider([]() -> ProgressView* { return ProgressDialog::instance(); });
        app()->setCurrentDocWrapper(nullptr);
        for (DocWrapper* doc : app()->docWrappers())
            app()->closeDocWrapper(doc);
        flushDeletes();
        QVERIFY(app()->docWrappers().isEmpty());
    }

    // The load finds the pages, reads the file again without a second prompt, and the user is told
    // the pages by their numbers.
    void badPagesTold_data()
    {
        QTest::addColumn<AppFixture::Sample>("sample");
        QTest::addColumn<QStringList>("steps"); // see PasswordScript; button 2 is OK
        QTest::addColumn<int>("prompts");
        QTest::addColumn<bool>("objectStreams"); // the file's page tree inside (encrypted) object streams
        const QStringList passwords{"u:" + AppFixture::userPassword(), "o:" + AppFixture::ownerPassword(), "b:2"};
        QTest::newRow("plain") << AppFixture::Sample::BadPage << QStringList() << 0 << false;
        QTest::newRow("protected") << AppFixture::Sample::BadPageAes128 << passwords << 1 << false;
        QTest::newRow("protected, in object streams") << AppFixture::Sample::BadPageAes128 << passwords << 1 << true;
    }
    void badPagesTold()
    {
        QFETCH(AppFixture::Sample, sample);
        QFETCH(QStringList, steps);
        QFETCH(int, prompts);
        QFETCH(bool, objectStreams);
        QString path = m_samples.path(sample);
        if (path.isEmpty())
            QSKIP("sample not available (qpdf missing)");
        if (objectStreams) {
            const QString packed = QDir(m_samples.newFolder(QStringLiteral("objstm"))).filePath(QStringLiteral("packed.pdf"));
            QProcess qpdf;
            qpdf.start(QStringLiteral("qpdf"), {QStringLiteral("--password=") + AppFixture::ownerPassword(),
                                                QStringLiteral("--object-streams=generate"), path, packed});
            QVERIFY(qpdf.waitForFinished(60000));
            QVERIFY(QFile::exists(packed));
            path = packed;
        }
        BoxAnswers boxes([](WynMessageBox*) { return 1; });
        PasswordScript script(steps);
        QSignalSpy created(app(), &Application::docWrapperCreated);
        app()->openPdfFiles({path});

        QCOMPARE(created.count(), 1);
        DocWrapper* doc = app()->docWrappers().value(0);
        QVERIFY(doc && doc->isValid());
        const QVector<uint> bad = AppFixture::badPages();
        QCOMPARE(doc->badPages(), PageSet(bad.begin(), bad.end()));
        QCOMPARE(script.dialogs, prompts);
        QVERIFY(!script.leftOpen);
        QVERIFY(doc->docSecurity()->isFullyUnlocked());
        QCOMPARE(boxes.boxes.size(), 1);
        const QString text = boxes.boxes.first().text;
        QVERIFY2(text.startsWith(QStringLiteral("There are errors detected while loading content on pages: 2, 4.")),
                 qPrintable(text));
        QCOMPARE(boxes.boxes.first().thread, QThread::currentThread());
        QVERIFY(doc->sxViewer());
        QCOMPARE(doc->sxViewer()->get_PageCount(), 4u);
    }

    // A file with no page that reads gets the not-a-PDF error and no tab; one that reads fewer pages
    // than its tree counts opens and says how many.
    void damagedFilesTold_data()
    {
        QTest::addColumn<QByteArray>("kids"); // of the page tree, beside two pages that read
        QTest::addColumn<int>("count");       // its /Count, -1: none
        QTest::addColumn<int>("opened");      // pages of the tab, 0: no tab
        QTest::addColumn<QString>("told");    // the start of the one box, empty: none
        QTest::addColumn<bool>("looping");    // an update after the file names itself as its predecessor
        const QString invalid = QStringLiteral("An error has occurred when trying to open \"%1\". File is not a valid pdf file.");
        QTest::newRow("intact") << QByteArray("P1 P2") << 2 << 2 << QString() << false;
        QTest::newRow("no kid reads") << QByteArray("90 0 R") << 1 << 0 << invalid << false;
        QTest::newRow("empty tree") << QByteArray() << 0 << 0 << invalid << false;
        QTest::newRow("one kid of three missing") << QByteArray("P1 P2 90 0 R") << 3 << 2
                                                  << QStringLiteral("Only 2 of the 3 pages of this file could be read") << false;
        QTest::newRow("a count the file cannot hold") << QByteArray("P1 P2") << 1000000 << 2
                                                      << QStringLiteral("Only 2 of the 1000000 pages of this file could be read") << false;
        // Without a count there is no claim of pages to tell: the tree is mended as any damage is.
        QTest::newRow("no count") << QByteArray("P1 P2") << -1 << 2 << QStringLiteral("This file was damaged and has been repaired.") << false;
        // The update's section alone lacks the catalog: the whole file is read as a damaged one is.
        QTest::newRow("an update that names itself") << QByteArray("P1 P2") << 2 << 2
                                                     << QStringLiteral("This file was damaged and has been repaired.") << true;
        QTest::newRow("an update that names itself, one kid of three missing")
            << QByteArray("P1 P2 90 0 R") << 3 << 2 << QStringLiteral("Only 2 of the 3 pages of this file could be read") << true;
    }
    void damagedFilesTold()
    {
        QFETCH(QByteArray, kids);
        QFETCH(int, count);
        QFETCH(int, opened);
        QFETCH(QString, told);
        QFETCH(bool, looping);
        PdfBuild::Builder b;
        const int catalog = b.reserve();
        const int root = b.reserve();
        const auto page = [&] {
            return PdfBuild::ref(b.add("<< /Type /Page /Parent " + PdfBuild::ref(root) + " /MediaBox [0 0 200 200] >>"));
        };
        kids.replace("P1", page()).replace("P2", page());
        b.set(root, "<< /Type /Pages /Kids [" + kids + "]" + (count < 0 ? QByteArray() : " /Count " + QByteArray::number(count)) + " >>");
        b.set(catalog, "<< /Type /Catalog /Pages " + PdfBuild::ref(root) + " >>");
        const QString path = QDir(m_samples.newFolder(QStringLiteral("damaged-%1").arg(QString(QTest::currentDataTag()).remove(' ')))).filePath(QStringLiteral("d.pdf"));
        QByteArray bytes = b.build(catalog);
        if (looping)
            bytes = PdfBuild::appendUpdate(bytes, {{root, b.body(root)}}, b.size() + 1, catalog, PdfBuild::PrevSelf);
        QVERIFY(PdfBuild::write(path, bytes));
        BoxAnswers boxes([](WynMessageBox*) { return 1; });
        QSignalSpy created(app(), &Application::docWrapperCreated);
        app()->openPdfFiles({path});
        flushDeletes();
        QCOMPARE(created.count(), opened ? 1 : 0);
        QCOMPARE(app()->docWrappers().size(), opened ? 1 : 0);
        if (opened)
            QCOMPARE(int(app()->docWrappers().first()->pageCount()), opened);
        QCOMPARE(boxes.boxes.size(), told.isEmpty() ? 0 : 1);
        if (!told.isEmpty()) {
            const QString text = boxes.boxes.first().text;
            const QString expected = told.contains(QLatin1String("%1")) ? told.arg(QDir::toNativeSeparators(path)) : told;
            QVERIFY2(text.startsWith(expected), qPrintable(text));
        }
    }

    static QStringList rowsOf(const QAbstractItemModel* model)
    {
        QStringList rows;
        for (int row = 0; row < model->rowCount(); ++row)
            rows << model->index(row, 0).data(Qt::UserRole).toString();
        return rows;
    }

    // A load cancelled from the progress dialog while page cancelAt is checked, or at the password
    // prompt, ends the whole request: nothing is registered, the file after it is not opened, and the
    // document, its widgets, the dialog and the wait cursor are gone.
    void cancelled_data()
    {
        QTest::addColumn<AppFixture::Sample>("sample");
        QTest::addColumn<int>("cancelAt");
        QTest::addColumn<QStringList>("steps"); // see PasswordScript; button 0 is cancel
        QTest::newRow("progress, first page") << AppFixture::Sample::Words << 0 << QStringList();
        QTest::newRow("progress, third page") << AppFixture::Sample::Words << 2 << QStringList();
        QTest::newRow("password prompt") << AppFixture::Sample::Aes128 << -1 << QStringList{"b:0"};
    }
    void cancelled()
    {
        QFETCH(AppFixture::Sample, sample);
        QFETCH(int, cancelAt);
        QFETCH(QStringList, steps);
        const QString path = m_samples.path(sample);
        if (path.isEmpty())
            QSKIP("sample not available (qpdf missing)");
        const QString next = m_samples.path(AppFixture::Sample::Plain);
        auto* ui = qobject_cast<Ui*>(WynUi::instance());
        QVERIFY(ui);
        const int recents = ui->recentsModel()->rowCount();
        const QStringList recentsBefore = rowsOf(ui->recentsModel());
        CancelAtPage progress(ProgressDialog::instance(), cancelAt);
        ProgressView::setInstanceProvider([&progress]() -> ProgressView* { return &progress; });
        BoxAnswers boxes;
        PasswordScript script(steps);
        QSignalSpy created(app(), &Application::docWrapperCreated);
        MadeDocuments made(app());
        app()->openPdfFiles({path, next});

        QCOMPARE(created.count(), 0);
        QVERIFY(app()->docWrappers().isEmpty());
        QCOMPARE(ui->recentsModel()->rowCount(), recents);
        // Neither added nor moved up: a file listed before stays where it was.
        for (const QString& file : {path, next})
            QVERIFY2(recentsBefore.indexOf(QFileInfo(file).absoluteFilePath()) == rowsOf(ui->recentsModel()).indexOf(QFileInfo(file).absoluteFilePath()),
                     qPrintable(file));
        QCOMPARE(boxes.boxes.size(), 0);
        QCOMPARE(script.dialogs, steps.isEmpty() ? 0 : 1);
        if (cancelAt >= 0) {
            QVERIFY(progress.pressed());
            // No page after the cancelled one was checked.
            const QList<int> values = progress.values();
            QCOMPARE(values.last(), cancelAt + 1);
            QCOMPARE(*std::max_element(values.begin(), values.end()), cancelAt + 1);
        }
        // One document was made, for the first file, and it went cancelled and invalid.
        QList<MadeDocuments::Seen> docs;
        for (const MadeDocuments::Seen& seen : made.seen())
            if (seen.read)
                docs << seen;
        QCOMPARE(docs.size(), 1);
        QVERIFY(docs.first().canceled && !docs.first().valid);
        flushDeletes();
        QVERIFY(docs.first().object.isNull());
        for (QWidget* widget : QApplication::allWidgets())
            QVERIFY2(!qobject_cast<ViewerHostWidget*>(widget), "a viewer host is left");
        QTRY_VERIFY(!ProgressDialog::instance()->isVisible());
        QVERIFY(!QApplication::overrideCursor());
    }

    // The dialog's estimate waits before it decides: after a slow first page or two a quick load
    // looks long, and it ends before a dialog would tell anything (a load under 500 ms never shows
    // one). A load slow to its end shows it, and its cancel button ends the load.
    void slowFirstPages_data()
    {
        QTest::addColumn<int>("pages");
        QTest::addColumn<QByteArray>("slowTurns"); // pages:ms, see the engine's test hooks
        QTest::addColumn<int>("cancelAt");         // -1: not cancelled
        QTest::newRow("first two of 100 pages slow") << 100 << QByteArray("2:60") << -1;
        QTest::newRow("slow to the end, cancelled") << 30 << QByteArray("30:50") << 25;
    }
    void slowFirstPages()
    {
        QFETCH(int, pages);
        QFETCH(QByteArray, slowTurns);
        QFETCH(int, cancelAt);
        const QString tag = QString(QTest::currentDataTag()).remove(' ').remove(',');
        const QString path = QDir(m_samples.newFolder(QStringLiteral("slow-%1").arg(tag))).filePath(QStringLiteral("slow.pdf"));
        QVERIFY(PdfBuild::write(path, PdfBuild::blankDocument(pages)));
        // A dialog still up from before would count as shown from the start.
        QTRY_VERIFY(!ProgressDialog::instance()->threadSafeIsVisible());
        CancelAtPage progress(ProgressDialog::instance(), cancelAt);
        ProgressView::setInstanceProvider([&progress]() -> ProgressView* { return &progress; });
        qputenv("PDFCORE_TEST_CHECK_SLOW_TURNS", slowTurns);
        QElapsedTimer clock;
        clock.start();
        app()->openPdfFiles({path});
        const qint64 openMs = clock.elapsed();
        qunsetenv("PDFCORE_TEST_CHECK_SLOW_TURNS");
        if (cancelAt < 0) {
            QCOMPARE(app()->docWrappers().size(), 1);
            // Only a load that took that long may have shown it (a loaded machine).
            QVERIFY2(progress.starts() == 0 || openMs >= 500,
                     qPrintable(QStringLiteral("dialog shown for a load of %1 ms").arg(openMs)));
        } else {
            QVERIFY(progress.pressed());
            QCOMPARE(progress.starts(), 1);
            QVERIFY(app()->docWrappers().isEmpty());
            QCOMPARE(progress.values().last(), cancelAt + 1);
        }
        QTRY_VERIFY(!ProgressDialog::instance()->isVisible());
    }

private:
    Application* app() const { return Application::instance(); }

    QString m_dataDir;
    AppFixture::Fixture m_samples; // only its sample files: the application loads the engine
};

APPLICATION_TEST_MAIN(TestLoading)
#include "tst_loading.moc"
