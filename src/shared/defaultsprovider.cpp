/*
 * Keeps per-tool maps of opacity, pen and brush next to single values for text formats, recent
 * colours and eraser size. The constructor fills them from the settings; getters fall back to a
 * default for a tool without an entry, and setters write to the settings only when a value really
 * changed. Limits are applied at different points: text formats before they are stored, pen widths
 * and the eraser size on reading, opacity both times. Without a settings object everything still
 * works in memory, since each access to it tests for null.
 */
#include "defaultsprovider.h"

#include "shared/settingsprovider.h"

#include <QCoreApplication>
#include <QDebug>
#include <QMetaEnum>

#include <cmath>

namespace {

// Names of the settings groups, shared by reading and writing; renaming one would orphan the
// values already stored.
const QString kOpacityGroup = QStringLiteral("DefObjectOpacity");
const QString kPenGroup = QStringLiteral("DefObjectPen");
const QString kBrushGroup = QStringLiteral("DefObjectBrush");

// Not a number counts as the low end: a damaged value must not become the largest one.
double bounded(double value, double low, double high)
{
    return std::isnan(value) ? low : qBound(low, value, high);
}

CharFormatStruct_v2 boundedFormat(CharFormatStruct_v2 format)
{
    // A format that sets no point size passes through untouched, so its size field is not bounded.
    if (format.hasPointSize)
        format.pointSize =
            bounded(format.pointSize, DefaultsProvider::minFontSize(), DefaultsProvider::maxFontSize());
    return format;
}

// True when the bounded format differs from the member and replaced it.
bool storeFormat(CharFormatStruct_v2& member, const CharFormatStruct_v2& format)
{
    // Comparing after bounding means that asking for 100 points while 72 is stored counts as no
    // change.
    const CharFormatStruct_v2 value = boundedFormat(format);
    if (value == member)
        return false;
    member = value;
    return true;
}

// Rewrites the whole group from the map, not just the entry that changed. beginGroup and endGroup
// must stay paired, because the settings object is shared and a group left open would prefix each
// later key.
template <class T>
void writeGroup(QSettings* settings, const QString& group, const QMap<Enums::ToolType, T>& values)
{
    if (!settings)
        return;
    settings->beginGroup(group);
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        // Keys that name no tool type were read but are never written back under a name.
        const QString key = DefaultsProvider::toolTypeKey(it.key());
        if (!key.isEmpty())
            settings->setValue(key, QVariant::fromValue(it.value()));
    }
    settings->endGroup();
}

// True when the entry was missing or different and is now the new value.
template <class T>
bool storeChanged(QMap<Enums::ToolType, T>& values, Enums::ToolType key, const T& value)
{
    // A missing entry counts as a change even when the value equals the default: setting opacity
    // 1.0 for a tool without an entry stores it, and the tool no longer depends on the default.
    const auto it = values.constFind(key);
    if (it != values.cend() && it.value() == value)
        return false;
    values.insert(key, value);
    return true;
}

// The convert function turns one stored variant into the map's type and has to cope with damaged
// data. Names that are no tool type all land on key -1, where the last one read wins and no real
// tool looks.
template <class T, class Convert>
void readGroup(QSettings* settings, const QString& group, QMap<Enums::ToolType, T>& values, Convert convert)
{
    if (!settings)
        return;
    settings->beginGroup(group);
    const QStringList keys = settings->childKeys();
    for (const QString& key : keys)
        values.insert(DefaultsProvider::toolTypeFromKey(key), convert(settings->value(key)));
    settings->endGroup();
}

} // namespace

