// The per-file and start-up metrics as the statistics service receives them: the process's sender
// on a private native store, sending to a loopback server.

#include "metrics/badpdfmetrics.h"
#include "metrics/metricsender.h"
#include "metrics/startupmetrics.h"

#include "localhttpserver.h"

#include <wyndesktopapp/platform/linux/windpihandler.h>

#include <QApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QGuiApplication>
#include <QLocale>
#include <QRegularExpression>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <memory>

// Drives the per-file and start-up metrics through the process-wide sender and compares the
// request text that a loopback server receives. main() points the settings at a temporary folder
// before the application exists, and initTestCase() stores the server's address there before the
// sender is used. A test then reports something and calls newBatches(), which waits for the sender
// to go idle and returns what has arrived since the last call. Sender, server and read position
// are shared by all tests, so a batch that a test does not care about has to be drained, or it
// turns up in the next comparison.
Q_DECLARE_METATYPE(QSet<uint>)

namespace {

// Gives 32 lower-case hex digits. The tests pass the bare file name, not the path, so the expected
// batches also pin down that the folder has no part in the hash.
QString hashOf(const QString& fileName)
{
    return QString::fromLatin1(QCryptographicHash::hash(fileName.toUtf8(), QCryptographicHash::Md5).toHex());
}

// Keeps only the metrics of a request line. "GET /s?pid=8&ver=1.2&m1=fsave:1 HTTP/1.1" gives
// "&m1=fsave:1", so the prefix with its machine-dependent dev value stays out of the comparisons.
// A line without "&m1=" gives an empty string.
QString batchOf(const QString& requestLine)
{
    const int start = requestLine.indexOf(QLatin1String("&m1="));
    const int end = requestLine.lastIndexOf(QLatin1String(" HTTP/"));
    return start < 0 ? QString() : requestLine.mid(start, end - start);
}

// Keeps the order of the metrics, so comparing the names also checks the order in which they are
// sent.
QStringList namesOf(const QVector<Metric>& metrics)
{
    QStringList names;
    for (const Metric& m : metrics)
        names << m.name;
    return names;
}

} // namespace

