#include "crashinstaller/crashinstaller.h"

CrashInstaller::CrashInstaller(const QString& version)
    : m_version(version)
{
}

CrashInstaller::~CrashInstaller() = default;

void CrashInstaller::setLogFiles(const QStringList& files)
{
    m_logFiles = files;
}

QStringList CrashInstaller::logFiles() const
{
    return m_logFiles;
}
