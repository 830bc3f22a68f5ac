// UI services: answers reaching a waiting worker thread, button numbering and the default button,
// icons, text-input rules, the busy state around a box, file dialogs and the remembered folder,
// filters, links, show-in-folder with its fallbacks, and the main window made once.

#include "logcapture.h"
#include "wynuitest.h"

#include <wyndesktopapp/style/wynstyle.h>
#include <wyndesktopapp/widgets/wynbutton.h>
#include <wyndesktopapp/widgets/wynlineedit.h>
#include <wyndesktopapp/wynsettings.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrl>
#include <QtConcurrent>
#include <QtTest>

#include <memory>

namespace {

// Buttons are numbered from 1. A number without a button gives null, which the tests use to find
// out which ones exist.
WynButton* buttonOf(WynMessageBox* box, int index)
{
    return qobject_cast<WynButton*>(box->button(index));
}

// Null for a box without a text field; handlers that serve both kinds of box tell them apart by
// this.
WynLineEdit* fieldOf(WynMessageBox* box)
{
    return box->findChild<WynLineEdit*>();
}

// The check box is the only checkable button of a box.
WynButton* checkBoxOf(WynMessageBox* box)
{
    for (WynButton* button : box->findChildren<WynButton*>())
        if (button->isCheckable())
            return button;
    return nullptr;
}

// Waits, processing GUI events, for work that a worker thread runs and that needs the GUI thread.
template <class T>
T waitFor(QFuture<T> future)
{
    // The worker's calls block until this thread has served them, so asking for the result
    // straight away would leave both waiting for each other. Each pass handles pending events for
    // up to 50 ms and then looks at the future again.
    QElapsedTimer timer;
    timer.start();
    while (!future.isFinished() && timer.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return future.result();
}

} // namespace

// Every test runs with a new TestUi and new settings, set up in init(). The desktop is replaced by
// static handlers on WynUi: one for opening URLs, one for showing items in a file manager and one
// for file dialogs. BoxAnswers takes the user's place at the boxes, and its function returns the
// number of the button to press. As the handlers are static, cleanup() has to take them away
// again, or they would reach into the next test with dead references.
class TestWynUi : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void workerThreadWaitsForAnswers();
    void invokableByName();
    void buttons_data();
    void buttons();
    void icons_data();
    void icons();
    void rememberIsWrittenBack_data();
    void rememberIsWrittenBack();
    void textInput_data();
    void textInput();
    void textInputWritesTextWhateverTheButton();
    void lockedUiIsLiftedDuringBox();
    void lockIsNotCounted();
    void fileDialogs_data();
    void fileDialogs();
    void saveDialogStartsWithCandidate();
    void saveDialogRefusesBeforeAskingToReplace();
    void normalizeFileFilter_data();
    void normalizeFileFilter();
    void makeLink();
    void openLinkInSuitableApp_data();
    void openLinkInSuitableApp();
    void openLinkFailureShowsLinkAsPlainText();
    void openLinkInExplorerRefuses_data();
    void openLinkInExplorerRefuses();
    void openLinkInExplorerFolderOpensItself();
    void showInFolder_data();
    void showInFolder();
    void showInFolderWithoutSessionBus();
    void askRegisterAsDefaultApp_data();
    void askRegisterAsDefaultApp();
    void notDefaultAppNoticeOffersHelp_data();
    void notDefaultAppNoticeOffersHelp();
    void boxSitsOnTheParentsWindow();
    void linkInMessageOpens();
    void translateUiReachesFrameworkWindows();
    void mainWindowMadeOnce();
    void defaultRendererComesFromTheUi_data();
    void defaultRendererComesFromTheUi();

private:
    // One folder for the whole run, so files and ui.ini outlive a single test.
    QTemporaryDir m_dir;
    std::unique_ptr<WynSettings> m_settings;
    std::unique_ptr<TestUi> m_ui;
    // What the open handler was given since init(), in order; m_openResult is what it answers.
    // Setting that to false plays a desktop that cannot open anything.
    QList<QUrl> m_opened;
    bool m_openResult = true;
};

void TestWynUi::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Boxes without a title of their own show this name; buttons() checks for it.
    QCoreApplication::setApplicationName(QStringLiteral("UiTest"));
}

void TestWynUi::init()
{
    m_settings.reset(new WynSettings(m_dir.filePath(QStringLiteral("ui.ini")), QSettings::IniFormat));
    // The settings file stays between tests, so the remembered folder is set back here. Otherwise
    // the dialogs would start where the previous test ended.
    m_settings->set_lastOpenFilePath(m_dir.path());
    // The provider holds a plain pointer, valid until cleanup(), which clears the provider before
    // it deletes the settings.
    WynSettings* settings = m_settings.get();
    WynUi::setSettingsProvider([settings] { return settings; });
    m_opened.clear();
    m_openResult = true;
    WynUi::setOpenUrlHandler([this](const QUrl& url) {
        m_opened << url;
        return m_openResult;
    });
    m_ui.reset(new TestUi);
    // Constructing the object is enough to make it the instance that static callers get.
    QCOMPARE(WynUi::instance(), m_ui.get());
}

void TestWynUi::cleanup()
{
    // The order matters: the UI goes while its settings and handlers still exist, then the
    // handlers, and the settings last, once no provider points at them.
    m_ui.reset();
    WynUi::setSettingsProvider(nullptr);
    WynUi::setOpenUrlHandler(nullptr);
    WynUi::setShowItemsHandler(nullptr);
    WynUi::setFileDialogHook(nullptr);
    m_settings.reset();
    // Override cursors form a stack and each restore takes off one. A test that fails between
    // lockUi() and unlockUi() would otherwise pass its wait cursor on.
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
}

