#pragma once
// Asks for the passwords of a protected document. The dialog never judges a password itself: each
// typed password goes to the caller's check, and the caller learns the outcome from its checks.
// Result codes: 0 cancel, 1 read only, 2 OK.

#include "core/uiprompts.h"

#include <wyndesktopapp/widgets/wyndialog.h>

#include <memory>

class WynButton;
class WynLineEdit;

class PasswordDialog : public WynDialog {
    Q_OBJECT
public:
    enum Result { CancelResult = 0, ReadOnlyResult = 1, OkResult = 2 };

    explicit PasswordDialog(QWidget* parent);
    ~PasswordDialog() override;

    void askUserPass(const QString& fileName, const PasswordCheckFuncPtr& userCheck);
    // With allowReadOnly the user may go on without the owner password.
    void askOwnerPass(const QString& fileName, const PasswordCheckFuncPtr& ownerCheck, bool allowReadOnly);
    void askUserAndOwnerPass(const QString& fileName, const PasswordCheckFuncPtr& userCheck,
                             const PasswordCheckFuncPtr& ownerCheck);

    WynLineEdit* userField() const;
    WynLineEdit* ownerField() const;
    WynButton* cancelButton() const;
    WynButton* readOnlyButton() const;
    WynButton* okButton() const;

    void translateUi() override;
    void done(int result) override;

private:
    void prepare(int mode, const QString& fileName, bool cancelShown, bool readOnlyShown);
    void run(const PasswordCheckFuncPtr& userCheck, const PasswordCheckFuncPtr& ownerCheck);
    void updateButtons();

    class Private;
    std::unique_ptr<Private> d;
};
