// The security dialog: what it returns for each kind of loaded protection and each edit, when OK
// may be pressed, and a document protected through it and written to disk.
#include "core/docsecurity.h"
#include "core/docwrapper.h"
#include "ui/dialogs/docsecuritydialog.h"
#include "ui/ui.h"

#include "appfixture.h"
#include "dialogscript.h"
#include "passwordscript.h"

#include <sx/sxpdf.h>
#include "sx/sxptr.h"

#include <wyndesktopapp/widgets/wynbutton.h>
#include <wyndesktopapp/widgets/wynlabel.h>
#include <wyndesktopapp/widgets/wynlineedit.h>

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

#include <memory>

namespace {

// Tests the dialog first on its own, then with documents. The direct tests load a record, mostly
// default or made here, change it with setSwitch() and edit(), and compare OK, the messages and
// the returned record; records() does this for a table of cases. The modal tests let a
// DialogScript act while the dialog blocks. The last two slots open it through the Ui for a
// DocWrapper, with a PasswordScript for the password question and the qpdf program as an
// independent judge of the written files.
DocSecurityStruct loadedRecord(const QString& protection, bool restricted)
{
    DocSecurityStruct s;
    // "both" sets the two flags, and a word that matches none of the comparisons, such as "none",
    // leaves both off. The passwords themselves are not filled in: a loaded record only says that
    // they exist.
    s.hasReadPassword = protection == QLatin1String("open") || protection == QLatin1String("both");
    s.hasModifyPassword = protection == QLatin1String("modify") || protection == QLatin1String("both");
    // Switches permissions off so that they differ from a default record; records() can then see
    // whether they survive the dialog.
    if (restricted) {
        s.printing = false;
        s.copyingContent = false;
        s.modifyContent = false;
        s.managePages = false;
    }
    return s;
}

// A hidden message gives an empty string, so the tests can check the text and the visibility in
// one comparison with "".
QString message(const WynLineEdit* field)
{
    return field->isMessageShown() ? field->messageLabel()->text() : QString();
}

// Sets a state, where toggle() alone only flips it: switching off a switch that is already off
// must not turn it on. Pending events are handled before the caller looks at the result.
void setSwitch(WynButton* toggle, bool on)
{
    if (toggle->isChecked() != on)
        toggle->toggle();
    QCoreApplication::processEvents();
}

// "o+" / "o-" switch the open password on or off, "o:TEXT" types into its field, "oc" presses its
// clear button; "m..." the same for the modify password.
void edit(DocSecurityDialog* dialog, const QString& step)
{
    // Any step that does not start with "o" goes to the modify password.
    const bool open = step.startsWith(QLatin1Char('o'));
    WynButton* toggle = open ? dialog->openSwitch() : dialog->modifySwitch();
    WynLineEdit* field = open ? dialog->openField() : dialog->modifyField();
    // What follows the first letter: "o:abc" leaves ":abc", and the text typed is "abc". The colon
    // also makes it possible to type a plus sign, since "o+" is the switch and "o:+" is text.
    const QString rest = step.mid(1);
    if (rest == QLatin1String("+") || rest == QLatin1String("-"))
        setSwitch(toggle, rest == QLatin1String("+"));
    else if (rest == QLatin1String("c"))
        emit field->clearButton()->clicked();
    else if (rest.startsWith(QLatin1Char(':')))
        QTest::keyClicks(field, rest.mid(1));
    QCoreApplication::processEvents();
}

} // namespace

class TestDocSecurityDialog : public QObject {
    Q_OBJECT

    AppFixture::Fixture m_app;
    // Declared after the fixture, so it is destroyed before it if cleanupTestCase has not already
    // reset it.
    std::unique_ptr<Ui> m_ui;

    // Asks the external qpdf program to check the file, so the result does not rest on the library
    // that wrote it.
    static bool qpdfOpens(const QString& file, const QString& password)
    {
        QProcess qpdf;
        QStringList args{QStringLiteral("--check")};
        // A null password leaves the option out, which asks whether the file opens for anyone. An
        // empty but non-null one would still be passed as an option.
        if (!password.isNull())
            args << QStringLiteral("--password=%1").arg(password);
        qpdf.start(QStringLiteral("qpdf"), args << file);
        // Also false when the program could not be started or takes longer than 60 seconds, so a
        // caller that expects a refusal has to make sure first that qpdf is there.
        if (!qpdf.waitForFinished(60000))
            return false;
        // 3: warnings only.
        return qpdf.exitStatus() == QProcess::NormalExit && (qpdf.exitCode() == 0 || qpdf.exitCode() == 3);
    }

