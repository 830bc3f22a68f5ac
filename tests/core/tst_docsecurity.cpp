/*
 * Checks how protected PDF files are opened, unlocked and given new protection through DocWrapper
 * and DocSecurity. A scripted user interface replaces the password prompts: a test sets the
 * answers, opens a sample, then looks at the prompts asked, the rights gained and the log. The
 * script object is shared by the whole class and reset before each test row, while the fixture is
 * started once and stopped at the end. A changed document is saved and opened again, so its
 * protection is judged by what the next reader is allowed to do.
 */
#include "core/docsecurity.h"
#include "core/docwrapper.h"
#include "core/uiprompts.h"

#include "../support/logcapture.h"
#include "appfixture.h"

#include "../support/wynuitest.h"

#include <sx/sxenums.h>
#include <sx/sxpdf.h>
#include "sx/sxexceptions.h"
#include "sx/sxptr.h"

#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

// Answers the password prompts from a script and records which prompt was asked.
class ScriptedPrompts final : public TestUi, public UiPrompts {
public:
    // The two answers are handed to the checks as they are, empty ones included. They must be set
    // before a document is opened, because the prompts come up during its construction.
    QString userAnswer;
    QString ownerAnswer;
    // A cancelled prompt returns without calling a check; that missing call is the only sign the
    // code under test gets.
    bool cancel = false;
    // One entry for each password prompt, in the order asked. It is written before cancel is
    // looked at, so a cancelled prompt is counted as well.
    QStringList asked;

    QString getOpenImagesFileName(const QString&, const QString&) override { return QString(); }
    QStringList getOpenImagesFileNames(const QString&, const QString&) override { return {}; }
    QString getAppendPdfFileName() override { return QString(); }
    QString getSavePdfFileName(const QString&) override { return QString(); }
    int showSaveFileErrors(const QSet<uint>&, bool) override { return 0; }
    int askFileChangedOnDisk(const QString&) override { return 0; }
    int askSaveOverIncompleteFile(const QString&, int, int) override { return 0; }
    int askSeparateHardLinks(const QString&, int) override { return 0; }

    // The check runs once and nothing it may return is looked at, so a wrong answer is not
    // repeated within the same prompt.
    void askUserPass(const QString&, PasswordCheckFuncPtr userCheck) override
    {
        asked << QStringLiteral("user");
        if (!cancel)
            userCheck(userAnswer);
    }
    void askOwnerPass(const QString&, PasswordCheckFuncPtr ownerCheck, bool canSkip) override
    {
        // canSkip becomes part of the text, which lets a test tell the optional question on
        // opening from the firm one asked before a change.
        asked << (canSkip ? QStringLiteral("owner, skippable") : QStringLiteral("owner"));
        if (!cancel)
            ownerCheck(ownerAnswer);
    }
    void askUserAndOwnerPass(const QString&, PasswordCheckFuncPtr userCheck, PasswordCheckFuncPtr ownerCheck) override
    {
        asked << QStringLiteral("user and owner");
        if (cancel)
            return;
        // Both checks run, the user's first, even when the user password turns out wrong.
        userCheck(userAnswer);
        ownerCheck(ownerAnswer);
    }
};

// Powers of two, so that a set of rights fits into one int column: Print with FillForms is 1 + 16
// = 17.
enum Permission { Print = 1, Copy = 2, ModifyContent = 4, ModifyAnnots = 8, FillForms = 16, Assemble = 32 };
// The sum of the six bits, 63.
constexpr int AllRights = Print | Copy | ModifyContent | ModifyAnnots | FillForms | Assemble;

// Folds the six answers of DocSecurity into one number, so that a row can state the expected
// rights as a single value; 0 means that nothing is allowed.
int rights(const DocSecurity* s)
{
    return (s->canPrint() ? Print : 0) | (s->canCopy() ? Copy : 0) | (s->canModifyContent() ? ModifyContent : 0) |
           (s->canModifyAnnots() ? ModifyAnnots : 0) | (s->canFillForms() ? FillForms : 0) |
           (s->canAssemble() ? Assemble : 0);
}

} // namespace

// The samples of the application fixture, and one more made here.
enum class Protection { None, Rc4_40, Aes128, OwnerOnly, Aes256, QualityPrintOnly };
// The macro has to stand at global scope, which is why it comes after the unnamed namespace has
// been closed.
Q_DECLARE_METATYPE(Protection)

