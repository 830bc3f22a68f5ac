/*
 * Checks names once, at construction, so every family kept has an en-us name. The name search is
 * linear and finds nothing in an empty list.
 */
#include "dwfamilieslist.h"

#include <QDebug>

DWFamiliesList::DWFamiliesList(const QVector<DWFamily>& families)
{
    for (const DWFamily& family : families) {
        if (family.familyName().isEmpty()) {
            qWarning() << "DWFamily::familyName is empty!";
            continue;
        }
        m_families.append(family);
    }
}

bool DWFamiliesList::hasFamily(const QString& name) const
{
    for (const DWFamily& family : m_families)
        for (const QString& text : family.names().map())
            if (text.compare(name, Qt::CaseInsensitive) == 0)
                return true;
    return false;
}
