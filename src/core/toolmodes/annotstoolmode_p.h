/*
 * Wraps single engine reads so that a null object or a failing call gives a neutral value: false,
 * 0, null, -1 or an empty list. Callers test that value instead of handling errors themselves, and
 * asAnnot narrows a plain object to an annotation before annotType asks for its type.
 */
#pragma once
// Small guarded engine reads the parts of the annotation tool mode share.

#include "sx/sxexceptions.h"
#include "sx/sxobjecttypes.h"
#include "sx/sxptr.h"

#include <sx/sxenums.h>
#include <sx/sxpdf.h>
#include <sx/sxviewer.h>

#include <QList>
#include <QString>

namespace AnnotsToolModeDetail {

// The null test comes first, so the functor may use the object without a test of its own.
template <class F>
inline bool objectTest(SX::IRefObject* object, F test)
{
    return object && SX::guarded(QStringLiteral("SX::ObjectTypes"), [&] { return test(object); }, false);
}

inline quint64 objectTypeOf(SX::IRefObject* object)
{
    return object ? SX::guarded(QStringLiteral("SX::ObjectTypes::objectType()"), [object] { return SX::ObjectTypes::objectType(object); },
                                quint64(0))
                  : 0;
}

inline SX::PDF::IAnnot* asAnnot(SX::IRefObject* object)
{
    if (!object)
        return nullptr;
    // The static_cast below checks nothing, so the kind has to be read and compared first.
    const int kind = SX::guarded(QStringLiteral("get_ObjectKind()"), [object] { return object->get_ObjectKind(); }, 0);
    return kind == SX::object_kind_annot ? static_cast<SX::PDF::IAnnot*>(object) : nullptr;
}

inline int annotType(SX::PDF::IAnnot* annot)
{
    return annot ? SX::guarded(QStringLiteral("sxAnnot->get_Type()"), [annot] { return annot->get_Type(); }, -1) : -1;
}

// The marked annotations of the engine's annotation tool, new references.
inline QList<SX::ObjPtr<SX::PDF::IAnnot>> markedAnnots(SX::Viewer::IToolStateAnnot* annots)
{
    QList<SX::ObjPtr<SX::PDF::IAnnot>> out;
    // annots must not be null here. If a call fails midway, the references gathered before it are
    // still returned.
    SX::guarded(QStringLiteral("sxToolStateAnnot->GetMarked()"), [&] {
        const unsigned count = annots->get_MarkedCount();
        for (unsigned i = 0; i < count; ++i)
            out.append(SX::ObjPtr<SX::PDF::IAnnot>(annots->GetMarked(i)));
    });
    return out;
}

// The page of the current engine tool state; -1 when none.
inline int toolStatePage(SX::Viewer::IToolState* state)
{
    return state ? SX::guarded(QStringLiteral("sxToolState->get_Page()"), [state] { return state->get_Page(); }, -1) : -1;
}

} // namespace AnnotsToolModeDetail
