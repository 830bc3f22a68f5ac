// Combo box: the refill policies, clicks and set values with their signals, the suffix, and the box
// following a model through inserts, moves, removals, data changes and resets, with the menu's
// order always equal to the model's.

#include "widgets/wynanimatedcombobox.h"
#include "widgets/wynpopupmenu.h"

#include <QBoxLayout>
#include <QStringListModel>
#include <QtTest>

namespace {

// The box, its signals as words, and what its menu shows.
class Rig {
public:
    // Both signals write into one list, so a comparison checks their order across the two signals
    // as well as their number: a click must give "changed b" before "clicked b".
    Rig()
    {
        // An invalid value is written as "-", which keeps "no current value" apart from a current
        // value that is an empty string.
        QObject::connect(&box, &WynAnimatedComboBox::currentDataChanged,
                         [this](const QVariant& v) { signalWords << "changed " + (v.isValid() ? v.toString() : "-"); });
        QObject::connect(&box, &WynAnimatedComboBox::itemClicked,
                         [this](const QVariant& v) { signalWords << "clicked " + v.toString(); });
    }

    // Button texts in menu layout order.
    QStringList menuTexts() const
    {
        QStringList texts;
        QBoxLayout* layout = box.popupMenu()->itemLayout();
        // Walks the layout rather than the box's item list, so an item placed wrongly in the menu
        // shows up as a difference from itemData(). Layout entries that are not buttons are passed
        // over.
        for (int i = 0; i < layout->count(); ++i) {
            if (auto* button = qobject_cast<WynButton*>(layout->itemAt(i)->widget()))
                texts << button->WynButtonPainter::text();
        }
        return texts;
    }

    // Item values in the box's own order.
    QStringList itemData() const
    {
        // The counterpart of menuTexts(): the tests compare both with the same expected list,
        // which ties the box's order to the menu's.
        QStringList values;
        for (const auto& item : box.items())
            values << item.first.toString();
        return values;
    }

    // Values whose buttons are checked.
    QStringList checkedItems() const
    {
        // Returns a list, not a single value, so that two buttons checked at once fail the
        // comparison.
        QStringList values;
        for (const auto& item : box.items()) {
            if (item.second->isChecked())
                values << item.first.toString();
        }
        return values;
    }

    // Gives the first item whose value has this text, or null when there is none; click() turns
    // the null into a test failure.
    WynButton* button(const QString& value) const
    {
        for (const auto& item : box.items()) {
            if (item.first.toString() == value)
                return item.second;
        }
        return nullptr;
    }

    // A click on an item button, with its toggle delivered from the event loop.
    void click(const QString& value)
    {
        WynButton* b = button(value);
        QVERIFY(b);
        // For the current item this passes false, as a real toggle would. The rows that click the
        // current item expect it to end up checked all the same.
        b->setCheckedAndNotify(!b->isChecked());
        // Without this the signals of the click would not yet be in signalWords when the test
        // compares them.
        QCoreApplication::processEvents();
    }

    // The text painted on the box, suffix included. The box's currentText() leaves the suffix out,
    // so the two are not interchangeable.
    QString boxText() const { return box.WynButtonPainter::text(); }
    // The items a, b, c with the texts A, B, C; a current.
    void abc()
    {
        // Values and texts differ in case, so a test can tell whether the box shows an item's text
        // or its bare value.
        box.addItem(QStringLiteral("a"), QStringLiteral("A"));
        box.addItem(QStringLiteral("b"), QStringLiteral("B"));
        box.addItem(QStringLiteral("c"), QStringLiteral("C"));
        box.setCurrentData(QStringLiteral("a"));
    }

    WynAnimatedComboBox box;
    QStringList signalWords;
};

QVariantList values(const QString& list)
{
    QVariantList result;
    // Skipping empty parts turns "" into an empty list instead of one empty value; the row "first
    // of none" depends on that. The values are strings even when they look like numbers.
    for (const QString& value : list.split(',', Qt::SkipEmptyParts))
        result << value;
    return result;
}

} // namespace