class TestDocSecurity : public QObject {
    Q_OBJECT

private:
    AppFixture::Fixture m_app;
    // Owned here, while the provider set in initTestCase() holds only a raw pointer to it. The
    // provider must therefore be taken away before this object is destroyed.
    std::unique_ptr<ScriptedPrompts> m_prompts;
    // Stays empty when the sample could not be made; open() then returns null and the row is
    // skipped.
    QString m_qualityPrintOnly;

    // Gives the file behind a protection, or an empty path when there is none. The first five come
    // from the fixture, the last from makeQualityPrintOnly().
    QString path(Protection protection)
    {
        switch (protection) {
        case Protection::None: return m_app.path(AppFixture::Sample::Plain);
        case Protection::Rc4_40: return m_app.path(AppFixture::Sample::Rc4_40);
        case Protection::Aes128: return m_app.path(AppFixture::Sample::Aes128);
        case Protection::OwnerOnly: return m_app.path(AppFixture::Sample::Restricted);
        case Protection::Aes256: return m_app.path(AppFixture::Sample::Aes256);
        case Protection::QualityPrintOnly: return m_qualityPrintOnly;
        }
        // Reached only by a value outside the enum. The switch has no default, so a compiler can
        // warn when a new protection is not handled.
        return QString();
    }

    // High-quality printing allowed without the plain print bit, behind an owner password only.
    QString makeQualityPrintOnly()
    {
        const QString out = QDir(m_app.newFolder(QStringLiteral("security"))).filePath(QStringLiteral("hq-print.pdf"));
        SX::ObjPtr<SX::PDF::IDocument> doc(m_app.open(AppFixture::Sample::Plain));
        if (!doc)
            return QString();
        const std::wstring owner = AppFixture::ownerPassword().toStdWString();
        const std::wstring target = out.toStdWString();
        try {
            SX::PDF::IDocSecurity* security = doc->get_Properties()->get_Security();
            // The kind of security is switched to passwords first; the handler fetched afterwards
            // is the one that takes the algorithm, the passwords and the permissions.
            security->ChangeSecurity(SX::doc_security_password);
            SX::PDF::IPasswordSecurity* handler = security->get_PasswordSecurity();
            handler->set_Algorithm(SX::encryption_algorithm_aes);
            handler->set_KeyLength(128);
            // With an empty user password anyone can open the file for reading, so opening it asks
            // for the owner password only.
            handler->SetUserPassword(L"");
            handler->SetOwnerPassword(owner.c_str());
            // This bit is set alone. The row for this sample expects it to count as the right to
            // print and to bring no other right.
            handler->set_Permissions(SX::doc_perm_quality_print);
            doc->SaveAsFile(target.c_str());
        } catch (...) {
            // A failure anywhere in the engine calls ends as an empty path, so the one row that
            // needs the sample is skipped and the others still run.
            return QString();
        }
        return out;
    }

    // Null means that the sample does not exist, and callers have to test for it. A file that was
    // refused or cancelled still gives an object, whose isValid() is false.
    std::unique_ptr<DocWrapper> open(Protection protection)
    {
        const QString file = path(protection);
        if (file.isEmpty())
            return nullptr;
        return std::make_unique<DocWrapper>(file, nullptr);
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(m_app.start(), qPrintable(m_app.error()));
        m_prompts = std::make_unique<ScriptedPrompts>();
        ScriptedPrompts* prompts = m_prompts.get();
        // The provider is in place before the first DocWrapper is made, because opening a file may
        // already raise a prompt.
        WynUi::setInstanceProvider([prompts]() -> WynUi* { return prompts; });
        // Comes after the start of the fixture, whose plain sample and folder it needs.
        m_qualityPrintOnly = makeQualityPrintOnly();
    }
    void cleanupTestCase()
    {
        // The provider goes first, as it still points at the prompts destroyed on the next line.
        WynUi::setInstanceProvider(nullptr);
        m_prompts.reset();
        m_app.stop();
    }
    // QtTest runs this before each test row. changeProtection() also calls it by hand, to forget
    // the passwords between writing a file and reading it back.
    void init()
    {
        m_prompts->userAnswer.clear();
        m_prompts->ownerAnswer.clear();
        m_prompts->cancel = false;
        m_prompts->asked.clear();
    }

