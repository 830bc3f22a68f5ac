/*
 * Shows the stamps as a filtered list, lets the user add, edit, remove and drag them, and keeps
 * the stamp tool supplied with the current one. The view works on a proxy that shows either the
 * standard or the custom stamps, while changes go to the shared source model and are then written
 * to file. Each change of the current row passes through applyCurrentStamp() to the tool mode of
 * the current document. The description area works the other way round: updateContent() fills it
 * from the tool mode, and it is written back when the editor loses focus. Without a document, the
 * gallery still works but feeds no tool.
 */
#include "ui/mainwindow/sidebarpages/stampsgallerywidget.h"

#include "core/docwrapper.h"
#include "core/toolmodes/annotstoolmode.h"
#include "core/toolmodesprovider.h"
#include "core/viewerconfig.h"
#include "shared/errors.h"
#include "shared/logging.h"
#include "shared/mimedataparser.h"
#include "ui/dialogs/createstampdialog.h"
#include "ui/models/stampsmodel.h"
#include "ui/ui.h"
#include "ui/uihost.h"
#include "ui/widgets/descriptionedit.h"
#include "ui/widgets/propertyrow.h"

#include <wyndesktopapp/animators/wynstylelookup.h>
#include <wyndesktopapp/widgets/wynbutton.h>
#include <wyndesktopapp/widgets/wyndelimiter.h>
#include <wyndesktopapp/widgets/wynpopupmenu.h>

#include <QCoreApplication>
#include <QDrag>
#include <QKeyEvent>
#include <QGridLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr int RadioButtonType = 7;
constexpr int FlatListButtonType = 1010;
constexpr int MenuButtonType = 9;
constexpr int ItemPadding = 3;
constexpr int ItemStateColors = 13;

// The texts of this file, in its translation context; inside the class a plain Texts::tr() would take the
// class name as context.
struct Texts {
    Q_DECLARE_TR_FUNCTIONS(MainWindow_StampsTool)
};

// Null when the running user interface is not a Ui, so callers test the result before they change
// anything.
StampsModel* stampsModel()
{
    Ui* ui = qobject_cast<Ui*>(WynUi::instance());
    return ui ? ui->stampsModel() : nullptr;
}

WynDelimiter* makeSeparator()
{
    return new WynDelimiter(QColor(), 1, 1, 0, Qt::Horizontal);
}

// An invalid index yields an empty variant and so a default Stamp, which lets callers ask for the
// current stamp without a selection.
Stamp stampOf(const QModelIndex& index)
{
    return index.data(StampsModel::StampRole).value<Stamp>();
}

} // namespace

// ---- StampDelegate ----

StampDelegate::StampDelegate(QObject* parent)
    : QAbstractItemDelegate(parent)
    , WynFramePainter(nullptr)
{
    setMargins(QMargins(0, 0, 0, 0));
    setBackgroundColors(WynStyleLookup::theme().stateColors(ItemStateColors));
    setPadding(QMargins(ItemPadding, ItemPadding, ItemPadding, ItemPadding));
}

// Paints the frame over the whole item first and then the stamp centred on top of it. An invalid
// index paints nothing, and a stamp of empty size gets only its frame.
void StampDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (!index.isValid())
        return;
    // While a drag is being painted, the hover and selection look is suppressed.
    const WynPainting::WidgetState state = m_forceNormalState ? WynPainting::Normal : WynPainting::widgetState(option);
    // Qt declares paint() const, but the frame painter keeps the rectangle as a member. The
    // rectangle is set again for each item, so nothing carries over from the one before.
    auto* frame = const_cast<StampDelegate*>(this);
    frame->setRect(option.rect);
    frame->paintFrame(painter, state);

    const double ratio = option.widget ? option.widget->devicePixelRatioF() : 1.0;
    Stamp stamp = stampOf(index);
    // Works on a local copy, so the stamp in the model keeps its own scale. The factor is 1.0
    // except between beginDragPainting() and endDragPainting().
    stamp.setScale(m_scale);
    const QSize size = stamp.size();
    if (size.isEmpty())
        return;
    const QRect target = WynPainting::alignedRect(Qt::AlignCenter, option.rect, size);
    painter->save();
    if (state == WynPainting::Disabled || state == WynPainting::CheckedDisabled)
        painter->setOpacity(0.6);
    painter->drawPixmap(target, stamp.toPixmap(size, ratio, 1.0));
    painter->restore();
}

