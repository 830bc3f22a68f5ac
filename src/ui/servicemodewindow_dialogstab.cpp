// The "Dialogs" tab: a test bench that opens the program's boxes, prompts, notifications, file
// dialogs and dialogs with fixed test texts and shows what they answered in a second box. The values
// a test leaves (remember flags, typed texts, the edited stamp) are kept for the whole run.

#include "ui/servicemodewindow_p.h"

#include "core/structures/docsecuritystruct.h"
#include "core/structures/stamp.h"
#include "shared/settingsprovider.h"
#include "shared/style.h"
#include "ui/dialogs/createdocumentdialog.h"
#include "ui/dialogs/createstampdialog.h"
#include "ui/dialogs/docsecuritydialog.h"
#include "ui/servicemodewindow_progress.h"
#include "ui/ui.h"
#include "ui/widgets/flowlayout.h"

#include <wyndesktopapp/wynnotificationmanager.h>
#include <wyndesktopapp/wynui.h>

#include <QCoreApplication>
#include <QDebug>
#include <QEventLoop>
#include <QFormLayout>
#include <QFutureWatcher>
#include <QLabel>
#include <QPageLayout>
#include <QPushButton>
#include <QtConcurrent/QtConcurrentRun>

namespace {

// These texts live at file scope, so the click handlers below can use them long after the tab was
// built without capturing them.
const QString singleLineTitle = QStringLiteral("Single line title.");
const QString singleLineMessage = QStringLiteral("Single line message.");
const QString longTitle = QStringLiteral("Long title. Maybe this should be placed in multiple lines.");
const QString longMessage = QStringLiteral(
    "Long message. This always should be placed in multiple lines. Lorem ipsum dolor sit amet, consectetur "
    "adipiscing elit, sed do eiusmod tempor incididunt ut labore et dolore magna aliqua.");
const QString extraLongTitle = QStringLiteral(
    "Extra long title. This should be placed in multiple lines. Lorem ipsum dolor sit amet, consectetur adipiscing "
    "elit, sed do eiusmod tempor incididunt ut labore et dolore magna aliqua.");
const QString extraLongMessage = QStringLiteral(
    "Extra long message (~900 symbols). This always should be placed in multiple lines. Sed ut perspiciatis unde "
    "omnis iste natus error sit voluptatem accusantium doloremque laudantium, totam rem aperiam, eaque ipsa quae ab "
    "illo inventore veritatis et quasi architecto beatae vitae dicta sunt explicabo. Nemo enim ipsam voluptatem quia "
    "voluptas sit aspernatur aut odit aut fugit, sed quia consequuntur magni dolores eos qui ratione voluptatem sequi "
    "nesciunt. Neque porro quisquam est, qui dolorem ipsum quia dolor sit amet, consectetur, adipisci velit, sed quia "
    "non numquam eius modi tempora incidunt ut labore et dolore magnam aliquam quaerat voluptatem. Ut enim ad minima "
    "veniam, quis nostrum exercitationem ullam corporis suscipit laboriosam, nisi ut aliquid ex ea commodi "
    "consequatur? Quis autem vel eum iure reprehenderit qui in ea voluptate velit esse quam nihil molestiae "
    "consequatur, vel illum qui dolorem eum fugiat quo voluptas nulla pariatur?");
// Button texts longer than a button is wide.
const QString longButton1 = QStringLiteral("123 456 789 012 345 678 901 234 567");
const QString longButton2 = QStringLiteral("987 654 321 098 ");

// Two filters in Qt's notation: ";;" parts them, and the patterns stand in the parentheses.
const QString fileFilter = QStringLiteral("Filter example (*.txt);;All files(*.*)");
const QString imageFilter = QStringLiteral("Image Files (*.png *.jpg *.jpeg)");
const QString appName = QStringLiteral("Wynfield PDF Editor");

WynUi* wynUi()
{
    return WynUi::instance();
}

Ui* facade()
{
    // Gives null when the running instance is not a Ui, so the tests that need the program's own
    // dialogs check the result before they use it.
    return qobject_cast<Ui*>(WynUi::instance());
}

// The answer as the characters it holds: paths and stamp texts are no markup.
void showResult(const QString& text)
{
    if (WynUi* ui = wynUi())
        ui->messageBox(WynUi::plainText(text), QString(), WynUi::Info);
}

template <class T>
QString debugText(const T& value)
{
    QString text;
    // Uses the type's own QDebug operator, so any type that can be logged can be shown in a box.
    // The temporary stream ends with this statement, which makes sure the text is complete before
    // it is returned.
    QDebug(&text).nospace() << value;
    return text;
}

FlowLayout* addRow(QFormLayout* form, const QString& label)
{
    // The form takes the layout over; the returned pointer only serves to add buttons to the row.
    auto* row = new FlowLayout(-1, -1, -1);
    form->addRow(label, row);
    return row;
}

Stamp& keptStamp()
{
    // Built at the first call, which is the first click on "Edit stamp", and not at program start,
    // when the Style instance might not exist yet. If there is no Style, the colours stay as the
    // Stamp type sets them. The function returns a reference, so the handler can assign the edited
    // stamp back.
    static Stamp stamp = [] {
        Stamp made;
        made.standard = true;
        made.text = QStringLiteral("Accepted");
        if (Style* style = Style::instance()) {
            made.backgroundColor = style->color(1012);
            made.foregroundColor = style->color(1013);
        }
        return made;
    }();
    return stamp;
}

// One file-dialog test: its name and the call, which answers the text to show.
struct FileDialogTest {
    QString name;
    std::function<QString()> call;
};

// Each test is reduced to a call without arguments that answers one string, so the same list
// serves the direct buttons and the ones that go through another thread. Several names are joined:
// a.txt and b.txt show as "a.txt; b.txt". The lambdas copy the title and separator because they
// run long after this function has returned. Tests that need the Ui answer an empty string without
// one.
QList<FileDialogTest> fileDialogTests()
{
    const QString title = QStringLiteral("Title");
    const QString separator = QStringLiteral("; ");
    return {
        {QStringLiteral("GetOpenFileName"), [=] { return wynUi()->getOpenFileName(title, fileFilter); }},
        {QStringLiteral("GetOpenFileNames"), [=] { return wynUi()->getOpenFileNames(title, fileFilter).join(separator); }},
        {QStringLiteral("GetSaveFileName"), [=] { return wynUi()->getSaveFileName(title, fileFilter); }},
        {QStringLiteral("GetSavePdfFileName"), [=] { return facade() ? facade()->getSavePdfFileName(title) : QString(); }},
        {QStringLiteral("GetExistingDirectory"), [=] { return wynUi()->getExistingDirectory(title); }},
        {QStringLiteral("GetOpenImagesFileName"),
         [=] { return facade() ? facade()->getOpenImagesFileName(title, imageFilter) : QString(); }},
        {QStringLiteral("GetOpenImagesFileNames"),
         [=] { return facade() ? facade()->getOpenImagesFileNames(title, imageFilter).join(separator) : QString(); }},
    };
}

// The UI services run a file dialog asked for on another thread on the GUI thread, which keeps
// handling events here until the task has its answer.
QString runOnPool(const std::function<QString()>& call)
{
    // The call starts on a pool thread. Asking for the result straight away would block the GUI
    // thread, which the file dialog itself needs, and neither side could go on.
    QFuture<QString> task = QtConcurrent::run(call);
    if (!task.isResultReadyAt(0)) {
        QEventLoop loop;
        QFutureWatcher<QString> watcher;
        // Connected before setFuture(), so that a task which ends very quickly cannot finish
        // unnoticed.
        QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
        watcher.setFuture(task);
        // A task that has ended in the meantime needs no loop. Otherwise the watcher reports the
        // end through this thread's event queue, so the signal arrives inside exec() and quits it.
        if (!task.isFinished())
            loop.exec();
    }
    // The task is over on every path that leads here, so this no longer waits.
    return task.result();
}

} // namespace

