/*
 * Prompts for the user password, the owner password or both, and stays open until the typed text
 * is accepted or the user gives up. One dialog serves the three kinds of question: prepare() shows
 * the parts a mode needs, and run() holds the caller's checks just as long as exec() lasts. Typing
 * drives the buttons through updateButtons(). A pressed button ends in done(), which runs the
 * checks and closes the dialog only if they allow it. The ask methods return nothing, so the
 * caller must note the outcome inside its checks.
 */
#include "ui/dialogs/passworddialog.h"

#include <wyndesktopapp/style/wynstyle.h>
#include <wyndesktopapp/widgets/wynbutton.h>
#include <wyndesktopapp/widgets/wynlineedit.h>
#include <wyndesktopapp/widgets/wynwidget.h>

#include "metrics/metrics.h"

#include <QCoreApplication>
#include <QLabel>
#include <QVBoxLayout>

namespace {

const char* const UsageMetric = "fprotected";

// Bits, tested with & in prepare(): BothModes is 1 | 2 = 3 and so shows both sections.
enum Mode { NoMode = 0, UserMode = 1, OwnerMode = 2, BothModes = 3 };

// Prompt, field and spacer of one password. The pointers are filled by build(), which must run
// before anything else here, and the struct deletes none of them.
struct Section {
    QLabel* prompt = nullptr;
    WynLineEdit* field = nullptr;
    QWidget* gap = nullptr;

    void build(QVBoxLayout* layout, WynStyle* style)
    {
        prompt = new QLabel;
        prompt->setWordWrap(true);
        // The file name is outside text: shown as it is, never as markup.
        prompt->setTextFormat(Qt::PlainText);
        field = style ? style->createLineEdit(25, 32767) : new WynLineEdit;
        if (!style)
            field->setEchoMode(QLineEdit::Password);
        gap = new QWidget;
        if (style) {
            QPalette palette = prompt->palette();
            palette.setColor(QPalette::WindowText, style->textColor());
            prompt->setPalette(palette);
            // The layout already adds metric(5) between widgets, so that much is taken off the
            // line height. With a line of 20 pixels and a spacing of 12 the gap is 8; with a
            // spacing larger than the line it is 0, not negative.
            gap->setFixedHeight(qMax(0, WynStyle::pointsToPixels(style->fontPointSize(7)) - style->metric(5)));
        }
        layout->addWidget(prompt);
        layout->addWidget(field);
        layout->addWidget(gap);
    }

    void prepare(bool shown, const QString& text)
    {
        prompt->setText(shown ? text : QString());
        prompt->setVisible(shown);
        field->setVisible(shown);
        gap->setVisible(shown);
        field->hideMessage();
        field->clear();
        // Undoes the lock that check() puts on an accepted field, so that the dialog can ask
        // again.
        field->setEnabled(true);
    }

    // isHidden() tells whether the field itself was hidden. isVisible() would also be false for a
    // wanted field as long as the dialog is not on the screen.
    bool isShown() const { return !field->isHidden(); }

    // A hidden field or a missing check counts as accepted without asking.
    bool check(const PasswordCheckFuncPtr& checkFunc) const
    {
        if (!checkFunc || !isShown())
            return true;
        if (checkFunc(field->text())) {
            // The accepted text stays in the locked field. If the other password was wrong, the
            // next attempt passes this text to its check once more.
            field->setEnabled(false);
            field->showMessage(QCoreApplication::translate("Dialog_Password", "Valid password"), QColor(0x47, 0xad, 0x74));
            return true;
        }
        // Clear first, then show the message: clearing emits textChanged, and the handler for it
        // hides the field's message.
        field->clear();
        WynStyle* style = WynStyle::instance();
        field->showMessage(QCoreApplication::translate("Dialog_Password", "Invalid password"), style ? style->color(33) : QColor(Qt::red));
        return false;
    }
};

} // namespace

class PasswordDialog::Private {
public:
    // Which question is being asked, as a Mode value. updateButtons() reads it to find the fields
    // that matter.
    int mode = NoMode;
    QString fileName;
    Section user;
    Section owner;
    WynButton* cancelButton = nullptr;
    WynButton* readOnlyButton = nullptr;
    WynButton* okButton = nullptr;
    PasswordCheckFuncPtr userCheck;
    PasswordCheckFuncPtr ownerCheck;
};

PasswordDialog::PasswordDialog(QWidget* parent)
    : WynDialog(0, parent)
    , d(new Private)
{
    WynStyle* style = WynStyle::instance();
    auto* layout = new QVBoxLayout;
    if (style) {
        layout->setContentsMargins(style->margins(4));
        layout->setSpacing(style->metric(5));
    }
    d->user.build(layout, style);
    d->owner.build(layout, style);
    setContentLayout(layout);

    d->cancelButton = style ? style->createButton(1) : new WynButton;
    d->readOnlyButton = style ? style->createButton(1) : new WynButton;
    d->okButton = style ? style->createButton(3) : new WynButton;
    addButton(CancelResult, d->cancelButton);
    addButton(ReadOnlyResult, d->readOnlyButton);
    addButton(OkResult, d->okButton, true);

    // Covers changes by code as well as typing, since textChanged reports both. A message about
    // the previous attempt vanishes with the first new character.
    for (WynLineEdit* field : {d->user.field, d->owner.field}) {
        connect(field, &QLineEdit::textChanged, this, [this, field] {
            field->hideMessage();
            updateButtons();
        });
    }
    translateUi();
    // Queued, so that the focus is set only after the handling of the show signal is over. The
    // user field comes first; the owner field gets the focus when it is the only one shown.
    connect(
        this, &WynWidget::showed, this,
        [this] {
            activateWindow();
            (d->user.isShown() ? d->user.field : d->owner.field)->setFocus();
        },
        Qt::QueuedConnection);
}

