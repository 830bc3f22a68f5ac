/*
 * Shows a document's file data and lets the user edit its title, subject, keywords and author.
 * setDocPropertiesStruct() keeps a copy of the data and of the texts the fields then show;
 * isChanged() compares the fields with those texts and so decides whether OK is enabled.
 * docPropertiesStruct() returns the copy with the edits merged in, and storing it is left to the
 * caller. The security line is filled separately by setDocSecurityStruct(), and its link closes
 * the dialog before asking for the security action.
 */
#include "ui/dialogs/docpropertiesdialog.h"

#include "shared/actionsprovider.h"
#include "shared/enums.h"
#include "shared/fileutils.h"
#include "shared/logging.h"
#include "ui/models/pagesizesmodel.h"
#include "ui/widgets/folderlineedit.h"

#include <wyndesktopapp/animators/wynstylelookup.h>
#include <wyndesktopapp/widgets/wynbutton.h>
#include <wyndesktopapp/widgets/wyndelimiter.h>
#include <wyndesktopapp/widgets/wynlabel.h>
#include <wyndesktopapp/widgets/wynlineedit.h>
#include <wyndesktopapp/wynui.h>

#include <QCoreApplication>
#include <QGridLayout>
#include <QLocale>
#include <QTextDocument>

#include <algorithm>

namespace {

constexpr int CaptionLabelType = 18;
constexpr int ValueLabelType = 19;
constexpr int PlainLineEditType = 21;
constexpr int ClearableLineEditType = 23;
// The usual limit for an entry; loading a longer one raises it for that field.
constexpr int EntryMaxLength = 255;

// An invalid date gives an empty text, so a document without one shows a blank value.
QString dateText(const QDateTime& dateTime)
{
    return dateTime.isValid() ? QLocale().toString(dateTime, QLocale::ShortFormat) : QString();
}

// Document entries are outside text: never taken as markup.
QString asText(const QString& text)
{
    // A QLabel by default guesses from the text itself whether it is rich text. Qt's own guess is
    // asked here, and only strings that would pass as markup are converted.
    return Qt::mightBeRichText(text) ? WynUi::plainText(text) : text;
}

// Captions of the two-column part, in the order of DocPropertiesDialog::Value.
const char* const ValueCaptions[] = {
    QT_TRANSLATE_NOOP("Dialog_DocumentProperties", "Created:"),
    QT_TRANSLATE_NOOP("Dialog_DocumentProperties", "Modified:"),
    QT_TRANSLATE_NOOP("Dialog_DocumentProperties", "File Size:"),
    QT_TRANSLATE_NOOP("Dialog_DocumentProperties", "Version:"),
    QT_TRANSLATE_NOOP("Dialog_DocumentProperties", "Page Size:"),
    QT_TRANSLATE_NOOP("Dialog_DocumentProperties", "Producer:"),
    QT_TRANSLATE_NOOP("Dialog_DocumentProperties", "Pages:"),
    QT_TRANSLATE_NOOP("Dialog_DocumentProperties", "Application:"),
};

// A value shown on one line, whatever width its column is given: a date or a page size broken
// over two lines reads as cut. (Producer and application are the file's own texts, of any length,
// and wrap.)
void keepOnOneLine(WynLabel* label)
{
    const QMargins m = label->contentsMargins();
    // A text 80 pixels wide with margins of 2 on each side gets a minimum of 80 + 2 + 2 + 1 = 85.
    // An empty text gives 0, which drops the width kept for an earlier value. The result fits only
    // the current text and font, so it must be computed again after each change of text.
    label->setMinimumWidth(label->text().isEmpty() ? 0 : label->fontMetrics().horizontalAdvance(label->text()) + m.left() + m.right() + 1);
}

} // namespace