void ServiceModeWindow::Private::addButton(QLayout* layout, const QString& text, std::function<void()> handler)
{
    // The window is only the first parent; the layout moves the button to the widget it is
    // installed on.
    auto* button = new QPushButton(text, window);
    layout->addWidget(button);
    // The handler moves into the connection, which has the window as its context and so ends with
    // it. The lambda also drops the checked flag that clicked() carries.
    QObject::connect(button, &QPushButton::clicked, window, [handler = std::move(handler)] { handler(); });
}

// Progress emulations.
void ServiceModeWindow::Private::addProgressRow(QFormLayout* form)
{
    FlowLayout* row = addRow(form, QStringLiteral("Progress:"));
    // Captures the window and not the private part, since the emulation takes just the window.
    addButton(row, QStringLiteral("Simple progress"), [w = window] { ProgressEmulation::startSimple(w); });
    addButton(row, QStringLiteral("Progress with preparing"), [w = window] { ProgressEmulation::startWithPreparing(w); });
}

// Message boxes, and text inputs that keep what was typed for the run.
void ServiceModeWindow::Private::addBoxRows(QFormLayout* form)
{
    FlowLayout* row = addRow(form, QStringLiteral("Message boxes:"));
    struct BoxTest {
        QString name;
        QString message;
        WynUi::IconType icon;
        QStringList buttons;
    };
    // Each entry becomes one button of the row. An empty button list leaves the choice of buttons
    // to the message box.
    const QList<BoxTest> boxTests = {
        {QStringLiteral("Normal info"), singleLineMessage, WynUi::Info, {}},
        {QStringLiteral("Long alert"), longMessage, WynUi::Alert, {}},
        {QStringLiteral("Extra long"), extraLongMessage, WynUi::Info, {}},
        {QStringLiteral("2 buttons (question)"), longMessage, WynUi::Question, {QStringLiteral("NO"), QStringLiteral("YES")}},
        {QStringLiteral("3 buttons"), longMessage, WynUi::Question,
         {QStringLiteral("FIRST"), QStringLiteral("SECOND"), QStringLiteral("THRID")}},
        {QStringLiteral("Long text on buttons"), longMessage, WynUi::Question, {longButton1, longButton2}},
    };
    for (const BoxTest& test : boxTests)
        addButton(row, test.name, [test] {
            // value() answers an empty string past the end of the list, so a test with two buttons
            // passes an empty third text and one without buttons passes three. at() would not
            // allow that.
            wynUi()->messageBox(test.message, singleLineTitle, test.icon, test.buttons.value(0), test.buttons.value(1),
                                test.buttons.value(2));
        });
    addButton(row, QStringLiteral("Remember choice"), [] {
        static bool remember = false;
        // The two empty texts only fill the places of the second and third button, ahead of the
        // flag and its caption.
        wynUi()->messageBox(longMessage, singleLineTitle, WynUi::Question, QStringLiteral("OK"), QString(), QString(),
                            &remember, QStringLiteral("Custom text"));
    });

    row = addRow(form, QStringLiteral("Text input:"));
    struct InputTest {
        QString name;
        QString message;
        WynUi::TextInputType type;
        QStringList buttons;
    };
    const QList<InputTest> inputTests = {
        {QStringLiteral("Normal + any text"), singleLineMessage, WynUi::AnyTextInput, {}},
        {QStringLiteral("Long + not empty"), longMessage, WynUi::NotEmptyTextInput, {}},
        {QStringLiteral("Extra long"), extraLongMessage, WynUi::AnyTextInput, {}},
        {QStringLiteral("Password (any)"), longMessage, WynUi::PasswordTextInput, {}},
        {QStringLiteral("Password (not empty)"), longMessage, WynUi::NotEmptyPasswordTextInput, {}},
        {QStringLiteral("Long text on buttons"), longMessage, WynUi::AnyTextInput, {longButton1, longButton2}},
    };
    // One slot for each entry of inputTests, picked by its index from 0 to 5. A seventh entry
    // needs a seventh slot here, or its text would land past the end of the array.
    static QString typedTexts[6];
    for (int i = 0; i < inputTests.size(); ++i) {
        const InputTest test = inputTests.at(i);
        addButton(row, test.name, [test, i] {
            // The slot is handed over as it stands, so a prompt that is opened again starts from
            // what its own test left there; the other tests do not share it.
            wynUi()->textInputBox(test.message, singleLineTitle, typedTexts[i], test.type, WynUi::TextInputIcon,
                                  test.buttons.value(0), test.buttons.value(1));
        });
    }
}

