// The undo stack with stand-in commands: which pushes are announced, merging, the running flag
// around every redo and undo, the first-redo and redone states, and who owns the commands.

#include "core/undostack.h"

#include <QMetaEnum>
#include <QPointer>
#include <QtTest>

namespace {

// Writes what each redo and undo saw into a journal; commands with the same non-empty merge key
// merge, by joining their names.
class FakeCommand final : public AbstractUndoCommand {
public:
    // The command keeps only a pointer to the journal, so that list must outlive the last redo or
    // undo made on the command.
    FakeCommand(CommandType type, QStringList* journal, const QString& name, const QString& mergeKey)
        : AbstractUndoCommand(type, nullptr, 0), m_journal(journal), m_name(name), m_mergeKey(mergeKey)
    {
        // The text is what texts() reads back from the stack, so it starts out equal to the name
        // and mergeWith() has to keep the two in step.
        setText(name);
    }
    void redo() override
    {
        // The entry is written between the begin and end calls because the running flag holds only
        // there; once a step is over the tests expect "idle".
        beginRedo();
        note(QStringLiteral("redo"));
        endRedo();
    }
    void undo() override
    {
        beginUndo();
        note(QStringLiteral("undo"));
        endUndo();
    }
    // QUndoStack calls this on the command already on top, after the newer one has run its redo.
    // Returning true makes the stack delete the newer command, so what is needed from it must be
    // copied here.
    bool mergeWith(const QUndoCommand* other) override
    {
        // The unchecked cast holds because make() is the one source of commands for a TestStack;
        // pushing another command class with an equal id would break it.
        const auto* newer = static_cast<const FakeCommand*>(other);
        // The empty key is tested first: two commands without a key have equal keys, and would
        // otherwise merge.
        if (m_mergeKey.isEmpty() || newer->m_mergeKey != m_mergeKey)
            return false;
        // Names grow from left to right: "a" taking "b" becomes "a+b", and taking "c" then gives
        // "a+b+c".
        m_name += QLatin1Char('+') + newer->m_name;
        setText(m_name);
        setMerged();
        return true;
    }

private:
    void note(const QString& what)
    {
        // The parts come in a fixed order that the expected rows spell out literally, for example
        // "a redo first running undone" for the first push of a.
        QString entry = m_name + QLatin1Char(' ') + what;
        if (isFirstRedo())
            entry += QStringLiteral(" first");
        // The stack pointer is tested before it is used, so a command that reports no stack gives
        // an entry without "running".
        if (undoStack() && undoStack()->isCommandRunning())
            entry += QStringLiteral(" running");
        // This is the state before the step takes effect: a redo still notes "undone" and an undo
        // still notes "redone".
        entry += isRedone() ? QStringLiteral(" redone") : QStringLiteral(" undone");
        *m_journal << entry;
    }

    QStringList* m_journal;
    QString m_name;
    QString m_mergeKey;
};

class TestStack : public UndoStack {
public:
    using UndoStack::UndoStack;

    // Runs one step of a script: "push:TYPE:NAME" pushes a command that never merges,
    // "merge:TYPE:NAME:KEY" one that merges with commands of the same key; "undo", "redo",
    // "clean", "begin" and "end" (a macro) do what they say.
    void run(const QString& step)
    {
        // Splitting gives at least one field, so f[0] exists even for an empty step. Later fields
        // are read with value(), so a "merge" step without a key gets an empty one and never
        // merges.
        const QStringList f = step.split(QLatin1Char(':'));
        if (f[0] == QLatin1String("push"))
            pushCommand(make(f, QString()));
        else if (f[0] == QLatin1String("merge"))
            pushMergeableCommand(make(f, f.value(3)));
        else if (f[0] == QLatin1String("undo"))
            undo();
        else if (f[0] == QLatin1String("redo"))
            redo();
        else if (f[0] == QLatin1String("clean"))
            setClean();
        else if (f[0] == QLatin1String("begin"))
            beginMacro(QStringLiteral("macro"));
        else if (f[0] == QLatin1String("end"))
            endMacro();
        else
            QTest::qFail(qPrintable(QStringLiteral("unknown step ") + step), __FILE__, __LINE__);
    }

