#include "../enginetest.h"
#include "../../support/pdfbuild.h"
#include "../../support/pdftools.h"

#include <QCryptographicHash>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include <algorithm>

using namespace EngineTest;

namespace {

PdfBuild::Page redPage()
{
    PdfBuild::Page p;
    p.content = "1 0 0 rg 10 10 50 30 re f BT /F1 12 Tf 80 50 Td (secret) Tj ET";
    return p;
}

struct Encryption {
    QString r;
    QString p;
    bool encrypted = false;
};

// What qpdf reads from a file's encryption dictionary.
Encryption showEncryption(const QString& path, const QString& password)
{
    Encryption e;
    const QString out = QString::fromUtf8(
        run(QStringLiteral("qpdf"), {QStringLiteral("--show-encryption"), QStringLiteral("--password=") + password, path}));
    for (const QString& line : out.split('\n')) {
        if (line.startsWith(QLatin1String("R = ")))
            e.r = line.mid(4).trimmed();
        if (line.startsWith(QLatin1String("P = ")))
            e.p = line.mid(4).trimmed();
    }
    e.encrypted = !out.contains(QLatin1String("File is not encrypted"));
    return e;
}

// ---- protections qpdf does not write: RC4 ones are made here (MD5 and RC4 are short), mixed
// ones from parts of qpdf's files

QByteArray rc4(const QByteArray& key, const QByteArray& data)
{
    unsigned char s[256];
    for (int i = 0; i < 256; ++i)
        s[i] = static_cast<unsigned char>(i);
    for (int i = 0, j = 0; i < 256; ++i) {
        j = (j + s[i] + static_cast<unsigned char>(key.at(i % key.size()))) & 255;
        std::swap(s[i], s[j]);
    }
    QByteArray out = data;
    for (int n = 0, i = 0, j = 0; n < out.size(); ++n) {
        i = (i + 1) & 255;
        j = (j + s[i]) & 255;
        std::swap(s[i], s[j]);
        out[n] = static_cast<char>(out.at(n) ^ s[(s[i] + s[j]) & 255]);
    }
    return out;
}

QByteArray md5(const QByteArray& data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Md5);
}

// RC4 with the key's bytes xored with i, for i = 1 .. 19 (revision 3's rounds).
QByteArray rounds(const QByteArray& key, QByteArray data)
{
    for (int i = 1; i < 20; ++i) {
        QByteArray k = key;
        for (char& b : k)
            b = static_cast<char>(b ^ i);
        data = rc4(k, data);
    }
    return data;
}

const QByteArray kContent = "1 0 0 rg 10 10 50 30 re f BT /F1 12 Tf 80 50 Td (secret) Tj ET";
const QByteArray kAttached = "attached text";

