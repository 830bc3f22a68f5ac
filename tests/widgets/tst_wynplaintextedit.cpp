// Plain text edit: the painted frame per interaction state (read from a grab), the padding style
// sheet, the text signals and silent set, focus loss, and the scroll bars placed inside the border.

#include "widgets/wynplaintextedit.h"

#include <QScrollBar>
#include <QSignalSpy>

#include <QtTest>

namespace {

// Every state has a colour of its own and the border colours differ from the backgrounds, so one
// pixel read from a grab tells which state was painted and which part of the frame it belongs to.
const WynPainting::StateColors Borders(QColor(200, 0, 0), QColor(0, 160, 0), QColor(0, 0, 220), QColor(90, 90, 0));
const WynPainting::StateColors Backgrounds(QColor(255, 230, 230), QColor(230, 255, 230), QColor(230, 230, 255),
                                           QColor(240, 240, 200));

// Gives the editor under test the two colour tables above, so that expected pixels can be looked
// up again with color(state).
void setUpFrame(WynPlainTextEdit& edit, const QMargins& borders)
{
    edit.setBorderColors(Borders);
    edit.setBackgroundColors(Backgrounds);
    edit.setBorderWidths(borders);
}

} // namespace

// addColumn and QFETCH need QMargins as a metatype. The macro specialises a Qt template, so it
// stands outside the anonymous namespace and before the first use.
Q_DECLARE_METATYPE(QMargins)

class TestWynPlainTextEdit : public QObject {
    Q_OBJECT
private slots:
    void frameStates_data();
    void frameStates();
    void paddingStyleSheet();
    void textSignals();
    void sameTextKeepsCursorAndUndo();
    void focusLost();
    void scrollBarsInsideBorder_data();
    void scrollBarsInsideBorder();
};

// The setUp text is searched for words rather than compared as a whole, which lets the last row
// ask for two conditions at once.
void TestWynPlainTextEdit::frameStates_data()
{
    QTest::addColumn<QString>("setUp");
    QTest::addColumn<int>("state");
    QTest::newRow("normal") << "normal" << int(WynPainting::Normal);
    QTest::newRow("hover") << "hover" << int(WynPainting::Hover);
    QTest::newRow("focus") << "focus" << int(WynPainting::Pressed);
    QTest::newRow("disabled") << "disabled" << int(WynPainting::Disabled);
    QTest::newRow("disabled wins over focus") << "disabled focus" << int(WynPainting::Disabled);
}

// The editor is 120 x 60 with a 2-pixel border: (0, 30) lies in the left border, (60, 1) in the
// second row of the top border and (60, 30) in the background.
void TestWynPlainTextEdit::frameStates()
{
    QFETCH(QString, setUp);
    QFETCH(int, state);
    QWidget window;
    auto* other = new QWidget(&window);
    other->setFocusPolicy(Qt::StrongFocus);
    auto* edit = new WynPlainTextEdit(&window);
    setUpFrame(*edit, QMargins(2, 2, 2, 2));
    edit->setGeometry(10, 10, 120, 60);
    window.resize(200, 100);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    // A second focusable widget holds the focus, otherwise the editor could have it in the rows
    // that expect the normal or hover colours.
    other->setFocus();
    if (setUp.contains(QLatin1String("hover")))
        edit->viewport()->setAttribute(Qt::WA_UnderMouse);
    // Focus has to be given before the editor is disabled, because a disabled widget does not
    // accept it.
    if (setUp.contains(QLatin1String("focus"))) {
        edit->setFocus();
        QTRY_VERIFY(edit->hasFocus());
    }
    if (setUp.contains(QLatin1String("disabled")))
        edit->setEnabled(false);

    const QImage image = edit->grab().toImage();
    QCOMPARE(image.pixelColor(0, 30), Borders.color(state));
    QCOMPARE(image.pixelColor(60, 1), Borders.color(state));
    QCOMPARE(image.pixelColor(60, 30), Backgrounds.color(state));
}

// QMargins lists left, top, right, bottom while the style sheet lists top, right, bottom, left, so
// (4, 2, 6, 8) becomes 2px 6px 8px 4px. Four different values make a swapped side show up.
void TestWynPlainTextEdit::paddingStyleSheet()
{
    WynPlainTextEdit edit;
    QCOMPARE(edit.padding(), QMargins());
    QVERIFY(edit.styleSheet().isEmpty());
    edit.setPadding(QMargins(4, 2, 6, 8));
    QCOMPARE(edit.padding(), QMargins(4, 2, 6, 8));
    QCOMPARE(edit.styleSheet(), QStringLiteral("QPlainTextEdit { padding: 2px 6px 8px 4px; }"));
}

void TestWynPlainTextEdit::textSignals()
{
    WynPlainTextEdit edit;
    QSignalSpy changed(&edit, &QPlainTextEdit::textChanged);
    QSignalSpy plain(&edit, &WynPlainTextEdit::plainTextChanged);
    edit.setTextSilently(QStringLiteral("ab"));
    QCOMPARE(edit.toPlainText(), QStringLiteral("ab"));
    QCOMPARE(changed.count(), 0);
    QCOMPARE(plain.count(), 0);
    QVERIFY(!edit.signalsBlocked());

    // Typing goes in at the cursor, which must stand behind "ab" for the result to be "abc".
    edit.moveCursor(QTextCursor::End);
    QTest::keyClicks(&edit, QStringLiteral("c"));
    // One key press gives one signal of each kind, and plainTextChanged carries the whole new
    // text, not just the typed part.
    QCOMPARE(plain.count(), 1);
    QCOMPARE(plain.at(0).at(0).toString(), QStringLiteral("abc"));
    QCOMPARE(changed.count(), 1);

    // Blocking set by the caller stays.
    edit.blockSignals(true);
    // setTextSilently has to restore the blocking it found; unblocking unconditionally would pass
    // the earlier check and fail this one.
    edit.setTextSilently(QStringLiteral("x"));
    QVERIFY(edit.signalsBlocked());
}

