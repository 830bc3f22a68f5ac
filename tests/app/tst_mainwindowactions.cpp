// The main window's commands inside the program's process: saving and closing with the save prompt
// (a cancelled save keeps the document, a failed save asks for another name), the commands without
// a document, undo and redo, dropping PDF files and folders, the maintenance key sequence, and the
// tool bar with its zoom box.

#include "application.h"
#include "core/docwrapper.h"
#include "core/toolmodesprovider.h"
#include "core/viewerconfig.h"
#include "core/viewerhostwidget.h"
#include "shared/actionsprovider.h"
#include "shared/settingsprovider.h"
#include "sx/sxglobal.h"
#include "ui/mainwindow/documentscontainer.h"
#include "ui/mainwindow/formattingpopup.h"
#include "ui/mainwindow/maintoolbar.h"
#include "ui/dialogs/createdocumentdialog.h"
#include "ui/dialogs/docpropertiesdialog.h"
#include "ui/dialogs/docsecuritydialog.h"
#include "ui/ui.h"
#include "core/docproperties.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/widgets/zoomcombobox.h"

#include "appfixture.h"
#include "applicationmain.h"
#include "dialogscript.h"
#include "pdftools.h"
#include "wynuitest.h"

#include <wyndesktopapp/eventfilters/wynglobalmousewatcher.h>
#include <wyndesktopapp/widgets/wynbutton.h>

#include <QDir>
#include <QMimeData>
#include <QPageLayout>
#include <QPageSize>
#include <QSignalSpy>
#include <QUndoStack>
#include <QUrl>
#include <QtTest>

#include <memory>

namespace {

// Answers the save dialogs in turn with the given names; an empty name cancels.
class SaveNames {
public:
    // Sets the hook that replaces the file dialog for as long as this object lives. The lambda
    // keeps a pointer to this object, so the object must stay where it was built until the last
    // dialog has been answered.
    explicit SaveNames(const QStringList& names)
    {
        WynUi::setFileDialogHook([this, names](const WynUi::FileDialogRequest& request) {
            // QStringList::value gives an empty string past the end of the list, so a dialog
            // beyond the given names counts as cancelled instead of reading out of range. With
            // {bad, good}, a third request would be cancelled.
            const QString name = names.value(asked++);
            // The title is noted for cancelled requests too, so titles and asked stay the same
            // length.
            titles << request.title;
            return name.isEmpty() ? QStringList() : QStringList{name};
        });
    }
    // Clears the hook rather than putting back an earlier one. Two of these must not overlap: the
    // end of the inner one would leave the outer one without its hook.
    ~SaveNames() { WynUi::setFileDialogHook(nullptr); }
    int asked = 0;
    QStringList titles;
};

} // namespace

// Qt Test runs the private slots in the order of their declaration, and a slot whose name ends in
// _data supplies the rows for the slot it is named after. The tests share one application and one
// main window, so whatever a test changes in settings or modes has to be put back or set afresh by
// the next.
class TestMainWindowActions : public QObject {
    Q_OBJECT

public:
    explicit TestMainWindowActions(const QString& dataDir)
        : m_dataDir(dataDir)
    {
    }

private slots:
    void initTestCase();
    void cleanup();

    void cancelledSaveKeepsDocument_data();
    void cancelledSaveKeepsDocument();
    void failedSaveAsksAgain();
    void saveAsOntoAnOpenFileAsksAgain();
    void cancelInPromptKeepsWindowOpen();
    void commandsWithoutDocument_data();
    void commandsWithoutDocument();
    void undoRedoAndTools();
    void documentDialogsForFollowedDocument();
    void dropping_data();
    void dropping();
    void maintenanceKeys_data();
    void maintenanceKeys();
    void zoomBoxShows_data();
    void zoomBoxShows();
    void toolBarFollowsDocument();
    void toolBarDocumentControlsPerMode_data();
    void toolBarDocumentControlsPerMode();
    void formattingPopupFollowsDocument();

private:
    // New opens its dialog; commands and keys that reach it here are answered with CANCEL.
    std::unique_ptr<DialogScript<CreateDocumentDialog>> m_cancelCreate;
    Application* app() const { return Application::instance(); }
    MainWindow* window() const { return qobject_cast<MainWindow*>(WynUi::instance()->mainWindow()); }
    ActionsProvider* actions() const { return app()->actionsProvider(); }
    // Both helpers make the document current and return null if no document was added, so the
    // caller must check the result before using it.
    DocWrapper* newDocument();
    DocWrapper* open(AppFixture::Sample sample);

