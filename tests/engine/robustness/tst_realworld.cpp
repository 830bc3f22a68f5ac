/*
 * Round-trip tests that build small PDF files in memory, damage or encrypt them, open them through
 * the engine, save a copy and compare it with the source. The helpers return whole files as bytes;
 * savesAsTheOriginal_data combines them into rows, and savesAsTheOriginal takes each row through
 * open, draw, save, reopen and a check by qpdf. Two more tests make a save throw and look at what
 * is left on disk. Where edits are chained, stringsInTheClear comes before wrongStartxref, because
 * the first ends by writing a fresh, correct startxref.
 */
#include "../enginetest.h"
#include "../../support/pdfbuild.h"

#include <QMap>
#include <QRegularExpression>
#include <QTemporaryDir>

using namespace EngineTest;

namespace {

// Pasted unescaped into PDF literal strings, so it must hold no unbalanced parentheses or
// backslashes.
const QByteArray kTitle = "secret title";
// A red and a blue rectangle plus a line of text, all inside the 200 by 100 MediaBox used below,
// so a page that was decoded properly can't come out all white.
const QByteArray kContent = "1 0 0 rg 10 10 50 30 re f 0 0 1 rg 120 40 40 40 re f BT /F1 12 Tf 10 60 Td (kept) Tj ET";

QByteArray plain()
{
    PdfBuild::Page p;
    p.content = kContent;
    return PdfBuild::document({p, p}, "<< /Title (" + kTitle + ") >>");
}

// Two pages whose first content stream gives its /Length as lengthOf(stream number, builder).
template <class F>
QByteArray withLength(F lengthOf)
{
    // The catalog and the page tree are reserved before they have a body, because other objects
    // must name their numbers first.
    PdfBuild::Builder b;
    const int catalog = b.reserve();
    const int tree = b.reserve();
    const int font = b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    const int content = b.reserve();
    // The stream object is written by hand so that /Length is exactly what lengthOf returned. The
    // true length stands nowhere in the file. lengthOf may add objects of its own to the builder
    // while this body is being put together.
    b.set(content, "<< /Length " + lengthOf(content, b) + " >>\nstream\n" + kContent + "\nendstream");
    QByteArray kids;
    for (int i = 0; i < 2; ++i)
        kids += PdfBuild::ref(b.add("<< /Type /Page /Parent " + PdfBuild::ref(tree) + " /MediaBox [0 0 200 100] /Contents " +
                                    PdfBuild::ref(content) + " /Resources << /Font << /F1 " + PdfBuild::ref(font) +
                                    " >> >> >>")) + " ";
    b.set(tree, "<< /Type /Pages /Kids [" + kids + "] /Count 2 >>");
    b.set(catalog, "<< /Type /Catalog /Pages " + PdfBuild::ref(tree) + " >>");
    b.setTrailerExtra("/Info " + PdfBuild::ref(b.add("<< /Title (" + kTitle + ") >>")) + " ");
    return b.build(catalog);
}

// Every byte, NUL included.
QString latin1(const QByteArray& bytes)
{
    // Latin-1 maps each byte to one character, so positions in the string equal byte offsets in
    // the file; withNewXref relies on this.
    return QString::fromLatin1(bytes.constData(), bytes.size());
}

// The cross-reference table of a file with a classic table computed anew, after edits that
// moved its objects.
QByteArray withNewXref(const QByteArray& bytes)
{
    // The leading newline keeps the search from matching the tail of "startxref"; the +1 then
    // leaves that newline in the body and makes the offset point at the "x".
    const int xref = bytes.lastIndexOf("\nxref\n") + 1;
    const int trailer = bytes.indexOf("trailer", xref);
    const QByteArray body = bytes.left(xref);
    QMap<int, int> offsets;
    QRegularExpressionMatchIterator it =
        QRegularExpression(QStringLiteral("(?m)^(\\d+) 0 obj")).globalMatch(latin1(body));
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        // A number defined twice keeps its last position, which is also the definition that counts
        // in a PDF with appended updates.
        offsets[m.captured(1).toInt()] = m.capturedStart();
    }
    // The map is sorted, so the last key is the highest object number. The size is one more, since
    // entry 0 heads the free list.
    const int size = offsets.isEmpty() ? 1 : offsets.lastKey() + 1;
    // Each entry must be exactly 20 bytes, which the space before the newline completes. An object
    // at offset 15 becomes "0000000015 00000 n " plus the newline; numbers with no object are
    // written as free.
    QByteArray table = "xref\n0 " + QByteArray::number(size) + "\n0000000000 65535 f \n";
    for (int i = 1; i < size; ++i)
        table += offsets.contains(i) ? QByteArray::number(offsets[i]).rightJustified(10, '0') + " 00000 n \n"
                                     : QByteArray("0000000000 65535 f \n");
    // The old trailer dictionary is kept as it is, with its /Root and any /Encrypt, and just the
    // startxref part is rewritten.
    QByteArray tail = bytes.mid(trailer);
    tail = tail.left(tail.indexOf("startxref")) + "startxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return body + table + tail;
}

