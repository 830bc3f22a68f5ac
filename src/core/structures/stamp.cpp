/*
 * Draws stamps, which are either a picture or a text in a rounded frame with an optional date and
 * time. paint() serves the screen and toPixmap(), while buildContent() makes the text kind out of
 * engine objects; both take their words and frame metrics from the same sources, so a change to
 * one layout usually needs the same change in the other. Pictures are imported into a cache folder
 * under generated names and found again by name alone. The stream operators carry a stamp through
 * mime data and must agree on the field order.
 */
#include "stamp.h"

#include "shared/logging.h"
#include "shared/mimedataparser.h"
#include "shared/style.h"
#include "sx/sxconvert.h"
#include "sx/sxexceptions.h"
#include "sx/sxfontshelper.h"
#include "sx/sxglobal.h"
#include "sx/sxutils.h"

#include <sx/sxcontent.h>
#include <sx/sxenums.h>
#include <sx/sxroot.h>

#include <wyndesktopapp/painting/wynpainting.h>
#include <wyndesktopapp/wynapplication.h>
#include <wyndesktopapp/wyntranslator.h>

#include <QCoreApplication>
#include <QDataStream>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QImageReader>
#include <QLocale>
#include <QMimeData>
#include <QPainter>
#include <QPen>
#include <QRectF>
#include <QSizeF>
#include <QUuid>

#include <cmath>

namespace {

// Sizes before m_scale is applied. Picture stamps share the width and take their height from the
// picture.
constexpr int StampWidth = 135;
constexpr int TextStampHeight = 40;
constexpr int DateStampHeight = 52;

// The program's style when it is installed; the same values otherwise.
int styleMetric(int role, int fallback)
{
    const Style* style = Style::instance();
    return style ? style->metric(role) : fallback;
}

// Held by pointer so that the fonts are freed when the application object goes, not during static
// destruction.
QHash<QString, QFont>* s_fittedFonts = nullptr;

void dropFittedFonts()
{
    delete s_fittedFonts;
    // Cleared so that a later call to fittedFonts() builds a new cache instead of using the freed
    // one.
    s_fittedFonts = nullptr;
}

QHash<QString, QFont>& fittedFonts()
{
    if (!s_fittedFonts) {
        s_fittedFonts = new QHash<QString, QFont>;
        qAddPostRoutine(dropFittedFonts);
    }
    return *s_fittedFonts;
}

// One text of a text stamp: the stamp font fitted to rect, bold, centred in it.
void addStampText(SX::Content::IContentFactory* factory, const QRectF& rect, const QString& text, const QColor& colour)
{
    if (text.isEmpty() || rect.isEmpty())
        return;
    const QFont base = Stamp::baseFont();
    const QFont fitted = WynPainting::fitFontToRect(base, rect, text, true, 0.5);
    // pixelSize() is -1 for a font sized in points, which is then converted at 96 dots per inch:
    // 12 points become 16.
    const double size = fitted.pixelSize() > 0 ? fitted.pixelSize() : fitted.pointSizeF() * 96 / 72;
    const SX::ObjPtr<SX::Content::IRichText> t(factory->CreateText());
    SX::Content::ITextStyle* style = t->get_DefaultStyle();
    // Kept in a variable so that the pointer from c_str() stays valid during the call.
    const std::wstring family = base.family().toStdWString();
    // A family the engine does not know keeps its default face.
    if (!SX::guarded(QStringLiteral("ITextStyle::SetFont()"), [&] { style->SetFont(family.c_str(), &size, 700, base.italic(), 5); }))
        style->set_FontSize(size);
    const SX::sx_color c = SX::fromQColor(colour);
    style->set_Color(&c);
    QString engineText = text;
    engineText.replace(QLatin1Char('\n'), QLatin1Char('\r'));
    t->InsertText(0, engineText.toStdWString().c_str(), 0);
    // Must come before GetBBox(), which measures the laid-out lines.
    t->Layout(rect.width(), SX::text_layout_alignment, SX::xhtml_align_center);
    SX::IMatrixUtility* matrices = SX::sdkMatrix();
    SX::sx_matrix m{1, 0, 0, 1, 0, 0};
    SX::sx_rect box{0, 0, 0, 0};
    // The matrix is still the identity, so the box is in the text's own coordinates and need not
    // start at 0. For a rectangle at 10, 100 wide, and a box at 2, 60 wide, the shift is 10 + 20 -
    // 2 = 28: the box lands at 30 with 20 free on each side.
    t->GetBBox(m, &box);
    // The origin is the first baseline's start: the laid-out box is centred in the rectangle.
    matrices->Translate(&m, rect.x() + (rect.width() - box.width) / 2 - box.x,
                        rect.y() + (rect.height() - box.height) / 2 - box.y);
    t->set_Matrix(m);
}

// Follows the language the program is shown in; without an application, translator or locale name
// it is Qt's default locale.
QLocale translationLocale()
{
    WynApplication* app = WynApplication::instance();
    WynTranslator* translator = app ? app->translator() : nullptr;
    const QString name = translator ? translator->currentLocaleName() : QString();
    return name.isEmpty() ? QLocale() : QLocale(name);
}

} // namespace

