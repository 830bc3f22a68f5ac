#pragma once
// The editor's vocabulary of engine object kinds: one bit per kind, so that callers can hold sets.
// A classified object gets exactly one bit; 0 is an unclassified object.

#include <sx/sxbase.h>

#include <QList>
#include <QMetaType>
#include <QString>
#include <QtGlobal>

namespace SX {

namespace PDF {
struct IDocument;
struct IAnnot;
} // namespace PDF
namespace Content {
struct IRichObject;
} // namespace Content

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

// Masks of the predicates below.
constexpr quint64 ShapeAnnotMask = AnnotSquare | AnnotCircle | AnnotPolygon | AnnotPolyline | AnnotLine | AnnotArrow;
constexpr quint64 TextMarkupMask =
    AnnotAreaHighlight | AnnotHighlight | AnnotUnderline | AnnotStrikeout | AnnotSquiggly;
constexpr quint64 ShapeOrVectorMask = ContentRect | ContentCircle | ContentLine | ContentArrow | ContentVector;
constexpr quint64 ContentMask = ContentGroup | ContentText | ContentRaster | ContentRect | ContentCircle | ContentLine |
                                ContentArrow | ContentVector | ContentShape;
constexpr quint64 AnnotMask = 0xFBFFF0000ull;

// The identifiers the editor writes into the annotations it creates.
QString areaHighlightIdent();
QString typewriterIdent();

// One bit, or 0 for null, for objects of other kinds, for content objects that no longer exist and
// for content whose kind has no bit. Engine getters are called unguarded: the caller guards.
quint64 objectType(IRefObject* object);
// The bit of a content object's target; 0 for null and for blank and composite objects.
quint64 contentObjectType(Content::IRichObject* object);

bool isAnnot(IRefObject* object);
bool isContentObject(IRefObject* object);
bool isMarkupAnnot(IRefObject* object);
// A line annotation with an ending at its start or its end.
bool isArrow(IRefObject* object);
bool isFreeText(IRefObject* object);
bool isTypewriter(IRefObject* object);
bool isStickyNote(IRefObject* object);
bool isStamp(IRefObject* object);
bool isText(IRefObject* object);
bool isInk(IRefObject* object);
bool isShapeAnnot(IRefObject* object);
bool isTextMarkup(IRefObject* object);
bool isShapeOrVector(IRefObject* object);

// The engine's annot_type filter for a set of bits; content bits and AnnotOther add nothing.
quint32 toSxAnnotTypes(quint64 types);

} // namespace ObjectTypes

// Identity of two content objects (trunks); false when either is null, is not a content object or
// no longer exists. Annotations are compared by pointer instead.
bool isSameObject(IRefObject* left, IRefObject* right);

// The index of the page that holds the annotation, or -1 (all bits set) when no page does.
unsigned annotPageIndex(PDF::IDocument* document, PDF::IAnnot* annot);

// The vector parts of a content object: the object itself when it is a vector, the vector items of
// a shape group; borrowed pointers.
QList<Content::IRichObject*> getVectorObjects(IRefObject* object);

} // namespace SX

Q_DECLARE_METATYPE(SX::ObjectTypes::ObjectType)
