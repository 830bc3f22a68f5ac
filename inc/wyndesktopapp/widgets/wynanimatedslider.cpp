/*
 * Implements a slider whose knobs are child buttons that glide to their places, with an optional
 * pair of trim handles that mark a lower and an upper bound. The private part filters the mouse
 * events of the handles and turns them into slider positions, trim values and signals, while the
 * slider itself handles groove clicks, keys and painting. Both directions of the mapping between
 * pixels and values rest on the same travel range, so dragging, placing and drawing agree. A drag
 * lives in shared state set by the press and cleared by the release; meanwhile value changes leave
 * the placing to the drag code. The trim record is created on first use and then kept until the
 * slider is destroyed.
 */
#include "widgets/wynanimatedslider.h"

#include "animators/wynwidgetstateanimator.h"
#include "eventfilters/wyngeometrywatcher.h"
#include "style/wynstyle.h"

#include <QApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QPropertyAnimation>

#include <algorithm>

namespace {

// Style metric of the handles' move duration.
constexpr int MoveDurationMetric = 14;
// Milliseconds, used when there is no style instance to ask.
constexpr int FallbackMoveDuration = 150;
// Frameless tool windows on Linux: no decoration from the window manager, no taskbar entry.
constexpr Qt::WindowFlags FloatingFlags = Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus
    | Qt::NoDropShadowWindowHint;

// A floating handle keeps its shown or hidden state and stays above the slider's window.
void setFloating(QWidget* handle, bool floating)
{
    // Changing the window flags hides the widget, so its visibility is read first and restored
    // afterwards. The flags also change what pos() means, from parent coordinates to screen
    // coordinates or back, so the caller has to place the handle again.
    const bool visible = handle->isVisible();
    handle->setWindowFlags(floating ? FloatingFlags : Qt::WindowFlags());
    handle->setVisible(visible);
    if (floating)
        handle->raise();
}

} // namespace

// The button animates its own "pos" property, and the animation is its child and dies with it. The
// duration is read from the style once, here.
SliderButton::SliderButton(QWidget* parent)
    : WynButton(parent)
    , m_animation(new QPropertyAnimation(this, "pos", this))
{
    WynStyle* style = WynStyle::instance();
    m_moveDuration = style ? style->metric(MoveDurationMetric) : FallbackMoveDuration;
    // While trims are on, the handle is a window of its own; showing it must not take activation
    // away from the slider's window.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setKeepPressed(true);
    // A round knob in the palette's colours; the style or the owner may give another look.
    const QPalette pal = palette();
    const QColor face = pal.color(QPalette::Base);
    setBackgroundColors(WynPainting::StateColors(face, face.darker(105), face.darker(115)));
    const QColor accent = pal.color(QPalette::Highlight);
    setBorderColors(WynPainting::StateColors(accent, accent.lighter(115), accent.darker(115)));
    setBorderWidths(2, 2, 2, 2);
}

SliderButton::~SliderButton() = default;

void SliderButton::resizeEvent(QResizeEvent* event)
{
    // Half the shorter side keeps the knob round at whatever size it is given.
    setBorderRadius(std::min(width(), height()) / 2);
    WynButton::resizeEvent(event);
}

QPoint SliderButton::hotSpot() const
{
    // (-1, -1) means that no hot spot was set; the centre then stands in and follows the button's
    // size.
    return m_hotSpot == QPoint(-1, -1) ? rect().center() : m_hotSpot;
}

bool SliderButton::isAnimating() const
{
    return m_animation->state() == QAbstractAnimation::Running;
}

// Takes p in the parent's coordinates and puts the hot spot there, not the corner: with a hot spot
// of (9, 9), p = (100, 10) moves an unframed child to (91, 1). With wait, the call returns after
// the glide has finished.
void SliderButton::moveTo(const QPoint& p, bool animate, bool wait)
{
    // A glide still under way has to end first, or it would go on overwriting the position set
    // below.
    m_animation->stop();
    QPoint target = p;
    // A top-level window is positioned in screen coordinates, so the parent's point has to be
    // mapped first.
    if (isWindow() && parentWidget())
        target = parentWidget()->mapToGlobal(p);
    // pos() of a window is its frame's corner.
    target -= hotSpot() + (geometry().topLeft() - pos());
    // A hidden button, or a duration of zero or less, takes the direct move below.
    if (isVisible() && animate && m_moveDuration > 0) {
        if (target == pos())
            return;
        m_animation->setDuration(m_moveDuration);
        m_animation->setEasingCurve(QEasingCurve::OutCubic);
        m_animation->setStartValue(pos());
        m_animation->setEndValue(target);
        m_animation->start();
        if (wait) {
            // A nested loop keeps timers and painting running during the glide but holds back
            // mouse and key input until it ends. Other code can therefore run before moveTo()
            // returns.
            QEventLoop loop;
            connect(m_animation, &QAbstractAnimation::finished, &loop, &QEventLoop::quit);
            if (isAnimating())
                loop.exec(QEventLoop::ExcludeUserInputEvents);
        }
    } else if (pos() != target) {
        move(target);
    }
}

