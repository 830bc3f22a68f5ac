/*
 * Builds the main window and routes the program's actions to the parts that carry them out. The
 * constructor makes the title bar, then the client area, and only then the connections, since
 * later steps use the widgets of earlier ones. Triggered actions arrive in onActionTriggered,
 * which handles file opening, clipboard, quitting and the intro tour and passes the rest to
 * runDocumentAction for the followed document. Closing a tab and closing the window share one
 * chain, askSaveChanges, saveDocWrapper and saveDocWrapperAs, in which true lets the caller go on
 * and false makes it stop with the document still open.
 */
#include "ui/mainwindow/mainwindow.h"

#include "core/docwrapper.h"
#include "shared/actionsprovider.h"
#include "shared/clipboardprovider.h"
#include "shared/errors.h"
#include "shared/mimedataparser.h"
#include "shared/logging.h"
#include "shared/settingsprovider.h"
#include "core/toolmodesprovider.h"
#include "ui/mainwindow/documentscontainer.h"
#include "ui/mainwindow/formattingpopup.h"
#include "ui/mainwindow/introoverlay.h"
#include "ui/mainwindow/maintoolbar.h"
#include "ui/mainwindow/leftsidebar.h"
#include "ui/mainwindow/rightsidebar.h"
#include "ui/mainwindow/sidebarscontainer.h"
#include "ui/mainwindow/menubar.h"
#include "ui/mainwindow/sessionmetricsconnector.h"
#include "ui/mainwindow/statusbar.h"
#include "ui/mainwindow/titlebaractions.h"
#include "ui/dialogs/createdocumentdialog.h"
#include "ui/models/recentsmodel.h"
#include "ui/ui.h"
#include "ui/uihost.h"

#include <wyndesktopapp/style/wynstyle.h>
#include <wyndesktopapp/widgets/wyndelimiter.h>
#include <wyndesktopapp/widgets/wyntitlebar.h>
#include <wyndesktopapp/wynapplication.h>
#include <wyndesktopapp/wynsettings.h>
#include <wyndesktopapp/wynui.h>
#include <wyndesktopapp/wynupdatechecker.h>

#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QKeyEvent>
#include <QUndoStack>
#include <QDir>
#include <QFile>
#include <QPageLayout>
#include <QPageSize>
#include <QSignalBlocker>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <QVersionNumber>

namespace {

constexpr int WindowFlags = WynWindow::DragToMove | WynWindow::Resizable | WynWindow::HasMinimizeButton
                            | WynWindow::HasMaximizeButton | WynWindow::HasTitleBar;
// These four are keys for looking values up in WynStyle, not sizes or colours themselves: 1001
// asks for the width metric, and resizeToDefaultSize falls back to 1400 when there is no style.
constexpr int DefaultWidthMetric = 1001;
constexpr int TitleFontSizeRole = 2;
constexpr int DelimiterColorRole = 1;
constexpr int UpdateLinkColorRole = 20;

// Null while no application object exists, so the callers test the result before reading a
// setting.
WynSettings* frameworkSettings()
{
    WynApplication* app = WynApplication::instance();
    return app ? app->settings() : nullptr;
}

// Lets painting, timers and queued calls run between the steps of building the window. User input
// stays in the queue, so a click or key cannot reach a half-built window, but code run from a
// timer may still meet parts that are null.
void processPendingEvents()
{
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

} // namespace

// As a QObject it can be the context of connections: lambdas that capture it are disconnected as
// soon as it is destroyed.
class MainWindow::Private : public QObject {
public:
    explicit Private(MainWindow* window)
        : owner(window)
    {
    }

    MainWindow* owner;
    // The widgets below are null until buildTitleBar and buildClientArea have run. Nothing in this
    // class deletes them.
    TitleBarActions* titleBarActions = nullptr;
    QLabel* updateLinkLabel = nullptr;
    MenuBar* menuBar = nullptr;
    MainToolBar* mainToolBar = nullptr;
    DocumentsContainer* documentsContainer = nullptr;
    SideBarsContainer* sideBarsContainer = nullptr;
    StatusBar* statusBar = nullptr;
    FormattingPopup* formattingPopup = nullptr;
    // Becomes null by itself when the overlay is deleted, which is what allows a later request to
    // start a new tour.
    QPointer<IntroOverlay> introOverlay;
    // PDF paths of the drag in progress.
    QStringList droppedFiles;
    // Keys typed so far towards the maintenance code word.
    QString typedText;

