/*
 * Plays a long-running process on the shared ProgressDialog, with a repeating QTimer standing in
 * for the work. One kind of run knows its range of 100 steps from the start; the other asks first,
 * then spends a preparation time without a known maximum. Each run makes its own timer and uses it
 * as the context of its connections, so deleting that timer in finish() ends them together. The
 * dialog is held through a QPointer, because it can be destroyed while a run is still ticking.
 */
#include "ui/servicemodewindow_progress.h"

#include "ui/progressdialog.h"

#include <wyndesktopapp/wynlogger.h>
#include <wyndesktopapp/wynui.h>

#include <QLoggingCategory>
#include <QPointer>
#include <QTimer>

namespace {

int stepInterval = 1000;
int preparationTime = 5000;

// Ends a run: closes the dialog and drops the timer, which takes the run's connections with it.
void finish(ProgressDialog* dialog, QTimer* timer)
{
    // The dialog may be gone already; the timer still has to be ended.
    if (dialog)
        dialog->finishProgress(0);
    timer->stop();
    // Deferred because finish() is called from lambdas tied to this timer, often while it is
    // emitting timeout, and an immediate delete would destroy the lambda being run. stop()
    // prevents further ticks until then.
    timer->deleteLater();
}

QTimer* stepTimer(QObject* context)
{
    auto* timer = new QTimer(context);
    timer->setInterval(stepInterval);
    return timer;
}

} // namespace

namespace ProgressEmulation {

// Applies to runs started afterwards: a running timer keeps the interval it was created with.
void setTimes(int stepMs, int preparationMs)
{
    stepInterval = stepMs;
    preparationTime = preparationMs;
}

void startSimple(QObject* context)
{
    QPointer<ProgressDialog> dialog = ProgressDialog::instance();
    if (!dialog)
        return;
    dialog->reset();
    dialog->setTitle(QStringLiteral("Эмуляция какого-то процесса"));
    dialog->setCancelButtonText(QStringLiteral("Отмена"));
    dialog->setRange(0, 100);
    dialog->setValue(0);
    dialog->startProgress();

    QTimer* timer = stepTimer(context);
    // Each tick adds one step. At value 99 it shows 100 of 100; the next tick computes 101, past
    // the maximum, and ends the run, so the full bar stays for one interval.
    QObject::connect(timer, &QTimer::timeout, timer, [dialog, timer] {
        if (!dialog)
            return finish(dialog, timer);
        const int next = dialog->value() + 1;
        if (dialog->maximum() < next)
            return finish(dialog, timer);
        dialog->setValue(next);
        dialog->setTitle(QStringLiteral("Завершено: %1 из %2").arg(next).arg(dialog->maximum()));
    });
    QObject::connect(dialog, &ProgressDialog::cancelClicked, timer, [dialog, timer] { finish(dialog, timer); });
    timer->start();
}

void startWithPreparing(QObject* context)
{
    WynUi* ui = WynUi::instance();
    if (!ui)
        return;
    const int answer = ui->messageBox(
        QStringLiteral("1. Сначала 5 секунд идет эмуляция подготовки. В это время неизвестно кол-во шагов и т.д. В таскбаре "
                       "отображается желтый индикатор. Отсчет времени уже идет.<br><br>2. Когда подготовка завершена, "
                       "каждую секунду эмулятор плюсует прогресс. В таскбаре отражается текущий прогресс выполнения в "
                       "процентах.<br><br>3. Пересчет оставшегося времени идет независимо от эмулятора, время "
                       "обновляется каждую секунду.<br><br>4. Стоп отрабатывает по настоящему, с задержкой на обработку "
                       "останоки ядром. Пока ядро не сообщило о завершении ввод блокируется, курсор мыши переходит в "
                       "заблокированное состояние."),
        QStringLiteral("Это эмуляция прогресса, длится 60 секунд."), WynUi::NoIcon, QStringLiteral("Нет, спасибо"),
        QStringLiteral("Все понятно"));
    // Only answer 2 starts the run; any other result leaves before the shared dialog is touched.
    if (answer != 2)
        return;
    QPointer<ProgressDialog> dialog = ProgressDialog::instance();
    if (!dialog)
        return;
    dialog->reset();
    dialog->setCancelButtonText(QStringLiteral("CANCEL"));
    dialog->setMinimizeButtonVisible(true);
    dialog->setTitle(QStringLiteral("Идет подсчет количества..."));
    dialog->startProgress();

    QTimer* timer = stepTimer(context);
    // Tied to this run's timer, so that it cannot touch a later run of the shared dialog.
    QTimer::singleShot(preparationTime, timer, [dialog] {
        if (!dialog || dialog->wasCanceled())
            return;
        qCDebug(lcProgress) << "Message from emulator: prepare ok, set maximum to 100";
        // From here the ticks count: the next one sets 1 of 100. Until the maximum is raised they
        // change nothing.
        dialog->setValue(0);
        dialog->setMaximum(100);
    });
    QObject::connect(timer, &QTimer::timeout, timer, [dialog, timer] {
        qCDebug(lcProgress) << "Message from emulator: next iteration";
        if (!dialog)
            return finish(dialog, timer);
        // Checked before the maximum, so that cancelling during preparation works. The single shot
        // does nothing once the run is cancelled, so the maximum would stay below 1 and the timer
        // would tick on without an end.
        if (dialog->wasCanceled()) {
            qCDebug(lcProgress) << "Message from emulator: cancel OK, finish process";
            return finish(dialog, timer);
        }
        if (dialog->maximum() < 1) {
            qCDebug(lcProgress) << "Message from emulator: preparing, no changes";
            return;
        }
        const int next = dialog->value() + 1;
        if (next > dialog->maximum()) {
            qCDebug(lcProgress) << "Message from emulator: task end reached, finish process";
            return finish(dialog, timer);
        }
        qCDebug(lcProgress) << "Message from emulator: next step, update progress" << next;
        dialog->setValue(next);
        dialog->setTitle(QStringLiteral("Готово: %1 из %2").arg(next).arg(dialog->maximum()));
    });
    // A click changes the title alone; the next tick finds wasCanceled() and ends the run, up to
    // one step interval later. startSimple() ends at the click itself.
    QObject::connect(dialog, &ProgressDialog::cancelClicked, timer,
                     [dialog] { dialog->setTitle(QStringLiteral("Завершение операции...")); });
    timer->start();
}

} // namespace ProgressEmulation
