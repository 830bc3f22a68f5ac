/*
 * Manages the per-user autostart entry, where the file's presence is the main switch: enabling
 * writes it, disabling deletes it, and a Hidden key in it also counts as off. The program path
 * goes through quotedExec on its way into the Exec line.
 */
#include "platform/linux/autostart.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>

namespace WynAutostart {

QString entryPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
           + QStringLiteral("/autostart/wynpdfeditor.desktop");
}

bool isEnabled()
{
    const QString path = entryPath();
    if (!QFile::exists(path))
        return false;
    QSettings entry(path, QSettings::IniFormat);
    entry.beginGroup(QStringLiteral("Desktop Entry"));
    // A missing Hidden key reads as an empty string and so means enabled.
    return entry.value(QStringLiteral("Hidden")).toString().compare(QLatin1String("true"), Qt::CaseInsensitive) != 0;
}

QString quotedExec(const QString& programPath)
{
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    bool needsQuotes = false;
    for (QChar c : programPath) {
        if (reserved.contains(c)) {
            needsQuotes = true;
            break;
        }
    }
    if (!needsQuotes)
        return programPath;
    // The path /opt/my app/a$b comes out as "/opt/my app/a\$b", quotes included.
    QString quoted;
    for (QChar c : programPath) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

bool setEnabled(bool enabled, const QString& applicationName, const QString& programPath)
{
    const QString path = entryPath();
    // Disabling an entry that does not exist counts as success.
    if (!enabled)
        return !QFile::exists(path) || QFile::remove(path);
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    // Written by hand: QSettings would escape the Exec value in its own INI way, not the desktop-entry way.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return false;
    const QString text = QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nExec=%2\n"
                                        "X-GNOME-Autostart-enabled=true\n")
                             .arg(applicationName, quotedExec(programPath));
    // An earlier entry stays in place until commit, which also fails when this write did, so the
    // write's own result is not checked.
    file.write(text.toUtf8());
    return file.commit();
}

} // namespace WynAutostart
