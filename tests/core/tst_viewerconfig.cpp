// Zoom and layout mode of a document's viewer, read from and written to the engine's canvas.

#include "core/docwrapper.h"
#include "core/viewerconfig.h"

#include "appfixture.h"

#include <sx/sxviewer.h>

#include <QPageLayout>
#include <QPageSize>
#include <QtTest>

#include <memory>

class TestViewerConfig : public QObject {
    Q_OBJECT

    AppFixture::Fixture m_app;
    std::unique_ptr<DocWrapper> m_doc;

private slots:
    void initTestCase()
    {
        QVERIFY2(m_app.start(), qPrintable(m_app.error()));
        m_doc.reset(new DocWrapper(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()), 2, nullptr));
        QVERIFY(m_doc->isValid());
    }
    void cleanupTestCase()
    {
        m_doc.reset();
        m_app.stop();
    }

    void zoomRange_data()
    {
        QTest::addColumn<int>("percent");
        QTest::addColumn<int>("result");
        QTest::newRow("inside") << 150 << 150;
        QTest::newRow("lowest") << 10 << 10;
        QTest::newRow("highest") << 1000 << 1000;
        QTest::newRow("below is refused") << 9 << 100;
        QTest::newRow("above is refused") << 1001 << 100;
    }
    void zoomRange()
    {
        QFETCH(int, percent);
        QFETCH(int, result);
        ViewerConfig* config = m_doc->viewerConfig();
        m_doc->sxViewer()->get_Canvas()->set_Zoom(1.0);
        QCOMPARE(config->zoom(), 100);
        QSignalSpy changed(config, &ViewerConfig::zoomChanged);
        config->setZoom(percent);
        QCOMPARE(config->zoom(), result);
        QCOMPARE(changed.count(), result == 100 ? 0 : 1);
        config->setZoom(result);
        QCOMPARE(changed.count(), result == 100 ? 0 : 1);
    }

    void layoutModes()
    {
        ViewerConfig* config = m_doc->viewerConfig();
        QCOMPARE(config->layoutMode(), Enums::Continuous);
        QSignalSpy changed(config, &ViewerConfig::layoutModeChanged);
        config->setLayoutMode(Enums::FacingContinuous);
        QCOMPARE(config->layoutMode(), Enums::FacingContinuous);
        QCOMPARE(m_doc->sxViewer()->get_Canvas()->get_PageLayout(), 2);
        config->setLayoutMode(Enums::FacingContinuous);
        QCOMPARE(changed.count(), 1);
        config->setLayoutMode(Enums::Continuous);
        QCOMPARE(m_doc->sxViewer()->get_Canvas()->get_PageLayout(), 1);
        QCOMPARE(changed.count(), 2);
    }
};

APPFIXTURE_MAIN(TestViewerConfig)
#include "tst_viewerconfig.moc"
