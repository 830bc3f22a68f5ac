// The service window's test benches inside the program's process: every row of the "Dialogs" tab
// driven with scripted answers (boxes, prompts, passwords, toasts, file dialogs on the GUI thread
// and from a pool thread, the program's own dialogs), the two progress emulations with short times,
// and the viewer and tool-mode commands of the "Stats&Buttons" tab.

#include "application.h"
#include "core/docwrapper.h"
#include "core/mapper.h"
#include "core/toolmodesprovider.h"
#include "core/viewerhostwidget.h"
#include "shared/actionsprovider.h"
#include "shared/logging.h"
#include "shared/settingsprovider.h"
#include "ui/dialogs/createdocumentdialog.h"
#include "ui/dialogs/createstampdialog.h"
#include "ui/dialogs/docsecuritydialog.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/progressdialog.h"
#include "ui/servicemodewindow.h"
#include "ui/servicemodewindow_progress.h"
#include "ui/ui.h"

#include "applicationmain.h"
#include "dialogscript.h"
#include "logcapture.h"
#include "passwordscript.h"
#include "pdfbuild.h"
#include "wynuitest.h"

#include <wyndesktopapp/widgets/wynbutton.h>
#include <wyndesktopapp/widgets/wynlineedit.h>
#include <wyndesktopapp/widgets/wynprogressbar.h>
#include <wyndesktopapp/widgets/wyntitlebar.h>
#include <wyndesktopapp/wynapplication.h>

#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// Expected title for the message boxes in messageBoxes() and for two of the toasts in
// notifications_data(), kept in one place so both tests compare against the same text.
const QString SingleLineTitle = QStringLiteral("Single line title.");

// The buttons of a box, by number, and its check box.
QStringList buttonTexts(WynMessageBox* box)
{
    // Buttons are asked for by number from 1, and a number with no WynButton behind it adds
    // nothing. A two-button box therefore gives a list of two, and the size of the list can be
    // checked as well as its texts.
    QStringList texts;
    for (int i = 1; i <= 3; ++i)
        if (auto* button = qobject_cast<WynButton*>(box->button(i)))
            texts << button->text();
    return texts;
}

WynButton* checkBox(WynMessageBox* box)
{
    // The first checkable button counts as the box's check box. A box without one gives null,
    // which the caller has to test before use.
    for (WynButton* button : box->findChildren<WynButton*>())
        if (button->isCheckable())
            return button;
    return nullptr;
}

QString title(WynWindow* window)
{
    return window->titleBar()->titleLabel()->text();
}

bool shown(QWidget* widget)
{
    // A WynDialog can be asked to show before it is visible. Counting the pending state as shown
    // keeps a wait for !shown() from ending before the dialog has appeared.
    auto* dialog = dynamic_cast<WynDialog*>(widget);
    return widget->isVisible() || (dialog && dialog->isShowPending());
}

QList<QWidget*> toasts()
{
    // Toasts are found by the prefix of their object name among the top-level widgets. Visibility
    // is not checked, so a closed toast that has not been deleted yet is still in the list.
    QList<QWidget*> found;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->objectName().startsWith(QLatin1String("NotificationWindow_")))
            found << widget;
    return found;
}

QList<QLabel*> captureWindows()
{
    // A capture window is recognised as a visible top-level QLabel that deletes itself on close.
    // The visibility test drops one that was closed but still waits for its deletion.
    QList<QLabel*> found;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* label = qobject_cast<QLabel*>(widget))
            if (label->testAttribute(Qt::WA_DeleteOnClose) && label->isVisible())
                found << label;
    return found;
}

// What the progress dialog shows between the steps of a run, sampled every millisecond.
class ProgressSamples {
public:
    // Values copied in one tick, so they belong together and can still be compared after the
    // dialog has moved on or closed.
    struct Sample {
        int value;
        int maximum;
        QString title;
        WynProgressBar::State state;
    };

    explicit ProgressSamples(ProgressDialog* dialog)
    {
        // The bar is looked up once and its pointer is used on later ticks, so the dialog has to
        // outlive the sampler.
        auto* bar = dialog->findChild<WynProgressBar*>();
        // One millisecond is well below the 10 ms step the tests set, so a step normally gets
        // several samples. Ticks need a running event loop and so arrive while a test waits in a
        // QTRY macro.
        m_timer.setInterval(1);
        // No context object is passed. The connection ends with its sender, the member m_timer, so
        // the lambda cannot run with a dead this.
        QObject::connect(&m_timer, &QTimer::timeout, [this, dialog, bar] {
            if (shown(dialog))
                samples << Sample{dialog->value(), dialog->maximum(), title(dialog), bar->state()};
        });
        m_timer.start();
    }

    QList<Sample> samples;

private:
    QTimer m_timer;
};

} // namespace

// One application and one service window serve the whole run. Qt Test calls the private slots in
// the order they are declared, with cleanup() after each test function and data row. What the
// window remembers, such as check boxes, typed texts and the saved stamp, carries over from one
// function to the next until passwordsFromSettings() has the window rebuilt, so moving or adding a
// test can change the start values another one expects.
class TestServiceModeDialogs : public QObject {
    Q_OBJECT

public:
    explicit TestServiceModeDialogs(const QString& dataDir)
        : m_dataDir(dataDir)
    {
    }

private slots:
    void initTestCase();
    void cleanup();

    void tabRows();
    void messageBoxes_data();
    void messageBoxes();
    void rememberFlagsKept_data();
    void rememberFlagsKept();
    void typedTextsKeptPerTest();
    void passwords_data();
    void passwords();
    void passwordsFromSettings();
    void editDocSecurity();
    void notifications_data();
    void notifications();
    void updateAvailable();
    void fileDialogs_data();
    void fileDialogs();
    void documentDialogs_data();
    void documentDialogs();
    void createStamp_data();
    void createStamp();
    void editStampKept();

    void simpleProgress();
    void simpleProgressCancelled();
    void preparingProgressDeclined_data();
    void preparingProgressDeclined();
    void preparingProgress();
    void preparingProgressCancelled_data();
    void preparingProgressCancelled();

