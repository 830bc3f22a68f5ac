/*
 * Works out how a document is protected, verifies its user and owner passwords, and answers
 * permission questions from the result. The constructor reads the protection, tries the empty
 * password for both roles, then the passwords it was given, and prompts for what is still missing.
 * The flags userPassOk and ownerPassOk are the state the other methods share: with both set the
 * document is fully open, with one set reading rights follow the file's bits, with none set
 * nothing is granted. Writing new protection needs both flags and ends by announcing
 * lockStateChanged on the document.
 */
#include "docsecurity.h"

#include "docwrapper.h"
#include "shared/errors.h"
#include "shared/logging.h"
#include "sx/sxexceptions.h"
#include "sx/sxptr.h"
#include "uiprompts.h"

#include <sx/sxenums.h>
#include <sx/sxpdf.h>

#include <QCoreApplication>
#include <QRandomGenerator>

#include <string>

namespace {

// The mask that stands for no restriction: sxPermissions() answers it when there is no password
// handler, and setDocSecurityStruct compares against it to see whether an owner password is needed
// at all.
constexpr unsigned AllPermissions = SX::doc_perm_normal_print | SX::doc_perm_modify_content | SX::doc_perm_copy_content |
                                    SX::doc_perm_modify_annots | SX::doc_perm_fill_form | SX::doc_perm_accessibility |
                                    SX::doc_perm_assemble | SX::doc_perm_quality_print;

// The rights a read-only document still has: the file's own bits decide them.
bool readingPermission(uint permission)
{
    // Compares whole values, so exactly one bit must be passed. A mask such as normal print joined
    // with quality print matches none of them and counts as a right to change the document.
    return permission == SX::doc_perm_normal_print || permission == SX::doc_perm_copy_content ||
           permission == SX::doc_perm_accessibility || permission == SX::doc_perm_quality_print;
}

// Names the type for the error text only; a type the engine adds later falls into the default
// branch and still gives a readable message.
QString unsupportedTypeName(int type)
{
    switch (type) {
    case SX::doc_security_pki: return QStringLiteral("Pki");
    case SX::doc_security_custom: return QStringLiteral("Custom");
    default: return QStringLiteral("Undefined");
    }
}

// Restrictions bind only a reader who is not owner; with an empty owner password every reader is.
QString randomOwnerPassword()
{
    // The alphabet holds 36 characters and bounded(36) yields 0 to 35, so the index stops before
    // the literal's closing zero. QRandomGenerator::system() draws from the operating system's
    // generator, which needs no seed.
    QString text;
    for (int i = 0; i < 32; ++i)
        text += QChar(QLatin1Char("0123456789abcdefghijklmnopqrstuvwxyz"[QRandomGenerator::system()->bounded(36)]));
    return text;
}

// Turns the dialog's choices into the engine's mask; getDocSecurityStruct() does the reverse. A
// flag added to one of them must be added to the other, or a read followed by a write loses it.
unsigned permissionBits(const DocSecurityStruct& s)
{
    unsigned bits = 0;
    if (s.printing) {
        // Quality print counts only together with normal print. With printing off and
        // highQualityPrinting on, neither print bit is set, so a leftover tick for high quality
        // cannot allow printing.
        bits |= SX::doc_perm_normal_print;
        if (s.highQualityPrinting)
            bits |= SX::doc_perm_quality_print;
    }
    if (s.copyingContent)
        bits |= SX::doc_perm_copy_content;
    if (s.accessibility)
        bits |= SX::doc_perm_accessibility;
    if (s.modifyContent)
        bits |= SX::doc_perm_modify_content;
    if (s.annotations)
        bits |= SX::doc_perm_modify_annots;
    if (s.fillForms)
        bits |= SX::doc_perm_fill_form;
    if (s.managePages)
        bits |= SX::doc_perm_assemble;
    return bits;
}

// Lets the log tell whether a password was empty without writing the password itself; the closing
// bracket ends the one opened in the log text before it.
const char* emptyText(const QString& password)
{
    return password.isEmpty() ? "empty )" : "non-empty )";
}

} // namespace

