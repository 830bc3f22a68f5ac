/*
 * Shows a document's annotations as a two-level tree, page rows with annotation cards below, and
 * deletes them after a confirmation. Data runs from the document's AnnotsModel through the proxy
 * into the tree view, where AnnotDelegate loads one row at a time into its painter base, both to
 * measure and to draw it. A row without a parent is a page, one with a parent is a card; painting,
 * clicks, menu and deletion all depend on this. onDocWrapperChanged swaps the source model and
 * ties clicks and new rows to it. The view deals in proxy indexes, so they are mapped to the
 * source before the model gets them.
 */
#include "ui/mainwindow/sidebarpages/annotslistwidget.h"

#include "core/docsecurity.h"
#include "core/docwrapper.h"
#include "core/models/annotsmodel.h"
#include "core/models/annotsproxymodel.h"
#include "shared/logging.h"
#include "ui/contextmenus/abstractcontextmenu.h"

#include <wyndesktopapp/painting/wynframepainter.h>
#include <wyndesktopapp/painting/wyniconsprovider.h>
#include <wyndesktopapp/painting/wynpainting.h>
#include <wyndesktopapp/style/wynstyle.h>
#include <wyndesktopapp/widgets/wynbutton.h>
#include <wyndesktopapp/wynui.h>

#include <QAbstractItemDelegate>
#include <QCoreApplication>
#include <QDateTime>
#include <QFontMetrics>
#include <QLocale>
#include <QPainter>
#include <QProxyStyle>
#include <QScrollBar>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

constexpr int MenuButtonType = 9;
constexpr int AuthorColorRole = 20;
constexpr int HoverTitleColorRole = 0;
const QColor PageTitleColor(0x76, 0x70, 0x63);
const QColor DateColor(0x8E, 0x8E, 0x8E);
const QColor PageBorderColor(0xCA, 0xCA, 0xCA);
const QColor CardBorderColor(0xE6, 0xE6, 0xE6);

// The context must equal the one in the QT_TRANSLATE_NOOP marks, or the lookup finds nothing. A
// count of 0 or more fills %n and picks the plural form; -1 means the text has no count.
QString translated(const char* text, int n = -1)
{
    return QCoreApplication::translate("MainWindow_Annots", text, nullptr, n);
}

// The fallback keeps the list usable when no WynStyle instance exists.
QColor styleColor(int role, const QColor& fallback)
{
    WynStyle* style = WynStyle::instance();
    return style ? style->color(role) : fallback;
}

QFont cardFont()
{
    WynStyle* style = WynStyle::instance();
    QFont font = style ? style->font(WynStyle::Semibold, 0) : QFont();
    font.setItalic(false);
    return font;
}

// One colour for the first three states; only the disabled one is derived from it.
WynPainting::StateColors allStates(const QColor& color)
{
    return WynPainting::StateColors(color, color, color, WynPainting::disabledColor(color));
}

