/*
 * Measures, lays out and paints a button's content: an icon, a main text, a secondary text and an
 * arrow, on top of the frame drawn by the base class. Text sizes are cached in m_metrics; the size
 * methods and the layout both read them through ensureMetrics. layoutContent turns the content
 * rectangle into one rectangle per part, and paintFrame draws those that are valid. Setters return
 * early on an unchanged value where they compare, then either ask for a new size and layout or,
 * for colours and opacity, just a repaint.
 */
#include "wynbuttonpainter.h"

#include "painting/wyniconsprovider.h"

#include <QFontMetrics>
#include <QPainter>

#include <cmath>

namespace {

const Qt::Alignment LeftVCenter = Qt::AlignLeft | Qt::AlignVCenter;
const Qt::Alignment RightVCenter = Qt::AlignRight | Qt::AlignVCenter;
const Qt::Alignment HCenterTop = Qt::AlignHCenter | Qt::AlignTop;
// Right wins over the centre bit when Qt places the text.
const Qt::Alignment SideBySideSecondary = Qt::AlignRight | Qt::AlignHCenter | Qt::AlignVCenter;

// Its measured size stands for a text shrunk as far as it may go, which is what minimumFrameSize
// builds on.
const QString Ellipsis = QStringLiteral("...");

// Shortens the text only if its rectangle is narrower than its measured width. The width is
// rounded down, so 49.7 gives 49 and the result cannot be planned wider than the space.
QString elided(const QFont& font, const QString& text, const QSize& fullSize, qreal width)
{
    if (width >= fullSize.width())
        return text;
    return QFontMetrics(font).elidedText(text, Qt::ElideRight, int(std::floor(width)));
}

} // namespace

WynButtonPainter::WynButtonPainter(QWidget* widget)
    : WynFramePainter(widget)
{
    m_arrow.size = QSize(0, 0);
}

WynButtonPainter::~WynButtonPainter() = default;

// Measures both texts once and keeps the result until textsChanged clears the valid flag. An empty
// text is not measured, so its sizes stay as Metrics initialises them.
void WynButtonPainter::ensureMetrics() const
{
    if (m_metrics.valid)
        return;
    Metrics m;
    const QFontMetrics fm(m_font);
    if (!m_text.isEmpty()) {
        m.textSize = fm.size(0, m_text);
        m.textEllipsisSize = fm.size(0, Ellipsis);
        // The glyph's own box: the string form would give the full line height.
        m.capHeight = fm.boundingRect(QLatin1Char('X')).height();
    }
    if (!m_secondaryText.isEmpty()) {
        // The same font measures the same: its metrics serve both texts.
        const QFontMetrics sfm = m_secondaryFont == m_font ? fm : QFontMetrics(m_secondaryFont);
        m.secondarySize = sfm.size(0, m_secondaryText);
        // The main text's ellipsis is measured only when there is a main text, hence the validity
        // test besides the equal font.
        m.secondaryEllipsisSize = m_secondaryFont == m_font && m.textEllipsisSize.isValid()
            ? m.textEllipsisSize
            : sfm.size(0, Ellipsis);
    }
    m.valid = true;
    m_metrics = m;
}

QSize WynButtonPainter::iconLayoutSize() const
{
    // Only a negative width or height means "use the icon's own size"; a size of 0 by 0 is valid
    // and is taken as given.
    return m_iconSize.isValid() ? m_iconSize : m_icon.size();
}

QSize WynButtonPainter::arrowBox() const
{
    return m_arrow.size.grownBy(m_arrow.margins);
}

