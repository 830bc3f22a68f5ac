/*
 * Feeds messages to the logger through Qt's logging macros, handleMessage(), writeLine() and trace
 * scopes, then compares what comes out in the log file, in the messageReceived records and in the
 * coloured copy on standard error. The logger is a single shared object, so init() resets its
 * state before each test and cleanup() detaches the recorder afterwards. A clock that stands still
 * makes lines and file names predictable, and a new application name per test gives each its own
 * log folder. main() moves HOME to a temporary directory before anything is logged, so these
 * folders vanish with it.
 */
#include <wyndesktopapp/wynlogger.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QThread>
#include <QtTest>

#include <functional>
#include <memory>

#include <unistd.h>

Q_LOGGING_CATEGORY(lcTest, "test.logger")

namespace {

// Gives "03:04:05.678" in the lines and "log_2026-01-02_03_04_05" in the file names. As time never
// moves on, several files opened in one test compete for the same name.
QDateTime fixedClock()
{
    return QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5, 678));
}

// The column for the calling thread, padded on the left to five places: 42 becomes "   42", while
// a longer id stays whole.
QString threadColumn()
{
    return QString::number(WynLogger::currentThreadId()).rightJustified(5, QLatin1Char(' '));
}

// Inner empty lines are kept, as sessionHeader() compares them. A file that can't be opened gives
// an empty list.
QStringList readLines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QString text = QString::fromUtf8(file.readAll());
    // Drops the last line end, as splitting "a\nb\n" would otherwise add an empty third line.
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    return text.split(QLatin1Char('\n'));
}

// Creates a small file with a chosen modification time, for the tests of pruning by age. A failed
// QVERIFY leaves just this helper: the test is marked as failed but runs on.
void touch(const QString& path, const QDateTime& modified)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("x");
    QVERIFY(file.setFileTime(modified, QFileDevice::FileModificationTime));
}

// Sends this process's standard error to a file while it lives.
class StderrToFile {
public:
    StderrToFile()
    {
        // The temporary file gets its descriptor when opened, and dup2() needs that descriptor.
        m_file.open();
        // Keeps a second descriptor for the real standard error, the only way back to it.
        // Redirecting the descriptor catches output of all threads, whichever way it is written.
        m_saved = ::dup(STDERR_FILENO);
        ::dup2(m_file.handle(), STDERR_FILENO);
    }
    // Gives standard error back also when a failed check leaves the test before take().
    ~StderrToFile() { restore(); }
    // Ends the capture, so later output is not part of the result. The file is read through a
    // second object, which starts at the beginning, whereas m_file shares its position with the
    // redirected descriptor.
    QByteArray take()
    {
        restore();
        QFile file(m_file.fileName());
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }

private:
    void restore()
    {
        // After the first call m_saved is -1, so the destructor does nothing when take() has
        // already restored the descriptor.
        if (m_saved < 0)
            return;
        ::dup2(m_saved, STDERR_FILENO);
        ::close(m_saved);
        m_saved = -1;
    }
    QTemporaryFile m_file;
    int m_saved = -1;
};

} // namespace

// Real g++ signatures, taken where they arise.
namespace Probe {
struct Notifications {
    struct Private {
        static QString createNotification(const QString&, int)
        {
            // The lambda is called on the spot, since Q_FUNC_INFO names the function in whose body
            // it stands, here the lambda itself.
            return [] { return QString::fromLatin1(Q_FUNC_INFO); }();
        }
        static QString nested(int)
        {
            // The signature holds two lambda levels; the expected name shows one.
            return [] { return [] { return QString::fromLatin1(Q_FUNC_INFO); }(); }();
        }
    };
};
// Each member yields a signature of a different shape. Those that can't return it as text leave it
// in last, to be read before the next call overwrites it.
struct Widget {
    Widget(int) : ctor(QString::fromLatin1(Q_FUNC_INFO)) {}
    QString ctor;
    void beginLogSession(const QString&) { last = QString::fromLatin1(Q_FUNC_INFO); }
    static QMap<QString, int> statics() { return {{QString::fromLatin1(Q_FUNC_INFO), 0}}; }
    virtual const char* constVirtual() const { return Q_FUNC_INFO; }
    virtual ~Widget() = default;
    bool operator<(const Widget&) const
    {
        last = QString::fromLatin1(Q_FUNC_INFO);
        return false;
    }
    QString operator()(int) const { return QString::fromLatin1(Q_FUNC_INFO); }
    operator QString() const { return QString::fromLatin1(Q_FUNC_INFO); }
    template <class T> QString templated(T) const { return QString::fromLatin1(Q_FUNC_INFO); }
    // The return type has parentheses of its own, so the first "(" in the signature is not the
    // start of the parameter list.
    std::function<void(int)> callback() { last = QString::fromLatin1(Q_FUNC_INFO); return {}; }
    // Mutable because the const operator< writes it.
    mutable QString last;
};
// For a class template g++ writes the parameter name and adds the actual type at the end, so the
// expected name has Holder<T> and not Holder<int>.
template <class T> struct Holder {
    QString set(T) { return QString::fromLatin1(Q_FUNC_INFO); }
};
} // namespace Probe