DocSecurity::DocSecurity(DocWrapper* document, const QString& userPassword, const QString& ownerPassword)
    : QObject(document), doc(document)
{
    qCDebug(lcDocSecurity) << "Instance created:" << this;
    SX::PDF::IDocument* sxDocument = doc ? doc->sxPdfDocument() : nullptr;
    // Stays undefined unless the engine answers, so a failed read cannot pass for an unprotected
    // document.
    int type = SX::doc_security_undefined;
    QString failure;
    const bool read = sxDocument && SX::guardedWithCode(QStringLiteral("IDocProperties::get_Security()"),
                                                       [&] {
                                                           SX::PDF::IDocProperties* properties =
                                                               sxDocument->get_Properties();
                                                           sxDocSecurity = properties ? properties->get_Security() : nullptr;
                                                           if (sxDocSecurity)
                                                               type = sxDocSecurity->get_Type();
                                                       },
                                                       failure);
    // Both flags are still false here, so isUnlocked() answers false and a load that made this
    // object stops instead of showing a document whose protection is unknown.
    if (!read || !sxDocSecurity) {
        sxDocSecurity = nullptr;
        qCWarning(lcDocSecurity) << "Can't read doc security" << failure;
        Errors::showError(QStringLiteral("Can't read doc security"));
        return;
    }
    // Without protection there is no password to verify. Setting both flags makes testPermission()
    // grant everything and lets setDocSecurityStruct() add a first password later.
    if (type == SX::doc_security_none) {
        userPassOk = ownerPassOk = true;
        qCInfo(lcDocSecurity) << "Document contains no security parameters";
        return;
    }
    // Leaves through here with both flags false, so a document with another kind of encryption is
    // treated as locked; no password prompt follows, as there is no password handler to check an
    // answer.
    if (type != SX::doc_security_password) {
        Errors::showError(QCoreApplication::translate("Errors", "This type of encryption is not supported yet: %1")
                              .arg(unsupportedTypeName(type)));
        return;
    }
    SX::PDF::IDocSecurity* security = sxDocSecurity;
    sxPasswordSecurity = SX::guarded(QStringLiteral("IDocSecurity::get_PasswordSecurity()"),
                                     [security] { return security->get_PasswordSecurity(); }, nullptr);
    if (SX::PDF::IPasswordSecurity* handler = sxPasswordSecurity) {
        // An empty password is tried for each role first, because many files set only one. A file
        // with just an owner password accepts the empty user password, and the user is then asked
        // for the owner's alone.
        userPassOk = SX::guarded(QStringLiteral("IPasswordSecurity::SetUserPassword(empty)"),
                                 [handler] { return handler->SetUserPassword(L""); }, false);
        ownerPassOk = SX::guarded(QStringLiteral("IPasswordSecurity::SetOwnerPassword(empty)"),
                                  [handler] { return handler->SetOwnerPassword(L""); }, false);
    }
    // The given passwords come after the empty ones and before the prompt. checkPassword() returns
    // at once for a role that has already passed, so a surplus password does no harm and is not
    // stored.
    if (!userPassword.isEmpty())
        checkUserPassword(userPassword);
    if (!ownerPassword.isEmpty())
        checkOwnerPassword(ownerPassword);
    // The result is not used: the caller reads the flags through isUnlocked() and
    // isFullyUnlocked(), since a document with one verified password can still be opened.
    checkModifyUnlocked();
    if (SX::PDF::IPasswordSecurity* handler = sxPasswordSecurity) {
        const int algorithm =
            SX::guarded(QStringLiteral("IPasswordSecurity::get_Algorithm()"), [handler] { return handler->get_Algorithm(); }, 0);
        const int key =
            SX::guarded(QStringLiteral("IPasswordSecurity::get_KeyLength()"), [handler] { return handler->get_KeyLength(); }, 0);
        qCInfo(lcDocSecurity) << "Encryption info:"
                              << "algorythm:" << algorithm << ", key:" << key << ", userPassOk:" << userPassOk
                              << ", ownerPassOk:" << ownerPassOk << ", permissions:" << sxPermissions();
    }
}

DocSecurity::~DocSecurity()
{
    sxPasswordSecurity = nullptr;
    sxDocSecurity = nullptr;
    qCDebug(lcDocSecurity) << "Instance destroyed:" << this;
}

