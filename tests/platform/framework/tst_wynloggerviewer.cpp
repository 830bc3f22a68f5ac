/*
 * Checks the two widgets that sit on top of the logger: the table of logging categories, which
 * decides what is logged, and the table of messages, which shows it. A message goes from a
 * category through the logger's handler into a queue, reaches the table when events are processed,
 * and becomes a row when the flush timer fires. The tests therefore log, call deliver() and then
 * advance a scripted clock, in that order. Logger, category rules and timer factory are shared by
 * the whole process, so init() and cleanup() reset them around each test.
 */
#include <wyndesktopapp/wynlogger.h>
#include <wyndesktopapp/wynloggerviewer.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QFile>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <memory>

// One category for each name prefix with a rule or colour of its own, and "pdf.viewer", which
// matches none and shows the plain behaviour.
Q_LOGGING_CATEGORY(lcStatView, "stat.viewer")
Q_LOGGING_CATEGORY(lcAppView, "app.viewer")
Q_LOGGING_CATEGORY(lcCoreView, "core.viewer")
Q_LOGGING_CATEGORY(lcUiView, "ui.viewer")
Q_LOGGING_CATEGORY(lcQtView, "qt.viewer")
Q_LOGGING_CATEGORY(lcOtherView, "pdf.viewer")

namespace {

// Fixes the time of a message, so cells and exported text can be compared with "03:04:05.678".
QDateTime fixedClock()
{
    return QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5, 678));
}

bool allOn(const QLoggingCategory& c)
{
    return c.isDebugEnabled() && c.isInfoEnabled() && c.isWarningEnabled() && c.isCriticalEnabled();
}

// Not the opposite of allOn(): a category with only some types enabled fails both checks.
bool allOff(const QLoggingCategory& c)
{
    return !c.isDebugEnabled() && !c.isInfoEnabled() && !c.isWarningEnabled() && !c.isCriticalEnabled();
}

const QLoggingCategory& category(const QString& name)
{
    // Each category object is made when its function is first called, so filling this map also
    // registers them all with Qt. initTestCase() relies on that.
    static const QMap<QString, const QLoggingCategory*> all{
        {"stat.viewer", &lcStatView()}, {"app.viewer", &lcAppView()}, {"core.viewer", &lcCoreView()},
        {"ui.viewer", &lcUiView()},     {"qt.viewer", &lcQtView()},   {"pdf.viewer", &lcOtherView()},
        {"wyn.ui", &lcUi()},            {"default", QLoggingCategory::defaultCategory()}};
    // The name must be one of the keys above, since the pointer is used without a check.
    return *all.value(name);
}

// The row of a category in the categories table (names as shown).
int rowOf(const QAbstractItemModel* model, const QString& shown)
{
    // Column 1 holds the name. A result of -1 means no such row, and some tests ask for just that.
    for (int row = 0; row < model->rowCount(); ++row)
        if (model->index(row, 1).data().toString() == shown)
            return row;
    return -1;
}

// A clock the test moves by hand, and the flush timers that run on it.
class ScriptedClock {
public:
    // Adds itself to the clock when made and removes itself when destroyed, so the clock must
    // outlive its timers. The clock keeps plain pointers and does not own them.
    class Timer : public WynLoggerTable::FlushTimer {
    public:
        explicit Timer(ScriptedClock* clock)
            : m_clock(clock)
        {
            m_clock->m_timers << this;
        }
        ~Timer() override { m_clock->m_timers.removeOne(this); }
        void start(int msec) override
        {
            ++m_clock->starts;
            // Overwrites any earlier due time, so starting a running timer postpones it instead of
            // adding a second timeout.
            m_due = m_clock->m_now + msec;
        }
        // A value of -1 means the timer is not running, and advance() passes over it.
        qint64 m_due = -1;

    private:
        ScriptedClock* m_clock;
    };

    void advance(int msec)
    {
        m_now += msec;
        for (Timer* t : m_timers) {
            // The due moment itself counts: a timer started with 400 stays quiet after 399 and
            // fires after one more.
            if (t->m_due >= 0 && t->m_due <= m_now) {
                // Stopped before the callback, so that a start() made inside onTimeout() is kept
                // and not wiped out afterwards.
                t->m_due = -1;
                t->onTimeout();
            }
        }
    }

    int starts = 0;

private:
    qint64 m_now = 0;
    QList<Timer*> m_timers;
};

// Both widgets hold their table as a child, so the tests reach the model through the view without
// access to the widget's inner parts.
QTableView* viewOf(QWidget* w)
{
    return w->findChild<QTableView*>();
}

} // namespace

