/*
 * Checks that failures thrown by engine calls end up as one fixed form of log line, as error names
 * and as plain return values. A FakeException carries a chosen code and is thrown by pointer
 * inside a guard; the guard catches it and logs under the category "sx", and a LogCapture created
 * beforehand collects the lines for comparison. ThrowingObject counts references by hand, so the
 * SafePtr tests can compare exact counts after each copy, move, assignment and release. Logging
 * rules and the last error are global state, so tests that depend on them set them first.
 */
#include "sx/sxdebug.h"
#include "sx/sxexceptions.h"
#include "sx/sxptr.h"

#include "../support/logcapture.h"

#include <wynwin/library.h>

#include <QtTest>

#include <stdexcept>

namespace TestObjects {

// Stands in for an engine exception with any code a test asks for. Tests keep it as a local or a
// member and throw its address, so it must outlive the guarded call.
class FakeException final : public SX::IException {
public:
    explicit FakeException(int c) : code(c) {}
    int get_Code() const override
    {
        // Counting the reads shows whether a logger looked at the exception at all. The counter is
        // mutable because the getter is const.
        ++reads;
        return code;
    }
    const wchar_t* get_Message() const override { return L"fake"; }
    int code;
    mutable int reads = 0;
};

// Type argument for SafePtr in these tests. Its qualified name, namespace included, appears in the
// line logged when Release fails, so renaming or moving it changes the text safePtrRelease
// expects.
struct IThrowingObject : SX::IRefObject {
};

// Lives on the stack of a test, so Release only counts down and does not delete at zero. That lets
// a test read refs afterwards and even set it again.
class ThrowingObject final : public IThrowingObject {
public:
    unsigned long AddRef() override { return ++refs; }
    unsigned long Release() override
    {
        ++releases;
        // Throws before the count goes down, so a failed release leaves refs as it was.
        if (throwOnRelease)
            throw static_cast<SX::IException*>(&exception);
        return --refs;
    }
    int get_ObjectKind() override { return 0; }
    // Starts at the one reference that a SafePtr built from the plain address takes over without
    // adding its own.
    unsigned long refs = 1;
    int releases = 0;
    bool throwOnRelease = false;
    // A member rather than a local of Release, so the thrown pointer is still valid when the
    // handler reads the code.
    FakeException exception{SX::SxErrorInvalidUse};
};

} // namespace TestObjects

// The one form in which engine failures reach the log, and the names of the error codes.
class TestSxExceptions : public QObject {
    Q_OBJECT

private slots:
    // Qt runs this after each test function, also after a failed one, so the rule set by
    // disabledWarningsBuildNothing cannot silence the log in later tests.
    void cleanup() { QLoggingCategory::setFilterRules(QString()); }
    void exceptionNames_data();
    void exceptionNames();
    void loggedLines();
    void disabledWarningsBuildNothing();
    void guardTurnsEveryExceptionIntoFalse();
    void typedGuards_data();
    void typedGuards();
    void lastErrorText();
    void safePtrRelease();
    void safePtrMovesHandReferencesOver();
};

void TestSxExceptions::exceptionNames_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("name");
    const QList<QPair<int, const char*>> rows = {
        {0, "SxErrorNone"}, {3, "SxErrorPathNotFound"}, {5, "SxErrorAccessDenied"}, {14, "SxErrorOutOfMemory"},
        {112, "SxErrorOutOfSpace"}, {0x4000, "SxErrorLibrary"}, {0x4001, "SxErrorSystem"},
        {0x4003, "SxErrorOutOfRange"}, {0x4004, "SxErrorPermDenied"}, {0x4005, "SxErrorInvalidFormat"},
        {0x4006, "SxErrorNotImplemented"}, {0x4007, "SxErrorInvalidParam"}, {0x4008, "SxErrorInvalidUse"},
        {0x4009, "SxErrorNonConform"}, {0x400A, "SxErrorBreakProcessing"}, {0x400B, "SxErrorDocSecurity"},
        {0x400C, "SxErrorCryptoEngine"}, {0x400D, "SxErrorInternetConnect"},
        // Unknown codes, including the gap at 0x4002 and the first past the table.
        {0x4002, "SxErrorUndefined"}, {0x400E, "SxErrorUndefined"}, {1, "SxErrorUndefined"}, {-1, "SxErrorUndefined"}};
    // The number makes row names unique: four rows share SxErrorUndefined, and 0x4002 becomes
    // "SxErrorUndefined/16386".
    for (const auto& row : rows)
        QTest::newRow(row.second + QByteArray("/") + QByteArray::number(row.first)) << row.first << row.second;
}

void TestSxExceptions::exceptionNames()
{
    QFETCH(int, code);
    QFETCH(QString, name);
    TestObjects::FakeException e(code);
    QCOMPARE(SX::Debug::exceptionToString(&e), name);
}

