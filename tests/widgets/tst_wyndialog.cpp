// Dialog base, message box and delimiter: results by key and click, nested and self-deleting exec,
// a show that waits for a hidden parent, a transient of its parent that keeps the focus, footer
// order, and the delimiter's geometry and line.

#include "style/wynstyle.h"
#include "widgets/wynbutton.h"
#include "widgets/wyndelimiter.h"
#include "widgets/wyndialog.h"
#include "widgets/wynlineedit.h"
#include "widgets/wynmessagebox.h"
#include "widgets/wyntitlebar.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QWindow>
#include <QtTest>

#include <functional>

namespace {

// Runs action from the dialog's loop and gives up (result -1) when it does not end the dialog.
int execWith(WynDialog* dialog, std::function<void()> action)
{
    // The zero timer fires once exec() has started its event loop, so action finds the dialog
    // already running. The callers' lambdas may capture locals by reference because exec() blocks
    // until the dialog ends.
    QTimer::singleShot(0, dialog, action);
    // The dialog is the context object of both timers, so destroying it drops a guard that has not
    // fired yet. Without that, the call to done() would reach a dead pointer five seconds after a
    // short test. No test expects -1, so a hang shows up as a wrong result.
    QTimer::singleShot(5000, dialog, [dialog] { dialog->done(-1); });
    return dialog->exec();
}

// The index is both the number exec() returns for this button and its object name. The button is
// made without a parent and handed to the dialog through addButton().
WynButton* addButton(WynDialog* dialog, int index, bool isDefault, bool insertFirst = false)
{
    auto* button = new WynButton;
    button->setObjectName(QString::number(index));
    // A fixed size gives clickButton() a known target: the centre of an 80 by 24 button is (39,
    // 11).
    button->setFixedSize(80, 24);
    dialog->addButton(index, button, isDefault, insertFirst);
    return button;
}

// A framework button clicks only after the cursor has entered it, as with a real mouse.
void clickButton(QWidget* button)
{
    QTest::mouseMove(button, button->rect().center());
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
}

} // namespace

// Qt Test runs the private slots in the order of their declaration. A slot ending in _data fills a
// table first, and the slot of the same name without the suffix then runs once per row.
class TestWynDialog : public QObject {
    Q_OBJECT
private slots:
    void result_data();
    void result();
    void enterWithoutDefaultGoesOn();
    void escapeClearingAFieldKeepsTheDialog();
    void nestedExecReturnsZero();
    void deleteOnCloseDeletesAfterReturn();
    void firstDefaultStays();
    void insertFirstSitsLeft();
    void waitsForHiddenParent();
    void madeUnderHiddenParentShowsLater();
    void transientOfItsParent();
    void activatedWindowBehindGivesTheFocusBack_data();
    void activatedWindowBehindGivesTheFocusBack();
    void messageBoxDefaultFollowsRequiredInput();
    void enterNeedsAnEnabledDefault_data();
    void enterNeedsAnEnabledDefault();
    void delimiterGeometryAndLine();
    void delimiterOrientation();
};

// The action string picks a branch in result(), so a new row needs a branch there too. A string
// without one does nothing, and the dialog ends through the guard with -1. Expected is the
// button's index, the number given to done(), or 0 for a cancel.
void TestWynDialog::result_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("withDefault");
    QTest::addColumn<int>("expected");
    QTest::newRow("enter gives the default") << "enter" << true << 2;
    QTest::newRow("return gives the default") << "return" << true << 2;
    QTest::newRow("escape cancels") << "escape" << true << 0;
    QTest::newRow("click on CANCEL") << "click1" << true << 1;
    QTest::newRow("click on SAVE") << "click2" << true << 2;
    QTest::newRow("close button") << "closeButton" << true << 0;
    QTest::newRow("hide") << "hide" << true << 0;
    // The dialog has just the buttons 1 and 2, so this row shows that done() passes on a number
    // that belongs to no button.
    QTest::newRow("done with a number") << "done3" << false << 3;
    QTest::newRow("enter in a text field gives the default") << "fieldEnter" << true << 2;
    QTest::newRow("escape in an empty text field cancels") << "fieldEscape" << true << 0;
}

