// Animated slider with trim handles: the mapping between points and values, groove clicks that jump
// while later value changes glide, and the trims that keep one value apart under drags and keys.

#include "widgets/wynanimatedslider.h"

#include <QtTest>

namespace {

// A shown slider 220 wide with 20-pixel handles over the range 0 to 100.
struct Rig {
    // The window is declared before the slider, so it exists when the slider is built as its
    // child, and its destructor deletes the slider.
    QWidget window;
    WynAnimatedSlider* slider;

    // The range is set before the trims, because setTrimRange() limits its arguments to the
    // current range. One 20-pixel handle in a width of 220 leaves 200 pixels of travel, two per
    // value, so without trims value 50 lies at x = 110.
    explicit Rig(bool trims = false)
        : slider(new WynAnimatedSlider(Qt::Horizontal, &window))
    {
        slider->setRange(0, 100);
        slider->handle()->setFixedSize(20, 20);
        slider->setGeometry(10, 10, 220, 20);
        window.resize(240, 40);
        if (trims) {
            slider->setTrimEnabled(true);
            slider->lowerTrimHandle()->setFixedSize(20, 20);
            slider->upperTrimHandle()->setFixedSize(20, 20);
            slider->setTrimRange(20, 60);
        }
        window.show();
    }

    QPoint globalAt(int value) const { return slider->mapToGlobal(slider->pointForValue(value)); }

