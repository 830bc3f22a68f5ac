/*
 * Turns mouse, focus and enable events into one widget state and paints that state from cached
 * pixmaps. event() keeps the armed and pressed flags; updateState() derives the state from them,
 * the cursor, focus and blocking, hands it to the animator and emits the change signals. The
 * animator's repaint requests lead to paintButton(), which lays a pressed or partly opaque hover
 * pixmap over the resting one. Changes of look, size or pixel ratio only mark the cache stale; the
 * next paint rebuilds it.
 */
#include "wynbutton.h"

#include "animators/wynwidgetstateanimator.h"

#include <QCursor>
#include <QMouseEvent>
#include <QPainter>
#include <QRegion>
#include <QTimer>

using namespace WynPainting;

namespace {

// Calls back on the watched object's focus changes; dies with it.
template<typename Callback>
class FocusProxyFilter : public QObject {
public:
    FocusProxyFilter(QObject* watched, Callback callback)
        : QObject(watched)
        , m_watched(watched)
        , m_callback(std::move(callback))
    {
        watched->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (object == m_watched && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
            m_callback();
        // False lets the event go on to the watched object, which still has to handle its own
        // focus change.
        return false;
    }

private:
    QObject* m_watched;
    Callback m_callback;
};

// Deduces the callback's type, which a caller passing a lambda cannot name.
template<typename Callback>
void installFocusProxyFilter(QObject* watched, Callback callback)
{
    new FocusProxyFilter<Callback>(watched, std::move(callback));
}

enum PixmapIndex { PixNormal, PixHover, PixPressed, PixChecked, PixCheckedHover, PixCheckedPressed, PixCount };

} // namespace

class WynButton::Private {
public:
    explicit Private(WynButton* owner)
        : owner(owner)
        , animator(new WynWidgetStateAnimator(owner))
    {
    }

    bool isUnderMouse(bool requireAttribute) const;
    void updateState();
    void ensureStatePixmaps();
    void invalidateCache() { cacheValid = false; }
    bool checkedNow() const { return checkable && checked; }

