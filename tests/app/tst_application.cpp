// The application object inside this test process: the command-line message, the registry of open
// documents, the current document with its tool, and the followers of the current document.

#include "application.h"
#include "commandline.h"
#include "core/corehost.h"
#include "core/docwrapper.h"
#include "core/docwrapper_p.h"
#include "core/docwrapperdependent.h"
#include "core/toolmodesprovider.h"
#include "shared/settingsprovider.h"
#include "sx/sxglobal.h"
#include "ui/models/recentsmodel.h"
#include "ui/ui.h"
#include "ui/uihost.h"

#include "applicationmain.h"
#include "passwordscript.h"
#include "pdfbuild.h"
#include "wynuitest.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QSemaphore>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Records the notifications of the current document as short texts.
class Follower : public QObject, public DocWrapperDependent {
public:
    // The log belongs to the caller and must outlive the follower, which writes through the
    // pointer at each notification.
    explicit Follower(QStringList* log)
        : m_log(log)
    {
    }

protected:
    // Writes the base name, so A.pdf gives "doc:A", and "doc:-" when no document is followed. The
    // rows of followerNotifications_data compare these texts exactly.
    void onDocWrapperChanged() override
    {
        *m_log << QStringLiteral("doc:") + (docWrapper() ? docWrapper()->fileInfo().baseName() : QStringLiteral("-"));
    }
    // The argument is tested for null and nothing more: "lock" means that a security object is
    // there, not that the document is locked.
    void onLockStateChanged(DocSecurity* security) override
    {
        *m_log << (security ? QStringLiteral("lock") : QStringLiteral("lock:-"));
    }
    // The enum value is written as a number, so renumbering Enums::ToolMode changes the expected
    // texts such as "mode:1".
    void onCurrentToolModeChanged(Enums::ToolMode mode) override
    {
        *m_log << QStringLiteral("mode:%1").arg(int(mode));
    }
    void onCurrentToolChanged(Enums::ToolType type) override { *m_log << QStringLiteral("tool:%1").arg(int(type)); }

private:
    QStringList* m_log;
};

} // namespace

// The test functions share one Application, one main window and one folder of files. Qt Test calls
// the private slots in the order of their declaration, with init() and cleanup() around each test
// function and each data row, so what one test leaves behind in the application or the settings is
// seen by the next.
class TestApplication : public QObject {
    Q_OBJECT

public:
    explicit TestApplication(const QString& dataDir)
        : m_dataDir(dataDir)
    {
    }

private slots:
    void initTestCase();
    void userFoldersInsideTestHome();
    // Must stay ahead of the tests that open documents: it needs an application whose main window
    // does not exist yet, and it is the one that calls Application::init() and lets the splash go.
    void pathsBeforeMainWindowOpenWhenSplashGoes();
    void init();
    void cleanup();

    void commandLineMessage_data();
    void commandLineMessage();
    void installerLaunch_data();
    void installerLaunch();

    void openKeepsValidFilesInOrder();
    void requestReadsItsFilesSideBySide();
    void registryFollowsDeletedDocuments();
    void openFileOnceWhateverItsPath();
    void fileAskedForWhileItLoadsOpensOnce();
    void docWrapperByUuid();
    void mainWindowClosesLastOpenedFirst();
    void currentDocumentCarriesTool();
    void sameCurrentDocumentAnnouncesNothing();

    void followerNotifications_data();
    void followerNotifications();

    void imageFilesAndTemporaryPaths();
    void maintenanceMode();
    void coreHostAnswersForTheApplication();
    void uiHostAnswersForTheApplication();

private:
    Application* app() const { return Application::instance(); }
    QString pdf(const QString& name);
    // Gives the new document, or null when the request added none to the registry.
    DocWrapper* open(const QString& name);

    QString m_dataDir;
    // Shared by all tests, so a file written by one is still there for the next; the folder is
    // removed with the test object.
    QTemporaryDir m_files;
    // Lives from init() to cleanup() and is null outside a test, so a count of boxes covers one
    // test or one data row.
    BoxAnswers* m_boxes = nullptr;
};

// Writes a one-page PDF at the first request for a name and returns the same path afterwards. A
// file already there is kept as it is, whatever it holds, so a name used for a broken file must
// not be asked for here.
QString TestApplication::pdf(const QString& name)
{
    const QString path = m_files.filePath(name);
    if (!QFile::exists(path))
        PdfBuild::write(path, PdfBuild::document({PdfBuild::Page()}));
    return path;
}

// Tells success by the size of the registry before and after the request. A file that is open
// already adds nothing, so asking twice for "A.pdf" in one test gives a document and then null.
DocWrapper* TestApplication::open(const QString& name)
{
    const int before = app()->docWrappers().size();
    app()->openPdfFiles({pdf(name)});
    // Relies on the registry appending new documents at its end.
    return app()->docWrappers().size() > before ? app()->docWrappers().last() : nullptr;
}

void TestApplication::initTestCase()
{
    // A failure here keeps Qt Test from running any test function.
    QVERIFY(m_files.isValid());
    useTestEngineAndSettings(m_dataDir);
}