void TestWynUi::workerThreadWaitsForAnswers()
{
    QThread* gui = QThread::currentThread();
    // One function answers both boxes: with a text field it types and presses button 1, without
    // one it ticks the check box and presses button 2.
    BoxAnswers answers([](WynMessageBox* box) {
        if (WynLineEdit* field = fieldOf(box)) {
            field->setText(QStringLiteral("typed"));
            return 1;
        }
        if (WynButton* check = checkBoxOf(box))
            check->setChecked(true);
        return 2;
    });
    QList<QThread*> dialogThreads;
    WynUi::setFileDialogHook([&](const WynUi::FileDialogRequest&) {
        dialogThreads << QThread::currentThread();
        return QStringList{QDir(m_dir.path()).filePath(QStringLiteral("sub/out.pdf"))};
    });

    // The -1 values match no button and no closed box, so a call that never delivered its answer
    // stands out.
    struct Answers {
        int box = -1;
        bool remember = false;
        int input = -1;
        QString text;
        QString saved;
        QThread* thread = nullptr;
    };
    WynUi* ui = m_ui.get();
    // The three calls run one after the other in the worker. "remember" and "text" live on its
    // stack and are written from the GUI thread, which works because each call waits until it is
    // answered.
    const Answers got = waitFor(QtConcurrent::run([ui] {
        Answers a;
        a.thread = QThread::currentThread();
        a.box = ui->messageBox(QStringLiteral("Question?"), QString(), WynUi::Question, QStringLiteral("NO"),
                               QStringLiteral("YES"), QString(), &a.remember, QStringLiteral("Remember"));
        a.text = QStringLiteral("first");
        a.input = ui->textInputBox(QStringLiteral("Name?"), QString(), a.text);
        a.saved = ui->getSaveFileName(QStringLiteral("Save"), QStringLiteral("PDF (*.pdf)"),
                                      QStringLiteral("out.pdf"));
        return a;
    }));

    QVERIFY(got.thread != gui);
    QCOMPARE(got.box, 2);
    QVERIFY(got.remember);
    QCOMPARE(got.input, 1);
    QCOMPARE(got.text, QStringLiteral("typed"));
    QCOMPARE(got.saved, QDir(m_dir.path()).filePath(QStringLiteral("sub/out.pdf")));
    // The message box and the text box; the file dialog goes to the hook and is counted in
    // dialogThreads.
    QCOMPARE(answers.boxes.size(), 2);
    for (const ShownBox& box : answers.boxes)
        QCOMPARE(box.thread, gui);
    QCOMPARE(dialogThreads, QList<QThread*>{gui});
    // The test never creates "sub", so the remembered folder is taken from the chosen path and not
    // from what exists on disk.
    QCOMPARE(m_settings->get_lastOpenFilePath(), QDir(m_dir.path()).filePath(QStringLiteral("sub")));
}

// Calls the boxes by name through the meta-object system, so names, parameter types and defaults
// are part of what must stay stable. Renaming a parameter type would compile here and fail at run
// time.
void TestWynUi::invokableByName()
{
    BoxAnswers answers([](WynMessageBox* box) {
        if (WynLineEdit* field = fieldOf(box))
            field->setText(field->text() + QStringLiteral("!"));
        return 3;
    });
    WynUi* ui = m_ui.get();
    // A blocking queued call needs a thread other than the one the UI lives in; made from the GUI
    // thread it would deadlock.
    const QPair<int, QString> got = waitFor(QtConcurrent::run([ui] {
        int box = -1;
        QMetaObject::invokeMethod(ui, "messageBox", Qt::BlockingQueuedConnection, Q_RETURN_ARG(int, box),
                                  Q_ARG(QString, QStringLiteral("m")), Q_ARG(QString, QStringLiteral("T")),
                                  Q_ARG(WynUi::IconType, WynUi::Alert));
        QString text = QStringLiteral("x");
        int input = -1;
        // The text travels as QString&, so the change made in the box must come back through the
        // queued call. The arguments left out fall back on their defaults.
        QMetaObject::invokeMethod(ui, "textInputBox", Qt::BlockingQueuedConnection, Q_RETURN_ARG(int, input),
                                  Q_ARG(QString, QStringLiteral("m")), Q_ARG(QString, QString()),
                                  Q_ARG(QString&, text));
        return qMakePair(box + input, text);
    }));
    // Both boxes answer 3, so the sum is 6. A call that did not go through would leave its -1 and
    // give 2, or -2 for both.
    QCOMPARE(got.first, 6);
    QCOMPARE(got.second, QStringLiteral("x!"));
    QCOMPARE(answers.boxes.value(0).title, QStringLiteral("T"));
    QCOMPARE(answers.boxes.value(0).icon, QStringLiteral(":/wynui/subcontrols/Message_Alert.png"));
}

void TestWynUi::buttons_data()
{
    // The three texts passed in, the numbers of the buttons that must exist, their labels, and the
    // number of the default button.
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QList<int>>("numbers");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<int>("defaultNumber");

    // Without any text there is still a way out of the box: an OK button with number 1.
    QTest::newRow("none gives OK") << QStringList{"", "", ""} << QList<int>{1} << QStringList{"OK"} << 1;
    QTest::newRow("only second") << QStringList{"", "YES", ""} << QList<int>{2} << QStringList{"YES"} << 2;
    QTest::newRow("first and second") << QStringList{"NO", "YES", ""} << QList<int>{1, 2}
                                      << QStringList{"NO", "YES"} << 2;
    QTest::newRow("three") << QStringList{"CANCEL", "NO", "YES"} << QList<int>{1, 2, 3}
                           << QStringList{"CANCEL", "NO", "YES"} << 3;
    // A gap is not closed up: the third text keeps number 3 although only two buttons show. The
    // default is the last button present, here 3.
    QTest::newRow("first and third") << QStringList{"A", "", "C"} << QList<int>{1, 3} << QStringList{"A", "C"}
                                     << 3;
}

void TestWynUi::buttons()
{
    QFETCH(QStringList, texts);
    QFETCH(QList<int>, numbers);
    QFETCH(QStringList, shown);
    QFETCH(int, defaultNumber);

    QList<int> found;
    QStringList foundTexts;
    int foundDefault = -1;
    QMap<int, WynPainting::StateColors> looks;
    // Numbers, labels and colours are collected while the box is open. Returning the default
    // number then lets the result of messageBox() be checked against it as well.
    BoxAnswers answers([&](WynMessageBox* box) {
        for (int i = 1; i <= 3; ++i) {
            if (WynButton* button = buttonOf(box, i)) {
                found << i;
                foundTexts << button->text();
                looks[i] = button->backgroundColors();
            }
        }
        foundDefault = box->defaultButtonIndex();
        return foundDefault;
    });
    const int result = m_ui->messageBox(QStringLiteral("m"), QString(), WynUi::Info, texts[0], texts[1], texts[2]);
    QCOMPARE(found, numbers);
    QCOMPARE(foundTexts, shown);
    QCOMPARE(foundDefault, defaultNumber);
    QCOMPARE(result, defaultNumber);
    // The default button has the style's button type 3, the others type 1.
    for (int number : numbers)
        QVERIFY(looks.value(number) == m_ui->style()->stateColors(number == defaultNumber ? 3 : 1));
    // The title passed in was empty, so the application name stands in.
    QCOMPARE(answers.boxes.value(0).title, QStringLiteral("UiTest"));
}

