// The main window inside the program's process: its title, the title-bar buttons, the menu bar
// with the recent files, the update notice, the default size and the status bar of the current
// document.

#include "application.h"
#include "core/docwrapper.h"
#include "core/models/pagesmodel.h"
#include "core/models/pagesmodel_p.h"
#include "core/undostack.h"
#include "core/viewerhostwidget.h"
#include "core/viewerhostwidget_p.h"
#include "core/printhandler.h"
#include "core/toolmodesprovider.h"
#include "shared/actionsprovider.h"
#include "shared/settingsprovider.h"
#include "sx/sxglobal.h"
#include "ui/dialogs/createdocumentdialog.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/mainwindow/documentscontainer.h"
#include "ui/mainwindow/managepagespage.h"
#include "ui/mainwindow/menubar.h"
#include "ui/mainwindow/rightsidebar.h"
#include "ui/mainwindow/sidebarscontainer.h"
#include "ui/mainwindow/statusbar.h"
#include "ui/mainwindow/titlebaractions.h"
#include "ui/dialogs/settingsdialog.h"
#include "ui/models/recentsmodel.h"
#include "ui/ui.h"
#include "ui/widgets/thumbnailslistview.h"

#include "applicationmain.h"
#include "dialogscript.h"
#include "pdfbuild.h"
#include "wynuitest.h"

#include <wyndesktopapp/widgets/wynbutton.h>
#include <wyndesktopapp/widgets/wynlabel.h>
#include <wyndesktopapp/widgets/wynlineedit.h>
#include <wyndesktopapp/widgets/wynpopupmenu.h>
#include <wyndesktopapp/widgets/wynpopupmenubutton.h>
#include <wyndesktopapp/widgets/wynsplash.h>
#include <wyndesktopapp/widgets/wyntitlebar.h>

#include <QBoxLayout>
#include <QDir>
#include <QIntValidator>
#include <QLabel>
#include <QSignalSpy>
#include <QStatusTipEvent>
#include <QTemporaryDir>
#include <QLibraryInfo>
#include <QTranslator>
#include <QtTest>

#include <memory>

namespace {

// The buttons of a menu's item layout, in order.
QList<WynButton*> menuButtons(WynPopupMenu* menu)
{
    QList<WynButton*> buttons;
    // An item's widget() is null for spacers and nested layouts, and the cast turns other widgets
    // into null too, so separators drop out. Positions in the returned list are therefore button
    // positions, not layout indexes.
    QBoxLayout* layout = menu->itemLayout();
    for (int i = 0; i < layout->count(); ++i)
        if (auto* button = qobject_cast<WynButton*>(layout->itemAt(i)->widget()))
            buttons << button;
    return buttons;
}

// Gives the labels in order, so that a single comparison with a QStringList checks the number, the
// order and the wording of the buttons.
QStringList texts(const QList<WynButton*>& buttons)
{
    QStringList list;
    for (WynButton* button : buttons)
        list << button->text();
    return list;
}

// Counts the widgets put into the watched widget.
class ChildCounter : public QObject {
public:
    // The counter filters the events of the watched widget from here on; children added earlier
    // are not counted. Qt drops the filter when the counter is destroyed, so it can live on a
    // test's stack.
    explicit ChildCounter(QWidget* watched) { watched->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        // ChildAdded is also sent for children that are not widgets, such as layouts, hence the
        // type check. The child may still be under construction at this point, so nothing about
        // its actual class may be relied on.
        if (event->type() == QEvent::ChildAdded && static_cast<QChildEvent*>(event)->child()->isWidgetType())
            ++count;
        // False passes the event on, so the watched widget handles it as usual.
        return false;
    }
};

} // namespace

// Lets the enum be stored in a QVariant, which the data column and QFETCH of navigationTarget()
// need. The macro has to stand at global scope, before its first use.
Q_DECLARE_METATYPE(StatusBar::NavigationButton)

class TestMainWindow : public QObject {
    Q_OBJECT

public:
    explicit TestMainWindow(const QString& dataDir)
        : m_dataDir(dataDir)
    {
    }

private slots:
    // Qt Test runs this slot once, before the others. The tests then run in the order declared,
    // all on the same Application and window, so whatever a test leaves changed is what the next
    // one starts with.
    void initTestCase();
    // Runs after each test function, and for a data-driven one after each of its rows. A slot
    // whose name ends in _data fills the table for the slot of the same name without the suffix.
    void cleanup();

    void titleAndParts();
    void titleBarButtons_data();
    void titleBarButtons();
    void menus();
    void menuItems_data();
    void menuItems();
    void menuKeysInTheLanguage();
    void recentFiles();
    void serviceButtonFollowsMaintenanceMode();
    void updateNoticeDue_data();
    void updateNoticeDue();
    void updateNoticeFollowsSettings();
    void defaultPlacement_data();
    void defaultPlacement();
    void closingSavesGeometry();

    void statusBarWithoutDocument();
    void prepaintWhileSplash_data();
    void prepaintWhileSplash();
    void statusBarFollowsDocument_data();
    void statusBarFollowsDocument();
    void statusBarFollowsPageEdits();
    void statusBarPathOfNewDocument();
    void statusTips();
    void pageFieldKeys();
    void pageFieldInPageManagement();
    void navigationTarget_data();
    void navigationTarget();
    void typedPageTarget_data();
    void typedPageTarget();
    void printCommandPrintsTheCurrentDocument();

private:
    // New opens its dialog; commands and keys that reach it here are answered with CANCEL.
    std::unique_ptr<DialogScript<CreateDocumentDialog>> m_cancelCreate;
    Application* app() const { return Application::instance(); }
    Ui* ui() const { return qobject_cast<Ui*>(WynUi::instance()); }
    // Null when there is no main window or it is of another class. initTestCase() checks this
    // once, so the tests use the result without checking it again.
    MainWindow* window() const { return qobject_cast<MainWindow*>(WynUi::instance()->mainWindow()); }
    QString pdf(const QString& name, int pages);
    DocWrapper* open(const QString& name, int pages);

    QString m_dataDir;
    QTemporaryDir m_files;
};