    // Handed to startMainWindow when the test case begins.
    QString m_dataDir;
    AppFixture::Fixture m_samples; // only its sample files: the application loads the engine
};

// Creates the document through the application without the New dialog: A4 portrait, no margins,
// two pages. The page count matters to cancelledSaveKeepsDocument, which looks for two pages in
// the saved file.
DocWrapper* TestMainWindowActions::newDocument()
{
    // The number of documents before the call is the measure of success: if it has not grown,
    // last() would hand back some older document, or fail on an empty list.
    const int before = app()->docWrappers().size();
    app()->createNewDocument(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()), 2);
    if (app()->docWrappers().size() <= before)
        return nullptr;
    DocWrapper* doc = app()->docWrappers().last();
    app()->setCurrentDocWrapper(doc);
    // Marks the blank document as changed, so that closing it has something to ask about and a
    // successful save can be seen by the mark going away.
    doc->setModified();
    QCoreApplication::processEvents();
    return doc;
}

// Opens the sample from the fixture's own folder and finds the new document the same way as
// newDocument, by the list growing. Unlike there, the document is left unmodified; a test that
// needs the save prompt marks it itself.
DocWrapper* TestMainWindowActions::open(AppFixture::Sample sample)
{
    const int before = app()->docWrappers().size();
    app()->openPdfFiles({m_samples.path(sample)});
    if (app()->docWrappers().size() <= before)
        return nullptr;
    DocWrapper* doc = app()->docWrappers().last();
    app()->setCurrentDocWrapper(doc);
    QCoreApplication::processEvents();
    return doc;
}

void TestMainWindowActions::initTestCase()
{
    // Built before the window starts and kept in a member, so it outlives the single tests. Its
    // list of steps is empty because no test here wants to do anything inside that dialog.
    m_cancelCreate = std::make_unique<DialogScript<CreateDocumentDialog>>(QVector<DialogScript<CreateDocumentDialog>::Step>{});
    qRegisterMetaType<Enums::ActionType>();
    QVERIFY(startMainWindow(m_dataDir));
    QVERIFY(window());
}

// Runs after each test function and each data row. Tests rely on it to begin with no document
// open, among them commandsWithoutDocument, dropping and the first part of toolBarFollowsDocument.
void TestMainWindowActions::cleanup()
{
    // Closing through the application asks nothing.
    for (DocWrapper* doc : app()->docWrappers())
        app()->closeDocWrapper(doc);
    flushDeletes();
}

void TestMainWindowActions::cancelledSaveKeepsDocument_data()
{
    QTest::addColumn<QString>("nameInPrompt"); // the name given after YES; empty: cancelled again
    QTest::newRow("YES, then saved") << QStringLiteral("kept.pdf");
    QTest::newRow("YES, then cancelled again") << QString();
}

// Cancels a plain save first, then closes the tab and answers YES. With "kept.pdf" the second save
// succeeds, onTabCloseRequest returns true and the document is gone; with the empty name it
// returns false and the document stays as it was.
void TestMainWindowActions::cancelledSaveKeepsDocument()
{
    QFETCH(QString, nameInPrompt);
    DocWrapper* doc = newDocument();
    QVERIFY(doc);
    // A QPointer turns null when its object is destroyed, so the end of the test can ask whether
    // the document still exists without touching a dangling pointer.
    QPointer<DocWrapper> guarded(doc);
    const QString target = nameInPrompt.isEmpty() ? QString() : QDir(m_samples.newFolder(QStringLiteral("kept")))
                                                                     .filePath(nameInPrompt);
    {
        // A save of the new document asks for a name; cancelling it saves nothing.
        SaveNames names({QString()});
        actions()->triggerAction(Enums::File_Save);
        // One request and no more: a cancelled dialog ends the save, while a failed write asks
        // again, as failedSaveAsksAgain shows.
        QCOMPARE(names.asked, 1);
        QVERIFY(doc->isModified());
        QVERIFY(doc->isNew());
    }
    // Comes after the block above has ended, because the destructor of the first SaveNames would
    // otherwise clear this hook.
    SaveNames names({target});
    BoxAnswers answers([](WynMessageBox*) { return 3; });
    // Read before the close request, since the document may no longer exist when the prompt's text
    // is compared.
    const QString title = doc->tabTitle();
    const bool closed = window()->onTabCloseRequest(doc);
    QCOMPARE(answers.boxes.size(), 1);
    QCOMPARE(answers.boxes.first().text, QStringLiteral("Save changes to %1 ?").arg(title));
    QCOMPARE(names.asked, 1);
    QCOMPARE(closed, !target.isEmpty());
    // Lets pending deletions happen first; without it the pointer could still be set although the
    // tab has closed.
    flushDeletes();
    if (target.isEmpty()) {
        // Still open, still modified, still in its tab.
        QVERIFY(guarded);
        QVERIFY(guarded->isModified());
        QVERIFY(window()->documentsContainer()->indexOfDocWrapper(guarded) >= 0);
    } else {
        QVERIFY(!guarded);
        QVERIFY(PdfTools::qpdfChecks(target, QString()));
        QCOMPARE(PdfTools::pageTexts(target).size(), 2);
    }
}

