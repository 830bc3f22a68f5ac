#pragma once
// An icon named by its resource path, drawn per widget state at a device pixel ratio, optionally
// tinted. SVG icons hold one renderer per state (owned by the icons provider); other images one
// QIcon per state. Rendered pixmaps are kept in the icons provider's pixmap cache.

#include "painting/wynpainting.h"

#include <QBitmap>
#include <QColor>
#include <QIcon>
#include <QMap>
#include <QPixmap>
#include <QPointer>
#include <QSize>
#include <QString>

class QPainter;
class QSvgRenderer;

class WynIcon {
public:
    using State = WynPainting::WidgetState;

    WynIcon() = default;
    // All eight states show the icon; empty when it is null or has no size.
    explicit WynIcon(const QIcon& icon);
    // Missing states follow: hover, pressed, disabled and checked the normal icon; the checked
    // hover, pressed and disabled ones their unchecked counterparts. Empty without a sized normal icon.
    explicit WynIcon(const QMap<State, QIcon>& icons);

    // True for what a failed load gives: no renderers and no icons.
    bool isNull() const { return m_renderers.isEmpty() && m_icons.isEmpty(); }
    QSize size() const { return m_size; }
    QString path() const { return m_path; }

    // A null pixmap when nothing can be drawn. An invalid size means the icon's own size, an invalid
    // colour the untinted rendering.
    QPixmap pixmap(qreal devicePixelRatio, const QSize& size = QSize(), const QColor& color = QColor(),
                   State state = WynPainting::Normal) const;
    void paint(QPainter* painter, const QRect& rect, Qt::Alignment alignment = Qt::AlignCenter,
               const QSize& size = QSize(), const QColor& color = QColor(),
               State state = WynPainting::Normal) const;
    QBitmap mask() const;

private:
    friend class WynIconsProvider;

    QSize m_size;
    QString m_path;
    // Guarded: the renderers die with the provider that owns them.
    QMap<State, QPointer<QSvgRenderer>> m_renderers;
    QMap<State, QIcon> m_icons;
};