// The stamp's size plus the padding on both sides: with a padding of 3, a stamp of 100 by 40 asks
// for 106 by 46.
QSize StampDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const
{
    if (!index.isValid())
        return QSize();
    Stamp stamp = stampOf(index);
    stamp.setScale(m_scale);
    const QMargins p = padding();
    return stamp.size() + QSize(p.left() + p.right(), p.top() + p.bottom());
}

// Changes how each item is painted and measured until endDragPainting() is called, so the two
// calls must stay paired.
void StampDelegate::beginDragPainting(double scale)
{
    m_forceNormalState = true;
    m_scale = scale;
}

void StampDelegate::endDragPainting()
{
    m_forceNormalState = false;
    m_scale = 1.0;
}

// ---- StampsView ----

StampsView::StampsView(QAbstractItemModel* model, QWidget* parent)
    : WynListView(parent)
    , m_delegate(new StampDelegate(this))
{
    setModel(model);
    setItemDelegate(m_delegate);
    // Makes the view emit customContextMenuRequested instead of handling the menu itself; the
    // gallery builds the menu from that signal.
    setContextMenuPolicy(Qt::CustomContextMenu);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragOnly);
    // The Delete key works on the clicked stamp.
    setFocusPolicy(Qt::StrongFocus);
}

// Turns the zoom percentage of the current document into a factor, so 150 becomes 1.5. It falls
// back to 1.0 if the host, document or configuration is absent or the zoom is not positive, so the
// result is always above zero.
double StampsView::documentScale()
{
    UiHost* host = UiHost::instance();
    DocWrapper* doc = host ? host->currentDocWrapper() : nullptr;
    ViewerConfig* config = doc ? doc->viewerConfig() : nullptr;
    return config && config->zoom() > 0 ? config->zoom() / 100.0 : 1.0;
}

// Returns a null pixmap for a stamp without a size. The screen's pixel ratio is passed separately,
// so the size stays in logical pixels.
QPixmap StampsView::dragPixmap(const QModelIndex& index, double scale) const
{
    Stamp stamp = stampOf(index);
    stamp.setScale(scale);
    const QSize size = stamp.size();
    if (size.isEmpty())
        return QPixmap();
    const double ratio = devicePixelRatioF();
    return stamp.toPixmap(size, ratio, 1.0);
}

QPoint StampsView::dragHotSpot(const QModelIndex& index, double scale, const QPoint& grabPos) const
{
    // The point of the stamp that was grabbed, on the stamp at the document's zoom.
    Stamp stamp = stampOf(index);
    // Repeats the centring done by StampDelegate::paint() at scale 1.0. If the placement there
    // changes, this has to change with it, or the grabbed point will be off.
    const QRect shown = WynPainting::alignedRect(Qt::AlignCenter, visualRect(index), stamp.size());
    stamp.setScale(scale);
    const QSize scaled = stamp.size();
    const QPointF offset = QPointF(grabPos - shown.topLeft()) * scale;
    // A grab 10 px right of and 5 px below the stamp's corner at scale 1.5 gives 15 and 7.5,
    // rounded to (15, 8). The bounds keep the point on the image: a press in the padding gives a
    // negative offset and becomes 0, and the inner qMax keeps the upper bound at 0 for an empty
    // stamp.
    return QPoint(qBound(0, int(std::lround(offset.x())), qMax(0, scaled.width() - 1)),
                  qBound(0, int(std::lround(offset.y())), qMax(0, scaled.height() - 1)));
}

void StampsView::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::Delete)) {
        event->accept();
        emit deletePressed();
        return;
    }
    WynListView::keyPressEvent(event);
}

void StampsView::mousePressEvent(QMouseEvent* event)
{
    // Remembered because startDrag() gets no position, and by then the mouse has already moved
    // away from the point that was pressed. It is in viewport coordinates, like visualRect().
    m_pressPos = event->pos();
    WynListView::mousePressEvent(event);
}

