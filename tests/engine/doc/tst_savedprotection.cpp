#include "../enginetest.h"
#include "../../support/pdfbuild.h"
#include "../../support/pdftools.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextCodec>

using namespace EngineTest;

namespace {

// Whether a tool run with these arguments exits 0.
bool succeeds(const QString& program, const QStringList& args)
{
    int code = -1;
    run(program, args, &code);
    return code == 0;
}

// qpdf's revision of the protection, opened with password; empty when qpdf refuses it.
QString qpdfRevision(const QString& path, const QString& password)
{
    const QString out = PdfTools::encryption(path, password);
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("(?m)^R = (\\d+)")).match(out);
    return m.captured(1);
}

// The free entries of the last classic cross-reference table: "num offset gen" each.
QStringList freeEntries(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = f.readAll();
    const int xref = bytes.lastIndexOf("\nxref\n");
    if (xref < 0)
        return {QStringLiteral("no table")};
    QStringList out;
    int num = 0;
    for (const QByteArray& line : bytes.mid(xref + 6, bytes.indexOf("trailer", xref) - xref - 6).split('\n')) {
        const QList<QByteArray> cols = line.simplified().split(' ');
        if (cols.size() == 2) {
            num = cols.at(0).toInt();
            continue;
        }
        if (cols.size() == 3 && cols.at(2) == "f")
            out << QStringLiteral("%1 %2 %3").arg(num).arg(cols.at(0).toLongLong()).arg(cols.at(1).toInt());
        if (cols.size() == 3)
            ++num;
    }
    return out;
}

// A page tree of count pages reading "page 1", "page 2", ...; its number.
int addPages(PdfBuild::Builder& b, int count)
{
    const int tree = b.reserve();
    const int font = b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    QByteArray kids;
    for (int i = 1; i <= count; ++i) {
        const int content = b.addStream(QByteArray(), "BT /F1 12 Tf 10 50 Td (page " + QByteArray::number(i) + ") Tj ET");
        kids += PdfBuild::ref(b.add("<< /Type /Page /Parent " + PdfBuild::ref(tree) + " /MediaBox [0 0 200 100] /Contents " +
                                    PdfBuild::ref(content) + " /Resources << /Font << /F1 " + PdfBuild::ref(font) + " >> >> >>")) +
                " ";
    }
    b.set(tree, "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(count) + " >>");
    return tree;
}

// Three pages, the document information first of all objects (object 1), as some writers put it.
QByteArray infoFirst()
{
    PdfBuild::Builder b;
    const int info = b.add("<< /Title (Quarterly report) /Author (Ann Example) >>");
    const int catalog = b.reserve();
    const int tree = addPages(b, 3);
    b.set(catalog, "<< /Type /Catalog /Pages " + PdfBuild::ref(tree) + " >>");
    b.setTrailerExtra("/Info " + PdfBuild::ref(info) + " ");
    return b.build(catalog);
}


// The XMP packet of withMetadata(): indexers find the title in it.
const QByteArray kXmp = "<?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?><x:xmpmeta xmlns:x=\"adobe:ns:meta/\">"
                        "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description rdf:about=\"\" "
                        "xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">"
                        "Harbour survey</rdf:li></rdf:Alt></dc:title></rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end=\"w\"?>";

// Two pages, a title and the XMP metadata of the catalog, uncompressed as producers write it.
QByteArray withMetadata()
{
    PdfBuild::Builder b;
    const int catalog = b.reserve();
    const int tree = addPages(b, 2);
    const int xmp = b.addStream(" /Type /Metadata /Subtype /XML", kXmp);
    b.set(catalog, "<< /Type /Catalog /Pages " + PdfBuild::ref(tree) + " /Metadata " + PdfBuild::ref(xmp) + " >>");
    b.setTrailerExtra("/Info " + PdfBuild::ref(b.add("<< /Title (Harbour survey) >>")) + " ");
    return b.build(catalog);
}

// An object as qpdf shows it, opened with password ("trailer" or a number); with its stream's
// decoded data instead of the dictionary when data.
QByteArray qpdfObject(const QString& path, const QString& password, const QString& object, bool data = false)
{
    QStringList args = {QStringLiteral("--password=") + password, QStringLiteral("--show-object=") + object};
    if (data)
        args << QStringLiteral("--filtered-stream-data");
    return run(QStringLiteral("qpdf"), args << path);
}

// The number of the indirect object that key of dict refers to; empty when none.
QString referred(const QByteArray& dict, const char* key)
{
    const QRegularExpression re(QStringLiteral("/%1 (\\d+) \\d+ R").arg(QLatin1String(key)));
    return re.match(QString::fromLatin1(dict)).captured(1);
}
} // namespace