    // As a member of the derived class this list is destroyed before the UndoStack base, so a
    // command must not write to it from its destructor.
    QStringList journal;

private:
    // A missing or non-numeric type becomes 0, which is PageCreate, without an error. The caller
    // hands the new command straight to the stack, which takes it over.
    FakeCommand* make(const QStringList& f, const QString& key)
    {
        return new FakeCommand(AbstractUndoCommand::CommandType(f.value(1).toInt()), &journal, f.value(2), key);
    }
};

// Undone entries still count, and a macro shows as one entry under its own text, without its
// children.
QStringList texts(const QUndoStack& stack)
{
    QStringList out;
    for (int i = 0; i < stack.count(); ++i)
        out << stack.text(i);
    return out;
}

} // namespace

class TestUndoStack : public QObject {
    Q_OBJECT

private slots:
    void commandTypes_data();
    void commandTypes();
    void announcements_data();
    void announcements();
    void runningAndRedoneStates_data();
    void runningAndRedoneStates();
    void commandsBelongToTheDocument();
};

void TestUndoStack::commandTypes_data()
{
    QTest::addColumn<int>("value");
    // The position in this list is the expected enum value, so PageRotate must be 4 and
    // AnnotEditText 11. The scripts below use these numbers, and a type inserted in the middle of
    // the enum shifts every row after it.
    const char* keys[] = {"PageCreate",          "PageRemove",           "PageCopy",
                          "PageMove",            "PageRotate",           "PageExtract",
                          "PageAppend",          "AnnotCreateObject",    "AnnotRemoveObject",
                          "AnnotPropertyChange", "AnnotTransformObject", "AnnotEditText",
                          "ContentCreateObject", "ContentRemoveObject",  "ContentPropertyChange",
                          "ContentTransformObject", "ContentTransformShape", "ContentEditText",
                          "Null"};
    for (int i = 0; i < int(sizeof(keys) / sizeof(keys[0])); ++i)
        QTest::newRow(keys[i]) << i;
}

// The key names reach the logs and the usage metrics; the id is the merge key.
void TestUndoStack::commandTypes()
{
    QFETCH(int, value);
    // valueToKey() gives null for a value the enum lacks; that turns into an empty string and
    // fails against the row name.
    const QMetaEnum types = QMetaEnum::fromType<AbstractUndoCommand::CommandType>();
    QCOMPARE(QString::fromLatin1(types.valueToKey(value)), QString::fromLatin1(QTest::currentDataTag()));
    QStringList journal;
    // The command is never pushed, so its id, type and text have to be right from construction
    // alone.
    const FakeCommand command(AbstractUndoCommand::CommandType(value), &journal, QStringLiteral("c"), QString());
    QCOMPARE(command.id(), value);
    QCOMPARE(int(command.commandType()), value);
    QVERIFY(command.isTextSet());
}

// Each row gives the script, the types announced in order, and the texts left on the stack; a
// merge shows as fewer announcements than pushes.
void TestUndoStack::announcements_data()
{
    QTest::addColumn<QStringList>("script");
    QTest::addColumn<QList<int>>("announced");
    QTest::addColumn<QStringList>("entries");

    QTest::newRow("two rotations of one page")
        << QStringList{"push:4:a", "push:4:b"} << QList<int>{4, 4} << QStringList{"a", "b"};
    QTest::newRow("three characters that merge")
        << QStringList{"merge:11:a:k", "merge:11:b:k", "merge:11:c:k"} << QList<int>{11} << QStringList{"a+b+c"};
    QTest::newRow("edits that refuse to merge")
        << QStringList{"merge:11:a:k", "merge:11:b:other"} << QList<int>{11, 11} << QStringList{"a", "b"};
    // QUndoStack offers a merge only between equal ids, so 9 and 11 stay apart despite the shared
    // key. The last command then meets b on top, not a, and stays separate too.
    QTest::newRow("a property change is never offered to a text edit")
        << QStringList{"merge:11:a:k", "merge:9:b:k", "merge:11:c:k"} << QList<int>{11, 9, 11}
        << QStringList{"a", "b", "c"};
    // QUndoStack does not merge into the command at the clean index, since that would alter the
    // saved state. Once b is pushed the index has moved past it, so c merges into b.
    QTest::newRow("the first edit after saving is a new entry")
        << QStringList{"merge:17:a:k", "clean", "merge:17:b:k", "merge:17:c:k"} << QList<int>{17, 17}
        << QStringList{"a", "b+c"};
    // Merging works among the children of an open macro as well. Opening and closing it announces
    // nothing, so only 11 and 8 are seen.
    QTest::newRow("merges inside a macro")
        << QStringList{"begin", "merge:11:a:k", "merge:11:b:k", "push:8:c", "end"} << QList<int>{11, 8}
        << QStringList{"macro"};
    // The undo brings the index to 0 and the push discards a, so b has nothing below it to merge
    // with and is announced itself.
    QTest::newRow("a push after an undo replaces the undone entry")
        << QStringList{"push:0:a", "undo", "merge:14:b:k"} << QList<int>{0, 14} << QStringList{"b"};
}

