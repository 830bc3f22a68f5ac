// The action registry: registrations and their states, triggering, the key table and the window
// shortcuts.

#include "shared/actionsprovider.h"

#include <wyndesktopapp/widgets/wynbutton.h>

#include <QGuiApplication>
#include <QLabel>
#include <QShortcut>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

// Checks the registry that ties action types to widgets, buttons, labels and window shortcuts and
// reports a use through the signal triggered. Each test gets a fresh ActionsProvider and a parent
// widget that owns the registered widgets, then watches the signal with a QSignalSpy.
// Registrations can carry user data, which narrows queries and state changes to the matching
// widgets; passing an empty QVariant means the widgets without data, while leaving the argument
// out means the whole type. Asynchronous triggers and shortcuts arrive only after the event loop
// has run, so those tests call processEvents() before counting.
QVariant tool(Enums::ToolType type)
{
    return QVariant::fromValue(type);
}

// The parent owns the button, so callers don't delete it.
WynButton* checkableButton(QWidget* parent)
{
    auto* button = new WynButton(parent);
    button->setCheckable(true);
    return button;
}

} // namespace

// No test may leave a provider behind, because instance() answers with the first one that is alive
// and the next test expects its own.
class TestActionsProvider : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void instanceIsTheFirstProvider();
    void registeringTwiceKeepsOneEntry();
    void destroyedWidgetLeavesEveryList();
    void newWidgetTakesState_data();
    void newWidgetTakesState();
    void enabledPerUserData();
    void widgetsByUserData();
    void triggerTests_data();
    void triggerTests();
    void triggerChecksButtonsOfUserData();
    void buttonsTrigger();
    void linkLabelTriggers();
    void asyncTriggerRunsLater();
    void shortcutTable_data();
    void shortcutTable();
    void windowShortcuts();
    void windowShortcutTriggersOnce();
    void sharedKeyDoesOneThing_data();
    void sharedKeyDoesOneThing();
    void readmeListsTheShortcuts();

private:
    // Declared before m_parent, so even implicit destruction takes the widgets first and the
    // registry last, as cleanup() does.
    std::unique_ptr<ActionsProvider> m_actions;
    // Owns the widgets that tests register. It is never shown, so their visibility has to be read
    // with isHidden().
    std::unique_ptr<QWidget> m_parent;
};

void TestActionsProvider::init()
{
    m_actions.reset(new ActionsProvider);
    m_parent.reset(new QWidget);
}

// The widgets go first, while the registry still exists, so that it sees them being destroyed.
// destroyedWidgetLeavesEveryList() checks that it drops them.
void TestActionsProvider::cleanup()
{
    m_parent.reset();
    m_actions.reset();
}

void TestActionsProvider::instanceIsTheFirstProvider()
{
    QCOMPARE(ActionsProvider::instance(), m_actions.get());
    // A later provider doesn't take over from the first.
    ActionsProvider second;
    QCOMPARE(ActionsProvider::instance(), m_actions.get());
    m_actions.reset();
    // second is still alive here, yet it is not promoted: once the first provider is gone there is
    // no instance.
    QCOMPARE(ActionsProvider::instance(), nullptr);
}

void TestActionsProvider::registeringTwiceKeepsOneEntry()
{
    auto* widget = new QWidget(m_parent.get());
    QVERIFY(m_actions->registerWidget(Enums::File_Save, widget, 1));
    // Registering the same widget again replaces its user data, 1 by 2, and adds no second entry.
    QVERIFY(m_actions->registerWidget(Enums::File_Save, widget, 2));
    QCOMPARE(m_actions->widgets(Enums::File_Save), QList<QWidget*>{widget});
    QCOMPARE(widget->property("_UserDataProp"), QVariant(2));
    // Without user data the property is gone, so the widget answers the queries without it.
    QVERIFY(m_actions->registerWidget(Enums::File_Save, widget));
    QVERIFY(!widget->property("_UserDataProp").isValid());
    // The explicit empty QVariant addresses only widgets without user data. The widget reacts,
    // which shows that it no longer counts as carrying 2.
    m_actions->setEnabled(Enums::File_Save, QVariant(), false);
    QVERIFY(!m_actions->isEnabled(Enums::File_Save));
    QVERIFY(!m_actions->registerWidget(Enums::File_Save, nullptr));

    // Deleted while registered: the list must not keep a dangling pointer.
    delete widget;
    QVERIFY(m_actions->widgets(Enums::File_Save).isEmpty());
}

