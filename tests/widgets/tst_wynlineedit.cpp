// Line edit: clear button visibility and the clear action, Escape, silent set, validity by regular
// expression (intermediate counts as valid, an invalid pattern is logged), the button row and the
// message line.

#include "logcapture.h"
#include "style/wynstyle.h"
#include "widgets/wynbutton.h"
#include "widgets/wynlabel.h"
#include "widgets/wynlineedit.h"

#include <QSignalSpy>

#include <functional>
#include <QtTest>

namespace {
// Reports an Escape press that arrives at the watched object without taking it away. It declares
// no signals or slots, so it needs no Q_OBJECT.
class KeyWatch : public QObject {
public:
    explicit KeyWatch(std::function<void()> onEscape) : m_onEscape(std::move(onEscape)) {}
    bool eventFilter(QObject*, QEvent* event) override
    {
        // The type is tested first because the cast to QKeyEvent is valid for key events alone.
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape)
            m_onEscape();
        // False lets the event go on to the watched object as if no filter were there.
        return false;
    }

private:
    std::function<void()> m_onEscape;
};
} // namespace

class TestWynLineEdit : public QObject {
    Q_OBJECT
private slots:
    void clearButtonFollowsText();
    void clearButtonClears();
    void escapeClears_data();
    void escapeClears();
    void setTextSilently();
    void validity_data();
    void validity();
    void invalidPatternIsLogged();
    void buttonRowAndMessage();
};

void TestWynLineEdit::clearButtonFollowsText()
{
    WynLineEdit edit;
    edit.addClearButton();
    WynButton* clear = edit.clearButton();
    QVERIFY(clear);
    // The edit is not shown in this test, so isVisible() would be false in any case. isVisibleTo()
    // tells whether the button would show together with the edit.
    QVERIFY(!clear->isVisibleTo(&edit));
    QVERIFY(!clear->isEnabled());
    const int emptyRight = edit.textMargins().right();
    QTest::keyClick(&edit, Qt::Key_A);
    QVERIFY(clear->isVisibleTo(&edit));
    // The right text margin grows with the button so that the text does not run beneath it, and
    // returns to the old value when the button goes.
    QVERIFY(edit.textMargins().right() > emptyRight);
    QTest::keyClick(&edit, Qt::Key_Backspace);
    QVERIFY(!clear->isVisibleTo(&edit));
    QCOMPARE(edit.textMargins().right(), emptyRight);

    // The text colour follows as well: placeholder colour while empty.
    const WynStyle style;
    QCOMPARE(edit.textColor(), style.color(32));
    // Set while the edit is empty, so the colour has to be remembered and takes effect with the
    // text "x".
    edit.setTextColor(Qt::darkGreen);
    edit.setText("x");
    QCOMPARE(edit.textColor(), QColor(Qt::darkGreen));
}

void TestWynLineEdit::clearButtonClears()
{
    QWidget host;
    auto* edit = new WynLineEdit(&host);
    edit->setGeometry(10, 10, 200, 30);
    edit->addClearButton();
    edit->setText("abc");
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    QStringList order;
    connect(edit, &QLineEdit::textChanged, [&](const QString& t) { order << "changed:" + t; });
    connect(edit, &QLineEdit::textEdited, [&](const QString& t) { order << "edited:" + t; });
    WynButton* clear = edit->clearButton();
    // The enter event is sent by hand, so the test does not depend on where the real cursor is.
    // The button must be enabled before the click, as a disabled one would ignore it.
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(edit, &enter);
    QVERIFY(clear->isEnabled());
    QTest::mouseMove(clear, clear->rect().center());
    QTest::mouseClick(clear, Qt::LeftButton, Qt::NoModifier, clear->rect().center());
    // The list records the order as well: clearing by the button reports textChanged and then
    // textEdited, as an edit by the user does. A plain QLineEdit::clear() would emit textChanged
    // alone.
    QTRY_COMPARE(order, QStringList({"changed:", "edited:"}));
    QVERIFY(edit->text().isEmpty());
    QVERIFY(!clear->isVisibleTo(edit));
}