    // Writes the document as it is now, with its new protection, under another path. An exception
    // from the library becomes false, so the caller's QVERIFY reports it at the right place.
    static bool write(DocWrapper* doc, const QString& path)
    {
        // Kept in a local variable, because the pointer from c_str() is valid only as long as this
        // string lives.
        const std::wstring target = path.toStdWString();
        try {
            doc->sxPdfDocument()->SaveAsFile(target.c_str());
        } catch (...) {
            return false;
        }
        return QFile::exists(path);
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(m_app.start(), qPrintable(m_app.error()));
        m_ui = std::make_unique<Ui>();
    }
    void cleanupTestCase()
    {
        m_ui.reset();
        m_app.stop();
    }

    // The dialog gets no record here, so this fixes what it shows and returns by default: switches
    // off, fields locked and a default record.
    void startsEmpty()
    {
        DocSecurityDialog dialog(nullptr);
        QCOMPARE(dialog.objectName(), QStringLiteral("SecurityDialog"));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Protect"));
        QVERIFY(!dialog.openSwitch()->isChecked());
        QVERIFY(!dialog.openField()->isEnabled());
        QVERIFY(!dialog.modifyField()->isEnabled());
        QVERIFY(!dialog.okButton()->isEnabled());
        QCOMPARE(dialog.docSecurityStruct(), DocSecurityStruct());
        for (WynLineEdit* field : {dialog.openField(), dialog.modifyField()}) {
            QCOMPARE(field->maxLength(), 32);
            QCOMPARE(field->echoMode(), QLineEdit::Password);
            // The "c" step of edit() emits the clicked signal of this button, so it has to exist.
            QVERIFY(field->clearButton());
        }
    }

    // Both passwords stay masked while they are typed, and after.
    void passwordsMaskedWhileTyped()
    {
        DocSecurityDialog dialog(nullptr);
        dialog.show();
        // Without an active window the fields would not get the keyboard focus that the loop waits
        // for.
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        edit(&dialog, QStringLiteral("o+"));
        edit(&dialog, QStringLiteral("m+"));
        for (WynLineEdit* field : {dialog.openField(), dialog.modifyField()}) {
            field->setFocus();
            QTRY_VERIFY(field->hasFocus());
            QTest::keyClicks(field, QStringLiteral("secret"));
            QCOMPARE(field->text(), QStringLiteral("secret"));
            // Both fields are checked in each round, so the second round also covers the first
            // field after it has lost the focus with its text still in it.
            QCOMPARE(dialog.openField()->echoMode(), QLineEdit::Password);
            QCOMPARE(dialog.modifyField()->echoMode(), QLineEdit::Password);
        }
    }

    // The "Enter password" line under each field keeps clear of the controls below it.
    void messagesLeaveRoom()
    {
        DocSecurityDialog dialog(nullptr);
        dialog.setDocSecurityStruct(DocSecurityStruct());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // Switching on with an empty field is what brings up the message; both are switched on so
        // that the two messages have to find room together.
        setSwitch(dialog.openSwitch(), true);
        setSwitch(dialog.modifySwitch(), true);
        QCoreApplication::processEvents();
        // Brings widgets with different parents into the dialog's coordinates, the only way their
        // rectangles can be compared.
        auto rect = [&](const QWidget* w) { return QRect(w->mapTo(&dialog, QPoint(0, 0)), w->size()); };
        // Pairs each field with the controls its message could run into: the modify row for the
        // upper field, the buttons for the lower one.
        const QList<QPair<WynLineEdit*, QList<QWidget*>>> below = {
            {dialog.openField(), {dialog.modifySwitch(), dialog.modifyField()}},
            {dialog.modifyField(), {dialog.okButton(), dialog.cancelButton()}},
        };
        for (const auto& pair : below) {
            QCOMPARE(message(pair.first), QStringLiteral("Enter password"));
            const QRect hint = rect(pair.first->messageLabel());
            QVERIFY(pair.first->messageLabel()->isVisible());
            // QRect::bottom() is top + height - 1, so for a field at 40 with a height of 30 the
            // message may start at 69 or lower.
            QVERIFY2(hint.top() >= rect(pair.first).bottom(), qPrintable(QStringLiteral("%1").arg(hint.top())));
            for (QWidget* other : pair.second)
                QVERIFY2(!hint.intersects(rect(other)),
                         qPrintable(QStringLiteral("hint %1,%2 %3x%4 over %5 at %6,%7 %8x%9")
                                        .arg(hint.x()).arg(hint.y()).arg(hint.width()).arg(hint.height())
                                        .arg(other->metaObject()->className())
                                        .arg(rect(other).x()).arg(rect(other).y()).arg(rect(other).width()).arg(rect(other).height())));
            // A message may also miss every control and still be cut off at the edge of the
            // window, which this catches.
            QVERIFY(rect(&dialog).contains(hint));
        }
        dialog.close();
    }

