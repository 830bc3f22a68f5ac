/*
 * Runs a guided tour on top of the main window: it dims everything but one widget, points a
 * balloon at that widget, and ends on a closing page. The end of the fade-in calls nextStep,
 * goToStep asks the main window for the step, and a step with no target passes straight on to the
 * next. The balloon's buttons and the keyboard lead back into nextStep, goToStep and finishIntro.
 * finishIntro fades the dimming out, whose end hides the overlay; hideEvent then hides the widgets
 * the tour had shown and lets the overlay delete itself.
 */
#include "ui/mainwindow/introoverlay.h"

#include "ui/mainwindow/mainwindow.h"

#include <wyndesktopapp/animators/wynabstractanimator.h>
#include <wyndesktopapp/style/wynstyle.h>
#include <wyndesktopapp/widgets/wynbutton.h>
#include <wyndesktopapp/widgets/wynlabel.h>

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QPainter>
#include <QPen>
#include <QPolygon>
#include <QRegion>
#include <QTimer>
#include <QVariantAnimation>
#include <QVBoxLayout>

namespace {

constexpr int HighlightColorRole = 0;
constexpr int StepButtonType = 7;
constexpr int SkipButtonType = 1027;
constexpr int ContinueButtonType = 1028;
constexpr int StartButtonType = 1029;
constexpr int StepCount = 4;
// The steps with a button are 0 to 3, so 4 is the first index past them; it has to move with
// StepCount.
constexpr int ClosingStep = 4;

constexpr int OverlayFadeIn = 400;
constexpr int OverlayFadeOut = 500;
constexpr int BalloonMove = 400;
// A distance in pixels, unlike the times in milliseconds around it.
constexpr int BalloonSlide = 200;
constexpr int BalloonFadeOut = 200;

// The arrow on the balloon's top edge.
constexpr int ArrowLeft = 24;
constexpr int ArrowWidth = 16;
constexpr int ArrowHeight = 8;

const QEasingCurve Easing(QEasingCurve::OutQuad);

WynButton* makeButton(int type, QWidget* parent)
{
    WynStyle* style = WynStyle::instance();
    return style ? style->createButton(type, QString(), parent) : new WynButton(parent);
}

QColor highlightColor()
{
    WynStyle* style = WynStyle::instance();
    return style ? style->color(HighlightColorRole) : QColor(0xE2, 0x29, 0x4B);
}

} // namespace

// The result is in the coordinates of the target's window, yet the overlay and the balloon use it
// as their own, so the overlay must share that window's origin. It is empty without a target,
// which paintEvent reads as no hole.
QRect IntroStep::targetRect() const
{
    if (!target)
        return QRect();
    return QRect(target->mapTo(target->window(), QPoint(0, 0)), target->size());
}

// ---- balloon

IntroBalloon::IntroBalloon(IntroOverlay* overlay)
    : WynWidget(overlay)
    , m_overlay(overlay)
{
    m_hintLabel = new QLabel(this);
    m_textLabel = new QLabel(this);
    m_textLabel->setWordWrap(true);
    m_textLabel->setTextFormat(Qt::RichText);

    auto* bottom = new QHBoxLayout;
    bottom->setSpacing(0);
    bottom->addWidget(m_hintLabel);
    bottom->addSpacing(16);
    for (int index = 0; index < StepCount; ++index) {
        if (index > 0)
            bottom->addSpacing(4);
        WynButton* button = makeButton(StepButtonType, this);
        button->setCheckable(true);
        m_stepButtons.insert(index, button);
        bottom->addWidget(button);
        // toggled also fires when goToStep has the balloon check a button from code; goToStep
        // stops that echo because the step is already current.
        connect(button, &WynButton::toggled, this, &IntroBalloon::onStepButtonToggled);
    }
    bottom->addSpacing(16);
    bottom->addStretch();
    m_skipButton = makeButton(SkipButtonType, this);
    bottom->addWidget(m_skipButton);
    bottom->addSpacing(8);
    m_continueButton = makeButton(ContinueButtonType, this);
    bottom->addWidget(m_continueButton);

    auto* layout = new QVBoxLayout(this);
    // The extra space on top keeps the contents clear of the arrow painted there.
    layout->setContentsMargins(16, ArrowHeight + 16, 16, 16);
    layout->setSpacing(16);
    layout->addWidget(m_textLabel);
    layout->addLayout(bottom);

    connect(m_skipButton, &WynButton::clicked, overlay, &IntroOverlay::finishIntro);
    connect(m_continueButton, &WynButton::clicked, overlay, &IntroOverlay::nextStep);
    connect(this, &WynWidget::resized, this, [this] { m_shape = QPainterPath(); });

    m_geometryAnimator = new WynGeometryAnimator(this);
    m_geometryAnimator->setEasingCurve(Easing);

    setMinimumWidth(480);
    translateUi();
    hide();
}

