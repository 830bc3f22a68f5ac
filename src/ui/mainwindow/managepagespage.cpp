#include "ui/mainwindow/managepagespage.h"

#include "application.h"
#include "core/docwrapper.h"
#include "core/models/pagesmodel.h"
#include "shared/actionsprovider.h"
#include "shared/enums.h"
#include "shared/style.h"

#include <wyndesktopapp/painting/wynstyle.h>
#include <wyndesktopapp/widgets/wynbutton.h>

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

constexpr int ToolButtonType = 1017;
constexpr int ToolBarMarginsRole = 1001;
constexpr int ToolBarSpacingMetric = 1024;
const char* const ToolBarContext = "MainWindow_ManagePages_ToolBar";

struct ToolEntry {
    const char* icon;
    const char* text;
    Enums::ActionType action;
};

const ToolEntry toolEntries[] = {
    {":/svg/add-page-20.svg", QT_TRANSLATE_NOOP("MainWindow_ManagePages_ToolBar", "Add page"),
     Enums::Pages_ShowInsertPageDialog},
    {":/svg/pdf-file-20.svg", QT_TRANSLATE_NOOP("MainWindow_ManagePages_ToolBar", "Append file"),
     Enums::Pages_AppendPdfFile},
    {":/svg/trash-20.svg", QT_TRANSLATE_NOOP("MainWindow_ManagePages_ToolBar", "Delete"), Enums::Pages_RemoveSelected},
    {":/svg/rotate-cw-20.svg", QT_TRANSLATE_NOOP("MainWindow_ManagePages_ToolBar", "Rotate"),
     Enums::Pages_RotateSelectedCW},
    {":/svg/extract-20.svg", QT_TRANSLATE_NOOP("MainWindow_ManagePages_ToolBar", "Extract"),
     Enums::Pages_ExtractSelected},
    {":/svg/cut-20.svg", QT_TRANSLATE_NOOP("MainWindow_ManagePages_ToolBar", "Cut"), Enums::Edit_Cut},
    {":/svg/copy-22.svg", QT_TRANSLATE_NOOP("MainWindow_ManagePages_ToolBar", "Copy"), Enums::Edit_Copy},
    {":/svg/paste-22.svg", QT_TRANSLATE_NOOP("MainWindow_ManagePages_ToolBar", "Paste"), Enums::Edit_Paste},
    {":/svg/select-all-20.svg", QT_TRANSLATE_NOOP("MainWindow_ManagePages_ToolBar", "Select all"),
     Enums::Pages_SelectAll},
};

// Placeholder page: A4 proportions.
const QSize PageShape(96, 136);
constexpr int NumberHeight = 20;
constexpr int ItemMargin = 10;

} // namespace

ManagePagesToolBar::ManagePagesToolBar(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("ManagePagesToolBar"));
    WynStyle* style = WynStyle::instance();
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(style ? style->margins(ToolBarMarginsRole) : QMargins(6, 10, 6, 10));
    const int spacing = style ? style->metric(ToolBarSpacingMetric) : 6;
    layout->setSpacing(spacing);
    layout->addStretch();
    Application* app = Application::instance();
    ActionsProvider* actions = app ? app->actionsProvider() : nullptr;
    int i = 0;
    for (const ToolEntry& entry : toolEntries) {
        const QString icon = QString::fromLatin1(entry.icon);
        WynButton* button = style ? style->createButton(ToolButtonType, icon, this) : new WynButton(this);
        m_buttons.append(button);
        layout->addWidget(button);
        // The page commands stand apart from the file commands.
        if (++i == 2)
            layout->addSpacing(spacing);
        if (actions)
            actions->registerButton(entry.action, button, QVariant());
    }
    layout->addStretch();
}

void ManagePagesToolBar::translateUi()
{
    for (int i = 0; i < m_buttons.size(); ++i)
        m_buttons[i]->setText(QCoreApplication::translate(ToolBarContext, toolEntries[i].text));
}

ToolBarShadow::ToolBarShadow(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("ToolBarShadow"));
    setFixedHeight(4);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    for (int row = 0; row < 4; ++row)
        m_colors.append(QColor::fromRgbF(0, 0, 0, 0.25 - 0.0625 * row));
}

