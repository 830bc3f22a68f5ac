/*
 * Works through the crash reports left by earlier runs: thins them out, asks once and posts the
 * unsent ones as multipart forms. run drives this in order through prune, pendingReports, the
 * asker and send. The state of a report lives on disk, in its folder name and its "attempts" file,
 * and so carries over to the next start. Replies arrive later through the event loop; m_running
 * counts those outstanding, and the last one emits finished. Because finished can also be emitted
 * inside run, connect to it before calling run.
 */
#include "crashinstaller/crashreportuploader.h"

#include <wyndesktopapp/wynapplication.h>
#include <wyndesktopapp/wynui.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QSettings>
#include <QUrl>

#include <algorithm>

namespace {

const char* const UploadUrlKey = "Services/CrashUploadUrl";
const QString AttemptsFile = QStringLiteral("attempts");
const QString DoneFile = QStringLiteral("done");

// "<seconds>-<pid>" with an optional end state.
const QRegularExpression& reportName()
{
    // "1700000000-4242.sent" gives the captures "1700000000", "4242" and ".sent"; for an unsent
    // report the third is empty.
    static const QRegularExpression name(QStringLiteral("^(\\d+)-(\\d+)(\\.(sent|declined|rejected))?$"));
    return name;
}

int attemptsOf(const QDir& folder)
{
    // A missing file counts as 0 attempts, and so does text that is not a number.
    QFile file(folder.filePath(AttemptsFile));
    return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toInt() : 0;
}

// The "name: value" lines of a report before its backtrace.
QString reportValue(const QDir& folder, const QString& name)
{
    QFile file(folder.filePath(QStringLiteral("report.txt")));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    // An empty value loses its trailing space in trimmed and no longer matches this prefix, but
    // the result is an empty string all the same.
    const QByteArray prefix = name.toUtf8() + ": ";
    while (!file.atEnd()) {
        const QByteArray line = file.readLine(4096).trimmed();
        if (line == "backtrace:")
            break;
        if (line.startsWith(prefix))
            return QString::fromUtf8(line.mid(prefix.size()));
    }
    return QString();
}

QHttpPart textPart(const QString& name, const QString& value)
{
    QHttpPart part;
    part.setHeader(QNetworkRequest::ContentDispositionHeader, QStringLiteral("form-data; name=\"%1\"").arg(name));
    part.setBody(value.toUtf8());
    return part;
}

bool askWithMessageBox(int)
{
    // Without a WynUi the answer is no, and run then marks the reports as declined.
    WynUi* ui = WynUi::instance();
    if (!ui)
        return false;
    const QString text = QCoreApplication::translate("CrashReport",
                                                     "Wynfield PDF Editor closed unexpectedly. Send the crash report?");
    return ui->messageBox(text, QString(), WynUi::Question, QCoreApplication::translate("CrashReport", "SEND"),
                          QCoreApplication::translate("CrashReport", "DON'T SEND")) == 1;
}

} // namespace

CrashReportUploader::CrashReportUploader(const QString& root, const QString& url, QObject* parent)
    : QObject(parent)
    , m_root(root)
    , m_url(url.trimmed())
    , m_ask(&askWithMessageBox)
{
}

CrashReportUploader::~CrashReportUploader() = default;

CrashReportUploader* CrashReportUploader::forThisProgram(QObject* parent)
{
    // A missing key gives an empty address, with which run prunes and does nothing more.
    const QSettings native(QSettings::NativeFormat, QSettings::UserScope, QCoreApplication::organizationName(),
                           QCoreApplication::applicationName());
    return new CrashReportUploader(WynApplication::appDataLocation() + QStringLiteral("/crashreports"),
                                   native.value(QLatin1String(UploadUrlKey)).toString(), parent);
}

void CrashReportUploader::setAsker(std::function<bool(int)> ask)
{
    // An empty function brings back the default, so run can call m_ask without a test.
    m_ask = ask ? std::move(ask) : std::function<bool(int)>(&askWithMessageBox);
}