// One widget is registered under two types, so its destruction has to clean both lists and leave
// the other widget's entry alone.
void TestActionsProvider::destroyedWidgetLeavesEveryList()
{
    auto* shared = new QWidget(m_parent.get());
    auto* other = new QWidget(m_parent.get());
    m_actions->registerWidget(Enums::File_Save, shared);
    m_actions->registerWidget(Enums::File_Save, other);
    m_actions->registerWidget(Enums::File_Print, shared);
    delete shared;
    QCOMPARE(m_actions->widgets(Enums::File_Save), QList<QWidget*>{other});
    QVERIFY(m_actions->widgets(Enums::File_Print).isEmpty());
    // The emptied entry stays and answers like a missing one.
    QVERIFY(m_actions->isEnabled(Enums::File_Print));
}

// A new widget copies its enabled state from an earlier one with the same user data, and its
// visibility from what is remembered for the type. The rows set these two sources apart.
void TestActionsProvider::newWidgetTakesState_data()
{
    QTest::addColumn<bool>("earlierWidget");   // one registered before with the same user data
    QTest::addColumn<bool>("disableBefore");   // the type disabled before the new widget
    QTest::addColumn<bool>("hideBefore");      // the type set invisible before the new widget
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("hidden");

    QTest::newRow("first widget") << false << false << false << true << false;
    // Enabling without widgets leaves no trace; visibility is remembered.
    QTest::newRow("disabled before any widget") << false << true << false << true << false;
    QTest::newRow("invisible before any widget") << false << false << true << true << true;
    // The second widget never receives setEnabled() itself; it can only have taken the disabled
    // state from the first.
    QTest::newRow("earlier widget disabled") << true << true << false << false << false;
    QTest::newRow("earlier widget enabled") << true << false << false << true << false;
}

void TestActionsProvider::newWidgetTakesState()
{
    QFETCH(bool, earlierWidget);
    QFETCH(bool, disableBefore);
    QFETCH(bool, hideBefore);
    QFETCH(bool, enabled);
    QFETCH(bool, hidden);

    // The order is the point: the earlier widget, then the state changes, then the widget under
    // test. Changing the state after the last registration would only test setEnabled() and
    // setVisible().
    if (earlierWidget)
        m_actions->registerWidget(Enums::Edit_Undo, new QWidget(m_parent.get()));
    if (disableBefore)
        m_actions->setEnabled(Enums::Edit_Undo, false);
    if (hideBefore)
        m_actions->setVisible(Enums::Edit_Undo, false);
    auto* widget = new QWidget(m_parent.get());
    m_actions->registerWidget(Enums::Edit_Undo, widget);
    QCOMPARE(widget->isEnabled(), enabled);
    // isVisible() would be false in each row because the parent is never shown; isHidden() tells
    // whether the widget itself was hidden.
    QCOMPARE(widget->isHidden(), hidden);
    // This asks the registry about the type, so it follows the remembered value and not the
    // widget.
    QCOMPARE(m_actions->isVisible(Enums::Edit_Undo), !hideBefore);
}

// Three widgets share one type and differ in user data, so a change meant for one of them would
// show if it spilled over to the others.
void TestActionsProvider::enabledPerUserData()
{
    auto* pencil = new QWidget(m_parent.get());
    auto* eraser = new QWidget(m_parent.get());
    auto* plain = new QWidget(m_parent.get());
    m_actions->registerWidget(Enums::Tools_BeginTool, pencil, tool(Enums::ToolType::AnnotsPencilTool));
    m_actions->registerWidget(Enums::Tools_BeginTool, eraser, tool(Enums::ToolType::AnnotsEraserTool));
    m_actions->registerWidget(Enums::Tools_BeginTool, plain);

    m_actions->setEnabled(Enums::Tools_BeginTool, tool(Enums::ToolType::AnnotsPencilTool), false);
    QVERIFY(!pencil->isEnabled());
    QVERIFY(eraser->isEnabled());
    QVERIFY(plain->isEnabled());
    QVERIFY(!m_actions->isEnabled(Enums::Tools_BeginTool, tool(Enums::ToolType::AnnotsPencilTool)));
    QVERIFY(m_actions->isEnabled(Enums::Tools_BeginTool, tool(Enums::ToolType::AnnotsEraserTool)));
    // Asked without user data, the type still counts as enabled although the pencil is off.
    QVERIFY(m_actions->isEnabled(Enums::Tools_BeginTool));
    // A value no widget carries decides nothing.
    QVERIFY(m_actions->isEnabled(Enums::Tools_BeginTool, tool(Enums::ToolType::ContentEditTextTool)));

    // Without the user data argument the change reaches each widget of the type. The pencil is
    // already off, so only the other two tell anything.
    m_actions->setEnabled(Enums::Tools_BeginTool, false);
    QVERIFY(!eraser->isEnabled() && !plain->isEnabled());
    // Nothing for a type without an entry.
    m_actions->setEnabled(Enums::File_Quit, false);
    QVERIFY(m_actions->isEnabled(Enums::File_Quit));
}

