// The documents' own reports of their files to the usage statistics: opening, saving, saving under
// a new name and closing real files, as a loopback statistics service receives them.

#include "core/docwrapper.h"
#include "core/models/pagesmodel.h"
#include "metrics/metricsender.h"

#include "../support/localhttpserver.h"
#include "appfixture.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QtTest>

#include <memory>

// Runs real documents against a loopback HTTP server and compares the statistics requests that
// reach it with expected query text. Each test copies a sample into a folder of its own, opens it
// in a DocWrapper, and calls newBatches() after each stage to collect what arrived. The server's
// request list and the m_seen cursor are shared by the tests, so a test must collect its batches
// before the next stage is compared. The sender must have its settings and request prefix from
// initTestCase() first.
Q_DECLARE_METATYPE(AppFixture::Sample)

class TestMetricsDocuments : public QObject {
    Q_OBJECT

    AppFixture::Fixture m_app;
    LocalHttpServer m_server;
    // Index of the first request in m_server.requests not yet returned; it only moves forward, so
    // each batch is returned once.
    int m_seen = 0;

    // Returns an empty string when the sample is missing or the copy fails, so callers check it
    // before opening.
    QString copyOf(AppFixture::Sample sample, const QString& name)
    {
        const QString source = m_app.path(sample);
        const QString target = QDir(m_app.newFolder(name)).filePath(QStringLiteral("doc.pdf"));
        return !source.isEmpty() && QFile::copy(source, target) ? target : QString();
    }
    // The batches the service got since the last call.
    QStringList newBatches()
    {
        MetricSenderImpl* sender = MetricSenderImpl::instance();
        // Waits for both an empty queue and no request under way, as either alone could miss a
        // batch. A timeout only warns, and the caller's comparison then runs on what has arrived.
        if (!QTest::qWaitFor([sender] { return sender->queued().isEmpty() && !sender->isSending(); }, 5000))
            qWarning() << "The sender is still busy";
        QStringList batches;
        for (; m_seen < m_server.requests.size(); ++m_seen) {
            const QString line = m_server.requests.at(m_seen);
            // Cuts off the identity prefix and the protocol suffix: "...&dev=d&m1=fsave:2
            // HTTP/1.1" becomes "&m1=fsave:2".
            const int start = line.indexOf(QLatin1String("&m1="));
            batches << line.mid(start, line.lastIndexOf(QLatin1String(" HTTP/")) - start);
        }
        return batches;
    }
    static QString fopen(const QString& path, int pages)
    {
        // The size is in units of 1024 * 1024 bytes with two decimals: 1572864 bytes gives 1.50.
        // The file is measured at the call, so a saved file counts with its new size.
        return QStringLiteral("&m1=fopen:%1:%2")
            .arg(pages)
            .arg(QString::number(double(QFileInfo(path).size()) / 1024 / 1024, 'f', 2));
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(m_app.start(), qPrintable(m_app.error()));
        QSettings native;
        native.setValue(QStringLiteral("SendData"), 1);
        native.setValue(QStringLiteral("Services/UsageStatisticsUrl"), m_server.url(QStringLiteral("/?")));
        native.sync();
        QVERIFY(MetricSenderImpl::instance()->isEnabled());
        // As the program does at start: requests go out only with their identity.
        MetricSenderImpl::instance()->setRequestPrefix(QStringLiteral("pid=8&ver=1.2&dev=d"));
    }
    void cleanupTestCase() { m_app.stop(); }

    void openedAndClosed_data()
    {
        QTest::addColumn<AppFixture::Sample>("sample");
        QTest::newRow("plain pages") << AppFixture::Sample::Words;
        QTest::newRow("bad pages") << AppFixture::Sample::BadPage;
    }
    void openedAndClosed()
    {
        QFETCH(AppFixture::Sample, sample);
        const QString path = copyOf(sample, QStringLiteral("open-%1").arg(int(sample)));
        QVERIFY(!path.isEmpty());
        auto doc = std::make_unique<DocWrapper>(path, nullptr);
        QVERIFY(doc->isValid());
        const int pages = int(doc->pageCount());
        QString expected = fopen(path, pages);
        if (!doc->badPages().isEmpty()) {
            QStringList listed;
            // Page indexes start at 0, reported numbers at 1.
            for (uint page : AppFixture::badPages())
                listed << QString::number(page + 1);
            const QString hash =
                QString::fromLatin1(QCryptographicHash::hash("doc.pdf", QCryptographicHash::Md5).toHex());
            // Separators are percent-encoded "; " and ", ": indexes 0 and 2 of 5 pages end in
            // "5%3B%201%2C%203".
            expected += QStringLiteral("&m2=err0:") + hash + QLatin1Char(':') + QString::number(pages) +
                        QStringLiteral("%3B%20") + listed.join(QStringLiteral("%2C%20"));
        }
        QCOMPARE(newBatches(), QStringList{expected});
        doc.reset();
        QCOMPARE(newBatches(), QStringList());
    }

    // Saves are told at closing, under the name the document has then.
    void savedThenClosed()
    {
        const QString path = copyOf(AppFixture::Sample::Words, QStringLiteral("save"));
        QVERIFY(!path.isEmpty());
        auto doc = std::make_unique<DocWrapper>(path, nullptr);
        QVERIFY(doc->isValid());
        // Discards the opening report, so the later comparisons see only what saving and closing
        // send.
        newBatches();
        QVERIFY(doc->pagesModel()->removePages({0}));
        QCOMPARE(doc->save(), DocWrapper::SaveResult::Saved);
        const QString other = QFileInfo(path).dir().filePath(QStringLiteral("other.pdf"));
        QCOMPARE(doc->saveAs(other), DocWrapper::SaveResult::Saved);
        QCOMPARE(newBatches(), QStringList());
        doc.reset();
        QCOMPARE(newBatches(), QStringList{QStringLiteral("&m1=fsave:2")});
        // The first name is no longer tracked: opening it again reports it afresh.
        doc = std::make_unique<DocWrapper>(path, nullptr);
        QVERIFY(doc->isValid());
        QCOMPARE(newBatches(), QStringList{fopen(path, int(doc->pageCount()))});
    }
};

APPFIXTURE_MAIN(TestMetricsDocuments)
#include "tst_metricsdocuments.moc"
