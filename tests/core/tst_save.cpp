// Saving documents over the real engine: what is on disk after every way a save can end.

#include "core/docwrapper.h"
#include "core/docwrapper_p.h"
#include "core/models/pagesmodel.h"
#include "core/progressview.h"
#include "core/uiprompts.h"
#include "core/undostack.h"

#include "../support/cancellingprogress.h"
#include "../support/dialogscript.h"
#include "../support/logcapture.h"
#include "../support/pdfbuild.h"
#include "../support/pdftools.h"
#include <wyndesktopapp/widgets/wynmessagebox.h>
#include "../support/wynuitest.h"
#include "appfixture.h"

#include "sx/sxptr.h"
#include "sx/sxutils.h"
#include <sx/sxcontent.h>
#include <sx/sxenums.h>
#include <sx/sxpdf.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSemaphore>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QThread>
#include <QtTest>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <unistd.h>

namespace {

using PdfTools::encryption;
using PdfTools::pageTexts;
using PdfTools::qpdfChecks;

// Answers the password prompts from a script.
class Prompts final : public TestUi, public UiPrompts {
public:
    // init() clears the two passwords and the cancel flag before each row. The other choices keep
    // their last value, so a test that needs one sets it itself or puts it back afterwards.
    QString userAnswer;
    QString ownerAnswer;
    bool cancel = false;
    // 1 goes on and saves the file with its bad pages, 2 asks for another file name, which
    // getSavePdfFileName answers with otherName.
    int badPagesChoice = 1;
    QString otherName;
    int badPagesAsked = 0;
    // Answer to the question about a file changed by another program: 0 cancels, 1 overwrites, 2
    // chooses another name. The list beside it records the path of each question, so tests can
    // check both that it was asked and how often.
    int changedChoice = 0;
    QStringList changedAsked;
    int incompleteChoice = 0;
    QStringList incompleteAsked;

    QString getOpenImagesFileName(const QString&, const QString&) override { return QString(); }
    QStringList getOpenImagesFileNames(const QString&, const QString&) override { return {}; }
    QString getAppendPdfFileName() override { return QString(); }
    QString getSavePdfFileName(const QString&) override { return otherName; }
    int showSaveFileErrors(const QSet<uint>&, bool) override
    {
        ++badPagesAsked;
        return badPagesChoice;
    }
    int askFileChangedOnDisk(const QString& path) override
    {
        changedAsked << path;
        return changedChoice;
    }
    // 1 lets the save go on and separate this name from the others, 0 cancels it.
    int hardLinksChoice = 1;
    QStringList hardLinksAsked;
    int askSeparateHardLinks(const QString& path, int otherLinks) override
    {
        // Recorded as file name and number of other links, so "doc.pdf 1" stands for a file that
        // has one more name.
        hardLinksAsked << QStringLiteral("%1 %2").arg(QFileInfo(path).fileName()).arg(otherLinks);
        return hardLinksChoice;
    }
    int askSaveOverIncompleteFile(const QString& path, int pages, int filePages) override
    {
        // Recorded as "d.pdf 2/3": the pages the document holds, then the pages its file claims to
        // have.
        incompleteAsked << QStringLiteral("%1 %2/%3").arg(QFileInfo(path).fileName()).arg(pages).arg(filePages);
        return incompleteChoice;
    }
    // Cancelling means that the check function is not called at all. Otherwise the scripted
    // password is tried once and the outcome of the check is not looked at here, so a wrong answer
    // cannot loop.
    void askUserPass(const QString&, PasswordCheckFuncPtr userCheck) override
    {
        if (!cancel)
            userCheck(userAnswer);
    }
    void askOwnerPass(const QString&, PasswordCheckFuncPtr ownerCheck, bool) override
    {
        if (!cancel)
            ownerCheck(ownerAnswer);
    }
    void askUserAndOwnerPass(const QString&, PasswordCheckFuncPtr userCheck, PasswordCheckFuncPtr ownerCheck) override
    {
        if (cancel)
            return;
        userCheck(userAnswer);
        ownerCheck(ownerAnswer);
    }
};

// A file that is missing or cannot be opened gives the same empty array as an empty file.
// Comparing before and after therefore also covers a file that was never there, but a test that
// needs real bytes has to check for them first.
QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList leftovers(const QString& folder)
{
    return QDir(folder).entryList({QStringLiteral("*.tmp")}, QDir::Files | QDir::Hidden);
}

// A file that the engine cannot open gives -1, which no expected page count equals, so a damaged
// result fails the comparison instead of ending the test early.
int engineCount(const QString& path, const QString& password = QString())
{
    SX::ObjPtr<SX::PDF::IDocument> doc(AppFixture::Fixture::openFile(path, password));
    return doc ? int(doc->get_Pages()->get_Count()) : -1;
}

// Content objects on the file's first page (off the page too); -1 when it cannot be read.
int fileObjectCount(const QString& path)
{
    SX::ObjPtr<SX::PDF::IDocument> doc(AppFixture::Fixture::openFile(path));
    if (!doc)
        return -1;
    SX::SafePtr<SX::Content::IRichContent> content = SX::Utils::getSxRichContent(doc, 0, "test");
    const int n = content ? int(content->get_Objects()->get_Count()) : -1;
    content.release();
    return n;
}

// One value for each point at which a save is made to fail. The number also names the folder of
// the row, which keeps the rows apart on disk.
enum class Failure {
    EmptyPath,
    RefusedPassword,
    EngineWriteFails,
    RenameFails,
    PostSaveOpenFails,
    PageCountMismatch,
    UnsupportedSecurity,
    PostSaveWriteFails
};

// Truncates and fills the existing file instead of replacing it, so the inode stays the same;
// fileRewrittenInPlaceWhileOpen depends on that. A short write counts as a failure.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// A one-page file protected by a handler other than passwords.
QByteArray customSecurityDocument()
{
    // The fourth object is the encryption dictionary, whose filter is not the standard password
    // handler. The trailer points to it with /Encrypt, and the file also gets an /ID, which
    // encrypted files carry.
    const QList<QByteArray> objects{"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                    "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>",
                                    "<< /Filter /OtherSec /V 1 /R 2 /P -4 >>"};
    QByteArray out = "%PDF-1.7\n";
    QList<int> offsets;
    for (int i = 0; i < objects.size(); ++i) {
        // The offset is taken before the object is appended, so it points at the object's number.
        // The header line is 9 bytes long, which puts the first object at offset 9, written as
        // 0000000009 in the table.
        offsets << out.size();
        out += QByteArray::number(i + 1) + " 0 obj\n" + objects.at(i) + "\nendobj\n";
    }
    const int xref = out.size();
    out += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    // A cross-reference entry has to be exactly 20 bytes: ten digits of offset followed by ten
    // more characters including the line end. Readers find entries by multiplying, so a missing
    // space would shift all that follow.
    for (int offset : offsets)
        out += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    out += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) +
           " /Root 1 0 R /Encrypt 4 0 R /ID [<0102> <0102>] >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return out;
}

// Replaces what the engine wrote, before the pass reads it.
struct WrittenFileReplaced {
    // The hook is one static slot, so two of these must not be alive together. The bytes are
    // captured by copy because the hook runs later, inside the save, and the destructor empties
    // the slot so that following saves write normally.
    explicit WrittenFileReplaced(QByteArray bytes)
    {
        DocWrapper::Private::afterEngineWriteForTest = [bytes](const QString& path) { writeFile(path, bytes); };
    }
    ~WrittenFileReplaced() { DocWrapper::Private::afterEngineWriteForTest = nullptr; }
};

} // namespace

Q_DECLARE_METATYPE(Failure)
Q_DECLARE_METATYPE(DocWrapper::SaveResult)

class TestSave : public QObject {
    Q_OBJECT

private:
    AppFixture::Fixture m_app;
    std::unique_ptr<Prompts> m_prompts;

    // A private copy of the sample, so that a save may change it.
    QString copyOf(AppFixture::Sample sample, const QString& folder)
    {
        // The path is empty when the sample could not be made, for example without qpdf. Callers
        // then skip or fail before they open anything.
        const QString source = m_app.path(sample);
        if (source.isEmpty())
            return QString();
        const QString target = QDir(folder).filePath(QStringLiteral("doc.pdf"));
        // QFile::copy does not overwrite, so a folder that already has a doc.pdf gives an empty
        // string as well. Each caller passes a folder of its own.
        return QFile::copy(source, target) ? target : QString();
    }

    // Answers null instead of an invalid document, so one QVERIFY on the pointer is enough.
    // Protected samples need their password in the prompts before this call, since opening asks
    // for it.
    std::unique_ptr<DocWrapper> open(const QString& path)
    {
        auto doc = std::make_unique<DocWrapper>(path, nullptr);
        if (!doc->isValid())
            return nullptr;
        return doc;
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(m_app.start(), qPrintable(m_app.error()));
        m_prompts = std::make_unique<Prompts>();
        Prompts* prompts = m_prompts.get();
        // The provider hands out a plain pointer while m_prompts keeps the ownership, so the
        // object must outlive every use of the provider.
        WynUi::setInstanceProvider([prompts]() -> WynUi* { return prompts; });
    }
    void cleanupTestCase()
    {
        // The provider goes first: the other way round it would hand out a pointer to prompts that
        // no longer exist.
        WynUi::setInstanceProvider(nullptr);
        m_prompts.reset();
        m_app.stop();
    }
    // QtTest calls this before each data row and not just once for a test function, so a row that
    // cancels the password prompt does not affect the next one.
    void init()
    {
        m_prompts->userAnswer.clear();
        m_prompts->ownerAnswer.clear();
        m_prompts->cancel = false;
    }