// Nothing the application writes reaches the user's own folders.
void TestApplication::userFoldersInsideTestHome()
{
    // The closing slash matters: without it a sibling such as "data2" would pass as lying inside
    // "data".
    const QString home = m_dataDir + QLatin1Char('/');
    // The variable's name doubles as the failure message, so a failing run tells which one points
    // elsewhere.
    for (const char* variable : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME",
                                 "XDG_RUNTIME_DIR"})
        QVERIFY2(qEnvironmentVariable(variable).startsWith(home), variable);
    for (auto location : {QStandardPaths::AppConfigLocation, QStandardPaths::AppDataLocation,
                          QStandardPaths::CacheLocation})
        QVERIFY2(QStandardPaths::writableLocation(location).startsWith(home),
                 qPrintable(QStandardPaths::writableLocation(location)));
    QVERIFY(QDir::homePath().startsWith(home));
    QVERIFY(Application::tempDocsFolder().startsWith(home));
    QVERIFY(SettingsProvider::instance()->fileName().startsWith(home));
}

// Follows paths asked for too early through three stages: no main window, main window made, splash
// gone. Only the last one opens them.
void TestApplication::pathsBeforeMainWindowOpenWhenSplashGoes()
{
    QSignalSpy created(app(), &Application::docWrapperCreated);
    app()->openPdfFiles({pdf("first.pdf")});
    app()->openPdfFiles({pdf("second.pdf")});
    // Both requests are held back, without a document being made for them.
    QCOMPARE(created.count(), 0);

    // Making the main window does not release the waiting paths; the count is still zero two lines
    // further down.
    QVERIFY(app()->init());
    QVERIFY(WynUi::instance()->mainWindow());
    QCOMPARE(created.count(), 0);

    // The signal is emitted by hand in place of a real splash. It opens the paths of both earlier
    // calls, in the order they were asked for.
    emit app()->splashDestroyed();
    QCOMPARE(created.count(), 2);
    QCOMPARE(app()->docWrappers().at(0)->fileInfo().fileName(), QStringLiteral("first.pdf"));
    QCOMPARE(app()->docWrappers().at(1)->fileInfo().fileName(), QStringLiteral("second.pdf"));
    // The list was taken out before the files opened: nothing opens twice.
    emit app()->splashDestroyed();
    QCOMPARE(created.count(), 2);
    // Once the main window exists, paths open at once.
    QVERIFY(open("third.pdf"));
}

void TestApplication::init()
{
    m_boxes = new BoxAnswers;
}

// Brings the registry back to empty for the next test. The tool chosen last outlives this, since
// the application keeps it while no document is current, so a test that depends on the tool has to
// set it first.
void TestApplication::cleanup()
{
    app()->setCurrentDocWrapper(nullptr);
    // A closed document stays in the registry until it is deleted, so closing does not shorten the
    // list under the loop.
    for (DocWrapper* doc : app()->docWrappers())
        app()->closeDocWrapper(doc);
    // closeDocWrapper() leaves the deletion to the event loop; without this the check for an empty
    // registry would fail.
    flushDeletes();
    QVERIFY(app()->docWrappers().isEmpty());
    delete m_boxes;
    m_boxes = nullptr;
}

// Each row gives the arguments after the program name and the names expected in the message, in
// order.
void TestApplication::commandLineMessage_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("sent"); // relative to the working folder

    QTest::newRow("nothing") << QStringList() << QStringList();
    QTest::newRow("upper-case suffix") << QStringList{"A.PDF"} << QStringList{"A.PDF"};
    QTest::newRow("missing file") << QStringList{"missing.pdf"} << QStringList();
    QTest::newRow("text file") << QStringList{"notes.txt"} << QStringList();
    // The folder gets into the message because its name ends in .pdf and it exists. openPdfFiles()
    // is the one that turns a folder away, as openKeepsValidFilesInOrder shows.
    QTest::newRow("folder named like a pdf") << QStringList{"x.pdf"} << QStringList{"x.pdf"};
    QTest::newRow("relative path made absolute") << QStringList{"sub/../sub/b.pdf"} << QStringList{"sub/b.pdf"};
    // The two files keep the order of the arguments, not an alphabetical one, and the switch
    // "-inst" is not taken for a path.
    QTest::newRow("order kept, others dropped")
        << QStringList{"sub/b.pdf", "missing.pdf", "A.PDF", "notes.txt", "-inst"}
        << QStringList{"sub/b.pdf", "A.PDF"};
}

// Builds a small working folder, so that relative arguments have something to resolve against, and
// compares the whole message.
void TestApplication::commandLineMessage()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, sent);

    QTemporaryDir work;
    QDir dir(work.path());
    QVERIFY(dir.mkpath(QStringLiteral("sub")) && dir.mkpath(QStringLiteral("x.pdf")));
    for (const QString& name : {QStringLiteral("A.PDF"), QStringLiteral("notes.txt"), QStringLiteral("sub/b.pdf")})
        QVERIFY(PdfBuild::write(dir.filePath(name), "%PDF-1.7\n"));
    // The working folder belongs to the whole process. It is put back right after the call, before
    // a failing comparison can leave the function.
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(work.path()));
    // The first entry stands in the place of the program name, as in a real argument list.
    const QString message = collectCommandLinePdfFiles(QStringList{"wynpdfeditor"} + arguments);
    QDir::setCurrent(previous);

    QStringList expected;
    // Turns the row's names into the absolute, cleaned paths that the message must hold:
    // "sub/b.pdf" becomes the working folder followed by "/sub/b.pdf".
    for (const QString& name : sent)
        expected << QDir::cleanPath(dir.absoluteFilePath(name));
    // The paths are joined with ":::", so two files give "<folder>/sub/b.pdf:::<folder>/A.PDF",
    // and no files give an empty message.
    QCOMPARE(message, expected.join(QStringLiteral(":::")));
}