// Most tests here are tables: a row holds a refill or a small script of steps and the state
// expected afterwards. Each row builds a new Rig, so no state passes from one row to the next.
class TestWynAnimatedComboBox : public QObject {
    Q_OBJECT
private slots:
    void refillPolicies_data();
    void refillPolicies();
    void choosing_data();
    void choosing();
    void suffixRelabelsAll();
    void followsModel_data();
    void followsModel();
    void modelDroppedAndReplaced();
    void popupTakesBoxWidth();
    void keys_data();
    void keys();
};

void TestWynAnimatedComboBox::refillPolicies_data()
{
    QTest::addColumn<int>("policy");
    QTest::addColumn<QString>("refill");
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("boxText");
    QTest::addColumn<QStringList>("signalWords");

    // Before each refill the items are a, b, c and b is current.
    using B = WynAnimatedComboBox;
    // ClearCurrent drops b even though the refill still contains it: the value becomes invalid,
    // the box text goes empty and one change is signalled.
    QTest::newRow("clear") << int(B::ClearCurrent) << "b,c" << "" << "" << QStringList{"changed -"};
    QTest::newRow("first") << int(B::SelectFirst) << "c,b" << "c" << "c" << QStringList{"changed c"};
    // With nothing to select, SelectFirst ends like ClearCurrent, with an invalid value and one
    // "changed -".
    QTest::newRow("first of none") << int(B::SelectFirst) << "" << "" << "" << QStringList{"changed -"};
    // The kept value moves from second to last place in the new list without a signal, because the
    // value itself did not change.
    QTest::newRow("keep") << int(B::KeepOrClear) << "c,b" << "b" << "b" << QStringList{};
    QTest::newRow("keep gone clears") << int(B::KeepOrClear) << "c,d" << "" << "" << QStringList{"changed -"};
    QTest::newRow("keep or first kept") << int(B::KeepOrSelectFirst) << "d,b" << "b" << "b" << QStringList{};
    QTest::newRow("keep or first gone") << int(B::KeepOrSelectFirst) << "d,e" << "d" << "d" << QStringList{"changed d"};
    QTest::newRow("keep always kept") << int(B::KeepAlways) << "b" << "b" << "b" << QStringList{};
    // KeepAlways leaves b current although the only item is now d. The box goes on showing b, and
    // no button is checked.
    QTest::newRow("keep always gone") << int(B::KeepAlways) << "d" << "b" << "b" << QStringList{};
}

void TestWynAnimatedComboBox::refillPolicies()
{
    QFETCH(int, policy);
    QFETCH(QString, refill);
    QFETCH(QString, current);
    QFETCH(QString, boxText);
    QFETCH(QStringList, signalWords);

    Rig rig;
    rig.box.setItems(values("a,b,c"), WynAnimatedComboBox::ClearCurrent);
    rig.box.setCurrentDataSilently(QStringLiteral("b"));
    // Filling the box can signal too. Clearing here leaves in the list just what the refill under
    // test sends.
    rig.signalWords.clear();

    rig.box.setItems(values(refill), policy);
    QCOMPARE(rig.itemData(), refill.split(',', Qt::SkipEmptyParts));
    QCOMPARE(rig.menuTexts(), refill.split(',', Qt::SkipEmptyParts));
    // An invalid value turns into an empty string, so the rows write "" for no current value; the
    // "changed -" word tells it from a real empty string.
    QCOMPARE(rig.box.currentData().toString(), current);
    QCOMPARE(rig.boxText(), boxText);
    QCOMPARE(rig.signalWords, signalWords);
    // Exactly the current item's button is checked, none when the value has no item.
    QCOMPARE(rig.checkedItems(), rig.box.hasCurrentItem() ? QStringList{current} : QStringList{});
}

