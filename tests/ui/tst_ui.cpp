// The program's UI services: the page-error notices, the file dialogs, the password prompts asked
// from worker threads, the deferred application commands and the update notice.
#include "shared/settingsprovider.h"
#include "ui/contextmenus/contextmenuprovider.h"
#include "ui/contextmenus/pagecontextmenu.h"
#include "ui/dialogs/aboutdialog.h"
#include "ui/dialogs/docpropertiesdialog.h"
#include "ui/dialogs/settingsdialog.h"
#include "ui/fullscreencontroller.h"
#include "ui/models/pagesizesmodel.h"
#include "ui/models/recentsmodel.h"
#include "ui/ui.h"

#include "appfixture.h"
#include "dialogscript.h"
#include "passwordscript.h"
#include "wynuitest.h"

#include <wyndesktopapp/widgets/wynbutton.h>
#include <wyndesktopapp/widgets/wynlineedit.h>

#include <QDir>
#include <QLabel>
#include <QPointer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include <memory>

namespace {

using PageSet = QSet<uint>;

// Each answer types its password into the box's field and presses its button.
struct TypedAnswer {
    QString password;
    int button;
};

} // namespace

// QTest keeps data columns as QVariant values, so the set behind the pages column of
// pageNumbers_data needs a meta-type. The macro has to stand at global scope, outside the unnamed
// namespace.
Q_DECLARE_METATYPE(PageSet)

class TestUiServices : public QObject {
    Q_OBJECT

    std::unique_ptr<Ui> m_ui;
    std::unique_ptr<SettingsProvider> m_settings;
    // Holds the settings file, the recent files and the folders the dialog tests work in. It is
    // declared last and so destroyed first, which is why cleanupTestCase releases the Ui and the
    // settings itself while the folder still exists.
    QTemporaryDir m_dir;

    // The application's dialogs wait for their parent window to show.
    void showMainWindow()
    {
        // The pointer is checked because the window may not exist yet. QTest runs the slots in the
        // order they are declared, so contextMenuBelongsToMainWindow has made sure of a window
        // before the tests that call this.
        if (QWidget* window = m_ui->mainWindow())
            window->show();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // An ini file in the temporary folder keeps the test away from the settings of the person
        // running it. The object is made before the Ui, and imageDialogs expects the Ui to read
        // and write it although it is not passed in here.
        m_settings.reset(new SettingsProvider(m_dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat));
        m_ui.reset(new Ui);
        // Creating a Ui must also make it the global WynUi instance.
        QCOMPARE(WynUi::instance(), m_ui.get());
    }

    void cleanupTestCase()
    {
        // The Ui goes first, in reverse order of creation, so the settings outlive whatever may
        // still use them.
        m_ui.reset();
        m_settings.reset();
    }

    void ownsItsModels()
    {
        QVERIFY(m_ui->recentsModel());
        QCOMPARE(m_ui->recentsModel()->parent(), m_ui.get());
        QVERIFY(m_ui->stampsModel());
        QCOMPARE(ContextMenuProvider::instance(), m_ui->contextMenuProvider());
        QVERIFY(m_ui->fullscreenController());
        QCOMPARE(m_ui->fullscreenController()->parent(), m_ui.get());
        QVERIFY(!m_ui->fullscreenController()->isFullscreen());
        // The cast moves the pointer to the UiPrompts part of the same object, so the two
        // addresses can be compared. The password test later reaches the Ui through this instance
        // alone.
        QCOMPARE(dynamic_cast<UiPrompts*>(m_ui.get()), UiPrompts::instance());
        // The recent files live in the configuration folder, at most ten.
        const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
        QVERIFY(QFileInfo(dir).isDir());
        QStringList paths;
        // Eleven files, r0.pdf to r10.pdf, are one more than the list may hold, so rowCount has to
        // stop at 10.
        for (int i = 0; i < 11; ++i) {
            paths << m_dir.filePath(QStringLiteral("r%1.pdf").arg(i));
            QFile file(paths.last());
            // Opening for writing creates an empty file, so the path exists on disk when it is
            // added to the list.
            QVERIFY(file.open(QIODevice::WriteOnly));
            m_ui->recentsModel()->addFile(paths.last(), true);
        }
        QCOMPARE(m_ui->recentsModel()->rowCount(), 10);
        QVERIFY(QFile::exists(dir + QStringLiteral("/recentslist.dat")));
        // Empties the list so the temporary paths do not linger in the shared model for the
        // following tests.
        m_ui->recentsModel()->clear(true);
    }