// Two of the three widgets share their user data, which shows that a query can return several
// matches and keeps the order of registration.
void TestActionsProvider::widgetsByUserData()
{
    auto* a = new QWidget(m_parent.get());
    auto* b = new QWidget(m_parent.get());
    auto* c = new QWidget(m_parent.get());
    m_actions->registerWidget(Enums::NavBar_ShowTab, a, QVariant::fromValue(Enums::Thumbnails));
    m_actions->registerWidget(Enums::NavBar_ShowTab, b, QVariant::fromValue(Enums::Search));
    m_actions->registerWidget(Enums::NavBar_ShowTab, c, QVariant::fromValue(Enums::Thumbnails));
    QCOMPARE(m_actions->widgets(Enums::NavBar_ShowTab), (QList<QWidget*>{a, b, c}));
    QCOMPARE(m_actions->widgets(Enums::NavBar_ShowTab, QVariant::fromValue(Enums::Thumbnails)),
             (QList<QWidget*>{a, c}));
    // The same lookup as widgets(), but returned as QObject pointers.
    QCOMPARE(m_actions->registeredObjects(Enums::NavBar_ShowTab, QVariant::fromValue(Enums::Search)),
             QList<QObject*>{b});
    QVERIFY(m_actions->widgets(Enums::File_Open).isEmpty());
}

// Each row is run through both triggerAction() and asyncTriggerAction(), so emitted stands for two
// signals or none.
void TestActionsProvider::triggerTests_data()
{
    QTest::addColumn<bool>("plainEnabled");     // the registration without user data
    QTest::addColumn<bool>("toolEnabled");      // the pencil's registration
    QTest::addColumn<bool>("blocked");
    QTest::addColumn<QVariant>("userData");
    QTest::addColumn<bool>("emitted");

    const QVariant pencil = tool(Enums::ToolType::AnnotsPencilTool);
    QTest::newRow("all enabled") << true << true << false << pencil << true;
    // Only the registrations without user data can refuse.
    QTest::newRow("tool button off") << true << false << false << pencil << true;
    // The pencil's own registration is enabled and the trigger carries the pencil's data, but the
    // plain registration still refuses it.
    QTest::newRow("plain registration off") << false << true << false << pencil << false;
    QTest::newRow("plain registration off, no data") << false << true << false << QVariant() << false;
    // Both registrations are enabled, so only the blocked signals can explain the missing
    // emission.
    QTest::newRow("signals blocked") << true << true << true << pencil << false;
}

