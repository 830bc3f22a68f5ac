/*
 * Builds the form for a blank document or a blank page and turns its choices into a QPageLayout.
 * The constructor first picks the models, then builds the combo boxes on them, then selects the
 * layout kept in the settings; each step needs the one before. exec() runs the dialog, writes the
 * current choice back to the settings and sends a metric if the answer was OK. Both pageLayout()
 * and setPageLayout() pass the orientation through turnedFor(), so what is shown and what is
 * stored stay matched.
 */
#include "ui/dialogs/createdocumentdialog.h"

#include "metrics/metrics.h"
#include "shared/settingsprovider.h"
#include "shared/style.h"
#include "ui/models/pagesizesmodel.h"
#include "ui/ui.h"

#include <wyndesktopapp/animators/wynstylelookup.h>
#include <wyndesktopapp/painting/wynpainting.h>
#include <wyndesktopapp/widgets/wynanimatedcombobox.h>
#include <wyndesktopapp/widgets/wynbutton.h>
#include <wyndesktopapp/widgets/wyndelimiter.h>
#include <wyndesktopapp/widgets/wynlabel.h>
#include <wyndesktopapp/widgets/wynpopupmenu.h>
#include <wyndesktopapp/widgets/wynspinbox.h>

#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QScrollBar>

namespace {

// Type numbers for the theme's create functions; each one is meaningful only to the function it is
// passed to.
constexpr int CaptionLabelType = 18;
constexpr int PageCountSpinBoxType = 30;
constexpr int CancelButtonType = 4;
constexpr int OkButtonType = 3;

// Cleared by the first accepted new-page dialog of the run: "addpage" is sent once per run.
bool firstAddPageOfRun = true;

// The texts of this file, in its translation context; inside the class a plain Texts::tr() would take the
// class name as context.
struct Texts {
    // Gives Texts a static tr() with this context. The name must match the one in the translation
    // files, otherwise lookups miss and the English source texts are shown.
    Q_DECLARE_TR_FUNCTIONS(Dialog_CreateDocumentOrPage)
};

// The size list reads as rows split by thin light lines, names left and sizes right.
void styleSizeItem(WynButton* item)
{
    // A zero size and a zero stroke leave nothing of the arrow to draw.
    WynPainting::ArrowParams noArrow;
    noArrow.size = QSize(0, 0);
    noArrow.margins = QMargins();
    noArrow.direction = Qt::DownArrow;
    noArrow.stroke = 0;
    item->setArrow(noArrow);
    item->setTextSeparator(PageSizesModel::textSeparator());
    const QColor line(0xFA, 0xFA, 0xFA);
    const QColor disabled = WynPainting::disabledColor(line);
    // Eight colours in two groups of four; the fourth of each group is the disabled one.
    item->setBorderColors(WynPainting::StateColors(line, line, line, disabled, line, line, line, disabled));
    item->setBorderWidths(0, 1, 0, 0);
    item->setSecondaryTextOpacity(0.5);
    item->setSecondaryPlacement(1);
}

// A layout turns its size's definition for Landscape. Qt defines a few sizes wider than tall
// (Ledger): their layout takes the other orientation, so that Portrait is always the tall page.
QPageLayout::Orientation turnedFor(const QPageSize& size, QPageLayout::Orientation orientation)
{
    const QSizeF defined = size.definitionSize();
    // Square sizes count as tall and keep the orientation they were given.
    if (defined.width() <= defined.height())
        return orientation;
    // Ledger is defined as 17 x 11 inches. Portrait becomes Landscape here, and QPageLayout then
    // swaps the sides to 11 x 17, a tall page. Applying the swap twice gives the first value back,
    // so one function serves both reading and writing.
    return orientation == QPageLayout::Portrait ? QPageLayout::Landscape : QPageLayout::Portrait;
}

} // namespace

class CreateDocumentDialog::Private {
public:
    // Must be set before findModels() and buildContent(), which use it as model parent and for the
    // dialog's layout helpers.
    CreateDocumentDialog* q = nullptr;
    // Set before buildContent(), which reads it to decide which rows to hide.
    int mode = NewDocument;
    WynLabel* sizeLabel = nullptr;
    WynAnimatedComboBox* sizeCombo = nullptr;
    WynLabel* orientationLabel = nullptr;
    WynAnimatedComboBox* orientationCombo = nullptr;
    WynDelimiter* delimiter = nullptr;
    WynLabel* pageCountLabel = nullptr;
    WynSpinBox* pageCountSpin = nullptr;
    WynButton* cancelButton = nullptr;
    WynButton* okButton = nullptr;
    // The facade's models; the dialog's own only where no facade exists.
    PageSizesModel* sizes = nullptr;
    PageOrientationsModel* orientations = nullptr;