// Cards are not indented under their page row, and the tree draws no branches.
class AnnotsTreeViewProxyStyle : public QProxyStyle {
public:
    explicit AnnotsTreeViewProxyStyle(QObject* parent)
        : QProxyStyle(static_cast<QStyle*>(nullptr))
    {
        // QWidget::setStyle does not take ownership, so the parent, the tree, is what deletes this
        // style. The null base makes QProxyStyle fall back on the default style.
        setParent(parent);
    }
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override
    {
        if (metric == PM_TreeViewIndentation)
            return 0;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

// Lays out and paints one row: a page title with its fold arrow, or an annotation's card.
class AnnotPainter : public WynFramePainter {
public:
    // Fonts, their metrics and the author colour are fetched once here and then serve all rows;
    // the row's own values come from setupForIndex.
    AnnotPainter()
        : WynFramePainter(nullptr)
        , m_titleFont(cardFont())
        , m_titleMetrics(m_titleFont)
        , m_textFont(cardFont())
        , m_textMetrics(m_textFont)
        , m_authorColor(styleColor(AuthorColorRole, QColor(0x33, 0x33, 0x33)))
    {
    }
    ~AnnotPainter() override = default;

    // Loads everything about one row into the members. It must run before frameSize and
    // paintFrame, which only read what it left. Fields of the other row kind keep their old
    // values, which does no harm because m_pageRow decides which set is read.
    void setupForIndex(const QStyleOptionViewItem& option, const QModelIndex& index)
    {
        m_pageRow = !index.parent().isValid();
        if (m_pageRow)
            setupPageRow(option, index);
        else
            setupCard(option, index);
        invalidateGeometry();
    }

    QSize frameSize() const override
    {
        if (m_pageRow)
            return m_pageTitleSize + WynFramePainter::frameSize();
        // For an icon 16 high, an author line of 14 and a date line of 14 this gives 16 + 1 + 14 =
        // 31; a note 28 high makes it 59. The base class then adds the frame's share. An empty
        // note has height -1 and adds nothing.
        int height = qMax(m_icon.size().height(), m_authorSize.height()) + LineSpacing + m_dateSize.height();
        if (m_textSize.height() > 0)
            height += NoteSpacing + m_textSize.height();
        // The width is a fixed figure; only the height follows the content.
        return QSize(50, height) + WynFramePainter::frameSize();
    }

    void paintFrame(QPainter* painter, WidgetState state) override
    {
        // The frame goes first because its background would otherwise cover the text.
        WynFramePainter::paintFrame(painter, state);
        const QRect content = contentRect();
        if (!content.isValid())
            return;
        // The row painters change font and pen; restoring keeps that from leaking into whatever
        // the view draws next.
        painter->save();
        if (m_pageRow)
            paintPageRow(painter, content);
        else
            paintCard(painter, content);
        painter->restore();
    }

private:
    static constexpr int IconSpacing = 5;
    static constexpr int LineSpacing = 1;
    static constexpr int NoteSpacing = 0;

    void setupPageRow(const QStyleOptionViewItem& option, const QModelIndex& index)
    {
        const auto* tree = qobject_cast<const QTreeView*>(option.widget);
        // Without a tree view behind the option the page counts as folded.
        m_expanded = tree && tree->isExpanded(index);
        m_pageTitle = index.data(Qt::DisplayRole).toString();
        m_pageTitleSize = m_titleMetrics.size(Qt::TextSingleLine, m_pageTitle);
        const QColor hover = styleColor(HoverTitleColorRole, PageTitleColor);
        m_titleColor = (option.state & QStyle::State_MouseOver) ? hover : PageTitleColor;
        const QColor window = option.palette.color(QPalette::Window);
        // Each frame property is set again, zeros included, since the same painter may just have
        // held a card with border, radius and margins.
        setBackgroundColors(allStates(window));
        setBorderColors(allStates(PageBorderColor));
        setBorderWidths(0, 0, 0, 0);
        setBorderRadius(0);
        setMargins(QMargins());
        setPadding(QMargins(4, 4, 4, 4));
    }

    void setupCard(const QStyleOptionViewItem& option, const QModelIndex& index)
    {
        const QColor white(Qt::white);
        setBackgroundColors(WynPainting::StateColors(white, WynPainting::withAlpha(CardBorderColor, 0.4),
                                                     WynPainting::withAlpha(CardBorderColor, 0.65),
                                                     WynPainting::disabledColor(white)));
        setBorderColors(allStates(CardBorderColor));
        setBorderWidths(1, 1, 1, 1);
        setBorderRadius(3);
        // The tree's indentation is 0, so this left margin is what sets a card in from its page
        // row. Margins, padding and border widths must be set before the text width is worked out
        // below.
        setMargins(QMargins(12, 0, 6, 2));
        setPadding(QMargins(6, 5, 5, 6));
        WynIconsProvider* icons = WynIconsProvider::instance();
        m_icon = icons ? icons->icon(index.data(AnnotsModel::IconRole).toString()) : WynIcon();
        m_author = index.data(AnnotsModel::AuthorRole).toString();
        const QDateTime modified = index.data(AnnotsModel::ModifiedRole).toDateTime();
        m_date = modified.isValid() ? QLocale::system().toString(modified, QLocale::ShortFormat) : QString();
        m_text = index.data(AnnotsModel::NoteRole).toString();
        int width = 0;
        // The note is wrapped to the tree's width, less a visible scroll bar, so that measuring
        // and painting start from the same figure whatever rectangle the option holds.
        if (const auto* tree = qobject_cast<const QTreeView*>(option.widget)) {
            width = tree->width();
            if (tree->verticalScrollBar()->isVisible())
                width -= tree->verticalScrollBar()->width();
        }
        // Example: a tree 300 wide with a scroll bar of 16 leaves 284; padding 11, margins 18 and
        // borders 2 bring it down to 253.
        width -= padding().left() + padding().right() + margins().left() + margins().right() + borderWidths().left() +
                 borderWidths().right();
        m_authorSize = m_textMetrics.size(Qt::TextSingleLine, m_author);
        m_dateSize = m_textMetrics.size(Qt::TextSingleLine, m_date);
        // The height of -1 marks a missing note, which frameSize and paintCard test with "> 0".
        // The width is raised to at least 1 because the subtraction goes below zero for a very
        // narrow tree or when there is no tree; the huge height leaves the wrapped text room to
        // grow.
        m_textSize = m_text.isEmpty()
                         ? QSize(-1, -1)
                         : m_textMetrics.boundingRect(QRect(0, 0, qMax(width, 1), 100000), Qt::TextWordWrap, m_text).size();
    }

    void paintPageRow(QPainter* painter, const QRect& content)
    {
        const QRect arrowRect(content.left(), content.top(), 10, content.height());
        WynPainting::ArrowParams arrow;
        if (m_expanded) {
            arrow.size = QSize(8, 5);
            arrow.margins = QMargins(0, 1, 0, 0);
            arrow.direction = Qt::DownArrow;
        } else {
            arrow.size = QSize(5, 8);
            arrow.margins = QMargins(3, 0, 0, 0);
            arrow.direction = Qt::RightArrow;
        }
        WynPainting::drawArrow(painter, arrowRect, m_titleColor, arrow);
        QRect titleRect = content;
        // QRect::right() is left + width - 1, so with content starting at 4 the arrow ends at 13
        // and the title starts at 23.
        titleRect.setLeft(arrowRect.right() + 10);
        painter->setFont(m_titleFont);
        painter->setPen(m_titleColor);
        painter->drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter, m_pageTitle);
    }

    // Draws a single line and shortens it with an ellipsis when it is wider than the rectangle. An
    // invalid rectangle, such as an author line with no room left beside the icon, is skipped.
    void drawLine(QPainter* painter, const QRect& rect, const QString& text, const QColor& color)
    {
        if (!rect.isValid())
            return;
        painter->setPen(color);
        const QString shown = m_textMetrics.horizontalAdvance(text) > rect.width()
                                  ? m_textMetrics.elidedText(text, Qt::ElideRight, rect.width())
                                  : text;
        painter->drawText(rect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    }

    void paintCard(QPainter* painter, const QRect& content)
    {
        painter->setFont(m_textFont);
        // Must match the first-line height used in frameSize, or the lines below would run out of
        // the measured row.
        const int firstLine = qMax(m_icon.size().height(), m_authorSize.height());
        // The + 1 terms below make up for QRect's inclusive edges. With content at (20, 100) and
        // an icon 16 by 16, beside an author line no taller, the icon ends at 35 and 115, the
        // author starts at x = 41 and the date at y = 117.
        const QRect iconRect(content.topLeft(), QSize(m_icon.size().width(), firstLine));
        QRect authorRect(iconRect.right() + 1 + IconSpacing, content.top(), 0, firstLine);
        // Moves the right edge only, turning the zero-width rectangle into one that reaches the
        // content's end.
        authorRect.setRight(content.right());
        const QRect dateRect(content.left(), iconRect.bottom() + 1 + LineSpacing, content.width(), m_dateSize.height());
        const QRect textRect(content.left(), dateRect.bottom() + 1 + NoteSpacing, content.width(), m_textSize.height());
        if (iconRect.isValid())
            m_icon.paint(painter, iconRect, Qt::AlignCenter);
        drawLine(painter, authorRect, m_author, m_authorColor);
        drawLine(painter, dateRect, m_date, DateColor);
        if (m_textSize.height() > 0) {
            painter->setPen(DateColor);
            painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, m_text);
        }
    }

    bool m_pageRow = false;
    // Each font must stay declared before its metrics: members are initialised in declaration
    // order, and the metrics are built from the font.
    QFont m_titleFont;
    QFontMetrics m_titleMetrics;
    QString m_pageTitle;
    QSize m_pageTitleSize;
    bool m_expanded = false;
    QColor m_titleColor;
    QFont m_textFont;
    QFontMetrics m_textMetrics;
    QColor m_authorColor;
    WynIcon m_icon;
    QString m_author;
    QString m_date;
    QString m_text;
    QSize m_authorSize;
    QSize m_dateSize;
    QSize m_textSize;
};

// Delegate and painter in one object, so a single set of row members is reused for row after row.
// Nothing read from it after a call may be taken to belong to an earlier row.
class AnnotDelegate : public QAbstractItemDelegate, public AnnotPainter {
public:
    explicit AnnotDelegate(QObject* parent)
        : QAbstractItemDelegate(parent)
    {
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // Qt declares paint and sizeHint const, while the painter keeps the row's state in
        // members, hence the cast.
        auto* self = const_cast<AnnotDelegate*>(this);
        // The rectangle has to be in place before paintFrame asks for the content rectangle.
        self->setRect(option.rect);
        self->setupForIndex(option, index);
        self->paintFrame(painter, WynPainting::widgetState(option));
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        auto* self = const_cast<AnnotDelegate*>(this);
        // The same setup as in paint, so the measured height and the drawn layout agree. No
        // rectangle is needed, as frameSize works from the content alone.
        self->setupForIndex(option, index);
        return frameSize();
    }
};

} // namespace