    WynButton* owner;
    QSize sizeHint = QSize(-1, -1);
    QSize minimumSizeHint = QSize(-1, -1);
    qreal cacheRatio = 1.0;
    bool cacheValid = false;
    QPixmap pixmaps[PixCount];
    bool checkable = false;
    bool keepChecked = false;
    bool checked = false;
    // Set by a valid left press and held until the release, even while the cursor is outside.
    // pressed may drop and return during that drag, but is true only while armed is.
    bool armed = false;
    bool pressed = false;
    bool hovered = false;
    bool keepPressed = false;
    bool blocked = false;
    int focusIndication = 0;
    WidgetState state = Normal;
    // The state before the latest updateState() call, which need not have changed anything.
    WidgetState previousState = Normal;
    WynWidgetStateAnimator* animator;
};

bool WynButton::Private::isUnderMouse(bool requireAttribute) const
{
    // The attribute first: the cursor's position is a round trip to the display server.
    if (requireAttribute && !owner->testAttribute(Qt::WA_UnderMouse))
        return false;
    // With a mask set, only the masked shape counts, so a cursor over a cut-off corner is outside
    // although it lies within rect().
    const QRegion mask = owner->mask();
    const QRegion region = mask.isEmpty() ? QRegion(owner->rect()) : mask;
    return region.contains(owner->mapFromGlobal(QCursor::pos()));
}

// The first matching case wins: disabled, blocked, pressed, under the cursor, focused, resting. A
// blocked button thus shows its resting look even below the cursor, and a checked one that is
// pressed and hovered becomes CheckedPressed, not CheckedHover.
void WynButton::Private::updateState()
{
    previousState = state;
    const bool under = isUnderMouse(true);
    const bool c = checkedNow();
    if (!owner->isEnabled())
        state = c ? CheckedDisabled : Disabled;
    else if (blocked)
        state = c ? Checked : Normal;
    else if ((under || keepPressed) && pressed)
        state = c ? CheckedPressed : Pressed;
    else if (under)
        state = c ? CheckedHover : Hover;
    else if (focusIndication == 1 && owner->hasFocus())
        state = c ? CheckedHover : Hover;
    else
        state = c ? Checked : Normal;

    animator->setState(state);
    if (state != previousState)
        emit owner->stateChanged(state, previousState);
    // Follows the cursor rather than the state, so hovered and leaved can also be emitted while
    // the button is disabled or blocked.
    if (under != hovered) {
        hovered = under;
        if (under)
            emit owner->hovered();
        else
            emit owner->leaved();
    }
}

void WynButton::Private::ensureStatePixmaps()
{
    // A hidden widget gets its resize event only when shown; the painter must follow it already.
    owner->setSize(owner->size());
    // The pixmaps are made for one device pixel ratio; moving the window to a screen with another
    // ratio forces a rebuild here, at the next paint.
    const qreal ratio = owner->devicePixelRatioF();
    if (!qFuzzyCompare(ratio, cacheRatio))
        cacheValid = false;
    if (cacheValid)
        return;
    static const struct {
        PixmapIndex index;
        WidgetState state;
        bool checkedOnly;
    } looks[] = {
        {PixNormal, Normal, false},          {PixHover, Hover, false},
        {PixPressed, Pressed, false},        {PixChecked, Checked, true},
        {PixCheckedHover, CheckedHover, true}, {PixCheckedPressed, CheckedPressed, true},
    };
    const QSize size = owner->size();
    for (const auto& look : looks) {
        // A button that is not checkable never draws the checked looks, so their slots stay null.
        // setCheckable() invalidates the cache, which fills them once they are needed.
        if (look.checkedOnly && !checkable) {
            pixmaps[look.index] = QPixmap();
            continue;
        }
        QPixmap pixmap = createPixmap(size, ratio);
        QPainter painter(&pixmap);
        owner->paintFrame(&painter, look.state);
        // Painting has to end before the assignment below, as QPixmap makes a deep copy of a
        // pixmap that is still being painted on.
        painter.end();
        pixmaps[look.index] = pixmap;
    }
    cacheRatio = ratio;
    cacheValid = true;
}

WynButton::WynButton(QWidget* parent)
    : WynWidget(parent)
    , WynButtonPainter(this)
    , d(std::make_unique<Private>(this))
{
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::NoFocus);
    connect(d->animator, &WynWidgetStateAnimator::repaintRequest, this, qOverload<>(&QWidget::update));
}

// Defined here, where Private is a complete type; unique_ptr cannot delete it from the header.
WynButton::~WynButton() = default;

void WynButton::setCheckable(bool checkable)
{
    if (d->checkable == checkable)
        return;
    d->checkable = checkable;
    // Drops the check mark without emitting toggled, so a button made checkable again starts
    // unchecked.
    if (!checkable)
        d->checked = false;
    d->invalidateCache();
    d->updateState();
    update();
}

bool WynButton::isCheckable() const
{
    return d->checkable;
}

bool WynButton::isChecked() const
{
    return d->checkedNow();
}

void WynButton::setChecked(bool checked)
{
    if (!d->checkable || d->checked == checked)
        return;
    d->checked = checked;
    d->updateState();
    update();
}

void WynButton::setCheckedAndNotify(bool checked)
{
    if (!d->checkable || d->checked == checked)
        return;
    setChecked(checked);
    if (signalsBlocked())
        return;
    // The timer is bound to this button and is dropped if the button is destroyed first. The value
    // is read at delivery, so the slot gets the check state of that moment.
    QTimer::singleShot(0, this, [this] { emit toggled(isChecked()); });
}

void WynButton::toggle()
{
    setCheckedAndNotify(!isChecked());
}

void WynButton::setKeepChecked(bool keep)
{
    d->keepChecked = keep;
}