// The prompts get callbacks instead of returning a password, so a wrong entry can be answered
// while the prompt is open. The callbacks set the flags through checkPassword(), and the return
// value is read from those flags afterwards, whatever way the prompt ended.
bool DocSecurity::checkModifyUnlocked()
{
    if (userPassOk && ownerPassOk)
        return true;
    // No handler means unsupported or unreadable protection, for which asking would be pointless.
    if (!sxPasswordSecurity)
        return false;
    UiPrompts* prompts = UiPrompts::instance();
    if (!prompts) {
        qCWarning(lcDocSecurity) << "No prompts to ask for passwords";
        return false;
    }
    const PasswordCheckFuncPtr userCheck = [this](const QString& text) {
        checkUserPassword(text);
        return userPassOk;
    };
    const PasswordCheckFuncPtr ownerCheck = [this](const QString& text) {
        checkOwnerPassword(text);
        return ownerPassOk;
    };
    const QString fileName = doc ? doc->fileInfo().fileName() : QString();
    // Three cases are left, as both flags set has already returned: both missing, only the user's
    // missing, only the owner's missing. Each has its own prompt.
    if (!userPassOk && !ownerPassOk) {
        qCInfo(lcDocSecurity) << "Document has user and owner passwords. Ask user for passwords...";
        prompts->askUserAndOwnerPass(fileName, userCheck, ownerCheck);
    } else if (!userPassOk) {
        qCInfo(lcDocSecurity) << "Document has user password. Ask user for password...";
        prompts->askUserPass(fileName, userCheck);
    } else {
        qCInfo(lcDocSecurity) << "Document has owner password. Ask user for password...";
        prompts->askOwnerPass(fileName, ownerCheck, doc && !doc->isInitialized());
    }
    return userPassOk && ownerPassOk;
}

bool DocSecurity::isInvalid() const
{
    if (sxDocSecurity && doc)
        return false;
    qCWarning(lcDocSecurity) << "DocSecurity is invalid!"
                             << "sxDocSecurity:" << static_cast<const void*>(sxDocSecurity) << ", docWrapper:" << doc;
    return true;
}

void DocSecurity::setStateForTest(unsigned permissions, bool userOk, bool ownerOk)
{
    permissionsForTest = permissions;
    userPassOk = userOk;
    ownerPassOk = ownerOk;
}

// The two fallbacks differ on purpose of the result: no password handler means nothing restricts
// the document, so all bits are set, while a failed engine call grants none.
unsigned DocSecurity::sxPermissions() const
{
    // Tests whether a value was set, not whether it is nonzero: a test state with rights 0 still
    // replaces the file's bits.
    if (permissionsForTest)
        return *permissionsForTest;
    SX::PDF::IPasswordSecurity* handler = sxPasswordSecurity;
    if (!handler)
        return AllPermissions;
    return SX::guarded(QStringLiteral("IPasswordSecurity::get_Permissions()"), [handler] { return handler->get_Permissions(); },
                       0u);
}

// Decides in steps from the two flags. Both passed grants any right; none passed grants nothing;
// exactly one passed grants a reading right if the file's bits allow it. So with the user password
// alone, modifying is refused even when the file sets the modify bit. A test state skips this and
// applies its bits to any unlocked document.
bool DocSecurity::testPermission(uint permission) const
{
    if (permissionsForTest)
        return isUnlocked() && (*permissionsForTest & permission) != 0;
    if (isInvalid())
        return false;
    if (userPassOk && ownerPassOk)
        return true;
    if (!userPassOk && !ownerPassOk)
        return false;
    if (!sxPasswordSecurity || !readingPermission(permission))
        return false;
    return (sxPermissions() & permission) != 0;
}

bool DocSecurity::canCopy() const
{
    return testPermission(SX::doc_perm_copy_content);
}

bool DocSecurity::canModifyContent() const
{
    return testPermission(SX::doc_perm_modify_content);
}

bool DocSecurity::canFillForms() const
{
    return testPermission(SX::doc_perm_fill_form);
}

bool DocSecurity::canModifyAnnots() const
{
    return testPermission(SX::doc_perm_modify_annots);
}

bool DocSecurity::canAssemble() const
{
    return testPermission(SX::doc_perm_assemble);
}

bool DocSecurity::canPrint() const
{
    // Asks twice instead of passing a joined mask, because readingPermission() accepts single bits
    // only.
    return testPermission(SX::doc_perm_normal_print) || testPermission(SX::doc_perm_quality_print);
}

bool DocSecurity::isFullyUnlocked() const
{
    return userPassOk && ownerPassOk;
}