    // Opening asks for what the file needs; the passwords given decide the rights.
    void openWithPasswords_data()
    {
        // The asked column holds the recorded prompts joined by "|", empty when none is expected.
        // unlocked means the document can be read, fully that the owner's rights were gained, and
        // rights is the sum of the permission bits.
        QTest::addColumn<Protection>("protection");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("owner");
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<QString>("asked");
        QTest::addColumn<bool>("unlocked");
        QTest::addColumn<bool>("fully");
        QTest::addColumn<int>("rights");
        const QString u = AppFixture::userPassword(), o = AppFixture::ownerPassword();
        QTest::newRow("none") << Protection::None << QString() << QString() << false << QString() << true << true
                              << AllRights;
        QTest::newRow("rc4-40, both") << Protection::Rc4_40 << u << o << false << "user and owner" << true << true
                                      << AllRights;
        QTest::newRow("rc4-40, user only: read only, file forbids all")
            << Protection::Rc4_40 << u << QString() << false << "user and owner" << true << false << 0;
        // The owner password typed at the user prompt does open the file, but since the owner
        // answer is empty the document stays read only with no rights.
        QTest::newRow("rc4-40, owner password as user")
            << Protection::Rc4_40 << o << QString() << false << "user and owner" << true << false << 0;
        QTest::newRow("aes-128, both") << Protection::Aes128 << u << o << false << "user and owner" << true << true
                                       << AllRights;
        QTest::newRow("aes-128, wrong") << Protection::Aes128 << "wrong" << "wrong" << false << "user and owner"
                                        << false << false << 0;
        // The right passwords are in the script, yet cancelling keeps them from the checks, so the
        // document stays locked.
        QTest::newRow("aes-128, cancelled") << Protection::Aes128 << u << o << true << "user and owner" << false
                                            << false << 0;
        QTest::newRow("owner only, given") << Protection::OwnerOnly << QString() << o << false << "owner, skippable"
                                           << true << true << AllRights;
        // Unlike a cancelled user prompt, a skipped owner prompt leaves the document open for
        // reading.
        QTest::newRow("owner only, skipped") << Protection::OwnerOnly << QString() << QString() << true
                                             << "owner, skippable" << true << false << 0;
        QTest::newRow("owner only, wrong") << Protection::OwnerOnly << QString() << "wrong" << false
                                           << "owner, skippable" << true << false << 0;
        QTest::newRow("aes-256, both") << Protection::Aes256 << u << o << false << "user and owner" << true << true
                                       << AllRights;
        QTest::newRow("aes-256, user") << Protection::Aes256 << u << QString() << false << "user and owner" << true
                                       << false << 0;
        // The cast matters: the column was declared as int, and a value of the enum type would not
        // match it.
        QTest::newRow("high-quality print only, skipped")
            << Protection::QualityPrintOnly << QString() << QString() << true << "owner, skippable" << true << false
            << int(Print);
    }
    void openWithPasswords()
    {
        QFETCH(Protection, protection);
        QFETCH(QString, user);
        QFETCH(QString, owner);
        QFETCH(bool, cancel);
        QFETCH(QString, asked);
        QFETCH(bool, unlocked);
        QFETCH(bool, fully);
        QFETCH(int, rights);
        m_prompts->userAnswer = user;
        m_prompts->ownerAnswer = owner;
        m_prompts->cancel = cancel;
        // Started before the document is opened, so that messages logged during the password
        // checks are caught too.
        LogCapture log;
        std::unique_ptr<DocWrapper> doc = open(protection);
        if (!doc)
            QSKIP("sample not available (qpdf missing)");
        QCOMPARE(m_prompts->asked.join(QLatin1Char('|')), asked);
        // A wrong password counts as cancelled too: the row "aes-128, wrong" cancels nothing, yet
        // expects isCanceled() to be true and isValid() to be false.
        QCOMPARE(doc->isCanceled(), !unlocked);
        QCOMPARE(doc->isValid(), unlocked);
        if (!unlocked)
            return;
        DocSecurity* security = doc->docSecurity();
        QVERIFY(security);
        QCOMPARE(security->isUnlocked(), unlocked);
        QCOMPARE(security->isFullyUnlocked(), fully);
        // The scope operator is needed because the fetched variable of the same name hides the
        // function.
        QCOMPARE(::rights(security), rights);
        // Passwords never reach the log (the fixture's are plain words, so look for them as texts).
        QString all;
        for (const LogCapture::Message& m : log.messages())
            all += m.text + QLatin1Char('\n');
        // An empty password is left out, since its quoted form would match any empty string in the
        // log. The quotes keep an ordinary word in a message from counting as a password.
        if (!user.isEmpty())
            QVERIFY(!all.contains(QLatin1Char('"') + user + QLatin1Char('"')));
        if (!owner.isEmpty())
            QVERIFY(!all.contains(QLatin1Char('"') + owner + QLatin1Char('"')));
    }

