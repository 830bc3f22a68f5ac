/*
 * Checks the names of the logging categories and what setupLogging() does in a real start-up. The
 * executable has two roles: main() normally runs the tests, but with "--start-up" it runs
 * childMain(), which sets up logging, writes a few messages and ends in a fatal one. The rules
 * test starts its own executable in that second role, with a temporary home folder and a chosen
 * environment, and then reads the log file left there. The two halves are tied together by the
 * application name, the version and the message texts, so these must be changed on both sides.
 */
#include "shared/logging.h"
#include "sx/sxexceptions.h"

#include <wyndesktopapp/style/wynstyle.h>
#include <wyndesktopapp/wynapplication.h>
#include <wyndesktopapp/wynlogger.h>

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/resource.h>

// The program's categories, and the start-up step that sets the filter rule and starts the log file.
class TestLogging : public QObject {
    Q_OBJECT

private slots:
    void categoryNames();
    void debugDroppedUnlessRulesFromEnvironment_data();
    void debugDroppedUnlessRulesFromEnvironment();
};

void TestLogging::categoryNames()
{
    using Accessor = const QLoggingCategory& (*)();
    // Pairs each accessor function with the text its category must carry. Filter rules select
    // categories by these texts, so a changed name would make existing rules miss it.
    const QList<QPair<Accessor, const char*>> table = {
        {lcActionsProvider, "pdf.actionsprovider"},
        {lcApp, "pdf.app"},
        {lcDoc, "pdf.doc"},
        {lcDocAnnotsModel, "pdf.doc.annotsmodel"},
        {lcDocAnnotsProxyModel, "pdf.doc.annotsproxymodel"},
        {lcDocBookmarks, "pdf.doc.bookmarks"},
        {lcDocEvents, "pdf.doc.events"},
        {lcDocPagesModel, "pdf.doc.pagesmodel"},
        {lcDocPrint, "pdf.doc.print"},
        {lcDocProperties, "pdf.doc.properties"},
        {lcDocRcChecker, "pdf.doc.rcchecker"},
        {lcDocSearchModel, "pdf.doc.searchmodel"},
        {lcDocSecurity, "pdf.doc.security"},
        {lcDocStamps, "pdf.doc.stamps"},
        {lcDocUndo, "pdf.doc.undo"},
        {lcDragNDrop, "pdf.dragndrop"},
        {lcTools, "pdf.tools"},
        {lcToolsActivity, "pdf.tools.activity"},
        {lcToolsAnnots, "pdf.tools.annots"},
        {lcToolsContent, "pdf.tools.content"},
        {lcToolsForms, "pdf.tools.forms"},
        {lcToolsObjectFinder, "pdf.tools.objectfinder"},
        {lcToolsTracker, "pdf.tools.tracker"},
        {lcUiCharFormat, "pdf.ui.charformat"},
        {lcUiFastAnnotPopup, "pdf.ui.fastannotpopup"},
        {lcUiFocus, "pdf.ui.focus"},
        {lcUiMainWindow, "pdf.ui.mainwindow"},
        {lcUiPagesView, "pdf.ui.pagesview"},
        {lcUiSidebar, "pdf.ui.sidebar"},
        {lcViewerConfig, "pdf.viewer.config"},
        {lcViewerCursor, "pdf.viewer.cursor"},
        {lcViewerEvents, "pdf.viewer.events"},
        {lcViewerHost, "pdf.viewer.host"},
        {lcViewerKeyboard, "pdf.viewer.keyboard"},
        {lcViewerMouse, "pdf.viewer.mouse"},
        {lcViewerNavigator, "pdf.viewer.navigator"},
        {lcViewerScroll, "pdf.viewer.scroll"},
        {lcViewerTabs, "pdf.viewer.tabs"},
    };
    // Adding or dropping a row means changing this number as well, so a row cannot vanish
    // unnoticed.
    QCOMPARE(table.size(), 38);
    for (const auto& row : table) {
        QCOMPARE(row.first().categoryName(), row.second);
        // Two calls must give the same object, because the enabled levels are stored in the
        // category object itself.
        QCOMPARE(&row.first(), &row.first());
    }
}

void TestLogging::debugDroppedUnlessRulesFromEnvironment_data()
{
    QTest::addColumn<QByteArray>("rules"); // null: the variable is not set
    QTest::addColumn<bool>("docDebugShown");
    QTest::newRow("no rules") << QByteArray() << false;
    QTest::newRow("rules set") << QByteArray("pdf.doc.debug=true") << true;
}

