/*
 * Offers three markup buttons beside the pointer while text is marked. onDocWrapperChanged listens
 * to the current document's tool modes; their report runs through onTextMarkingChanged, which
 * places the popup, and showEvent then sets up the connections and the mouse watcher that can end
 * the shown state. The ways out call detachVisibleState before fadeOut, and hideEvent detaches
 * once more for hides from elsewhere. A click travels through ActionsProvider and comes back to
 * onActionTriggered, which hands the markup's bit to the tool modes.
 */
#include "ui/mainwindow/formattingpopup.h"

#include "core/docwrapper.h"
#include "core/toolmodesprovider.h"
#include "core/viewerhostwidget.h"
#include "shared/actionsprovider.h"
#include "shared/logging.h"

#include <wyndesktopapp/eventfilters/wynglobalmousewatcher.h>
#include <wyndesktopapp/style/wynstyle.h>
#include <wyndesktopapp/widgets/wynbutton.h>

#include <QCoreApplication>
#include <QCursor>
#include <QHBoxLayout>
#include <QPointer>

namespace {

constexpr int ButtonType = 1019;
constexpr int KeepMarginMetric = 1006;
constexpr double ShownOpacity = 0.7;

// The object-type bits of the three text markups.
constexpr quint64 HighlightBit = quint64(1) << 19;
constexpr quint64 UnderlineBit = quint64(1) << 20;
constexpr quint64 StrikeoutBit = quint64(1) << 21;

} // namespace

class FormattingPopup::Private {
public:
    WynButton* highlightButton = nullptr;
    WynButton* underlineButton = nullptr;
    WynButton* strikeoutButton = nullptr;
    // Filled by showEvent and emptied by detachVisibleState, as is the mouse watcher below.
    QList<QMetaObject::Connection> visibleStateConnections;
    QPointer<WynGlobalMouseWatcher> mouseWatcher;
    int keepMargin = 50;

    bool anyButtonEnabled() const
    {
        return highlightButton->isEnabled() || underlineButton->isEnabled() || strikeoutButton->isEnabled();
    }
};

FormattingPopup::FormattingPopup(QWidget* parent)
    : WynWindow(0, parent, WynWindow::Default)
    , d(new Private)
{
    setBackground(QBrush(Qt::white));
    setIdleOpacity(ShownOpacity);
    setObjectName(QStringLiteral("Formatting Popup"));
    // The viewer keeps the focus while the popup shows.
    setShowWithoutActivating(true);

    WynWidget* content = centralWidget();
    if (!content) {
        content = new WynWidget(this);
        setCentralWidget(content);
    }
    auto* layout = new QHBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    WynStyle* style = WynStyle::instance();
    ActionsProvider* actions = ActionsProvider::instance();
    const struct {
        WynButton** button;
        const char* icon;
        quint64 bit;
    } buttons[] = {
        {&d->highlightButton, ":/svg/tool-text-highlight-20.svg", HighlightBit},
        {&d->underlineButton, ":/svg/tool-underline-20.svg", UnderlineBit},
        {&d->strikeoutButton, ":/svg/tool-strikeout-20.svg", StrikeoutBit},
    };
    // The table points at the fields, so this loop fills all three, and its order is the buttons'
    // order in the layout. translateUi reads the fields unchecked and must run after it.
    for (const auto& entry : buttons) {
        const QString icon = QString::fromLatin1(entry.icon);
        WynButton* button = style ? style->createButton(ButtonType, icon, content) : new WynButton(content);
        button->setPadding(QMargins(5, 5, 5, 5));
        // The bit goes along as user data: a click on Underline reports 1 << 20 to
        // onActionTriggered.
        if (actions)
            actions->registerButton(Enums::FormattingPopup_FastAnnot, button, QVariant::fromValue(entry.bit));
        layout->addWidget(button);
        *entry.button = button;
    }
    // Without a style the margin stays at its initial 50.
    if (style)
        d->keepMargin = style->metric(KeepMarginMetric);
    translateUi();
    // Hidden until text is marked, also when the main window shows.
    hide();
    qCDebug(lcUiFastAnnotPopup) << "Instance created:" << this;
}

FormattingPopup::~FormattingPopup()
{
    qCDebug(lcUiFastAnnotPopup) << "Instance destroyed:" << this;
}

void FormattingPopup::translateUi()
{
    WynWindow::translateUi();
    d->highlightButton->setToolTip(QCoreApplication::translate("MainWindow_FormattingPopup", "Highlight"));
    d->underlineButton->setToolTip(QCoreApplication::translate("MainWindow_FormattingPopup", "Underline"));
    d->strikeoutButton->setToolTip(QCoreApplication::translate("MainWindow_FormattingPopup", "Strikeout"));
}

// A pointer at (500, 300) gives the pixel at (480, 320), so a popup aligned to it has its left
// edge 20 px left of the pointer.
QRect FormattingPopup::anchorRect(const QPoint& pointer)
{
    return QRect(pointer.x() - 20, pointer.y() + 20, 1, 1);
}

// For a popup of 90 by 30 and a margin of 50 the kept area runs from -50 to 139 across and from
// -50 to 79 down, edges included.
bool FormattingPopup::keepsPointer(const QSize& popupSize, const QPoint& point, int margin)
{
    return QRect(QPoint(0, 0), popupSize).adjusted(-margin, -margin, margin, margin).contains(point);
}

WynButton* FormattingPopup::highlightButton() const
{
    return d->highlightButton;
}

WynButton* FormattingPopup::underlineButton() const
{
    return d->underlineButton;
}

