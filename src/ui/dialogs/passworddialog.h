#pragma once
// Asks for the passwords of a protected document and hands each typed password to the caller's
// check, until a check accepts or the user gives up. For now each password is asked in the
// framework's text-input box, one after the other; there is no dialog window of its own and no
// usage metric yet.

#include "core/uiprompts.h"

#include <QPointer>
#include <QWidget>

class PasswordDialog {
public:
    explicit PasswordDialog(QWidget* parent);

    void askUserPass(const QString& fileName, const PasswordCheckFuncPtr& userCheck);
    // With allowReadOnly the user may go on without the owner password.
    void askOwnerPass(const QString& fileName, const PasswordCheckFuncPtr& ownerCheck, bool allowReadOnly);
    // The owner password is asked once the user password was accepted, and may be skipped.
    void askUserAndOwnerPass(const QString& fileName, const PasswordCheckFuncPtr& userCheck,
                             const PasswordCheckFuncPtr& ownerCheck);

private:
    // True when the check accepted a password.
    bool ask(const QString& prompt, const PasswordCheckFuncPtr& check, bool canCancel, bool allowReadOnly);

    QPointer<QWidget> m_parent;
};
