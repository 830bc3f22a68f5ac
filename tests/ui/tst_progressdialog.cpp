#include "ui/progressdialog.h"

#include "wynuitest.h"

#include <wyndesktopapp/widgets/wynbutton.h>
#include <wyndesktopapp/widgets/wynlabel.h>
#include <wyndesktopapp/widgets/wynprogressbar.h>
#include <wyndesktopapp/widgets/wynwindow.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QSignalSpy>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <QtTest>

#include <memory>

class TestProgressDialog : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TestUi> m_ui;

    static WynProgressBar* bar(ProgressDialog& dialog) { return dialog.findChild<WynProgressBar*>(); }
    static QWidget* cancelButton(ProgressDialog& dialog) { return dialog.button(0); }

private slots:
    void initTestCase() { m_ui = std::make_unique<TestUi>(); }
    void cleanupTestCase() { m_ui.reset(); }

    // The bar is busy while its range is empty and normal once a value is set.
    void barState_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<int>("state");
        QTest::newRow("reset") << QStringList{} << int(WynProgressBar::Indeterminate);
        QTest::newRow("empty range") << QStringList{"range 5 5"} << int(WynProgressBar::Indeterminate);
        QTest::newRow("empty range, then a value") << QStringList{"range 5 5", "value 5"} << int(WynProgressBar::Normal);
        QTest::newRow("a range") << QStringList{"range 0 10"} << int(WynProgressBar::Normal);
        QTest::newRow("maximum equal to the minimum") << QStringList{"range 0 10", "maximum 0"}
                                                      << int(WynProgressBar::Indeterminate);
        QTest::newRow("a maximum") << QStringList{"maximum 3"} << int(WynProgressBar::Normal);
        QTest::newRow("cancelled") << QStringList{"range 0 10", "value 1", "cancel"} << int(WynProgressBar::Indeterminate);
    }
    void barState()
    {
        QFETCH(QStringList, steps);
        QFETCH(int, state);
        ProgressDialog dialog;
        dialog.reset();
        for (const QString& step : steps) {
            const QStringList w = step.split(' ');
            if (w[0] == "range")
                dialog.setRange(w[1].toInt(), w[2].toInt());
            else if (w[0] == "value")
                dialog.setValue(w[1].toInt());
            else if (w[0] == "maximum")
                dialog.setMaximum(w[1].toInt());
            else if (w[0] == "cancel")
                dialog.done(0);
        }
        QCOMPARE(int(bar(dialog)->state()), state);
        if (steps.isEmpty()) {
            QCOMPARE(dialog.minimum(), 0);
            QCOMPARE(dialog.maximum(), 0);
        }
        QApplication::restoreOverrideCursor();
    }

    // Cancelling is once: a second cancel or close request emits nothing more; the dialog stays.
    void cancelOnce()
    {
        ProgressDialog dialog;
        dialog.reset();
        QSignalSpy spy(&dialog, &ProgressDialog::cancelClicked);
        dialog.startProgress();
        QVERIFY(dialog.threadSafeIsVisible());
        QVERIFY(!dialog.close());
        QVERIFY(dialog.isVisible());
        QVERIFY(dialog.wasCanceled());
        dialog.done(0);
        QCOMPARE(spy.count(), 1);
        QVERIFY(!cancelButton(dialog)->isEnabled());
        dialog.finishProgress(0);
        QVERIFY(!dialog.isVisible());
        QApplication::restoreOverrideCursor();
    }

    // A disabled cancel button is enabled again only by reset.
    void cancelButtonEnabling()
    {
        ProgressDialog dialog;
        dialog.reset();
        dialog.setCancelButtonEnabled(false);
        dialog.setCancelButtonEnabled(true);
        QVERIFY(!cancelButton(dialog)->isEnabled());
        dialog.reset();
        QVERIFY(cancelButton(dialog)->isEnabled());
    }

    // Finishing a dialog that never appeared only disables the button and allows closing.
    void finishNeverShown()
    {
        ProgressDialog dialog;
        dialog.reset();
        QCOMPARE(dialog.visibilityTime(), 0);
        dialog.finishProgress(1000);
        QVERIFY(!dialog.isVisible());
        QVERIFY(!cancelButton(dialog)->isEnabled());
        QVERIFY(!dialog.wasCanceled());
    }

    // Work that ends while the dialog still waits for its hidden parent (a file opened at start,
    // under the splash) leaves nothing to keep up: the dialog must not come up when the parent
    // shows, after the work is over, for a moment that takes the keyboard from the parent.
    void finishWhileWaitingForParent()
    {
        WynWindow parent;
        ProgressDialog dialog(&parent);
        dialog.reset();
        QSignalSpy showed(&dialog, &WynWidget::showed);
        dialog.startProgress();
        QVERIFY(dialog.isShowPending());
        dialog.finishProgress(1000);
        QVERIFY(!dialog.threadSafeIsVisible());
        parent.show();
        QVERIFY(QTest::qWaitForWindowExposed(&parent));
        // Posted after the parent's show: once it has run, a show the parent set off has too.
        bool settled = false;
        QTimer::singleShot(0, &parent, [&settled] { settled = true; });
        QTRY_VERIFY(settled);
        QCOMPARE(showed.count(), 0);
        QVERIFY(!dialog.isVisible());
    }

    // The parent shows, and the work ends before the dialog's own show (queued behind the
    // parent's) has run: the dialog must not come up then, and stay up with no one to close it.
    void finishBetweenParentShowAndDialogShow()
    {
        WynWindow parent;
        ProgressDialog dialog(&parent);
        dialog.reset();
        dialog.startProgress();
        QVERIFY(dialog.isShowPending());
        // The parent's show sets off the dialog's, queued; no event is handled before the finish.
        parent.show();
        dialog.finishProgress(1000);
        QVERIFY(QTest::qWaitForWindowExposed(&parent));
        bool settled = false;
        QTimer::singleShot(0, &parent, [&settled] { settled = true; });
        QTRY_VERIFY(settled);
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.isVisible(), 3000);
        QVERIFY(!dialog.isShowPending());
    }

    // A shown dialog closed at once with no minimum; it never quits the application.
    void finishClosesWithoutQuitting()
    {
        ProgressDialog dialog;
        dialog.reset();
        QApplication::setQuitOnLastWindowClosed(true);
        QSignalSpy quit(qApp, &QCoreApplication::aboutToQuit);
        dialog.startProgress();
        QVERIFY(dialog.threadSafeIsVisible());
        dialog.finishProgress(0);
        QVERIFY(!dialog.isVisible());
        QCoreApplication::processEvents();
        QCOMPARE(quit.count(), 0);
        QVERIFY(QApplication::quitOnLastWindowClosed());
    }

    // From a worker thread setters arrive in order and getters answer from the GUI thread.
    void fromWorkerThread()
    {
        ProgressDialog dialog;
        dialog.reset();
        ProgressDialog* p = &dialog;
        QFuture<int> task = QtConcurrent::run([p] {
            p->setRange(0, 10);
            p->setValue(4);
            p->setMessage(QStringLiteral("Working"));
            p->setValue(7);
            return p->value() * 100 + p->maximum();
        });
        while (!task.isFinished())
            QCoreApplication::processEvents();
        QCOMPARE(task.result(), 710);
        QCOMPARE(dialog.value(), 7);
    }

    // Thousands of steps from a worker reach the GUI thread as a few calls, still in the order
    // they were made: the value set after the reset is the one shown.
    void foldsWorkerSteps()
    {
        ProgressDialog dialog;
        dialog.reset();
        QCoreApplication::processEvents();
        struct Calls : QObject {
            int count = 0;
            bool eventFilter(QObject*, QEvent* e) override
            {
                count += e->type() == QEvent::MetaCall;
                return false;
            }
        } calls;
        dialog.installEventFilter(&calls);
        ProgressDialog* p = &dialog;
        QFuture<void> task = QtConcurrent::run([p] {
            p->setRange(0, 5000);
            for (int i = 1; i <= 5000; ++i) {
                p->setValue(i);
                p->setMessage(QString::number(i));
            }
            p->reset();
            p->setRange(0, 10);
            p->setValue(7);
        });
        task.waitForFinished();
        QCoreApplication::processEvents();
        QCOMPARE(dialog.value(), 7);
        QCOMPARE(dialog.maximum(), 10);
        QVERIFY2(calls.count <= 5, qPrintable(QString::number(calls.count)));
    }

    // A worker's thousands of messages are laid out at most once a frame, and its last one shows:
    // each of them laid out kept the GUI thread busy for a whole page check.
    void workerMessagesOncePerFrame()
    {
        ProgressDialog dialog;
        dialog.reset();
        dialog.setMessage(QStringLiteral("0"));
        QPointer<WynLabel> label;
        // WynLabel has no meta-object of its own: told apart from other labels by its type.
        for (QLabel* each : dialog.findChildren<QLabel*>()) {
            auto* own = dynamic_cast<WynLabel*>(each);
            if (own && own->text() == QLatin1String("0"))
                label = own;
        }
        QVERIFY(label);
        ProgressDialog* p = &dialog;
        QElapsedTimer clock;
        clock.start();
        QFuture<void> task = QtConcurrent::run([p] {
            for (int i = 1; i <= 3000; ++i) {
                p->setMessage(QString::number(i));
                QThread::usleep(50);
            }
        });
        int changes = 0;
        QString shown = label->text();
        while (!task.isFinished()) {
            QCoreApplication::processEvents();
            if (label->text() != shown) {
                shown = label->text();
                ++changes;
            }
        }
        QTRY_COMPARE(label->text(), QStringLiteral("3000"));
        const qint64 elapsed = clock.elapsed();
        QVERIFY2(changes <= elapsed / 16 + 1, qPrintable(QStringLiteral("%1 layouts in %2 ms").arg(changes).arg(elapsed)));
    }

    // A quick task is run without showing the dialog; its answer is passed on.
    void runQuickTask_data()
    {
        QTest::addColumn<bool>("answer");
        QTest::newRow("true") << true;
        QTest::newRow("false") << false;
    }
    void runQuickTask()
    {
        QFETCH(bool, answer);
        ProgressDialog dialog;
        dialog.reset();
        QCOMPARE(dialog.runWithProgress([answer] { return answer; }), answer);
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.visibilityTime(), 0);
    }
};

QTEST_MAIN(TestProgressDialog)
#include "tst_progressdialog.moc"
