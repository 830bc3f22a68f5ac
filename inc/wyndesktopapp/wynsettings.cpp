/*
 * Keeps the program's settings in a QSettings file, with accessors made by the macros at the end.
 * Construction reads the first-run flag and hands it to the application, and destruction clears
 * the flag and saves. Saving goes through flush(), which turns a file that cannot be written into
 * a log entry and at most one message box per object.
 */
#include "wynsettings.h"

#include "wynapplication.h"
#include "wynui.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLocale>

namespace {

const QString kFirstRun = QStringLiteral("FirstRun");

} // namespace

// Empty when the system names no folder of that kind.
QString WynSettings::firstStandardLocation(QStandardPaths::StandardLocation location)
{
    const QStringList folders = QStandardPaths::standardLocations(location);
    return folders.isEmpty() ? QString() : folders.first();
}

WynSettings::WynSettings(const QString& fileName, QSettings::Format format, QObject* parent)
    : QSettings(fileName, format, parent), localeName(defaultLocaleName())
{
    // The key is absent until a run has ended, hence the default of true; the destructor stores
    // false, which the next start reads.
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
    // Set before the flush, so the same save carries it.
    setValue(kFirstRun, false);
    // Too late to tell anyone: logged only.
    m_writeFailureTold = true;
    flush();
    qCDebug(lcSettings) << "Instance destroyed";
}

// Returns false only for an access error; the log gets every such failure, the user just the
// first.
bool WynSettings::flush()
{
    sync();
    if (status() != QSettings::AccessError)
        return true;
    qCWarning(lcSettings) << "The settings could not be saved: the file cannot be written:" << fileName();
    if (m_writeFailureTold || !QCoreApplication::instance())
        return false;
    // Set before the message is queued, so a second failure in the meantime does not queue
    // another.
    m_writeFailureTold = true;
    // From the event loop: a flush may run inside an event handler, or off the GUI thread.
    const QString file = fileName();
    // The lambda holds a copy of the file name and runs on the application object, so it does not
    // need this object to be alive.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [file] {
            if (WynUi* ui = WynUi::instance())
                ui->messageBox(WynUi::plainText(QCoreApplication::translate("Errors",
                                                                            "Settings could not be saved: \"%1\" cannot be "
                                                                            "written. The changes stay in effect until the "
                                                                            "program ends.")
                                                    .arg(file)),
                               QString(), WynUi::Alert);
        },
        Qt::QueuedConnection);
    return false;
}

// QSettings posts itself this event after a change; handling it here sends the automatic save
// through flush(), so its failure is reported too.
bool WynSettings::event(QEvent* event)
{
    if (event->type() != QEvent::UpdateRequest)
        return QSettings::event(event);
    flush();
    return true;
}

void WynSettings::readSettings()
{
    read_localeName();
    read_updateCheckerEnabled();
    read_registerAsDefaultApp();
}

// Covers the three CACHED keys, as readSettings() does; the DIRECT ones are in neither.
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