WynButton* FormattingPopup::strikeoutButton() const
{
    return d->strikeoutButton;
}

int FormattingPopup::keepMargin() const
{
    return d->keepMargin;
}

bool FormattingPopup::hasVisibleState() const
{
    return !d->visibleStateConnections.isEmpty() || d->mouseWatcher;
}

void FormattingPopup::onDocWrapperChanged()
{
    // The shown popup belongs to the previous document's marking, so it goes before the new
    // document is connected.
    if (isVisible()) {
        qCDebug(lcUiFastAnnotPopup) << "Hide, because current docwrapper changed";
        detachVisibleState();
        fadeOut();
    }
    if (!hasValidDocWrapper())
        return;
    if (ToolModesProvider* tools = docWrapper()->toolModesProvider()) {
        // Queued: the popup never reacts inside the engine's event handling.
        addDocConnection(connect(tools, &ToolModesProvider::fastAnnotAvailableChanged, this,
                                 &FormattingPopup::onFastAnnotAvailableChanged, Qt::QueuedConnection));
    }
}

void FormattingPopup::onFastAnnotAvailableChanged(bool available)
{
    // The signal is queued, so this is the pointer's place when the report is handled, not when
    // the text was marked.
    onTextMarkingChanged(available, QCursor::pos());
}

void FormattingPopup::onTextMarkingChanged(bool available, const QPoint& pointer)
{
    if (!available) {
        qCDebug(lcUiFastAnnotPopup) << "Hide fastannot popup due to text marking was cleared";
        detachVisibleState();
        fadeOut();
        return;
    }
    // With nothing to click the popup is not shown; one already showing stays where it is.
    if (!d->anyButtonEnabled()) {
        qCDebug(lcUiFastAnnotPopup) << "All fastannot actions are disabled, ignore event";
        return;
    }
    const QRect anchor = anchorRect(pointer);
    qCDebug(lcUiFastAnnotPopup) << "Show fastannot popup:" << anchor;
    // Below the anchor with the left edges equal; above it where the screen leaves no room below.
    placeNextTo(anchor, Qt::BottomEdge, Qt::AlignLeft, true);
}

void FormattingPopup::onMouseMoved(const QPoint& rawGlobalPos)
{
    // A queued move can still arrive after the popup has hidden and its connections are cut.
    if (!isVisible())
        return;
    const QPoint point = WynGlobalMouseWatcher::mapFromRawGlobal(this, rawGlobalPos);
    if (keepsPointer(size(), point, d->keepMargin))
        return;
    detachVisibleState();
    fadeOut();
}

void FormattingPopup::onCanvasScrolled()
{
    detachVisibleState();
    fadeOut();
}

void FormattingPopup::showEvent(QShowEvent* event)
{
    // The scroll source comes from the document, so without a valid one nothing is attached.
    if (hasValidDocWrapper()) {
        qCDebug(lcUiFastAnnotPopup) << "Show popup, store visible state connections";
        // Connected only from showing until detachVisibleState: at other times triggered actions
        // do not reach the popup.
        if (ActionsProvider* actions = ActionsProvider::instance())
            d->visibleStateConnections << connect(actions, &ActionsProvider::triggered, this,
                                                  &FormattingPopup::onActionTriggered);
        if (ViewerHostWidget* host = docWrapper()->viewerHostWidget())
            d->visibleStateConnections << connect(host, &ViewerHostWidget::canvasScrollChanged, this,
                                                  &FormattingPopup::onCanvasScrolled);
        if (!d->mouseWatcher) {
            d->mouseWatcher = new WynGlobalMouseWatcher(this);
            // Queued: never inside the watcher's event filter.
            d->visibleStateConnections << connect(d->mouseWatcher.data(), &WynGlobalMouseWatcher::mouseMoved, this,
                                                  &FormattingPopup::onMouseMoved, Qt::QueuedConnection);
        }
    }
    WynWindow::showEvent(event);
}

// Runs twice on the usual way out, before fadeOut and again from hideEvent; the second call finds
// nothing and returns. Detaching before the fade also keeps a scroll or mouse move during it from
// starting it again.
void FormattingPopup::detachVisibleState()
{
    if (d->visibleStateConnections.isEmpty() && !d->mouseWatcher)
        return;
    qCDebug(lcUiFastAnnotPopup) << "Hide popup, disconnect visible state connections";
    for (const QMetaObject::Connection& connection : qAsConst(d->visibleStateConnections))
        disconnect(connection);
    d->visibleStateConnections.clear();
    if (d->mouseWatcher) {
        // Deleted later, since a call of the watcher may still be on the stack. Clearing the
        // pointer at once lets the next showEvent make a new one even before the old is gone.
        d->mouseWatcher->deleteLater();
        d->mouseWatcher.clear();
    }
}

void FormattingPopup::hideEvent(QHideEvent* event)
{
    detachVisibleState();
    WynWindow::hideEvent(event);
}

void FormattingPopup::onActionTriggered(Enums::ActionType actionType, const QVariant& userData)
{
    if (!hasValidDocWrapper()) {
        qWarning() << actionType << "no current doc, ignore";
        return;
    }
    if (actionType != Enums::FormattingPopup_FastAnnot)
        return;
    DocWrapper* doc = docWrapper();
    qCDebug(lcActionsProvider) << "FormattingPopup_FastAnnot action" << doc;
    bool ok = false;
    // User data that does not convert to a number is passed on as 0.
    const quint64 bits = userData.toULongLong(&ok);
    if (ToolModesProvider* tools = doc->toolModesProvider())
        tools->createFastAnnot(ok ? bits : 0);
}
