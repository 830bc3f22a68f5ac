/*
 * Packs the program's drag and clipboard data into QMimeData and reads it back. An encoder streams
 * its fields into a byte array and stores that under the format's type; the decoder fetches the
 * bytes through payload() and reads the fields in the same order, so both sides must change
 * together. Drag info differs: it is added later to the mime data of a drag that already exists.
 * Stamps pass through as ready bytes, and decodeLocalFiles works on URLs instead of a payload.
 */
#include "shared/mimedataparser.h"

#include "shared/logging.h"

#include <QDataStream>
#include <QDirIterator>
#include <QDrag>
#include <QFileInfo>
#include <QMimeData>
#include <QTimer>
#include <QUrl>

#include <algorithm>

namespace MimeDataParser {

namespace {

// A null array stands for an absent format, which the decoders test with isNull() before they open
// a stream.
QByteArray payload(const QMimeData* data, int format)
{
    if (!hasFormat(data, format))
        return QByteArray();
    return data->data(mimeType(format));
}

QMimeData* newMimeData(int format, const QByteArray& bytes)
{
    // The object has no parent: the caller owns it until a QDrag or the clipboard takes it over.
    auto* data = new QMimeData;
    data->setData(mimeType(format), bytes);
    return data;
}

// Takes the next field only when the stream held all of it; a short payload leaves the rest empty.
template <class T>
bool readField(QDataStream& in, T& value)
{
    T read{};
    in >> read;
    // The status stays bad after the first failure, so further readField calls on the same stream
    // also return false and leave their targets at the defaults.
    if (in.status() != QDataStream::Ok)
        return false;
    value = read;
    return true;
}

bool hasSuffix(const QFileInfo& file, const QStringList& suffixes)
{
    // suffix() is the part after the last dot, without the dot: "scan.PDF" matches an entry "pdf",
    // but not ".pdf".
    return suffixes.contains(file.suffix(), Qt::CaseInsensitive);
}

} // namespace

QString mimeType(int format)
{
    // Values are compared whole, not bit by bit: Stamp and PagesList together are 24, which
    // matches no case and gives an empty string.
    switch (format) {
    case UriList: return QStringLiteral("text/uri-list");
    case DragHotspot: return QStringLiteral("wynpdfeditor/draghotspot");
    case Stamp: return QStringLiteral("wynpdfeditor/stamp");
    case PagesList: return QStringLiteral("wynpdfeditor/pageslist");
    case BookmarkItem: return QStringLiteral("wynpdfeditor/bookmarkitem");
    case ToolSelection: return QStringLiteral("wynpdfeditor/toolselection");
    default: return QString();
    }
}

QStringList mimeTypes(int formats)
{
    QStringList types;
    // The result follows this order, whatever the caller had in mind: 24 gives the stamp type and
    // then the pages list.
    for (const int format : {UriList, Stamp, PagesList, BookmarkItem, ToolSelection}) {
        if (formats & format)
            types << mimeType(format);
    }
    return types;
}

bool hasFormat(const QMimeData* data, int format)
{
    if (!data)
        return false;
    const QString type = mimeType(format);
    return !type.isEmpty() && data->hasFormat(type);
}

QByteArray dragInfoPayload(const DragInfo& info)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // decodeDragInfo reads these three fields in this order.
    out << info.hotSpot << info.pixmap << info.info;
    return bytes;
}

void encodeDragInfo(QObject* dragSource, const QVariant& info)
{
    if (!dragSource)
        return;
    // The source starts its drag right after this call, so the timer fires inside the drag's loop.
    QTimer::singleShot(0, dragSource, [dragSource, info] {
        // The timer is bound to dragSource, so it does not fire if the source is destroyed first
        // and the captured pointer stays valid here. A QDrag is a child of its source, which is
        // how it is found. Hot spot and pixmap are read at this point, so values set after
        // encodeDragInfo was called are included.
        const QList<QDrag*> drags = dragSource->findChildren<QDrag*>(QString(), Qt::FindDirectChildrenOnly);
        for (QDrag* drag : drags) {
            QMimeData* data = drag->mimeData();
            if (!data)
                continue;
            const DragInfo dragInfo{drag->hotSpot(), drag->pixmap(), info};
            data->setData(mimeType(DragHotspot), dragInfoPayload(dragInfo));
            qCDebug(lcDragNDrop) << "Store DragInfo. Hotspot:" << dragInfo.hotSpot
                                 << "Pixmap size:" << dragInfo.pixmap.size();
        }
    });
}