// One or two dashes both count, and the switch may follow a file name; the comparison respects
// case.
void TestApplication::installerLaunch_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("installer");
    QTest::newRow("double dash") << QStringList{"a.pdf", "--inst"} << true;
    QTest::newRow("single dash") << QStringList{"-inst"} << true;
    QTest::newRow("capitals do not count") << QStringList{"-INST"} << false;
    QTest::newRow("none") << QStringList{"a.pdf"} << false;
}

void TestApplication::installerLaunch()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, installer);
    QCOMPARE(isInstallerLaunch(QStringList{"wynpdfeditor"} + arguments), installer);
}

// Sends two good paths and three bad ones in a single request: the good ones open in order, and a
// bad one costs a box but does not stop those after it.
void TestApplication::openKeepsValidFilesInOrder()
{
    QVERIFY(QDir(m_files.path()).mkpath(QStringLiteral("folder.pdf")));
    QVERIFY(PdfBuild::write(m_files.filePath("notes.txt"), "text"));
    QSignalSpy created(app(), &Application::docWrapperCreated);

    app()->openPdfFiles({pdf("A.pdf"), m_files.filePath("missing.pdf"), m_files.filePath("notes.txt"),
                         m_files.filePath("folder.pdf"), pdf("B.pdf")});

    QCOMPARE(created.count(), 2);
    const QList<DocWrapper*> docs = app()->docWrappers();
    QCOMPARE(docs.size(), 2);
    QCOMPARE(docs.at(0)->fileInfo().fileName(), QStringLiteral("A.pdf"));
    QCOMPARE(docs.at(1)->fileInfo().fileName(), QStringLiteral("B.pdf"));
    // The application is the parent, so it owns the documents it opens.
    QCOMPARE(docs.at(0)->parent(), app());
    // One box for each path that failed, in order.
    QCOMPARE(m_boxes->boxes.size(), 3);
    QVERIFY(m_boxes->boxes.at(0).text.contains(QLatin1String("File not exists.")));
    QVERIFY(m_boxes->boxes.at(1).text.contains(QLatin1String("File is not a valid pdf file.")));
    // A folder is no file, whatever its name.
    QVERIFY(m_boxes->boxes.at(2).text.contains(QLatin1String("File not exists.")));
    // The last file opened comes first in the recent files.
    auto* ui = qobject_cast<Ui*>(WynUi::instance());
    QVERIFY(ui);
    // Row 0 is the newest entry. B was opened after A, so B is in row 0 and A in row 1; the path
    // is kept under Qt::UserRole.
    QCOMPARE(ui->recentsModel()->index(0).data(Qt::UserRole).toString(), QFileInfo(pdf("B.pdf")).absoluteFilePath());
    QCOMPARE(ui->recentsModel()->index(1).data(Qt::UserRole).toString(), QFileInfo(pdf("A.pdf")).absoluteFilePath());
}

