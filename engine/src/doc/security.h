#pragma once
// The document's password protection: the handler read from the file and a new one.

#include "doccore.h"

#include "../core/stubs.h"

namespace pdfcore {

// A password as AES-256 (revision 6) keys are made from it: SASLprep's mapping and NFKC, in UTF-8.
std::string saslPrep(const std::string& utf8);
// Whether the new protection of s is written with revision 6 (AES-256).
bool newRevision6(const SecurityState& s);

// The handler of the protection read from the file (fresh == false) or of a new protection.
class PasswordSecurityImpl final : public OwnedObject<SX::PDF::StubIPasswordSecurity<>> {
public:
    PasswordSecurityImpl(DocCore& core, bool fresh) : OwnedObject(core), m_fresh(fresh) {}
    bool SetUserPassword(const wchar_t* password) override;
    bool SetOwnerPassword(const wchar_t* password) override;
    SX::PDF::IPasswordChecker* CreatePasswordChecker() override;
    bool get_FullControl() override;
    int get_Algorithm() override;
    void set_Algorithm(int algorithm) override;
    int get_KeyLength() override;
    void set_KeyLength(int bits) override;
    unsigned get_Permissions() override;
    void set_Permissions(unsigned bits) override;

private:
    void checkCurrent();
    // Authenticates (a protection from the file) or sets (a new one) the user or owner password.
    bool setPassword(const wchar_t* password, bool owner);
    bool m_fresh;
};

class DocSecurityImpl final : public OwnedObject<SX::PDF::StubIDocSecurity<>> {
public:
    explicit DocSecurityImpl(DocCore& core) : OwnedObject(core), m_file(core, false), m_new(core, true) {}
    int get_Type() override;
    SX::IString* get_HandlerName() override;
    SX::IString* get_HandlerFormat() override;
    SX::PDF::IPasswordSecurity* get_PasswordSecurity() override;
    void ChangeSecurity(int type) override;

private:
    PasswordSecurityImpl m_file;
    PasswordSecurityImpl m_new;
};

// Reads the protection of a freshly opened document (pdf_needs_password's answer given, and what
// the empty password gave when it needs one: authenticatePassword's bits).
void readSecurity(DocCore& core, bool needsPassword, int opened);

// Authentication bits of a password on a private probe document over the same file:
// 0 wrong, 1 no password needed, 2 user, 4 owner.
int probePassword(DocCore& core, const std::string& password);

} // namespace pdfcore
