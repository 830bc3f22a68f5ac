// The selection of a tool mode, mirrored from the engine's tool states, and the object under the
// mouse with its hover outline.

#include "core/abstracttoolmode.h"
#include "core/abstracttoolmode_p.h"

#include "core/docwrapper.h"
#include "core/mapper.h"
#include "core/properties/propertyobjects.h"
#include "core/toolmodesprovider.h"
#include "shared/logging.h"
#include "sx/sxconvert.h"
#include "sx/sxdebug.h"
#include "sx/sxexceptions.h"
#include "sx/sxglobal.h"
#include "sx/sxobjecttypes.h"
#include "sx/sxutils.h"

#include <sx/sxcontent.h>
#include <sx/sxenums.h>
#include <sx/sxpdf.h>
#include <sx/sxroot.h>
#include <sx/sxviewer.h>

namespace {

// Compares object pointers position by position, so the same objects in another order count as a
// different selection.
bool sameItems(const QVector<SelObject>& a, const QVector<SelObject>& b)
{
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i) {
        if (a.at(i).object() != b.at(i).object())
            return false;
    }
    return true;
}

// Gives 0 for a null object as well as for a call that fails, so callers may pass an empty pointer
// without checking it first.
int kindOf(SX::IRefObject* object)
{
    return object ? SX::guarded(QStringLiteral("get_ObjectKind()"), [object] { return object->get_ObjectKind(); }, 0) : 0;
}

// Relies on the numeric order of the engine's kinds: everything from the button field up to and
// including the annotation kind passes, so form fields are treated like annotations here.
bool isAnnotKind(int kind)
{
    return kind >= SX::object_kind_field_button && kind <= SX::object_kind_annot;
}

// An empty selection gives "()", two objects give their addresses as "(a, b)".
QString itemsText(const QVector<SelObject>& items)
{
    QStringList out;
    for (const SelObject& item : items)
        out << SX::Debug::hexString(static_cast<const void*>(item.object()));
    return QLatin1Char('(') + out.join(QStringLiteral(", ")) + QLatin1Char(')');
}

// The objects the active tool state selects, in its order; each a new reference.
QList<SX::ObjPtr<SX::IRefObject>> engineSelection(const AbstractToolMode* mode)
{
    // The first tool state that is present decides and the others are not asked. The list is
    // filled by reference inside the guarded calls, so if reading fails at index 2 of 3, the two
    // objects already read are still returned.
    QList<SX::ObjPtr<SX::IRefObject>> out;
    if (SX::Viewer::IToolStatePageContent* pc = mode->sxToolStatePageContent()) {
        SX::guarded(QStringLiteral("sxToolStatePageContent->GetSelection()"), [&] {
            const unsigned count = pc->get_SelectionCount();
            for (unsigned i = 0; i < count; ++i)
                out << SX::ObjPtr<SX::IRefObject>(pc->GetSelection(i));
        });
    } else if (SX::Viewer::IToolStateAnnot* annot = mode->sxToolStateAnnot()) {
        SX::guarded(QStringLiteral("sxToolStateAnnot->GetMarked()"), [&] {
            const unsigned count = annot->get_MarkedCount();
            for (unsigned i = 0; i < count; ++i)
                out << SX::ObjPtr<SX::IRefObject>(annot->GetMarked(i));
        });
    } else if (SX::Viewer::IToolStateShape* shape = mode->sxToolStateShape()) {
        SX::ObjPtr<SX::IRefObject> current(
            SX::guarded(QStringLiteral("sxToolStateShape->get_Shape()"), [shape] { return shape->get_Shape(); }, nullptr));
        if (current)
            out << current;
    } else if (SX::Viewer::IToolStateFreeText* freeText = mode->sxToolStateFreeText()) {
        SX::ObjPtr<SX::IRefObject> current(SX::guarded(QStringLiteral("sxToolStateFreeText->get_FreeText()"),
                                                       [freeText] { return freeText->get_FreeText(); }, nullptr));
        if (current)
            out << current;
    } else if (SX::Viewer::IToolStateEraser* eraser = mode->sxToolStateEraser()) {
        SX::guarded(QStringLiteral("sxToolStateEraser->GetHeld()"), [&] {
            const unsigned count = eraser->get_HeldCount();
            for (unsigned i = 0; i < count; ++i)
                out << SX::ObjPtr<SX::IRefObject>(eraser->GetHeld(i));
        });
    }
    return out;
}

