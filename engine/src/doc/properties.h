/*
 * Declares the objects through which callers reach a document's properties and its save options,
 * plus the date parser they share with other code. DocPropertiesImpl is the entry point: it
 * contains the security and save-option objects as members, and all three are built on the same
 * DocCore, where the actual state lives.
 */
#pragma once
// Document information and save options.

#include "doccore.h"
#include "security.h"

#include "../core/stubs.h"

namespace pdfcore {

// A view without data of its own: every flag is read from and written to the core under its mutex,
// so a change is visible at once to whoever reads the core's save settings.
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

class DocPropertiesImpl final : public OwnedObject<SX::PDF::StubIDocProperties<>> {
public:
    // Takes the core by reference and passes the same one to both members.
    explicit DocPropertiesImpl(DocCore& core) : OwnedObject(core), m_security(core), m_save(core) {}
    SX::IString* get_ID1() override;
    SX::IString* get_ID2() override;
    // Points at a member, so the pointer is good only as long as this object exists and must not
    // be deleted by the caller. The same goes for get_SaveOptions.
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
    // Expects to run inside guarded, because it throws on a null out.
    bool date(const char* key, SX::sx_date* out);
    DocSecurityImpl m_security;
    SaveOptionsImpl m_save;
};

// The local time of a PDF date, false when unparseable.
bool parseDate(const char* text, SX::sx_date* out);

} // namespace pdfcore
