/*
 * Builds a collapsible side bar: a strip of tab buttons that stays visible, a content column with
 * title and pages, and a thin resizer towards the viewer. Private::expandedWidth links the parts:
 * dragging the handle calls setExpandedWidth, which bounds the value and fixes the widget's width,
 * resizeEvent takes the real width back, and applyExpanded saves it before collapsing and sets it
 * again when expanding. The constructor has to build the widgets before it reads the settings,
 * because build sets the object name that the keys start with; the destructor writes both values
 * back.
 */
#include "ui/mainwindow/abstractsidebar.h"

#include "shared/logging.h"
#include "shared/settingsprovider.h"

#include <wyndesktopapp/eventfilters/wynglobalmousewatcher.h>
#include <wyndesktopapp/style/wynstyle.h>
#include <wyndesktopapp/widgets/wynbutton.h>
#include <wyndesktopapp/widgets/wyndelimiter.h>
#include <wyndesktopapp/widgets/wynlabel.h>
#include <wyndesktopapp/widgets/wynstackedwidget.h>
#include <wyndesktopapp/widgets/wynwidget.h>

#include <QApplication>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QMap>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace {

constexpr int HeaderHeightMetric = 1027;
constexpr int MinimumWidthMetric = 1015;
constexpr int MaximumWidthMetric = 1016;
constexpr int GrabMarginMetric = 1018;
constexpr int TabBarColorRole = 1000;
constexpr int ContentColorRole = 1002;
constexpr int ResizerColorRole = 1024;
constexpr int HeaderButtonType = 1009;
constexpr int TitleLabelType = 1011;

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

// Gives keys such as LeftSideBar_ExpandedWidth, so the two bars are stored apart, and renaming a
// bar loses its stored state.
QString settingsKey(const QWidget* bar, const char* suffix)
{
    return bar->objectName() + QLatin1String(suffix);
}

// The 1-pixel line on the bar's inner edge. Its grab zone reaches a few pixels into the neighbours,
// the engine's native viewer window among them, which passes no mouse events to Qt; so hovering
// is followed through the global mouse watcher and the handle grabs the mouse on a press there.
class ResizerHandle : public QWidget {
public:
    // edge is the side of the bar on which the handle sits, opposite to the side where the bar is
    // docked: a left bar's handle gets Qt::RightEdge. Hence the crossed object names below.
    ResizerHandle(int edge, AbstractSideBar* bar)
        : QWidget(bar)
        , m_bar(bar)
        , m_grabMargin(styleMetric(GrabMarginMetric, 5))
        , m_edge(edge)
        , m_watcher(new WynGlobalMouseWatcher(this))
    {
        setFixedWidth(1);
        WynWidget::setBackgroundColor(this, styleColor(ResizerColorRole, QColor(0xB4, 0xB4, 0xB4)));
        setObjectName(edge == Qt::LeftEdge ? QStringLiteral("Right side bar resizer")
                                           : QStringLiteral("Left side bar resizer"));
        connect(m_watcher, &WynGlobalMouseWatcher::mouseMoved, this, [this](QPoint raw) { onMouseMoved(raw); });
        connect(m_watcher, &WynGlobalMouseWatcher::mousePressed, this,
                [this](QPoint, Qt::MouseButton) { onMousePressed(); });
    }

    // Override cursors form an application-wide stack, so one still pushed here would outlive the
    // handle.
    ~ResizerHandle() override
    {
        if (m_cursorOverridden)
            QApplication::restoreOverrideCursor();
    }

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton)
            return;
        m_pressX = event->globalPos().x();
        m_pressWidth = m_bar->width();
    }

    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (!(event->buttons() & Qt::LeftButton) || m_pressX < 0 || m_pressWidth < 0)
            return;
        const int x = event->globalPos().x();
        // Positive when the bar grows. A left bar 300 wide, pressed at x 300 and dragged to 340,
        // gets 340; a right bar grows towards smaller x. Measuring from the press and not from the
        // last move lets the handle meet the pointer again after the width has hit a bound.
        const int distance = m_edge == Qt::RightEdge ? x - m_pressX : m_pressX - x;
        m_bar->setExpandedWidth(m_pressWidth + distance);
    }

    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton)
            return;
        m_pressX = -1;
        m_pressWidth = -1;
        // m_hovered was frozen during the drag, so the split cursor can stay until the next mouse
        // move decides anew.
        if (QWidget::mouseGrabber() == this) {
            m_grabbed = false;
            releaseMouse();
            updateCursor();
        }
    }

