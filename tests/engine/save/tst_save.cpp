/*
 * Qt Test suite for writing PDF documents through the engine's document interface. Most tests
 * follow one path: build a small PDF from bytes, open it, edit it, save it, then check the result
 * by reopening it, comparing raw bytes or running external tools such as qpdf. Tests with several
 * cases take their rows from the _data slot of the same name. The fixtures in the temporary folder
 * are shared, so rows that reuse a file name write the file anew first. Environment variables and
 * a snapshot hook steer the engine into failures and rare write paths, and have to be reset before
 * the next save that should run normally.
 */
#include "../enginetest.h"
#include "../../support/pdfbuild.h"
#include "../../support/pdftools.h"

#include <QBuffer>
#include <QDateTime>
#include <QImage>
#include <QRegularExpression>
#include <QSemaphore>
#include <QTemporaryDir>

#include <atomic>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#ifdef PDFCORE_TEST_HOOKS
// Exists only in an engine built with the test hooks, so each use sits under the same #ifdef. The
// hook gets data back unchanged, and a null hook removes it again.
extern "C" void pdfcoreTestOnSaveSnapshot(void (*hook)(void*), void* data);
#endif

using namespace EngineTest;

namespace {

PdfBuild::Page simplePage()
{
    PdfBuild::Page p;
    // Fills x 10 to 60 and y 10 to 40 in blue. saveOverOpenedFile samples the middle of this
    // rectangle, so moving it means changing the pixel computed there.
    p.content = "0 0 1 rg 10 10 50 30 re f";
    return p;
}

QByteArray readFile(const QString& path)
{
    // A file that cannot be opened reads as empty, the same as an empty file. Comparisons of two
    // results therefore need another check that the files exist.
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QDateTime toDateTime(const SX::sx_date& d)
{
    // The engine's date fields are taken as local time, so a date stored in UTC has to be
    // converted with toLocalTime() before it is compared with this result.
    return QDateTime(QDate(d.year, d.month, d.day), QTime(d.hour, d.minute, d.second), Qt::LocalTime);
}

// The same file with one incremental update that adds an object.
QByteArray withUpdate(const QByteArray& base)
{
    // Skips the nine letters of "startxref" and the line break, which leaves the offset of the
    // base file's last cross-reference table. It becomes /Prev, the link that lets a reader find
    // the older objects.
    const int at = base.lastIndexOf("startxref");
    const QByteArray prev = base.mid(at + 10).split('\n').value(0).trimmed();
    QByteArray out = base;
    // Offsets are taken from the size of the output just before each part is appended, so they are
    // right whatever the length of the base.
    const int obj = out.size();
    out += "99 0 obj\n(added later)\nendobj\n";
    const int xref = out.size();
    // A table with one entry for object 99. An entry must be exactly 20 bytes: ten digits of
    // offset, then " 00000 n " and the line break, which make the other ten. An object at byte 734
    // gives 0000000734.
    out += "xref\n99 1\n" + QByteArray::number(obj).rightJustified(10, '0') + " 00000 n \n";
    // /Size is the highest object number plus one, so 99 gives 100. /Root is written as 1 0 R,
    // which means the base must have its catalog as object 1 and fewer than 99 objects of its own.
    out += "trailer\n<< /Size 100 /Root 1 0 R /Prev " + prev + " >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return out;
}

// A target in a new folder of dir that holds "the old content".
QString oldTarget(const QTemporaryDir& dir, const QString& folderName)
{
    // Writes the old content on each call, also when the target exists. Rows that share a folder
    // need this, because an earlier row may have ended with a successful save there. An empty
    // string means that the target could not be written.
    const QString folder = dir.filePath(folderName);
    QDir().mkpath(folder);
    const QString target = folder + QStringLiteral("/target.pdf");
    return PdfBuild::write(target, "the old content") ? target : QString();
}

QStringList leftovers(const QString& folder)
{
    // Matches the names of temporary files that a save may leave beside its target. QDir::Hidden
    // is needed to find names that begin with a dot.
    return QDir(folder).entryList({QStringLiteral("*.sx-*")}, QDir::Files | QDir::Hidden);
}

// Pages with 1, 2 or 3 square annotations in turn.
QByteArray annotatedDocument(int pages)
{
    QList<PdfBuild::Page> list;
    for (int i = 0; i < pages; ++i) {
        PdfBuild::Page p = simplePage();
        // Page i gets i % 3 + 1 squares: pages 0, 1, 2 and 3 have 1, 2, 3 and 1. Several tests use
        // this count to tell which page they are looking at after pages were inserted or removed.
        for (int a = 0; a <= i % 3; ++a)
            p.annots << "/Type /Annot /Subtype /Square /Rect [" + QByteArray::number(10 + a * 40) + " 10 " +
                            QByteArray::number(40 + a * 40) + " 40] /C [1 0 0]";
        list << p;
    }
    // The title "before" is the starting value that readsAndEditsDuringSave expects in a file
    // written before its edit.
    return PdfBuild::document(list, "<< /Title (before) >>");
}

int annotsOn(SX::PDF::IDocument* doc, unsigned page)
{
    // Item hands out a reference that the caller must release, which Ref does at the end of the
    // function. The pages collection is used as a plain pointer.
    Ref<SX::PDF::IPage> p(doc->get_Pages()->Item(page));
    return static_cast<int>(p->get_Annots()->get_Count());
}

// qpdf accepts the file (when it is installed).
bool qpdfAccepts(const QString& path)
{
    // Without qpdf the answer is true, so a test goes on with its other checks instead of failing
    // on a machine that lacks the tool.
    if (!haveTool(QStringLiteral("qpdf")))
        return true;
    int code = -1;
    const QByteArray out = run(QStringLiteral("qpdf"), {QStringLiteral("--check"), path}, &code);
    // qpdf ends with 3 when it only has warnings, so a file with warnings is refused here too.
    // Tests of linearised files have to allow for that themselves.
    if (code != 0)
        qWarning() << out;
    return code == 0;
}

// A document of pages that say "<prefix> page <n>", each 100 KB long: more than a read takes
// at once, so that a page is read from the file only when it is drawn.
QByteArray textDocument(const QByteArray& prefix, int pages)
{
    QList<PdfBuild::Page> list;
    for (int i = 1; i <= pages; ++i) {
        PdfBuild::Page p;
        // The padding follows a % sign, so it is a PDF comment: it makes the stream long without
        // changing what the page shows.
        p.content = "BT /F1 14 Tf 10 50 Td (" + prefix + " page " + QByteArray::number(i) + ") Tj ET\n%" +
                    QByteArray(100000, ' ');
        list << p;
    }
    return PdfBuild::document(list);
}

// What another program does that writes a file in place: the same inode, new bytes.
bool rewriteInPlace(const QString& path, const QByteArray& bytes)
{
    // O_TRUNC without O_CREAT empties the existing file and keeps its inode. A process that has
    // the file open sees the new bytes, unlike after a rename over the name. The file must exist
    // already.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_TRUNC);
    if (fd < 0)
        return false;
    // A short write counts as a failure. For empty bytes zero equals zero, so the file is left
    // truncated and the call succeeds.
    const bool written = ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    // close stands first in the condition, so the descriptor is closed even after a failed write.
    return ::close(fd) == 0 && written;
}

// The modes of the files this process holds open in folder without a name there (private copies).
QList<int> unnamedFilesIn(const QString& folder)
{
    QList<int> modes;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    // Each entry in this folder is a link named after a descriptor. A link to a deleted file looks
    // broken, and QDir lists broken links only with QDir::System.
    for (const QString& fd : fds.entryList(QDir::System | QDir::Files)) {
        const QString target = QFile::symLinkTarget(fds.filePath(fd));
        struct stat st = {};
        // Linux appends " (deleted)" to the link's target once the file has no name. The slash
        // after the folder keeps /tmp from matching /tmpfiles. fstat works on the descriptor
        // number, because there is no path left to ask about, and the mask drops the file type
        // from the mode.
        if (target.startsWith(folder + QLatin1Char('/')) && target.endsWith(QLatin1String(" (deleted)")) &&
            fstat(fd.toInt(), &st) == 0)
            modes << int(st.st_mode & 0777);
    }
    return modes;
}

// Counts the saves that wrote from a snapshot; a gate can hold them once the snapshot is taken.
struct SnapshotWatch {
    // Atomic because the hook runs on the thread that saves, while the test reads the count from
    // its own. It stays 0 in a build without the test hooks.
    std::atomic<int> snapshots{0};
    // A plain bool, so it may change only while no save is running: before the worker starts or
    // after it was joined.
    bool gated = false;
    // The two semaphores form a handshake. The saving thread releases taken once it has its
    // snapshot and then waits for go, so a test that got taken knows the save stands still until
    // it releases go.
    QSemaphore taken;
    QSemaphore go;
#ifdef PDFCORE_TEST_HOOKS
    // Registers this object's address with the engine, so the object must stay in place and
    // outlive the saves it watches. There is one hook at a time: a second watch would replace the
    // first.
    SnapshotWatch() { pdfcoreTestOnSaveSnapshot(&SnapshotWatch::hook, this); }
    // Removes the hook, also when a failed check returns early from a test. Otherwise the next
    // save would call into a destroyed object.
    ~SnapshotWatch() { pdfcoreTestOnSaveSnapshot(nullptr, nullptr); }
    static void hook(void* data)
    {
        auto* w = static_cast<SnapshotWatch*>(data);
        // Counted before the gate, so the test sees the snapshot in the count while the save is
        // still held.
        ++w->snapshots;
        if (w->gated) {
            w->taken.release();
            // The limit of 60 seconds keeps a test that never opens the gate from hanging. The
            // save then simply goes on.
            w->go.tryAcquire(1, 60000);
        }
    }
#endif
};

} // namespace

// Document information and saving: entries, dates, IDs, versions, revisions; the write itself:
// never a half-written target, the target's mode kept, saving over the file a document reads,
// the modified state, the codes of failed writes.
class TestSave : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs initTestCase before the others and takes the rest in the order of declaration.
    // A slot ending in _data is not a test: it fills the table for the slot with the same name,
    // which then runs once for each row.
    void initTestCase();
    void information();
    void datesIdsAndVersions();
    void revisions();
    void failedWriteKeepsTarget_data();
    void failedWriteKeepsTarget();
    void noFileWithoutCatalogOrPages_data();
    void noFileWithoutCatalogOrPages();
    void targetMode();
    void saveOverOpenedFile();
    void modifiedState();
    void unwritableTargets_data();
    void unwritableTargets();
    void linearized();
    void snapshotWritesWhatTheDocumentHolds_data();
    void snapshotWritesWhatTheDocumentHolds();
    void readsAndEditsDuringSave_data();
    void readsAndEditsDuringSave();
    void lockedWriteWhereNoSnapshot_data();
    void lockedWriteWhereNoSnapshot();
    void imageFiltersMuPdfCannotRecompress_data();
    void imageFiltersMuPdfCannotRecompress();
    void fileRewrittenInPlaceWhileOpen_data();
    void fileRewrittenInPlaceWhileOpen();
    void openWithoutRoomForACopy();
    void wholeWritesPackObjects_data();
    void wholeWritesPackObjects();
    void intermediateWrites_data();
    void intermediateWrites();
    void versionKept_data();
    void versionKept();

private:
    // Shared by the whole run and removed with its content when the test object goes. File names
    // must differ between tests unless a test writes the file anew.
    QTemporaryDir m_dir;
    // One simple page, no document information. Tests open it but save elsewhere or work on a
    // copy, so it stays as initTestCase wrote it.
    QString m_plain;
    // A file with a creation date, a two-part ID and a catalog /Version but no modification date.
    // datesIdsAndVersions depends on that gap.
    QString m_info;
};

