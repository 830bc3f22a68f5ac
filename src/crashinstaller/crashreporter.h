#pragma once
// The process's crash reporter: signal handlers for SIGSEGV, SIGBUS, SIGILL, SIGFPE and SIGABRT that
// leave a report folder "<seconds since 1970>-<pid>" under the report root. The folder holds
// "report.txt" (the program, the signal, the properties and a backtrace), "maps.txt" (the process's
// memory map, to read the frames later), a copy "<n>-<name>" of each added file (at most its last
// 16 MiB) and, last, an empty "done".
//
// Everything the handler needs is prepared here while the program is healthy: paths, names and
// values are copied into fixed buffers of a table that is published with one atomic pointer swap.
// The handler itself only makes system calls: no allocation, no lock, no Qt.
//
// All functions but the handler run on one thread at a time (the GUI thread in the program).

#include <QString>
#include <QStringList>

namespace CrashReporter {

struct InstallInfo {
    QString appName;
    QString appVersion;
    // Where reports are uploaded at a later start; empty: they stay on disk.
    QString uploadUrl;
    // Folder of the report folders; empty: <AppDataLocation>/crashreports.
    QString reportRoot;
};

enum CallbackResult : int {
    DoDefault = 0, // write the report
    Cancel = 1,    // end the process without a report
};
// Called inside the signal handler before the report is written: it must only use async-signal-safe
// calls.
using CrashCallback = CallbackResult (*)(void* user);

// Flag of addFile: the file is copied into the report at crash time (the only way files travel).
constexpr int MakeFileCopy = 1;
constexpr int MaxFiles = 16;
constexpr int MaxProperties = 8;

// 0 when installed; else 1, with the reason in lastErrorMessage.
int install(const InstallInfo& info);
// Restores the signal actions that were there before install; 0 also when nothing was installed.
int uninstall();
bool isInstalled();
// The reason of the last failed call; empty after a successful one.
QString lastErrorMessage();

void setCrashCallback(CrashCallback callback, void* user);
bool hasCrashCallback();
// Files are copied in the order they were added. 0 on success; 1 when not installed, the table is
// full or the path does not fit.
int addFile(const QString& path, const QString& description, int flags);
void clearFiles();
// Written as "<name>: <value>" into the report; a name added again gets the new value.
int addProperty(const QString& name, const QString& value);

// The report root in use; empty when not installed.
QString reportRoot();
// The added files' paths, in order (what the next report copies).
QStringList files();

} // namespace CrashReporter