void TestWynDialog::result()
{
    QFETCH(QString, action);
    QFETCH(bool, withDefault);
    QFETCH(int, expected);

    WynDialog dialog;
    WynButton* cancel = addButton(&dialog, 1, false);
    WynButton* save = addButton(&dialog, 2, withDefault);
    auto* field = new WynLineEdit(dialog.contentWidget());
    // With true, Escape clears a filled field and is used up there. The field stays empty in this
    // test, so in the fieldEscape row the key goes on to the dialog and cancels it with 0.
    field->addClearButton(true);
    dialog.resize(400, 200);
    const int result = execWith(&dialog, [&] {
        if (action == "enter")
            QTest::keyClick(&dialog, Qt::Key_Enter);
        else if (action == "return")
            QTest::keyClick(&dialog, Qt::Key_Return);
        else if (action == "escape")
            QTest::keyClick(&dialog, Qt::Key_Escape);
        else if (action == "click1")
            clickButton(cancel);
        else if (action == "click2")
            clickButton(save);
        else if (action == "closeButton")
            clickButton(dialog.titleBar()->button(WynTitleBar::CloseButton));
        else if (action == "hide")
            dialog.hide();
        else if (action == "done3")
            dialog.done(3);
        else if (action == "fieldEnter")
            QTest::keyClick(field, Qt::Key_Return);
        else if (action == "fieldEscape")
            QTest::keyClick(field, Qt::Key_Escape);
    });
    QCOMPARE(result, expected);
    QVERIFY(!dialog.isVisible());
}

void TestWynDialog::enterWithoutDefaultGoesOn()
{
    WynDialog dialog;
    addButton(&dialog, 1, false);
    const int result = execWith(&dialog, [&] {
        QTest::keyClick(&dialog, Qt::Key_Return);
        // A failing QVERIFY leaves just the lambda, not the test slot. The done(1) below would
        // then be skipped, and the comparison after exec() would fail as well.
        QVERIFY(dialog.isVisible());
        dialog.done(1);
    });
    QCOMPARE(result, 1);
}

// The same key has two meanings in turn: the first Escape is used up by clearing "abc", and the
// second finds an empty field, reaches the dialog and ends it with 0.
void TestWynDialog::escapeClearingAFieldKeepsTheDialog()
{
    WynDialog dialog;
    auto* field = new WynLineEdit(dialog.contentWidget());
    field->addClearButton(true);
    field->setText("abc");
    const int result = execWith(&dialog, [&] {
        QTest::keyClick(field, Qt::Key_Escape);
        QVERIFY(field->text().isEmpty());
        QVERIFY(dialog.isVisible());
        QTest::keyClick(field, Qt::Key_Escape);
    });
    QCOMPARE(result, 0);
    QVERIFY(!dialog.isVisible());
}

void TestWynDialog::nestedExecReturnsZero()
{
    WynDialog dialog;
    // Starts at -1 so that a 0 afterwards can come from nowhere but the inner exec().
    int nested = -1;
    const int result = execWith(&dialog, [&] {
        // The dialog is already in its loop here. The second call has to come back with 0 and
        // leave the outer loop alone, so that done(2) still decides what the outer exec() returns.
        nested = dialog.exec();
        dialog.done(2);
    });
    QCOMPARE(nested, 0);
    QCOMPARE(result, 2);
}

void TestWynDialog::deleteOnCloseDeletesAfterReturn()
{
    // The dialog must live on the heap, because WA_DeleteOnClose deletes it; a dialog on the stack
    // would be destroyed twice.
    auto* dialog = new WynDialog;
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<WynDialog> guard(dialog);
    // The result has to outlive the dialog: exec() still returns 1 although the object is gone by
    // the next line. No event loop runs between the two checks, so a deletion left for later would
    // fail the test. The QPointer turns null on destruction and can be tested without touching the
    // old object.
    QCOMPARE(execWith(dialog, [dialog] { dialog->done(1); }), 1);
    QVERIFY(guard.isNull());
}

void TestWynDialog::firstDefaultStays()
{
    WynDialog dialog;
    WynButton* first = addButton(&dialog, 1, true);
    // Asks for the default role as well, but the button that took it first keeps it.
    addButton(&dialog, 2, true);
    QCOMPARE(dialog.defaultButton(), static_cast<QWidget*>(first));
    // button() finds a button by the index given to addButton(), not by its position, and the
    // index can be read back from the property. An index that was not added, such as 3, gives
    // null.
    QCOMPARE(dialog.button(2)->property("WYNPROP_ButtonIndex").toInt(), 2);
    QVERIFY(!dialog.button(3));
}

void TestWynDialog::insertFirstSitsLeft()
{
    WynDialog dialog;
    WynButton* right = addButton(&dialog, 1, false);
    // Added second but with insertFirst, so it has to come before the earlier button in the footer
    // layout.
    WynButton* left = addButton(&dialog, 2, false, true);
    dialog.resize(500, 200);
    // The positions below hold once the layout has run, which showing the dialog brings about.
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QCOMPARE(dialog.footerLayout()->indexOf(left), 0);
    // Checks pixels besides the layout index: in a dialog 500 wide the two buttons must stand
    // apart, one near the left edge and the other beyond the middle of the content.
    QVERIFY(left->x() < 100);
    QVERIFY(right->x() > dialog.contentWidget()->width() / 2);
}

