// Visibility fades, geometry and opacity animators and the hide-to-tray animator, driven by
// setting the animations' current time.

#include "animators/wynabstractanimator.h"
#include "widgets/wynhidetotrayanimator.h"
#include "animators/wynopacityeffect.h"
#include "animators/wynvisibilityanimatable.h"

#include "logcapture.h"

#include <QApplication>
#include <QGraphicsBlurEffect>
#include <QPropertyAnimation>
#include <QScreen>
#include <QVariantAnimation>
#include <QtTest>

namespace {

// Starts a fade or a move, picks the animation object out of the animator's children, sets its
// time by hand and compares geometry, opacity and visibility at that moment, so these checks do
// not depend on the clock. Most widgets are children of a window that is made and shown anew for
// each test. The small helpers build a linear fade and read back the animation or the effect's
// opacity.
class FadeWidget : public QWidget, public WynVisibilityAnimatable {
public:
    explicit FadeWidget(QWidget* parent = nullptr)
        : QWidget(parent)
        , WynVisibilityAnimatable(this)
    {
    }
};

WynAnimationParams linearFade(int duration = 200)
{
    // Linear both ways from 0.0 to 1.0, so the opacity at any moment is time / duration: with 200
    // ms, 50 ms gives 0.25 and 100 ms gives 0.5.
    return {QEasingCurve::Linear, duration, QEasingCurve::Linear, duration, 0.0, 1.0};
}

QPropertyAnimation* opacityAnimation(const FadeWidget& w)
{
    // Null until the animator owns such an animation, so tests call this after
    // setOpacityAnimation().
    return w.visibilityAnimator()->findChild<QPropertyAnimation*>();
}

double effectOpacity(const QWidget& w)
{
    // -1 lies outside the range of opacities, so a missing effect or one of another class cannot
    // pass for a faded widget.
    auto* effect = dynamic_cast<WynOpacityEffect*>(w.graphicsEffect());
    return effect ? effect->opacity() : -1;
}

QVariantAnimation* animationOf(const WynAbstractAnimator& animator)
{
    // The search is by base class, so it also finds a QPropertyAnimation. It returns the first
    // match only.
    return animator.findChild<QVariantAnimation*>();
}

} // namespace

class TestWynAnimators : public QObject {
    Q_OBJECT

    QWidget* m_window = nullptr;

private slots:
    void init()
    {
        m_window = new QWidget;
        m_window->resize(400, 300);
        // A child's isVisible() is true only while its ancestors are visible too, so without this
        // every visibility check on a child would fail.
        m_window->show();
    }
    void cleanup()
    {
        // Widgets the tests put on the stack are already destroyed here and have left the window's
        // child list, so only heap children go with it.
        delete m_window;
        m_window = nullptr;
    }

    // ---- visibility mix-in ----

    void withoutFadeShowsAtOnce()
    {
        FadeWidget w(m_window);
        w.hide();
        // No opacity animation was set, so the request for an animated show has nothing to run:
        // the widget appears within the call and gets no effect.
        w.setVisibleAnimated(true, true);
        QVERIFY(w.isVisible());
        QVERIFY(!w.graphicsEffect());
        QVERIFY(w.isShowingOrVisible());
    }

    void fadeInAndReverse()
    {
        FadeWidget w(m_window);
        w.show();
        w.setOpacityAnimation(linearFade());
        QVERIFY(!w.isVisible()); // start value 0 hides at once
        QCOMPARE(w.opacityAnimation().forwardDuration, 200);

        w.showAnimated();
        QPropertyAnimation* a = opacityAnimation(w);
        QCOMPARE(a->state(), QAbstractAnimation::Running);
        a->setCurrentTime(100);
        QVERIFY(w.isVisible());
        QCOMPARE(effectOpacity(w), 0.5);
        QVERIFY(w.isShowingOrVisible());

        // Turning round keeps the same animation and its time: at 100 of 200 ms only the direction
        // changes, so the fade goes on from 0.5 without a jump. The widget already counts as
        // hiding but stays visible until the time is back at 0.
        w.hideAnimated();
        QVERIFY(w.isHidingOrHidden());
        QVERIFY(w.isVisible());
        QCOMPARE(a->direction(), QAbstractAnimation::Backward);
        QCOMPARE(a->currentTime(), 100);
        a->setCurrentTime(0);
        QVERIFY(!w.isVisible());
        QCOMPARE(effectOpacity(w), 0.0);
    }

