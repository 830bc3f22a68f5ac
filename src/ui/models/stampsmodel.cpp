/*
 * Keeps the stamps in one row order, loads them from the stamps file, saves them back and hands
 * them to views and drags. The constructor reads the file at once; when it is missing or its
 * header does not fit, the built-in table fills the rows, and a flag marks an existing file that
 * must be copied before it is replaced. Edits change the rows and tell the views; a later
 * writeToFile() stores the rows and then clears the image cache of files without a stamp. The
 * proxy at the end splits the rows by their standard flag.
 */
#include "ui/models/stampsmodel.h"

#include "shared/fileutils.h"
#include "shared/logging.h"
#include "shared/mimedataparser.h"
#include "ui/widgets/stampstyleselector.h"

#include <QDataStream>
#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QMimeData>
#include <QSaveFile>

#include <memory>
#include <vector>

namespace {

constexpr quint32 FileMagic = 0xABCABCAB;
constexpr qint32 FileVersion = 1;

// Translated where they are shown, in the context "MainWindow_StampsTool"; the style is an index
// into the stamp styles.
struct StandardStamp {
    const char* text;
    int style;
};
// The macro marks a text for translation and leaves it as it is, so the rows and the stamps file
// hold the English source text whatever the language. The number goes straight to styles.at() in
// createStandardStamps(), so it must be below the count of stamp styles.
const StandardStamp StandardStamps[] = {
    {QT_TRANSLATE_NOOP("MainWindow_StampsTool", "Accepted"), 2},
    {QT_TRANSLATE_NOOP("MainWindow_StampsTool", "Disclaim"), 0},
    {QT_TRANSLATE_NOOP("MainWindow_StampsTool", "Withdraw"), 4},
    {QT_TRANSLATE_NOOP("MainWindow_StampsTool", "Finished"), 2},
    {QT_TRANSLATE_NOOP("MainWindow_StampsTool", "Completed"), 2},
    {QT_TRANSLATE_NOOP("MainWindow_StampsTool", "Private"), 4},
    {QT_TRANSLATE_NOOP("MainWindow_StampsTool", "Common"), 4},
    {QT_TRANSLATE_NOOP("MainWindow_StampsTool", "For Comments"), 4},
    {QT_TRANSLATE_NOOP("MainWindow_StampsTool", "Forbidden"), 0},
};

// The order here is the file format and must match readRecord() field by field; a change needs a
// new FileVersion, or files already written would be read with shifted fields. The pixmap is not
// stored, just the name of its cached image, from which readFromFile() loads it again.
void writeRecord(QDataStream& stream, const Stamp& stamp)
{
    stream << stamp.standard << stamp.text << stamp.backgroundColor << stamp.foregroundColor << stamp.addDate
           << stamp.addTime << stamp.imageName;
}

void readRecord(QDataStream& stream, Stamp& stamp)
{
    stream >> stamp.standard >> stamp.text >> stamp.backgroundColor >> stamp.foregroundColor >> stamp.addDate >>
        stamp.addTime >> stamp.imageName;
}

} // namespace

class StampsModel::Private {
public:
    explicit Private(StampsModel* q, const QString& filePath)
        : q(q)
        , filePath(filePath)
    {
    }

    void createStandardStamps(bool write);
    // The comparison with q turns away indexes of a StampsProxyModel. With two custom stamps on
    // top, row 0 of a proxy showing the standard stamps is row 2 here, so a caller maps a proxy
    // index to the source before setStamp() or removeStamp().
    bool isRow(const QModelIndex& index) const
    {
        return index.isValid() && index.model() == q && index.row() >= 0 && index.row() < int(stamps.size());
    }
    QModelIndex insertFirst(const Stamp& stamp);
    // Keeps a file whose header did not read before it is replaced.
    bool keepUnreadableFile();
    // After a write: the images of the cache folder no stamp of the file names go.
    void removeUnnamedImages() const;

    StampsModel* q;
    const QString filePath;
    std::vector<std::unique_ptr<Stamp>> stamps;
    // The file on disk is not ours to replace without a copy: its header did not read.
    bool fileUnreadable = false;
};