// Writes a blank document the first time a name is asked for and returns the path of that file
// afterwards. The name alone decides: a second call with another page count gets the first file,
// so a name must go with one count, as in pages1.pdf and pages10.pdf.
QString TestMainWindow::pdf(const QString& name, int pages)
{
    const QString path = m_files.filePath(name);
    if (!QFile::exists(path))
        PdfBuild::write(path, PdfBuild::blankDocument(pages));
    return path;
}

// Opens the file through the application, as a command would, and makes its document the current
// one. Returns null when no document was added, so callers check the result before using it.
DocWrapper* TestMainWindow::open(const QString& name, int pages)
{
    // The number of documents before the call is the measure of success: with 0 before, the list
    // must hold at least 1 afterwards, and the new document is taken from its end.
    const int before = app()->docWrappers().size();
    app()->openPdfFiles({pdf(name, pages)});
    if (app()->docWrappers().size() <= before)
        return nullptr;
    DocWrapper* doc = app()->docWrappers().last();
    app()->setCurrentDocWrapper(doc);
    return doc;
}

void TestMainWindow::initTestCase()
{
    m_cancelCreate = std::make_unique<DialogScript<CreateDocumentDialog>>(QVector<DialogScript<CreateDocumentDialog>::Step>{});
    QVERIFY(m_files.isValid());
    // QSignalSpy can record an argument only if its type is known to the meta-type system; the
    // spies on ActionsProvider::triggered depend on this.
    qRegisterMetaType<Enums::ActionType>();
    useTestEngineAndSettings(m_dataDir);
    QVERIFY(app()->init());
    // The signal is sent by hand, so the start does not wait for a splash to go. The window is
    // checked straight after, because a failure here skips the tests that would use it.
    emit app()->splashDestroyed();
    QVERIFY(window());
    // The window runs the open command now: its file dialog is answered as cancelled.
    WynUi::setFileDialogHook([](const WynUi::FileDialogRequest&) { return QStringList(); });
}

// Puts the application back to having no document. statusBarWithoutDocument() and the first half
// of the print test count on that, and the final check makes a document that stays open fail the
// test that left it.
void TestMainWindow::cleanup()
{
    app()->setCurrentDocWrapper(nullptr);
    for (DocWrapper* doc : app()->docWrappers())
        app()->closeDocWrapper(doc);
    flushDeletes();
    QVERIFY(app()->docWrappers().isEmpty());
}

void TestMainWindow::titleAndParts()
{
    MainWindow* w = window();
    // The version comes from the running program, so the expected title stays right when the
    // version changes.
    const QString title = QStringLiteral("PDF Editor ") + QCoreApplication::applicationVersion();
    QCOMPARE(w->objectName(), QStringLiteral("MainWindow"));
    QCOMPARE(w->titleBar()->titleLabel()->text(), title);
    QVERIFY(w->acceptDrops());
    QVERIFY(w->testAttribute(Qt::WA_AlwaysShowToolTips));
    QCOMPARE(w->titleBarActions()->objectName(), QStringLiteral("LeftTitleBarActions"));
    // isAncestorOf() accepts any depth of nesting, so the parts may sit in containers inside the
    // title bar.
    QVERIFY(w->titleBar()->isAncestorOf(w->titleBarActions()));
    QVERIFY(w->titleBar()->isAncestorOf(w->updateLinkLabel()));
    QCOMPARE(w->menuBar()->objectName(), QStringLiteral("MenuBar"));
    QCOMPARE(w->menuBar()->contentsMargins(), QMargins(2, 0, 2, 0));
    QCOMPARE(w->statusBar()->objectName(), QStringLiteral("StatusBar"));
    QCOMPARE(w->statusBar()->height(), 30);

    // Top to bottom: title bar, menu bar, document area, status bar; the document area takes the rest.
    w->show();
    // The positions compared below are reliable once the window is on screen and its layouts have
    // been applied.
    QVERIFY(QTest::qWaitForWindowExposed(w));
    // Maps the widget's own top edge into window coordinates, so that widgets with different
    // parents can be compared.
    const auto top = [w](QWidget* widget) { return widget->mapTo(w, QPoint(0, 0)).y(); };
    QVERIFY(top(w->titleBar()) < top(w->menuBar()));
    QVERIFY(top(w->menuBar()) < top(w->documentArea()));
    QVERIFY(top(w->documentArea()) < top(w->statusBar()));
    QVERIFY(w->documentArea()->height() > w->statusBar()->height());
    // The title stays centred with the notice beside it.
    QHBoxLayout* main = w->titleBar()->mainLayout();
    // The expected run in the layout is spacer, title, notice, spacer. With the title at index t,
    // the notice is at t + 1 and the spacers are at t - 1 and t + 2; spacerItem() is null for an
    // item that holds a widget.
    const int titleIndex = main->indexOf(w->titleBar()->titleLabel());
    QCOMPARE(main->indexOf(w->updateLinkLabel()), titleIndex + 1);
    QVERIFY(main->itemAt(titleIndex - 1)->spacerItem());
    QVERIFY(main->itemAt(titleIndex + 2)->spacerItem());
}

void TestMainWindow::titleBarButtons_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("action");
    QTest::addColumn<QString>("toolTip");
    const struct {
        Enums::ActionType action;
        const char* toolTip;
    } rows[] = {
        {Enums::File_Create, "Create a new PDF file..."}, {Enums::File_Open, "Open an existing PDF file..."},
        {Enums::File_Save, "Save current document..."},   {Enums::File_Print, "Open print dialog..."},
        {Enums::Edit_Undo, "Undo the last operation"},    {Enums::Edit_Redo, "Redo the last operation"},
        {Enums::Edit_Cut, "Cut to clipboard"},             {Enums::Edit_Copy, "Copy to clipboard"},
        {Enums::Edit_Paste, "Paste from clipboard"},
    };
    // The index is the row's place in the table, so the table has to list the buttons in the order
    // in which button() numbers them: New is 0 and Paste is 8.
    int index = 0;
    for (const auto& row : rows) {
        QTest::newRow(row.toolTip) << index << int(row.action) << QString::fromLatin1(row.toolTip);
        ++index;
    }
}