class TestMetricsProducers : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    LocalHttpServer m_server;
    // Index of the first request not yet handed out by newBatches(). It only moves forward,
    // because the server's list is not cleared between tests.
    int m_seen = 0;

    // Sets the length without writing any data, as only the size matters to the metrics. A failure
    // gives an empty path.
    QString makeFile(const QString& name, qint64 size = 1000)
    {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || !file.resize(size))
            return QString();
        return path;
    }
    // The batches the server got since the last call, once the sender has nothing left to send.
    QStringList newBatches()
    {
        MetricSenderImpl* sender = MetricSenderImpl::instance();
        // An empty queue is not enough: the last batch may have left it and still be on its way.
        // The wait keeps the event loop running. A timeout only warns, and the caller's comparison
        // then decides on whatever has arrived.
        if (!QTest::qWaitFor([sender] { return sender->queued().isEmpty() && !sender->isSending(); }, 5000))
            qWarning() << "The sender is still busy";
        QStringList batches;
        while (m_seen < m_server.requests.size())
            batches << batchOf(m_server.requests.at(m_seen++));
        return batches;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(m_server.isListening());
        // A QSettings made without arguments uses the organization and application names set in
        // main(), so these values land in the temporary store.
        QSettings native;
        native.setValue(QStringLiteral("SendData"), 1);
        native.setValue(QStringLiteral("Services/UsageStatisticsUrl"), m_server.url(QStringLiteral("/s?")));
        native.sync();
        // Called for its effect, the result is not needed here. requestPrefix() below expects this
        // 8 and 1.2 as pid and ver.
        metricsRequestPrefix(QStringLiteral("8"), QStringLiteral("1.2"));
        QVERIFY(MetricSender::isEnabled());
    }

    void requestPrefix()
    {
        const QString prefix = MetricSenderImpl::instance()->requestPrefix();
        // The dev value is matched by its form alone, 32 lower-case hex digits, since the test
        // cannot know it in advance.
        QVERIFY2(QRegularExpression(QStringLiteral("^pid=8&ver=1\\.2&dev=[0-9a-f]{32}$")).match(prefix).hasMatch(),
                 qPrintable(prefix));
    }

    void opening_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<int>("pages");
        QTest::addColumn<QSet<uint>>("badPages");
        QTest::addColumn<bool>("progress");
        QTest::addColumn<QString>("batch");
        // The size is told in MiB with two decimals: 3670016 / 1048576 = 3.5, written as 3.50.
        QTest::newRow("3.5 MiB, 12 pages") << qint64(3670016) << 12 << QSet<uint>() << false << "&m1=fopen:12:3.50";
        // opening() passes 1234 as the time in every row. Only with progress shown is it told,
        // divided by 1000 and cut to two decimals as 1.23.
        QTest::newRow("progress shown") << qint64(1048576) << 3 << QSet<uint>() << true
                                        << "&m1=fopen:3:1.00&m2=fopenprogr:1.23";
        // The set holds zero-based pages in no order. They are told sorted and counted from one
        // after the page count, so {4, 1} of 20 pages reads "20; 2, 5" before encoding. The %1
        // takes the hash: arg() fills only the lowest-numbered marker, so escapes such as %20 and
        // %3B survive it.
        QTest::newRow("bad pages") << qint64(0) << 20 << QSet<uint>{4, 1} << false
                                   << "&m1=fopen:20:0.00&m2=err0:%1:20%3B%202%2C%205";
    }
    void opening()
    {
        QFETCH(qint64, size);
        QFETCH(int, pages);
        QFETCH(QSet<uint>, badPages);
        QFETCH(bool, progress);
        QFETCH(QString, batch);
        // The row's tag makes the name, and with it the record, different for each row. Spaces
        // become underscores, so the second row uses open-progress_shown.pdf.
        const QString name = QStringLiteral("open-%1.pdf").arg(QTest::currentDataTag()).replace(QLatin1Char(' '), '_');
        const QString path = makeFile(name, size);
        QVERIFY(!path.isEmpty());
        BadPdfMetrics::fileOpened(QFileInfo(path), pages, badPages, progress, 1234);
        // arg() warns about a text without a marker, so it is called only for the row that holds a
        // hash.
        QCOMPARE(newBatches(), QStringList{batch.contains(QLatin1String("%1")) ? batch.arg(hashOf(name)) : batch});
        // The same file opened again shares the record and tells nothing; closing unsaved neither.
        BadPdfMetrics::fileOpened(QFileInfo(path), pages, badPages, progress, 1234);
        BadPdfMetrics::countFailedPageClick(QFileInfo(path), 0);
        BadPdfMetrics::fileClosed(QFileInfo(path));
        QCOMPARE(newBatches(), QStringList());
        // A single close ends the record although the file was reported as opened twice.
        QVERIFY(!BadPdfMetricsImpl::instance()->record(QFileInfo(path)));
    }

    // A file that does not exist must not start a record, so the later save, failure and close
    // find nothing to report on. The empty QFileInfo covers a failure that comes without a file
    // name.
    void notTracked()
    {
        const QString missing = m_dir.filePath(QStringLiteral("missing.pdf"));
        BadPdfMetrics::fileOpened(QFileInfo(missing), 1, {}, false, 0);
        BadPdfMetrics::fileSaved(QFileInfo(missing), 1, {});
        BadPdfMetrics::saveFailed(QFileInfo(missing), QStringLiteral("RenameFailed"));
        BadPdfMetrics::saveFailed(QFileInfo(), QStringLiteral("RenameFailed"));
        BadPdfMetrics::fileClosed(QFileInfo(missing));
        QCOMPARE(newBatches(), QStringList());
    }

    // Saves count until closing; the last save's page count and every save's bad pages are told.
    void closingAfterSaves()
    {
        const QString name = QStringLiteral("saved file.pdf");
        const QString path = makeFile(name);
        const QFileInfo file(path);
        BadPdfMetrics::fileOpened(file, 10, {}, false, 0);
        // Drains the fopen batch, which would otherwise show up in the comparison after the first
        // failed save.
        newBatches();
        BadPdfMetrics::fileSaved(file, 11, {});
        BadPdfMetrics::countFailedPageClick(file, 3);
        BadPdfMetrics::fileSaved(file, 12, {0});
        BadPdfMetrics::countFailedPageClick(file, 1);
        BadPdfMetrics::saveFailed(file, QStringLiteral("SxSaveFailed(disk full)"));
        // A failed save is told at once and does not wait for the file to be closed.
        QCOMPARE(newBatches(), QStringList{QStringLiteral("&m1=err3:%1:SxSaveFailed%28disk%20full%29").arg(hashOf(name))});
        // Names in an error text stay here.
        BadPdfMetrics::saveFailed(file, QStringLiteral("SxSaveFailed(cannot write %1.tmp, nor /var/tmp/x/y)").arg(path));
        // Both the file's own path and the foreign one are replaced by the word path in angle
        // brackets. What follows a path stays: the .tmp ending and the closing bracket of the text
        // are still there.
        QCOMPARE(newBatches(), QStringList{QStringLiteral("&m1=err3:%1:SxSaveFailed%28cannot%20write%20%3Cpath%3E.tmp"
                                                          "%2C%20nor%20%3Cpath%3E%29")
                                               .arg(hashOf(name))});
        BadPdfMetrics::fileClosed(file);
        // fsave counts the two successful saves and leaves out the two failed ones. err1 has the
        // 12 pages of the last save and its bad page 0, counted from one: "12; 1". err2 stands for
        // the two failed clicks reported between the saves.
        QCOMPARE(newBatches(), QStringList{QStringLiteral("&m1=fsave:2&m2=err1:%1:12%3B%201&m3=err2:%1:2")
                                               .arg(hashOf(name))});
    }

    // A save under a new name moves the record; without the new file it is dropped.
    void saveAsMovesTheRecord()
    {
        const QString oldPath = makeFile(QStringLiteral("before.pdf"));
        const QString newPath = makeFile(QStringLiteral("after.pdf"));
        BadPdfMetrics::fileOpened(QFileInfo(oldPath), 4, {}, false, 0);
        newBatches();
        BadPdfMetrics::fileSavedAs(QFileInfo(oldPath), QFileInfo(newPath), 5, {});
        // The record has already gone over to the new path, so closing the old one must stay
        // silent.
        BadPdfMetrics::fileClosed(QFileInfo(oldPath));
        QCOMPARE(newBatches(), QStringList());
        BadPdfMetrics::fileClosed(QFileInfo(newPath));
        // Saving under a new name counts as a save itself. There were no bad pages and no failed
        // clicks, so nothing else is told.
        QCOMPARE(newBatches(), QStringList{QStringLiteral("&m1=fsave:1")});

        BadPdfMetrics::fileOpened(QFileInfo(oldPath), 4, {}, false, 0);
        newBatches();
        // gone.pdf is never created. The record is dropped instead of staying under the old name,
        // which is why both closes below are silent.
        BadPdfMetrics::fileSavedAs(QFileInfo(oldPath), QFileInfo(m_dir.filePath(QStringLiteral("gone.pdf"))), 4, {});
        BadPdfMetrics::fileClosed(QFileInfo(oldPath));
        BadPdfMetrics::fileClosed(QFileInfo(m_dir.filePath(QStringLiteral("gone.pdf"))));
        QCOMPARE(newBatches(), QStringList());
    }

    void pageList()
    {
        // Zero-based pages come out sorted, counted from one and joined with a comma and a space:
        // {4, 0, 2} gives 1, 3, 5.
        QCOMPARE(badPdfPageList({4, 0, 2}), QStringLiteral("1, 3, 5"));
        QCOMPARE(badPdfPageList({}), QString());
    }

    // Until a first-run batch is delivered the start describes the system; then only run markers.
    void startupBatches()
    {
        // These settings are shared by the process, so all three are given known values before the
        // metrics are collected. The language is left empty on purpose, for the check of the two
        // colons below.
        setMetricsLanguage(QString());
        setMetricsRunFlag(true);
        setMetricsInstallerLaunch(false);
        QVERIFY(!MetricSender::wasFirstRunMetricsSent());
        const QVector<Metric> first = collectStartupMetrics();
        // The checks below pick metrics by position, so this comparison of names and order has to
        // come first.
        QCOMPARE(namesOf(first), (QStringList{"frun", "osv", "osk", "dis", "rs", "dpi", "scl", "tchd"}));
        QCOMPARE(first.at(0).value, QString());
        QCOMPARE(first.at(0).extra, QLocale::system().name());
        QCOMPARE(first.at(3).value, QString::number(QGuiApplication::screens().size()));
        // The screen is asked for its geometry instead of fixing a size, so the test holds on any
        // display. Its top left corner serves as a point that surely lies on that screen.
        const QRect geometry = QGuiApplication::primaryScreen()->geometry();
        QCOMPARE(first.at(4).value, QStringLiteral("%1x%2").arg(geometry.width()).arg(geometry.height()));
        QCOMPARE(first.at(6).value, screenScaleText(geometry.topLeft()));
        QCOMPARE(first.at(6).extra, QString());
        QCOMPARE(first.at(7).value, QStringLiteral("0"));

        // Handing the metrics over is what makes the sender deliver them. The first-run mark
        // checked below depends on that delivery.
        MetricSender::setStartupMetrics(first);
        const QStringList sent = newBatches();
        QCOMPARE(sent.size(), 1);
        // An empty language travels as frun followed by two colons and the locale.
        QVERIFY2(sent.first().startsWith(QStringLiteral("&m1=frun::") + metricsPercentEncoded(QLocale::system().name())),
                 qPrintable(sent.first()));
        // Polled, so the mark may also be set a little after the sender has gone idle.
        QTRY_VERIFY(MetricSender::wasFirstRunMetricsSent());

        setMetricsLanguage(QStringLiteral("de"));
        // The run flag has not changed since the first collection. The delivered first-run batch
        // alone turns frun into run and drops the description of the system.
        QCOMPARE(namesOf(collectStartupMetrics()), (QStringList{"run", "lang", "rinst"}));
        QCOMPARE(metricsBatchText(collectStartupMetrics()), QStringLiteral("&m1=run:1&m2=lang:de&m3=rinst:0"));
    }

    // With the display's DPI known, a screen's scale is its DPI's whole-step scale.
    void scaleFromTheDisplay()
    {
        WinDpiHandler::Monitor monitor;
        monitor.deviceName = QStringLiteral("A");
        // The made-up monitor covers the real primary screen, so the same point can be looked up
        // with the made-up display and without it.
        monitor.rect = monitor.workRect = QGuiApplication::primaryScreen()->geometry();
        monitor.primary = true;
        // 168 DPI is 1.75 times the usual 96, and the Integral mode takes that to the whole step
        // of 200 percent.
        monitor.dpi = 168;
        WinDpiHandler::Display display;
        display.opened = true;
        display.dpi = 168;
        display.monitors = {monitor};
        // The lambda holds its own copy of the display, so it does not depend on the local
        // variable.
        WinDpiHandler::setDisplaySource([display] { return display; });
        WinDpiHandler::instance()->init(WinDpiHandler::Integral);
        QCOMPARE(screenScaleText(monitor.rect.topLeft()), QStringLiteral("200"));
        // Takes the made-up display away again for the tests that follow. The scale must fall back
        // to 100 without another init().
        WinDpiHandler::setDisplaySource(nullptr);
        QCOMPARE(screenScaleText(monitor.rect.topLeft()), QStringLiteral("100"));
    }

    // Files reported from another thread reach the table through its own thread.
    void fromAnotherThread()
    {
        const QString path = makeFile(QStringLiteral("threaded.pdf"));
        std::unique_ptr<QThread> thread(
            QThread::create([path] { BadPdfMetrics::fileOpened(QFileInfo(path), 2, {}, false, 0); }));
        thread->start();
        // wait() blocks this thread without running its events, so a report handed over to it is
        // still pending here. The polling check below runs the event loop and lets it through.
        QVERIFY(thread->wait(5000));
        QTRY_VERIFY(BadPdfMetricsImpl::instance()->record(QFileInfo(path)));
        QCOMPARE(newBatches(), QStringList{QStringLiteral("&m1=fopen:2:0.00")});
    }

    // A point far from every screen has no scale, and the answer is then a fixed text instead of a
    // number.
    void scaleOffTheScreens() { QCOMPARE(screenScaleText(QPoint(-100000, -100000)), QStringLiteral("<none>")); }
};

// The native store lives in a temporary configuration folder, chosen before anything reads it.
int main(int argc, char** argv)
{
    // Declared before the application object and so destroyed after it: the folder is there as
    // long as anything can still write settings.
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral("config"))));
    QApplication app(argc, argv);
    // These two names decide which file a plain QSettings opens, so they must be set before the
    // tests run.
    QCoreApplication::setOrganizationName(QStringLiteral("WynTest"));
    QCoreApplication::setApplicationName(QStringLiteral("metrics"));
    TestMetricsProducers test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_metricsproducers.moc"
