/*
 * Builds page content in memory for tests: a test sets public fields and links objects by raw
 * pointer, and callers read them back through the engine's interfaces. RichBase holds the state
 * the page objects share, Group and Shape lead down to nested objects through a Collection, and
 * Trunk and Finder lead to objects from outside. Getters that return a linked object add no
 * reference, while Finder::FindNext does, and the string getters return a new string that the
 * caller releases. The links own nothing, so the test must keep linked objects alive while they
 * are in use.
 */
#pragma once
// Stand-ins for page-content objects the engine cannot make yet or cannot make misbehave: shape
// groups, text with chosen styles, trunks whose Equals throws, finders that fail half-way.

#include "sxfakes.h"

#include <QList>

#include <functional>

namespace ContentFakes {

using Fakes::Counted;
using Fakes::Exception;

// Flags and opacity are kept as set, but the matrix setters and ApplyTransformation drop their
// argument, so both matrices read back as identity after a change. Derived constructors set
// richType, which otherwise stays blank.
template <class I>
class RichBase : public Counted<I> {
public:
    int get_RichType() override { return richType; }
    unsigned get_Flags() override { return flags; }
    void set_Flags(unsigned f) override { flags = f; }
    double get_Opacity() override { return opacity; }
    void set_Opacity(double o) override { opacity = o; }
    void get_Matrix(SX::sx_matrix* m) override { *m = {1, 0, 0, 1, 0, 0}; }
    void set_Matrix(const SX::sx_matrix&) override {}
    void get_Transform(SX::sx_matrix* m) override { *m = {1, 0, 0, 1, 0, 0}; }
    // The matrix passed in has no effect: a caller asking for the box at double scale still gets
    // {0, 0, 10, 10}.
    void GetBBox(const SX::sx_matrix&, SX::sx_rect* box) override { *box = {0, 0, 10, 10}; }
    void ApplyTransformation(const SX::sx_matrix&) override {}
    SX::Content::IPath* get_ClipPath() override { return nullptr; }
    SX::IRefObject* get_OpacityMask() override { return nullptr; }
    SX::Content::IMarkedContent* get_MarkedContent() override { return marked; }
    SX::Content::IRichObjectCollection* get_Parent() override { return nullptr; }
    SX::Content::IObjectTrunk* GetTrunk() override { return nullptr; }
    SX::Content::IRichContent* get_ContainingContent() override { return nullptr; }

    int richType = SX::rich_type_blank;
    unsigned flags = 0;
    double opacity = 1;
    SX::Content::IMarkedContent* marked = nullptr;
};

// Reports whatever type number it is given but offers just the common interface, so code that
// casts on the type must not be handed one that claims to be a group, vector or text.
class Object final : public RichBase<SX::Content::IRichObject> {
public:
    explicit Object(int type) { richType = type; }
};

class Vector final : public RichBase<SX::Content::IRichVector> {
public:
    Vector() { richType = SX::rich_type_vector; }
    SX::Content::IBrush* get_FillBrush() override { return nullptr; }
    void put_FillBrush(SX::Content::IBrush*) override {}
    SX::Content::IBrush* get_StrokeBrush() override { return nullptr; }
    void put_StrokeBrush(SX::Content::IBrush*) override {}
    SX::Content::IPen* get_Pen() override { return nullptr; }
    void put_Pen(SX::Content::IPen*) override {}
    // Null is the ordinary answer; with pathThrows the call fails instead. The pointer thrown is
    // to a member, so it is valid while this object lives and the catcher must not delete it.
    SX::Content::IPath* get_Path() override
    {
        if (pathThrows)
            throw static_cast<SX::IException*>(&error);
        return nullptr;
    }
    bool pathThrows = false;
    Exception error{SX::SxErrorInvalidUse};
};

// The editing calls leave items as it is, so a test fills and reorders the list directly.
class Collection final : public Counted<SX::Content::IRichObjectCollection> {
public:
    SX::Content::IRichObject* get_Owner() override { return owner; }
    unsigned get_Count() override { return unsigned(items.size()); }
    // The index must be below get_Count(): QList::at asserts in debug builds and does not raise an
    // engine exception.
    SX::Content::IRichObject* Item(unsigned index) override { return items.at(int(index)); }
    // Compares pointers and gives -1 for an object that is not in the list.
    int IndexOf(SX::Content::IRichObject* object) override { return items.indexOf(object); }
    SX::Content::IObjectTrunk* Insert(unsigned, int) override { return nullptr; }
    SX::Content::IObjectTrunk* InsertCopy(SX::Content::IObjectTrunk*) override { return nullptr; }
    void Remove(unsigned) override {}
    void Move(unsigned, unsigned) override {}

    SX::Content::IRichObject* owner = nullptr;
    QList<SX::Content::IRichObject*> items;
};

// Offset and scale are fixed, with x unlike y in both (5 and 6, 20 and 10), so a caller that swaps
// the two gets a visibly different result. The setters change nothing.
class Shape final : public Counted<SX::Content::IShape> {
public:
    explicit Shape(int type) : type(type) {}
    int get_ShapeType() override { return type; }
    void GetOffset(SX::sx_point* offset) override { *offset = {5, 6}; }
    void SetOffset(const SX::sx_point&) override {}
    void GetScale(double* x, double* y) override
    {
        *x = 20;
        *y = 10;
    }
    void SetScale(double, double) override {}
    double get_Angle() override { return 0; }
    void set_Angle(double) override {}
    // Each call allocates a string with one reference; the caller's Release frees it.
    SX::IString* get_Description() override { return new Fakes::HandedString(L"a shape"); }
    void SetArrowHead(double, double, int) override {}
    void Update() override {}
    SX::Content::IRichObjectCollection* get_Items() override { return items; }
    double get_CornerRadius() override { return -1; }
    void set_CornerRadius(double) override {}