void TestWynUi::icons_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("inMessageBox");
    QTest::addColumn<QString>("inTextInputBox");

    const QString info = QStringLiteral(":/wynui/subcontrols/Message_Info.png");
    QTest::newRow("NoIcon") << int(WynUi::NoIcon) << QString() << QString();
    QTest::newRow("Info") << int(WynUi::Info) << info << info;
    QTest::newRow("Alert") << int(WynUi::Alert) << QStringLiteral(":/wynui/subcontrols/Message_Alert.png")
                           << QStringLiteral(":/wynui/subcontrols/Message_Alert.png");
    QTest::newRow("Question") << int(WynUi::Question) << QStringLiteral(":/wynui/subcontrols/Message_Question.png")
                              << QStringLiteral(":/wynui/subcontrols/Message_Question.png");
    // The one type that differs between the two boxes: a message box falls back to the information
    // icon, a text box shows none.
    QTest::newRow("TextInputIcon") << int(WynUi::TextInputIcon) << info << QString();
}

void TestWynUi::icons()
{
    QFETCH(int, type);
    QFETCH(QString, inMessageBox);
    QFETCH(QString, inTextInputBox);

    BoxAnswers answers;
    m_ui->messageBox(QStringLiteral("m"), QString(), WynUi::IconType(type));
    QString text;
    m_ui->textInputBox(QStringLiteral("m"), QString(), text, WynUi::AnyTextInput, WynUi::IconType(type));
    // Boxes are recorded in the order shown: index 0 is the message box, index 1 the text box.
    QCOMPARE(answers.boxes.size(), 2);
    QCOMPARE(answers.boxes[0].icon, inMessageBox);
    QCOMPARE(answers.boxes[1].icon, inTextInputBox);
}

void TestWynUi::rememberIsWrittenBack_data()
{
    // The value passed in, the state the handler leaves the check box in, and the button number it
    // answers with.
    QTest::addColumn<bool>("before");
    QTest::addColumn<bool>("tick");
    QTest::addColumn<int>("answer");

    // Closing the box, answer 0, still writes the tick back; the caller's value does not depend on
    // a button being pressed.
    QTest::newRow("ticked, closed") << false << true << 0;
    QTest::newRow("unticked, pressed") << true << false << 1;
    QTest::newRow("left as it was") << true << true << 1;
}

void TestWynUi::rememberIsWrittenBack()
{
    QFETCH(bool, before);
    QFETCH(bool, tick);
    QFETCH(int, answer);

    // Starts as the opposite of the expected state, so the comparison fails if the handler never
    // ran.
    bool shownState = !before;
    BoxAnswers answers([&](WynMessageBox* box) {
        WynButton* check = checkBoxOf(box);
        if (!check)
            return -1;
        shownState = check->isChecked();
        check->setChecked(tick);
        return answer;
    });
    bool remember = before;
    // The label of the check box is empty, yet the box has one, because a pointer for its state
    // was passed. With no button texts the box has the single button 1.
    QCOMPARE(m_ui->messageBox(QStringLiteral("m"), QString(), WynUi::Info, QString(), QString(), QString(),
                              &remember, QString()),
             answer);
    QCOMPARE(shownState, before);
    QCOMPARE(remember, tick);
}

void TestWynUi::textInput_data()
{
    // The two last columns tell whether the default button can be pressed: right after opening,
    // and once the field has been cleared.
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("initial");
    QTest::addColumn<bool>("password");
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<bool>("enabledAtStart");
    QTest::addColumn<bool>("enabledWhenEmptied");

    QTest::newRow("any, empty") << int(WynUi::AnyTextInput) << QString() << false << false << true << true;
    QTest::newRow("not empty, empty") << int(WynUi::NotEmptyTextInput) << QString() << false << false << false
                                      << false;
    QTest::newRow("not empty, filled") << int(WynUi::NotEmptyTextInput) << QStringLiteral("x") << false << false
                                       << true << false;
    QTest::newRow("password") << int(WynUi::PasswordTextInput) << QString() << true << false << true << true;
    QTest::newRow("not empty password") << int(WynUi::NotEmptyPasswordTextInput) << QString() << true << false
                                        << false << false;
    // A read-only field follows the same rule as the not-empty types: with "x" the button is
    // enabled, without text it is not.
    QTest::newRow("read only") << int(WynUi::ReadOnlyTextInput) << QStringLiteral("x") << false << true << true
                               << false;
}

void TestWynUi::textInput()
{
    QFETCH(int, type);
    QFETCH(QString, initial);
    QFETCH(bool, password);
    QFETCH(bool, readOnly);
    QFETCH(bool, enabledAtStart);
    QFETCH(bool, enabledWhenEmptied);

    struct Seen {
        QString text;
        bool password = false;
        bool readOnly = false;
        int maxLength = 0;
        bool enabledAtStart = false;
        bool enabledWhenTyped = false;
        bool enabledWhenEmptied = false;
    };
    // Stays null until the handler has found both the field and the default button, so the check
    // after the call tells a box that was never examined from one with wrong values.
    std::unique_ptr<Seen> seen;
    BoxAnswers answers([&](WynMessageBox* box) {
        WynLineEdit* field = fieldOf(box);
        QWidget* ok = box->defaultButton();
        if (!field || !ok)
            return -1;
        seen.reset(new Seen);
        seen->text = field->text();
        seen->password = field->echoMode() == QLineEdit::Password;
        seen->readOnly = field->isReadOnly();
        seen->maxLength = field->maxLength();
        seen->enabledAtStart = ok->isEnabled();
        // The order gives each state its own reading: text present, text gone, then a final text
        // for the caller to receive. setText() also works on a read-only field, as that bars just
        // the user's typing.
        field->setText(QStringLiteral("typed"));
        seen->enabledWhenTyped = ok->isEnabled();
        field->setText(QString());
        seen->enabledWhenEmptied = ok->isEnabled();
        field->setText(QStringLiteral("last"));
        return 1;
    });
    QString text = initial;
    QCOMPARE(m_ui->textInputBox(QStringLiteral("m"), QString(), text, WynUi::TextInputType(type)), 1);
    QVERIFY(seen);
    QCOMPARE(seen->text, initial);
    QCOMPARE(seen->password, password);
    QCOMPARE(seen->readOnly, readOnly);
    // The default limit of QLineEdit, so the box does not shorten input by itself.
    QCOMPARE(seen->maxLength, 32767);
    QCOMPARE(seen->enabledAtStart, enabledAtStart);
    QVERIFY(seen->enabledWhenTyped);
    QCOMPARE(seen->enabledWhenEmptied, enabledWhenEmptied);
    // The string passed in now holds the last content of the field, not the initial one.
    QCOMPARE(text, QStringLiteral("last"));
}