    // The version is appended outside the translated text, so version 1.4.0 gives "PDF Editor
    // 1.4.0" in English and translators handle the name alone.
    void updateWindowTitle()
    {
        const QString title = QCoreApplication::translate("MainWindow_TitleBar", "PDF Editor") + QLatin1Char(' ')
                              + QCoreApplication::applicationVersion();
        owner->setTitle(title);
        owner->setWindowTitle(title);
    }

    // Needs the label made by buildTitleBar. The notice is worked out once at the start and again
    // whenever one of the two settings it depends on changes.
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
        // The text is refreshed before the label appears, so it never shows up empty or in an
        // outdated colour.
        if (visible)
            updateUpdateNoticeText();
        updateLinkLabel->setVisible(visible);
    }

    void updateUpdateNoticeText()
    {
        WynStyle* style = WynStyle::instance();
        const QColor color = style ? style->color(UpdateLinkColorRole) : QColor(Qt::blue);
        // The colour is written into the markup, so a new colour takes effect only when the text
        // is rebuilt. The href value is merely there to make the words clickable; the handler of
        // linkActivated does not read it. The space before the dash is non-breaking because rich
        // text drops ordinary leading spaces.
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
        // Without an update checker the notice still opens, with empty addresses; without settings
        // or the UI object the click does nothing.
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
        // The actions and the link label are created before this test because translateUi and
        // updateUpdateNotice use them without checking for a title bar.
        if (!bar)
            return;
        bar->leftLayout()->addWidget(titleBarActions);
        if (WynStyle* style = WynStyle::instance())
            style->applyFontSize(bar, TitleFontSizeRole);
        QHBoxLayout* main = bar->mainLayout();
        const int titleIndex = main->indexOf(bar->titleLabel());
        if (titleIndex >= 0) {
            // Centres the title and the link as a pair. With the title at index 1, the first
            // stretch takes 1 and pushes the title to 2, the link goes in at 3 and the second
            // stretch at 4. The insertions must stay in this order, as each index counts the items
            // added before it.
            main->insertStretch(titleIndex);
            main->insertWidget(titleIndex + 2, updateLinkLabel);
            main->insertStretch(titleIndex + 3);
        } else {
            // indexOf gives -1 when the title label is not directly in the main layout; the link
            // then goes to the end.
            main->addWidget(updateLinkLabel);
        }
        bar->rightLayout()->setContentsMargins(0, 0, 16, 0);
    }