QRect alignedViewRect(const SX::sx_rect& r)
{
    return SX::toQRect(r);
}

} // namespace

// Rebuilds the mirrored selection from the engine and stops early if the items are the same, so
// styling, redrawing and signals follow only a real change. The page is stored together with the
// items, so it too is replaced only when they differ.
void AbstractToolMode::updateSelection()
{
    SX::Viewer::IToolState* state = sxToolState();
    // Page -1 stands for no tool state or a failed call.
    const int page = state ? SX::guarded(QStringLiteral("sxToolState->get_Page()"), [state] { return state->get_Page(); }, -1) : -1;
    QVector<SelObject> items;
    // The returned list lives until the loop ends, which keeps each object referenced while it is
    // being wrapped.
    for (const SX::ObjPtr<SX::IRefObject>& object : engineSelection(this))
        items.append(SelObject(object.get(), doc));
    if (sameItems(items, selection.items))
        return;
    selection = ToolSelection(doc ? doc->uuid() : QString(), page);
    selection.items = items;
    qCDebug(lcToolsActivity).noquote() << "SelectionChanged:" << itemsText(selection.items);
    // Has to follow the assignment above: for annotations the style depends on how many items are
    // selected and on the type of a single one.
    updateTrackerStyle();
    const QPoint mouse = d->lastMousePos;
    // The zone must be fresh before the lookup on the next line, because getFirstObjectAtViewPos()
    // reads it and finds nothing while the mouse is over a handle. A zone left from the previous
    // selection could hide the object or reveal one under a new handle.
    trackerZoneUnderCursor = trackerZoneAtViewPos(SX::fromQPoint(mouse));
    d->onObjectUnderCursorUpdateTimerTimeout();
    scheduleCursorRefresh();
    if (doc)
        doc->invalidateViewer(false, false);
    // The signals come last, so a listener that reads the selection back sees the new items along
    // with the matching zone and hover object.
    if (ToolModesProvider* tools = provider()) {
        emit tools->selectionChanged();
        emit tools->updatePropertiesUiRequest();
    }
}

void AbstractToolMode::scheduleUpdateSelection()
{
    d->selectionTimer->start();
}

