#include "shared/logging.h"
#include "shared/settingsprovider.h"
#include "shared/style.h"
#include "sx/sxglobal.h"

#include <wyndesktopapp/painting/wynstyle.h>
#include <wyndesktopapp/platform/linux/windpihandler.h>
#include <wyndesktopapp/widgets/wynsplash.h>
#include <wyndesktopapp/wynapplication.h>
#include <wyndesktopapp/wynui.h>
#include <wyndesktopapp/wynlogger.h>

#include <QFileInfo>
#include <QTextStream>
#include <QTimer>

namespace {

const QString kPathSeparator = QStringLiteral(":::");
constexpr int kHandOverTimeoutMs = 5000;

// The UI services until the program's main window exists: no main window to make yet.
class ProgramUi final : public WynUi {
public:
    using WynUi::WynUi;
    WynWindow::ShadowRendererType defaultShadowRendererType() const override { return WynWindow::DWM_API; }
    void showUpdateAvailable(const QString&, const QString&, const QString&) override {}
    WynWindow* createMainWindow() override { return nullptr; }
};

// The program's application object until the document core brings its own: it loads the engine and
// unloads it again at the end of the run.
class ProgramApplication final : public WynApplication {
public:
    // The stored settings types are registered before the settings object reads the file.
    ProgramApplication(int& argc, char** argv)
        : WynApplication(argc, argv)
    {
        registerSettingsTypes();
    }
    ~ProgramApplication() override
    {
        if (m_engineLoaded)
            SX::unload();
    }

    bool init() override
    {
        const SX::LibraryInitResult engine = SX::init();
        if (engine.code != 0) {
            qCCritical(lcApplication) << "Can't init pdf core. Code:" << engine.code << engine.message;
            QTextStream(stderr) << "Can't init pdf core. Code: " << engine.code << '\n' << engine.message << '\n';
            SX::unload();
            return false;
        }
        m_engineLoaded = true;
        QTextStream(stdout) << "Wynfield PDF Editor: engine " << QString::fromWCharArray(SX::sdkRoot()->get_Version())
                            << " loaded\n";
        return true;
    }

    WynStyle* createStyle() override { return new Style(QApplication::style()); }

protected:
    WynUi* createUi() override { return new ProgramUi(this); }

private:
    bool m_engineLoaded = false;
};

// The PDF paths of the command line, joined. Made absolute: the running instance that receives them
// has its own working folder.
QString collectCommandLinePdfFiles()
{
    QStringList paths;
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    for (const QString& argument : arguments) {
        const QFileInfo info(argument);
        if (info.exists() && info.suffix().toLower() == QLatin1String("pdf"))
            paths << info.absoluteFilePath();
    }
    return paths.join(kPathSeparator);
}

int handOver(ProgramApplication& app)
{
    const QString files = collectCommandLinePdfFiles();
    if (files.isEmpty())
        qCInfo(lcApplication) << "PDF Editor is already opened, finish this instance";
    else
        qCInfo(lcApplication) << "PDF Editor is already opened, send them a list of files from command line:" << files;
    return app.sendMessage(files, kHandOverTimeoutMs) ? 0 : 1;
}

} // namespace

int main(int argc, char* argv[])
{
    // Before anything else, so that no message misses the log.
    qInstallMessageHandler(WynLogger::messageHandler);
    // Both decide environment variables that Qt reads when the application object is made.
    WinDpiHandler::preferX11Platform();
    WinDpiHandler::instance()->init(WinDpiHandler::Integral);

    ProgramApplication app(argc, argv);
    // The names come first: the version lookup reads the native store under them.
    QCoreApplication::setApplicationName(QStringLiteral("Wynfield PDF Editor"));
    QCoreApplication::setOrganizationName(QStringLiteral("Wynfield"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("wynfield.example"));
    app.setVersion(QStringLiteral(WYN_VERSION));
    app.setHelpUrl(QString());
    setupLogging();
    for (const QString& line : WinDpiHandler::instance()->log().split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        qInfo().noquote() << line;

    if (app.isRunning())
        return handOver(app);
    QObject::connect(&app, &WynSingleApplication::messageReceived, &app, [](const QString& message) {
        qCInfo(lcApplication) << "Message received:" << message;
    });

    app.setSettings(new SettingsProvider(WynApplication::appConfigLocation() + QStringLiteral("/wynpdfeditor.ini"),
                                         QSettings::IniFormat, &app));
    app.setupTranslator(QStringLiteral("wynpdfeditor"));
    // There is no main window yet: the splash simply closes after its time.
    WynSplashHost::instance()->needsMainWindow = [] { return false; };
    app.showSplash(QStringLiteral(":/splash.svg"), 2000, 400, 1, 3, QStringLiteral("Segoe UI"), 14, QPoint(11, 8),
                   QPoint(11, 8), QColor(), QColor());
    app.prepareNetworkAccessManager();

    if (!app.init())
        return 1;
    // Without a main window the run ends when the splash has gone. Decided only now: a quit during
    // the nested loops of the start-up would end those loops, not the run.
    if (app.splash())
        QObject::connect(&app, &WynApplication::splashDestroyed, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    else
        QTimer::singleShot(0, &app, &QCoreApplication::quit);
    return app.exec();
}