// startxref pointing a few bytes past the table: MuPDF repairs the file on open.
QByteArray wrongStartxref(QByteArray bytes)
{
    // 10 is the length of "startxref" and its newline, so this is the first digit of the offset. A
    // value of 1234 becomes 1241. If the number gains a digit, no object moves, since it stands
    // behind them all.
    const int at = bytes.lastIndexOf("startxref\n") + 10;
    const int end = bytes.indexOf('\n', at);
    const QByteArray moved = QByteArray::number(bytes.mid(at, end - at).toInt() + 7);
    return bytes.replace(at, end - at, moved);
}

// Strings in the clear under encrypted streams: /StrF /Identity and the title written plain.
QByteArray stringsInTheClear(QByteArray bytes)
{
    // The edits work on dictionary text, which stays readable in an encrypted file as long as
    // objects aren't packed into object streams. Both replacements can change the length, hence
    // the new table at the end.
    QString text = latin1(bytes);
    text.replace(QRegularExpression(QStringLiteral("/StrF\\s*/\\w+")), QStringLiteral("/StrF /Identity"));
    text.replace(QRegularExpression(QStringLiteral("/Title\\s*<[0-9a-fA-F]+>")),
                 QStringLiteral("/Title (") + QString::fromLatin1(kTitle) + QStringLiteral(")"));
    return withNewXref(text.toLatin1());
}

QByteArray readFile(const QString& path)
{
    // A file that can't be opened gives the same empty result as an empty file.
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList leftovers(const QString& folder)
{
    // Hidden files are included so that a temporary file with a leading dot is found too.
    return QDir(folder).entryList({QStringLiteral("*.sx-*")}, QDir::Files | QDir::Hidden);
}

bool blank(const QByteArray& bits)
{
    // The cast matters where char is signed: a white byte would then read as -1 and never equal
    // 255. An empty array counts as blank, so a failed drawing doesn't pass for a drawn page.
    for (char b : bits)
        if (uchar(b) != 255)
            return false;
    return true;
}

// Opens path, unlocked with password when it is not empty.
SX::PDF::IDocument* unlocked(const QString& path, const QString& password)
{
    // The caller owns the returned reference and wraps it in a Ref; when the password is refused,
    // the document is released here and null is returned.
    SX::PDF::IDocument* doc = open(path);
    if (!password.isEmpty() &&
        !doc->get_Properties()->get_Security()->get_PasswordSecurity()->SetUserPassword(wide(password).c_str())) {
        doc->Release();
        return nullptr;
    }
    return doc;
}

int qpdfCheck(const QString& path, const QString& password, QByteArray* out)
{
    // qpdf exits with 0 just when it has neither errors nor warnings, so callers comparing with 0
    // reject mere warnings as well.
    int code = -1;
    *out = run(QStringLiteral("qpdf"), {QStringLiteral("--check"), QStringLiteral("--password=") + password, path}, &code);
    return code;
}

} // namespace

// Damaged and protected files as they come from the world: each opens, shows its pages, and
// saves to a copy that opens with the same password and draws the same; a write that would
// lose the protection's content fails and leaves the target as it was.
class TestRealWorld : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void savesAsTheOriginal_data();
    void savesAsTheOriginal();
    void brokenWriteIsCaught();
    void graphsTooDeepAreRefused();

private:
    QByteArray encrypted(const QStringList& args);
    QTemporaryDir m_dir;
    // Numbers the files in m_dir, shared by encrypted() and savesAsTheOriginal so that names don't
    // clash between rows.
    int m_files = 0;
};

void TestRealWorld::initTestCase()
{
    QVERIFY(root());
    // A skip in initTestCase makes Qt Test skip the test functions of the class too.
    if (!haveTool(QStringLiteral("qpdf")))
        QSKIP("qpdf is not installed: encrypted fixtures cannot be made and copies cannot be checked");
}

