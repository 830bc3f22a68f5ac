// Number editor: one valueChanged and one typed signal per user change on each part, the parts kept
// in step, the special-value text at the minimum, and the quiet setters.

#include "editortest.h"

#include "shared/style.h"
#include "ui/widgets/numbereditor.h"

#include <wyndesktopapp/widgets/wynanimatedcombobox.h>
#include <wyndesktopapp/widgets/wynbutton.h>
#include <wyndesktopapp/widgets/wynpopupmenu.h>
#include <wyndesktopapp/widgets/wynslider.h>
#include <wyndesktopapp/widgets/wynspinbox.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QSignalSpy>
#include <QtTest>

using EditorTest::settle;

namespace {

using Editors = NumberEditor::Editors;

// An editor in a shown window with its parts and a spy on each signal.
class Rig {
public:
    // The spies listen from construction on, so they also record what the setup calls send; tests
    // clear them before the change they measure. The initialisers depend on the member order: the
    // window must exist before the editor, and the editor before the spies.
    Rig(int kind, Editors editors)
        : editor(new NumberEditor(kind, editors, &window))
        , any(editor, &NumberEditor::valueChanged)
        , ints(editor, &NumberEditor::intValueChanged)
        , doubles(editor, &NumberEditor::doubleValueChanged)
    {
        // findChild() gives null for a part left out of the editors flags, and act() and parts()
        // choose by that. The slider search also finds a WynDoubleSlider, which is a WynSlider.
        slider = editor->findChild<WynSlider*>();
        spinBox = editor->findChild<WynSpinBox*>();
        doubleSpinBox = editor->findChild<WynDoubleSpinBox*>();
        comboBox = editor->findChild<WynAnimatedComboBox*>();
        window.resize(400, 60);
        // The window has no layout, so the editor gets its size by hand.
        editor->setGeometry(0, 0, 400, 40);
        window.show();
    }

    void clearSpies()
    {
        any.clear();
        ints.clear();
        doubles.clear();
    }

    // One user change of the named part.
    void act(const QString& action)
    {
        // The key goes straight to the part and not to whatever has the focus, so a row works
        // without an active window.
        if (action == "slider right") {
            QTest::keyClick(slider, Qt::Key_Right);
        } else if (action == "slider left") {
            QTest::keyClick(slider, Qt::Key_Left);
        } else if (action == "spin up") {
            if (spinBox)
                QTest::keyClick(spinBox, Qt::Key_Up);
            else
                QTest::keyClick(doubleSpinBox, Qt::Key_Up);
        } else if (action == "spin type 42") {
            // The two spin box types need a common base for the conditional expression, and
            // QAbstractSpinBox is enough for typing. Selecting the text first makes the digits
            // replace the old value instead of being inserted into it.
            QAbstractSpinBox* box = spinBox ? static_cast<QAbstractSpinBox*>(spinBox) : doubleSpinBox;
            box->findChild<QLineEdit*>()->selectAll();
            QTest::keyClicks(box, QStringLiteral("42"));
        } else if (action.startsWith("combo ")) {
            // Cuts off the six characters of "combo ", so "combo 24" looks for the item "24".
            clickItem(action.mid(6));
        } else {
            // QFAIL records the failure and returns from this function only; the calling test goes
            // on to its own checks.
            QFAIL(qPrintable("unknown action " + action));
        }
        settle();
    }

    void clickItem(const QString& value)
    {
        comboBox->showPopupWithoutAnimation();
        settle();
        // Items are pairs of value and button. Values are compared as text, where 24.0 reads "24",
        // so rows name a preset without decimals or suffix.
        for (const auto& item : comboBox->items()) {
            if (item.first.toString() == value) {
                EditorTest::click(item.second);
                return;
            }
        }
        QFAIL(qPrintable("no item " + value));
    }

    // What every part shows, as words.
    QString parts() const
    {
        QStringList words;
        // The real slider is tried first, since the integer value() of its base could not give
        // 12.5. QString::number() drops a trailing zero: the slider reads "2" where the combo box
        // text may read "2.0 pt".
        if (slider) {
            if (auto* real = qobject_cast<WynDoubleSlider*>(slider))
                words << "slider " + QString::number(real->doubleValue());
            else
                words << "slider " + QString::number(slider->value());
        }
        if (spinBox)
            words << "spin " + spinBox->text();
        if (doubleSpinBox)
            words << "spin " + doubleSpinBox->text();
        if (comboBox)
            words << "combo " + comboBox->WynButtonPainter::text();
        // The order is fixed as slider, spin box, combo box, and the expected strings in the data
        // rows follow it.
        return words.join(", ");
    }

