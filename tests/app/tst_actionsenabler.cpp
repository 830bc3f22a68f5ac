// The enabling rules of the actions over real blank documents whose protection, modified mark, page
// selection and undo stack differ; the check marks of the current tool; the tool a document's
// permissions leave; and a window shortcut pressed while the viewer offers its key.

#include "application.h"
#include "core/actionsenabler.h"
#include "core/docsecurity.h"
#include "core/docwrapper.h"
#include "core/models/pagesmodel.h"
#include "core/toolmodesprovider.h"
#include "core/viewerhostwidget.h"
#include "shared/actionsprovider.h"
#include "shared/clipboardprovider.h"
#include "shared/settingsprovider.h"
#include "sx/sxglobal.h"

#include "applicationmain.h"
#include "wynuitest.h"

#include <wyndesktopapp/widgets/wynbutton.h>

#include <QItemSelectionModel>
#include <QPageLayout>
#include <QShortcut>
#include <QSignalSpy>
#include <QStringListModel>
#include <QUndoStack>
#include <QtTest>

#include <memory>

namespace {

// The rights form a bit mask, so a row takes one away with & ~. AllRights is 3900; without
// ModifyAnnots (32) it is 3868 and the other bits stay set.
const unsigned AllRights = 4 | 8 | 16 | 32 | 256 | 512 | 1024 | 2048;
const unsigned ModifyContent = 8;
const unsigned ModifyAnnots = 32;
const unsigned FillForms = 256;
const unsigned Assemble = 1024;

// The prefix keeps the probes of modes, tools and plain actions apart in one map: ToolMode and
// ToolType both have a Null.
QString modeKey(Enums::ToolMode mode)
{
    return QStringLiteral("Mode:") + Enums::keyName(mode);
}

QString toolKey(Enums::ToolType type)
{
    return QStringLiteral("Tool:") + Enums::keyName(type);
}

QString actionKey(Enums::ActionType type)
{
    return Enums::keyName(type);
}

// Short names of action groups in the expectations below.
QStringList expand(const QStringList& names)
{
    QStringList keys;
    for (const QString& name : names) {
        if (name == QLatin1String("document")) {
            for (auto type : {Enums::Viewer_ZoomValue, Enums::Viewer_ZoomIn, Enums::Viewer_ZoomOut,
                              Enums::Viewer_ZoomFitPage, Enums::Viewer_ZoomFitWidth, Enums::Viewer_ZoomFitHeight,
                              Enums::Viewer_LayoutMode, Enums::Viewer_Fullscreen, Enums::DocProperties_Show,
                              Enums::DocSecurity_Show})
                keys << actionKey(type);
        } else if (name == QLatin1String("hands")) {
            // The hand tools are a group of their own because they need a document but no right:
            // the row "no rights" still expects them.
            keys << toolKey(Enums::ToolType::ContentHandTool) << toolKey(Enums::ToolType::AnnotsHandTool)
                 << toolKey(Enums::ToolType::FormsHandTool);
        } else if (name == QLatin1String("content")) {
            keys << modeKey(Enums::ToolMode::ContentMode);
            // Relies on the numbering of Enums::ToolType: the values 2 to 8, both ends included,
            // must be the content tools that need the right to modify content. A tool inserted
            // among them shifts the range.
            for (int t = 2; t <= 8; ++t)
                keys << toolKey(Enums::ToolType(t));
        } else if (name == QLatin1String("annots")) {
            keys << modeKey(Enums::ToolMode::AnnotsMode) << actionKey(Enums::FormattingPopup_FastAnnot);
            // The same reliance on numbering for the annotation tools, here the fifteen values 10
            // to 24.
            for (int t = 10; t <= 24; ++t)
                keys << toolKey(Enums::ToolType(t));
        } else if (name == QLatin1String("forms")) {
            keys << modeKey(Enums::ToolMode::FormsMode) << toolKey(Enums::ToolType::FormsSelectTool);
        } else if (name == QLatin1String("assemble")) {
            // Just the mode itself. The page actions also depend on the selection, so the rows
            // name them one by one, and the dummy tool is among the keys added for every row
            // below.
            keys << modeKey(Enums::ToolMode::ManagePagesMode);
        } else {
            // Any other name is taken as a finished key. A misspelt one matches no probe and is
            // reported by ruleTable as off but expected on.
            keys << name;
        }
    }
    // No rule covers these: they keep the state they were registered with.
    for (auto type : {Enums::File_Create, Enums::File_Open, Enums::File_Quit, Enums::Edit_Find, Enums::Settings_Show,
                      Enums::Help_ShowHelp, Enums::Help_Intro, Enums::Help_About, Enums::Tools_EscapeKey,
                      Enums::NavBar_ShowTab, Enums::Settings_ShowServiceWindow})
        keys << actionKey(type);
    keys << modeKey(Enums::ToolMode::Null) << toolKey(Enums::ToolType::Null)
         << toolKey(Enums::ToolType::ManagePagesDummyTool);
    // Sorted like the result of enabledKeys. A key that comes both from a group and from the row
    // itself counts once.
    keys.sort();
    keys.removeDuplicates();
    return keys;
}

// A focusable widget whose clipboard abilities are fixed by the test.
class ClipboardWidget : public QWidget, public AbstractClipboardAwareObject {
public:
    explicit ClipboardWidget(const QStringList& abilities)
        : m_abilities(abilities)
    {
        setFocusPolicy(Qt::StrongFocus);
    }

