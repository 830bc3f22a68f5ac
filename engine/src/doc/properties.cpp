#include "properties.h"

#include "document.h"
#include "passwords.h"
#include "savecheck.h"

#include "../annot/form.h"

#include <QString>
#include <QVector>

#include <cmath>
#include <cstring>
#include <ctime>

namespace pdfcore {

// ---- save options

#define SAVE_FLAG(Name, field) \
    bool SaveOptionsImpl::get_##Name() \
    { \
        std::lock_guard<std::recursive_mutex> lock(m_core.mutex); \
        return m_core.save.field; \
    } \
    void SaveOptionsImpl::set_##Name(bool on) \
    { \
        std::lock_guard<std::recursive_mutex> lock(m_core.mutex); \
        m_core.save.field = on; \
    }

SAVE_FLAG(AutoUpdateID, autoUpdateID)
SAVE_FLAG(AutoUpdateMDate, autoUpdateMDate)
SAVE_FLAG(AutoUpdateMetadata, autoUpdateMetadata)
SAVE_FLAG(AutoDowngradeSecurity, autoDowngradeSecurity)
SAVE_FLAG(AutoResetModified, autoResetModified)
SAVE_FLAG(Linearized, linearized)
SAVE_FLAG(ObjectStreams, objectStreams)
SAVE_FLAG(Intermediate, intermediate)

// ---- security

namespace {

// Characters SASLprep maps to nothing, and the non-ASCII spaces it maps to a space.
bool mappedToNothing(uint ch)
{
    return ch == 0xAD || ch == 0x34F || ch == 0x1806 || (ch >= 0x180B && ch <= 0x180D) || (ch >= 0x200B && ch <= 0x200D) ||
           ch == 0x2060 || (ch >= 0xFE00 && ch <= 0xFE0F) || ch == 0xFEFF;
}

bool nonAsciiSpace(uint ch)
{
    return ch == 0xA0 || ch == 0x1680 || (ch >= 0x2000 && ch <= 0x200B) || ch == 0x202F || ch == 0x205F || ch == 0x3000;
}

} // namespace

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

bool newRevision6(const SecurityState& s)
{
    return s.algorithm == SX::encryption_algorithm_aes && s.keyLength == 256;
}

namespace {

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
    if (s.revision < 6)
        return {typed};
    const std::string prepared = saslPrep(typed);
    if (prepared == typed)
        return {typed};
    return {prepared, typed};
}


bool fullControl(const SecurityState& s)
{
    return !s.encrypted || s.ownerOk;
}

} // namespace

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