// The model reset makes views drop their old indexes along with the old rows. readFromFile()
// passes true for write when the file is missing; for one that exists it passes false, which
// leaves that file in place.
void StampsModel::Private::createStandardStamps(bool write)
{
    qCWarning(lcDocStamps) << "Create standard stamps";
    const QVector<StampStyleSelector::StyleColors> styles = StampStyleSelector::styles();
    q->beginResetModel();
    stamps.clear();
    for (const StandardStamp& standard : StandardStamps) {
        auto stamp = std::make_unique<Stamp>();
        stamp->standard = true;
        stamp->text = QString::fromLatin1(standard.text);
        stamp->backgroundColor = styles.at(standard.style).background;
        stamp->foregroundColor = styles.at(standard.style).foreground;
        stamps.push_back(std::move(stamp));
    }
    q->endResetModel();
    if (write)
        q->writeToFile();
}

// The list must change between beginInsertRows() and endInsertRows(), or views and proxies lose
// track of the rows. The copy is set to scale 1.0, so a scale the passed stamp had does not carry
// over and the caller's stamp stays unchanged. Older rows move down by one.
QModelIndex StampsModel::Private::insertFirst(const Stamp& stamp)
{
    q->beginInsertRows(QModelIndex(), 0, 0);
    auto copy = std::make_unique<Stamp>(stamp);
    copy->setScale(1.0);
    stamps.insert(stamps.begin(), std::move(copy));
    q->endInsertRows();
    qCDebug(lcDocStamps) << "Stamp was added sucessfully" << stamp;
    return q->index(0);
}

// Must run after a successful commit: deleting earlier would leave the previous file naming lost
// images if the write then failed. With rows naming images a and b and a folder holding a, b and
// c, c is deleted. Keep no other files in that folder, since they would go too, hidden ones
// included.
void StampsModel::Private::removeUnnamedImages() const
{
    // A file kept aside because it did not read may name images of its own.
    if (QFileInfo::exists(filePath + QStringLiteral(".bak")))
        return;
    QSet<QString> named;
    for (const auto& stamp : stamps)
        if (stamp->hasImage())
            named.insert(stamp->imageName);
    const QDir folder(Stamp::customStampsFolder());
    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (named.contains(name))
            continue;
        if (QFile::remove(folder.filePath(name)))
            qCInfo(lcDocStamps) << "Removed stamp image no stamp names:" << name;
        else
            qCWarning(lcDocStamps) << "Cant remove stamp image no stamp names:" << name;
    }
}

// Answers whether writeToFile() may go on. Once a copy is made the flag is cleared, so later
// writes do not copy again; after a failed copy it stays set and the next write tries once more.
bool StampsModel::Private::keepUnreadableFile()
{
    if (!fileUnreadable)
        return true;
    // The file has gone since it was read, so there is nothing to copy and the write may create it
    // afresh.
    if (!QFileInfo::exists(filePath)) {
        fileUnreadable = false;
        return true;
    }
    const QString kept = filePath + QStringLiteral(".bak");
    // QFile::copy() does not overwrite, so an earlier copy has to go first.
    QFile::remove(kept);
    if (!QFile::copy(filePath, kept)) {
        qCWarning(lcDocStamps) << "Cant keep the unreadable stamps file as" << kept << "- it is not replaced";
        return false;
    }
    qCWarning(lcDocStamps) << "The unreadable stamps file was kept as" << kept;
    fileUnreadable = false;
    return true;
}

StampsModel::StampsModel(const QString& filePath, QObject* parent)
    : QAbstractListModel(parent)
    , d(new Private(this, filePath))
{
    setObjectName(QStringLiteral("StampsModel"));
    qCDebug(lcDocStamps) << "Instance created:" << this;
    readFromFile();
}

// Saves nothing: edits not written by then are lost. The body stands here because unique_ptr needs
// the complete Private to delete it.
StampsModel::~StampsModel()
{
    qCDebug(lcDocStamps) << "Instance destroyed:" << this;
}

