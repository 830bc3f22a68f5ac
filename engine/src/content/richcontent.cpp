/*
 * Keeps the tree of drawable objects of a PDF page or form, lets callers change, copy, reorder and
 * search it, and writes the result back as a content stream. Collections hold nodes; a node can
 * have a collection of its own (a group's children, or the objects in a composite's form), and its
 * content is found by walking up the parent and owner links. An edit that affects the stream takes
 * the document lock, changes the model, then calls write(), which rebuilds the stream and reports
 * upward through changedBelow(). Trunks are the handles callers keep: a node clears its trunk's
 * target when it leaves the tree, so a handle may outlive its object.
 */
#include "richcontent.h"

#include "contentwriter.h"

#include "../core/context.h"
#include "../core/error.h"
#include "../doc/doccore.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace pdfcore {

namespace {

// A rectangle with neither width nor height counts as nothing, so a {0,0,0,0} start value does not
// pull the union to the origin. A flat line still counts: {0,0,10,10} with {20,5,5,0} gives
// {0,0,25,10}.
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

// Both sizes must be missing: a horizontal line of width 50 and height 0 is not empty and still
// takes part in boxes and searches.
bool isEmpty(const SX::sx_rect& r)
{
    return r.width <= 0 && r.height <= 0;
}

} // namespace

// Null once the node has left the tree, because orphan() clears m_target while callers may still
// hold the trunk.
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
        // Two trunks are equal when they lead to the same node. A trunk without a target equals
        // only itself, so two handles of deleted objects do not match each other.
        return trunk && m_target && trunk->m_target == m_target;
    });
}

std::string addResource(fz_context* ctx, pdf_document* doc, pdf_obj* resources, pdf_obj* type,
                        const char* prefix, pdf_obj* obj)
{
    pdf_obj* dict = pdf_dict_get(ctx, resources, type);
    // A missing entry, or one that is not a dictionary, is replaced by a new dictionary, so the
    // loop below always has a place to put the name.
    if (!pdf_is_dict(ctx, dict))
        dict = pdf_dict_put_dict(ctx, resources, type, 4);
    // Takes the first free number from 1 up: with SxFm1 and SxFm2 present, the prefix SxFm gives
    // SxFm3. The dictionary takes its own reference to obj, so the caller still has to drop the
    // one it holds.
    for (int i = 1;; ++i) {
        const std::string name = prefix + std::to_string(i);
        if (!pdf_dict_gets(ctx, dict, name.c_str())) {
            pdf_dict_puts(ctx, dict, name.c_str(), obj);
            (void)doc;
            return name;
        }
    }
}

// Reuses the name under which obj is already listed and only otherwise adds one, so drawing the
// same resource repeatedly does not grow the dictionary.
std::string resourceName(fz_context* ctx, pdf_document* doc, pdf_obj* resources, pdf_obj* type,
                         const char* prefix, pdf_obj* obj)
{
    pdf_obj* dict = pdf_dict_get(ctx, resources, type);
    for (int i = 0, n = pdf_dict_len(ctx, dict); i < n; ++i) {
        pdf_obj* v = pdf_dict_get_val(ctx, dict, i);
        // Two references to one object can be different pdf_obj pointers, so references are also
        // compared by object number.
        if (v == obj || (pdf_is_indirect(ctx, v) && pdf_is_indirect(ctx, obj) && pdf_to_num(ctx, v) == pdf_to_num(ctx, obj)))
            return pdf_to_name(ctx, pdf_dict_get_key(ctx, dict, i));
    }
    return addResource(ctx, doc, resources, type, prefix, obj);
}

void ObjectNode::touch()
{
    // Worked out again on each edit, not just set: an edit that brings the object back to its
    // state as read clears the flag.
    changed = !backAsRead();
    if (RichContentImpl* c = content())
        c->write();
}

RichContentImpl* ObjectCollection::content() const
{
    // Only the outermost collection of a content has home set. From a group's children the walk
    // goes to the group, then to the collection the group lies in, until home is found; a detached
    // branch ends in null.
    const ObjectCollection* c = this;
    while (c && !c->home)
        c = c->ownerNode() ? c->ownerNode()->parent : nullptr;
    return c ? c->home : nullptr;
}

RichContentImpl* ObjectNode::content() const
{
    return parent ? parent->content() : nullptr;
}

// The document lock of the content an object belongs to, for an edit of it.
std::unique_ptr<DocLock> editLock(RichContentImpl* content)
{
    // Fails when the object is detached or its document is gone, so callers take the lock before
    // they change anything. The lock lasts as long as the returned pointer, which callers keep to
    // the end of the edit.
    std::shared_ptr<DocCore> core = content ? content->core() : nullptr;
    if (!core)
        fail(SX::SxErrorInvalidUse, "the object no longer belongs to a page");
    return std::make_unique<DocLock>(*core);
}

