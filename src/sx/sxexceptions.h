#pragma once
// Logging of engine failures, and the guard every engine call runs in.

#include "sx/sxdebug.h"

#include <sx/sxbase.h>

#include <QLoggingCategory>
#include <QString>

#include <exception>
#include <type_traits>

namespace SX {

// The bridge's logging category "sx".
const QLoggingCategory& lcSx();

namespace Exceptions {

void logSxException(const QString& context, SX::IException* exception);
void logStdException(const QString& context, const std::exception& exception);
void logUnknownException(const QString& context);

// The calling thread's last system error as "%1 (%2)"; empty when that error is 0.
QString lastErrorText();

} // namespace Exceptions

namespace Internal {

// The one place that catches for the bridge. failureCode, when given, receives the engine's
// error-code name, the standard exception's text or "UnknownException": the code text that error
// messages and error ids show.
// callText() makes the text only when the call failed.
template <class T, class F>
bool guardedCallMakingText(const T& callText, F&& call, QString* failureCode)
{
    try {
        call();
        return true;
    } catch (SX::IException* e) {
        Exceptions::logSxException(callText(), e);
        if (failureCode)
            *failureCode = Debug::exceptionToString(e);
    } catch (const std::exception& e) {
        Exceptions::logStdException(callText(), e);
        if (failureCode)
            *failureCode = QString::fromLocal8Bit(e.what());
    } catch (...) {
        Exceptions::logUnknownException(callText());
        if (failureCode)
            *failureCode = QStringLiteral("UnknownException");
    }
    return false;
}

template <class F>
bool guardedCall(const QString& callText, F&& call, QString* failureCode)
{
    return guardedCallMakingText([&callText]() -> const QString& { return callText; }, call, failureCode);
}

} // namespace Internal

// Runs one engine call; any exception is logged with callText and answered with false.
template <class F>
bool guarded(const QString& callText, F&& call)
{
    return Internal::guardedCall(callText, call, nullptr);
}

// As guarded, the text made by makeText() only when the call fails: for calls made many times over.
template <class T, class F>
bool guardedMakingText(const T& makeText, F&& call)
{
    return Internal::guardedCallMakingText(makeText, call, nullptr);
}

// Runs one engine call that answers a value: its value, or fallback when it throws.
template <class F>
std::decay_t<std::invoke_result_t<F&>> guarded(const QString& callText, F&& call,
                                               std::decay_t<std::invoke_result_t<F&>> fallback)
{
    std::decay_t<std::invoke_result_t<F&>> result = fallback;
    if (!Internal::guardedCall(callText, [&] { result = call(); }, nullptr))
        return fallback;
    return result;
}

// As guarded, and names the failure in failureCode (left as it was on success).
template <class F>
bool guardedWithCode(const QString& callText, F&& call, QString& failureCode)
{
    return Internal::guardedCall(callText, call, &failureCode);
}

// As guarded; an engine exception's own error code goes to errorCode (-1 for other failures).
template <class F>
bool guardedWithErrorNumber(const QString& callText, F&& call, int& errorCode)
{
    errorCode = -1;
    return Internal::guardedCall(callText, [&] {
        try {
            call();
        } catch (SX::IException* e) {
            errorCode = e ? e->get_Code() : -1;
            throw;
        }
    }, nullptr);
}

} // namespace SX