// The first name cannot be written and the second can, so one call to saveDocWrapperAs has to
// report the failure, ask again and still return true.
void TestMainWindowActions::failedSaveAsksAgain()
{
    DocWrapper* doc = newDocument();
    QVERIFY(doc);
    const QString good = QDir(m_samples.newFolder(QStringLiteral("again"))).filePath(QStringLiteral("good.pdf"));
    // The folder in this path is not created by the test, which is what makes the write fail.
    const QString bad = m_samples.root() + QStringLiteral("/no such folder/bad.pdf");
    SaveNames names({bad, good});
    BoxAnswers answers([](WynMessageBox*) { return 1; });
    QVERIFY(window()->saveDocWrapperAs(doc));
    QCOMPARE(names.asked, 2);
    // Equal titles show that the second request is the same save dialog again, not a different
    // one.
    QCOMPARE(names.titles.at(0), names.titles.at(1));
    // The failed write was reported.
    QVERIFY(!answers.boxes.isEmpty());
    QVERIFY(!doc->isModified());
    // Both paths are cleaned before the comparison, so a doubled separator or a "." in one of them
    // does not count as a difference.
    QCOMPARE(QDir::cleanPath(doc->fileInfo().absoluteFilePath()), QDir::cleanPath(good));
}

// Saves a new document under the path of a file held by another tab. The save has to refuse that
// name with one message, ask again and accept the second name, leaving the held file byte for byte
// the same.
void TestMainWindowActions::saveAsOntoAnOpenFileAsksAgain()
{
    DocWrapper* held = open(AppFixture::Sample::Plain);
    QVERIFY(held);
    const QString heldPath = held->fileInfo().absoluteFilePath();
    QFile heldFile(heldPath);
    QVERIFY(heldFile.open(QIODevice::ReadOnly));
    const QByteArray heldBytes = heldFile.readAll();
    // Closed before the save so that the test's own handle cannot affect the attempt; the same
    // QFile object is opened again for the later comparison.
    heldFile.close();
    DocWrapper* doc = newDocument();
    QVERIFY(doc);
    const QString good = QDir(m_samples.newFolder(QStringLiteral("held"))).filePath(QStringLiteral("good.pdf"));
    SaveNames names({heldPath, good});
    BoxAnswers answers([](WynMessageBox*) { return 1; });
    QVERIFY(window()->saveDocWrapperAs(doc));
    QCOMPARE(names.asked, 2);
    QCOMPARE(answers.boxes.size(), 1);
    QVERIFY(answers.boxes.first().text.contains(QLatin1String("is open in another tab")));
    // The other tab's file is as it was; the new document went to the second name.
    QVERIFY(heldFile.open(QIODevice::ReadOnly));
    QCOMPARE(heldFile.readAll(), heldBytes);
    QCOMPARE(QDir::cleanPath(doc->fileInfo().absoluteFilePath()), QDir::cleanPath(good));
    QVERIFY(PdfTools::qpdfChecks(good, QString()));
}

void TestMainWindowActions::cancelInPromptKeepsWindowOpen()
{
    DocWrapper* doc = open(AppFixture::Sample::Plain);
    QVERIFY(doc);
    // A document fresh from disk has no changes, so without this the window would have no reason
    // to ask and would close.
    doc->setModified();
    QPointer<DocWrapper> guarded(doc);
    QSignalSpy closed(window(), &MainWindow::closed);
    BoxAnswers answers([](WynMessageBox*) { return 1; });
    // QWidget::close returns false when the close event was ignored, which is how a cancelled
    // prompt reaches the caller.
    QVERIFY(!window()->close());
    QCOMPARE(answers.boxes.size(), 1);
    flushDeletes();
    QVERIFY(guarded);
    QVERIFY(guarded->isModified());
    QCOMPARE(closed.count(), 0);
    QVERIFY(window()->isVisible());
}

