// The two start-up duties of the application shell: the offer to become the default PDF application
// (first run, "always check", the answer, the register key applied to the system) and the update
// check (one request per run, the enable switch, each new version announced once), with xdg-mime in a
// temporary XDG home and a local HTTP server.

#include "platform/linux/assocfileshandler.h"
#include "style/wynstyle.h"
#include "wynapplication.h"
#include "wynsettings.h"
#include "wynupdatechecker.h"

#include "../../support/localhttpserver.h"
#include "../../support/logcapture.h"
#include "../../support/wynuitest.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

QTemporaryDir* s_home = nullptr;

class ScriptedUi : public TestUi {
public:
    using TestUi::TestUi;

    bool askRegisterAsDefaultApp(const QString& extension, const QString& appName, bool* alwaysCheck) override
    {
        asked << extension + QLatin1Char('|') + appName;
        *alwaysCheck = keepChecking;
        return answerYes;
    }
    void showUpdateAvailable(const QString& version, const QString& featuresUrl, const QString& downloadUrl) override
    {
        announced << QStringList{version, featuresUrl, downloadUrl};
    }

    bool answerYes = false;
    bool keepChecking = true;
    QStringList asked;
    QList<QStringList> announced;
};

class TestApplication : public WynApplication {
public:
    using WynApplication::WynApplication;
    bool init() override { return true; }
    WynStyle* createStyle() override { return new WynStyle; }

protected:
    WynUi* createUi() override { return new ScriptedUi(this); }
};

QString homePath(const QString& relative)
{
    return s_home->filePath(relative);
}

void writeFile(const QString& path, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(text);
}

// The program installed for all users beside another PDF viewer the system prefers; optionally the
// user has already chosen the program.
void installProgram(bool chosen)
{
    writeFile(homePath(QStringLiteral("sys/applications/wynpdfeditor.desktop")),
              "[Desktop Entry]\nType=Application\nName=Wynfield PDF Editor\nExec="
                  + QFile::encodeName(QCoreApplication::applicationFilePath()) + " %F\nMimeType=application/pdf;\n");
    writeFile(homePath(QStringLiteral("sys/applications/mimeinfo.cache")),
              "[MIME Cache]\napplication/pdf=viewer.desktop;wynpdfeditor.desktop;\n");
    if (chosen)
        writeFile(homePath(QStringLiteral("config/mimeapps.list")),
                  "[Default Applications]\napplication/pdf=wynpdfeditor.desktop\n");
}

} // namespace

class TestWynStartupChecks : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void defaultAppPrompt_data();
    void defaultAppPrompt();
    void registerKeyActsOnSystem();
    void refusedChangeSetsKeyBack();
    void systemAskedOffTheGuiThread();
    void updateCheckSendsOneRequestAndAnnouncesOnce();
    void switchingCheckOnAsksAtOnce();
    void heldQuestionComesAfterRelease();

private:
    static WynApplication* app() { return WynApplication::instance(); }
    static ScriptedUi* ui() { return dynamic_cast<ScriptedUi*>(app()->ui()); }
    static bool haveXdgMime() { return !QStandardPaths::findExecutable(QStringLiteral("xdg-mime")).isEmpty(); }

    WynSettings* m_settings = nullptr;
};

void TestWynStartupChecks::init()
{
    for (const char* folder : {"config", "data", "sys"})
        QDir(homePath(QString::fromLatin1(folder))).removeRecursively();
    QDir().mkpath(homePath(QStringLiteral("config")));
    m_settings = new WynSettings(homePath(QStringLiteral("config/test.ini")), QSettings::IniFormat, app());
    app()->setSettings(m_settings);
    app()->setFirstRun(false);
    app()->setStartupCheckTimings(0, 5000);
    ScriptedUi* scripted = ui();
    scripted->asked.clear();
    scripted->announced.clear();
    scripted->answerYes = false;
    scripted->keepChecking = true;
}