// New passwords are kept as typed, for every reader, in any script; what a save that frees
// objects writes of its free entries.
class TestSavedProtection : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void newPasswords_data();
    void newPasswords();
    void schemeThatWouldLoseThePassword();
    void freedObjects_data();
    void freedObjects();
    void clearStringsKept_data();
    void clearStringsKept();
    void clearMetadataKept_data();
    void clearMetadataKept();
    void clearMetadataLinearised_data();
    void clearMetadataLinearised();

private:
    QTemporaryDir m_dir;
    QString m_plain;
    int m_files = 0;
};

void TestSavedProtection::initTestCase()
{
    QVERIFY(root());
    for (const char* tool : {"qpdf", "pdfinfo", "mutool"})
        if (!haveTool(QString::fromLatin1(tool)))
            QSKIP("qpdf, poppler's pdfinfo and mutool check the saved files");
    // Passwords reach the tools as UTF-8 whatever the locale.
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
    m_plain = m_dir.filePath(QStringLiteral("plain.pdf"));
    QVERIFY(PdfBuild::write(m_plain, infoFirst()));
}

void TestSavedProtection::newPasswords_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("owner");
    QTest::addColumn<QString>("revision"); // as qpdf reads it
    const QString cyrillic = QStringLiteral("пароль");
    QTest::newRow("ASCII") << "secret1" << "owner1" << "4";
    QTest::newRow("Latin-1") << QStringLiteral("pässwört") << "owner1" << "6";
    QTest::newRow("Cyrillic") << cyrillic << "owner1" << "6";
    QTest::newRow("CJK") << QStringLiteral("密码口令") << "owner1" << "6";
    QTest::newRow("emoji") << QStringLiteral("🔑key") << "owner1" << "6";
    QTest::newRow("Cyrillic owner") << "user1" << QStringLiteral("владелец") << "6";
    QTest::newRow("127 bytes, ASCII") << QString(127, QLatin1Char('a')) << "owner1" << "4";
    QTest::newRow("127 bytes, Cyrillic") << QString(63, QChar(0x0436)) + QLatin1Char('x') << "owner1" << "6";
}