    // The operations are empty because the tests look at which clipboard actions are offered, not
    // at what they transfer.
    void cut() override {}
    void copy() const override {}
    void paste() override {}
    void updateClipboardActions() override
    {
        // The order of the arguments is cut, copy, paste. A list of just "copy" reports false,
        // true, false.
        setClipboardState(m_abilities.contains(QLatin1String("cut")), m_abilities.contains(QLatin1String("copy")),
                          m_abilities.contains(QLatin1String("paste")));
    }
    QString clipboardContextText() const override { return QStringLiteral("ClipboardWidget"); }

private:
    QStringList m_abilities;
};

} // namespace

// The tests share one Application and one set of probe widgets, both set up in initTestCase. A
// test changes a document's state, lets the event loop turn where the rules answer late, and reads
// the result from the probes. Documents are closed after each test, but the registrations stay, so
// a test must put back whatever else it changes in the application.
class TestActionsEnabler : public QObject {
    Q_OBJECT

public:
    explicit TestActionsEnabler(const QString& dataDir)
        : m_dataDir(dataDir)
    {
    }

private slots:
    void initTestCase();
    void cleanup();

    void ruleTable_data();
    void ruleTable();
    void undoFollowsOneTurnLate();
    void switchingDropsPreviousDocument();
    void lockStateChangeReachesSave();
    void serviceWindowFollowsMaintenanceMode();
    void checkMarksFollowTool();
    void permissionsHoldTheTool_data();
    void permissionsHoldTheTool();
    void windowShortcutKeepsKeyFromViewer();
    void mainWindowCarriesShortcuts();

private:
    Application* app() const { return Application::instance(); }
    ActionsProvider* actions() const { return app()->actionsProvider(); }
    DocWrapper* newDocument(int pages);
    // Every probe whose widget is enabled, sorted.
    QStringList enabledKeys() const;
    // Until the pages model lists the pages, the page list is played by a list of the same length.
    void preparePageList(DocWrapper* doc, int pages);

    QString m_dataDir;
    // Owns the probes as their Qt parent; m_probes holds plain pointers to them, which stay valid
    // as long as this widget lives.
    std::unique_ptr<QWidget> m_probeParent;
    QMap<QString, QWidget*> m_probes;
    std::unique_ptr<BoxAnswers> m_boxes;
};