    void commandsWithoutDocument();
    void freezeAndCapture();
    void dumpVisiblePages();
    void invalidateAndToolCommands();

private:
    Application* app() const { return Application::instance(); }
    Ui* ui() const { return qobject_cast<Ui*>(WynUi::instance()); }
    // Looked up on each call because passwordsFromSettings() replaces the window. A pointer kept
    // across that test would be stale.
    ServiceModeWindow* service() const { return ui()->serviceModeWindow(); }
    void openService();
    // The index-th row with that label in the form of a tab, and its buttons by text.
    QLayout* row(int tab, const QString& label, int index = 0) const;
    QPushButton* button(int tab, const QString& label, const QString& text, int index = 0) const;
    // Tab 2 holds the dialog rows; the two rows labelled "Commands:" are on tab 1 and are reached
    // through button() directly.
    QPushButton* dialogsButton(const QString& label, const QString& text) const { return button(2, label, text); }
    QStringList buttonTextsOfRow(int tab, const QString& label, int index = 0) const;
    DocWrapper* openDocument();
    // The one box the click showed, answered by answer.
    ShownBox clickForBox(QPushButton* button, std::function<int(WynMessageBox*)> answer = nullptr);
    ProgressDialog* progress() const { return ProgressDialog::instance(); }
    // Counts the QTimer children of the window whatever their purpose, so tests compare the number
    // before and after a run instead of expecting zero.
    int stepTimers() const { return service()->findChildren<QTimer*>().size(); }

    QString m_dataDir;
    // Lives as long as the test object, so the PDF written by openDocument() can be reused by
    // later tests and is removed with the directory.
    QTemporaryDir m_files;
};

void TestServiceModeDialogs::initTestCase()
{
    QVERIFY(m_files.isValid());
    qRegisterMetaType<Enums::ActionType>();
    useTestEngineAndSettings(m_dataDir);
    QVERIFY(app()->init());
    emit app()->splashDestroyed();
    // Prompts over the main window wait until it shows.
    auto* main = qobject_cast<MainWindow*>(ui()->mainWindow());
    QVERIFY(main);
    main->resize(1000, 900);
    main->showAndActivate();
    QVERIFY(QTest::qWaitForWindowExposed(main));
    app()->setMaintenanceModeState(true);
    // First the time of a step, then the time of the preparation, in milliseconds. At 10 ms a
    // step, the count to 100 takes about a second instead of the minute the box text announces.
    ProgressEmulation::setTimes(10, 150);
    openService();
}

// Runs after failed tests too, so a test that stopped halfway leaves no hook, toast, progress
// dialog or open document to the next one.
void TestServiceModeDialogs::cleanup()
{
    // The file dialog hooks set by the tests capture local variables by reference. They have to be
    // removed once the test has returned, or a later dialog would write to variables that no
    // longer exist.
    WynUi::setDialogExecHook(nullptr);
    WynUi::setFileDialogHook(nullptr);
    // Undoes the longer times set by the preparing tests and matches the values in initTestCase().
    ProgressEmulation::setTimes(10, 150);
    for (QWidget* toast : toasts())
        toast->close();
    // A progress run still going here comes from a test that stopped early. Ending it keeps its
    // title and value out of the next test.
    if (shown(progress()))
        progress()->finishProgress(0);
    app()->setCurrentDocWrapper(nullptr);
    for (DocWrapper* doc : app()->docWrappers())
        app()->closeDocWrapper(doc);
    // Lets pending deletions finish now, because later tests count toasts, top-level widgets and
    // timers and would otherwise include leftovers.
    flushDeletes();
}

void TestServiceModeDialogs::openService()
{
    // Opens the window through the action, the way the program does it, rather than by creating it
    // directly.
    app()->actionsProvider()->triggerAction(Enums::Settings_ShowServiceWindow);
    QCoreApplication::processEvents();
    // The condition is evaluated again on each try, so service() may be null at first and is read
    // anew until the window exists and is visible.
    QTRY_VERIFY(service() && service()->isVisible());
}

QLayout* TestServiceModeDialogs::row(int tab, const QString& label, int index) const
{
    // Takes the first form layout found inside the tab page, so a second form placed in the same
    // page would not be searched.
    auto* form = service()->tabs()->widget(tab)->findChild<QFormLayout*>();
    if (!form)
        return nullptr;
    for (int r = 0; r < form->rowCount(); ++r) {
        QLayoutItem* caption = form->itemAt(r, QFormLayout::LabelRole);
        auto* text = caption ? qobject_cast<QLabel*>(caption->widget()) : nullptr;
        QLayoutItem* field = form->itemAt(r, QFormLayout::FieldRole);
        // The decrement stands last in the condition, so it runs only for rows that match the
        // label and hold a layout. For "Commands:" with index 1, the first match compares 1 with 0
        // and lowers index to 0, and the second match compares 0 with 0 and is returned.
        if (text && text->text() == label && field && field->layout() && index-- == 0)
            return field->layout();
    }
    // Null covers an unknown label, too high an index and a field that is a single widget rather
    // than a layout. button() and buttonTextsOfRow() both accept it.
    return nullptr;
}

QPushButton* TestServiceModeDialogs::button(int tab, const QString& label, const QString& text, int index) const
{
    QLayout* layout = row(tab, label, index);
    // The loop condition tests the layout, so a missing row ends in null just as a missing button
    // text does. Items that are not widgets give a null cast and are passed over.
    for (int i = 0; layout && i < layout->count(); ++i)
        if (auto* b = qobject_cast<QPushButton*>(layout->itemAt(i)->widget()))
            if (b->text() == text)
                return b;
    return nullptr;
}

QStringList TestServiceModeDialogs::buttonTextsOfRow(int tab, const QString& label, int index) const
{
    QStringList texts;
    QLayout* layout = row(tab, label, index);
    // Only push buttons are listed. Other widgets in the row, such as the password hint, do not
    // appear, and a missing row gives an empty list.
    for (int i = 0; layout && i < layout->count(); ++i)
        if (auto* b = qobject_cast<QPushButton*>(layout->itemAt(i)->widget()))
            texts << b->text();
    return texts;
}

DocWrapper* TestServiceModeDialogs::openDocument()
{
    const QString path = m_files.filePath(QStringLiteral("pages.pdf"));
    // The file is written on the first call and reused afterwards, so tests must not change it.
    if (!QFile::exists(path)) {
        QList<PdfBuild::Page> pages;
        // Three landscape pages of 400 by 300 points are enough for the visible-page test to have
        // something to list.
        for (int i = 0; i < 3; ++i) {
            PdfBuild::Page page;
            page.mediaBox = "0 0 400 300";
            pages << page;
        }
        PdfBuild::write(path, PdfBuild::document(pages));
    }
    // The document stays open until cleanup() closes it, so tests do not close it themselves.
    return openCurrentDocument(path);
}

ShownBox TestServiceModeDialogs::clickForBox(QPushButton* b, std::function<int(WynMessageBox*)> answer)
{
    // Has to exist before the click, because the box is shown and answered while click() is still
    // running.
    BoxAnswers boxes(std::move(answer));
    // A missing button gives an empty ShownBox instead of a crash, and the caller's comparison of
    // title or text then fails.
    if (!b)
        return {};
    b->click();
    // No box and several boxes both come back as an empty ShownBox. A test that compares the title
    // or text therefore also checks that exactly one box appeared.
    return boxes.boxes.size() == 1 ? boxes.boxes.first() : ShownBox{};
}