// Replaces the view's own drag handling. The scale is read once at the start, so the image, the
// hot spot and the encoded size agree with each other.
void StampsView::startDrag(Qt::DropActions supportedActions)
{
    const QModelIndex index = currentIndex();
    if (!index.isValid())
        return;
    const double scale = documentScale();
    Stamp stamp = stampOf(index);
    stamp.setScale(scale);
    // The caller owns this data until setMimeData() hands it to the drag. Leaving early on null
    // comes before the delegate is switched, so no drag painting state is left behind.
    QMimeData* data = model()->mimeData({index});
    if (!data)
        return;

    // The drag image is the stamp alone, at the size it will have on the page, so the page can
    // place it where the image is dropped.
    m_delegate->beginDragPainting(scale);
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    drag->setPixmap(dragPixmap(index, scale));
    drag->setHotSpot(dragHotSpot(index, scale, m_pressPos));
    // Has to come before exec(), which returns only when the drag is over. The size is the one at
    // the document's zoom, matching the pixmap.
    MimeDataParser::encodeDragInfo(this, QVariant(stamp.size()));
    qCDebug(lcDragNDrop) << "Start stamp drag at scale" << scale << stamp;
    // Offers copying only, whatever else the view supports. If copying is not among the supported
    // actions, the mask leaves none.
    drag->exec(supportedActions & Qt::CopyAction, Qt::CopyAction);
    m_delegate->endDragPainting();
    // Repaints the items, since they may have been drawn in the drag state while exec() was
    // running.
    viewport()->update();
}

// ---- StampsGalleryWidget ----

class StampsGalleryWidget::Private {
public:
    explicit Private(StampsGalleryWidget* q)
        : q(q)
    {
    }

    void updateFilter();
    StampsModel* model() const { return stampsModel(); }
    // The view's indexes belong to the proxy, while setStamp() and removeStamp() are called on the
    // source model, so they must be mapped first.
    QModelIndex currentSource() const { return proxy->mapToSource(view->currentIndex()); }
    Stamp currentStamp() const { return stampOf(view->currentIndex()); }
    // Writes the stamps file and says so when that failed.
    void save();

    StampsGalleryWidget* q;
    StampsProxyModel* proxy = nullptr;
    StampsView* view = nullptr;
    // Both pointers turn null if their object is destroyed, so they are tested before each use.
    QPointer<AnnotsToolMode> toolMode;
    QPointer<ToolModesProvider> provider;
    WynButton* standardButton = nullptr;
    WynButton* customButton = nullptr;
    WynButton* addButton = nullptr;
    WynDelimiter* addSeparator = nullptr;
    WynDelimiter* descriptionSeparator = nullptr;
    QWidget* descriptionArea = nullptr;
    // Set when the provider asks for the description to be edited, and used up by the next
    // updateContent(), because the editor may still be hidden when the request arrives.
    bool focusDescriptionRequest = false;
    bool descriptionAvailable = false;
    PropertyRow* descriptionRow = nullptr;
    DescriptionEdit* descriptionEditor = nullptr;
};

// Only the standard button is read; the custom list and the button for adding belong to its
// unchecked state. When the filter leaves no current row, the first one is chosen, and with an
// empty list index(0, 0) is invalid, so there is simply no current stamp.
void StampsGalleryWidget::Private::updateFilter()
{
    const bool standard = standardButton->isChecked();
    proxy->setShowCustom(!standard);
    addButton->setVisible(!standard);
    addSeparator->setVisible(!standard);
    if (!view->currentIndex().isValid())
        view->setCurrentIndex(proxy->index(0, 0));
}

void StampsGalleryWidget::Private::save()
{
    // Without a model there is nothing to write, and no error is shown.
    StampsModel* stamps = model();
    if (stamps && !stamps->writeToFile())
        Errors::showError(Texts::tr("Sorry, the stamps could not be saved!\nFile:%1").arg(stamps->filePath()));
}