    int type;
    // Separate from the children of a Group that holds this shape. A test that wants both to show
    // the same objects has to set both.
    SX::Content::IRichObjectCollection* items = nullptr;
};

class Group final : public RichBase<SX::Content::IRichGroup> {
public:
    explicit Group(SX::Content::IShape* shape = nullptr) : shape(shape)
    {
        richType = SX::rich_type_group;
        // The collection keeps this group's address, so the group must stay where it was built; a
        // copy's children would still name the first group as owner.
        children.owner = this;
    }
    SX::Content::IShape* get_Shape() override { return shape; }
    SX::Content::IRichObjectCollection* get_Children() override { return &children; }
    // Follows from the shape alone: Group() is not atomic, Group(&shape) is, whatever the children
    // are.
    bool get_IsAtomic() override { return shape != nullptr; }

    SX::Content::IShape* shape;
    Collection children;
};

// Characters and styles are set independently, so the position count can differ from the length:
// chars of "abc" with two styles gives a length of 3 and 2 positions. Indexes for GetStyle go by
// styles, not by chars.
class Text final : public RichBase<SX::Content::IRichText> {
public:
    Text() { richType = SX::rich_type_text; }
    unsigned get_Length() override { return unsigned(chars.size()); }
    SX::IString* get_Text() override { return new Fakes::HandedString(chars.c_str()); }
    bool get_HasText() override { return !chars.empty(); }
    unsigned get_PositionCount() override { return unsigned(styles.size()); }
    SX::Content::ITextStyle* get_DefaultStyle() override { return defaultStyle; }
    SX::Content::ITextStyle* GetStyle(unsigned index) override { return styles.at(int(index)); }
    void SetStyle(unsigned, unsigned, SX::Content::ITextStyle*) override {}
    void InsertText(unsigned, const wchar_t*, unsigned) override {}
    void RemoveText(unsigned, unsigned) override {}
    void InsertStyledText(const wchar_t*, SX::Content::ITextStyle*, unsigned) override {}
    void Layout(double, unsigned, int) override {}
    void BuildUnderlinePath(unsigned, unsigned, SX::Content::IPath*) override {}
    SX::Content::IGraphicState* get_GraphicState() override { return nullptr; }

    std::wstring chars;
    SX::Content::ITextStyle* defaultStyle = nullptr;
    QList<SX::Content::ITextStyle*> styles;
};

class MarkedContent final : public Counted<SX::Content::IMarkedContent> {
public:
    SX::IString* get_Name() override { return new Fakes::HandedString(L"Span"); }
    // Fails on each call while get_Name still answers, so a reader has to cope with content whose
    // name is known and whose number is not.
    int get_MCID() override { throw static_cast<SX::IException*>(&error); }
    SX::PDF::IRawProps* get_RawProps() override { return nullptr; }
    SX::Content::ILayer* get_Layer() override { return nullptr; }
    Exception error{SX::SxErrorInvalidUse};
};

class Trunk final : public Counted<SX::Content::IObjectTrunk> {
public:
    explicit Trunk(SX::Content::IRichObject* target) : target(target) {}
    int get_ObjectKind() override { return SX::object_kind_content; }
    bool Exists() override
    {
        ++existsCalls;
        return exists;
    }
    // Clearing exists makes the target vanish as well, without a change to target itself. This
    // path does not raise existsCalls, which counts calls to Exists alone.
    SX::Content::IRichObject* GetTargetObject() override { return exists ? target : nullptr; }
    bool Equals(SX::IRefObject* other) override
    {
        // Counted before the throw, so a failed comparison is included in equalsCalls.
        ++equalsCalls;
        if (equalsThrows)
            throw static_cast<SX::IException*>(&error);
        // Identity of the trunk, not of its target: two trunks for the same object are unequal.
        return other == this;
    }

    SX::Content::IRichObject* target;
    bool exists = true;
    bool equalsThrows = false;
    int existsCalls = 0;
    int equalsCalls = 0;
    Exception error{SX::SxErrorNotImplemented};
};

// Hands out the given trunks in order (each with a new reference); throws at index throwAt.
class Finder final : public Counted<SX::Content::IObjectFinder> {
public:
    // The point is ignored; results decides what is found. Setting next to 0 restarts the
    // hand-out, so the same list is served again for each search.
    void FindAtPoint(const SX::sx_point&, unsigned options) override
    {
        calls << QStringLiteral("point");
        lastOptions = options;
        next = 0;
    }
    void FindWithinArea(const SX::sx_rect&, unsigned options) override
    {
        calls << QStringLiteral("area");
        lastOptions = options;
        next = 0;
    }
    SX::IRefObject* FindNext() override
    {
        // Tested before the end of the list, so throwAt equal to results.size() fails where null
        // would have come. next does not advance on a throw: with three results and throwAt 1, the
        // first call gives results[0] and the later ones throw until a new search starts.
        if (next == throwAt)
            throw static_cast<SX::IException*>(&error);
        if (next >= results.size())
            return nullptr;
        SX::IRefObject* r = results.at(next++);
        // The caller releases this reference; the one the test holds is untouched, so a missed
        // Release shows in the object's refs.
        r->AddRef();
        return r;
    }

    QList<SX::IRefObject*> results;
    int next = 0;
    // next is never negative, so -1 means no failure.
    int throwAt = -1;
    unsigned lastOptions = 0;
    QStringList calls;
    Exception error{SX::SxErrorInvalidUse};
};

} // namespace ContentFakes
