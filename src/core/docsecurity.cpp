#include "docsecurity.h"

#include "docwrapper.h"

DocSecurity::DocSecurity(DocWrapper* doc, const QString& userPassword, const QString& ownerPassword)
    : QObject(doc), m_doc(doc), m_userPassword(userPassword), m_ownerPassword(ownerPassword)
{
}
