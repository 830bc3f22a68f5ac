/*
 * Lets the user switch the open and the modify password of a document on or off or type a new one,
 * and returns the outcome as a changed copy of the loaded record. Each password is a switch with a
 * field under it, and a placeholder in the field stands for a stored password that is being kept.
 * Toggling and typing both end in validate(), which derives the field messages and the state of OK
 * from the widgets. Load the record before exec(), because OK depends on a comparison with it.
 */
#include "ui/dialogs/docsecuritydialog.h"

#include "shared/logging.h"

#include <wyndesktopapp/animators/wynstylelookup.h>
#include <wyndesktopapp/widgets/wynbutton.h>
#include <wyndesktopapp/widgets/wynlabel.h>
#include <wyndesktopapp/widgets/wynlineedit.h>

#include <QCoreApplication>
#include <QGridLayout>
#include <QSpacerItem>
#include <QTimer>

#include <utility>

namespace {

constexpr int CheckBoxType = 6;
// Masked always, the focused field too: a password is never shown as typed.
constexpr int PasswordLineEditType = 25;
constexpr int PasswordMaxLength = 32;

// True when the record should carry this password: the switch is on and there is either typed text
// or the placeholder of a stored one. With the switch on, exactly one of this and isMissing() is
// true; with it off, both are false.
bool hasPassword(const WynButton* toggle, const WynLineEdit* field)
{
    return toggle->isChecked() && (!field->text().isEmpty() || !field->placeholderText().isEmpty());
}

// Room under a field for its one-line message: the message lies over whatever the layout puts there.
int messageRoom(const WynLineEdit* field)
{
    // The message height counts the label at its present height, so that part is swapped for one
    // line of text. A message of 30 pixels with a label of 20 and a font height of 14 needs 30 -
    // 20 + 14 = 24.
    const WynLabel* label = field->messageLabel();
    return field->messageHeight() - label->height() + label->fontMetrics().height();
}

bool isMissing(const WynButton* toggle, const WynLineEdit* field)
{
    return toggle->isChecked() && field->text().isEmpty() && field->placeholderText().isEmpty();
}

} // namespace

class DocSecurityDialog::Private {
public:
    // The record as it was handed in. It is the base of the returned copy and the yardstick for
    // "something changed", so edits never go into it.
    DocSecurityStruct loaded;
    WynButton* openSwitch = nullptr;
    WynLineEdit* openField = nullptr;
    WynButton* modifySwitch = nullptr;
    WynLineEdit* modifyField = nullptr;
    WynButton* cancelButton = nullptr;
    WynButton* okButton = nullptr;
};

DocSecurityDialog::DocSecurityDialog(QWidget* parent)
    : WynDialog(0, parent)
    , d(new Private)
{
    const WynStyle& style = WynStyleLookup::theme();
    setObjectName(QStringLiteral("SecurityDialog"));
    setMinimumWidth(style.metric(1003));

    auto makeSwitch = [&] {
        WynButton* toggle = style.createButton(CheckBoxType);
        toggle->setCheckable(true);
        return toggle;
    };
    auto makeField = [&] {
        WynLineEdit* field = style.createLineEdit(PasswordLineEditType, PasswordMaxLength);
        field->setMaxLength(PasswordMaxLength);
        if (!field->clearButton())
            field->addClearButton(false);
        return field;
    };
    d->openSwitch = makeSwitch();
    d->openField = makeField();
    d->modifySwitch = makeSwitch();
    d->modifyField = makeField();

    QGridLayout* grid = createGridLayout();
    grid->addWidget(d->openSwitch, 1, 1);
    grid->addWidget(d->openField, 2, 1, Qt::AlignTop);
    grid->addWidget(d->modifySwitch, 3, 1);
    grid->addWidget(d->modifyField, 4, 1, Qt::AlignTop);
    // Pairs each field with its grid row. The rows keep space for the message from the start, so
    // the dialog does not jump when "Enter password" comes and goes.
    for (const auto& fieldRow : {std::make_pair(d->openField, 2), std::make_pair(d->modifyField, 4)})
        grid->setRowMinimumHeight(fieldRow.second, fieldRow.first->sizeHint().height() + messageRoom(fieldRow.first));
    grid->addItem(new QSpacerItem(0, 10, QSizePolicy::Minimum, QSizePolicy::Fixed), 5, 1);
    grid->setColumnStretch(1, 0);
    grid->setColumnStretch(3, 0);
    addSpacer(grid, 2, -1);
    addGridLayoutSpacers(grid, QSizePolicy::MinimumExpanding);
    setContentLayout(grid);

    d->cancelButton = style.createButton(4);
    d->okButton = style.createButton(3);
    addButton(0, d->cancelButton);
    addButton(1, d->okButton, true);

    connect(d->openSwitch, &WynButton::toggled, this,
            [this](bool on) { onSwitchToggled(d->openSwitch, d->openField, on); });
    connect(d->modifySwitch, &WynButton::toggled, this,
            [this](bool on) { onSwitchToggled(d->modifySwitch, d->modifyField, on); });
    connect(d->openField, &QLineEdit::textEdited, this, &DocSecurityDialog::onPasswordEdited);
    connect(d->modifyField, &QLineEdit::textEdited, this, &DocSecurityDialog::onPasswordEdited);

    // Has to follow the creation of the buttons: translateUi() sets their texts and runs
    // validate(), which uses the OK button.
    translateUi();
    // A new switch is already off, so setChecked(false) would emit nothing. The handler is called
    // directly to bring the fields into the matching disabled state.
    onSwitchToggled(d->openSwitch, d->openField, false);
    onSwitchToggled(d->modifySwitch, d->modifyField, false);
    qCDebug(lcDocSecurity) << "Instance created:" << this;
}

