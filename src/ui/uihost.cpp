#include "ui/uihost.h"

UiHost::UiHost(QObject* parent) : CoreHost(parent)
{
}

UiHost* UiHost::instance()
{
    // One registration serves both layers: a core-only host (tests of the core) is no interface host.
    return qobject_cast<UiHost*>(CoreHost::instance());
}