// Encrypts plain() with user password "u" and owner password "o". args starts with the key length,
// followed by its options, as in "128 --use-aes=y"; the "--" added after them ends the encryption
// options. The result is empty when qpdf exits with anything but 0.
QByteArray TestRealWorld::encrypted(const QStringList& args)
{
    const QString in = m_dir.filePath(QStringLiteral("plain-%1.pdf").arg(++m_files));
    const QString out = m_dir.filePath(QStringLiteral("encrypted-%1.pdf").arg(m_files));
    if (!PdfBuild::write(in, plain()))
        return QByteArray();
    // Without object streams qpdf writes a classic table and plain object text, which withNewXref
    // and stringsInTheClear need. The weak-crypto switch lets it write the RC4 schemes.
    QStringList all = {QStringLiteral("--allow-weak-crypto"), QStringLiteral("--object-streams=disable"),
                       QStringLiteral("--encrypt"), QStringLiteral("u"), QStringLiteral("o")};
    all += args;
    all += {QStringLiteral("--"), in, out};
    int rc = -1;
    run(QStringLiteral("qpdf"), all, &rc);
    return rc == 0 ? readFile(out) : QByteArray();
}

void TestRealWorld::savesAsTheOriginal_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("isProtected");
    if (!haveTool(QStringLiteral("qpdf")))
        return;
    QTest::newRow("length refers to its own stream")
        << withLength([](int self, PdfBuild::Builder&) { return PdfBuild::ref(self); }) << QString() << false;
    QTest::newRow("length refers back to its stream through a reference")
        << withLength([](int self, PdfBuild::Builder& b) { return PdfBuild::ref(b.add(PdfBuild::ref(self))); })
        << QString() << false;
    QTest::newRow("length in a loop of references") << withLength([](int, PdfBuild::Builder& b) {
        // One number is reserved first so the second object can point at it; then a refers to the
        // second object and that one back to a, and no number is ever reached.
        const int a = b.reserve();
        b.set(a, PdfBuild::ref(b.add(PdfBuild::ref(a))));
        return PdfBuild::ref(a);
    }) << QString() << false;
    const struct {
        const char* name;
        QStringList args;
    } schemes[] = {{"rc4-40", {"40"}},
                   {"rc4-128", {"128", "--use-aes=n"}},
                   {"aes-128", {"128", "--use-aes=y"}},
                   {"aes-256", {"256"}}};
    for (const auto& s : schemes)
        QTest::addRow("%s, repaired on open", s.name) << wrongStartxref(encrypted(s.args)) << "u" << true;
    QTest::newRow("aes-128, strings in the clear")
        << stringsInTheClear(encrypted({"128", "--use-aes=y"})) << "u" << true;
    QTest::newRow("aes-256, strings in the clear, repaired on open")
        << wrongStartxref(stringsInTheClear(encrypted({"256"}))) << "u" << true;
    PdfBuild::Page p;
    p.content = kContent;
    QByteArray dangling = PdfBuild::document({p, p}, "<< /Title (" + kTitle + ") >>");
    // A reference to a missing object counts as null in PDF, so the file is expected to open as
    // unprotected, with its title readable.
    QTest::newRow("encrypt refers to a missing object")
        << dangling.replace("/Root 1 0 R", "/Root 1 0 R /Encrypt 99 0 R") << QString() << false;
}

void TestRealWorld::savesAsTheOriginal()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, password);
    QFETCH(bool, isProtected);
    QVERIFY(!bytes.isEmpty());
    const QString path = m_dir.filePath(QStringLiteral("in-%1.pdf").arg(++m_files));
    const QString out = m_dir.filePath(QStringLiteral("out-%1.pdf").arg(m_files));
    QVERIFY(PdfBuild::write(path, bytes));

    Ref<SX::PDF::IDocument> doc(unlocked(path, password));
    QVERIFY(doc);
    SX::PDF::IDocSecurity* security = doc->get_Properties()->get_Security();
    QCOMPARE(security->get_Type(), int(isProtected ? SX::doc_security_password : SX::doc_security_none));
    const unsigned count = doc->get_Pages()->get_Count();
    QCOMPARE(count, 2u);
    Ref<SX::PDF::IPage> page(doc->get_Pages()->Item(0));
    const QByteArray before = pixels(page.get());
    // Two blank pages would compare equal, so the source must show something before the comparison
    // with the copy means anything.
    QVERIFY(!blank(before));
    QCOMPARE(text(doc->get_Properties()->GetNamedProperty(L"Title")), QString::fromLatin1(kTitle));
    const int saved = thrownCode([&] { save(doc.get(), out); });
    // thrownCode gives -1 when nothing was thrown.
    QCOMPARE(saved, -1);

    Ref<SX::PDF::IDocument> again(unlocked(out, password));
    QVERIFY2(again, "the copy does not open with the original's password");
    SX::PDF::IDocSecurity* copySecurity = again->get_Properties()->get_Security();
    QCOMPARE(copySecurity->get_Type(), security->get_Type());
    if (isProtected) {
        Ref<SX::PDF::IPasswordChecker> checker(copySecurity->get_PasswordSecurity()->CreatePasswordChecker());
        // The copy must not open without a password, and the owner password must have survived
        // although the document was opened with the user one.
        QVERIFY(!checker->Check(L"", SX::password_user));
        QVERIFY(checker->Check(L"o", SX::password_owner));
    }
    QCOMPARE(again->get_Pages()->get_Count(), count);
    Ref<SX::PDF::IPage> copyPage(again->get_Pages()->Item(0));
    QVERIFY(pixels(copyPage.get()) == before);
    QCOMPARE(text(again->get_Properties()->GetNamedProperty(L"Title")), QString::fromLatin1(kTitle));

    QByteArray report;
    const int checked = qpdfCheck(out, password, &report);
    QVERIFY2(checked == 0, report.constData());
    QCOMPARE(report.contains("File is not encrypted"), !isProtected);
}

