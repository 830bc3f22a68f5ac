/*
 * Builds the diagnostics window and feeds its rows from the application's event filter, its focus
 * signals, a timer and the mouse signal of the current document's tool modes. The constructor
 * fills the private part with tabs and views and then restores the saved tab indexes; the
 * destructor saves them and drops the private part. When the current document changes, the views
 * are pointed at its undo stack and models, or at null when there is none. The handlers test the
 * private pointer first, because it is reset while the widgets still exist.
 */
#include "ui/servicemodewindow.h"

#include "core/docwrapper.h"
#include "core/models/bookmarksmodel.h"
#include "core/models/pagesmodel.h"
#include "core/toolmodesprovider.h"
#include "shared/settingsprovider.h"
#include "ui/servicemodewindow_p.h"

#include <QApplication>
#include <QBoxLayout>
#include <QDebug>
#include <QEvent>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QTimer>
#include <QTreeView>
#include <QUndoView>
#include <QWindow>

namespace {

constexpr int RefreshIntervalMs = 500;

// Joins object name and suffix: a window named "ServiceModeWindow" keeps its open tab under
// "ServiceModeWindow_LastTab". The object name must therefore be set before state is read or
// written.
QString settingsKey(const QObject* window, const char* suffix)
{
    return window->objectName() + QLatin1String(suffix);
}

} // namespace

ServiceModeWindow::ServiceModeWindow(QWidget* parent)
    : WynWindow(DragToMove | Resizable | HasMinimizeButton | HasMaximizeButton | HasTitleBar, parent, Default)
    , d(new Private(this))
{
    // Must precede readState() at the end of the constructor, since the settings keys start with
    // this name.
    setObjectName(QStringLiteral("ServiceModeWindow"));
    setTitle(QStringLiteral("Service window"));
    // The program's resources carry its icon as a vector image only.
    setTitleIcon(QStringLiteral(":/svg/mainicon.svg"));
    setBackground(QBrush(QColor(255, 255, 255)));
    setFont(QFont(QStringLiteral("Segoe UI"), 10));

    auto* layout = new QVBoxLayout(centralWidget());
    d->tabs = new QTabWidget(centralWidget());
    layout->addWidget(d->tabs);

    // The four views have no parent here; addTab() takes them over further down. They stay empty
    // until onDocWrapperChanged() gives them a stack or a model.
    d->undoView = new QUndoView;
    d->undoView->setFrameStyle(0);
    d->pagesView = new QListView;
    d->pagesView->setFrameStyle(0);
    d->annotsView = new QTreeView;
    d->annotsView->setFrameStyle(0);
    d->bookmarksView = new QTreeView;
    d->bookmarksView->setFrameStyle(0);

    // The live rows scroll: their texts change with every mouse move and must not resize the window.
    d->tabs->addTab(d->scrollable(d->createToolModeTab()), QStringLiteral("ToolMode"));
    d->tabs->addTab(d->scrollable(d->createStatsTab()), QStringLiteral("Stats&Buttons"));
    d->tabs->addTab(d->createDialogsTab(), QStringLiteral("Dialogs"));
    d->tabs->addTab(d->createTranslationsTab(), QStringLiteral("Translations"));
    d->tabs->addTab(d->createDocFontsTab(), QStringLiteral("DocFonts"));
    d->tabs->addTab(d->undoView, QStringLiteral("DocUndoStack"));
    d->tabs->addTab(d->createDocPropsTab(), QStringLiteral("DocProps"));
    d->tabs->addTab(d->pagesView, QStringLiteral("DocPages"));
    d->tabs->addTab(d->annotsView, QStringLiteral("DocAnnots"));
    d->tabs->addTab(d->bookmarksView, QStringLiteral("DocBookmarks"));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* hideButton = new QPushButton(QStringLiteral("Hide"), this);
    auto* closeButton = new QPushButton(QStringLiteral("Close"), this);
    buttons->addWidget(hideButton);
    buttons->addWidget(closeButton);
    layout->addLayout(buttons);
    connect(hideButton, &QPushButton::clicked, this, &QWidget::hide);
    connect(closeButton, &QPushButton::clicked, this, &QWidget::close);

    // A filter on the application object sees the events of all objects in the GUI thread, so
    // mouse moves over the program's other windows arrive here too.
    qApp->installEventFilter(this);

    // The hooks may fire while the window's widgets go down, after the private part has gone.
    connect(qApp, &QGuiApplication::focusObjectChanged, this, [this](QObject* object) {
        if (d)
            d->setRow(Private::FocusObjectRow, describeObject(object));
    });
    connect(qApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* focusWindow) {
        if (d)
            d->setRow(Private::FocusWindowRow, describeObject(focusWindow));
    });
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
        if (d)
            d->setRow(Private::FocusWidgetRow,
                      QStringLiteral("<b>%1</b>, previous: %2").arg(describeObject(now), describeObject(old)));
    });

    d->refreshTimer = new QTimer(this);
    d->refreshTimer->setInterval(RefreshIntervalMs);
    connect(d->refreshTimer, &QTimer::timeout, this, [this] {
        if (d)
            d->updateActiveWindows();
    });
    d->refreshTimer->start();

    // Comes after the tabs and buttons are in place, because the minimum is worked out from the
    // finished layout.
    d->applyMinimumSize(QSize(640, 480));
    ServiceModeWindow::readState();
    qDebug() << "Instance created:" << this;
}

