#pragma once
// One installed family: its localized names and its faces in order.

#include "dwfont.h"

class DWFamily {
public:
    DWFamily() = default;
    DWFamily(const DWStrings& names, const QVector<DWFont>& fonts);

    const DWStrings& names() const { return m_names; }
    QString familyName() const { return m_names.enUs(); }
    const QVector<DWFont>& fonts() const { return m_fonts; }

    // The names a family of these faces goes by: typographic names of the first face as
    // DirectWrite picks them (name ids 21, 16, 1), else fontconfig's family names.
    static DWStrings namesOf(const DWFont& first);

private:
    QVector<DWFont> m_fonts;
    DWStrings m_names;
};
