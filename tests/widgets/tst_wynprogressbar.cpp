// Progress bar: the state sequences and what they leave of range and value, the log lines of a
// change, and the task-bar mirror bound to the main window.

#include "platform/linux/taskbarprogress.h"
#include "widgets/wynprogressbar.h"
#include "wynlogger.h"
#include "wynuitest.h"

#include <QtTest>

namespace {

// Qt takes a plain function as message handler, so the handler has no object to write to and finds
// the list through this pointer. While it is null, the text is dropped.
QStringList* capturedLines = nullptr;

void captureProgressLines(QtMsgType, const QMessageLogContext& context, const QString& text)
{
    // The category can be null, hence the check; going through QByteArray compares characters, not
    // addresses. Messages of other categories are swallowed while this handler is installed, as
    // nothing hands them on to the previous one.
    if (capturedLines && context.category && QByteArray(context.category) == "wyn.progress")
        *capturedLines << text;
}

// Captures the lines of "wyn.progress" while it lives.
class ProgressLog {
public:
    ProgressLog()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("wyn.progress.debug=true"));
        // The pointer is set before the handler goes in and cleared after it comes out, so the
        // handler never runs with a list that is gone. The file has one such pointer, so one log
        // may live at a time.
        capturedLines = &lines;
        previous = qInstallMessageHandler(captureProgressLines);
    }
    ~ProgressLog()
    {
        qInstallMessageHandler(previous);
        capturedLines = nullptr;
        QLoggingCategory::setFilterRules(QString());
    }
    QStringList lines;
    QtMessageHandler previous;
};

WynProgressBar::State stateOf(QChar c)
{
    return c == 'I' ? WynProgressBar::Indeterminate : c == 'P' ? WynProgressBar::Paused : WynProgressBar::Normal;
}

TaskbarProgress* entryOf(const WynProgressBar& bar)
{
    // The search also goes below direct children. Null stands for none and for more than one
    // alike, so a non-null result also proves that no second entry was made.
    const auto entries = bar.findChildren<TaskbarProgress*>();
    return entries.size() == 1 ? entries.first() : nullptr;
}

} // namespace

// Drives a bar through short scripts, one letter per step, and compares what is left at the end.
// The states rows need no main window; the mirror tests build a TestUi first, because turning the
// mirror on succeeds only with a main window that already has a native handle.
class TestWynProgressBar : public QObject {
    Q_OBJECT
private slots:
    void states_data();
    void states();
    void mirror_data();
    void mirror();
    void mirrorNeedsMainWindow();
    void mirrorOnTwiceOffOn();
};

void TestWynProgressBar::states_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<int>("minimum");
    QTest::addColumn<int>("maximum");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("logLines");

    // The bar starts at 10 of 0 to 40; each letter is a state change.
    QTest::newRow("busy and back restores") << "IN" << 0 << 40 << 10 << 2;
    // Busy is the range 0 to 0. The value -1 is one below that minimum, which is where
    // QProgressBar puts a bar that is reset.
    QTest::newRow("busy stays busy") << "I" << 0 << 0 << -1 << 1;
    QTest::newRow("paused keeps the bar") << "P" << 0 << 40 << 10 << 1;
    // Paused comes between busy and normal, so the step to Normal no longer starts from busy: the
    // saved 0 to 40 and 10 do not come back.
    QTest::newRow("only busy restores") << "IPN" << 0 << 0 << -1 << 3;
    QTest::newRow("same state twice changes nothing") << "IIN" << 0 << 40 << 10 << 2;
    QTest::newRow("normal again logs nothing") << "N" << 0 << 40 << 10 << 0;
    // Entering busy from Paused saves as well, so N finds 0 to 40 and 10 again after three logged
    // changes.
    QTest::newRow("paused then busy then normal") << "PIN" << 0 << 40 << 10 << 3;
}

void TestWynProgressBar::states()
{
    QFETCH(QString, script);
    QFETCH(int, minimum);
    QFETCH(int, maximum);
    QFETCH(int, value);
    QFETCH(int, logLines);

    WynProgressBar bar;
    bar.setRange(0, 40);
    bar.setValue(10);
    // Created after the range and value are set, so that only lines from the script are counted.
    ProgressLog log;
    for (QChar c : script)
        bar.setState(stateOf(c));
    // Needs a script of at least one letter, as back() has nothing to return on an empty string.
    QCOMPARE(bar.state(), stateOf(script.back()));
    QCOMPARE(bar.minimum(), minimum);
    QCOMPARE(bar.maximum(), maximum);
    QCOMPARE(bar.value(), value);
    QCOMPARE(log.lines.size(), logLines);
    for (const QString& line : log.lines)
        QVERIFY2(line.startsWith("Set state to"), qPrintable(line));
    if (script == "IN") {
        // The whole text is compared letter for letter, so a change of wording in the widget has
        // to be made here too.
        QCOMPARE(log.lines.at(0), QStringLiteral("Set state to Indeterminate Save values and range and set renge to (0, 0)"));
        QCOMPARE(log.lines.at(1), QStringLiteral("Set state to Normal Restore previously saved value and range"));
    }
}