void TestSave::initTestCase()
{
    // Set before the first engine call of the run. openWithoutRoomForACopy later looks for its
    // message in this file.
    qputenv("PDFCORE_LOG", QFile::encodeName(m_dir.filePath(QStringLiteral("sx.log"))));
    QVERIFY(root());
    m_plain = m_dir.filePath(QStringLiteral("plain.pdf"));
    QVERIFY(PdfBuild::write(m_plain, PdfBuild::document({simplePage()})));
    m_info = m_dir.filePath(QStringLiteral("info.pdf"));
    PdfBuild::Builder b;
    // Numbers for the catalog and the page tree are reserved first, because the page names its
    // parent before the tree can list the page. Both get their content through set() below.
    const int catalog = b.reserve();
    const int tree = b.reserve();
    const int content = b.addStream(QByteArray(), "0 g 0 0 10 10 re f");
    const int page = b.add("<< /Type /Page /Parent " + PdfBuild::ref(tree) + " /MediaBox [0 0 100 100] /Contents " +
                           PdfBuild::ref(content) + " >>");
    b.set(tree, "<< /Type /Pages /Kids [" + PdfBuild::ref(page) + "] /Count 1 >>");
    b.set(catalog, "<< /Type /Catalog /Pages " + PdfBuild::ref(tree) + " /Version /2.0 /PageLayout /TwoColumnLeft >>");
    // The author is UTF-16 with a byte order mark: 00C4 and 0062 are the two letters that
    // datesIdsAndVersions expects. The date ends in Z, so it is UTC.
    const int info = b.add("<< /Title (Old title) /Author <FEFF00C40062> /CreationDate (D:20240102030405Z) /Trapped /False >>");
    // Two different ID parts make it visible which one a save renews: the first must stay, the
    // second must change.
    b.setTrailerExtra("/Info " + PdfBuild::ref(info) + " /ID [<0102030405060708090A0B0C0D0E0F10> <A1A2A3A4A5A6A7A8A9AAABACADAEAFB0>] ");
    QVERIFY(PdfBuild::write(m_info, b.build(catalog)));
}

