// Property animator and widget state animator, driven by setting the animations' current time.

#include "animators/wynpropertyanimator.h"
#include "animators/wynwidgetstateanimator.h"

#include <QApplication>
#include <QPropertyAnimation>
#include <QtTest>

using namespace WynPainting;

namespace {

// Stands in for an animated widget. The value starts at -1, outside the ranges used here, so a
// start value that was never written shows up, and the write counter exposes redundant writes that
// leave the value unchanged.
class Target : public QObject {
    Q_OBJECT
    Q_PROPERTY(double value READ value WRITE setValue)
public:
    double value() const { return m_value; }
    void setValue(double v)
    {
        m_value = v;
        ++writes;
    }
    double m_value = -1;
    int writes = 0;
};

// Logs each call of the finish hook as the name plus the direction, for example "value backward",
// so tests can check both that a run reported its end and that a jump stayed silent.
class RecordingAnimator : public WynPropertyAnimator {
public:
    using WynPropertyAnimator::WynPropertyAnimator;
    QStringList finished;

protected:
    void animationFinished(const QByteArray& name, bool forward) override
    {
        finished << QStringLiteral("%1 %2").arg(QString::fromLatin1(name), forward ? "forward" : "backward");
    }
};

// Finds the animation by searching the animator's child objects for the property name, which works
// only while the animator is an ancestor of its animations. Returns null when there is none, and
// callers here use the result unchecked.
QPropertyAnimation* animationOf(const QObject* animator, const QByteArray& name)
{
    for (QPropertyAnimation* a : animator->findChildren<QPropertyAnimation*>())
        if (a->propertyName() == name)
            return a;
    return nullptr;
}

// The hover timing of the theme: 200 ms out, 500 ms back.
WynAnimationParams hoverLike(double start = 0.0, double end = 1.0)
{
    // The order is forward curve and duration, backward curve and duration, then start and end
    // value. Forward runs towards the end value, backward towards the start value.
    return {QEasingCurve::OutCubic, 200, QEasingCurve::InCubic, 500, start, end};
}

// A target whose "value" is animated with the given parameters.
struct Fixture {
    // The lookup has to follow setAnimation(), because the animation object does not exist before
    // it. Since target is declared before animator, it is destroyed after it, and the animations
    // never outlive the object they write to.
    explicit Fixture(const WynAnimationParams& params = hoverLike())
    {
        animator.setAnimation(&target, "value", params);
        animation = animationOf(&animator, "value");
    }
    Target target;
    RecordingAnimator animator;
    QPropertyAnimation* animation = nullptr;
};

// Lets every running animation of the object reach its end.
void settle(const QObject* owner)
{
    // Setting the time to the end of the run makes Qt stop the animation at once, with no event
    // loop involved. That end is the full duration when running forward but 0 when running
    // backward, as a backward run counts its time down.
    for (QPropertyAnimation* a : owner->findChildren<QPropertyAnimation*>())
        if (a->state() != QAbstractAnimation::Stopped) {
            if (a->state() == QAbstractAnimation::Paused)
                a->resume();
            a->setCurrentTime(a->direction() == QAbstractAnimation::Forward ? a->duration() : 0);
        }
}

} // namespace

class TestWynPropertyAnimator : public QObject {
    Q_OBJECT

private slots:
    void setupWritesStartValue()
    {
        Target target;
        RecordingAnimator animator;
        animator.setAnimation(&target, "value", hoverLike(0.25, 1.0));
        // Setup writes the start value itself, before any call to animate().
        QCOMPARE(target.value(), 0.25);
        QVERIFY(animator.hasAnimation("value"));
        // An animation that has never run counts as being at its start, that is, in the backward
        // direction.
        QVERIFY(!animator.isForward("value"));
        const int writes = target.writes;
        // The value already rests at the start, so a request to go there neither runs nor writes.
        // Comparing the write counts catches a redundant write that the value alone would hide.
        animator.animate("value", false);
        QVERIFY(!animator.isAnimating("value"));
        QCOMPARE(target.writes, writes);
        QVERIFY(!animator.hasAnimation("other"));
        // An unknown name yields parameters with an invalid start value, which is how a caller can
        // tell them from configured ones.
        QVERIFY(!animator.animationParams("other").startValue.isValid());
        QCOMPARE(animator.animationParams("value").backwardDuration, 500);
    }

