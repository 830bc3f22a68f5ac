// The first-run tour on a real X server: the first show of the main window starts it over the
// tool-mode buttons (the screen dims everything but the first button, with the balloon under it),
// the keys walk through the four steps and the closing page, Esc ends it, the side-bar resizers
// are off meanwhile, and the hidden Fill forms button shows only during its step. The mark in the
// settings keeps a second start from showing it; Help > Show intro runs it again. Run under
// xvfb-run; without an X display it skips.

#include "application.h"
#include "shared/actionsprovider.h"
#include "shared/settingsprovider.h"
#include "sx/sxglobal.h"
#include "ui/mainwindow/abstractsidebar.h"
#include "ui/mainwindow/introoverlay.h"
#include "ui/mainwindow/leftsidebar.h"
#include "ui/mainwindow/maintoolbar.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/mainwindow/rightsidebar.h"
#include "ui/mainwindow/sidebarscontainer.h"

#include "applicationmain.h"
#include "logcapture.h"

#include <wyndesktopapp/widgets/wynbutton.h>
#include <wyndesktopapp/wynui.h>

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QSettings>
#include <QtTest>

namespace {

QImage grabScreen()
{
    return QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
}

int brightness(const QColor& c)
{
    return c.red() + c.green() + c.blue();
}

} // namespace

class TestIntroOverlay : public QObject {
    Q_OBJECT

public:
    explicit TestIntroOverlay(const QString& dataDir)
        : m_dataDir(dataDir)
    {
    }

private slots:
    void initTestCase();
    void cleanupTestCase();
    void firstStartRunsTour();
    void secondStartShowsNoTour();

private:
    MainWindow* window() const { return qobject_cast<MainWindow*>(WynUi::instance()->mainWindow()); }
    IntroOverlay* overlay() const { return window()->findChild<IntroOverlay*>(); }
    bool resizersEnabled() const
    {
        SideBarsContainer* bars = window()->sideBarsContainer();
        return bars->leftSideBar()->resizer()->isEnabled() && bars->rightSideBar()->resizer()->isEnabled();
    }
    void waitForStep(int index);

    QString m_dataDir;
    QString m_ini;
};

void TestIntroOverlay::initTestCase()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("needs an X display: run under xvfb-run -a -s \"-screen 0 1920x1080x24\"");
    // A first start: the settings hold no mark yet.
    m_ini = m_dataDir + QStringLiteral("/wynpdfeditor.ini");
    QSettings(m_ini, QSettings::IniFormat).remove(QStringLiteral("introOverlayWasShowed"));
    SX::Internal::setEngineFolder(QStringLiteral(APP_BIN_DIR));
    Application* app = Application::instance();
    app->setSettings(new SettingsProvider(m_ini, QSettings::IniFormat, app));
    QVERIFY(!SettingsProvider::instance()->get_introOverlayWasShowed());
    QVERIFY(app->init());
    emit app->splashDestroyed();
    QVERIFY(window());
}

void TestIntroOverlay::cleanupTestCase()
{
    if (window())
        window()->hide();
}

void TestIntroOverlay::waitForStep(int index)
{
    QTRY_COMPARE(overlay()->currentStep(), index);
    IntroBalloon* balloon = overlay()->balloon();
    // The balloon has come to rest under its target.
    QTRY_VERIFY(balloon->isVisible());
    const QRect target = overlay()->current().targetRect();
    QTRY_COMPARE(balloon->geometry().topLeft(), QPoint(target.center().x() - 24, target.bottom() + 1));
}

