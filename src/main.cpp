#include "application.h"
#include "commandline.h"
#include "crashinstaller/crashinstaller.h"
#include "crashinstaller/crashreportuploader.h"
#include "metrics/metrics.h"
#include "metrics/startupmetrics.h"
#include "shared/logging.h"
#include "shared/settingsprovider.h"
#include "sx/sxglobal.h"

#include <wyndesktopapp/platform/linux/windpihandler.h>
#include <wyndesktopapp/widgets/wynsplash.h>
#include <wyndesktopapp/widgets/wynwindow.h>
#include <wyndesktopapp/wynlogger.h>
#include <wyndesktopapp/wynui.h>
#include <wyndesktopapp/wynuiprobe.h>

#include <QSocketNotifier>
#include <QTextStream>
#include <QTimer>

#include <csignal>
#include <malloc.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The running instance acknowledges a hand-over on arrival, before it opens the files.
constexpr int HandOverTimeoutMs = 5000;
constexpr int SessionRecordIntervalMs = 600000;
constexpr int MetricsFlushTimeoutMs = 10000;

int handOver(Application& app)
{
    // The running instance keeps its working copies: this process must not remove them.
    app.setHandedOver();
    const QString files = collectCommandLinePdfFiles();
    if (files.isEmpty())
        qCInfo(lcApplication) << "PDF Editor is already opened, finish this instance";
    else
        qCInfo(lcApplication) << "PDF Editor is already opened, send them a list of files from command line:" << files;
    return app.sendMessage(files, HandOverTimeoutMs) ? 0 : 1;
}

void onMessageReceived(Application& app, const QString& message)
{
    qCInfo(lcApplication) << "Message received:" << message;
    if (message.isEmpty())
        return;
    app.openPdfFiles(message.split(PathSeparator, Qt::KeepEmptyParts, Qt::CaseSensitive));
}

// A termination request of the session or the user (SIGTERM, SIGINT, SIGHUP) closes the windows as a
// click on their close buttons would, so that the run still ends through its normal shutdown. The
// signal handler only writes to a socket; the rest happens on the GUI thread.
class TerminationSignals {
public:
    TerminationSignals()
    {
        if (::socketpair(AF_UNIX, SOCK_STREAM, 0, s_fds) != 0)
            return;
        m_notifier.reset(new QSocketNotifier(s_fds[1], QSocketNotifier::Read));
        QObject::connect(m_notifier.data(), &QSocketNotifier::activated, [this] { onSignal(); });
        struct sigaction action = {};
        action.sa_handler = &TerminationSignals::handler;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        for (int signal : {SIGTERM, SIGINT, SIGHUP})
            ::sigaction(signal, &action, nullptr);
    }
    ~TerminationSignals()
    {
        for (int signal : {SIGTERM, SIGINT, SIGHUP})
            ::signal(signal, SIG_DFL);
        m_notifier.reset();
        ::close(s_fds[0]);
        ::close(s_fds[1]);
    }

    bool requested() const { return m_requested; }

private:
    static void handler(int)
    {
        const char byte = 1;
        [[maybe_unused]] const ssize_t written = ::write(s_fds[0], &byte, 1);
    }

    void onSignal()
    {
        char byte = 0;
        [[maybe_unused]] const ssize_t got = ::read(s_fds[1], &byte, 1);
        qCInfo(lcApplication) << "Termination requested, close the windows";
        m_requested = true;
        WynUi* ui = WynUi::instance();
        WynWindow* mainWindow = ui ? ui->mainWindow() : nullptr;
        // The main window decides, not whichever window closeAllWindows reaches first: a progress
        // window still fading out takes closing as "cancel" and would stop it before the main window.
        // A main window that refused to close (the user kept a document) keeps the run going.
        if (mainWindow && mainWindow->isVisible() && !mainWindow->close())
            return;
        QCoreApplication::quit();
    }

    static int s_fds[2];
    QScopedPointer<QSocketNotifier> m_notifier;
    bool m_requested = false;
};

int TerminationSignals::s_fds[2] = {-1, -1};

// The crash reporter for the run; the log files it attaches follow the logger.
class CrashReporting {
public:
    explicit CrashReporting(const QString& version)
        : m_installer(version)
    {
        // Where the engine writes it, last; none when the engine's log is turned off.
        const QString engineLog = SX::engineLogFilePath();
        m_logFiles = QObject::connect(&WynLogger::instance(), &WynLogger::logFileNamesChanged, qApp,
                                      [this, engineLog](const QStringList& files) {
                                          QStringList all = files;
                                          if (!engineLog.isEmpty())
                                              all << engineLog;
                                          m_installer.setLogFiles(all);
                                      });
    }
    ~CrashReporting() { QObject::disconnect(m_logFiles); }

private:
    CrashInstaller m_installer;
    QMetaObject::Connection m_logFiles;
};