// Makes one row per command. The expected warning is put together from the command's key name and
// a fixed ending, so it must match the logged text exactly, down to the punctuation.
void TestMainWindowActions::commandsWithoutDocument_data()
{
    QTest::addColumn<int>("action");
    QTest::addColumn<QString>("warning");
    const Enums::ActionType types[] = {Enums::File_Save,          Enums::File_SaveAs,         Enums::File_Print,
                                       Enums::Edit_Undo,          Enums::Edit_Redo,           Enums::Tools_BeginToolMode,
                                       Enums::Tools_BeginTool,    Enums::Tools_EscapeKey,     Enums::Viewer_ZoomIn,
                                       Enums::Viewer_ZoomFitPage, Enums::Viewer_LayoutMode,   Enums::Viewer_Fullscreen,
                                       Enums::DocProperties_Show, Enums::DocSecurity_Show};
    for (Enums::ActionType type : types)
        QTest::newRow(qPrintable(Enums::keyName(type)))
            << int(type) << Enums::keyName(type) + QStringLiteral(" action: no current doc, ignore");
}

void TestMainWindowActions::commandsWithoutDocument()
{
    QFETCH(int, action);
    QFETCH(QString, warning);
    QVERIFY(!app()->currentDocWrapper());
    // Qt Test swallows one matching message and fails the test if none arrives. Two dispatchers
    // are called below but one warning is announced, so at least one of them must report the
    // missing document, and both must return without using it.
    QTest::ignoreMessage(QtWarningMsg, qPrintable(warning));
    // Straight to the dispatchers: the registry drops commands whose controls are disabled.
    window()->onActionTriggered(Enums::ActionType(action), QVariant());
    window()->mainToolBar()->onActionTriggered(Enums::ActionType(action), QVariant());
}

void TestMainWindowActions::undoRedoAndTools()
{
    DocWrapper* doc = open(AppFixture::Sample::Plain);
    QVERIFY(doc);
    QUndoStack* stack = doc->qUndoStack();
    // push hands the command to the stack and calls its redo, which does nothing in the base
    // class. The index alone shows the effect: 1 after the push, 0 after undo, 1 again after redo.
    stack->push(new QUndoCommand(QStringLiteral("edit")));
    QCOMPARE(stack->index(), 1);
    window()->onActionTriggered(Enums::Edit_Undo, QVariant());
    QCOMPARE(stack->index(), 0);
    window()->onActionTriggered(Enums::Edit_Redo, QVariant());
    QCOMPARE(stack->index(), 1);

    ToolModesProvider* tools = doc->toolModesProvider();
    // These two go through the actions provider instead of the window's handler, and the results
    // are polled because they need not be there when the call returns. The enum travels inside the
    // QVariant and must be wrapped with its exact type.
    actions()->triggerAction(Enums::Tools_BeginTool, QVariant::fromValue(Enums::ToolType::AnnotsPencilTool));
    QTRY_COMPARE(tools->currentToolType(), Enums::ToolType::AnnotsPencilTool);
    actions()->triggerAction(Enums::Tools_BeginToolMode, QVariant::fromValue(Enums::ToolMode::ContentMode));
    QTRY_COMPARE(tools->currentToolMode(), Enums::ToolMode::ContentMode);
}

void TestMainWindowActions::documentDialogsForFollowedDocument()
{
    DocWrapper* doc = open(AppFixture::Sample::Plain);
    QVERIFY(doc);
    // Shown at once by the main window, over it, for the document it follows.
    {
        // The script lives in its own block so that its count covers this dialog alone and it is
        // gone before the next script starts.
        DialogScript<DocPropertiesDialog> properties({[doc](DocPropertiesDialog* dialog) {
            QCOMPARE(dialog->parentWidget(), WynUi::instance()->mainWindow());
            QCOMPARE(dialog->docPropertiesStruct().title, doc->docProperties()->getDocPropertiesStruct().title);
        }});
        window()->onActionTriggered(Enums::DocProperties_Show, QVariant());
        QCOMPARE(properties.dialogs, 1);
        // Without this check a step that never ran would go unnoticed, and the comparisons inside
        // the lambda with it.
        QCOMPARE(properties.stepsRun, 1);
    }
    {
        DialogScript<DocSecurityDialog> security({});
        window()->onActionTriggered(Enums::DocSecurity_Show, QVariant());
        QCOMPARE(security.dialogs, 1);
    }
    // The facade leaves them to the main window.
    {
        DialogScript<DocPropertiesDialog> properties({});
        qobject_cast<Ui*>(WynUi::instance())->onActionTriggered(Enums::DocProperties_Show, QVariant());
        // That nothing appears cannot be polled for, so the event loop gets 50 ms in which a
        // dialog opened late would still be counted.
        QTest::qWait(50);
        QCOMPARE(properties.dialogs, 0);
    }
}

