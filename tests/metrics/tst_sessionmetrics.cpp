// The usage counters: which operation counts under which code, and the batch a report period makes.

#include "core/undocommands/abstractundocommand.h"
#include "metrics/metrics.h"
#include "metrics/sessionmetrics.h"

#include <QCoreApplication>
#include <QTest>
#include <QUrl>

namespace {

using T = Enums::ToolType;
using M = Enums::ToolMode;

using K = AbstractUndoCommand;

// Runs one step of a script on the counters: "tool N", "mode N", "do N" (an undo command kind),
// "panel N", "tabs N", "wait MS", "typewriter", "addtext", "edittext".
void runStep(SessionMetricsImpl& counters, const QString& step, qint64& now)
{
    // The verb is the first word and the number the second. A step without a number, such as
    // "typewriter", gets n = 0 and does not use it. "wait" only moves the caller's clock variable,
    // so no script really sleeps.
    const QString verb = step.section(QLatin1Char(' '), 0, 0);
    const int n = step.section(QLatin1Char(' '), 1, 1).toInt();
    if (verb == QLatin1String("tool"))
        counters.setToolType(T(n));
    else if (verb == QLatin1String("mode"))
        counters.setToolMode(M(n));
    else if (verb == QLatin1String("do"))
        counters.countAction(n);
    else if (verb == QLatin1String("panel"))
        counters.countPanelAction(n);
    else if (verb == QLatin1String("tabs"))
        counters.updateMaxTabs(n);
    else if (verb == QLatin1String("wait"))
        now += n;
    else if (verb == QLatin1String("typewriter"))
        counters.countCode(QStringLiteral("30"));
    else if (verb == QLatin1String("addtext"))
        counters.countCode(QStringLiteral("01"));
    else if (verb == QLatin1String("edittext"))
        counters.countCode(QStringLiteral("02"));
    else
        QFAIL(qPrintable(QStringLiteral("unknown step ") + step));
}

// Turns the escapes back so that the expected texts can be written with plain commas. The batch is
// percent-encoded and therefore ASCII, which makes the conversion to Latin-1 lossless.
QString decoded(const QString& batch)
{
    return QUrl::fromPercentEncoding(batch.toLatin1());
}

} // namespace

