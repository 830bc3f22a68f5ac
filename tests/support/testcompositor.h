#pragma once
// xcompmgr started for screen tests that need a compositing X server (translucent windows,
// drop-shadow windows); stopped again when it goes.

#include "platform/linux/dwmadapter.h"

#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

class TestCompositor {
public:
    TestCompositor() = default;
    TestCompositor(const TestCompositor&) = delete;
    TestCompositor& operator=(const TestCompositor&) = delete;
    ~TestCompositor() { stop(); }

    static bool installed() { return !program().isEmpty(); }

    // True once the compositor runs and the framework sees composition on.
    bool start()
    {
        m_process.start(program(), QStringList());
        return m_process.waitForStarted() && QTest::qWaitFor([] { return DwmAdapter::isCompositionEnabled(); }, 5000);
    }

    void stop()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            m_process.waitForFinished(3000);
        }
    }

private:
    static QString program() { return QStandardPaths::findExecutable(QStringLiteral("xcompmgr")); }
    QProcess m_process;
};
