// Error presentation: the text of every error code, which parts are translated, how details and code
// texts fill the placeholders, the log line, outside text shown as plain text, and a worker thread
// that waits for the box.

#include "logcapture.h"
#include "shared/errors.h"
#include "wynuitest.h"

#include <wyndesktopapp/widgets/wynbutton.h>

#include <QApplication>
#include <QTranslator>
#include <QtConcurrent>
#include <QtTest>

namespace {

// Marks every text of the context "Errors" as translated.
class MarkingTranslator : public QTranslator {
public:
    // A QTranslator without a loaded file counts as empty, and installTranslator() returns false
    // for an empty one.
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* sourceText, const char*, int) const override
    {
        // The null string means that there is no translation, so texts of other contexts appear
        // unchanged.
        return qstrcmp(context, "Errors") == 0 ? QStringLiteral("[T]") + QString::fromUtf8(sourceText) : QString();
    }
};

} // namespace

// Covers the pure text functions first and then the message box itself. BoxAnswers answers each
// box and records it, and LogCapture collects the log lines.
class TestErrors : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void errorText_data();
    void errorText();
    void translatedParts_data();
    void translatedParts();
    void showError_data();
    void showError();
    void noErrorDoesNothing();
    void readyMessage();
    void outsideTextIsPlain_data();
    void outsideTextIsPlain();
    void workerWaitsForTheBox();

private:
    // Created in initTestCase() and deleted in cleanupTestCase(), so it lasts through all the
    // tests.
    TestUi* m_ui = nullptr;
};

void TestErrors::initTestCase()
{
    // showError() expects this name as the title of the box.
    QCoreApplication::setApplicationName(QStringLiteral("ErrorsTest"));
    m_ui = new TestUi;
}

void TestErrors::cleanupTestCase()
{
    delete m_ui;
}

// The placeholders are still unfilled here: %1 and, for opening and saving, %2. Codes outside the
// enumeration, on either side, get the text of UnknownError, while NoError has an empty text.
void TestErrors::errorText_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");

    QTest::newRow("0 InitAppFileNotFound") << 0 << "Can't init app. File not found: %1";
    QTest::newRow("1 InitPdfCoreFailed") << 1 << "Can't init pdf core. Code: %1";
    QTest::newRow("2 CreateNewDocumentFailed")
        << 2 << "An error has occurred when trying to create new document\n\nCode: %1";
    QTest::newRow("3 OpenFileNotExists") << 3 << "An error has occurred when trying to open \"%1\". File not exists.";
    QTest::newRow("4 OpenFileNotValidPdf")
        << 4 << "An error has occurred when trying to open \"%1\". File is not a valid pdf file.";
    QTest::newRow("5 OpenFileFailed") << 5 << "An error has occurred when trying to open \"%1\"\n\nCode: %2";
    QTest::newRow("6 SaveFileFailed") << 6 << "Can't save file: \"%1\"\n\nCode: %2";
    QTest::newRow("7 SaveFileAsFailed") << 7 << "Can't save file: \"%1\"\n\nCode: %2";
    QTest::newRow("8 NoError") << 8 << "";
    QTest::newRow("9 UnknownError") << 9 << "Unknown error.";
    QTest::newRow("42 outside the list") << 42 << "Unknown error.";
    QTest::newRow("-1 outside the list") << -1 << "Unknown error.";
}

void TestErrors::errorText()
{
    QFETCH(int, code);
    QFETCH(QString, text);
    // The cast lets the table pass numbers that have no enumerator.
    QCOMPARE(Errors::errorText(Errors::Error(code)), text);
}

// The marker [T] shows which parts went through the translator. Codes 0 and 1 have none, so they
// stay English under any translation.
void TestErrors::translatedParts_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");

    QTest::newRow("0 stays English") << 0 << "Can't init app. File not found: %1";
    QTest::newRow("1 stays English") << 1 << "Can't init pdf core. Code: %1";
    // A single marker at the front: if the code line were looked up on its own, it would carry a
    // second [T].
    QTest::newRow("2 suffix untranslated")
        << 2 << "[T]An error has occurred when trying to create new document\n\nCode: %1";
    QTest::newRow("3") << 3 << "[T]An error has occurred when trying to open \"%1\". File not exists.";
    QTest::newRow("5 suffix untranslated") << 5 << "[T]An error has occurred when trying to open \"%1\"\n\nCode: %2";
    QTest::newRow("7 suffix untranslated") << 7 << "[T]Can't save file: \"%1\"\n\nCode: %2";
    QTest::newRow("9") << 9 << "[T]Unknown error.";
}

