#include "richcontent.h"

#include "../core/error.h"

namespace pdfcore {

SX::Content::IRichObject* ObjectTrunk::GetTargetObject()
{
    return m_target;
}

bool ObjectTrunk::Equals(SX::IRefObject* other)
{
    return guarded("IObjectTrunk::Equals", [&] {
        if (!other)
            fail(SX::SxErrorInvalidParam, "null object");
        return other == static_cast<SX::IRefObject*>(this);
    });
}

BlankObject::BlankObject(ObjectCollection* parent, ObjectTrunk* trunk) : m_parent(parent), m_trunk(trunk)
{
    m_trunk->AddRef();
    m_trunk->m_target = this;
}

BlankObject::~BlankObject()
{
    orphan();
    m_trunk->Release();
}

void BlankObject::orphan()
{
    if (m_trunk->m_target == this)
        m_trunk->m_target = nullptr;
}

void BlankObject::get_Matrix(SX::sx_matrix* m)
{
    if (m)
        *m = {1, 0, 0, 1, 0, 0};
}

void BlankObject::get_Transform(SX::sx_matrix* m)
{
    get_Matrix(m);
}

void BlankObject::GetBBox(const SX::sx_matrix&, SX::sx_rect* box)
{
    if (box)
        *box = {0, 0, 0, 0};
}

SX::Content::IObjectTrunk* BlankObject::GetTrunk()
{
    m_trunk->AddRef();
    return m_trunk;
}

ObjectCollection::~ObjectCollection()
{
    for (BlankObject* o : m_objects) {
        o->orphan();
        o->Release();
    }
}

unsigned ObjectCollection::get_Count()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return static_cast<unsigned>(m_objects.size());
}

SX::Content::IRichObject* ObjectCollection::Item(unsigned index)
{
    return guarded("IRichObjectCollection::Item", [&]() -> SX::Content::IRichObject* {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        if (index >= m_objects.size())
            fail(SX::SxErrorOutOfRange, "object index out of range");
        return m_objects[index];
    });
}

int ObjectCollection::IndexOf(SX::Content::IRichObject* object)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    for (size_t i = 0; i < m_objects.size(); ++i)
        if (static_cast<SX::Content::IRichObject*>(m_objects[i]) == object)
            return static_cast<int>(i);
    return -1;
}

SX::Content::IObjectTrunk* ObjectCollection::Insert(unsigned index, int richType)
{
    return guarded("IRichObjectCollection::Insert", [&]() -> SX::Content::IObjectTrunk* {
        if (richType != SX::rich_type_blank)
            fail(SX::SxErrorInvalidParam, "only blank objects can be inserted here");
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        if (index > m_objects.size())
            fail(SX::SxErrorOutOfRange, "object index out of range");
        auto* trunk = new ObjectTrunk;
        auto* object = new BlankObject(this, trunk);
        m_objects.insert(m_objects.begin() + index, object);
        return trunk;
    });
}

void ObjectCollection::Remove(unsigned index)
{
    guarded("IRichObjectCollection::Remove", [&] {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        if (index >= m_objects.size())
            fail(SX::SxErrorOutOfRange, "object index out of range");
        BlankObject* object = m_objects[index];
        m_objects.erase(m_objects.begin() + index);
        object->orphan();
        object->Release();
    });
}

void RichContentStub::get_Matrix(SX::sx_matrix* m)
{
    if (m)
        *m = m_matrix;
}

} // namespace pdfcore
