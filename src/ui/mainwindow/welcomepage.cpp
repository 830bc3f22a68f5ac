/*
 * Builds a scrollable page of two stacked bands once, in the constructor, and afterwards only
 * paints them and passes clicks on. The constructor fills Private and makes the page the event
 * filter of both bands and of the list's viewport, so the bands are painted in eventFilter and
 * need no widget classes of their own. The rows come from the recents model of the Ui instance,
 * and opening one goes through the host's ActionsProvider. The constructor sets no texts:
 * translateUi has to run after it and again after a language change.
 */
#include "ui/mainwindow/welcomepage.h"

#include "shared/actionsprovider.h"
#include "shared/style.h"
#include "ui/models/recentsmodel.h"
#include "ui/ui.h"
#include "ui/uihost.h"

#include <wyndesktopapp/eventfilters/wynqmenustyler.h>
#include <wyndesktopapp/painting/wynicon.h>
#include <wyndesktopapp/painting/wyniconsprovider.h>
#include <wyndesktopapp/style/wynstyle.h>
#include <wyndesktopapp/widgets/wynbutton.h>
#include <wyndesktopapp/widgets/wyndelimiter.h>
#include <wyndesktopapp/widgets/wynitemdelegate.h>
#include <wyndesktopapp/widgets/wynlabel.h>
#include <wyndesktopapp/widgets/wynlistview.h>
#include <wyndesktopapp/wynapplication.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

constexpr int ScrollBarMenuStyle = 35;
constexpr int TitleLabelType = 1016;
constexpr int RecentsLabelType = 1015;
constexpr int BigButtonType = 1013;
// Metric keys, not pixels: the style turns them into sizes, and styleRecentsView falls back to 286
// and 279 pixels without a style.
constexpr int RecentsHeightMetric = 1040;
constexpr int RecentsMinWidthMetric = 1039;
const QColor BrandTint(0xF6, 0xF6, 0xF6);

// Gives a null icon when there is no application object or no icons provider, so callers test
// isNull before painting, as eventFilter does.
WynIcon loadIcon(const char* path)
{
    WynApplication* app = WynApplication::instance();
    WynIconsProvider* icons = app ? app->iconsProvider() : nullptr;
    return icons ? icons->icon(path) : WynIcon();
}

// The recent files' rows: icon, name and folder, in the welcome page's colours and sizes.
void styleRecentsView(WynListView* view, WynStyle* style)
{
    auto* delegate = new WynItemDelegate(view);
    // Without a style the delegate keeps its own colours and fonts; the spacings below apply
    // either way.
    if (style) {
        delegate->setBackgroundColors(style->stateColors(13));
        delegate->setTextColors(style->stateColors(0));
        delegate->setFont(style->font(WynStyle::Regular, 1));
        delegate->setSecondaryFont(style->font(WynStyle::Regular, 0));
    }
    delegate->setSpacing(6);
    delegate->setIconColorized(true);
    delegate->setPadding(QMargins(4, 3, 5, 3));
    delegate->setMargins(QMargins(0, 0, 5, 0));
    delegate->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    delegate->setSecondaryTextOpacity(0.6);
    // A row's display text is one string such as report.pdf|/home/docs, so the delegate needs the
    // very character the model joined it with to tell the name from the folder.
    delegate->setTextSeparator(RecentsModel::separator());
    view->setItemDelegate(delegate);
    view->setFixedHeight(style ? style->metric(RecentsHeightMetric) : 286);
    view->setMinimumWidth(style ? style->metric(RecentsMinWidthMetric) : 279);
    view->verticalScrollBar()->setProperty("__SB_CUSTOM_PAINT", 1);
    view->verticalScrollBar()->setProperty("__SB_OUTER_MARGIN", 1);
}

} // namespace

// The pointers own nothing: setWidget hands body to the scroll area, and the other widgets are
// deleted with it. The colours and the icon are read once in the constructor, so a later change of
// style does not reach the bands.
class WelcomePage::Private {
public:
    QWidget* body = nullptr;
    QWidget* topWidget = nullptr;
    QColor topColor;
    WynLabel* titleLabel = nullptr;
    QWidget* bottomWidget = nullptr;
    QColor bottomColor;
    WynIcon brandIcon;
    WynLabel* recentsLabel = nullptr;
    WynListView* recentsView = nullptr;
    WynButton* openButton = nullptr;
    WynButton* createButton = nullptr;
};