void TestWynLineEdit::escapeClears_data()
{
    // Consumed means that the edit uses the key up: the text is cleared, cancelPressed is emitted
    // once and the parent does not see the key. In the other rows all three are reversed.
    QTest::addColumn<bool>("escapeClears");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("consumed");
    QTest::newRow("clears a filled field") << true << "abc" << true;
    QTest::newRow("empty field passes the key on") << true << "" << false;
    QTest::newRow("without the flag the key goes on") << false << "abc" << false;
}

void TestWynLineEdit::escapeClears()
{
    QFETCH(bool, escapeClears);
    QFETCH(QString, text);
    QFETCH(bool, consumed);
    QWidget host;
    auto* edit = new WynLineEdit(&host);
    edit->addClearButton(escapeClears);
    edit->setText(text);
    QSignalSpy cancel(edit, &WynLineEdit::cancelPressed);
    // A key the line edit passes on reaches its parent.
    bool reachedHost = false;
    // Declared after the host, so the filter is destroyed first and the host does not outlive it
    // with a call into a dead lambda.
    KeyWatch watch([&] { reachedHost = true; });
    host.installEventFilter(&watch);
    QTest::keyClick(edit, Qt::Key_Escape);
    QCOMPARE(reachedHost, !consumed);
    QCOMPARE(cancel.count(), consumed ? 1 : 0);
    QCOMPARE(edit->text(), consumed ? QString() : text);
}

void TestWynLineEdit::setTextSilently()
{
    WynLineEdit edit;
    edit.addClearButton();
    edit.setText("same");
    QSignalSpy changed(&edit, &QLineEdit::textChanged);
    QSignalSpy valid(&edit, &WynLineEdit::isValidChanged);
    // Setting the same text again has to stay silent too, so the count of 0 below covers an
    // unchanged and a changed text.
    edit.setTextSilently("same");
    edit.setTextSilently("new");
    QCOMPARE(edit.text(), QString("new"));
    QCOMPARE(changed.count(), 0);
    // Signals must be back to their earlier state after the call. Simply unblocking them would
    // pass here but fail at the end, where the caller had blocked them beforehand.
    QVERIFY(!edit.signalsBlocked());
    edit.setTextSilently("");
    QCOMPARE(changed.count(), 0);
    // The button and the colour follow the text even though textChanged is not emitted, so they
    // cannot depend on that signal reaching outside listeners.
    QVERIFY(!edit.clearButton()->isVisibleTo(&edit));
    QCOMPARE(edit.textColor(), WynStyle().color(32));
    edit.setTextSilently("x");
    QVERIFY(edit.clearButton()->isVisibleTo(&edit));

    // An outer block stays in place.
    edit.blockSignals(true);
    edit.setTextSilently("y");
    QVERIFY(edit.signalsBlocked());
}

void TestWynLineEdit::validity_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("initial");
    QTest::addColumn<QString>("typed");
    // The values isValidChanged must carry, in order. Validity starts as false and a signal marks
    // a change, so "a" emits nothing, while "12" followed by "x" gives true and then false.
    QTest::addColumn<QList<bool>>("emitted");
    QTest::addColumn<bool>("valid");
    QTest::newRow("match at once") << "\\d{3}" << "123" << "" << QList<bool>{true} << true;
    // A single "1" is no match for three digits yet but can still become one, so it counts as
    // valid. A fourth digit cannot be completed to a match, so "1234" is invalid.
    QTest::newRow("intermediate counts as valid") << "\\d{3}" << "1" << "" << QList<bool>{true} << true;
    QTest::newRow("invalid text stays invalid") << "\\d{3}" << "a" << "" << QList<bool>{} << false;
    QTest::newRow("becomes invalid while typing") << "\\d{3}" << "12" << "x" << QList<bool>{true, false} << false;
    QTest::newRow("typing a fourth digit") << "\\d{3}" << "123" << "4" << QList<bool>{true, false} << false;
}

