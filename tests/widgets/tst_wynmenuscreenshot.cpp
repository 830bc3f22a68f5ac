// Menus on a real X server, where an open popup holds the pointer grab: real clicks outside close
// the popups (or not, on another popup), a click on the opener button toggles its menu, widgets
// below keep their hover look, the menu bar switches menus on hover, and a screen grab shows a
// menu with its sub-menu open. Clicks go through the XTest extension, so they take the same path
// through the server's grab as a user's. With xcompmgr the menus' drop shadows are checked too.
// Run under xvfb-run; without an X display it skips.

#include "../support/testcompositor.h"
#include "style/wynstyle.h"
#include "widgets/shadowcontainer.h"
#include "widgets/wynbutton.h"
#include "widgets/wynmenu.h"
#include "widgets/wynmenubar.h"
#include "widgets/wynpopupmenu.h"
#include "widgets/wynpopupmenubutton.h"
#include "widgets/wyntitlebar.h"
#include "widgets/wynwindow.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCursor>
#include <QDir>
#include <QImage>
#include <QLoggingCategory>
#include <QScreen>
#include <QtTest>

// Last: the X headers define macros that clash with Qt names.
#include "../support/realpointer.h"

namespace {

constexpr int ItemType = 9;
constexpr int SubMenuItemType = 10;

// An ordinary window of known colour, placed where the test wants it (there is no window manager).
class Host : public QWidget {
public:
    explicit Host(const QRect& geometry)
    {
        setWindowFlags(Qt::FramelessWindowHint);
        setAutoFillBackground(true);
        QPalette p = palette();
        p.setColor(QPalette::Window, QColor(0x30, 0x30, 0x30));
        setPalette(p);
        setGeometry(geometry);
        show();
        QVERIFY(QTest::qWaitForWindowExposed(this));
    }
};

// A menu of plain items and one sub-menu button, opened at a given place, with the sub-menu open.
struct MenuWithSubMenu {
    MenuWithSubMenu(const QPoint& at)
    {
        for (const char* text : {"Open", "Save", "Close"}) {
            WynButton* item = menu.addButton(QString::fromLatin1(text), ItemType);
            item->setFixedHeight(30);
        }
        sub = menu.addPopupMenuButton(SubMenuItemType, Qt::RightEdge, Qt::AlignTop);
        sub->setText(QStringLiteral("Recent files"));
        sub->setFixedHeight(30);
        for (const char* text : {"one.pdf", "two.pdf"}) {
            WynButton* item = sub->popupMenu()->addButton(QString::fromLatin1(text), ItemType);
            item->setFixedHeight(30);
        }
        QCursor::setPos(at);
        menu.showAtCursor();
        QVERIFY(QTest::qWaitForWindowExposed(&menu));
        sub->showPopupWithoutAnimation();
        QTRY_VERIFY(sub->isPopupVisible());
        // The fades end before anything looks at the menus.
        QTRY_COMPARE(menu.windowOpacity(), 1.0);
    }

    WynPopupMenu menu;
    WynPopupMenuButton* sub = nullptr;
};

bool isX11()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

} // namespace

