#pragma once
// The first form of a page's editable content: the page content is validated by MuPDF's
// interpreter, and the top-level collection holds only blank objects (insert and remove), which
// is what the content check needs. The full content model replaces it.

#include "../core/refobject.h"
#include "../core/stubs.h"

#include <mutex>
#include <vector>

namespace pdfcore {

class BlankObject;
class RichContentStub;

class ObjectTrunk final : public RefObject<SX::Content::StubIObjectTrunk<>> {
public:
    int get_ObjectKind() override { return SX::object_kind_content; }
    bool Exists() override { return m_target != nullptr; }
    SX::Content::IRichObject* GetTargetObject() override;
    bool Equals(SX::IRefObject* other) override;

    BlankObject* m_target = nullptr;
};

class ObjectCollection final : public PermanentObject<SX::Content::StubIRichObjectCollection<>> {
public:
    ~ObjectCollection() override;
    SX::Content::IRichObject* get_Owner() override { return nullptr; }
    unsigned get_Count() override;
    SX::Content::IRichObject* Item(unsigned index) override;
    int IndexOf(SX::Content::IRichObject* object) override;
    SX::Content::IObjectTrunk* Insert(unsigned index, int richType) override;
    void Remove(unsigned index) override;

private:
    std::recursive_mutex m_mutex;
    std::vector<BlankObject*> m_objects;
};

class BlankObject final : public RefObject<SX::Content::StubIRichObject<>> {
public:
    BlankObject(ObjectCollection* parent, ObjectTrunk* trunk);
    int get_ObjectKind() override { return SX::object_kind_content; }
    int get_RichType() override { return SX::rich_type_blank; }
    unsigned get_Flags() override { return 0; }
    void set_Flags(unsigned) override {}
    double get_Opacity() override { return 1.0; }
    void get_Matrix(SX::sx_matrix* m) override;
    void get_Transform(SX::sx_matrix* m) override;
    void GetBBox(const SX::sx_matrix& m, SX::sx_rect* box) override;
    SX::Content::IRichObjectCollection* get_Parent() override { return m_parent; }
    SX::Content::IObjectTrunk* GetTrunk() override;
    void orphan();

private:
    ~BlankObject() override;
    ObjectCollection* m_parent;
    ObjectTrunk* m_trunk;
};

class RichContentStub final : public RefObject<SX::Content::StubIRichContent<>> {
public:
    RichContentStub(const SX::sx_matrix& pageToPdf, unsigned upi) : m_matrix(pageToPdf), m_upi(upi) {}
    SX::Content::IRichObjectCollection* get_Objects() override { return &m_objects; }
    void get_Matrix(SX::sx_matrix* m) override;
    bool get_Modified() override { return false; }
    bool get_SyncChanges() override { return true; }
    unsigned get_UPI() override { return m_upi; }
    bool get_HasHiddenObjects() override { return false; }
    unsigned get_Resolution() override { return 72; }

private:
    ObjectCollection m_objects;
    SX::sx_matrix m_matrix;
    unsigned m_upi;
};

} // namespace pdfcore