private:
    void onMouseMoved(const QPoint& rawGlobal)
    {
        // While a widget holds the mouse grab, this handle during a drag included, the hover state
        // is left as it was.
        if (QWidget::mouseGrabber() || !isEnabled())
            return;
        bool hovered = false;
        if (isVisible()) {
            // With a margin of 5 the one-pixel line reacts over 11 pixels, x from -5 to 5 in its
            // own coordinates.
            const QRect zone = rect().adjusted(-m_grabMargin, 0, m_grabMargin, 0);
            hovered = zone.contains(WynGlobalMouseWatcher::mapFromRawGlobal(this, rawGlobal));
            // A dialog or popup may lie over the zone, and a click in it must not start a drag.
            if (QApplication::activeModalWidget() || QApplication::activePopupWidget())
                hovered = false;
        }
        if (hovered == m_hovered)
            return;
        m_hovered = hovered;
        updateCursor();
    }

    void onMousePressed()
    {
        if (QWidget::mouseGrabber() || !m_hovered)
            return;
        // The pointer may be over a neighbour; with the grab, mouse events come to this handle
        // wherever the pointer goes, which the drag handlers rely on.
        m_grabbed = true;
        grabMouse();
        updateCursor();
    }

    // Pushing and restoring must stay balanced on the cursor stack, so it acts just when the
    // wanted state differs from m_cursorOverridden.
    void updateCursor()
    {
        const bool wanted = m_hovered || m_grabbed;
        if (wanted == m_cursorOverridden)
            return;
        m_cursorOverridden = wanted;
        if (wanted)
            QApplication::setOverrideCursor(Qt::SplitHCursor);
        else
            QApplication::restoreOverrideCursor();
    }

    AbstractSideBar* m_bar;
    int m_grabMargin;
    int m_edge;
    int m_pressX = -1;
    int m_pressWidth = -1;
    WynGlobalMouseWatcher* m_watcher;
    bool m_hovered = false;
    bool m_grabbed = false;
    bool m_cursorOverridden = false;
};

QVBoxLayout* bareVBox(QWidget* widget, const char* name)
{
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setObjectName(QLatin1String(name));
    return layout;
}

} // namespace

class AbstractSideBar::Private {
public:
    explicit Private(AbstractSideBar* owner)
        : q(owner)
    {
    }

    AbstractSideBar* q;
    int edge = Qt::LeftEdge;
    bool expanded = false;
    QWidget* tabBar = nullptr;
    QWidget* content = nullptr;
    int headerHeight = 31;
    WynLabel* titleLabel = nullptr;
    // Keyed by button id; build adds id 0, the collapse button, which applyExpanded and
    // updateHeaderToolTip expect to be there.
    QMap<int, WynButton*> headerButtons;
    WynStackedWidget* tabsButtonsStack = nullptr;
    WynStackedWidget* pagesStack = nullptr;
    ResizerHandle* resizer = nullptr;
    int expandedWidth = -1;
    int minimumExpandedWidth = 240;
    int maximumExpandedWidth = 500;

    void build();
    void applyExpanded(bool newExpanded);
    void updateHeaderToolTip();
};