void TestActionsEnabler::initTestCase()
{
    useTestEngineAndSettings(m_dataDir);
    m_boxes.reset(new BoxAnswers);
    QVERIFY(app()->init());
    QVERIFY(actions());
    // The static instance and the application's provider must be one object: the probes are
    // registered with the latter, and code that goes through the former has to reach them too.
    QCOMPARE(ActionsProvider::instance(), actions());

    // One probe per action and, for the tool actions, per mode and per tool, as the bars register them.
    m_probeParent.reset(new QWidget);
    // A probe is a bare widget that shows what the provider does to a registered one. Probes of
    // the same action type differ only in their user data, which says which mode or tool they
    // stand for; the key is how the tests find them.
    const auto probe = [this](Enums::ActionType type, const QVariant& userData, const QString& key) {
        auto* widget = new QWidget(m_probeParent.get());
        actions()->registerWidget(type, widget, userData);
        m_probes.insert(key, widget);
    };
    const QMetaEnum types = QMetaEnum::fromType<Enums::ActionType>();
    for (int i = 0; i < types.keyCount(); ++i) {
        const auto type = Enums::ActionType(types.value(i));
        // The two tool actions mean nothing without user data, so they are left out here and get
        // one probe per mode and per tool below. The empty action gets none.
        if (type != Enums::Empty_Action && type != Enums::Tools_BeginToolMode && type != Enums::Tools_BeginTool)
            probe(type, QVariant(), actionKey(type));
    }
    // Walks the enumeration, so a new mode gets its probe without a change here. If that probe is
    // enabled, expand() has to know it, or the rows of ruleTable report it as on but expected off.
    // The same goes for tools and actions.
    const QMetaEnum modes = QMetaEnum::fromType<Enums::ToolMode>();
    for (int i = 0; i < modes.keyCount(); ++i)
        probe(Enums::Tools_BeginToolMode, QVariant::fromValue(Enums::ToolMode(modes.value(i))),
              modeKey(Enums::ToolMode(modes.value(i))));
    const QMetaEnum tools = QMetaEnum::fromType<Enums::ToolType>();
    for (int i = 0; i < tools.keyCount(); ++i)
        probe(Enums::Tools_BeginTool, QVariant::fromValue(Enums::ToolType(tools.value(i))),
              toolKey(Enums::ToolType(tools.value(i))));
}

// Qt Test calls this after each data row as well as after each plain test, so a row of ruleTable
// starts without a document left by the row before.
void TestActionsEnabler::cleanup()
{
    // Done before closing, so that none of the documents is the current one while it is being
    // closed.
    app()->setCurrentDocWrapper(nullptr);
    for (DocWrapper* doc : app()->docWrappers())
        app()->closeDocWrapper(doc);
    flushDeletes();
    QVERIFY(app()->docWrappers().isEmpty());
}

// The new document is recognised by the growth of the list and taken from its end. Null means that
// the list did not grow, so callers check the result before using it.
DocWrapper* TestActionsEnabler::newDocument(int pages)
{
    const int before = app()->docWrappers().size();
    app()->createNewDocument(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()), pages);
    return app()->docWrappers().size() > before ? app()->docWrappers().last() : nullptr;
}

// QWidget::isEnabled also depends on the parent. The probes' parent is never disabled, so the
// answer is the state of the probe alone.
QStringList TestActionsEnabler::enabledKeys() const
{
    QStringList keys;
    for (auto it = m_probes.constBegin(); it != m_probes.constEnd(); ++it) {
        if (it.value()->isEnabled())
            keys << it.key();
    }
    keys.sort();
    return keys;
}

// A failed check returns from this helper only; the calling test goes on, already marked as
// failed.
void TestActionsEnabler::preparePageList(DocWrapper* doc, int pages)
{
    QItemSelectionModel* selection = doc->pagesSelectionModel();
    QVERIFY(selection);
    auto* proxy = qobject_cast<QAbstractProxyModel*>(doc->pagesProxyModel());
    // A model that already has the right length is left alone. With 3 pages wanted and none listed
    // yet, the source becomes a list of "1", "2" and "3".
    if (proxy && proxy->rowCount() != pages) {
        QStringList names;
        for (int i = 0; i < pages; ++i)
            names << QString::number(i + 1);
        proxy->setSourceModel(new QStringListModel(names, doc));
    }
    // Checked on the selection's own model, because ruleTable picks rows by number there:
    // selecting row 4 needs five rows.
    QCOMPARE(selection->model()->rowCount(), pages);
}

