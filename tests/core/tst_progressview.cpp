#include "core/progressview.h"

#include <wyndesktopapp/widgets/wyndialog.h>

#include <QApplication>
#include <QDialog>
#include <QFutureInterface>
#include <QLineEdit>
#include <QPointer>
#include <QShortcut>
#include <QSemaphore>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>
#include <QtTest>
#include <QTimer>

#include <atomic>

namespace {

// A progress dialog that reads a scripted clock at every poll and lets the task end after the
// script's last entry.
class ScriptedView final : public ProgressView {
public:
    QVector<qint64> clock; // elapsed ms seen by each poll
    int maximumValue = 0;
    int currentValue = 0;
    bool visible = false;
    bool cancelOnceShown = false;
    int starts = 0;
    int finishedWith = -1;
    bool cancelEnabled = true;
    QString title;
    QString message;
    int polls = 0;
    int shownAtPoll = -1;
    int dialogsAtShow = -1;
    bool modalAtShow = false;
    qint64 clockAtShow = -1;
    std::function<void(qint64)> onPoll;
    QSemaphore taskMayEnd;
    bool released = false;

    void letTaskEnd()
    {
        if (!released)
            taskMayEnd.release(1);
        released = true;
    }

    qint64 elapsed()
    {
        const int i = polls++;
        if (i + 1 >= clock.size() && !cancelOnceShown)
            letTaskEnd();
        const qint64 now = clock.value(qMin(i, clock.size() - 1));
        if (onPoll)
            onPoll(now);
        return now;
    }

    void reset() override {}
    void threadSafeSetWindowTitle(const QString& value) override { title = value; }
    void setCancelButtonText(const QString&) override {}
    void setCancelButtonEnabled(bool canCancel) override { cancelEnabled = cancelEnabled && canCancel; }
    void setMessage(const QString& value) override { message = value; }
    void setRange(int, int max) override { maximumValue = max; }
    void setMaximum(int max) override { maximumValue = max; }
    void setValue(int val) override { currentValue = val; }
    int maximum() override { return maximumValue; }
    int value() override { return currentValue; }
    bool wasCanceled() override
    {
        if (cancelOnceShown && visible) {
            letTaskEnd();
            return true;
        }
        return false;
    }
    bool threadSafeIsVisible() override { return visible; }
    void startProgress() override
    {
        ++starts;
        visible = true;
        shownAtPoll = polls - 1;
        dialogsAtShow = WynDialog::runningCount();
        modalAtShow = QGuiApplication::modalWindow() != nullptr;
        clockAtShow = clock.value(qMin(shownAtPoll, clock.size() - 1));
        if (!cancelOnceShown)
            letTaskEnd();
    }
    void finishProgress(int minVisibilityTime) override { finishedWith = minVisibilityTime; }
};

} // namespace

class TestProgressView : public QObject {
    Q_OBJECT

private slots:
    // The show rule: known totals extrapolate, unknown ones wait 500 ms; never on the last step.
    void showRule_data()
    {
        QTest::addColumn<qint64>("elapsed");
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("maximum");
        QTest::addColumn<bool>("show");
        QTest::newRow("no total, 500 ms") << qint64(500) << 0 << 0 << false;
        QTest::newRow("no total, 501 ms") << qint64(501) << 0 << 0 << true;
        QTest::newRow("10 of 100 after 50 ms: 450 left") << qint64(50) << 9 << 100 << false;
        QTest::newRow("10 of 100 after 56 ms: 504 left") << qint64(56) << 9 << 100 << true;
        QTest::newRow("half done, 500 left") << qint64(500) << 4 << 10 << false;
        QTest::newRow("half done, 501 left") << qint64(501) << 4 << 10 << true;
        QTest::newRow("last step, long") << qint64(100000) << 9 << 10 << false;
        QTest::newRow("rounded half up: 1 of 3 in 167 ms") << qint64(167) << 0 << 3 << false;
        QTest::newRow("1 of 3 in 251 ms") << qint64(251) << 0 << 3 << true;
    }
    void showRule()
    {
        QFETCH(qint64, elapsed);
        QFETCH(int, value);
        QFETCH(int, maximum);
        QFETCH(bool, show);
        QString reason;
        QCOMPARE(Progress::shouldShow(elapsed, value, maximum, &reason), show);
        QCOMPARE(reason.endsWith(QLatin1String("Show progress")), show);
    }