// As the security dialog sets a protection: AES-128 asked, then the passwords. Each saved file
// needs its open password in qpdf, poppler and mutool, and opens with it here; the owner password
// gives every right.
void TestSavedProtection::newPasswords()
{
    QFETCH(QString, user);
    QFETCH(QString, owner);
    QFETCH(QString, revision);
    QCOMPARE(user.toUtf8().size() <= 127, true);
    const QString out = m_dir.filePath(QStringLiteral("protected-%1.pdf").arg(++m_files));
    {
        Ref<SX::PDF::IDocument> doc(open(m_plain));
        SX::PDF::IDocSecurity* security = doc->get_Properties()->get_Security();
        security->ChangeSecurity(SX::doc_security_password);
        SX::PDF::IPasswordSecurity* handler = security->get_PasswordSecurity();
        QVERIFY(handler);
        handler->set_Algorithm(SX::encryption_algorithm_aes);
        handler->set_KeyLength(128);
        QVERIFY(handler->SetUserPassword(wide(user).c_str()));
        QVERIFY(handler->SetOwnerPassword(wide(owner).c_str()));
        QCOMPARE(handler->get_KeyLength(), revision == QLatin1String("6") ? 256 : 128);
        save(doc.get(), out);
    }
    QVERIFY(succeeds(QStringLiteral("qpdf"), {QStringLiteral("--requires-password"), out}));
    QCOMPARE(qpdfRevision(out, user), revision);
    QVERIFY(PdfTools::qpdfChecks(out, user));
    QVERIFY(PdfTools::qpdfChecks(out, owner));
    QVERIFY(!PdfTools::qpdfChecks(out, QStringLiteral("wrong")));
    QVERIFY(!succeeds(QStringLiteral("pdfinfo"), {out}));
    // Poppler's tools take 32 bytes of a password from their command line.
    if (user.toUtf8().size() <= 32)
        QVERIFY(succeeds(QStringLiteral("pdfinfo"), {QStringLiteral("-upw"), user, out}));
    QVERIFY(succeeds(QStringLiteral("pdfinfo"), {QStringLiteral("-opw"), owner, out}));
    QVERIFY(!succeeds(QStringLiteral("mutool"), {QStringLiteral("info"), out}));
    QVERIFY(succeeds(QStringLiteral("mutool"), {QStringLiteral("info"), QStringLiteral("-p"), user, out}));
    if (user.toUtf8().size() <= 32)
        QCOMPARE(PdfTools::pageTexts(out, user), (QStringList{"page 1", "page 2", "page 3"}));

    Ref<SX::PDF::IDocument> doc(open(out));
    SX::PDF::IPasswordSecurity* handler = doc->get_Properties()->get_Security()->get_PasswordSecurity();
    QVERIFY(handler);
    QVERIFY(!handler->SetUserPassword(L""));
    QVERIFY(!handler->SetUserPassword(L"wrong"));
    QVERIFY(handler->SetUserPassword(wide(user).c_str()));
    QVERIFY(!handler->get_FullControl());
    QVERIFY(handler->SetOwnerPassword(wide(owner).c_str()));
    QVERIFY(handler->get_FullControl());
    Ref<SX::PDF::IPage> page(doc->get_Pages()->Item(2));
    QVERIFY(page);
}

// A password beyond ASCII holds the protection at AES-256: a scheme that would store it as
// something else is refused, and so is a password longer than such a protection holds.
void TestSavedProtection::schemeThatWouldLoseThePassword()
{
    Ref<SX::PDF::IDocument> doc(open(m_plain));
    SX::PDF::IDocSecurity* security = doc->get_Properties()->get_Security();
    security->ChangeSecurity(SX::doc_security_password);
    SX::PDF::IPasswordSecurity* handler = security->get_PasswordSecurity();
    QVERIFY(handler->SetUserPassword(L"plain"));
    QCOMPARE(handler->get_KeyLength(), 128);
    QVERIFY(handler->SetOwnerPassword(wide(QStringLiteral("владелец")).c_str()));
    QCOMPARE(handler->get_Algorithm(), int(SX::encryption_algorithm_aes));
    QCOMPARE(handler->get_KeyLength(), 256);
    QCOMPARE(text(security->get_HandlerFormat()), QStringLiteral("V=5 R=6 AESV3"));
    QCOMPARE(thrownCode([&] { handler->set_KeyLength(128); }), int(SX::SxErrorDocSecurity));
    QCOMPARE(thrownCode([&] { handler->set_Algorithm(SX::encryption_algorithm_rc4); }), int(SX::SxErrorDocSecurity));
    QCOMPARE(handler->get_KeyLength(), 256);
    // 128 bytes: one more than a protection holds; the password set before stays.
    QCOMPARE(thrownCode([&] { handler->SetUserPassword(wide(QString(64, QChar(0x0436))).c_str()); }),
             int(SX::SxErrorDocSecurity));
    // ASCII passwords again: the scheme may be chosen freely.
    QVERIFY(handler->SetOwnerPassword(L"owner"));
    handler->set_KeyLength(128);
    QCOMPARE(handler->get_KeyLength(), 128);
    const QString out = m_dir.filePath(QStringLiteral("ascii-again.pdf"));
    save(doc.get(), out);
    QCOMPARE(qpdfRevision(out, QStringLiteral("plain")), QStringLiteral("4"));
}

