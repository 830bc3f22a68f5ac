#pragma once
// A link target as resolved once: a local page and position, or a URI.

#include "refobject.h"
#include "stubs.h"

#include <string>

namespace pdfcore {

class LinkItem final : public RefObject<SX::StubILinkItem<>> {
public:
    LinkItem(bool local, unsigned page, double x, double y, std::wstring uri)
        : m_local(local), m_page(page), m_x(x), m_y(y), m_uri(std::move(uri))
    {
    }
    bool get_IsLocal() override { return m_local; }
    unsigned get_PageIndex() override { return m_local ? m_page : 0; }
    void GetPosition(double* x, double* y) override
    {
        if (x)
            *x = m_x;
        if (y)
            *y = m_y;
    }
    SX::IString* get_URI() override { return newString(m_uri); }

private:
    bool m_local;
    unsigned m_page;
    double m_x, m_y;
    std::wstring m_uri;
};

} // namespace pdfcore
