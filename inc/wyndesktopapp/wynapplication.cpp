/*
 * Supplies the process's framework services and runs its delayed start-up checks. The constructor
 * hands the icon, window and UI code callbacks that look the application up at each call, so those
 * parts find services made later and get null once it is gone. Settings come first: the
 * translator, splash, default-application check and update check read them as they are set up.
 * Both checks get their answer asynchronously, wait for the start-up delay and pass their question
 * through one gate, which holds can close. The shared state lives in Private, mostly behind
 * guarded pointers, so callbacks that run late test it again before use.
 */
#include "wynapplication.h"

#include "painting/wynicon.h"
#include "painting/wyniconsprovider.h"
#include "platform/linux/assocfileshandler.h"
#include "platform/linux/autostart.h"
#include "platform/linux/fontsubstitution.h"
#include "widgets/wynsplash.h"
#include "widgets/wynwindow.h"
#include "wynlogger.h"
#include "wynsettings.h"
#include "wyntranslator.h"
#include "wynui.h"
#include "wynupdatechecker.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFontDatabase>
#include <QFutureWatcher>
#include <QHash>
#include <QPointer>
#include <QScreen>
#include <QSignalBlocker>
#include <QSettings>
#include <QSslConfiguration>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <QtConcurrent>

#include <functional>

// The QPointer members turn null by themselves when their object is deleted elsewhere, so the
// getters then return null instead of a dangling pointer.
class WynApplication::Private {
public:
    Qt::HANDLE guiThread = nullptr;
    QPointer<WynSettings> settings;
    QPointer<WynSplash> splash;
    QPointer<WynTranslator> translator;
    QPointer<WynUi> ui;
    // Tells "UI already gone" from "UI not made yet", which a null ui pointer alone cannot. It is
    // not cleared again, so ui() returns null from then on.
    bool uiDestroyed = false;
    bool firstRun = true;
    WynIconsProvider* iconsProvider = nullptr;
    // Holds successful registrations only; a resource that failed to register is tried again at
    // the next request.
    QHash<QString, int> fontIds;
    QString buildVersion;
    QString helpUrl;
    QPointer<AssocFilesHandler> assocFilesHandler;
    // While the system's answer is stored: the key follows the system, the system not the key.
    bool storingDefaultState = false;
    QPointer<WynUpdateChecker> updateChecker;
    // Limits the update check to one per run; switching the setting on again clears it.
    bool updateCheckStarted = false;
    int startupCheckDelayMs = 5000;
    int updateReplyTimeoutMs = 5000;
    // Number of open holds, which nest. While it is above zero, ask() queues into heldQuestions,
    // and releaseStartupQuestions() runs the queue after the count is back at zero.
    int questionHolds = 0;
    QList<std::function<void()>> heldQuestions;
    // Asks at once, or once the holds are released.
    void ask(std::function<void()> question)
    {
        if (questionHolds > 0)
            heldQuestions.append(std::move(question));
        else
            question();
    }
};

namespace {

// Creates missing parent folders too. The path is returned whether or not the creation succeeded,
// so callers still have to handle a failing write.
QString writableFolder(QStandardPaths::StandardLocation location)
{
    const QString path = QStandardPaths::writableLocation(location);
    if (!QDir(path).exists())
        QDir().mkpath(path);
    return path;
}

} // namespace

WynApplication::WynApplication(int& argc, char** argv)
    : WynSingleApplication(argc, argv)
    , d(new Private)
{
    setAttribute(Qt::AA_UseHighDpiPixmaps);
    d->guiThread = QThread::currentThreadId();
    connect(this, &QCoreApplication::aboutToQuit, this, &WynApplication::onAboutToQuit);
    WynFontSubstitution::ensureInstalled();

    // The framework parts that were waiting for the application reach its services from now on.
    WynIconsProvider::setInstanceProvider([] {
        // Looked up at each call rather than captured, so a late request gets null instead of a
        // destroyed application.
        WynApplication* app = WynApplication::instance();
        return app ? app->iconsProvider() : nullptr;
    });
    WynWindow::setSettingsProvider([]() -> QSettings* {
        WynApplication* app = WynApplication::instance();
        return app ? app->settings() : nullptr;
    });
    WynUi::setInstanceProvider([]() -> WynUi* {
        WynApplication* app = WynApplication::instance();
        return app ? app->ui() : nullptr;
    });
    WynUi::setStyleFactory([]() -> WynStyle* {
        WynApplication* app = WynApplication::instance();
        // createStyle() is pure virtual here and the derived object does not exist yet while this
        // constructor runs, so it may only be called later, through this callback.
        return app ? app->createStyle() : nullptr;
    });
    WynUi::setSettingsProvider([]() -> WynSettings* {
        WynApplication* app = WynApplication::instance();
        return app ? app->settings() : nullptr;
    });
}