    void plainHideRewindsTheFade()
    {
        FadeWidget w(m_window);
        w.setOpacityAnimation(linearFade());
        w.showAnimated();
        QPropertyAnimation* a = opacityAnimation(w);
        a->setCurrentTime(150);
        QVERIFY(w.isVisible());
        // A direct hide() bypasses the reverse run, yet it must put the fade back to time 0 and
        // out of the forward state. Otherwise the next showAnimated() would start at 150 of 200
        // ms, which is an opacity of 0.75.
        w.hide();
        QCOMPARE(a->currentTime(), 0);
        QVERIFY(!w.visibilityAnimator()->isForward("opacity"));
        w.showAnimated();
        QCOMPARE(a->state(), QAbstractAnimation::Running);
        QCOMPARE(a->currentTime(), 0);
        a->setCurrentTime(50);
        QCOMPARE(effectOpacity(w), 0.25);
    }

    void windowFadesThroughWindowOpacity()
    {
        // Without a parent the widget is a window of its own, and the fade must use
        // windowOpacity() and install no graphics effect.
        FadeWidget w;
        w.setOpacityAnimation(linearFade());
        w.showAnimated();
        opacityAnimation(w)->setCurrentTime(100);
        QVERIFY(w.isVisible());
        // Half of 255 is 127.5, so the value read back is 127/255 or 128/255, about 0.498 or
        // 0.502. Both lie within the tolerance.
        QVERIFY(qAbs(w.windowOpacity() - 0.5) < 0.01); // stored in 8 bits
        QVERIFY(!w.graphicsEffect());
    }

    void anotherEffectCannotFade()
    {
        // Capturing must begin before setOpacityAnimation(), which is where the warnings are
        // expected.
        LogCapture log;
        FadeWidget w(m_window);
        w.show();
        auto* blur = new QGraphicsBlurEffect(&w);
        // A widget holds one graphics effect, and installing another deletes the first. The fade
        // must therefore give up and leave the blur in place, and the widget must stay visible
        // although the fade's start value is 0.
        w.setGraphicsEffect(blur);
        w.setOpacityAnimation(linearFade());
        QCOMPARE(w.graphicsEffect(), blur);
        QVERIFY(w.isVisible());
        const QString all = [&] {
            QStringList texts;
            for (const auto& m : log.messages())
                texts << m.text;
            return texts.join('\n');
        }();
        QVERIFY(all.contains(QStringLiteral("is not implemented")));
        QVERIFY(all.contains(QStringLiteral("Ignore")));
    }

    void goneTargetOnlyWarns()
    {
        auto* widget = new QWidget;
        // The mix-in is built beside a plain widget instead of being inherited, so that it can
        // outlive its target.
        WynVisibilityAnimatable mix(widget);
        delete widget;
        LogCapture log;
        mix.setVisibleAnimated(true, false);
        QVERIFY(!mix.isShowingOrVisible());
        // One message comes from setVisibleAnimated() and one from isShowingOrVisible(), in that
        // order.
        QCOMPARE(log.messages().size(), 2);
        QCOMPARE(log.messages().first().text, QStringLiteral("Can't change visibility, no base widget was setted"));
        QCOMPARE(log.messages().last().text, QStringLiteral("Can't read visibility, no base widget was setted"));
    }

    // ---- geometry and opacity animators ----

    void toTheCurrentValueDoesNothing()
    {
        QWidget w(m_window);
        w.setGeometry(10, 10, 50, 50);
        w.show();
        WynGeometryAnimator animator(&w);
        animator.animateTo(QRect(100, 10, 50, 50), true, 300);
        QVERIFY(animator.isRunning());
        animationOf(animator)->setCurrentTime(150);
        // The easing curve is left at its default here, so the position at 150 ms is read from the
        // widget and not computed.
        const QRect halfway = w.geometry();
        // The widget is already at the requested place, so the running move must stop right there
        // and not carry on to x = 100.
        animator.animateTo(halfway, true, 300);
        QVERIFY(!animator.isRunning());
        QCOMPARE(w.geometry(), halfway);
    }

    void hiddenTargetJumps()
    {
        QWidget w(m_window);
        w.hide();
        WynGeometryAnimator animator(&w);
        QSignalSpy finished(&animator, &WynAbstractAnimator::finished);
        // Nobody can see a hidden widget move, so the geometry is set within the call, no
        // animation starts and finished() is not emitted.
        animator.animateTo(QRect(5, 6, 70, 80), true, 300);
        QVERIFY(!animator.isRunning());
        QCOMPARE(w.geometry(), QRect(5, 6, 70, 80));
        QCOMPARE(finished.count(), 0);
    }