// A picture stamp needs a plain cache name besides its pixmap, so one read from a stream with a
// path as its name is not valid.
bool Stamp::isValid() const
{
    if (isTextStamp())
        return !text.isEmpty() && backgroundColor.isValid() && foregroundColor.isValid();
    return !pixmap.isNull() && isCacheName(imageName);
}

QSize Stamp::size() const
{
    // Stays at -1 by -1, an invalid size in Qt, when the stamp is not valid. The validity test
    // also rules out a null pixmap, whose zero width would be a divisor below.
    QSizeF base(-1, -1);
    if (isValid()) {
        if (isTextStamp())
            base = QSizeF(StampWidth, addDate || addTime ? DateStampHeight : TextStampHeight);
        else
            base = QSizeF(StampWidth, std::round(double(StampWidth) * pixmap.height() / pixmap.width()));
    }
    // Scaled first and rounded after: a 300 by 100 picture gives 135 by 45, or 270 by 90 at scale
    // 2.
    return (base * m_scale).toSize();
}

// The text of a standard stamp is the lookup key for its translation, so it must stay in the
// source language; translate() returns it unchanged when no translation exists. Custom text is
// shown as typed.
QString Stamp::displayText() const
{
    if (!standard)
        return text;
    const QByteArray source = text.toUtf8();
    return QCoreApplication::translate("MainWindow_StampsTool", source.constData());
}

// Reads the clock at each call, so a stamp shows the moment it is painted or built. It uses the
// system's locale, not the program's language, and is empty when neither part is wanted.
QString Stamp::dateTimeText() const
{
    const QLocale locale = QLocale::system();
    const QDateTime now = QDateTime::currentDateTime();
    const QString time = locale.toString(now.time(), QLocale::ShortFormat);
    const QString date = locale.toString(now.date(), QLocale::LongFormat);
    if (addTime && addDate)
        return time + QStringLiteral(", ") + date;
    if (addTime)
        return time;
    if (addDate)
        return date;
    return QString();
}