void TestWynStartupChecks::cleanup()
{
    AssocFilesHandler::setXdgMimeProgram(QString());
    delete app()->assocFilesHandler();
    delete app()->updateChecker();
    delete m_settings;
}

void TestWynStartupChecks::defaultAppPrompt_data()
{
    QTest::addColumn<bool>("firstRun");
    QTest::addColumn<bool>("checkIsNotDefault");
    QTest::addColumn<bool>("chosen");    // the program is the default at start
    QTest::addColumn<bool>("answerYes");
    QTest::addColumn<bool>("keepChecking");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("defaultAfter");
    QTest::addColumn<bool>("checkAfter");

    QTest::newRow("first run asks nothing") << true << true << false << true << true << false << false << true;
    QTest::newRow("yes makes it the default") << false << true << false << true << true << true << true << true;
    QTest::newRow("no, and do not ask again") << false << true << false << false << false << true << false << false;
    // With the check off nothing is offered, yet the key still shows the system's answer.
    QTest::newRow("asked not to check") << false << false << false << true << true << false << false << false;
    QTest::newRow("not to check, already the default") << false << false << true << true << true << false << true << false;
    QTest::newRow("already the default") << false << true << true << true << true << false << true << true;
}

void TestWynStartupChecks::defaultAppPrompt()
{
    QFETCH(bool, firstRun);
    QFETCH(bool, checkIsNotDefault);
    QFETCH(bool, chosen);
    QFETCH(bool, answerYes);
    QFETCH(bool, keepChecking);
    QFETCH(bool, asked);
    QFETCH(bool, defaultAfter);
    QFETCH(bool, checkAfter);
    if (!haveXdgMime())
        QSKIP("xdg-mime is not installed");

    // xdg-mime behind a script that notes each call.
    const QString calls = homePath(QStringLiteral("xdg-mime-calls"));
    QFile::remove(calls);
    const QString wrapper = homePath(QStringLiteral("sys/xdg-mime"));
    writeFile(wrapper, "#!/bin/sh\necho \"$*\" >> '" + QFile::encodeName(calls) + "'\nexec '"
                           + QFile::encodeName(QStandardPaths::findExecutable(QStringLiteral("xdg-mime")))
                           + "' \"$@\"\n");
    QFile::setPermissions(wrapper, QFile::permissions(wrapper) | QFileDevice::ExeOwner);
    AssocFilesHandler::setXdgMimeProgram(wrapper);

    installProgram(chosen);
    m_settings->set_checkIsNotDefault(checkIsNotDefault);
    m_settings->set_registerAsDefaultApp(!chosen);
    app()->setFirstRun(firstRun);
    ui()->answerYes = answerYes;
    ui()->keepChecking = keepChecking;
    QSignalSpy registerChanged(m_settings, &WynSettings::registerAsDefaultAppChanged);

    app()->setupFileAssociation(QStringLiteral(".pdf"), QStringLiteral("Wynfield PDF Editor"),
                                QStringLiteral("Wynfield.PDFEditor.PDF"), QStringLiteral("https://help.example/"));
    // The key shows the real state once the system answers; the prompt waits for the answer and
    // the start-up delay.
    const bool keyAfter = chosen;
    QTRY_COMPARE(registerChanged.count(), 1);
    QVERIFY(QFile::exists(calls));
    QCOMPARE(m_settings->get_registerAsDefaultApp(), keyAfter);
    QTRY_COMPARE(ui()->asked.size(), asked ? 1 : 0);
    QTest::qWait(50);

    QCOMPARE(ui()->asked.size(), asked ? 1 : 0);
    if (asked)
        QCOMPARE(ui()->asked[0], QStringLiteral(".pdf|Wynfield PDF Editor"));
    QCOMPARE(app()->assocFilesHandler()->isDefault(), defaultAfter);
    QCOMPARE(m_settings->get_checkIsNotDefault(), checkAfter);
    // Storing the real state and the answer both leave the system to the prompt alone.
    QCOMPARE(m_settings->get_registerAsDefaultApp(), keyAfter);
    QCOMPARE(registerChanged.count(), 1);
}