StampsGalleryWidget::StampsGalleryWidget(QWidget* parent)
    : AbstractSideWidget(false, parent)
    , d(new Private(this))
{
    setObjectName(QStringLiteral("StampsGalleryWidget"));
    const WynStyle& style = WynStyleLookup::theme();

    d->proxy = new StampsProxyModel(this);
    d->view = new StampsView(d->proxy, this);
    d->standardButton = style.createButton(RadioButtonType, QString(), this);
    d->customButton = style.createButton(RadioButtonType, QString(), this);
    d->addButton = style.createButton(FlatListButtonType, QStringLiteral(":/svg/add-12.svg"), this);
    d->addSeparator = makeSeparator();
    d->descriptionSeparator = makeSeparator();
    d->descriptionArea = new QWidget(this);
    d->descriptionEditor = new DescriptionEdit(this);

    auto* switches = new QVBoxLayout;
    switches->setContentsMargins(style.margins(1000));
    switches->setSpacing(style.metric(1020));
    switches->addWidget(d->standardButton);
    switches->addWidget(d->customButton);
    QVBoxLayout* content = contentLayout();
    content->addLayout(switches);
    content->addWidget(makeSeparator());
    content->addWidget(d->addButton);
    content->addWidget(d->addSeparator);
    content->addWidget(d->view, 1);
    content->addWidget(d->descriptionSeparator);
    content->addWidget(d->descriptionArea);

    auto* grid = new QGridLayout(d->descriptionArea);
    grid->setContentsMargins(11, 0, 11, 11);
    grid->setHorizontalSpacing(style.metric(1021));
    grid->setVerticalSpacing(0);
    d->descriptionRow = new PropertyRow(grid, d->descriptionEditor, PropertyRow::LabelAbove, -1);
    d->descriptionRow->setLabelVisible(true);
    d->descriptionRow->setTopSpacing(false);
    d->descriptionRow->setDelimiterVisible(false);
    // Hidden until updateContent() finds that the tool offers a description.
    d->descriptionSeparator->setVisible(false);
    d->descriptionArea->setVisible(false);

    setupView(d->view);
    d->proxy->setSourceModel(d->model());
    // The handlers are connected further down, so this change does not reach them, and
    // updateFilter() is called by hand to bring the list and the buttons in line.
    d->standardButton->setCheckedAndNotify(true);
    d->updateFilter();

    // The two buttons exclude each other by hand. Unchecking the other one triggers its handler
    // with false, which returns at once, so the two don't call each other in a loop.
    connect(d->standardButton, &WynButton::toggled, this, [this](bool on) {
        if (!on)
            return;
        d->customButton->setChecked(false);
        d->updateFilter();
    });
    connect(d->customButton, &WynButton::toggled, this, [this](bool on) {
        if (!on)
            return;
        // Must come before updateFilter(), which reads this button; in the other order the
        // standard list would stay on show.
        d->standardButton->setChecked(false);
        d->updateFilter();
    });
    connect(d->addButton, &WynButton::clicked, this, &StampsGalleryWidget::addNewStamp);
    connect(d->view, &QWidget::customContextMenuRequested, this, &StampsGalleryWidget::onCustomContextMenuRequested);
    connect(d->view, &StampsView::deletePressed, this, &StampsGalleryWidget::removeCurrentStamp);
    // The text is handed over once, when the user leaves the editor, and not with each key.
    connect(d->descriptionEditor, &WynPlainTextEdit::focusLost, this, &StampsGalleryWidget::onDescriptionFocusLost);
    translateUi();
}

StampsGalleryWidget::~StampsGalleryWidget() = default;

QString StampsGalleryWidget::title() const
{
    return Texts::tr("Stamps");
}

void StampsGalleryWidget::translateUi()
{
    AbstractSideWidget::translateUi();
    d->standardButton->setText(Texts::tr("Standard"));
    d->customButton->setText(Texts::tr("Custom"));
    d->addButton->setText(Texts::tr("Add new stamp"));
    // Uses the translation context of another page, so this label is looked up there and not among
    // this file's own texts.
    d->descriptionRow->setText(QCoreApplication::translate("MainWindow_ObjectProperties", "Description:"));
}

