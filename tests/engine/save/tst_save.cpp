#include "../enginetest.h"
#include "../../support/pdfbuild.h"

#include <QDateTime>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

using namespace EngineTest;

namespace {

PdfBuild::Page simplePage()
{
    PdfBuild::Page p;
    p.content = "0 0 1 rg 10 10 50 30 re f";
    return p;
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QDateTime toDateTime(const SX::sx_date& d)
{
    return QDateTime(QDate(d.year, d.month, d.day), QTime(d.hour, d.minute, d.second), Qt::LocalTime);
}

// The same file with one incremental update that adds an object.
QByteArray withUpdate(const QByteArray& base)
{
    const int at = base.lastIndexOf("startxref");
    const QByteArray prev = base.mid(at + 10).split('\n').value(0).trimmed();
    QByteArray out = base;
    const int obj = out.size();
    out += "99 0 obj\n(added later)\nendobj\n";
    const int xref = out.size();
    out += "xref\n99 1\n" + QByteArray::number(obj).rightJustified(10, '0') + " 00000 n \n";
    out += "trailer\n<< /Size 100 /Root 1 0 R /Prev " + prev + " >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return out;
}

QStringList leftovers(const QString& folder)
{
    return QDir(folder).entryList({QStringLiteral("*.sx-*")}, QDir::Files | QDir::Hidden);
}

} // namespace

// Document information and saving: entries, dates, IDs, versions, revisions; the write itself:
// never a half-written target, the target's mode kept, saving over the file a document reads,
// the modified state, the codes of failed writes.
class TestSave : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void information();
    void datesIdsAndVersions();
    void revisions();
    void failedWriteKeepsTarget_data();
    void failedWriteKeepsTarget();
    void targetMode();
    void saveOverOpenedFile();
    void modifiedState();
    void unwritableTargets_data();
    void unwritableTargets();
    void linearized();

private:
    QTemporaryDir m_dir;
    QString m_plain;
    QString m_info;
};

void TestSave::initTestCase()
{
    QVERIFY(root());
    m_plain = m_dir.filePath(QStringLiteral("plain.pdf"));
    QVERIFY(PdfBuild::write(m_plain, PdfBuild::document({simplePage()})));
    m_info = m_dir.filePath(QStringLiteral("info.pdf"));
    PdfBuild::Builder b;
    const int catalog = b.reserve();
    const int tree = b.reserve();
    const int content = b.addStream(QByteArray(), "0 g 0 0 10 10 re f");
    const int page = b.add("<< /Type /Page /Parent " + PdfBuild::ref(tree) + " /MediaBox [0 0 100 100] /Contents " +
                           PdfBuild::ref(content) + " >>");
    b.set(tree, "<< /Type /Pages /Kids [" + PdfBuild::ref(page) + "] /Count 1 >>");
    b.set(catalog, "<< /Type /Catalog /Pages " + PdfBuild::ref(tree) + " /Version /2.0 /PageLayout /TwoColumnLeft >>");
    const int info = b.add("<< /Title (Old title) /Author <FEFF00C40062> /CreationDate (D:20240102030405Z) /Trapped /False >>");
    b.setTrailerExtra("/Info " + PdfBuild::ref(info) + " /ID [<0102030405060708090A0B0C0D0E0F10> <A1A2A3A4A5A6A7A8A9AAABACADAEAFB0>] ");
    QVERIFY(PdfBuild::write(m_info, b.build(catalog)));
}

