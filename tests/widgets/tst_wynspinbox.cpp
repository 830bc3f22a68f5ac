// Spin boxes: keys that report Enter, Escape and the previous or next field, silent setters, the
// re-emitted value signals, size hints that follow the padding, and the painted frame.

#include "eventfilters/wynqmenustyler.h"
#include "style/wynstyle.h"
#include "widgets/wynspinbox.h"

#include <QApplication>
#include <QLineEdit>
#include <QPainter>
#include <QSet>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// Every signal of both number boxes, in the order they came.
QStringList record(WynSpinBox* box)
{
    // The list lives on the heap because the connected lambdas outlast this call. Each one holds
    // the bare pointer, and the box's destroyed signal frees it, so the list lives exactly as long
    // as the box.
    auto* seen = new QStringList;
    QObject::connect(box, &QObject::destroyed, [seen] { delete seen; });
    QObject::connect(box, QOverload<int>::of(&QSpinBox::valueChanged),
                     [seen](int v) { *seen << QStringLiteral("value %1").arg(v); });
    QObject::connect(box, &WynSpinBox::intValueChanged, [seen](int v) { *seen << QStringLiteral("int %1").arg(v); });
    QObject::connect(box, &WynSpinBox::enterPressed, [seen] { *seen << "enter"; });
    QObject::connect(box, &WynSpinBox::prevWidgetRequested, [seen] { *seen << "prev"; });
    QObject::connect(box, &WynSpinBox::nextWidgetRequested, [seen] { *seen << "next"; });
    // The pointer is stored as an integer in a dynamic property, so seen() can find the list again
    // from the box alone.
    box->setProperty("seen", QVariant::fromValue(reinterpret_cast<quintptr>(seen)));
    return {};
}

// The Wyn signal comes from a connection made before any observer's, so only the set is compared.
QStringList seen(QObject* box)
{
    // record() must have run on this box first, since the property's value is turned back into a
    // pointer and dereferenced unchecked. The list is copied, so sorting leaves the recorded order
    // as it was.
    QStringList all = *reinterpret_cast<QStringList*>(box->property("seen").value<quintptr>());
    all.sort();
    return all;
}

} // namespace

// A slot ending in _data fills a table, and the slot of the same name without the suffix then runs
// once per row, with new widgets each time. Column names and types must match the QFETCH calls in
// that slot. The style is set once, before the first row.
class TestWynSpinBox : public QObject {
    Q_OBJECT
private slots:
    // The application's style, which leaves the inner text field's panel to the painter.
    void initTestCase() { QApplication::setStyle(new WynStyle); }
    void intKeys_data();
    void intKeys();
    void doubleKeys_data();
    void doubleKeys();
    void silentSetters_data();
    void silentSetters();
    void paddingGrowsSizeHint_data();
    void paddingGrowsSizeHint();
    void paintsItsFrame();
    void arrowStates_data();
    void arrowStates();
    void contextMenuStyled_data();
    void contextMenuStyled();
};

void TestWynSpinBox::intKeys_data()
{
    QTest::addColumn<int>("cursor");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("expected");
    // A value of -1 means the cursor position is not checked for that row.
    QTest::addColumn<int>("cursorAfter");

    // The value is 123, shown as "123".
    QTest::newRow("left at start") << 0 << int(Qt::Key_Left) << "" << QStringList{"prev"} << 0;
    // There is still text to the left, so the key only moves the cursor from 2 to 1 and no field
    // change is requested.
    QTest::newRow("left inside") << 2 << int(Qt::Key_Left) << "" << QStringList{} << 1;
    QTest::newRow("right at end") << 3 << int(Qt::Key_Right) << "" << QStringList{"next"} << 3;
    QTest::newRow("right inside") << 1 << int(Qt::Key_Right) << "" << QStringList{} << 2;
    // intKeys() registers End through addNextWidgetKey(), so at the end of the text it reports the
    // same as Right.
    QTest::newRow("added key at end") << 3 << int(Qt::Key_End) << "" << QStringList{"next"} << 3;
    // Inside the text the added key keeps its editing meaning: the cursor jumps from 1 to 3 and
    // nothing is reported.
    QTest::newRow("added key inside") << 1 << int(Qt::Key_End) << "" << QStringList{} << 3;
    QTest::newRow("home is no field key") << 0 << int(Qt::Key_Home) << "" << QStringList{} << 0;
    // Enter is reported, then the box still takes the typed text.
    QTest::newRow("enter commits") << 3 << int(Qt::Key_Return) << "4" << QStringList{"enter", "value 1234", "int 1234"}
                                   << -1;
    // Nothing was typed, so the value is still 123. With keyboard tracking off, Enter emits a
    // value only when it changed, which leaves the enter signal alone.
    QTest::newRow("keypad enter") << 3 << int(Qt::Key_Enter) << "" << QStringList{"enter"} << -1;
    QTest::newRow("step up") << 3 << int(Qt::Key_Up) << "" << QStringList{"value 124", "int 124"} << -1;
}