    void records_data()
    {
        QTest::addColumn<QString>("loaded"); // none, open, modify, both
        QTest::addColumn<bool>("restricted");
        QTest::addColumn<QStringList>("edits");
        QTest::addColumn<bool>("okEnabled");
        QTest::addColumn<bool>("openMissing");
        QTest::addColumn<bool>("modifyMissing");
        QTest::addColumn<bool>("hasRead");
        QTest::addColumn<QString>("newRead");
        QTest::addColumn<bool>("hasModify");
        QTest::addColumn<QString>("newModify");

        const QStringList none;
        QTest::newRow("none: nothing to confirm") << "none" << false << none << false << false << false << false << ""
                                                  << false << "";
        // A switch that is on without a password blocks OK and shows the message, and the record
        // still says that there is no open password.
        QTest::newRow("none: switched on, password missing")
            << "none" << false << QStringList{"o+"} << false << true << false << false << "" << false << "";
        QTest::newRow("none: open password typed")
            << "none" << false << QStringList{"o+", "o:abc"} << true << false << false << true << "abc" << false << "";
        // Switching off drops the typed text as well; nothing is left to confirm, as the record
        // equals the loaded one again.
        QTest::newRow("none: switched off again clears the field")
            << "none" << false << QStringList{"o+", "o:abc", "o-"} << false << false << false << false << "" << false
            << "";
        QTest::newRow("none: modify password only")
            << "none" << false << QStringList{"m+", "m:own"} << true << false << false << false << "" << true << "own";
        // The clear button empties the field but leaves the switch on, so the state is that of a
        // password never typed.
        QTest::newRow("none: cleared password is missing again")
            << "none" << false << QStringList{"o+", "o:abc", "oc"} << false << true << false << false << "" << false
            << "";
        // A set flag with an empty new password stands for a password that is kept. It is no
        // change, so OK stays disabled.
        QTest::newRow("both: kept as they are") << "both" << false << none << false << false << false << true << ""
                                                << true << "";
        // The old modify password cannot be kept next to a new open one. Its flag drops to false
        // and its field asks for input, until a modify password is typed as in the next row.
        QTest::newRow("both: a new open password needs the modify one again")
            << "both" << false << QStringList{"o:new"} << false << false << true << true << "new" << false << "";
        QTest::newRow("both: both typed")
            << "both" << false << QStringList{"o:new", "m:own"} << true << false << false << true << "new" << true
            << "own";
        // Removing both passwords is a change that needs no typing, so OK is enabled with both
        // fields empty.
        QTest::newRow("both: both removed")
            << "both" << false << QStringList{"o-", "m-"} << true << false << false << false << "" << false << "";
        // Removing only the open password also makes the kept modify password count as missing, as
        // a new open password does.
        QTest::newRow("both: open removed, modify must be typed")
            << "both" << false << QStringList{"o-"} << false << false << true << false << "" << false << "";
        // Only the passwords are edited: restrictions alone give nothing to confirm.
        QTest::newRow("restricted, unprotected: nothing to confirm")
            << "none" << true << none << false << false << false << false << "" << false << "";
        QTest::newRow("restricted, owner password: kept")
            << "modify" << true << none << false << false << false << false << "" << true << "";
        // The loaded modify password is typed anew because an open password is added; the
        // restrictions stay as they were.
        QTest::newRow("restricted, owner password: open password added")
            << "modify" << true << QStringList{"o+", "o:abc", "m:own"} << true << false << false << true << "abc"
            << true << "own";
    }

