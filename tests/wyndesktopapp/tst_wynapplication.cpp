// The application shell: version lookup, SSL start-up, splash placement, the hand-over to the main
// window, the end of the run (in a child process, since it destroys the application), the tray icon
// and the autostart entry.

#include "painting/wyniconsprovider.h"
#include "style/wynstyle.h"
#include "platform/linux/autostart.h"
#include "widgets/wynsplash.h"
#include "widgets/wynwindow.h"
#include "wynapplication.h"
#include "wynui.h"
#include "wynuitest.h"
#include "wynsettings.h"
#include "wyntrayicon.h"

#include "../support/logcapture.h"

#include <QFile>
#include <QMenu>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>

namespace {

// The parent starts its own binary as: program, this word, path of an ini file. main() looks for
// the word in argv[1], and runShutdownChild() takes the path from argv[2].
const char ShutdownChildArg[] = "--shutdown-child";

// A WynApplication that can be built in a test: init() does no work and reports success, and the
// two factory methods supply a plain WynStyle and the TestUi.
class TestApplication : public WynApplication {
public:
    using WynApplication::WynApplication;
    bool init() override { return true; }
    WynStyle* createStyle() override { return new WynStyle; }

protected:
    // The application is passed as the parent, which laterStartBringsMainWindowToFront() checks
    // through ui->parent().
    WynUi* createUi() override { return new TestUi(this); }
};

// Puts the category in front of the text, giving lines such as "wyn.settings: Instance destroyed",
// the form that endOfRunWritesSettingsInOrder() searches for. The flush after each line keeps what
// was printed if the process dies early.
void printMessage(QtMsgType, const QMessageLogContext& context, const QString& text)
{
    std::fprintf(stdout, "%s: %s\n", context.category, qPrintable(text));
    std::fflush(stdout);
}

// One run of a program that ends normally: settings changed during the run, then the application goes.
int runShutdownChild(int argc, char** argv)
{
    // The parent looks for the write messages of this category, so its debug output has to be on.
    QLoggingCategory::setFilterRules(QStringLiteral("wyn.settings.debug=true"));
    // Installed before the application exists and still in place when it goes, so messages from
    // its destructor reach standard output too.
    qInstallMessageHandler(printMessage);
    {
        // The inner block ends the application's life before the return, while the message handler
        // is still at work.
        TestApplication app(argc, argv);
        // The application is the parent and deletes the settings with its children, after its own
        // destructor body has run. That gives the order "App is finished normally.", then
        // "Instance destroyed".
        auto* settings = new WynSettings(QString::fromLocal8Bit(argv[2]), QSettings::IniFormat, &app);
        app.setSettings(settings);
        std::fprintf(stdout, "first run: %s\n", app.isFirstRun() ? "true" : "false");
        settings->set_localeName(QStringLiteral("de_DE"));
        settings->set_updateCheckerEnabled(false);
        // Marks the border in the output: the parent expects the settings writes after this line,
        // during the shutdown, and not at the moment of the two setters above.
        std::fprintf(stdout, "end of run\n");
        std::fflush(stdout);
    }
    return 0;
}

// Finds the first line by its beginning, where QStringList::indexOf() would need the whole line.
// Gives -1 if no line fits.
int indexOf(const QStringList& lines, const QString& start)
{
    for (int i = 0; i < lines.size(); ++i)
        if (lines[i].startsWith(start))
            return i;
    return -1;
}

} // namespace

// QtTest runs the slots in the order of their declaration, all on the one application made in
// main(). State left on it reaches the next test, so tests that give it settings take them away
// again.
class TestWynApplication : public QObject {
    Q_OBJECT

private slots:
    void nativeVersionReplacesDisplayedVersion();
    void sslStartUpIsTimed();
    void splashFallsBackToDefaultScreen();
    void laterStartBringsMainWindowToFront();
    void frameworkReachesApplicationServices();
    void endOfRunWritesSettingsInOrder();
    void trayToolTipIsPlainText_data();
    void trayToolTipIsPlainText();
    void trayIconWorksWithoutTrayHost();
    void autostartEntry();

private:
    static WynApplication* app() { return WynApplication::instance(); }
};

