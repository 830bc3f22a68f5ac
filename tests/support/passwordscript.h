#pragma once
// Plays typed steps into the password dialog while its modal run is going, one step per event-loop
// turn: "u:TEXT" / "o:TEXT" set the user / owner field, "b:N" presses footer button N when it can be
// pressed, "enter" sends the Enter key. After each step the observer sees the dialog. Once the steps
// are used up a dialog still open is closed with 0, and leftOpen tells so.

#include "ui/dialogs/passworddialog.h"

#include <wyndesktopapp/widgets/wynbutton.h>
#include <wyndesktopapp/widgets/wynlineedit.h>

#include <QApplication>
#include <QPointer>
#include <QStringList>
#include <QTest>
#include <QTimer>

#include <functional>

class PasswordScript {
public:
    explicit PasswordScript(const QStringList& steps, std::function<void(PasswordDialog*)> observe = nullptr)
        : m_steps(steps)
        , m_observe(std::move(observe))
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
        m_timer.start(0);
    }

    static PasswordDialog* running()
    {
        for (QWidget* widget : QApplication::allWidgets())
            if (auto* dialog = qobject_cast<PasswordDialog*>(widget))
                if (dialog->isVisible() || dialog->isShowPending())
                    return dialog;
        return nullptr;
    }

    bool leftOpen = false;
    int dialogs = 0;

private:
    void tick()
    {
        PasswordDialog* dialog = running();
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
        const QString step = m_steps.at(m_next++);
        const QString arg = step.mid(2);
        if (step.startsWith(QLatin1String("u:"))) {
            dialog->userField()->setText(arg);
        } else if (step.startsWith(QLatin1String("o:"))) {
            dialog->ownerField()->setText(arg);
        } else if (step.startsWith(QLatin1String("b:"))) {
            auto* button = qobject_cast<WynButton*>(dialog->button(arg.toInt()));
            if (button && button->isEnabled() && !button->isHidden())
                emit button->clicked();
        } else if (step == QLatin1String("enter")) {
            QTest::keyClick(dialog, Qt::Key_Return);
        }
        if (m_observe)
            m_observe(dialog);
    }

    QStringList m_steps;
    std::function<void(PasswordDialog*)> m_observe;
    QTimer m_timer;
    int m_next = 0;
    QPointer<PasswordDialog> m_last;
};