void TestMainWindowActions::dropping_data()
{
    QTest::addColumn<QStringList>("files"); // made in a fresh folder
    QTest::addColumn<bool>("dropFolder");
    QTest::addColumn<int>("opened"); // -1: refused at entry
    QTest::newRow("two PDF files") << QStringList{"a.pdf", "b.pdf"} << false << 2;
    // Three files are made but two documents are expected: the PDF in the subfolder has to be
    // found and the text file left out.
    QTest::newRow("folder with PDF files") << QStringList{"a.pdf", "sub/b.pdf", "notes.txt"} << true << 2;
    QTest::newRow("text file") << QStringList{"notes.txt"} << false << -1;
}

void TestMainWindowActions::dropping()
{
    QFETCH(QStringList, files);
    QFETCH(bool, dropFolder);
    QFETCH(int, opened);
    const QString folder = m_samples.newFolder(QStringLiteral("drop"));
    QList<QUrl> urls;
    for (const QString& name : files) {
        const QString path = QDir(folder).filePath(name);
        // Needed for names such as "sub/b.pdf", as QFile::copy does not create missing folders.
        QDir().mkpath(QFileInfo(path).path());
        if (name.endsWith(QLatin1String(".pdf")))
            QVERIFY(QFile::copy(m_samples.path(AppFixture::Sample::Plain), path));
        else {
            QFile text(path);
            QVERIFY(text.open(QIODevice::WriteOnly));
            text.write("text");
        }
        urls << QUrl::fromLocalFile(path);
    }
    // The files stay on disk, but the drop now carries the folder's URL alone, so finding the PDFs
    // is left to the program.
    if (dropFolder)
        urls = {QUrl::fromLocalFile(folder)};
    // The drag and drop events hold just a pointer to this object, so it has to outlive both of
    // them.
    QMimeData data;
    data.setUrls(urls);
    const QPoint at(window()->width() / 2, window()->height() / 2);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window(), &enter);
    // Acceptance at entry decides whether a drop may follow: expected counts of 0 or more mean
    // accepted, and -1 means refused.
    QCOMPARE(enter.isAccepted(), opened >= 0);
    if (opened < 0)
        return;
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window(), &drop);
    // The files open from the event loop, once the drop is over.
    QCOMPARE(app()->docWrappers().size(), 0);
    // Polled, as the opening starts after sendEvent has returned; the check just above proves that
    // nothing opened during the drop itself.
    QTRY_COMPARE(app()->docWrappers().size(), opened);
}

void TestMainWindowActions::maintenanceKeys_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("switched");
    const int ctrlAlt = int(Qt::ControlModifier | Qt::AltModifier);
    QTest::newRow("the word") << "wyn" << ctrlAlt << true;
    QTest::newRow("the word in capitals") << "WYN" << ctrlAlt << true;
    // The second word undoes the first, so the mode ends switched off.
    QTest::newRow("twice") << "wynwyn" << ctrlAlt << false;
    // The modifiers have to be exactly Ctrl and Alt; an additional Shift spoils the sequence just
    // as a missing Alt does.
    QTest::newRow("with shift too") << "wyn" << (ctrlAlt | int(Qt::ShiftModifier)) << false;
    QTest::newRow("only ctrl") << "wyn" << int(Qt::ControlModifier) << false;
    QTest::newRow("wrong letter in the middle") << "wxyn" << ctrlAlt << false;
    // The x throws away the w before it, and the w, y, n that follow complete the word. In "wxyn"
    // no w comes after the x, so the remaining letters lead nowhere.
    QTest::newRow("started again after a wrong letter") << "wxwyn" << ctrlAlt << true;
}