// A row describes a document and names the probes that must be on; expand() adds those that no
// rule covers, and any other probe must be off. Most columns keep the values of the row
// "unprotected", so the difference between two rows shows the effect of one condition.
void TestActionsEnabler::ruleTable_data()
{
    QTest::addColumn<int>("pages");          // 0: no document
    QTest::addColumn<unsigned>("rights");    // granted permission bits
    QTest::addColumn<bool>("unlocked");      // both password checks passed
    QTest::addColumn<bool>("modified");
    QTest::addColumn<QList<int>>("selected"); // selected page rows
    QTest::addColumn<int>("undo");           // 0 nothing, 1 one command, 2 one command undone
    QTest::addColumn<QStringList>("clipboard"); // what the focused widget can do: cut, copy, paste
    QTest::addColumn<QStringList>("enabled");

    const QList<int> none;
    // What a fully unlocked document with all rights offers whatever its selection and modified
    // mark. File_Save is missing because it also needs a modification.
    const QStringList full{"document", "hands", "content", "annots", "forms", "assemble", "File_Print", "File_SaveAs"};
    // Apart from needing the assembly right, these do not go together: with two of five pages
    // selected only Pages_SelectAll remains.
    const QStringList nothingSelected{"Pages_ShowInsertPageDialog", "Pages_AppendPdfFile", "Pages_SelectAll"};

    const QStringList allThree{"cut", "copy", "paste"};

    // The clipboard follows the focused widget alone, with or without a document.
    QTest::newRow("no document") << 0 << AllRights << true << false << none << 0 << QStringList{"paste"}
                                 << QStringList{"Edit_Paste"};
    QTest::newRow("unprotected") << 3 << AllRights << true << false << none << 0 << QStringList{"copy"}
                                 << full + nothingSelected + QStringList{"Edit_Copy"};
    // Compared with the row before, the modified mark adds File_Save; the other additions come
    // from the focused widget.
    QTest::newRow("modified") << 3 << AllRights << true << true << none << 0 << allThree
                              << full + nothingSelected +
                                     QStringList{"File_Save", "Edit_Cut", "Edit_Copy", "Edit_Paste"};
    // Losing this right takes the whole annotation group, mode and formatting popup included, but
    // leaves the forms, which have a right of their own.
    QTest::newRow("annotations forbidden")
        << 3 << (AllRights & ~ModifyAnnots) << true << false << none << 0 << QStringList()
        << QStringList{"document", "hands", "content", "forms", "assemble", "File_Print", "File_SaveAs"} +
               nothingSelected;
    QTest::newRow("content and forms forbidden")
        << 3 << (AllRights & ~(ModifyContent | FillForms)) << true << false << none << 0 << QStringList()
        << QStringList{"document", "hands", "annots", "assemble", "File_Print", "File_SaveAs"} + nothingSelected;
    // Not fully unlocked: no saving, whatever the modified mark says.
    QTest::newRow("read only, modified")
        << 3 << 4u << false << true << none << 0 << QStringList() << QStringList{"document", "hands", "File_Print"};
    // Printing needs only one of two bits: 2048 alone is enough here, as 4 alone is in the row
    // above. Saving under another name comes from being unlocked and not from a right.
    QTest::newRow("high-quality printing only")
        << 3 << 2048u << true << false << none << 0 << QStringList()
        << QStringList{"document", "hands", "File_Print", "File_SaveAs"};
    QTest::newRow("no rights") << 3 << 0u << true << false << none << 0 << QStringList()
                               << QStringList{"document", "hands", "File_SaveAs"};
    // A pushed command also leaves the stack unclean: the document is modified.
    QTest::newRow("undo available") << 3 << AllRights << true << false << none << 1 << QStringList()
                                    << full + nothingSelected + QStringList{"Edit_Undo", "File_Save"};
    // Undoing the only command brings the stack back to its clean state, so File_Save is off again
    // although there is something to redo.
    QTest::newRow("undone") << 3 << AllRights << true << false << none << 2 << QStringList()
                            << full + nothingSelected + QStringList{"Edit_Redo"};
    // Five of five: nothing is left to select, and removing would leave no page. Inserting and
    // appending are off as well, because more than one page is selected.
    QTest::newRow("all pages selected")
        << 5 << AllRights << true << false << QList<int>{0, 1, 2, 3, 4} << 0 << QStringList()
        << full + QStringList{"Pages_ExtractSelected", "Pages_RotateSelectedCW", "Pages_RotateSelectedCCW"};
    // One of five is the widest case, where the seven page actions are all on.
    QTest::newRow("one of several selected")
        << 5 << AllRights << true << false << QList<int>{2} << 0 << QStringList()
        << full + nothingSelected +
               QStringList{"Pages_ExtractSelected", "Pages_RemoveSelected", "Pages_RotateSelectedCW",
                           "Pages_RotateSelectedCCW"};
    // One page that is also the whole document: inserting and appending stay on as for a single
    // selection, while selecting all and removing are off as for a complete one.
    QTest::newRow("the only page selected")
        << 1 << AllRights << true << false << QList<int>{0} << 0 << QStringList()
        << full + QStringList{"Pages_ShowInsertPageDialog", "Pages_AppendPdfFile", "Pages_ExtractSelected",
                              "Pages_RotateSelectedCW", "Pages_RotateSelectedCCW"};
    QTest::newRow("two of five selected")
        << 5 << AllRights << true << false << QList<int>{1, 3} << 0 << QStringList()
        << full + QStringList{"Pages_SelectAll", "Pages_ExtractSelected", "Pages_RemoveSelected",
                              "Pages_RotateSelectedCW", "Pages_RotateSelectedCCW"};
    // Extracting and rotating go too, although a page is selected: without the assembly right the
    // selection makes no difference.
    QTest::newRow("selection without assembling")
        << 5 << (AllRights & ~Assemble) << true << false << QList<int>{1} << 0 << QStringList()
        << QStringList{"document", "hands", "content", "annots", "forms", "File_Print", "File_SaveAs"};
}