void TestWynUi::textInputWritesTextWhateverTheButton()
{
    BoxAnswers answers([](WynMessageBox* box) {
        WynLineEdit* field = fieldOf(box);
        if (!field)
            return -1;
        // The validator keeps the digits only.
        QTest::keyClicks(field, QStringLiteral("12ab3"));
        // Button 1 is CANCEL here, and the text is handed back all the same. A caller has to look
        // at the returned number before using the text.
        return 1;
    });
    QString text;
    // The last argument is the pattern for the validator. The text is typed key by key above
    // because setText() does not go through a validator: of "12ab3" the keys a and b are turned
    // down, which leaves "123".
    QCOMPARE(m_ui->textInputBox(QStringLiteral("m"), QString(), text, WynUi::AnyTextInput, WynUi::TextInputIcon,
                                QStringLiteral("CANCEL"), QStringLiteral("OK"), QString(), QStringLiteral("[0-9]*")),
             1);
    QCOMPARE(text, QStringLiteral("123"));
}

void TestWynUi::lockedUiIsLiftedDuringBox()
{
    m_ui->lockUi();
    QVERIFY(QApplication::overrideCursor());
    // Starts as true, so a handler that never ran would fail the check after the call.
    bool lockedInside = true;
    const QCursor* cursorInside = nullptr;
    BoxAnswers answers([&](WynMessageBox*) {
        lockedInside = m_ui->isUiLocked();
        cursorInside = QApplication::overrideCursor();
        return 1;
    });
    m_ui->messageBox(QStringLiteral("m"));
    QVERIFY(!lockedInside);
    QVERIFY(!cursorInside);
    // The lock comes back once the box has closed, together with its wait cursor.
    QVERIFY(m_ui->isUiLocked());
    QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    // One unlock must be enough: locking again after the box must not leave a second cursor on the
    // stack.
    m_ui->unlockUi();
    QVERIFY(!QApplication::overrideCursor());
}

void TestWynUi::lockIsNotCounted()
{
    LogCapture log;
    // The lock messages are debug output, so the category is switched on for the three calls.
    QLoggingCategory::setFilterRules(QStringLiteral("wyn.application.debug=true"));
    m_ui->lockUi();
    m_ui->lockUi();
    m_ui->unlockUi();
    // Set back before the checks, since a failing check returns from the function at once and
    // would leave the rule in force.
    QLoggingCategory::setFilterRules(QString());
    QVERIFY(!m_ui->isUiLocked());
    QVERIFY(!QApplication::overrideCursor());
    // Two messages for three calls: the second lockUi() finds the UI locked and does nothing, and
    // a single unlockUi() ends it.
    QCOMPARE(log.texts(QStringLiteral("wyn.application")), (QStringList{"UI is locked", "UI is unlocked"}));
}

void TestWynUi::fileDialogs_data()
{
    // The dialog to ask for, the folder passed in, what the user picks, the path the dialog must
    // start with, and the folder remembered afterwards.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("initialFolder");
    QTest::addColumn<QStringList>("chosen");
    QTest::addColumn<QString>("expectedStart");
    QTest::addColumn<QString>("stored");

    // Stands for the temporary folder; the test puts the real path in its place.
    const QString start = QStringLiteral("@start");
    // For a folder the parent is remembered: picking /data/a/chosen stores /data/a. The same rule
    // applied to a file gives the folder it lies in.
    QTest::newRow("directory stores its parent") << int(WynUi::FileDialogRequest::ExistingDirectory) << QString()
                                                 << QStringList{"/data/a/chosen"} << start << "/data/a";
    // A folder passed in wins over the remembered one as the start, but the choice is still
    // stored.
    QTest::newRow("directory from a given folder")
        << int(WynUi::FileDialogRequest::ExistingDirectory) << QStringLiteral("/given") << QStringList{"/x/y"}
        << "/given" << "/x";
    QTest::newRow("open file") << int(WynUi::FileDialogRequest::OpenFile) << QString()
                               << QStringList{"/data/b/file.pdf"} << start << "/data/b";
    // With files from several folders the first decides: /data/c is stored and /data/d is not.
    QTest::newRow("open files: the first one's folder")
        << int(WynUi::FileDialogRequest::OpenFiles) << QString()
        << QStringList{"/data/c/one.pdf", "/data/d/two.pdf"} << start << "/data/c";
    QTest::newRow("save file") << int(WynUi::FileDialogRequest::SaveFile) << QString()
                               << QStringList{"/data/e/new.pdf"} << start << "/data/e";
    // An empty answer from the hook is a cancelled dialog, and the remembered folder must stay as
    // it was.
    QTest::newRow("cancel keeps the folder") << int(WynUi::FileDialogRequest::OpenFile) << QString() << QStringList()
                                             << start << start;
    QTest::newRow("cancelled directory") << int(WynUi::FileDialogRequest::ExistingDirectory) << QString()
                                         << QStringList() << start << start;
}