void TestMainWindowActions::maintenanceKeys()
{
    QFETCH(QString, typed);
    QFETCH(int, modifiers);
    QFETCH(bool, switched);
    // The code word is a setting.
    app()->settings()->setValue(QStringLiteral("maintenanceModeCodeWord"), QStringLiteral("wyn"));
    // Starts from a known state, because the expected value is the state after typing and not
    // whether it changed.
    app()->setMaintenanceModeState(false);
    for (const QChar c : typed) {
        // Qt's key codes for the letters equal their capital Latin codes, so the letter is raised
        // first: "w" gives 0x57, which is Key_W. Masking that with 0x1f gives the control
        // character 0x17 as the text.
        const Qt::Key key = Qt::Key(c.toUpper().unicode());
        // With Ctrl held the text is a control character, as X11 gives it.
        const QString text = (modifiers & Qt::ControlModifier) ? QString(QChar(c.toUpper().unicode() & 0x1f)) : QString(c);
        QKeyEvent press(QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers), text);
        QApplication::sendEvent(window(), &press);
    }
    QCOMPARE(app()->maintenanceModeState(), switched);
    // Switches the mode off and removes the setting, so that neither the next row nor the later
    // tests see them.
    app()->setMaintenanceModeState(false);
    app()->settings()->remove(QStringLiteral("maintenanceModeCodeWord"));
}

void TestMainWindowActions::zoomBoxShows_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("percent");
    // An invalid QVariant stands for no current item, which the test reads through isValid.
    QTest::addColumn<QVariant>("current");
    QTest::addColumn<QString>("face");
    // The fit item is the current one, yet the face shows the percentage it works out to.
    QTest::newRow("fit width at 87") << int(Enums::FitWidth) << 87 << QVariant(int(Enums::FitWidth)) << "87%";
    QTest::newRow("100") << 100 << 100 << QVariant(100) << "100%";
    // 87 matches no item of the list, so nothing is current and the face still has to show the
    // number.
    QTest::newRow("87") << 87 << 87 << QVariant() << "87%";
    // With -1 there is no percentage to show, so the face falls back to the item's own text.
    QTest::newRow("default fit page") << int(Enums::FitPage) << -1 << QVariant(int(Enums::FitPage)) << "Fit page";
}

void TestMainWindowActions::zoomBoxShows()
{
    QFETCH(int, state);
    QFETCH(int, percent);
    QFETCH(QVariant, current);
    QFETCH(QString, face);
    ZoomComboBox box;
    box.translateUi();
    // The spy covers both setZoom calls below: showing a zoom must not be announced as a change of
    // the current data.
    QSignalSpy changed(&box, &WynAnimatedComboBox::currentDataChanged);
    // From another fit state with a percentage, so that the face must change.
    box.setZoom(Enums::FitPage, 55);
    // In the row for the default fit page the state stays the same and just the percentage goes
    // away, so the face has to change from a number to "Fit page".
    box.setZoom(state, percent);
    QCOMPARE(changed.count(), 0);
    QCOMPARE(box.hasCurrentItem(), current.isValid());
    if (current.isValid())
        QCOMPARE(box.currentData(), current);
    QCOMPARE(box.text(), face);
}

