// The folder field (typed, chosen, or shown for a file) and the folder selection dialog built on it.
#include "shared/style.h"
#include "ui/dialogs/selectfolderdialog.h"
#include "ui/widgets/folderlineedit.h"

#include "dialogscript.h"
#include "wynuitest.h"

#include <wyndesktopapp/widgets/wynbutton.h>
#include <wyndesktopapp/widgets/wynlabel.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

#include <memory>

// Checks which paths a folder field accepts from code, what typing and its button do, and how the
// folder dialog hands the field's path back. initTestCase makes one folder holding one file and a
// second, empty folder; the later cases take their paths from these, directly or through pathOf.
// The file manager handler and the file dialog hook are global, so a test that installs one
// removes it before looking at what it recorded. The dialog runs modally, so its keystrokes and
// button presses are queued in a script before exec.
class TestSelectFolderDialog : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_folder; // holds m_file
    QString m_file;
    QString m_other;
    std::unique_ptr<TestUi> m_ui;

    // Turns the words used in the data tables into paths. An unknown word, the empty one included,
    // gives a null string, which serves both as "no path given" and as "nothing shown".
    QString pathOf(const QString& kind) const
    {
        if (kind == QLatin1String("folder"))
            return m_folder;
        if (kind == QLatin1String("file"))
            return m_file;
        // Neither "gone" nor the file in it is ever created, so there is no existing parent folder
        // that could be shown instead.
        if (kind == QLatin1String("missing"))
            return m_dir.filePath(QStringLiteral("gone/none.pdf"));
        return QString();
    }

