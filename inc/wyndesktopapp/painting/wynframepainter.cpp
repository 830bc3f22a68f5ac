/*
 * Turns the widget's rectangle into nested frame and content rectangles, paints border, background
 * and icon from them, and reports changes through hooks. A setter that affects layout only marks
 * the rectangles dirty; they are recomputed on the next ensureGeometryIsValid call, which
 * drawFrame makes before painting. Colour and icon setters leave the rectangles alone and report
 * appearance only. The icon data sits in a separate record, created by the first icon setter, and
 * a forced state replaces the passed one wherever a colour or icon variant is picked.
 */
#include "wynframepainter.h"

#include "painting/wyniconsprovider.h"

#include <QDebug>
#include <QPainter>
#include <QPen>

namespace {

QSize marginsSize(const QMargins& m)
{
    return QSize(m.left() + m.right(), m.top() + m.bottom());
}

} // namespace

WynFramePainter::WynFramePainter(QWidget* widget)
    : WynVisibilityAnimatable(widget)
    , m_widget(widget)
{
}

WynFramePainter::~WynFramePainter() = default;

QSize WynFramePainter::frameSize() const
{
    // Margins of 2, border widths of 1 and padding of 4 on all sides give 4 + 2 + 8 = 14 per axis.
    // Radius and frame icon take no part in it.
    return marginsSize(m_margins) + marginsSize(m_borderWidths) + marginsSize(m_padding);
}

QSize WynFramePainter::minimumFrameSize() const
{
    return frameSize();
}

void WynFramePainter::ensureGeometryIsValid()
{
    if (!m_geometryDirty)
        return;
    // The dirty flag stays set here, so the next call tries again, and drawFrame reads it as the
    // sign that there is nothing to paint.
    if (!m_rect.isValid()) {
        qWarning() << Q_FUNC_INFO << "Frame rect is not valid!";
        m_frameRect = QRect();
        m_contentRect = QRect();
        return;
    }
    // A 100x40 rectangle at 0,0 with margins 2, borders 1 and padding 4 gives a 96x36 frame at 2,2
    // and an 86x26 content rectangle at 7,7.
    m_frameRect = m_rect.marginsRemoved(m_margins);
    m_contentRect = m_frameRect.marginsRemoved(m_borderWidths).marginsRemoved(m_padding);
    m_geometryDirty = false;
}

void WynFramePainter::paintFrame(QPainter* painter, WidgetState state)
{
    const WidgetState s = effectiveState(state);
    // The unresolved state is passed on, since drawFrame resolves a forced state itself when it
    // picks the icon's colour and variant.
    drawFrame(painter, m_borderColors.color(s), m_backgroundColors.color(s), state);
}