    // Lays out, from top to bottom, the menu bar, a thin line, the tool bar, the documents with
    // the side bars, and the status bar. Pending events are handled between the parts, so a part
    // must be complete before the next such call.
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
        mainToolBar = new MainToolBar(central);
        layout->addWidget(mainToolBar);
        processPendingEvents();
        auto* stack = new QStackedLayout;
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(0);
        // StackAll keeps both pages visible at once with the current one on top; the default mode
        // would hide the side bars behind the documents.
        stack->setStackingMode(QStackedLayout::StackAll);
        documentsContainer = new DocumentsContainer(central);
        stack->addWidget(documentsContainer);
        processPendingEvents();
        // Beneath the document area, which is narrowed to the room the bars leave.
        sideBarsContainer = new SideBarsContainer(central);
        stack->addWidget(sideBarsContainer);
        stack->setCurrentIndex(0);
        // The stretch factor gives all spare height to the documents and side bars, while the rows
        // above and below keep their own height.
        layout->addLayout(stack, 1);
        processPendingEvents();
        statusBar = new StatusBar(central);
        layout->addWidget(statusBar);
        processPendingEvents();
        // Created on the window itself and put in no layout, so it takes no room from the rows.
        formattingPopup = new FormattingPopup(owner);
    }

    // The first control registered for the tool mode that lies inside the main tool bar.
    QWidget* toolModeButton(Enums::ToolMode mode) const
    {
        ActionsProvider* actions = ActionsProvider::instance();
        if (!actions || !mainToolBar)
            return nullptr;
        // The same mode may also be registered by controls elsewhere, and by objects that are not
        // widgets. The cast drops the latter and isAncestorOf the former, so the tour points at
        // the tool bar.
        for (QObject* object : actions->registeredObjects(Enums::Tools_BeginToolMode, QVariant::fromValue(mode))) {
            auto* widget = qobject_cast<QWidget*>(object);
            if (widget && mainToolBar->isAncestorOf(widget))
                return widget;
        }
        return nullptr;
    }

    // Checks steps 0 to 3, which each point at a mode button. Step 4 is the closing message and
    // has no target, so it is left out.
    bool internalCheckIntroTargets() const
    {
        for (int index = 0; index < 4; ++index) {
            if (!owner->introStep(index).target) {
                qCritical("CHECK WIDGETS FOR INTRO OVERLAY FAILED!");
                return false;
            }
        }
        return true;
    }

    // Both side bars are reached through the container, so this must not run before
    // buildClientArea.
    void setResizersEnabled(bool enabled)
    {
        sideBarsContainer->leftSideBar()->setResizerEnabled(enabled);
        sideBarsContainer->rightSideBar()->setResizerEnabled(enabled);
    }

    void startIntro()
    {
        // A second request while the tour runs changes nothing.
        if (introOverlay)
            return;
        // The side bars keep their width as long as the overlay exists; its destruction, however
        // it comes about, switches the resizers on again.
        setResizersEnabled(false);
        auto* overlay = new IntroOverlay(owner);
        introOverlay = overlay;
        // In the context of the private part, which goes before the window's children: a tour
        // still running when the window is destroyed finds no side bars to enable.
        connect(overlay, &QObject::destroyed, this, [this] {
            qCInfo(lcUiMainWindow) << "Intro finished";
            setResizersEnabled(true);
        });
    }

    // Runs after buildClientArea because it connects the containers made there. Without a UiHost
    // nothing is connected, and the window receives no actions or documents.
    void connectParts()
    {
        UiHost* host = UiHost::instance();
        if (!host)
            return;
        if (ActionsProvider* actions = host->actionsProvider())
            connect(actions, &ActionsProvider::triggered, owner, &MainWindow::onActionTriggered);
        connect(documentsContainer, &DocumentsContainer::currentTabChanged, host, &UiHost::setCurrentDocWrapper);
        connect(documentsContainer, &DocumentsContainer::tabCloseRequest, owner, &MainWindow::onTabCloseRequest);
        connect(sideBarsContainer, &SideBarsContainer::viewerAvailableGeometryChanged, documentsContainer,
                &DocumentsContainer::onViewerAvailableGeometryChanged);
        connect(host, &UiHost::docWrapperCreated, owner, &MainWindow::onDocWrapperCreated);
        // The tab goes in answer to the destruction of its document, so code that closes a
        // document does not touch the tabs. qOverload picks the closeTab that takes a document.
        connect(host, &UiHost::docWrapperDestroyed, documentsContainer,
                qOverload<DocWrapper*>(&DocumentsContainer::closeTab));
    }

    // Takes a list of paths or a single path and keeps those that exist on disk. Given a.pdf and
    // b.pdf with b.pdf deleted, only a.pdf opens; if both are gone, the outcome is the same as for
    // no data at all, the file dialog.
    void openFiles(const QVariant& userData)
    {
        QStringList files;
        if (userData.canConvert<QStringList>()) {
            const QStringList listed = userData.toStringList();
            for (const QString& path : listed)
                if (QFile::exists(path))
                    files << path;
        }
        if (files.isEmpty() && !userData.toString().isEmpty() && QFile::exists(userData.toString()))
            files << userData.toString();
        if (files.isEmpty()) {
            qCDebug(lcUiMainWindow) << "File_Open action: empty list. Show OpenFileNames Dialog";
            if (auto* ui = qobject_cast<Ui*>(WynUi::instance()))
                files = ui->getOpenPdfFileNames();
        }
        // Reached with an empty list when the user cancels the dialog or there is no Ui object to
        // show it.
        if (files.isEmpty()) {
            qCWarning(lcUiMainWindow) << "File_Open action: ignored, empty files list";
            return;
        }
        qCDebug(lcUiMainWindow) << "File_Open action: filesToOpen:" << files;
        if (UiHost* host = UiHost::instance())
            host->openPdfFiles(files);
    }

    void createDocument()
    {
        qCDebug(lcUiMainWindow) << "File_Create action: request CreateDocumentDialog";
        CreateDocumentDialog dialog(CreateDocumentDialog::NewDocument, owner);
        // Any result other than 1 leaves without creating a document.
        if (dialog.exec() != 1)
            return;
        const QPageLayout layout = dialog.pageLayout();
        const int pageCount = dialog.pageCount();
        qCDebug(lcUiMainWindow) << "File_Create action: create new pdf, layout:" << layout << ", count:" << pageCount;
        if (UiHost* host = UiHost::instance())
            host->createNewDocument(layout, pageCount);
    }

    // The actions on the followed document.
    void runDocumentAction(Enums::ActionType actionType, const QVariant& userData);

    // Closes the document without asking; the application removes its tab.
    static void closeDocument(DocWrapper* doc)
    {
        // The pointer is fetched once and tested before both calls, so each lock is matched by an
        // unlock on the same object, even when there is no host to close the document.
        WynUi* ui = WynUi::instance();
        if (ui)
            ui->lockUi();
        if (UiHost* host = UiHost::instance())
            host->closeDocWrapper(doc);
        if (ui)
            ui->unlockUi();
    }
};

