// Appending another PDF file to an open document through the application: where the pages go, what
// each failure tells and leaves behind, protected files on either side.

#include "application.h"
#include "core/docsecurity.h"
#include "core/docwrapper.h"
#include "core/merge/mergefile.h"
#include "core/merge/mergeservice.h"
#include "core/models/pagesmodel.h"
#include "core/progressview.h"
#include "shared/errors.h"
#include "shared/settingsprovider.h"
#include "sx/sxglobal.h"
#include "ui/progressdialog.h"

#include "appfixture.h"
#include "cancellingprogress.h"
#include "pdfbuild.h"
#include "pdftools.h"
#include "applicationmain.h"
#include "logcapture.h"
#include "passwordscript.h"
#include "wynuitest.h"

#include <QDir>
#include <QDirIterator>
#include <QPageLayout>
#include <QPageSize>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QRandomGenerator>
#include <QSemaphore>
#include <QThread>
#include <QtTest>

namespace {

// Drawn as text on the pages of the document in killedAppendLeavesNoPlainCopy and searched for
// afterwards in the text of the PDF files found. It is plain ASCII without parentheses, so it fits
// into a PDF literal string unescaped and converts with fromLatin1 unchanged.
const QByteArray SecretWord = "Kestrelwing";

using PdfTools::encryption;
using PdfTools::pageTexts;
using PdfTools::qpdfChecks;

// The working copies, without the instance's lock file.
QStringList tempDocs()
{
    // Hidden files are listed too, so a leftover whose name starts with a dot counts as well. A
    // folder that does not exist gives an empty list, the same as one with no working copies.
    QStringList files = QDir(Application::tempDocsFolder()).entryList(QDir::Files | QDir::Hidden);
    files.removeOne(QStringLiteral(".instance"));
    return files;
}

// The protection as readers see it: revision 2 reads no rights bits above the sixth, so its P is
// compared by the rights qpdf reads from it.
QString protection(const QString& path, const QString& password)
{
    // The first line is the revision and the second the P value. For "R = 2" the second line goes
    // and the rest, rights included, is joined again; for other revisions the text comes back
    // unchanged, P included.
    QStringList lines = encryption(path, password).split(QLatin1Char('\n'));
    if (lines.value(0) == QLatin1String("R = 2"))
        lines.removeAt(1);
    return lines.join(QLatin1Char('\n'));
}

// The merge library with one step failing; the others do their work.
class FailingLibrary final : public MergeLibrary {
public:
    // Names the one call that goes wrong. MergeNothing differs from the rest: the call reports
    // success but adds no pages.
    enum Step { LoadCopy, Merge, Save, MergeNothing };
    explicit FailingLibrary(Step step) : m_step(step) {}

    int loadFromFile(const QString& fileName, const QString& password) override
    {
        // The same method loads the file the user picked and the working copy, so the folder tells
        // them apart. With a temporary folder /t/docs, /t/docs/a.pdf has the absolute path /t/docs
        // and fails with 409, the code of a damaged file, while a sample in another folder goes on
        // to the real library.
        if (m_step == LoadCopy && QFileInfo(fileName).absolutePath() == QFileInfo(Application::tempDocsFolder()).absoluteFilePath())
            return fail(409);
        return MergeLibrary::loadFromFile(fileName, password);
    }
    int mergeDocument(int documentId) override
    {
        if (m_step == Merge)
            return fail(410);
        // Nonzero stands for success here, so the caller hears of no error and has to notice by
        // itself that the document did not grow.
        if (m_step == MergeNothing)
            return 1;
        return MergeLibrary::mergeDocument(documentId);
    }
    int saveToFile(const QString& fileName) override
    {
        // For the failing case a nine byte file is left at the target, so that failures() also
        // sees whether an unfinished result is cleared from the temporary folder. 403 is the code
        // the real library gives for an output it cannot write, see libraryRefusals().
        if (m_step != Save)
            return MergeLibrary::saveToFile(fileName);
        // A write that broke off half way.
        QFile file(fileName);
        if (file.open(QIODevice::WriteOnly))
            file.write("%PDF-1.7\n");
        return fail(403);
    }

private:
    Step m_step;
};

// What the file dialog hands back in failures(). None leaves m_picked empty, which the dialog hook
// turns into a cancelled dialog.
enum class Source { None, Plain, Protected, Damaged };
// The stage that goes wrong in failures(). CopyWrite is brought about by a progress view that
// cancels; the four after it are brought about by FailingLibrary.
enum class Break { Nothing, CopyWrite, CopyLoad, Merge, Save, MergeNothing };

} // namespace