void TestActionsProvider::triggerTests()
{
    QFETCH(bool, plainEnabled);
    QFETCH(bool, toolEnabled);
    QFETCH(bool, blocked);
    QFETCH(QVariant, userData);
    QFETCH(bool, emitted);

    // One registration without user data and one with the pencil's, so that the two can be
    // switched separately.
    m_actions->registerWidget(Enums::Tools_BeginTool, new QWidget(m_parent.get()));
    m_actions->registerWidget(Enums::Tools_BeginTool, new QWidget(m_parent.get()), tool(Enums::ToolType::AnnotsPencilTool));
    // The empty QVariant limits this to the plain widget; the overload without it would switch the
    // pencil's as well.
    m_actions->setEnabled(Enums::Tools_BeginTool, QVariant(), plainEnabled);
    m_actions->setEnabled(Enums::Tools_BeginTool, tool(Enums::ToolType::AnnotsPencilTool), toolEnabled);
    m_actions->blockSignals(blocked);

    QSignalSpy spy(m_actions.get(), &ActionsProvider::triggered);
    m_actions->triggerAction(Enums::Tools_BeginTool, userData);
    m_actions->asyncTriggerAction(Enums::Tools_BeginTool, userData);
    // Unblocked before the event loop runs. An asynchronous trigger that looked at the blocking
    // only when it fired would emit in the blocked row and break the expected 0.
    m_actions->blockSignals(false);
    QCoreApplication::processEvents();
    // One emission comes from the immediate call and one from the scheduled call.
    QCOMPARE(spy.count(), emitted ? 2 : 0);
    if (emitted) {
        QCOMPARE(spy.at(0).at(0).value<Enums::ActionType>(), Enums::Tools_BeginTool);
        QCOMPARE(spy.at(0).at(1).value<QVariant>(), userData);
    }
}

// Triggering an action with user data moves the check mark: checkable buttons with that data are
// checked and those with other data are unchecked.
void TestActionsProvider::triggerChecksButtonsOfUserData()
{
    WynButton* hand = checkableButton(m_parent.get());
    WynButton* select = checkableButton(m_parent.get());
    // Shares its user data with select but isn't checkable, so it has to stay unchecked.
    auto* plain = new WynButton(m_parent.get());
    m_actions->registerButton(Enums::Tools_BeginTool, hand, tool(Enums::ToolType::AnnotsHandTool));
    m_actions->registerButton(Enums::Tools_BeginTool, select, tool(Enums::ToolType::AnnotsSelectTool));
    m_actions->registerButton(Enums::Tools_BeginTool, plain, tool(Enums::ToolType::AnnotsSelectTool));
    // Checked beforehand, so that unchecking it by the trigger can be seen.
    hand->setChecked(true);

    QSignalSpy spy(m_actions.get(), &ActionsProvider::triggered);
    m_actions->triggerAction(Enums::Tools_BeginTool, tool(Enums::ToolType::AnnotsSelectTool));
    QVERIFY(!hand->isChecked());
    QVERIFY(select->isChecked());
    QVERIFY(!plain->isChecked());
    // Checking by the registry is no press: nothing triggers again from the event loop.
    QCoreApplication::processEvents();
    // The one signal is the triggerAction() call itself. If setting the check marks counted as a
    // press, the buttons would trigger their action again and the count would grow.
    QCOMPARE(spy.count(), 1);
}

// A plain button triggers on clicked, a checkable one when it is switched on. The count goes 1, 2,
// 2, 3 through the steps.
void TestActionsProvider::buttonsTrigger()
{
    auto* plain = new WynButton(m_parent.get());
    WynButton* checkable = checkableButton(m_parent.get());
    QVERIFY(m_actions->registerButton(Enums::File_Open, plain));
    // The second registration must not connect the button again, or one click would trigger twice.
    QVERIFY(m_actions->registerButton(Enums::File_Open, plain));
    QVERIFY(m_actions->registerButton(Enums::NavBar_ShowTab, checkable, QVariant::fromValue(Enums::Bookmarks)));
    QVERIFY(!m_actions->registerButton(Enums::File_Open, nullptr));

    QSignalSpy spy(m_actions.get(), &ActionsProvider::triggered);
    // Emitted directly, so no shown window or mouse event is needed.
    emit plain->clicked();
    QCOMPARE(spy.count(), 1); // registered twice, triggers once
    QCOMPARE(spy.at(0).at(0).value<Enums::ActionType>(), Enums::File_Open);

    // The count is read after processEvents(), unlike for the plain button, whose signal is there
    // as soon as clicked returns.
    checkable->setCheckedAndNotify(true);
    QCoreApplication::processEvents();
    QCOMPARE(spy.count(), 2);
    QCOMPARE(spy.at(1).at(1).value<QVariant>(), QVariant::fromValue(Enums::Bookmarks));
    // The user data is read when the button fires.
    checkable->setProperty("_UserDataProp", QVariant::fromValue(Enums::Search));
    checkable->setCheckedAndNotify(false);
    QCoreApplication::processEvents();
    QCOMPARE(spy.count(), 2); // toggled off: nothing
    checkable->setCheckedAndNotify(true);
    QCoreApplication::processEvents();
    QCOMPARE(spy.count(), 3);
    QCOMPARE(spy.at(2).at(1).value<QVariant>(), QVariant::fromValue(Enums::Search));
}

