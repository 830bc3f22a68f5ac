#pragma once
// The program's about box: name, version, maker with the years, and the PDF engine's credit.

#include <wyndesktopapp/widgets/wynmessagebox.h>

#include <memory>

class WynButton;

class AboutDialog : public WynMessageBox {
public:
    explicit AboutDialog(QWidget* parent);
    ~AboutDialog() override;

    void translateUi() override;

    // "2018" in 2018, otherwise "2018 - <year>".
    static QString yearText(int year);

    WynButton* okButton() const;

private:
    class Private;
    std::unique_ptr<Private> d;
};