void TestSxExceptions::loggedLines()
{
    QCOMPARE(SX::Debug::exceptionToString(nullptr), QStringLiteral("SxNullException"));

    LogCapture log;
    // 16392 is 0x4008, so the first line must end in SxErrorInvalidUse.
    TestObjects::FakeException e(16392);
    SX::Exceptions::logSxException(QStringLiteral("left->Exists()"), &e);
    SX::Exceptions::logStdException(QStringLiteral("doc->Save(\u00e4)"), std::runtime_error("disk gone"));
    SX::Exceptions::logUnknownException(QStringLiteral("page->Item(3)"));
    SX::Exceptions::logSxException(QStringLiteral("x"), nullptr);

    const QList<LogCapture::Message> messages = log.messages();
    QCOMPARE(messages.size(), 4);
    for (const LogCapture::Message& m : messages) {
        QCOMPARE(m.type, QtWarningMsg);
        QCOMPARE(m.category, QStringLiteral("sx"));
    }
    QCOMPARE(messages.at(0).text, QStringLiteral("left->Exists() \"FAILED! SX exception:\" SxErrorInvalidUse"));
    QCOMPARE(messages.at(1).text, QStringLiteral("doc->Save(\u00e4) \"FAILED! Std exception:\" disk gone"));
    QCOMPARE(messages.at(2).text, QStringLiteral("page->Item(3) \"FAILED! Unknown exception\""));
    QCOMPARE(messages.at(3).text, QStringLiteral("x \"FAILED! SX exception:\" SxNullException"));
}

void TestSxExceptions::disabledWarningsBuildNothing()
{
    QLoggingCategory::setFilterRules(QStringLiteral("sx.warning=false"));
    LogCapture log;
    TestObjects::FakeException e(5);
    SX::Exceptions::logSxException(QStringLiteral("ctx"), &e);
    SX::Exceptions::logStdException(QStringLiteral("ctx"), std::runtime_error("x"));
    SX::Exceptions::logUnknownException(QStringLiteral("ctx"));
    QVERIFY(log.messages().isEmpty());
    // An empty log alone would also fit a line that was built and then dropped. Zero reads prove
    // that the code was not even fetched while the category was off.
    QCOMPARE(e.reads, 0);
}

void TestSxExceptions::guardTurnsEveryExceptionIntoFalse()
{
    LogCapture log;
    TestObjects::FakeException e(SX::SxErrorOutOfRange);
    int ran = 0;
    QVERIFY(SX::guarded(QStringLiteral("ok()"), [&] { ++ran; }));
    QVERIFY(!SX::guarded(QStringLiteral("sx()"), [&] { throw static_cast<SX::IException*>(&e); }));
    QVERIFY(!SX::guarded(QStringLiteral("std()"), [] { throw std::logic_error("bad"); }));
    // An int is neither an engine exception pointer nor a std::exception, so only a catch-all
    // handler can take it.
    QVERIFY(!SX::guarded(QStringLiteral("int()"), [] { throw 7; }));
    QCOMPARE(ran, 1);
    // Three lines for four calls: the successful guard logs nothing. The order is that of the
    // calls.
    QCOMPARE(log.texts(QStringLiteral("sx")),
             (QStringList{QStringLiteral("sx() \"FAILED! SX exception:\" SxErrorOutOfRange"),
                          QStringLiteral("std() \"FAILED! Std exception:\" bad"),
                          QStringLiteral("int() \"FAILED! Unknown exception\"")}));
}

// 0 answers, 1 throws an engine exception, 2 a standard one, 3 anything else.
void TestSxExceptions::typedGuards_data()
{
    QTest::addColumn<int>("failure");
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("logged");
    QTest::newRow("answers") << 0 << 42 << QStringLiteral("kept") << QString();
    QTest::newRow("engine") << 1 << -1 << QStringLiteral("SxErrorPathNotFound")
                            << QStringLiteral("call() \"FAILED! SX exception:\" SxErrorPathNotFound");
    QTest::newRow("standard") << 2 << -1 << QStringLiteral("bad alloc here")
                              << QStringLiteral("call() \"FAILED! Std exception:\" bad alloc here");
    QTest::newRow("other") << 3 << -1 << QStringLiteral("UnknownException")
                           << QStringLiteral("call() \"FAILED! Unknown exception\"");
}

void TestSxExceptions::typedGuards()
{
    QFETCH(int, failure);
    QFETCH(int, value);
    QFETCH(QString, code);
    QFETCH(QString, logged);
    TestObjects::FakeException e(SX::SxErrorPathNotFound);
    const auto call = [&]() -> int {
        if (failure == 1)
            throw static_cast<SX::IException*>(&e);
        if (failure == 2)
            throw std::runtime_error("bad alloc here");
        if (failure == 3)
            throw 3.5;
        return 42;
    };
    // The row that answers must give an empty list, not a list holding one empty string.
    const QStringList expectedLog = logged.isEmpty() ? QStringList() : QStringList{logged};

    LogCapture log;
    QCOMPARE(SX::guarded(QStringLiteral("call()"), call, -1), value);
    QCOMPARE(log.texts(QStringLiteral("sx")), expectedLog);

    // Cleared so that the second guard is compared with the same single line and not with both
    // calls' lines.
    log.clear();
    // A marker that must survive success. On failure it is replaced by the error name, by the text
    // of the standard exception, or by "UnknownException".
    QString failureCode = QStringLiteral("kept");
    QCOMPARE(SX::guardedWithCode(QStringLiteral("call()"), call, failureCode), failure == 0);
    QCOMPARE(failureCode, code);
    QCOMPARE(log.texts(QStringLiteral("sx")), expectedLog);

    // A pointer answer falls back to null.
    int target = 0;
    // call() returns 42 or throws, so the lambda's own nullptr is not reached; a null result comes
    // from the guard's fallback.
    int* const answered = SX::guarded(
        QStringLiteral("call()"), [&]() -> int* { return call() ? &target : nullptr; }, nullptr);
    QCOMPARE(answered, failure == 0 ? &target : nullptr);
}