QByteArray streamObject(const QByteArray& dict, const QByteArray& data)
{
    return "<< " + dict + " /Length " + QByteArray::number(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// The red page, titled, with user password "u": revision 2 (40-bit key) or 3 (128 bits), all
// permissions, /ID only when withId.
QByteArray rc4Document(int r, const QByteArray& owner, bool withId)
{
    static const QByteArray pad = QByteArray::fromHex("28BF4E5E4E758A4164004E56FFFA01082E2E00B6D0683E802F0CA9FE6453697A");
    const QByteArray id = withId ? QByteArray::fromHex("0123456789ABCDEF0123456789ABCDEF") : QByteArray();
    const int n = r == 2 ? 5 : 16;
    const auto stretched = [&](QByteArray h) {
        for (int i = 0; r == 3 && i < 50; ++i)
            h = md5(h.left(n));
        return h.left(n);
    };
    const QByteArray ownerKey = stretched(md5((owner + pad).left(32)));
    QByteArray o = rc4(ownerKey, ("u" + pad).left(32));
    if (r == 3)
        o = rounds(ownerKey, o);
    const QByteArray key = stretched(md5(("u" + pad).left(32) + o + QByteArray::fromHex("FCFFFFFF") + id));
    const QByteArray u = r == 2 ? rc4(key, pad) : rounds(key, rc4(key, md5(pad + id))) + QByteArray(16, '\0');
    const auto encrypted = [&](int num, const QByteArray& data) {
        const char salt[5] = {char(num), char(num >> 8), char(num >> 16), 0, 0};
        return rc4(md5(key + QByteArray(salt, 5)).left(std::min(n + 5, 16)), data);
    };
    PdfBuild::Builder b;
    const int catalog = b.reserve();
    const int tree = b.reserve();
    const int font = b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    const int content = b.reserve();
    b.set(content, streamObject(QByteArray(), encrypted(content, kContent)));
    const int page = b.add("<< /Type /Page /Parent " + PdfBuild::ref(tree) + " /MediaBox [0 0 200 100] /Contents " +
                           PdfBuild::ref(content) + " /Resources << /Font << /F1 " + PdfBuild::ref(font) + " >> >> >>");
    b.set(tree, "<< /Type /Pages /Kids [" + PdfBuild::ref(page) + "] /Count 1 >>");
    b.set(catalog, "<< /Type /Catalog /Pages " + PdfBuild::ref(tree) + " >>");
    const int info = b.reserve();
    b.set(info, "<< /Title <" + encrypted(info, "plain title").toHex() + "> >>");
    const int encrypt = b.add("<< /Filter /Standard /V " + QByteArray::number(r - 1) + " /R " + QByteArray::number(r) +
                              " /Length " + QByteArray::number(n * 8) + " /P -4 /O <" + o.toHex() + "> /U <" +
                              u.toHex() + "> >>");
    b.setTrailerExtra("/Info " + PdfBuild::ref(info) + " /Encrypt " + PdfBuild::ref(encrypt) +
                      (withId ? " /ID [<" + id.toHex() + "> <" + id.toHex() + ">] " : " "));
    return b.build(catalog);
}

// The red page, titled, with a.txt attached. The content stream and the attached file are
// given as objects at the numbers given (plain ones when empty, numbered freely when 0);
// trailer is added to the trailer, the /Encrypt dictionary with it when given.
struct Parts {
    QByteArray content;
    int contentNum = 0;
    QByteArray attached;
    int attachedNum = 0;
    QByteArray encrypt;
    QByteArray trailer;
};

QByteArray attachmentDocument(const Parts& p)
{
    PdfBuild::Builder b;
    for (int n = 1; n <= std::max(p.contentNum, p.attachedNum); ++n)
        b.set(b.reserve(), "null");
    const int content = p.contentNum ? p.contentNum : b.reserve();
    b.set(content, p.content.isEmpty() ? streamObject(QByteArray(), kContent) : p.content);
    const int attached = p.attachedNum ? p.attachedNum : b.reserve();
    b.set(attached, p.attached.isEmpty() ? streamObject("/Type /EmbeddedFile", kAttached) : p.attached);
    const int catalog = b.reserve();
    const int tree = b.reserve();
    const int font = b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    const int page = b.add("<< /Type /Page /Parent " + PdfBuild::ref(tree) + " /MediaBox [0 0 200 100] /Contents " +
                           PdfBuild::ref(content) + " /Resources << /Font << /F1 " + PdfBuild::ref(font) + " >> >> >>");
    b.set(tree, "<< /Type /Pages /Kids [" + PdfBuild::ref(page) + "] /Count 1 >>");
    const int entry = b.add("<< /Type /Filespec /F (a.txt) /UF (a.txt) /EF << /F " + PdfBuild::ref(attached) + " >> >>");
    b.set(catalog, "<< /Type /Catalog /Pages " + PdfBuild::ref(tree) + " /Names << /EmbeddedFiles << /Names [(a.txt) " +
                       PdfBuild::ref(entry) + "] >> >> >>");
    QByteArray trailer = "/Info " + PdfBuild::ref(b.add("<< /Title (plain title) >>")) + " " + p.trailer;
    if (!p.encrypt.isEmpty())
        trailer += " /Encrypt " + PdfBuild::ref(b.add(p.encrypt)) + " ";
    b.setTrailerExtra(trailer);
    return b.build(catalog);
}

// Object num of a file without object streams, as written there.
QByteArray objectText(const QByteArray& file, int num)
{
    const QByteArray head = "\n" + QByteArray::number(num) + " 0 obj\n";
    const int start = file.indexOf(head);
    if (start < 0)
        return QByteArray();
    const int body = start + head.size();
    return file.mid(body, file.indexOf("\nendobj", body) - body);
}

// Every byte, NUL included.
QString latin1(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.constData(), bytes.size());
}

int referenceAfter(const QByteArray& file, const char* key)
{
    const QRegularExpressionMatch m =
        QRegularExpression(QRegularExpression::escape(QLatin1String(key)) + QStringLiteral("\\s*(\\d+) 0 R")).match(latin1(file));
    return m.hasMatch() ? m.captured(1).toInt() : 0;
}

// The attachment document with the protection of a file qpdf encrypted, as edited: its
// attached file (and content stream when keepContent) as qpdf encrypted them, every other
// string and stream in the clear.
QByteArray mixedDocument(const QByteArray& encrypted, bool keepContent, const std::function<QByteArray(QByteArray)>& edit)
{
    Parts p;
    p.attachedNum = referenceAfter(encrypted, "/EF << /F");
    p.attached = objectText(encrypted, p.attachedNum);
    if (keepContent) {
        p.contentNum = referenceAfter(encrypted, "/Contents");
        p.content = objectText(encrypted, p.contentNum);
    }
    p.encrypt = edit(objectText(encrypted, referenceAfter(encrypted, "/Encrypt")));
    const QRegularExpressionMatch id = QRegularExpression(QStringLiteral("/ID\\s*\\[[^\\]]*\\]")).match(latin1(encrypted));
    p.trailer = id.captured().toLatin1();
    if (p.attached.isEmpty() || p.encrypt.isEmpty() || p.trailer.isEmpty() || (keepContent && p.content.isEmpty()))
        return QByteArray();
    return attachmentDocument(p);
}

// qpdf's report of a file's protection, opened with password (its "encrypt" object).
QJsonObject qpdfEncryption(const QString& path, const QString& password)
{
    // Read also when qpdf warns (a file without /ID).
    return QJsonDocument::fromJson(run(QStringLiteral("qpdf"), {QStringLiteral("--json"), QStringLiteral("--json-key=encrypt"),
                                                                QStringLiteral("--password=") + password, path}))
        .object()
        .value(QLatin1String("encrypt"))
        .toObject();
}

// The protection as "R4 V4 P-4 AESv2/AESv2/AESv2": revision, version, permissions, the methods of
// streams, strings and attached files (from qpdf's text: its JSON names no method "none").
QString qpdfShape(const QString& path, const QString& password)
{
    QString shape = QStringLiteral("V%1").arg(
        qpdfEncryption(path, password).value(QLatin1String("parameters")).toObject().value(QLatin1String("V")).toInt());
    QStringList methods;
    const QString text = QString::fromUtf8(
        run(QStringLiteral("qpdf"), {QStringLiteral("--show-encryption"), QStringLiteral("--password=") + password, path}));
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("R = ")))
            shape.prepend(QStringLiteral("R%1 ").arg(line.mid(4).trimmed()));
        if (line.startsWith(QLatin1String("P = ")))
            shape += QStringLiteral(" P%1").arg(line.mid(4).trimmed());
        if (line.contains(QLatin1String(" encryption method: ")))
            methods << line.section(QLatin1String(": "), 1).trimmed();
    }
    // Listed from version 4 on, where crypt filters came.
    return methods.isEmpty() ? shape : shape + QLatin1Char(' ') + methods.join(QLatin1Char('/'));
}

// What a password is to qpdf: "user", "owner", "user owner" or "".
QString qpdfRights(const QString& path, const QString& password)
{
    const QJsonObject e = qpdfEncryption(path, password);
    QStringList rights;
    if (e.value(QLatin1String("userpasswordmatched")).toBool())
        rights << QStringLiteral("user");
    if (e.value(QLatin1String("ownerpasswordmatched")).toBool())
        rights << QStringLiteral("owner");
    return rights.join(QLatin1Char(' '));
}

