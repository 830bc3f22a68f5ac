#pragma once
// The crash reporter of the run, installed for as long as this object lives. For now no handler is
// installed: the object only keeps the files a report would carry.

#include <QString>
#include <QStringList>

class CrashInstaller {
public:
    explicit CrashInstaller(const QString& version);
    ~CrashInstaller();
    CrashInstaller(const CrashInstaller&) = delete;
    CrashInstaller& operator=(const CrashInstaller&) = delete;

    void setLogFiles(const QStringList& files);
    QStringList logFiles() const;

private:
    QString m_version;
    QStringList m_logFiles;
};
