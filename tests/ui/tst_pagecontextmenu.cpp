// The page context menu: its items in order, which of them each mode shows, and when it is made
// and translated.
#include "ui/contextmenus/contextmenuprovider.h"
#include "ui/contextmenus/pagecontextmenu.h"

#include <wyndesktopapp/widgets/wynbutton.h>
#include <wyndesktopapp/widgets/wyndelimiter.h>

#include <QBoxLayout>
#include <QTest>

namespace {

// The names shownItems() looks up, in menu order and without the rules between them. The order
// matters because the expected lists in itemsPerMode_data() are cut from this one and compared
// position by position. An item missing here would never be reported as shown.
const QStringList AllItems{"editItem",     "annotateItem",  "fillFormsItem", "managePagesItem",
                           "addPageItem",  "appendItem",    "removeItem",    "rotateCwItem",
                           "rotateCcwItem", "extractItem",  "cutItem",       "copyItem",
                           "pasteItem",    "selectAllItem"};

// Item names and "|" for each rule, top to bottom.
QStringList layoutOrder(const WynPopupMenu& menu)
{
    QStringList order;
    QBoxLayout* layout = menu.itemLayout();
    for (int i = 0; i < layout->count(); ++i) {
        // widget() is null for a spacer or a nested layout, and such entries are left out. A
        // widget of another kind would add its object name and so break the comparison.
        QWidget* widget = layout->itemAt(i)->widget();
        if (dynamic_cast<WynDelimiter*>(widget))
            order << QStringLiteral("|");
        else if (widget)
            order << widget->objectName();
    }
    return order;
}

// Looks the items up by name instead of walking the layout, so the result follows AllItems and an
// item that does not exist counts as not shown.
QStringList shownItems(const PageContextMenu& menu)
{
    QStringList shown;
    for (const QString& name : AllItems) {
        auto* item = menu.findChild<WynButton*>(name);
        // isHidden() reads the item's own state. isVisible() would also need the menu to be on
        // screen, and itemsPerMode() does not show it.
        if (item && !item->isHidden())
            shown << name;
    }
    return shown;
}

// Works on its own copy, so AllItems stays whole and the names left keep their order. A name that
// is not in the list removes nothing.
QStringList without(QStringList list, const QStringList& removed)
{
    for (const QString& name : removed)
        list.removeAll(name);
    return list;
}

} // namespace

// Qt Test runs the private slots as tests. A slot ending in _data fills the table for the slot of
// the same name, which then runs once per row.
class TestPageContextMenu : public QObject {
    Q_OBJECT

private slots:
    void itemsInOrder()
    {
        PageContextMenu menu;
        // The four rules cut the fourteen items into groups of 4, 2, 1, 2 and 5.
        QCOMPARE(layoutOrder(menu),
                 (QStringList{"editItem", "annotateItem", "fillFormsItem", "managePagesItem", "|", "addPageItem",
                              "appendItem", "|", "removeItem", "|", "rotateCwItem", "rotateCcwItem", "|",
                              "extractItem", "cutItem", "copyItem", "pasteItem", "selectAllItem"}));
    }

    void itemsPerMode_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("hasFormFields");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("page management, no form fields")
            << 0 << false << without(AllItems, {"fillFormsItem", "managePagesItem"});
        QTest::newRow("page management, form fields") << 0 << true << without(AllItems, {"managePagesItem"});
        QTest::newRow("thumbnails panel")
            << 1 << false << without(AllItems, {"editItem", "annotateItem", "fillFormsItem", "appendItem"});
        // Same ten items as the row above: in mode 1 the form fields flag must make no difference,
        // while in mode 0 it decides whether fillFormsItem shows.
        QTest::newRow("thumbnails panel ignores form fields")
            << 1 << true << without(AllItems, {"editItem", "annotateItem", "fillFormsItem", "appendItem"});
    }

    void itemsPerMode()
    {
        QFETCH(int, mode);
        QFETCH(bool, hasFormFields);
        QFETCH(QStringList, shown);
        PageContextMenu menu;
        // The other mode first: switching must restore what it hid.
        menu.applyMode(1 - mode, !hasFormFields);
        // For mode 0 without form fields the call above was applyMode(1, true), which hides
        // editItem, annotateItem and appendItem. This call must bring them back and hide
        // managePagesItem.
        menu.applyMode(mode, hasFormFields);
        QCOMPARE(shownItems(menu), shown);
    }

    void texts_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("text");
        QTest::newRow("edit") << "editItem" << "Edit...";
        QTest::newRow("fill forms") << "fillFormsItem" << "Fill forms...";
        QTest::newRow("manage pages") << "managePagesItem" << "Manage pages...";
        QTest::newRow("remove") << "removeItem" << "Remove page(s)...";
        QTest::newRow("rotate ccw") << "rotateCcwItem" << "Rotate 90 deg counterclockwise";
        QTest::newRow("select all") << "selectAllItem" << "Select all";
    }

    void texts()
    {
        QFETCH(QString, item);
        QFETCH(QString, text);
        PageContextMenu menu;
        auto* button = menu.findChild<WynButton*>(item);
        QVERIFY(button);
        // Set by the retranslation, not by the constructor.
        QVERIFY(button->text().isEmpty());
        menu.translateUi();
        QCOMPARE(button->text(), text);
    }

    void providerMakesMenuOnFirstRequest_data()
    {
        QTest::addColumn<bool>("thumbnails");
        QTest::addColumn<QString>("shownItem");
        QTest::addColumn<QString>("hiddenItem");
        QTest::newRow("page management") << false << "appendItem" << "managePagesItem";
        QTest::newRow("thumbnails panel") << true << "managePagesItem" << "appendItem";
    }

    void providerMakesMenuOnFirstRequest()
    {
        QFETCH(bool, thumbnails);
        QFETCH(QString, shownItem);
        QFETCH(QString, hiddenItem);
        ContextMenuProvider provider;
        provider.translateUi();
        // Neither construction nor translation makes the menu; translating before there is one
        // must be harmless.
        QVERIFY(!provider.pageContextMenu());
        if (thumbnails)
            provider.showThumbnailsContextMenu();
        else
            provider.showManagePagesContextMenu();
        PageContextMenu* menu = provider.pageContextMenu();
        QVERIFY(menu);
        QVERIFY(menu->isVisible());
        // The test does not translate again after the request, so the text must have been set
        // while the menu was being made.
        QCOMPARE(menu->findChild<WynButton*>(QStringLiteral("editItem"))->text(), QStringLiteral("Edit..."));
        QVERIFY(!menu->findChild<WynButton*>(shownItem)->isHidden());
        QVERIFY(menu->findChild<WynButton*>(hiddenItem)->isHidden());
        menu->hide();
        // Later requests reuse it.
        provider.showThumbnailsContextMenu();
        // In the page management row this request also changes the mode, and the object must still
        // be the same one.
        QCOMPARE(provider.pageContextMenu(), menu);
        menu->hide();
        delete menu;
    }
};

// The .moc include below is needed because a class with Q_OBJECT is declared in a .cpp file.
QTEST_MAIN(TestPageContextMenu)
#include "tst_pagecontextmenu.moc"