void TestSave::information()
{
    const QString out = m_dir.filePath(QStringLiteral("info-out.pdf"));
    const QString unicode = QString::fromUtf8("Gr\xC3\xBC\xC3\x9F" "e \xE2\x9C\x93 \xE6\x97\xA5\xE6\x9C\xAC");
    {
        // A new document has no /Info: the first entry creates it.
        Ref<SX::PDF::IDocument> doc(factory()->CreateDocument());
        doc->get_Pages()->Insert(0)->Release();
        SX::PDF::IDocProperties* props = doc->get_Properties();
        QCOMPARE(props->get_NamedPropertyCount(), 0u);
        QCOMPARE(text(props->GetNamedProperty(L"Title")), QString());
        const wchar_t* keys[] = {L"Title", L"Subject", L"Keywords", L"Author", L"Producer", L"Creator", L"Custom"};
        for (const wchar_t* key : keys)
            props->SetNamedProperty(key, (QString::fromWCharArray(key) + QStringLiteral(" value")).toStdWString().c_str());
        props->SetNamedProperty(L"Subject", wide(unicode).c_str());
        props->SetNamedProperty(L"Keywords", L"");
        QCOMPARE(thrownCode([&] { props->SetNamedProperty(L"", L"x"); }), int(SX::SxErrorInvalidParam));
        save(doc.get(), out);
    }
    Ref<SX::PDF::IDocument> doc(open(out));
    SX::PDF::IDocProperties* props = doc->get_Properties();
    QCOMPARE(text(props->GetNamedProperty(L"Title")), QStringLiteral("Title value"));
    QCOMPARE(text(props->GetNamedProperty(L"Subject")), unicode);
    QCOMPARE(text(props->GetNamedProperty(L"Keywords")), QString());
    QCOMPARE(text(props->GetNamedProperty(L"Custom")), QStringLiteral("Custom value"));
    QStringList names;
    for (unsigned i = 0; i < props->get_NamedPropertyCount(); ++i)
        names << text(props->GetNamedPropertyName(i));
    // ModDate is written by the save; Keywords was removed.
    for (const char* key : {"Title", "Subject", "Author", "Producer", "Creator", "Custom", "ModDate"})
        QVERIFY2(names.contains(QLatin1String(key)), key);
    QVERIFY(!names.contains(QStringLiteral("Keywords")));
    QCOMPARE(thrownCode([&] { props->GetNamedPropertyName(99); }), int(SX::SxErrorOutOfRange));
}

void TestSave::datesIdsAndVersions()
{
    Ref<SX::PDF::IDocument> doc(open(m_info));
    SX::PDF::IDocProperties* props = doc->get_Properties();
    QCOMPARE(text(props->GetNamedProperty(L"Author")), QString::fromUtf8("\xC3\x84" "b"));
    SX::sx_date date = {};
    QVERIFY(props->GetCreationDate(&date));
    QCOMPARE(toDateTime(date), QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5), Qt::UTC).toLocalTime());
    QCOMPARE(int(date.dayOfWeek), QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5), Qt::UTC).toLocalTime().date().dayOfWeek() % 7);
    QVERIFY(!props->GetModificationDate(&date));
    QCOMPARE(text(props->get_ID1()), QStringLiteral("0102030405060708090A0B0C0D0E0F10"));
    QCOMPARE(text(props->get_ID2()), QStringLiteral("A1A2A3A4A5A6A7A8A9AAABACADAEAFB0"));
    QCOMPARE(text(props->get_FormatVersion()), QStringLiteral("2.0"));
    Ref<SX::PDF::IViewerOptions> viewer(props->get_ViewerOptions());
    QVERIFY(viewer);
    QCOMPARE(viewer->get_PageLayout(), 2);
    Ref<SX::PDF::IRawProps> raw(props->GetRawProperties(L"", 0));
    QCOMPARE(raw->GetType(L"Pages"), 5);
    QCOMPARE(text(raw->GetString(L"PageLayout")), QStringLiteral("TwoColumnLeft"));
    QVERIFY(!Ref<SX::PDF::IDest>(props->get_OpenDest()));
    QVERIFY(!Ref<SX::PDF::IScripts>(props->get_Scripts()));

    // Saving renews the second ID part, keeps the first, and stamps the modification date.
    const QString out = m_dir.filePath(QStringLiteral("ids.pdf"));
    const QDateTime before = QDateTime::currentDateTime().addSecs(-2);
    save(doc.get(), out);
    Ref<SX::PDF::IDocument> saved(open(out));
    SX::PDF::IDocProperties* sp = saved->get_Properties();
    QCOMPARE(text(sp->get_ID1()), QStringLiteral("0102030405060708090A0B0C0D0E0F10"));
    const QString id2 = text(sp->get_ID2());
    QCOMPARE(id2.size(), 32);
    QVERIFY(id2 != QStringLiteral("A1A2A3A4A5A6A7A8A9AAABACADAEAFB0"));
    QVERIFY(sp->GetModificationDate(&date));
    QVERIFY(toDateTime(date) >= before);
    QCOMPARE(text(sp->GetNamedProperty(L"Title")), QStringLiteral("Old title"));

    // Without the automatic updates both stay as they were.
    const QString same = m_dir.filePath(QStringLiteral("same.pdf"));
    Ref<SX::PDF::IDocument> again(open(m_info));
    again->get_Properties()->get_SaveOptions()->set_AutoUpdateID(false);
    again->get_Properties()->get_SaveOptions()->set_AutoUpdateMDate(false);
    save(again.get(), same);
    Ref<SX::PDF::IDocument> check(open(same));
    QCOMPARE(text(check->get_Properties()->get_ID2()), QStringLiteral("A1A2A3A4A5A6A7A8A9AAABACADAEAFB0"));
    QVERIFY(!check->get_Properties()->GetModificationDate(&date));
}

