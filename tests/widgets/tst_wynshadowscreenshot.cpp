// The drawn shadow on a real X server with a compositing manager: the compositor is seen, the
// window gets its shadow companion, and the grab shows the shadow below the window and no shadow
// over it. Run under xvfb-run with xcompmgr installed; skips otherwise.

#include "../support/testcompositor.h"
#include "widgets/shadowcontainer.h"
#include "widgets/wynwindow.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QScreen>
#include <QtTest>

class TestWynShadowScreenshot : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("needs an X display: run under xvfb-run -a -s \"-screen 0 1920x1080x24\"");
        if (!TestCompositor::installed())
            QSKIP("needs xcompmgr");
        QVERIFY(m_compositor.start());
    }
    void cleanupTestCase() { m_compositor.stop(); }

    void shadowUnderTheWindow()
    {
        QWidget backdrop(nullptr, Qt::FramelessWindowHint);
        backdrop.setStyleSheet(QStringLiteral("background: white"));
        backdrop.setGeometry(0, 0, 800, 600);
        backdrop.show();
        QVERIFY(QTest::qWaitForWindowExposed(&backdrop));

        WynWindow window(WynWindow::Resizable, nullptr, WynWindow::Custom_D2D_Compatible);
        QCOMPARE(window.shadowRendererType(), WynWindow::Custom_D2D_Compatible);
        window.setShadowColor(Qt::black);
        window.setBackground(QColor(0x30, 0x90, 0x30));
        window.setBorderWidth(0);
        window.setGeometry(200, 150, 300, 200);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_VERIFY(window.shadowContainer()->isVisible());
        const auto grab = [&window] {
            return window.screen()->grabWindow(0, 150, 100, 400, 300).toImage().convertToFormat(QImage::Format_RGB32);
        };
        // The shadow is its own window, painted after it shows: the checks start once the window and
        // something below it are on the screen.
        QTRY_VERIFY_WITH_TIMEOUT([&] {
            const QImage image = grab();
            return image.pixel(200, 150) == QColor(0x30, 0x90, 0x30).rgb() && QColor(image.pixel(200, 253)).lightness() < 250;
        }(), 15000);

        const QImage shot = grab();
        shot.save(QDir(QStringLiteral(WYN_SCREENSHOT_DIR)).filePath(QStringLiteral("wynshadow.png")));
        // (150, 100) is the grab's origin: the window spans (50, 50) to (349, 249) in it.
        QCOMPARE(shot.pixel(200, 150), QColor(0x30, 0x90, 0x30).rgb());
        QCOMPARE(shot.pixel(5, 5), QColor(Qt::white).rgb());
        const QColor below(shot.pixel(200, 253));
        QVERIFY2(below.lightness() < 250, qPrintable(QStringLiteral("shadow below the window: %1").arg(below.name())));
        const QColor far(shot.pixel(200, 290));
        QVERIFY(far.lightness() > below.lightness());
    }

private:
    TestCompositor m_compositor;
};

QTEST_MAIN(TestWynShadowScreenshot)
#include "tst_wynshadowscreenshot.moc"
