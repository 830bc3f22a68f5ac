// The update check against a local HTTP server: the request it sends, what it makes of the replies,
// the time-out, a check started while one runs, and the addresses it refuses to ask.

#include "platform/linux/machineid.h"
#include "wynupdatechecker.h"

#include "../../support/localhttpserver.h"
#include "../../support/logcapture.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Drives WynUpdateChecker against a local server and judges it by the request lines the server
// stored, by the finished and newVersionAvalible signals, and by the captured log. makeChecker
// supplies the seed and the machine identifier. The signal spies are attached before
// checkForUpdates, because a refused address finishes inside that call. The running version is an
// application-wide property, which init resets before each case. The last pair of methods leaves
// the network out and tries machineIdentifierFrom on files in a temporary directory.
const QString MachineId = QStringLiteral("0123456789abcdef0123456789abcdef");
// Fixed, so that the digests in requestCarriesVersionAndDigests can be literals; a change here or
// to the identifier above means computing both again.
const QString Seed = QStringLiteral("Sd7-q2Lk9Zx0w");

} // namespace

class TestWynUpdateChecker : public QObject {
    Q_OBJECT

private slots:
    void init();
    void requestCarriesVersionAndDigests();
    void replies_data();
    void replies();
    void unansweredRequestIsAbortedAtTimeout();
    void newCheckAbortsRunningOne();
    void refusedAddressSendsNothing_data();
    void refusedAddressSendsNothing();
    void machineIdentifierSources_data();
    void machineIdentifierSources();

private:
    // The checker is a child of the test object and lives as long as it does, so no case deletes
    // it. The two addresses given here come back as the second and third arguments of
    // newVersionAvalible.
    WynUpdateChecker* makeChecker(const QString& address)
    {
        auto* checker = new WynUpdateChecker(QStringLiteral("6"), address, QStringLiteral("https://news.example/"),
                                             QStringLiteral("https://get.example/"), this);
        checker->setSeed(Seed);
        checker->setMachineIdentifier(MachineId);
        return checker;
    }
};

void TestWynUpdateChecker::init()
{
    // replies overwrites this with the version of its row, so it has to be set again before every
    // case.
    QCoreApplication::setApplicationVersion(QStringLiteral("2.0.0"));
}

void TestWynUpdateChecker::requestCarriesVersionAndDigests()
{
    LocalHttpServer server;
    QVERIFY(server.isListening());
    // Older than the running 2.0.0, so nothing is due for announcement; this case looks at the
    // request and the log.
    server.answer(200, "1.0");
    WynUpdateChecker* checker = makeChecker(server.url(QStringLiteral("/check.php")));
    QSignalSpy finished(checker, &WynUpdateChecker::finished);
    LogCapture log;
    checker->checkForUpdates(5000);
    // The call returns with the request still open; the reply is handled only when wait runs the
    // event loop.
    QVERIFY(checker->isRunning());
    QVERIFY(finished.wait(5000));

    // mh = md5(machine id + seed), h = md5(product id + mh + seed), lower-case hexadecimal.
    const QString mh = QStringLiteral("b9acad216609d4bef772cedb3700e830");
    // This digest takes in the one above, so a wrong mh spoils both parameters.
    const QString h = QStringLiteral("261aad45d40bf3a630e3361ef106b867");
    // One request, compared as a whole line: the order of the parameters counts too.
    QCOMPARE(server.requests,
             QStringList{QStringLiteral("GET /check.php?ver=2.0.0&pid=6&mh=%1&h=%2 HTTP/1.1").arg(mh, h)});
    QVERIFY(!checker->isRunning());
    // The digests may be logged; the seed and the machine identifier never.
    bool addressLogged = false;
    for (const LogCapture::Message& m : log.messages()) {
        QVERIFY2(!m.text.contains(Seed) && !m.text.contains(MachineId), qPrintable(m.text));
        addressLogged = addressLogged || m.text.startsWith(QStringLiteral("Get actual version number from"));
    }
    // An empty log would pass the loop above, so the address line must have been seen at least
    // once.
    QVERIFY(addressLogged);
}

