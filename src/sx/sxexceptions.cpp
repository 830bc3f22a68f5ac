/*
 * Turns caught failures into warnings of one logging category. Each logger checks that category
 * first, so a muted one costs no text building, then joins the caller's context with what the
 * exception says. The guards call the loggers from their catch blocks; lastErrorText stands apart
 * and words the thread's system error.
 */
#include "sx/sxexceptions.h"

#include "sx/sxdebug.h"

#include <wynwin/library.h>

#include <QDebug>

namespace SX {

const QLoggingCategory& lcSx()
{
    static const QLoggingCategory category("sx");
    return category;
}

namespace Exceptions {

void logSxException(const QString& context, SX::IException* exception)
{
    if (!lcSx().isWarningEnabled())
        return;
    QMessageLogger(nullptr, 0, nullptr, lcSx().categoryName()).warning()
        << context.toUtf8().constData() << QStringLiteral("FAILED! SX exception:")
        << SX::Debug::exceptionToString(exception).toUtf8().constData();
}

void logStdException(const QString& context, const std::exception& exception)
{
    if (!lcSx().isWarningEnabled())
        return;
    QMessageLogger(nullptr, 0, nullptr, lcSx().categoryName()).warning()
        << context.toUtf8().constData() << QStringLiteral("FAILED! Std exception:")
        << QString::fromLocal8Bit(exception.what()).toUtf8().constData();
}

void logUnknownException(const QString& context)
{
    if (!lcSx().isWarningEnabled())
        return;
    QMessageLogger(nullptr, 0, nullptr, lcSx().categoryName()).warning()
        << context.toUtf8().constData() << QStringLiteral("FAILED! Unknown exception");
}

QString lastErrorText()
{
    // Read before anything else runs, because another system call may overwrite the thread's error
    // value, and building the message text could make one.
    const wynwin::DWORD code = wynwin::GetLastError();
    if (code == 0)
        return QString();
    return QStringLiteral("%1 (%2)").arg(wynwin::SystemErrorMessage(code)).arg(code);
}

} // namespace Exceptions
} // namespace SX
