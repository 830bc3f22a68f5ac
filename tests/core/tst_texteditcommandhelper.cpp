// Text edits: the merge rule that makes word-sized undo steps, the end positions it rests on, line
// breaks as carriage returns and the label text.

#include "core/undocommands/texteditcommandhelper.h"

#include <QtTest>

namespace {

using Step = TextEditCommandHelper;

// "I3:ab" is an insertion of "ab" at 3; F forward, B backward deletion, O the object's removal; a
// deletion with "=xy" behind is a selection typed over with xy; a trailing "+removed" marks a
// deletion that took its object with it.
QString describe(const Step& s)
{
    static const char kinds[] = {'I', 'F', 'B', 'O'};
    QString out = QStringLiteral("%1%2:%3").arg(QLatin1Char(kinds[s.type()])).arg(s.position()).arg(s.text());
    if (s.isReplacement())
        out += QLatin1Char('=') + s.inserted();
    if (s.isObjectRemoved())
        out += QStringLiteral("+removed");
    return out;
}

Step parse(const QString& text)
{
    static const QString kinds = QStringLiteral("IFBO");
    const int colon = text.indexOf(QLatin1Char(':'));
    const QStringList parts = text.mid(colon + 1).split(QLatin1Char('='));
    return Step(Step::EditTextType(kinds.indexOf(text.at(0))), text.mid(1, colon - 1).toUInt(), parts.first(), parts.value(1));
}

// Offers every step to the step on top, as the undo stack does with commands of one kind.
QStringList merged(const QStringList& steps)
{
    QList<Step> stack;
    for (const QString& text : steps) {
        const Step step = parse(text);
        if (stack.isEmpty() || !stack.last().mergeWith(step))
            stack << step;
    }
    QStringList out;
    for (const Step& s : stack)
        out << describe(s);
    return out;
}

} // namespace

class TestTextEditCommandHelper : public QObject {
    Q_OBJECT

private slots:
    void merge_data();
    void merge();
    void endPosition_data();
    void endPosition();
    void lineFeedsAreStoredAsCarriageReturns();
    void label_data();
    void label();
};

