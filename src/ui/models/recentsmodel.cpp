/*
 * Keeps a list of existing files, the latest first, in memory, on disk and under a file watcher.
 * The constructor loads it; addFile puts a file on top, trims the tail and saves on request;
 * onFileChanged drops a vanished file and tries addFile again after a delay. Code that adds
 * entries to d->files or removes them does the same to the watcher, between the begin and end
 * calls that views rely on.
 */
#include "ui/models/recentsmodel.h"

#include <QDataStream>
#include <QFile>
#include <QFileSystemWatcher>
#include <QSaveFile>
#include <QTimer>

namespace {

// A replaced file (written under another name, then renamed over) is back by then.
constexpr int ReturnCheckDelayMs = 1000;

// Resolves a relative path now, so a later change of the current directory cannot alter the entry.
// The object is new at each call and carries no file state cached earlier.
QFileInfo absoluteInfo(const QString& path)
{
    return QFileInfo(QFileInfo(path).absoluteFilePath());
}

} // namespace

class RecentsModel::Private {
public:
    explicit Private(RecentsModel* owner)
        : owner(owner)
    {
    }

    RecentsModel* owner;
    QFileSystemWatcher watcher;
    QList<QFileInfo> files;
    QString filePath;
    int maxCount = 0;
};

RecentsModel::RecentsModel(const QString& filePath, int maxCount, QObject* parent)
    : QAbstractListModel(parent)
    , d(new Private(this))
{
    setObjectName(QStringLiteral("RecentsModel"));
    d->filePath = filePath;
    d->maxCount = qMax(0, maxCount);
    readFromFile();
    connect(&d->watcher, &QFileSystemWatcher::fileChanged, this, &RecentsModel::onFileChanged);
}

RecentsModel::~RecentsModel() = default;

int RecentsModel::rowCount(const QModelIndex&) const
{
    return d->files.size();
}

QVariant RecentsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= d->files.size())
        return QVariant();
    const QFileInfo& file = d->files.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return file.fileName() + separator() + file.absolutePath();
    case Qt::DecorationRole:
        return QStringLiteral(":/svg/pdf-file-28.svg");
    case Qt::UserRole:
        return file.absoluteFilePath();
    default:
        return QVariant();
    }
}

void RecentsModel::addFile(const QString& path, bool save)
{
    const QFileInfo file = absoluteInfo(path);
    if (path.isEmpty() || !file.isFile())
        return;
    const int row = rowOf(file);
    // Already on top: nothing is written, even with save set.
    if (row == 0)
        return;
    if (row < 0) {
        beginInsertRows(QModelIndex(), 0, 0);
        d->watcher.addPath(file.absoluteFilePath());
        d->files.prepend(file);
        endInsertRows();
        // Trimming is a second, separate notice: with a limit of 10 and 10 rows there are 11 for a
        // moment, then row 10 goes. With a limit of 0 the new file itself goes.
        trimToMaxCount();
    } else {
        watch(file);
        beginMoveRows(QModelIndex(), row, row, QModelIndex(), 0);
        d->files.move(row, 0);
        endMoveRows();
    }
    if (save)
        writeToFile();
}

QList<QFileInfo> RecentsModel::files() const
{
    return d->files;
}

QChar RecentsModel::separator()
{
    return QLatin1Char('|');
}

QModelIndex RecentsModel::indexOfFile(const QString& path) const
{
    const QFileInfo file = absoluteInfo(path);
    if (path.isEmpty() || !file.isFile())
        return QModelIndex();
    const int row = rowOf(file);
    return row < 0 ? QModelIndex() : index(row);
}

void RecentsModel::clear(bool save)
{
    beginResetModel();
    const QStringList watched = d->watcher.files();
    // QFileSystemWatcher warns when it is given an empty list.
    if (!watched.isEmpty())
        d->watcher.removePaths(watched);
    d->files.clear();
    endResetModel();
    if (save)
        writeToFile();
}

void RecentsModel::onFileChanged(const QString& path)
{
    const QFileInfo file = absoluteInfo(path);
    if (file.exists()) {
        // Replaced by a rename (a save): the watch went with the old file, the new one needs its own.
        // The row's file is another one now: views hear of it.
        const int row = rowOf(file);
        if (row >= 0) {
            watch(file);
            emit dataChanged(index(row), index(row));
        }
        return;
    }
    const int row = rowOf(file);
    if (row >= 0) {
        beginRemoveRows(QModelIndex(), row, row);
        d->watcher.removePath(file.absoluteFilePath());
        d->files.removeAt(row);
        endRemoveRows();
    }
    // A file that is back by then enters as a new row on top and is saved; otherwise addFile stops
    // at its isFile check. The removal itself is not written to disk, but readFromFile skips
    // missing files. With this as context, the timer cannot fire after the model is gone.
    QTimer::singleShot(ReturnCheckDelayMs, this, [this, path] { addFile(path, true); });
}

void RecentsModel::readFromFile()
{
    QFile in(d->filePath);
    if (!in.open(QIODevice::ReadOnly))
        return;
    // With true, an empty list would be written over the one about to be read.
    clear(false);
    beginResetModel();
    QDataStream stream(&in);
    // Only accepted entries count: with a limit of 3, the entries A, a missing file, A, B, C, D
    // give A, B, C.
    while (!stream.atEnd() && d->files.size() < d->maxCount) {
        QString path;
        stream >> path;
        // A cut or corrupt entry ends the list: what follows it cannot be trusted.
        if (stream.status() != QDataStream::Ok)
            break;
        const QFileInfo file = absoluteInfo(path);
        if (path.isEmpty() || !file.isFile() || rowOf(file) >= 0)
            continue;
        d->watcher.addPath(file.absoluteFilePath());
        d->files.append(file);
    }
    endResetModel();
}

void RecentsModel::writeToFile() const
{
    // Through a temporary file, so that a failed write keeps the previous list.
    QSaveFile out(d->filePath);
    if (!out.open(QIODevice::WriteOnly))
        return;
    // Bare strings without a count: readFromFile reads until the end, so both methods have to
    // change together.
    QDataStream stream(&out);
    for (const QFileInfo& file : qAsConst(d->files))
        stream << file.absoluteFilePath();
    if (stream.status() == QDataStream::Ok)
        out.commit();
    else
        out.cancelWriting();
}

void RecentsModel::trimToMaxCount()
{
    if (d->files.size() <= d->maxCount)
        return;
    beginRemoveRows(QModelIndex(), d->maxCount, d->files.size() - 1);
    while (d->files.size() > d->maxCount)
        d->watcher.removePath(d->files.takeLast().absoluteFilePath());
    endRemoveRows();
}

// The watcher may have dropped the path when the file was replaced or may still hold it, so its
// own list decides.
void RecentsModel::watch(const QFileInfo& file)
{
    const QString path = file.absoluteFilePath();
    if (!d->watcher.files().contains(path))
        d->watcher.addPath(path);
}

int RecentsModel::rowOf(const QFileInfo& file) const
{
    // QFileInfo compares the files meant and not just the path texts, so two spellings of one file
    // can share a row. Gives -1 when there is none.
    return d->files.indexOf(file);
}