// Set before the first thread starts: blocks of a tile's size and more (page images, decoded
// images) get mappings of their own and go back to the system when freed, where in a thread's heap
// they would stay resident. Smaller ones stay in the heaps: the page check's readers allocate too
// often for a mapping each.
void tuneMemory()
{
    constexpr int MmapThresholdBytes = 256 * 1024;
    if (!qEnvironmentVariableIsSet("MALLOC_MMAP_THRESHOLD_"))
        mallopt(M_MMAP_THRESHOLD, MmapThresholdBytes);
}

} // namespace

int main(int argc, char* argv[])
{
    // Before anything else, so that no message misses the log.
    qInstallMessageHandler(WynLogger::messageHandler);
    // A write past the file-size limit then fails with EFBIG, which a save reports as it reports a
    // full disk, instead of the signal ending the program with the unsaved edits.
    ::signal(SIGXFSZ, SIG_IGN);
    tuneMemory();
    // Both decide environment variables that Qt reads when the application object is made.
    WinDpiHandler::preferX11Platform();
    // Nothing here draws with OpenGL; the platform's GL integration would load the system's GL driver
    // (tens of megabytes resident with a software rasteriser) and slow the start for nothing.
    if (!qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION"))
        qputenv("QT_XCB_GL_INTEGRATION", "none");
    WinDpiHandler::instance()->init(WinDpiHandler::Integral);

    Application app(argc, argv);
    // The names come first: the version lookup reads the native store under them.
    QCoreApplication::setApplicationName(QStringLiteral("Wynfield PDF Editor"));
    QCoreApplication::setOrganizationName(QStringLiteral("Wynfield"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("wynfield.example"));
    app.setVersion(QStringLiteral(WYN_VERSION));
    TerminationSignals termination;
    CrashReporting crashReporting(app.buildVersion());
    if (WinDpiHandler::instance()->isInitialized())
        qInfo().noquote() << QStringLiteral("\nWinDpiHandler init log:\n") + WinDpiHandler::instance()->log();
    app.setHelpUrl(QString());
    setupLogging();

    if (app.isRunning())
        return handOver(app);
    QObject::connect(&app, &WynSingleApplication::messageReceived, &app,
                     [&app](const QString& message) { onMessageReceived(app, message); });
    // Only for the acceptance tests, which set WYN_UI_PROBE.
    WynUiProbe uiProbe(&app);

    app.setSettings(new SettingsProvider(WynApplication::appConfigLocation() + QStringLiteral("/wynpdfeditor.ini"),
                                         QSettings::IniFormat, &app));
    app.setupTranslator(QStringLiteral("wynpdfeditor"));
    // The splash's minimum time runs from the program's start, which is when the user began to wait.
    if (WynSplash* splash = app.showSplash(QStringLiteral(":/splash.svg"), 2000, 400, 1, 3, QStringLiteral("Segoe UI"),
                                           14, QPoint(11, 8), QPoint(11, 8), QColor(), QColor()))
        splash->countFrom(WynSplash::processAgeMs());
    app.prepareNetworkAccessManager();

    if (!app.init())
        return 1;
    QTextStream(stdout) << "Wynfield PDF Editor: engine " << QString::fromWCharArray(SX::sdkRoot()->get_Version())
                        << " loaded\n";

    const QString files = collectCommandLinePdfFiles();
    const SettingsProvider* settings = SettingsProvider::instance();
    setMetricsLanguage(settings ? settings->get_localeName().left(2) : QString());
    // The run marker tells whether the start came with files to open.
    setMetricsRunFlag(!files.isEmpty());
    setMetricsInstallerLaunch(isInstallerLaunch());
    metricsRequestPrefix(QStringLiteral("8"), app.buildVersion());
    MetricSender::setStartupMetrics(collectStartupMetrics());
    SessionMetrics::start(SessionRecordIntervalMs);
    app.setupStartupChecks();
    // Reports of earlier crashes, once the event loop runs.
    CrashReportUploader* uploader = CrashReportUploader::forThisProgram(&app);
    QObject::connect(uploader, &CrashReportUploader::finished, uploader, &QObject::deleteLater);
    QTimer::singleShot(0, uploader, &CrashReportUploader::run);

    if (!files.isEmpty()) {
        qCInfo(lcApplication) << "Open files from command line:" << files;
        app.openPdfFiles(files.split(PathSeparator, Qt::KeepEmptyParts, Qt::CaseSensitive));
        app.prepaintMainWindow();
    }

    // A termination request during the start-up ended no loop that is still to come.
    const int exitCode = termination.requested() ? 0 : app.exec();
    qCInfo(lcApplication) << "App event loop finished, flush metrics";
    SessionMetrics::sendNow();
    MetricSender::WaitForSendAll(MetricsFlushTimeoutMs);
    qCInfo(lcApplication) << "MetricSender::WaitForSendAll() finished, quit app";
    return exitCode;
}