    // The wait shows the dialog at the first poll the rule allows, once, and honours its cancel.
    void wait_data()
    {
        QTest::addColumn<QVector<qint64>>("clock");
        QTest::addColumn<int>("maximum");
        QTest::addColumn<int>("value");
        QTest::addColumn<bool>("visibleBefore");
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<int>("shownAtPoll"); // -1: never shown by the wait
        QTest::addColumn<qint64>("minShowMs");
        QTest::newRow("quick load") << QVector<qint64>{100, 200, 400} << 0 << 0 << false << false << -1 << qint64(0);
        QTest::newRow("slow, no total") << QVector<qint64>{100, 499, 501, 700, 900} << 0 << 0 << false << false << 2 << qint64(0);
        QTest::newRow("slow, total known") << QVector<qint64>{10, 20, 56} << 100 << 9 << false << false << 2 << qint64(0);
        QTest::newRow("last step") << QVector<qint64>{1000, 5000} << 10 << 9 << false << false << -1 << qint64(0);
        QTest::newRow("already visible") << QVector<qint64>{1000, 2000} << 0 << 0 << true << false << -1 << qint64(0);
        QTest::newRow("cancelled once shown") << QVector<qint64>{600} << 0 << 0 << false << true << 0 << qint64(0);
        // A file's load: 5 of 2415 pages counted after 50 ms say two minutes; it waits 500 ms before
        // it decides, and a load that ends by then shows nothing.
        QTest::newRow("load, few pages counted, ends in 260 ms")
            << QVector<qint64>{50, 120, 260} << 2415 << 4 << false << false << -1 << qint64(500);
        QTest::newRow("load, still long after 500 ms")
            << QVector<qint64>{50, 120, 499, 501} << 2415 << 4 << false << false << 3 << qint64(500);
    }
    void wait()
    {
        QFETCH(QVector<qint64>, clock);
        QFETCH(int, maximum);
        QFETCH(int, value);
        QFETCH(bool, visibleBefore);
        QFETCH(bool, cancel);
        QFETCH(int, shownAtPoll);
        QFETCH(qint64, minShowMs);
        ScriptedView view;
        view.clock = clock;
        view.maximumValue = maximum;
        view.currentValue = value;
        view.visible = visibleBefore;
        view.cancelOnceShown = cancel;
        std::atomic_bool cancelFlag{false};
        if (visibleBefore && !cancel)
            view.letTaskEnd(); // polls of a visible dialog read no clock
        ScriptedView* v = &view;
        QFuture<bool> task = QtConcurrent::run([v] {
            v->taskMayEnd.acquire(1);
            return true;
        });
        const Progress::WaitResult result =
            Progress::waitWithProgress(task, &view, &cancelFlag, [v] { return v->elapsed(); }, minShowMs);
        QVERIFY(task.isFinished());
        QCOMPARE(result.shown, shownAtPoll >= 0 || visibleBefore);
        QCOMPARE(view.starts, shownAtPoll >= 0 ? 1 : 0);
        QCOMPARE(view.shownAtPoll, shownAtPoll);
        QCOMPARE(result.cancelled, cancel);
        QCOMPARE(cancelFlag.load(), cancel);
    }