// Goes through the tool bar's states in order: defaults without a document, an open document
// taking over, zoom steps, the Fill forms button, and the fade in page management. Later parts
// build on the documents opened earlier, so the order matters.
void TestMainWindowActions::toolBarFollowsDocument()
{
    MainToolBar* bar = window()->mainToolBar();
    SettingsProvider* settings = SettingsProvider::instance();
    QVERIFY(settings);
    // Without a document: the defaults, disabled controls, no Fill forms.
    settings->set_defViewerZoom(Enums::Fixed_150);
    QCOMPARE(bar->zoomBox()->currentData(), QVariant(150));
    settings->set_defViewerLayoutMode(Enums::FacingContinuous);
    QVERIFY(bar->facingButton()->isChecked());
    QVERIFY(!bar->singleColumnButton()->isChecked());
    QVERIFY(!bar->zoomInButton()->isEnabled());
    // isVisibleTo asks whether the button would show if the bar were shown, so the answer does not
    // depend on the window's own visibility.
    QVERIFY(!bar->modeButton(Enums::ToolMode::FormsMode)->isVisibleTo(bar));
    settings->set_defViewerLayoutMode(Enums::Continuous);

    DocWrapper* plain = open(AppFixture::Sample::Plain);
    QVERIFY(plain);
    QVERIFY(bar->zoomInButton()->isEnabled());
    QVERIFY(!bar->modeButton(Enums::ToolMode::FormsMode)->isVisibleTo(bar));
    // While a document is open the default does not reach the box.
    const QVariant shown = bar->zoomBox()->currentData();
    // A default set while a document is open must leave the box alone. The value shown before is
    // compared, so the test does not depend on the zoom at which the sample opens.
    settings->set_defViewerZoom(Enums::Fixed_400);
    QCOMPARE(bar->zoomBox()->currentData(), shown);

    // Zoom steps through the viewer, and the box follows.
    ViewerConfig* config = plain->viewerConfig();
    QVERIFY(config);
    // Sets a known starting zoom, from which one step out leads to 75.
    actions()->triggerAction(Enums::Viewer_ZoomValue, 100);
    QTRY_COMPARE(config->zoom(), 100);
    QCOMPARE(bar->zoomBox()->currentData(), QVariant(100));
    actions()->triggerAction(Enums::Viewer_ZoomOut);
    QTRY_COMPARE(config->zoom(), 75);
    QCOMPARE(bar->zoomBox()->currentData(), QVariant(75));

    // A document with fields shows Fill forms; page management fades out the document controls.
    DocWrapper* forms = open(AppFixture::Sample::Forms);
    QVERIFY(forms);
    QVERIFY(bar->modeButton(Enums::ToolMode::FormsMode)->isVisibleTo(bar));
    // The button has to follow the current document: the one with fields is still open, but no
    // longer current.
    app()->setCurrentDocWrapper(plain);
    QVERIFY(!bar->modeButton(Enums::ToolMode::FormsMode)->isVisibleTo(bar));
    actions()->triggerAction(Enums::Tools_BeginToolMode, QVariant::fromValue(Enums::ToolMode::ManagePagesMode));
    // A fade, not a jump: still on screen while it runs.
    QTRY_VERIFY(bar->zoomBox()->isHidingOrHidden());
    // Must follow the line above directly; a wait in between could let the fade finish and make
    // this check fail.
    QVERIFY(bar->zoomBox()->isVisible());
    QTRY_VERIFY(!bar->zoomBox()->isVisible());
    QTRY_VERIFY(!bar->fullscreenButton()->isVisible());
    // The mode buttons have to remain, as they offer the way out of page management.
    QVERIFY(bar->modeButton(Enums::ToolMode::AnnotsMode)->isVisible());
    actions()->triggerAction(Enums::Tools_BeginToolMode, QVariant::fromValue(Enums::ToolMode::AnnotsMode));
    QTRY_VERIFY(bar->zoomBox()->isVisible());
    // Replaces the 400 set above, so that documents opened by later tests do not start from it.
    settings->set_defViewerZoom(Enums::Fixed_100);
}

namespace {

// Something of the control shows in the window's own picture at the control's place.
bool paintedInWindow(QWidget* control)
{
    // A widget can report itself visible while nothing of it is drawn, so this looks at pixels: it
    // grabs the top-level window, cuts out the control's rectangle and counts the pixels that
    // differ from the background.
    QWidget* top = control->window();
    // The whole window: a grab of the control's rectangle alone would hide paint that lands at its corner.
    const QImage shot = top->grab().toImage().copy(QRect(control->mapTo(top, QPoint(0, 0)), control->size()));
    if (shot.isNull())
        return false;
    // The control's top left pixel serves as the background colour, on the understanding that a
    // control does not paint its icon or text there.
    const QRgb background = shot.pixel(0, 0);
    int differing = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            differing += shot.pixel(x, y) != background;
    // A handful of stray pixels does not count as painted; at least 11 have to differ.
    return differing > 10;
}

} // namespace

void TestMainWindowActions::toolBarDocumentControlsPerMode_data()
{
    QTest::addColumn<Enums::ToolMode>("mode");
    QTest::addColumn<bool>("shown");
    QTest::newRow("edit") << Enums::ToolMode::ContentMode << true;
    QTest::newRow("annotate") << Enums::ToolMode::AnnotsMode << true;
    QTest::newRow("fill forms") << Enums::ToolMode::FormsMode << true;
    QTest::newRow("manage pages") << Enums::ToolMode::ManagePagesMode << false;
}

