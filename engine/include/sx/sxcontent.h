#pragma once
// The editable page-content model: rich content, object collections, the finder, content objects,
// text styles, paints, pens and path geometry.

#include <sx/sxbase.h>
#include <sx/sxenums.h>
#include <sx/sxgraphics.h>

namespace SX {

struct IStream;

namespace PDF {
struct IRawProps;
} // namespace PDF

namespace Content {

struct IRichObject;
struct IRichObjectCollection;
struct IObjectFinder;
struct IObjectTrunk;
struct IContentFactory;
struct IImageData;
struct IPath;

// Paints, pens and geometry.

struct SX_API IBrush : IRefObject {
    virtual int get_BrushType() = 0;
    virtual double get_Opacity() = 0;
    virtual void set_Opacity(double opacity) = 0;
    // Null for non-solid brushes.
    virtual const sx_color* get_Color() = 0;

protected:
    ~IBrush() override = default;
};

// Lengths alternate on and off; the phase is the offset into the pattern.
struct SX_API IDashStyle : IRefObject {
    virtual unsigned get_Count() = 0;
    virtual double GetDash(unsigned index) = 0;
    virtual double get_Phase() = 0;

protected:
    ~IDashStyle() override = default;
};

struct SX_API IPen : IRefObject {
    virtual double get_Width() = 0;
    virtual int get_LineCap() = 0;
    virtual int get_LineJoin() = 0;
    virtual double get_MiterLimit() = 0;
    // Borrowed; null for a solid line.
    virtual IDashStyle* get_DashStyle() = 0;

protected:
    ~IPen() override = default;
};

struct SX_API ISegment : IRefObject {
    virtual int get_SegmentType() = 0;
    // 1, 2, 3 or 2 points by type (line, sline, bezier, qbezier).
    virtual void GetPoint(unsigned index, sx_point* point) = 0;
    virtual void GetArc(sx_point* end, sx_size* radii, double* rotation, bool* largeArc, bool* sweep) = 0;

protected:
    ~ISegment() override = default;
};

struct SX_API IFigure : IRefObject {
    virtual bool get_Closed() = 0;
    virtual bool get_Filled() = 0;
    virtual void GetStartPoint(sx_point* point) = 0;
    virtual unsigned get_SegmentCount() = 0;
    // Borrowed.
    virtual ISegment* GetSegment(unsigned index) = 0;
    virtual int get_FigureType() = 0;

protected:
    ~IFigure() override = default;
};

struct SX_API IPath : IRefObject {
    virtual unsigned get_FigureCount() = 0;
    virtual void GetBBox(sx_rect* box) = 0;
    // Borrowed.
    virtual IFigure* GetFigure(unsigned index) = 0;
    // 0 even-odd, 1 non-zero.
    virtual int get_FillRule() = 0;

protected:
    ~IPath() override = default;
};

struct SX_API IGraphicState : IRefObject {
    // Borrowed or null.
    virtual IBrush* get_FillBrush() = 0;

protected:
    ~IGraphicState() override = default;
};

// Fonts and text styles.

struct SX_API IFontDescription : IRefObject {
    // Empty when the font resolves to no installed family.
    virtual IString* get_FamilyName() = 0;
    virtual IString* get_PSName() = 0;
    virtual unsigned get_Weight() = 0;
    virtual unsigned get_Stretch() = 0;
    virtual bool get_Italic() = 0;

protected:
    ~IFontDescription() override = default;
};

struct SX_API ITextStyle : IRefObject {
    // Borrowed.
    virtual IFontDescription* get_FontDescription() = 0;
    // PostScript name without subset prefix (new).
    virtual IString* get_FontName() = 0;
    virtual double get_FontSize() = 0;
    virtual void set_FontSize(double size) = 0;
    // size null keeps the size; the family must be one the resolver answers.
    virtual void SetFont(const wchar_t* family, const double* size, int weight, bool italic, int stretch) = 0;
    virtual double get_LetterStretch() = 0;
    virtual double get_Rise() = 0;
    virtual double get_LetterSpacing() = 0;
    virtual double get_WordSpacing() = 0;
    virtual double get_Leading() = 0;
    virtual bool get_RightToLeft() = 0;
    virtual bool get_Vertical() = 0;
    virtual const sx_color* get_Color() = 0;
    virtual void set_Color(const sx_color* color) = 0;
    // Borrowed or null, by the text rendering mode.
    virtual IBrush* get_FillBrush() = 0;
    virtual IBrush* get_StrokeBrush() = 0;
    virtual IPen* get_Pen() = 0;
    virtual bool IsEqual(ITextStyle* other) = 0;
    // A detached copy (new).
    virtual ITextStyle* Clone() = 0;

protected:
    ~ITextStyle() override = default;
};

// Optional content and marked content.

struct SX_API ILayer : IRefObject {
    virtual bool get_IsNamed() = 0;
    virtual bool get_Visible() = 0;
    virtual bool get_DynamicVisibility() = 0;
    virtual bool get_Locked() = 0;
    virtual IString* get_Name() = 0;
    virtual IString* get_Intent() = 0;

protected:
    ~ILayer() override = default;
};

struct SX_API IMarkedContent : IRefObject {
    virtual IString* get_Name() = 0;
    // Throws when the section has no MCID.
    virtual int get_MCID() = 0;
    virtual PDF::IRawProps* get_RawProps() = 0;
    virtual ILayer* get_Layer() = 0;

protected:
    ~IMarkedContent() override = default;
};

// Content and its objects.

struct SX_API IRichContent : IRefObject {
    // Borrowed: the content keeps its latest finder.
    virtual IObjectFinder* CreateObjectFinder() = 0;
    // Borrowed; the top-level collection, whose owner is null.
    virtual IRichObjectCollection* get_Objects() = 0;
    // Page space to PDF user space (for a composite's content: its own space to page space).
    virtual void get_Matrix(sx_matrix* m) = 0;
    virtual void GetBBox(const sx_matrix& m, sx_rect* box) = 0;
    virtual bool get_Modified() = 0;
    virtual bool get_SyncChanges() = 0;
    virtual unsigned get_UPI() = 0;
    virtual bool get_HasHiddenObjects() = 0;
    // Borrowed.
    virtual IContentFactory* get_ObjectFactory() = 0;
    // Content units per inch (72).
    virtual unsigned get_Resolution() = 0;
    virtual IImageData* CreateImageData() = 0;

protected:
    ~IRichContent() override = default;
};

struct SX_API IRichObjectCollection : IRefObject {
    // Borrowed; null for a content's top level.
    virtual IRichObject* get_Owner() = 0;
    virtual unsigned get_Count() = 0;
    // Borrowed.
    virtual IRichObject* Item(unsigned index) = 0;
    virtual int IndexOf(IRichObject* object) = 0;
    // Only rich_type_blank is accepted here.
    virtual IObjectTrunk* Insert(unsigned index, int richType) = 0;
    virtual IObjectTrunk* InsertCopy(IObjectTrunk* source) = 0;
    // Deletes the object for good.
    virtual void Remove(unsigned index) = 0;
    virtual void Move(unsigned from, unsigned to) = 0;

protected:
    ~IRichObjectCollection() override = default;
};

struct SX_API IObjectFinder : IRefObject {
    virtual void FindAtPoint(const sx_point& point, unsigned options) = 0;
    virtual void FindWithinArea(const sx_rect& area, unsigned options) = 0;
    // A trunk (kind 45, new) or null at the end.
    virtual IRefObject* FindNext() = 0;

protected:
    ~IObjectFinder() override = default;
};

// One per content object (kind 45).
struct SX_API IObjectTrunk : IRefObject {
    virtual bool Exists() = 0;
    // Borrowed; null once deleted.
    virtual IRichObject* GetTargetObject() = 0;
    virtual bool Equals(IRefObject* other) = 0;

protected:
    ~IObjectTrunk() override = default;
};

struct SX_API IRichObject : IRefObject {
    virtual int get_RichType() = 0;
    virtual unsigned get_Flags() = 0;
    virtual void set_Flags(unsigned flags) = 0;
    virtual double get_Opacity() = 0;
    virtual void set_Opacity(double opacity) = 0;
    // Object space to owner space.
    virtual void get_Matrix(sx_matrix* m) = 0;
    virtual void set_Matrix(const sx_matrix& m) = 0;
    // Object space to page space.
    virtual void get_Transform(sx_matrix* m) = 0;
    virtual void GetBBox(const sx_matrix& m, sx_rect* box) = 0;
    // New transform = old transform then t (page space).
    virtual void ApplyTransformation(const sx_matrix& t) = 0;
    // Borrowed or null.
    virtual IPath* get_ClipPath() = 0;
    virtual IRefObject* get_OpacityMask() = 0;
    virtual IMarkedContent* get_MarkedContent() = 0;
    virtual IRichObjectCollection* get_Parent() = 0;
    // New.
    virtual IObjectTrunk* GetTrunk() = 0;
    // Borrowed: the content the object is written into (whose factory makes its paints and pens);
    // null once the object was removed.
    virtual IRichContent* get_ContainingContent() = 0;

protected:
    ~IRichObject() override = default;
};

// Shape descriptor of a program-made shape group.
struct SX_API IShape : IRefObject {
    virtual int get_ShapeType() = 0;
    virtual void GetOffset(sx_point* offset) = 0;
    virtual void SetOffset(const sx_point& offset) = 0;
    virtual void GetScale(double* x, double* y) = 0;
    virtual void SetScale(double x, double y) = 0;
    virtual double get_Angle() = 0;
    virtual void set_Angle(double degrees) = 0;
    virtual IString* get_Description() = 0;
    virtual void SetArrowHead(double length, double width, int enabled) = 0;
    virtual void Update() = 0;
    // Borrowed: the drawing items.
    virtual IRichObjectCollection* get_Items() = 0;
    // New. The corner radius of the rounded shape types, in the shape's own units; negative: the
    // type's default (relative to the shorter side). Takes effect at Update().
    virtual double get_CornerRadius() = 0;
    virtual void set_CornerRadius(double radius) = 0;

protected:
    ~IShape() override = default;
};

struct SX_API IRichGroup : IRichObject {
    virtual IShape* get_Shape() = 0;
    virtual IRichObjectCollection* get_Children() = 0;
    virtual bool get_IsAtomic() = 0;

protected:
    ~IRichGroup() override = default;
};

struct SX_API IRichComposite : IRichObject {
    virtual void get_ContentTransform(sx_matrix* m) = 0;
    // Borrowed.
    virtual IRichContent* get_Content() = 0;

protected:
    ~IRichComposite() override = default;
};

struct SX_API IRichVector : IRichObject {
    // Borrowed or null; setting null removes the fill or the stroke.
    virtual IBrush* get_FillBrush() = 0;
    virtual void put_FillBrush(IBrush* brush) = 0;
    virtual IBrush* get_StrokeBrush() = 0;
    virtual void put_StrokeBrush(IBrush* brush) = 0;
    virtual IPen* get_Pen() = 0;
    virtual void put_Pen(IPen* pen) = 0;
    // Object space; null for a shading.
    virtual IPath* get_Path() = 0;

protected:
    ~IRichVector() override = default;
};

struct SX_API IRichRaster : IRichObject {
    virtual Graphics::IBitmapData* get_Bitmap() = 0;
    virtual void SetImageData(IImageData* data) = 0;

protected:
    ~IRichRaster() override = default;
};

struct SX_API IRichText : IRichObject {
    virtual unsigned get_Length() = 0;
    virtual IString* get_Text() = 0;
    virtual bool get_HasText() = 0;
    virtual unsigned get_PositionCount() = 0;
    // Borrowed.
    virtual ITextStyle* get_DefaultStyle() = 0;
    virtual ITextStyle* GetStyle(unsigned index) = 0;
    virtual void SetStyle(unsigned start, unsigned count, ITextStyle* style) = 0;
    virtual void InsertText(unsigned pos, const wchar_t* text, unsigned flags) = 0;
    virtual void RemoveText(unsigned pos, unsigned count) = 0;
    virtual void InsertStyledText(const wchar_t* text, ITextStyle* style, unsigned pos) = 0;
    virtual void Layout(double width, unsigned flags, int alignment) = 0;
    virtual void BuildUnderlinePath(unsigned start, unsigned end, IPath* target) = 0;
    // Borrowed.
    virtual IGraphicState* get_GraphicState() = 0;

protected:
    ~IRichText() override = default;
};

// Image data for a new raster object.
struct SX_API IImageData : IRefObject {
    virtual void SetStream(IStream* stream) = 0;
    virtual void SetBitmap(Graphics::IBitmapData* bitmap) = 0;

protected:
    ~IImageData() override = default;
};

// Creates objects (appended at the front of the content), paints and pens.
struct SX_API IContentFactory : IRefObject {
    virtual IRichRaster* CreateRaster() = 0;
    virtual IRichGroup* CreateShape(int shapeType) = 0;
    virtual IRichText* CreateText() = 0;
    virtual IPath* CreatePath(const sx_matrix& transform) = 0;
    virtual IRichVector* CreateVector(IPath* path, double penWidth, IBrush* stroke, IBrush* fill,
                                      const sx_matrix& transform) = 0;
    virtual IBrush* CreateSolidBrush(const sx_color& color) = 0;
    virtual IPen* CreatePen(double width) = 0;

protected:
    ~IContentFactory() override = default;
};

} // namespace Content
} // namespace SX