WynUi* WynApplication::ui()
{
    // Not made again while the application is going down.
    if (!d || d->uiDestroyed)
        return nullptr;
    // A createUi() that returns null leaves the pointer empty, and the next call tries again.
    if (!d->ui) {
        d->ui = createUi();
        if (d->ui) {
            // A parent chosen by createUi() is kept; otherwise the application takes ownership.
            if (!d->ui->parent())
                d->ui->setParent(this);
            connect(d->ui.data(), &QObject::destroyed, this, [this] { d->uiDestroyed = true; });
        }
    }
    return d->ui.data();
}

WynApplication::~WynApplication()
{
    // The UI services (and the main window they own) go while the application is whole.
    d->uiDestroyed = true;
    // Must come before d is reset: the destroyed handler connected in ui() writes into d. With the
    // flag already set, code that asks for ui() during this deletion gets null and does not build
    // a second one.
    delete d->ui.data();
    // Written after the UI is gone, so values stored while it closes are saved as well.
    if (d->settings)
        d->settings->writeSettings();
    // A splash still up is a top-level window without parent.
    delete d->splash.data();
    d.reset();
    qCInfo(lcApplication) << "App is finished normally.";
}

WynApplication* WynApplication::instance()
{
    return qobject_cast<WynApplication*>(QCoreApplication::instance());
}

// With a built-in 1.2.0 and a stored "CurrentVersion" of 1.3.0, applicationVersion() and the
// splash give 1.3.0, while buildVersion() and the log session keep 1.2.0.
void WynApplication::setVersion(const QString& version)
{
    d->buildVersion = version;
    const QSettings native;
    setApplicationVersion(native.value(QStringLiteral("CurrentVersion"), version).toString());
}

QString WynApplication::buildVersion() const
{
    return d->buildVersion;
}

void WynApplication::setHelpUrl(const QString& url)
{
    d->helpUrl = url;
}

QString WynApplication::helpUrl() const
{
    return d->helpUrl;
}

// Call setVersion() first, or the session begins with an empty version. The logger gets its output
// options before the session starts, so they apply from its first entry.
void WynApplication::beginLogging(bool writeToFile, int suppressedTypes)
{
    WynLogger& logger = WynLogger::instance();
    logger.setWriteToFile(writeToFile);
    logger.setSuppressedTypes(suppressedTypes);
    logger.beginLogSession(buildVersion());
}

// Takes no ownership. Set it before the start-up steps: setupFileAssociation() stops early without
// settings, and initUpdateChecker() then does not connect to the enabling key.
void WynApplication::setSettings(WynSettings* settings)
{
    d->settings = settings;
}

WynSettings* WynApplication::settings() const
{
    return d->settings;
}

// Starts as true and is read when the system's answer arrives, so the offer to become the default
// application is made only after this was set to false.
void WynApplication::setFirstRun(bool firstRun)
{
    d->firstRun = firstRun;
}

bool WynApplication::isFirstRun() const
{
    return d->firstRun;
}