void TestSave::revisions()
{
    const QString path = m_dir.filePath(QStringLiteral("updated.pdf"));
    QVERIFY(PdfBuild::write(path, withUpdate(readFile(m_plain))));
    Ref<SX::PDF::IDocument> plain(open(m_plain));
    QCOMPARE(plain->get_Properties()->get_RevisionsCount(), 1u);
    QCOMPARE(plain->get_Properties()->get_CurrentRevision(), 0u);
    Ref<SX::PDF::IDocument> doc(open(path));
    QCOMPARE(doc->get_Properties()->get_RevisionsCount(), 2u);
    QCOMPARE(doc->get_Properties()->get_CurrentRevision(), 1u);
    QVERIFY(!doc->get_Properties()->get_Modified());
}

void TestSave::failedWriteKeepsTarget_data()
{
    QTest::addColumn<QByteArray>("hook");
    QTest::addColumn<int>("code");
    QTest::newRow("disk full at once") << QByteArray("0:28") << int(SX::SxErrorOutOfSpace);
    QTest::newRow("disk full after 300 bytes") << QByteArray("300:28") << int(SX::SxErrorOutOfSpace);
    QTest::newRow("quota after 400 bytes") << QByteArray("400:122") << int(SX::SxErrorOutOfSpace);
    QTest::newRow("I/O error") << QByteArray("200:5") << int(SX::SxErrorSystem);
}

void TestSave::failedWriteKeepsTarget()
{
    QFETCH(QByteArray, hook);
    QFETCH(int, code);
    const QString folder = m_dir.filePath(QStringLiteral("full"));
    QDir().mkpath(folder);
    const QString target = folder + QStringLiteral("/target.pdf");
    QVERIFY(PdfBuild::write(target, "the old content"));
    Ref<SX::PDF::IDocument> doc(open(m_plain));
    EventLog log;
    doc->set_EventSink(&log);
    doc->get_Properties()->SetNamedProperty(L"Title", L"changed");
    qputenv("PDFCORE_TEST_WRITE_FAIL", hook);
    const int thrown = thrownCode([&] { save(doc.get(), target); });
    qunsetenv("PDFCORE_TEST_WRITE_FAIL");
    QCOMPARE(thrown, code);
    QCOMPARE(readFile(target), QByteArray("the old content"));
    QCOMPARE(leftovers(folder), QStringList());
    QVERIFY(doc->get_Properties()->get_Modified());
    QVERIFY(!log.types.contains(SX::doc_event_post_save));
    // The document is unharmed: the next save works.
    save(doc.get(), target);
    Ref<SX::PDF::IDocument> saved(open(target));
    QCOMPARE(text(saved->get_Properties()->GetNamedProperty(L"Title")), QStringLiteral("changed"));
}

