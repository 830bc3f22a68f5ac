#pragma once
// The formatted description of an annotation (/RC, /DS, /Q), borrowed from its annotation.

#include "annots.h"

namespace pdfcore {

class FormattedText final : public SX::PDF::StubIRichText<> {
public:
    explicit FormattedText(AnnotData* owner) : m_owner(owner) {}
    // Counted with its annotation: a reference on it keeps the annotation alive.
    unsigned long AddRef() override { return m_owner->iface()->AddRef(); }
    unsigned long Release() override { return m_owner->iface()->Release(); }
    int get_ObjectKind() override { return SX::object_kind_none; }

    SX::IString* get_Content() override;
    SX::IString* get_Style() override;
    int get_Alignment() override;
    void set_Alignment(int alignment) override;
    SX::XHTML::IRichText* GetRT() override;
    void SetRT(SX::XHTML::IRichText* text) override;

private:
    AnnotData* m_owner;
};

} // namespace pdfcore