IntroBalloon::~IntroBalloon() = default;

void IntroBalloon::showStep(const IntroStep& step)
{
    for (auto it = m_stepButtons.cbegin(); it != m_stepButtons.cend(); ++it)
        it.value()->setChecked(it.key() == step.index);
    // Has to come before m_current changes, as it finds the old window through m_current;
    // otherwise the filter would stay on that window.
    watchTargetWindow(false);
    m_current = step;
    m_textLabel->setText(step.text);
    if (!step.target) {
        hideAnimated();
        return;
    }
    watchTargetWindow(true);
    // A balloon still sliding out counts as visible and is turned towards the new target from
    // where it is.
    place(isVisible() ? 1 : 0);
}

// Mode 0 slides in from the left, 1 glides from the present place and 2 jumps. A target at x 100,
// y 40, 60 by 30 px, has its anchor at (129, 70), so the balloon's corner goes to (105, 70) and
// the arrow's tip to x 137. The size comes from sizeHint, so the step's text must be set before.
void IntroBalloon::place(int mode)
{
    const QRect r = m_current.targetRect();
    const QPoint anchor(r.center().x(), r.top() + r.height());
    // The arrow's tip lies 8 px right of the middle of the target's lower edge.
    const QRect rect(anchor - QPoint(ArrowLeft, 0), sizeHint());
    if (mode == 0) {
        // Starts 200 px left of its place while still hidden, so the balloon does not flash up at
        // the old spot.
        m_geometryAnimator->animateTo(rect.translated(-BalloonSlide, 0), false, 0);
        show();
        raise();
    }
    m_geometryAnimator->animateTo(rect, mode != 2, BalloonMove);
}

void IntroBalloon::hideAnimated()
{
    watchTargetWindow(false);
    if (isHidden())
        return;
    m_geometryAnimator->animateTo(geometry().translated(BalloonSlide, 0), true, BalloonMove);
    // Gone once it has slid a part of the way, unless a new step came meanwhile.
    QTimer::singleShot(BalloonFadeOut, this, [this] {
        if (!m_current.target)
            hide();
    });
}

// The body starts 8 px down; the arrow rises from (24, 8) to its tip at (32, 0) and returns at
// (40, 8).
QPainterPath IntroBalloon::balloonShape(const QSize& size)
{
    const int w = size.width();
    const int h = size.height();
    QPainterPath path;
    path.moveTo(0, ArrowHeight);
    path.lineTo(ArrowLeft, ArrowHeight);
    path.lineTo(ArrowLeft + ArrowWidth / 2, 0);
    path.lineTo(ArrowLeft + ArrowWidth, ArrowHeight);
    path.lineTo(w, ArrowHeight);
    path.lineTo(w, h);
    path.lineTo(0, h);
    path.closeSubpath();
    return path;
}

void IntroBalloon::translateUi()
{
    m_hintLabel->setText(QCoreApplication::translate("MainWindow_Intro", "Hint"));
    m_skipButton->setText(QCoreApplication::translate("MainWindow_Intro", "Skip intro"));
    m_continueButton->setText(QCoreApplication::translate("MainWindow_Intro", "Continue"));
}

bool IntroBalloon::eventFilter(QObject* watched, QEvent* event)
{
    // Maximising or restoring moves the target at once: so does the balloon.
    if (event->type() == QEvent::WindowStateChange && m_current.target && watched == m_current.target->window())
        place(2);
    // The window still has to handle the event itself.
    return false;
}

void IntroBalloon::paintEvent(QPaintEvent*)
{
    if (m_shape.isEmpty())
        m_shape = balloonShape(size());
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::white);
    painter.drawPath(m_shape);
}

// Makes the checkable buttons act as one choice: unchecking the others comes back here with false
// and returns at once. sender() only works because this runs as a slot.
void IntroBalloon::onStepButtonToggled(bool checked)
{
    if (!checked)
        return;
    int index = 0;
    for (auto it = m_stepButtons.cbegin(); it != m_stepButtons.cend(); ++it) {
        const bool isSender = it.value() == sender();
        it.value()->setChecked(isSender);
        if (isSender)
            index = it.key();
    }
    m_overlay->goToStep(index);
}

