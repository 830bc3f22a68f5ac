#include "../enginetest.h"
#include "../../support/pdfbuild.h"
#include "../../support/pdftools.h"

#include <QImage>
#include <QTemporaryDir>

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
    void keptProtectionSurvivesSave_data();
    void keptProtectionSurvivesSave();
    void removeProtection();
    void newProtection_data();
    void newProtection();
    void newRevision6PasswordsArePrepared();
    void userPasswordWithoutOwnerPassword();
    void changedPermissionsReencrypt();
    void protectThenRemoveInOneSession();

private:
    QString encrypt(const QString& name, const QStringList& args);
    QTemporaryDir m_dir;
    QString m_plain;
};

void TestSecurity::initTestCase()
{
    QVERIFY(root());
    if (!haveTool(QStringLiteral("qpdf")))
        QSKIP("qpdf is not installed: encrypted fixtures cannot be made");
    m_plain = m_dir.filePath(QStringLiteral("plain.pdf"));
    QVERIFY(PdfBuild::write(m_plain, PdfBuild::document({redPage()})));
}

QString TestSecurity::encrypt(const QString& name, const QStringList& args)
{
    const QString out = m_dir.filePath(name + QStringLiteral(".pdf"));
    if (!QFile::exists(out)) {
        QStringList all = {QStringLiteral("--allow-weak-crypto"), QStringLiteral("--encrypt")};
        all += args;
        all += {QStringLiteral("--"), m_plain, out};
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

void TestSecurity::keptProtectionSurvivesSave_data()
{
    QTest::addColumn<QStringList>("encryption");
    QTest::addColumn<QString>("r");
    QTest::newRow("rc4-40") << QStringList{"u", "o", "40"} << "2";
    QTest::newRow("rc4-128") << QStringList{"u", "o", "128", "--print=none"} << "3";
    QTest::newRow("aes-128") << QStringList{"u", "o", "128", "--use-aes=y", "--modify=none"} << "4";
    QTest::newRow("aes-256") << QStringList{"u", "o", "256", "--extract=n"} << "6";
}

void TestSecurity::keptProtectionSurvivesSave()
{
    QFETCH(QStringList, encryption);
    QFETCH(QString, r);
    const QString path = encrypt(QStringLiteral("kept-") + r, encryption);
    QVERIFY(!path.isEmpty());
    const Encryption before = showEncryption(path, QStringLiteral("o"));
    const QString out = m_dir.filePath(QStringLiteral("kept-out-") + r + QStringLiteral(".pdf"));
    {
        Ref<SX::PDF::IDocument> doc(open(path));
        SX::PDF::IPasswordSecurity* handler = doc->get_Properties()->get_Security()->get_PasswordSecurity();
        QVERIFY(handler->SetUserPassword(L"u"));
        QVERIFY(handler->SetOwnerPassword(L"o"));
        doc->get_Properties()->SetNamedProperty(L"Title", L"kept");
        save(doc.get(), out);
    }
    const Encryption after = showEncryption(out, QStringLiteral("o"));
    QCOMPARE(after.r, r);
    QCOMPARE(after.r, before.r);
    QCOMPARE(after.p, before.p);
    Ref<SX::PDF::IDocument> doc(open(out));
    SX::PDF::IPasswordSecurity* handler = doc->get_Properties()->get_Security()->get_PasswordSecurity();
    QVERIFY(handler);
    QVERIFY(!handler->SetUserPassword(L""));
    QVERIFY(handler->SetUserPassword(L"u"));
    QVERIFY(handler->SetOwnerPassword(L"o"));
    QCOMPARE(text(doc->get_Properties()->GetNamedProperty(L"Title")), QStringLiteral("kept"));
    Ref<SX::PDF::IPage> page(doc->get_Pages()->Item(0));
    QCOMPARE(pixelAt(page.get(), 35, 75), qRgb(255, 0, 0));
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