// Activating the link triggers the action with the registered user data, 7; the address in the
// link is not passed on.
void TestActionsProvider::linkLabelTriggers()
{
    auto* label = new QLabel(m_parent.get());
    QVERIFY(m_actions->registerLinkLabel(Enums::Help_About, label, 7));
    // A repeated registration must not connect twice, as with the buttons.
    QVERIFY(m_actions->registerLinkLabel(Enums::Help_About, label, 7));
    QVERIFY(!m_actions->registerLinkLabel(Enums::Help_About, nullptr));
    QSignalSpy spy(m_actions.get(), &ActionsProvider::triggered);
    emit label->linkActivated(QStringLiteral("https://example.invalid"));
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(1).value<QVariant>(), QVariant(7));
}

void TestActionsProvider::asyncTriggerRunsLater()
{
    QSignalSpy spy(m_actions.get(), &ActionsProvider::triggered);
    m_actions->asyncTriggerAction(Enums::File_Open, QStringLiteral("/tmp/a.pdf"));
    // The call has only scheduled the trigger; the signal comes with the next run of the event
    // loop.
    QCOMPARE(spy.count(), 0);
    // The enabled test applies again when it fires.
    m_actions->registerWidget(Enums::Help_Intro, new QWidget(m_parent.get()));
    m_actions->asyncTriggerAction(Enums::Help_Intro);
    // The action was enabled when it was scheduled and is disabled before it fires, so Help_Intro
    // is dropped and only the File_Open signal is counted.
    m_actions->setEnabled(Enums::Help_Intro, false);
    QCoreApplication::processEvents();
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(1).value<QVariant>(), QVariant(QStringLiteral("/tmp/a.pdf")));
}

// Builds a row for each enumerator of ActionType and not only for those with a key, so an action
// that gains a key unnoticed fails as well.
void TestActionsProvider::shortcutTable_data()
{
    QTest::addColumn<Enums::ActionType>("action");
    QTest::addColumn<QKeySequence>("key");

    // Standard keys are given by name and not by combination, because Qt resolves them per
    // platform. Actions missing here are expected to have no key.
    const QMap<Enums::ActionType, QKeySequence> keys{
        {Enums::File_Create, QKeySequence::New},
        {Enums::File_Open, QKeySequence::Open},
        {Enums::File_Save, QKeySequence::Save},
        {Enums::File_SaveAs, QKeySequence::SaveAs},
        {Enums::File_Print, QKeySequence::Print},
        {Enums::File_Quit, QKeySequence(Qt::CTRL + Qt::Key_Q)},
        {Enums::Edit_Undo, QKeySequence::Undo},
        {Enums::Edit_Redo, QKeySequence::Redo},
        {Enums::Edit_Cut, QKeySequence::Cut},
        {Enums::Edit_Copy, QKeySequence::Copy},
        {Enums::Edit_Paste, QKeySequence::Paste},
        {Enums::Edit_Find, QKeySequence::Find},
        {Enums::Pages_ShowInsertPageDialog, QKeySequence(Qt::CTRL + Qt::SHIFT + Qt::Key_N)},
        {Enums::Pages_SelectAll, QKeySequence::SelectAll},
        {Enums::Pages_RemoveSelected, QKeySequence::Delete},
        {Enums::Pages_RotateSelectedCW, QKeySequence(Qt::CTRL + Qt::Key_Equal)},
        {Enums::Pages_RotateSelectedCCW, QKeySequence(Qt::CTRL + Qt::SHIFT + Qt::Key_Equal)},
        {Enums::Tools_EscapeKey, QKeySequence::Cancel},
        {Enums::Viewer_ZoomIn, QKeySequence::ZoomIn},
        {Enums::Viewer_ZoomOut, QKeySequence::ZoomOut},
        {Enums::Viewer_Fullscreen, QKeySequence(Qt::Key_F11)},
    };
    const QMetaEnum actions = QMetaEnum::fromType<Enums::ActionType>();
    // A new enumerator gets its row without a change here. keys.value() gives an empty sequence
    // for it, so giving it a key in the program means adding it to the map above.
    for (int i = 0; i < actions.keyCount(); ++i) {
        const auto action = Enums::ActionType(actions.value(i));
        QTest::newRow(actions.key(i)) << action << keys.value(action);
    }
    // A value that names no action has to give an empty sequence.
    QTest::newRow("outside the enumeration") << Enums::ActionType(1000) << QKeySequence();
}