void TestWynProgressBar::mirror_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<int>("minimum");
    QTest::addColumn<int>("maximum");
    QTest::addColumn<int>("barValue");
    QTest::addColumn<int>("entryMinimum");
    QTest::addColumn<int>("entryMaximum");
    QTest::addColumn<int>("entryValue");
    QTest::addColumn<bool>("paused");

    // Letters are states, "v" sets the bar's value; the mirror is on from the start.
    QTest::newRow("mapped onto percent") << "" << 0 << 200 << 50 << 0 << 100 << 25 << false;
    // The minimum is taken off first: (250 - 100) of (300 - 100) is 75 percent.
    QTest::newRow("offset range") << "" << 100 << 300 << 250 << 0 << 100 << 75 << false;
    // 1 of 3 is 33.3 percent, kept as the whole number 33.
    QTest::newRow("rounded") << "" << 0 << 3 << 1 << 0 << 100 << 33 << false;
    QTest::newRow("value follows") << "v" << 0 << 200 << 50 << 0 << 100 << 50 << false;
    // The entry shows 0 while busy, not the -1 that the bar itself holds.
    QTest::newRow("busy at once") << "I" << 0 << 200 << 50 << 0 << 0 << 0 << false;
    QTest::newRow("back to the value at once") << "IN" << 0 << 200 << 50 << 0 << 100 << 25 << false;
    QTest::newRow("paused") << "P" << 0 << 200 << 50 << 0 << 100 << 25 << true;
    QTest::newRow("unpaused") << "PN" << 0 << 200 << 50 << 0 << 100 << 25 << false;
    // Paused and busy exclude each other on the entry: going busy clears the paused flag.
    QTest::newRow("busy unpauses") << "PI" << 0 << 200 << 50 << 0 << 0 << 0 << false;
    // An empty range has no value to map: the entry keeps its last one.
    QTest::newRow("empty range keeps value") << "e" << 0 << 200 << 50 << 0 << 100 << 25 << false;
}

void TestWynProgressBar::mirror()
{
    QFETCH(QString, script);
    QFETCH(int, minimum);
    QFETCH(int, maximum);
    QFETCH(int, barValue);
    QFETCH(int, entryMinimum);
    QFETCH(int, entryMaximum);
    QFETCH(int, entryValue);
    QFETCH(bool, paused);

    TestUi ui;
    ui.createMainWindowIfNotExists();
    // Asking for the id makes Qt create the native window without showing it. Without this the
    // mirror would stay off.
    ui.mainWindow()->winId();
    WynProgressBar bar;
    bar.setRange(minimum, maximum);
    bar.setValue(barValue);
    // Turned on after range and value are set, so the entry must take over what the bar already
    // holds and not wait for the next change.
    bar.setTaskbarProgressEnabled(true);
    QVERIFY(bar.isTaskbarProgressEnabled());
    TaskbarProgress* entry = entryOf(bar);
    QVERIFY(entry);
    QVERIFY(entry->isVisible());
    QCOMPARE(entry->window(), ui.mainWindow());
    for (QChar c : script) {
        // "v" doubles the value, 50 to 100 of 200, so the entry goes from 25 to 50. "e" makes
        // minimum and maximum equal, which would leave a division by zero in the percentage.
        if (c == 'v')
            bar.setValue(barValue * 2);
        else if (c == 'e')
            bar.setRange(7, 7);
        else
            bar.setState(stateOf(c));
    }
    QCOMPARE(entry->minimum(), entryMinimum);
    QCOMPARE(entry->maximum(), entryMaximum);
    QCOMPARE(entry->value(), entryValue);
    QCOMPARE(entry->isPaused(), paused);
}

void TestWynProgressBar::mirrorNeedsMainWindow()
{
    {
        // No UI services at all.
        WynProgressBar bar;
        // Runs before the TestUi below exists, so the call has to cope with there being no
        // services.
        bar.setTaskbarProgressEnabled(true);
        QVERIFY(!bar.isTaskbarProgressEnabled());
    }
    TestUi ui;
    // Now the services exist but hold no window, which is a different way to fail.
    ui.makeWindow = false;
    ui.createMainWindowIfNotExists();
    WynProgressBar bar;
    bar.setTaskbarProgressEnabled(true);
    QVERIFY(!bar.isTaskbarProgressEnabled());
    // The button stays, unbound; a later try binds that same one.
    TaskbarProgress* left = entryOf(bar);
    QVERIFY(left);
    ui.makeWindow = true;
    ui.createMainWindowIfNotExists();
    QVERIFY(ui.mainWindow());
    bar.setTaskbarProgressEnabled(true);
    // Hidden and never shown: no native window yet.
    QVERIFY(!bar.isTaskbarProgressEnabled());
    ui.mainWindow()->winId();
    bar.setTaskbarProgressEnabled(true);
    QVERIFY(bar.isTaskbarProgressEnabled());
    // Three tries, one entry: a failed bind keeps its object and the next try uses it again.
    QCOMPARE(entryOf(bar), left);
}

void TestWynProgressBar::mirrorOnTwiceOffOn()
{
    TestUi ui;
    ui.createMainWindowIfNotExists();
    ui.mainWindow()->winId();
    WynProgressBar bar;
    bar.setTaskbarProgressEnabled(true);
    // A QPointer turns null when its object is destroyed. The check after switching off runs
    // without an event loop in between, so the entry must be deleted at once and not by
    // deleteLater().
    QPointer<TaskbarProgress> first = entryOf(bar);
    QVERIFY(first);
    bar.setTaskbarProgressEnabled(true);
    // Turning on what is already on keeps the same entry and adds no second one.
    QCOMPARE(entryOf(bar), first.data());

    bar.setTaskbarProgressEnabled(false);
    QVERIFY(!first);
    QVERIFY(!bar.isTaskbarProgressEnabled());
    QVERIFY(bar.findChildren<TaskbarProgress*>().isEmpty());
    bar.setTaskbarProgressEnabled(true);
    QVERIFY(bar.isTaskbarProgressEnabled());
    QVERIFY(entryOf(bar));

    // A value change after the mirror is off reaches no entry.
    bar.setTaskbarProgressEnabled(false);
    bar.setValue(3);
    QVERIFY(!bar.isTaskbarProgressEnabled());
}

QTEST_MAIN(TestWynProgressBar)
#include "tst_wynprogressbar.moc"