void TestWynUpdateChecker::replies_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("running");
    QTest::addColumn<QString>("announced"); // empty: nothing announced

    QTest::newRow("newer") << 200 << QByteArray("2.0.1") << "2.0.0" << "2.0.1";
    // As text 2.0.10 sorts before 2.0.9, because 1 comes before 9; by value 10 is greater than 9.
    QTest::newRow("numbers compare by value") << 200 << QByteArray("2.0.10") << "2.0.9" << "2.0.10";
    QTest::newRow("same") << 200 << QByteArray("2.0.0") << "2.0.0" << "";
    QTest::newRow("older") << 200 << QByteArray("1.9.9") << "2.0.0" << "";
    QTest::newRow("only the number is announced")
        << 200 << QByteArray("3.1\n<b>Download</b> at http://evil.example") << "2.0.0" << "3.1";
    QTest::newRow("not a version") << 200 << QByteArray("<html>Moved</html>") << "2.0.0" << "";
    QTest::newRow("empty") << 200 << QByteArray() << "2.0.0" << "";
    QTest::newRow("huge") << 200 << QByteArray(1 << 20, '9') << "2.0.0" << "";
    // Three characters and 64 spaces make 67 bytes. 9.9 is newer than 2.0.0, so nothing but the
    // padding can keep it from being announced.
    QTest::newRow("just too long") << 200 << QByteArray("9.9").append(QByteArray(64, ' ')) << "2.0.0" << "";
    // With status 200 a 9.0 would be announced; here and in the next row the status alone rules it
    // out.
    QTest::newRow("server error") << 500 << QByteArray("9.0") << "2.0.0" << "";
    QTest::newRow("redirect not followed") << 302 << QByteArray("9.0") << "2.0.0" << "";
}

void TestWynUpdateChecker::replies()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, running);
    QFETCH(QString, announced);

    QCoreApplication::setApplicationVersion(running);
    LocalHttpServer server;
    server.answer(status, body);
    WynUpdateChecker* checker = makeChecker(server.url(QStringLiteral("/check.php")));
    QSignalSpy finished(checker, &WynUpdateChecker::finished);
    QSignalSpy newVersion(checker, &WynUpdateChecker::newVersionAvalible);
    checker->checkForUpdates(5000);
    QVERIFY(finished.wait(5000));
    // A second finished or a late announcement would come through the event loop, so give it 20 ms
    // more before counting.
    QTest::qWait(20);
    QCOMPARE(finished.count(), 1);
    if (announced.isEmpty()) {
        QCOMPARE(newVersion.count(), 0);
        return;
    }
    QCOMPARE(newVersion.count(), 1);
    QCOMPARE(newVersion.at(0),
             (QVariantList{announced, QStringLiteral("https://news.example/"), QStringLiteral("https://get.example/")}));
}

void TestWynUpdateChecker::unansweredRequestIsAbortedAtTimeout()
{
    LocalHttpServer server;
    server.staySilent();
    WynUpdateChecker* checker = makeChecker(server.url(QStringLiteral("/check.php")));
    QSignalSpy finished(checker, &WynUpdateChecker::finished);
    QSignalSpy newVersion(checker, &WynUpdateChecker::newVersionAvalible);
    LogCapture log;
    // 200 ms for the checker against 5000 ms for the spy: with a silent server, finished can come
    // in time only from the checker's own time-out.
    checker->checkForUpdates(200);
    QVERIFY(finished.wait(5000));
    // The request did arrive, so it was the reply that failed to come, not the connection.
    QCOMPARE(server.requests.size(), 1);
    QVERIFY(!checker->isRunning());
    QCOMPARE(newVersion.count(), 0);
    const QStringList warnings = log.warnings();
    QCOMPARE(warnings.size(), 1);
    QVERIFY2(warnings[0].startsWith(QStringLiteral("Update checker reply error:")), qPrintable(warnings[0]));
}

void TestWynUpdateChecker::newCheckAbortsRunningOne()
{
    LocalHttpServer server;
    server.staySilent();
    WynUpdateChecker* checker = makeChecker(server.url(QStringLiteral("/check.php")));
    QSignalSpy finished(checker, &WynUpdateChecker::finished);
    LogCapture log;
    // A full minute, so that the time-out cannot be what ends the first request.
    checker->checkForUpdates(60000);
    // The first request must have arrived before the second check starts, or the count of 2 below
    // would not be certain.
    QTRY_COMPARE_WITH_TIMEOUT(server.requests.size(), 1, 5000);

    server.answer(200, "2.5");
    QSignalSpy newVersion(checker, &WynUpdateChecker::newVersionAvalible);
    checker->checkForUpdates(60000);
    // The old request has ended as a failure before the new one is sent.
    QCOMPARE(finished.count(), 1);
    QCOMPARE(log.warnings().size(), 1);
    QVERIFY(checker->isRunning());
    // The spy already holds the end of the first check; wait returns on the next emission, which
    // belongs to the second.
    QVERIFY(finished.wait(5000));
    QCOMPARE(server.requests.size(), 2);
    QCOMPARE(newVersion.count(), 1);
    QCOMPARE(newVersion.at(0).at(0).toString(), QStringLiteral("2.5"));
}