bool WynButton::keepChecked() const
{
    return d->keepChecked;
}

void WynButton::setKeepPressed(bool keep)
{
    d->keepPressed = keep;
}

bool WynButton::keepPressed() const
{
    return d->keepPressed;
}

void WynButton::setFocusIndication(int mode)
{
    if (d->focusIndication == mode)
        return;
    d->focusIndication = mode;
    d->updateState();
    // With a focus proxy the button gets no focus events itself, while hasFocus() does look
    // through the proxy; the filter supplies the missing trigger. Only the proxy present at this
    // call is watched, so set it beforehand.
    if (QWidget* proxy = focusProxy()) {
        // The filter belongs to the proxy and can outlive the button, hence the guarded pointer.
        QPointer<WynButton> self(this);
        installFocusProxyFilter(proxy, [self] {
            if (self)
                self->d->updateState();
        });
    }
}

int WynButton::focusIndication() const
{
    return d->focusIndication;
}

bool WynButton::isPressed() const
{
    return d->pressed;
}

bool WynButton::isHovered() const
{
    return d->hovered;
}

WynPainting::WidgetState WynButton::state() const
{
    return d->state;
}

double WynButton::disableOpacity() const
{
    return d->animator->disableOpacity();
}

double WynButton::hoverOpacity() const
{
    return d->animator->hoverOpacity();
}

void WynButton::setDisableAnimation(const WynAnimationParams& params)
{
    d->animator->setDisableAnimation(params);
}

void WynButton::setHoverAnimation(const WynAnimationParams& params)
{
    d->animator->setHoverAnimation(params);
}

void WynButton::setPressAnimation(const WynAnimationParams& params)
{
    d->animator->setPressAnimation(params);
}

void WynButton::paintButton(QPainter* painter)
{
    if (!painter)
        return;
    d->ensureStatePixmaps();
    const bool c = d->checkedNow();
    painter->save();
    const qreal o = opacity();
    painter->setOpacity(o);
    bool overlay = true;
    // Without a hover overlay the base look takes the disable opacity, for enabled buttons too.
    // With opacity 0.8 and disable opacity 0.5 it is drawn at 0.4.
    if (!isEnabled() || qAbs(d->animator->hoverOpacity()) <= 1e-12) {
        painter->setOpacity(o * d->animator->disableOpacity());
        overlay = false;
    }
    painter->drawPixmap(0, 0, d->pixmaps[c ? PixChecked : PixNormal]);
    const QPixmap& pressed = d->pixmaps[c ? PixCheckedPressed : PixPressed];
    if (d->pressed) {
        painter->drawPixmap(0, 0, pressed);
    } else if (overlay) {
        // The overlay is blended over the full base look: opacity 0.8 and hover opacity 0.25 draw
        // it at 0.2 above a base drawn at 0.8.
        painter->setOpacity(o * d->animator->hoverOpacity());
        // A release fades out of the pressed look, not through the hover look.
        const bool fromPress = d->previousState == Pressed && d->state == Normal;
        painter->drawPixmap(0, 0, fromPress ? pressed : d->pixmaps[c ? PixCheckedHover : PixHover]);
    }
    painter->restore();
}

QPixmap WynButton::renderToPixmap()
{
    d->ensureStatePixmaps();
    QPixmap pixmap = createPixmap(size(), devicePixelRatioF());
    QPainter painter(&pixmap);
    paintButton(&painter);
    return pixmap;
}

QSize WynButton::sizeHint() const
{
    // An invalid size means not yet computed; sizeHintChanged() puts it back to that.
    if (!d->sizeHint.isValid())
        d->sizeHint = WynButtonPainter::frameSize();
    return d->sizeHint;
}

QSize WynButton::minimumSizeHint() const
{
    if (!d->minimumSizeHint.isValid())
        d->minimumSizeHint = WynButtonPainter::minimumFrameSize();
    return d->minimumSizeHint;
}