// QFETCH and addColumn need these types known to the meta type system. The macro specialises a Qt
// template, so it has to stand outside the unnamed namespace and before the first use in the test
// class.
Q_DECLARE_METATYPE(AppFixture::Sample)
Q_DECLARE_METATYPE(Source)
Q_DECLARE_METATYPE(Break)

class TestAppend : public QObject {
    Q_OBJECT

public:
    explicit TestAppend(const QString& dataDir) : m_dataDir(dataDir) {}

private slots:
    void initTestCase()
    {
        // Comes before init(), so that the application starts with the engine and settings meant
        // for tests.
        useTestEngineAndSettings(m_dataDir);
        QVERIFY(app()->init());
        QWidget* window = WynUi::instance()->mainWindow();
        QVERIFY(window);
        window->show();
        // Answers file dialogs in place of a person. m_picked is read when the dialog is asked
        // for, so a test may set it at any point before the append; an empty one answers with no
        // files, which is a cancel. The titles are kept so that a test can tell how many dialogs
        // came up and which.
        WynUi::setFileDialogHook([this](const WynUi::FileDialogRequest& request) {
            m_dialogTitles << request.title;
            return m_picked.isEmpty() ? QStringList() : QStringList{m_picked};
        });
    }

    void cleanup()
    {
        // Runs after each data row, also one that failed half way. The replaced progress view and
        // library go first: the provider set in failures() refers to a local object that is gone
        // by now, and closing the documents below must not reach it.
        ProgressView::setInstanceProvider([]() -> ProgressView* { return ProgressDialog::instance(); });
        MergeService::replaceLibrary(std::make_unique<MergeLibrary>());
        app()->setCurrentDocWrapper(nullptr);
        for (DocWrapper* doc : app()->docWrappers())
            app()->closeDocWrapper(doc);
        // Closed documents are deleted later through the event loop. Carrying that out here keeps
        // one test's documents from being destroyed in the middle of the next.
        flushDeletes();
        QVERIFY(app()->docWrappers().isEmpty());
        // The next test starts with a dialog that would be cancelled and with no titles, so it has
        // to pick its own file.
        m_picked.clear();
        m_dialogTitles.clear();
    }