void TestWynApplication::nativeVersionReplacesDisplayedVersion()
{
    // Without arguments QSettings uses the organization and application names set in main(), and
    // its file lies below the temporary XDG_CONFIG_HOME.
    QSettings native;
    native.setValue(QStringLiteral("CurrentVersion"), QStringLiteral("9.8.7"));
    native.sync();
    // The stored 9.8.7 wins over the argument for the displayed version, while buildVersion()
    // keeps the 1.2.3 passed in.
    app()->setVersion(QStringLiteral("1.2.3"));
    QCOMPARE(QCoreApplication::applicationVersion(), QStringLiteral("9.8.7"));
    QCOMPARE(app()->buildVersion(), QStringLiteral("1.2.3"));

    native.remove(QStringLiteral("CurrentVersion"));
    native.sync();
    // The version is set again because the stored value is looked up in this call; with the key
    // gone, the argument itself is displayed.
    app()->setVersion(QStringLiteral("1.2.3"));
    QCOMPARE(QCoreApplication::applicationVersion(), QStringLiteral("1.2.3"));
}

void TestWynApplication::sslStartUpIsTimed()
{
    LogCapture log;
    app()->prepareNetworkAccessManager();
    const QStringList lines = log.texts(QStringLiteral("wyn.application"));
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines[0], QStringLiteral("Init SSL libraries: begin"));
    QVERIFY2(QRegularExpression(QStringLiteral("^Init SSL libraries: done, elapsed time: \\d+ msec$")).match(lines[1]).hasMatch(),
             qPrintable(lines[1]));
}

void TestWynApplication::splashFallsBackToDefaultScreen()
{
    QTemporaryDir dir;
    auto* settings = new WynSettings(dir.filePath("app.ini"), QSettings::IniFormat, app());
    // Relies on the machine having no screen 7, so that the saved number can't be matched and the
    // warning below names it.
    settings->set_lastScreen(7);
    app()->setSettings(settings);
    // The host is one shared object, so this answer would outlive the test. The last lines put
    // back one that returns true.
    WynSplashHost::instance()->needsMainWindow = [] { return false; };

    LogCapture log;
    QPointer<WynSplash> splash = app()->showSplash(QStringLiteral(":/missing.svg"), 50, 10, 1, 3,
                                                   QStringLiteral("Segoe UI"), 14, QPoint(11, 8), QPoint(11, 8),
                                                   QColor(), QColor());
    QVERIFY(splash);
    QCOMPARE(app()->splash(), splash.data());
    QVERIFY(app()->isSplashVisible());
    QCOMPARE(splash->font().pixelSize(), 14);
    QCOMPARE(log.warnings(), QStringList{"No screen found for previous saved main window pos. Use default screen. "
                                         "Old screen number is 7"});

    // It closes itself after its time; the application reports it gone.
    QSignalSpy destroyed(app(), &WynApplication::splashDestroyed);
    // wait() runs the event loop, without which the splash could not close by time, and returns as
    // soon as the signal comes or after five seconds.
    QVERIFY(destroyed.wait(5000));
    QVERIFY(!app()->splash());
    QVERIFY(!app()->isSplashVisible());
    WynSplashHost::instance()->needsMainWindow = [] { return true; };
    // Taken off the application before the delete. frameworkReachesApplicationServices() covers
    // the other case, deleting settings that are still set.
    app()->setSettings(nullptr);
    delete settings;
}

void TestWynApplication::laterStartBringsMainWindowToFront()
{
    // The UI services object is the application's, made once.
    WynUi* ui = app()->ui();
    QVERIFY(ui);
    QCOMPARE(ui->parent(), app());
    QCOMPARE(WynUi::instance(), ui);
    QCOMPARE(app()->ui(), ui);

    // Without a main window a message does nothing.
    emit app()->messageReceived(QStringLiteral("/tmp/a.pdf"));

    ui->createMainWindowIfNotExists();
    WynWindow* window = ui->mainWindow();
    QVERIFY(window);
    QVERIFY(!window->isVisible());
    // Emitting the signal by hand plays the part of a second start; the empty text means that no
    // file came with it.
    emit app()->messageReceived(QString());
    QTRY_VERIFY(window->isVisible());
}