    // Loads the record of the row, plays its edits and then compares OK, both messages and the
    // returned record. The checks after the edits hold for each row, so a new case needs only a
    // new row.
    void records()
    {
        QFETCH(QString, loaded);
        QFETCH(bool, restricted);
        QFETCH(QStringList, edits);
        QFETCH(bool, okEnabled);
        QFETCH(bool, openMissing);
        QFETCH(bool, modifyMissing);
        QFETCH(bool, hasRead);
        QFETCH(QString, newRead);
        QFETCH(bool, hasModify);
        QFETCH(QString, newModify);

        const DocSecurityStruct given = loadedRecord(loaded, restricted);
        DocSecurityDialog dialog(nullptr);
        dialog.setDocSecurityStruct(given);
        // Checked before the edits: the placeholder tells the user that an empty field keeps the
        // loaded password, so it appears only where one was loaded.
        QCOMPARE(dialog.openField()->placeholderText(), given.hasReadPassword ? "don't change" : "");
        QCOMPARE(dialog.modifyField()->placeholderText(), given.hasModifyPassword ? "don't change" : "");
        for (const QString& step : qAsConst(edits))
            edit(&dialog, step);

        QCOMPARE(dialog.okButton()->isEnabled(), okEnabled);
        QCOMPARE(message(dialog.openField()), openMissing ? "Enter password" : "");
        QCOMPARE(message(dialog.modifyField()), modifyMissing ? "Enter password" : "");
        const DocSecurityStruct record = dialog.docSecurityStruct();
        QCOMPARE(record.hasReadPassword, hasRead);
        QCOMPARE(record.newReadPassword, newRead);
        QCOMPARE(record.hasModifyPassword, hasModify);
        QCOMPARE(record.newModifyPassword, newModify);
        // The permissions come back as they were loaded.
        DocSecurityStruct permissions = given;
        // Only the four password entries are replaced in the loaded record. Comparing it as a
        // whole then shows any other entry that the dialog has changed or lost.
        permissions.hasReadPassword = hasRead;
        permissions.newReadPassword = newRead;
        permissions.hasModifyPassword = hasModify;
        permissions.newModifyPassword = newModify;
        QCOMPARE(record, permissions);
        // A field can be typed into exactly while its switch is on, whatever edits came before.
        QCOMPARE(dialog.openField()->isEnabled(), dialog.openSwitch()->isChecked());
        QCOMPARE(dialog.modifyField()->isEnabled(), dialog.modifySwitch()->isChecked());
    }

    // Enter confirms only while OK may be pressed; the switch hands its field the typing.
    void modalRun()
    {
        DocSecurityDialog dialog(nullptr);
        dialog.setDocSecurityStruct(DocSecurityStruct());
        QWidget* focused = nullptr;
        bool openAfterEnter = false;
        // The first Enter meets an empty field and must do nothing, so the third step finds the
        // dialog open and types; only the last Enter confirms.
        DialogScript<DocSecurityDialog> script({
            [](DocSecurityDialog* d) { d->openSwitch()->toggle(); },
            [&](DocSecurityDialog* d) {
                // Read inside the run, since the focus moves away once the dialog has closed.
                focused = QApplication::focusWidget();
                DialogSteps::enter(d);
            },
            [&](DocSecurityDialog* d) {
                openAfterEnter = d->isVisible();
                QTest::keyClicks(d->openField(), QStringLiteral("0123456789012345678901234567890123456789"));
            },
            [](DocSecurityDialog* d) { DialogSteps::enter(d); },
        });
        QCOMPARE(dialog.exec(), 1);
        QVERIFY(!script.leftOpen);
        QCOMPARE(focused, dialog.openField());
        QVERIFY(openAfterEnter);
        // 40 digits were typed and the field holds 32: three runs of 0 to 9 and then "01".
        QCOMPARE(dialog.docSecurityStruct().newReadPassword, QStringLiteral("01234567890123456789012345678901"));
    }