void TestWynSpinBox::intKeys()
{
    QFETCH(int, cursor);
    QFETCH(int, key);
    QFETCH(QString, typed);
    QFETCH(QStringList, expected);
    QFETCH(int, cursorAfter);

    WynSpinBox box;
    // The range has to be set before the value: a QSpinBox starts with a maximum of 99, which
    // would cut 123 down to 99. The typed 1234 must fit as well.
    box.setRange(0, 9999);
    box.setValue(123);
    // With tracking on, inserting "4" would already emit 1234, and Enter would emit it again. With
    // it off, the value signals come once, at the Enter key.
    box.setKeyboardTracking(false);
    box.addNextWidgetKey(Qt::Key_End);
    // Recording starts after the setup, so the signals of setValue(123) are not in the list.
    record(&box);
    // insert() replaces selected text, so nothing may be selected: "4" put in at position 3 must
    // turn "123" into "1234".
    box.findChild<QLineEdit*>()->deselect();
    box.findChild<QLineEdit*>()->setCursorPosition(cursor);
    if (!typed.isEmpty())
        box.findChild<QLineEdit*>()->insert(typed);
    // The key is sent to the box and not to its text field, because the box decides whether to
    // report it or let the field have it.
    QTest::keyClick(&box, Qt::Key(key));
    // seen() returns a sorted list, so the expected one needs the same order: "enter", "value
    // 1234", "int 1234" becomes enter, int, value.
    expected.sort();
    QCOMPARE(seen(&box), expected);
    if (cursorAfter >= 0)
        QCOMPARE(box.findChild<QLineEdit*>()->cursorPosition(), cursorAfter);
}

void TestWynSpinBox::doubleKeys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("escape") << int(Qt::Key_Escape) << QStringList{"esc"};
    // Qt reports the value again on Enter, changed or not.
    QTest::newRow("return") << int(Qt::Key_Return) << QStringList{"enter", "value 2.25", "double 2.25"};
    QTest::newRow("enter") << int(Qt::Key_Enter) << QStringList{"enter", "value 2.25", "double 2.25"};
    QTest::newRow("step up") << int(Qt::Key_Up) << QStringList{"value 2.75", "double 2.75"};
    // The cursor stands at 0, where the int box would report "prev". The double box is expected to
    // emit nothing there.
    QTest::newRow("left has no field meaning") << int(Qt::Key_Left) << QStringList{};
}

void TestWynSpinBox::doubleKeys()
{
    QFETCH(int, key);
    QFETCH(QStringList, expected);

    WynDoubleSpinBox box;
    box.setSingleStep(0.5);
    box.setValue(2.25);
    // record() accepts only a WynSpinBox, so the double box's signals are gathered in a local
    // list. The connections follow setValue(2.25), which keeps that first change out of it.
    QStringList seen;
    connect(&box, QOverload<double>::of(&QDoubleSpinBox::valueChanged),
            [&seen](double v) { seen << QStringLiteral("value %1").arg(v); });
    connect(&box, &WynDoubleSpinBox::doubleValueChanged,
            [&seen](double v) { seen << QStringLiteral("double %1").arg(v); });
    connect(&box, &WynDoubleSpinBox::enterPressed, [&seen] { seen << "enter"; });
    connect(&box, &WynDoubleSpinBox::escPressed, [&seen] { seen << "esc"; });
    box.findChild<QLineEdit*>()->setCursorPosition(0);
    QTest::keyClick(&box, Qt::Key(key));
    // Both lists are sorted because the order of the value signal and its re-emitted twin is not
    // part of the test.
    seen.sort();
    expected.sort();
    QCOMPARE(seen, expected);
}

void TestWynSpinBox::silentSetters_data()
{
    QTest::addColumn<bool>("isDouble");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");

    QTest::newRow("int new value") << false << 42.0 << "42";
    // The box already holds 7, so this row covers a silent call that changes nothing.
    QTest::newRow("int same value") << false << 7.0 << "7";
    QTest::newRow("double new value") << true << 3.5 << "3.50";
    QTest::newRow("double same value") << true << 7.0 << "7.00";
}