// a.txt as qpdf reads it with the user password. qpdf does not decrypt attached files under
// streams in the clear: then their dictionary and data as stored, with the object holding them.
QByteArray qpdfAttachment(const QString& path)
{
    const QStringList user = {QStringLiteral("--password=u"), path};
    const QByteArray text = PdfTools::toolOutput(QStringLiteral("qpdf"), QStringList{QStringLiteral("--show-attachment=a.txt")} + user);
    if (text == kAttached)
        return text;
    const QString object = QString::fromLatin1(
        run(QStringLiteral("qpdf"), QStringList{QStringLiteral("--list-attachments")} + user).trimmed().split(' ').last());
    const QStringList show = QStringList{QStringLiteral("--show-object=") + object} + user;
    const QByteArray dict = PdfTools::toolOutput(QStringLiteral("qpdf"), show);
    const QByteArray stored = PdfTools::toolOutput(QStringLiteral("qpdf"), show + QStringList{QStringLiteral("--raw-stream-data")});
    return dict.isEmpty() || stored.isEmpty() ? QByteArray() : object.toLatin1() + " " + dict.trimmed() + " " + stored.toHex();
}

QRgb pixelAt(SX::PDF::IPage* page, int x, int y)
{
    Ref<SX::Graphics::IBitmapData> bmp(page->CopyToBitmap(rgb(255, 255, 255), scaleMatrix(page, 1.0), 0, 0));
    const unsigned char* p = bmp->get_Bits() + y * bmp->get_Stride() + x * 4;
    return qRgb(p[0], p[1], p[2]);
}

} // namespace

// Password protection: authentication and the rights it gives, the password checker, reading
// permissions, keeping, changing and removing protection on save (checked with qpdf).
class TestSecurity : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void passwords_data();
    void passwords();
    void rightsWithUserPasswordOnly();
    void savedShapes_data();
    void savedShapes();
    void attachmentsOnlyChanges_data();
    void attachmentsOnlyChanges();
    void attachedFilesUnderAnotherFilter();
    void removeProtection();
    void newProtection_data();
    void newProtection();
    void newRevision6PasswordsArePrepared();
    void userPasswordWithoutOwnerPassword();
    void changedPermissionsReencrypt();
    void protectThenRemoveInOneSession();

private:
    QString encrypt(const QString& name, const QStringList& args, const QString& source = QString());
    QByteArray encrypted(const QByteArray& plain, const QStringList& args);
    QByteArray attachmentsOnly();
    QTemporaryDir m_dir;
    QString m_plain;
    int m_files = 0;
};

void TestSecurity::initTestCase()
{
    QVERIFY(root());
    if (!haveTool(QStringLiteral("qpdf")))
        QSKIP("qpdf is not installed: encrypted fixtures cannot be made");
    m_plain = m_dir.filePath(QStringLiteral("plain.pdf"));
    QVERIFY(PdfBuild::write(m_plain, PdfBuild::document({redPage()})));
}

QString TestSecurity::encrypt(const QString& name, const QStringList& args, const QString& source)
{
    const QString out = m_dir.filePath(name + QStringLiteral(".pdf"));
    if (!QFile::exists(out)) {
        // Arguments after a "--" of args are qpdf's other options.
        QStringList all = {QStringLiteral("--allow-weak-crypto"), QStringLiteral("--encrypt")};
        all += args;
        if (!args.contains(QStringLiteral("--")))
            all += QStringLiteral("--");
        all += {source.isEmpty() ? m_plain : source, out};
        // Through a file of arguments: passwords reach qpdf as UTF-8 whatever the locale.
        QFile list(out + QStringLiteral(".args"));
        if (!list.open(QIODevice::WriteOnly) || list.write(all.join('\n').toUtf8() + '\n') < 0)
            return QString();
        list.close();
        int rc = 0;
        run(QStringLiteral("qpdf"), {QLatin1Char('@') + list.fileName()}, &rc);
        if (rc != 0)
            return QString();
    }
    return out;
}

// Only the attachment is encrypted (AES-128, user password "u", owner "o"): the pages open without a
// password. Stored uncompressed, as a compressing writer would change it.
QByteArray TestSecurity::attachmentsOnly()
{
    const QStringList args = {"u", "o", "128", "--use-aes=y", "--", "--compress-streams=n"};
    return mixedDocument(encrypted(attachmentDocument(Parts()), args), false, [](QByteArray e) {
        e.replace("/DocOpen", "/EFOpen");
        return e.replace("/StmF /StdCF /StrF /StdCF", "/EFF /StdCF /StmF /Identity /StrF /Identity");
    });
}

