// What the object properties panel reads and writes through a tool mode: the property types to
// offer, their values, new values for the selection (as undo commands) or for the current tool's
// defaults, and the recording of the engine's own moves and resizes as transform commands.

#include "core/abstracttoolmode.h"
#include "core/abstracttoolmode_p.h"

#include "core/currentdefaults.h"
#include "core/docwrapper.h"
#include "core/toolmodesprovider.h"
#include "core/undostack.h"
#include "shared/defaultsprovider.h"
#include "shared/logging.h"
#include "sx/sxexceptions.h"
#include "sx/sxobjecttypes.h"

#include <sx/sxenums.h>
#include <sx/sxviewer.h>

namespace {

// Gives 0 for a null object and for a failed read, so callers can compare the kind without testing
// the pointer first.
int kindOf(SX::IRefObject* object)
{
    return object ? SX::guarded(QStringLiteral("get_ObjectKind()"), [object] { return object->get_ObjectKind(); }, 0) : 0;
}

} // namespace

// Builds the list in two steps: first by the current tool, then with additions for a single
// selected object. The select tools offer what the object itself has, whereas the drawing tools
// offer fixed types that act on their defaults. With several objects selected, a select tool
// offers nothing.
QVector<int> AbstractToolMode::availablePropertyTypes() const
{
    using T = Enums::ToolType;
    QVector<int> types;
    switch (toolType()) {
    case T::ContentSelectTool:
    case T::AnnotsSelectTool:
        if (selection.items.size() == 1) {
            SelObject item = selection.items.first();
            for (int type : {Enums::CharFormat, Enums::Fill, Enums::Geometry, Enums::Opacity, Enums::Stroke}) {
                const ObjectPropertyPtr p = item.property(unsigned(type));
                // A property that exists but is not set is left out, so the panel shows no field
                // without a value.
                if (p && p->isSet())
                    types << type;
            }
        }
        break;
    case T::ContentEditTextTool: types = {Enums::CharFormat, Enums::Opacity}; break;
    case T::ContentDrawRectTool:
    case T::ContentDrawCircleTool:
    case T::AnnotsDrawRectTool:
    case T::AnnotsDrawCircleTool: types = {Enums::Stroke, Enums::Fill, Enums::Opacity}; break;
    case T::ContentDrawLineTool:
    case T::ContentDrawArrowTool:
    case T::AnnotsDrawLineTool:
    case T::AnnotsPencilTool: types = {Enums::Stroke, Enums::Opacity}; break;
    case T::AnnotsTypewriterTool: types = {Enums::CharFormat}; break;
    case T::AnnotsStickyNoteTool: types = {Enums::Fill, Enums::Opacity}; break;
    case T::AnnotsAreaHighlightTool:
    case T::AnnotsTextHighlightTool: types = {Enums::Fill}; break;
    case T::AnnotsTextUnderlineTool:
    case T::AnnotsTextStrikeoutTool:
    case T::AnnotsTextWavyUnderlineTool:
    case T::AnnotsDrawArrowTool: types = {Enums::Stroke}; break;
    case T::AnnotsEraserTool: types = {Enums::EraserDiameter}; break;
    default: break;
    }
    // This applies on top of any tool but the eraser, whose diameter has nothing to do with a
    // selected object. An annotation adds its description if that is set.
    if (selection.items.size() == 1 && toolType() != T::AnnotsEraserTool) {
        SelObject item = selection.items.first();
        const int kind = kindOf(item.object());
        if (kind == SX::object_kind_annot) {
            const ObjectPropertyPtr description = item.property(Enums::AnnotDescription);
            if (description && description->isSet())
                types << Enums::AnnotDescription;
        } else if (kind == SX::object_kind_content && !getActiveTextEditor()) {
            // Content offers its arrangement just while no text is being edited. With the text
            // editing tool and an open editor the list therefore stays at character format and
            // opacity.
            types << Enums::Arrangement;
        }
    }
    return types;
}

