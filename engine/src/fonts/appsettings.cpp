/*
 * Holds the font options, the table of font substitutions and the code page for family names, and
 * tells callers which family a font name resolves to. One shared mutex guards all of this state:
 * readers share it and writers take it alone. GetSystemFont goes through the whole resolver, while
 * findSubstitution and FindFontSubstitution look in the table for the exact name only. Family
 * names that leave as plain pointers are interned first, in a set that this code only adds to.
 */
#include "appsettings.h"

#include "../core/error.h"

#include <iterator>
#include <mutex>

namespace pdfcore {

namespace {

std::wstring text(const wchar_t* s)
{
    return s ? std::wstring(s) : std::wstring();
}

} // namespace

// The caller must hold m_mutex exclusively, since this may insert. A std::set does not move its
// elements, so earlier pointers survive later additions.
const wchar_t* AppSettings::intern(const std::wstring& value)
{
    return m_interned.insert(value).first->c_str();
}

unsigned AppSettings::packFlags(int weight, int style, int stretch)
{
    // Bits 1 to 7 hold the weight in steps of 100, bits 8 to 11 the stretch, bits 12 and 13 the
    // style. Weight 700, style 1, stretch 5 gives 0x0E | 0x1000 | 0x500 = 0x150E; weight 450 packs
    // like 400, as the mask clears the odd step.
    return ((static_cast<unsigned>(weight / 50)) & 0xFEu) | ((static_cast<unsigned>(style) & 3u) << 12)
           | ((static_cast<unsigned>(stretch) & 0xFu) << 8);
}

void AppSettings::set_FontOptions(unsigned options)
{
    guarded("IAppSettings::set_FontOptions", [&] {
        std::unique_lock<std::shared_mutex> lock(m_mutex);
        m_options = options;
    });
}

unsigned AppSettings::get_FontOptions()
{
    return guarded("IAppSettings::get_FontOptions", [&] {
        std::shared_lock<std::shared_mutex> lock(m_mutex);
        return m_options;
    });
}

const wchar_t* AppSettings::GetSystemFont(const wchar_t* name, int* weight, int* style, int* stretch)
{
    return guarded("IAppSettings::GetSystemFont", [&]() -> const wchar_t* {
        const std::wstring key = text(name);
        if (key.empty())
            return nullptr;
        // The whole resolver: substitutions first, then aliases, installed faces and standard names.
        ResolvedFont r;
        if (!resolveFontName(narrow(key), &r) || r.family.empty())
            return nullptr;
        if (weight)
            *weight = r.weight;
        if (style)
            *style = r.style;
        if (stretch)
            *stretch = r.stretch;
        // Taken only after resolving: the mutex is not recursive, so a resolver that calls
        // findSubstitution under this lock would deadlock.
        std::unique_lock<std::shared_mutex> lock(m_mutex);
        return intern(r.family);
    });
}

bool AppSettings::findSubstitution(const std::wstring& name, ResolvedFont* out)
{
    std::shared_lock<std::shared_mutex> lock(m_mutex);
    const auto it = m_substs.find(name);
    if (it == m_substs.end())
        return false;
    *out = {it->second.family, it->second.weight, it->second.style, it->second.stretch};
    return true;
}

void AppSettings::AddSystemFontSubst(const wchar_t* name, const wchar_t* family, int weight, int style, int stretch)
{
    guarded("IAppSettings::AddSystemFontSubst", [&] {
        const std::wstring key = text(name);
        if (key.empty())
            fail(SX::SxErrorInvalidParam, "empty font name");
        std::unique_lock<std::shared_mutex> lock(m_mutex);
        // A second call for the same name replaces the first. A null family is stored as an empty
        // string, not as null.
        m_substs[key] = Subst{intern(text(family)), weight, style, stretch};
    });
}

const wchar_t* AppSettings::FindFontSubstitution(const wchar_t* name)
{
    return guarded("IAppSettings::FindFontSubstitution", [&]() -> const wchar_t* {
        std::shared_lock<std::shared_mutex> lock(m_mutex);
        const auto it = m_substs.find(text(name));
        return it == m_substs.end() ? nullptr : it->second.family;
    });
}

unsigned AppSettings::get_SubstitutionCount()
{
    return guarded("IAppSettings::get_SubstitutionCount", [&] {
        std::shared_lock<std::shared_mutex> lock(m_mutex);
        return static_cast<unsigned>(m_substs.size());
    });
}

void AppSettings::GetSubstitution(unsigned index, SX::IString** name, SX::IString** family, unsigned* flags)
{
    guarded("IAppSettings::GetSubstitution", [&] {
        std::shared_lock<std::shared_mutex> lock(m_mutex);
        if (index >= m_substs.size())
            fail(SX::SxErrorOutOfRange, "substitution index out of range");
        // The index follows the map's order by name, so adding a substitution can shift the
        // entries after it.
        const auto it = std::next(m_substs.begin(), index);
        if (name)
            *name = newString(it->first);
        if (family)
            *family = newString(it->second.family);
        if (flags)
            *flags = packFlags(it->second.weight, it->second.style, it->second.stretch);
    });
}

unsigned short AppSettings::get_FamilyNameCodePage()
{
    return guarded("IAppSettings::get_FamilyNameCodePage", [&] {
        std::shared_lock<std::shared_mutex> lock(m_mutex);
        return m_codePage;
    });
}

void AppSettings::set_FamilyNameCodePage(unsigned short codePage)
{
    guarded("IAppSettings::set_FamilyNameCodePage", [&] {
        if (codePage != 1252 && codePage != 65001)
            fail(SX::SxErrorInvalidParam, "unsupported code page");
        std::unique_lock<std::shared_mutex> lock(m_mutex);
        m_codePage = codePage;
    });
}

} // namespace pdfcore