void TestErrors::translatedParts()
{
    QFETCH(int, code);
    QFETCH(QString, text);
    MarkingTranslator translator;
    QVERIFY(QCoreApplication::installTranslator(&translator));
    const QString got = Errors::errorText(Errors::Error(code));
    // Removed before the comparison, because a failing QCOMPARE leaves the function at once.
    QCoreApplication::removeTranslator(&translator);
    QCOMPARE(got, text);
}

// Details fill %1 and the code text fills %2. A part without a placeholder is added on a line of
// its own, and an empty part adds no line.
void TestErrors::showError_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("details");
    QTest::addColumn<QString>("codeText");
    QTest::addColumn<QString>("shown");

    QTest::newRow("open failed with code")
        << 5 << "/tmp/a.pdf" << "0x1001003" << "An error has occurred when trying to open \"/tmp/a.pdf\"\n\nCode: 0x1001003";
    // This text has no placeholder at all, so both parts go below it.
    QTest::newRow("unknown: three lines") << 9 << "AppendFailed" << "0x1001001" << "Unknown error.\nAppendFailed\n0x1001001";
    QTest::newRow("outside value: details below") << 77 << "details" << "" << "Unknown error.\ndetails";
    // The text ends in "Code: %1", but that place takes the details. The code text 7 therefore
    // follows on the next line.
    QTest::newRow("pdf core: code on its own line")
        << 1 << "engine message" << "7" << "Can't init pdf core. Code: engine message\n7";
    // With empty details nothing is filled in, not even %2, although a code text is given.
    QTest::newRow("save without details keeps placeholders")
        << 6 << "" << "some failure" << "Can't save file: \"%1\"\n\nCode: %2";
    QTest::newRow("save as") << 7 << "/x/b.pdf" << "RenameFailed" << "Can't save file: \"/x/b.pdf\"\n\nCode: RenameFailed";
    QTest::newRow("create: code text has no place")
        << 2 << "engine text" << "c" << "An error has occurred when trying to create new document\n\nCode: engine text\nc";
    QTest::newRow("create without code") << 2 << "engine text" << ""
                                         << "An error has occurred when trying to create new document\n\nCode: engine text";
    QTest::newRow("not exists") << 3 << "/p/q.pdf" << "" << "An error has occurred when trying to open \"/p/q.pdf\". File not exists.";
    QTest::newRow("not valid") << 4 << "/p/q.pdf" << "" << "An error has occurred when trying to open \"/p/q.pdf\". File is not a valid pdf file.";
    QTest::newRow("file not found") << 0 << "/opt/lib.so" << "" << "Can't init app. File not found: /opt/lib.so";
    // Both placeholders have to be filled in one step. With two arg() calls in a row, the second
    // would replace the %1 inside the file name and give report0x1.pdf, leaving %2 unfilled.
    QTest::newRow("placeholder inside the file name stays")
        << 5 << "/tmp/report%1.pdf" << "0x1" << "An error has occurred when trying to open \"/tmp/report%1.pdf\"\n\nCode: 0x1";
    // The same rule without a %2: the %1 that came in with the details must not be taken for a
    // free place.
    QTest::newRow("placeholder inside the details of a text without %2")
        << 1 << "msg %1" << "code" << "Can't init pdf core. Code: msg %1\ncode";
}

void TestErrors::showError()
{
    QFETCH(int, code);
    QFETCH(QString, details);
    QFETCH(QString, codeText);
    QFETCH(QString, shown);

    LogCapture log;
    QStringList buttons;
    // Called while the box is open, which is the moment to read its buttons. The returned 1 is the
    // answer that closes the box.
    BoxAnswers answers([&](WynMessageBox* box) {
        // Goes through three button positions, so an extra button would show up in the comparison
        // with the single OK.
        for (int i = 1; i <= 3; ++i)
            if (auto* b = qobject_cast<WynButton*>(box->button(i)))
                buttons << b->text();
        return 1;
    });
    Errors::showError(Errors::Error(code), details, codeText);
    // showError() returns only after the box was answered, so its record can be checked right
    // away.
    QCOMPARE(answers.boxes.size(), 1);
    QCOMPARE(answers.boxes[0].text, shown);
    QCOMPARE(answers.boxes[0].title, QStringLiteral("ErrorsTest"));
    QCOMPARE(answers.boxes[0].icon, QStringLiteral(":/wynui/subcontrols/Message_Alert.png"));
    QCOMPARE(buttons, QStringList{QStringLiteral("OK")});
    // The log line has the code as a number, followed by the same text as the box. The shown text
    // is inserted last, since it may contain %1 itself.
    QCOMPARE(log.warnings(), QStringList{QStringLiteral("Error: %1 %2").arg(code).arg(shown)});
    // value(0) gives an empty message when nothing was logged, so the comparison fails instead of
    // reading past the end.
    QCOMPARE(log.messages().value(0).category, QStringLiteral("default"));
}