// Sets entries in a new document, saves it and reads them back from the file. This covers
// creating, replacing and removing an entry as well as the errors for a bad name and a bad index.
void TestSave::information()
{
    const QString out = m_dir.filePath(QStringLiteral("info-out.pdf"));
    // The literal is split before the "e" because a hex escape takes as many hex digits as follow,
    // and \x9Fe would be read as one number. The text mixes Latin letters with characters outside
    // Latin-1, so an 8-bit encoding could not hold it.
    const QString unicode = QString::fromUtf8("Gr\xC3\xBC\xC3\x9F" "e \xE2\x9C\x93 \xE6\x97\xA5\xE6\x9C\xAC");
    {
        // A new document has no /Info: the first entry creates it.
        Ref<SX::PDF::IDocument> doc(factory()->CreateDocument());
        // A document without a page cannot be saved, as noFileWithoutCatalogOrPages shows. Insert
        // returns a reference, which is released at once because the page itself is not needed.
        doc->get_Pages()->Insert(0)->Release();
        SX::PDF::IDocProperties* props = doc->get_Properties();
        QCOMPARE(props->get_NamedPropertyCount(), 0u);
        QCOMPARE(text(props->GetNamedProperty(L"Title")), QString());
        const wchar_t* keys[] = {L"Title", L"Subject", L"Keywords", L"Author", L"Producer", L"Creator", L"Custom"};
        for (const wchar_t* key : keys)
            props->SetNamedProperty(key, (QString::fromWCharArray(key) + QStringLiteral(" value")).toStdWString().c_str());
        props->SetNamedProperty(L"Subject", wide(unicode).c_str());
        // An empty value removes the entry. The loop above has just given it a value, so this is a
        // real removal and not an entry that never existed.
        props->SetNamedProperty(L"Keywords", L"");
        // An empty name is refused with an error, unlike an empty value.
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

// Reads the prepared values of the information file, then saves it twice: once with the automatic
// updates of ID and date, once without them.
void TestSave::datesIdsAndVersions()
{
    Ref<SX::PDF::IDocument> doc(open(m_info));
    SX::PDF::IDocProperties* props = doc->get_Properties();
    // The literal is split because "b" is a hex digit and would otherwise become part of the
    // escape before it.
    QCOMPARE(text(props->GetNamedProperty(L"Author")), QString::fromUtf8("\xC3\x84" "b"));
    SX::sx_date date = {};
    QVERIFY(props->GetCreationDate(&date));
    QCOMPARE(toDateTime(date), QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5), Qt::UTC).toLocalTime());
    // Qt counts Monday as 1 and Sunday as 7, while the engine has Sunday as 0, which the remainder
    // gives. 2 January 2024 is a Tuesday in UTC, so 2. Taking the day after the conversion keeps
    // this right where the local date differs.
    QCOMPARE(int(date.dayOfWeek), QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5), Qt::UTC).toLocalTime().date().dayOfWeek() % 7);
    // The fixture has no /ModDate, and the call reports that by returning false. The check after
    // the save relies on this starting point.
    QVERIFY(!props->GetModificationDate(&date));
    QCOMPARE(text(props->get_ID1()), QStringLiteral("0102030405060708090A0B0C0D0E0F10"));
    QCOMPARE(text(props->get_ID2()), QStringLiteral("A1A2A3A4A5A6A7A8A9AAABACADAEAFB0"));
    QCOMPARE(text(props->get_FormatVersion()), QStringLiteral("2.0"));
    Ref<SX::PDF::IViewerOptions> viewer(props->get_ViewerOptions());
    QVERIFY(viewer);
    QCOMPARE(viewer->get_PageLayout(), 2);
    Ref<SX::PDF::IRawProps> raw(props->GetRawProperties(L"", 0));
    // /Pages and /PageLayout are entries of the catalog, so the raw properties asked for here are
    // the catalog's.
    QCOMPARE(raw->GetType(L"Pages"), 5);
    QCOMPARE(text(raw->GetString(L"PageLayout")), QStringLiteral("TwoColumnLeft"));
    QVERIFY(!Ref<SX::PDF::IDest>(props->get_OpenDest()));
    QVERIFY(!Ref<SX::PDF::IScripts>(props->get_Scripts()));

    // Saving renews the second ID part, keeps the first, and stamps the modification date.
    const QString out = m_dir.filePath(QStringLiteral("ids.pdf"));
    // A PDF date holds whole seconds, while the current time has milliseconds. A save at
    // 12:00:05.700 may be stamped 12:00:05, which would lie before the exact start. Two seconds of
    // slack absorb that.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-2);
    save(doc.get(), out);
    Ref<SX::PDF::IDocument> saved(open(out));
    SX::PDF::IDocProperties* sp = saved->get_Properties();
    QCOMPARE(text(sp->get_ID1()), QStringLiteral("0102030405060708090A0B0C0D0E0F10"));
    const QString id2 = text(sp->get_ID2());
    // 32 hex digits are 16 bytes, the same length as the part it replaces.
    QCOMPARE(id2.size(), 32);
    QVERIFY(id2 != QStringLiteral("A1A2A3A4A5A6A7A8A9AAABACADAEAFB0"));
    QVERIFY(sp->GetModificationDate(&date));
    QVERIFY(toDateTime(date) >= before);
    QCOMPARE(text(sp->GetNamedProperty(L"Title")), QStringLiteral("Old title"));

    // Without the automatic updates both stay as they were.
    const QString same = m_dir.filePath(QStringLiteral("same.pdf"));
    Ref<SX::PDF::IDocument> again(open(m_info));
    // Both options belong to this document's properties, so the fixture is opened again and the
    // first document keeps its defaults.
    again->get_Properties()->get_SaveOptions()->set_AutoUpdateID(false);
    again->get_Properties()->get_SaveOptions()->set_AutoUpdateMDate(false);
    save(again.get(), same);
    Ref<SX::PDF::IDocument> check(open(same));
    QCOMPARE(text(check->get_Properties()->get_ID2()), QStringLiteral("A1A2A3A4A5A6A7A8A9AAABACADAEAFB0"));
    QVERIFY(!check->get_Properties()->GetModificationDate(&date));
}

// A revision is one state of the file, and an incremental update adds one. The current revision
// counts from zero: a plain file has 1 revision and stands at 0, the updated one has 2 and stands
// at 1.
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
    // An appended update is an ordinary file, so opening it leaves the document unmodified. That
    // differs from a file that had to be repaired, which lockedWriteWhereNoSnapshot expects to be
    // modified right after opening.
    QVERIFY(!doc->get_Properties()->get_Modified());
}

void TestSave::failedWriteKeepsTarget_data()
{
    // The hook reads "bytes:errno": how much may be written before the write fails, and the Linux
    // error it then gets. So 300:28 lets 300 bytes through and fails with ENOSPC. 122 is EDQUOT
    // and 5 is EIO.
    QTest::addColumn<QByteArray>("hook");
    QTest::addColumn<int>("code");
    QTest::newRow("disk full at once") << QByteArray("0:28") << int(SX::SxErrorOutOfSpace);
    QTest::newRow("disk full after 300 bytes") << QByteArray("300:28") << int(SX::SxErrorOutOfSpace);
    // A used-up quota is reported with the same code as a full disk. An I/O error has a code of
    // its own.
    QTest::newRow("quota after 400 bytes") << QByteArray("400:122") << int(SX::SxErrorOutOfSpace);
    QTest::newRow("I/O error") << QByteArray("200:5") << int(SX::SxErrorSystem);
}

// Makes a write fail at a chosen byte and checks that nothing changed: not the target, not its
// folder, not the modified mark. Then it saves the same document again without the fault.
void TestSave::failedWriteKeepsTarget()
{
    QFETCH(QByteArray, hook);
    QFETCH(int, code);
    const QString target = oldTarget(m_dir, QStringLiteral("full"));
    QVERIFY(!target.isEmpty());
    const QString folder = QFileInfo(target).path();
    Ref<SX::PDF::IDocument> doc(open(m_plain));
    EventLog log;
    doc->set_EventSink(&log);
    doc->get_Properties()->SetNamedProperty(L"Title", L"changed");
    qputenv("PDFCORE_TEST_WRITE_FAIL", hook);
    // thrownCode gives the code of the error thrown, or -1 when nothing was thrown. Tests of saves
    // that must succeed compare with -1.
    const int thrown = thrownCode([&] { save(doc.get(), target); });
    // Cleared before the first check, because a failing QCOMPARE returns at once and the variable
    // would then break the saves of later tests.
    qunsetenv("PDFCORE_TEST_WRITE_FAIL");
    QCOMPARE(thrown, code);
    QCOMPARE(readFile(target), QByteArray("the old content"));
    QCOMPARE(leftovers(folder), QStringList());
    // The change has not reached a file, so the document must still count as modified and must not
    // announce a finished save.
    QVERIFY(doc->get_Properties()->get_Modified());
    QVERIFY(!log.types.contains(SX::doc_event_post_save));
    // The document is unharmed: the next save works.
    save(doc.get(), target);
    Ref<SX::PDF::IDocument> saved(open(target));
    QCOMPARE(text(saved->get_Properties()->GetNamedProperty(L"Title")), QStringLiteral("changed"));
}

void TestSave::noFileWithoutCatalogOrPages_data()
{
    QTest::addColumn<QByteArray>("bytes"); // empty: a new document
    QTest::addColumn<bool>("removeAll");
    QTest::addColumn<bool>("mendable"); // a page inserted makes it a file
    const QByteArray plain = PdfBuild::document({simplePage()});
    QByteArray noCatalog = plain;
    // Puts a string in front of the dictionary, so the object that /Root names is now a string.
    // Inserting a page cannot mend that, hence mendable is false in this row.
    noCatalog.replace("<< /Type /Catalog", "(no catalog) << /Type /Catalog");
    QTest::newRow("catalog that is no dictionary") << noCatalog << false << false;
    // Opens as a document with a valid but empty tree. One inserted page is enough to make it
    // savable.
    QTest::newRow("empty page tree") << PdfBuild::document({}) << false << true;
    QTest::newRow("new document without a page") << QByteArray() << false << true;
    QTest::newRow("every page removed") << plain << true << true;
}

