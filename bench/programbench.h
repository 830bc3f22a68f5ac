#pragma once
// The start of the benchmarks that run the whole application: its names, the build's engine, a
// settings file in the fixture's folder that marks the first-run tour as seen, and its init.

#include "application.h"
#include "shared/settingsprovider.h"
#include "sx/sxglobal.h"

#include <QDir>
#include <QSettings>

#include <cstdio>

// 0 when the application started; otherwise the exit code (2 for a usage error, 1 when it failed).
inline int startProgram(Application& app, int argc, const QString& root, const char* engineFolder, const char* usage)
{
    app.setQuitOnLastWindowClosed(false);
    QCoreApplication::setApplicationName(QStringLiteral("Wynfield PDF Editor"));
    QCoreApplication::setOrganizationName(QStringLiteral("Wynfield"));
    if (argc < 2 || root.isEmpty()) {
        std::fprintf(stderr, "usage: %s\n", usage);
        return 2;
    }
    SX::Internal::setEngineFolder(QString::fromLocal8Bit(engineFolder));
    const QString ini = QDir(root).filePath(QStringLiteral("wynpdfeditor.ini"));
    QSettings(ini, QSettings::IniFormat).setValue(QStringLiteral("introOverlayWasShowed"), true);
    app.setSettings(new SettingsProvider(ini, QSettings::IniFormat, &app));
    if (!app.init()) {
        std::fprintf(stderr, "the application did not start\n");
        return 1;
    }
    return 0;
}
