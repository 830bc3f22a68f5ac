#pragma once
// Progress shown on a top-level window's task-bar entry. Linux desktops have no common facility for
// it, so the Linux object only keeps what it was told; the progress bar drives it all the same, and
// a platform with a task-bar progress paints from the same calls.

#include <QObject>
#include <QPointer>

class QWidget;

class TaskbarProgress : public QObject {
    Q_OBJECT
public:
    explicit TaskbarProgress(QObject* parent = nullptr);
    ~TaskbarProgress() override;

    // Binds to the entry of the window; false when it has no native window.
    bool setWindow(QWidget* window);
    QWidget* window() const;
    bool isBound() const;

    void setVisible(bool visible);
    // A range of (0, 0) is the busy indicator.
    void setRange(int minimum, int maximum);
    void setValue(int value);
    void setPaused(bool paused);

    bool isVisible() const { return m_visible; }
    int minimum() const { return m_minimum; }
    int maximum() const { return m_maximum; }
    int value() const { return m_value; }
    bool isPaused() const { return m_paused; }

private:
    QPointer<QWidget> m_window;
    bool m_bound = false;
    bool m_visible = false;
    bool m_paused = false;
    int m_minimum = 0;
    int m_maximum = 100;
    int m_value = 0;
};