// State and drag logic behind the slider. It is installed as the event filter of each handle, so a
// drag is handled here before the button sees the event.
class WynAnimatedSlider::Private : public QObject {
public:
    // The record's existence and its enabled flag are separate: asking for a trim handle or
    // setting a range creates the record, yet the trims stay hidden and out of use until they are
    // enabled. Each trim's bound is kept as the value of its button.
    struct Trims {
        bool enabled = false;
        SliderButton* lower = nullptr;
        SliderButton* upper = nullptr;
        QColor colors[4];
        WynGeometryWatcher* watcher = nullptr;
    };

    explicit Private(WynAnimatedSlider* slider)
        : owner(slider)
    {
    }

    bool eventFilter(QObject* watched, QEvent* event) override;

    Trims* trimRecord();
    bool trimsOn() const { return trims && trims->enabled; }
    // Accepts null and a missing record, and then answers false.
    bool isTrim(const SliderButton* button) const
    {
        return trims && button && (button == trims->lower || button == trims->upper);
    }
    // Refuses a slider with an empty range, and a left press made while another mouse button is
    // held.
    bool acceptsPress(const QMouseEvent* event) const
    {
        return owner->isEnabled() && owner->minimum() != owner->maximum() && event->button() == Qt::LeftButton
            && event->buttons() == Qt::LeftButton;
    }
    SliderButton* makeHandle(const char* name);
    void placeHandle(bool animate);
    void placeTrims();
    // Each handle animated only when its move is already running.
    void placeAllFollowing();
    void placeAll();
    // A trim's new value: stored, the value handle and the trim follow, signals go out.
    void moveTrim(SliderButton* trim, int value, bool animateValueHandle);
    bool pressHandle(SliderButton* button, QMouseEvent* event);
    bool moveHandle(QMouseEvent* event);
    bool releaseHandle(SliderButton* button, QMouseEvent* event);
    QRect handleRect() const;
    // Where the value handle's hot spot may go along the slider: the contents less half a handle at
    // each end.
    QPair<int, int> travel() const;
    void setTrimHotSpot(SliderButton* trim, const QPoint& hotSpot);
    int trimX(const SliderButton* trim) const;

    WynAnimatedSlider* owner;
    WynWidgetStateAnimator* stateAnimator = nullptr;
    // Cached copy of the orientation, read by the geometry and painting code.
    bool horizontal = true;
    bool animated = true;
    bool hovered = false;
    // Owned copy of the last groove press. While it is set, the next mouse move may turn that
    // press into a drag of the value handle.
    QMouseEvent* keptPress = nullptr;
    QRect pressGeometry;
    int grooveThickness = 2;
    QColor grooveColors[2];
    GrooveClickBehavior grooveClickBehavior = AlwaysNotifyPressed;
    SliderButton* handle = nullptr;
    // Null when nothing is being dragged; sliderChange() and placeHandle() depend on that.
    QPointer<SliderButton> draggedHandle;
    // The handle released last. With trims on, the left and right keys move it if it is a trim.
    QPointer<SliderButton> lastHandle;
    QPoint dragAnchor = QPoint(-1, -1);
    // Distance from the cursor to the hot spot at the press, so that grabbing a knob off centre
    // does not make it jump. With the hot spot at (9, 9) and a press at (4, 6) it is (5, 3), and a
    // cursor at (50, 20) then counts as (55, 23).
    QPoint dragOffset = QPoint(-1, -1);
    Trims* trims = nullptr;
};

SliderButton* WynAnimatedSlider::Private::makeHandle(const char* name)
{
    auto* button = new SliderButton(owner);
    button->setObjectName(QString::fromLatin1(name));
    button->setFocusProxy(owner);
    button->installEventFilter(this);
    // The groove's colours change at the handles, so each move of a handle needs a repaint of the
    // slider.
    QObject::connect(button, &WynWidget::moved, owner, QOverload<>::of(&QWidget::update));
    return button;
}