ServiceModeWindow::~ServiceModeWindow()
{
    // Has to run before d.reset(): without the private part writeState() returns before it stores
    // the tab indexes.
    ServiceModeWindow::writeState();
    qApp->removeEventFilter(this);
    // The widgets the private part points to are children of the window and are deleted later, by
    // the QWidget destructor.
    d.reset();
    qDebug() << "Instance destroyed:" << this;
}

void ServiceModeWindow::readState()
{
    WynWindow::readState();
    SettingsProvider* settings = SettingsProvider::instance();
    if (!settings || !d)
        return;
    // An index that does not exist leaves the tab widget's choice.
    d->tabs->setCurrentIndex(settings->value(settingsKey(this, "_LastTab"), 0).toInt());
    // The inner font tabs are optional; without them their stored index is neither read nor, in
    // writeState(), overwritten.
    if (d->fontsTabs)
        d->fontsTabs->setCurrentIndex(settings->value(settingsKey(this, "_LastFontsTab"), 0).toInt());
}

void ServiceModeWindow::writeState()
{
    WynWindow::writeState();
    SettingsProvider* settings = SettingsProvider::instance();
    if (!settings || !d)
        return;
    settings->setValue(settingsKey(this, "_LastTab"), d->tabs->currentIndex());
    if (d->fontsTabs)
        settings->setValue(settingsKey(this, "_LastFontsTab"), d->fontsTabs->currentIndex());
}

QTabWidget* ServiceModeWindow::tabs() const
{
    return d->tabs;
}

QLabel* ServiceModeWindow::inspectorLabel(int row) const
{
    return row >= 0 && row < Private::InspectorRowCount ? d->inspectorLabels[row] : nullptr;
}

QLabel* ServiceModeWindow::trackerZoneLabel() const
{
    return d->trackerZoneLabel;
}

QLabel* ServiceModeWindow::objectUnderMouseLabel() const
{
    return d->objectUnderMouseLabel;
}

bool ServiceModeWindow::eventFilter(QObject* watched, QEvent* event)
{
    // Mouse moves arrive very often, so a hidden window spends no more than this test on them.
    if (d && event->type() == QEvent::MouseMove && isVisible())
        d->updateUnderMouse();
    return WynWindow::eventFilter(watched, event);
}

void ServiceModeWindow::onDocWrapperChanged()
{
    if (!d)
        return;
    // From here on a null doc stands for "no usable document", and each line below turns it into
    // null for its view, which detaches the view from the previous document.
    DocWrapper* doc = hasValidDocWrapper() ? docWrapper() : nullptr;
    d->undoView->setStack(doc ? doc->qUndoStack() : nullptr);
    d->pagesView->setModel(doc ? doc->pagesModel() : nullptr);
    d->annotsView->setModel(doc ? doc->annotsModel() : nullptr);
    d->bookmarksView->setModel(doc ? doc->bookmarksModel() : nullptr);
    // The signal belongs to one document's tools provider, so the connection is made anew for each
    // document; without a document or a provider there is none.
    if (ToolModesProvider* tools = doc ? doc->toolModesProvider() : nullptr)
        addDocConnection(connect(tools, &ToolModesProvider::dbgMouseMoved, this, &ServiceModeWindow::onDbgMouseMoved));
    d->refreshDocProps();
    d->refreshDocFonts();
    d->refreshPageFonts();
}

QWidget* ServiceModeWindow::Private::scrollable(QWidget* page)
{
    auto* area = new QScrollArea(window);
    area->setFrameShape(QFrame::NoFrame);
    // Lets the page fill the viewport when the window grows; otherwise it would keep its own size
    // inside the area.
    area->setWidgetResizable(true);
    area->setWidget(page);
    return area;
}

void ServiceModeWindow::Private::applyMinimumSize(const QSize& size)
{
    // The window's root layout sets the window's minimum size from its content, so the content
    // gets what the title bar and borders leave of the size.
    QWidget* content = window->centralWidget();
    // Measures first, then corrects. With a size of 640 x 480 and a window minimum that comes out
    // as 642 x 512, the chrome is 2 x 32, so the content gets 638 x 448 and the window ends at 640
    // x 480. A size smaller than the chrome gives 0 rather than a negative minimum.
    content->setMinimumSize(size);
    // Makes the layout recalculate at once; without it the next line would read a minimum from
    // before the change.
    window->layout()->activate();
    const QSize chrome = window->minimumSize() - size;
    content->setMinimumSize((size - chrome).expandedTo(QSize(0, 0)));
    window->layout()->activate();
}