class TestWynMenuScreenshot : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("wyn.*=false"));
        if (!isX11())
            QSKIP("needs an X display: run under xvfb-run -a -s \"-screen 0 1920x1080x24\"");
        if (!m_pointer.isAvailable())
            QSKIP("needs the XTest extension (libXtst)");
    }

    void cleanup()
    {
        WynPopup::closeAllPopups();
        QTRY_VERIFY(!QApplication::activePopupWidget());
    }

    void openerClickToggles()
    {
        Host host(QRect(100, 100, 600, 400));
        WynPopupMenuButton button(8, WynPopupMenuButton::OpenOnClick, Qt::BottomEdge, Qt::AlignLeft, &host);
        button.setText(QStringLiteral("File"));
        button.setGeometry(20, 20, 80, 30);
        button.show();
        button.popupMenu()->addButton(QStringLiteral("Open"), ItemType);
        const QPoint onButton = WynWidget::globalRect(&button).center();

        m_pointer.click(onButton);
        QTRY_VERIFY(button.isPopupVisible());
        QVERIFY(button.isChecked());
        // The click on the opener reaches it through the grab and unchecks it, which closes the
        // menu; it is not taken for an outside click that closes the menu and then reopens it.
        QSignalSpy toggledOff(&button, &WynButton::toggled);
        m_pointer.click(onButton);
        QTRY_VERIFY(!button.isPopupVisible());
        QVERIFY(!button.isChecked());
        QCOMPARE(toggledOff.count(), 1);
        QCOMPARE(toggledOff.first().first().toBool(), false);
        m_pointer.click(onButton);
        QTRY_VERIFY(button.isPopupVisible());

        // An outside click unchecks it without a toggle.
        QSignalSpy toggled(&button, &WynButton::toggled);
        m_pointer.click(host.mapToGlobal(QPoint(400, 300)));
        QTRY_VERIFY(!button.isPopupVisible());
        QVERIFY(!button.isChecked());
        QCOMPARE(toggled.count(), 0);
    }

    void outsideClick_data()
    {
        QTest::addColumn<QString>("where");
        QTest::addColumn<bool>("menusOpen");
        QTest::newRow("another window of the program") << "window" << false;
        QTest::newRow("a framework window's title bar") << "caption" << false;
        QTest::newRow("the desktop") << "desktop" << false;
        QTest::newRow("the parent menu, another popup") << "parent" << true;
    }
    void outsideClick()
    {
        QFETCH(QString, where);
        QFETCH(bool, menusOpen);
        Host host(QRect(100, 100, 500, 400));
        WynWindow framed(WynWindow::HasTitleBar);
        framed.setTitle(QStringLiteral("Framed"));
        framed.setGeometry(700, 100, 400, 300);
        framed.show();
        QVERIFY(QTest::qWaitForWindowExposed(&framed));
        MenuWithSubMenu m(QPoint(150, 150));
        QCOMPARE(QApplication::activePopupWidget(), m.sub->popupMenu());

        QPoint at;
        if (where == QLatin1String("window"))
            at = host.mapToGlobal(QPoint(450, 350));
        else if (where == QLatin1String("caption"))
            at = framed.titleBar()->mapToGlobal(QPoint(100, framed.titleBar()->height() / 2));
        else if (where == QLatin1String("desktop"))
            at = QPoint(1500, 900);
        else
            // The menu's border, clear of its items.
            at = m.menu.mapToGlobal(QPoint(m.menu.width() / 2, 0));
        QCOMPARE(QApplication::widgetAt(at) == nullptr, where == QLatin1String("desktop"));
        m_pointer.click(at);
        if (menusOpen) {
            // What is tested: the menus stay open a while after the click.
            QTest::qWait(100);
            QVERIFY(m.menu.isVisible());
            QVERIFY(m.sub->isPopupVisible());
        } else {
            QTRY_VERIFY(!m.menu.isVisible());
            QVERIFY(!m.sub->isPopupVisible());
            QVERIFY(!QApplication::activePopupWidget());
        }
    }

    // The popup has the pointer, yet a framework button below shows hover while the cursor is on it.
    void hoverBelowTheGrab()
    {
        Host host(QRect(100, 100, 600, 400));
        WynButton below(&host);
        below.setText(QStringLiteral("Below"));
        below.setGeometry(400, 300, 100, 30);
        below.show();
        WynPopupMenu menu;
        menu.addButton(QStringLiteral("Item"), ItemType);
        QCursor::setPos(host.mapToGlobal(QPoint(20, 20)));
        menu.showAtCursor();
        QTRY_VERIFY(menu.isVisible());

        m_pointer.moveTo(WynWidget::globalRect(&below).center());
        QTRY_VERIFY(below.isHovered());
        QCOMPARE(QApplication::activePopupWidget(), &menu);
        m_pointer.moveTo(host.mapToGlobal(QPoint(550, 100)));
        QTRY_VERIFY(!below.isHovered());
    }

    void menuBarSwitchesOnHover()
    {
        Host host(QRect(100, 100, 600, 400));
        auto* bar = new WynMenuBar(&host);
        QList<WynPopupMenuButton*> entries;
        for (const char* text : {"File", "Edit", "View"}) {
            WynPopupMenuButton* entry = bar->addMenu();
            entry->setText(QString::fromLatin1(text));
            entry->setFixedSize(80, 30);
            entry->popupMenu()->addButton(QStringLiteral("Item of %1").arg(QLatin1String(text)), ItemType);
            entries << entry;
        }
        bar->addStretch(1);
        bar->setGeometry(0, 0, 600, 30);
        bar->show();
        auto centre = [](QWidget* w) { return WynWidget::globalRect(w).center(); };

        // Nothing open: resting on an entry opens nothing, well past the switch delay (the wait is
        // what is tested).
        m_pointer.moveTo(centre(entries[1]));
        QTest::qWait(450);
        for (WynPopupMenuButton* entry : entries)
            QVERIFY(!entry->isPopupVisible());

        m_pointer.click(centre(entries[0]));
        QTRY_VERIFY(entries[0]->isPopupVisible());
        // Passing over Edit on the way to View switches to View only.
        m_pointer.moveTo(centre(entries[1]));
        m_pointer.moveTo(centre(entries[2]));
        QTRY_VERIFY(entries[2]->isPopupVisible());
        QVERIFY(!entries[0]->isPopupVisible());
        QVERIFY(!entries[1]->isPopupVisible());
        QVERIFY(!entries[0]->isChecked());
        QVERIFY(entries[2]->isChecked());
        QCOMPARE(QApplication::activePopupWidget(), entries[2]->popupMenu());
    }

    void menuWithSubMenuScreenshot()
    {
        Host host(QRect(50, 50, 800, 500));
        MenuWithSubMenu m(QPoint(150, 150));
        const QRect menuRect = m.menu.geometry();
        const QRect subRect = m.sub->popupMenu()->geometry();
        // Beside the sub-menu's entry, overlapping the menu by the style's offset.
        QCOMPARE(subRect.left(), WynWidget::globalRect(m.sub).right() + 1 - 3);
        QCOMPARE(subRect.top(), WynWidget::globalRect(m.sub).top() + 3);

        const QRect area = menuRect.united(subRect).adjusted(-20, -20, 20, 20);
        QImage shot;
        const auto grab = [&] {
            shot = QGuiApplication::primaryScreen()
                       ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
                       .toImage()
                       .convertToFormat(QImage::Format_RGB32);
        };
        auto at = [&](const QPoint& global) { return QColor(shot.pixel(global - area.topLeft())); };
        // Exposed is not yet painted: the screen is taken once both menus show their borders.
        const QColor border(0xAC, 0xAC, 0xAC);
        QTRY_VERIFY_WITH_TIMEOUT([&] {
            grab();
            return at(QPoint(menuRect.left(), menuRect.center().y())) == border
                && at(QPoint(subRect.right(), subRect.center().y())) == border;
        }(), 15000);
        shot.save(QDir(QStringLiteral(WYN_SCREENSHOT_DIR)).filePath(QStringLiteral("wynpopupmenu.png")));

        const QColor white(0xFF, 0xFF, 0xFF);
        const QColor hostColour(0x30, 0x30, 0x30);
        // Both menus: border on the outer edge, white inside, the host beyond.
        for (const QRect& r : {menuRect, subRect}) {
            QCOMPARE(at(QPoint(r.left(), r.center().y())), border);
            QCOMPARE(at(QPoint(r.center().x(), r.bottom())), border);
            QCOMPARE(at(QPoint(r.left() + 2, r.top() + 2)), white);
            QCOMPARE(at(QPoint(r.center().x(), r.bottom() + 5)), hostColour);
        }
        QCOMPARE(at(QPoint(subRect.right(), subRect.center().y())), border);
        // Text is painted in the items of both menus.
        auto hasInk = [&](const QRect& r) {
            for (int y = r.top(); y <= r.bottom(); ++y)
                for (int x = r.left(); x <= r.right(); ++x)
                    if (QColor(shot.pixel(QPoint(x, y) - area.topLeft())).lightness() < 128)
                        return true;
            return false;
        };
        QVERIFY2(hasInk(WynWidget::globalRect(m.menu.itemLayout()->itemAt(0)->widget()).adjusted(2, 2, -2, -2)),
                 "the first item's text shows");
        QWidget* inner = m.sub->popupMenu()->itemLayout()->itemAt(0)->widget();
        QVERIFY2(hasInk(WynWidget::globalRect(inner).adjusted(2, 2, -2, -2)), "the sub-menu's text shows");
    }

    // Last, since the compositor changes how every later window is made.
    void shadowsWithCompositor()
    {
        if (!TestCompositor::installed())
            QSKIP("needs xcompmgr");
        QVERIFY(m_compositor.start());

        Host host(QRect(50, 50, 800, 500));
        std::unique_ptr<WynMenu> actions(WynStyle().createMenu(35));
        actions->addAction(QStringLiteral("Cut"));
        actions->addAction(QStringLiteral("Copy"));
        actions->popup(QPoint(650, 150));
        QTRY_VERIFY(actions->isVisible());
        QVERIFY(actions->shadowWindow());
        QTRY_VERIFY(actions->shadowWindow()->isVisible());
        MenuWithSubMenu m(QPoint(150, 150));
        QVERIFY(m.menu.shadowContainer());

        const QRect area(50, 50, 800, 500);
        QImage shot;
        auto lightness = [&](const QPoint& global) { return QColor(shot.pixel(global - area.topLeft())).lightness(); };
        const int hostLightness = QColor(0x30, 0x30, 0x30).lightness();
        // The shadows are windows of their own, composited after they show: the screen is taken once
        // both show below their menus.
        QTRY_VERIFY_WITH_TIMEOUT([&] {
            shot = QGuiApplication::primaryScreen()
                       ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
                       .toImage()
                       .convertToFormat(QImage::Format_RGB32);
            for (const QRect& r : {actions->geometry(), m.menu.geometry()})
                if (lightness(QPoint(r.center().x(), r.bottom() + 4)) <= hostLightness + 10)
                    return false;
            return true;
        }(), 15000);
        shot.save(QDir(QStringLiteral(WYN_SCREENSHOT_DIR)).filePath(QStringLiteral("wynmenushadow.png")));
        // Both kinds of menu: a lighter shadow just outside the edge, the bare host well beyond it.
        for (const QRect& r : {actions->geometry(), m.menu.geometry()}) {
            QVERIFY2(lightness(QPoint(r.center().x(), r.bottom() + 4)) > hostLightness + 10, "shadow below");
            QVERIFY2(lightness(QPoint(r.left() - 3, r.center().y())) > hostLightness + 10, "shadow at the left");
            QCOMPARE(lightness(QPoint(r.center().x(), r.bottom() + 40)), hostLightness);
        }
        actions->close();
        QTRY_VERIFY(!actions->shadowWindow()->isVisible());
    }

    void cleanupTestCase() { m_compositor.stop(); }

private:
    RealPointer m_pointer;
    TestCompositor m_compositor;
};

QTEST_MAIN(TestWynMenuScreenshot)
#include "tst_wynmenuscreenshot.moc"
