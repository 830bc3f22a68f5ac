#pragma once
// Plays steps into a framework dialog of one type while its modal run is going, one step per
// event-loop turn; a step is any function of the dialog, and may wait. Once the steps are used up a dialog still
// open is closed with 0, and leftOpen tells so. Button and key helpers act as a user would: a
// disabled or hidden button cannot be pressed.

#include <wyndesktopapp/widgets/wynbutton.h>
#include <wyndesktopapp/widgets/wyndialog.h>

#include <QApplication>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QVector>

#include <functional>

namespace DialogSteps {

inline bool press(WynDialog* dialog, int index)
{
    auto* button = qobject_cast<WynButton*>(dialog->button(index));
    if (!button || !button->isEnabled() || button->isHidden())
        return false;
    emit button->clicked();
    return true;
}

inline void enter(QWidget* dialog)
{
    QTest::keyClick(dialog, Qt::Key_Return);
}

} // namespace DialogSteps

template <class Dialog>
class DialogScript {
public:
    using Step = std::function<void(Dialog*)>;

    explicit DialogScript(QVector<Step> steps)
        : m_steps(std::move(steps))
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
        m_timer.start(0);
    }

    static Dialog* running()
    {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* dialog = dynamic_cast<Dialog*>(widget))
                if (dialog->isVisible() || dialog->isShowPending())
                    return dialog;
        return nullptr;
    }

    bool leftOpen = false;
    int dialogs = 0;
    int stepsRun = 0;

private:
    void tick()
    {
        // A step that waits runs the event loop; the next step waits for it.
        if (m_busy)
            return;
        Dialog* dialog = running();
        if (!dialog)
            return;
        if (dialog != m_last) {
            m_last = dialog;
            ++dialogs;
        }
        if (m_next >= m_steps.size()) {
            leftOpen = true;
            dialog->WynDialog::done(0);
            return;
        }
        const Step step = m_steps.at(m_next++);
        ++stepsRun;
        m_busy = true;
        if (step)
            step(dialog);
        m_busy = false;
    }

    QVector<Step> m_steps;
    QTimer m_timer;
    int m_next = 0;
    bool m_busy = false;
    QPointer<Dialog> m_last;
};
