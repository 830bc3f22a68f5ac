// Smooth wheel scrolling: how one wheel event is spread over frames, which bar it drives, and how
// late frames catch up. Frames are run by hand on a clock the test moves.

#include "animators/wynwheelanimator.h"

#include <QApplication>
#include <QScrollBar>
#include <QtTest>

#include <numeric>

namespace {

qint64 g_now = 0;

// Counts the wheel events that reach it unfiltered.
class Watched : public QWidget {
public:
    int wheels = 0;

protected:
    void wheelEvent(QWheelEvent* e) override
    {
        ++wheels;
        e->accept();
    }
};

// Records the deltas each bar receives; the bar still scrolls by them.
class BarLog : public QObject {
public:
    QVector<int> horizontal, vertical;

protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::Wheel) {
            const QPoint a = static_cast<QWheelEvent*>(e)->angleDelta();
            (o->objectName() == "h" ? horizontal : vertical) << (a.x() ? a.x() : a.y());
        }
        return false;
    }
};

struct Fixture {
    Watched watched;
    QScrollBar* h = new QScrollBar(Qt::Horizontal, &watched);
    QScrollBar* v = new QScrollBar(Qt::Vertical, &watched);
    BarLog log;
    WynWheelAnimator* animator = new WynWheelAnimator(&watched, h, v);

    explicit Fixture(int hMax = 100000, int vMax = 100000)
    {
        h->setObjectName("h");
        v->setObjectName("v");
        h->setRange(0, hMax);
        v->setRange(0, vMax);
        h->setValue(hMax / 2);
        v->setValue(vMax / 2);
        h->installEventFilter(&log);
        v->installEventFilter(&log);
        // Leave the shared wheel history of earlier cases behind.
        g_now += 10000;
    }
    bool wheel(int delta, Qt::Orientation o = Qt::Vertical)
    {
        const QPoint angle = o == Qt::Vertical ? QPoint(0, delta) : QPoint(delta, 0);
        QWheelEvent e(QPointF(5, 5), QPointF(5, 5), QPoint(), angle, Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        const int before = watched.wheels;
        QCoreApplication::sendEvent(&watched, &e);
        return watched.wheels == before;
    }
    // Runs frames at the given intervals (the last one repeats) until the glide ends; counts them.
    int glide(const QVector<int>& intervals = {8}, int limit = 1000)
    {
        int frames = 0;
        while (animator->isScrolling() && frames < limit) {
            g_now += intervals.at(std::min(frames, int(intervals.size()) - 1));
            animator->runFrame();
            ++frames;
        }
        return frames;
    }
};

int sum(const QVector<int>& v)
{
    return std::accumulate(v.begin(), v.end(), 0);
}

} // namespace