class DocPropertiesDialog::Private {
public:
    // The data as last set. docPropertiesStruct() starts from it, so members without an edit field
    // come back unchanged.
    DocPropertiesStruct loaded;
    // The loaded entries as the fields were given them: a field still showing its loaded text
    // gives back the entry as it was.
    QString shownTitle, shownSubject, shownKeywords, shownAuthor;
    DocSecurityStruct security;
    // False until setDocSecurityStruct() is called; until then the security line stays empty, so
    // that no document is called unprotected before its state is known.
    bool hasSecurity = false;
    // Remembered for translateUi(), which must write the word for mixed sizes again in the new
    // language.
    bool pageSizesVary = false;

    WynLabel* folderCaption = nullptr;
    WynLabel* fileNameCaption = nullptr;
    WynLabel* titleCaption = nullptr;
    WynLabel* subjectCaption = nullptr;
    WynLabel* keywordsCaption = nullptr;
    WynLabel* authorCaption = nullptr;
    FolderLineEdit* folderField = nullptr;
    WynLineEdit* fileNameField = nullptr;
    WynLineEdit* titleField = nullptr;
    WynLineEdit* subjectField = nullptr;
    WynLineEdit* keywordsField = nullptr;
    WynLineEdit* authorField = nullptr;
    // Both arrays are indexed by Value, and the caption table must keep the same order.
    WynLabel* valueCaptions[ValueCount] = {};
    WynLabel* values[ValueCount] = {};
    WynLabel* securityLine = nullptr;
    WynButton* cancelButton = nullptr;
    WynButton* okButton = nullptr;

    void keepValuesOnOneLine();
};

DocPropertiesDialog::DocPropertiesDialog(QWidget* parent)
    : WynDialog(0, parent)
    , d(new Private)
{
    const WynStyle& style = WynStyleLookup::theme();
    // Its own name: the saved geometry is kept per object name.
    setObjectName(QStringLiteral("DocPropertiesDialog"));
    setMinimumWidth(style.metric(1004));
    setMaximumWidth(style.metric(1005));

    auto caption = [&] { return style.createLabel(CaptionLabelType); };
    auto entry = [&](int type) { return style.createLineEdit(type, EntryMaxLength); };

    d->folderCaption = caption();
    d->fileNameCaption = caption();
    d->titleCaption = caption();
    d->subjectCaption = caption();
    d->keywordsCaption = caption();
    d->authorCaption = caption();
    d->folderField = new FolderLineEdit(false);
    d->fileNameField = entry(PlainLineEditType);
    d->fileNameField->setReadOnly(true);
    d->titleField = entry(ClearableLineEditType);
    d->subjectField = entry(ClearableLineEditType);
    d->keywordsField = entry(ClearableLineEditType);
    d->authorField = entry(ClearableLineEditType);
    for (int i = 0; i < ValueCount; ++i) {
        d->valueCaptions[i] = caption();
        d->values[i] = style.createLabel(ValueLabelType);
    }
    d->securityLine = caption();

    QGridLayout* grid = createGridLayout();
    int row = 1;
    // Places one caption and its field, which spans columns 3 to 7, and moves on to the next row.
    // The row counter is shared by reference, so the order of the calls is the order on screen.
    auto wideRow = [&](WynLabel* label, QWidget* field) {
        grid->addWidget(label, row, 1);
        grid->addWidget(field, row, 3, 1, 5);
        ++row;
    };
    // Each call makes a new line across columns 0 to 8 and also uses up a row.
    auto delimiter = [&] { grid->addWidget(createDelimiter(), row++, 0, 1, 9); };
    wideRow(d->folderCaption, d->folderField);
    wideRow(d->fileNameCaption, d->fileNameField);
    delimiter();
    wideRow(d->titleCaption, d->titleField);
    wideRow(d->subjectCaption, d->subjectField);
    wideRow(d->keywordsCaption, d->keywordsField);
    wideRow(d->authorCaption, d->authorField);
    delimiter();
    const Qt::Alignment topLeft = Qt::AlignLeft | Qt::AlignTop;
    // Two values share a row, so ValueCount must be even or i + 1 would run past the arrays. The
    // rows before take numbers 1 to 8; i = 0 fills row 9 with Created and Modified, i = 2 fills
    // row 10 with File Size and Version, and the eight values end in row 12.
    for (int i = 0; i < ValueCount; i += 2) {
        grid->addWidget(d->valueCaptions[i], row, 1, topLeft);
        // Aligned to the top, so that a caption stays level with the first line of a value that
        // wraps.
        grid->addWidget(d->values[i], row, 3, topLeft);
        grid->addWidget(d->valueCaptions[i + 1], row, 5, topLeft);
        grid->addWidget(d->values[i + 1], row, 7, topLeft);
        ++row;
    }
    delimiter();
    grid->addWidget(d->securityLine, row++, 1, 1, 7);
    grid->setColumnStretch(1, 0);
    grid->setColumnStretch(5, 0);
    // The two value columns share the spare width equally, while the caption columns do not
    // stretch.
    grid->setColumnStretch(3, 1);
    grid->setColumnStretch(7, 1);
    addSpacer(grid, 2, -1);
    addSpacer(grid, 4, -1);
    addSpacer(grid, 6, -1);
    addGridLayoutSpacers(grid, QSizePolicy::MinimumExpanding);
    setContentLayout(grid);

    d->cancelButton = style.createButton(4);
    d->okButton = style.createButton(3);
    addButton(0, d->cancelButton);
    addButton(1, d->okButton, true);

    // Only typing sends textEdited. Code that sets the texts has to call updateOkButton() itself,
    // as loading does.
    for (WynLineEdit* field : {d->titleField, d->subjectField, d->keywordsField, d->authorField})
        connect(field, &QLineEdit::textEdited, this, &DocPropertiesDialog::updateOkButton);
    connect(d->securityLine, &QLabel::linkActivated, this, &DocPropertiesDialog::onSecurityLinkActivated);

    translateUi();
    // Nothing is loaded yet, so the fields and the remembered texts are all empty and OK starts
    // disabled.
    updateOkButton();
    qCDebug(lcDocProperties) << "Instance created:" << this;
}