void TestWynLineEdit::validity()
{
    QFETCH(QString, pattern);
    QFETCH(QString, initial);
    QFETCH(QString, typed);
    QFETCH(QList<bool>, emitted);
    QFETCH(bool, valid);
    WynLineEdit edit;
    edit.setText(initial);
    QList<bool> seen;
    // Connected before the pattern is set, because setting it already checks the text present and
    // may emit the first value.
    connect(&edit, &WynLineEdit::isValidChanged, [&](bool v) { seen << v; });
    edit.setValidatorRegexp(pattern);
    // Puts the cursor behind the initial text without selecting it; the typed keys are then
    // appended rather than replacing anything.
    edit.end(false);
    QTest::keyClicks(&edit, typed);
    QCOMPARE(seen, emitted);
    QCOMPARE(edit.isValid(), valid);
    // Any text can still be typed: the pattern is tracked, not enforced.
    QCOMPARE(edit.text(), initial + typed);
}

void TestWynLineEdit::invalidPatternIsLogged()
{
    WynLineEdit edit;
    edit.setText("abc");
    LogCapture log;
    // Both the group and the character class are left open, so the expression cannot be compiled.
    edit.setValidatorRegexp("([a-z");
    QStringList warnings;
    for (const LogCapture::Message& m : log.messages())
        if (m.type == QtWarningMsg && m.text.startsWith("Invalid regexp:"))
            warnings << m.text;
    QCOMPARE(warnings.size(), 1);
    // Something must follow the prefix, so a message without any detail fails.
    QVERIFY(warnings.first().size() > QString("Invalid regexp: ").size());
    QVERIFY(!edit.isValid());
    QTest::keyClick(&edit, Qt::Key_D);
    QCOMPARE(edit.text(), QString("abcd"));
    // With a broken pattern no text counts as valid, yet typing goes on working.
    QVERIFY(!edit.isValid());
}

void TestWynLineEdit::buttonRowAndMessage()
{
    QWidget host;
    host.resize(300, 120);
    auto* edit = new WynLineEdit(&host);
    edit->setButtonsSpacing(4);
    WynButton* first = edit->addButton(":/wynui/subcontrols/close-10.svg");
    WynButton* second = edit->addButton(":/wynui/subcontrols/close-10.svg");
    first->setFixedWidth(20);
    second->setFixedWidth(16);
    edit->setGeometry(10, 10, 200, 30);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    QCOMPARE(edit->button(0), first);
    QVERIFY(!edit->button(2));
    // The buttons are placed from the right edge of the 200 pixel wide edit: 200 - 20 = 180 for
    // the first, then 180 - 16 = 164 for the second, with no gap between them and the full height
    // of 30.
    QCOMPARE(first->geometry(), QRect(180, 0, 20, 30));
    QCOMPARE(second->geometry(), QRect(164, 0, 16, 30));
    // The spacing counts once, not per button: 20 + 16 + 4 - 2 = 38. After the second button is
    // hidden its width drops out, leaving 22.
    QCOMPARE(edit->textMargins().right(), 20 + 16 + 4 - 2);
    second->hide();
    QCOMPARE(edit->textMargins().right(), 20 + 4 - 2);

    const QSize hint = edit->sizeHint();
    QTest::keyClicks(edit, "typing changes nothing");
    QCOMPARE(edit->sizeHint(), hint);

    edit->showMessage("Wrong value");
    WynLabel* message = edit->messageLabel();
    // The label is a child of the host because it lies below the edit, where a child of the edit
    // would be clipped.
    QCOMPARE(message->parentWidget(), &host);
    QVERIFY(message->isVisible());
    QCOMPARE(message->width(), 200);
    // QRect::bottom() is the last row inside the edit, 10 + 30 - 1 = 39, so adding 1 gives the
    // first row below it, from which the style's distance is counted.
    QCOMPARE(message->y(), edit->geometry().bottom() + 1 + WynStyle().metric(27));
    edit->hideMessage();
    QVERIFY(!message->isVisible());
}

QTEST_MAIN(TestWynLineEdit)
#include "tst_wynlineedit.moc"
