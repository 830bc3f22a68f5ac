#pragma once
// The tool mode of the annotation tools. It puts the engine's viewer into the engine tool of each
// annotation tool, adapts the engine's marking to the tool (the kinds it may mark, one or several),
// selects annotations from outside the mouse, chooses the cursor, creates annotations with the
// tools' default styles, records typewriter typing as undo steps, places stamps, and removes
// annotations as undo steps.

#include "core/abstracttoolmode.h"
#include "core/structures/stamp.h"

#include <QColor>
#include <QPixmap>
#include <QPoint>
#include <QSizeF>
#include <QVariant>

class QDragEnterEvent;
class QDragLeaveEvent;
class QDragMoveEvent;
class QDropEvent;
class QTimer;
struct CharFormatStruct_v2;

namespace SX {
namespace PDF {
struct IAnnot;
struct IFreeText;
struct IInk;
struct IStamp;
struct IStickyNote;
struct ITextMarkup;
} // namespace PDF
} // namespace SX

class AnnotsToolMode : public AbstractToolMode {
public:
    explicit AnnotsToolMode(ToolModesProvider* provider);
    ~AnnotsToolMode() override;

    void begin(Enums::ToolType toolType) override;
    void onEndToolMode() override;
    // Marks an annotation (or gives a shape to the shape tool), switching to the select tool when
    // the current tool does not take its kind; navigate brings it into view.
    void select(unsigned page, SX::IRefObject* object, bool navigate, bool replace) override;
    bool onEscapePressed() override;
    // Removes the marked annotations (or the shape in the shape tool) as one undo step.
    bool onDeletePressed() override;
    bool moveTextCursor(unsigned from, unsigned to) override;
    void onCharFormatApplied(SX::IRefObject* object) override;
    void onMouseLeave() override;
    bool onSxViewerEvent(SX::Viewer::IViewerEvent* event) override;
    void onSxTextEditorEvent(SX::Viewer::IViewerEvent_TextEditor* event) override;
    bool onMouseEvent(const QPoint& viewPos, unsigned mouseCode, SX::Viewer::IViewerEvent_MouseActivity* event) override;
    void onDragEnter(QDragEnterEvent* event) override;
    void onDragMove(QDragMoveEvent* event) override;
    void onDragLeave(QDragLeaveEvent* event) override;
    void onDrop(QDropEvent* event) override;
    void onSxToolStateChanged(SX::Viewer::IToolState* state) override;
    int sxToolModeForToolType(Enums::ToolType toolType) const override;
    quint64 acceptedObjectKinds() const override;
    CursorsProvider::CursorType cursorForTrackerZone(const SX::sx_point& viewPos) const override;

    // Adapts the engine's annotation tool to the current tool: unmarks what the tool does not take
    // (all but the focus annotation unless the tool selects several), then its mark mask and
    // multi-select flag.
    void checkAnnotsSelection();
    // The one annotation being worked on (marked, edited or held by the shape tool); a new
    // reference, null when none or several.
    SX::ObjPtr<SX::PDF::IAnnot> singleSelectedAnnot() const;
    // withUndo pushes the removal (an emptied free text as a text edit); without it the annotation
    // just leaves its page. Popups and annotations of pages that cannot be edited stay.
    void removeAnnot(unsigned page, SX::PDF::IAnnot* annot, bool withUndo);
    // Every annotation of the page, as one undo step.
    void removeAnnots(unsigned page);
    // Removes them as one undo step and restarts the engine's tool.
    void removeAnnotsWithUndo(unsigned page, const QList<SX::ObjPtr<SX::PDF::IAnnot>>& annots);
    // Drops the edited typewriter when nobody typed into it yet, or when its text became empty,
    // without an undo step; true when one was dropped.
    bool discardUnfinishedTypewriter();

    // ---- creation; each answers a new reference or null. Pages are indexes, positions view pixels.

    // A new annotation of the engine type on an editable page, with the user as author.
    SX::ObjPtr<SX::PDF::IAnnot> createSxAnnot(unsigned page, int sxAnnotType);
    // A new typewriter showing the placeholder, its left edge at the click, centred on it vertically;
    // no undo step until text is typed into it.
    SX::ObjPtr<SX::PDF::IFreeText> createTypewriterAnnot(unsigned page, const QPoint& viewPos);
    // A 30 x 30 point note centred on the click, recorded as one undo step.
    SX::ObjPtr<SX::PDF::IStickyNote> createStickyNoteAnnot(unsigned page, const QPoint& viewPos);
    // The markup of the tool over the engine's tracker rectangle or text selection, recorded.
    SX::ObjPtr<SX::PDF::ITextMarkup> createTextMarkupAnnot(Enums::ToolType toolType);
    // The shape of the current shape tool on the shape tool's page; recorded at the engine's apply.
    SX::ObjPtr<SX::PDF::IAnnot> createShapeAnnot();
    // An empty ink of the pencil; recorded at the engine's apply.
    SX::ObjPtr<SX::PDF::IInk> createInkAnnot(unsigned page);
    // The stamp filling viewRect, recorded as one undo step.
    SX::ObjPtr<SX::PDF::IStamp> createStamp(unsigned page, const QRect& viewRect, const Stamp& stamp);
    // A text markup of the object kind over the text marking, selected; true when one was made.
    bool createFastAnnot(quint64 objectKind);

