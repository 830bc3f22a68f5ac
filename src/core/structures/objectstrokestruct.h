#pragma once
// The stroke of an object as the property editors see it: the pen, and the widths that this kind of
// object accepts and offers.

#include <QDebug>
#include <QList>
#include <QMetaType>
#include <QPair>
#include <QPen>
#include <QVariant>

struct ObjectStrokeStruct {
    QPen pen;
    QPair<double, double> widthRange{0.0, 0.0}; // smallest and largest accepted width
    QList<QVariant> widthPresets;               // doubles

    bool operator==(const ObjectStrokeStruct& other) const
    {
        return pen == other.pen && widthRange == other.widthRange && widthPresets == other.widthPresets;
    }
    bool operator!=(const ObjectStrokeStruct& other) const { return !(*this == other); }
};

Q_DECLARE_METATYPE(ObjectStrokeStruct)

QDebug operator<<(QDebug debug, const ObjectStrokeStruct& stroke);
