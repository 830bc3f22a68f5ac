// Popups and menus without a real X server: where a menu opens (beside the cursor or its button,
// flipped and kept on the screen), Escape by mode, what item clicks close, hover-opened sub-menus,
// scrollable content, the open modes of the menu button, and the chrome of Qt action menus.
// The offscreen platform has one 800 x 600 screen at (0, 0) and a settable cursor.

#include "style/wynstyle.h"
#include "platform/linux/dwmadapter.h"
#include "widgets/shadowcontainer.h"
#include "widgets/wynbutton.h"
#include "widgets/wynmenu.h"
#include "widgets/wynpopupmenu.h"
#include "widgets/wynpopupmenubutton.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCursor>
#include <QListView>
#include <QLoggingCategory>
#include <QMenu>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStringListModel>
#include <QtTest>

namespace {

// Button type of the ordinary menu items here; the row for 9 in buttonPolish lists what such a
// button looks like after polishing.
constexpr int ItemType = 9;

// Content of a known size, so that the menu's size is known: the item plus the 1-pixel border.
QWidget* addBlock(WynPopupMenu* menu, const QSize& size)
{
    auto* block = new QWidget;
    block->setFixedSize(size);
    menu->itemLayout()->addWidget(block);
    return block;
}

// A screen-sized host window whose local coordinates are global ones.
class Host : public QWidget {
public:
    // Without a window frame the client area starts at (0, 0), so a button's geometry in the host
    // can be compared directly with a menu's position on the screen.
    Host()
    {
        setWindowFlags(Qt::FramelessWindowHint);
        setGeometry(0, 0, 800, 600);
        show();
        QVERIFY(QTest::qWaitForWindowExposed(this));
    }
};

// A menu-bar-like button at (100, 100) of the host, whose menu holds one item.
struct Opener : WynPopupMenuButton {
    // The type and the placement are fixed, and only the open mode varies between tests. The
    // button shows itself, as the menu of a hidden button does not open.
    Opener(int mode, QWidget* host)
        : WynPopupMenuButton(8, mode, Qt::BottomEdge, Qt::AlignLeft, host)
    {
        setGeometry(100, 100, 80, 30);
        show();
        item = popupMenu()->addButton(QStringLiteral("Item"), ItemType);
    }
    // Turns null when the item is deleted, which is how clearPopupMenu sees that the content is
    // really gone.
    QPointer<WynButton> item;
};

// Several rounds, because handling one event can post another. It does not wait for time to pass,
// so whatever depends on a delay is checked with QTRY_VERIFY instead.
void settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// Vetoes every showing of its menu.
class VetoButton : public WynPopupMenuButton {
public:
    VetoButton(QWidget* parent)
        : WynPopupMenuButton(8, OpenOnClick, Qt::BottomEdge, Qt::AlignLeft, parent)
    {
    }
    // Counts the hidden notifications; a menu that was never shown must not send one.
    int hiddenCalls = 0;

protected:
    // The override leaves the width alone and uses only the flag: setting it to false calls the
    // showing off.
    void adjustPopupWidth(bool* allow) override { *allow = false; }
    void popupHidden() override { ++hiddenCalls; }
};

} // namespace