    // A read-only document asks again for the owner password before a change, now without a skip.
    void modifyAsksForOwner()
    {
        // Skipping the prompt on opening is what leaves this document readable but locked against
        // changes.
        m_prompts->cancel = true;
        std::unique_ptr<DocWrapper> doc = open(Protection::OwnerOnly);
        if (!doc)
            QSKIP("sample not available (qpdf missing)");
        QVERIFY(doc->isValid());
        doc->markInitialized();
        // Drops the prompt of the opening, so that only those raised by checkModifyUnlocked() are
        // counted below.
        m_prompts->asked.clear();
        m_prompts->cancel = false;
        m_prompts->ownerAnswer = QStringLiteral("wrong");
        // A wrong answer makes the call fail and leaves the document locked, so the next call has
        // to ask again.
        QVERIFY(!doc->docSecurity()->checkModifyUnlocked());
        m_prompts->ownerAnswer = AppFixture::ownerPassword();
        QVERIFY(doc->docSecurity()->checkModifyUnlocked());
        // Two calls, two prompts, and neither entry says "skippable".
        QCOMPARE(m_prompts->asked, (QStringList{"owner", "owner"}));
        QCOMPARE(doc->docSecurity()->ownerPassword(), AppFixture::ownerPassword());
        // Unlocked for good: no further prompt.
        QVERIFY(doc->docSecurity()->checkModifyUnlocked());
        QCOMPARE(m_prompts->asked.size(), 2);
    }

    // The record read back from a protected file.
    void readRecord()
    {
        m_prompts->userAnswer = AppFixture::userPassword();
        m_prompts->ownerAnswer = AppFixture::ownerPassword();
        std::unique_ptr<DocWrapper> doc = open(Protection::Aes128);
        if (!doc)
            QSKIP("sample not available (qpdf missing)");
        const DocSecurityStruct s = doc->docSecurity()->getDocSecurityStruct();
        QVERIFY(s.hasReadPassword && s.hasModifyPassword);
        // The record tells that passwords exist but does not hand them out: its two text members
        // are for new passwords. The ones in force are read through DocSecurity instead.
        QVERIFY(s.newReadPassword.isEmpty() && s.newModifyPassword.isEmpty());
        // These are the permissions stored in the file, not those of the present reader, who has
        // given the owner password and may do everything.
        QVERIFY(!s.printing && !s.copyingContent && !s.modifyContent);
        QCOMPARE(doc->docSecurity()->userPassword(), AppFixture::userPassword());

        std::unique_ptr<DocWrapper> plain = open(Protection::None);
        QCOMPARE(plain->docSecurity()->getDocSecurityStruct(), DocSecurityStruct());
    }