DocSecurityDialog::~DocSecurityDialog()
{
    qCDebug(lcDocSecurity) << "Instance destroyed:" << this;
}

void DocSecurityDialog::translateUi()
{
    setWindowTitle(QCoreApplication::translate("Dialog_Security", "Protect"));
    setTitle(windowTitle());
    d->openSwitch->setText(QCoreApplication::translate("Dialog_Security", "Password required to Open Document"));
    d->modifySwitch->setText(QCoreApplication::translate("Dialog_Security", "Password required to Edit document/ Change Security"));
    d->cancelButton->setText(QCoreApplication::translate("Dialog_Security", "CANCEL"));
    d->okButton->setText(QCoreApplication::translate("Dialog_Security", "OK"));
    // The placeholder is a state, not only a text: keep it in the new language.
    for (WynLineEdit* field : {d->openField, d->modifyField})
        if (!field->placeholderText().isEmpty())
            field->setPlaceholderText(QCoreApplication::translate("Dialog_Security", "don't change"));
    // Shows a visible "Enter password" message again in the new language.
    validate();
    WynDialog::translateUi();
}

int DocSecurityDialog::exec()
{
    const int result = WynDialog::exec();
    qCDebug(lcDocSecurity) << "exec() returned" << result;
    return result;
}

void DocSecurityDialog::setDocSecurityStruct(const DocSecurityStruct& security)
{
    // Stored before the switches move, since their signals lead to validate(), which compares with
    // this record.
    d->loaded = security;
    d->modifySwitch->setChecked(security.hasModifyPassword);
    d->openSwitch->setChecked(security.hasReadPassword);
    // The setChecked() calls above run onSwitchToggled() for a switch that changes, and that wipes
    // both placeholders. The placeholders are therefore written only now; set any earlier, they
    // would be lost and a stored password would count as missing.
    const std::pair<WynButton*, WynLineEdit*> pairs[] = {{d->openSwitch, d->openField},
                                                         {d->modifySwitch, d->modifyField}};
    for (const auto& pair : pairs) {
        WynLineEdit* field = pair.second;
        field->setTextSilently(QString());
        field->setPlaceholderText(pair.first->isChecked() ? QCoreApplication::translate("Dialog_Security", "don't change") : QString());
        field->setEnabled(pair.first->isChecked());
        if (field->isEnabled())
            field->setFocus();
        else
            field->clear();
    }
    validate();
    // Runs once the event loop is reached and moves the focus from the last enabled field to the
    // first one. A disabled open field does not take the focus, so it then stays where the loop
    // put it. With the field as context, the call is dropped if the field is gone by then.
    QTimer::singleShot(0, d->openField, [this] { d->openField->setFocus(); });
}

DocSecurityStruct DocSecurityDialog::docSecurityStruct() const
{
    // The permissions are not edited here; a new password must not lift the file's restrictions.
    DocSecurityStruct security = d->loaded;
    // For a stored password left alone this gives a set flag with an empty new password; for a
    // switch turned off, a cleared flag with an empty one, as the field was cleared with it.
    security.hasReadPassword = hasPassword(d->openSwitch, d->openField);
    security.newReadPassword = d->openField->text();
    security.hasModifyPassword = hasPassword(d->modifySwitch, d->modifyField);
    security.newModifyPassword = d->modifyField->text();
    return security;
}

void DocSecurityDialog::onSwitchToggled(WynButton* toggle, WynLineEdit* field, bool on)
{
    Q_UNUSED(toggle)
    field->setEnabled(on);
    if (on)
        field->setFocus();
    else
        field->clear();
    onPasswordEdited();
}

void DocSecurityDialog::onPasswordEdited()
{
    // Both placeholders go, whichever field or switch was touched. If a file has both passwords
    // and the user types a new open password, the modify field turns to missing, and OK stays off
    // until that password is typed too or its switch is turned off.
    d->openField->setPlaceholderText(QString());
    d->modifyField->setPlaceholderText(QString());
    validate();
}

void DocSecurityDialog::validate()
{
    const bool openMissing = isMissing(d->openSwitch, d->openField);
    const bool modifyMissing = isMissing(d->modifySwitch, d->modifyField);
    const std::pair<WynLineEdit*, bool> fields[] = {{d->openField, openMissing}, {d->modifyField, modifyMissing}};
    for (const auto& field : fields) {
        if (field.second)
            field.first->showMessage(QCoreApplication::translate("Dialog_Security", "Enter password"));
        else
            field.first->hideMessage();
    }
    // With no password loaded and both switches off there is no difference, so OK is off. Turning
    // on the open switch makes its password missing; typing "abc" then yields a set flag and a new
    // password, and OK comes on.
    d->okButton->setEnabled(!openMissing && !modifyMissing && docSecurityStruct() != d->loaded);
}

WynButton* DocSecurityDialog::openSwitch() const
{
    return d->openSwitch;
}

// The text alone does not tell whether a password is set: it is also empty while a stored one is
// kept. Use docSecurityStruct() for that.
WynLineEdit* DocSecurityDialog::openField() const
{
    return d->openField;
}

WynButton* DocSecurityDialog::modifySwitch() const
{
    return d->modifySwitch;
}

WynLineEdit* DocSecurityDialog::modifyField() const
{
    return d->modifyField;
}

WynButton* DocSecurityDialog::cancelButton() const
{
    return d->cancelButton;
}

WynButton* DocSecurityDialog::okButton() const
{
    return d->okButton;
}
