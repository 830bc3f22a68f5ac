/*
 * Handles all input that reaches an open popup, including presses outside it, and decides whether
 * to forward it, ignore it or close popups. Presses and releases are matched against the widget
 * under the cursor. Moves, enters, shows and hides merely start a zero-interval timer, whose
 * handler compares the widget now under the cursor with the tracked one and sends the leave and
 * enter events. Both paths rely on QApplication's active popup and on guarded pointers, since
 * widgets may vanish in between.
 */
#include "wynpopup.h"

#include "platform/linux/dwmadapter.h"

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <QVector>

namespace {

// Bounds the closing loop: a popup that refuses to close would stay the active one and be returned
// again without end.
constexpr int MaxPopupsClosed = 1024;

bool isPopupWindow(const QWidget* window)
{
    // Qt::Popup includes the Qt::Window bit, so all its bits must match; testing for a nonzero
    // result would also accept ordinary windows.
    return (window->windowFlags() & Qt::Popup) == Qt::Popup;
}

// The grab keeps Qt from telling widgets outside the popup that the cursor came or went.
void sendLeave(QWidget* widget)
{
    if (!widget->testAttribute(Qt::WA_UnderMouse))
        return;
    QWidget* popup = QApplication::activePopupWidget();
    // Qt updates this flag itself only when no popup is active or the widget is in the active one;
    // in the other cases it is set here, before the event goes out.
    if (popup && widget->window() != popup)
        widget->setAttribute(Qt::WA_UnderMouse, false);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(widget, &leave);
}

void sendEnter(QWidget* widget)
{
    if (widget->testAttribute(Qt::WA_UnderMouse))
        return;
    QWidget* popup = QApplication::activePopupWidget();
    if (popup && widget->window() != popup)
        widget->setAttribute(Qt::WA_UnderMouse, true);
    const QPoint global = QCursor::pos();
    QEnterEvent enter(widget->mapFromGlobal(global), widget->window()->mapFromGlobal(global), global);
    QCoreApplication::sendEvent(widget, &enter);
}

} // namespace

class WynPopup::Private {
public:
    explicit Private(WynPopup* owner)
        : owner(owner)
    {
        // Zero interval and single shot: a burst of mouse moves ends in one check, made once
        // control is back in the event loop.
        trackingTimer.setInterval(0);
        trackingTimer.setSingleShot(true);
    }

    bool passesThrough(const QWidget* widget) const
    {
        // Only the exact widget matches, not its children. Entries whose widget was deleted are
        // null and skipped.
        for (const QPointer<QObject>& p : passThrough)
            if (p && p == widget)
                return true;
        return false;
    }
    // The same press or release, in the coordinates of the widget that gets it.
    void forward(QWidget* target, const QMouseEvent* event) const
    {
        QMouseEvent copy(event->type(), target->mapFromGlobal(event->globalPos()), event->windowPos(),
                         event->screenPos(), event->button(), event->buttons(), event->modifiers(), event->source());
        QCoreApplication::sendEvent(target, &copy);
    }
    void trackHover();

    WynPopup* owner;
    QPointer<QWidget> tracked;
    QTimer trackingTimer;
    QVector<QPointer<QObject>> passThrough;
    int escapeMode = CloseOnEscape;
};

void WynPopup::Private::trackHover()
{
    QWidget* under = QApplication::widgetAt(QCursor::pos());
    if (under == tracked)
        return;
    if (tracked)
        sendLeave(tracked);
    tracked = nullptr;
    // Inside the popup's own window Qt delivers enter and leave itself, so only widgets elsewhere
    // are tracked.
    if (under && under->window() && under->window() != owner->window()) {
        sendEnter(under);
        tracked = under;
    }
}

WynPopup::WynPopup(int flags, QWidget* parent)
    : WynWindow(flags, parent, Custom_D2D_Compatible)
    , d(std::make_unique<Private>(this))
{
    // Without tracking, moves would arrive only while a button is held, and hover could not follow
    // the cursor.
    setMouseTracking(true);
    setWindowFlags(Qt::Popup | Qt::NoDropShadowWindowHint);
    // A native child window that was never hidden on purpose is marked shown when its parent
    // shows, and would then never be shown for real.
    hide();
    connect(&d->trackingTimer, &QTimer::timeout, this, [this] { d->trackHover(); });
}

WynPopup::~WynPopup() = default;

void WynPopup::addPassThroughWidget(QObject* widget)
{
    d->passThrough.append(QPointer<QObject>(widget));
}

void WynPopup::setEscapeMode(int mode)
{
    // Any value besides the two closing modes acts like IgnoreEscape, since keyPressEvent tests
    // only for those two.
    d->escapeMode = mode;
}

int WynPopup::escapeMode() const
{
    return d->escapeMode;
}

void WynPopup::closeAllPopups()
{
    for (int i = 0; i < MaxPopupsClosed; ++i) {
        QWidget* popup = QApplication::activePopupWidget();
        if (!popup)
            break;
        popup->close();
    }
}

void WynPopup::mousePressEvent(QMouseEvent* event)
{
    // Qt's own close-on-outside-press must not run: the popup decides.
    QWidget* target = QApplication::widgetAt(event->globalPos());
    // No widget of this application is under the press, so it counts as a click outside.
    if (!target) {
        closeAllPopups();
        return;
    }
    // Tested before the popup check below, so a pass-through widget that itself sits in another
    // popup still receives its press.
    if (d->passesThrough(target)) {
        d->forward(target, event);
        return;
    }
    QWidget* window = target->window();
    if (!window || isPopupWindow(window))
        return;
    auto* wyn = qobject_cast<WynWindow*>(window);
    DwmAdapter* adapter = wyn ? wyn->dwmAdapter() : nullptr;
    if (!adapter) {
        closeAllPopups();
        return;
    }
    // The hit test gets device pixels: at a ratio of 1.5, the point (100, 40) is passed as (150,
    // 60).
    const qreal ratio = window->devicePixelRatioF();
    const QPoint global = event->globalPos();
    if (adapter->hitTest(qRound(global.x() * ratio), qRound(global.y() * ratio)) == DwmAdapter::HTCLIENT)
        closeAllPopups();
    else
        // The window manager gets the press on the frame first; close once it is through.
        QTimer::singleShot(0, [] { closeAllPopups(); });
}

void WynPopup::mouseReleaseEvent(QMouseEvent* event)
{
    // A release elsewhere is dropped, and it never closes anything; closing is decided on the
    // press.
    QWidget* target = QApplication::widgetAt(event->globalPos());
    if (target && d->passesThrough(target))
        d->forward(target, event);
}

void WynPopup::mouseMoveEvent(QMouseEvent* event)
{
    WynWindow::mouseMoveEvent(event);
    d->trackingTimer.start();
}

void WynPopup::keyPressEvent(QKeyEvent* event)
{
    if (!event->matches(QKeySequence::Cancel))
        return;
    if (d->escapeMode == CloseAllOnEscape)
        closeAllPopups();
    else if (d->escapeMode == CloseOnEscape)
        close();
    // Accepted even when Escape is ignored, so the key does not travel on to a parent widget.
    event->accept();
}

void WynPopup::enterEvent(QEvent* event)
{
    WynWindow::enterEvent(event);
    d->trackingTimer.start();
}

void WynPopup::showEvent(QShowEvent* event)
{
    WynWindow::showEvent(event);
    // Showing or hiding changes what lies under a resting cursor without any mouse move, so both
    // trigger a check.
    d->trackingTimer.start();
}

void WynPopup::hideEvent(QHideEvent* event)
{
    WynWindow::hideEvent(event);
    d->trackingTimer.start();
}