// The start asks the system on another thread: the GUI thread goes on while xdg-mime has not
// answered, and the key takes the answer when it comes. Asked again later (the settings dialog
// opens), the key follows a change made outside the program.
void TestWynStartupChecks::systemAskedOffTheGuiThread()
{
    const QString go = homePath(QStringLiteral("go"));
    QFile::remove(go);
    const QString answer = homePath(QStringLiteral("answer"));
    writeFile(answer, "viewer.desktop\n");
    // An xdg-mime that answers only once told to.
    const QString slow = homePath(QStringLiteral("sys/slow-xdg-mime"));
    writeFile(slow, "#!/bin/sh\nwhile [ ! -e '" + QFile::encodeName(go) + "' ]; do sleep 0.05; done\ncat '"
                        + QFile::encodeName(answer) + "'\n");
    QFile::setPermissions(slow, QFile::permissions(slow) | QFileDevice::ExeOwner);
    AssocFilesHandler::setXdgMimeProgram(slow);
    m_settings->set_checkIsNotDefault(false);
    m_settings->set_registerAsDefaultApp(true);
    app()->setupFileAssociation(QStringLiteral(".pdf"), QStringLiteral("Wynfield PDF Editor"),
                                QStringLiteral("Wynfield.PDFEditor.PDF"), QString());
    // Returned while the system is still asked.
    QVERIFY(!QFile::exists(go));
    QVERIFY(m_settings->get_registerAsDefaultApp());
    writeFile(go, "");
    QTRY_VERIFY(!m_settings->get_registerAsDefaultApp());

    writeFile(answer, "wynpdfeditor.desktop\n");
    app()->refreshDefaultAppState();
    QTRY_VERIFY(m_settings->get_registerAsDefaultApp());
    // Storing the answer acted on nothing: the system was only asked.
    QVERIFY(ui()->asked.isEmpty());
}

void TestWynStartupChecks::registerKeyActsOnSystem()
{
    if (!haveXdgMime())
        QSKIP("xdg-mime is not installed");
    installProgram(false);
    app()->setupFileAssociation(QStringLiteral(".pdf"), QStringLiteral("Wynfield PDF Editor"),
                                QStringLiteral("Wynfield.PDFEditor.PDF"), QString());
    AssocFilesHandler* assoc = app()->assocFilesHandler();
    QTRY_VERIFY(!m_settings->get_registerAsDefaultApp());

    m_settings->set_registerAsDefaultApp(true);
    QVERIFY(assoc->isDefault());
    QVERIFY(m_settings->get_registerAsDefaultApp());

    m_settings->set_registerAsDefaultApp(false);
    QVERIFY(!assoc->isDefault());
    QVERIFY(!m_settings->get_registerAsDefaultApp());
}

void TestWynStartupChecks::refusedChangeSetsKeyBack()
{
    // A system that never reports the program as its default.
    AssocFilesHandler::setXdgMimeProgram(QStringLiteral("/bin/true"));
    app()->setupFileAssociation(QStringLiteral(".pdf"), QStringLiteral("Wynfield PDF Editor"),
                                QStringLiteral("Wynfield.PDFEditor.PDF"), QString());
    QTRY_VERIFY(!m_settings->get_registerAsDefaultApp());
    QSignalSpy registerChanged(m_settings, &WynSettings::registerAsDefaultAppChanged);
    m_settings->set_registerAsDefaultApp(true);
    QVERIFY(!m_settings->get_registerAsDefaultApp());
    // Set back silently: no second attempt.
    QCOMPARE(registerChanged.count(), 1);
}