// Shows with two hooks in the loading code that the files of one request are all started before
// the first is completed, while completion, boxes and tabs still keep the request's order.
void TestApplication::requestReadsItsFilesSideBySide()
{
    QVERIFY(PdfBuild::write(m_files.filePath("bad1.pdf"), "no pdf at all"));
    QVERIFY(PdfBuild::write(m_files.filePath("bad2.pdf"), "no pdf either"));
    const QStringList paths = {pdf("A.pdf"), m_files.filePath("bad1.pdf"), pdf("B.pdf"), m_files.filePath("bad2.pdf"),
                               pdf("C.pdf")};
    // Read one after the other, no file would begin before the first is completed: the wait for
    // the four others would then run out.
    QSemaphore begun;
    // Stays false if the first completion runs out of time, and also if no completion is reached
    // at all.
    bool othersBegunFirst = false;
    int completions = 0;
    QStringList boxesAtCompletion;
    // Adds one permit for each load that has begun. A semaphore is used because it may be released
    // from another thread than the one waiting.
    DocWrapper::Private::loadStartedForTest = [&begun](DocWrapper*) { begun.release(); };
    // Runs when a load is completed. The first call waits for five permits, one for each path and
    // its own included, for at most 60000 ms; the later calls do not wait.
    DocWrapper::Private::finishLoadForTest = [&](DocWrapper* doc) {
        if (completions++ == 0)
            othersBegunFirst = begun.tryAcquire(paths.size(), 60000);
        // Notes the file together with the number of boxes shown up to then, which ties the boxes
        // to the order of completion.
        boxesAtCompletion << doc->fileInfo().fileName() + QLatin1Char(':') + QString::number(m_boxes->boxes.size());
    };
    // The hooks are static and refer to local variables. The guard is declared after those
    // variables, so it clears the hooks before they go, even when a failing check returns early.
    const auto unhook = qScopeGuard([] {
        DocWrapper::Private::loadStartedForTest = nullptr;
        DocWrapper::Private::finishLoadForTest = nullptr;
    });
    QSignalSpy created(app(), &Application::docWrapperCreated);

    app()->openPdfFiles(paths);

    QVERIFY(othersBegunFirst);
    // Completed, and their boxes shown, in the request's order: a box comes once its file is reached.
    QCOMPARE(boxesAtCompletion, QStringList({"A.pdf:0", "bad1.pdf:0", "B.pdf:1", "bad2.pdf:1", "C.pdf:2"}));
    // The counts above follow from this: bad1 is completed with no box yet and then shows its own,
    // so B sees 1; bad2 still sees 1 and adds the second, so C sees 2.
    QCOMPARE(m_boxes->boxes.size(), 2);
    QVERIFY2(m_boxes->boxes.at(0).text.contains(QLatin1String("bad1.pdf")), qPrintable(m_boxes->boxes.at(0).text));
    QVERIFY2(m_boxes->boxes.at(1).text.contains(QLatin1String("bad2.pdf")), qPrintable(m_boxes->boxes.at(1).text));
    // The completion hook runs for all five files, but docWrapperCreated is emitted just for the
    // three that could be opened.
    QCOMPARE(created.count(), 3);
    QStringList tabs;
    for (DocWrapper* doc : app()->docWrappers())
        tabs << doc->fileInfo().fileName();
    QCOMPARE(tabs, QStringList({"A.pdf", "B.pdf", "C.pdf"}));
    // After a request with several files, the last one opened is current.
    QCOMPARE(app()->currentDocWrapper(), app()->docWrappers().last());
}

void TestApplication::registryFollowsDeletedDocuments()
{
    DocWrapper* a = open("A.pdf");
    DocWrapper* b = open("B.pdf");
    QVERIFY(a && b);
    // Opening B made B current, so A has to be chosen again for its deletion to touch the current
    // document.
    app()->setCurrentDocWrapper(a);
    // Deleted without closeDocWrapper: the registry and the current document still let go.
    delete a;
    QCOMPARE(app()->docWrappers(), QList<DocWrapper*>{b});
    QCOMPARE(app()->currentDocWrapper(), static_cast<DocWrapper*>(nullptr));

    QSignalSpy destroyed(app(), &Application::docWrapperDestroyed);
    // Closing null is allowed and announces nothing.
    app()->closeDocWrapper(nullptr);
    QCOMPARE(destroyed.count(), 0);
    app()->closeDocWrapper(b);
    // The signal comes at the call to closeDocWrapper(), while the object still exists and is
    // still registered; receivers can use the pointer at that time.
    QCOMPARE(destroyed.count(), 1);
    // Deleted later, from the event loop.
    QCOMPARE(app()->docWrappers(), QList<DocWrapper*>{b});
    flushDeletes();
    QVERIFY(app()->docWrappers().isEmpty());
}

// Asks for an open file through an absolute path, a symbolic link, a relative path and a path with
// "..", then for a different file with the same name.
void TestApplication::openFileOnceWhateverItsPath()
{
    DocWrapper* a = open("A.pdf");
    DocWrapper* b = open("B.pdf");
    QVERIFY(a && b);
    QCOMPARE(app()->currentDocWrapper(), b);
    QVERIFY(QFile::link(pdf("A.pdf"), m_files.filePath("link-to-A.pdf")));
    QVERIFY(QDir(m_files.path()).mkpath(QStringLiteral("sub/other")));
    PdfBuild::write(m_files.filePath("sub/A.pdf"), PdfBuild::document({PdfBuild::Page()}));
    const QString before = QDir::currentPath();
    // Puts the working folder back on every way out, since a failing check returns from the middle
    // of the function.
    const auto restore = qScopeGuard([before] { QDir::setCurrent(before); });
    // From sub/other, "../../A.pdf" is the file that is open, while "../A.pdf" is the other one in
    // sub.
    QVERIFY(QDir::setCurrent(m_files.filePath("sub/other")));
    QSignalSpy created(app(), &Application::docWrapperCreated);

    // Each names A.pdf: its tab becomes current, no second copy opens.
    for (const QString& path : {pdf("A.pdf"), m_files.filePath("link-to-A.pdf"), QStringLiteral("../../A.pdf"),
                                m_files.filePath("sub/../A.pdf")}) {
        // Makes B current in each round; otherwise A would still be current from the round before
        // and the check would prove nothing.
        app()->setCurrentDocWrapper(b);
        app()->openPdfFiles({path});
        QCOMPARE(created.count(), 0);
        QCOMPARE(app()->currentDocWrapper(), a);
    }
    // The same name in another folder is another file; and one request naming a file twice opens it once.
    app()->openPdfFiles({QStringLiteral("../A.pdf"), m_files.filePath("sub/A.pdf")});
    // Both spellings in the request name sub/A.pdf, so one document is added to the two that are
    // open, which makes three.
    QCOMPARE(created.count(), 1);
    QCOMPARE(app()->docWrappers().size(), 3);
    QCOMPARE(app()->currentDocWrapper(), app()->docWrappers().last());
    // Asking for an open file is no error and shows no box.
    QVERIFY(m_boxes->boxes.isEmpty());
}