int probePassword(DocCore& core, const std::string& password)
{
    if (!core.file)
        fail(SX::SxErrorInvalidUse, "the document has no file to check passwords against");
    int bits = 0;
    fzCall([&](fz_context* c) {
        fz_stream* stm = nullptr;
        pdf_document* probe = nullptr;
        fz_var(stm);
        fz_var(probe);
        fz_try(c)
        {
            stm = newFdStream(c, core.file);
            probe = pdf_open_document_with_stream(c, stm);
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

} // namespace

bool PasswordSecurityImpl::setPassword(const wchar_t* password, bool owner)
{
    DocLock lock(m_core);
    checkCurrent();
    SecurityState& s = m_core.security;
    std::string pw = passwordText(password);
    if (m_fresh) {
        checkNewPassword(newRevision6(s) ? saslPrep(pw) : pw);
        (owner ? s.newOwner : s.newUser) = pw;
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
    const bool opening = !s.userOk;
    s.userOk = true;
    if (owner) {
        s.ownerOk = true;
        s.ownerKnown = true;
        s.ownerPassword = pw;
    }
    if (bits & 2) {
        s.userKnown = true;
        s.userPassword = pw;
    }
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
                return pw == set || (newRevision6(s) && saslPrep(pw) == saslPrep(set));
            }
            if (!s.encrypted)
                return true;
            for (const std::string& form : passwordForms(s, pw)) {
                const int bits = probePassword(*m_core, form);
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
        m_core.security.algorithm = algorithm;
        if (algorithm == SX::encryption_algorithm_aes && m_core.security.keyLength == 40)
            m_core.security.keyLength = 128;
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
        const bool ok = alg == SX::encryption_algorithm_aes ? (bits == 128 || bits == 256) : (bits == 40 || bits == 128);
        if (!ok)
            fail(SX::SxErrorInvalidParam, "key length not supported by the algorithm");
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
        if (!m_fresh)
            s.permissionsChanged = true;
        m_core.changed();
    });
}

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
            method = pdf_crypt_method(c, crypt);
        });
        return newString(QStringLiteral("V=%1 R=%2 %3").arg(version).arg(revision).arg(QString::fromLatin1(method)).toStdWString());
    });
}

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
        if (!fullControl(s))
            fail(SX::SxErrorPermDenied, "changing the security needs the owner password");
        if (type == SX::doc_security_none) {
            s.mode = SecurityState::None;
        } else {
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

// ---- dates

bool parseDate(const char* text, SX::sx_date* out)
{
    if (!text || !*text)
        return false;
    int64_t secs = 0;
    bool ok = true;
    fz_context* c = ctx();
    fz_var(secs);
    fz_try(c)
    {
        secs = pdf_parse_date(c, text);
    }
    fz_catch(c)
    {
        ok = false;
    }
    if (!ok || secs == 0)
        return false;
    const time_t t = static_cast<time_t>(secs);
    struct tm local = {};
    if (!localtime_r(&t, &local))
        return false;
    out->year = static_cast<uint16_t>(local.tm_year + 1900);
    out->month = static_cast<uint16_t>(local.tm_mon + 1);
    out->dayOfWeek = static_cast<uint16_t>(local.tm_wday);
    out->day = static_cast<uint16_t>(local.tm_mday);
    out->hour = static_cast<uint16_t>(local.tm_hour);
    out->minute = static_cast<uint16_t>(local.tm_min);
    out->second = static_cast<uint16_t>(local.tm_sec);
    out->milliseconds = 0;
    return true;
}

// ---- destinations and actions (read-only at the document level)

namespace {

class DestImpl final : public CoreObject<SX::PDF::StubIDest<>> {
public:
    DestImpl(std::shared_ptr<DocCore> core, pdf_obj* array) : CoreObject(std::move(core)), m_dest(pdf_keep_obj(ctx(), array)) {}
    ~DestImpl() override
    {
        try {
            pdf_drop_obj(ctx(), m_dest);
        } catch (...) {
        }
    }
    SX::PDF::IPage* get_Page() override
    {
        return guarded("IDest::get_Page", [&]() -> SX::PDF::IPage* {
            DocLock lock(*m_core);
            pdf_obj* page = nullptr;
            fzCall([&](fz_context* c) {
                page = pdf_array_get(c, m_dest, 0);
                if (!pdf_is_dict(c, page) || pageNumber(c, *m_core, page) < 0)
                    page = nullptr;
            });
            return page ? m_core->pages->wrap(page) : nullptr;
        });
    }
    unsigned get_PageIndex() override
    {
        return guarded("IDest::get_PageIndex", [&]() -> unsigned {
            DocLock lock(*m_core);
            unsigned index = ~0u;
            fzCall([&](fz_context* c) {
                pdf_obj* page = pdf_array_get(c, m_dest, 0);
                if (pdf_is_int(c, page))
                    index = static_cast<unsigned>(pdf_to_int(c, page));
                else if (pdf_is_dict(c, page)) {
                    const int i = pageNumber(c, *m_core, page);
                    if (i >= 0)
                        index = static_cast<unsigned>(i);
                }
            });
            return index;
        });
    }
    SX::IRefObject* get_LogStructItem() override { return nullptr; }
    SX::IString* get_LogStructIdent() override { return newString(std::wstring()); }
    int get_DisplayType() override
    {
        return guarded("IDest::get_DisplayType", [&]() -> int {
            DocLock lock(*m_core);
            int type = SX::DestDisplay_Undefined;
            type = currentType();
            return type;
        });
    }
    double get_Zoom() override
    {
        return guarded("IDest::get_Zoom", [&]() -> double {
            DocLock lock(*m_core);
            double z = 0;
            fzCall([&](fz_context* c) {
                if (pdf_name_eq(c, pdf_array_get(c, m_dest, 1), PDF_NAME(XYZ)))
                    z = pdf_to_real(c, pdf_array_get(c, m_dest, 4));
            });
            return z;
        });
    }
    void GetOffsets(double* left, double* top, double* right, double* bottom, unsigned* asIs) override
    {
        guarded("IDest::GetOffsets", [&] {
            DocLock lock(*m_core);
            double v[4] = {-1, -1, -1, -1}; // left, bottom, right, top
            unsigned unset = 0xF;
            fzCall([&](fz_context* c) {
                const char* name = pdf_to_name(c, pdf_array_get(c, m_dest, 1));
                auto type = [&](const char* n) { return !strcmp(name, n); };
                auto take = [&](int slot, int arrayIndex, unsigned bit) {
                    pdf_obj* o = pdf_array_get(c, m_dest, arrayIndex);
                    if (pdf_is_number(c, o)) {
                        v[slot] = pdf_to_real(c, o);
                        unset &= ~bit;
                    }
                };
                if (type("XYZ")) {
                    take(0, 2, SX::offset_as_is_left);
                    take(3, 3, SX::offset_as_is_top);
                } else if (type("FitH") || type("FitBH")) {
                    take(3, 2, SX::offset_as_is_top);
                } else if (type("FitV") || type("FitBV")) {
                    take(0, 2, SX::offset_as_is_left);
                } else if (type("FitR")) {
                    take(0, 2, SX::offset_as_is_left);
                    take(1, 3, SX::offset_as_is_bottom);
                    take(2, 4, SX::offset_as_is_right);
                    take(3, 5, SX::offset_as_is_top);
                }
            });
            if (left) *left = v[0];
            if (bottom) *bottom = v[1];
            if (right) *right = v[2];
            if (top) *top = v[3];
            if (asIs) *asIs = unset;
        });
    }

    void set_Page(SX::PDF::IPage* page) override
    {
        guarded("IDest::set_Page", [&] {
            auto* impl = dynamic_cast<PageImpl*>(page);
            if (!impl || impl->owner() != m_core.get())
                fail(SX::SxErrorInvalidParam, "the page is not a page of this document");
            DocLock lock(*m_core);
            m_core->doc();
            int index = -1;
            fzCall([&](fz_context* c) { index = pageNumber(c, *m_core, impl->obj()); });
            if (index < 0)
                fail(SX::SxErrorInvalidUse, "the page was deleted");
            fzCall([&](fz_context* c) {
                if (pdf_array_len(c, m_dest) == 0)
                    pdf_array_push(c, m_dest, impl->obj());
                else
                    pdf_array_put(c, m_dest, 0, impl->obj());
            });
            m_core->changed();
        });
    }
    void set_DisplayType(int type) override
    {
        guarded("IDest::set_DisplayType", [&] {
            if (type < SX::DestDisplay_XYZ || type > SX::DestDisplay_FitBV)
                fail(SX::SxErrorInvalidParam, "unknown destination display type");
            DocLock lock(*m_core);
            double v[4];
            unsigned unset = 0;
            readOffsets(v, &unset);
            const double zoom = readZoom();
            fzCall([&](fz_context* c) { write(c, type, v, unset, zoom); });
            m_core->changed();
        });
    }
    void set_Zoom(double zoom) override
    {
        guarded("IDest::set_Zoom", [&] {
            DocLock lock(*m_core);
            if (currentType() != SX::DestDisplay_XYZ)
                return;
            double v[4];
            unsigned unset = 0;
            readOffsets(v, &unset);
            fzCall([&](fz_context* c) { write(c, SX::DestDisplay_XYZ, v, unset, zoom); });
            m_core->changed();
        });
    }
    void SetOffsets(double left, double top, double right, double bottom, unsigned asIs) override
    {
        guarded("IDest::SetOffsets", [&] {
            DocLock lock(*m_core);
            int type = currentType();
            if (type == SX::DestDisplay_Undefined)
                type = SX::DestDisplay_XYZ;
            const double v[4] = {left, bottom, right, top};
            const double zoom = readZoom();
            fzCall([&](fz_context* c) { write(c, type, v, asIs, zoom); });
            m_core->changed();
        });
    }

private:
    int currentType()
    {
        int type = SX::DestDisplay_Undefined;
        fzCall([&](fz_context* c) {
            const char* n = pdf_to_name(c, pdf_array_get(c, m_dest, 1));
            for (int i = 0; i < 8; ++i)
                if (!strcmp(n, kTypeNames[i]))
                    type = i + 1;
        });
        return type;
    }
    double readZoom()
    {
        double z = 0;
        fzCall([&](fz_context* c) {
            if (pdf_name_eq(c, pdf_array_get(c, m_dest, 1), PDF_NAME(XYZ)))
                z = pdf_to_real(c, pdf_array_get(c, m_dest, 4));
        });
        return z;
    }
    // left, bottom, right, top; unset coordinates get their offset_as_is bit.
    void readOffsets(double v[4], unsigned* unset)
    {
        GetOffsets(&v[0], &v[3], &v[2], &v[1], unset);
    }
    // Rewrites the array after the page for the display type; a coordinate that is -1, not
    // finite or flagged as-is is written as null.
    void write(fz_context* c, int type, const double v[4], unsigned asIs, double zoom)
    {
        auto value = [&](int slot, unsigned bit) -> pdf_obj* {
            const double d = v[slot];
            if ((asIs & bit) || d == -1 || !std::isfinite(d))
                return PDF_NULL;
            return pdf_new_real(c, static_cast<float>(d));
        };
        auto push = [&](pdf_obj* o) { pdf_array_push_drop(c, m_dest, o); };
        if (pdf_array_len(c, m_dest) == 0)
            pdf_array_push_int(c, m_dest, 0);
        while (pdf_array_len(c, m_dest) > 1)
            pdf_array_delete(c, m_dest, pdf_array_len(c, m_dest) - 1);
        pdf_array_push_name(c, m_dest, kTypeNames[type - 1]);
        switch (type) {
        case SX::DestDisplay_XYZ:
            push(value(0, SX::offset_as_is_left));
            push(value(3, SX::offset_as_is_top));
            push(zoom > 0 && std::isfinite(zoom) ? pdf_new_real(c, static_cast<float>(zoom)) : PDF_NULL);
            break;
        case SX::DestDisplay_FitH:
        case SX::DestDisplay_FitBH:
            push(value(3, SX::offset_as_is_top));
            break;
        case SX::DestDisplay_FitV:
        case SX::DestDisplay_FitBV:
            push(value(0, SX::offset_as_is_left));
            break;
        case SX::DestDisplay_FitR:
            push(value(0, SX::offset_as_is_left));
            push(value(1, SX::offset_as_is_bottom));
            push(value(2, SX::offset_as_is_right));
            push(value(3, SX::offset_as_is_top));
            break;
        default:
            break;
        }
    }

    static constexpr const char* kTypeNames[8] = {"XYZ", "Fit", "FitH", "FitV", "FitR", "FitB", "FitBH", "FitBV"};
    pdf_obj* m_dest;
};

unsigned actionKind(const char* s)
{
    static const struct { const char* name; unsigned kind; } kinds[] = {
        {"GoTo", 0x1}, {"GoToR", 0x2}, {"GoToE", 0x4}, {"Thread", 0x8}, {"URI", 0x10}, {"Launch", 0x20},
        {"Sound", 0x40}, {"Movie", 0x80}, {"Hide", 0x100}, {"Named", 0x200}, {"SubmitForm", 0x400},
        {"ResetForm", 0x800}, {"ImportData", 0x1000}, {"JavaScript", 0x2000}, {"SetOCGState", 0x4000},
        {"Rendition", 0x8000}, {"Trans", 0x10000}, {"GoTo3DView", 0x20000}, {"RichMediaExecute", 0x40000},
        {"GoToDp", 0x80000}};
    for (const auto& k : kinds)
        if (!strcmp(s, k.name))
            return k.kind;
    return 0;
}

class ActionImpl final : public CoreObject<SX::PDF::StubIPDFAction<>> {
public:
    ActionImpl(std::shared_ptr<DocCore> core, pdf_obj* dict) : CoreObject(std::move(core)), m_action(pdf_keep_obj(ctx(), dict)) {}
    ~ActionImpl() override
    {
        try {
            pdf_drop_obj(ctx(), m_action);
        } catch (...) {
        }
    }
    unsigned get_Kind() override
    {
        return guarded("IPDFAction::get_Kind", [&]() -> unsigned {
            DocLock lock(*m_core);
            unsigned k = 0;
            fzCall([&](fz_context* c) { k = actionKind(pdf_to_name(c, pdf_dict_get(c, m_action, PDF_NAME(S)))); });
            return k;
        });
    }
    SX::IString* get_URI() override
    {
        return guarded("IPDFAction::get_URI", [&]() -> SX::IString* {
            DocLock lock(*m_core);
            std::wstring uri;
            fzCall([&](fz_context* c) { uri = textOf(c, pdf_dict_get(c, m_action, PDF_NAME(URI))); });
            return newString(uri);
        });
    }
    bool get_IsMap() override
    {
        return guarded("IPDFAction::get_IsMap", [&]() -> bool {
            DocLock lock(*m_core);
            bool map = false;
            fzCall([&](fz_context* c) { map = pdf_to_bool(c, pdf_dict_get(c, m_action, PDF_NAME(IsMap))); });
            return map;
        });
    }
    SX::PDF::IDest* get_Dest() override
    {
        return guarded("IPDFAction::get_Dest", [&]() -> SX::PDF::IDest* {
            DocLock lock(*m_core);
            pdf_obj* d = nullptr;
            fzCall([&](fz_context* c) {
                d = pdf_dict_get(c, m_action, PDF_NAME(D));
                if (!pdf_is_array(c, d))
                    d = nullptr;
            });
            return d ? new DestImpl(m_core, d) : nullptr;
        });
    }
    SX::IString* get_NamedDest() override
    {
        return guarded("IPDFAction::get_NamedDest", [&]() -> SX::IString* {
            DocLock lock(*m_core);
            std::wstring name;
            fzCall([&](fz_context* c) {
                pdf_obj* d = pdf_dict_get(c, m_action, PDF_NAME(D));
                if (pdf_is_name(c, d) || pdf_is_string(c, d))
                    name = textOf(c, d);
            });
            return newString(name);
        });
    }

private:
    pdf_obj* m_action;
};

class ActionsImpl final : public CoreObject<SX::PDF::StubIPDFActions<>> {
public:
    ActionsImpl(std::shared_ptr<DocCore> core, std::vector<pdf_obj*> chain) : CoreObject(std::move(core)), m_chain(std::move(chain)) {}
    ~ActionsImpl() override
    {
        try {
            for (pdf_obj* o : m_chain)
                pdf_drop_obj(ctx(), o);
        } catch (...) {
        }
    }
    unsigned get_Count() override { return static_cast<unsigned>(m_chain.size()); }
    SX::PDF::IPDFAction* Item(unsigned index) override
    {
        return guarded("IPDFActions::Item", [&]() -> SX::PDF::IPDFAction* {
            if (index >= m_chain.size())
                fail(SX::SxErrorOutOfRange, "action index out of range");
            DocLock lock(*m_core);
            return new ActionImpl(m_core, m_chain[index]);
        });
    }

private:
    std::vector<pdf_obj*> m_chain;
};

// The action and its /Next chain, each action once (loops stop).
SX::PDF::IPDFActions* actionsOf(DocCore& core, pdf_obj* action)
{
    std::vector<pdf_obj*> chain;
    fzCall([&](fz_context* c) {
        pdf_obj* a = action;
        while (pdf_is_dict(c, a) && chain.size() < 256) {
            bool seen = false;
            for (pdf_obj* o : chain)
                seen = seen || (pdf_to_num(c, o) && pdf_to_num(c, o) == pdf_to_num(c, a)) || o == a;
            if (seen)
                break;
            chain.push_back(pdf_keep_obj(c, a));
            pdf_obj* next = pdf_dict_get(c, a, PDF_NAME(Next));
            a = pdf_is_array(c, next) ? pdf_array_get(c, next, 0) : next;
        }
    });
    if (chain.empty())
        return nullptr;
    return new ActionsImpl(core.shared_from_this(), std::move(chain));
}

class RawPropsImpl final : public CoreObject<SX::PDF::StubIRawProps<>> {
public:
    RawPropsImpl(std::shared_ptr<DocCore> core, pdf_obj* dict) : CoreObject(std::move(core)), m_dict(pdf_keep_obj(ctx(), dict)) {}
    ~RawPropsImpl() override
    {
        try {
            pdf_drop_obj(ctx(), m_dict);
        } catch (...) {
        }
    }
    unsigned get_Count() override
    {
        return guarded("IRawProps::get_Count", [&]() -> unsigned {
            DocLock lock(*m_core);
            int n = 0;
            fzCall([&](fz_context* c) { n = pdf_dict_len(c, m_dict); });
            return static_cast<unsigned>(n);
        });
    }
    SX::IString* GetKey(unsigned index) override
    {
        return guarded("IRawProps::GetKey", [&]() -> SX::IString* {
            DocLock lock(*m_core);
            std::wstring key;
            bool ok = false;
            fzCall([&](fz_context* c) {
                if (static_cast<int>(index) < pdf_dict_len(c, m_dict)) {
                    key = widen(pdf_to_name(c, pdf_dict_get_key(c, m_dict, static_cast<int>(index))));
                    ok = true;
                }
            });
            if (!ok)
                fail(SX::SxErrorOutOfRange, "key index out of range");
            return newString(key);
        });
    }
    int GetType(const wchar_t* key) override
    {
        return guarded("IRawProps::GetType", [&]() -> int {
            DocLock lock(*m_core);
            int type = 0;
            const std::string k = toUtf8(key);
            fzCall([&](fz_context* c) {
                pdf_obj* v = pdf_dict_gets(c, m_dict, k.c_str());
                if (!v) type = 0;
                else if (pdf_is_name(c, v)) type = 1;
                else if (pdf_is_string(c, v)) type = 2;
                else if (pdf_is_number(c, v)) type = 3;
                else if (pdf_is_bool(c, v)) type = 4;
                else if (pdf_is_stream(c, v)) type = 7;
                else if (pdf_is_dict(c, v)) type = 5;
                else if (pdf_is_array(c, v)) type = 6;
            });
            return type;
        });
    }
    SX::IString* GetString(const wchar_t* key) override
    {
        return guarded("IRawProps::GetString", [&]() -> SX::IString* {
            DocLock lock(*m_core);
            std::wstring text;
            const std::string k = toUtf8(key);
            fzCall([&](fz_context* c) { text = textOf(c, pdf_dict_gets(c, m_dict, k.c_str())); });
            return newString(text);
        });
    }
    double GetNumber(const wchar_t* key) override
    {
        return guarded("IRawProps::GetNumber", [&]() -> double {
            DocLock lock(*m_core);
            double v = 0;
            const std::string k = toUtf8(key);
            fzCall([&](fz_context* c) { v = pdf_to_real(c, pdf_dict_gets(c, m_dict, k.c_str())); });
            return v;
        });
    }
    bool GetBool(const wchar_t* key) override
    {
        return guarded("IRawProps::GetBool", [&]() -> bool {
            DocLock lock(*m_core);
            bool v = false;
            const std::string k = toUtf8(key);
            fzCall([&](fz_context* c) { v = pdf_to_bool(c, pdf_dict_gets(c, m_dict, k.c_str())); });
            return v;
        });
    }

private:
    pdf_obj* m_dict;
};

class ViewerOptionsImpl final : public RefObject<SX::PDF::StubIViewerOptions<>> {
public:
    ViewerOptionsImpl(int layout, unsigned flags) : m_layout(layout), m_flags(flags) {}
    int get_PageLayout() override { return m_layout; }
    unsigned get_UIFlags() override { return m_flags; }

private:
    int m_layout;
    unsigned m_flags;
};

class CountImpl final : public RefObject<SX::PDF::StubIRequirements<>> {
public:
    explicit CountImpl(unsigned n) : m_n(n) {}
    unsigned get_Count() override { return m_n; }

private:
    unsigned m_n;
};

class ScriptsImpl final : public RefObject<SX::PDF::StubIScripts<>> {
public:
    explicit ScriptsImpl(unsigned n) : m_n(n) {}
    unsigned get_Count() override { return m_n; }

private:
    unsigned m_n;
};

int nameTreeCount(fz_context* c, pdf_obj* node, int depth)
{
    if (!pdf_is_dict(c, node) || depth > 32)
        return 0;
    int n = pdf_array_len(c, pdf_dict_get(c, node, PDF_NAME(Names))) / 2;
    pdf_obj* kids = pdf_dict_get(c, node, PDF_NAME(Kids));
    for (int i = 0; i < pdf_array_len(c, kids); ++i)
        n += nameTreeCount(c, pdf_array_get(c, kids, i), depth + 1);
    return n;
}

std::wstring hexOf(fz_context* c, pdf_obj* s)
{
    static const char* digits = "0123456789ABCDEF";
    std::wstring out;
    if (!pdf_is_string(c, s))
        return out;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(pdf_to_str_buf(c, s));
    const size_t n = pdf_to_str_len(c, s);
    for (size_t i = 0; i < n; ++i) {
        out.push_back(static_cast<wchar_t>(digits[p[i] >> 4]));
        out.push_back(static_cast<wchar_t>(digits[p[i] & 15]));
    }
    return out;
}

} // namespace

SX::PDF::IPDFActions* actionList(DocCore& core, pdf_obj* action)
{
    return actionsOf(core, action);
}

SX::PDF::IDest* newDest(DocCore& core, pdf_obj* array)
{
    return new DestImpl(core.shared_from_this(), array);
}

// ---- properties

#define PROPS_OP(name) \
    DocLock lock(m_core); \
    pdf_document* doc = m_core.doc()

SX::IString* DocPropertiesImpl::get_ID1()
{
    return guarded("IDocProperties::get_ID1", [&]() -> SX::IString* {
        PROPS_OP();
        std::wstring id;
        fzCall([&](fz_context* c) { id = hexOf(c, pdf_array_get(c, pdf_dict_get(c, pdf_trailer(c, doc), PDF_NAME(ID)), 0)); });
        return newString(id);
    });
}

SX::IString* DocPropertiesImpl::get_ID2()
{
    return guarded("IDocProperties::get_ID2", [&]() -> SX::IString* {
        PROPS_OP();
        std::wstring id;
        fzCall([&](fz_context* c) { id = hexOf(c, pdf_array_get(c, pdf_dict_get(c, pdf_trailer(c, doc), PDF_NAME(ID)), 1)); });
        return newString(id);
    });
}

SX::IString* DocPropertiesImpl::get_FormatVersion()
{
    return guarded("IDocProperties::get_FormatVersion", [&]() -> SX::IString* {
        PROPS_OP();
        int version = 17;
        fzCall([&](fz_context* c) {
            // pdf_version answers the catalog's /Version whenever there is one, also a lower one.
            version = doc->version;
            const char* v = pdf_to_name(c, pdf_dict_get(c, pdf_dict_get(c, pdf_trailer(c, doc), PDF_NAME(Root)), PDF_NAME(Version)));
            int major = 0, minor = 0;
            if (sscanf(v, "%d.%d", &major, &minor) == 2 && major * 10 + minor > version)
                version = major * 10 + minor;
        });
        return newString(QStringLiteral("%1.%2").arg(version / 10).arg(version % 10).toStdWString());
    });
}

bool DocPropertiesImpl::get_Linearized()
{
    return guarded("IDocProperties::get_Linearized", [&]() -> bool {
        PROPS_OP();
        bool lin = false;
        fzCall([&](fz_context* c) { lin = pdf_doc_was_linearized(c, doc) != 0; });
        return lin;
    });
}

namespace {

pdf_obj* extension(fz_context* c, pdf_document* doc, const std::string& prefix)
{
    pdf_obj* ext = pdf_dict_gets(c, pdf_dict_get(c, pdf_trailer(c, doc), PDF_NAME(Root)), "Extensions");
    if (!pdf_is_dict(c, ext))
        return nullptr;
    if (prefix.empty())
        return pdf_dict_len(c, ext) ? pdf_dict_get_val(c, ext, 0) : nullptr;
    return pdf_dict_gets(c, ext, prefix.c_str());
}

} // namespace

SX::IString* DocPropertiesImpl::GetExtensionVersion(const wchar_t* prefix)
{
    return guarded("IDocProperties::GetExtensionVersion", [&]() -> SX::IString* {
        PROPS_OP();
        std::wstring v;
        const std::string p = toUtf8(prefix);
        fzCall([&](fz_context* c) { v = textOf(c, pdf_dict_gets(c, extension(c, doc, p), "BaseVersion")); });
        return newString(v);
    });
}

unsigned DocPropertiesImpl::GetExtensionLevel(const wchar_t* prefix)
{
    return guarded("IDocProperties::GetExtensionLevel", [&]() -> unsigned {
        PROPS_OP();
        int level = 0;
        const std::string p = toUtf8(prefix);
        fzCall([&](fz_context* c) { level = pdf_to_int(c, pdf_dict_gets(c, extension(c, doc, p), "ExtensionLevel")); });
        return static_cast<unsigned>(std::max(0, level));
    });
}

unsigned DocPropertiesImpl::get_RevisionsCount()
{
    return guarded("IDocProperties::get_RevisionsCount", [&]() -> unsigned {
        PROPS_OP();
        int n = 1;
        fzCall([&](fz_context* c) { n = pdf_count_versions(c, doc); });
        return static_cast<unsigned>(std::max(1, n));
    });
}

unsigned DocPropertiesImpl::get_CurrentRevision()
{
    return get_RevisionsCount() - 1;
}

SX::PDF::IDest* DocPropertiesImpl::get_OpenDest()
{
    return guarded("IDocProperties::get_OpenDest", [&]() -> SX::PDF::IDest* {
        PROPS_OP();
        pdf_obj* open = nullptr;
        fzCall([&](fz_context* c) {
            open = pdf_dict_gets(c, pdf_dict_get(c, pdf_trailer(c, doc), PDF_NAME(Root)), "OpenAction");
            if (!pdf_is_array(c, open))
                open = nullptr;
        });
        return open ? new DestImpl(m_core.shared_from_this(), open) : nullptr;
    });
}

SX::PDF::IPDFAction* DocPropertiesImpl::get_OpenAction()
{
    return guarded("IDocProperties::get_OpenAction", [&]() -> SX::PDF::IPDFAction* {
        PROPS_OP();
        pdf_obj* open = nullptr;
        fzCall([&](fz_context* c) {
            open = pdf_dict_gets(c, pdf_dict_get(c, pdf_trailer(c, doc), PDF_NAME(Root)), "OpenAction");
            if (!pdf_is_dict(c, open))
                open = nullptr;
        });
        return open ? new ActionImpl(m_core.shared_from_this(), open) : nullptr;
    });
}

SX::PDF::IPDFActions* DocPropertiesImpl::GetActions(unsigned trigger)
{
    return guarded("IDocProperties::GetActions", [&]() -> SX::PDF::IPDFActions* {
        PROPS_OP();
        pdf_obj* action = nullptr;
        fzCall([&](fz_context* c) {
            pdf_obj* root = pdf_dict_get(c, pdf_trailer(c, doc), PDF_NAME(Root));
            pdf_obj* aa = pdf_dict_get(c, root, PDF_NAME(AA));
            switch (trigger) {
            case SX::pdf_event_doc_open: action = pdf_dict_gets(c, root, "OpenAction"); break;
            case SX::pdf_event_doc_close: action = pdf_dict_gets(c, aa, "WC"); break;
            case SX::pdf_event_doc_before_save: action = pdf_dict_gets(c, aa, "WS"); break;
            case SX::pdf_event_doc_after_save: action = pdf_dict_gets(c, aa, "DS"); break;
            case SX::pdf_event_doc_before_print: action = pdf_dict_gets(c, aa, "WP"); break;
            case SX::pdf_event_doc_after_print: action = pdf_dict_gets(c, aa, "DP"); break;
            default: break;
            }
            if (!pdf_is_dict(c, action))
                action = nullptr;
        });
        return action ? actionsOf(m_core, action) : nullptr;
    });
}

SX::IString* DocPropertiesImpl::get_Metadata()
{
    return guarded("IDocProperties::get_Metadata", [&]() -> SX::IString* {
        PROPS_OP();
        fz_buffer* buf = nullptr;
        unsigned char* data = nullptr;
        size_t n = 0;
        fzCall([&](fz_context* c) {
            pdf_obj* md = pdf_dict_get(c, pdf_dict_get(c, pdf_trailer(c, doc), PDF_NAME(Root)), PDF_NAME(Metadata));
            if (!pdf_is_stream(c, md))
                return;
            buf = pdf_load_stream(c, md);
            n = fz_buffer_storage(c, buf, &data);
        });
        std::wstring text;
        try {
            text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<int>(n)).toStdWString();
        } catch (...) {
            fz_drop_buffer(ctx(), buf);
            throw;
        }
        fz_drop_buffer(ctx(), buf); // dropping never throws
        return newString(text);
    });
}

