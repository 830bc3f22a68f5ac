#pragma once
// The tool mode of the annotation tools. It puts the engine's viewer into the engine tool of each
// annotation tool, adapts the engine's marking to the tool (the kinds it may mark, one or several),
// selects annotations from outside the mouse, chooses the cursor, and removes annotations as undo
// steps. Creating annotations from the mouse and typewriter editing build on it.

#include "core/abstracttoolmode.h"
#include "core/structures/stamp.h"

#include <QColor>

namespace SX {
namespace PDF {
struct IAnnot;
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
    // Drops a typewriter created by a click that has no text yet; true when one was dropped. Nothing
    // creates such typewriters yet, so nothing is dropped.
    bool discardUnfinishedTypewriter();

    // The stamp the stamps tool places next; an invalid stamp places nothing.
    void setStamp(const Stamp& stamp);
    const Stamp& stamp() const { return m_stamp; }

protected:
    // A text marking made with the select tool offers the formatting popup.
    void onSxToolActivity(unsigned char activity, bool& cancel) override;

private:
    // The engine's annotation tool afresh for the current tool.
    void restartSxTool();

    Stamp m_stamp;
    bool m_checkingAnnotsSelection = false;
    bool m_maybeCreateTypewriterOnMouseUp = false;
    bool m_maybeCreateStickyNoteOnMouseUp = false;
    bool m_maybeCreateStampOnMouseUp = false;
    bool m_typewriterStartedByDoubleClick = false;
    // The pencil's or the eraser's size circle is on the overlay.
    mutable bool m_circleCursorShown = false;
    QColor m_eraserCursorColor;
};