    // Retargeting a 300 ms run after 100 ms: from where it is, over the 200 ms it had left.
    void retargetKeepsTheRemainingTime()
    {
        QWidget w(m_window);
        w.setGeometry(0, 0, 50, 50);
        w.show();
        WynGeometryAnimator animator(&w);
        animator.setEasingCurve(QEasingCurve::Linear);
        animator.animateTo(QRect(300, 0, 50, 50), true, 300);
        QVariantAnimation* a = animationOf(animator);
        a->setCurrentTime(100);
        // x has gone 100/300 of the way from 0 to 300, which is 100.
        QCOMPARE(w.geometry(), QRect(100, 0, 50, 50));
        // The 5000 ms passed here must not count, since a run is under way: 300 - 100 leaves 200
        // ms, starting from the current rectangle.
        animator.animateTo(QRect(100, 200, 50, 50), true, 5000);
        QCOMPARE(a->duration(), 200);
        QCOMPARE(a->startValue().toRect(), QRect(100, 0, 50, 50));
        QSignalSpy finished(&animator, &WynAbstractAnimator::finished);
        // The new run counts from its own zero: y is 200 × 100/200 = 100, while x stays at 100
        // because start and target agree on it.
        a->setCurrentTime(100);
        QCOMPARE(w.geometry(), QRect(100, 100, 50, 50));
        a->setCurrentTime(200);
        QCOMPARE(w.geometry(), QRect(100, 200, 50, 50));
        QCOMPARE(finished.count(), 1);
    }

    void fixedWidthFollows()
    {
        QWidget w(m_window);
        // A fixed horizontal policy makes the animator pin the width through both minimum and
        // maximum. The vertical policy is not fixed, so the maximum height must keep its default.
        w.setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
        w.setGeometry(0, 0, 40, 40);
        w.show();
        WynGeometryAnimator animator(&w);
        animator.animateTo(QRect(0, 0, 120, 60), false, 0);
        QCOMPARE(w.minimumWidth(), 120);
        QCOMPARE(w.maximumWidth(), 120);
        QCOMPARE(w.height(), 60);
        QCOMPARE(w.maximumHeight(), QWIDGETSIZE_MAX);
    }

    void zeroDurationJumpsToItsEnd()
    {
        QWidget w(m_window);
        w.setGeometry(0, 0, 40, 40);
        w.show();
        WynGeometryAnimator animator(&w);
        QSignalSpy finished(&animator, &WynAbstractAnimator::finished);
        // Animation is asked for, but with 0 ms the end must be reached before the call returns,
        // without a turn of the event loop.
        animator.animateTo(QRect(30, 30, 10, 10), true, 0);
        QVERIFY(!animator.isRunning());
        QCOMPARE(w.geometry(), QRect(30, 30, 10, 10));
    }

    // Shown at 0.01, then faded to 1.0 over the theme's 100 ms.
    void showFadesInFromFaint()
    {
        QWidget w(m_window);
        w.hide();
        WynOpacityAnimator animator(&w);
        // A duration of -1 leaves the choice to the animator, which the check for 100 ms below
        // confirms.
        animator.setVisibleAnimated(true, true, -1, false);
        QVERIFY(w.isVisible());
        QCOMPARE(effectOpacity(w), 0.01);
        QVERIFY(dynamic_cast<QCustomOpacityEffect*>(w.graphicsEffect()));
        QVariantAnimation* a = animationOf(animator);
        QCOMPARE(a->duration(), 100);
        QCOMPARE(a->endValue().toDouble(), 1.0);
        a->setCurrentTime(100);
        QCOMPARE(effectOpacity(w), 1.0);

        // An explicit 80 ms replaces the default. The widget is hidden only when the run reaches
        // its end, with the opacity at 0.0.
        animator.setVisibleAnimated(false, true, 80, false);
        QVERIFY(animator.isRunning());
        a->setCurrentTime(80);
        QVERIFY(!w.isVisible());
        QCOMPARE(effectOpacity(w), 0.0);
    }

    // A fading child is painted where it stands, not at its window's corner.
    void fadedChildPaintsInPlace()
    {
        m_window->setAutoFillBackground(true);
        m_window->setPalette(QPalette(Qt::white));
        FadeWidget w(m_window);
        w.setGeometry(150, 100, 40, 30);
        w.setAutoFillBackground(true);
        w.setPalette(QPalette(Qt::red));
        w.setOpacityAnimation(linearFade());
        w.showAnimated();
        QPropertyAnimation* a = opacityAnimation(w);
        a->setCurrentTime(100);
        QImage shot = m_window->grab().toImage();
        // The point is the middle of the child: 150 + 40/2 and 100 + 30/2. Red at half opacity
        // over white keeps red at 255 and brings green to about 128. The point (5, 5) lies outside
        // the child and must stay white, which it would not if the child were painted at the
        // corner.
        const QColor half = shot.pixelColor(170, 115);
        QCOMPARE(half.red(), 255);
        QVERIFY2(qAbs(half.green() - 128) < 8, qPrintable(half.name()));
        QCOMPARE(shot.pixelColor(5, 5), QColor(Qt::white));
        a->setCurrentTime(200);
        QCOMPARE(effectOpacity(w), 1.0);
        shot = m_window->grab().toImage();
        QCOMPARE(shot.pixelColor(170, 115), QColor(Qt::red));
        QCOMPARE(shot.pixelColor(5, 5), QColor(Qt::white));
    }

