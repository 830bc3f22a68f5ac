#pragma once
// One rubber stamp the user can put on a page: a text stamp (a rounded box with a text and, when
// asked, the current date and time, in two colours) or an image stamp (a picture imported into the
// stamp image cache). The gallery, the create-stamp dialog, drag and drop and the stamp tool pass
// these values around. GUI thread only.

#include <QColor>
#include <QFont>
#include <QMetaType>
#include <QPixmap>
#include <QRect>
#include <QSize>
#include <QString>

class QDataStream;
class QDebug;
class QMimeData;
class QPainter;
class QSizeF;

namespace SX {
namespace Content {
struct IRichContent;
}
} // namespace SX

class Stamp {
public:
    Stamp() = default;

    bool standard = false;    // a built-in stamp: its text is a translation source text
    QString text;             // untranslated for a standard stamp
    QColor backgroundColor;   // box fill of a text stamp
    QColor foregroundColor;   // border and text of a text stamp
    bool addDate = false;
    bool addTime = false;
    QString imageName;        // file name inside the cache folder; empty for a text stamp
    QPixmap pixmap;           // the picture of an image stamp

    bool isTextStamp() const { return imageName.isEmpty(); }
    bool hasImage() const { return !imageName.isEmpty(); }
    // A text stamp needs a text and both colours; an image stamp a picture and a name that stays
    // inside the cache folder (stamps arrive by drag and drop from any application).
    bool isValid() const;

    double scale() const { return m_scale; }
    void setScale(double scale) { m_scale = scale; }

    // Device-independent pixels at the current scale; -1 x -1 (times the scale) when invalid.
    QSize size() const;
    QString displayText() const;
    QString dateTimeText() const;

    void paint(QPainter* painter, const QSize& size) const;
    QPixmap toPixmap(const QSize& size, double devicePixelRatio, double opacity) const;
    // A text stamp as engine objects, the look of paint(): a rounded box inset by margin into a
    // canvas of that size (engine units are pixels, y down) with its texts fitted inside. Engine
    // failures throw: call it inside an engine guard.
    void buildContent(SX::Content::IRichContent* content, const QSizeF& canvas, double margin) const;

    // With the trailing separator.
    static QString customStampsFolder();
    // True for a bare file name (no separators, no "." or ".." and nothing that would leave the folder).
    static bool isCacheName(const QString& name);
    // The cache file of that name, or empty when the name could reach outside the folder.
    static QString cachePath(const QString& name);
    // Null for a name outside the cache, a missing or an unreadable file.
    static QPixmap loadImageFromCache(const QString& name);
    // JPEG files are copied unchanged, anything else is written as PNG; the cache name, or empty
    // when nothing was imported.
    static QString saveImageToCache(const QString& sourcePath);

    static QFont baseFont();
    // The base font fitted into rect, cached for the run by font, rectangle size, text and wrap.
    static QFont fittedFont(const QRect& rect, const QString& text, bool wordWrap);

private:
    double m_scale = 1.0;
};

Q_DECLARE_METATYPE(Stamp)

// Every field but the scale; a stamp read keeps its own scale, and one whose read fails stays as it was.
QDataStream& operator<<(QDataStream& stream, const Stamp& stamp);
QDataStream& operator>>(QDataStream& stream, Stamp& stamp);
QDebug operator<<(QDebug debug, const Stamp& stamp);

namespace MimeDataParser {

// The stamp format with the stamp's stream form.
// (The record is spelt ::Stamp here: the namespace has a format of that name.)
QMimeData* encodeStamp(const ::Stamp& stamp);
// A default stamp when the format is missing or its payload does not read.
::Stamp decodeStamp(const QMimeData* data);

} // namespace MimeDataParser