    // Whatever stops a save, the original stays as it was and readable, and nothing is left beside it.
    void failedSaveLosesNothing_data()
    {
        // errorId is compared as a prefix. Identifiers ending in an opening bracket are followed
        // by details that differ from run to run or between engines, and those are left out of the
        // comparison.
        QTest::addColumn<Failure>("failure");
        QTest::addColumn<QString>("errorId");
        QTest::newRow("empty path") << Failure::EmptyPath << "PathNotFound";
        QTest::newRow("owner password refused") << Failure::RefusedPassword << "SecurityCheckFailed";
        QTest::newRow("disk full while writing") << Failure::EngineWriteFails << "SxSaveFailed(";
        QTest::newRow("target cannot be replaced") << Failure::RenameFails << "RenameFailed";
        // What the engine wrote is read back by the pass: whatever it cannot take stops the save.
        QTest::newRow("post-save open fails") << Failure::PostSaveOpenFails << "OpenFileCopyFailed(";
        QTest::newRow("page-count mismatch") << Failure::PageCountMismatch << "PagesFlagsCountFailed";
        // The engine refuses files of handlers it does not know when opening them.
        QTest::newRow("unsupported security") << Failure::UnsupportedSecurity << "OpenFileCopyFailed(";
        QTest::newRow("disk full while the pass rewrites") << Failure::PostSaveWriteFails << "SxPostSaveFailed(";
    }
    void failedSaveLosesNothing()
    {
        QFETCH(Failure, failure);
        QFETCH(QString, errorId);
        const QString folder = m_app.newFolder(QStringLiteral("fail-%1").arg(int(failure)));
        const bool protectedDoc = failure == Failure::RefusedPassword;
        const QString path = copyOf(protectedDoc ? AppFixture::Sample::Aes128 : AppFixture::Sample::Words, folder);
        if (path.isEmpty())
            QSKIP("sample not available (qpdf missing)");
        const QByteArray before = contents(path);
        // Needed to open the protected sample; the other rows use a file that does not ask.
        m_prompts->userAnswer = AppFixture::userPassword();
        std::unique_ptr<DocWrapper> doc = open(path);
        QVERIFY(doc);
        const int pages = int(doc->pageCount());
        // The ordinary sample loses a page, so a save that wrongly reached the original would show
        // both in its bytes and in its page count. The protected one is only marked as modified,
        // which is enough to start a save.
        if (!protectedDoc)
            QVERIFY(doc->pagesModel()->removePages({0}));
        else
            doc->setModified();
        QVERIFY(doc->isModified());

        // The script is empty, so no answer is prepared; the object is here to count the message
        // boxes that appear.
        DialogScript<WynMessageBox> errorBox({});
        DocWrapper::SaveResult result = DocWrapper::SaveResult::Saved;
        switch (failure) {
        case Failure::EmptyPath: result = doc->saveAs(QString()); break;
        case Failure::RefusedPassword:
            // Set only now, after the document has been opened with its password. This way the
            // prompt that the save brings is the one that gets refused.
            m_prompts->cancel = true;
            result = doc->save();
            break;
        case Failure::EngineWriteFails:
            // The variable is set just around the save and removed at once, because the reads and
            // writes that follow in this process must work normally.
            qputenv("PDFCORE_TEST_WRITE_FAIL", "200:28");
            result = doc->save();
            qunsetenv("PDFCORE_TEST_WRITE_FAIL");
            break;
        case Failure::RenameFails: {
            // A folder in the way of the new name cannot be replaced by a file.
            const QString blocked = QDir(folder).filePath(QStringLiteral("blocked.pdf"));
            // The folder in the way has another folder inside, so it is not empty and cannot be
            // replaced or removed by a rename. It must still be a folder afterwards.
            QVERIFY(QDir().mkpath(QDir(blocked).filePath(QStringLiteral("inside"))));
            result = doc->saveAs(blocked);
            QVERIFY(QFileInfo(blocked).isDir());
            break;
        }
        case Failure::PostSaveOpenFails: {
            // The braces of the case limit the life of the replacement, so the hook is gone before
            // the checks below and before another row runs.
            WrittenFileReplaced replaced("%PDF-1.7\ncut short");
            result = doc->save();
            break;
        }
        case Failure::PageCountMismatch: {
            // One blank page is a valid file, so it opens without trouble and only its count
            // differs from what the document expects.
            WrittenFileReplaced replaced(PdfBuild::blankDocument(1));
            result = doc->save();
            break;
        }
        case Failure::UnsupportedSecurity: {
            WrittenFileReplaced replaced(customSecurityDocument());
            result = doc->save();
            break;
        }
        case Failure::PostSaveWriteFails:
            // Only the second write fails: the removed page makes the pass rewrite the file.
            DocWrapper::Private::afterEngineWriteForTest = [](const QString&) {
                // The engine's own write is already complete when the hook runs, so the fault set
                // here hits the pass and not the first write. Setting it before save() would
                // repeat the row "disk full while writing".
                qputenv("PDFCORE_TEST_WRITE_FAIL", "200:28");
            };
            result = doc->save();
            DocWrapper::Private::afterEngineWriteForTest = nullptr;
            qunsetenv("PDFCORE_TEST_WRITE_FAIL");
            break;
        }
        // All rows share these checks: one message, a document that is still modified and still
        // belongs to its old path, and an original without a changed byte. The path matters most
        // for the Save As rows, which must not move the document to a name that was never written.
        QCOMPARE(result, DocWrapper::SaveResult::Failed);
        const QString error = DocWrapper::Private::get(doc.get())->lastSaveError;
        QVERIFY2(error.startsWith(errorId), qPrintable(error));
        QCOMPARE(errorBox.dialogs, 1);
        QVERIFY(doc->isModified());
        QCOMPARE(doc->fileInfo().absoluteFilePath(), QFileInfo(path).absoluteFilePath());
        QCOMPARE(contents(path), before);
        // The count was taken before the page was removed, so the file must still have every page.
        // The protected sample is left out because engineCount gets no password here; its bytes
        // were compared above.
        if (!protectedDoc)
            QCOMPARE(engineCount(path), pages);
        QCOMPARE(leftovers(folder), QStringList());
    }

    // A cancelled save is no success: the document stays modified and the file as it was.
    void cancelledSaveIsNoSuccess()
    {
        const QString folder = m_app.newFolder(QStringLiteral("cancel"));
        const QString path = copyOf(AppFixture::Sample::Words, folder);
        QVERIFY(!path.isEmpty());
        const QByteArray before = contents(path);
        std::unique_ptr<DocWrapper> doc = open(path);
        QVERIFY(doc);
        QVERIFY(doc->pagesModel()->removePages({0}));
        CancellingProgress progress;
        ProgressView::setInstanceProvider([&progress]() -> ProgressView* { return &progress; });
        const DocWrapper::SaveResult result = doc->save();
        // Taken away before the checks, since the provider refers to a local object that ends with
        // this function.
        ProgressView::setInstanceProvider(nullptr);
        QCOMPARE(result, DocWrapper::SaveResult::Cancelled);
        // Cancelling is the user's decision and leaves no error text, unlike the Failed results
        // above.
        QCOMPARE(DocWrapper::Private::get(doc.get())->lastSaveError, QString());
        QVERIFY(doc->isModified());
        QCOMPARE(contents(path), before);
        QCOMPARE(leftovers(folder), QStringList());
    }