private slots:
    void initTestCase()
    {
        // QApplication takes ownership of the style, so it is not deleted here.
        QApplication::setStyle(new Style);
        m_ui = std::make_unique<TestUi>();
        QVERIFY(m_dir.isValid());
        m_folder = m_dir.filePath(QStringLiteral("docs"));
        m_other = m_dir.filePath(QStringLiteral("other"));
        QVERIFY(QDir().mkpath(m_folder));
        QVERIFY(QDir().mkpath(m_other));
        // The space in the name matters: readOnlyButtonShowsTheFile expects it percent-encoded, as
        // "a%20b.pdf".
        m_file = QDir(m_folder).filePath(QStringLiteral("a b.pdf"));
        QFile file(m_file);
        // Opening for writing creates the file; it stays empty, since only its existence counts.
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    void cleanupTestCase()
    {
        // A failed QCOMPARE leaves its test at once, possibly with a handler still installed that
        // refers to that test's locals, so both are cleared again here.
        WynUi::setShowItemsHandler(nullptr);
        WynUi::setFileDialogHook(nullptr);
        m_ui.reset();
    }

    void paths_data()
    {
        QTest::addColumn<bool>("editable");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("shown"); // a kind: the folder shown
        // The same four cases run for both forms, eight rows in all, because being read-only must
        // not change which paths are accepted.
        for (const bool editable : {false, true}) {
            const char* form = editable ? "editable" : "read-only";
            QTest::addRow("%s: folder", form) << editable << "folder" << true << "folder";
            QTest::addRow("%s: file shows its folder", form) << editable << "file" << true << "folder";
            QTest::addRow("%s: missing", form) << editable << "missing" << false << "";
            QTest::addRow("%s: empty", form) << editable << "" << false << "";
        }
    }
    void paths()
    {
        QFETCH(bool, editable);
        QFETCH(QString, kind);
        QFETCH(bool, accepted);
        QFETCH(QString, shown);
        // A path refused by the constructor leaves the field empty: for "missing", shown is "" and
        // pathOf gives a null string, which compares equal to an empty path.
        FolderLineEdit made(editable, pathOf(kind));
        QCOMPARE(made.path(), QDir::toNativeSeparators(pathOf(shown)));
        QCOMPARE(made.isReadOnly(), !editable);
        QCOMPARE(made.maxLength(), 32767);

        // A refused path leaves what was shown.
        FolderLineEdit field(editable, m_other);
        // For "missing" setPath returns false and m_other stays; for "file" it returns true and
        // the field shows m_folder, not the file.
        QCOMPARE(field.setPath(pathOf(kind)), accepted);
        QCOMPARE(field.path(), QDir::toNativeSeparators(accepted ? pathOf(shown) : m_other));
    }

    void typedTextIsThePath()
    {
        FolderLineEdit field(true);
        // Typing does not go through setPath, so a folder that does not exist is still returned as
        // the path.
        QTest::keyClicks(&field, QStringLiteral("/no/such/folder"));
        QCOMPARE(field.path(), QStringLiteral("/no/such/folder"));
    }

    // Read-only, the button shows the file itself selected in the file manager.
    void readOnlyButtonShowsTheFile()
    {
        QStringList shownUris;
        // The request is recorded and answered at once, so everything has happened by the time the
        // emit below returns.
        WynUi::setShowItemsHandler([&](const QString& uri, std::function<void(bool)> answer) {
            shownUris << uri;
            answer(true);
            return true;
        });
        FolderLineEdit field(false, m_file);
        field.setButtonToolTip(QStringLiteral("Show"));
        QCOMPARE(field.folderButton()->toolTip(), QStringLiteral("Show"));
        emit field.folderButton()->clicked();
        WynUi::setShowItemsHandler(nullptr);
        // The field's path is the folder alone, so the button can pass on the file only if the
        // field remembers what it was given.
        QCOMPARE(shownUris, QStringList{QUrl::fromLocalFile(m_file).toString(QUrl::FullyEncoded)});
    }

    void editableButtonChoosesAFolder_data()
    {
        QTest::addColumn<QStringList>("answer");
        QTest::addColumn<QString>("shown");
        QTest::newRow("chosen") << QStringList{m_other} << m_other;
        // An empty list stands for a cancelled dialog, after which the old folder must remain.
        QTest::newRow("cancelled") << QStringList() << m_folder;
    }
    void editableButtonChoosesAFolder()
    {
        QFETCH(QStringList, answer);
        QFETCH(QString, shown);
        // QCOMPARE returns without a value on failure, so it cannot be used in a hook that returns
        // a list; the requests are collected and checked afterwards.
        QList<WynUi::FileDialogRequest> requests;
        WynUi::setFileDialogHook([&](const WynUi::FileDialogRequest& request) {
            requests << request;
            return answer;
        });
        FolderLineEdit field(true, m_folder);
        emit field.folderButton()->clicked();
        WynUi::setFileDialogHook(nullptr);
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests.first().kind, WynUi::FileDialogRequest::ExistingDirectory);
        // The chooser must open at the folder the field shows, not at some default place.
        QCOMPARE(requests.first().startPath, QDir::toNativeSeparators(m_folder));
        QCOMPARE(field.path(), QDir::toNativeSeparators(shown));
    }

    void dialogTexts()
    {
        SelectFolderDialog dialog(nullptr);
        // The dialog brings no texts of its own, so its caller has to set all four.
        QVERIFY(dialog.messageLabel()->text().isEmpty());
        QVERIFY(dialog.pathLabel()->text().isEmpty());
        QVERIFY(dialog.okButton()->text().isEmpty());
        QVERIFY(dialog.cancelButton()->text().isEmpty());
        QVERIFY(!dialog.folderField()->isReadOnly());
        dialog.setMessage(QStringLiteral("Where to?"));
        dialog.setPathLabelText(QStringLiteral("Folder:"));
        dialog.setOkButtonText(QStringLiteral("EXTRACT"));
        dialog.setCancelButtonText(QStringLiteral("STOP"));
        QCOMPARE(dialog.messageLabel()->text(), QStringLiteral("Where to?"));
        QCOMPARE(dialog.pathLabel()->text(), QStringLiteral("Folder:"));
        QCOMPARE(dialog.okButton()->text(), QStringLiteral("EXTRACT"));
        QCOMPARE(dialog.cancelButton()->text(), QStringLiteral("STOP"));
        // Button numbers match the results of exec: in dialogRun, pressing 1 makes exec return 1.
        QCOMPARE(dialog.button(1), dialog.okButton());
        QCOMPARE(dialog.button(0), dialog.cancelButton());
        // The refusal is tried twice, on an empty field and on one showing m_folder, to see that
        // neither state changes.
        QVERIFY(!dialog.setFolder(pathOf(QStringLiteral("missing"))));
        QCOMPARE(dialog.folder(), QString());
        QVERIFY(dialog.setFolder(m_file));
        QVERIFY(!dialog.setFolder(pathOf(QStringLiteral("missing"))));
        QCOMPARE(dialog.folder(), QDir::toNativeSeparators(m_folder));
    }

    void dialogRun_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("key"); // 0: the OK button
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("folder");
        QTest::newRow("OK") << "" << 0 << 1 << QDir::toNativeSeparators(m_folder);
        // The typed folder does not exist, yet Enter still accepts the dialog: existence is
        // checked for paths set from code, not for typed ones.
        QTest::newRow("typed, Enter") << "/x" << int(Qt::Key_Return) << 1 << QDir::toNativeSeparators(m_folder) + "/x";
        QTest::newRow("Escape") << "" << int(Qt::Key_Escape) << 0 << QDir::toNativeSeparators(m_folder);
    }
    void dialogRun()
    {
        QFETCH(QString, typed);
        QFETCH(int, key);
        QFETCH(int, result);
        QFETCH(QString, folder);
        SelectFolderDialog dialog(nullptr);
        dialog.setFolder(m_folder);
        DialogScript<SelectFolderDialog> script({
            [typed](SelectFolderDialog* d) {
                // The cursor goes to the end without selecting, so "/x" is appended to m_folder
                // instead of replacing or splitting it.
                d->folderField()->end(false);
                QTest::keyClicks(d->folderField(), typed);
            },
            [key](SelectFolderDialog* d) {
                if (key)
                    QTest::keyClick(d, Qt::Key(key));
                else
                    DialogSteps::press(d, 1);
            },
        });
        QCOMPARE(dialog.exec(), result);
        QVERIFY(!script.leftOpen);
        // The folder is read after the dialog has closed, and also after Escape, where the result
        // 0 alone tells the caller to ignore it.
        QCOMPARE(dialog.folder(), folder);
    }
};

QTEST_MAIN(TestSelectFolderDialog)
#include "tst_selectfolderdialog.moc"