void TestActionsEnabler::ruleTable()
{
    QFETCH(int, pages);
    QFETCH(unsigned, rights);
    QFETCH(bool, unlocked);
    QFETCH(bool, modified);
    QFETCH(QList<int>, selected);
    QFETCH(int, undo);
    QFETCH(QStringList, clipboard);
    QFETCH(QStringList, enabled);

    std::unique_ptr<ClipboardWidget> focused;
    // An empty list means that no test widget takes the focus at all, not that one without
    // abilities does.
    if (!clipboard.isEmpty()) {
        focused.reset(new ClipboardWidget(clipboard));
        focused->show();
        // A widget has the keyboard focus only while its window is active, so the window is
        // activated and waited for before setFocus().
        QApplication::setActiveWindow(focused.get());
        QVERIFY(QTest::qWaitForWindowActive(focused.get()));
        focused->setFocus();
        QVERIFY(focused->hasFocus());
    }

    // A row with 0 pages opens a one-page document too, makes it current and leaves it again; its
    // rights, selection and undo columns are then not used.
    DocWrapper* doc = newDocument(pages > 0 ? pages : 1);
    QVERIFY(doc);
    preparePageList(doc, pages > 0 ? pages : 1);
    app()->setCurrentDocWrapper(doc);
    if (pages == 0) {
        // Leaving a document runs the pass without one.
        app()->setCurrentDocWrapper(nullptr);
    } else {
        // Each change after the document became current reaches the rules through its own signal.
        // The document is open (its user password passed); "unlocked" stands for the owner password.
        doc->docSecurity()->setStateForTest(rights, true, unlocked);
        // Sent by hand once the new state is in place, since the rules read the state when the
        // signal arrives.
        emit doc->lockStateChanged();
        if (modified)
            doc->setModified();
        QItemSelectionModel* selection = doc->pagesSelectionModel();
        // Select adds to what is already selected, so {1, 3} ends with both rows selected.
        for (int row : selected)
            selection->select(selection->model()->index(row, 0), QItemSelectionModel::Select);
        // The value 2 passes through both conditions: the command is pushed first and then undone,
        // which leaves it to be redone.
        if (undo > 0)
            doc->qUndoStack()->push(new QUndoCommand(QStringLiteral("edit")));
        if (undo > 1)
            doc->qUndoStack()->undo();
    }
    // Undo and redo follow the stack one event loop turn late, so the probes are read only after
    // pending events have run.
    QCoreApplication::processEvents();

    const QStringList expected = expand(enabled);
    const QStringList actual = enabledKeys();
    // Collected in both directions, since an action wrongly on is as much a failure as one wrongly
    // off, and the message can then name the keys instead of two long lists.
    QStringList missing;
    QStringList unexpected;
    for (const QString& key : expected) {
        if (!actual.contains(key))
            missing << key;
    }
    for (const QString& key : actual) {
        if (!expected.contains(key))
            unexpected << key;
    }
    QVERIFY2(missing.isEmpty() && unexpected.isEmpty(),
             qPrintable(QStringLiteral("off but expected on: %1; on but expected off: %2")
                            .arg(missing.join(QLatin1Char(' ')), unexpected.join(QLatin1Char(' ')))));
}