QByteArray TestSecurity::encrypted(const QByteArray& plain, const QStringList& args)
{
    const QString source = m_dir.filePath(QStringLiteral("source-%1.pdf").arg(++m_files));
    if (!PdfBuild::write(source, plain))
        return QByteArray();
    QFile file(encrypt(QStringLiteral("encrypted-%1").arg(m_files), args, source));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void TestSecurity::passwords_data()
{
    QTest::addColumn<QStringList>("encryption");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("opens");      // SetUserPassword answers true
    QTest::addColumn<bool>("isOwner");    // SetOwnerPassword answers true
    const struct {
        const char* name;
        QStringList args;
    } kinds[] = {{"rc4-40", {"u", "o", "40"}},
                 {"rc4-128", {"u", "o", "128"}},
                 {"aes-128", {"u", "o", "128", "--use-aes=y"}},
                 {"aes-256", {"u", "o", "256"}}};
    for (const auto& k : kinds) {
        QTest::addRow("%s, no password", k.name) << k.args << "" << false << false;
        QTest::addRow("%s, user", k.name) << k.args << "u" << true << false;
        QTest::addRow("%s, owner", k.name) << k.args << "o" << true << true;
        QTest::addRow("%s, wrong", k.name) << k.args << "x" << false << false;
    }
    const QStringList ownerOnly = {"", "o", "128", "--use-aes=y"};
    QTest::newRow("owner only, no password") << ownerOnly << "" << true << false;
    QTest::newRow("owner only, owner") << ownerOnly << "o" << true << true;
    // An empty owner password is written as the user password: the user password is the owner's.
    const QStringList emptyOwner = {"u", "", "128", "--use-aes=y"};
    QTest::newRow("empty owner, no password") << emptyOwner << "" << false << false;
    QTest::newRow("empty owner, user") << emptyOwner << "u" << true << true;
    const QStringList noPasswords = {"", "", "128", "--use-aes=y"};
    QTest::newRow("both empty, no password") << noPasswords << "" << true << true;
    // Revision 6 passwords count in their SASLprep form (soft hyphen dropped, NFKC): a writer that
    // prepared it, one that took the text as typed, and revision 4, which never prepares.
    const QString typed = QStringLiteral("S\u00AASL\u00ADprep");
    const QStringList prepared = {"SaSLprep", "o", "256"};
    QTest::newRow("aes-256 prepared, typed as it was typed") << prepared << typed << true << false;
    QTest::newRow("aes-256 prepared, typed prepared") << prepared << "SaSLprep" << true << false;
    QTest::newRow("aes-256 as typed, typed so") << QStringList{typed, "o", "256"} << typed << true << false;
    QTest::newRow("aes-128 is not prepared") << QStringList{"SaSLprep", "o", "128", "--use-aes=y"} << typed << false << false;
}

void TestSecurity::passwords()
{
    QFETCH(QStringList, encryption);
    QFETCH(QString, password);
    QFETCH(bool, opens);
    QFETCH(bool, isOwner);
    QString name = encryption.join('_').replace(QLatin1String("--"), QString());
    name = QString::fromLatin1(name.toUtf8().toPercentEncoding());
    const QString path = encrypt(name, encryption);
    QVERIFY(!path.isEmpty());
    Ref<SX::PDF::IDocument> doc(open(path));
    SX::PDF::IDocSecurity* security = doc->get_Properties()->get_Security();
    QCOMPARE(security->get_Type(), int(SX::doc_security_password));
    SX::PDF::IPasswordSecurity* handler = security->get_PasswordSecurity();
    QVERIFY(handler);
    const std::wstring pw = wide(password);

    // The checker answers exactly per kind and changes no rights.
    {
        Ref<SX::PDF::IPasswordChecker> checker(handler->CreatePasswordChecker());
        QCOMPARE(checker->Check(pw.c_str(), SX::password_user), opens);
        QCOMPARE(checker->Check(pw.c_str(), SX::password_owner), isOwner);
        QVERIFY(!handler->get_FullControl() || encryption.at(0).isEmpty());
    }
    // A wrong password first must not disturb what a right one unlocks later.
    QVERIFY(!handler->SetUserPassword(L"definitely wrong"));
    QCOMPARE(handler->SetUserPassword(pw.c_str()), opens);
    QCOMPARE(handler->SetOwnerPassword(pw.c_str()), isOwner);
    QCOMPARE(handler->get_FullControl(), isOwner);
    QCOMPARE(bool(handler->get_Permissions() & SX::doc_perm_full_control), isOwner);
    if (opens) {
        // Decryption works after authentication (pdf_needs_password is never asked again).
        Ref<SX::PDF::IPage> page(doc->get_Pages()->Item(0));
        QCOMPARE(pixelAt(page.get(), 35, 75), qRgb(255, 0, 0));
    }
    QCOMPARE(thrownCode([&] { security->ChangeSecurity(SX::doc_security_none); }),
             isOwner ? -1 : int(SX::SxErrorPermDenied));
}

void TestSecurity::rightsWithUserPasswordOnly()
{
    const QString path = encrypt(QStringLiteral("restricted"), {"u", "o", "128", "--use-aes=y", "--print=none",
                                                                "--modify=none", "--extract=n"});
    QVERIFY(!path.isEmpty());
    Ref<SX::PDF::IDocument> doc(open(path));
    SX::PDF::IPasswordSecurity* handler = doc->get_Properties()->get_Security()->get_PasswordSecurity();
    // Locked: nothing can be decrypted, so nothing is written.
    const QString out = m_dir.filePath(QStringLiteral("locked-out.pdf"));
    QCOMPARE(thrownCode([&] { save(doc.get(), out); }), int(SX::SxErrorPermDenied));
    QVERIFY(!QFile::exists(out));
    Ref<SX::PDF::IPage> page(doc->get_Pages()->Item(0));
    QCOMPARE(thrownCode([&] { pixelAt(page.get(), 0, 0); }), int(SX::SxErrorPermDenied));
    QVERIFY(handler->SetUserPassword(L"u"));
    const unsigned perms = handler->get_Permissions();
    QVERIFY(!(perms & SX::doc_perm_normal_print));
    QVERIFY(!(perms & SX::doc_perm_copy_content));
    QVERIFY(!(perms & SX::doc_perm_modify_content));
    QVERIFY(!(perms & SX::doc_perm_full_control));
    QVERIFY(perms & SX::doc_perm_accessibility);
    QCOMPARE(handler->get_Algorithm(), int(SX::encryption_algorithm_aes));
    QCOMPARE(handler->get_KeyLength(), 128);
    QCOMPARE(thrownCode([&] { handler->set_Permissions(0xF3C); }), int(SX::SxErrorPermDenied));
    QCOMPARE(thrownCode([&] { handler->set_Algorithm(SX::encryption_algorithm_rc4); }), int(SX::SxErrorInvalidUse));
    QCOMPARE(thrownCode([&] { doc->get_Properties()->get_Security()->ChangeSecurity(SX::doc_security_password); }),
             int(SX::SxErrorPermDenied));
    QVERIFY(handler->SetOwnerPassword(L"o"));
    QVERIFY(handler->get_Permissions() & SX::doc_perm_full_control);
    // The owner password does not change what the file grants.
    QVERIFY(!(handler->get_Permissions() & SX::doc_perm_normal_print));
}

void TestSecurity::savedShapes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("password"); // opens the pages
    QTest::addColumn<QString>("shape");    // qpdf's account of the protection
    QTest::addColumn<bool>("attachment");  // the file carries a.txt
    if (!haveTool(QStringLiteral("qpdf")))
        return;
    const QByteArray plain = attachmentDocument(Parts());
    const auto qpdf = [&](const QStringList& args) { return encrypted(plain, args); };
    const QStringList aes128 = {"u", "o", "128", "--use-aes=y"};
    const QStringList aes256 = {"u", "o", "256"};
    // As qpdf writes them, one row per method.
    QTest::newRow("rc4-40") << qpdf({"u", "o", "40"}) << "u" << "R2 V1 P-4" << true;
    QTest::newRow("rc4-128, no printing") << qpdf({"u", "o", "128", "--print=none"}) << "u"
        << "R3 V2 P-2056" << true;
    QTest::newRow("aes-128, no changes") << qpdf(aes128 + QStringList{"--modify=none"}) << "u"
        << "R4 V4 P-1324 AESv2/AESv2/AESv2" << true;
    QTest::newRow("aes-256, no extraction") << qpdf(aes256 + QStringList{"--extract=n"}) << "u"
        << "R6 V5 P-20 AESv3/AESv3/AESv3" << true;
    // Without /ID the RC4 key was made from an empty first part; a new one would change it.
    QTest::newRow("rc4-40, no /ID") << rc4Document(2, "o", false) << "u" << "R2 V1 P-4" << false;
    QTest::newRow("rc4-128, no /ID") << rc4Document(3, "o", false) << "u" << "R3 V2 P-4" << false;
    // The empty owner password opens these with every right.
    QTest::newRow("rc4-128, empty owner password") << rc4Document(3, "", true) << "" << "R3 V2 P-4" << false;
    QTest::newRow("aes-256, empty owner password")
        << qpdf({"u", "", "256", "--allow-insecure"}) << "" << "R6 V5 P-4 AESv3/AESv3/AESv3" << true;
    // Only the attachment is encrypted: the pages open without a password. Stored uncompressed, as
    // a compressing writer would change it.
    QTest::newRow("aes-128, attachments only") << attachmentsOnly() << "" << "R4 V4 P-4 none/none/AESv2" << true;
    // Strings in the clear under encrypted streams.
    const auto clearStrings = [](QByteArray e) { return e.replace("/StrF /StdCF", "/StrF /Identity"); };
    QTest::newRow("aes-128, strings in the clear") << mixedDocument(qpdf(aes128), true, clearStrings) << "u"
        << "R4 V4 P-4 AESv2/none/AESv2" << true;
    QTest::newRow("aes-256, strings in the clear") << mixedDocument(qpdf(aes256), true, clearStrings) << "u"
        << "R6 V5 P-4 AESv3/none/AESv3" << true;
}

