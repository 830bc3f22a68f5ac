/*
 * Drives the annotation tools on top of the engine's viewer: one table maps each tool to an engine
 * tool mode, the object kinds it accepts and a cursor, and the rest of the code reads that table.
 * begin() changes the tool; when the engine then reports a new tool state, onSxToolStateChanged()
 * sets it up to match. The selection lives in the engine, as marks in the annotation state or as
 * the one object held by the free text or shape state, so select(), deletion and Escape first ask
 * which state is active. Deletions from the keyboard and of a whole page meet in
 * removeAnnotsWithUndo() or removeAnnot(), which feed the undo stack.
 */
#include "core/toolmodes/annotstoolmode.h"
#include "core/toolmodes/annotstoolmode_p.h"

#include "core/currentdefaults.h"
#include "core/docwrapper.h"
#include "core/toolmodesprovider.h"
#include "core/undostack.h"
#include "core/viewerhostwidget.h"
#include "metrics/metrics.h"
#include "shared/defaultsprovider.h"
#include "shared/logging.h"
#include "shared/style.h"
#include "sx/sxconvert.h"
#include "sx/sxdebug.h"
#include "sx/sxexceptions.h"
#include "sx/sxglobal.h"
#include "sx/sxobjecttypes.h"
#include "sx/sxutils.h"

#include <sx/sxenums.h>
#include <sx/sxpdf.h>
#include <sx/sxroot.h>
#include <sx/sxviewer.h>

#include <QPen>
#include <QTimer>

#include <utility>

#include <cmath>

using namespace AnnotsToolModeDetail;

namespace {

// One row of the tool table. The engine mode decides which tool state the viewer works with, and
// kinds decides what select() may pick without leaving the tool.
struct AnnotTool {
    int sxToolMode;
    // A bit set in the application's own numbering, not the engine's: checkAnnotsSelection()
    // converts it with toSxAnnotTypes() before it reaches the engine. It needs 64 bits, since the
    // stamp kind is bit 32.
    quint64 kinds;
    CursorsProvider::CursorType cursor; // Undefined: the base's
};

// The single source for tool modes, accepted kinds and cursors; a new tool needs a row here or it
// falls to the default, which has no engine mode and accepts nothing. The select tool's mask
// covers the bits of all other rows: 0x13FFF0002 holds bit 1, bits 16 to 29 and bit 32, so an
// object made with another tool can still be picked there.
AnnotTool annotTool(Enums::ToolType type)
{
    using T = Enums::ToolType;
    using C = CursorsProvider;
    switch (type) {
    case T::AnnotsSelectTool: return {SX::Viewer::tool_mode_annot, 0x13FFF0002ull, C::Undefined};
    case T::AnnotsTypewriterTool: return {SX::Viewer::tool_mode_annot, 0x10000ull, C::AddText};
    case T::AnnotsStickyNoteTool: return {SX::Viewer::tool_mode_annot, 0x20000ull, C::AddStickyNote};
    case T::AnnotsAreaHighlightTool: return {SX::Viewer::tool_mode_annot, 0x40000ull, C::Crosshair};
    // The four text markup tools carry bit 1 besides their own: 0x80002 is 0x80000 plus 0x2. An
    // object of either kind is therefore accepted without a change of tool.
    case T::AnnotsTextHighlightTool: return {SX::Viewer::tool_mode_annot, 0x80002ull, C::Undefined};
    case T::AnnotsTextUnderlineTool: return {SX::Viewer::tool_mode_annot, 0x100002ull, C::Undefined};
    case T::AnnotsTextStrikeoutTool: return {SX::Viewer::tool_mode_annot, 0x200002ull, C::Undefined};
    case T::AnnotsTextWavyUnderlineTool: return {SX::Viewer::tool_mode_annot, 0x400002ull, C::Undefined};
    case T::AnnotsDrawRectTool: return {SX::Viewer::tool_mode_shape, 0x800000ull, C::Crosshair};
    case T::AnnotsDrawCircleTool: return {SX::Viewer::tool_mode_shape, 0x1000000ull, C::Crosshair};
    case T::AnnotsDrawLineTool: return {SX::Viewer::tool_mode_shape, 0x8000000ull, C::Crosshair};
    case T::AnnotsDrawArrowTool: return {SX::Viewer::tool_mode_shape, 0x10000000ull, C::Crosshair};
    case T::AnnotsPencilTool: return {SX::Viewer::tool_mode_ink, 0x20000000ull, C::Pencil};
    // With no accepted kinds, any object given to select() in the eraser moves the mode to the
    // select tool, except ink selected while an undo command runs.
    case T::AnnotsEraserTool: return {SX::Viewer::tool_mode_eraser, 0, C::Eraser};
    case T::AnnotsManageStampsTool: return {SX::Viewer::tool_mode_annot, 0x100000000ull, C::Stamp};
    default: return {SX::Viewer::tool_mode_none, 0, C::Undefined};
    }
}

// For the log only: hexadecimal without padding, so 524290 reads 0x80002 and can be compared with
// the table.
QString maskText(unsigned mask)
{
    return QStringLiteral("0x%1").arg(mask, 0, 16);
}

} // namespace