void TestSxExceptions::lastErrorText()
{
    wynwin::SetLastError(0);
    QCOMPARE(SX::Exceptions::lastErrorText(), QString());

    wynwin::SetLastError(5);
    // The system's message keeps its line break, and the code follows in parentheses.
    QCOMPARE(SX::Exceptions::lastErrorText(), QStringLiteral("Access is denied.\n (5)"));

    // A failed load keeps the loader's own text, still ending in the line break.
    QVERIFY(!wynwin::LoadLibraryW(L"/nonexistent/libnothing.so"));
    QCOMPARE(wynwin::GetLastError(), 126u);
    const QString text = SX::Exceptions::lastErrorText();
    QVERIFY2(text.startsWith(QStringLiteral("/nonexistent/libnothing.so: cannot open shared object file")),
             qPrintable(text));
    QVERIFY(text.endsWith(QStringLiteral("\n (126)")));

    // Setting the error drops the kept text; codes without an own text use the system's.
    wynwin::SetLastError(126);
    // The same code 126 as after the failed load, now with a different text, which shows that the
    // loader's text went with SetLastError and is not looked up by code.
    QCOMPARE(SX::Exceptions::lastErrorText(), QStringLiteral("The specified module could not be found.\n (126)"));
    wynwin::SetLastError(2);
    QCOMPARE(SX::Exceptions::lastErrorText(), QStringLiteral("No such file or directory\n (2)"));
}

void TestSxExceptions::safePtrRelease()
{
    LogCapture log;
    SX::SafePtr<TestObjects::IThrowingObject> empty;
    // Releasing an empty holder counts as success and logs nothing.
    QVERIFY(empty.release());
    QVERIFY(log.messages().isEmpty());

    TestObjects::ThrowingObject object;
    SX::SafePtr<TestObjects::IThrowingObject> held(&object);
    QVERIFY(held.release());
    QCOMPARE(object.refs, 0ul);
    QVERIFY(log.messages().isEmpty());

    object.refs = 1;
    object.throwOnRelease = true;
    // The holder still points at the object after the successful release above; otherwise this
    // call would find it empty and return true.
    QVERIFY(!held.release());
    QCOMPARE(held.get(), static_cast<TestObjects::IThrowingObject*>(&object));
    QCOMPARE(log.texts(QStringLiteral("sx")),
             QStringList{QStringLiteral("TestObjects::IThrowingObject::Release() \"FAILED! SX exception:\" SxErrorInvalidUse")});
    held.clear();
}

// Holders moved keep the one reference they were given: those of a vector that grows, and one
// assigned what a function returned over what it held.
void TestSxExceptions::safePtrMovesHandReferencesOver()
{
    TestObjects::ThrowingObject object;
    SX::SafePtr<TestObjects::IThrowingObject> first(&object);
    QVector<SX::SafePtr<TestObjects::IThrowingObject>> held;
    for (int i = 0; i < 40; ++i)
        held.append(first);
    // One reference from the start plus one for each of the 40 copies. Moves during growth must
    // neither add nor drop any, or the count would differ.
    QCOMPARE(object.refs, 41ul);
    for (auto& p : held)
        QVERIFY(p.release());
    QCOMPARE(object.refs, 1ul);

    TestObjects::ThrowingObject other;
    // Adds the reference that the returned holder takes over, as an engine function handing out a
    // new reference would.
    const auto newReference = [](TestObjects::ThrowingObject* o) {
        o->AddRef();
        return SX::SafePtr<TestObjects::IThrowingObject>(o);
    };
    first = newReference(&other);
    // Assigning gave up the last reference to object, 1 to 0, while other rose from 1 to 2 in
    // newReference.
    QCOMPARE(object.refs, 0ul);
    QCOMPARE(other.refs, 2ul);
    first = newReference(&other);
    // newReference raises the count to 3 and the assignment drops the reference held before, which
    // leaves 2 although both holders point at the same object.
    QCOMPARE(other.refs, 2ul);
    QVERIFY(first.release());
    QCOMPARE(other.refs, 1ul);
}

QTEST_GUILESS_MAIN(TestSxExceptions)
#include "tst_sxexceptions.moc"