    void cancelGivesZero_data()
    {
        QTest::addColumn<bool>("byKey");
        QTest::newRow("cancel button") << false;
        QTest::newRow("cancel key") << true;
    }
    // Types a valid password first, so that there is something to lose, and then leaves by the
    // button or the Escape key. Both must give 0.
    void cancelGivesZero()
    {
        QFETCH(bool, byKey);
        DocSecurityDialog dialog(nullptr);
        DialogScript<DocSecurityDialog> script({
            [](DocSecurityDialog* d) { d->modifySwitch()->toggle(); },
            [](DocSecurityDialog* d) { QTest::keyClicks(d->modifyField(), QStringLiteral("own")); },
            [byKey](DocSecurityDialog* d) {
                // A failed QVERIFY returns only from this lambda and not from the test, so the
                // dialog is then left open and the leftOpen check below reports it.
                QVERIFY(d->okButton()->isEnabled());
                if (byKey)
                    QTest::keyClick(d, Qt::Key_Escape);
                else
                    DialogSteps::press(d, 0);
            },
        });
        QCOMPARE(dialog.exec(), 0);
        QVERIFY(!script.leftOpen);
    }

    // A document opened read only asks for its owner password first; without it the dialog stays shut.
    void askedForTheOwnerPasswordFirst()
    {
        const QString file = m_app.path(AppFixture::Sample::Aes128);
        // The sample is an encrypted file whose path is empty when it could not be made; the test
        // is then skipped and does not fail.
        if (file.isEmpty())
            QSKIP("sample not available (qpdf missing)");
        std::unique_ptr<DocWrapper> doc;
        {
            // The constructor of DocWrapper asks for the password, so the script must exist before
            // it. The block ends the script before the next one takes over.
            PasswordScript opening({QStringLiteral("u:") + AppFixture::userPassword(), QStringLiteral("b:1")});
            doc = std::make_unique<DocWrapper>(file, nullptr);
            QVERIFY(!opening.leftOpen);
        }
        QVERIFY(doc->isValid());
        // The starting point the rest depends on: the document is open with the user password
        // only, and its protection may not be changed yet.
        QVERIFY(!doc->docSecurity()->isFullyUnlocked());
        {
            // Has no steps and only counts: after a wrong owner password no security dialog may
            // appear.
            DialogScript<DocSecurityDialog> security({});
            // One password dialog takes both the wrong entry and the leaving, so the count below
            // is 1 and not 2.
            PasswordScript asking({QStringLiteral("o:wrong"), QStringLiteral("b:2"), QStringLiteral("b:0")});
            m_ui->showDocSecurityDialog(doc.get());
            QCOMPARE(asking.dialogs, 1);
            QCOMPARE(security.dialogs, 0);
        }
        bool bothKept = false;
        {
            DialogScript<DocSecurityDialog> security({[&](DocSecurityDialog* d) {
                // Collected in a variable and checked after the run, so that the step still goes
                // on to close the dialog when the state is not the expected one.
                bothKept = d->openSwitch()->isChecked() && d->modifySwitch()->isChecked()
                           && d->openField()->placeholderText() == QLatin1String("don't change")
                           && !d->okButton()->isEnabled();
                DialogSteps::press(d, 0);
            }});
            PasswordScript asking({QStringLiteral("o:") + AppFixture::ownerPassword(), QStringLiteral("b:2")});
            m_ui->showDocSecurityDialog(doc.get());
            QCOMPARE(asking.dialogs, 1);
            QCOMPARE(security.dialogs, 1);
        }
        QVERIFY(bothKept);
        QVERIFY(doc->docSecurity()->isFullyUnlocked());
        // Neither giving the owner password nor leaving the security dialog by cancel counts as a
        // change of the document.
        QVERIFY(!doc->isModified());
    }

