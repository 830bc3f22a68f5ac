#pragma once
// The families of one font collection, in collection order.

#include "dwfamily.h"

class DWFamiliesList {
public:
    DWFamiliesList() = default;
    // Keeps only the families with an en-us name.
    explicit DWFamiliesList(const QVector<DWFamily>& families);

    const QVector<DWFamily>& families() const { return m_families; }
    // Any name of any locale, without regard to case.
    bool hasFamily(const QString& name) const;

private:
    QVector<DWFamily> m_families;
};