void TestUndoStack::announcements()
{
    QFETCH(QStringList, script);
    QFETCH(QList<int>, announced);
    QFETCH(QStringList, entries);

    TestStack stack(nullptr, nullptr);
    QList<int> seen;
    connect(&stack, &UndoStack::newCommandAdded, this, [&seen](AbstractUndoCommand::CommandType type) { seen << type; });
    for (const QString& step : script)
        stack.run(step);
    QCOMPARE(seen, announced);
    QCOMPARE(texts(stack), entries);
}

void TestUndoStack::runningAndRedoneStates_data()
{
    QTest::addColumn<QStringList>("script");
    QTest::addColumn<QStringList>("journal");

    // After every step of the script the test notes whether the flag is still set.
    QTest::newRow("push, undo, redo, undo") << QStringList{"push:4:a", "undo", "redo", "undo"}
                                            << QStringList{"a redo first running undone", "idle",
                                                           "a undo running redone",       "idle",
                                                           "a redo running undone",       "idle",
                                                           "a undo running redone",       "idle"};
    // The command b runs and is noted under its own name before the merge is tried. Afterwards one
    // undo covers both, and the later redo no longer counts as first.
    QTest::newRow("a merged command runs its first redo, then is gone")
        << QStringList{"merge:11:a:k", "merge:11:b:k", "undo", "redo"}
        << QStringList{"a redo first running undone", "idle",
                       "b redo first running undone", "idle",
                       "a+b undo running redone",     "idle",
                       "a+b redo running undone",     "idle"};
    // A macro is undone from its last child to its first and redone forwards, all in one step, so
    // a single "idle" follows both children.
    QTest::newRow("every command of a macro")
        << QStringList{"begin", "push:7:a", "push:12:b", "end", "undo", "redo"}
        << QStringList{"idle",
                       "a redo first running undone", "idle",
                       "b redo first running undone", "idle",
                       "idle",
                       "b undo running redone", "a undo running redone", "idle",
                       "a redo running undone", "b redo running undone", "idle"};
}

void TestUndoStack::runningAndRedoneStates()
{
    QFETCH(QStringList, script);
    QFETCH(QStringList, journal);

    TestStack stack(nullptr, nullptr);
    QVERIFY(!stack.isCommandRunning());
    for (const QString& step : script) {
        stack.run(step);
        // No row expects "RUNNING", so a flag left set fails the comparison at the very step that
        // left it.
        stack.journal << (stack.isCommandRunning() ? QStringLiteral("RUNNING") : QStringLiteral("idle"));
    }
    QCOMPARE(stack.journal, journal);
}

void TestUndoStack::commandsBelongToTheDocument()
{
    auto* document = new QObject;
    // Both objects are on the heap and the document is the stack's parent, so the test deletes the
    // document alone.
    auto* stack = new TestStack(nullptr, document);
    stack->run(QStringLiteral("push:0:a"));
    // The guarded pointer turns null when the object is destroyed, which lets the test see a
    // deletion without touching freed memory.
    QPointer<QObject> first(document->findChild<FakeCommand*>());
    QVERIFY(first);
    QCOMPARE(first->parent(), document);

    // The stack drops an undone entry on the next push and deletes its command.
    stack->run(QStringLiteral("undo"));
    stack->run(QStringLiteral("push:1:b"));
    QVERIFY(!first);
    // The search is unambiguous only because the first command is already gone.
    QPointer<QObject> second(document->findChild<FakeCommand*>());
    QVERIFY(second);

    // Deleting the document deletes the stack, and the stack its commands, each once.
    QPointer<QObject> guardedStack(stack);
    // The commands have two owners, the document as parent and the stack holding them. A QObject
    // that is destroyed leaves its parent's child list, so the stack, created first, can delete
    // them without the document meeting them again.
    delete document;
    QVERIFY(!guardedStack);
    QVERIFY(!second);
}

// There is no application object and no event loop here, so deletions and signals have to happen
// at once, not through posted events.
QTEST_APPLESS_MAIN(TestUndoStack)
#include "tst_undostack.moc"