// A file without a catalog or without a page opens nowhere: the save refuses it, the target as it was.
void TestSave::noFileWithoutCatalogOrPages()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, removeAll);
    QFETCH(bool, mendable);
    const QString target = oldTarget(m_dir, QStringLiteral("nothing"));
    QVERIFY(!target.isEmpty());
    const QString folder = QFileInfo(target).path();
    Ref<SX::PDF::IDocument> doc;
    if (bytes.isEmpty()) {
        doc.reset(factory()->CreateDocument());
    } else {
        const QString source = folder + QStringLiteral("/source.pdf");
        QVERIFY(PdfBuild::write(source, bytes));
        doc.reset(open(source));
    }
    // Removes at index 0 until the count is zero, since the remaining pages move down with each
    // removal.
    while (removeAll && doc->get_Pages()->get_Count() > 0)
        doc->get_Pages()->Remove(0);
    doc->get_Properties()->SetNamedProperty(L"Title", L"nothing");
    // The title was set just before, so there is a change to write and the refusal is about the
    // missing catalog or page.
    QCOMPARE(thrownCode([&] { save(doc.get(), target); }), int(SX::SxErrorNonConform));
    QCOMPARE(readFile(target), QByteArray("the old content"));
    QCOMPARE(leftovers(folder), QStringList());
    if (!mendable)
        return;
    // The temporary Ref releases the reference at the end of the statement. The page stays in the
    // document, and the same save now succeeds.
    Ref<SX::PDF::IPage>(doc->get_Pages()->Insert(0));
    save(doc.get(), target);
    if (haveTool(QStringLiteral("qpdf")))
        QCOMPARE(PdfTools::qpdfPageCount(target), 1);
}

// An existing target keeps its permissions, and a new one gets the usual mode under the process's
// umask.
void TestSave::targetMode()
{
    const QString target = m_dir.filePath(QStringLiteral("mode.pdf"));
    QVERIFY(PdfBuild::write(target, "x"));
    // 0640 differs from the 0644 that a new file gets under the common umask 022. A save that
    // replaced the file without carrying the mode over would show.
    QVERIFY(chmod(QFile::encodeName(target).constData(), 0640) == 0);
    Ref<SX::PDF::IDocument> doc(open(m_plain));
    save(doc.get(), target);
    struct stat st = {};
    QCOMPARE(stat(QFile::encodeName(target).constData(), &st), 0);
    QCOMPARE(int(st.st_mode & 0777), 0640);
    const QString fresh = m_dir.filePath(QStringLiteral("fresh.pdf"));
    // The umask belongs to the whole process, so it is fixed only around this save and restored
    // before any check can return. A new file asks for 0666, and without the bits of 022 that
    // leaves 0644.
    const mode_t mask = umask(022);
    save(doc.get(), fresh);
    umask(mask);
    QCOMPARE(stat(QFile::encodeName(fresh).constData(), &st), 0);
    QCOMPARE(int(st.st_mode & 0777), 0644);
}

// Saves twice over the file that the document was opened from, and draws a page in between. The
// page was obtained before the first save, so it must survive the replacement of its source.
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
    // The middle of the blue rectangle is x 35, y 25. Rows count from the top and PDF units from
    // the bottom, so on a page 100 high that is row 100 - 25 = 75. A pixel has 4 bytes, with red,
    // green and blue first.
    const unsigned char* p = bmp->get_Bits() + 75 * bmp->get_Stride() + 35 * 4;
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(p), 3), QByteArray("\x00\x00\xff", 3));
    // The second save needs the objects of the original source again, after the path already holds
    // the output of the first.
    save(doc.get(), path);
    Ref<SX::PDF::IDocument> reopened(open(path));
    QCOMPARE(reopened->get_Pages()->get_Count(), 2u);
    QCOMPARE(text(reopened->get_Properties()->GetNamedProperty(L"Title")), QStringLiteral("in place"));
}

// The mark is clear after opening, set by an edit and cleared by a successful save, unless the
// document's save options say that it should stay.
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
    // Only the last two events are compared, since the edit before the save may have logged events
    // of its own. The order matters: the one before the write, then the one after it.
    QCOMPARE(log.types.mid(log.types.size() - 2),
             (QList<int>{SX::doc_event_pre_save, SX::doc_event_post_save}));
    // With the automatic reset off, the save still writes the file but leaves the mark to the
    // caller.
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
    // A relative path is refused with the code of a missing folder and is not resolved against the
    // current directory.
    QTest::newRow("relative path") << QStringLiteral("x.pdf") << int(SX::SxErrorPathNotFound);
    QTest::newRow("a folder") << m_dir.path() << int(SX::SxErrorAccessDenied);
    // sysfs lets nobody create files there, not even root, so the row also holds when the tests
    // run as root.
    QTest::newRow("a folder nobody writes in") << QStringLiteral("/sys/kernel/x.pdf") << int(SX::SxErrorAccessDenied);
}

void TestSave::unwritableTargets()
{
    QFETCH(QString, target);
    QFETCH(int, code);
    Ref<SX::PDF::IDocument> doc(open(m_plain));
    QCOMPARE(thrownCode([&] { save(doc.get(), target); }), code);
}

// The document's property tells how the opened file was written, and the save option tells how the
// next one will be. Setting the option therefore shows only after reopening the output.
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

using Edit = std::function<void(SX::PDF::IDocument*)>;
// Lets a test table hold the function in a column, as QVariant needs the type to be declared.
Q_DECLARE_METATYPE(Edit)

void TestSave::snapshotWritesWhatTheDocumentHolds_data()
{
    QTest::addColumn<Edit>("edit");
    QTest::addColumn<bool>("strict");
    QTest::addColumn<int>("rounds");
    QTest::newRow("unchanged") << Edit([](SX::PDF::IDocument*) {}) << true << 2;
    QTest::newRow("information") << Edit([](SX::PDF::IDocument* d) {
        d->get_Properties()->SetNamedProperty(L"Title", L"new title");
        d->get_Properties()->SetNamedProperty(L"Author", L"someone");
    }) << true << 2;
    QTest::newRow("pages") << Edit([](SX::PDF::IDocument* d) {
        SX::PDF::IPages* pages = d->get_Pages();
        // The steps run in this order on 8 pages: the insertion makes 9, so Remove(5) takes what
        // was page 4 at first, and 8 remain. The turned and cropped pages are the old 1 and 2,
        // which are still in the document.
        Ref<SX::PDF::IPage>(pages->Item(1))->set_Rotation(90);
        Ref<SX::PDF::IPage>(pages->Item(2))->SetCropBox(10, 10, 100, 50);
        pages->Insert(2)->Release();
        pages->Remove(5);
        pages->Move(0, 3);
    }) << true << 2;
    QTest::newRow("annotations") << Edit([](SX::PDF::IDocument* d) {
        Ref<SX::PDF::IPage> page(d->get_Pages()->Item(0));
        page->get_Annots()->Insert(SX::PDF::annot_type_square, 0)->Release();
    }) << true << 2;
    QTest::newRow("linearized") << Edit([](SX::PDF::IDocument* d) {
        d->get_Properties()->get_SaveOptions()->set_Linearized(true);
        d->get_Properties()->SetNamedProperty(L"Title", L"linear");
    }) << false << 1; // MuPDF's linearised files draw qpdf warnings, whoever writes them; its
                      // linearising renumbers the document written, so the direct write goes last
}

// A save written from a snapshot is the file the write from the live document makes, also for
// the second save of a session (every change since open in the snapshot, none lost).
void TestSave::snapshotWritesWhatTheDocumentHolds()
{
#ifndef PDFCORE_TEST_HOOKS
    QSKIP("needs the engine's test hooks");
#else
    QFETCH(Edit, edit);
    QFETCH(bool, strict);
    QFETCH(int, rounds);
    // Both written whole: the copy made of the snapshot against the live document.
    qputenv("PDFCORE_TEST_SAVE_WHOLE", "1");
    // The destructor clears the variable on every way out, including the early return of a failed
    // check. Without it all later saves of the run would be written whole.
    struct Unset {
        ~Unset() { qunsetenv("PDFCORE_TEST_SAVE_WHOLE"); }
    } unset;
    const QString source = m_dir.filePath(QStringLiteral("annotated.pdf"));
    QVERIFY(PdfBuild::write(source, annotatedDocument(8)));
    Ref<SX::PDF::IDocument> doc(open(source));
    SX::PDF::ISaveOptions* options = doc->get_Properties()->get_SaveOptions();
    // A renewed ID and a new time stamp would differ between the two saves, and the files could
    // not be compared byte for byte.
    options->set_AutoUpdateID(false);
    options->set_AutoUpdateMDate(false);
    SnapshotWatch watch;
    const QString snap = m_dir.filePath(QStringLiteral("snapshot.pdf"));
    const QString locked = m_dir.filePath(QStringLiteral("locked.pdf"));
    for (int round = 0; round < rounds; ++round) {
        // The first round saves the row's edit. The second changes only the subject, so its file
        // shows whether the snapshot still holds the earlier edit.
        if (round == 0)
            edit(doc.get());
        else
            doc->get_Properties()->SetNamedProperty(L"Subject", L"second save");
        save(doc.get(), snap);
        // The count goes from 0 to 1 in the first round and to 2 in the second. The locked save
        // below must leave it there, which proves that the two files really came from different
        // paths.
        QCOMPARE(watch.snapshots.load(), round + 1);
        qputenv("PDFCORE_TEST_SAVE_LOCKED", "1");
        save(doc.get(), locked);
        qunsetenv("PDFCORE_TEST_SAVE_LOCKED");
        QCOMPARE(watch.snapshots.load(), round + 1);
        QVERIFY(readFile(snap) == readFile(locked));
        QVERIFY(!strict || qpdfAccepts(snap));
    }
    Ref<SX::PDF::IDocument> saved(open(snap));
    if (rounds > 1)
        QCOMPARE(text(saved->get_Properties()->GetNamedProperty(L"Subject")), QStringLiteral("second save"));
    QCOMPARE(saved->get_Pages()->get_Count(), doc->get_Pages()->get_Count());
#endif
}