// Covers a second request for a file whose first load is still waiting in the password dialog,
// when the file is not yet in the registry as an open document.
void TestApplication::fileAskedForWhileItLoadsOpensOnce()
{
    if (QStandardPaths::findExecutable(QStringLiteral("qpdf")).isEmpty())
        QSKIP("qpdf is not installed: no protected file");
    // The path is put together without pdf(), which would write a plain file there; qpdf makes
    // this one from plain.pdf.
    const QString path = m_files.filePath("locked.pdf");
    QProcess qpdf;
    // Only an owner password: the prompt for it can be skipped.
    qpdf.start(QStringLiteral("qpdf"), {QStringLiteral("--encrypt"), QString(), QStringLiteral("o"),
                                        QStringLiteral("128"), QStringLiteral("--use-aes=y"),
                                        QStringLiteral("--modify=none"), QStringLiteral("--"),
                                        pdf("plain.pdf"), path});
    QVERIFY(qpdf.waitForFinished() && qpdf.exitCode() == 0);
    // The prompt shows over the main window, as a user sees it.
    QWidget* window = WynUi::instance()->mainWindow();
    QVERIFY(window);
    window->show();
    // The window is shared by the tests, so it is hidden again however this one ends.
    const auto hide = qScopeGuard([window] { window->hide(); });
    const int before = app()->docWrappers().size();
    // While its password is asked for, the same file is asked for again (a hand-over, a second click).
    bool askedAgain = false;
    // The callback runs while the dialog is open, so its request is nested inside the
    // openPdfFiles() call below. The flag lets it ask once, so that a further dialog could not
    // start an endless chain of requests.
    PasswordScript script({QStringLiteral("b:1")}, [&](PasswordDialog*) {
        if (askedAgain)
            return;
        askedAgain = true;
        app()->openPdfFiles({path});
    });
    app()->openPdfFiles({path});
    QVERIFY(askedAgain);
    // One dialog means that the nested request joined the load under way and did not start
    // another.
    QCOMPARE(script.dialogs, 1);
    QCOMPARE(app()->docWrappers().size(), before + 1);
    QCOMPARE(app()->currentDocWrapper(), app()->docWrappers().last());
}

void TestApplication::docWrapperByUuid()
{
    DocWrapper* a = open("A.pdf");
    DocWrapper* b = open("B.pdf");
    QVERIFY(a && b);
    QVERIFY(!a->uuid().isEmpty());
    QVERIFY(a->uuid() != b->uuid());
    // The later document is looked up first and then the earlier one, so a lookup that just gave
    // the first or the last entry would fail.
    QCOMPARE(app()->docWrapperByUuid(b->uuid()), b);
    QCOMPARE(app()->docWrapperByUuid(a->uuid()), a);
    QCOMPARE(app()->docWrapperByUuid(QString()), static_cast<DocWrapper*>(nullptr));
    QCOMPARE(app()->docWrapperByUuid(QStringLiteral("{00000000-0000-0000-0000-000000000000}")),
             static_cast<DocWrapper*>(nullptr));
}

void TestApplication::mainWindowClosesLastOpenedFirst()
{
    // A braced list is evaluated from left to right, so the files are opened in the order written
    // here.
    QList<DocWrapper*> opened = {open("A.pdf"), open("B.pdf"), open("C.pdf")};
    QVERIFY(!opened.contains(nullptr));
    QSignalSpy destroyed(app(), &Application::docWrapperDestroyed);
    WynWindow* window = WynUi::instance()->mainWindow();
    window->show();
    QVERIFY(window->close());
    QCOMPARE(destroyed.count(), 3);
    // Counts backwards through the opened documents: signal 0 must carry entry 2, C, and signal 2
    // must carry entry 0, A.
    for (int i = 0; i < 3; ++i)
        QCOMPARE(destroyed.at(i).first().value<DocWrapper*>(), opened.at(2 - i));
    // The three signals came during close(); the objects themselves go when their deferred
    // deletion runs.
    flushDeletes();
    QVERIFY(app()->docWrappers().isEmpty());
}