void TestWynAnimatedComboBox::choosing_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("boxText");
    QTest::addColumn<QStringList>("signalWords");
    QTest::addColumn<QStringList>("checked");

    // The items are a, b, c with the texts A, B, C; a is current, the signals are counted after that.
    QTest::newRow("click another") << "click b" << "b" << "B" << QStringList{"changed b", "clicked b"} << QStringList{"b"};
    // Clicking the current item must not switch it off: a stays current and checked, and neither
    // signal is sent.
    QTest::newRow("click current") << "click a" << "a" << "A" << QStringList{} << QStringList{"a"};
    QTest::newRow("click two") << "click c;click b" << "b" << "B"
                               << QStringList{"changed c", "clicked c", "changed b", "clicked b"} << QStringList{"b"};
    QTest::newRow("set current again") << "set a" << "a" << "A" << QStringList{} << QStringList{"a"};
    QTest::newRow("set another") << "set c" << "c" << "C" << QStringList{"changed c"} << QStringList{"c"};
    // A value without an item is accepted as current. The box shows the value's own text, the
    // change is signalled, and no button stays checked.
    QTest::newRow("set foreign") << "set zz" << "zz" << "zz" << QStringList{"changed zz"} << QStringList{};
    // The silent setter does the same as "set c" to value, text and check mark; the empty signal
    // list is the whole difference.
    QTest::newRow("silent") << "silent c" << "c" << "C" << QStringList{} << QStringList{"c"};
    // Coming back from a value without an item, a click on a counts as a real change, although a
    // was current at the start.
    QTest::newRow("foreign then item") << "set zz;click a" << "a" << "A"
                                       << QStringList{"changed zz", "changed a", "clicked a"} << QStringList{"a"};
    QTest::newRow("text of current") << "text a=Alpha" << "a" << "Alpha" << QStringList{} << QStringList{"a"};
    QTest::newRow("text of other") << "text b=Beta" << "a" << "A" << QStringList{} << QStringList{"a"};
    // Unlike a refill with ClearCurrent, clear() leaves the old text A on the box and sends no
    // signal, while the value and the items are gone.
    QTest::newRow("clear keeps box text") << "clear" << "" << "A" << QStringList{} << QStringList{};
}

void TestWynAnimatedComboBox::choosing()
{
    QFETCH(QString, script);
    QFETCH(QString, current);
    QFETCH(QString, boxText);
    QFETCH(QStringList, signalWords);
    QFETCH(QStringList, checked);

    Rig rig;
    rig.abc();
    rig.signalWords.clear();

    for (const QString& step : script.split(';')) {
        const QString verb = step.section(' ', 0, 0);
        // Takes everything after the first space, so "text b=Beta" gives the verb "text" and the
        // argument "b=Beta", which is then split at the equals sign into value b and text Beta.
        const QString arg = step.section(' ', 1);
        if (verb == "click")
            rig.click(arg);
        else if (verb == "set")
            rig.box.setCurrentData(arg);
        else if (verb == "silent")
            rig.box.setCurrentDataSilently(arg);
        else if (verb == "text")
            rig.box.setItemText(arg.section('=', 0, 0), arg.section('=', 1));
        else if (verb == "clear")
            rig.box.clear();
    }
    QCOMPARE(rig.box.currentData().toString(), current);
    QCOMPARE(rig.boxText(), boxText);
    QCOMPARE(rig.signalWords, signalWords);
    QCOMPARE(rig.checkedItems(), checked);
    // No step may leave the box with its signals blocked, the silent one included; later changes
    // would go unheard.
    QVERIFY(!rig.box.signalsBlocked());
}

void TestWynAnimatedComboBox::suffixRelabelsAll()
{
    Rig rig;
    rig.box.setItems(values("50,100"), WynAnimatedComboBox::SelectFirst);
    rig.box.setSuffix(QStringLiteral("%"));
    QCOMPARE(rig.boxText(), QStringLiteral("50%"));
    QCOMPARE(rig.menuTexts(), (QStringList{"50%", "100%"}));
    // Added after the suffix was set, as a number among string values. It must be labelled like
    // the others, which the last menu comparison shows with "200 pt".
    rig.box.addItem(200);
    // 75 has no item, so the box has to build its text from the value and the suffix.
    rig.box.setCurrentData(75);
    QCOMPARE(rig.boxText(), QStringLiteral("75%"));
    // The new suffix replaces the old one: the labels are built again from the plain texts, giving
    // "75 pt" and not "75% pt".
    rig.box.setSuffix(QStringLiteral(" pt"));
    QCOMPARE(rig.boxText(), QStringLiteral("75 pt"));
    QCOMPARE(rig.menuTexts(), (QStringList{"50 pt", "100 pt", "200 pt"}));
    // The shown value keeps its text without the suffix.
    QCOMPARE(rig.box.currentText(), QStringLiteral("75"));
}

