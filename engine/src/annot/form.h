#pragma once
// The interactive form: terminal fields of /AcroForm /Fields and their kinds.

#include "../core/stubs.h"
#include "../doc/doccore.h"

namespace pdfcore {

class FormImpl final : public OwnedObject<SX::PDF::StubIForm<>> {
public:
    using OwnedObject::OwnedObject;
    unsigned get_FieldCount() override;
    void set_AutoUpdateAppearances(bool on) override;
    bool get_AutoUpdateAppearances() override;
    SX::PDF::IFormField* GetField(unsigned index) override;

private:
    bool m_autoUpdate = true;
};

} // namespace pdfcore