void TestIntroOverlay::firstStartRunsTour()
{
    MainToolBar* bar = window()->mainToolBar();
    WynButton* formsButton = bar->modeButton(Enums::ToolMode::FormsMode);
    QVERIFY(formsButton->isHidden());
    LogCapture log;

    window()->showAndActivate();
    QVERIFY(QTest::qWaitForWindowExposed(window()));
    QVERIFY(overlay());
    QPointer<IntroOverlay> tour = overlay();
    // Marked before it runs, and the bars keep their widths meanwhile.
    QVERIFY(SettingsProvider::instance()->get_introOverlayWasShowed());
    QVERIFY(!resizersEnabled());
    QCOMPARE(tour->geometry(), window()->rect());

    // Step 1: the Edit button, undimmed and framed, the rest of the window dimmed.
    waitForStep(0);
    QCOMPARE(tour->current().target.data(), static_cast<QWidget*>(bar->modeButton(Enums::ToolMode::ContentMode)));
    QVERIFY(tour->balloon()->textLabel()->text().contains(QStringLiteral("<b>Edit</b>")));
    QVERIFY(tour->balloon()->stepButton(0)->isChecked());
    WynButton* edit = bar->modeButton(Enums::ToolMode::ContentMode);
    WynButton* annotate = bar->modeButton(Enums::ToolMode::AnnotsMode);
    const QPoint inside = edit->mapToGlobal(QPoint(4, 4));
    const QPoint dimmed = annotate->mapToGlobal(QPoint(4, 4));
    // The dimming fades in: the screen is taken once it has reached the rest of the window.
    QTRY_VERIFY_WITH_TIMEOUT([&] {
        const QImage image = grabScreen();
        return brightness(image.pixelColor(inside)) > brightness(image.pixelColor(dimmed)) + 150;
    }(), 15000);
    const QImage shot = grabScreen();
    shot.save(QDir(QStringLiteral(WYN_SCREENSHOT_DIR)).filePath(QStringLiteral("introstep1.png")));
    QVERIFY2(brightness(shot.pixelColor(inside)) > brightness(shot.pixelColor(dimmed)) + 150,
             qPrintable(QStringLiteral("%1 vs %2").arg(shot.pixelColor(inside).name(), shot.pixelColor(dimmed).name())));
    // The frame in the highlight colour along the button's edge.
    const QColor frame = shot.pixelColor(edit->mapToGlobal(QPoint(edit->width() / 2, 0)));
    QVERIFY2(frame.red() > 150 && frame.green() < 100, qPrintable(frame.name()));
    // The balloon's white face under the button.
    IntroBalloon* balloon = tour->balloon();
    QVERIFY2(balloon->height() > 100, qPrintable(QString::number(balloon->height())));
    QCOMPARE(shot.pixelColor(balloon->mapToGlobal(QPoint(6, balloon->height() - 6))).rgb(), qRgb(255, 255, 255));

    // Enter and Right go on, Left goes back.
    QTest::keyClick(tour, Qt::Key_Return);
    waitForStep(1);
    QCOMPARE(tour->current().target.data(), static_cast<QWidget*>(annotate));
    QTest::keyClick(tour, Qt::Key_Right);
    waitForStep(2);
    QCOMPARE(tour->current().target.data(), static_cast<QWidget*>(bar->modeButton(Enums::ToolMode::ManagePagesMode)));
    QTest::keyClick(tour, Qt::Key_Left);
    waitForStep(1);
    QTest::keyClick(tour, Qt::Key_Space);
    waitForStep(2);
    // The step of Fill forms shows its button, hidden without a document with fields.
    QTest::keyClick(tour, Qt::Key_Return);
    waitForStep(3);
    QCOMPARE(tour->current().target.data(), static_cast<QWidget*>(formsButton));
    QVERIFY(formsButton->isVisible());
    QVERIFY(tour->balloon()->stepButton(3)->isChecked());

    // After the last step the closing page, in the middle of the window.
    QTest::keyClick(tour, Qt::Key_Return);
    QCOMPARE(tour->currentStep(), 4);
    QTRY_VERIFY(tour->finishPage()->isVisible());
    QTRY_VERIFY(!tour->balloon()->isVisible());
    QVERIFY(!tour->current().target);
    QVERIFY(qAbs(tour->finishPage()->geometry().center().x() - tour->width() / 2) < 10);
    QCOMPARE(tour->finishPage()->textLabel()->text(), QStringLiteral("Thank you for choosing Wynfield PDF Editor!"));

    // Esc ends it: the overlay fades out and goes, the resizers come back, the forms button hides.
    QTest::keyClick(tour, Qt::Key_Escape);
    QTRY_VERIFY(!tour);
    QVERIFY(resizersEnabled());
    QVERIFY(formsButton->isHidden());
    QVERIFY(log.texts(QStringLiteral("pdf.ui.mainwindow")).contains(QStringLiteral("Intro finished")));
}

void TestIntroOverlay::secondStartShowsNoTour()
{
    // The mark is in the file, where the next start reads it.
    QVERIFY(QSettings(m_ini, QSettings::IniFormat).value(QStringLiteral("introOverlayWasShowed")).toBool());
    window()->hide();
    window()->showAndActivate();
    QVERIFY(QTest::qWaitForWindowExposed(window()));
    // What is tested: no tour comes a while after the show either.
    QTest::qWait(200);
    QVERIFY(!overlay());

    // Show intro runs it again; Esc ends it before its first step.
    ActionsProvider::instance()->triggerAction(Enums::Help_Intro);
    QPointer<IntroOverlay> tour = overlay();
    QVERIFY(tour);
    QVERIFY(!resizersEnabled());
    // A second request while it runs makes no second tour.
    ActionsProvider::instance()->triggerAction(Enums::Help_Intro);
    QCOMPARE(window()->findChildren<IntroOverlay*>().size(), 1);
    QTest::keyClick(tour, Qt::Key_Escape);
    QTRY_VERIFY(!tour);
    QVERIFY(resizersEnabled());
}

APPLICATION_TEST_MAIN(TestIntroOverlay)
#include "tst_introoverlay.moc"
