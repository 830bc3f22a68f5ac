#include "sxdebug.h"

namespace SX {
namespace Debug {

QString exceptionToString(SX::IException* exception)
{
    if (!exception)
        return QStringLiteral("SxNullException");
    switch (exception->get_Code()) {
    case SxErrorNone: return QStringLiteral("SxErrorNone");
    case SxErrorPathNotFound: return QStringLiteral("SxErrorPathNotFound");
    case SxErrorAccessDenied: return QStringLiteral("SxErrorAccessDenied");
    case SxErrorOutOfMemory: return QStringLiteral("SxErrorOutOfMemory");
    case SxErrorOutOfSpace: return QStringLiteral("SxErrorOutOfSpace");
    case SxErrorLibrary: return QStringLiteral("SxErrorLibrary");
    case SxErrorSystem: return QStringLiteral("SxErrorSystem");
    case SxErrorOutOfRange: return QStringLiteral("SxErrorOutOfRange");
    case SxErrorPermDenied: return QStringLiteral("SxErrorPermDenied");
    case SxErrorInvalidFormat: return QStringLiteral("SxErrorInvalidFormat");
    case SxErrorNotImplemented: return QStringLiteral("SxErrorNotImplemented");
    case SxErrorInvalidParam: return QStringLiteral("SxErrorInvalidParam");
    case SxErrorInvalidUse: return QStringLiteral("SxErrorInvalidUse");
    case SxErrorNonConform: return QStringLiteral("SxErrorNonConform");
    case SxErrorBreakProcessing: return QStringLiteral("SxErrorBreakProcessing");
    case SxErrorDocSecurity: return QStringLiteral("SxErrorDocSecurity");
    case SxErrorCryptoEngine: return QStringLiteral("SxErrorCryptoEngine");
    case SxErrorInternetConnect: return QStringLiteral("SxErrorInternetConnect");
    default: return QStringLiteral("SxErrorUndefined");
    }
}

} // namespace Debug
} // namespace SX