// Adds up the parts for the given text sizes, so the same rules serve the full size and the
// minimum with ellipses. It must reserve the gaps that layoutContent later takes away, so a change
// to one usually needs the other.
QSize WynButtonPainter::contentSize(const QSize& textSize, const QSize& secondarySize) const
{
    const bool icon = hasIcon();
    const bool arrow = !m_arrow.isNull();
    const bool main = !textSize.isEmpty();
    const bool secondary = !secondarySize.isEmpty();
    const QSize I = icon ? iconLayoutSize() : QSize(0, 0);
    const int T_h = main ? textSize.height() : 0;
    const int S_h = secondary ? secondarySize.height() : 0;
    const int H = m_spacingH;
    const int V = m_spacingV;
    int width = 0;
    int height = 0;

    // Icon, text block and arrow stand in a row with a gap between neighbours. A 16 x 16 icon, a
    // 40 x 14 text and a 10 x 10 arrow box with H = 4, texts stacked, give 16 + 40 + 2 * 4 + 10 =
    // 74 wide and 16 high.
    if (m_iconPosition == 1) {
        int parts = 0;
        if (icon) {
            width += I.width();
            height = qMax(height, qMax(I.height(), 0));
            ++parts;
        }
        if (main || secondary) {
            // Side by side, an absent text keeps its invalid width of -1.
            const int blockWidth = m_secondaryPlacement == 1
                ? textSize.width() + secondarySize.width() + H
                : qMax(textSize.width(), secondarySize.width());
            const int blockHeight = m_secondaryPlacement == 1 ? qMax(T_h, S_h) : T_h + S_h;
            width += blockWidth;
            height = qMax(height, blockHeight);
            ++parts;
        }
        // Only the arrow's gap is counted here; its width is added at the end for all
        // arrangements.
        if (arrow)
            ++parts;
        if (parts > 0)
            width += (parts - 1) * H;
    } else if (m_secondaryPlacement != 1) {
        // Icon and texts are stacked, so widths compete and heights add up. A 32 x 32 icon over
        // texts of 60 x 14 and 50 x 12 with V = 2 gives 60 wide and 32 + 14 + 12 + 2 * 2 = 62
        // high.
        int items = 0;
        if (icon) {
            width = qMax(width, I.width());
            height += I.height();
            ++items;
        }
        if (main) {
            width = qMax(width, textSize.width());
            height += T_h;
            ++items;
        }
        if (secondary) {
            width = qMax(width, secondarySize.width());
            height += S_h;
            ++items;
        }
        if (items > 0)
            height += (items - 1) * V;
        // The arrow stands to the right of the whole stack, so it costs a horizontal gap, but none
        // when it is alone.
        if (arrow && items > 0)
            width += H;
    } else {
        // Icon on top, both texts on one line below it.
        int blockWidth = 0;
        // The gap between the texts counts only if both exist, which also keeps the invalid width
        // of an absent text out of the sum.
        if (main && secondary)
            blockWidth = textSize.width() + secondarySize.width() + H;
        else if (main)
            blockWidth = textSize.width();
        else if (secondary)
            blockWidth = secondarySize.width();
        const bool block = main || secondary;
        width = qMax(icon ? I.width() : 0, blockWidth);
        height = (icon ? I.height() : 0) + qMax(T_h, S_h) + (icon && block ? V : 0);
        if (arrow && (icon || block))
            width += H;
    }

    if (arrow) {
        const QSize A = arrowBox();
        width += A.width();
        height = qMax(height, A.height());
    }
    return QSize(width, height) + WynFramePainter::frameSize();
}

QSize WynButtonPainter::frameSize() const
{
    ensureMetrics();
    return contentSize(m_metrics.textSize, m_metrics.secondarySize);
}

// The smallest useful size: icon, arrow and gaps stay whole, and only the texts are reduced to the
// size of their ellipses.
QSize WynButtonPainter::minimumFrameSize() const
{
    ensureMetrics();
    return contentSize(m_metrics.textEllipsisSize, m_metrics.secondaryEllipsisSize);
}