// Offers the description only while the stamp tool is the provider's current tool and lists that
// property. The flag kept here also guards onDescriptionFocusLost(), so a hidden editor can't
// write to the tool.
void StampsGalleryWidget::updateContent()
{
    d->descriptionAvailable = false;
    if (hasValidDocWrapper() && d->toolMode && d->provider && d->provider->currentTool() == d->toolMode)
        d->descriptionAvailable = d->toolMode->availablePropertyTypes().contains(Enums::AnnotDescription);
    d->descriptionSeparator->setVisible(d->descriptionAvailable);
    d->descriptionArea->setVisible(d->descriptionAvailable);
    if (d->descriptionAvailable) {
        d->descriptionRow->setVisible(true);
        d->descriptionEditor->setText(d->toolMode->property(Enums::AnnotDescription).toString());
    }
    if (d->focusDescriptionRequest) {
        // Cleared even when the editor can't be shown, so that an old request does not grab the
        // focus at some later refresh.
        d->focusDescriptionRequest = false;
        if (d->descriptionAvailable && d->descriptionEditor->isVisible())
            d->descriptionEditor->setFocus();
    }
}

void StampsGalleryWidget::onDescriptionFocusLost()
{
    if (!d->toolMode || !d->descriptionAvailable)
        return;
    const QString text = d->descriptionEditor->toPlainText();
    // Writes only a real difference, so clicking into the editor and out again sets nothing on the
    // tool.
    if (text != d->toolMode->property(Enums::AnnotDescription).toString())
        d->toolMode->setProperty(Enums::AnnotDescription, text);
}

void StampsGalleryWidget::onDocWrapperChanged()
{
    // Cleared first, so that without a valid document or provider the old tool gets no more stamps
    // or descriptions from here.
    d->toolMode.clear();
    d->provider.clear();
    if (hasValidDocWrapper()) {
        ToolModesProvider* provider = docWrapper()->toolModesProvider();
        if (provider) {
            d->provider = provider;
            // The cast gives null if the tool is of another type, and applyCurrentStamp() and the
            // description handling then do nothing.
            d->toolMode = dynamic_cast<AnnotsToolMode*>(provider->getTool(Enums::ToolType::AnnotsManageStampsTool));
            addDocConnection(connect(d->view->selectionModel(), &QItemSelectionModel::currentChanged, this,
                                     &StampsGalleryWidget::applyCurrentStamp));
            addDocConnection(connect(provider, &ToolModesProvider::updatePropertiesUiRequest, this,
                                     &AbstractSideWidget::startUpdateTimer));
            // Only notes the wish; the focus moves when updateContent() next runs.
            addDocConnection(connect(provider, &ToolModesProvider::startEditAnnotDescription, this,
                                     [this] { d->focusDescriptionRequest = true; }));
            // The current row does not change with the document, so no signal would tell the new
            // tool which stamp is already chosen.
            applyCurrentStamp();
        }
    }
    AbstractSideWidget::onDocWrapperChanged();
}

void StampsGalleryWidget::onCurrentToolModeChanged(Enums::ToolMode)
{
    // Another mode or tool may take away or bring back the description, which updateContent()
    // works out when the update runs.
    startUpdateTimer();
}

void StampsGalleryWidget::onCurrentToolChanged(Enums::ToolType)
{
    startUpdateTimer();
}

void StampsGalleryWidget::applyCurrentStamp()
{
    if (!d->toolMode)
        return;
    const QModelIndex current = d->view->currentIndex();
    // With no current row the tool gets an empty stamp, so it does not go on using the one chosen
    // before.
    d->toolMode->setStamp(current.isValid() ? stampOf(current) : Stamp());
}

// Custom text stamps only. A custom stamp without text can be removed but not edited.
bool StampsGalleryWidget::canEditCurrentStamp() const
{
    const QModelIndex current = d->view->currentIndex();
    if (!current.isValid())
        return false;
    const Stamp stamp = stampOf(current);
    return !stamp.standard && stamp.isTextStamp();
}

bool StampsGalleryWidget::canRemoveCurrentStamp() const
{
    const QModelIndex current = d->view->currentIndex();
    return current.isValid() && !stampOf(current).standard;
}