    // Sets both model pointers to something usable. The cast gives null when there is no Ui
    // instance, and each model is then replaced on its own. Models made here are children of the
    // dialog and die with it; the facade's are only borrowed.
    void findModels()
    {
        if (auto* ui = qobject_cast<Ui*>(WynUi::instance())) {
            sizes = ui->pageSizesModel();
            orientations = ui->pageOrientationsModel();
        }
        if (!sizes) {
            sizes = new PageSizesModel(q);
            sizes->retranslate();
        }
        if (!orientations)
            orientations = new PageOrientationsModel(q);
    }

    // Creates the form's widgets without a parent and returns the grid holding them, which the
    // caller must install with setContentLayout(). Captions go in column 1 and combo boxes in
    // column 3. Needs the models from findModels().
    QGridLayout* buildContent()
    {
        const WynStyle& style = WynStyleLookup::theme();
        sizeLabel = style.createLabel(CaptionLabelType);
        sizeCombo = new WynAnimatedComboBox(nullptr, QSizePolicy::MinimumExpanding, WynAnimatedComboBox::FixedWidth);
        sizeCombo->setObjectName(QStringLiteral("pageSizeCombo"));
        if (WynPopupMenu* popup = sizeCombo->popupMenu()) {
            popup->setScrollable(Qt::Vertical);
            const Style* appStyle = Style::instance();
            if (QScrollArea* area = popup->scrollArea(); area && appStyle)
                area->verticalScrollBar()->setStyleSheet(appStyle->scrollBarStyleSheet());
        }
        sizeCombo->setTextSeparator(PageSizesModel::textSeparator());
        sizeCombo->setSecondaryTextOpacity(0.5);
        sizeCombo->setSecondaryPlacement(1);
        sizeCombo->setModel(sizes, 0);
        // Reaches only the rows that exist by now, so it has to come after setModel().
        for (const auto& item : sizeCombo->items())
            styleSizeItem(item.second);

        orientationLabel = style.createLabel(CaptionLabelType);
        orientationCombo = new WynAnimatedComboBox(nullptr, QSizePolicy::MinimumExpanding, WynAnimatedComboBox::FixedWidth);
        orientationCombo->setObjectName(QStringLiteral("pageOrientationCombo"));
        orientationCombo->setModel(orientations, 0);

        delimiter = q->createDelimiter();
        pageCountLabel = style.createLabel(CaptionLabelType);
        pageCountSpin = style.createSpinBox(PageCountSpinBoxType);
        pageCountSpin->setObjectName(QStringLiteral("pageCountSpin"));
        pageCountSpin->setRange(1, 99);
        pageCountSpin->setValue(1);
        auto* countRow = new QHBoxLayout;
        countRow->setContentsMargins(0, 0, 0, 0);
        countRow->setSpacing(q->horizontalSpacing());
        countRow->addWidget(pageCountLabel);
        countRow->addWidget(pageCountSpin);

        QGridLayout* grid = q->createGridLayout();
        grid->addWidget(sizeLabel, 1, 1);
        grid->addWidget(sizeCombo, 1, 3);
        grid->addWidget(orientationLabel, 2, 1);
        grid->addWidget(orientationCombo, 2, 3);
        grid->addWidget(delimiter, 3, 0, 1, 5);
        // The count row is a layout of its own across columns 1 to 3, so its caption does not
        // share a column width with the captions above.
        grid->addLayout(countRow, 4, 1, 1, 3);
        grid->setColumnStretch(1, 0);
        grid->setColumnStretch(3, 1);
        q->addSpacer(grid, 2, q->verticalSpacing());
        q->addGridLayoutSpacers(grid, QSizePolicy::MinimumExpanding);

        // For a single page the count widgets are hidden, not left out. translateUi() and
        // pageCount() can therefore use them in both modes, and the count stays at the 1 set above
        // unless changed through pageCountSpin().
        if (mode == NewPage) {
            delimiter->hide();
            pageCountLabel->hide();
            pageCountSpin->hide();
        }
        return grid;
    }
};