void TestActionsProvider::shortcutTable()
{
    QFETCH(Enums::ActionType, action);
    QFETCH(QKeySequence, key);
    QCOMPARE(shortcutForAction(action), key);
}

// The README's table of keys is the program's: every row names the key the action has, and every
// action with a key has its row.
void TestActionsProvider::readmeListsTheShortcuts()
{
    // Standard keys follow the platform: the README gives those of an X11 desktop.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("the keys of an X11 desktop: tst_actionsprovider_xvfb checks them");
    // Maps the wording of the table's first column to its action. The text has to match the README
    // exactly, including what is in brackets.
    const QMap<QString, Enums::ActionType> names{
        {"New document", Enums::File_Create},
        {"Open", Enums::File_Open},
        {"Save", Enums::File_Save},
        {"Save as", Enums::File_SaveAs},
        {"Print", Enums::File_Print},
        {"Quit", Enums::File_Quit},
        {"Undo", Enums::Edit_Undo},
        {"Redo", Enums::Edit_Redo},
        {"Cut", Enums::Edit_Cut},
        {"Copy", Enums::Edit_Copy},
        {"Paste", Enums::Edit_Paste},
        {"Find", Enums::Edit_Find},
        {"Insert pages", Enums::Pages_ShowInsertPageDialog},
        {"Select all pages (page grid)", Enums::Pages_SelectAll},
        {"Remove the selected pages (page grid)", Enums::Pages_RemoveSelected},
        {"Rotate the selected pages clockwise", Enums::Pages_RotateSelectedCW},
        {"Rotate the selected pages counter-clockwise (page grid, thumbnails)", Enums::Pages_RotateSelectedCCW},
        {"Leave the current tool or edit", Enums::Tools_EscapeKey},
        {"Zoom in (outside the page grid and thumbnails)", Enums::Viewer_ZoomIn},
        {"Zoom out", Enums::Viewer_ZoomOut},
        {"Full screen", Enums::Viewer_Fullscreen},
    };
    // WYN_README has to expand to a string literal, since QStringLiteral accepts nothing else.
    QFile readme(QStringLiteral(WYN_README));
    QVERIFY2(readme.open(QIODevice::ReadOnly), qPrintable(readme.fileName()));
    const QStringList lines = QString::fromUtf8(readme.readAll()).split(QLatin1Char('\n'));
    // indexOf() compares whole lines, so a changed heading or a trailing space makes the search
    // return -1 and fails the next check.
    const int start = lines.indexOf(QStringLiteral("## Keyboard shortcuts"));
    QVERIFY(start >= 0);
    QSet<Enums::ActionType> listed;
    // The section ends at the next second-level heading or at the end of the text. A line starting
    // with ### doesn't end it, because its third character is not a space.
    for (int i = start + 1; i < lines.size() && !lines.at(i).startsWith(QLatin1String("## ")); ++i) {
        const QString line = lines.at(i).trimmed();
        // Skips text outside the table, the separator row and the header row, so that only rows
        // with keys are left.
        if (!line.startsWith(QLatin1Char('|')) || line.startsWith(QLatin1String("|-")) ||
            line.startsWith(QLatin1String("| What")))
            continue;
        // Drops the outer bars before splitting: a row like | Open | `Ctrl+O` | leaves two cells.
        // With the bars kept, split() would add an empty cell at each end.
        const QStringList cells = line.mid(1, line.size() - 2).split(QLatin1Char('|'));
        QCOMPARE(cells.size(), 2);
        const QString what = cells.at(0).trimmed();
        QString keys = cells.at(1).trimmed();
        // The README sets keys as code, so the backquotes are removed before comparing.
        keys.remove(QLatin1Char('`'));
        // The tab keys belong to the document area, not to an action.
        const QMap<QString, QString> tabKeys{{"Next tab", "Ctrl+Tab"}, {"Previous tab", "Ctrl+Shift+Tab"}};
        // These rows are checked against fixed text and then skipped; they have no action to look
        // up and must not count as listed.
        if (tabKeys.contains(what)) {
            QCOMPARE(keys, tabKeys.value(what));
            continue;
        }
        // Without this check an unknown row would get a default action from names.value() and fail
        // with a misleading key.
        QVERIFY2(names.contains(what), qPrintable(QStringLiteral("unknown row \"%1\"").arg(what)));
        const Enums::ActionType action = names.value(what);
        // PortableText writes keys the same way in any language, which the README's fixed text
        // needs.
        QCOMPARE(keys, shortcutForAction(action).toString(QKeySequence::PortableText));
        listed << action;
    }
    const QMetaEnum actions = QMetaEnum::fromType<Enums::ActionType>();
    // The other direction: the loop above passes when a row is missing altogether, so each action
    // with a key has to be found among the listed ones.
    for (int i = 0; i < actions.keyCount(); ++i) {
        const auto action = Enums::ActionType(actions.value(i));
        if (!shortcutForAction(action).isEmpty())
            QVERIFY2(listed.contains(action), actions.key(i));
    }
}