// The rows in order; the last one is named after the program.
void TestServiceModeDialogs::tabRows()
{
    auto* form = service()->tabs()->widget(2)->findChild<QFormLayout*>();
    QVERIFY(form);
    QStringList labels;
    // Relies on a QLabel caption in each row; the cast result is used without a test.
    for (int r = 0; r < form->rowCount(); ++r)
        labels << qobject_cast<QLabel*>(form->itemAt(r, QFormLayout::LabelRole)->widget())->text();
    QCOMPARE(labels, QStringList({"Progress:", "Message boxes:", "Text input:", "Passwords:", "Notifications:",
                                  "Wyn dialogs:", "File dialogs (sync):", "File dialogs (async):",
                                  "Wynfield PDF Editor dialogs:"}));
    QCOMPARE(buttonTextsOfRow(2, "Progress:"), QStringList({"Simple progress", "Progress with preparing"}));
    // One list serves both file dialog rows, since fileDialogs() picks the same button text from
    // either row.
    const QStringList files = {"GetOpenFileName",      "GetOpenFileNames",       "GetSaveFileName",
                               "GetSavePdfFileName",   "GetExistingDirectory",   "GetOpenImagesFileName",
                               "GetOpenImagesFileNames"};
    QCOMPARE(buttonTextsOfRow(2, "File dialogs (sync):"), files);
    QCOMPARE(buttonTextsOfRow(2, "File dialogs (async):"), files);
    QCOMPARE(buttonTextsOfRow(2, "Wynfield PDF Editor dialogs:"),
             QStringList({"Create doc", "Create page", "Create stamp", "Edit stamp"}));
    // The password hint follows the buttons.
    QLayout* passwords = row(2, "Passwords:");
    // The hint is taken as the last item of the row's layout, so a widget added after it would
    // break this test and passwordsFromSettings().
    auto* hint = qobject_cast<QLabel*>(passwords->itemAt(passwords->count() - 1)->widget());
    QVERIFY(hint);
    // These are the values in use while the settings hold no test passwords of their own.
    QCOMPARE(hint->text(), QStringLiteral("Test document passwords: user '123', owner '456'"));

    QCOMPARE(buttonTextsOfRow(1, "Commands:", 0), QStringList({"Invalidate Viewer", "FreezeViewerState",
                                                               "UnfreezeViewerState", "CaptureViewerState",
                                                               "DumpVisiblePages"}));
    // Ties the second "Commands:" row to the provider's own list. The next check then fixes the
    // texts and their order, on which the indexes 0 and 7 in invalidateAndToolCommands() depend.
    QCOMPARE(buttonTextsOfRow(1, "Commands:", 1), ToolModesProvider::debugCommands());
    QCOMPARE(ToolModesProvider::debugCommands(),
             QStringList({"Dump RC", "DumpSelContent", "ApplyTransformation (page coordinates)",
                          "SetMatrix (owner coordinates)", "SetUnifiedRcGeometry (pt)", "SetUnifiedRcGeometry (mm)",
                          "DumpSelTypewriter", "SetPcEditTextForSelection"}));
}

void TestServiceModeDialogs::messageBoxes_data()
{
    const QString longMessage = QStringLiteral(
        "Long message. This always should be placed in multiple lines. Lorem ipsum dolor sit amet, consectetur "
        "adipiscing elit, sed do eiusmod tempor incididunt ut labore et dolore magna aliqua.");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("icon");
    QTest::addColumn<QStringList>("buttons");
    QTest::newRow("info") << "Normal info" << "Single line message." << ui()->infoIconPath() << QStringList{"OK"};
    QTest::newRow("alert") << "Long alert" << longMessage << ui()->alertIconPath() << QStringList{"OK"};
    // The empty message is a marker: messageBoxes() then checks the length and both ends of the
    // text instead of the whole of it.
    QTest::newRow("extra long") << "Extra long" << QString() << ui()->infoIconPath() << QStringList{"OK"};
    QTest::newRow("2 buttons") << "2 buttons (question)" << longMessage << ui()->questionIconPath()
                               << QStringList{"NO", "YES"};
    QTest::newRow("3 buttons") << "3 buttons" << longMessage << ui()->questionIconPath()
                               << QStringList{"FIRST", "SECOND", "THRID"};
    // The empty button list is a marker too and makes messageBoxes() match the two button texts
    // against patterns.
    QTest::newRow("long buttons") << "Long text on buttons" << longMessage << ui()->questionIconPath() << QStringList();
}

void TestServiceModeDialogs::messageBoxes()
{
    QFETCH(QString, text);
    QFETCH(QString, message);
    QFETCH(QString, icon);
    QFETCH(QStringList, buttons);
    // Filled inside the answer callback, because the buttons can be read only while the box is
    // still open.
    QStringList shownButtons;
    const ShownBox box = clickForBox(dialogsButton("Message boxes:", text), [&](WynMessageBox* b) {
        shownButtons = buttonTexts(b);
        return 1;
    });
    QCOMPARE(box.title, SingleLineTitle);
    QCOMPARE(box.icon, icon);
    if (message.isEmpty()) {
        // The exact length together with the start and the end covers the long text without
        // repeating it here.
        QCOMPARE(box.text.size(), 948);
        QVERIFY(box.text.startsWith(QLatin1String("Extra long message (~900 symbols). This always should be placed "
                                                  "in multiple lines. Sed ut perspiciatis unde omnis")));
        QVERIFY(box.text.endsWith(QLatin1String("vel illum qui dolorem eum fugiat quo voluptas nulla pariatur?")));
    } else {
        QCOMPARE(box.text, message);
    }
    if (buttons.isEmpty()) {
        // Nine and four groups of three digits.
        QCOMPARE(shownButtons.size(), 2);
        // One group and then eight more, each led by a space, make nine groups with no space at
        // the end.
        QVERIFY(QRegularExpression("^\\d{3}( \\d{3}){8}$").match(shownButtons.at(0)).hasMatch());
        // Here the space belongs to the group, so the text has to end with one: "123 456 789 012 "
        // matches, and the same text without its last space does not.
        QVERIFY(QRegularExpression("^(\\d{3} ){4}$").match(shownButtons.at(1)).hasMatch());
    } else {
        QCOMPARE(shownButtons, buttons);
    }
}

// A check box starts as the previous run of the same test left it.
void TestServiceModeDialogs::rememberFlagsKept_data()
{
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("checkText");
    QTest::newRow("remember choice") << "Message boxes:" << "Remember choice" << "Custom text";
    QTest::newRow("register as default") << "Wyn dialogs:" << "Win7: Ask register as default app"
                                         << "Always perform this check when starting.";
    QTest::newRow("not default notice") << "Wyn dialogs:" << "Win10: Notify is not default app"
                                        << "Always perform this check when starting.";
}