void TestMainWindow::titleBarButtons()
{
    QFETCH(int, index);
    QFETCH(int, action);
    QFETCH(QString, toolTip);
    TitleBarActions* actions = window()->titleBarActions();
    // The same number as there are rows in the table. A button added without a row makes the
    // existing rows fail, so it cannot go untested.
    QCOMPARE(actions->buttonCount(), 9);
    WynButton* button = actions->button(index);
    QVERIFY(button);
    QCOMPARE(button->toolTip(), toolTip);
    QVERIFY(button->hasIcon());

    window()->show();
    QVERIFY(QTest::qWaitForWindowExposed(window()));
    // Without a document most of them are off; the enabling rules have their own tests.
    app()->actionsProvider()->setEnabled(Enums::ActionType(action), true);
    // Made after the action is enabled and before the click, so what it records comes from the
    // click.
    QSignalSpy triggered(app()->actionsProvider(), &ActionsProvider::triggered);
    // The button counts a release as a click only with the cursor over it.
    QCursor::setPos(button->mapToGlobal(button->rect().center()));
    // Lets the move of the cursor reach the button before the press is sent.
    QCoreApplication::processEvents();
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
    QCoreApplication::processEvents();
    QCOMPARE(triggered.count(), 1);
    QCOMPARE(int(triggered.first().at(0).value<Enums::ActionType>()), action);
    // These buttons pass no user data along with the action, so the second argument must be an
    // invalid variant.
    QVERIFY(!triggered.first().at(1).value<QVariant>().isValid());
}

void TestMainWindow::menus()
{
    MenuBar* bar = window()->menuBar();
    QStringList names;
    for (WynPopupMenuButton* menu : bar->menus())
        names << menu->text();
    QCOMPARE(names, (QStringList{"File", "Edit", "Insert", "Pages", "Help"}));
    QCOMPARE(bar->settingsButton()->text(), QStringLiteral("Settings"));

    // In the bar: the menus, Settings between Pages and Help, the service button last.
    QBoxLayout* layout = qobject_cast<QBoxLayout*>(bar->layout());
    QVERIFY(layout);
    // Pages is the fourth menu and Help the fifth. Positions are compared relative to Pages, so
    // the test does not depend on what stands before it in the layout.
    const int pages = layout->indexOf(bar->menus().at(3));
    QCOMPARE(layout->indexOf(bar->settingsButton()), pages + 1);
    QCOMPARE(layout->indexOf(bar->menus().at(4)), pages + 2);
    QCOMPARE(layout->indexOf(bar->serviceButton()), pages + 3);
    // The stretch at the end takes the spare width and keeps the entries together at the start of
    // the bar.
    QVERIFY(layout->itemAt(layout->count() - 1)->spacerItem());

    QCOMPARE(texts(menuButtons(bar->menus().at(0)->popupMenu())),
             (QStringList{"New...", "Open...", "Open recent", "Save", "Save as...", "Print...",
                          "Document properties...", "Secutity options...", "Exit"}));
    QCOMPARE(texts(menuButtons(bar->menus().at(1)->popupMenu())),
             (QStringList{"Undo", "Redo", "Cut", "Copy", "Paste", "Find"}));
    QCOMPARE(texts(menuButtons(bar->menus().at(2)->popupMenu())), (QStringList{"Image...", "Stamp..."}));
    QCOMPARE(texts(menuButtons(bar->menus().at(3)->popupMenu())),
             (QStringList{"Add page...", "Rotate clockwise", "Rotate counter-clockwise"}));
    QCOMPARE(texts(menuButtons(bar->menus().at(4)->popupMenu())), (QStringList{"About", "Show intro"}));

    // Settings triggers its action; the settings dialog it opens is closed again at once.
    DialogScript<SettingsDialog> closing({});
    QSignalSpy triggered(app()->actionsProvider(), &ActionsProvider::triggered);
    // Sending the signal directly needs neither a visible button nor the cursor over it, unlike
    // the clicks in titleBarButtons().
    emit bar->settingsButton()->clicked();
    QCOMPARE(triggered.count(), 1);
    QCOMPARE(triggered.first().at(0).value<Enums::ActionType>(), Enums::Settings_Show);
    // The action is announced during the click, but the dialog is waited for with the event loop
    // running. The second wait lets it finish, so that it is not still open when the next test
    // begins.
    QTRY_COMPARE(closing.dialogs, 1);
    QTRY_VERIFY(!DialogScript<SettingsDialog>::running());
}

void TestMainWindow::menuItems_data()
{
    QTest::addColumn<int>("action");
    QTest::addColumn<QVariant>("userData");
    QTest::addColumn<QString>("text");
    const struct {
        Enums::ActionType action;
        const char* text;
    } rows[] = {
        {Enums::File_Create, "New..."},
        {Enums::File_Open, "Open..."},
        {Enums::File_Save, "Save"},
        {Enums::File_SaveAs, "Save as..."},
        {Enums::File_Print, "Print..."},
        {Enums::DocProperties_Show, "Document properties..."},
        {Enums::DocSecurity_Show, "Secutity options..."},
        {Enums::File_Quit, "Exit"},
        {Enums::Edit_Undo, "Undo"},
        {Enums::Edit_Redo, "Redo"},
        {Enums::Edit_Cut, "Cut"},
        {Enums::Edit_Copy, "Copy"},
        {Enums::Edit_Paste, "Paste"},
        {Enums::Edit_Find, "Find"},
        {Enums::Pages_ShowInsertPageDialog, "Add page..."},
        {Enums::Pages_RotateSelectedCW, "Rotate clockwise"},
        {Enums::Pages_RotateSelectedCCW, "Rotate counter-clockwise"},
        {Enums::Help_Intro, "Show intro"},
    };
    for (const auto& row : rows)
        QTest::newRow(row.text) << int(row.action) << QVariant() << QString::fromLatin1(row.text);
    // Image and Stamp share one action type and differ in the tool given as user data, so their
    // rows carry it. The rows above have an invalid variant, which marks an item found by its
    // action alone.
    QTest::newRow("Image...") << int(Enums::Tools_BeginTool)
                              << QVariant::fromValue(Enums::ToolType::ContentAddImageTool) << "Image...";
    QTest::newRow("Stamp...") << int(Enums::Tools_BeginTool)
                              << QVariant::fromValue(Enums::ToolType::AnnotsManageStampsTool) << "Stamp...";
}