// Password prompts checked against the test passwords of the settings.
void ServiceModeWindow::Private::addPasswordRow(QFormLayout* form)
{
    FlowLayout* row = addRow(form, QStringLiteral("Passwords:"));
    SettingsProvider* settings = SettingsProvider::instance();
    // Read once, while the tab is built, and copied into the checks and the hint. A change in the
    // settings shows up only when the window is created again.
    const QString userPassword = settings ? settings->get_serviceTestUserPassword() : QString();
    const QString ownerPassword = settings ? settings->get_serviceTestOwnerPassword() : QString();
    // Without settings no password is right.
    const PasswordCheckFuncPtr userCheck = [userPassword](const QString& typed) {
        // The first half rejects an empty stored password; otherwise leaving the prompt blank
        // would compare equal and pass.
        return !userPassword.isEmpty() && typed == userPassword;
    };
    const PasswordCheckFuncPtr ownerCheck = [ownerPassword](const QString& typed) {
        return !ownerPassword.isEmpty() && typed == ownerPassword;
    };
    const QString fileName = QStringLiteral("<filename>");
    addButton(row, QStringLiteral("User"), [=] {
        if (Ui* ui = facade())
            ui->askUserPass(fileName, userCheck);
    });
    // This test and the next differ only in the last argument, which is true when the prompt may
    // be skipped.
    addButton(row, QStringLiteral("Owner (skip)"), [=] {
        if (Ui* ui = facade())
            ui->askOwnerPass(fileName, ownerCheck, true);
    });
    addButton(row, QStringLiteral("Owner (no skip)"), [=] {
        if (Ui* ui = facade())
            ui->askOwnerPass(fileName, ownerCheck, false);
    });
    addButton(row, QStringLiteral("User + Owner"), [=] {
        if (Ui* ui = facade())
            ui->askUserAndOwnerPass(fileName, userCheck, ownerCheck);
    });
    // Starts from a fresh structure with both flags off at every click. What the dialog returns is
    // not read, so edits made here have no effect on a document.
    addButton(row, QStringLiteral("Edit DocSecurity"), [] {
        DocSecurityStruct security;
        security.hasReadPassword = false;
        security.hasModifyPassword = false;
        DocSecurityDialog dialog(wynUi()->mainWindow());
        dialog.setDocSecurityStruct(security);
        dialog.exec();
    });
    // arg() with both texts replaces the markers in one pass. With chained calls a user password
    // such as "a%2" would have its own "%2" replaced by the owner password.
    auto* hint = new QLabel(QStringLiteral("Test document passwords: user '%1', owner '%2'").arg(userPassword, ownerPassword));
    // Keeps Qt from guessing the format: a password that contains something like "<b>" is shown
    // character by character.
    hint->setTextFormat(Qt::PlainText);
    row->addWidget(hint);
}