bool WynButton::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        const auto* me = static_cast<QMouseEvent*>(event);
        // Both button() and buttons() must be the left one, so a second button cancels the click:
        // with left held, pressing right clears armed, and the later left release does nothing. A
        // double click runs through here as well and arms the button for a second click.
        d->armed = isEnabled() && !(d->checkable && d->checked && d->keepChecked) && me->button() == Qt::LeftButton
            && me->buttons() == Qt::LeftButton;
        if (d->pressed != d->armed) {
            d->pressed = d->armed;
            d->updateState();
        }
        if (isEnabled() || event->type() == QEvent::MouseButtonDblClick) {
            event->accept();
            return true;
        }
        break;
    }
    case QEvent::MouseButtonRelease: {
        d->pressed = false;
        // The cursor position alone decides here, without the under-mouse attribute. A release
        // outside never clicks, even with keepPressed.
        const bool under = d->isUnderMouse(false);
        if (d->armed) {
            if (!under) {
                d->updateState();
            } else if (d->checkable) {
                // Reaches updateState() through setChecked(), since the check state does change
                // here; the other branches call it directly.
                setCheckedAndNotify(!d->checked);
            } else {
                d->updateState();
                QTimer::singleShot(0, this, [this] { emit clicked(); });
            }
        }
        d->armed = false;
        event->accept();
        return true;
    }
    case QEvent::MouseMove:
        // Dragging out lifts the pressed look and dragging back restores it, while armed stays
        // set. With keepPressed this is skipped and the press holds until the release.
        if (isEnabled() && d->armed && !d->keepPressed) {
            const bool pressed = d->isUnderMouse(true);
            if (pressed != d->pressed) {
                d->pressed = pressed;
                d->updateState();
            }
            event->accept();
            return true;
        }
        break;
    case QEvent::Polish:
        d->invalidateCache();
        break;
    case QEvent::FontChange:
        // Qualified on purpose: plain setFont is the widget's, as the header brings that one into
        // scope, and would not reach the painter.
        WynButtonPainter::setFont(QWidget::font());
        setSecondaryFont(QWidget::font());
        break;
    case QEvent::WindowBlocked:
        if (!d->blocked) {
            d->blocked = true;
            d->updateState();
        }
        break;
    case QEvent::WindowUnblocked:
        if (d->blocked) {
            d->blocked = false;
            d->updateState();
        }
        break;
    case QEvent::FocusIn:
    case QEvent::FocusOut:
    // Moving or resizing the button can put it under a resting cursor or take it away, so the
    // state is derived again without a mouse event.
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::EnabledChange:
        d->updateState();
        break;
    default:
        break;
    }
    return WynWidget::event(event);
}

void WynButton::mousePressEvent(QMouseEvent* event)
{
    event->accept();
}

void WynButton::mouseMoveEvent(QMouseEvent* event)
{
    // A move without a press is ignored, which lets Qt offer it to the parent widget.
    if (d->pressed)
        event->accept();
    else
        event->ignore();
}

void WynButton::enterEvent(QEvent* event)
{
    WynWidget::enterEvent(event);
    d->updateState();
}

void WynButton::leaveEvent(QEvent* event)
{
    WynWidget::leaveEvent(event);
    d->updateState();
}

void WynButton::paintEvent(QPaintEvent*)
{
    d->ensureStatePixmaps();
    QPainter painter(this);
    paintButton(&painter);
}

void WynButton::resizeEvent(QResizeEvent* event)
{
    WynWidget::resizeEvent(event);
    setSize(event->size());
}

void WynButton::sizeHintChanged()
{
    d->sizeHint = QSize(-1, -1);
    d->minimumSizeHint = QSize(-1, -1);
    // Makes the layout ask for the hints again; clearing them alone would leave the old geometry
    // in place.
    updateGeometry();
}

void WynButton::geometryChanged()
{
    d->invalidateCache();
    update();
}

void WynButton::appearanceChanged()
{
    d->invalidateCache();
    update();
}