namespace {


// Runs before the lock and before any change, so a NaN or infinite value leaves the object
// untouched.
void checkMatrix(const SX::sx_matrix& m)
{
    for (double v : {m.m11, m.m12, m.m21, m.m22, m.dx, m.dy})
        if (!std::isfinite(v))
            fail(SX::SxErrorInvalidParam, "matrix value is not finite");
}

} // namespace

void ObjectNode::setMatrix(const SX::sx_matrix& m)
{
    guarded("IRichObject::set_Matrix", [&] {
        checkMatrix(m);
        auto lock = editLock(content());
        matrix = m;
        // A group's box lies in its own space and comes from its children, so it is refreshed from
        // them here before the write.
        if (type == SX::rich_type_group)
            static_cast<GroupObject*>(this)->updateBox();
        touch();
    });
}

void ObjectNode::applyTransformation(const SX::sx_matrix& t)
{
    guarded("IRichObject::ApplyTransformation", [&] {
        checkMatrix(t);
        auto lock = editLock(content());
        // New transform = old transform then t, in page space: matrix * O * t * O^-1.
        const SX::sx_matrix owner = parent ? parent->ownerTransform() : SX::sx_matrix{1, 0, 0, 1, 0, 0};
        SX::sx_matrix back;
        // An owner that flattens its content, such as one with a zero scale, has no inverse, and a
        // page-space change cannot be expressed in its space.
        if (!invert(owner, &back))
            fail(SX::SxErrorInvalidUse, "the object's owner cannot be inverted");
        // The order matters, as multiply(a, b) applies a first. With an owner that scales by 2 and
        // t moving by 10, an identity matrix becomes a move by 5 in the owner's space, which is 10
        // on the page.
        matrix = multiply(multiply(multiply(matrix, owner), t), back);
        touch();
    });
}

void ObjectNode::setOpacity(double value)
{
    guarded("IRichObject::set_Opacity", [&] {
        // Tested before the clamp, which would hide the error: std::min(1.0, NaN) returns 1.0, so
        // NaN would come out as fully opaque.
        if (!std::isfinite(value))
            fail(SX::SxErrorInvalidParam, "opacity is not finite");
        value = std::max(0.0, std::min(1.0, value));
        auto lock = editLock(content());
        opacity = value;
        // The graphics state is held by shared pointer, so the change goes into a copy. Writing
        // into the state in place would also change every other holder of it.
        auto g = std::make_shared<GState>(state ? *state : GState());
        g->fillAlpha = g->strokeAlpha = float(value);
        state = std::move(g);
        touch();
    });
}

void ObjectNode::setFlags(unsigned value)
{
    guarded("IRichObject::set_Flags", [&] {
        // The hidden bit keeps its current value whatever the caller passes; the other bits are
        // taken from value.
        const unsigned next = (flags & SX::dyn_props_hidden) | (value & ~unsigned(SX::dyn_props_hidden));
        if (next == flags)
            return;
        // A flip of the locked bit, in either direction, is what changes the stream, since that
        // bit marks an object as removed. Other flags change in memory only, without lock or
        // write.
        const bool removal = ((next ^ flags) & SX::dyn_props_locked) != 0;
        RichContentImpl* c = content();
        if (!removal || !c) {
            flags = next;
            return;
        }
        auto lock = editLock(c);
        flags = next;
        c->write();
    });
}

// The trunk points back with a plain pointer and does not keep the node alive, so orphan() has to
// run before the node goes away.
void ObjectNode::attachTrunk()
{
    trunk = new ObjectTrunk;
    trunk->m_target = this;
}

void ObjectNode::orphan()
{
    if (trunk) {
        // The target is cleared before the release because callers may hold the trunk longer than
        // the node does. Setting trunk to null afterwards makes a second call harmless.
        if (trunk->m_target == this)
            trunk->m_target = nullptr;
        trunk->Release();
        trunk = nullptr;
    }
}

// Object space to page space: the object's own matrix first, then that of each enclosing group or
// composite, through ownerTransform(), up to the top.
SX::sx_matrix ObjectNode::transform() const
{
    return parent ? multiply(matrix, parent->ownerTransform()) : matrix;
}

SX::sx_rect ObjectNode::pageBox() const
{
    // An empty box stays a zero rectangle at the origin; it is not carried to the object's place
    // on the page.
    if (isEmpty(box))
        return {0, 0, 0, 0};
    return pdfcore::transform(transform(), box);
}

// Unites the children's boxes through their own matrices, which gives a box in the group's space,
// without the group's matrix. It reads the stored box of a nested group, so inner groups must be
// up to date first, and it does not update the groups around this one.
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
    // A caller may hold its own reference to a node, which then outlives this collection. Its
    // trunk and parent link are cut first so that neither leads into freed memory.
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

