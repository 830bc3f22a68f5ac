// The progress dialog as a load shows it, read from the screen of a real X server: the title text, the
// bar filled as far as the value goes, and the cancel button with its text. Run under xvfb-run;
// without an X display it skips.

#include "shared/style.h"
#include "ui/progressdialog.h"

#include "looktest.h"
#include "wynuitest.h"

#include <wyndesktopapp/widgets/wynbutton.h>
#include <wyndesktopapp/widgets/wynprogressbar.h>
#include <wyndesktopapp/widgets/wyntitlebar.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QScreen>
#include <QStyleFactory>
#include <QtTest>

#include <memory>

namespace {

// The program's bar colours (its style sheet): groove and filled part.
const QRgb Groove = QColor(0xdb, 0xd9, 0xd5).rgb();
const QRgb Chunk = QColor(0xe2, 0x29, 0x4c).rgb();

// The number of pixels of the area that differ from its top-left pixel.
int marks(const QImage& image, const QRect& area)
{
    const QRgb ground = image.pixel(area.topLeft());
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            count += image.pixel(x, y) != ground;
    return count;
}

} // namespace

class TestProgressDialogScreenshot : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TestUi> m_ui;

    static QImage shot(QWidget* window)
    {
        return window->screen()->grabWindow(window->winId()).toImage().convertToFormat(QImage::Format_RGB32);
    }
    static QRect inWindow(QWidget* window, QWidget* child)
    {
        return QRect(child->mapTo(window, QPoint(0, 0)), child->size());
    }

private slots:
    void initTestCase()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("needs an X display: run under xvfb-run -a -s \"-screen 0 1920x1080x24\"");
        m_ui = std::make_unique<TestUi>();
        // The program's theme gives the bar its height and the dialog its width.
        QApplication::setStyle(new Style(QStyleFactory::create(QStringLiteral("Fusion"))));
        QVERIFY(WynStyle::instance() && WynStyle::instance()->metric(1014) > 0);
    }
    void cleanupTestCase() { m_ui.reset(); }

    void titleBarAndCancel()
    {
        ProgressDialog dialog;
        dialog.reset();
        dialog.threadSafeSetWindowTitle(QStringLiteral("Loading \"manual.pdf\""));
        dialog.setCancelButtonText(QStringLiteral("CANCEL"));
        dialog.setMessage(QStringLiteral("Check PDF document (page 5 of 10) ..."));
        dialog.setRange(0, 10);
        dialog.setValue(5);
        dialog.startProgress();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));

        auto* bar = dialog.findChild<WynProgressBar*>();
        QVERIFY(bar);
        const QRect barArea = inWindow(&dialog, bar);
        const int y = barArea.center().y();
        const QPoint early(barArea.left() + barArea.width() / 10, y);
        const QPoint late(barArea.left() + barArea.width() * 9 / 10, y);
        // Half way: filled at the start, the groove near the end.
        QTRY_COMPARE_WITH_TIMEOUT(shot(&dialog).pixel(early), Chunk, 10000);
        QImage image = shot(&dialog);
        image.save(QDir(QStringLiteral(WYN_SCREENSHOT_DIR)).filePath(QStringLiteral("progressdialog.png")));
        QCOMPARE(image.pixel(late), Groove);
        QCOMPARE(image.pixel(barArea.left() + barArea.width() * 4 / 10, y), Chunk);
        QCOMPARE(image.pixel(barArea.left() + barArea.width() * 6 / 10, y), Groove);

        // The title is written in the title bar, the cancel button carries its text.
        QLabel* title = dialog.titleBar()->titleLabel();
        QCOMPARE(title->text(), QStringLiteral("Loading \"manual.pdf\""));
        const QRect titleArea = inWindow(&dialog, title);
        QVERIFY(image.rect().contains(titleArea));
        QVERIFY2(marks(image, titleArea) > 40, "the title text is painted");
        QWidget* cancel = dialog.button(0);
        QVERIFY(cancel && cancel->isVisible() && cancel->isEnabled());
        QCOMPARE(qobject_cast<WynButton*>(cancel)->text(), QStringLiteral("CANCEL"));
        const QRect cancelArea = inWindow(&dialog, cancel);
        QVERIFY(image.rect().contains(cancelArea));
        QVERIFY2(marks(image, cancelArea.adjusted(2, 2, -2, -2)) > 40, "the cancel text is painted");
        // The button is not the bar: its own look, below it.
        QVERIFY(cancelArea.top() > barArea.bottom());

        // At the end the bar is full.
        dialog.setValue(10);
        QTRY_COMPARE_WITH_TIMEOUT(shot(&dialog).pixel(late), Chunk, 10000);

        dialog.finishProgress(0);
        QVERIFY(!dialog.isVisible());
    }
};

QTEST_MAIN(TestProgressDialogScreenshot)
#include "tst_progressdialogscreenshot.moc"