// Each protection opens, with every right once the owner password is given, saves and saves again
// as the post-save pass does (the copy opened with the passwords that opened the document): qpdf
// finds the same protection, the same passwords opening it with the same rights, a sound file with
// the new title and the attachment as it was; poppler reads the page as it read the original's.
void TestSecurity::savedShapes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, password);
    QFETCH(QString, shape);
    QFETCH(bool, attachment);
    if (!haveTool(QStringLiteral("pdftotext")))
        QSKIP("poppler's pdftotext is not installed: the copies cannot be read back");
    QVERIFY(!bytes.isEmpty());
    QString path = m_dir.filePath(QStringLiteral("shape-%1.pdf").arg(++m_files));
    QVERIFY(PdfBuild::write(path, bytes));
    // The user password opens every row's file in qpdf; the pages need no password in some.
    const QString user = QStringLiteral("u");
    QCOMPARE(qpdfShape(path, user), shape);
    const QStringList passwords = {QString(), user, QStringLiteral("o")};
    QStringList rights;
    for (const QString& pw : passwords)
        rights << qpdfRights(path, pw);
    const bool emptyOwner = rights.first().contains(QLatin1String("owner"));
    const QByteArray attached = attachment ? qpdfAttachment(path) : QByteArray();
    // Poppler reads no strings in the clear under encrypted streams, in the original either.
    const QStringList popplerText = PdfTools::pageTexts(path, password);
    QCOMPARE(popplerText == QStringList{QStringLiteral("secret")}, !shape.contains(QRegularExpression(QStringLiteral("AESv\\d/none/"))));
    QVERIFY(!attachment || attached == kAttached || (shape.endsWith(QLatin1String("none/none/AESv2")) && !attached.isEmpty()));
    for (int round = 1; round <= 2; ++round) {
        const QString out = m_dir.filePath(QStringLiteral("shape-%1-saved-%2.pdf").arg(m_files).arg(round));
        {
            Ref<SX::PDF::IDocument> doc(open(path));
            SX::PDF::IPasswordSecurity* handler = doc->get_Properties()->get_Security()->get_PasswordSecurity();
            QVERIFY(handler);
            QVERIFY(handler->SetUserPassword(wide(password).c_str()));
            QCOMPARE(handler->SetOwnerPassword(L""), emptyOwner);
            QVERIFY(emptyOwner || handler->SetOwnerPassword(L"o"));
            QVERIFY(handler->get_FullControl());
            Ref<SX::PDF::IPage> page(doc->get_Pages()->Item(0));
            QCOMPARE(pixelAt(page.get(), 35, 75), qRgb(255, 0, 0));
            doc->get_Properties()->SetNamedProperty(L"Title", wide(QStringLiteral("saved %1").arg(round)).c_str());
            QCOMPARE(thrownCode([&] { save(doc.get(), out); }), -1);
        }
        QCOMPARE(qpdfShape(out, user), shape);
        QStringList now;
        for (const QString& pw : passwords)
            now << qpdfRights(out, pw);
        QCOMPARE(now, rights);
        QVERIFY(PdfTools::qpdfChecks(out, user));
        QVERIFY(run(QStringLiteral("qpdf"), {QStringLiteral("--json"), QStringLiteral("--json-key=qpdf"),
                                             QStringLiteral("--password=") + user, out})
                    .contains(QStringLiteral("\"/Title\": \"u:saved %1\"").arg(round).toUtf8()));
        QCOMPARE(PdfTools::pageTexts(out, password), popplerText);
        if (attachment)
            QCOMPARE(qpdfAttachment(out), attached);
        path = out;
    }
}