void Stamp::paint(QPainter* painter, const QSize& size) const
{
    QRect r(QPoint(0, 0), size);
    if (!pixmap.isNull()) {
        // The picture is scaled to device pixels to stay sharp: 135 by 45 at a ratio of 2 becomes
        // 270 by 90.
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        const QPixmap scaled = pixmap.scaled(QSizeF(QSizeF(size) * ratio).toSize(), Qt::KeepAspectRatio,
                                             Qt::FastTransformation);
        // Fills the whole rectangle, so a size with other proportions than the picture's would
        // stretch it; size() gives a fitting one.
        painter->drawPixmap(r, scaled);
        return;
    }

    double penWidth = styleMetric(1008, 1) * m_scale;
    // Qt draws a pen of width 0 as a one-pixel line whatever the scale, so such a width is
    // replaced.
    if (penWidth <= 0)
        penWidth = 2;
    double radius = styleMetric(1009, 5) * m_scale;
    if (radius <= 0)
        radius = 5;

    painter->save();
    painter->setPen(QPen(foregroundColor, penWidth, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter->setBrush(QBrush(backgroundColor, Qt::SolidPattern));
    WynPainting::drawRoundedRect(painter, r, radius);

    // Moving in by the radius keeps the text off the frame and its rounded corners: 135 by 52 with
    // radius 5 leaves 125 by 42.
    const int inset = int(std::lround(radius));
    r.adjust(inset, inset, -inset, -inset);

    const QString t = displayText();
    const bool withDate = addDate || addTime;
    QRect textArea;
    QRect dateArea;
    if (!t.isEmpty() && withDate) {
        textArea = r;
        // With the fallback of 40 percent for the date, a height of 42 gives the text 25 rows.
        // QRect::bottom() is the last row inside, so the date area begins on that row.
        textArea.setHeight(int(std::lround(r.height() * (100.0 - styleMetric(1010, 40)) / 100.0)));
        dateArea = r;
        dateArea.setTop(textArea.bottom());
    } else if (!t.isEmpty()) {
        textArea = r;
    } else if (withDate) {
        dateArea = r;
    }

    painter->setPen(foregroundColor);
    if (!textArea.isEmpty()) {
        // The wrap argument must agree with the drawing flags below, or the font would be fitted
        // to another line layout than the one drawn. The date is fitted and drawn without
        // wrapping.
        painter->setFont(fittedFont(textArea, t, true));
        painter->drawText(textArea, Qt::AlignCenter | Qt::TextWordWrap, t);
    }
    if (!dateArea.isEmpty()) {
        // Read once, so the font is fitted to the same string that is drawn even if the minute
        // changes in between.
        const QString d = dateTimeText();
        painter->setFont(fittedFont(dateArea, d, false));
        painter->drawText(dateArea, Qt::AlignCenter, d);
    }
    painter->restore();
}

// size is in logical units, the pixmap in device pixels: 135 by 40 at a ratio of 1.5 makes 203 by
// 60.
QPixmap Stamp::toPixmap(const QSize& size, double devicePixelRatio, double opacity) const
{
    QPixmap result(int(std::lround(size.width() * devicePixelRatio)), int(std::lround(size.height() * devicePixelRatio)));
    // Set before the painter opens, so that paint() can work in logical units and read the ratio
    // from the device.
    result.setDevicePixelRatio(devicePixelRatio);
    // A new pixmap holds undefined pixels until it is filled.
    result.fill(Qt::transparent);
    QPainter painter(&result);
    painter.setOpacity(opacity);
    paint(&painter, size);
    return result;
}

// Builds text stamps only; a picture stamp or null content returns with nothing made.
void Stamp::buildContent(SX::Content::IRichContent* content, const QSizeF& canvas, double margin) const
{
    if (!content || !isTextStamp())
        return;
    const double lineWidth = styleMetric(1008, 1) * m_scale;
    const double radius = styleMetric(1009, 5) * m_scale;
    const double inner = radius - lineWidth;
    // The frame is moved in by the line width, then shrunk by the margin. A 135 by 40 canvas with
    // line width 1 and margin 2 gives a body at 3, 3 of 131 by 36; with radius 5 the text area is
    // then 123 by 28.
    const QRectF body = QRectF(QPointF(lineWidth, lineWidth), canvas).adjusted(margin, margin, -margin, -margin);
    const QRectF area = body.adjusted(inner, inner, -inner, -inner);
    SX::Content::IContentFactory* factory = content->get_ObjectFactory();

    const SX::ObjPtr<SX::Content::IRichGroup> box(factory->CreateShape(SX::shape_type_rounded_rect));
    SX::Content::IShape* shape = box->get_Shape();
    // The shape is placed by its centre, not its corner, and its scale is the full width and
    // height.
    shape->SetOffset(SX::fromQPointF(body.center()));
    shape->SetScale(body.width(), body.height());
    // The corners of the stamp's own painting, not the engine's default for stamp canvases.
    shape->set_CornerRadius(radius);
    const SX::ObjPtr<SX::Content::IPen> pen(factory->CreatePen(lineWidth));
    const SX::ObjPtr<SX::Content::IBrush> outline(factory->CreateSolidBrush(SX::fromQColor(foregroundColor)));
    const SX::ObjPtr<SX::Content::IBrush> fill(factory->CreateSolidBrush(SX::fromQColor(backgroundColor)));
    SX::Content::IRichObjectCollection* items = shape->get_Items();
    for (unsigned i = 0, n = items->get_Count(); i < n; ++i) {
        SX::Content::IRichObject* item = items->Item(i);
        // Pens and brushes go to vector items only, and the static cast below relies on this test.
        if (!item || item->get_RichType() != SX::rich_type_vector)
            continue;
        auto* vector = static_cast<SX::Content::IRichVector*>(item);
        vector->put_Pen(pen.get());
        vector->put_StrokeBrush(outline.get());
        vector->put_FillBrush(fill.get());
    }
    shape->Update();

    // Made after the box, so drawn over it.
    const QString t = displayText();
    // An empty string means that no date or time is wanted, which decides the layout just as
    // addDate and addTime do in paint().
    const QString d = dateTimeText();
    QRectF textArea, dateArea;
    if (!t.isEmpty() && !d.isEmpty()) {
        textArea = area;
        // The same split as in paint(), but unrounded: 42 gives 25.2 to the text and 16.8 to the
        // date, and QRectF::bottom() is the exact edge.
        textArea.setHeight(area.height() * (100.0 - styleMetric(1010, 40)) / 100.0);
        dateArea = area;
        dateArea.setTop(textArea.bottom());
    } else if (!t.isEmpty()) {
        textArea = area;
    } else {
        dateArea = area;
    }
    // An unused area or an empty text is skipped inside, so both calls need no test here.
    addStampText(factory, textArea, t, foregroundColor);
    addStampText(factory, dateArea, d, foregroundColor);
}

// Ends with a slash, so callers append a name directly.
QString Stamp::customStampsFolder()
{
    return WynApplication::appDataLocation() + QStringLiteral("/customstamps/");
}

// Accepts a single file name and nothing that could lead to another folder: ab12 passes, ../ab12
// does not. Both slashes are refused on every platform, and a null character is refused because it
// could cut the name short in a system call.
bool Stamp::isCacheName(const QString& name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    return !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0));
}