// The keys beside the menu items are named in the interface's language, and again in English after.
void TestMainWindow::menuKeysInTheLanguage()
{
    QTranslator german;
    // Qt's own German texts, which the build ships beside the program's.
    QVERIFY(german.load(QStringLiteral("qtbase_de.qm"), QLibraryInfo::location(QLibraryInfo::TranslationsPath)));
    QVERIFY(QCoreApplication::installTranslator(&german));
    // The texts are set anew by translateUi(), so the call is needed after installing the
    // translator and again after removing it. The second call also leaves the menu in English for
    // the tests that follow.
    window()->menuBar()->translateUi();
    QCOMPARE(window()->menuBar()->item(Enums::File_Quit, QVariant())->secondaryText(), QStringLiteral("Strg+Q"));
    QCOMPARE(window()->menuBar()->item(Enums::Pages_ShowInsertPageDialog, QVariant())->secondaryText(), QStringLiteral("Strg+Umschalt+N"));
    QCoreApplication::removeTranslator(&german);
    window()->menuBar()->translateUi();
    QCOMPARE(window()->menuBar()->item(Enums::File_Quit, QVariant())->secondaryText(), QStringLiteral("Ctrl+Q"));
}

void TestMainWindow::menuItems()
{
    QFETCH(int, action);
    QFETCH(QVariant, userData);
    QFETCH(QString, text);
    const auto type = Enums::ActionType(action);
    WynButton* item = window()->menuBar()->item(type, userData);
    QVERIFY(item);
    QCOMPARE(item->text(), text);
    // The registry's key sequence, as English names it; tool items show none.
    const QString keys = userData.isValid() ? QString() : shortcutForAction(type).toString(QKeySequence::NativeText);
    QCOMPARE(item->secondaryText(), keys);

    // Without a document most of them are off; the enabling rules have their own tests.
    if (userData.isValid())
        app()->actionsProvider()->setEnabled(type, userData, true);
    else
        app()->actionsProvider()->setEnabled(type, true);
    // Connected after the action has been enabled, so that the count below covers the click alone.
    QSignalSpy triggered(app()->actionsProvider(), &ActionsProvider::triggered);
    emit item->clicked();
    // Find goes on to open the navigation bar's search tab, from inside its own announcement.
    QCOMPARE(triggered.count(), type == Enums::Edit_Find ? 2 : 1);
    QCOMPARE(int(triggered.last().at(0).value<Enums::ActionType>()), action);
    QCOMPARE(triggered.last().at(1).value<QVariant>(), userData);
    if (type == Enums::Edit_Find) {
        QCOMPARE(triggered.first().at(0).value<Enums::ActionType>(), Enums::NavBar_ShowTab);
        QCOMPARE(triggered.first().at(1).value<QVariant>().value<Enums::NavBarTab>(), Enums::Search);
    }
    // Work posted by the action is done within this row. The dialogs of New and Open are answered
    // by what initTestCase() set up.
    QCoreApplication::processEvents();
}

void TestMainWindow::recentFiles()
{
    RecentsModel* model = ui()->recentsModel();
    // Starts from an empty list whatever earlier tests have opened. The menu is rebuilt later than
    // the model changes, so the events are processed before it is looked at.
    model->clear(true);
    QCoreApplication::processEvents();
    WynPopupMenu* recent = window()->menuBar()->recentMenu()->popupMenu();
    QVERIFY(menuButtons(recent).isEmpty());

    const QString first = pdf(QStringLiteral("first.pdf"), 1);
    const QString second = pdf(QStringLiteral("second.pdf"), 1);
    // The buttons become children of the widget that owns the layout, so that widget is the one to
    // watch.
    QWidget* content = recent->itemLayout()->parentWidget();
    QVERIFY(content);
    ChildCounter added(content);
    model->addFile(first, true);
    model->addFile(second, true);
    // Rebuilt once, on the next pass of the event loop, newest first.
    QVERIFY(menuButtons(recent).isEmpty());
    QCoreApplication::processEvents();
    const QList<WynButton*> items = menuButtons(recent);
    // Two files give two new widgets when the menu is rebuilt once. A rebuild for each addFile()
    // would have added 1 and then 2, which makes 3.
    QCOMPARE(added.count, 2);
    QCOMPARE(texts(items), (QStringList{"second.pdf", "first.pdf"}));
    // The item's text is the bare file name; the tool tip tells files of the same name apart by
    // the full path, written with the platform's separators.
    QCOMPARE(items.at(0)->toolTip(), QDir::toNativeSeparators(QFileInfo(second).absoluteFilePath()));

    QSignalSpy triggered(app()->actionsProvider(), &ActionsProvider::triggered);
    emit items.at(1)->clicked();
    QCOMPARE(triggered.count(), 1);
    QCOMPARE(triggered.first().at(0).value<Enums::ActionType>(), Enums::File_Open);
    // The action carries the path with Qt's forward slashes, not the native form shown in the tool
    // tip.
    QCOMPARE(triggered.first().at(1).value<QVariant>().toString(), QFileInfo(first).absoluteFilePath());

    model->clear(true);
    // Runs the posted rebuild and deletions now, so that no button of this test is left in the
    // menu.
    flushDeletes();
    QVERIFY(menuButtons(recent).isEmpty());
}

void TestMainWindow::serviceButtonFollowsMaintenanceMode()
{
    WynButton* service = window()->menuBar()->serviceButton();
    QCOMPARE(service->text(), QStringLiteral("ServiceWindow"));
    QCOMPARE(service->textColors().color(WynPainting::Normal), QColor(Qt::red));
    QVERIFY(!app()->maintenanceModeState());
    // isVisibleTo() asks whether the button would show if the window did, so the result does not
    // depend on the window being on screen at this moment.
    QVERIFY(!service->isVisibleTo(window()));
    app()->setMaintenanceModeState(true);
    QVERIFY(service->isVisibleTo(window()));
    app()->setMaintenanceModeState(false);
    QVERIFY(!service->isVisibleTo(window()));
}

