/*
 * Plays scripted typing and button presses against the password dialog and checks what it shows,
 * which passwords it tries and how it ends. ask() turns a prompt name into one of the dialog's ask
 * calls and hands it checkers that accept "123" for the user and "456" for the owner and record
 * each attempt. A PasswordScript must be made before ask(), since its steps play while that call
 * runs, and it calls back after a step so that the test can note the dialog's state. The results
 * are compared once ask() has returned.
 */
#include "ui/dialogs/passworddialog.h"

#include "passwordscript.h"
#include "shared/style.h"

#include <wyndesktopapp/widgets/wynbutton.h>
#include <wyndesktopapp/widgets/wynlabel.h>
#include <wyndesktopapp/widgets/wynlineedit.h>

#include <QApplication>
#include <QLabel>
#include <QtTest>

namespace {

// An empty result means that no message is shown, whatever text the label may still hold. It does
// not ask whether the field is visible, so it also works after the dialog has closed.
QString shownMessage(const WynLineEdit* field)
{
    return field->isMessageShown() ? field->messageLabel()->text() : QString();
}

} // namespace

class TestPasswordDialog : public QObject {
    Q_OBJECT

    QStringList m_userSeen, m_ownerSeen;

    // A prompt name other than the three tested here leads to the form with both passwords, so a
    // misspelt name in a table would not be reported.
    void ask(PasswordDialog& dialog, const QString& prompt)
    {
        // Records before judging, so refused and empty attempts are in the list too, in the order
        // they were made. The dialog must be used within the test, because the checkers write to
        // its members.
        const PasswordCheckFuncPtr userCheck = [this](const QString& password) {
            m_userSeen << password;
            return password == QLatin1String("123");
        };
        const PasswordCheckFuncPtr ownerCheck = [this](const QString& password) {
            m_ownerSeen << password;
            return password == QLatin1String("456");
        };
        // The name looks like markup so that modes() can tell that it reaches the prompt with its
        // tags unescaped.
        const QString fileName = QStringLiteral("<b>locked</b>.pdf");
        if (prompt == QLatin1String("user"))
            dialog.askUserPass(fileName, userCheck);
        else if (prompt == QLatin1String("owner"))
            dialog.askOwnerPass(fileName, ownerCheck, false);
        else if (prompt == QLatin1String("ownerSkip"))
            dialog.askOwnerPass(fileName, ownerCheck, true);
        else
            dialog.askUserAndOwnerPass(fileName, userCheck, ownerCheck);
    }

private slots:
    // The application takes ownership of the style, so it is not deleted here.
    void initTestCase() { QApplication::setStyle(new Style); }
    void init()
    {
        // Cleared before each data row; otherwise attempts from the row before would show up in
        // the comparison.
        m_userSeen.clear();
        m_ownerSeen.clear();
    }

    void modes_data()
    {
        QTest::addColumn<QString>("prompt");
        QTest::addColumn<bool>("userShown");
        QTest::addColumn<bool>("ownerShown");
        QTest::addColumn<bool>("cancelShown");
        QTest::addColumn<bool>("readOnlyShown");
        QTest::newRow("user password") << "user" << true << false << true << false;
        QTest::newRow("owner password") << "owner" << false << true << true << false;
        // When the owner password may be skipped, read only takes the place of cancel. The form
        // with both passwords has both buttons.
        QTest::newRow("owner password, skippable") << "ownerSkip" << false << true << false << true;
        QTest::newRow("both") << "both" << true << true << true << true;
    }