void TestWynStartupChecks::updateCheckSendsOneRequestAndAnnouncesOnce()
{
    QCoreApplication::setApplicationVersion(QStringLiteral("2.0.0"));
    LocalHttpServer server;
    server.answer(200, "2.0.1");
    m_settings->set_updateCheckerEnabled(true);
    app()->initUpdateChecker(QStringLiteral("6"), server.url(QStringLiteral("/check.php")),
                             QStringLiteral("https://news.example/"), QStringLiteral("https://get.example/"));
    WynUpdateChecker* checker = app()->updateChecker();
    QSignalSpy finished(checker, &WynUpdateChecker::finished);
    QVERIFY(finished.wait(5000));
    app()->startUpdateCheck();
    QTest::qWait(50);
    QVERIFY(!checker->isRunning());
    QCOMPARE(server.requests.size(), 1);
    QCOMPARE(ui()->announced,
             (QList<QStringList>{{"2.0.1", "https://news.example/", "https://get.example/"}}));
    QCOMPARE(m_settings->get_updateCheckerShowedVersion(), QStringLiteral("2.0.1"));

    // The same version again, as a later run would see it.
    LogCapture log;
    checker->checkForUpdates(5000);
    QVERIFY(finished.wait(5000));
    QCOMPARE(ui()->announced.size(), 1);
    QVERIFY(log.texts(QStringLiteral("wyn.updater")).contains(QStringLiteral("Question about \"2.0.1\" was already shown")));
}

void TestWynStartupChecks::switchingCheckOnAsksAtOnce()
{
    QCoreApplication::setApplicationVersion(QStringLiteral("2.0.0"));
    LocalHttpServer server;
    server.answer(200, "2.0.1");
    m_settings->set_updateCheckerEnabled(false);
    m_settings->set_updateCheckerShowedVersion(QStringLiteral("2.0.1"));
    app()->setStartupCheckTimings(10, 5000);
    app()->initUpdateChecker(QStringLiteral("6"), server.url(QStringLiteral("/check.php")), QString(), QString());
    QTest::qWait(100);
    QCOMPARE(server.connections, 0);

    QSignalSpy finished(app()->updateChecker(), &WynUpdateChecker::finished);
    m_settings->set_updateCheckerEnabled(true);
    QVERIFY(finished.wait(5000));
    QCOMPARE(server.requests.size(), 1);
    // Announced although an earlier run had announced it.
    QCOMPARE(ui()->announced.size(), 1);
    QCOMPARE(ui()->announced[0][0], QStringLiteral("2.0.1"));
}

// A question falling due while a file loads waits for the last hold's release (holds nest) and then
// comes once, from the event loop.
void TestWynStartupChecks::heldQuestionComesAfterRelease()
{
    if (!haveXdgMime())
        QSKIP("xdg-mime is not installed");
    installProgram(false);
    m_settings->set_checkIsNotDefault(true);
    app()->holdStartupQuestions();
    app()->holdStartupQuestions();
    app()->setupFileAssociation(QStringLiteral(".pdf"), QStringLiteral("Wynfield PDF Editor"),
                                QStringLiteral("Wynfield.PDFEditor.PDF"), QStringLiteral("https://help.example/"));
    QTest::qWait(50);
    QVERIFY(ui()->asked.isEmpty());
    app()->releaseStartupQuestions();
    QTest::qWait(20);
    QVERIFY(ui()->asked.isEmpty());
    app()->releaseStartupQuestions();
    QVERIFY(ui()->asked.isEmpty());
    QTRY_COMPARE(ui()->asked.size(), 1);
    QTest::qWait(20);
    QCOMPARE(ui()->asked.size(), 1);
}

int main(int argc, char** argv)
{
    QTemporaryDir home;
    s_home = &home;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral("config"))));
    qputenv("XDG_CONFIG_DIRS", QFile::encodeName(home.filePath(QStringLiteral("sysconfig"))));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath(QStringLiteral("data"))));
    qputenv("XDG_DATA_DIRS", QFile::encodeName(home.filePath(QStringLiteral("sys"))));
    qunsetenv("XDG_CURRENT_DESKTOP");
    qunsetenv("XDG_MENU_PREFIX");
    TestApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Wynfield Test"));
    QCoreApplication::setApplicationName(QStringLiteral("Startup Checks Test"));
    TestWynStartupChecks test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_wynstartupchecks.moc"
