/*
 * Builds the three tool palettes from static tables and works out from the current mode and tool
 * which strip and side page to show and whether the bar stands open. A palette button does not
 * change the bar directly: it is registered with the action registry under its tool, and the bar
 * reacts when its mode and tool handlers are called. The mode handler picks the strip or hides the
 * bar; the tool handler picks the page and expands or collapses. The constructor runs both once,
 * after the widgets they work on exist. Tool tips are set in translateUi(), not during
 * construction.
 */
#include "ui/mainwindow/leftsidebar.h"

#include "core/toolmodesprovider.h"
#include "shared/actionsprovider.h"
#include "ui/mainwindow/sidebarpages/formstoolwidget.h"
#include "ui/mainwindow/sidebarpages/objectpropertieswidget.h"
#include "ui/mainwindow/sidebarpages/stampsgallerywidget.h"
#include "ui/mainwindow/sidebarscontainer.h"
#include "ui/uihost.h"

#include <wyndesktopapp/style/wynstyle.h>
#include <wyndesktopapp/widgets/wynbutton.h>
#include <wyndesktopapp/widgets/wyndelimiter.h>
#include <wyndesktopapp/widgets/wynstackedwidget.h>

#include <QCoreApplication>
#include <QMap>
#include <QVBoxLayout>