AnnotsToolMode::AnnotsToolMode(ToolModesProvider* provider)
    : AbstractToolMode(provider)
{
    setObjectName(QStringLiteral("AnnotsToolMode"));
    // A single shot with interval 0 fires when control is back in the event loop, after the engine
    // call that asked for the fit has returned. Several starts before that give one fit.
    m_typewriterSizeTimer = new QTimer(this);
    m_typewriterSizeTimer->setInterval(0);
    m_typewriterSizeTimer->setSingleShot(true);
    connect(m_typewriterSizeTimer, &QTimer::timeout, this, [this] {
        // The pending annotation and its flag are both taken out of the members before the fit
        // runs, so a request made during the fit is not overwritten afterwards and the flag does
        // not carry over to the next timeout.
        const SX::ObjPtr<SX::PDF::IFreeText> annot = std::move(m_typewriterSizeFor);
        const bool followsStack = std::exchange(m_typewriterFitFollowsStack, false);
        updateTypewriterSize(annot.get());
        // Comes after the fit, because the changes to be claimed are the ones the fit has just
        // made.
        if (followsStack && doc)
            doc->claimEngineChanges();
    });
    const Style* style = Style::instance();
    // The near-black fallback serves when there is no style instance. The colour is read once
    // here, so it stays the same for the life of the mode.
    m_eraserCursorColor = style ? style->color(WynStyle::ColorRole(1006)) : QColor(0x11, 0x11, 0x11);
    qCDebug(lcToolsAnnots) << "Instance created:" << this << "for" << doc;
}

AnnotsToolMode::~AnnotsToolMode()
{
    qCDebug(lcToolsAnnots) << "Instance destroyed:" << this << "for" << doc;
}

int AnnotsToolMode::sxToolModeForToolType(Enums::ToolType toolType) const
{
    return annotTool(toolType).sxToolMode;
}

// Follows the current tool, so the answer changes as soon as begin() has switched it; select()
// therefore asks before it calls begin().
quint64 AnnotsToolMode::acceptedObjectKinds() const
{
    return annotTool(toolType()).kinds;
}

// Also called from select() when an object does not fit the current tool, so it may run in the
// middle of a selection and must leave no half-finished click or cursor circle behind.
void AnnotsToolMode::begin(Enums::ToolType toolType)
{
    // Must precede the base's begin(): the unfinished typewriter belongs to the tool that is being
    // left.
    discardUnfinishedTypewriter();
    AbstractToolMode::begin(toolType);
    // A press seen by the previous tool must not create an object when the button is released
    // under the new one.
    m_maybeCreateTypewriterOnMouseUp = false;
    m_maybeCreateStickyNoteOnMouseUp = false;
    m_maybeCreateStampOnMouseUp = false;
    m_typewriterStartedByDoubleClick = false;
    m_circleCursorShown = false;
    clearOverlayCircle();
    if (toolType == Enums::ToolType::AnnotsTypewriterTool) {
        // A free text chosen before the typewriter tool is taken into editing.
        const SX::ObjPtr<SX::PDF::IAnnot> only = singleSelectedAnnot();
        if (only && annotType(only.get()) == SX::PDF::annot_type_freetext) {
            SX::Viewer::IToolState* state = sxToolState();
            const int page = state ? SX::guarded(QStringLiteral("sxToolState->get_Page()"), [state] { return state->get_Page(); }, -1) : -1;
            // The page is checked before the cast, since -1 (no state, or a failed read) would
            // become a huge page number. The use is counted only when editing really starts.
            if (page >= 0 && tryEditTypewriter(unsigned(page), only.get()))
                SessionMetrics::countTypewriterUse();
        }
    }
}

// The unfinished typewriter is dropped while the mode is still active; the base ends the mode
// afterwards.
void AnnotsToolMode::onEndToolMode()
{
    discardUnfinishedTypewriter();
    AbstractToolMode::onEndToolMode();
}