void TestWynSpinBox::silentSetters()
{
    QFETCH(bool, isDouble);
    QFETCH(double, value);
    QFETCH(QString, text);

    WynSpinBox intBox;
    WynDoubleSpinBox doubleBox;
    intBox.setValue(7);
    doubleBox.setValue(7);
    QAbstractSpinBox* box = isDouble ? static_cast<QAbstractSpinBox*>(&doubleBox) : &intBox;
    // Every value and text signal of the box, the re-emitted one included.
    std::vector<std::unique_ptr<QSignalSpy>> spies;
    // Walking the meta-object also reaches inherited signals, so a newly added signal whose name
    // ends in "Changed" is watched without touching this test.
    const QMetaObject* meta = box->metaObject();
    for (int i = 0; i < meta->methodCount(); ++i) {
        // The "2" put before the signature is the prefix that the SIGNAL() macro adds, and this
        // QSignalSpy constructor expects it. objectNameChanged matches the suffix but has nothing
        // to do with the value, so it is left out.
        const QMetaMethod method = meta->method(i);
        if (method.methodType() == QMetaMethod::Signal && method.name().endsWith("Changed")
            && method.name() != "objectNameChanged")
            spies.push_back(std::make_unique<QSignalSpy>(box, ("2" + method.methodSignature()).constData()));
    }
    // Without this check, a name filter that matched nothing would leave no spies and the zero
    // counts below would pass untested.
    QVERIFY(spies.size() >= 3);

    if (isDouble)
        doubleBox.setValueSilently(value);
    else
        intBox.setValueSilently(int(value));
    QCOMPARE(isDouble ? doubleBox.value() : intBox.value(), value);
    QCOMPARE(box->text(), text);
    for (const auto& spy : spies)
        QCOMPARE(spy->count(), 0);
    // The box's earlier blocking state is back.
    QVERIFY(!box->signalsBlocked());
    // The second round starts with signals blocked. A setter that simply unblocked at its end
    // would pass the first round and fail here. Adding 1 makes it a real change of value.
    box->blockSignals(true);
    if (isDouble)
        doubleBox.setValueSilently(value + 1);
    else
        intBox.setValueSilently(int(value) + 1);
    QVERIFY(box->signalsBlocked());
}

void TestWynSpinBox::paddingGrowsSizeHint_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("int") << 0;
    QTest::newRow("double") << 1;
    QTest::newRow("date-time") << 2;
}

void TestWynSpinBox::paddingGrowsSizeHint()
{
    QFETCH(int, kind);

    std::unique_ptr<QAbstractSpinBox> box;
    // setContentPadding() is called on the concrete class, so each branch wraps it in a function
    // before the box is kept as a QAbstractSpinBox. The captured pointer does not own the box; the
    // unique_ptr does.
    std::function<void(const QMargins&)> pad;
    if (kind == 0) {
        auto* b = new WynSpinBox;
        pad = [b](const QMargins& m) { b->setContentPadding(m); };
        box.reset(b);
    } else if (kind == 1) {
        auto* b = new WynDoubleSpinBox;
        pad = [b](const QMargins& m) { b->setContentPadding(m); };
        box.reset(b);
    } else {
        auto* b = new WynDateTimeEdit;
        pad = [b](const QMargins& m) { b->setContentPadding(m); };
        box.reset(b);
    }
    // Both hints are read before the padding is set and only the difference is compared, so the
    // font and style in use do not matter.
    const QSize hint = box->sizeHint();
    const QSize minimum = box->minimumSizeHint();
    pad(QMargins(3, 4, 5, 6));
    // Width grows by left plus right, 3 + 5 = 8, and height by top plus bottom, 4 + 6 = 10.
    QCOMPARE(box->sizeHint(), hint + QSize(8, 10));
    QCOMPARE(box->minimumSizeHint(), minimum + QSize(8, 10));
    QCOMPARE(box->findChild<QLineEdit*>()->contentsMargins(), QMargins(3, 4, 5, 6));
}