    void contextMenuBelongsToMainWindow()
    {
        // The window has to exist before the menu is asked for, because the menu takes it as its
        // parent widget.
        m_ui->createMainWindowIfNotExists();
        QVERIFY(m_ui->mainWindow());
        ContextMenuProvider* provider = m_ui->contextMenuProvider();
        provider->showThumbnailsContextMenu();
        QVERIFY(provider->pageContextMenu());
        QCOMPARE(provider->pageContextMenu()->parentWidget(), m_ui->mainWindow());
        // The show call returns while the menu is still up. Left open, a popup could hold the
        // mouse and keyboard during the later dialog tests.
        provider->pageContextMenu()->hide();
    }

    void pageNumbers_data()
    {
        QTest::addColumn<PageSet>("pages");
        QTest::addColumn<QString>("text");
        // The set holds zero-based page indexes, so 4, 0 and 9 become pages 5, 1 and 10. They are
        // sorted as numbers: sorting them as text would give 1, 10, 5.
        QTest::newRow("sorted and 1-based") << PageSet{4, 0, 9} << QStringLiteral("1, 5, 10");
        QTest::newRow("a single page, no comma") << PageSet{2} << QStringLiteral("3");
        // A null QString equals an empty one, so this row asks only for text without characters.
        QTest::newRow("none") << PageSet{} << QString();
    }

    void pageNumbers()
    {
        QFETCH(PageSet, pages);
        QFETCH(QString, text);
        QCOMPARE(Ui::pageNumbersText(pages), text);
    }

    void loadErrorsNotice()
    {
        // The answers object has to be in place before the notice appears, since it presses the
        // button that lets the call return. Here it presses button 1.
        BoxAnswers answers([](WynMessageBox*) { return 1; });
        m_ui->showLoadFileErrors(PageSet{4, 0, 9});
        QCOMPARE(answers.boxes.size(), 1);
        // A reference into the list, valid as long as no further box is recorded.
        const ShownBox& box = answers.boxes.first();
        QVERIFY2(box.text.startsWith(QStringLiteral(
                     "There are errors detected while loading content on pages: 1, 5, 10.")),
                 qPrintable(box.text));
        QVERIFY(box.text.contains(QStringLiteral("Content editing for these pages is disabled.")));
        QVERIFY(box.text.contains(QStringLiteral("support team")));
        QCOMPARE(box.icon, QStringLiteral(":/_/message-alert.png"));
    }

    void saveErrorsQuestion_data()
    {
        QTest::addColumn<bool>("offerChoice");
        QTest::addColumn<int>("pressed");
        QTest::addColumn<int>("result");
        QTest::addColumn<QStringList>("buttons");
        // Button numbers follow this order: 1 replaces the existing file and 2 selects a new name,
        // while 0 means the box was closed without a button.
        const QStringList choice{QStringLiteral("REPLACE EXISTING"), QStringLiteral("SELECT NEW FILE NAME")};
        // Without a choice the result stays 0 even though button 1 was pressed, so a caller cannot
        // mistake OK for "replace existing", which is 1.
        QTest::newRow("no choice: OK gives 0") << false << 1 << 0 << QStringList{QStringLiteral("OK")};
        QTest::newRow("no choice: closed gives 0") << false << 0 << 0 << QStringList{QStringLiteral("OK")};
        QTest::newRow("replace existing") << true << 1 << 1 << choice;
        QTest::newRow("select new file name") << true << 2 << 2 << choice;
        QTest::newRow("closed: cancel") << true << 0 << 0 << choice;
    }

