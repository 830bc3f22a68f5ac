#pragma once
// The protection of one document. For now it only keeps the passwords it was given and answers the
// permission queries from a stand-in state (everything allowed and unlocked unless
// setStandInState says otherwise): it reads no protection from the file and asks for no password.

#include <QObject>
#include <QString>

class DocWrapper;

class DocSecurity : public QObject {
    Q_OBJECT
public:
    DocSecurity(DocWrapper* doc, const QString& userPassword, const QString& ownerPassword);

    // The passwords in force, to open the same file again without asking.
    QString userPassword() const { return m_userPassword; }
    QString ownerPassword() const { return m_ownerPassword; }

    // Whether the permission bit is granted.
    bool testPermission(unsigned permission) const;
    bool canCopy() const;
    bool canModifyContent() const;
    bool canFillForms() const;
    bool canModifyAnnots() const;
    bool canAssemble() const;
    // Normal or high-quality printing.
    bool canPrint() const;
    bool isFullyUnlocked() const;
    bool isUnlocked() const;
    bool isUserPasswordOk() const { return m_userPassOk; }
    bool isOwnerPasswordOk() const { return m_ownerPassOk; }

    // Stands for what reading the file's protection will give (the granted permission bits and the two
    // password checks); the caller announces the change with DocWrapper::lockStateChanged.
    void setStandInState(unsigned permissions, bool userPassOk, bool ownerPassOk);

private:
    DocWrapper* m_doc;
    QString m_userPassword;
    QString m_ownerPassword;
    bool m_userPassOk = true;
    bool m_ownerPassOk = true;
    unsigned m_permissions = 0xffffffffu;
};
