/*
 * Drives SX::init and SX::unload against a folder chosen with setEngineFolder. The data-driven
 * test builds a temporary folder for each row, with a fixture library, a broken one or none, picks
 * the fixture's behaviour through an environment variable, then compares result, accessors and log
 * lines. Another test starts the engine from the application's own folder, repeats the start,
 * releases it and starts it again. Folder, environment and loaded library are process-wide state,
 * so the per-test hooks reset them between runs.
 */
#include "sx/sxglobal.h"
#include "sx/sxfontshelper.h"

#include "../support/logcapture.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

// Start-up of the engine: the result code and message for every way it can go wrong, and the
// log lines of start and release.
class TestSxInit : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void failures_data();
    void failures();
    void realEngineStartsAndReportsVersion();
    void unloadWithoutLibraryDoesNothing();

private:
    static void makeFile(const QString& path, const QByteArray& content)
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
};

void TestSxInit::init()
{
    // QtTest calls this before each data row as well, so a mode set by one row cannot leak into
    // the next.
    qunsetenv("SXFIXTURE_MODE");
}

void TestSxInit::cleanup()
{
    // A failed check returns from the test function at once, possibly before its own unload, so
    // the release is repeated here. After a normal run it finds nothing left to free.
    SX::unload();
    SX::Internal::setEngineFolder(QString());
}

void TestSxInit::failures_data()
{
    QTest::addColumn<QString>("library"); // none, fixture, noentry, garbage
    QTest::addColumn<bool>("pds");
    QTest::addColumn<bool>("cjk");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<int>("code");
    // Expected message: {lib}, {pds}, {cjk} stand for the paths; "re:" starts a regular expression.
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("libraryLoaded");

    // A single missing file gives its bare path, while several give a list with a newline before
    // each path. The fixture is present here, yet libraryLoaded is false: the files are checked
    // before any load.
    QTest::newRow("cjk file alone missing") << "fixture" << true << false << "" << 1 << "{cjk}" << false;
    QTest::newRow("library alone missing") << "none" << true << true << "" << 1 << "{lib}" << false;
    QTest::newRow("all three missing") << "none" << false << false << "" << 1 << "\n{lib}\n{pds}\n{cjk}" << false;
    QTest::newRow("two missing") << "fixture" << false << false << "" << 1 << "\n{pds}\n{cjk}" << false;
    QTest::newRow("library fails to load")
        << "garbage" << true << true << "" << 2 << "re:^LoadLibraryFailed\\(.*libpdfcore\\.so: .+\\n \\(126\\)\\)$"
        << false;
    // Unlike the garbage file, this library does load and only the symbol lookup fails, so unload
    // has something to free. The pattern leaves the start of the loader's text open because it
    // contains the temporary path.
    QTest::newRow("no EntryPoint export")
        << "noentry" << true << true << "" << 2
        << "re:^GetProcAddressFailed\\(.*undefined symbol: EntryPoint\\n \\(127\\)\\)$" << true;
    // In these rows result code 1 goes with a file path as message and code 2 with an error text.
    // The engine codes are written in both bases: 16387 is 0x4003 and 16392 is 0x4008, close to
    // the 0x4005 and 0x400E below.
    QTest::newRow("access denied names the resource file") << "fixture" << true << true << "sx:5" << 1 << "{pds}" << true;
    QTest::newRow("invalid use names the library") << "fixture" << true << true << "sx:16392" << 1 << "{lib}" << true;
    QTest::newRow("out of range") << "fixture" << true << true << "sx:16387" << 2 << "ErrorOutOfRange" << true;
    QTest::newRow("other engine code by name")
        << "fixture" << true << true << "sx:0x4005" << 2 << "SxErrorInvalidFormat" << true;
    QTest::newRow("undefined engine code") << "fixture" << true << true << "sx:0x400E" << 2 << "SxErrorUndefined" << true;
    QTest::newRow("standard exception") << "fixture" << true << true << "std" << 2 << "fixture std failure" << true;
    QTest::newRow("anything else") << "fixture" << true << true << "other" << 2 << "" << true;
    QTest::newRow("null root") << "fixture" << true << true << "null" << 2 << "EntryPointReturnedNull" << true;
}

