#pragma once
// The one place that knows the program's clipboard and drag-and-drop types and the byte layout of
// each payload. Payloads are QDataStream forms (default version, big-endian); decoders answer a
// missing format or a short payload with empty values and never fail. GUI thread only.

#include <QList>
#include <QMetaType>
#include <QPixmap>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QVariant>

class QMimeData;
class QObject;

// The pages of one document in a pages-list payload.
struct PagesListMimeInfo {
    QString docUuid;
    QList<unsigned> pages; // ascending once encoded
    bool isCut = false;
};
Q_DECLARE_METATYPE(PagesListMimeInfo)

namespace MimeDataParser {

enum Format : int {
    UriList = 2,
    DragHotspot = 4,
    Stamp = 8,
    PagesList = 16,
    BookmarkItem = 32,
    ToolSelection = 64,
};
Q_DECLARE_FLAGS(Formats, Format)

struct DragInfo {
    QPoint hotSpot;
    QPixmap pixmap;
    QVariant info;
};

// Empty for anything but a single flag of the table.
QString mimeType(int format);
// uri-list, stamp, pageslist, bookmarkitem, toolselection; the drag hot spot only rides along.
QStringList mimeTypes(int formats);
bool hasFormat(const QMimeData* data, int format);

// Adds the drag hot spot, pixmap and info to every QDrag child of the source once its drag runs.
void encodeDragInfo(QObject* dragSource, const QVariant& info);
DragInfo decodeDragInfo(const QMimeData* data);
// The payload itself, for the drag source's timer and for tests.
QByteArray dragInfoPayload(const DragInfo& info);

QMimeData* encodePagesList(const PagesListMimeInfo& info);
PagesListMimeInfo decodePagesList(const QMimeData* data);

QMimeData* encodeBookmarkItem(const QString& identifier);
QString decodeBookmarkItem(const QMimeData* data);

// The stamp format carries what the stamp record's stream writer wrote; the record itself reads
// and writes those bytes.
QMimeData* encodeStampPayload(const QByteArray& streamedStamp);
QByteArray decodeStampPayload(const QMimeData* data);

// Entries a folder walk of decodeLocalFiles visits at most, so that a dropped home folder cannot
// hold the GUI thread.
constexpr int DefaultWalkLimit = 4096;
// The local files among the URLs whose suffix (any letter case) is in the list; a folder gives
// its matching files, searched through subfolders, visiting at most walkLimit entries in all.
QStringList decodeLocalFiles(const QMimeData* data, const QStringList& suffixes, int walkLimit = DefaultWalkLimit);

} // namespace MimeDataParser

Q_DECLARE_OPERATORS_FOR_FLAGS(MimeDataParser::Formats)
