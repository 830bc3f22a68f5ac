/*
 * Prints a stacking place for the logs, such as "Arrangement{2 of 5}"; index counts from 0.
 */
#include "core/structures/arrangementstruct.h"

QDebug operator<<(QDebug debug, const ArrangementStruct& arrangement)
{
    const QDebugStateSaver saver(debug);
    debug.noquote().nospace() << QStringLiteral("Arrangement{%1 of %2}").arg(arrangement.index).arg(arrangement.count);
    return debug;
}