void TestServiceModeDialogs::rememberFlagsKept()
{
    QFETCH(QString, label);
    QFETCH(QString, text);
    QFETCH(QString, checkText);
    QPushButton* b = dialogsButton(label, text);
    QVERIFY(b);
    QList<bool> startStates;
    // Each run reads the state it finds and leaves another one. The first has to find the box
    // unchecked, the second finds the true left by the first, and the third finds the false left
    // by the second, which gives the false, true, false compared below.
    for (bool leave : {true, false, true}) {
        const ShownBox box = clickForBox(b, [&](WynMessageBox* shownBox) {
            WynButton* check = checkBox(shownBox);
            // A box without the expected check box adds no start state, so the final comparison
            // fails on the length of the list.
            if (!check || check->text() != checkText)
                return -1;
            startStates << check->isChecked();
            check->setChecked(leave);
            // The box ends with answer 0 rather than a numbered button, so the kept state does not
            // depend on one being pressed.
            return 0;
        });
        // The text is empty unless exactly one box was shown, so this also confirms the click.
        QVERIFY(!box.text.isEmpty());
    }
    QCOMPARE(startStates, QList<bool>({false, true, false}));
}

// Each test keeps the text its box had when it closed, however it closed; the tests do not share it.
void TestServiceModeDialogs::typedTextsKeptPerTest()
{
    // Runs one test of the row, replaces the text in its field and returns the text that was there
    // before.
    auto run = [this](const QString& test, const QString& type, int answer) {
        // The placeholder stays if the callback is never called. Since an empty string is a valid
        // start value, "no box" must not look like it.
        QString initial = QStringLiteral("<no box>");
        clickForBox(dialogsButton("Text input:", test), [&](WynMessageBox* box) {
            auto* edit = box->findChild<WynLineEdit*>();
            initial = edit ? edit->text() : QStringLiteral("<no field>");
            if (edit)
                edit->setText(type);
            return answer;
        });
        return initial;
    };
    // The three tests take turns so that a shared text would show up. "first" is typed in a box
    // closed with 0 and still has to come back in the fourth call, after "second" and "secret"
    // were typed elsewhere.
    QCOMPARE(run("Normal + any text", "first", 0), QString());
    QCOMPARE(run("Extra long", "second", 1), QString());
    QCOMPARE(run("Password (any)", "secret", 1), QString());
    QCOMPARE(run("Normal + any text", "first again", 1), QStringLiteral("first"));
    QCOMPARE(run("Extra long", "x", 0), QStringLiteral("second"));
    QCOMPARE(run("Password (any)", "x", 0), QStringLiteral("secret"));
    // Shows that the kept text is replaced on each run: "first again" has taken the place of
    // "first".
    QCOMPARE(run("Normal + any text", "x", 0), QStringLiteral("first again"));
}

// The prompts close only on the right password; a wrong one leaves them open.
void TestServiceModeDialogs::passwords_data()
{
    QTest::addColumn<QString>("text");
    // A step starting with "u:" or "o:" gives the text for the user or owner field, and "b:" gives
    // the number of the button to press.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<bool>("closes");
    // The wrong and the right password go into the same prompt, so the row shows both that the
    // first try is refused and that a second try is possible.
    QTest::newRow("user right") << "User" << QStringList{"u:321", "b:2", "u:123", "b:2"} << true;
    // The owner's password is not accepted where the user's is asked for, so this prompt stays
    // open.
    QTest::newRow("user owner's") << "User" << QStringList{"u:456", "b:2"} << false;
    QTest::newRow("owner right") << "Owner (no skip)" << QStringList{"o:123", "b:2", "o:456", "b:2"} << true;
    QTest::newRow("owner skipped") << "Owner (skip)" << QStringList{"b:1"} << true;
    QTest::newRow("both right") << "User + Owner" << QStringList{"u:123", "o:456", "b:2"} << true;
    // Both values are valid passwords but sit in each other's field, which shows that the fields
    // are checked separately.
    QTest::newRow("both swapped") << "User + Owner" << QStringList{"u:456", "o:123", "b:2"} << false;
}

void TestServiceModeDialogs::passwords()
{
    QFETCH(QString, text);
    QFETCH(QStringList, steps);
    QFETCH(bool, closes);
    QPushButton* b = dialogsButton("Passwords:", text);
    QVERIFY(b);
    // Created before the click, because the prompt runs and is answered inside click().
    PasswordScript script(steps);
    b->click();
    // One dialog for the whole script means a refused password is retried in the same prompt and
    // not in a new one.
    QCOMPARE(script.dialogs, 1);
    QCOMPARE(script.leftOpen, !closes);
}

// The accepted passwords and the hint come from the settings when a new window builds the tab.
void TestServiceModeDialogs::passwordsFromSettings()
{
    SettingsProvider* settings = SettingsProvider::instance();
    settings->setValue(QStringLiteral("serviceTestUserPassword"), QStringLiteral("789"));
    // The leading zero makes sure the value is handled as text: read as a number it would lose a
    // digit, and the hint below would not match.
    settings->setValue(QStringLiteral("serviceTestOwnerPassword"), QStringLiteral("012"));
    // Drops the current service window. The deletions are flushed before openService(), so the
    // action builds a new window, which reads the changed settings, instead of showing the old
    // one.
    ui()->onMainWindowClosed();
    flushDeletes();
    openService();
    QLayout* passwords = row(2, "Passwords:");
    auto* hint = qobject_cast<QLabel*>(passwords->itemAt(passwords->count() - 1)->widget());
    QCOMPARE(hint->text(), QStringLiteral("Test document passwords: user '789', owner '012'"));
    {
        // The first three steps try the default pair, which has to be refused now. The last three
        // enter the new pair, which closes the same prompt.
        PasswordScript script({"u:123", "o:456", "b:2", "u:789", "o:012", "b:2"});
        dialogsButton("Passwords:", "User + Owner")->click();
        QCOMPARE(script.dialogs, 1);
        QVERIFY(!script.leftOpen);
    }
    // Removing the keys and building the window once more brings back the default passwords for
    // anything that runs later. The new window also starts without the states and texts the old
    // one remembered.
    settings->remove(QStringLiteral("serviceTestUserPassword"));
    settings->remove(QStringLiteral("serviceTestOwnerPassword"));
    ui()->onMainWindowClosed();
    flushDeletes();
    openService();
}