void TestWynApplication::frameworkReachesApplicationServices()
{
    QCOMPARE(WynIconsProvider::instance(), app()->iconsProvider());

    WynWindow window;
    window.setObjectName(QStringLiteral("SeamWindow"));
    QVERIFY(!window.hasSavedGeometry());
    QTemporaryDir dir;
    auto* settings = new WynSettings(dir.filePath("app.ini"), QSettings::IniFormat, app());
    // One byte that is no restorable geometry is enough, since hasSavedGeometry() is expected to
    // ask for the presence of the key alone.
    settings->setValue(window.geometryKey(), QByteArray("x"));
    app()->setSettings(settings);
    QVERIFY(window.hasSavedGeometry());
    // Deleted while still set: the application has to forget the object by itself, or settings()
    // would return a dangling pointer.
    delete settings;
    QVERIFY(!app()->settings());
    QVERIFY(!window.hasSavedGeometry());
}

void TestWynApplication::endOfRunWritesSettingsInOrder()
{
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("wynpdfeditor.ini"));
    // Runs this test program again as a child and hands back its standard output as lines. False
    // means it did not end within 30 seconds, crashed or returned a code other than 0.
    const auto run = [&](QStringList* lines) {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Qt ranks rules from this variable above those set by setFilterRules(), so a value
        // inherited from the developer's shell could silence the child.
        env.remove(QStringLiteral("QT_LOGGING_RULES"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {ShutdownChildArg, ini});
        if (!child.waitForFinished(30000) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
            return false;
        *lines = QString::fromUtf8(child.readAllStandardOutput()).split(QLatin1Char('\n'));
        return true;
    };

    QStringList lines;
    QVERIFY(run(&lines));
    QVERIFY(lines.contains(QStringLiteral("first run: true")));
    const int end = lines.indexOf(QStringLiteral("end of run"));
    const int locale = indexOf(lines, QStringLiteral("wyn.settings: Write \"localeName\" set \"de_DE\""));
    const int checker = indexOf(lines, QStringLiteral("wyn.settings: Write \"updateCheckerEnabled\" set false"));
    // The child never sets this key, yet its value is expected among the writes at the end of the
    // run.
    const int defaultApp = indexOf(lines, QStringLiteral("wyn.settings: Write \"registerAsDefaultApp\" set true"));
    const int finished = lines.indexOf(QStringLiteral("wyn.application: App is finished normally."));
    const int destroyed = lines.indexOf(QStringLiteral("wyn.settings: Instance destroyed"));
    // With end at 0 or more and strictly rising positions, a line that was not found (-1) fails
    // the chain as well, so the others need no check of their own.
    QVERIFY2(end >= 0 && end < locale && locale < checker && checker < defaultApp && defaultApp < finished
                 && finished < destroyed,
             qPrintable(lines.join(QLatin1Char('\n'))));

    // A fresh reader on the same path shows that the values reached the disk and not just the log.
    const QSettings stored(ini, QSettings::IniFormat);
    QCOMPARE(stored.value(QStringLiteral("localeName")).toString(), QStringLiteral("de_DE"));
    QCOMPARE(stored.value(QStringLiteral("updateCheckerEnabled")).toBool(), false);
    QCOMPARE(stored.value(QStringLiteral("FirstRun")).toBool(), false);

    // The same ini file again: the stored FirstRun value must now turn the answer to false.
    QVERIFY(run(&lines));
    QVERIFY(lines.contains(QStringLiteral("first run: false")));
}

void TestWynApplication::trayToolTipIsPlainText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    // No tag, so nothing may be removed; cutting from "<" to ">" would leave "x2".
    QTest::newRow("plain with angle brackets") << "x<3 and y>2" << "x<3 and y>2";
    QTest::newRow("rich with line break") << "<b>Saved</b><br>report.pdf" << "Saved\nreport.pdf";
    QTest::newRow("upper-case break is only a tag") << "<b>Saved</b><BR>report.pdf" << "Savedreport.pdf";
}