void TestWynDialog::waitsForHiddenParent()
{
    WynWindow parent;
    parent.resize(400, 300);
    WynDialog dialog(0, &parent);
    // With the parent hidden, the request is merely remembered: isShowPending() turns true and the
    // dialog stays hidden until the parent shows.
    dialog.activateOverParent();
    QVERIFY(dialog.isShowPending());
    QVERIFY(!dialog.isVisible());
    parent.show();
    QVERIFY(QTest::qWaitForWindowExposed(&parent));
    // Polls while events are processed, so the dialog may follow its parent a little later. The
    // pending mark must be gone once it is visible.
    QTRY_VERIFY(dialog.isVisible());
    QVERIFY(!dialog.isShowPending());
}

// Made while its parent was hidden and asked to show only once the parent is up (the shared
// progress dialog, made by the first load before the main window shows): it shows.
void TestWynDialog::madeUnderHiddenParentShowsLater()
{
    WynWindow parent;
    parent.resize(400, 300);
    WynDialog dialog(0, &parent);
    parent.show();
    QVERIFY(QTest::qWaitForWindowExposed(&parent));
    dialog.activateOverParent();
    // The parent is visible by now, so the request is carried out directly and nothing is left
    // pending, unlike in waitsForHiddenParent().
    QVERIFY(!dialog.isShowPending());
    QTRY_VERIFY(dialog.isVisible());
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
}

// Only a dialog-type window gets WM_TRANSIENT_FOR on X11, which keeps it above its parent.
void TestWynDialog::transientOfItsParent()
{
    WynWindow parent;
    parent.resize(400, 300);
    parent.show();
    QVERIFY(QTest::qWaitForWindowExposed(&parent));
    // The cast gives both list elements the same type, without which the list's type could not be
    // deduced. Both dialogs exist from the start, but each is shown in its own pass and deleted at
    // the end of it.
    for (WynDialog* dialog : {new WynDialog(0, &parent), static_cast<WynDialog*>(new WynMessageBox(&parent))}) {
        dialog->activateOverParent();
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        QCOMPARE(dialog->windowType(), Qt::Dialog);
        QVERIFY(dialog->windowFlags() & Qt::FramelessWindowHint);
        // The transient parent is a property of the native window, so windowHandle() is read after
        // the dialog has been exposed.
        QCOMPARE(dialog->windowHandle()->transientParent(), parent.windowHandle());
        QCOMPARE(dialog->windowModality(), Qt::WindowModal);
        delete dialog;
    }
}

// A window behind a running dialog activated (a click on its parent or on an earlier dialog of the
// parent, a window manager's switch): the dialog takes the focus back, as Qt does itself only for
// application-modal windows.
void TestWynDialog::activatedWindowBehindGivesTheFocusBack_data()
{
    QTest::addColumn<bool>("sibling");
    QTest::newRow("the parent") << false;
    QTest::newRow("an earlier dialog of the parent") << true;
}

void TestWynDialog::activatedWindowBehindGivesTheFocusBack()
{
    QFETCH(bool, sibling);
    WynWindow parent;
    parent.resize(400, 300);
    parent.show();
    QVERIFY(QTest::qWaitForWindowExposed(&parent));
    // Made in both rows but shown in the sibling row alone; in the other row it stays hidden and
    // the parent is the window that gets activated.
    WynDialog earlier(0, &parent);
    if (sibling) {
        earlier.activateOverParent();
        QVERIFY(QTest::qWaitForWindowExposed(&earlier));
    }
    QWidget* behind = sibling ? static_cast<QWidget*>(&earlier) : &parent;
    WynDialog dialog(0, &parent);
    auto* field = new WynLineEdit(dialog.contentWidget());
    // Noted inside the loop, since the dialog is closed and has lost the focus by the time exec()
    // returns.
    QWindow* focusAfter = nullptr;
    const int result = execWith(&dialog, [&] {
        // Waits for the dialog to become active first, so that the focus is really there before
        // the window behind asks for it.
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        field->setFocus();
        behind->activateWindow();
        QTRY_COMPARE(QGuiApplication::focusWindow(), dialog.windowHandle());
        focusAfter = QGuiApplication::focusWindow();
        // The keys go to whichever widget has the focus, not to field by name. Finding "abc" in
        // the field therefore shows that the focus inside the dialog survived as well, not just
        // the window's.
        QTest::keyClicks(QApplication::focusWidget(), "abc");
        dialog.done(1);
    });
    QCOMPARE(result, 1);
    QCOMPARE(focusAfter, dialog.windowHandle());
    QCOMPARE(field->text(), QString("abc"));
}

