/*
 * Collects a text stamp from a text field, a style selector and two check boxes, and shows it in a
 * preview. The widgets themselves hold the form's state: stamp() reads them afresh on each call
 * and setStamp() writes them. A user's change runs updateForm(), which takes one stamp() and
 * passes it to both the accept button and the preview. The type given to the constructor decides
 * the captions, the sample text and whether there is an import button.
 */
#include "ui/dialogs/createstampdialog.h"

#include "shared/logging.h"
#include "ui/widgets/stamppreviewwidget.h"
#include "ui/widgets/stampstyleselector.h"

#include <wyndesktopapp/animators/wynstylelookup.h>
#include <wyndesktopapp/widgets/wynbutton.h>
#include <wyndesktopapp/widgets/wynlabel.h>
#include <wyndesktopapp/widgets/wynlineedit.h>

#include <QCoreApplication>
#include <QGridLayout>
#include <QPointer>

namespace {

constexpr int LabelType = 18;
constexpr int LineEditType = 23;
constexpr int CheckBoxType = 6;
constexpr int TextMaxLength = 256;

// The texts of this file, in its translation context; inside the class a plain Texts::tr() would take the
// class name as context.
struct Texts {
    Q_DECLARE_TR_FUNCTIONS(Dialog_CreateStamp)
};

} // namespace

// The pointers do not own their widgets; a QPointer turns null when its widget is destroyed.
// importButton is null from the start in edit mode.
class CreateStampDialog::Private {
public:
    Type type = Create;
    QPointer<WynLabel> textLabel;
    QPointer<WynLineEdit> textField;
    QPointer<WynLabel> styleLabel;
    QPointer<StampStyleSelector> styleSelector;
    QPointer<WynButton> dateBox;
    QPointer<WynButton> timeBox;
    QPointer<StampPreviewWidget> preview;
    QPointer<WynButton> importButton;
    QPointer<WynButton> cancelButton;
    QPointer<WynButton> acceptButton;
};

CreateStampDialog::CreateStampDialog(Type type, QWidget* parent)
    : WynDialog(2, parent)
    , d(new Private)
{
    const WynStyle& style = WynStyleLookup::theme();
    setObjectName(QStringLiteral("CreateStampDialog"));
    // Has to be set before translateUi(), which picks the title and the accept caption by it.
    d->type = type;

    d->textLabel = style.createLabel(LabelType);
    d->textField = style.createLineEdit(LineEditType, TextMaxLength - 1);
    // The last limit set is the one that holds, so the field takes up to 256 characters.
    d->textField->setMaxLength(TextMaxLength);
    d->styleLabel = style.createLabel(LabelType);
    d->styleSelector = new StampStyleSelector;
    d->dateBox = style.createButton(CheckBoxType);
    d->dateBox->setCheckable(true);
    d->timeBox = style.createButton(CheckBoxType);
    d->timeBox->setCheckable(true);
    d->preview = new StampPreviewWidget;

    QGridLayout* grid = createGridLayout();
    grid->addWidget(d->textLabel, 1, 1);
    grid->addWidget(d->textField, 1, 3, 1, 4);
    grid->addWidget(d->styleLabel, 2, 1);
    grid->addWidget(d->styleSelector, 2, 3, 1, 4);
    grid->addWidget(d->dateBox, 3, 3);
    grid->addWidget(d->timeBox, 3, 5);
    grid->addWidget(d->preview, 4, 1, 1, 6);
    grid->setColumnStretch(1, 0);
    grid->setColumnStretch(3, 0);
    grid->setColumnStretch(5, 0);
    // Column 6 takes the spare width, so the two check boxes in columns 3 and 5 stay close
    // together on the left.
    grid->setColumnStretch(6, 1);
    addSpacer(grid, 2, -1);
    addSpacer(grid, 4, -1);
    addSpacer(grid, 7, -1);
    addGridLayoutSpacers(grid, QSizePolicy::Fixed);
    setContentLayout(grid);

    d->cancelButton = style.createButton(4);
    d->acceptButton = style.createButton(3);
    addButton(0, d->cancelButton);
    addButton(1, d->acceptButton);
    // Only a new stamp can be swapped for an image. Code that touches the import button must check
    // it for null.
    if (type == Create) {
        d->importButton = style.createButton(1);
        addButton(2, d->importButton, false, true);
    }

    // textEdited is sent for the user's typing but not for setText(). Code that fills the field
    // itself must refresh the accept button and the preview on its own.
    connect(d->textField, &QLineEdit::textEdited, this, &CreateStampDialog::updateForm);
    connect(d->styleSelector, &StampStyleSelector::styleChanged, this, &CreateStampDialog::updateForm);
    connect(d->dateBox, &WynButton::toggled, this, &CreateStampDialog::updateForm);
    connect(d->timeBox, &WynButton::toggled, this, &CreateStampDialog::updateForm);

    if (type == Create) {
        // This is real text, not the placeholder: stamp() returns it if the user accepts without
        // typing. It is selected so that the first key replaces it. In edit mode the field stays
        // empty until setStamp().
        d->textField->setText(Texts::tr("Enter text here"));
        d->textField->selectAll();
    }
    d->preview->setStamp(stamp());
    translateUi();
    // No signal is sent for the starting text, so the accept button gets its first state from this
    // direct call.
    updateForm();
    qCDebug(lcDocStamps) << "Instance created:" << this;
}

