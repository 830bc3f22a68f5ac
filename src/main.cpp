#include "sx/sxglobal.h"

#include <QApplication>
#include <QTextStream>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Wynfield PDF Editor"));
    QApplication::setOrganizationName(QStringLiteral("Wynfield"));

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
