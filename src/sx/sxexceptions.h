#pragma once
// Logging of engine failures, and the guard every engine call runs in.

#include <sx/sxbase.h>

#include <QLoggingCategory>
#include <QString>

#include <exception>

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

// Runs one engine call; any exception is logged with callText and answered with false.
template <class F>
bool guarded(const QString& callText, F&& call)
{
    try {
        call();
        return true;
    } catch (SX::IException* e) {
        Exceptions::logSxException(callText, e);
    } catch (const std::exception& e) {
        Exceptions::logStdException(callText, e);
    } catch (...) {
        Exceptions::logUnknownException(callText);
    }
    return false;
}

} // namespace SX
