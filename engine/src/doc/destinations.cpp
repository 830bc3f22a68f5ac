/*
 * Wraps PDF destination arrays and action dictionaries as counted objects that read, and for
 * destinations also rewrite, the underlying MuPDF objects in place. An action list is collected
 * once by following /Next; its items give single actions, and an action gives a destination over
 * its own /D array. Calls that touch PDF objects take the document's lock first and run the MuPDF
 * work inside fzCall. The destination setters read back the values they must preserve, let write()
 * rebuild everything after the page entry, then call changed() so that the modified event is
 * queued and sent when the outermost lock ends.
 */
#include "destinations.h"

#include "document.h"

#include <cmath>
#include <cstring>

namespace pdfcore {

// Destinations and actions (read-only at the document level).

namespace {

class DestImpl final : public CoreObject<SX::PDF::StubIDest<>> {
public:
    // The array is shared, not copied: a setter here changes the object the file's action or other
    // holder refers to. The reference taken is given back in the destructor.
    DestImpl(std::shared_ptr<DocCore> core, pdf_obj* array) : CoreObject(std::move(core)), m_dest(pdf_keep_obj(ctx(), array)) {}
    ~DestImpl() override
    {
        // An exception leaving a destructor would end the program, so whatever ctx() or the drop
        // throws is swallowed.
        try {
            pdf_drop_obj(ctx(), m_dest);
        } catch (...) {
        }
    }
    SX::PDF::IPage* get_Page() override
    {
        return guarded("IDest::get_Page", [&]() -> SX::PDF::IPage* {
            DocLock lock(*m_core);
            pdf_obj* page = nullptr;
            fzCall([&](fz_context* c) {
                page = pdf_array_get(c, m_dest, 0);
                // Null comes back when the first entry is a page number instead of a page object,
                // and when the page object is no longer in the tree; get_PageIndex does answer for
                // a number.
                if (!pdf_is_dict(c, page) || pageNumber(c, *m_core, page) < 0)
                    page = nullptr;
            });
            return page ? m_core->pages->wrap(page) : nullptr;
        });
    }
    unsigned get_PageIndex() override
    {
        return guarded("IDest::get_PageIndex", [&]() -> unsigned {
            DocLock lock(*m_core);
            unsigned index = ~0u;
            fzCall([&](fz_context* c) {
                pdf_obj* page = pdf_array_get(c, m_dest, 0);
                // A number is returned as stored, without a check against the page count; a page
                // object is looked up in the tree. Anything else, or a page that is not in the
                // tree, leaves ~0u.
                if (pdf_is_int(c, page))
                    index = static_cast<unsigned>(pdf_to_int(c, page));
                else if (pdf_is_dict(c, page)) {
                    const int i = pageNumber(c, *m_core, page);
                    if (i >= 0)
                        index = static_cast<unsigned>(i);
                }
            });
            return index;
        });
    }
    SX::IRefObject* get_LogStructItem() override { return nullptr; }
    SX::IString* get_LogStructIdent() override { return newString(std::wstring()); }
    int get_DisplayType() override
    {
        return guarded("IDest::get_DisplayType", [&]() -> int {
            DocLock lock(*m_core);
            int type = SX::DestDisplay_Undefined;
            type = currentType();
            return type;
        });
    }
    double get_Zoom() override
    {
        // Only XYZ has a zoom, as its fifth entry: [page /XYZ 0 700 1.5] gives 1.5. A null or
        // missing entry, like any other display type, reads as 0.
        return guarded("IDest::get_Zoom", [&]() -> double {
            DocLock lock(*m_core);
            double z = 0;
            fzCall([&](fz_context* c) {
                if (pdf_name_eq(c, pdf_array_get(c, m_dest, 1), PDF_NAME(XYZ)))
                    z = pdf_to_real(c, pdf_array_get(c, m_dest, 4));
            });
            return z;
        });
    }
    // Coordinates the display type does not have, or holds as null, come back as -1 with their
    // as-is bit set. For [page /FitH 700] top is 700 and its bit is cleared, while left, right and
    // bottom are -1 and flagged. Each out pointer may be null.
    void GetOffsets(double* left, double* top, double* right, double* bottom, unsigned* asIs) override
    {
        guarded("IDest::GetOffsets", [&] {
            DocLock lock(*m_core);
            // The slots follow the order of a FitR array, not that of the parameters; readOffsets
            // and write() use the same order.
            double v[4] = {-1, -1, -1, -1}; // left, bottom, right, top
            unsigned unset = 0xF;
            fzCall([&](fz_context* c) {
                const char* name = pdf_to_name(c, pdf_array_get(c, m_dest, 1));
                auto type = [&](const char* n) { return !strcmp(name, n); };
                // Clears the bit only for a real number, so a null entry stays flagged as unset.
                auto take = [&](int slot, int arrayIndex, unsigned bit) {
                    pdf_obj* o = pdf_array_get(c, m_dest, arrayIndex);
                    if (pdf_is_number(c, o)) {
                        v[slot] = pdf_to_real(c, o);
                        unset &= ~bit;
                    }
                };
                if (type("XYZ")) {
                    take(0, 2, SX::offset_as_is_left);
                    take(3, 3, SX::offset_as_is_top);
                } else if (type("FitH") || type("FitBH")) {
                    take(3, 2, SX::offset_as_is_top);
                } else if (type("FitV") || type("FitBV")) {
                    take(0, 2, SX::offset_as_is_left);
                } else if (type("FitR")) {
                    take(0, 2, SX::offset_as_is_left);
                    take(1, 3, SX::offset_as_is_bottom);
                    take(2, 4, SX::offset_as_is_right);
                    take(3, 5, SX::offset_as_is_top);
                }
            });
            if (left) *left = v[0];
            if (bottom) *bottom = v[1];
            if (right) *right = v[2];
            if (top) *top = v[3];
            if (asIs) *asIs = unset;
        });
    }

