#include "docsecurity.h"

#include "docwrapper.h"

namespace {

const unsigned PermNormalPrint = 4;
const unsigned PermModifyContent = 8;
const unsigned PermCopyContent = 16;
const unsigned PermModifyAnnots = 32;
const unsigned PermFillForm = 256;
const unsigned PermAssemble = 1024;
const unsigned PermQualityPrint = 2048;

} // namespace

DocSecurity::DocSecurity(DocWrapper* doc, const QString& userPassword, const QString& ownerPassword)
    : QObject(doc), m_doc(doc), m_userPassword(userPassword), m_ownerPassword(ownerPassword)
{
}

bool DocSecurity::testPermission(unsigned permission) const
{
    return (m_permissions & permission) != 0;
}

bool DocSecurity::canCopy() const
{
    return testPermission(PermCopyContent);
}

bool DocSecurity::canModifyContent() const
{
    return testPermission(PermModifyContent);
}

bool DocSecurity::canFillForms() const
{
    return testPermission(PermFillForm);
}

bool DocSecurity::canModifyAnnots() const
{
    return testPermission(PermModifyAnnots);
}

bool DocSecurity::canAssemble() const
{
    return testPermission(PermAssemble);
}

bool DocSecurity::canPrint() const
{
    return testPermission(PermNormalPrint) || testPermission(PermQualityPrint);
}

bool DocSecurity::isFullyUnlocked() const
{
    return m_userPassOk && m_ownerPassOk;
}

bool DocSecurity::isUnlocked() const
{
    return m_userPassOk || m_ownerPassOk;
}

void DocSecurity::setStandInState(unsigned permissions, bool userPassOk, bool ownerPassOk)
{
    m_userPassOk = userPassOk;
    m_ownerPassOk = ownerPassOk;
    m_permissions = permissions;
}