SX::IString* DocPropertiesImpl::get_BaseURI()
{
    return guarded("IDocProperties::get_BaseURI", [&]() -> SX::IString* {
        PROPS_OP();
        std::wstring text;
        fzCall([&](fz_context* c) {
            pdf_obj* uri = pdf_dict_get(c, pdf_dict_get(c, pdf_trailer(c, doc), PDF_NAME(Root)), PDF_NAME(URI));
            text = textOf(c, pdf_dict_gets(c, uri, "Base"));
        });
        return newString(text);
    });
}

namespace {

pdf_obj* infoDict(fz_context* c, pdf_document* doc)
{
    pdf_obj* info = pdf_dict_get(c, pdf_trailer(c, doc), PDF_NAME(Info));
    return pdf_is_dict(c, info) ? info : nullptr;
}

std::vector<std::wstring> textKeys(fz_context* c, pdf_document* doc)
{
    std::vector<std::wstring> keys;
    pdf_obj* info = infoDict(c, doc);
    const int n = pdf_dict_len(c, info);
    for (int i = 0; i < n; ++i)
        if (pdf_is_string(c, pdf_dict_get_val(c, info, i)))
            keys.push_back(widen(pdf_to_name(c, pdf_dict_get_key(c, info, i))));
    return keys;
}

} // namespace

