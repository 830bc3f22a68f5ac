#pragma once
// Sets, changes or removes the open and modify passwords of a document. It edits passwords only:
// the permissions of the record it was given come back unchanged.
// Result codes: 0 cancel, 1 OK.

#include "core/structures/docsecuritystruct.h"

#include <wyndesktopapp/widgets/wyndialog.h>

#include <memory>

class WynButton;
class WynLineEdit;

class DocSecurityDialog : public WynDialog {
    Q_OBJECT
public:
    explicit DocSecurityDialog(QWidget* parent);
    ~DocSecurityDialog() override;

    void translateUi() override;
    int exec() override;

    void setDocSecurityStruct(const DocSecurityStruct& security);
    // A has-flag with an empty password only while "don't change" is still shown: keep that password.
    DocSecurityStruct docSecurityStruct() const;

    WynButton* openSwitch() const;
    WynLineEdit* openField() const;
    WynButton* modifySwitch() const;
    WynLineEdit* modifyField() const;
    WynButton* cancelButton() const;
    WynButton* okButton() const;

private:
    void onSwitchToggled(WynButton* toggle, WynLineEdit* field, bool on);
    void onPasswordEdited();
    void validate();

    class Private;
    std::unique_ptr<Private> d;
};
