/*
 * Builds the page-management view from a fixed table of commands, a thumbnail grid and a
 * four-pixel shadow strip. The table supplies each button's icon, source text and action, and its
 * order is both the order on screen and the index by which translateUi finds the text. The
 * constructors set no button text, so the owner has to call translateUi once after construction
 * and again on a language change. The shadow lies outside the layout: resizeEvent places it over
 * the grid's top edge, and the vertical scroll bar's value shows or hides it.
 */
#include "ui/mainwindow/managepagespage.h"

#include "shared/actionsprovider.h"
#include "shared/enums.h"
#include "shared/style.h"
#include "ui/uihost.h"
#include "ui/widgets/thumbnailslistview.h"

#include <wyndesktopapp/style/wynstyle.h>
#include <wyndesktopapp/widgets/wynbutton.h>

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

constexpr int ToolButtonType = 1017;
constexpr int ToolBarMarginsRole = 1001;
constexpr int ToolBarSpacingMetric = 1024;

struct ToolEntry {
    const char* icon;
    const char* text;
    Enums::ActionType action;
};

// QT_TRANSLATE_NOOP only marks a text for translation and leaves the literal as it is; its context
// has to match the one translateUi passes. The first two entries form the group before the wider
// gap, so an entry inserted there also means changing the count in the constructor.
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
    // This stretch and the one after the loop share the spare width equally, which centres the
    // row.
    layout->addStretch();
    UiHost* host = UiHost::instance();
    ActionsProvider* actions = host ? host->actionsProvider() : nullptr;
    int i = 0;
    for (const ToolEntry& entry : toolEntries) {
        const QString icon = QString::fromLatin1(entry.icon);
        // Without a style the row still gets its full set of buttons, only plain and without
        // icons.
        WynButton* button = style ? style->createButton(ToolButtonType, icon, this) : new WynButton(this);
        m_buttons.append(button);
        layout->addWidget(button);
        // The page commands stand apart from the file commands.
        if (++i == 2)
            layout->addSpacing(spacing);
        // Without a host the buttons are laid out but tied to no action.
        if (actions)
            actions->registerButton(entry.action, button, QVariant());
    }
    layout->addStretch();
}

// The constructor appends exactly one button per table entry, so index i means the same command in
// both.
void ManagePagesToolBar::translateUi()
{
    for (int i = 0; i < m_buttons.size(); ++i)
        m_buttons[i]->setText(QCoreApplication::translate("MainWindow_ManagePages_ToolBar", toolEntries[i].text));
}

ToolBarShadow::ToolBarShadow(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("ToolBarShadow"));
    setFixedHeight(4);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // The opacity falls in equal steps: 0.25, 0.1875, 0.125 and 0.0625. The row count has to equal
    // the fixed height above, as paintEvent draws one line per colour.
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

// The widgets are children of the page and deleted by Qt; this struct only points at them.
class ManagePagesPage::Private {
public:
    ManagePagesToolBar* toolBar = nullptr;
    ThumbnailsListView* view = nullptr;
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
    d->view = new ThumbnailsListView(this, ThumbnailsListView::PageGrid);
    layout->addWidget(d->view, 1);
    // The view paints the background and its viewport stays unfilled, so the view's own colour
    // shows behind the thumbnails.
    d->view->setAutoFillBackground(true);
    d->view->viewport()->setAutoFillBackground(false);
    if (const Style* style = Style::instance()) {
        d->view->horizontalScrollBar()->setStyleSheet(style->scrollBarStyleSheet());
        d->view->verticalScrollBar()->setStyleSheet(style->scrollBarStyleSheet());
    }
    // Kept out of the layout so that it overlaps the grid instead of pushing it down. It has to be
    // hidden here because valueChanged reports only changes, and the grid starts unscrolled.
    d->shadow = new ToolBarShadow(this);
    d->shadow->hide();
    connect(d->view->verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this](int value) { d->shadow->setVisible(value != 0); });
}

ManagePagesPage::~ManagePagesPage() = default;

void ManagePagesPage::translateUi()
{
    d->toolBar->translateUi();
    d->view->retranslate();
}

ManagePagesToolBar* ManagePagesPage::toolBar() const
{
    return d->toolBar;
}

ThumbnailsListView* ManagePagesPage::gridView() const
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
    // With a tool bar 50 pixels high the strip covers rows 50 to 53 of the page, the first four of
    // the grid; raise() keeps it above the view.
    d->shadow->move(0, d->toolBar->height());
    d->shadow->setFixedWidth(width());
    d->shadow->raise();
}