unsigned DocPropertiesImpl::get_NamedPropertyCount()
{
    return guarded("IDocProperties::get_NamedPropertyCount", [&]() -> unsigned {
        PROPS_OP();
        std::vector<std::wstring> keys;
        fzCall([&](fz_context* c) { keys = textKeys(c, doc); });
        return static_cast<unsigned>(keys.size());
    });
}

SX::IString* DocPropertiesImpl::GetNamedPropertyName(unsigned index)
{
    return guarded("IDocProperties::GetNamedPropertyName", [&]() -> SX::IString* {
        PROPS_OP();
        std::vector<std::wstring> keys;
        fzCall([&](fz_context* c) { keys = textKeys(c, doc); });
        if (index >= keys.size())
            fail(SX::SxErrorOutOfRange, "property index out of range");
        return newString(keys[index]);
    });
}

SX::IString* DocPropertiesImpl::GetNamedProperty(const wchar_t* name)
{
    return guarded("IDocProperties::GetNamedProperty", [&]() -> SX::IString* {
        PROPS_OP();
        const std::string key = toUtf8(name);
        std::wstring value;
        if (!key.empty())
            fzCall([&](fz_context* c) { value = textOf(c, pdf_dict_gets(c, infoDict(c, doc), key.c_str())); });
        return newString(value);
    });
}

