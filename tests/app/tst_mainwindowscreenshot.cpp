// The main window on a real X server: a screen grab shows the title bar with its title and
// buttons, the menu bar over its delimiter line, the status bar with the page controls of the
// current document and both side bars open beside the viewer, and a real click on a menu opens it. Run under xvfb-run; without an X display
// it skips.

#include "application.h"
#include "core/docwrapper.h"
#include "shared/settingsprovider.h"
#include "sx/sxglobal.h"
#include "ui/mainwindow/mainwindow.h"
#include "shared/actionsprovider.h"
#include "ui/mainwindow/leftsidebar.h"
#include "ui/mainwindow/menubar.h"
#include "ui/mainwindow/rightsidebar.h"
#include "ui/mainwindow/sidebarscontainer.h"
#include "ui/mainwindow/statusbar.h"
#include "ui/mainwindow/titlebaractions.h"

#include "applicationmain.h"
#include "pdfbuild.h"

#include <wyndesktopapp/style/wynstyle.h>
#include <wyndesktopapp/widgets/wynbutton.h>
#include <wyndesktopapp/widgets/wynlabel.h>
#include <wyndesktopapp/widgets/wynlineedit.h>
#include <wyndesktopapp/widgets/wynpopupmenu.h>
#include <wyndesktopapp/widgets/wynpopupmenubutton.h>
#include <wyndesktopapp/widgets/wynstackedwidget.h>
#include <wyndesktopapp/widgets/wyntitlebar.h>
#include <wyndesktopapp/wynui.h>

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest>

// Last: the X headers define macros that clash with Qt names.
#include "realpointer.h"

namespace {

// Pixels of the rectangle (in image coordinates) that differ clearly from the colour.
int pixelsUnlike(const QImage& image, const QRect& rect, const QColor& colour)
{
    int count = 0;
    const QRect r = rect.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (qAbs(c.red() - colour.red()) + qAbs(c.green() - colour.green()) + qAbs(c.blue() - colour.blue()) > 90)
                ++count;
        }
    return count;
}

} // namespace