// Clears one layer per call. A marked region or marked text goes first, and the selection of the
// active tool state is touched only if there was no such marking. With both present, a single call
// therefore leaves the tool's selection in place.
void AbstractToolMode::clearSelection()
{
    // The clearing flag stops re-entry: updateSelection() below emits signals, and a listener that
    // calls back into this method returns here at once.
    if (d->clearSuppressed || d->clearing)
        return;
    d->clearing = true;
    SX::Viewer::ICanvas* canvas = sxCanvas;
    SX::ObjPtr<SX::Graphics::IRegion> marked(
        canvas ? SX::guarded(QStringLiteral("sxCanvas->get_MarkedRegion()"), [canvas] { return canvas->get_MarkedRegion(); }, nullptr)
               : nullptr);
    // The band of marked text counts as a marking too: it would outlive the markup made from it.
    const bool textMarked = !marked && canvas
                            && SX::guarded(QStringLiteral("sxCanvas->get_HasTextMarking()"),
                                           [canvas] { return canvas->get_HasTextMarking(); }, false);
    if (marked || textMarked) {
        qCDebug(lcTools) << " - invoke sxCanvas->resetMarking()";
        qCInfo(lcTools) << "Clear marked region selection";
        // The same call serves both cases, the marked region and the marked text.
        SX::guarded(QStringLiteral("m_sxCanvas->ResetMarking() failed!"), [canvas] { canvas->ResetMarking(nullptr, -1); });
        if (doc)
            doc->invalidateViewer(false, true);
    } else if (SX::Viewer::IToolStateAnnot* annots = sxToolStateAnnot()) {
        const unsigned count =
            SX::guarded(QStringLiteral("sxToolStateAnnot->get_MarkedCount()"), [annots] { return annots->get_MarkedCount(); }, 0u);
        if (count > 0) {
            qCInfo(lcTools) << "Clear annots selection";
            qCDebug(lcTools) << " - invoke sxToolAnnot->UnmarkAnnot() for each selected annot. Sel count:" << count;
            SX::guarded(QStringLiteral("m_sxToolStateAnnot->UnmarkAnnot() failed!"), [annots] {
                // Takes index 0 and reads the count afresh each time because unmarking shortens
                // the list. Counting an index upwards over A, B, C would unmark A, then C at index
                // 1, and leave B marked.
                while (annots->get_MarkedCount() > 0) {
                    // Holds a reference to the annotation for as long as the call that unmarks it
                    // runs.
                    SX::ObjPtr<SX::PDF::IAnnot> first(annots->GetMarked(0));
                    annots->UnmarkAnnot(first.get());
                }
            });
            if (doc)
                doc->invalidateViewer(false, true);
        }
    } else if (SX::Viewer::IToolStatePageContent* pc = sxToolStatePageContent()) {
        const unsigned count =
            SX::guarded(QStringLiteral("sxToolStatePageContent->get_SelectionCount()"), [pc] { return pc->get_SelectionCount(); }, 0u);
        if (count > 0) {
            qCInfo(lcTools) << "Clear sxToolPc selection";
            qCDebug(lcTools) << " - invoke sxToolPageContent->ClearSelection()";
            // The two-argument form of guarded() tells whether the calls succeeded, so the
            // mirrored selection is refreshed only after the engine has really cleared its own.
            // The other branches do not refresh it here.
            if (SX::guarded(QStringLiteral("sxToolStatePageContent->ClearSelection() failed!"), [pc] { pc->ClearSelection(false); }))
                updateSelection();
            const unsigned hitTest = SX::guarded(QStringLiteral("sxToolStatePageContent->get_HitTest()"),
                                                 [pc] { return pc->get_HitTest(); }, unsigned(SX::ht_none));
            // The hit test is written only if something is set; a failed read falls back to
            // ht_none and so skips the write.
            if (hitTest != SX::ht_none) {
                qCDebug(lcToolsContent).nospace() << " - invoke sxToolPageContent->set_HitTest(" << "ht_none" << ")";
                SX::guarded(QStringLiteral("sxToolStatePageContent->set_HitTest()"), [pc] { pc->set_HitTest(SX::ht_none); });
            }
            if (doc)
                doc->invalidateViewer(false, false);
        }
    } else if (SX::Viewer::IToolStateFreeText* freeText = sxToolStateFreeText()) {
        SX::ObjPtr<SX::PDF::IFreeText> current(SX::guarded(QStringLiteral("sxToolStateFreeText->get_FreeText()"),
                                                           [freeText] { return freeText->get_FreeText(); }, nullptr));
        // The tool is reset only if it holds a free text, so an idle tool stays as it is.
        if (current) {
            qCInfo(lcTools) << "Clear sxFreeText selection";
            qCDebug(lcTools) << " - invoke sxToolStateFreeText->ResetTool()";
            SX::guarded(QStringLiteral("sxToolStateFreeText->ResetTool()"), [freeText] { freeText->ResetTool(); });
            if (doc)
                doc->invalidateViewer(false, true);
        }
    } else if (SX::Viewer::IToolStateShape* shape = sxToolStateShape()) {
        SX::ObjPtr<SX::PDF::IAnnot> current(
            SX::guarded(QStringLiteral("sxToolStateShape->get_Shape()"), [shape] { return shape->get_Shape(); }, nullptr));
        if (current) {
            qCInfo(lcTools) << "Clear sxToolShape selection";
            qCDebug(lcTools) << " - invoke sxToolStateShape->ResetTool()";
            // The shape is detached before the reset. Both calls share one guard, so if detaching
            // fails the reset is not tried.
            SX::guarded(QStringLiteral("sxToolStateShape->ResetTool()"), [shape] {
                shape->set_Shape(nullptr);
                shape->ResetTool();
            });
            if (doc)
                doc->invalidateViewer(false, true);
        }
    }
    // Reached by every branch, also when there was nothing to clear. The flag is lowered only
    // after this, so the whole method counts as clearing.
    scheduleCursorRefresh();
    d->clearing = false;
}