WynAnimatedSlider::Private::Trims* WynAnimatedSlider::Private::trimRecord()
{
    if (trims)
        return trims;
    trims = new Trims;
    trims->lower = makeHandle("LeftTrimHandle");
    trims->upper = makeHandle("RightTrimHandle");
    for (SliderButton* trim : {trims->lower, trims->upper}) {
        // Hidden first, because setFloating() restores whatever visibility it finds.
        trim->hide();
        setFloating(trim, true);
    }
    // The new trims span the full range, which is also what trimRange() reports while there is no
    // record.
    trims->lower->setValue(owner->minimum());
    trims->upper->setValue(owner->maximum());
    // Floating handles are windows and do not travel with the slider's window, so they are placed
    // again whenever the slider's place on the screen changes.
    trims->watcher = new WynGeometryWatcher(owner, 1);
    QObject::connect(trims->watcher, &WynGeometryWatcher::globalGeometryChanged, owner,
                     [this] { placeAllFollowing(); });
    return trims;
}

void WynAnimatedSlider::Private::placeHandle(bool animate)
{
    // A dragged handle is moved without a glide, as it would otherwise lag behind the cursor.
    handle->moveTo(owner->pointForValue(owner->sliderPosition()), animate && animated && handle != draggedHandle);
}

void WynAnimatedSlider::Private::placeTrims()
{
    if (!trims)
        return;
    for (SliderButton* trim : {trims->lower, trims->upper})
        trim->moveTo(owner->pointForValue(trim->value()), animated && trim != draggedHandle);
}

void WynAnimatedSlider::Private::placeAllFollowing()
{
    // A resting handle jumps so that it sticks to the moving slider; one already gliding starts a
    // new glide from where it is towards the new target.
    handle->moveTo(owner->pointForValue(owner->sliderPosition()), animated && handle->isAnimating());
    if (!trims)
        return;
    for (SliderButton* trim : {trims->lower, trims->upper})
        trim->moveTo(owner->pointForValue(trim->value()), animated && trim->isAnimating());
}

void WynAnimatedSlider::Private::placeAll()
{
    placeHandle(true);
    placeTrims();
}

// The slider position goes to the trim's value too, so the value handle shows the bound being set.
// Both buttons are placed and the trim's value is stored before the signals go out, so a receiver
// reads the new range.
void WynAnimatedSlider::Private::moveTrim(SliderButton* trim, int value, bool animateValueHandle)
{
    trim->setValue(value);
    owner->setSliderPosition(value);
    handle->moveTo(owner->pointForValue(value), animateValueHandle);
    trim->moveTo(owner->pointForValue(value), false);
    if (owner->signalsBlocked())
        return;
    if (trim == trims->lower)
        emit owner->lowerTrimMoved(value);
    else
        emit owner->upperTrimMoved(value);
    emit owner->trimRangeChanged(trims->lower->value(), trims->upper->value());
}

// Starts a drag. The event position is relative to the button, while later moves are worked out
// from global positions.
bool WynAnimatedSlider::Private::pressHandle(SliderButton* button, QMouseEvent* event)
{
    if (!acceptsPress(event))
        return false;
    draggedHandle = button;
    const QPoint hot = button->hotSpot();
    dragAnchor = owner->mapFromGlobal(button->mapToGlobal(hot));
    dragOffset = hot - event->pos();
    owner->setSliderDown(true);
    if (isTrim(button)) {
        if (button->value() != owner->sliderPosition()) {
            owner->setSliderPosition(button->value());
            // Waits for the value handle to arrive at the trim before the pressed signal goes out;
            // user input is held back meanwhile, so no drag move comes in between.
            handle->moveTo(owner->pointForValue(button->value()), animated, true);
        }
        if (!owner->signalsBlocked()) {
            if (button == trims->lower)
                emit owner->lowerTrimPressed(button->value());
            else
                emit owner->upperTrimPressed(button->value());
        }
    }
    return true;
}

// Answers true during a drag, which keeps the move from the button. The value handle is held
// between enabled trims: with trims at 20 and 80, a point worth 95 gives 80.
bool WynAnimatedSlider::Private::moveHandle(QMouseEvent* event)
{
    SliderButton* button = draggedHandle;
    if (!button)
        return false;
    const QPoint point = owner->mapFromGlobal(event->globalPos()) + dragOffset;
    int v = owner->valueAtPoint(point);
    if (button == handle) {
        if (trimsOn())
            v = qBound(trims->lower->value(), v, trims->upper->value());
        owner->setSliderPosition(v);
        handle->moveTo(owner->pointForValue(v), false);
        return true;
    }
    // The trims stay at least one value apart.
    if (button == trims->lower)
        v = qBound(owner->minimum(), v, trims->upper->value() - 1);
    else
        v = qBound(trims->lower->value() + 1, v, owner->maximum());
    // Moves within the same value send no signals.
    if (v != button->value())
        moveTrim(button, v, animated && handle->isAnimating());
    return true;
}

