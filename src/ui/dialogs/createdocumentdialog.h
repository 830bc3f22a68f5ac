#pragma once
// Asks for the page format of a new blank document (size, orientation, number of pages) or of one new
// blank page (size and orientation). The last choice is kept in the settings, also when cancelled,
// and preselected the next time in both modes.

#include <wyndesktopapp/widgets/wyndialog.h>

#include <QPageLayout>

#include <memory>

class WynAnimatedComboBox;
class WynButton;
class WynLabel;
class WynSpinBox;

class CreateDocumentDialog : public WynDialog {
    Q_OBJECT
public:
    enum Mode { NewDocument = 0, NewPage = 1 };

    CreateDocumentDialog(int mode, QWidget* parent);
    ~CreateDocumentDialog() override;

    // 1 for OK, 0 for cancel; stores the chosen layout whatever the answer.
    int exec() override;
    void translateUi() override;

    // The chosen size and orientation, margins 0, in points. A combo box without a current row
    // reads as A4 or portrait.
    QPageLayout pageLayout() const;
    int pageCount() const;
    void setPageLayout(const QPageLayout& layout);

    int mode() const;
    WynAnimatedComboBox* sizeCombo() const;
    WynAnimatedComboBox* orientationCombo() const;
    WynSpinBox* pageCountSpin() const;
    WynLabel* pageCountLabel() const;

private:
    class Private;
    std::unique_ptr<Private> d;
};
