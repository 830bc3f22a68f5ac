#include "richcontent.h"

#include "../core/error.h"

#include <algorithm>

namespace pdfcore {

namespace {

SX::sx_rect unite(const SX::sx_rect& a, const SX::sx_rect& b)
{
    if (a.width <= 0 && a.height <= 0)
        return b;
    if (b.width <= 0 && b.height <= 0)
        return a;
    const double x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
    const double x1 = std::max(a.x + a.width, b.x + b.width), y1 = std::max(a.y + a.height, b.y + b.height);
    return {x0, y0, x1 - x0, y1 - y0};
}

bool isEmpty(const SX::sx_rect& r)
{
    return r.width <= 0 && r.height <= 0;
}

} // namespace

SX::Content::IRichObject* ObjectTrunk::GetTargetObject()
{
    return m_target ? m_target->iface() : nullptr;
}

bool ObjectTrunk::Equals(SX::IRefObject* other)
{
    return guarded("IObjectTrunk::Equals", [&] {
        if (!other)
            fail(SX::SxErrorInvalidParam, "null object");
        if (other == static_cast<SX::IRefObject*>(this))
            return true;
        if (other->get_ObjectKind() != SX::object_kind_content)
            return false;
        auto* trunk = dynamic_cast<ObjectTrunk*>(other);
        return trunk && m_target && trunk->m_target == m_target;
    });
}

std::string addResource(fz_context* ctx, pdf_document* doc, pdf_obj* resources, pdf_obj* type,
                        const char* prefix, pdf_obj* obj)
{
    pdf_obj* dict = pdf_dict_get(ctx, resources, type);
    if (!pdf_is_dict(ctx, dict))
        dict = pdf_dict_put_dict(ctx, resources, type, 4);
    for (int i = 1;; ++i) {
        const std::string name = prefix + std::to_string(i);
        if (!pdf_dict_gets(ctx, dict, name.c_str())) {
            pdf_dict_puts(ctx, dict, name.c_str(), obj);
            (void)doc;
            return name;
        }
    }
}

void ObjectNode::touch()
{
    // The writers are not built yet: nothing is written.
}

void ObjectNode::attachTrunk()
{
    trunk = new ObjectTrunk;
    trunk->m_target = this;
}

void ObjectNode::orphan()
{
    if (trunk) {
        if (trunk->m_target == this)
            trunk->m_target = nullptr;
        trunk->Release();
        trunk = nullptr;
    }
}

SX::sx_matrix ObjectNode::transform() const
{
    return parent ? multiply(matrix, parent->ownerTransform()) : matrix;
}

SX::sx_rect ObjectNode::pageBox() const
{
    if (isEmpty(box))
        return {0, 0, 0, 0};
    return pdfcore::transform(transform(), box);
}

void GroupObject::updateBox()
{
    SX::sx_rect r{0, 0, 0, 0};
    for (ObjectNode* child : m_children.nodes())
        if (!isEmpty(child->box))
            r = unite(r, pdfcore::transform(child->matrix, child->box));
    box = r;
}

ObjectCollection::~ObjectCollection()
{
    for (ObjectNode* o : m_objects) {
        o->orphan();
        o->parent = nullptr;
        o->iface()->Release();
    }
}

SX::Content::IRichObject* ObjectCollection::get_Owner()
{
    return m_owner ? m_owner->iface() : nullptr;
}

SX::sx_matrix ObjectCollection::ownerTransform() const
{
    return m_owner ? m_owner->transform() : SX::sx_matrix{1, 0, 0, 1, 0, 0};
}

void ObjectCollection::append(ObjectNode* node)
{
    node->parent = this;
    if (!node->trunk)
        node->attachTrunk();
    m_objects.push_back(node);
}

unsigned ObjectCollection::get_Count()
{
    return static_cast<unsigned>(m_objects.size());
}

SX::Content::IRichObject* ObjectCollection::Item(unsigned index)
{
    return guarded("IRichObjectCollection::Item", [&]() -> SX::Content::IRichObject* {
        if (index >= m_objects.size())
            fail(SX::SxErrorOutOfRange, "object index out of range");
        return m_objects[index]->iface();
    });
}

int ObjectCollection::IndexOf(SX::Content::IRichObject* object)
{
    for (size_t i = 0; i < m_objects.size(); ++i)
        if (m_objects[i]->iface() == object)
            return static_cast<int>(i);
    return -1;
}

SX::Content::IObjectTrunk* ObjectCollection::Insert(unsigned index, int richType)
{
    return guarded("IRichObjectCollection::Insert", [&]() -> SX::Content::IObjectTrunk* {
        if (richType != SX::rich_type_blank)
            fail(SX::SxErrorInvalidParam, "only blank objects can be inserted here");
        if (index > m_objects.size())
            fail(SX::SxErrorOutOfRange, "object index out of range");
        auto* object = new BlankObject;
        object->parent = this;
        object->attachTrunk();
        m_objects.insert(m_objects.begin() + index, object);
        return object->GetTrunk();
    });
}

void ObjectCollection::Remove(unsigned index)
{
    guarded("IRichObjectCollection::Remove", [&] {
        if (index >= m_objects.size())
            fail(SX::SxErrorOutOfRange, "object index out of range");
        ObjectNode* object = m_objects[index];
        // Until the content writer exists, removing a parsed object would change only the model and
        // leave the object in the saved file.
        if (object->type != SX::rich_type_blank)
            fail(SX::SxErrorNotImplemented, "removing content objects is not available yet");
        m_objects.erase(m_objects.begin() + index);
        object->orphan();
        object->parent = nullptr;
        object->iface()->Release();
    });
}

// Finder

ObjectFinder::~ObjectFinder()
{
    clear();
}

void ObjectFinder::clear()
{
    for (ObjectTrunk* t : m_results)
        t->Release();
    m_results.clear();
    m_next = 0;
}

namespace {

bool selectable(ObjectNode* node)
{
    return node->type != SX::rich_type_blank && (node->flags & 0x3) == 0;
}

void collect(ObjectCollection* c, unsigned options, bool (*hit)(ObjectNode*, const void*), const void* where,
             std::vector<ObjectTrunk*>* out)
{
    for (ObjectNode* node : c->nodes()) {
        if (!selectable(node))
            continue;
        const bool group = node->type == SX::rich_type_group;
        const bool whole = (group && (options & SX::find_opt_atomic_group)) ||
                           (node->type == SX::rich_type_composite && (options & SX::find_opt_atomic_comp));
        ObjectCollection* inner = node->children();
        if (inner && !whole && !(group && static_cast<GroupObject*>(node)->get_IsAtomic())) {
            collect(inner, options, hit, where, out);
            continue;
        }
        if (hit(node, where)) {
            node->trunk->AddRef();
            out->push_back(node->trunk);
        }
    }
}

bool textHit(TextObject* t, const SX::sx_point& p)
{
    SX::sx_matrix inverse;
    if (!invert(t->transform(), &inverse))
        return false;
    const SX::sx_point q = pdfcore::transform(inverse, p);
    for (const SX::sx_rect& g : t->glyphs)
        if (q.x >= g.x && q.x <= g.x + g.width && q.y >= g.y && q.y <= g.y + g.height)
            return true;
    return false;
}

bool atPoint(ObjectNode* node, const void* where)
{
    const auto& p = *static_cast<const SX::sx_point*>(where);
    if (node->type == SX::rich_type_text)
        return textHit(static_cast<TextObject*>(node), p);
    SX::sx_rect r = node->pageBox();
    double margin = 0;
    if (node->type == SX::rich_type_vector && static_cast<VectorObject*>(node)->stroked)
        margin = 2;
    return p.x >= r.x - margin && p.x <= r.x + r.width + margin && p.y >= r.y - margin &&
           p.y <= r.y + r.height + margin;
}

bool withinArea(ObjectNode* node, const void* where)
{
    const auto& a = *static_cast<const SX::sx_rect*>(where);
    const SX::sx_rect r = node->pageBox();
    return r.x >= a.x && r.y >= a.y && r.x + r.width <= a.x + a.width && r.y + r.height <= a.y + a.height;
}

} // namespace

void ObjectFinder::start(unsigned options, bool (*hit)(ObjectNode*, const void*), const void* where)
{
    clear();
    collect(m_top, options, hit, where, &m_results);
    if (options & SX::find_opt_reverse_find)
        std::reverse(m_results.begin(), m_results.end());
}

void ObjectFinder::FindAtPoint(const SX::sx_point& point, unsigned options)
{
    guarded("IObjectFinder::FindAtPoint", [&] { start(options, atPoint, &point); });
}

void ObjectFinder::FindWithinArea(const SX::sx_rect& area, unsigned options)
{
    guarded("IObjectFinder::FindWithinArea", [&] { start(options, withinArea, &area); });
}

SX::IRefObject* ObjectFinder::FindNext()
{
    while (m_next < m_results.size()) {
        ObjectTrunk* t = m_results[m_next++];
        if (t->Exists()) {
            t->AddRef();
            return t;
        }
    }
    return nullptr;
}

CompositeObject::CompositeObject() : m_content(new RichContentImpl({1, 0, 0, 1, 0, 0}, 0, this))
{
    type = SX::rich_type_composite;
}

CompositeObject::~CompositeObject()
{
    m_content->Release();
}

SX::Content::IRichContent* CompositeObject::get_Content()
{
    return m_content;
}

ObjectCollection* CompositeObject::children()
{
    return &m_content->objects();
}

// Content

RichContentImpl::~RichContentImpl()
{
    if (m_finder)
        m_finder->Release();
}

SX::Content::IObjectFinder* RichContentImpl::CreateObjectFinder()
{
    if (m_finder)
        m_finder->Release();
    m_finder = new ObjectFinder(&m_objects);
    return m_finder;
}

void RichContentImpl::get_Matrix(SX::sx_matrix* m)
{
    if (m)
        *m = m_objects.ownerNode() ? m_objects.ownerTransform() : m_matrix;
}

void RichContentImpl::GetBBox(const SX::sx_matrix& m, SX::sx_rect* box)
{
    guarded("IRichContent::GetBBox", [&] {
        if (!box)
            fail(SX::SxErrorInvalidParam, "null rectangle");
        SX::sx_rect r{0, 0, 0, 0};
        for (ObjectNode* node : m_objects.nodes())
            if (!isEmpty(node->box))
                r = unite(r, pdfcore::transform(multiply(node->matrix, m), node->box));
        *box = r;
    });
}

namespace {
bool holdsHidden(ObjectCollection* c)
{
    for (ObjectNode* node : c->nodes()) {
        if (node->flags & 0x1)
            return true;
        if (node->children() && holdsHidden(node->children()))
            return true;
    }
    return false;
}
} // namespace

bool RichContentImpl::get_HasHiddenObjects()
{
    return holdsHidden(&m_objects);
}

} // namespace pdfcore