// Steps are "insert ROW VALUES", "move ROW COUNT DESTINATION", "remove ROW COUNT", "set ROW VALUE"
// and "reset VALUES". The destination of a move is the row that the moved rows are put in front
// of, counted before the move.
void TestWynAnimatedComboBox::followsModel_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("items");
    QTest::addColumn<QString>("current");
    QTest::addColumn<bool>("hasItem");
    QTest::addColumn<QStringList>("signalWords");

    // The model starts as a, b, c, d with b current.
    QTest::newRow("insert in the middle") << "insert 1 x" << "a,x,b,c,d" << "b" << true << QStringList{};
    QTest::newRow("insert two at the start") << "insert 0 x,y" << "x,y,a,b,c,d" << "b" << true << QStringList{};
    QTest::newRow("insert at the end") << "insert 4 x" << "a,b,c,d,x" << "b" << true << QStringList{};
    // Row 0 goes in front of row 3, which is d: a,b,c,d becomes b,c,a,d. The moved item ends at
    // row 2, not 3, since its own old place closes up.
    QTest::newRow("move down") << "move 0 1 3" << "b,c,a,d" << "b" << true << QStringList{};
    QTest::newRow("move to the end") << "move 1 2 4" << "a,d,b,c" << "b" << true << QStringList{};
    QTest::newRow("move up") << "move 3 1 0" << "d,a,b,c" << "b" << true << QStringList{};
    // Rows 2 and 3, c and d, go in front of b at row 1. The current item itself does not move but
    // ends up last.
    QTest::newRow("move two up") << "move 2 2 1" << "a,c,d,b" << "b" << true << QStringList{};
    QTest::newRow("remove middle") << "remove 2 1" << "a,b,d" << "b" << true << QStringList{};
    QTest::newRow("remove two") << "remove 2 2" << "a,b" << "b" << true << QStringList{};
    // Removing the current row takes away the item but not the value: b stays current and shown,
    // with no checked button, no valid model index and no signal.
    QTest::newRow("remove current") << "remove 1 1" << "a,c,d" << "b" << false << QStringList{};
    QTest::newRow("data change") << "set 2 z" << "a,b,z,d" << "b" << true << QStringList{};
    QTest::newRow("reset keeps current") << "reset q,b" << "q,b" << "b" << true << QStringList{};
    // When the current value is missing after a reset, the first item is taken and signalled. This
    // holds although the model was set with ClearCurrent: that policy does not govern later resets
    // in these rows.
    QTest::newRow("reset selects first") << "reset q,r" << "q,r" << "q" << true << QStringList{"changed q"};
    // Insert gives a,b,x,c,d, the move gives x,a,b,c,d, and removing row 3 takes out c. A row
    // number gone stale in the box after one step would spoil the next.
    QTest::newRow("insert then move then remove") << "insert 2 x;move 2 1 0;remove 3 1"
                                                  << "x,a,b,d" << "b" << true << QStringList{};
}

void TestWynAnimatedComboBox::followsModel()
{
    QFETCH(QString, script);
    QFETCH(QString, items);
    QFETCH(QString, current);
    QFETCH(bool, hasItem);
    QFETCH(QStringList, signalWords);

    QStringListModel model(QStringList{"a", "b", "c", "d"});
    Rig rig;
    rig.box.setModel(&model, 0, WynAnimatedComboBox::ClearCurrent);
    rig.box.setCurrentData(QStringLiteral("b"));
    // Drops the signals from setting the model and choosing b, so the rows list just those caused
    // by the script.
    rig.signalWords.clear();

    for (const QString& step : script.split(';')) {
        const QStringList words = step.split(' ');
        if (words[0] == "insert") {
            const QStringList added = words[2].split(',');
            const int row = words[1].toInt();
            // The rows are first inserted empty and then filled one by one, so an "insert" step
            // tests that the box follows an insertion and the data changes after it.
            model.insertRows(row, added.size());
            for (int i = 0; i < added.size(); ++i)
                model.setData(model.index(row + i), added[i]);
        } else if (words[0] == "move") {
            // The model refuses a move whose destination lies inside the moved rows. Checking the
            // result makes a bad script fail here and not as a wrong order later.
            QVERIFY(model.moveRows(QModelIndex(), words[1].toInt(), words[2].toInt(), QModelIndex(), words[3].toInt()));
        } else if (words[0] == "remove") {
            model.removeRows(words[1].toInt(), words[2].toInt());
        } else if (words[0] == "set") {
            model.setData(model.index(words[1].toInt()), words[2]);
        } else if (words[0] == "reset") {
            model.setStringList(words[1].split(','));
        }
    }
    // The model is compared first, so a mistake in a row's script is told apart from a box that
    // did not follow.
    QCOMPARE(model.stringList().join(','), items);
    QCOMPARE(rig.itemData().join(','), items);
    QCOMPARE(rig.menuTexts().join(','), items);
    QCOMPARE(rig.box.currentData().toString(), current);
    QCOMPARE(rig.boxText(), current);
    QCOMPARE(rig.box.hasCurrentItem(), hasItem);
    QCOMPARE(rig.checkedItems(), hasItem ? QStringList{current} : QStringList{});
    QCOMPARE(rig.signalWords, signalWords);
    // The index must point to where the current value is now, after rows in front of it came, went
    // or moved.
    if (hasItem)
        QCOMPARE(rig.box.currentModelIndex().row(), model.stringList().indexOf(current));
    else
        QVERIFY(!rig.box.currentModelIndex().isValid());
}