    // Every failure leaves the document open and as it was, tells at most once what failed, and no
    // copy of the document stays in the temporary folder.
    void failures_data()
    {
        QTest::addColumn<Source>("source");
        QTest::addColumn<Break>("broken");
        QTest::addColumn<QStringList>("steps"); // see PasswordScript; button 0 is cancel
        QTest::addColumn<int>("error");         // -1: no box
        QTest::addColumn<QString>("details");
        QTest::addColumn<QString>("code");
        QTest::newRow("dialog cancelled") << Source::None << Break::Nothing << QStringList() << -1 << QString() << QString();
        // The prompt opens once and is cancelled at once. The file then counts as one that could
        // not be opened, error 5, and not as a failed append, error 9.
        QTest::newRow("password prompt cancelled")
            << Source::Protected << Break::Nothing << QStringList{"b:0"} << 5 << "OpenSourceFileFailed" << "0x1001001";
        QTest::newRow("damaged source")
            << Source::Damaged << Break::Nothing << QStringList() << 9 << "AppendFailed" << "0x1001001";
        QTest::newRow("copy not written")
            << Source::Plain << Break::CopyWrite << QStringList() << 5 << "PrepareTemporaryFileFailed" << "0x1001002";
        QTest::newRow("copy not loaded")
            << Source::Plain << Break::CopyLoad << QStringList() << 5 << "OpenTemporaryFileFailed" << "0x1001003";
        // A refused merge, a result that cannot be written and a damaged source share error,
        // details and code. The box is the same for the three; what differs is the stage at which
        // the work had to be undone.
        QTest::newRow("merge refused") << Source::Plain << Break::Merge << QStringList() << 9 << "AppendFailed" << "0x1001001";
        QTest::newRow("result not written") << Source::Plain << Break::Save << QStringList() << 9 << "AppendFailed" << "0x1001001";
        // The library reports success but the page count does not grow. The append still has to
        // return false, without a box, since no step reported an error.
        QTest::newRow("nothing appended") << Source::Plain << Break::MergeNothing << QStringList() << -1 << QString() << QString();
    }
    void failures()
    {
        QFETCH(Source, source);
        QFETCH(Break, broken);
        QFETCH(QStringList, steps);
        QFETCH(int, error);
        QFETCH(QString, details);
        QFETCH(QString, code);
        const QString folder = m_samples.newFolder(QStringLiteral("failures"));
        DocWrapper* doc = openCopy(AppFixture::Sample::Words, folder);
        QVERIFY(doc);
        const unsigned pages = doc->pageCount();
        switch (source) {
        case Source::None: break;
        case Source::Plain: m_picked = m_samples.path(AppFixture::Sample::Plain); break;
        case Source::Protected: m_picked = m_samples.path(AppFixture::Sample::Aes128); break;
        case Source::Damaged:
            // The header makes it look like a PDF, but nothing that follows can be parsed.
            // libraryLoads() shows the library answering such content with 409.
            m_picked = folder + QStringLiteral("/damaged.pdf");
            QVERIFY(PdfBuildWrite(m_picked, "%PDF-1.7\nnot a document at all\n"));
            break;
        }
        // A sample that could not be made has an empty path, which the hook would answer as a
        // cancelled dialog, so the row would test something else. Source::None is let through
        // because the empty path is its purpose.
        if (source != Source::None && m_picked.isEmpty())
            QSKIP("sample not available (qpdf missing)");
        // Declared outside the condition because the provider keeps a reference to it: it has to
        // live through the append, and cleanup() takes the provider away afterwards.
        CancellingProgress cancelling;
        if (broken == Break::CopyWrite)
            ProgressView::setInstanceProvider([&cancelling]() -> ProgressView* { return &cancelling; });
        // Nothing and CopyWrite are not in the map, so those rows run with the real library.
        const QMap<Break, FailingLibrary::Step> failing{{Break::CopyLoad, FailingLibrary::LoadCopy},
                                                        {Break::Merge, FailingLibrary::Merge},
                                                        {Break::Save, FailingLibrary::Save},
                                                        {Break::MergeNothing, FailingLibrary::MergeNothing}};
        if (failing.contains(broken))
            MergeService::replaceLibrary(std::make_unique<FailingLibrary>(failing.value(broken)));
        // Becomes null if the document is destroyed, while doc would go on pointing at freed
        // memory. It is checked before doc is used again below.
        QPointer<DocWrapper> watched = doc;
        // Boxes and password prompts come up inside appendPdfInto, so what answers them has to be
        // in place before the call.
        BoxAnswers boxes;
        PasswordScript script(steps);

        QVERIFY(!app()->appendPdfInto(doc, 0));
        // The deferred deletes run before the checks. Without this a document already given up for
        // deletion would still look alive to the QPointer.
        flushDeletes();

        QCOMPARE(m_dialogTitles, QStringList{QStringLiteral("Append PDF file...")});
        QVERIFY(watched);
        QCOMPARE(app()->docWrappers().size(), 1);
        QCOMPARE(app()->docWrappers().first(), doc);
        QCOMPARE(doc->pageCount(), pages);
        QVERIFY(!doc->isModified());
        // Holds for the rows that break after the copy was written too, including the one where
        // FailingLibrary leaves a half written result.
        QCOMPARE(tempDocs(), QStringList());
        // The protected row is the one with steps, and its single prompt is not repeated after the
        // cancel. The other rows must not ask for a password at all.
        QCOMPARE(script.dialogs, steps.isEmpty() ? 0 : 1);
        if (error < 0) {
            QCOMPARE(boxes.boxes.size(), 0);
            return;
        }
        QCOMPARE(boxes.boxes.size(), 1);
        // The expected text is put together by the application's own function, so the comparison
        // checks error number, details and code, not the wording.
        QCOMPARE(boxes.boxes.first().text, Errors::composeText(Errors::Error(error), details, code));
    }