void TestWynUi::fileDialogs()
{
    QFETCH(int, kind);
    QFETCH(QString, initialFolder);
    QFETCH(QStringList, chosen);
    QFETCH(QString, expectedStart);
    QFETCH(QString, stored);
    if (expectedStart == QLatin1String("@start"))
        expectedStart = m_dir.path();
    if (stored == QLatin1String("@start"))
        stored = m_dir.path();

    QList<WynUi::FileDialogRequest> requests;
    WynUi::setFileDialogHook([&](const WynUi::FileDialogRequest& request) {
        requests << request;
        return chosen;
    });
    // Written with full-width brackets, so the check below also shows that the filter is
    // normalized before it reaches the dialog.
    const QString filter = QStringLiteral("PDF \uFF08*.pdf\uFF09");
    QStringList result;
    switch (WynUi::FileDialogRequest::Kind(kind)) {
    case WynUi::FileDialogRequest::ExistingDirectory:
        result << m_ui->getExistingDirectory(QStringLiteral("t"), initialFolder);
        break;
    case WynUi::FileDialogRequest::OpenFile:
        result << m_ui->getOpenFileName(QStringLiteral("t"), filter);
        break;
    case WynUi::FileDialogRequest::OpenFiles:
        result = m_ui->getOpenFileNames(QStringLiteral("t"), filter);
        break;
    case WynUi::FileDialogRequest::SaveFile:
        result << m_ui->getSaveFileName(QStringLiteral("t"), filter);
        break;
    }
    // The calls for a single path return an empty string on cancel, which was appended as an
    // element. Taken out, the result equals the empty list of choices.
    result.removeAll(QString());
    QCOMPARE(result, chosen);
    QCOMPARE(requests.size(), 1);
    QCOMPARE(int(requests[0].kind), kind);
    QCOMPARE(requests[0].title, QStringLiteral("t"));
    QCOMPARE(requests[0].startPath, expectedStart);
    // The folder dialog has no filter, and its options are compared exactly, so an added or lost
    // option fails here.
    if (kind == WynUi::FileDialogRequest::ExistingDirectory) {
        QCOMPARE(requests[0].options, QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
        QVERIFY(requests[0].filter.isEmpty());
    } else {
        QCOMPARE(requests[0].filter, QStringLiteral("PDF (*.pdf)"));
    }
    QCOMPARE(m_settings->get_lastOpenFilePath(), stored);
}

void TestWynUi::saveDialogStartsWithCandidate()
{
    QStringList starts;
    WynUi::setFileDialogHook([&](const WynUi::FileDialogRequest& request) {
        starts << request.startPath;
        // Answers as cancelled, so the first call does not move the remembered folder the second
        // one starts with.
        return QStringList();
    });
    m_ui->getSaveFileName(QStringLiteral("t"), QString(), QStringLiteral("report.pdf"));
    m_ui->getSaveFileName(QStringLiteral("t"), QString());
    // A suggested name is appended to the remembered folder; without one the path is the folder
    // alone.
    QCOMPARE(starts, (QStringList{m_dir.path() + QDir::separator() + "report.pdf", m_dir.path()}));
}

void TestWynUi::saveDialogRefusesBeforeAskingToReplace()
{
    // Two existing files: one the caller turns down, one it takes.
    const QString taken = m_dir.filePath(QStringLiteral("taken.pdf"));
    const QString free = m_dir.filePath(QStringLiteral("free.pdf"));
    // Both files exist, so either would raise the question about replacing. That it comes for just
    // one of them shows that the caller's refusal is asked first.
    for (const QString& path : {taken, free}) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("%PDF-1.4\n");
    }
    // Records dialogs, refusals and questions in one list, because their order is what this test
    // is about.
    QStringList seen;
    int dialogs = 0;
    // The real dialog, answered as it comes up: first the taken name, then the free one.
    QTimer driver;
    // getSaveFileName() does not return until the dialog is done, so the answers have to come from
    // a timer that fires in the dialog's own event loop.
    driver.setInterval(20);
    connect(&driver, &QTimer::timeout, this, [&] {
        // The box over the dialog first: both are shown then.
        QWidget* modal = nullptr;
        // A message box always replaces what was found before, a file dialog is taken only if
        // nothing was found. The result is the box whenever both are visible, whatever the order
        // of the list.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && (qobject_cast<QMessageBox*>(w) || (!modal && qobject_cast<QFileDialog*>(w))))
                modal = w;
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            // An unexpected box is recorded with its full text, so the failed comparison shows
            // what it said.
            seen << QStringLiteral("question ") + (box->text().contains(QLatin1String("already exists")) ? "replace" : box->text());
            box->button(QMessageBox::Yes)->click();
        } else if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
            if (!dialog->isVisible())
                return;
            seen << QStringLiteral("dialog");
            // Asked more often than the answers go: given up.
            if (dialogs > 2) {
                // Closes the dialog so that a wrong sequence ends in a failed comparison and not
                // in an endless wait.
                dialog->reject();
                return;
            }
            // The name chosen anew (the earlier one unselected), and typed into the name field.
            const QString path = dialogs++ == 0 ? taken : free;
            dialog->selectFile(path);
            // The object name is the one Qt's own widget dialog gives its name field.
            auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            QVERIFY(name);
            name->setText(QFileInfo(path).fileName());
            // Called by name because accept() is protected in QFileDialog.
            QMetaObject::invokeMethod(dialog, "accept");
        }
    });
    driver.start();
    const QString chosen = m_ui->getSaveFileName(QStringLiteral("t"), QStringLiteral("PDF (*.pdf)"), QString(),
                                                 [&](const QString& path) {
                                                     seen << QStringLiteral("refused? ") + QFileInfo(path).fileName();
                                                     // Returning true refuses the path, and the dialog
                                                     // comes up again.
                                                     return QFileInfo(path).fileName() == QLatin1String("taken.pdf");
                                                 });
    driver.stop();
    QCOMPARE(QFileInfo(chosen).fileName(), QStringLiteral("free.pdf"));
    // The taken name is refused without a question and leads to the second dialog. The free one
    // passes the caller first, and then the question about replacing is answered with Yes.
    QCOMPARE(seen, (QStringList{QStringLiteral("dialog"), QStringLiteral("refused? taken.pdf"), QStringLiteral("dialog"),
                                QStringLiteral("refused? free.pdf"), QStringLiteral("question replace")}));
}

