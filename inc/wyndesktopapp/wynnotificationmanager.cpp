/*
 * Builds each toast as a record holding a window, two labels and a timer, and takes it by id
 * through creation, showing, hiding and removal. The window's own signals carry it along: showed
 * starts the timer, a timeout or a click begins the fade-out, and hided queues the removal, which
 * closes the window. Callbacks hold the id and look the record up afresh, so show, hide and remove
 * ignore one that has gone. The list of records is the shared state, and a new toast is placed by
 * reading the others in it.
 */
#include "wynnotificationmanager.h"

#include "animators/wynstylelookup.h"
#include "style/wynstyle.h"
#include "widgets/wynbutton.h"
#include "widgets/wynwindow.h"
#include "wynlogger.h"
#include "wynui.h"

#include <QApplication>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QTimer>

#include <vector>

namespace {

// Ids are never reused in a run, whichever manager made the toast.
int s_nextId = 0;

// A function-local static is built on first use, so the order in which other globals are set up
// does not matter.
std::function<int()>& durationProvider()
{
    static std::function<int()> provider;
    return provider;
}

const WynStyle& theme()
{
    return WynStyleLookup::theme();
}

} // namespace

// One toast. The window deletes itself when closed, taking its labels with it, so the record holds
// guarded pointers that then read null.
struct WynNotificationManager::Notification {
    int id = -1;
    QPointer<WynWindow> window;
    QPointer<QLabel> titleLabel;
    QPointer<QLabel> messageLabel;
    // Held by value, so it dies with the record; the record must not be freed while this timer's
    // timeout is still being handled.
    QTimer timer;
    // Screen position of the left press, compared with the release to tell a click from a drag.
    QPoint pressPos;
    bool pressed = false;
    std::function<void()> clickHandler;
    // Where the window rests once shown. Stacking counts this rather than the sliding position, so
    // toasts shown in quick succession do not overlap.
    QRect target;
};

class WynNotificationManager::Private {
public:
    explicit Private(WynNotificationManager* q)
        : q(q)
    {
    }

    int createNotification(const QString& title, const QString& message, int seconds);
    void show(int id);
    void hide(int id);
    void remove(int id);
    Notification* find(int id) const;
    Notification* find(const QWidget* window) const;

    WynNotificationManager* q;
    // Oldest first, as ids rise and new records go to the end. Each record has its own allocation,
    // so a Notification pointer survives growth of the vector, but not the removal of its record.
    std::vector<std::unique_ptr<Notification>> notifications;
};

WynNotificationManager::Notification* WynNotificationManager::Private::find(int id) const
{
    for (const auto& n : notifications)
        if (n->id == id)
            return n.get();
    return nullptr;
}

// Pass a live window: null would match a record whose window has already been deleted.
WynNotificationManager::Notification* WynNotificationManager::Private::find(const QWidget* window) const
{
    for (const auto& n : notifications)
        if (n->window == window)
            return n.get();
    return nullptr;
}