// Takes over the caller's reference to node, which the destructor or Remove() gives back. It
// neither locks nor writes; that is left to the caller.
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

// Gives -1 for null or for an object of another collection. Objects nested in groups are not
// searched.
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
        // The lock is optional here, unlike in the edits that use editLock(): a collection without
        // a document still takes a blank object, because nothing is written.
        std::unique_ptr<DocLock> lock;
        if (RichContentImpl* c = content())
            if (std::shared_ptr<DocCore> core = c->core())
                lock = std::make_unique<DocLock>(*core);
        if (richType != SX::rich_type_blank)
            fail(SX::SxErrorInvalidParam, "only blank objects can be inserted here");
        // An index equal to the count is valid and appends.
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
        if (object->type == SX::rich_type_blank) {
            // Blank objects are never written: nothing changes in the stream.
            m_objects.erase(m_objects.begin() + index);
            object->orphan();
            object->parent = nullptr;
            object->iface()->Release();
            return;
        }
        RichContentImpl* c = content();
        // Throws if the collection has no document, so c is not null in the write() below.
        auto lock = editLock(c);
        // The node leaves the list before its reference is released, which may delete it. Nothing
        // may use object after that release.
        m_objects.erase(m_objects.begin() + index);
        object->orphan();
        object->parent = nullptr;
        object->iface()->Release();
        // The group's box may have rested on the removed child, so it is worked out again before
        // the write.
        if (m_owner && m_owner->type == SX::rich_type_group)
            static_cast<GroupObject*>(m_owner)->updateBox();
        c->write();
    });
}

void ObjectCollection::Move(unsigned from, unsigned to)
{
    guarded("IRichObjectCollection::Move", [&] {
        // An empty collection fails here for any from, so size() - 1 below cannot wrap around.
        if (from >= m_objects.size() || to > m_objects.size())
            fail(SX::SxErrorOutOfRange, "object index out of range");
        // The end position means the last place. With [A, B, C], moving 0 to 3 becomes 0 to 2 and
        // gives [B, C, A]: to is the index the object has after the move, so it needs no
        // correction for the erase.
        if (to == m_objects.size())
            to = unsigned(m_objects.size() - 1);
        RichContentImpl* c = content();
        auto lock = editLock(c);
        if (from == to)
            return;
        ObjectNode* node = m_objects[from];
        m_objects.erase(m_objects.begin() + from);
        m_objects.insert(m_objects.begin() + to, node);
        // The stream as read no longer has the painting order.
        c->regenerate = true;
        c->write();
    });
}

// Copies by writing and reading: the source is emitted as operators, its resource names are
// translated to those of the target content, and the result is parsed into this collection, at its
// end. The source object is left as it is.
SX::Content::IObjectTrunk* ObjectCollection::InsertCopy(SX::Content::IObjectTrunk* source)
{
    return guarded("IRichObjectCollection::InsertCopy", [&]() -> SX::Content::IObjectTrunk* {
        auto* trunk = dynamic_cast<ObjectTrunk*>(source);
        if (!trunk)
            fail(SX::SxErrorInvalidParam, "not a content object");
        ObjectNode* node = trunk->m_target;
        if (!node)
            fail(SX::SxErrorInvalidUse, "the object was deleted");
        RichContentImpl* target = content();
        RichContentImpl* from = node->content();
        auto lock = editLock(target);
        // Both contents must share one document, since the copied operators refer to resource
        // objects that live in it.
        if (!from || from->core() != target->core())
            fail(SX::SxErrorInvalidParam, "the object is not in this document");
        if (!target->source.resources || !from->source.resources)
            fail(SX::SxErrorInvalidUse, "this content cannot take objects");
        // Parsing appends, so the objects from this index on are the copy.
        const size_t before = m_objects.size();
        std::shared_ptr<DocCore> core = target->core();
        pdf_document* doc = core->doc();
        // Same place on the page: the source's page transform, into this collection's owner space.
        SX::sx_matrix back;
        invert(ownerTransform(), &back);
        // Three steps: object to page, page to this collection's owner, owner to the user space in
        // which operators are written. The parser is given userToOwner for the way back, so that
        // the new objects' matrices fit this collection.
        const SX::sx_matrix toUser = multiply(multiply(node->transform(), back), collectionToUser(this));
        SX::sx_matrix userToOwner;
        invert(collectionToUser(this), &userToOwner);
        pdf_obj* fromRes = from->source.resources;
        pdf_obj* toRes = target->source.resources;
        fzCall([&](fz_context* c) {
            fz_buffer* own = fz_new_buffer(c, 512);
            fz_buffer* renamed = nullptr;
            // renamed is assigned inside fz_try and read in fz_always; without fz_var its value
            // could be lost when an error jumps out of the block. If it is still null, dropping it
            // does nothing.
            fz_var(renamed);
            fz_try(c)
            {
                emitStandalone(c, doc, fromRes, own, node, toUser);
                renamed = fz_new_buffer(c, own->len + 64);
                renameResources(c, doc, own, fromRes, toRes, renamed);
                const fz_matrix m = fz_make_matrix(float(userToOwner.m11), float(userToOwner.m12), float(userToOwner.m21),
                                                   float(userToOwner.m22), float(userToOwner.dx), float(userToOwner.dy));
                parseInto(c, doc, renamed, toRes, m, this);
            }
            fz_always(c)
            {
                fz_drop_buffer(c, own);
                fz_drop_buffer(c, renamed);
            }
            fz_catch(c)
                fz_rethrow(c);
        });
        if (m_objects.size() == before) {
            // Nothing drawable: the copy is an empty object.
            auto* blank = new BlankObject;
            append(blank);
            return blank->GetTrunk();
        }
        for (size_t i = before; i < m_objects.size(); ++i) {
            // The copy was parsed from a temporary buffer, not from the target's stream, so it
            // must count as changed to be written.
            m_objects[i]->changed = true;
            // A copy of a removed object is not removed.
            m_objects[i]->flags &= ~unsigned(SX::dyn_props_locked);
        }
        if (m_owner && m_owner->type == SX::rich_type_group)
            static_cast<GroupObject*>(m_owner)->updateBox();
        target->write();
        // One source object may parse into several; the first of them stands for the copy. The
        // extra reference belongs to the caller.
        ObjectTrunk* made = m_objects[before]->trunk;
        made->AddRef();
        return made;
    });
}