void TestWynDialog::messageBoxDefaultFollowsRequiredInput()
{
    WynMessageBox box;
    QCOMPARE(box.objectName(), QString("MsgBox"));
    box.setText("Name:");
    WynButton* ok = addButton(&box, 1, true);
    auto* edit = new WynLineEdit;
    auto* check = new QCheckBox("remember");
    // False makes the input required: the default button is disabled while the field is empty. The
    // check box is added with true and does not hold the button back, as it is still unchecked
    // when ok is found enabled with "a" in the field.
    box.addInputWidget(edit, false);
    box.addInputWidget(check, true);
    edit->setText("a");
    QVERIFY(ok->isEnabled());
    edit->clear();
    QVERIFY(!ok->isEnabled());
    // Checking the optional box does not make up for the missing text; typing into the field does.
    check->setChecked(true);
    QVERIFY(!ok->isEnabled());
    QTest::keyClick(edit, Qt::Key_B);
    QVERIFY(ok->isEnabled());
    QCOMPARE(box.label()->text(), QString("Name:"));
}

void TestWynDialog::enterNeedsAnEnabledDefault_data()
{
    // The key travels through the table as an int and is turned back into Qt::Key where it is
    // sent.
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("onDialog");
    QTest::newRow("return in the field") << int(Qt::Key_Return) << false;
    QTest::newRow("keypad enter in the field") << int(Qt::Key_Enter) << false;
    QTest::newRow("return on the dialog") << int(Qt::Key_Return) << true;
}

// A required field that is still empty disables the default button; Enter must not close the box
// with an empty text, and works again once the field holds text.
void TestWynDialog::enterNeedsAnEnabledDefault()
{
    QFETCH(int, key);
    QFETCH(bool, onDialog);

    WynMessageBox box;
    addButton(&box, 1, false);
    WynButton* ok = addButton(&box, 2, true);
    auto* field = new WynLineEdit;
    box.addInputWidget(field, false);
    // Sets the starting state by hand, as no text change has happened yet. Typing "a" later makes
    // the box enable the button again.
    ok->setEnabled(false);
    bool stayedOpen = false;
    const int result = execWith(&box, [&] {
        field->setFocus();
        QTest::keyClick(onDialog ? static_cast<QWidget*>(&box) : field, Qt::Key(key));
        // Stored and checked after exec(), so that a box closed too early fails in the test slot
        // itself.
        stayedOpen = box.isVisible();
        QTest::keyClick(field, Qt::Key_A);
        // The same key to the same target now ends the box with 2, the index of ok; the other
        // button's 1 would mean that the wrong one was taken.
        QTest::keyClick(onDialog ? static_cast<QWidget*>(&box) : field, Qt::Key(key));
    });
    QVERIFY(stayedOpen);
    QCOMPARE(result, 2);
    QCOMPARE(field->text(), QString("a"));
}

void TestWynDialog::delimiterGeometryAndLine()
{
    // An invalid colour makes the delimiter fall back to the style's colour 1.
    WynDelimiter invalid(QColor(), 1, 1, 0);
    QCOMPARE(invalid.color(), WynStyle().color(1));

    QWidget host;
    auto* layout = new QHBoxLayout(&host);
    // Without margins the delimiter spans the host's full 40 pixels, so column 10 used below lies
    // on it.
    layout->setContentsMargins(0, 0, 0, 0);
    auto* line = new WynDelimiter(Qt::red, 9, 1, 4, Qt::Horizontal);
    layout->addWidget(line);
    host.resize(40, 40);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    // The host is 40 high, yet the delimiter keeps its 9 pixels instead of being stretched by the
    // layout.
    QCOMPARE(line->height(), 9);
    QImage image(line->size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    // Empty render flags leave out the window background, so the image shows what the delimiter
    // paints itself. The line is one pixel thick in row 4, with four rows above and four below;
    // the neighbouring rows 3 and 5 must not be red.
    line->render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    QCOMPARE(QColor(image.pixel(10, 4)), QColor(Qt::red));
    QVERIFY(QColor(image.pixel(10, 3)) != QColor(Qt::red));
    QVERIFY(QColor(image.pixel(10, 5)) != QColor(Qt::red));
}

void TestWynDialog::delimiterOrientation()
{
    WynDelimiter line(Qt::blue, 3, 1, 1, Qt::Horizontal);
    QCOMPARE(line.sizeHint(), QSize(0, 3));
    QCOMPARE(line.sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
    // Turning the delimiter swaps its size hint from (0, 3) to (3, 0) and moves the fixed policy
    // from the height to the width, so it stretches along its new direction.
    line.setOrientation(Qt::Vertical);
    QCOMPARE(line.sizeHint(), QSize(3, 0));
    QCOMPARE(line.sizePolicy().verticalPolicy(), QSizePolicy::Expanding);
    QCOMPARE(line.sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
}

QTEST_MAIN(TestWynDialog)
#include "tst_wyndialog.moc"