void TestMainWindow::updateNoticeDue_data()
{
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QString>("announced");
    QTest::addColumn<QString>("running");
    QTest::addColumn<bool>("due");
    // The notice is due when the checker is on and the announced version is strictly newer: 2.0
    // against 1.9.5 is, 1.9.5 against itself is not. Empty or unparsable text counts as nothing
    // announced.
    QTest::newRow("newer announced") << true << "2.0" << "1.9.5" << true;
    QTest::newRow("same version") << true << "1.9.5" << "1.9.5" << false;
    QTest::newRow("older announced") << true << "1.2" << "1.9.5" << false;
    QTest::newRow("nothing announced") << true << "" << "1.9.5" << false;
    QTest::newRow("unparsable") << true << "soon" << "1.9.5" << false;
    QTest::newRow("checker off") << false << "2.0" << "1.9.5" << false;
}

void TestMainWindow::updateNoticeDue()
{
    QFETCH(bool, enabled);
    QFETCH(QString, announced);
    QFETCH(QString, running);
    QFETCH(bool, due);
    QCOMPARE(MainWindow::updateNoticeDue(enabled, announced, running), due);
}

void TestMainWindow::updateNoticeFollowsSettings()
{
    WynSettings* settings = app()->settings();
    QLabel* label = window()->updateLinkLabel();
    QVERIFY(!label->isVisibleTo(window()));
    // Both settings are needed for the notice. The label is checked right after they are set,
    // without processing events, so it has to follow their change at once.
    settings->set_updateCheckerEnabled(true);
    settings->set_updateCheckerShowedVersion(QStringLiteral("999.0"));
    QVERIFY(label->isVisibleTo(window()));
    QVERIFY2(label->text().contains(QStringLiteral(">Update available</a>")), qPrintable(label->text()));
    // Only the start of the link and its closing text are fixed; what stands between them in the
    // tag may change without breaking the test.
    QVERIFY(label->text().startsWith(QStringLiteral("&nbsp;- <a href='link'")));
    settings->set_updateCheckerEnabled(false);
    QVERIFY(!label->isVisibleTo(window()));
    // The checker is turned on again first, so that the label's being hidden below is due to the
    // empty version and not to the switch. This also leaves no announced version for later tests.
    settings->set_updateCheckerEnabled(true);
    settings->set_updateCheckerShowedVersion(QString());
    QVERIFY(!label->isVisibleTo(window()));
}

void TestMainWindow::defaultPlacement_data()
{
    QTest::addColumn<QSize>("available");
    QTest::addColumn<int>("minimumHeight");
    QTest::addColumn<QRect>("rect");
    QTest::addColumn<bool>("maximised");
    // Where the screen is at least 1400 wide the window gets that width and a height of 865, or
    // the minimum height if that is larger, as the next row shows with 900.
    QTest::newRow("wide screen") << QSize(1920, 1040) << 0 << QRect(0, 0, 1400, 865) << false;
    QTest::newRow("taller minimum") << QSize(1920, 1040) << 900 << QRect(0, 0, 1400, 900) << false;
    // A height of 865 does not fit into 700, so the window gets 700 - 10 = 690 and is still not
    // maximised.
    QTest::newRow("low screen") << QSize(1600, 700) << 0 << QRect(0, 0, 1400, 690) << false;
    // The limit itself: a screen exactly as wide as the window counts as wide enough.
    QTest::newRow("exact width") << QSize(1400, 1040) << 0 << QRect(0, 0, 1400, 865) << false;
    // 1366 is less than 1400, so the window is maximised. Its normal rectangle keeps 10 pixels
    // free on each side: 1366 - 20 = 1346 and 728 - 20 = 708.
    QTest::newRow("narrow screen") << QSize(1366, 728) << 0 << QRect(10, 10, 1346, 708) << true;
}

void TestMainWindow::defaultPlacement()
{
    QFETCH(QSize, available);
    QFETCH(int, minimumHeight);
    QFETCH(QRect, rect);
    QFETCH(bool, maximised);
    const MainWindow::DefaultPlacement placement = MainWindow::defaultPlacement(available, 1400, minimumHeight);
    QCOMPARE(placement.rect, rect);
    QCOMPARE(placement.maximised, maximised);
}

void TestMainWindow::closingSavesGeometry()
{
    MainWindow* w = window();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    // A maximised window would not take the size set next as its normal one, so the state is
    // cleared first.
    w->setWindowState(Qt::WindowNoState);
    // The tool palette's buttons need about 610 px of window height.
    w->setGeometry(QRect(40, 50, 1000, 700));
    // Without a saved entry beforehand, the check after close() proves that closing wrote it.
    app()->settings()->remove(w->geometryKey());
    QVERIFY(!w->hasSavedGeometry());
    QSignalSpy closed(w, &MainWindow::closed);
    QVERIFY(w->close());
    QCOMPARE(closed.count(), 1);
    QVERIFY(w->hasSavedGeometry());

    // The next start restores it instead of the default size, and opens the navigation bar on the
    // thumbnails when it was left expanded, else keeps its tabs closed.
    RightSideBar* navigation = w->sideBarsContainer()->rightSideBar();
    for (bool expanded : {true, false}) {
        navigation->setExpanded(expanded);
        // Any size other than the saved one will do: it makes the comparison after readState()
        // prove that 1000 x 700 was restored. The geometry was saved once, and both passes of the
        // loop read that same entry.
        w->setGeometry(QRect(0, 0, 900, 500));
        // Made after setExpanded(), so that the one action counted is the one readState()
        // triggers.
        QSignalSpy triggered(app()->actionsProvider(), &ActionsProvider::triggered);
        w->readState();
        QCOMPARE(w->size(), QSize(1000, 700));
        QCOMPARE(triggered.count(), 1);
        QCOMPARE(triggered.first().at(0).value<Enums::ActionType>(), Enums::NavBar_ShowTab);
        QCOMPARE(triggered.first().at(1).value<QVariant>().value<Enums::NavBarTab>(),
                 expanded ? Enums::Thumbnails : Enums::TabsClosed);
        QCOMPARE(navigation->isExpanded(), expanded);
    }
}