namespace {

QString anonymousFunction()
{
    return QString::fromLatin1(Q_FUNC_INFO);
}

} // namespace

// The logger: exact lines, files, rotation, pruning, threads and trace scopes.
class TestWynLogger : public QObject {
    Q_OBJECT

private slots:
    // QtTest calls init() and cleanup() around each test function and around each data row, so
    // each row of a table starts with an empty folder and no records.
    void init();
    void cleanup();
    void lineFormat_data();
    void lineFormat();
    void debuggerCopyIsColoured_data();
    void debuggerCopyIsColoured();
    void prettyFunctionName_data();
    void prettyFunctionName();
    void functionColumnFromQtMacros();
    void suppressionMask();
    void fileNamesTakeACounter();
    void rotationPastLimit();
    void pruningKeepsOtherFiles();
    void sessionHeader();
    void sessionHeaderOffStillPrunes();
    void threadsLoseAndInterleaveNothing();
    void fileNameReceiverMayLog();
    void traceScopes();
    void traceScopeAtDebugWhenDisabled();
    void categories();

private:
    QString logFile() const { return WynLogger::instance().logFileName(); }
    QString folder() const { return WynLogger::logFolder(); }
    // Returns a copy made under the lock, because the recorder appends in whichever thread logs.
    QList<WynLogger::MsgInfo> records() const
    {
        QMutexLocker lock(&m_mutex);
        return m_records;
    }

    int m_run = 0;
    QMetaObject::Connection m_recorder;
    mutable QMutex m_mutex;
    QList<WynLogger::MsgInfo> m_records;
};

void TestWynLogger::init()
{
    // QtTest installs its own handler for each run; ours must see the messages.
    qInstallMessageHandler(WynLogger::messageHandler);
    // A fresh log folder per test.
    QCoreApplication::setApplicationName(QStringLiteral("LoggerTest%1").arg(++m_run));
    WynLogger& logger = WynLogger::instance();
    // Closes the file of the previous run, so the next message opens one in the folder of the new
    // application name.
    logger.closeLogFile();
    logger.setWriteToFile(true);
    logger.setSuppressedTypes(0);
    logger.setDepth(0);
    logger.setFunctionColumnEnabled(true);
    WynLogger::setClock(&fixedClock);
    m_records.clear();
    logger.setEmitMessages(true);
    // The direct connection runs the recorder in the logging thread before the log call returns,
    // so records can be checked at once. A queued one would deliver a worker's messages only when
    // this thread runs its event loop.
    m_recorder = connect(&logger, &WynLogger::messageReceived, this, [this](const WynLogger::MsgInfo& info) {
        QMutexLocker lock(&m_mutex);
        m_records << info;
    }, Qt::DirectConnection);
}

void TestWynLogger::cleanup()
{
    // Without this the next init() would add a second recorder, and each message would be recorded
    // twice.
    disconnect(m_recorder);
    WynLogger& logger = WynLogger::instance();
    logger.setEmitMessages(false);
    logger.setDepth(0);
    logger.closeLogFile();
    WynLogger::setClock(nullptr);
    // Some tests set filter rules, which are global to the process; an empty string removes them.
    QLoggingCategory::setFilterRules(QString());
}

void TestWynLogger::lineFormat_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QByteArray>("category");
    QTest::addColumn<QByteArray>("function");
    QTest::addColumn<int>("depth");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("lines"); // "TTTTT" stands for the thread column
    QTest::addColumn<QString>("recordCategory");
    QTest::addColumn<QString>("recordFunction");

    const QByteArray setValue = "void WynSettings::setValue(const QString&, const QVariant&)";
    // Types are bits here, 1 for debug up to 16 for fatal, and not QtMsgType values. The category
    // fills 20 places and the function 40: "WynSettings::setValue()" has 23 characters and gets 17
    // spaces.
    QTest::newRow("debug") << 1 << QByteArray("wyn.settings") << setValue << 0 << "hello"
                           << QStringList{"03:04:05.678: (D) TTTTT: wyn.settings        : "
                                          "WynSettings::setValue()                 : hello"}
                           << "wyn.settings" << "WynSettings::setValue()";
    // Qt's "default" category counts as none: blank in the column and empty in the record.
    QTest::newRow("info, default category is blank")
        << 2 << QByteArray("default") << setValue << 0 << "plain"
        << QStringList{"03:04:05.678: (I) TTTTT:                     : WynSettings::setValue()                 : plain"}
        << "" << "WynSettings::setValue()";
    // The 24 characters are cut to 20 in the file only; the record keeps the full name.
    QTest::newRow("warning, long category cut to 20")
        << 4 << QByteArray("pdf.doc.annotsproxymodel") << setValue << 0 << "w"
        << QStringList{"03:04:05.678: (W) TTTTT: pdf.doc.annotsproxym: WynSettings::setValue()                 : w"}
        << "pdf.doc.annotsproxymodel" << "WynSettings::setValue()";
    // Without a function the whole column is left out, rather than filled with spaces.
    QTest::newRow("critical, no function column")
        << 8 << QByteArray("sx") << QByteArray() << 0 << "bad"
        << QStringList{"03:04:05.678: (!) TTTTT: sx                  : bad"} << "sx" << "";
    // Two lines in the file but one record. Calling handleMessage() directly does not end the
    // process, as qFatal() would.
    QTest::newRow("fatal adds the termination line")
        << 16 << QByteArray("pdf.app") << QByteArray() << 0 << "boom"
        << QStringList{"03:04:05.678: (x) TTTTT: pdf.app             : boom", "Application terminated."}
        << "pdf.app" << "";
    // A type with no marker also loses the space after the time, so the thread column follows the
    // colon directly.
    QTest::newRow("unknown type has no marker")
        << 32 << QByteArray("pdf.app") << QByteArray() << 0 << "odd"
        << QStringList{"03:04:05.678:TTTTT: pdf.app             : odd"} << "pdf.app" << "";
    // Two spaces per level: depth 2 puts four in front of the text, after the one that follows the
    // colon.
    QTest::newRow("trace depth indents the message")
        << 2 << QByteArray("pdf.doc") << QByteArray() << 2 << "inner"
        << QStringList{"03:04:05.678: (I) TTTTT: pdf.doc             :     inner"} << "pdf.doc" << "";
    // "DocWrapperPrivateImplementation" and "::" take 33 places, which leaves seven for "applyEv".
    // The record again has the full name.
    QTest::newRow("long function cut to 40")
        << 2 << QByteArray("pdf.doc")
        << QByteArray("void DocWrapperPrivateImplementation::applyEverythingAtOnce(int)") << 0 << "x"
        << QStringList{"03:04:05.678: (I) TTTTT: pdf.doc             : DocWrapperPrivateImplementation::applyEv: x"}
        << "pdf.doc" << "DocWrapperPrivateImplementation::applyEverythingAtOnce()";
    QTest::newRow("no category")
        << 2 << QByteArray() << QByteArray() << 0 << "x"
        << QStringList{"03:04:05.678: (I) TTTTT:                     : x"} << "" << "";
}