// Brings a new engine tool state in line with the current tool. The base handles the change first,
// then the typed accessors tell which kind of state it is, and one branch at most runs. States
// with no branch here, such as ink and eraser, need no setup beyond the base's.
void AnnotsToolMode::onSxToolStateChanged(SX::Viewer::IToolState* state)
{
    AbstractToolMode::onSxToolStateChanged(state);
    if (SX::Viewer::IToolStateAnnot* annots = sxToolStateAnnot()) {
        qCDebug(lcToolsAnnots) << "Begin setup sxToolAnnot:" << annots;
        const int page = SX::guarded(QStringLiteral("sxToolStateAnnot->get_Page()"), [annots] { return annots->get_Page(); }, -1);
        // The state must have a page before checkAnnotsSelection() sets the mark mask on it; a
        // page the state already has is kept.
        if (page < 0 && doc) {
            qCDebug(lcToolsAnnots) << " - ensure tool page before setMarkMask:" << doc->currentPage();
            ensureSxToolPage(doc->currentPage());
        }
        checkAnnotsSelection();
        qCDebug(lcToolsAnnots) << "End setup sxToolAnnot:" << annots;
    } else if (SX::Viewer::IToolStateFreeText* freeText = sxToolStateFreeText()) {
        qCDebug(lcToolsAnnots) << "Begin setup sxToolFreeText";
        // Typewriters are created by the mode's own click handling, not by the engine's.
        SX::guarded(QStringLiteral("sxToolStateFreeText->set_CreateOnClick()"), [freeText] {
            if (freeText->get_CreateOnClick())
                freeText->set_CreateOnClick(false);
        });
        qCDebug(lcToolsAnnots) << "End setup sxToolFreeText";
    } else if (SX::Viewer::IToolStateTracker* tracker = sxToolStateTracker()) {
        qCDebug(lcToolsAnnots) << "Begin setup sxToolTracker";
        if (toolType() == Enums::ToolType::AnnotsAreaHighlightTool) {
            // The colour comes from the user's current defaults for this tool, yellow when there
            // are none. It is set on each setup, while the style is written only when it differs.
            DefaultsProvider* values = currentDefaults();
            const SX::sx_color colour = SX::fromQColor(values ? values->brush(toolType()).color() : QColor(Qt::yellow));
            SX::guarded(QStringLiteral("sxToolStateTracker->set_Style()"), [tracker, &colour] {
                if (tracker->get_Style() != 1)
                    tracker->set_Style(1);
                tracker->set_Color(&colour);
            });
        }
        qCDebug(lcToolsAnnots) << "End setup sxToolTracker";
    } else if (SX::Viewer::IToolStateShape* shape = sxToolStateShape()) {
        qCDebug(lcToolsAnnots) << "Begin setup sxToolShape";
        SX::ObjPtr<SX::PDF::IAnnot> held(SX::guarded(QStringLiteral("sxToolStateShape->get_Shape()"), [shape] { return shape->get_Shape(); },
                                                     static_cast<SX::PDF::IAnnot*>(nullptr)));
        // A shape state has to start empty, or the next drag would work on the old shape. This is
        // also why select() enters the shape mode first and hands over its shape afterwards: in
        // the reverse order this reset could take the shape away again.
        if (held) {
            qCDebug(lcToolsAnnots) << " - tool already has shape, call sxToolShape->ResetTool()";
            SX::guarded(QStringLiteral("sxToolStateShape->ResetTool()"), [shape] {
                shape->set_Shape(nullptr);
                shape->ResetTool();
            });
            // The selection and the tracker were derived from the shape just let go, so both are
            // refreshed before the repaint.
            updateSelection();
            updateTrackerStyle();
            if (doc)
                doc->invalidateViewer(false, true);
        }
        qCDebug(lcToolsAnnots) << "End setup sxToolShape";
    }
}