class TestWynWheelAnimator : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QApplication::setWheelScrollLines(3);
        WynWheelAnimator::setClock([] { return g_now; });
    }
    void cleanupTestCase() { WynWheelAnimator::setClock(nullptr); }

    // One notch lives 24 frames; the shares of its frames add up to its delta (each sent delta is
    // rounded, so the sent sum may miss it by half a unit a frame).
    void notchGlides_data()
    {
        QTest::addColumn<int>("easing");
        QTest::addColumn<double>("ratio");
        QTest::addColumn<double>("acceleration");
        QTest::addColumn<bool>("inverted");
        QTest::addColumn<double>("total");
        QTest::addColumn<int>("firstDelta");
        QTest::newRow("defaults") << 3 << 0.0 << 2.5 << false << 40 + 2.5 * 40 / 15 << 0;
        QTest::newRow("cosine") << 3 << 30.0 << 0.0 << false << 3600.0 << 0;
        QTest::newRow("linear") << 1 << 30.0 << 0.0 << false << 3600.0 << 0;
        QTest::newRow("quadratic") << 2 << 30.0 << 0.0 << false << 3600.0 << 0;
        QTest::newRow("constant") << 0 << 30.0 << 0.0 << false << 3600.0 << 150;
        QTest::newRow("inverted") << 3 << 30.0 << 0.0 << true << -3600.0 << 0;
        QTest::newRow("unknown easing") << 9 << 30.0 << 0.0 << false << 0.0 << 0;
    }
    void notchGlides()
    {
        QFETCH(int, easing);
        QFETCH(double, ratio);
        QFETCH(double, acceleration);
        QFETCH(bool, inverted);
        QFETCH(double, total);
        QFETCH(int, firstDelta);
        Fixture f;
        f.animator->setEasingMode(easing);
        if (ratio > 0)
            f.animator->setStepRatio(ratio);
        QCOMPARE(f.animator->stepRatio(), ratio > 0 ? ratio : 1.0 / 3);
        f.animator->setAcceleration(acceleration);
        f.animator->setInverted(inverted);
        QVERIFY(f.wheel(120));
        QCOMPARE(f.glide(), 24);
        QCOMPARE(f.log.vertical.size(), 24);
        QVERIFY(f.log.horizontal.isEmpty());
        QCOMPARE(f.log.vertical.first(), firstDelta);
        QVERIFY2(qAbs(sum(f.log.vertical) - total) <= 12, qPrintable(QString::number(sum(f.log.vertical))));
    }

    // Wheel events close together accelerate, counted in notches: fine wheels send part notches.
    void burstAccelerates_data()
    {
        QTest::addColumn<int>("events");
        QTest::addColumn<int>("delta");
        QTest::addColumn<double>("total");
        // Entry k of n gets d × (1 + 2.5 × min(notches so far / 15, 1)).
        QTest::newRow("15 notches") << 15 << 120 << 3600.0 * (15 + 2.5 * 120 / 15);
        QTest::newRow("20 notches, full from the 15th") << 20 << 120 << 3600.0 * (20 + 2.5 * 120 / 15 + 2.5 * 5);
        QTest::newRow("15 half notches") << 15 << 60 << 1800.0 * (15 + 2.5 * 120 / 30);
    }
    void burstAccelerates()
    {
        QFETCH(int, events);
        QFETCH(int, delta);
        QFETCH(double, total);
        Fixture f;
        f.animator->setStepRatio(30);
        for (int i = 0; i < events; ++i)
            f.wheel(delta);
        QCOMPARE(f.glide(), 24);
        QVERIFY2(qAbs(sum(f.log.vertical) - total) <= 12, qPrintable(QString::number(sum(f.log.vertical))));
    }

    void barChoice_data()
    {
        QTest::addColumn<bool>("horizontalWheel");
        QTest::addColumn<bool>("swapped");
        QTest::addColumn<int>("hMax");
        QTest::addColumn<int>("vMax");
        QTest::addColumn<QString>("bar");
        QTest::newRow("vertical wheel") << false << false << 100 << 100 << "v";
        QTest::newRow("horizontal wheel") << true << false << 100 << 100 << "h";
        QTest::newRow("swapped") << false << true << 100 << 100 << "h";
        QTest::newRow("swapped, no horizontal range") << false << true << 0 << 100 << "v";
        QTest::newRow("horizontal wheel, vertical range only") << true << false << 0 << 100 << "v";
        QTest::newRow("vertical wheel, horizontal range only") << false << false << 100 << 0 << "h";
        QTest::newRow("no range") << false << false << 0 << 0 << "";
    }
    void barChoice()
    {
        QFETCH(bool, horizontalWheel);
        QFETCH(bool, swapped);
        QFETCH(int, hMax);
        QFETCH(int, vMax);
        QFETCH(QString, bar);
        Fixture f(hMax, vMax);
        f.animator->setOrientationSwapped(swapped);
        // Taken even when nothing can scroll.
        QVERIFY(f.wheel(120, horizontalWheel ? Qt::Horizontal : Qt::Vertical));
        f.glide();
        QCOMPARE(f.log.horizontal.size(), bar == "h" ? 24 : 0);
        QCOMPARE(f.log.vertical.size(), bar == "v" ? 24 : 0);
    }

    void disabledPassesWheelOn()
    {
        Fixture f;
        f.animator->setEnabled(false);
        QVERIFY(!f.wheel(120));
        QCOMPARE(f.watched.wheels, 1);
        QVERIFY(!f.animator->isScrolling());
    }

    // A late frame advances more steps at once, and a run of late frames stays bounded (no
    // overflow, no endless frames) even when the view loses its range in the middle of a glide.
    void lateFrames_data()
    {
        QTest::addColumn<int>("vMax");
        QTest::addColumn<QVector<int>>("intervals");
        QTest::addColumn<bool>("dropRange");
        QTest::addColumn<int>("frames");
        // 1 step, then 4 steps a frame for the 23 left.
        QTest::newRow("one frame 40 ms late") << 1000 << QVector<int>{8, 40, 8} << false << 7;
        QTest::newRow("every frame 600 ms late") << 1000 << QVector<int>{600} << false << 2;
        QTest::newRow("nothing to scroll") << 0 << QVector<int>{600} << false << 24;
        QTest::newRow("range lost after the first frame") << 1000 << QVector<int>{600} << true << 2;
    }
    void lateFrames()
    {
        QFETCH(int, vMax);
        QFETCH(QVector<int>, intervals);
        QFETCH(bool, dropRange);
        QFETCH(int, frames);
        Fixture f(0, vMax);
        f.animator->setStepRatio(30);
        f.animator->setAcceleration(0);
        f.wheel(120);
        int ran = f.glide(intervals, 1);
        if (dropRange)
            f.v->setRange(0, 0);
        ran += f.glide(intervals.mid(std::min(1, int(intervals.size()) - 1)), 100);
        QCOMPARE(ran, frames);
        QVERIFY(!f.animator->isScrolling());
        if (vMax && !dropRange)
            QVERIFY(qAbs(sum(f.log.vertical) - 3600) <= frames);
        // The next notch glides from the start again.
        f.v->setRange(0, 1000);
        f.log.vertical.clear();
        f.wheel(120);
        QCOMPARE(f.glide(), 24);
        QCOMPARE(f.log.vertical.first(), 0);
    }

    void stopScrollEndsGlide()
    {
        Fixture f;
        f.wheel(120);
        f.glide({8}, 5);
        QTest::ignoreMessage(QtWarningMsg, "STOP SCROLL");
        f.animator->stopScroll();
        QVERIFY(!f.animator->isScrolling());
        f.log.vertical.clear();
        f.wheel(120);
        QCOMPARE(f.glide(), 24);
    }

    void deletedBarCannotScroll()
    {
        Fixture f;
        delete f.v;
        f.wheel(120);
        QCOMPARE(f.glide(), 24);
        QCOMPARE(f.log.horizontal.size(), 24);
    }
};

QTEST_MAIN(TestWynWheelAnimator)
#include "tst_wynwheelanimator.moc"