class TestWynLoggerViewer : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void categoriesListedWithOnlyStatOn();
    void categoryColours_data();
    void categoryColours();
    void tickingSwitchesAllFour();
    void enableAllSparesQtAndFramework();
    void laterCategoriesJoinOnce();
    void closingRestoresTheRules();

    void tableSteersTheLoggerForItsLifetime();
    void burstArrivesAsOneInsertion();
    void everyArrivalPostponesTheFlush();
    void realTimerFlushes();
    void messageCells_data();
    void messageCells();
    void textExport();

private:
    // Delivers what the logger queued for the table.
    void deliver() { QCoreApplication::processEvents(); }

    QTemporaryDir m_home;
    std::unique_ptr<ScriptedClock> m_clock;
};

void TestWynLoggerViewer::initTestCase()
{
    QVERIFY(m_home.isValid());
    // Done before any test turns on file writing, so that files placed under the home directory
    // land in the temporary one.
    qputenv("HOME", m_home.path().toLocal8Bit());
    QCoreApplication::setApplicationName(QStringLiteral("ViewerTest"));
    // Every category of the test exists before any table does.
    for (const char* name : {"stat.viewer", "app.viewer", "core.viewer", "ui.viewer", "qt.viewer", "pdf.viewer"})
        QVERIFY(category(QString::fromLatin1(name)).categoryName());
}

void TestWynLoggerViewer::init()
{
    // QtTest installs its own handler for each run; the logger must see the messages.
    qInstallMessageHandler(WynLogger::messageHandler);
    // Empty rules remove what an earlier test has set, which gives each test the default state of
    // the categories.
    QLoggingCategory::setFilterRules(QString());
    WynLogger::instance().setWriteToFile(false);
    m_clock.reset(new ScriptedClock);
    ScriptedClock* clock = m_clock.get();
    // The factory holds a plain pointer to this test's clock. cleanup() removes the factory, and
    // the next init() puts a new clock in place before it installs another one.
    WynLoggerTable::setFlushTimerFactory([clock] { return std::make_unique<ScriptedClock::Timer>(clock); });
}

void TestWynLoggerViewer::cleanup()
{
    // The resets are done here and not at the end of each test, because a failed check returns
    // early and would leave the shared logger changed for the tests after it. A null factory
    // brings back the real timer.
    WynLoggerTable::setFlushTimerFactory(nullptr);
    WynLogger::setClock(nullptr);
    WynLogger& logger = WynLogger::instance();
    logger.setWriteToFile(false);
    logger.setSuppressedTypes(0);
    logger.setFunctionColumnEnabled(true);
    logger.closeLogFile();
    QLoggingCategory::setFilterRules(QString());
}