bool DocSecurity::isUnlocked() const
{
    return userPassOk || ownerPassOk;
}

bool DocSecurity::isUserPasswordOk() const
{
    return userPassOk;
}

bool DocSecurity::isOwnerPasswordOk() const
{
    return ownerPassOk;
}

QString DocSecurity::userPassword() const
{
    return userPass;
}

QString DocSecurity::ownerPassword() const
{
    return ownerPass;
}

void DocSecurity::checkUserPassword(const QString& password)
{
    checkPassword(password, false);
}

void DocSecurity::checkOwnerPassword(const QString& password)
{
    checkPassword(password, true);
}

// Verifies one password and, if it holds, hands it to the engine's handler. The flag is a
// reference to the member of the chosen role, so it is updated even on failure, and the text is
// remembered only after both steps succeeded.
void DocSecurity::checkPassword(const QString& password, bool owner)
{
    bool& passed = owner ? ownerPassOk : userPassOk;
    SX::PDF::IPasswordSecurity* handler = sxPasswordSecurity;
    // A passed role is left alone. Otherwise a later wrong entry would set its flag back to false
    // and lock an open document.
    if (!handler || passed)
        return;
    const std::wstring text = password.toStdWString();
    const int kind = owner ? SX::password_owner : SX::password_user;
    SX::SafePtr<SX::PDF::IPasswordChecker> checker = SX::guarded(
        QStringLiteral("IPasswordSecurity::CreatePasswordChecker()"),
        [handler]() -> SX::PDF::IPasswordChecker* { return handler->CreatePasswordChecker(); }, nullptr);
    if (!checker)
        return;
    SX::PDF::IPasswordChecker* check = checker;
    passed = SX::guarded(QStringLiteral("IPasswordChecker::Check()"), [&] { return check->Check(text.c_str(), kind); }, false);
    if (passed) {
        const bool applied =
            owner ? SX::guarded(QStringLiteral("IPasswordSecurity::SetOwnerPassword()"),
                                [&] { return handler->SetOwnerPassword(text.c_str()); }, false)
                  : SX::guarded(QStringLiteral("IPasswordSecurity::SetUserPassword()"),
                                [&] { return handler->SetUserPassword(text.c_str()); }, false);
        // A check the document's own key does not follow would grant rights it cannot use.
        passed = applied;
        if (passed)
            (owner ? ownerPass : userPass) = password;
    }
    checker.release();
}

DocSecurityStruct DocSecurity::getDocSecurityStruct() const
{
    DocSecurityStruct s;
    // Without a handler the record keeps its default values.
    if (!sxPasswordSecurity)
        return s;
    const unsigned p = sxPermissions();
    // A password counts as present if it is still missing or was needed to get in. A file that
    // accepts the empty user password has userPassOk true and userPass empty, so hasReadPassword
    // becomes false.
    s.hasReadPassword = !userPassOk || !userPass.isEmpty();
    s.hasModifyPassword = !ownerPassOk || !ownerPass.isEmpty();
    // Either print bit reads as printing. A file with only the quality bit gives both print flags,
    // and writing that record back sets both bits.
    s.printing = (p & (SX::doc_perm_normal_print | SX::doc_perm_quality_print)) != 0;
    s.highQualityPrinting = (p & SX::doc_perm_quality_print) != 0;
    s.copyingContent = (p & SX::doc_perm_copy_content) != 0;
    s.accessibility = (p & SX::doc_perm_accessibility) != 0;
    s.modifyContent = (p & SX::doc_perm_modify_content) != 0;
    s.annotations = (p & SX::doc_perm_modify_annots) != 0;
    s.fillForms = (p & SX::doc_perm_fill_form) != 0;
    s.managePages = (p & SX::doc_perm_assemble) != 0;
    return s;
}