void TestRealWorld::brokenWriteIsCaught()
{
#ifndef PDFCORE_TEST_HOOKS
    QSKIP("the engine is built without its test hooks");
#endif
    const QString path = m_dir.filePath(QStringLiteral("net.pdf"));
    const QString folder = m_dir.filePath(QStringLiteral("net"));
    const QString target = folder + QStringLiteral("/target.pdf");
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(PdfBuild::write(path, encrypted({"128", "--use-aes=y"})));
    // Known content in the target shows later whether the failed save touched it.
    QVERIFY(PdfBuild::write(target, "the old content"));
    Ref<SX::PDF::IDocument> doc(unlocked(path, QStringLiteral("u")));
    QVERIFY(doc);
    qputenv("PDFCORE_TEST_SAVE_DAMAGE", "1");
    const int thrown = thrownCode([&] { save(doc.get(), target); });
    // Cleared before the checks, because a failing QCOMPARE returns at once and would leave the
    // variable set for the saves that follow.
    qunsetenv("PDFCORE_TEST_SAVE_DAMAGE");
    QCOMPARE(thrown, int(SX::SxErrorDocSecurity));
    QCOMPARE(readFile(target), QByteArray("the old content"));
    QCOMPARE(leftovers(folder), QStringList());
    // The document is unharmed: the next save works and keeps the protection.
    QCOMPARE(thrownCode([&] { save(doc.get(), target); }), -1);
    Ref<SX::PDF::IDocument> saved(unlocked(target, QStringLiteral("u")));
    QVERIFY(saved);
    QCOMPARE(saved->get_Pages()->get_Count(), 2u);
}

void TestRealWorld::graphsTooDeepAreRefused()
{
    // A chain of references deeper than any stack takes for the writer's recursive walk.
    PdfBuild::Builder b;
    const int catalog = b.reserve();
    const int tree = b.reserve();
    const int content = b.addStream(QByteArray(), kContent);
    const int pageObj = b.add("<< /Type /Page /Parent " + PdfBuild::ref(tree) + " /MediaBox [0 0 200 100] /Contents " +
                              PdfBuild::ref(content) + " >>");
    b.set(tree, "<< /Type /Pages /Kids [" + PdfBuild::ref(pageObj) + "] /Count 1 >>");
    const int links = 200000;
    // The links rely on reserve() handing out consecutive numbers: link i is object first + i.
    // With 200000 links, the loop below ends by pointing first + 199998 at first + 199999, whose
    // empty dictionary closes the chain.
    const int first = b.reserve();
    for (int i = 1; i < links; ++i)
        b.reserve();
    for (int i = 0; i < links - 1; ++i)
        b.set(first + i, "<< /Next " + PdfBuild::ref(first + i + 1) + " >>");
    b.set(first + links - 1, "<< >>");
    // The chain hangs from the catalog so that a walk starting at the document's root reaches it.
    b.set(catalog, "<< /Type /Catalog /Pages " + PdfBuild::ref(tree) + " /Chain " + PdfBuild::ref(first) + " >>");
    const QString path = m_dir.filePath(QStringLiteral("deep.pdf"));
    const QString target = m_dir.filePath(QStringLiteral("deep-out.pdf"));
    QVERIFY(PdfBuild::write(path, b.build(catalog)));
    Ref<SX::PDF::IDocument> doc(open(path));
    QCOMPARE(thrownCode([&] { save(doc.get(), target); }), int(SX::SxErrorNonConform));
    QVERIFY(!QFile::exists(target));
    // This looks at the folder shared with savesAsTheOriginal, so a temporary file left by one of
    // its saves would fail here too.
    QCOMPARE(leftovers(m_dir.path()), QStringList());
}

// Runs without a GUI application. The moc output is included because the Q_OBJECT class is defined
// in a source file, not a header.
QTEST_GUILESS_MAIN(TestRealWorld)
#include "tst_realworld.moc"
