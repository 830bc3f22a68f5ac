/*
 * Builds the search page and connects it to the search model of the current document. The
 * constructor lays out the query row, the two options and the results table, then sends both
 * Return and the button to startSearch(), which copies the query and options into the model and
 * starts it. When the document changes, the table is given that document's model, and a change of
 * the current row is passed on to it. The page keeps no results itself, so without a document the
 * table has no model and a search request does nothing.
 */
#include "ui/mainwindow/sidebarpages/searchwidget.h"

#include "core/docwrapper.h"
#include "core/models/searchmodel.h"

#include <wyndesktopapp/style/wynstyle.h>
#include <wyndesktopapp/widgets/wynbutton.h>
#include <wyndesktopapp/widgets/wyndelimiter.h>
#include <wyndesktopapp/widgets/wynitemdelegate.h>
#include <wyndesktopapp/widgets/wynlineedit.h>

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleOptionHeader>
#include <QTableView>
#include <QVBoxLayout>

namespace {

constexpr int SearchFieldType = 1002;
constexpr int SearchButtonType = 5;
constexpr int CheckBoxType = 6;
constexpr int MaxQueryLength = 255;
constexpr int RowHeight = 26;
constexpr int RowColorsRole = 13;
constexpr int RowTextColorRole = 21;

// The context must equal the one given to QT_TRANSLATE_NOOP at the call sites. That macro only
// marks the text for extraction, and the lookup happens here at run time, so calling translateUi()
// again picks up a new language.
QString translated(const char* text)
{
    return QCoreApplication::translate("MainWindow_Search", text);
}

// The results header: no section frame, the label bold, 4 px in, elided, in black.
class SearchHeaderStyle : public QProxyStyle {
public:
    // A null base style makes the proxy work on top of the application's default style. The cast
    // is needed to choose the constructor that takes a style over the one that takes a style name.
    explicit SearchHeaderStyle(QObject* parent)
        : QProxyStyle(static_cast<QStyle*>(nullptr))
    {
        // QWidget::setStyle() does not take ownership, so the parent given here is what deletes
        // this style.
        setParent(parent);
        WynStyle* style = WynStyle::instance();
        m_font = style ? style->font(WynStyle::Regular, 0) : QFont();
        m_font.setBold(true);
    }

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override
    {
        // Returning without calling the base leaves out the section's background and borders as
        // well as its label, which is why the label gets its own branch below.
        if (element == CE_HeaderSection)
            return;
        if (element == CE_HeaderLabel) {
            const auto* header = qstyleoption_cast<const QStyleOptionHeader*>(option);
            if (!header)
                return;
            painter->save();
            painter->setFont(m_font);
            // Only the left edge moves: a section 100 px wide starting at 0 gives a text area from
            // 4 with a width of 96, and the text is elided to those 96 px so that it can't run
            // into the next column.
            const QRect rect = header->rect.adjusted(4, 0, 0, 0);
            const QString text = painter->fontMetrics().elidedText(header->text, Qt::ElideRight, rect.width());
            painter->setPen(Qt::black);
            painter->drawText(rect, Qt::AlignLeft | Qt::AlignVCenter, text);
            painter->restore();
            return;
        }
        QProxyStyle::drawControl(element, option, painter, widget);
    }

private:
    QFont m_font;
};

// Without a style instance the result is a plain button, and both the type and the icon are
// dropped. Callers therefore set everything else they rely on themselves.
WynButton* makeButton(int type, const QString& icon, QWidget* parent)
{
    WynStyle* style = WynStyle::instance();
    return style ? style->createButton(type, icon, parent) : new WynButton(parent);
}

} // namespace

class SearchWidget::Private {
public:
    SearchWidget* owner = nullptr;
    WynLineEdit* searchField = nullptr;
    WynButton* searchButton = nullptr;
    WynButton* matchCaseBox = nullptr;
    WynButton* wholeWordsBox = nullptr;
    QTableView* resultsView = nullptr;
    WynItemDelegate* rowDelegate = nullptr;
};