// The old selection is cleared when the first object is reached, not before the loop. An empty
// list therefore leaves the current selection alone even with clearFirst set.
void AbstractToolMode::selectObjects(unsigned page, const QList<SX::IRefObject*>& objects, bool flag, bool clearFirst)
{
    bool first = true;
    for (SX::IRefObject* object : objects) {
        if (first && clearFirst)
            clearSelection();
        first = false;
        select(page, object, flag, false);
    }
}

// Finds content objects by identity through SX::isSameObject(), since two different pointers may
// stand for the same content. For anything else the pointer itself must match. Null is never
// found, so isSelected(nullptr) is false.
int AbstractToolMode::indexOfSelected(SX::IRefObject* object) const
{
    if (!object)
        return -1;
    const bool content = kindOf(object) == SX::object_kind_content;
    for (int i = 0; i < selection.items.size(); ++i) {
        SX::IRefObject* item = selection.items.at(i).object();
        // The && binds tighter than the ?:, so the identity test runs only if both objects are
        // content, and a mixed pair falls back to comparing pointers.
        if (content && kindOf(item) == SX::object_kind_content ? SX::isSameObject(item, object) : item == object)
            return i;
    }
    return -1;
}

bool AbstractToolMode::isSelected(SX::IRefObject* object) const
{
    return indexOfSelected(object) >= 0;
}

ToolSelection AbstractToolMode::toolSelection() const
{
    return selection;
}

// Keeps the document id and page but passes each item through cloneSelObject(), where
// toolSelection() merely copies the selection value.
ToolSelection AbstractToolMode::cloneSelection() const
{
    ToolSelection copy(selection.docUuid(), selection.pageIndex());
    for (const SelObject& item : selection.items)
        copy.items.append(cloneSelObject(item));
    return copy;
}

int AbstractToolMode::selectedObjectsCount() const
{
    return selection.items.size();
}

// Joins the type bits of all items with OR, so 0x1 and 0x10000 give 0x10001. An item whose type
// cannot be read adds nothing, and an empty selection gives 0.
quint64 AbstractToolMode::selectedObjectTypes() const
{
    quint64 types = 0;
    for (const SelObject& item : selection.items) {
        SX::IRefObject* object = item.object();
        types |= SX::guarded(QStringLiteral("SX::ObjectTypes::objectType()"), [object] { return SX::ObjectTypes::objectType(object); },
                             quint64(0));
    }
    return types;
}

