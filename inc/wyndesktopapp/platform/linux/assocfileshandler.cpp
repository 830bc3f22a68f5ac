/*
 * Reads, sets and takes back the user's default application for one extension, by running xdg-mime
 * and by editing mimeapps.list as text. The extension becomes a MIME type, which is then paired
 * with a desktop file id. Setting goes through xdg-mime once a desktop file has been looked for;
 * taking back runs no tool and filters the user's own lists through withoutDefaultEntry. Tools run
 * synchronously, so the calling thread waits, and a failed query or default call is logged.
 */
#include "platform/linux/assocfileshandler.h"

#include "platform/linux/autostart.h"

#include <QByteArrayList>
#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QMimeDatabase>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>

namespace {

constexpr int ToolTimeoutMs = 5000;

// Function-local storage shared by all handlers in the process. The reference lets
// setXdgMimeProgram assign it; while it is empty, xdgMimeProgram searches PATH on each call.
QString& xdgMimeOverride()
{
    static QString program;
    return program;
}

QString xdgMimeProgram()
{
    return xdgMimeOverride().isEmpty() ? QStandardPaths::findExecutable(QStringLiteral("xdg-mime")) : xdgMimeOverride();
}

// Starts out as a failure, so runTool can return early with only errorOutput filled. Callers check
// ran as well as the exit code.
struct ToolResult {
    bool ran = false; // started and ended by itself within the time-out
    int exitCode = -1;
    QByteArray output;
    QByteArray errorOutput;
};

// Fixed argument lists only: nothing of the call is ever read by a shell.
ToolResult runTool(const QString& program, const QStringList& arguments)
{
    ToolResult result;
    if (program.isEmpty()) {
        result.errorOutput = "not found";
        return result;
    }
    QProcess process;
    process.start(program, arguments, QIODevice::ReadOnly);
    // Each wait has its own limit, so a tool can block the caller for about 11 seconds at worst:
    // 5000 ms to start, 5000 ms to finish and 1000 ms after the kill.
    if (!process.waitForStarted(ToolTimeoutMs)) {
        result.errorOutput = process.errorString().toLocal8Bit();
        return result;
    }
    if (!process.waitForFinished(ToolTimeoutMs)) {
        process.kill();
        process.waitForFinished(1000);
        result.errorOutput = "timed out";
        return result;
    }
    // A crash also ends the wait, so the exit status is what keeps a crashed tool from passing for
    // one that ended by itself.
    result.ran = process.exitStatus() == QProcess::NormalExit;
    result.exitCode = process.exitCode();
    result.output = process.readAllStandardOutput();
    result.errorOutput = process.readAllStandardError().trimmed();
    return result;
}

QString applicationsFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/applications");
}

} // namespace

class AssocFilesHandler::Private {
public:
    QString extension;
    QString appName;
    QString progId;
    QString desktopFileId = QStringLiteral("wynpdfeditor.desktop");
};

AssocFilesHandler::AssocFilesHandler(const QString& extension, const QString& appName, const QString& progId,
                                     QObject* parent)
    : QObject(parent)
    , d(new Private)
{
    d->extension = extension;
    d->appName = appName;
    d->progId = progId;
}

AssocFilesHandler::~AssocFilesHandler() = default;

void AssocFilesHandler::setDesktopFileId(const QString& desktopFileId)
{
    d->desktopFileId = desktopFileId;
}

QString AssocFilesHandler::desktopFileId() const
{
    return d->desktopFileId;
}