void WynButtonPainter::ensureGeometryIsValid()
{
    if (!isGeometryDirty())
        return;
    // layoutContent reads m_metrics directly, so the texts must be measured before it runs.
    ensureMetrics();
    WynFramePainter::ensureGeometryIsValid();
    // Still dirty means the base class could not produce a usable geometry. Clearing the
    // rectangles keeps old positions from being used.
    if (isGeometryDirty()) {
        m_iconRect = m_arrowRect = QRect();
        m_textRect = m_secondaryTextRect = QRectF();
        return;
    }
    layoutContent(contentRect());
}

// Places the icon and arrow at the edges first, then aligns the texts in what remains. All
// rectangles are reset at the start, so an absent part keeps an invalid one and paintFrame skips
// it.
void WynButtonPainter::layoutContent(const QRect& R)
{
    m_iconRect = m_arrowRect = QRect();
    m_textRect = m_secondaryTextRect = QRectF();
    if (!R.isValid())
        return;

    const bool icon = hasIcon();
    const bool main = hasText();
    const bool secondary = hasSecondaryText();
    const bool arrow = !m_arrow.isNull();

    if (icon) {
        // An icon on its own is centred; with any other part present it goes to the left or the
        // top, depending on the icon position.
        const Qt::Alignment flags = !main && !secondary && !arrow ? Qt::Alignment(Qt::AlignCenter)
            : m_iconPosition == 1                                 ? LeftVCenter
                                                                  : HCenterTop;
        m_iconRect = WynPainting::alignedRect(flags, R, iconLayoutSize(), true);
    }
    if (arrow) {
        const Qt::Alignment flags = icon || main || secondary ? RightVCenter : Qt::Alignment(Qt::AlignCenter);
        m_arrowRect = WynPainting::alignedRect(flags, R, arrowBox(), true);
    }

    // X is the space left for the texts. In a 100 wide R starting at 0, a 16 wide icon on the left
    // and a 10 wide arrow with spacing 4 move left to 20 and right from 99 to 85, leaving 66
    // pixels.
    QRect X = R;
    if (icon) {
        if (m_iconPosition == 1)
            X.setLeft(X.left() + m_iconRect.width() + m_spacingH);
        else
            X.setTop(X.top() + m_iconRect.height() + m_spacingV);
    }
    if (arrow)
        X.setRight(X.right() - (m_arrowRect.width() + m_spacingH));

    const QSize& T = m_metrics.textSize;
    const QSize& S = m_metrics.secondarySize;
    if (main && !secondary) {
        m_textRect = WynPainting::alignedRect(m_textAlignment, X, T, true);
    } else if (!main && secondary) {
        m_secondaryTextRect = WynPainting::alignedRect(m_textAlignment, X, S, true);
    } else if (main && secondary) {
        if (m_secondaryPlacement == 1) {
            m_textRect = WynPainting::alignedRect(LeftVCenter, X, T, true);
            m_secondaryTextRect = WynPainting::alignedRect(RightVCenter, X, S, true);
        } else {
            // Stacked texts meet around the middle of X: the main text sits at the bottom of the
            // upper half and the secondary text hangs from the top of the lower one. Only the
            // horizontal part of the text alignment applies.
            const Qt::Alignment horizontal = m_textAlignment & Qt::AlignHorizontal_Mask;
            QRect upper = X;
            // With X from 0 to 39 and a line spacing of 2, upper ends at 39 - (20 + 1) = 18.
            upper.setBottom(X.bottom() - (X.height() / 2 + m_lineSpacing / 2));
            m_textRect = WynPainting::alignedRect(horizontal | Qt::AlignBottom, upper, T, true);
            QRect lower = upper;
            // Starts from the main text's real bottom edge, not from the middle: with m_textRect
            // at top 5 and height 14 and a line spacing of 2, lower begins at 21.
            lower.moveTop(qRound(m_textRect.top() + m_textRect.height() + m_lineSpacing));
            m_secondaryTextRect = WynPainting::alignedRect(horizontal | Qt::AlignTop, lower, S, true);
        }
    }
}

