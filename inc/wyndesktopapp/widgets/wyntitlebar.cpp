/*
 * Builds the row from icon, left container, title, right container and window buttons, and pads
 * beside the title to balance the two sides. Button clicks act on the window; its state change
 * comes back through the event filter into updateButtons, which picks the visible buttons and then
 * calls centreTitle. Container resizes and the show event lead to centreTitle as well, since the
 * widths it compares may have changed. The window may be null or already destroyed, so the click
 * handlers test it before use.
 */
#include "wyntitlebar.h"

#include "animators/wynstylelookup.h"
#include "widgets/wynbutton.h"
#include "widgets/wynlabel.h"
#include "widgets/wynwidget.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>

namespace {

// Title-bar buttons keep their own size (the button polish fixes it): the title's centring counts
// on their size hints.
WynButton* createTitleButton(int type, const char* iconPath, QWidget* parent)
{
    return WynStyleLookup::theme().createButton(type, QString::fromLatin1(iconPath), parent);
}

QWidget* createContainer(QWidget* parent, QHBoxLayout*& layout)
{
    auto* container = new QWidget(parent);
    layout = new QHBoxLayout(container);
    layout->setContentsMargins(0, 0, 0, 0);
    // Maximum keeps the container from growing past its size hint, although it is added to the bar
    // with a stretch factor.
    container->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    return container;
}

} // namespace

// The child pointers are guarded but not owning: the bar is the Qt parent of these widgets and
// deletes them.
class WynTitleBar::Private {
public:
    void updateButtons();
    void centreTitle();

    // Bit mask of the Button values; 0 hides all four buttons until setButtons is called.
    int buttons = 0;
    QPointer<QWidget> window;
    QPointer<QHBoxLayout> layout;
    QPointer<WynIconLabel> icon;
    QPointer<QLabel> title;
    QPointer<QWidget> leftContainer;
    QPointer<QWidget> rightContainer;
    QPointer<QHBoxLayout> leftLayout;
    QPointer<QHBoxLayout> rightLayout;
    QPointer<QWidget> leftSpacer;
    QPointer<QWidget> rightSpacer;
    QPointer<WynButton> minimize;
    QPointer<WynButton> maximize;
    QPointer<WynButton> restore;
    QPointer<WynButton> close;
    WynTitleBar* bar = nullptr;
};

// Maximise and restore share one flag, and the window state decides which of them shows. With mask
// 7 and a maximised window, minimise, restore and close are visible. Centring comes last because
// it sums the widths of the visible buttons.
void WynTitleBar::Private::updateButtons()
{
    const bool maximized = window && window->isMaximized();
    minimize->setVisible(buttons & MinimizeButton);
    maximize->setVisible((buttons & MaximizeButton) && !maximized);
    restore->setVisible((buttons & MaximizeButton) && maximized);
    close->setVisible(buttons & CloseButton);
    centreTitle();
}

void WynTitleBar::Private::centreTitle()
{
    // A title that is not centred needs no balancing, so spacers left from an earlier centring are
    // closed.
    if (!(title->alignment() & Qt::AlignHCenter)) {
        leftSpacer->setFixedWidth(0);
        rightSpacer->setFixedWidth(0);
        return;
    }
    // The icon's x counts the space to its left. An invalid size hint has width -1, hence the
    // floor at zero.
    const int left = qMax(leftContainer->sizeHint().width() + icon->sizeHint().width() + icon->x(), 0);
    const int right = bar->buttonsWidth();
    // The narrower side is padded by the difference: with left 60 and right 150 the left spacer
    // gets 90 and the right one 0.
    leftSpacer->setFixedWidth(left < right ? right - left : 0);
    rightSpacer->setFixedWidth(right < left ? left - right : 0);
}