// Notifications of every length, with links.
void ServiceModeWindow::Private::addNotificationRow(QFormLayout* form)
{
    FlowLayout* row = addRow(form, QStringLiteral("Notifications:"));
    const QString link1 = WynUi::makeLink(QStringLiteral("https://www.wikipedia.org/"), QStringLiteral("Wikipedia"), true);
    const QString link2 = WynUi::makeLink(QStringLiteral("https://www.gnu.org/"), QStringLiteral("GNU"), true);
    const QString link3 = WynUi::makeLink(QStringLiteral("https://www.kernel.org/"), QStringLiteral("Linux Kernel"), true);
    const QString link4 = WynUi::makeLink(QStringLiteral("https://www.openstreetmap.org/"), QStringLiteral("OpenStreetMap"), true);
    const QString blank = QStringLiteral(" ");
    struct ToastTest {
        QString name;
        QString title;
        QString message;
        int seconds;
    };
    // Only the custom duration test passes a time, 3; the others pass 0. The last entry puts a
    // link at either end of both its title and its message, so links are tried at the start and
    // the end of wrapped text.
    const QList<ToastTest> toastTests = {
        {QStringLiteral("Short"), singleLineTitle, singleLineMessage, 0},
        {QStringLiteral("Long title"), longTitle, singleLineMessage, 0},
        {QStringLiteral("Long message"), singleLineTitle, longMessage, 0},
        {QStringLiteral("Long title & message"), longTitle, longMessage, 0},
        {QStringLiteral("Extra title & message"), extraLongTitle, extraLongMessage, 0},
        {QStringLiteral("Custom duration: 3 sec"), singleLineTitle, QStringLiteral("Custom duration: 3 sec"), 3},
        {QStringLiteral("Link (single line)"), QStringLiteral("Single line link"), QStringLiteral("Some text ") + link1, 0},
        {QStringLiteral("Link (multiple lines)"), QStringLiteral("Multiple lines link"), longMessage + blank + link1, 0},
        {QStringLiteral("Extra long message + links"), link1 + blank + extraLongTitle + blank + link2,
         link3 + blank + extraLongMessage + blank + link4, 0},
    };
    for (const ToastTest& test : toastTests)
        addButton(row, test.name, [test] {
            // Without a notification manager the click does nothing.
            if (WynNotificationManager* toasts = wynUi()->notificationManager())
                toasts->showNotification(test.title, test.message, test.seconds);
        });
}