void WynButtonPainter::paintFrame(QPainter* painter, WidgetState state)
{
    WynFramePainter::paintFrame(painter, state);
    // The frame has already reported an invalid rectangle; there is nothing to place content in.
    if (isGeometryDirty())
        return;

    // One state picks the colours of text and arrow and is also passed to the icon, so the parts
    // change together.
    const WidgetState s = effectiveState(state);
    const QColor textColor = m_textColors.color(s);
    const QColor arrowColor = m_arrowColors.color(s);
    ensureGeometryIsValid();

    if (m_iconRect.isValid())
        m_icon.paint(painter, m_iconRect, Qt::AlignCenter, m_iconRect.size(), m_iconTinted ? textColor : QColor(), s);

    if (m_textRect.isValid() || m_secondaryTextRect.isValid()) {
        // Font and pen are changed below; restoring them leaves the painter as the arrow and the
        // caller expect it.
        painter->save();
        if (m_textRect.isValid()) {
            painter->setFont(m_font);
            painter->setPen(textColor);
            // Drawing at a point does not confine the text to the rectangle, so it is elided
            // first. With the centre at y = 20 and a capital height of 10 the baseline is at 25,
            // and capitals cover 15 to 25.
            const QString text = elided(m_font, m_text, m_metrics.textSize, m_textRect.width());
            // The baseline sits half a capital below the centre, whatever the font's ascent.
            painter->drawText(QPointF(m_textRect.left(), m_textRect.center().y() + m_metrics.capHeight * 0.5), text);
        }
        if (m_secondaryTextRect.isValid()) {
            painter->setFont(m_secondaryFont);
            // The secondary text has no colour of its own; it is the main colour of the same state
            // with a separate opacity.
            painter->setPen(WynPainting::withAlpha(textColor, m_secondaryTextOpacity));
            const QString text =
                elided(m_secondaryFont, m_secondaryText, m_metrics.secondarySize, m_secondaryTextRect.width());
            const Qt::Alignment flags = m_secondaryPlacement == 1 ? SideBySideSecondary : m_textAlignment;
            painter->drawText(m_secondaryTextRect, int(flags), text);
        }
        painter->restore();
    }

    if (m_arrowRect.isValid())
        WynPainting::drawArrow(painter, m_arrowRect, arrowColor, m_arrow);
}

// ---- setters ----

void WynButtonPainter::contentChanged()
{
    sizeHintChanged();
    invalidateGeometry();
}

void WynButtonPainter::textsChanged()
{
    // Cleared before the size change is announced, so that a size query made in response measures
    // the new texts.
    m_metrics.valid = false;
    contentChanged();
}

// With a separator set, the text is split at its first occurrence: for '|', "Save|Ctrl+S" becomes
// "Save" and "Ctrl+S", while "a|b|c" becomes "a" and "b|c". Without a separator the secondary text
// is left as it is.
void WynButtonPainter::setText(const QString& text)
{
    QString main = text;
    QString secondary = m_secondaryText;
    if (!m_textSeparator.isNull()) {
        const int at = text.indexOf(m_textSeparator);
        if (at >= 0) {
            main = text.left(at);
            secondary = text.mid(at + 1);
        } else {
            secondary.clear();
        }
    }
    // Both halves count: a text without the separator must still clear an old secondary text.
    if (main == m_text && secondary == m_secondaryText)
        return;
    m_text = main;
    m_secondaryText = secondary;
    textsChanged();
    // Reports the main half only, after both fields and the metrics state are up to date.
    textChanged(m_text);
}

// Takes the text as it is, without looking for the separator. While a separator is set, the next
// setText replaces this value.
void WynButtonPainter::setSecondaryText(const QString& text)
{
    if (m_secondaryText == text)
        return;
    m_secondaryText = text;
    textsChanged();
}

void WynButtonPainter::setFont(const QFont& font)
{
    if (m_font == font)
        return;
    m_font = font;
    textsChanged();
}