class AnnotsListWidget::Private {
public:
    AnnotsProxyModel* proxy = nullptr;
    QTreeView* tree = nullptr;
    AnnotDelegate* delegate = nullptr;
    // Stays false until onLockStateChanged grants the right, so deleting starts out disabled.
    bool mayModify = false;
};

AnnotsListWidget::AnnotsListWidget(QWidget* parent)
    : AbstractSideWidget(false, parent)
    , d(new Private)
{
    QTreeView* tree = d->tree = new QTreeView(this);
    tree->setObjectName(QStringLiteral("AnnotsTreeView"));
    contentLayout()->addWidget(tree);
    setupView(tree);
    d->proxy = new AnnotsProxyModel(this);
    tree->setModel(d->proxy);
    tree->setStyle(new AnnotsTreeViewProxyStyle(tree));
    tree->setFocusPolicy(Qt::NoFocus);
    tree->setHeaderHidden(true);
    tree->setContextMenuPolicy(Qt::CustomContextMenu);
    d->delegate = new AnnotDelegate(this);
    tree->setItemDelegate(d->delegate);
    // Page rows fold on a single click, handled below; the built-in double-click folding would act
    // on top of that.
    tree->setExpandsOnDoubleClick(false);
    // Cards wrap their text to the tree's width.
    tree->setUniformRowHeights(false);

    // Queued, so the menu is built from the event loop after the view has finished with the mouse
    // event.
    connect(tree, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { onCustomContextMenuRequested(pos); }, Qt::QueuedConnection);
    // Folds or unfolds page rows only. With a document model present, the click also reaches the
    // navigate handler connected in onDocWrapperChanged, for pages and cards alike.
    connect(tree, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
        if (index.isValid() && !index.parent().isValid())
            d->tree->setExpanded(index, !d->tree->isExpanded(index));
    });
    setObjectName(QStringLiteral("AnnotsListWidget"));
}