void TestSavedProtection::freedObjects_data()
{
    QTest::addColumn<QString>("change"); // "delete a page" or "remove the password"
    QTest::newRow("delete a page") << "delete a page";
    QTest::newRow("remove the password") << "remove the password";
}

// Free entries as the format has them: object 0 at generation 65535 heading the list of free
// objects, each freed one a generation up. Poppler then reads the document information at
// object 1 whole, and qpdf finds the file sound.
void TestSavedProtection::freedObjects()
{
    QFETCH(QString, change);
    QString source = m_plain;
    if (change == QLatin1String("remove the password")) {
        source = m_dir.filePath(QStringLiteral("to-remove.pdf"));
        // qpdf keeps the numbering of a file with object streams disabled and no renumbering
        // reason: object 1 stays the document information.
        QVERIFY(succeeds(QStringLiteral("qpdf"), {QStringLiteral("--encrypt"), QStringLiteral("u"), QStringLiteral("o"),
                                                   QStringLiteral("256"), QStringLiteral("--"), m_plain, source}));
    }
    const QString out = m_dir.filePath(QStringLiteral("freed-%1.pdf").arg(++m_files));
    {
        Ref<SX::PDF::IDocument> doc(open(source));
        if (change == QLatin1String("delete a page")) {
            doc->get_Pages()->Remove(1);
        } else {
            SX::PDF::IDocSecurity* security = doc->get_Properties()->get_Security();
            QVERIFY(security->get_PasswordSecurity()->SetOwnerPassword(L"o"));
            security->ChangeSecurity(SX::doc_security_none);
        }
        save(doc.get(), out);
    }
    const QStringList free = freeEntries(out);
    QVERIFY2(!free.isEmpty() && free.first().startsWith(QLatin1String("0 ")), qPrintable(free.join(", ")));
    QVERIFY2(free.first().endsWith(QLatin1String(" 65535")), qPrintable(free.join(", ")));
    QVERIFY2(free.size() > 1, qPrintable(free.join(", ")));
    // The list: object 0 names the first free object, each the next, the last names 0.
    QStringList chain;
    for (int i = 0; i < free.size(); ++i) {
        const QStringList cols = free.at(i).split(' ');
        QVERIFY(cols.at(2).toInt() <= 65535);
        QVERIFY(i == 0 || cols.at(2).toInt() >= 1);
        chain << cols.at(1);
        if (i + 1 < free.size())
            QCOMPARE(cols.at(1), free.at(i + 1).section(' ', 0, 0));
    }
    QCOMPARE(chain.last(), QStringLiteral("0"));
    QString errors;
    const QString info = QString::fromUtf8(PdfTools::toolOutput(QStringLiteral("pdfinfo"), {out}, &errors));
    QVERIFY2(errors.isEmpty(), qPrintable(errors));
    QVERIFY(info.contains(QRegularExpression(QStringLiteral("(?m)^Title:\\s+Quarterly report$"))));
    QVERIFY(info.contains(QRegularExpression(QStringLiteral("(?m)^Author:\\s+Ann Example$"))));
    QVERIFY(PdfTools::qpdfChecks(out, QString()));
}