// Leaves the toast listed but hidden, with its timer set and not yet running; show() does the
// rest.
int WynNotificationManager::Private::createNotification(const QString& title, const QString& message, int seconds)
{
    const WynStyle& style = theme();
    const int id = s_nextId++;
    auto n = std::make_unique<Notification>();
    n->id = id;

    auto* window = new WynWindow(0, nullptr, WynWindow::Default);
    window->setStaysOnTop(true);
    // The close() calls in remove() and the destructor rely on this to free the window.
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setBorderWidth(style.metric(32));
    window->setFocusPolicy(Qt::NoFocus);
    window->setObjectName(QStringLiteral("NotificationWindow_%1").arg(id));
    // A toast turns up while the user is busy elsewhere, so it must not take the keyboard from the
    // active window.
    window->setShowWithoutActivating(true);
    window->setTaskbarButtonVisible(false);
    window->installEventFilter(q);
    n->window = window;

    QWidget* central = window->centralWidget();
    const QColor textColor = style.textColor();
    auto* titleLabel = new QLabel(title, central);
    titleLabel->setObjectName(QStringLiteral("TitleLabel"));
    titleLabel->setWordWrap(true);
    titleLabel->setFont(style.font(WynStyle::Regular, 8, false));
    WynWidget::setPaletteColor(titleLabel, QPalette::WindowText, textColor);
    n->titleLabel = titleLabel;

    auto* messageLabel = new QLabel(message, central);
    messageLabel->setObjectName(QStringLiteral("MessageLabel"));
    messageLabel->setWordWrap(true);
    messageLabel->setFont(style.font(WynStyle::Regular, 9, false));
    WynWidget::setPaletteColor(messageLabel, QPalette::WindowText, textColor);
    n->messageLabel = messageLabel;

    const int duration = seconds > 0 ? seconds * 1000 : WynNotificationManager::systemMessageDuration();
    // The same metric is the length of the slide-in in show(). With seconds = 3 the interval is
    // 3000 ms plus that metric; with 0 or less, the system duration plus it.
    const int interval = style.metric(29) + duration;
    n->timer.setSingleShot(true);
    n->timer.setInterval(interval);

    WynButton* closeButton = style.createButton(5, QStringLiteral(":/wynui/subcontrols/close-10.svg"), nullptr);
    closeButton->setObjectName(QStringLiteral("CloseButton"));
    closeButton->setIconColorized(true);

    auto* layout = new QGridLayout(central);
    layout->setContentsMargins(style.margins(7));
    layout->setHorizontalSpacing(style.metric(33));
    layout->setVerticalSpacing(style.metric(34));
    layout->addWidget(titleLabel, 0, 0);
    layout->addWidget(closeButton, 0, 1);
    layout->addWidget(messageLabel, 1, 0, 1, 2);
    layout->setColumnStretch(1, 1);

    // The handlers capture the id, not the record, which may be gone when they run. With the
    // manager as context object, they are disconnected when it is destroyed.
    QObject::connect(closeButton, &WynButton::clicked, q, [this, id] { hide(id); });
    QObject::connect(messageLabel, &QLabel::linkActivated, q, [this, id](const QString& link) {
        qCDebug(lcNotifications) << "Notification id:" << id << "Link activated:" << link
                                 << "Emit linkActivated() and hide notification";
        // Without the UI services the link is not opened, but the toast still goes.
        if (WynUi* ui = WynUi::instance())
            ui->openLink(link);
        hide(id);
    });
    QObject::connect(window, &WynWidget::showed, q, [this, id] {
        Notification* shown = find(id);
        if (!shown)
            return;
        qCDebug(lcNotifications) << "Notification id:" << id << "Timer start:" << shown->timer.interval();
        shown->timer.start();
    });
    QObject::connect(&n->timer, &QTimer::timeout, q, [this, id] {
        qCDebug(lcNotifications) << "Notification id:" << id << "Timeout";
        hide(id);
    });
    // Queued: the hide may come from inside the record's own timer or animation.
    QObject::connect(window, &WynWidget::hided, q, [this, id] {
        qCDebug(lcNotifications) << "Notification id:" << id << "Window hided, remove notification";
        remove(id);
    }, Qt::QueuedConnection);

    // Moving the pointer leaves the record at its address, so the timer connected above is still
    // the same object.
    notifications.push_back(std::move(n));
    qCDebug(lcNotifications) << "Notification created. Id:" << id;
    return id;
}

// Does nothing for an unknown id, a toast already visible or a system without a primary screen.
void WynNotificationManager::Private::show(int id)
{
    Notification* n = find(id);
    if (!n || !n->window || n->window->isVisible())
        return;
    qCDebug(lcNotifications) << "Notification id:" << id << "Show";
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    // Ends as the highest top among the visible toasts. With an area bottom of 1039, a bottom gap
    // of 10 and a height of 80, the first toast covers 950 to 1029 and the next one ends at 940.
    // Toasts in place are not moved, so a hole below a visible one stays empty.
    int edge = area.bottom();
    for (const auto& other : notifications) {
        if (other.get() == n || !other->window || !other->window->isVisible())
            continue;
        edge = qMin(edge, qMin(other->window->y(), other->target.top()));
    }

    const WynStyle& style = theme();
    WynWindow* window = n->window;
    window->setMinimumWidth(style.metric(31));
    const QSize size = WynWindow::preferredSize(window);
    const QMargins gap = style.margins(6);
    QRect target(QPoint(0, 0), size);
    target.moveRight(area.right() - gap.right());
    target.moveBottom(edge - gap.bottom());
    // Stored before the animation starts, so a toast shown right after this one already stacks on
    // the final place.
    n->target = target;

    const int duration = style.metric(29);
    // Starts 100 pixels below its place; slide and fade share one duration, so they end together.
    window->setGeometry(target.translated(0, 100));
    window->setVisibleAnimated(true, true, duration, false);
    window->animateGeometry(target, true, duration, false);
}

