/*
 * Appends one timestamped line per accepted message to a size-limited text file. write() first
 * compares the level with an atomic, so a rejected message takes no lock; it then gets the path
 * from filePath() and rotates and appends under g_mutex. The path is chosen on first use and kept
 * until reset(), so a changed environment variable has no effect before that.
 */
#include "log.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <mutex>
#include <sys/syscall.h>
#include <unistd.h>

namespace pdfcore {

namespace {

constexpr qint64 kMaxSize = 1024 * 1024;

std::atomic<int> g_level{Log::Warning};
std::mutex g_mutex;
bool g_pathChosen = false;
QString g_path;

QString choosePath()
{
    const QByteArray custom = qgetenv("PDFCORE_LOG");
    if (qEnvironmentVariableIsSet("PDFCORE_LOG"))
        return QString::fromLocal8Bit(custom); // empty turns the log off
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    if (state.isEmpty())
        state = QDir::homePath() + QStringLiteral("/.local/state");
    return state + QStringLiteral("/pdfcore/sx.log");
}

const char* levelName(Log::Level level)
{
    switch (level) {
    case Log::Error: return "error";
    case Log::Warning: return "warning";
    case Log::Info: return "info";
    case Log::Debug: return "debug";
    }
    return "info";
}

} // namespace

void Log::setLevel(Level level)
{
    g_level = level;
}

Log::Level Log::level()
{
    return static_cast<Level>(g_level.load());
}

bool Log::enabled(Level level)
{
    // Lower numbers are more severe: at Warning (1), Error (0) passes and Info (2) does not.
    return level <= g_level.load();
}

QString Log::filePath()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!g_pathChosen) {
        g_path = choosePath();
        g_pathChosen = true;
    }
    return g_path;
}

void Log::reset()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_pathChosen = false;
    g_path.clear();
}

void Log::write(Level level, const QString& text)
{
    if (!enabled(level))
        return;
    // filePath() locks g_mutex itself and std::mutex is not recursive, so this call must come
    // before the lock below.
    const QString path = filePath();
    if (path.isEmpty())
        return;
    const QString line = QStringLiteral("%1 %2 %3: %4\n")
                             .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")))
                             .arg(QLatin1String(levelName(level)))
                             .arg(static_cast<qlonglong>(::syscall(SYS_gettid)))
                             .arg(text);
    std::lock_guard<std::mutex> lock(g_mutex);
    QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath()))
        return;
    // The size is tested before the append, so the last line may carry the file past 1 MiB; the
    // next write then moves it aside. The previous ".1" is removed first because QFile::rename
    // does not overwrite.
    if (info.exists() && info.size() > kMaxSize) {
        const QString old = path + QStringLiteral(".1");
        QFile::remove(old);
        QFile::rename(path, old);
    }
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Append))
        file.write(line.toUtf8());
}

} // namespace pdfcore
