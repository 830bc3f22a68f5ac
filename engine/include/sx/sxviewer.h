/*
 * Declares the interfaces through which a program shows PDF pages in a window and edits them
 * there. IWinViewer carries the window, clipboard and event sink and leads to IViewer, which ties
 * an attached document to a canvas, settings and the tool state of the current mode. User actions
 * travel the other way, as IViewerEvent objects handed to the program's IViewerEvents sink. Tool
 * states lead on to the marked annotations, selected page objects and the rich-text editor. The
 * methods are pure virtual, so their order is the binary contract: inserting one in the middle
 * shifts the later vtable slots, and programs built earlier would call the wrong method.
 */
#pragma once
// The native page viewer: window viewer, viewer, canvas, settings, clipboard, events, tool states,
// the rich-text editor and tracker styles. Everything here belongs to the GUI thread, except
// IViewerSettings::get_DrawOptions and IViewableDocument.

#include <sx/sxbase.h>
#include <sx/sxenums.h>
#include <sx/sxroot.h>
#include <sx/sxgraphics.h>
#include <sx/sxcontent.h>
#include <sx/sxxhtml.h>
#include <sx/sxpdf.h>

#include <wynwin/wynwin.h>

namespace SX {
namespace Viewer {

struct IViewer;
struct IToolState;
struct IRichTextEditor;

// ---- documents as viewers show them (any thread)

struct SX_API IViewableDocument : IRefObject {
    // Pages are addressed by index in GetPageSize, whose result has the rotation already applied:
    // a 612 x 792 crop box with /Rotate 90 gives 792 x 612. Applying the rotation again would swap
    // the sides back.
    virtual unsigned get_PageCount() = 0;
    // Displayed size in points (crop box with /Rotate applied).
    virtual void GetPageSize(unsigned page, sx_size* size) = 0;
    virtual PDF::IDocument* get_Document() = 0;

protected:
    // Protected here and in the other interfaces, so delete through an interface pointer does not
    // compile. Reference-counted objects end through their count instead.
    ~IViewableDocument() override = default;
};

// ---- events

struct SX_API IViewerEvent {
    // Tells which derived event interface applies. Check it before static_cast to one of them,
    // since a wrong cast compiles and then calls through unrelated vtable slots.
    virtual int get_Type() = 0;
    virtual bool get_Handled() = 0;
    // Handled can be set and taken back, whereas Cancel has no opposite in this interface, so
    // decide on Cancel last.
    virtual void set_Handled(bool handled) = 0;
    // Skips the engine's default handling of this event.
    virtual void Cancel() = 0;
    virtual bool get_Cancelled() = 0;

protected:
    // Events have no reference count, unlike the objects they lead to. A sink cannot prolong an
    // event's life and should copy what it needs inside OnEvent.
    virtual ~IViewerEvent() = default;
};

struct SX_API IViewerEvent_ChangeActPage : IViewerEvent {
    virtual unsigned get_PageIndex() = 0;

protected:
    ~IViewerEvent_ChangeActPage() override = default;
};

// The link item comes with a reference the sink has to release. It has the type ICanvas::GotoLink
// takes, so a sink that cancels the default handling can still follow the link later.
struct SX_API IViewerEvent_Link : IViewerEvent {
    virtual int get_Attribute() = 0;
    // New.
    virtual ILinkItem* get_LinkItem() = 0;

protected:
    ~IViewerEvent_Link() override = default;
};

// Splitting the code takes a shift and a mask: 0x00020008 gives activity (code >> 16) & 0xF = 2
// and key state code & 0xFFFF = 8, which is MK_CONTROL. Comparing the whole code with an activity
// value fails as soon as a key or button is held.
struct SX_API IViewerEvent_MouseActivity : IViewerEvent {
    // Activity in bits 16-19, MK_ key state in the low 16 bits.
    virtual unsigned get_MouseCode() = 0;
    virtual void GetPosition(int* x, int* y) = 0;
    virtual bool get_Ctrl() = 0;

protected:
    ~IViewerEvent_MouseActivity() override = default;
};

struct SX_API IViewerEvent_KeyboardActivity : IViewerEvent {
    // Windows virtual-key code.
    virtual unsigned char get_KeyCode() = 0;
    virtual bool get_Pressed() = 0;
    virtual unsigned get_RepeatCount() = 0;
    virtual bool get_Shift() = 0;
    // On keyboard layouts with AltGr, Windows reports that key as Ctrl plus right Alt. Test
    // get_RightAlt before taking Ctrl+Alt as a shortcut, or typed characters may be swallowed.
    virtual bool get_Ctrl() = 0;
    virtual bool get_Alt() = 0;
    virtual bool get_RightCtrl() = 0;
    virtual bool get_RightAlt() = 0;

protected:
    ~IViewerEvent_KeyboardActivity() override = default;
};

struct SX_API IViewerEvent_ToolActivity : IViewerEvent {
    // Borrowed, never null.
    virtual IToolState* get_ToolState() = 0;

protected:
    ~IViewerEvent_ToolActivity() override = default;
};

struct SX_API IViewerEvent_TextEditor : IViewerEvent {
    virtual int get_EditorEvent() = 0;
    // Borrowed.
    virtual IRichTextEditor* get_Editor() = 0;
    // A plain pointer, not an IString, so there is no reference to release or to keep; copy the
    // text if it is needed after the callback.
    virtual const wchar_t* get_InsertedText() = 0;

protected:
    ~IViewerEvent_TextEditor() override = default;
};

// Implemented by the program; called on the GUI thread for every viewer event.
struct SX_API IViewerEvents {
    // One entry point serves all event kinds; the sink branches on get_Type and then casts to the
    // matching interface.
    virtual bool OnEvent(IViewerEvent* event) = 0;

protected:
    virtual ~IViewerEvents() = default;
};

// ---- settings

struct SX_API IFormFillingSettings : IRefObject {
    virtual bool get_Enabled() = 0;
    virtual void set_Enabled(bool on) = 0;
    virtual int get_HighlightMode() = 0;
    virtual void set_HighlightMode(int mode) = 0;

protected:
    ~IFormFillingSettings() override = default;
};

// Setters store; Apply takes them into effect.
struct SX_API IViewerSettings : IRefObject {
    // Because setters only store, several changes can be made first and put into effect by one
    // Apply. Forgetting Apply leaves the display on the old values.
    virtual unsigned get_Resolution() = 0;
    virtual void set_Resolution(unsigned dpi) = 0;
    virtual unsigned get_SideMargin() = 0;
    virtual void set_SideMargin(unsigned pixels) = 0;
    virtual int get_ViewMode() = 0;
    virtual void set_ViewMode(int mode) = 0;
    // Readable from any thread.
    virtual unsigned get_DrawOptions() = 0;
    virtual void set_DrawOptions(unsigned options) = 0;
    // From here to set_ColorMode the values have no getter, so a program that must show or restore
    // them has to keep its own copy.
    virtual void set_PageSpacing(int value) = 0;
    virtual void set_PageBorderWidth(int value) = 0;
    virtual void set_PageShadowWidth(int value) = 0;
    virtual void set_KeyScrollStep(int value) = 0;
    virtual void set_HighResDelay(int milliseconds) = 0;
    virtual void set_BackgroundColor(const sx_color& color) = 0;
    virtual void set_MarkingColor(const sx_color& color) = 0;
    virtual void set_PageColor(const sx_color& color) = 0;
    virtual void set_ColorMode(int mode) = 0;
    // Borrowed.
    virtual IFormFillingSettings* get_FormFilling() = 0;
    virtual void Apply() = 0;

protected:
    ~IViewerSettings() override = default;
};

// Page sizes are in points, 72 to the inch, so at 96 logical pixels per inch a width of 612 points
// is 612 * 96 / 72 = 816 pixels before zoom.
struct SX_API IViewerConfig : IRefObject {
    // Logical pixels per inch (96).
    virtual unsigned get_Resolution() = 0;

protected:
    ~IViewerConfig() override = default;
};

// ---- canvas and clipboard

struct SX_API ICanvas : IRefObject {
    virtual int get_HorzOffset() = 0;
    virtual void set_HorzOffset(int offset) = 0;
    virtual int get_VertOffset() = 0;
    virtual void set_VertOffset(int offset) = 0;
    virtual void GetSize(unsigned* width, unsigned* height) = 0;
    virtual double get_Zoom() = 0;
    virtual void set_Zoom(double zoom) = 0;
    virtual int get_FitMode() = 0;
    virtual void set_FitMode(int mode) = 0;
    virtual int get_PageLayout() = 0;
    virtual void set_PageLayout(int layout) = 0;
    virtual unsigned get_CurrentPage() = 0;
    virtual unsigned get_ItemCount() = 0;
    // Items and pages are numbered apart. Convert an item index here before giving it to the
    // methods that take a page.
    virtual unsigned GetItemPage(unsigned item) = 0;
    virtual void GetPageRect(unsigned page, sx_rect* rect) = 0;
    // Signed, while the conversions below take an unsigned page. Rule out a negative result before
    // passing it on, as -1 would turn into 4294967295.
    virtual int PageAtPoint(const sx_point& canvasPoint) = 0;
    // Converts in place: the point goes in as canvas coordinates and comes out in the space of the
    // given page. Keep a copy if the canvas position is needed again, for instance to test another
    // page. GetPageMatrix gives the same direction as a matrix; for page to canvas, invert it with
    // IMatrixUtility::Invert and check that it returned true.
    virtual void CanvasToPage(unsigned page, sx_point* point) = 0;
    virtual void PageToCanvas(unsigned page, sx_point* point) = 0;
    virtual void CanvasToPageRect(unsigned page, sx_rect* rect) = 0;
    virtual void PageToCanvasRect(unsigned page, sx_rect* rect) = 0;
    // Canvas to page space.
    virtual void GetPageMatrix(unsigned page, sx_matrix* m) = 0;
    virtual void GotoPage(unsigned page, double x, double y) = 0;
    virtual void ShowRect(unsigned page, const sx_rect& rect, unsigned flags, unsigned reserved) = 0;
    virtual void GotoLink(ILinkItem* link) = 0;
    virtual Graphics::IRegion* get_MarkedRegion() = 0;
    virtual void ResetMarking(Graphics::IRegion* region, int page) = 0;
    virtual bool get_HasTextMarking() = 0;
    virtual int get_TextMarkingPage() = 0;
    virtual Graphics::IRegion* GetTextMarking() = 0;
    virtual IString* get_TextMarkingText() = 0;
    // Signed, next to an unsigned count. In a mixed comparison C++ converts the signed side, so a
    // negative value would look like a huge page number.
    virtual int get_FirstVisiblePage() = 0;
    virtual unsigned get_VisiblePageCount() = 0;

protected:
    ~ICanvas() override = default;
};

struct SX_API ISystemClipboard : IRefObject {
    virtual bool get_CanCut() = 0;
    virtual bool get_CanCopy() = 0;
    virtual bool get_CanPaste() = 0;
    // Returns its own result, so test it even after get_CanCut said true; the same holds for Copy
    // and Paste.
    virtual bool Cut() = 0;
    virtual bool Copy() = 0;
    virtual bool Paste() = 0;
    virtual void set_Restrictions(unsigned restrictions) = 0;

protected:
    ~ISystemClipboard() override = default;
};

// ---- tracker styles

struct SX_API ITrackerStyle : IRefObject {
    // Colours in both style interfaces are pointers, where IViewerSettings takes references, so an
    // implementation has to test for null before reading one.
    virtual void set_Kind(int kind) = 0;
    virtual void SetFrame(const sx_color* stroke, const sx_color* fill, double width) = 0;
    virtual void SetItemFrames(const sx_color* color, double width) = 0;
    virtual void SetPreview(const sx_color* color, double width, int alpha) = 0;
    virtual void set_Padding(double padding) = 0;

protected:
    ~ITrackerStyle() override = default;
};

struct SX_API IHandleStyle : IRefObject {
    virtual void SetHandles(const sx_color* stroke, const sx_color* fill, double size) = 0;
    virtual void SetRotateHandle(const sx_color* stroke, const sx_color* fill, double size, double distance) = 0;
    virtual void SetShapeHandles(const sx_color* fill, double size) = 0;

protected:
    ~IHandleStyle() override = default;
};

// ---- the rich-text editor

struct SX_API IRichTextEditor : IRefObject {
    virtual IString* get_Text() = 0;
    virtual IString* get_Chars() = 0;
    virtual unsigned get_Length() = 0;
    virtual unsigned get_Caret() = 0;
    virtual void set_Caret(unsigned caret) = 0;
    virtual unsigned get_SelStart() = 0;
    virtual unsigned get_SelEnd() = 0;
    // Moves the selection without naming a caret. SetCaretAndSelection passes both in one call,
    // which spares callers an intermediate state between two calls.
    virtual void SetSelection(unsigned start, unsigned end) = 0;
    virtual PDF::IAnnot* get_ContainerAnnot() = 0;
    virtual XHTML::IRichText* get_RichText() = 0;
    // Neither Insert nor Remove takes a position, so the caret and selection have to be in place
    // before the call.
    virtual void Insert(const wchar_t* text) = 0;
    virtual void Remove() = 0;
    virtual void Refresh() = 0;
    virtual void SetCaretAndSelection(unsigned caret, unsigned start, unsigned end) = 0;

protected:
    ~IRichTextEditor() override = default;
};

// ---- tool states (one per mode per viewer)

struct SX_API IToolState : IRefObject {
    // Selects the derived tool interface to cast to, in the way get_Type does for events.
    virtual int get_ToolMode() = 0;
    // -1 when none.
    virtual int get_Page() = 0;
    // Do not feed get_Page straight back in: its -1 for no page becomes 4294967295 as unsigned.
    virtual void set_Page(unsigned page) = 0;
    virtual unsigned char get_Activity() = 0;
    virtual int GetTrackerZone(int x, int y) = 0;
    // Borrowed.
    virtual ITrackerStyle* get_TrackerStyle() = 0;
    virtual IHandleStyle* get_HandleStyle() = 0;
    virtual void ResetTool() = 0;

protected:
    ~IToolState() override = default;
};

struct SX_API IToolStateTracker : IToolState {
    // The interface promises no order for the two points, so sort them before building a
    // rectangle: (200, 50) and (100, 80) span x from 100 to 200 and y from 50 to 80.
    virtual void GetCorners(sx_point* a, sx_point* b) = 0;
    virtual int get_Style() = 0;
    virtual void set_Style(int style) = 0;
    virtual void set_Color(const sx_color* color) = 0;

protected:
    ~IToolStateTracker() override = default;
};

struct SX_API IToolStateRectMark : IToolState {
    virtual void GetRect(sx_rect* rect) = 0;

protected:
    ~IToolStateRectMark() override = default;
};

struct SX_API IToolStateSelectText : IToolState {
    virtual Graphics::IRegion* GetRegion() = 0;
    virtual IString* get_SelectedText() = 0;

protected:
    ~IToolStateSelectText() override = default;
};

struct SX_API IToolStatePageContent : IToolState {
    virtual int get_Mode() = 0;
    virtual void set_Mode(int mode) = 0;
    virtual unsigned get_HitTest() = 0;
    virtual void set_HitTest(unsigned hitTest) = 0;
    virtual bool get_MultiSelect() = 0;
    virtual void set_MultiSelect(bool on) = 0;
    virtual unsigned get_SelectionCount() = 0;
    // The index counts within the current selection, below get_SelectionCount. SetObjectSel and
    // ClearSelection change that list, so read the count again after calling them.
    virtual Content::IObjectTrunk* GetSelection(unsigned index) = 0;
    virtual int get_PrimaryIndex() = 0;
    virtual void SetObjectSel(Content::IObjectTrunk* object, bool selected, bool primary) = 0;
    virtual void ClearSelection(bool keepPrimary) = 0;
    // Borrowed or null.
    virtual IRichTextEditor* get_TextEditor() = 0;
    virtual void GetDragPoints(sx_point* start, sx_point* end) = 0;

protected:
    ~IToolStatePageContent() override = default;
};

struct SX_API IToolStateAnnot : IToolState {
    virtual unsigned get_MarkedCount() = 0;
    // Indexes the marked annotations, not those of the page. MarkAnnot and UnmarkAnnot alter the
    // list, so collect the entries first when a loop is going to unmark them.
    virtual PDF::IAnnot* GetMarked(unsigned index) = 0;
    virtual int get_FocusIndex() = 0;
    virtual void MarkAnnot(PDF::IAnnot* annot) = 0;
    virtual void UnmarkAnnot(PDF::IAnnot* annot) = 0;
    virtual unsigned get_MarkMask() = 0;
    // Replaces the whole mask. To change one type, read get_MarkMask, alter its bit and write the
    // result back, or the other types are lost.
    virtual void set_MarkMask(unsigned types) = 0;
    virtual bool get_MultiSelect() = 0;
    virtual void set_MultiSelect(bool on) = 0;

protected:
    ~IToolStateAnnot() override = default;
};

struct SX_API IToolStateFreeText : IToolState {
    virtual PDF::IFreeText* get_FreeText() = 0;
    virtual void set_FreeText(PDF::IFreeText* annot) = 0;
    // Borrowed or null.
    virtual IRichTextEditor* get_TextEditor() = 0;
    virtual bool get_CreateOnClick() = 0;
    virtual void set_CreateOnClick(bool on) = 0;

protected:
    ~IToolStateFreeText() override = default;
};

struct SX_API IToolStateInk : IToolState {
    virtual PDF::IInk* get_Target() = 0;
    virtual void set_Target(PDF::IInk* ink) = 0;

protected:
    ~IToolStateInk() override = default;
};

struct SX_API IToolStateEraser : IToolState {
    virtual double get_Size() = 0;
    // A diameter, not a radius: 10 reaches 5 to either side of the centre.
    virtual void set_Size(double diameter) = 0;
    // Takes an array of count pointers. The held annotations are a separate list with its own
    // count, so an index into one does not fit the other.
    virtual void SetTargets(PDF::IInk* const* inks, unsigned count) = 0;
    virtual bool get_HasTargets() = 0;
    virtual unsigned get_HeldCount() = 0;
    virtual PDF::IAnnot* GetHeld(unsigned index) = 0;

protected:
    ~IToolStateEraser() override = default;
};

struct SX_API IToolStateShape : IToolState {
    virtual PDF::IAnnot* get_Shape() = 0;
    virtual void set_Shape(PDF::IAnnot* annot) = 0;
    virtual void GetCurrentPoint(sx_point* point) = 0;

protected:
    ~IToolStateShape() override = default;
};

// ---- viewer

struct SX_API IViewer : IRefObject {
    virtual int get_ToolMode() = 0;
    // Tool states exist per mode, so a pointer fetched earlier belongs to the former mode. Call
    // get_ToolState again after a switch and cast by the new mode.
    virtual void set_ToolMode(int mode) = 0;
    // Borrowed.
    virtual IToolState* get_ToolState() = 0;
    virtual ICanvas* get_Canvas() = 0;
    virtual void GetWindowSize(unsigned* width, unsigned* height) = 0;
    // Pages and annotations are separate flags, so a change to annotations alone can be requested
    // without naming the pages.
    virtual void Invalidate(bool pages, bool annots) = 0;
    virtual void Relayout(unsigned page, unsigned flags) = 0;
    virtual unsigned get_PageCount() = 0;
    // Borrowed.
    virtual IViewerSettings* get_Settings() = 0;
    virtual IViewerConfig* get_Config() = 0;
    virtual void AttachDocument(IViewableDocument* document) = 0;
    virtual void DetachDocument() = 0;
    virtual Graphics::IBitmapData* GetPageThumb(unsigned page, unsigned width, unsigned height) = 0;

protected:
    ~IViewer() override = default;
};

// The window owns the reference CreateWinViewer returns, so the program must not release it, nor
// use the pointer once the window is destroyed. get_Viewer differs: it returns the same object but
// adds a reference per call, so two calls need two releases.
struct SX_API IWinViewer : IRefObject {
    virtual wynwin::HWND get_Window() = 0;
    // New; the same object on every call.
    virtual IViewer* get_Viewer() = 0;
    // Borrowed.
    virtual ISystemClipboard* get_SystemClipboard() = 0;
    // IViewerEvents has no reference count, so the viewer cannot keep the sink alive. The program
    // has to keep it valid for as long as it is set.
    virtual void set_EventSink(IViewerEvents* sink) = 0;
    virtual void set_AutoFocus(bool on) = 0;
    virtual void set_FollowLinks(bool on) = 0;
    virtual void set_CtrlWheelZoom(bool on) = 0;

protected:
    ~IWinViewer() override = default;
};

} // namespace Viewer

using Viewer::IWinViewer;

} // namespace SX
