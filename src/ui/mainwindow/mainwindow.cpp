#include "ui/mainwindow/mainwindow.h"

#include "application.h"
#include "core/docwrapper.h"
#include "shared/actionsprovider.h"
#include "shared/logging.h"
#include "ui/mainwindow/menubar.h"
#include "ui/mainwindow/statusbar.h"
#include "ui/mainwindow/titlebaractions.h"

#include <wyndesktopapp/painting/wynstyle.h>
#include <wyndesktopapp/widgets/wyndelimiter.h>
#include <wyndesktopapp/widgets/wyntitlebar.h>
#include <wyndesktopapp/wynapplication.h>
#include <wyndesktopapp/wynsettings.h>
#include <wyndesktopapp/wynui.h>
#include <wyndesktopapp/wynupdatechecker.h>

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <QVersionNumber>

namespace {

constexpr int WindowFlags = WynWindow::DragToMove | WynWindow::Resizable | WynWindow::HasMinimizeButton
                            | WynWindow::HasMaximizeButton | WynWindow::HasTitleBar;
constexpr int DefaultWidthMetric = 1001;
constexpr int TitleFontSizeRole = 2;
constexpr int DelimiterColorRole = 1;
constexpr int UpdateLinkColorRole = 20;

WynSettings* frameworkSettings()
{
    WynApplication* app = WynApplication::instance();
    return app ? app->settings() : nullptr;
}

void processPendingEvents()
{
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

} // namespace

class MainWindow::Private : public QObject {
public:
    explicit Private(MainWindow* window)
        : owner(window)
    {
    }

    MainWindow* owner;
    TitleBarActions* titleBarActions = nullptr;
    QLabel* updateLinkLabel = nullptr;
    MenuBar* menuBar = nullptr;
    QWidget* documentArea = nullptr;
    StatusBar* statusBar = nullptr;

    void updateWindowTitle()
    {
        const QString title = QCoreApplication::translate("MainWindow_TitleBar", "PDF Editor") + QLatin1Char(' ')
                              + QCoreApplication::applicationVersion();
        owner->setTitle(title);
        owner->setWindowTitle(title);
    }

    void initUpdateNotice()
    {
        updateUpdateNotice();
        if (WynSettings* settings = frameworkSettings()) {
            connect(settings, &WynSettings::updateCheckerEnabledChanged, this, [this] { updateUpdateNotice(); });
            connect(settings, &WynSettings::updateCheckerShowedVersionChanged, this,
                    [this] { updateUpdateNotice(); });
        }
        connect(updateLinkLabel, &QLabel::linkActivated, this, [this] { onUpdateNoticeLinkActivated(); });
    }

    void updateUpdateNotice()
    {
        WynSettings* settings = frameworkSettings();
        const bool visible = settings
                             && updateNoticeDue(settings->get_updateCheckerEnabled(),
                                                settings->get_updateCheckerShowedVersion(),
                                                QCoreApplication::applicationVersion());
        if (visible)
            updateUpdateNoticeText();
        updateLinkLabel->setVisible(visible);
    }

    void updateUpdateNoticeText()
    {
        WynStyle* style = WynStyle::instance();
        const QColor color = style ? style->color(UpdateLinkColorRole) : QColor(Qt::blue);
        updateLinkLabel->setText(
            QStringLiteral("&nbsp;- <a href='link' style='color: %1; text-decoration: underline;'>%2</a>")
                .arg(color.name(), QCoreApplication::translate("MainWindow_TitleBar", "Update available")));
    }

    void onUpdateNoticeLinkActivated()
    {
        WynSettings* settings = frameworkSettings();
        WynUi* ui = WynUi::instance();
        WynApplication* app = WynApplication::instance();
        const WynUpdateChecker* checker = app ? app->updateChecker() : nullptr;
        if (settings && ui)
            ui->showUpdateAvailable(settings->get_updateCheckerShowedVersion(),
                                    checker ? checker->newFeaturesUrl() : QString(),
                                    checker ? checker->downloadUrl() : QString());
    }

    void buildTitleBar()
    {
        WynTitleBar* bar = owner->titleBar();
        titleBarActions = new TitleBarActions(owner);
        updateLinkLabel = new QLabel(owner);
        updateLinkLabel->setTextFormat(Qt::RichText);
        if (!bar)
            return;
        bar->leftLayout()->addWidget(titleBarActions);
        if (WynStyle* style = WynStyle::instance())
            style->applyFontSize(bar, TitleFontSizeRole);
        QHBoxLayout* main = bar->mainLayout();
        const int titleIndex = main->indexOf(bar->titleLabel());
        if (titleIndex >= 0) {
            main->insertStretch(titleIndex);
            main->insertWidget(titleIndex + 2, updateLinkLabel);
            main->insertStretch(titleIndex + 3);
        } else {
            main->addWidget(updateLinkLabel);
        }
        bar->rightLayout()->setContentsMargins(0, 0, 16, 0);
    }

