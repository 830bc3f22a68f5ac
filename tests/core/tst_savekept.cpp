// What a save keeps when it cannot write everything or when a file is unusual: the edit past the
// process's file-size limit, the string filter of a protection.

#include "core/docwrapper.h"
#include "core/docwrapper_p.h"
#include "core/models/pagesmodel.h"
#include "core/uiprompts.h"

#include "../support/pdfbuild.h"
#include "../support/pdftools.h"
#include "../support/wynuitest.h"
#include "appfixture.h"

#include <QDir>
#include <QFile>
#include <QtTest>

#include <csignal>
#include <memory>
#include <sys/resource.h>

namespace {

// A file that cannot be opened gives an empty array, the same as an empty file. The callers
// therefore first check the size or look for a known string before they rely on the bytes.
QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The soft file-size limit of the process lowered for the scope, SIGXFSZ ignored as the program
// ignores it.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        // The default action of SIGXFSZ ends the process. With the signal ignored, a write past
        // the limit returns an error (EFBIG) that the save can report, so this comes before the
        // limit is lowered.
        m_handler = ::signal(SIGXFSZ, SIG_IGN);
        m_ok = ::getrlimit(RLIMIT_FSIZE, &m_saved) == 0;
        // The copy keeps the hard limit and only the soft one changes. A process without
        // privileges may raise its soft limit again up to the hard one, which the destructor
        // needs.
        struct rlimit lowered = m_saved;
        lowered.rlim_cur = bytes;
        // When the old limit could not be read, nothing is lowered. A value above the hard limit
        // makes setrlimit fail, and ok() then returns false.
        m_ok = m_ok && ::setrlimit(RLIMIT_FSIZE, &lowered) == 0;
    }
    // Undone in reverse order: the limit goes back up before the old handler returns, so the
    // lowered limit never meets the default action.
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_saved);
        ::signal(SIGXFSZ, m_handler);
    }
    // The constructor cannot return a failure, so a test has to check this before it trusts a
    // result obtained under the limit.
    bool ok() const { return m_ok; }

private:
    struct rlimit m_saved = {};
    void (*m_handler)(int) = nullptr;
    bool m_ok = false;
};

// Answers the password prompts with the owner's password.
class Prompts final : public TestUi, public UiPrompts {
public:
    // Has to be set before a protected document is opened. It stays empty for the size-limit test,
    // whose file has no protection.
    QString password;
    QString getOpenImagesFileName(const QString&, const QString&) override { return QString(); }
    QStringList getOpenImagesFileNames(const QString&, const QString&) override { return {}; }
    QString getAppendPdfFileName() override { return QString(); }
    QString getSavePdfFileName(const QString&) override { return QString(); }
    int showSaveFileErrors(const QSet<uint>&, bool) override { return 1; }
    int askFileChangedOnDisk(const QString&) override { return 0; }
    int askSeparateHardLinks(const QString&, int) override { return 1; }
    int askSaveOverIncompleteFile(const QString&, int, int) override { return 0; }
    // The check runs at once, inside the prompt, and its outcome is not looked at here: a wrong
    // password is not tried a second time.
    void askUserPass(const QString&, PasswordCheckFuncPtr userCheck) override { userCheck(password); }
    void askOwnerPass(const QString&, PasswordCheckFuncPtr ownerCheck, bool) override { ownerCheck(password); }
    // Both checks get the same string, so the user check sees the owner's password too.
    void askUserAndOwnerPass(const QString&, PasswordCheckFuncPtr userCheck, PasswordCheckFuncPtr ownerCheck) override
    {
        userCheck(password);
        ownerCheck(password);
    }
};

} // namespace

// One application and one prompt object serve all rows of both tests. What keeps the rows apart is
// a folder of their own for each, a document opened and destroyed within the row, and a password
// set anew before each protected file is opened.
class TestSaveKept : public QObject {
    Q_OBJECT

private:
    AppFixture::Fixture m_app;
    Prompts m_ui;

private slots:
    void initTestCase()
    {
        QVERIFY2(m_app.start(), qPrintable(m_app.error()));
        // The provider hands out the address of a member, so it must be taken back before this
        // object goes; cleanupTestCase() does that.
        WynUi::setInstanceProvider([this]() -> WynUi* { return &m_ui; });
    }
    void cleanupTestCase()
    {
        WynUi::setInstanceProvider(nullptr);
        m_app.stop();
    }

