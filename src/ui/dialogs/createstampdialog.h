#pragma once
// Composes a custom text stamp (text, colour style, date and time) with a live preview, or edits
// one. The dialog only collects the stamp; the caller stores it. Its accept button follows the
// stamp's own validity rule, so what it accepts the stamps model takes.
// Result codes: 0 cancel, 1 accept ("ADD" or "OK"), 2 import an image instead (create mode only).

#include "core/structures/stamp.h"

#include <wyndesktopapp/widgets/wyndialog.h>

#include <memory>

class StampPreviewWidget;
class StampStyleSelector;
class WynButton;
class WynLineEdit;

class CreateStampDialog : public WynDialog {
    Q_OBJECT
public:
    enum Type { Create = 0, Edit = 1 };

    CreateStampDialog(Type type, QWidget* parent);
    ~CreateStampDialog() override;

    void translateUi() override;
    int exec() override;

    Type type() const;
    // The stamp the form describes: custom, scale 1.
    Stamp stamp() const;
    // Fills the form from a text stamp; an image stamp is refused and the form stays as it was.
    void setStamp(const Stamp& stamp);

    WynLineEdit* textField() const;
    StampStyleSelector* styleSelector() const;
    WynButton* dateBox() const;
    WynButton* timeBox() const;
    StampPreviewWidget* preview() const;
    // Null in edit mode.
    WynButton* importButton() const;
    WynButton* cancelButton() const;
    WynButton* acceptButton() const;

private:
    void updateForm();

    class Private;
    std::unique_ptr<Private> d;
};