// The edge and the header height must be set before, since names, heights and the order of the
// parts depend on them.
void AbstractSideBar::Private::build()
{
    q->setObjectName(edge == Qt::LeftEdge ? QStringLiteral("LeftSideBar") : QStringLiteral("RightSideBar"));

    auto* mainLayout = new QHBoxLayout(q);
    mainLayout->setContentsMargins(0, 0, 0, 0);
    mainLayout->setSpacing(0);
    mainLayout->setObjectName(QStringLiteral("MainLayout"));

    WynStyle* style = WynStyle::instance();

    tabBar = new QWidget(q);
    tabBar->setObjectName(QStringLiteral("TabBar"));
    // The strip keeps its own width, while content ignores its size hint and takes what is left,
    // so a long title does not push the bar wider.
    tabBar->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::MinimumExpanding);
    QPalette tabBarPalette = tabBar->palette();
    tabBarPalette.setColor(QPalette::Window, styleColor(TabBarColorRole, QColor(0x65, 0x65, 0x65)));
    tabBar->setPalette(tabBarPalette);
    tabBar->setAutoFillBackground(true);
    QVBoxLayout* tabBarLayout = bareVBox(tabBar, "TabBarLayout");
    WynButton* collapseButton = style ? style->createButton(HeaderButtonType, QString(), tabBar) : new WynButton(tabBar);
    collapseButton->setObjectName(QStringLiteral("HeaderButton_TabBar"));
    // With a header height of 31 the button is 30 high and the title container 29, two less for
    // the delimiters above and below the title.
    collapseButton->setFixedHeight(headerHeight - 1);
    headerButtons.insert(0, collapseButton);
    tabBarLayout->addWidget(collapseButton);
    tabsButtonsStack = new WynStackedWidget(tabBar);
    tabsButtonsStack->setObjectName(QStringLiteral("TabsButtonsStack"));
    tabBarLayout->addWidget(tabsButtonsStack);

    content = new QWidget(q);
    content->setObjectName(QStringLiteral("Content"));
    content->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::MinimumExpanding);
    QPalette contentPalette = content->palette();
    const QColor contentColor = styleColor(ContentColorRole, QColor(0xF4, 0xF4, 0xF4));
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Disabled, QPalette::Inactive})
        contentPalette.setColor(group, QPalette::Window, contentColor);
    content->setPalette(contentPalette);
    content->setAutoFillBackground(true);
    QVBoxLayout* contentLayout = bareVBox(content, "ContentLayout");
    // An invalid colour gives the framework's delimiter colour.
    auto delimiter = [this] { return new WynDelimiter(QColor(), 1, 1, 0, Qt::Horizontal, content); };
    contentLayout->addWidget(delimiter());
    auto* titleContainer = new QWidget(content);
    titleContainer->setObjectName(QStringLiteral("TitleContainer"));
    titleContainer->setFixedHeight(headerHeight - 2);
    auto* titleLayout = new QHBoxLayout(titleContainer);
    titleLayout->setContentsMargins(0, 0, 0, 0);
    titleLayout->setSpacing(0);
    titleLayout->setObjectName(QStringLiteral("TitleLayout"));
    titleLabel = style ? style->createLabel(TitleLabelType, titleContainer) : new WynLabel(titleContainer);
    titleLabel->setObjectName(QStringLiteral("TitleLabel"));
    titleLayout->addWidget(titleLabel);
    contentLayout->addWidget(titleContainer);
    contentLayout->addWidget(delimiter());
    pagesStack = new WynStackedWidget(content);
    pagesStack->setObjectName(QStringLiteral("PagesStack"));
    contentLayout->addWidget(pagesStack);
    contentLayout->addWidget(delimiter());

    resizer = new ResizerHandle(edge == Qt::LeftEdge ? Qt::RightEdge : Qt::LeftEdge, q);

    // The strip on the outer side, the resizer facing the viewer.
    if (edge == Qt::LeftEdge) {
        mainLayout->addWidget(tabBar);
        mainLayout->addWidget(content);
        mainLayout->addWidget(resizer);
    } else {
        mainLayout->addWidget(resizer);
        mainLayout->addWidget(content);
        mainLayout->addWidget(tabBar);
    }
}

// Lays the bar out even if the state is unchanged, which the constructor needs to set up the first
// one; setExpanded filters repeated calls. The current width is read before setFixedWidth changes
// it.
void AbstractSideBar::Private::applyExpanded(bool newExpanded)
{
    qCDebug(lcUiSidebar) << "BEGIN setExpanded: isExpanend:" << expanded << ", newExpanded:" << newExpanded;
    if (expanded) {
        qCDebug(lcUiSidebar) << " - save current expandedWidth:" << q->width();
        expandedWidth = q->width();
    }
    int width = QWIDGETSIZE_MAX;
    if (newExpanded) {
        width = expandedWidth == -1 ? QWIDGETSIZE_MAX : expandedWidth;
        qCDebug(lcUiSidebar) << " - setFixedWidth(" << width << ")";
    } else {
        qCDebug(lcUiSidebar) << " - setFixedWidth( no fixed width )";
    }
    // The maximum lifts the constraint, so a collapsed bar shrinks to its strip.
    q->setFixedWidth(width);
    content->setVisible(newExpanded);
    resizer->setVisible(newExpanded);
    if (expanded != newExpanded) {
        expanded = newExpanded;
        updateHeaderToolTip();
    }
    // The comparison below gives the left arrow for a left bar that opens and a right bar that
    // closes, and the right arrow in the other two cases.
    WynButton* button = headerButtons.value(0);
    button->show();
    // The arrow points where the bar will move.
    button->setIconName((edge == Qt::LeftEdge) == newExpanded ? QStringLiteral(":/svg/arrow-double-left-16.svg")
                                                              : QStringLiteral(":/svg/arrow-double-right-16.svg"));
    qCDebug(lcUiSidebar) << "END setExpanded";
}