void WynApplication::setupTranslator(const QString& filePrefix)
{
    auto* translator = new WynTranslator(filePrefix, this);
    d->translator = translator;
    // Connected before the first translation, so the locale chosen by the fallbacks below also
    // reaches the settings when the translator reports it.
    connect(translator, &WynTranslator::languageChanged, this, [this](const QString& localeName) {
        if (d->settings)
            d->settings->set_localeName(localeName);
    });

    const QString settingsLocale = d->settings ? d->settings->get_localeName() : QString();
    // Each step runs only if the one before failed. With no usable saved locale and a system
    // locale "pt_BR" without a translation, the language "pt" is looked up, and "en" is used if
    // that finds nothing.
    if (!translator->translate(settingsLocale, false)) {
        const QString systemLocale = WynTranslator::systemLocaleName();
        if (!translator->translate(systemLocale, false)) {
            QString fallback = translator->localeForLanguage(systemLocale.left(2).toLower());
            if (fallback.isEmpty())
                fallback = QStringLiteral("en");
            translator->translate(fallback, false);
        }
    }
    // Connected only now, so that the first choice retranslates nothing.
    connect(translator, &WynTranslator::languageChanged, this, &WynApplication::translateUi);
}

WynTranslator* WynApplication::translator() const
{
    return d->translator;
}

// Returns false without a translator or when the translation fails. Storing the locale and
// retranslating are left to the languageChanged connections made in setupTranslator().
bool WynApplication::applyLanguage(const QString& localeName)
{
    return d->translator && d->translator->translate(localeName, false);
}

void WynApplication::translateUi()
{
    qCDebug(lcTranslator) << "Retranslate WynApplication (call ui->translateUi())";
    // Uses the stored pointer, not ui(), so that a language change does not create the UI
    // services.
    if (d->ui)
        d->ui->translateUi();
}

WynSplash* WynApplication::showSplash(const QString& imagePath, int minDuration, int animationInterval, int minDots,
                                      int maxDots, const QString& fontFamily, int fontPixelSize,
                                      const QPoint& loadingOffset, const QPoint& versionOffset,
                                      const QColor& loadingColor, const QColor& versionColor)
{
    const int savedScreen = d->settings ? d->settings->get_lastScreen() : 0;
    const QList<QScreen*> screens = QGuiApplication::screens();
    // The saved number may be stale after a monitor was unplugged: with two screens a saved 2 is
    // out of range, since valid numbers are 0 and 1, and the primary screen is used.
    QScreen* screen = savedScreen >= 0 && savedScreen < screens.size() ? screens.at(savedScreen) : nullptr;
    if (!screen) {
        qCWarning(lcSplash)
            << "No screen found for previous saved main window pos. Use default screen. Old screen number is"
            << savedScreen;
        screen = QGuiApplication::primaryScreen();
        if (!screen) {
            qCCritical(lcSplash) << "No screens are found!";
            return nullptr;
        }
    } else {
        qCInfo(lcSystemInfo) << "Previously saved screen number:" << savedScreen;
    }

    const QRect geometry = screen->availableGeometry();
    qCInfo(lcSystemInfo) << "Working geometry:" << geometry;
    // Serves the log message only. It differs from the saved number when the primary screen had to
    // step in, and stays -1 if no screen contains the centre.
    int centreScreen = -1;
    for (int i = 0; i < screens.size(); ++i) {
        if (screens.at(i)->geometry().contains(geometry.center())) {
            centreScreen = i;
            break;
        }
    }
    qCDebug(lcSplash) << "Show splash at least" << minDuration << "milliseconsds on" << centreScreen
                      << "screen. Screen geometry:" << geometry;

    // Rendered for the chosen screen's pixel ratio, which need not be that of the primary screen.
    const QPixmap pixmap = iconsProvider()->icon(imagePath).pixmap(screen->devicePixelRatio(), QSize(), QColor(),
                                                                   WynPainting::Normal);
    // Created without a parent, so the application's destructor deletes it if it is still there by
    // then.
    auto* splash = new WynSplash(geometry, pixmap, applicationVersion(), minDuration, animationInterval, minDots,
                                 maxDots, loadingOffset, versionOffset, loadingColor, versionColor);
    d->splash = splash;
    QFont font(fontFamily);
    font.setPixelSize(fontPixelSize);
    splash->setFont(font);
    connect(splash, &QObject::destroyed, this, &WynApplication::splashDestroyed);
    splash->show();
    return splash;
}

WynSplash* WynApplication::splash() const
{
    return d->splash;
}