void TestWynAnimatedComboBox::modelDroppedAndReplaced()
{
    // Both models are declared before the rig, so they are destroyed after the box that may still
    // follow one of them.
    QStringListModel first(QStringList{"a", "b"});
    QStringListModel second(QStringList{"x", "y"});
    Rig rig;
    rig.box.setModel(&first, 0, WynAnimatedComboBox::SelectFirst);
    rig.box.setCurrentIndex(first.index(1));
    QCOMPARE(rig.box.currentData().toString(), QStringLiteral("b"));

    // KeepAlways carries b over to a model that has no such value; the box text checked below is
    // b, though the items are x and y.
    rig.box.setModel(&second, 0, WynAnimatedComboBox::KeepAlways);
    QCOMPARE(rig.itemData(), (QStringList{"x", "y"}));
    QCOMPARE(rig.boxText(), QStringLiteral("b"));
    // The first model is no longer followed.
    first.insertRows(0, 1);
    QCOMPARE(rig.itemData(), (QStringList{"x", "y"}));

    // Passing null removes the items but leaves the current value alone.
    rig.box.setModel(nullptr);
    QVERIFY(rig.box.items().isEmpty());
    QCOMPARE(rig.box.currentData().toString(), QStringLiteral("b"));
    // With no model set, an index has no effect, even one from the model followed a moment ago: x
    // does not become current.
    rig.box.setCurrentIndex(second.index(0));
    QCOMPARE(rig.box.currentData().toString(), QStringLiteral("b"));
    QVERIFY(!rig.box.currentModelIndex().isValid());
}

void TestWynAnimatedComboBox::popupTakesBoxWidth()
{
    QWidget window;
    window.resize(400, 300);
    // Owned by the window. The window has no layout, so the sizes set by hand below are the ones
    // the menu has to follow.
    auto* box = new WynAnimatedComboBox(&window, QSizePolicy::Fixed, WynAnimatedComboBox::FixedWidth);
    box->setItems(values("one,two,a much longer entry than the box"), WynAnimatedComboBox::SelectFirst);
    // The box is at least as wide as its menu wants.
    QVERIFY(box->sizeHint().width() >= box->popupMenu()->sizeHint().width());
    box->setGeometry(20, 20, 260, 30);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Skipping the animation lets the next lines check the visibility and the width at once,
    // without waiting for a final size.
    box->showPopupWithoutAnimation();
    QVERIFY(box->isPopupVisible());
    QCOMPARE(box->popupMenu()->width(), 260);
    box->closePopup();

    // In this mode the box's width is a lower limit for the menu, so the minimum width is checked
    // here and not the actual one as above.
    box->setPopupWidthMode(WynAnimatedComboBox::MinimumWidth);
    box->resize(300, 30);
    box->showPopupWithoutAnimation();
    QCOMPARE(box->popupMenu()->minimumWidth(), 300);
    box->closePopup();
}