bool WynAnimatedSlider::Private::releaseHandle(SliderButton* button, QMouseEvent* event)
{
    // Ends the grab that mouseMoveEvent() takes when a groove press becomes a drag. It comes
    // before the checks so that the grab is dropped even if they return early.
    if (QWidget::mouseGrabber() == button)
        button->releaseMouse();
    if (!draggedHandle || event->button() != Qt::LeftButton)
        return false;
    SliderButton* dragged = draggedHandle;
    lastHandle = dragged;
    // Cleared before setSliderDown(false), which without tracking commits the position as the
    // value; sliderChange() then sees no drag and places the handle. The local copy still serves
    // the signals below.
    draggedHandle = nullptr;
    dragAnchor = QPoint(-1, -1);
    dragOffset = QPoint(-1, -1);
    owner->setSliderDown(false);
    if (isTrim(dragged) && !owner->signalsBlocked()) {
        if (dragged == trims->lower)
            emit owner->lowerTrimReleased(dragged->value());
        else
            emit owner->upperTrimReleased(dragged->value());
    }
    return true;
}

bool WynAnimatedSlider::Private::eventFilter(QObject* watched, QEvent* event)
{
    auto* button = qobject_cast<SliderButton*>(watched);
    if (!button || (button != handle && !isTrim(button)))
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    // The second press of a quick pair arrives as a double click and must be able to start a drag
    // as well.
    case QEvent::MouseButtonDblClick:
        pressHandle(button, static_cast<QMouseEvent*>(event));
        // Presses and releases are passed on, so the button still handles them itself.
        return false;
    case QEvent::MouseMove:
        return moveHandle(static_cast<QMouseEvent*>(event));
    case QEvent::MouseButtonRelease:
        releaseHandle(button, static_cast<QMouseEvent*>(event));
        return false;
    case QEvent::Show:
        if (button == handle)
            button->moveTo(owner->pointForValue(owner->sliderPosition()), false);
        return false;
    // The handle's size changes both the travel and a centred hot spot, so the same value now
    // belongs at another position.
    case QEvent::Resize:
        if (button == handle)
            placeHandle(true);
        return false;
    default:
        return false;
    }
}

// For contents from 0 with a width of 200 and a handle 20 wide this gives 10 and 190. In the
// vertical case the callers count these numbers from the bottom edge.
QPair<int, int> WynAnimatedSlider::Private::travel() const
{
    const QRect contents = owner->contentsRect();
    const QSize size = handle->size();
    if (horizontal)
        return qMakePair(contents.left() + size.width() / 2, contents.left() + contents.width() - size.width() / 2);
    return qMakePair(contents.top() + size.height() / 2, contents.top() + contents.height() - size.height() / 2);
}

void WynAnimatedSlider::Private::setTrimHotSpot(SliderButton* trim, const QPoint& hotSpot)
{
    // The drag offset was measured to the old hot spot; adding the difference gives what a press
    // at the same spot would have stored with the new one.
    const QPoint change = hotSpot - trim->hotSpot();
    trim->setHotSpot(hotSpot);
    if (trim != draggedHandle)
        return;
    // The handle follows the cursor at once with its new hot spot.
    dragAnchor += change;
    dragOffset += change;
    const QPoint cursor = QCursor::pos();
    QMouseEvent move(QEvent::MouseMove, trim->mapFromGlobal(cursor), cursor, Qt::NoButton,
                     QApplication::mouseButtons(), QApplication::keyboardModifiers());
    moveHandle(&move);
}

// The value handle's area in slider coordinates, whether it is a child or a window. For a hidden
// handle it is an empty rectangle at the centre, so the two groove parts meet: a centre of 50
// gives left 50 and right 49, hence one part ends at 49 and the other starts at 50.
QRect WynAnimatedSlider::Private::handleRect() const
{
    QRect r = handle->geometry();
    if (handle->isWindow())
        r.moveTopLeft(owner->mapFromGlobal(r.topLeft()));
    if (!handle->isVisible())
        return QRect(r.center(), QSize(0, 0));
    return r;
}

int WynAnimatedSlider::Private::trimX(const SliderButton* trim) const
{
    // Goes through global coordinates because the trims are separate windows.
    return owner->mapFromGlobal(trim->mapToGlobal(trim->hotSpot())).x();
}