// Looks for annotations and fields first and for page content only if none of them is hit, so an
// annotation wins over the content beneath it. Content is searched with an object finder that is
// cached for one page and reused while the mouse stays on that page.
SX::ObjPtr<SX::IRefObject> AbstractToolMode::Private::getFirstObjectAtViewPos(const SX::sx_point& viewPos, quint64 kinds)
{
    if (kinds == 0)
        return {};
    // Bits 16 to 35 of the kinds stand for annotations and fields, bits 0 to 15 for page content.
    // With 0x10001 both searches may run. The masks are 64-bit because the upper range passes bit
    // 31.
    const bool annots = (kinds & 0xFFFFF0000ull) != 0;
    const bool contents = (kinds & 0xFFFFull) != 0;
    const Enums::TrackerZone zone = q->trackerZoneUnderCursor;
    // Over a resize, rotate or shape handle the tracker has precedence, so no object is reported
    // there. The test matches isHandleZone().
    if (zone != Enums::TrackerZone::None && zone != Enums::TrackerZone::Move && zone != Enums::TrackerZone::Body)
        return {};
    DocWrapper* doc = q->doc;
    if (!doc)
        return {};
    const int page = q->pageIndexAtViewPos(viewPos);
    if (annots) {
        // The page is recorded here even if content is never searched, because pageUnderCursor()
        // reports it. The page test further down then sees equal pages, so releasing the old
        // finder is what makes that code build a new one.
        if (page != finderPage) {
            finderPage = page;
            if (!objectFinder.isNull()) {
                qCDebug(lcToolsObjectFinder) << "Release cached objectFinder";
                releaseObjectFinder();
            }
        }
        SX::PDF::IAnnots* collection = page >= 0 ? doc->sxAnnots(unsigned(page)) : nullptr;
        const unsigned count =
            collection ? SX::guarded(QStringLiteral("sxAnnots->get_Count()"), [collection] { return collection->get_Count(); }, 0u) : 0u;
        if (count > 0) {
            // Annotations lie in a space before the page matrix, so after the mapping from view to
            // page the inverse matrix is applied as well. This undoes the steps of annotViewRect()
            // in reverse order. The content search below uses the page point without the matrix.
            SX::sx_point p = q->mapViewToPage(viewPos, page);
            const SX::sx_matrix inverse = q->inversePageMatrix(page);
            if (SX::IMatrixUtility* utility = SX::sdkMatrix())
                SX::guarded(QStringLiteral("IMatrixUtility::TransformPoint()"), [&] { utility->TransformPoint(inverse, &p); });
            const unsigned types = SX::ObjectTypes::toSxAnnotTypes(kinds);
            SX::ObjPtr<SX::IRefObject> found(SX::guarded(QStringLiteral("ObjectFinder: invalid annot"),
                                                         [&] { return collection->FindAtPoint(p, types); }, nullptr));
            if (found) {
                // The hit may be a form field, so the cast is made only for the annotation kind.
                // It serves the log line alone.
                SX::PDF::IAnnot* annot = kindOf(found.get()) == SX::object_kind_annot ? static_cast<SX::PDF::IAnnot*>(found.get()) : nullptr;
                qCDebug(lcToolsObjectFinder).noquote()
                    << "Annot under cursor:"
                    << (annot ? SX::Debug::annotTypeToString(SX::guarded(QStringLiteral("sxAnnot->get_Type()"),
                                                                         [annot] { return annot->get_Type(); }, 0))
                              : QStringLiteral("field"));
                return found;
            }
        }
    }
    if (!contents)
        return {};
    // Rebuilds the finder after a page change or when none is held. A bad page or a point off the
    // pages leaves it null.
    if (page != finderPage || objectFinder.isNull()) {
        finderPage = page;
        releaseObjectFinder();
        if (page >= 0 && !doc->isBadPage(unsigned(page))) {
            SX::Content::IRichContent* content = doc->sxRichContent(unsigned(page), "getFirstObjectAtViewPos");
            if (content) {
                objectFinder = SX::Utils::getSxObjectFinder(content, "getFirstObjectAtViewPos");
                // Gives back the reference obtained from sxRichContent(), whether or not a finder
                // could be made.
                SX::guarded(QStringLiteral("sxRichContent->Release()"), [content] { content->Release(); });
            }
        }
    }
    if (objectFinder.isNull()) {
        // Being off the pages or on a bad page is a normal case and stays quiet; only a usable
        // page without a finder is worth a warning.
        if (page < 0 || doc->isBadPage(unsigned(page)))
            return {};
        qCWarning(lcTools) << "Can't create object finder for page:" << page << doc;
        return {};
    }
    const SX::sx_point p = q->mapViewToPage(viewPos, page);
    // The finder lists every object under the point, topmost first: the one the user sees there is
    // the first. Asking for all of them would find nothing over a page-sized background.
    const QList<SX::ObjPtr<SX::IRefObject>> found =
        SX::Utils::findSxObjects(objectFinder.get(), SX::sx_rect{p.x, p.y, 0, 0}, kinds, true, "getFirstObjectAtViewPos");
    if (found.size() != 1)
        return {};
    SX::IRefObject* object = found.first().get();
    // An object that yields no rich object is dropped, and so is one for which the query fails.
    const bool usable = SX::guarded(QStringLiteral("sxObjectTrunk->GetTargetObject()"),
                                    [object] { return PropertyObjects::asRichObject(object) != nullptr; }, false);
    return usable ? found.first() : SX::ObjPtr<SX::IRefObject>();
}

