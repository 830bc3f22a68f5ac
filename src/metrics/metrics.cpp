#include "metrics/metrics.h"

// The usage counters of the session are not collected yet.
namespace SessionMetrics {

void startPeriodicSend(int)
{
}

void sendSessionRecord()
{
}

} // namespace SessionMetrics