void TestSavedProtection::clearStringsKept_data()
{
    QTest::addColumn<QByteArray>("filter");    // the string filter's entry
    QTest::addColumn<bool>("clearMetadata");   // EncryptMetadata false
    QTest::addColumn<QString>("options");      // "", "linearised", "object streams"
    QTest::addColumn<int>("code");             // thrown by the save; -1: saved
    const QList<QPair<const char*, QByteArray>> filters = {{"StrF Identity", "/StrF /Identity"}, {"no StrF", ""}};
    for (const auto& f : filters)
        for (bool metadata : {false, true})
            for (const char* options : {"", "object streams"})
                QTest::addRow("%s%s%s%s", f.first, metadata ? ", metadata in the clear" : "", *options ? ", " : "", options)
                    << f.second << metadata << QString::fromLatin1(options) << -1;
    // MuPDF's linearising write encrypts every string: refused, nothing written.
    QTest::newRow("StrF Identity, linearised") << QByteArray("/StrF /Identity") << false << "linearised"
                                               << int(SX::SxErrorDocSecurity);
}

// A protection whose strings are in the clear (streams AES-128) is written so again, whichever way
// the file is written, or not at all.
void TestSavedProtection::clearStringsKept()
{
    QFETCH(QByteArray, filter);
    QFETCH(bool, clearMetadata);
    QFETCH(QString, options);
    QFETCH(int, code);
    const QString plain = m_dir.filePath(QStringLiteral("no-strings.pdf"));
    PdfBuild::Page page;
    page.content = "BT /F1 12 Tf 10 50 Td (clear) Tj ET";
    QVERIFY(PdfBuild::write(plain, PdfBuild::document({page, page})));
    const QString encrypted = m_dir.filePath(QStringLiteral("clear-strings-%1.pdf").arg(++m_files));
    QStringList args = {QStringLiteral("--encrypt"), QStringLiteral("u"), QStringLiteral("o"), QStringLiteral("128"), QStringLiteral("--use-aes=y")};
    if (clearMetadata)
        args << QStringLiteral("--cleartext-metadata");
    QVERIFY(succeeds(QStringLiteral("qpdf"), args << QStringLiteral("--") << QStringLiteral("--object-streams=disable") << plain << encrypted));
    QFile file(encrypted);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QByteArray bytes = file.readAll();
    file.close();
    QVERIFY(bytes.contains("/StrF /StdCF"));
    QVERIFY(PdfBuild::write(encrypted, PdfBuild::withTableAnew(bytes.replace("/StrF /StdCF", filter))));
    const QString shape = QStringLiteral("stream encryption method: AESv2\nstring encryption method: none\n");
    QVERIFY(PdfTools::encryption(encrypted, QStringLiteral("u")).contains(shape));

    const QString out = m_dir.filePath(QStringLiteral("clear-strings-%1-saved.pdf").arg(m_files));
    {
        Ref<SX::PDF::IDocument> doc(open(encrypted));
        SX::PDF::IPasswordSecurity* handler = doc->get_Properties()->get_Security()->get_PasswordSecurity();
        QVERIFY(handler->SetUserPassword(L"u"));
        QVERIFY(handler->SetOwnerPassword(L"o"));
        SX::PDF::ISaveOptions* save = doc->get_Properties()->get_SaveOptions();
        save->set_Linearized(options == QLatin1String("linearised"));
        save->set_ObjectStreams(options == QLatin1String("object streams"));
        Ref<SX::PDF::IPage> first(doc->get_Pages()->Item(0));
        first->set_Rotation(90);
        QCOMPARE(thrownCode([&] { EngineTest::save(doc.get(), out); }), code);
        QCOMPARE(doc->get_Properties()->get_Modified(), code != -1);
    }
    if (code != -1) {
        QVERIFY(!QFile::exists(out));
        QCOMPARE(QDir(m_dir.path()).entryList({QFileInfo(out).fileName() + QLatin1Char('*')}, QDir::Files | QDir::Hidden), QStringList());
        return;
    }
    const QString saved = PdfTools::encryption(out, QStringLiteral("u"));
    QVERIFY2(saved.contains(QStringLiteral("R = 4")) && saved.contains(shape), qPrintable(saved));
    QVERIFY(PdfTools::qpdfChecks(out, QStringLiteral("u")));
    // Poppler reads no strings in the clear under encrypted streams: mutool reads the pages.
    const QByteArray text = run(QStringLiteral("mutool"), {QStringLiteral("draw"), QStringLiteral("-q"), QStringLiteral("-p"), QStringLiteral("u"),
                                                            QStringLiteral("-F"), QStringLiteral("txt"), QStringLiteral("-o"), QStringLiteral("-"), out});
    QCOMPARE(text.simplified(), QByteArray("clear clear"));
}