    // The appended pages stand at the chosen position; the merged document replaces the old one under
    // its file name, counts as modified, and saving it writes that file and drops the working copy.
    // Pages removed before are not in the copy that is merged: positions count the pages shown.
    void positions_data()
    {
        QTest::addColumn<uint>("position");
        QTest::addColumn<bool>("firstRemoved");
        QTest::addColumn<int>("expectedAt");
        // The rows are derived from the number of pages, one word to a page. With 10 pages, "end"
        // is 10, "past the end" asks for 40 and is expected at 10, and "end, a page removed" is 9,
        // because 9 pages are left.
        const int count = AppFixture::words().size();
        QTest::newRow("start") << 0u << false << 0;
        QTest::newRow("middle") << 5u << false << 5;
        QTest::newRow("end") << uint(count) << false << count;
        QTest::newRow("past the end") << uint(count + 30) << false << count;
        // With page 0 removed the document shows pages 1, 2, 3, 4 and so on, and position 3 puts
        // the new page between 3 and 4. Counted in the file on disk it would come before page 3,
        // at row 2 of what is shown.
        QTest::newRow("middle, a page removed") << 3u << true << 3;
        QTest::newRow("end, a page removed") << uint(count - 1) << true << count - 1;
    }
    void positions()
    {
        QFETCH(uint, position);
        QFETCH(bool, firstRemoved);
        QFETCH(int, expectedAt);
        const QString folder = m_samples.newFolder(QStringLiteral("positions"));
        DocWrapper* doc = openCopy(AppFixture::Sample::Words, folder);
        QVERIFY(doc);
        QStringList expected = AppFixture::words();
        if (firstRemoved) {
            // The removal is in the open document but not yet in its file, so an append that took
            // the pages from the file would bring the first one back.
            QVERIFY(doc->pagesModel()->removePages({0}));
            expected.removeFirst();
        }
        expected.insert(expectedAt, AppFixture::plainWord());
        // Path and title are read before the append because it destroys this wrapper; doc must not
        // be used after it.
        const QString path = doc->fileInfo().absoluteFilePath();
        const QString title = doc->tabTitle();
        m_picked = m_samples.path(AppFixture::Sample::Plain);
        QPointer<DocWrapper> old = doc;
        // The spies are connected before the append. One creation and one destruction show that
        // the document was exchanged once, with no further wrapper made and dropped on the way.
        QSignalSpy created(app(), &Application::docWrapperCreated);
        QSignalSpy destroyed(app(), &Application::docWrapperDestroyed);
        BoxAnswers boxes;

        QVERIFY(app()->appendPdfInto(doc, position));
        flushDeletes();

        QCOMPARE(boxes.boxes.size(), 0);
        QVERIFY(old.isNull());
        QCOMPARE(app()->currentDocWrapper(), app()->docWrappers().value(0));
        QCOMPARE(created.count(), 1);
        QCOMPARE(destroyed.count(), 1);
        QCOMPARE(app()->docWrappers().size(), 1);
        DocWrapper* merged = app()->docWrappers().first();
        QCOMPARE(merged->fileInfo().absoluteFilePath(), path);
        QCOMPARE(merged->tabTitle(), title);
        QVERIFY(merged->isModified());
        // The proxy model has a row for each page shown, so its count matches the expected list,
        // from which a removed page is already gone.
        QCOMPARE(merged->pagesProxyModel()->rowCount(), expected.size());
        // The appended pages are selected in the merged document. The plain sample has one page,
        // so one row is selected, and its number is where the page went.
        const QModelIndexList selected = merged->pagesSelectionModel()->selectedRows();
        QCOMPARE(selected.size(), 1);
        QCOMPARE(selected.first().row(), expectedAt);
        // No working copy is left: the merged file has no name once the document read it.
        QCOMPARE(tempDocs(), QStringList());

        // Up to here the file at path still has its old content. Saving without asking for a name
        // shows that the merged document took over the old file, and the page texts then prove the
        // order on disk.
        QCOMPARE(merged->save(), DocWrapper::SaveResult::Saved);
        QCOMPARE(pageTexts(path), expected);
        QVERIFY(!merged->isModified());
        QCOMPARE(tempDocs(), QStringList());
    }

    // A blank document keeps its title and stays new: saving it still asks for a name.
    void blankDocument()
    {
        // Two blank pages, appended to at position 1: the result is blank, the pages of the sample
        // in their order, blank.
        app()->createNewDocument(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()), 2);
        DocWrapper* doc = app()->docWrappers().value(0);
        QVERIFY(doc);
        const QString title = doc->tabTitle();
        m_picked = m_samples.path(AppFixture::Sample::Words);

        QVERIFY(app()->appendPdfInto(doc, 1));
        flushDeletes();