void TestSave::targetMode()
{
    const QString target = m_dir.filePath(QStringLiteral("mode.pdf"));
    QVERIFY(PdfBuild::write(target, "x"));
    QVERIFY(chmod(QFile::encodeName(target).constData(), 0640) == 0);
    Ref<SX::PDF::IDocument> doc(open(m_plain));
    save(doc.get(), target);
    struct stat st = {};
    QCOMPARE(stat(QFile::encodeName(target).constData(), &st), 0);
    QCOMPARE(int(st.st_mode & 0777), 0640);
    const QString fresh = m_dir.filePath(QStringLiteral("fresh.pdf"));
    const mode_t mask = umask(022);
    save(doc.get(), fresh);
    umask(mask);
    QCOMPARE(stat(QFile::encodeName(fresh).constData(), &st), 0);
    QCOMPARE(int(st.st_mode & 0777), 0644);
}

void TestSave::saveOverOpenedFile()
{
    const QString path = m_dir.filePath(QStringLiteral("inplace.pdf"));
    QVERIFY(QFile::copy(m_plain, path));
    Ref<SX::PDF::IDocument> doc(open(path));
    Ref<SX::PDF::IPage> page(doc->get_Pages()->Item(0));
    Ref<SX::PDF::IPage> added(doc->get_Pages()->Insert(1));
    doc->get_Properties()->SetNamedProperty(L"Title", L"in place");
    save(doc.get(), path);
    // The open document still reads the file it was opened from.
    Ref<SX::Graphics::IBitmapData> bmp(page->CopyToBitmap(rgb(255, 255, 255), scaleMatrix(page.get(), 1.0), 0, 0));
    const unsigned char* p = bmp->get_Bits() + 75 * bmp->get_Stride() + 35 * 4;
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(p), 3), QByteArray("\x00\x00\xff", 3));
    save(doc.get(), path);
    Ref<SX::PDF::IDocument> reopened(open(path));
    QCOMPARE(reopened->get_Pages()->get_Count(), 2u);
    QCOMPARE(text(reopened->get_Properties()->GetNamedProperty(L"Title")), QStringLiteral("in place"));
}

void TestSave::modifiedState()
{
    const QString out = m_dir.filePath(QStringLiteral("modified.pdf"));
    Ref<SX::PDF::IDocument> doc(open(m_plain));
    SX::PDF::IDocProperties* props = doc->get_Properties();
    QVERIFY(!props->get_Modified());
    EventLog log;
    doc->set_EventSink(&log);
    Ref<SX::PDF::IPage> page(doc->get_Pages()->Item(0));
    page->set_Rotation(90);
    QVERIFY(props->get_Modified());
    save(doc.get(), out);
    QVERIFY(!props->get_Modified());
    QCOMPARE(log.types.mid(log.types.size() - 2),
             (QList<int>{SX::doc_event_pre_save, SX::doc_event_post_save}));
    props->get_SaveOptions()->set_AutoResetModified(false);
    page->set_Rotation(0);
    save(doc.get(), out);
    QVERIFY(props->get_Modified());
}

void TestSave::unwritableTargets_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<int>("code");
    QTest::newRow("missing folder") << m_dir.filePath(QStringLiteral("missing/x.pdf")) << int(SX::SxErrorPathNotFound);
    QTest::newRow("relative path") << QStringLiteral("x.pdf") << int(SX::SxErrorPathNotFound);
    QTest::newRow("a folder") << m_dir.path() << int(SX::SxErrorAccessDenied);
    QTest::newRow("a folder nobody writes in") << QStringLiteral("/sys/kernel/x.pdf") << int(SX::SxErrorAccessDenied);
}

void TestSave::unwritableTargets()
{
    QFETCH(QString, target);
    QFETCH(int, code);
    Ref<SX::PDF::IDocument> doc(open(m_plain));
    QCOMPARE(thrownCode([&] { save(doc.get(), target); }), code);
}

void TestSave::linearized()
{
    const QString out = m_dir.filePath(QStringLiteral("linear.pdf"));
    Ref<SX::PDF::IDocument> doc(open(m_plain));
    QVERIFY(!doc->get_Properties()->get_Linearized());
    doc->get_Properties()->get_SaveOptions()->set_Linearized(true);
    save(doc.get(), out);
    Ref<SX::PDF::IDocument> saved(open(out));
    QVERIFY(saved->get_Properties()->get_Linearized());
    QCOMPARE(saved->get_Pages()->get_Count(), 1u);
}

QTEST_GUILESS_MAIN(TestSave)
#include "tst_save.moc"