void TestServiceModeDialogs::editDocSecurity()
{
    QWidget* parent = nullptr;
    // Both flags start as true, the opposite of what is expected, so the checks below fail if the
    // callback never reads the switches.
    bool openOn = true;
    bool modifyOn = true;
    DialogScript<DocSecurityDialog> script({[&](DocSecurityDialog* dialog) {
        parent = dialog->parentWidget();
        openOn = dialog->openSwitch()->isChecked();
        modifyOn = dialog->modifySwitch()->isChecked();
        // Button 0 ends the dialog without confirming it.
        DialogSteps::press(dialog, 0);
    }});
    dialogsButton("Passwords:", "Edit DocSecurity")->click();
    QCOMPARE(script.dialogs, 1);
    QVERIFY(!script.leftOpen);
    // This dialog belongs to the main window, unlike the document dialogs, whose parent is the
    // service window.
    QCOMPARE(parent, static_cast<QWidget*>(ui()->mainWindow()));
    QVERIFY(!openOn);
    QVERIFY(!modifyOn);
    flushDeletes();
    // Once the deletions have run no such dialog may be left, which shows that closing it also
    // gets rid of it.
    QCOMPARE(DialogScript<DocSecurityDialog>::running(), nullptr);
}

void TestServiceModeDialogs::notifications_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("message");
    QTest::newRow("short") << "Short" << SingleLineTitle << "Single line message.";
    QTest::newRow("long title") << "Long title" << "Long title. Maybe this should be placed in multiple lines."
                                << "Single line message.";
    // This button's text comes back as the message, while the title stays the common one.
    QTest::newRow("custom duration") << "Custom duration: 3 sec" << SingleLineTitle << "Custom duration: 3 sec";
    QTest::newRow("link") << "Link (single line)" << "Single line link" << "Some text Wikipedia";
}

void TestServiceModeDialogs::notifications()
{
    QFETCH(QString, text);
    QFETCH(QString, title);
    QFETCH(QString, message);
    dialogsButton("Notifications:", text)->click();
    // Read straight after the click without waiting, so the toast has to exist by the time click()
    // returns.
    const QList<QWidget*> shownToasts = toasts();
    // Holds only because cleanup() closes and deletes the toast of the previous row; otherwise the
    // count would grow with each row.
    QCOMPARE(shownToasts.size(), 1);
    // The labels are found by object name, so renaming them in the toast breaks this lookup.
    auto* titleLabel = shownToasts.first()->findChild<QLabel*>(QStringLiteral("TitleLabel"));
    auto* messageLabel = shownToasts.first()->findChild<QLabel*>(QStringLiteral("MessageLabel"));
    QVERIFY(titleLabel && messageLabel);
    QCOMPARE(shownText(titleLabel), title);
    QCOMPARE(shownText(messageLabel), message);
}

void TestServiceModeDialogs::updateAvailable()
{
    const ShownBox box = clickForBox(dialogsButton("Wyn dialogs:", "Update available"));
    QCOMPARE(box.title, QStringLiteral("Update available!"));
    // Only the start is compared, so the rest of the message may change without breaking the test.
    QVERIFY2(box.text.startsWith(QLatin1String("New version of the program is available: x.yy.")), qPrintable(box.text));
}

// Sync and async show the same answer; the async dialog runs on the GUI thread while the task waits.
void TestServiceModeDialogs::fileDialogs_data()
{
    const QString a = m_files.filePath(QStringLiteral("a.txt"));
    // The space and the angle brackets show that a path reaches the result box unchanged and is
    // not altered as markup.
    const QString b = m_files.filePath(QStringLiteral("b <i>.txt"));
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("chosen");
    QTest::addColumn<QString>("dialogTitle");
    QTest::addColumn<QString>("result");
    for (bool async : {false, true}) {
        // The mode becomes the start of the row name, and fileDialogs() reads it back from there
        // to choose between the two form rows.
        const char* mode = async ? "async" : "sync";
        QTest::addRow("%s open", mode) << "GetOpenFileName" << QStringList{a} << "Title"
                                       << "GetOpenFileName returned: " + a;
        // Several files are joined with "; " in the order they were chosen.
        QTest::addRow("%s open several", mode) << "GetOpenFileNames" << QStringList{a, b} << "Title"
                                               << "GetOpenFileNames returned: " + a + "; " + b;
        // An empty list stands for a cancelled dialog, and the result is then the bare prefix with
        // its trailing space.
        QTest::addRow("%s open several cancelled", mode) << "GetOpenFileNames" << QStringList() << "Title"
                                                         << "GetOpenFileNames returned: ";
        QTest::addRow("%s save", mode) << "GetSaveFileName" << QStringList{a} << "Title"
                                       << "GetSaveFileName returned: " + a;
        // This call puts the given title into a sentence of its own, so the expected dialog title
        // differs from the other rows.
        QTest::addRow("%s save pdf", mode) << "GetSavePdfFileName" << QStringList{a} << "Save PDF file \"Title\" as..."
                                           << "GetSavePdfFileName returned: " + a;
        QTest::addRow("%s folder", mode) << "GetExistingDirectory" << QStringList{m_files.path()} << "Title"
                                         << "GetExistingDirectory returned: " + m_files.path();
        QTest::addRow("%s image", mode) << "GetOpenImagesFileName" << QStringList{b} << "Title"
                                        << "GetOpenImagesFileName returned: " + b;
        QTest::addRow("%s images cancelled", mode) << "GetOpenImagesFileNames" << QStringList() << "Title"
                                                   << "GetOpenImagesFileNames returned: ";
    }
}

void TestServiceModeDialogs::fileDialogs()
{
    QFETCH(QString, text);
    QFETCH(QStringList, chosen);
    QFETCH(QString, dialogTitle);
    QFETCH(QString, result);
    const bool async = QString::fromLatin1(QTest::currentDataTag()).startsWith(QLatin1String("async"));
    QStringList titles;
    QList<QThread*> threads;
    // Stands in for the file dialog and hands back the row's list as the user's choice. It
    // captures locals by reference, which is why cleanup() has to remove it.
    WynUi::setFileDialogHook([&](const WynUi::FileDialogRequest& request) {
        titles << request.title;
        // Recorded inside the hook, where the dialog would run. For the async buttons this differs
        // from the pool thread that asked for the file.
        threads << QThread::currentThread();
        return chosen;
    });
    QPushButton* b = button(2, async ? "File dialogs (async):" : "File dialogs (sync):", text);
    QVERIFY(b);
    // clickForBox() looks at its boxes as soon as click() returns, so the async buttons also have
    // to deliver their result box within the click.
    const ShownBox box = clickForBox(b);
    // Has to come before the thread check: a single title proves that the hook ran once, so
    // threads.first() exists.
    QCOMPARE(titles, QStringList{dialogTitle});
    QCOMPARE(threads.first(), qApp->thread());
    QCOMPARE(box.text, result);
    QCOMPARE(box.title, QCoreApplication::applicationName());
}