void TestWynLogger::lineFormat()
{
    QFETCH(int, type);
    QFETCH(QByteArray, category);
    QFETCH(QByteArray, function);
    QFETCH(int, depth);
    QFETCH(QString, text);
    QFETCH(QStringList, lines);
    QFETCH(QString, recordCategory);
    QFETCH(QString, recordFunction);

    WynLogger& logger = WynLogger::instance();
    logger.setDepth(depth);
    // Null byte arrays become null pointers, so the rows without category or function test a
    // context that lacks them, not one with empty strings.
    const QMessageLogContext context(nullptr, 0, function.isNull() ? nullptr : function.constData(),
                                     category.isNull() ? nullptr : category.constData());
    logger.handleMessage(type, text, context);
    logger.setDepth(0);

    // The thread id is known only at run time, so the placeholder is filled in here.
    for (QString& line : lines)
        line.replace(QLatin1String("TTTTT"), threadColumn());
    // Comparing the whole file also shows that nothing else was written.
    QCOMPARE(readLines(logFile()), lines);

    const QList<WynLogger::MsgInfo> got = records();
    QCOMPARE(got.size(), 1);
    QCOMPARE(got[0].time, fixedClock());
    QCOMPARE(got[0].type, type);
    QCOMPARE(got[0].threadId, WynLogger::currentThreadId());
    QCOMPARE(got[0].category, recordCategory);
    QCOMPARE(got[0].function, recordFunction);
    // The record's message already contains the indentation, so a receiver needn't know the depth.
    QCOMPARE(got[0].message, QString(depth * 2, QLatin1Char(' ')) + text);
}

void TestWynLogger::debuggerCopyIsColoured_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QByteArray>("color");
    // These are terminal codes for the message part: 0 resets, 37 is white, 35 magenta, 31 red.
    // The columns before the message are white for each type.
    QTest::newRow("debug") << 1 << QByteArray("\x1b[0m");
    QTest::newRow("info") << 2 << QByteArray("\x1b[37m");
    QTest::newRow("warning") << 4 << QByteArray("\x1b[35m");
    QTest::newRow("critical") << 8 << QByteArray("\x1b[31m");
    QTest::newRow("fatal") << 16 << QByteArray("\x1b[31m");
    // An unknown type adds no code, so the message goes on in the white of the columns.
    QTest::newRow("other") << 64 << QByteArray();
}

void TestWynLogger::debuggerCopyIsColoured()
{
    QFETCH(int, type);
    QFETCH(QByteArray, color);
    const QMessageLogContext context(nullptr, 0, nullptr, "pdf.doc");
    StderrToFile capture;
    // The umlaut takes two bytes in UTF-8, so a split position counted in characters but applied
    // to bytes would show up if it fell behind one.
    WynLogger::instance().handleMessage(type, QStringLiteral("m\u00e4ssage"), context);
    // Standard error is restored before the checks, so the comparison covers this one message.
    const QByteArray copy = capture.take();

    const QString fileText = readLines(logFile()).join(QLatin1Char('\n'));
    const int start = fileText.indexOf(QStringLiteral("m\u00e4ssage"));
    QVERIFY(!fileText.contains(QLatin1Char('\x1b')));
    // White, the columns, the type's colour, the message, a reset and the line end. For the fatal
    // row the text from the message on includes the line "Application terminated.", with a single
    // reset after both.
    const QByteArray expected = "\x1b[37m" + fileText.left(start).toUtf8() + color + fileText.mid(start).toUtf8()
        + "\x1b[0m\n";
    QCOMPARE(copy, expected);
    // colorize() builds the same text without the line end, which the caller adds.
    QCOMPARE(WynLogger::colorize(type, fileText, start).toUtf8() + '\n', expected);
}