QString AssocFilesHandler::mimeType() const
{
    // The extension carries its own dot, so ".pdf" asks for "file.pdf". MatchExtension judges by
    // the name alone, and no such file has to exist.
    const QMimeType type = QMimeDatabase().mimeTypeForFile(QStringLiteral("file") + d->extension,
                                                           QMimeDatabase::MatchExtension);
    // Without a MIME database on the system the one type the program handles is still known.
    if ((!type.isValid() || type.isDefault()) && d->extension.compare(QLatin1String(".pdf"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("application/pdf");
    return type.name();
}

void AssocFilesHandler::setXdgMimeProgram(const QString& program)
{
    xdgMimeOverride() = program;
}

bool AssocFilesHandler::isDefault() const
{
    return defaultQuery()();
}

// Everything is read from the handler here, on the calling thread, and captured by value. The
// returned call touches no member and no shared override, so it may outlive the handler.
std::function<bool()> AssocFilesHandler::defaultQuery() const
{
    const QString program = xdgMimeProgram();
    const QString type = mimeType();
    const QString extension = d->extension;
    const QString desktopFileId = d->desktopFileId;
    return [program, type, extension, desktopFileId] {
        const ToolResult query = runTool(program, {QStringLiteral("query"), QStringLiteral("default"), type});
        if (!query.ran || query.exitCode != 0) {
            qWarning().nospace().noquote() << "QueryCurrentDefault(" << extension << ") failed! xdg-mime: "
                                           << query.exitCode << " " << QString::fromLocal8Bit(query.errorOutput);
            return false;
        }
        // The tool's answer ends with a newline, which would make the comparison fail if it
        // stayed.
        const QString current = QString::fromLocal8Bit(query.output).trimmed();
        const bool result = current.toLower() == desktopFileId.toLower();
        qInfo().noquote() << "QueryCurrentDefault(" + extension + ") suceeded, result:" << current << "isDefault:"
                          << result;
        return result;
    };
}

void AssocFilesHandler::setDefault(bool on)
{
    if (on)
        makeDefault();
    else
        removeAssociations();
}

// The order matters: the desktop file should be findable before the type is pointed at its id, and
// the user's MIME cache is refreshed in between. A failed write or refresh does not stop the later
// steps.
void AssocFilesHandler::makeDefault()
{
    // A run from the build tree has no installed desktop file: the user gets one that starts this program.
    const QString installed =
        QStandardPaths::locate(QStandardPaths::GenericDataLocation, QStringLiteral("applications/") + d->desktopFileId);
    const QString folder = applicationsFolder();
    if (installed.isEmpty()) {
        QDir().mkpath(folder);
        QSaveFile file(folder + QLatin1Char('/') + d->desktopFileId);
        // The three-value arg fills its markers in one pass, so a "%1" inside the name or path is
        // not expanded again, and %F stays for the launcher to fill. A line break in the name
        // would start a new key, hence the blank.
        const QString text =
            QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nExec=%2 %F\nIcon=wynpdfeditor\n"
                           "MimeType=%3;\nCategories=Office;Viewer;\nStartupNotify=true\n")
                .arg(QString(d->appName).replace(QLatin1Char('\n'), QLatin1Char(' ')),
                     WynAutostart::quotedExec(QCoreApplication::applicationFilePath()), mimeType());
        if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit())
            qWarning().noquote() << "Desktop file not written:" << file.fileName() << file.errorString();
    }
    const QString updateTool = QStandardPaths::findExecutable(QStringLiteral("update-desktop-database"));
    if (!updateTool.isEmpty() && QDir(folder).exists())
        runTool(updateTool, {QStringLiteral("-q"), folder});

    const ToolResult result =
        runTool(xdgMimeProgram(), {QStringLiteral("default"), d->desktopFileId, mimeType()});
    if (result.ran && result.exitCode == 0)
        qInfo() << "xdg-mime default OK";
    else
        qWarning().noquote() << "xdg-mime default FAILED" << result.exitCode
                             << QString::fromLocal8Bit(result.errorOutput);
}

// Each list is handled by itself: a missing one is skipped, one that cannot be read or written is
// logged, and the loop goes on. A list that does not name this desktop file id as the type's
// default is not rewritten.
void AssocFilesHandler::removeAssociations()
{
    const QString type = mimeType();
    for (const QString& path : userMimeAppsFiles()) {
        QFile file(path);
        if (!file.exists())
            continue;
        if (!file.open(QIODevice::ReadOnly)) {
            qWarning().noquote() << "Default application entry not removed from" << path << file.errorString();
            continue;
        }
        bool changed = false;
        const QByteArray text = withoutDefaultEntry(file.readAll(), type, d->desktopFileId, &changed);
        file.close();
        if (!changed)
            continue;
        // As text: a settings parser would reorder and re-escape the rest of the file.
        QSaveFile out(path);
        // QSaveFile replaces the old list only at commit. A short write stops the chain before
        // that, and the user's file stays as it was.
        if (out.open(QIODevice::WriteOnly) && out.write(text) == text.size() && out.commit())
            qInfo().noquote() << "Default application entry removed from" << path;
        else
            qWarning().noquote() << "Default application entry not removed from" << path << out.errorString();
    }
}

QStringList AssocFilesHandler::userMimeAppsFiles()
{
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    QStringList files{config + QStringLiteral("/mimeapps.list")};
    const QStringList desktops =
        QString::fromLocal8Bit(qgetenv("XDG_CURRENT_DESKTOP")).split(QLatin1Char(':'), Qt::SkipEmptyParts);
    // With XDG_CURRENT_DESKTOP set to "One:Two:one" the result is mimeapps.list, one-mimeapps.list
    // and two-mimeapps.list: names are lowered first, so the third is found to be a repeat.
    for (const QString& desktop : desktops) {
        // A desktop name is not a path.
        if (desktop.contains(QLatin1Char('/')) || desktop.startsWith(QLatin1Char('.')))
            continue;
        const QString file = config + QLatin1Char('/') + desktop.toLower() + QStringLiteral("-mimeapps.list");
        if (!files.contains(file))
            files << file;
    }
    return files;
}

// Walks the lines once, tracking whether the current section is [Default Applications]. For the id
// wynpdfeditor.desktop, "application/pdf=a.desktop;wynpdfeditor.desktop;" splits into two items,
// loses the second and is rebuilt as "application/pdf=a.desktop;".
QByteArray AssocFilesHandler::withoutDefaultEntry(const QByteArray& text, const QString& mimeType,
                                                  const QString& desktopFileId, bool* changed)
{
    const QByteArray type = mimeType.toUtf8();
    const QByteArray id = desktopFileId.toUtf8();
    QList<QByteArray> lines = text.split('\n');
    bool inDefaults = false;
    bool anyChange = false;
    for (int i = 0; i < lines.size(); ++i) {
        QByteArray body = lines.at(i);
        // Splitting at the line feed leaves the carriage return of a CRLF line behind. It is taken
        // off for parsing and put back on a rebuilt line.
        const bool cr = body.endsWith('\r');
        if (cr)
            body.chop(1);
        const QByteArray trimmed = body.trimmed();
        if (trimmed.startsWith('[')) {
            inDefaults = trimmed == "[Default Applications]";
            continue;
        }
        if (!inDefaults || trimmed.startsWith('#'))
            continue;
        const int eq = body.indexOf('=');
        if (eq <= 0 || body.left(eq).trimmed() != type)
            continue;
        const QByteArray value = body.mid(eq + 1);
        int start = 0;
        while (start < value.size() && (value.at(start) == ' ' || value.at(start) == '\t'))
            ++start;
        const QByteArray list = value.trimmed();
        // A closing semicolon makes split yield one extra empty item. It is dropped here, and the
        // semicolon is added again when the line is rebuilt.
        QList<QByteArray> items = list.split(';');
        const bool trailing = list.endsWith(';');
        if (trailing)
            items.removeLast();
        QList<QByteArray> kept;
        for (const QByteArray& item : qAsConst(items))
            if (item.trimmed() != id)
                kept << item;
        if (kept.size() == items.size())
            continue;
        anyChange = true;
        bool empty = true;
        for (const QByteArray& item : qAsConst(kept))
            if (!item.trimmed().isEmpty())
                empty = false;
        if (empty) {
            // The next line moves into index i, so i steps back to let the loop's increment land
            // on it.
            lines.removeAt(i);
            --i;
            continue;
        }
        QByteArray rebuilt = body.left(eq + 1) + value.left(start) + kept.join(';');
        if (trailing)
            rebuilt += ';';
        if (cr)
            rebuilt += '\r';
        lines[i] = rebuilt;
    }
    if (changed)
        *changed = anyChange;
    return anyChange ? lines.join('\n') : text;
}