void TestWynUi::normalizeFileFilter_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("expected");

    QTest::newRow("ascii stays") << "PDF files (*.pdf)" << "PDF files (*.pdf)";
    // Just the brackets change; the space before them is the one in the input. The next row has
    // none after the first "PDF" and gets none.
    QTest::newRow("full-width pair") << "PDF \uFF08*.pdf\uFF09" << "PDF (*.pdf)";
    QTest::newRow("several filters") << "PDF\uFF08*.pdf\uFF09;;\u56FE\u50CF \uFF08*.png *.jpg\uFF09"
                                     << "PDF(*.pdf);;\u56FE\u50CF (*.png *.jpg)";
    // Each bracket is replaced by itself, without looking for its partner.
    QTest::newRow("lone left") << "a \uFF08b" << "a (b";
    // Full-width square brackets are not part of the replacement and stay.
    QTest::newRow("other full-width kept") << "\uFF3B*.pdf\uFF3D" << "\uFF3B*.pdf\uFF3D";
    QTest::newRow("empty") << "" << "";
}

void TestWynUi::normalizeFileFilter()
{
    QFETCH(QString, filter);
    QFETCH(QString, expected);
    QCOMPARE(WynUi::normalizeFileFilter(filter), expected);
}

void TestWynUi::makeLink()
{
    // The link colour is read from the style, so the test goes on working when the style's colour
    // changes.
    const QString color = m_ui->style()->color(23).name();
    QCOMPARE(WynUi::makeLink(QStringLiteral("https://example.org/a"), QStringLiteral("text"), true),
             QStringLiteral("<a href='https://example.org/a' style='color: %1; text-decoration: underline;'>text</a>")
                 .arg(color));
    QCOMPARE(WynUi::makeLink(QStringLiteral("u"), QStringLiteral("t"), false),
             QStringLiteral("<a href='u' style='color: %1; text-decoration: none;'>t</a>").arg(color));
    // Keeps the colour in a form the style attribute can take: # and six lower-case digits, with
    // no alpha part.
    QVERIFY(QRegularExpression(QStringLiteral("^#[0-9a-f]{6}$")).match(color).hasMatch());
}

void TestWynUi::openLinkInSuitableApp_data()
{
    // Links starting with @ stand for paths in the temporary folder; the test fills in link and
    // URL for them.
    QTest::addColumn<QString>("link");
    QTest::addColumn<QUrl>("url");

    QTest::newRow("web address") << "https://example.org/x?a=1" << QUrl(QStringLiteral("https://example.org/x?a=1"));
    QTest::newRow("existing relative file") << "@relative" << QUrl();
    QTest::newRow("existing folder") << "@folder" << QUrl();
    // A path that does not exist is not made a file URL: it is passed on as it was written,
    // without a scheme.
    QTest::newRow("missing file is a url") << "/no/such/file.pdf" << QUrl(QStringLiteral("/no/such/file.pdf"));
}

void TestWynUi::openLinkInSuitableApp()
{
    QFETCH(QString, link);
    QFETCH(QUrl, url);
    const QString folder = m_dir.filePath(QStringLiteral("with space"));
    QVERIFY(QDir().mkpath(folder));
    if (link == QLatin1String("@relative")) {
        const QString file = QDir(folder).filePath(QStringLiteral("a file.pdf"));
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Relative to the current folder, while the URL expected is built from the absolute path.
        // The spaces in both names also have to survive the way into the URL.
        link = QDir::current().relativeFilePath(file);
        url = QUrl::fromLocalFile(file);
        QVERIFY(QFileInfo(link).isRelative());
    } else if (link == QLatin1String("@folder")) {
        link = folder;
        url = QUrl::fromLocalFile(folder);
    }
    BoxAnswers answers;
    QVERIFY(m_ui->openLinkInSuitableApp(link));
    QCOMPARE(m_opened, QList<QUrl>{url});
    // An absolute path starts with a slash of its own, so three in total are right; four would
    // mean one was added twice.
    if (url.isLocalFile())
        QVERIFY(url.toString().startsWith(QLatin1String("file:///")) && !url.toString().startsWith("file:////"));
    QVERIFY(answers.boxes.isEmpty());
}

void TestWynUi::openLinkFailureShowsLinkAsPlainText()
{
    m_openResult = false;
    LogCapture log;
    BoxAnswers answers([](WynMessageBox*) { return 1; });
    // Holds both a tag and an entity, so it would look different if it were taken as markup at any
    // point.
    const QString link = QStringLiteral("x:<b>bold</b>&amp;");
    QVERIFY(!m_ui->openLinkInSuitableApp(link));
    QCOMPARE(log.texts(QStringLiteral("wyn.application")),
             QStringList{QStringLiteral("Open link in suitable app failed: ") + link});
    QCOMPARE(answers.boxes.size(), 1);
    // The plain text must show the link character for character, including "&amp;", while the rich
    // text below may not contain the tag unescaped.
    QCOMPARE(answers.boxes[0].text, QStringLiteral("An error has occurred when trying to open: \"%1\"").arg(link));
    QCOMPARE(answers.boxes[0].icon, QStringLiteral(":/wynui/subcontrols/Message_Alert.png"));
    QVERIFY(!answers.boxes[0].richText.contains(QLatin1String("<b>")));
}

void TestWynUi::openLinkInExplorerRefuses_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("warning");

    QTest::newRow("empty") << QString() << QStringLiteral("Request open link in explorer but the link is empty.");
    QTest::newRow("missing") << QStringLiteral("/no/such/file.pdf")
                             << QStringLiteral("Request open link in explorer but the link is not exists. \"/no/such/file.pdf\"");
}

void TestWynUi::openLinkInExplorerRefuses()
{
    QFETCH(QString, path);
    QFETCH(QString, warning);
    bool asked = false;
    // The assignment does two things: it notes the call and returns true, as if the request had
    // been sent.
    WynUi::setShowItemsHandler([&](const QString&, std::function<void(bool)>) { return asked = true; });
    LogCapture log;
    BoxAnswers answers;
    QVERIFY(!m_ui->openLinkInExplorer(path));
    QCOMPARE(log.texts(QStringLiteral("wyn.application")), QStringList{warning});
    // A refusal is logged but shows no box, and neither the opener nor the file manager is asked.
    QVERIFY(answers.boxes.isEmpty());
    QVERIFY(m_opened.isEmpty());
    QVERIFY(!asked);
}

void TestWynUi::openLinkInExplorerFolderOpensItself()
{
    bool asked = false;
    WynUi::setShowItemsHandler([&](const QString&, std::function<void(bool)>) { return asked = true; });
    QVERIFY(m_ui->openLinkInExplorer(m_dir.path()));
    // A folder is opened directly, not shown as an item in its parent.
    QCOMPARE(m_opened, QList<QUrl>{QUrl::fromLocalFile(m_dir.path())});
    QVERIFY(!asked);
}