// Answers from the single selected object, or from the current tool's defaults when nothing is
// selected. With several objects there is no one value to show, so the result is an invalid
// QVariant.
QVariant AbstractToolMode::property(Enums::ObjectPropertyType type) const
{
    DefaultsProvider* values = currentDefaults();
    // The eraser diameter belongs to the tool and not to an object, so it is answered before the
    // selection is looked at.
    if (type == Enums::EraserDiameter)
        return values ? QVariant(values->eraserDiameter()) : QVariant();
    if (selection.items.size() == 1) {
        SelObject item = selection.items.first();
        const ObjectPropertyPtr p = item.property(unsigned(type));
        return p ? p->toVariant() : QVariant();
    }
    if (!selection.items.isEmpty() || !values)
        return {};
    const Enums::ToolMode mode = provider() ? provider()->currentToolMode() : Enums::ToolMode::Null;
    switch (type) {
    // Character formats are kept per tool mode, one for content and one for annotations, whereas
    // pen, brush and opacity below are kept per tool type.
    case Enums::CharFormat:
        if (mode == Enums::ToolMode::ContentMode)
            return QVariant::fromValue(values->contentCharFormat());
        if (mode == Enums::ToolMode::AnnotsMode)
            return QVariant::fromValue(values->annotCharFormat());
        return {};
    case Enums::Stroke: return QVariant::fromValue(values->pen(toolType()));
    case Enums::Fill: return QVariant::fromValue(values->brush(toolType()));
    case Enums::Opacity: return values->opacity(toolType());
    case Enums::AnnotAuthor: return DefaultsProvider::creator();
    case Enums::AnnotDescription: return QString();
    default: return {};
    }
}

// Applies a value to the selected objects, if there are any, and then also stores it among the
// defaults, so that the next object drawn takes it over. Without a tool state neither happens.
void AbstractToolMode::setProperty(Enums::ObjectPropertyType type, const QVariant& value)
{
    SX::Viewer::IToolState* state = sxToolState();
    if (!state)
        return;
    DefaultsProvider* values = currentDefaults();
    if (type == Enums::EraserDiameter) {
        if (SX::Viewer::IToolStateEraser* eraser = sxToolStateEraser()) {
            const int diameter = value.toInt();
            // The size goes to the engine's eraser at once, while the stored default is written
            // just when the diameter differs. With any other tool active the value is dropped.
            SX::guarded(QStringLiteral("sxToolStateEraser->set_Size()"), [eraser, diameter] { eraser->set_Size(double(diameter)); });
            if (values && diameter != values->eraserDiameter())
                values->setEraserDiameter(diameter);
            if (provider())
                emit provider()->updatePropertiesUiRequest();
        }
        return;
    }
    const Enums::ToolMode mode = provider() ? provider()->currentToolMode() : Enums::ToolMode::Null;
    SX::IRefObject* only = selection.items.size() == 1 ? selection.items.first().object() : nullptr;
    const bool newTypewriter =
        only && SX::guarded(QStringLiteral("SX::ObjectTypes::isTypewriter()"), [only] { return SX::ObjectTypes::isTypewriter(only); }, false);
    if (newTypewriter) {
        // Nothing typed yet: the first text is the change worth undoing.
        if (const ObjectPropertyPtr p = createObjectPropertyFromVariant(type, doc, value))
            p->applyTo(only);
    } else if (!selection.items.isEmpty() && doc && doc->undoStack()) {
        UndoStack* stack = doc->undoStack();
        const int page = SX::guarded(QStringLiteral("sxToolState->get_Page()"), [state] { return state->get_Page(); }, -1);
        // The last argument opens a macro for more than one object: a change to three objects is
        // then undone in one step, while a single command needs no group. The macro lasts until
        // the end of this branch.
        MacroScope macro(stack,
                         mode == Enums::ToolMode::ContentMode ? QStringLiteral("Content: Change property for multiple objects")
                                                              : QStringLiteral("Annots: Change property for multiple objects"),
                         selection.items.size() > 1);
        // The commands change the objects, and with them the cached properties of this selection.
        const QVector<SelObject> items = selection.items;
        for (const SelObject& item : items) {
            // The property is created anew for each object, so no two undo commands share one. A
            // value that cannot be turned into a property yields null and pushes nothing.
            if (const ObjectPropertyPtr p = createObjectPropertyFromVariant(type, doc, value))
                stack->pushPropertyCommand(unsigned(std::max(page, 0)), item.object(), p);
        }
    }
    if (!values)
        return;
    switch (type) {
    case Enums::CharFormat:
        if (mode == Enums::ToolMode::ContentMode) {
            CharFormatStruct_v2 format = values->contentCharFormat();
            // The new value is merged into a copy of the stored format, which is written back just
            // when update() returns true.
            if (format.update(value.value<CharFormatStruct_v2>())) {
                // New text never starts underlined or with an alignment of its own.
                format.hasUnderline = false;
                format.underline = false;
                format.hasAlignment = false;
                format.alignment = CharFormatStruct_v2::AlignUndefined;
                values->setContentCharFormat(format);
            }
        } else if (mode == Enums::ToolMode::AnnotsMode) {
            CharFormatStruct_v2 format = values->annotCharFormat();
            if (format.update(value.value<CharFormatStruct_v2>()))
                values->setAnnotCharFormat(format);
        }
        break;
    // The value arrives as a whole stroke structure, but the pen is the one part kept as the
    // tool's default.
    case Enums::Stroke: values->setPen(toolType(), value.value<ObjectStrokeStruct>().pen); break;
    case Enums::Fill: values->setBrush(toolType(), value.value<QBrush>()); break;
    case Enums::Opacity: values->setOpacity(toolType(), value.toDouble()); break;
    default: break;
    }
}