// Has three outcomes. Neither password wanted removes the protection; a new password text replaces
// the protection and sets its rights; wanted passwords without new text keep the present ones and
// change only the rights of the existing handler.
void DocSecurity::setDocSecurityStruct(const DocSecurityStruct& s)
{
    if (isInvalid())
        return;
    if (!isFullyUnlocked()) {
        qCWarning(lcDocSecurity) << "Can't write new security, file is locked for modify. UserPassOk:" << userPassOk
                                 << ", ownerPassOk:" << ownerPassOk;
        return;
    }
    SX::PDF::IDocSecurity* security = sxDocSecurity;
    QString failure;
    if (!s.hasReadPassword && !s.hasModifyPassword) {
        // There is no password protection to remove, so the document is neither marked modified
        // nor announced.
        if (!sxPasswordSecurity)
            return;
        if (!SX::guardedWithCode(QStringLiteral("IDocSecurity::ChangeSecurity(none)"),
                                 [security] { security->ChangeSecurity(SX::doc_security_none); }, failure)) {
            qCWarning(lcDocSecurity) << "Remove password security failed." << failure;
            Errors::showError(QStringLiteral("Remove password security failed."));
            return;
        }
        qCInfo(lcDocSecurity) << "ChangeSecurity(none) OK";
        // The handler belonged to the protection just removed. With the pointer cleared and both
        // flags set, later questions are answered as for a document that had no protection.
        sxPasswordSecurity = nullptr;
        userPassOk = ownerPassOk = true;
        userPass.clear();
        ownerPass.clear();
        doc->setModified();
        emit doc->lockStateChanged();
        return;
    }
    const unsigned bits = permissionBits(s);
    const QString newUser = s.hasReadPassword ? s.newReadPassword : QString();
    QString newOwner = s.hasModifyPassword ? s.newModifyPassword : QString();
    if (!newUser.isEmpty() || !newOwner.isEmpty()) {
        // A read password alone with copying switched off leaves newOwner empty and bits below the
        // full mask, so a random owner password is made. With all rights granted there is nothing
        // to enforce and it stays empty.
        if (newOwner.isEmpty() && bits != AllPermissions)
            newOwner = randomOwnerPassword();
        SX::PDF::IPasswordSecurity* handler = nullptr;
        bool userSet = false;
        bool ownerSet = false;
        const std::wstring user = newUser.toStdWString();
        const std::wstring owner = newOwner.toStdWString();
        // One guard covers the whole sequence, and the members change only after it. If the engine
        // fails midway, this object keeps its earlier passwords and handler pointer.
        if (!SX::guardedWithCode(QStringLiteral("IDocSecurity::ChangeSecurity(password)"),
                                 [&] {
                                     security->ChangeSecurity(SX::doc_security_password);
                                     handler = security->get_PasswordSecurity();
                                     if (!handler)
                                         return;
                                     handler->set_Algorithm(SX::encryption_algorithm_aes);
                                     handler->set_KeyLength(128);
                                     userSet = handler->SetUserPassword(user.c_str());
                                     ownerSet = handler->SetOwnerPassword(owner.c_str());
                                 },
                                 failure) ||
            !handler) {
            qCWarning(lcDocSecurity) << "Change security type to \"password-protected\" failed." << failure;
            Errors::showError(QStringLiteral("Change security type to \"password-protected\" failed."));
            return;
        }
        qCInfo(lcDocSecurity) << "SetUserPassword(" << emptyText(newUser) << (userSet ? "OK" : "FAILED");
        qCInfo(lcDocSecurity) << "SetOwnerPassword(" << emptyText(newOwner) << (ownerSet ? "OK" : "FAILED");
        sxPasswordSecurity = handler;
        // Kept so that the same file can be opened again without a prompt; this includes an owner
        // password made up above, which the user has not seen.
        userPass = newUser;
        ownerPass = newOwner;
        userPassOk = ownerPassOk = true;
        doc->setModified();
    }
    // Uses the handler just stored, or the earlier one when no new password was given. A failure
    // here is shown but does not return, so the listeners still hear of a password that did
    // change.
    if (SX::PDF::IPasswordSecurity* handler = sxPasswordSecurity) {
        if (SX::guardedWithCode(QStringLiteral("IPasswordSecurity::set_Permissions()"),
                                [handler, bits] { handler->set_Permissions(bits); }, failure)) {
            qCInfo(lcDocSecurity) << "set_Permissions(" << bits << ") OK";
        } else {
            qCWarning(lcDocSecurity) << "Change security permissions failed." << failure;
            Errors::showError(QStringLiteral("Change security permissions failed."));
        }
        if (sxPermissions() != bits)
            doc->setModified();
    }
    qCInfo(lcDocSecurity) << "DocSecurity changed. Emit lockStateChanged() for" << doc;
    emit doc->lockStateChanged();
}