DocPropertiesDialog::~DocPropertiesDialog()
{
    qCDebug(lcDocProperties) << "Instance destroyed:" << this;
}

void DocPropertiesDialog::translateUi()
{
    setWindowTitle(QCoreApplication::translate("Dialog_DocumentProperties", "Document Proprties"));
    setTitle(windowTitle());
    d->folderCaption->setText(QCoreApplication::translate("Dialog_DocumentProperties", "Folder:"));
    d->fileNameCaption->setText(QCoreApplication::translate("Dialog_DocumentProperties", "File name:"));
    d->titleCaption->setText(QCoreApplication::translate("Dialog_DocumentProperties", "Title:"));
    d->subjectCaption->setText(QCoreApplication::translate("Dialog_DocumentProperties", "Subject:"));
    d->keywordsCaption->setText(QCoreApplication::translate("Dialog_DocumentProperties", "Keywords:"));
    d->authorCaption->setText(QCoreApplication::translate("Dialog_DocumentProperties", "Author:"));
    // The table holds only marked source texts; the lookup happens here, so a change of language
    // takes effect when this runs again.
    for (int i = 0; i < ValueCount; ++i)
        d->valueCaptions[i]->setText(QCoreApplication::translate("Dialog_DocumentProperties", ValueCaptions[i]));
    d->folderField->setButtonToolTip(QCoreApplication::translate("Dialog_DocumentProperties", "Click to show file in folder..."));
    if (d->pageSizesVary)
        d->values[PageSize]->setText(QCoreApplication::translate("Dialog_DocumentProperties", "various"));
    // Comes after the page size text above, whose width may differ in the new language.
    d->keepValuesOnOneLine();
    updateSecurityLine();
    d->cancelButton->setText(QCoreApplication::translate("Dialog_DocumentProperties", "CANCEL"));
    d->okButton->setText(QCoreApplication::translate("Dialog_DocumentProperties", "OK"));
    WynDialog::translateUi();
}

int DocPropertiesDialog::exec()
{
    const int result = WynDialog::exec();
    qCDebug(lcDocProperties) << "exec() returned" << result;
    return result;
}

