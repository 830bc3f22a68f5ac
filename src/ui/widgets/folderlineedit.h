#pragma once
// A one-line folder field with a folder button inside. Editable: the user types a folder or picks
// one with the button. Read-only: it shows the folder of a file, and the button shows that file in
// the file manager.

#include <wyndesktopapp/widgets/wynlineedit.h>

class WynButton;

class FolderLineEdit : public WynLineEdit {
public:
    FolderLineEdit(bool editable, const QString& path = QString(), QWidget* parent = nullptr);
    ~FolderLineEdit() override;

    // An existing folder shows itself, an existing file its folder; false, and nothing changes, for
    // a path that does not exist.
    bool setPath(const QString& path);
    // The field's text: what was typed or the folder shown.
    QString path() const;
    // The last path that setPath accepted, a folder or a file.
    QString storedPath() const;

    void setButtonToolTip(const QString& toolTip);
    WynButton* folderButton() const;

    void onFolderButtonClicked();

private:
    WynButton* m_folderButton = nullptr;
    QString m_path;
    QString m_dialogTitle;
};