WynAnimatedSlider::WynAnimatedSlider(Qt::Orientation orientation, QWidget* parent)
    : QAbstractSlider(parent)
    , d(new Private(this))
{
    // Comes first because placing, size hints and painting use the handle without a null check.
    d->handle = d->makeHandle("PosHandle");
    setFocusPolicy(Qt::WheelFocus);
    setMouseTracking(true);
    setTracking(true);
    setOrientation(orientation);
    // Set directly, so the cached flag is right from the start without relying on a sliderChange()
    // call.
    d->horizontal = orientation == Qt::Horizontal;
    if (d->horizontal)
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    else
        setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
    d->stateAnimator = new WynWidgetStateAnimator(this);
    connect(d->stateAnimator, &WynWidgetStateAnimator::repaintRequest, this, QOverload<>::of(&QWidget::update));
    installEventFilter(d);
}

WynAnimatedSlider::~WynAnimatedSlider()
{
    // The handles and the watcher go first: their events still reach the private part.
    if (d->trims) {
        delete d->trims->watcher;
        delete d->trims->lower;
        delete d->trims->upper;
        delete d->trims;
    }
    delete d->handle;
    delete d->keptPress;
    delete d;
    d = nullptr;
}

void WynAnimatedSlider::setAnimated(bool animated)
{
    d->animated = animated;
}

bool WynAnimatedSlider::isAnimated() const
{
    return d->animated;
}

// AlwaysNotifyPressed reports the slider as down from the groove click until the release.
// NotifyPressedAfterDragStart commits the clicked value at once, even without tracking, and leaves
// the pressed state to a drag that follows.
void WynAnimatedSlider::setGrooveClickBehavior(GrooveClickBehavior behavior)
{
    d->grooveClickBehavior = behavior;
}

WynAnimatedSlider::GrooveClickBehavior WynAnimatedSlider::grooveClickBehavior() const
{
    return d->grooveClickBehavior;
}

// An invalid colour stands for the palette's own, chosen at paint time.
void WynAnimatedSlider::setGrooveColors(const QColor& before, const QColor& after)
{
    if (before == d->grooveColors[0] && after == d->grooveColors[1])
        return;
    d->grooveColors[0] = before;
    d->grooveColors[1] = after;
    update();
}

void WynAnimatedSlider::setGrooveThickness(int thickness)
{
    if (thickness == d->grooveThickness)
        return;
    d->grooveThickness = thickness;
    update();
}

SliderButton* WynAnimatedSlider::handle() const
{
    return d->handle;
}

void WynAnimatedSlider::setHandleHotSpot(const QPoint& hotSpot)
{
    d->handle->setHotSpot(hotSpot);
}

bool WynAnimatedSlider::isHovered() const
{
    return d->hovered;
}

void WynAnimatedSlider::setValueSilently(int value)
{
    if (value == this->value())
        return;
    // Only the signals are held back; sliderChange() is a virtual call, so the handle still moves.
    // The earlier blocking state is restored, so nested use works.
    const bool blocked = blockSignals(true);
    setValue(value);
    blockSignals(blocked);
}

void WynAnimatedSlider::setTrimEnabled(bool on)
{
    Private::Trims* trims = d->trimRecord();
    if (trims->enabled == on)
        return;
    trims->enabled = on;
    if (on) {
        // Gives the arrow keys a trim to move before any trim has been dragged.
        d->lastHandle = trims->lower;
        setFloating(d->handle, true);
    } else {
        d->lastHandle = nullptr;
        setFloating(d->handle, false);
    }
    trims->lower->setVisible(on);
    trims->upper->setVisible(on);
    // Must follow the change of window flags, since the value handle's position is now in another
    // coordinate system.
    d->placeAll();
    update();
}

bool WynAnimatedSlider::isTrimEnabled() const
{
    return d->trimsOn();
}

SliderButton* WynAnimatedSlider::lowerTrimHandle()
{
    return d->trimRecord()->lower;
}

SliderButton* WynAnimatedSlider::upperTrimHandle()
{
    return d->trimRecord()->upper;
}

QPair<int, int> WynAnimatedSlider::trimRange() const
{
    if (!d->trims)
        return qMakePair(minimum(), maximum());
    return qMakePair(d->trims->lower->value(), d->trims->upper->value());
}