    void set_Page(SX::PDF::IPage* page) override
    {
        guarded("IDest::set_Page", [&] {
            // The cast refuses pages of another implementation, and the owner test pages of
            // another document, whose objects must not be linked into this one.
            auto* impl = dynamic_cast<PageImpl*>(page);
            if (!impl || impl->owner() != m_core.get())
                fail(SX::SxErrorInvalidParam, "the page is not a page of this document");
            DocLock lock(*m_core);
            m_core->doc();
            int index = -1;
            // A wrapper can outlive its page, so the page is looked up in the tree before the
            // array is touched.
            fzCall([&](fz_context* c) { index = pageNumber(c, *m_core, impl->obj()); });
            if (index < 0)
                fail(SX::SxErrorInvalidUse, "the page was deleted");
            // Only the first entry is replaced; the display type and its coordinates stay. An
            // empty array has no entry to put, so the page is pushed.
            fzCall([&](fz_context* c) {
                if (pdf_array_len(c, m_dest) == 0)
                    pdf_array_push(c, m_dest, impl->obj());
                else
                    pdf_array_put(c, m_dest, 0, impl->obj());
            });
            m_core->changed();
        });
    }
    // Carries over what the old and the new type have in common. [page /FitR 10 20 300 400] set to
    // XYZ becomes [page /XYZ 10 400 null]: left and top are kept, bottom and right are dropped,
    // and there was no zoom. What a type does not hold is gone from the array, so switching back
    // does not restore it.
    void set_DisplayType(int type) override
    {
        guarded("IDest::set_DisplayType", [&] {
            if (type < SX::DestDisplay_XYZ || type > SX::DestDisplay_FitBV)
                fail(SX::SxErrorInvalidParam, "unknown destination display type");
            DocLock lock(*m_core);
            double v[4];
            unsigned unset = 0;
            // Both reads must come before write(), which deletes the entries they read from.
            readOffsets(v, &unset);
            const double zoom = readZoom();
            fzCall([&](fz_context* c) { write(c, type, v, unset, zoom); });
            m_core->changed();
        });
    }
    void set_Zoom(double zoom) override
    {
        guarded("IDest::set_Zoom", [&] {
            DocLock lock(*m_core);
            // For the other types the call does nothing: no error, no change and no modified
            // event.
            if (currentType() != SX::DestDisplay_XYZ)
                return;
            double v[4];
            unsigned unset = 0;
            readOffsets(v, &unset);
            fzCall([&](fz_context* c) { write(c, SX::DestDisplay_XYZ, v, unset, zoom); });
            m_core->changed();
        });
    }
    void SetOffsets(double left, double top, double right, double bottom, unsigned asIs) override
    {
        guarded("IDest::SetOffsets", [&] {
            DocLock lock(*m_core);
            int type = currentType();
            // A destination without a known type has no place for coordinates, so it becomes XYZ,
            // which takes left and top. For a known type, coordinates it does not use are ignored
            // by write().
            if (type == SX::DestDisplay_Undefined)
                type = SX::DestDisplay_XYZ;
            const double v[4] = {left, bottom, right, top};
            // write() rebuilds the zoom entry too, so the present zoom is read first and handed
            // back to it; otherwise moving an XYZ destination would reset its zoom.
            const double zoom = readZoom();
            fzCall([&](fz_context* c) { write(c, type, v, asIs, zoom); });
            m_core->changed();
        });
    }

private:
    // Returns the position in kTypeNames plus one: /XYZ gives 1 and /FitBV 8. A missing or unknown
    // name matches nothing and leaves Undefined.
    int currentType()
    {
        int type = SX::DestDisplay_Undefined;
        fzCall([&](fz_context* c) {
            const char* n = pdf_to_name(c, pdf_array_get(c, m_dest, 1));
            for (int i = 0; i < 8; ++i)
                if (!strcmp(n, kTypeNames[i]))
                    type = i + 1;
        });
        return type;
    }
    double readZoom()
    {
        double z = 0;
        fzCall([&](fz_context* c) {
            if (pdf_name_eq(c, pdf_array_get(c, m_dest, 1), PDF_NAME(XYZ)))
                z = pdf_to_real(c, pdf_array_get(c, m_dest, 4));
        });
        return z;
    }
    // left, bottom, right, top; unset coordinates get their offset_as_is bit.
    void readOffsets(double v[4], unsigned* unset)
    {
        // The parameters run left, top, right, bottom while the slots run left, bottom, right,
        // top, hence the crossed indexes. GetOffsets takes the document's lock again, which works
        // because the mutex is recursive; events wait for the outermost lock.
        GetOffsets(&v[0], &v[3], &v[2], &v[1], unset);
    }
    // Rewrites the array after the page for the display type; a coordinate that is -1, not
    // finite or flagged as-is is written as null.
    void write(fz_context* c, int type, const double v[4], unsigned asIs, double zoom)
    {
        auto value = [&](int slot, unsigned bit) -> pdf_obj* {
            const double d = v[slot];
            // The -1 that GetOffsets gives for an absent coordinate thus turns back into null on a
            // round trip.
            if ((asIs & bit) || d == -1 || !std::isfinite(d))
                return PDF_NULL;
            return pdf_new_real(c, static_cast<float>(d));
        };
        // The push takes over the reference of the new number. PDF_NULL is a constant that is not
        // counted, so it can go the same way.
        auto push = [&](pdf_obj* o) { pdf_array_push_drop(c, m_dest, o); };
        // The type name must be the second entry, so an empty array first gets page number 0 as
        // its page.
        if (pdf_array_len(c, m_dest) == 0)
            pdf_array_push_int(c, m_dest, 0);
        // Deletes from the end, so that no entry has to be shifted and the page in front is never
        // touched.
        while (pdf_array_len(c, m_dest) > 1)
            pdf_array_delete(c, m_dest, pdf_array_len(c, m_dest) - 1);
        // The type must be 1 to 8 here: set_DisplayType checks the range, and the other callers
        // replace Undefined or pass XYZ.
        pdf_array_push_name(c, m_dest, kTypeNames[type - 1]);
        switch (type) {
        case SX::DestDisplay_XYZ:
            push(value(0, SX::offset_as_is_left));
            push(value(3, SX::offset_as_is_top));
            // A zoom of 0, which readZoom gives for none, is written as null again, as are
            // negative and non-finite values.
            push(zoom > 0 && std::isfinite(zoom) ? pdf_new_real(c, static_cast<float>(zoom)) : PDF_NULL);
            break;
        case SX::DestDisplay_FitH:
        case SX::DestDisplay_FitBH:
            push(value(3, SX::offset_as_is_top));
            break;
        case SX::DestDisplay_FitV:
        case SX::DestDisplay_FitBV:
            push(value(0, SX::offset_as_is_left));
            break;
        case SX::DestDisplay_FitR:
            push(value(0, SX::offset_as_is_left));
            push(value(1, SX::offset_as_is_bottom));
            push(value(2, SX::offset_as_is_right));
            push(value(3, SX::offset_as_is_top));
            break;
        default:
            break;
        }
    }

