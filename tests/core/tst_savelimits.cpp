// Saving past the process's file-size limit: the write fails as on a full disk, the edit stays.

#include "core/docwrapper.h"
#include "core/docwrapper_p.h"
#include "core/models/pagesmodel.h"

#include "../support/pdfbuild.h"
#include "../support/pdftools.h"
#include "../support/wynuitest.h"
#include "appfixture.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QtTest>

#include <csignal>
#include <memory>
#include <sys/resource.h>

namespace {

// Returns an empty array when the file cannot be opened. The size check on the first read makes
// sure that the later comparison is not between two empty arrays.
QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Two pages and about 1 MB that no compression shrinks: an image of noise on page 1.
QByteArray largeDocument()
{
    // 600 * 600 pixels of 3 bytes make 1,080,000 bytes, above both the 1,000,000 the test asks for
    // and the limit of 614,400.
    const int side = 600;
    // May stay uninitialised because the loop below writes each byte.
    QByteArray noise(side * side * 3, Qt::Uninitialized);
    // A fixed seed gives the same document on each run.
    QRandomGenerator random(117);
    for (char& b : noise)
        b = static_cast<char>(random.bounded(256));
    PdfBuild::Builder b;
    // Catalog and page tree get their numbers first: the pages name the tree as their parent, and
    // the tree lists the pages. Their bodies are set once the page numbers are known.
    const int catalog = b.reserve();
    const int tree = b.reserve();
    // The dictionary has to agree with the data: three colour components of 8 bits are the 3 bytes
    // per pixel of the noise.
    const int image = b.addStream(" /Type /XObject /Subtype /Image /Width " + QByteArray::number(side) + " /Height " +
                                      QByteArray::number(side) + " /ColorSpace /DeviceRGB /BitsPerComponent 8",
                                  noise);
    // The matrix scales the unit square of the image to 100 x 100 points in the lower left corner
    // of the 200 x 200 page.
    const int content = b.addStream(QByteArray(), "q 100 0 0 100 0 0 cm /Im Do Q");
    const int first = b.add("<< /Type /Page /Parent " + PdfBuild::ref(tree) + " /MediaBox [0 0 200 200] /Contents " +
                            PdfBuild::ref(content) + " /Resources << /XObject << /Im " + PdfBuild::ref(image) + " >> >> >>");
    const int second = b.add("<< /Type /Page /Parent " + PdfBuild::ref(tree) + " /MediaBox [0 0 200 200] >>");
    b.set(tree, "<< /Type /Pages /Kids [" + PdfBuild::ref(first) + " " + PdfBuild::ref(second) + "] /Count 2 >>");
    b.set(catalog, "<< /Type /Catalog /Pages " + PdfBuild::ref(tree) + " >>");
    return b.build(catalog);
}

// The soft file-size limit of the process lowered for the scope, SIGXFSZ ignored as the program
// ignores it.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        // Ignored before the limit drops, because the signal would otherwise end the process at
        // the first write past it. The write then fails with an error instead.
        m_handler = ::signal(SIGXFSZ, SIG_IGN);
        m_ok = ::getrlimit(RLIMIT_FSIZE, &m_saved) == 0;
        // The hard limit is carried over unchanged; lowering it could not be undone without
        // privileges.
        struct rlimit lowered = m_saved;
        lowered.rlim_cur = bytes;
        m_ok = m_ok && ::setrlimit(RLIMIT_FSIZE, &lowered) == 0;
    }
    // Raises the limit before it restores the handler, so no write can meet the low limit with the
    // signal active.
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_saved);
        ::signal(SIGXFSZ, m_handler);
    }
    bool ok() const { return m_ok; }

private:
    struct rlimit m_saved = {};
    void (*m_handler)(int) = nullptr;
    bool m_ok = false;
};

} // namespace

// Both rows follow one path: build the file, rotate a page, fail to save under the limit, check
// that nothing moved, then save again without it. The second save uses the same document object,
// which shows that the failure left it usable.
class TestSaveLimits : public QObject {
    Q_OBJECT

private:
    AppFixture::Fixture m_app;
    TestUi m_ui;

private slots:
    void initTestCase()
    {
        QVERIFY2(m_app.start(), qPrintable(m_app.error()));
        WynUi::setInstanceProvider([this]() -> WynUi* { return &m_ui; });
    }
    void cleanupTestCase()
    {
        // The provider points at a member of this object, so it is withdrawn before the
        // application stops.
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
        const QString folder = m_app.newFolder(saveAs ? QStringLiteral("limit-as") : QStringLiteral("limit"));
        const QString path = QDir(folder).filePath(QStringLiteral("large.pdf"));
        QVERIFY(PdfBuild::write(path, largeDocument()));
        const QByteArray before = contents(path);
        QVERIFY(before.size() > 1000000);
        auto doc = std::make_unique<DocWrapper>(path, nullptr);
        QVERIFY(doc->isValid());
        QVERIFY(doc->pagesModel()->rotatePage90({0}, true));
        QVERIFY(doc->isModified());
        // This name does not exist yet. After the failed save the folder listing shows that it was
        // not left behind half written.
        const QString other = QDir(folder).filePath(QStringLiteral("other.pdf"));

        BoxAnswers answers;
        DocWrapper::SaveResult result = DocWrapper::SaveResult::Saved;
        {
            // Kept to the save alone, as the limit would also hit other files the process writes.
            FileSizeLimit limit(600 * 1024);
            QVERIFY(limit.ok());
            result = saveAs ? doc->saveAs(other) : doc->save();
        }
        QCOMPARE(result, DocWrapper::SaveResult::Failed);
        const QString error = DocWrapper::Private::get(doc.get())->lastSaveError;
        QVERIFY2(error.contains(QLatin1String("SxErrorOutOfSpace")), qPrintable(error));
        // One failure may show one message, not one for each layer that notices it.
        QCOMPARE(answers.boxes.size(), 1);
        QVERIFY2(answers.boxes.first().text.contains(QLatin1String("SxErrorOutOfSpace")), qPrintable(answers.boxes.first().text));
        QVERIFY(doc->isModified());
        QCOMPARE(doc->fileInfo().absoluteFilePath(), QFileInfo(path).absoluteFilePath());
        QCOMPARE(contents(path), before);
        // Lists hidden files as well, to catch a temporary file left by the failed write.
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("large.pdf")});

        // Without the limit the edit saves.
        QCOMPARE(saveAs ? doc->saveAs(other) : doc->save(), DocWrapper::SaveResult::Saved);
        const QString saved = saveAs ? other : path;
        QVERIFY(PdfTools::qpdfChecks(saved, QString()));
        // The page had no rotation before, so a single turn gives 90. The search needs the
        // uncompressed form because the page dictionary may be packed in an object stream.
        QVERIFY(PdfTools::uncompressed(saved).contains("/Rotate 90"));
    }
};

APPFIXTURE_MAIN(TestSaveLimits)
#include "tst_savelimits.moc"