QString StampsModel::filePath() const
{
    return d->filePath;
}

void StampsModel::readFromFile()
{
    QFile file(d->filePath);
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcDocStamps) << "Cant open" << d->filePath << "for reading. Try to create standard stamps.";
        // Only a missing file is made afresh; one that exists but cannot be read stays as it is.
        d->fileUnreadable = file.exists();
        d->createStandardStamps(!d->fileUnreadable);
        return;
    }
    QDataStream stream(&file);
    // A file shorter than four bytes leaves 0 here, which differs from FileMagic, so an empty file
    // is handled like one of another format.
    quint32 magic = 0;
    stream >> magic;
    if (magic != FileMagic) {
        qCWarning(lcDocStamps) << "Cant open" << d->filePath << "Invalid magic. Try to create standard stamps.";
        d->fileUnreadable = true;
        d->createStandardStamps(false);
        return;
    }
    quint32 version = 0;
    stream >> version;
    if (version != quint32(FileVersion)) {
        qCWarning(lcDocStamps) << "Cant open" << d->filePath << "Invalid version. Try to create standard stamps.";
        d->fileUnreadable = true;
        d->createStandardStamps(false);
        return;
    }

    // This read may follow a failed one; with the old flag left set, the next write would copy a
    // good file aside as unreadable.
    d->fileUnreadable = false;
    beginResetModel();
    d->stamps.clear();
    // A header without records gives an empty list; the standard stamps do not come back then. A
    // skipped record does not end the loop, since the stream already stands behind it: of three
    // records where the second one's image is missing, the first and third become rows 0 and 1.
    while (!stream.atEnd()) {
        auto stamp = std::make_unique<Stamp>();
        readRecord(stream, *stamp);
        if (stream.status() != QDataStream::Ok) {
            // Nothing after a cut or damaged record can be trusted.
            qCWarning(lcDocStamps) << "Stamp record cut short or damaged, ignore the rest of the file.";
            break;
        }
        if (stamp->hasImage()) {
            stamp->pixmap = Stamp::loadImageFromCache(stamp->imageName);
            if (stamp->pixmap.isNull()) {
                qCWarning(lcDocStamps) << "Cant load saved image for stamp, ignore.";
                continue;
            }
        }
        if (!stamp->isValid()) {
            qCWarning(lcDocStamps) << "Invalid stamp record, ignore:" << *stamp;
            continue;
        }
        qCDebug(lcDocStamps) << "Stamp loaded." << *stamp;
        d->stamps.push_back(std::move(stamp));
    }
    endResetModel();
}

// The order matters: an unreadable file is copied aside first, the new one is committed next, and
// images are cleared last. On a return before commit() QSaveFile drops its temporary file, which
// is how the previous file survives. Records follow the row order, so reading gives the same order
// back.
bool StampsModel::writeToFile()
{
    if (!d->keepUnreadableFile())
        return false;
    ensureDirExists(QFileInfo(d->filePath).absolutePath());
    QSaveFile file(d->filePath);
    if (!file.open(QIODevice::WriteOnly)) {
        qCWarning(lcDocStamps) << "Cant open" << d->filePath << "for writing:" << file.errorString();
        return false;
    }
    QDataStream stream(&file);
    stream << FileMagic << FileVersion;
    for (const auto& stamp : d->stamps)
        writeRecord(stream, *stamp);
    // commit() alone misses a failure of the final flush of the buffered data.
    if (stream.status() != QDataStream::Ok || !file.flush() || !file.commit()) {
        qCWarning(lcDocStamps) << "Cant write" << d->filePath << "- the previous file is kept:" << file.errorString();
        return false;
    }
    d->removeUnnamedImages();
    return true;
}

QModelIndex StampsModel::addStamp(const Stamp& stamp)
{
    if (!stamp.isValid())
        return QModelIndex();
    return d->insertFirst(stamp);
}