void TestSecurity::attachmentsOnlyChanges_data()
{
    QTest::addColumn<QStringList>("given"); // the user's, then the owner's; none: the pages opened without one
    QTest::addColumn<QString>("change");    // "remove", "permissions" or "passwords" (new ones, "u2" and "o2")
    QTest::addColumn<int>("code");          // thrown by the change or the save; -1: saved
    QTest::addColumn<QString>("shape");     // qpdf's account of the saved file's protection; "" for none
    QTest::addColumn<bool>("linear");       // saved linearised: the write renumbers the document
    const QStringList owner = {"", "o"};
    const QStringList both = {"u", "o"};
    const QString aes128 = QStringLiteral("R4 V4 P-4 AESv2/AESv2/AESv2");
    QTest::newRow("remove, owner password") << owner << "remove" << -1 << "" << false;
    QTest::newRow("remove, both passwords") << both << "remove" << -1 << "" << false;
    QTest::newRow("new passwords, owner password") << owner << "passwords" << -1 << aes128 << false;
    QTest::newRow("remove, linearised") << owner << "remove" << -1 << "" << true;
    QTest::newRow("new passwords, linearised") << owner << "passwords" << -1 << aes128 << true;
    // MuPDF writes no protection of attached files only; a whole one would lock the pages.
    QTest::newRow("permissions, both passwords") << both << "permissions" << int(SX::SxErrorDocSecurity) << "" << false;
    for (const char* change : {"remove", "permissions", "passwords"}) {
        QTest::addRow("%s, no password", change) << QStringList{""} << change << int(SX::SxErrorPermDenied) << "" << false;
        QTest::addRow("%s, user password", change) << QStringList{"u"} << change << int(SX::SxErrorPermDenied) << "" << false;
    }
}

// A protection of attached files only changed on save: the attachment comes out decrypted, or
// encrypted again under the new key, never as the old key's bytes; a refused change leaves the
// target as it was.
void TestSecurity::attachmentsOnlyChanges()
{
    QFETCH(QStringList, given);
    QFETCH(QString, change);
    QFETCH(int, code);
    QFETCH(QString, shape);
    QFETCH(bool, linear);
    const QByteArray bytes = attachmentsOnly();
    QVERIFY(!bytes.isEmpty());
    const QString path = m_dir.filePath(QStringLiteral("efonly-%1.pdf").arg(++m_files));
    QVERIFY(PdfBuild::write(path, bytes));
    const QString out = m_dir.filePath(QStringLiteral("efonly-%1-saved.pdf").arg(m_files));
    const QByteArray before = "the file the save replaces";
    QVERIFY(PdfBuild::write(out, before));
    {
        Ref<SX::PDF::IDocument> doc(open(path));
        SX::PDF::IDocSecurity* security = doc->get_Properties()->get_Security();
        doc->get_Properties()->get_SaveOptions()->set_Linearized(linear);
        QVERIFY(security->get_PasswordSecurity()->SetUserPassword(wide(given.value(0)).c_str()));
        QVERIFY(given.size() < 2 || security->get_PasswordSecurity()->SetOwnerPassword(wide(given.at(1)).c_str()));
        QCOMPARE(thrownCode([&] {
                     if (change == QLatin1String("remove")) {
                         security->ChangeSecurity(SX::doc_security_none);
                     } else if (change == QLatin1String("permissions")) {
                         security->get_PasswordSecurity()->set_Permissions(SX::doc_perm_normal_print);
                     } else {
                         security->ChangeSecurity(SX::doc_security_password);
                         QVERIFY(security->get_PasswordSecurity()->SetUserPassword(L"u2"));
                         QVERIFY(security->get_PasswordSecurity()->SetOwnerPassword(L"o2"));
                     }
                     save(doc.get(), out);
                 }),
                 code);
        // Saved again from the same document: what the first save decrypted for its write was put back.
        if (code == -1)
            QCOMPARE(thrownCode([&] { save(doc.get(), out + QStringLiteral(".again.pdf")); }), -1);
    }
    if (code != -1) {
        QFile target(out);
        QVERIFY(target.open(QIODevice::ReadOnly));
        QCOMPARE(target.readAll(), before);
        QCOMPARE(QDir(m_dir.path()).entryList({QStringLiteral("*.sx-*")}, QDir::Files), QStringList());
        return;
    }
    const QString password = shape.isEmpty() ? QString() : QStringLiteral("u2");
    for (const QString& file : {out, out + QStringLiteral(".again.pdf")}) {
        QCOMPARE(showEncryption(file, password).encrypted, !shape.isEmpty());
        if (!shape.isEmpty())
            QCOMPARE(qpdfShape(file, password), shape);
        // qpdf finds fault with MuPDF's linearisation hints whatever the file holds.
        QVERIFY(linear || PdfTools::qpdfChecks(file, password));
        QCOMPARE(PdfTools::toolOutput(QStringLiteral("qpdf"),
                                      {QStringLiteral("--show-attachment=a.txt"), QStringLiteral("--password=") + password, file}),
                 kAttached);
    }
}

// Attached files under a filter of their own beside encrypted streams: MuPDF would read and write
// them through the streams' filter, garbled. The save refuses and writes nothing.
void TestSecurity::attachedFilesUnderAnotherFilter()
{
    const QByteArray bytes = mixedDocument(encrypted(attachmentDocument(Parts()), {"u", "o", "128", "--use-aes=y"}), true,
                                           [](QByteArray e) { return e.replace("/StmF /StdCF", "/EFF /Identity /StmF /StdCF"); });
    QVERIFY(!bytes.isEmpty());
    const QString path = m_dir.filePath(QStringLiteral("efother.pdf"));
    QVERIFY(PdfBuild::write(path, bytes));
    const QString out = m_dir.filePath(QStringLiteral("efother-saved.pdf"));
    Ref<SX::PDF::IDocument> doc(open(path));
    SX::PDF::IPasswordSecurity* handler = doc->get_Properties()->get_Security()->get_PasswordSecurity();
    QVERIFY(handler->SetUserPassword(L"u"));
    QVERIFY(handler->SetOwnerPassword(L"o"));
    QCOMPARE(thrownCode([&] { save(doc.get(), out); }), int(SX::SxErrorDocSecurity));
    doc->get_Properties()->get_Security()->ChangeSecurity(SX::doc_security_none);
    QCOMPARE(thrownCode([&] { save(doc.get(), out); }), int(SX::SxErrorDocSecurity));
    QVERIFY(!QFile::exists(out));
}