void TestSave::readsAndEditsDuringSave_data()
{
    QTest::addColumn<bool>("editDuring");
    QTest::newRow("reads only") << false;
    QTest::newRow("reads and an edit") << true;
}

// A save on a worker: while it writes, this (the GUI) thread reads and edits the document; the
// file holds the document as it was when the save began, and an edit made meanwhile keeps the
// document modified until the next save writes it.
void TestSave::readsAndEditsDuringSave()
{
#ifndef PDFCORE_TEST_HOOKS
    QSKIP("needs the engine's test hooks");
#else
    QFETCH(bool, editDuring);
    const int pageCount = 30;
    const QString source = m_dir.filePath(QStringLiteral("worker.pdf"));
    QVERIFY(PdfBuild::write(source, annotatedDocument(pageCount)));
    const QString out = m_dir.filePath(QStringLiteral("worker-out.pdf"));
    Ref<SX::PDF::IDocument> doc(open(source));
    SX::PDF::IPages* pages = doc->get_Pages();
    // Set before the save starts, so it belongs in the file. The title set during the save must
    // not get there.
    doc->get_Properties()->SetNamedProperty(L"Subject", L"saved");
    SnapshotWatch watch;
    // Must be set before the thread starts, as the hook reads it without a lock.
    watch.gated = true;
    std::atomic<bool> done{false};
    // Written by the worker and read only after the join, so it needs no atomic. A save without an
    // error leaves -1.
    int code = -1;
    std::thread worker([&] {
        code = thrownCode([&] { save(doc.get(), out); });
        done = true;
    });
    // From here until go is released, the worker stands in the hook with its snapshot taken. The
    // reads and edits below therefore fall inside the save for certain and not by luck of timing.
    QVERIFY(watch.taken.tryAcquire(1, 60000));
    // Each read would wait for the whole write if the save held the document.
    int reads = 0;
    bool right = true;
    // 300 reads go ten times over the 30 pages. Each checks the page count, the number of squares
    // and the width, and the results are gathered in a flag, so that no check returns while the
    // worker is still running.
    for (int i = 0; i < 300; ++i) {
        const unsigned page = static_cast<unsigned>(i % pageCount);
        right = right && pages->get_Count() == unsigned(pageCount);
        right = right && annotsOn(doc.get(), page) == int(page % 3) + 1;
        right = right && Ref<SX::PDF::IPage>(pages->Item(page))->get_Width() == 200.0;
        // Counts a read only while the save is unfinished. The final count must be 300: a save
        // that held the document would finish before the reads got through.
        if (!done)
            ++reads;
    }
    if (editDuring) {
        // Shifts the original pages up by one in the live document. The file being written must
        // still have 30 pages and the old title.
        pages->Insert(0)->Release();
        doc->get_Properties()->SetNamedProperty(L"Title", L"during");
    }
    // Has to come before the join, which would otherwise wait until the hook's time limit runs
    // out.
    watch.go.release();
    worker.join();
    QCOMPARE(code, -1);
    QVERIFY(right);
    QCOMPARE(reads, 300);
    QCOMPARE(watch.snapshots.load(), 1);

    QVERIFY(qpdfAccepts(out));
    {
        Ref<SX::PDF::IDocument> saved(open(out));
        QCOMPARE(saved->get_Pages()->get_Count(), unsigned(pageCount));
        for (unsigned i = 0; i < unsigned(pageCount); ++i)
            QCOMPARE(annotsOn(saved.get(), i), int(i % 3) + 1);
        QCOMPARE(text(saved->get_Properties()->GetNamedProperty(L"Subject")), QStringLiteral("saved"));
        QCOMPARE(text(saved->get_Properties()->GetNamedProperty(L"Title")), QStringLiteral("before"));
    }
    // The finished save may clear the mark only if nothing changed since its snapshot. With an
    // edit in between, the document holds something that no file has yet.
    QCOMPARE(doc->get_Properties()->get_Modified(), editDuring);

    // The next save writes the edit and clears the mark.
    watch.gated = false;
    save(doc.get(), out);
    QVERIFY(!doc->get_Properties()->get_Modified());
    Ref<SX::PDF::IDocument> again(open(out));
    QCOMPARE(again->get_Pages()->get_Count(), unsigned(pageCount + (editDuring ? 1 : 0)));
    QCOMPARE(text(again->get_Properties()->GetNamedProperty(L"Title")),
             editDuring ? QStringLiteral("during") : QStringLiteral("before"));
    // The page inserted at 0 moved the original first page to index 1. Its single square
    // identifies it.
    QCOMPARE(annotsOn(again.get(), editDuring ? 1 : 0), 1);
#endif
}

void TestSave::lockedWriteWhereNoSnapshot_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("pages");
    // Wrong offsets in the xref: MuPDF rebuilds it when it opens the file.
    QByteArray repaired = annotatedDocument(4);
    // Replaces ten digits by ten digits, so the file's length and the later offsets stay. It
    // relies on the first object of the built file starting at byte 15.
    repaired.replace(repaired.indexOf("0000000015 00000 n"), 10, "0000000099");
    const int at = repaired.lastIndexOf("startxref\n");
    // Cuts off the real end and points startxref at a place where no table is, so the table cannot
    // be found through it.
    repaired = repaired.left(at) + "startxref\n12345\n%%EOF\n";
    QTest::newRow("repaired file") << repaired << 4;
    QTest::newRow("new document") << QByteArray() << 3;
}

// Repaired files and new documents are written under the lock, as before.
void TestSave::lockedWriteWhereNoSnapshot()
{
#ifndef PDFCORE_TEST_HOOKS
    QSKIP("needs the engine's test hooks");
#else
    QFETCH(QByteArray, file);
    QFETCH(int, pages);
    Ref<SX::PDF::IDocument> doc;
    if (file.isEmpty()) {
        doc.reset(factory()->CreateDocument());
        for (int i = 0; i < pages; ++i)
            doc->get_Pages()->Insert(0)->Release();
    } else {
        const QString source = m_dir.filePath(QStringLiteral("damaged.pdf"));
        QVERIFY(PdfBuild::write(source, file));
        doc.reset(open(source));
        // The repair changed the document against the bytes on disk, so it counts as modified
        // without any edit.
        QVERIFY(doc->get_Properties()->get_Modified());
    }
    SnapshotWatch watch;
    const QString out = m_dir.filePath(QStringLiteral("fallback.pdf"));
    save(doc.get(), out);
    // Zero snapshots show that the save took the locked path. The result must still be complete
    // and clear the modified mark.
    QCOMPARE(watch.snapshots.load(), 0);
    QVERIFY(!doc->get_Properties()->get_Modified());
    QVERIFY(qpdfAccepts(out));
    Ref<SX::PDF::IDocument> saved(open(out));
    QCOMPARE(saved->get_Pages()->get_Count(), unsigned(pages));
#endif
}