void TestWynLogger::prettyFunctionName_data()
{
    QTest::addColumn<QString>("signature");
    QTest::addColumn<QString>("name");

    // One widget serves several rows. Its last member is copied into a row when streamed, so each
    // call has to stand directly before its row.
    Probe::Widget widget(1);
    widget.beginLogSession(QString());
    QTest::newRow("method") << widget.last << "Probe::Widget::beginLogSession()";
    QTest::newRow("constructor") << widget.ctor << "Probe::Widget::Widget()";
    QTest::newRow("static, template return") << Probe::Widget::statics().firstKey() << "Probe::Widget::statics()";
    QTest::newRow("virtual const") << QString::fromLatin1(widget.constVirtual()) << "Probe::Widget::constVirtual()";
    (void)(widget < widget);
    QTest::newRow("operator<") << widget.last << "Probe::Widget::operator<()";
    // The first pair of parentheses belongs to the operator's name and must survive; the second is
    // the emptied parameter list.
    QTest::newRow("call operator") << widget(1) << "Probe::Widget::operator()()";
    QTest::newRow("conversion operator") << QString(widget) << "Probe::Widget::operator QString()";
    QTest::newRow("member template") << widget.templated(1.5) << "Probe::Widget::templated()";
    QTest::newRow("class template") << Probe::Holder<int>().set(1) << "Probe::Holder<T>::set()";
    widget.callback();
    QTest::newRow("parentheses in the return type") << widget.last << "Probe::Widget::callback()";
    // The enclosing function loses its parentheses, and "lambda()" takes the place of the
    // compiler's own name for the lambda.
    QTest::newRow("lambda") << Probe::Notifications::Private::createNotification(QString(), 1)
                            << "Probe::Notifications::Private::createNotification::lambda()";
    QTest::newRow("lambda in lambda") << Probe::Notifications::Private::nested(1)
                                      << "Probe::Notifications::Private::nested::lambda()";
    QTest::newRow("free function") << anonymousFunction() << "{anonymous}::anonymousFunction()";
    QTest::newRow("free lambda") << []() { return QString::fromLatin1(Q_FUNC_INFO); }()
                                 << "TestWynLogger::prettyFunctionName_data::lambda()";
    // Text without a parameter list is taken as a finished name and comes back unchanged.
    QTest::newRow("short name stays") << "Application::openPdfFiles" << "Application::openPdfFiles";
    // The MSVC style of signature, with a calling convention that must not end up in the name.
    QTest::newRow("thiscall") << "void __thiscall WynLogger::beginLogSession(const class QString &)"
                              << "WynLogger::beginLogSession()";
    QTest::newRow("cdecl lambda")
        << "void __cdecl WynNotificationManager::Private::createNotification::<lambda_1>::operator ()(void) const"
        << "WynNotificationManager::Private::createNotification::lambda()";
    // The tracer's own destructor yields an empty name instead of showing up as the source of a
    // message.
    QTest::newRow("the tracer itself") << "TraceLogger::~TraceLogger()" << "";
    QTest::newRow("empty") << "" << "";
}

void TestWynLogger::prettyFunctionName()
{
    QFETCH(QString, signature);
    QFETCH(QString, name);
    QCOMPARE(WynLogger::prettyFunctionName(signature), name);
}

void TestWynLogger::functionColumnFromQtMacros()
{
    // Goes through the installed handler with the context Qt fills in. Qt keeps the function name
    // in release builds only if QT_MESSAGELOGCONTEXT is defined, so this check depends on the
    // build.
    qCInfo(lcTest) << "via macro";
    const QList<WynLogger::MsgInfo> got = records();
    QCOMPARE(got.size(), 1);
    QCOMPARE(got[0].function, QStringLiteral("TestWynLogger::functionColumnFromQtMacros()"));
    QCOMPARE(got[0].category, QStringLiteral("test.logger"));
    QCOMPARE(got[0].message, QStringLiteral("via macro"));

    // Switching the column off empties the function in the record too, not just in the line.
    WynLogger::instance().setFunctionColumnEnabled(false);
    qCInfo(lcTest) << "no column";
    QCOMPARE(records().size(), 2);
    QCOMPARE(records()[1].function, QString());
    QCOMPARE(readLines(logFile()).last(),
             QStringLiteral("03:04:05.678: (I) %1: test.logger         : no column").arg(threadColumn()));
}