    void saveErrorsQuestion()
    {
        QFETCH(bool, offerChoice);
        QFETCH(int, pressed);
        QFETCH(int, result);
        QFETCH(QStringList, buttons);
        QStringList shownButtons;
        // The labels are gathered while the box is still open, because its buttons are within
        // reach only inside this callback.
        BoxAnswers answers([&](WynMessageBox* box) {
            // Buttons without text are left out, since the count compared at the end covers
            // labelled buttons only.
            for (WynButton* button : box->findChildren<WynButton*>())
                if (!button->text().isEmpty())
                    shownButtons << button->text();
            return pressed;
        });
        // Indexes 1 and 3 must appear as pages 2 and 4 in the message.
        QCOMPARE(m_ui->showSaveFileErrors(PageSet{1, 3}, offerChoice), result);
        QCOMPARE(answers.boxes.size(), 1);
        const QString text = answers.boxes.first().text;
        QVERIFY(text.startsWith(QStringLiteral("There are errors detected while applying changes on pages: 2, 4.")));
        // Compared as a bool, so the data loss warning must be present when a choice is offered
        // and absent when it is not.
        QCOMPARE(text.contains(QStringLiteral("To prevent data loss")), offerChoice);
        for (const QString& b : buttons)
            QVERIFY2(shownButtons.contains(b), qPrintable(shownButtons.join(QLatin1Char(','))));
        // Together with the loop above this makes the two lists match whatever the button order:
        // each expected label is there, and no extra one is.
        QCOMPARE(shownButtons.size(), buttons.size());
    }

    void pdfDialogs_data()
    {
        QTest::addColumn<int>("which");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("title");
        QTest::newRow("open") << 0 << int(WynUi::FileDialogRequest::OpenFiles) << QStringLiteral("Open PDF file(s)...");
        QTest::newRow("append") << 1 << int(WynUi::FileDialogRequest::OpenFile) << QStringLiteral("Append PDF file...");
        QTest::newRow("save as") << 2 << int(WynUi::FileDialogRequest::SaveFile)
                                 << QStringLiteral("Save PDF file \"Report\" as...");
    }

    void pdfDialogs()
    {
        QFETCH(int, which);
        QFETCH(int, kind);
        QFETCH(QString, title);
        QList<WynUi::FileDialogRequest> requests;
        // The hook stands in for the real dialog, which would wait for a person. It records the
        // request and returns an empty list, which means cancelled.
        WynUi::setFileDialogHook([&](const WynUi::FileDialogRequest& request) {
            requests << request;
            return QStringList();
        });
        QStringList answer;
        if (which == 0)
            answer = m_ui->getOpenPdfFileNames();
        else if (which == 1)
            answer << m_ui->getAppendPdfFileName();
        else
            answer << m_ui->getSavePdfFileName(QStringLiteral("Report"));
        // The hook refers to local variables, so it is removed before the checks: a failing
        // QCOMPARE returns from the function at once and would leave it installed with dangling
        // references.
        WynUi::setFileDialogHook(nullptr);
        QCOMPARE(requests.size(), 1);
        QCOMPARE(int(requests.first().kind), kind);
        QCOMPARE(requests.first().title, title);
        QCOMPARE(requests.first().filter, QStringLiteral("PDF Files (*.pdf)"));
        // On cancel the list call may give an empty list, while the calls for one name give an
        // empty string that was put into the list. Dropping empty strings lets one check serve the
        // three dialogs.
        answer.removeAll(QString());
        QVERIFY(answer.isEmpty());
    }

