/*
 * Picks the PDF paths and the installer switch out of an argument list; the overloads without
 * parameters read QCoreApplication::arguments(), so they need the application object to exist
 * first.
 */
#include "commandline.h"

#include <QCoreApplication>
#include <QFileInfo>

const QString PathSeparator = QStringLiteral(":::");

QString collectCommandLinePdfFiles(const QStringList& arguments)
{
    QStringList paths;
    // mid(1) skips the program's own path; an empty list stays empty.
    for (const QString& argument : arguments.mid(1)) {
        const QFileInfo info(argument);
        if (info.exists() && info.suffix().toLower() == QLatin1String("pdf"))
            paths << info.absoluteFilePath();
    }
    return paths.join(PathSeparator);
}

QString collectCommandLinePdfFiles()
{
    return collectCommandLinePdfFiles(QCoreApplication::arguments());
}

bool isInstallerLaunch(const QStringList& arguments)
{
    return arguments.contains(QStringLiteral("--inst")) || arguments.contains(QStringLiteral("-inst"));
}

bool isInstallerLaunch()
{
    return isInstallerLaunch(QCoreApplication::arguments());
}