void DocPropertiesDialog::setDocPropertiesStruct(const DocPropertiesStruct& props)
{
    d->loaded = props;
    const QFileInfo& file = props.fileInfo;
    // A document without a file has an empty path, which is passed on as empty and not made
    // absolute. If the field does not take the path it is cleared, so the folder of an earlier
    // document cannot remain.
    if (!d->folderField->setPath(file.filePath().isEmpty() ? QString() : file.absoluteFilePath()))
        d->folderField->clear();
    d->fileNameField->setTextSilently(file.fileName());
    // The limit is on typing: an entry already longer is shown whole, and the field may hold as
    // much again, never less.
    const auto load = [](WynLineEdit* field, const QString& text) {
        // An entry of 300 characters sets the limit to 300, one of 10 leaves it at 255. The limit
        // must be set before the text, because QLineEdit cuts a text that is longer than its
        // limit.
        field->setMaxLength(std::max(EntryMaxLength, text.size()));
        field->setTextSilently(text);
        // Read back from the field, so that isChanged() starts out false even if the field holds
        // the text in a different form.
        return field->text();
    };
    d->shownTitle = load(d->titleField, props.title);
    d->shownSubject = load(d->subjectField, props.subject);
    d->shownKeywords = load(d->keywordsField, props.keywords);
    d->shownAuthor = load(d->authorField, props.author);

    d->values[Created]->setText(dateText(props.createdDate));
    d->values[Modified]->setText(dateText(props.modifiedDate));
    // A missing file gives a blank value, not a size of zero.
    d->values[FileSize]->setText(file.exists() ? formatFileSize(quint64(file.size())) : QString());
    d->values[Version]->setText(asText(props.pdfVersion));
    QString pageSize;
    // Cleared first, because the dialog can be filled again and the flag of an earlier document
    // would otherwise remain.
    d->pageSizesVary = false;
    if (!props.pagesPointSizes.isEmpty()) {
        const QSizeF first = props.pagesPointSizes.first();
        for (const QSizeF& size : props.pagesPointSizes) {
            // Width and height are compared exactly and in order: pages of 595 x 842 and 842 x 595
            // count as different sizes. The first mismatch settles it, so the loop stops there.
            // Without any page sizes the value stays blank.
            if (size.width() != first.width() || size.height() != first.height()) {
                d->pageSizesVary = true;
                break;
            }
        }
        pageSize = d->pageSizesVary ? QCoreApplication::translate("Dialog_DocumentProperties", "various") : pageSizeText(first);
    }
    d->values[PageSize]->setText(pageSize);
    d->values[Producer]->setText(asText(props.producer));
    d->values[Pages]->setText(QString::number(props.pageCount));
    d->values[Application]->setText(asText(props.application));
    // Measures the labels, so it must follow the last setText() on them.
    d->keepValuesOnOneLine();
    // The remembered texts now equal the fields, so this disables OK again after an earlier edit.
    updateOkButton();
}

// Independent of setDocPropertiesStruct(); the two can be called in either order.
void DocPropertiesDialog::setDocSecurityStruct(const DocSecurityStruct& security)
{
    d->security = security;
    d->hasSecurity = true;
    updateSecurityLine();
}

DocPropertiesStruct DocPropertiesDialog::docPropertiesStruct() const
{
    DocPropertiesStruct props = d->loaded;
    // Typing a change and then undoing it counts as no edit, since only the final text is
    // compared. In that case the loaded entry is returned, not the field's version of it.
    const auto edited = [](const WynLineEdit* field, const QString& shown, const QString& loaded) {
        return field->text() == shown ? loaded : field->text();
    };
    props.title = edited(d->titleField, d->shownTitle, d->loaded.title);
    props.subject = edited(d->subjectField, d->shownSubject, d->loaded.subject);
    props.keywords = edited(d->keywordsField, d->shownKeywords, d->loaded.keywords);
    props.author = edited(d->authorField, d->shownAuthor, d->loaded.author);
    return props;
}

// True when at least one of the four fields differs from what it showed after loading. Both the OK
// button and the security link rely on it.
bool DocPropertiesDialog::isChanged() const
{
    return d->titleField->text() != d->shownTitle || d->subjectField->text() != d->shownSubject
           || d->keywordsField->text() != d->shownKeywords || d->authorField->text() != d->shownAuthor;
}