void TestTextEditCommandHelper::merge_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("a, b, space, c, d: two steps")
        << QStringList{"I0:a", "I1:b", "I2: ", "I3:c", "I4:d"} << QStringList{"I0:ab", "I2: cd"};
    QTest::newRow("two five-letter words")
        << QStringList{"I0:h", "I1:e", "I2:l", "I3:l", "I4:o", "I5: ", "I6:w", "I7:o", "I8:r", "I9:l", "I10:d"}
        << QStringList{"I0:hello", "I5: world"};
    QTest::newRow("a line break starts a step like a blank")
        << QStringList{"I0:a", "I1:\n", "I2:b"} << QStringList{"I0:a", "I1:\rb"};
    QTest::newRow("a tab starts a step") << QStringList{"I0:a", "I1:\t"} << QStringList{"I0:a", "I1:\t"};
    QTest::newRow("a paste absorbs the letters typed behind it")
        << QStringList{"I0:hello", "I5:s"} << QStringList{"I0:hellos"};
    QTest::newRow("a newer step of two characters stands alone")
        << QStringList{"I0:a", "I1:bc", "I3:d"} << QStringList{"I0:a", "I1:bcd"};
    QTest::newRow("typing elsewhere starts a step") << QStringList{"I5:a", "I5:b"} << QStringList{"I5:a", "I5:b"};
    QTest::newRow("Backspace at 10, 9, 8: one step in document order")
        << QStringList{"B10:c", "B9:b", "B8:a"} << QStringList{"B10:abc"};
    QTest::newRow("Backspace not behind the last deletion")
        << QStringList{"B10:c", "B8:b"} << QStringList{"B10:c", "B8:b"};
    QTest::newRow("Backspace over a blank starts a step")
        << QStringList{"B10:c", "B9: ", "B8:b"} << QStringList{"B10:c", "B9:b "};
    QTest::newRow("Delete at one place joins") << QStringList{"F4:x", "F4:y", "F4:z"} << QStringList{"F4:xyz"};
    QTest::newRow("Delete at another place starts a step")
        << QStringList{"F4:x", "F6:y"} << QStringList{"F4:x", "F6:y"};
    QTest::newRow("Delete after a deletion of two characters")
        << QStringList{"F4:xy", "F4:z"} << QStringList{"F4:xyz"};
    QTest::newRow("kinds do not mix") << QStringList{"I0:a", "B1:a", "F0:b"} << QStringList{"I0:a", "B1:a", "F0:b"};
    QTest::newRow("Backspace empties the object, then it goes")
        << QStringList{"B2:b", "B1:a", "O0:"} << QStringList{"B2:ab+removed"};
    QTest::newRow("Delete empties the object, then it goes")
        << QStringList{"F0:a", "F0:b", "O0:"} << QStringList{"F0:ab+removed"};
    QTest::newRow("an insertion does not take the object's removal")
        << QStringList{"I0:a", "O0:"} << QStringList{"I0:a", "O0:"};
    QTest::newRow("two removals of the object") << QStringList{"O0:", "O0:"} << QStringList{"O0:", "O0:"};
    // A selection typed over is one step with the letters typed behind it; the word after a blank
    // is a step of its own.
    QTest::newRow("typing over a selection") << QStringList{"B5:Hello=X", "I1:y", "I2:z", "I3: ", "I4:w"}
                                             << QStringList{"B5:Hello=Xyz", "I3: w"};
    QTest::newRow("typing over a selection, caret at its start") << QStringList{"F2:llo=a", "I3:b"} << QStringList{"F2:llo=ab"};
    QTest::newRow("a replacement joins no earlier step")
        << QStringList{"I0:a", "F1:b=c", "F1:d=e"} << QStringList{"I0:a", "F1:b=c", "F1:d=e"};
    QTest::newRow("a Delete is no replacement") << QStringList{"F1:b", "I1:c"} << QStringList{"F1:b", "I1:c"};
    QTest::newRow("a replacement takes no removal") << QStringList{"B5:Hello=X", "B1:X"} << QStringList{"B5:Hello=X", "B1:X"};
}

void TestTextEditCommandHelper::merge()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, expected);
    QCOMPARE(merged(steps), expected);
}

void TestTextEditCommandHelper::endPosition_data()
{
    QTest::addColumn<QString>("step");
    QTest::addColumn<qint64>("end");
    QTest::newRow("insert") << "I3:abc" << qint64(6);
    QTest::newRow("delete forward") << "F3:abc" << qint64(3);
    QTest::newRow("delete backward") << "B3:abc" << qint64(0);
    QTest::newRow("removal of the object") << "O0:" << qint64(-1);
    QTest::newRow("selection typed over, backward") << "B5:Hello=Xy" << qint64(2);
    QTest::newRow("selection typed over, forward") << "F2:llo=a" << qint64(3);
}

void TestTextEditCommandHelper::endPosition()
{
    QFETCH(QString, step);
    QFETCH(qint64, end);
    QCOMPARE(parse(step).endPosition(), end);
}

void TestTextEditCommandHelper::lineFeedsAreStoredAsCarriageReturns()
{
    const Step step(Step::Insert, 2, QStringLiteral("a\nb\r\n"));
    QCOMPARE(step.text(), QStringLiteral("a\rb\r\r"));
    // The length stays that of the engine's text, so that positions keep fitting.
    QCOMPARE(step.endPosition(), qint64(7));
}

void TestTextEditCommandHelper::label_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("a letter and a line break") << "a\n" << "Typed \"a\\r\" at 12";
    // Both placeholders are filled in one pass: a typed "%2" stays as typed.
    QTest::newRow("placeholder in the text") << "%2%1" << "Typed \"%2%1\" at 12";
}

void TestTextEditCommandHelper::label()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(Step(Step::Insert, 12, text).label(QStringLiteral("Typed \"%1\" at %2")), expected);
    QCOMPARE(Step::singleLineText(QStringLiteral("x\r\ny")), QStringLiteral("x\\r\\ny"));
}

QTEST_APPLESS_MAIN(TestTextEditCommandHelper)
#include "tst_texteditcommandhelper.moc"