    // Forward 200 ms reversed at 80 ms (fraction 0.4) onto 500 ms back: continues from 200 ms.
    void reversalKeepsTheFraction()
    {
        Fixture f;
        Target& target = f.target;
        RecordingAnimator& animator = f.animator;
        QPropertyAnimation* a = f.animation;
        animator.animate("value", true);
        QCOMPARE(a->state(), QAbstractAnimation::Running);
        QCOMPARE(a->duration(), 200);
        a->setCurrentTime(80);
        // OutCubic at 0.4 is 1 − 0.6³ = 0.784.
        QCOMPARE(target.value(), QEasingCurve(QEasingCurve::OutCubic).valueForProgress(0.4));

        animator.animate("value", true); // same direction: runs on untouched
        QCOMPARE(a->currentTime(), 80);

        animator.animate("value", false);
        QVERIFY(!animator.isForward("value"));
        QCOMPARE(a->state(), QAbstractAnimation::Running);
        QCOMPARE(a->direction(), QAbstractAnimation::Backward);
        QCOMPARE(a->duration(), 500);
        // 80 of 200 ms is 0.4, and 0.4 of 500 ms is 200 ms, which is also the time left, as the
        // run counts down to 0.
        QCOMPARE(a->currentTime(), 200);
        QCOMPARE(a->easingCurve().type(), QEasingCurve::InCubic);
        // The fraction of time is kept, not the value: InCubic at 0.4 is 0.064, so the value steps
        // down from 0.784 at the moment of reversal.
        QCOMPARE(target.value(), QEasingCurve(QEasingCurve::InCubic).valueForProgress(0.4));

        // Time 0 is the end of a backward run, so this stops it and triggers the finish hook once.
        // The abandoned forward run must leave no entry of its own.
        a->setCurrentTime(0);
        QCOMPARE(target.value(), 0.0);
        QVERIFY(!animator.isAnimating("value"));
        QCOMPARE(animator.finished, QStringList{"value backward"});
    }

    // A move without animation lands on the target value and ends the run there, quietly.
    void nonAnimatedMoveEndsTheRun()
    {
        Fixture f;
        Target& target = f.target;
        RecordingAnimator& animator = f.animator;
        QPropertyAnimation* a = f.animation;
        animator.animate("value", true);
        a->setCurrentTime(100);
        // The third argument switches the animation off: the value goes straight to the start
        // value although the forward run was only halfway.
        animator.animate("value", false, false);
        QCOMPARE(target.value(), 0.0);
        QVERIFY(!animator.isAnimating("value"));
        animator.animate("value", false); // towards the value it holds: nothing
        QVERIFY(!animator.isAnimating("value"));
        animator.animate("value", true);
        QCOMPARE(a->state(), QAbstractAnimation::Running);
        QCOMPARE(a->direction(), QAbstractAnimation::Forward);
        QCOMPARE(a->duration(), 200);
        // The interrupted run left no position behind, so the new one starts at 0 and not at the
        // earlier 100 ms.
        QCOMPARE(a->currentTime(), 0);
        // Neither the jump nor the cancelled run calls the finish hook, and the new run has not
        // ended yet.
        QVERIFY(animator.finished.isEmpty());
    }

    void nonAnimatedMoveOfAStoppedAnimationWrites()
    {
        Fixture f;
        Target& target = f.target;
        RecordingAnimator& animator = f.animator;
        // There is no run to end here, so the jump has to write the value itself, in both
        // directions.
        animator.animate("value", true, false);
        QCOMPARE(target.value(), 1.0);
        QVERIFY(!animator.isAnimating("value"));
        animator.animate("value", false, false);
        QCOMPARE(target.value(), 0.0);
        QVERIFY(animator.finished.isEmpty());
    }

    void reconfigureWhileRunningBackward()
    {
        Fixture f;
        Target& target = f.target;
        RecordingAnimator& animator = f.animator;
        QPropertyAnimation* a = f.animation;
        // Jumping to the end first gives the backward run its full length of 500 ms, of which 250
        // are then left.
        animator.animate("value", true, false);
        animator.animate("value", false);
        a->setCurrentTime(250);
        // New parameters apply to a run in progress and follow its direction: the duration becomes
        // 1000 ms with OutQuad, not the forward 100 ms with Linear.
        animator.setAnimation(&target, "value", {QEasingCurve::Linear, 100, QEasingCurve::OutQuad, 1000, 0.5, 1.0});
        QCOMPARE(a->state(), QAbstractAnimation::Running);
        QCOMPARE(a->duration(), 1000);
        QCOMPARE(a->easingCurve().type(), QEasingCurve::OutQuad);
        QCOMPARE(a->startValue().toDouble(), 0.5);
        a->setCurrentTime(0);
        // The running animation ends on the new start value of 0.5, not on the 0.0 it was heading
        // for when it began.
        QCOMPARE(target.value(), 0.5);
    }