// Checks the counters at three depths. actionCodes() asks the static mapping from command kind and
// tool to a code. reports() plays a script on a fresh counter object whose clock is a plain
// variable, so times are exact and cost nothing. reportTimer() uses the real timer and event loop.
class TestSessionMetrics : public QObject {
    Q_OBJECT

private slots:
    void actionCodes_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<T>("tool");
        QTest::addColumn<QString>("code");
        const QVector<QPair<int, const char*>> pages = {{K::PageCreate, "60"}, {K::PageRemove, "61"}, {K::PageCopy, "62"},
                                                       {K::PageMove, "63"},   {K::PageRotate, "64"}, {K::PageExtract, "65"},
                                                       {K::PageAppend, "66"}};
        // The pencil tool is set in all these rows and must not matter: a page command has its own
        // code whatever tool is active.
        for (const auto& page : pages)
            QTest::addRow("page kind %d", page.first) << page.first << T::AnnotsPencilTool << page.second;
        // A move is coded by its kind. The same rectangle tool gives 37 when it creates an object,
        // as a row below shows.
        QTest::newRow("annotation moved") << int(K::AnnotTransformObject) << T::AnnotsDrawRectTool << "44";
        QTest::newRow("content moved") << int(K::ContentTransformObject) << T::ContentSelectTool << "08";
        // A moved shape needs no tool either: the kind alone leads to 08.
        QTest::newRow("content shape moved") << int(K::ContentTransformShape) << T::Null << "08";
        // Text edits give no code through their command, whatever the tool. Code 02 for edited
        // text is counted directly through countCode() in the scripts below.
        QTest::newRow("annotation text edit") << int(K::AnnotEditText) << T::AnnotsTypewriterTool << "";
        QTest::newRow("content text edit") << int(K::ContentEditText) << T::ContentDrawRectTool << "";
        // Creating and changing objects is coded by the active tool from here on.
        QTest::newRow("rectangle annotation") << int(K::AnnotCreateObject) << T::AnnotsDrawRectTool << "37";
        QTest::newRow("annotation property") << int(K::AnnotPropertyChange) << T::AnnotsSelectTool << "45";
        QTest::newRow("annotation removed by eraser") << int(K::AnnotRemoveObject) << T::AnnotsEraserTool << "42";
        QTest::newRow("stamp") << int(K::AnnotCreateObject) << T::AnnotsManageStampsTool << "43";
        QTest::newRow("wavy underline") << int(K::AnnotCreateObject) << T::AnnotsTextWavyUnderlineTool << "36";
        QTest::newRow("content image") << int(K::ContentCreateObject) << T::ContentAddImageTool << "03";
        QTest::newRow("content arrow") << int(K::ContentCreateObject) << T::ContentDrawArrowTool << "07";
        QTest::newRow("content property") << int(K::ContentPropertyChange) << T::ContentSelectTool << "09";
        // A kind that says nothing leaves the decision to the tool, here the line tool with 39.
        QTest::newRow("null kind with a tool") << int(K::Null) << T::AnnotsDrawLineTool << "39";
        // Tools that stand for no countable operation give an empty code, and so does no tool at
        // all.
        QTest::newRow("content hand") << int(K::ContentCreateObject) << T::ContentHandTool << "";
        QTest::newRow("annotation hand") << int(K::AnnotCreateObject) << T::AnnotsHandTool << "";
        QTest::newRow("forms hand") << int(K::AnnotPropertyChange) << T::FormsHandTool << "";
        QTest::newRow("forms select") << int(K::AnnotPropertyChange) << T::FormsSelectTool << "";
        QTest::newRow("edit text tool") << int(K::ContentPropertyChange) << T::ContentEditTextTool << "";
        QTest::newRow("page tool") << int(K::ContentPropertyChange) << T::ManagePagesDummyTool << "";
        QTest::newRow("no tool") << int(K::AnnotCreateObject) << T::Null << "";
    }
    void actionCodes()
    {
        QFETCH(int, kind);
        QFETCH(T, tool);
        QFETCH(QString, code);
        QCOMPARE(SessionMetricsImpl::actionCode(kind, tool), code);
    }

    // The batch of one report period, decoded, after the steps of a script.
    void reports_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("batch");
        // Choosing a tool is not an operation, and a maximum of 0 tabs is not worth a metric, so
        // the whole report is empty.
        QTest::newRow("nothing counted") << QStringList{"tool 18", "tabs 0"} << "";
        // Kind 4 twice gives 64-2, kind 3 once 63-1, and kind 7 with tool 18 three times 37-3. The
        // metric names the most used code first, 37, and then lists all the codes in ascending
        // order with their counts.
        QTest::newRow("rotations, a move and rectangles")
            << QStringList{"do 4", "do 4", "do 3", "tool 18", "do 7", "do 7", "do 7"}
            << "&m1=tools:37:37-3,63-1,64-2";
        // Both codes have a count of 1. Code 30 was counted first, so it is the lower number and
        // not the earlier use that puts 04 in front.
        QTest::newRow("a tie goes to the lower code")
            << QStringList{"tool 11", "do 7", "tool 5", "do 12"} << "&m1=tools:04:04-1,30-1";
        QTest::newRow("text edits are not counted") << QStringList{"tool 11", "do 17", "do 11"} << "";
        QTest::newRow("hand tools never count") << QStringList{"tool 1", "do 12", "tool 9", "do 7", "tool 25", "do 9"}
                                                << "";
        QTest::newRow("direct codes") << QStringList{"typewriter", "edittext", "addtext", "addtext"}
                                      << "&m1=tools:01:01-2,02-1,30-1";
        // Panel 3 is counted twice as sch and panel 0 once as thumb. The numbers 4 and -1 belong
        // to no panel and are ignored.
        QTest::newRow("panels in name order")
            << QStringList{"panel 3", "panel 0", "panel 3", "panel 4", "panel -1"}
            << "&m1=rpanel:sch:2&m2=rpanel:thumb:1";
        // The highest number in the period is kept, so the later 1 does not lower the 3.
        QTest::newRow("most open documents") << QStringList{"tabs 2", "tabs 3", "tabs 1"} << "&m1=ftabs:3";
        // Time in a mode runs from its first operation. There is none here, so the 500 ms are not
        // booked, yet leaving mode 1 is enough for selmode to appear.
        QTest::newRow("a mode left before any operation books 0 ms")
            << QStringList{"mode 1", "wait 500", "mode 2"} << "&m1=selmode:1";
        // Setting the first mode is not a change, so even 900 ms after an operation lead to no
        // selmode.
        QTest::newRow("no mode change, no selmode") << QStringList{"mode 2", "tool 18", "do 7", "wait 900"}
                                                    << "&m1=tools:37:37-1";
        // Content: 100 ms from its first operation; annotations: 300 ms, booked at the report.
        QTest::newRow("the longest mode")
            << QStringList{"mode 1", "wait 50", "tool 5", "do 12", "wait 100", "mode 2", "wait 1000", "tool 18",
                           "do 7", "wait 300"}
            << "&m1=selmode:2&m2=tools:04:04-1,37-1";
        // Mode 3 has 200 ms and mode 1 has 100 ms. Mode 4 stays out, or its 5000 ms would win.
        // Kind 9 without a tool has no code and is missing from tools, but it still starts the
        // time of mode 3. Kind 0 needs no tool and gives 60 twice.
        QTest::newRow("the forms and pages modes")
            << QStringList{"mode 3", "do 9", "wait 200", "mode 4", "do 0", "wait 5000", "mode 1", "do 0", "wait 100",
                           "mode 0"}
            << "&m1=selmode:3&m2=tools:60:60-2";
        // Fixes the order of the batch: tabs, mode, tools, then the panels by name. Mode 2 wins
        // with its 10 ms, as nothing is done in mode 1.
        QTest::newRow("everything in order")
            << QStringList{"panel 1", "tabs 2", "mode 2", "tool 14", "do 7", "wait 10", "mode 1", "panel 2"}
            << "&m1=ftabs:2&m2=selmode:2&m3=tools:33:33-1&m4=rpanel:ann:1&m5=rpanel:nav:1";
    }
    void reports()
    {
        QFETCH(QStringList, steps);
        QFETCH(QString, batch);
        SessionMetricsImpl counters;
        qint64 now = 1000;
        // The clock reads the variable by reference, so each "wait" step is seen by the counters
        // at once.
        counters.setClock([&now] { return now; });
        for (const QString& step : steps)
            runStep(counters, step, now);
        // Taking the report also books the time of the mode that is still active, so no closing
        // mode change is needed in a script.
        QCOMPARE(decoded(metricsBatchText(counters.takeReport())), batch);
        // Every report starts from zero.
        QCOMPARE(counters.takeReport().size(), 0);
    }

    // The report timer hands the counters over every period; sending now keeps the timer going.
    void reportTimer()
    {
        SessionMetricsImpl counters;
        // With a period of 30 ms the wait of 150 ms below leaves room for several ticks, so a late
        // first tick does no harm.
        counters.start(30);
        QVERIFY(counters.isStarted());
        QCOMPARE(counters.interval(), 30);
        // Two different counters are filled, so the empty report below shows that a tick takes
        // everything and not just one of them.
        counters.updateMaxTabs(4);
        counters.countPanelAction(SessionMetrics::SearchPanel);
        // Taken by a tick: nothing is left for a report of one's own.
        QTest::qWait(150);
        QCOMPARE(counters.takeReport().size(), 0);
        counters.updateMaxTabs(1);
        // The report is taken during this call. The next line finds nothing left without any event
        // loop having run in between.
        counters.sendNow();
        QCOMPARE(counters.takeReport().size(), 0);
        QVERIFY(counters.isStarted());
    }
};

// The counters need an event loop for their timer but no windows, so a QCoreApplication is enough
// and the test runs without a display.
QTEST_GUILESS_MAIN(TestSessionMetrics)
#include "tst_sessionmetrics.moc"
