#include "shared/actionsprovider.h"

#include <wyndesktopapp/widgets/wynbutton.h>

QKeySequence shortcutForAction(Enums::ActionType)
{
    return QKeySequence();
}

ActionsProvider::ActionsProvider(QObject* parent)
    : QObject(parent)
{
}

ActionsProvider::~ActionsProvider() = default;

void ActionsProvider::triggerAction(Enums::ActionType actionType, const QVariant& userData)
{
    emit triggered(actionType, userData);
}

bool ActionsProvider::registerButton(Enums::ActionType actionType, WynButton* button, const QVariant& userData)
{
    if (!button)
        return false;
    button->setProperty("_UserDataProp", userData);
    connect(button, &WynButton::clicked, this,
            [this, actionType, button] { triggerAction(actionType, button->property("_UserDataProp")); });
    return true;
}