void TestSecurity::removeProtection()
{
    const QString path = encrypt(QStringLiteral("remove"), {"u", "o", "128", "--use-aes=y"});
    const QString out = m_dir.filePath(QStringLiteral("removed.pdf"));
    {
        Ref<SX::PDF::IDocument> doc(open(path));
        SX::PDF::IDocSecurity* security = doc->get_Properties()->get_Security();
        QVERIFY(security->get_PasswordSecurity()->SetUserPassword(L"u"));
        QVERIFY(security->get_PasswordSecurity()->SetOwnerPassword(L"o"));
        security->ChangeSecurity(SX::doc_security_none);
        QCOMPARE(security->get_Type(), int(SX::doc_security_none));
        QVERIFY(!security->get_PasswordSecurity());
        save(doc.get(), out);
    }
    QVERIFY(!showEncryption(out, QString()).encrypted);
    Ref<SX::PDF::IDocument> doc(open(out));
    QCOMPARE(doc->get_Properties()->get_Security()->get_Type(), int(SX::doc_security_none));
    Ref<SX::PDF::IPage> page(doc->get_Pages()->Item(0));
    QCOMPARE(pixelAt(page.get(), 35, 75), qRgb(255, 0, 0));
}

void TestSecurity::newProtection_data()
{
    QTest::addColumn<int>("algorithm");
    QTest::addColumn<int>("keyLength");
    QTest::addColumn<QString>("r");
    QTest::newRow("aes-128") << int(SX::encryption_algorithm_aes) << 128 << "4";
    QTest::newRow("aes-256") << int(SX::encryption_algorithm_aes) << 256 << "6";
    QTest::newRow("rc4-128") << int(SX::encryption_algorithm_rc4) << 128 << "3";
    QTest::newRow("rc4-40") << int(SX::encryption_algorithm_rc4) << 40 << "2";
}

void TestSecurity::newProtection()
{
    QFETCH(int, algorithm);
    QFETCH(int, keyLength);
    QFETCH(QString, r);
    const QString out = m_dir.filePath(QStringLiteral("new-") + r + QStringLiteral(".pdf"));
    const unsigned perms = SX::doc_perm_normal_print | SX::doc_perm_copy_content | SX::doc_perm_accessibility;
    {
        Ref<SX::PDF::IDocument> doc(open(m_plain));
        SX::PDF::IDocSecurity* security = doc->get_Properties()->get_Security();
        QCOMPARE(security->get_Type(), int(SX::doc_security_none));
        QVERIFY(!security->get_PasswordSecurity());
        security->ChangeSecurity(SX::doc_security_password);
        SX::PDF::IPasswordSecurity* handler = security->get_PasswordSecurity();
        QVERIFY(handler);
        QCOMPARE(handler->get_Algorithm(), int(SX::encryption_algorithm_aes));
        QCOMPARE(handler->get_KeyLength(), 128);
        handler->set_Algorithm(algorithm);
        handler->set_KeyLength(keyLength);
        QVERIFY(handler->SetUserPassword(L"user2"));
        QVERIFY(handler->SetOwnerPassword(L"owner2"));
        handler->set_Permissions(perms);
        QCOMPARE(thrownCode([&] { handler->SetUserPassword(std::wstring(200, L'x').c_str()); }), int(SX::SxErrorDocSecurity));
        if (algorithm == SX::encryption_algorithm_aes)
            QCOMPARE(thrownCode([&] { handler->set_KeyLength(40); }), int(SX::SxErrorInvalidParam));
        save(doc.get(), out);
    }
    const Encryption e = showEncryption(out, QStringLiteral("owner2"));
    QVERIFY(e.encrypted);
    QCOMPARE(e.r, r);
    QCOMPARE(static_cast<unsigned>(e.p.toInt()) & 0xF3C, perms);
    Ref<SX::PDF::IDocument> doc(open(out));
    SX::PDF::IPasswordSecurity* handler = doc->get_Properties()->get_Security()->get_PasswordSecurity();
    QVERIFY(!handler->SetUserPassword(L""));
    QVERIFY(handler->SetUserPassword(L"user2"));
    QVERIFY(!handler->SetOwnerPassword(L"user2"));
    QVERIFY(handler->SetOwnerPassword(L"owner2"));
    // Revision 2 has no separate bits for high-quality print and the like: they follow their base bits.
    QCOMPARE(handler->get_Permissions() & 0xF3C, r == QLatin1String("2") ? perms | SX::doc_perm_quality_print : perms);
    Ref<SX::PDF::IPage> page(doc->get_Pages()->Item(0));
    QCOMPARE(pixelAt(page.get(), 35, 75), qRgb(255, 0, 0));
}