void ToolBarShadow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    for (int row = 0; row < m_colors.size(); ++row) {
        painter.setPen(m_colors[row]);
        painter.drawLine(0, row, width(), row);
    }
}

PageThumbnailDelegate::PageThumbnailDelegate(QObject* parent)
    : QAbstractItemDelegate(parent)
{
}

void PageThumbnailDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const
{
    const QRect item = option.rect.adjusted(ItemMargin, ItemMargin, -ItemMargin, -ItemMargin);
    QRect page(QPoint(0, 0), PageShape);
    page.moveCenter(QPoint(item.center().x(), item.top() + PageShape.height() / 2));
    const bool selected = option.state & QStyle::State_Selected;
    painter->save();
    painter->fillRect(page, Qt::white);
    painter->setPen(selected ? QColor(0xE2, 0x29, 0x4B) : QColor(0xB4, 0xB4, 0xB4));
    painter->drawRect(page.adjusted(0, 0, -1, -1));
    const QString number = QString::number(index.row() + 1);
    painter->setPen(QColor(0x2C, 0x2B, 0x30));
    painter->drawText(QRect(item.left(), page.bottom() + 1, item.width(), NumberHeight), Qt::AlignCenter, number);
    painter->restore();
}

QSize PageThumbnailDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    return PageShape + QSize(2 * ItemMargin, NumberHeight + 2 * ItemMargin);
}

PagesGridView::PagesGridView(QWidget* parent)
    : QListView(parent)
{
    setObjectName(QStringLiteral("ThumbnailsGrid"));
    setViewMode(QListView::IconMode);
    setFlow(QListView::LeftToRight);
    setWrapping(true);
    setResizeMode(QListView::Adjust);
    setMovement(QListView::Static);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setFrameShape(QFrame::NoFrame);
    setUniformItemSizes(true);
    setItemDelegate(new PageThumbnailDelegate(this));
}

void PagesGridView::onDocWrapperChanged()
{
    DocWrapper* doc = docWrapper();
    PagesProxyModel* pages = doc ? doc->pagesProxyModel() : nullptr;
    setModel(pages);
    QItemSelectionModel* selection = doc ? doc->pagesSelectionModel() : nullptr;
    // The document's own selection, shared with its other page views.
    if (pages && selection && selection->model() == pages)
        setSelectionModel(selection);
}

class ManagePagesPage::Private {
public:
    ManagePagesToolBar* toolBar = nullptr;
    PagesGridView* view = nullptr;
    ToolBarShadow* shadow = nullptr;
};

ManagePagesPage::ManagePagesPage(QWidget* parent)
    : QWidget(parent)
    , d(new Private)
{
    setObjectName(QStringLiteral("ManagePagesPage"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    d->toolBar = new ManagePagesToolBar(this);
    layout->addWidget(d->toolBar);
    d->view = new PagesGridView(this);
    layout->addWidget(d->view, 1);
    d->view->setAutoFillBackground(true);
    d->view->viewport()->setAutoFillBackground(false);
    if (const Style* style = Style::instance()) {
        d->view->horizontalScrollBar()->setStyleSheet(style->scrollBarStyleSheet());
        d->view->verticalScrollBar()->setStyleSheet(style->scrollBarStyleSheet());
    }
    d->shadow = new ToolBarShadow(this);
    d->shadow->hide();
    connect(d->view->verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this](int value) { d->shadow->setVisible(value != 0); });
}

ManagePagesPage::~ManagePagesPage() = default;

void ManagePagesPage::translateUi()
{
    d->toolBar->translateUi();
    d->view->translateUi();
}

ManagePagesToolBar* ManagePagesPage::toolBar() const
{
    return d->toolBar;
}

PagesGridView* ManagePagesPage::gridView() const
{
    return d->view;
}

ToolBarShadow* ManagePagesPage::shadow() const
{
    return d->shadow;
}

void ManagePagesPage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    d->shadow->move(0, d->toolBar->height());
    d->shadow->setFixedWidth(width());
    d->shadow->raise();
}