void TestMainWindow::statusBarWithoutDocument()
{
    StatusBar* bar = window()->statusBar();
    QVERIFY(bar->shownInfoText().isEmpty());
    for (QWidget* w : std::initializer_list<QWidget*>{bar->homeButton(), bar->backButton(), bar->pageEdit(),
                                                      bar->pageCountLabel(), bar->nextButton(), bar->endButton()})
        QVERIFY(!w->isVisibleTo(bar));
    // The information label stays in place without a document; it is merely empty, as checked
    // above.
    QVERIFY(bar->infoLabel()->isVisibleTo(bar));
}

void TestMainWindow::statusBarFollowsDocument_data()
{
    QTest::addColumn<int>("pages");
    QTest::addColumn<bool>("forward");
    // A single page has nowhere to go forward, while ten do. Both documents open on their first
    // page, so the way back is off in either case.
    QTest::newRow("one page") << 1 << false;
    QTest::newRow("ten pages") << 10 << true;
}

// While the splash is up, the hidden window is painted once into an image: what its first frame
// shows starts rendering then (the side panel's thumbnails and the viewer's first screen, which the
// engine draws once the thumbnails' first render lets it) and the window stays hidden. Without a
// splash nothing is painted.
void TestMainWindow::prepaintWhileSplash_data()
{
    QTest::addColumn<bool>("splash");
    QTest::newRow("splash up") << true;
    QTest::newRow("no splash") << false;
}

void TestMainWindow::prepaintWhileSplash()
{
    QFETCH(bool, splash);
    // The window must be hidden for this test; its earlier state is put back at the end for the
    // tests that follow.
    const bool wasVisible = window()->isVisible();
    window()->hide();
    // The side panel shows the thumbnails, as at the program's start.
    app()->actionsProvider()->triggerAction(Enums::NavBar_ShowTab, QVariant::fromValue(Enums::Thumbnails));
    // Stays null in the row without a splash and becomes null if the splash is destroyed
    // meanwhile, so the delete at the end is valid in either case.
    QPointer<WynSplash> shown;
    if (splash)
        shown = app()->showSplash(QStringLiteral(":/missing.svg"), 600000, 600000, 1, 3, QStringLiteral("Sans"), 14,
                                  QPoint(), QPoint(), QColor(), QColor());
    DocWrapper* doc = open(QStringLiteral("prepaint.pdf"), 3);
    QVERIFY(doc);
    const ViewerHostWidget::Private* host = ViewerHostWidget::Private::get(doc->viewerHostWidget());
    // The engine painted the hidden window before the layout placed it, at the size it was made with.
    if (splash)
        doc->viewerHostWidget()->grabNativeWindow();
    // The size of the engine's first paint. It is used in the splash row alone, where the later
    // paint has to differ from it.
    const QSize early = host->enginePaintedSize;
    PagesModel::Private* pages = PagesModel::Private::get(doc->pagesModel());
    // The count is compared as a difference, because renders may already have started while the
    // document was being opened.
    const int before = pages->rendersStarted;
    // A render under way (at the start, the thumbnails' first) holds the document through the paint.
    pages->renderMutex.lock(false);
    app()->prepaintMainWindow();
    // Released straight after the paint, so that the rendering which waited on the lock can go on
    // while the checks below run the event loop.
    pages->renderMutex.unlock();
    QVERIFY(!window()->isVisible());
    // One line serves both rows: with a splash the count must have risen, without one it must not
    // have.
    QCOMPARE(pages->rendersStarted > before, splash);
    // Painted again at the size it shows with: its first frame has every tile asked for.
    if (splash) {
        QVERIFY(early.isValid());
        // The second paint comes after prepaintMainWindow() has returned, so it is waited for.
        QTRY_COMPARE(host->enginePaintedSize, host->nativeClientSize());
        QVERIFY(host->enginePaintedSize != early);
    } else {
        QVERIFY(!host->enginePainted);
    }
    // Checked a second time, since the wait above has run the event loop and something posted
    // could have shown the window.
    QVERIFY(!window()->isVisible());
    delete shown.data();
    if (wasVisible)
        window()->show();
}

void TestMainWindow::statusBarFollowsDocument()
{
    QFETCH(int, pages);
    QFETCH(bool, forward);
    // The page count is part of the name because pdf() reuses a file that already has the name.
    const QString name = QStringLiteral("pages%1.pdf").arg(pages);
    DocWrapper* doc = open(name, pages);
    QVERIFY(doc);
    QCoreApplication::processEvents();
    StatusBar* bar = window()->statusBar();
    QCOMPARE(bar->shownInfoText(), QDir::toNativeSeparators(QFileInfo(pdf(name, pages)).absoluteFilePath()));
    QCOMPARE(bar->pageEdit()->text(), QStringLiteral("1"));
    QCOMPARE(bar->pageCountLabel()->text(), QStringLiteral("/ %1").arg(pages));
    QVERIFY(!bar->homeButton()->isEnabled());
    QVERIFY(!bar->backButton()->isEnabled());
    QCOMPARE(bar->nextButton()->isEnabled(), forward);
    QCOMPARE(bar->endButton()->isEnabled(), forward);
    QVERIFY(bar->pageEdit()->isVisibleTo(bar));
    auto* validator = qobject_cast<const QIntValidator*>(bar->pageEdit()->validator());
    QVERIFY(validator);
    // The field takes page numbers as the user counts them, from 1 to the number of pages, whereas
    // the document numbers its pages from 0.
    QCOMPARE(validator->bottom(), 1);
    QCOMPARE(validator->top(), pages);

    // No document again: only the information label is left, and it is empty.
    app()->setCurrentDocWrapper(nullptr);
    QVERIFY(bar->shownInfoText().isEmpty());
    QVERIFY(!bar->pageEdit()->isVisibleTo(bar));
    QVERIFY(!bar->nextButton()->isVisibleTo(bar));
}