void DocPropertiesImpl::SetNamedProperty(const wchar_t* name, const wchar_t* value)
{
    guarded("IDocProperties::SetNamedProperty", [&] {
        const std::string key = toUtf8(name);
        if (key.empty() || key.find_first_of(" /()<>[]{}%") != std::string::npos)
            fail(SX::SxErrorInvalidParam, "not a valid entry name");
        PROPS_OP();
        const std::wstring text = value ? std::wstring(value) : std::wstring();
        fzCall([&](fz_context* c) {
            pdf_obj* info = infoDict(c, doc);
            if (text.empty()) {
                if (info)
                    pdf_dict_dels(c, info, key.c_str());
                return;
            }
            if (!info) {
                // MuPDF's metadata setter needs an existing /Info.
                info = pdf_add_new_dict(c, doc, 8);
                pdf_dict_put_drop(c, pdf_trailer(c, doc), PDF_NAME(Info), info);
            }
            pdf_dict_puts_drop(c, info, key.c_str(), newText(c, doc, text));
        });
        m_core.changed();
    });
}

bool DocPropertiesImpl::date(const char* key, SX::sx_date* out)
{
    if (!out)
        fail(SX::SxErrorInvalidParam, "null date");
    PROPS_OP();
    std::string text;
    fzCall([&](fz_context* c) {
        pdf_obj* v = pdf_dict_gets(c, infoDict(c, doc), key);
        if (pdf_is_string(c, v))
            text.assign(pdf_to_str_buf(c, v), pdf_to_str_len(c, v));
    });
    return parseDate(text.c_str(), out);
}