// The framework's dialogs, and the file dialogs asked for here and from another thread.
void ServiceModeWindow::Private::addFrameworkDialogRows(QFormLayout* form)
{
    FlowLayout* row = addRow(form, QStringLiteral("Wyn dialogs:"));
    addButton(row, QStringLiteral("Update available"), [] {
        wynUi()->showUpdateAvailable(QStringLiteral("x.yy"), QStringLiteral("https://example.com/changelog"),
                                     QStringLiteral("https://example.com/download"));
    });
    addButton(row, QStringLiteral("Win7: Ask register as default app"), [] {
        static bool alwaysCheck = false;
        wynUi()->askRegisterAsDefaultApp(QStringLiteral(".pdf"), appName, &alwaysCheck);
    });
    addButton(row, QStringLiteral("Win10: Notify is not default app"), [] {
        // A flag of its own, separate from the one in the handler above, so ticking the box in one
        // dialog does not carry over to the other.
        static bool alwaysCheck = false;
        wynUi()->showNotDefaultAppNotice(QStringLiteral(".pdf"), appName, QStringLiteral("https://example.com/default-app"),
                                         &alwaysCheck);
    });

    row = addRow(form, QStringLiteral("File dialogs (sync):"));
    FlowLayout* asyncRow = addRow(form, QStringLiteral("File dialogs (async):"));
    // Each test yields two buttons with the same name, one in each row, so both ways of asking can
    // be compared.
    for (const FileDialogTest& test : fileDialogTests()) {
        // The marker stays in the text until the click fills it: the first test then shows
        // "GetOpenFileName returned: " and the chosen path.
        const QString format = test.name + QStringLiteral(" returned: %1");
        // Here the call runs on the GUI thread; the next line sends the same call through
        // runOnPool().
        addButton(row, test.name, [test, format] { showResult(format.arg(test.call())); });
        addButton(asyncRow, test.name, [test, format] { showResult(format.arg(runOnPool(test.call))); });
    }
}