CreateDocumentDialog::CreateDocumentDialog(int mode, QWidget* parent)
    : WynDialog(0, parent)
    , d(new Private)
{
    d->q = this;
    d->mode = mode;
    setObjectName(QStringLiteral("CreateDocumentDialog"));
    d->findModels();
    setContentLayout(d->buildContent());
    const WynStyle& style = WynStyleLookup::theme();
    d->cancelButton = style.createButton(CancelButtonType);
    d->okButton = style.createButton(OkButtonType);
    addButton(0, d->cancelButton);
    addButton(1, d->okButton);
    // Comes after the combo boxes are filled, since setPageLayout() looks up and selects rows in
    // them.
    if (SettingsProvider* settings = SettingsProvider::instance())
        setPageLayout(settings->get_lastCreatePageLayout());
    // Captions are set only in translateUi(), which uses the buttons without a check, so it runs
    // once they exist.
    translateUi();
}

CreateDocumentDialog::~CreateDocumentDialog() = default;

int CreateDocumentDialog::exec()
{
    const int result = WynDialog::exec();
    // A format chosen and then cancelled is still the one offered next time.
    if (SettingsProvider* settings = SettingsProvider::instance())
        settings->set_lastCreatePageLayout(pageLayout());
    if (result == 1) {
        // Each accepted document is counted, but a page only while the flag is still set. The flag
        // is shared by all dialogs of the process, and a cancelled one leaves it as it was.
        if (d->mode == NewDocument) {
            MetricSender::sendIntMetric(QStringLiteral("fcreate"), 1);
        } else if (firstAddPageOfRun) {
            firstAddPageOfRun = false;
            MetricSender::sendIntMetric(QStringLiteral("addpage"), 1);
        }
    }
    return result;
}

void CreateDocumentDialog::translateUi()
{
    setWindowTitle(d->mode == NewDocument ? Texts::tr("New Document") : Texts::tr("New Page"));
    setTitle(windowTitle());
    d->sizeLabel->setText(Texts::tr("Built in:"));
    d->orientationLabel->setText(Texts::tr("Orientation:"));
    if (d->pageCountLabel)
        d->pageCountLabel->setText(Texts::tr("Number of pages:"));
    d->cancelButton->setText(Texts::tr("CANCEL"));
    d->okButton->setText(Texts::tr("OK"));
    WynDialog::translateUi();
}

// Builds the layout from the rows selected at the moment of the call, so it also works after
// exec() has returned.
QPageLayout CreateDocumentDialog::pageLayout() const
{
    // An invalid value reads as 0: A4 and portrait.
    const auto id = d->sizes->data(d->sizeCombo->currentModelIndex(), Qt::UserRole).value<QPageSize::PageSizeId>();
    const auto orientation =
        d->orientations->data(d->orientationCombo->currentModelIndex(), Qt::UserRole).value<QPageLayout::Orientation>();
    const QPageSize size(id);
    // A4 with Landscape gives a full page of 842 x 595 points. For a size defined wider than tall,
    // the orientation stored here is the opposite of the one shown in the combo box.
    return QPageLayout(size, turnedFor(size, orientation), QMarginsF(0, 0, 0, 0), QPageLayout::Point,
                       QMarginsF(0, 0, 0, 0));
}

int CreateDocumentDialog::pageCount() const
{
    return d->pageCountSpin->value();
}

// The reverse of pageLayout(); only size and orientation are used, margins and units are ignored.
// A stored Ledger in Landscape selects the Portrait row, and pageLayout() turns that back into
// Landscape. Without turnedFor() here the shown orientation would flip at each opening.
void CreateDocumentDialog::setPageLayout(const QPageLayout& layout)
{
    d->sizeCombo->setCurrentIndex(d->sizes->indexOf(layout.pageSize().id()));
    d->orientationCombo->setCurrentIndex(d->orientations->indexOf(turnedFor(layout.pageSize(), layout.orientation())));
}

int CreateDocumentDialog::mode() const
{
    return d->mode;
}

WynAnimatedComboBox* CreateDocumentDialog::sizeCombo() const
{
    return d->sizeCombo;
}

WynAnimatedComboBox* CreateDocumentDialog::orientationCombo() const
{
    return d->orientationCombo;
}

WynSpinBox* CreateDocumentDialog::pageCountSpin() const
{
    return d->pageCountSpin;
}

WynLabel* CreateDocumentDialog::pageCountLabel() const
{
    return d->pageCountLabel;
}
