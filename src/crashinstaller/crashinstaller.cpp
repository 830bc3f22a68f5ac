/*
 * Starts the crash reporter when a CrashInstaller is built, shuts it down when the object goes,
 * and keeps the list of log files a report should carry. If the start fails, setLogFiles() only
 * remembers the list.
 */
#include "crashinstaller/crashinstaller.h"

#include "metrics/metricsender.h"

#include <QCoreApplication>
#include <QDebug>
#include <QSettings>

namespace {

const char* const UploadUrlKey = "Services/CrashUploadUrl";

// Empty when the key is missing or holds only blanks. The organization and application names must
// be set beforehand, as they select the settings that are read.
QString crashUploadUrl()
{
    const QSettings native(QSettings::NativeFormat, QSettings::UserScope, QCoreApplication::organizationName(),
                           QCoreApplication::applicationName());
    return native.value(QLatin1String(UploadUrlKey)).toString().trimmed();
}

} // namespace

CrashInstaller::CrashInstaller(const QString& version, QObject* parent)
    : QObject(parent)
{
    qDebug() << Q_FUNC_INFO << "[BEGIN]";
    CrashReporter::InstallInfo info;
    info.appName = QCoreApplication::applicationName();
    info.appVersion = version;
    info.uploadUrl = crashUploadUrl();
    int result = 1;
    try {
        // 0 means started; any other result or an exception ends the constructor before the
        // callback and the property are registered.
        result = CrashReporter::install(info);
    } catch (...) {
        return;
    }
    if (result != 0) {
        qDebug().noquote() << Q_FUNC_INFO
                           << QStringLiteral("Could not start crash reporter. %1").arg(CrashReporter::lastErrorMessage());
        return;
    }
    m_installed = true;
    CrashReporter::setCrashCallback(&CrashInstaller::CrashCallback, this);
    // Worked out now: the handler cannot hash or read settings.
    CrashReporter::addProperty(QStringLiteral("m_id"), metricsMachineDeviceId());
    qDebug() << Q_FUNC_INFO << "[END]";
}

// The callback was registered with this object as its context, so the reporter is shut down while
// the object still exists.
CrashInstaller::~CrashInstaller()
{
    CrashReporter::uninstall();
    m_logFiles.clear();
}

void CrashInstaller::setLogFiles(const QStringList& files)
{
    m_logFiles = files;
    if (!m_installed)
        return;
    // Clearing first makes each call replace the earlier files. One that cannot be added is logged
    // and the rest still follow.
    CrashReporter::clearFiles();
    for (const QString& file : files) {
        if (CrashReporter::addFile(file, QStringLiteral("Log file"), CrashReporter::MakeFileCopy) != 0)
            qWarning().noquote() << "A crash report will not carry a log file:" << CrashReporter::lastErrorMessage();
    }
}

QStringList CrashInstaller::logFiles() const
{
    return m_logFiles;
}

bool CrashInstaller::isInstalled() const
{
    return m_installed;
}

CrashReporter::CallbackResult CrashInstaller::CrashCallback(void*)
{
    return CrashReporter::DoDefault;
}
