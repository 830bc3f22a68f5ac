#pragma once
// Names of engine values for the logs.

#include <sx/sxbase.h>

#include <QString>

namespace SX {
namespace Debug {

// The name of the exception's error code; "SxNullException" for null.
QString exceptionToString(SX::IException* exception);

} // namespace Debug
} // namespace SX