// One outcome box per run of the new-document and new-page dialogs.
void TestServiceModeDialogs::documentDialogs_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("press");
    QTest::addColumn<QString>("pattern");
    // Button 1 confirms and button 0 cancels. The page layout and the page count depend on the
    // dialog's own start values, so the pattern fixes only the frame around them.
    QTest::newRow("document") << "Create doc" << 1
                              << "^Create document, page layout: QPageLayout\\(.+\\), pages count: \\d+$";
    QTest::newRow("document cancelled") << "Create doc" << 0 << "^Create document cancelled$";
    QTest::newRow("page") << "Create page" << 1 << "^Create page QPageLayout\\(.+\\)$";
    QTest::newRow("page cancelled") << "Create page" << 0 << "^Create page cancelled$";
}

void TestServiceModeDialogs::documentDialogs()
{
    QFETCH(QString, text);
    QFETCH(int, press);
    QFETCH(QString, pattern);
    // Parent and mode are copied out by the callback, since the dialog need not exist any more
    // when the click returns.
    QWidget* parent = nullptr;
    int mode = -1;
    // The dialog script and the box answers are both in place before the click, because the dialog
    // and the outcome box that follows it run inside that one call.
    DialogScript<CreateDocumentDialog> script({[&](CreateDocumentDialog* dialog) {
        parent = dialog->parentWidget();
        mode = dialog->mode();
        DialogSteps::press(dialog, press);
    }});
    BoxAnswers boxes;
    dialogsButton("Wynfield PDF Editor dialogs:", text)->click();
    QCOMPARE(script.dialogs, 1);
    QCOMPARE(parent, static_cast<QWidget*>(service()));
    // The same dialog class serves both buttons: mode 0 makes a document and mode 1 makes a page.
    QCOMPARE(mode, text == QLatin1String("Create doc") ? 0 : 1);
    QCOMPARE(boxes.boxes.size(), 1);
    QVERIFY2(QRegularExpression(pattern).match(boxes.boxes.first().text).hasMatch(),
             qPrintable(boxes.boxes.first().text));
}

void TestServiceModeDialogs::createStamp_data()
{
    QTest::addColumn<int>("press");
    QTest::addColumn<QStringList>("image");
    QTest::addColumn<QString>("pattern");
    // The stamp's text is fixed by the test, while its two colours are left open as any six
    // lower-case hex digits.
    QTest::newRow("confirmed") << 1 << QStringList() << "^Create stamp stamp\\(custom, Approved, #[0-9a-f]{6}, #[0-9a-f]{6}\\)$";
    // Button 2 asks for an image file. The test never creates this file; it checks that the chosen
    // path is passed on.
    QTest::newRow("image chosen") << 2 << QStringList{"/tmp/stamp.png"} << "^Create stamp from image: /tmp/stamp.png$";
    // Choosing no file after asking for an image counts as cancelling the whole dialog, with the
    // same outcome text as button 0.
    QTest::newRow("image cancelled") << 2 << QStringList() << "^Create stamp cancelled$";
    QTest::newRow("cancelled") << 0 << QStringList() << "^Create stamp cancelled$";
}

void TestServiceModeDialogs::createStamp()
{
    QFETCH(int, press);
    QFETCH(QStringList, image);
    QFETCH(QString, pattern);
    QStringList fileTitles;
    WynUi::setFileDialogHook([&](const WynUi::FileDialogRequest& request) {
        fileTitles << request.title;
        return image;
    });
    DialogScript<CreateStampDialog> script({[press](CreateStampDialog* dialog) {
        // Selecting the text first makes the typed keys replace what the field starts with instead
        // of adding to it.
        dialog->textField()->selectAll();
        QTest::keyClicks(dialog->textField(), QStringLiteral("Approved"));
        DialogSteps::press(dialog, press);
    }});
    BoxAnswers boxes;
    dialogsButton("Wynfield PDF Editor dialogs:", "Create stamp")->click();
    QCOMPARE(script.dialogs, 1);
    // The file dialog may open only for button 2. For the other buttons the list has to stay
    // empty.
    QCOMPARE(fileTitles, press == 2 ? QStringList{"Select image for stamp"} : QStringList());
    QCOMPARE(boxes.boxes.size(), 1);
    QVERIFY2(QRegularExpression(pattern).match(boxes.boxes.first().text).hasMatch(),
             qPrintable(boxes.boxes.first().text));
}

// A cancelled edit keeps the saved stamp; a confirmed one replaces it for the next run.
void TestServiceModeDialogs::editStampKept()
{
    QPushButton* b = dialogsButton("Wynfield PDF Editor dialogs:", "Edit stamp");
    // Returns the text the dialog opened with and the outcome box in one string, such as
    // "Accepted|Stamp saved", so one comparison covers both.
    auto run = [b](const QString& type, int press) {
        QString before;
        DialogScript<CreateStampDialog> script({[&](CreateStampDialog* dialog) {
            before = dialog->textField()->text();
            // An empty type leaves the field untouched, which lets the last run just read the
            // saved text.
            if (!type.isEmpty()) {
                dialog->textField()->selectAll();
                QTest::keyClicks(dialog->textField(), type);
            }
            DialogSteps::press(dialog, press);
        }});
        BoxAnswers boxes;
        b->click();
        return before + QLatin1Char('|') + (boxes.boxes.size() == 1 ? boxes.boxes.first().text : QString("<boxes>"));
    };
    // "Accepted" is the text before any edit. It is still there after "Thrown away" is cancelled,
    // gives way to "Checked" when that is confirmed, and "Checked" then outlasts the cancelled
    // "Gone".
    QCOMPARE(run("Thrown away", 0), QStringLiteral("Accepted|Edit stamp cancelled"));
    QCOMPARE(run("Checked", 1), QStringLiteral("Accepted|Stamp saved"));
    QCOMPARE(run("Gone", 0), QStringLiteral("Checked|Edit stamp cancelled"));
    QCOMPARE(run(QString(), 0), QStringLiteral("Checked|Edit stamp cancelled"));
}

// Counts to 100 with a title per step, then closes and leaves no timer behind.
void TestServiceModeDialogs::simpleProgress()
{
    // Taken before the click, so the last check can tell whether the run's own timer is gone.
    const int timers = stepTimers();
    ProgressDialog* dialog = progress();
    dialogsButton("Progress:", "Simple progress")->click();
    QVERIFY(shown(dialog));
    // The title before the first step; the per-step titles replace it once counting starts.
    QCOMPARE(title(dialog), QStringLiteral("Эмуляция какого-то процесса"));
    QCOMPARE(dialog->maximum(), 100);
    QCOMPARE(qobject_cast<WynButton*>(dialog->button(0))->text(), QStringLiteral("Отмена"));
    {
        ProgressSamples run(dialog);
        // A hundred steps of 10 ms take about a second. The long timeout only leaves room for a
        // slow machine.
        QTRY_VERIFY_WITH_TIMEOUT(!shown(dialog), 20000);
        // Without enough samples the loop below would pass with little or nothing checked.
        QVERIFY(run.samples.size() > 10);
        // Samples with value 0 are skipped because the start title is still shown then. From 1 on,
        // value and title have to agree: at 37 the title has to read "Завершено: 37 из 100".
        for (const ProgressSamples::Sample& sample : run.samples)
            if (sample.value > 0)
                QCOMPARE(sample.title, QStringLiteral("Завершено: %1 из 100").arg(sample.value));
    }
    // The dialog is a shared instance and outlives the run, so its last title and value can still
    // be read after it has closed.
    QCOMPARE(title(dialog), QStringLiteral("Завершено: 100 из 100"));
    QCOMPARE(dialog->value(), 100);
    // The step timer may still wait for its deletion, so that has to finish before the timers are
    // counted.
    flushDeletes();
    QCOMPARE(stepTimers(), timers);
}