    void pastTheFileSizeLimit_data()
    {
        QTest::addColumn<bool>("saveAs");
        QTest::newRow("save") << false;
        QTest::newRow("save as") << true;
    }
    // A rotated page of a 1 MB file saved under a limit of 600 KB: the save fails with the full
    // disk's error and one message, the document keeps its edit, the file and the folder stay as
    // they were.
    void pastTheFileSizeLimit()
    {
        QFETCH(bool, saveAs);
        // Each row gets its own folder, because the listing further down expects to find large.pdf
        // alone.
        const QString folder = m_app.newFolder(saveAs ? QStringLiteral("limit-as") : QStringLiteral("limit"));
        const QString path = QDir(folder).filePath(QStringLiteral("large.pdf"));
        QVERIFY(PdfBuild::write(path, PdfBuild::noiseDocument(600, 600, 1)));
        const QByteArray before = contents(path);
        // The test needs a file well above the limit of 600 * 1024 = 614,400 bytes. A smaller one
        // could be saved in spite of it and the failure would not occur.
        QVERIFY(before.size() > 1000000);
        auto doc = std::make_unique<DocWrapper>(path, nullptr);
        QVERIFY(doc->isValid());
        QVERIFY(doc->pagesModel()->rotatePage90({0}, true));
        QVERIFY(doc->isModified());
        const QString other = QDir(folder).filePath(QStringLiteral("other.pdf"));

        BoxAnswers answers;
        // Starts as the opposite of the expected result, so the comparison below can pass only on
        // what the save returned.
        DocWrapper::SaveResult result = DocWrapper::SaveResult::Saved;
        {
            // The limit holds for the whole process, so the scope covers the save alone. The
            // checks and the second save below run after it is lifted.
            FileSizeLimit limit(600 * 1024);
            QVERIFY(limit.ok());
            result = saveAs ? doc->saveAs(other) : doc->save();
        }
        QCOMPARE(result, DocWrapper::SaveResult::Failed);
        const QString error = DocWrapper::Private::get(doc.get())->lastSaveError;
        QVERIFY2(error.contains(QLatin1String("SxErrorOutOfSpace")), qPrintable(error));
        QCOMPARE(answers.boxes.size(), 1);
        QVERIFY2(answers.boxes.first().text.contains(QLatin1String("SxErrorOutOfSpace")), qPrintable(answers.boxes.first().text));
        QVERIFY(doc->isModified());
        // For the "save as" row this shows that the failed save did not move the document to the
        // new name.
        QCOMPARE(doc->fileInfo().absoluteFilePath(), QFileInfo(path).absoluteFilePath());
        QCOMPARE(contents(path), before);
        // Hidden files are listed too, so a partly written file left under a dotted name would
        // also show up.
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("large.pdf")});

        // Without the limit the edit saves.
        QCOMPARE(saveAs ? doc->saveAs(other) : doc->save(), DocWrapper::SaveResult::Saved);
        const QString saved = saveAs ? other : path;
        QVERIFY(PdfTools::qpdfChecks(saved, QString()));
        // Page dictionaries may sit in compressed object streams, where a search of the raw bytes
        // would miss the entry, so the file is uncompressed first.
        QVERIFY(PdfTools::uncompressed(saved).contains("/Rotate 90"));
    }

    // A protected file whose strings are in the clear under AES-128 streams, edited in the program and
    // saved: qpdf finds the strings in the clear still.
    void clearStringsStayClear_data()
    {
        // The text put in place of "/StrF /StdCF". An empty one removes the entry, and the PDF
        // standard then takes Identity for strings, so both forms leave them in the clear.
        QTest::addColumn<QByteArray>("filter");
        QTest::addColumn<bool>("clearMetadata"); // EncryptMetadata false
        QTest::addColumn<bool>("removePage");    // the pass over the written file writes it again
        QTest::newRow("StrF Identity") << QByteArray("/StrF /Identity") << false << false;
        QTest::newRow("no StrF, metadata in the clear") << QByteArray() << true << false;
        QTest::newRow("StrF Identity, metadata in the clear, page removed") << QByteArray("/StrF /Identity") << true << true;
    }
    void clearStringsStayClear()
    {
        QFETCH(QByteArray, filter);
        QFETCH(bool, clearMetadata);
        QFETCH(bool, removePage);
        // Counts across the rows, which run in one process, so the folders are clear-strings-1 to
        // clear-strings-3.
        static int rows = 0;
        const QString folder = m_app.newFolder(QStringLiteral("clear-strings-%1").arg(++rows));
        const QString plain = QDir(folder).filePath(QStringLiteral("plain.pdf"));
        PdfBuild::Page page;
        page.content = "BT /F1 12 Tf 10 50 Td (clear) Tj ET";
        QVERIFY(PdfBuild::write(plain, PdfBuild::document({page, page, page})));
        const QString path = QDir(folder).filePath(QStringLiteral("doc.pdf"));
        // User password "u" and owner password "o". 128 bits with AES gives the revision 4 handler
        // that is looked for after the save.
        QStringList args = {QStringLiteral("--encrypt"), QStringLiteral("u"), QStringLiteral("o"), QStringLiteral("128"),
                            QStringLiteral("--use-aes=y")};
        if (clearMetadata)
            args << QStringLiteral("--cleartext-metadata");
        QString errors;
        // The "--" ends the encryption options. Without object streams qpdf writes the objects
        // singly with a classic cross-reference table, the kind of layout the byte edit below
        // works on.
        PdfTools::toolOutput(QStringLiteral("qpdf"), args << QStringLiteral("--") << QStringLiteral("--object-streams=disable") << plain << path, &errors);
        QVERIFY2(errors.isEmpty(), qPrintable(errors));
        QByteArray bytes = contents(path);
        // replace() does nothing when the text is absent, so this makes sure that there is an
        // entry to change.
        QVERIFY(bytes.contains("/StrF /StdCF"));
        // The replacement changes the length: 12 bytes become 15 with Identity and 0 without an
        // entry. Objects after it move by +3 or -12 bytes, so the cross-reference table has to be
        // built again.
        QVERIFY(PdfBuild::write(path, PdfBuild::withTableAnew(bytes.replace("/StrF /StdCF", filter))));
        const QString shape = QStringLiteral("stream encryption method: AESv2\nstring encryption method: none\n");
        // Proves that the edited input really has the wanted mix before the program touches it;
        // the same text is looked for after the save.
        QVERIFY(PdfTools::encryption(path, QStringLiteral("u")).contains(shape));

        // Set before the constructor below, since opening the file may already ask for it.
        m_ui.password = QStringLiteral("o");
        auto doc = std::make_unique<DocWrapper>(path, nullptr);
        QVERIFY(doc->isValid());
        // Index 1 is the middle of the three pages, so two are left; the rotation in the other
        // branch keeps three.
        if (removePage)
            QVERIFY(doc->pagesModel()->removePages({1}));
        else
            QVERIFY(doc->pagesModel()->rotatePage90({0}, true));
        QCOMPARE(doc->save(), DocWrapper::SaveResult::Saved);
        const QString saved = PdfTools::encryption(path, QStringLiteral("u"));
        QVERIFY2(saved.contains(QStringLiteral("R = 4")) && saved.contains(shape), qPrintable(saved));
        QVERIFY(PdfTools::qpdfChecks(path, QStringLiteral("u")));
        QVERIFY(PdfTools::toolOutput(QStringLiteral("qpdf"), {QStringLiteral("--password=u"), QStringLiteral("--show-npages"), path})
                    .trimmed() == QByteArray::number(removePage ? 2 : 3));
    }
};

APPFIXTURE_MAIN(TestSaveKept)
#include "tst_savekept.moc"
