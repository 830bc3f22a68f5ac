#pragma once
// The viewer's tools: one tool state per mode, its gestures, its drawing and its activities.

#include <sx/sxviewer.h>

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QRectF>

#include <string>
#include <vector>

class QPainter;

namespace pdfcore {

class TextEditor;

// One character of a page's structured text, page space, in reading order.
struct PageChar {
    SX::sx_quad quad;   // p1 upper left, p2 upper right, p3 lower left, p4 lower right
    wchar_t c = 0;
    int line = 0;       // characters of one line share it
    int order = 0;      // place in its line's logical order
};

// What a tool needs of the viewer it belongs to.
class ToolHost {
public:
    virtual unsigned long hostAddRef() = 0;
    virtual unsigned long hostRelease() = 0;
    // Throws when the viewer cannot be used now (window gone, wrong thread).
    virtual void checkUse() = 0;
    virtual bool hostAlive() const = 0;
    virtual unsigned pageCount() const = 0;
    // The page under a view point, -1 in gaps and margins.
    virtual int pageAtView(QPointF view) const = 0;
    virtual QPointF viewToPage(int page, QPointF view) const = 0;
    virtual QPointF pageToView(int page, QPointF point) const = 0;
    // Device pixels per point at the current zoom.
    virtual double pixelsPerPoint() const = 0;
    // Device pixels per device-independent pixel.
    virtual double dipScale() const = 0;
    // New or null.
    virtual SX::PDF::IPage* pageObject(unsigned index) = 0;
    virtual int currentMode() const = 0;
    // Raises a tool activity carrying state; true when a handler cancelled it.
    virtual bool raiseTool(SX::Viewer::IToolState* state) = 0;
    virtual void raiseDocActivity() = 0;
    virtual void repaint() = 0;
    virtual void captureMouse(bool on) = 0;
    virtual std::vector<PageChar> pageChars(int page) = 0;
    // The canvas text marking; raises 10 when it changed. An empty list clears it.
    virtual void setTextMarking(int page, const std::vector<SX::sx_quad>& quads, const std::wstring& text) = 0;
    // For the text editors: raises a text-editor event (true when cancelled); renders the part of
    // a view area on a page now from the current document (the edited object, drawn over the
    // tiles; the area becomes that part); the document's view generation, which every change
    // moves on.
    virtual bool raiseEditor(int kind, SX::Viewer::IRichTextEditor* editor, const wchar_t* inserted) = 0;
    virtual QImage renderNow(int page, QRect* viewArea) = 0;
    virtual uint64_t viewGeneration() const = 0;

protected:
    ~ToolHost() = default;
};

struct MouseInput {
    QPointF view;
    unsigned keys = 0;   // MK_ state
    int clicks = 1;      // 3 for the press that follows a double click closely (a triple click)
    bool ctrl() const { return (keys & 0x8) != 0; }
    bool shift() const { return (keys & 0x4) != 0; }
};

// Tracker geometry shared by the tools that draw one: the zones of 3.11 around a view rectangle.
struct TrackerLook {
    int kind = SX::tracker_kind_handles;
    QRgb frameStroke = 0xFFFF004F;
    QRgb frameFill = 0;
    bool hasFill = false;
    double frameWidth = 1.0;
    QRgb itemColor = 0xFFA0A0A4;
    double itemWidth = 1.0;
    QRgb previewColor = 0xFFA0A0A4;
    double previewWidth = 1.0;
    int previewAlpha = 127;
    double padding = 0.0;
    QRgb handleStroke = 0xFFFF004F;
    QRgb handleFill = 0xFFFFFFFF;
    bool handleHasFill = true;
    double handleSize = 5.0;
    QRgb rotateStroke = 0xFFFF004F;
    QRgb rotateFill = 0xFFFFFFFF;
    double rotateSize = 5.0;
    double rotateDistance = 15.0;
    QRgb shapeFill = 0xFFFF004F;
    double shapeSize = 5.0;
};

// The zone of a tracker drawn around frame (view space) under p; dip converts style sizes.
int trackerZoneAt(const TrackerLook& look, const QRectF& frame, QPointF p, double dip);
void paintTracker(QPainter& painter, const TrackerLook& look, const QRectF& frame, double dip);

class Tool {
public:
    Tool(ToolHost* host, int mode);
    virtual ~Tool();
    virtual SX::Viewer::IToolState* state() = 0;

    // A press the viewer hands to this tool. True when a handler of the press's own start
    // activity switched the tool mode: the press then goes to the new tool.
    virtual bool press(const MouseInput&) { return false; }
    virtual void doubleClick(const MouseInput& in) { press(in); }
    virtual void move(const MouseInput&) {}
    virtual void release(const MouseInput&) {}
    virtual bool dragging() const { return drag; }
    // Abandons a gesture in progress (raising 4 when there was one).
    virtual void cancelGesture()
    {
        if (finishGesture(drag))
            report(SX::sx_tool_cancel);
    }
    // The mode is entered again: what is left from its previous use goes.
    virtual void entered() {}
    virtual void resetTool() {}
    // The marks or selection of the tool's page are dropped (the page changes).
    virtual void dropPageMarks() {}
    virtual int zoneAt(QPointF) { return SX::tracker_zone_none; }
    virtual void paint(QPainter&) {}
    // The mode is left for another one: editing ends.
    virtual void left() {}
    // The editor that takes keys, characters and the clipboard now, or null.
    virtual TextEditor* activeEditor() { return nullptr; }

    // Moves the tool to another page: ends the gesture, drops the old page's marks, raises 5.
    void movePage(int newPage);
    // The start of a press on a page: moves the tool there and raises 2. The page when the tool
    // goes on with the press, else -1; *handOver when a handler of 2 switched the mode.
    int startOnPage(const MouseInput& in, bool* handOver);
    // Starts the gesture that flag marks: the flag set, the mouse captured.
    void beginGesture(bool& flag);
    // Ends the gesture that flag marks (capture released, drawing dropped); true when there was one.
    bool finishGesture(bool& flag);
    // Raises an activity of this tool; true when cancelled.
    bool report(unsigned char activity);
    bool modeLeft() const { return host->currentMode() != mode || !host->hostAlive(); }

    ToolHost* host;
    const int mode;
    int page = -1;
    unsigned char activity = 0;
    bool drag = false;   // a gesture is in progress
    TrackerLook look;
    SX::Viewer::ITrackerStyle* trackerStyle = nullptr;
    SX::Viewer::IHandleStyle* handleStyle = nullptr;
};

// The tool state object of a mode; owned by the viewer, counted with it.
Tool* createTool(ToolHost* host, int mode);

} // namespace pdfcore