void TestSave::imageFiltersMuPdfCannotRecompress_data()
{
    QTest::addColumn<bool>("mended");   // else the first write fails and a plainer one follows
    QTest::newRow("parameters mended before the write") << true;
#ifdef PDFCORE_TEST_HOOKS
    // Needs the hooks, because the row switches off the mending that would otherwise keep the
    // first write from failing.
    QTest::newRow("written again without recompression") << false;
#endif
}

// A hex-encoded JPEG with an empty /DecodeParms: MuPDF's recompression fails on it half way.
void TestSave::imageFiltersMuPdfCannotRecompress()
{
    QFETCH(bool, mended);
    QImage blue(16, 16, QImage::Format_RGB32);
    blue.fill(qRgb(0, 0, 255));
    QBuffer jpeg;
    jpeg.open(QIODevice::WriteOnly);
    if (!blue.save(&jpeg, "JPG"))
        QSKIP("no JPEG writer in this Qt");
    // The image fills the unit square, and the matrix scales it to the whole page of 100 by 100,
    // so any point in the middle is blue. The ">" after the hex digits marks the end of the data
    // for ASCIIHexDecode.
    const QByteArray bytes = PdfBuild::pageWith("0 0 100 100", QByteArray(), "q 100 0 0 100 0 0 cm /Im0 Do Q", [&](PdfBuild::Builder& b) {
        return "/XObject << /Im0 " +
               PdfBuild::ref(b.addStream(" /Type /XObject /Subtype /Image /Width 16 /Height 16 /ColorSpace /DeviceRGB "
                                         "/BitsPerComponent 8 /Filter [/ASCIIHexDecode /DCTDecode] /DecodeParms [ ]",
                                         jpeg.data().toHex() + ">")) + " >>";
    });
    const QString path = m_dir.filePath(QStringLiteral("hexjpeg.pdf"));
    const QString out = m_dir.filePath(QStringLiteral("hexjpeg-out.pdf"));
    QVERIFY(PdfBuild::write(path, bytes));
    auto blueAt = [](SX::PDF::IDocument* doc) {
        Ref<SX::PDF::IPage> page(doc->get_Pages()->Item(0));
        Ref<SX::Graphics::IBitmapData> bmp(page->CopyToBitmap(rgb(255, 255, 255), scaleMatrix(page.get(), 1.0), 0, 0));
        // JPEG is lossy, so the colour is tested with limits and not for equality. The offset is
        // row 50 and column 50 with 4 bytes for each pixel.
        const unsigned char* p = bmp->get_Bits() + 50 * bmp->get_Stride() + 4 * 50;
        return p[0] < 40 && p[1] < 40 && p[2] > 200;
    };
    Ref<SX::PDF::IDocument> doc(open(path));
    // Shows that the image can be drawn before the save. Otherwise a failure later on could come
    // from the fixture.
    QVERIFY(blueAt(doc.get()));
    if (!mended)
        qputenv("PDFCORE_TEST_NO_PARMS_MEND", "1");
    const int thrown = thrownCode([&] { save(doc.get(), out); });
    // Cleared in both rows, before the first check can return.
    qunsetenv("PDFCORE_TEST_NO_PARMS_MEND");
    QCOMPARE(thrown, -1);
    QVERIFY(qpdfAccepts(out));
    if (haveTool(QStringLiteral("mutool"))) {
        const QString png = m_dir.filePath(QStringLiteral("hexjpeg.png"));
        int rc = -1;
        // A second program draws the saved file, so an error shared by the engine's writing and
        // reading would still show. At mutool's default of 72 dpi one unit is one pixel, so 50, 50
        // is again the middle.
        run(QStringLiteral("mutool"), {QStringLiteral("draw"), QStringLiteral("-q"), QStringLiteral("-o"), png, out,
                                       QStringLiteral("1")}, &rc);
        QCOMPARE(rc, 0);
        const QRgb middle = QImage(png).pixel(50, 50);
        QVERIFY2(qBlue(middle) > 200 && qRed(middle) < 40, "the image is lost in the written file");
    }
    // Neither the document nor the copy lost the image.
    QVERIFY(blueAt(doc.get()));
    Ref<SX::PDF::IDocument> saved(open(out));
    QVERIFY(blueAt(saved.get()));
}

void TestSave::fileRewrittenInPlaceWhileOpen_data()
{
    QTest::addColumn<QByteArray>("other");
    QTest::addColumn<QByteArray>("otherOnly"); // bytes only the other program wrote
    QTest::newRow("another file, fewer pages") << textDocument("Other", 1) << QByteArray("Other page");
    QTest::newRow("another file, more pages") << textDocument("Other", 12) << QByteArray("Other page");
    // Here the original bytes stay in front and only the new ones follow, so the file remains
    // valid and merely gains a revision that the open document must not notice.
    QTest::newRow("an update appended") << withUpdate(textDocument("Original", 3)) << QByteArray("added later");
    // An empty otherOnly means there are no foreign bytes to look for, and the check further down
    // is passed over.
    QTest::newRow("emptied") << QByteArray() << QByteArray();
}

// Another program writes the open file anew in place: the document keeps what it was opened
// from, page 1 already read and the pages not yet read alike, and both saves write that with the
// edit. Opening leaves nothing in the folder; the private copy is the user's only and goes with
// the document.
void TestSave::fileRewrittenInPlaceWhileOpen()
{
    QFETCH(QByteArray, other);
    QFETCH(QByteArray, otherOnly);
    const QString folder = m_dir.filePath(QStringLiteral("rewritten"));
    QVERIFY(QDir().mkpath(folder));
    const QString path = folder + QStringLiteral("/shared.pdf");
    const QString savedAs = m_dir.filePath(QStringLiteral("rewritten-saved-as.pdf"));
    const QByteArray original = textDocument("Original", 3);
    // Written anew for each row, because the row before ended by saving over this path.
    QVERIFY(PdfBuild::write(path, original));
    const QString pristine = m_dir.filePath(QStringLiteral("pristine.pdf"));
    QVERIFY(PdfBuild::write(pristine, original));
    // Taken before the document is opened, so a copy left under any name in this folder would make
    // the lists differ.
    const QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    struct stat before = {};
    QCOMPARE(stat(QFile::encodeName(path).constData(), &before), 0);
    {
        Ref<SX::PDF::IDocument> doc(open(path));
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), names);
        QCOMPARE(readFile(path), original);
        // The test's folder lies in the temporary folder, where a copy goes that the file's
        // folder cannot take.
        QCOMPARE(unnamedFilesIn(QDir::tempPath()), QList<int>({0600}));
        // Page 1 is drawn before the file changes. Pages 2 and 3 are first drawn after it, so they
        // show where the document takes its bytes from at that moment.
        Ref<SX::PDF::IPage> first(doc->get_Pages()->Item(0));
        const QByteArray shown = pixels(first.get());

        QVERIFY(rewriteInPlace(path, other));
        struct stat after = {};
        QCOMPARE(stat(QFile::encodeName(path).constData(), &after), 0);
        // The same inode proves that the file was overwritten and not replaced. With a new inode
        // the old bytes would survive for any open descriptor, and the test would prove nothing.
        QCOMPARE(after.st_ino, before.st_ino);

        QCOMPARE(doc->get_Pages()->get_Count(), 3u);
        QVERIFY(pixels(first.get()) == shown);
        // A second file with the same original bytes supplies the expected picture for the pages
        // that were not drawn before the rewrite.
        Ref<SX::PDF::IDocument> reference(open(pristine));
        for (unsigned i = 1; i < 3; ++i)
            QVERIFY(pixels(Ref<SX::PDF::IPage>(doc->get_Pages()->Item(i)).get()) ==
                    pixels(Ref<SX::PDF::IPage>(reference->get_Pages()->Item(i)).get()));

        // Index 3 is the end of the three pages, so the originals keep their places and the new
        // blank page comes fourth.
        doc->get_Pages()->Insert(3)->Release();
        doc->get_Properties()->SetNamedProperty(L"Title", L"kept");
        save(doc.get(), savedAs);
        save(doc.get(), path);
        QVERIFY(pixels(first.get()) == shown);
    }
    for (const QString& saved : {savedAs, path}) {
        QVERIFY2(qpdfAccepts(saved), qPrintable(saved));
        QVERIFY(otherOnly.isEmpty() || !readFile(saved).contains(otherOnly));
        // Only the first three texts are compared, as the fourth page is the inserted blank one.
        if (haveTool(QStringLiteral("pdftotext")))
            QCOMPARE(PdfTools::pageTexts(saved).mid(0, 3),
                     QStringList({QStringLiteral("Original page 1"), QStringLiteral("Original page 2"),
                                  QStringLiteral("Original page 3")}));
        Ref<SX::PDF::IDocument> reopened(open(saved));
        QCOMPARE(reopened->get_Pages()->get_Count(), 4u);
        QCOMPARE(text(reopened->get_Properties()->GetNamedProperty(L"Title")), QStringLiteral("kept"));
    }
    // The documents of this test are gone by now, and the unnamed copies must have been closed
    // with them. A remaining entry would mean a leaked descriptor.
    QCOMPARE(unnamedFilesIn(QDir::tempPath()), QList<int>());
}