void WynButtonPainter::setSecondaryFont(const QFont& font)
{
    if (m_secondaryFont == font)
        return;
    m_secondaryFont = font;
    textsChanged();
}

void WynButtonPainter::setTextSeparator(QChar separator)
{
    if (m_textSeparator == separator)
        return;
    m_textSeparator = separator;
    contentChanged();
    // A text set earlier may contain the new separator and is then split now. Halves that were
    // already split are not joined again.
    if (!separator.isNull() && m_text.contains(separator)) {
        // The copy is needed because m_text is emptied before setText reads its argument.
        const QString text = m_text;
        m_text.clear();
        setText(text);
    }
}

// Has no effect while both texts stand side by side, since layoutContent then pins them to the
// left and right edges.
void WynButtonPainter::setTextAlignment(Qt::Alignment alignment)
{
    if (m_textAlignment == alignment)
        return;
    m_textAlignment = alignment;
    contentChanged();
}

void WynButtonPainter::setSpacing(int spacing)
{
    setSpacing(spacing, spacing);
}

void WynButtonPainter::setSpacing(int horizontal, int vertical)
{
    if (m_spacingH == horizontal && m_spacingV == vertical)
        return;
    m_spacingH = horizontal;
    m_spacingV = vertical;
    contentChanged();
}

void WynButtonPainter::setLineSpacing(int spacing)
{
    if (m_lineSpacing == spacing)
        return;
    m_lineSpacing = spacing;
    contentChanged();
}

// 1 puts the icon to the left of the texts; any other value puts it above them.
void WynButtonPainter::setIconPosition(int position)
{
    if (m_iconPosition == position)
        return;
    m_iconPosition = position;
    contentChanged();
}

void WynButtonPainter::setIconSize(const QSize& size)
{
    if (m_iconSize == size)
        return;
    m_iconSize = size;
    contentChanged();
}

// Icons are not compared, so each call leads to a new layout, even with the same icon.
void WynButtonPainter::setIcon(const WynIcon& icon)
{
    m_icon = icon;
    contentChanged();
}

void WynButtonPainter::setIconName(const QString& name)
{
    WynIconsProvider* provider = WynIconsProvider::instance();
    // Without a provider the button gets a default-constructed icon in place of the old one.
    setIcon(provider ? provider->icon(name) : WynIcon());
}

void WynButtonPainter::setIconName(const char* name)
{
    setIconName(QString::fromUtf8(name));
}

void WynButtonPainter::setIconColorized(bool colorized)
{
    if (m_iconTinted == colorized)
        return;
    m_iconTinted = colorized;
    sizeHintChanged();
    appearanceChanged();
}

// 1 puts the secondary text on the main text's line; any other value puts it below.
void WynButtonPainter::setSecondaryPlacement(int placement)
{
    if (m_secondaryPlacement == placement)
        return;
    m_secondaryPlacement = placement;
    contentChanged();
}

void WynButtonPainter::setArrow(const WynPainting::ArrowParams& arrow)
{
    // The stroke counts too: an outline arrow set over a filled one must not be dropped.
    if (m_arrow == arrow)
        return;
    m_arrow = arrow;
    contentChanged();
}

void WynButtonPainter::setTextColors(const StateColors& colors)
{
    if (m_textColors == colors)
        return;
    m_textColors = colors;
    appearanceChanged();
}

void WynButtonPainter::setArrowColors(const StateColors& colors)
{
    if (m_arrowColors == colors)
        return;
    m_arrowColors = colors;
    appearanceChanged();
}

void WynButtonPainter::setSecondaryTextOpacity(double opacity)
{
    // qFuzzyCompare is relative and nearly useless close to zero; adding 1 to both sides lets an
    // opacity of 0 match a tiny rounding difference.
    if (qFuzzyCompare(1.0 + m_secondaryTextOpacity, 1.0 + opacity))
        return;
    m_secondaryTextOpacity = opacity;
    appearanceChanged();
}