void TestServiceModeDialogs::simpleProgressCancelled()
{
    const int timers = stepTimers();
    dialogsButton("Progress:", "Simple progress")->click();
    ProgressDialog* dialog = progress();
    // Waits for a few steps, so the cancel meets a run that is really counting.
    QTRY_VERIFY(dialog->value() >= 3);
    QVERIFY(DialogSteps::press(dialog, 0));
    QVERIFY(!shown(dialog));
    const int value = dialog->value();
    // 80 ms is room for eight steps of 10 ms, so a timer that was still running would change the
    // value compared next.
    QTest::qWait(80);
    QCOMPARE(dialog->value(), value);
    flushDeletes();
    QCOMPARE(stepTimers(), timers);
}

void TestServiceModeDialogs::preparingProgressDeclined_data()
{
    QTest::addColumn<int>("answer");
    // Button 1 is the refusal; 0 closes the box without choosing a button. Neither may start the
    // run.
    QTest::newRow("no, thanks") << 1;
    QTest::newRow("closed") << 0;
}

void TestServiceModeDialogs::preparingProgressDeclined()
{
    QFETCH(int, answer);
    const int timers = stepTimers();
    const ShownBox box = clickForBox(dialogsButton("Progress:", "Progress with preparing"),
                                     [answer](WynMessageBox*) { return answer; });
    // The box describes the normal durations, whatever times setTimes() has put in place for the
    // test.
    QCOMPARE(box.title, QStringLiteral("Это эмуляция прогресса, длится 60 секунд."));
    QVERIFY(box.text.startsWith(QStringLiteral("1. Сначала 5 секунд идет эмуляция подготовки.")));
    QVERIFY(box.icon.isEmpty());
    QVERIFY(!shown(progress()));
    // No timer may have been created before the question was answered, so there is nothing to
    // flush here.
    QCOMPARE(stepTimers(), timers);
}

// Indeterminate with its counting title while preparing, then counted to 100.
void TestServiceModeDialogs::preparingProgress()
{
    // A longer preparation than usual gives the sampler time to collect well over the ten samples
    // required below, while the steps stay at 10 ms.
    ProgressEmulation::setTimes(10, 400);
    QStringList buttons;
    clickForBox(dialogsButton("Progress:", "Progress with preparing"), [&](WynMessageBox* box) {
        buttons = buttonTexts(box);
        // Button 2 accepts and starts the run, which is already showing its progress dialog when
        // the click returns.
        return 2;
    });
    QCOMPARE(buttons, QStringList({"Нет, спасибо", "Все понятно"}));
    ProgressDialog* dialog = progress();
    QVERIFY(shown(dialog));
    ProgressSamples run(dialog);
    QCOMPARE(qobject_cast<WynButton*>(dialog->button(0))->text(), QStringLiteral("CANCEL"));
    QTRY_VERIFY_WITH_TIMEOUT(!shown(dialog), 20000);
    QCOMPARE(title(dialog), QStringLiteral("Готово: 100 из 100"));
    // Preparing: no total, the bar busy; counting: a title per step, the bar counted.
    int preparing = 0;
    int counting = 0;
    // A maximum of 0 marks the preparation. Samples with the total set but the value still 0 fall
    // between the phases and are not checked, since the first counting title may not be there yet.
    for (const ProgressSamples::Sample& sample : run.samples) {
        if (sample.maximum == 0) {
            ++preparing;
            QCOMPARE(sample.title, QStringLiteral("Идет подсчет количества..."));
            QCOMPARE(sample.state, WynProgressBar::Indeterminate);
        } else if (sample.value > 0) {
            ++counting;
            QCOMPARE(sample.maximum, 100);
            QCOMPARE(sample.title, QStringLiteral("Готово: %1 из 100").arg(sample.value));
            QCOMPARE(sample.state, WynProgressBar::Normal);
        }
    }
    // Both counts are required, so the test cannot pass when one of the phases was never sampled.
    QVERIFY(preparing > 10);
    QVERIFY(counting > 10);
}

// A cancel shows its own title until the next step ends the run; during the preparation it also
// keeps the total from being set.
void TestServiceModeDialogs::preparingProgressCancelled_data()
{
    QTest::addColumn<bool>("whilePreparing");
    QTest::newRow("while preparing") << true;
    QTest::newRow("while counting") << false;
}

void TestServiceModeDialogs::preparingProgressCancelled()
{
    QFETCH(bool, whilePreparing);
    const int timers = stepTimers();
    // While preparing, the preparation time passes before the next step.
    ProgressEmulation::setTimes(whilePreparing ? 200 : 20, 100);
    clickForBox(dialogsButton("Progress:", "Progress with preparing"), [](WynMessageBox*) { return 2; });
    ProgressDialog* dialog = progress();
    // Waiting for the value 2 makes sure the preparation is over and counting has begun.
    if (!whilePreparing)
        QTRY_VERIFY(dialog->value() >= 2);
    QVERIFY(DialogSteps::press(dialog, 0));
    QCOMPARE(title(dialog), QStringLiteral("Завершение операции..."));
    // Unlike the simple progress, this one stays open after the cancel until its next step.
    QVERIFY(shown(dialog));
    QTRY_VERIFY(!shown(dialog));
    // Longer than the 100 ms preparation, so a late end of it would have set the maximum before
    // the check below.
    QTest::qWait(150);
    if (whilePreparing)
        QCOMPARE(dialog->maximum(), 0);
    flushDeletes();
    QCOMPARE(stepTimers(), timers);
}