bool WynApplication::isSplashVisible() const
{
    return d->splash && d->splash->isVisible();
}

void WynApplication::prepareNetworkAccessManager()
{
    QElapsedTimer timer;
    timer.start();
    qCInfo(lcApplication) << "Init SSL libraries: begin";
    QEventLoop loop;
    QFutureWatcher<void> watcher;
    // Connected before the future is set, so a very short job cannot finish unnoticed and leave
    // the loop waiting.
    connect(&watcher, &QFutureWatcher<void>::finished, &loop, &QEventLoop::quit);
    // The result is thrown away: asking for the default configuration is what makes Qt initialise
    // its SSL support.
    watcher.setFuture(QtConcurrent::run([] { (void)QSslConfiguration::defaultConfiguration(); }));
    // Timers and queued calls still run in this loop, so other code can be entered before the
    // function returns. Qt keeps the excluded input events and delivers them later.
    if (!watcher.isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    qCInfo(lcApplication) << "Init SSL libraries: done, elapsed time:" << timer.elapsed() << "msec";
}

// The application is the parent and frees it, so the plain pointer needs no deletion in the
// destructor.
WynIconsProvider* WynApplication::iconsProvider()
{
    if (!d->iconsProvider)
        d->iconsProvider = new WynIconsProvider(this);
    return d->iconsProvider;
}

QFont WynApplication::getFontFromResource(const QString& resourcePath, double pointSize)
{
    int id = d->fontIds.value(resourcePath, -1);
    if (id == -1) {
        qCDebug(lcResources) << "Try to load font from resource (" << resourcePath << ")";
        id = QFontDatabase::addApplicationFont(resourcePath);
        if (id != -1) {
            qCDebug(lcResources) << "Register font (" << resourcePath << "), id =" << id;
            d->fontIds.insert(resourcePath, id);
        } else {
            qCWarning(lcResources) << "Font registration failed (" << resourcePath << ").";
        }
    }
    // A failed registration gives an empty list and so ends in the same default-family fallback as
    // a font file without families.
    const QStringList families = id != -1 ? QFontDatabase::applicationFontFamilies(id) : QStringList();
    QString family;
    if (families.isEmpty()) {
        qCWarning(lcResources) << "No families found (" << resourcePath << "). Use default font.";
        family = QApplication::font().family();
    } else {
        family = families.first();
    }
    QFont font(family);
    // Zero or a negative size leaves the size QFont starts with.
    if (pointSize > 0.0)
        font.setPointSizeF(pointSize);
    return font;
}

QString WynApplication::appDataLocation()
{
    return writableFolder(QStandardPaths::AppDataLocation);
}

QString WynApplication::appConfigLocation()
{
    return writableFolder(QStandardPaths::AppConfigLocation);
}

bool WynApplication::isAutostartEnabled()
{
    return WynAutostart::isEnabled();
}

// A failure is only logged; a caller that must know the outcome asks isAutostartEnabled()
// afterwards.
void WynApplication::setAutostart(bool enabled)
{
    if (!WynAutostart::setEnabled(enabled, applicationName(), applicationFilePath()))
        qCWarning(lcApplication) << "Failed to change the autostart entry" << WynAutostart::entryPath();
}

bool WynApplication::isMainThread() const
{
    // The stored id is written once, in the constructor, so other threads can read it without a
    // lock.
    return QThread::currentThreadId() == d->guiThread;
}

// Does nothing here. The constructor connects it to aboutToQuit, and an override is reached
// through that same connection.
void WynApplication::onAboutToQuit()
{
}

// Call it before initUpdateChecker(), which starts its timer with the delay it finds; a later
// change does not move that timer.
void WynApplication::setStartupCheckTimings(int delayMs, int replyTimeoutMs)
{
    d->startupCheckDelayMs = delayMs;
    d->updateReplyTimeoutMs = replyTimeoutMs;
}

void WynApplication::holdStartupQuestions()
{
    ++d->questionHolds;
}

WynStartupQuestionsHold::WynStartupQuestionsHold()
    : m_app(qobject_cast<WynApplication*>(QCoreApplication::instance()))
{
    // The pointer is used again in the destructor, so a hold must end before the application does.
    if (m_app)
        m_app->holdStartupQuestions();
}

WynStartupQuestionsHold::~WynStartupQuestionsHold()
{
    if (m_app)
        m_app->releaseStartupQuestions();
}

void WynApplication::releaseStartupQuestions()
{
    // A release without a hold is ignored, which keeps the count from going negative. With two
    // holds, the first release leaves 1 and returns; the second reaches 0 and schedules the
    // questions.
    if (d->questionHolds == 0 || --d->questionHolds > 0)
        return;
    // From the event loop: the caller that held them finishes its own step first.
    QTimer::singleShot(0, this, [this] {
        // A new hold may have been taken since the timer was set; the questions then stay queued
        // for that hold's release.
        if (d->questionHolds > 0)
            return;
        QList<std::function<void()>> due;
        // The queue is emptied before the first question runs. A question may run its own event
        // loop, in which others can be queued or released, and that must not change the list being
        // walked or ask one twice.
        due.swap(d->heldQuestions);
        for (const std::function<void()>& question : due)
            question();
    });
}

// The handler is created even without settings, but then nothing is asked or connected. Otherwise
// the order is: ask the system, store the answer, wait out the rest of the delay, pass the hold
// gate, show the question.
void WynApplication::setupFileAssociation(const QString& extension, const QString& appName, const QString& progId,
                                          const QString& helpUrl)
{
    auto* handler = new AssocFilesHandler(extension, appName, progId, this);
    d->assocFilesHandler = handler;
    WynSettings* settings = d->settings;
    if (!settings)
        return;
    const bool checkIsNotDefault = settings->get_checkIsNotDefault();
    QElapsedTimer sinceSetup;
    sinceSetup.start();
    // The settings show the real state once the system answers; the offer waits for the answer.
    askDefaultAppState([this, extension, appName, checkIsNotDefault, helpUrl, sinceSetup](bool isDefault) {
        if (!checkIsNotDefault || isDefault || d->firstRun)
            return;
        // The time the system took counts towards the delay: with 5000 ms and an answer after 1200
        // ms, 3800 ms remain; an answer after 6000 ms gives 0, not a negative interval.
        const int delay = int(std::max<qint64>(0, d->startupCheckDelayMs - sinceSetup.elapsed()));
        QTimer::singleShot(delay, this, [this, extension, appName, checkIsNotDefault, helpUrl] {
            d->ask([this, extension, appName, checkIsNotDefault, helpUrl] {
                WynUi* services = ui();
                // Checked here because the delay and a hold may have lasted long enough for either
                // object to go.
                if (!services || !d->assocFilesHandler)
                    return;
                bool alwaysCheck = true;
                if (AssocFilesHandler::isWindowsBefore8()) {
                    // The handler is tested again after the question returns, since it may have
                    // been deleted while the user was deciding.
                    if (services->askRegisterAsDefaultApp(extension, appName, &alwaysCheck) && d->assocFilesHandler)
                        d->assocFilesHandler->setDefault(true);
                } else {
                    services->showNotDefaultAppNotice(extension, appName, helpUrl, &alwaysCheck);
                }
                // checkIsNotDefault is true whenever this point is reached, so the key is written
                // only when the user turned further checks off.
                if (alwaysCheck != checkIsNotDefault && d->settings)
                    d->settings->set_checkIsNotDefault(alwaysCheck);
            });
        });
    });

    // Connected last: storing the real state above must not act on the system.
    connect(settings, &WynSettings::registerAsDefaultAppChanged, handler, [this](bool on) {
        AssocFilesHandler* assoc = d->assocFilesHandler;
        // The flag is set while askDefaultAppState() stores an answer; without this test, the
        // system's own answer would be sent back to it as a user's choice.
        if (!assoc || d->storingDefaultState)
            return;
        assoc->setDefault(on);
        // The system is asked again because setDefault() may not take effect: if on is true and
        // isDefault() still says false, the key goes back to false.
        if (assoc->isDefault() == on || !d->settings)
            return;
        // The system kept its choice: the key shows it again, without another attempt.
        const QSignalBlocker blocker(d->settings.data());
        // Without the blocker this write would enter the same handler again and try to set the
        // opposite state.
        d->settings->set_registerAsDefaultApp(!on);
    });
}

void WynApplication::refreshDefaultAppState()
{
    askDefaultAppState(nullptr);
}

// Without a handler it returns at once and then is not called. A null then is allowed and just
// stores the answer.
void WynApplication::askDefaultAppState(std::function<void(bool)> then)
{
    AssocFilesHandler* handler = d->assocFilesHandler;
    if (!handler)
        return;
    // xdg-mime and the desktop probes it starts take their time: never on the GUI thread.
    auto* watcher = new QFutureWatcher<bool>(handler);
    connect(watcher, &QFutureWatcher<bool>::finished, this, [this, watcher, then] {
        // Deletion waits for the event loop, so the result can still be read on the next line.
        watcher->deleteLater();
        const bool isDefault = watcher->result();
        if (WynSettings* settings = d->settings) {
            // The change signal reaches its handler during the set call, as both live on this
            // thread, so raising the flag around that one call is enough.
            d->storingDefaultState = true;
            settings->set_registerAsDefaultApp(isDefault);
            d->storingDefaultState = false;
        }
        if (then)
            then(isDefault);
    });
    // defaultQuery() itself runs here on the calling thread; only the callable it returns runs on
    // the pool.
    watcher->setFuture(QtConcurrent::run(handler->defaultQuery()));
}

AssocFilesHandler* WynApplication::assocFilesHandler() const
{
    return d->assocFilesHandler;
}

void WynApplication::initUpdateChecker(const QString& productId, const QString& checkUrl,
                                       const QString& newFeaturesUrl, const QString& downloadUrl)
{
    auto* checker = new WynUpdateChecker(productId, checkUrl, newFeaturesUrl, downloadUrl, this);
    d->updateChecker = checker;
    connect(checker, &WynUpdateChecker::newVersionAvalible, this,
            [this](const QString& version, const QString& featuresUrl, const QString& downloadPage) {
                WynSettings* settings = d->settings;
                if (!settings)
                    return;
                if (settings->get_updateCheckerShowedVersion() == version) {
                    qCInfo(lcUpdater) << "Question about" << version << "was already shown";
                    return;
                }
                // Recorded before the question is asked, so the same version reported again while
                // a hold is open does not queue a second question.
                settings->set_updateCheckerShowedVersion(version);
                d->ask([this, version, featuresUrl, downloadPage] {
                    qCInfo(lcUpdater) << "Ask about new version";
                    if (WynUi* services = ui())
                        services->showUpdateAvailable(version, featuresUrl, downloadPage);
                });
            });
    if (d->settings) {
        connect(d->settings.data(), &WynSettings::updateCheckerEnabledChanged, checker, [this](bool on) {
            if (!on || !d->settings)
                return;
            // Switched on again: check at once and announce even a version announced before.
            d->updateCheckStarted = false;
            d->settings->set_updateCheckerShowedVersion(QString());
            // Both values above must be reset first: the flag would stop this call, and the stored
            // version would silence the announcement.
            startUpdateCheck();
        });
    }
    // Started even when the check is switched off; startUpdateCheck() reads the setting when the
    // delay has passed.
    QTimer::singleShot(d->startupCheckDelayMs, Qt::CoarseTimer, this, &WynApplication::startUpdateCheck);
}

WynUpdateChecker* WynApplication::updateChecker() const
{
    return d->updateChecker;
}

void WynApplication::startUpdateCheck()
{
    if (!d->settings || !d->updateChecker || !d->settings->get_updateCheckerEnabled() || d->updateCheckStarted)
        return;
    // Set only after all conditions hold, so a call made while the check is off does not use up
    // the run's one check.
    d->updateCheckStarted = true;
    // Sent from the event loop, so a caller such as the settings' change signal finishes first;
    // the checker may be gone by then.
    QTimer::singleShot(0, this, [this] {
        if (d->updateChecker)
            d->updateChecker->checkForUpdates(d->updateReplyTimeoutMs);
    });
}