bool DocPropertiesImpl::GetCreationDate(SX::sx_date* d)
{
    return guarded("IDocProperties::GetCreationDate", [&] { return date("CreationDate", d); });
}

bool DocPropertiesImpl::GetModificationDate(SX::sx_date* d)
{
    return guarded("IDocProperties::GetModificationDate", [&] { return date("ModDate", d); });
}

SX::PDF::IRawProps* DocPropertiesImpl::GetRawProperties(const wchar_t* path, unsigned)
{
    return guarded("IDocProperties::GetRawProperties", [&]() -> SX::PDF::IRawProps* {
        if (path && *path)
            fail(SX::SxErrorNotImplemented, "only the catalogue's entries are available");
        PROPS_OP();
        pdf_obj* root = nullptr;
        fzCall([&](fz_context* c) { root = pdf_dict_get(c, pdf_trailer(c, doc), PDF_NAME(Root)); });
        return new RawPropsImpl(m_core.shared_from_this(), root);
    });
}

SX::PDF::IViewerOptions* DocPropertiesImpl::get_ViewerOptions()
{
    return guarded("IDocProperties::get_ViewerOptions", [&]() -> SX::PDF::IViewerOptions* {
        PROPS_OP();
        bool present = false;
        int layout = -1;
        unsigned flags = 0;
        fzCall([&](fz_context* c) {
            pdf_obj* root = pdf_dict_get(c, pdf_trailer(c, doc), PDF_NAME(Root));
            pdf_obj* pl = pdf_dict_gets(c, root, "PageLayout");
            pdf_obj* vp = pdf_dict_gets(c, root, "ViewerPreferences");
            present = pl || vp;
            static const char* layouts[] = {"SinglePage", "OneColumn", "TwoColumnLeft", "TwoColumnRight", "TwoPageLeft", "TwoPageRight"};
            for (int i = 0; i < 6; ++i)
                if (pdf_is_name(c, pl) && !strcmp(pdf_to_name(c, pl), layouts[i]))
                    layout = i;
            static const char* keys[] = {"HideToolbar", "HideMenubar", "HideWindowUI", "FitWindow", "CenterWindow", "DisplayDocTitle"};
            for (int i = 0; i < 6; ++i)
                if (pdf_to_bool(c, pdf_dict_gets(c, vp, keys[i])))
                    flags |= 1u << i;
        });
        return present ? new ViewerOptionsImpl(layout, flags) : nullptr;
    });
}

