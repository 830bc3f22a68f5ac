#pragma once
// A shown progress view whose cancel button was pressed; the work waits at its first message until
// the cancel has been seen, so that it always lands in the middle of the work.

#include "core/progressview.h"

#include <QSemaphore>
#include <QCoreApplication>
#include <QTimer>

class CancellingProgress final : public ProgressView {
public:
    void reset() override {}
    void threadSafeSetWindowTitle(const QString&) override {}
    void setCancelButtonText(const QString&) override {}
    void setMessage(const QString&) override { m_seen.tryAcquire(1, 5000); }
    void setRange(int, int) override {}
    void setMaximum(int) override {}
    void setValue(int) override {}
    int maximum() override { return 0; }
    int value() override { return 0; }
    bool wasCanceled() override
    {
        // Let the work go on only after the caller has acted on the answer (it sets the task's
        // cancel flag right after this returns), else the work can miss the cancel.
        if (!m_releasing) {
            m_releasing = true;
            QTimer::singleShot(0, QCoreApplication::instance(), [this] { m_seen.release(); });
        }
        return true;
    }
    bool threadSafeIsVisible() override { return true; }
    void startProgress() override {}
    void finishProgress(int) override {}

private:
    QSemaphore m_seen;
    bool m_releasing = false;
};
