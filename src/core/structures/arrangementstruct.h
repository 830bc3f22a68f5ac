#pragma once
// The place of a page object in the stacking order of its page: its index in the page's content
// list (0 is the back) and the length of that list when the value was read.

#include <QDebug>
#include <QMetaType>
#include <QtGlobal>

struct ArrangementStruct {
    quint32 index = 0;
    quint32 count = 0;

    bool operator==(const ArrangementStruct& other) const { return index == other.index && count == other.count; }
    bool operator!=(const ArrangementStruct& other) const { return !(*this == other); }
};

Q_DECLARE_METATYPE(ArrangementStruct)

QDebug operator<<(QDebug debug, const ArrangementStruct& arrangement);