// The tool belongs to each document's provider, but the application carries it along when the
// current document changes, adapting it to what the new document can offer.
void TestApplication::currentDocumentCarriesTool()
{
    DocWrapper* a = open("A.pdf");
    DocWrapper* b = open("B.pdf");
    QVERIFY(a && b);
    // Each opened document became current in its tab.
    QCOMPARE(app()->currentDocWrapper(), b);
    app()->setCurrentDocWrapper(a);
    QVERIFY(a->isInitialized());
    // The tool is set on the document's own provider, and the application's mode follows because
    // that document is current.
    a->toolModesProvider()->setCurrentToolType(Enums::ToolType::FormsSelectTool);
    QCOMPARE(app()->currentToolMode(), Enums::ToolMode::FormsMode);

    // B has no form fields: the matching annotation tool is chosen there, and it is carried back.
    app()->setCurrentDocWrapper(b);
    QVERIFY(b->isInitialized());
    QCOMPARE(b->toolModesProvider()->currentToolType(), Enums::ToolType::AnnotsSelectTool);
    // A was left with the forms tool. It now gets the annotation tool, because what is carried is
    // the tool in effect in B, not the one A had before.
    app()->setCurrentDocWrapper(a);
    QCOMPARE(a->toolModesProvider()->currentToolType(), Enums::ToolType::AnnotsSelectTool);

    // No document current: the tool chosen last is reported and given to the next one.
    app()->setCurrentDocWrapper(b);
    b->toolModesProvider()->setCurrentToolType(Enums::ToolType::ContentEditTextTool);
    // With no document current there is no provider to ask, so the application answers from what
    // it kept.
    app()->setCurrentDocWrapper(nullptr);
    QCOMPARE(app()->currentToolType(), Enums::ToolType::ContentEditTextTool);
    QCOMPARE(app()->currentToolMode(), Enums::ToolMode::ContentMode);
    app()->setCurrentDocWrapper(a);
    QCOMPARE(a->toolModesProvider()->currentToolType(), Enums::ToolType::ContentEditTextTool);
}

// Counts the signals for changes that are real and for those that repeat the current state, null
// included.
void TestApplication::sameCurrentDocumentAnnouncesNothing()
{
    DocWrapper* a = open("A.pdf");
    QVERIFY(a);
    // Its tab made it current.
    QCOMPARE(app()->currentDocWrapper(), a);
    QSignalSpy changed(app(), &Application::currentDocWrapperChanged);
    app()->setCurrentDocWrapper(a);
    QCOMPARE(changed.count(), 0);
    app()->setCurrentDocWrapper(nullptr);
    app()->setCurrentDocWrapper(nullptr);
    // The first null replaced A and was announced; the second found nothing to change.
    QCOMPARE(changed.count(), 1);
    app()->setCurrentDocWrapper(a);
    app()->setCurrentDocWrapper(a);
    QCOMPARE(changed.count(), 2);
}

// Each row plays its steps from the same state: A and B open in this order, neither current, and
// the content selection tool chosen. A follower that gets a document reports document, mode, tool
// and lock, in that order.
void TestApplication::followerNotifications_data()
{
    // Steps: "follow" makes the follower, "current X" / "current -" switch the current document,
    // "emit -" announces no document again, "tool X n" switches a document's tool, "close X" closes
    // a document, "locks X" announces a change of its lock state, "unfollow" deletes the follower,
    // "events" runs the event loop.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("expected");

    // An open document always has its security object.
    const QStringList withA = {"doc:A", "mode:1", "tool:2", "lock"};
    // Mode and tool are the same as for A, since the tool is carried over when the current
    // document changes.
    const QStringList withB = {"doc:B", "mode:1", "tool:2", "lock"};

    QTest::newRow("none to A") << QStringList{"follow", "current A"} << withA;
    // Without a document there are no mode and tool entries. The second announcement changes
    // nothing for the follower and leaves no entry.
    QTest::newRow("first announcement of no document notifies once")
        << QStringList{"follow", "emit -", "emit -"} << QStringList{"doc:-", "lock:-"};
    QTest::newRow("A to B to A") << QStringList{"follow", "current A", "current B", "current A"}
                                 << withA + withB + withA;
    // "tool A 10" leaves no entry because B is followed by then; "tool B 10" gives "mode:2" and
    // "tool:10".
    QTest::newRow("connections to the previous document are dropped")
        << QStringList{"follow", "current A", "current B", "tool A 10", "tool B 10"}
        << withA + withB + QStringList{"mode:2", "tool:10"};
    // The first "locks A" adds one "lock"; the second comes after the change to B and adds
    // nothing.
    QTest::newRow("lock state of the followed document only")
        << QStringList{"follow", "current A", "locks A", "current B", "locks A"}
        << withA + QStringList{"lock"} + withB;
    // Closing the current document's tab makes the neighbouring tab's document current.
    QTest::newRow("closing the followed document")
        << QStringList{"follow", "current A", "close A", "emit -", "current -"}
        << withA + withB + QStringList{"doc:-", "lock:-"};
    // A follower made while a document is current gets its first update through the event loop,
    // not in the constructor, where its overrides could not be called yet.
    QTest::newRow("made while A is current") << QStringList{"current A", "follow", "events"} << withA;
    QTest::newRow("first update after the constructor only")
        << QStringList{"current A", "follow"} << QStringList();
    // A follower deleted before the event loop runs takes its pending first update with it, and
    // later changes do not reach it either.
    QTest::newRow("deleted before its first update")
        << QStringList{"current A", "follow", "unfollow", "events", "current B"} << QStringList();
}