class TestWynPopupMenu : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("wyn.*=false"));
        // The expected rectangles in the tables below are worked out for this screen. A failure in
        // initTestCase keeps the test functions from running, so a different screen is reported
        // once instead of as many wrong positions.
        QCOMPARE(QGuiApplication::primaryScreen()->availableGeometry(), QRect(0, 0, 800, 600));
    }

    // Runs after each data row too, so a popup left open by a failed check cannot take the mouse
    // or the keyboard from the next one.
    void cleanup()
    {
        WynPopup::closeAllPopups();
        settle();
    }

    void showAtCursor_data()
    {
        QTest::addColumn<QPoint>("cursor");
        QTest::addColumn<QRect>("expected");
        // The menu is 252 x 122.
        QTest::newRow("below the cursor") << QPoint(100, 100) << QRect(100, 101, 252, 122);
        // Below the cursor the menu would end at 551 + 122 = 673, past 600, so its bottom goes to
        // the cursor instead: 550 - 122 = 428.
        QTest::newRow("flipped above near the bottom") << QPoint(100, 550) << QRect(100, 428, 252, 122);
        // There is no flipping sideways here, only a shift: 700 + 252 passes 800, so x becomes 800
        // - 252 = 548.
        QTest::newRow("kept inside the right edge") << QPoint(700, 100) << QRect(548, 101, 252, 122);
        QTest::newRow("bottom right corner: flipped and kept inside") << QPoint(790, 590)
                                                                      << QRect(548, 468, 252, 122);
    }
    void showAtCursor()
    {
        QFETCH(QPoint, cursor);
        QFETCH(QRect, expected);
        WynPopupMenu menu;
        addBlock(&menu, QSize(250, 120));
        // showAtCursor takes its position from the cursor, which therefore has to be in place
        // first.
        QCursor::setPos(cursor);
        menu.showAtCursor();
        QVERIFY(menu.isVisible());
        QCOMPARE(menu.geometry(), expected);
        QCOMPARE(QApplication::activePopupWidget(), &menu);
    }

    // The first offset value is measured away from the button's edge and the second along that
    // edge, whichever edge it is. Below a button at (100, 100, 80, 30) the offset (-3, 3) gives y
    // = 130 - 3 = 127 and x = 100 + 3 = 103; to the right of one 200 wide it gives x = 300 - 3 =
    // 297 and y = 103.
    void showBesideButton_data()
    {
        QTest::addColumn<QRect>("button");
        QTest::addColumn<int>("edge");
        QTest::addColumn<int>("alignment");
        QTest::addColumn<QPoint>("offset");
        QTest::addColumn<QRect>("expected");
        // The columns are of type int and a test row accepts only the exact column type, so the
        // enum values are converted beforehand.
        const int bottom = Qt::BottomEdge;
        const int right = Qt::RightEdge;
        const int left = Qt::AlignLeft;
        const int top = Qt::AlignTop;
        // The menu is 202 x 102; the style's offset overlaps the button by 3 and shifts by 3.
        QTest::newRow("below, overlapping by the style's offset")
            << QRect(100, 100, 80, 30) << bottom << left << QPoint(-3, 3) << QRect(103, 127, 202, 102);
        // When flipped, the overlap points the other way: 540 - 102 + 3 = 441, and the sideways
        // shift stays 3.
        QTest::newRow("above when there is no room below")
            << QRect(100, 540, 80, 30) << bottom << left << QPoint(-3, 3) << QRect(103, 441, 202, 102);
        QTest::newRow("menu bar entry: no offset, flipped above")
            << QRect(300, 560, 80, 30) << bottom << left << QPoint(0, 0) << QRect(300, 458, 202, 102);
        QTest::newRow("sub-menu to the right")
            << QRect(100, 100, 200, 30) << right << top << QPoint(-3, 3) << QRect(297, 103, 202, 102);
        // 697 + 202 = 899 does not fit on the screen, so the menu goes to the left of the button,
        // again overlapping it by 3: 500 - 202 + 3 = 301.
        QTest::newRow("sub-menu flips left at the right edge")
            << QRect(500, 100, 200, 30) << right << top << QPoint(-3, 3) << QRect(301, 103, 202, 102);
        // Only the direction away from the button flips. Along the edge the menu is moved back
        // instead, 800 - 202 = 598, and it stays below at 130.
        QTest::newRow("kept inside the right edge below")
            << QRect(700, 100, 80, 30) << bottom << left << QPoint(0, 0) << QRect(598, 130, 202, 102);
    }
    void showBesideButton()
    {
        QFETCH(QRect, button);
        QFETCH(int, edge);
        QFETCH(int, alignment);
        QFETCH(QPoint, offset);
        QFETCH(QRect, expected);
        Host host;
        // With OpenByOwner the test decides when the menu opens, so the cursor position plays no
        // part in the result.
        WynPopupMenuButton opener(8, WynPopupMenuButton::OpenByOwner, edge, alignment, &host);
        opener.setGeometry(button);
        opener.show();
        opener.setPopupOffset(offset.x(), offset.y());
        addBlock(opener.popupMenu(), QSize(200, 100));
        opener.showPopup();
        QVERIFY(opener.isPopupVisible());
        QCOMPARE(opener.popupMenu()->geometry(), expected);
        // The checked state stands for an open menu, and the other tests rely on it as well.
        QVERIFY(opener.isChecked());
    }

    // The two flags are the expected state after Escape was pressed in the sub-menu while both
    // menus were open.
    void escape_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("menuOpen");
        QTest::addColumn<bool>("subMenuOpen");
        QTest::newRow("0 closes every popup") << 0 << false << false;
        QTest::newRow("1 closes the popup with the keyboard") << 1 << true << false;
        QTest::newRow("2 closes nothing") << 2 << true << true;
    }
    void escape()
    {
        QFETCH(int, mode);
        QFETCH(bool, menuOpen);
        QFETCH(bool, subMenuOpen);
        WynPopupMenu menu;
        menu.addButton(QStringLiteral("Item"), ItemType);
        WynPopupMenuButton* sub = menu.addPopupMenuButton(10, Qt::RightEdge, Qt::AlignTop);
        sub->setText(QStringLiteral("More"));
        sub->popupMenu()->addButton(QStringLiteral("Inner"), ItemType);
        // Only the sub-menu gets the mode, as it is the active popup and receives the key. In mode
        // 0 the parent menu closes as well although its own mode was never set.
        sub->popupMenu()->setEscapeMode(mode);
        QCursor::setPos(100, 100);
        menu.showAtCursor();
        sub->showPopup();
        QCOMPARE(QApplication::activePopupWidget(), sub->popupMenu());

        QTest::keyClick(sub->popupMenu(), Qt::Key_Escape);
        settle();
        QCOMPARE(menu.isVisible(), menuOpen);
        QCOMPARE(sub->isPopupVisible(), subMenuOpen);
        // However the sub-menu is closed, its button must not stay checked.
        QCOMPARE(sub->isChecked(), subMenuOpen);
    }

    // The item column names the kind of content that itemClick builds, and stillOpen tells whether
    // the menu survives one click on it.
    void itemClick_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<bool>("closeOnClick");
        QTest::addColumn<bool>("stillOpen");
        QTest::newRow("plain item closes") << "plain" << true << false;
        QTest::newRow("plain item, close on click off") << "plain" << false << true;
        QTest::newRow("checkable item becoming checked closes") << "check" << true << false;
        QTest::newRow("checkable item becoming unchecked stays") << "uncheck" << true << true;
        QTest::newRow("list entry closes") << "list" << true << false;
        QTest::newRow("button made on the content closes") << "direct" << true << false;
        QTest::newRow("item of scrollable content closes") << "scrolled" << true << false;
        QTest::newRow("sub-menu button does not close") << "submenu" << true << true;
    }
    void itemClick()
    {
        QFETCH(QString, item);
        QFETCH(bool, closeOnClick);
        QFETCH(bool, stillOpen);
        WynPopupMenu menu;
        menu.setCloseOnClick(closeOnClick);
        QWidget* target = nullptr;
        QStringListModel model({QStringLiteral("one"), QStringLiteral("two")});
        if (item == QLatin1String("plain") || item == QLatin1String("scrolled")) {
            target = menu.addButton(QStringLiteral("Plain"), ItemType);
        } else if (item == QLatin1String("check") || item == QLatin1String("uncheck")) {
            WynButton* button = menu.addButton(QStringLiteral("Check"), 6);
            // The click inverts the state, so the item that is to become unchecked has to start
            // checked.
            button->setChecked(item == QLatin1String("uncheck"));
            target = button;
        } else if (item == QLatin1String("list")) {
            auto* list = new QListView;
            list->setModel(&model);
            list->setFixedHeight(80);
            menu.itemLayout()->addWidget(list);
            target = list;
        } else if (item == QLatin1String("direct")) {
            // This button does not come from addButton, so the menu has to notice clicks on
            // widgets that were simply put on its content.
            auto* button = new WynButton(menu.centralWidget());
            button->setText(QStringLiteral("Direct"));
            button->setFixedSize(120, 30);
            menu.itemLayout()->addWidget(button);
            target = button;
        } else {
            target = menu.addPopupMenuButton(10, Qt::RightEdge, Qt::AlignTop);
        }
        // Made scrollable after the item was added, so the click also has to be noticed on content
        // that already existed.
        if (item == QLatin1String("scrolled"))
            menu.setScrollable(Qt::Vertical);
        settle();
        QCursor::setPos(100, 100);
        menu.showAtCursor();
        settle();

        QWidget* clickOn = target;
        QPoint at = target->rect().center();
        // An item view gets its mouse events on the viewport, so the click goes there, at the
        // centre of the first row in viewport coordinates.
        if (auto* list = qobject_cast<QListView*>(target)) {
            clickOn = list->viewport();
            at = list->visualRect(model.index(0)).center();
        }
        // Framework buttons judge a release by where the cursor is.
        QCursor::setPos(clickOn->mapToGlobal(at));
        settle();
        QTest::mouseClick(clickOn, Qt::LeftButton, Qt::NoModifier, at);
        settle();
        QCOMPARE(menu.isVisible(), stillOpen);
    }

    // Passing over sub-menu buttons opens only the one under the cursor when the delay expires;
    // resting on a plain item then closes it.
    void hoverOpensOneSubMenu()
    {
        // The sub-menus open by a delay after the cursor arrives, and the cursor is moved with
        // QCursor::setPos instead of sending mouse events to the buttons.
        WynPopupMenu menu;
        QList<WynPopupMenuButton*> subs;
        for (int i = 0; i < 3; ++i) {
            WynPopupMenuButton* sub = menu.addPopupMenuButton(10, Qt::RightEdge, Qt::AlignTop);
            sub->setText(QStringLiteral("Sub %1").arg(i));
            sub->setFixedHeight(30);
            sub->popupMenu()->addButton(QStringLiteral("Inner %1").arg(i), ItemType);
            subs << sub;
        }
        WynButton* plain = menu.addButton(QStringLiteral("Plain"), ItemType);
        plain->setFixedHeight(30);
        QCursor::setPos(50, 50);
        menu.showAtCursor();
        settle();

        // The cursor leaves the first two buttons after a few event rounds, before their delay is
        // over. It rests on the third, so that is the one to open.
        for (WynPopupMenuButton* sub : subs) {
            QCursor::setPos(WynWidget::globalRect(sub).center());
            settle();
        }
        // Waits for the delay to run out. The first two are checked only afterwards, when a late
        // opening of theirs would show.
        QTRY_VERIFY(subs[2]->isPopupVisible());
        QVERIFY(!subs[0]->isPopupVisible());
        QVERIFY(!subs[1]->isPopupVisible());
        QCOMPARE(QApplication::activePopupWidget(), subs[2]->popupMenu());

        // The sub-menu has the mouse now: the plain item hears of the cursor through it.
        QCursor::setPos(WynWidget::globalRect(plain).center());
        settle();
        QTRY_VERIFY(!subs[2]->isPopupVisible());
        QVERIFY(menu.isVisible());
        QVERIFY(!subs[2]->isChecked());

        // Closing the menu closes the sub-menu it has open.
        QCursor::setPos(WynWidget::globalRect(subs[1]).center());
        QTRY_VERIFY(subs[1]->isPopupVisible());
        menu.close();
        // Checked without waiting: the sub-menu has to be closed by the time close() returns.
        QVERIFY(!subs[1]->isPopupVisible());
    }

    void scrollableContent()
    {
        WynPopupMenu menu;
        QList<WynButton*> items;
        for (int i = 0; i < 40; ++i) {
            WynButton* item = menu.addButton(QStringLiteral("Item %1").arg(i), ItemType);
            item->setFixedSize(260, 30);
            items << item;
        }
        // Taken while the content still sits directly in the menu, as the base for the width
        // expected once there is a scroll area around it.
        const int contentWidth = menu.centralWidget()->sizeHint().width();
        QSignalSpy scrolled(&menu, &WynPopupMenu::contentScrolled);
        menu.setScrollable(Qt::Vertical);
        QScrollArea* area = menu.scrollArea();
        QVERIFY(menu.isScrollable());
        // A repeated call must keep the existing scroll area. Even when both orientations are
        // asked for, the horizontal bar stays off and only the vertical one may appear.
        menu.setScrollable(Qt::Horizontal | Qt::Vertical);
        QCOMPARE(menu.scrollArea(), area);
        QCOMPARE(area->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QCOMPARE(area->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
        // The items move into the scroll area's widget, so a pointer taken earlier stays valid but
        // has a new parent.
        QCOMPARE(items[0]->parentWidget(), area->widget());

        // Room for a vertical scroll bar beside the items.
        QVERIFY(menu.scrollBarExtent(Qt::Horizontal) > 0);
        // The argument of scrollBarExtent is the direction the space is needed in, not the
        // orientation of the bar: Horizontal gives the width that a vertical bar takes. The frame
        // is added once for each side.
        QCOMPARE(menu.sizeHint().width(),
                 contentWidth + menu.scrollBarExtent(Qt::Horizontal) + 2 * menu.frameWidth());

        // Remembered until shown; the menu is fitted to the 600-pixel screen, so the end lies below.
        menu.ensureItemVisible(items[35]);
        QCOMPARE(area->verticalScrollBar()->value(), 0);
        QCursor::setPos(10, 10);
        menu.showAtCursor();
        settle();
        QVERIFY(menu.height() <= 600);
        QVERIFY(area->verticalScrollBar()->value() > 0);
        // Mapped into the viewport, the whole item must lie inside it; a partly visible one fails.
        const QRect shown(items[35]->mapTo(area->viewport(), QPoint(0, 0)), items[35]->size());
        QVERIFY(area->viewport()->rect().contains(shown));
        QVERIFY(scrolled.count() >= 1);

        // The scroll bars' own context menus take the framework menu look.
        auto* context = new QMenu(area->verticalScrollBar());
        settle();
        QVERIFY(!context->styleSheet().isEmpty());
        QCOMPARE(context->styleSheet(), WynStyle().menuStyleSheet(35));

        // The horizontal bar is switched off and has no range of its own need, so without this the
        // value would be clamped back. Its movement must still be reported through
        // contentScrolled, exactly once.
        area->horizontalScrollBar()->setRange(0, 10);
        const int before = scrolled.count();
        area->horizontalScrollBar()->setValue(5);
        QCOMPARE(scrolled.count(), before + 1);
    }

    void hoverModeButton()
    {
        Host host;
        Opener button(WynPopupMenuButton::OpenOnHover, &host);
        QSignalSpy toggled(&button, &WynButton::toggled);
        // An earlier test may have left the cursor over the button, so it is moved away before
        // checking that the menu is still closed.
        QCursor::setPos(10, 10);
        settle();
        QVERIFY(!button.isPopupVisible());
        // The centre of the button, which covers 80 x 30 pixels from (100, 100).
        QCursor::setPos(140, 115);
        settle();
        QTRY_VERIFY(button.isPopupVisible());
        QVERIFY(button.isChecked());
        button.closePopup();
        QVERIFY(!button.isChecked());

        // Clicks are swallowed: no toggle, nothing opens.
        QTest::mouseClick(&button, Qt::LeftButton);
        settle();
        QVERIFY(!button.isPopupVisible());
        // The spy has been listening since before the menu opened, so this also shows that opening
        // and closing change the checked state without emitting toggled.
        QCOMPARE(toggled.count(), 0);
    }

    void clickModeButton()
    {
        Host host;
        Opener button(WynPopupMenuButton::OpenOnClick, &host);
        QTest::mouseClick(&button, Qt::LeftButton);
        QTRY_VERIFY(button.isPopupVisible());
        QVERIFY(button.isChecked());

        // Renaming follows; hiding the button closes the menu and unchecks it.
        button.setObjectName(QStringLiteral("FileMenu"));
        // The menu's object name is the button's with " Popup" added, and it must follow a later
        // change, not just the name at creation.
        QCOMPARE(button.popupMenu()->objectName(), QStringLiteral("FileMenu Popup"));
        // The host is hidden rather than the button itself, so the button has to react to becoming
        // invisible along with its parent.
        host.hide();
        QVERIFY(!button.isPopupVisible());
        QVERIFY(!button.isChecked());
        button.showPopup();
        QVERIFY2(!button.isPopupVisible(), "the menu of a hidden button does not open");
    }

    void clearPopupMenu()
    {
        Host host;
        Opener button(WynPopupMenuButton::OpenByOwner, &host);
        button.showPopup();
        // Called while the menu is open: it has to close the menu and delete the items at once,
        // since no events are processed before the checks. popupMenu() is still usable afterwards,
        // with an empty layout.
        button.clearPopupMenu();
        QVERIFY(!button.isPopupVisible());
        QVERIFY(button.item.isNull());
        QCOMPARE(button.popupMenu()->itemLayout()->count(), 0);
    }

    void vetoedShowing()
    {
        Host host;
        VetoButton button(&host);
        button.setGeometry(100, 100, 80, 30);
        button.show();
        // In this mode a click would normally open the menu and check the button. After the veto
        // the button must be unchecked again, and popupHidden must not be called because nothing
        // was shown.
        QTest::mouseClick(&button, Qt::LeftButton);
        settle();
        QVERIFY(!button.isPopupVisible());
        QVERIFY(!button.isChecked());
        QCOMPARE(button.hiddenCalls, 0);
    }

    // One row for each button type, giving the properties that polishing has to leave behind.
    void buttonPolish_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("checkable");
        QTest::addColumn<bool>("keepChecked");
        QTest::addColumn<bool>("arrow");
        QTest::addColumn<bool>("icon");
        QTest::newRow("0 plain") << 0 << false << false << false << false;
        QTest::newRow("6 check box gets its icon") << 6 << true << false << false << true;
        QTest::newRow("7 radio keeps checked") << 7 << true << true << false << true;
        QTest::newRow("8 menu bar") << 8 << false << false << false << false;
        QTest::newRow("9 menu item keeps checked") << 9 << false << true << false << false;
        QTest::newRow("10 sub-menu item has an arrow") << 10 << false << true << true << false;
        QTest::newRow("12 combo item is checkable") << 12 << true << true << true << false;
        // A type without a look of its own still goes through the reset, so every property is
        // expected to be off.
        QTest::newRow("above 16 keeps the reset look") << 40 << false << false << false << false;
    }
    void buttonPolish()
    {
        QFETCH(int, type);
        QFETCH(bool, checkable);
        QFETCH(bool, keepChecked);
        QFETCH(bool, arrow);
        QFETCH(bool, icon);
        WynStyle style;
        // A button that was something else before is reset first.
        std::unique_ptr<WynButton> button(style.createButton(12));
        style.polishButton(button.get(), type);
        QCOMPARE(button->isCheckable(), checkable);
        QCOMPARE(button->keepChecked(), keepChecked);
        QCOMPARE(!button->arrow().isNull(), arrow);
        QCOMPARE(button->hasIcon(), icon);
    }

    void menuChrome()
    {
        // The menu decides about its shadow window when it is built, so the probe must report a
        // compositor before the constructor runs. It is removed right after, and the second menu
        // at the end is built without it.
        DwmAdapter::setCompositionProbe([] { return true; });
        WynMenu menu;
        DwmAdapter::setCompositionProbe(nullptr);
        QCOMPARE(menu.iconSize(), 18);
        // Qt takes the icon size of a menu's actions from this style metric, so it has to follow
        // setIconSize as well as start at the default.
        QCOMPARE(menu.style()->pixelMetric(QStyle::PM_SmallIconSize), 18);
        menu.setIconSize(24);
        QCOMPARE(menu.style()->pixelMetric(QStyle::PM_SmallIconSize), 24);
        QVERIFY(menu.windowFlags() & Qt::FramelessWindowHint);

        ShadowContainer* shadow = menu.shadowWindow();
        QVERIFY(shadow);
        // The shadow window reaches beyond and lies around the menu, so it must let mouse events
        // through to what is beneath.
        QVERIFY(shadow->testAttribute(Qt::WA_TransparentForMouseEvents));
        menu.addAction(QStringLiteral("One"));
        menu.addAction(QStringLiteral("Two"));
        menu.popup(QPoint(200, 200));
        QTRY_VERIFY(menu.isVisible());
        QVERIFY(shadow->isVisible());
        const int r = shadow->radius();
        QCOMPARE(r, 20);
        // The shadow sticks out by its radius on all four sides: with 20, a menu at (200, 200) has
        // its shadow start at (180, 180) and be 40 pixels wider and higher.
        QCOMPARE(shadow->geometry(), menu.geometry().adjusted(-r, -r, r, r));
        menu.close();
        // The shadow is a window of its own, so it has to be hidden together with the menu, here
        // again before close() returns.
        QVERIFY(!shadow->isVisible());

        WynMenu plain;
        QVERIFY2(!plain.shadowWindow(), "no translucent window without a compositor");
    }
};

QTEST_MAIN(TestWynPopupMenu)
#include "tst_wynpopupmenu.moc"
