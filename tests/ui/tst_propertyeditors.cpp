// The small editors of the properties panel: a property row's place in the grid, its hiding and its
// tooltip; the arrangement bar's steps by button and window shortcut; the description editor
// leaving Undo and Redo to the program while it has nothing to undo or redo.

#include "editortest.h"

#include "shared/style.h"
#include "ui/widgets/arrangementtoolbar.h"
#include "ui/widgets/descriptionedit.h"
#include "ui/widgets/propertyrow.h"

#include <wyndesktopapp/widgets/wynbutton.h>
#include <wyndesktopapp/widgets/wyndelimiter.h>
#include <wyndesktopapp/widgets/wynlabel.h>

#include <QAction>
#include <QApplication>
#include <QGridLayout>
#include <QLineEdit>
#include <QSignalSpy>
#include <QSpacerItem>
#include <QVBoxLayout>
#include <QtTest>


using EditorTest::settle;

namespace {

// Row, column, row span and column span of a widget in the grid.
QList<int> cell(QGridLayout* grid, QWidget* widget)
{
    // These stay at -1 when the widget is not in the grid: indexOf() then gives -1 and
    // getItemPosition() leaves its outputs alone, so the comparison fails on {-1, -1, -1, -1}
    // instead of on garbage.
    int row = -1, column = -1, rowSpan = -1, columnSpan = -1;
    grid->getItemPosition(grid->indexOf(widget), &row, &column, &rowSpan, &columnSpan);
    return {row, column, rowSpan, columnSpan};
}

ArrangementStruct arrangement(quint32 index, quint32 count)
{
    ArrangementStruct a;
    a.index = index;
    a.count = count;
    return a;
}

// The form in which states are compared and reported: index 1 of 3 objects becomes "1/3". The
// index counts from 0, so the front of three reads "2/3".
QString text(const ArrangementStruct& a)
{
    return QStringLiteral("%1/%2").arg(a.index).arg(a.count);
}

// A window with an arrangement bar and a line edit that holds the focus.
class BarRig {
public:
    // The layout and both children belong to the window, which deletes them; the raw pointers here
    // own nothing. The lambda keeps the address of this rig, so the rig has to stay where it was
    // built.
    BarRig()
    {
        auto* layout = new QVBoxLayout(&window);
        focus = new QLineEdit(&window);
        bar = new ArrangementToolBar(&window);
        layout->addWidget(focus);
        layout->addWidget(bar);
        QObject::connect(bar, &ArrangementToolBar::currentStateChanged,
                         [this](const ArrangementStruct& a) { emitted << text(a); });
    }

    QWidget window;
    QLineEdit* focus;
    ArrangementToolBar* bar;
    // One entry per signal in the order of arrival, so comparing the list also catches a step
    // announced twice or one that should not have been announced.
    QStringList emitted;
};

} // namespace

// Qt Test runs a slot once for each row of the slot with the same name plus _data. The values of a
// row must follow the order and types of its columns, and QFETCH finds a column by the variable's
// name, so renaming one means renaming the other.
class TestPropertyEditors : public QObject {
    Q_OBJECT

private slots:
    // The application takes ownership of the style. It is set before the first test, so all
    // widgets below are built under it.
    void initTestCase() { QApplication::setStyle(new Style); }

    // Each expected list is row, column, row span, column span, as cell() returns it.
    void rowPlacement_data()
    {
        QTest::addColumn<int>("labelPosition");
        QTest::addColumn<QList<int>>("delimiter");
        QTest::addColumn<QList<int>>("label");
        QTest::addColumn<QList<int>>("editor");

        // The grid already holds one row of two columns, so the row starts at grid row 1.
        QTest::newRow("label above spans all columns")
            << 2 << QList<int>{2, 0, 1, 2} << QList<int>{3, 0, 1, 2} << QList<int>{4, 0, 1, 2};
        // Here label and editor share grid row 3, in columns 0 and 1, while the row above needs
        // grid row 4 for the editor. The delimiter spans both columns either way.
        QTest::newRow("label beside its editor")
            << 1 << QList<int>{2, 0, 1, 2} << QList<int>{3, 0, 1, 1} << QList<int>{3, 1, 1, 1};
    }