void CrashReportUploader::prune()
{
    QDir root(m_root);
    QList<QPair<QPair<qint64, qint64>, QString>> reports;
    for (const QString& name : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QRegularExpressionMatch match = reportName().match(name);
        if (match.hasMatch())
            reports.append({{match.captured(1).toLongLong(), match.captured(2).toLongLong()}, name});
    }
    // Newest first, compared as numbers: the second, then the pid. With 12 reports, indexes 10 and
    // 11 are removed. Sent and declined reports count towards the ten as well, while folders with
    // other names are left alone.
    std::sort(reports.begin(), reports.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (int i = KeptReports; i < reports.size(); ++i) {
        qInfo() << "Remove old crash report" << reports.at(i).second;
        QDir(root.filePath(reports.at(i).second)).removeRecursively();
    }
}

QStringList CrashReportUploader::pendingReports() const
{
    const QDir root(m_root);
    QStringList pending;
    for (const QString& name : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        const QRegularExpressionMatch match = reportName().match(name);
        const QDir folder(root.filePath(name));
        // A report without "done" was cut short while it was written.
        if (match.hasMatch() && match.captured(3).isEmpty() && folder.exists(DoneFile) && attemptsOf(folder) < MaxAttempts)
            pending << root.filePath(name);
    }
    // entryList sorts by text, which puts "1700000000" before "999"; comparing the seconds as
    // numbers gives oldest first.
    std::sort(pending.begin(), pending.end(), [](const QString& a, const QString& b) {
        return QFileInfo(a).fileName().section(QLatin1Char('-'), 0, 0).toLongLong() <
               QFileInfo(b).fileName().section(QLatin1Char('-'), 0, 0).toLongLong();
    });
    return pending;
}

void CrashReportUploader::run()
{
    // Comes first so that the user is not asked about reports that are about to be removed.
    prune();
    const QStringList pending = pendingReports();
    const QUrl url(m_url);
    if (m_url.isEmpty() || !url.isValid() || pending.isEmpty()) {
        emit finished();
        return;
    }
    if (!m_ask(pending.size())) {
        for (const QString& folder : pending)
            rename(folder, QStringLiteral(".declined"));
        emit finished();
        return;
    }
    for (const QString& folder : pending)
        send(folder);
    // Reached with 0 when send returned early for each report, so that finished still follows.
    if (m_running == 0)
        emit finished();
}

void CrashReportUploader::send(const QString& path)
{
    const QDir folder(path);
    {
        QFile attempts(folder.filePath(AttemptsFile));
        // Counted before the request: a run that ends while sending has used its attempt too.
        const int made = attemptsOf(folder) + 1;
        // Without a stored count the limit on attempts could not hold, so the report is not sent.
        if (!attempts.open(QIODevice::WriteOnly | QIODevice::Truncate) || attempts.write(QByteArray::number(made)) <= 0)
            return;
    }
    // The open files belong to the multipart and the multipart to the reply, so they last as long
    // as the upload reads from them and go with reply->deleteLater().
    auto* multiPart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    multiPart->append(textPart(QStringLiteral("appname"), reportValue(folder, QStringLiteral("application"))));
    multiPart->append(textPart(QStringLiteral("appversion"), reportValue(folder, QStringLiteral("version"))));
    multiPart->append(textPart(QStringLiteral("crashguid"), folder.dirName()));
    multiPart->append(textPart(QStringLiteral("m_id"), reportValue(folder, QStringLiteral("m_id"))));
    int number = 0;
    for (const QString& name : folder.entryList(QDir::Files, QDir::Name)) {
        if (name == AttemptsFile || name == DoneFile)
            continue;
        // A file that cannot be opened is left out and uses up no number.
        auto* file = new QFile(folder.filePath(name), multiPart);
        if (!file->open(QIODevice::ReadOnly))
            continue;
        QHttpPart part;
        part.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/octet-stream"));
        // A quote in the name would end the quoted filename early, so it becomes an underscore.
        part.setHeader(QNetworkRequest::ContentDispositionHeader,
                       QStringLiteral("form-data; name=\"file%1\"; filename=\"%2\"")
                           .arg(++number)
                           .arg(QString(name).replace(QLatin1Char('"'), QLatin1Char('_'))));
        part.setBodyDevice(file);
        multiPart->append(part);
    }
    if (!m_network)
        m_network = new QNetworkAccessManager(this);
    QNetworkRequest request{QUrl(m_url)};
    // A stalled transfer is aborted, which also makes the reply finish, so m_running still comes
    // down.
    request.setTransferTimeout(TimeoutMs);
    QNetworkReply* reply = m_network->post(request, multiPart);
    multiPart->setParent(reply);
    ++m_running;
    // With this as the context object, the handler is not called once the uploader is destroyed.
    connect(reply, &QNetworkReply::finished, this, [this, reply, path] {
        reply->deleteLater();
        // Without an HTTP answer the attribute is empty and gives 0, which ends in the last
        // branch, as a 503 does: the folder keeps its name and stays unsent.
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status >= 200 && status < 300) {
            rename(path, QStringLiteral(".sent"));
        } else if (status >= 400 && status < 500) {
            rename(path, QStringLiteral(".rejected"));
        } else {
            qWarning() << "Crash report not sent, tried again at a later start:" << QDir(path).dirName()
                       << reply->errorString();
        }
        // Comes after the renaming, so listeners to finished see the final folder names.
        if (--m_running == 0)
            emit finished();
    });
}

void CrashReportUploader::rename(const QString& folder, const QString& suffix)
{
    // The suffix takes the folder out of pendingReports, but the name still matches reportName, so
    // prune goes on counting it. When renaming fails, the report still counts as unsent.
    if (!QDir().rename(folder, folder + suffix))
        qWarning() << "Could not mark the crash report" << QDir(folder).dirName() << "with" << suffix;
}