void WynFramePainter::drawFrame(QPainter* painter, const QColor& borderColor, const QColor& backgroundColor,
                                WidgetState state)
{
    // The call is virtual, so a derived painter's own layout is brought up to date here too.
    ensureGeometryIsValid();
    if (m_geometryDirty)
        return;

    const QMargins& bw = m_borderWidths;
    if (m_borderRadius != 0) {
        // Starting from no pen keeps whatever the painter used before from outlining the shape.
        // With unequal widths it stays that way: the background is still drawn, without a border.
        painter->setPen(Qt::NoPen);
        if (borderColor.isValid()) {
            const bool equal = bw.left() == bw.top() && bw.left() == bw.right() && bw.left() == bw.bottom();
            // A zero width would give Qt's one-pixel cosmetic pen: no border at all is meant.
            if (!equal)
                qWarning() << "Rounded button can't have various border widths";
            else if (bw.left() > 0)
                painter->setPen(QPen(QBrush(borderColor), bw.left(), Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        }
        painter->setBrush(Qt::NoBrush);
        if (backgroundColor.isValid())
            painter->setBrush(backgroundColor);
        if (borderColor.isValid() || backgroundColor.isValid())
            WynPainting::drawRoundedRect(painter, m_frameRect, m_borderRadius);
    } else {
        const QRect& f = m_frameRect;
        if (borderColor.isValid()) {
            // The side bands fit between the top and bottom bands, so the corners are filled once
            // and a translucent border colour keeps an even tone. A frame 40 high with borders of
            // 1 has side bands 38 high.
            const int innerTop = f.top() + bw.top();
            const int innerHeight = f.height() - bw.top() - bw.bottom();
            painter->fillRect(QRect(f.left(), innerTop, bw.left(), innerHeight), borderColor);
            painter->fillRect(QRect(f.left(), f.top(), f.width(), bw.top()), borderColor);
            // QRect::right() is left + width - 1, hence the + 1. For a frame 100 wide at x 0 and a
            // right border of 2, the band starts at 99 + 1 - 2 = 98.
            painter->fillRect(QRect(f.right() + 1 - bw.right(), innerTop, bw.right(), innerHeight), borderColor);
            painter->fillRect(QRect(f.left(), f.bottom() + 1 - bw.bottom(), f.width(), bw.bottom()), borderColor);
        }
        if (backgroundColor.isValid())
            painter->fillRect(f.marginsRemoved(bw), backgroundColor);
    }

    // Drawn last so that it lies over the background. It is aligned inside the borders and ignores
    // the padding.
    if (m_frameIcon && !m_frameIcon->icon.isNull()) {
        const WidgetState s = effectiveState(state);
        // An invalid colour asks WynIcon for its untinted rendering.
        const QColor color = m_frameIcon->tinted ? m_frameIcon->colors.color(s) : QColor();
        const QSize size = m_frameIcon->size.isValid() ? m_frameIcon->size : m_frameIcon->icon.size();
        m_frameIcon->icon.paint(painter, m_frameRect.marginsRemoved(bw), m_frameIcon->alignment, size, color, s);
    }
}

void WynFramePainter::geometryValueChanged()
{
    // The new value is already stored when the hooks run. The rectangles are marked dirty before
    // geometryChanged, so a handler that calls ensureGeometryIsValid from there gets fresh ones.
    sizeHintChanged();
    m_geometryDirty = true;
    geometryChanged();
}

void WynFramePainter::setBackgroundColors(const StateColors& colors)
{
    if (m_backgroundColors == colors)
        return;
    m_backgroundColors = colors;
    appearanceChanged();
}

void WynFramePainter::setBorderColors(const StateColors& colors)
{
    if (m_borderColors == colors)
        return;
    m_borderColors = colors;
    appearanceChanged();
}

void WynFramePainter::setBorderRadius(int radius)
{
    if (m_borderRadius == radius)
        return;
    m_borderRadius = radius;
    geometryValueChanged();
}

void WynFramePainter::setBorderWidths(int left, int top, int right, int bottom)
{
    setBorderWidths(QMargins(left, top, right, bottom));
}

void WynFramePainter::setBorderWidths(const QMargins& widths)
{
    if (m_borderWidths == widths)
        return;
    m_borderWidths = widths;
    geometryValueChanged();
}

void WynFramePainter::setMargins(const QMargins& margins)
{
    if (m_margins == margins)
        return;
    m_margins = margins;
    geometryValueChanged();
}

void WynFramePainter::setPadding(const QMargins& padding)
{
    if (m_padding == padding)
        return;
    m_padding = padding;
    geometryValueChanged();
}

void WynFramePainter::setRect(const QRect& rect)
{
    if (m_rect == rect)
        return;
    m_rect = rect;
    // The rectangle does not enter frameSize, so the size hint hook is left out and a resize does
    // not announce a new hint.
    invalidateGeometry();
}

void WynFramePainter::setSize(const QSize& size)
{
    if (m_rect.size() == size)
        return;
    // The position is kept; only width and height change.
    m_rect.setSize(size);
    invalidateGeometry();
}

void WynFramePainter::setOpacity(double opacity)
{
    opacity = qBound(0.0, opacity, 1.0);
    // qFuzzyCompare is unreliable when a value is 0, so both are shifted by 1 before comparing.
    if (qFuzzyCompare(1.0 + m_opacity, 1.0 + opacity))
        return;
    m_opacity = opacity;
    if (m_widget)
        m_widget->update();
}

void WynFramePainter::setForcedState(WidgetState state)
{
    m_forcedState = state;
    m_stateForced = true;
}

void WynFramePainter::clearForcedState()
{
    m_stateForced = false;
}

// The setters go through here and so create the record. The const getters must not: they answer
// with defaults while it is null. A record alone does not mean there is an icon, as setting just a
// size or alignment creates one too.
WynFramePainter::FrameIcon& WynFramePainter::iconRecord()
{
    if (!m_frameIcon)
        m_frameIcon = std::make_unique<FrameIcon>();
    return *m_frameIcon;
}

void WynFramePainter::setIcon(const WynIcon& icon)
{
    // WynIcon declares no equality operator, so each call counts as a change.
    iconRecord().icon = icon;
    appearanceChanged();
}

void WynFramePainter::setIcon(const QString& iconName)
{
    WynIconsProvider* provider = WynIconsProvider::instance();
    // Without a provider the icon becomes a null one, which drawFrame skips.
    setIcon(provider ? provider->icon(iconName) : WynIcon());
}

void WynFramePainter::setIcon(const char* iconName)
{
    setIcon(QString::fromUtf8(iconName));
}

void WynFramePainter::setIconAlignment(Qt::Alignment alignment)
{
    iconRecord().alignment = alignment;
    appearanceChanged();
}

void WynFramePainter::setIconColors(const StateColors& colors)
{
    FrameIcon& record = iconRecord();
    // The flag is compared apart from the colours because the default set is all transparent, and
    // transparent is a valid colour: passing that same set leaves the colours equal yet turns
    // tinting on.
    const bool tinted = colors.color(WynPainting::Normal).isValid();
    if (record.tinted != tinted) {
        record.tinted = tinted;
        appearanceChanged();
    }
    if (record.colors == colors)
        return;
    record.colors = colors;
    appearanceChanged();
}

void WynFramePainter::setIconSize(const QSize& size)
{
    FrameIcon& record = iconRecord();
    if (record.size == size)
        return;
    // An invalid size makes drawFrame fall back to the icon's own size.
    record.size = size;
    appearanceChanged();
}

void WynFramePainter::invalidateGeometry()
{
    m_geometryDirty = true;
    geometryChanged();
}

WynIcon WynFramePainter::frameIcon() const
{
    return m_frameIcon ? m_frameIcon->icon : WynIcon();
}

bool WynFramePainter::hasFrameIcon() const
{
    return m_frameIcon && !m_frameIcon->icon.isNull();
}

Qt::Alignment WynFramePainter::frameIconAlignment() const
{
    return m_frameIcon ? m_frameIcon->alignment : (Qt::AlignLeft | Qt::AlignTop);
}

WynPainting::StateColors WynFramePainter::frameIconColors() const
{
    return m_frameIcon ? m_frameIcon->colors : FrameIcon().colors;
}

bool WynFramePainter::isFrameIconTinted() const
{
    return m_frameIcon && m_frameIcon->tinted;
}

QSize WynFramePainter::frameIconSize() const
{
    return m_frameIcon ? m_frameIcon->size : QSize();
}