SX::PDF::IRequirements* DocPropertiesImpl::get_Requirements()
{
    return guarded("IDocProperties::get_Requirements", [&]() -> SX::PDF::IRequirements* {
        PROPS_OP();
        int n = -1;
        fzCall([&](fz_context* c) {
            pdf_obj* r = pdf_dict_gets(c, pdf_dict_get(c, pdf_trailer(c, doc), PDF_NAME(Root)), "Requirements");
            if (r)
                n = pdf_is_array(c, r) ? pdf_array_len(c, r) : 1;
        });
        return n >= 0 ? new CountImpl(static_cast<unsigned>(n)) : nullptr;
    });
}

SX::PDF::IScripts* DocPropertiesImpl::get_Scripts()
{
    return guarded("IDocProperties::get_Scripts", [&]() -> SX::PDF::IScripts* {
        PROPS_OP();
        int n = -1;
        fzCall([&](fz_context* c) {
            pdf_obj* names = pdf_dict_get(c, pdf_dict_get(c, pdf_trailer(c, doc), PDF_NAME(Root)), PDF_NAME(Names));
            pdf_obj* js = pdf_dict_get(c, names, PDF_NAME(JavaScript));
            if (js)
                n = nameTreeCount(c, js, 0);
        });
        return n >= 0 ? new ScriptsImpl(static_cast<unsigned>(n)) : nullptr;
    });
}

bool DocPropertiesImpl::get_Modified()
{
    std::lock_guard<std::recursive_mutex> lock(m_core.mutex);
    return m_core.modified;
}

} // namespace pdfcore