// The bounds may come in either order and are cut to the slider's range: with a range of 0 to 100,
// (120, -5) is swapped and becomes (0, 100). The slider's own value is left as it is, and the
// trims need not be enabled.
void WynAnimatedSlider::setTrimRange(int lower, int upper)
{
    if (upper < lower)
        std::swap(lower, upper);
    lower = std::max(lower, minimum());
    upper = std::min(upper, maximum());
    Private::Trims* trims = d->trimRecord();
    if (lower == trims->lower->value() && upper == trims->upper->value())
        return;
    trims->lower->setValue(lower);
    trims->upper->setValue(upper);
    d->placeTrims();
    update();
    if (!signalsBlocked())
        emit trimRangeChanged(lower, upper);
}

void WynAnimatedSlider::setTrimRangeSilently(int lower, int upper)
{
    const bool blocked = blockSignals(true);
    setTrimRange(lower, upper);
    blockSignals(blocked);
}

void WynAnimatedSlider::setTrimColors(const QColor& beforeLower, const QColor& lowerToHandle,
                                      const QColor& handleToUpper, const QColor& afterUpper)
{
    Private::Trims* trims = d->trimRecord();
    trims->colors[0] = beforeLower;
    trims->colors[1] = lowerToHandle;
    trims->colors[2] = handleToUpper;
    trims->colors[3] = afterUpper;
    update();
}

void WynAnimatedSlider::setTrimHotSpots(const QPoint& lower, const QPoint& upper)
{
    setLowerTrimHotSpot(lower);
    setUpperTrimHotSpot(upper);
}

void WynAnimatedSlider::setLowerTrimHotSpot(const QPoint& hotSpot)
{
    d->setTrimHotSpot(lowerTrimHandle(), hotSpot);
}

void WynAnimatedSlider::setUpperTrimHotSpot(const QPoint& hotSpot)
{
    d->setTrimHotSpot(upperTrimHandle(), hotSpot);
}

// Inverse of pointForValue(). With a travel of 10 to 190 and a range of 0 to 100, x = 100 gives
// 50, while x = 5 works out at about -2.8, rounds to -3 and is bounded to 0. Vertical sliders
// count from the bottom, so values grow upwards.
int WynAnimatedSlider::valueAtPoint(const QPoint& point) const
{
    const QPair<int, int> travel = d->travel();
    const int position = d->horizontal ? point.x() : height() - point.y();
    // Without room for the handle to travel, the division below would have no usable divisor.
    if (travel.second <= travel.first)
        return minimum();
    const double v = minimum()
        + double(position - travel.first) / (travel.second - travel.first) * (double(maximum()) - minimum());
    return int(qBound(double(minimum()), double(qRound(v)), double(maximum())));
}

QPoint WynAnimatedSlider::pointForValue(int value) const
{
    const QPair<int, int> travel = d->travel();
    value = qBound(minimum(), value, maximum());
    // An empty range would divide by zero, so its single value sits at the start of the travel.
    const int c = maximum() == minimum() ? travel.first
                                         : qRound(travel.first
                                                  + double(value - minimum()) / (double(maximum()) - minimum())
                                                      * (travel.second - travel.first));
    return d->horizontal ? QPoint(c, height() / 2) : QPoint(width() / 2, height() - c);
}

QSize WynAnimatedSlider::sizeHint() const
{
    return minimumSizeHint();
}

QSize WynAnimatedSlider::minimumSizeHint() const
{
    const QSize handleSize = d->handle->sizeHint().expandedTo(d->handle->size());
    return d->horizontal ? QSize(100, handleSize.height()) : QSize(handleSize.width(), 100);
}

bool WynAnimatedSlider::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::Enter:
        if (isEnabled()) {
            d->hovered = true;
            emit hovered();
        }
        break;
    case QEvent::Leave:
        // Tests the flag and not the enabled state, so that leaved() is sent only after a
        // hovered().
        if (d->hovered) {
            d->hovered = false;
            emit leaved();
        }
        break;
    case QEvent::EnabledChange:
        // Disabling the slider under the cursor ends the hover at once; the Leave event that comes
        // later finds the flag cleared and sends nothing.
        if (!isEnabled() && d->hovered) {
            d->hovered = false;
            emit leaved();
        }
        d->stateAnimator->setState(isEnabled() ? WynPainting::Normal : WynPainting::Disabled);
        break;
    default:
        break;
    }
    return QAbstractSlider::event(event);
}