DefaultsProvider::DefaultsProvider(QObject* parent)
    : QObject(parent)
    , m_settings(SettingsProvider::instance())
{
    readOpacities();

    m_defaultPen = QPen(QBrush(Qt::black, Qt::SolidPattern), 1.0, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin);
    readPens();

    // Index 3 is the light blue of fillColors(), so reordering that list changes the default fill.
    m_defaultBrush = QBrush(fillColors().at(3), Qt::SolidPattern);
    readBrushes();

    // Bounded here as well as in the setter, since contentCharFormat() hands out the member
    // without a check.
    m_contentCharFormat = boundedFormat(m_settings ? m_settings->get_contentCharFormat_v2() : defaultContentCharFormat());
    m_annotCharFormat =
        boundedFormat(m_settings ? m_settings->get_typewriterCharFormat_v2() : defaultTypewriterCharFormat());

    QList<QColor> recent = m_settings ? m_settings->get_recentColorsList() : QList<QColor>();
    // Cuts or pads the list to exactly five places: two stored colours become those two followed
    // by three invalid ones. The result goes straight back to the settings.
    while (recent.size() > recentColorsCount())
        recent.removeLast();
    while (recent.size() < recentColorsCount())
        recent.append(QColor());
    m_recentColors = recent;
    if (m_settings)
        m_settings->set_recentColorsList(m_recentColors);
    emit recentColorsChanged(m_recentColors);

    // Without settings the diameter keeps its initial 50. The number is taken as stored;
    // eraserDiameter() bounds it.
    if (m_settings)
        m_eraserDiameter = m_settings->get_defEraserDiameter();

    qInfo() << "Defaults loaded:";
    qInfo().noquote().nospace() << " - opacities:     " << m_opacities;
    qInfo().noquote().nospace() << " - pens:          " << m_pens;
    qInfo().noquote().nospace() << " - brushes:       " << m_brushes;
    qInfo().noquote().nospace() << " - recent colors: " << m_recentColors;
    qInfo().noquote().nospace() << " - eraser:        " << m_eraserDiameter;
    qInfo().noquote().nospace() << " - content chars: " << m_contentCharFormat;
    qInfo().noquote().nospace() << " - annot chars:   " << m_annotCharFormat;
}

DefaultsProvider::~DefaultsProvider() = default;

double DefaultsProvider::opacity(Enums::ToolType toolType) const
{
    // Bounds on reading too, because readOpacities() keeps whatever number the file holds: 1.7
    // comes out as 1.0.
    return bounded(m_opacities.value(toolType, m_defaultOpacity), 0.0, 1.0);
}

QBrush DefaultsProvider::brush(Enums::ToolType toolType) const
{
    return m_brushes.value(toolType, m_defaultBrush);
}

ObjectStrokeStruct DefaultsProvider::pen(Enums::ToolType toolType) const
{
    return strokeOf(strokeClass(toolType), toolType);
}

// Picks the class and the tool whose stored pen applies to an object of this kind. The classes
// must agree with strokeClass(), or an object would be offered other widths than the tool that
// draws it. Kinds without a drawing tool look under Null and so get the default pen unless one was
// stored there.
ObjectStrokeStruct DefaultsProvider::pen(SX::ObjectTypes::ObjectType objectType) const
{
    using namespace SX::ObjectTypes;
    using T = Enums::ToolType;
    // Stamps and the other kinds above the lowest 32 bits have no stroke of their own.
    if (quint64(objectType) >> 32)
        return strokeOf(4, T::Null);
    switch (objectType) {
    case ContentRect: return strokeOf(2, T::ContentDrawRectTool);
    case ContentCircle: return strokeOf(2, T::ContentDrawCircleTool);
    case ContentLine: return strokeOf(0, T::ContentDrawLineTool);
    case ContentArrow: return strokeOf(1, T::ContentDrawArrowTool);
    case ContentVector: return strokeOf(2, T::Null);
    case AnnotUnderline: return strokeOf(3, T::AnnotsTextUnderlineTool);
    case AnnotStrikeout: return strokeOf(3, T::AnnotsTextStrikeoutTool);
    case AnnotSquiggly: return strokeOf(3, T::AnnotsTextWavyUnderlineTool);
    case AnnotSquare: return strokeOf(0, T::AnnotsDrawRectTool);
    case AnnotCircle: return strokeOf(0, T::AnnotsDrawCircleTool);
    case AnnotPolygon:
    case AnnotPolyline: return strokeOf(0, T::Null);
    case AnnotLine: return strokeOf(0, T::AnnotsDrawLineTool);
    case AnnotArrow: return strokeOf(1, T::AnnotsDrawArrowTool);
    case AnnotInk: return strokeOf(0, T::AnnotsPencilTool);
    default: return strokeOf(4, T::Null);
    }
}