void TestWynSpinBox::paintsItsFrame()
{
    WynSpinBox box;
    const QColor border(200, 10, 10);
    const QColor background(10, 200, 10);
    WynPainting::StateColors borders;
    WynPainting::StateColors backgrounds;
    // Every state gets the same colours, so the pixels do not depend on whether the box counts as
    // focused, hovered or idle.
    for (WynPainting::WidgetState state : WynPainting::AllStates) {
        borders.setColor(state, border);
        backgrounds.setColor(state, background);
    }
    box.setBorderColors(borders);
    box.setBackgroundColors(backgrounds);
    box.setBorderWidths(1, 1, 1, 1);
    box.resize(120, 30);
    box.setValue(5);
    const QImage image = box.grab().toImage();
    image.save("/tmp/w2/spinbox.png");
    // With borders one pixel wide and a box of 120 by 30, columns 0 and 119 are the left and right
    // borders. Row 15 is halfway down, clear of the corners.
    QCOMPARE(image.pixelColor(0, 15), border);
    QCOMPARE(image.pixelColor(119, 15), border);
    // The inner text field stays transparent over the painted background.
    QCOMPARE(image.pixelColor(3, 3), background);
}

void TestWynSpinBox::arrowStates_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QString>("up");
    QTest::addColumn<QString>("down");

    // The range is 0 to 10; an arrow that cannot step is drawn in the disabled colour.
    QTest::newRow("inside the range") << 5 << true << "normal" << "normal";
    QTest::newRow("at the maximum") << 10 << true << "disabled" << "normal";
    QTest::newRow("at the minimum") << 0 << true << "normal" << "disabled";
    // The value 5 could step both ways, so only the disabled box can cause the disabled colour
    // here.
    QTest::newRow("disabled box") << 5 << false << "disabled" << "disabled";
}

void TestWynSpinBox::arrowStates()
{
    QFETCH(int, value);
    QFETCH(bool, enabled);
    QFETCH(QString, up);
    QFETCH(QString, down);

    const QColor normal(0, 0, 255);
    const QColor disabled(255, 0, 255);
    WynPainting::StateColors arrows;
    // Only the Disabled state gets the second colour, so finding it in the image means that the
    // arrow was drawn as disabled.
    for (WynPainting::WidgetState state : WynPainting::AllStates)
        arrows.setColor(state, state == WynPainting::Disabled ? disabled : normal);
    WynSpinBox box;
    box.setArrowColors(arrows);
    box.setRange(0, 10);
    box.setValue(value);
    box.setEnabled(enabled);
    box.resize(120, 30);
    const QImage image = box.grab().toImage();
    // The colour an arrow is drawn in, looked for in the right quarter of its half of the box.
    auto arrowColour = [&image](int top, int bottom) {
        QSet<QRgb> colours;
        // For a width of 120 the scan covers columns 90 to 119. Setting the alpha bits makes each
        // pixel comparable with qRgb(), which is fully opaque.
        for (int y = top; y < bottom; ++y) {
            for (int x = image.width() * 3 / 4; x < image.width(); ++x)
                colours.insert(image.pixel(x, y) | 0xff000000);
        }
        // Only exact colours count, so blended edge pixels are ignored. Finding both colours or
        // neither gives "unclear", which matches no expected value and fails the row.
        const bool hasNormal = colours.contains(qRgb(0, 0, 255));
        const bool hasDisabled = colours.contains(qRgb(255, 0, 255));
        return hasNormal == hasDisabled ? QStringLiteral("unclear") : hasNormal ? "normal" : "disabled";
    };
    // A height of 30 is split into rows 0 to 14 for the up arrow and 15 to 29 for the down arrow.
    QCOMPARE(arrowColour(0, image.height() / 2), up);
    QCOMPARE(arrowColour(image.height() / 2, image.height()), down);
}

void TestWynSpinBox::contextMenuStyled_data()
{
    QTest::addColumn<bool>("isDouble");
    QTest::newRow("int") << false;
    QTest::newRow("double") << true;
}

// The text field's own context menu is a child of the text field, so the styler sits there.
void TestWynSpinBox::contextMenuStyled()
{
    QFETCH(bool, isDouble);
    std::unique_ptr<QAbstractSpinBox> box;
    if (isDouble)
        box = std::make_unique<WynDoubleSpinBox>();
    else
        box = std::make_unique<WynSpinBox>();
    // The search is limited to direct children, so a styler attached to the box or deeper down
    // would not be found and the check below would fail.
    const auto* styler = box->findChild<QLineEdit*>()->findChild<WynQMenuStyler*>(QString(), Qt::FindDirectChildrenOnly);
    QVERIFY(styler);
    QCOMPARE(styler->menuType(), 35);
}

QTEST_MAIN(TestWynSpinBox)
#include "tst_wynspinbox.moc"