void TestSxInit::failures()
{
    QFETCH(QString, library);
    QFETCH(bool, pds);
    QFETCH(bool, cjk);
    QFETCH(QString, mode);
    QFETCH(int, code);
    QFETCH(QString, message);
    QFETCH(bool, libraryLoaded);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString lib = dir.filePath(QStringLiteral("libpdfcore.so"));
    const QString pdsPath = dir.filePath(QStringLiteral("pdfcore.pds"));
    const QString cjkPath = dir.filePath(QStringLiteral("pdfcore-cjk.pds"));
    // The link gives the fixture the expected file name beside the resource files. With "none" no
    // branch applies and the path stays empty.
    if (library == QLatin1String("fixture"))
        QVERIFY(QFile::link(QStringLiteral(FIXTURE_ENGINE), lib));
    else if (library == QLatin1String("noentry"))
        QVERIFY(QFile::link(QStringLiteral(FIXTURE_NOENTRY), lib));
    else if (library == QLatin1String("garbage"))
        makeFile(lib, QByteArray(256, 'x'));
    if (pds)
        makeFile(pdsPath, "format = pdfcore-pds 1\n");
    if (cjk)
        makeFile(cjkPath, "format = pdfcore-cjk-pds 1\n");
    // Mode and folder must both be in place before SX::init runs.
    if (!mode.isEmpty())
        qputenv("SXFIXTURE_MODE", mode.toLatin1());
    SX::Internal::setEngineFolder(dir.path());

    LogCapture log;
    const SX::LibraryInitResult result = SX::init();
    QCOMPARE(result.code, code);
    if (message.startsWith(QLatin1String("re:"))) {
        const QRegularExpression re(message.mid(3));
        QVERIFY2(re.match(result.message).hasMatch(), qPrintable(result.message));
    } else {
        // Text without placeholders passes through unchanged; "\n{pds}\n{cjk}" becomes a newline
        // and the resource path, then a newline and the cjk path.
        QString expected = message;
        expected.replace(QLatin1String("{lib}"), lib).replace(QLatin1String("{pds}"), pdsPath);
        expected.replace(QLatin1String("{cjk}"), cjkPath);
        QCOMPARE(result.message, expected);
    }
    // Holds for the rows where the library stays loaded too: a failed start exposes no root or
    // factory.
    QVERIFY(!SX::sdkRoot());
    QVERIFY(!SX::sdkFactory());

    // Every file is reported, present or not, in the order it is looked for.
    const QStringList sx = log.texts(QStringLiteral("sx"));
    QVERIFY(sx.size() >= 3);
    // OK means only that the file exists, so the garbage library is expected to be reported as OK
    // too.
    QCOMPARE(sx.at(0), QStringLiteral("PDFCore file: %1 \"%2\"").arg(library == QLatin1String("none") ? "MISSED" : "OK", lib));
    QCOMPARE(sx.at(2), QStringLiteral("PDFCore file: %1 \"%2\"").arg(cjk ? "OK" : "MISSED", cjkPath));

    // A library loaded by a failed start is freed by unload.
    log.clear();
    SX::unload();
    // Compares two booleans, so the line must also be absent when nothing was loaded.
    QCOMPARE(log.texts(QStringLiteral("sx")).contains(QStringLiteral("Sdk library free OK")), libraryLoaded);
}

void TestSxInit::realEngineStartsAndReportsVersion()
{
    SX::Internal::setEngineFolder(QStringLiteral(APP_BIN_DIR));
    {
        LogCapture log;
        const SX::LibraryInitResult result = SX::init();
        QCOMPARE(result.code, 0);
        QCOMPARE(result.message, QString());
        const QStringList sx = log.texts(QStringLiteral("sx"));
        QVERIFY(!sx.isEmpty());
        QCOMPARE(sx.last(), QStringLiteral("Sdk library init done. Version: \"1.0.0 (MuPDF 1.21.1)\""));
    }
    QVERIFY(SX::sdkRoot());
    QVERIFY(SX::sdkFactory());
    QVERIFY(SX::sdkAppSettings());
    QVERIFY(SX::sdkMatrix());
    QVERIFY(SX::sdkFontsHelper());
    // The start-up option ends as the system-font option.
    QCOMPARE(SX::sdkAppSettings()->get_FontOptions(), 32u);

    {
        // A second start while the engine is running succeeds without logging anything.
        LogCapture log;
        const SX::LibraryInitResult again = SX::init();
        QCOMPARE(again.code, 0);
        QVERIFY(log.messages().isEmpty());
    }
    {
        LogCapture log;
        SX::unload();
        QCOMPARE(log.texts(QStringLiteral("sx")), QStringList{QStringLiteral("Sdk library free OK")});
    }
    QVERIFY(!SX::sdkRoot());
    QVERIFY(!SX::sdkMatrix());
    QVERIFY(!SX::sdkFontsHelper());

    // The engine can be started again after a release.
    QCOMPARE(SX::init().code, 0);
    // The engine is left running here; cleanup releases it.
    QVERIFY(SX::sdkRoot());
}

void TestSxInit::unloadWithoutLibraryDoesNothing()
{
    LogCapture log;
    // Relies on cleanup having unloaded whatever the preceding test started.
    SX::unload();
    QVERIFY(log.messages().isEmpty());
}

QTEST_GUILESS_MAIN(TestSxInit)
#include "tst_sxinit.moc"