    // The order is tied to the SX::DestDisplay values, the first name standing for 1: currentType
    // and write() both convert by position, so reordering the names would change the meaning of
    // stored types.
    static constexpr const char* kTypeNames[8] = {"XYZ", "Fit", "FitH", "FitV", "FitR", "FitB", "FitBH", "FitBV"};
    pdf_obj* m_dest;
};

// Each known /S name has a bit of its own, so kinds can be combined into a mask: URI gives 0x10.
// Unknown names, and the empty string read from a missing /S, give 0.
unsigned actionKind(const char* s)
{
    static const struct { const char* name; unsigned kind; } kinds[] = {
        {"GoTo", 0x1}, {"GoToR", 0x2}, {"GoToE", 0x4}, {"Thread", 0x8}, {"URI", 0x10}, {"Launch", 0x20},
        {"Sound", 0x40}, {"Movie", 0x80}, {"Hide", 0x100}, {"Named", 0x200}, {"SubmitForm", 0x400},
        {"ResetForm", 0x800}, {"ImportData", 0x1000}, {"JavaScript", 0x2000}, {"SetOCGState", 0x4000},
        {"Rendition", 0x8000}, {"Trans", 0x10000}, {"GoTo3DView", 0x20000}, {"RichMediaExecute", 0x40000},
        {"GoToDp", 0x80000}};
    for (const auto& k : kinds)
        if (!strcmp(s, k.name))
            return k.kind;
    return 0;
}

class ActionImpl final : public CoreObject<SX::PDF::StubIPDFAction<>> {
public:
    ActionImpl(std::shared_ptr<DocCore> core, pdf_obj* dict) : CoreObject(std::move(core)), m_action(pdf_keep_obj(ctx(), dict)) {}
    ~ActionImpl() override
    {
        try {
            pdf_drop_obj(ctx(), m_action);
        } catch (...) {
        }
    }
    unsigned get_Kind() override
    {
        return guarded("IPDFAction::get_Kind", [&]() -> unsigned {
            DocLock lock(*m_core);
            unsigned k = 0;
            fzCall([&](fz_context* c) { k = actionKind(pdf_to_name(c, pdf_dict_get(c, m_action, PDF_NAME(S)))); });
            return k;
        });
    }
    SX::IString* get_URI() override
    {
        return guarded("IPDFAction::get_URI", [&]() -> SX::IString* {
            DocLock lock(*m_core);
            std::wstring uri;
            fzCall([&](fz_context* c) { uri = textOf(c, pdf_dict_get(c, m_action, PDF_NAME(URI))); });
            return newString(uri);
        });
    }
    bool get_IsMap() override
    {
        return guarded("IPDFAction::get_IsMap", [&]() -> bool {
            DocLock lock(*m_core);
            bool map = false;
            fzCall([&](fz_context* c) { map = pdf_to_bool(c, pdf_dict_get(c, m_action, PDF_NAME(IsMap))); });
            return map;
        });
    }
    // Answers only for an explicit destination, where /D is an array; otherwise null, and
    // get_NamedDest has the name. The result works on the action's own array, so changing it
    // changes the action.
    SX::PDF::IDest* get_Dest() override
    {
        return guarded("IPDFAction::get_Dest", [&]() -> SX::PDF::IDest* {
            DocLock lock(*m_core);
            pdf_obj* d = nullptr;
            fzCall([&](fz_context* c) {
                d = pdf_dict_get(c, m_action, PDF_NAME(D));
                if (!pdf_is_array(c, d))
                    d = nullptr;
            });
            return d ? new DestImpl(m_core, d) : nullptr;
        });
    }
    SX::IString* get_NamedDest() override
    {
        return guarded("IPDFAction::get_NamedDest", [&]() -> SX::IString* {
            DocLock lock(*m_core);
            std::wstring name;
            fzCall([&](fz_context* c) {
                pdf_obj* d = pdf_dict_get(c, m_action, PDF_NAME(D));
                // A destination can be named by a name object or by a string; an explicit array
                // gives an empty string.
                if (pdf_is_name(c, d) || pdf_is_string(c, d))
                    name = textOf(c, d);
            });
            return newString(name);
        });
    }

private:
    pdf_obj* m_action;
};

class ActionsImpl final : public CoreObject<SX::PDF::StubIPDFActions<>> {
public:
    // Takes over the references that actionsOf kept and drops them in the destructor; it keeps
    // none itself.
    ActionsImpl(std::shared_ptr<DocCore> core, std::vector<pdf_obj*> chain) : CoreObject(std::move(core)), m_chain(std::move(chain)) {}
    ~ActionsImpl() override
    {
        try {
            for (pdf_obj* o : m_chain)
                pdf_drop_obj(ctx(), o);
        } catch (...) {
        }
    }
    // Needs no lock, since the chain does not change after construction.
    unsigned get_Count() override { return static_cast<unsigned>(m_chain.size()); }
    SX::PDF::IPDFAction* Item(unsigned index) override
    {
        return guarded("IPDFActions::Item", [&]() -> SX::PDF::IPDFAction* {
            if (index >= m_chain.size())
                fail(SX::SxErrorOutOfRange, "action index out of range");
            DocLock lock(*m_core);
            // The action keeps a reference of its own, so it may outlive this list.
            return new ActionImpl(m_core, m_chain[index]);
        });
    }

private:
    std::vector<pdf_obj*> m_chain;
};

// The action and its /Next chain, each action once (loops stop).
SX::PDF::IPDFActions* actionsOf(DocCore& core, pdf_obj* action)
{
    std::vector<pdf_obj*> chain;
    fzCall([&](fz_context* c) {
        pdf_obj* a = action;
        // The limit of 256 bounds a long chain of different actions, which the loop test below
        // would not stop.
        while (pdf_is_dict(c, a) && chain.size() < 256) {
            bool seen = false;
            // Indirect objects are compared by object number, as two references to one object may
            // be different pointers. Direct ones have number 0, so for them only the pointer
            // counts. With 12 naming 15 and 15 naming 12 again, the list ends as 12, 15.
            for (pdf_obj* o : chain)
                seen = seen || (pdf_to_num(c, o) && pdf_to_num(c, o) == pdf_to_num(c, a)) || o == a;
            if (seen)
                break;
            chain.push_back(pdf_keep_obj(c, a));
            pdf_obj* next = pdf_dict_get(c, a, PDF_NAME(Next));
            // Where /Next is an array, the chain goes on with its first entry.
            a = pdf_is_array(c, next) ? pdf_array_get(c, next, 0) : next;
        }
    });
    if (chain.empty())
        return nullptr;
    // The wrapper shares ownership of the core, which must therefore already be held by a
    // shared_ptr.
    return new ActionsImpl(core.shared_from_this(), std::move(chain));
}

} // namespace

SX::PDF::IPDFActions* actionList(DocCore& core, pdf_obj* action)
{
    return actionsOf(core, action);
}

// The result starts with one reference, which belongs to the caller. Whether the object is an
// array is not checked here; one that is not reads as a destination of undefined type.
SX::PDF::IDest* newDest(DocCore& core, pdf_obj* array)
{
    return new DestImpl(core.shared_from_this(), array);
}

SX::PDF::IPDFAction* newAction(DocCore& core, pdf_obj* dict)
{
    return new ActionImpl(core.shared_from_this(), dict);
}

} // namespace pdfcore