        QCOMPARE(app()->docWrappers().size(), 1);
        DocWrapper* merged = app()->docWrappers().first();
        QVERIFY(merged->isNew());
        QCOMPARE(merged->tabTitle(), title);
        QVERIFY(merged->isModified());
        QCOMPARE(int(merged->pageCount()), 2 + AppFixture::words().size());
        const QModelIndexList selected = merged->pagesSelectionModel()->selectedRows();
        QCOMPARE(selected.size(), AppFixture::words().size());
        const QString path = m_samples.newFolder(QStringLiteral("blank")) + QStringLiteral("/saved.pdf");
        QCOMPARE(merged->saveAs(path), DocWrapper::SaveResult::Saved);
        const QStringList texts = pageTexts(path);
        QCOMPARE(texts.size(), 2 + AppFixture::words().size());
        // Starts at 1 to pass over the first blank page. Together with the total of 2 plus the
        // words, this leaves exactly one blank page at the end.
        QCOMPARE(texts.mid(1, AppFixture::words().size()), AppFixture::words());
        QCOMPARE(tempDocs(), QStringList());
    }

    // A protected file is asked for its password until the right one comes; neither the log nor the
    // file's debug text shows it.
    void protectedSource()
    {
        const QString folder = m_samples.newFolder(QStringLiteral("protectedsource"));
        m_picked = m_samples.path(AppFixture::Sample::Aes128);
        if (m_picked.isEmpty())
            QSKIP("sample not available (qpdf missing)");
        DocWrapper* doc = openCopy(AppFixture::Sample::Words, folder);
        QVERIFY(doc);
        const QString path = doc->fileInfo().absoluteFilePath();
        const QString user = AppFixture::userPassword();
        LogCapture log;
        {
            // Types a wrong password, confirms, then types the right one and confirms. Both
            // attempts belong to one prompt, hence the count of 1 below. The wrong password
            // contains the right one, so the search through the log finds either of them if it was
            // written there.
            PasswordScript script({"u:not" + user, "b:2", "u:" + user, "b:2"});
            // Position 99 lies past the last page, so the appended page is expected at the end.
            QVERIFY(app()->appendPdfInto(doc, 99));
            flushDeletes();
            QCOMPARE(script.dialogs, 1);
            QVERIFY(!script.leftOpen);
        }
        // The refused attempt has to show up in the log. Otherwise a log that captured nothing
        // would pass the check for the password as well.
        bool wrongTold = false;
        for (const LogCapture::Message& m : log.messages()) {
            QVERIFY2(!m.text.contains(user), qPrintable(m.text));
            wrongTold = wrongTold || m.text.startsWith(QStringLiteral("Debenu::Unlock: wrong password"));
        }
        QVERIFY(wrongTold);
        DocWrapper* merged = app()->docWrappers().value(0);
        QVERIFY(merged);
        QCOMPARE(merged->save(), DocWrapper::SaveResult::Saved);
        QStringList expected = AppFixture::words();
        expected << AppFixture::plainWord();
        QCOMPARE(pageTexts(path), expected);

        // The debug text tells that a password opened the file, not which.
        PasswordScript again({"u:" + user, "b:2"});
        // Uses the class directly, without the application's append. The second script has to
        // exist before ensureValidAndUnlocked(), which opens the prompt.
        MergeFile file(m_picked);
        QVERIFY(file.isProtected());
        QVERIFY(file.ensureValidAndUnlocked());
        QVERIFY(file.documentId() != 0);
        QString text;
        QDebug(&text) << &file;
        QCOMPARE(text.trimmed(), QStringLiteral("MergeFile(%1, %2, has passowrd)").arg(file.documentId()).arg(m_picked));
    }

    // A document opened with its passwords keeps its scheme, passwords and rights through an append
    // and the save after it; a protection the user removed before stays removed.
    void protectedTarget_data()
    {
        QTest::addColumn<AppFixture::Sample>("sample");
        QTest::addColumn<bool>("cleared");
        QTest::newRow("rc4 40") << AppFixture::Sample::Rc4_40 << false;
        QTest::newRow("rc4 128") << AppFixture::Sample::Rc4_128 << false;
        QTest::newRow("aes 128") << AppFixture::Sample::Aes128 << false;
        QTest::newRow("aes 256") << AppFixture::Sample::Aes256 << false;
        QTest::newRow("aes 128, protection removed") << AppFixture::Sample::Aes128 << true;
    }
    void protectedTarget()
    {
        QFETCH(AppFixture::Sample, sample);
        QFETCH(bool, cleared);
        const QString folder = m_samples.newFolder(QStringLiteral("protectedtarget"));
        const QString user = AppFixture::userPassword(), owner = AppFixture::ownerPassword();
        DocWrapper* doc = nullptr;
        {
            // Both passwords are given, since user and owner password are to survive the append.
            // The script ends with this block; the append that follows gets no answers and must
            // not need any.
            PasswordScript script({"u:" + user, "o:" + owner, "b:2"});
            doc = openCopy(sample, folder);
        }
        // Skips if the sample itself is missing. If the sample is there but the document did not
        // open, the check below fails.
        if (!doc && m_samples.path(sample).isEmpty())
            QSKIP("sample not available (qpdf missing)");
        QVERIFY(doc);
        const QString path = doc->fileInfo().absoluteFilePath();
        // Read from the file before the append and compared after the save. It must not be empty,
        // or two failed readings would compare as equal.
        const QString before = protection(path, owner);
        QVERIFY(!before.isEmpty());
        // An empty structure takes the protection off the open document, while its file stays
        // encrypted until the save. An append that took the protection from the file would
        // therefore bring it back.
        if (cleared)
            doc->docSecurity()->setDocSecurityStruct(DocSecurityStruct{});
        m_picked = m_samples.path(AppFixture::Sample::Words);

        // The words are put in at position 0, before the one page of the protected sample, which
        // is why its word comes last in the expected texts.
        QVERIFY(app()->appendPdfInto(doc, 0));
        flushDeletes();
        DocWrapper* merged = app()->docWrappers().value(0);
        QVERIFY(merged);
        QVERIFY(merged->docSecurity()->isFullyUnlocked());
        if (cleared) {
            QCOMPARE(merged->save(), DocWrapper::SaveResult::Saved);
            QVERIFY(qpdfChecks(path, QString()));
            QCOMPARE(encryption(path, QString()).trimmed(), QStringLiteral("File is not encrypted"));
            return;
        }
        QCOMPARE(merged->docSecurity()->userPassword(), user);
        QCOMPARE(merged->docSecurity()->ownerPassword(), owner);
        QCOMPARE(merged->save(), DocWrapper::SaveResult::Saved);

        // Without a password the check has to fail and with the user password succeed; the first
        // of the two shows that the file is really still encrypted.
        QVERIFY(!qpdfChecks(path, QString()));
        QVERIFY(qpdfChecks(path, user));
        QCOMPARE(protection(path, owner), before);
        QStringList expected = AppFixture::words();
        expected << AppFixture::plainWord();
        QCOMPARE(pageTexts(path, user), expected);
    }

    // A protected document appended to again and again is killed at any moment; the program starts
    // again. Then no plain PDF holding the document's secret text is left anywhere under the user's
    // folders: a merged copy has no name once read, and a start removes the working copies of
    // instances no longer running.
    void killedAppendLeavesNoPlainCopy()
    {
        const QString root = m_samples.root();
        const QString folder = m_samples.newFolder(QStringLiteral("killedappend"));
        const QString plain = QDir(folder).filePath(QStringLiteral("secret-plain.pdf"));
        const QString path = QDir(folder).filePath(QStringLiteral("secret.pdf"));
        PdfBuild::Page page;
        // Two such pages make up the document. The content is written as readable text operators,
        // and the word is found later by extracting the page text.
        page.content = "BT /F1 24 Tf 20 40 Td (" + SecretWord + ") Tj ET";
        QVERIFY(PdfBuildWrite(plain, PdfBuild::document({page, page})));
        QString errors;
        PdfTools::toolOutput(QStringLiteral("qpdf"), {QStringLiteral("--encrypt"), AppFixture::userPassword(), AppFixture::ownerPassword(),
                                                      QStringLiteral("128"), QStringLiteral("--use-aes=y"), QStringLiteral("--"), plain, path},
                             &errors);
        QVERIFY2(QFile::exists(path), qPrintable(errors));
        // The unencrypted original has to go before the rounds start, since the search below goes
        // through this folder and would report it.
        QVERIFY(QFile::remove(plain));
        // Kept to compare after each round. The child appends again and again but does not save,
        // so the protected file must stay the same byte for byte.
        const QByteArray original = [&] {
            QFile f(path);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();
        // A fixed seed gives the same sequence of waiting times in each run.
        QRandomGenerator random(4104);
        QDir().mkpath(QDir(root).filePath(QStringLiteral("tmp")));
        // This test program as a later run of the program, in the same home, running until marker
        // exists; variable names what it does meanwhile.
        const auto startChild = [&](QProcess& child, const QString& variable, const QString& marker) {
            // A killed child leaves its marker behind. If it stayed, the next round would take it
            // for the new child's and go on before that child is ready.
            QFile::remove(marker);
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QStringLiteral("WYN_TEST_HOME"), root);
            environment.insert(QStringLiteral("TMPDIR"), QDir(root).filePath(QStringLiteral("tmp")));
            // The appending child gets the document and derives the marker from it by adding
            // ".started", so the marker passed for it has to be exactly that. The other child gets
            // the marker itself. Home and TMPDIR both lie under root, where the search looks for
            // leftovers.
            environment.insert(variable, variable == QLatin1String("WYN_TEST_APPEND_LOOP") ? path : marker);
            child.setProcessEnvironment(environment);
            child.setStandardOutputFile(QProcess::nullDevice());
            child.setStandardErrorFile(QProcess::nullDevice());
            child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("appendsUntilKilled")});
            // Waits up to a minute for the marker or for the child's end. The child has to be
            // running afterwards, so one that failed or skipped early counts as not started even
            // if its marker exists.
            return child.waitForStarted() && QTest::qWaitFor([&] { return QFile::exists(marker) || child.state() == QProcess::NotRunning; }, 60000) &&
                   child.state() == QProcess::Running;
        };
        for (int round = 0; round < 6; ++round) {
            QProcess child;
            QVERIFY2(startChild(child, QStringLiteral("WYN_TEST_APPEND_LOOP"), path + QStringLiteral(".started")),
                     "the appending child did not start, or ended on its own");
            // Between 5 and 399 ms after the marker, which the child writes just before its first
            // append. The varying times let the kill fall on different steps of an append.
            QThread::msleep(ulong(random.bounded(5, 400)));
            child.kill();
            QVERIFY(child.waitForFinished(10000));

            // The program again: its start takes what the killed one left. Looked at while it runs
            // (at its end it would take its own folder anyway).
            QProcess again;
            const QString running = path + QStringLiteral(".running");
            QVERIFY2(startChild(again, QStringLiteral("WYN_TEST_RUN_UNTIL"), running), "the program started again did not run");

            QStringList plainCopies;
            // Goes through all folders under root and includes hidden and system files, so a
            // working copy is found whatever it is called.
            QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QString file = it.next();
                QFile f(file);
                // The first five bytes sort out files that are not PDFs by their content, not
                // their name, before the slower tools are run on the rest.
                if (!f.open(QIODevice::ReadOnly) || f.read(5) != "%PDF-")
                    continue;
                f.close();
                // Both conditions are needed. The test's own document holds the word but is
                // encrypted, and other plain PDFs under root are readable but do not hold it.
                if (PdfTools::encryption(file, QString()).trimmed() == QLatin1String("File is not encrypted") &&
                    PdfTools::pageTexts(file).join(QLatin1Char(' ')).contains(QString::fromLatin1(SecretWord)))
                    plainCopies << file;
            }
            QVERIFY2(plainCopies.isEmpty(), qPrintable(QStringLiteral("round %1: %2").arg(round).arg(plainCopies.join(QStringLiteral(", ")))));
            // Only this test's own instance keeps a folder of working copies.
            QCOMPARE(QDir(Application::tempDocsFolder() + QStringLiteral("/..")).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
                     QStringList{QString::number(QCoreApplication::applicationPid())});
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), original);
            // Removing the marker tells the second child to end. Its exit code of 0 then shows
            // that its own run, from start to shutdown, passed.
            QVERIFY(QFile::remove(running));
            QVERIFY(again.waitForFinished(60000));
            QCOMPARE(again.exitCode(), 0);
        }
    }
    // The child's side of the test above, chosen by environment variables: with one it waits until
    // its marker is removed, with the other it appends until killed. In an ordinary run neither is
    // set and it skips.
    void appendsUntilKilled()
    {
        // Started again: runs until told to end (its marker goes).
        const QString running = qEnvironmentVariable("WYN_TEST_RUN_UNTIL");
        if (!running.isEmpty()) {
            QFile marker(running);
            QVERIFY(marker.open(QIODevice::WriteOnly));
            marker.close();
            // The time limit lets the child end by itself if the test that started it is gone and
            // nobody removes the marker.
            QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(running), 120000);
            return;
        }
        const QString path = qEnvironmentVariable("WYN_TEST_APPEND_LOOP");
        if (path.isEmpty())
            QSKIP("the child of killedAppendLeavesNoPlainCopy");
        {
            PasswordScript script({"u:" + AppFixture::userPassword(), "o:" + AppFixture::ownerPassword(), "b:2"});
            app()->openPdfFiles({path});
        }
        QTRY_VERIFY(!app()->docWrappers().isEmpty());
        QVERIFY(app()->docWrappers().first()->docSecurity()->isFullyUnlocked());
        m_picked = m_samples.path(AppFixture::Sample::Plain);
        // Written once the document is open and unlocked and the file to append is picked, so that
        // the parent's waiting time starts with the appends and not with the program's start.
        QFile marker(path + QStringLiteral(".started"));
        QVERIFY(marker.open(QIODevice::WriteOnly));
        marker.close();
        for (;;) {
            // The document is looked up anew each time because every append replaces the wrapper.
            // The deferred deletes after it free the old one, which would otherwise pile up in a
            // loop that does not return to the event loop.
            QVERIFY(app()->appendPdfInto(app()->docWrappers().first(), 0));
            flushDeletes();
        }
    }

    // What the library answers for each kind of file, and the code it leaves for the log.
    void libraryLoads_data()
    {
        QTest::addColumn<QString>("file"); // a sample name, "missing" or "damaged"
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("code"); // 0: loaded
        const QString user = AppFixture::userPassword(), owner = AppFixture::ownerPassword();
        QTest::newRow("plain") << "plain" << QString() << 0;
        QTest::newRow("missing") << "missing" << QString() << 411;
        QTest::newRow("damaged") << "damaged" << QString() << 409;
        QTest::newRow("protected, no password") << "protected" << QString() << 404;
        // Owner and user password joined, which is neither of them. It gets the same code as no
        // password at all.
        QTest::newRow("protected, wrong password") << "protected" << QString(owner + user) << 404;
        QTest::newRow("protected, user password") << "protected" << user << 0;
        QTest::newRow("protected, owner password") << "protected" << owner << 0;
    }
    void libraryLoads()
    {
        QFETCH(QString, file);
        QFETCH(QString, password);
        QFETCH(int, code);
        const QString folder = m_samples.newFolder(QStringLiteral("library"));
        // This path stands for "missing" and "damaged". For "missing" nothing is written there,
        // and the folder is new, so the file cannot exist.
        QString path = folder + QStringLiteral("/") + file + QStringLiteral(".pdf");
        if (file == QLatin1String("plain"))
            path = m_samples.path(AppFixture::Sample::Plain);
        else if (file == QLatin1String("protected"))
            path = m_samples.path(AppFixture::Sample::Aes128);
        else if (file == QLatin1String("damaged"))
            QVERIFY(PdfBuildWrite(path, "%PDF-1.7\nnot a document at all\n"));
        if (path.isEmpty())
            QSKIP("sample not available (qpdf missing)");
        MergeLibrary* library = MergeService::library();
        QVERIFY(library);
        // A failed load must leave the selection as it was, while a successful one selects the new
        // document under an id of its own.
        const int before = library->selectedDocument();
        QCOMPARE(library->loadFromFile(path, password) != 0, code == 0);
        if (code != 0) {
            QCOMPARE(library->lastErrorCode(), code);
            QCOMPARE(library->selectedDocument(), before);
            return;
        }
        const int id = library->selectedDocument();
        QVERIFY(id != 0 && id != before);
        QVERIFY(library->removeDocument(id));
        // Removing the selected document leaves none selected, which is 0; the one selected before
        // the load does not come back.
        QCOMPARE(library->selectedDocument(), 0);
    }

    // Ids the library does not hold and outputs it cannot write are refused with their codes.
    void libraryRefusals()
    {
        MergeLibrary* library = MergeService::library();
        QVERIFY(library);
        QVERIFY(library->loadFromFile(m_samples.path(AppFixture::Sample::Plain), QString()));
        const int id = library->selectedDocument();
        // The library holds no document under this id. The refused selection must not drop the
        // current one, which the following steps still work on.
        QVERIFY(!library->selectDocument(id + 100));
        QCOMPARE(library->lastErrorCode(), 501);
        QCOMPARE(library->selectedDocument(), id);
        // The loaded document is itself the selected one, the target of a merge, and it cannot be
        // merged into itself. The answer is 501, as for an unknown id.
        QVERIFY(!library->mergeDocument(id));
        QCOMPARE(library->lastErrorCode(), 501);
        QVERIFY(!library->saveToFile(m_samples.root() + QStringLiteral("/no/such/folder/out.pdf")));
        QCOMPARE(library->lastErrorCode(), 403);
        QVERIFY(library->removeDocument(id));
        QVERIFY(!library->removeDocument(id));
        QCOMPARE(library->lastErrorCode(), 501);
        // The folder exists this time, but no document is selected after the removal, so the save
        // is refused with 501 and not with 403.
        QVERIFY(!library->saveToFile(m_samples.root() + QStringLiteral("/out.pdf")));
        QCOMPARE(library->lastErrorCode(), 501);
    }

    void errorTexts_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("text");
        QTest::newRow("password") << 404 << "404: Invalid password";
        QTest::newRow("damaged") << 409 << "409: Invalid file structure, file is damaged";
        QTest::newRow("handle") << 501 << "501: The specified FileHandle was invalid";
        // A code without a text of its own, 505, comes back as the bare number, with no colon
        // after it; 0 is treated the same way.
        QTest::newRow("unknown") << 405 + 100 << "505";
        QTest::newRow("none") << 0 << "0";
    }
    void errorTexts()
    {
        QFETCH(int, code);
        QFETCH(QString, text);
        QCOMPARE(mergeErrorText(code), text);
    }