    // A prompt of the task (a password asked from the loading thread, a file dialog of a save) is
    // answered first: the progress stays away while it is up and counts its time from the prompt's end.
    void promptDuringWait_data()
    {
        QTest::addColumn<bool>("framework");
        QTest::newRow("framework dialog") << true;
        QTest::newRow("other modal dialog") << false;
    }
    void promptDuringWait()
    {
        QFETCH(bool, framework);
        ScriptedView view;
        view.clock = {0, 0, 2000, 2300, 2550, 2700, 2900};
        QPointer<QWidget> prompt;
        qint64 closedAt = -1;
        view.onPoll = [&](qint64 now) {
            if (prompt && prompt->isVisible() && closedAt < 0 && view.polls > 2) {
                closedAt = now;
                prompt->close();
            }
        };
        ScriptedView* v = &view;
        QFuture<bool> task = QtConcurrent::run([v, &prompt, framework] {
            QMetaObject::invokeMethod(
                qApp,
                [&prompt, framework] {
                    if (framework) {
                        WynDialog dialog;
                        prompt = &dialog;
                        dialog.exec();
                    } else {
                        QDialog dialog;
                        prompt = &dialog;
                        dialog.exec();
                    }
                },
                Qt::BlockingQueuedConnection);
            v->taskMayEnd.acquire(1);
            return true;
        });
        const Progress::WaitResult result = Progress::waitWithProgress(task, &view, nullptr, [v] { return v->elapsed(); });
        QVERIFY(result.shown);
        QCOMPARE(closedAt, qint64(2000));
        QCOMPARE(view.dialogsAtShow, 0);
        QVERIFY(!view.modalAtShow);
        QVERIFY2(view.clockAtShow - closedAt > 500, qPrintable(QString::number(view.clockAtShow)));
    }