// translateUi uses every part without null checks, so it follows both building steps, and
// updateFilePathInfo needs the status bar. Putting readState after connectParts means that the
// action it triggers meets connected parts.
MainWindow::MainWindow(QWidget* parent)
    : WynWindow(WindowFlags, parent, WynWindow::Default)
    , d(new Private(this))
{
    qCDebug(lcUiMainWindow) << "Begin create main window" << this;
    setAttribute(Qt::WA_AlwaysShowToolTips);
    setObjectName(QStringLiteral("MainWindow"));
    if (UiHost* host = UiHost::instance()) {
        if (ActionsProvider* actions = host->actionsProvider())
            actions->registerShotcutsForWindow(this);
    }
    setAcceptDrops(true);
    if (!dwmAdapter()) {
        setAttribute(Qt::WA_DontCreateNativeAncestors);
        // Unlike the attribute before it, this one applies to the whole application and so affects
        // other windows too.
        QCoreApplication::setAttribute(Qt::AA_DontCreateNativeWidgetSiblings);
    }
    // The program's resources carry its icon as a vector image only.
    setTitleIcon(QStringLiteral(":/svg/mainicon.svg"));
    d->buildTitleBar();
    d->initUpdateNotice();
    processPendingEvents();
    d->buildClientArea();
    d->connectParts();
    new SessionMetricsConnector(this);
    translateUi();
    processPendingEvents();
    // The qualified name shows which version runs: a virtual call made in a constructor would not
    // reach a subclass's override anyway.
    MainWindow::readState();
    processPendingEvents();
    updateFilePathInfo();
    qCDebug(lcUiMainWindow) << "Main window instance created" << this;
}

MainWindow::~MainWindow()
{
    qCDebug(lcUiMainWindow) << "Main window instance destroyed" << this;
}

// Replaces texts only and can be repeated at any time after construction. The update notice gets
// its new text here but is neither shown nor hidden.
void MainWindow::translateUi()
{
    WynWindow::translateUi();
    d->updateWindowTitle();
    d->updateUpdateNoticeText();
    d->titleBarActions->translateUi();
    d->menuBar->translateUi();
    d->mainToolBar->translateUi();
    d->documentsContainer->translateUi();
    d->sideBarsContainer->translateUi();
}

void MainWindow::readState()
{
    WynWindow::readState();
    UiHost* host = UiHost::instance();
    ActionsProvider* actions = host ? host->actionsProvider() : nullptr;
    if (!actions)
        return;
    // Which tab was open is not kept: a bar left expanded opens on the thumbnails.
    const bool rightExpanded = d->sideBarsContainer->rightSideBar()->isExpanded();
    actions->triggerAction(Enums::NavBar_ShowTab,
                           QVariant::fromValue(rightExpanded ? Enums::Thumbnails : Enums::TabsClosed));
    const Enums::ToolType tool = host->currentToolType();
    // The marks are set with setChecked because triggering these actions without a document would
    // end in the "no current doc" warning of runDocumentAction. The mode is derived from the tool,
    // so the two marks agree with each other.
    actions->setChecked(Enums::Tools_BeginToolMode, QVariant::fromValue(toolModeForToolType(tool)));
    actions->setChecked(Enums::Tools_BeginTool, QVariant::fromValue(tool));
}

// Works on numbers alone and touches no window, so it can be called without one. For a width of
// 1400 on an available 1366 by 728, it gives a rectangle of 1346 by 708 at (10, 10), marked as
// maximised.
MainWindow::DefaultPlacement MainWindow::defaultPlacement(const QSize& available, int width, int minimumHeight)
{
    DefaultPlacement placement;
    if (available.width() < width) {
        placement.rect = QRect(QPoint(10, 10), available - QSize(20, 20));
        placement.maximised = true;
        return placement;
    }
    // With a width of 1400 the ratio gives 865. An available height of 1040 leaves that as it is,
    // while 800 cuts it to 790. The minimum height is applied last and wins even over the screen:
    // a minimum of 700 on a height of 600 stays 700.
    const int height = qMax(minimumHeight, qMin(available.height() - 10, qRound(width / 1.618)));
    placement.rect = QRect(QPoint(0, 0), QSize(width, height));
    return placement;
}