void WynAnimatedSlider::mousePressEvent(QMouseEvent* event)
{
    if (!d->acceptsPress(event)) {
        event->ignore();
        return;
    }
    event->accept();
    if (d->handle->isHidden())
        d->handle->show();
    int v = valueAtPoint(event->pos());
    if (d->trimsOn())
        v = qBound(d->trims->lower->value(), v, d->trims->upper->value());
    // A click on the current value keeps no press, so no drag can grow out of it.
    if (v == value())
        return;
    // With a popup open the click is a complete press, change and release in one go, and no press
    // is kept for a drag.
    if (QApplication::activePopupWidget()) {
        setSliderDown(true);
        setValue(v);
        setSliderDown(false);
        return;
    }
    if (d->grooveClickBehavior == AlwaysNotifyPressed)
        setSliderDown(true);
    // A click jumps; only later value changes glide.
    const bool animated = d->animated;
    // setSliderPosition() can reach placeHandle() through sliderChange(), where this flag decides
    // between a jump and a glide.
    d->animated = false;
    setSliderPosition(v);
    // Commits the position as the value. Otherwise the value waits for the release, and since no
    // value change moves the handle, it is placed by hand.
    if (hasTracking() || d->grooveClickBehavior == NotifyPressedAfterDragStart)
        triggerAction(QAbstractSlider::SliderMove);
    else
        d->placeHandle(false);
    d->animated = animated;
    delete d->keptPress;
    d->keptPress = new QMouseEvent(*event);
    d->pressGeometry = WynWidget::globalRect(this);
}

void WynAnimatedSlider::mouseMoveEvent(QMouseEvent* event)
{
    if (!d->keptPress) {
        QAbstractSlider::mouseMoveEvent(event);
        return;
    }
    std::unique_ptr<QMouseEvent> kept(d->keptPress);
    // Cleared before any event is sent, so just the first move after the press is considered and a
    // nested move finds nothing to convert.
    d->keptPress = nullptr;
    // If the slider has moved or been resized since the press, the kept position no longer fits
    // and no drag starts.
    if (WynWidget::globalRect(this) != d->pressGeometry)
        return;
    // A press on the groove followed by a move becomes a drag of the value handle.
    SliderButton* handle = d->handle;
    // The slider received the real press, so without the grab the following moves and the release
    // would go to it and not to the handle.
    handle->grabMouse();
    // Replays the press at its original place; the event filter passes it to pressHandle(), which
    // needs it to set up the drag before the move below arrives.
    QMouseEvent press(QEvent::MouseButtonPress, handle->mapFromGlobal(kept->globalPos()), kept->globalPos(),
                      Qt::LeftButton, kept->buttons(), kept->modifiers());
    QApplication::sendEvent(handle, &press);
    QMouseEvent move(QEvent::MouseMove, handle->mapFromGlobal(event->globalPos()), event->globalPos(), Qt::NoButton,
                     kept->buttons(), kept->modifiers());
    QApplication::sendEvent(handle, &move);
    event->accept();
}

void WynAnimatedSlider::mouseReleaseEvent(QMouseEvent* event)
{
    // Without tracking this is also where the value catches up with the position chosen by the
    // click.
    if (d->grooveClickBehavior == AlwaysNotifyPressed)
        setSliderDown(false);
    delete d->keptPress;
    d->keptPress = nullptr;
    d->pressGeometry = QRect();
    event->accept();
}

void WynAnimatedSlider::keyPressEvent(QKeyEvent* event)
{
    // Keys not accepted further down go on to the parent.
    event->ignore();
    if (d->draggedHandle)
        return;
    if (!d->trimsOn()) {
        QAbstractSlider::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        // With trims on these keys are swallowed without effect, so that neither the slider nor
        // its parent reacts to them.
        event->accept();
        return;
    case Qt::Key_Left:
    case Qt::Key_Right:
        break;
    default:
        return;
    }
    event->accept();
    SliderButton* trim = d->lastHandle;
    // After a drag of the value handle the last handle is no trim, and the arrow keys then do
    // nothing.
    if (!d->isTrim(trim))
        return;
    // Shift takes the page step. With trims at 40 and 45 and a page step of 10, Shift and Right on
    // the lower trim asks for 50 and gets 44.
    const int step = (event->modifiers() & Qt::ShiftModifier) ? pageStep() : singleStep();
    int v = trim->value() + (event->key() == Qt::Key_Left ? -step : step);
    // The keys keep the same one-value gap between the trims as dragging does.
    if (trim == d->trims->lower)
        v = qBound(minimum(), v, d->trims->upper->value() - 1);
    else
        v = qBound(d->trims->lower->value() + 1, v, maximum());
    if (v == trim->value())
        return;
    d->moveTrim(trim, v, false);
    // Without tracking, moveTrim() changes just the slider position; this makes it the value as
    // well.
    setValue(v);
}

