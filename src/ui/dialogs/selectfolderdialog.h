#pragma once
// Asks for one folder: a message, a caption with an editable folder field and the buttons cancel
// and OK. The caller supplies every text. Result codes: 0 cancel, 1 OK.

#include <wyndesktopapp/widgets/wyndialog.h>

#include <memory>

class FolderLineEdit;
class WynButton;
class WynLabel;

class SelectFolderDialog : public WynDialog {
public:
    explicit SelectFolderDialog(QWidget* parent);
    ~SelectFolderDialog() override;

    QString folder() const;
    // False, and the field keeps its text, for a path that does not exist.
    bool setFolder(const QString& path);
    void setMessage(const QString& text);
    void setPathLabelText(const QString& text);
    void setOkButtonText(const QString& text);
    void setCancelButtonText(const QString& text);

    WynLabel* messageLabel() const;
    WynLabel* pathLabel() const;
    FolderLineEdit* folderField() const;
    WynButton* cancelButton() const;
    WynButton* okButton() const;

private:
    class Private;
    std::unique_ptr<Private> d;
};
