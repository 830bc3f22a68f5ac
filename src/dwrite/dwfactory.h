#pragma once
// The installed fonts, read once through fontconfig, with FreeType reading their name tables.

#include "dwfamilieslist.h"

class DWFactory {
public:
    // Reads the system's fonts. A failure is logged and leaves the list empty.
    DWFactory();
    // Over a given list, read nowhere (tests).
    explicit DWFactory(const DWFamiliesList& families);
    ~DWFactory();

    DWFactory(const DWFactory&) = delete;
    DWFactory& operator=(const DWFactory&) = delete;

    const DWFamiliesList& families() const { return m_families; }
    // The families of just these font files; empty when one cannot be added.
    DWFamiliesList loadCustomFonts(const QStringList& paths) const;

private:
    std::shared_ptr<void> m_library; // FreeType, shared with every face read
    DWFamiliesList m_families;
};
