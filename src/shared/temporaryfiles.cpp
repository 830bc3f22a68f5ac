#include "temporaryfiles.h"

#include "fileutils.h"
#include "logging.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QRandomGenerator>
#include <QStandardPaths>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QByteArray EngineInfix = QByteArrayLiteral(".sx-");
constexpr int RandomPartLength = 6;
// File times come from a coarser clock than the one read when a temporary is made.
constexpr qint64 ClockSlackNs = 1000000000LL;
// A record being made has no name yet for this long at most; older, its maker died making it.
constexpr qint64 UnnamedRecordAgeMs = 60000;

qint64 nowNs()
{
    struct timespec ts = {};
    ::clock_gettime(CLOCK_REALTIME, &ts);
    return qint64(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

// The permission bits a new file of this process gets (read without changing the process's mask).
mode_t newFileMode()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("Umask:")) {
                bool ok = false;
                const uint mask = line.mid(6).trimmed().toUInt(&ok, 8);
                if (ok)
                    return mode_t(0666 & ~mask);
            }
        }
    }
    return 0644;
}

bool writeAll(int fd, const QByteArray& bytes)
{
    qint64 done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

// This instance's record: open and locked from the first temporary on, for as long as it runs.
struct Record {
    QMutex mutex;
    int fd = -1;
    bool warned = false; // a record that cannot be made is told once, and tried again each time
    QString path;
    QHash<QString, qint64> listed; // temporaries made and not yet released

    ~Record()
    {
        if (fd < 0)
            return;
        // What could not be removed stays listed for the next start.
        if (listed.isEmpty())
            ::unlink(QFile::encodeName(path).constData());
        ::close(fd);
    }

    bool open()
    {
        if (fd >= 0)
            return true;
        const QString folder = TemporaryFiles::recordFolder();
        if (!ensureDirExists(folder)) {
            warn(QStringLiteral("no record folder"), folder);
            return false;
        }
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // Locked before it takes its name: a record found unlocked belongs to no running instance.
        QByteArray made = QFile::encodeName(folder) + "/.new-XXXXXX";
        const int made_fd = ::mkostemp(made.data(), O_APPEND | O_CLOEXEC);
        if (made_fd < 0 || ::flock(made_fd, LOCK_EX | LOCK_NB) != 0) {
            warn(QString::fromLocal8Bit(std::strerror(errno)), folder);
            if (made_fd >= 0) {
                ::unlink(made.constData());
                ::close(made_fd);
            }
            return false;
        }
        const QByteArray named = QFile::encodeName(folder) + '/' + QByteArray::number(QCoreApplication::applicationPid()) +
                                 '-' + made.right(RandomPartLength) + ".record";
        if (::rename(made.constData(), named.constData()) != 0) {
            warn(QString::fromLocal8Bit(std::strerror(errno)), folder);
            ::unlink(made.constData());
            ::close(made_fd);
            return false;
        }
        fd = made_fd;
        path = QFile::decodeName(named);
        return true;
    }

    void warn(const QString& why, const QString& folder)
    {
        if (!warned)
            qCWarning(lcDoc) << "Temporary files: no record, what a killed save leaves stays:" << folder << why;
        warned = true;
    }

    // Listed before the file exists, so that a kill between the two leaves nothing unlisted.
    void add(const QString& file, qint64 madeNs)
    {
        QMutexLocker lock(&mutex);
        if (!open())
            return;
        listed.insert(file, madeNs);
        if (!writeAll(fd, "F " + QByteArray::number(madeNs) + ' ' + QFile::encodeName(file).toPercentEncoding() + '\n'))
            qCWarning(lcDoc) << "Temporary files: the record cannot be written:" << std::strerror(errno);
    }

    void remove(const QString& file)
    {
        QMutexLocker lock(&mutex);
        if (fd < 0 || listed.remove(file) == 0)
            return;
        // Nothing left to list: the record starts again empty rather than growing with every save.
        if (listed.isEmpty() && ::ftruncate(fd, 0) == 0)
            return;
        writeAll(fd, "G " + QFile::encodeName(file).toPercentEncoding() + '\n');
    }

    QString ownPath()
    {
        QMutexLocker lock(&mutex);
        return path;
    }
};

Q_GLOBAL_STATIC(Record, ownRecord)

enum class Removal { Removed, NotOurs, Stays };

// Removes file if it is a regular file of this user's, changed no earlier than sinceNs (0: any time).
Removal removeIfOurs(const QByteArray& file, qint64 sinceNs)
{
    struct stat st = {};
    if (::lstat(file.constData(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid())
        return Removal::NotOurs;
    const qint64 modifiedNs = qint64(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    if (sinceNs > 0 && modifiedNs < sinceNs - ClockSlackNs)
        return Removal::NotOurs;
    if (::unlink(file.constData()) != 0)
        return errno == ENOENT ? Removal::NotOurs : Removal::Stays;
    qCInfo(lcDoc) << "Removed what an interrupted save left:" << QFile::decodeName(file);
    return Removal::Removed;
}

// The temporary and what the engine wrote beside it since it was made; false when any of it stays.
bool removeLeftover(const QByteArray& temporary, qint64 madeNs, int& removed)
{
    QList<QByteArray> files{temporary};
    const int slash = temporary.lastIndexOf('/');
    const QByteArray folder = slash > 0 ? temporary.left(slash) : QByteArray("/");
    const QByteArray prefix = temporary.mid(slash + 1) + EngineInfix;
    if (DIR* dir = ::opendir(folder.constData())) {
        while (const dirent* entry = ::readdir(dir)) {
            const QByteArray name(entry->d_name);
            if (name.size() == prefix.size() + RandomPartLength && name.startsWith(prefix))
                files << folder + '/' + name;
        }
        ::closedir(dir);
    }
    bool gone = true;
    for (const QByteArray& file : qAsConst(files)) {
        // The temporary is listed just before it is made, and what the engine writes beside it comes
        // after it: an older file of that name is not ours.
        switch (removeIfOurs(file, madeNs)) {
        case Removal::Removed: ++removed; break;
        case Removal::Stays: gone = false; break;
        case Removal::NotOurs: break;
        }
    }
    return gone;
}

QByteArray readAll(int fd)
{
    QByteArray all;
    char buffer[8192];
    for (;;) {
        const ssize_t n = ::pread(fd, buffer, sizeof buffer, all.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return all;
        all.append(buffer, int(n));
    }
}

} // namespace

QString TemporaryFiles::recordFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + QStringLiteral("/temporaries");
}

QString TemporaryFiles::createBeside(const QString& target, int& why)
{
    static const char Letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        QByteArray part(RandomPartLength, 'X');
        for (char& c : part)
            c = Letters[QRandomGenerator::system()->bounded(int(sizeof Letters - 1))];
        const QByteArray name = QFile::encodeName(target) + ".wyn-" + part + ".tmp";
        const QString path = QFile::decodeName(name);
        // Read before the file exists: neither it nor what the engine writes beside it is older.
        const qint64 madeNs = nowNs();
        ownRecord()->add(path, madeNs);
        // What a new file gets here; an existing target's own bits are copied once it is written.
        const int fd = ::open(name.constData(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, newFileMode());
        if (fd >= 0) {
            ::close(fd);
            return path;
        }
        why = errno;
        ownRecord()->remove(path);
        if (why != EEXIST)
            return QString();
    }
    return QString();
}

void TemporaryFiles::released(const QString& path)
{
    ownRecord()->remove(path);
}

int TemporaryFiles::removeLeftByEndedInstances()
{
    const QDir folder(recordFolder());
    if (!folder.exists())
        return 0;
    const QString own = ownRecord()->ownPath();
    int removed = 0;
    const QFileInfoList entries = folder.entryInfoList({QStringLiteral("*.record"), QStringLiteral(".new-*")},
                                                       QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo& entry : entries) {
        const QString path = entry.absoluteFilePath();
        if (path == own)
            continue;
        const bool unnamed = entry.fileName().startsWith(QLatin1String(".new-"));
        if (unnamed && entry.lastModified().msecsTo(QDateTime::currentDateTime()) < UnnamedRecordAgeMs)
            continue;
        const QByteArray name = QFile::encodeName(path);
        const int fd = ::open(name.constData(), O_RDWR | O_CLOEXEC);
        if (fd < 0)
            continue;
        // Held: its instance runs.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            continue;
        }
        QHash<QByteArray, qint64> listed;
        for (const QByteArray& line : readAll(fd).split('\n')) {
            const QList<QByteArray> parts = line.split(' ');
            if (parts.size() == 3 && parts.at(0) == "F")
                listed.insert(QByteArray::fromPercentEncoding(parts.at(2)), parts.at(1).toLongLong());
            else if (parts.size() == 2 && parts.at(0) == "G")
                listed.remove(QByteArray::fromPercentEncoding(parts.at(1)));
        }
        bool gone = true;
        for (auto it = listed.cbegin(); it != listed.cend(); ++it)
            gone = removeLeftover(it.key(), it.value(), removed) && gone;
        // What could not be removed is tried again at the next start.
        if (gone)
            ::unlink(name.constData());
        ::close(fd);
    }
    return removed;
}