void TestSavedProtection::clearMetadataKept_data()
{
    QTest::addColumn<QStringList>("scheme");  // qpdf's --encrypt arguments after the passwords; none: not protected
    QTest::addColumn<bool>("clearMetadata");  // EncryptMetadata false
    QTest::addColumn<QString>("change");      // "rotate", "title", "permissions", "no password", "AES-128", "AES-256"
    QTest::addColumn<bool>("objectStreams");
    QTest::addColumn<QString>("revision");    // of the saved file; empty: not protected
    QTest::addColumn<bool>("clearSaved");     // the saved file's metadata in the clear
    const QStringList aes128 = {QStringLiteral("128"), QStringLiteral("--use-aes=y")};
    const QStringList rc4 = {QStringLiteral("128"), QStringLiteral("--use-aes=n")};
    const QStringList aes256 = {QStringLiteral("256")};
    QTest::newRow("R4 AES-128, rotate") << aes128 << true << "rotate" << false << "4" << true;
    QTest::newRow("R4 AES-128, title, object streams") << aes128 << true << "title" << true << "4" << true;
    // MuPDF's writer encrypts what its reader decrypted: RC4 twice, the metadata as it was.
    QTest::newRow("R4 RC4-128, title, object streams") << rc4 << true << "title" << true << "4" << true;
    QTest::newRow("R6, rotate") << aes256 << true << "rotate" << false << "6" << true;
    QTest::newRow("R6, title") << aes256 << true << "title" << false << "6" << true;
    QTest::newRow("R6, rotate, object streams") << aes256 << true << "rotate" << true << "6" << true;
    // Protections made anew: the file's choice stays.
    QTest::newRow("R4 AES-128, new permissions") << aes128 << true << "permissions" << false << "4" << true;
    QTest::newRow("R6, new passwords, AES-128") << aes256 << true << "AES-128" << false << "4" << true;
    QTest::newRow("R4 RC4-128, new passwords, AES-256, object streams") << rc4 << true << "AES-256" << true << "6" << true;
    QTest::newRow("R6, no password") << aes256 << true << "no password" << false << "" << true;
    QTest::newRow("R4 AES-128, no password, object streams") << aes128 << true << "no password" << true << "" << true;
    // As they were.
    QTest::newRow("R6, encrypted metadata, rotate") << aes256 << false << "rotate" << false << "6" << false;
    QTest::newRow("R4 AES-128, encrypted metadata, title") << aes128 << false << "title" << false << "4" << false;
    QTest::newRow("R4 AES-128, encrypted metadata, new passwords") << aes128 << false << "AES-128" << false << "4" << false;
    QTest::newRow("not protected, new passwords") << QStringList() << false << "AES-128" << false << "4" << false;
}