// The engine writes revision 6 keys from the prepared passwords, as other readers expect them.
void TestSecurity::newRevision6PasswordsArePrepared()
{
    const QString out = m_dir.filePath(QStringLiteral("new-prepared.pdf"));
    const std::wstring typed = L"S\u00AASL\u00ADprep";
    {
        Ref<SX::PDF::IDocument> doc(open(m_plain));
        SX::PDF::IDocSecurity* security = doc->get_Properties()->get_Security();
        security->ChangeSecurity(SX::doc_security_password);
        SX::PDF::IPasswordSecurity* handler = security->get_PasswordSecurity();
        QVERIFY(handler->SetUserPassword(typed.c_str()));
        QVERIFY(handler->SetOwnerPassword(L"owner\u00A0two"));
        handler->set_KeyLength(256);
        Ref<SX::PDF::IPasswordChecker> checker(handler->CreatePasswordChecker());
        QVERIFY(checker->Check(L"SaSLprep", SX::password_user));
        save(doc.get(), out);
    }
    QCOMPARE(showEncryption(out, QStringLiteral("SaSLprep")).r, QStringLiteral("6"));
    // qpdf prepares no password: only the prepared forms open the file there.
    const QList<QPair<QString, bool>> opensInQpdf = {
        {QStringLiteral("SaSLprep"), true}, {QStringLiteral("owner two"), true}, {QString::fromStdWString(typed), false}};
    for (const auto& [pw, opens] : opensInQpdf) {
        int rc = -1;
        run(QStringLiteral("qpdf"), {QStringLiteral("--check"), QStringLiteral("--password=") + pw, out}, &rc);
        QCOMPARE(rc == 0, opens);
    }
    Ref<SX::PDF::IDocument> doc(open(out));
    SX::PDF::IPasswordSecurity* handler = doc->get_Properties()->get_Security()->get_PasswordSecurity();
    QVERIFY(handler->SetUserPassword(typed.c_str()));
    QVERIFY(handler->SetOwnerPassword(L"owner two"));
    Ref<SX::PDF::IPage> page(doc->get_Pages()->Item(0));
    QCOMPARE(pixelAt(page.get(), 35, 75), qRgb(255, 0, 0));
}

// Without an owner password the file must still ask for the user password: nobody gets in as owner
// with the empty password.
void TestSecurity::userPasswordWithoutOwnerPassword()
{
    const QString out = m_dir.filePath(QStringLiteral("user-only.pdf"));
    {
        Ref<SX::PDF::IDocument> doc(open(m_plain));
        SX::PDF::IDocSecurity* security = doc->get_Properties()->get_Security();
        security->ChangeSecurity(SX::doc_security_password);
        SX::PDF::IPasswordSecurity* handler = security->get_PasswordSecurity();
        QVERIFY(handler->SetUserPassword(L"user3"));
        QVERIFY(handler->SetOwnerPassword(L""));
        save(doc.get(), out);
    }
    int rc = 0;
    run(QStringLiteral("qpdf"), {QStringLiteral("--check"), out}, &rc);
    QCOMPARE(rc, 2);
    QVERIFY(showEncryption(out, QStringLiteral("user3")).encrypted);
    Ref<SX::PDF::IDocument> doc(open(out));
    SX::PDF::IPasswordSecurity* handler = doc->get_Properties()->get_Security()->get_PasswordSecurity();
    QVERIFY(!handler->SetOwnerPassword(L""));
    QVERIFY(!handler->SetUserPassword(L""));
    QVERIFY(handler->SetUserPassword(L"user3"));
    QVERIFY(handler->SetOwnerPassword(L"user3"));
}

void TestSecurity::changedPermissionsReencrypt()
{
    const QString path = encrypt(QStringLiteral("perm"), {"u", "o", "128", "--use-aes=y"});
    const QString out = m_dir.filePath(QStringLiteral("perm-out.pdf"));
    {
        Ref<SX::PDF::IDocument> doc(open(path));
        SX::PDF::IPasswordSecurity* handler = doc->get_Properties()->get_Security()->get_PasswordSecurity();
        QVERIFY(handler->SetUserPassword(L"u"));
        QVERIFY(handler->SetOwnerPassword(L"o"));
        handler->set_Permissions(SX::doc_perm_normal_print);
        save(doc.get(), out);
    }
    const Encryption e = showEncryption(out, QStringLiteral("o"));
    QCOMPARE(e.r, QStringLiteral("4"));
    QCOMPARE(static_cast<unsigned>(e.p.toInt()) & 0xF3C, unsigned(SX::doc_perm_normal_print));
    Ref<SX::PDF::IDocument> doc(open(out));
    SX::PDF::IPasswordSecurity* handler = doc->get_Properties()->get_Security()->get_PasswordSecurity();
    QVERIFY(handler->SetUserPassword(L"u"));
    QVERIFY(handler->SetOwnerPassword(L"o"));
}

QTEST_GUILESS_MAIN(TestSecurity)
#include "tst_security.moc"

// Protection set and saved, then removed and saved, in one session: the file written last is a plain
// file holding every page's text (the protected write must leave nothing of its encryption behind in
// the open document).
void TestSecurity::protectThenRemoveInOneSession()
{
    QList<PdfBuild::Page> pages;
    QStringList texts;
    for (int i = 1; i <= 3; ++i) {
        PdfBuild::Page p;
        p.content = "BT /F1 12 Tf 10 50 Td (PAGE " + QByteArray::number(i) + ") Tj ET";
        pages << p;
        texts << QStringLiteral("PAGE %1").arg(i);
    }
    const QString path = m_dir.filePath(QStringLiteral("session.pdf"));
    QVERIFY(PdfBuild::write(path, PdfBuild::document(pages, "<< /Title (Session) >>")));
    Ref<SX::PDF::IDocument> doc(open(path));
    // As the program saves: beside the file, then over it.
    const auto saveOver = [&] {
        const QString temp = path + QStringLiteral(".tmp");
        save(doc.get(), temp);
        QVERIFY(QFile::remove(path));
        QVERIFY(QFile::rename(temp, path));
    };
    saveOver();
    SX::PDF::IDocSecurity* security = doc->get_Properties()->get_Security();
    security->ChangeSecurity(SX::doc_security_password);
    SX::PDF::IPasswordSecurity* handler = security->get_PasswordSecurity();
    QVERIFY(handler->SetUserPassword(L"open123"));
    QVERIFY(handler->SetOwnerPassword(L"owner456"));
    saveOver();
    QVERIFY(showEncryption(path, QStringLiteral("owner456")).encrypted);
    security->ChangeSecurity(SX::doc_security_none);
    saveOver();
    QVERIFY(!showEncryption(path, QString()).encrypted);
    int code = -1;
    const QByteArray out = run(QStringLiteral("qpdf"), {QStringLiteral("--check"), path}, &code);
    QVERIFY2(code == 0, out.constData());
    if (haveTool(QStringLiteral("pdftotext")))
        QCOMPARE(PdfTools::pageTexts(path), texts);
}
