// The usage counters fed from the application through the main window: open documents, the current
// document's page commands (and only the current one's), the page panel's operations.

#include "application.h"
#include "core/docwrapper.h"
#include "core/models/pagesmodel.h"
#include "metrics/sessionmetrics.h"
#include "shared/settingsprovider.h"
#include "sx/sxglobal.h"
#include <wyndesktopapp/wynui.h>

#include "applicationmain.h"

#include <QPageLayout>
#include <QtTest>

namespace {

// The report's metrics other than "selmode" (the tool modes depend on the engine's confirmation).
QStringList reported()
{
    QStringList metrics;
    for (const Metric& m : SessionMetricsImpl::instance()->takeReport()) {
        if (m.name != QLatin1String("selmode"))
            metrics << QStringList{m.name, m.value, m.extra}.join(QLatin1Char(':'));
    }
    return metrics;
}

} // namespace

class TestSessionMetricsConnector : public QObject {
    Q_OBJECT

    QString m_dataDir;
    Application* app() const { return Application::instance(); }
    DocWrapper* newDocument(int pages)
    {
        const int before = app()->docWrappers().size();
        app()->createNewDocument(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()), pages);
        return app()->docWrappers().size() > before ? app()->docWrappers().last() : nullptr;
    }

public:
    explicit TestSessionMetricsConnector(const QString& dataDir)
        : m_dataDir(dataDir)
    {
    }

private slots:
    void initTestCase()
    {
        useTestEngineAndSettings(m_dataDir);
        QVERIFY(app()->init());
    }

    // Through the main window's connector.
    void countsTheCurrentDocument()
    {
        QVERIFY(app()->ui() && app()->ui()->mainWindow());
        reported();
        DocWrapper* first = newDocument(3);
        DocWrapper* second = newDocument(2);
        QVERIFY(first && second);
        app()->setCurrentDocWrapper(first);
        QCoreApplication::processEvents();
        QVERIFY(first->pagesModel()->rotatePage90({0}, true));
        QVERIFY(first->pagesModel()->rotatePage90({1, 2}, false));
        QVERIFY(first->pagesModel()->movePages(3, {0}));
        // Not the current document: its panel use counts, its commands do not.
        QVERIFY(second->pagesModel()->removePages({1}));
        app()->setCurrentDocWrapper(second);
        QCoreApplication::processEvents();
        QVERIFY(second->pagesModel()->copyPages(0, {0}));
        QCOMPARE(reported(), QStringList({"ftabs:2:", "tools:64:62-1,63-1,64-3", "rpanel:thumb:5"}));

        // A closing tells what stays open.
        app()->closeDocWrapper(first);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(reported(), QStringList({"ftabs:1:"}));
        app()->closeDocWrapper(second);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(reported(), QStringList());
    }
};

APPLICATION_TEST_MAIN(TestSessionMetricsConnector)
#include "tst_sessionmetricsconnector.moc"
