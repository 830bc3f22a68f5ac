// Sliders: the double slider's decimal rule (truncation toward zero, exact whole steps), the silent
// rescale when the decimals change, and which setters report a change.

#include "widgets/wynslider.h"

#include <QtTest>

// Checks how a slider that stores whole numbers presents them as decimals, and which changes it
// announces. With n decimals the stored number is the shown one times 10 to the power of n, so
// 1.23 is kept as 123. Changing n therefore has to rescale range, step and value together. Signal
// spies and recording lambdas are attached after the setup, so they see the action under test
// alone. The plain slider runs alongside as a contrast.
class TestWynSlider : public QObject {
    Q_OBJECT
private slots:
    void decimals_data();
    void decimals();
    void rescaleIsSilent();
    void signalsPerSetter_data();
    void signalsPerSetter();
};

void TestWynSlider::decimals_data()
{
    QTest::addColumn<int>("decimals");
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("sliderValue");
    QTest::addColumn<double>("shown");

    QTest::newRow("truncated") << 2 << 1.237 << 123 << 1.23;
    // Cutting toward zero gives -123; rounding down would give -124.
    QTest::newRow("negative toward zero") << 2 << -1.239 << -123 << -1.23;
    QTest::newRow("no decimals") << 0 << 3.9 << 3 << 3.0;
    // 0.29 * 100 comes out just below 29 in binary floating point. Plain truncation would store
    // 28, so a value that close to a whole step has to count as that step.
    QTest::newRow("binary fraction below a whole step") << 2 << 0.29 << 29 << 0.29;
    // 0.0015 * 1000 is 1.5, cut to 1 and shown as 0.001.
    QTest::newRow("three decimals") << 3 << 0.0015 << 1 << 0.001;
    // 250 is held at the range's end of 100, which is 1000 with one decimal.
    QTest::newRow("above the range is clamped") << 1 << 250.0 << 1000 << 100.0;
}

void TestWynSlider::decimals()
{
    QFETCH(int, decimals);
    QFETCH(double, value);
    QFETCH(int, sliderValue);
    QFETCH(double, shown);

    WynDoubleSlider slider(Qt::Horizontal);
    // The decimals come first, so that the range below is converted with the scale the row asks
    // for.
    slider.setDecimals(decimals);
    slider.setDoubleRange(-100, 100);
    QSignalSpy changes(&slider, &QAbstractSlider::valueChanged);
    slider.setDoubleValueSilently(value);
    QCOMPARE(slider.value(), sliderValue);
    QCOMPARE(slider.doubleValue(), shown);
    // The stored value did move, as the lines above show, yet nobody is told.
    QCOMPARE(changes.count(), 0);
}

void TestWynSlider::rescaleIsSilent()
{
    WynDoubleSlider slider(Qt::Horizontal);
    slider.setDecimals(1);
    slider.setRange(0, 100);
    slider.setSingleStep(5);
    slider.setValue(55);
    QSignalSpy changes(&slider, &QAbstractSlider::valueChanged);
    QSignalSpy doubles(&slider, &WynDoubleSlider::doubleValueChanged);
    QSignalSpy ranges(&slider, &QAbstractSlider::rangeChanged);

    slider.setDecimals(2);
    QCOMPARE(slider.decimals(), 2);
    QCOMPARE(slider.minimum(), 0);
    // One more decimal multiplies by 10: the maximum goes from 100 to 1000, the step from 5 to 50
    // and the value from 55 to 550. What the user reads, 5.5 of 10.0, stays the same, which is why
    // no signal is due.
    QCOMPARE(slider.maximum(), 1000);
    QCOMPARE(slider.singleStep(), 50);
    QCOMPARE(slider.value(), 550);
    QCOMPARE(slider.doubleValue(), 5.5);
    QCOMPARE(slider.doubleMaximum(), 10.0);
    QCOMPARE(changes.count() + doubles.count() + ranges.count(), 0);

    // Back to fewer decimals the value truncates again.
    slider.setValue(557);
    // 557 / 10 is 55.7, cut to 55, so going back loses the last digit.
    slider.setDecimals(1);
    QCOMPARE(slider.value(), 55);
    QCOMPARE(slider.maximum(), 100);
    QCOMPARE(changes.count() + doubles.count() + ranges.count(), 0);
}

void TestWynSlider::signalsPerSetter_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QStringList>("expected");

    // A step by the user reports the integer value, then the scaled one.
    QTest::newRow("user step") << "step" << QStringList{"int 105", "double 1.05"};
    QTest::newRow("key") << "key" << QStringList{"int 105", "double 1.05"};
    QTest::newRow("double value") << "setDoubleValue" << QStringList{};
    // On the double slider even the inherited setter is silent; only user actions report. The
    // plain slider's setValue() does report.
    QTest::newRow("int value") << "setValue" << QStringList{};
    QTest::newRow("plain slider silent") << "plainSilent" << QStringList{};
    QTest::newRow("plain slider value") << "plainValue" << QStringList{"int 7"};
}

void TestWynSlider::signalsPerSetter()
{
    QFETCH(QString, action);
    QFETCH(QStringList, expected);

    WynDoubleSlider slider(Qt::Horizontal);
    slider.setDecimals(2);
    slider.setDoubleRange(0, 10);
    slider.setDoubleSingleStep(0.05);
    // Set before anything is connected, so the start value cannot show up in the list.
    slider.setDoubleValue(1.0);
    WynSlider plain(Qt::Horizontal);
    plain.setRange(0, 10);
    QStringList seen;
    // Both sliders write to the same list, but each row acts on one of them, so the entries cannot
    // mix.
    for (QAbstractSlider* s : {static_cast<QAbstractSlider*>(&slider), static_cast<QAbstractSlider*>(&plain)})
        connect(s, &QAbstractSlider::valueChanged, [&seen](int v) { seen << QStringLiteral("int %1").arg(v); });
    connect(&slider, &WynDoubleSlider::doubleValueChanged,
            [&seen](double v) { seen << QStringLiteral("double %1").arg(v); });

    if (action == "step")
        slider.triggerAction(QAbstractSlider::SliderSingleStepAdd);
    else if (action == "key")
        QTest::keyClick(&slider, Qt::Key_Right);
    else if (action == "setDoubleValue")
        slider.setDoubleValue(2.5);
    else if (action == "setValue")
        slider.setValue(300);
    else if (action == "plainSilent")
        plain.setValueSilently(7);
    else if (action == "plainValue")
        plain.setValue(7);
    // The scaled signal comes from a connection made before the observers', so only the set counts.
    seen.sort();
    // Both lists are sorted, as comparing string lists is sensitive to order.
    expected.sort();
    QCOMPARE(seen, expected);
    // A silent setter leaves no trace in the list, so these checks prove that the value did
    // arrive: 2.5 is stored as 250, and 300 reads as 3.0.
    if (action == "setDoubleValue")
        QCOMPARE(slider.value(), 250);
    if (action == "setValue")
        QCOMPARE(slider.doubleValue(), 3.0);
    if (action == "plainSilent")
        QCOMPARE(plain.value(), 7);
}

QTEST_MAIN(TestWynSlider)
#include "tst_wynslider.moc"