    // Passwords set through the dialog are in the written file; removing them through it opens the
    // file to everyone again.
    void protectedFileOpensOnlyWithPasswords_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("owner");
        QTest::newRow("both passwords") << "user-1" << "owner-1";
        QTest::newRow("open password only") << "user-2" << "";
        QTest::newRow("modify password only") << "" << "owner-3";
    }
    void protectedFileOpensOnlyWithPasswords()
    {
        QFETCH(QString, user);
        QFETCH(QString, owner);
        // Without the program every check with it would fail, including those that expect the file
        // to open, so its absence skips the test.
        if (QStandardPaths::findExecutable(QStringLiteral("qpdf")).isEmpty())
            QSKIP("qpdf missing");
        DocWrapper doc(m_app.path(AppFixture::Sample::Plain), nullptr);
        QVERIFY(doc.isValid());
        const QString folder = m_app.newFolder(QStringLiteral("protect"));
        const QString protectedFile = QDir(folder).filePath(QStringLiteral("protected.pdf"));
        const QString openFile = QDir(folder).filePath(QStringLiteral("open.pdf"));

        // Built from the row: a password that is empty gets no steps and its switch stays off. The
        // lambdas take the passwords by value and do not depend on the row's variables.
        QVector<DialogScript<DocSecurityDialog>::Step> steps;
        if (!user.isEmpty()) {
            steps << [](DocSecurityDialog* d) { d->openSwitch()->toggle(); };
            steps << [user](DocSecurityDialog* d) { QTest::keyClicks(d->openField(), user); };
        }
        if (!owner.isEmpty()) {
            steps << [](DocSecurityDialog* d) { d->modifySwitch()->toggle(); };
            steps << [owner](DocSecurityDialog* d) { QTest::keyClicks(d->modifyField(), owner); };
        }
        steps << [](DocSecurityDialog* d) { QVERIFY(DialogSteps::press(d, 1)); };
        {
            DialogScript<DocSecurityDialog> script(steps);
            m_ui->showDocSecurityDialog(&doc);
            QVERIFY(!script.leftOpen);
            QCOMPARE(script.dialogs, 1);
        }
        QVERIFY(write(&doc, protectedFile));
        // Only an open password keeps a reader without any password out. In the row with just a
        // modify password the file opens freely.
        QCOMPARE(qpdfOpens(protectedFile, QString()), user.isEmpty());
        if (!user.isEmpty()) {
            // Shows that the file really checks the password and does not open with just any text.
            QVERIFY(!qpdfOpens(protectedFile, QStringLiteral("wrong")));
            QVERIFY(qpdfOpens(protectedFile, user));
        }
        // The owner password alone opens the file too, also in the row where a user password is
        // set.
        if (!owner.isEmpty())
            QVERIFY(qpdfOpens(protectedFile, owner));
        // Opens the file once more with the library itself, so that both it and qpdf accept the
        // result. In the row without an open password the password passed is empty.
        SX::ObjPtr<SX::PDF::IDocument> reopened(AppFixture::Fixture::openFile(protectedFile, user));
        QVERIFY(reopened);

        // The document shows its passwords as kept; switching both off removes them.
        {
            DialogScript<DocSecurityDialog> script({
                [&](DocSecurityDialog* d) {
                    // The same document is shown again without being loaded anew, so the switches
                    // reflect what the first run has put into it.
                    QCOMPARE(d->openSwitch()->isChecked(), !user.isEmpty());
                    QCOMPARE(d->modifySwitch()->isChecked(), !owner.isEmpty());
                    setSwitch(d->openSwitch(), false);
                    setSwitch(d->modifySwitch(), false);
                },
                [](DocSecurityDialog* d) { QVERIFY(DialogSteps::press(d, 1)); },
            });
            m_ui->showDocSecurityDialog(&doc);
            QVERIFY(!script.leftOpen);
        }
        QVERIFY(write(&doc, openFile));
        // Not enough as proof that the protection is gone: a file with only a modify password
        // opens like this as well, hence the look at the encryption below.
        QVERIFY(qpdfOpens(openFile, QString()));
        QProcess show;
        show.start(QStringLiteral("qpdf"), {QStringLiteral("--show-encryption"), openFile});
        QVERIFY(show.waitForFinished(60000));
        QVERIFY2(show.readAllStandardOutput().contains("not encrypted"), "the passwords are still there");
    }
};

APPFIXTURE_MAIN(TestDocSecurityDialog)
#include "tst_docsecuritydialog.moc"