// Finder

ObjectFinder::~ObjectFinder()
{
    clear();
}

unsigned long ObjectFinder::AddRef()
{
    const unsigned long refs = ++m_refs;
    followHolders();
    return refs;
}

unsigned long ObjectFinder::Release()
{
    const unsigned long refs = --m_refs;
    if (refs == 0) {
        // A finder the content made a newer one for goes with its holder's last release: the
        // content it held for that holder is given back.
        SX::IRefObject* held = m_holdsContent ? m_content : nullptr;
        delete this;
        if (held)
            held->Release();
        return 0;
    }
    // This call may give back the last reference to the content, whose destructor then deletes
    // this finder. The return value therefore comes from the local copy of the count.
    followHolders();
    return refs;
}

void ObjectFinder::releaseByContent()
{
    // Cleared before the release so that the remaining references all count as outside holders.
    // With one caller left, the count falls from 2 to 1, which is still more than 0, and the
    // finder goes on holding the content.
    m_heldByContent = false;
    Release();
}

// Keeps one reference to the content for as long as someone other than the content holds the
// finder. Holding it always would make a cycle in which each keeps the other alive. With the
// content's own hold, a count of 1 means no outside holder and 2 means one.
void ObjectFinder::followHolders()
{
    const bool others = m_refs > (m_heldByContent ? 1u : 0u);
    if (others == m_holdsContent)
        return;
    // The flag is set and m_content copied before the calls below, because the release can destroy
    // this object.
    m_holdsContent = others;
    SX::IRefObject* content = m_content;
    // Last: giving the content back may end the content, and with it this finder.
    if (others)
        content->AddRef();
    else
        content->Release();
}

// Each entry carries a reference taken in collect(), given back here. m_next returns to 0 so that
// it never points past a new, shorter list.
void ObjectFinder::clear()
{
    for (ObjectTrunk* t : m_results)
        t->Release();
    m_results.clear();
    m_next = 0;
}

namespace {

// Blank objects and those with either of the two lowest flag bits set are left out of searches.
// collect() skips them before looking inside, so the children of such a group are not found
// either.
bool selectable(ObjectNode* node)
{
    return node->type != SX::rich_type_blank && (node->flags & 0x3) == 0;
}

// Walks the tree in list order, depth first. A container that is opened is not a result itself: a
// group of two texts yields the texts, but the group alone when find_opt_atomic_group is set or
// the group is atomic.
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
            // The result list owns a reference, so a trunk stays valid even if its object is
            // removed before the caller reaches it.
            node->trunk->AddRef();
            out->push_back(node->trunk);
        }
    }
}

bool textHit(TextObject* t, const SX::sx_point& p)
{
    SX::sx_matrix inverse;
    // A text squeezed to nothing by its matrix has no inverse and cannot be hit.
    if (!invert(t->transform(), &inverse))
        return false;
    // The point is taken into the text's space instead of the glyphs to the page, so rotated text
    // is tested against its real glyph boxes, and the gaps between them do not hit.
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
    // A stroked line may have a box without height. The margin of 2 page units lets a horizontal
    // line at y = 100 be hit from 98 to 102. Other types than text are tested by their page box,
    // so a rotated object is also hit in the corners around it.
    double margin = 0;
    if (node->type == SX::rich_type_vector && static_cast<VectorObject*>(node)->stroked)
        margin = 2;
    return p.x >= r.x - margin && p.x <= r.x + r.width + margin && p.y >= r.y - margin &&
           p.y <= r.y + r.height + margin;
}

