/*
 * Paints and sizes a strip of overlapping tabs whose last tab is a plus sign. TabBarStyle holds
 * the measures and colours and does the geometry: tabShapeRect is the base from which the outline,
 * the title, the plus and the close button's place are worked out. DocumentsTabBar owns that
 * style, reserves narrower slots in tabSizeHint than the shapes it paints, and filters mouse,
 * wheel and tool tip events. The two must agree on the overlap and the paddings, so the bar reads
 * them from the style's accessors. Both know the add tab by its last position alone.
 */
#include "ui/mainwindow/documentstabbar.h"

#include <wyndesktopapp/painting/wyniconsprovider.h>
#include <wyndesktopapp/style/wynstyle.h>
#include <wyndesktopapp/wynapplication.h>

#include <QApplication>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionTab>
#include <QToolButton>
#include <QToolTip>

namespace {

int styleMetric(int role, int fallback)
{
    WynStyle* style = WynStyle::instance();
    return style ? style->metric(role) : fallback;
}

QColor styleColor(int role, const QColor& fallback)
{
    WynStyle* style = WynStyle::instance();
    return style ? style->color(role) : fallback;
}

bool isLastTab(const QStyleOptionTab& tab)
{
    return tab.position == QStyleOptionTab::End || tab.position == QStyleOptionTab::OnlyOneTab;
}

bool isFirstTab(const QStyleOptionTab& tab)
{
    return tab.position == QStyleOptionTab::Beginning || tab.position == QStyleOptionTab::OnlyOneTab;
}

} // namespace

// Naming the base style makes QProxyStyle create its own instance of it. Passing the application's
// style object instead would hand its ownership to this proxy.
TabBarStyle::TabBarStyle(QObject* parent)
    : QProxyStyle(QApplication::style() ? QApplication::style()->objectName() : QString())
{
    setParent(parent);
    // Metrics and colours are separate number series: metric 1028 is a width in the bar's
    // constructor, colour 1028 the title colour here. All are read once, so a later change in
    // WynStyle does not reach an existing bar.
    m_overlap = styleMetric(1031, 6);
    m_labelLeftPadding = styleMetric(1032, 17);
    m_labelTopPadding = styleMetric(1033, 4);
    m_labelRightPadding = styleMetric(1034, 14);
    m_closeButtonSpacing = styleMetric(1035, 6);
    m_slopeWidth = styleMetric(1036, 16);
    m_cornerRadius = styleMetric(1037, 3);
    m_closeButtonSize = styleMetric(1038, 16);
    m_textColor = styleColor(1028, QColor(0x2C, 0x2B, 0x30));
    m_borderColor = styleColor(1024, QColor(0xB4, 0xB4, 0xB4));
    m_baseLineColor = styleColor(1027, QColor(0xA7, 0xA7, 0xA7));
    m_tabColor = styleColor(1026, QColor(0xEE, 0xEE, 0xEE));
    m_hoverColor = m_tabColor.lighter(103);
    m_selectedColor = styleColor(1025, QColor(0xE6, 0xE6, 0xE6));
    m_addIconColor = styleColor(1029, QColor(0xAA, 0xAA, 0xAA));
    m_addIconHoverColor = styleColor(1030, QColor(0xE2, 0x29, 0x4B));
    if (WynApplication* app = WynApplication::instance())
        if (WynIconsProvider* icons = app->iconsProvider())
            m_addIcon = icons->icon(":/svg/add-tab-13.svg");
}

// Widens the slot QTabBar laid out by the overlap on each side that has a neighbour. With an
// overlap of 6, a middle slot 188 px wide gives a 200 px shape, and so does the first slot of 194
// px. The top moves down a pixel, so a 31 px slot gives a 30 px shape.
QRect TabBarStyle::tabShapeRect(const QStyleOptionTab& tab) const
{
    QRect rect = tab.rect;
    if (!isFirstTab(tab))
        rect.setLeft(rect.left() - m_overlap);
    if (!isLastTab(tab))
        rect.setRight(rect.right() + m_overlap);
    rect.setTop(rect.top() + 1);
    return rect;
}

// With the fallback measures a 200 px shape leaves 200 - 17 - 14 - 16 - 6 = 147 px for the title.
// neededTabWidth adds up the same four values, so a change here must be made there too, or the
// tool tips no longer match the cut titles.
QRect TabBarStyle::tabTextRect(const QStyleOptionTab& tab) const
{
    QRect rect = tabShapeRect(tab).adjusted(m_labelLeftPadding, m_labelTopPadding, -m_labelRightPadding, 0);
    rect.setRight(rect.right() - m_closeButtonSize - m_closeButtonSpacing);
    return rect;
}

void TabBarStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                const QWidget* widget) const
{
    // Scrolled tabs show no tear.
    if (element == PE_IndicatorTabTear)
        return;
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

void TabBarStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                              const QWidget* widget) const
{
    const auto* tab = qstyleoption_cast<const QStyleOptionTab*>(option);
    switch (element) {
    case CE_TabBarTab:
        if (tab) {
            drawTabShape(*tab, painter);
            drawTabLabel(*tab, painter);
        }
        return;
    case CE_TabBarTabShape:
        if (tab)
            drawTabShape(*tab, painter);
        return;
    case CE_TabBarTabLabel:
        if (tab)
            drawTabLabel(*tab, painter);
        return;
    default:
        QProxyStyle::drawControl(element, option, painter, widget);
    }
}

// Builds the trapezoid clockwise from the lower left corner. With slope 16 and radius 3, a shape
// from x 0 to 200 with its top at 0 climbs to (10, 6), bends through the control point (13, 0)
// onto the top edge at 19, and mirrors this at 181, 187 and 190 on the right.
void TabBarStyle::drawTabShape(const QStyleOptionTab& tab, QPainter* painter) const
{
    const QRect full = tabShapeRect(tab);
    const bool selected = tab.state & State_Selected;
    QRect rect = full;
    if (!selected)
        rect.adjust(0, 1, 0, -1);
    const qreal x = rect.x(), y = rect.y(), w = rect.width(), h = rect.height();
    const qreal s = m_slopeWidth, r = m_cornerRadius;
    QPainterPath path(QPointF(x, y + h));
    path.lineTo(x + s - 2 * r, y + 2 * r);
    path.quadTo(x + s - r, y, x + s + r, y);
    path.lineTo(x + w - s - r, y);
    path.quadTo(x + w - s + r, y, x + w - s + 2 * r, y + 2 * r);
    path.lineTo(x + w, y + h);
    path.closeSubpath();

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // Half a pixel down puts the one-pixel horizontal edges on pixel centres, so antialiasing does
    // not smear them over two rows.
    painter->translate(0, 0.5);
    const QColor fill = selected ? m_selectedColor : (tab.state & State_MouseOver) ? m_hoverColor : m_tabColor;
    painter->setPen(m_borderColor);
    painter->setBrush(fill);
    painter->drawPath(path);
    painter->restore();
    if (!selected) {
        // Only the selected tab opens onto the page below.
        painter->save();
        painter->setPen(m_baseLineColor);
        painter->drawLine(full.left(), full.bottom(), full.right(), full.bottom());
        painter->restore();
    }
}

void TabBarStyle::drawTabLabel(const QStyleOptionTab& tab, QPainter* painter) const
{
    if (isLastTab(tab)) {
        if (m_addIcon.isNull())
            return;
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        const QColor color = (tab.state & State_MouseOver) ? m_addIconHoverColor : m_addIconColor;
        const QPixmap pixmap = m_addIcon.pixmap(ratio, QSize(), color);
        if (pixmap.isNull())
            return;
        // A pixmap's size counts device pixels: one 26 wide with a ratio of 2 covers 13 logical
        // pixels of the tab.
        const QSize size = pixmap.size() / pixmap.devicePixelRatioF();
        QRect target(QPoint(0, 0), size);
        target.moveCenter(tabShapeRect(tab).center());
        painter->drawPixmap(target, pixmap);
        return;
    }
    const QRect rect = tabTextRect(tab);
    const QString text = tab.fontMetrics.elidedText(tab.text, Qt::ElideRight, rect.width());
    painter->save();
    painter->setPen(m_textColor);
    painter->drawText(rect, Qt::AlignLeft | Qt::AlignTop, text);
    painter->restore();
}

QRect TabBarStyle::subElementRect(SubElement element, const QStyleOption* option, const QWidget* widget) const
{
    const auto* tab = qstyleoption_cast<const QStyleOptionTab*>(option);
    switch (element) {
    case SE_TabBarTearIndicator: {
        if (!tab)
            return QRect();
        const QRect shape = tabShapeRect(*tab);
        return QRect(shape.left(), shape.top(), 10, shape.height());
    }
    case SE_TabBarTabRightButton: {
        // QTabBar places a tab's right-side button here. For a shape from x 0 to 199 the button
        // covers 169 to 184, and the title ends at 163. The add tab gets an empty rectangle.
        if (!tab || isLastTab(*tab))
            return QRect();
        const QRect shape = tabShapeRect(*tab);
        return QRect(shape.right() - m_labelRightPadding - m_closeButtonSize,
                     shape.center().y() - m_closeButtonSize / 2 + 1, m_closeButtonSize, m_closeButtonSize);
    }
    default:
        return QProxyStyle::subElementRect(element, option, widget);
    }
}