// No document: the commands do nothing, open nothing and log nothing.
void TestServiceModeDialogs::commandsWithoutDocument()
{
    // cleanup() clears the current document after each test, and this makes sure the precondition
    // really holds.
    QVERIFY(!app()->currentDocWrapper());
    LogCapture log;
    // Counts hidden top-level widgets as well, so a window that was created but not shown would
    // also change the number.
    const int windows = QApplication::topLevelWidgets().size();
    // Both rows have the same label and are told apart by index: 0 for the viewer commands, 1 for
    // the tool-mode commands.
    for (int r = 0; r < 2; ++r)
        for (const QString& text : buttonTextsOfRow(1, "Commands:", r))
            button(1, "Commands:", text, r)->click();
    // Lets queued work from the clicks run before the windows are counted again.
    QCoreApplication::processEvents();
    QCOMPARE(QApplication::topLevelWidgets().size(), windows);
    QVERIFY(!log.texts("default").contains(QStringLiteral("VisiblePages {")));
}

// Freeze and unfreeze each emit once; every capture is a window of its own.
void TestServiceModeDialogs::freezeAndCapture()
{
    DocWrapper* doc = openDocument();
    QVERIFY(doc);
    ViewerHostWidget* host = doc->viewerHostWidget();
    // The spies listen on the document's host widget and have to be connected before the clicks to
    // count from zero.
    QSignalSpy freeze(host, &ViewerHostWidget::freezeVisialState);
    QSignalSpy unfreeze(host, &ViewerHostWidget::unfreezeVisialState);
    button(1, "Commands:", "FreezeViewerState")->click();
    QCOMPARE(freeze.count(), 1);
    QCOMPARE(unfreeze.count(), 0);
    button(1, "Commands:", "UnfreezeViewerState")->click();
    QCOMPARE(freeze.count(), 1);
    QCOMPARE(unfreeze.count(), 1);

    // Makes sure that the two windows found below come from the two clicks.
    QVERIFY(captureWindows().isEmpty());
    button(1, "Commands:", "CaptureViewerState")->click();
    button(1, "Commands:", "CaptureViewerState")->click();
    const QList<QLabel*> captures = captureWindows();
    QCOMPARE(captures.size(), 2);
    // A QPointer turns null when its widget is deleted, so the checks below can see a deletion
    // without touching a dead object.
    QPointer<QLabel> first = captures.at(0);
    QPointer<QLabel> second = captures.at(1);
    // Without a parent, a capture does not depend on the service window or the viewer to stay
    // open.
    QVERIFY(!first->parent());
    // Closing deletes the label through its delete-on-close attribute, but only after a deferred
    // deletion, hence the flush. The other window has to survive it.
    first->close();
    flushDeletes();
    QVERIFY(!first);
    QVERIFY(second);
    second->close();
    flushDeletes();
    QVERIFY(!second);
}

// One line per visible page between the braces, then the page for pasting.
void TestServiceModeDialogs::dumpVisiblePages()
{
    DocWrapper* doc = openDocument();
    QVERIFY(doc);
    // The pages are not necessarily laid out when the document has just opened, so the list is
    // awaited before it is copied for comparison.
    QTRY_VERIFY(!doc->mapper()->visiblePages().isEmpty());
    const QVector<Mapper::VisiblePageInfo> pages = doc->mapper()->visiblePages();

    QLoggingCategory* category = QLoggingCategory::defaultCategory();
    // The dump is written as debug output. The category is switched on for this one click and then
    // put back, so other tests keep their log level.
    const bool wasEnabled = category->isDebugEnabled();
    category->setEnabled(QtDebugMsg, true);
    LogCapture log;
    button(1, "Commands:", "DumpVisiblePages")->click();
    category->setEnabled(QtDebugMsg, wasEnabled);
    QStringList lines = log.texts("default");
    // These lines are not part of the dump, and leaving them in would shift the indexes and the
    // count used below.
    lines.erase(std::remove_if(lines.begin(), lines.end(),
                               [](const QString& line) { return line == QLatin1String("No visible pages"); }),
                lines.end());
    // The three extra lines are the opening one, the closing brace and the paste page. With two
    // visible pages that makes five lines: index 0 opens, 1 and 2 are the pages, 3 is the brace
    // and 4 the paste page.
    QCOMPARE(lines.size(), pages.size() + 3);
    QCOMPARE(lines.first(), QStringLiteral("VisiblePages {"));
    for (int i = 0; i < pages.size(); ++i) {
        const QString line = lines.at(i + 1);
        QVERIFY2(line.startsWith(QStringLiteral("   %1 pageHostRect: QRect(").arg(pages.at(i).pageIndex)), qPrintable(line));
        QVERIFY2(line.contains(QLatin1String(" visibleHostRect: QRect(")), qPrintable(line));
        // Checked in both directions: the mark has to be there for a page that is less than half
        // visible and missing for the others.
        QCOMPARE(line.trimmed().endsWith(QLatin1String("lessThanHalfPageIsVisible")), pages.at(i).lessThanHalfVisible);
    }
    QCOMPARE(lines.at(pages.size() + 1), QStringLiteral("}"));
    const QString ideal = lines.last();
    QVERIFY2(ideal.startsWith(QStringLiteral("IdealPastePage { %1 pageHostRect:").arg(doc->mapper()->idealPageForPaste().pageIndex)),
             qPrintable(ideal));
    QVERIFY2(ideal.endsWith(QLatin1String("}")), qPrintable(ideal));
}

// Invalidate asks for pages and annotations; each tool-mode button runs the command of its index.
void TestServiceModeDialogs::invalidateAndToolCommands()
{
    DocWrapper* doc = openDocument();
    QVERIFY(doc);
    // lcTools() returns a const category while setEnabled() changes it, so the const is cast away
    // to switch debug output on for this test.
    auto& tools = const_cast<QLoggingCategory&>(lcTools());
    const bool wasEnabled = tools.isDebugEnabled();
    tools.setEnabled(QtDebugMsg, true);
    LogCapture log;
    button(1, "Commands:", "Invalidate Viewer")->click();
    // Waited for, so the message may also arrive some time after the click.
    QTRY_VERIFY(log.texts("pdf.tools").contains(QStringLiteral("Call sxViewer->Invalidate( true true )")));
    const QStringList commands = ToolModesProvider::debugCommands();
    // The first and the last of the eight commands. If the buttons were shifted against the list,
    // the index and name in the log line would not match at one of the ends.
    for (int i : {0, 7}) {
        // Drops the messages of the previous command, so that exactly one run is counted for each
        // click.
        log.clear();
        button(1, "Commands:", commands.at(i), 1)->click();
        QStringList runs = log.texts("pdf.tools").filter(QStringLiteral("Debug command"));
        QCOMPARE(runs.size(), 1);
        QVERIFY2(runs.first().startsWith(QStringLiteral("Debug command %1 \"%2\"").arg(i).arg(commands.at(i))),
                 qPrintable(runs.first()));
    }
    tools.setEnabled(QtDebugMsg, wasEnabled);
}

APPLICATION_TEST_MAIN(TestServiceModeDialogs)
#include "tst_servicemodedialogs.moc"