void TestWynPlainTextEdit::sameTextKeepsCursorAndUndo()
{
    WynPlainTextEdit edit;
    edit.setText(QStringLiteral("hello"));
    edit.moveCursor(QTextCursor::End);
    // The typed character puts a step on the undo stack, which the checks below look for.
    QTest::keyClicks(&edit, QStringLiteral("!"));
    QTextCursor cursor = edit.textCursor();
    cursor.setPosition(2);
    edit.setTextCursor(cursor);
    QSignalSpy plain(&edit, &WynPlainTextEdit::plainTextChanged);
    // The document already reads "hello!", so this call must leave it alone: no signal, the cursor
    // still at 2, the undo step kept. Only a different text replaces the content and drops the
    // history.
    edit.setText(QStringLiteral("hello!"));
    QCOMPARE(plain.count(), 0);
    QCOMPARE(edit.textCursor().position(), 2);
    QVERIFY(edit.document()->isUndoAvailable());
    edit.setText(QStringLiteral("other"));
    QCOMPARE(plain.count(), 1);
    QVERIFY(!edit.document()->isUndoAvailable());
}

void TestWynPlainTextEdit::focusLost()
{
    QWidget window;
    auto* edit = new WynPlainTextEdit(&window);
    // Without this the Tab key would be inserted as text and the focus would stay; the empty text
    // at the end confirms that it was not.
    edit->setTabChangesFocus(true);
    auto* other = new WynPlainTextEdit(&window);
    other->move(0, 100);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    edit->setFocus();
    QTRY_VERIFY(edit->hasFocus());
    QSignalSpy lost(edit, &WynPlainTextEdit::focusLost);
    QTest::keyClick(edit, Qt::Key_Tab);
    QTRY_VERIFY(other->hasFocus());
    QCOMPARE(lost.count(), 1);
    QCOMPARE(edit->toPlainText(), QString());
}

void TestWynPlainTextEdit::scrollBarsInsideBorder_data()
{
    QTest::addColumn<QMargins>("borders");
    QTest::newRow("1 px") << QMargins(1, 1, 1, 1);
    QTest::newRow("uneven") << QMargins(2, 3, 4, 5);
}

void TestWynPlainTextEdit::scrollBarsInsideBorder()
{
    QFETCH(QMargins, borders);
    WynPlainTextEdit edit;
    setUpFrame(edit, borders);
    // Without wrapping, each line of at least 140 characters is wider than the 200-pixel editor,
    // and 40 lines are higher than 120 pixels, so both bars are needed.
    edit.setLineWrapMode(QPlainTextEdit::NoWrap);
    QStringList lines;
    for (int i = 0; i < 40; ++i)
        lines << QStringLiteral("line %1 ").arg(i).repeated(20);
    edit.setText(lines.join(QLatin1Char('\n')));
    edit.resize(200, 120);
    edit.show();
    QVERIFY(QTest::qWaitForWindowExposed(&edit));
    // QAbstractScrollArea keeps each bar in a container widget, and it is the container that is
    // placed in the editor's coordinates.
    QWidget* horizontal = edit.horizontalScrollBar()->parentWidget();
    QWidget* vertical = edit.verticalScrollBar()->parentWidget();
    QTRY_VERIFY(horizontal->isVisible() && vertical->isVisible());
    const int w = edit.width();
    const int h = edit.height();
    // For the uneven margins (2, 3, 4, 5) at 200 x 120, the vertical bar starts at y = 3 and is
    // 112 pixels high less the height of the horizontal one.
    const QRect expectedVertical(w - borders.right() - vertical->width(), borders.top(), vertical->width(),
                                 h - borders.top() - borders.bottom() - horizontal->height());
    const QRect expectedHorizontal(borders.left(), h - borders.bottom() - horizontal->height(),
                                   w - borders.left() - borders.right() - vertical->width(), horizontal->height());
    QTRY_COMPARE(vertical->geometry(), expectedVertical);
    QTRY_COMPARE(horizontal->geometry(), expectedHorizontal);
    // The bars end where the other begins, and the border shows all round.
    QCOMPARE(vertical->geometry().bottom() + 1, horizontal->geometry().top());
    QCOMPARE(horizontal->geometry().right() + 1, vertical->geometry().left());

    const QImage image = edit.grab().toImage();
    // Shown alone, the editor has the focus of its window.
    const QColor border = Borders.color(edit.hasFocus() ? WynPainting::Pressed : WynPainting::Normal);
    QCOMPARE(image.pixelColor(w - 1, h / 2), border);
    QCOMPARE(image.pixelColor(w / 2, h - 1), border);
    QCOMPARE(image.pixelColor(w - 1, h - 1), border);
    // Column w - 5 lies just left of the widest right border tested, 4 pixels, so this is the top
    // border above the vertical bar.
    QCOMPARE(image.pixelColor(w - 5, 0), border);

    // A resize moves them along.
    edit.resize(260, 150);
    // QRect::right() is the last column inside the rectangle, hence the extra 1: with a right
    // border of 4 it is 255.
    QTRY_COMPARE(vertical->geometry().right(), 260 - borders.right() - 1);
    QTRY_COMPARE(horizontal->geometry().bottom(), 150 - borders.bottom() - 1);
}

QTEST_MAIN(TestWynPlainTextEdit)
#include "tst_wynplaintextedit.moc"