// A protection that leaves the metadata in the clear, for search tools and indexers, keeps it so
// when the file is saved: qpdf reads it as the file says it is stored, and poppler the document
// with the password. One that encrypts it keeps that.
void TestSavedProtection::clearMetadataKept()
{
    QFETCH(QStringList, scheme);
    QFETCH(bool, clearMetadata);
    QFETCH(QString, change);
    QFETCH(bool, objectStreams);
    QFETCH(QString, revision);
    QFETCH(bool, clearSaved);
    const QString plain = m_dir.filePath(QStringLiteral("metadata.pdf"));
    QVERIFY(PdfBuild::write(plain, withMetadata()));
    QString source = plain;
    const QString u = QStringLiteral("u");
    // The protection's dictionary, in the trailer or referred to from there.
    const auto encryptDict = [](const QString& path, const QString& password) {
        const QByteArray trailer = qpdfObject(path, password, QStringLiteral("trailer"));
        const QString num = referred(trailer, "Encrypt");
        return num.isEmpty() ? trailer : qpdfObject(path, password, num);
    };
    if (!scheme.isEmpty()) {
        source = m_dir.filePath(QStringLiteral("metadata-%1.pdf").arg(++m_files));
        QStringList args = {QStringLiteral("--allow-weak-crypto"), QStringLiteral("--encrypt"), u, QStringLiteral("o")};
        args << scheme;
        if (clearMetadata)
            args << QStringLiteral("--cleartext-metadata");
        QVERIFY(succeeds(QStringLiteral("qpdf"), args << QStringLiteral("--") << plain << source));
        QCOMPARE(encryptDict(source, u).contains("/EncryptMetadata false"), clearMetadata);
    }

    const bool newPasswords = change.startsWith(QLatin1String("AES"));
    const QString password = newPasswords ? QStringLiteral("u2") : u;
    const QString out = m_dir.filePath(QStringLiteral("metadata-%1-saved.pdf").arg(++m_files));
    {
        Ref<SX::PDF::IDocument> doc(open(source));
        SX::PDF::IDocSecurity* security = doc->get_Properties()->get_Security();
        if (!scheme.isEmpty()) {
            QVERIFY(security->get_PasswordSecurity()->SetUserPassword(L"u"));
            QVERIFY(security->get_PasswordSecurity()->SetOwnerPassword(L"o"));
        }
        // Read here as other readers read it.
        QCOMPARE(text(doc->get_Properties()->get_Metadata()), QString::fromLatin1(kXmp));
        doc->get_Properties()->get_SaveOptions()->set_ObjectStreams(objectStreams);
        if (change == QLatin1String("rotate")) {
            Ref<SX::PDF::IPage> first(doc->get_Pages()->Item(0));
            first->set_Rotation(90);
        } else if (change == QLatin1String("title")) {
            doc->get_Properties()->SetNamedProperty(L"Title", L"Harbour survey, second edition");
        } else if (change == QLatin1String("permissions")) {
            security->get_PasswordSecurity()->set_Permissions(SX::doc_perm_normal_print);
        } else if (change == QLatin1String("no password")) {
            security->ChangeSecurity(SX::doc_security_none);
        } else {
            // As the security dialog sets a protection.
            security->ChangeSecurity(SX::doc_security_password);
            SX::PDF::IPasswordSecurity* handler = security->get_PasswordSecurity();
            handler->set_Algorithm(SX::encryption_algorithm_aes);
            handler->set_KeyLength(change == QLatin1String("AES-256") ? 256 : 128);
            QVERIFY(handler->SetUserPassword(L"u2"));
            QVERIFY(handler->SetOwnerPassword(L"o2"));
        }
        save(doc.get(), out);
    }
    QCOMPARE(qpdfRevision(out, password), revision);
    QVERIFY(PdfTools::qpdfChecks(out, password));
    QCOMPARE(encryptDict(out, password).contains("/EncryptMetadata false"), clearSaved && !revision.isEmpty());
    // The packet is in the file's bytes as it stands, or nowhere.
    QFile file(out);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll().contains(kXmp), clearSaved);
    // qpdf reads the metadata through the protection as the file says it is stored.
    const QString root = referred(qpdfObject(out, password, QStringLiteral("trailer")), "Root");
    const QString metadata = referred(qpdfObject(out, password, root), "Metadata");
    QVERIFY(!metadata.isEmpty());
    QCOMPARE(qpdfObject(out, password, metadata, true), kXmp);
    // Poppler decrypts metadata in the clear all the same: its reading of the document is checked.
    const QString info = QString::fromUtf8(run(QStringLiteral("pdfinfo"), {QStringLiteral("-upw"), password, out}));
    QVERIFY(info.contains(QRegularExpression(QStringLiteral("(?m)^Pages:\\s+2$"))));
    QCOMPARE(PdfTools::pageTexts(out, password), (QStringList{"page 1", "page 2"}));
    // The owner password opens it with every right.
    if (!revision.isEmpty())
        QVERIFY(PdfTools::qpdfChecks(out, newPasswords ? QStringLiteral("o2") : QStringLiteral("o")));
}