    // Starts typing into a free text; true when the engine's free-text tool edits it.
    bool tryEditTypewriter(unsigned page, SX::PDF::IAnnot* annot);
    // Fits the typewriter (the edited one when null) to its text, keeping its top edge.
    void updateTypewriterSize(SX::PDF::IFreeText* annot = nullptr);
    // Points: the text's extent plus 20 wide, 1.2 times its height.
    static QSizeF preferredTypewriterSize(const CharFormatStruct_v2& format, const QString& text);

    // The stamp the stamps tool places next; an invalid stamp places nothing. It follows the zoom.
    void setStamp(const Stamp& stamp);
    const Stamp& stamp() const { return m_stamp; }
    // Shows the half-transparent stamp at the mouse, or hides it.
    void updateStampPreview();
    bool isStampPreviewVisible() const { return m_stampPreviewVisible; }

protected:
    // A text marking made with the select tool offers the formatting popup.
    void onSxToolActivity(unsigned char activity, bool& cancel) override;

private:
    struct TypedEdit;
    // What typing in a typewriter did, on its undo stack.
    void recordTypedInsert(SX::Viewer::IViewerEvent_TextEditor* event, const TypedEdit& edit);
    void recordTypedRemoval(const TypedEdit& edit, bool back);
    void selectTypedTextLater(int length);
    // One handler per engine tool state, called with the activity the engine reported.
    void onAnnotStateActivity(SX::Viewer::IToolStateAnnot* annots, unsigned char activity);
    void onFreeTextStateActivity(unsigned char activity);
    void onShapeStateActivity(SX::Viewer::IToolStateShape* shape, unsigned char activity);
    void onShapeStart(SX::Viewer::IToolStateShape* shape, int page);
    void onShapeApply(SX::Viewer::IToolStateShape* shape, int page);
    void onShapeCreate(SX::Viewer::IToolStateShape* shape);
    void onShapeDiscard(SX::Viewer::IToolStateShape* shape, int page);
    void onTrackerStateActivity(SX::Viewer::IToolStateTracker* tracker, unsigned char activity);
    void onSelectTextStateActivity(SX::Viewer::IToolStateSelectText* text, unsigned char activity);
    // Selects a new text marking once the engine has left its text selection.
    void selectMarkupLater(int page, const SX::ObjPtr<SX::PDF::ITextMarkup>& annot);
    void onInkStateActivity(SX::Viewer::IToolStateInk* ink, unsigned char activity);
    void onInkApply(SX::Viewer::IToolStateInk* ink, int page);
    void onEraserStateActivity(SX::Viewer::IToolStateEraser* eraser, unsigned char activity);
    // Hands the eraser the ink drawings of its page.
    void setEraserTargets(SX::Viewer::IToolStateEraser* eraser);
    // Resets the engine's eraser, keeping its size.
    void resetEraser(SX::Viewer::IToolStateEraser* eraser);
    // The engine's annotation tool afresh for the current tool.
    void restartSxTool();
    // The tool's default of a property kind applied to a new annotation.
    void applyDefault(Enums::ObjectPropertyType type, SX::IRefObject* annot, Enums::ToolType toolType);
    void onLeftPress(const QPoint& viewPos, SX::Viewer::IViewerEvent_MouseActivity* event);
    void onLeftRelease(const QPoint& viewPos);
    void onTypewriterPress(SX::Viewer::IViewerEvent_MouseActivity* event);
    void hideStampPreview();
    // The rectangle a stamp dropped at the event position fills; empty when none.
    QRect dropRect(const QPoint& hostPos, QPoint* viewPos) const;
    void resetDrag();
    double viewerZoom() const;
    // The engine viewer's tool mode, for the log.
    QString sxToolModeText() const;

    QPoint m_dragHotspot;
    QPixmap m_dragPixmap;
    QVariant m_dragData;
    Stamp m_stamp;
    QPixmap m_stampPreviewPixmap;
    bool m_stampPreviewDirty = true;
    bool m_stampPreviewVisible = false;
    QPoint m_stampPreviewPos;
    bool m_checkingAnnotsSelection = false;
    bool m_annotGeometryChanged = false;
    bool m_maybeCreateTypewriterOnMouseUp = false;
    bool m_maybeCreateStickyNoteOnMouseUp = false;
    bool m_maybeCreateStampOnMouseUp = false;
    bool m_shapeCreated = false;
    bool m_typewriterStartedByDoubleClick = false;
    bool m_skipNextTextRemoval = false;
    QTimer* m_typewriterSizeTimer = nullptr;
    // The typewriter the timer fits: editing may have ended by the time it fires.
    SX::ObjPtr<SX::PDF::IFreeText> m_typewriterSizeFor;
    // The fit follows a text change the undo stack made or recorded: the box change is the stack's.
    bool m_typewriterFitFollowsStack = false;
    int m_caretEventCount = 0;
    bool m_typewriterJustCreated = false;
    // The pencil's or the eraser's size circle is on the overlay.
    mutable bool m_circleCursorShown = false;
    QColor m_eraserCursorColor;
};