void DocPropertiesDialog::Private::keepValuesOnOneLine()
{
    for (Value value : {Created, Modified, FileSize, Version, PageSize, Pages})
        keepOnOneLine(values[value]);
}

void DocPropertiesDialog::updateOkButton()
{
    d->okButton->setEnabled(isChanged());
}

void DocPropertiesDialog::updateSecurityLine()
{
    if (!d->hasSecurity)
        return;
    const QString link = WynUi::makeLink(QStringLiteral("#"), QCoreApplication::translate("Dialog_DocumentProperties", "change security settings"), true);
    // One password is enough: a file with only a modify password is shown as protected.
    const bool isProtected = d->security.hasReadPassword || d->security.hasModifyPassword;
    // The link is translated on its own and put in at %1, so a translation can place it anywhere
    // in the sentence.
    d->securityLine->setText((isProtected ? QCoreApplication::translate("Dialog_DocumentProperties", "File is protected (%1):") : QCoreApplication::translate("Dialog_DocumentProperties", "File is not protected (%1)")).arg(link));
}

// Leaves the dialog for the security settings, first settling any unsaved edits. Without edits it
// closes as if cancelled.
void DocPropertiesDialog::onSecurityLinkActivated()
{
    if (!isChanged()) {
        done(0);
    } else {
        WynUi* ui = WynUi::instance();
        // The buttons are passed as cancel, discard, save, and the code takes 2 for discard and 3
        // for save. Save closes with 1, the same result as OK, so the caller stores the edits as
        // usual. Any other answer, and the 0 used when there is no WynUi instance, keeps the
        // dialog open with its edits.
        const int answer = ui ? ui->messageBox(QCoreApplication::translate("Dialog_DocumentProperties", "There are unsaved changes. Do you want to save it?"),
                                               QCoreApplication::translate("Dialog_DocumentProperties", "Save changes?"), WynUi::Question, QCoreApplication::translate("Dialog_DocumentProperties", "CANCEL"), QCoreApplication::translate("Dialog_DocumentProperties", "DISCARD"),
                                               QCoreApplication::translate("Dialog_DocumentProperties", "SAVE"), nullptr, QString(), this)
                              : 0;
        if (answer == 2)
            done(0);
        else if (answer == 3)
            done(1);
        else
            return;
    }
    // exec() cannot return to its caller until this slot has ended, so edits to be saved are not
    // stored yet at this point. An action run directly from here would come before that.
    if (ActionsProvider* actions = ActionsProvider::instance())
        actions->asyncTriggerAction(Enums::DocSecurity_Show, QVariant());
}

FolderLineEdit* DocPropertiesDialog::folderField() const
{
    return d->folderField;
}

WynLineEdit* DocPropertiesDialog::fileNameField() const
{
    return d->fileNameField;
}

// A text set from outside with setText() is seen by isChanged(), but the OK button is not updated
// until the next typed edit or load.
WynLineEdit* DocPropertiesDialog::titleField() const
{
    return d->titleField;
}

WynLineEdit* DocPropertiesDialog::subjectField() const
{
    return d->subjectField;
}

WynLineEdit* DocPropertiesDialog::keywordsField() const
{
    return d->keywordsField;
}

WynLineEdit* DocPropertiesDialog::authorField() const
{
    return d->authorField;
}

// Gives null for a value outside the table, ValueCount itself included.
WynLabel* DocPropertiesDialog::valueLabel(Value value) const
{
    return value >= 0 && value < ValueCount ? d->values[value] : nullptr;
}

WynLabel* DocPropertiesDialog::securityLabel() const
{
    return d->securityLine;
}

WynButton* DocPropertiesDialog::cancelButton() const
{
    return d->cancelButton;
}

// Its enabled state belongs to updateOkButton(); a state set from outside lasts only until the
// next edit or load.
WynButton* DocPropertiesDialog::okButton() const
{
    return d->okButton;
}