// Makes the engine's marks, mark mask and multiple selection agree with the current tool. Marks
// that no longer fit are removed first, while the old settings still hold, then the mask and the
// multiple selection are changed. Values are written only when they differ, and the viewer is
// repainted only if something changed.
void AnnotsToolMode::checkAnnotsSelection()
{
    SX::Viewer::IToolStateAnnot* annots = sxToolStateAnnot();
    // Unmarking and the setters can make the engine report back into this mode; the flag stops
    // such a call from starting a second pass over the same marks.
    if (!annots || m_checkingAnnotsSelection)
        return;
    m_checkingAnnotsSelection = true;
    bool changed = false;
    // The engine's mask has one bit for each annotation type, so the kinds are translated before
    // they are compared with annotType().
    const unsigned mask = SX::ObjectTypes::toSxAnnotTypes(acceptedObjectKinds());
    const bool multi = toolType() == Enums::ToolType::AnnotsSelectTool;

    // A list of held references, taken before anything is unmarked: the loop can then unmark
    // without shifting what it walks over.
    const QList<SX::ObjPtr<SX::PDF::IAnnot>> marked = markedAnnots(annots);
    if (!marked.isEmpty()) {
        qCDebug(lcToolsAnnots) << " - adjust selection before change multiselect and markMask";
        const int focusIndex = SX::guarded(QStringLiteral("sxToolStateAnnot->get_FocusIndex()"), [annots] { return annots->get_FocusIndex(); }, -1);
        // Resolved to a pointer now, because the index loses its meaning after the first
        // unmarking. An index outside the list counts as no focus.
        SX::PDF::IAnnot* focus = focusIndex >= 0 && focusIndex < marked.size() ? marked.at(focusIndex).get() : nullptr;
        for (const SX::ObjPtr<SX::PDF::IAnnot>& a : marked) {
            const int type = annotType(a.get());
            const bool outside = type < 0 || !(unsigned(type) & mask);
            // A tool without multiple selection keeps the focused mark: with A, B and C marked and
            // B in focus, A and C go. Without a focus nothing says which one to keep, so only
            // marks of a wrong type go. If B itself has a wrong type, all three go.
            if (outside || (!multi && focus && a.get() != focus)) {
                SX::PDF::IAnnot* p = a.get();
                SX::guarded(QStringLiteral("sxToolStateAnnot->UnmarkAnnot()"), [annots, p] { annots->UnmarkAnnot(p); });
                changed = true;
            }
        }
    }
    const int page = SX::guarded(QStringLiteral("sxToolStateAnnot->get_Page()"), [annots] { return annots->get_Page(); }, -1);
    // The fallback is the wanted value, so a failed read looks like a match and no write is tried
    // on a state that does not answer. The read of the multiple selection below works the same
    // way.
    const unsigned current = SX::guarded(QStringLiteral("sxToolStateAnnot->get_MarkMask()"), [annots] { return annots->get_MarkMask(); }, mask);
    if (current != mask) {
        qCDebug(lcToolsAnnots) << " - setMarkMask:" << maskText(mask) << "Because current mask is:" << maskText(current);
        QString code;
        if (!SX::guardedWithCode(QStringLiteral("sxToolAnnot->set_MarkMask()"), [annots, mask] { annots->set_MarkMask(mask); }, code))
            qCWarning(lcToolsAnnots) << "sxToolAnnot->set_MarkMask() failed!" << code << "Page" << page << "sxAnnotTypes:" << maskText(mask);
        changed = true;
    }
    const bool currentMulti = SX::guarded(QStringLiteral("sxToolStateAnnot->get_MultiSelect()"), [annots] { return annots->get_MultiSelect(); }, multi);
    if (currentMulti != multi) {
        qCDebug(lcToolsAnnots) << " - change multiselect to:" << multi;
        QString code;
        if (!SX::guardedWithCode(QStringLiteral("sxToolAnnot->set_MultiSelect()"), [annots, multi] { annots->set_MultiSelect(multi); }, code))
            qCWarning(lcToolsAnnots) << "sxToolAnnot->set_MultiSelect() failed!" << code << "Page" << page << "newAllowMultiSelect:" << multi;
        changed = true;
    }
    if (changed && doc)
        doc->invalidateViewer(false, true);
    m_checkingAnnotsSelection = false;
}

// The one object the tool works on, wherever the active state keeps it. Null when nothing is
// selected, when two or more annotations are marked, when the engine call fails, or when the state
// is of another kind.
SX::ObjPtr<SX::PDF::IAnnot> AnnotsToolMode::singleSelectedAnnot() const
{
    if (SX::Viewer::IToolStateAnnot* annots = sxToolStateAnnot()) {
        return SX::ObjPtr<SX::PDF::IAnnot>(SX::guarded(QStringLiteral("sxToolStateAnnot->GetMarked()"), [annots]() -> SX::PDF::IAnnot* {
            return annots->get_MarkedCount() == 1 ? annots->GetMarked(0) : nullptr;
        }, nullptr));
    }
    if (SX::Viewer::IToolStateFreeText* freeText = sxToolStateFreeText())
        return SX::ObjPtr<SX::PDF::IAnnot>(SX::guarded(QStringLiteral("sxToolStateFreeText->get_FreeText()"), [freeText]() -> SX::PDF::IAnnot* {
            return freeText->get_FreeText();
        }, nullptr));
    if (SX::Viewer::IToolStateShape* shape = sxToolStateShape())
        return SX::ObjPtr<SX::PDF::IAnnot>(
            SX::guarded(QStringLiteral("sxToolStateShape->get_Shape()"), [shape] { return shape->get_Shape(); }, static_cast<SX::PDF::IAnnot*>(nullptr)));
    return {};
}