CreateStampDialog::~CreateStampDialog()
{
    qCDebug(lcDocStamps) << "Instance destroyed:" << this;
}

void CreateStampDialog::translateUi()
{
    setWindowTitle(d->type == Create ? Texts::tr("Create custom stamp") : Texts::tr("Stamp properties"));
    setTitle(windowTitle());
    d->textLabel->setText(Texts::tr("Text:"));
    // Only the placeholder is translated again. Text already in the field belongs to the stamp and
    // keeps its language, the sample included.
    d->textField->setPlaceholderText(Texts::tr("Enter text here"));
    d->styleLabel->setText(Texts::tr("Style:"));
    d->dateBox->setText(Texts::tr("Date"));
    d->timeBox->setText(Texts::tr("Time"));
    d->cancelButton->setText(Texts::tr("CANCEL"));
    if (d->importButton)
        d->importButton->setText(Texts::tr("IMPORT IMAGE"));
    d->acceptButton->setText(d->type == Create ? Texts::tr("ADD") : Texts::tr("OK"));
    WynDialog::translateUi();
}

int CreateStampDialog::exec()
{
    const int result = WynDialog::exec();
    qCDebug(lcDocStamps) << "exec() returned" << result;
    return result;
}

CreateStampDialog::Type CreateStampDialog::type() const
{
    return d->type;
}

// Builds a new stamp from five form values; its other members keep the defaults of Stamp. Nothing
// of the stamp given to setStamp() is remembered, so a caller who edits one must carry over the
// rest.
Stamp CreateStampDialog::stamp() const
{
    Stamp stamp;
    stamp.backgroundColor = d->styleSelector->backgroundColor();
    stamp.foregroundColor = d->styleSelector->foregroundColor();
    stamp.addDate = d->dateBox->isChecked();
    stamp.addTime = d->timeBox->isChecked();
    stamp.text = d->textField->text();
    return stamp;
}

void CreateStampDialog::setStamp(const Stamp& stamp)
{
    if (!stamp.isTextStamp()) {
        qCWarning(lcDocStamps) << "CreateStampDialog can be used only with parametric stamps";
        return;
    }
    d->textField->setTextSilently(stamp.text);
    d->styleSelector->setStyle(stamp.backgroundColor, stamp.foregroundColor);
    // A changed box sends toggled and so runs updateForm() at once, while the time box may still
    // hold its old state. The calls below put the final state in place.
    d->dateBox->setChecked(stamp.addDate);
    d->timeBox->setChecked(stamp.addTime);
    // The preview gets the stamp as passed in; the next edit replaces it with the one built from
    // the form.
    d->preview->setStamp(stamp);
    d->textField->selectAll();
    // The parameter hides the method of the same name, hence this->. Validity is judged on what
    // the form would give back, not on the argument.
    d->acceptButton->setEnabled(this->stamp().isValid());
}

void CreateStampDialog::updateForm()
{
    const Stamp current = stamp();
    // The model takes exactly the stamps that are valid; a date line alone is no stamp text.
    d->acceptButton->setEnabled(current.isValid());
    d->preview->setStamp(current);
}

// Hands out the widget without giving up ownership; the result is null once the widget has been
// destroyed.
WynLineEdit* CreateStampDialog::textField() const
{
    return d->textField;
}

StampStyleSelector* CreateStampDialog::styleSelector() const
{
    return d->styleSelector;
}

WynButton* CreateStampDialog::dateBox() const
{
    return d->dateBox;
}

WynButton* CreateStampDialog::timeBox() const
{
    return d->timeBox;
}

StampPreviewWidget* CreateStampDialog::preview() const
{
    return d->preview;
}

WynButton* CreateStampDialog::importButton() const
{
    return d->importButton;
}

WynButton* CreateStampDialog::cancelButton() const
{
    return d->cancelButton;
}

WynButton* CreateStampDialog::acceptButton() const
{
    return d->acceptButton;
}