    void modes()
    {
        QFETCH(QString, prompt);
        QFETCH(bool, userShown);
        QFETCH(bool, ownerShown);
        QFETCH(bool, cancelShown);
        QFETCH(bool, readOnlyShown);

        PasswordDialog dialog(nullptr);
        int seen = 0;
        QWidget* focused = nullptr;
        PasswordScript script({QStringLiteral("look"), QStringLiteral("look")}, [&](PasswordDialog* d) {
            // Taken before the early return, so the second look overwrites the first and the value
            // left at the end is the focus after the dialog has come up.
            focused = QApplication::focusWidget();
            // seen is 0 on the first look, which goes on to the checks, and 1 on the second, which
            // stops here.
            if (seen++)
                return;
            QCOMPARE(d->windowTitle(), QStringLiteral("Password"));
            QCOMPARE(d->userField()->isVisible(), userShown);
            QCOMPARE(d->ownerField()->isVisible(), ownerShown);
            QCOMPARE(d->userField()->echoMode(), QLineEdit::Password);
            QCOMPARE(d->ownerField()->echoMode(), QLineEdit::Password);
            QCOMPARE(d->cancelButton()->isVisible(), cancelShown);
            QCOMPARE(d->readOnlyButton()->isVisible(), readOnlyShown);
            QVERIFY(d->okButton()->isVisible());
            QCOMPARE(d->okButton()->text(), QStringLiteral("OK"));
            QCOMPARE(d->readOnlyButton()->text(), QStringLiteral("READ ONLY"));
            QCOMPARE(d->cancelButton()->text(), QStringLiteral("CANCEL"));
            // Nothing typed yet: nothing to confirm.
            QVERIFY(!d->okButton()->isEnabled());
            QStringList prompts;
            for (QLabel* label : d->findChildren<QLabel*>())
                if (label->isVisible() && label->text().contains(QStringLiteral("<b>locked</b>.pdf")))
                    prompts << label->text();
            // Each shown field brings one visible prompt that names the file, so the form with
            // both has two.
            QCOMPARE(prompts.size(), int(userShown) + int(ownerShown));
            for (const QString& text : prompts)
                QVERIFY(text.startsWith(QStringLiteral("File \"<b>locked</b>.pdf\" is protected for reading."))
                        || text.startsWith(QStringLiteral("Document has Owner password.")));
        });
        ask(dialog, prompt);
        QCOMPARE(seen, 2);
        // Neither look closes the dialog, so the script runs out with it still open. In answers()
        // the last step of each row closes it.
        QVERIFY(script.leftOpen);
        // Once shown, typing goes to the first shown field.
        QCOMPARE(focused, userShown ? dialog.userField() : dialog.ownerField());
    }

    void answers_data()
    {
        QTest::addColumn<QString>("prompt");
        QTest::addColumn<QStringList>("steps"); // see PasswordScript; buttons 0 cancel, 1 read only, 2 OK
        QTest::addColumn<QString>("openAfter"); // one letter a step: O open, C closed
        // The result is the number of the button that ended the dialog: 0 cancel, 1 read only, 2
        // OK. Enter counts as OK.
        QTest::addColumn<int>("result");
        QTest::addColumn<QStringList>("userTried");
        QTest::addColumn<QStringList>("ownerTried");
        QTest::addColumn<QString>("userMessage"); // under the field when the dialog ends
        QTest::addColumn<QString>("ownerMessage");

        const QString valid = QStringLiteral("Valid password");
        const QString invalid = QStringLiteral("Invalid password");
        // Typing 999 and pressing OK leaves the dialog open twice, typing 123 leaves it open once
        // more, and the second OK closes it: "OOOC", with result 2.
        QTest::newRow("user: wrong stays open, right accepts")
            << "user" << QStringList{"u:999", "b:2", "u:123", "b:2"} << "OOOC" << 2 << QStringList{"999", "123"}
            << QStringList() << valid << QString();
        // Both Enter and OK are ignored while the field is empty, so the checker is not called and
        // cancel is what closes the dialog.
        QTest::newRow("user: Enter with nothing typed does nothing")
            << "user" << QStringList{"enter", "b:2", "b:0"} << "OOC" << 0 << QStringList() << QStringList() << QString()
            << QString();
        QTest::newRow("user: Enter confirms once typed")
            << "user" << QStringList{"u:123", "enter"} << "OC" << 2 << QStringList{"123"} << QStringList() << valid
            << QString();
        // Cancel does not try what was typed: 999 never reaches the checker.
        QTest::newRow("user: cancel") << "user" << QStringList{"u:999", "b:0"} << "OC" << 0 << QStringList()
                                      << QStringList() << QString() << QString();
        QTest::newRow("owner: wrong, then right")
            << "owner" << QStringList{"o:111", "b:2", "o:456", "b:2"} << "OOOC" << 2 << QStringList()
            << QStringList{"111", "456"} << QString() << valid;
        // Read only runs the owner check even on an empty field, hence the one empty attempt, and
        // closes with 1 although that check fails.
        QTest::newRow("owner skippable: read only with nothing typed")
            << "ownerSkip" << QStringList{"b:1"} << "C" << 1 << QStringList() << QStringList{""} << QString()
            << invalid;
        QTest::newRow("owner skippable: read only tries what was typed")
            << "ownerSkip" << QStringList{"o:111", "b:1"} << "OC" << 1 << QStringList() << QStringList{"111"}
            << QString() << invalid;
        QTest::newRow("owner skippable: right password with OK")
            << "ownerSkip" << QStringList{"o:456", "b:2"} << "OC" << 2 << QStringList() << QStringList{"456"}
            << QString() << valid;
        // OK needs both fields filled, so "b:2" tries nothing. Read only then tries both, and the
        // right user password is enough to close although the empty owner password is refused.
        QTest::newRow("both: right user, no owner: OK disabled, read only closes")
            << "both" << QStringList{"u:123", "b:2", "b:1"} << "OOC" << 1 << QStringList{"123"} << QStringList{""}
            << valid << invalid;
        QTest::newRow("both: both right with Enter")
            << "both" << QStringList{"u:123", "o:456", "enter"} << "OOC" << 2 << QStringList{"123"}
            << QStringList{"456"} << valid << valid;
        // Each OK checks both passwords, so 123 is tried a second time although it had been
        // accepted and its field locked.
        QTest::newRow("both: wrong owner corrected, user stays valid")
            << "both" << QStringList{"u:123", "o:999", "b:2", "o:456", "b:2"} << "OOOOC" << 2
            << QStringList{"123", "123"} << QStringList{"999", "456"} << valid << valid;
        // The first read only tries "1" and an empty owner password and refuses both. The refused
        // user field is now empty, so the second press calls no checker, and cancel ends the
        // dialog with 0.
        QTest::newRow("both: neither right, read only stays open")
            << "both" << QStringList{"u:1", "b:1", "b:1", "b:0"} << "OOOC" << 0 << QStringList{"1"}
            << QStringList{""} << invalid << invalid;
    }

