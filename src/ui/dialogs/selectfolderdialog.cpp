/*
 * Lets the user pick or type one folder, with a message above the field and a caption beside it.
 * The folder field does the work on the path; the dialog arranges the widgets and passes values
 * through. It sets no text itself, so the caller fills in the message, the caption and both
 * buttons before showing it, and again after a change of language.
 */
#include "ui/dialogs/selectfolderdialog.h"

#include "ui/widgets/folderlineedit.h"

#include <wyndesktopapp/animators/wynstylelookup.h>
#include <wyndesktopapp/widgets/wynbutton.h>
#include <wyndesktopapp/widgets/wynlabel.h>

#include <QHBoxLayout>
#include <QVBoxLayout>

class SelectFolderDialog::Private {
public:
    WynLabel* message = nullptr;
    WynLabel* caption = nullptr;
    FolderLineEdit* field = nullptr;
    WynButton* cancelButton = nullptr;
    WynButton* okButton = nullptr;
};

SelectFolderDialog::SelectFolderDialog(QWidget* parent)
    : WynDialog(0, parent)
    , d(new Private)
{
    const WynStyle& style = WynStyleLookup::theme();
    d->message = style.createLabel(20);
    d->message->setWordWrap(true);
    d->caption = style.createLabel(18);
    d->field = new FolderLineEdit(true);
    d->field->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    auto* row = new QHBoxLayout;
    // The outer layout brings the margins; a second set here would indent the row against the
    // message.
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(style.metric(4));
    row->addWidget(d->caption);
    // The stretch gives the spare width to the field, and the caption keeps its own size.
    row->addWidget(d->field, 1);

    auto* layout = new QVBoxLayout;
    layout->setContentsMargins(style.margins(4));
    layout->setSpacing(style.metric(5) + 5);
    layout->addWidget(d->message);
    layout->addLayout(row);
    layout->addSpacing(5);
    setContentLayout(layout);

    d->cancelButton = style.createButton(4);
    d->okButton = style.createButton(3);
    addButton(0, d->cancelButton);
    addButton(1, d->okButton, true);
    setMinimumWidth(style.metric(1000));
}

SelectFolderDialog::~SelectFolderDialog() = default;

// Returns what the field holds at the moment, whichever button closed the dialog; check the result
// code before using it.
QString SelectFolderDialog::folder() const
{
    return d->field->path();
}

// The field decides whether the path is taken. Heed the result: after false, folder() still
// reflects the earlier content.
bool SelectFolderDialog::setFolder(const QString& path)
{
    return d->field->setPath(path);
}

void SelectFolderDialog::setMessage(const QString& text)
{
    d->message->setText(text);
}

void SelectFolderDialog::setPathLabelText(const QString& text)
{
    d->caption->setText(text);
}

void SelectFolderDialog::setOkButtonText(const QString& text)
{
    d->okButton->setText(text);
}

void SelectFolderDialog::setCancelButtonText(const QString& text)
{
    d->cancelButton->setText(text);
}

WynLabel* SelectFolderDialog::messageLabel() const
{
    return d->message;
}

WynLabel* SelectFolderDialog::pathLabel() const
{
    return d->caption;
}

FolderLineEdit* SelectFolderDialog::folderField() const
{
    return d->field;
}

WynButton* SelectFolderDialog::cancelButton() const
{
    return d->cancelButton;
}

WynButton* SelectFolderDialog::okButton() const
{
    return d->okButton;
}