// Compares the keys as an ordered list, so a missing, extra or doubled shortcut shows up, as does
// a changed order of creation.
void TestActionsProvider::windowShortcuts()
{
    QWidget window;
    m_actions->registerShotcutsForWindow(&window);
    // The shortcuts are children of the window, so they can be found there and are deleted along
    // with it.
    const QList<QShortcut*> shortcuts = window.findChildren<QShortcut*>();
    QList<QKeySequence> keys;
    for (const QShortcut* shortcut : shortcuts) {
        QCOMPARE(shortcut->context(), Qt::WindowShortcut);
        keys << shortcut->key();
    }
    // 19 of the 21 actions in shortcutTable_data(), in the order their shortcuts are created. The
    // two left out are checked at the end.
    const QList<Enums::ActionType> expected{
        Enums::File_Create,      Enums::File_Open,     Enums::File_Save,
        Enums::File_SaveAs,      Enums::File_Print,    Enums::File_Quit,
        Enums::Edit_Undo,        Enums::Edit_Redo,     Enums::Edit_Cut,
        Enums::Edit_Copy,        Enums::Edit_Paste,    Enums::Edit_Find,
        Enums::Pages_ShowInsertPageDialog, Enums::Pages_RotateSelectedCW, Enums::Pages_RotateSelectedCCW,
        Enums::Tools_EscapeKey,  Enums::Viewer_Fullscreen, Enums::Viewer_ZoomIn,
        Enums::Viewer_ZoomOut,
    };
    QList<QKeySequence> expectedKeys;
    for (Enums::ActionType action : expected) {
        // Some standard keys have no binding on some platforms. Such actions get no shortcut, so
        // they must not leave a gap in the expected list.
        if (!shortcutForAction(action).isEmpty())
            expectedKeys << shortcutForAction(action);
    }
    QCOMPARE(keys, expectedKeys);
    // The page list owns select-all and delete.
    QVERIFY(!keys.contains(shortcutForAction(Enums::Pages_SelectAll)));
    QVERIFY(!keys.contains(shortcutForAction(Enums::Pages_RemoveSelected)));
}

// Uses real key events on an active window, to cover the path from the key press through the
// handler to the signal.
void TestActionsProvider::windowShortcutTriggersOnce()
{
    QWidget window;
    window.resize(200, 100);
    m_actions->registerShotcutsForWindow(&window);
    int handled = 0;
    // -1 means the handler has not run, which can't be confused with a count of 0.
    int triggeredBeforeHandler = -1;
    QSignalSpy spy(m_actions.get(), &ActionsProvider::triggered);
    // Notes how many triggers had been emitted when the handler ran. The 0 expected below shows
    // that the handler comes before the action.
    m_actions->setShortcutActivatedHandler([&] {
        ++handled;
        triggeredBeforeHandler = spy.count();
    });
    window.show();
    // A window shortcut reacts only while its window is active, so the key must not be sent before
    // the wait has succeeded.
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window));

    QTest::keySequence(&window, shortcutForAction(Enums::Viewer_Fullscreen));
    QCOMPARE(handled, 1);
    QCOMPARE(triggeredBeforeHandler, 0);
    // Scheduled, not run inside the key press.
    QCOMPARE(spy.count(), 0);
    QCoreApplication::processEvents();
    // One press gives one signal, although the shortcut, the handler and the scheduled trigger are
    // all involved.
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).value<Enums::ActionType>(), Enums::Viewer_Fullscreen);
    QCOMPARE(spy.at(0).at(1).value<QVariant>(), QVariant());

    // A disabled action is dropped when the scheduled trigger runs.
    m_actions->registerWidget(Enums::File_Quit, new QWidget(m_parent.get()));
    m_actions->setEnabled(Enums::File_Quit, false);
    QTest::keySequence(&window, shortcutForAction(Enums::File_Quit));
    QCoreApplication::processEvents();
    // The handler has run for the second key too, so it doesn't depend on the action being
    // enabled; only the signal is held back.
    QCOMPARE(handled, 2);
    QCOMPARE(spy.count(), 1);
}

