#include "core/currentdefaults.h"

#include "application.h"
#include "shared/defaultsprovider.h"

#include <QCoreApplication>
#include <QPointer>

DefaultsProvider* currentDefaults()
{
    if (Application* app = Application::instance())
        if (DefaultsProvider* defaults = app->defaultsProvider())
            return defaults;
    static QPointer<DefaultsProvider> fallback;
    if (!fallback && QCoreApplication::instance())
        fallback = new DefaultsProvider(QCoreApplication::instance());
    return fallback.data();
}