void TestWynLogger::suppressionMask()
{
    // Debug is on in the category; only the logger's own mask decides.
    QLoggingCategory::setFilterRules(QStringLiteral("test.logger.debug=true"));
    WynLogger& logger = WynLogger::instance();
    logger.setSuppressedTypes(WynLogger::DebugBit);
    qCDebug(lcTest) << "dropped";
    qCInfo(lcTest) << "kept";
    // The call replaces the mask, it does not add to it; hence both bits here, and 0 below lets
    // all types through again.
    logger.setSuppressedTypes(WynLogger::DebugBit | WynLogger::WarningBit);
    qCWarning(lcTest) << "dropped too";
    logger.setSuppressedTypes(0);
    qCDebug(lcTest) << "now kept";

    QStringList texts;
    for (const WynLogger::MsgInfo& info : records())
        texts << info.message;
    // Suppressed messages reach neither the receivers nor the file, as the line count below
    // confirms.
    QCOMPARE(texts, (QStringList{"kept", "now kept"}));
    const QStringList lines = readLines(logFile());
    QCOMPARE(lines.size(), 2);
    QVERIFY(lines[0].endsWith(QLatin1String(": kept")));
    QVERIFY(lines[1].contains(QLatin1String(" (D) ")));
}

void TestWynLogger::fileNamesTakeACounter()
{
    WynLogger& logger = WynLogger::instance();
    QSignalSpy names(&logger, &WynLogger::logFileNameChanged);
    // The file is opened by the first message, not by a call of its own, so each of the three
    // messages after a close gives one name signal.
    qCInfo(lcTest) << "first run";
    logger.closeLogFile();
    qCInfo(lcTest) << "second run, same second";
    logger.closeLogFile();
    qCInfo(lcTest) << "third";

    // The folder is a hidden one in the home directory, named after the application. The taken
    // name ".txt" leads to "-1.txt", then "-2.txt".
    const QString base = QDir::homePath() + QStringLiteral("/.%1/log/log_2026-01-02_03_04_05")
                                                 .arg(QCoreApplication::applicationName());
    QCOMPARE(names.size(), 3);
    QCOMPARE(names[0][0].toString(), base + ".txt");
    QCOMPARE(names[1][0].toString(), base + "-1.txt");
    QCOMPARE(names[2][0].toString(), base + "-2.txt");
    QCOMPARE(logFile(), base + "-2.txt");
    // The earlier file still has its single line, so a later run neither overwrites nor extends
    // it.
    QCOMPARE(readLines(base + "-1.txt").size(), 1);
}

void TestWynLogger::rotationPastLimit()
{
    WynLogger& logger = WynLogger::instance();
    QSignalSpy names(&logger, &WynLogger::logFileNameChanged);
    QSignalSpy lists(&logger, &WynLogger::logFileNamesChanged);
    // 1023 characters and the line end make 1024 bytes, and 512 such lines give exactly 524288
    // bytes. writeLine() adds no columns, which keeps the sum exact.
    const QString line(1023, QLatin1Char('x'));
    for (int i = 0; i < 512; ++i)
        logger.writeLine(line);
    const QString first = logFile();
    QCOMPARE(QFileInfo(first).size(), qint64(524288));
    logger.writeLine(QStringLiteral("still here")); // exactly at the limit: same file
    QCOMPARE(logFile(), first);
    // The size is compared before writing: the previous line still went into the full file and
    // took it to 524299 bytes, so this one has to open the next.
    logger.writeLine(QStringLiteral("next file"));
    QVERIFY(logFile() != first);

    QCOMPARE(readLines(first).last(), QStringLiteral("still here"));
    QCOMPARE(readLines(logFile()), QStringList{"next file"});
    QCOMPARE(names.size(), 2);
    QCOMPARE(names[1][0].toString(), logFile());
    // The list signal comes once per opened file, together with the name signal.
    QCOMPARE(lists.size(), 2);
    QCOMPARE(lists[1][0].toStringList(), (QStringList{logFile(), first})); // "-1" sorts before "."
}