void TestWynUi::showInFolder_data()
{
    // "sent" is what the handler returns at once, "answer" what the file manager reports later,
    // and "result" what openLinkInExplorer() returns. The last two columns tell whether the folder
    // was opened instead and whether an error was shown.
    QTest::addColumn<bool>("sent");
    QTest::addColumn<int>("answer"); // -1: none, 0: error, 1: shown
    QTest::addColumn<bool>("fallbackWorks");
    QTest::addColumn<bool>("result");
    QTest::addColumn<bool>("fallbackUsed");
    QTest::addColumn<bool>("failed");

    QTest::newRow("file manager shows it") << true << 1 << true << true << false << false;
    QTest::newRow("no file manager: folder opens") << true << 0 << true << true << true << false;
    // The result is true although the end is a failure: the call returns once the request is out,
    // before the answer is known. Such a failure reaches the caller through the signal and the
    // box.
    QTest::newRow("no file manager, no opener") << true << 0 << false << true << true << true;
    QTest::newRow("no bus: folder opens") << false << -1 << true << true << true << false;
    // With nothing sent there is no answer to wait for, so the fallback runs within the call and
    // its failure is the result.
    QTest::newRow("no bus, no opener") << false << -1 << false << false << true << true;
}

void TestWynUi::showInFolder()
{
    QFETCH(bool, sent);
    QFETCH(int, answer);
    QFETCH(bool, fallbackWorks);
    QFETCH(bool, result);
    QFETCH(bool, fallbackUsed);
    QFETCH(bool, failed);

    const QString file = m_dir.filePath(QStringLiteral("shown file.pdf"));
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    m_openResult = fallbackWorks;

    QStringList uris;
    // Keeps the callback so that the test can answer after openLinkInExplorer() has returned, as a
    // real file manager would.
    std::function<void(bool)> pending;
    WynUi::setShowItemsHandler([&](const QString& uri, std::function<void(bool)> done) {
        uris << uri;
        pending = std::move(done);
        return sent;
    });
    QSignalSpy failures(m_ui.get(), &WynUi::shellExecuteFailed);
    BoxAnswers answers([](WynMessageBox*) { return 1; });

    QCOMPARE(m_ui->openLinkInExplorer(file), result);
    // The file manager gets a URI, with the space of "shown file.pdf" as %20, and not a plain
    // path.
    QCOMPARE(uris, QStringList{QStringLiteral("file://") + QDir(m_dir.path()).absolutePath().replace(" ", "%20")
                               + QStringLiteral("/shown%20file.pdf")});
    if (sent) {
        // The fallback must wait for the answer; opening the folder right away would give two
        // windows when the file manager does show the file.
        QVERIFY(m_opened.isEmpty());
        if (answer >= 0 && pending)
            pending(answer == 1);
    }
    QCOMPARE(!m_opened.isEmpty(), fallbackUsed);
    // The fallback opens the folder the file lies in, never the file itself.
    if (fallbackUsed)
        QCOMPARE(m_opened, QList<QUrl>{QUrl::fromLocalFile(QDir(m_dir.path()).absolutePath())});
    QCOMPARE(failures.size(), failed ? 1 : 0);
    if (failed) {
        // The signal and the box name the file that was asked for, although it was the folder that
        // could not be opened.
        QCOMPARE(failures[0][0].toString(), file);
        QCOMPARE(failures[0][1].toInt(), 31);
        QCOMPARE(answers.boxes.size(), 1);
        QCOMPARE(answers.boxes[0].text,
                 QStringLiteral("An error has occurred when trying to open: \"%1\"").arg(file));
    } else {
        QVERIFY(answers.boxes.isEmpty());
    }
}

void TestWynUi::showInFolderWithoutSessionBus()
{
    // main() points the session bus at a socket that does not exist: the real D-Bus path must give up
    // at once and open the folder before it returns.
    const QString file = m_dir.filePath(QStringLiteral("nobus.pdf"));
    // The file has to exist, or the request would be refused before it got as far as the bus.
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    QVERIFY(m_ui->openLinkInExplorer(file));
    // Checked without running an event loop in between, so the folder must have been opened during
    // the call.
    QCOMPARE(m_opened, QList<QUrl>{QUrl::fromLocalFile(QDir(m_dir.path()).absolutePath())});
}

void TestWynUi::askRegisterAsDefaultApp_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("tick");
    QTest::addColumn<bool>("result");

    // Button 2 is YES. NO and closing the box both count as no.
    QTest::newRow("yes") << 2 << true << true;
    QTest::newRow("no") << 1 << false << false;
    QTest::newRow("closed") << 0 << false << false;
}

void TestWynUi::askRegisterAsDefaultApp()
{
    QFETCH(int, answer);
    QFETCH(bool, tick);
    QFETCH(bool, result);

    QStringList buttons;
    QString checkText;
    BoxAnswers answers([&](WynMessageBox* box) {
        for (int i = 1; i <= 3; ++i)
            if (WynButton* b = buttonOf(box, i))
                buttons << b->text();
        if (WynButton* check = checkBoxOf(box)) {
            checkText = check->text();
            check->setChecked(tick);
        }
        return answer;
    });
    // Starts as the opposite of the tick, so the check after the call proves that the state was
    // written back.
    bool always = !tick;
    // The extension ".pdf" appears as "PDF" in the text. The angle brackets in the name have to
    // come through as characters and not vanish as a tag.
    QCOMPARE(m_ui->askRegisterAsDefaultApp(QStringLiteral(".pdf"), QStringLiteral("App <1>"), &always), result);
    QCOMPARE(always, tick);
    QCOMPARE(answers.boxes.size(), 1);
    QCOMPARE(answers.boxes[0].text,
             QStringLiteral("App <1> is not currently your default app to process \"PDF\" files. "
                            "Would you like to make it default?"));
    QCOMPARE(answers.boxes[0].icon, QStringLiteral(":/wynui/subcontrols/Message_Question.png"));
    QCOMPARE(buttons, (QStringList{"NO", "YES"}));
    QCOMPARE(checkText, QStringLiteral("Always perform this check when starting."));
}

