/*
 * Checks and changes paths on disk, and also formats byte counts and validates model indexes. The
 * functions share no state and stand alone; only the folder removal calls itself, once for each
 * real subfolder. The path functions look at the disk afresh on each call, and uniqueFilePath
 * merely picks a name without creating anything.
 */
#include "fileutils.h"

#include <QAbstractItemModel>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

bool ensureDirExists(const QString& path)
{
    if (path.isEmpty())
        return false;
    QDir dir(path);
    if (!dir.exists())
        dir.mkpath(QStringLiteral("."));
    // Asking the disk instead of using mkpath's result also gives false when a plain file occupies
    // the path.
    return QFileInfo(path).isDir();
}

bool isSameFile(const QString& a, const QString& b)
{
    if (a.isEmpty() || b.isEmpty())
        return false;
    struct stat sa = {};
    struct stat sb = {};
    // Inode numbers are unique only within one file system, so the device must match too. stat()
    // follows symbolic links.
    if (::stat(QFile::encodeName(a).constData(), &sa) == 0 && ::stat(QFile::encodeName(b).constData(), &sb) == 0)
        return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    return QFileInfo(a).absoluteFilePath() == QFileInfo(b).absoluteFilePath();
}

bool removeDirRecursively(const QString& path)
{
    const QFileInfo info(path);
    // A link is only a name here: what it points to belongs to someone else.
    if (info.isSymLink())
        return QFile::remove(path);
    // Must come after the link test: exists() follows links, so a dangling link would pass for
    // already removed.
    if (!info.exists())
        return true;
    if (!info.isDir())
        return false;
    QDir dir(path);
    // Hidden and System entries are listed too, because a single one left behind would keep the
    // folder from being removed.
    const QFileInfoList entries = dir.entryInfoList(
        QDir::Files | QDir::AllDirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::DirsFirst);
    for (const QFileInfo& entry : entries) {
        if (entry.isDir() && !entry.isSymLink())
            removeDirRecursively(entry.absoluteFilePath());
        else
            QFile::remove(entry.absoluteFilePath());
    }
    // rmdir takes only an empty folder, so anything that could not be deleted below shows up here
    // as false.
    return dir.rmdir(dir.absolutePath());
}

QString uniqueFilePath(const QString& folder, const QString& fileName)
{
    QString path = folder + QLatin1Char('/') + fileName;
    const QFileInfo name(fileName);
    const QString base = name.completeBaseName();
    const QString suffix = name.suffix();
    // With "a.tar.gz" taken, the next try is "a.tar (1).gz". The link test catches dangling links,
    // which exists() reports as absent.
    for (int counter = 1; QFileInfo::exists(path) || QFileInfo(path).isSymLink(); ++counter) {
        // Built by joining, not by arg(): a '%' in the folder or the name stays as it is. A name without
        // a suffix gets no trailing dot.
        path = folder + QLatin1Char('/') + base + QStringLiteral(" (") + QString::number(counter) + QLatin1Char(')');
        if (!suffix.isEmpty())
            path += QLatin1Char('.') + suffix;
    }
    return path;
}

QString formatFileSize(quint64 bytes)
{
    static const char* const units[] = {QT_TRANSLATE_NOOP("Application", "B"), QT_TRANSLATE_NOOP("Application", "KB"),
                                        QT_TRANSLATE_NOOP("Application", "MB"), QT_TRANSLATE_NOOP("Application", "GB"),
                                        QT_TRANSLATE_NOOP("Application", "TB")};
    double value = double(bytes);
    int unit = 0;
    // 1536 becomes 1.5 with unit 1, "1.5KB". The limit of 4 is the index of the last unit, so
    // larger values stay in TB.
    while (value >= 1024.0 && unit < 4) {
        value /= 1024.0;
        ++unit;
    }
    return QString::number(value, 'f', 1) + QCoreApplication::translate("Application", units[unit]);
}

bool isValidModelIndex(const QAbstractItemModel* model, const QModelIndex& index)
{
    // The order matters: a valid index has a non-null model, so a null model fails the comparison
    // before rowCount is called on it.
    return index.isValid() && index.model() == model && index.row() < model->rowCount(index.parent());
}