    // A zero duration moves at once, in either direction, without a run.
    void zeroDurationJumps()
    {
        Target target;
        RecordingAnimator animator;
        animator.setAnimation(&target, "value", {QEasingCurve::Linear, 0, QEasingCurve::Linear, 0, 0.0, 1.0});
        animator.animate("value", true);
        QCOMPARE(target.value(), 1.0);
        QVERIFY(!animator.isAnimating("value"));
        animator.animate("value", false);
        QCOMPARE(target.value(), 0.0);
        QVERIFY(!animator.isAnimating("value"));

        // Only the forward way is instant; the way back still runs.
        animator.setAnimation(&target, "value", {QEasingCurve::Linear, 0, QEasingCurve::Linear, 300, 0.0, 1.0});
        QPropertyAnimation* a = animationOf(&animator, "value");
        animator.animate("value", true);
        QCOMPARE(target.value(), 1.0);
        animator.animate("value", false);
        QCOMPARE(a->state(), QAbstractAnimation::Running);
        QCOMPARE(a->duration(), 300);
        // A backward run starts at its full duration. After the instant forward move the value is
        // at the end, so the whole 300 ms lie ahead, and 150 ms on a linear curve is 0.5.
        QCOMPARE(a->currentTime(), 300);
        a->setCurrentTime(150);
        QCOMPARE(target.value(), 0.5);
    }

    // Names may be temporaries: the animator keeps its own copy.
    void temporaryNames()
    {
        Target target;
        RecordingAnimator animator;
        // The byte array dies at the end of this statement. The next call passes another temporary
        // with equal content, so the lookup must compare text and not rely on the caller's buffer.
        animator.setAnimation(&target, QString(QStringLiteral("va") + QStringLiteral("lue")).toUtf8(), hoverLike());
        animator.animate(QByteArray("value"), true, false);
        QCOMPARE(target.value(), 1.0);
    }

    void targetWithoutTheProperty()
    {
        QObject plain;
        RecordingAnimator animator;
        animator.setAnimation(&plain, "missing", hoverLike());
        QVERIFY(animator.hasAnimation("missing"));
        // QObject::setProperty() would add a dynamic property for an unknown name. Setup must not
        // create one on the target as a side effect, although the animation itself is registered.
        QVERIFY(!plain.property("missing").isValid());
    }
};

class TestWynWidgetStateAnimator : public QObject {
    Q_OBJECT

private slots:
    void initialValues()
    {
        WynWidgetStateAnimator animator;
        QCOMPARE(animator.state(), Normal);
        QCOMPARE(animator.disableOpacity(), 1.0);
        QCOMPARE(animator.hoverOpacity(), 0.0);
        QCOMPARE(animator.pressOpacity(), 0.0);
        QCOMPARE(animationOf(&animator, "hoverOpacity")->duration(), 200);
        QCOMPARE(animationOf(&animator, "disableOpacity")->endValue().toDouble(), 0.6);
    }

