#pragma once
// Root of the engine, its settings and factory, the matrix utility, streams and the callback
// interfaces the program implements.

#include <sx/sxbase.h>
#include <sx/sxenums.h>

#include <wynwin/wynwin.h>

namespace SX {

namespace PDF {
struct IDocument;
struct IFontList;
} // namespace PDF
namespace Viewer {
struct IWinViewer;
} // namespace Viewer
namespace Graphics {
struct IImage;
struct IBitmapData;
struct IRegion;
} // namespace Graphics

// Byte stream over a file or memory.
struct SX_API IStream : IRefObject {
    virtual unsigned Write(const void* data, unsigned length) = 0;
    virtual unsigned Read(void* data, unsigned length) = 0;
    virtual unsigned long long get_Size() = 0;
    // Writes buffered data; a file stream also syncs it to disk.
    virtual void Flush() = 0;

protected:
    ~IStream() override = default;
};

// Font resolver and process-wide options. The order of the first three operations is fixed.
struct SX_API IAppSettings : IRefObject {
    virtual void set_FontOptions(unsigned options) = 0;
    // The family under which the engine finds a font; weight, style and stretch written back.
    // Null when unknown (the three values are then left as passed). Engine-owned for the run.
    virtual const wchar_t* GetSystemFont(const wchar_t* name, int* weight, int* style, int* stretch) = 0;
    virtual void AddSystemFontSubst(const wchar_t* name, const wchar_t* family, int weight, int style,
                                    int stretch) = 0;
    virtual unsigned get_FontOptions() = 0;
    virtual const wchar_t* FindFontSubstitution(const wchar_t* name) = 0;
    virtual unsigned get_SubstitutionCount() = 0;
    // Entry i in key order; both strings are new references.
    virtual void GetSubstitution(unsigned index, IString** name, IString** family, unsigned* flags) = 0;
    virtual unsigned short get_FamilyNameCodePage() = 0;
    virtual void set_FamilyNameCodePage(unsigned short codePage) = 0;

protected:
    ~IAppSettings() override = default;
};

// Matrices in the row-vector convention of sx_matrix: "A then B" is A*B.
struct SX_API IMatrixUtility : IRefObject {
    virtual void Identity(sx_matrix* m) = 0;
    // False when m is singular; out is then the identity.
    virtual bool Invert(const sx_matrix& m, sx_matrix* out) = 0;
    // m = T(dx, dy) then m.
    virtual void Translate(sx_matrix* m, double dx, double dy) = 0;
    // m = S(sx, sy) then m.
    virtual void Scale(sx_matrix* m, double sx, double sy) = 0;
    // m = R(degrees) then m; positive angles turn clockwise on a y-down screen.
    virtual void Rotate(sx_matrix* m, double degrees) = 0;
    virtual void Multiply(const sx_matrix& first, const sx_matrix& then, sx_matrix* out) = 0;
    virtual void TransformPoint(const sx_matrix& m, sx_point* p) = 0;
    // Bounding box of the four transformed corners.
    virtual void TransformRect(const sx_matrix& m, sx_rect* r) = 0;

protected:
    ~IMatrixUtility() override = default;
};

struct SX_API IFactory : IRefObject {
    virtual PDF::IDocument* CreateDocument() = 0;
    // The reference belongs to the window: the engine releases it when the window is destroyed.
    virtual Viewer::IWinViewer* CreateWinViewer(double left, double top, double width, double height,
                                                wynwin::HWND parent, unsigned flags) = 0;
    virtual IStream* CreateFileStream(const wchar_t* path) = 0;
    virtual IStream* CreateOutputStream(const wchar_t* path) = 0;
    virtual IStream* CreateMemoryStream() = 0;
    // Null when the data is not an image this engine decodes.
    virtual Graphics::IImage* LoadImage(IStream* stream) = 0;
    virtual Graphics::IBitmapData* CreateBitmap(IStream* stream) = 0;
    virtual Graphics::IRegion* CreateRegion() = 0;
    // Borrowed; the same object for the whole run.
    virtual IMatrixUtility* get_MatrixUtility() = 0;
    virtual PDF::IFontList* CreateFontList() = 0;

protected:
    ~IFactory() override = default;
};

struct SX_API IRoot : IRefObject {
    // "engine version (MuPDF version)", engine-owned for the run.
    virtual const wchar_t* get_Version() = 0;
    virtual IAppSettings* get_AppSettings() = 0;
    virtual IFactory* get_Factory() = 0;

protected:
    ~IRoot() override = default;
};

// Callbacks the program implements; the engine never deletes them and calls them with no lock held.
struct SX_API IDocEvent {
    virtual int get_Type() = 0;
    virtual int get_PageIndex() = 0;

protected:
    virtual ~IDocEvent() = default;
};

struct SX_API IDocEvents {
    virtual bool OnEvent(IDocEvent* event) = 0;

protected:
    virtual ~IDocEvents() = default;
};

struct SX_API IPrintStatus {
    // True goes on; false aborts the job.
    virtual bool OnSheet(unsigned doc, unsigned page, unsigned count) = 0;

protected:
    virtual ~IPrintStatus() = default;
};

struct SX_API ISearchStatus {
    // Before each page is searched; false stops the search.
    virtual bool OnProgress(unsigned page, unsigned count) = 0;

protected:
    virtual ~ISearchStatus() = default;
};

} // namespace SX

// The library's only export: the process-wide root. Throws SX::IException* when start-up fails.
extern "C" SX_API SX::IRoot* EntryPoint();
using SxEntryPointFunc = SX::IRoot* (*)();
