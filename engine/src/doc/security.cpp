/*
 * Keeps the state of a document's password protection, checks passwords against it and prepares
 * the protection of the next save. All of it rests on one SecurityState in the DocCore:
 * readSecurity fills it from the /Encrypt dictionary, and the interface methods read or change it
 * under the document lock. Its mode decides who may act: Keep serves the file's own protection,
 * New a protection being composed, None its removal. Passwords for the file are tried on a second
 * copy opened by probePassword before the live document is touched. ChangeSecurity must come first
 * for a new protection, as it resets the scheme, permissions and passwords that the setters then
 * adjust.
 */
#include "security.h"

#include "passwords.h"
#include "savecheck.h"

#include "../annot/form.h"

#include <QString>
#include <QVector>

#include <algorithm>
#include <cstring>

namespace pdfcore {

namespace {

// Characters SASLprep maps to nothing, and the non-ASCII spaces it maps to a space.
bool mappedToNothing(uint ch)
{
    return ch == 0xAD || ch == 0x34F || ch == 0x1806 || (ch >= 0x180B && ch <= 0x180D) || (ch >= 0x200B && ch <= 0x200D) ||
           ch == 0x2060 || (ch >= 0xFE00 && ch <= 0xFE0F) || ch == 0xFEFF;
}

// U+200B is in this range and also in mappedToNothing. saslPrep tests that one first, so the
// character vanishes and does not become a space.
bool nonAsciiSpace(uint ch)
{
    return ch == 0xA0 || ch == 0x1680 || (ch >= 0x2000 && ch <= 0x200B) || ch == 0x202F || ch == 0x205F || ch == 0x3000;
}

} // namespace

// Works on code points, so that characters beyond U+FFFF are tested whole, and normalises last,
// over the mapped text. For example "a", U+00AD, U+00A0, U+FB01 gives "a fi": the soft hyphen
// goes, the no-break space becomes a space and NFKC splits the ligature.
std::string saslPrep(const std::string& utf8)
{
    const QString in = QString::fromUtf8(utf8.data(), static_cast<int>(utf8.size()));
    QString mapped;
    for (uint ch : in.toUcs4()) {
        if (mappedToNothing(ch))
            continue;
        if (nonAsciiSpace(ch))
            ch = 0x20;
        if (QChar::requiresSurrogates(ch)) {
            mapped += QChar(QChar::highSurrogate(ch));
            mapped += QChar(QChar::lowSurrogate(ch));
        } else {
            mapped += QChar(static_cast<ushort>(ch));
        }
    }
    return mapped.normalized(QString::NormalizationForm_KC).toStdString();
}

// Tells whether the protection being composed will be revision 6. It goes by the chosen scheme;
// s.revision is the revision read from the file and says nothing about a new protection.
bool newRevision6(const SecurityState& s)
{
    return s.algorithm == SX::encryption_algorithm_aes && s.keyLength == 256;
}

namespace {

// The permission bits kept in SecurityState, 0xF3C together. Reading and setting both mask with
// this, so other bits of a file's value or a caller's argument never reach s.permissions.
constexpr unsigned kPermBits = 0x4 | 0x8 | 0x10 | 0x20 | 0x100 | 0x200 | 0x400 | 0x800;

pdf_obj* encryptDict(fz_context* c, pdf_document* doc)
{
    return pdf_dict_get(c, pdf_trailer(c, doc), PDF_NAME(Encrypt));
}

std::string passwordText(const wchar_t* password)
{
    return toUtf8(password);
}

// The forms of a typed password to try, first the one the handler's revision asks for: revision 6
// keys are made from the SASLprep form, files of other writers may hold the text as typed.
std::vector<std::string> passwordForms(const SecurityState& s, const std::string& typed)
{
    // Below revision 6 there is one form, the typed one. From 6 on the prepared form comes first,
    // and the typed one follows only when it differs, which spares a second opening of the file
    // for plain ASCII passwords.
    if (s.revision < 6)
        return {typed};
    const std::string prepared = saslPrep(typed);
    if (prepared == typed)
        return {typed};
    return {prepared, typed};
}


// The user password alone does not give this: an encrypted document needs ownerOk, which
// setPassword sets only in an owner check that succeeded.
bool fullControl(const SecurityState& s)
{
    return !s.encrypted || s.ownerOk;
}

} // namespace

// Builds the state in a local and assigns it as a whole at the end, so anything held before, new
// passwords included, is replaced. The caller says whether the file still wants a password and
// whether it could be opened without one.
void readSecurity(DocCore& core, bool needsPassword, int opened)
{
    SecurityState s;
    fzCall([&](fz_context* c) {
        pdf_obj* enc = encryptDict(c, core.pdf);
        // Without a dictionary (a reference to a missing object) there is no handler and no crypt.
        if (!enc || (!pdf_is_dict(c, enc) && !core.pdf->crypt)) {
            s.fileType = SX::doc_security_none;
            return;
        }
        s.mode = SecurityState::Keep;
        if (!pdf_is_dict(c, enc)) {
            s.fileType = SX::doc_security_undefined;
            return;
        }
        pdf_obj* filter = pdf_dict_get(c, enc, PDF_NAME(Filter));
        const char* sub = pdf_to_name(c, pdf_dict_get(c, enc, PDF_NAME(SubFilter)));
        if (pdf_name_eq(c, filter, PDF_NAME(Standard)))
            s.fileType = SX::doc_security_password;
        else if (!strcmp(pdf_to_name(c, filter), "Adobe.PubSec") || strstr(sub, "pubsec") || strstr(sub, "PubSec"))
            s.fileType = SX::doc_security_pki;
        else if (pdf_is_name(c, filter))
            s.fileType = SX::doc_security_custom;
        else
            s.fileType = SX::doc_security_undefined;
        pdf_crypt* crypt = core.pdf->crypt;
        s.encrypted = crypt != nullptr;
        if (crypt) {
            // MuPDF names the string filter's method; the streams' filter is the protection's
            // algorithm when the two differ (strings left in the clear).
            const CryptMethod streams = cryptFilterMethod(c, enc, PDF_NAME(StmF));
            const char* method = pdf_crypt_method(c, crypt);
            if (streams == CryptMethod::Aes128 || streams == CryptMethod::Aes256)
                s.algorithm = SX::encryption_algorithm_aes;
            else if (streams == CryptMethod::Rc4)
                s.algorithm = SX::encryption_algorithm_rc4;
            else
                s.algorithm = !strncmp(method, "AES", 3) ? SX::encryption_algorithm_aes
                            : !strcmp(method, "RC4")     ? SX::encryption_algorithm_rc4
                                                         : SX::encryption_algorithm_none;
            s.keyLength = pdf_crypt_length(c, crypt);
            s.revision = pdf_crypt_revision(c, crypt);
            unsigned p = static_cast<unsigned>(pdf_crypt_permissions(c, crypt)) & kPermBits;
            // Revision 2 knows only the four low permissions, so each of the finer ones is derived
            // from the low one that covered it. A value of 0x14 (print and copy) becomes 0xA14:
            // 0x10 brings 0x200 and 0x4 brings 0x800.
            if (pdf_crypt_revision(c, crypt) <= 2) {
                p &= 0x3C;
                if (p & 0x20) p |= 0x100;
                if (p & 0x10) p |= 0x200;
                if (p & 0x8) p |= 0x400;
                if (p & 0x4) p |= 0x800;
            }
            s.permissions = p;
        }
    });
    s.needsPassword = needsPassword;
    if (s.encrypted && !needsPassword) {
        // MuPDF opened it with the empty password.
        s.userOk = true;
        s.userKnown = true;
    } else if (s.encrypted && opened) {
        // Readable without the user password: only attached files encrypted, or the empty
        // password is the owner's. The user password stays unknown.
        s.userOk = true;
    }
    core.security = s;
}

// Opens the file a second time and authenticates there, so a wrong password cannot disturb the key
// of the live document. The result is MuPDF's bit set: 0 refused, 1 no password needed, 2 user, 4
// owner, and 6 when one password is both.
int probePassword(DocCore& core, const std::string& password)
{
    if (!core.file)
        fail(SX::SxErrorInvalidUse, "the document has no file to check passwords against");
    int bits = 0;
    fzCall([&](fz_context* c) {
        fz_stream* stm = nullptr;
        pdf_document* probe = nullptr;
        // Both pointers are assigned inside fz_try and read in fz_always. Without fz_var their
        // values could be lost in the longjmp of an error, and the stream or document would leak.
        fz_var(stm);
        fz_var(probe);
        fz_try(c)
        {
            stm = newFdStream(c, core.file);
            probe = pdf_open_document_with_stream(c, stm);
            // The protection the document found in a repair of its looping sections.
            if (!probe->crypt && core.pdf && core.pdf->crypt && xrefLoopCut(c, probe))
                repairShortSections(c, probe);
            bits = authenticatePassword(c, probe, password);
        }
        fz_always(c)
        {
            pdf_drop_document(c, probe);
            fz_drop_stream(c, stm);
        }
        fz_catch(c)
        {
            fz_rethrow(c);
        }
    });
    return bits;
}

void PasswordSecurityImpl::checkCurrent()
{
    m_core.checkOpen();
    const SecurityState& s = m_core.security;
    // An object for a new protection is valid only while the mode is New. The one for the file's
    // protection is valid in any other mode, None included, provided the file has a password
    // handler.
    const bool current = m_fresh ? s.mode == SecurityState::New
                                 : s.mode != SecurityState::New && s.fileType == SX::doc_security_password;
    if (!current)
        fail(SX::SxErrorInvalidUse, "this protection is no longer the document's");
}

namespace {

void checkNewPassword(const std::string& pw)
{
    if (pw.size() > 127)
        fail(SX::SxErrorDocSecurity, "password longer than 127 bytes");
}

// Revisions 2 to 4 hold a password as bytes of one 8-bit encoding, and readers disagree which
// (MuPDF drops what PDFDocEncoding lacks, poppler takes the UTF-8 bytes as typed): beyond ASCII
// only revision 6, which holds UTF-8, keeps a password as it was typed for every reader.
bool needsRevision6(const std::string& pw)
{
    // The cast matters where char is signed: the first UTF-8 byte of "é", 0xC3, would be -61 there
    // and never reach 0x80.
    return std::any_of(pw.begin(), pw.end(), [](char ch) { return static_cast<unsigned char>(ch) >= 0x80; });
}

bool newPasswordsNeedRevision6(const SecurityState& s)
{
    return needsRevision6(s.newUser) || needsRevision6(s.newOwner);
}

// Keeps the scheme setters from undoing what setPassword raised. With "é" as the new user
// password, asking for a 128-bit key throws; the password has to be replaced by an ASCII one
// first.
void checkSchemeKeepsPasswords(const SecurityState& s, int algorithm, int keyLength)
{
    if (newPasswordsNeedRevision6(s) && !(algorithm == SX::encryption_algorithm_aes && keyLength == 256))
        fail(SX::SxErrorDocSecurity, "a password beyond ASCII is kept only by AES-256");
}

} // namespace

// Does two jobs. For a new protection it records the password to write; for the file's own it
// tries to unlock the document and returns false when the password is refused. Errors leave
// through fail, so callers wrap it in guarded.
bool PasswordSecurityImpl::setPassword(const wchar_t* password, bool owner)
{
    DocLock lock(m_core);
    checkCurrent();
    SecurityState& s = m_core.security;
    std::string pw = passwordText(password);
    if (m_fresh) {
        // The change is made on a copy and assigned only after the checks, so a refused password
        // leaves the state as it was.
        SecurityState next = s;
        (owner ? next.newOwner : next.newUser) = pw;
        // The step up to AES-256 must precede the length check, which depends on the scheme. It is
        // not taken back when an ASCII password later replaces this one.
        if (newPasswordsNeedRevision6(next)) {
            next.algorithm = SX::encryption_algorithm_aes;
            next.keyLength = 256;
        }
        // Revision 6 measures the prepared form, which may be shorter: 43 ligatures U+FB01 are 129
        // bytes as typed but 86 once prepared, and pass. What is stored is still the typed text.
        checkNewPassword(newRevision6(next) ? saslPrep(pw) : pw);
        s = next;
        m_core.changed();
        return true;
    }
    if (!s.encrypted)
        return true;
    // What the user check needs: any password that opens the file; the owner check: the owner's.
    const int needed = owner ? 4 : 7;
    int bits = 0;
    for (const std::string& form : passwordForms(s, pw)) {
        bits = probePassword(m_core, form);
        if (bits & needed) {
            pw = form;
            break;
        }
    }
    if (!(bits & needed))
        return false;
    // Nothing to unlock (only attached files are encrypted): the key the live document may hold
    // from another password stays.
    if (bits == 1) {
        s.userOk = true;
        return true;
    }
    // Only a password the probe accepted touches the live document's key.
    int live = 0;
    fzCall([&](fz_context* c) { live = authenticatePassword(c, m_core.pdf, pw); });
    if (!(live & needed))
        return false;
    // Has to be read before userOk is set. It limits the building of appearances below to the
    // first unlock, while the page work runs after each accepted password.
    const bool opening = !s.userOk;
    s.userOk = true;
    if (owner) {
        s.ownerOk = true;
        s.ownerKnown = true;
        s.ownerPassword = pw;
    }
    // Goes by what the password proved to be, not by which method was called. An owner password
    // given to SetUserPassword yields 4: the document opens, but no password is recorded and full
    // control is not granted. A password that is both yields 6 and is recorded here too.
    if (bits & 2) {
        s.userKnown = true;
        s.userPassword = pw;
    }
    checkCutXrefLoop(m_core);
    noteFilePages(m_core);
    repairPageCounts(m_core, false);
    normalisePageTree(m_core);
    noteOpenPages(m_core);
    m_core.dropAllLists();
    // The form is readable only now: as at the open of a file without a password.
    if (opening)
        buildAppearancesAtOpen(m_core);
    return true;
}

bool PasswordSecurityImpl::SetUserPassword(const wchar_t* password)
{
    return guarded("IPasswordSecurity::SetUserPassword", [&] { return setPassword(password, false); });
}

bool PasswordSecurityImpl::SetOwnerPassword(const wchar_t* password)
{
    return guarded("IPasswordSecurity::SetOwnerPassword", [&] { return setPassword(password, true); });
}

namespace {

// Answers whether a password fits without unlocking anything or changing the state. It shares
// ownership of the core, so it may outlive the security object that made it.
class PasswordChecker final : public CoreObject<SX::PDF::StubIPasswordChecker<>> {
public:
    PasswordChecker(std::shared_ptr<DocCore> core, bool fresh) : CoreObject(std::move(core)), m_fresh(fresh) {}
    bool Check(const wchar_t* password, int kind) override
    {
        return guarded("IPasswordChecker::Check", [&]() -> bool {
            if (kind != SX::password_user && kind != SX::password_owner)
                fail(SX::SxErrorInvalidParam, "unknown password kind");
            DocLock lock(*m_core);
            const SecurityState& s = m_core->security;
            const std::string pw = toUtf8(password);
            if (m_fresh)
            {
                const std::string& set = kind == SX::password_user ? s.newUser : s.newOwner;
                // Under revision 6, spellings with the same prepared form count as equal: "a b"
                // matches a password set with a no-break space. A password not yet set is empty
                // and matches empty input.
                return pw == set || (newRevision6(s) && saslPrep(pw) == saslPrep(set));
            }
            if (!s.encrypted)
                return true;
            for (const std::string& form : passwordForms(s, pw)) {
                const int bits = probePassword(*m_core, form);
                // The owner password also passes as the user's, because any non-zero result opens
                // the file. The owner check insists on bit 4.
                if (kind == SX::password_user ? bits != 0 : (bits & 4) != 0)
                    return true;
            }
            return false;
        });
    }

private:
    bool m_fresh;
};

} // namespace

SX::PDF::IPasswordChecker* PasswordSecurityImpl::CreatePasswordChecker()
{
    return guarded("IPasswordSecurity::CreatePasswordChecker", [&]() -> SX::PDF::IPasswordChecker* {
        DocLock lock(m_core);
        checkCurrent();
        return new PasswordChecker(m_core.shared_from_this(), m_fresh);
    });
}

bool PasswordSecurityImpl::get_FullControl()
{
    return guarded("IPasswordSecurity::get_FullControl", [&]() -> bool {
        DocLock lock(m_core);
        return m_fresh || fullControl(m_core.security);
    });
}

int PasswordSecurityImpl::get_Algorithm()
{
    return guarded("IPasswordSecurity::get_Algorithm", [&]() -> int {
        DocLock lock(m_core);
        return m_core.security.algorithm;
    });
}

void PasswordSecurityImpl::set_Algorithm(int algorithm)
{
    guarded("IPasswordSecurity::set_Algorithm", [&] {
        DocLock lock(m_core);
        if (!m_fresh || m_core.security.mode != SecurityState::New)
            fail(SX::SxErrorInvalidUse, "the algorithm of a kept protection cannot change");
        if (algorithm != SX::encryption_algorithm_rc4 && algorithm != SX::encryption_algorithm_aes)
            fail(SX::SxErrorInvalidParam, "unknown algorithm");
        // AES takes no 40-bit key here, so leaving RC4 at 40 bits raises the length to 128. Both
        // values are checked against the new passwords before either is stored.
        const int keyLength = algorithm == SX::encryption_algorithm_aes && m_core.security.keyLength == 40 ? 128 : m_core.security.keyLength;
        checkSchemeKeepsPasswords(m_core.security, algorithm, keyLength);
        m_core.security.algorithm = algorithm;
        m_core.security.keyLength = keyLength;
        m_core.changed();
    });
}

int PasswordSecurityImpl::get_KeyLength()
{
    return guarded("IPasswordSecurity::get_KeyLength", [&]() -> int {
        DocLock lock(m_core);
        return m_core.security.keyLength;
    });
}

void PasswordSecurityImpl::set_KeyLength(int bits)
{
    guarded("IPasswordSecurity::set_KeyLength", [&] {
        DocLock lock(m_core);
        if (!m_fresh || m_core.security.mode != SecurityState::New)
            fail(SX::SxErrorInvalidUse, "the key length of a kept protection cannot change");
        const int alg = m_core.security.algorithm;
        // The allowed lengths depend on the algorithm already set: 128 or 256 for AES, 40 or 128
        // for RC4. To go from 40-bit RC4 to AES-256, set the algorithm first.
        const bool ok = alg == SX::encryption_algorithm_aes ? (bits == 128 || bits == 256) : (bits == 40 || bits == 128);
        if (!ok)
            fail(SX::SxErrorInvalidParam, "key length not supported by the algorithm");
        checkSchemeKeepsPasswords(m_core.security, alg, bits);
        m_core.security.keyLength = bits;
        m_core.changed();
    });
}

unsigned PasswordSecurityImpl::get_Permissions()
{
    return guarded("IPasswordSecurity::get_Permissions", [&]() -> unsigned {
        DocLock lock(m_core);
        const SecurityState& s = m_core.security;
        unsigned p = s.permissions & kPermBits;
        // Full control is worked out at each call from the owner state and never stored, so it
        // appears as soon as the owner password is accepted.
        if (m_fresh || fullControl(s))
            p |= SX::doc_perm_full_control;
        return p;
    });
}

void PasswordSecurityImpl::set_Permissions(unsigned bits)
{
    guarded("IPasswordSecurity::set_Permissions", [&] {
        DocLock lock(m_core);
        checkCurrent();
        SecurityState& s = m_core.security;
        if (!m_fresh && !fullControl(s))
            fail(SX::SxErrorPermDenied, "changing permissions needs the owner password");
        s.permissions = bits & kPermBits;
        // Marks that a kept protection now differs in its permissions from the one in the file.
        if (!m_fresh)
            s.permissionsChanged = true;
        m_core.changed();
    });
}

// Reports the protection as the caller has chosen it: a pending new or removed protection hides
// the file's type, which shows only in mode Keep.
int DocSecurityImpl::get_Type()
{
    return guarded("IDocSecurity::get_Type", [&]() -> int {
        DocLock lock(m_core);
        const SecurityState& s = m_core.security;
        if (s.mode == SecurityState::New)
            return SX::doc_security_password;
        if (s.mode == SecurityState::None)
            return SX::doc_security_none;
        return s.fileType;
    });
}

SX::IString* DocSecurityImpl::get_HandlerName()
{
    return guarded("IDocSecurity::get_HandlerName", [&]() -> SX::IString* {
        DocLock lock(m_core);
        const SecurityState& s = m_core.security;
        if (s.mode == SecurityState::New)
            return newString(L"Standard");
        if (s.mode == SecurityState::None || !m_core.pdf)
            return newString(std::wstring());
        std::wstring name;
        fzCall([&](fz_context* c) {
            pdf_obj* enc = encryptDict(c, m_core.pdf);
            // MuPDF gives an empty string for anything that is not a name, so a document without
            // /Encrypt or /Filter yields an empty handler name.
            name = widen(pdf_to_name(c, pdf_dict_get(c, enc, PDF_NAME(Filter))));
        });
        return newString(name);
    });
}

SX::IString* DocSecurityImpl::get_HandlerFormat()
{
    return guarded("IDocSecurity::get_HandlerFormat", [&]() -> SX::IString* {
        DocLock lock(m_core);
        const SecurityState& s = m_core.security;
        if (s.mode == SecurityState::New) {
            // Derived from the chosen scheme, as no crypt exists for it yet. The defaults of
            // ChangeSecurity, AES with 128 bits, give "V=4 R=4 AESV2".
            const char* text = s.algorithm == SX::encryption_algorithm_aes
                                   ? (s.keyLength == 256 ? "V=5 R=6 AESV3" : "V=4 R=4 AESV2")
                                   : (s.keyLength == 40 ? "V=1 R=2 RC4" : "V=2 R=3 RC4");
            return newString(widen(text));
        }
        if (s.mode == SecurityState::None || !m_core.pdf || !m_core.pdf->crypt)
            return newString(std::wstring());
        int version = 0, revision = 0;
        const char* method = "";
        fzCall([&](fz_context* c) {
            pdf_crypt* crypt = m_core.pdf->crypt;
            version = pdf_crypt_version(c, crypt);
            revision = pdf_crypt_revision(c, crypt);
            // Points to a string constant inside MuPDF, so it stays valid after the call. It names
            // the string filter's method and can differ from get_Algorithm, which prefers that of
            // the streams.
            method = pdf_crypt_method(c, crypt);
        });
        return newString(QStringLiteral("V=%1 R=%2 %3").arg(version).arg(revision).arg(QString::fromLatin1(method)).toStdWString());
    });
}

// The returned objects are members of this one and not new allocations. Null means there is no
// password protection to work with: none at all, one marked for removal, or another handler's.
SX::PDF::IPasswordSecurity* DocSecurityImpl::get_PasswordSecurity()
{
    return guarded("IDocSecurity::get_PasswordSecurity", [&]() -> SX::PDF::IPasswordSecurity* {
        DocLock lock(m_core);
        const SecurityState& s = m_core.security;
        if (s.mode == SecurityState::New)
            return &m_new;
        if (s.mode == SecurityState::Keep && s.fileType == SX::doc_security_password)
            return &m_file;
        return nullptr;
    });
}

void DocSecurityImpl::ChangeSecurity(int type)
{
    guarded("IDocSecurity::ChangeSecurity", [&] {
        DocLock lock(m_core);
        if (type != SX::doc_security_none && type != SX::doc_security_password)
            fail(SX::SxErrorNotImplemented, "only password protection is supported");
        SecurityState& s = m_core.security;
        // Still judged by the file's protection when a new one is pending, because the mode
        // changes below leave encrypted and ownerOk alone.
        if (!fullControl(s))
            fail(SX::SxErrorPermDenied, "changing the security needs the owner password");
        if (type == SX::doc_security_none) {
            s.mode = SecurityState::None;
        } else {
            // Each call starts afresh with all permissions granted and both passwords empty, so a
            // second call discards what was set since the first. Passwords, scheme and permissions
            // must be set after it.
            s.mode = SecurityState::New;
            s.algorithm = SX::encryption_algorithm_aes;
            s.keyLength = 128;
            s.permissions = kPermBits;
            s.newUser.clear();
            s.newOwner.clear();
        }
        m_core.changed();
    });
}

} // namespace pdfcore