void TestMainWindow::statusBarFollowsPageEdits()
{
    DocWrapper* doc = open(QStringLiteral("six.pdf"), 6);
    QVERIFY(doc);
    QCoreApplication::processEvents();
    StatusBar* bar = window()->statusBar();
    auto* validator = qobject_cast<const QIntValidator*>(bar->pageEdit()->validator());
    QVERIFY(validator);
    PagesModel* pages = doc->pagesModel();
    // A removed page is no page to count or to type.
    QVERIFY(pages->removePages({2}));
    QCOMPARE(bar->pageCountLabel()->text(), QStringLiteral("/ 5"));
    QCOMPARE(validator->top(), 5);
    QVERIFY(pages->insertPage(0, QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF())));
    QCOMPARE(bar->pageCountLabel()->text(), QStringLiteral("/ 6"));
    QVERIFY(pages->removePages({0, 1, 2}));
    QCOMPARE(bar->pageCountLabel()->text(), QStringLiteral("/ 3"));
    QCOMPARE(validator->top(), 3);
    // The three edits are undone from the last to the first: 3 pages become 6, then 5, then 6
    // again.
    doc->undoStack()->undo();
    doc->undoStack()->undo();
    doc->undoStack()->undo();
    QCOMPARE(bar->pageCountLabel()->text(), QStringLiteral("/ 6"));
    QCOMPARE(validator->top(), 6);
}

void TestMainWindow::statusBarPathOfNewDocument()
{
    app()->createNewDocument(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()), 2);
    QVERIFY(!app()->docWrappers().isEmpty());
    DocWrapper* doc = app()->docWrappers().last();
    QVERIFY(doc->isNew());
    app()->setCurrentDocWrapper(doc);
    StatusBar* bar = window()->statusBar();
    // A new document has no file yet, so there is no path to show, though its pages are counted as
    // for an opened one.
    QVERIFY(bar->shownInfoText().isEmpty());
    QCOMPARE(bar->pageCountLabel()->text(), QStringLiteral("/ 2"));
}

void TestMainWindow::statusTips()
{
    DocWrapper* doc = open(QStringLiteral("tips.pdf"), 1);
    QVERIFY(doc);
    StatusBar* bar = window()->statusBar();
    const QString path = QDir::toNativeSeparators(doc->fileInfo().absoluteFilePath());
    QCOMPARE(bar->shownInfoText(), path);

    // A tip from any control shows instead of the path and is consumed; an empty one brings the path back.
    QWidget* control = window()->menuBar()->settingsButton();
    QStatusTipEvent tip(QStringLiteral("Opens the settings"));
    // The event is sent to a button in the menu bar, not to the window: Qt passes a status tip up
    // through the parents until one accepts it. True means that it was consumed on the way.
    QVERIFY(QCoreApplication::sendEvent(control, &tip));
    QCOMPARE(bar->shownInfoText(), QStringLiteral("Opens the settings"));
    // The braces matter: with round brackets this would declare a function instead of an event.
    QStatusTipEvent none{QString()};
    QCoreApplication::sendEvent(control, &none);
    QCOMPARE(bar->shownInfoText(), path);
}

void TestMainWindow::pageFieldKeys()
{
    DocWrapper* doc = open(QStringLiteral("keys.pdf"), 3);
    QVERIFY(doc);
    WynLineEdit* field = window()->statusBar()->pageEdit();

    // Escape stays with the field, so the program's Escape shortcut does not see it.
    QKeyEvent escape(QEvent::ShortcutOverride, Qt::Key_Escape, Qt::NoModifier);
    // A new event starts out accepted. Clearing that first makes the check below show what the
    // field itself decided.
    escape.ignore();
    QCoreApplication::sendEvent(field, &escape);
    QVERIFY(escape.isAccepted());
    // The counterpart: Ctrl+Q is left alone by the field, so it still works as a shortcut while
    // the field has the focus.
    QKeyEvent other(QEvent::ShortcutOverride, Qt::Key_Q, Qt::ControlModifier);
    other.ignore();
    QCoreApplication::sendEvent(field, &other);
    QVERIFY(!other.isAccepted());

    // Return is taken by the field, with or without a document; other keys edit.
    QSignalSpy returned(field, &QLineEdit::returnPressed);
    field->setText(QStringLiteral("2"));
    QTest::keyClick(field, Qt::Key_Return);
    QCOMPARE(returned.count(), 0);
    QTest::keyClick(field, Qt::Key_Backspace);
    QCOMPARE(field->text(), QString());
    QTest::keyClick(field, Qt::Key_3);
    QCOMPARE(field->text(), QStringLiteral("3"));
    // With three pages the validator's range is 1 to 3, so a 4 typed after the 3 would make 34 and
    // is refused.
    QTest::keyClick(field, Qt::Key_4);
    QCOMPARE(field->text(), QStringLiteral("3"));
    app()->setCurrentDocWrapper(nullptr);
    // Key_Enter is the keypad's key, a different code from Key_Return above, so both are covered
    // here.
    QTest::keyClick(field, Qt::Key_Enter);
    QCOMPARE(returned.count(), 0);
}

