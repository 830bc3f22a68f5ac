#include "ui/dialogs/passworddialog.h"

#include <wyndesktopapp/wynui.h>

#include <QCoreApplication>

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("Dialog_Password", text);
}

QString userPrompt(const QString& fileName)
{
    return tr("File \"%1\" is protected for reading. Please enter correct password to open document:").arg(fileName);
}

QString ownerPrompt(const QString& fileName)
{
    return tr("Document has Owner password. Please enter password to unlock modifying of \"%1\":").arg(fileName);
}

enum Button { CancelButton = 1, ReadOnlyButton = 2, OkButton = 3 };

} // namespace

PasswordDialog::PasswordDialog(QWidget* parent)
    : m_parent(parent)
{
}

void PasswordDialog::askUserPass(const QString& fileName, const PasswordCheckFuncPtr& userCheck)
{
    ask(userPrompt(fileName), userCheck, true, false);
}

void PasswordDialog::askOwnerPass(const QString& fileName, const PasswordCheckFuncPtr& ownerCheck, bool allowReadOnly)
{
    ask(ownerPrompt(fileName), ownerCheck, !allowReadOnly, allowReadOnly);
}

void PasswordDialog::askUserAndOwnerPass(const QString& fileName, const PasswordCheckFuncPtr& userCheck,
                                         const PasswordCheckFuncPtr& ownerCheck)
{
    if (ask(userPrompt(fileName), userCheck, true, false))
        ask(ownerPrompt(fileName), ownerCheck, true, true);
}

bool PasswordDialog::ask(const QString& prompt, const PasswordCheckFuncPtr& check, bool canCancel,
                         bool allowReadOnly)
{
    WynUi* ui = WynUi::instance();
    if (!ui || !check)
        return false;
    bool refused = false;
    for (;;) {
        // The file name is outside text: it is shown as it is, never as markup.
        QString message = WynUi::plainText(prompt);
        if (refused)
            message += WynUi::plainText(tr("Invalid password"));
        QString password;
        const int button = ui->textInputBox(message, tr("Password"), password, WynUi::NotEmptyPasswordTextInput,
                                            WynUi::TextInputIcon, canCancel ? tr("CANCEL") : QString(),
                                            allowReadOnly ? tr("READ ONLY") : QString(), tr("OK"), QString(),
                                            m_parent.data());
        if (button == ReadOnlyButton) {
            // Going on read-only still tries what was typed.
            return !password.isEmpty() && check(password);
        }
        if (button != OkButton)
            return false;
        if (!password.isEmpty() && check(password))
            return true;
        refused = true;
    }
}
