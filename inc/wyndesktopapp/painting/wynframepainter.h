#pragma once
// Mix-in with which a framework widget paints its own box: background and border per widget state,
// square (four bands) or rounded, inside outer margins, with inner padding and an optional small
// icon. The widget hands it its rectangle on resize and calls paintFrame from its paint event.
// Setters store only real changes and report them through three hooks the widget implements:
// size hint, geometry and appearance.

#include "animators/wynvisibilityanimatable.h"
#include "painting/wynicon.h"
#include "painting/wynpainting.h"

#include <QMargins>
#include <QPointer>
#include <QRect>
#include <QSize>

#include <memory>

class QPainter;

class WynFramePainter : public WynVisibilityAnimatable {
public:
    using WidgetState = WynPainting::WidgetState;
    using StateColors = WynPainting::StateColors;

    explicit WynFramePainter(QWidget* widget);
    ~WynFramePainter() override;

    WynFramePainter(const WynFramePainter&) = delete;
    WynFramePainter& operator=(const WynFramePainter&) = delete;

    // Space the frame adds around the content: margins, borders and padding per axis.
    virtual QSize frameSize() const;
    virtual QSize minimumFrameSize() const;
    // Recomputes frameRect and contentRect when dirty; an invalid rect is logged and leaves them null.
    virtual void ensureGeometryIsValid();
    // Paints background, border and frame icon in the colours of state (or of the forced state).
    virtual void paintFrame(QPainter* painter, WidgetState state);

    // Draws with the given colours; pen and brush are left as the frame set them.
    void drawFrame(QPainter* painter, const QColor& borderColor, const QColor& backgroundColor,
                   WidgetState state);

    void setBackgroundColors(const StateColors& colors);
    void setBorderColors(const StateColors& colors);
    void setBorderRadius(int radius);
    void setBorderWidths(int left, int top, int right, int bottom);
    void setBorderWidths(const QMargins& widths);
    void setMargins(const QMargins& margins);
    void setPadding(const QMargins& padding);
    void setRect(const QRect& rect);
    void setSize(const QSize& size);
    // Clamped to [0, 1]; repaints the widget while it exists.
    void setOpacity(double opacity);
    // Paints as state until cleared, without repainting.
    void setForcedState(WidgetState state);
    void clearForcedState();
    void setIcon(const WynIcon& icon);
    void setIcon(const QString& iconName);
    void setIcon(const char* iconName);
    void setIconAlignment(Qt::Alignment alignment);
    // Tinting is on while the set's normal colour is valid.
    void setIconColors(const StateColors& colors);
    void setIconSize(const QSize& size);
    void invalidateGeometry();

    QMargins margins() const { return m_margins; }
    QMargins borderWidths() const { return m_borderWidths; }
    QMargins padding() const { return m_padding; }
    int borderRadius() const { return m_borderRadius; }
    double opacity() const { return m_opacity; }
    StateColors backgroundColors() const { return m_backgroundColors; }
    StateColors borderColors() const { return m_borderColors; }
    QRect contentRect() const { return m_contentRect; }
    // An empty icon when there is none.
    WynIcon frameIcon() const;
    bool hasFrameIcon() const;
    Qt::Alignment frameIconAlignment() const;
    StateColors frameIconColors() const;
    bool isFrameIconTinted() const;
    QSize frameIconSize() const;
    bool isStateForced() const { return m_stateForced; }
    WidgetState forcedState() const { return m_forcedState; }
    // Null once the widget is destroyed.
    QWidget* widget() const { return m_widget.data(); }

protected:
    // Something that changes the widget's size hint changed.
    virtual void sizeHintChanged() {}
    // The derived rectangles were invalidated.
    virtual void geometryChanged() {}
    // Only colours or the icon changed.
    virtual void appearanceChanged() {}

    bool isGeometryDirty() const { return m_geometryDirty; }
    QRect frameRect() const { return m_frameRect; }
    WidgetState effectiveState(WidgetState state) const { return m_stateForced ? m_forcedState : state; }

private:
    struct FrameIcon {
        WynIcon icon;
        bool tinted = false;
        StateColors colors{Qt::transparent, Qt::transparent, Qt::transparent, Qt::transparent,
                           Qt::transparent, Qt::transparent, Qt::transparent, Qt::transparent};
        QSize size;
        Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignTop;
    };

    FrameIcon& iconRecord();
    void geometryValueChanged();

    QMargins m_margins;
    QMargins m_borderWidths;
    StateColors m_borderColors;
    int m_borderRadius = 0;
    StateColors m_backgroundColors;
    std::unique_ptr<FrameIcon> m_frameIcon;
    QMargins m_padding;
    double m_opacity = 1.0;
    bool m_geometryDirty = true;
    QRect m_rect;
    QRect m_frameRect;
    QRect m_contentRect;
    bool m_stateForced = false;
    WidgetState m_forcedState = WynPainting::Normal;
    QPointer<QWidget> m_widget;
};