// True only for an announced version strictly newer than the running one. The parts are compared
// as numbers, so 1.10.0 is newer than 1.9.0, which a text comparison would get wrong; equal
// versions give no notice.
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
    // A stored index beyond the list, such as 2 when only one monitor is left, falls back to the
    // primary screen.
    QScreen* screen = screens.value(screenIndex, QGuiApplication::primaryScreen());
    const QSize available = screen ? screen->availableGeometry().size() : QSize(1920, 1040);
    WynStyle* style = WynStyle::instance();
    const int width = style ? style->metric(DefaultWidthMetric) : 1400;
    const DefaultPlacement placement = defaultPlacement(available, width, minimumSizeHint().height());
    if (placement.maximised) {
        // Position and size are set before maximising, so the window has a sensible normal size to
        // return to when the user restores it.
        move(placement.rect.topLeft());
        resize(placement.rect.size());
        setWindowState(windowState() | Qt::WindowMaximized);
        return;
    }
    // Only the size of the rectangle is used here; the position comes from centring.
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

MainToolBar* MainWindow::mainToolBar() const
{
    return d->mainToolBar;
}

StatusBar* MainWindow::statusBar() const
{
    return d->statusBar;
}

QLabel* MainWindow::updateLinkLabel() const
{
    return d->updateLinkLabel;
}

// The same object as documentsContainer, offered as a plain widget.
QWidget* MainWindow::documentArea() const
{
    return d->documentsContainer;
}

DocumentsContainer* MainWindow::documentsContainer() const
{
    return d->documentsContainer;
}

SideBarsContainer* MainWindow::sideBarsContainer() const
{
    return d->sideBarsContainer;
}

FormattingPopup* MainWindow::formattingPopup() const
{
    return d->formattingPopup;
}

// Steps 0 to 3 have a text and a target, step 4 a text alone, and any other index gives back just
// the index. The target is looked up on each call and is null if no button is registered for the
// mode.
IntroStep MainWindow::introStep(int index) const
{
    IntroStep step;
    step.index = index;
    // The texts are only marked for translation here and translated when the step is built. Both
    // places must name the context MainWindow_Intro, or the translation is not found.
    const struct {
        Enums::ToolMode mode;
        const char* text;
    } steps[] = {
        {Enums::ToolMode::ContentMode,
         QT_TRANSLATE_NOOP("MainWindow_Intro",
                           "In <b>Edit</b> mode you can add or edit text, images, shapes, move and resize exisiting "
                           "objects. All added objects will be a <b>printable</b> part of the original document.")},
        {Enums::ToolMode::AnnotsMode,
         QT_TRANSLATE_NOOP("MainWindow_Intro",
                           "In <b>Annotate</b> mode you can add non-printable annotations: add comments and highlight "
                           "text, draw, add stamps and sticky notes.")},
        {Enums::ToolMode::ManagePagesMode,
         QT_TRANSLATE_NOOP("MainWindow_Intro",
                           "In <b>Manage pages</b> mode you can add, delete, rotate and extract pages. You can also "
                           "merge PDFs into a single document.")},
        {Enums::ToolMode::FormsMode,
         QT_TRANSLATE_NOOP("MainWindow_Intro",
                           "In <b>Fill in forms</b> mode you fill-in existing forms.<br>*Available only when forms "
                           "are present in the document.")},
    };
    if (index >= 0 && index < 4) {
        step.target = d->toolModeButton(steps[index].mode);
        step.text = QCoreApplication::translate("MainWindow_Intro", steps[index].text);
    } else if (index == 4) {
        step.text = QCoreApplication::translate("MainWindow_Intro", "Thank you for choosing Wynfield PDF Editor!");
    }
    return step;
}

// A new document has no path to show yet, so the text is empty for it, just as it is when no
// document is open.
void MainWindow::updateFilePathInfo()
{
    QString text;
    if (hasValidDocWrapper() && !docWrapper()->isNew())
        text = QDir::toNativeSeparators(docWrapper()->fileInfo().absoluteFilePath());
    d->statusBar->setInfoText(text);
}

void MainWindow::onDocWrapperCreated(DocWrapper* doc)
{
    qCDebug(lcUiMainWindow) << "Create tab for new doc" << doc;
    d->documentsContainer->addNewTabFromDocWrapper(doc);
}