// Selects an annotation from code, changing the tool if the current one cannot take it. An object
// that is already selected, or one on a page that is not editable, leaves the selection alone but
// is still navigated to. With replace unset it joins what is marked.
void AnnotsToolMode::select(unsigned page, SX::IRefObject* object, bool navigate, bool replace)
{
    SX::PDF::IAnnot* annot = asAnnot(object);
    if (!annot) {
        qCDebug(lcToolsAnnots) << "Trying to select null annot. Ignore.";
        return;
    }
    // Counts marks of the annotation state only, and is incomplete when the loop stops early; that
    // does no harm, as it is used only if the object was not found. In a shape or free text state
    // it stays 0, and the object being edited is tracked by edited instead.
    int marked = 0;
    bool already = false;
    if (SX::Viewer::IToolStateAnnot* annots = sxToolStateAnnot()) {
        for (const SX::ObjPtr<SX::PDF::IAnnot>& a : markedAnnots(annots)) {
            ++marked;
            if (a.get() == annot) {
                already = true;
                break;
            }
        }
    } else if (sxToolStateShape() || sxToolStateFreeText()) {
        already = singleSelectedAnnot().get() == annot;
    }

    if (!already && isPageEditable(int(page))) {
        if (replace) {
            // Runs before the checks below, so that they see an empty selection: marked is 0 and a
            // lone shape may open in the shape tool.
            clearSelection();
            marked = 0;
        }
        const quint64 kind = objectTypeOf(annot);
        const bool accepted = (kind & acceptedObjectKinds()) != 0;
        // The shape tool holds a single object, so a shape goes there only when nothing else is
        // marked; otherwise it is marked like any other annotation.
        const bool asShape = marked == 0 && (kind & SX::ObjectTypes::ShapeAnnotMask) != 0;
        UndoStack* stack = doc ? doc->undoStack() : nullptr;
        const bool inkDuringUndo = kind == SX::ObjectTypes::AnnotInk && stack && stack->isCommandRunning();
        // The shape or free text under edit, held here because begin() below leaves the state that
        // keeps it. One on another page is not carried over, since the tool is about to move to
        // this page.
        SX::ObjPtr<SX::PDF::IAnnot> edited;
        SX::Viewer::IToolState* state = sxToolState();
        const int statePage = state ? SX::guarded(QStringLiteral("sxToolState->get_Page()"), [state] { return state->get_Page(); }, -1) : -1;
        if (statePage == int(page) && (sxToolStateShape() || sxToolStateFreeText()))
            edited = singleSelectedAnnot();

        // The order matters: mode, then page, then shape. The state is asked for again after the
        // switch, because the one seen before it belongs to the old mode. The selection and
        // tracker are refreshed last, from the new shape.
        auto shapeSteps = [&] {
            ensureSxViewerToolMode(SX::Viewer::tool_mode_shape);
            ensureSxToolPage(page);
            if (SX::Viewer::IToolStateShape* shape = sxToolStateShape()) {
                if (!SX::guarded(QStringLiteral("sxToolStateShape->set_Shape()"), [shape, annot] { shape->set_Shape(annot); }))
                    qCWarning(lcToolsAnnots) << "sxToolStateShape->set_Shape(" << annot << ") failed!";
            }
            updateSelection();
            updateTrackerStyle();
        };
        // The same order for an ordinary mark: the annotation mode and the page must be in place
        // before the object is marked.
        auto markingSteps = [&] {
            ensureSxViewerToolMode(SX::Viewer::tool_mode_annot);
            ensureSxToolPage(page);
            qCDebug(lcToolsAnnots) << "Select Annot" << annot << "at page:" << page << "sxViewer mode:"
                                   << (sxViewer ? SX::guarded(QStringLiteral("sxViewer->get_ToolMode()"), [this] { return sxViewer->get_ToolMode(); }, -1) : -1);
            if (SX::Viewer::IToolStateAnnot* annots = sxToolStateAnnot()) {
                if (!SX::guarded(QStringLiteral("sxToolStateAnnot->MarkAnnot()"), [annots, annot] { annots->MarkAnnot(annot); }))
                    qCWarning(lcToolsAnnots) << "sxToolStateAnnot->MarkAnnot(" << annot << ") failed!";
            }
        };

        if (inkDuringUndo) {
            // An erase is undone in the eraser, where the ink is worked on; a stroke undone while
            // drawing leaves the pencil armed, so that the next drag draws instead of erasing.
            if (toolType() != Enums::ToolType::AnnotsEraserTool && toolType() != Enums::ToolType::AnnotsPencilTool)
                begin(Enums::ToolType::AnnotsEraserTool);
        } else if (!accepted || edited) {
            // For an object the tool does not accept, or one that joins an object under edit.
            // Example: rectangle A is in the shape tool and B is added without replace. Then
            // marked is 0 and edited is A, so the select tool starts, A is marked, and B is marked
            // beside it by markingSteps().
            begin(Enums::ToolType::AnnotsSelectTool);
            ensureSxViewerToolMode(SX::Viewer::tool_mode_annot);
            ensureSxToolPage(page);
            if (edited)
                if (SX::Viewer::IToolStateAnnot* annots = sxToolStateAnnot()) {
                    SX::PDF::IAnnot* e = edited.get();
                    SX::guarded(QStringLiteral("sxToolStateAnnot->MarkAnnot()"), [annots, e] { annots->MarkAnnot(e); });
                }
            // The shape being edited is marked again, so an added shape joins it instead of replacing it.
            asShape && !edited ? shapeSteps() : markingSteps();
        } else {
            // With nothing marked the annotation state is reset, so the first mark starts from a
            // fresh tool. With marks present a reset is skipped, as they have to stay beside the
            // new one.
            if (SX::Viewer::IToolStateAnnot* annots = sxToolStateAnnot())
                if (!asShape && marked == 0)
                    SX::guarded(QStringLiteral("sxToolStateAnnot->ResetTool()"), [annots] { annots->ResetTool(); });
            asShape ? shapeSteps() : markingSteps();
        }
    }

    if (navigate && doc) {
        // The annotation's rectangle is in page coordinates and is taken through the page matrix
        // before the view moves. When it cannot be read, the view stays where it is.
        SX::sx_rect r{0, 0, 0, 0};
        if (SX::guarded(QStringLiteral("sxAnnot->get_Rect()"), [annot, &r] { annot->get_Rect(&r); })) {
            const SX::sx_matrix m = pageMatrix(int(page));
            if (SX::IMatrixUtility* utility = SX::sdkMatrix())
                SX::guarded(QStringLiteral("IMatrixUtility::TransformRect()"), [&] { utility->TransformRect(m, &r); });
            doc->gotoRect(page, SX::toQRectF(r));
        }
    }
}