// Turns a cache name into a full path, or an empty string when the name is refused, so callers
// must test for that.
QString Stamp::cachePath(const QString& name)
{
    if (!isCacheName(name))
        return QString();
    const QString folder = customStampsFolder();
    const QString path = folder + name;
    // A link planted in the folder must not lead out of it either.
    const QFileInfo info(path);
    // A path that does not exist has no canonical form to compare, so a missing file passes on its
    // name alone.
    if (info.exists()) {
        const QString canonicalFolder = QFileInfo(folder).canonicalFilePath();
        // The added slash stops a sibling folder whose name merely begins with this folder's name
        // from matching.
        if (canonicalFolder.isEmpty() || !info.canonicalFilePath().startsWith(canonicalFolder + QLatin1Char('/')))
            return QString();
    }
    return path;
}

QPixmap Stamp::loadImageFromCache(const QString& name)
{
    const QString path = cachePath(name);
    if (path.isEmpty()) {
        qCWarning(lcDocStamps) << "Refused stamp image name outside the cache:" << name;
        return QPixmap();
    }
    qCDebug(lcDocStamps) << "Try to load image from" << path;
    // Cached files have no extension, so the format is recognised from the data. A missing or
    // unreadable file gives a null pixmap.
    const QPixmap result = QPixmap::fromImage(QImage(path));
    qCDebug(lcDocStamps) << "Result:" << result;
    return result;
}

// Imports a picture and returns its cache name, not its path; an empty string means failure.
QString Stamp::saveImageToCache(const QString& sourcePath)
{
    // SVG skips the engine's check because it is stored below as a PNG.
    if (!sourcePath.toLower().endsWith(QLatin1String(".svg")) && !SX::Utils::isImageSupported(sourcePath)) {
        qCWarning(lcDocStamps) << "Cant load image from file (not supported in sdk):" << sourcePath;
        return QString();
    }
    QImageReader reader(sourcePath);
    if (!reader.canRead()) {
        qCWarning(lcDocStamps) << "Cant load image from file (not supported by qimage):" << sourcePath;
        return QString();
    }

    // Leaves 32 hexadecimal digits, a name that isCacheName() accepts and that will not collide
    // with earlier imports.
    const QString name = QUuid::createUuid().toString().remove(QLatin1Char('-')).remove(QLatin1Char('{')).remove(
        QLatin1Char('}'));
    const QString folder = customStampsFolder();
    const QString target = folder + name;
    if (!QDir(folder).exists())
        QDir().mkpath(folder);

    bool ok;
    // A JPEG is copied byte for byte and so loses nothing to a second compression; other formats
    // are decoded and stored as PNG.
    if (QString::fromLatin1(reader.format()).toLower() == QLatin1String("jpeg")) {
        ok = QFile::copy(sourcePath, target);
    } else {
        const QImage image = reader.read();
        ok = !image.isNull() && image.save(target, "png", 80);
    }
    if (!ok) {
        // No half-written file stays behind.
        QFile::remove(target);
        qCWarning(lcDocStamps) << "Cant cache image to:" << target;
        return QString();
    }
    // QFile::copy() brings the source's permissions along, so both routes are set to owner access
    // here.
    QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    qCDebug(lcDocStamps) << "Image:" << sourcePath << "was imported as" << target;
    return name;
}

