#pragma once
// The content of a framework button on top of its frame: icon, main text, optional secondary text
// (beside or below), optional arrow at the right, each coloured per state. Texts are measured once
// per change and elided on the right when space is short; the size hints come from the same layout
// rules. With a separator character, a set text is split into main and secondary text.

#include "painting/wynframepainter.h"

#include <QFont>
#include <QRectF>
#include <QString>

class WynButtonPainter : public WynFramePainter {
public:
    explicit WynButtonPainter(QWidget* widget);
    ~WynButtonPainter() override;

    // Preferred size with the full texts; the minimum uses the width of "..." in their place.
    QSize frameSize() const override;
    QSize minimumFrameSize() const override;
    void ensureGeometryIsValid() override;
    void paintFrame(QPainter* painter, WidgetState state) override;

    void setText(const QString& text);
    void setSecondaryText(const QString& text);
    void setFont(const QFont& font);
    void setSecondaryFont(const QFont& font);
    // Re-splits the main text when it contains the new separator.
    void setTextSeparator(QChar separator);
    void setTextAlignment(Qt::Alignment alignment);
    void setSpacing(int spacing);
    void setSpacing(int horizontal, int vertical);
    void setLineSpacing(int spacing);
    // 1: icon left of the text; anything else: above it.
    void setIconPosition(int position);
    void setIconSize(const QSize& size);
    // Always relayouts, even for the same icon.
    void setIcon(const WynIcon& icon);
    void setIconName(const QString& name);
    void setIconName(const char* name);
    // Paints the icon in the text colour of the state.
    void setIconColorized(bool colorized);
    // 1: secondary text right-aligned on the main text's line; anything else: below it.
    void setSecondaryPlacement(int placement);
    void setArrow(const WynPainting::ArrowParams& arrow);
    void setTextColors(const StateColors& colors);
    void setArrowColors(const StateColors& colors);
    void setSecondaryTextOpacity(double opacity);

    QString text() const { return m_text; }
    QString secondaryText() const { return m_secondaryText; }
    QFont font() const { return m_font; }
    QFont secondaryFont() const { return m_secondaryFont; }
    Qt::Alignment textAlignment() const { return m_textAlignment; }
    WynIcon icon() const { return m_icon; }
    QSize iconSize() const { return m_iconSize; }
    bool isIconColorized() const { return m_iconTinted; }
    StateColors textColors() const { return m_textColors; }
    StateColors arrowColors() const { return m_arrowColors; }
    WynPainting::ArrowParams arrow() const { return m_arrow; }
    int spacingH() const { return m_spacingH; }
    int spacingV() const { return m_spacingV; }
    int lineSpacing() const { return m_lineSpacing; }
    int iconPosition() const { return m_iconPosition; }
    int secondaryPlacement() const { return m_secondaryPlacement; }
    QChar textSeparator() const { return m_textSeparator; }
    double secondaryTextOpacity() const { return m_secondaryTextOpacity; }
    bool hasIcon() const { return !m_icon.isNull(); }
    bool hasText() const { return !m_text.isEmpty(); }
    bool hasSecondaryText() const { return !m_secondaryText.isEmpty(); }

    // Layout results of the last valid geometry.
    QRect iconRect() const { return m_iconRect; }
    QRect arrowRect() const { return m_arrowRect; }
    QRectF textRect() const { return m_textRect; }
    QRectF secondaryTextRect() const { return m_secondaryTextRect; }

protected:
    // Called by setText once the texts are split, with the main text.
    virtual void textChanged(const QString& text) { Q_UNUSED(text) }

private:
    struct Metrics {
        bool valid = false;
        QSize textSize;
        QSize textEllipsisSize;
        int capHeight = 0;
        QSize secondarySize;
        QSize secondaryEllipsisSize;
    };

    void ensureMetrics() const;
    void contentChanged();
    void textsChanged();
    QSize iconLayoutSize() const;
    QSize arrowBox() const;
    QSize contentSize(const QSize& textSize, const QSize& secondarySize) const;
    void layoutContent(const QRect& content);

    int m_spacingH = 0;
    int m_spacingV = 0;
    StateColors m_textColors;
    int m_iconPosition = 1;
    WynIcon m_icon;
    bool m_iconTinted = false;
    QSize m_iconSize;
    QString m_text;
    QFont m_font;
    Qt::Alignment m_textAlignment = Qt::AlignCenter;
    QString m_secondaryText;
    QFont m_secondaryFont;
    int m_lineSpacing = 0;
    double m_secondaryTextOpacity = 1.0;
    int m_secondaryPlacement = 2;
    QChar m_textSeparator;
    WynPainting::ArrowParams m_arrow;
    StateColors m_arrowColors{Qt::transparent, Qt::transparent, Qt::transparent, Qt::transparent,
                              Qt::transparent, Qt::transparent, Qt::transparent, Qt::transparent};
    QRect m_iconRect;
    QRect m_arrowRect;
    QRectF m_textRect;
    QRectF m_secondaryTextRect;
    mutable Metrics m_metrics;
};