private:
    Application* app() const { return Application::instance(); }

    // A registered document over a private copy of the sample, so that a save may change it.
    DocWrapper* openCopy(AppFixture::Sample sample, const QString& folder)
    {
        const QString source = m_samples.path(sample);
        const QString path = QDir(folder).filePath(QStringLiteral("doc.pdf"));
        // QFile::copy does not overwrite, so a second call with the same folder gives null; each
        // caller passes a new folder.
        if (source.isEmpty() || !QFile::copy(source, path))
            return nullptr;
        app()->openPdfFiles({path});
        // Takes the first document, which is the new one as long as no other is open; cleanup()
        // sees to that between tests. Null if the file did not open, for example because its
        // password prompt was not answered.
        return app()->docWrappers().value(0);
    }

    // True if the file could be opened and took all the bytes. An existing file is replaced, but a
    // missing folder is not created.
    static bool PdfBuildWrite(const QString& path, const QByteArray& bytes)
    {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    }

    QString m_dataDir;
    AppFixture::Fixture m_samples; // only its sample files: the application loads the engine
    // The path that the dialog hook answers with; empty means the dialog is cancelled.
    QString m_picked;
    QStringList m_dialogTitles;
};

APPLICATION_TEST_MAIN(TestAppend)
#include "tst_append.moc"
