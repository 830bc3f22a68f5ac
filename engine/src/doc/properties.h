#pragma once
// Document information, save options, security, and the document-level destinations and actions.

#include "doccore.h"

#include "../core/stubs.h"

namespace pdfcore {

// A password as AES-256 (revision 6) keys are made from it: SASLprep's mapping and NFKC, in UTF-8.
std::string saslPrep(const std::string& utf8);
// Whether the new protection of s is written with revision 6 (AES-256).
bool newRevision6(const SecurityState& s);

class SaveOptionsImpl final : public OwnedObject<SX::PDF::StubISaveOptions<>> {
public:
    using OwnedObject::OwnedObject;
    bool get_AutoUpdateID() override;
    void set_AutoUpdateID(bool on) override;
    bool get_AutoUpdateMDate() override;
    void set_AutoUpdateMDate(bool on) override;
    bool get_AutoUpdateMetadata() override;
    void set_AutoUpdateMetadata(bool on) override;
    bool get_AutoDowngradeSecurity() override;
    void set_AutoDowngradeSecurity(bool on) override;
    bool get_AutoResetModified() override;
    void set_AutoResetModified(bool on) override;
    bool get_Linearized() override;
    void set_Linearized(bool on) override;
    bool get_ObjectStreams() override;
    void set_ObjectStreams(bool on) override;
    bool get_Intermediate() override;
    void set_Intermediate(bool on) override;
};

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

class DocPropertiesImpl final : public OwnedObject<SX::PDF::StubIDocProperties<>> {
public:
    explicit DocPropertiesImpl(DocCore& core) : OwnedObject(core), m_security(core), m_save(core) {}
    SX::IString* get_ID1() override;
    SX::IString* get_ID2() override;
    SX::PDF::IDocSecurity* get_Security() override { return &m_security; }
    SX::IString* get_FormatVersion() override;
    bool get_Linearized() override;
    SX::IString* GetExtensionVersion(const wchar_t* prefix) override;
    unsigned GetExtensionLevel(const wchar_t* prefix) override;
    unsigned get_RevisionsCount() override;
    unsigned get_CurrentRevision() override;
    SX::PDF::IDest* get_OpenDest() override;
    SX::PDF::IPDFAction* get_OpenAction() override;
    SX::PDF::IPDFActions* GetActions(unsigned trigger) override;
    SX::IString* get_Metadata() override;
    SX::IString* get_BaseURI() override;
    unsigned get_NamedPropertyCount() override;
    SX::IString* GetNamedPropertyName(unsigned index) override;
    SX::IString* GetNamedProperty(const wchar_t* name) override;
    void SetNamedProperty(const wchar_t* name, const wchar_t* value) override;
    bool GetCreationDate(SX::sx_date* date) override;
    bool GetModificationDate(SX::sx_date* date) override;
    SX::PDF::IRawProps* GetRawProperties(const wchar_t* path, unsigned flags) override;
    SX::PDF::IViewerOptions* get_ViewerOptions() override;
    SX::PDF::IRequirements* get_Requirements() override;
    SX::PDF::IScripts* get_Scripts() override;
    bool get_Modified() override;
    SX::PDF::ISaveOptions* get_SaveOptions() override { return &m_save; }

private:
    bool date(const char* key, SX::sx_date* out);
    DocSecurityImpl m_security;
    SaveOptionsImpl m_save;
};

// Reads the protection of a freshly opened document (pdf_needs_password's answer given, and what
// the empty password gave when it needs one: authenticatePassword's bits).
void readSecurity(DocCore& core, bool needsPassword, int opened);

// Authentication bits of a password on a private probe document over the same file:
// 0 wrong, 1 no password needed, 2 user, 4 owner.
int probePassword(DocCore& core, const std::string& password);

// The local time of a PDF date, false when unparseable.
bool parseDate(const char* text, SX::sx_date* out);

// An action and its /Next chain (new), null when the object is no action.
SX::PDF::IPDFActions* actionList(DocCore& core, pdf_obj* action);
// A destination over an explicit destination array (new).
SX::PDF::IDest* newDest(DocCore& core, pdf_obj* array);

} // namespace pdfcore
