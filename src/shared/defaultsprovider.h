#pragma once
// The styles that new objects get, per tool: opacity, stroke and fill, the character formats of new
// text, the eraser diameter and the recently used colours. Everything is read once from the settings
// and written back at once by the setters. Values read from the file are handed out bounded to what
// the editor accepts, so a hand-edited file cannot push them into a document.

#include "core/structures/charformatstruct.h"
#include "core/structures/objectstrokestruct.h"
#include "shared/enums.h"
#include "sx/sxobjecttypes.h"

#include <QBrush>
#include <QColor>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPen>
#include <QVariant>

class SettingsProvider;

class DefaultsProvider : public QObject {
    Q_OBJECT

public:
    explicit DefaultsProvider(QObject* parent = nullptr);
    ~DefaultsProvider() override;

    // Stored opacity of the tool, else 1.0; always within 0 to 1.
    double opacity(Enums::ToolType toolType) const;
    QBrush brush(Enums::ToolType toolType) const;
    // The tool's stroke class with its stored pen, else the default pen; the width lies in the range.
    ObjectStrokeStruct pen(Enums::ToolType toolType) const;
    // The same for an existing object of one kind.
    ObjectStrokeStruct pen(SX::ObjectTypes::ObjectType objectType) const;
    const CharFormatStruct_v2& contentCharFormat() const { return m_contentCharFormat; }
    const CharFormatStruct_v2& annotCharFormat() const { return m_annotCharFormat; }
    // Within minEraserDiameter to maxEraserDiameter.
    int eraserDiameter() const;
    // Most recent first; always recentColorsCount entries, invalid ones for free places.
    QList<QColor> recentColors() const { return m_recentColors; }
    // "<application name> <application version>", the creator text of documents.
    static QString creator();

    void setOpacity(Enums::ToolType toolType, double opacity);
    void setPen(Enums::ToolType toolType, const QPen& pen);
    void setBrush(Enums::ToolType toolType, const QBrush& brush);
    void setContentCharFormat(const CharFormatStruct_v2& format);
    void setAnnotCharFormat(const CharFormatStruct_v2& format);
    void setEraserDiameter(int diameter);
    void addRecentColor(const QColor& color);

    // The stroke class of the tool: 0 to 4, each with its own width range and offered widths.
    static int strokeClass(Enums::ToolType toolType);
    // Width range and offered widths of a stroke class, with a default QPen.
    static ObjectStrokeStruct strokeTemplate(int strokeClass);

    // Fixed choices of the property editors.
    static QList<QVariant> fontSizes();
    static double minFontSize() { return 2.0; }
    static double maxFontSize() { return 72.0; }
    static QList<QVariant> eraserDiameters();
    static int minEraserDiameter() { return 1; }
    static int maxEraserDiameter() { return 50; }
    static int recentColorsCount() { return 5; }
    static QList<QColor> fillColors();
    static QList<QColor> colors();

    // Settings key names of tool types and back (-1 for a name that is no tool type).
    static QString toolTypeKey(Enums::ToolType toolType);
    static Enums::ToolType toolTypeFromKey(const QString& key);

signals:
    void recentColorsChanged(const QList<QColor>& colors);

private:
    void readOpacities();
    void readPens();
    void readBrushes();
    void writeOpacities();
    void writePens();
    void writeBrushes();
    ObjectStrokeStruct strokeOf(int strokeClass, Enums::ToolType penOf) const;

    SettingsProvider* m_settings = nullptr;
    double m_defaultOpacity = 1.0;
    QMap<Enums::ToolType, double> m_opacities;
    QPen m_defaultPen;
    QMap<Enums::ToolType, QPen> m_pens;
    QBrush m_defaultBrush;
    QMap<Enums::ToolType, QBrush> m_brushes;
    CharFormatStruct_v2 m_contentCharFormat;
    CharFormatStruct_v2 m_annotCharFormat;
    QList<QColor> m_recentColors;
    int m_eraserDiameter = 50;
};