// Only starts the fade-out. The record stays listed, and takes up its place while the window is
// visible, until the hided signal leads to remove().
void WynNotificationManager::Private::hide(int id)
{
    Notification* n = find(id);
    if (!n || !n->window || !n->window->isVisible())
        return;
    qCDebug(lcNotifications) << "Notification id:" << id << "hide";
    // A timeout during the fade-out would only start it again.
    n->timer.stop();
    n->window->setVisibleAnimated(false, true, theme().metric(30), false);
}

void WynNotificationManager::Private::remove(int id)
{
    for (auto it = notifications.begin(); it != notifications.end(); ++it) {
        if ((*it)->id != id)
            continue;
        // Taken off the list before the window closes, so whatever close() sets off no longer
        // finds the record.
        std::unique_ptr<Notification> n = std::move(*it);
        notifications.erase(it);
        // Nothing refers to the window any more: close it, which deletes it.
        if (n->window)
            n->window->close();
        // The erase has invalidated the iterator, and ids are unique, so the search must end here.
        return;
    }
}

WynNotificationManager::WynNotificationManager(QObject* parent)
    : QObject(parent)
    , d(new Private(this))
{
    qCDebug(lcNotifications) << "Instance created";
}

// Closes without a fade, newest first. The event filter still runs during close(), but each record
// has left the list by then.
WynNotificationManager::~WynNotificationManager()
{
    while (!d->notifications.empty()) {
        std::unique_ptr<Notification> n = std::move(d->notifications.back());
        d->notifications.pop_back();
        if (n->window)
            n->window->close();
    }
}

int WynNotificationManager::showNotification(const QString& title, const QString& message, int seconds)
{
    const int id = d->createNotification(title, message, seconds);
    d->show(id);
    return id;
}

void WynNotificationManager::setClickHandler(int id, std::function<void()> handler)
{
    // Replaces an earlier handler; an empty one makes clicks do nothing again.
    if (Notification* n = d->find(id))
        n->clickHandler = std::move(handler);
}

int WynNotificationManager::systemMessageDuration()
{
    if (const auto& provider = durationProvider())
        return provider();
    // The accessibility duration is a Windows setting; this system keeps no equivalent.
    return 5000;
}

void WynNotificationManager::setSystemMessageDurationProvider(std::function<int()> provider)
{
    durationProvider() = std::move(provider);
}

WynNotificationManager* WynNotificationManager::instance()
{
    WynUi* ui = WynUi::instance();
    return ui ? ui->notificationManager() : nullptr;
}

bool WynNotificationManager::eventFilter(QObject* watched, QEvent* event)
{
    auto* window = qobject_cast<WynWindow*>(watched);
    if (!window)
        return false;
    Notification* n = d->find(window);
    if (!n)
        return false;
    switch (event->type()) {
    case QEvent::Enter:
        n->timer.stop();
        break;
    case QEvent::Leave:
        n->timer.start();
        // Runs the whole interval anew, not the part that was left when the mouse came in.
        break;
    case QEvent::MouseButtonPress: {
        const auto* e = static_cast<QMouseEvent*>(event);
        // Counts only when no other button is held down.
        if (e->button() == Qt::LeftButton && e->buttons() == Qt::LeftButton) {
            n->pressPos = e->globalPos();
            n->pressed = true;
        }
        break;
    }
    case QEvent::MouseButtonRelease: {
        const auto* e = static_cast<QMouseEvent*>(event);
        if (e->button() != Qt::LeftButton || !n->pressed)
            break;
        n->pressed = false;
        // With a drag distance of 10, a move of 3 across and 4 down sums to 7 and is a click; 6
        // and 4 make 10 and are not. Without a handler a click leaves the toast open.
        if ((e->globalPos() - n->pressPos).manhattanLength() < QApplication::startDragDistance() && n->clickHandler) {
            // Copied because the handler may run an event loop in which the record is removed; n
            // is not used after it.
            const int id = n->id;
            // The handler may show other toasts, which can move the list.
            const std::function<void()> handler = n->clickHandler;
            handler();
            d->hide(id);
        }
        break;
    }
    default:
        break;
    }
    return false;
}