PasswordDialog::~PasswordDialog() = default;

void PasswordDialog::translateUi()
{
    setWindowTitle(QCoreApplication::translate("Dialog_Password", "Password"));
    setTitle(windowTitle());
    d->cancelButton->setText(QCoreApplication::translate("Dialog_Password", "CANCEL"));
    d->readOnlyButton->setText(QCoreApplication::translate("Dialog_Password", "READ ONLY"));
    d->okButton->setText(QCoreApplication::translate("Dialog_Password", "OK"));
    WynDialog::translateUi();
}

void PasswordDialog::askUserPass(const QString& fileName, const PasswordCheckFuncPtr& userCheck)
{
    prepare(UserMode, fileName, true, false);
    run(userCheck, nullptr);
}

void PasswordDialog::askOwnerPass(const QString& fileName, const PasswordCheckFuncPtr& ownerCheck, bool allowReadOnly)
{
    // Exactly one of the two ways out is offered: read only where the document may be opened
    // without the owner password, cancel where it may not.
    prepare(OwnerMode, fileName, !allowReadOnly, allowReadOnly);
    run(nullptr, ownerCheck);
}

void PasswordDialog::askUserAndOwnerPass(const QString& fileName, const PasswordCheckFuncPtr& userCheck,
                                         const PasswordCheckFuncPtr& ownerCheck)
{
    prepare(BothModes, fileName, true, true);
    run(userCheck, ownerCheck);
}

void PasswordDialog::prepare(int mode, const QString& fileName, bool cancelShown, bool readOnlyShown)
{
    // Set before the sections are prepared, because clearing a field that still holds text runs
    // updateButtons(), which goes by the mode.
    d->mode = mode;
    d->user.prepare(mode & UserMode,
                    QCoreApplication::translate("Dialog_Password", "File \"%1\" is protected for reading. Please enter correct password to open document:")
                        .arg(fileName));
    d->owner.prepare(mode & OwnerMode,
                     QCoreApplication::translate("Dialog_Password", "Document has Owner password. Please enter password to unlock modifying of \"%1\":")
                         .arg(fileName));
    d->cancelButton->setVisible(cancelShown);
    d->readOnlyButton->setVisible(readOnlyShown);
    d->okButton->setVisible(true);
}

void PasswordDialog::run(const PasswordCheckFuncPtr& userCheck, const PasswordCheckFuncPtr& ownerCheck)
{
    // The fields are empty at this point, so OK starts disabled even if no textChanged came from
    // prepare().
    updateButtons();
    d->userCheck = userCheck;
    d->ownerCheck = ownerCheck;
    exec();
    // The checks belong to this one question and are dropped when it is over.
    d->userCheck = nullptr;
    d->ownerCheck = nullptr;
}

void PasswordDialog::updateButtons()
{
    const bool userTyped = !d->user.field->text().isEmpty();
    const bool ownerTyped = !d->owner.field->text().isEmpty();
    switch (d->mode) {
    case UserMode:
        d->okButton->setEnabled(userTyped);
        break;
    case OwnerMode:
        d->okButton->setEnabled(ownerTyped);
        break;
    case BothModes:
        // One typed password is enough to go on read only, while OK asks for both.
        d->readOnlyButton->setEnabled(userTyped || ownerTyped);
        d->okButton->setEnabled(userTyped && ownerTyped);
        break;
    default:
        break;
    }
}

// Closes the dialog only through WynDialog::done(); a plain return leaves it open for another
// attempt. Cancel and unknown results skip the checks.
void PasswordDialog::done(int result)
{
    if (result != ReadOnlyResult && result != OkResult) {
        MetricSender::sendIntMetric(QLatin1String(UsageMetric), 0);
        WynDialog::done(result);
        return;
    }
    // Both run, so each shown field gets its message.
    const bool userAccepted = d->user.check(d->userCheck);
    const bool ownerAccepted = d->owner.check(d->ownerCheck);
    bool bothEmpty = false;
    if (result == ReadOnlyResult) {
        // Read only fails just when neither password is accepted. A hidden section counts as
        // accepted, so in the owner question this button gets through without a valid password.
        if (!userAccepted && !ownerAccepted) {
            MetricSender::sendIntMetric(QLatin1String(UsageMetric), 1);
            return;
        }
        // Read after the checks, which empty a rejected field. In the owner question a wrong
        // password therefore counts as none and reports 2. With both fields shown, one right and
        // one wrong leave the right text in place and report "3" with "1".
        bothEmpty = d->user.field->text().isEmpty() && d->owner.field->text().isEmpty();
    } else if (!userAccepted || !ownerAccepted) {
        MetricSender::sendIntMetric(QLatin1String(UsageMetric), 1);
        return;
    }
    if (bothEmpty)
        MetricSender::sendIntMetric(QLatin1String(UsageMetric), 2);
    else
        MetricSender::sendMetric(QLatin1String(UsageMetric), QStringLiteral("3"),
                                 userAccepted && ownerAccepted ? QStringLiteral("2") : QStringLiteral("1"));
    WynDialog::done(result);
}

WynLineEdit* PasswordDialog::userField() const
{
    return d->user.field;
}

// In a question that does not ask for this password the field is hidden and its text empty.
WynLineEdit* PasswordDialog::ownerField() const
{
    return d->owner.field;
}

WynButton* PasswordDialog::cancelButton() const
{
    return d->cancelButton;
}

WynButton* PasswordDialog::readOnlyButton() const
{
    return d->readOnlyButton;
}

WynButton* PasswordDialog::okButton() const
{
    return d->okButton;
}