// Looks up the object at the last mouse position and keeps it in one of two holders, for
// annotations and fields or for content. Filling one empties the other, so at most one is set
// afterwards. The outline is redrawn only if a holder changed.
void AbstractToolMode::Private::onObjectUnderCursorUpdateTimerTimeout()
{
    // While the left button is down or the hand drags, the object found before stays as it was.
    if (!leftPressPos.isNull() || !handDragStart.isNull())
        return;
    SX::ObjPtr<SX::IRefObject> found;
    if (!lastMousePos.isNull())
        found = getFirstObjectAtViewPos(SX::fromQPoint(lastMousePos), q->acceptedObjectKinds());
    bool changed = false;
    // Reports a change only if something was held, so moving over empty space does not redraw the
    // outline each time.
    auto drop = [&changed](SX::ObjPtr<SX::IRefObject>& held) {
        if (held.isNull())
            return;
        held = nullptr;
        changed = true;
    };
    const int kind = kindOf(found.get());
    if (found && isAnnotKind(kind)) {
        if (found.get() != annotUnderCursor.get()) {
            annotUnderCursor = found;
            changed = true;
        }
        drop(contentUnderCursor);
    } else if (found && kind == SX::object_kind_content) {
        // A new pointer to the same content object is no change, so the pointer already held is
        // kept. Annotations above are compared by pointer.
        if (!SX::isSameObject(found.get(), contentUnderCursor.get())) {
            contentUnderCursor = found;
            changed = true;
        }
        drop(annotUnderCursor);
    } else {
        // An object of any other kind is logged and then treated as if nothing had been found.
        if (found)
            qCWarning(lcToolsObjectFinder).noquote() << " ! some unwanted object type under cursor" << SX::Debug::hexString(kind);
        drop(annotUnderCursor);
        drop(contentUnderCursor);
    }
    if (!changed)
        return;
    q->updateObjectUnderCursorOutline();
    if (contentUnderCursor)
        qCDebug(lcToolsObjectFinder) << "Object under cursor changed:" << static_cast<const void*>(contentUnderCursor.get());
    else if (annotUnderCursor)
        qCDebug(lcToolsObjectFinder) << "Object under cursor changed:" << static_cast<const void*>(annotUnderCursor.get());
    else
        qCDebug(lcToolsObjectFinder) << "Object under cursor changed: no objects found";
}

// The pointer is borrowed from the holder, which may let it go at the next lookup.
// contentObjectUnderCursor() hands out a counted pointer instead.
SX::IRefObject* AbstractToolMode::annotUnderCursor() const
{
    return d->annotUnderCursor.get();
}

SX::ObjPtr<SX::IRefObject> AbstractToolMode::contentObjectUnderCursor() const
{
    return d->contentUnderCursor;
}

// This is the page of the last lookup that got as far as the page check, so it can lag behind the
// mouse, for example while a button is held down.
int AbstractToolMode::pageUnderCursor() const
{
    return d->finderPage;
}

QPoint AbstractToolMode::lastMousePos() const
{
    return d->lastMousePos;
}

QPoint AbstractToolMode::leftPressPos() const
{
    return d->leftPressPos;
}

bool AbstractToolMode::isDragThresholdPassed() const
{
    return d->dragThresholdPassed;
}