AnnotsListWidget::~AnnotsListWidget() = default;

QString AnnotsListWidget::title() const
{
    return translated(QT_TRANSLATE_NOOP("MainWindow_Annots", "Annotations"));
}

void AnnotsListWidget::translateUi()
{
    AbstractSideWidget::translateUi();
}

QTreeView* AnnotsListWidget::tree() const
{
    return d->tree;
}

AnnotsProxyModel* AnnotsListWidget::proxy() const
{
    return d->proxy;
}

namespace {

// Null for no document, no model or a model of another type, so callers need a single check.
AnnotsModel* annotsModelOf(DocWrapper* doc)
{
    return doc ? qobject_cast<AnnotsModel*>(doc->annotsModel()) : nullptr;
}

} // namespace

void AnnotsListWidget::onDocWrapperChanged()
{
    AnnotsModel* model = annotsModelOf(docWrapper());
    // Runs for a null model as well, so that the list lets go of the previous document's
    // annotations.
    d->proxy->setSourceModel(model);
    if (model) {
        // Leaves column 0 alone on show; of three columns, 1 and 2 are hidden. It comes after
        // setSourceModel because the columns are those of the new model.
        for (int column = 1; column < model->columnCount(); ++column)
            d->tree->setColumnHidden(column, true);
        d->tree->setSortingEnabled(true);
        d->tree->expandAll();
        d->tree->sortByColumn(0, Qt::AscendingOrder);
        // The model is the context object, so the connection ends with it and the captured pointer
        // is not used after its destruction.
        addDocConnection(connect(d->tree, &QAbstractItemView::clicked, model, [this, model](const QModelIndex& index) {
            model->navigate(d->proxy->mapToSource(index));
        }));
        // Brings a newly added annotation into view. Only single rows count: an insert of rows 4
        // to 4 under a page is shown, one of rows 0 to 9 is passed over, as is a new page row.
        // Connected after expandAll and sorting, it reacts to later inserts only.
        addDocConnection(connect(d->proxy, &QAbstractItemModel::rowsInserted, this,
                                 [this](const QModelIndex& parent, int first, int last) {
                                     if (first != last)
                                         return;
                                     const QModelIndex added = d->proxy->index(first, 0, parent);
                                     if (!added.isValid() || !added.parent().isValid())
                                         return;
                                     // The page is unfolded first, since a card inside a folded
                                     // page has no place to scroll to. Setting the current index
                                     // emits no clicked signal, so the document is not navigated.
                                     d->tree->expand(added.parent());
                                     d->tree->setCurrentIndex(added);
                                     d->tree->scrollTo(added, QAbstractItemView::EnsureVisible);
                                 }));
    }
    AbstractSideWidget::onDocWrapperChanged();
}