    void answers()
    {
        QFETCH(QString, prompt);
        QFETCH(QStringList, steps);
        QFETCH(QString, openAfter);
        QFETCH(int, result);
        QFETCH(QStringList, userTried);
        QFETCH(QStringList, ownerTried);
        QFETCH(QString, userMessage);
        QFETCH(QString, ownerMessage);

        PasswordDialog dialog(nullptr);
        QString open;
        QString userShown, ownerShown;
        PasswordScript script(steps, [&](PasswordDialog* d) {
            open += d->isVisible() ? QLatin1Char('O') : QLatin1Char('C');
            // Overwritten after each step, so the values compared at the end are those from the
            // step that closed the dialog.
            userShown = shownMessage(d->userField());
            ownerShown = shownMessage(d->ownerField());
        });
        ask(dialog, prompt);
        QCOMPARE(open, openAfter);
        QCOMPARE(script.leftOpen, false);
        QCOMPARE(dialog.result(), result);
        QCOMPARE(m_userSeen, userTried);
        QCOMPARE(m_ownerSeen, ownerTried);
        QCOMPARE(userShown, userMessage);
        QCOMPARE(ownerShown, ownerMessage);
    }

    // A refused password clears its field; typing again removes the message, an accepted one locks it.
    void fieldMessages()
    {
        PasswordDialog dialog(nullptr);
        QStringList trace;
        // Pressing "b:1" refuses 999 and clears it, and "u:123" removes the message. Pressing
        // "b:2" accepts 123 and locks the field while the owner's 4 is refused, after which later
        // steps leave the user field as it is.
        PasswordScript script({"u:999", "b:1", "u:123", "o:4", "b:2", "o:45", "b:0"}, [&](PasswordDialog* d) {
            WynLineEdit* field = d->userField();
            trace << QStringLiteral("%1|%2|%3").arg(field->text(), shownMessage(field),
                                                    field->isEnabled() ? "on" : "off");
        });
        ask(dialog, QStringLiteral("both"));
        QCOMPARE(trace, (QStringList{"999||on", "|Invalid password|on", "123||on", "123||on",
                                     "123|Valid password|off", "123|Valid password|off",
                                     "123|Valid password|off"}));
        // The empty attempt comes from "b:1" and the 4 from "b:2". The 45 is typed but never
        // tried, because the last step cancels.
        QCOMPARE(m_ownerSeen, (QStringList{"", "4"}));
    }
};

QTEST_MAIN(TestPasswordDialog)
#include "tst_passworddialog.moc"