// No room for a private copy anywhere (a full disk): the document reads the file itself, says
// so in the log, and saves as ever.
void TestSave::openWithoutRoomForACopy()
{
#ifndef PDFCORE_TEST_HOOKS
    QSKIP("needs the engine's test hooks");
#else
    const QString path = m_dir.filePath(QStringLiteral("nocopy.pdf"));
    const QString out = m_dir.filePath(QStringLiteral("nocopy-saved.pdf"));
    QVERIFY(PdfBuild::write(path, textDocument("Original", 2)));
    // 28 is ENOSPC, the error of a full disk. The variable is needed only while the file is opened
    // and is cleared before any check.
    qputenv("PDFCORE_TEST_COPY_FAIL", "28");
    Ref<SX::PDF::IDocument> doc(open(path));
    qunsetenv("PDFCORE_TEST_COPY_FAIL");
    QVERIFY(readFile(m_dir.filePath(QStringLiteral("sx.log"))).contains("no private copy of " + QFile::encodeName(path)));
    QCOMPARE(doc->get_Pages()->get_Count(), 2u);
    doc->get_Properties()->SetNamedProperty(L"Title", L"saved");
    save(doc.get(), out);
    QVERIFY(qpdfAccepts(out));
    Ref<SX::PDF::IDocument> saved(open(out));
    QCOMPARE(saved->get_Pages()->get_Count(), 2u);
    QCOMPARE(text(saved->get_Properties()->GetNamedProperty(L"Title")), QStringLiteral("saved"));
#endif
}

void TestSave::wholeWritesPackObjects_data()
{
    QTest::addColumn<bool>("streams"); // the file comes with object streams
    // The key length is 0 where the algorithm is -1, as it is not used then.
    QTest::addColumn<int>("algorithm"); // -1: not protected
    QTest::addColumn<int>("keyLength");
    QTest::addColumn<bool>("linear");
    QTest::addColumn<bool>("packed");
    QTest::newRow("page removed") << true << -1 << 0 << false << true;
    QTest::newRow("protected, AES 128") << true << int(SX::encryption_algorithm_aes) << 128 << false << true;
    QTest::newRow("protected, AES 256") << true << int(SX::encryption_algorithm_aes) << 256 << false << true;
    QTest::newRow("protected, RC4 128") << true << int(SX::encryption_algorithm_rc4) << 128 << false << true;
    QTest::newRow("linearised") << true << -1 << 0 << true << false;
    QTest::newRow("a file without object streams") << false << -1 << 0 << false << false;
}

// A whole write (a page removed) of a file that came with object streams stays about its size: its
// plain objects go into object streams again, encrypted with the file's key when it is protected.
// Linearised files, and files that came without object streams, are written as MuPDF writes them.
void TestSave::wholeWritesPackObjects()
{
    QFETCH(bool, streams);
    QFETCH(int, algorithm);
    QFETCH(int, keyLength);
    QFETCH(bool, linear);
    QFETCH(bool, packed);
    const bool protect = algorithm >= 0;
    if (!haveTool(QStringLiteral("qpdf")) || !haveTool(QStringLiteral("mutool")))
        QSKIP("needs qpdf and mutool");
    // Turns the row's name into a part of a file name by replacing each run of other characters
    // with a dash: "protected, AES 128" becomes "protected-AES-128". Rows then do not overwrite
    // each other's files.
    const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(QRegularExpression(QStringLiteral("\\W+")), QStringLiteral("-"));
    const QString plain = m_dir.filePath(tag + QStringLiteral("-plain.pdf"));
    const QString source = m_dir.filePath(tag + QStringLiteral("-streams.pdf"));
    const QString out = m_dir.filePath(tag + QStringLiteral("-saved.pdf"));
    QVERIFY(PdfBuild::write(plain, annotatedDocument(60)));
    int code = -1;
    // qpdf makes the source, with or without object streams. The engine's own output is not used
    // as the input, so the test does not depend on the packing that it checks.
    run(QStringLiteral("qpdf"), {streams ? QStringLiteral("--object-streams=generate") : QStringLiteral("--object-streams=disable"), plain, source}, &code);
    QCOMPARE(code, 0);
    {
        Ref<SX::PDF::IDocument> doc(open(source));
        // A removed page makes the save write the file whole instead of appending to it, as long
        // as the write is not marked as intermediate.
        doc->get_Pages()->Remove(3);
        if (protect) {
            SX::PDF::IDocSecurity* security = doc->get_Properties()->get_Security();
            security->ChangeSecurity(SX::doc_security_password);
            SX::PDF::IPasswordSecurity* handler = security->get_PasswordSecurity();
            handler->set_Algorithm(algorithm);
            handler->set_KeyLength(keyLength);
            QVERIFY(handler->SetUserPassword(L"user"));
            QVERIFY(handler->SetOwnerPassword(L"owner"));
        }
        // Parentheses delimit strings in PDF, so this title also tests that strings are written
        // correctly when their objects are packed.
        doc->get_Properties()->SetNamedProperty(L"Title", L"Packed (title)");
        doc->get_Properties()->get_SaveOptions()->set_Linearized(linear);
        save(doc.get(), out);
    }
    const QStringList password = protect ? QStringList{QStringLiteral("--password=user")} : QStringList();
    const QByteArray check = run(QStringLiteral("qpdf"), password + QStringList{QStringLiteral("--check"), out}, &code);
    // MuPDF's linearised files draw qpdf warnings (exit code 3), whoever writes them.
    QVERIFY2(code == 0 || (linear && code == 3), check.constData());
    // 60 pages less the removed one.
    QCOMPARE(run(QStringLiteral("qpdf"), password + QStringList{QStringLiteral("--show-npages"), out}).trimmed(), QByteArray("59"));
    const QByteArray bytes = readFile(out);
    QCOMPARE(bytes.contains("/ObjStm"), packed);
    // A protected file adds its key's dictionary and, for AES, 16 to 32 bytes to every stream.
    if (packed)
        QVERIFY2(bytes.size() <= QFileInfo(source).size() * (protect ? 125 : 105) / 100,
                 qPrintable(QStringLiteral("%1 bytes from %2").arg(bytes.size()).arg(QFileInfo(source).size())));
    // Strings in the object streams and streams outside them decrypt with the file's key.
    const QByteArray info = run(QStringLiteral("pdfinfo"), (protect ? QStringList{QStringLiteral("-upw"), QStringLiteral("user")} : QStringList()) + QStringList{out});
    QVERIFY2(info.contains("Packed (title)"), info.constData());
    if (protect)
        QVERIFY(run(QStringLiteral("qpdf"), {QStringLiteral("--show-encryption"), QStringLiteral("--password=user"), out}).contains("R = "));
    // The fourth page (three squares) is the third now; mutool draws every page.
    run(QStringLiteral("mutool"), {QStringLiteral("draw"), QStringLiteral("-o"), QStringLiteral("/dev/null"),
                                   QStringLiteral("-p"), protect ? QStringLiteral("user") : QString(), out}, &code);
    QCOMPARE(code, 0);
    Ref<SX::PDF::IDocument> saved(open(out));
    // The reopened file must accept the password before its annotations are read.
    if (protect)
        QVERIFY(saved->get_Properties()->get_Security()->get_PasswordSecurity()->SetUserPassword(L"user"));
    // Remove(3) took the page at index 3, so the old page 4 stands there now. It has 4 % 3 + 1 = 2
    // squares, while the removed one had 1.
    QCOMPARE(annotsOn(saved.get(), 3), 2);
    QVERIFY(leftovers(m_dir.path()).isEmpty());
}