void AnnotsListWidget::onLockStateChanged(DocSecurity* security)
{
    // No security object means no right to modify. The value is read when the context menu is
    // built, so a change shows in the next menu.
    d->mayModify = security && security->canModifyAnnots();
}

void AnnotsListWidget::onCustomContextMenuRequested(const QPoint& pos)
{
    if (!hasValidDocWrapper()) {
        qCWarning(lcToolsAnnots) << "There is no docwrapper setted, ignore context menu";
        return;
    }
    auto* menu = new AbstractContextMenu(this);
    // The menu is a child of this widget and would otherwise pile up there with each request.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // Persistent because the delete button runs later: the index follows its row if others move,
    // and turns invalid if the row goes, which removeAnnotsWithConfirmation checks for. A click on
    // empty space gives an invalid index and a menu with just the two fold entries.
    const QPersistentModelIndex index = d->tree->indexAt(pos);
    if (index.isValid()) {
        const QString text = index.parent().isValid() ? translated(QT_TRANSLATE_NOOP("MainWindow_Annots", "Delete annotation")) : translated(QT_TRANSLATE_NOOP("MainWindow_Annots", "Delete all annotations from page"));
        WynButton* remove = menu->addButton(
            text, [this, index] { removeAnnotsWithConfirmation(index); }, MenuButtonType);
        // Without the right to modify, the entry stays visible but cannot be used.
        remove->setEnabled(d->mayModify);
        menu->addDelimiter(QColor(), 5, 2);
    }
    QTreeView* tree = d->tree;
    menu->addButton(translated(QT_TRANSLATE_NOOP("MainWindow_Annots", "Expand all")), [tree] { tree->expandAll(); }, MenuButtonType);
    menu->addButton(translated(QT_TRANSLATE_NOOP("MainWindow_Annots", "Collapse all")), [tree] { tree->collapseAll(); }, MenuButtonType);
    qCDebug(lcToolsAnnots) << "Show context menu for" << QModelIndex(index) << "at viewPos:" << pos
                           << ", globalPos:" << d->tree->viewport()->mapToGlobal(pos);
    menu->showAtCursor();
}

// Takes a proxy index, either a card or a page row; a page row stands for all annotations of that
// page. Does nothing without a valid index and a model.
void AnnotsListWidget::removeAnnotsWithConfirmation(const QModelIndex& index)
{
    AnnotsModel* model = annotsModelOf(docWrapper());
    if (!index.isValid() || !model)
        return;
    const QModelIndex source = d->proxy->mapToSource(index);
    QString message;
    if (index.parent().isValid()) {
        message = translated(QT_TRANSLATE_NOOP("MainWindow_Annots", "Are you sure you want to delete this annotation?"));
    } else {
        message = translated(QT_TRANSLATE_NOOP("MainWindow_Annots", "Are you sure you want to delete all annotations from %1?"))
                      .arg(index.data(AnnotsModel::PageNumberRole).toInt());
        // The page may hold kinds the list does not show; they go as well, so the box says so.
        const int all = model->rowCount(source);
        // The source model counts all kinds, the proxy only those listed: with 7 in the model and
        // 5 in the list, the box speaks of 7 deleted, 2 of them not shown. The total fills %n
        // during translation, the hidden count fills %1 afterwards.
        const int hidden = all - d->proxy->rowCount(index);
        message += QLatin1Char('\n');
        message += hidden > 0 ? translated(QT_TRANSLATE_N_NOOP("MainWindow_Annots", "%n annotation(s) will be deleted, %1 of them not shown in the list."), all).arg(hidden)
                              : translated(QT_TRANSLATE_N_NOOP("MainWindow_Annots", "%n annotation(s) will be deleted."), all);
    }
    WynUi* ui = WynUi::instance();
    // The buttons are passed as No, then Yes, and only the result 2 leads to deletion. Any other
    // result, or a missing WynUi, leaves the annotations as they are.
    if (!ui || ui->messageBox(message, translated(QT_TRANSLATE_NOOP("MainWindow_Annots", "Delete annotation confirmatoin")), WynUi::Question, translated(QT_TRANSLATE_NOOP("MainWindow_Annots", "No")), translated(QT_TRANSLATE_NOOP("MainWindow_Annots", "Yes"))) != 2)
        return;
    model->removeAnnots(source);
}