void TestApplication::followerNotifications()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, expected);

    // The pointers turn null when a "close" step deletes a document. A name that is not in the
    // map, such as "-", also gives null, which is how "current -" clears the current document.
    QMap<QString, QPointer<DocWrapper>> docs;
    docs.insert(QStringLiteral("A"), open("A.pdf"));
    docs.insert(QStringLiteral("B"), open("B.pdf"));
    QVERIFY(docs.value("A") && docs.value("B"));
    // The tool carried between documents starts from the content selection in every row.
    app()->setCurrentDocWrapper(docs.value("A"));
    // Set on both providers, because the tool left by an earlier row would otherwise change the
    // numbers in the log.
    for (const QPointer<DocWrapper>& doc : docs)
        doc->toolModesProvider()->setCurrentToolType(Enums::ToolType::ContentSelectTool);
    // Done before the follower exists, so this preparation leaves nothing in the log.
    app()->setCurrentDocWrapper(nullptr);

    // Declared before the follower, so it is destroyed after it.
    QStringList log;
    QScopedPointer<Follower> follower;
    for (const QString& step : steps) {
        const QStringList words = step.split(QLatin1Char(' '));
        const QString verb = words.first();
        if (verb == QLatin1String("follow"))
            follower.reset(new Follower(&log));
        else if (verb == QLatin1String("unfollow"))
            follower.reset();
        else if (verb == QLatin1String("current"))
            app()->setCurrentDocWrapper(docs.value(words.at(1)));
        else if (verb == QLatin1String("emit"))
            emit app()->currentDocWrapperChanged(nullptr);
        else if (verb == QLatin1String("tool"))
            docs.value(words.at(1))->toolModesProvider()->setCurrentToolType(Enums::ToolType(words.at(2).toInt()));
        else if (verb == QLatin1String("locks"))
            emit docs.value(words.at(1))->lockStateChanged();
        else if (verb == QLatin1String("close")) {
            // With A current, the close makes B current and logs B's four entries. In that row,
            // "emit -" then adds "doc:-" and "lock:-", and the final "current -" adds nothing,
            // because the follower already has no document.
            app()->closeDocWrapper(docs.value(words.at(1)));
            // Deletes the closed document now, so the steps after it meet a registry without it.
            flushDeletes();
        } else if (verb == QLatin1String("events"))
            QCoreApplication::processEvents();
        else
            QFAIL(qPrintable(QStringLiteral("unknown step ") + step));
    }
    // Compares the whole log, so an extra or repeated notification fails the row as much as a
    // lacking one.
    QCOMPARE(log, expected);
}

void TestApplication::imageFilesAndTemporaryPaths()
{
    QCOMPARE(Application::supportedImageSuffixes(),
             (QStringList{"png", "jpg", "jpeg", "svg", "bmp", "tif", "tiff"}));
    // The filter lists the suffixes in the same order as supportedImageSuffixes(), so a new format
    // has to appear in both.
    QCOMPARE(Application::imagesFileFilter(), QStringLiteral("Image Files (*.png *.jpg *.jpeg *.svg *.bmp *.tif *.tiff)"));

    const QString folder = Application::tempDocsFolder();
    // One folder per running instance, with the lock that tells it runs.
    QCOMPARE(folder, WynApplication::appDataLocation() + QStringLiteral("/tempdocs/") + QString::number(QCoreApplication::applicationPid()));
    QVERIFY(QFileInfo::exists(folder + QStringLiteral("/.instance")));
    QVERIFY(QFileInfo(folder).isDir());
    // The mask must come out empty: the group may not read the folder, and others may neither read
    // nor enter it.
    QCOMPARE(QFile::permissions(folder) & (QFile::ReadGroup | QFile::ReadOther | QFile::ExeOther), QFile::Permissions());
    const QString first = Application::temporaryFilePath();
    // The folder is escaped because a path may hold characters that mean something in a pattern,
    // such as a dot. The name itself is 32 lower-case hexadecimal digits and ".pdf".
    const QRegularExpression name(QStringLiteral("^%1/[0-9a-f]{32}\\.pdf$").arg(QRegularExpression::escape(folder)));
    QVERIFY2(name.match(first).hasMatch(), qPrintable(first));
    QVERIFY(first != Application::temporaryFilePath());
}

// Checks that the signal marks real changes: of the four calls to the setter, two change the state
// and two repeat it.
void TestApplication::maintenanceMode()
{
    QSignalSpy changed(app(), &Application::maintenanceModeStateChanged);
    QVERIFY(app()->maintenanceModeAvailable());
    QCOMPARE(app()->maintenanceModeKeyModifiers(), Qt::ControlModifier | Qt::AltModifier);
    QVERIFY(!app()->maintenanceModeState());
    app()->setMaintenanceModeState(false);
    QCOMPARE(changed.count(), 0);
    app()->setMaintenanceModeState(true);
    app()->setMaintenanceModeState(true);
    QCOMPARE(changed.count(), 1);
    QVERIFY(app()->maintenanceModeState());
    app()->setMaintenanceModeState(false);
    QCOMPARE(changed.count(), 2);

    // The word lives in the settings, with a built-in default.
    QCOMPARE(app()->maintenanceModeCodeWord(), QStringLiteral("WYNSERVICE"));
    // The new word counts at once, without a restart. It stays in the settings for the tests that
    // follow, which therefore must not expect the default.
    SettingsProvider::instance()->setValue(QStringLiteral("maintenanceModeCodeWord"), QStringLiteral("OTHER"));
    QCOMPARE(app()->maintenanceModeCodeWord(), QStringLiteral("OTHER"));
}