    void rowPlacement()
    {
        QFETCH(int, labelPosition);
        QFETCH(QList<int>, delimiter);
        QFETCH(QList<int>, label);
        QFETCH(QList<int>, editor);

        QWidget panel;
        auto* grid = new QGridLayout(&panel);
        // Fills row 0 and both columns; the expected rows from 2 on and the spans of 2 columns
        // count on it.
        grid->addWidget(new QWidget, 0, 0, 1, 2);
        auto* edit = new QLineEdit;
        auto* row = new PropertyRow(grid, edit, labelPosition, -1);
        // The row is a child of its editor, which settles its lifetime: whoever deletes the editor
        // deletes the row too.
        QCOMPARE(row->parent(), edit);
        QCOMPARE(cell(grid, row->delimiter()), delimiter);
        QCOMPARE(cell(grid, row->label()), label);
        QCOMPARE(cell(grid, edit), editor);
        QCOMPARE(grid->itemAt(grid->indexOf(row->label()))->alignment(), Qt::Alignment(0x85));
        QCOMPARE(row->label()->objectName(), QStringLiteral("PropertyLabel"));
        // Takes the row with it, as its child, while the panel and grid are still alive. The row
        // pointer must not be used after this.
        delete edit;
    }

    // The space of 17 depends on two switches alone, the row being visible and its top spacing
    // being on. Hiding the delimiter or the label leaves it at 17, and hiding the row brings it to
    // 0 whatever the others say.
    void rowVisibility_data()
    {
        QTest::addColumn<bool>("visible");
        QTest::addColumn<bool>("topSpacing");
        QTest::addColumn<bool>("delimiterVisible");
        QTest::addColumn<bool>("labelVisible");
        QTest::addColumn<int>("spacing");
        QTest::addColumn<QString>("shown"); // delimiter, label, editor as 0/1

        QTest::newRow("hidden row takes no space") << false << true << true << true << 0 << "000";
        QTest::newRow("shown row") << true << true << true << true << 17 << "111";
        QTest::newRow("no top spacing") << true << false << true << true << 0 << "111";
        QTest::newRow("no delimiter") << true << true << false << true << 17 << "011";
        QTest::newRow("no label") << true << true << true << false << 17 << "101";
        QTest::newRow("hidden row keeps its parts hidden") << false << true << false << false << 0 << "000";
    }

    void rowVisibility()
    {
        QFETCH(bool, visible);
        QFETCH(bool, topSpacing);
        QFETCH(bool, delimiterVisible);
        QFETCH(bool, labelVisible);
        QFETCH(int, spacing);
        QFETCH(QString, shown);

        QWidget panel;
        auto* grid = new QGridLayout(&panel);
        auto* edit = new QLineEdit;
        // On the stack although its editor becomes its parent, so it has to be detached again
        // before the editor is deleted.
        PropertyRow row(grid, edit, 2, -1);
        row.setVisible(true);
        row.setTopSpacing(topSpacing);
        row.setDelimiterVisible(delimiterVisible);
        row.setLabelVisible(labelVisible);
        // Comes after the part switches on purpose: hiding the row must win over parts that are
        // switched on, and showing it must not bring back a part that was switched off.
        row.setVisible(visible);
        QCOMPARE(row.spacer()->sizeHint().height(), spacing);
        // The panel is never shown, so isVisible() would be false for all three parts; isHidden()
        // tells each part's own state. A bool becomes "0" or "1", so a row without its delimiter
        // reads "011".
        const QString state = QString::number(!row.delimiter()->isHidden()) + QString::number(!row.label()->isHidden())
            + QString::number(!edit->isHidden());
        QCOMPARE(state, shown);
        // Without this, deleting the editor would also delete its child, the row, which lives on
        // the stack and is destroyed a second time at the end of the test.
        row.setParent(nullptr);
        delete edit;
    }

    void rowTooltip_data()
    {
        QTest::addColumn<bool>("labelVisible");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("tooltip");

        QTest::newRow("label shown: no tooltip") << true << "Opacity:" << "";
        QTest::newRow("colon removed") << false << "Opacity:" << "Opacity";
        QTest::newRow("fullwidth colon removed") << false << QString::fromUtf8("不透明度：") << QString::fromUtf8("不透明度");
        // Removing the colon leaves blanks on both sides, and only then does trimming give
        // "Stroke". Trimming first would leave "Stroke " with the blank that stood before the
        // colon.
        QTest::newRow("trimmed after removal") << false << " Stroke : " << "Stroke";
    }