// The stamp refers to its image by the name saveImageToCache() answers, not by imageFilePath.
// Loading the image back from the cache before a row is made shows that a later readFromFile() can
// find it under that name.
QModelIndex StampsModel::addStamp(const QString& imageFilePath)
{
    const QString name = Stamp::saveImageToCache(imageFilePath);
    if (name.isEmpty()) {
        qCWarning(lcDocStamps) << "Add stamp failed. Can't import image:" << imageFilePath;
        return QModelIndex();
    }
    Stamp stamp;
    stamp.imageName = name;
    stamp.pixmap = Stamp::loadImageFromCache(name);
    if (stamp.pixmap.isNull()) {
        qCWarning(lcDocStamps) << "Add stamp failed. Can't load imported image id:" << name;
        return QModelIndex();
    }
    return d->insertFirst(stamp);
}

// Replaces the whole stamp, standard flag included. Unlike addStamp() it does not test isValid(),
// so the caller must pass a valid one: readFromFile() skips invalid records.
bool StampsModel::setStamp(const QModelIndex& index, const Stamp& stamp)
{
    if (!d->isRow(index))
        return false;
    *d->stamps.at(size_t(index.row())) = stamp;
    emit dataChanged(index, index);
    return true;
}

// The image file is not touched here; clearing it is left to removeUnnamedImages() after a later
// write.
bool StampsModel::removeStamp(const QModelIndex& index)
{
    if (!d->isRow(index))
        return false;
    const int row = index.row();
    beginRemoveRows(QModelIndex(), row, row);
    d->stamps.erase(d->stamps.begin() + row);
    endRemoveRows();
    return true;
}

// The stamps do not change; views just ask for them again. Without the check for an empty list,
// the last index would be index(-1), which is invalid.
void StampsModel::refreshAll()
{
    if (d->stamps.empty())
        return;
    emit dataChanged(index(0), index(int(d->stamps.size()) - 1), {});
}

int StampsModel::rowCount(const QModelIndex&) const
{
    return int(d->stamps.size());
}

// StampRole answers a copy, so changing it leaves the row alone until setStamp() puts the change
// in. The display role answers nothing, so a view needs a delegate that paints from StampRole.
QVariant StampsModel::data(const QModelIndex& index, int role) const
{
    if (!d->isRow(index))
        return QVariant();
    const Stamp& stamp = *d->stamps.at(size_t(index.row()));
    switch (role) {
    case StampRole: return QVariant::fromValue(stamp);
    case IsStandardRole: return stamp.standard;
    default: return QVariant();
    }
}

// The invalid index stands for the free area of a view: drops are accepted there, while a stamp
// can be dragged but is no drop target.
Qt::ItemFlags StampsModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    return QAbstractListModel::flags(index) | Qt::ItemIsDragEnabled;
}

QStringList StampsModel::mimeTypes() const
{
    return MimeDataParser::mimeTypes(MimeDataParser::Stamp);
}

// A null answer keeps the view from starting a drag, as with two selected stamps. Otherwise the
// caller owns the returned object.
QMimeData* StampsModel::mimeData(const QModelIndexList& indexes) const
{
    if (indexes.size() != 1 || !d->isRow(indexes.first()))
        return nullptr;
    return MimeDataParser::encodeStamp(indexes.first().data(StampRole).value<Stamp>());
}

Qt::DropActions StampsModel::supportedDragActions() const
{
    return Qt::CopyAction;
}

StampsProxyModel::StampsProxyModel(QObject* parent)
    : QSortFilterProxyModel(parent)
{
}

void StampsProxyModel::setShowCustom(bool showCustom)
{
    if (m_showCustom == showCustom)
        return;
    m_showCustom = showCustom;
    invalidateFilter();
}

// A valid row passes under exactly one of the two settings, so two proxies with opposite settings
// split one StampsModel without overlap.
bool StampsProxyModel::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const
{
    const QModelIndex index = sourceModel() ? sourceModel()->index(sourceRow, 0, sourceParent) : QModelIndex();
    if (!index.isValid())
        return false;
    const bool standard = index.data(StampsModel::IsStandardRole).toBool();
    return m_showCustom ? !standard : standard;
}
