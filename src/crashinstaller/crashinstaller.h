#pragma once
// The crash reporter of the run, installed for as long as this object lives. A crash leaves a report
// folder with the log files of the run and the device id "m_id" (see crashreporter.h); everything the
// report carries is handed to the reporter here, while the program is healthy.

#include <QObject>
#include <QString>
#include <QStringList>

#include "crashinstaller/crashreporter.h"

class CrashInstaller : public QObject {
    Q_OBJECT
public:
    explicit CrashInstaller(const QString& version, QObject* parent = nullptr);
    ~CrashInstaller() override;

    // Replaces the files a report carries: the run's log files, then the engine log.
    void setLogFiles(const QStringList& files);
    QStringList logFiles() const;
    bool isInstalled() const;

    // Runs inside the crash handler: nothing to do there but let the report be written.
    static CrashReporter::CallbackResult CrashCallback(void* user);

private:
    QStringList m_logFiles;
    bool m_installed = false;
};