void TestWynApplication::trayToolTipIsPlainText()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    WynTrayIcon tray;
    tray.setToolTip(text);
    // Looks up the Qt icon inside the tray object to compare the text that Qt really received.
    auto* icon = tray.findChild<QSystemTrayIcon*>();
    QVERIFY(icon);
    QCOMPARE(icon->toolTip(), expected);
}

void TestWynApplication::trayIconWorksWithoutTrayHost()
{
    // Declared outside the block so it can still be asked after the tray icon is gone; QPointer
    // turns null when the menu is deleted.
    QPointer<QMenu> menu;
    {
        WynTrayIcon tray;
        menu = tray.contextMenu();
        QVERIFY(menu);
        auto* icon = tray.findChild<QSystemTrayIcon*>();
        QCOMPARE(icon->contextMenu(), menu.data());
        QVERIFY(!icon->isVisible());

        tray.setIcon(QStringLiteral(":/subcontrols/WindowClose.png"));
        // The cache key changes with the icon's content, so a different key shows that the second
        // setIcon() replaced the picture.
        const qint64 first = icon->icon().cacheKey();
        QVERIFY(!icon->icon().isNull());
        tray.setIcon(QStringLiteral(":/subcontrols/WindowMinimize.png"));
        QVERIFY(icon->icon().cacheKey() != first);
        // Compared with the system's answer, so the test holds on a desktop with a tray and on one
        // without.
        QCOMPARE(icon->isVisible(), QSystemTrayIcon::isSystemTrayAvailable());
    }
    // The menu has no parent and goes after its owner.
    QTRY_VERIFY(!menu);
}

void TestWynApplication::autostartEntry()
{
    const QString path = WynAutostart::entryPath();
    // Checked first because the test writes and deletes this file, which must never be the user's
    // own entry.
    QVERIFY(path.startsWith(qEnvironmentVariable("XDG_CONFIG_HOME")));
    QVERIFY(!WynApplication::isAutostartEnabled());

    WynApplication::setAutostart(true);
    QVERIFY(WynApplication::isAutostartEnabled());
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    file.close();
    QVERIFY(text.contains(QStringLiteral("Exec=") + WynAutostart::quotedExec(QCoreApplication::applicationFilePath())));
    QVERIFY(text.contains(QStringLiteral("Name=") + QCoreApplication::applicationName() + QLatin1Char('\n')));

    QCOMPARE(WynAutostart::quotedExec(QStringLiteral("/opt/wyn/bin/editor")), QStringLiteral("/opt/wyn/bin/editor"));
    // A space, dollar sign or quote needs the quoted form: /opt/my $apps/"x" is wrapped in double
    // quotes, with a backslash before the dollar sign and before each inner quote.
    QCOMPARE(WynAutostart::quotedExec(QStringLiteral("/opt/my $apps/\"x\"")),
             QStringLiteral("\"/opt/my \\$apps/\\\"x\\\"\""));

    // A user who switched it off in the desktop's settings keeps the file, marked hidden.
    QVERIFY(file.open(QIODevice::Append));
    file.write("Hidden=true\n");
    file.close();
    QVERIFY(!WynApplication::isAutostartEnabled());

    // Switching off deletes the file even though the hidden mark already made the entry count as
    // disabled.
    WynApplication::setAutostart(false);
    QVERIFY(!QFile::exists(path));
    QVERIFY(!WynApplication::isAutostartEnabled());
}

int main(int argc, char** argv)
{
    // Decided before an application object exists, as the child builds its own. It inherits the
    // temporary folders set below through the parent's environment.
    if (argc > 2 && qstrcmp(argv[1], ShutdownChildArg) == 0)
        return runShutdownChild(argc, argv);

    // The user's folders stay untouched; Qt reads these once.
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral("config"))));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath(QStringLiteral("data"))));
    // Built after the folders are redirected and declared after the temporary directory, so it is
    // destroyed before that directory is removed.
    TestApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Wynfield Test"));
    QCoreApplication::setApplicationName(QStringLiteral("Shell Test"));
    TestWynApplication test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_wynapplication.moc"