    // A press on the handle's hot spot, moves to the given values, release at the last one.
    void drag(SliderButton* handle, const QList<int>& values)
    {
        // The press starts on the hot spot itself, so the cursor has no offset to the handle. With
        // an empty list no move is sent and the release lands on the press point, which trimKeys()
        // uses to press a trim without dragging it.
        const QPoint start = handle->mapToGlobal(handle->hotSpot());
        send(handle, QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
        QPoint last = start;
        for (int v : values) {
            last = globalAt(v);
            send(handle, QEvent::MouseMove, last, Qt::NoButton, Qt::LeftButton);
        }
        send(handle, QEvent::MouseButtonRelease, last, Qt::LeftButton, Qt::NoButton);
    }

    // The local point is worked out afresh for each event, since the target may have moved after
    // the last one. sendEvent() goes straight to the given widget without hit testing or regard to
    // a mouse grab, so callers must name the widget that should receive the event.
    static void send(QWidget* target, QEvent::Type type, const QPoint& global, Qt::MouseButton button,
                     Qt::MouseButtons buttons)
    {
        QMouseEvent event(type, target->mapFromGlobal(global), global, button, buttons, Qt::NoModifier);
        QApplication::sendEvent(target, &event);
    }
};

} // namespace

class TestWynAnimatedSlider : public QObject {
    Q_OBJECT
private slots:
    void mapping_data();
    void mapping();
    void grooveClickJumpsThenSetValueGlides();
    void groovePressThenMoveDrags();
    void trimDrags_data();
    void trimDrags();
    void trimKeys_data();
    void trimKeys();
    void pressingTrimMovesValue();
    void setTrimRange_data();
    void setTrimRange();
    void narrowedRangeRaisesTrim();
    void ignoredPresses_data();
    void ignoredPresses();
};

void TestWynAnimatedSlider::mapping_data()
{
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("value");
    QTest::addColumn<bool>("roundTrip");

    QTest::newRow("travel start") << 10 << 0 << true;
    QTest::newRow("middle") << 110 << 50 << true;
    QTest::newRow("travel end") << 210 << 100 << true;
    // Three pixels past the travel start are 1.5 values, which rounds to 2. Value 2 itself lies at
    // x = 14, so this row cannot be checked backwards.
    QTest::newRow("rounded") << 13 << 2 << false;
    // Unlimited, x = 0 would give -5 and x = 219 in the next row 104.5. Both are held at the ends
    // of the range, whose points are 10 and 210, so there is no round trip here either.
    QTest::newRow("before the start") << 0 << 0 << false;
    QTest::newRow("beyond the end") << 219 << 100 << false;
}

void TestWynAnimatedSlider::mapping()
{
    QFETCH(int, x);
    QFETCH(int, value);
    QFETCH(bool, roundTrip);

    WynAnimatedSlider slider(Qt::Horizontal);
    slider.setRange(0, 100);
    slider.handle()->setFixedSize(20, 20);
    slider.resize(220, 20);
    QCOMPARE(slider.valueAtPoint(QPoint(x, 3)), value);
    if (roundTrip)
        QCOMPARE(slider.pointForValue(value), QPoint(x, 10));

    // Vertically the values grow upwards.
    WynAnimatedSlider vertical(Qt::Vertical);
    vertical.setRange(0, 100);
    vertical.handle()->setFixedSize(20, 20);
    vertical.resize(20, 220);
    // The column x is mirrored into y: x = 10 becomes y = 210 near the bottom and still means 0,
    // while x = 210 becomes y = 10 and means 100.
    QCOMPARE(vertical.valueAtPoint(QPoint(3, 220 - x)), value);
    if (roundTrip)
        QCOMPARE(vertical.pointForValue(value), QPoint(10, 220 - x));
}

void TestWynAnimatedSlider::grooveClickJumpsThenSetValueGlides()
{
    Rig rig;
    QVERIFY(QTest::qWaitForWindowExposed(&rig.window));
    SliderButton* handle = rig.slider->handle();
    QSignalSpy changed(rig.slider, &QAbstractSlider::valueChanged);

    // The handle rests at value 0, centred on x = 10, so the point for 75 at x = 160 is bare
    // groove. The press alone must set the value, before the release.
    QTest::mousePress(rig.slider, Qt::LeftButton, Qt::NoModifier, rig.slider->pointForValue(75));
    QCOMPARE(rig.slider->value(), 75);
    QCOMPARE(changed.count(), 1);
    QVERIFY(!handle->isAnimating());
    QCOMPARE(handle->geometry().center(), rig.slider->pointForValue(75));
    QTest::mouseRelease(rig.slider, Qt::LeftButton, Qt::NoModifier, rig.slider->pointForValue(75));

    rig.slider->setValue(20);
    QVERIFY(handle->isAnimating());
    // QTRY_COMPARE runs the event loop and repeats the comparison until the glide has ended or a
    // timeout passes. A plain QCOMPARE would catch the handle on its way.
    QTRY_COMPARE(handle->geometry().center(), rig.slider->pointForValue(20));
}

void TestWynAnimatedSlider::groovePressThenMoveDrags()
{
    Rig rig;
    QVERIFY(QTest::qWaitForWindowExposed(&rig.window));
    SliderButton* handle = rig.slider->handle();
    QSignalSpy moved(rig.slider, &QAbstractSlider::sliderMoved);
    QTest::mousePress(rig.slider, Qt::LeftButton, Qt::NoModifier, rig.slider->pointForValue(30));
    QCOMPARE(rig.slider->value(), 30);
    QVERIFY(rig.slider->isSliderDown());

    // The move after the press hands the drag to the handle, which then follows the cursor.
    QMouseEvent move(QEvent::MouseMove, rig.slider->pointForValue(50), rig.globalAt(50), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    // The move goes to the slider, which received the press. By the time sendEvent() returns, the
    // handle must hold the mouse grab and the value must be 50.
    QApplication::sendEvent(rig.slider, &move);
    QCOMPARE(QWidget::mouseGrabber(), handle);
    QCOMPARE(rig.slider->value(), 50);
    QVERIFY(moved.count() >= 1);
    QCOMPARE(handle->geometry().center(), rig.slider->pointForValue(50));
    // The handle holds the grab now, so the release is sent to it. Both the grab and the
    // slider-down state must end here.
    Rig::send(handle, QEvent::MouseButtonRelease, rig.globalAt(50), Qt::LeftButton, Qt::NoButton);
    QVERIFY(!QWidget::mouseGrabber());
    QVERIFY(!rig.slider->isSliderDown());
}

void TestWynAnimatedSlider::trimDrags_data()
{
    QTest::addColumn<QString>("which");
    QTest::addColumn<QList<int>>("moves");
    QTest::addColumn<int>("lower");
    QTest::addColumn<int>("upper");
    QTest::addColumn<int>("value");

    // The rows start from trims 20 and 60 and value 40. Here the cursor goes on to 90, but the
    // lower trim halts at 60 - 1 = 59 and the value follows the dragged trim there.
    QTest::newRow("lower stops one below upper") << "lower" << QList<int>{40, 90} << 59 << 60 << 59;
    QTest::newRow("upper stops one above lower") << "upper" << QList<int>{30, 0} << 20 << 21 << 21;
    QTest::newRow("lower to the minimum") << "lower" << QList<int>{0} << 0 << 60 << 0;
    QTest::newRow("value handle stops at the upper trim") << "value" << QList<int>{50, 95} << 20 << 60 << 60;
    QTest::newRow("value handle stops at the lower trim") << "value" << QList<int>{5} << 20 << 60 << 20;
}

void TestWynAnimatedSlider::trimDrags()
{
    QFETCH(QString, which);
    QFETCH(QList<int>, moves);
    QFETCH(int, lower);
    QFETCH(int, upper);
    QFETCH(int, value);

    Rig rig(true);
    QVERIFY(QTest::qWaitForWindowExposed(&rig.window));
    // drag() takes its start from where the handle is at that moment, so a glide still under way
    // would make the start depend on timing.
    rig.slider->setAnimated(false);
    rig.slider->setValue(40);
    SliderButton* handle = which == "lower" ? rig.slider->lowerTrimHandle()
        : which == "upper"                  ? rig.slider->upperTrimHandle()
                                            : rig.slider->handle();
    QSignalSpy ranges(rig.slider, &WynAnimatedSlider::trimRangeChanged);

    rig.drag(handle, moves);
    QCOMPARE(rig.slider->trimRange(), qMakePair(lower, upper));
    QCOMPARE(rig.slider->value(), value);
    QVERIFY(!rig.slider->isSliderDown());
    if (which != "value") {
        QVERIFY(ranges.count() >= 1);
        // A drag may report positions on the way, such as 40 before 59, so the last signal is the
        // one compared.
        QCOMPARE(ranges.last().at(0).toInt(), lower);
        QCOMPARE(ranges.last().at(1).toInt(), upper);
        // The trim handle rests at its own limited value and not under the cursor: in the first
        // row at 59, although the release was at 90.
        QCOMPARE(handle->mapToGlobal(handle->hotSpot()), rig.globalAt(handle->value()));
    } else {
        QCOMPARE(ranges.count(), 0);
    }

    // A groove click beyond the trims lands on the nearer trim.
    rig.slider->setValue(lower);
    // The value was put on the lower trim first so that the click has to move it; in a row that
    // ends at 60 it would otherwise be right already. With the upper trim at 60 the click is at
    // 70, with 21 it is at 31.
    QTest::mouseClick(rig.slider, Qt::LeftButton, Qt::NoModifier, rig.slider->pointForValue(upper + 10 > 100 ? 100 : upper + 10));
    QCOMPARE(rig.slider->value(), upper);
}

void TestWynAnimatedSlider::trimKeys_data()
{
    QTest::addColumn<bool>("upperLast");
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("shift");
    QTest::addColumn<int>("startLower");
    QTest::addColumn<int>("startUpper");
    QTest::addColumn<int>("lower");
    QTest::addColumn<int>("upper");

    QTest::newRow("lower steps right") << false << int(Qt::Key_Right) << false << 20 << 60 << 21 << 60;
    QTest::newRow("lower pages left") << false << int(Qt::Key_Left) << true << 20 << 60 << 10 << 60;
    // Shift moves by the page step of 10, and 55 + 10 = 65 would pass the upper trim, so the lower
    // one stops at 59. For the upper trim two rows below, 25 - 10 = 15 becomes 21.
    QTest::newRow("lower stops below upper") << false << int(Qt::Key_Right) << true << 55 << 60 << 59 << 60;
    QTest::newRow("lower at the minimum") << false << int(Qt::Key_Left) << false << 0 << 60 << 0 << 60;
    QTest::newRow("upper stops above lower") << true << int(Qt::Key_Left) << true << 20 << 25 << 20 << 21;
    QTest::newRow("upper at the maximum") << true << int(Qt::Key_Right) << false << 20 << 100 << 20 << 100;
    QTest::newRow("other keys consumed") << false << int(Qt::Key_End) << false << 20 << 60 << 20 << 60;
}

void TestWynAnimatedSlider::trimKeys()
{
    QFETCH(bool, upperLast);
    QFETCH(int, key);
    QFETCH(bool, shift);
    QFETCH(int, startLower);
    QFETCH(int, startUpper);
    QFETCH(int, lower);
    QFETCH(int, upper);

    Rig rig(true);
    QVERIFY(QTest::qWaitForWindowExposed(&rig.window));
    rig.slider->setAnimated(false);
    rig.slider->setPageStep(10);
    rig.slider->setTrimRange(startLower, startUpper);
    // The keys act on the trim pressed last, and on the lower one when neither was pressed. The
    // empty drag makes the upper trim the last.
    if (upperLast)
        rig.drag(rig.slider->upperTrimHandle(), {});
    // Read after the drag, because pressing a trim already moves the value to it.
    const int valueBefore = rig.slider->value();

    QKeyEvent press(QEvent::KeyPress, key, shift ? Qt::ShiftModifier : Qt::NoModifier);
    QApplication::sendEvent(rig.slider, &press);
    // An ignored key would travel on to the window, a plain QWidget that ignores it too, so an
    // accepted event shows that the slider took it.
    QVERIFY(press.isAccepted());
    QCOMPARE(rig.slider->trimRange(), qMakePair(lower, upper));
    const bool moved = lower != startLower || upper != startUpper;
    // The value goes to the trim that moved, 21 in the first row. When no trim moved, the value
    // must stay as it was.
    QCOMPARE(rig.slider->value(), moved ? (upperLast ? upper : lower) : valueBefore);
}

void TestWynAnimatedSlider::pressingTrimMovesValue()
{
    Rig rig(true);
    QVERIFY(QTest::qWaitForWindowExposed(&rig.window));
    rig.slider->setValue(40);
    QSignalSpy pressed(rig.slider, &WynAnimatedSlider::upperTrimPressed);
    QSignalSpy released(rig.slider, &WynAnimatedSlider::upperTrimReleased);
    SliderButton* upper = rig.slider->upperTrimHandle();
    Rig::send(upper, QEvent::MouseButtonPress, upper->mapToGlobal(upper->hotSpot()), Qt::LeftButton, Qt::LeftButton);
    QCOMPARE(rig.slider->value(), 60);
    QCOMPARE(pressed.count(), 1);
    QCOMPARE(pressed.at(0).at(0).toInt(), 60);
    QVERIFY(rig.slider->isSliderDown());
    // The press waited for the value handle to arrive.
    QVERIFY(!rig.slider->handle()->isAnimating());
    // No event loop has run in the test since sendEvent() returned, so the value handle must have
    // reached 60 within the press itself.
    QCOMPARE(rig.slider->handle()->mapToGlobal(rig.slider->handle()->hotSpot()), rig.globalAt(60));
    Rig::send(upper, QEvent::MouseButtonRelease, upper->mapToGlobal(upper->hotSpot()), Qt::LeftButton, Qt::NoButton);
    QCOMPARE(released.count(), 1);
    QVERIFY(!rig.slider->isSliderDown());
}

void TestWynAnimatedSlider::setTrimRange_data()
{
    QTest::addColumn<int>("minimum");
    QTest::addColumn<int>("maximum");
    QTest::addColumn<int>("lower");
    QTest::addColumn<int>("upper");
    QTest::addColumn<int>("storedLower");
    QTest::addColumn<int>("storedUpper");

    QTest::newRow("swapped") << 0 << 100 << 70 << 30 << 30 << 70;
    // The pair is put in order as 30 and 70, then limited to 10 to 50, which leaves 30 and 50.
    QTest::newRow("limited to the range") << 10 << 50 << 70 << 30 << 30 << 50;
    QTest::newRow("below the minimum") << 10 << 50 << 0 << 20 << 10 << 20;
}

void TestWynAnimatedSlider::setTrimRange()
{
    QFETCH(int, minimum);
    QFETCH(int, maximum);
    QFETCH(int, lower);
    QFETCH(int, upper);
    QFETCH(int, storedLower);
    QFETCH(int, storedUpper);

    WynAnimatedSlider slider(Qt::Horizontal);
    slider.setRange(minimum, maximum);
    QSignalSpy ranges(&slider, &WynAnimatedSlider::trimRangeChanged);
    slider.setTrimRange(lower, upper);
    QCOMPARE(slider.trimRange(), qMakePair(storedLower, storedUpper));
    QCOMPARE(ranges.count(), 1);
    // The same arguments lead to the pair already stored, even where they were swapped or limited,
    // so no second signal may come.
    slider.setTrimRange(lower, upper);
    QCOMPARE(ranges.count(), 1);
    slider.setTrimRangeSilently(storedLower + 1, storedUpper);
    QCOMPARE(ranges.count(), 1);
    QCOMPARE(slider.trimRange().first, storedLower + 1);
}

void TestWynAnimatedSlider::narrowedRangeRaisesTrim()
{
    WynAnimatedSlider slider(Qt::Horizontal);
    slider.setRange(0, 100);
    slider.setTrimEnabled(true);
    slider.setTrimRange(20, 60);
    QSignalSpy ranges(&slider, &WynAnimatedSlider::trimRangeChanged);
    // The lower trim rises from 20 to 30 and the upper drops from 60 to 50. Both changes share one
    // signal that carries the new pair.
    slider.setRange(30, 50);
    QCOMPARE(slider.trimRange(), qMakePair(30, 50));
    QCOMPARE(ranges.count(), 1);
    QCOMPARE(ranges.at(0).at(0).toInt(), 30);
    QCOMPARE(ranges.at(0).at(1).toInt(), 50);
}

void TestWynAnimatedSlider::ignoredPresses_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<int>("maximum");

    QTest::newRow("right button") << int(Qt::RightButton) << 100;
    QTest::newRow("empty range") << int(Qt::LeftButton) << 0;
}

void TestWynAnimatedSlider::ignoredPresses()
{
    QFETCH(int, button);
    QFETCH(int, maximum);

    Rig rig;
    QVERIFY(QTest::qWaitForWindowExposed(&rig.window));
    rig.slider->setMaximum(maximum);
    const auto b = Qt::MouseButton(button);
    // In the range 0 to 100 this point stands for (150 - 10) / 2 = 70, so a press that was not
    // ignored would show in the value.
    QTest::mousePress(rig.slider, b, Qt::NoModifier, QPoint(150, 10));
    QCOMPARE(rig.slider->value(), 0);
    QVERIFY(!rig.slider->isSliderDown());
    QTest::mouseRelease(rig.slider, b, Qt::NoModifier, QPoint(150, 10));

    SliderButton* handle = rig.slider->handle();
    Rig::send(handle, QEvent::MouseButtonPress, handle->mapToGlobal(handle->hotSpot()), b, b);
    QVERIFY(!rig.slider->isSliderDown());
    // The move reports the button as held, but the press before it was refused, so no drag may
    // start.
    Rig::send(handle, QEvent::MouseMove, rig.slider->mapToGlobal(QPoint(150, 10)), Qt::NoButton, b);
    QCOMPARE(rig.slider->value(), 0);
}

// QTEST_MAIN supplies main() with the QApplication that widgets need. The moc output is included
// because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(TestWynAnimatedSlider)
#include "tst_wynanimatedslider.moc"