// Finds out which selected objects were moved or resized by comparing the geometry cached earlier
// with the one read now. Each entry carries the old geometry, which is what an undo needs.
QList<AbstractToolMode::GeometryChange> AbstractToolMode::geometryChanges()
{
    QList<GeometryChange> changes;
    // The copy must be taken before the loop, because rereadProperty() works on the live items. It
    // is the copy that preserves the state from before the change.
    const ToolSelection copy = cloneSelection();
    for (int i = 0; i < selection.items.size() && i < copy.items.size(); ++i) {
        SelObject before = copy.items.at(i);
        const ObjectPropertyPtr old = before.property(Enums::Geometry);
        const ObjectPropertyPtr now = selection.items[i].rereadProperty(Enums::Geometry);
        // Objects whose geometry cannot be read, before or now, are skipped together with the
        // unchanged ones.
        if (!old || !now || old->equals(*now))
            continue;
        SX::IRefObject* object = selection.items.at(i).object();
        // The change holds a reference of its own, so the object stays alive even if the selection
        // is altered while the commands are pushed. AddRef() balances the release by ObjPtr.
        object->AddRef();
        changes.append({SX::ObjPtr<SX::IRefObject>(object), old});
    }
    return changes;
}

// Expects the objects to be changed already and records that change for undo. Returns true when at
// least one command was pushed, which moveSelection() passes on as its own result; false means no
// page, no undo stack or no change.
bool AbstractToolMode::registerGeometryChangesInUndoStack()
{
    SX::Viewer::IToolState* state = sxToolState();
    const int page = state ? SX::guarded(QStringLiteral("sxToolState->get_Page()"), [state] { return state->get_Page(); }, -1) : -1;
    UndoStack* stack = doc ? doc->undoStack() : nullptr;
    if (page < 0 || !stack)
        return false;
    const QList<GeometryChange> changes = geometryChanges();
    if (changes.isEmpty())
        return false;
    if (SX::Viewer::IToolStateEraser* eraser = sxToolStateEraser()) {
        // The engine forgets the stroke that made the changes but keeps its size.
        SX::guarded(QStringLiteral("sxToolStateEraser->ResetTool()"), [eraser] {
            // The size has to be read before ResetTool() and set again after it; the order is what
            // carries it over.
            const double size = eraser->get_Size();
            eraser->ResetTool();
            eraser->set_Size(size);
        });
    }
    MacroScope macro(stack, QStringLiteral("Transform multiple objects"), changes.size() > 1);
    for (const GeometryChange& change : changes)
        stack->pushTransformCommand(unsigned(page), change.object.get(), change.before);
    // Closing the macro here, rather than at the end of the method, completes the undo step before
    // the viewer is redrawn.
    macro.close();
    if (sxToolStatePageContent())
        doc->invalidateViewerImmediately(true, false);
    return true;
}

// Drops one cached value so that the next read fetches it afresh. An object that is not selected
// has nothing cached here and is passed over, but the UI update is still requested if asked for.
void AbstractToolMode::invalidateSelectedObjectProperty(SX::IRefObject* object, Enums::ObjectPropertyType type, bool requestUiUpdate)
{
    const int index = indexOfSelected(object);
    if (index >= 0)
        selection.items[index].invalidateProperty(unsigned(type));
    if (requestUiUpdate && provider())
        emit provider()->updatePropertiesUiRequest();
}