// Defines main with a QCoreApplication, so the tests run without a display. It needs only the
// class declaration, which is why slots may still be defined below it.
QTEST_GUILESS_MAIN(TestSave)
void TestSave::intermediateWrites_data()
{
    QTest::addColumn<bool>("intermediate");
    QTest::addColumn<bool>("protect");
    QTest::addColumn<bool>("update"); // the file written is the opened one's bytes and an update
    QTest::newRow("a page removed") << false << false << false;
    QTest::newRow("a page removed, intermediate") << true << false << true;
    // Protection wins over the intermediate option. Encryption covers the whole file, so the plain
    // bytes of the opened one cannot stay in front of a protected update.
    QTest::newRow("a page removed, intermediate, protected") << true << true << false;
}

// A write the caller rewrites whole right after may append to the opened file's bytes even when a
// page was removed; any other write with a removal is whole, and a protected one always.
void TestSave::intermediateWrites()
{
    QFETCH(bool, intermediate);
    QFETCH(bool, protect);
    QFETCH(bool, update);
    const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(QRegularExpression(QStringLiteral("\\W+")), QStringLiteral("-"));
    const QString source = m_dir.filePath(tag + QStringLiteral("-source.pdf"));
    const QString out = m_dir.filePath(tag + QStringLiteral("-out.pdf"));
    QVERIFY(PdfBuild::write(source, annotatedDocument(4)));
    // Kept for the prefix comparison at the end, which decides between an appended and a whole
    // write.
    const QByteArray original = readFile(source);
    Ref<SX::PDF::IDocument> doc(open(source));
    doc->get_Pages()->Remove(1);
    if (protect) {
        SX::PDF::IDocSecurity* security = doc->get_Properties()->get_Security();
        security->ChangeSecurity(SX::doc_security_password);
        // Only an owner password is set. A file without a user password can be opened by anyone,
        // which is why the reopening below supplies none.
        QVERIFY(security->get_PasswordSecurity()->SetOwnerPassword(L"owner"));
    }
    SX::PDF::ISaveOptions* options = doc->get_Properties()->get_SaveOptions();
    // The option is off by default, so a caller has to ask for the shortcut.
    QVERIFY(!options->get_Intermediate());
    options->set_Intermediate(intermediate);
    QCOMPARE(options->get_Intermediate(), intermediate);
    save(doc.get(), out);
    const QByteArray written = readFile(out);
    // An incremental update leaves the old bytes untouched and adds to them, so the output starts
    // with the whole original. A file written anew does not.
    QCOMPARE(written.startsWith(original), update);
    Ref<SX::PDF::IDocument> saved(open(out));
    QCOMPARE(saved->get_Pages()->get_Count(), 3u);
}

// The version another program reads from the file: qpdf's (the header's) and poppler's (the
// catalog's /Version when it is higher).
QString toolVersions(const QString& path)
{
    // The result has the form "1.7 2.0", and callers take it apart at the space. A tool whose
    // output does not match leaves its part empty.
    static const QRegularExpression qpdf(QStringLiteral("PDF Version: (\\S+)"));
    static const QRegularExpression poppler(QStringLiteral("PDF version:\\s+(\\S+)"));
    return qpdf.match(QString::fromUtf8(run(QStringLiteral("qpdf"), {QStringLiteral("--check"), path}))).captured(1) +
           QLatin1Char(' ') +
           poppler.match(QString::fromUtf8(run(QStringLiteral("pdfinfo"), {path}))).captured(1);
}

void TestSave::versionKept_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("versions"); // qpdf's, then poppler's
    QTest::addColumn<bool>("appended");    // a save appends the changes to the file's bytes
    // Builds one page with a chosen header and, if given, further catalog entries. The header is
    // passed complete with its line break, so rows can add lines after it.
    const auto built = [](const QByteArray& header, const QByteArray& catalogExtra = QByteArray()) {
        return PdfBuild::document({simplePage()}, QByteArray(), catalogExtra, header);
    };
    QTest::newRow("1.4") << built("%PDF-1.4\n") << "1.4 1.4" << true;
    QTest::newRow("1.7") << built("%PDF-1.7\n") << "1.7 1.7" << true;
    QTest::newRow("2.0") << built("%PDF-2.0\n") << "2.0 2.0" << true;
    QTest::newRow("2.0, junk after the header") << built("%PDF-2.0\n%\xE2\xE3\xCF\xD3\ngarbage line\n") << "2.0 2.0"
                                                << true;
    // Offsets count from the header, as readers take them for a file that starts later; MuPDF
    // rebuilds the cross-reference table of such a file, which is then always written whole.
    QTest::newRow("2.0, bytes before the header") << QByteArray("Content-Type: application/pdf\r\n\r\n") + built("%PDF-2.0\n")
                                                  << "2.0 2.0" << false;
    // The two tools disagree here on purpose: the first reads the header and the second the higher
    // catalog entry. In the next row the catalog is the lower one, so both report the header.
    QTest::newRow("catalog 2.0, header 1.7") << built("%PDF-1.7\n", "/Version /2.0") << "1.7 2.0" << true;
    QTest::newRow("header 2.0, catalog 1.4") << built("%PDF-2.0\n", "/Version /1.4") << "2.0 2.0" << true;
}

// A save keeps the file's version, whether it appends the changes or writes the file whole: the
// higher of header and catalog /Version stays; a whole write may raise the header to the catalog's.
void TestSave::versionKept()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, versions);
    QFETCH(bool, appended);
    if (!haveTool(QStringLiteral("qpdf")) || !haveTool(QStringLiteral("pdfinfo")))
        QSKIP("needs qpdf and pdfinfo");
    const QString source = m_dir.filePath(QStringLiteral("version.pdf"));
    QVERIFY(PdfBuild::write(source, file));
    // Checks the fixture itself first. The comparison after the save then measures what the save
    // did and not a wrong expectation about the tools.
    QCOMPARE(toolVersions(source), versions);
    // The first pass saves normally. With the test hooks a second pass forces a whole write of the
    // same source.
    QList<bool> writes = {false};
#ifdef PDFCORE_TEST_HOOKS
    writes << true;
#endif
    for (const bool whole : writes) {
        if (whole)
            qputenv("PDFCORE_TEST_SAVE_WHOLE", "1");
        // Runs at the end of each pass and on an early return. In the pass that never set the
        // variable, clearing it has no effect.
        struct Unset {
            ~Unset() { qunsetenv("PDFCORE_TEST_SAVE_WHOLE"); }
        } unset;
        Ref<SX::PDF::IDocument> doc(open(source));
        // The engine must report the same version as poppler, the higher of header and catalog, so
        // the second part is compared.
        QCOMPARE(text(doc->get_Properties()->get_FormatVersion()), versions.section(QLatin1Char(' '), 1));
        doc->get_Properties()->SetNamedProperty(L"Title", L"edited");
        const QString out = m_dir.filePath(whole ? QStringLiteral("version-whole.pdf") : QStringLiteral("version-update.pdf"));
        save(doc.get(), out);
        // Row "1.4" expects the original bytes in front in the normal pass but not in the whole
        // one. The row with bytes before the header expects them in neither.
        QCOMPARE(readFile(out).startsWith(file), appended && !whole);
        QVERIFY(qpdfAccepts(out));
        const QString written = toolVersions(out);
        QCOMPARE(written.section(QLatin1Char(' '), 1), versions.section(QLatin1Char(' '), 1));
        const QString header = written.section(QLatin1Char(' '), 0, 0);
        // The header may end up anywhere from its old value to the effective version: for "1.7
        // 2.0" both 1.7 and 2.0 pass, for "2.0 2.0" only 2.0. Comparing as strings works because
        // each part of the version is a single digit.
        QVERIFY2(header >= versions.section(QLatin1Char(' '), 0, 0) && header <= versions.section(QLatin1Char(' '), 1),
                 qPrintable(written));
    }
}

#include "tst_save.moc"
