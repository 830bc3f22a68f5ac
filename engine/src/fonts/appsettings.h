#pragma once
// IAppSettings: font options, the substitution table and the font resolver's answers.

#include "fontquery.h"

#include "../core/refobject.h"

#include <sx/sxroot.h>

#include <map>
#include <set>
#include <shared_mutex>
#include <string>

namespace pdfcore {

class AppSettings final : public PermanentObject<SX::IAppSettings> {
public:
    void set_FontOptions(unsigned options) override;
    const wchar_t* GetSystemFont(const wchar_t* name, int* weight, int* style, int* stretch) override;
    void AddSystemFontSubst(const wchar_t* name, const wchar_t* family, int weight, int style,
                            int stretch) override;
    unsigned get_FontOptions() override;
    const wchar_t* FindFontSubstitution(const wchar_t* name) override;
    unsigned get_SubstitutionCount() override;
    void GetSubstitution(unsigned index, SX::IString** name, SX::IString** family, unsigned* flags) override;
    unsigned short get_FamilyNameCodePage() override;
    void set_FamilyNameCodePage(unsigned short codePage) override;

    // The substitution registered for exactly that name; false when there is none.
    bool findSubstitution(const std::wstring& name, ResolvedFont* out);

    // Flags of one substitution entry, as GetSubstitution reports them.
    static unsigned packFlags(int weight, int style, int stretch);

private:
    struct Subst {
        const wchar_t* family; // interned
        int weight;
        int style;
        int stretch;
    };

    // One copy per text for the whole run, so that returned pointers stay valid.
    const wchar_t* intern(const std::wstring& text);

    mutable std::shared_mutex m_mutex;
    unsigned m_options = 0;
    unsigned short m_codePage = 1252;
    std::map<std::wstring, Subst> m_substs;
    std::set<std::wstring> m_interned;
};

} // namespace pdfcore