    // Save As offers the document's own name in the remembered folder, or in the home folder when
    // that folder is gone; a name typed without a suffix is saved as a PDF file.
    void saveAsNameAndFolder_data()
    {
        QTest::addColumn<bool>("folderThere");
        QTest::addColumn<QString>("docTitle");
        QTest::addColumn<QString>("offered"); // the file name at the end of the start path
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("saved");
        QTest::newRow("own name in the folder") << true << "Report.pdf" << "Report.pdf" << "Report.pdf" << "Report.pdf";
        QTest::newRow("no folder: the home") << false << "Report.pdf" << "Report.pdf" << "Other.pdf" << "Other.pdf";
        // The suffix is added twice over: to the title when it is offered, giving "New Document
        // 1.pdf", and to the typed name afterwards, so "Kept" is saved as "Kept.pdf".
        QTest::newRow("new document named with the suffix")
            << true << "New Document 1" << "New Document 1.pdf" << "Kept" << "Kept.pdf";
        QTest::newRow("upper-case suffix kept") << true << "Scan.PDF" << "Scan.PDF" << "Scan.PDF" << "Scan.PDF";
        // Only a missing suffix is filled in; notes.txt does not turn into notes.txt.pdf.
        QTest::newRow("another suffix kept") << true << "a.pdf" << "a.pdf" << "notes.txt" << "notes.txt";
        // The suffix must be looked for in the file name alone. A search for the last dot in the
        // whole path would find the one in v1.2 and leave "plain" without its suffix.
        QTest::newRow("a dot inside a folder's name") << true << "a.pdf" << "a.pdf" << "v1.2/plain" << "v1.2/plain.pdf";
    }

    void saveAsNameAndFolder()
    {
        QFETCH(bool, folderThere);
        QFETCH(QString, docTitle);
        QFETCH(QString, offered);
        QFETCH(QString, typed);
        QFETCH(QString, saved);
        // Only "documents" is created below. "Desktop" is never made inside the temporary folder,
        // so it plays the remembered folder that no longer exists.
        const QString folder = m_dir.filePath(folderThere ? QStringLiteral("documents") : QStringLiteral("Desktop"));
        if (folderThere)
            QVERIFY(QDir().mkpath(folder));
        m_settings->set_lastOpenFilePath(folder);
        SettingsProvider* settings = m_settings.get();
        // The lambda holds a plain pointer and does not own the settings, so it is taken out again
        // after the call, as the dialog hook is.
        WynUi::setSettingsProvider([settings] { return settings; });
        const QString start = folderThere ? folder : QDir::homePath();
        QList<WynUi::FileDialogRequest> requests;
        WynUi::setFileDialogHook([&](const WynUi::FileDialogRequest& request) {
            requests << request;
            // Answers as if the user had typed the name in the start folder. A typed name may hold
            // a subfolder, as "v1.2/plain" does.
            return QStringList{start + QLatin1Char('/') + typed};
        });
        const QString answer = m_ui->getSavePdfFileName(docTitle);
        WynUi::setFileDialogHook(nullptr);
        WynUi::setSettingsProvider(nullptr);
        QCOMPARE(requests.size(), 1);
        // The offered path is joined with the platform's separator, a backslash on Windows,
        // whereas the answer below keeps the forward slash the hook put in.
        QCOMPARE(requests.first().startPath, start + QDir::separator() + offered);
        QCOMPARE(answer, start + QLatin1Char('/') + saved);
    }