    // Keys during a wait or during work in slices: those for a window reach it after the wait, once
    // the modal window that came up during it (the progress dialog kept up for its minimum time) has
    // gone; those for that modal window reach it at once.
    void inputDuringWait_data()
    {
        QTest::addColumn<bool>("sliced");
        QTest::addColumn<bool>("progressDialog"); // the modal window sends typing behind it
        QTest::newRow("wait") << false << false;
        QTest::newRow("work in slices") << true << false;
        QTest::newRow("wait, typing behind a progress dialog") << false << true;
        QTest::newRow("work in slices, typing behind a progress dialog") << true << true;
    }
    void inputDuringWait()
    {
        QFETCH(bool, sliced);
        QFETCH(bool, progressDialog);
        QWidget window;
        window.resize(300, 100);
        auto* field = new QLineEdit(&window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        field->setFocus();
        QWidget modal(&window, Qt::Dialog);
        modal.setWindowModality(Qt::WindowModal);
        modal.setProperty(Progress::TypingGoesBehindProperty, progressDialog);
        modal.resize(200, 60);
        auto* answer = new QLineEdit(&modal);
        answer->setFocus();
        int escapes = 0;
        auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), &modal);
        QObject::connect(escape, &QShortcut::activated, &modal, [&escapes] { ++escapes; });
        QFutureInterface<bool> task;
        task.reportStarted();
        QString fieldDuringWait;
        QTimer::singleShot(0, &window, [&] {
            QTest::keyClick(window.windowHandle(), 'a');
            modal.show();
            QTest::keyClick(modal.windowHandle(), 'b');
            QTest::keyClick(modal.windowHandle(), Qt::Key_Space);
            QTest::keyClick(modal.windowHandle(), Qt::Key_Escape);
            fieldDuringWait = field->text();
            task.reportFinished();
        });
        if (sliced) {
            Progress::SlicedWork work(nullptr, QString(), QString());
            while (!task.isFinished()) {
                QThread::msleep(2);
                if (work.isDue())
                    work.yield(1, 2);
            }
        } else {
            Progress::waitWithProgress(task.future(), nullptr, nullptr);
        }
        QCOMPARE(fieldDuringWait, QString());
        // A prompt takes what is typed into it; a progress dialog only the key that answers it.
        QCOMPARE(answer->text(), progressDialog ? QString() : QStringLiteral("b "));
        QCOMPARE(escapes, 1);
        QCoreApplication::processEvents();
        QCOMPARE(field->text(), QString());
        modal.hide();
        QTRY_COMPARE(field->text(), progressDialog ? QStringLiteral("ab ") : QStringLiteral("a"));
    }

    // Work in slices on the GUI thread: a yield is due once 20 ms have passed since the start or the
    // last yield; the dialog shows at the first yield the rule allows, with its cancel button off,
    // follows the steps at the later ones and finishes with the work, kept visible 1000 ms.
    void slicedWork_data()
    {
        QTest::addColumn<QVector<qint64>>("steps"); // milliseconds each step takes
        QTest::addColumn<int>("yields");
        QTest::addColumn<int>("shownAtStep"); // 1-based; 0: never shown
        const auto same = [](int count, qint64 ms) { return QVector<qint64>(count, ms); };
        QTest::newRow("short work never yields") << same(10, 1) << 0 << 0;
        QTest::newRow("a yield every 20 ms, the rest short") << same(100, 1) << 5 << 0;
        QTest::newRow("long: shown at the first yield") << same(100, 10) << 50 << 2;
        QTest::newRow("300 ms in all: never shown") << same(10, 30) << 10 << 0;
        QTest::newRow("a long first step: shown at once") << same(10, 100) << 10 << 1;
        QTest::newRow("a long last step: never shown") << QVector<qint64>{1, 1, 5000} << 1 << 0;
    }
    void slicedWork()
    {
        QFETCH(QVector<qint64>, steps);
        QFETCH(int, yields);
        QFETCH(int, shownAtStep);
        ScriptedView view;
        qint64 now = 0;
        int shownAt = 0;
        int nested = -1;
        const int total = steps.size();
        {
            Progress::SlicedWork work(&view, QStringLiteral("Title"), QStringLiteral("Step %1 of %2"), [&now] { return now; });
            for (int i = 1; i <= total; ++i) {
                now += steps.at(i - 1);
                if (!work.isDue())
                    continue;
                // Events run by the yield cannot start another one.
                QMetaObject::invokeMethod(qApp, [&] {
                    work.yield(i, total);
                    nested = work.yields();
                }, Qt::QueuedConnection);
                work.yield(i, total);
                QCOMPARE(nested, work.yields());
                QVERIFY(!work.isDue());
                if (view.visible && shownAt == 0)
                    shownAt = i;
                if (view.visible) {
                    QCOMPARE(view.currentValue, i);
                    QCOMPARE(view.message, QStringLiteral("Step %1 of %2").arg(i).arg(total));
                }
            }
            QCOMPARE(work.yields(), yields);
            QCOMPARE(work.isShown(), shownAtStep > 0);
            QCOMPARE(view.finishedWith, -1);
        }
        QCOMPARE(shownAt, shownAtStep);
        QCOMPARE(view.starts, shownAtStep > 0 ? 1 : 0);
        QCOMPARE(view.finishedWith, shownAtStep > 0 ? 1000 : -1);
        if (shownAtStep > 0) {
            QCOMPARE(view.title, QStringLiteral("Title"));
            QCOMPARE(view.maximumValue, total);
            QVERIFY(!view.cancelEnabled);
        }
    }

    // A caller may name its own wait in the line that tells why the dialog shows.
    void callersShowLine()
    {
        ScriptedView view;
        view.clock = {100, 501, 700};
        ScriptedView* v = &view;
        QFuture<bool> task = QtConcurrent::run([v] {
            v->taskMayEnd.acquire(1);
            return true;
        });
        QTest::ignoreMessage(QtInfoMsg, "Save elapsed time: 501 msec. Show progress");
        const Progress::WaitResult result = Progress::waitWithProgress(
            task, &view, nullptr, [v] { return v->elapsed(); }, 0, QStringLiteral("Save elapsed time: %1 msec. Show progress"));
        QVERIFY(result.shown);
    }

    // A quit asked for while a task runs (SIGTERM during a start-up load) makes nested loops
    // return at once: the wait still serves the call its task waits for on this thread, and ends.
    void waitEndsWhileQuitting()
    {
        QObject onGui;
        QFuture<bool> task = QtConcurrent::run([&onGui] {
            bool served = false;
            QMetaObject::invokeMethod(&onGui, [&served] { served = true; }, Qt::BlockingQueuedConnection);
            return served;
        });
        QCoreApplication::exit(0);
        Progress::waitWithProgress(task, nullptr, nullptr);
        QVERIFY(task.isFinished());
        QVERIFY(task.result());
        // The quit is over: a run of the application's loop clears it for what follows.
        QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
        QCoreApplication::exec();
    }
};

QTEST_MAIN(TestProgressView)
#include "tst_progressview.moc"
