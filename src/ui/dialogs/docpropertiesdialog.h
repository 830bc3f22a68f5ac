#pragma once
// Shows the information of a document and edits four entries of it: title, subject, keywords and
// author. Its security line leads on to the security dialog.
// Result codes: 0 cancel, 1 OK (or "SAVE" on the way to the security dialog).

#include "core/structures/docpropertiesstruct.h"
#include "core/structures/docsecuritystruct.h"

#include <wyndesktopapp/widgets/wyndialog.h>

#include <memory>

class FolderLineEdit;
class WynButton;
class WynLabel;
class WynLineEdit;

class DocPropertiesDialog : public WynDialog {
    Q_OBJECT
public:
    // The read-only values of the lower part of the dialog.
    enum Value { Created, Modified, FileSize, Version, PageSize, Producer, Pages, Application, ValueCount };

    explicit DocPropertiesDialog(QWidget* parent);
    ~DocPropertiesDialog() override;

    void translateUi() override;
    int exec() override;

    void setDocPropertiesStruct(const DocPropertiesStruct& props);
    void setDocSecurityStruct(const DocSecurityStruct& security);
    // The loaded record with the four edited entries.
    DocPropertiesStruct docPropertiesStruct() const;

    FolderLineEdit* folderField() const;
    WynLineEdit* fileNameField() const;
    WynLineEdit* titleField() const;
    WynLineEdit* subjectField() const;
    WynLineEdit* keywordsField() const;
    WynLineEdit* authorField() const;
    WynLabel* valueLabel(Value value) const;
    WynLabel* securityLabel() const;
    WynButton* cancelButton() const;
    WynButton* okButton() const;

    // The security line's link was activated.
    void onSecurityLinkActivated();

private:
    bool isChanged() const;
    void updateOkButton();
    void updateSecurityLine();

    class Private;
    std::unique_ptr<Private> d;
};