// The whole box must lie inside; touching the edge is enough. In an area {0,0,100,100} a box
// {90,0,10,20} is found, while {95,0,10,20} reaches 105 and is not.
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
    // Objects later in the list are painted over earlier ones, so the reversed list starts with
    // the topmost.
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
    // The results were fixed when the search ran, so those whose object is gone by now are passed
    // over. Each trunk returned carries a reference for the caller; null means the end.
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

// Returned without an added reference: the composite owns the content, and a caller that wants to
// keep it must take its own.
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
    // An outside holder of the finder would keep this content alive through it, so at this point
    // the content's hold is the only one left and the release ends the finder.
    if (m_finder)
        m_finder->releaseByContent();
    // An exception must not leave a destructor, so errors from getting the context or dropping the
    // objects stop here.
    try {
        fz_context* c = ctx();
        pdf_drop_obj(c, source.holder);
        pdf_drop_obj(c, source.resources);
        pdf_drop_obj(c, source.written);
    } catch (...) {
    }
}

std::shared_ptr<DocCore> RichContentImpl::core() const
{
    // A composite's content finds its document through the content it is placed in. Once the
    // composite is detached this gives null, which makes edits and writes fail.
    if (ObjectNode* owner = ownerNode()) {
        RichContentImpl* up = owner->content();
        return up ? up->core() : nullptr;
    }
    return source.core.lock();
}