    void buildClientArea()
    {
        WynWidget* central = owner->centralWidget();
        if (!central) {
            central = new WynWidget(owner);
            owner->setCentralWidget(central);
        }
        auto* layout = new QVBoxLayout(central);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        menuBar = new MenuBar(central);
        layout->addWidget(menuBar);
        WynStyle* style = WynStyle::instance();
        const QColor lineColor = style ? style->color(DelimiterColorRole) : QColor(Qt::lightGray);
        layout->addWidget(new WynDelimiter(lineColor, 4, 1, 3, Qt::Horizontal, central));
        processPendingEvents();
        auto* stack = new QStackedLayout;
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(0);
        stack->setStackingMode(QStackedLayout::StackAll);
        documentArea = new QWidget(central);
        documentArea->setObjectName(QStringLiteral("DocumentArea"));
        stack->addWidget(documentArea);
        stack->setCurrentIndex(0);
        layout->addLayout(stack, 1);
        processPendingEvents();
        statusBar = new StatusBar(central);
        layout->addWidget(statusBar);
        processPendingEvents();
    }
};

MainWindow::MainWindow(QWidget* parent)
    : WynWindow(WindowFlags, parent, WynWindow::Default)
    , d(new Private(this))
{
    qCDebug(lcUiMainWindow) << "Begin create main window" << this;
    setAttribute(Qt::WA_AlwaysShowToolTips);
    setObjectName(QStringLiteral("MainWindow"));
    if (Application* app = Application::instance()) {
        if (ActionsProvider* actions = app->actionsProvider())
            actions->registerShotcutsForWindow(this);
    }
    setAcceptDrops(true);
    if (!dwmAdapter()) {
        setAttribute(Qt::WA_DontCreateNativeAncestors);
        QCoreApplication::setAttribute(Qt::AA_DontCreateNativeWidgetSiblings);
    }
    // The program's resources carry its icon as a vector image only.
    setTitleIcon(QStringLiteral(":/svg/mainicon.svg"));
    d->buildTitleBar();
    d->initUpdateNotice();
    processPendingEvents();
    d->buildClientArea();
    translateUi();
    processPendingEvents();
    MainWindow::readState();
    processPendingEvents();
    updateFilePathInfo();
    qCDebug(lcUiMainWindow) << "Main window instance created" << this;
}

MainWindow::~MainWindow()
{
    qCDebug(lcUiMainWindow) << "Main window instance destroyed" << this;
}

void MainWindow::translateUi()
{
    WynWindow::translateUi();
    d->updateWindowTitle();
    d->updateUpdateNoticeText();
    d->titleBarActions->translateUi();
    d->menuBar->translateUi();
}

void MainWindow::readState()
{
    WynWindow::readState();
    // There is no side bar yet that could have been left expanded.
    if (Application* app = Application::instance())
        if (ActionsProvider* actions = app->actionsProvider())
            actions->triggerAction(Enums::NavBar_ShowTab, QVariant::fromValue(Enums::TabsClosed));
}

MainWindow::DefaultPlacement MainWindow::defaultPlacement(const QSize& available, int width, int minimumHeight)
{
    DefaultPlacement placement;
    if (available.width() < width) {
        placement.rect = QRect(QPoint(10, 10), available - QSize(20, 20));
        placement.maximised = true;
        return placement;
    }
    const int height = qMax(minimumHeight, qMin(available.height() - 10, qRound(width / 1.618)));
    placement.rect = QRect(QPoint(0, 0), QSize(width, height));
    return placement;
}

bool MainWindow::updateNoticeDue(bool checkerEnabled, const QString& announcedVersion, const QString& runningVersion)
{
    if (!checkerEnabled)
        return false;
    const QVersionNumber announced = QVersionNumber::fromString(announcedVersion);
    const QVersionNumber running = QVersionNumber::fromString(runningVersion);
    // A null announced version is never newer.
    return !announced.isNull() && QVersionNumber::compare(running, announced) < 0;
}

void MainWindow::resizeToDefaultSize()
{
    WynSettings* settings = frameworkSettings();
    const int screenIndex = settings ? settings->get_lastScreen() : 0;
    const QList<QScreen*> screens = QGuiApplication::screens();
    QScreen* screen = screens.value(screenIndex, QGuiApplication::primaryScreen());
    const QSize available = screen ? screen->availableGeometry().size() : QSize(1920, 1040);
    WynStyle* style = WynStyle::instance();
    const int width = style ? style->metric(DefaultWidthMetric) : 1400;
    const DefaultPlacement placement = defaultPlacement(available, width, minimumSizeHint().height());
    if (placement.maximised) {
        move(placement.rect.topLeft());
        resize(placement.rect.size());
        setWindowState(windowState() | Qt::WindowMaximized);
        return;
    }
    resize(placement.rect.size());
    centerOnScreen(this);
}

void MainWindow::writeState()
{
    WynWindow::writeState();
}

TitleBarActions* MainWindow::titleBarActions() const
{
    return d->titleBarActions;
}

MenuBar* MainWindow::menuBar() const
{
    return d->menuBar;
}

StatusBar* MainWindow::statusBar() const
{
    return d->statusBar;
}

QLabel* MainWindow::updateLinkLabel() const
{
    return d->updateLinkLabel;
}

QWidget* MainWindow::documentArea() const
{
    return d->documentArea;
}

void MainWindow::updateFilePathInfo()
{
    QString text;
    if (hasValidDocWrapper() && !docWrapper()->isNew())
        text = QDir::toNativeSeparators(docWrapper()->fileInfo().absoluteFilePath());
    d->statusBar->setInfoText(text);
}

void MainWindow::onDocWrapperChanged()
{
    if (DocWrapper* doc = docWrapper()) {
        addDocConnection(connect(doc, &DocWrapper::tabTitleChanged, this, &MainWindow::updateFilePathInfo));
        addDocConnection(connect(doc, &DocWrapper::isModifiedChanged, this, &MainWindow::updateFilePathInfo));
    }
    updateFilePathInfo();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (Application* app = Application::instance()) {
        QList<DocWrapper*> docs = app->docWrappers();
        for (auto it = docs.crbegin(); it != docs.crend(); ++it)
            app->closeDocWrapper(*it);
    }
    WynWindow::closeEvent(event);
    if (!event->isAccepted())
        return;
    writeState();
    emit closed();
}