void WynAnimatedSlider::paintEvent(QPaintEvent*)
{
    const QRect contents = contentsRect();
    const int thickness = d->grooveThickness;
    QRect groove;
    if (d->horizontal)
        groove = QRect(contents.left(), contents.top() + (contents.height() - thickness) / 2, contents.width(),
                       thickness);
    else
        groove = QRect(contents.left() + (contents.width() - thickness) / 2, contents.top(), thickness,
                       contents.height());
    if (d->trimsOn() && d->horizontal) {
        // Takes half a handle off each end, so the groove's ends match the places of the minimum
        // and the maximum.
        const int half = d->handle->width() / 2;
        groove.adjust(half, 0, -half, 0);
    }
    const QRect handle = d->handleRect();
    QRect before = groove;
    QRect after = groove;
    if (d->horizontal) {
        before.setRight(handle.left() - 1);
        after.setLeft(handle.right() + 1);
    } else {
        // Values grow upwards, so the part before the handle is the one below it.
        before.setTop(handle.bottom() + 1);
        after.setBottom(handle.top() - 1);
    }

    // Unset colours take the palette's: highlight before the handle, the groove after it.
    auto colorOr = [](const QColor& color, const QColor& fallback) { return color.isValid() ? color : fallback; };
    const QColor done = palette().color(QPalette::Highlight);
    const QColor rest = palette().color(QPalette::Mid);

    QPainter painter(this);
    painter.setOpacity(d->stateAnimator->disableOpacity());
    if (!d->trimsOn()) {
        painter.fillRect(before, colorOr(d->grooveColors[0], done));
        painter.fillRect(after, colorOr(d->grooveColors[1], rest));
        return;
    }
    // The trims and the value handle split the groove into four parts. For a groove from 10 to
    // 189, trims at 60 and 150 and a handle covering 91 to 110, they are 10 to 60, 60 to 90, 111
    // to 150 and 150 to 189; on a shared pixel the later fill wins.
    const QColor* colors = d->trims->colors;
    const int lower = d->trimX(d->trims->lower);
    const int upper = d->trimX(d->trims->upper);
    QRect part = before;
    part.setRight(std::min(before.right(), lower));
    painter.fillRect(part, colorOr(colors[0], rest));
    part = before;
    part.setLeft(lower);
    // Once the lower trim's hot spot lies under the value handle, this part has its left end
    // beyond its right one and there is nothing to fill.
    if (part.isValid())
        painter.fillRect(part, colorOr(colors[1], done));
    part = after;
    part.setLeft(std::max(after.left(), lower));
    part.setRight(std::min(after.right(), upper));
    painter.fillRect(part, colorOr(colors[2], done));
    part = after;
    part.setLeft(std::max(after.left(), upper));
    painter.fillRect(part, colorOr(colors[3], rest));
}

void WynAnimatedSlider::resizeEvent(QResizeEvent* event)
{
    QAbstractSlider::resizeEvent(event);
    // A resting handle jumps to its new place, so that a resize by hand does not set off a glide
    // at each step.
    if (isVisible())
        d->handle->moveTo(pointForValue(sliderPosition()), d->animated && d->handle->isAnimating());
    else
        d->placeHandle(false);
    if (d->trims)
        d->placeTrims();
}

void WynAnimatedSlider::sliderChange(SliderChange change)
{
    switch (change) {
    case SliderRangeChange:
        if (d->trims) {
            SliderButton* lower = d->trims->lower;
            SliderButton* upper = d->trims->upper;
            bool changed = false;
            // Trims are pulled in where they fall outside and otherwise keep their values: with
            // trims at 10 and 90, a new range of 0 to 50 leaves 10 and 50. Widening the range
            // moves neither value, but the handles still need new places.
            if (lower->value() < minimum()) {
                lower->setValue(minimum());
                changed = true;
            }
            if (upper->value() > maximum()) {
                upper->setValue(maximum());
                changed = true;
            }
            if (changed && !signalsBlocked())
                emit trimRangeChanged(lower->value(), upper->value());
        }
        d->placeAll();
        break;
    case SliderOrientationChange:
        // Updated before placing, because travel() and pointForValue() read it.
        d->horizontal = orientation() == Qt::Horizontal;
        d->placeAll();
        break;
    case SliderValueChange:
        // During a drag the drag code places the handle itself, and a glide started here would
        // compete with it.
        if (!d->draggedHandle)
            d->placeHandle(true);
        break;
    default:
        break;
    }
    QAbstractSlider::sliderChange(change);
}
