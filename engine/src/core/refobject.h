#pragma once
// Reference counting for engine objects.

#include <sx/sxbase.h>

#include <atomic>
#include <string>

namespace pdfcore {

// Deleted by the Release that drops the count to 0.
template <class I>
class RefObject : public I {
public:
    unsigned long AddRef() override { return ++m_refs; }
    unsigned long Release() override
    {
        const unsigned long remaining = --m_refs;
        if (remaining == 0)
            delete this;
        return remaining;
    }
    int get_ObjectKind() override { return SX::object_kind_none; }
    // The references held now; for owners that share an object they cache.
    unsigned long refCount() const { return m_refs.load(); }

protected:
    ~RefObject() override = default;

private:
    std::atomic<unsigned long> m_refs{1};
};

// Lives for the whole run: counted like any object, never deleted.
template <class I>
class PermanentObject : public I {
public:
    unsigned long AddRef() override { return ++m_refs; }
    unsigned long Release() override
    {
        unsigned long current = m_refs.load();
        while (current > 1 && !m_refs.compare_exchange_weak(current, current - 1)) {
        }
        return current > 1 ? current - 1 : 1;
    }
    int get_ObjectKind() override { return SX::object_kind_none; }

private:
    std::atomic<unsigned long> m_refs{1};
};

class StringObject final : public RefObject<SX::IString> {
public:
    explicit StringObject(std::wstring text) : m_text(std::move(text)) {}
    const wchar_t* get_Buffer() override { return m_text.c_str(); }
    unsigned get_Length() override { return static_cast<unsigned>(m_text.size()); }

private:
    std::wstring m_text;
};

inline SX::IString* newString(std::wstring text)
{
    return new StringObject(std::move(text));
}

} // namespace pdfcore
