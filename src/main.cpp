#include "shared/logging.h"
#include "sx/sxglobal.h"

#include <wyndesktopapp/platform/linux/windpihandler.h>
#include <wyndesktopapp/wynlogger.h>

#include <QApplication>
#include <QTextStream>

int main(int argc, char* argv[])
{
    // Before anything else, so that no message misses the log.
    qInstallMessageHandler(WynLogger::messageHandler);
    // Both decide environment variables that Qt reads when the application object is made.
    WinDpiHandler::preferX11Platform();
    WinDpiHandler::instance()->init(WinDpiHandler::Integral);

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Wynfield PDF Editor"));
    QApplication::setOrganizationName(QStringLiteral("Wynfield"));
    QApplication::setApplicationVersion(QStringLiteral(WYN_VERSION));
    setupLogging();
    for (const QString& line : WinDpiHandler::instance()->log().split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        qInfo().noquote() << line;

    const SX::LibraryInitResult engine = SX::init();
    if (engine.code != 0) {
        QTextStream(stderr) << "Can't init pdf core. Code: " << engine.code << '\n' << engine.message << '\n';
        SX::unload();
        return 1;
    }
    QTextStream(stdout) << "Wynfield PDF Editor: engine "
                        << QString::fromWCharArray(SX::sdkRoot()->get_Version()) << " loaded\n";
    SX::unload();
    return 0;
}