// Asks for names until the document is saved or the user gives up. Picking a file open in another
// tab brings the dialog back; picking a free name whose write fails does so too; a successful
// write gives true. A null document counts as saved.
bool MainWindow::saveDocWrapperAs(DocWrapper* doc)
{
    if (!doc)
        return true;
    auto* ui = qobject_cast<Ui*>(WynUi::instance());
    if (!ui)
        return false;
    // Another tab's file is refused while the dialog is up, before it asks about replacing it.
    const auto refused = [doc](const QString& path) {
        UiHost* host = UiHost::instance();
        return host && host->refuseFileOfAnotherTab(path, doc, "Save as");
    };
    QString name = ui->getSavePdfFileName(doc->tabTitle(), refused);
    while (!name.isEmpty()) {
        // Tested again after the dialog returns, so the rule holds even if the dialog let the name
        // through.
        if (refused(name)) {
            name = ui->getSavePdfFileName(doc->tabTitle(), refused);
            continue;
        }
        const DocWrapper::SaveResult result = doc->saveAs(name);
        // Only a name that was really written reaches the list of recent files.
        if (result == DocWrapper::SaveResult::Saved) {
            if (RecentsModel* recents = ui->recentsModel())
                recents->addFile(name, true);
            return true;
        }
        // A cancelled write is no reason to ask again.
        if (result == DocWrapper::SaveResult::Cancelled)
            return false;
        // The document core has told the user why the write failed.
        name = ui->getSavePdfFileName(doc->tabTitle(), refused);
    }
    // An empty name, as from a cancelled dialog, leads here: nothing was saved, so a caller that
    // is closing the document must stop.
    return false;
}

void MainWindow::Private::runDocumentAction(Enums::ActionType actionType, const QVariant& userData)
{
    // These actions need the followed document; the warning names the action.
    auto documentFor = [this](const char* action) -> DocWrapper* {
        if (owner->hasValidDocWrapper())
            return owner->docWrapper();
        qWarning("%s action: no current doc, ignore", action);
        return nullptr;
    };
    switch (actionType) {
    case Enums::File_Save:
        if (DocWrapper* doc = documentFor("File_Save")) {
            qCDebug(lcActionsProvider) << "File_Save action: try save";
            // The result is not needed because nothing follows the save. An unmodified document is
            // left alone, and a new one goes on to the Save as dialog.
            owner->saveDocWrapper(doc);
        }
        return;
    case Enums::File_SaveAs:
        if (DocWrapper* doc = documentFor("File_SaveAs")) {
            qCDebug(lcActionsProvider) << "File_SaveAs action: try save";
            owner->saveDocWrapperAs(doc);
        }
        return;
    case Enums::File_Print:
        if (DocWrapper* doc = documentFor("File_Print")) {
            qCDebug(lcActionsProvider) << "File_Print action: try print";
            doc->print();
        }
        return;
    case Enums::Edit_Undo:
        if (DocWrapper* doc = documentFor("Edit_Undo")) {
            qCDebug(lcActionsProvider) << "Edit_Undo action: try undo";
            // The stack is tested separately, as a document may have none; the action then does
            // nothing.
            if (QUndoStack* stack = doc->qUndoStack())
                stack->undo();
        }
        return;
    case Enums::Edit_Redo:
        if (DocWrapper* doc = documentFor("Edit_Redo")) {
            qCDebug(lcActionsProvider) << "Edit_Redo action: try redo";
            if (QUndoStack* stack = doc->qUndoStack())
                stack->redo();
        }
        return;
    case Enums::Tools_BeginToolMode:
        if (DocWrapper* doc = documentFor("Tools_BeginToolMode")) {
            bool ok = false;
            const int value = userData.toInt(&ok);
            // Data that cannot be read as a number selects mode 0 instead of leaving the mode as
            // it was. The tool case further down treats its data the same way.
            const auto mode = Enums::ToolMode(ok ? value : 0);
            qCDebug(lcUiMainWindow) << "Tools_BeginToolMode action: set" << mode << "to" << doc;
            if (ToolModesProvider* tools = doc->toolModesProvider())
                tools->setCurrentToolMode(mode);
        }
        return;
    case Enums::Tools_BeginTool:
        if (DocWrapper* doc = documentFor("Tools_BeginTool")) {
            bool ok = false;
            const int value = userData.toInt(&ok);
            const auto tool = Enums::ToolType(ok ? value : 0);
            qCDebug(lcActionsProvider) << "Tools_BeginTool action: set" << tool << "to" << doc;
            if (ToolModesProvider* tools = doc->toolModesProvider())
                tools->setCurrentToolType(tool);
        }
        return;
    case Enums::Tools_EscapeKey:
        if (DocWrapper* doc = documentFor("Tools_EscapeKey")) {
            qCDebug(lcActionsProvider) << "Tools_EscapeKey action: propagate to toolModesProvider";
            if (ToolModesProvider* tools = doc->toolModesProvider())
                tools->onEscapePressed();
        }
        return;
    case Enums::DocProperties_Show:
        if (DocWrapper* doc = documentFor("DocProperties_Show")) {
            if (auto* ui = qobject_cast<Ui*>(WynUi::instance()))
                ui->showDocPropertiesDialog(doc);
        }
        return;
    case Enums::DocSecurity_Show:
        if (DocWrapper* doc = documentFor("DocSecurity_Show")) {
            if (auto* ui = qobject_cast<Ui*>(WynUi::instance()))
                ui->showDocSecurityDialog(doc);
        }
        return;
    // Other actions pass through silently because they belong to other receivers, such as the
    // viewer actions carried out by the main tool bar.
    default:
        return;
    }
}