    void rowTooltip()
    {
        QFETCH(bool, labelVisible);
        QFETCH(QString, text);
        QFETCH(QString, tooltip);

        QWidget panel;
        auto* grid = new QGridLayout(&panel);
        // The editor is a child of the panel here and the row a child of the editor, so the panel
        // cleans up both and nothing is deleted by hand.
        auto* edit = new QLineEdit(&panel);
        auto* row = new PropertyRow(grid, edit, 2, -1);
        row->setText(text);
        // The text was set while the tooltip was not yet needed, so hiding the label has to build
        // the tooltip from the text already there.
        row->setLabelVisible(labelVisible);
        QCOMPARE(edit->toolTip(), tooltip);
        // The text set while the label is hidden reaches the tooltip as well.
        row->setText(text + QStringLiteral("x"));
        // With the label hidden the tooltip must be filled, with the label shown it must be empty,
        // so emptiness equals labelVisible.
        QCOMPARE(edit->toolTip().isEmpty(), labelVisible);
    }

    // Backwards is enabled from index 1 on, forwards while index + 1 is below the count: 1 of 3
    // gives "11", 1 of 2 gives "10".
    void arrangementSteps_data()
    {
        QTest::addColumn<quint32>("index");
        QTest::addColumn<quint32>("count");
        QTest::addColumn<QString>("enabled"); // backwards, forwards as 0/1
        QTest::addColumn<QString>("step");    // "forwards" or "backwards", by the button
        QTest::addColumn<QStringList>("emitted");

        QTest::newRow("single object") << 0u << 1u << "00" << "" << QStringList();
        QTest::newRow("back of two moves forwards") << 0u << 2u << "01" << "forwards" << QStringList{"1/2"};
        QTest::newRow("front of two moves backwards") << 1u << 2u << "10" << "backwards" << QStringList{"0/2"};
        QTest::newRow("middle of three") << 1u << 3u << "11" << "forwards" << QStringList{"2/3"};
        // Guards the unsigned arithmetic: a test against count - 1 would wrap to 4294967295 for no
        // objects and enable the forwards button.
        QTest::newRow("no objects") << 0u << 0u << "00" << "" << QStringList();
    }

    void arrangementSteps()
    {
        QFETCH(quint32, index);
        QFETCH(quint32, count);
        QFETCH(QString, enabled);
        QFETCH(QString, step);
        QFETCH(QStringList, emitted);

        BarRig rig;
        QVERIFY(EditorTest::showActive(&rig.window));
        rig.bar->setState(arrangement(index, count));
        QCOMPARE(QString::number(rig.bar->backwardsButton()->isEnabled())
                     + QString::number(rig.bar->forwardsButton()->isEnabled()),
                 enabled);
        if (!step.isEmpty())
            EditorTest::click(step == "forwards" ? rig.bar->forwardsButton() : rig.bar->backwardsButton());
        // Checked even when no button was clicked. It also shows that setState() is silent, since
        // the expected list holds the clicked step alone.
        QCOMPARE(rig.emitted, emitted);
        // The bar keeps the new state itself: after the signal, state() already gives what was
        // announced.
        if (!emitted.isEmpty())
            QCOMPARE(text(rig.bar->state()), emitted.last());
    }

    void arrangementShortcuts_data()
    {
        QTest::addColumn<quint32>("index");
        QTest::addColumn<quint32>("count");
        QTest::addColumn<bool>("barVisible");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QStringList>("emitted");

        QTest::newRow("Ctrl+Shift+F from elsewhere in the window")
            << 0u << 2u << true << "F" << QStringList{"1/2"};
        QTest::newRow("Ctrl+Shift+B from elsewhere in the window")
            << 2u << 3u << true << "B" << QStringList{"1/3"};
        // From 1/3 the first press goes to 2/3, the front; the second finds nothing ahead and
        // emits nothing.
        QTest::newRow("twice: steps until the front, then nothing")
            << 1u << 3u << true << "FF" << QStringList{"2/3"};
        QTest::newRow("backwards at the back does nothing") << 0u << 3u << true << "B" << QStringList();
        QTest::newRow("forwards with no objects does nothing") << 0u << 0u << true << "F" << QStringList();
        // The same state as the first row, where the step works, so the empty list can only come
        // from the bar being hidden.
        QTest::newRow("hidden bar takes no shortcut") << 0u << 2u << false << "F" << QStringList();
    }

