// A framework window with its title bar and buttons on a real X server: the painted border, the
// background inside it, the title text and the close button's icon, read from a screen grab.
// Run under xvfb-run; without an X display it skips.

#include "looktest.h"
#include "widgets/wynbutton.h"
#include "widgets/wyntitlebar.h"
#include "widgets/wynwindow.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QScreen>
#include <QtTest>

using LookTest::differsFrom;

class TestWynWindowScreenshot : public QObject {
    Q_OBJECT

private slots:
    void windowWithTitleBar()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("needs an X display: run under xvfb-run -a -s \"-screen 0 1920x1080x24\"");

        WynWindow window(WynWindow::HasTitleBar | WynWindow::HasMinimizeButton | WynWindow::HasMaximizeButton);
        window.setBorderTintedByActivation(false);
        window.setBorderWidth(2);
        window.setBorderColor(QColor(0x20, 0x40, 0xA0));
        window.setTitle(QStringLiteral("Screenshot"));
        window.setGeometry(100, 100, 420, 260);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const auto grab = [&window] {
            return window.screen()->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_RGB32);
        };
        // Exposed is not yet painted: the checks start once the border and the title bar are on the screen.
        QTRY_VERIFY_WITH_TIMEOUT([&] {
            const QImage image = grab();
            const QRgb edge = QColor(0x20, 0x40, 0xA0).rgb();
            return image.size() == QSize(420, 260) && image.pixel(0, 130) == edge && image.pixel(210, 259) == edge
                && differsFrom(image, window.titleBar()->titleLabel()->geometry().translated(window.titleBar()->pos()),
                               window.background().color().rgb());
        }(), 15000);

        const QImage shot = grab();
        shot.save(QDir(QStringLiteral(WYN_SCREENSHOT_DIR)).filePath(QStringLiteral("wynwindow.png")));
        QCOMPARE(shot.size(), QSize(420, 260));

        const QRgb border = QColor(0x20, 0x40, 0xA0).rgb();
        const QRgb background = window.background().color().rgb();
        QCOMPARE(shot.pixel(0, 130), border);
        QCOMPARE(shot.pixel(1, 130), border);
        QCOMPARE(shot.pixel(419, 200), border);
        QCOMPARE(shot.pixel(210, 259), border);
        QCOMPARE(shot.pixel(2, 130), background);
        QCOMPARE(shot.pixel(210, 200), background);

        WynTitleBar* bar = window.titleBar();
        const QRect title = bar->titleLabel()->geometry().translated(bar->pos());
        QVERIFY2(differsFrom(shot, title, background), "the title text is painted");
        QVERIFY(qAbs(title.center().x() - 210) <= 2);
        WynButton* close = bar->button(WynTitleBar::CloseButton);
        const QRect closeArea = close->geometry().translated(bar->pos());
        QVERIFY(closeArea.right() >= 400);
        QVERIFY2(differsFrom(shot, closeArea, background), "the close icon is painted");
        QVERIFY(bar->button(WynTitleBar::MinimizeButton)->isVisible());
        QVERIFY(!bar->restoreButton()->isVisible());
    }
};

QTEST_MAIN(TestWynWindowScreenshot)
#include "tst_wynwindowscreenshot.moc"
