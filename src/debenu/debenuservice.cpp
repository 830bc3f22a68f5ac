/*
 * Keeps no state, so init and unload can be called in any order.
 */
#include "debenu/debenuservice.h"

#include <QCoreApplication>

namespace DebenuService {

bool init()
{
    return true;
}

void unload()
{
}

QString libraryPath()
{
    return QCoreApplication::applicationDirPath();
}

} // namespace DebenuService