namespace {

// Lists the composites at every depth, going into groups and into the forms of other composites.
void collectComposites(ObjectCollection* c, std::vector<CompositeObject*>* out)
{
    for (ObjectNode* n : c->nodes()) {
        if (n->type == SX::rich_type_composite)
            out->push_back(static_cast<CompositeObject*>(n));
        if (ObjectCollection* kids = n->children())
            collectComposites(kids, out);
    }
}

// References to the object number target from the document's objects, not following references.
int countRefs(fz_context* c, pdf_obj* obj, int target, int depth)
{
    // The depth limit bounds the recursion through directly nested arrays and dictionaries.
    if (!obj || depth > 64)
        return 0;
    // A reference is counted and not followed, so cycles between objects cannot trap the count. An
    // array holding the target twice counts as 2.
    if (pdf_is_indirect(c, obj))
        return pdf_to_num(c, obj) == target ? 1 : 0;
    int n = 0;
    if (pdf_is_array(c, obj)) {
        const int len = pdf_array_len(c, obj);
        for (int i = 0; i < len; ++i)
            n += countRefs(c, pdf_array_get(c, obj, i), target, depth + 1);
    } else if (pdf_is_dict(c, obj)) {
        const int len = pdf_dict_len(c, obj);
        for (int i = 0; i < len; ++i)
            n += countRefs(c, pdf_dict_get_val(c, obj, i), target, depth + 1);
    }
    return n;
}

pdf_obj* loadOrNull(fz_context* c, pdf_document* doc, int num)
{
    pdf_obj* obj = nullptr;
    fz_var(obj);
    fz_try(c)
        obj = pdf_load_object(c, doc, num);
    fz_catch(c)
        return nullptr;
    return obj;
}

int referencesTo(fz_context* c, pdf_document* doc, int target)
{
    int n = 0;
    const int len = pdf_xref_len(c, doc);
    // Loads every object of the document, so the cost grows with its size. Object 0 heads the free
    // list and is never a real object; the trailer is not in this range and is counted after the
    // loop.
    for (int i = 1; i < len; ++i) {
        // A damaged object refers to nothing.
        pdf_obj* obj = loadOrNull(c, doc, i);
        n += countRefs(c, obj, target, 0);
        pdf_drop_obj(c, obj);
    }
    n += countRefs(c, pdf_trailer(c, doc), target, 0);
    return n;
}


// Whether the form holder (of a composite in owner) is drawn by this placement alone: one
// placement in the page's tree, one reference to it, and resources of the owner's own. all is
// scratch made outside MuPDF's error handling, which skips destructors.
bool drawnHereOnly(fz_context* c, pdf_document* doc, RichContentImpl* owner, pdf_obj* holder,
                   std::vector<CompositeObject*>* all)
{
    // Climbs to the outermost content, because the same form may be placed in any group or form of
    // the page.
    RichContentImpl* top = owner;
    while (top->ownerNode() && top->ownerNode()->content())
        top = top->ownerNode()->content();
    collectComposites(&top->objects(), all);
    const int num = pdf_to_num(c, holder);
    int placements = 0;
    for (CompositeObject* other : *all) {
        auto* oc = static_cast<RichContentImpl*>(other->get_Content());
        if (oc->source.holder && pdf_to_num(c, oc->source.holder) == num)
            ++placements;
    }
    pdf_obj* xobjects = pdf_dict_get(c, owner->source.resources, PDF_NAME(XObject));
    // Both counts are needed: a form drawn twice under one resource name has a single reference
    // but two placements. The resource dictionaries must not be shared either, or another page
    // could draw the form by the same name. At the top level the holder must have its own
    // Resources entry, since an inherited one serves other pages too.
    return placements == 1 && referencesTo(c, doc, num) == 1 && pdf_is_dict(c, xobjects) &&
           (!pdf_is_indirect(c, xobjects) || referencesTo(c, doc, pdf_to_num(c, xobjects)) == 1) &&
           (!pdf_is_indirect(c, owner->source.resources) || referencesTo(c, doc, pdf_to_num(c, owner->source.resources)) == 1) &&
           (owner->ownerNode() || pdf_dict_get(c, owner->source.holder, PDF_NAME(Resources)));
}

// A new empty form with the dictionary of holder, named in the owner's resources for the
// composite's placement to draw; the source then holds it.
void copyForm(fz_context* c, pdf_document* doc, RichContentImpl* owner, CompositeObject* composite, ContentSource& source)
{
    pdf_obj* dict = pdf_copy_dict(c, source.holder);
    pdf_obj* copy = nullptr;
    fz_var(copy);
    fz_try(c)
    {
        // The new stream starts as plain, empty data, so the entries that describe the old
        // encoding and length must go. The rest of the dictionary, such as the form's box and
        // matrix, is kept.
        pdf_dict_del(c, dict, PDF_NAME(Filter));
        pdf_dict_del(c, dict, PDF_NAME(DecodeParms));
        pdf_dict_del(c, dict, PDF_NAME(Length));
        fz_buffer* empty = fz_new_buffer(c, 1);
        fz_try(c)
            copy = pdf_add_stream(c, doc, empty, dict, 0);
        fz_always(c)
            fz_drop_buffer(c, empty);
        fz_catch(c)
            fz_rethrow(c);
        // The record of the operator that draws the composite gets the new name; the owner must be
        // written afterwards for its stream to use it. write() has checked that the record exists.
        OpRecord& r = composite->table->records[size_t(composite->origin)];
        r.newName = addResource(c, doc, owner->source.resources, PDF_NAME(XObject), "SxFm", copy);
        // source owns its reference to the holder, so the old one is dropped and the new one
        // handed over. Setting copy to null keeps the block below from dropping it again.
        pdf_drop_obj(c, source.holder);
        source.holder = copy;
        copy = nullptr;
    }
    fz_always(c)
    {
        pdf_drop_obj(c, dict);
        pdf_drop_obj(c, copy);
    }
    fz_catch(c)
        fz_rethrow(c);
}

bool namesIn(const fz_buffer* buf, const char* name)
{
    const std::string key = std::string("/") + name;
    const char* data = reinterpret_cast<const char*>(buf->data);
    const std::string text(data, buf->len);
    // Only a whole name counts: for F1, "/F1 9 Tf" matches and "/F12 9 Tf" does not. A name may
    // also end at the end of the data or at a zero byte, which strchr finds as the end of its
    // list.
    for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1)) {
        const size_t end = at + key.size();
        if (end >= text.size() || std::strchr(" \t\r\n\f()<>[]{}/%", text[end]))
            return true;
    }
    return false;
}

// Records the font names once, on the first write and before the new content is built, so that
// only fonts added from then on can be removed later.
void keepFontNames(fz_context* c, ContentSource& source)
{
    if (source.fontsKnown)
        return;
    pdf_obj* fonts = pdf_dict_get(c, source.resources, PDF_NAME(Font));
    const int n = pdf_dict_len(c, fonts);
    for (int i = 0; i < n; ++i)
        source.fontsBefore.emplace_back(pdf_to_name(c, pdf_dict_get_key(c, fonts, i)));
    source.fontsKnown = true;
}