// Both bars take their texts from the left bar's translation context.
void AbstractSideBar::Private::updateHeaderToolTip()
{
    headerButtons.value(0)->setToolTip(expanded ? QCoreApplication::translate("MainWindow_LeftSideBar", "Collapse side bar")
                                                : QCoreApplication::translate("MainWindow_LeftSideBar", "Expand side bar"));
}

AbstractSideBar::AbstractSideBar(int edge, QWidget* parent)
    : QWidget(parent)
    , d(new Private(this))
{
    d->edge = edge;
    d->headerHeight = styleMetric(HeaderHeightMetric, 31);
    d->minimumExpandedWidth = styleMetric(MinimumWidthMetric, 240);
    d->maximumExpandedWidth = styleMetric(MaximumWidthMetric, 500);
    d->build();
    // With nothing stored the width is 0, which setExpandedWidth raises to the minimum, and the
    // bar starts expanded.
    SettingsProvider* settings = SettingsProvider::instance();
    // Still collapsed here: the stored width is only bounded and kept.
    setExpandedWidth(settings ? settings->value(settingsKey(this, "_ExpandedWidth"), 0).toInt() : 0);
    d->applyExpanded(settings ? settings->value(settingsKey(this, "_IsExpanded"), true).toBool() : true);
}

// The settings provider has to outlive the bar for the state to be kept; without an instance
// nothing is written.
AbstractSideBar::~AbstractSideBar()
{
    if (SettingsProvider* settings = SettingsProvider::instance()) {
        settings->setValue(settingsKey(this, "_ExpandedWidth"), d->expandedWidth);
        settings->setValue(settingsKey(this, "_IsExpanded"), d->expanded);
    }
}

bool AbstractSideBar::isExpanded() const
{
    return d->expanded;
}

int AbstractSideBar::expandedWidth() const
{
    return d->expandedWidth;
}

void AbstractSideBar::setExpanded(bool expanded)
{
    if (expanded == d->expanded)
        return;
    d->applyExpanded(expanded);
}

// With limits of 240 and 500, 100 becomes 240 and 900 becomes 500. While collapsed the value is
// just remembered for the next expansion.
void AbstractSideBar::setExpandedWidth(int width)
{
    const int bounded = qMax(d->minimumExpandedWidth, qMin(d->maximumExpandedWidth, width));
    // Also ends the round trip: setFixedWidth leads to resizeEvent, which calls back with the same
    // width and stops here.
    if (bounded == d->expandedWidth)
        return;
    qCDebug(lcUiSidebar) << "Change expandedWidth to:" << bounded;
    d->expandedWidth = bounded;
    if (d->expanded) {
        qCDebug(lcUiSidebar) << "Is expanded yet, apply new expandedWidth" << bounded;
        setFixedWidth(bounded);
    }
}

WynButton* AbstractSideBar::headerButton(int id) const
{
    return d->headerButtons.value(id);
}

WynStackedWidget* AbstractSideBar::tabsButtonsStack() const
{
    return d->tabsButtonsStack;
}

WynStackedWidget* AbstractSideBar::pagesStack() const
{
    return d->pagesStack;
}

QWidget* AbstractSideBar::resizer() const
{
    return d->resizer;
}

QWidget* AbstractSideBar::titleLabel() const
{
    return d->titleLabel;
}

void AbstractSideBar::setTitleText(const QString& text)
{
    d->titleLabel->setText(text);
}

void AbstractSideBar::setTitleEnabled(bool enabled)
{
    d->titleLabel->setEnabled(enabled);
}

// A disabled handle does not pick up hovering in onMouseMoved, and without hovering a press starts
// no drag.
void AbstractSideBar::setResizerEnabled(bool enabled)
{
    d->resizer->setEnabled(enabled);
}

// Refreshes the tooltip, the one text this class translates itself; the title comes from outside
// through setTitleText.
void AbstractSideBar::translateUi()
{
    d->updateHeaderToolTip();
}

// Covers widths that come from the layout; one beyond the limits, such as 600 with a maximum of
// 500, is bounded and fixed again. Collapsed widths are skipped, as the strip's width would
// replace the remembered one.
void AbstractSideBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The width the bar really got is the one to keep.
    if (d->expanded)
        setExpandedWidth(width());
}