namespace {

constexpr int ToolButtonType = 1008;
constexpr int DelimiterColorRole = 1001;
constexpr int HandButtonExtraMetric = 1017;

using T = Enums::ToolType;

// One palette entry: a tool button, or a delimiter line (Null).
struct PaletteItem {
    // Null makes the entry a delimiter, and buildPalette() then reads neither the icon nor the
    // tip.
    T tool;
    const char* icon;
    // Untranslated source text. It points to a string literal, so the pointer stays valid for the
    // whole run and can be translated afresh after a language change.
    const char* toolTip;
};

// The tips are marked where they stand, so that the translation tools find them.
#define WYN_TOOL(tool, icon, tip) {T::tool, icon, tip}
#define WYN_LINE {T::Null, nullptr, nullptr}

// The order of the entries is the order on screen, from top to bottom.
const PaletteItem ContentPalette[] = {
    WYN_LINE,
    WYN_TOOL(ContentHandTool, ":/svg/tool-hand-22.svg", QT_TRANSLATE_NOOP("MainWindow_LeftSideBar", "Hand tool")),
    WYN_LINE,
    WYN_TOOL(ContentSelectTool, ":/svg/tool-select-20.svg", QT_TRANSLATE_NOOP("MainWindow_LeftSideBar", "Select tool")),
    WYN_LINE,
    WYN_TOOL(ContentEditTextTool, ":/svg/tool-text-20.svg", QT_TRANSLATE_NOOP("MainWindow_LeftSideBar", "Edit text")),
    WYN_TOOL(ContentAddImageTool, ":/svg/tool-image-20.svg", QT_TRANSLATE_NOOP("MainWindow_LeftSideBar", "Add image")),
    WYN_TOOL(ContentDrawRectTool, ":/svg/tool-rect-20.svg", QT_TRANSLATE_NOOP("MainWindow_LeftSideBar", "Add rectangle")),
    WYN_TOOL(ContentDrawCircleTool, ":/svg/tool-circle-20.svg", QT_TRANSLATE_NOOP("MainWindow_LeftSideBar", "Add circle")),
    WYN_TOOL(ContentDrawLineTool, ":/svg/tool-line-20.svg", QT_TRANSLATE_NOOP("MainWindow_LeftSideBar", "Add line")),
    WYN_TOOL(ContentDrawArrowTool, ":/svg/tool-arrow-20.svg", QT_TRANSLATE_NOOP("MainWindow_LeftSideBar", "Add arrow")),
};

const PaletteItem AnnotsPalette[] = {
    WYN_LINE,
    WYN_TOOL(AnnotsHandTool, ":/svg/tool-hand-22.svg", QT_TRANSLATE_NOOP("MainWindow_LeftSideBar", "Hand tool")),
    WYN_LINE,
    WYN_TOOL(AnnotsSelectTool, ":/svg/tool-select-20.svg", QT_TRANSLATE_NOOP("MainWindow_LeftSideBar", "Select tool")),
    WYN_LINE,
    WYN_TOOL(AnnotsTypewriterTool, ":/svg/tool-typewriter-20.svg", QT_TRANSLATE_NOOP("MainWindow_LeftSideBar", "Add typewriter")),
    WYN_TOOL(AnnotsManageStampsTool, ":/svg/tool-stamp-20.svg", QT_TRANSLATE_NOOP("MainWindow_LeftSideBar", "Manage Stamps")),
    WYN_TOOL(AnnotsStickyNoteTool, ":/svg/tool-sticky-note-20.svg", QT_TRANSLATE_NOOP("MainWindow_LeftSideBar", "Add sticky note")),
    WYN_TOOL(AnnotsAreaHighlightTool, ":/svg/tool-area-highlight-20.svg", QT_TRANSLATE_NOOP("MainWindow_LeftSideBar", "Highlight area")),
    WYN_TOOL(AnnotsTextHighlightTool, ":/svg/tool-text-highlight-20.svg", QT_TRANSLATE_NOOP("MainWindow_LeftSideBar", "Highlight text")),
    WYN_TOOL(AnnotsTextUnderlineTool, ":/svg/tool-underline-20.svg", QT_TRANSLATE_NOOP("MainWindow_LeftSideBar", "Underline")),
    WYN_TOOL(AnnotsTextStrikeoutTool, ":/svg/tool-strikeout-20.svg", QT_TRANSLATE_NOOP("MainWindow_LeftSideBar", "Strikeout")),
    WYN_TOOL(AnnotsTextWavyUnderlineTool, ":/svg/tool-wavy-20.svg", QT_TRANSLATE_NOOP("MainWindow_LeftSideBar", "Wavy underline")),
    WYN_TOOL(AnnotsDrawRectTool, ":/svg/tool-rect-20.svg", QT_TRANSLATE_NOOP("MainWindow_LeftSideBar", "Add rectangle")),
    WYN_TOOL(AnnotsDrawCircleTool, ":/svg/tool-circle-20.svg", QT_TRANSLATE_NOOP("MainWindow_LeftSideBar", "Add circle")),
    WYN_TOOL(AnnotsDrawLineTool, ":/svg/tool-line-20.svg", QT_TRANSLATE_NOOP("MainWindow_LeftSideBar", "Add line")),
    WYN_TOOL(AnnotsDrawArrowTool, ":/svg/tool-arrow-20.svg", QT_TRANSLATE_NOOP("MainWindow_LeftSideBar", "Add arrow")),
    WYN_TOOL(AnnotsPencilTool, ":/svg/tool-pencil-20.svg", QT_TRANSLATE_NOOP("MainWindow_LeftSideBar", "Pencil tool")),
    WYN_TOOL(AnnotsEraserTool, ":/svg/tool-eraser-20.svg", QT_TRANSLATE_NOOP("MainWindow_LeftSideBar", "Eraser tool")),
};

// Both tools count as hand or select tools, so choosing one leaves a bar that the user has closed
// as it is.
const PaletteItem FormsPalette[] = {
    WYN_LINE,
    WYN_TOOL(FormsHandTool, ":/svg/tool-hand-22.svg", QT_TRANSLATE_NOOP("MainWindow_LeftSideBar", "Hand tool")),
    WYN_LINE,
    WYN_TOOL(FormsSelectTool, ":/svg/tool-select-20.svg", QT_TRANSLATE_NOOP("MainWindow_LeftSideBar", "Select tool")),
    WYN_LINE,
};

#undef WYN_TOOL
#undef WYN_LINE

// Decides two things: these buttons are allowed more height in buildPalette(), and choosing these
// tools does not open a collapsed bar in onCurrentToolChanged(). A hand or select tool for a
// further mode has to be added here to get both.
bool isHandOrSelectTool(T tool)
{
    switch (tool) {
    case T::ContentHandTool:
    case T::ContentSelectTool:
    case T::AnnotsHandTool:
    case T::AnnotsSelectTool:
    case T::FormsHandTool:
    case T::FormsSelectTool: return true;
    default: return false;
    }
}

} // namespace

// The widget pointers do not own anything: the palettes and pages are Qt children and are deleted
// with their parents.
class LeftSideBar::Private {
public:
    explicit Private(LeftSideBar* owner)
        : q(owner)
    {
    }