// Takes the fonts named since the first write out of the resources when buf no longer uses them;
// only from resources of the holder's own, which no other page or form draws with.
void dropUnusedFonts(fz_context* c, pdf_document* doc, ContentSource& source, const fz_buffer* buf)
{
    pdf_obj* fonts = pdf_dict_get(c, source.resources, PDF_NAME(Font));
    // Names are gathered first and deleted at the end, because deleting during the loop would
    // shift the entries it steps through.
    std::vector<std::string> unused;
    const int n = pdf_dict_len(c, fonts);
    for (int i = 0; i < n; ++i) {
        const char* name = pdf_to_name(c, pdf_dict_get_key(c, fonts, i));
        if (std::find(source.fontsBefore.begin(), source.fontsBefore.end(), name) == source.fontsBefore.end() &&
            !namesIn(buf, name))
            unused.emplace_back(name);
    }
    if (unused.empty())
        return;
    pdf_obj* own = pdf_dict_get(c, source.holder, PDF_NAME(Resources));
    // The comparison is on resolved objects, since one side may be a reference and the other the
    // dictionary itself. Resources that the holder does not carry itself are left alone.
    if (pdf_resolve_indirect(c, own) != pdf_resolve_indirect(c, source.resources))
        return;
    if (pdf_is_indirect(c, own) && referencesTo(c, doc, pdf_to_num(c, own)) != 1)
        return;
    if (pdf_is_indirect(c, pdf_dict_get(c, own, PDF_NAME(Font))) &&
        referencesTo(c, doc, pdf_to_num(c, pdf_dict_get(c, own, PDF_NAME(Font)))) != 1)
        return;
    for (const std::string& name : unused)
        pdf_dict_dels(c, fonts, name.c_str());
}

// The content's new stream: a form's own (of a composite, or an appearance), else one stream of
// our own that replaces the page's stream or array of streams.
void writeStream(fz_context* c, pdf_document* doc, ContentSource& source, bool composite, fz_buffer* buf)
{
    // Takes over buf and drops it on success and on failure, so the caller must not drop it again.
    fz_try(c)
    {
        if (composite || pdf_is_stream(c, source.holder)) {
            pdf_update_stream(c, doc, source.holder, buf, 0);
        } else if (source.written) {
            pdf_update_stream(c, doc, source.written, buf, 0);
        } else {
            // The first write makes the stream and points Contents at it; later writes update that
            // stream, so repeated edits do not pile up new ones. source keeps the reference, which
            // the destructor drops.
            source.written = pdf_add_stream(c, doc, buf, nullptr, 0);
            pdf_dict_put(c, source.holder, PDF_NAME(Contents), source.written);
        }
    }
    fz_always(c)
        fz_drop_buffer(c, buf);
    fz_catch(c)
        fz_rethrow(c);
}
} // namespace

void RichContentImpl::write()
{
    std::shared_ptr<DocCore> core = this->core();
    if (!core)
        fail(SX::SxErrorInvalidUse, "the content no longer belongs to a document");
    // Edits such as setMatrix() already hold this lock when they get here, so DocLock has to allow
    // nesting on one thread.
    DocLock lock(*core);
    pdf_document* doc = core->doc();
    auto* composite = static_cast<CompositeObject*>(ownerNode());
    RichContentImpl* owner = composite ? composite->content() : nullptr;
    if (composite && (!owner || !composite->record()))
        fail(SX::SxErrorInvalidUse, "the composite was deleted");
    // Standalone content has no stream in the document to update; only the flag records the edit.
    if (source.standalone) {
        m_modified = true;
        return;
    }
    if (!source.holder || !source.table)
        fail(SX::SxErrorInvalidUse, "this content cannot be written");
    bool repoint = false;
    std::vector<CompositeObject*> all;
    fzCall([&](fz_context* c) {
        if (composite && !source.privateForm) {
            // A form drawn elsewhere too is copied, and only this placement draws the copy.
            if (!drawnHereOnly(c, doc, owner, source.holder, &all)) {
                copyForm(c, doc, owner, composite, source);
                repoint = true;
            }
            // Set once the form is known or made to be private, so the scan of the whole document
            // is not repeated on each edit.
            source.privateForm = true;
        }
        keepFontNames(c, source);
        fz_buffer* buf = buildContent(c, doc, this);
        // buf has no other owner until writeStream() takes it, so an error in between must drop it
        // here.
        fz_try(c)
            dropUnusedFonts(c, doc, source, buf);
        fz_catch(c)
        {
            fz_drop_buffer(c, buf);
            fz_rethrow(c);
        }
        writeStream(c, doc, source, composite != nullptr, buf);
    });
    m_modified = true;
    if (composite) {
        // A copied form has a new name, so the owner's stream must be written too, and that write
        // reports upward itself. Otherwise the owner's stream is still right and only the change
        // has to be passed on.
        if (repoint)
            owner->write();
        else
            owner->changedBelow();
        return;
    }
    changedBelow();
}

// Marks each content from here up to the outermost one, where the document is told. Changes deep
// in nested forms thus end as a change of the page that shows them.
void RichContentImpl::changedBelow()
{
    m_modified = true;
    m_written = true;
    if (ObjectNode* owner = ownerNode()) {
        if (RichContentImpl* up = owner->content())
            up->changedBelow();
        return;
    }
    std::shared_ptr<DocCore> core = source.core.lock();
    if (!core || !source.holder)
        return;
    int objNum = 0, index = -1;
    bool page = false;
    core->doc();
    fzCall([&](fz_context* c) {
        objNum = pdf_to_num(c, source.holder);
        page = pdf_name_eq(c, pdf_dict_get(c, source.holder, PDF_NAME(Type)), PDF_NAME(Page));
        if (page)
            index = pageNumber(c, *core, source.holder);
    });
    // A top content need not be a page; a form or appearance has no page index, so only the
    // general change is reported.
    if (!page) {
        core->changed();
        return;
    }
    core->shapeless.erase(objNum);
    core->pageChanged(objNum);
    core->changed(SX::doc_event_upd_rc_page, index);
}

