/*
 * Resizes a page stack along one axis while a picture of its content fades in or out. A show or
 * hide stores the start and end sizes, saves the widget's bounds, adds a temporary page holding
 * the snapshot and runs one progress value up to 1 or down to 0. The progress setter turns each
 * step into an opacity and a fixed size. The call waits in a local event loop until the animator
 * is done; then the real page returns, the bounds are restored and the temporary page is deleted.
 */
#include "wynstackedwidget.h"

#include "animators/wynpropertyanimator.h"
#include "painting/wynpainting.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QPainter>
#include <QPointer>

#include <cmath>

namespace {

// Must match the Q_PROPERTY name in the header: the animator is given the stack and this name, not
// the setter.
const QByteArray ProgressProperty = QByteArrayLiteral("visibilityProgress");
constexpr int AnimationDuration = 250;

// Stands in for the pages while the stack changes size: paints the snapshot at the page's opacity.
class AnimationPage : public QWidget {
public:
    AnimationPage(int direction, const QPixmap& pixmap)
        : m_direction(direction)
        , m_pixmap(pixmap)
    {
        setObjectName(QStringLiteral("AnimationPage"));
        setFocusPolicy(Qt::NoFocus);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    double opacity() const { return m_opacity; }
    void setOpacity(double opacity)
    {
        if (qFuzzyCompare(m_opacity, opacity))
            return;
        m_opacity = opacity;
        update();
    }
    void setPixmap(const QPixmap& pixmap)
    {
        m_pixmap = pixmap;
        update();
    }
    void setDirection(int direction) { m_direction = direction; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setOpacity(m_opacity);
        // The target is in logical pixels: a 600x400 pixmap at ratio 2 covers 300x200. With
        // direction 2 and the widget 75 wide, moveRight(74) puts the left edge at -225, so the
        // last 75 columns show.
        QRect target(QPoint(0, 0), m_pixmap.size() / m_pixmap.devicePixelRatio());
        // Shrinking from the left keeps the snapshot at the right edge; growing downwards from
        // the top keeps it at the bottom edge. The other two stay at the top-left corner.
        if (m_direction == 2)
            target.moveRight(width() - 1);
        else if (m_direction == 1)
            target.moveBottom(height() - 1);
        painter.drawPixmap(target, m_pixmap);
    }
    void resizeEvent(QResizeEvent*) override { update(); }

private:
    double m_opacity = 1.0;
    int m_direction = 2;
    QPixmap m_pixmap;
};

bool animatesWidth(int direction)
{
    return direction == 2 || direction == 4;
}

} // namespace

class WynStackedWidget::Private {
public:
    explicit Private(WynStackedWidget* widget)
        : owner(widget)
    {
    }

    void startAnimationPage(int direction, const QPixmap& pixmap);
    void runAnimation(bool forward);
    void finish(QWidget* page);
    void showOnly(QWidget* page);
    void saveBounds();

    WynStackedWidget* owner;
    bool allPagesSizeHint = true;
    // Set only between startAnimationPage() and finish(); the progress setter tests it for null.
    AnimationPage* animationPage = nullptr;
    // Made by the first animation as a child of the stack and reused by later ones.
    WynPropertyAnimator* animator = nullptr;
    double visibilityProgress = 0.0;
    // The size at progress 0, with endSize the size at progress 1. A hide therefore runs from
    // endSize back to startSize.
    QSize startSize;
    QSize endSize;
    QSizePolicy savedSizePolicy;
    QSize savedMinimumSize;
    QSize savedMaximumSize;
};

void WynStackedWidget::Private::showOnly(QWidget* page)
{
    for (int i = 0; i < owner->count(); ++i) {
        QWidget* widget = owner->widget(i);
        widget->setVisible(widget == page);
    }
}

// Has to run before the first setFixedSize() of an animation, which overwrites the minimum and
// maximum saved here.
void WynStackedWidget::Private::saveBounds()
{
    savedSizePolicy = owner->sizePolicy();
    savedMinimumSize = owner->minimumSize();
    savedMaximumSize = owner->maximumSize();
}

void WynStackedWidget::Private::startAnimationPage(int direction, const QPixmap& pixmap)
{
    if (!animator) {
        animator = new WynPropertyAnimator(owner);
        WynAnimationParams params;
        params.forwardEasing = QEasingCurve::OutCubic;
        params.forwardDuration = AnimationDuration;
        params.backwardEasing = QEasingCurve::InCubic;
        params.backwardDuration = AnimationDuration;
        params.startValue = 0.0;
        params.endValue = 1.0;
        animator->setAnimation(owner, ProgressProperty, params);
        animator->animate(ProgressProperty, true, false);
    }
    animationPage = new AnimationPage(direction, pixmap);
    owner->addWidget(animationPage);
    owner->setCurrentWidget(animationPage);
    showOnly(animationPage);
}

void WynStackedWidget::Private::runAnimation(bool forward)
{
    // Events other than user input still run in the loop below and may delete a page, so the
    // callers hold theirs in a QPointer across this call.
    animator->animate(ProgressProperty, forward);
    // The animation's timer wakes the loop; user input stays queued until the move is over.
    while (animator->isAnimating(ProgressProperty))
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::WaitForMoreEvents);
}

