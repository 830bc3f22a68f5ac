/*
 * Extends QProgressBar with switchable states and copies the progress to a task-bar entry.
 * setState() saves or restores the bar's numbers, records the state and then refreshes the entry,
 * while later value changes reach it through valueChanged. The entry uses its own scale of 0 to
 * 100, or an empty range while the state is Indeterminate. It is bound only when mirroring is
 * switched on and a main window is found.
 */
#include "wynprogressbar.h"

#include "platform/linux/taskbarprogress.h"
#include "widgets/wynwindow.h"
#include "wynlogger.h"
#include "wynui.h"

#include <QMetaEnum>
#include <QPointer>

#include <cmath>

class WynProgressBar::Private {
public:
    explicit Private(WynProgressBar* bar)
        : owner(bar)
        , savedMinimum(bar->minimum())
        , savedMaximum(bar->maximum())
        , savedValue(bar->value())
    {
    }

    void updateTaskbar();

    WynProgressBar* owner;
    State state = Normal;
    // These three hold what the bar had when it last entered Indeterminate, and until then what it
    // had at construction.
    int savedMinimum;
    int savedMaximum;
    int savedValue;
    // The task-bar entry, and whether it could be bound to the main window.
    QPointer<TaskbarProgress> taskbarButton;
    // Set only once binding has succeeded. It then points to the same object as taskbarButton, and
    // both turn null when that object is deleted.
    QPointer<TaskbarProgress> taskbarProgress;
};

void WynProgressBar::Private::updateTaskbar()
{
    if (!taskbarProgress)
        return;
    if (state == Indeterminate) {
        taskbarProgress->setRange(0, 0);
        taskbarProgress->setValue(0);
    } else {
        taskbarProgress->setRange(0, 100);
        const int span = owner->maximum() - owner->minimum();
        // An empty range has no value to map: the entry keeps the one it shows.
        if (span != 0) {
            // Maps the value to a rounded percentage: in a range of 50 to 250, a value of 100
            // gives 50 / 200 = 0.25 and so 25.
            const double share = double(owner->value() - owner->minimum()) / span;
            taskbarProgress->setValue(int(std::lround(share * 100)));
        }
    }
    qCDebug(lcProgress) << "Update win taskbar button progress. Value:" << taskbarProgress->value()
                        << ", min:" << taskbarProgress->minimum() << ", max:" << taskbarProgress->maximum();
}

WynProgressBar::WynProgressBar(QWidget* parent)
    : QProgressBar(parent)
    , d(std::make_unique<Private>(this))
{
    setAlignment(Qt::AlignCenter);
}

WynProgressBar::~WynProgressBar() = default;

void WynProgressBar::setState(State state)
{
    if (state == d->state)
        return;
    const char* key = QMetaEnum::fromType<State>().valueToKey(state);
    switch (state) {
    case Normal:
        qCDebug(lcProgress) << "Set state to" << key << "Restore previously saved value and range";
        if (d->state == Indeterminate) {
            setRange(d->savedMinimum, d->savedMaximum);
            setValue(d->savedValue);
        }
        break;
    case Indeterminate:
        qCDebug(lcProgress) << "Set state to" << key << "Save values and range and set renge to (0, 0)";
        // Saved before the range changes, because QProgressBar resets a value outside its new
        // range: with 10 to 50, a value of 30 would be lost.
        d->savedMinimum = minimum();
        d->savedMaximum = maximum();
        d->savedValue = value();
        setRange(0, 0);
        break;
    case Paused:
        qCDebug(lcProgress) << "Set state to" << key << "Set paused to true";
        break;
    // A number outside the enum is only recorded; the range and the task-bar entry stay as they
    // are.
    default:
        d->state = state;
        return;
    }
    // updateTaskbar() reads the stored state, so it has to run after this. The setValue() above
    // may already have triggered it through valueChanged while the old state was still in place;
    // the call below puts that right.
    d->state = state;
    if (d->taskbarProgress)
        d->taskbarProgress->setPaused(state == Paused);
    d->updateTaskbar();
}

WynProgressBar::State WynProgressBar::state() const
{
    return d->state;
}

void WynProgressBar::setTaskbarProgressEnabled(bool enabled)
{
    if (enabled) {
        if (d->taskbarProgress)
            return;
        // A button left unbound by an earlier try is bound now, not doubled.
        if (!d->taskbarButton)
            d->taskbarButton = new TaskbarProgress(this);
        WynUi* ui = WynUi::instance();
        QWidget* mainWindow = ui ? ui->mainWindow() : nullptr;
        // On failure the unbound object is kept for the next try, and isTaskbarProgressEnabled()
        // stays false.
        if (!mainWindow || !d->taskbarButton->setWindow(mainWindow))
            return;
        d->taskbarProgress = d->taskbarButton;
        d->taskbarProgress->setRange(0, 100);
        d->taskbarProgress->setVisible(true);
        d->updateTaskbar();
        d->taskbarProgress->setPaused(d->state == Paused);
        // The entry is the connection's context, so deleting it also ends the updates.
        connect(this, &QProgressBar::valueChanged, d->taskbarProgress, [this] { d->updateTaskbar(); });
        return;
    }
    if (!d->taskbarButton)
        return;
    if (d->taskbarProgress)
        d->taskbarProgress->setVisible(false);
    // Clears both pointers, so enabling again starts with a new object.
    delete d->taskbarButton.data();
}

bool WynProgressBar::isTaskbarProgressEnabled() const
{
    return d->taskbarButton && d->taskbarProgress;
}