// The document core sees the application's documents, providers and mode through its host.
void TestApplication::coreHostAnswersForTheApplication()
{
    CoreHost* host = CoreHost::instance();
    QVERIFY(host);
    // The comparisons are of pointers: the host must hand out the application's own objects, not
    // equal ones.
    QCOMPARE(host->actionsProvider(), app()->actionsProvider());
    QCOMPARE(host->cursorsProvider(), app()->cursorsProvider());
    QCOMPARE(host->clipboardProvider(), app()->clipboardProvider());
    QCOMPARE(host->defaultsProvider(), app()->defaultsProvider());
    // Needed because two null pointers would also have passed the comparisons above.
    QVERIFY(host->actionsProvider() && host->cursorsProvider() && host->clipboardProvider() && host->defaultsProvider());

    DocWrapper* a = open("A.pdf");
    QVERIFY(a);
    QCOMPARE(host->currentDocWrapper(), a);
    QCOMPARE(host->docWrapperByUuid(a->uuid()), a);
    QCOMPARE(host->docWrapperByUuid(QString()), nullptr);

    // The spies listen to the host, so they see whether the application's signals are passed on.
    QSignalSpy current(host, &CoreHost::currentDocWrapperChanged);
    QSignalSpy maintenance(host, &CoreHost::maintenanceModeStateChanged);
    app()->setCurrentDocWrapper(nullptr);
    QCOMPARE(current.count(), 1);
    QCOMPARE(current.at(0).at(0).value<DocWrapper*>(), nullptr);
    QCOMPARE(host->currentDocWrapper(), nullptr);
    app()->setMaintenanceModeState(true);
    QVERIFY(host->maintenanceModeState());
    app()->setMaintenanceModeState(false);
    // One signal for each change, the first carrying true; the mode is left switched off for the
    // next test.
    QCOMPARE(maintenance.count(), 2);
    QCOMPARE(maintenance.at(0).at(0).toBool(), true);
    QVERIFY(!host->maintenanceModeState());
}

// The user interface reaches the documents, their coming and going and the mode through its host,
// which is the core's host too.
void TestApplication::uiHostAnswersForTheApplication()
{
    UiHost* host = UiHost::instance();
    QVERIFY(host);
    // Both accessors must give one and the same object, or core and user interface could see
    // different states.
    QCOMPARE(static_cast<CoreHost*>(host), CoreHost::instance());

    QSignalSpy created(host, &UiHost::docWrapperCreated);
    QSignalSpy destroyed(host, &UiHost::docWrapperDestroyed);
    host->openPdfFiles({pdf("A.pdf"), pdf("B.pdf")});
    const QList<DocWrapper*> docs = app()->docWrappers();
    QCOMPARE(docs.size(), 2);
    QCOMPARE(host->docWrappers(), docs);
    QCOMPARE(created.count(), 2);
    QCOMPARE(created.at(1).at(0).value<DocWrapper*>(), docs.at(1));

    // Opening left B current, so choosing A through the host is a real change that the application
    // must show.
    host->setCurrentDocWrapper(docs.at(0));
    QCOMPARE(app()->currentDocWrapper(), docs.at(0));
    QCOMPARE(host->currentToolType(), app()->currentToolType());
    QCOMPARE(host->currentToolMode(), app()->currentToolMode());
    // B's file is refused to A because another tab has it open, with a box. A document's own file
    // is not refused and shows none, hence the single box counted below.
    QVERIFY(host->refuseFileOfAnotherTab(docs.at(1)->fileInfo().filePath(), docs.at(0), "Save as"));
    QVERIFY(!host->refuseFileOfAnotherTab(docs.at(0)->fileInfo().filePath(), docs.at(0), "Save as"));
    QCOMPARE(m_boxes->boxes.size(), 1);

    host->closeDocWrapper(docs.at(1));
    QCOMPARE(destroyed.count(), 1);
    QCOMPARE(destroyed.at(0).at(0).value<DocWrapper*>(), docs.at(1));
    // The signal comes at once but the registry lets go later, so this keeps running the event
    // loop until the deletion has happened.
    QTRY_COMPARE(app()->docWrappers().size(), 1);

    QCOMPARE(host->maintenanceModeAvailable(), app()->maintenanceModeAvailable());
    QCOMPARE(host->maintenanceModeKeyModifiers(), app()->maintenanceModeKeyModifiers());
    QCOMPARE(host->maintenanceModeCodeWord(), app()->maintenanceModeCodeWord());
    host->setMaintenanceModeState(true);
    QVERIFY(app()->maintenanceModeState());
    // Switches the mode off again, as the application outlives this test.
    host->setMaintenanceModeState(false);
    QVERIFY(!app()->maintenanceModeState());
}

// The constructor needs the data folder, so the plain QTEST_MAIN, which makes the test object
// without arguments, would not compile here.
APPLICATION_TEST_MAIN(TestApplication)

#include "tst_application.moc"