    // Owns the editor as its parent. Being declared first it is destroyed last, so the spies are
    // gone before the editor they watch.
    QWidget window;
    NumberEditor* editor;
    QSignalSpy any;
    QSignalSpy ints;
    QSignalSpy doubles;
    WynSlider* slider = nullptr;
    WynSpinBox* spinBox = nullptr;
    WynDoubleSpinBox* doubleSpinBox = nullptr;
    WynAnimatedComboBox* comboBox = nullptr;
};

// Font size as the panel builds it: real values, slider and presets.
void setUpFontSize(NumberEditor* e)
{
    e->setDecimals(1);
    e->setRange(2.0, 72.0);
    e->setSingleStep(0.5);
    e->setItems({8.0, 12.0, 24.0});
    e->setSuffix(QStringLiteral(" pt"));
    e->setSpecialValueText(QStringLiteral("many"));
    // Starts on a preset, which lets the row "combo 12" click the item that is already current.
    e->setValueSilently(12.0);
}

// Opacity as the panel builds it: integer values, slider and spin box.
void setUpOpacity(NumberEditor* e)
{
    // Integers are passed on purpose, as the opacity rows expect integer values such as
    // QVariant(51) back.
    e->setRange(0, 100);
    e->setSingleStep(1);
    e->setSuffix(QStringLiteral("%"));
    e->setValueSilently(50);
}

// Stroke width: real values, slider and presets, no spin box.
void setUpStroke(NumberEditor* e)
{
    e->setDecimals(1);
    // The minimum of 0 is where the special text shows. It is not set here, as it is for the font
    // size; specialValue() sets it for each editor.
    e->setRange(0.0, 12.0);
    e->setSingleStep(0.5);
    e->setItems({1.0, 2.0, 3.0});
    e->setSuffix(QStringLiteral(" pt"));
    e->setValueSilently(2.0);
}

// A name other than the first two gets the stroke setup. "real spin" and "combo only" do not come
// through here, as minimum() sets only a range.
void setUp(const QString& name, NumberEditor* e)
{
    if (name == "font size")
        setUpFontSize(e);
    else if (name == "opacity")
        setUpOpacity(e);
    else
        setUpStroke(e);
}

int kindOf(const QString& name)
{
    return name == "opacity" ? NumberEditor::IntegerValue : NumberEditor::RealValue;
}

// "real spin" pairs a spin box with the real kind, the one named set here that leads to a
// WynDoubleSpinBox. Other unknown names get slider and combo box.
Editors editorsOf(const QString& name)
{
    if (name == "font size")
        return NumberEditor::Slider | NumberEditor::ComboBox | NumberEditor::Icon;
    if (name == "opacity")
        return NumberEditor::Slider | NumberEditor::SpinBox | NumberEditor::Icon;
    if (name == "real spin")
        return NumberEditor::SpinBox | NumberEditor::ComboBox;
    return NumberEditor::Slider | NumberEditor::ComboBox;
}

} // namespace

