#include "shared/actionsprovider.h"

ActionsProvider::ActionsProvider(QObject* parent)
    : QObject(parent)
{
}

ActionsProvider::~ActionsProvider() = default;

void ActionsProvider::triggerAction(Enums::ActionType actionType, const QVariant& userData)
{
    emit triggered(actionType, userData);
}