void TestWynUi::notDefaultAppNoticeOffersHelp_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("opened");

    // Button 1 leads to the help page; button 2 and closing the box open nothing.
    QTest::newRow("learn more") << 1 << true;
    QTest::newRow("ok") << 2 << false;
    QTest::newRow("closed") << 0 << false;
}

void TestWynUi::notDefaultAppNoticeOffersHelp()
{
    QFETCH(int, answer);
    QFETCH(bool, opened);
    BoxAnswers answers([answer](WynMessageBox*) { return answer; });
    bool always = true;
    m_ui->showNotDefaultAppNotice(QStringLiteral(".pdf"), QStringLiteral("App"), QStringLiteral("https://help/x"),
                                  &always);
    QCOMPARE(answers.boxes.size(), 1);
    QCOMPARE(answers.boxes[0].text, QStringLiteral("App is not currently your default app to process \"PDF\" files."));
    QCOMPARE(answers.boxes[0].icon, QStringLiteral(":/wynui/subcontrols/Message_Info.png"));
    // The link goes through the same open handler as other links, so it is recorded in m_opened.
    QCOMPARE(m_opened, opened ? QList<QUrl>{QUrl(QStringLiteral("https://help/x"))} : QList<QUrl>());
}

void TestWynUi::boxSitsOnTheParentsWindow()
{
    QWidget window;
    auto* child = new QWidget(&window);
    QWidget* parentSeen = nullptr;
    BoxAnswers answers([&](WynMessageBox* box) {
        parentSeen = box->parentWidget();
        return 1;
    });
    m_ui->messageBox(QStringLiteral("m"), QString(), WynUi::Info, QString(), QString(), QString(), nullptr,
                     QString(), child);
    // The parent passed in was a child widget, but the box belongs to the window around it.
    QCOMPARE(parentSeen, &window);
    QString text;
    m_ui->textInputBox(QStringLiteral("m"), QString(), text, WynUi::AnyTextInput, WynUi::NoIcon, QString(),
                       QString(), QString(), QString(), child);
    QCOMPARE(parentSeen, &window);
}

void TestWynUi::linkInMessageOpens()
{
    BoxAnswers answers([](WynMessageBox* box) {
        // Sends the signal a click on the link would cause, while the box is still open.
        emit box->label()->linkActivated(QStringLiteral("https://example.org/help"));
        return 1;
    });
    m_ui->messageBox(QStringLiteral("see ") + WynUi::makeLink(QStringLiteral("https://example.org/help"),
                                                              QStringLiteral("help"), true));
    QCOMPARE(m_opened, QList<QUrl>{QUrl(QStringLiteral("https://example.org/help"))});
    // The recorded text is the readable one: the anchor around "help" is gone.
    QCOMPARE(answers.boxes.value(0).text, QStringLiteral("see help"));
}

namespace {
// Counts the calls and hands each on to WynWindow, so the normal translation still happens.
class CountingWindow : public WynWindow {
public:
    void translateUi() override
    {
        ++count;
        WynWindow::translateUi();
    }
    int count = 0;
};
} // namespace

void TestWynUi::translateUiReachesFrameworkWindows()
{
    CountingWindow window;
    // An ordinary top-level widget beside it, which translateUi() has to pass over without harm.
    // Neither window is shown.
    QWidget plain;
    m_ui->translateUi();
    QCOMPARE(window.count, 1);
}

void TestWynUi::mainWindowMadeOnce()
{
    QSignalSpy created(m_ui.get(), &WynUi::mainWindowCreated);
    // Makes the creation come back empty: no main window is kept and no signal is sent.
    m_ui->makeWindow = false;
    m_ui->createMainWindowIfNotExists();
    QVERIFY(!m_ui->mainWindow());
    QCOMPARE(created.size(), 0);

    m_ui->makeWindow = true;
    m_ui->createMainWindowIfNotExists();
    m_ui->createMainWindowIfNotExists();
    // One call that gave nothing and one that made the window. An empty attempt does not bar the
    // next one, while the third request finds the window and creates none.
    QCOMPARE(m_ui->createCalls, 2);
    QVERIFY(m_ui->mainWindow());
    QCOMPARE(created.size(), 1);
    QCOMPARE(created[0][0].value<WynWindow*>(), m_ui->mainWindow());

    // A box without a parent and without an active window sits on the main window.
    QWidget* parentSeen = nullptr;
    BoxAnswers answers([&](WynMessageBox* box) {
        parentSeen = box->parentWidget();
        return 1;
    });
    m_ui->messageBox(QStringLiteral("m"));
    // Depends on the platform the test runs on: with an active window the box may sit there, so
    // the parent is checked only if there is none.
    if (!QApplication::activeWindow())
        QCOMPARE(parentSeen, static_cast<QWidget*>(m_ui->mainWindow()));

    // Turns null when the window is deleted, which shows that the UI takes its main window with
    // it.
    QPointer<WynWindow> window = m_ui->mainWindow();
    m_ui.reset();
    QVERIFY(!window);
}

void TestWynUi::defaultRendererComesFromTheUi_data()
{
    // What the UI names as its default, and the renderer the window ends up with.
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("renderer");
    QTest::newRow("the DWM renderer") << int(WynWindow::DWM_API) << int(WynWindow::DWM_API);
    QTest::newRow("no renderer") << int(WynWindow::Not_Set) << int(WynWindow::Not_Set);
    // An answer of Default cannot send the window round in circles.
    QTest::newRow("default again") << int(WynWindow::Default) << int(WynWindow::DWM_API);
}

void TestWynUi::defaultRendererComesFromTheUi()
{
    QFETCH(int, answer);
    // Set before the window is constructed, as that is when it asks the UI.
    m_ui->defaultRenderer = WynWindow::ShadowRendererType(answer);
    WynWindow window;
    QTEST(int(window.shadowRenderer()), "renderer");
    // A renderer named by the caller is kept and the UI's default does not replace it. Not_Set is
    // such a choice too, different from Default.
    WynWindow explicitChoice(0, nullptr, WynWindow::Not_Set);
    QCOMPARE(explicitChoice.shadowRenderer(), WynWindow::Not_Set);
}

int main(int argc, char* argv[])
{
    // No session bus, whatever the machine has: the show-in-folder path must not wait for one.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/wynui-test-bus");
    // Created after the variable is set, because the session bus connection is made once and keeps
    // the address it found then.
    QApplication app(argc, argv);
    TestWynUi test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_wynui.moc"
