/*
 * Chooses the provider anew at each call, so a host registered later takes over from the fallback.
 */
#include "core/currentdefaults.h"

#include "core/corehost.h"
#include "shared/defaultsprovider.h"

#include <QCoreApplication>
#include <QPointer>

DefaultsProvider* currentDefaults()
{
    if (CoreHost* host = CoreHost::instance())
        if (DefaultsProvider* defaults = host->defaultsProvider())
            return defaults;
    // Becomes null when the provider is destroyed, so the next call can create another.
    static QPointer<DefaultsProvider> fallback;
    if (!fallback && QCoreApplication::instance())
        fallback = new DefaultsProvider(QCoreApplication::instance());
    return fallback.data();
}
