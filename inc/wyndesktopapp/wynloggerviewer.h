#pragma once
// Two widgets that let a developer watch and steer logging inside the running program, for a
// diagnostics window to place: a table of every logging category with a check box that switches all
// its output, and a live table of the messages that pass through the logger.

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

// While it exists it owns the category filter: only "stat." categories log until others are ticked,
// and the application's filter rules come back when it goes. One at a time per process. The table
// keeps pointers to the categories, so they must outlive it (Q_LOGGING_CATEGORY ones do).
class WynLoggerSetupWidget : public QWidget {
    Q_OBJECT
public:
    explicit WynLoggerSetupWidget(QWidget* parent = nullptr);
    ~WynLoggerSetupWidget() override;

    // Every listed category but "qt." and "wyn." ones, "default" included.
    void enableAll();
    void disableAll();

private:
    class Private;
    std::unique_ptr<Private> d;
};

// While it exists the logger passes every message type, writes nothing to the log file and hands
// each message to this table, which takes them in 400 ms after the last of a burst, as one insertion.
// Destroying it restores the logger.
class WynLoggerTable : public QWidget {
    Q_OBJECT
public:
    explicit WynLoggerTable(QWidget* parent = nullptr);
    ~WynLoggerTable() override;

    // Columns Type, Thread, Category and Function; hidden at first.
    void setDetailsVisible(bool visible);
    bool detailsVisible() const;
    void clear();
    // One line per message: time, type letter, thread, category and function columns, message.
    QString toText() const;

    // The single-shot delay before pending messages reach the table. The default runs on a QTimer.
    class FlushTimer {
    public:
        virtual ~FlushTimer() = default;
        // Starts the delay anew; onTimeout runs once it has passed.
        virtual void start(int msec) = 0;
        std::function<void()> onTimeout;
    };
    // Makes the flush timer of tables created afterwards; for tests. Null restores QTimer.
    static void setFlushTimerFactory(std::function<std::unique_ptr<FlushTimer>()> factory);

    class Private;

private:
    Private* d;
};