void IntroBalloon::watchTargetWindow(bool on)
{
    if (!m_current.target)
        return;
    QWidget* window = m_current.target->window();
    if (on)
        window->installEventFilter(this);
    else
        window->removeEventFilter(this);
}

// ---- closing page

IntroFinish::IntroFinish(IntroOverlay* overlay)
    : WynWidget(overlay)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 24, 16, 16);
    layout->setSpacing(24);
    layout->addWidget(new WynIconLabel(QStringLiteral(":/svg/intro-finish.svg"), this), 0, Qt::AlignHCenter);
    m_textLabel = new QLabel(this);
    QFont font = m_textLabel->font();
    font.setPixelSize(16);
    m_textLabel->setFont(font);
    layout->addWidget(m_textLabel, 0, Qt::AlignHCenter);
    m_startButton = makeButton(StartButtonType, this);
    layout->addWidget(m_startButton, 0, Qt::AlignHCenter);

    QPalette pal = palette();
    pal.setColor(backgroundRole(), Qt::white);
    setPalette(pal);
    // A child widget paints no background of its own by default; without this the dimming would
    // show through.
    setAutoFillBackground(true);
    connect(m_startButton, &WynButton::clicked, overlay, &IntroOverlay::finishIntro);
    setMinimumSize(420, 240);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    translateUi();
    hide();
}

IntroFinish::~IntroFinish() = default;

void IntroFinish::translateUi()
{
    m_textLabel->setText(QCoreApplication::translate("MainWindow_Intro", "Thank you for choosing Wynfield PDF Editor!"));
    m_startButton->setText(QCoreApplication::translate("MainWindow_Intro", "Start To Use"));
}

// Appears at once; raising it puts it above a balloon that is still sliding away.
void IntroFinish::fadeIn()
{
    show();
    raise();
}

// ---- overlay

class IntroOverlay::Private {
public:
    MainWindow* owner = nullptr;
    IntroBalloon* balloon = nullptr;
    IntroFinish* finish = nullptr;
    int currentStep = -1;
    // Hidden widgets the tour has shown, to be hidden again at its end.
    QList<QPointer<QWidget>> shownTargets;
    IntroStep current;
    // The fade of the dimming, 0 to 1.
    QVariantAnimation* fade = nullptr;
    double level = 0.0;
    QColor highlight;
    bool finishing = false;
};

IntroOverlay::IntroOverlay(MainWindow* owner)
    : OverlayWindow(owner, TranslucentBackground, QStringLiteral("IntroOverlay"))
    , d(new Private)
{
    d->owner = owner;
    d->highlight = highlightColor();
    d->balloon = new IntroBalloon(this);
    d->finish = new IntroFinish(this);
    auto* layout = new QHBoxLayout(this);
    layout->addStretch();
    layout->addWidget(d->finish, 1, Qt::AlignHCenter);
    layout->addStretch();

    // The overlay paints its fade itself: opacity effects on a child widget over the window
    // leave stale areas where no compositor runs.
    d->fade = new QVariantAnimation(this);
    d->fade->setEasingCurve(Easing);
    connect(d->fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        d->level = value.toDouble();
        update();
    });
    connect(d->fade, &QVariantAnimation::finished, this, [this] {
        if (d->finishing)
            hide();
        else if (d->currentStep < 0)
            nextStep(); // only the fade-in starts the tour
    });
    show();
    fadeTo(1.0, OverlayFadeIn);

    if (owner)
        updateGeometry(targetGeometry());
    setFocusPolicy(Qt::StrongFocus);
    raise();
    setFocus();
}

IntroOverlay::~IntroOverlay() = default;

// On the closing index this shows the closing page instead of advancing. Without an owner no step
// has a target, so goToStep and nextStep call each other from 0 up to 4 and end there.
void IntroOverlay::nextStep()
{
    d->current.target.clear();
    d->current.text.clear();
    if (d->currentStep == ClosingStep) {
        d->balloon->showStep(IntroStep());
        d->finish->fadeIn();
    } else {
        goToStep(d->currentStep + 1);
    }
    update();
}

void IntroOverlay::goToStep(int index)
{
    if (index == d->currentStep)
        return;
    // Set before the balloon is told, because checking its step button calls goToStep again with
    // this index.
    d->currentStep = index;
    d->current.target.clear();
    d->current.text.clear();
    const IntroStep step = d->owner ? d->owner->introStep(index) : IntroStep{index, nullptr, QString()};
    if (step.target) {
        if (step.target->isHidden() && !d->shownTargets.contains(step.target)) {
            d->shownTargets << step.target;
            step.target->show();
        }
        d->current = step;
        d->balloon->showStep(step);
    } else {
        nextStep();
    }
    update();
}