// Each action must be handled in one place only: a case added here no longer reaches
// runDocumentAction.
void MainWindow::onActionTriggered(Enums::ActionType actionType, const QVariant& userData)
{
    ClipboardProvider* clipboard = nullptr;
    // Without a host the pointer stays null, and cut, copy and paste do nothing.
    if (UiHost* host = UiHost::instance())
        clipboard = host->clipboardProvider();
    switch (actionType) {
    case Enums::File_Create:
        d->createDocument();
        return;
    case Enums::File_Open:
        qCDebug(lcActionsProvider) << "File_Open action: userData:" << userData;
        d->openFiles(userData);
        return;
    case Enums::File_Quit:
        qCDebug(lcActionsProvider) << "File_Quit action: call mainWindow->close()";
        // Goes through closeEvent, so quitting asks about unsaved documents and can be refused
        // like any other closing.
        close();
        return;
    case Enums::Edit_Cut:
        if (clipboard)
            clipboard->cut();
        return;
    case Enums::Edit_Copy:
        if (clipboard)
            clipboard->copy();
        return;
    case Enums::Edit_Paste:
        if (clipboard)
            clipboard->paste();
        return;
    case Enums::Help_Intro:
        d->startIntro();
        return;
    default:
        d->runDocumentAction(actionType, userData);
        return;
    }
}

// True means the document may be closed: it has no changes, the user gave them up, or they were
// saved.
bool MainWindow::askSaveChanges(DocWrapper* doc)
{
    if (!doc || !doc->isModified())
        return true;
    WynUi* ui = WynUi::instance();
    // Without a way to ask, the answer is no, so changes are not thrown away unseen.
    if (!ui)
        return false;
    const QString message = QCoreApplication::translate("FileDialogs", "Save changes to %1 ?").arg(doc->tabTitle());
    const int result = ui->messageBox(message, QString(), WynUi::Question,
                                      QCoreApplication::translate("FileDialogs", "CANCEL"),
                                      QCoreApplication::translate("FileDialogs", "NO"),
                                      QCoreApplication::translate("FileDialogs", "YES"));
    // The result counts the buttons from 1 in the order given: 2 is NO and 3 is YES. CANCEL and
    // any other value keep the document open. After YES the outcome of the save decides, so a save
    // that is cancelled or fails also stops the closing.
    switch (result) {
    case 2: return true;
    case 3: return saveDocWrapper(doc);
    default: return false;
    }
}

// An unmodified document returns at once, even a new one, so saving an untouched new document
// opens no dialog.
bool MainWindow::saveDocWrapper(DocWrapper* doc)
{
    if (!doc || !doc->isModified())
        return true;
    if (doc->isNew())
        return saveDocWrapperAs(doc);
    switch (doc->save()) {
    case DocWrapper::SaveResult::Saved: return true;
    // The user stopped it: the document stays open and modified.
    case DocWrapper::SaveResult::Cancelled: return false;
    case DocWrapper::SaveResult::Failed:
    // Both results leave the switch and go on to Save as, where the user can choose another name.
    case DocWrapper::SaveResult::OtherName: break;
    }
    return saveDocWrapperAs(doc);
}

// The returned value tells the sender whether the closing went ahead.
bool MainWindow::onTabCloseRequest(DocWrapper* doc)
{
    if (!askSaveChanges(doc))
        return false;
    Private::closeDocument(doc);
    return true;
}

void MainWindow::onDocWrapperChanged()
{
    DocWrapper* current = docWrapper();
    // When the change began with a click on a tab, the container already shows the document and
    // nothing is done. The branch serves changes that come from elsewhere.
    if (current != d->documentsContainer->currentDocWrapper()) {
        // Keeps currentTabChanged from reporting the switch back to the host, which already knows
        // of it. The block ends with this branch, so later tab changes are reported again.
        const QSignalBlocker blocker(d->documentsContainer);
        qCDebug(lcUiMainWindow) << "Current doc change requested, change ViewersTabs current tab" << current;
        d->documentsContainer->setCurrentTab(current);
    }
    if (DocWrapper* doc = current) {
        addDocConnection(connect(doc, &DocWrapper::tabTitleChanged, this, &MainWindow::updateFilePathInfo));
        addDocConnection(connect(doc, &DocWrapper::isModifiedChanged, this, &MainWindow::updateFilePathInfo));
    }
    // Also runs without a document, which clears the path of the previous one.
    updateFilePathInfo();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    qCDebug(lcUiMainWindow) << "Try close main window";
    if (UiHost* host = UiHost::instance()) {
        // A copy of the list, since closing a document changes the set the host holds. With A, B
        // and C opened in that order, saving C and then cancelling at B leaves the window open
        // with A and B.
        QList<DocWrapper*> docs = host->docWrappers();
        // The last opened first; documents closed before a refusal stay closed.
        while (!docs.isEmpty()) {
            DocWrapper* doc = docs.takeLast();
            if (!doc)
                continue;
            if (!askSaveChanges(doc)) {
                event->ignore();
                qCDebug(lcUiMainWindow) << "Can't close doc, cancel close process" << doc;
                return;
            }
            Private::closeDocument(doc);
        }
    }
    WynWindow::closeEvent(event);
    // The base class can still refuse after the documents have been closed. State is written and
    // closed() emitted only once the event is accepted.
    if (!event->isAccepted())
        return;
    writeState();
    qCDebug(lcUiMainWindow) << "Finish close main window";
    emit closed();
}