// Pins down the timing that other tests rely on: right after a change of the stack the probes
// still show the old state, and they change once events are processed.
void TestActionsEnabler::undoFollowsOneTurnLate()
{
    DocWrapper* doc = newDocument(1);
    QVERIFY(doc);
    app()->setCurrentDocWrapper(doc);
    QWidget* undo = m_probes.value(QStringLiteral("Edit_Undo"));
    QWidget* redo = m_probes.value(QStringLiteral("Edit_Redo"));
    QVERIFY(!undo->isEnabled());

    doc->qUndoStack()->push(new QUndoCommand(QStringLiteral("edit")));
    QVERIFY(!undo->isEnabled());
    QCoreApplication::processEvents();
    QVERIFY(undo->isEnabled());

    doc->qUndoStack()->undo();
    // Both probes still show the state from before undo(): undo on, redo off.
    QVERIFY(undo->isEnabled() && !redo->isEnabled());
    QCoreApplication::processEvents();
    QVERIFY(!undo->isEnabled() && redo->isEnabled());
}

void TestActionsEnabler::switchingDropsPreviousDocument()
{
    DocWrapper* first = newDocument(1);
    DocWrapper* second = newDocument(1);
    QVERIFY(first && second);
    app()->setCurrentDocWrapper(first);
    app()->setCurrentDocWrapper(second);

    // These changes are made to a document that is no longer current. If they still got through,
    // undo and saving would come on and Save As and printing would go off, so the four checks
    // below cover each of them.
    first->qUndoStack()->push(new QUndoCommand(QStringLiteral("edit")));
    first->setModified();
    first->docSecurity()->setStateForTest(0, false, false);
    emit first->lockStateChanged();
    QCoreApplication::processEvents();
    QVERIFY(!m_probes.value(QStringLiteral("Edit_Undo"))->isEnabled());
    QVERIFY(!m_probes.value(QStringLiteral("File_Save"))->isEnabled());
    QVERIFY(m_probes.value(QStringLiteral("File_SaveAs"))->isEnabled());
    QVERIFY(m_probes.value(QStringLiteral("File_Print"))->isEnabled());

    // Back on the first document, its own state shows at once.
    app()->setCurrentDocWrapper(first);
    // No events are processed before these checks: a switch of documents applies the undo state
    // directly, unlike a change of the stack while the document is current.
    QVERIFY(m_probes.value(QStringLiteral("Edit_Undo"))->isEnabled());
    QVERIFY(!m_probes.value(QStringLiteral("File_SaveAs"))->isEnabled());
    QVERIFY(!m_probes.value(QStringLiteral("File_Print"))->isEnabled());
}

void TestActionsEnabler::lockStateChangeReachesSave()
{
    DocWrapper* doc = newDocument(1);
    QVERIFY(doc);
    // Set before the document becomes current, so no signal is needed: the pass made by the switch
    // reads it. The document is open but not fully unlocked.
    doc->docSecurity()->setStateForTest(4 | 16, true, false);
    app()->setCurrentDocWrapper(doc);
    doc->setModified();
    QCoreApplication::processEvents();
    // The document is modified by now, so it is the missing unlock alone that keeps saving off.
    QVERIFY(!m_probes.value(QStringLiteral("File_Save"))->isEnabled());
    QVERIFY(!m_probes.value(QStringLiteral("File_SaveAs"))->isEnabled());

    // The owner password was given: the document is fully unlocked now.
    doc->docSecurity()->setStateForTest(AllRights, true, true);
    emit doc->lockStateChanged();
    // Read without processing events: a change of the lock state takes effect within the signal.
    QVERIFY(m_probes.value(QStringLiteral("File_Save"))->isEnabled());
    QVERIFY(m_probes.value(QStringLiteral("File_SaveAs"))->isEnabled());
}