// Rows name an editor, which kindOf(), editorsOf() and setUp() turn into a configured
// NumberEditor. Each test builds its own on the stack, so no value or signal count carries over
// between rows.
class TestNumberEditor : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QApplication::setStyle(new Style); }

    void userChange_data()
    {
        QTest::addColumn<QString>("editor");
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("announced"); // of valueChanged, and of the kind's typed signal
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("parts");

        // 12.5 is one step of 0.5 above the start and not among the presets, so the combo box must
        // show a value it has no item for.
        QTest::newRow("real slider step shows the decimals in the combo box")
            << "font size" << "slider right" << 1 << QVariant(12.5) << "slider 12.5, combo 12.5 pt";
        QTest::newRow("combo item moves the slider")
            << "font size" << "combo 24" << 1 << QVariant(24.0) << "slider 24, combo 24 pt";
        // With 0 announced, the value column is not compared; the parts string alone shows that
        // nothing moved.
        QTest::newRow("current combo item sends nothing")
            << "font size" << "combo 12" << 0 << QVariant(12.0) << "slider 12, combo 12 pt";
        QTest::newRow("integer slider step moves the spin box")
            << "opacity" << "slider right" << 1 << QVariant(51) << "slider 51, spin 51%";
        QTest::newRow("integer spin step moves the slider")
            << "opacity" << "spin up" << 1 << QVariant(51) << "slider 51, spin 51%";
        QTest::newRow("typing into the spin box moves the slider")
            << "opacity" << "spin type 42" << 2 << QVariant(42) << "slider 42, spin 42%";
        QTest::newRow("editor without spin box")
            << "stroke" << "combo 3" << 1 << QVariant(3.0) << "slider 3, combo 3 pt";
    }

    void userChange()
    {
        QFETCH(QString, editor);
        QFETCH(QString, action);
        QFETCH(int, announced);
        QFETCH(QVariant, value);
        QFETCH(QString, parts);

        Rig rig(kindOf(editor), editorsOf(editor));
        setUp(editor, rig.editor);
        // Drops whatever the setup sent, so that the counts below belong to the action alone.
        rig.clearSpies();
        rig.act(action);

        // Typing two digits is two user changes (4, then 42); each is announced once.
        QCOMPARE(rig.any.count(), announced);
        // The typed signal must match the editor's kind and the other one stay silent: a font size
        // change counts in doubles, with ints at 0.
        QCOMPARE((kindOf(editor) == NumberEditor::RealValue ? rig.doubles : rig.ints).count(), announced);
        QCOMPARE((kindOf(editor) == NumberEditor::RealValue ? rig.ints : rig.doubles).count(), 0);
        // last() needs a recorded signal, so rows that announce nothing skip this. For typed
        // digits it picks the final 42 and not the 4 before it.
        if (announced > 0) {
            QCOMPARE(rig.any.last().at(0).value<QVariant>(), value);
            QCOMPARE(rig.editor->value(), value);
        }
        QCOMPARE(rig.parts(), parts);
    }

    void programmaticValue_data()
    {
        QTest::addColumn<bool>("silently");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<int>("announced");
        QTest::addColumn<QString>("parts");

        QTest::newRow("new value") << false << QVariant(24.0) << 1 << "slider 24, combo 24 pt";
        QTest::newRow("new value silently") << true << QVariant(24.0) << 0 << "slider 24, combo 24 pt";
        QTest::newRow("same value re-sets the parts without a signal") << false << QVariant(12.0) << 0
                                                                      << "slider 12, combo 12 pt";
    }

    void programmaticValue()
    {
        QFETCH(bool, silently);
        QFETCH(QVariant, value);
        QFETCH(int, announced);
        QFETCH(QString, parts);

        Rig rig(NumberEditor::RealValue, editorsOf("font size"));
        setUpFontSize(rig.editor);
        // A part that went astray is put back even when the value does not change.
        static_cast<WynDoubleSlider*>(rig.slider)->setDoubleValueSilently(30.0);
        // At this point the slider is at 30 while the editor still holds 12. In the row with the
        // same value the slider has to return to 12 without a signal.
        rig.clearSpies();
        if (silently)
            rig.editor->setValueSilently(value);
        else
            rig.editor->setValue(value);
        QCOMPARE(rig.any.count(), announced);
        QCOMPARE(rig.doubles.count(), announced);
        QCOMPARE(rig.editor->value(), value);
        QCOMPARE(rig.parts(), parts);
        // A quiet setter must not leave the editor's signals blocked, or later user changes would
        // go unannounced.
        QVERIFY(!rig.editor->signalsBlocked());
    }

    void specialValue_data()
    {
        QTest::addColumn<QString>("editor");
        QTest::addColumn<bool>("mode");
        QTest::addColumn<QVariant>("start");
        QTest::addColumn<QString>("action"); // empty: none
        QTest::addColumn<bool>("shown");
        QTest::addColumn<QString>("parts");

        QTest::newRow("minimum shows the text without suffix")
            << "font size" << true << QVariant(2.0) << "" << true << "slider 2, combo many";
        QTest::newRow("moving away brings the suffix back")
            << "font size" << true << QVariant(2.0) << "slider right" << false << "slider 2.5, combo 2.5 pt";
        // Starts one step above the minimum: 2.5 less 0.5 lands exactly on 2, where the text has
        // to come back.
        QTest::newRow("moving back to the minimum shows the text again")
            << "font size" << true << QVariant(2.5) << "slider left" << true << "slider 2, combo many";
        QTest::newRow("integer spin box shows the text itself")
            << "opacity" << true << QVariant(0) << "" << true << "slider 0, spin many";
        // The text is set in this row as well, so "0%" shows that the minimum alone is not enough
        // without the mode.
        QTest::newRow("integer spin box at the minimum outside the mode shows the number")
            << "opacity" << false << QVariant(0) << "" << false << "slider 0, spin 0%";
        QTest::newRow("without spin box only the combo box shows it")
            << "stroke" << true << QVariant(0.0) << "" << true << "slider 0, combo many";
        QTest::newRow("leaving the mode at the minimum shows the number")
            << "font size" << false << QVariant(2.0) << "" << false << "slider 2, combo 2.0 pt";
    }

    void specialValue()
    {
        QFETCH(QString, editor);
        QFETCH(bool, mode);
        QFETCH(QVariant, start);
        QFETCH(QString, action);
        QFETCH(bool, shown);
        QFETCH(QString, parts);

        Rig rig(kindOf(editor), editorsOf(editor));
        setUp(editor, rig.editor);
        // The opacity and stroke setups give no special text, so it is set here for all three
        // editors.
        rig.editor->setSpecialValueText(QStringLiteral("many"));
        rig.editor->setSpecialValueMode(true);
        rig.editor->setValueSilently(start);
        // The value was set with the mode on. Rows with false therefore switch it off while the
        // editor stands at its minimum, and the number has to replace the text at once; for the
        // others this call repeats the state.
        rig.editor->setSpecialValueMode(mode);
        if (!action.isEmpty())
            rig.act(action);
        QCOMPARE(rig.editor->isSpecialValueShown(), shown);
        QCOMPARE(rig.parts(), parts);
    }

    void minimum_data()
    {
        QTest::addColumn<QString>("editor");
        QTest::addColumn<QVariant>("minimum");

        QTest::newRow("real slider") << "font size" << QVariant(2.0);
        QTest::newRow("integer slider") << "opacity" << QVariant(0);
        QTest::newRow("real spin box") << "real spin" << QVariant(2.0);
        QTest::newRow("combo box only") << "combo only" << QVariant(0);
    }

    void minimum()
    {
        QFETCH(QString, editor);
        QFETCH(QVariant, minimum);

        // editorsOf() would give this name a slider too, so the set with just a combo box is built
        // by hand. Its kind from kindOf() is still the real one.
        const Editors editors = editor == "combo only" ? Editors(NumberEditor::ComboBox) : editorsOf(editor);
        Rig rig(kindOf(editor), editors);
        // The lower bound is passed as an integer or a real number to suit the row, and the test
        // expects it back in that type.
        rig.editor->setRange(editor == "opacity" || editor == "combo only" ? QVariant(0) : QVariant(2.0), 72);
        QCOMPARE(rig.editor->minimum(), minimum);
        // QVariant equality converts between numbers, so an integer 2 would equal 2.0 above. Only
        // this line notices a minimum that comes back in the wrong type.
        QCOMPARE(rig.editor->minimum().type(), minimum.type());
    }

    // The stroke width's presets as the panel sets them, in any order of the setters: the open list
    // shows every entry whole.
    void presetsShowWhole_data()
    {
        QTest::addColumn<bool>("suffixFirst");
        QTest::newRow("items, then suffix") << false;
        QTest::newRow("suffix, then items") << true;
    }
    void presetsShowWhole()
    {
        QFETCH(bool, suffixFirst);
        QWidget window;
        auto* layout = new QHBoxLayout(&window);
        auto* editor = new NumberEditor(NumberEditor::RealValue, editorsOf("stroke"), &window);
        // A layout in a window 260 wide sizes the editor here, unlike in Rig, where it has a fixed
        // width of 400.
        layout->addWidget(editor);
        window.resize(260, 60);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        editor->setDecimals(1);
        editor->setRange(0.2, 12.0);
        const QVariantList presets{0.25, 0.5, 0.75, 1.0, 2.0, 4.0, 6.0, 8.0, 10.0, 12.0};
        if (suffixFirst)
            editor->setSuffix(QStringLiteral(" pt"));
        editor->setItems(presets);
        // A suffix that comes after the items makes existing entries longer, so their width has to
        // follow; this is the order in which stale widths would show.
        if (!suffixFirst)
            editor->setSuffix(QStringLiteral(" pt"));
        editor->setValueSilently(1.0);
        settle();
        auto* box = editor->findChild<WynAnimatedComboBox*>();
        QVERIFY(box);
        box->showPopupWithoutAnimation();
        QVERIFY(box->isPopupVisible());
        // Waits until the first entry is visible, since widths are compared only after the list
        // has been laid out.
        QTRY_VERIFY(box->items().first().second->isVisible());
        for (const auto& item : box->items()) {
            WynButton* entry = item.second;
            const QString text = entry->WynButtonPainter::text();
            // An entry narrower than its size hint would have its text cut. The message gives the
            // text and both widths.
            QVERIFY2(entry->width() >= entry->sizeHint().width(),
                     qPrintable(QStringLiteral("%1: %2 < %3").arg(text).arg(entry->width()).arg(entry->sizeHint().width())));
        }
        box->closePopup();
    }

    void rangeChangeIsNoUserChange()
    {
        Rig rig(NumberEditor::IntegerValue, editorsOf("opacity"));
        setUpOpacity(rig.editor);
        rig.clearSpies();
        // The parts clamp their value; the editor neither announces nor takes it.
        rig.editor->setRange(60, 100);
        // 50 lies below the new minimum of 60. Silence alone would not show that the editor kept
        // its value, so value() is checked too and must still be 50.
        QCOMPARE(rig.any.count(), 0);
        QCOMPARE(rig.editor->value(), QVariant(50));
    }
};

QTEST_MAIN(TestNumberEditor)
#include "tst_numbereditor.moc"