// Clears the modified mark on this content and on the content of each composite below it, at every
// depth.
void RichContentImpl::saved()
{
    std::vector<RichContentImpl*> contents{this};
    std::vector<CompositeObject*> all;
    collectComposites(&m_objects, &all);
    for (CompositeObject* comp : all)
        contents.push_back(static_cast<RichContentImpl*>(comp->get_Content()));
    std::shared_ptr<DocCore> core = this->core();
    for (RichContentImpl* c : contents) {
        c->m_modified = false;
        // Written from the model: what was saved is the stream later edits patch again.
        if (c->regenerate && core) {
            // A failure stays with the content it hit; the loop goes on with the next one.
            try {
                pdf_document* doc = core->doc();
                fzCall([&](fz_context* ctx) { rebaseContent(ctx, doc, c); });
            } catch (...) {
            }
        }
    }
}

namespace {

// The operator tables of the objects written into this content (the stream's, and those of
// copies), not those of composites, whose objects live in their forms' spaces.
void collectTables(ObjectCollection* c, std::vector<OpTable*>* out)
{
    for (ObjectNode* n : c->nodes()) {
        // Objects share tables, and setPageSpace() multiplies each table's matrices once per entry
        // in this list. A table listed twice would be moved twice.
        if (n->table && std::find(out->begin(), out->end(), n->table.get()) == out->end())
            out->push_back(n->table.get());
        if (n->type != SX::rich_type_composite && n->children())
            collectTables(n->children(), out);
    }
}

bool holdsShapes(ObjectCollection* c)
{
    for (ObjectNode* n : c->nodes())
        if (n->type == SX::rich_type_group &&
            (static_cast<GroupObject*>(n)->shape || holdsShapes(n->children())))
            return true;
    return false;
}

} // namespace

void RichContentImpl::setPageSpace(const SX::sx_matrix& pageToPdf)
{
    // The content of a composite follows its owner's transform and has no page space of its own.
    if (ownerNode())
        return;
    SX::sx_matrix userToPage;
    if (!invert(pageToPdf, &userToPage))
        return;
    // Old page space to user space to new page space.
    const SX::sx_matrix d = multiply(m_matrix, userToPage);
    if (d.m11 == 1 && d.m12 == 0 && d.m21 == 0 && d.m22 == 1 && d.dx == 0 && d.dy == 0)
        return;
    // Top-level objects carry the change in their own matrix; inside a group everything stays in
    // the group's space (the page space it was read in), which the group's matrix now maps.
    for (ObjectNode* n : m_objects.nodes())
        n->matrix = multiply(n->matrix, d);
    // The matrices recorded when read are page space too: the writer compares them with the
    // objects' matrices to tell what moved.
    std::vector<OpTable*> tables;
    if (source.table)
        tables.push_back(source.table.get());
    collectTables(&m_objects, &tables);
    for (OpTable* t : tables)
        for (OpRecord& r : t->records)
            r.matrix = multiply(r.matrix, d);
    // Later parsing into the top collection must land in the new page space as well.
    m_objects.userToOwner = fz_make_matrix(float(userToPage.m11), float(userToPage.m12), float(userToPage.m21),
                                           float(userToPage.m22), float(userToPage.dx), float(userToPage.dy));
    m_matrix = pageToPdf;
    source.toUser = pageToPdf;
    // Shape markers in the stream hold their geometry in the old page space.
    if (holdsShapes(&m_objects))
        write();
}

// Replaces the previous finder; a caller that still holds that one can go on using it until its
// own release. The new finder is returned without a reference for the caller.
SX::Content::IObjectFinder* RichContentImpl::CreateObjectFinder()
{
    if (m_finder)
        m_finder->releaseByContent();
    m_finder = new ObjectFinder(&m_objects, this);
    return m_finder;
}

void RichContentImpl::get_Matrix(SX::sx_matrix* m)
{
    // For a composite's content this is the composite's transform to the page; at the top it is
    // the map from page space to user space.
    if (m)
        *m = m_objects.ownerNode() ? m_objects.ownerTransform() : m_matrix;
}

// The caller's matrix m stands in place of the content's own position. Flags are not looked at, so
// hidden and removed objects count too, and content without boxes gives a zero rectangle.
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
        // Tests the object itself before its children, so a hidden group is enough whatever it
        // holds. Groups and composites are both searched.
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