void TestActionsEnabler::serviceWindowFollowsMaintenanceMode()
{
    QWidget* probe = m_probes.value(QStringLiteral("Settings_ShowServiceWindow"));
    QVERIFY(!actions()->isVisible(Enums::Settings_ShowServiceWindow));
    // The probes' parent is never shown, so isVisible() would be false in any case. isHidden()
    // tells whether the probe itself was hidden.
    QVERIFY(probe->isHidden());
    app()->setMaintenanceModeState(true);
    QVERIFY(actions()->isVisible(Enums::Settings_ShowServiceWindow));
    QVERIFY(!probe->isHidden());
    // Also restores the shared application for the tests that follow.
    app()->setMaintenanceModeState(false);
    QVERIFY(probe->isHidden());
}

void TestActionsEnabler::checkMarksFollowTool()
{
    // The buttons are registered before there is a document, so the marks have to be brought up to
    // date when one becomes current.
    QWidget bar;
    auto button = [&](Enums::ActionType type, const QVariant& userData) {
        auto* created = new WynButton(&bar);
        created->setCheckable(true);
        actions()->registerButton(type, created, userData);
        return created;
    };
    WynButton* contentMode = button(Enums::Tools_BeginToolMode, QVariant::fromValue(Enums::ToolMode::ContentMode));
    WynButton* annotsMode = button(Enums::Tools_BeginToolMode, QVariant::fromValue(Enums::ToolMode::AnnotsMode));
    WynButton* select = button(Enums::Tools_BeginTool, QVariant::fromValue(Enums::ToolType::ContentSelectTool));
    WynButton* pencil = button(Enums::Tools_BeginTool, QVariant::fromValue(Enums::ToolType::AnnotsPencilTool));

    DocWrapper* doc = newDocument(1);
    QVERIFY(doc);
    app()->setCurrentDocWrapper(doc);
    // The tool a new document starts with is read and not assumed; the marks only have to agree
    // with it.
    const Enums::ToolType carried = doc->toolModesProvider()->currentToolType();
    QCOMPARE(contentMode->isChecked(), toolModeForToolType(carried) == Enums::ToolMode::ContentMode);
    QCOMPARE(select->isChecked(), carried == Enums::ToolType::ContentSelectTool);

    // Set up before the tool changes, so that an action started by the change of marks would be
    // counted.
    QSignalSpy triggered(actions(), &ActionsProvider::triggered);
    doc->toolModesProvider()->setCurrentToolType(Enums::ToolType::AnnotsPencilTool);
    // Checked in pairs, because the mark must leave the old mode and tool as well as reach the new
    // ones, and without an event loop turn.
    QVERIFY(annotsMode->isChecked() && !contentMode->isChecked());
    QVERIFY(pencil->isChecked() && !select->isChecked());
    // Showing the current tool starts nothing.
    QCoreApplication::processEvents();
    QCOMPARE(triggered.count(), 0);
}

// A tool that the rights forbid is replaced by the hand tool of its own mode: the pencil without
// ModifyAnnots becomes AnnotsHandTool, not ContentHandTool.
void TestActionsEnabler::permissionsHoldTheTool_data()
{
    QTest::addColumn<unsigned>("rights");
    QTest::addColumn<Enums::ToolType>("requested");
    QTest::addColumn<Enums::ToolType>("result");

    using T = Enums::ToolType;
    QTest::newRow("pencil allowed") << AllRights << T::AnnotsPencilTool << T::AnnotsPencilTool;
    QTest::newRow("pencil forbidden") << (AllRights & ~ModifyAnnots) << T::AnnotsPencilTool << T::AnnotsHandTool;
    QTest::newRow("edit text forbidden") << (AllRights & ~ModifyContent) << T::ContentEditTextTool
                                         << T::ContentHandTool;
    QTest::newRow("form select forbidden") << (AllRights & ~FillForms) << T::FormsSelectTool << T::FormsHandTool;
    QTest::newRow("hand without rights") << 0u << T::ContentHandTool << T::ContentHandTool;
    // Here the annotation and form rights are still granted, but a content tool looks only at the
    // content right.
    QTest::newRow("other mode's right is no help") << (AllRights & ~ModifyContent) << T::ContentDrawRectTool
                                                   << T::ContentHandTool;
    // The page tool is kept even with no rights at all; there is no hand tool to fall back on in
    // the expectation.
    QTest::newRow("page tool without assembling") << 0u << T::ManagePagesDummyTool << T::ManagePagesDummyTool;
}