void TestWynLogger::pruningKeepsOtherFiles()
{
    const QString dir = folder();
    const QDateTime base(QDate(2025, 6, 1), QTime(12, 0));
    QStringList own;
    for (int i = 0; i < 12; ++i) {
        // Names and times rise together, with own[0] the oldest at 12:01 and own[11] the newest at
        // 12:12.
        own << QStringLiteral("%1/log_2025-06-01_12_00_%2.txt").arg(dir).arg(i, 2, 10, QLatin1Char('0'));
        touch(own.last(), base.addSecs(60 * (i + 1)));
    }
    // Older than every log file, yet not ours.
    const QStringList foreign{dir + "/notes.dat", dir + "/README.TXT", dir + "/log_notadate.txt", dir + "/.hidden"};
    for (const QString& path : foreign)
        touch(path, base);
    // Points at a file that pruning deletes. The link itself must stay, even though it then leads
    // nowhere.
    QVERIFY(QFile::link(own[0], dir + "/link.txt"));

    WynLogger& logger = WynLogger::instance();
    QSignalSpy lists(&logger, &WynLogger::logFileNamesChanged);
    logger.beginLogSession(QStringLiteral("1.0")); // prunes, then opens the run's file

    // Twelve dated files are cut to ten, so own[0] and own[1] go. The file of this run is opened
    // afterwards and is not among the ten.
    for (int i = 0; i < 12; ++i)
        QCOMPARE(QFile::exists(own[i]), i >= 2);
    for (const QString& path : foreign)
        QVERIFY2(QFile::exists(path), qPrintable(path));
    QVERIFY(QFileInfo(dir + "/link.txt").isSymLink());

    // The list holds the ".txt" files of any case, by name, without links.
    QCOMPARE(lists.size(), 1);
    // notes.dat has another ending, and .hidden has no ".txt" either; log_notadate.txt is listed
    // although pruning does not treat it as a log of ours.
    QStringList expected = own.mid(2);
    expected << dir + "/log_notadate.txt" << logFile() << dir + "/README.TXT";
    // Upper and lower case count as equal, which puts README.TXT behind the names starting with
    // "log".
    std::sort(expected.begin(), expected.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    QCOMPARE(lists[0][0].toStringList(), expected);

    // The file in use survives pruning even when it looks oldest.
    QVERIFY(QFile::setPermissions(logFile(), QFile::permissions(logFile())));
    {
        // Opened with Append so the content stays; the block closes this second handle before
        // pruning.
        QFile current(logFile());
        QVERIFY(current.open(QIODevice::ReadWrite | QIODevice::Append));
        QVERIFY(current.setFileTime(base.addYears(-1), QFileDevice::FileModificationTime));
    }
    // One more dated file makes pruning due again. own[2] is now the oldest apart from the file in
    // use, so it is the one that has to go.
    touch(dir + "/log_2025-06-01_13_00_00.txt", base.addDays(1));
    logger.removeOldLogFiles();
    QVERIFY(QFile::exists(logFile()));
    QVERIFY(!QFile::exists(own[2]));
}

void TestWynLogger::sessionHeader()
{
    // Set just for the header, which lists it as an override. QApplication already exists, so the
    // scaling of this process does not change.
    qputenv("QT_SCALE_FACTOR", "1");
    WynLogger::instance().beginLogSession(QStringLiteral("9.8.7"));
    qunsetenv("QT_SCALE_FACTOR");
    qCInfo(lcTest) << "after";

    const QStringList lines = readLines(logFile());
    QVERIFY(lines.size() > 10);
    // These first four lines are written without columns, so they can't be matched by the prefix
    // used below.
    QCOMPARE(lines.mid(0, 4), (QStringList{"", "", QString(60, QLatin1Char('-')), "Application started"}));
    // The text follows the category directly: the function column is off while the header is
    // written.
    const QString prefix = QStringLiteral("03:04:05.678: (I) %1: wyn.systeminfo      : ").arg(threadColumn());
    QStringList header;
    // Collects the header without its columns and stops at the first line of another kind, which
    // is the "after" message.
    for (const QString& line : lines.mid(4)) {
        if (!line.startsWith(prefix))
            break;
        header << line.mid(prefix.size());
    }
    QCOMPARE(header.first(), QStringLiteral("OS version: \"%1\"").arg(QSysInfo::prettyProductName()));
    QVERIFY(header.contains(QStringLiteral("BuildVersion: \"9.8.7\"")));
    QVERIFY(header.contains(QStringLiteral("PID: %1").arg(QCoreApplication::applicationPid())));
    QVERIFY(header.contains(QStringLiteral("Main thread id: %1").arg(WynLogger::currentThreadId())));
    QVERIFY(header.contains(QStringLiteral("Qt::AA_EnableHighDpiScaling: false")));
    QVERIFY(header.contains(QStringLiteral("Overrided QT_SCALE_FACTOR found: \"1\"")));
    QVERIFY(!header.join('\n').contains(QLatin1String("QT_DEVICE_PIXEL_RATIO")));
    // The figures depend on the machine, so only the form is checked. The x and y may be negative,
    // as a screen can lie left of or above the origin.
    const QRegularExpression screen(QStringLiteral(
        "^Qt Screen 0: primary, winScale: \\d+%, pixelRatio: [\\d.]+, logDpi: [\\d.]+, phyDpi: [\\d.]+, "
        "log/phy: \\d+%, geometry: \\{x:-?\\d+, y:-?\\d+, w: \\d+, h: \\d+\\}$"));
    QVERIFY2(std::any_of(header.begin(), header.end(),
                         [&](const QString& l) { return screen.match(l).hasMatch(); }),
             qPrintable(header.join('\n')));
    QCOMPARE(header.last(), QString()); // the closing empty message
    // The function column is back after the header.
    QVERIFY(lines.last().contains(QLatin1String("TestWynLogger::sessionHeader()")));
}

void TestWynLogger::sessionHeaderOffStillPrunes()
{
    const QString dir = folder();
    // Minutes 0 to 11 make the files differ in age, so it is clear which ones are oldest.
    for (int i = 0; i < 12; ++i)
        touch(QStringLiteral("%1/log_2025-06-01_12_00_%2.txt").arg(dir).arg(i, 2, 10, QLatin1Char('0')),
              QDateTime(QDate(2025, 6, 1), QTime(12, i)));
    // With the category off, the header's messages are never made, and nothing else in the call
    // may open a file.
    QLoggingCategory::setFilterRules(QStringLiteral("wyn.systeminfo.info=false"));
    WynLogger::instance().beginLogSession(QStringLiteral("1.0"));
    QCOMPARE(logFile(), QString()); // nothing written, so no file of this run
    // Ten and not eleven, unlike in pruningKeepsOtherFiles(), because no new file was added after
    // the pruning.
    QCOMPARE(QDir(dir).entryList(QDir::Files).size(), 10);
    QVERIFY(records().isEmpty());
}

void TestWynLogger::threadsLoseAndInterleaveNothing()
{
    constexpr int threadCount = 8;
    constexpr int linesPerThread = 400;
    // Catches the 3200 coloured lines, which are checked below for being whole.
    StderrToFile capture;
    std::vector<std::unique_ptr<QThread>> threads;
    for (int t = 0; t < threadCount; ++t) {
        // The thread number is captured by value, as the loop changes t while the thread may not
        // have started yet.
        threads.emplace_back(QThread::create([t] {
            for (int i = 0; i < linesPerThread; ++i)
                qCInfo(lcTest).nospace().noquote() << "thread " << t << " line " << i << " " << QString(50, QLatin1Char('='));
        }));
        threads.back()->start();
    }
    for (auto& thread : threads)
        QVERIFY(thread->wait(60000));
    // Taken after all threads have ended, so no line can be missing from the copy.
    const QByteArray debugger = capture.take();

    // The function column is cut at 40 characters, which falls right after the N of "Nothing" and
    // hides the "::lambda()" at the end. One digit is enough for the eight thread numbers.
    const QRegularExpression pattern(QStringLiteral(
        "^03:04:05\\.678: \\(I\\) +\\d+: test\\.logger         : TestWynLogger::threadsLoseAndInterleaveN: thread (\\d) line (\\d+) ={50}$"));
    // The next line number expected from each thread. Threads may alternate freely, but a lost,
    // doubled or swapped line breaks its thread's count.
    std::vector<int> next(threadCount, 0);
    const QStringList lines = readLines(logFile());
    QCOMPARE(lines.size(), threadCount * linesPerThread);
    for (const QString& line : lines) {
        const QRegularExpressionMatch m = pattern.match(line);
        QVERIFY2(m.hasMatch(), qPrintable(line));
        const int t = m.captured(1).toInt();
        QCOMPARE(m.captured(2).toInt(), next[t]++); // each thread's lines in its own order
    }

    int whole = 0;
    for (const QByteArray& line : debugger.split('\n')) {
        // Splitting leaves an empty piece after the last line end.
        if (line.isEmpty())
            continue;
        // Start and end codes must stand in the same line; two writes mixed into each other would
        // break that.
        QVERIFY2(line.startsWith("\x1b[37m03:04:05.678: (I) ") && line.endsWith("=\x1b[0m"), line.constData());
        ++whole;
    }
    QCOMPARE(whole, threadCount * linesPerThread);
    QCOMPARE(records().size(), threadCount * linesPerThread);
}

void TestWynLogger::fileNameReceiverMayLog()
{
    // A directly connected receiver, as the crash reporter's is, that asks the logger and writes to the
    // log while a worker thread opens the file. (Its Qt log calls made inside the handler reach only
    // standard error: Qt does not re-enter a message handler.)
    WynLogger& logger = WynLogger::instance();
    // Connected without a receiver object, so the lambda runs in the worker thread that opens the
    // file. It calls logFileName() and writeLine(), which would block forever if the logger held
    // its lock while emitting.
    const auto a = connect(&logger, &WynLogger::logFileNameChanged, [&](const QString& name) {
        qCInfo(lcTest) << "new log file" << name;
        logger.writeLine(QStringLiteral("receiver: ") + QFileInfo(logger.logFileName()).fileName());
    });
    const auto b = connect(&logger, &WynLogger::logFileNamesChanged, [&](const QStringList& names) {
        logger.writeLine(QStringLiteral("receiver: %1 files").arg(names.size()));
    });
    // No message has been logged since init(), so the worker's message is the one that opens the
    // file and sets off both signals.
    std::unique_ptr<QThread> worker(QThread::create([] { qCInfo(lcTest) << "opens the file"; }));
    worker->start();
    const bool finished = worker->wait(20000);
    disconnect(a);
    disconnect(b);
    // A stuck worker can't be ended cleanly: destroying a running QThread aborts, and cleanup()
    // could wait for the same lock. The process therefore leaves at once, without destructors.
    if (!finished) {
        fprintf(stderr, "deadlock in the file-name signals\n");
        std::_Exit(1);
    }
    const QStringList lines = readLines(logFile());
    // The message that opened the file comes first, then the two receivers' lines. The qCInfo()
    // call in the first receiver adds none, as it never gets to the logger.
    QCOMPARE(lines.size(), 3);
    QVERIFY(lines[0].endsWith(QLatin1String(": opens the file")));
    QCOMPARE(lines[1], QStringLiteral("receiver: log_2026-01-02_03_04_05.txt"));
    QCOMPARE(lines[2], QStringLiteral("receiver: 1 files"));
}

void TestWynLogger::traceScopes()
{
    WynLogger& logger = WynLogger::instance();
    {
        // The title loses the calling convention but keeps return type and parameters, unlike a
        // name in the function column: the expected text is 'void Outer::run(int)'.
        TraceLogger outer(QStringLiteral("void __thiscall Outer::run(int)"), Q_FUNC_INFO, lcTest(), QtInfoMsg);
        qCInfo(lcTest) << "in outer";
        {
            // The short constructor has neither function nor category, and its records show both
            // as empty.
            TraceLogger inner(QStringLiteral("inner"), QtInfoMsg);
            QCOMPARE(logger.depth(), 2);
            qCInfo(lcTest) << "in inner";
            // Resets the depth while two scopes are open. Their ends must not take it below 0, as
            // the two checks that follow show.
            logger.setDepth(0); // scopes still end cleanly
        }
        QCOMPARE(logger.depth(), 0);
    }
    QCOMPARE(logger.depth(), 0);

    const QList<WynLogger::MsgInfo> got = records();
    // Two entries, two messages and two ends. The entry lines show the depth before their own
    // scope: none for the outer, two spaces for the inner.
    QCOMPARE(got.size(), 6);
    QCOMPARE(got[0].message, QStringLiteral("Entering 'void Outer::run(int)'"));
    QCOMPARE(got[0].function, QStringLiteral("TestWynLogger::traceScopes()"));
    QCOMPARE(got[0].category, QStringLiteral("test.logger"));
    QCOMPARE(got[1].message, QStringLiteral("  in outer"));
    QCOMPARE(got[2].message, QStringLiteral("  Entering 'inner'"));
    QCOMPARE(got[2].category, QString());
    QCOMPARE(got[2].function, QString());
    QCOMPARE(got[3].message, QStringLiteral("    in inner"));
    // Not indented, because the depth was already back at 0 when the scopes ended.
    QVERIFY(QRegularExpression(QStringLiteral("^Leaving 'inner'\\. Elapsed time: \\d+$")).match(got[4].message).hasMatch());
    QVERIFY(QRegularExpression(QStringLiteral("^Leaving 'void Outer::run\\(int\\)'\\. Elapsed time: \\d+$"))
                .match(got[5].message).hasMatch());
    for (const WynLogger::MsgInfo& info : got)
        QCOMPARE(info.type, int(WynLogger::InfoBit));
}

void TestWynLogger::traceScopeAtDebugWhenDisabled()
{
    QLoggingCategory::setFilterRules(QStringLiteral("test.logger.debug=false"));
    {
        // The category has debug switched off, so this scope prints nothing and must not raise the
        // depth either; otherwise later messages would be indented without a visible reason.
        TraceLogger silent(QStringLiteral("silent"), Q_FUNC_INFO, lcTest(), QtDebugMsg);
        QCOMPARE(WynLogger::instance().depth(), 0);
        // Info is still on in the same category, so this scope counts and brings the depth to 1.
        TraceLogger shown(QStringLiteral("shown"), Q_FUNC_INFO, lcTest(), QtInfoMsg);
        QCOMPARE(WynLogger::instance().depth(), 1);
    }
    const QList<WynLogger::MsgInfo> got = records();
    // The entry and the end of the second scope; the silent one adds no line when it ends either.
    QCOMPARE(got.size(), 2);
    QCOMPARE(got[0].message, QStringLiteral("Entering 'shown'"));
    QVERIFY(got[1].message.startsWith(QLatin1String("Leaving 'shown'")));
}

void TestWynLogger::categories()
{
    // Filter rules address categories by these names, so changing one would make existing rules
    // stop working without an error.
    const QList<QPair<const QLoggingCategory& (*)(), const char*>> table = {
        {lcApplication, "wyn.application"}, {lcNotifications, "wyn.notifications"}, {lcProgress, "wyn.progress"},
        {lcResources, "wyn.resources"},     {lcSettings, "wyn.settings"},   {lcShadowRenderer, "wyn.shadowrenderer"},
        {lcSplash, "wyn.splash"},           {lcSystemInfo, "wyn.systeminfo"}, {lcTranslator, "wyn.translator"},
        {lcUi, "wyn.ui"},                   {lcUpdater, "wyn.updater"},     {lcWindowGeometry, "wyn.windowgeometry"}};
    for (const auto& row : table) {
        QCOMPARE(row.first().categoryName(), row.second);
        // Two calls must return the same object, since Qt applies rules to the object itself.
        QCOMPARE(&row.first(), &row.first());
    }
}

int main(int argc, char* argv[])
{
    // The logger reads this once; the tests want the mask to decide.
    qunsetenv("QT_LOGGING_RULES");
    QTemporaryDir home;
    // QDir::homePath() takes its answer from HOME on Unix, so this has to come before the first
    // log message creates a folder.
    qputenv("HOME", home.path().toLocal8Bit());
    // Installed ahead of the application so that messages from its start already pass through the
    // logger.
    qInstallMessageHandler(WynLogger::messageHandler);
    QApplication app(argc, argv);
    TestWynLogger test;
    // Kept until the logger is shut down, then returned as the exit code, which tells the caller
    // whether tests failed.
    const int result = QTest::qExec(&test, argc, argv);
    // Late messages must not recreate the temporary home once it is gone.
    WynLogger::instance().setWriteToFile(false);
    // Closed after writing is switched off; in the other order a message in between could open a
    // new file.
    WynLogger::instance().closeLogFile();
    return result;
}

#include "tst_wynlogger.moc"