void TestMainWindowActions::toolBarDocumentControlsPerMode()
{
    QFETCH(Enums::ToolMode, mode);
    QFETCH(bool, shown);
    MainToolBar* bar = window()->mainToolBar();
    // The sample with form fields is used for all rows, because the tool bar offers Fill forms
    // just for such a document.
    DocWrapper* doc = open(AppFixture::Sample::Forms);
    QVERIFY(doc);
    // From another mode, so that the mode changes.
    const Enums::ToolMode other = shown ? Enums::ToolMode::ManagePagesMode : Enums::ToolMode::ContentMode;
    actions()->triggerAction(Enums::Tools_BeginToolMode, QVariant::fromValue(other));
    // Follows the first switch without running the event loop, so a fade begun by that switch must
    // give way to the last mode.
    actions()->triggerAction(Enums::Tools_BeginToolMode, QVariant::fromValue(mode));
    QCOMPARE(doc->toolModesProvider()->currentToolMode(), mode);
    const QVector<QWidget*> controls{bar->zoomOutButton(), bar->zoomBox(), bar->zoomInButton(),
                                     bar->singleColumnButton(), bar->facingButton(), bar->fullscreenButton()};
    for (QWidget* control : controls) {
        // Polled because the controls fade in and out rather than switching at once.
        QTRY_COMPARE(control->isVisible(), shown);
        if (shown)
            QTRY_VERIFY2(paintedInWindow(control), qPrintable(control->toolTip()));
    }
    QVERIFY(paintedInWindow(bar->modeButton(Enums::ToolMode::ManagePagesMode)));
}

void TestMainWindowActions::formattingPopupFollowsDocument()
{
    FormattingPopup* popup = window()->formattingPopup();
    QVERIFY(popup);
    // The cast is needed because QCOMPARE wants both sides to have the same type.
    QCOMPARE(popup->parentWidget(), static_cast<QWidget*>(window()));
    DocWrapper* first = open(AppFixture::Sample::Plain);
    DocWrapper* second = open(AppFixture::Sample::Forms);
    QVERIFY(first && second);
    // Opening the second document made it current, so the first has to be brought back before its
    // reports can count.
    app()->setCurrentDocWrapper(first);
    QCoreApplication::processEvents();

    // The tool modes' report (queued) shows it; a second report while shown keeps one mouse watcher.
    const QPoint pointer = window()->mapToGlobal(window()->rect().center());
    QCursor::setPos(pointer);
    // Emitting the provider's signal by hand replaces a real text selection in the viewer.
    emit first->toolModesProvider()->fastAnnotAvailableChanged(true);
    QTRY_VERIFY(popup->isVisible());
    QVERIFY(popup->hasVisibleState());
    // Calls the slot directly with a point 10 pixels to the right, as a selection still growing
    // would report again while the popup is open.
    popup->onTextMarkingChanged(true, pointer + QPoint(10, 0));
    QCoreApplication::processEvents();
    // The watchers are looked up among the popup's children; a second one would mean that each
    // report adds another.
    QCOMPARE(popup->findChildren<WynGlobalMouseWatcher*>().size(), 1);
    // The other document's reports do not reach it.
    emit second->toolModesProvider()->fastAnnotAvailableChanged(false);
    // The popup is expected to stay, so there is nothing to poll for; the wait gives a wrongly
    // delivered report time to hide it.
    QTest::qWait(100);
    QVERIFY(popup->isVisible());
    // The marking cleared hides it and drops the shown state.
    emit first->toolModesProvider()->fastAnnotAvailableChanged(false);
    QTRY_VERIFY(!popup->isVisible());
    QVERIFY(!popup->hasVisibleState());

    // Scrolling the canvas hides it.
    emit first->toolModesProvider()->fastAnnotAvailableChanged(true);
    QTRY_VERIFY(popup->isVisible());
    emit first->viewerHostWidget()->canvasScrollChanged();
    QTRY_VERIFY(!popup->isVisible());

    // So does a change of the current document.
    emit first->toolModesProvider()->fastAnnotAvailableChanged(true);
    QTRY_VERIFY(popup->isVisible());
    app()->setCurrentDocWrapper(second);
    QTRY_VERIFY(!popup->isVisible());
    QVERIFY(!popup->hasVisibleState());
}

// The class carries Q_OBJECT inside a .cpp file, so the generated moc file has to be included
// here, after the class is complete.
APPLICATION_TEST_MAIN(TestMainWindowActions)
#include "tst_mainwindowactions.moc"