void TestWynUpdateChecker::refusedAddressSendsNothing_data()
{
    QTest::addColumn<QString>("address");
    QTest::newRow("empty") << QString();
    QTest::newRow("plain http off this machine") << QStringLiteral("http://update.example/check.php");
    // The host is the loopback address, so the scheme alone must cause the refusal.
    QTest::newRow("other scheme") << QStringLiteral("ftp://127.0.0.1/check.php");
    // Begins with the text of the loopback address but is an ordinary host name; a comparison of
    // prefixes would let it through.
    QTest::newRow("loopback look-alike name") << QStringLiteral("http://127.0.0.1.example/check.php");
    QTest::newRow("plain http by name") << QStringLiteral("http://localhost/check.php");
}

void TestWynUpdateChecker::refusedAddressSendsNothing()
{
    QFETCH(QString, address);
    WynUpdateChecker* checker = makeChecker(address);
    QSignalSpy finished(checker, &WynUpdateChecker::finished);
    checker->checkForUpdates(5000);
    // The signal has come inside checkForUpdates, since no event loop has run in between.
    QCOMPARE(finished.count(), 1);
    QVERIFY(!checker->isRunning());
    // No network access at all: not even a name lookup.
    QVERIFY(!checker->findChild<QNetworkAccessManager*>());
}

void TestWynUpdateChecker::machineIdentifierSources_data()
{
    QTest::addColumn<QByteArray>("first");
    QTest::addColumn<QByteArray>("second");
    QTest::addColumn<QString>("expected"); // empty: made and kept

    // Mixed case and a line feed at the end, so the row covers both folding and trimming.
    const QByteArray a = "0123456789ABCDEF0123456789abcdef\n";
    const QByteArray b = "fedcba9876543210fedcba9876543210\n";
    QTest::newRow("first source, lower-cased") << a << b << "0123456789abcdef0123456789abcdef";
    QTest::newRow("damaged first source") << QByteArray("0123-not-an-id\n") << b << "fedcba9876543210fedcba9876543210";
    // For an empty array the file is not even created, so both sources are absent.
    QTest::newRow("no source") << QByteArray() << QByteArray() << "";
}

void TestWynUpdateChecker::machineIdentifierSources()
{
    QFETCH(QByteArray, first);
    QFETCH(QByteArray, second);
    QFETCH(QString, expected);

    QTemporaryDir dir;
    const QStringList sources{dir.filePath(QStringLiteral("a")), dir.filePath(QStringLiteral("b"))};
    for (int i = 0; i < 2; ++i) {
        const QByteArray text = i == 0 ? first : second;
        QFile file(sources[i]);
        if (!text.isEmpty() && file.open(QIODevice::WriteOnly))
            file.write(text);
    }
    // The data directory does not exist yet; machineIdentifierFrom has to create it along with the
    // file.
    const QString kept = dir.filePath(QStringLiteral("data/machine-id"));
    const QString id = machineIdentifierFrom(sources, kept);
    if (!expected.isEmpty()) {
        QCOMPARE(id, expected);
        // An identifier read from a source must not be stored as well.
        QVERIFY(!QFile::exists(kept));
        return;
    }
    QVERIFY2(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(id).hasMatch(), qPrintable(id));
    const QFile::Permissions mode = QFile::permissions(kept);
    QVERIFY(mode.testFlag(QFile::ReadOwner) && mode.testFlag(QFile::WriteOwner));
    QVERIFY(!(mode & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther)));
    // The same identifier in every later run.
    QCOMPARE(machineIdentifierFrom(sources, kept), id);
}

// A QCoreApplication is enough here: it supplies the event loop the spies wait on.
QTEST_GUILESS_MAIN(TestWynUpdateChecker)
#include "tst_wynupdatechecker.moc"