ObjectStrokeStruct DefaultsProvider::strokeOf(int strokeClass, Enums::ToolType penOf) const
{
    ObjectStrokeStruct stroke = strokeTemplate(strokeClass);
    // The template's own pen is replaced whole; only its width range and presets survive. The
    // width is then forced into that range: a stored width of 20 gives 12 for class 0 and 6 for
    // class 1, while class 3 always gives 1.
    stroke.pen = m_pens.value(penOf, m_defaultPen);
    stroke.pen.setWidthF(bounded(stroke.pen.widthF(), stroke.widthRange.first, stroke.widthRange.second));
    return stroke;
}

int DefaultsProvider::eraserDiameter() const
{
    // A stored 80 is handed out as 50 and a stored 0 as 1.
    return qBound(minEraserDiameter(), m_eraserDiameter, maxEraserDiameter());
}

QString DefaultsProvider::creator()
{
    // Both parts are read at the time of the call, so the application's name and version must be
    // set before.
    return QCoreApplication::applicationName() + QLatin1Char(' ') + QCoreApplication::applicationVersion();
}

void DefaultsProvider::setOpacity(Enums::ToolType toolType, double opacity)
{
    // NaN becomes 0.0 before the comparison; otherwise it would never equal itself and each call
    // would write again.
    if (storeChanged(m_opacities, toolType, bounded(opacity, 0.0, 1.0)))
        writeOpacities();
}

void DefaultsProvider::setPen(Enums::ToolType toolType, const QPen& pen)
{
    // The pen is kept with the width it came with; strokeOf() limits it when it is asked for.
    if (storeChanged(m_pens, toolType, pen))
        writePens();
}

void DefaultsProvider::setBrush(Enums::ToolType toolType, const QBrush& brush)
{
    if (storeChanged(m_brushes, toolType, brush))
        writeBrushes();
}

void DefaultsProvider::setContentCharFormat(const CharFormatStruct_v2& format)
{
    if (storeFormat(m_contentCharFormat, format) && m_settings)
        m_settings->set_contentCharFormat_v2(m_contentCharFormat);
}

void DefaultsProvider::setAnnotCharFormat(const CharFormatStruct_v2& format)
{
    if (storeFormat(m_annotCharFormat, format) && m_settings)
        m_settings->set_typewriterCharFormat_v2(m_annotCharFormat);
}

void DefaultsProvider::setEraserDiameter(int diameter)
{
    if (diameter == m_eraserDiameter)
        return;
    m_eraserDiameter = diameter;
    if (m_settings)
        m_settings->set_defEraserDiameter(diameter);
}

void DefaultsProvider::addRecentColor(const QColor& color)
{
    QList<QColor> recent = m_recentColors;
    // Removing first moves a known colour to the front instead of listing it twice. With A B C D
    // E, adding C gives C A B D E, and adding F gives F A B C D, dropping E.
    recent.removeAll(color);
    recent.prepend(color);
    while (recent.size() > recentColorsCount())
        recent.removeLast();
    // When the list stays the same, as when the first colour is picked again, neither the settings
    // nor the listeners are bothered.
    if (recent == m_recentColors)
        return;
    m_recentColors = recent;
    if (m_settings)
        m_settings->set_recentColorsList(m_recentColors);
    emit recentColorsChanged(m_recentColors);
}

// Groups tools that share a width range; strokeTemplate() turns the number into the range. The
// pen() overload for object types repeats the same grouping, so a change here belongs there too.
int DefaultsProvider::strokeClass(Enums::ToolType toolType)
{
    using T = Enums::ToolType;
    switch (toolType) {
    case T::ContentDrawLineTool:
    case T::AnnotsDrawRectTool:
    case T::AnnotsDrawCircleTool:
    case T::AnnotsDrawLineTool:
    case T::AnnotsPencilTool: return 0;
    case T::ContentDrawArrowTool:
    case T::AnnotsDrawArrowTool: return 1;
    case T::ContentDrawRectTool:
    case T::ContentDrawCircleTool: return 2;
    case T::AnnotsTextUnderlineTool:
    case T::AnnotsTextStrikeoutTool:
    case T::AnnotsTextWavyUnderlineTool: return 3;
    default: return 4;
    }
}