DocumentsTabBar::DocumentsTabBar(QWidget* parent)
    : QTabBar(parent)
    , m_style(new TabBarStyle(this))
{
    m_tabHeight = styleMetric(1027, 31);
    m_addTabWidth = styleMetric(1028, 54);
    m_minTabWidth = styleMetric(1029, 200);
    m_maxTabWidth = styleMetric(1030, 200);
    m_backgroundColor = styleColor(1024, QColor(0xB4, 0xB4, 0xB4));
    m_baseLineColor = styleColor(1027, QColor(0xA7, 0xA7, 0xA7));
    setDrawBase(false);
    setExpanding(false);
    setFocusPolicy(Qt::NoFocus);
    setMouseTracking(true);
    // Hover moves keep the tab under the mouse up to date for its hover look.
    setAttribute(Qt::WA_Hover);
    setMovable(false);
    setObjectName(QStringLiteral("DocumentsTabBar"));
    setStyle(m_style);
    setShape(QTabBar::TriangularNorth);
    setTabsClosable(false);
    setUsesScrollButtons(true);
    if (WynStyle* style = WynStyle::instance())
        style->applyFontSize(this, 2);
}

DocumentsTabBar::~DocumentsTabBar()
{
    // The widget must not paint through a style that is gone.
    setStyle(nullptr);
    // setStyle took no ownership. Deleting the style here also takes it off the bar's child list,
    // so it is not deleted twice.
    delete m_style;
}

int DocumentsTabBar::neededTabWidth(const QString& text) const
{
    return fontMetrics().horizontalAdvance(text) + m_style->labelRightPadding() + m_style->closeButtonSize()
           + m_style->closeButtonSpacing() + m_style->labelLeftPadding();
}

bool DocumentsTabBar::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::Wheel:
        // The wheel never switches tabs.
        event->accept();
        return true;
    case QEvent::ToolTip: {
        auto* help = static_cast<QHelpEvent*>(event);
        // The widget under the pointer may be a child, such as a tab's button, whose own tool tip
        // then wins. Over the bare bar tabAt gives -1, the text is empty, and showText hides a
        // showing tip.
        QWidget* under = QApplication::widgetAt(help->globalPos());
        if (!under)
            return false;
        const QString text = under == this ? tabToolTip(tabAt(help->pos())) : under->toolTip();
        QToolTip::showText(help->globalPos(), text, this);
        return true;
    }
    default:
        return QTabBar::event(event);
    }
}

void DocumentsTabBar::mousePressEvent(QMouseEvent* event)
{
    const int index = tabAt(event->pos());
    if (index < 0) {
        event->ignore();
        return;
    }
    if (event->button() == Qt::MiddleButton) {
        if (index != count() - 1)
            emit tabCloseRequested(index);
        return;
    }
    if (event->button() != Qt::LeftButton || index == count() - 1) {
        // The add tab's new tab is scrolled into view.
        QTabBar::mousePressEvent(event);
        return;
    }
    // The row stays where it is under a click that selects a tab, half hidden as it may be: scrolled,
    // it would put another tab's close button where this one's was. QTabBar scrolls a tab into view
    // only while its scroll buttons show.
    QList<QToolButton*> shown;
    for (QToolButton* button : findChildren<QToolButton*>(QString(), Qt::FindDirectChildrenOnly)) {
        // Only buttons that were showing are remembered, so ones QTabBar had hidden stay hidden
        // afterwards.
        if (button->isVisible()) {
            shown << button;
            button->hide();
        }
    }
    QTabBar::mousePressEvent(event);
    for (QToolButton* button : qAsConst(shown))
        button->show();
}

void DocumentsTabBar::mouseReleaseEvent(QMouseEvent* event)
{
    // The base class runs first so that it can finish a press begun on a tab, even when the
    // release lands outside the tabs.
    QTabBar::mouseReleaseEvent(event);
    if (tabAt(event->pos()) < 0)
        event->ignore();
}

void DocumentsTabBar::mouseMoveEvent(QMouseEvent* event)
{
    QTabBar::mouseMoveEvent(event);
    if (tabAt(event->pos()) < 0)
        event->ignore();
}

void DocumentsTabBar::paintEvent(QPaintEvent* event)
{
    {
        // The inner block ends this painter before QTabBar opens its own, since a widget takes one
        // active painter at a time.
        QPainter painter(this);
        painter.fillRect(rect(), m_backgroundColor);
        painter.setPen(m_baseLineColor);
        painter.drawLine(0, height() - 1, width() - 1, height() - 1);
    }
    QTabBar::paintEvent(event);
}

// Gives the slot, not the painted shape: tabShapeRect adds the overlaps back. QTabBar calls this
// when it lays out its tabs, so the tool tips are renewed along with the widths.
QSize DocumentsTabBar::tabSizeHint(int index) const
{
    const int overlap = m_style->overlap();
    if (index == count() - 1)
        return QSize(m_addTabWidth - overlap, m_tabHeight);
    const int needed = neededTabWidth(tabText(index));
    // With both bounds at 200 a title 120 px wide, needing 120 + 53 = 173, is raised to 200, while
    // one 180 px wide, needing 233, is held at 200 and cut.
    const int w = qBound(m_minTabWidth, needed, m_maxTabWidth);
    // Only a cut title shows in full as the tool tip.
    const_cast<DocumentsTabBar*>(this)->setTabToolTip(index, w < needed ? tabText(index) : QString());
    return QSize(index == 0 ? w - overlap : w - 2 * overlap, m_tabHeight);
}