void TestSavedProtection::clearMetadataLinearised_data()
{
    QTest::addColumn<bool>("newPasswords");
    QTest::newRow("kept protection") << false;
    QTest::newRow("new passwords") << true;
}

// MuPDF's linearising write encrypts the metadata: a kept protection that says it does not is
// refused, nothing written; one made anew says it does, and is written so.
void TestSavedProtection::clearMetadataLinearised()
{
    QFETCH(bool, newPasswords);
    const QString plain = m_dir.filePath(QStringLiteral("metadata.pdf"));
    QVERIFY(PdfBuild::write(plain, withMetadata()));
    const QString source = m_dir.filePath(QStringLiteral("linear-%1.pdf").arg(++m_files));
    QVERIFY(succeeds(QStringLiteral("qpdf"), {QStringLiteral("--encrypt"), QStringLiteral("u"), QStringLiteral("o"), QStringLiteral("256"),
                                               QStringLiteral("--cleartext-metadata"), QStringLiteral("--"), plain, source}));
    const QString out = m_dir.filePath(QStringLiteral("linear-%1-saved.pdf").arg(m_files));
    Ref<SX::PDF::IDocument> doc(open(source));
    SX::PDF::IDocSecurity* security = doc->get_Properties()->get_Security();
    QVERIFY(security->get_PasswordSecurity()->SetUserPassword(L"u"));
    QVERIFY(security->get_PasswordSecurity()->SetOwnerPassword(L"o"));
    doc->get_Properties()->get_SaveOptions()->set_Linearized(true);
    if (newPasswords) {
        security->ChangeSecurity(SX::doc_security_password);
        SX::PDF::IPasswordSecurity* handler = security->get_PasswordSecurity();
        handler->set_Algorithm(SX::encryption_algorithm_aes);
        handler->set_KeyLength(128);
        QVERIFY(handler->SetUserPassword(L"u2"));
        QVERIFY(handler->SetOwnerPassword(L"o2"));
    } else {
        Ref<SX::PDF::IPage> first(doc->get_Pages()->Item(0));
        first->set_Rotation(90);
    }
    if (!newPasswords) {
        QCOMPARE(thrownCode([&] { EngineTest::save(doc.get(), out); }), int(SX::SxErrorDocSecurity));
        QVERIFY(doc->get_Properties()->get_Modified());
        QCOMPARE(QDir(m_dir.path()).entryList({QFileInfo(out).fileName() + QLatin1Char('*')}, QDir::Files | QDir::Hidden), QStringList());
        return;
    }
    save(doc.get(), out);
    const QString password = QStringLiteral("u2");
    // qpdf warns of MuPDF's hint tables: its reading of the objects is checked.
    QCOMPARE(PdfTools::pageTexts(out, password), (QStringList{"page 1", "page 2"}));
    QVERIFY(!qpdfObject(out, password, QStringLiteral("trailer")).contains("/EncryptMetadata false"));
    const QString root = referred(qpdfObject(out, password, QStringLiteral("trailer")), "Root");
    const QString metadata = referred(qpdfObject(out, password, root), "Metadata");
    QCOMPARE(qpdfObject(out, password, metadata, true), kXmp);
}

QTEST_GUILESS_MAIN(TestSavedProtection)
#include "tst_savedprotection.moc"
