#pragma once
// The editor's vocabulary of engine object kinds: one bit per kind, so that callers can hold sets.
// A classified object gets exactly one bit; 0 is an unclassified object.

#include <QMetaType>
#include <QtGlobal>

namespace SX {
namespace ObjectTypes {

enum ObjectType : quint64 {
    ContentGroup = 0x1,
    ContentText = 0x2,
    ContentRaster = 0x8,
    ContentRect = 0x10,
    ContentCircle = 0x20,
    ContentLine = 0x80,
    ContentArrow = 0x100,
    ContentVector = 0x200,
    ContentShape = 0x1000,
    AnnotFreeText = 0x10000,
    AnnotNote = 0x20000,
    AnnotAreaHighlight = 0x40000,
    AnnotHighlight = 0x80000,
    AnnotUnderline = 0x100000,
    AnnotStrikeout = 0x200000,
    AnnotSquiggly = 0x400000,
    AnnotSquare = 0x800000,
    AnnotCircle = 0x1000000,
    AnnotPolygon = 0x2000000,
    AnnotPolyline = 0x4000000,
    AnnotLine = 0x8000000,
    AnnotArrow = 0x10000000,
    AnnotInk = 0x20000000,
    AnnotPopup = 0x80000000,
    AnnotStamp = 0x100000000,
    AnnotWidget = 0x200000000,
    AnnotLink = 0x400000000,
    AnnotOther = 0x800000000,
};

} // namespace ObjectTypes
} // namespace SX

Q_DECLARE_METATYPE(SX::ObjectTypes::ObjectType)
