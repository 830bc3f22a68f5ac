// The usage metrics sender against a loopback HTTP server: batch texts, the queue, failures and the
// wait at exit. Each test makes its own sender on its own settings file.

#include "metrics/metricsender.h"

#include "localhttpserver.h"
#include "logcapture.h"

#include <QElapsedTimer>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <memory>

Q_DECLARE_METATYPE(QVector<Metric>)

namespace {

const QString NoValue = QStringLiteral("<absent>");

QVector<Metric> one(const QString& name, const QString& value, const QString& extra = QString())
{
    return {Metric{name, value, extra}};
}

// The query of a recorded request line after the prefix.
QString batchOf(const QString& requestLine)
{
    const int start = requestLine.indexOf(QLatin1String("&m1="));
    const int end = requestLine.lastIndexOf(QLatin1String(" HTTP/"));
    return start < 0 ? QString() : requestLine.mid(start, end - start);
}

} // namespace

class TestMetricSender : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    int m_files = 0;
    QString m_settingsFile;

    // A sender on a fresh settings file holding sendData (NoValue: none) and the endpoint.
    std::unique_ptr<MetricSenderImpl> makeSender(const QString& sendData, const QString& endpoint)
    {
        m_settingsFile = m_dir.filePath(QStringLiteral("sender-%1.ini").arg(++m_files));
        auto* settings = new QSettings(m_settingsFile, QSettings::IniFormat);
        if (sendData != NoValue)
            settings->setValue(QStringLiteral("SendData"), sendData);
        if (!endpoint.isEmpty())
            settings->setValue(QStringLiteral("Services/UsageStatisticsUrl"), endpoint);
        settings->sync();
        auto sender = std::make_unique<MetricSenderImpl>(settings);
        sender->setRequestPrefix(QStringLiteral("pid=8&ver=1.2&dev=d"));
        return sender;
    }
    bool firstRunMarkWritten() const
    {
        return QSettings(m_settingsFile, QSettings::IniFormat).contains(QStringLiteral("FirstRunMetricsWasSent"));
    }

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void batchText_data()
    {
        QTest::addColumn<QVector<Metric>>("metrics");
        QTest::addColumn<QString>("text");
        QTest::newRow("value and extra, then value only")
            << QVector<Metric>{{"fopen", "12", "0.35"}, {"fopenprogr", "1.20", ""}}
            << "&m1=fopen:12:0.35&m2=fopenprogr:1.20";
        QTest::newRow("dotted version unchanged") << one("osk", "10.0.17134") << "&m1=osk:10.0.17134";
        QTest::newRow("space and colon encoded") << one("chlan", "a b:c", "x:y") << "&m1=chlan:a%20b%3Ac:x%3Ay";
        QTest::newRow("UTF-8 bytes, reserved characters")
            << one("v", QStringLiteral("\u00fc&=%/~-._")) << "&m1=v:%C3%BC%26%3D%25%2F~-._";
        QTest::newRow("name never encoded") << one("a b", "1") << "&m1=a b:1";
        QTest::newRow("empty value keeps its colon") << one("lang", "") << "&m1=lang:";
        QTest::newRow("empty batch") << QVector<Metric>() << "";
    }
    void batchText()
    {
        QFETCH(QVector<Metric>, metrics);
        QFETCH(QString, text);
        QCOMPARE(metricsBatchText(metrics), text);
    }

    void deviceId()
    {
        QCOMPARE(metricsDeviceId(QStringLiteral("0123456789abcdef0123456789abcdef"), QStringLiteral("pepper-13char")),
                 QStringLiteral("49bf64eb15e76d40d79f34fa8f72c7bc"));
    }

    // The request line carries the endpoint's path, the prefix and the batch as encoded, untouched by
    // URL parsing.
    void requestLine()
    {
        LocalHttpServer server;
        QVERIFY(server.isListening());
        auto sender = makeSender(QStringLiteral("1"), server.url(QStringLiteral("/stat?")));
        sender->addMetric(metricsBatchText({{"fopen", "12", "0.35"}, {"x", QStringLiteral("a b:\u00fc/?#"), ""}}));
        QTRY_COMPARE(server.requests.size(), 1);
        QCOMPARE(server.requests.first(),
                 QStringLiteral("GET /stat?pid=8&ver=1.2&dev=d&m1=fopen:12:0.35&m2=x:a%20b%3A%C3%BC%2F%3F%23 HTTP/1.1"));
    }

    void endpointForms_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QString>("endpoint");
        QTest::newRow("empty") << "" << "";
        QTest::newRow("blank") << "  " << "";
        QTest::newRow("no scheme: HTTPS") << "stats.example/" << "https://stats.example/?";
        QTest::newRow("query opened") << "https://stats.example/" << "https://stats.example/?";
        QTest::newRow("query continued") << "https://stats.example/?k=1" << "https://stats.example/?k=1&";
        QTest::newRow("as given") << "http://127.0.0.1:9/?" << "http://127.0.0.1:9/?";
    }
    void endpointForms()
    {
        QFETCH(QString, setting);
        QFETCH(QString, endpoint);
        auto sender = makeSender(QStringLiteral("1"), QString());
        auto* settings = new QSettings(m_settingsFile, QSettings::IniFormat);
        settings->setValue(QStringLiteral("Services/UsageStatisticsUrl"), setting);
        QCOMPARE(MetricSenderImpl(settings).endpoint(), endpoint);
    }

    // Only "SendData" reading as the number 1, with an endpoint, sends anything.
    void sendsOnlyWhenAllowed_data()
    {
        QTest::addColumn<QString>("sendData");
        QTest::addColumn<bool>("withEndpoint");
        QTest::addColumn<bool>("sent");
        QTest::newRow("absent") << NoValue << true << false;
        QTest::newRow("0") << "0" << true << false;
        QTest::newRow("text") << "yes" << true << false;
        QTest::newRow("2") << "2" << true << false;
        QTest::newRow("1.5") << "1.5" << true << false;
        QTest::newRow("1, no endpoint") << "1" << false << false;
        QTest::newRow("1") << "1" << true << true;
    }
    void sendsOnlyWhenAllowed()
    {
        QFETCH(QString, sendData);
        QFETCH(bool, withEndpoint);
        QFETCH(bool, sent);
        LocalHttpServer server;
        auto sender = makeSender(sendData, withEndpoint ? server.url(QStringLiteral("/?")) : QString());
        sender->setStartupMetrics({{"frun", "en", "en_US"}});
        sender->addMetric(metricsBatchText(one("set", "1")));
        QCOMPARE(sender->queued().isEmpty(), !sent);
        sender->waitForSendAll(5000);
        // Each batch reached the service, counted by what it received: the network layer may open
        // another connection, or send a request again after a dropped one, on a loaded machine.
        QStringList batches;
        for (const QString& request : qAsConst(server.requests))
            batches << batchOf(request);
        batches.removeDuplicates();
        batches.sort();
        const QStringList expected = {QStringLiteral("&m1=frun:en:en_US"), QStringLiteral("&m1=set:1")};
        QCOMPARE(batches, sent ? expected : QStringList());
        if (!sent)
            QCOMPARE(server.connections, 0);
        QCOMPARE(firstRunMarkWritten(), sent);
    }

    // The batch under way has left the queue: the cap cannot drop it, and its delivery confirms it.
    void queueCapAndBatchInFlight()
    {
        LocalHttpServer server;
        server.hold();
        auto sender = makeSender(QStringLiteral("1"), server.url(QStringLiteral("/?")));
        QSignalSpy delivered(sender.get(), &MetricSenderImpl::delivered);
        sender->setStartupMetrics({{"frun", "en", "en_US"}, {"dis", "1", ""}});
        QTRY_VERIFY(sender->isSending());
        QTRY_COMPARE(server.requests.size(), 1);
        for (int i = 1; i <= 32; ++i)
            sender->addMetric(metricsBatchText(one("n", QString::number(i))));
        QCOMPARE(sender->queued().size(), MetricSenderImpl::MaxQueued);
        QCOMPARE(sender->queued().first(), QStringLiteral("&m1=n:2"));
        QCOMPARE(sender->queued().last(), QStringLiteral("&m1=n:32"));
        QVERIFY(!firstRunMarkWritten());
        server.releaseHeld();
        QTRY_VERIFY(!delivered.isEmpty());
        QCOMPARE(delivered.first().first().toString(), QStringLiteral("&m1=frun:en:en_US&m2=dis:1"));
        QVERIFY(sender->isStartupConfirmed());
        QVERIFY(firstRunMarkWritten());
        QVERIFY(sender->wasFirstRunMetricsSent());
        // The rest follows one by one, the oldest first.
        QTRY_COMPARE(delivered.size(), 1 + MetricSenderImpl::MaxQueued);
        QCOMPARE(batchOf(server.requests.at(1)), QStringLiteral("&m1=n:2"));
    }

    // A failed batch goes out again, paced by the send timer, and then delivers; a batch that the
    // service rejects, or that keeps failing, is dropped and never holds back the next one.
    void failures_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("failuresBeforeFix");
        QTest::addColumn<int>("requestsOfFirst");
        QTest::addColumn<bool>("firstDelivered");
        QTest::newRow("server error, then fine") << 503 << 2 << 3 << true;
        QTest::newRow("rejected: dropped at once") << 400 << 1 << 1 << false;
        QTest::newRow("not found: dropped at once") << 404 << 1 << 1 << false;
        QTest::newRow("failing for good: given up")
            << 503 << MetricSenderImpl::MaxAttempts << MetricSenderImpl::MaxAttempts << false;
    }
    void failures()
    {
        QFETCH(int, status);
        QFETCH(int, failuresBeforeFix);
        QFETCH(int, requestsOfFirst);
        QFETCH(bool, firstDelivered);
        LocalHttpServer server;
        server.answer(status, "no");
        LogCapture log;
        auto sender = makeSender(QStringLiteral("1"), server.url(QStringLiteral("/?")));
        // Long enough for the checks below to see each failure before the next attempt.
        sender->setSendInterval(200);
        QSignalSpy delivered(sender.get(), &MetricSenderImpl::delivered);
        QSignalSpy failed(sender.get(), &MetricSenderImpl::failed);
        sender->setStartupMetrics({{"frun", "en", "en_US"}});
        QTRY_COMPARE(failed.size(), failuresBeforeFix);
        server.answer(200, "ok");
        sender->addMetric(metricsBatchText(one("set", "1")));
        QTRY_COMPARE(delivered.size(), firstDelivered ? 2 : 1);
        QTest::qWait(100);
        QCOMPARE(failed.size(), failuresBeforeFix);
        QCOMPARE(failed.last().at(1).toBool(), !firstDelivered);
        QStringList firstRequests;
        for (const QString& line : qAsConst(server.requests)) {
            if (batchOf(line).startsWith(QLatin1String("&m1=frun:")))
                firstRequests << line;
        }
        QCOMPARE(firstRequests.size(), requestsOfFirst);
        QCOMPARE(batchOf(server.requests.last()), QStringLiteral("&m1=set:1"));
        QCOMPARE(firstRunMarkWritten(), firstDelivered);
        QCOMPARE(sender->wasFirstRunMetricsSent(), firstDelivered);
        QVERIFY(sender->queued().isEmpty());
        // The failures are told, without the device id of the request.
        const QStringList warnings = log.warnings();
        QVERIFY(!warnings.filter(QStringLiteral("Send analitics failed:")).isEmpty());
        QVERIFY2(warnings.filter(QStringLiteral("dev=")).isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
    }

    void connectionRefusedIsRetried()
    {
        QString deadUrl;
        {
            LocalHttpServer closed;
            deadUrl = closed.url(QStringLiteral("/?"));
        }
        auto sender = makeSender(QStringLiteral("1"), deadUrl);
        sender->setSendInterval(20);
        QSignalSpy failed(sender.get(), &MetricSenderImpl::failed);
        sender->addMetric(metricsBatchText(one("set", "1")));
        QTRY_VERIFY(failed.size() >= 2);
        QVERIFY(!failed.at(0).at(1).toBool());
        QVERIFY(!failed.at(1).at(1).toBool());
    }

    // What is queued before the program has set the prefix waits for it, and the run's batch then
    // goes first.
    void queuedBeforePrefixWaits()
    {
        LocalHttpServer server;
        auto sender = makeSender(QStringLiteral("1"), server.url(QStringLiteral("/?")));
        sender->setRequestPrefix(QString());
        sender->addMetric(metricsBatchText(one("fontscombo", "231")));
        QTest::qWait(100);
        QCOMPARE(server.requests.size(), 0);
        sender->setRequestPrefix(QStringLiteral("pid=8&ver=1.2&dev=d"));
        sender->setStartupMetrics({{"run", "1", ""}});
        QTRY_COMPARE(server.requests.size(), 2);
        QCOMPARE(server.requests.at(0), QStringLiteral("GET /?pid=8&ver=1.2&dev=d&m1=run:1 HTTP/1.1"));
        QCOMPARE(server.requests.at(1), QStringLiteral("GET /?pid=8&ver=1.2&dev=d&m1=fontscombo:231 HTTP/1.1"));
    }

    // A run batch is confirmed by its delivery but leaves no mark.
    void runBatchConfirmed()
    {
        LocalHttpServer server;
        auto sender = makeSender(QStringLiteral("1"), server.url(QStringLiteral("/?")));
        sender->setStartupMetrics({{"run", "1", ""}, {"lang", "de", ""}, {"rinst", "0", ""}});
        QTRY_VERIFY(sender->isStartupConfirmed());
        QVERIFY(!firstRunMarkWritten());
        QCOMPARE(batchOf(server.requests.first()), QStringLiteral("&m1=run:1&m2=lang:de&m3=rinst:0"));
    }

    // Switching on offers the start-up batch again; the value is written even when unchanged.
    void switchingOn()
    {
        LocalHttpServer server;
        auto sender = makeSender(QStringLiteral("0"), server.url(QStringLiteral("/?")));
        sender->setStartupMetrics({{"frun", "en", "en_US"}});
        QVERIFY(sender->queued().isEmpty());
        QFile::remove(m_settingsFile);
        sender->setEnabled(false);
        QCOMPARE(QSettings(m_settingsFile, QSettings::IniFormat).value(QStringLiteral("SendData")).toInt(), 0);
        QVERIFY(QSettings(m_settingsFile, QSettings::IniFormat).contains(QStringLiteral("SendData")));
        sender->setEnabled(true);
        QVERIFY(sender->isEnabled());
        QTRY_VERIFY(firstRunMarkWritten());
        QCOMPARE(server.requests.size(), 1);
        // Switched off: what is still queued goes at the next tick.
        sender->setSendInterval(10);
        server.hold();
        sender->addMetric(metricsBatchText(one("a", "1")));
        QTRY_VERIFY(sender->isSending());
        sender->addMetric(metricsBatchText(one("b", "1")));
        sender->setEnabled(false);
        sender->addMetric(metricsBatchText(one("c", "1")));
        QCOMPARE(sender->queued(), QStringList{QStringLiteral("&m1=b:1")});
        server.releaseHeld();
        QTRY_VERIFY(!sender->isSending());
        QTRY_VERIFY(sender->queued().isEmpty());
    }

    // Batches from another thread arrive through the sender's own thread.
    void fromAnotherThread()
    {
        LocalHttpServer server;
        auto sender = makeSender(QStringLiteral("1"), server.url(QStringLiteral("/?")));
        MetricSenderImpl* target = sender.get();
        std::unique_ptr<QThread> thread(QThread::create([target] { target->addMetric(QStringLiteral("&m1=t:1")); }));
        thread->start();
        QVERIFY(thread->wait(5000));
        QTRY_COMPARE(server.requests.size(), 1);
        QCOMPARE(batchOf(server.requests.first()), QStringLiteral("&m1=t:1"));
    }

    // At exit: every queued batch at once; the one under way is sent again; a delivery there still
    // confirms the start-up batch; a service that never answers ends the wait at the time-out.
    void waitAtExit()
    {
        LocalHttpServer server;
        server.hold();
        auto sender = makeSender(QStringLiteral("1"), server.url(QStringLiteral("/?")));
        sender->setStartupMetrics({{"frun", "en", "en_US"}});
        QTRY_VERIFY(sender->isSending());
        sender->addMetric(metricsBatchText(one("a", "1")));
        sender->addMetric(metricsBatchText(one("b", "1")));
        server.answer(200, "ok");
        QSignalSpy delivered(sender.get(), &MetricSenderImpl::delivered);
        QTimer::singleShot(200, &server, [&server] { server.releaseHeld(); });
        sender->waitForSendAll(10000);
        QCOMPARE(delivered.size(), 3);
        QVERIFY(sender->queued().isEmpty());
        QVERIFY(firstRunMarkWritten());
        // Stopped for good: a later batch waits for nothing.
        sender->addMetric(metricsBatchText(one("late", "1")));
        QTest::qWait(50);
        QVERIFY(!sender->isSending());
    }

    void waitAtExitTimesOut()
    {
        LocalHttpServer server;
        server.staySilent();
        auto sender = makeSender(QStringLiteral("1"), server.url(QStringLiteral("/?")));
        sender->addMetric(metricsBatchText(one("a", "1")));
        QTRY_VERIFY(sender->isSending());
        sender->waitForSendAll(300);
        QCOMPARE(sender->queued(), QStringList{QStringLiteral("&m1=a:1")});
        QVERIFY(!sender->isSending());
    }

    void waitAtExitWithNothingQueued()
    {
        LocalHttpServer server;
        auto sender = makeSender(QStringLiteral("1"), server.url(QStringLiteral("/?")));
        QElapsedTimer clock;
        clock.start();
        sender->waitForSendAll(10000);
        QVERIFY(clock.elapsed() < 5000);
        QCOMPARE(server.connections, 0);
    }
};

QTEST_MAIN(TestMetricSender)
#include "tst_metricsender.moc"