void TestWynLoggerViewer::categoriesListedWithOnlyStatOn()
{
    // Creating the widget is already enough to change the categories: those starting with "stat."
    // go on and the others off, without any click.
    WynLoggerSetupWidget setup;
    const QAbstractItemModel* model = viewOf(&setup)->model();
    QCOMPARE(model->columnCount(), 2);
    QCOMPARE(model->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Category"));

    const int stat = rowOf(model, QStringLiteral("stat.viewer"));
    const int app = rowOf(model, QStringLiteral("app.viewer"));
    QVERIFY(stat >= 0 && app >= 0);
    QCOMPARE(model->index(stat, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
    QCOMPARE(model->index(app, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    QVERIFY(allOn(lcStatView()));
    QVERIFY(allOff(lcAppView()));
    QVERIFY(allOff(lcUi()));

    // "default" shows as "<empty>"; rows sort by name.
    QVERIFY(rowOf(model, QStringLiteral("<empty>")) >= 0);
    QVERIFY(rowOf(model, QStringLiteral("default")) < 0);
    // Compares each name with the one above it, as shown on screen, so "<empty>" is sorted by that
    // text and not by "default".
    for (int row = 1; row < model->rowCount(); ++row)
        QVERIFY(model->index(row - 1, 1).data().toString() <= model->index(row, 1).data().toString());
    // The tick belongs to column 0 alone; the name column is enabled but can be neither ticked nor
    // selected.
    QCOMPARE(model->flags(model->index(app, 0)), Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
    QCOMPARE(model->flags(model->index(app, 1)), Qt::ItemIsEnabled);
}

// The colour follows the start of the name, not any part of it: "wyn.ui" is dark gray although it
// contains "ui", while "ui.viewer" is dark green.
void TestWynLoggerViewer::categoryColours_data()
{
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QColor>("colour");
    QTest::newRow("default") << "<empty>" << QColor(Qt::gray);
    QTest::newRow("qt.") << "qt.viewer" << QColor(Qt::gray);
    QTest::newRow("wyn.") << "wyn.ui" << QColor(Qt::darkGray);
    QTest::newRow("app.") << "app.viewer" << QColor(Qt::darkCyan);
    QTest::newRow("core.") << "core.viewer" << QColor(Qt::blue);
    QTest::newRow("stat.") << "stat.viewer" << QColor(Qt::darkMagenta);
    QTest::newRow("ui.") << "ui.viewer" << QColor(Qt::darkGreen);
    QTest::newRow("other") << "pdf.viewer" << QColor(Qt::black);
}

void TestWynLoggerViewer::categoryColours()
{
    QFETCH(QString, shown);
    QFETCH(QColor, colour);
    WynLoggerSetupWidget setup;
    const QAbstractItemModel* model = viewOf(&setup)->model();
    const int row = rowOf(model, shown);
    QVERIFY(row >= 0);
    for (int column : {0, 1})
        QCOMPARE(model->index(row, column).data(Qt::ForegroundRole).value<QColor>(), colour);
}

void TestWynLoggerViewer::tickingSwitchesAllFour()
{
    WynLoggerSetupWidget setup;
    QAbstractItemModel* model = viewOf(&setup)->model();
    const QModelIndex app = model->index(rowOf(model, QStringLiteral("app.viewer")), 0);
    // Counts change signals, which shows whether setData() really changed something or only
    // reported success.
    QSignalSpy changes(model, &QAbstractItemModel::dataChanged);

    QVERIFY(model->setData(app, Qt::Checked, Qt::CheckStateRole));
    QVERIFY(allOn(lcAppView()));
    QCOMPARE(changes.count(), 1);
    QCOMPARE(app.data(Qt::CheckStateRole).toInt(), int(Qt::Checked));

    // The state it already has: success, nothing changes.
    QVERIFY(model->setData(app, Qt::Checked, Qt::CheckStateRole));
    QCOMPARE(changes.count(), 1);

    QVERIFY(model->setData(app, Qt::Unchecked, Qt::CheckStateRole));
    QVERIFY(allOff(lcAppView()));
    QCOMPARE(changes.count(), 2);

    // A partly enabled category counts as unticked; ticking it completes it.
    const_cast<QLoggingCategory&>(lcAppView()).setEnabled(QtWarningMsg, true);
    // Only warnings are on now. Were this shown as ticked, the next call would count as no change
    // and the other three types would stay off.
    QCOMPARE(app.data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    QVERIFY(model->setData(app, Qt::Checked, Qt::CheckStateRole));
    QVERIFY(allOn(lcAppView()));

    // Only the check box of column 0 takes data.
    QVERIFY(!model->setData(app.siblingAtColumn(1), Qt::Checked, Qt::CheckStateRole));
    // Both refused calls, the wrong column and the wrong role, must also leave the category itself
    // untouched.
    QVERIFY(!model->setData(app, Qt::Unchecked, Qt::DisplayRole));
    QVERIFY(allOn(lcAppView()));
}

void TestWynLoggerViewer::enableAllSparesQtAndFramework()
{
    WynLoggerSetupWidget setup;
    setup.enableAll();
    QVERIFY(allOn(lcAppView()));
    QVERIFY(allOn(lcOtherView()));
    // The default category takes part in enableAll(); only names starting with "qt." or "wyn." are
    // held back.
    QVERIFY(allOn(*QLoggingCategory::defaultCategory()));
    QVERIFY(allOff(lcQtView()));
    QVERIFY(allOff(lcUi()));

    // There are no exceptions for "stat." here: it was on from the start and has to go off as
    // well.
    setup.disableAll();
    QVERIFY(allOff(lcAppView()));
    QVERIFY(allOff(lcStatView()));
    QVERIFY(allOff(*QLoggingCategory::defaultCategory()));
}

void TestWynLoggerViewer::laterCategoriesJoinOnce()
{
    WynLoggerSetupWidget setup;
    const QAbstractItemModel* model = viewOf(&setup)->model();
    // Only the difference is checked later, since the number of categories in the process depends
    // on Qt and on what ran before.
    const int before = model->rowCount();

    // Made in another thread while the table exists; kept for the rest of the run.
    static QLoggingCategory* lateApp = nullptr;
    // Static, so the lambda can write both pointers without capturing them and the categories
    // outlive the widget and the thread.
    static QLoggingCategory* lateStat = nullptr;
    std::unique_ptr<QThread> maker(QThread::create([] {
        lateApp = new QLoggingCategory("app.viewer.late");
        lateStat = new QLoggingCategory("stat.viewer.late");
    }));
    maker->start();
    QVERIFY(maker->wait(5000));
    // The choice applies as soon as a category is made, in the thread that makes it. Its row comes
    // later, so the row count below is awaited with the event loop running.
    QVERIFY(allOff(*lateApp));
    QVERIFY(allOn(*lateStat));
    QTRY_COMPARE(model->rowCount(), before + 2);
    QVERIFY(rowOf(model, QStringLiteral("app.viewer.late")) >= 0);

    // A rule change runs the filter over every category again: no second row, the choice stays.
    QAbstractItemModel* editable = viewOf(&setup)->model();
    QVERIFY(editable->setData(editable->index(rowOf(model, QStringLiteral("app.viewer")), 0), Qt::Checked,
                              Qt::CheckStateRole));
    // The rule would turn off debug messages of "app.viewer", but while the widget exists its tick
    // wins over the rules.
    QLoggingCategory::setFilterRules(QStringLiteral("app.viewer.debug=false"));
    // Gives any queued additions the chance to arrive; a second row for a known category would
    // show up only after this.
    QCoreApplication::processEvents();
    QCOMPARE(model->rowCount(), before + 2);
    QVERIFY(allOn(lcAppView()));
}

void TestWynLoggerViewer::closingRestoresTheRules()
{
    // The rules switch off one type in each of two categories, a mixed state that neither
    // enableAll() nor the widget's start would produce, so its return can be recognized.
    QLoggingCategory::setFilterRules(QStringLiteral("app.viewer.debug=false\nstat.viewer.info=false"));
    QVERIFY(!lcAppView().isDebugEnabled() && lcAppView().isInfoEnabled());
    {
        WynLoggerSetupWidget setup;
        setup.enableAll();
        QVERIFY(lcAppView().isDebugEnabled());
    }
    // The block above has ended and the widget is gone. What comes back is the effect of the
    // rules, not the state of all types on that enableAll() had left.
    QVERIFY(!lcAppView().isDebugEnabled());
    QVERIFY(lcAppView().isInfoEnabled());
    QVERIFY(lcStatView().isDebugEnabled());
    QVERIFY(!lcStatView().isInfoEnabled());
    // No rule names this category, so it returns to its default with all four types on.
    QVERIFY(allOn(lcOtherView()));
}

void TestWynLoggerViewer::tableSteersTheLoggerForItsLifetime()
{
    WynLogger& logger = WynLogger::instance();
    // These three settings are the opposite of what the table needs, so both its changes and its
    // restoring can be seen.
    logger.setWriteToFile(true);
    logger.setSuppressedTypes(WynLogger::DebugBit);
    logger.setFunctionColumnEnabled(false);
    // Logged before the table exists, so the file has a line in it and a name that can be asked
    // for next.
    qCInfo(lcOtherView) << "before the table";
    const QString file = logger.logFileName();
    QVERIFY(!file.isEmpty());
    // Opens the file anew on each call, so later lines are seen. A file that cannot be opened
    // reads as empty text.
    auto fileText = [&file] {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    };

    auto table = std::make_unique<WynLoggerTable>();
    QCOMPARE(logger.suppressedTypes(), 0);
    QVERIFY(logger.functionColumnEnabled());
    QVERIFY(!logger.writeToFile());
    // Debug messages were suppressed above, so this one reaches the table only because the table
    // lifted that.
    qCDebug(lcOtherView) << "debug while the table is open";
    deliver();
    m_clock->advance(400);
    const QAbstractItemModel* model = viewOf(table.get())->model();
    // Other messages may arrive as well, so the test counts from the last row and does not expect
    // an exact number.
    QVERIFY(model->rowCount() >= 1);
    const int last = model->rowCount() - 1;
    QCOMPARE(model->index(last, 5).data().toString(), QStringLiteral("debug while the table is open"));
    QCOMPARE(model->index(last, 1).data().toString(), QStringLiteral("D"));
    QVERIFY(!model->index(last, 4).data().toString().isEmpty()); // the function column is on
    QVERIFY(!fileText().contains(QLatin1String("while the table is open")));

    // Only Time and Message at first.
    QTableView* view = viewOf(table.get());
    QVERIFY(!table->detailsVisible());
    for (int column = 0; column < 6; ++column)
        QCOMPARE(view->isColumnHidden(column), column >= 1 && column <= 4);
    table->setDetailsVisible(true);
    for (int column = 0; column < 6; ++column)
        QVERIFY(!view->isColumnHidden(column));
    table->clear();
    QCOMPARE(model->rowCount(), 0);

    // Destroying the table has to give back all three settings as they were before it was made.
    table.reset();
    QCOMPARE(logger.suppressedTypes(), int(WynLogger::DebugBit));
    QVERIFY(!logger.functionColumnEnabled());
    QVERIFY(logger.writeToFile());
    qCInfo(lcOtherView) << "after the table";
    qCDebug(lcOtherView) << "debug after the table";
    const QString text = fileText();
    QVERIFY(text.contains(QLatin1String("before the table")));
    QVERIFY(text.contains(QLatin1String("after the table")));
    // Covers two lines at once: the debug message shown in the table, when file writing was off,
    // and the one after it, when debug was suppressed again.
    QVERIFY(!text.contains(QLatin1String("debug")));
}

void TestWynLoggerViewer::burstArrivesAsOneInsertion()
{
    WynLoggerTable table;
    const QAbstractItemModel* model = viewOf(&table)->model();
    QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);
    for (int i = 0; i < 1000; ++i)
        qCDebug(lcOtherView) << "burst" << i;
    deliver();
    // The flush comes 400 ms after the last arrival, so 399 must not insert anything and the next
    // millisecond must insert everything in one go.
    m_clock->advance(399);
    QCOMPARE(inserted.count(), 0);
    m_clock->advance(1);
    QCOMPARE(inserted.count(), 1);
    // The signal carries the parent, the first row and the last row, in that order, so arguments 1
    // and 2 give the inserted range.
    const int first = inserted.at(0).at(1).toInt();
    const int lastRow = inserted.at(0).at(2).toInt();
    QCOMPARE(first, 0);
    // A thousand messages fill rows 0 to 999; a stray message from elsewhere may make the range
    // longer.
    QVERIFY(lastRow >= 999);
    QCOMPARE(model->rowCount(), lastRow + 1);
    QCOMPARE(model->index(lastRow, 5).data().toString(), QStringLiteral("burst 999"));

    // Nothing pending: a later timeout inserts nothing.
    m_clock->advance(1000);
    QCOMPARE(inserted.count(), 1);
}

void TestWynLoggerViewer::everyArrivalPostponesTheFlush()
{
    WynLoggerTable table;
    const QAbstractItemModel* model = viewOf(&table)->model();
    QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);
    qCInfo(lcOtherView) << "first";
    // Delivered at 0 ms, so the flush is due at 400. The second message, delivered at 300, moves
    // it to 700. At 600 nothing may be shown yet, and at 700 both rows arrive together.
    deliver();
    m_clock->advance(300);
    qCInfo(lcOtherView) << "second";
    deliver();
    m_clock->advance(300); // 400 ms after the first, 300 after the second
    QCOMPARE(inserted.count(), 0);
    m_clock->advance(100);
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(model->index(model->rowCount() - 1, 5).data().toString(), QStringLiteral("second"));
    QCOMPARE(model->index(model->rowCount() - 2, 5).data().toString(), QStringLiteral("first"));
}

void TestWynLoggerViewer::realTimerFlushes()
{
    // Replaces the scripted timer from init() with the real one, so nothing here calls advance();
    // the row must come from the running event loop.
    WynLoggerTable::setFlushTimerFactory(nullptr);
    WynLoggerTable table;
    const QAbstractItemModel* model = viewOf(&table)->model();
    qCWarning(lcOtherView) << "through the event loop";
    QTRY_VERIFY(model->rowCount() >= 1);
    QCOMPARE(model->index(model->rowCount() - 1, 5).data().toString(), QStringLiteral("through the event loop"));
}

void TestWynLoggerViewer::messageCells_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QByteArray>("category");
    QTest::addColumn<QString>("letter");
    QTest::addColumn<QColor>("colour"); // of the message; invalid: none

    // The types are single bits, from 1 for debug to 16 for fatal. The 32 further down belongs to
    // none of them and gets neither letter nor colour.
    QTest::newRow("debug") << 1 << QByteArray("pdf.viewer") << "D" << QColor(0x22, 0x22, 0x22);
    QTest::newRow("info") << 2 << QByteArray("pdf.viewer") << "I" << QColor(Qt::gray);
    QTest::newRow("warning") << 4 << QByteArray("pdf.viewer") << "W" << QColor(Qt::magenta);
    QTest::newRow("critical") << 8 << QByteArray("pdf.viewer") << "!" << QColor(Qt::red);
    QTest::newRow("fatal") << 16 << QByteArray("pdf.viewer") << "x" << QColor(Qt::red);
    QTest::newRow("unknown type") << 32 << QByteArray("pdf.viewer") << "" << QColor();
    // The name decides the colour before the type does, but the letter still follows the type: a
    // critical message shows "!" in blue instead of red.
    QTest::newRow("stat. whatever the type") << 8 << QByteArray("stat.viewer") << "!" << QColor(0x1f, 0x94, 0xff);
}

void TestWynLoggerViewer::messageCells()
{
    QFETCH(int, type);
    QFETCH(QByteArray, category);
    QFETCH(QString, letter);
    QFETCH(QColor, colour);
    WynLogger::setClock(&fixedClock);
    WynLoggerTable table;
    const QAbstractItemModel* model = viewOf(&table)->model();
    QMessageLogContext context("file.cpp", 1, "void Viewer::run(int)", category.constData());
    // Handed straight to the logger, which allows the fatal and unknown types; a real qFatal()
    // would end the test program.
    WynLogger::instance().handleMessage(type, QStringLiteral("text"), context);
    deliver();
    m_clock->advance(400);
    QCOMPARE(model->rowCount(), 1);

    // One expected text per column. The return type and the arguments are cut from the function,
    // so "void Viewer::run(int)" is shown as "Viewer::run()".
    const QStringList shown{"03:04:05.678", letter, QString::number(WynLogger::currentThreadId()),
                            QString::fromLatin1(category), "Viewer::run()", "text"};
    for (int column = 0; column < 6; ++column) {
        const QModelIndex index = model->index(0, column);
        QCOMPARE(index.data().toString(), shown.at(column));
        const int alignment = index.data(Qt::TextAlignmentRole).toInt();
        // Time, type letter and thread are centred; the wider columns from 3 on are left-aligned
        // and also repeat their text as a tool tip, which the first three do not have.
        QCOMPARE(alignment, column <= 2 ? int(Qt::AlignCenter) : int(Qt::AlignLeft | Qt::AlignVCenter));
        QCOMPARE(index.data(Qt::ToolTipRole).toString(), column >= 3 ? shown.at(column) : QString());
        if (column < 5)
            QCOMPARE(index.data(Qt::ForegroundRole).value<QColor>(), QColor(Qt::gray));
    }
    const QVariant messageColour = model->index(0, 5).data(Qt::ForegroundRole);
    // For the unknown type the model must give no colour at all, so validity is compared before
    // the colour itself.
    QCOMPARE(messageColour.isValid(), colour.isValid());
    if (colour.isValid())
        QCOMPARE(messageColour.value<QColor>(), colour);
}

void TestWynLoggerViewer::textExport()
{
    WynLogger::setClock(&fixedClock);
    WynLoggerTable table;
    const QString thread = QString::number(WynLogger::currentThreadId());
    QMessageLogContext withFunction("file.cpp", 1, "void Viewer::run(int)", "pdf.viewer");
    // Has no function and the default category, and the export leaves both columns blank but keeps
    // their width.
    QMessageLogContext plain("file.cpp", 2, nullptr, "default");
    WynLogger& logger = WynLogger::instance();
    logger.handleMessage(WynLogger::WarningBit, QStringLiteral("careful"), withFunction);
    logger.setDepth(1);
    logger.handleMessage(WynLogger::InfoBit, QStringLiteral("nested"), plain);
    // The depth belongs to the shared logger and is not reset in cleanup(), so it has to return to
    // 0 here.
    logger.setDepth(0);
    deliver();
    m_clock->advance(400);
    // Category names are padded to 20 characters, so "pdf.viewer" is followed by ten spaces. A
    // depth of 1 indents the message text by two spaces and leaves the columns before it in place.
    const QString expected = QStringLiteral("03:04:05.678 W %1: pdf.viewer          : Viewer::run()"
                                            "                           : careful\n"
                                            "03:04:05.678 I %1:                     : "
                                            "                                        :   nested\n")
                                 .arg(thread);
    QCOMPARE(table.toText(), expected);
}

// Creates a full application object, which the widgets, the queued delivery and the real timer all
// need.
QTEST_MAIN(TestWynLoggerViewer)
#include "tst_wynloggerviewer.moc"