void IntroOverlay::finishIntro()
{
    if (d->finishing)
        return;
    d->finishing = true;
    // d->current keeps its target, so the frame round it fades out together with the dimming.
    d->balloon->showStep(IntroStep());
    d->finish->hide();
    fadeTo(0.0, OverlayFadeOut);
}

void IntroOverlay::fadeTo(double level, int duration)
{
    // stop() does not emit finished, so ending the tour during the fade-in never starts the first
    // step. The new fade runs from the present level: stopped at 0.5, it goes from 0.5 to 0.
    d->fade->stop();
    d->fade->setStartValue(d->level);
    d->fade->setEndValue(level);
    d->fade->setDuration(duration);
    d->fade->start();
}

int IntroOverlay::currentStep() const
{
    return d->currentStep;
}

const IntroStep& IntroOverlay::current() const
{
    return d->current;
}

IntroBalloon* IntroOverlay::balloon() const
{
    return d->balloon;
}

IntroFinish* IntroOverlay::finishPage() const
{
    return d->finish;
}

QColor IntroOverlay::dimColor()
{
    // An alpha of 153 out of 255 is 60 percent at full level; at level 0.5 paintEvent dims by 30
    // percent.
    return QColor(0, 0, 0, 153);
}

bool IntroOverlay::event(QEvent* event)
{
    if (event->type() == QEvent::ShortcutOverride && static_cast<QKeyEvent*>(event)->matches(QKeySequence::Cancel)) {
        // Accepting the override keeps the Cancel key from firing a shortcut of the window; the
        // key press that follows ends in keyPressEvent, which swallows it.
        finishIntro();
        event->accept();
        return true;
    }
    return OverlayWindow::event(event);
}

void IntroOverlay::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
    case Qt::Key_Right:
        // As "Continue", and on the closing page as "Start To Use".
        if (d->currentStep == ClosingStep)
            finishIntro();
        else if (d->currentStep >= 0)
            nextStep();
        break;
    case Qt::Key_Left:
        if (d->currentStep > 0 && d->currentStep < ClosingStep)
            goToStep(d->currentStep - 1);
        break;
    default:
        break;
    }
    // The window below gets no keys while the tour runs.
    event->accept();
}

void IntroOverlay::mousePressEvent(QMouseEvent* event)
{
    event->accept();
}

void IntroOverlay::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
}

void IntroOverlay::mouseDoubleClickEvent(QMouseEvent* event)
{
    event->accept();
}

void IntroOverlay::paintEvent(QPaintEvent*)
{
    // Read anew at each paint, so the hole follows a target that has moved.
    const QRect hole = d->current.targetRect();
    QPolygon dimmed(rect(), true);
    if (!hole.isEmpty())
        dimmed = dimmed.subtracted(QPolygon(hole, true));
    QPainter painter(this);
    painter.setPen(Qt::NoPen);
    QColor dim = dimColor();
    dim.setAlphaF(dim.alphaF() * d->level);
    painter.setBrush(dim);
    painter.drawPolygon(dimmed);
    if (!hole.isEmpty()) {
        QColor frame = d->highlight;
        frame.setAlphaF(d->level);
        painter.setPen(QPen(frame, 2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        // All but invisible, yet it keeps the hole from being fully transparent; some platforms
        // let clicks fall through such pixels of a translucent window.
        painter.setBrush(QColor(0, 0, 0, 1));
        painter.drawRect(hole);
    }
}

void IntroOverlay::hideEvent(QHideEvent* event)
{
    OverlayWindow::hideEvent(event);
    // Hidden with its window (minimised, say) it waits; only its own fade-out ends it.
    if (!isHidden())
        return;
    // Last shown, first hidden. The guarded pointers are null for widgets destroyed meanwhile.
    while (!d->shownTargets.isEmpty()) {
        QPointer<QWidget> target = d->shownTargets.takeLast();
        if (target)
            target->hide();
    }
    // hide() is called from the fade's finished handler, so the overlay and its animation are
    // still in use here.
    deleteLater();
}

void IntroOverlay::onTargetGeometryChanged(const QRect& globalGeometry)
{
    updateGeometry(globalGeometry);
}

void IntroOverlay::updateGeometry(const QRect& globalGeometry)
{
    setGeometry(mapFromTargetGlobal(globalGeometry));
}
