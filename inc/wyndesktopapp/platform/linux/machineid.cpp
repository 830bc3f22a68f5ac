/*
 * Finds a machine id by trying the system's id files first, then a file of the program's own, and
 * only then making a new one. An id from a file has to pass the same check in idFromFile()
 * wherever it comes from.
 */
#include "platform/linux/machineid.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUuid>

namespace {

// The first line of the file, trimmed and lower-cased, when it is a 32-digit hexadecimal id.
QString idFromFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    // The pattern wants exactly 32 digits, so a UUID written with dashes (36 characters) is
    // refused and the next source is tried.
    const QString id = QString::fromLatin1(file.readLine(256)).trimmed().toLower();
    static const QRegularExpression valid(QStringLiteral("^[0-9a-f]{32}$"));
    return valid.match(id).hasMatch() ? id : QString();
}

QString newId()
{
    // 16 bytes give 32 lower-case digits, the form idFromFile() accepts when the kept file is read
    // back.
    return QString::fromLatin1(QUuid::createUuid().toRfc4122().toHex());
}

} // namespace

QString machineIdentifierFrom(const QStringList& sources, const QString& keptFile)
{
    for (const QString& source : sources) {
        const QString id = idFromFile(source);
        if (!id.isEmpty())
            return id;
    }
    if (keptFile.isEmpty())
        return newId();
    const QString kept = idFromFile(keptFile);
    if (!kept.isEmpty())
        return kept;
    const QString id = newId();
    QDir().mkpath(QFileInfo(keptFile).absolutePath());
    // QSaveFile replaces the target only on commit(), so a half-written id is not left behind.
    QSaveFile file(keptFile);
    if (file.open(QIODevice::WriteOnly)) {
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        file.write(id.toLatin1() + '\n');
        file.commit();
    }
    return id;
}

QString machineIdentifier()
{
    static const QString id = [] {
        const QString dataFolder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        return machineIdentifierFrom({QStringLiteral("/etc/machine-id"), QStringLiteral("/var/lib/dbus/machine-id")},
                                     dataFolder.isEmpty() ? QString() : dataFolder + QStringLiteral("/machine-id"));
    }();
    return id;
}
