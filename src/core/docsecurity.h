#pragma once
// The protection of one document: which of its two passwords are verified, the passwords that
// verified it and the rights it grants. Created while the document loads, with the document as parent.

#include "structures/docsecuritystruct.h"

#include <QObject>

#include <optional>
#include <QString>

#include <functional>

class DocWrapper;

namespace SX {
namespace PDF {
struct IDocSecurity;
struct IPasswordSecurity;
} // namespace PDF
} // namespace SX

class DocSecurity : public QObject {
    Q_OBJECT
public:
    using PasswordCheckFunc = std::function<bool(const QString&)>;

    // Reads the protection, tries the given passwords and prompts for what is still missing; this
    // may wait a long time for the user.
    DocSecurity(DocWrapper* doc, const QString& userPassword, const QString& ownerPassword);
    ~DocSecurity() override;

    // Prompts for the missing passwords; true when both checks have passed.
    bool checkModifyUnlocked();

    bool testPermission(uint permission) const;
    bool canCopy() const;
    bool canModifyContent() const;
    bool canFillForms() const;
    bool canModifyAnnots() const;
    bool canAssemble() const;
    // Either print bit allows printing.
    bool canPrint() const;

    bool isFullyUnlocked() const;
    bool isUnlocked() const;
    bool isUserPasswordOk() const;
    bool isOwnerPasswordOk() const;

    // The passwords that passed, to open the same file again without asking.
    QString userPassword() const;
    QString ownerPassword() const;

    void checkUserPassword(const QString& password);
    void checkOwnerPassword(const QString& password);

    DocSecurityStruct getDocSecurityStruct() const;
    void setDocSecurityStruct(const DocSecurityStruct& security);

    // Answers as a file with these rights and password checks would, for tests whose documents have
    // no such file behind them; the caller announces the change with DocWrapper::lockStateChanged.
    void setStateForTest(unsigned permissions, bool userPassOk, bool ownerPassOk);

private:
    bool isInvalid() const;
    void checkPassword(const QString& password, bool owner);
    unsigned sxPermissions() const;

    DocWrapper* doc;
    SX::PDF::IDocSecurity* sxDocSecurity = nullptr;
    SX::PDF::IPasswordSecurity* sxPasswordSecurity = nullptr;
    std::optional<unsigned> permissionsForTest;
    bool userPassOk = false;
    bool ownerPassOk = false;
    QString userPass;
    QString ownerPass;
};
