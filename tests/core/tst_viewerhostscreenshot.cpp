// A blank document drawn by the engine inside the viewer host, read back from the screen of a real
// X server: with the document fitted, the page sits between the host's margins.

#include "core/docwrapper.h"
#include "core/viewerhostwidget.h"

#include "appfixture.h"

#include <sx/sxviewer.h>

#include <QPageLayout>
#include <QPageSize>
#include <QScreen>
#include <QtTest>

#include <memory>

class TestViewerHostScreenshot : public QObject {
    Q_OBJECT

private:
    AppFixture::Fixture m_app;

private slots:
    void initTestCase()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("needs an X display: run under xvfb-run -a -s \"-screen 0 1920x1080x24\"");
        QVERIFY2(m_app.start(), qPrintable(m_app.error()));
    }
    void cleanupTestCase() { m_app.stop(); }

    void blankPageBetweenMargins()
    {
        std::unique_ptr<DocWrapper> doc(
            new DocWrapper(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()), 1, nullptr));
        QVERIFY(doc->isValid());
        ViewerHostWidget* host = doc->viewerHostWidget();
        QVERIFY(host && host->sxHwnd());
        doc->sxViewer()->get_Canvas()->set_FitMode(2);
        host->onFitChanged(true);
        host->setGeometry(100, 100, 600, 400);
        host->show();
        QVERIFY(QTest::qWaitForWindowExposed(host));

        // Fitted to the width, the page fills the host but for 20 px on each side.
        const auto shot = [host] {
            return host->screen()->grabWindow(host->winId()).toImage().convertToFormat(QImage::Format_RGB32);
        };
        QTRY_COMPARE_WITH_TIMEOUT(shot().pixelColor(300, 200), QColor(Qt::white), 10000);
        const QImage image = shot();
        QCOMPARE(image.size(), QSize(600, 400));
        const QColor margin = image.pixelColor(8, 200);
        QVERIFY2(margin != QColor(Qt::white), qPrintable(margin.name()));
        QCOMPARE(image.pixelColor(591, 200), margin);
        QCOMPARE(image.pixelColor(25, 200), QColor(Qt::white));
        QCOMPARE(image.pixelColor(575, 200), QColor(Qt::white));
        QCOMPARE(image.pixelColor(300, 20), QColor(Qt::white));
        QCOMPARE(image.pixelColor(8, 20), margin);

        // The picture the main window freezes the view with shows the same.
        const QImage grabbed = host->grabNativeWindow().toImage();
        const QPoint origin = host->mapToSxViewer(QPoint(0, 0));
        QCOMPARE(grabbed.pixelColor(origin + QPoint(300, 200)), QColor(Qt::white));
        QCOMPARE(grabbed.pixelColor(origin + QPoint(8, 200)), margin);
    }
};

APPFIXTURE_MAIN(TestViewerHostScreenshot)
#include "tst_viewerhostscreenshot.moc"