// Picks the cursor from the most specific case to the least: free text, tracker handle,
// annotation, content object, then the tool's own cursor. It also draws the circle that shows the
// pencil or eraser width, which is why a const method changes the overlay.
CursorsProvider::CursorType AnnotsToolMode::cursorForTrackerZone(const SX::sx_point& viewPos) const
{
    using C = CursorsProvider;
    // The previous circle is taken off before any early return, or it would stay on the page once
    // the pointer is over an object or a page that cannot be edited.
    if (m_circleCursorShown) {
        m_circleCursorShown = false;
        const_cast<AnnotsToolMode*>(this)->clearOverlayCircle();
    }
    if ((sxToolStateAnnot() && isDragThresholdPassed()) || !isPageEditable(pageIndexAtViewPos(viewPos)))
        return C::Arrow;
    SX::IRefObject* under = annotUnderCursor();
    const Enums::TrackerZone zone = trackerZoneAtViewPos(viewPos);
    // While typing, a free text shows the text cursor everywhere except over its tracker body,
    // where it can be moved. This has to come before the general zone test, which would give the
    // base's cursor.
    if ((sxToolStateFreeText() || toolType() == Enums::ToolType::AnnotsTypewriterTool) &&
        objectTest(under, [](SX::IRefObject* o) { return SX::ObjectTypes::isFreeText(o); }))
        return zone == Enums::TrackerZone::Body ? C::Arrow : C::IBeam;
    if (zone != Enums::TrackerZone::None)
        return AbstractToolMode::cursorForTrackerZone(viewPos);
    if (under)
        return isSelected(under) ? C::Arrow : C::SelectArrow;
    if (contentObjectUnderCursor())
        return C::IBeam;

    const AnnotTool tool = annotTool(toolType());
    // The circle is shown only between strokes; while the left button is down it is not drawn.
    if ((toolType() == Enums::ToolType::AnnotsPencilTool || toolType() == Enums::ToolType::AnnotsEraserTool) && leftPressPos().isNull()) {
        double radius = 0;
        QColor colour;
        QBrush brush;
        // The pencil's circle is filled with the pen's colour, the eraser's is an outline only.
        // Both widths are diameters and are halved here. In any other state the radius stays 0 and
        // no circle appears.
        if (sxToolStateInk() || sxToolStateAnnot()) {
            DefaultsProvider* values = currentDefaults();
            const QPen pen = values ? values->pen(toolType()).pen : QPen();
            radius = pen.widthF() / 2;
            colour = pen.color();
            brush = QBrush(colour);
        } else if (SX::Viewer::IToolStateEraser* eraser = sxToolStateEraser()) {
            radius = SX::guarded(QStringLiteral("sxToolStateEraser->get_Size()"), [eraser] { return eraser->get_Size(); }, 0.0) / 2;
            colour = m_eraserCursorColor;
        }
        SX::Viewer::ICanvas* canvas = sxCanvas;
        const double zoom = canvas ? SX::guarded(QStringLiteral("sxCanvas->get_Zoom()"), [canvas] { return canvas->get_Zoom(); }, 1.0) : 1.0;
        if (radius > 0) {
            if (ViewerHostWidget* host = doc ? doc->viewerHostWidget() : nullptr) {
                QPen pen(colour, 1.3, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
                // The radius goes from points, 72 to the inch, to pixels at 96 to the inch and
                // then by the zoom: a pen 6 wide has radius 3, and at zoom 2 gives 3 * 96 / 72 * 2
                // = 8 pixels.
                emit host->drawOverlayCircle(SX::toQPoint(viewPos), int(std::lround(radius * 96.0 / 72.0 * zoom)), pen, brush);
                m_circleCursorShown = true;
            }
        }
    }
    return tool.cursor != C::Undefined ? tool.cursor : AbstractToolMode::cursorForTrackerZone(viewPos);
}

// Steps back by one level at a time. The stamp preview and the circle go in any case; a shape or
// stroke in progress ends the handling here, so the tool itself stays; otherwise the base decides.
bool AnnotsToolMode::onEscapePressed()
{
    hideStampPreview();
    clearOverlayCircle();
    m_circleCursorShown = false;
    if (SX::Viewer::IToolStateShape* shape = sxToolStateShape()) {
        if (SX::guarded(QStringLiteral("sxToolStateShape->get_Activity()"), [shape] { return int(shape->get_Activity()); }, 0) ==
            SX::sx_tool_shape_create)
            return true;
        // A shape opened from the select tool is left for the annotation mode, and the select tool
        // remains current. The drawing tools have the shape mode as their own and go on to the
        // base.
        if (toolType() == Enums::ToolType::AnnotsSelectTool) {
            ensureSxViewerToolMode(SX::Viewer::tool_mode_annot);
            return true;
        }
    } else {
        // The casts give both branches a common type. The pointer is null when neither an ink nor
        // an eraser state is active, and the activity test is then skipped.
        SX::Viewer::IToolState* stroke = sxToolStateInk() ? static_cast<SX::Viewer::IToolState*>(sxToolStateInk())
                                                          : static_cast<SX::Viewer::IToolState*>(sxToolStateEraser());
        if (stroke && SX::guarded(QStringLiteral("sxToolState->get_Activity()"), [stroke] { return int(stroke->get_Activity()); }, 0) ==
                          SX::sx_tool_start)
            return true;
        if (sxToolStateFreeText())
            discardUnfinishedTypewriter();
    }
    return AbstractToolMode::onEscapePressed();
}

// Passing through tool_mode_none makes the engine leave its tool even when the mode wanted is the
// one already set, so no marks or held objects remain from before.
void AnnotsToolMode::restartSxTool()
{
    ensureSxViewerToolMode(SX::Viewer::tool_mode_none);
    ensureSxViewerToolMode(sxToolModeForToolType(toolType()));
}

// False only while a free text has an open text editor, where Delete belongs to the text.
// Otherwise the answer is true, even with nothing selected.
bool AnnotsToolMode::onDeletePressed()
{
    if (SX::Viewer::IToolStateFreeText* freeText = sxToolStateFreeText()) {
        if (SX::guarded(QStringLiteral("sxToolStateFreeText->get_TextEditor()"), [freeText] { return freeText->get_TextEditor(); },
                        static_cast<SX::Viewer::IRichTextEditor*>(nullptr)))
            return false;
    }
    if (SX::Viewer::IToolStateAnnot* annots = sxToolStateAnnot()) {
        const QList<SX::ObjPtr<SX::PDF::IAnnot>> marked = markedAnnots(annots);
        if (marked.isEmpty())
            return true;
        qCDebug(lcTools) << "Remove all selectes annots. Count:" << marked.size();
        const int page = SX::guarded(QStringLiteral("sxToolStateAnnot->get_Page()"), [annots] { return annots->get_Page(); }, -1);
        removeAnnotsWithUndo(unsigned(page), marked);
        return true;
    }
    if (SX::Viewer::IToolStateShape* shape = sxToolStateShape()) {
        SX::ObjPtr<SX::PDF::IAnnot> held(
            SX::guarded(QStringLiteral("sxToolStateShape->get_Shape()"), [shape] { return shape->get_Shape(); }, static_cast<SX::PDF::IAnnot*>(nullptr)));
        if (held) {
            qCDebug(lcTools) << "Remove selected shape." << held.get();
            // The page and the shape are both read before the mode changes, because the shape
            // state is gone after it. The tool must let go of the shape before the removal, and
            // the tool's own mode is entered again once it is done.
            const int page = SX::guarded(QStringLiteral("sxToolStateShape->get_Page()"), [shape] { return shape->get_Page(); }, -1);
            ensureSxViewerToolMode(SX::Viewer::tool_mode_none);
            removeAnnot(unsigned(page), held.get(), true);
            ensureSxViewerToolMode(sxToolModeForToolType(toolType()));
        }
    }
    return true;
}

// Removes one annotation, through the undo stack or directly. Null, a page that is not editable
// and a popup are ignored. If undo is asked for but there is no stack, the annotation is removed
// directly.
void AnnotsToolMode::removeAnnot(unsigned page, SX::PDF::IAnnot* annot, bool withUndo)
{
    if (!annot || !isPageEditable(int(page)) || annotType(annot) == SX::PDF::annot_type_popup)
        return;
    // The object under the cursor is forgotten first, so that later cursor or click handling does
    // not work with an annotation that has left the page.
    clearObjectUnderCursor(annot);
    UndoStack* stack = doc ? doc->undoStack() : nullptr;
    if (withUndo && stack) {
        // A free text without any text has its own undo command. If the check fails it counts as
        // not empty and takes the general one.
        const bool emptyFreeText = annotType(annot) == SX::PDF::annot_type_freetext &&
                                   SX::guarded(QStringLiteral("SX::Utils::isEmpty()"),
                                               [annot] { return SX::Utils::isEmpty(annot->get_Description()); }, false);
        if (emptyFreeText)
            stack->pushAnnotTextObjectRemove(page, annot);
        else
            stack->pushAnnotRemoveObjectCommand(page, annot);
        return;
    }
    if (SX::PDF::IAnnots* annots = doc ? doc->sxAnnots(page) : nullptr)
        SX::guarded(QStringLiteral("sxAnnots->Remove()"), [annots, annot] {
            // The collection is asked first, so an annotation that is no longer on this page is
            // passed over and not handed to Remove().
            if (annots->IndexOf(annot) >= 0)
                annots->Remove(annot);
        });
}

void AnnotsToolMode::removeAnnots(unsigned page)
{
    SX::PDF::IAnnots* annots = doc ? doc->sxAnnots(page) : nullptr;
    if (!annots)
        return;
    // The select tool is made current before the annotations are collected, so no drawing or text
    // tool is still working on one of them.
    if (provider())
        provider()->setCurrentToolType(Enums::ToolType::AnnotsSelectTool);
    const unsigned count = SX::guarded(QStringLiteral("sxAnnots->get_Count()"), [annots] { return annots->get_Count(); }, 0u);
    // The annotations are gathered and held first and removed afterwards: removing inside the loop
    // would shift the indexes and make it skip items.
    QList<SX::ObjPtr<SX::PDF::IAnnot>> taken;
    for (unsigned i = 0; i < count; ++i) {
        SX::PDF::IAnnot* a = SX::guarded(QStringLiteral("Annots tool, remove: invalid annot on page %1. Annots: %2, invalid index: %3").arg(page).arg(count).arg(i),
                                         [annots, i] { return annots->Item(i); }, static_cast<SX::PDF::IAnnot*>(nullptr));
        SX::ObjPtr<SX::PDF::IAnnot> held(a);
        // Only what the annotations list shows: links and form fields stay.
        if (objectTest(a, [](SX::IRefObject* o) { return SX::ObjectTypes::isMarkupAnnot(o); }))
            taken.append(held);
    }
    removeAnnotsWithUndo(page, taken);
}

// Removes the annotations as one undo step. The selection is cleared first, so the engine holds no
// marks on objects that are going away. An empty list only clears the selection and restarts the
// tool.
void AnnotsToolMode::removeAnnotsWithUndo(unsigned page, const QList<SX::ObjPtr<SX::PDF::IAnnot>>& annots)
{
    clearSelection();
    // A single removal is one command already and needs no macro; from two on, the macro lets one
    // undo bring them all back.
    MacroScope macro(doc ? doc->undoStack() : nullptr, QStringLiteral("Annots: Remove multiple objects"), annots.size() > 1);
    // From the last one: undo puts them back in their order.
    for (int i = annots.size() - 1; i >= 0; --i)
        removeAnnot(page, annots.at(i).get(), true);
    // Closed by hand, so that the restart of the tool falls outside the undo step.
    macro.close();
    restartSxTool();
}