void TestActionsEnabler::permissionsHoldTheTool()
{
    QFETCH(unsigned, rights);
    QFETCH(Enums::ToolType, requested);
    QFETCH(Enums::ToolType, result);

    DocWrapper* doc = newDocument(1);
    QVERIFY(doc);
    doc->docSecurity()->setStateForTest(rights, true, true);
    app()->setCurrentDocWrapper(doc);
    // Its button is off, yet the action still starts: the tool switch holds the line.
    QSignalSpy triggered(actions(), &ActionsProvider::triggered);
    // The document is the context of the connection, so the connection ends with it. The provider
    // outlives this test, and the captured pointer must not be used after the document is gone.
    QObject::connect(actions(), &ActionsProvider::triggered, doc, [doc](Enums::ActionType type, const QVariant& data) {
        if (type == Enums::Tools_BeginTool)
            doc->toolModesProvider()->setCurrentToolType(data.value<Enums::ToolType>());
    });
    actions()->triggerAction(Enums::Tools_BeginTool, QVariant::fromValue(requested));
    // One trigger shows that the request really went out, so an unchanged or replaced tool is the
    // work of the tool switch.
    QCOMPARE(triggered.count(), 1);
    QCOMPARE(doc->toolModesProvider()->currentToolType(), result);
}

void TestActionsEnabler::windowShortcutKeepsKeyFromViewer()
{
    QWidget window;
    window.resize(200, 100);
    actions()->registerShotcutsForWindow(&window);
    window.show();
    // A window shortcut fires only in the active window, so the key presses below depend on this.
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window));
    // Find goes on to open the search tab; only Find itself is counted.
    int finds = 0;
    // With the window as context the connection ends with this test; the provider stays and would
    // otherwise keep a reference to a local counter.
    QObject::connect(actions(), &ActionsProvider::triggered, &window, [&finds](Enums::ActionType type, const QVariant&) {
        if (type == Enums::Edit_Find)
            ++finds;
    });
    // Taken from the action table, so the test still holds when the key of the action changes.
    const QKeySequence key = shortcutForAction(Enums::Edit_Find);

    // No document: the action runs and no viewer is asked.
    QTest::keySequence(&window, key);
    QCoreApplication::processEvents();
    QCOMPARE(finds, 1);

    DocWrapper* doc = newDocument(1);
    QVERIFY(doc);
    app()->setCurrentDocWrapper(doc);
    ViewerHostWidget* host = doc->viewerHostWidget();
    QVERIFY(host);
    // Between begin and end the host notes whether a shortcut took the key. The answer is read
    // before the end of that span.
    host->beginOverrideKeyEvent();
    QTest::keySequence(&window, key);
    QVERIFY(host->isOverrideKeyEventAccepted());
    host->endOverrideKeyEvent();
    QCoreApplication::processEvents();
    // The count grows as well: telling the host about the key does not take the place of running
    // the action.
    QCOMPARE(finds, 2);

    // Outside a hand-over the host records nothing.
    QTest::keySequence(&window, key);
    QVERIFY(!host->isOverrideKeyEventAccepted());
    QCoreApplication::processEvents();
    QCOMPARE(finds, 3);
}

void TestActionsEnabler::mainWindowCarriesShortcuts()
{
    QWidget* window = WynUi::instance()->mainWindow();
    QVERIFY(window);
    // findChildren searches the whole widget tree, so shortcuts that belong to nested widgets turn
    // up too. The context tells them apart, and without that condition the last check would also
    // see the key of the thumbnails view.
    QList<QKeySequence> keys;
    // The window's own; the thumbnails view keeps its Delete key to itself.
    for (const QShortcut* shortcut : window->findChildren<QShortcut*>())
        if (shortcut->context() == Qt::WindowShortcut)
            keys << shortcut->key();
    QVERIFY(keys.contains(shortcutForAction(Enums::File_Open)));
    QVERIFY(keys.contains(shortcutForAction(Enums::Viewer_Fullscreen)));
    QVERIFY(!keys.contains(shortcutForAction(Enums::Pages_RemoveSelected)));
}

APPLICATION_TEST_MAIN(TestActionsEnabler)

#include "tst_actionsenabler.moc"
