#pragma once
// The framework's progress bar: a plain QProgressBar with a busy state that remembers the range and
// value it left, a paused state, and an optional mirror of its progress on the main window's
// task-bar entry.

#include <QProgressBar>

#include <memory>

class WynProgressBar : public QProgressBar {
    Q_OBJECT
public:
    enum State { Normal = 0, Indeterminate = 1, Paused = 2 };
    Q_ENUM(State)

    explicit WynProgressBar(QWidget* parent = nullptr);
    ~WynProgressBar() override;

    void setState(State state);
    State state() const;

    // Stays off without a main window that has a native window.
    void setTaskbarProgressEnabled(bool enabled);
    bool isTaskbarProgressEnabled() const;

private:
    class Private;
    std::unique_ptr<Private> d;
};