void TestErrors::noErrorDoesNothing()
{
    LogCapture log;
    BoxAnswers answers;
    // NoError returns before anything is shown or logged, even with details and a code text given.
    Errors::showError(Errors::NoError, QStringLiteral("details"), QStringLiteral("code"));
    QVERIFY(answers.boxes.isEmpty());
    QVERIFY(log.messages().isEmpty());
}

void TestErrors::readyMessage()
{
    LogCapture log;
    BoxAnswers answers([](WynMessageBox*) { return 1; });
    // This overload takes a finished text: nothing is filled in, and the log line has no code
    // number.
    Errors::showError(QStringLiteral("Sorry, rotating failed.\nTry again."));
    QCOMPARE(answers.boxes.size(), 1);
    QCOMPARE(answers.boxes[0].text, QStringLiteral("Sorry, rotating failed.\nTry again."));
    QCOMPARE(log.warnings(), QStringList{QStringLiteral("Error: Sorry, rotating failed.\nTry again.")});
}

// File names and messages come from outside and may look like markup. The box has to show them
// character by character.
void TestErrors::outsideTextIsPlain_data()
{
    QTest::addColumn<QString>("name");

    QTest::newRow("bold tag") << "/tmp/<b>bold</b>.pdf";
    QTest::newRow("image tag") << "/tmp/<img src=\"/etc/hostname\">.pdf";
    QTest::newRow("entity") << "/tmp/a&amp;b.pdf";
    QTest::newRow("link") << "<a href='http://example.org'>x</a>";
    // Rich text folds several spaces into one, so the name would look different without special
    // treatment.
    QTest::newRow("spaces kept") << "/tmp/a   b.pdf";
}

void TestErrors::outsideTextIsPlain()
{
    QFETCH(QString, name);
    BoxAnswers answers([](WynMessageBox*) { return 1; });
    // Both ways in are tried: a name placed into an error text, and a ready message that consists
    // of the name alone.
    Errors::showError(Errors::OpenFileNotExists, name);
    Errors::showError(name);
    QCOMPARE(answers.boxes.size(), 2);
    QCOMPARE(answers.boxes[0].text,
             QStringLiteral("An error has occurred when trying to open \"%1\". File not exists.").arg(name));
    QCOMPARE(answers.boxes[1].text, name);
    // The plain text alone doesn't prove it, so the rich text is checked for real tags as well. In
    // escaped form the opening bracket is no longer a bare character.
    for (const ShownBox& box : answers.boxes) {
        QVERIFY(!box.richText.contains(QLatin1String("<b>")));
        QVERIFY(!box.richText.contains(QLatin1String("<img")));
        QVERIFY(!box.richText.contains(QLatin1String("<a ")));
    }
}

// A worker thread may report an error: the box appears on the GUI thread, and the worker stays
// blocked until it is answered.
void TestErrors::workerWaitsForTheBox()
{
    QThread* gui = QThread::currentThread();
    // Set on the GUI thread while the box is open and read by the worker after showError()
    // returns, so true proves the order.
    bool closed = false;
    BoxAnswers answers([&](WynMessageBox*) {
        closed = true;
        return 1;
    });
    QFuture<bool> future = QtConcurrent::run([&closed] {
        Errors::showError(Errors::SaveFileFailed, QStringLiteral("/t/x.pdf"), QStringLiteral("WriteFailed"));
        // The box was answered before the call returned.
        return closed;
    });
    // Keeps the event loop running while it waits. The box needs this thread, so calling result()
    // straight away would leave both threads waiting for each other.
    QTRY_VERIFY_WITH_TIMEOUT(future.isFinished(), 20000);
    QVERIFY(future.result());
    QCOMPARE(answers.boxes.size(), 1);
    // The box was handled on the thread that runs the test, not on the worker.
    QCOMPARE(answers.boxes[0].thread, gui);
    QCOMPARE(answers.boxes[0].text, QStringLiteral("Can't save file: \"/t/x.pdf\"\n\nCode: WriteFailed"));
}

// The boxes are widgets, so this test needs the full application object.
QTEST_MAIN(TestErrors)
#include "tst_errors.moc"
