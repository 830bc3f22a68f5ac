#include "wynsettings.h"

#include "wynapplication.h"

#include <QLocale>

namespace {

const QString kFirstRun = QStringLiteral("FirstRun");

} // namespace

QString WynSettings::firstStandardLocation(QStandardPaths::StandardLocation location)
{
    const QStringList folders = QStandardPaths::standardLocations(location);
    return folders.isEmpty() ? QString() : folders.first();
}

WynSettings::WynSettings(const QString& fileName, QSettings::Format format, QObject* parent)
    : QSettings(fileName, format, parent), localeName(defaultLocaleName())
{
    m_firstRun = value(kFirstRun, true).toBool();
    WynApplication* app = WynApplication::instance();
    if (app)
        app->setFirstRun(m_firstRun);
    qCDebug(lcSettings) << "Instance created";
    // Every change of the language key is applied at once.
    if (app)
        connect(this, &WynSettings::localeNameChanged, app, &WynApplication::applyLanguage);
}

WynSettings::~WynSettings()
{
    setValue(kFirstRun, false);
    qCDebug(lcSettings) << "Instance destroyed";
}

void WynSettings::readSettings()
{
    read_localeName();
    read_updateCheckerEnabled();
    read_registerAsDefaultApp();
}

void WynSettings::writeSettings()
{
    write_localeName();
    write_updateCheckerEnabled();
    write_registerAsDefaultApp();
}

WYN_SETTINGS_CACHED(WynSettings, QString, localeName, defaultLocaleName())

QString WynSettings::defaultLocaleName()
{
    return QLocale::system().name();
}

WYN_SETTINGS_DIRECT(WynSettings, int, lastScreen, 0)
WYN_SETTINGS_CACHED(WynSettings, bool, updateCheckerEnabled, true)
WYN_SETTINGS_DIRECT(WynSettings, QString, updateCheckerShowedVersion, QString())
WYN_SETTINGS_CACHED(WynSettings, bool, registerAsDefaultApp, true)
WYN_SETTINGS_DIRECT(WynSettings, bool, checkIsNotDefault, true)
WYN_SETTINGS_DIRECT(WynSettings, QString, lastOpenFilePath, firstStandardLocation(QStandardPaths::DesktopLocation))
