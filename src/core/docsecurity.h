#pragma once
// The protection of one document. For now it only keeps the passwords it was given: it reads no
// encryption, asks for no password and forbids nothing yet.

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

    // The rights the document grants; all of them until the protection is read.
    bool canCopy() const { return true; }
    bool canModifyContent() const { return true; }
    bool canModifyAnnots() const { return true; }

private:
    DocWrapper* m_doc;
    QString m_userPassword;
    QString m_ownerPassword;
};
