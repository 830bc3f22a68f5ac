/*
 * A parent passed to the constructor owns the object and deletes it.
 */
#include "shared/actionsenabler.h"

ActionsEnabler::ActionsEnabler(QObject* parent)
    : QObject(parent)
{
}

ActionsEnabler::~ActionsEnabler() = default;

void ActionsEnabler::init()
{
}

void ActionsEnabler::onClipboardStateChanged()
{
}
