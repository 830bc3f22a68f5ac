#pragma once
// Documents, pages, information, security, destinations, actions, outline, annotations, forms,
// appearance objects, fonts, search and print.

#include <sx/sxbase.h>
#include <sx/sxenums.h>
#include <sx/sxroot.h>
#include <sx/sxgraphics.h>
#include <sx/sxcontent.h>
#include <sx/sxxhtml.h>

namespace SX {

namespace Viewer {
struct IViewableDocument;
} // namespace Viewer

struct ISearchProvider;
struct IPrintProvider;

// A link target: from a link event, or an outline item as link item.
struct SX_API ILinkItem : IRefObject {
    virtual bool get_IsLocal() = 0;
    // 0 for remote or URI links.
    virtual unsigned get_PageIndex() = 0;
    // Page space of the target page; (0, 0) when the destination has no position.
    virtual void GetPosition(double* x, double* y) = 0;
    virtual IString* get_URI() = 0;

protected:
    ~ILinkItem() override = default;
};

namespace PDF {

struct IDocument;
struct IPage;
struct IPages;
struct IAnnot;
struct IAnnots;
struct IFont;
struct IFontList;
struct IDest;
struct IPDFAction;
struct IPDFActions;
struct IOutlineItem;
struct IForm;
struct IObjectFactory;
struct IDocProperties;

// ---- documents and pages

enum page_check_turn : int {
    page_check_stop = 0,  // hand out no more pages
    page_check_test = 1,
    page_check_skip = 2,  // not tested; counts as good
};

// The turns of IDocument::CheckPageContents, all on the thread that called it.
struct SX_API IPageCheckSink {
    // Before page index is handed to a reader, in page order; a page_check_turn.
    virtual int OnNextPage(unsigned index, unsigned count) = 0;
    // Once the check is done, for each handed-out page that failed, in page order.
    virtual void OnBadPage(unsigned index) = 0;

protected:
    ~IPageCheckSink() = default;
};

struct SX_API IDocument : IRefObject {
    // Fills an empty document from the file (absolute path); flags 0. Never prompts for a password.
    virtual void Open(const wchar_t* path, unsigned flags) = 0;
    // Borrowed.
    virtual IPages* get_Pages() = 0;
    // The path it was opened from, empty for a new document; engine-owned while the document lives.
    virtual const wchar_t* get_DocumentText() = 0;
    // New; the same object on every call.
    virtual Viewer::IViewableDocument* get_ViewableDocument() = 0;
    // Borrowed.
    virtual IDocProperties* get_Properties() = 0;
    // One sink per document; null unregisters.
    virtual void set_EventSink(IDocEvents* sink) = 0;
    // Writes the whole document to path; never in place.
    virtual void SaveAsFile(const wchar_t* path) = 0;
    virtual ISearchProvider* CreateSearchProvider() = 0;
    // deviceMode is the program's QPrinter*; with an output stream the job writes PostScript.
    virtual IPrintProvider* CreatePrintProvider(const wchar_t* jobTitle, const wchar_t* printerName,
                                                void* deviceMode, IStream* output) = 0;
    virtual IOutlineItem* get_OutlineRoot() = 0;
    virtual IDest* FindNamedDest(const wchar_t* name) = 0;
    // Borrowed.
    virtual IForm* get_Form() = 0;
    // Borrowed.
    virtual IObjectFactory* get_ObjectFactory() = 0;
    virtual IFontList* GetFonts(unsigned mask, bool withAnnots) = 0;
    // Tests every page as IPage::RecognizeContentBox and IPage::GetRichContent would (a page fails
    // where either throws), on private readers of the file, one thread each; the verdicts are the
    // same, the document's own state is not touched. False, with no turn taken, when the document
    // cannot be tested that way (not opened from a file, changed, repaired, locked, an irregular page
    // tree): the caller then tests page by page.
    virtual bool CheckPageContents(IPageCheckSink* sink) = 0;
    // The pages the file's page tree counted when it was read, a count larger than the file can hold
    // included; -1 when it gave none (missing, not a number, negative).
    virtual int get_FilePageCount() = 0;
    // True when the document may hold less than the file it was read from: pages its tree counts
    // did not read, or a repair of the damaged file left objects its pages or catalog refer to
    // unread. Saved over that file, it would lose them. A repair that lost nothing does not count.
    virtual bool get_FileIncomplete() = 0;

protected:
    ~IDocument() override = default;
};

struct SX_API IPages : IRefObject {
    virtual unsigned get_Count() = 0;
    // New; the same pointer for the same page object, across moves.
    virtual IPage* Item(unsigned index) = 0;
    // -1 when the page is not in this collection.
    virtual int IndexOf(IPage* page) = 0;
    // A blank A4 page at index (at most the count).
    virtual IPage* Insert(unsigned index) = 0;
    virtual void Remove(unsigned index) = 0;
    virtual void Move(unsigned from, unsigned to) = 0;
    virtual IPage* InsertCopy(IPage* source, unsigned at, unsigned flags) = 0;
    // Copies pages of another open document; returns the number inserted.
    virtual unsigned InsertFrom(IDocument* source, unsigned first, unsigned count, unsigned at) = 0;
    // True only for a page known to list no markup annotation (found so by the page check, nothing
    // edited since), told without making its page object; false when not known.
    virtual bool get_MarkupFree(unsigned index)
    {
        (void)index;
        return false;
    }

protected:
    ~IPages() override = default;
};

struct SX_API IPage : IRefObject {
    // Borrowed; valid after the page is released while the caller holds a reference.
    virtual Content::IRichContent* GetRichContent(unsigned flags) = 0;
    // Bounding box of everything the page draws, page space.
    virtual void RecognizeContentBox(sx_rect* box, unsigned flags) = 0;
    virtual int get_Rotation() = 0;
    virtual void set_Rotation(int degrees) = 0;
    // The unrotated crop box in points.
    virtual double get_Width() = 0;
    virtual double get_Height() = 0;
    // (0, 0, W', H'): the displayed page in page space.
    virtual void get_PageRect(sx_rect* rect) = 0;
    // Annotation space to page space, extra rotation, scale zoom x dpi / 72, then offset.
    virtual void GetPageMatrix(double zoom, int rotation, const sx_point& offset, double dpi,
                               sx_matrix* out) = 0;
    // RGBA (straight alpha) just large enough for the transformed crop box, cleared to background.
    virtual Graphics::IBitmapData* CopyToBitmap(const sx_color& background, const sx_matrix& matrix,
                                                unsigned drawOptions, unsigned drawFlags) = 0;
    // Borrowed; lives as long as the document.
    virtual IAnnots* get_Annots() = 0;
    // Annotation space: x, y, width, height.
    virtual void get_MediaBox(sx_rect* box) = 0;
    virtual void SetMediaBox(double x, double y, double width, double height) = 0;
    // All zero when the page has no crop box.
    virtual void get_CropBox(sx_rect* box) = 0;
    virtual void SetCropBox(double x, double y, double width, double height) = 0;
    virtual IString* get_Tag() = 0;
    virtual void set_Tag(const wchar_t* tag) = 0;
    virtual IFontList* GetFonts(unsigned mask, bool withAnnots) = 0;
    virtual void PrepareFonts() = 0;

protected:
    ~IPage() override = default;
};

// ---- information, security, save options

struct SX_API IRawProps : IRefObject {
    virtual unsigned get_Count() = 0;
    virtual IString* GetKey(unsigned index) = 0;
    // 0 unknown, 1 Name, 2 Str, 3 Num, 4 Bool, 5 Dict, 6 Arr, 7 Stream.
    virtual int GetType(const wchar_t* key) = 0;
    virtual IString* GetString(const wchar_t* key) = 0;
    virtual double GetNumber(const wchar_t* key) = 0;
    virtual bool GetBool(const wchar_t* key) = 0;

protected:
    ~IRawProps() override = default;
};

struct SX_API IViewerOptions : IRefObject {
    // 0 SinglePage .. 5 TwoPageRight, -1 absent.
    virtual int get_PageLayout() = 0;
    virtual unsigned get_UIFlags() = 0;

protected:
    ~IViewerOptions() override = default;
};

struct SX_API IRequirements : IRefObject {
    virtual unsigned get_Count() = 0;

protected:
    ~IRequirements() override = default;
};

struct SX_API IScripts : IRefObject {
    virtual unsigned get_Count() = 0;

protected:
    ~IScripts() override = default;
};

struct SX_API ISaveOptions : IRefObject {
    virtual bool get_AutoUpdateID() = 0;
    virtual void set_AutoUpdateID(bool on) = 0;
    virtual bool get_AutoUpdateMDate() = 0;
    virtual void set_AutoUpdateMDate(bool on) = 0;
    virtual bool get_AutoUpdateMetadata() = 0;
    virtual void set_AutoUpdateMetadata(bool on) = 0;
    virtual bool get_AutoDowngradeSecurity() = 0;
    virtual void set_AutoDowngradeSecurity(bool on) = 0;
    virtual bool get_AutoResetModified() = 0;
    virtual void set_AutoResetModified(bool on) = 0;
    virtual bool get_Linearized() = 0;
    virtual void set_Linearized(bool on) = 0;
    // A whole write puts the plain objects into object streams (never for linearised files). On when
    // the opened file had object streams, so that it keeps its form; off for a new document.
    virtual bool get_ObjectStreams() = 0;
    virtual void set_ObjectStreams(bool on) = 0;
    // A write that the caller reads back and writes whole before anyone else sees it: it may be an
    // update after the opened file's bytes even when the changes removed something (an update
    // keeps what was removed readable in those bytes). Never for protected or linearised files.
    // Off by default.
    virtual bool get_Intermediate() = 0;
    virtual void set_Intermediate(bool on) = 0;

protected:
    ~ISaveOptions() override = default;
};

// Kind 0 user, 1 owner. Never changes the document's rights.
struct SX_API IPasswordChecker : IRefObject {
    virtual bool Check(const wchar_t* password, int kind) = 0;

protected:
    ~IPasswordChecker() override = default;
};

struct SX_API IPasswordSecurity : IRefObject {
    // On a protection read from the file these authenticate; on a new one they set the password.
    virtual bool SetUserPassword(const wchar_t* password) = 0;
    virtual bool SetOwnerPassword(const wchar_t* password) = 0;
    virtual IPasswordChecker* CreatePasswordChecker() = 0;
    virtual bool get_FullControl() = 0;
    virtual int get_Algorithm() = 0;
    virtual void set_Algorithm(int algorithm) = 0;
    virtual int get_KeyLength() = 0;
    virtual void set_KeyLength(int bits) = 0;
    virtual unsigned get_Permissions() = 0;
    virtual void set_Permissions(unsigned bits) = 0;

protected:
    ~IPasswordSecurity() override = default;
};

struct SX_API IDocSecurity : IRefObject {
    virtual int get_Type() = 0;
    virtual IString* get_HandlerName() = 0;
    virtual IString* get_HandlerFormat() = 0;
    // Borrowed; null unless the type is password.
    virtual IPasswordSecurity* get_PasswordSecurity() = 0;
    // 0: the next write is unprotected; 2: a new password protection.
    virtual void ChangeSecurity(int type) = 0;

protected:
    ~IDocSecurity() override = default;
};

struct SX_API IDocProperties : IRefObject {
    virtual IString* get_ID1() = 0;
    virtual IString* get_ID2() = 0;
    // Borrowed.
    virtual IDocSecurity* get_Security() = 0;
    virtual IString* get_FormatVersion() = 0;
    virtual bool get_Linearized() = 0;
    virtual IString* GetExtensionVersion(const wchar_t* prefix) = 0;
    virtual unsigned GetExtensionLevel(const wchar_t* prefix) = 0;
    virtual unsigned get_RevisionsCount() = 0;
    virtual unsigned get_CurrentRevision() = 0;
    virtual IDest* get_OpenDest() = 0;
    virtual IPDFAction* get_OpenAction() = 0;
    virtual IPDFActions* GetActions(unsigned trigger) = 0;
    virtual IString* get_Metadata() = 0;
    virtual IString* get_BaseURI() = 0;
    virtual unsigned get_NamedPropertyCount() = 0;
    virtual IString* GetNamedPropertyName(unsigned index) = 0;
    // Empty when absent.
    virtual IString* GetNamedProperty(const wchar_t* name) = 0;
    // An empty value removes the entry.
    virtual void SetNamedProperty(const wchar_t* name, const wchar_t* value) = 0;
    virtual bool GetCreationDate(sx_date* date) = 0;
    virtual bool GetModificationDate(sx_date* date) = 0;
    virtual IRawProps* GetRawProperties(const wchar_t* path, unsigned flags) = 0;
    virtual IViewerOptions* get_ViewerOptions() = 0;
    virtual IRequirements* get_Requirements() = 0;
    virtual IScripts* get_Scripts() = 0;
    virtual bool get_Modified() = 0;
    // Borrowed.
    virtual ISaveOptions* get_SaveOptions() = 0;

protected:
    ~IDocProperties() override = default;
};

// ---- destinations, actions, outline

struct SX_API IDest : IRefObject {
    virtual IPage* get_Page() = 0;
    // All bits set when neither a page number nor a page is known.
    virtual unsigned get_PageIndex() = 0;
    virtual void set_Page(IPage* page) = 0;
    virtual IRefObject* get_LogStructItem() = 0;
    virtual IString* get_LogStructIdent() = 0;
    virtual int get_DisplayType() = 0;
    virtual void set_DisplayType(int type) = 0;
    virtual double get_Zoom() = 0;
    virtual void set_Zoom(double zoom) = 0;
    virtual void GetOffsets(double* left, double* top, double* right, double* bottom, unsigned* asIs) = 0;
    virtual void SetOffsets(double left, double top, double right, double bottom, unsigned asIs) = 0;

protected:
    ~IDest() override = default;
};

struct SX_API IPDFAction : IRefObject {
    virtual unsigned get_Kind() = 0;
    virtual IString* get_URI() = 0;
    virtual bool get_IsMap() = 0;
    virtual IDest* get_Dest() = 0;
    virtual IString* get_NamedDest() = 0;

protected:
    ~IPDFAction() override = default;
};

struct SX_API IPDFActions : IRefObject {
    virtual unsigned get_Count() = 0;
    virtual IPDFAction* Item(unsigned index) = 0;

protected:
    ~IPDFActions() override = default;
};

struct SX_API IOutlineItem : IRefObject {
    virtual IString* get_Title() = 0;
    virtual void set_Title(const wchar_t* title) = 0;
    virtual IString* get_NamedDest() = 0;
    virtual IOutlineItem* get_FirstChild() = 0;
    virtual IOutlineItem* GetNextChild(IOutlineItem* child) = 0;
    virtual IOutlineItem* InsertChild(const wchar_t* title, IOutlineItem* before) = 0;
    virtual void RemoveChild(IOutlineItem* child) = 0;
    virtual void MoveTo(IOutlineItem* newParent, IOutlineItem* before) = 0;
    virtual IDest* get_Dest() = 0;
    virtual IDest* GetDestForWrite() = 0;
    virtual IPDFActions* get_Actions() = 0;
    virtual ILinkItem* AsLinkItem() = 0;

protected:
    ~IOutlineItem() override = default;
};

// ---- fonts

struct SX_API IFont : IRefObject {
    virtual IString* get_PSName() = 0;
    virtual IString* GetLocalName() = 0;
    virtual IString* get_EncodingName() = 0;
    virtual bool get_EncodingExt() = 0;
    virtual bool get_Embedded() = 0;
    virtual bool get_Subset() = 0;
    virtual bool get_Symbolic() = 0;
    virtual int get_SynthStyle() = 0;
    virtual int get_FontType() = 0;
    virtual int get_FontFormat() = 0;
    virtual int get_CjkCollection() = 0;
    // Marks the font to be embedded at the next save; both arguments 0.
    virtual void Embed(int reserved, int argument) = 0;
    // Latin-1, byte for byte; null when absent.
    virtual IString* GetNameEntry(const char* key) = 0;

protected:
    ~IFont() override = default;
};

struct SX_API IFontList : IRefObject {
    virtual unsigned get_Count() = 0;
    virtual IFont* Item(unsigned index) = 0;
    virtual void AddPageFonts(IPage* page, unsigned mask, bool withAnnots) = 0;
    virtual void AddDocumentFonts(IDocument* document, unsigned mask, bool withAnnots) = 0;

protected:
    ~IFontList() override = default;
};

// ---- rich text of annotations

struct SX_API IRichText : IRefObject {
    virtual IString* get_Content() = 0;
    virtual IString* get_Style() = 0;
    virtual int get_Alignment() = 0;
    virtual void set_Alignment(int alignment) = 0;
    virtual XHTML::IRichText* GetRT() = 0;
    virtual void SetRT(XHTML::IRichText* text) = 0;

protected:
    ~IRichText() override = default;
};

// ---- appearance objects

struct SX_API IImageResource : IRefObject {
    virtual unsigned get_Width() = 0;
    virtual unsigned get_Height() = 0;

protected:
    ~IImageResource() override = default;
};

struct SX_API IAppearanceForm : IRefObject {
    // Borrowed: an empty content in the form's own space (one unit per pixel, y down).
    virtual Content::IRichContent* get_Content() = 0;
    virtual void GetSize(sx_size* size) = 0;

protected:
    ~IAppearanceForm() override = default;
};

struct SX_API IObjectFactory : IRefObject {
    virtual IImageResource* CreateImageResource(unsigned width, unsigned height, int pixelFormat,
                                                const void* bits, int compression, int quality) = 0;
    virtual IImageResource* CreateImageResourceFromStream(IStream* stream) = 0;
    virtual IImageResource* CreateImageResourceFromBitmap(Graphics::IBitmapData* bitmap, int compression,
                                                          int quality) = 0;
    virtual IAppearanceForm* CreateForm(IImageResource* canvas, bool drawImage) = 0;

protected:
    ~IObjectFactory() override = default;
};

struct SX_API ICompositeImage : IRefObject {
    virtual bool get_IsRaster() = 0;
    virtual Content::IRichContent* GetContent(unsigned index) = 0;

protected:
    ~ICompositeImage() override = default;
};

// ---- annotations

struct SX_API IAnnot : IRefObject {
    virtual int get_Type() = 0;
    virtual bool get_IsMarkup() = 0;
    // The /Subj text.
    virtual IString* get_Ident() = 0;
    virtual IString* get_Description() = 0;
    virtual void set_Description(const wchar_t* text) = 0;
    virtual unsigned get_Flags() = 0;
    virtual void set_Flags(unsigned flags) = 0;
    virtual double get_Opacity() = 0;
    virtual void set_Opacity(double opacity) = 0;
    virtual unsigned get_LSID() = 0;
    virtual IPDFActions* GetActions(unsigned trigger) = 0;
    // Annotation space, normalised.
    virtual void get_Rect(sx_rect* rect) = 0;
    virtual void set_Rect(const sx_rect& rect) = 0;
    virtual void Transform(const sx_matrix& m) = 0;
    virtual int get_StartEnding() = 0;
    virtual int get_EndEnding() = 0;
    virtual void set_StartEnding(int ending) = 0;
    virtual void set_EndEnding(int ending) = 0;
    virtual const sx_color* get_Color() = 0;
    virtual void set_Color(const sx_color* color) = 0;
    virtual double get_BorderWidth() = 0;
    virtual void set_BorderWidth(double width) = 0;
    virtual int get_BorderStyle() = 0;
    virtual void set_BorderStyle(int style) = 0;
    virtual bool get_ModifiedDate(sx_date* date) = 0;
    virtual void set_ModifiedDate(const sx_date& date) = 0;
    virtual void ResetAppearance() = 0;

protected:
    ~IAnnot() override = default;
};

struct SX_API IMarkupAnnot : IAnnot {
    virtual IString* get_Author() = 0;
    virtual void set_Author(const wchar_t* author) = 0;
    virtual IString* get_Subject() = 0;
    virtual void set_Subject(const wchar_t* subject) = 0;
    virtual bool GetCreationDate(sx_date* date) = 0;
    virtual const sx_color* get_InteriorColor() = 0;
    virtual void set_InteriorColor(const sx_color* color) = 0;
    // Borrowed or null.
    virtual IRichText* get_FormattedDescription() = 0;

protected:
    ~IMarkupAnnot() override = default;
};

struct SX_API IStickyNote : IMarkupAnnot {
    virtual int get_Icon() = 0;
    virtual void set_Icon(int icon) = 0;
    virtual bool get_IsOpen() = 0;
    virtual void set_IsOpen(bool open) = 0;

protected:
    ~IStickyNote() override = default;
};

struct SX_API ILinkAnnot : IAnnot {
    virtual IString* get_NamedDest() = 0;
    virtual IString* get_URI() = 0;
    virtual Graphics::IRegion* get_Region() = 0;
    virtual IDest* get_Dest() = 0;
    virtual int get_HighlightMode() = 0;
    virtual const sx_color* get_BorderColor() = 0;

protected:
    ~ILinkAnnot() override = default;
};

struct SX_API IFreeText : IMarkupAnnot {
    virtual bool GetTextBox(sx_rect* box) = 0;
    virtual bool GetStartPoint(sx_point* point) = 0;
    virtual bool GetKneePoint(sx_point* point) = 0;
    virtual bool GetEndPoint(sx_point* point) = 0;
    virtual int get_Rotation() = 0;
    virtual void set_Rotation(int degrees) = 0;
    virtual IFont* get_TextFont() = 0;
    virtual unsigned get_TextSize() = 0;
    virtual const sx_color* get_TextColor() = 0;
    virtual int get_TextAlignment() = 0;
    virtual int get_BorderEffect() = 0;
    virtual double get_BorderEffectIntensity() = 0;
    virtual int get_LineEndStyle() = 0;
    virtual IString* get_Intent() = 0;
    virtual void Update() = 0;

protected:
    ~IFreeText() override = default;
};

struct SX_API ILineAnnot : IMarkupAnnot {
    virtual void GetPoints(sx_point* start, sx_point* end) = 0;
    virtual void SetPoints(const sx_point& start, const sx_point& end) = 0;

protected:
    ~ILineAnnot() override = default;
};

struct SX_API IPolygonAnnot : IMarkupAnnot {
    virtual unsigned get_VertexCount() = 0;
    virtual void GetVertex(unsigned index, sx_point* point) = 0;
    virtual void SetVertex(unsigned index, const sx_point& point) = 0;
    virtual void SetVertices(const sx_point* points, unsigned count) = 0;

protected:
    ~IPolygonAnnot() override = default;
};

struct SX_API ITextMarkup : IMarkupAnnot {
    virtual Graphics::IRegion* get_Region() = 0;
    virtual void set_Region(Graphics::IRegion* region) = 0;

protected:
    ~ITextMarkup() override = default;
};

struct SX_API IStamp : IMarkupAnnot {
    virtual IString* get_Name() = 0;
    virtual int get_Icon() = 0;
    virtual ICompositeImage* get_Image() = 0;
    virtual void SetAppearance(IAppearanceForm* form) = 0;

protected:
    ~IStamp() override = default;
};

struct SX_API IInk : IMarkupAnnot {
    virtual unsigned get_SegmentCount() = 0;
    virtual Graphics::IPointsArray* GetSegment(unsigned index) = 0;
    virtual void AddSegment(const sx_point* points, unsigned count) = 0;
    virtual void RemoveSegment(unsigned index) = 0;
    virtual void SetSegmentPoint(unsigned index, unsigned point, const sx_point& position) = 0;
    virtual Graphics::IPointsArray* get_Eraser() = 0;

protected:
    ~IInk() override = default;
};

struct SX_API IAnnots : IRefObject {
    virtual unsigned get_Count() = 0;
    virtual IAnnot* Item(unsigned index) = 0;
    virtual IAnnot* Insert(int annotType, unsigned flags) = 0;
    virtual void InsertCopy(IAnnot* source, unsigned flags) = 0;
    virtual void InsertExisting(IAnnot* annot, unsigned flags) = 0;
    virtual int IndexOf(IAnnot* annot) = 0;
    virtual void Remove(IAnnot* annot) = 0;
    // An annotation (kind 24) or a form field (kinds 19-23), new, or null.
    virtual IRefObject* FindAtPoint(const sx_point& point, unsigned annotTypes) = 0;
    // Whether any annotation of the list is a markup annotation, without making the others' objects
    // (pages list their links by the dozen).
    virtual bool get_HasMarkup() = 0;

protected:
    ~IAnnots() override = default;
};

// ---- forms

struct SX_API IFormField : IRefObject {
    virtual IString* get_Name() = 0;
    virtual IString* get_Value() = 0;
    virtual unsigned get_FieldFlags() = 0;
    virtual bool get_IsRequired() = 0;
    virtual IAnnot* get_Annot() = 0;

protected:
    ~IFormField() override = default;
};

struct SX_API IForm : IRefObject {
    virtual unsigned get_FieldCount() = 0;
    virtual void set_AutoUpdateAppearances(bool on) = 0;
    virtual bool get_AutoUpdateAppearances() = 0;
    virtual IFormField* GetField(unsigned index) = 0;

protected:
    ~IForm() override = default;
};

} // namespace PDF

// ---- search and print

struct SX_API ISearchMatch : IRefObject {
    virtual IString* GetContextText(unsigned maxChars) = 0;
    // The match's quads in annotation space mapped by the matrix.
    virtual Graphics::IRegion* GetRegion(const sx_matrix& pageTransform) = 0;
    virtual unsigned get_PageIndex() = 0;

protected:
    ~ISearchMatch() override = default;
};

struct SX_API ISearchProvider : IRefObject {
    virtual void Reset(const wchar_t* text, unsigned reserved, unsigned flags) = 0;
    virtual bool FindNext(ISearchStatus* status) = 0;
    virtual unsigned get_PageIndex() = 0;
    virtual ISearchMatch* get_Match() = 0;

protected:
    ~ISearchProvider() override = default;
};

struct SX_API IPrintProvider : IRefObject {
    virtual unsigned get_AdjustPaperSize() = 0;
    virtual void set_AdjustPaperSize(unsigned value) = 0;
    virtual bool get_AutoRotate() = 0;
    virtual void set_AutoRotate(bool on) = 0;
    virtual bool get_Centered() = 0;
    virtual void set_Centered(bool on) = 0;
    virtual unsigned get_DrawOptions() = 0;
    virtual void set_DrawOptions(unsigned options) = 0;
    virtual IString* get_PageRange() = 0;
    virtual void set_PageRange(const wchar_t* range) = 0;
    virtual int get_PageScale() = 0;
    virtual void set_PageScale(int percent) = 0;
    virtual int get_PageSet() = 0;
    virtual void set_PageSet(int set) = 0;
    virtual unsigned get_PDFAnnots() = 0;
    virtual void set_PDFAnnots(unsigned types) = 0;
    virtual int get_PrintAs() = 0;
    virtual void set_PrintAs(int mode) = 0;
    virtual bool get_ReverseOrder() = 0;
    virtual void set_ReverseOrder(bool on) = 0;
    virtual void Print(IPrintStatus* status) = 0;

protected:
    ~IPrintProvider() override = default;
};

} // namespace SX