    // From a settled previous state: which opacities run (and which way), and where they end.
    void transitions_data()
    {
        // States travel as int so that a row can also pass 3, a value handled as unknown. The
        // settled values are listed in the order disable, hover, press.
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<QString>("running"); // d, h, p: animations running after the change
        QTest::addColumn<QList<double>>("settled");
        QTest::newRow("normal to hover") << int(Normal) << int(Hover) << "h" << QList<double>{1.0, 1.0, 0.0};
        QTest::newRow("hover to normal") << int(Hover) << int(Normal) << "h" << QList<double>{1.0, 0.0, 0.0};
        // Pressing without hovering first has to bring in both opacities, while from Hover only
        // the press opacity is missing.
        QTest::newRow("normal to pressed") << int(Normal) << int(Pressed) << "hp" << QList<double>{1.0, 1.0, 1.0};
        QTest::newRow("hover to pressed") << int(Hover) << int(Pressed) << "p" << QList<double>{1.0, 1.0, 1.0};
        QTest::newRow("pressed to hover") << int(Pressed) << int(Hover) << "p" << QList<double>{1.0, 1.0, 0.0};
        QTest::newRow("pressed to normal") << int(Pressed) << int(Normal) << "hp" << QList<double>{1.0, 0.0, 0.0};
        QTest::newRow("normal to disabled") << int(Normal) << int(Disabled) << "d" << QList<double>{0.6, 0.0, 0.0};
        QTest::newRow("hover to disabled") << int(Hover) << int(Disabled) << "dh" << QList<double>{0.6, 0.0, 0.0};
        QTest::newRow("disabled to normal") << int(Disabled) << int(Normal) << "d" << QList<double>{1.0, 0.0, 0.0};
        // Unlike the way to Normal, this change runs nothing and sets all three values at once.
        QTest::newRow("disabled to hover jumps") << int(Disabled) << int(Hover) << "" << QList<double>{1.0, 1.0, 0.0};
        // The checked states do not simply mirror the plain ones: Normal to Pressed animates, but
        // this pair jumps.
        QTest::newRow("checked to checked pressed jumps")
            << int(Checked) << int(CheckedPressed) << "" << QList<double>{1.0, 1.0, 1.0};
        QTest::newRow("checked hover to checked pressed")
            << int(CheckedHover) << int(CheckedPressed) << "p" << QList<double>{1.0, 1.0, 1.0};
        QTest::newRow("checked hover to checked disabled")
            << int(CheckedHover) << int(CheckedDisabled) << "dh" << QList<double>{0.6, 0.0, 0.0};
        QTest::newRow("unknown state jumps home") << int(Pressed) << 3 << "" << QList<double>{1.0, 0.0, 0.0};
    }
    void transitions()
    {
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(QString, running);
        QFETCH(QList<double>, settled);
        WynWidgetStateAnimator animator;
        // Reach `from` the way a widget does, then let everything settle.
        if (from == Pressed || from == CheckedPressed)
            animator.setState(WidgetState(from == Pressed ? Hover : CheckedHover));
        // Settling after each step matters, because an opacity still in motion would be reported
        // as running and blamed on the change under test.
        settle(&animator);
        animator.setState(WidgetState(from));
        settle(&animator);

        // The spy is created after the preparation, so it counts only the change under test. Rows
        // that run no animation must still ask for a repaint, or the jump would stay invisible.
        QSignalSpy repaints(&animator, &WynWidgetStateAnimator::repaintRequest);
        animator.setState(WidgetState(to));
        QVERIFY(repaints.count() >= 1);
        QString actual;
        const QByteArray names[] = {"disableOpacity", "hoverOpacity", "pressOpacity"};
        const char keys[] = {'d', 'h', 'p'};
        // The letters are collected in the fixed order d, h, p, so the table has to spell its
        // combinations that way, "dh" and not "hd".
        for (int i = 0; i < 3; ++i)
            if (animationOf(&animator, names[i])->state() == QAbstractAnimation::Running)
                actual += QLatin1Char(keys[i]);
        QCOMPARE(actual, running);
        settle(&animator);
        QCOMPARE((QList<double>{animator.disableOpacity(), animator.hoverOpacity(), animator.pressOpacity()}), settled);
    }

    void sameStateEmitsNothing()
    {
        WynWidgetStateAnimator animator;
        animator.setState(Hover);
        QSignalSpy repaints(&animator, &WynWidgetStateAnimator::repaintRequest);
        animator.setState(Hover);
        // The fade started by the first call may still be running, but no event loop turns here,
        // so a tick cannot add a repaint of its own.
        QCOMPARE(repaints.count(), 0);
    }

    // Leaving Hover 100 ms into the 200 ms fade-in runs back over 250 ms (half of 500 ms).
    void leavingHoverMidway()
    {
        WynWidgetStateAnimator animator;
        QPropertyAnimation* hover = animationOf(&animator, "hoverOpacity");
        animator.setState(Hover);
        hover->setCurrentTime(100);
        QSignalSpy repaints(&animator, &WynWidgetStateAnimator::repaintRequest);
        animator.setState(Normal);
        QCOMPARE(hover->duration(), 500);
        QCOMPARE(hover->currentTime(), 250);
        QCOMPARE(hover->direction(), QAbstractAnimation::Backward);
        hover->setCurrentTime(125);
        // One repaint comes from the state change and at least one more from the step of the
        // animation. InCubic at 125 / 500 = 0.25 is about 0.016.
        QVERIFY(repaints.count() >= 2);
        QCOMPARE(animator.hoverOpacity(), QEasingCurve(QEasingCurve::InCubic).valueForProgress(0.25));
    }

    void replacedAnimations()
    {
        WynWidgetStateAnimator animator;
        animator.setDisableAnimation({QEasingCurve::OutCubic, 500, QEasingCurve::InCubic, 500, 1.0, 0.2});
        animator.setHoverAnimation({QEasingCurve::Linear, 0, QEasingCurve::Linear, 0, 0.0, 1.0});
        animator.setState(Hover);
        QCOMPARE(animator.hoverOpacity(), 1.0); // zero duration: at once
        animator.setState(Disabled);
        settle(&animator);
        // The end value comes from the replaced parameters, not from the built-in 0.6.
        QCOMPARE(animator.disableOpacity(), 0.2);
    }
};

// QTEST_MAIN handles a single test class, so two of them need their own main. The results are
// combined with OR, so a failure in the first class still gives a non-zero exit status when the
// second one passes.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    int status = 0;
    {
        TestWynPropertyAnimator test;
        status |= QTest::qExec(&test, argc, argv);
    }
    {
        TestWynWidgetStateAnimator test;
        status |= QTest::qExec(&test, argc, argv);
    }
    return status;
}

#include "tst_wynpropertyanimator.moc"