// In page management with several pages selected, a page typed in the field is gone to: the grid
// shows it, the field keeps it and the selection stays. Selecting all leaves the field at the
// page the grid shows.
void TestMainWindow::pageFieldInPageManagement()
{
    // Enough pages that the fortieth lies outside the grid's first view; the two checks before the
    // selection confirm this.
    DocWrapper* doc = open(QStringLiteral("manage.pdf"), 60);
    QVERIFY(doc);
    doc->toolModesProvider()->setCurrentToolType(Enums::ToolType::ManagePagesDummyTool);
    ThumbnailsListView* grid = window()->documentsContainer()->managePagesPage()->gridView();
    // The cast gives both sides the same pointer type, which QCOMPARE requires.
    QCOMPARE(grid->model(), static_cast<QAbstractItemModel*>(doc->pagesProxyModel()));
    const bool wasVisible = window()->isVisible();
    window()->show();
    QTRY_VERIFY(grid->isVisible() && grid->viewport()->height() > 0);
    WynLineEdit* field = window()->statusBar()->pageEdit();
    // True if at least a part of the row's cell lies inside the viewport. Rows count from 0, so
    // page 40 is row 39.
    const auto shown = [grid](int row) {
        return grid->viewport()->rect().intersects(grid->visualRect(grid->model()->index(row, 0)));
    };
    QVERIFY(shown(0));
    QVERIFY(!shown(39));

    QItemSelectionModel* selection = grid->selectionModel();
    QAbstractItemModel* rows = grid->model();
    selection->select(QItemSelection(rows->index(1, 0), rows->index(3, 0)), QItemSelectionModel::ClearAndSelect);
    QCOMPARE(grid->selectedPages(), (QList<unsigned>{1, 2, 3}));
    field->setText(QStringLiteral("40"));
    QTest::keyClick(field, Qt::Key_Return);
    // Page 40 in the field is page 39 in the document. The jump is waited for, and the grid's
    // current row has to move with it while pages 1 to 3 stay selected.
    QTRY_COMPARE(doc->currentPage(), 39u);
    QTRY_VERIFY(shown(39));
    QCOMPARE(grid->currentIndex().row(), 39);
    QCOMPARE(field->text(), QStringLiteral("40"));
    QCOMPARE(grid->selectedPages(), (QList<unsigned>{1, 2, 3}));

    // All selected: the field still shows the page in view.
    ActionsProvider::instance()->triggerAction(Enums::Pages_SelectAll);
    QCoreApplication::processEvents();
    QCOMPARE(grid->selectedPages().size(), 60);
    QVERIFY(shown(39));
    QCOMPARE(doc->currentPage(), 39u);
    QCOMPARE(field->text(), QStringLiteral("40"));

    // A page typed while all are selected is gone to as well.
    field->setText(QStringLiteral("2"));
    QTest::keyClick(field, Qt::Key_Return);
    QTRY_VERIFY(shown(1));
    QCOMPARE(grid->currentIndex().row(), 1);
    QCOMPARE(field->text(), QStringLiteral("2"));
    QCOMPARE(grid->selectedPages().size(), 60);
    if (!wasVisible)
        window()->hide();
}

void TestMainWindow::navigationTarget_data()
{
    // This column holds the enum itself, which works because of the Q_DECLARE_METATYPE above.
    QTest::addColumn<StatusBar::NavigationButton>("button");
    QTest::addColumn<uint>("pages");
    QTest::addColumn<uint>("current");
    QTest::addColumn<int>("target");
    // Pages count from 0 here: on page 4 of 10, Back gives 3, Next gives 5 and End gives 9. A
    // target of -1 means that there is nowhere to go.
    QTest::newRow("first from the middle") << StatusBar::Home << 10u << 4u << 0;
    QTest::newRow("previous from the middle") << StatusBar::Back << 10u << 4u << 3;
    QTest::newRow("next from the middle") << StatusBar::Next << 10u << 4u << 5;
    QTest::newRow("last from the middle") << StatusBar::End << 10u << 4u << 9;
    QTest::newRow("previous on the first page") << StatusBar::Back << 10u << 0u << -1;
    QTest::newRow("next on the last page") << StatusBar::Next << 10u << 9u << -1;
    QTest::newRow("next on a single page") << StatusBar::Next << 1u << 0u << -1;
    // Without pages even Home and End have no target, so 0 is not returned for a page that does
    // not exist.
    QTest::newRow("last without pages") << StatusBar::End << 0u << 0u << -1;
    QTest::newRow("first without pages") << StatusBar::Home << 0u << 0u << -1;
}

void TestMainWindow::navigationTarget()
{
    QFETCH(StatusBar::NavigationButton, button);
    QFETCH(uint, pages);
    QFETCH(uint, current);
    QFETCH(int, target);
    QCOMPARE(StatusBar::navigationTarget(button, pages, current), target);
}

void TestMainWindow::typedPageTarget_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("target");
    // Typed numbers count from 1 and targets from 0, so 7 gives 6. For -1 the text is no number,
    // is outside 1 to 10, or names the page already shown.
    QTest::newRow("seven") << "7" << 6;
    QTest::newRow("last page") << "10" << 9;
    QTest::newRow("zero") << "0" << -1;
    QTest::newRow("past the end") << "11" << -1;
    QTest::newRow("empty") << "" << -1;
    QTest::newRow("current page") << "3" << -1;
    QTest::newRow("negative") << "-2" << -1;
    QTest::newRow("not a number") << "x" << -1;
}

void TestMainWindow::typedPageTarget()
{
    QFETCH(QString, text);
    QFETCH(int, target);
    // Ten pages with index 2 current, which is why typing 3 gives no target and 10 is the largest
    // number accepted.
    QCOMPARE(StatusBar::typedPageTarget(text, 10, 2), target);
}

// The print command reaches the current document's print dialog, and nothing without a document.
void TestMainWindow::printCommandPrintsTheCurrentDocument()
{
    int dialogs = 0;
    int pageCount = 0;
    // Stands in for the print dialog. It notes the highest page the dialog offers and answers with
    // a rejection, so nothing is printed.
    PrintHandler::setDialogHook([&](QPrinter*, const PrintDlgRecord& record, QString*) {
        ++dialogs;
        pageCount = int(record.nMaxPage);
        return int(QDialog::Rejected);
    });
    // Enabled by hand, so that the trigger without a document is not stopped by the action being
    // off; the count of 0 then shows that the command itself opened no dialog.
    app()->actionsProvider()->setEnabled(Enums::File_Print, true);
    app()->actionsProvider()->triggerAction(Enums::File_Print);
    QCOMPARE(dialogs, 0);
    QVERIFY(open(QStringLiteral("print.pdf"), 3));
    app()->actionsProvider()->triggerAction(Enums::File_Print);
    // The hook refers to this function's local variables, so it is removed before the comparisons,
    // which return from the function when they fail.
    PrintHandler::setDialogHook(nullptr);
    QCOMPARE(dialogs, 1);
    QCOMPARE(pageCount, 3);
}

APPLICATION_TEST_MAIN(TestMainWindow)

#include "tst_mainwindow.moc"