WelcomePage::WelcomePage(QWidget* parent)
    : QScrollArea(parent)
    , d(new Private)
{
    // Either instance may be null; the code below then takes plain widgets and fixed colours, or
    // leaves the scroll bars' style sheet alone.
    WynStyle* style = WynStyle::instance();
    const Style* appStyle = Style::instance();
    setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    setFocusPolicy(Qt::NoFocus);
    setFrameShape(QFrame::NoFrame);
    setObjectName(QStringLiteral("WelcomePage"));

    d->body = new QWidget;
    setWidget(d->body);
    for (QScrollBar* bar : {horizontalScrollBar(), verticalScrollBar()}) {
        if (appStyle)
            bar->setStyleSheet(appStyle->scrollBarStyleSheet());
        new WynQMenuStyler(bar, ScrollBarMenuStyle);
    }

    auto* bodyLayout = new QVBoxLayout(d->body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    bodyLayout->setSpacing(0);
    // The body takes exactly its layout's size hint. A larger window shows it centred through the
    // alignment set above, a smaller one scrolls it.
    bodyLayout->setSizeConstraint(QLayout::SetFixedSize);
    d->topWidget = new QWidget(d->body);
    d->topWidget->setObjectName(QStringLiteral("WelcomeTop"));
    d->bottomWidget = new QWidget(d->body);
    d->bottomWidget->setObjectName(QStringLiteral("WelcomeBottom"));
    bodyLayout->addWidget(d->topWidget, 0);
    bodyLayout->addWidget(d->bottomWidget, 1);
    d->topWidget->installEventFilter(this);
    d->bottomWidget->installEventFilter(this);
    d->topColor = style ? style->color(1031) : QColor(0xE2, 0x29, 0x4B);
    d->bottomColor = style ? style->color(1032) : QColor(Qt::white);
    d->brandIcon = loadIcon(":/svg/wynfield.svg");

    auto* top = new QHBoxLayout(d->topWidget);
    top->setContentsMargins(17, 10, 15, 10);
    top->setSpacing(20);
    top->addWidget(new WynIconLabel(":/svg/mainicon.svg", d->topWidget));
    d->titleLabel = style ? style->createLabel(TitleLabelType, d->topWidget) : new WynLabel(d->topWidget);
    top->addWidget(d->titleLabel);
    top->addStretch();

    auto* bottom = new QHBoxLayout(d->bottomWidget);
    auto* recents = new QVBoxLayout;
    recents->setContentsMargins(4, 4, 0, 0);
    d->recentsLabel = style ? style->createLabel(RecentsLabelType, d->bottomWidget) : new WynLabel(d->bottomWidget);
    d->recentsLabel->setContentsMargins(4, 0, 0, 0);
    recents->addWidget(d->recentsLabel);
    d->recentsView = new WynListView(d->bottomWidget);
    d->recentsView->setObjectName(QStringLiteral("RecentsView"));
    recents->addWidget(d->recentsView);
    bottom->addLayout(recents, 1);
    const QColor lineColor = style ? style->color(1) : QColor(Qt::lightGray);
    bottom->addWidget(new WynDelimiter(lineColor, 1, 1, 0, Qt::Vertical, d->bottomWidget));
    auto* buttons = new QVBoxLayout;
    buttons->setContentsMargins(3, 0, 3, 0);
    d->openButton = style ? style->createButton(BigButtonType, QStringLiteral(":/svg/folder-28.svg"), d->bottomWidget)
                          : new WynButton(d->bottomWidget);
    d->createButton = style ? style->createButton(BigButtonType, QStringLiteral(":/svg/new-28.svg"), d->bottomWidget)
                            : new WynButton(d->bottomWidget);
    d->openButton->setObjectName(QStringLiteral("OpenButton"));
    d->createButton->setObjectName(QStringLiteral("CreateButton"));
    buttons->addWidget(d->openButton);
    buttons->addWidget(d->createButton);
    buttons->addStretch();
    bottom->addLayout(buttons, 1);

    styleRecentsView(d->recentsView, style);
    // An item view gets its mouse presses through the viewport, so the filter goes there and not
    // on the view itself.
    d->recentsView->viewport()->installEventFilter(this);
    if (auto* ui = qobject_cast<Ui*>(WynUi::instance()))
        d->recentsView->setModel(ui->recentsModel());
    connect(d->recentsView, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
        if (!index.isValid())
            return;
        // Takes away the highlight the click left. The index can still be read afterwards, because
        // changing the current row does not alter the model.
        d->recentsView->setCurrentIndex(QModelIndex());
        const QString path = index.data(Qt::UserRole).toString();
        UiHost* host = UiHost::instance();
        // The list drops vanished files by itself.
        if (host && host->actionsProvider() && QFileInfo::exists(path))
            host->actionsProvider()->asyncTriggerAction(Enums::File_Open, path);
    });

    if (UiHost* host = UiHost::instance()) {
        // The page connects no click handlers to the two buttons: handing them to the provider is
        // their only link to an action here.
        if (ActionsProvider* actions = host->actionsProvider()) {
            actions->registerButton(Enums::File_Open, d->openButton, QVariant());
            actions->registerButton(Enums::File_Create, d->createButton, QVariant());
        }
    }
}