ObjectStrokeStruct DefaultsProvider::strokeTemplate(int strokeClass)
{
    ObjectStrokeStruct stroke;
    switch (strokeClass) {
    case 0: stroke.widthRange = {0.2, 12.0}; break;
    case 1: stroke.widthRange = {0.2, 6.0}; break;
    case 2: stroke.widthRange = {0.0, 12.0}; break;
    // A range of a single value: lines that mark text have a fixed width, and 1 is the only preset
    // left.
    case 3: stroke.widthRange = {1.0, 1.0}; break;
    default: stroke.widthRange = {0.2, 12.0}; break;
    }
    static const double series[] = {0.25, 0.5, 0.75, 1, 2, 4, 6, 8, 10, 12};
    // Both ends count. Class 1 with 0.2 to 6 keeps 0.25, 0.5, 0.75, 1, 2, 4 and 6; classes 0, 2
    // and 4 keep the whole series.
    for (double width : series)
        if (width >= stroke.widthRange.first && width <= stroke.widthRange.second)
            stroke.widthPresets.append(width);
    return stroke;
}

QList<QVariant> DefaultsProvider::fontSizes()
{
    QList<QVariant> sizes;
    // The double loop variable makes each variant hold a double, while those of eraserDiameters()
    // hold an int.
    for (double size : {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72})
        sizes.append(size);
    return sizes;
}

QList<QVariant> DefaultsProvider::eraserDiameters()
{
    QList<QVariant> diameters;
    for (int diameter : {1, 2, 3, 5, 10, 25, 50})
        diameters.append(diameter);
    return diameters;
}

QList<QColor> DefaultsProvider::fillColors()
{
    return {QColor(246, 164, 164), QColor(255, 222, 142), QColor(149, 247, 154), QColor(149, 218, 247),
            QColor(218, 187, 247), QColor(220, 205, 190), QColor(255, 255, 255)};
}

QList<QColor> DefaultsProvider::colors()
{
    return {QColor(Qt::black),      QColor(113, 113, 113), QColor(255, 0, 0),    QColor(24, 84, 193),
            QColor(54, 156, 59),    QColor(120, 99, 77),   QColor(255, 168, 0)};
}

QString DefaultsProvider::toolTypeKey(Enums::ToolType toolType)
{
    // A number that names no tool type gives an empty string; writeGroup() relies on that to skip
    // it.
    return Enums::keyName(toolType);
}

Enums::ToolType DefaultsProvider::toolTypeFromKey(const QString& key)
{
    bool ok = false;
    const int value = QMetaEnum::fromType<Enums::ToolType>().keyToValue(key.toLatin1().constData(), &ok);
    // An unknown name gets -1 and not 0, since 0 is Null, a real key under which pen() looks for
    // some object kinds.
    return Enums::ToolType(ok ? value : -1);
}

void DefaultsProvider::readOpacities()
{
    readGroup(m_settings, kOpacityGroup, m_opacities, [](const QVariant& stored) {
        // A number that arrives as text is parsed below. Text that is no number gives 0.0, not the
        // default 1.0, which serves only tools without an entry.
        if (stored.userType() == QMetaType::Double)
            return stored.toDouble();
        bool ok = false;
        const double value = stored.toDouble(&ok);
        return ok ? value : 0.0;
    });
}

void DefaultsProvider::readPens()
{
    readGroup(m_settings, kPenGroup, m_pens, [](const QVariant& stored) {
        // A value of another type becomes a plain QPen(), and as an entry it takes precedence over
        // m_defaultPen.
        return stored.userType() == QMetaType::QPen ? stored.value<QPen>() : QPen();
    });
}

void DefaultsProvider::readBrushes()
{
    readGroup(m_settings, kBrushGroup, m_brushes, [](const QVariant& stored) {
        // QBrush() has the style NoBrush, so an entry of another type means no fill rather than
        // the default colour.
        return stored.userType() == QMetaType::QBrush ? stored.value<QBrush>() : QBrush();
    });
}

void DefaultsProvider::writeOpacities()
{
    writeGroup(m_settings, kOpacityGroup, m_opacities);
}

void DefaultsProvider::writePens()
{
    writeGroup(m_settings, kPenGroup, m_pens);
}

void DefaultsProvider::writeBrushes()
{
    writeGroup(m_settings, kBrushGroup, m_brushes);
}