SearchWidget::SearchWidget(QWidget* parent)
    : AbstractSideWidget(false, parent)
    , d(new Private)
{
    d->owner = this;
    WynStyle* style = WynStyle::instance();
    const QMargins sideMargins = style ? style->margins(1000) : QMargins(11, 11, 11, 11);
    const int rowGap = style ? style->metric(1020) : 7;

    d->searchField = style ? style->createLineEdit(SearchFieldType, MaxQueryLength, this) : new WynLineEdit(this);
    // Repeated here because the fallback line edit is created without the limit.
    d->searchField->setMaxLength(MaxQueryLength);
    d->searchButton = makeButton(SearchButtonType, QStringLiteral(":/svg/search-15.svg"), this);
    d->searchButton->setPadding(QMargins(2, 1, 1, 2));
    // The field starts empty, so there is nothing to search for yet. The textEdited handler below
    // enables the button with the first character and disables it again when the user empties the
    // field.
    d->searchButton->setEnabled(false);
    auto* queryRow = new QHBoxLayout;
    queryRow->setContentsMargins(sideMargins.left(), rowGap, sideMargins.right(), rowGap);
    queryRow->setSpacing(style ? style->metric(1019) : 7);
    queryRow->addWidget(d->searchField);
    queryRow->addWidget(d->searchButton);
    contentLayout()->addLayout(queryRow);
    contentLayout()->addWidget(new WynDelimiter(QColor(), 1, 1, 0, Qt::Horizontal, this));

    d->matchCaseBox = makeButton(CheckBoxType, QString(), this);
    d->wholeWordsBox = makeButton(CheckBoxType, QString(), this);
    for (WynButton* box : {d->matchCaseBox, d->wholeWordsBox}) {
        box->setCheckable(true);
        box->setChecked(false);
    }
    auto* options = new QVBoxLayout;
    options->setContentsMargins(sideMargins);
    options->setSpacing(rowGap);
    options->addWidget(d->matchCaseBox);
    options->addWidget(d->wholeWordsBox);
    contentLayout()->addLayout(options);
    contentLayout()->addWidget(new WynDelimiter(QColor(), 1, 1, 0, Qt::Horizontal, this));

    QTableView* view = d->resultsView = new QTableView(this);
    view->setObjectName(QStringLiteral("SearchResultsView"));
    auto* results = new QVBoxLayout;
    results->setContentsMargins(0, 0, 0, 0);
    results->setSpacing(0);
    results->addWidget(view);
    contentLayout()->addLayout(results);
    setupView(view);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setFocusPolicy(Qt::WheelFocus);
    view->setMouseTracking(true);
    view->viewport()->setMouseTracking(true);
    view->setShowGrid(false);
    view->setGridStyle(Qt::NoPen);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->verticalHeader()->hide();
    view->verticalHeader()->setDefaultSectionSize(RowHeight);
    view->verticalHeader()->setMinimumSectionSize(RowHeight);
    view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    QHeaderView* header = view->horizontalHeader();
    header->viewport()->setAutoFillBackground(false);
    // The style is parented to the page, not to the header, and so lives as long as the page does.
    header->setStyle(new SearchHeaderStyle(this));
    // Disabled so that the header takes no mouse input. Its look does not suffer, because
    // SearchHeaderStyle paints the label in black whatever the state.
    header->setEnabled(false);
    header->setSectionsClickable(false);
    header->setStretchLastSection(true);

    d->rowDelegate = new WynItemDelegate(this);
    WynItemDelegate* rows = d->rowDelegate;
    if (style) {
        rows->setBackgroundColors(style->stateColors(RowColorsRole));
        const QColor text = style->color(RowTextColorRole);
        // The same colour serves the first three states, so a row's text does not change with
        // them; only the disabled state gets a derived colour.
        rows->setTextColors(WynPainting::StateColors(text, text, text, WynPainting::disabledColor(text)));
        rows->setFont(style->font(WynStyle::Regular, 0));
    }
    rows->setBorderRadius(3);
    rows->setIconName(QStringLiteral(":/svg/search-13.svg"));
    rows->setIconColorized(true);
    rows->setSpacing(4);
    rows->setPadding(QMargins(2, 0, 2, 0));
    rows->setMargins(QMargins(5, 0, 5, 0));
    rows->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    view->setItemDelegate(rows);

    // Return reaches startSearch() even while the button is disabled, so the check for an empty
    // query has to be made there too.
    connect(d->searchField, &QLineEdit::returnPressed, this, [this] { startSearch(); });
    connect(d->searchButton, &WynButton::clicked, this, [this] { startSearch(); });
    // The options are read when a search starts: ticking one alone starts nothing.
    connect(d->searchField, &QLineEdit::textEdited, this,
            [this](const QString& text) { d->searchButton->setEnabled(!text.isEmpty()); });
    // Giving focus to the page puts the cursor straight into the query field.
    setFocusProxy(d->searchField);
    setObjectName(QStringLiteral("SearchWidget"));
    // Comes last because it sets texts on widgets that must already exist.
    translateUi();
}

