/*
 * Prints a stroke's pen, width range and presets, restoring the debug stream's settings
 * afterwards.
 */
#include "objectstrokestruct.h"

QDebug operator<<(QDebug debug, const ObjectStrokeStruct& stroke)
{
    QDebugStateSaver saver(debug);
    debug.nospace() << "ObjectStrokeStruct(" << stroke.pen << ' ' << stroke.widthRange << ' ' << stroke.widthPresets
                    << ')';
    return debug;
}