    // Opaque, the effect paints its widget straight: in place, and without laying out the hidden
    // windows below it that wait for their size (a popup of hundreds of items took 11 ms so).
    void opaqueEffectPaintsStraight()
    {
        m_window->setAutoFillBackground(true);
        m_window->setPalette(QPalette(Qt::white));
        QWidget panel(m_window);
        panel.setGeometry(150, 100, 40, 30);
        panel.setAutoFillBackground(true);
        panel.setPalette(QPalette(Qt::red));
        auto* effect = new CustomOpacityEffect(&panel);
        panel.show();
        // Counts the resize events that reach it. Qt holds back the event of a hidden widget until
        // it is shown or something forces the layout, so a count above 0 gives away such forcing.
        struct Popup : QWidget {
            using QWidget::QWidget;
            int resizes = 0;
            void resizeEvent(QResizeEvent*) override { ++resizes; }
        } popup(&panel, Qt::Popup);
        popup.resize(300, 500);
        // A window that is not exposed yet does not paint, and the zero count below would then
        // prove nothing.
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
        // The window's own paint; a grab would size every widget below it first.
        m_window->repaint();
        QCOMPARE(popup.resizes, 0);
        for (double opacity : {1.0, 0.5}) {
            effect->setOpacity(opacity);
            const QImage shot = m_window->grab().toImage();
            const QColor inside = shot.pixelColor(170, 115);
            QCOMPARE(inside.red(), 255);
            // Compares two truths: green must be near 0 when opaque and must not be at 0.5, where
            // white shines through and gives about 128.
            QCOMPARE(inside.green() < 10, opacity == 1.0);
            QCOMPARE(shot.pixelColor(5, 5), QColor(Qt::white));
        }
    }

    void opacityWithAnotherEffect()
    {
        QWidget w(m_window);
        w.show();
        auto* blur = new QGraphicsBlurEffect(&w);
        w.setGraphicsEffect(blur);
        WynOpacityAnimator animator(&w);
        // The blur occupies the only effect slot, so there is nothing to fade with: the animator
        // goes straight to the end, and an opacity of 0.0 hides the widget.
        animator.animateTo(0.0, true, 300);
        QVERIFY(!animator.isRunning());
        QVERIFY(!w.isVisible());
        QCOMPARE(w.graphicsEffect(), blur);
    }

    // ---- hide to tray ----

    void hideToTray()
    {
        WynHideToTrayAnimator animator(m_window, QEasingCurve::Linear, 400);
        QWidget* snapshot = nullptr;
        // The animator creates the snapshot in its constructor as a child object of the window but
        // a window itself, and isWindow() tells it from ordinary children.
        for (QWidget* child : m_window->findChildren<QWidget*>())
            if (child->isWindow())
                snapshot = child;
        QVERIFY(snapshot);
        QVERIFY(!snapshot->isVisible());

        m_window->move(40, 30);
        QVERIFY(animator.start());
        QVERIFY(animator.isRunning());
        QVERIFY(snapshot->isVisible());
        // A second start during a run is refused.
        QVERIFY(!animator.start());
        // The window is hidden some time after start() returns, so this one waits on the event
        // loop.
        QTRY_VERIFY(!m_window->isVisible());

        auto* geometry = snapshot->findChild<WynAbstractAnimator*>();
        QVERIFY(geometry);
        // The snapshot carries a geometry animator of its own. Setting it to the full 400 ms ends
        // the run and must hide the snapshot too.
        animationOf(*geometry)->setCurrentTime(400);
        QVERIFY(!animator.isRunning());
        QVERIFY(!snapshot->isVisible());
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        QCOMPARE(snapshot->geometry().size(), QSize(50, 10));
        QCOMPARE(snapshot->geometry().right(), area.right() - 200);
        QCOMPARE(snapshot->geometry().bottom(), area.bottom());

        QVERIFY(!animator.start()); // the window is hidden now
        m_window->show();
        QVERIFY(animator.start());
    }

    void targetRectOfTheWorkArea()
    {
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        // QRect::right() is left + width - 1, hence 49 and 9 for a size of 50 × 10. With an area
        // whose right() is 799, left is 550 and the rectangle's right() is 599, which is 799 -
        // 200.
        QCOMPARE(WynHideToTrayAnimator::targetRect(),
                 QRect(area.right() - 200 - 49, area.bottom() - 9, 50, 10));
    }
};

QTEST_MAIN(TestWynAnimators)
#include "tst_wynanimators.moc"