    // The pass over a written file refuses what it cannot process and leaves that file as it was.
    void postSavePassRefuses_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("flagCount");
        QTest::addColumn<QString>("errorId");
        // A flag count of -1 stands for as many flags as the word sample has pages, so that the
        // count is not what stops the pass. Only the last row gives a fixed 3, which does not fit
        // its file.
        QTest::newRow("file gone") << "missing" << -1 << "PostSavePathNotFound";
        QTest::newRow("file unreadable") << "garbage" << -1 << "OpenFileCopyFailed(";
        QTest::newRow("page count differs") << "words" << 3 << "PagesFlagsCountFailed";
    }
    void postSavePassRefuses()
    {
        QFETCH(QString, file);
        QFETCH(int, flagCount);
        QFETCH(QString, errorId);
        const QString folder = m_app.newFolder(QStringLiteral("pass-") + file);
        QString path = QDir(folder).filePath(QStringLiteral("missing.pdf"));
        if (file == QLatin1String("words")) {
            path = copyOf(AppFixture::Sample::Words, folder);
        } else if (file == QLatin1String("garbage")) {
            path = QDir(folder).filePath(QStringLiteral("garbage.pdf"));
            QFile out(path);
            QVERIFY(out.open(QIODevice::WriteOnly));
            // The header alone makes it look like a PDF; nothing that follows can be read as one.
            out.write("%PDF-1.7\nnot really\n");
        }
        const QByteArray before = contents(path);
        // The document only supplies the pass. The file it works on is named separately in the
        // arguments, so an ordinary sample is opened here from a folder of its own.
        std::unique_ptr<DocWrapper> doc = open(copyOf(AppFixture::Sample::Plain, m_app.newFolder(QStringLiteral("pass-doc-") + file)));
        QVERIFY(doc);
        QSet<uint> bad;
        const QVector<int> flags(flagCount < 0 ? int(AppFixture::words().size()) : flagCount,
                                 int(PagesModel::IsHidden));
        // The pass is called directly through the private class, without a save around it.
        // Failures can then be seen in its own result, with no message box and no temporary file
        // of a save involved.
        const DocWrapper::Private::PostSaveResult result =
            DocWrapper::Private::get(doc.get())->doPostSaveActions({path, {}, QString(), QString(), flags, nullptr, &bad});
        QVERIFY(!result.ok);
        QVERIFY2(result.error.startsWith(errorId), qPrintable(result.error));
        QCOMPARE(contents(path), before);
    }

    // Pages the pass cannot process bring the question; another name chosen there takes the save, and
    // the document then belongs to it, also on another file system.
    void badPagesSavedUnderAnotherName_data()
    {
        QTest::addColumn<bool>("otherFileSystem");
        QTest::newRow("same file system") << false;
        QTest::newRow("other file system") << true;
    }
    void badPagesSavedUnderAnotherName()
    {
        QFETCH(bool, otherFileSystem);
        const QString folder = m_app.newFolder(QStringLiteral("badpages-%1").arg(otherFileSystem));
        QString otherFolder = m_app.newFolder(QStringLiteral("badpages-other-%1").arg(otherFileSystem));
        std::unique_ptr<QTemporaryDir> elsewhere;
        if (otherFileSystem) {
            elsewhere = std::make_unique<QTemporaryDir>(QStringLiteral("/dev/shm/wynpdf-save-XXXXXX"));
            // The row makes sense only when the two folders lie on different devices, where a
            // rename from one to the other is impossible and the data has to be copied. Without
            // such a place the row is skipped.
            if (!elsewhere->isValid() || QStorageInfo(elsewhere->path()).device() == QStorageInfo(folder).device())
                QSKIP("no second file system to save onto");
            otherFolder = elsewhere->path();
        }
        const QByteArray bad = contents(m_app.path(AppFixture::Sample::BadPage));
        QVERIFY(!bad.isEmpty());
        const QString path = QDir(folder).filePath(QStringLiteral("doc.pdf"));
        // Four blank pages, the same number as in the file that later takes the place of the
        // written one. A different number would end the save with the page-count error of the
        // earlier test before the question about bad pages could matter.
        QVERIFY(writeFile(path, PdfBuild::blankDocument(4)));
        const QByteArray before = contents(path);
        std::unique_ptr<DocWrapper> doc = open(path);
        QVERIFY(doc);
        QVERIFY(doc->badPages().isEmpty());
        // The pass reads the content of changed pages only.
        for (unsigned page = 0; page < 4; ++page)
            doc->pagesModel()->setPageFlag(page, PagesModel::HasModifiedContent, true);
        doc->setModified();
        const QString other = QDir(otherFolder).filePath(QStringLiteral("other.pdf"));
        m_prompts->badPagesChoice = 2;
        m_prompts->otherName = other;
        m_prompts->badPagesAsked = 0;
        DocWrapper::SaveResult result;
        DialogScript<WynMessageBox> errorBox({});
        {
            // The open document is good, as badPages() was empty. The bad pages first appear in
            // the file just written, so it is the pass that has to find them.
            WrittenFileReplaced replaced(bad);
            result = doc->save();
        }
        // init() does not reset these two, so they are put back for the tests that follow.
        m_prompts->badPagesChoice = 1;
        m_prompts->otherName.clear();
        QCOMPARE(errorBox.dialogs, 0);
        QCOMPARE(result, DocWrapper::SaveResult::Saved);
        QCOMPARE(m_prompts->badPagesAsked, 1);
        // The original keeps its bytes although save() was called and answered Saved: the save
        // went to the other name, and the document, now unmodified, belongs there.
        QCOMPARE(contents(path), before);
        QCOMPARE(engineCount(other), 4);
        QCOMPARE(doc->fileInfo().absoluteFilePath(), QFileInfo(other).absoluteFilePath());
        QVERIFY(!doc->isModified());
        QCOMPARE(leftovers(folder), QStringList());
        QCOMPARE(leftovers(otherFolder), QStringList());
    }

    // A save killed at any moment leaves the file whole: the old one or the new one. A child process
    // saves again and again, with a page removed and restored in turn, until it is killed.
    void saveKilledAtAnyMoment()
    {
        const QString folder = m_app.newFolder(QStringLiteral("killed"));
        const QString path = copyOf(AppFixture::Sample::Words, folder);
        QVERIFY(!path.isEmpty());
        const int pages = engineCount(path);
        const QString started = path + QStringLiteral(".started");
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The child is this same program, told to run only savesUntilKilled. The variable hands it
        // the file and also tells it that it is the child; in an ordinary run that function skips
        // itself.
        environment.insert(QStringLiteral("WYN_TEST_SAVE_LOOP"), path);
        // The children keep their record of temporaries where this process looks for it.
        environment.insert(QStringLiteral("WYN_TEST_HOME"), m_app.root());
        const QByteArray original = contents(path);
        int roundsAfterASave = 0;
        // The seed is fixed, so each run uses the same series of delays. Where a kill lands in the
        // save still depends on the speed of the machine.
        QRandomGenerator random(2415);
        for (int round = 0; round < 8; ++round) {
            QVERIFY(writeFile(path, original));
            // A marker left from the round before would end the wait below at once, and the delay
            // would run while the child is still starting.
            QFile::remove(started);
            const QString childTemp = QDir(folder).filePath(QStringLiteral("child-%1").arg(round));
            QVERIFY(QDir().mkpath(childTemp));
            environment.insert(QStringLiteral("TMPDIR"), childTemp);
            QProcess child;
            child.setProcessEnvironment(environment);
            child.setStandardOutputFile(QProcess::nullDevice());
            child.setStandardErrorFile(QProcess::nullDevice());
            child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("savesUntilKilled")});
            QVERIFY(child.waitForStarted());
            // The wait also ends when the child stops by itself. The next line tells the two cases
            // apart, so a child that fails early is reported as such and not as a damaged file.
            QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(started) || child.state() == QProcess::NotRunning, 60000);
            QVERIFY2(child.state() == QProcess::Running, "the saving child ended on its own");
            // The upper bound is excluded, so the delay is between 5 and 249 milliseconds after
            // the child has opened the file.
            const int delay = int(random.bounded(5, 250));
            QThread::msleep(ulong(delay));
            child.kill();
            QVERIFY(child.waitForFinished(10000));
            const int count = engineCount(path);
            // The child saves by turns without and with the first page. Any whole version
            // therefore has either all pages or one less; -1 would mean that the engine cannot
            // open the file.
            QVERIFY2(count == pages || count == pages - 1,
                     qPrintable(QStringLiteral("round %1, killed after %2 ms: %3 pages").arg(round).arg(delay).arg(count)));
            QVERIFY2(qpdfChecks(path, QString()), qPrintable(QStringLiteral("round %1, killed after %2 ms").arg(round).arg(delay)));
            if (contents(path) != original)
                ++roundsAfterASave;
        }
        // The kills did not all land before the first save ended.
        QVERIFY(roundsAfterASave > 0);
        // What the killed saves left beside the file goes at its next open.
        QVERIFY(open(path));
        QCOMPARE(QDir(folder).entryList({QStringLiteral("*.wyn-*")}, QDir::Files | QDir::Hidden), QStringList());
    }
    void savesUntilKilled()
    {
        const QString path = qEnvironmentVariable("WYN_TEST_SAVE_LOOP");
        if (path.isEmpty())
            QSKIP("the child of saveKilledAtAnyMoment");
        std::unique_ptr<DocWrapper> doc = open(path);
        QVERIFY(doc);
        // Created after the document is open, so the parent starts its delay when the saving
        // begins and not while the process is loading.
        QFile marker(path + QStringLiteral(".started"));
        QVERIFY(marker.open(QIODevice::WriteOnly));
        marker.close();
        // The loop ends only by the kill or by a check that fails. Each turn saves twice, first
        // without the first page and then, after the undo, with it.
        for (;;) {
            QVERIFY(doc->pagesModel()->removePages({0}));
            QCOMPARE(doc->save(), DocWrapper::SaveResult::Saved);
            doc->undoStack()->undo();
            QCOMPARE(doc->save(), DocWrapper::SaveResult::Saved);
        }
    }

    // Removed pages leave the file but stay in the open document for undo; a second save keeps them out.
    void removedPagesLeaveTheFile()
    {
        const QString folder = m_app.newFolder(QStringLiteral("removed"));
        const QString path = copyOf(AppFixture::Sample::Words, folder);
        QVERIFY(!path.isEmpty());
        const QStringList words = AppFixture::words();
        const QFile::Permissions privateFile = QFile::ReadOwner | QFile::WriteOwner;
        // Read and write for the owner alone. A save that creates a new file with default rights
        // would open it to others, which the mask after the first save would show.
        QVERIFY(QFile::setPermissions(path, privateFile));
        std::unique_ptr<DocWrapper> doc = open(path);
        QVERIFY(doc);
        QVERIFY(doc->pagesModel()->removePages({1}));
        QCOMPARE(doc->save(), DocWrapper::SaveResult::Saved);
        // The mask keeps the owner, group and other digits and drops the third hexadecimal digit,
        // which Qt uses for the current user's rights. The expected value is 0x6000: read and
        // write for the owner.
        QCOMPARE(int(QFile::permissions(path) & 0x7077), int(privateFile)); // owner, group and others
        QVERIFY(!doc->isModified());
        QVERIFY(doc->undoStack()->isClean());
        QCOMPARE(engineCount(path), words.size() - 1);
        QCOMPARE(leftovers(folder), QStringList());

        // Index 0 now means the first page still visible. Together with the second page removed
        // before, the first two words are gone and the file holds words.mid(2), so the second save
        // must not bring the earlier page back.
        QVERIFY(doc->pagesModel()->removePages({0}));
        QCOMPARE(doc->save(), DocWrapper::SaveResult::Saved);
        QCOMPARE(engineCount(path), words.size() - 2);
        const QStringList texts = pageTexts(path);
        // The list is empty when the tool that extracts text is missing; the page counts are
        // checked in any case.
        if (!texts.isEmpty())
            QCOMPARE(texts, words.mid(2));

        // Both come back in the open document; saving that brings them back to the file.
        doc->undoStack()->undo();
        // Each removal was a step of its own, so it takes two undos to get both pages back. That
        // they work after two saves shows that saving does not clear the undo history.
        doc->undoStack()->undo();
        QVERIFY(doc->isModified());
        QCOMPARE(doc->pagesModel()->visiblePageCount(), unsigned(words.size()));
        QCOMPARE(doc->save(), DocWrapper::SaveResult::Saved);
        QCOMPARE(engineCount(path), words.size());
    }

    // The steps of a save in the document log, in order, as the support reads them.
    void saveLogsItsSteps_data()
    {
        QTest::addColumn<bool>("rewriteFails");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("saved") << false
                               << QStringList{"Save: Begin write changes to temporary file:", "Post-save: write post-save changes",
                                              "Post-save: write to file OK", "Save: replace source file with temporary",
                                              "Save: write to file OK"};
        QTest::newRow("rewrite fails") << true
                                       << QStringList{"Save: Begin write changes to temporary file:",
                                                      "Post-save: write post-save changes",
                                                      "Finish save, temporary file is removed"};
        // Rewrite fails is unused here: the written file is replaced by one with bad pages, and the
        // user goes on.
        QTest::newRow("new bad pages, saved all the same")
            << false << QStringList{"Save: Begin write changes to temporary file:", "Post-save: getSxRichContent failed for page",
                                    "New bad pages found:", "BadPagesFoundAndContinued",
                                    "Save: replace source file with temporary", "Save: write to file OK"};
    }
    void saveLogsItsSteps()
    {
        QFETCH(bool, rewriteFails);
        QFETCH(QStringList, lines);
        // Taken from the expected lines, so the table needs no further column for this case.
        const bool badPages = lines.contains(QStringLiteral("BadPagesFoundAndContinued"));
        const QString folder = m_app.newFolder(QStringLiteral("log-%1-%2").arg(rewriteFails).arg(badPages));
        const QString path = copyOf(AppFixture::Sample::Words, folder);
        QVERIFY(!path.isEmpty());
        if (badPages)
            QVERIFY(writeFile(path, PdfBuild::blankDocument(4)));
        std::unique_ptr<DocWrapper> doc = open(path);
        QVERIFY(doc);
        if (badPages) {
            for (unsigned page = 0; page < 4; ++page)
                doc->pagesModel()->setPageFlag(page, PagesModel::HasModifiedContent, true);
            doc->setModified();
        } else {
            QVERIFY(doc->pagesModel()->removePages({1}));
        }
        DialogScript<WynMessageBox> errorBox({});
        LogCapture log;
        if (rewriteFails)
            DocWrapper::Private::afterEngineWriteForTest = [](const QString&) {
                qputenv("PDFCORE_TEST_WRITE_FAIL", "200:28");
            };
        // Held by pointer because only one row needs it. Making it for the other rows would
        // overwrite the hook set just above, since both use the same slot.
        std::unique_ptr<WrittenFileReplaced> replaced;
        if (badPages)
            replaced = std::make_unique<WrittenFileReplaced>(contents(m_app.path(AppFixture::Sample::BadPage)));
        m_prompts->badPagesChoice = 1;
        // The result is not looked at, as the same endings are tested elsewhere; here only the log
        // counts. Both ways of disturbing the save are undone before the log is read.
        doc->save();
        replaced.reset();
        DocWrapper::Private::afterEngineWriteForTest = nullptr;
        qunsetenv("PDFCORE_TEST_WRITE_FAIL");
        // Collects the log entries that start with an expected line, in the order they were
        // written. A line repeated directly, such as one per bad page, is taken once. Comparing
        // the whole list then finds a missing step as well as two that changed places.
        QStringList steps;
        for (const QString& text : log.texts(QStringLiteral("pdf.doc")))
            for (const QString& line : lines)
                if (text.startsWith(line) && !steps.endsWith(line))
                    steps << line;
        QCOMPARE(steps, lines);
    }

    // A save whose changes remove nothing appends them to the file as it was: its object streams
    // stay and the file barely grows. Once a page is removed the file is written whole, so that no
    // earlier revision keeps the page; a protected file keeps its protection either way.
    void saveAfterRotation_data()
    {
        QTest::addColumn<bool>("protectedFile");
        QTest::newRow("object streams") << false;
        QTest::newRow("protected, AES 128") << true;
    }
    void saveAfterRotation()
    {
        QFETCH(bool, protectedFile);
        // Only the unprotected file is expected to be appended to; the protected one is written
        // anew even for a rotation.
        const bool appended = !protectedFile;
        const QString folder = m_app.newFolder(protectedFile ? QStringLiteral("rotatedprotected") : QStringLiteral("rotated"));
        const QString source = copyOf(AppFixture::Sample::Words, folder);
        QVERIFY(!source.isEmpty());
        const QString user = protectedFile ? AppFixture::userPassword() : QString();
        const QString owner = protectedFile ? AppFixture::ownerPassword() : QString();
        // Packed by qpdf into object streams and a cross-reference stream, as many files come.
        const QString path = QDir(folder).filePath(QStringLiteral("packed.pdf"));
        QStringList args{QStringLiteral("--object-streams=generate"), source, path};
        if (protectedFile)
            args << QStringLiteral("--encrypt") << user << owner << QStringLiteral("128") << QStringLiteral("--use-aes=y")
                 << QStringLiteral("--");
        QProcess qpdf;
        qpdf.start(QStringLiteral("qpdf"), args);
        // Also false when the program cannot be started, so a machine without qpdf skips the test
        // here.
        if (!qpdf.waitForFinished(30000))
            QSKIP("qpdf missing");
        QVERIFY(QFileInfo::exists(path));
        const auto bytes = [](const QString& file) {
            QFile f(file);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        };
        const QByteArray original = bytes(path);
        // Makes sure that the packing worked. Without object streams the appended save would be
        // tested on a simpler file than intended.
        QVERIFY(original.contains("/ObjStm"));
        const QString protectionBefore = protectedFile ? encryption(path, owner) : QString();
        m_prompts->userAnswer = user;
        m_prompts->ownerAnswer = owner;
        std::unique_ptr<DocWrapper> doc = open(path);
        QVERIFY(doc);
        const int pages = int(doc->pagesModel()->visiblePageCount());
        QVERIFY(pages > 1);
        QVERIFY(doc->pagesModel()->rotatePage90({0}, true));
        QCOMPARE(doc->save(), DocWrapper::SaveResult::Saved);
        QVERIFY(qpdfChecks(path, user));
        const QByteArray rotated = bytes(path);
        // Appending means that the old file is an exact prefix of the new one, and the test uses
        // that as its definition. It holds for the unprotected row and must not hold for the
        // protected one.
        QCOMPARE(rotated.startsWith(original), appended);
        if (appended) {
            // The page, the information and the cross-references: not the whole file again.
            QVERIFY2(rotated.size() - original.size() < 4096, qPrintable(QString::number(rotated.size() - original.size())));
            // Each revision of a PDF ends with its own %%EOF, so one more than before means
            // exactly one added update.
            QCOMPARE(rotated.count("%%EOF"), original.count("%%EOF") + 1);
        } else {
            QCOMPARE(encryption(path, owner), protectionBefore);
        }
        QProcess info;
        info.start(QStringLiteral("pdfinfo"), {QStringLiteral("-upw"), user, QStringLiteral("-f"), QStringLiteral("1"),
                                               QStringLiteral("-l"), QStringLiteral("2"), path});
        QVERIFY(info.waitForFinished(30000));
        const QString pageInfo = QString::fromUtf8(info.readAllStandardOutput());
        // The rotation must be in the file as another program reads it, on the first page only;
        // the second page guards against turning all of them.
        QVERIFY2(pageInfo.contains(QRegularExpression(QStringLiteral("Page +1 rot: +90"))), qPrintable(pageInfo));
        QVERIFY2(pageInfo.contains(QRegularExpression(QStringLiteral("Page +2 rot: +0"))), qPrintable(pageInfo));

        QVERIFY(doc->pagesModel()->removePages({1}));
        QCOMPARE(doc->save(), DocWrapper::SaveResult::Saved);
        QVERIFY(qpdfChecks(path, user));
        QCOMPARE(engineCount(path, user), pages - 1);
        // A single end marker shows that no earlier revision is left. An appended update would
        // merely hide the page, and its content could still be taken from the older part of the
        // file.
        QCOMPARE(bytes(path).count("%%EOF"), 1);
        if (protectedFile)
            QCOMPARE(encryption(path, owner), protectionBefore);
        QCOMPARE(leftovers(folder), QStringList());
    }

    // A removed content object stays in the open document but leaves the file, on every save.
    void removedObjectsLeaveTheFile()
    {
        const QString folder = m_app.newFolder(QStringLiteral("objects"));
        const QString path = copyOf(AppFixture::Sample::Words, folder);
        QVERIFY(!path.isEmpty());
        // Without the tool every text would be empty, and the check that the second page kept its
        // word could not succeed.
        if (pageTexts(path).isEmpty())
            QSKIP("pdftotext missing");
        const QStringList words = AppFixture::words();
        std::unique_ptr<DocWrapper> doc = open(path);
        QVERIFY(doc);
        const auto objectCount = [&doc] {
            SX::SafePtr<SX::Content::IRichContent> content(doc->sxRichContent(0, "test"));
            const int n = content ? int(content->get_Objects()->get_Count()) : -1;
            // The count is taken before the content is given back, and it is given back on each
            // call, so that the saves in between do not run while the test holds the page's
            // content.
            content.release();
            return n;
        };
        const int objects = objectCount();
        QVERIFY(objects > 0);
        {
            // Hidden the way removing an object does it: the removal flag set, moved wholly left of the page.
            SX::SafePtr<SX::Content::IRichContent> content(doc->sxRichContent(0, "test"));
            SX::Content::IRichObjectCollection* all = content->get_Objects();
            for (unsigned i = 0; i < all->get_Count(); ++i) {
                // Two marks together: the flag is added to those already set, and the shift by
                // 100000 to the left takes the object off any page. The object is still in the
                // collection, which is why the count in the open document does not change.
                all->Item(i)->set_Flags(all->Item(i)->get_Flags() | SX::dyn_props_locked);
                all->Item(i)->ApplyTransformation(SX::sx_matrix{1, 0, 0, 1, -100000, 0});
            }
            content.release();
        }
        // The page has to be flagged by hand, as the objects were changed directly and not through
        // the document. The pass reads the content of flagged pages only.
        doc->pagesModel()->setPageFlag(0, PagesModel::HasModifiedContent, true);
        doc->setModified();
        QCOMPARE(doc->save(), DocWrapper::SaveResult::Saved);
        QCOMPARE(fileObjectCount(path), 0);
        // The second page was not touched and must keep its word, so the pass may not clear more
        // than the marked objects.
        QCOMPARE(pageTexts(path).value(1), words.at(1));
        QCOMPARE(objectCount(), objects);

        // A save that changes nothing on that page still keeps them out.
        doc->setModified();
        QCOMPARE(doc->save(), DocWrapper::SaveResult::Saved);
        QCOMPARE(fileObjectCount(path), 0);
        QCOMPARE(objectCount(), objects);
    }

    // A protected document keeps its passwords and permissions through a save.
    void protectionSurvivesSave()
    {
        const QString folder = m_app.newFolder(QStringLiteral("protected"));
        const QString path = copyOf(AppFixture::Sample::Aes128, folder);
        if (path.isEmpty())
            QSKIP("sample not available (qpdf missing)");
        const QString user = AppFixture::userPassword(), owner = AppFixture::ownerPassword();
        const QString protectionBefore = encryption(path, owner);
        QVERIFY(!protectionBefore.isEmpty());
        m_prompts->userAnswer = user;
        m_prompts->ownerAnswer = owner;
        std::unique_ptr<DocWrapper> doc = open(path);
        QVERIFY(doc);
        doc->setModified();
        QCOMPARE(doc->save(), DocWrapper::SaveResult::Saved);
        QVERIFY(qpdfChecks(path, user));
        // Checking without a password must fail. Otherwise a file that had lost its protection
        // would pass the line before.
        QVERIFY(!qpdfChecks(path, QString()));
        QCOMPARE(encryption(path, owner), protectionBefore);
        // The untouched sample is the reference here, so the rights seen with the user password
        // are compared as well as those seen with the owner password.
        QCOMPARE(encryption(path, user), encryption(m_app.path(AppFixture::Sample::Aes128), user));
    }

    // The copy for appending leaves the document as it was; without its protection when asked.
    void temporaryCopy_data()
    {
        QTest::addColumn<bool>("removeSecurity");
        QTest::newRow("protection kept") << false;
        QTest::newRow("protection removed") << true;
    }
    void temporaryCopy()
    {
        QFETCH(bool, removeSecurity);
        const QString folder = m_app.newFolder(QStringLiteral("tempcopy"));
        const QString path = copyOf(AppFixture::Sample::Aes128, folder);
        if (path.isEmpty())
            QSKIP("sample not available (qpdf missing)");
        const QString user = AppFixture::userPassword(), owner = AppFixture::ownerPassword();
        const QByteArray before = contents(path);
        m_prompts->userAnswer = user;
        m_prompts->ownerAnswer = owner;
        std::unique_ptr<DocWrapper> doc = open(path);
        QVERIFY(doc);
        doc->setModified();
        const QString copy = QDir(folder).filePath(QStringLiteral("copy.pdf"));
        QVERIFY(doc->saveTemporaryFile(copy, removeSecurity));
        // Opening without a password works exactly when the protection was to be removed. The next
        // line passes in both rows, since a password given for an unprotected file does no harm.
        QCOMPARE(qpdfChecks(copy, QString()), removeSecurity);
        QVERIFY(qpdfChecks(copy, user));
        // A protected copy keeps its page tree in encrypted object streams: counted with the password.
        QCOMPARE(engineCount(copy, removeSecurity ? QString() : user), engineCount(path, user));
        // A temporary copy is no save: the document stays modified and keeps its own path, and the
        // file on disk is not touched.
        QVERIFY(doc->isModified());
        QCOMPARE(doc->fileInfo().absoluteFilePath(), QFileInfo(path).absoluteFilePath());
        QCOMPARE(contents(path), before);
        QCOMPARE(leftovers(folder), QStringList());

        // A failure shows nothing and answers false.
        DialogScript<WynMessageBox> errorBox({});
        // An empty path makes it fail. The caller learns it from the return value alone, unlike
        // save(), which shows a message.
        QVERIFY(!doc->saveTemporaryFile(QString(), removeSecurity));
        QCOMPARE(errorBox.dialogs, 0);
    }

    // Another program writes the open file anew in place (same inode): the document keeps what it
    // opened, and Save As writes that with the edit, leaving the other program's file alone.
    void fileRewrittenInPlaceWhileOpen()
    {
        const QString folder = m_app.newFolder(QStringLiteral("rewritten"));
        const QString path = copyOf(AppFixture::Sample::Words, folder);
        QVERIFY(!path.isEmpty());
        const QStringList words = AppFixture::words();
        const QByteArray opened = contents(path);
        std::unique_ptr<DocWrapper> doc = open(path);
        QVERIFY(doc);
        // Opening alone must not write to the file; otherwise the comparison at the end would
        // start from changed bytes.
        QCOMPARE(contents(path), opened);
        const QByteArray other = contents(m_app.path(AppFixture::Sample::Outline));
        struct stat before = {}, after = {};
        QCOMPARE(stat(QFile::encodeName(path).constData(), &before), 0);
        QVERIFY(writeFile(path, other));
        QCOMPARE(stat(QFile::encodeName(path).constData(), &after), 0);
        // Confirms that the file was really rewritten and not replaced. With a new inode a program
        // that still holds the old file open would keep its data anyway, and the test would prove
        // nothing.
        QCOMPARE(after.st_ino, before.st_ino);

        // The file now holds another document, yet the count is that of the one opened, and so are
        // the texts in the saved copy further down.
        QCOMPARE(int(doc->pageCount()), words.size());
        QVERIFY(doc->pagesModel()->removePages({0}));
        const QString kept = QDir(folder).filePath(QStringLiteral("kept.pdf"));
        DialogScript<WynMessageBox> errorBox({});
        QCOMPARE(doc->saveAs(kept), DocWrapper::SaveResult::Saved);
        QCOMPARE(errorBox.dialogs, 0);
        QVERIFY(qpdfChecks(kept, QString()));
        QCOMPARE(engineCount(kept), words.size() - 1);
        const QStringList texts = pageTexts(kept);
        if (!texts.isEmpty())
            QCOMPARE(texts, words.mid(1));
        QCOMPARE(contents(path), other);
        QCOMPARE(leftovers(folder), QStringList());
    }

    // Extraction writes the chosen pages in document order and leaves the open document alone.
    void extractPages()
    {
        const QString folder = m_app.newFolder(QStringLiteral("extract"));
        const QString path = copyOf(AppFixture::Sample::Words, folder);
        QVERIFY(!path.isEmpty());
        const QByteArray before = contents(path);
        const QStringList words = AppFixture::words();
        // Page index 3 is removed below, and the pages 0 and 2 are extracted, so at least four are
        // needed.
        QVERIFY(words.size() >= 4);
        std::unique_ptr<DocWrapper> doc = open(path);
        QVERIFY(doc);
        QVERIFY(doc->pagesModel()->removePages({3}));
        // The removed page waits at the end of the rows, past the pages the document counts.
        const unsigned hiddenIndex = unsigned(doc->pagesModel()->rowCount()) - 1;
        QCOMPARE(hiddenIndex, doc->pageCount());
        const QString out = QDir(folder).filePath(QStringLiteral("extract.pdf"));
        // The request is out of order and includes the removed page. The result has pages 0 and 2
        // in document order, and the hidden one is left out without an error, which makes two
        // pages.
        QCOMPARE(doc->extractPages(out, {2, 0, hiddenIndex}), DocWrapper::SaveResult::Saved);
        QCOMPARE(engineCount(out), 2);
        const QStringList texts = pageTexts(out);
        if (!texts.isEmpty())
            QCOMPARE(texts, (QStringList{words.at(0), words.at(2)}));
        // Extraction does not count as saving: the removal still waits to be saved and the undo
        // stack is not marked clean.
        QVERIFY(doc->isModified());
        QVERIFY(!doc->undoStack()->isClean());
        QCOMPARE(doc->fileInfo().absoluteFilePath(), QFileInfo(path).absoluteFilePath());
        QCOMPARE(contents(path), before);

        // Onto its own file it is refused, and the file stays as it was.
        DialogScript<WynMessageBox> errorBox({});
        QCOMPARE(doc->extractPages(path, {0}), DocWrapper::SaveResult::Failed);
        QCOMPARE(errorBox.dialogs, 1);
        QCOMPARE(contents(path), before);
        QCOMPARE(leftovers(folder), QStringList());
    }

    // Whatever pages are removed, and however the file is written, it holds only the pages it shows:
    // no text of another page, every reference into one gone, its outline readable by every reader.
    // A save that removed a page writes the file whole and the pass writes it again: the file keeps the
    // form it came in, object streams or none, and nothing of the removed page.
    void removalKeepsTheFilesForm_data()
    {
        QTest::addColumn<bool>("objectStreams");
        QTest::newRow("object streams") << true;
        QTest::newRow("none") << false;
    }
    void removalKeepsTheFilesForm()
    {
        QFETCH(bool, objectStreams);
        if (QStandardPaths::findExecutable(QStringLiteral("qpdf")).isEmpty())
            QSKIP("qpdf is not installed");
        const QString folder = m_app.newFolder(QStringLiteral("form-%1").arg(int(objectStreams)));
        const QString plain = QDir(folder).filePath(QStringLiteral("plain.pdf"));
        const QString path = QDir(folder).filePath(QStringLiteral("doc.pdf"));
        QVERIFY(PdfBuild::write(plain, PdfBuild::reachableDocument()));
        QProcess qpdf;
        // Both rows pass through qpdf, so the two files differ only in whether their objects are
        // packed into streams.
        qpdf.start(QStringLiteral("qpdf"), {objectStreams ? QStringLiteral("--object-streams=generate") : QStringLiteral("--object-streams=disable"), plain, path});
        QVERIFY(qpdf.waitForFinished(60000) && qpdf.exitCode() == 0);
        const qint64 size = QFileInfo(path).size();
        std::unique_ptr<DocWrapper> doc = open(path);
        QVERIFY(doc);
        // Index 2 is the third of six pages, the one marked MARK3. Five pages remain, and its
        // neighbour's mark is looked for as well, so that an empty or unreadable result cannot
        // pass.
        QVERIFY(doc->pagesModel()->removePages({2}));
        QCOMPARE(doc->save(), DocWrapper::SaveResult::Saved);
        QCOMPARE(PdfTools::qpdfPageCount(path), 5);
        QVERIFY(PdfTools::qpdfChecks(path, QString()));
        QCOMPARE(contents(path).contains("/ObjStm"), objectStreams);
        if (objectStreams)
            QVERIFY2(QFileInfo(path).size() <= size * 105 / 100, qPrintable(QStringLiteral("%1 from %2").arg(QFileInfo(path).size()).arg(size)));
        // The marks can lie in compressed streams, so the search runs over an uncompressed form of
        // the file.
        const QByteArray bytes = PdfTools::uncompressed(path);
        QVERIFY(bytes.contains("(MARK2)") && !bytes.contains("(MARK3)"));
    }

    void removedPagesLeaveNothing_data()
    {
        QTest::addColumn<QString>("how");       // save, save as, extract
        QTest::addColumn<QList<unsigned>>("removed"); // 1-based; for extract, the pages not chosen
        QTest::addColumn<QStringList>("outline"); // qpdf's "title page" after the write
        // Each entry is a bookmark title and the page it leads to, with 0 for nowhere. No bookmark
        // leads to page 5, which makes it the page that only a link reaches.
        const QStringList all = {"One 1", "Two 2", "Three 3", "Four 4", "Six 6", "Third 3"};
        // A save keeps every bookmark, leading nowhere where its page went; an extract keeps none into
        // a page it does not hold, the children of such a bookmark taking its place.
        const QStringList withoutThree = {"One 1", "Two 2", "Three 0", "Four 3", "Six 5", "Third 0"};
        const QStringList withoutFive = {"One 1", "Two 2", "Three 3", "Four 4", "Six 5", "Third 3"};
        const QStringList onlyTwo = {"One 0", "Two 1", "Three 0", "Four 0", "Six 0", "Third 0"};
        // Compared with a save, the two bookmarks to page 3 are gone instead of leading to 0. The
        // numbers of the others move the same way: Four goes from 4 to 3 and Six from 6 to 5.
        const QStringList extractedWithoutThree = {"One 1", "Two 2", "Four 3", "Six 5"};
        const QStringList extractedOnlyTwo = {"Two 1"};
        for (const QString& how : {QStringLiteral("save"), QStringLiteral("save as"), QStringLiteral("extract")}) {
            const bool extract = how == QLatin1String("extract");
            QTest::newRow(qPrintable(how + ", none removed")) << how << QList<unsigned>{} << all;
            QTest::newRow(qPrintable(how + ", a page bookmarks and a link lead to"))
                << how << QList<unsigned>{3} << (extract ? extractedWithoutThree : withoutThree);
            QTest::newRow(qPrintable(how + ", a page only a link leads to")) << how << QList<unsigned>{5} << withoutFive;
            QTest::newRow(qPrintable(how + ", all but one"))
                << how << QList<unsigned>{1, 3, 4, 5, 6} << (extract ? extractedOnlyTwo : onlyTwo);
        }
        // Page 6 removed in the open document first, then pages 1 and 2 extracted.
        QTest::newRow("extract after a removal") << QStringLiteral("extract after a removal") << QList<unsigned>{3, 4, 5, 6}
                                                 << QStringList{"One 1", "Two 2"};
    }
    void removedPagesLeaveNothing()
    {
        QFETCH(QString, how);
        QFETCH(QList<unsigned>, removed);
        QFETCH(QStringList, outline);
        if (QStandardPaths::findExecutable(QStringLiteral("qpdf")).isEmpty())
            QSKIP("qpdf is not installed");
        // The number keeps the folders apart: ten times the count of removed pages plus the first
        // of them. Removing page 3 gives 13, page 5 gives 15, all but page 2 gives 51, and nothing
        // gives 0.
        const QString folder = m_app.newFolder(QStringLiteral("reach-%1-%2").arg(QString(how).remove(' ')).arg(removed.size() * 10 + (removed.isEmpty() ? 0 : int(removed.first()))));
        const QString path = QDir(folder).filePath(QStringLiteral("doc.pdf"));
        QVERIFY(PdfBuild::write(path, PdfBuild::reachableDocument()));
        std::unique_ptr<DocWrapper> doc = open(path);
        QVERIFY(doc);
        QList<unsigned> indexes, kept;
        // The table counts pages from 1 and the model from 0. Each page goes either to the indexes
        // to remove or to those to keep, and the latter also give the expected page count.
        for (unsigned page = 1; page <= 6; ++page)
            (removed.contains(page) ? indexes : kept) << page - 1;
        QString out = path;
        if (how.startsWith(QLatin1String("extract"))) {
            out = QDir(folder).filePath(QStringLiteral("extract.pdf"));
            if (how != QLatin1String("extract")) {
                // The last page is removed in the open document and the remaining ones are left
                // out by the choice, so pages missing for both reasons must be absent from the
                // extract.
                QVERIFY(doc->pagesModel()->removePages({5}));
                kept = {0, 1};
            }
            QCOMPARE(doc->extractPages(out, kept), DocWrapper::SaveResult::Saved);
        } else {
            if (!indexes.isEmpty())
                QVERIFY(doc->pagesModel()->removePages(indexes));
            else
                doc->setModified();
            if (how == QLatin1String("save as"))
                out = QDir(folder).filePath(QStringLiteral("other.pdf"));
            QCOMPARE(how == QLatin1String("save") ? doc->save() : doc->saveAs(out), DocWrapper::SaveResult::Saved);
        }
        QCOMPARE(PdfTools::qpdfPageCount(out), kept.size());
        QVERIFY(PdfTools::qpdfChecks(out, QString()));
        const QByteArray bytes = PdfTools::uncompressed(out);
        QVERIFY(!bytes.isEmpty());
        // The comparison works both ways: a removed page must have left no mark, and a kept page
        // must still have its own.
        for (unsigned page = 1; page <= 6; ++page)
            QVERIFY2(bytes.contains("(MARK" + QByteArray::number(page) + ")") == !removed.contains(page),
                     qPrintable(QStringLiteral("MARK%1").arg(page)));
        // Nor in the file's own bytes: an update after the opened file's bytes would keep the removed
        // pages readable there (the fixture's content is not compressed).
        const QByteArray raw = contents(out);
        for (unsigned page : removed)
            QVERIFY2(!raw.contains("(MARK" + QByteArray::number(page) + ")"), qPrintable(QStringLiteral("MARK%1").arg(page)));
        QCOMPARE(PdfTools::outline(out), outline);
        QString errors;
        PdfTools::toolOutput(QStringLiteral("mutool"), {QStringLiteral("show"), out, QStringLiteral("outline")}, &errors);
        QVERIFY2(!errors.contains(QLatin1String("kid not found")), qPrintable(errors));
        // Where a page of the document is in the file written: less one for each removed page before it.
        const auto position = [&](unsigned page) {
            // With page 3 removed, page 6 is found at 6 - 1 = 5. With pages 1, 3, 4, 5 and 6
            // removed, page 2 is at 1.
            return page - unsigned(std::count_if(removed.cbegin(), removed.cend(), [page](unsigned r) { return r < page; }));
        };
        QStringList dests;
        // A destination into a removed page must be missing altogether, not point somewhere else.
        // The list is sorted before it is compared, so the order in which the file keeps the names
        // does not matter.
        if (!removed.contains(3))
            dests << QStringLiteral("third %1").arg(position(3));
        if (!removed.contains(6))
            dests << QStringLiteral("sixth %1").arg(position(6));
        dests.sort();
        QCOMPARE(PdfTools::namedDestinations(out), dests);

        // The open document keeps its pages and their destinations: undone, the next save has them all.
        if (how == QLatin1String("save") && !removed.isEmpty()) {
            QVERIFY(doc->undoStack()->canUndo());
            // One undo is enough, since all pages of a row were removed in a single step. The
            // outline is then the full one again, so a save may not clear the destinations in the
            // open document.
            doc->undoStack()->undo();
            QCOMPARE(doc->save(), DocWrapper::SaveResult::Saved);
            QCOMPARE(PdfTools::qpdfPageCount(out), 6);
            QCOMPARE(PdfTools::outline(out), (QStringList{"One 1", "Two 2", "Three 3", "Four 4", "Six 6", "Third 3"}));
        }
    }

    // What another program did to the file since it was opened: a save never loses that program's
    // version without a question, writes through a link, never over a file the user may not write,
    // never over a file of the user's named like its temporary one, and leaves no temporary file.
    void outsideChanges_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("ownNameSaveAs"); // Save As onto the document's own name instead of Save
        QTest::addColumn<int>("answer");         // to the question: 1 overwrite, 2 save as, 0 cancel
        QTest::addColumn<bool>("asked");
        QTest::addColumn<int>("result");         // DocWrapper::SaveResult
        QTest::addColumn<bool>("ours");          // the file then holds the document (2 pages), else as it was
        // The result column holds plain integers, so the enumerators are converted once here and
        // the rows stay readable.
        const int saved = int(DocWrapper::SaveResult::Saved), failed = int(DocWrapper::SaveResult::Failed),
                  cancelled = int(DocWrapper::SaveResult::Cancelled), other = int(DocWrapper::SaveResult::OtherName);
        QTest::newRow("none") << "none" << false << 0 << false << saved << true;
        QTest::newRow("none, save as") << "none" << true << 0 << false << saved << true;
        QTest::newRow("replaced, cancel") << "replaced" << false << 0 << true << cancelled << false;
        QTest::newRow("replaced, overwrite") << "replaced" << false << 1 << true << saved << true;
        // Choosing another name gives a result of its own, OtherName: this call has written
        // nothing, and the changed file stays as the other program left it.
        QTest::newRow("replaced, save as") << "replaced" << false << 2 << true << other << false;
        QTest::newRow("replaced, save as own name, cancel") << "replaced" << true << 0 << true << cancelled << false;
        QTest::newRow("rewritten in place, cancel") << "rewritten" << false << 0 << true << cancelled << false;
        // Nothing of another program can be lost when the file is gone, so the save writes it
        // again without a question.
        QTest::newRow("deleted") << "deleted" << false << 0 << false << saved << true;
        QTest::newRow("made read-only") << "read-only" << false << 0 << false << failed << false;
        QTest::newRow("a user's .tmp beside it") << "user tmp" << false << 0 << false << saved << true;
        QTest::newRow("opened through a link") << "link" << false << 0 << false << saved << true;
        QTest::newRow("hard-linked") << "hard link" << false << 0 << false << saved << true;
    }
    void outsideChanges()
    {
        QFETCH(QString, change);
        QFETCH(bool, ownNameSaveAs);
        QFETCH(int, answer);
        QFETCH(bool, asked);
        QFETCH(int, result);
        QFETCH(bool, ours);
        if (QStandardPaths::findExecutable(QStringLiteral("qpdf")).isEmpty())
            QSKIP("qpdf is not installed");
        const QString folder = m_app.newFolder(QStringLiteral("outside-%1-%2").arg(QString(change).remove(' ')).arg(QTest::currentDataTag()).remove(' ').remove(','));
        const QString path = QDir(folder).filePath(QStringLiteral("d.pdf"));
        QList<PdfBuild::Page> three;
        for (int i = 1; i <= 3; ++i) {
            PdfBuild::Page p;
            p.content = "BT /F1 12 Tf 10 50 Td (PAGE " + QByteArray::number(i) + ") Tj ET";
            three << p;
        }
        QVERIFY(PdfBuild::write(path, PdfBuild::document(three)));
        // Four pages, while the document has three and saves two. The page count alone then tells
        // whose version is on disk.
        const QByteArray theirs = PdfBuild::blankDocument(4);
        const QString userTmp = path + QStringLiteral(".tmp");
        const QString hardLink = QDir(folder).filePath(QStringLiteral("other name.pdf"));
        QString opened = path;
        if (change == QLatin1String("link")) {
            opened = QDir(folder).filePath(QStringLiteral("link.pdf"));
            // The document is opened by the name of the link and the checks look at the target.
            // The save has to reach the target and leave the link a link.
            QVERIFY(QFile::link(path, opened));
        }
        if (change == QLatin1String("hard link"))
            QVERIFY(::link(QFile::encodeName(path).constData(), QFile::encodeName(hardLink).constData()) == 0);
        if (change == QLatin1String("user tmp"))
            QVERIFY(PdfBuild::write(userTmp, "the user's notes"));
        std::unique_ptr<DocWrapper> doc = open(opened);
        QVERIFY(doc);
        QVERIFY(doc->pagesModel()->removePages({0}));

        // The other program, meanwhile.
        if (change == QLatin1String("replaced")) {
            QVERIFY(PdfBuild::write(path + QStringLiteral(".new"), theirs));
            // Written beside the file and renamed over it, as many programs save. The name then
            // belongs to a new inode, unlike the rewritten case, which keeps the inode and changes
            // the bytes.
            QVERIFY(::rename(QFile::encodeName(path + QStringLiteral(".new")).constData(), QFile::encodeName(path).constData()) == 0);
        } else if (change == QLatin1String("rewritten")) {
            QFile file(path);
            // The file object ends with this block, so the bytes are flushed and the file is
            // closed before they are read and before the save starts.
            QVERIFY(file.open(QIODevice::ReadWrite | QIODevice::Truncate));
            file.write(theirs);
        } else if (change == QLatin1String("deleted")) {
            QVERIFY(QFile::remove(path));
        } else if (change == QLatin1String("read-only")) {
            QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
        }
        // Read after the other program's change, so this is the version that must survive whenever
        // the save does not go through. For a deleted file it is empty.
        const QByteArray before = contents(path);

        m_prompts->changedChoice = answer;
        m_prompts->changedAsked.clear();
        DialogScript<WynMessageBox> errorBox({});
        const DocWrapper::SaveResult got = ownNameSaveAs ? doc->saveAs(opened) : doc->save();
        QCOMPARE(int(got), result);
        QCOMPARE(m_prompts->changedAsked.size(), asked ? 1 : 0);
        // A message belongs to a failure only. Cancelling or choosing another name has already
        // been the user's answer and brings no further box.
        QCOMPARE(errorBox.dialogs, result == int(DocWrapper::SaveResult::Failed) ? 1 : 0);
        if (ours)
            QCOMPARE(PdfTools::qpdfPageCount(path), 2);
        else
            QCOMPARE(contents(path), before);
        if (change == QLatin1String("link"))
            QVERIFY(QFileInfo(opened).isSymLink());
        if (change == QLatin1String("hard link"))
            QCOMPARE(PdfTools::qpdfPageCount(hardLink), 3); // the other name keeps what it had
        if (change == QLatin1String("user tmp"))
            QCOMPARE(contents(userTmp), QByteArray("the user's notes"));
        if (change == QLatin1String("read-only"))
            QVERIFY(!(QFile::permissions(path) & QFile::WriteOwner));
        // Lists all files and takes out the names that the rows create themselves. Whatever
        // remains was left by the save, whatever its name looks like.
        QStringList left = QDir(folder).entryList(QDir::Files | QDir::Hidden);
        left.removeAll(QStringLiteral("d.pdf"));
        left.removeAll(QStringLiteral("link.pdf"));
        left.removeAll(QStringLiteral("other name.pdf"));
        left.removeAll(QStringLiteral("d.pdf.tmp"));
        QCOMPARE(left, QStringList());
        // Once asked, the next save asks again only after another change.
        if (got == DocWrapper::SaveResult::Saved && asked) {
            // After an overwrite the document must take the file it wrote as the known state.
            // Otherwise it would see its own save as a change from outside and ask again; the
            // count of one shows that it does not.
            doc->setModified();
            QCOMPARE(doc->save(), DocWrapper::SaveResult::Saved);
            QCOMPARE(m_prompts->changedAsked.size(), 1);
        }
    }

    // A document that holds less than its damaged file is never written over that file: the user is
    // asked, the file stays byte for byte, the edit and its undo stay, and Save As writes it whole.
    void damagedFileNotSavedOver_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("ownNameSaveAs");
        QTest::addColumn<int>("answer"); // 2 save as, 0 cancel
        QTest::addColumn<QString>("asked"); // empty: not asked
        QList<PdfBuild::Page> three;
        for (int i = 1; i <= 3; ++i) {
            PdfBuild::Page p;
            p.content = "BT /F1 12 Tf 10 50 Td (PAGE " + QByteArray::number(i) + ") Tj ET";
            three << p;
        }
        const QByteArray intact = PdfBuild::document(three);
        // Each entry in use loses its type letter, so the cross-reference table is not readable
        // and the objects have to be found by scanning. The replacement has the same length, and
        // no object moves.
        const QByteArray repaired = QByteArray(intact).replace(" 00000 n ", " 00000 x ");
        // The third kid of the tree names an object the file does not have.
        QByteArray missing = intact;
        const int kids = missing.indexOf("/Kids [");
        // Looks backwards from the closing bracket for the last reference and then for the space
        // before its number. In a list ending in "7 0 R ]" the 7 would become 90, a number that no
        // object has.
        const int last = missing.lastIndexOf(" 0 R ", missing.indexOf("]", kids));
        const int start = missing.lastIndexOf(' ', last - 1) + 1;
        missing.replace(start, last - start, "90");
        const int answerSaveAs = 2;
        // Repaired, and the repair lost the third page's object (its header unreadable).
        QByteArray lostPage = repaired;
        // The trailing space in the search text keeps it from matching /Pages, and searching from
        // the end finds the last page. Its header is overwritten with six characters for six, so
        // that nothing else in the file shifts.
        const int third = lostPage.lastIndexOf("<< /Type /Page ");
        const int header = lostPage.lastIndexOf(" 0 obj", third);
        lostPage.replace(header, 6, " 0 xxx");
        QTest::newRow("intact") << intact << false << answerSaveAs << QString();
        QTest::newRow("repaired, nothing lost, saved over") << repaired << false << answerSaveAs << QString();
        QTest::newRow("repaired, nothing lost, save as onto its own name") << repaired << true << answerSaveAs << QString();
        QTest::newRow("repair lost a page, save as") << lostPage << false << answerSaveAs << QStringLiteral("d.pdf 2/3");
        QTest::newRow("repair lost a page, cancel") << lostPage << false << 0 << QStringLiteral("d.pdf 2/3");
        QTest::newRow("repair lost a page, save as onto its own name") << lostPage << true << answerSaveAs << QStringLiteral("d.pdf 2/3");
        QTest::newRow("a page missing, save as") << missing << false << answerSaveAs << QStringLiteral("d.pdf 2/3");
        // The tree counts far more pages than the file can hold: the pages counted are not there.
        const QByteArray overcounted = QByteArray(intact).replace("/Count 3 >>", "/Count 1000000 >>");
        // The first number is the count of pages read when the file was opened: it is 3, although
        // the test removes a page before it saves.
        QTest::newRow("a count the file cannot hold, cancel") << overcounted << false << 0 << QStringLiteral("d.pdf 3/1000000");
    }
    void damagedFileNotSavedOver()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, ownNameSaveAs);
        QFETCH(int, answer);
        QFETCH(QString, asked);
        if (QStandardPaths::findExecutable(QStringLiteral("qpdf")).isEmpty())
            QSKIP("qpdf is not installed");
        const QString folder = m_app.newFolder(QStringLiteral("damaged-%1").arg(QTest::currentDataTag()).remove(' ').remove(','));
        const QString path = QDir(folder).filePath(QStringLiteral("d.pdf"));
        QVERIFY(PdfBuild::write(path, bytes));
        std::unique_ptr<DocWrapper> doc = open(path);
        QVERIFY(doc);
        // Taken before the removal, and taken from the document instead of the table, because the
        // damaged rows open with fewer pages than their file claims.
        const int pages = int(doc->pageCount());
        QVERIFY(doc->pagesModel()->removePages({0}));
        m_prompts->incompleteChoice = answer;
        m_prompts->incompleteAsked.clear();
        DialogScript<WynMessageBox> errorBox({});
        const DocWrapper::SaveResult got = ownNameSaveAs ? doc->saveAs(path) : doc->save();
        QCOMPARE(errorBox.dialogs, 0);
        // A file that was repaired without loss behaves like an intact one: it is saved over
        // without a question and has one page less.
        if (asked.isEmpty()) {
            QCOMPARE(got, DocWrapper::SaveResult::Saved);
            QCOMPARE(m_prompts->incompleteAsked, QStringList());
            QCOMPARE(PdfTools::qpdfPageCount(path), pages - 1);
            return;
        }
        QCOMPARE(m_prompts->incompleteAsked, QStringList{asked});
        // Neither answer writes anything. Save As is not carried out by this call but reported to
        // the caller, and the test performs it itself further down.
        QCOMPARE(got, answer == 2 ? DocWrapper::SaveResult::OtherName : DocWrapper::SaveResult::Cancelled);
        QCOMPARE(contents(path), bytes);
        // The listing is exact, so a temporary file under any name would be noticed.
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("d.pdf")});
        QVERIFY(doc->isModified());
        QVERIFY(doc->undoStack()->canUndo());
        QCOMPARE(int(doc->pageCount()), pages - 1);

        const QString other = QDir(folder).filePath(QStringLiteral("whole.pdf"));
        // From here on the document belongs to the new file, and the damaged one must keep its
        // bytes to the end of the test.
        QCOMPARE(doc->saveAs(other), DocWrapper::SaveResult::Saved);
        QCOMPARE(contents(path), bytes);
        QVERIFY(qpdfChecks(other, QString()));
        QCOMPARE(PdfTools::qpdfPageCount(other), pages - 1);
        // The new file holds the whole document: saving over it asks nothing.
        QVERIFY(doc->undoStack()->canUndo());
        // The undo still works after Save As and brings the removed page back. The question list
        // keeps its single entry, so the memory of the incomplete file did not move along to the
        // new one.
        doc->undoStack()->undo();
        QCOMPARE(doc->save(), DocWrapper::SaveResult::Saved);
        QCOMPARE(m_prompts->incompleteAsked.size(), 1);
        QCOMPARE(PdfTools::qpdfPageCount(other), pages);
        QCOMPARE(contents(path), bytes);
    }

    // A save replaces the file by a new one: what the file was besides its bytes stays, owner and
    // group (given away by the superuser), mode, extended attributes and ACL; a file with other
    // names (hard links) asks first, the other names keep the old bytes.
    void saveKeepsWhatTheFileIs_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("answer");     // to the hard-link question
        QTest::addColumn<QStringList>("asked");
        QTest::addColumn<bool>("saved");
        QTest::newRow("mode 0640") << "mode" << 1 << QStringList() << true;
        QTest::newRow("user attributes") << "xattr" << 1 << QStringList() << true;
        QTest::newRow("an ACL") << "acl" << 1 << QStringList() << true;
        QTest::newRow("another user's file saved by the superuser") << "owner" << 1 << QStringList() << true;
        QTest::newRow("a second name, SAVE") << "link" << 1 << QStringList{"doc.pdf 1"} << true;
        QTest::newRow("a second name, CANCEL") << "link" << 0 << QStringList{"doc.pdf 1"} << false;
    }
    void saveKeepsWhatTheFileIs()
    {
        QFETCH(QString, kind);
        QFETCH(int, answer);
        QFETCH(QStringList, asked);
        QFETCH(bool, saved);
        // Changing the owner of a file needs the superuser, so the row is skipped for an ordinary
        // user.
        if (kind == QLatin1String("owner") && ::geteuid() != 0)
            QSKIP("only the superuser gives files away");
        const QString folder = m_app.newFolder(QStringLiteral("attributes-%1-%2").arg(kind).arg(answer));
        const QString path = copyOf(AppFixture::Sample::Words, folder);
        QVERIFY(!path.isEmpty());
        const QByteArray name = QFile::encodeName(path);
        const QString other = QDir(folder).filePath(QStringLiteral("other name.pdf"));
        // A POSIX ACL as the kernel keeps it: user::rw- user:65534:r-- group::r-- mask::r-- other::---.
        QByteArray acl;
        // Each entry is 8 bytes: tag, rights and id, copied in the byte order of the machine. With
        // the version number in front the five entries make 4 + 5 * 8 = 44 bytes.
        const auto entry = [&acl](quint16 tag, quint16 perm, quint32 id) {
            acl += QByteArray(reinterpret_cast<const char*>(&tag), 2) + QByteArray(reinterpret_cast<const char*>(&perm), 2) +
                   QByteArray(reinterpret_cast<const char*>(&id), 4);
        };
        const quint32 version = 2;
        acl = QByteArray(reinterpret_cast<const char*>(&version), 4);
        // The entries go in ascending order of their tags, as the kernel expects. The id of all
        // ones means that none applies; only the named user, 65534, has a real one. Rights add up
        // as read 4 and write 2, so 6 is rw-.
        entry(0x01, 6, 0xFFFFFFFF);
        entry(0x02, 4, 65534);
        entry(0x04, 4, 0xFFFFFFFF);
        entry(0x10, 4, 0xFFFFFFFF);
        entry(0x20, 0, 0xFFFFFFFF);
        const QByteArray attribute = "written by the scanner";
        if (kind == QLatin1String("mode"))
            QCOMPARE(::chmod(name.constData(), 0640), 0);
        else if (kind == QLatin1String("xattr") &&
                 ::setxattr(name.constData(), "user.origin", attribute.constData(), size_t(attribute.size()), 0) != 0)
            QSKIP("the file system keeps no user attributes");
        else if (kind == QLatin1String("acl") &&
                 ::setxattr(name.constData(), "system.posix_acl_access", acl.constData(), size_t(acl.size()), 0) != 0)
            QSKIP("the file system keeps no ACL");
        else if (kind == QLatin1String("owner"))
            QCOMPARE(::chown(name.constData(), 65534, 65534), 0);
        else if (kind == QLatin1String("link"))
            QCOMPARE(::link(name.constData(), QFile::encodeName(other).constData()), 0);
        struct stat before = {};
        // Taken after the preparation above, so owner, group and mode are compared with what this
        // row has set up and not with the plain copy.
        QCOMPARE(::stat(name.constData(), &before), 0);
        const QByteArray original = contents(path);

        std::unique_ptr<DocWrapper> doc = open(path);
        QVERIFY(doc);
        QVERIFY(doc->pagesModel()->removePages({0}));
        m_prompts->hardLinksAsked.clear();
        m_prompts->hardLinksChoice = answer;
        // The answer only matters in the rows with a second name. The others must not ask at all,
        // which the next comparison checks with an empty list.
        QCOMPARE(doc->save(), saved ? DocWrapper::SaveResult::Saved : DocWrapper::SaveResult::Cancelled);
        QCOMPARE(m_prompts->hardLinksAsked, asked);
        QCOMPARE(engineCount(path), saved ? int(AppFixture::words().size()) - 1 : int(AppFixture::words().size()));
        QVERIFY(qpdfChecks(path, QString()));
        struct stat after = {};
        QCOMPARE(::stat(name.constData(), &after), 0);
        // The save puts a new file in the place of the old one, so each of these values would fall
        // back to a default unless the save carries it over.
        QCOMPARE(after.st_mode, before.st_mode);
        QCOMPARE(after.st_uid, before.st_uid);
        QCOMPARE(after.st_gid, before.st_gid);
        const auto attributeOf = [&](const char* key) {
            QByteArray value(256, '\0');
            // An attribute that is missing or longer than the buffer gives a negative result and
            // so an empty array, which differs from the expected bytes. The 44 bytes of the ACL
            // fit well into 256.
            const ssize_t n = ::getxattr(name.constData(), key, value.data(), size_t(value.size()));
            return n < 0 ? QByteArray() : value.left(int(n));
        };
        if (kind == QLatin1String("xattr"))
            QCOMPARE(attributeOf("user.origin"), attribute);
        if (kind == QLatin1String("acl"))
            QCOMPARE(attributeOf("system.posix_acl_access"), acl);
        if (kind == QLatin1String("link")) {
            // The other name keeps the old bytes; saved once, the file has its own name alone and
            // the next save asks nothing.
            QCOMPARE(contents(other), original);
            // After a save the name points to a new file with a single link, while the other name
            // still has the old one. After cancelling both still share one file, so the count
            // stays 2.
            QCOMPARE(int(after.st_nlink), saved ? 1 : 2);
            if (saved) {
                m_prompts->hardLinksAsked.clear();
                doc->setModified();
                QCOMPARE(doc->save(), DocWrapper::SaveResult::Saved);
                QCOMPARE(m_prompts->hardLinksAsked, QStringList());
            }
        }
        QCOMPARE(leftovers(folder), QStringList());
    }

    // Opening a file removes nothing beside it by its name: files called like this program's
    // temporaries that no record of an ended instance lists are the user's, and stay byte for byte,
    // also when the file is opened through a symbolic link.
    void interruptedSaveLeftoversGo_data()
    {
        QTest::addColumn<bool>("throughLink"); // the file opened by a symbolic link to it
        QTest::newRow("directly") << false;
        QTest::newRow("opened through a link") << true;
    }
    void interruptedSaveLeftoversGo()
    {
        QFETCH(bool, throughLink);
        const QString folder = m_app.newFolder(QStringLiteral("leftovers-%1").arg(int(throughLink)));
        const QString path = QDir(folder).filePath(QStringLiteral("d.pdf"));
        QVERIFY(PdfBuild::write(path, PdfBuild::blankDocument(1)));
        // A mix of names close to a temporary's form: with something after .tmp, with a longer or
        // shorter middle part, or belonging to another file. Matching by pattern would take some
        // of them, and all have to stay.
        const QStringList users = {"d.pdf.wyn-a1B2c3.tmp", "d.pdf.wyn-a1B2c3.tmp.sx-Zz9y8X", "d.pdf.wyn-young1.tmp",
                                   "d.pdf.tmp", "d.pdf.tmp.sx-q1w2e3", "d.pdf.notes", "e.pdf.wyn-a1B2c3.tmp",
                                   "d.pdf.wyn-toolong1.tmp", "d.pdf.wyn-a1B2c3.tmp.bak"};
        QMap<QString, QByteArray> bytes;
        for (const QString& name : users) {
            // Each file contains its own name, so a file that was overwritten or swapped with
            // another is found, and not just one that is missing.
            bytes.insert(name, name.toUtf8() + " of mine");
            QVERIFY(PdfBuild::write(QDir(folder).filePath(name), bytes.value(name)));
        }
        QString opened = path;
        if (throughLink) {
            // The link lies in a folder of its own. The files to protect are beside the target,
            // which is where a cleanup that follows the link would look.
            const QString linkFolder = m_app.newFolder(QStringLiteral("leftovers-link"));
            opened = QDir(linkFolder).filePath(QStringLiteral("link.pdf"));
            QVERIFY(QFile::link(path, opened));
        }
        std::unique_ptr<DocWrapper> doc = open(opened);
        QVERIFY(doc);
        QStringList expected = QStringList{QStringLiteral("d.pdf")} + users;
        expected.sort();
        // The listing is complete, so the test finds files that were added by opening as well as
        // files that were removed.
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), expected);
        for (const QString& name : expected)
            if (name != QLatin1String("d.pdf"))
                QCOMPARE(contents(QDir(folder).filePath(name)), bytes.value(name));
    }
};

APPFIXTURE_MAIN(TestSave)
#include "tst_save.moc"