// The program's own dialogs: new document, new page, stamps.
void ServiceModeWindow::Private::addProgramDialogRow(QFormLayout* form)
{
    FlowLayout* row = addRow(form, QCoreApplication::applicationName() + QStringLiteral(" dialogs:"));
    addButton(row, QStringLiteral("Create doc"), [w = window] {
        // The dialog is a local, so it still exists after exec() has returned and its layout and
        // page count can be read; it is destroyed at the end of the handler.
        CreateDocumentDialog dialog(CreateDocumentDialog::NewDocument, w);
        // 1 means the dialog was confirmed; any other result counts as cancelled. The dialogs
        // below are read the same way.
        if (dialog.exec() == 1)
            showResult(QStringLiteral("Create document, page layout: %1, pages count: %2")
                           .arg(debugText(dialog.pageLayout()))
                           .arg(dialog.pageCount()));
        else
            showResult(QStringLiteral("Create document cancelled"));
    });
    addButton(row, QStringLiteral("Create page"), [w = window] {
        // The same dialog class in its other mode; only the page layout is read here, as a single
        // page has no count.
        CreateDocumentDialog dialog(CreateDocumentDialog::NewPage, w);
        if (dialog.exec() == 1)
            showResult(QStringLiteral("Create page %1").arg(debugText(dialog.pageLayout())));
        else
            showResult(QStringLiteral("Create page cancelled"));
    });
    addButton(row, QStringLiteral("Create stamp"), [w = window] {
        CreateStampDialog dialog(CreateStampDialog::Create, w);
        // Three outcomes: 1 is a finished stamp, 2 asks for an image file instead, and anything
        // else is a cancellation. A result of 2 also ends as cancelled if no path is chosen or
        // there is no Ui, because both fall through to the last line.
        const int result = dialog.exec();
        if (result == 1) {
            showResult(QStringLiteral("Create stamp %1").arg(debugText(dialog.stamp())));
            return;
        }
        if (result == 2 && facade()) {
            // Title and filter go through the translation contexts named here, unlike the fixed
            // test texts of the other file dialogs.
            const QString path = facade()->getOpenImagesFileName(
                QCoreApplication::translate("MainWindow_StampsTool", "Select image for stamp"),
                QCoreApplication::translate("FileDialogs", "Image Files (*.png *.jpg *.jpeg)"));
            if (!path.isEmpty()) {
                showResult(QStringLiteral("Create stamp from image: %1").arg(path));
                return;
            }
        }
        showResult(QStringLiteral("Create stamp cancelled"));
    });
    addButton(row, QStringLiteral("Edit stamp"), [w = window] {
        CreateStampDialog dialog(CreateStampDialog::Edit, w);
        // Filled in before exec(), so the dialog opens with the stamp saved last, or with the
        // "Accepted" one at first.
        dialog.setStamp(keptStamp());
        if (dialog.exec() == 1) {
            // Assigns through the reference, which makes this the starting point of the next edit.
            // A cancelled dialog skips the line and leaves the kept stamp unchanged.
            keptStamp() = dialog.stamp();
            showResult(QStringLiteral("Stamp saved"));
        } else {
            showResult(QStringLiteral("Edit stamp cancelled"));
        }
    });
}

// The order of the calls is the order of the rows on the tab. The page comes back already wrapped
// in its scroll area, which is why the constructor adds it without calling scrollable() again.
QWidget* ServiceModeWindow::Private::createDialogsTab()
{
    auto* tab = new QWidget(window);
    auto* form = new QFormLayout(tab);
    addProgressRow(form);
    addBoxRows(form);
    addPasswordRow(form);
    addNotificationRow(form);
    addFrameworkDialogRows(form);
    addProgramDialogRow(form);
    // Many rows: they scroll rather than make the window taller.
    return scrollable(tab);
}