    LeftSideBar* q;
    // Set only when the bar was collapsed because the tool had no page, not when the user closed
    // it. It lets the next tool with a page open the bar again.
    bool collapsedForNoPage = false;
    // True until the wiring block of onCurrentToolChanged() has run once. It makes that block run
    // even if the wanted page is already the stack's current widget.
    bool pageRewirePending = true;
    QWidget* contentToolBar = nullptr;
    QWidget* annotsToolBar = nullptr;
    QWidget* formsToolBar = nullptr;
    // Keyed by the numeric tool value. Both maps are filled together, so each button has its tip
    // under the same key.
    QMap<int, WynButton*> toolButtons;
    QMap<int, const char*> toolTips;
    ObjectPropertiesWidget* propertiesPage = nullptr;
    StampsGalleryWidget* stampsPage = nullptr;
    FormsToolWidget* formsPage = nullptr;
    // The connections from a side page to the bar's title, kept so that they can be cut before
    // another page is connected.
    QList<QMetaObject::Connection> pageConnections;

    template <size_t N>
    QWidget* buildPalette(const PaletteItem (&items)[N], const char* name);
    AbstractSideWidget* pageForTool(T tool) const;
};

// Turns one table into a strip page and adds it to the buttons stack. The array is taken by
// reference so that its length is deduced and a table can grow without a count to maintain.
// Buttons and lines are children of the page, and the page is a child of the stack.
template <size_t N>
QWidget* LeftSideBar::Private::buildPalette(const PaletteItem (&items)[N], const char* name)
{
    auto* page = new QWidget(q->tabsButtonsStack());
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    WynStyle* style = WynStyle::instance();
    const QColor lineColor = style ? style->color(DelimiterColorRole) : QColor(0x75, 0x75, 0x75);
    // Twice the style's metric; without a style the fallback gives 2 * 3 = 6 extra pixels.
    const int extra = 2 * (style ? style->metric(HandButtonExtraMetric) : 3);
    ActionsProvider* actions = ActionsProvider::instance();
    for (const PaletteItem& item : items) {
        if (item.tool == T::Null) {
            layout->addWidget(new WynDelimiter(lineColor, 1, 1, 0, Qt::Horizontal, page));
            continue;
        }
        const QString icon = QString::fromLatin1(item.icon);
        // Without a style the button is a bare one that is not given the icon.
        WynButton* button = style ? style->createButton(ToolButtonType, icon, page) : new WynButton(page);
        if (isHandOrSelectTool(item.tool))
            button->setMaximumHeight(button->maximumHeight() + extra);
        layout->addWidget(button);
        toolButtons.insert(int(item.tool), button);
        toolTips.insert(int(item.tool), item.toolTip);
        // The tool travels as the action's user data, which is what tells the buttons of this one
        // action type apart.
        if (actions)
            actions->registerButton(Enums::Tools_BeginTool, button, QVariant::fromValue(item.tool));
    }
    // Takes up the height left over, so the buttons stay together at the top.
    layout->addStretch();
    page->setObjectName(QLatin1String(name));
    q->tabsButtonsStack()->addWidget(page);
    return page;
}

// The first test is a numeric range and so depends on the order of the ToolType values: a tool
// inserted between the two ends gets the properties page without a change here. The stamps tool
// reaches its own test only if its value lies outside that range. Null means that the tool has no
// side page.
AbstractSideWidget* LeftSideBar::Private::pageForTool(T tool) const
{
    const int value = int(tool);
    if (value >= int(T::ContentHandTool) && value <= int(T::AnnotsEraserTool))
        return propertiesPage;
    if (tool == T::AnnotsManageStampsTool)
        return stampsPage;
    if (tool == T::FormsHandTool || tool == T::FormsSelectTool)
        return formsPage;
    return nullptr;
}

LeftSideBar::LeftSideBar(SideBarsContainer* parent)
    : AbstractSideBar(Qt::LeftEdge, parent)
    , d(new Private(this))
{
    d->contentToolBar = d->buildPalette(ContentPalette, "ContentToolBar");
    d->annotsToolBar = d->buildPalette(AnnotsPalette, "AnnotsToolBar");
    d->formsToolBar = d->buildPalette(FormsPalette, "FormsToolBar");
    d->propertiesPage = new ObjectPropertiesWidget(this);
    d->stampsPage = new StampsGalleryWidget(this);
    d->formsPage = new FormsToolWidget(this);
    pagesStack()->addWidget(d->propertiesPage);
    pagesStack()->addWidget(d->stampsPage);
    pagesStack()->addWidget(d->formsPage);
    // While the bar is collapsed for lack of a page this button is disabled, so a click cannot
    // open an empty bar.
    connect(headerButton(0), &WynButton::clicked, this, [this] { setExpanded(!isExpanded()); });
    UiHost* host = UiHost::instance();
    const T tool = host ? host->currentToolType() : T::Null;
    // The mode comes first so that the strip is chosen before the page. Without a host both
    // handlers get values derived from the Null tool.
    onCurrentToolModeChanged(toolModeForToolType(tool));
    onCurrentToolChanged(tool);
}