SearchWidget::~SearchWidget() = default;

QString SearchWidget::title() const
{
    return translated(QT_TRANSLATE_NOOP("MainWindow_Search", "Search"));
}

void SearchWidget::translateUi()
{
    AbstractSideWidget::translateUi();
    d->searchButton->setToolTip(translated(QT_TRANSLATE_NOOP("MainWindow_Search", "Search in document")));
    d->searchField->setPlaceholderText(translated(QT_TRANSLATE_NOOP("MainWindow_Search", "Search words or phrase")));
    d->matchCaseBox->setText(translated(QT_TRANSLATE_NOOP("MainWindow_Search", "Match case")));
    d->matchCaseBox->setToolTip(translated(QT_TRANSLATE_NOOP("MainWindow_Search", "Match case in search results")));
    d->wholeWordsBox->setText(translated(QT_TRANSLATE_NOOP("MainWindow_Search", "Whole words only")));
    d->wholeWordsBox->setToolTip(translated(QT_TRANSLATE_NOOP("MainWindow_Search", "Search whole words instances")));
}

WynLineEdit* SearchWidget::searchField() const
{
    return d->searchField;
}

WynButton* SearchWidget::searchButton() const
{
    return d->searchButton;
}

WynButton* SearchWidget::matchCaseBox() const
{
    return d->matchCaseBox;
}

WynButton* SearchWidget::wholeWordsBox() const
{
    return d->wholeWordsBox;
}

QTableView* SearchWidget::resultsView() const
{
    return d->resultsView;
}

// Does nothing without a document, a query or a model. The query is not trimmed, so a single space
// counts as text and is searched for.
void SearchWidget::startSearch()
{
    DocWrapper* doc = docWrapper();
    const QString text = d->searchField->text();
    if (!doc || text.isEmpty())
        return;
    SearchModel* model = doc->searchModel();
    if (!model)
        return;
    model->setSearchText(text);
    model->setMatchCase(d->matchCaseBox->isChecked());
    model->setWholeWords(d->wholeWordsBox->isChecked());
    // Must follow the three setters, so that the run starts with the query and options shown on
    // the page.
    model->start();
}

// Qt sends ShortcutOverride to the focused widget first and passes it up through the parents while
// it is not accepted, so this also covers a key pressed in the field or the table. Accepting it
// makes Qt deliver the key as a normal key press instead of a shortcut.
bool SearchWidget::event(QEvent* event)
{
    // Escape belongs to the page: no application shortcut (the tool mode's Escape) may take it.
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->matches(QKeySequence::Cancel)) {
            event->accept();
            return true;
        }
    }
    return AbstractSideWidget::event(event);
}

void SearchWidget::onDocWrapperChanged()
{
    DocWrapper* doc = docWrapper();
    SearchModel* model = doc ? doc->searchModel() : nullptr;
    // A null model is allowed and empties the table. Setting a model also gives the view a new
    // selection model, so the connection below has to be made after this line and made again for
    // each document.
    d->resultsView->setModel(model);
    if (model) {
        // The model is the context object, so the connection ends if the model is destroyed and
        // the captured pointer is not used after that.
        addDocConnection(connect(d->resultsView->selectionModel(), &QItemSelectionModel::currentChanged, model,
                                 [model](const QModelIndex& current) { model->navigate(current); }));
    }
    AbstractSideWidget::onDocWrapperChanged();
}