    void arrangementShortcuts()
    {
        QFETCH(quint32, index);
        QFETCH(quint32, count);
        QFETCH(bool, barVisible);
        QFETCH(QString, keys);
        QFETCH(QStringList, emitted);

        BarRig rig;
        // Set before the window is shown: showing a parent does not show a child that was hidden
        // explicitly.
        rig.bar->setVisible(barVisible);
        QVERIFY(EditorTest::showActive(&rig.window));
        // The keys go to the line edit and not to the bar, which proves that the shortcuts work
        // across the window.
        rig.focus->setFocus();
        rig.bar->setState(arrangement(index, count));
        for (const QChar key : keys) {
            QTest::keyClick(rig.focus, key == 'F' ? Qt::Key_F : Qt::Key_B, Qt::ControlModifier | Qt::ShiftModifier);
            settle();
        }
        QCOMPARE(rig.emitted, emitted);
    }

    void arrangementTexts()
    {
        ArrangementToolBar bar;
        // The qualified call reads the text held by this base class, whatever the button's own
        // class may declare under the same name.
        QCOMPARE(bar.forwardsButton()->WynButtonPainter::text(), QStringLiteral("Move forwards"));
        QCOMPARE(bar.backwardsButton()->WynButtonPainter::text(), QStringLiteral("Move backwards"));
        // The native spelling of a shortcut differs between platforms, so the expected tooltip is
        // built from the key sequence and not written out.
        const QString f = QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F).toString(QKeySequence::NativeText);
        const QString b = QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_B).toString(QKeySequence::NativeText);
        QCOMPARE(bar.forwardsButton()->toolTip(), QStringLiteral("Move selected object forwards (%1)").arg(f));
        QCOMPARE(bar.backwardsButton()->toolTip(), QStringLiteral("Move selected object backwards (%1)").arg(b));
    }

    // Every press is either used by the editor or counted by the program. With "abc" typed and two
    // Undo presses, the first empties the editor and the second reaches the program: the three
    // letters are one undo step.
    void descriptionUndo_data()
    {
        QTest::addColumn<QString>("typed");   // typed before the keys
        QTest::addColumn<int>("undos");       // Undo presses
        QTest::addColumn<int>("redos");       // Redo presses after them
        QTest::addColumn<int>("programUndo"); // how many reached the program's Undo
        QTest::addColumn<int>("programRedo");
        QTest::addColumn<QString>("text");

        QTest::newRow("empty history: Undo reaches the program") << "" << 1 << 0 << 1 << 0 << "";
        QTest::newRow("empty history: Redo reaches the program") << "" << 0 << 1 << 0 << 1 << "";
        QTest::newRow("after typing: Undo undoes the typing") << "abc" << 1 << 0 << 0 << 0 << "";
        QTest::newRow("typing undone: the next Undo reaches the program") << "abc" << 2 << 0 << 1 << 0 << "";
        QTest::newRow("after an undo: Redo redoes the typing") << "abc" << 1 << 1 << 0 << 0 << "abc";
    }

    void descriptionUndo()
    {
        QFETCH(QString, typed);
        QFETCH(int, undos);
        QFETCH(int, redos);
        QFETCH(int, programUndo);
        QFETCH(int, programRedo);
        QFETCH(QString, text);

        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* edit = new DescriptionEdit(&window);
        layout->addWidget(edit);
        QAction undo(&window), redo(&window);
        undo.setShortcut(QKeySequence::Undo);
        redo.setShortcut(QKeySequence::Redo);
        // An action's shortcut works only once the action is added to a widget; the parent given
        // in the constructor is not enough.
        window.addAction(&undo);
        window.addAction(&redo);
        QSignalSpy undoSpy(&undo, &QAction::triggered);
        QSignalSpy redoSpy(&redo, &QAction::triggered);
        QVERIFY(EditorTest::showActive(&window));
        edit->setFocus();

        QTest::keyClicks(edit, typed);
        // Before Qt runs a shortcut it offers the key to the focused widget as a ShortcutOverride
        // event. A widget that accepts it keeps the key; otherwise the window's action is
        // triggered, which the spies count. An empty string types nothing.
        for (int i = 0; i < undos; ++i)
            QTest::keySequence(edit, QKeySequence(QKeySequence::Undo));
        for (int i = 0; i < redos; ++i)
            QTest::keySequence(edit, QKeySequence(QKeySequence::Redo));
        settle();
        QCOMPARE(undoSpy.count(), programUndo);
        QCOMPARE(redoSpy.count(), programRedo);
        // Tells apart a press the editor used from one that was lost: both leave the spies at 0,
        // but only the first changes the text.
        QCOMPARE(edit->toPlainText(), text);
    }
};

// Real widgets are shown and clicked, so this needs the full QApplication that this macro creates
// here.
QTEST_MAIN(TestPropertyEditors)
#include "tst_propertyeditors.moc"