    // Changing the protection: removing it, or adding passwords with the record's permissions. The
    // written file is read back by someone who knows only the user password.
    void changeProtection_data()
    {
        // The first five columns go into the test and the record, the last three describe the
        // outcome. ownerKnown is false where no owner password is given, as its value can then not
        // be foretold.
        QTest::addColumn<Protection>("protection");
        QTest::addColumn<bool>("read");
        QTest::addColumn<QString>("newRead");
        QTest::addColumn<bool>("modify");
        QTest::addColumn<QString>("newModify");
        QTest::addColumn<bool>("restrict");
        QTest::addColumn<bool>("ownerKnown"); // the owner password in force is the one given
        QTest::addColumn<QString>("asked");   // on reopening
        QTest::addColumn<bool>("fully");      // on reopening
        QTest::newRow("remove") << Protection::Aes128 << false << QString() << false << QString() << false << true
                                << QString() << true;
        QTest::newRow("add both") << Protection::None << true << "new-user" << true << "new-owner" << true << true
                                  << "user and owner" << false;
        // A read password alone still leaves an owner password in force, one the caller never
        // chose. Reopening therefore asks for both and does not unlock the file fully.
        QTest::newRow("user only, restricted") << Protection::None << true << "new-user" << false << QString() << true
                                               << false << "user and owner" << false;
    }
    void changeProtection()
    {
        QFETCH(Protection, protection);
        QFETCH(bool, read);
        QFETCH(QString, newRead);
        QFETCH(bool, modify);
        QFETCH(QString, newModify);
        QFETCH(bool, restrict);
        QFETCH(bool, ownerKnown);
        QFETCH(QString, asked);
        QFETCH(bool, fully);
        // Set for the plain sample too, which raises no prompt and so never uses them.
        m_prompts->userAnswer = AppFixture::userPassword();
        m_prompts->ownerAnswer = AppFixture::ownerPassword();
        std::unique_ptr<DocWrapper> doc = open(protection);
        if (!doc)
            QSKIP("sample not available (qpdf missing)");
        // New protection is taken only from a fully unlocked document; changeWhileReadOnly()
        // covers the refusal.
        QVERIFY(doc->docSecurity()->isFullyUnlocked());
        QSignalSpy lock(doc.get(), &DocWrapper::lockStateChanged);
        DocSecurityStruct s;
        s.hasReadPassword = read;
        s.newReadPassword = newRead;
        s.hasModifyPassword = modify;
        s.newModifyPassword = newModify;
        if (restrict) {
            s.copyingContent = false;
            s.modifyContent = false;
            // Plain printing stays allowed, so canPrint() must still be true once the file has
            // been read back.
            s.highQualityPrinting = false;
        }
        doc->docSecurity()->setDocSecurityStruct(s);
        QCOMPARE(lock.count(), 1);
        QVERIFY(doc->isModified());
        // The open document keeps its full rights under the new protection; the restrictions bind
        // only those who open the written file.
        QVERIFY(doc->docSecurity()->isFullyUnlocked());
        QCOMPARE(doc->docSecurity()->userPassword(), newRead);
        if (ownerKnown)
            QCOMPARE(doc->docSecurity()->ownerPassword(), newModify);
        else
            QVERIFY(!doc->docSecurity()->ownerPassword().isEmpty());

        // The row name becomes a folder name, with a dash for anything but small letters and
        // dashes: "user only, restricted" gives "written-user-only--restricted".
        const QString out = QDir(m_app.newFolder(QStringLiteral("written-%1").arg(QTest::currentDataTag()).replace(
                                     QRegularExpression(QStringLiteral("[^a-z-]")), QStringLiteral("-"))))
                                .filePath(QStringLiteral("written.pdf"));
        const std::wstring target = out.toStdWString();
        SX::PDF::IDocument* engineDoc = doc->sxPdfDocument();
        QVERIFY(SX::guarded(QStringLiteral("save"), [&] { engineDoc->SaveAsFile(target.c_str()); }));
        // The first document is closed and its passwords and prompts are forgotten, so the file is
        // read back with newRead as the only answer.
        doc.reset();
        init();
        m_prompts->userAnswer = newRead;
        std::unique_ptr<DocWrapper> reopened = std::make_unique<DocWrapper>(out, nullptr);
        QCOMPARE(m_prompts->asked.join(QLatin1Char('|')), asked);
        QVERIFY(reopened->isValid());
        DocSecurity* security = reopened->docSecurity();
        QCOMPARE(security->isFullyUnlocked(), fully);
        // Only this row switches permissions off. They apply here because the owner password was
        // not given on reopening.
        if (restrict) {
            QVERIFY(!security->canCopy());
            QVERIFY(!security->canModifyContent());
            QVERIFY(security->canPrint());
        }
    }

    // Changes are refused while the document is read only.
    void changeWhileReadOnly()
    {
        m_prompts->cancel = true;
        std::unique_ptr<DocWrapper> doc = open(Protection::OwnerOnly);
        if (!doc)
            QSKIP("sample not available (qpdf missing)");
        QSignalSpy lock(doc.get(), &DocWrapper::lockStateChanged);
        LogCapture log;
        // A default record asks for no protection at all. Taking it from a reader without the
        // owner password would strip the file, so the call must change nothing and only log a
        // warning.
        doc->docSecurity()->setDocSecurityStruct(DocSecurityStruct());
        QCOMPARE(lock.count(), 0);
        QVERIFY(!doc->isModified());
        QVERIFY(!log.warnings().filter(QStringLiteral("Can't write new security")).isEmpty());
    }
};

APPFIXTURE_MAIN(TestDocSecurity)
#include "tst_docsecurity.moc"