DragInfo decodeDragInfo(const QMimeData* data)
{
    DragInfo info;
    const QByteArray bytes = payload(data, DragHotspot);
    if (bytes.isNull())
        return info;
    QDataStream in(bytes);
    // The chain stops at the first field that fails: a payload cut off inside the pixmap still
    // yields the hot spot, with pixmap and info left empty.
    readField(in, info.hotSpot) && readField(in, info.pixmap) && readField(in, info.info);
    return info;
}

QMimeData* encodePagesList(const PagesListMimeInfo& info)
{
    // Sorts a copy, so the caller's list keeps its order: 5, 1, 3 is stored as 1, 3, 5.
    QList<unsigned> pages = info.pages;
    std::sort(pages.begin(), pages.end());
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // Qt 5 writes a list as a 32-bit count followed by its elements. decodePagesList reads that
    // form by hand and depends on it.
    out << info.docUuid << pages << info.isCut;
    return newMimeData(PagesList, bytes);
}

PagesListMimeInfo decodePagesList(const QMimeData* data)
{
    PagesListMimeInfo info;
    const QByteArray bytes = payload(data, PagesList);
    if (bytes.isNull())
        return info;
    QDataStream in(bytes);
    if (!readField(in, info.docUuid))
        return info;
    // A short list keeps the entries present (Qt's own reader would drop them all).
    quint32 count = 0;
    in >> count;
    // The count comes from the payload and is not used to reserve memory; the stream status ends
    // the loop. A count of 1000 followed by two pages gives two pages.
    for (quint32 i = 0; i < count && in.status() == QDataStream::Ok; ++i) {
        quint32 page = 0;
        in >> page;
        if (in.status() == QDataStream::Ok)
            info.pages << page;
    }
    // The flag lies behind the list, so after a short list it keeps its default of false.
    if (in.status() == QDataStream::Ok)
        readField(in, info.isCut);
    return info;
}

QMimeData* encodeBookmarkItem(const QString& identifier)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << identifier;
    return newMimeData(BookmarkItem, bytes);
}

QString decodeBookmarkItem(const QMimeData* data)
{
    const QByteArray bytes = payload(data, BookmarkItem);
    if (bytes.isNull())
        return QString();
    QDataStream in(bytes);
    QString identifier;
    // A short payload gives the same empty identifier as a missing format, so the caller cannot
    // tell the two apart.
    readField(in, identifier);
    return identifier;
}

QMimeData* encodeStampPayload(const QByteArray& streamedStamp)
{
    // The bytes are stored as they are, with no length or header added, so decodeStampPayload
    // returns exactly what was passed in.
    return newMimeData(Stamp, streamedStamp);
}

QByteArray decodeStampPayload(const QMimeData* data)
{
    return payload(data, Stamp);
}

QStringList decodeLocalFiles(const QMimeData* data, const QStringList& suffixes, int walkLimit)
{
    QStringList files;
    if (!data || !data->hasUrls())
        return files;
    // One count for all dropped folders together; files dropped directly do not add to it.
    int visited = 0;
    const QList<QUrl> urls = data->urls();
    for (const QUrl& url : urls) {
        // Empty for URLs that are not local files, such as web addresses, which are then skipped.
        const QString path = url.toLocalFile();
        if (path.isEmpty())
            continue;
        const QFileInfo info(path);
        if (info.isFile()) {
            if (hasSuffix(info, suffixes))
                files << path;
            continue;
        }
        if (!info.isDir())
            continue;
        // Symbolic links to folders are not followed, so a loop cannot keep the walk going.
        QDirIterator it(path, QDir::Files | QDir::AllDirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            // Tested only while another entry waits, so folders with exactly walkLimit entries
            // finish without the warning. Subfolders and files with other suffixes count as well.
            // Stopping here also skips the remaining URLs, but what was found so far is returned.
            if (visited >= walkLimit) {
                qCWarning(lcDragNDrop) << "Dropped folders hold more than" << walkLimit << "entries; the rest is skipped";
                return files;
            }
            ++visited;
            const QString entry = it.next();
            const QFileInfo entryInfo = it.fileInfo();
            if (entryInfo.isFile() && hasSuffix(entryInfo, suffixes))
                files << entry;
        }
    }
    return files;
}

} // namespace MimeDataParser