    void defaultSuffix_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("suffix");
        QTest::newRow("one pattern") << "PDF Files (*.pdf)" << "pdf";
        // Only the first pattern of the first filter counts, so *.png gives png, and *.jpg and the
        // second filter are passed over.
        QTest::newRow("the first of several") << "Images (*.png *.jpg);;All files (*)" << "png";
        // The pattern * names no extension, so there is nothing to append and the result is empty,
        // just as for a filter without patterns.
        QTest::newRow("any file") << "All files (*)" << "";
        QTest::newRow("no patterns") << "PDF Files" << "";
        QTest::newRow("no filter") << "" << "";
    }

    void defaultSuffix()
    {
        QFETCH(QString, filter);
        QFETCH(QString, suffix);
        QCOMPARE(WynUi::defaultSuffix(filter), suffix);
    }

    void imageDialogs_data()
    {
        QTest::addColumn<bool>("multiple");
        QTest::addColumn<bool>("fromWorker");
        QTest::addColumn<bool>("cancelled");
        QTest::newRow("one image") << false << false << false;
        QTest::newRow("several images") << true << false << false;
        QTest::newRow("one image, asked from a pool thread") << false << true << false;
        QTest::newRow("several images, asked from a pool thread") << true << true << false;
        QTest::newRow("cancelled keeps the folder") << false << false << true;
    }

    void imageDialogs()
    {
        QFETCH(bool, multiple);
        QFETCH(bool, fromWorker);
        QFETCH(bool, cancelled);
        const QString start = m_dir.filePath(QStringLiteral("start"));
        // This folder is never created, yet the request must carry it unchanged. Unlike the Save
        // As case, there is no fallback to the home folder here.
        m_settings->set_lastOpenImageFilePath(start);
        const QString chosenFolder = m_dir.filePath(QStringLiteral("pictures"));
        const QStringList chosen{chosenFolder + QStringLiteral("/a.png"), chosenFolder + QStringLiteral("/b.png")};
        QList<WynUi::FileDialogRequest> requests;
        QList<QThread*> threads;
        WynUi::setFileDialogHook([&](const WynUi::FileDialogRequest& request) {
            requests << request;
            // Notes where the dialog would have opened: on the GUI thread, even when a pool thread
            // asked.
            threads << QThread::currentThread();
            // The number of names follows the kind of request: both images for several, the first
            // one alone for a single image, none when cancelled.
            return cancelled ? QStringList() : (multiple ? chosen : QStringList{chosen.first()});
        });
        Ui* ui = m_ui.get();
        // Copies the pointer and the flag, so the same function can run here or on a pool thread
        // without touching the test object.
        const auto ask = [ui, multiple] {
            // The filter is written with full-width parentheses, U+FF08 and U+FF09, as a
            // translation might have them. The request must arrive with plain ones, because Qt
            // finds the patterns between ASCII parentheses.
            const QString filter = QStringLiteral("Image Files \uFF08*.png\uFF09");
            return multiple ? ui->getOpenImagesFileNames(QStringLiteral("Add image..."), filter)
                            : QStringList{ui->getOpenImagesFileName(QStringLiteral("Add image..."), filter)};
        };
        QStringList answer;
        if (fromWorker) {
            QFuture<QStringList> future = QtConcurrent::run(ask);
            // The dialog has to run on this thread while the worker waits for its answer, so the
            // event loop must keep turning. Calling result() straight away would block this thread
            // and neither side could go on.
            QTRY_VERIFY_WITH_TIMEOUT(future.isFinished(), 10000);
            answer = future.result();
        } else {
            answer = ask();
        }
        WynUi::setFileDialogHook(nullptr);
        answer.removeAll(QString());
        QCOMPARE(requests.size(), 1);
        QCOMPARE(threads.first(), QThread::currentThread());
        QCOMPARE(requests.first().startPath, start);
        QCOMPARE(requests.first().filter, QStringLiteral("Image Files (*.png)"));
        QCOMPARE(int(requests.first().kind),
                 int(multiple ? WynUi::FileDialogRequest::OpenFiles : WynUi::FileDialogRequest::OpenFile));
        QCOMPARE(answer, cancelled ? QStringList() : (multiple ? chosen : QStringList{chosen.first()}));
        // The folder of the chosen file is remembered, here "pictures". A cancelled dialog must
        // leave the earlier value alone.
        QCOMPARE(m_settings->get_lastOpenImageFilePath(), cancelled ? start : chosenFolder);
    }

    void passwordPromptFromPoolThread_data()
    {
        QTest::addColumn<QString>("prompt");
        QTest::addColumn<QStringList>("steps"); // see PasswordScript; buttons 0 cancel, 1 read only, 2 OK
        QTest::addColumn<QStringList>("userTried");
        QTest::addColumn<QStringList>("ownerTried");
        QTest::addColumn<QStringList>("shownPrompts"); // "user" and/or "owner", in the one dialog

        // The first OK hands 999 to the check, which refuses it, and the same dialog stays open
        // for the second try with 123. Both attempts therefore appear in userTried, but only one
        // dialog is counted.
        QTest::newRow("user: wrong, then right")
            << "user" << QStringList{"u:999", "b:2", "u:123", "b:2"} << QStringList{"999", "123"} << QStringList()
            << QStringList{"user"};
        // Cancelling must not run the check, so the list of tried passwords stays empty.
        QTest::newRow("user: cancelled") << "user" << QStringList{"b:0"} << QStringList() << QStringList()
                                         << QStringList{"user"};
        QTest::newRow("owner: right") << "owner" << QStringList{"o:456", "b:2"} << QStringList()
                                      << QStringList{"456"} << QStringList{"owner"};
        // 111 is a wrong password, yet read only closes the dialog after trying it once, where OK
        // would ask for another attempt.
        QTest::newRow("owner, may skip: read only tries what was typed")
            << "ownerSkip" << QStringList{"o:111", "b:1"} << QStringList() << QStringList{"111"}
            << QStringList{"owner"};
        // The list holds one empty string, which is not the same as an empty list: the check still
        // runs once, with an empty password.
        QTest::newRow("owner, may skip: read only with nothing typed")
            << "ownerSkip" << QStringList{"b:1"} << QStringList() << QStringList{""} << QStringList{"owner"};
        // A single press of OK checks both fields, and each password goes to its own check only.
        QTest::newRow("both: user right and owner right")
            << "both" << QStringList{"u:123", "o:456", "b:2"} << QStringList{"123"} << QStringList{"456"}
            << QStringList{"user", "owner"};
        QTest::newRow("both: cancelled, nothing tried")
            << "both" << QStringList{"b:0"} << QStringList() << QStringList() << QStringList{"user", "owner"};
    }

    void passwordPromptFromPoolThread()
    {
        QFETCH(QString, prompt);
        QFETCH(QStringList, steps);
        QFETCH(QStringList, userTried);
        QFETCH(QStringList, ownerTried);
        QFETCH(QStringList, shownPrompts);

        QStringList userSeen, ownerSeen;
        QList<QThread*> checkThreads;
        // The check runs on the GUI thread, as verified further down, so it can fill these lists
        // without a lock although a pool thread supplied it.
        const PasswordCheckFuncPtr userCheck = [&](const QString& password) {
            userSeen << password;
            checkThreads << QThread::currentThread();
            return password == QLatin1String("123");
        };
        const PasswordCheckFuncPtr ownerCheck = [&](const QString& password) {
            ownerSeen << password;
            checkThreads << QThread::currentThread();
            return password == QLatin1String("456");
        };
        // The dialog waits for its parent window to show.
        QWidget* mainWindow = m_ui->mainWindow();
        // Remembers whether the window was hidden so the test can put it back afterwards. A null
        // window counts as not hidden and is left alone.
        const bool wasHidden = mainWindow && mainWindow->isHidden();
        if (wasHidden)
            mainWindow->show();
        QList<QThread*> dialogThreads;
        QList<QWidget*> dialogParents;
        QStringList prompts;
        PasswordScript script(steps, [&](PasswordDialog* dialog) {
            dialogThreads << dialog->thread();
            dialogParents << dialog->parentWidget();
            // The callback can run more than once for a dialog, so the labels are collected on the
            // first pass only and do not pile up.
            if (!prompts.isEmpty())
                return;
            // Both prompts mention the file name, so "locked" picks them out among the dialog's
            // other labels. With both passwords asked, the user prompt is expected first and the
            // owner prompt second.
            for (QLabel* label : dialog->findChildren<QLabel*>())
                if (label->text().contains(QStringLiteral("locked")))
                    prompts << label->text();
        });

        UiPrompts* prompts_ = UiPrompts::instance();
        QVERIFY(prompts_);
        // The name contains markup on purpose: the prompt has to carry it literally, tags
        // included.
        const QString fileName = QStringLiteral("<b>locked</b>.pdf");
        // The task copies the checks, but those still refer to this function's lists, so it has to
        // finish before the function returns.
        QFuture<void> task = QtConcurrent::run([=] {
            if (prompt == QLatin1String("user"))
                prompts_->askUserPass(fileName, userCheck);
            else if (prompt == QLatin1String("owner"))
                prompts_->askOwnerPass(fileName, ownerCheck, false);
            else if (prompt == QLatin1String("ownerSkip"))
                prompts_->askOwnerPass(fileName, ownerCheck, true);
            else
                prompts_->askUserAndOwnerPass(fileName, userCheck, ownerCheck);
        });
        // As with the image dialogs, this thread must keep handling events, because the worker is
        // blocked until the dialog shown here is answered.
        QTRY_VERIFY_WITH_TIMEOUT(task.isFinished(), 10000);
        if (wasHidden)
            mainWindow->hide();

        QCOMPARE(userSeen, userTried);
        QCOMPARE(ownerSeen, ownerTried);
        // The passwords are checked on the GUI thread, not on the pool thread that asked, so a
        // check must not count on running in its caller's thread.
        for (QThread* thread : qAsConst(checkThreads))
            QCOMPARE(thread, QThread::currentThread());
        // One dialog serves the whole request, whether it needs a second try or asks for both
        // passwords.
        QCOMPARE(script.dialogs, 1);
        QCOMPARE(script.leftOpen, false);
        for (QThread* thread : qAsConst(dialogThreads))
            QCOMPARE(thread, QThread::currentThread());
        for (QWidget* parent : qAsConst(dialogParents))
            QCOMPARE(parent, mainWindow);
        QCOMPARE(prompts.size(), shownPrompts.size());
        for (int i = 0; i < shownPrompts.size(); ++i) {
            const QString expected = shownPrompts.at(i) == QLatin1String("user")
                                         ? QStringLiteral("File \"<b>locked</b>.pdf\" is protected for reading.")
                                         : QStringLiteral("Document has Owner password.");
            QVERIFY2(prompts.at(i).startsWith(expected), qPrintable(prompts.at(i)));
        }
    }

    void aboutOpensFromEventLoop()
    {
        showMainWindow();
        int shown = 0;
        QString title;
        QWidget* parent = nullptr;
        // The script must be waiting before the action is triggered, since it presses the button
        // that closes the dialog.
        DialogScript<AboutDialog> script({[&](AboutDialog* d) {
            ++shown;
            title = d->windowTitle();
            parent = d->parentWidget();
            DialogSteps::press(d, 1);
        }});
        m_ui->onActionTriggered(Enums::Help_About, QVariant());
        // Still zero straight after the call: the command is only queued, and the dialog opens
        // once the event loop runs. The next line supplies that loop.
        QCOMPARE(shown, 0);
        QTRY_COMPARE(shown, 1);
        QCOMPARE(title, QStringLiteral("About program"));
        QCOMPARE(parent, m_ui->mainWindow());
        // Waits until the dialog has really gone, so it cannot be mixed up with the checks that
        // follow.
        QTRY_VERIFY(!DialogScript<AboutDialog>::running());
        // Document-level actions are not the facade's, and without a document the document dialogs stay shut.
        BoxAnswers answers;
        for (Enums::ActionType action : {Enums::File_Save, Enums::DocProperties_Show, Enums::DocSecurity_Show})
            m_ui->onActionTriggered(action, QVariant());
        // Gives queued commands their chance to run. Without it the checks below would pass merely
        // because nothing had been handled yet.
        QCoreApplication::processEvents();
        QCOMPARE(answers.boxes.size(), 0);
        QVERIFY(!DialogScript<DocPropertiesDialog>::running());
        // The count is still 1, so none of the three actions opened the about dialog again.
        QCOMPARE(script.dialogs, 1);
    }

    void settingsOpensFromEventLoop()
    {
        showMainWindow();
        // A QPointer turns null when its object is deleted, which lets the test see the dialog's
        // end without touching freed memory.
        QPointer<SettingsDialog> seen;
        DialogScript<SettingsDialog> script({[&](SettingsDialog* d) {
            seen = d;
            DialogSteps::press(d, 0);
        }});
        m_ui->onActionTriggered(Enums::Settings_Show, QVariant());
        QTRY_VERIFY(script.stepsRun == 1);
        // It deletes itself once closed.
        QTRY_VERIFY(!seen);
    }

    void pageFormatModels()
    {
        QVERIFY(m_ui->pageSizesModel());
        QCOMPARE(m_ui->pageSizesModel()->parent(), m_ui.get());
        QCOMPARE(m_ui->pageOrientationsModel()->parent(), m_ui.get());
        PageSizesModel* sizes = m_ui->pageSizesModel();
        // The model's text joins the format name and its size in millimetres with a bar. The
        // expected value goes through fromUtf8 because the multiplication sign is not ASCII.
        QCOMPARE(sizes->data(sizes->indexOf(QPageSize::A4)).toString(), QString::fromUtf8("A4|(210×297 mm)"));
    }

    void updateNotice_data()
    {
        QTest::addColumn<int>("pressed");
        QTest::addColumn<bool>("opened");
        // Only button 2 leads to the browser. Button 1 is cancel, and 0 means the box was closed.
        QTest::newRow("download opens the address") << 2 << true;
        QTest::newRow("cancel opens nothing") << 1 << false;
        QTest::newRow("closed opens nothing") << 0 << false;
    }

    void updateNotice()
    {
        QFETCH(int, pressed);
        QFETCH(bool, opened);
        QList<QUrl> urls;
        // Takes the place of the system browser, so nothing is really opened. Returning true
        // reports success to the caller.
        WynUi::setOpenUrlHandler([&](const QUrl& url) {
            urls << url;
            return true;
        });
        BoxAnswers answers([&](WynMessageBox*) { return pressed; });
        // What the update service sends is shown as text.
        m_ui->showUpdateAvailable(QStringLiteral("2.0<img src='x'>"), QStringLiteral("http://news.example/'a"),
                                  QStringLiteral("http://get.example/setup"));
        WynUi::setOpenUrlHandler(nullptr);
        QCOMPARE(answers.boxes.size(), 1);
        QCOMPARE(answers.boxes.first().title, QStringLiteral("Update available!"));
        QVERIFY2(answers.boxes.first().text.contains(QStringLiteral("available: 2.0<img src='x'>.")),
                 qPrintable(answers.boxes.first().text));
        // The visible text above still shows the tag as typed, while the rich text must not
        // contain it raw. Both hold only if the version was escaped before it went into the
        // markup.
        QVERIFY(!answers.boxes.first().richText.contains(QStringLiteral("<img")));
        QVERIFY(answers.boxes.first().text.contains(QStringLiteral("Read about new features")));
        // Comparing whole lists also proves that the download address is opened once and the news
        // address is not opened by itself.
        QCOMPARE(urls, opened ? QList<QUrl>{QUrl(QStringLiteral("http://get.example/setup"))} : QList<QUrl>());
    }
};

// The class with Q_OBJECT is defined in this source file, so the moc output has to be included
// after it, as the next line does.
APPFIXTURE_MAIN(TestUiServices)
#include "tst_ui.moc"
