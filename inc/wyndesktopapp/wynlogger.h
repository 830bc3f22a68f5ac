#pragma once
// The process's logger: Qt's message handler, the log files of the run, and trace scopes.
// Every message of every thread passes through WynLogger::messageHandler once it is installed.

#include <QDateTime>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class WynLogger : public QObject {
    Q_OBJECT

public:
    // The logger's own message type bits (not Qt's numbers): the suppression mask and records use them.
    enum TypeBit { DebugBit = 1, InfoBit = 2, WarningBit = 4, CriticalBit = 8, FatalBit = 16 };

    // One handled message, as the log viewer receives it.
    struct MsgInfo {
        QDateTime time;
        qint32 type = 0;
        qint64 threadId = 0;
        QString category; // empty for "default"
        QString function; // shortened, unpadded; empty without the function column
        QString message;  // trace indentation and text, without the fatal suffix
    };

    static WynLogger& instance();

    // Qt's message handler; install it with qInstallMessageHandler before anything else logs.
    static void messageHandler(QtMsgType type, const QMessageLogContext& context, const QString& text);
    void handleMessage(int type, const QString& text, const QMessageLogContext& context);

    int suppressedTypes() const;
    void setSuppressedTypes(int mask);
    int categoryWidth() const;
    void setCategoryWidth(int width);
    int functionWidth() const;
    void setFunctionWidth(int width);
    bool writeToFile() const;
    void setWriteToFile(bool on);
    bool functionColumnEnabled() const;
    void setFunctionColumnEnabled(bool on);
    void setEmitMessages(bool on);
    void setIndentWidth(int width);
    int depth() const;
    void setDepth(int depth);
    void increaseDepth();
    void decreaseDepth(); // never below 0

    // Files: "~/.<application name>/log/log_yyyy-MM-dd_hh_mm_ss[-N].txt".
    static QString logFolder(); // created when missing
    QString newLogFileName() const;
    void removeOldLogFiles(); // keeps the newest log files, never other files nor the one in use
    void writeLine(const QString& line);
    QString logFileName() const;
    // Ends the file in use; the next line opens a new one.
    void closeLogFile();
    void beginLogSession(const QString& version);

    static QString prettyFunctionName(const QString& signature);
    static QString colorize(int type, const QString& line, int messageStart);

    // The kernel's id of the calling thread.
    static qint64 currentThreadId();

    // Time source of lines and file names; null restores the real clock. For tests.
    using Clock = QDateTime (*)();
    static void setClock(Clock clock);

signals:
    // Emitted in the logging thread after the file lock is released, so receivers may log.
    void logFileNameChanged(const QString& logFileName);
    void logFileNamesChanged(const QStringList& logFileNames);
    void messageReceived(const WynLogger::MsgInfo& msgInfo);

private:
    WynLogger();
    ~WynLogger() override;
    void pruneFolder(const QString& inUse);

    struct Private;
    std::unique_ptr<Private> d;
};

Q_DECLARE_METATYPE(WynLogger::MsgInfo)

// Logs "Entering '<text>'" now and "Leaving '<text>'. Elapsed time: N" when it goes out of scope,
// and indents everything logged in between.
class TraceLogger {
public:
    TraceLogger(const QString& text, const char* function, const QLoggingCategory& category, QtMsgType type);
    TraceLogger(const QString& text, QtMsgType type);
    ~TraceLogger();
    TraceLogger(const TraceLogger&) = delete;
    TraceLogger& operator=(const TraceLogger&) = delete;

    // One line through Qt's logging; fatal and unknown types write nothing.
    static void write(const QString& text, const char* function, const char* category, QtMsgType type);

private:
    bool active() const { return m_debugEnabled || m_type != QtDebugMsg; }

    const char* m_function;
    QString m_text;
    QElapsedTimer m_timer;
    QtMsgType m_type;
    const char* m_category;
    bool m_debugEnabled;
};

// Categories of the framework.
Q_DECLARE_LOGGING_CATEGORY(lcApplication)
Q_DECLARE_LOGGING_CATEGORY(lcNotifications)
Q_DECLARE_LOGGING_CATEGORY(lcProgress)
Q_DECLARE_LOGGING_CATEGORY(lcResources)
Q_DECLARE_LOGGING_CATEGORY(lcSettings)
Q_DECLARE_LOGGING_CATEGORY(lcShadowRenderer)
Q_DECLARE_LOGGING_CATEGORY(lcSplash)
Q_DECLARE_LOGGING_CATEGORY(lcSystemInfo)
Q_DECLARE_LOGGING_CATEGORY(lcTranslator)
Q_DECLARE_LOGGING_CATEGORY(lcUi)
Q_DECLARE_LOGGING_CATEGORY(lcUpdater)
Q_DECLARE_LOGGING_CATEGORY(lcWindowGeometry)