// Prefers the engine's default face for the program's language, so that painted and built stamps
// share a font; otherwise it is the application font in bold.
QFont Stamp::baseFont()
{
    SX::FontsHelper* fonts = SX::sdkFontsHelper();
    if (fonts) {
        const SX::FontsHelper::FontInfo info = fonts->defaultFontInfo(translationLocale(), true);
        if (!info.psName.isEmpty())
            return info.toQFont(12);
    }
    QFont font;
    font.setPointSizeF(12);
    font.setBold(true);
    return font;
}

QFont Stamp::fittedFont(const QRect& rect, const QString& text, bool wordWrap)
{
    const QFont base = baseFont();
    // The key holds the size of the rectangle but not its position, so equal areas in different
    // places share an entry.
    const QString key = QStringLiteral("%1_%2_%3_%4_%5_%6")
                            .arg(base.family())
                            .arg(base.weight())
                            .arg(rect.width())
                            .arg(rect.height())
                            .arg(text)
                            .arg(wordWrap ? 1 : 0);
    QHash<QString, QFont>& cache = fittedFonts();
    const auto found = cache.constFind(key);
    if (found != cache.constEnd())
        return found.value();
    const QFont fitted = WynPainting::fitFontToRect(base, QRectF(rect), text, wordWrap, 0.5);
    cache.insert(key, fitted);
    return fitted;
}

// The field order is the format and must match the reading operator. The scale is not written.
QDataStream& operator<<(QDataStream& stream, const Stamp& stamp)
{
    stream << stamp.standard << stamp.text << stamp.backgroundColor << stamp.foregroundColor << stamp.addDate
           << stamp.addTime << stamp.imageName << stamp.pixmap;
    return stream;
}

QDataStream& operator>>(QDataStream& stream, Stamp& stamp)
{
    // Read into a local first, so a short or damaged stream leaves the caller's stamp as it was.
    Stamp read;
    stream >> read.standard >> read.text >> read.backgroundColor >> read.foregroundColor >> read.addDate >>
        read.addTime >> read.imageName >> read.pixmap;
    if (stream.status() != QDataStream::Ok)
        return stream;
    // The stream holds no scale, so the target keeps its own.
    read.setScale(stamp.scale());
    stamp = read;
    return stream;
}

QDebug operator<<(QDebug debug, const Stamp& stamp)
{
    QDebugStateSaver saver(debug);
    debug.nospace().noquote() << "stamp(";
    if (stamp.isTextStamp()) {
        debug << (stamp.standard ? "standard" : "custom") << ", " << stamp.text << ", "
              << stamp.backgroundColor.name() << ", " << stamp.foregroundColor.name();
        if (stamp.addDate)
            debug << ", addDate";
        if (stamp.addTime)
            debug << ", addTime";
    } else {
        debug << stamp.imageName << ", ";
        debug.quote() << stamp.pixmap;
    }
    debug << ")";
    return debug;
}

namespace MimeDataParser {

QMimeData* encodeStamp(const ::Stamp& stamp)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream << stamp;
    return encodeStampPayload(bytes);
}

::Stamp decodeStamp(const QMimeData* data)
{
    ::Stamp stamp;
    // An empty payload and a failed read both end in a default stamp, so callers have to check the
    // result, not expect an error.
    const QByteArray bytes = decodeStampPayload(data);
    if (bytes.isEmpty())
        return stamp;
    QDataStream stream(bytes);
    stream >> stamp;
    return stamp;
}

} // namespace MimeDataParser