// A key press that gives two window shortcuts reaches one of them as ambiguous (the next press the
// other): either way it does one action, the page action where pages have the keys.
void TestActionsProvider::sharedKeyDoesOneThing_data()
{
    // offeredTo names the action whose shortcut receives the ambiguous key, done the action that
    // has to result from it.
    QTest::addColumn<Enums::ActionType>("offeredTo");
    QTest::addColumn<bool>("pagesHaveKeys");
    QTest::addColumn<Enums::ActionType>("done");
    // Read in pairs, the first four rows show that the result depends on pagesHaveKeys alone: zoom
    // in when it is false, rotate when it is true, whichever shortcut the key reached.
    QTest::newRow("zoom in's, in the viewer") << Enums::Viewer_ZoomIn << false << Enums::Viewer_ZoomIn;
    QTest::newRow("rotate's, in the viewer") << Enums::Pages_RotateSelectedCCW << false << Enums::Viewer_ZoomIn;
    QTest::newRow("zoom in's, in the pages") << Enums::Viewer_ZoomIn << true << Enums::Pages_RotateSelectedCCW;
    QTest::newRow("rotate's, in the pages") << Enums::Pages_RotateSelectedCCW << true << Enums::Pages_RotateSelectedCCW;
    // Empty_Action stands for nothing happening. Save shares its key with no other action, so an
    // ambiguous activation of its shortcut is ignored.
    QTest::newRow("any other key") << Enums::File_Save << true << Enums::Empty_Action;
}

void TestActionsProvider::sharedKeyDoesOneThing()
{
    QFETCH(Enums::ActionType, offeredTo);
    QFETCH(bool, pagesHaveKeys);
    QFETCH(Enums::ActionType, done);
    QWidget window;
    m_actions->registerShotcutsForWindow(&window);
    // Replaces the question of where the keyboard focus is by the value from the row, so no page
    // view is needed.
    m_actions->setPagesHaveKeysHandler([pagesHaveKeys] { return pagesHaveKeys; });
    int handled = 0;
    m_actions->setShortcutActivatedHandler([&handled] { ++handled; });
    QSignalSpy spy(m_actions.get(), &ActionsProvider::triggered);
    QShortcut* offered = nullptr;
    // Shortcuts are recognised by their key alone. If two had equal sequences, the later one would
    // be taken.
    for (QShortcut* shortcut : window.findChildren<QShortcut*>()) {
        if (shortcut->key() == shortcutForAction(offeredTo))
            offered = shortcut;
    }
    QVERIFY(offered);
    // Emitted by hand in place of a real ambiguous key press, which would depend on the active
    // window and on which of the two shortcuts Qt picks first.
    emit offered->activatedAmbiguously();
    QCoreApplication::processEvents();
    // The handler must stay silent too: an ignored key has not been handled, so nothing should be
    // told that it was.
    if (done == Enums::Empty_Action) {
        QCOMPARE(spy.count(), 0);
        QCOMPARE(handled, 0);
        return;
    }
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).value<Enums::ActionType>(), done);
    // The engine's viewer leaves the key alone as for any other shortcut.
    QCOMPARE(handled, 1);
}

// Creates the application object that widgets and the event loop need before the tests run.
QTEST_MAIN(TestActionsProvider)
#include "tst_actionsprovider.moc"