// Without the mouse: the arrows step through the items of the box with the focus; in the open list
// they mark an item that Return takes and Escape drops; a click on the current item closes the list.
void TestWynAnimatedComboBox::keys_data()
{
    QTest::addColumn<QString>("script"); // "open", a key name, or "click VALUE"
    QTest::addColumn<QString>("current");
    QTest::addColumn<QStringList>("signalWords");
    QTest::addColumn<QStringList>("checked");
    QTest::addColumn<bool>("open");
    // a is current.
    QTest::newRow("closed: down") << "Down" << "b" << QStringList{"changed b", "clicked b"} << QStringList{"b"} << false;
    // Stepping up from the first item does not wrap round to c.
    QTest::newRow("closed: up at the first") << "Up" << "a" << QStringList{} << QStringList{"a"} << false;
    QTest::newRow("closed: space opens") << "Space" << "a" << QStringList{} << QStringList{"a"} << true;
    // A mark is shown by the check state alone: b is checked while a is still the current value
    // and nothing is signalled. This is the one state in these tests where the checked item and
    // the current item differ.
    QTest::newRow("open: down marks only") << "open;Down" << "a" << QStringList{} << QStringList{"b"} << true;
    // The marks pass over b to c, but Return signals just the final choice: there is no "changed
    // b".
    QTest::newRow("open: down, down, Return") << "open;Down;Down;Return" << "c"
                                              << QStringList{"changed c", "clicked c"} << QStringList{"c"} << false;
    // End marks c, the last item. Down then stays there instead of wrapping round to a.
    QTest::newRow("open: past the end") << "open;End;Down;Return" << "c" << QStringList{"changed c", "clicked c"}
                                        << QStringList{"c"} << false;
    // Escape has to put the check mark back on a, as well as close the list.
    QTest::newRow("open: Escape drops the mark") << "open;Down;Escape" << "a" << QStringList{} << QStringList{"a"}
                                                 << false;
    QTest::newRow("open: Return on the current") << "open;Return" << "a" << QStringList{} << QStringList{"a"} << false;
    QTest::newRow("open: click on the current closes") << "open;click a" << "a" << QStringList{} << QStringList{"a"}
                                                       << false;
}

void TestWynAnimatedComboBox::keys()
{
    QFETCH(QString, script);
    QFETCH(QString, current);
    QFETCH(QStringList, signalWords);
    QFETCH(QStringList, checked);
    QFETCH(bool, open);

    Rig rig;
    rig.abc();
    rig.box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&rig.box));
    QCOMPARE(rig.box.focusPolicy(), Qt::TabFocus);
    // The signals counted start after the items are in and a has been made current.
    rig.signalWords.clear();
    const QMap<QString, Qt::Key> keys{{"Down", Qt::Key_Down}, {"Up", Qt::Key_Up},      {"Space", Qt::Key_Space},
                                      {"End", Qt::Key_End},   {"Return", Qt::Key_Return}, {"Escape", Qt::Key_Escape}};
    for (const QString& step : script.split(';')) {
        if (step == "open") {
            rig.box.showPopupWithoutAnimation();
            QTRY_VERIFY(rig.box.isPopupVisible());
        } else if (step.startsWith("click ")) {
            rig.click(step.mid(6));
        } else {
            // Decided anew for each key, because the step before may have opened or closed the
            // list: in "open;Down;Return" both keys go to the menu, while a "Down" on its own goes
            // to the box.
            QWidget* target = rig.box.isPopupVisible() ? static_cast<QWidget*>(rig.box.popupMenu()) : &rig.box;
            QTest::keyClick(target, keys.value(step));
            QCoreApplication::processEvents();
        }
    }
    QCOMPARE(rig.box.currentData().toString(), current);
    QCOMPARE(rig.signalWords, signalWords);
    QCOMPARE(rig.checkedItems(), checked);
    // An open list must be open right now, while closing is given time to finish before it counts
    // as a failure.
    if (open)
        QVERIFY(rig.box.isPopupVisible());
    else
        QTRY_VERIFY(!rig.box.isPopupVisible());
    // For the rows that end with the list open, so it is closed before the rig goes away.
    rig.box.closePopup();
}

QTEST_MAIN(TestWynAnimatedComboBox)
#include "tst_wynanimatedcombobox.moc"