void MainWindow::showEvent(QShowEvent* event)
{
    WynWindow::showEvent(event);
    SettingsProvider* settings = SettingsProvider::instance();
    // Runs on every show, so the stored flag is tested before the search for the buttons. If a
    // button is missing, the flag stays unset and the tour gets another chance at the next show.
    if (!settings || settings->get_introOverlayWasShowed() || !d->internalCheckIntroTargets())
        return;
    // Set before the tour begins, so a tour broken off halfway, or another show event in the
    // meantime, does not start it again by itself.
    settings->set_introOverlayWasShowed(true);
    if (ActionsProvider* actions = ActionsProvider::instance())
        actions->triggerAction(Enums::Help_Intro);
}

void MainWindow::keyPressEvent(QKeyEvent* event)
{
    UiHost* host = UiHost::instance();
    // The modifiers must match exactly; one extra key held down makes this an ordinary key press.
    if (host && host->maintenanceModeAvailable() && event->modifiers() == host->maintenanceModeKeyModifiers()) {
        // With Ctrl and Alt held X11 gives a control character as the text; the key names the letter.
        QString text = event->text();
        // Within this range Qt's key codes equal the character codes, so the cast is valid.
        // Ctrl+Alt+A may bring character 1 as its text, which is not printable, while its key 0x41
        // gives "A"; the comparison below ignores case.
        if ((text.isEmpty() || !text.at(0).isPrint()) && event->key() >= Qt::Key_Space && event->key() <= Qt::Key_AsciiTilde)
            text = QString(QChar(event->key()));
        if (!text.isEmpty()) {
            d->typedText += text;
            const QString codeWord = host->maintenanceModeCodeWord();
            // For a code word "abc", the keys a and b are swallowed as beginnings of it and c
            // completes it and switches the mode. Typing a, a, b, c fails: the second a clears the
            // buffer and is not itself kept as a new start.
            if (!codeWord.isEmpty() && codeWord.startsWith(d->typedText, Qt::CaseInsensitive)) {
                if (codeWord.compare(d->typedText, Qt::CaseInsensitive) == 0) {
                    host->setMaintenanceModeState(!host->maintenanceModeState());
                    d->typedText.clear();
                }
                event->accept();
                return;
            }
        }
    }
    // Any key that does not continue the word lands here, including a modifier pressed anew, so
    // the modifiers must be held down for the whole word. The key then gets its normal handling.
    d->typedText.clear();
    WynWindow::keyPressEvent(event);
}

// The paths are read once, on entry, and kept for the drop. Ignoring the event when there are none
// tells the system that this window takes no drop.
void MainWindow::dragEnterEvent(QDragEnterEvent* event)
{
    d->droppedFiles = MimeDataParser::decodeLocalFiles(event->mimeData(), {QStringLiteral("pdf")});
    if (d->droppedFiles.isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
}

// The drag went elsewhere, so its paths must not remain for a later one.
void MainWindow::dragLeaveEvent(QDragLeaveEvent* event)
{
    Q_UNUSED(event)
    d->droppedFiles.clear();
}

// Uses the paths kept by dragEnterEvent and does not read the event's data again.
void MainWindow::dropEvent(QDropEvent* event)
{
    // The documents open once the drop has finished; names gone by then are dropped by File_Open.
    if (UiHost* host = UiHost::instance())
        if (ActionsProvider* actions = host->actionsProvider())
            actions->asyncTriggerAction(Enums::File_Open, QVariant(d->droppedFiles));
    // The QVariant above holds its own copy of the list, so clearing it here does not affect the
    // action that is still waiting to run.
    d->droppedFiles.clear();
    event->acceptProposedAction();
}