WelcomePage::~WelcomePage() = default;

void WelcomePage::translateUi()
{
    d->titleLabel->setText(QCoreApplication::translate("MainWindow_WelcomePage", "Wynfield PDF Editor"));
    d->recentsLabel->setText(QCoreApplication::translate("MainWindow_WelcomePage", "Open Recent Files"));
    d->openButton->setText(QCoreApplication::translate("MainWindow_WelcomePage", "Open..."));
    d->createButton->setText(QCoreApplication::translate("MainWindow_WelcomePage", "Create PDF..."));
}

WynLabel* WelcomePage::titleLabel() const
{
    return d->titleLabel;
}

WynLabel* WelcomePage::recentsLabel() const
{
    return d->recentsLabel;
}

WynListView* WelcomePage::recentsView() const
{
    return d->recentsView;
}

WynButton* WelcomePage::openButton() const
{
    return d->openButton;
}

WynButton* WelcomePage::createButton() const
{
    return d->createButton;
}

QWidget* WelcomePage::bottomWidget() const
{
    return d->bottomWidget;
}

// Scales the image to 60 percent and keeps 23 pixels free at its right. A 200×100 image in a
// 600×400 band gives w = 120, h = 60, x = 600 - 120 - 23 = 457 and y = 15 + 400 - 60 = 355, so 45
// of its 60 rows are visible. In a band narrower than w + 23, x is negative and the left side is
// cut as well.
QRect WelcomePage::brandIconRect(const QSize& band, const QSize& icon)
{
    const int w = qRound(icon.width() * 0.6);
    const int h = qRound(icon.height() * 0.6);
    // A quarter of the image lies below the band and is cut off.
    return QRect(band.width() - w - 23, h / 4 + band.height() - h, w, h);
}

// Returning true for a band's paint event keeps the widget from handling it itself; the labels and
// buttons on the band get paint events of their own and appear on top. Other events go on to
// QScrollArea.
bool WelcomePage::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Paint && watched == d->topWidget) {
        QPainter painter(d->topWidget);
        painter.fillRect(d->topWidget->rect(), d->topColor);
        return true;
    }
    if (event->type() == QEvent::Paint && watched == d->bottomWidget) {
        QPainter painter(d->bottomWidget);
        painter.fillRect(d->bottomWidget->rect(), d->bottomColor);
        if (!d->brandIcon.isNull()) {
            const QRect rect = brandIconRect(d->bottomWidget->size(), d->brandIcon.size());
            d->brandIcon.paint(&painter, rect, Qt::AlignCenter, rect.size(), BrandTint);
        }
        return true;
    }
    // Clears the current row before the view sees the press. The event is not consumed, so the
    // view still handles it and can emit clicked for a row.
    if (event->type() == QEvent::MouseButtonPress && watched == d->recentsView->viewport())
        d->recentsView->setCurrentIndex(QModelIndex());
    return QScrollArea::eventFilter(watched, event);
}