// A start-up in a child process: the logger reads the environment once, when it is created.
void TestLogging::debugDroppedUnlessRulesFromEnvironment()
{
    QFETCH(QByteArray, rules);
    QFETCH(bool, docDebugShown);

    // Must live until the log file has been read, as its destructor deletes the folder.
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    // Removes a value inherited from the tester's own environment, which would otherwise spoil the
    // row without rules.
    env.remove(QStringLiteral("QT_LOGGING_RULES"));
    // Lets the child create its application on a machine without a display.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // isNull() rather than isEmpty() separates a variable that is not set from one set to an empty
    // text.
    if (!rules.isNull())
        env.insert(QStringLiteral("QT_LOGGING_RULES"), QString::fromLatin1(rules));
    QProcess child;
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--start-up")});
    QVERIFY(child.waitForFinished(30000));
    // Also catches a failed check in childMain(): that returns 3, which is a normal exit.
    QCOMPARE(child.exitStatus(), QProcess::CrashExit); // ends with qFatal

    // The folder is a dot plus the application name set in childMain().
    const QDir folder(home.path() + QStringLiteral("/.Logging Child/log"));
    const QStringList files = folder.entryList(QDir::Files);
    // The home folder is new and the child starts once, so a second file would mean that the log
    // was opened twice.
    QCOMPARE(files.size(), 1);
    QVERIFY(files[0].startsWith(QLatin1String("log_")));
    QFile file(folder.filePath(files[0]));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));

    // The start message is the fourth line of the file; a line added above it shifts this index.
    QCOMPARE(lines[3], QStringLiteral("Application started"));
    // Compares line ends only, so whatever stands before the category is left open. The blanks
    // that pad category and function are part of the comparison.
    const auto has = [&](const QString& tail) {
        return std::any_of(lines.begin(), lines.end(), [&](const QString& l) { return l.endsWith(tail); });
    };
    QCOMPARE(has(QStringLiteral("pdf.doc             : childMain()                             : doc debug")),
             docDebugShown);
    QVERIFY(has(QStringLiteral("pdf.doc             : childMain()                             : doc info")));
    QVERIFY(has(QStringLiteral("wyn.systeminfo      : BuildVersion: \"4.5.6\"")));
    // Holds in both rows, since the rule in the table switches on debug output for pdf.doc alone.
    QVERIFY(!has(QStringLiteral("settings debug"))); // the rule holds for the framework too
    QVERIFY(!has(QStringLiteral("sx debug")));
    QVERIFY(has(QStringLiteral("sx                  : childMain()                             : sx warning")));
    // The fatal line closes the file.
    QCOMPARE(lines.mid(lines.size() - 3),
             (QStringList{lines[lines.size() - 3], QStringLiteral("Application terminated."), QString()}));
    // The comparison above takes this line from the list itself and so only proves the two entries
    // after it: the closing message and the empty text behind the last line break. The fatal line
    // is checked here.
    QVERIFY(lines[lines.size() - 3].contains(QLatin1String(" (x) ")));
    QVERIFY(lines[lines.size() - 3].endsWith(QLatin1String("pdf.app             : childMain()                             : the end")));
}

namespace {

// The least that WynApplication needs from a subclass: init() only reports success and there is no
// user interface.
class ChildApplication : public WynApplication {
public:
    using WynApplication::WynApplication;
    bool init() override { return true; }
    WynStyle* createStyle() override { return new WynStyle; }

protected:
    WynUi* createUi() override { return nullptr; }
};

} // namespace

static int childMain(int argc, char* argv[])
{
    // The run ends with qFatal; no core file.
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    // Installed before the application object exists, so messages from its construction go through
    // the logger too.
    qInstallMessageHandler(WynLogger::messageHandler);
    ChildApplication app(argc, argv);
    // Name and version are set ahead of setupLogging(), because the parent looks for both in the
    // result: the name in the log folder, the version in the BuildVersion line.
    QCoreApplication::setApplicationName(QStringLiteral("Logging Child"));
    app.setVersion(QStringLiteral("4.5.6"));
    setupLogging();
    // Debug output of lcDoc must be on exactly when the variable is set, which works because the
    // parent only ever sets a rule that enables it. Info must be on and lcSettings debug off in
    // either case.
    if (lcDoc().isDebugEnabled() != qEnvironmentVariableIsSet("QT_LOGGING_RULES") || !lcDoc().isInfoEnabled()
        || lcSettings().isDebugEnabled())
        return 3;
    qCDebug(lcDoc) << "doc debug";
    qCInfo(lcDoc) << "doc info";
    qCDebug(lcSettings) << "settings debug";
    qCDebug(SX::lcSx) << "sx debug";
    qCWarning(SX::lcSx) << "sx warning";
    // Builds the logger by hand so that the fatal message carries the category pdf.app. fatal()
    // ends the process, so the return below is not reached.
    QMessageLogger(__FILE__, __LINE__, Q_FUNC_INFO, lcApp().categoryName()).fatal("the end");
    return 0;
}

int main(int argc, char* argv[])
{
    // Decided before any application object is made: childMain() creates its own, and Qt allows
    // one at a time.
    if (argc > 1 && qstrcmp(argv[1], "--start-up") == 0)
        return childMain(argc, argv);
    QCoreApplication app(argc, argv);
    TestLogging test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_logging.moc"
