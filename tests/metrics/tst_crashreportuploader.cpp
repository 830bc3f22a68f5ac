// The crash reports of earlier runs at the next start: which are kept, asked about and sent to a
// loopback upload service, and how each answer marks the report.

#include "crashinstaller/crashreportuploader.h"

#include "localhttpserver.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

bool writeFile(const QString& path, const QByteArray& data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

// A report folder as the crash handler leaves it.
bool makeReport(const QDir& root, const QString& name, bool complete = true)
{
    if (!root.mkpath(name))
        return false;
    const QDir folder(root.filePath(name));
    return writeFile(folder.filePath("report.txt"),
                     "application: Crash Test\nversion: 1.2.3\nsignal: 11 SIGSEGV\nm_id: 0123abcd\nbacktrace:\nframe\n") &&
           writeFile(folder.filePath("1-run.txt"), "log line\n") && (!complete || writeFile(folder.filePath("done"), ""));
}

QStringList entries(const QDir& root)
{
    return root.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

class TestCrashReportUploader : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    QDir root() const { return QDir(m_dir->path()); }

    // Runs an uploader to its end; answers how often it asked.
    int runUploader(const QString& url, bool send = true)
    {
        CrashReportUploader uploader(m_dir->path(), url);
        int asked = 0;
        uploader.setAsker([&](int) {
            ++asked;
            return send;
        });
        QSignalSpy finished(&uploader, &CrashReportUploader::finished);
        uploader.run();
        if (finished.isEmpty() && !finished.wait(20000))
            qWarning() << "The uploader did not finish";
        return asked;
    }

private slots:
    void init()
    {
        m_dir.reset(new QTemporaryDir);
        QVERIFY(m_dir->isValid());
    }

    // The 10 newest reports stay, whatever their state; other folders are not touched.
    void keepsTheNewest()
    {
        for (int i = 0; i < 12; ++i)
            QVERIFY(makeReport(root(), QStringLiteral("%1-%2%3").arg(1000 + i).arg(77).arg(i % 3 ? "" : ".sent")));
        QVERIFY(root().mkdir(QStringLiteral("other")));
        QCOMPARE(runUploader(QString()), 0);
        const QStringList kept = entries(root());
        QCOMPARE(kept.size(), 11);
        QVERIFY(!kept.contains(QStringLiteral("1000-77.sent")));
        QVERIFY(!kept.contains(QStringLiteral("1001-77")));
        QVERIFY(kept.contains(QStringLiteral("1002-77")));
        QVERIFY(kept.contains(QStringLiteral("other")));
    }

    // Only complete reports that were neither sent, refused, declined nor given up are offered.
    void pendingReports()
    {
        QVERIFY(makeReport(root(), "20-1"));
        QVERIFY(makeReport(root(), "10-1"));
        QVERIFY(makeReport(root(), "30-1", false));
        QVERIFY(makeReport(root(), "40-1.declined"));
        QVERIFY(makeReport(root(), "50-1.rejected"));
        QVERIFY(makeReport(root(), "60-1"));
        QVERIFY(writeFile(root().filePath("60-1/attempts"), "3"));
        QVERIFY(makeReport(root(), "70-1"));
        QVERIFY(writeFile(root().filePath("70-1/attempts"), "2"));
        CrashReportUploader uploader(m_dir->path(), QStringLiteral("http://127.0.0.1:1/"));
        QCOMPARE(uploader.pendingReports(),
                 QStringList({root().filePath("10-1"), root().filePath("20-1"), root().filePath("70-1")}));
    }

    // Without an address nothing is asked or sent, and the reports stay as they are.
    void noAddress()
    {
        QVERIFY(makeReport(root(), "10-1"));
        QCOMPARE(runUploader(QStringLiteral("  ")), 0);
        QCOMPARE(entries(root()), QStringList({"10-1"}));
    }

    // The user keeps the reports back: nothing goes out and they are not offered again.
    void declined()
    {
        LocalHttpServer server;
        QVERIFY(makeReport(root(), "10-1"));
        QVERIFY(makeReport(root(), "20-1"));
        QCOMPARE(runUploader(server.url(QStringLiteral("/crash")), false), 1);
        QCOMPARE(entries(root()), QStringList({"10-1.declined", "20-1.declined"}));
        QCOMPARE(server.connections, 0);
        QCOMPARE(runUploader(server.url(QStringLiteral("/crash"))), 0);
    }

    // One POST per report; the answer decides the report's state.
    void answers_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("state");
        QTest::newRow("accepted") << 200 << "10-1.sent";
        QTest::newRow("created") << 201 << "10-1.sent";
        QTest::newRow("refused for good") << 404 << "10-1.rejected";
        QTest::newRow("service failure") << 503 << "10-1";
        QTest::newRow("connection refused") << 0 << "10-1";
    }
    void answers()
    {
        QFETCH(int, status);
        QFETCH(QString, state);
        LocalHttpServer server;
        server.answer(status ? status : 200, "ok");
        QVERIFY(makeReport(root(), "10-1"));
        QString url = server.url(QStringLiteral("/crash"));
        if (status == 0) {
            QTcpServer closed;
            QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
            url = QStringLiteral("http://127.0.0.1:%1/crash").arg(closed.serverPort());
        }
        QCOMPARE(runUploader(url), 1);
        QCOMPARE(entries(root()), QStringList({state}));
        if (status == 0) {
            QCOMPARE(server.connections, 0);
        } else {
            QCOMPARE(server.requests, QStringList({"POST /crash HTTP/1.1"}));
            const QByteArray body = server.bodies.value(0);
            for (const QByteArray& field : {QByteArray("name=\"appname\"\r\n\r\nCrash Test\r\n"),
                                            QByteArray("name=\"appversion\"\r\n\r\n1.2.3\r\n"),
                                            QByteArray("name=\"crashguid\"\r\n\r\n10-1\r\n"),
                                            QByteArray("name=\"m_id\"\r\n\r\n0123abcd\r\n"),
                                            QByteArray("filename=\"1-run.txt\""), QByteArray("\r\n\r\nlog line\n\r\n"),
                                            QByteArray("filename=\"report.txt\"")})
                QVERIFY2(body.contains(field), field.constData());
            QVERIFY(!body.contains("filename=\"done\""));
            QVERIFY(!body.contains("filename=\"attempts\""));
        }
        if (state == QLatin1String("10-1")) {
            // Tried again at the next two starts, then given up.
            QCOMPARE(runUploader(url), 1);
            QCOMPARE(runUploader(url), 1);
            QCOMPARE(runUploader(url), 0);
            QFile attempts(root().filePath("10-1/attempts"));
            QVERIFY(attempts.open(QIODevice::ReadOnly));
            QCOMPARE(attempts.readAll(), QByteArray("3"));
        }
    }
};

QTEST_GUILESS_MAIN(TestCrashReportUploader)
#include "tst_crashreportuploader.moc"
