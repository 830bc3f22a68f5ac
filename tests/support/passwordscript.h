#pragma once
// Plays typed steps into the password dialog while its modal run is going, one step per event-loop
// turn: "u:TEXT" / "o:TEXT" set the user / owner field, "b:N" presses footer button N when it can be
// pressed, "enter" sends the Enter key. After each step the observer sees the dialog. Once the steps
// are used up a dialog still open is closed with 0, and leftOpen tells so.

#include "dialogscript.h"

#include "ui/dialogs/passworddialog.h"

#include <wyndesktopapp/widgets/wynlineedit.h>

#include <QStringList>

#include <functional>

class PasswordScript : public DialogScript<PasswordDialog> {
public:
    explicit PasswordScript(const QStringList& steps, std::function<void(PasswordDialog*)> observe = nullptr)
        : DialogScript<PasswordDialog>(typedSteps(steps, std::move(observe)))
    {
    }

private:
    static QVector<Step> typedSteps(const QStringList& steps, const std::function<void(PasswordDialog*)>& observe)
    {
        QVector<Step> out;
        for (const QString& step : steps) {
            out << [step, observe](PasswordDialog* dialog) {
                const QString arg = step.mid(2);
                if (step.startsWith(QLatin1String("u:")))
                    dialog->userField()->setText(arg);
                else if (step.startsWith(QLatin1String("o:")))
                    dialog->ownerField()->setText(arg);
                else if (step.startsWith(QLatin1String("b:")))
                    DialogSteps::press(dialog, arg.toInt());
                else if (step == QLatin1String("enter"))
                    DialogSteps::enter(dialog);
                if (observe)
                    observe(dialog);
            };
        }
        return out;
    }
};