// Defined here because the unique_ptr needs the complete Private class to delete it.
LeftSideBar::~LeftSideBar() = default;

void LeftSideBar::translateUi()
{
    AbstractSideBar::translateUi();
    d->propertiesPage->translateUi();
    d->stampsPage->translateUi();
    d->formsPage->translateUi();
    // The context must be the same string as in the palette tables, otherwise the lookup finds
    // nothing and returns the English source text.
    for (auto it = d->toolButtons.cbegin(); it != d->toolButtons.cend(); ++it)
        it.value()->setToolTip(QCoreApplication::translate("MainWindow_LeftSideBar", d->toolTips.value(it.key())));
}

WynButton* LeftSideBar::toolButton(Enums::ToolType tool) const
{
    return d->toolButtons.value(int(tool));
}

QWidget* LeftSideBar::paletteFor(Enums::ToolMode mode) const
{
    switch (mode) {
    case Enums::ToolMode::ContentMode: return d->contentToolBar;
    case Enums::ToolMode::AnnotsMode: return d->annotsToolBar;
    case Enums::ToolMode::FormsMode: return d->formsToolBar;
    default: return nullptr;
    }
}

ObjectPropertiesWidget* LeftSideBar::propertiesPage() const
{
    return d->propertiesPage;
}

StampsGalleryWidget* LeftSideBar::stampsPage() const
{
    return d->stampsPage;
}

FormsToolWidget* LeftSideBar::formsPage() const
{
    return d->formsPage;
}

void LeftSideBar::onCurrentToolModeChanged(Enums::ToolMode mode)
{
    // No mode leaves the strip and the visibility as they are. This case and page management have
    // no palette, so both must return before paletteFor() is used.
    if (mode == Enums::ToolMode::Null)
        return;
    if (mode == Enums::ToolMode::ManagePagesMode) {
        hide();
        return;
    }
    show();
    tabsButtonsStack()->setCurrentWidget(paletteFor(mode));
}

// Works in two parts: first the page and its title, then the expansion. The second part tells a
// collapse made here from one made by the user, and only the first kind is undone for a hand or
// select tool.
void LeftSideBar::onCurrentToolChanged(Enums::ToolType tool)
{
    // The page, title and expansion stay untouched, so they are as before when page management
    // ends.
    if (tool == T::ManagePagesDummyTool)
        return;
    AbstractSideWidget* page = d->pageForTool(tool);
    if (page != pagesStack()->currentWidget() || d->pageRewirePending) {
        while (!d->pageConnections.isEmpty())
            disconnect(d->pageConnections.takeFirst());
        if (page) {
            d->pageConnections << connect(page, &AbstractSideWidget::titleChanged, this, &AbstractSideBar::setTitleText);
            d->pageConnections << connect(page, &AbstractSideWidget::enabledChanged, this,
                                          &AbstractSideBar::setTitleEnabled);
            // The signals report only later changes, so the present state is copied once by hand.
            setTitleEnabled(page->isEnabled());
            setTitleText(page->title());
            pagesStack()->setCurrentWidget(page);
        }
        d->pageRewirePending = false;
    }
    // An open bar stays open for a tool with a page. For one without, it collapses, locks the
    // header button and notes that it did so itself.
    if (isExpanded()) {
        if (!page) {
            setExpanded(false);
            headerButton(0)->setEnabled(false);
            d->collapsedForNoPage = true;
        }
        return;
    }
    if (!page)
        return;
    // Suppose the stamps page is open and a tool without a page is chosen: the flag is set, and
    // the hand tool then reopens the bar. Had the user closed it with the header button, the flag
    // would be false and the hand tool would leave it closed, while the stamps tool would still
    // open it.
    if (d->collapsedForNoPage) {
        setExpanded(true);
        headerButton(0)->setEnabled(true);
        d->collapsedForNoPage = false;
    } else if (!isHandOrSelectTool(tool)) {
        setExpanded(true);
        headerButton(0)->setEnabled(true);
    }
}