void WynStackedWidget::Private::finish(QWidget* page)
{
    // A page deleted while the animation ran leaves the stack's own choice current.
    if (page && owner->indexOf(page) >= 0) {
        showOnly(page);
        owner->setCurrentWidget(page);
    }
    // Back to the bounds from before the animation: fixing the size to the maximum would also
    // raise the minimum to it.
    owner->setMinimumSize(savedMinimumSize);
    owner->setMaximumSize(savedMaximumSize);
    owner->setSizePolicy(savedSizePolicy);
    // The real page is current by now, so taking this one out does not change what is shown.
    // removeWidget() does not delete the page, hence the delete.
    owner->removeWidget(animationPage);
    delete animationPage;
    animationPage = nullptr;
}

WynStackedWidget::WynStackedWidget(QWidget* parent)
    : QStackedWidget(parent)
    , d(std::make_unique<Private>(this))
{
}

WynStackedWidget::~WynStackedWidget() = default;

void WynStackedWidget::setAllPagesSizeHint(bool allPages)
{
    if (d->allPagesSizeHint == allPages)
        return;
    d->allPagesSizeHint = allPages;
    updateGeometry();
}

bool WynStackedWidget::allPagesSizeHint() const
{
    return d->allPagesSizeHint;
}

QSize WynStackedWidget::sizeHint() const
{
    if (d->allPagesSizeHint)
        return QStackedWidget::sizeHint();
    const QWidget* page = currentWidget();
    // Without a page the hint is an invalid size, which layouts read as no preference.
    return page ? page->sizeHint() : QSize();
}

QSize WynStackedWidget::minimumSizeHint() const
{
    if (d->allPagesSizeHint)
        return QStackedWidget::minimumSizeHint();
    const QWidget* page = currentWidget();
    return page ? page->minimumSizeHint() : QSize();
}

double WynStackedWidget::visibilityProgress() const
{
    return d->visibilityProgress;
}

void WynStackedWidget::setVisibilityProgress(double progress)
{
    const double stored = d->visibilityProgress;
    // A relative comparison: steps within about 1e-12 of the stored value are dropped. When either
    // value is 0 the right side is 0, so even the smallest move away from 0 passes.
    if (std::abs(progress - stored) * 1e12 <= qMin(std::abs(progress), std::abs(stored)))
        return;
    d->visibilityProgress = progress;
    if (d->animationPage)
        d->animationPage->setOpacity(progress);
    // Outside an animation there are no sizes to drive.
    if (d->startSize.isValid() && d->endSize.isValid()) {
        // For a hide with direction 2 at 300x200, the start is 0x200 and the delta 300x0; progress
        // 0.25 gives 75x200.
        const QSize delta = d->endSize - d->startSize;
        setFixedSize(d->startSize.width() + int(std::lround(delta.width() * progress)),
                     d->startSize.height() + int(std::lround(delta.height() * progress)));
    }
    emit visibilityProgressChanged(progress);
}

void WynStackedWidget::hideAnimated(int direction)
{
    d->startSize = animatesWidth(direction) ? QSize(0, height()) : QSize(width(), 0);
    d->endSize = size();
    d->saveBounds();
    setFixedSize(d->endSize);

    QPointer<QWidget> page = currentWidget();
    // Taken before the animation page becomes current, or the snapshot would show that page
    // instead of the content.
    const QPixmap pixmap = WynPainting::grabWidget(this);
    d->startAnimationPage(direction, pixmap);
    d->animationPage->setOpacity(1.0);
    d->runAnimation(false);
    // Hidden before finish() restores the old bounds and page, so the stack does not reappear at
    // full size.
    hide();
    d->finish(page);
}

void WynStackedWidget::showAnimated(int direction, const QSize& startSize, QWidget* page, const QSize& endSize)
{
    d->startSize = startSize;
    d->endSize = endSize;
    QPixmap pixmap;
    if (page) {
        // The page is laid out once at its final size, so the snapshot needs no scaling. A null
        // page leaves an empty pixmap, and only the size change is seen.
        page->resize(endSize);
        pixmap = WynPainting::grabWidget(page);
    }
    d->saveBounds();
    setFixedSize(startSize);

    QPointer<QWidget> target = page;
    d->startAnimationPage(direction, pixmap);
    // A new animation page starts opaque; without this the first paint after show() could flash
    // the full snapshot.
    d->animationPage->setOpacity(0.0);
    show();
    d->runAnimation(true);
    d->finish(target);
}