// Drops a held object only if it is the one given. Null and kinds other than content or annotation
// empty both holders. The outline is not redrawn here; that is left to the next
// updateObjectUnderCursorOutline().
void AbstractToolMode::clearObjectUnderCursor(SX::IRefObject* object)
{
    const int kind = kindOf(object);
    if (kind == SX::object_kind_content) {
        if (SX::isSameObject(object, d->contentUnderCursor.get()))
            d->contentUnderCursor = nullptr;
    } else if (kind == SX::object_kind_annot) {
        if (object == d->annotUnderCursor.get())
            d->annotUnderCursor = nullptr;
    } else {
        d->contentUnderCursor = nullptr;
        d->annotUnderCursor = nullptr;
    }
}

// Collects at most one rectangle and hands over the list even when it is empty, which is the case
// whenever the mode is not idle or nothing is hovered.
void AbstractToolMode::updateObjectUnderCursorOutline()
{
    QList<QRect> rects;
    if (isIdle()) {
        const bool annotState = sxToolStateAnnot() || sxToolStateFreeText() || sxToolStateShape() || sxToolStateSelectText();
        SX::Viewer::IToolStatePageContent* pc = sxToolStatePageContent();
        // An annotation that is already selected gets no hover outline.
        if (annotState && d->annotUnderCursor && !isSelected(d->annotUnderCursor.get())) {
            rects << annotViewRect(d->annotUnderCursor.get(), d->finderPage);
        } else if (pc && d->contentUnderCursor) {
            SX::ObjPtr<SX::IRefObject> current(SX::guarded(QStringLiteral("sxToolStatePageContent->GetSelection()"), [pc] {
                const int index = pc->get_PrimaryIndex();
                // The sign is tested before the cast, since -1 as unsigned would be 4294967295.
                // Without a valid primary index there is no current object to compare with.
                return index >= 0 && unsigned(index) < pc->get_SelectionCount() ? pc->GetSelection(unsigned(index)) : nullptr;
            }, nullptr));
            if (!SX::isSameObject(d->contentUnderCursor.get(), current.get()))
                rects << contentObjectViewRect(d->contentUnderCursor.get(), d->finderPage);
        }
    }
    drawOverlayRects(QRect(), rects);
}

// Takes the annotation's rectangle through the page matrix and then from page to view. If the
// object is no annotation or its rectangle cannot be read, the zero rectangle is returned
// unmapped.
QRect AbstractToolMode::annotViewRect(SX::IRefObject* object, int page) const
{
    SX::sx_rect r{0, 0, 0, 0};
    SX::PDF::IAnnot* annot = SX::guarded(QStringLiteral("get_ObjectKind()"), [object] { return PropertyObjects::asAnnot(object); }, nullptr);
    if (annot && SX::guarded(QStringLiteral("sxAnnot->get_Rect()"), [&] { annot->get_Rect(&r); })) {
        const SX::sx_matrix m = pageMatrix(page);
        if (SX::IMatrixUtility* utility = SX::sdkMatrix())
            SX::guarded(QStringLiteral("IMatrixUtility::TransformRect()"), [&] { utility->TransformRect(m, &r); });
        r = mapPageRectToView(r, page);
    }
    return alignedViewRect(r);
}

// Measures the box under the object's own transform, which already gives page coordinates, so the
// page matrix used for annotations is not applied. Without a rich object the result is the zero
// rectangle.
QRect AbstractToolMode::contentObjectViewRect(SX::IRefObject* object, int page) const
{
    SX::sx_rect r{0, 0, 0, 0};
    const bool boxed = SX::guarded(QStringLiteral("sxObject->GetBBox()"), [&] {
        SX::Content::IRichObject* target = PropertyObjects::asRichObject(object);
        if (!target)
            return false;
        SX::sx_matrix m;
        target->get_Transform(&m);
        target->GetBBox(m, &r);
        return true;
    }, false);
    if (boxed)
        r = mapPageRectToView(r, page);
    return alignedViewRect(r);
}