WynTitleBar::WynTitleBar(QWidget* window)
    : QWidget(window)
    , d(std::make_unique<Private>())
{
    d->bar = this;
    d->window = window;
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
    // When the colour differs from the current one, this call also turns on the bar's automatic
    // background fill.
    WynWidget::setPaletteColor(this, QPalette::WindowText, WynStyleLookup::theme().textColor());

    d->layout = new QHBoxLayout(this);
    d->layout->setContentsMargins(WynStyleLookup::theme().margins(0));
    d->layout->setSpacing(0);

    d->icon = new WynIconLabel(this);
    d->icon->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    d->icon->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // createContainer writes to a plain pointer by reference, which a QPointer member cannot bind
    // to, so locals carry the layouts over.
    QHBoxLayout* leftLayout = nullptr;
    QHBoxLayout* rightLayout = nullptr;
    d->leftContainer = createContainer(this, leftLayout);
    d->rightContainer = createContainer(this, rightLayout);
    d->leftLayout = leftLayout;
    d->rightLayout = rightLayout;
    d->title = new QLabel(this);
    // Titles carry file names and document titles: never parsed as markup.
    d->title->setTextFormat(Qt::PlainText);
    d->title->setSizePolicy(d->title->sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
    d->title->setAlignment(Qt::AlignCenter);
    d->title->setContentsMargins(WynStyleLookup::theme().margins(1));
    d->leftSpacer = new QWidget(this);
    d->rightSpacer = new QWidget(this);
    d->leftSpacer->setFixedWidth(0);
    d->rightSpacer->setFixedWidth(0);
    d->minimize = createTitleButton(13, ":/wynui/subcontrols/WindowMinimize.png", this);
    d->maximize = createTitleButton(14, ":/wynui/subcontrols/WindowMaximize.png", this);
    d->restore = createTitleButton(15, ":/wynui/subcontrols/WindowRestore.png", this);
    d->close = createTitleButton(16, ":/wynui/subcontrols/WindowClose.png", this);

    d->layout->addWidget(d->icon, 0);
    d->layout->addWidget(d->leftContainer, 1);
    d->layout->addWidget(d->leftSpacer);
    d->layout->addWidget(d->title);
    d->layout->addWidget(d->rightSpacer);
    d->layout->addWidget(d->rightContainer, 1);
    // Maximise and restore are neighbours in the row, so swapping their visibility looks like one
    // button changing in place.
    for (WynButton* b : {d->minimize.data(), d->maximize.data(), d->restore.data(), d->close.data()})
        d->layout->addWidget(b, 0, Qt::AlignTop);

    // Watching the window catches state changes made by other means than these buttons, such as by
    // the window system.
    if (window)
        window->installEventFilter(this);
    d->leftContainer->installEventFilter(this);
    d->rightContainer->installEventFilter(this);

    connect(d->minimize, &WynButton::clicked, this, [this] {
        QWidget* w = d->window;
        if (!w)
            return;
        if (w->isModal()) {
            // A modal dialog alone cannot be minimised: the application's top window goes down with it.
            QWidget* top = w;
            // Each step goes from the parent widget to the window holding it. For a dialog opened
            // from a dialog over the main window, the loop ends at the main window, which has no
            // parent.
            while (top->parentWidget())
                top = top->parentWidget()->window();
            top->showMinimized();
        } else {
            w->showMinimized();
        }
    });
    connect(d->maximize, &WynButton::clicked, this, [this] {
        if (d->window)
            d->window->showMaximized();
    });
    connect(d->restore, &WynButton::clicked, this, [this] {
        if (d->window)
            d->window->showNormal();
        // The button is about to hide under the cursor: clear its hover look.
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(d->restore, &leave);
    });
    // QWidget::close sends a close event first, so the window can still refuse.
    connect(d->close, &WynButton::clicked, this, [this] {
        if (d->window)
            d->window->close();
    });

    // Style sheet selectors and findChild address widgets by these names, so renaming one breaks
    // whatever looks it up.
    setObjectName(QStringLiteral("TitleBar"));
    d->icon->setObjectName(QStringLiteral("AppIcon"));
    d->title->setObjectName(QStringLiteral("Title"));
    d->leftContainer->setObjectName(QStringLiteral("LeftWidgetsContainer"));
    d->rightContainer->setObjectName(QStringLiteral("RightWidgetsContainer"));
    d->leftSpacer->setObjectName(QStringLiteral("LeftSpacer"));
    d->rightSpacer->setObjectName(QStringLiteral("RightSpacer"));
    d->minimize->setObjectName(QStringLiteral("MinimizeButton"));
    d->maximize->setObjectName(QStringLiteral("MaximizeButton"));
    d->restore->setObjectName(QStringLiteral("RestoreButton"));
    d->close->setObjectName(QStringLiteral("CloseButton"));
    // Runs once all children exist, since it dereferences the buttons, the title and the spacers.
    // The mask is still 0, so the buttons are hidden explicitly and stay so when the bar is shown.
    d->updateButtons();
    retranslate();
}

WynTitleBar::~WynTitleBar() = default;

void WynTitleBar::setButtons(int mask)
{
    d->buttons = mask;
    d->updateButtons();
}

int WynTitleBar::buttons() const
{
    return d->buttons;
}

// Takes a single flag, not a mask: 3 gives null. The maximise button is returned even while the
// restore button shows in its place.
WynButton* WynTitleBar::button(int which) const
{
    switch (which) {
    case MinimizeButton: return d->minimize;
    case MaximizeButton: return d->maximize;
    case CloseButton: return d->close;
    default: return nullptr;
    }
}

WynButton* WynTitleBar::restoreButton() const
{
    return d->restore;
}

QLabel* WynTitleBar::titleLabel() const
{
    return d->title;
}

WynIconLabel* WynTitleBar::iconLabel() const
{
    return d->icon;
}

QWidget* WynTitleBar::leftContainer() const
{
    return d->leftContainer;
}

QWidget* WynTitleBar::rightContainer() const
{
    return d->rightContainer;
}

QHBoxLayout* WynTitleBar::leftLayout() const
{
    return d->leftLayout;
}

QHBoxLayout* WynTitleBar::rightLayout() const
{
    return d->rightLayout;
}

QHBoxLayout* WynTitleBar::mainLayout() const
{
    return d->layout;
}

// isVisibleTo asks whether a button would show once the bar does, so the sum also holds before the
// bar is on screen. Three visible buttons of 40 and a right container of 30 give 150. Summing the
// hints is enough because the bar's layout has no spacing.
int WynTitleBar::buttonsWidth() const
{
    int width = 0;
    for (const WynButton* b : {d->minimize.data(), d->maximize.data(), d->restore.data(), d->close.data()})
        if (b && b->isVisibleTo(this))
            width += b->sizeHint().width();
    width += d->rightContainer->sizeHint().width();
    return qMax(width, 0);
}

// The constructor calls this once; after a language change it has to be called again for the
// tooltips to follow.
void WynTitleBar::retranslate()
{
    d->minimize->setToolTip(QCoreApplication::translate("Application", "Minimize"));
    d->maximize->setToolTip(QCoreApplication::translate("Application", "Maximize"));
    d->restore->setToolTip(QCoreApplication::translate("Application", "Restore"));
    d->close->setToolTip(QCoreApplication::translate("Application", "Close"));
}

// Returning false lets the watched widgets handle their events as usual.
bool WynTitleBar::eventFilter(QObject* watched, QEvent* event)
{
    if ((watched == d->leftContainer || watched == d->rightContainer) && event->type() == QEvent::Resize)
        d->centreTitle();
    else if (watched == d->window && event->type() == QEvent::WindowStateChange)
        d->updateButtons();
    return false;
}

// Any automatic background fill is painted by Qt before this handler runs.
void WynTitleBar::paintEvent(QPaintEvent*)
{
}

// The constructor's centring ran before any layout had placed the icon, so its x is read again
// here.
void WynTitleBar::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    d->centreTitle();
}