void StampsGalleryWidget::addNewStamp()
{
    StampsModel* stamps = d->model();
    if (!stamps)
        return;
    QModelIndex added;
    {
        // The inner scope destroys the dialog before the list is changed and the file saved.
        CreateStampDialog dialog(CreateStampDialog::Create, window());
        const int result = dialog.exec();
        // A result of 1 takes the stamp made in the dialog, and 2 goes on to choose an image file.
        // Any other result leaves the index invalid, and the function ends below without saving.
        if (result == 1) {
            added = stamps->addStamp(dialog.stamp());
            if (!added.isValid())
                Errors::showError(Texts::tr("Sorry, this stamp could not be added!"));
        } else if (result == 2) {
            Ui* ui = qobject_cast<Ui*>(WynUi::instance());
            const QString path =
                ui ? ui->getOpenImagesFileName(Texts::tr("Select image for stamp"), CoreHost::imagesFileFilter()) : QString();
            // An empty path means no file was chosen, which is not treated as an error.
            if (!path.isEmpty()) {
                added = stamps->addStamp(path);
                if (!added.isValid())
                    Errors::showError(Texts::tr("Sorry, import failed!\nFile:%1").arg(path));
            }
        }
    }
    if (!added.isValid())
        return;
    // The model returns an index of its own, which must be mapped to the proxy before the view can
    // use it. With a document open, the resulting change of row also passes the new stamp to the
    // tool.
    d->view->setCurrentIndex(d->proxy->mapFromSource(added));
    d->save();
}

void StampsGalleryWidget::editCurrentStamp()
{
    if (!canEditCurrentStamp())
        return;
    CreateStampDialog dialog(CreateStampDialog::Edit, window());
    dialog.setStamp(d->currentStamp());
    if (dialog.exec() != 1)
        return;
    StampsModel* stamps = d->model();
    if (stamps && stamps->setStamp(d->currentSource(), dialog.stamp())) {
        d->save();
        // Editing changes the stamp but not the current row, so currentChanged can't be relied on
        // and the tool is given the new content directly.
        applyCurrentStamp();
    }
}

void StampsGalleryWidget::removeCurrentStamp()
{
    // Checked here as well as in the menu, because the Delete key leads straight to this function.
    if (!canRemoveCurrentStamp())
        return;
    WynUi* ui = WynUi::instance();
    if (!ui)
        return;
    const int answer = ui->messageBox(Texts::tr("Are you really want to delete this stamp?"), Texts::tr("Confirmation"),
                                      WynUi::Question, Texts::tr("NO"), Texts::tr("DELETE"));
    // Only the second button, DELETE, gives 2; any other answer keeps the stamp.
    if (answer != 2)
        return;
    StampsModel* stamps = d->model();
    if (stamps && stamps->removeStamp(d->currentSource())) {
        d->save();
        // Hands the tool whatever stamp is current after the removal, or an empty one if none is
        // left.
        applyCurrentStamp();
    }
}

// Ignores the position: the menu opens at the cursor and its actions work on the current stamp. If
// neither action applies, as with a standard stamp, no menu appears.
void StampsGalleryWidget::onCustomContextMenuRequested(const QPoint&)
{
    const bool canEdit = canEditCurrentStamp();
    const bool canRemove = canRemoveCurrentStamp();
    if (!canEdit && !canRemove)
        return;
    auto* menu = new WynPopupMenu(Qt::Vertical, this);
    // The menu is created on the heap and deletes itself when it closes, so a new one is built for
    // each request.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addButton(Texts::tr("Edit..."), [this] { editCurrentStamp(); }, MenuButtonType)->setEnabled(canEdit);
    menu->addButton(Texts::tr("Remove"), [this] { removeCurrentStamp(); }, MenuButtonType)->setEnabled(canRemove);
    menu->showAtCursor();
}

StampsView* StampsGalleryWidget::view() const
{
    return d->view;
}

StampsProxyModel* StampsGalleryWidget::proxy() const
{
    return d->proxy;
}

WynButton* StampsGalleryWidget::standardButton() const
{
    return d->standardButton;
}

WynButton* StampsGalleryWidget::customButton() const
{
    return d->customButton;
}

WynButton* StampsGalleryWidget::addButton() const
{
    return d->addButton;
}

QWidget* StampsGalleryWidget::descriptionArea() const
{
    return d->descriptionArea;
}

DescriptionEdit* StampsGalleryWidget::descriptionEditor() const
{
    return d->descriptionEditor;
}
