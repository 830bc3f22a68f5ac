/*
 * Lays out menu buttons, plain buttons and other widgets in a row and moves an open menu along
 * with the cursor. A child watcher reports the entry the cursor enters; that entry is stored and a
 * single-shot timer started, and when it fires, switchMenus closes the open menu and opens the one
 * under the cursor. Clicks are left to the buttons themselves.
 */
#include "wynmenubar.h"

#include "animators/wynstylelookup.h"
#include "eventfilters/wynchildwatcher.h"
#include "widgets/wynpopupmenu.h"
#include "widgets/wynpopupmenubutton.h"

#include <QBoxLayout>
#include <QCursor>
#include <QPointer>
#include <QTimer>

namespace {

constexpr int MenuBarButtonType = 8;
constexpr int HoverDelayRole = 11;

} // namespace

class WynMenuBar::Private {
public:
    explicit Private(WynMenuBar* owner)
        : owner(owner)
        , layout(new QHBoxLayout(owner))
        , watcher(new WynChildWatcher(WynChildWatcher::WatchEnter, owner, owner))
    {
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        switchTimer.setInterval(WynStyleLookup::metric(HoverDelayRole));
        switchTimer.setSingleShot(true);
    }

    void switchMenus();

    WynMenuBar* owner;
    QHBoxLayout* layout;
    WynChildWatcher* watcher;
    // Guarded, because the entry can be deleted while the delay is still running.
    QPointer<QWidget> hovered;
    QTimer switchTimer;
};

void WynMenuBar::Private::switchMenus()
{
    QWidget* entry = hovered;
    hovered = nullptr;
    // The cursor may have left the bar during the delay without entering another entry, so its
    // position is checked again.
    if (!entry || !WynWidget::globalRect(entry).contains(QCursor::pos()))
        return;
    // Switching only follows an open menu: with none open, resting on an entry opens nothing.
    bool closed = false;
    for (QObject* child : owner->children()) {
        auto* button = qobject_cast<WynPopupMenuButton*>(child);
        if (button && button != entry && button->isPopupVisible()) {
            button->closePopup();
            closed = true;
        }
    }
    // A plain button or other widget still closes the open menu but has none to show in its place.
    if (auto* button = qobject_cast<WynPopupMenuButton*>(entry); closed && button)
        button->showPopup();
}

WynMenuBar::WynMenuBar(QWidget* parent)
    : QWidget(parent)
    , d(std::make_unique<Private>(this))
{
    setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Fixed);
    connect(d->watcher, &WynChildWatcher::childWidgetEntered, this, [this](QWidget* entry) {
        d->hovered = entry;
        // Starting a running timer restarts it, so sweeping across several entries only switches
        // to the one where the cursor rests.
        d->switchTimer.start();
    });
    connect(&d->switchTimer, &QTimer::timeout, this, [this] { d->switchMenus(); });
}

WynMenuBar::~WynMenuBar() = default;

WynPopupMenuButton* WynMenuBar::addMenu()
{
    auto* button = new WynPopupMenuButton(MenuBarButtonType, WynPopupMenuButton::OpenOnClick, Qt::BottomEdge,
                                          Qt::AlignLeft);
    button->setPopupOffset(0, 0);
    // The layout makes the bar the button's parent, which is how switchMenus finds it among the
    // children.
    d->layout->addWidget(button);
    return button;
}

WynButton* WynMenuBar::addButton()
{
    WynButton* button = WynStyleLookup::theme().createButton(MenuBarButtonType);
    d->layout->addWidget(button);
    return button;
}

QWidget* WynMenuBar::addWidget(QWidget* widget)
{
    d->layout->addWidget(widget);
    return widget;
}

void WynMenuBar::addStretch(int stretch)
{
    d->layout->addStretch(stretch);
}