class TestMainWindowScreenshot : public QObject {
    Q_OBJECT

public:
    explicit TestMainWindowScreenshot(const QString& dataDir)
        : m_dataDir(dataDir)
    {
    }

private slots:
    void initTestCase()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("needs an X display: run under xvfb-run -a -s \"-screen 0 1920x1080x24\"");
        QVERIFY(m_files.isValid());
        SX::Internal::setEngineFolder(QStringLiteral(APP_BIN_DIR));
        Application* app = Application::instance();
        app->setSettings(new SettingsProvider(m_dataDir + QStringLiteral("/wynpdfeditor.ini"),
                                              QSettings::IniFormat, app));
        QVERIFY(app->init());
        emit app->splashDestroyed();
        m_window = qobject_cast<MainWindow*>(WynUi::instance()->mainWindow());
        QVERIFY(m_window);
        const QString path = m_files.filePath(QStringLiteral("pages.pdf"));
        QVERIFY(PdfBuild::write(path, PdfBuild::document({PdfBuild::Page(), PdfBuild::Page(), PdfBuild::Page()})));
        app->openPdfFiles({path});
        QCOMPARE(app->docWrappers().size(), 1);
        app->setCurrentDocWrapper(app->docWrappers().first());
        m_window->showAndActivate();
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
        QTRY_VERIFY(m_window->statusBar()->pageEdit()->isVisible());
        // Shown is not yet painted: the checks start once the title and the page count are on the screen.
        QTRY_VERIFY_WITH_TIMEOUT([this] {
            const QImage shot = grab();
            StatusBar* status = m_window->statusBar();
            const QColor titleBackground = shot.pixelColor(local(m_window->titleBar(), QPoint(2, 2)));
            const QColor statusBackground = shot.pixelColor(local(status, QPoint(status->width() - 3, 2)));
            return pixelsUnlike(shot, rectOf(m_window->titleBar()->titleLabel()), titleBackground) > 30
                && pixelsUnlike(shot, rectOf(status->pageCountLabel()), statusBackground) > 10;
        }(), 15000);
    }

    void cleanupTestCase()
    {
        if (m_window)
            m_window->hide();
    }

    void barsOnScreen()
    {
        const QImage shot = grab();
        shot.save(QDir(QStringLiteral(WYN_SCREENSHOT_DIR)).filePath(QStringLiteral("mainwindow.png")));
        WynStyle* style = WynStyle::instance();
        QVERIFY(style);

        // The title, in the middle of the title bar.
        QLabel* title = m_window->titleBar()->titleLabel();
        const QColor titleBackground = shot.pixelColor(local(m_window->titleBar(), QPoint(2, 2)));
        QVERIFY2(pixelsUnlike(shot, rectOf(title), titleBackground) > 30, "no title text");
        const QRect bar = rectOf(m_window->titleBar());
        QVERIFY(qAbs(rectOf(title).center().x() - bar.center().x()) < bar.width() / 4);

        // The title-bar buttons show their icons.
        for (int i = 0; i < m_window->titleBarActions()->buttonCount(); ++i) {
            WynButton* button = m_window->titleBarActions()->button(i);
            QVERIFY2(pixelsUnlike(shot, rectOf(button), titleBackground) > 5, qPrintable(QString::number(i)));
        }

        // The menu texts, over a 1-pixel line of the delimiter colour.
        MenuBar* menuBar = m_window->menuBar();
        const QColor menuBackground = shot.pixelColor(local(menuBar, QPoint(menuBar->width() - 3, 2)));
        for (WynPopupMenuButton* menu : menuBar->menus())
            QVERIFY2(pixelsUnlike(shot, rectOf(menu), menuBackground) > 10, qPrintable(menu->text()));
        const QPoint line = local(menuBar, QPoint(menuBar->width() / 2, menuBar->height() + 3));
        QCOMPARE(shot.pixelColor(line).rgb(), style->color(1).rgb());
        QVERIFY(shot.pixelColor(line - QPoint(0, 2)).rgb() != style->color(1).rgb());

        // The status bar's page field and count of the three pages.
        StatusBar* status = m_window->statusBar();
        const QColor statusBackground = shot.pixelColor(local(status, QPoint(status->width() - 3, 2)));
        QVERIFY(pixelsUnlike(shot, rectOf(status->pageEdit()), statusBackground) > 10);
        QVERIFY(pixelsUnlike(shot, rectOf(status->pageCountLabel()), statusBackground) > 10);
        QVERIFY(pixelsUnlike(shot, rectOf(status->infoLabel()), statusBackground) > 10);
        QVERIFY(rectOf(status).bottom() >= rectOf(m_window->documentArea()).bottom());
    }

    void sideBarsOnScreen()
    {
        SideBarsContainer* container = m_window->sideBarsContainer();
        LeftSideBar* left = container->leftSideBar();
        RightSideBar* right = container->rightSideBar();
        left->setExpanded(true);
        Application::instance()->actionsProvider()->triggerAction(Enums::NavBar_ShowTab,
                                                                  QVariant::fromValue(Enums::Thumbnails));
        WynStyle* style = WynStyle::instance();
        const QColor strip = style->color(1000);
        const QColor column = style->color(1002);
        // The bars open and lay out after the action: the checks start once both show their column titles.
        QTRY_VERIFY_WITH_TIMEOUT([&] {
            const QImage image = grab();
            for (AbstractSideBar* bar : {static_cast<AbstractSideBar*>(left), static_cast<AbstractSideBar*>(right)})
                if (bar->width() != 240 || pixelsUnlike(image, rectOf(bar->titleLabel()), column) <= 10)
                    return false;
            return true;
        }(), 15000);
        const QImage shot = grab();
        shot.save(QDir(QStringLiteral(WYN_SCREENSHOT_DIR)).filePath(QStringLiteral("mainwindowsidebars.png")));

        // Both strips on the outer edges, in the strip colour, with their buttons' icons on them.
        for (AbstractSideBar* bar : {static_cast<AbstractSideBar*>(left), static_cast<AbstractSideBar*>(right)}) {
            QWidget* tabs = bar->findChild<QWidget*>(QStringLiteral("TabBar"));
            QVERIFY(tabs);
            QCOMPARE(shot.pixelColor(local(tabs, QPoint(1, tabs->height() - 3))).rgb(), strip.rgb());
            QVERIFY2(pixelsUnlike(shot, rectOf(bar->tabsButtonsStack()), strip) > 50, qPrintable(bar->objectName()));
            QVERIFY(pixelsUnlike(shot, rectOf(bar->headerButton(0)), strip) > 5);
            // The content column and its title.
            QWidget* content = bar->findChild<QWidget*>(QStringLiteral("Content"));
            QCOMPARE(shot.pixelColor(local(content, QPoint(content->width() / 2, content->height() - 6))).rgb(),
                     column.rgb());
            QVERIFY2(pixelsUnlike(shot, rectOf(bar->titleLabel()), column) > 10, qPrintable(bar->objectName()));
            // The resizer line faces the viewer.
            QCOMPARE(shot.pixelColor(local(bar->resizer(), QPoint(0, bar->height() / 2))).rgb(), style->color(1024).rgb());
        }
        QVERIFY(rectOf(left->tabsButtonsStack()).left() < rectOf(left->pagesStack()).left());
        QVERIFY(rectOf(right->tabsButtonsStack()).left() > rectOf(right->pagesStack()).left());
        QCOMPARE(left->width(), 240);
        QCOMPARE(right->width(), 240);

        // The page shows between the bars, not under them.
        const QRect room = rectOf(container->placeholder());
        QCOMPARE(room.left(), rectOf(left).right() + 1);
        QCOMPARE(room.right(), rectOf(right).left() - 1);
        const QColor viewerBackground = shot.pixelColor(room.topLeft() + QPoint(3, 3));
        QVERIFY(viewerBackground.rgb() != column.rgb());
    }

    void menuOpensByClick()
    {
        RealPointer pointer;
        if (!pointer.isAvailable())
            QSKIP("needs the XTest extension (libXtst)");
        WynPopupMenuButton* file = m_window->menuBar()->menus().first();
        pointer.click(file->mapToGlobal(file->rect().center()));
        QTRY_VERIFY(file->isPopupVisible());
        WynPopupMenu* menu = file->popupMenu();
        QTRY_COMPARE(menu->windowOpacity(), 1.0);
        // The menu lies below its button, and shows its items' texts once it has painted.
        const QRect area = QRect(menu->mapToGlobal(QPoint(0, 0)), menu->size());
        const auto itemsShown = [&area](const QImage& image) {
            const QColor background = image.pixelColor(area.topLeft() + QPoint(area.width() - 4, area.height() / 2));
            return pixelsUnlike(image, area, background) > 100;
        };
        QTRY_VERIFY_WITH_TIMEOUT(itemsShown(grab()), 15000);
        const QImage shot = grab();
        shot.save(QDir(QStringLiteral(WYN_SCREENSHOT_DIR)).filePath(QStringLiteral("mainwindowmenu.png")));
        QVERIFY(area.top() >= file->mapToGlobal(QPoint(0, file->height())).y() - 2);
        QVERIFY(itemsShown(shot));
        pointer.click(file->mapToGlobal(file->rect().center()));
        QTRY_VERIFY(!file->isPopupVisible());
    }

private:
    QImage grab() const
    {
        QScreen* screen = QGuiApplication::primaryScreen();
        return screen->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
    }
    static QPoint local(QWidget* widget, const QPoint& point) { return widget->mapToGlobal(point); }
    static QRect rectOf(QWidget* widget) { return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size()); }

    QString m_dataDir;
    QTemporaryDir m_files;
    MainWindow* m_window = nullptr;
};

APPLICATION_TEST_MAIN(TestMainWindowScreenshot)

#include "tst_mainwindowscreenshot.moc"
