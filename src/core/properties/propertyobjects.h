#pragma once
// What the property classes need to know of engine objects: the annotation or the live rich object
// behind an object, and colour comparisons as the engine stores colours (8-bit RGB, no alpha).
// Engine getters are called unguarded: the caller guards.

#include "sx/sxconvert.h"

#include <sx/sxcontent.h>
#include <sx/sxenums.h>
#include <sx/sxpdf.h>

#include <QColor>
#include <QString>

namespace PropertyObjects {

inline SX::PDF::IAnnot* asAnnot(SX::IRefObject* object)
{
    return object && object->get_ObjectKind() == SX::object_kind_annot ? static_cast<SX::PDF::IAnnot*>(object) : nullptr;
}

// The live rich object behind a content object, or null.
inline SX::Content::IRichObject* asRichObject(SX::IRefObject* object)
{
    if (!object || object->get_ObjectKind() != SX::object_kind_content)
        return nullptr;
    auto* trunk = static_cast<SX::Content::IObjectTrunk*>(object);
    return trunk->Exists() ? trunk->GetTargetObject() : nullptr;
}

// A colour that is there to be written: valid and not fully transparent.
inline bool isPresent(const QColor& color)
{
    return color.isValid() && color.alpha() != 0;
}

// Equal as the engine keeps them: both missing, or the same RGB.
inline bool sameRgb(const QColor& a, const QColor& b)
{
    if (a.isValid() != b.isValid())
        return false;
    return !a.isValid() || (a.rgb() & 0xffffff) == (b.rgb() & 0xffffff);
}

// A number as the debug texts print it.
inline QString num(double value)
{
    return QString::number(value, 'g');
}

} // namespace PropertyObjects
