#pragma once
// The application's settings window. A language takes effect as soon as it is picked; everything
// else is written on OK only, and then the settings file is saved. It deletes itself when closed.

#include <wyndesktopapp/widgets/wyndialog.h>

#include <memory>

class WynAnimatedComboBox;
class WynButton;
class WynLabel;
class WynLineEdit;
class ZoomComboBox;

class SettingsDialog : public WynDialog {
    Q_OBJECT
public:
    explicit SettingsDialog(QWidget* parent);
    ~SettingsDialog() override;

    void translateUi() override;
    // 1 applies and saves; every result closes the dialog.
    void done(int result) override;

    WynAnimatedComboBox* languageCombo() const;
    WynLineEdit* userNameEdit() const;
    ZoomComboBox* zoomCombo() const;
    WynAnimatedComboBox* layoutCombo() const;
    WynLabel* versionLabel() const;
    WynButton* updatesCheck() const;
    WynButton* statsCheck() const;
    WynButton* defaultAppCheck() const;
    WynButton* cancelButton() const;
    WynButton* okButton() const;

private:
    void onLanguageClicked();
    void apply();

    class Private;
    std::unique_ptr<Private> d;
};
